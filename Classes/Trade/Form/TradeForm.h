#pragma once
// The frame every trade form stands on (order forms, transfers, password and secondary forms of the
// trade screens): wiring by the host, the request and answer cycle with its busy flag and
// indicator, the answer alerts, the confirmation box and its zero-delay send, field navigation,
// touches and swipes, the list pickers through the shell's picker service, and the password
// pop-up. A form derives from it, builds its own controls, and says only what it does
// differently: which answers it reads (`answers`), what its submission checks and confirms
// (`submit`), what the confirmed send sends (`sendConfirmed`), its picker lists, and its alert
// sizes. docs/trade-forms.md walks through a form.
//
// Every user action (touch, field, picker, button, alert and pop-up answer) counts as trade
// activity for the automatic trade lock through `jyhasoper`, which marks ClientInfo.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Tools/KBCustomTextField.h"
#include "Classes/Tools/KeptAlerts.h"
#include "Classes/Tools/SecretEntry.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/Form/tradeCellDelegate.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

class EGetData;
class DataVADDelegate;
class OperVADDelegate;

class TradeForm : public HostedTradeView,
                  public ui::AlertViewDelegate,
                  public actionDelegate1,
                  public ui::TextFieldDelegate,
                  public KBReturnKeyDelegate,
                  public jjkhxyDelegate {
public:
    static constexpr int kIndicatorTag = 1;
    static constexpr int kConfirmTag = 11, kResultTag = 112;
    static constexpr int kTitleBarTag = 30, kBackdropTag = 1001;
    static constexpr double kTitleBarHeight = 40;
    static constexpr double kPickerSize = 300;
    static constexpr size_t kAlertCapacity = 10;
    // A horizontal move longer than this is a swipe (pop-up forms).
    static constexpr double kSwipeDistance = 100;

    // The failure texts the forms choose from (by form and broker).
    static constexpr const char* kOrderFailed = "委托失败,证券系统返回的原因:\r%@";
    static constexpr const char* kRequestFailed = "您的申请处理失败,原因是:\r%@";
    static constexpr const char* kOrderSubmitted = "委托已提交,证券系统返回的原因:\r%@";
    static constexpr const char* kQueryFailed = "查询失败,证券系统返回的原因:\r%@";
    // The list orders and cancels show in.
    static constexpr const char* kTodayOrders = "当日委托";

    explicit TradeForm(const cg::Rect& frame);

    // ---- wiring (the host and the shell) ----
    void setEGetData(std::weak_ptr<EGetData> hub) { eGetData = std::move(hub); }
    // Registers the form in the trade link's receiver registry: windindex.
    void registerForAnswers();

    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<tradeCellDelegate> myDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    std::weak_ptr<TradePopDelegate> mypopDelegate;
    std::weak_ptr<tradeSlideDelegate> myslideDelegate;
    std::weak_ptr<DataVADDelegate> theDelegate;
    std::weak_ptr<OperVADDelegate> operVADDelegate;
    std::weak_ptr<jjkhxyDelegate> zjmmDelegate;
    // The shell's agreement and risk-disclosure windows (fund and product forms).
    std::weak_ptr<jjkhxyDelegate> khxyDelegate;
    int32_t nmmflag = 0;   // the password pop-up's type (set by the shell)

    bool m_bbusy = false;
    bool m_bediting = false;
    int32_t textIndex = 0;
    bool m_btouchmoved = false;
    double m_nStartPosX = 0;
    bool bpopupflag = false;
    bool m_bButtonshowflag = false;
    bool m_bmoveflag = false;
    int32_t viewOriY = 0;
    bool m_bleftarrowflag = false;
    int32_t pickindex = 0;
    int32_t nselectindex = 0;
    bool m_bfirstalertflag = false;
    bool btradesucflag = false;
    // An order is out and its answer not handled yet: no second order leaves.
    bool m_btradeingflag = false;
    // This order asks the server for a risk check (set by the form's submission).
    bool m_briskflag = false;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;

    // ---- the host's operations ----
    void onviewWillAppear(bool animated) override;
    // Ends the order-in-flight mark; forms clear their fields and call this.
    void cleanscreen() override;
    // Ends editing of every field of the form.
    void clearFocus() override;
    // Re-runs the layout of every kept alert (after a rotation).
    void presentAlertView() override;
    const std::vector<std::weak_ptr<ui::AlertView>>& alerts() const { return m_alertarr.list(); }

    // ---- request cycle ----
    // Marks trade activity (the automatic trade lock's idle clock starts again).
    void jyhasoper() const;
    bool IsCanQueryOther() const { return !m_bbusy; }
    void startanimate();
    void stopanimate();
    using Sender = std::function<void(EGetData& hub, int16_t window, uint64_t session)>;
    // Sends one request under the form's window index and the login's session id.
    bool request(const Sender& send);
    // A user-started exchange without a confirmation: refused (nothing sent, no message) while
    // another is in flight; otherwise the indicator turns until the answer's handler ends it.
    bool submitRequest(const Sender& send);
    // The same exchange started by the form itself (not an action of the person, so no activity).
    bool startRequest(const Sender& send);
    // The form's confirm button: disabled while an exchange is out.
    void setConfirmButton(const std::shared_ptr<ui::Button>& button);
    // The order's send step: refused while an order is out (m_btradeingflag), which only the
    // order's answer (a rule marked `order()`) or cleanscreen ends.
    bool sendOrder(const Sender& send);

    // How the form reads the answers of one request kind. Kinds without a rule are ignored.
    //   answers(9).failing(kOrderFailed).onSuccess([this](const ParseRecv& a) { ... });
    //   answers(62).background().onEither([this](const ParseRecv& a, bool succeeded) { ... });
    struct AnswerRule {
        // The request was user-started: every end of it stops the indicator.
        bool userStarted = true;
        // The failure alert's format ("%@" takes the server's text); empty: no alert.
        std::string failureText;
        // Or the failure alert's whole text from the answer (wording by broker or account).
        std::function<std::string(const ParseRecv&)> failureWording;
        // Alert on every failure, not only when the answer asks for it (btipflag).
        bool alwaysAlert = false;
        std::function<void(const ParseRecv&)> success;
        // After the alert (a time-out comes here too, with no success field read).
        std::function<void(const ParseRecv&)> failure;
        // The answer ends the order in flight.
        bool endsOrder = false;
        // Where the person finds the request when it changes the account (trade_table::
        // changesAccount): the lost answer's line names it (lostAnswerNote). Asked at the
        // answer, for a form whose mode decides the list.
        std::function<std::string()> changesList = [] { return std::string(kTodayOrders); };
        // The risk steps while m_briskflag is set: the risk window's type (-1: none) and the
        // form's own risk question.
        int riskWindow = -1;
        std::string riskDefault;

        AnswerRule& background() { userStarted = false; return *this; }
        AnswerRule& order() { endsOrder = true; return *this; }
        AnswerRule& shownIn(std::string list) {
            changesList = [list = std::move(list)] { return list; };
            return *this;
        }
        AnswerRule& shownIn(std::function<std::string()> list) {
            changesList = std::move(list);
            return *this;
        }
        AnswerRule& risk(int window, std::string defaultQuestion) {
            riskWindow = window;
            riskDefault = std::move(defaultQuestion);
            return *this;
        }
        AnswerRule& failing(std::string format, bool always = false) {
            failureText = std::move(format);
            alwaysAlert = always;
            return *this;
        }
        AnswerRule& failing(std::function<std::string(const ParseRecv&)> wording, bool always = false) {
            failureWording = std::move(wording);
            alwaysAlert = always;
            return *this;
        }
        AnswerRule& onSuccess(std::function<void(const ParseRecv&)> f) { success = std::move(f); return *this; }
        AnswerRule& onFailure(std::function<void(const ParseRecv&)> f) { failure = std::move(f); return *this; }
        // One handler for either end, told which it was.
        AnswerRule& onEither(const std::function<void(const ParseRecv&, bool succeeded)>& f) {
            success = [f](const ParseRecv& a) { f(a, true); };
            failure = [f](const ParseRecv& a) { f(a, false); };
            return *this;
        }
    };
    AnswerRule& answers(int32_t kind) { return m_rules[kind] = AnswerRule(); }
    // The answer entry: the session rule, then the kind's rule. Always YES.
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    // ---- alerts ----
    // An alert about an answer or a check: "Vesk证券", the form as delegate, "确定".
    std::shared_ptr<ui::AlertView> alert(const std::string& message, int tag = kResultTag);
    // What the OK of a confirmation sends. The form builds it when it shows the box, from the
    // values the box shows (captured, not read again): an answer that lands while the box is up
    // may change what the form shows, never what the box confirmed. It runs on the main loop's
    // next turn after the OK (the box has closed, the indicator turns).
    using Pending = std::function<void(TradeForm&)>;
    // The confirmation box: button 0 confirms ("确定") and sends `send`, 1 cancels ("取消").
    // A form has at most one confirmation box open: while one is up, another confirm shows
    // nothing, stands for nothing and returns null.
    std::shared_ptr<ui::AlertView> confirm(const std::string& message, Pending send, int tag = kConfirmTag,
                                           const std::string& yes = "确定", const std::string& no = "取消");
    // A question that sends nothing itself: button 0 of tag 11 runs the form's sendConfirmed, any
    // other tag its alertAnswered.
    std::shared_ptr<ui::AlertView> confirm(const std::string& message, int tag = kConfirmTag,
                                           const std::string& yes = "确定", const std::string& no = "取消");
    // Sends again what the last confirmation sent (after the risk steps), or sendConfirmed.
    void sendAgain();
    // A box that confirms a send is up (its OK not pressed, not cancelled).
    bool confirming() const;
    // `format` with "%@" replaced by `text`.
    static std::string fill(const std::string& format, const std::string& text);
    // The line a failure box adds when a request that changes the account may stand at the
    // broker although its answer says nothing of it: the answer was lost after the request was
    // written (the link's time-out, or a reconnection while it waited) or came but could not be
    // read. The person looks at `list` before sending it again. Empty for every other answer,
    // and for a request the link dropped before writing it. Every form's failure box takes its
    // line from here.
    // A password change (trade_table::changesPassword) whose answer was lost the same way may
    // have been made: its line says so, and that the new password may be the one in force.
    std::string lostAnswerNote(const ParseRecv& answer, const std::string& list = kTodayOrders) const;
    // A failure box's whole text: the form's own wording of the failure with the lost answer's
    // line; for a request the link dropped before writing it (it never left, nothing was
    // submitted), the time-out text alone, without the form's "已提交" opening.
    std::string failureBox(const ParseRecv& answer, const std::string& worded,
                           const std::string& list = kTodayOrders) const;
    // The system the form's requests go to, as its boxes name it: "期货系统" for a futures
    // session (or a futures form), "证券系统" otherwise.
    virtual bool futuresSystem() const;
    void clickedButtonAtIndex(ui::AlertView& alert, int index) override;
    void willPresentAlertView(ui::AlertView& alert) override;
    void didDismiss(ui::AlertView& alert, int index) override;

    // ---- buttons and fields ----
    void doneButtonClick();
    void cancelButtonClick();
    // A field of the form, set up the way every form's fields are, in navigation order; typing
    // passes its check of `inputType` (with `decimals` places for decimal input).
    std::shared_ptr<KBCustomTextField> makeField(const cg::Rect& frame, int16_t limit, int inputType,
                                                 int keyboardType = 0, int decimals = 3);
    // A password field: what is typed goes into a SecretString the frame keeps for the field, the
    // field shows one mask per character; each character typed must be a digit when `digitsOnly`.
    std::shared_ptr<KBCustomTextField> makeSecretField(const cg::Rect& frame, int16_t limit, bool digitsOnly,
                                                       int keyboardType = 4);
    const std::vector<std::shared_ptr<KBCustomTextField>>& fields() const { return m_fields; }
    // The secret typed into a password field (empty for any other field) and its characters.
    const sys::SecretString& secretOf(const KBCustomTextField& field) const;
    size_t typedCount(const KBCustomTextField& field) const;
    // Empties a password field and its secret; clearSecrets empties every one.
    void clearSecret(KBCustomTextField& field);
    void clearSecrets();
    bool shouldBeginEditing(ui::TextField& field) override;
    void didBeginEditing(ui::TextField& field) override;
    void didEndEditing(ui::TextField& field) override;
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;
    bool shouldClear(ui::TextField& field) override;

    // ---- touches ----
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    // ---- pickers ----
    // Opens the list picker of `kind` at `row`, its arrow on `arrowView` (`width` wide).
    void openPicker(int32_t kind, const std::string& title, int32_t row, const std::shared_ptr<ui::View>& arrowView,
                    double width = kPickerSize);
    int numberOfRows(ui::PickerView&, int) override { return int(pickerRows(pickindex).size()); }
    std::string titleForRow(ui::PickerView&, int row, int) override;
    void didSelectRow(ui::PickerView&, int row, int) override;
    void OnActionOk(int32_t kind) override;
    void OnActionDateOk(int32_t kind, ns::Date date) override { (void)kind, (void)date; }
    static cg::Rect pickerFrameWithSize(cg::Size size) { return cg::Rect(0, 418 - size.height, 320, size.height); }

    // ---- agreement and password pop-ups ----
    // Asks the shell for the trade password before the send (popMmWindow with nmmflag); its OK
    // sends `send` (built when the box before it was confirmed), closing it sends nothing.
    void askPassword(Pending send);
    void askPassword();
    // What the password pop-up's OK sends, for a form that shows its own password pop-up.
    void sendAfterPassword(Pending send) { m_popupPending = std::move(send); }
    void popkhxywindow(int, const ns::Value&) override {}
    void popMmWindow(int, const ns::Value&) override {}
    void donekhxyBtnClick(int kind) override;
    void cancelkhxyBtnClick(int kind) override;

protected:
    // What a form says for itself.
    // The submission's checks and its confirmation (confirm(...)), or its direct send.
    virtual void submit() {}
    // The send after a confirmation or the password pop-up that was given no send of its own (the
    // indicator already turns; with nothing to send it stops).
    virtual void sendConfirmed() { stopanimate(); }
    // The code the host closes the form by (showCell:).
    virtual int32_t returnCode() const { return 0; }
    // The rows of the list picker of `kind`.
    virtual std::vector<std::string> pickerRows(int32_t kind) const { (void)kind; return {}; }
    // A picker answer of the open kind with a row within the list.
    virtual void pickerChosen(int32_t kind, int32_t row) { (void)kind, (void)row; }
    // The account label: a tap on it (not a swipe, not while editing) opens the account picker.
    virtual ui::View* accountLabel() { return nullptr; }
    virtual void openAccountPicker() {}
    // An alert of a form-specific tag was answered.
    virtual void alertAnswered(int tag, int index) { (void)tag, (void)index; }
    // The code field ended editing on the screen (forms start their security query); a field that
    // ends with its form leaving the screen calls nothing.
    virtual void fieldEnded(KBCustomTextField& field) { (void)field; }
    // A keystroke that passed the field's check, before it lands; and the field's clear button.
    virtual void fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
        (void)field, (void)range16, (void)replacement;
    }
    virtual void fieldCleared(KBCustomTextField& field) { (void)field; }
    // Whether the field is on the form now (its row shown): the return key passes over the others.
    virtual bool fieldShown(const KBCustomTextField& field) const { (void)field; return true; }
    // Mode of the confirmation colours: buy (red) or not (green).
    virtual bool isBuy() const { return tag() == 0; }
    // Alert growth: the confirmation box and the result box (points), and the tags laid out.
    struct AlertGrowth {
        double confirmWidth = 80, confirmHeight = 30, confirmHeightMz = 90;
        double resultWidth = 50, resultHeight = 10;
        // The confirmation's message red for buy and green otherwise (every confirmation tag); else
        // left black.
        bool colourByMode = true;
    };
    virtual AlertGrowth alertGrowth() const { return {}; }
    virtual bool isConfirmTag(int tag) const { return tag == kConfirmTag; }
    virtual bool isResultTag(int tag) const { return tag == kResultTag; }
    // The field check of `field`: its input type and decimal places.
    struct FieldCheck {
        int type = KBCustomTextField::Any;
        int decimals = 3;
    };
    virtual FieldCheck fieldCheck(const KBCustomTextField& field) const;

    // The backdrop picture ("xdbg.png" when `bgflag`, else "xdbg1.png"; tag 1001, behind all).
    void addBackdrop(bool bgflag);
    // The 40-point title bar (tag 30) with `title`; the table starts below it.
    void addTitleBar(const std::string& title);
    // Where the rows start under a form's own title bar: 40 before system 7, 5 from it on (the
    // bar's shadow), 0 without a bar.
    double rowsTop(bool titleBar) const;
    // The form's rows: a table from `y` down that does not scroll, draws no separators on a clear
    // background, with the form (a table data source and delegate) as both; added to the form.
    std::shared_ptr<ui::TableView> addRowTable(double y, ui::TableView::Style style);

    // Runs `step` on the main loop's next turn (after an alert has closed).
    void afterAlert(std::function<void(TradeForm&)> step);
    // The answer to a request that changed the account was lost: what it may have changed is
    // asked again (refreshAfterLostAnswer) now, unless the link is logging in again, and once
    // more when the link is back. A form its host has taken off the screen asks only for the
    // host's funds line: what it shows is asked again when it is shown. Nothing is sent again
    // by itself.
    void afterLostAnswer();
    // What a lost answer may have changed, asked again: the host's funds line; a form that shows
    // a list the request changes asks for it too.
    virtual void refreshAfterLostAnswer();
    // refreshAfterLostAnswer, or only the host's funds line for a form off the screen.
    void refreshShown();
    // The quote side's code search (request 4616 on port 10003, `searchMarket` its market flag) on
    // the hub's operation queue; `done` gets the result dictionary (dealTheStockData:).
    void searchCode(const std::string& code, int32_t searchMarket, ns::Action done);

private:
    bool riskSteps(const AnswerRule& rule, const ParseRecv& answer);
    void layoutAlert(ui::AlertView& alert);
    void sendAfterConfirmation(Pending send);
    int fieldPosition(const ui::TextField& field) const;

    ui::NavigationItem m_titleItem;
    std::map<int32_t, AnswerRule> m_rules;
    KeptAlerts m_alertarr{kAlertCapacity};
    std::vector<std::shared_ptr<KBCustomTextField>> m_fields;
    std::map<const KBCustomTextField*, FieldCheck> m_checks;
    struct Secret {
        SecretEntry entry;
        bool digitsOnly = false;
    };
    std::map<const KBCustomTextField*, Secret> m_secrets;
    std::weak_ptr<ui::Button> m_confirmButton;
    // The sends the open confirmation boxes stand for, each with its box.
    struct PendingBox {
        Pending send;
        std::weak_ptr<ui::AlertView> box;
    };
    std::vector<PendingBox> m_pending;
    // Takes the send of `box` out of m_pending (none when the box stands for none).
    Pending takePending(const ui::AlertView& box);
    // The send the OK of the password pop-up or the risk window runs (none: sendConfirmed).
    Pending m_popupPending;
    // The send last confirmed: the risk question's OK repeats it.
    Pending m_lastSent;
    // The confirmation box that is up, if any.
    std::weak_ptr<ui::AlertView> m_openConfirmation;
    // A lost answer waits for the link to come back (observed once per form).
    bool m_refreshOnLinkBack = false;
    bool m_watchingLink = false;
};
