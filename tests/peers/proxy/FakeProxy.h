#pragma once
// Fake proxies and an echo server on 127.0.0.1 (ephemeral ports) for the transport tests: HTTP
// CONNECT, SOCKS4, SOCKS4A, SOCKS5 and the "CONNECT "/"PROXYTO " relay lines, each with scripted
// answers and recording of what the client sent. A proxy that is told to reach any address other
// than the loopback one refuses, so no test traffic can leave the machine.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace peers {

// Serves connections on a loopback port with one thread each until Stop. Every derived class
// calls Stop in its destructor, before its Serve goes away.
class LoopbackServer {
public:
    virtual ~LoopbackServer();
    bool Start(uint16_t port = 0);  // 0: an ephemeral port; false when the port cannot be opened
    void Stop();
    // Closes every open connection at once and keeps listening: a site dropping its clients.
    void DropConnections();
    uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }
    // Connections being served now: accepted and not yet ended, with a thread, resting, or in the
    // watch thread's hands.
    int OpenConnections() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(workers_.size() + resting_.size()) + servingInWatch_;
    }
    // Off by default; set before Start. On, a server that supports it (SkepFamilyServer) serves a
    // connection on no thread of its own: a connection rests in the accept thread's watch, and
    // whenever bytes or its end come the watch thread serves it itself until it is idle again,
    // nothing in hand and nothing to read (only a connection whose serving ended while its client
    // keeps it open gets a thread, which waits for the client to go). LeakSanitizer (clang 14) scans
    // nothing of a thread whose system id an earlier thread of the process had (the ids come round
    // again after pid_max, within minutes on a busy machine) and reports all that thread alone
    // holds as leaked; a long run that checks for leaks between requests (a fuzz campaign's) then
    // meets only the watch thread, made at Start. Nor does such a run pay for a thread's making
    // and ending with each request, which under the sanitizers cost more than the request itself.
    // The price: connections are served one at a time, one request each before the next.
    void EndThreadsWhenIdle(bool on) { endIdle_ = on; }
    // Threads serving a connection now (a resting connection has none; the watch thread counts
    // while it serves one).
    int ServingThreads() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(workers_.size()) + servingInWatch_;
    }
    // Waits until the threads of the connections that have ended have ended too, so nothing such a
    // thread held outlives its connection's end (a fuzz input's work ends there).
    void JoinEndedConnections() {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(mutex_);
            ended.swap(ended_);
        }
        for (auto& t : ended) t.join();
    }
    // Requests a server that counts them is handling now: a client that has its answer can wait
    // until the handler has also let go of what it made for it (a fuzz input's work ends there).
    int Handling() const { return handling_.load(); }
    // Requests a server that counts them has handled to their end since it started.
    int Handled() const { return handled_.load(); }

protected:
    virtual void Serve(int socket) = 0;
    const std::atomic<bool>& StopFlag() const { return stopping_; }
    bool EndsThreadsWhenIdle() const { return endIdle_; }
    // Called by Serve just before it returns from a connection that is idle and stays open: the
    // connection rests without a thread, and Serve is called again on a new one when bytes or its
    // end come.
    void Rest(int socket);
    // Counts one request as being handled while it lives; declared before the request's own
    // objects, so it goes after them.
    class InHand {
    public:
        explicit InHand(LoopbackServer& server) : count_(server.handling_), done_(server.handled_) { ++count_; }
        ~InHand() {
            ++done_;
            --count_;
        }
        InHand(const InHand&) = delete;
        InHand& operator=(const InHand&) = delete;

    private:
        std::atomic<int>& count_;
        std::atomic<int>& done_;
    };

private:
    void AcceptLoop();
    // The accept loop of a server that ends idle threads: it also watches the resting connections.
    void WatchLoop();
    bool Accept();
    // Starts the thread that serves the connection; the mutex is held.
    void StartWorker(int socket);
    void Work(int socket);
    // Serves a connection on the watch thread until it rests or its serving ends; the mutex is not
    // held.
    void ServeInWatch(int socket);
    void Served(int socket);
    void Wake();

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> handling_{0};
    std::atomic<int> handled_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::map<int, std::thread> workers_;   // by socket, while its connection lasts
    std::vector<std::thread> ended_;       // workers whose connection ended, to be joined
    std::vector<int> sockets_;
    bool endIdle_ = false;
    std::vector<int> restAsked_;   // connections whose Serve is returning to rest
    std::vector<int> resting_;     // open connections without a thread
    int servingInWatch_ = 0;       // connections the watch thread is serving (0 or 1)
    int wake_[2] = {-1, -1};       // a pipe that wakes the watch when the resting set changes
};

// Echoes every byte back until the peer closes.
class EchoServer : public LoopbackServer {
public:
    ~EchoServer() override { Stop(); }

protected:
    void Serve(int socket) override;
};

class FakeProxy : public LoopbackServer {
public:
    enum class Kind { Http, Socks4, Socks4a, Socks5, Relay };

    struct Script {
        // HTTP: required "user:password" (empty: none; a missing or wrong one gets 407), status
        // line of the answer, extra bytes sent right after the answer's header.
        std::string httpCredentials;
        std::string httpStatus = "HTTP/1.1 200 Connection Established";
        std::string trailing;
        // SOCKS4 and SOCKS4A: reply code (90 granted, 91 refused).
        int socks4Reply = 90;
        // SOCKS5: method to choose (-1: 2 when a user is required and offered, else 0), required
        // user and password, status of the user check, reply code and bound address type.
        int socks5Method = -1;
        std::string socks5User, socks5Password;
        int socks5Reply = 0;
        int socks5BoundType = 1;
        // Relay: status line, and whether a second block with "IP:" and "Port:" lines follows.
        std::string relayStatus = "HTTP/1.1 200 Connection established";
        bool relaySecondBlock = false;
    };

    explicit FakeProxy(Kind kind) : kind_(kind) {}
    ~FakeProxy() override { Stop(); }
    Script& script() { return script_; }  // set before Start

    // The handshake bytes each connection sent, in order.
    std::vector<std::string> Requests();
    // The destinations the proxy was asked for ("host:port").
    std::vector<std::string> Targets();

protected:
    void Serve(int socket) override;

private:
    bool HandleHttp(int s, std::string* host, uint16_t* port, std::string* seen);
    bool HandleSocks4(int s, std::string* host, uint16_t* port, std::string* seen);
    bool HandleSocks5(int s, std::string* host, uint16_t* port, std::string* seen);
    bool HandleRelay(int s, std::string* host, uint16_t* port, std::string* seen);
    void Record(const std::string& seen, const std::string& target);

    const Kind kind_;
    Script script_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::string> targets_;
};

// Connects to 127.0.0.1 or ::1 only (host "localhost" included); -1 for anything else.
int ConnectLoopback(const std::string& host, uint16_t port);
// Copies bytes both ways until either side closes or stop is set.
void Pump(int a, int b, const std::atomic<bool>& stop);

}  // namespace peers
