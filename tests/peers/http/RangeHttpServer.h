#pragma once
// A download host on 127.0.0.1 that serves byte ranges of files it holds, as the version
// server's download hosts do: "Range: bytes=a-b" gets 206 with Content-Range, Content-Length and
// the file's ETag (or Last-Modified), and the connection stays open for the next range unless the
// test asks for "Connection: close". Every request is recorded byte for byte, and a test can
// replace any answer with bytes of its own (a missing Content-Length, a short body, a body longer
// than announced, a drop halfway).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qor::peers {

class RangeHttpServer {
public:
    struct File {
        std::string bytes;
        std::string etag;          // sent as "ETag" when not empty
        std::string lastModified;  // sent as "Last-Modified" when not empty
    };
    // An answer in place of the normal one: these bytes, then the connection closed when asked.
    struct Answer {
        std::string bytes;
        bool close = false;
    };
    // Called for every request (its raw bytes and its index from 0); nullopt keeps the normal answer.
    using Override = std::function<std::optional<Answer>(const std::string& request, int index)>;

    explicit RangeHttpServer(uint16_t port = 0);
    ~RangeHttpServer();
    RangeHttpServer(const RangeHttpServer&) = delete;
    RangeHttpServer& operator=(const RangeHttpServer&) = delete;

    bool ok() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", the host text of a download URL.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    void put(const std::string& path, File file);
    void remove(const std::string& path);
    void setOverride(Override fn);
    // Every answer carries "Connection: close" (and the connection is closed) when set.
    void setCloseEveryAnswer(bool close) { closeEvery_ = close; }

    std::vector<std::string> requests() const;
    int connections() const { return connections_.load(); }

    // The normal answer to a raw request (also for tests that build an answer from it).
    std::string normalAnswer(const std::string& request) const;

private:
    void acceptLoop();
    void serve(int fd);

    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closeEvery_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    Override override_;
    std::vector<std::string> requests_;
    std::vector<int> open_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace qor::peers
