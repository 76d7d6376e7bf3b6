// The connection set-up chain against the fake INet server: open, touch, key exchange and the
// account check as one job, the server-signature policy and a refused session key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <thread>
#include <string>

#include "taapi/TAJob_InetTouch.h"
#include "taapi/TAJob_OpenEx.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/RedirectServer.h"
#include "platform/sys/Settings.h"
#include "taapi/TAPrintLog.h"
#include "tests/taapi/JobTestFamily.h"

namespace {

using peers::InetServer;
using peers::JobHandlers;
using peers::SkepPacket;
using qor::taapi::IJob;
using taapi_test::BodyOf;
using taapi_test::EngineJobTest;
using taapi_test::ReadFile;
using taapi_test::ResultOf;
using taapi_test::TempDir;

class TAOpenExTest : public EngineJobTest {
protected:
    // The one redirect question of the process is each test's own.
    TAOpenExTest() { CTAJob_InetTouch::ForgetSiteRedirectForTesting(); }
    // The home folder as a host names it, without a closing "/".
    std::string Home() const { return dir.path().substr(0, dir.path().size() - 1); }
    void Start(bool certificate = true) {
        ASSERT_TRUE(inet.Start());
        std::string xml = ConfigFor({inet.Port()});
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), Home().c_str(), "");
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
    // The cluster's key pair is kept inside the home folder, readable by its owner only.
    struct stat info {};
    ASSERT_EQ(::stat((dir / "1").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(Home() + "1"));  // never beside it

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

// A server that ends its threads when idle (a fuzz campaign's, so that no thread of it is alive at a
// leak check) keeps an idle connection open without a thread, with the keys its handshake set: a
// secure call after the rest is read under the same session key.
TEST_F(TAOpenExTest, AnIdleConnectionRestsWithItsSessionKeyAndNoThread) {
    inet.EndThreadsWhenIdle(true);
    Start();
    const auto rested = [this] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inet.ServingThreads() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inet.JoinEndedConnections();
        return inet.ServingThreads() == 0 && inet.OpenConnections() == 1;
    };
    IJob* job = NewJob("CTAJob_OpenEx");
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    job->Release();
    EXPECT_TRUE(rested());
    inet.On(9803, [](const SkepPacket& p) { return "got:" + p.body; });
    for (const std::string pin : {"pin=1234", "pin=5678"}) {
        IJob* call = NewJob("CTAJob_InetTQL");
        call->Set("Name", "acct.secret");
        call->Set("Body", pin.data(), static_cast<int>(pin.size()));
        call->Execute();
        EXPECT_EQ(ResultOf(call).type, 0u) << ResultOf(call).info;
        EXPECT_EQ(BodyOf(call), "got:" + pin);
        call->Release();
        EXPECT_TRUE(rested());
    }
    EXPECT_EQ(inet.Requests().back().crypt, 1);
    EXPECT_EQ(inet.Connections(), 1);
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

// The steps one by one, as a host runs them: after a refused exchange the link stays, but what
// asks for the session cipher is refused rather than sent under the Blowfish key; a level-1 call
// means the Blowfish key and keeps it.
TEST_F(TAOpenExTest, AfterARefusedExchangeOnlyLevelOneCallsGoOut) {
    inet.garbleSessionKey = true;
    inet.On(9803, [](const SkepPacket& p) { return "got:" + p.body; });
    Start();
    client->ToIClient()->Set("WeakAlgoRirm", 0);  // the fixed key stays the Blowfish key
    for (const char* step : {"CTAJob_Open", "CTAJob_InetTouch"}) {
        IJob* job = NewJob(step);
        job->Execute();
        EXPECT_EQ(ResultOf(job).type, 0u) << step << ": " << ResultOf(job).info;
        job->Release();
    }
    IJob* shake = NewJob("CTAJob_InetSSLShake");
    shake->Execute();
    EXPECT_EQ(ResultOf(shake).code, 10017u);
    shake->Release();
    ASSERT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_ESTABLISHED));
    const size_t sent = inet.Requests().size();
    IJob* secret = NewJob("CTAJob_InetTQL");
    secret->Set("Name", "acct.secret");
    secret->Set("Body", "pin=1234", 8);
    secret->Execute();
    EXPECT_EQ(ResultOf(secret).code, 10017u);
    EXPECT_EQ(ResultOf(secret).info, "密钥交换失败。");
    secret->Release();
    EXPECT_EQ(inet.Requests().size(), sent);  // nothing went out
    client->ToIClient()->Set("EncryptLv", 1);
    IJob* call = NewJob("CTAJob_InetTQL");
    call->Set("Name", "acct.plain");
    call->Set("Body", "x", 1);
    call->Execute();
    EXPECT_EQ(ResultOf(call).type, 0u) << ResultOf(call).info;
    EXPECT_EQ(BodyOf(call), "got:x");
    call->Release();
    ASSERT_EQ(inet.Requests().size(), sent + 1);
    EXPECT_EQ(inet.Requests().back().crypt, 2);  // Blowfish
}

// The servers of some brokers do not sign their key: only the setting lets such a server in,
// with a warning at start-up and at every connect.
TEST_F(TAOpenExTest, UnsignedServersNeedTheSetting) {
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        TempDir settingsDir;
        const std::string user = settingsDir / "settings.json";
        std::ofstream(user) << "{\"allow_unsigned_servers\": " << (allow ? "true" : "false") << "}";
        ASSERT_TRUE(sys::Settings::shared().load(sys::Settings::defaultsPath(), user));
        peers::InetServer server;
        server.unsignedKey = true;
        ASSERT_TRUE(server.Start());
        TempDir home;
        std::string xml = ConfigFor({server.Port()});
        qor::taapi::Engine* own = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()),
                                                            home.path().c_str(), "");
        CTAEngine* e = own->GetEngine();
        ASSERT_TRUE(e->SetClientClass("CT_INET", RTCLASS(taapi_test::CTAClientMC)));
        char message[128] = {};
        ASSERT_TRUE(own->StartupEx(message, sizeof(message))) << message;
        auto* c = dynamic_cast<taapi_test::LinkClient*>(CTAClient::FromIClient(own->CreateClient("CT_INET", 1)));
        ASSERT_NE(c, nullptr);
        c->haveBalance = FALSE;
        c->ToIClient()->Set("OEMName", "sandbox");  // no certificate of that name
        IJob* job = own->CreateJob(c->ToIClient(), "CTAJob_OpenEx", 0, 0, nullptr, nullptr);
        job->Execute();
        IJob* done = own->QueryJobQueue(nullptr)->GetCompletedJob(5000, nullptr);
        ASSERT_EQ(done, job);
        done->Release();
        const std::string log = ReadFile(TAPrintLogPath());
        if (allow) {
            EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
            EXPECT_NE(log.find("[W]allow_unsigned_servers is on"), std::string::npos);
            EXPECT_NE(log.find("[W]server key of "), std::string::npos);
        } else {
            EXPECT_EQ(ResultOf(job).code, 10015u);
            EXPECT_EQ(log.find("allow_unsigned_servers"), std::string::npos);
        }
        job->Release();
        c->ToIClient()->Release();
        own->ShutDown(1);
        own->Release();
        server.Stop();
    }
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
    EXPECT_EQ(peer->GetPort2(), 7709);  // with the port behind the site
    peer->Release();
    EXPECT_EQ(redirect.requests.load(), 1);
}

// The touch answer with a site of that kind, text and port behind its server key.
std::string WithSite(const std::string& real, char kind, const std::string& text, uint16_t port) {
    std::string block = real.substr(42);
    block += kind;
    block += text;
    block += '\0';
    block += static_cast<char>(port & 0xFF);
    block += static_cast<char>(port >> 8);
    std::string body = real.substr(0, 40);
    body += static_cast<char>(block.size() & 0xFF);
    body += static_cast<char>(block.size() >> 8);
    return body + block;
}

TEST_F(TAOpenExTest, AnEmptySiteTextStillUsesUpTheOneRedirectQuestion) {
    peers::RedirectServer redirect;
    ASSERT_TRUE(redirect.Start());
    redirect.body = "8.8.4.4,7777";
    const std::string site = "127.0.0.1:" + std::to_string(redirect.Port());
    std::atomic<bool> empty{true};
    inet.touchAnswer = [&](const std::string& real) { return WithSite(real, 2, empty ? "" : site, 4321); };
    Start();
    for (bool first : {true, false}) {
        empty = first;
        taapi_test::LinkClient* fresh = NewClient();
        fresh->haveBalance = FALSE;
        fresh->ToIClient()->Set("OEMName", "sandbox");
        IJob* job = facade->CreateJob(fresh->ToIClient(), "CTAJob_OpenEx", 0, 0, nullptr, sync);
        job->Execute();
        EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
        job->Release();
        CSkepPeer* peer = fresh->GetPeer();
        ASSERT_NE(peer, nullptr);
        char text[64];
        clibFormatIPAddr(peer->GetAddress3(), text, sizeof(text));
        EXPECT_STRNE(text, "8.8.4.4");
        EXPECT_EQ(peer->GetPort2(), 4321);
        peer->Release();
        fresh->ToIClient()->Release();
    }
    EXPECT_EQ(redirect.requests.load(), 0);
}

}  // namespace

namespace {

// Answers cut short or lying about their blocks fail the step with the format error and nothing
// is read past the body.
TEST_F(TAOpenExTest, MalformedTouchAndExchangeAnswers) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> touch, shake;
        uint32_t code = 10014;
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
        // Readable, but no session key comes of them: the exchange is refused.
        {"exchange with an empty key", nullptr, [](const std::string&) { return std::string("\0\x02\0\0\0", 5); },
         10017},
        {"exchange with a key of 600 bytes", nullptr,
         [](const std::string&) { return std::string("\0\x5A\x02\x58\x02", 5) + std::string(600, 'k'); }, 10017},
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
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.info, c.code == 10014 ? "数据包格式错。" : "密钥交换失败。");
        EXPECT_FALSE(fresh->IsSessionKeyExchanged());
        job->Release();
        fresh->ToIClient()->Release();
    }
    EXPECT_EQ(inet.Malformed(), 0);
}

}  // namespace
