// The TC step bodies against the fake trade-centre server: the whole login with the body lengths
// the server's flags choose, the dictionary download in pieces and its faults, calls with their
// layouts and pages, error notices, raw call limits, logout, notices and the heartbeat.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/IXStdImplV2.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcJobSteps.h"
#include "tests/formats/IXTestUtil.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcLoginFixture.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

using peers::TcServer;
using tc_test::TcModelTest;
using tc_test::WaitUntil;
using tc_test::Dictionary;
using tc_test::EntryDictionary;
using tc_test::FunctionDictionary;
using tc_test::kCommon;
using tc_test::With;
using tc_test::RequestField;
using tc_test::RequestRecord;

// Fixture for a client with one directly attached connection. Tests call Connect, then Login or
// LoggedIn, and then run single jobs through Call. The helpers that use ASSERT return void, and a
// failure there leaves just the helper, so the test body still runs on.
class TcStepsTest : public TcModelTest {
protected:
    // The steps are set on the model before the client is made. The number 77 given here must
    // match the name under which Connect adds the certificate. The identity values come back later
    // as request fields: 8 in field 125, U1001 in 120 and the two secrets in 134 and 138.
    TcStepsTest() {
        ixtest::UseFormatValueKey();
        MakeModel(true, true);
        model->SetSteps(&CTcJobSteps::Instance());
        MakeClient();
        client->SetQsid(77, "");
        client->SetLoginIdentity(8, "U1001", "secret-one", "secret-zero");
        // The server's threads read the script as well, so it is changed under the mutex.
        std::lock_guard lock(server.infoMutex);
        tc_test::ScriptLogin(server.script);
        server.script.configs = "[Trade]\r\nLimit=5\r\n";
        server.script.branchNotice = "branch notice";
    }
    // The client is detached first, so it no longer points to the connection while that closes.
    // Release gives back the reference that CreatePeer handed to the fixture. All this happens in
    // the destructor body, while the server member still exists.
    ~TcStepsTest() override {
        if (peer) {
            client->AttachPeer(nullptr);
            peer->Close(2, 6, nullptr, TRUE);
            peer->Release();
        }
    }
    // Waits for both ends, since the connection is made asynchronously: first the peer's own
    // state, then the server's count of open connections. The certificate carries the fake
    // server's public key and has to be in place before a login runs.
    void Connect(int linkValue = 0) {
        ASSERT_TRUE(server.Start());
        peer = model->CreatePeer(linkValue);
        client->AttachPeer(peer);
        ASSERT_TRUE(peer->ConnectPlain("tc", "127.0.0.1", server.Port(), 0, peer));
        ASSERT_TRUE(WaitUntil([&] { return peer->GetState() == SKEP_PEER_CONNECTED; }));
        ASSERT_TRUE(server.WaitOpen(1));
        ASSERT_TRUE(model->AddCertificate("77", 0, 7, reinterpret_cast<const BYTE*>(server.PublicKey().data())));
    }
    // A login of function 100 (steps 11 to 13 with the initial queries), run to its end.
    CTcJob* Login(WORD funcNo = 100) {
        // The job is created with TCJOB_NO_EXECUTE so that it can be turned into a login and bound
        // to the client before it starts. Execute must come last. The caller gets the finished job
        // and has to release it.
        auto* job = new CTcJob(static_cast<BYTE>(0), funcNo, SKEPJOB_WAITABLE, nullptr, TCJOB_NO_EXECUTE);
        job->Reinit(model, TCJOB_LOGIN, SKEPJOB_WAITABLE, nullptr);
        job->BindClient(client);
        job->Execute();
        EXPECT_TRUE(job->WaitFinished(15000));
        return job;
    }
    std::vector<int> Commands() {
        std::vector<int> out;
        for (const auto& p : server.Requests()) out.push_back(p.cmd);
        return out;
    }
    // Finds the nth request, counted from 0, with this command; nth goes down just on a match
    // because of the short-circuit. The pointer leads into the requests member, so the next call
    // to Request makes it invalid.
    const peers::SkepPacket* Request(int cmd, int nth = 0) {
        requests = server.Requests();
        for (const auto& p : requests)
            if (p.cmd == cmd && nth-- == 0) return &p;
        return nullptr;
    }
    // The usual start for tests of single calls: it leaves the client in TCSTATE_LOGGED_IN, with
    // the dictionaries and the account data of the scripted login.
    void LoggedIn() {
        Connect();
        CTcJob* job = Login();
        ASSERT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
        job->Release();
        ASSERT_EQ(client->GetState(), TCSTATE_LOGGED_IN);
    }
    // Unlike in Login, the constructor starts the job itself, so parameters and flags must be
    // complete beforehand. The type reaches the job through the flags: raw and simple calls add
    // one, a function call adds none. The precheck is skipped for each of them. The caller
    // releases the job.
    CTcJob* Call(int type, BYTE funcType, WORD funcNo, const CTcParameterSet* params = nullptr, DWORD flags = 0) {
        DWORD tcFlags = flags;
        if (type == TCJOB_RAWCALL) tcFlags |= TCJOB_RAW;
        if (type == TCJOB_SIMPCALL) tcFlags |= TCJOB_SIMP;
        auto* job = new CTcJob(client, 0, funcType, funcNo, SKEPJOB_WAITABLE, params, nullptr, tcFlags | TCJOB_SKIP_PRECHECK);
        EXPECT_TRUE(job->WaitFinished(15000));
        return job;
    }

    TcServer server;
    CTcPeer* peer = nullptr;
    // Storage behind the pointers that Request returns.
    std::vector<peers::SkepPacket> requests;
};

TEST_F(TcStepsTest, CompleteLoginFillsTheClient) {
    Connect();
    CTcJob* job = Login();
    ASSERT_EQ(job->GetErrType(), 0) << job->GetErrCode() << " " << job->GetErrInfo();
    job->Release();
    // From here the test follows the login in the order of its requests and then looks at what the
    // client kept from the answers.
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_IN);
    // Capability word 3: the login is 3017, the function calls 3018 (each with a 32-byte block).
    EXPECT_EQ(Commands(), (std::vector<int>{3002, 3005, 3017, 3007, 3018, 3018, 3018}));

    // Body lengths of a server with ScntrSupported on, option bits 6 and 10 off.
    const auto* info = Request(3002);
    ASSERT_NE(info, nullptr);
    uint32_t extLength;
    std::memcpy(&extLength, info->body.data() + 88, 4);
    // The word at byte 88 gives the length of the extension that follows it, so the body is the 92
    // fixed bytes plus that length.
    EXPECT_EQ(info->body.size(), 92 + extLength);
    uint32_t flags;
    std::memcpy(&flags, info->body.data(), 4);
    // The first word is a bit field: the low 5 bits hold 27, the next 16 the client type and the
    // top 4 the library kind. With type 14 the lower part is 14 x 32 + 27 = 475.
    EXPECT_EQ(flags & 0x1F, 27u);
    EXPECT_EQ((flags >> 5) & 0xFFFF, 14u);  // the model's client type
    EXPECT_EQ(flags >> 28, 2u);              // library kind 2, options B and C off
    EXPECT_EQ(Request(3005)->body.size(), 586u);
    EXPECT_EQ(Request(3005)->option.size(), 2u);  // the branch ID
    EXPECT_EQ(Request(3007)->body.size(), 120u);

    // The client check names the login and its secrets (enciphered).
    const peers::SkepPacket* check = Request(3017);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->option.size(), 32u);
    EXPECT_EQ(static_cast<uint8_t>(check->option[6]), 0);  // function type
    EXPECT_EQ(static_cast<uint8_t>(check->option[7]) | (static_cast<uint8_t>(check->option[8]) << 8), 100);
    // The body opens with a 32-byte block, all zero here, and the record begins behind it. That is
    // the 32 passed to RequestRecord below.
    EXPECT_EQ(check->body.substr(0, 32), std::string(32, '\0'));
    const std::string record = RequestRecord(*check, 32);
    const std::string entry = EntryDictionary();
    EXPECT_EQ(RequestField(entry, record, 100, 120), "U1001");
    EXPECT_EQ(RequestField(entry, record, 100, 125), "8");
    // The last argument makes the helper decipher the field. The plain read of 134 two lines down
    // must differ, which proves that the secret did not go out in clear text.
    EXPECT_EQ(RequestField(entry, record, 100, 134, true), "secret-one");
    EXPECT_EQ(RequestField(entry, record, 100, 138, true), "secret-zero");
    EXPECT_NE(RequestField(entry, record, 100, 134), "secret-one");
    EXPECT_EQ(RequestField(entry, record, 100, 1214), "0");  // a first login
    EXPECT_EQ(RequestField(entry, record, 100, 1251), CTcClient::GetLibraryBuild());

    // What the answers taught the client.
    EXPECT_EQ(client->GetSummaryBranch(), 31u);
    EXPECT_EQ(client->GetSummaryUid(), "U1001");
    EXPECT_EQ(client->GetServerStartupTime(), 1700000000);
    EXPECT_EQ(client->GetEntryPointId(), 7);
    EXPECT_EQ(client->GetFuncDictLength(0), FunctionDictionary().size());
    // This is the text the fixture's constructor put in the script, fetched during the login
    // without a job of its own.
    EXPECT_EQ(client->GetNoticeText(0), "branch notice");
    char value[64] = {};
    // The query answers end up in the client's profile, one section per query. The buffer is
    // shared by both reads, but the expected values G1 and Y1 differ, so a leftover from the first
    // read would be noticed.
    client->GetProfile().GetSection("Gddms").GetSubSection("Values").GetSubSection("Value").GetString("F9", value,
                                                                                                     sizeof(value), "");
    EXPECT_STREQ(value, "G1");
    client->GetProfile().GetSection("Yhxxs").GetSubSection("Values").GetSubSection("Value").GetString("F9", value,
                                                                                                     sizeof(value), "");
    EXPECT_STREQ(value, "Y1");

    // The queries name the account of the login answer; 112 carries the machine information.
    const std::string query = RequestRecord(*Request(3018, 0), 32);
    const std::string functions = FunctionDictionary();
    EXPECT_EQ(RequestField(functions, query, 112, 120), "U1001");
    EXPECT_NE(RequestField(functions, query, 112, 1235), "<missing>");
    // P is the position of a first page; a following page would carry the position the server
    // returned.
    EXPECT_EQ(RequestField(functions, query, 112, 1207), "P");
}

// Each case changes one thing against the ordinary login. Without option 0x04 the key request
// shrinks from 586 to 570 bytes. Server option 0x40 (bit 6) gives it an extension, and 0x400 (bit
// 10) lengthens the dictionary request from 120 to 132. Link value 1 shortens the server
// information request to 72.
TEST_F(TcStepsTest, BodyLengthsFollowTheServersFlags) {
    struct Case {
        const char* name;
        int linkValue;
        uint8_t options;
        uint16_t serverOptions;
        size_t serverInfo;  // 0: 92 + the extension
        size_t keys;        // 0: 590 + the extension
        size_t dictInfo;
        int login;
    } cases[] = {
        {"old server", 1, 0x04, 0x0012, 72, 586, 120, 3017},
        {"no Scntr", 0, 0x00, 0x0012, 0, 570, 120, 3017},
        {"option bit 6", 0, 0x04, 0x0052, 0, 0, 120, 3017},
        {"option bit 10", 0, 0x04, 0x0412, 0, 586, 132, 3017},
    };
    for (const Case& c : cases) {
        {
            // The flags have to be set before the login, because the server's answers tell the
            // client which body lengths to use. The block ends the lock before the connection is
            // made.
            std::lock_guard lock(server.infoMutex);
            server.info.options = c.options;
            server.info.serverOptions = c.serverOptions;
        }
        // The first case goes through Connect, which also starts the server and adds the
        // certificate. Later cases need neither again and just replace the peer, in the same order
        // as the destructor.
        if (!peer) {
            Connect(c.linkValue);
        } else {
            client->AttachPeer(nullptr);
            peer->Close(2, 6, nullptr, TRUE);
            peer->Release();
            peer = model->CreatePeer(c.linkValue);
            client->AttachPeer(peer);
            ASSERT_TRUE(peer->ConnectPlain("tc", "127.0.0.1", server.Port(), 0, peer));
            ASSERT_TRUE(WaitUntil([&] { return peer->GetState() == SKEP_PEER_CONNECTED; }));
        }
        // The previous case left the client logged in, so the state is put back for a new login.
        client->SetState(TCSTATE_CREATED);
        // The server keeps the requests of all cases in one list. The count taken here marks where
        // this case begins, so that mine[0] is its server information request.
        const size_t before = server.Requests().size();
        CTcJob* job = Login(0);
        EXPECT_EQ(job->GetErrType(), 0) << c.name << ": " << job->GetErrInfo();
        job->Release();
        const auto all = server.Requests();
        std::vector<peers::SkepPacket> mine(all.begin() + static_cast<long>(before), all.end());
        // The checks below read up to index 3, so a shorter list must end the test here.
        ASSERT_GE(mine.size(), 4u) << c.name;
        uint32_t ext = 0;
        // A body of 72 bytes has no length word at 88, so the word is read just when the body
        // reaches that far. The key request is treated alike, with its word at 586.
        if (mine[0].body.size() >= 92) std::memcpy(&ext, mine[0].body.data() + 88, 4);
        EXPECT_EQ(mine[0].body.size(), c.serverInfo ? c.serverInfo : 92 + ext) << c.name;
        ext = 0;
        if (mine[1].body.size() >= 590) std::memcpy(&ext, mine[1].body.data() + 586, 4);
        EXPECT_EQ(mine[1].body.size(), c.keys ? c.keys : 590 + ext) << c.name;
        EXPECT_EQ(mine[2].cmd, c.login) << c.name;
        EXPECT_EQ(mine[3].body.size(), c.dictInfo) << c.name;
    }
}

TEST_F(TcStepsTest, DictionariesComeInPieces) {
    std::string big(10000, '\0');
    // The bytes run in steps of 7 modulo 256. The second piece therefore starts with 4000 x 7
    // modulo 256 = 96 and not with 0 like the first, so the pieces are not copies of one another.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const std::string functions = FunctionDictionary();
    {
        std::lock_guard lock(server.infoMutex);
        server.script.funcDicts.clear();
        // Index 0 must still hold a usable dictionary, so the real one is padded with zeros to
        // 10000 bytes. With pieces of 4000 that makes 4000, 4000 and 2000.
        server.script.downloads[0] = functions + std::string(10000 - functions.size(), '\0');
        server.script.downloads[1] = big;
        server.script.piece = 4000;
    }
    Connect();
    CTcJob* job = Login(0);
    ASSERT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    job->Release();
    // Index 0 and 1 take three pieces each; index 2 has nothing to send.
    std::vector<std::pair<int, uint32_t>> fetches;
    for (const auto& p : server.Requests()) {
        // A fetch names the dictionary index in byte 4 and the number of bytes already held at
        // byte 25. The word is not aligned there, hence the memcpy.
        if (p.cmd != 3014) continue;
        uint32_t held;
        std::memcpy(&held, p.body.data() + 25, 4);
        fetches.emplace_back(static_cast<uint8_t>(p.body[4]), held);
    }
    // The held count drives the download: the client asks again from 4000 and 8000 and stops at
    // 10000. An index is finished before the next begins, and the empty index 2 is asked for once.
    EXPECT_EQ(fetches, (std::vector<std::pair<int, uint32_t>>{
                           {0, 0}, {0, 4000}, {0, 8000}, {1, 0}, {1, 4000}, {1, 8000}, {2, 0}}));
    EXPECT_EQ(client->GetFuncDictLength(0), 10000u);
    EXPECT_EQ(client->GetFuncDictLength(1), 10000u);
}

// Each fault strikes at a different point of the login. A piece at the wrong offset and a total of
// 5000 for 10000 bytes both end in 10017. A negative login code is passed on as it is. A row count
// of 0 gives 10011. The code -1 in the table means that any error will do.
TEST_F(TcStepsTest, BadServersFailTheLoginAndCleanUp) {
    struct Case {
        const char* name;
        std::function<void(peers::TcLoginScript&)> fault;
        int code;
    } cases[] = {
        {"piece at the wrong offset", [](peers::TcLoginScript& s) { s.pieceWrongOffset = true; }, 10017},
        {"stops in the download", [](peers::TcLoginScript& s) { s.stopInDownload = true; }, -1},
        {"dictionary of the wrong size",
         [](peers::TcLoginScript& s) { s.claimedTotal = 5000; }, 10017},
        {"negative login code", [](peers::TcLoginScript& s) { s.loginCode = -5; }, -5},
        {"login record without rows", [](peers::TcLoginScript& s) { s.loginRecord = "0|none|0|||\r\n"; }, 10011},
    };
    // The server is started and the certificate added once, before the loop. Connect is not used,
    // as it would do both for every case.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(model->AddCertificate("77", 0, 7, reinterpret_cast<const BYTE*>(server.PublicKey().data())));
    for (const Case& c : cases) {
        {
            // The script is brought back to a working login first and gets its one fault last, so
            // that no fault carries over from the case before.
            std::lock_guard lock(server.infoMutex);
            server.script.downloads = {{0, std::string(10000, 'x')}};
            server.script.piece = 4000;
            server.script.pieceWrongOffset = server.script.stopInDownload = false;
            server.script.claimedTotal = 0;
            server.script.loginCode = 0;
            server.script.loginRecord = "0|welcome|1|||\r\n31|U1001|Name|0|hello|S1248|\r\n";
            c.fault(server.script);
        }
        if (peer) {
            // No Close is needed here, unlike in the destructor: the failed login has already let
            // go of the connection. The fixture's own reference still has to be released.
            client->AttachPeer(nullptr);
            peer->Release();
        }
        peer = model->CreatePeer(0);
        client->AttachPeer(peer);
        client->SetState(TCSTATE_CREATED);
        ASSERT_TRUE(peer->ConnectPlain("tc", "127.0.0.1", server.Port(), 0, peer));
        ASSERT_TRUE(WaitUntil([&] { return peer->GetState() == SKEP_PEER_CONNECTED; }));
        CTcJob* job = Login(0);
        EXPECT_TRUE(job->IsFinished()) << c.name;
        EXPECT_NE(job->GetErrType(), 0) << c.name;
        if (c.code != -1) {
            EXPECT_EQ(job->GetErrCode(), c.code) << c.name << ": " << job->GetErrInfo();
        }
        if (c.code == 10017) {
            // The job's texts are in GBK, so they are converted before the comparison with the
            // source's literals.
            EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), "字典校验错误") << c.name;
        }
        job->Release();
        // The failed login let go of the connection.
        EXPECT_TRUE(WaitUntil([&] { return client->GetState() == TCSTATE_LOGIN_FAILED; })) << c.name;
        // GetTcPeer hands out a reference of its own, so a peer that is unexpectedly still there
        // must be released.
        CTcPeer* current = client->GetTcPeer();
        EXPECT_EQ(current, nullptr) << c.name;
        if (current) current->Release();
    }
}

// The script sends answers twice and adds 50 heartbeats. The login has to get through this first,
// then a heartbeat job and an ordinary call, so a surplus answer taken for a later request would
// show up in one of them.
TEST_F(TcStepsTest, RepeatedAnswersAndHeartbeatStormsAreHarmless) {
    {
        std::lock_guard lock(server.infoMutex);
        server.script.answerTwice = true;
        server.script.heartbeatStorm = 50;
    }
    LoggedIn();
    auto* beat = new CTcJob(client, 0, TCJOB_HEARTBEAT, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(beat->WaitFinished(10000));
    EXPECT_EQ(beat->GetErrType(), 0) << beat->GetErrInfo();
    beat->Release();
    // Still logged in, and a call still works.
    CTcJob* job = Call(TCJOB_FUNCCALL, 0, 908);
    EXPECT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    job->Release();
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_IN);
}

TEST_F(TcStepsTest, FunctionCallsPageThroughTheServersCursor) {
    {
        std::lock_guard lock(server.infoMutex);
        // The fifth header field is the position for the next request. The first page returns
        // Pabc, so the client asks again with it; the second returns a bare P, which ends the
        // paging. Two rows from each page make the 4 rows expected below.
        server.script.pages[1100] = {"0|ok|4||Pabc|\r\nr1|a|\r\nr2|b|\r\n", "0|ok|4||P|\r\nr3|c|\r\nr4|d|\r\n"};
    }
    LoggedIn();
    CTcParameterSet params;
    params.SetString(5, "query");
    CTcJob* job = Call(TCJOB_FUNCCALL, 0, 1100, &params);
    ASSERT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    EXPECT_EQ(job->GetResult().GetRows(), 4);
    job->Release();
    const std::string functions = FunctionDictionary();
    std::vector<std::string> positions;
    for (const auto& p : server.Requests()) {
        // The login also sent 3018 requests. The function number, low byte first at option bytes 2
        // and 3, picks out those of this call.
        if (p.cmd != 3018 || p.option.size() != 27 ||
            (static_cast<uint8_t>(p.option[2]) | (static_cast<uint8_t>(p.option[3]) << 8)) != 1100)
            continue;
        const std::string record = RequestRecord(p, 32);
        positions.push_back(RequestField(functions, record, 1100, 1207));
        // The caller's parameter has to be repeated on the second page too. Field 800 was not set
        // by the caller: the client fills in the account from the login.
        EXPECT_EQ(RequestField(functions, record, 1100, 5), "query");
        EXPECT_EQ(RequestField(functions, record, 1100, 800), "U1001");
    }
    EXPECT_EQ(positions, (std::vector<std::string>{"P", "Pabc"}));

    // A single-shot call asks once, with position "0".
    params.SetInt(1226, 1);
    job = Call(TCJOB_FUNCCALL, 0, 1100, &params);
    EXPECT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    job->Release();
    const peers::SkepPacket last = server.Requests().back();
    EXPECT_EQ(RequestField(functions, RequestRecord(last, 32), 1100, 1207), "0");
}

// Shows three ways for a call to fail: an error notice from the server, which arrives as type 4
// with the server's own code and text, a function type without a dictionary, and a client state
// that does not allow calls.
TEST_F(TcStepsTest, CallsAreRefusedByStateAndErrorNoticesEndThem) {
    {
        std::lock_guard lock(server.infoMutex);
        server.script.errors[1100] = {-3001, "no such account"};
    }
    LoggedIn();
    CTcJob* job = Call(TCJOB_FUNCCALL, 0, 1100);
    EXPECT_EQ(job->GetErrType(), 4);
    EXPECT_EQ(job->GetErrCode(), -3001);
    EXPECT_STREQ(job->GetErrInfo(), "no such account");
    job->Release();

    // Missing dictionary for the function type.
    job = Call(TCJOB_FUNCCALL, 3, 1);
    EXPECT_EQ(job->GetErrCode(), 10007);
    EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), "创建数据字典实例(3-1)失败，当前功能不被支持。");
    job->Release();

    client->SetState(TCSTATE_RELOGGING);
    job = Call(TCJOB_FUNCCALL, 0, 1100);
    EXPECT_EQ(job->GetErrCode(), 10014);
    EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(2)。");
    job->Release();
    // TC flag 0x02 skips the state check.
    job = Call(TCJOB_FUNCCALL, 0, 908, nullptr, TCJOB_SKIP_STATE);
    EXPECT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    job->Release();
}

TEST_F(TcStepsTest, SimpleCallLayoutAndAnswer) {
    {
        std::lock_guard lock(server.infoMutex);
        server.script.simpAnswers[1000] = "7|done|1|||\r\nv5|v6|\r\n";
    }
    LoggedIn();
    // A simple call belongs to the time of the login, so the state is set back from logged in
    // before the job starts.
    client->SetState(TCSTATE_LOGGING_IN);
    CTcParameterSet params;
    params.SetString(5, "in");
    CTcJob* job = Call(TCJOB_SIMPCALL, 0, 1000, &params);
    EXPECT_EQ(job->GetErrType(), 0) << job->GetErrInfo();
    EXPECT_EQ(job->GetErrCode(), 7);  // the record's return number, not an error
    EXPECT_STREQ(job->GetErrInfo(), "done");
    job->Release();
    const auto* p = Request(3013);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->option.size(), 28u);
    EXPECT_EQ(static_cast<uint8_t>(p->option[2]), 0);  // function type at 14
    EXPECT_EQ(static_cast<uint8_t>(p->option[3]) | (static_cast<uint8_t>(p->option[4]) << 8), 1000);
    // The branch number 31 comes from the login answer, so the layout check also depends on the
    // login before it.
    uint32_t branch;
    std::memcpy(&branch, p->option.data() + 5, 4);
    EXPECT_EQ(branch, 31u);
    // There is no leading block in this body, so the record starts at 0, and it is read with the
    // entry dictionary, not the function dictionary.
    const std::string record = RequestRecord(*p, 0);
    const std::string entry = EntryDictionary();
    EXPECT_EQ(RequestField(entry, record, 1000, 1237), "U1001");
    EXPECT_EQ(RequestField(entry, record, 1000, 1239, true), "secret-zero");
    EXPECT_EQ(RequestField(entry, record, 1000, 5), "in");
    EXPECT_EQ(RequestField(entry, record, 1000, 1203), "5.12.0");  // build 0 in a simple call

    // Outside states 4 and 5 a simple call is refused.
    client->SetState(TCSTATE_LOGGED_IN);
    job = Call(TCJOB_SIMPCALL, 0, 1000, &params);
    EXPECT_EQ(job->GetErrCode(), 10014);
    // The code is 10014, as for a reconnecting client, but the text is another one, so the code
    // alone does not tell the two refusals apart.
    EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), "客户机网络繁忙或通讯连接已断开。");
    job->Release();
}

TEST_F(TcStepsTest, RawCallLimits) {
    // For a raw call the function number is itself the command. The answer consists of the return
    // number 9, the length 3 and the content, which the job's result has to give back separately.
    server.On(0x2345, [](TcServer::Conn& conn, const peers::SkepPacket& request) {
        conn.Answer(request, peers::TcU32(9) + peers::TcU32(3) + "abc");
    });
    LoggedIn();
    struct Case {
        size_t length;
        int code;
        size_t body;
    } cases[] = {{0, 0, 5}, {1, 0, 5}, {4079, 0, 4083}, {4080, 10008, 0}};
    for (const Case& c : cases) {
        CTcParameterSet params;
        const std::string raw(c.length, 'r');
        params.Insert(TCPARAM_RAWEXT, 0, 0, 1, raw.data(), static_cast<WORD>(raw.size()));
        // Counting before the call shows for the refused length that nothing was sent at all, and
        // for the others that exactly one request went out.
        const size_t before = server.Requests().size();
        CTcJob* job = Call(TCJOB_RAWCALL, 255, 0x2345, &params);
        EXPECT_EQ(job->GetErrCode(), c.code) << c.length;
        if (c.code == 0) {
            EXPECT_EQ(job->GetResult().GetReturnNo(), 9);
            EXPECT_EQ(std::string(job->GetResult().GetContent(), job->GetResult().GetUsedLength()), "abc");
            ASSERT_EQ(server.Requests().size(), before + 1);
            EXPECT_EQ(server.Requests().back().body.size(), c.body) << c.length;
        } else {
            EXPECT_EQ(server.Requests().size(), before);
        }
        job->Release();
    }
}

// The parts build on one another: they share one login, and the settings changed on the way stay
// changed, so their order matters.
TEST_F(TcStepsTest, LogoutNoticesAndHeartbeat) {
    LoggedIn();
    // Notices need a login in progress.
    auto* notice = new CTcJob(client, 0, TCJOB_SYS_NOTICE, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(notice->WaitFinished(10000));
    EXPECT_EQ(notice->GetErrCode(), 10014);
    notice->Release();
    // The system notice was refused while logged in. With this state the branch notice goes out,
    // and its whole body is the branch number 31 from the login.
    client->SetState(TCSTATE_LOGGING_IN);
    notice = new CTcJob(client, 0, TCJOB_BRANCH_NOTICE, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(notice->WaitFinished(10000));
    EXPECT_EQ(notice->GetErrType(), 0) << notice->GetErrInfo();
    notice->Release();
    const auto* p = Request(3009);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->body, peers::TcU32(31));
    client->SetState(TCSTATE_LOGGED_IN);

    // The heartbeat: 17 bytes, and its end lowers the peer's in-flight count.
    InterlockedExchange(&peer->m_nHeartbeatInFlight, 1);
    auto* beat = new CTcJob(client, 0, TCJOB_HEARTBEAT, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(beat->WaitFinished(10000));
    EXPECT_EQ(beat->GetErrType(), 0) << beat->GetErrInfo();
    beat->Release();
    EXPECT_EQ(peer->m_nHeartbeatInFlight, 0);
    EXPECT_EQ(Request(3001)->body.size(), 17u);

    // An unanswered heartbeat times out after units x 2000 + 2000 ms (units 0 here: 2 s).
    model->m_settings.nStepTimeoutUnits = 0;
    {
        std::lock_guard lock(server.infoMutex);
        server.script.silentHeartbeat = true;
    }
    beat = new CTcJob(client, 0, TCJOB_HEARTBEAT, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    // The wait of 15 seconds is well above the 2 seconds of the step, so the job ends by its own
    // timeout and not by the end of the test's patience.
    ASSERT_TRUE(beat->WaitFinished(15000));
    EXPECT_NE(beat->GetErrType(), 0);
    beat->Release();

    // Logout with the logout call on: function 116 goes out, the answer ends it.
    model->m_settings.bStepOptionA = 1;
    auto* logout = new CTcJob(client, 0, TCJOB_LOGOUT, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(logout->WaitFinished(10000));
    EXPECT_EQ(logout->GetErrType(), 0) << logout->GetErrInfo();
    logout->Release();
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_OUT);
    EXPECT_EQ(server.Requests().back().cmd, 3018);
}

// The logout call is switched on here too, yet no request may go out while the client is
// reconnecting. The job still succeeds and the state still becomes logged out. No login runs
// first, so the server's list must be entirely empty.
TEST_F(TcStepsTest, LogoutWhileReconnectingSendsNothing) {
    Connect();
    client->SetState(TCSTATE_RELOGGING);
    model->m_settings.bStepOptionA = 1;
    auto* logout = new CTcJob(client, 0, TCJOB_LOGOUT, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(logout->WaitFinished(10000));
    EXPECT_EQ(logout->GetErrType(), 0);
    logout->Release();
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_OUT);
    EXPECT_TRUE(server.Requests().empty());
}

// The group table the connection step and the HTTPS provider read.
TEST_F(TcStepsTest, ServerGroupTable) {
    TCHOSTGROUP group;
    group.nConnectMode = 3;
    group.nGroupValue = 77;
    group.servers.resize(2);
    std::snprintf(group.servers[0].szHost, sizeof(group.servers[0].szHost), "%s", "host-number-one");
    group.servers[0].wPort = 7708;
    group.servers[1].nConnectMode = 1;
    model->SetHostGroup(4, group);
    EXPECT_EQ(model->GetHostCount(4), 2);
    EXPECT_EQ(model->GetHostCount(5), 0);

    // The buffer holds 8 bytes, and the preset values show whether a failed lookup writes to its
    // outputs. With two servers, -1 and 2 lie just outside the valid indexes.
    char text[8] = "keep";
    uint16_t port = 9;
    for (int index : {-1, 2}) {
        EXPECT_FALSE(model->GetHost(4, index, text, sizeof(text), &port));
        EXPECT_STREQ(text, "keep");
        EXPECT_EQ(port, 9);
    }
    ASSERT_TRUE(model->GetHost(4, 0, text, sizeof(text), &port));
    // The host name is longer than the buffer and is cut to 7 characters plus the terminating
    // zero.
    EXPECT_STREQ(text, "host-nu");
    EXPECT_EQ(port, 7708);

    // Server mode, else group mode, else the default, else 2.
    struct {
        int server, group, fallback, mode;
    } modes[] = {{1, 3, 2, 1}, {0, 3, 2, 3}, {0, 0, 4, 4}, {0, 0, 0, 2}};
    // A 0 means not set at that level. In the second case the server has 0 and the group 3, so 3
    // wins over the default of 2.
    for (const auto& m : modes) {
        model->m_settings.nDefaultConnectMode = m.fallback;
        EXPECT_EQ(model->ResolveHostMode(m.server, m.group), m.mode);
    }

    EXPECT_FALSE(model->MarkChosenHost(5, 1, 100));
    ASSERT_TRUE(model->MarkChosenHost(4, 2, 1234));
    TCHOSTGROUP copy;
    std::vector<TCHOSTSERVER> servers;
    // The servers are delivered through the separate vector, and the list inside the copied group
    // stays empty. Whoever wants to store the group again has to put them back.
    ASSERT_TRUE(model->GetHostGroup(4, &copy, &servers));
    EXPECT_EQ(copy.nChosenServerId, 2);
    EXPECT_EQ(copy.llChoiceTime, 1234);
    EXPECT_EQ(copy.nGroupValue, 77);
    EXPECT_TRUE(copy.servers.empty());
    EXPECT_EQ(servers.size(), 2u);
    EXPECT_FALSE(model->GetHostGroup(5, &copy, nullptr));
}

// The connection step: servers of the client's group, their loads, the choice, then the login.
class TcConnectTest : public TcStepsTest {
protected:
    // The second server takes over the script the base constructor prepared, so both accept the
    // same login and the choice between them rests on their loads. These tests leave the base
    // class's peer null, since the login makes the connection itself.
    TcConnectTest() {
        other.script = CopyScript();
        // The channel's default options ask for the session cipher: both servers offer Blowfish
        // under the session cipher's numbering and take the client's key in the negotiation.
        for (TcServer* s : {&server, &other}) {
            s->info.crypto1 = 2;
            s->script.sessionCipher = 2;
        }
        // Each fake server has a key of its own; the certificate check has its own tests.
        model->m_settings.bPeerOption = 0;
    }
    // The reference is fetched before the client is detached, because afterwards the client can no
    // longer supply it. Tests that end connected call this at their end, since the second server
    // is destroyed before the base destructor runs.
    void Disconnect() {
        CTcPeer* current = client->GetTcPeer();
        client->AttachPeer(nullptr);
        if (!current) return;
        current->Close(2, 6, nullptr, TRUE);
        current->Release();
    }
    peers::TcLoginScript CopyScript() {
        std::lock_guard lock(server.infoMutex);
        return server.script;
    }
    // Group 5 of the two servers (ids 1 and 2) with these loads.
    void Group(BYTE searchFastest, int preferred, uint32_t load1, uint32_t load2) {
        // The load is captured by value, as the handler outlives this function. The answer means
        // load1 of 100 with no flags, so the load is also the percentage.
        server.On(3000, [load1](TcServer::Conn& conn, const peers::SkepPacket& request) {
            conn.Answer(request, peers::TcU32(load1) + peers::TcU32(100) + peers::TcU32(0));
        });
        other.On(3000, [load2](TcServer::Conn& conn, const peers::SkepPacket& request) {
            conn.Answer(request, peers::TcU32(load2) + peers::TcU32(100) + peers::TcU32(0));
        });
        // Both servers are started before the table is filled, because their ports are read from
        // them below.
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(other.Start());
        TCHOSTGROUP group;
        group.bSearchFastest = searchFastest;
        // This is a server id and not an index; the tests pass -1 for no preference.
        group.nPreferredServerId = preferred;
        group.servers.resize(2);
        for (int i = 0; i < 2; ++i) {
            TCHOSTSERVER& h = group.servers[static_cast<size_t>(i)];
            h.nServerId = i + 1;
            std::snprintf(h.szName, sizeof(h.szName), "s%d", i + 1);
            std::snprintf(h.szHost, sizeof(h.szHost), "%s", "127.0.0.1");
            h.wPort = (i == 0 ? server : other).Port();
        }
        model->SetHostGroup(5, group);
        client->SetGroupId(5);
        // With this off, the choice among two servers waits for both loads instead of taking
        // whichever answers first.
        model->m_settings.bFirstUsableSite = 0;
    }
    // The port of the server the client's connection went to.
    int ConnectedPort() {
        // Returns 0 without a connection, which the connection test relies on. The reference from
        // GetTcPeer is given back before the port is returned.
        CTcPeer* current = client->GetTcPeer();
        if (!current) return 0;
        const int port = current->GetHostPort();
        current->Release();
        return port;
    }
    TcServer other;
};

// With the threaded search off, the connection step asks the servers itself, and the connection
// that won carries the login. The loads are 90 and 5 percent, so the second server must win.
TEST_F(TcConnectTest, ParallelSearchKeepsTheLeastLoadedServer) {
    Group(1, -1, 90, 5);
    model->m_settings.bThreadedSearch = 0;
    CTcJob* job = Login();
    ASSERT_EQ(job->GetErrType(), 0) << job->GetErrCode() << " " << job->GetErrInfo();
    // The job's number is the id of the chosen server, which starts at 1, and not its index.
    EXPECT_EQ(job->GetJobLong(), 2u);
    job->Release();
    EXPECT_EQ(client->GetState(), TCSTATE_LOGGED_IN);
    EXPECT_EQ(ConnectedPort(), other.Port());
    // Both were asked for their load; only the kept one logged in.
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().front().cmd, 3000);
    // One request in total: the loser got the load question and nothing of the login.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(other.Requests().front().cmd, 3000);
    EXPECT_EQ(other.Requests().front().body.size(), 48u);
    EXPECT_EQ(other.Requests()[1].cmd, 3002);
    // The key negotiation brought the session key: the client check went under the session cipher.
    EXPECT_FALSE(other.ClientKey().empty());
    // The kept connection shows 3000, 3002, the key request and then the client check, so the
    // check is at index 3.
    EXPECT_EQ(other.Requests()[3].cmd, 3017);
    EXPECT_EQ(other.Requests()[3].crypt, 1);
    Disconnect();
}

TEST_F(TcConnectTest, ThreadedSearchAndTheSingleServer) {
    // Server 1 is preferred but 90 percent loaded. The search must ignore the preference and take
    // the other one.
    Group(1, 1, 90, 5);
    CTcJob* job = Login();  // threaded search: the finder's probes, then one connection
    ASSERT_EQ(job->GetErrType(), 0) << job->GetErrCode() << " " << job->GetErrInfo();
    job->Release();
    EXPECT_EQ(ConnectedPort(), other.Port());

    // Without a search the preferred server is taken, whatever its load.
    Disconnect();
    client->SetState(TCSTATE_CREATED);
    TCHOSTGROUP group;
    // The servers are fetched straight into the group's own list, which GetHostGroup otherwise
    // leaves empty. Without that, storing the group again would wipe out its servers.
    ASSERT_TRUE(model->GetHostGroup(5, &group, &group.servers));
    group.bSearchFastest = 0;
    model->SetHostGroup(5, group);
    job = Login();
    ASSERT_EQ(job->GetErrType(), 0) << job->GetErrCode() << " " << job->GetErrInfo();
    job->Release();
    EXPECT_EQ(ConnectedPort(), server.Port());
    Disconnect();
}

TEST_F(TcConnectTest, ConnectionTestAndFailures) {
    // Loads far apart, so that no delay on a busy machine turns the order round.
    Group(0, -1, 5, 95);
    // A connection test searches, keeps the best and closes it again.
    auto* test = new CTcJob(client, 0, TCJOB_TEST, SKEPJOB_WAITABLE, nullptr, nullptr, 0);
    ASSERT_TRUE(test->WaitFinished(15000));
    EXPECT_EQ(test->GetErrType(), 0) << test->GetErrInfo();
    EXPECT_EQ(test->GetJobLong(), 1u);
    test->Release();
    // The test must leave no trace: the state is as before and no connection stays attached.
    EXPECT_EQ(client->GetState(), TCSTATE_CREATED);
    EXPECT_EQ(ConnectedPort(), 0);

    struct Case {
        int group;
        int code;
        const char* text;
    } cases[] = {{9, 10003, "服务器分组未配置。"}, {6, 10004, "服务器分组中未配置服务器。"}};
    model->SetHostGroup(6, TCHOSTGROUP{});
    for (const Case& c : cases) {
        client->SetGroupId(c.group);
        client->SetState(TCSTATE_CREATED);
        CTcJob* job = Login();
        EXPECT_EQ(job->GetErrCode(), c.code);
        EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()), c.text);
        job->Release();
    }

    // The only server refuses the connection: its error ends the login.
    TCHOSTGROUP single;
    single.servers.resize(1);
    single.servers[0].nServerId = 3;
    std::snprintf(single.servers[0].szHost, sizeof(single.servers[0].szHost), "%s", "127.0.0.1");
    single.servers[0].wPort = 1;
    model->SetHostGroup(7, single);
    client->SetGroupId(7);
    client->SetState(TCSTATE_CREATED);
    CTcJob* job = Login();
    EXPECT_NE(job->GetErrType(), 0);
    // Only the beginning is compared, since the text goes on with details of the failure inside
    // the bracket.
    EXPECT_EQ(taapi_test::FromGbk(job->GetErrInfo()).rfind("通讯错误或者客户机错误(", 0), 0u) << job->GetErrInfo();
    job->Release();
}

}  // namespace
