/*
 * Serves scripted quote answers over HTTP on the loopback address. The constructor binds and
 * starts an accept thread, which gives every connection a worker running serve(). A worker reads a
 * request, records it, takes the next fault script, gets the answer from the registered handler
 * and writes it, bent as the script says. m_mutex guards the handlers, scripts, recorded requests
 * and open sockets; m_stop is polled in the waits so that the destructor can join the threads.
 */
#include "tests/peers/quote/FakeQuoteServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tests/peers/quote/LeRecord.h"
#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace qor::peers {

namespace {

// Stands in the request-number half of a key for a handler of the whole port, so 65535 cannot be
// registered as a number of its own.
constexpr uint32_t kWholePort = 0xFFFF;

// The port fills the high 16 bits and the number the low 16; a larger number would spill into the
// port.
uint32_t key(uint16_t port, uint32_t reqNo) { return (uint32_t(port) << 16) | reqNo; }

// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed peer
// into a false result instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads into `buf` until it holds `need` bytes; false when the peer closes or the server stops.
bool readMore(int fd, std::vector<uint8_t>& buf, const std::atomic<bool>& stop) {
    // One call appends one chunk of up to 8192 bytes, so callers loop until they have enough.
    uint8_t chunk[8192];
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms limit lets an idle connection notice `stop`.
        int r = ::poll(&p, 1, 50);
        if (r < 0) return false;
        if (r == 0) continue;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.insert(buf.end(), chunk, chunk + n);
        return true;
    }
    return false;
}

uint16_t readU16(const std::vector<uint8_t>& b, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
    return v;
}

void pause(int ms, const std::atomic<bool>& stop) {
    // Sleeping in 10 ms slices keeps a long scripted delay from holding up the destructor.
    for (int waited = 0; waited < ms && !stop; waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

// On any failure the constructor returns with no listener kept and no thread started. Port 0 lets
// the system choose; getsockname then reads back the real port for m_port.
FakeQuoteServer::FakeQuoteServer(Family family, uint16_t port) {
    const bool v6 = family == Family::IPv6;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        len = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return;
    }
    m_listener = fd;
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    // Started last, because the thread reads m_listener.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FakeQuoteServer::~FakeQuoteServer() {
    // The order matters: once the acceptor is joined no new worker can appear, so m_workers can be
    // walked without the lock. Shutting the sockets down then frees workers blocked in a send
    // before they are joined.
    m_stop = true;
    if (m_acceptor.joinable()) m_acceptor.join();
    dropConnections();
    for (auto& t : m_workers)
        if (t.joinable()) t.join();
    if (m_listener >= 0) ::close(m_listener);
}

void FakeQuoteServer::onRequest(uint16_t reqNo, Handler h) {
    std::lock_guard lock(m_mutex);
    // Numbers are registered under port 3005 only; registering one again replaces its handler.
    m_handlers[key(3005, reqNo)] = std::move(h);
}

void FakeQuoteServer::onPort(uint16_t port, Handler h) {
    std::lock_guard lock(m_mutex);
    // Also catches requests to port 3005 whose number has no handler.
    m_handlers[key(port, kWholePort)] = std::move(h);
}

void FakeQuoteServer::serveFixtures() {
    // The last value of an Answer chooses whether serve() compresses the payload.
    onRequest(4617, [](const Request& r) { return Answer{QuoteFixtures::answerCombData(r.body), {}, true}; });
    onRequest(4613, [](const Request& r) { return Answer{QuoteFixtures::answerHisMinutes(r.body), {}, true}; });
    onRequest(4608, [](const Request& r) { return Answer{QuoteFixtures::answerTickPage(r.body), {}, false}; });
    onRequest(4604, [](const Request& r) { return Answer{QuoteFixtures::answerRanking(r.body), {}, true}; });
    onRequest(4619,
              [](const Request& r) { return Answer{QuoteFixtures::answerMaskRanking(r.body, r.target), {}, true}; });
    onRequest(4621, [](const Request& r) { return Answer{QuoteFixtures::answerSubList(r.body), {}, false}; });
    onRequest(4603, [](const Request& r) { return Answer{QuoteFixtures::answerCodeList(r.body), {}, false}; });
    onRequest(4618, [](const Request& r) { return Answer{QuoteFixtures::answerWatchList(r.body), {}, true}; });
    onRequest(4611, [](const Request& r) { return Answer{QuoteFixtures::answerF10Titles(r.body), {}, false}; });
    onRequest(4612, [](const Request& r) { return Answer{QuoteFixtures::answerF10Text(r.body), {}, true}; });
    onRequest(4630, [](const Request& r) { return Answer{QuoteFixtures::answerInfoTitles(r.body), {}, true}; });
    onRequest(4631, [](const Request& r) { return Answer{QuoteFixtures::answerInfoText(r.body), {}, false}; });
    onPort(10003, [](const Request& r) { return Answer{QuoteFixtures::answerSearch(r.body), {}, false}; });
}

void FakeQuoteServer::script(Script s) {
    std::lock_guard lock(m_mutex);
    // One script is used up per request, in order, whichever connection the request comes on.
    m_scripts.push_back(s);
}

void FakeQuoteServer::setSticky(Script s) {
    std::lock_guard lock(m_mutex);
    m_sticky = s;
}

void FakeQuoteServer::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
    m_sticky.reset();
}

std::vector<FakeQuoteServer::Request> FakeQuoteServer::requests() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so a caller can walk it while workers go on recording.
    return m_requests;
}

size_t FakeQuoteServer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void FakeQuoteServer::dropConnections() {
    std::lock_guard lock(m_mutex);
    // The sockets are shut down, not closed: the worker still uses the descriptor and closes it
    // itself when its read or send fails.
    for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
}

FakeQuoteServer::Script FakeQuoteServer::nextScript() {
    std::lock_guard lock(m_mutex);
    if (!m_scripts.empty()) {
        Script s = m_scripts.front();
        m_scripts.pop_front();
        return s;
    }
    // With the queue empty, the sticky script applies to every request; without one, a default
    // Script does.
    return m_sticky.value_or(Script{});
}

void FakeQuoteServer::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++m_connections;
        std::lock_guard lock(m_mutex);
        // Listed before its worker starts, so dropConnections can reach it and the worker finds it
        // to remove at its end.
        m_open.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// Tries the request number on port 3005, then the handler of the whole port, then falls back to an
// empty Answer. The handler is copied under the lock but called outside it, so a slow one does not
// block other connections and may itself call methods that lock.
FakeQuoteServer::Answer FakeQuoteServer::answerFor(const Request& r) {
    Handler h;
    {
        std::lock_guard lock(m_mutex);
        auto it = r.port == 3005 && r.reqNo >= 0 ? m_handlers.find(key(3005, static_cast<uint32_t>(r.reqNo)))
                                                 : m_handlers.end();
        if (it == m_handlers.end()) it = m_handlers.find(key(r.port, kWholePort));
        if (it != m_handlers.end()) h = it->second;
    }
    return h ? h(r) : Answer{};
}

// Handles requests one after another on a kept-open connection. Bytes read past the current
// request stay in `buf` and begin the next one.
void FakeQuoteServer::serve(int fd) {
    std::vector<uint8_t> buf;
    bool open = true;
    while (open && !m_stop) {
        // One request: the head up to the empty line, then Content-Length bytes.
        size_t headEnd = std::string::npos;
        while (headEnd == std::string::npos) {
            // Made anew each time round, since readMore can move the buffer's memory.
            std::string_view text(reinterpret_cast<const char*>(buf.data()), buf.size());
            headEnd = text.find("\r\n\r\n");
            if (headEnd == std::string::npos && !readMore(fd, buf, m_stop)) {
                open = false;
                break;
            }
        }
        if (!open) break;
        headEnd += 4;
        std::string head(reinterpret_cast<const char*>(buf.data()), headEnd);
        size_t length = 0;
        // 15 is the length of "Content-Length:"; strtoul skips the space after it. Without the
        // header the body length stays 0.
        if (size_t cl = head.find("Content-Length:"); cl != std::string::npos)
            length = std::strtoul(head.c_str() + cl + 15, nullptr, 10);
        while (buf.size() < headEnd + length)
            if (!readMore(fd, buf, m_stop)) {
                open = false;
                break;
            }
        if (!open) break;

        Request req;
        req.head = head;
        req.transfer.assign(buf.begin() + static_cast<ptrdiff_t>(headEnd),
                            buf.begin() + static_cast<ptrdiff_t>(headEnd + length));
        buf.erase(buf.begin(), buf.begin() + static_cast<ptrdiff_t>(headEnd + length));
        const auto& t = req.transfer;
        // The fixed head takes 19 bytes, then comes an extension of t[14] bytes, then the body: an
        // extension of 3 puts the body at 22. A shorter transfer leaves the fields at their
        // defaults.
        if (t.size() >= 19) {
            req.extLength = t[14];
            req.bodyLength = readU16(t, 15);
            req.port = readU16(t, 17);
            size_t bodyAt = 19 + req.extLength;
            // The number takes two bytes of the extension and the target the third, so both need
            // at least 3.
            if (req.extLength >= 3 && t.size() >= 22) {
                req.reqNo = readU16(t, 19);
                req.target = t[21];
            }
            if (bodyAt <= t.size()) req.body.assign(t.begin() + static_cast<ptrdiff_t>(bodyAt), t.end());
        }
        {
            std::lock_guard lock(m_mutex);
            // Recorded before any fault applies, so requests left unanswered are counted too.
            m_requests.push_back(req);
        }

        const Script s = nextScript();
        // The connection stays open and the next request is read, so the client sees silence, not
        // a close.
        if (s.fault == Fault::NoAnswer) continue;
        if (s.fault == Fault::Delay) pause(s.delayMs, m_stop);

        Answer a = answerFor(req);
        std::vector<uint8_t> payload = a.payload;
        uint8_t info = 0x01;
        // Bit 0x10 tells the client that the payload is compressed. BadZlib sets it even for a
        // plain answer, so the client tries to inflate.
        if (a.compress || s.fault == Fault::BadZlib) {
            info |= 0x10;
            if (s.fault == Fault::BadZlib) {
                // 0xA5 cannot start a zlib stream: its low four bits are 5, where deflate needs 8.
                payload.assign(payload.size() + 8, 0xA5);
            } else {
                // compressBound gives the worst-case size; compress then sets `out` to the real
                // one, and the resize cuts the rest.
                uLongf out = compressBound(static_cast<uLong>(a.payload.size()));
                payload.assign(out, 0);
                compress(payload.data(), &out, a.payload.data(), static_cast<uLong>(a.payload.size()));
                payload.resize(out);
            }
        }
        // Unless the handler sets a code, the answer repeats the request number, or the port when
        // there was none.
        uint16_t code = a.code.value_or(req.reqNo >= 0 ? static_cast<uint16_t>(req.reqNo) : req.port);
        if (s.fault == Fault::LowCode) code = s.code;
        LeRecord body;
        // The size field holds the length before compression in 16 bits, so a payload must stay
        // below 65536 bytes. The head before the payload is 1 + 12 + 2 + 2 + 1 = 18 bytes.
        body.u8(info).zeros(12).u16(static_cast<uint16_t>(a.payload.size())).u16(code).u8(0).bytes(payload);

        // A body of 100 bytes with `extra` 20 announces 120; the close after sending then leaves
        // the client 20 short.
        size_t announced = body.size() + (s.fault == Fault::ShortBody ? s.extra : 0);
        std::string answerHead =
            s.fault == Fault::NoHttpHead
                ? std::string()
                : "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length:" +
                      std::string(s.fault == Fault::TightLength ? "" : " ") + std::to_string(announced) +
                      "\r\nConnection: Keep-Alive\r\n\r\n";
        std::vector<uint8_t> wire(answerHead.begin(), answerHead.end());
        wire.insert(wire.end(), body.data().begin(), body.data().end());
        // These bytes lie past the announced length, so a client that keeps them finds them ahead
        // of its next answer.
        if (s.fault == Fault::Surplus) wire.insert(wire.end(), s.extra, 0x5A);

        switch (s.fault) {
        case Fault::CloseMidAnswer:
            sendAll(fd, wire.data(), answerHead.size() + body.size() / 2);
            open = false;
            break;
        case Fault::SplitHead: {
            size_t half = answerHead.size() / 2;
            open = sendAll(fd, wire.data(), half);
            pause(s.delayMs, m_stop);
            open = open && sendAll(fd, wire.data() + half, wire.size() - half);
            break;
        }
        case Fault::SplitBody: {
            // Ten bytes end inside the 18-byte answer head, so the client gets even that in two
            // parts.
            size_t first = answerHead.size() + std::min<size_t>(body.size(), 10);
            open = sendAll(fd, wire.data(), first);
            pause(s.delayMs, m_stop);
            open = open && sendAll(fd, wire.data() + first, wire.size() - first);
            break;
        }
        case Fault::ShortBody:
            sendAll(fd, wire.data(), wire.size());
            open = false;
            break;
        case Fault::Trickle:
            // Sends one byte at a time with a pause after each; a failed send or m_stop ends it
            // early.
            for (size_t i = 0; open && i < wire.size() && !m_stop; ++i) {
                open = sendAll(fd, wire.data() + i, 1);
                pause(s.delayMs, m_stop);
            }
            break;
        // The remaining faults are already in the wire bytes or the delay, so they are sent like a
        // normal answer.
        default: open = sendAll(fd, wire.data(), wire.size()); break;
        }
    }
    // The descriptor leaves m_open and is closed under one lock; otherwise dropConnections could
    // shut down a new connection that was given the same number.
    std::lock_guard lock(m_mutex);
    m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
    ::close(fd);
}

}  // namespace qor::peers
