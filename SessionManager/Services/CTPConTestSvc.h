// The data service "TPConTestSvc": tests whether a cluster of TP servers can be reached. It opens
// a connection of its own ("TPConTestSvc" client) to the cluster, retries every 10 seconds until
// the connection stands, then tells the screens "ConnectOk", records the host as the best host
// for the current network and stops. Every later connection event of the test session does the
// same.
//
// SetValue "ClusterID" (text) chooses the cluster, "400" until set. Run starts a test.
#pragma once

#include <string>

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CTPConTestSvc : public CDataServiceBase, private IMsgNotify, private IMBTimer {
public:
    CTPConTestSvc(IMBClient* client, IAppCore* core);
    ~CTPConTestSvc() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int SetValueV(const char* key, va_list args) override;
    // 0, or 1 when the test client cannot be made.
    int Run(int value, const char* text, int flags) override;

    // The test session's notifier: takes one message and acts on a connection event.
    void OnLinkMessage();
    void OnTimer(unsigned timerId) override;
    bool Testing() const { return testing_; }

private:
    void Notify() override { OnLinkMessage(); }

    IMBClient* testClient_ = nullptr;
    unsigned timerId_ = 0;
    std::string clusterId_ = "400";
    bool testing_ = false;
};

}  // namespace qor::mobile
