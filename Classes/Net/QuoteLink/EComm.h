#pragma once
// The connection to the quote server: one TCP socket, one request-and-answer exchange at a time.
//
// A request travels as a transfer (19-byte header, an extension on port 3005, the body) inside an
// HTTP POST with fixed header lines; the answer's body is an 18-byte answer header and a payload
// that may be a zlib stream. Any failed exchange marks the socket for reconnection before the
// next one; the connection never retries by itself.
//
// Thread-safe: the quote operations call sendIt() from the queue's workers; the exchanges run one
// after the other under `m_dataCondition`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/Hub/getdataDelegate.h"

class EComm {
public:
    // Time limits of one exchange, in seconds of real time.
    struct Timeouts {
        double connect = 8;     // for a non-blocking connect to complete
        double write = 1;       // for the socket to become writable before sending
        double firstRead = 1;   // for the first answer bytes after sending (none: status 0)
        double laterRead = 1;   // between later reads of one answer (expired: status 0)
        double whole = 10;      // from the send to the answer's last byte (expired: status 0), so a
                                // server trickling its answer holds the link no longer than this
    };

    // Not connected yet; the first exchange connects. Ignores the broken-pipe signal.
    EComm();
    ~EComm();
    EComm(const EComm&) = delete;
    EComm& operator=(const EComm&) = delete;

    // One whole exchange over the HTTP framing. `length` bytes of `body` are sent.
    HqResultData sendIt(std::span<const uint8_t> body, int16_t reqNo, int16_t portNo, uint16_t length,
                        uint8_t target);
    // One exchange over the direct framing (10-byte request header, 16-byte answer header).
    HqResultData sendIt(std::span<const uint8_t> body, uint16_t length);

    // Connects to the site the hub names (force): 0 when connected, -1 when not.
    int connectToServer();
    // Writes the bytes without framing; false on a failed write.
    bool sendData(std::span<const uint8_t> bytes);
    // The answer of the last successful exchange (answer header + inflated payload), or null.
    std::shared_ptr<std::vector<uint8_t>> getAnsData() const;
    std::shared_ptr<std::vector<uint8_t>> readData() const { return getAnsData(); }
    void dealTheData() {}

    bool errorFlag() const { return m_errorFlag; }
    void setErrorFlag(bool on) { m_errorFlag = on; }
    // The info byte of the last transfer answer header.
    uint8_t ansInfoEx() const { return m_ansInfoEx; }
    void setMygetDataDelegate(std::weak_ptr<getdataDelegate> d);
    void setTimeouts(const Timeouts& t);

    // ---- framing, public for tests and tools ----
    // 19-byte transfer header, the extension on port 3005, then `body`.
    static std::vector<uint8_t> buildTransfer(std::span<const uint8_t> body, int16_t reqNo, int16_t portNo,
                                              uint8_t target);
    // Puts the HTTP request lines in front of the transfer; `length` goes into "Content-Length:".
    static void AddHttpHeadWithData(std::vector<uint8_t>& transfer, int length);
    // Offset just past the first CR LF CR LF of `text`, or 0 when there is none.
    static size_t getHttpFlag(std::string_view text);

    // ---- socket additions ----
    // The last IPv6 address the lookup gives for host and port as text, else `host` unchanged;
    // "" when the lookup fails.
    static std::string getProperIPWithAddress(const std::string& host, uint16_t port);
    // Whether the resolver gives at least one IPv6 address for the host.
    static bool IsIpV6Addr(const std::string& host);
    // The NAT64 form "64:ff9b::%02x%02x:%02x%02x" of a dotted IPv4 text; "" when it is not one.
    static std::string nat64Address(const std::string& ipv4);

private:
    enum class Framing { Http, Direct };
    int exchange(const std::vector<uint8_t>& request, Framing framing, std::vector<uint8_t>& answer);
    int readHttpAnswer(std::vector<uint8_t>& answer);
    int readDirectAnswer(std::vector<uint8_t>& answer);
    // Reads until `need` bytes are held. False when the peer closes, a read fails, the gap
    // between reads passes the later-read limit or the exchange's deadline passes.
    bool readUpTo(std::vector<uint8_t>& held, size_t need);
    bool attempt(int family, const std::string& address, uint16_t port);
    void closeSocket();
    HqResultData finish(int status, std::vector<uint8_t>&& answer);

    int m_sockfd = -1;
    std::shared_ptr<std::vector<uint8_t>> m_readData;
    mutable std::mutex m_dataCondition;  // held for each whole exchange
    std::atomic<bool> m_errorFlag{true};
    std::atomic<uint8_t> m_ansInfoEx{0};
    uint8_t m_ansInfo = 0;               // byte 4 of the last direct answer header
    std::weak_ptr<getdataDelegate> m_mygetDataDelegate;
    Timeouts m_timeouts;
    std::chrono::steady_clock::time_point m_exchangeEnd;   // the running exchange's deadline
};
