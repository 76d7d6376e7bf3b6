#pragma once
// A fake quote server on loopback (127.0.0.1 or ::1): HTTP POST "/" carrying a 19-byte transfer header, an
// extension on port 3005 and the request body; answers an 18-byte answer header and a payload,
// optionally as a zlib stream, on a kept-alive connection.
//
// Answers come from handlers keyed by the transfer's port field and, on port 3005, the request
// number of the extension; requests with no handler get an empty payload. Scripted faults apply
// to the next answers in order (one fault per answer), or to every answer while set as sticky.
// Every request is recorded.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qor::peers {

class FakeQuoteServer {
public:
    struct Request {
        std::string head;                // the HTTP request lines up to and with the empty line
        std::vector<uint8_t> transfer;   // everything after the head (header, extension, body)
        uint16_t port = 0;               // port field of the transfer header
        uint8_t extLength = 0;           // extension length of the transfer header
        uint16_t bodyLength = 0;         // body length field of the transfer header
        int32_t reqNo = -1;              // request number of the extension, -1 without one
        int32_t target = -1;             // target byte of the extension, -1 without one
        std::vector<uint8_t> body;       // the request body
    };
    struct Answer {
        std::vector<uint8_t> payload;    // after the 18-byte answer header
        std::optional<uint16_t> code;    // default: the request number, else the port field
        bool compress = false;
    };
    using Handler = std::function<Answer(const Request&)>;

    enum class Fault {
        None,
        Delay,           // wait `delayMs` before answering
        NoAnswer,        // read the request and stay silent
        CloseMidAnswer,  // send half of the answer and close the connection
        SplitHead,       // send the HTTP head in two writes, `delayMs` apart
        SplitBody,       // send head and the first body bytes, then the rest `delayMs` later
        LowCode,         // answer code `code`
        BadZlib,         // announce a zlib payload and send bytes that do not inflate
        Surplus,         // send `extra` bytes more than Content-Length announces
        ShortBody,       // announce Content-Length `extra` bytes longer than what follows, then close
        TightLength,     // write "Content-Length:N" without the customary blank
        NoHttpHead,      // send the answer body without any HTTP head and keep the connection open
        Trickle,         // send the answer one byte at a time, `delayMs` apart
    };
    struct Script {
        Fault fault = Fault::None;
        int delayMs = 0;
        uint16_t code = 0;
        size_t extra = 0;
    };

    // Listens on 127.0.0.1, or on ::1, on `port` (0 takes an ephemeral one; the sandbox names its
    // own).
    enum class Family { IPv4, IPv6 };
    explicit FakeQuoteServer(Family family = Family::IPv4, uint16_t port = 0);
    ~FakeQuoteServer();
    FakeQuoteServer(const FakeQuoteServer&) = delete;
    FakeQuoteServer& operator=(const FakeQuoteServer&) = delete;

    bool ok() const { return m_listener >= 0; }
    uint16_t port() const { return m_port; }

    // Handler for one request number on port 3005 ("quote data"), or for a whole port.
    void onRequest(uint16_t reqNo, Handler h);
    void onPort(uint16_t port, Handler h);
    // Handlers for the requests the fixtures answer from the sandbox securities: combined data,
    // history minutes, ticks, rankings and code lists, F10, information and the search port.
    void serveFixtures();

    void script(Script s);
    void setSticky(Script s);
    void clearFaults();

    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Connections accepted so far.
    int connections() const { return m_connections; }
    // Closes every open connection (the next exchange finds the socket closed).
    void dropConnections();

private:
    void acceptLoop();
    void serve(int fd);
    Answer answerFor(const Request& r);
    Script nextScript();

    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    std::map<uint32_t, Handler> m_handlers;  // (port << 16 | reqNo); reqNo 0xFFFF for a whole port
    std::deque<Script> m_scripts;
    std::optional<Script> m_sticky;
    std::vector<Request> m_requests;
    std::vector<int> m_open;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

}  // namespace qor::peers
