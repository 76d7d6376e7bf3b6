// The 5X family on an engine against the fake trade-centre server: the open job with the balance
// and loader answers of both modes and the refusal, the options that reach the TC client, and an
// engine whose TC library is off.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "skep/SiteFinder.h"
#include "tcapi/TAClient5X.h"
#include "tcapi/TcCacheStorage.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/tcapi/TcapiTest.h"

namespace {

using peers::SkepPacket;
using peers::TcServer;
using peers::TcU32;
using tcapi_test::FamilyTest;

// Each test calls StartTc before touching server or x: the server must be listening first, because
// its port goes into the engine's configuration.
class FiveXTest : public FamilyTest {
protected:
    // The third argument becomes the last of three 32-bit values in the loader's answer, the one
    // that decides between connecting and refusal. Extra is configuration text for the engine.
    void StartTc(const std::string& extra, uint32_t third) {
        server = std::make_unique<TcServer>();
        // Both commands get the same answer, so the command the client chose shows only in the
        // recorded request.
        for (uint16_t cmd : {3000, 3010})
            server->On(cmd, [third](TcServer::Conn& conn, const SkepPacket& request) {
                conn.Answer(request, TcU32(3) + TcU32(50) + TcU32(third));
            });
        ASSERT_TRUE(server->Start());
        Start("CT_5X", extra, server->Port());
        x = dynamic_cast<CTAClient5X*>(client);
        ASSERT_NE(x, nullptr);
    }
    // The result is copied out before the release, since the job may be destroyed by it.
    taapi_test::JobResult Open() {
        qor::taapi::IJob* job = NewJob("CTAJob_Open");
        job->Execute();
        auto r = tcapi_test::ResultOf(job);
        job->Release();
        return r;
    }
    std::unique_ptr<TcServer> server;
    // Borrowed from the fixture's client: it is stale after TearDownEngine until StartTc sets it
    // again.
    CTAClient5X* x = nullptr;
};

TEST_F(FiveXTest, OpenReadsTheLoadersAnswerInBothModes) {
    // The refusing value differs by mode: 3 without ByEPID, 0xFFFFFFFF with it. Each mode also has
    // a value that connects, 2 and 5.
    struct Case {
        bool byEntryPoint;
        uint32_t third;
        uint32_t errCode;  // 0: connected
    } cases[] = {
        {false, 2, 0}, {false, 3, 10012}, {true, 0xFFFFFFFF, 10012}, {true, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byEntryPoint) + " " + std::to_string(c.third));
        // ByEPID is read from the configuration, so each case needs a new engine and a new server,
        // whose request list then starts empty.
        server.reset();
        TearDownEngine();
        StartTc(c.byEntryPoint ? "<Balance ByEPID=\"1\"/>" : "", c.third);
        // Set in both modes, so that the zero bytes expected without ByEPID show the id is left
        // out rather than unset.
        x->GetIdentity()->SetEntryPointID(0x1234);
        const auto r = Open();
        if (c.errCode == 0) {
            EXPECT_EQ(r.type, 0u) << r.code << " " << r.info;
        } else {
            EXPECT_EQ(r.type, 7u);
            EXPECT_EQ(r.code, c.errCode);
            EXPECT_EQ(r.info, "网络通讯繁忙,服务被拒绝。");
        }
        const auto requests = server->Requests();
        ASSERT_FALSE(requests.empty());
        const SkepPacket& loader = requests.front();
        EXPECT_EQ(loader.cmd, c.byEntryPoint ? 3010 : 3000);
        ASSERT_EQ(loader.body.size(), 48u);
        // The id travels as two bytes, low byte first: 0x1234 becomes 34 12.
        const std::string entry = c.byEntryPoint ? std::string("\x34\x12", 2) : std::string(2, '\0');
        // Bytes 0 to 39 are the id and 38 zeros, and 44 to 47 are zero. The four bytes between are
        // left unchecked here; the builder test below pins them.
        EXPECT_EQ(loader.body.substr(0, 40), entry + std::string(38, '\0'));
        EXPECT_EQ(loader.body.substr(44), std::string(4, '\0'));
    }
}

TEST_F(FiveXTest, BalanceBuilderAndHandler) {
    StartTc("", 0);
    BYTE body[64];
    uint16_t request = 0;
    int length = 0;
    // One byte less than the 48 the request takes must be refused.
    EXPECT_FALSE(x->BalanceRequestBuilder(body, 47, IPADDR16{}, 0, &request, &length));
    ASSERT_TRUE(x->BalanceRequestBuilder(body, sizeof(body), IPADDR16{}, 0, &request, &length));
    EXPECT_EQ(request, 3000);
    EXPECT_EQ(length, 48);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(body), 48),
              std::string(40, '\0') + TcU32(1) + std::string(4, '\0'));

    FINDINFO info;
    // Three 32-bit values make 12 bytes, so a length of 11 cuts the last one short and is refused.
    const std::string busy = TcU32(7) + TcU32(90) + TcU32(1);
    EXPECT_FALSE(x->BalanceAnswerHandler(reinterpret_cast<const BYTE*>(busy.data()), 11, &info));
    ASSERT_TRUE(x->BalanceAnswerHandler(reinterpret_cast<const BYTE*>(busy.data()), 12, &info));
    EXPECT_STREQ(info.szStatus, "查找最快完成");
    EXPECT_EQ(info.nCur, 7);
    EXPECT_EQ(info.nMax, 90);
    EXPECT_EQ(info.bBackException, 1);  // busy
    // This 100 is none of the answer's values, which are 7, 90 and 1.
    EXPECT_EQ(info.nUser, 100u);
}

TEST_F(FiveXTest, OptionsReachTheTcClient) {
    StartTc("", 0);
    CTcClient* tc = x->GetTcClient();
    ASSERT_NE(tc, nullptr);
    qor::taapi::IClient* face = x->ToIClient();
    // EntryPointID and BranchID end in the same field of the TC client, so the later Set wins: 7,
    // then 9.
    face->Set("EntryPointID", 7);
    EXPECT_EQ(tc->GetBranchId(), 7);
    face->Set("BranchID", 9);
    EXPECT_EQ(tc->GetBranchId(), 9);
    // The 48-character tag is cut to its first 31 characters' length.
    face->Set("QSID", 77, "qs-tag-that-is-longer-than-thirty-one-characters");
    EXPECT_EQ(tc->GetQsid(), 77);
    EXPECT_EQ(tc->GetBrokerTag().size(), 31u);
    // The build is the last part of the version text: "6.5.3" gives 3.
    face->Set("ClientType", 20, "6.5.3");
    int32_t value = 0;
    face->Get("ClientType", &value);
    EXPECT_EQ(value, 20);
    EXPECT_EQ(tc->GetClientBuild(), 3);
    face->Set("CliType", 13);
    EXPECT_EQ(tc->GetCliType(), 13);
    face->Set("ClientLong", 5, "build-5");
    EXPECT_EQ(tc->GetClientText(5), "build-5");
    face->Set("QorUName", "someone");
    EXPECT_EQ(tc->GetClientText(3), "someone");
    face->Set("InitQueryOn", 0);
    EXPECT_EQ(x->GetTcModel()->m_settings.bInitQueryOn, 0);
    // The variable still holds 20 from ClientType, so reading 0 proves that Get wrote it.
    face->Get("SessionID", &value);
    EXPECT_EQ(value, 0);  // before any server information
}

TEST_F(FiveXTest, TheEngineMakesTheTcModelFromItsSection) {
    // Relative paths lie in the engine's home folder; the names are the configured ones.
    StartTc("<TCAPI Enable=\"YES\" HomePath=\"tc-home\" WorkPath=\"tc-work\" Uorg=\"ORG9\" UID=\"U77\"/>", 0);
    auto* model = dynamic_cast<CTcCliModel*>(engine->TcModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(x->GetTcModel(), model);
    // The model adds the closing slash that the configured names lack.
    EXPECT_EQ(std::string(model->GetHomePath()), dir / "tc-home/");
    EXPECT_EQ(std::string(model->GetWorkPath()), dir / "tc-work/");
    EXPECT_EQ(std::string(model->GetCacheFolder()), dir / "tc-work/TcApi_Cache/");
    EXPECT_TRUE(model->IsCacheEnabled());
    // The cache folder exists as soon as the engine has started, before a storage is opened.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "tc-work/TcApi_Cache"));
    EXPECT_STREQ(model->GetOrgName(), "ORG9");
    EXPECT_STREQ(model->GetUserName(), "U77");
    // Every 5X client of the engine shares it, and it outlives them.
    CTAClient* other = NewClient("CT_5X");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dynamic_cast<CTAClient5X*>(other)->GetTcModel(), model);
    other->CSkepClient::Release(nullptr, 0);
    EXPECT_EQ(engine->TcModel(), model);
    // A storage closed after a change reaches the disk, where the next start finds it.
    CTcCacheStorage* storage = model->OpenHostStorage("127.0.0.1", 7001);
    ASSERT_NE(storage, nullptr);
    storage->SetInt(4, 12);
    model->CloseCacheStorage(storage);
    EXPECT_TRUE(std::filesystem::exists(dir / "tc-work/TcApi_Cache/HOST-127.0.0.1(7001)-2.TCS"));

    // Without the section's values: the engine's home folder and the model's own names.
    server.reset();
    TearDownEngine();
    StartTc("<TCAPI Enable=\"YES\" HomePath=\"\" WorkPath=\"\"/>", 0);
    // The earlier pointer belonged to the engine just torn down, so the model is fetched again.
    model = dynamic_cast<CTcCliModel*>(engine->TcModel());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(std::string(model->GetWorkPath()), dir.path());
    EXPECT_EQ(std::string(model->GetCacheFolder()), dir / "TcApi_Cache/");
    EXPECT_STREQ(model->GetOrgName(), CTcCliModel::kDefaultName);
    EXPECT_STREQ(model->GetUserName(), CTcCliModel::kDefaultName);
}

TEST_F(FiveXTest, WithoutTheTcLibraryOptionsGoToTheBase) {
    // With the library off there is neither a TC client nor a model, yet the open job still
    // connects, since the loader's exchange doesn't depend on them.
    StartTc("<TCAPI Enable=\"0\"/>", 0);
    EXPECT_EQ(x->GetTcClient(), nullptr);
    EXPECT_EQ(x->GetTcModel(), nullptr);
    EXPECT_EQ(engine->TcModel(), nullptr);
    EXPECT_EQ(x->ToIClient()->Set("BranchID", 7), -1);  // unknown to the base
    EXPECT_EQ(Open().type, 0u);
}

}  // namespace
