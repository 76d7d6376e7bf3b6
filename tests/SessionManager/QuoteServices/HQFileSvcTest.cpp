// The quote-file cache: files fetched in pieces, stored and reused by digest; what the server sends
// is checked (names that leave the cache folder, pieces that do not add up, digests that do not
// match) and never used unchecked.
#include <gtest/gtest.h>

#include <fstream>

#include "SessionManager/QuoteServices/CHQFileSvc.h"
#include "crypto/MD5.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {
namespace {

using qm::CHQFileSvc;

// The digest call fills 32 hex digits and a closing zero, hence 33 bytes; the return builds the
// string up to that zero.
std::string Md5(const std::string& data) {
    char hex[33];
    MD5HexDigest(data.data(), data.size(), hex);
    return hex;
}

// The quote server's file service over files held in memory.
struct FileServer {
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> digests;  // announced in place of the real one
    // Rewrites a piece answer (offset, answer) before it goes out.
    std::function<void(int32_t, std::string&)> pieceFault;
    std::vector<std::string> requests;

    // Plays both request kinds. Number 4629 asks for a file's information and has the name at byte
    // 6; anything else is read as a piece request, with the parameter at byte 2, the offset at 6,
    // the wanted length at 10 and the name at 14. The name is read up to its zero byte, so the
    // request must contain one.
    std::string Answer(const std::vector<uint8_t>& request) {
        const int reqNo = U16At(request, 0);
        const size_t nameAt = reqNo == 4629 ? 6 : 14;
        const std::string name(reinterpret_cast<const char*>(request.data() + nameAt));
        auto file = files.find(name);
        if (reqNo == 4629) {
            requests.push_back("info " + name);
            if (file == files.end()) return std::string(1, '\0');
            const std::string digest = digests.count(name) ? digests[name] : Md5(file->second);
            return Bytes(9).u32(4, uint32_t(file->second.size())).text(9, digest).str() + std::string(1, '\0');
        }
        // From here the file is used without a check, so a piece may be asked only for a name the
        // server has. An offset equal to the length gives an empty piece, while one beyond it
        // makes substr throw.
        const int32_t offset = int32_t(U32At(request, 6));
        requests.push_back("piece " + name + " " + std::to_string(offset) + "/" + std::to_string(U32At(request, 2)));
        const std::string piece = file->second.substr(size_t(offset), U32At(request, 10));
        std::string answer = Bytes(8).u32(4, uint32_t(piece.size())).str() + piece;
        // The fault runs on the finished answer, so it can make the byte count at 4 and the bytes
        // from 8 on disagree.
        if (pieceFault) pieceFault(offset, answer);
        return answer;
    }
};

class HQFileCache : public ::testing::Test {
protected:
    void SetUp() override {
        core.tmp = home.path().string() + "/";
        core.files["HQFileInfo.json"] = service_test::MemoryCfg("{}");
        service = std::make_unique<CHQFileSvc>(&client, &core, clock);
    }
    // Registers and runs a download to its end; the local answer's body (or "error:<text>").
    std::string Download(const std::string& name, int64_t value = 0x100000007LL, int32_t param = 3) {
        service->SetValue("DownFile", name.c_str(), param, value);
        const size_t before = session.events.size();
        EXPECT_EQ(service->SendRequest(value), 0);
        // Answering a job can make the service send its next request, so the size is read again on
        // each round. The counter is a member, which keeps a later download from answering old
        // jobs again. A 65000-byte file takes four rounds: the information and three pieces.
        for (size_t answered = answeredJobs; answered < session.sent.size(); answered = ++answeredJobs) {
            QuoteJob* job = session.sent[answered];
            const std::string answer = server.Answer(job->body());
            job->body().assign(answer.begin(), answer.end());
            qm::EventRecord event{qm::kEventJobReceived, &session, job};
            EXPECT_EQ(service->OnJobAnswer(&session, &event), 1);
        }
        EXPECT_EQ(session.events.size(), before + 1) << "one answer per download";
        EXPECT_EQ(service->Downloads(), 0u);
        // The expectations above do not stop the test, so a missing answer must leave here before
        // back() picks up an earlier event or meets an empty list.
        if (session.events.size() <= before) return "none";
        QuoteJob* answer = session.events.back().second;
        if (answer->integer("ErrType") != 0) return "error:" + answer->text("ErrInfo");
        EXPECT_EQ(answer->text("Name"), "Local:HQFileSvc");
        return std::string(answer->body().begin(), answer->body().end());
    }
    std::string Cached(const std::string& name) {
        std::ifstream in(home.path() / "HQFileCache" / name, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "missing";
    }
    qm::ILocalCfg* Info() { return core.files["HQFileInfo.json"].get(); }

    TempDir home;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    service_test::FakeClient client{&session};
    // Declared after the core and the client it points to, so that it is destroyed before them.
    std::unique_ptr<CHQFileSvc> service;
    FileServer server;
    size_t answeredJobs = 0;
};

TEST_F(HQFileCache, DownloadedInPiecesStoredAndReusedByDigest) {
    std::string file(65000, '\0');
    // The pattern repeats after 256 bytes and 30000 is no multiple of that, so a misplaced piece
    // shows: the piece at 30000 starts with 80, the one at 60000 with 160.
    for (size_t i = 0; i < file.size(); ++i) file[i] = char(i * 7);
    server.files["cfg/tables.dat"] = file;
    EXPECT_EQ(Download("cfg/tables.dat"), file);
    EXPECT_EQ(server.requests, (std::vector<std::string>{"info cfg/tables.dat", "piece cfg/tables.dat 0/3",
                                                         "piece cfg/tables.dat 30000/3", "piece cfg/tables.dat 60000/3"}));
    EXPECT_EQ(Cached("cfg/tables.dat"), file);
    char digest[64] = {};
    Info()->GetString("cfg|tables.dat", "LocalMD5", "", digest, sizeof digest, -1, 0);
    EXPECT_EQ(digest, Md5(file));
    EXPECT_EQ(Info()->GetInt("cfg|tables.dat", "FileLen", 0, -1, 0), 65000);
    EXPECT_EQ(Info()->GetInt("cfg|tables.dat", "UpdateTime", 0, -1, 0), int32_t(clock->now));

    // Unchanged on the server: only the information is asked, the cached copy answered.
    server.requests.clear();
    // A new service over the same core has nothing in memory, so the answer must come from the
    // recorded digest and the file on disk.
    service = std::make_unique<CHQFileSvc>(&client, &core, clock);
    EXPECT_EQ(Download("cfg/tables.dat"), file);
    EXPECT_EQ(server.requests, std::vector<std::string>{"info cfg/tables.dat"});

    // The cached copy changed on disk: fetched again rather than answered.
    std::ofstream(home.path() / "HQFileCache" / "cfg" / "tables.dat", std::ios::binary) << std::string(65000, 'x');
    server.requests.clear();
    EXPECT_EQ(Download("cfg/tables.dat"), file);
    // The altered copy still has 65000 bytes, so its length gives nothing away; one information
    // request and three pieces show that the copy was rejected.
    EXPECT_EQ(server.requests.size(), 4u);
}

TEST_F(HQFileCache, AnExactMultipleOfThePieceEndsWithAnEmptyPiece) {
    server.files["a.txt"] = std::string(30000, 'a');
    EXPECT_EQ(Download("a.txt"), server.files["a.txt"]);
    // The piece at 0 comes back full, so the end is unknown until the request at 30000 brings no
    // bytes.
    EXPECT_EQ(server.requests.back(), "piece a.txt 30000/3");
}

TEST_F(HQFileCache, FailuresAnswerTheCallerWithAnError) {
    server.files["bad.dat"] = "0123456789";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* name;
        const char* expected;
    };
    // The cases run in order on one server and what one sets stays for the next, so moving a case
    // can change what it tests.
    const Case cases[] = {
        {"no such file", [] {}, "none.dat", "error:文件不存在"},
        {"a digest that does not match", [&] { server.digests["bad.dat"] = Md5("other"); }, "bad.dat",
         "error:文件校验失败"},
        {"a piece cut short of the length", [&] {
             server.digests.clear();
             // Cutting 18 bytes to 15 leaves 7 of the file, and the count says 7 too, so it is
             // just the announced length of 10 that is missed.
             server.pieceFault = [](int32_t, std::string& a) { a.resize(a.size() - 3), a[4] = 7; };
         }, "bad.dat", "error:文件应答异常"},
        {"a piece longer than its bytes", [&] {
             server.pieceFault = [](int32_t, std::string& a) { a[4] = 50; };
         }, "bad.dat", "error:文件应答异常"},
        {"more bytes than announced", [&] {
             // Count and bytes agree at 12 here; the fault lies in passing the announced 10.
             server.pieceFault = [](int32_t, std::string& a) { a += "xy", a[4] = 12; };
         }, "bad.dat", "error:文件应答异常"},
        {"a name that leaves the cache folder", [&] { server.pieceFault = nullptr; }, "../escape.dat",
         "error:文件名非法"},
        {"an absolute name", [] {}, "/etc/passwd", "error:文件名非法"},
        {"a session that refuses the request", [&] { session.refuse = 19; }, "bad.dat", "error:Job申请失败"},
    };
    for (const Case& c : cases) {
        c.arrange();
        // The value 42 is used again for each case, so a failed download has to give up its
        // registration.
        EXPECT_EQ(Download(c.name, 42), c.expected) << c.what;
        EXPECT_EQ(session.events.back().second->text("Name"), "Local:") << c.what;
    }
    EXPECT_EQ(Cached("bad.dat"), "missing");
    // From the cache folder, "../escape.dat" leads to this path.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "escape.dat"));
    char digest[64] = {};
    Info()->GetString("bad.dat", "LocalMD5", "", digest, sizeof digest, -1, 0);
    EXPECT_STREQ(digest, "") << "nothing unchecked is recorded";
}

TEST_F(HQFileCache, AnswersOfUnknownDownloadsAreOnlyLogged) {
    EXPECT_EQ(service->SendRequest(9), 1);
    server.files["f"] = "abc";
    service->SetValue("DownFile", "f", 0, int64_t(5));
    service->SendRequest(5);
    service->SetValue("DownFile", "f", 0, int64_t(5));  // a new registration under the same value
    QuoteJob* job = session.sent.back();
    const std::string answer = server.Answer(job->body());
    job->body().assign(answer.begin(), answer.end());
    job->ints_["ErrType"] = 3;
    qm::EventRecord event{qm::kEventJobReceived, &session, job};
    EXPECT_EQ(service->OnJobAnswer(&session, &event), 1);
    EXPECT_EQ(session.events.back().second->integer("ErrType"), 3) << "a job error is the base's notice";
    EXPECT_EQ(service->Downloads(), 1u) << "and the download stays registered";
    EXPECT_EQ(service->SetValue("Other"), 0);
}

}  // namespace
}  // namespace quote_test
