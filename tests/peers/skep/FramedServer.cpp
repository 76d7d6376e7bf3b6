/*
 * Reads length-prefixed frames from a connection, records them and passes them to the handler for
 * their command, or echoes them when there is none. Serve runs this loop for one socket until the
 * peer or a shutdown ends it. Handlers answer through Conn, whose SendRaw writes at once or, while
 * Hold is on, queues the bytes for Release. The mutex guards sockets, handlers, requests and
 * queued answers, and socket writes happen outside it so that a slow client does not block the
 * rest.
 */
#include "tests/peers/skep/FramedServer.h"
#include "tests/peers/skep/LeBytes.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace peers {

namespace {
constexpr size_t kFramedHead = 12;
constexpr size_t kMaxBody = 16 << 20;  // refuses a length before it allocates

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s.push_back(static_cast<char>(v >> (8 * i)));
}
}  // namespace

// Body length, id, command, type and fragment take 4 + 4 + 2 + 1 + 1 bytes, the 12 of kFramedHead.
// Serve reads the same offsets, so both must change together.
std::string EncodeFrame(const Frame& f) {
    std::string s;
    Put32(s, static_cast<uint32_t>(f.body.size()));
    Put32(s, f.id);
    s.push_back(static_cast<char>(f.cmd));
    s.push_back(static_cast<char>(f.cmd >> 8));
    s.push_back(static_cast<char>(f.type));
    s.push_back(static_cast<char>(f.fragment));
    return s + f.body;
}

// How many bytes a reader needs in total: 12 until the head is there, then head plus body, such as
// 17 for a body of 5.
size_t FrameSize(const uint8_t* data, size_t ready) {
    if (ready < kFramedHead) return kFramedHead;
    return kFramedHead + Get32(data);
}

void FramedServer::Conn::SendRaw(const std::string& bytes) {
    {
        std::lock_guard lock(server_->mutex_);
        // Tested and queued under one lock, so an answer cannot enter the queue after Release has
        // emptied it.
        if (server_->hold_) {
            server_->held_.emplace_back(socket_, bytes);
            return;
        }
    }
    server_->Write(socket_, bytes);
}

// Only shuts down: recv in the serving loop then returns and Serve ends, while the descriptor
// stays valid until that point.
void FramedServer::Conn::Close() { ::shutdown(socket_, SHUT_RDWR); }

void FramedServer::Conn::Reset() {
    // Lingering for zero seconds makes the later close reset the connection instead of ending it
    // in order.
    linger lg{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    ::shutdown(socket_, SHUT_RD);
    // The close itself (with the RST) happens when the serving loop ends.
    ::shutdown(socket_, SHUT_RDWR);
}

void FramedServer::Write(int socket, const std::string& bytes) {
    if (split_) {
        for (char c : bytes) {
            // One byte per send lets the client meet a frame in pieces. MSG_NOSIGNAL turns a
            // closed peer into an error instead of a SIGPIPE that would end the process.
            if (::send(socket, &c, 1, MSG_NOSIGNAL) != 1) return;
        }
        return;
    }
    size_t sent = 0;
    // send may take only part of the bytes, so the rest is offered again.
    while (sent < bytes.size()) {
        ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void FramedServer::On(uint16_t cmd, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[cmd] = std::move(handler);
}

void FramedServer::Hold(bool on) {
    std::lock_guard lock(mutex_);
    hold_ = on;
}

void FramedServer::Release() {
    std::vector<std::pair<int, std::string>> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(held_);
        hold_ = false;
    }
    // One write per connection: the answers arrive coalesced.
    std::map<int, std::string> joined;
    // Appending in queue order keeps each connection's answers in the order they were given.
    for (auto& [s, bytes] : held) joined[s] += bytes;
    for (auto& [s, bytes] : joined) Write(s, bytes);
}

// Writes directly, so pushed frames go out even while answers are held.
void FramedServer::Push(const Frame& f) {
    std::vector<int> sockets;
    {
        std::lock_guard lock(mutex_);
        sockets = sockets_;
    }
    for (int s : sockets) Write(s, EncodeFrame(f));
}

void FramedServer::CloseAll() {
    // Kept locked throughout: Serve takes a socket off the list under this mutex before it is
    // closed, so the numbers seen here are still open.
    std::lock_guard lock(mutex_);
    for (int s : sockets_) ::shutdown(s, SHUT_RDWR);
}

std::vector<Frame> FramedServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t FramedServer::RequestCount() {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// n is the total recorded, not the number of new requests; false means the time ran out.
bool FramedServer::WaitRequests(size_t n, int ms) {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return requests_.size() >= n; });
}

// Counts connections being served now, so one that has ended no longer helps to reach n.
bool FramedServer::WaitServing(size_t n, int ms) {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return sockets_.size() >= n; });
}

void FramedServer::Serve(int socket) {
    {
        std::lock_guard lock(mutex_);
        sockets_.push_back(socket);
    }
    cond_.notify_all();
    // The socket is closed once this returns: Push and CloseAll must not reach its number then.
    struct Forget {
        FramedServer* server;
        int socket;
        ~Forget() {
            std::lock_guard lock(server->mutex_);
            std::erase(server->sockets_, socket);
        }
    } forget{this, socket};
    Conn conn(this, socket);
    std::string buf;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::recv(socket, chunk, sizeof(chunk), 0);
        if (n <= 0) return;
        buf.append(chunk, static_cast<size_t>(n));
        // One recv may bring several frames or part of one. With 20 bytes and a first body of 5,
        // this takes 17 and leaves 3 for the next recv to complete.
        for (;;) {
            auto* p = reinterpret_cast<const uint8_t*>(buf.data());
            if (buf.size() < kFramedHead) break;
            uint32_t len = Get32(p);
            if (len > kMaxBody) return;  // a length no request has: drop the connection
            if (buf.size() < kFramedHead + len) break;
            Frame f;
            f.id = Get32(p + 4);
            f.cmd = static_cast<uint16_t>(p[8] | (p[9] << 8));
            f.type = p[10];
            f.fragment = p[11];
            f.body.assign(buf, kFramedHead, len);
            // Invalidates p, so each field has been copied out by now.
            buf.erase(0, kFramedHead + len);
            // Copied so that it runs without the mutex; SendRaw locks it too, and a std::mutex
            // cannot be locked twice by one thread.
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(f);
                auto it = handlers_.find(f.cmd);
                if (it != handlers_.end()) handler = it->second;
            }
            // Waiters wake before the answer is made, so WaitRequests returning does not mean that
            // the client has been answered.
            cond_.notify_all();
            if (handler) {
                handler(conn, f);
            } else {
                Frame answer = f;
                answer.fragment = 100;
                conn.Send(answer);
            }
        }
    }
}

}  // namespace peers
