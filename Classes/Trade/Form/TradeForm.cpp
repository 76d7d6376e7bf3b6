/*
 * Runs the cycle a trade form goes through: check, question, send, answer. A button or the return
 * key leads to submit, a confirmation box or password pop-up holds the send until it is approved,
 * and OnReceiveData handles the answer by the rule stored for its kind. The busy state, the
 * order-in-flight flag and the risk flag are shared by these steps, so their order matters. The
 * rest serves the same cycle: fields with checked or masked input, alerts, pickers and swipes. The
 * form must be owned by a shared_ptr before most calls, since they use shared_from_this.
 */
#include "Classes/Trade/Form/TradeForm.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeRequestTable.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/PickerView.h"

TradeForm::TradeForm(const cg::Rect& frame) : HostedTradeView(frame) {
    progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    progressInd->setTag(kIndicatorTag);
}

void TradeForm::registerForAnswers() {
    auto hub = eGetData.lock();
    if (!hub || !hub->g_TradeComm()) return;
    // The index given back here goes out with every request as windindex, so registration has to
    // come before the first request. It needs shared_from_this, which is why the constructor
    // cannot do it.
    windindex = hub->g_TradeComm()->areceiver().SetWinobjs(std::static_pointer_cast<TradeForm>(shared_from_this()));
}

void TradeForm::addBackdrop(bool bgflag) {
    auto back = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed(bgflag ? "xdbg.png" : "xdbg1.png"));
    back->setFrame(bounds());
    back->setTag(kBackdropTag);
    // Index 0 puts the picture behind the subviews that are already there.
    insertSubviewAt(back, 0);
}

void TradeForm::addTitleBar(const std::string& title) {
    auto bar = ui::make<ui::NavigationBar>();
    bar->setFrame(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
    bar->setTag(kTitleBarTag);
    bar->setBackgroundImage(QorNSExtendedData::QorimageNamed("xdbg.png"));
    auto label = ui::make<ui::Label>(cg::Rect(0, 0, bounds().width(), kTitleBarHeight));
    label->setText(title);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    m_titleItem.titleView = label;
    m_titleItem.title = title;
    // The bar gets the address of the item, so the item is a member and not a local that would end
    // with this call.
    bar->pushNavigationItem(&m_titleItem);
    addSubview(bar);
    viewOriY = int32_t(frame().origin.y + kTitleBarHeight);
}

double TradeForm::rowsTop(bool titleBar) const {
    if (!titleBar) return 0;
    auto hub = eGetData.lock();
    return hub && hub->fiosversion < 7 ? 40 : 5;
}

std::shared_ptr<ui::TableView> TradeForm::addRowTable(double y, ui::TableView::Style style) {
    auto table = ui::make<ui::TableView>(cg::Rect(0, y, bounds().width(), bounds().height() - y), style);
    table->separatorStyle = 0;
    table->separatorColor = ui::Color::clear();
    table->setBackgroundColor(ui::Color::clear());
    table->scrollEnabled = false;
    auto self = shared_from_this();
    // The form itself serves the table. For a form that does not implement one of these interfaces
    // the cast gives null.
    table->dataSource = std::weak_ptr<ui::TableViewDataSource>(std::dynamic_pointer_cast<ui::TableViewDataSource>(self));
    table->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(self));
    addSubview(table);
    return table;
}

// ---- host ----

void TradeForm::onviewWillAppear(bool) {
    // shouldBeginEditing returns this flag, so the fields can take the focus once the host has
    // shown the form.
    baddflag = true;
}

void TradeForm::cleanscreen() { m_btradeingflag = false; }

void TradeForm::clearFocus() {
    for (const auto& f : m_fields)
        if (f->isFirstResponder()) f->resignFirstResponder();
    m_bediting = false;
}

// ---- request cycle ----

void TradeForm::jyhasoper() const {
    auto hub = eGetData.lock();
    popup::markTradeActivity(hub.get());
}

// Marks the form busy and shows it. Every path that ends without an answer to come has to call
// stopanimate, or the confirm button stays disabled.
void TradeForm::startanimate() {
    m_bbusy = true;
    const cg::Rect b = bounds();
    progressInd->setFrame(cg::Rect(b.width() / 2 - 20, b.height() / 2 - 20, 20, 20));
    // The indicator is added once; later starts bring it above the views added since.
    if (progressInd->superview() == this)
        bringSubviewToFront(progressInd.get());
    else
        addSubview(progressInd);
    progressInd->startAnimating();
    if (auto b = m_confirmButton.lock()) b->setEnabled(false);
}

void TradeForm::stopanimate() {
    m_bbusy = false;
    progressInd->stopAnimating();
    if (auto b = m_confirmButton.lock()) b->setEnabled(true);
}

void TradeForm::setConfirmButton(const std::shared_ptr<ui::Button>& button) {
    m_confirmButton = button;
    // A button set while a request is running starts disabled, as the one it replaces was.
    if (button) button->setEnabled(!m_bbusy);
}

bool TradeForm::request(const Sender& send) {
    auto hub = eGetData.lock();
    if (!hub) return false;
    // Without a saved login the session goes out as 0.
    send(*hub, static_cast<int16_t>(windindex), hub->inputSave ? hub->inputSave->sessionID : 0);
    return true;
}

bool TradeForm::submitRequest(const Sender& send) {
    jyhasoper();
    return startRequest(send);
}

bool TradeForm::startRequest(const Sender& send) {
    if (!IsCanQueryOther()) return false;
    startanimate();
    // The form is busy before the request leaves, and the busy state is taken back when there is
    // no hub to send through, because no answer would then come to end it.
    if (request(send)) return true;
    stopanimate();
    return false;
}

// Sends an order unless one is still unanswered. m_btradeingflag stays set until an answer whose
// rule has endsOrder, or cleanscreen, clears it, so a second call in between sends nothing and
// returns false.
bool TradeForm::sendOrder(const Sender& send) {
    if (m_btradeingflag) return false;
    // sendAfterConfirmation has already started the indicator by the time its step calls this; a
    // direct call has not.
    if (!m_bbusy) startanimate();
    m_btradeingflag = request(send);
    if (!m_btradeingflag) stopanimate();
    return m_btradeingflag;
}

// Handles an answer that asks about risk before the order can stand. True means a window or a box
// has taken over and OnReceiveData must not treat the answer as a success or failure. A negative
// riskWindow, or a submission that did not ask for the check, gives false at once.
bool TradeForm::riskSteps(const AnswerRule& rule, const ParseRecv& answer) {
    if (rule.riskWindow < 0 || !m_briskflag) return false;
    auto hub = eGetData.lock();
    const auto ccf = hub && hub->clientinfos ? hub->clientinfos->tradeccf : nullptr;
    const std::string said = answer.getFieldData(0, 149);
    // The window needs both the {T} mark in field 149 and the client's setting. With one of them
    // lacking, the answer can still lead to the plain question below.
    if (said.find("{T}") != std::string::npos && ccf && ccf->m_btzcsdxglflag) {
        clearFocus();
        // Cleared before the order is sent again, so the second answer passes this function and is
        // handled as an ordinary one.
        m_briskflag = false;
        auto window = ns::Dictionary::make({{"riskflag", answer.getFieldData(0, 1223)},
                                            {"lx", answer.getFieldData(0, 1223)},
                                            {"messagetitle", answer.getFieldData(0, 1284)},
                                            {"retinfo", said},
                                            {"url", answer.getFieldData(0, 1249)}});
        // The window's OK sends the confirmed order again, without the check.
        sendAfterPassword(m_lastSent);
        if (auto shell = khxyDelegate.lock()) shell->popFxtswindow(rule.riskWindow, window);
        return true;
    }
    // atoi gives 0 for an empty or non-numeric field, so "1" asks the question, while "" and "2"
    // go on to the normal handling.
    if (std::atoi(answer.getFieldData(0, 1223).c_str()) == 1 && ccf && ccf->m_bjyfxjs) {
        m_briskflag = false;
        // Confirming sends the same order again (what was confirmed before), now without the risk
        // check.
        const std::string question = tradetext::riskQuestion(said.empty() ? rule.riskDefault : said);
        // With a send remembered, the box carries that exact order. Without one, the box has the
        // tag alone and its OK leads to sendConfirmed.
        if (m_lastSent)
            confirm(question, m_lastSent, kConfirmTag, "委托确认", "委托放弃");
        else
            confirm(question, kConfirmTag, "委托确认", "委托放弃");
        return true;
    }
    return false;
}

// Takes an answer through a fixed order: session, rule, flags, risk steps, then success or
// failure. The flags are settled before the handlers run, so a handler sees a form that is ready
// for its next request.
bool TradeForm::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    auto hub = eGetData.lock();
    // A time-out carries no session of the server's, so the login's stays.
    if (hub && !parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    auto found = m_rules.find(kind);
    // An answer of a kind without a rule still renews the session, but changes neither the busy
    // state nor the order flag.
    if (found == m_rules.end()) return true;
    const AnswerRule rule = found->second;   // a handler may replace the rules
    // A handler may make the host release the form; this reference keeps it alive until the
    // function returns.
    auto keep = shared_from_this();
    if (rule.endsOrder) m_btradeingflag = false;
    // Stopped first, so a handler may start the next exchange.
    if (rule.userStarted) stopanimate();
    if (!parser->IsTimeOut() && riskSteps(rule, *parser)) return true;
    m_briskflag = false;
    if (parser->bsucflag && !parser->IsTimeOut()) {
        if (rule.success) rule.success(*parser);
    } else {
        // The list's name is fetched before the failure handler runs, as that handler may change
        // what the form shows.
        const std::string list = rule.changesList();
        if (parser->btipflag || rule.alwaysAlert) {
            if (rule.failureWording)
                alert(failureBox(*parser, rule.failureWording(*parser), list));
            else if (!rule.failureText.empty())
                alert(failureBox(*parser, fill(rule.failureText, parser->psErrorData), list));
        }
        if (rule.failure) rule.failure(*parser);
        // This does not depend on a box having been shown: an account change that may have reached
        // the broker refreshes the figures even when the failure was silent.
        if (trade_table::changesAccount(parser->nreqindex) && !lostAnswerNote(*parser, list).empty())
            afterLostAnswer();
    }
    return true;
}

// Gives the warning that a failed request may still have taken effect, or an empty text when that
// cannot be so. It applies to requests that change the account or a password; a failed query has
// nothing to warn of. OnReceiveData also uses the empty result as its test for whether to refresh.
std::string TradeForm::lostAnswerNote(const ParseRecv& answer, const std::string& list) const {
    const bool account = trade_table::changesAccount(answer.nreqindex);
    const bool password = trade_table::changesPassword(answer.nreqindex);
    if (!account && !password) return {};
    // A spoiled answer means the server did reply. A time-out counts when the request may have
    // left: IsTimeOut2 with bneversent false gives the note, with bneversent true it does not.
    const bool mayStand = answer.IsSpoiled() || (answer.IsTimeOut2() && !answer.bneversent);
    if (!mayStand) return {};
    if (password) return "\r\r该修改可能已经完成:若旧密码被拒绝,新密码可能已经生效.";
    const char* system = futuresSystem() ? "期货系统" : "证券系统";
    return std::string("\r\r该请求可能已送达") + system + "并被受理,请先查看" + list + ",确认后再决定是否重新发送.";
}

std::string TradeForm::failureBox(const ParseRecv& answer, const std::string& worded, const std::string& list) const {
    // A request that never left gets the plain error text, without the broker wording that would
    // suggest it had been refused.
    if (answer.bneversent) return answer.psErrorData;
    return worded + lostAnswerNote(answer, list);
}

bool TradeForm::futuresSystem() const {
    auto hub = eGetData.lock();
    return hub && hub->clientinfos && hub->clientinfos->m_bqhflag;
}

void TradeForm::afterLostAnswer() {
    auto hub = eGetData.lock();
    auto link = hub ? hub->g_TradeComm() : nullptr;
    // While breloginflag is set, the refresh waits for the link's notice. Otherwise it runs now
    // and once more after the next kLinkBack.
    if (!link || !link->breloginflag) refreshShown();
    if (!link) return;
    m_refreshOnLinkBack = true;
    // The observer is added once per form. Later losses just set m_refreshOnLinkBack again, and
    // the callback clears it, so several losses before one notice give one refresh.
    if (m_watchingLink) return;
    m_watchingLink = true;
    std::weak_ptr<TradeForm> weak = std::static_pointer_cast<TradeForm>(shared_from_this());
    std::weak_ptr<ns::Object> observer = shared_from_this();
    ns::NotificationCenter::defaultCenter().addObserver(observer, RIvoduComm::kLinkBack, link.get(),
                                                        [weak](const ns::Notification&) {
                                                            auto f = weak.lock();
                                                            if (!f || !f->m_refreshOnLinkBack) return;
                                                            f->m_refreshOnLinkBack = false;
                                                            f->refreshShown();
                                                        });
}

void TradeForm::refreshShown() {
    // A form its host took off the screen (another function, the pop-up closed) asks nothing of
    // its own: showing it again asks for its figures, and until then nobody reads them.
    if (superview())
        refreshAfterLostAnswer();
    else
        TradeForm::refreshAfterLostAnswer();
}

void TradeForm::refreshAfterLostAnswer() {
    if (auto host = myDelegate.lock()) host->showrmbzc();
}

// ---- alerts ----

std::string TradeForm::fill(const std::string& format, const std::string& text) {
    std::string out = format;
    // Replaces the first %@ and no other, and does not look into the inserted text. With "A:%@"
    // and "x" the result is "A:x"; a format without the mark comes back unchanged.
    if (auto at = out.find("%@"); at != std::string::npos) out.replace(at, 2, text);
    return out;
}

std::shared_ptr<ui::AlertView> TradeForm::alert(const std::string& message, int tag) {
    auto self = std::static_pointer_cast<TradeForm>(shared_from_this());
    // Set before the box is shown, because willPresentAlertView lays out a box only while this
    // flag is up.
    m_bfirstalertflag = true;
    return popup::showAlert(message, std::weak_ptr<ui::AlertViewDelegate>(self), tag);
}

std::shared_ptr<ui::AlertView> TradeForm::confirm(const std::string& message, int tag, const std::string& yes,
                                                  const std::string& no) {
    // One box at a time: a key can reach the form's button under an open box, and a second box
    // would stand for a second order that its own OK sends after the first one's answer.
    if (auto open = m_openConfirmation.lock(); open && open->visible()) return nullptr;
    auto self = std::static_pointer_cast<TradeForm>(shared_from_this());
    auto a = ui::make<ui::AlertView>(popup::kAlertTitle, message, std::weak_ptr<ui::AlertViewDelegate>(self), "",
                                     std::vector<std::string>{yes, no});
    a->setTag(tag);
    m_bfirstalertflag = true;
    a->show();
    // A weak reference, so a box that has gone does not block the next question.
    m_openConfirmation = a;
    return a;
}

std::shared_ptr<ui::AlertView> TradeForm::confirm(const std::string& message, Pending send, int tag,
                                                  const std::string& yes, const std::string& no) {
    auto a = confirm(message, tag, yes, no);
    // When another box is open, the send is dropped with the refused question and not attached to
    // the open one.
    if (!a) return a;
    std::erase_if(m_pending, [](const PendingBox& p) { return p.box.expired(); });
    m_pending.push_back({std::move(send), a});
    return a;
}

// Counts boxes that carry a send of their own. A question asked with the tag alone is not
// included.
bool TradeForm::confirming() const {
    return std::any_of(m_pending.begin(), m_pending.end(), [](const PendingBox& p) { return !p.box.expired(); });
}

// Hands over the send that belongs to this box and removes it from the list, so one box can
// release its order once at most. For a box without an entry the result is empty.
TradeForm::Pending TradeForm::takePending(const ui::AlertView& box) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->box.lock().get() != &box) continue;
        Pending send = std::move(it->send);
        m_pending.erase(it);
        return send;
    }
    return {};
}

void TradeForm::searchCode(const std::string& code, int32_t searchMarket, ns::Action done) {
    auto hub = eGetData.lock();
    if (!hub) return;
    hub->addOperation(GetDataOperation::initWithTransferData(hub, 9, 4616, 0, 10003,
                                                             EGetData::getPYXGWithMarketReq(code, searchMarket), std::move(done)));
}

// Runs the step from a zero-delay timer on the main run loop, after the box's own callback has
// returned. The weak reference makes it do nothing when the form has gone by then.
void TradeForm::afterAlert(std::function<void(TradeForm&)> step) {
    std::weak_ptr<TradeForm> weak = std::static_pointer_cast<TradeForm>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0, ns::Action("afterAlert", [weak, step = std::move(step)](const ns::Value&) {
                                           if (auto f = weak.lock()) step(*f);
                                       }),
                                       false);
}

void TradeForm::sendAfterConfirmation(Pending send) {
    // One exchange at a time, whichever path confirmed it.
    if (!IsCanQueryOther()) return;
    // The form turns busy here and not in the delayed step, so another confirmation arriving
    // before the timer fires is turned away by the test above.
    startanimate();
    if (!send) return afterAlert([](TradeForm& f) { f.sendConfirmed(); });
    // Copied before the move below, so the risk steps and sendAgain can repeat the same order
    // later.
    m_lastSent = send;
    afterAlert([send = std::move(send)](TradeForm& f) { send(f); });
}

void TradeForm::sendAgain() {
    if (m_lastSent) return m_lastSent(*this);
    sendConfirmed();
}

void TradeForm::clickedButtonAtIndex(ui::AlertView& a, int index) {
    jyhasoper();
    m_alertarr.forget(a);
    // Released before the answer is acted on, so that the step that follows may open a question of
    // its own.
    if (m_openConfirmation.lock().get() == &a) m_openConfirmation.reset();
    if (Pending send = takePending(a)) {
        // A box that stands for a send: its OK sends exactly that, any other answer nothing.
        if (index == 0) return sendAfterConfirmation(std::move(send));
        m_briskflag = false;
        return;
    }
    if (a.tag() == kConfirmTag && index == 0) return sendAfterConfirmation({});
    // Any other answer drops the risk check the submission asked for.
    m_briskflag = false;
    // A refused question ends here; alertAnswered is not told of it.
    if (a.tag() == kConfirmTag) return;
    if (btradesucflag && bpopupflag)
        if (auto owner = mypopDelegate.lock()) owner->cancelBtnClick();
    alertAnswered(a.tag(), index);
}

// Repeats the clean-up for a box that closes without a button having been pressed. After a click
// the entries are already gone and this changes nothing.
void TradeForm::didDismiss(ui::AlertView& a, int) {
    m_alertarr.forget(a);
    if (m_openConfirmation.lock().get() == &a) m_openConfirmation.reset();
    takePending(a);
}

void TradeForm::willPresentAlertView(ui::AlertView& a) {
    if (!m_bfirstalertflag) return;
    if (!isConfirmTag(a.tag()) && !isResultTag(a.tag())) return;
    // Lowered at once, so one showing grows the box one time. presentAlertView raises it again for
    // the boxes it lays out anew.
    m_bfirstalertflag = false;
    layoutAlert(a);
    m_alertarr.keep(std::static_pointer_cast<ui::AlertView>(a.shared_from_this()));
}

void TradeForm::layoutAlert(ui::AlertView& a) {
    const AlertGrowth g = alertGrowth();
    double w = 0, h = 0;
    if (isConfirmTag(a.tag())) {
        w = g.confirmWidth;
        bool mz = false;
        if (auto hub = eGetData.lock(); hub && hub->clientinfos) mz = hub->clientinfos->m_bmzflag;
        h = mz ? g.confirmHeightMz : g.confirmHeight;
        // The message takes the colour of the side, red for buying and green for selling, where
        // the form asks for it.
        if (auto m = a.messageLabel(); m && g.colourByMode)
            m->setTextColor(isBuy() ? ui::Color(1, 0, 0, 1) : ui::Color(0, 0.753, 0, 1));
        if (auto m = a.messageLabel()) m->setTextAlignment(ui::TextAlignment::Center);
    } else {
        w = g.resultWidth;
        h = g.resultHeight;
        if (auto m = a.messageLabel()) m->setTextAlignment(ui::TextAlignment::Left);
    }
    KeptAlerts::grow(a, w, h);
}

void TradeForm::presentAlertView() {
    m_alertarr.each([this](ui::AlertView& a) {
        m_bfirstalertflag = true;
        willPresentAlertView(a);
    });
}

// ---- buttons and fields ----

void TradeForm::doneButtonClick() {
    jyhasoper();
    // The busy test belongs here because the return key comes this way too, where a disabled
    // button would not stop it.
    if (IsCanQueryOther()) submit();
}

void TradeForm::cancelButtonClick() {
    jyhasoper();
    // In a pop-up the owner closes it first; the host is then told which cell to show in either
    // case.
    if (bpopupflag)
        if (auto owner = mypopDelegate.lock()) owner->cancelBtnClick();
    if (auto host = myDelegate.lock()) host->showCell(returnCode());
}

std::shared_ptr<KBCustomTextField> TradeForm::makeField(const cg::Rect& frame, int16_t limit, int type,
                                                        int keyboardType, int decimals) {
    auto self = std::static_pointer_cast<TradeForm>(shared_from_this());
    auto f = ui::make<KBCustomTextField>(frame);
    f->borderStyle = ui::TextField::BorderStyle::RoundedRect;
    f->autocorrectionType = 1;
    f->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
    f->returnKeyType = 9;
    f->placeholder.clear();
    f->keyboardType = keyboardType;
    f->nlimitlen = limit;
    f->delegate = std::weak_ptr<ui::TextFieldDelegate>(self);
    f->kbDelegate = std::weak_ptr<KBCustomTextFieldDelegate>(self);
    m_checks[f.get()] = FieldCheck{type, decimals};
    // The order in which fields are made is the order the return key walks through, and it decides
    // textIndex. The list also keeps the fields alive, which the raw pointers used as keys in
    // m_checks and m_secrets depend on.
    m_fields.push_back(f);
    return f;
}

std::shared_ptr<KBCustomTextField> TradeForm::makeSecretField(const cg::Rect& frame, int16_t limit, bool digitsOnly,
                                                              int keyboardType) {
    auto f = makeField(frame, limit, KBCustomTextField::Any, keyboardType);
    f->secureTextEntry = true;
    // This entry is what makes a field secret: shouldChangeCharacters, clearSecret and typedCount
    // all look for it.
    m_secrets[f.get()].digitsOnly = digitsOnly;
    return f;
}

const sys::SecretString& TradeForm::secretOf(const KBCustomTextField& field) const {
    // Static, so the returned reference stays valid for a field that has no secret.
    static const sys::SecretString none;
    auto it = m_secrets.find(&field);
    return it == m_secrets.end() ? none : it->second.entry.secret();
}

size_t TradeForm::typedCount(const KBCustomTextField& field) const {
    auto it = m_secrets.find(&field);
    return it == m_secrets.end() ? 0 : it->second.entry.count();
}

void TradeForm::clearSecret(KBCustomTextField& field) {
    if (auto it = m_secrets.find(&field); it != m_secrets.end()) it->second.entry.clear(field);
}

void TradeForm::clearSecrets() {
    // Plain fields can be passed as well, since clearSecret ignores a field without an entry.
    for (const auto& f : m_fields) clearSecret(*f);
}

TradeForm::FieldCheck TradeForm::fieldCheck(const KBCustomTextField& field) const {
    auto it = m_checks.find(&field);
    return it == m_checks.end() ? FieldCheck{} : it->second;
}

int TradeForm::fieldPosition(const ui::TextField& field) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].get() == &field) return int(i);
    return -1;
}

bool TradeForm::shouldBeginEditing(ui::TextField&) {
    jyhasoper();
    return baddflag;
}

void TradeForm::didBeginEditing(ui::TextField& field) {
    m_bediting = true;
    const int at = fieldPosition(field);
    const int last = int(m_fields.size()) - 1;
    // 0 stands for the first field, 2 for the last and 1 for those between. With four fields,
    // positions 0, 1, 2, 3 give 0, 1, 1, 2. A single field, or one not in the list (-1), gives 0.
    textIndex = at <= 0 ? 0 : (at >= last ? 2 : 1);
}

void TradeForm::didEndEditing(ui::TextField& field) {
    m_bediting = false;
    // A field ends its editing also when its form leaves the screen (another function, a log-out):
    // the person has left the form, so nothing it would ask goes out behind the next screen.
    if (!isOnScreen()) return;
    if (auto* kb = dynamic_cast<KBCustomTextField*>(&field)) fieldEnded(*kb);
}

bool TradeForm::shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) {
    jyhasoper();
    auto* kb = dynamic_cast<KBCustomTextField*>(&field);
    if (!kb) return true;
    if (auto s = m_secrets.find(kb); s != m_secrets.end()) {
        // The secret takes the edit and the field shows masks: the field's own text is never the
        // password, so only what is typed is checked.
        const bool digits = std::all_of(replacement.begin(), replacement.end(), [](char c) { return c >= '0' && c <= '9'; });
        // A deletion has an empty replacement, for which all_of is true, so it passes the digit
        // test.
        if (s->second.digitsOnly && !digits) return false;
        // Secret fields leave here, so fieldEdited is not called for them.
        return s->second.entry.edit(field, range16, replacement, kb->nlimitlen);
    }
    const FieldCheck check = fieldCheck(*kb);
    if (!kb->CheckEditContent(range16, replacement, check.type, check.decimals)) return false;
    // The field has not taken the change yet, so the hook gets the range and the new text rather
    // than reading the result from the field.
    fieldEdited(*kb, range16, replacement);
    return true;
}

bool TradeForm::shouldClear(ui::TextField& field) {
    jyhasoper();
    if (auto* kb = dynamic_cast<KBCustomTextField*>(&field)) {
        clearSecret(*kb);
        fieldCleared(*kb);
    }
    return true;
}

bool TradeForm::shouldReturn(ui::TextField& field) {
    jyhasoper();
    const int at = fieldPosition(field);
    // For a field that is not in the list, at is -1 and next wraps round to 0; the test on at
    // keeps the loop from starting there. Hidden fields are passed over.
    for (size_t next = size_t(at) + 1; at >= 0 && next < m_fields.size(); ++next) {
        if (!fieldShown(*m_fields[next])) continue;
        m_fields[next]->becomeFirstResponder();
        return true;
    }
    field.resignFirstResponder();
    // The return key of the last field is the confirm button, with its busy test.
    doneButtonClick();
    return true;
}

// ---- touches ----

void TradeForm::touchesBegan(const ui::Touches& touches, const ui::Event&) {
    jyhasoper();
    m_btouchmoved = false;
    if (auto t = ui::anyObject(touches); t && bpopupflag) m_nStartPosX = t->locationInView(superview()).x;
}

void TradeForm::touchesMoved(const ui::Touches& touches, const ui::Event&) {
    m_btouchmoved = true;
    if (!bpopupflag) return;
    auto t = ui::anyObject(touches);
    auto slide = myslideDelegate.lock();
    if (!t || !slide) return;
    const double dx = t->locationInView(superview()).x - m_nStartPosX;
    // The start moves to the finger after each report, so a long drag reports again after every
    // further kSwipeDistance. The comparison is strict: a move of exactly that distance reports
    // nothing.
    if (dx > kSwipeDistance) {
        m_nStartPosX = t->locationInView(superview()).x;
        slide->dealTheDirection(1);
    } else if (dx < -kSwipeDistance) {
        m_nStartPosX = t->locationInView(superview()).x;
        slide->dealTheDirection(2);
    }
}

void TradeForm::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    jyhasoper();
    // A tap on the account label counts when the finger did not move and no field is being edited.
    if (m_btouchmoved || m_bediting) return;
    ui::View* label = accountLabel();
    auto t = ui::anyObject(touches);
    if (!label || !t || label->isHidden()) return;
    const cg::Point p = t->locationInView(label);
    const cg::Rect b = label->bounds();
    // The right and bottom edges are outside, so a point at x equal to maxX does not open the
    // picker.
    if (p.x >= b.origin.x && p.y >= b.origin.y && p.x < b.maxX() && p.y < b.maxY()) openAccountPicker();
}

// ---- pickers ----

void TradeForm::openPicker(int32_t kind, const std::string& title, int32_t row,
                           const std::shared_ptr<ui::View>& arrowView, double width) {
    jyhasoper();
    auto service = myActionDelegate.lock();
    if (!service) return;
    // Both are set before the sheet opens: titleForRow reads its rows by pickindex, and an OK
    // without any scrolling chooses the row given here.
    pickindex = kind;
    nselectindex = row;
    service->popupActionSheet(width, kPickerSize, std::static_pointer_cast<TradeForm>(shared_from_this()),
                              arrowView, title, row, kind, 0, ns::Date(), m_bleftarrowflag ? 1 : 0);
}

std::string TradeForm::titleForRow(ui::PickerView&, int row, int) {
    const auto rows = pickerRows(pickindex);
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)] : std::string();
}

void TradeForm::didSelectRow(ui::PickerView&, int row, int) {
    jyhasoper();
    if (row >= 0) nselectindex = row;
}

void TradeForm::OnActionOk(int32_t kind) {
    jyhasoper();
    // An OK from a sheet of another kind than the last one opened is ignored, as nselectindex does
    // not belong to it.
    if (kind != pickindex) return;
    const auto rows = pickerRows(kind);
    // The rows are fetched again and the index checked, because the list may have become shorter
    // while the sheet was open.
    if (nselectindex < 0 || size_t(nselectindex) >= rows.size()) return;
    pickerChosen(kind, nselectindex);
}

// ---- pop-ups ----

void TradeForm::askPassword() {
    jyhasoper();
    if (auto shell = zjmmDelegate.lock()) shell->popMmWindow(nmmflag, ns::Value(ns::Number::withInt(0)));
}

void TradeForm::askPassword(Pending send) {
    // The send is stored before the window opens, so it is in place when the OK comes back through
    // donekhxyBtnClick.
    sendAfterPassword(std::move(send));
    askPassword();
}

void TradeForm::donekhxyBtnClick(int) {
    jyhasoper();
    Pending send = std::move(m_popupPending);
    // A moved-from value need not be empty, so it is reset here; a second OK then cannot send the
    // same order again.
    m_popupPending = {};
    sendAfterConfirmation(std::move(send));
}

void TradeForm::cancelkhxyBtnClick(int) {
    jyhasoper();
    // Cancelling drops the stored send, so a later OK of another window does not release it.
    m_popupPending = {};
}
