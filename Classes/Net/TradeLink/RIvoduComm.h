#pragma once
// The one connection to the broker's trade site. Each sealed trade frame goes out as an HTTP POST
// over a keep-alive socket on the main run loop; exactly one request is in flight, the others
// wait in a queue (the newest waiting request goes next). Answers are reassembled, parsed and
// handed to the requesting view through the receiver registry; every local failure (refusal,
// time-out, lost session) reaches the view the same way, as an answer with an error sign, number
// and text. The link also decides when it is stale and drives the reconnection and the relogin.
//
// Everything runs on the main thread: socket callbacks, the one-second time-out check (a run-loop
// timer, so tests drive it on virtual time) and every delivery. The 30-second heartbeat is the
// request hub's (EGetData::initCHBThread); its answers come back here as kind 0.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "platform/foundation/AsyncSocket.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"

class ParseRecv;

// What the link asks of the request hub.
class RIvoduCommHub {
public:
    virtual ~RIvoduCommHub() = default;
    virtual bool IsNetWorkOk() { return true; }
    virtual bool IsJyLocking() { return false; }
    // The trade site to connect to (host, port); nothing when none is configured.
    virtual std::optional<std::pair<std::string, uint16_t>> GetJyLoginSite(bool lastflag) = 0;
    virtual int32_t GetSafariWindIndex() { return -1; }
    virtual int32_t GetSafariStartIndex() { return 0; }
    virtual int32_t GetSafariWindIndex2() { return -1; }
    virtual int32_t GetSafariStartIndex2() { return 0; }
    // The whole relogin frame (head and sealed body) for the reconnection object's window.
    virtual std::vector<uint8_t> genReloginData(int32_t window) = 0;
    // The session id of a heartbeat answer.
    virtual void SetCHBSessionID(uint64_t session) = 0;
    // Alerts of the connect step (titled with the broker's name, one "确定" button).
    virtual void ShowAlert(const std::string& text) { (void)text; }
};

// The reconnection object (it connects again, runs the key exchange, then calls relogin2).
class ReconnectDelegate {
public:
    virtual ~ReconnectDelegate() = default;
    virtual bool AsyncReconnect() = 0;
    virtual void stopreconnect() = 0;
};

class RIvoduComm : public ns::Object, public ns::AsyncSocketDelegate {
public:
    static constexpr int16_t kHeartbeat = 0;
    static constexpr int16_t kLogin = 1;
    static constexpr int16_t kKeyTouch = 183;
    static constexpr int16_t kKeyShake = 184;
    // The text of the local answer to a request that got no answer in time ("T" "-100").
    static constexpr const char* kTimeOutText = "接收应答超时或网络已断开";

    // A link with its registry and its time-out check running. Until a hub is set (the request
    // hub sets itself when it is created) the link has no network and no site.
    static std::shared_ptr<RIvoduComm> make(std::shared_ptr<RIvoduCommHub> hub = nullptr);
    // The hub's side of the link (mygetDataDelegate and myDelegate in one). The link keeps it; the
    // hub hands over an object that holds the hub itself weakly, so no cycle forms.
    void setHub(std::shared_ptr<RIvoduCommHub> hub);
    ~RIvoduComm() override;

    // 1 when the connect started, -1 otherwise (with an alert when `alert`).
    int connect(bool alert, bool lastflag);
    // The only entry for requests; failures come back as answers. Always true.
    bool AsyncSendData(const std::vector<uint8_t>& frame, int16_t window, int16_t kind);
    bool sendnextreq();
    bool reconnect();
    bool relogin();
    void relogin2();
    void relogin3();
    // The reconnection's login was taken: requests go out again. Posts kLinkBack (object: this
    // link), so views whose requests were lost meanwhile can ask again what those changed.
    void loggedInAgain();
    static constexpr const char* kLinkBack = "TradeLinkBack";
    void logout();

    static bool IsLoginIndex(int32_t kind) { return kind == kLogin || kind == kKeyTouch || kind == kKeyShake; }
    // The index just behind the first CR LF CR LF, 0 when there is none.
    static size_t getHttpFlag(std::string_view text);
    // The HTTP message of a request: the request line for the kind, the fixed header lines, the
    // frame.
    static std::vector<uint8_t> httpMessage(int16_t kind, const std::vector<uint8_t>& frame);

    AsyncRecver& areceiver() { return *areceiver_; }
    void setReconnectDelegate(std::weak_ptr<ReconnectDelegate> d) { myreconDelegate_ = std::move(d); }

    // Connection state (read by the hub, the login and the reconnection object).
    bool tradeLoginFlag = false;
    bool breloginflag = false;
    bool brecvingflag = false;
    bool bneedreloginflag = false;
    bool btipreloginflag = false;
    bool bmustreconflag = false;
    bool m_bconokflag = false;
    bool m_blogout = false;
    int32_t ntimeoutnum = 0;
    double m_sendtime = 0;
    double m_nlastrecvtime = 0;
    int32_t njobtimeout = 25;
    int16_t m_nobjIndex = 0;
    int16_t m_nreqIndex = 0;
    int32_t loginwindindex = 0;
    uint64_t sessionID = 0;       // of the link's session; set by the login answer, 0 after logout
    std::string m_macsstr;
    // The raw answer kept for the hub's dealTheData: and the raw-answer list readers, with the
    // length of its HTTP head and its raw length. This link hands every answer to its view and
    // keeps none, so these stay an empty buffer and 0.
    const std::vector<uint8_t>& readData() const { return readData_; }
    int32_t httpFlag() const { return 0; }
    int32_t rawLen() const { return 0; }
    size_t queuedCount() const { return sendqueue_.size(); }
    const std::deque<::AsyncSendData>& sendqueue() const { return sendqueue_; }

    // The address to connect to for a site: an IPv6 address of the site when its lookup yields
    // one, else the site address itself; "" when the lookup fails.
    static std::string getProperIPWithAddress(const std::string& host, uint16_t port);

    // Socket callbacks.
    void didConnect(ns::AsyncSocket&, const std::string& host, uint16_t port) override;
    void didRead(ns::AsyncSocket&, const ns::Data& data, long tag) override;
    void didDisconnect(ns::AsyncSocket&, int error) override;

private:
    explicit RIvoduComm(std::shared_ptr<RIvoduCommHub> hub);
    void start();
    void processtimeout();
    void onRecvTimeOut(int16_t window, int16_t kind);
    void deliver(int32_t window, int32_t kind, std::shared_ptr<ParseRecv> answer, bool tip);
    void refuse(int16_t window, int16_t kind, const char* sign, const char* number, std::string text, bool tip);
    std::string waitingText(int16_t kind) const;
    void scheduleReconnect();
    void startRead();
    void write(const std::vector<uint8_t>& bytes);
    // Takes one complete answer out of the buffer and handles it; false when none is complete.
    // `stop` is set when the answer said the session is gone.
    bool processBuffered(bool& stop);
    // False when the session is gone (the reconnection takes over).
    bool handleAnswer(const std::string& head, const std::vector<uint8_t>& body);
    static double now();

    std::shared_ptr<RIvoduCommHub> hub_;
    std::weak_ptr<ReconnectDelegate> myreconDelegate_;
    std::unique_ptr<AsyncRecver> areceiver_;
    std::shared_ptr<ns::AsyncSocket> tradeSocket_;
    std::deque<::AsyncSendData> sendqueue_;
    std::vector<uint8_t> recvdata_;
    const std::vector<uint8_t> readData_;
    ns::TimerRef timeoutTimer_;
    bool readPending_ = false;
};
