/*
 * Serves byte ranges of in-memory files over connections that can carry many requests. An accept
 * thread starts one worker for each connection; the worker cuts complete requests out of the
 * received bytes, records them, and sends either the override's answer or the one normalAnswer
 * builds. The mutex guards the files, the override, the recorded requests and the lists of
 * descriptors and workers. Both loops poll in 50 ms steps so that they notice the stop flag, and
 * the destructor also shuts down open connections before it joins the workers.
 */
#include "tests/peers/http/RangeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qor::peers {

namespace {

// send may take part of the bytes, so it repeats until all are out. MSG_NOSIGNAL turns a closed
// peer into a false result instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Finds a header by its exact spelling, case included, and returns "" when it is absent. The
// leading CRLF keeps the name from matching inside another header or the request line. It adds 2
// and the colon 1, so the value of "Range" starts 8 characters after the match.
std::string headerValue(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    const size_t from = at + name.size() + 3;
    const size_t end = request.find("\r\n", from);
    std::string value = request.substr(from, end - from);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
}

}  // namespace

RangeHttpServer::RangeHttpServer(uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0) {
        ::close(listener_);
        // Back to -1 so that ok() reports the failure and the destructor does not close the
        // descriptor twice.
        listener_ = -1;
        return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

RangeHttpServer::~RangeHttpServer() {
    stop_ = true;
    // Once the acceptor has ended, open_ and workers_ no longer grow. The shutdown then wakes
    // workers blocked on a socket, and they are joined without the lock because serve takes it on
    // its way out.
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_) worker.join();
    if (listener_ >= 0) ::close(listener_);
}

void RangeHttpServer::put(const std::string& path, File file) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_[path] = std::move(file);
}

void RangeHttpServer::remove(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    files_.erase(path);
}

void RangeHttpServer::setOverride(Override fn) {
    std::lock_guard<std::mutex> guard(mutex_);
    override_ = std::move(fn);
}

std::vector<std::string> RangeHttpServer::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

// Takes the lock itself, so it must be called without it. The file is copied out, and a put or
// remove during the answer does not change the bytes being sent.
std::string RangeHttpServer::normalAnswer(const std::string& request) const {
    const size_t space = request.find(' ');
    const size_t space2 = space == std::string::npos ? std::string::npos : request.find(' ', space + 1);
    const std::string path = space2 == std::string::npos ? "" : request.substr(space + 1, space2 - space - 1);
    const std::string connection = closeEvery_ ? "close" : "keep-alive";
    File file;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto found = files_.find(path);
        if (found == files_.end()) {
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: " + connection + "\r\n\r\nnot found";
        }
        file = found->second;
    }
    const size_t total = file.bytes.size();
    size_t first = 0, last = total ? total - 1 : 0;
    int status = 200;
    const std::string range = headerValue(request, "Range");
    // For a file of 10 bytes, "bytes=2-5" gives first 2, last 5, "bytes 2-5/10" and a
    // Content-Length of 4. "bytes=4-" keeps last at 9, "bytes=8-99" is cut to 8-9, and
    // "bytes=10-12" starts past the end and gets 416.
    if (range.rfind("bytes=", 0) == 0) {
        const size_t dash = range.find('-');
        first = std::strtoull(range.c_str() + 6, nullptr, 10);
        if (dash != std::string::npos && dash + 1 < range.size()) last = std::strtoull(range.c_str() + dash + 1, nullptr, 10);
        if (first >= total || last < first) {
            return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(total) +
                   "\r\nContent-Length: 0\r\nConnection: " + connection + "\r\n\r\n";
        }
        last = std::min(last, total - 1);
        status = 206;
    }
    std::string answer = status == 206 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    if (status == 206)
        answer += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                  std::to_string(total) + "\r\n";
    if (!file.etag.empty()) answer += "ETag: " + file.etag + "\r\n";
    if (!file.lastModified.empty()) answer += "Last-Modified: " + file.lastModified + "\r\n";
    answer += "Content-Length: " + std::to_string(last - first + 1) + "\r\nConnection: " + connection + "\r\n\r\n";
    answer.append(file.bytes, first, last - first + 1);
    return answer;
}

void RangeHttpServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) continue;
        connections_++;
        std::lock_guard<std::mutex> guard(mutex_);
        // The descriptor is listed before its worker starts, so the destructor can reach each
        // running connection.
        open_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

void RangeHttpServer::serve(int fd) {
    // Holds what was received but not yet answered. Bytes after one request's blank line stay here
    // and begin the next, so requests sent back to back are answered in order.
    std::string pending;
    char chunk[4096];
    while (!stop_) {
        const size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready == 0) continue;
            const ssize_t n = ready > 0 ? ::recv(fd, chunk, sizeof chunk, 0) : -1;
            if (n <= 0) break;
            pending.append(chunk, static_cast<size_t>(n));
            continue;
        }
        const std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        Override fn;
        int index = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // The index is the number of requests recorded so far on all connections, so the first
            // gets 0. Taking it together with the push keeps it equal to the position in
            // requests().
            index = static_cast<int>(requests_.size());
            requests_.push_back(request);
            fn = override_;
        }
        // Runs without the lock, so an override may call normalAnswer, which takes it.
        std::optional<Answer> answer = fn ? fn(request, index) : std::nullopt;
        if (!answer) answer = Answer{normalAnswer(request), closeEvery_.load()};
        if (!sendAll(fd, answer->bytes) || answer->close) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    // Removal and close happen under one lock, so the destructor cannot shut down a number already
    // reused for another descriptor.
    std::lock_guard<std::mutex> guard(mutex_);
    std::erase(open_, fd);
    ::close(fd);
}

}  // namespace qor::peers
