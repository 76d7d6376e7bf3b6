/*
 * Plays an HTTP, SOCKS4, SOCKS4a, SOCKS5 or relay proxy for loopback targets, on top of a general
 * connection server. The server has two modes: an accept thread that gives each connection its own
 * thread, or, with endIdle_ set, one watch thread that polls resting connections and serves them
 * itself. In both, a connection that Serve has left stays open until its client goes. The mutex
 * guards the socket, worker and resting lists, and Stop ends the accepting thread before it takes
 * those lists over. FakeProxy::Serve runs the handshake of its kind, then connects to the target
 * and pumps bytes both ways.
 */
#include "tests/peers/proxy/FakeProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace peers {

namespace {

// Returns false on an error or when the peer closes early. For n of 0 it succeeds without reading,
// which the SOCKS5 handler relies on for empty names and lists.
bool ReadExactly(int s, void* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::recv(s, static_cast<char*>(buf) + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Repeats until the kernel has taken all bytes; MSG_NOSIGNAL makes a vanished peer a false result
// rather than a SIGPIPE.
bool WriteAll(int s, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        ssize_t r = ::send(s, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

// Reads up to and including the first blank line, one byte at a time so nothing after the
// request is consumed.
bool ReadHeader(int s, std::string* out) {
    char c;
    while (out->size() < 8192) {
        if (::recv(s, &c, 1, 0) != 1) return false;
        out->push_back(c);
        if (out->size() >= 4 && out->compare(out->size() - 4, 4, "\r\n\r\n") == 0) return true;
    }
    return false;
}

// The terminating zero goes into seen but not into text, so the recorded request matches the wire
// while text is the plain name. Fails after 1024 characters without a zero.
bool ReadZeroTerminated(int s, std::string* text, std::string* seen) {
    char c;
    while (text->size() < 1024) {
        if (::recv(s, &c, 1, 0) != 1) return false;
        seen->push_back(c);
        if (c == 0) return true;
        text->push_back(c);
    }
    return false;
}

// Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:443" gives host "::1"
// and port 443. Text after the colon that is not a number gives port 0.
bool SplitHostPort(const std::string& text, std::string* host, uint16_t* port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    *host = text.substr(0, colon);
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    *port = static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1));
    return true;
}

// "host:port" from a first line "VERB host:port HTTP/1.1".
bool TargetOfLine(const std::string& header, std::string* host, uint16_t* port) {
    size_t sp1 = header.find(' ');
    if (sp1 == std::string::npos) return false;
    size_t sp2 = header.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) return false;
    return SplitHostPort(header.substr(sp1 + 1, sp2 - sp1 - 1), host, port);
}

// Three bytes form 24 bits, read out as four 6-bit indexes: "a:b" is 0x613A62, with indexes 24,
// 19, 41 and 34, so "YTpi". The uint8_t casts keep bytes above 127 from being sign-extended into
// their neighbours.
std::string Base64(const std::string& in) {
    static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    // One byte left over gives two characters and "==", so "a" becomes "YQ=="; two give three and
    // "=", so "ab" becomes "YWI=".
    if (i + 1 == in.size()) {
        uint32_t v = uint8_t(in[i]) << 16;
        out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

LoopbackServer::~LoopbackServer() { Stop(); }

// Port 0 lets the kernel choose, and getsockname reads the number back. The wake pipe is made last
// and just for the watch mode, so when an earlier step fails there is no pipe to close. It does
// not block, which lets the watch thread drain it until it is empty.
bool LoopbackServer::Start(uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    // A fixed port (the sandbox's) is still held by the last run's closed connections for a
    // minute; it may be bound again at once, as the other fake servers allow. The waiting
    // connections must carry the option too, so every listener sets it.
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof(a);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        (endIdle_ && ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread(endIdle_ ? &LoopbackServer::WatchLoop : &LoopbackServer::AcceptLoop, this);
    return true;
}

void LoopbackServer::AcceptLoop() {
    while (Accept()) {
    }
}

bool LoopbackServer::Accept() {
    int s = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A client that gave up before being accepted, or an interrupting signal, does not end the
    // loop. Other errors do, among them the one that follows Stop shutting down the listener.
    if (s < 0) return errno == EINTR || errno == ECONNABORTED || errno == EAGAIN;
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(s);
            return false;
        }
        connections_++;
        sockets_.push_back(s);
        // Started under the lock, so the new thread cannot look for its entry in workers_ before
        // it is there.
        StartWorker(s);
        ended.swap(ended_);
    }
    // Reaps the threads of connections that have ended since the last accept, so a long run does
    // not pile them up until Stop.
    for (auto& t : ended) t.join();
    return true;
}

// Sleeps in poll without a time limit, so an idle server uses no processor time; a new client,
// bytes on a resting connection or the wake pipe ends the sleep. Connections are served one after
// another on this thread, so a long Serve delays the others and new clients.
void LoopbackServer::WatchLoop() {
    std::vector<pollfd> watched;
    for (;;) {
        // Built afresh each round: entry 0 is the listener, entry 1 the wake pipe, and the resting
        // connections follow from 2, which is why the scan below starts there.
        watched.assign({{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}});
        {
            std::lock_guard lock(mutex_);
            for (int s : resting_) watched.push_back({s, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
        if (stopping_) return;
        // Empties the pipe, otherwise the next poll would return at once. Several wakes collapse
        // into one round, which is enough because the resting list is read anew.
        if (watched[1].revents) {
            char drained[64];
            while (::read(wake_[0], drained, sizeof drained) > 0) {
            }
        }
        std::vector<std::thread> ended;
        std::vector<int> woken;
        {
            std::lock_guard lock(mutex_);
            for (size_t i = 2; i < watched.size(); ++i) {
                const int s = watched[i].fd;
                if (!watched[i].revents || std::find(resting_.begin(), resting_.end(), s) == resting_.end()) continue;
                // Taken out of the resting list before serving, so the next round polls it again
                // only if Serve asked for that.
                std::erase(resting_, s);
                woken.push_back(s);
                ++servingInWatch_;
            }
            ended.swap(ended_);
        }
        for (auto& t : ended) t.join();
        for (int s : woken) ServeInWatch(s);
        if (watched[0].revents) {
            // A new connection rests until its first bytes come.
            const int s = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (s < 0) {
                if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) return;
                continue;
            }
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(s);
                return;
            }
            connections_++;
            sockets_.push_back(s);
            resting_.push_back(s);
        }
    }
}

// Serve either called Rest, and the connection goes back to be polled, or it is finished with it.
// The request to rest is removed in both cases, also while stopping, so it cannot apply to a later
// connection with the same number.
void LoopbackServer::ServeInWatch(int s) {
    // Each connection woken with this one counts as served until its turn comes.
    Serve(s);
    {
        std::lock_guard lock(mutex_);
        --servingInWatch_;
        if (auto asked = std::find(restAsked_.begin(), restAsked_.end(), s); asked != restAsked_.end()) {
            restAsked_.erase(asked);
            if (!stopping_) {
                resting_.push_back(s);
                return;
            }
        }
    }
    // Serve has left the connection: it is closed once its client has gone, at once when the
    // client has gone already, else on a thread that waits for that.
    char discarded[4096];
    ssize_t got;
    // Looks without waiting: 0 means the client has gone and the socket can be closed now, while
    // EAGAIN means it is still there and needs a thread to wait for its end.
    while ((got = ::recv(s, discarded, sizeof discarded, MSG_DONTWAIT)) > 0) {
    }
    std::lock_guard lock(mutex_);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !stopping_) {
        StartWorker(s);
        return;
    }
    if (stopping_) return;  // Stop has taken the socket and closes it
    std::erase(sockets_, s);
    ::close(s);
}

// Call with the mutex held. The descriptor is the key, so an earlier worker for the same number
// must have left the map first; Served ensures this by erasing the entry before it closes the
// socket.
void LoopbackServer::StartWorker(int s) { workers_.emplace(s, std::thread(&LoopbackServer::Work, this, s)); }

void LoopbackServer::Work(int s) {
    // A server that ends its threads when idle serves on its watch thread; a thread of its own
    // only waits for the client of a connection whose serving ended.
    if (!endIdle_) Serve(s);
    {
        std::lock_guard lock(mutex_);
        if (auto asked = std::find(restAsked_.begin(), restAsked_.end(), s); asked != restAsked_.end()) {
            restAsked_.erase(asked);
            auto worker = workers_.find(s);
            if (worker != workers_.end() && !stopping_) {
                ended_.push_back(std::move(worker->second));
                workers_.erase(worker);
                resting_.push_back(s);
                Wake();
                return;
            }
        }
    }
    // A connection Serve has left (a server that stops answering, or drops it) stays open as it
    // was until its client goes: only then is it closed.
    char discarded[4096];
    while (::recv(s, discarded, sizeof discarded, 0) > 0) {
    }
    Served(s);
}

// Called for a connection while it is being served. It just notes the wish, which is acted on
// after Serve has returned, so the connection is not polled while Serve still reads from it.
void LoopbackServer::Rest(int s) {
    std::lock_guard lock(mutex_);
    restAsked_.push_back(s);
}

// One byte makes the pipe readable and so ends the watch thread's poll. If the pipe is full the
// write fails without blocking, and the bytes already there wake the thread just the same.
void LoopbackServer::Wake() {
    if (wake_[1] >= 0) {
        const char one = 1;
        (void)!::write(wake_[1], &one, 1);
    }
}

void LoopbackServer::Served(int s) {
    // A server that runs long (a fuzz campaign's, the sandbox's) meets many clients: each
    // connection's socket and thread go once its client has gone, not at Stop. Stop, once begun,
    // has taken both and ends them itself.
    std::lock_guard lock(mutex_);
    auto worker = workers_.find(s);
    // No entry means Stop has swapped the map out and will join this thread and close its socket.
    if (worker == workers_.end()) return;
    // A thread cannot join itself, so its handle moves to ended_ for the accepting thread or Stop
    // to join.
    ended_.push_back(std::move(worker->second));
    workers_.erase(worker);
    std::erase(sockets_, s);
    ::close(s);
}

void LoopbackServer::Stop() {
    // A second call returns at once, so the destructor may follow an explicit Stop.
    if (stopping_.exchange(true)) return;
    // Shutting down the listener, rather than closing it, wakes a blocked accept or poll while the
    // descriptor number stays reserved until the thread has been joined.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    {
        std::lock_guard lock(mutex_);
        // The watch thread may be serving a connection itself.
        if (endIdle_)
            for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
        Wake();
    }
    // Must come before the lists are taken: once this thread has ended, no connection or worker
    // can be added to them.
    if (acceptThread_.joinable()) acceptThread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    std::map<int, std::thread> workers;
    std::vector<std::thread> ended;
    std::vector<int> sockets;
    {
        // Swapped into locals because the workers need the mutex to finish. Those that reach
        // Served now find no entry and leave the socket alone.
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
        ended.swap(ended_);
        sockets.swap(sockets_);
        resting_.clear();
    }
    // The shutdown ends the recv of each worker, and the sockets are closed after the joins, so no
    // running worker holds a number that could be reused.
    for (int s : sockets) ::shutdown(s, SHUT_RDWR);
    for (auto& [s, t] : workers) t.join();
    for (auto& t : ended) t.join();
    for (int s : sockets) ::close(s);
    for (int& end : wake_) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

void LoopbackServer::DropConnections() {
    // A descriptor stays open until its worker has ended, so a worker still reading one sees its
    // end, never a number reused by another connection. A resting connection's end wakes the
    // watch, which gives it a thread to see it.
    std::lock_guard lock(mutex_);
    for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
}

void EchoServer::Serve(int s) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(s, buf, sizeof(buf), 0);
        if (n <= 0) return;
        if (!WriteAll(s, std::string(buf, static_cast<size_t>(n)))) return;
    }
}

// Connects to this machine alone: a host other than the three loopback spellings gives -1, as does
// a refused connection. "localhost" means the IPv4 address here. The caller owns the returned
// descriptor.
int ConnectLoopback(const std::string& host, uint16_t port) {
    sockaddr_storage ss{};
    socklen_t len;
    if (host == "127.0.0.1" || host == "localhost") {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof(*a);
    } else if (host == "::1") {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        a->sin6_addr = in6addr_loopback;
        len = sizeof(*a);
    } else {
        return -1;
    }
    int s = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Copies in both directions until either side ends or fails, or stop is set, which is noticed
// within about 50 ms while idle. It closes neither descriptor.
void Pump(int a, int b, const std::atomic<bool>& stop) {
    char buf[65536];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    while (!stop) {
        int r = ::poll(fds, 2, 50);
        if (r < 0 && errno != EINTR) return;
        for (int i = 0; i < 2; i++) {
            // POLLHUP and POLLERR count as readable so that recv reports the end; skipping them
            // would make poll return again at once, over and over.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(fds[i].fd, buf, sizeof(buf), 0);
            if (n <= 0) return;
            if (!WriteAll(fds[1 - i].fd, std::string(buf, static_cast<size_t>(n)))) return;
        }
    }
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> FakeProxy::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> FakeProxy::Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
}

// Both lists grow under one lock, so a request and its target share an index. An empty target
// marks a handshake that ended before a target was named.
void FakeProxy::Record(const std::string& seen, const std::string& target) {
    std::lock_guard lock(mutex_);
    requests_.push_back(seen);
    targets_.push_back(target);
}

// A handler returns true once it has sent a success answer and set host and port. On false the
// connection is left as it is, and the base class keeps it open until the client goes.
void FakeProxy::Serve(int s) {
    std::string host, seen;
    uint16_t port = 0;
    bool ok = false;
    switch (kind_) {
    case Kind::Http: ok = HandleHttp(s, &host, &port, &seen); break;
    case Kind::Socks4:
    case Kind::Socks4a: ok = HandleSocks4(s, &host, &port, &seen); break;
    case Kind::Socks5: ok = HandleSocks5(s, &host, &port, &seen); break;
    case Kind::Relay: ok = HandleRelay(s, &host, &port, &seen); break;
    }
    if (!ok) return;
    int target = ConnectLoopback(host, port);  // connected before the success answer went out
    if (target < 0) return;
    Pump(s, target, StopFlag());
    ::close(target);
}

bool FakeProxy::HandleHttp(int s, std::string* host, uint16_t* port, std::string* seen) {
    if (!ReadHeader(s, seen) || !TargetOfLine(*seen, host, port)) return false;
    // Recorded before the credentials are checked, so a request answered with 407 is on record
    // too.
    Record(*seen, *host + ":" + std::to_string(*port));
    // Looks for the exact header text: credentials "a:b" must appear as "Proxy-Authorization:
    // Basic YTpi". Empty scripted credentials accept a request with or without the header.
    if (!script_.httpCredentials.empty() &&
        seen->find("Proxy-Authorization: Basic " + Base64(script_.httpCredentials) + "\r\n") == std::string::npos) {
        WriteAll(s, "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        return false;
    }
    // The probe decides between 502 and the scripted status and is closed again. Serve opens a
    // second connection for the tunnel, so the target sees two.
    int probe = ConnectLoopback(*host, *port);
    if (probe < 0) {
        WriteAll(s, "HTTP/1.1 502 Bad Gateway\r\n\r\n");
        return false;
    }
    ::close(probe);
    // The trailing bytes go out in the same write as the header, so the client may receive them in
    // one read and has to treat them as tunnel data.
    WriteAll(s, script_.httpStatus + "\r\nProxy-Agent: fake\r\n\r\n" + script_.trailing);
    // The space after 200 is part of the test: "HTTP/1.1 200 OK" opens the tunnel, a status line
    // that ends in "200" does not.
    return script_.httpStatus.find(" 200 ") != std::string::npos;
}

// The 8 fixed bytes are version, command, port and IPv4 address, the port high byte first: 0x1F
// 0x90 is 8080. The user text follows and is recorded, but does not affect the reply.
bool FakeProxy::HandleSocks4(int s, std::string* host, uint16_t* port, std::string* seen) {
    unsigned char head[8];
    if (!ReadExactly(s, head, 8)) return false;
    seen->assign(reinterpret_cast<char*>(head), 8);
    std::string user, name;
    if (head[0] != 4 || !ReadZeroTerminated(s, &user, seen)) return false;
    *port = static_cast<uint16_t>((head[2] << 8) | head[3]);
    // An address 0.0.0.x with x not zero is the SOCKS4a sign that a host name follows the user
    // text, so the name must be read after it.
    bool socks4a = head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0;
    if (socks4a) {
        if (!ReadZeroTerminated(s, &name, seen)) return false;
        *host = name;
    } else {
        char text[32];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", head[4], head[5], head[6], head[7]);
        *host = text;
    }
    Record(*seen, *host + ":" + std::to_string(*port));
    int reply = script_.socks4Reply;
    // 90 grants and 91 refuses. A request in the form of the other kind, an address to a SOCKS4a
    // proxy or a name to a SOCKS4 one, is refused even when the script grants.
    if (reply == 90 && (socks4a != (kind_ == Kind::Socks4a))) reply = 91;
    const unsigned char answer[8] = {0, static_cast<unsigned char>(reply), 0, 0, 0, 0, 0, 0};
    WriteAll(s, std::string(reinterpret_cast<const char*>(answer), 8));
    return reply == 90;
}

// Runs in the order the protocol sets: method choice, optional password exchange, then the request
// with its address. Each part is added to seen as it is read, so the record holds the client's
// bytes in wire order.
bool FakeProxy::HandleSocks5(int s, std::string* host, uint16_t* port, std::string* seen) {
    unsigned char head[2];
    if (!ReadExactly(s, head, 2) || head[0] != 5) return false;
    std::string methods(head[1], '\0');
    if (!ReadExactly(s, methods.data(), methods.size())) return false;
    seen->assign(reinterpret_cast<char*>(head), 2);
    *seen += methods;
    int method = script_.socks5Method;
    // A negative scripted method means choose: 2, user and password, when a user is scripted and
    // the client offered it; 0xFF, none acceptable, when it was not offered; 0 when no user is
    // scripted. A scripted value of 0 or more is sent whatever the client offered.
    if (method < 0) {
        bool wantsUser = !script_.socks5User.empty();
        method = wantsUser ? (methods.find('\x02') != std::string::npos ? 2 : 0xFF) : 0;
    }
    WriteAll(s, std::string{'\x05', static_cast<char>(method)});
    if (method == 2) {
        // The exchange has its own version byte, then a length byte before the user and another
        // before the password, so both may be empty. The answer's second byte is 0 for success.
        unsigned char ver[2];
        if (!ReadExactly(s, ver, 2)) return false;
        std::string user(ver[1], '\0');
        unsigned char plen;
        if (!ReadExactly(s, user.data(), user.size()) || !ReadExactly(s, &plen, 1)) return false;
        std::string pass(plen, '\0');
        if (!ReadExactly(s, pass.data(), pass.size())) return false;
        *seen += std::string(reinterpret_cast<char*>(ver), 2) + user + static_cast<char>(plen) + pass;
        bool good = user == script_.socks5User && pass == script_.socks5Password;
        WriteAll(s, std::string{'\x01', good ? '\x00' : '\x01'});
        if (!good) {
            Record(*seen, "");
            return false;
        }
    } else if (method != 0) {
        // With any other method there is no exchange to carry on, so the attempt is recorded
        // without a target and ends here.
        Record(*seen, "");
        return false;
    }
    unsigned char req[4];
    if (!ReadExactly(s, req, 4)) return false;
    *seen += std::string(reinterpret_cast<char*>(req), 4);
    // The fourth byte gives the form of the address, and with it the number of bytes to read: 4
    // for type 1, 16 for type 4, and a length byte plus that many for type 3.
    if (req[3] == 1) {
        unsigned char a[4];
        if (!ReadExactly(s, a, 4)) return false;
        *seen += std::string(reinterpret_cast<char*>(a), 4);
        char text[32];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        *host = text;
    } else if (req[3] == 4) {
        unsigned char a[16];
        if (!ReadExactly(s, a, 16)) return false;
        *seen += std::string(reinterpret_cast<char*>(a), 16);
        char text[64];
        ::inet_ntop(AF_INET6, a, text, sizeof(text));
        *host = text;
    } else if (req[3] == 3) {
        unsigned char n;
        if (!ReadExactly(s, &n, 1)) return false;
        std::string name(n, '\0');
        if (!ReadExactly(s, name.data(), name.size())) return false;
        *seen += static_cast<char>(n) + name;
        *host = name;
    } else {
        return false;
    }
    unsigned char p[2];
    if (!ReadExactly(s, p, 2)) return false;
    *seen += std::string(reinterpret_cast<char*>(p), 2);
    *port = static_cast<uint16_t>((p[0] << 8) | p[1]);
    Record(*seen, *host + ":" + std::to_string(*port));

    // A scripted failure goes out without touching the target. A scripted 0 still depends on the
    // probe, so a target that cannot be reached gives 5.
    int reply = script_.socks5Reply;
    if (reply == 0) {
        int probe = ConnectLoopback(*host, *port);
        if (probe < 0) {
            reply = 5;  // connection refused (or not a loopback destination)
        } else {
            ::close(probe);
        }
    }
    // The bound address that follows must have the length its type announces, or the client would
    // misjudge where tunnel data begins. The whole answer is 22 bytes for type 4, 16 for type 3
    // with "localhost", and 10 for type 1.
    std::string answer{'\x05', static_cast<char>(reply), '\x00', static_cast<char>(script_.socks5BoundType)};
    if (script_.socks5BoundType == 4) {
        answer += std::string(15, '\0') + '\x01';
    } else if (script_.socks5BoundType == 3) {
        answer += std::string("\x09localhost", 10);
    } else {
        // The explicit length is needed because the zero bytes would otherwise end the string
        // after its first character.
        answer += std::string("\x7f\x00\x00\x01", 4);
    }
    // The bound port is fixed at 8080, high byte first, whatever the target's port is.
    answer += std::string("\x1f\x90", 2);
    WriteAll(s, answer);
    return reply == 0;
}

// Takes the target from the first line, as the HTTP kind does, but checks no credentials. A failed
// probe replaces the scripted status with 502.
bool FakeProxy::HandleRelay(int s, std::string* host, uint16_t* port, std::string* seen) {
    if (!ReadHeader(s, seen) || !TargetOfLine(*seen, host, port)) return false;
    Record(*seen, *host + ":" + std::to_string(*port));
    int probe = ConnectLoopback(*host, *port);
    std::string status = probe < 0 ? "HTTP/1.1 502 Bad Gateway" : script_.relayStatus;
    if (probe >= 0) ::close(probe);
    std::string answer = status + "\r\n\r\n";
    // The second block follows the blank line of the first, so a client that expects it has to
    // read up to a second blank line before tunnel data begins.
    if (script_.relaySecondBlock) answer += "IP: 127.0.0.1\r\nPort: " + std::to_string(*port) + "\r\n\r\n";
    WriteAll(s, answer);
    return probe >= 0 && status.find(" 200 ") != std::string::npos;
}

}  // namespace peers
