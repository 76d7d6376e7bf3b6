#pragma once
// The mobile-number verification pop-up. Two roads:
//   modes 35 (first verification) and 45 (a new number): the person types the number; the code
//   request and the code check are account-service functions ("TrevamMM.MIXGenerateSMSPass",
//   "TrevamMM.MIXCheckSMSPass") sent as IX records through the session bridge on session type 6;
//   other modes (17 from the fund account opening): the number is the trade login's; the code
//   request and check are trade requests 165 and 166.
// Asking for a code starts a 60-second countdown during which the code button is off. A checked
// code stores the typed number in the hub and the cache (modes 35 and 45) and reports
// donekhxyBtnClick with the mode on the next turn of the run loop; cancelling reports
// cancelkhxyBtnClick. While a request waits for its answer, a second tap sends nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Views/Popups/KBFieldPopup.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "SessionManager/SessionMgrBridge/SessionCallParam.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TextView.h"

class EGetData;

class popSmsViewController : public KBFieldPopup,
                             public ui::TextFieldDelegate,
                             public TradeReceiver {
public:
    static constexpr int kFirstMode = 35, kNewNumberMode = 45;
    static constexpr int kAccountServiceSession = 6;
    static constexpr int kCodeButtonTag = 300, kConfirmTag = 301, kCancelTag = 302;
    static constexpr int kCountdown = 60;
    static constexpr int kPhoneLength = 11;
    static constexpr int kFieldMost = 20;
    // Top of the notice on the form page (below the navigation bar).
    static constexpr double kFormTop = 8;
    static constexpr const char* kGenerate = "TrevamMM.MIXGenerateSMSPass";
    static constexpr const char* kCheck = "TrevamMM.MIXCheckSMSPass";
    static constexpr const char* kCheckMobile = "TrevamMM.MIXCheckMobile";
    // The setting that holds the fixed "TOKEN" of the mobile check.
    static constexpr const char* kTokenSetting = "Tokens.smsCheckMobileToken";

    // How the pop-up calls a server function through the session bridge (CallTQL: name, IX text,
    // session type, callback record; non-zero when posted). The application delegate sets it when
    // the core starts; tests set their own.
    using BridgeCall = std::function<int64_t(const std::string& name, const std::string& text, int type,
                                             SessionCallParamRef callback)>;
    static BridgeCall& bridgeCall();

    // initWithflag:theData:
    static std::shared_ptr<popSmsViewController> initWithflag(int mode, std::shared_ptr<EGetData> hub);
    ~popSmsViewController() override;
    std::string className() const override { return "popSmsViewController"; }

    // Pushes the form page and shows the whole notice.
    void viewDidAppear(bool animated) override;
    void GetYzm();
    void doneButtonClick();
    void cancelButtonClick();
    void doneButtonClick2();
    void delaytime();
    void onButton();

    // The IX requests and their answers (result dictionaries "ERR_CODE", "ERR_INFO", "KEY_DATA").
    void GetSmsYzm();
    void ValidSmsYzm();
    void GetSmsPhone();
    void OnSendTrevamMMMIXGenerateSMSPass(const ns::Value& result);
    void OnSendTrevamMMMIXCheckSMSPass(const ns::Value& result);
    void OnSendTrevamMMMIXCheckMobile(const ns::Value& result);
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& answer) override;

    // ---- fields ----
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;
    std::shared_ptr<jjkhxyDelegate> mydelegate() const { return m_mydelegate.lock(); }
    void setMydelegate(std::weak_ptr<jjkhxyDelegate> d) { m_mydelegate = std::move(d); }

    int m_nflag() const { return m_mode; }
    int m_ntimecount() const { return m_timecount; }
    const ns::TimerRef& refreshtimer() const { return m_refreshtimer; }
    int32_t windindex() const { return m_windindex; }
    const std::shared_ptr<ui::ViewController>& aView() const { return m_aView; }
    const std::shared_ptr<ui::TextView>& tipinfo() const { return m_tipinfo; }
    const std::shared_ptr<ui::Label>& smslabel() const { return m_smslabel; }
    const std::shared_ptr<KBCustomTextField>& smstext() const { return m_smstext; }
    const std::shared_ptr<ui::Label>& time1label() const { return m_time1label; }
    const std::shared_ptr<ui::Label>& yzmlabel() const { return m_yzmlabel; }
    const std::shared_ptr<KBCustomTextField>& yzmtext() const { return m_yzmtext; }
    const std::shared_ptr<ui::Button>& codeButton() const { return m_codeButton; }

private:
    bool bridgeRoad() const { return m_mode == kFirstMode || m_mode == kNewNumberMode; }
    void build();
    bool checkNumber();
    void startCountdown();
    void stopCountdown();
    // A checked code: the countdown stops and doneButtonClick2 runs on the next turn.
    void finishOnNextTurn();
    // Sends one IX request through the bridge; false when it could not be posted.
    bool callBridge(const char* function, const std::string& text,
                    void (popSmsViewController::*answer)(const ns::Value&));
    // The alert of a failed answer: "%@(%i)" of the text and the number.
    static std::string failure(const std::string& text, int number);
    std::string loginMobile() const;
    std::string systemRemark() const;

    std::shared_ptr<ui::ViewController> m_aView;
    std::shared_ptr<ui::TextView> m_tipinfo;
    std::shared_ptr<ui::Label> m_smslabel;
    std::shared_ptr<KBCustomTextField> m_smstext;
    std::shared_ptr<ui::Label> m_time1label;
    std::shared_ptr<ui::Label> m_yzmlabel;
    std::shared_ptr<KBCustomTextField> m_yzmtext;
    std::shared_ptr<ui::Button> m_codeButton;
    int m_mode = 0;
    int m_timecount = kCountdown;
    ns::TimerRef m_refreshtimer, m_finishTimer;
    int32_t m_windindex = 0;
    std::shared_ptr<EGetData> m_eGetData;
    std::weak_ptr<jjkhxyDelegate> m_mydelegate;
    bool m_codePending = false, m_checkPending = false, m_finished = false;
};
