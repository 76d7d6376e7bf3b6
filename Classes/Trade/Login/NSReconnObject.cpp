/*
 * Restores a trade session by reconnecting and logging in again, moving through the trade sites
 * when one fails. AsyncReconnect opens a round and defers doasyncReconn, which picks a site,
 * connects and starts the key exchange. Its result comes back in StartLogin, which sends the
 * login, and the answer arrives in OnReceiveData. Failures meet in doAfterReconnFailed, which
 * offers the next site or gives up. The steps share m_nfirstindex and m_ncurindex, which mark the
 * round's start and present place, and m_bfirstflag, which allows one silent retry after a
 * timeout.
 */
#include "Classes/Trade/Login/NSReconnObject.h"

#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/foundation/RunLoop.h"

// Wiring happens here rather than in a constructor because weak pointers to the object need a
// shared owner first. Without a link the key exchange is still made, but no receiver or reconnect
// delegate is registered.
std::shared_ptr<NSReconnObject> NSReconnObject::initWithGetData(std::weak_ptr<EGetData> hub) {
    auto self = std::make_shared<NSReconnObject>();
    self->eGetData = std::move(hub);
    if (auto comm = self->link()) {
        self->windindex = comm->areceiver().SetWinobjs(self);
        comm->loginwindindex = self->windindex;
        comm->setReconnectDelegate(self);
    }
    self->m_t2ee = QorT2EEEx::InitWithParam(self->eGetData, std::weak_ptr<SSLDelegate>(self));
    self->m_t2ee->m_breloginflag = true;
    return self;
}

std::shared_ptr<RIvoduComm> NSReconnObject::link() const {
    auto hub = eGetData.lock();
    return hub ? hub->g_TradeComm() : nullptr;
}

// A missing hub, client info or site list counts as 0, so a positive result also proves that those
// pointers are set.
int32_t NSReconnObject::siteCount() const {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos || !hub->clientinfos->localjysites) return 0;
    const auto& sites = hub->clientinfos->localjysites->tradesites;
    return sites ? static_cast<int32_t>(sites->size()) : 0;
}

bool NSReconnObject::networkUp() const {
    auto hub = eGetData.lock();
    return hub && hub->netStat() != 0;
}

// The list must hold at least one title, since front() is read unconditionally. Buttons are added
// in list order, so the answer's index equals the title's position.
void NSReconnObject::alert(const std::string& text, int tag, std::vector<std::string> buttons) {
    auto hub = eGetData.lock();
    std::string first = buttons.front();
    buttons.erase(buttons.begin());
    // The next-site question has no cancel button: its three answers are 0, 1 and 2.
    auto a = ui::make<ui::AlertView>(hub ? hub->brokerName() : std::string("Vesk证券"), text,
                                     std::weak_ptr<ui::AlertViewDelegate>(shared_from_this()), "", std::vector<std::string>{});
    a->addButton(first);
    for (auto& b : buttons) a->addButton(std::move(b));
    a->setTag(tag);
    a->show();
}

// The timer holds only a weak reference, so a pending step does not keep the object alive and is
// dropped once it is gone. A delay of 0 lets the current callback return before the step runs.
void NSReconnObject::later(double seconds, const char* name, void (NSReconnObject::*step)()) {
    std::weak_ptr<NSReconnObject> weak = shared_from_this();
    ns::RunLoop::main().scheduledTimer(seconds, ns::Action(name, [weak, step](const ns::Value&) {
                                           if (auto self = weak.lock()) ((*self).*step)();
                                       }),
                                       false);
}

bool NSReconnObject::AsyncReconnect() {
    // A call during a running reconnection reports success and leaves the round's indexes
    // untouched.
    if (m_breconning) return true;
    if (!networkUp()) {
        alert(kNoNetworkText);
        return false;
    }
    // The pair of -1 values tells doasyncReconn that a new round begins, so it starts from the
    // last used site instead of stepping on.
    m_nfirstindex = m_ncurindex = -1;
    m_bfirstflag = true;
    startReconn();
    later(0.5, "doasyncReconn", &NSReconnObject::doasyncReconn);
    return true;
}

void NSReconnObject::doasyncReconn() {
    auto comm = link();
    auto hub = eGetData.lock();
    if (!comm || !hub) return stopReconn();
    if (!networkUp()) {
        alert(kNoNetworkText);
        comm->relogin3();
        return;
    }
    const int32_t n = siteCount();
    auto& sites = *hub->clientinfos->localjysites;
    if (m_nfirstindex == -1 && m_ncurindex == -1) {
        // The remembered index may not fit the present list, so one outside 0 to n - 1 falls back
        // to site 0.
        const int32_t last = sites.nlastindex;
        m_nfirstindex = m_ncurindex = last >= 0 && last < n ? last : 0;
    } else {
        // Each later call in the round moves one place and wraps: with 3 sites, index 2 is
        // followed by 0.
        m_ncurindex = n > 0 ? (m_ncurindex + 1) % n : 0;
    }
    // OnReceiveData saves this site list after a successful login, so the index must already name
    // the site being tried.
    sites.nlastindex = m_ncurindex;
    const int connected = connectLink ? connectLink(false, true) : comm->connect(false, true);
    if (connected < 0) {
        // The silent retry is given up for the rest of the round; AsyncReconnect allows it again.
        m_bfirstflag = false;
        doAfterReconnFailed();
        return;
    }
    m_t2ee->StartSSLShake();
}

void NSReconnObject::StartLogin(bool ok) {
    if (ok) {
        if (auto comm = link()) comm->relogin2();
        return;
    }
    m_bfirstflag = false;
    doAfterReconnFailed();
}

// The second try after a first timeout. Unlike doasyncReconn it leaves m_ncurindex alone, so the
// retry does not use up a place in the round.
void NSReconnObject::relogin2() {
    auto comm = link();
    if (!comm) return;
    const int connected = connectLink ? connectLink(false, true) : comm->connect(false, true);
    if (connected < 0) return doAfterReconnFailed();
    comm->relogin2();
}

void NSReconnObject::doAfterReconnFailed() {
    auto comm = link();
    auto hub = eGetData.lock();
    const int32_t n = siteCount();
    // A site count above 1 also guarantees that the site list dereferenced below exists.
    if (networkUp() && n > 1 && hub) {
        const int32_t next = m_ncurindex + 1 >= n ? 0 : m_ncurindex + 1;
        // Reaching the starting index again means the round is complete. With 3 sites and a start
        // at 1, the question offers 2, then 0, and the next failure ends with the plain message.
        if (next != m_nfirstindex) {
            const auto& site = (*hub->clientinfos->localjysites->tradesites)[static_cast<size_t>(next)];
            char text[512];
            std::snprintf(text, sizeof text, "连接交易服务器失败,是否连接下一个交易服务器:%s(%s:%i)?", site->sname.value_or("").c_str(),
                          site->ip.value_or("").c_str(), static_cast<int>(site->nport));
            alert(text, kNextSiteTag, {"是", "否", "退出交易"});
            // The link is not told of a failure yet; clickedButtonAtIndex decides that from the
            // answer.
            return;
        }
    }
    alert(networkUp() ? kFailedText : kNoNetworkText);
    if (comm) comm->relogin3();
}

void NSReconnObject::clickedButtonAtIndex(ui::AlertView& alertView, int index) {
    // Plain messages have this object as delegate too, so their answers are dropped here by tag.
    if (alertView.tag() != kNextSiteTag) return;
    switch (index) {
    // doasyncReconn advances m_ncurindex itself, which brings it to the site named in the
    // question.
    case 0: later(0, "doasyncReconn", &NSReconnObject::doasyncReconn); break;
    case 1:
        if (auto comm = link()) comm->relogin3();
        stopReconn();
        break;
    case 2:
        stopReconn();
        if (systemFunc) systemFunc(2);
        break;
    default: break;
    }
}

bool NSReconnObject::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub) return true;
    // The session number is taken from an answer of any kind, hence before the test for the login
    // kind, but not from one that timed out.
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    if (kind != RIvoduComm::kLogin) return true;
    auto comm = link();
    if (parser->bsucflag && hub->clientinfos && hub->clientinfos->caches)
        hub->clientinfos->caches->SaveLocalJySite(hub->clientinfos->localjysites);
    if (parser->IsTimeOut2()) {
        // The first timeout of a round leads to relogin2 if the network is up; a later one goes to
        // the next-site question or the final message.
        if (m_bfirstflag) {
            m_bfirstflag = false;
            if (networkUp()) later(0, "relogin2", &NSReconnObject::relogin2);
        } else {
            later(0, "doAfterReconnFailed", &NSReconnObject::doAfterReconnFailed);
        }
        return true;
    }
    m_bfirstflag = false;
    // Only an unsuccessful answer whose psErrorSign is exactly "F" counts as a refusal; an empty
    // or different sign takes this branch.
    if (parser->bsucflag || parser->psErrorSign.empty() || parser->psErrorSign != "F") {
        hub->getReloginInfo(parser.get());
        if (comm) comm->loggedInAgain();
        stopReconn();
        return true;
    }
    // The server refuses the session: the shell logs out and opens the login. The reconnection
    // ends here too, so a break after the next login reconnects again.
    if (comm) {
        comm->bneedreloginflag = false;
        comm->breloginflag = false;
    }
    stopReconn();
    // Deferred so that this handler has returned before systemFunc runs.
    later(0, "autochangeuser", &NSReconnObject::autochangeuser);
    return true;
}

void NSReconnObject::autochangeuser() {
    // Code 1 reports a refused session, whereas clickedButtonAtIndex passes 2 when the user
    // chooses to leave trading.
    if (systemFunc) systemFunc(1);
}
