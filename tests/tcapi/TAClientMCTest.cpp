// The INet family against the fake packet-11 server: its own connection steps, lazy reconnection,
// Disconnect, and its request bodies and answer checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "skep/SiteFinder.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob_Open.h"
#include "tcapi/TAClientMC.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/tcapi/TcapiTest.h"

namespace {

using peers::JobHandlers;
using peers::SkepPacket;
using qor::taapi::IJob;
using tcapi_test::FamilyTest;
using tcapi_test::LoadAnswer;
using tcapi_test::U16;
using tcapi_test::U32;
using tcapi_test::WaitFor;

class INetFamilyTest : public FamilyTest {
protected:
    void StartINet() {
        Start("CT_INET");
        mc = dynamic_cast<CTAClientMC*>(client);
        ASSERT_NE(mc, nullptr);
        CTAIdentity* id = mc->GetIdentity();
        id->SetEntryPointID(0x1234);
        id->SetClientType(40);
        id->SetClientVer(0x01020304);
        inet.On(9803, [this](const SkepPacket& p) {
            std::string name, json;
            JobHandlers::SplitOptionArea(p.option, &name, &json);
            checks.push_back(p.body);
            return JobHandlers::CheckAccAnswer(name == "checkacc" ? "[[0, 'ok']]" : "[[-1, 'no']]");
        });
    }
    bool Ready() {
        return WaitFor([this] { return mc->GetStepState() == CTAStepClient::kStepReady; });
    }
    CTAClientMC* mc = nullptr;
    std::vector<std::string> checks;  // written by the server's thread, read after the steps
};

TEST_F(INetFamilyTest, StepsRunOneAfterAnotherOutOfTheHostsSight) {
    StartINet();
    mc->GetIdentity()->SetLoginID("acct");
    mc->GetIdentity()->SetLoginPass("pw");
    mc->SetGroupValue("BTYPE", "1");
    mc->SetGroupValue("ATYPE", "2");
    mc->SetGroupValue("SID", "sid");
    EXPECT_FALSE(mc->IsReady());  // a fresh client is closed and starts nothing
    EXPECT_EQ(mc->GetStepState(), CTAStepClient::kStepRest);
    EXPECT_TRUE(Commands().empty());

    ASSERT_TRUE(mc->Connect());
    ASSERT_TRUE(Ready());
    EXPECT_TRUE(mc->IsReady());
    // Loader, touch, key exchange, account check; none of the step jobs reached a queue.
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 9901, 9902, 9803}));
    EXPECT_EQ(NextDefault(100), nullptr);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0], "{'BTYPE':1 ,'ATYPE':2,'AID':'acct','SID':'sid','PSWD':'pw','RYYB':'','LYYB':''}");

    // The loader's 30 bytes (the probe's too): entry point, local address, MAC, type, version.
    CSkepPeer* peer = mc->GetPeer();
    ASSERT_NE(peer, nullptr);
    std::string mac(6, '\0');
    for (int i = 0; i < 6; ++i) mac[static_cast<size_t>(i)] = static_cast<char>(peer->GetMacAddress() >> (8 * (5 - i)));
    peer->Release();
    const std::string expected = U16(0x1234) + std::string(12, '\0') + std::string("\x7F\x00\x00\x01", 4) + mac +
                                 U16(40) + U32(0x01020304);
    ASSERT_EQ(RequestsOf(9900).size(), 1u);
    EXPECT_EQ(RequestsOf(9900)[0].body, expected);
}

TEST_F(INetFamilyTest, WithoutLoginIdTheAccountCheckIsSkipped) {
    StartINet();
    ASSERT_TRUE(mc->Connect());
    ASSERT_TRUE(Ready()) << Diagnose();
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 9901, 9902}));
}

TEST_F(INetFamilyTest, FailedStepClosesAndTheNextReadinessQueryStartsOver) {
    std::atomic<bool> brokenTouch{true};
    inet.touchAnswer = [&](const std::string& real) { return brokenTouch ? real.substr(0, 10) : real; };
    StartINet();
    ASSERT_TRUE(mc->Connect());
    ASSERT_TRUE(WaitFor([&] { return mc->GetStepState() == CTAStepClient::kStepRest; }));
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 9901}));
    EXPECT_EQ(NextDefault(100), nullptr);  // the failed touch and the close were the client's own

    brokenTouch = false;
    EXPECT_FALSE(mc->IsReady());  // restarts the steps in the background
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Commands(), (std::vector<uint16_t>{9900, 9901, 9900, 9901, 9902}));
}

TEST_F(INetFamilyTest, DroppedConnectionIsMendedUnlessDisconnected) {
    StartINet();
    ASSERT_TRUE(mc->Connect());
    ASSERT_TRUE(Ready());
    inet.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return mc->GetStepState() == CTAStepClient::kStepRest; }));
    EXPECT_EQ(NextDefault(100), nullptr);  // the closing notice was swallowed
    EXPECT_FALSE(mc->IsReady());
    ASSERT_TRUE(Ready());
    EXPECT_EQ(Commands().size(), 6u);

    // Disconnect: closed at once, the close request goes out while the close flag is set, and
    // the close and the closing notice reach the host; nothing reconnects.
    mc->SetCloseFlag();
    ASSERT_TRUE(mc->Disconnect());
    EXPECT_FALSE(mc->IsReady());
    std::vector<std::string> seen;
    while (IJob* job = NextDefault(2000)) {
        seen.push_back(tcapi_test::ClassOf(job));
        job->Release();
        if (seen.size() == 2) break;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"CTAJob_Close", "CTAJob_Closed"}));
    auto closes = RequestsOf(9906);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].body, std::string(1, '\0'));
    EXPECT_FALSE(mc->IsReady());
    EXPECT_EQ(Commands().size(), 7u);
}

TEST_F(INetFamilyTest, HeartbeatIsOneZeroByte) {
    StartINet();
    ASSERT_TRUE(mc->Connect());
    ASSERT_TRUE(Ready());
    IJob* beat = NewJob("CTAJob_HeartBeat");
    beat->Execute();
    EXPECT_EQ(tcapi_test::ResultOf(beat).type, 0u);
    beat->Release();
    auto beats = RequestsOf(9905);
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats[0].body, std::string(1, '\0'));
}

// The probe needs 30 bytes of room and 25 bytes of answer; the loader reads offsets 1 and 5 of an
// answer of at least 9 bytes.
TEST_F(INetFamilyTest, ProbeAndLoaderLimits) {
    StartINet();
    BYTE body[64] = {};
    uint16_t request = 0;
    int length = 0;
    IPADDR16 local{};
    EXPECT_FALSE(mc->BalanceRequestBuilder(body, 29, local, 0, &request, &length));
    EXPECT_TRUE(mc->BalanceRequestBuilder(body, 30, local, 0x0A0B0C0D0E0Full, &request, &length));
    EXPECT_EQ(request, 9900);
    EXPECT_EQ(length, 30);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body + 18), 6), "\x0A\x0B\x0C\x0D\x0E\x0F");

    for (size_t size : {24u, 25u}) {
        std::string answer = LoadAnswer(80, 8, size);
        FINDINFO info;
        const bool read = mc->BalanceAnswerHandler(reinterpret_cast<const BYTE*>(answer.data()),
                                                    static_cast<int>(size), &info);
        EXPECT_EQ(read, size == 25) << size;
        EXPECT_STREQ(info.szStatus, "查找最快完成");
        EXPECT_EQ(info.nMax, size == 25 ? 80 : -1);
        EXPECT_EQ(info.nCur, size == 25 ? 8 : -1);
    }
}

TEST_F(INetFamilyTest, ShortLoaderAnswerFailsTheSite) {
    inet.On(9900, [](const SkepPacket&) { return LoadAnswer(50, 5, 8); });
    StartINet();
    IJob* open = NewJob("CTAJob_Open");
    open->Execute();
    EXPECT_NE(tcapi_test::ResultOf(open).type, 0u);
    open->Release();
}

}  // namespace
