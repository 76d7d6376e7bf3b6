// Named calls (9803), their route values and futures hand-off, and the redirect, version and
// account-check jobs, against the fake server's job handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "taapi/TAIdentity.h"
#include "taapi/TAJob_InetTQL.h"
#include "taapi/TAJob_Redirect.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

using peers::CallFragment;
using peers::JobHandlers;
using peers::NamedCall;
using qor::taapi::IJob;
using taapi_test::BodyOf;
using taapi_test::EngineJobTest;
using taapi_test::ResultOf;

// Connects the engine to a server that answers named calls. A test that needs its own answer
// registers it with OnCall before Start, and the handlers record the calls for checking
// afterwards.
class TANamedCallTest : public EngineJobTest {
protected:
    TANamedCallTest() { handlers.Install(server); }
    // The extra text goes into the engine's configuration, which is how the route test adds its
    // rule.
    void Start(const std::string& extra = "") {
        StartEngine(ConfigFor({server.Port()}, extra));
        ASSERT_TRUE(Connect(client));
    }
    // The job uses the fixture's default queue setting, so Execute returns with the result ready.
    // An empty body is not set at all. The caller releases the job.
    IJob* Call(const char* cls, const std::string& name, const std::string& body = "") {
        IJob* job = NewJob(cls);
        job->Set("Name", name.c_str());
        if (!body.empty()) job->Set("Body", body.data(), static_cast<int>(body.size()));
        return job;
    }
    JobHandlers handlers;
};

TEST_F(TANamedCallTest, OptionAreaCarriesNameAndCallOptions) {
    Start();
    IJob* job = Call("CTAJob_InetTJS", "svc.echo", "{\"a\":1}");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(BodyOf(job), "{\"a\":1}");
    job->Release();

    job = Call("CTAJob_IX", "svc.opts", "ix");
    job->Set("OptionRIJS", "Token", "t1");
    // The value is copied into the caller's buffer, whose size goes along as the last argument.
    char buffer[16] = {};
    job->Get("OptionRIJS", "Token", buffer, static_cast<int>(sizeof(buffer)));
    EXPECT_STREQ(buffer, "t1");
    job->Execute();
    job->Release();

    auto calls = handlers.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "svc.echo");
    EXPECT_EQ(calls[0].options, "");  // no member: the name, its zero and an empty text's zero
    // The length is given because the text contains zeros: eight characters of name and two zeros
    // make 10 bytes, and a plain literal would stop after the name.
    EXPECT_EQ(server.Requests().at(0).option, std::string("svc.echo\0\0", 10));
    EXPECT_EQ(calls[1].options, "{\"Token\": \"t1\"}");
    EXPECT_EQ(calls[1].body, "ix");
}

TEST_F(TANamedCallTest, NamesAndBodiesThatDoNotFitAreRefused) {
    Start();
    // The name shares its area with two closing zeros, so 252 + 2 = 254 fits and 253 + 2 = 255 is
    // refused. The last case has a short name, so its refusal comes from the body.
    struct Case {
        size_t nameLength;
        size_t bodyLength;
        uint32_t code;
    } cases[] = {
        {252, 0, 0},          // 254 bytes in all
        {253, 0, 10018},      // one more does not fit
        {8, 70000, 10019},    // a body past the request
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameLength);
        IJob* job = Call("CTAJob_InetTQL", std::string(c.nameLength, 'n'), std::string(c.bodyLength, 'b'));
        job->Execute();
        auto r = ResultOf(job);
        EXPECT_EQ(r.code, c.code);
        if (c.code == 10018) {
            EXPECT_EQ(r.info, "参数太大。");
        }
        if (c.code == 10019) {
            EXPECT_EQ(r.info, "选项参数太大。");
        }
        job->Release();
    }
}

// A plain int is enough here, since it is read after Execute has returned.
void CountCallProgress(IJob*, void* data) { ++*static_cast<int*>(data); }

TEST_F(TANamedCallTest, FragmentsAreJoinedInOrder) {
    handlers.OnCall("svc.parts", [](const NamedCall&) {
        JobHandlers::Reply r;
        // Each pair is an option text and a body. The empty middle fragment adds nothing to the
        // body but still counts as progress, hence three callbacks for "abcd".
        r.fragments = {{"", "ab"}, {"", ""}, {"", "cd"}};
        return r;
    });
    Start();
    int progress = 0;
    IJob* job = Call("CTAJob_InetTQL", "svc.parts");
    job->Set("JobNotify", &CountCallProgress, &progress);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    EXPECT_EQ(BodyOf(job), "abcd");
    EXPECT_EQ(progress, 3);
    job->Release();
}

TEST_F(TANamedCallTest, RouteValueIsKeptSentAndClearedByTheServer) {
    // The handler reads this at the time of each call: 0 gives a normal answer, 1 the failure that
    // says the route is gone.
    int answer = 0;
    handlers.OnCall("acct.query", [&](const NamedCall& call) {
        JobHandlers::Reply r;
        if (answer == 1) {
            r.errorCode = -7430;
            r.errorText = "route gone";
            return r;
        }
        // The client asks for a route value with RIR, and the server gives one only when asked.
        // From then on the client sends the value back as RI.
        bool asks = call.options.find("\"RIR\": \"1\"") != std::string::npos;
        r.fragments = {{asks ? "{\"RI\":\"node-7\"}" : "", "ok"}};
        return r;
    });
    Start("<JobOptionRIGroup><Route Call=\"acct.*\" Cluster=\"acct\" ExpireTime=\"600\"/></JobOptionRIGroup>");

    IJob* job = Call("CTAJob_InetTQL", "acct.query");
    job->Execute();
    job->Release();
    job = Call("CTAJob_InetTQL", "acct.query");
    job->Execute();
    job->Release();
    answer = 1;
    job = Call("CTAJob_InetTQL", "acct.query");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 4u);  // the failure still clears the stored value
    // The negative server code is kept as unsigned, so -7430 reads as 4294959866.
    EXPECT_EQ(ResultOf(job).code, static_cast<uint32_t>(-7430));
    job->Release();
    answer = 0;
    job = Call("CTAJob_InetTQL", "acct.query");
    job->Execute();
    job->Release();
    job = Call("CTAJob_InetTQL", "other.call");
    job->Execute();
    job->Release();

    auto calls = handlers.Calls();
    ASSERT_EQ(calls.size(), 5u);
    // The five calls in turn: the first asks, the second carries node-7, the third still carries
    // it and fails, the fourth has to ask again, and the fifth matches no rule.
    EXPECT_EQ(calls[0].options, "{\"RIR\": \"1\"}");
    EXPECT_EQ(calls[1].options, "{\"RI\": \"node-7\"}");
    EXPECT_EQ(calls[2].options, "{\"RI\": \"node-7\"}");
    EXPECT_EQ(calls[3].options, "{\"RIR\": \"1\"}");
    EXPECT_EQ(calls[4].options, "");  // no rule for this call
}

// The entry is a plain function pointer without a data argument, so the double leaves what it saw
// in a global record.
struct FuturesRecord {
    CTAClient* client = nullptr;
    std::string name;
    int calls = 0;
} g_futures;

int FuturesDouble(CTAClient* client, CTAJob* job, const char* name) {
    g_futures.client = client;
    g_futures.name = name;
    ++g_futures.calls;
    // The double has to complete the job itself, because no server answer will come to end the
    // waiting Execute.
    if (auto* origin = dynamic_cast<CTAOriginJob*>(job)) origin->CompleteOK("%s", "futures");
    return 0;
}

TEST_F(TANamedCallTest, FuturesNamesGoToTheAdapterInAnyCase) {
    Start();
    TASetFuturesCallEntry(&FuturesDouble);
    g_futures = {};
    // The prefix matches in upper and lower case and is removed before the call, so the adapter
    // receives "QryTrade" and not the full name.
    for (const char* name : {"JSON://CTP.QryOrder", "json://ctp.QryTrade"}) {
        IJob* job = Call("CTAJob_InetTJS", name);
        job->Execute();
        EXPECT_EQ(ResultOf(job).info, "futures");
        job->Release();
    }
    // The entry outlives this test, so it is taken out again before later tests make calls of
    // their own.
    TASetFuturesCallEntry(nullptr);
    EXPECT_EQ(g_futures.calls, 2);
    EXPECT_EQ(g_futures.name, "QryTrade");
    EXPECT_EQ(g_futures.client, client);
    EXPECT_TRUE(handlers.Calls().empty());  // nothing went to the server
}

TEST_F(TANamedCallTest, RedirectOptionArea) {
    Start();
    // The two cases differ in both switches. The bridge changes the request from 9908 to 9918 and
    // lengthens the option area from 3 to 4 bytes.
    struct Case {
        int bridge;
        int noTouch;
        const char* body;
        uint16_t request;
        const char* answer;
    } cases[] = {
        {0, 0, "payload", 9908, "to 1234 at 5: payload"},
        {1, 1, "", 9918, "to 1234 at 5 via bridge: "},
    };
    for (const Case& c : cases) {
        IJob* job = NewJob("CTAJob_Redirect");
        job->Set("ReqNo", 1234);
        job->Set("Target", 5);
        job->Set("UseBridge", c.bridge);
        job->Set("NoTouch", c.noTouch);
        if (*c.body) job->Set("Body", c.body, static_cast<int>(std::strlen(c.body)));
        // Starting at -1 shows that a switch set to 0 is really written back.
        int bridge = -1, request = 0;
        job->Get("UseBridge", &bridge);
        job->Get("ReqNo", &request);
        EXPECT_EQ(bridge, c.bridge);
        EXPECT_EQ(request, 1234);
        job->Execute();
        EXPECT_EQ(ResultOf(job).type, 0u);
        EXPECT_EQ(BodyOf(job), c.answer);
        EXPECT_EQ(server.Requests().back().cmd, c.request);
        EXPECT_EQ(server.Requests().back().option.size(), c.bridge ? 4u : 3u);
        job->Release();
    }
}

TEST_F(TANamedCallTest, VersionRecordFromTheIdentity) {
    Start();
    client->ToIClient()->Set("BuildName", "ABCDEFGHIJKLMNOPQRST");  // 20 characters, 15 kept
    client->ToIClient()->Set("ClientType", 37);
    client->ToIClient()->Set("ClientVer", 0x01020304u);
    IJob* job = NewJob("CTAJob_Version");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u);
    job->Release();
    std::string body = server.Requests().back().body;
    // The record has a fixed size: 16 bytes of name with its closing zero, 2 of client type and 4
    // of version.
    ASSERT_EQ(body.size(), 22u);
    EXPECT_EQ(server.Requests().back().cmd, 9909);
    EXPECT_EQ(body.substr(0, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
    // Numbers go lowest byte first: 37 is 25 00 and 0x01020304 is 04 03 02 01. The length 6 is
    // needed because of the zero inside.
    EXPECT_EQ(body.substr(16), std::string("\x25\x00\x04\x03\x02\x01", 6));
}

TEST_F(TANamedCallTest, AccountCheck) {
    // The handler holds this by reference, so each case can change the answer after Start. When it
    // is empty, the answer depends on the password found in the call's body.
    std::string reply;
    handlers.OnCall("checkacc", [&](const NamedCall& call) {
        JobHandlers::Reply r;
        r.fragments = {{"", reply.empty() ? JobHandlers::CheckAccAnswer(call.body.find("'PSWD':'secret'") !=
                                                                                 std::string::npos
                                                                             ? "[[0, 'ok']]"
                                                                             : "[[-1, 'no']]")
                                          : reply}};
        return r;
    });
    Start();
    struct Case {
        const char* password;
        std::string reply;
        uint32_t code;
        const char* info;
    } cases[] = {
        {"secret", "", 0, ""},
        {"wrong", "", 10014, "CheckACC 失败"},
        {"secret", JobHandlers::CheckAccAnswer("[[0, '").substr(0, 9), 10014, "数据包格式错(长度)。"},
        {"secret", JobHandlers::CheckAccAnswer("[[0, '"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        reply = c.reply;
        IJob* job = NewJob("CTAJob_CheckACC");
        auto* check = dynamic_cast<CTAJob_CheckACC*>(job);
        ASSERT_TRUE(check->SetCheckInfo("1", "2", "acct", "s1", c.password, "r", "l"));
        job->Execute();
        auto r = ResultOf(job);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.info, c.info);
        job->Release();
    }
    // The record is compared byte for byte, including the single quotes and the space before the
    // first comma. The two types stand as bare numbers.
    EXPECT_EQ(handlers.Calls().at(0).body,
              "{'BTYPE':1 ,'ATYPE':2,'AID':'acct','SID':'s1','PSWD':'secret','RYYB':'r','LYYB':'l'}");
}

TEST_F(TANamedCallTest, AccountRecordEscapesQuotesAndRefusesNonNumericTypes) {
    Start();
    IJob* job = NewJob("CTAJob_CheckACC");
    auto* check = dynamic_cast<CTAJob_CheckACC*>(job);
    ASSERT_TRUE(check->SetCheckInfo("1", "2", "o'neil", "s", "a\\b'c", "r", "l"));
    // The body is ready as soon as SetCheckInfo returns. Quotes and backslashes get a backslash in
    // front, so o'neil becomes o\'neil and a\b'c becomes a\\b\'c.
    EXPECT_EQ(BodyOf(job), "{'BTYPE':1 ,'ATYPE':2,'AID':'o\\'neil','SID':'s','PSWD':'a\\\\b\\'c','RYYB':'r','LYYB':'l'}");
    // The types are written without quotes, so this text would add a member of its own to the
    // record. It is refused because it is not a number.
    EXPECT_FALSE(check->SetCheckInfo("1,'x':1", "2", "a", "s", "p", "r", "l"));
    // After the refusal the job ends with 10014 and sends nothing, not even the good record set
    // before.
    job->Execute();
    EXPECT_EQ(ResultOf(job).code, 10014u);
    job->Release();
    EXPECT_TRUE(handlers.Calls().empty());
}

}  // namespace
