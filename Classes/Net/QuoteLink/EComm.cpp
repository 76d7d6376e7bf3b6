/*
 * Runs the quote link's request and answer exchanges over one TCP socket, one at a time under
 * m_dataCondition. Both sendIt forms build a frame, pass it to exchange, which reconnects if
 * needed, sends and reads, and let finish publish the answer; one form wraps its frame in an HTTP
 * POST, the other uses a short binary header. Status 1 means a whole answer, 0 one that did not
 * arrive in full or in time, -1 a failed or malformed exchange and -2 no connection. Any status
 * but 1 sets m_errorFlag, which makes the next exchange open a new connection.
 */
#include "Classes/Net/QuoteLink/EComm.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "platform/foundation/Format.h"
#include "platform/sys/Resolver.h"
#include "platform/sys/Socket.h"

namespace {

constexpr size_t kTransferHeader = 19;
constexpr size_t kAnswerHeader = 18;
constexpr size_t kDirectRequestHeader = 10;
constexpr size_t kDirectAnswerHeader = 16;
constexpr size_t kReadChunk = 20480;
constexpr uint16_t kQuoteDataPort = 3005;
constexpr uint16_t kLowestAnswerCode = 3000;
// The raw length is 16 bits, so no sound answer body comes near this; a larger announcement is a
// broken or hostile peer and is refused before anything is buffered for it.
constexpr size_t kMaxBody = 4u << 20;
// An HTTP head is gathered over as many reads as it takes, up to this size.
constexpr size_t kMaxHead = 8192;

std::string_view asText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// True while `held` can still be the start of an answer's status line ("HTTP/...").
bool mayOpenStatusLine(std::string_view held) {
    constexpr std::string_view kStart = "HTTP/";
    return kStart.starts_with(held.substr(0, kStart.size()));
}

// Inflates a zlib stream that must yield exactly `raw` bytes.
bool inflateExactly(std::span<const uint8_t> stream, size_t raw, std::vector<uint8_t>& out) {
    // One byte more than announced, so a longer stream shows itself: for a raw length of 100, a
    // stream of 101 bytes produces 101 and one of 102 fails in uncompress. It also keeps the
    // buffer non-empty for a raw length of 0. `out` is appended to only on success.
    std::vector<uint8_t> buffer(raw + 1, 0);
    uLongf produced = static_cast<uLongf>(buffer.size());
    int rc = uncompress(buffer.data(), &produced, stream.data(), static_cast<uLong>(stream.size()));
    if (rc != Z_OK || produced != raw) return false;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(raw));
    return true;
}

}  // namespace

// Writing to a socket the peer has closed raises SIGPIPE, which ends the process by default.
// Ignoring it, for the whole process, turns that into a failed send.
EComm::EComm() { std::signal(SIGPIPE, SIG_IGN); }

EComm::~EComm() { closeSocket(); }

void EComm::setMygetDataDelegate(std::weak_ptr<getdataDelegate> d) {
    std::lock_guard lock(m_dataCondition);
    m_mygetDataDelegate = std::move(d);
}

void EComm::setTimeouts(const Timeouts& t) {
    std::lock_guard lock(m_dataCondition);
    m_timeouts = t;
}

// Hands out the shared answer, not a copy. A later exchange replaces the pointer rather than the
// bytes, so a caller may keep it.
std::shared_ptr<std::vector<uint8_t>> EComm::getAnsData() const {
    std::lock_guard lock(m_dataCondition);
    return m_readData;
}

// Lays out a 19-byte header, an extension for port 3005 only, then the body. The extension length
// has to match the bytes written below: two for reqNo and one for target make 3, and target 3 adds
// one more to make 4.
std::vector<uint8_t> EComm::buildTransfer(std::span<const uint8_t> body, int16_t reqNo, int16_t portNo,
                                          uint8_t target) {
    const bool extended = static_cast<uint16_t>(portNo) == kQuoteDataPort;
    const uint8_t extLength = extended ? (target == 3 ? 4 : 3) : 0;
    quote::QuoteWriter w;
    w.u8(0x01).u8(0x0F).u32(0).u32(0).u32(1);
    w.u8(extLength).u16(static_cast<uint16_t>(body.size())).u16(static_cast<uint16_t>(portNo));
    if (extended) {
        // A negative reqNo is sent as 0 instead of wrapping to a large unsigned number.
        w.u16(reqNo < 0 ? 0 : static_cast<uint16_t>(reqNo)).u8(target);
        if (target == 3) w.u8(0x01);
    }
    w.raw({reinterpret_cast<const char*>(body.data()), body.size()});
    return w.take();
}

void EComm::AddHttpHeadWithData(std::vector<uint8_t>& transfer, int length) {
    std::string head = "POST / HTTP/1.1\r\n";
    head += "Host:test\r\n";
    head += "Referer:500\r\n";
    head += "Accpet: */*\r\n";
    head += "Accpet-Language: zh-cn\r\n";
    head += "Accpet-Encoding: zip\r\n";
    head += "User-Agent: NT 5.1\r\n";
    head += "Connection:Keep-Alive\r\n";
    head += "Content-Length:" + std::to_string(length) + "\r\n";
    head += "\r\n";
    // The head goes in front of the frame, and `length` must be the frame's size before this
    // insertion, as Content-Length counts only what follows the empty line.
    transfer.insert(transfer.begin(), head.begin(), head.end());
}

// Gives the position just after the empty line that ends the head. A match gives at least 4, so 0
// can stand for "not complete yet".
size_t EComm::getHttpFlag(std::string_view text) {
    size_t at = text.find("\r\n\r\n");
    return at == std::string_view::npos ? 0 : at + 4;
}

HqResultData EComm::sendIt(std::span<const uint8_t> body, int16_t reqNo, int16_t portNo, uint16_t length,
                           uint8_t target) {
    std::lock_guard lock(m_dataCondition);
    // `length` may be larger than the span, and first() must not be asked for more than there is.
    // The cut also keeps the body within the 16-bit size field.
    auto request = buildTransfer(body.first(std::min<size_t>(length, body.size())), reqNo, portNo, target);
    AddHttpHeadWithData(request, static_cast<int>(request.size()));
    std::vector<uint8_t> answer;
    int status = exchange(request, Framing::Http, answer);
    return finish(status, std::move(answer));
}

HqResultData EComm::sendIt(std::span<const uint8_t> body, uint16_t length) {
    std::lock_guard lock(m_dataCondition);
    body = body.first(std::min<size_t>(length, body.size()));
    quote::QuoteWriter w;
    // A ten-byte header; the body size appears in it twice.
    w.u8(0).u16(1).u16(1).u8(1).u16(static_cast<uint16_t>(body.size())).u16(static_cast<uint16_t>(body.size()));
    w.raw({reinterpret_cast<const char*>(body.data()), body.size()});
    std::vector<uint8_t> answer;
    int status = exchange(w.bytes(), Framing::Direct, answer);
    return finish(status, std::move(answer));
}

HqResultData EComm::finish(int status, std::vector<uint8_t>&& answer) {
    HqResultData result;
    result.resultStat = status;
    if (status == 1) {
        // The result and m_readData share one vector, so getAnsData returns the same bytes the
        // caller receives. Any other status carries no data at all.
        m_readData = std::make_shared<std::vector<uint8_t>>(std::move(answer));
        result.resultData = m_readData;
        result.receiveLen = static_cast<int32_t>(m_readData->size());
    }
    return result;
}

// Expects the caller to hold m_dataCondition, since it uses the socket, the error flag and the
// stored answer without locking.
int EComm::exchange(const std::vector<uint8_t>& request, Framing framing, std::vector<uint8_t>& answer) {
    int status = [&] {
        // An old connection may still deliver the rest of a failed answer, which would be taken
        // for the reply to this request, so it is closed and replaced first.
        if (m_errorFlag) {
            if (m_sockfd >= 0) ns::log("出现错误重新连接");
            closeSocket();
            if (connectToServer() != 0) {
                ns::log("出现错误重新连接2");
                return -2;
            }
            // Called only after a successful reconnect and with m_dataCondition still held, so the
            // hub should queue its follow-up requests here and not wait for them.
            if (auto hub = m_mygetDataDelegate.lock()) hub->getCheckVersion();
            m_errorFlag = false;
        }
        if (sys::pollWritable(m_sockfd, m_timeouts.write) != 1) return -1;
        // Sets the limit for the whole answer. readUpTo measures against this moment, so it must
        // be set before anything is read.
        m_exchangeEnd = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                               std::chrono::duration<double>(m_timeouts.whole));
        if (sys::sendAll(m_sockfd, request) != request.size()) {
            ns::log("deal neterror");
            return -1;
        }
        int ready = sys::pollReadable(m_sockfd, m_timeouts.firstRead);
        if (ready == 0) return 0;
        if (ready < 0) return -1;
        // The previous answer is dropped only when a new one begins to arrive; an exchange that
        // fails before this point leaves it readable through getAnsData.
        m_readData.reset();
        return framing == Framing::Http ? readHttpAnswer(answer) : readDirectAnswer(answer);
    }();
    // Only ever sets the flag. A successful read may have set it as well, because of surplus
    // bytes, and that must last until the next exchange.
    if (status != 1) m_errorFlag = true;
    return status;
}

// Grows `held` to at least `need` bytes and returns at once if it already has them. One recv can
// bring more than was asked for, so callers must check for a surplus. False covers a timeout, a
// read error and a closed connection alike.
bool EComm::readUpTo(std::vector<uint8_t>& held, size_t need) {
    uint8_t chunk[kReadChunk];
    while (held.size() < need) {
        const double left = std::chrono::duration<double>(m_exchangeEnd - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ns::log("quote answer: not whole within %.0f seconds", m_timeouts.whole);
            return false;
        }
        // Each wait is cut to what remains of the whole exchange, so a peer that sends a byte now
        // and then cannot stretch it without end.
        if (sys::pollReadable(m_sockfd, std::min(m_timeouts.laterRead, left)) != 1) return false;
        ssize_t n = ::recv(m_sockfd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        held.insert(held.end(), chunk, chunk + n);
    }
    return true;
}

int EComm::readHttpAnswer(std::vector<uint8_t>& answer) {
    std::vector<uint8_t> held;
    uint8_t chunk[kReadChunk];
    ssize_t n = ::recv(m_sockfd, chunk, sizeof chunk, 0);
    if (n <= 0) return -1;
    held.assign(chunk, chunk + n);

    // The head may come in pieces like any TCP data: gather it up to its empty line. Bytes that
    // cannot open a status line fail at once, as they would have had the head come in one read,
    // rather than after waiting out the read limit.
    size_t flag = 0;
    while ((flag = getHttpFlag(asText(held))) == 0) {
        // Tested before each further read: without an empty line, more than 8192 gathered bytes
        // end the attempt.
        if (held.size() > kMaxHead || !mayOpenStatusLine(asText(held))) return -1;
        // Asks for just one byte more, since the head's length is not known yet; whatever arrives
        // with it is kept.
        if (!readUpTo(held, held.size() + 1)) return 0;
    }
    std::string_view text = asText(held);
    size_t http = text.find("HTTP/1.1");
    // The version text must stand in the head itself; a match further on belongs to the body.
    if (http == std::string_view::npos || http >= flag) return -1;
    const size_t headerEnd = flag;
    size_t bodyLength = 0;
    std::string_view head = text.substr(0, headerEnd);
    if (size_t cl = head.find("Content-Length:"); cl != std::string_view::npos) {
        // Servers customarily write a blank after the colon; some write none.
        size_t i = cl + 15;
        while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
        unsigned long long v = 0;
        for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
            v = v * 10 + static_cast<unsigned>(head[i] - '0');
            // Tested after every digit, so the number is refused long before it could overflow,
            // however many digits follow.
            if (v > kMaxBody) return -1;
        }
        bodyLength = static_cast<size_t>(v);
    }
    // Everything taken from the head must be a plain number by now: the next read can move the
    // buffer of `held`, which leaves `text` and `head` dangling. Without a Content-Length the body
    // counts as empty and fails the header check below.
    const size_t need = headerEnd + bodyLength;
    if (!readUpTo(held, need)) return 0;
    if (held.size() > need) {
        // Bytes beyond the announced answer: this one is whole, but the stream is out of step, so
        // the next exchange starts on a fresh connection.
        ns::log("quote answer: %zu surplus bytes dropped", held.size() - need);
        m_errorFlag = true;
    }
    // Built only after the last read, when `held` no longer moves. A Content-Length of 118 means
    // the 18-byte answer header and 100 bytes of payload.
    std::span<const uint8_t> body(held.data() + headerEnd, bodyLength);
    if (body.size() < kAnswerHeader) return -1;
    quote::QuoteReader r(body);
    const uint8_t info = r.at<uint8_t>(0);
    m_ansInfoEx = info;
    const uint16_t raw = r.at<uint16_t>(13);
    const uint16_t code = r.at<uint16_t>(15);
    if (code < kLowestAnswerCode) return -1;
    // The header is kept as received, compression bits included, and the payload is appended in
    // plain form, so the offsets callers use do not depend on whether it was compressed.
    answer.assign(body.begin(), body.begin() + kAnswerHeader);
    if (info & 0x30) {
        if (!inflateExactly(body.subspan(kAnswerHeader), raw, answer)) {
            ns::log("quote answer: payload does not inflate to %u bytes", unsigned(raw));
            return -1;
        }
    } else {
        answer.insert(answer.end(), body.begin() + kAnswerHeader, body.end());
    }
    return 1;
}

// Reads the fixed 16-byte header first, takes the payload size from it and then reads the rest.
// The answer keeps that header in front of the plain payload.
int EComm::readDirectAnswer(std::vector<uint8_t>& answer) {
    std::vector<uint8_t> held;
    if (!readUpTo(held, kDirectAnswerHeader)) return 0;
    quote::QuoteReader r(held);
    m_ansInfo = r.at<uint8_t>(4);
    const int16_t payload = r.at<int16_t>(12);
    const uint16_t raw = r.at<uint16_t>(14);
    // A negative size would become a huge one in the cast to size_t below.
    if (payload < 0) return -1;
    const size_t need = kDirectAnswerHeader + static_cast<size_t>(payload);
    if (!readUpTo(held, need)) return 0;
    if (held.size() > need) m_errorFlag = true;
    std::span<const uint8_t> body(held.data(), need);
    answer.assign(body.begin(), body.begin() + kDirectAnswerHeader);
    if (m_ansInfo & 0x10) {
        if (!inflateExactly(body.subspan(kDirectAnswerHeader), raw, answer)) return -1;
    } else {
        answer.insert(answer.end(), body.begin() + kDirectAnswerHeader, body.end());
    }
    return 1;
}

bool EComm::sendData(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_dataCondition);
    return m_sockfd >= 0 && sys::sendAll(m_sockfd, bytes) == bytes.size();
}

void EComm::closeSocket() {
    if (m_sockfd >= 0) ::close(m_sockfd);
    // Resetting to -1 makes repeated calls harmless, so attempt, exchange and the destructor can
    // each call this without checking.
    m_sockfd = -1;
}

int EComm::connectToServer() {
    auto hub = m_mygetDataDelegate.lock();
    // The forced form returns a site even while a fastest-site search is pending. `site` must stay
    // in scope, as `ip` below refers to a string it owns.
    auto site = hub ? hub->GetHqLoginSite(true) : nullptr;
    if (!site || !site->ip) return -1;
    const std::string& ip = *site->ip;
    const auto port = static_cast<uint16_t>(site->nport);
    const std::string resolved = getProperIPWithAddress(ip, port);
    bool ok;
    if (!resolved.empty() && resolved == ip) {
        // The site's own address: an IPv6 literal is tried as IPv6, which an IPv4 attempt could
        // never reach.
        ok = attempt(sys::numericAddress(ip, port).ss_family == AF_INET6 ? AF_INET6 : AF_INET, ip, port);
    } else if (!resolved.empty()) {
        ok = attempt(AF_INET6, resolved, port);
    } else {
        std::string synthesized = nat64Address(ip);
        ok = (!synthesized.empty() && attempt(AF_INET6, synthesized, port)) || attempt(AF_INET, ip, port);
    }
    return ok ? 0 : -1;
}

// Closes the current socket before trying, and m_sockfd is set again only on success, so a failed
// attempt leaves it at -1.
bool EComm::attempt(int family, const std::string& address, uint16_t port) {
    closeSocket();
    sockaddr_storage addr = sys::numericAddress(address, port);
    if (addr.ss_family != family) return false;
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sys::setNonBlocking(fd, true);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sys::addressLength(addr)) == 0;
    if (!connected && errno == EINPROGRESS)
        // A refused connection also turns writable; its pending error tells the two apart.
        connected = sys::pollWritable(fd, m_timeouts.connect) == 1 && sys::pendingError(fd) == 0;
    // Non-blocking mode is needed only to bound the connect; the socket goes back to blocking
    // before it is used for exchanges.
    sys::setNonBlocking(fd, false);
    if (!connected) {
        ::close(fd);
        return false;
    }
    m_sockfd = fd;
    return true;
}

// The three outcomes steer the choice of address family: an empty text when the lookup fails, the
// last IPv6 address in the list when there is one, and otherwise `host` unchanged, which callers
// recognise by comparing it with what they passed in.
std::string EComm::getProperIPWithAddress(const std::string& host, uint16_t port) {
    int error = 0;
    auto addresses = sys::resolve(host, port, AF_UNSPEC, SOCK_STREAM, sys::kDefaultResolveFlags, &error);
    if (addresses.empty()) return "";
    for (auto it = addresses.rbegin(); it != addresses.rend(); ++it)
        if (it->ss_family == AF_INET6) return sys::numericHost(*it);
    return host;
}

// Judges by the lookup result and not by the form of the text, so one IPv6 address among several
// is enough.
bool EComm::IsIpV6Addr(const std::string& host) {
    for (const auto& a : sys::resolve(host, "", AF_UNSPEC, SOCK_STREAM, 0))
        if (a.ss_family == AF_INET6) return true;
    return false;
}

std::string EComm::nat64Address(const std::string& ipv4) {
    unsigned a, b, c, d;
    char tail;
    // The trailing %c catches text after the fourth number: sscanf then returns 5 and the address
    // is refused. Names and incomplete addresses match fewer than four fields.
    if (std::sscanf(ipv4.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return "";
    char text[48];
    // Each pair of octets becomes one group of four hex digits behind the well-known NAT64 prefix:
    // 10, 1, 2 and 3 give the groups 0a01 and 0203.
    std::snprintf(text, sizeof text, "64:ff9b::%02x%02x:%02x%02x", a, b, c, d);
    return text;
}
