// The 5XH family against the fake HTTP gateway: a whole touch, shake, call and heartbeat for each
// key type, the request heads byte by byte, the loader's load answer with another separator,
// refused calls and session ids, the keep-alive job, and answers that lie about their length.
#include <gtest/gtest.h>

#include <thread>

#include "crypto/HexText.h"
#include "taapi/TAJob.h"
#include "crypto/THashRender.h"
#include "platform/sys/Settings.h"
#include "tcapi/TAClient5XH.h"
#include "tests/peers/skep/FiveXHServer.h"
#include "tests/tcapi/TcapiTest.h"

namespace {

using peers::FiveXHServer;
using peers::SkepPacket;
using qor::taapi::IJob;
using tcapi_test::BodyOf;
using tcapi_test::FamilyTest;
using tcapi_test::ResultOf;

class FiveXHTest : public FamilyTest {
protected:
    void StartGateway(int keyType, const std::string& extra = "") {
        gateway = std::make_unique<FiveXHServer>(keyType);
        configure(*gateway);
        ASSERT_TRUE(gateway->Start());
        Start("CT_5XH", extra, gateway->Port());
        x = dynamic_cast<CTAClient5XH*>(client);
        ASSERT_NE(x, nullptr);
        x->GetIdentity()->SetIdealPKIType(static_cast<uint8_t>(keyType));
    }
    taapi_test::JobResult Run(IJob* job) {
        job->Execute();
        auto r = ResultOf(job);
        job->Release();
        return r;
    }
    taapi_test::JobResult Open() { return Run(NewJob("CTAJob_Open")); }
    // A call job, not yet run; a time-out of 0 keeps the engine's.
    IJob* NewCall(int type, int id, const std::string& body, uint32_t timeoutMs = 0) {
        IJob* job = NewJob("CTAJob_5xHttp");
        job->Set("FuncType", type);
        job->Set("FuncID", id);
        job->Set("Body", body.data(), static_cast<int>(body.size()));
        if (timeoutMs) job->Set("JobTimeOut", timeoutMs);
        return job;
    }
    taapi_test::JobResult Call(int type, int id, const std::string& body, std::string* answer = nullptr) {
        IJob* job = NewCall(type, id, body);
        job->Execute();
        auto r = ResultOf(job);
        if (answer) *answer = BodyOf(job);
        job->Release();
        return r;
    }
    std::vector<SkepPacket> RequestsTo(const std::string& path) {
        std::vector<SkepPacket> out;
        for (auto& r : gateway->Requests()) {
            if (r.path == path) out.push_back(r);
        }
        return out;
    }
    std::function<void(FiveXHServer&)> configure = [](FiveXHServer&) {};
    std::unique_ptr<FiveXHServer> gateway;
    CTAClient5XH* x = nullptr;
};

// Touch, shake, call and heartbeat with each key type of the gateway.
TEST_F(FiveXHTest, WholeExchangeForEveryKeyType) {
    for (int keyType : {0, 3, 2, 4}) {
        SCOPED_TRACE(keyType);
        gateway.reset();
        TearDownEngine();
        StartGateway(keyType);
        ASSERT_EQ(Open().type, 0u);
        auto touch = Run(NewJob("CTAJob_5xhSSLTouch"));
        ASSERT_EQ(touch.type, 0u) << touch.code << " " << touch.info;
        auto shake = Run(NewJob("CTAJob_5xhSSLShake"));
        ASSERT_EQ(shake.type, 0u) << shake.code << " " << shake.info;
        EXPECT_TRUE(x->IsSessionKeyExchanged());
        EXPECT_FALSE(gateway->ClientKey().empty());

        std::string answer;
        auto call = Call(1, 2, "ACCOUNT=7", &answer);
        ASSERT_EQ(call.type, 0u) << call.code << " " << call.info;
        EXPECT_EQ(answer, "0|ok");
        EXPECT_EQ(gateway->Calls(), (std::vector<std::string>{"FUNCTYPE=1&FUNCID=2&BRANCHID=1&ACCOUNT=7"}));
        EXPECT_EQ(x->GetSessionID(), gateway->sessionId);

        EXPECT_EQ(Run(NewJob("CTAJob_HeartBeat")).type, 0u);
        EXPECT_EQ(NextDefault(100), nullptr);  // a good heartbeat leaves nothing for the session
        const std::string touchPath =
            keyType ? "/Session.dll?CMD=ssltouch&spki=" + std::to_string(keyType) : "/Session.dll?CMD=ssltouch";
        EXPECT_EQ(RequestsTo(touchPath).size(), 1u);
    }
}

TEST_F(FiveXHTest, RequestHeadsAreExact) {
    StartGateway(0);
    x->ToIClient()->Set("SessionID", static_cast<uint64_t>(0x0102030405060708ull));
    ASSERT_EQ(Open().type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLTouch")).type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLShake")).type, 0u);
    ASSERT_EQ(Call(3, 4, "abc").type, 0u);

    const std::string host = "HOST:127.0.0.1:" + std::to_string(gateway->Port()) + "\r\n";
    auto loader = RequestsTo("/Session.dll?CMD=sslbalance").at(0);
    EXPECT_EQ(loader.option,
              "POST /Session.dll?CMD=sslbalance HTTP/1.1\r\n" + host + "Connection:Keep-Alive\r\nContent-Length:20\r\n\r\n");
    ASSERT_EQ(loader.body.size(), 20u);
    const std::string binary = loader.body;
    EXPECT_EQ(binary.substr(0, 5), std::string("\x00\x01\x00\x01\x00", 5));
    EXPECT_EQ(binary.substr(9, 8), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    EXPECT_EQ(binary.substr(17, 3), std::string("|\0\0", 3));

    // Shake and call bodies are whole Triple-DES units behind the binary head.
    auto shake = RequestsTo("/Session.dll?CMD=sslshake").at(0);
    EXPECT_EQ((shake.body.size() - 20) % 24, 0u);
    EXPECT_NE(shake.option.find("Content-Length:" + std::to_string(shake.body.size()) + "\r\n"), std::string::npos);
    auto call = RequestsTo("/Trade.dll?").at(0);
    // "FUNCTYPE=3&FUNCID=4&BRANCHID=1&abc" is 34 bytes: one 48-byte run.
    EXPECT_EQ(call.body.size(), 68u);
    EXPECT_NE(call.option.find("Content-Length:68\r\n"), std::string::npos);
}

TEST_F(FiveXHTest, LoaderReadsTheLoadWithTheClientsSeparator) {
    struct Case {
        const char* text;
        bool good;
    } cases[] = {{"I|0|now=5&max=50", true}, {"I|0|now=5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gateway.reset();
        TearDownEngine();
        configure = [&](FiveXHServer& g) {
            g.separator = ';';
            g.balanceText = c.text;
        };
        StartGateway(0);
        x->ToIClient()->Set("Separator", ';');
        auto r = Open();
        if (c.good) {
            EXPECT_EQ(r.type, 0u) << r.info;
        } else {
            EXPECT_EQ(r.code, 10013u);
            EXPECT_EQ(r.info, "SSLBalance错误");
        }
    }
}

TEST_F(FiveXHTest, RefusedCallsAndSessionIds) {
    StartGateway(0);
    std::atomic<int> turn{0};
    gateway->onCall = [&](const std::string&) {
        switch (turn++) {
            case 0: return std::string("E|-1|no right");
            default: return std::string("0");
        }
    };
    ASSERT_EQ(Open().type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLTouch")).type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLShake")).type, 0u);
    auto refused = Call(1, 1, "x");
    EXPECT_EQ(refused.type, 4u);
    EXPECT_EQ(static_cast<int32_t>(refused.code), -1);
    EXPECT_EQ(refused.info, "no right");
    EXPECT_EQ(x->GetSessionID(), 0u);  // a refusal leaves the session id
    std::string answer;
    EXPECT_EQ(Call(1, 1, "x", &answer).type, 0u);
    EXPECT_EQ(answer, "0");
    EXPECT_EQ(x->GetSessionID(), gateway->sessionId);  // "0" alone is success

    // The call text's address and MAC parts must be what they claim.
    x->ToIClient()->Set("HttpReqIP", "10.1.2.3");
    x->ToIClient()->Set("HttpReqMAC", "0A0B0C0D0E0F");
    EXPECT_EQ(Call(1, 1, "x").type, 0u);
    EXPECT_EQ(gateway->Calls().back(), "FUNCTYPE=1&FUNCID=1&BRANCHID=1&10.1.2.3&0A0B0C0D0E0F&x");
    x->ToIClient()->Set("HttpReqIP", "1.2.3.4&FUNCID=9");
    EXPECT_EQ(Call(1, 1, "x").code, 10014u);
    EXPECT_EQ(gateway->Calls().size(), 3u);
    char buffer[4] = {};
    int length = sizeof(buffer);
    x->ToIClient()->Get("HttpReqMAC", buffer, &length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(buffer, 4), "0A0B");
}

TEST_F(FiveXHTest, FailedHeartbeatReachesTheSessionAsKeepAlive) {
    configure = [](FiveXHServer& g) { g.heartbeatText = "E|-3|expired"; };
    StartGateway(0);
    ASSERT_EQ(Open().type, 0u);
    Run(NewJob("CTAJob_HeartBeat"));
    IJob* alive = NextDefault(3000);
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(tcapi_test::ClassOf(alive), "CTAJob_5xhKeepAlive");
    auto r = ResultOf(alive);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(static_cast<int32_t>(r.code), -3);
    EXPECT_EQ(r.info, "expired");
    alive->Release();
}

TEST_F(FiveXHTest, KeyJobsNeedA5XHClient) {
    StartGateway(0);
    CTAClient* inetClient = NewClient("CT_INET");
    ASSERT_NE(inetClient, nullptr);
    for (const char* cls : {"CTAJob_5xhSSLTouch", "CTAJob_5xhSSLShake", "CTAJob_5xHttp"}) {
        auto r = Run(NewJob(cls, inetClient));
        EXPECT_EQ(r.code, 10005u) << cls;
    }
    inetClient->CSkepClient::Release(nullptr, 0);
}

// A cluster that pins its gateway's key takes no other key.
TEST_F(FiveXHTest, PinnedGatewayKey) {
    StartGateway(0);
    uint8_t digest[32];
    THashRender::Digest(5, gateway->PublicKey().data(), gateway->PublicKey().size(), digest);
    const std::string right = crypto_detail::ToHex(digest, sizeof(digest), false);
    for (const std::string& pin : {std::string(64, '0'), right}) {
        sys::Settings::shared().set("Tokens.5xh_server_key_sha256.1", pin);
        ASSERT_EQ(Open().type, 0u);
        auto touch = Run(NewJob("CTAJob_5xhSSLTouch"));
        if (pin == right) {
            EXPECT_EQ(touch.type, 0u) << touch.info;
        } else {
            EXPECT_EQ(touch.code, 10015u);
            EXPECT_EQ(touch.info, "错误的服务器。");
        }
        Run(NewJob("CTAJob_CloseEx"));
    }
    sys::Settings::shared().set("Tokens.5xh_server_key_sha256.1", "");
}

// An answer whose Content-Length lies: too long ends in the job's time-out, too short is refused
// as malformed; neither hangs or reads past what came.
TEST_F(FiveXHTest, LyingContentLengthIsRefused) {
    StartGateway(0);
    ASSERT_EQ(Open().type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLTouch")).type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLShake")).type, 0u);
    gateway->lyingLength = 25;
    auto shortAnswer = Call(1, 1, "x");
    EXPECT_NE(shortAnswer.type, 0u);
    gateway->lyingLength = 4000;
    IJob* job = NewJob("CTAJob_5xHttp");
    job->Set("FuncType", 1);
    job->Set("FuncID", 1);
    job->Set("Body", "x", 1);
    job->Set("JobTimeOut", 1500u);
    auto longAnswer = Run(job);
    EXPECT_NE(longAnswer.type, 0u);
}

// A text answer carries no transaction id: no request owns it, so it comes as a push, and the
// caller that sees it ends the call (as the application's router does). The ended call lets go of
// its request, so neither the job nor its request stays on the connection waiting for an answer
// that cannot come.
TEST_F(FiveXHTest, AnAnswerNoRequestOwnsEndsItsCallWhole) {
    StartGateway(0);
    ASSERT_EQ(Open().type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLTouch")).type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLShake")).type, 0u);
    THeapList* calls = nullptr;
    int before = 0;
    for (int round = 0; round < 2; ++round) {
        gateway->SetRawAnswers(std::make_pair(false, std::string("not a gateway")), false);
        IJob* job = NewCall(1, 1, "x", 30000);
        if (!calls) {
            calls = engine->JobPools().Find(dynamic_cast<CTAJob*>(job)->GetRuntimeClass());
            ASSERT_NE(calls, nullptr);
            before = calls->GetUsedCount() - 1;
        }
        IJob* push = nullptr;
        std::thread caller([&] {
            push = NextDefault(3000);
            job->Cancel();
        });
        job->Execute();
        caller.join();
        EXPECT_EQ(ResultOf(job).code, static_cast<uint32_t>(TAERR_CANCELLED));
        job->Release();
        ASSERT_NE(push, nullptr);
        EXPECT_EQ(tcapi_test::ClassOf(push), "CTAJob_Pushing");
        push->Release();
        gateway->SetRawAnswers(std::nullopt);
        EXPECT_TRUE(tcapi_test::WaitFor([&] { return calls->GetUsedCount() == before; }, 3000))
            << calls->GetUsedCount() - before << " calls still held";
        std::string answer;
        EXPECT_EQ(Call(1, 1, "x", &answer).type, 0u);  // the connection still carries calls
    }
}

// A call whose answer never comes to it ends at its time-out, and lets go of its request then: with
// one request on the wire at a time, the call behind it is sent, and the timed-out job is freed.
TEST_F(FiveXHTest, ATimedOutCallHoldsNoQueueSlot) {
    StartGateway(0);
    ASSERT_EQ(Open().type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLTouch")).type, 0u);
    ASSERT_EQ(Run(NewJob("CTAJob_5xhSSLShake")).type, 0u);
    engine->SetQueueDepth(1);
    gateway->SetRawAnswers(std::make_pair(false, std::string("not a gateway")), false);
    IJob* lost = NewCall(1, 1, "x", 300);
    THeapList* calls = engine->JobPools().Find(dynamic_cast<CTAJob*>(lost)->GetRuntimeClass());
    ASSERT_NE(calls, nullptr);
    const int before = calls->GetUsedCount() - 1;
    lost->Execute();
    EXPECT_EQ(ResultOf(lost).code, static_cast<uint32_t>(TAERR_TIMEOUT));
    lost->Release();
    if (IJob* push = NextDefault(1000)) push->Release();  // the answer no request owned
    gateway->SetRawAnswers(std::nullopt);
    EXPECT_TRUE(tcapi_test::WaitFor([&] { return calls->GetUsedCount() == before; }, 3000))
        << calls->GetUsedCount() - before << " calls still held";
    const auto result = Run(NewCall(1, 1, "y", 3000));
    EXPECT_EQ(result.type, 0u) << result.code << " " << result.info;
}

}  // namespace
