// The HTTP range downloader against a local download host: the request's bytes, the answer's
// header, keep-alive and "Connection: close", the failures (each dropping the connection), the
// cap on Content-Length, stop and restart with the queue kept, and the destructor.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SessionManager/Upgrade/CHttpDownFile.h"
#include "SessionManager/Upgrade/HttpRangeHead.h"
#include "clib/CSysRSManager.h"
#include "tests/peers/http/RangeHttpServer.h"

using namespace qor::mobile;
using qor::peers::RangeHttpServer;
using namespace std::chrono_literals;

namespace {

// Keeps one notification as owned copies, so the tests can compare it after the callback has
// returned. Tests queue ranges with AddTask, wait until the recorder has enough results and then
// check them against the server's file and its count of connections. RangeNotify fills the fields
// by position, so their order must match its braces.
struct Result {
    uint32_t id;
    std::string path;
    int code;
    std::string tag;
    int total;
    std::string data;
};

// Records every notification; a test may act inside one through `then`.
struct DownloadRecorder : CDownNotify {
    // The result is stored and the action copied under the lock, but the action runs after the
    // lock is released: the mutex is not recursive, so an action that called all() or waitFor()
    // would otherwise block itself.
    void RangeNotify(uint32_t id, const char* path, int code, const char* tag, int total, const void* data,
                     int length) override {
        Result r{id, path, code, tag, total, std::string(static_cast<const char*>(data), size_t(length))};
        std::function<void(const Result&)> action;
        {
            std::lock_guard<std::mutex> guard(mutex);
            results.push_back(r);
            action = then;
        }
        if (action) action(r);
        changed.notify_all();
    }
    // Counts all results since the recorder was made, as none are removed: waitFor(2) after
    // waitFor(1) waits for one more. It returns at once if they are already there, and false when
    // the limit passes.
    bool waitFor(size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return results.size() >= count; });
    }
    std::vector<Result> all() {
        std::lock_guard<std::mutex> guard(mutex);
        return results;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Result> results;
    std::function<void(const Result&)> then;
};

// The second term keeps blocks of 256 bytes from being equal, so data from a wrong offset shows
// up. Byte 0 is 0, but byte 61440, where the second range starts, is 61440 / 251 = 244, since
// 61440 * 131 is a multiple of 256.
std::string DownloadPattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The downloader is a local of each test and holds pointers to these members. It is therefore
// destroyed first, while the recorder it may still notify exists.
struct Downloads : ::testing::Test {
    CSysRSManager rsm;
    RangeHttpServer server;
    DownloadRecorder recorder;
    std::string file = DownloadPattern(200000);
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        server.put("/pkg.zip", {file, "\"v1-etag\"", ""});
    }
};

TEST(HttpRangeHead, RequestBytesPortsAndHeaderValues) {
    // The last two arguments are offset and length, while the end of an HTTP range is inclusive:
    // 61440 + 61440 - 1 = 122879.
    EXPECT_EQ(http_range::BuildRequest("example.com:8080", "/a/pkg.zip", 61440, 61440),
              "GET /a/pkg.zip HTTP/1.1\r\n"
              "Host: example.com:8080\r\n"
              "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n"
              "User-Agent: GeneralDownloadApplication\r\n"
              "Connection: keep-alive\r\n"
              "Range: bytes=61440-122879\r\n\r\n");
    // Offsets past 2 GiB are written unsigned.
    EXPECT_NE(http_range::BuildRequest("h", "/f", 3000000000u, 10).find("Range: bytes=3000000000-3000000009\r\n"),
              std::string::npos);

    // No colon means port 80; a port that is not a whole number from 1 to 65535 gives 0. So 70000
    // must not wrap round to 4464, and "8x" is not read as 8. The name is cut at the colon in
    // either case.
    const struct {
        const char* host;
        uint16_t port;
        const char* name;
    } hosts[] = {{"example.com:8080", 8080, "example.com"}, {"example.com", 80, "example.com"},
                 {"h:0", 0, "h"},  {"h:70000", 0, "h"},  {"h:8x", 0, "h"}, {"h:", 0, "h"}};
    for (const auto& c : hosts) {
        EXPECT_EQ(http_range::HostPort(c.host), c.port) << c.host;
        EXPECT_EQ(http_range::HostName(c.host), c.name) << c.host;
    }

    // The total comes from Content-Range, after the slash, and stays 0 without it, even when
    // Content-Length is there. The tag is the ETag or else Last-Modified. A length that is
    // negative or has trailing letters counts as absent, and "Close" matches whatever its case and
    // the spaces around it.
    const struct {
        const char* header;
        int status;
        const char* tag;
        int64_t total;
        bool hasLength;
        bool closes;
    } heads[] = {
        {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-61439/200000\r\nETag: \"x\"\r\nContent-Length: 61440\r\n\r", 206,
         "\"x\"", 200000, true, false},
        {"HTTP/1.1 200 OK\r\nLast-Modified: Tue, 1 Dec 2026\r\nContent-Length: 5\r\nConnection:  Close \r\n\r", 200,
         "Tue, 1 Dec 2026", 0, true, true},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r", 200, "", 0, false, false},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 12x\r\nETag: a\r\n\r", 404, "a", 0, false, false},
        {"garbage", 0, "", 0, false, false},
    };
    for (const auto& c : heads) {
        const http_range::RangeHead head = http_range::ReadHead(c.header);
        EXPECT_EQ(head.status, c.status) << c.header;
        EXPECT_EQ(head.entityTag, c.tag) << c.header;
        EXPECT_EQ(head.total, c.total) << c.header;
        EXPECT_EQ(head.hasLength, c.hasLength) << c.header;
        EXPECT_EQ(head.closes, c.closes) << c.header;
    }
}

TEST_F(Downloads, RangesOfOneHostShareAKeptConnection) {
    CHttpDownFile down(&recorder, &rsm, 0);
    EXPECT_EQ(down.AddTask(server.host().c_str(), "/pkg.zip", 0, 61440), 1u);
    ASSERT_TRUE(recorder.waitFor(1));
    // Added only after the first answer has been reported, so the connection must outlive an empty
    // queue for the server to count just one.
    EXPECT_EQ(down.AddTask(server.host().c_str(), "/pkg.zip", 61440, 61440), 2u);
    ASSERT_TRUE(recorder.waitFor(2));
    const auto results = recorder.all();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(results[i].id, uint32_t(i + 1));
        EXPECT_EQ(results[i].path, "/pkg.zip");
        EXPECT_EQ(results[i].code, 206);
        EXPECT_EQ(results[i].tag, "\"v1-etag\"");
        EXPECT_EQ(results[i].total, 200000);
        EXPECT_EQ(results[i].data, file.substr(size_t(i) * 61440, 61440));
    }
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0], http_range::BuildRequest(server.host(), "/pkg.zip", 0, 61440));
}

TEST_F(Downloads, LargeBodyIsCompletedAndCloseReconnects) {
    const std::string big = DownloadPattern(3 * 1024 * 1024);
    server.put("/big.bin", {big, "", "Tue, 01 Dec 2026 10:00:00 GMT"});
    // With the server closing after each answer, the second task has to connect anew, hence two
    // connections below.
    server.setCloseEveryAnswer(true);
    CHttpDownFile down(&recorder, &rsm, 0);
    down.AddTask(server.host().c_str(), "/big.bin", 0, uint32_t(big.size()));
    ASSERT_TRUE(recorder.waitFor(1));
    down.AddTask(server.host().c_str(), "/missing", 0, 10);
    ASSERT_TRUE(recorder.waitFor(2));
    const auto results = recorder.all();
    EXPECT_EQ(results[0].data, big);
    // This file was put without an ETag, so its Last-Modified date serves as the tag.
    EXPECT_EQ(results[0].tag, "Tue, 01 Dec 2026 10:00:00 GMT");
    // An error status is passed on with its body; it is the caller's to judge.
    EXPECT_EQ(results[1].code, 404);
    EXPECT_EQ(results[1].data, "not found");
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(Downloads, BrokenAnswersFailAndNeverSpillIntoTheNext) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nGOOD";
    // Code -1 stands for a body cut off by the peer, -2 for an answer refused because of its
    // header. The 4000000000 case must fail on the announced size alone: only two bytes follow and
    // the connection stays open.
    const struct {
        const char* what;
        std::string answer;
        bool close;
        int code;
        const char* text;
    } cases[] = {
        {"no Content-Length", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nbody", false, -2, "包内没有Content-Length字段"},
        {"short body then close", "HTTP/1.1 206 P\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'x'), true, -1,
         "HeaderSize="},
        {"peer-chosen size", "HTTP/1.1 206 P\r\nContent-Length: 4000000000\r\n\r\nxx", false, -2, "数据包过大"},
        {"no header end", std::string(70000, 'h'), false, -2, ""},
    };
    for (const auto& c : cases) {
        RangeHttpServer host;
        // Only the first request gets the broken answer. A new server for each case starts the
        // index at 0 again and keeps the connection count to that case.
        host.setOverride([&](const std::string&, int index) -> std::optional<RangeHttpServer::Answer> {
            if (index == 0) return RangeHttpServer::Answer{c.answer, c.close};
            return RangeHttpServer::Answer{ok, false};
        });
        DownloadRecorder seen;
        CHttpDownFile down(&seen, &rsm, 0);
        down.AddTask(host.host().c_str(), "/f", 0, 100);
        ASSERT_TRUE(seen.waitFor(1)) << c.what;
        down.AddTask(host.host().c_str(), "/f", 0, 100);
        ASSERT_TRUE(seen.waitFor(2)) << c.what;
        const auto results = seen.all();
        EXPECT_EQ(results[0].code, c.code) << c.what;
        // A failure carries no tag and no total, and the data holds a message instead of the body.
        EXPECT_EQ(results[0].tag, "") << c.what;
        EXPECT_EQ(results[0].total, 0) << c.what;
        EXPECT_NE(results[0].data.find(c.text), std::string::npos) << c.what << ": " << results[0].data;
        EXPECT_EQ(results[1].code, 200) << c.what;
        EXPECT_EQ(results[1].data, "GOOD") << c.what;
        // The connection is dropped even where the host left it open. Otherwise unread bytes, such
        // as the "body" of the first case, would be taken for the start of the next answer.
        EXPECT_EQ(host.connections(), 2) << c.what;
    }
}

TEST_F(Downloads, MoreThanAnnouncedIsCutAndTheConnectionDropped) {
    server.setOverride([](const std::string&, int index) -> std::optional<RangeHttpServer::Answer> {
        // Nine bytes follow a length of 4. "GOOD" is delivered, and "EXTRA" must not become the
        // head of the second answer.
        if (index == 0) return RangeHttpServer::Answer{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nGOODEXTRA", false};
        return std::nullopt;
    });
    CHttpDownFile down(&recorder, &rsm, 0);
    down.AddTask(server.host().c_str(), "/pkg.zip", 0, 100);
    ASSERT_TRUE(recorder.waitFor(1));
    down.AddTask(server.host().c_str(), "/pkg.zip", 0, 100);
    ASSERT_TRUE(recorder.waitFor(2));
    const auto results = recorder.all();
    EXPECT_EQ(results[0].data, "GOOD");
    EXPECT_EQ(results[1].data, file.substr(0, 100));
    EXPECT_EQ(server.connections(), 2);
}

TEST_F(Downloads, UnreachableHostAndZeroLength) {
    CHttpDownFile down(&recorder, &rsm, 0);
    // An empty range is refused with 0, which is never a task's number as those start at 1. It
    // brings no notification, so the wait below counts only the other two tasks.
    EXPECT_EQ(down.AddTask(server.host().c_str(), "/pkg.zip", 0, 0), 0u);
    down.AddTask("127.0.0.1:1", "/pkg.zip", 0, 10);
    // The port cannot be parsed and becomes 0; the task then fails in the same way as one whose
    // host refuses the connection.
    down.AddTask("127.0.0.1:notaport", "/pkg.zip", 0, 10);
    ASSERT_TRUE(recorder.waitFor(2));
    for (const Result& r : recorder.all()) {
        EXPECT_EQ(r.code, -2);
        EXPECT_EQ(r.data, "连接无效!!");
    }
}

TEST_F(Downloads, StopKeepsTheQueueForTheNextStart) {
    CHttpDownFile down(&recorder, &rsm, 0);
    // Stop is called from inside the notification, so it cannot wait for that notification to end.
    recorder.then = [&](const Result& r) {
        if (r.id == 1) down.Stop();
    };
    down.AddTask(server.host().c_str(), "/pkg.zip", 0, 10);
    down.AddTask(server.host().c_str(), "/pkg.zip", 10, 10);
    ASSERT_TRUE(recorder.waitFor(1));
    // This wait is meant to run out: 300 ms without a second result show that the queued task was
    // left alone.
    EXPECT_FALSE(recorder.waitFor(2, 300ms));
    EXPECT_TRUE(down.IsStopped());
    EXPECT_EQ(down.QueuedCount(), 1u);
    recorder.then = nullptr;
    // AddTask is enough to start again, and the task kept from before the stop goes first: id 2,
    // then id 3.
    down.AddTask(server.host().c_str(), "/pkg.zip", 20, 10);
    ASSERT_TRUE(recorder.waitFor(3));
    const auto results = recorder.all();
    EXPECT_EQ(results[1].id, 2u);
    EXPECT_EQ(results[1].data, file.substr(10, 10));
    EXPECT_EQ(results[2].id, 3u);
}

TEST_F(Downloads, DestructorDoesNotWaitForASilentHost) {
    // The host takes the request and never answers; the receive time-out is 5 seconds.
    server.setOverride([](const std::string&, int) { return RangeHttpServer::Answer{"", false}; });
    auto down = std::make_unique<CHttpDownFile>(&recorder, &rsm, 0);
    down->AddTask(server.host().c_str(), "/pkg.zip", 0, 10);
    // Waits up to about a second for the request to arrive, so that the destructor meets a receive
    // in progress and not a task still in the queue.
    for (int i = 0; i < 100 && server.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server.requests().size(), 1u);
    const auto before = std::chrono::steady_clock::now();
    down.reset();
    // The limit lies below the 5 second time-out, so passing means the receive was broken off and
    // did not run out. The abandoned task is not reported either.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_TRUE(recorder.all().empty());
}

}  // namespace
