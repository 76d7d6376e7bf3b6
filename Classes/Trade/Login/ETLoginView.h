#pragma once
// The trade login form and the driver of one trade login.
//
// The form (ETLoginView.cpp) is a one-section table whose rows follow the broker configuration:
// branch, account type, account with the drop-down of earlier accounts, trade password, a local
// check code or a choice of secure modes, the save-account switch, "确 定"/"取 消" and, on the
// broker's Hong Kong host, the password-protection notice.
//
// The driver (ETLoginView+Sequence.cpp) checks the input, works out the branch number, chooses a
// trade site, connects, lets the key exchange agree the key, sends the login (kind 1) and its
// follow-ups (2, 95, 160, 188) and tells its host doAfterLogin YES or NO. The saved login, the
// history and the accounts logged in during the run, with the automatic login that switches
// between them, are in ETLoginView+Accounts.cpp.
//
// Passwords never sit in a field's text: what is typed goes into a SecretString (SecretEntry) and
// the field shows a mask; the login hands it to the hub, which keeps it enciphered. Main thread
// only; every deferred step is a run-loop timer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/QsConfig.h"
#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Net/Hub/SpeedTest.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "Classes/Tools/KeptAlerts.h"
#include "Classes/Tools/SecretEntry.h"
#include "Classes/Tools/SmallViews.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/Login/LoginRules.h"
#include "Classes/Trade/Login/QorT2EEEx.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TableView.h"

class EGetData;
class ParseRecv;
class SystemMenuDelegate;

// The host of the login form: told once per attempt how it ended.
class LoginHostDelegate {
public:
    virtual ~LoginHostDelegate() = default;
    virtual void doAfterLogin(bool success) = 0;
};

// The trade screen that shows the risk-assessment screen when the login's risk check asks for it.
class RiskAssessmentDelegate {
public:
    virtual ~RiskAssessmentDelegate() = default;
    virtual void ShowGpFxcp() = 0;
};

class ETLoginView : public ui::TableView,
                    public ui::TableViewDataSource,
                    public ui::TableViewDelegate,
                    public ui::TextFieldDelegate,
                    public KBReturnKeyDelegate,
                    public ui::AlertViewDelegate,
                    public actionDelegate1,
                    public asynclogindelegate,
                    public SSLDelegate,
                    public TradeReceiver {
public:
    // Alert tags.
    static constexpr int kTagNextSite = 11, kTagRisk = 118, kTagHkNotice = 119, kTagAddFailed = 120,
                         kTagSwitchFailed = 121, kTagProtect = 888;
    // Views of the form.
    static constexpr int kIndicatorTag = 1, kSaveSwitchTag = 4, kOkTag = 300, kCancelTag = 301;
    // Pickers.
    static constexpr int kPickBranch = 0, kPickAccountType = 1, kPickSecureMode = 2, kPickHistory = 3;
    // Fields being edited (textIndex).
    static constexpr int kEditPassword = 0, kEditAccount = 1, kEditAuth = 2, kEditCheckCode = 3;

    // initWithFram:lelfBlank:withStyle: — the left margin is not used.
    static std::shared_ptr<ETLoginView> initWithFram(const cg::Rect& frame, double leftBlank, Style style);
    explicit ETLoginView(const cg::Rect& frame, Style style);
    std::string className() const override { return "ETLoginView"; }
    using ui::TableView::cellForRow;
    using ui::TableView::numberOfRows;

    // ---- set-up by the host, in this order ----
    void setEGetData(std::weak_ptr<EGetData> hub) { m_eGetData = std::move(hub); }
    // Makes the key exchange (the hub and this form as its delegate).
    void initT2ee();
    // Registers the form for trade answers and keeps its window index.
    void registerForAnswers();
    // Reads the broker configuration into the field rules.
    void InitLoginset();
    std::weak_ptr<LoginHostDelegate> m_pparentcontroller;
    std::weak_ptr<RiskAssessmentDelegate> myDelegate;
    std::weak_ptr<TradePopDelegate> mypopDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    // The main screen's system menu (the pop-up passes it on from the main screen).
    std::weak_ptr<SystemMenuDelegate> systemDelegate;
    void setSystemDelegate(std::weak_ptr<SystemMenuDelegate> d) { systemDelegate = std::move(d); }
    int32_t windindex = 0;
    bool bpopupflag = false;
    bool m_bButtonshowflag = false;
    // How the login connects: the trade link's connect (1 started, -1 not). Tests replace it.
    std::function<int(bool alert, bool lastflag)> connectLink;
    // The key exchange; initT2ee makes the default one, tests may replace it.
    std::shared_ptr<QorT2EEEx> m_t2ee;

    // ---- the form (10.102) ----
    int numberOfRows(ui::TableView&, int) override;
    ui::TableViewCellRef cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    int numberOfRows(ui::PickerView&, int) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int) override { nselindex = row; }
    void OnActionOk(int32_t tag) override;
    void OnActionDateOk(int32_t, ns::Date) override {}
    bool shouldBeginEditing(ui::TextField& field) override;
    void didBeginEditing(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldClear(ui::TextField& field) override;
    bool shouldReturn(ui::TextField& field) override;
    // onButton: — the keyboard's OK key.
    void onButton();
    void doneButtonClick();
    void cancelButtonClick();
    // onviewWillAppear: — empties the password field.
    void onviewWillAppear();
    void ProtectMmtip();
    // NO for brokers 16 and 28, whose first row chooses a login mode rather than a branch.
    bool IsYybLoginflag() const;
    // The rows of the last layout.
    const std::vector<login_rules::Row>& rows() const { return m_rows; }

    // ---- the sequence (10.101) ----
    void doasynclogin(bool check);
    bool doLogin();
    int32_t SetVirtualYybID();
    void doasynclogin4();
    void DoAfterFindBest() override;
    void doasynclogin2();
    void doAfterLoginFailed();
    void StartLogin(bool ok) override;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;
    void dologinsuccess();
    void doasynclogin5() { doasynclogin(false); }
    void doasynclogin6();
    void startanimate();
    void stopanimate();
    bool IsCanQueryOther() const { return !m_bbusy; }
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    // The wide notices (risk check and Hong Kong notice) are laid out once when they show with
    // m_bfirstalertflag set and kept until answered.
    void willPresentAlertView(ui::AlertView& alert) override;
    void didDismiss(ui::AlertView& alert, int index) override;
    // Lays every kept notice out again (the pop-up calls it after a rotation).
    void presentAlertView();
    const std::vector<std::weak_ptr<ui::AlertView>>& alerts() const { return m_alertarr.list(); }

    // ---- saved accounts and automatic login (10.103) ----
    void reloadData1();
    // onviewWillAppearEx:TheView:
    void onviewWillAppearEx();
    void SetAutoLoginIndex(int32_t index);
    void SetAutoLogin();
    void autologin();
    void ResumeLogin();
    void selmorezh();

    // ---- state (read by the host and the tests) ----
    std::shared_ptr<ui::Label> yybLabel, zhlxLabel, aqfsLabel;
    std::shared_ptr<KBCustomTextField> userText, passwordText, authpassText, yzmText;
    std::shared_ptr<CustomCellBackground> m_yzmview;
    std::shared_ptr<ui::Switch> savezhSwitch1;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    std::shared_ptr<Yybs> m_pyyb;
    std::shared_ptr<LoginMode> m_ploginmode;
    std::shared_ptr<SecureMode> m_psecuremode;
    int32_t nyybindex = 0, nzhtypeindex = 1, naqfsindex = 0;
    int32_t npickindex = 0, nselindex = 0, nmultizhindex = -1, textIndex = 0;
    int32_t ntotalrow = 0;
    bool m_bfirstflag = true;
    bool m_bbusy = false;
    int32_t m_nfirstindex = -1, m_ncurindex = -1;
    bool m_bautologin = false, m_bautoswitchflag = false, m_bfirstalertflag = false;
    int32_t m_nautologinindex = -1;
    // Typed characters of the two password fields (their texts are masks).
    size_t passwordCount() const { return m_password.count(); }
    size_t authCount() const { return m_auth.count(); }

private:
    std::shared_ptr<ETLoginView> self();
    std::shared_ptr<EGetData> hub() const { return m_eGetData.lock(); }
    const JyConfig* config() const;
    int16_t broker() const;
    // The alert of the sequence: the broker's name as title, the form as delegate.
    std::shared_ptr<ui::AlertView> alert(const std::string& message, int tag = 0, std::string cancel = "确定",
                                         std::vector<std::string> others = {});
    // Runs a step of the form after `seconds` on the main loop (0: the next turn).
    void after(double seconds, void (ETLoginView::*step)());
    bool automaticLoginRunning() const;
    bool checkCodeInUse() const { return !m_psecuremode || m_psecuremode->ntype == 0; }
    void renewCheckCode();
    void finalFailure();
    void sendFollowUp(int16_t kind);
    void completeOrSendAfterShareholders();
    void rebuildContracts(const std::shared_ptr<class QhxxInfo>& contracts);
    void recordLogin();
    // Fill from the saved login: type, branch, secure mode (steps 1.1 to 1.3); YES when changed.
    bool chooseFromSavedLogin();
    void takeRunAccount(int32_t index);
    void choosePicker(int32_t picker, const std::string& title, const std::shared_ptr<ui::View>& anchor, int32_t row);
    void buildButtons(ui::TableViewCell& cell, ui::TableView& table);
    // The row titles' and the chosen values' colours: light ones on the pop-up's dark sheet.
    struct Colours {
        ui::Color title, value;
    };
    Colours textColours() const;

    std::weak_ptr<EGetData> m_eGetData;
    std::vector<login_rules::Row> m_rows;
    SecretEntry m_password, m_auth;
    KeptAlerts m_alertarr;
    std::shared_ptr<LoginSet> m_ploginset;
};
