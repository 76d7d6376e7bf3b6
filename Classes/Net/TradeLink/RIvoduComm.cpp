#include "Classes/Net/TradeLink/RIvoduComm.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Classes/Net/Hub/DeviceAddress.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "Classes/Net/TradeLink/TradeRequestTable.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Resolver.h"

namespace {

bool isWatchListCopy(int32_t kind) { return kind >= 8400 && kind <= 8403; }

// The decimal value behind a header name, up to its line end; nothing without the line end.
std::optional<long> headerValue(std::string_view head, std::string_view name) {
    const size_t at = head.find(name);
    if (at == std::string_view::npos) return std::nullopt;
    const size_t start = at + name.size();
    const size_t end = head.find("\r\n", start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::strtol(std::string(head.substr(start, end - start)).c_str(), nullptr, 10);
}

// The link before the request hub has set itself: no network, no site.
struct NoHub final : RIvoduCommHub {
    bool IsNetWorkOk() override { return false; }
    std::optional<std::pair<std::string, uint16_t>> GetJyLoginSite(bool) override { return std::nullopt; }
    std::vector<uint8_t> genReloginData(int32_t) override { return {}; }
    void SetCHBSessionID(uint64_t) override {}
};

// The socket address for an address text: a literal as it stands, a host name by its first IPv4
// address (a site may be configured by name); family AF_UNSPEC when there is none.
sockaddr_storage socketAddress(const std::string& address, uint16_t port) {
    sockaddr_storage a = sys::numericAddress(address, port);
    if (a.ss_family != AF_UNSPEC) return a;
    auto found = sys::resolve(address, port, AF_INET);
    return found.empty() ? a : found.front();
}

}  // namespace

double RIvoduComm::now() { return ns::Date::now().timeIntervalSince1970(); }

std::shared_ptr<RIvoduComm> RIvoduComm::make(std::shared_ptr<RIvoduCommHub> hub) {
    std::shared_ptr<RIvoduComm> comm(new RIvoduComm(std::move(hub)));
    comm->start();
    return comm;
}

RIvoduComm::RIvoduComm(std::shared_ptr<RIvoduCommHub> hub)
    : hub_(hub ? std::move(hub) : std::make_shared<NoHub>()), areceiver_(std::make_unique<AsyncRecver>()) {
    m_nlastrecvtime = now();
    m_macsstr = device_address::getMacAddressText();
}

RIvoduComm::~RIvoduComm() {
    if (timeoutTimer_) timeoutTimer_->invalidate();
    if (tradeSocket_) tradeSocket_->disconnect();
}

void RIvoduComm::setHub(std::shared_ptr<RIvoduCommHub> hub) { hub_ = hub ? std::move(hub) : std::make_shared<NoHub>(); }

std::string RIvoduComm::getProperIPWithAddress(const std::string& host, uint16_t port) {
    return EComm::getProperIPWithAddress(host, port);
}

void RIvoduComm::start() {
    auto self = std::static_pointer_cast<RIvoduComm>(shared_from_this());
    timeoutTimer_ = ns::RunLoop::main().scheduledTimer(
        1.0, ns::Action::method(self, "processtimeout", &RIvoduComm::processtimeout), true);
}

std::vector<uint8_t> RIvoduComm::httpMessage(int16_t kind, const std::vector<uint8_t>& frame) {
    const char* line = kind == kKeyTouch   ? "POST /Session.dll?CMD=ssltouch HTTP/1.1\r\n"
                       : kind == kKeyShake ? "POST /Session.dll?CMD=sslshake HTTP/1.1\r\n"
                                           : "POST /trade.dll HTTP/1.1\r\n";
    std::string head = line;
    head += "Host:test\r\n"
            "Referer:500\r\n"
            "Accpet: */*\r\n"
            "Accpet-Language: zh-cn\r\n"
            "Accpet-Encoding: zip\r\n"
            "User-Agent: NT 5.1\r\n"
            "Connection:Keep-Alive\r\n";
    head += "Content-Length:" + std::to_string(frame.size()) + "\r\n\r\n";
    std::vector<uint8_t> message(head.begin(), head.end());
    message.insert(message.end(), frame.begin(), frame.end());
    return message;
}

size_t RIvoduComm::getHttpFlag(std::string_view text) {
    const size_t at = text.find("\r\n\r\n");
    return at == std::string_view::npos ? 0 : at + 4;
}

int RIvoduComm::connect(bool alert, bool lastflag) {
    if (tradeSocket_) {
        auto old = std::move(tradeSocket_);
        old->disconnect();
    }
    m_bconokflag = false;
    readPending_ = false;
    if (!hub_->IsNetWorkOk()) {
        if (alert) hub_->ShowAlert("网络已断开,请检查网络环境!");
        return -1;
    }
    auto site = hub_->GetJyLoginSite(lastflag);
    if (!site) {
        if (alert) hub_->ShowAlert("没有可用的交易中心,请检查交易中心设置!");
        return -1;
    }
    auto self = std::static_pointer_cast<RIvoduComm>(shared_from_this());
    const std::weak_ptr<ns::AsyncSocketDelegate> delegate(self);
    const std::string& host = site->first;
    const uint16_t port = site->second;
    tradeSocket_ = ns::AsyncSocket::make(delegate);
    auto start = [&](const std::string& address) {
        const sockaddr_storage a = socketAddress(address, port);
        return a.ss_family != AF_UNSPEC && tradeSocket_->connect(a);
    };
    // An IPv6 address of the site when its lookup gives one; a site that does not resolve is
    // tried through the NAT64 prefix first (an IPv6-only network), then directly.
    const std::string resolved = getProperIPWithAddress(host, port);
    bool started;
    if (!resolved.empty()) {
        started = start(resolved);
    } else {
        const std::string synthesized = EComm::nat64Address(host);
        started = !synthesized.empty() && start(synthesized);
        if (!started) {
            tradeSocket_ = ns::AsyncSocket::make(delegate);
            started = start(host);
        }
    }
    if (!started) {
        if (alert) hub_->ShowAlert("连接交易服务器失败,请检查网络环境!");
        tradeSocket_.reset();
        return -1;
    }
    m_nlastrecvtime = now();
    startRead();
    return 1;
}

void RIvoduComm::startRead() {
    if (!tradeSocket_ || readPending_) return;
    readPending_ = true;
    tradeSocket_->readData();
}

void RIvoduComm::write(const std::vector<uint8_t>& bytes) {
    if (tradeSocket_) tradeSocket_->write(bytes);
}

void RIvoduComm::deliver(int32_t window, int32_t kind, std::shared_ptr<ParseRecv> answer, bool tip) {
    answer->btipflag = tip;
    answer->nreqindex = kind;
    areceiver_->OnReceive(window, kind, answer);
}

void RIvoduComm::refuse(int16_t window, int16_t kind, const char* sign, const char* number, std::string text, bool tip) {
    if (kind == kHeartbeat) return;
    deliver(window, kind, ParseRecv::localError(sign, number, std::move(text)), tip);
}

std::string RIvoduComm::waitingText(int16_t kind) const {
    char status[96];
    std::snprintf(status, sizeof status, "%i_%i%i%i%i_%i_%i%li", m_bconokflag, breloginflag, brecvingflag,
                  tradeLoginFlag, bneedreloginflag, kind, ntimeoutnum, static_cast<long>(now() - m_nlastrecvtime));
    char text[512];
    if (brecvingflag) {
        const bool loginWait = breloginflag && IsLoginIndex(m_nreqIndex) && m_nobjIndex == loginwindindex;
        const double limit = loginWait ? 6 : njobtimeout;
        std::snprintf(text, sizeof text, "正在等待交易服务器登录应答,请稍候重试!\r\r状态码: %s\r%li秒后登录超时", status,
                      static_cast<long>(limit - (now() - m_sendtime)));
    } else {
        std::snprintf(text, sizeof text, "正在断线重连,请稍候重试!状态码: %s", status);
    }
    return text;
}

void RIvoduComm::scheduleReconnect() {
    auto self = std::static_pointer_cast<RIvoduComm>(shared_from_this());
    ns::RunLoop::main().performAfter(0, ns::Action(self, "reconnect", [raw = self.get()](const ns::Value&) { raw->reconnect(); }));
}

bool RIvoduComm::AsyncSendData(const std::vector<uint8_t>& frame, int16_t window, int16_t kind) {
    const bool keyExchange = kind == kKeyTouch || kind == kKeyShake;
    if (!hub_->IsNetWorkOk() || m_blogout) {
        refuse(window, kind, "R", "-102", m_blogout ? "已经退出了交易系统" : "网络已断开,请检查网络环境!",
               !breloginflag && !m_blogout);
        return true;
    }
    if (!tradeLoginFlag && !IsLoginIndex(kind)) {
        refuse(window, kind, "R", "-103", "您还没有登录交易系统,请登录后再操作!", true);
        return true;
    }
    if (breloginflag) {
        if (!keyExchange) {
            refuse(window, kind, "R", "-101", waitingText(kind), true);
            return true;
        }
    } else {
        const bool h = tradeLoginFlag && !m_bconokflag;
        const bool s = tradeLoginFlag && !bneedreloginflag && (ntimeoutnum > 1 || now() - m_nlastrecvtime > 89);
        const bool l = tradeLoginFlag && !IsLoginIndex(kind) && bneedreloginflag;
        if ((h || s || l) && !keyExchange) {
            if (s) {
                ntimeoutnum = 0;
                m_nlastrecvtime = now();
            }
            btipreloginflag = kind != kHeartbeat;
            if (isWatchListCopy(kind)) bmustreconflag = true;
            scheduleReconnect();
            refuse(window, kind, "R", "-101", waitingText(kind), false);
            return true;
        }
    }
    const bool waiting = brecvingflag || !sendqueue_.empty();
    if (waiting && (keyExchange || kind == kHeartbeat)) return true;
    ::AsyncSendData record(window, kind, httpMessage(kind, frame));
    if (!waiting) {
        record.bsended = true;
        m_sendtime = now();
        brecvingflag = true;
        m_nobjIndex = window;
        m_nreqIndex = kind;
        const std::vector<uint8_t> message = record.senddata;
        sendqueue_.push_back(std::move(record));
        write(message);
        startRead();
        return true;
    }
    // Waiting: prune, then insert directly behind the request in flight. A newer request stands in
    // for what its own window left waiting (an older page of its list, a query of a page it has
    // left). A pruned request is never answered, so another window's is kept: a trade page's query
    // must not swallow the funds line's, nor one host's list page the other host's.
    auto prune = [&](auto drop) {
        for (auto it = sendqueue_.begin() + (sendqueue_.empty() ? 0 : 1); it != sendqueue_.end();)
            it = it->nobjIndex == window && drop(*it) ? sendqueue_.erase(it) : it + 1;
    };
    if (kind >= 1000) prune([](const ::AsyncSendData& r) { return r.nreqIndex >= 1000; });
    // Window indexes travel as signed 16-bit values; the hub's are compared by their low half.
    if (window == static_cast<int16_t>(hub_->GetSafariWindIndex())) {
        const int32_t start = hub_->GetSafariStartIndex();
        prune([start](const ::AsyncSendData& r) { return r.nreqIndex < start; });
    }
    if (window == static_cast<int16_t>(hub_->GetSafariWindIndex2())) {
        const int32_t start = hub_->GetSafariStartIndex2();
        prune([start](const ::AsyncSendData& r) { return r.nreqIndex < start; });
    }
    if (sendqueue_.empty())
        sendqueue_.push_back(std::move(record));
    else
        sendqueue_.insert(sendqueue_.begin() + 1, std::move(record));
    return true;
}

bool RIvoduComm::sendnextreq() {
    if (!hub_->IsNetWorkOk() || breloginflag) return true;
    if (tradeLoginFlag && !sendqueue_.empty() && bneedreloginflag) {
        btipreloginflag = false;
        scheduleReconnect();
        return true;
    }
    if (!sendqueue_.empty() && !sendqueue_.front().bsended) {
        ::AsyncSendData& r = sendqueue_.front();
        m_sendtime = now();
        m_nobjIndex = r.nobjIndex;
        m_nreqIndex = r.nreqIndex;
        brecvingflag = true;
        r.bsended = true;
        write(r.senddata);
    }
    startRead();
    return true;
}

void RIvoduComm::didConnect(ns::AsyncSocket& socket, const std::string&, uint16_t) {
    if (&socket != tradeSocket_.get()) return;
    m_bconokflag = true;
}

void RIvoduComm::didDisconnect(ns::AsyncSocket& socket, int) {
    if (&socket != tradeSocket_.get()) return;
    m_bconokflag = false;
    readPending_ = false;
    // A link that gave up reconnecting waits for the next request to log in again; the close of
    // the connection its last attempt left behind must not start the whole walk over the sites
    // (a second round of questions and a second final alert nobody asked for).
    if (!tradeLoginFlag || breloginflag || bneedreloginflag) return;
    btipreloginflag = false;
    scheduleReconnect();
}

void RIvoduComm::didRead(ns::AsyncSocket& socket, const ns::Data& data, long) {
    if (&socket != tradeSocket_.get()) return;
    readPending_ = false;
    if (m_blogout) return;  // late data after logout: ignored, and no new read
    recvdata_.insert(recvdata_.end(), data.bytes(), data.bytes() + data.length());
    bool processed = false, stop = false;
    while (!stop && processBuffered(stop)) processed = true;
    if (m_blogout || stop) return;  // the session is gone: the reconnection takes over
    if (processed && recvdata_.empty()) {
        sendnextreq();
        return;
    }
    if (processed) sendnextreq();
    startRead();
}

bool RIvoduComm::processBuffered(bool& stop) {
    std::string_view bytes(reinterpret_cast<const char*>(recvdata_.data()), recvdata_.size());
    const size_t start = bytes.find("HTTP/1.1");
    if (start == std::string_view::npos) return false;
    const size_t flag = getHttpFlag(bytes.substr(start));
    if (flag == 0) return false;
    const size_t offset = start + flag;
    const std::string head(bytes.substr(start, flag));
    const long length = std::max<long>(headerValue(head, "Content-Length:").value_or(0), 0);
    if (recvdata_.size() < offset + static_cast<size_t>(length)) return false;
    std::vector<uint8_t> body(recvdata_.begin() + static_cast<long>(offset),
                              recvdata_.begin() + static_cast<long>(offset) + length);
    recvdata_.erase(recvdata_.begin(), recvdata_.begin() + static_cast<long>(offset) + length);
    stop = !handleAnswer(head, body);
    return true;
}

bool RIvoduComm::handleAnswer(const std::string& head, const std::vector<uint8_t>& body) {
    const uint32_t transkey = trade_frame::readU32(body.data(), body.size(), 5);
    const int16_t kind = trade_frame::kindOf(transkey);
    const int16_t window = trade_frame::windowOf(transkey);
    // Only the answer to the request in flight counts. A late answer to a request that has timed
    // out (its view was told so, and the next request may be in flight now) is dropped, so it can
    // neither reach its view twice nor take the place of the answer awaited.
    if (!brecvingflag || kind != m_nreqIndex || window != m_nobjIndex) return true;
    brecvingflag = false;
    ntimeoutnum = 0;
    m_nlastrecvtime = now();

    auto answer = std::make_shared<ParseRecv>();
    answer->bcompressed = static_cast<int8_t>(trade_frame::readU8(body.data(), body.size(), 2));
    answer->bencrypted = static_cast<int8_t>(trade_frame::readU8(body.data(), body.size(), 3));
    answer->rawlen = static_cast<int32_t>(headerValue(head, "Raw-Length:").value_or(0));
    answer->compresslen = static_cast<int32_t>(headerValue(head, "Compress-Length:").value_or(0));
    answer->nreqindex = kind;
    if (answer->parseit(body) != 0 && answer->psErrorNum.empty()) answer->generror();

    // The session is gone: the request goes again after the relogin. The number decides; the text
    // only has to not sort before the server's usual one, so "会话无效" counts as well.
    static const std::string kSessionInvalid = "SESSION无效";
    if (answer->psErrorNum == "423" && ns::str::compare(answer->psErrorData, kSessionInvalid) >= 0) {
        recvdata_.clear();
        if (!sendqueue_.empty() && sendqueue_.front().bsended) {
            if (kind == kLogin && !breloginflag)
                sendqueue_.pop_front();
            else
                sendqueue_.front().bsended = false;
        }
        if (kind != kHeartbeat) {
            const bool reloginAnswer = kind == kLogin && breloginflag;
            deliver(reloginAnswer ? loginwindindex : window, kind, ParseRecv::localError("F", "423", kSessionInvalid),
                    kind == kLogin && !breloginflag);
            if (isWatchListCopy(kind)) bmustreconflag = true;
        }
        scheduleReconnect();
        return false;
    }
    if (!sendqueue_.empty() && sendqueue_.front().bsended) sendqueue_.pop_front();
    if (kind == kHeartbeat) {
        hub_->SetCHBSessionID(answer->sessionID);
    } else if (kind == kLogin && breloginflag) {
        deliver(loginwindindex, kLogin, answer, answer->btipflag);
    } else {
        deliver(window, kind, answer, answer->btipflag);
    }
    return true;
}

void RIvoduComm::processtimeout() {
    if (!brecvingflag) return;
    const double limit = breloginflag && m_nreqIndex == kLogin ? 6 : njobtimeout;
    if (now() - m_sendtime <= limit && hub_->IsNetWorkOk()) return;
    if (!breloginflag && !sendqueue_.empty()) sendqueue_.pop_front();
    const int16_t window = m_nobjIndex, kind = m_nreqIndex;
    brecvingflag = false;
    m_sendtime = now();
    onRecvTimeOut(window, kind);
}

void RIvoduComm::onRecvTimeOut(int16_t window, int16_t kind) {
    ++ntimeoutnum;
    if (kind != kHeartbeat) {
        const bool reloginAnswer = kind == kLogin && breloginflag;
        deliver(reloginAnswer ? loginwindindex : window, kind, ParseRecv::localError("T", "-100", kTimeOutText), true);
    }
    if (!sendqueue_.empty() && (sendqueue_.front().nreqIndex == kKeyTouch || sendqueue_.front().nreqIndex == kKeyShake))
        sendqueue_.pop_front();
    if (!brecvingflag && !breloginflag) sendnextreq();
}

bool RIvoduComm::reconnect() {
    if (breloginflag) return true;
    breloginflag = true;
    if (brecvingflag) {
        brecvingflag = false;
        m_sendtime = now();
        std::deque<::AsyncSendData> flushed;
        flushed.swap(sendqueue_);
        // Queries come back on their own once the link is, so they stay silent. A request that
        // changes the account or a password is told: the one written may stand at the broker,
        // and its form says so; one still queued never left, and its form is freed with the
        // time-out alone.
        for (auto it = flushed.rbegin(); it != flushed.rend(); ++it) {
            if (it->nreqIndex == kHeartbeat) continue;
            auto answer = ParseRecv::localError("T", "-100", kTimeOutText);
            answer->bneversent = !it->bsended;
            const bool told = trade_table::changesAccount(it->nreqIndex) || trade_table::changesPassword(it->nreqIndex);
            deliver(it->nobjIndex, it->nreqIndex, std::move(answer), told);
        }
    }
    recvdata_.clear();
    if (hub_->IsJyLocking()) {
        if (!bmustreconflag) {
            relogin3();
            return false;
        }
        bmustreconflag = false;
    }
    auto recon = myreconDelegate_.lock();
    if (!recon || !recon->AsyncReconnect()) {
        relogin3();
        return false;
    }
    return true;
}

void RIvoduComm::relogin2() {
    if (tradeLoginFlag)
        relogin();
    else
        relogin3();
}

bool RIvoduComm::relogin() {
    std::vector<uint8_t> message = httpMessage(kLogin, hub_->genReloginData(loginwindindex));
    m_sendtime = now();
    brecvingflag = true;
    m_nobjIndex = static_cast<int16_t>(loginwindindex);
    m_nreqIndex = kLogin;
    write(message);
    startRead();
    return true;
}

void RIvoduComm::relogin3() {
    if (auto recon = myreconDelegate_.lock()) recon->stopreconnect();
    bneedreloginflag = true;
    breloginflag = false;
}

void RIvoduComm::loggedInAgain() {
    breloginflag = false;
    ns::NotificationCenter::defaultCenter().post(kLinkBack, shared_from_this());
}

void RIvoduComm::logout() {
    m_blogout = true;
    tradeLoginFlag = false;
    sessionID = 0;
    breloginflag = false;
    brecvingflag = false;
    bneedreloginflag = false;
    btipreloginflag = false;
    sendqueue_.clear();
    recvdata_.clear();
    ntimeoutnum = 0;
    m_nlastrecvtime = now();
}
