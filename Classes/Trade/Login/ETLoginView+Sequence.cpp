// The login sequence: checks, branch number, site choice, connect, key exchange, the login request
// and its follow-ups, completion and failure.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Login/ETLoginView.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Queries that may follow the login, sent one at a time: the answer to one decides in
// OnReceiveData() whether another goes out or the login completes.
constexpr int16_t kShareholders = 2, kContracts = 95, kRiskCheck = 160, kSuitability = 188;

}  // namespace

// The form is the alert's delegate, so the tag decides in clickedButtonAtIndex() what an answer
// does. The `cancel` button is index 0 and the `others` start at 1.
std::shared_ptr<ui::AlertView> ETLoginView::alert(const std::string& message, int tag, std::string cancel,
                                                  std::vector<std::string> others) {
    auto h = hub();
    auto a = ui::make<ui::AlertView>(h ? h->brokerName() : std::string(), message,
                                     std::weak_ptr<ui::AlertViewDelegate>(self()), std::move(cancel), std::move(others));
    a->setTag(tag);
    a->show();
    return a;
}

// Runs the next step from the main run loop instead of the present call. With 0 seconds the
// current handler, often an alert's answer, still finishes first.
void ETLoginView::after(double seconds, void (ETLoginView::*step)()) {
    ns::RunLoop::main().performAfter(seconds, ns::Action::method(self(), "loginStep", step));
}

bool ETLoginView::automaticLoginRunning() const {
    auto h = hub();
    // The flag alone is not enough: with two accounts in the run the indexes 0 and 1 pass, while
    // -1 and 2 do not.
    return m_bautologin && h && m_nautologinindex >= 0 && m_nautologinindex < h->multizhlogin->multizhnum();
}

void ETLoginView::renewCheckCode() {
    if (!checkCodeInUse()) return;
    yzmText->setText("");
    m_yzmview->GenYzm();
}

// ---- start -----------------------------------------------------------------------------------------

void ETLoginView::doasynclogin(bool check) {
    auto h = hub();
    // One attempt at a time, whichever way it is asked for (button, return key, keyboard key).
    if (!h || !h->clientinfos || m_bbusy) return;
    // With `check` false the input must already stand in inputSave, put there by an earlier
    // doLogin().
    if (check) {
        if (!doLogin()) return;
        if (m_pyyb && m_pyyb->hosttype == login_rules::kHongKongHost) {
            // Arms willPresentAlertView() for this one alert. The attempt stops here without being
            // busy; accepting the notice goes on through doasynclogin5().
            m_bfirstalertflag = true;
            std::string notice;
            if (auto path = ns::Bundle::main().pathForResource("ggfx", "txt"))
                notice = ns::readText(*path, ns::Encoding::GB18030).value_or("");
            alert(notice, kTagHkNotice, "接受", {"不接受"});
            return;
        }
    }
    if (h->g_TradeComm()) h->g_TradeComm()->m_blogout = false;
    const auto& sites = h->clientinfos->localjysites;
    if (!sites || !sites->tradesites || sites->tradesites->empty()) {
        alert("没有可用的交易中心,请检查交易中心设置!");
        return;
    }
    if (h->netStat() == 0) {
        alert("网络已断开,请检查网络环境!");
        return;
    }
    startanimate();
    // -1 stands for no chosen branch; doAfterLoginFailed() then passes over no site for its host
    // type.
    h->clientinfos->nyybhosttype = m_pyyb ? m_pyyb->hosttype : -1;
    // Comparing sites needs at least two of them. An automatic login skips the search as well,
    // since takeRunAccount() has set the site its account used.
    if (automaticLoginRunning() || !sites->bfindbest || sites->tradesites->size() < 2) {
        // Both at -1 tell doasynclogin2() that a new walk over the sites begins.
        m_nfirstindex = m_ncurindex = -1;
        after(0, &ETLoginView::doasynclogin2);
    } else {
        after(0, &ETLoginView::doasynclogin4);
    }
}

// Checks the form in a fixed order and tells only the first fault, then stores the input in
// inputSave for the login and for recordLogin(). Nothing is sent. The comma in the returns shows
// the alert and then yields false.
bool ETLoginView::doLogin() {
    auto h = hub();
    if (!h || !h->clientinfos) return false;
    const JyConfig* c = config();
    const std::string account = userText->text();
    const bool vtable = c && c->vyybs;
    // The configured account length applies to the types 8 and 9 and when no type is chosen.
    const bool typeWantsLength = !m_ploginmode || m_ploginmode->zhlx == 8 || m_ploginmode->zhlx == 9;
    if (account.empty()) return alert("请输入账号"), false;
    // Ten characters are refused, eleven pass.
    if (broker() == login_rules::kBrokerLongAccount && account.size() <= 10) return alert("账号不能少于11位"), false;
    // A configured length below 1 means that there is no length rule.
    if (vtable && typeWantsLength && c->vyybs->mustaccountlen >= 1 &&
        static_cast<int32_t>(account.size()) != c->vyybs->mustaccountlen) {
        return alert(ns::format("必须输入%i位账号!", c->vyybs->mustaccountlen)), false;
    }
    if (m_password.empty()) return alert("请输入密码"), false;
    if (checkCodeInUse()) {
        if (yzmText->text().empty()) {
            yzmText->setText("");
            return alert("请输入验证码"), false;
        }
        if (!m_yzmview->IsValidYzm(yzmText->text())) {
            // A wrong code is replaced at once, so each try is made against a new one.
            yzmText->setText("");
            m_yzmview->GenYzm();
            return alert("验证码校验错误，请重新输入验证码"), false;
        }
    } else if (m_auth.empty()) {
        return alert(ns::format("请输入%@", m_psecuremode->sname.value_or(""))), false;
    }

    InputSave& input = *h->inputSave;
    input.accoutType = m_ploginmode ? m_ploginmode->zhlx : 9;
    input.accout = account;
    // A password that cannot be encrypted is told with the same words as an empty one.
    if (!h->EncryptJymm(m_password.secret().reveal())) return alert("请输入密码"), false;
    input.authtype = m_psecuremode ? m_psecuremode->ntype : 0;
    if (input.authtype != 0 && !h->EncryptauthPass(m_auth.secret().reveal()))
        return alert(ns::format("请输入%@", m_psecuremode->sname.value_or(""))), false;

    const int16_t qs = broker();
    // The branch number is 1 unless the broker calls for another: a fixed 2, or one worked out
    // from the account and the chosen branch. SetVirtualYybID() is called only in that last case
    // because it can rewrite the account field.
    int32_t number = 1;
    if (qs == login_rules::kBrokerBranchTwo) number = 2;
    else if ((qs == login_rules::kBrokerVirtualType9 && input.accoutType == 9) || qs == 48 || qs == 114)
        number = login_rules::branchNumber(qs, input.accoutType, SetVirtualYybID());
    input.qorbranchid = number;
    h->clientinfos->m_QorRealBranchID = static_cast<int16_t>(number);
    input.branchId = login_rules::branchIdText(qs, number);
    return true;
}

int32_t ETLoginView::SetVirtualYybID() {
    const JyConfig* c = config();
    // Without a configuration the chosen branch's own id serves, or 0 when there is none.
    if (!c) return m_pyyb ? model::intValue(m_pyyb->yybid.value_or("")) : 0;
    std::string account = userText->text();
    const int32_t id = login_rules::virtualBranchId(*c, broker(), m_pyyb.get(), account);
    // virtualBranchId() may alter the account passed to it; the field then follows, so that the
    // person sees the number in use.
    if (account != userText->text()) userText->setText(account);
    return id;
}

// ---- sites -----------------------------------------------------------------------------------------

void ETLoginView::doasynclogin4() {
    auto h = hub();
    if (!h || !h->clientinfos) return;
    const auto& sites = h->clientinfos->localjysites;
    if (sites && sites->bfindbest && sites->tradesites && sites->tradesites->size() > 1) {
        // Set before the search starts, so that its end finds this form and goes on in
        // DoAfterFindBest(). If the search does not start, the walk begins directly below.
        h->setMyjyasyncdelegate(std::weak_ptr<asynclogindelegate>(self()));
        if (h->FindFastedJySite()) return;
    }
    m_nfirstindex = m_ncurindex = -1;
    doasynclogin2();
}

void ETLoginView::DoAfterFindBest() {
    m_nfirstindex = m_ncurindex = -1;
    after(0, &ETLoginView::doasynclogin2);
}

// Tries one site per call. The first call of a walk picks the starting site, and each later call
// moves one further, so callers never advance the index for the site they want tried.
void ETLoginView::doasynclogin2() {
    auto h = hub();
    if (!h || !h->clientinfos || !h->clientinfos->localjysites) return finalFailure();
    TradeSiteInfo& info = *h->clientinfos->localjysites;
    const auto& sites = info.tradesites;
    const int32_t n = sites ? static_cast<int32_t>(sites->size()) : 0;
    if (n == 0) return finalFailure();
    const int32_t wanted = h->clientinfos->nyybhosttype;
    if (m_nfirstindex != -1 || m_ncurindex != -1) {
        // Wraps round at the end: with three sites, index 2 is followed by 0.
        m_ncurindex = m_ncurindex + 1 >= n ? 0 : m_ncurindex + 1;
        info.nlastindex = m_ncurindex;
    } else {
        const auto& quote = h->clientinfos->localhqsites;
        if (quote && quote->bfindbest) {
            if (auto qsite = h->GetHqLoginSite(true)) {
                // A trade site matching the weight of the quote site in use takes precedence over
                // the last one used; a negative result keeps that one.
                const int32_t match = login_rules::siteMatchingQuoteWeight(*sites, wanted, qsite->weight);
                if (match >= 0) info.nlastindex = match;
            }
        }
        // The stored index may come from a longer list, so anything outside the present one starts
        // at 0.
        if (info.nlastindex < 0 || info.nlastindex >= n) info.nlastindex = 0;
        // m_nfirstindex stays put for the whole walk: doAfterLoginFailed() ends it when the next
        // site would be this one again.
        m_ncurindex = m_nfirstindex = info.nlastindex;
    }
    const auto& site = (*sites)[m_ncurindex];
    if (!site || !login_rules::siteFits(wanted, *site)) return doAfterLoginFailed();
    // Without a connectLink, or when it returns a negative number, the site counts as failed.
    const int started = connectLink ? connectLink(n == 1, true) : -1;
    if (started < 0) return doAfterLoginFailed();
    // With m_t2ee present the key exchange comes first; otherwise the login request goes out at
    // once.
    if (m_t2ee) m_t2ee->StartSSLShake();
    else StartLogin(true);
}

// Decides what follows a failed site: ask about the next one, try it without asking, or give up.
// With three sites and a start at 0, failures at 0 and 1 each lead to a question, and a failure at
// 2 ends the attempt because the next would be 0 again.
void ETLoginView::doAfterLoginFailed() {
    auto h = hub();
    const auto sites = h && h->clientinfos && h->clientinfos->localjysites ? h->clientinfos->localjysites->tradesites
                                                                            : nullptr;
    const int32_t n = sites ? static_cast<int32_t>(sites->size()) : 0;
    if (n <= 1) return finalFailure();
    const int32_t wanted = h->clientinfos->nyybhosttype;
    // Sites of another host type are passed over without asking; the walk ends at the first site.
    for (int32_t step = 0; step < n; ++step) {
        const int32_t next = m_ncurindex + 1 >= n ? 0 : m_ncurindex + 1;
        if (next == m_nfirstindex) {
            alert("连接交易服务器失败,请检查网络环境!");
            return finalFailure();
        }
        const auto& nextSite = (*sites)[next];
        const bool nextFits = nextSite && login_rules::siteFits(wanted, *nextSite);
        if (wanted != -1 && !nextFits) {
            m_ncurindex = next;
            continue;
        }
        const auto& current = (*sites)[m_ncurindex];
        // True when unfitting sites were just passed over. If 0 and 2 fit but 1 does not, a
        // failure at 0 moves the index to 1, and 2 is then tried without a question.
        if (wanted != -1 && !(current && login_rules::siteFits(wanted, *current))) {
            after(0, &ETLoginView::doasynclogin2);
            return;
        }
        // The index stays on the failed site while the question is open; on "是" doasynclogin2()
        // moves it forward by one.
        alert(ns::format("连接交易服务器失败,是否连接下一个交易服务器:%@(%@:%i)?", nextSite->sname.value_or(""),
                         nextSite->ip.value_or(""), nextSite->nport),
              kTagNextSite, "否", {"是"});
        return;
    }
    alert("连接交易服务器失败,请检查网络环境!");
    finalFailure();
}

// ---- login and answers -------------------------------------------------------------------------------

void ETLoginView::StartLogin(bool ok) {
    auto h = hub();
    // A failure reported here ends the attempt; no other site is offered.
    if (!ok || !h) return finalFailure();
    // The login is sent with session 0; follow-ups carry the session id stored from its answer.
    h->tradeSenders().sendTradeQueryData(RIvoduComm::kLogin, static_cast<int16_t>(windindex), 0);
}

void ETLoginView::sendFollowUp(int16_t kind) {
    if (auto h = hub()) h->tradeSenders().sendTradeQueryData(kind, static_cast<int16_t>(windindex), h->inputSave->sessionID);
}

// Drives the sequence after the login request: each answer sends the next query or ends the
// attempt, so every path must reach a further request, dologinsuccess(), a failure step or an
// alert that leads on. A path without one would leave the form busy.
bool ETLoginView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto h = hub();
    if (!parser || !h || !h->clientinfos) return true;
    // A time-out brings no session from the broker, so the stored one is kept.
    if (!parser->IsTimeOut()) h->SetSessionID(parser->sessionID);
    ClientInfo& client = *h->clientinfos;
    switch (kind) {
    case RIvoduComm::kLogin: {
        // Stores the site list, including the index of the site that has just answered.
        if (parser->bsucflag && client.caches) client.caches->SaveLocalJySite(client.localjysites);
        if (h->g_TradeComm()) h->g_TradeComm()->breloginflag = false;
        if (h->getKHJYInfo(parser.get())) {
            // The typed secrets leave the form as soon as they are no longer needed; recordLogin()
            // takes the encrypted ones from inputSave.
            m_password.clear(*passwordText);
            m_auth.clear(*authpassText);
            recordLogin();
            if (client.tradeccf) client.tradeccf->loadTradeccf();
            // Stored parameters win. Failing those, a copy of the configured ones is used, or an
            // empty set, and saved so that the next login finds it; the copy keeps later changes
            // out of the configuration.
            auto params = client.caches ? client.caches->loadJyParamInfo() : nullptr;
            if (!params) {
                const JyConfig* c = config();
                params = c && c->jyParams ? c->jyParams->deepcopy() : std::make_shared<JyParamInfo>();
                if (client.caches) client.caches->SaveJyParamInfo(params);
            }
            client.jyParams = params;
            if (client.m_bgpflag || client.m_bqhflag) sendFollowUp(kShareholders);
            else dologinsuccess();
            break;
        }
        // Tested before the time-out, so a failed switch leads back to the previous account
        // instead of on to another site.
        if (m_bautologin && m_bautoswitchflag) {
            stopanimate();
            alert("切换账户失败,点击确定后自动切换到上一个登录账户!", kTagSwitchFailed);
        } else if (parser->IsTimeOut2()) {
            // Only the link's own time-out moves on to another site; a refusal by the broker ends
            // the attempt.
            doAfterLoginFailed();
        } else {
            if (parser->btipflag) alert(ns::format("错误信息:%@%@", parser->psErrorNum, parser->psErrorData));
            finalFailure();
        }
        break;
    }
    case kShareholders:
        if (h->getGDCXInfo(parser.get()) && client.caches) client.caches->SaveGddm(client.gdinfos);
        // Contracts come from the cache when it has them, which saves the query. On this branch
        // the login completes without the risk and suitability queries.
        if (client.m_bqhflag) {
            auto cached = std::make_shared<QhxxInfo>();
            if (client.caches && client.caches->loadHyxx(*cached)) {
                rebuildContracts(cached);
                dologinsuccess();
            } else {
                sendFollowUp(kContracts);
            }
        } else {
            completeOrSendAfterShareholders();
        }
        break;
    case kContracts:
        if (parser->bsucflag) {
            if (h->getKYHYCXInfo(parser.get()) && client.qhxxs) {
                if (client.caches) client.caches->SaveHyxx(client.qhxxs);
                rebuildContracts(client.qhxxs);
            }
        } else if (parser->btipflag) {
            const int16_t qs = broker();
            const char* pattern = qs == 101  ? "您的申请处理失败,原因是:\r%@"
                                  : qs == 40 ? "委托失败,证券系统返回的原因:\r%@"
                                             : "查询可交易合约失败,期货系统返回的原因:\r%@";
            alert(ns::format(pattern, parser->psErrorData));
        }
        // The contract list is optional: the login holds without it, so it completes either way.
        dologinsuccess();
        break;
    case kRiskCheck:
        if (parser->bsucflag && model::intValue(parser->getFieldData(0, 1223)) == 3) {
            const std::string message = parser->getFieldData(0, 149);
            // The alert does not hold up the sequence: the next query or the completion follows
            // while it is still open.
            if (!message.empty()) alert(message, kTagRisk, "确认", {"取消"});
        }
        if (client.tradeccf && client.tradeccf->m_btzcsdxglflag) sendFollowUp(kSuitability);
        else dologinsuccess();
        break;
    case kSuitability: {
        // Renewed even when the query failed, so that rows of an account used before do not
        // remain.
        h->tzzsdxglarr = ns::Array::make();
        if (parser->bsucflag) {
            for (int32_t row = 0; row < parser->nrownum; ++row) {
                auto d = ns::Dictionary::make({{"riskflag", parser->getFieldData(row, 1223)},
                                               {"lx", parser->getFieldData(row, 234)},
                                               {"messagetitle", parser->getFieldData(row, 1284)},
                                               {"retinfo", parser->getFieldData(row, 149)},
                                               {"url", parser->getFieldData(row, 1249)}});
                h->tzzsdxglarr->add(d);
            }
        }
        dologinsuccess();
        break;
    }
    default:
        break;
    }
    return true;
}

// The risk check goes first where it is wanted, and its answer then sends the suitability query.
// Otherwise that query goes out directly, or the login completes.
void ETLoginView::completeOrSendAfterShareholders() {
    auto h = hub();
    const auto& ccf = h->clientinfos->tradeccf;
    if (ccf && ccf->m_blandcxgpcp) sendFollowUp(kRiskCheck);
    else if (ccf && ccf->m_btzcsdxglflag) sendFollowUp(kSuitability);
    else dologinsuccess();
}

void ETLoginView::rebuildContracts(const std::shared_ptr<QhxxInfo>& contracts) {
    auto h = hub();
    // An empty list leaves the previous contracts in place.
    if (!h || !contracts || !contracts->qhmxs || contracts->qhmxs->empty()) return;
    h->m_hydmArray->clear();
    for (const auto& c : *contracts->qhmxs)
        if (c) h->m_hydmArray->push_back(c->hycode.value_or("") + "\xEF\xBC\x8D" + c->hyname.value_or(""));
}

// ---- the end of an attempt -----------------------------------------------------------------------------

void ETLoginView::dologinsuccess() {
    auto h = hub();
    if (!h) return;
    for (const auto& f : {userText, passwordText, authpassText, yzmText}) f->resignFirstResponder();
    if (h->clientinfos && h->clientinfos->scinfos && h->clientinfos->caches)
        h->clientinfos->scinfos->loadScInfos(h->clientinfos->caches->m_qsjc.value_or(""));
    h->initCHBThread();
    // The busy state ends before the host is told, so a new attempt is possible from whatever the
    // host does next.
    stopanimate();
    renewCheckCode();
    if (auto host = m_pparentcontroller.lock()) host->doAfterLogin(true);
    trade::TradeLoginState::postLoginFinished(*h, true);
}

// The common end of an attempt that is given up. The typed account and password stay for another
// try, while the check code is renewed; the host is told before the general notice is posted.
void ETLoginView::finalFailure() {
    stopanimate();
    renewCheckCode();
    if (auto host = m_pparentcontroller.lock()) host->doAfterLogin(false);
    if (auto h = hub()) trade::TradeLoginState::postLoginFinished(*h, false);
}

void ETLoginView::startanimate() {
    progressInd->setFrame(cg::Rect(frame().width() / 2 - 20, frame().height() / 2 - 20, 20, 20));
    if (progressInd->superview() != this) addSubview(progressInd);
    else bringSubviewToFront(progressInd.get());
    progressInd->startAnimating();
    // This flag is what keeps doasynclogin() from starting a second attempt, so every path after
    // startanimate() has to reach stopanimate().
    m_bbusy = true;
}

void ETLoginView::stopanimate() {
    progressInd->stopAnimating();
    m_bbusy = false;
}

// ---- alerts --------------------------------------------------------------------------------------------

void ETLoginView::willPresentAlertView(ui::AlertView& a) {
    if (a.tag() != kTagRisk && a.tag() != kTagHkNotice) return;
    // Adjusts an alert once per arming. The flag is taken down at once, so an alert shown without
    // setting it keeps its standard look.
    if (!m_bfirstalertflag) return;
    m_bfirstalertflag = false;
    // Kept so that presentAlertView() can lay it out again later; it is forgotten on a button
    // press or on dismissal.
    m_alertarr.keep(std::static_pointer_cast<ui::AlertView>(a.shared_from_this()));
    if (auto m = a.messageLabel()) {
        if (a.tag() == kTagHkNotice) m->setTextColor(ui::Color::black());
        m->setTextAlignment(ui::TextAlignment::Center);
    }
    if (auto t = a.titleLabel()) t->setTextAlignment(ui::TextAlignment::Center);
    KeptAlerts::grow(a, 180, 30);
}

void ETLoginView::didDismiss(ui::AlertView& a, int) { m_alertarr.forget(a); }

void ETLoginView::presentAlertView() {
    m_alertarr.each([this](ui::AlertView& a) {
        // Raised again for each kept alert, because willPresentAlertView() lowers it every time.
        m_bfirstalertflag = true;
        willPresentAlertView(a);
    });
}

void ETLoginView::clickedButtonAtIndex(ui::AlertView& a, int index) {
    m_alertarr.forget(a);
    switch (a.tag()) {
    case kTagNextSite:
        // Index 1 is "是". The other answer ends the attempt, which also ends the busy state that
        // lasted while the question was open.
        if (index == 1) after(0, &ETLoginView::doasynclogin2);
        else finalFailure();
        break;
    case kTagRisk:
        if (index == 0)
            if (auto d = myDelegate.lock()) d->ShowGpFxcp();
        break;
    case kTagHkNotice:
        // Here the `cancel` slot holds "接受", so index 0 means consent. A refusal closes the form
        // only when it is shown as a pop-up.
        if (index == 0) after(0, &ETLoginView::doasynclogin5);
        else if (bpopupflag)
            if (auto d = mypopDelegate.lock()) d->cancelBtnClick();
        break;
    case kTagAddFailed:
        after(0, &ETLoginView::ResumeLogin);
        break;
    case kTagSwitchFailed:
        // Goes back to the account that logged in last. Without a valid one autologin() only
        // clears the password and the form waits for input.
        if (auto h = hub()) SetAutoLoginIndex(h->m_nlastzhindex);
        autologin();
        break;
    default:
        break;
    }
}
