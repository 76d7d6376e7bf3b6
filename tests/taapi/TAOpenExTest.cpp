// The connection set-up chain against the fake INet server: open, touch, key exchange and the
// account check as one job, the server-signature policy and a refused session key.
#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <string>

#include "taapi/TAJob_InetTouch.h"
#include "taapi/TAJob_OpenEx.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/RedirectServer.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

using peers::InetServer;
using peers::JobHandlers;
using peers::SkepPacket;
using qor::taapi::IJob;
using taapi_test::BodyOf;
using taapi_test::EngineJobTest;
using taapi_test::ResultOf;

class TAOpenExTest : public EngineJobTest {
protected:
    void Start(bool certificate = true) {
        ASSERT_TRUE(inet.Start());
        std::string xml = ConfigFor({inet.Port()});
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), dir.path().c_str(), "");
        engine = facade->GetEngine();
        ASSERT_TRUE(engine->SetClientClass("CT_INET", RTCLASS(taapi_test::CTAClientMC)));
        char message[128] = {};
        ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
        defaultQueue = facade->QueryJobQueue(nullptr);
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        client = NewClient();
        ASSERT_NE(client, nullptr);
        client->haveBalance = FALSE;
        client->ToIClient()->Set("OEMName", "sandbox");
        if (certificate) {
            ASSERT_TRUE(engine->AddCertificate("sandbox", 0, 7,
                                               reinterpret_cast<const BYTE*>(inet.PublicKey().data())));
        }
    }
    std::vector<uint16_t> Commands() {
        std::vector<uint16_t> cmds;
        for (auto& r : inet.Requests()) cmds.push_back(r.packet.cmd);
        return cmds;
    }
    // The chain fails with the code and text (any transport failure for code 0); the client is
    // idle without filter and without exchanged keys.
    void ExpectFailure(uint32_t code, const char* info) {
        IJob* job = NewJob("CTAJob_OpenEx");
        job->Execute();
        auto r = ResultOf(job);
        if (code) {
            EXPECT_EQ(r.type, 7u);
            EXPECT_EQ(r.code, code);
            EXPECT_EQ(r.info, info);
        } else {
            EXPECT_NE(r.type, 0u);
        }
        EXPECT_FALSE(client->IsSessionKeyExchanged());
        job->Release();
        // The link goes with the extended job, which the delivering thread may release last.
        for (int i = 0; i < 300 && client->GetConnState() != TACLIENT_IDLE; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
        PFN_TA_JOB_FILTER proc = nullptr;
        client->GetJobFilterProc(&proc, nullptr);
        EXPECT_EQ(proc, nullptr);
    }
    InetServer inet;
};

TEST_F(TAOpenExTest, ChainInstallsTheSessionKeyForSecureCalls) {
    Start();
    IJob* job = NewJob("CTAJob_OpenEx");
    job->Execute();
    auto r = ResultOf(job);
    EXPECT_EQ(r.type, 0u) << r.info;
    int32_t now = 0;
    job->Get("ServerNow", &now);
    EXPECT_EQ(now, 1700000000);
    EXPECT_TRUE(client->IsSessionKeyExchanged());
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    PFN_TA_JOB_FILTER proc = nullptr;
    client->GetJobFilterProc(&proc, nullptr);
    EXPECT_EQ(proc, nullptr);  // the client has its filter back
    job->Release();
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9901, 9902}));
    auto requests = inet.Requests();
    EXPECT_EQ(requests[0].crypt, 0);  // the touch goes plain
    EXPECT_EQ(requests[1].crypt, 2);  // the exchange under the touch's weak key
    EXPECT_EQ(requests[0].packet.body.size(), 82u);

    // A secure call now travels under the session cipher, which only the key holder reads.
    inet.On(9803, [](const SkepPacket& p) { return "got:" + p.body; });
    IJob* call = NewJob("CTAJob_InetTQL");
    call->Set("Name", "acct.secret");
    call->Set("Body", "pin=1234", 8);
    call->Execute();
    EXPECT_EQ(ResultOf(call).type, 0u);
    EXPECT_EQ(BodyOf(call), "got:pin=1234");
    call->Release();
    ASSERT_EQ(inet.Requests().size(), 3u);
    EXPECT_EQ(inet.Requests()[2].crypt, 1);
    EXPECT_EQ(inet.SessionKeys().size(), 1u);

    // The touch refuses a client whose keys are exchanged.
    IJob* touch = NewJob("CTAJob_InetTouch");
    touch->Execute();
    EXPECT_EQ(ResultOf(touch).code, 10016u);
    EXPECT_EQ(ResultOf(touch).info, "不允许该操作。");
    touch->Release();
}

TEST_F(TAOpenExTest, AccountCheckRunsAsTheLastStep) {
    Start();
    inet.On(9803, [](const SkepPacket& p) {
        std::string name, json;
        JobHandlers::SplitOptionArea(p.option, &name, &json);
        bool good = name == "checkacc" && p.body.find("'PSWD':'pw'") != std::string::npos;
        return JobHandlers::CheckAccAnswer(good ? "[[0, 'ok']]" : "[[-1, 'no']]");
    });
    IJob* job = NewJob("CTAJob_OpenEx");
    job->Set("HasCheckACC", "1", "2", "acct", "sid", "pw", "r", "l");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    job->Release();
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9901, 9902, 9803}));
    EXPECT_EQ(inet.Requests()[2].crypt, 1);  // the password travels under the session key
}

// A failing step: the extended job carries its result, the filter is gone and so is the link.
TEST_F(TAOpenExTest, WrongSignatureIsAWrongServer) {
    inet.signKey = false;
    Start();
    ExpectFailure(10015, "错误的服务器。");
}

TEST_F(TAOpenExTest, ServerWithoutCertificateIsRefused) {
    Start(false);
    ExpectFailure(10015, "错误的服务器。");
}

TEST_F(TAOpenExTest, RefusedSessionKeyFailsTheChain) {
    inet.garbleSessionKey = true;
    Start();
    ExpectFailure(10017, "密钥交换失败。");
}

TEST_F(TAOpenExTest, FailedOpenEndsTheChain) {
    Start();
    inet.Stop();
    ExpectFailure(0, nullptr);
    EXPECT_TRUE(inet.Requests().empty());
}

}  // namespace

namespace {

TEST_F(TAOpenExTest, PlainLevelsSkipTheKeyExchange) {
    Start();
    client->ToIClient()->Set("EncryptLv", 1);
    client->ToIClient()->Set("WeakAlgoRirm", 0);
    IJob* job = NewJob("CTAJob_OpenEx");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    job->Release();
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9901}));  // the exchange completes without a request
    EXPECT_FALSE(client->IsSessionKeyExchanged());
    const std::string body = inet.Requests()[0].packet.body;
    ASSERT_EQ(body.size(), 82u);
    EXPECT_EQ(body.substr(63, 17), std::string(17, '\0'));  // no weak key
    EXPECT_EQ(body[80], 1);
}

TEST_F(TAOpenExTest, SiteOfKindTwoAsksForTheRedirectOnce) {
    peers::RedirectServer redirect;
    ASSERT_TRUE(redirect.Start());
    redirect.body = "8.8.4.4,7777";
    inet.site = "127.0.0.1 : " + std::to_string(redirect.Port());
    inet.siteKind = 2;
    Start();
    IJob* job = NewJob("CTAJob_OpenEx");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    job->Release();
    CSkepPeer* peer = client->GetPeer();
    ASSERT_NE(peer, nullptr);
    char text[64];
    clibFormatIPAddr(peer->GetAddress3(), text, sizeof(text));
    EXPECT_STREQ(text, "8.8.4.4");
    EXPECT_EQ(peer->GetPort3(), 7777);
    clibFormatIPAddr(peer->GetAddress2(), text, sizeof(text));
    EXPECT_STREQ(text, "0.0.0.9");  // the client's address as the server saw it
    peer->Release();
    EXPECT_EQ(redirect.requests.load(), 1);
}

}  // namespace

namespace {

TEST_F(TAOpenExTest, RpcChainWithoutItsStepClassesFailsWithNoTransaction) {
    Start();
    IJob* job = NewJob("CTAJob_OpenRPCEx");
    job->Execute();
    auto r = ResultOf(job);
    EXPECT_EQ(r.type, 7u);
    EXPECT_EQ(r.code, 10002u);  // the RPC touch is not part of this build
    EXPECT_EQ(r.info, "事务内存不足。");
    job->Release();
    PFN_TA_JOB_FILTER proc = nullptr;
    client->GetJobFilterProc(&proc, nullptr);
    EXPECT_EQ(proc, nullptr);
}

}  // namespace

namespace {

// Answers cut short or lying about their blocks fail the step with the format error and nothing
// is read past the body.
TEST_F(TAOpenExTest, MalformedTouchAndExchangeAnswers) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> touch, shake;
    } cases[] = {
        {"touch of ten bytes", [](const std::string& real) { return real.substr(0, 10); }, nullptr},
        {"touch without its negotiation", [](const std::string& real) { return real.substr(0, 40); }, nullptr},
        {"negotiation longer than the body",
         [](const std::string& real) {
             std::string cut = real.substr(0, 60);
             cut[40] = '\xFF';
             cut[41] = '\x7F';
             return cut;
         },
         nullptr},
        {"parameters without the key", [](const std::string& real) {
             std::string cut = real.substr(0, 49);
             cut[40] = 7;
             cut[41] = 0;
             return cut;
         }, nullptr},
        {"exchange of one byte", nullptr, [](const std::string&) { return std::string(1, '\0'); }},
        {"exchange block past its end", nullptr, [](const std::string& real) { return real.substr(0, real.size() - 3); }},
    };
    std::atomic<const Case*> current{nullptr};  // read by the server's thread
    inet.touchAnswer = [&](const std::string& real) { return current.load()->touch ? current.load()->touch(real) : real; };
    inet.shakeAnswer = [&](const std::string& real) { return current.load()->shake ? current.load()->shake(real) : real; };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current.store(&c);
        taapi_test::LinkClient* fresh = NewClient();
        fresh->haveBalance = FALSE;
        fresh->ToIClient()->Set("OEMName", "sandbox");
        IJob* job = facade->CreateJob(fresh->ToIClient(), "CTAJob_OpenEx", 0, 0, nullptr, sync);
        job->Execute();
        auto r = ResultOf(job);
        EXPECT_EQ(r.code, 10014u);
        EXPECT_EQ(r.info, "数据包格式错。");
        EXPECT_FALSE(fresh->IsSessionKeyExchanged());
        job->Release();
        fresh->ToIClient()->Release();
    }
    EXPECT_EQ(inet.Malformed(), 0);
}

}  // namespace
