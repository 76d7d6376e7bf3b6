#pragma once
// What the launch screen asks of the application delegate, one chain step per call.

#include <string>

class openningdelegate {
public:
    virtual ~openningdelegate() = default;
    virtual bool doVersionCheck() = 0;             // the chain's gate; always YES
    virtual bool doNetCheck(int attempt) = 0;      // whether a network is there
    virtual bool doInitPara() = 0;                 // creates the hub, its connections and state
    virtual bool getCheckFastFlag() = 0;           // whether the quote-site speed test is wanted
    virtual bool doHqHostFastCheck() = 0;          // whether a speed test was started
    virtual bool doHqConn() = 0;                   // opens the quote connection
    virtual bool getCheckVersion() = 0;            // sends the version check
    virtual bool getRefreshFile() = 0;             // asks for the first patch piece
    virtual bool gotoMainView(bool checkVerFlag) = 0;
    virtual bool gotoMainView1(bool checkVerFlag) = 0;
    virtual std::string getCheckResult() = 0;      // text of the last speed test
    virtual void StartNotify() = 0;                // starts watching the network
    virtual void PopUpFxxy() = 0;
};
