#pragma once
// The reconnection of a broken trade link. When the link breaks while a person is logged in, the
// trade connection asks this object (ReconnectDelegate::AsyncReconnect); it walks the saved trade
// sites from the last one used: connect, key exchange (its own QorT2EEEx, silent on time-outs),
// relogin (the link's relogin2). After a failed site it asks before trying the next one, and once
// every site has been offered it gives up with one alert. A refusal of the session ("F") hands the
// person to the shell's logout and login. One instance for the process, made by the main screen.
//
// Every step runs on the main loop (0.5 s before the first attempt, then zero-delay timers);
// m_breconning keeps a second reconnection from starting while one runs, and every end of a
// reconnection clears it, so a later break reconnects again.

#include <cstdint>
#include <functional>
#include <memory>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Trade/Login/QorT2EEEx.h"
#include "platform/uikit/AlertView.h"

class EGetData;

class NSReconnObject : public TradeReceiver,
                       public ReconnectDelegate,
                       public SSLDelegate,
                       public ui::AlertViewDelegate,
                       public std::enable_shared_from_this<NSReconnObject> {
public:
    static constexpr int kNextSiteTag = 12;
    static constexpr const char* kNoNetworkText = "网络已断开,请检查网络环境!";
    static constexpr const char* kFailedText = "连接交易服务器失败,请检查网络环境!";

    // initWithGetData: — registers for the relogin answers, becomes the link's reconnection
    // delegate and login window, and makes its own key exchange.
    static std::shared_ptr<NSReconnObject> initWithGetData(std::weak_ptr<EGetData> hub);

    bool AsyncReconnect() override;
    void stopreconnect() override { stopReconn(); }
    void startReconn() { m_breconning = true; }
    void stopReconn() { m_breconning = false; }
    bool IsReconning() const { return m_breconning; }

    void doasyncReconn();
    void StartLogin(bool ok) override;
    void relogin2();
    void doAfterReconnFailed();
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;
    void autochangeuser();

    // showSystemFunc: of the main screen (1 log out and open the trade login, 2 log out).
    std::function<void(int32_t)> systemFunc;
    // Connects the trade socket (connect:withlastflag:); the link's own by default.
    std::function<int(bool alert, bool last)> connectLink;

    std::weak_ptr<EGetData> eGetData;
    int32_t windindex = 0;
    bool m_breconning = false, m_bfirstflag = false;
    int32_t m_nfirstindex = -1, m_ncurindex = -1;
    std::shared_ptr<QorT2EEEx> m_t2ee;

private:
    std::shared_ptr<RIvoduComm> link() const;
    int32_t siteCount() const;
    bool networkUp() const;
    void alert(const std::string& text, int tag = 0, std::vector<std::string> buttons = {"确定"});
    void later(double seconds, const char* name, void (NSReconnObject::*step)());
};
