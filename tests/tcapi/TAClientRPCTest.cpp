// The RPC family against the fake packet-11 server: its connection steps and their bodies, the
// set-up chain as one job, Disconnect, and the call job with its head, its three blocks, answers
// in fragments, route values and the pending call count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "clib/IPAddr.h"
#include "skep/SkepJob.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob.h"
#include "taapi/TARpcUserInfo.h"
#include "tcapi/TAClientRPC.h"
#include "tcapi/TAJob_RPC.h"
#include "tests/tcapi/TcapiTest.h"

namespace {

using peers::InetServer;
using peers::SkepPacket;
using qor::taapi::IJob;
using tcapi_test::BodyOf;
using tcapi_test::Block;
using tcapi_test::FamilyTest;
using tcapi_test::Ip16;
using tcapi_test::ResultOf;
using tcapi_test::U16;
using tcapi_test::U32;
using tcapi_test::WaitFor;


class RPCFamilyTest : public FamilyTest {
protected:
    void StartRPC(const std::string& extra = "") {
        inet.On(4561, [](const SkepPacket&) { return Ip16("1.2.3.4") + "touched"; });
        inet.On(4562, [](const SkepPacket&) { return Ip16("5.6.7.8"); });
        inet.OnReply(4563, [this](const SkepPacket&) {
            InetServer::Reply r;
            if (loginRefused) r.errorCode = -1, r.errorText = "refused";
            else r.fragments.push_back({"", "ok"});
            return r;
        });
        Start("CT_RPC", extra);
        rpc = dynamic_cast<CTAClientRPC*>(client);
        ASSERT_NE(rpc, nullptr);
        CTAIdentity* id = rpc->GetIdentity();
        id->SetDevice("dev");
        id->SetBuildName("build");
        id->SetClientType(120);
        id->SetClientVer(0x00010203);
        id->SetLoginID("user");
        id->SetLoginPass("a-password-of-20-ch");
        rpc->ToIClient()->Set("ServerID", 7u);
    }
    bool Ready(CTAStepClient* c = nullptr) {
        CTAStepClient* which = c ? c : rpc;
        return WaitFor([which] { return which->GetStepState() == CTAStepClient::kStepReady; });
    }
    // A user of the engine with every field of the user section set.
    CTARpcUserInfo* MakeUser() {
        CTARpcUserInfo* user = engine->CreateRpcUser("vdata", "udev", "ub", "10.0.0.1", "1.2.3.4", "0A0B0C0D0E0F",
                                                     36, nullptr, 0x0000002A00000000ull);
        user->Set("ZoneID", 2);
        user->Set("EntryPoint", 0x0102);
        user->Set("UOrgID", 77u);
        user->Set("UOrg", "org");
        user->Set("UID", "u1");
        user->Set("RoleID", 5u);
        user->Set("UName", "name");
        user->Set("AccessCode", 9u);
        user->Set("APSocketID", 3u);
        return user;
    }
    std::string UserSection(const CTARpcUserInfo* u) {
        return std::string("udev\0", 5) + Ip16("10.0.0.1") + "\x0A\x0B\x0C\x0D\x0E\x0F" + std::string("ub\0", 3) +
               U16(36) + U32(0) + U16(0x0102) + "\x02" + U32(77) + std::string("org\0u1\0", 7) + U32(5) +
               std::string("name\0", 5) + U32(9) + Ip16("1.2.3.4") + U32(u->m_dwServerID) + U32(u->m_dwSessionID) +
               U32(3);
    }
    IJob* Invoke(uint32_t user, const char* name, const std::string& body, const char* type = "CT_TJS") {
        IJob* job = NewJob("CTAJob_RPCInvoke");
        EXPECT_EQ(job->Set("Body", user, type, name, body.data(), static_cast<int>(body.size())), 0);
        return job;
    }
    CTAClientRPC* rpc = nullptr;
    std::atomic<bool> loginRefused{false};
};

TEST_F(RPCFamilyTest, StepsSendTheirBodiesAndTheClientBecomesReady) {
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 4561, 4562, 4563}));
    EXPECT_EQ(NextDefault(100), nullptr);

    CSkepPeer* peer = rpc->GetPeer();
    ASSERT_NE(peer, nullptr);
    std::string mac(6, '\0');
    for (int i = 0; i < 6; ++i) mac[static_cast<size_t>(i)] = static_cast<char>(peer->GetMacAddress() >> (8 * (5 - i)));
    char seen[64];
    clibFormatIPAddr(peer->GetAddress2(), seen, sizeof(seen));
    peer->Release();
    EXPECT_STREQ(seen, "1.2.3.4");  // the touch's answer; the session key's did not replace it

    const std::string touch = std::string("dev", 3) + std::string(13, '\0') + Ip16("127.0.0.1") + mac +
                              std::string("build", 5) + std::string(11, '\0') + U16(120) + U32(0x00010203) +
                              std::string(1, '\0');
    ASSERT_EQ(touch.size(), 61u);
    EXPECT_EQ(RequestsOf(4561).at(0).body, touch);
    EXPECT_EQ(RequestsOf(4562).at(0).body, Ip16("1.2.3.4") + std::string(1, '\0'));
    // Login: server id, the first 15 characters of id and password, at the identity's level; the
    // session key step installed no key, so the connection's Blowfish key carries it.
    const std::string login = U32(7) + std::string("user") + std::string(12, '\0') + "a-password-of-2" +
                              std::string(1, '\0') + std::string(1, '\0');
    ASSERT_EQ(login.size(), 37u);
    EXPECT_EQ(RequestsOf(4563).at(0).body, login);
    auto requests = inet.Requests();
    EXPECT_EQ(requests[1].crypt, 0);
    EXPECT_EQ(requests[2].crypt, 0);
    EXPECT_EQ(requests[3].crypt, 2);

    IJob* beat = NewJob("CTAJob_HeartBeat");
    beat->Execute();
    beat->Release();
    EXPECT_EQ(RequestsOf(4560).at(0).body, std::string(1, '\0'));
}

TEST_F(RPCFamilyTest, FailedLoginClosesWithTheCloseRequestAndStartsOverWhenAsked) {
    loginRefused = true;
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(WaitFor([&] { return rpc->GetStepState() == CTAStepClient::kStepRest; }));
    // The touch set the close flag, so the close job said goodbye.
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 4561, 4562, 4563, 9906}));
    loginRefused = false;
    EXPECT_FALSE(rpc->IsReady());
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Commands().size(), 9u);
}

// The refused connection's drop notice may still be on its way when the next readiness query
// restarts the steps, or even when the new connection is ready: it is the old connection's, and
// leaves the new one as it is. The notice for the ready connection itself brings it to rest.
TEST_F(RPCFamilyTest, ADropNoticeOfTheConnectionBeforeLeavesTheNewOneAlone) {
    loginRefused = true;
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(WaitFor([&] { return rpc->GetStepState() == CTAStepClient::kStepRest; }));
    loginRefused = false;
    auto notice = [&] {
        IJob* job = NewJob("CTAJob_Closed", rpc, false);
        auto* taJob = dynamic_cast<CTAJob*>(job);
        return taJob ? taJob->ToCSkepJob() : nullptr;
    };
    CSkepJob* early = notice();
    CSkepJob* late = notice();
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);

    EXPECT_FALSE(rpc->IsReady());
    EXPECT_TRUE(rpc->FilterCompletionJob(early));  // while the steps run
    ASSERT_TRUE(Ready());
    EXPECT_TRUE(rpc->FilterCompletionJob(late));  // once the new connection is ready
    EXPECT_EQ(rpc->GetStepState(), CTAStepClient::kStepReady);
    EXPECT_EQ(Commands().size(), 9u);

    CSkepJob* own = notice();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(rpc->FilterCompletionJob(own));
    EXPECT_EQ(rpc->GetStepState(), CTAStepClient::kStepRest);
    for (CSkepJob* job : {early, late, own}) dynamic_cast<CTAJob*>(job)->ToIJob()->Release();
}

TEST_F(RPCFamilyTest, DisconnectOnlyMarksTheClientClosed) {
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    ASSERT_TRUE(rpc->Disconnect());
    EXPECT_FALSE(rpc->IsReady());
    EXPECT_EQ(Commands().size(), 4u);  // no close request, no job
    EXPECT_EQ(NextDefault(100), nullptr);
    inet.DropConnections();
    IJob* closed = NextDefault(3000);  // the connection's end reaches the host, nothing reconnects
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(tcapi_test::ClassOf(closed), "CTAJob_Closed");
    closed->Release();
    EXPECT_FALSE(rpc->IsReady());
    EXPECT_EQ(Commands().size(), 4u);
}

// The set-up chain of the engine runs the family's steps as one job.
TEST_F(RPCFamilyTest, SetUpChainRunsTheFamilySteps) {
    StartRPC();
    IJob* job = NewJob("CTAJob_OpenRPCEx");
    job->Execute();
    auto r = ResultOf(job);
    EXPECT_EQ(r.type, 0u) << r.code << " " << r.info;
    job->Release();
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 4561, 4562, 4563}));
}

TEST_F(RPCFamilyTest, InvokeSendsHeadAndThreeBlocksAndJoinsItsFragments) {
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    CTARpcUserInfo* user = MakeUser();
    ASSERT_NE(user, nullptr);
    const uint32_t refs = user->GetRefCount();
    inet.OnReply(4565, [](const SkepPacket&) {
        InetServer::Reply r;
        r.fragments = {{"", "one,"}, {"", "two,"}, {"", "three"}};
        return r;
    });
    IJob* job = Invoke(0x2A, "svc.call", "{\"q\":1}");
    struct Seen {
        CTAClientRPC* client;
        std::vector<uint32_t> pending;
    } seen{rpc, {}};
    job->Set("JobNotify", static_cast<PFN_TA_JOB_PROGRESS>([](IJob*, void* data) {
                 auto* s = static_cast<Seen*>(data);
                 s->pending.push_back(s->client->PendingCallCount());
             }),
             &seen);
    job->Execute();
    EXPECT_EQ(ResultOf(job).type, 0u) << ResultOf(job).info;
    EXPECT_EQ(BodyOf(job), "one,two,three");
    EXPECT_EQ(seen.pending, (std::vector<uint32_t>{1, 1, 1}));  // one notice per fragment
    EXPECT_EQ(rpc->PendingCallCount(), 0u);
    uint16_t last = 0;
    job->Get("LastCmdNo", &last);
    EXPECT_EQ(last, 4565);
    job->Release();
    EXPECT_EQ(user->GetRefCount(), refs);  // the job's user and its transaction id went back

    const SkepPacket sent = RequestsOf(4565).at(0);
    EXPECT_EQ(sent.option, Block(std::string("Intranet\0svc.call\0", 18) + "\x02" + U16(0x0102) + U32(77)));
    const std::string call = std::string("\x01Intranet\0", 10) + std::string("00070000002A\0", 13) + "\x04" +
                             std::string(2, '\0') + std::string("svc.call\0", 9) + U32(936) + U32(0) + U32(0) +
                             std::string(1, '\0');
    EXPECT_EQ(sent.body, Block(UserSection(user)) + Block(call) + Block("{\"q\":1}"));
    EXPECT_EQ(inet.Requests().back().crypt, 2);
}

TEST_F(RPCFamilyTest, CallHeadMustStayBelow255Bytes) {
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    ASSERT_NE(MakeUser(), nullptr);
    // Head = 2 + domain and zero + "svc.call" and zero + 7 bytes of numbers.
    for (size_t domain : {235u, 236u}) {
        rpc->ToIClient()->Set("Domain", std::string(domain, 'd').c_str());
        IJob* job = Invoke(0x2A, "svc.call", "x");
        job->Execute();
        auto r = ResultOf(job);
        if (domain == 235) {
            EXPECT_EQ(r.type, 0u) << r.info;
            EXPECT_EQ(RequestsOf(4565).back().option.size(), 254u);
        } else {
            EXPECT_EQ(r.code, 10018u);
            EXPECT_EQ(r.info, "参数太大。");
        }
        job->Release();
    }
    EXPECT_EQ(RequestsOf(4565).size(), 1u);
}

TEST_F(RPCFamilyTest, InvokeRefusals) {
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    ASSERT_NE(MakeUser(), nullptr);
    IJob* job = NewJob("CTAJob_RPCInvoke");
    EXPECT_NE(job->Set("CallType", "CT_XML"), 0);
    EXPECT_NE(job->Set("Body", 0x2Au, "CT_XML", "svc.call", "x", 1), 0);
    job->Set("InvokeName", "svc.call");
    job->Execute();  // no call type: answered at once rather than never
    EXPECT_EQ(ResultOf(job).code, 10006u);
    EXPECT_EQ(ResultOf(job).info, "不允许该操作。");
    job->Release();

    job = Invoke(99, "svc.call", "x");
    job->Execute();
    EXPECT_EQ(ResultOf(job).code, 10003u);
    EXPECT_EQ(ResultOf(job).info, "RPC check Vritual user");
    job->Release();
    EXPECT_TRUE(RequestsOf(4565).empty());
    EXPECT_EQ(rpc->PendingCallCount(), 0u);
}

// A route value handed out with an answer travels with the next call of the name; the three
// route error codes forget it, -7428 does not.
TEST_F(RPCFamilyTest, RouteValuesAndTheCodesThatClearThem) {
    StartRPC("<JobOptionRIGroup><Route Call=\"acct.*\" Cluster=\"acct\" ExpireTime=\"600\"/></JobOptionRIGroup>");
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    ASSERT_NE(MakeUser(), nullptr);
    std::mutex lock;
    int32_t failWith = 0;
    inet.OnReply(4565, [&](const SkepPacket&) {
        std::lock_guard<std::mutex> guard(lock);
        InetServer::Reply r;
        if (failWith) r.errorCode = failWith, r.errorText = "stale";
        else r.fragments = {{"{\"RI\":\"r1\"}", "ok"}};
        return r;
    });
    auto call = [&](int32_t code) {
        {
            std::lock_guard<std::mutex> guard(lock);
            failWith = code;
        }
        IJob* job = Invoke(0x2A, "acct.query", "x");
        job->Execute();
        auto r = ResultOf(job);
        job->Release();
        return r;
    };
    auto carriedRoute = [&] { return RequestsOf(4565).back().body.find("\"RI\": \"r1\"") != std::string::npos; };
    for (int32_t code : {-7431, -7430, -7429, -7428}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(call(0).type, 0u);  // hands out the route value
        auto failed = call(code);
        EXPECT_EQ(failed.type, 4u);
        EXPECT_EQ(static_cast<int32_t>(failed.code), code);
        EXPECT_TRUE(carriedRoute());
        call(0);
        EXPECT_EQ(carriedRoute(), code == -7428);
    }
}

// Fragments numbered out of order or repeated cannot be joined: the call fails with the unpack
// error instead of handing out a scrambled answer.
TEST_F(RPCFamilyTest, FragmentsOutOfOrderOrRepeatedAreRefused) {
    StartRPC();
    ASSERT_TRUE(rpc->Connect());
    ASSERT_TRUE(Ready());
    ASSERT_NE(MakeUser(), nullptr);
    std::mutex lock;
    std::vector<size_t> order;
    inet.OnReply(4565, [&](const SkepPacket&) {
        std::lock_guard<std::mutex> guard(lock);
        InetServer::Reply r;
        r.fragments = {{"", "a"}, {"", "b"}, {"", "c"}};
        r.order = order;
        return r;
    });
    const std::vector<size_t> cases[] = {{1, 0, 2}, {0, 0, 2}};
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> guard(lock);
            order = c;
        }
        IJob* job = Invoke(0x2A, "svc.call", "x");
        job->Execute();
        EXPECT_EQ(ResultOf(job).code, 10013u);
        job->Release();
        EXPECT_EQ(rpc->PendingCallCount(), 0u);
    }
}

}  // namespace
