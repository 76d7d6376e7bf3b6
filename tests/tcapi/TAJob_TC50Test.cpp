// The TC50 jobs on an engine's "CT_5X" client against the fake trade-centre server (which speaks
// under the engine peer's key): the login with and without a step range, calls, MOBIX in and MIX
// out, and the signals and refusals every TC50 job shares.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tcapi/TAClient5X.h"
#include "tcapi/TAJob_TC50.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcPeer.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcLoginFixture.h"
#include "tests/tcapi/TcapiTest.h"

namespace {

using peers::SkepPacket;
using peers::TcServer;
using peers::TcU32;
using qor::taapi::IJob;
using tc_test::RequestField;
using tcapi_test::FamilyTest;

// The fake server is built with this key, so it has to equal the key the engine's peer uses; with
// another, neither side could read the other's packets.
constexpr const char* kEngineKey = "wuxa417^862=#";

// A test calls StartTc, then Open, then hands jobs to Run; a job run before Open is refused with
// 10005. Commands here hides the inherited method of that name, because these requests arrive at
// the trade-centre server and not at the inet one.
class TC50Test : public FamilyTest {
protected:
    void StartTc(const std::string& extra = "") {
        server = std::make_unique<TcServer>(kEngineKey);
        {
            // Each write to the script in these tests holds infoMutex, since the server's side
            // reads the script while answering. The block ends the lock before the server starts.
            std::lock_guard lock(server->infoMutex);
            tc_test::ScriptLogin(server->script);
        }
        server->On(3000, [](TcServer::Conn& conn, const SkepPacket& request) {
            conn.Answer(request, TcU32(3) + TcU32(50) + TcU32(2));
        });
        // The server has to be listening before the client is set up, because its port goes into
        // the client's settings on the next line.
        ASSERT_TRUE(server->Start());
        Start("CT_5X", extra, server->Port());
        // A fatal assertion in this helper returns only from the helper, not from the test that
        // called it, so a failed cast shows up again as a null x further on.
        x = dynamic_cast<CTAClient5X*>(client);
        ASSERT_NE(x, nullptr);
        // The fake server's key is its own; the certificate check has its own tests.
        if (x->GetTcModel()) x->GetTcModel()->m_settings.bPeerOption = 0;
    }
    void Open() {
        IJob* job = NewJob("CTAJob_Open");
        job->Execute();
        // The result is copied out before the release, which may end the job.
        const auto r = tcapi_test::ResultOf(job);
        job->Release();
        ASSERT_EQ(r.type, 0u) << r.code << " " << r.info;
    }
    // Builds the login without running it. The caller owns the job, and passing it to Run both
    // executes and releases it.
    IJob* Login(int first = 0, int last = 0, const char* cls = "CTAJob_TC50_Login") {
        IJob* job = NewJob(cls);
        job->Set("FuncID", 100);
        job->Set("ParamString", 120, "U1001", 0);
        job->Set("ParamString", 134, "secret-one", 1);
        job->Set("ParamString", 138, "secret-zero", 1);
        job->Set("ParamInt", 125, 8);
        // With both ends zero no range is set and the whole login runs. Login(0, 2) stops after
        // step 2, and Login(3, 0) goes from step 3 to the end, a zero end meaning no limit.
        if (first || last) job->Set("TransRang", first, last);
        return job;
    }
    // Runs the job and gives its result; the job is released.
    taapi_test::JobResult Run(IJob* job, std::string* body = nullptr) {
        job->Execute();
        const auto r = tcapi_test::ResultOf(job);
        // The body has to be read while the job is still held, so this comes before the release.
        if (body) *body = tcapi_test::BodyOf(job);
        job->Release();
        return r;
    }
    // Gives the command numbers of the server's whole history in order of arrival. A test that
    // wants one job's share notes the request count first and compares from there.
    std::vector<uint16_t> Commands() {
        std::vector<uint16_t> out;
        for (const SkepPacket& p : server->Requests()) out.push_back(p.cmd);
        return out;
    }
    int TcState() { return x->GetTcClient()->GetState(); }

    std::unique_ptr<TcServer> server;
    CTAClient5X* x = nullptr;
};

// All the logins share one open connection, so the request lists are compared from counts taken
// between them, and each new login also shows that the state left by the one before does not block
// it.
TEST_F(TC50Test, LoginWithAndWithoutAStepRange) {
    StartTc();
    {
        std::lock_guard lock(server->infoMutex);
        server->script.loginCode = -20;
        // The record's first field repeats the login code.
        server->script.loginRecord = "-20|wrong password|0|||\r\n";
    }
    Open();
    // A refused login ends the job with the server's answer; the next one starts over.
    auto r = Run(Login());
    EXPECT_NE(r.type, 0u);
    EXPECT_EQ(TcState(), TCSTATE_LOGIN_FAILED);
    {
        std::lock_guard lock(server->infoMutex);
        tc_test::ScriptLogin(server->script);
        // Set after ScriptLogin, so that zero stands whatever code the standard script carries.
        server->script.loginCode = 0;
    }
    // Counted after the refused login, so its requests stay out of the comparison below.
    const size_t first = server->Requests().size();

    // The whole login in one job, through every step, over the engine's connection.
    r = Run(Login());
    ASSERT_EQ(r.type, 0u) << r.code << " " << r.info;
    EXPECT_EQ(TcState(), TCSTATE_LOGGED_IN);
    auto all = Commands();
    EXPECT_EQ(std::vector<uint16_t>(all.begin() + static_cast<long>(first), all.end()),
              (std::vector<uint16_t>{3002, 3005, 3017, 3007, 3018, 3018, 3018}));
    // Starts at -1 so that a Get that writes nothing does not pass for a session id of zero.
    int32_t session = -1;
    x->ToIClient()->Get("SessionID", &session);
    EXPECT_EQ(static_cast<uint32_t>(session), x->GetTcPeer()->GetSessionId());

    // The same in two jobs: up to the hold point after the keys, then on from there.
    const size_t before = server->Requests().size();
    r = Run(Login(0, 2));
    ASSERT_EQ(r.type, 0u) << r.code << " " << r.info;
    auto commands = Commands();
    EXPECT_EQ(std::vector<uint16_t>(commands.begin() + static_cast<long>(before), commands.end()),
              (std::vector<uint16_t>{3002, 3005}));
    r = Run(Login(3, 0));
    ASSERT_EQ(r.type, 0u) << r.code << " " << r.info;
    EXPECT_EQ(TcState(), TCSTATE_LOGGED_IN);
    commands = Commands();
    // Skips the two requests of the first half. The five left, added to those two, are the same
    // seven in the same order as the login in one job.
    EXPECT_EQ(std::vector<uint16_t>(commands.begin() + static_cast<long>(before) + 2, commands.end()),
              (std::vector<uint16_t>{3017, 3007, 3018, 3018, 3018}));

    // A login that stops before the end: 14 ends it at the last hold point, the queries sent.
    r = Run(Login(0, 14));
    EXPECT_EQ(r.type, 0u) << r.code << " " << r.info;

    // The MOBIX login: its identity from the body, the client check's answer back as MIX.
    IJob* mobix = NewJob("CTAJob_TC50_Login_MOBIX");
    mobix->Set("FuncID", 100);
    const std::string text = "F120=U1001&F134=secret-one&F138=secret-zero&F125=8";
    mobix->Set("Body", text.data(), static_cast<int>(text.size()));
    std::string mix;
    r = Run(mobix, &mix);
    ASSERT_EQ(r.type, 0u) << r.code << " " << r.info;
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(mix.rfind("0|1|welcome|", 0), 0u) << mix;
    EXPECT_NE(mix.find("|U1001|"), std::string::npos) << mix;
}

TEST_F(TC50Test, CallsMobixInAndMixOut) {
    StartTc();
    // Two pages of 200 rows of 190 bytes: the MIX text outgrows its first 65535-byte buffer.
    std::string page1 = "0|ok|400||Pnext|\r\n", page2 = "0|ok|400||P|\r\n";
    // A row is 185 bytes plus its digits, which makes 37,490 bytes a page and 74,980 for both. One
    // page alone would fit the first buffer, so the second is what forces it to grow. Each header
    // gives 400, the total of both pages.
    for (int i = 0; i < 200; ++i) {
        page1 += "a" + std::to_string(i) + "|" + std::string(180, 'x') + "|\r\n";
        page2 += "b" + std::to_string(i) + "|" + std::string(180, 'y') + "|\r\n";
    }
    {
        std::lock_guard lock(server->infoMutex);
        server->script.pages[1100] = {page1, page2};
        // The leading 7 comes back below as the result code of the simple call.
        server->script.simpAnswers[1000] = "7|done|1|||\r\nv5|v6|\r\n";
    }
    Open();
    ASSERT_EQ(Run(Login()).type, 0u);

    IJob* call = NewJob("CTAJob_TC50_FuncCall");
    call->Set("FuncID", 908);
    CIXCommon* result = nullptr;
    // Run is not used here because it releases the job, and the result set is read while the job
    // is still held.
    call->Execute();
    call->Get("ResultSet", &result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetRowNum(), 1);
    EXPECT_EQ(tcapi_test::ResultOf(call).type, 0u);
    call->Release();

    // MOBIX in: enciphered field 136, plain 1240; MIX out of both pages.
    IJob* mobix = NewJob("CTAJob_TC50_MOBIX");
    mobix->Set("FuncID", 1100);
    const std::string text = "F5=query&F136=new-secret&F1240=open";
    mobix->Set("Body", text.data(), static_cast<int>(text.size()));
    std::string mix;
    auto r = Run(mobix, &mix);
    ASSERT_EQ(r.type, 0u) << r.code << " " << r.info;
    EXPECT_GT(mix.size(), 65535u);
    // The MIX head puts the row count before the message: the page's "0|ok|400|" comes out as
    // "0|400|ok|".
    EXPECT_EQ(mix.rfind("0|400|ok|", 0), 0u) << mix.substr(0, 40);
    EXPECT_NE(mix.find("b199|"), std::string::npos);
    // Kept in a local copy because sent points into it.
    const std::vector<SkepPacket> requests = server->Requests();
    const SkepPacket* sent = nullptr;
    // The login and the call of 908 send 3018 as well, so the command alone does not identify the
    // request; field 5 holding "query" does. The last match wins.
    for (const SkepPacket& p : requests)
        if (p.cmd == 3018 && RequestField(tc_test::FunctionDictionary(), tc_test::RequestRecord(p, 32), 1100, 5) ==
                                 "query")
            sent = &p;
    ASSERT_NE(sent, nullptr);
    const std::string record = tc_test::RequestRecord(*sent, 32);
    const std::string functions = tc_test::FunctionDictionary();
    EXPECT_EQ(RequestField(functions, record, 1100, 136, true), "new-secret");
    // Together with the check above, this shows that the secret travelled, but not as plain text.
    EXPECT_EQ(record.find("new-secret"), std::string::npos);
    EXPECT_EQ(RequestField(functions, record, 1100, 1240), "open");

    // A simple call puts the client back to logging in; its record's return number is kept.
    r = Run([&] {
        // The lambda is called on the spot, so Run gets a finished job and releases it.
        IJob* simple = NewJob("CTAJob_TC50_SimpCall");
        simple->Set("FuncID", 1000);
        simple->Set("ParamString", 5, "in", 0);
        return simple;
    }());
    EXPECT_EQ(r.type, 0u) << r.info;
    // Type 0 with a code other than zero is still a success; the code is only the record's number.
    EXPECT_EQ(r.code, 7u);
    EXPECT_EQ(TcState(), TCSTATE_LOGGING_IN);

    // A body that is no MOBIX record.
    IJob* bad = NewJob("CTAJob_TC50_MOBIX");
    bad->Set("FuncID", 1100);
    // No body was set at all, so the parser is given nothing to read and the job fails.
    r = Run(bad);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10013u);
    EXPECT_EQ(r.info, "MobIX解析失败。");
}

TEST_F(TC50Test, AnswersFailTheEnginesAnswerCheck) {
    StartTc();
    Open();
    // The login has to come first: it sends 3018 itself and would fail once that handler is
    // replaced below.
    ASSERT_EQ(Run(Login()).type, 0u);
    struct Case {
        const char* what;
        TcServer::Handler answer;
        uint32_t code;
        const char* info;
    } cases[] = {
        {"another request number",
         [](TcServer::Conn& conn, const SkepPacket& request) {
             // Starting from a copy of the request leaves the other header fields matching, so the
             // refusal comes from the changed command number.
             SkepPacket other = request;
             other.cmd = 3019;
             other.body = std::string(40, '\0');
             conn.Send(other);
         },
         10007, "处理错误,协议版本太高。"},
        {"a body that does not unpack",
         [](TcServer::Conn& conn, const SkepPacket& request) {
             SkepPacket packed = request;
             packed.compress = 3;
             // Without encryption the damaged bytes reach the unpacking step directly.
             packed.crypt = 0;
             packed.body = std::string(200, 'a');
             std::string bytes = peers::EncodeSkepAnswer(peers::SkepFamily::F14, packed, conn.Keys());
             // The first 16 bytes stay intact so that the packet is still accepted as an answer;
             // everything after them is overwritten. Raw then sends the bytes as they are, without
             // encoding them again.
             for (size_t i = 16; i < bytes.size(); ++i) bytes[i] = '\xFF';
             conn.Raw(bytes);
         },
         10013, "数据解包错误。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the handler of the case before on the same connection, so the second case also
        // shows that a refused answer does not stop later calls from being answered.
        server->On(3018, c.answer);
        IJob* call = NewJob("CTAJob_TC50_FuncCall");
        call->Set("FuncID", 908);
        const auto r = Run(call);
        EXPECT_EQ(r.type, 7u);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.info, c.info);
    }
}

// No connection is opened, as the job is only filled and read back, never executed.
TEST_F(TC50Test, OptionsAndParameters) {
    StartTc();
    IJob* job = NewJob("CTAJob_TC50_FuncCall");
    EXPECT_EQ(job->Set("JobLong", 1, 5), 0);
    EXPECT_EQ(job->Set("JobLong", 0, 5), 1);
    // Here 1 goes with a stored value: 1.5 with two decimals is read back below as "1.50".
    EXPECT_EQ(job->Set("ParamFloat", 7, 1.5, 2), 1);
    CTcParameterSet* params = nullptr;
    job->Get("ParamSet", &params);
    ASSERT_NE(params, nullptr);
    char text[16] = {};
    EXPECT_STREQ(params->GetString(7, text, sizeof(text), ""), "1.50");
    const char* name = nullptr;
    job->Get("ObjClsName", &name);
    EXPECT_STREQ(name, "CTAJob_TC50_FuncCall");
    job->Release();
}

TEST_F(TC50Test, SignalsAndRefusals) {
    StartTc();
    struct Case {
        const char* what;
        uint32_t code;
        const char* info;
    };
    // Without an engine peer nothing can run.
    auto r = Run(NewJob("CTAJob_TC50_FuncCall"));
    EXPECT_EQ(r.code, 10005u);
    EXPECT_EQ(r.info, "连接未建立");

    Open();
    for (const Case& c : {Case{"cancel", 10000, "作业已取消"}, Case{"time-out", 10001, "作业已超时"}}) {
        SCOPED_TRACE(c.what);
        // The job is never executed. The cancel or the time-out alone completes it, and it then
        // arrives on the default queue, where the test picks it up.
        IJob* job = NewJob("CTAJob_TC50_FuncCall", nullptr, false);
        auto* tc50 = dynamic_cast<CTAJob_TC50*>(job);
        ASSERT_NE(tc50, nullptr);
        if (c.code == 10000)
            job->Cancel();
        else
            tc50->OnTimeout();
        IJob* done = NextDefault(10000);
        // The queue hands out the very same object with a reference of its own, hence two
        // releases.
        ASSERT_EQ(done, job);
        r = tcapi_test::ResultOf(done);
        EXPECT_EQ(r.type, 7u);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.info, c.info);
        done->Release();  // the queue's reference
        job->Release();
    }
}

TEST_F(TC50Test, WithoutTheTcLibrary) {
    StartTc("<TCAPI Enable=\"0\"/>");
    // Opening still succeeds with the library switched off; only the login job is refused.
    Open();
    const auto r = Run(Login());
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10003u);
    EXPECT_EQ(r.info, "TCAPI 没有启用");
}

}  // namespace
