// The bridge over the real core and engine, started with the shipped home against the sandbox
// broker's core servers on loopback: the address look-ups read the live engine configuration, the
// second account service logs in end to end, and the fronts whose services are still to come answer
// their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testkit/PlatformFixture.h"
#include "platform/uikit/Device.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Answers : public ns::Object {
public:
    void OnAnswer(const ns::Value& answer, const ns::Value&) { list.push_back(answer.dictionary()); }
    std::vector<ns::DictRef> list;
};

class BridgeOnSandbox : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        TAPrintLogSetLevel(1);
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        const fs::path root = tempDir();
        home = root / "home";
        fs::copy(fs::path(QOR_SOURCE_DIR) / "resources" / "home", home, fs::copy_options::recursive);
        const std::string engine = broker.pointEngineConfig(ReadFile(home / "syscfg/taapi.xml"));
        std::ofstream(home / "syscfg/taapi.xml", std::ios::binary | std::ios::trunc) << engine;
        for (const char* dir : {"docs", "caches"}) fs::create_directories(root / dir);
        mgr.SetQsCfgPath((home / "syscfg/qscfg.ini").string());
        ASSERT_EQ(mgr.Start(home.string() + "/", (root / "docs").string() + "/", (root / "caches").string() + "/"), 0);
        bridge = std::make_shared<SessionMgrBridge>(mgr);
    }
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(answers.get());
        if (bridge) {
            bridge->TPSerQuit();
            bridge->TPSer2Quit();
        }
        bridge.reset();
        mgr.Shutdown();
        broker.stop();
        loop.runUntilIdle();
        PlatformFixture::TearDown();
    }
    // The second account service's login against the sandbox; its answer is answers->list[0].
    void LogInTheSecondService() {
        int loginOk = 0;
        ns::NotificationCenter::defaultCenter().addObserver(answers, "MSG_TPSER2_LOGIN_OK", nullptr,
                                                            [&](const ns::Notification&) { ++loginOk; });
        IXCommon request;
        request.WriteInit("ACL.checkuser", 2048);
        request.SetItemValue("MobileMachineInfo", std::string("sandbox;***wwipreplaceflag****"), false);
        request.AddEOL();
        request.SetEOR();
        ASSERT_EQ(bridge->TPSer2Login(request.GetIXStr(ns::Encoding::UTF8).value_or(""), Record(), "200"), 7);
        ASSERT_TRUE(loop.waitFor([&] { return loginOk > 0 || !answers->list.empty(); }, 20));
        ns::NotificationCenter::defaultCenter().removeObserver(answers.get(), "MSG_TPSER2_LOGIN_OK");
        EXPECT_EQ(loginOk, 1);
        ASSERT_EQ(answers->list.size(), 1u);
        EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), 0);
    }
    SessionCallParamRef Record() { return SessionCallParam::make(answers, "OnAnswer:Option:", &Answers::OnAnswer); }
    static ns::DictRef Dict(std::initializer_list<std::pair<const char*, ns::Value>> entries) {
        auto d = ns::Dictionary::make();
        for (const auto& [k, v] : entries) d->setObject(v, k);
        return d;
    }

    qor::peers::SandboxBroker broker;
    fs::path home;
    qor::mobile::SessionMgr mgr;
    std::shared_ptr<SessionMgrBridge> bridge;
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

}  // namespace

TEST_F(BridgeOnSandbox, AddressLookUpsReadTheLiveEngineConfiguration) {
    const std::string accountPort = std::to_string(broker.ports().core);
    const ns::ArrayRef ids = bridge->GetAllClusterID();
    ASSERT_TRUE(ids);
    std::vector<int> clusters;
    for (size_t i = 0; i < ids->count(); ++i) clusters.push_back(ids->objectAtIndex(i).intValue());
    EXPECT_EQ(clusters, (std::vector<int>{100, 101, 102, 103, 200, 202, 203, 400, 500, 1000, 10000}));
    const ns::DictRef option = bridge->GetOption(Dict({{"MSGTYPE", ns::Value("GETALLCLUSTERID")}}));
    ASSERT_TRUE(option);
    EXPECT_EQ(option->objectForKey("CLUSTERID").array()->count(), clusters.size());

    const ns::ArrayRef hosts = bridge->GetCfgAddr("200");
    ASSERT_TRUE(hosts);
    ASSERT_EQ(hosts->count(), 1u);
    const ns::DictRef host = hosts->objectAtIndex(0).dictionary();
    EXPECT_EQ(host->objectForKey("ip").stringValue(), "127.0.0.1");
    EXPECT_EQ(host->objectForKey("port").stringValue(), accountPort);
    EXPECT_EQ(host->objectForKey("name").stringValue(), "Vesk account service");
    EXPECT_EQ(host->objectForKey("id").stringValue(), "1");
    EXPECT_FALSE(bridge->GetCfgAddr("999"));
    // No session of the type, no current address.
    EXPECT_FALSE(bridge->GetCurentConnectAddr(7));

    // Once the second account service is logged in, its address is the live account-service host.
    ASSERT_NO_FATAL_FAILURE(LogInTheSecondService());
    EXPECT_TRUE(mgr.IfLoginOnce(SessionMgrBridge::kSecondAccountServiceSession));
    EXPECT_NE(bridge->GetLoginRetData(7).value_or("").find("Q88000001"), std::string::npos);
    const ns::DictRef current = bridge->GetCurentConnectAddr(7);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->objectForKey("port").stringValue(), accountPort);
    EXPECT_EQ(current->objectForKey("id").stringValue(), "1");
    // The sandbox heard the device's login, with the session's address in the machine information.
    const std::string vendor = ui::Device::current().identifierForVendor();
    bool device = false;
    for (const auto& r : broker.core().Requests())
        device = device || (r.packet.cmd == 9803 && r.packet.body.find(vendor) != std::string::npos &&
                            r.packet.body.find("***wwipreplaceflag****") == std::string::npos);
    EXPECT_TRUE(device);
}

TEST_F(BridgeOnSandbox, FrontsOfServicesStillToComeAnswerTheirFailures) {
    // Watch-list groups, cloud sync, upgrades, secured files, quote maintenance and rates: the real
    // core registers these services without a factory, so each front finds none.
    EXPECT_TRUE(bridge->OperateVAD(Dict({{"MSGTYPE", ns::Value("GetAllGroup")}})).isNil());
    EXPECT_FALSE(bridge->OperateVAD(Dict({{"MSGTYPE", ns::Value("CreateGroup")}, {"GroupName", ns::Value("g")}}))
                     .boolValue());
    bridge->AddCloudUserGS("{\"Title\":\"t\"}");
    bridge->DelCloudUserGS("t");
    bridge->UpDownAllCloud(true, 0);
    bridge->DownCloudVAD(true);
    EXPECT_EQ(bridge->GetCloudLastSyncTime(), "");
    EXPECT_FALSE(bridge->SelfStockDS(std::nullopt, 6, true, false, "u"));
    EXPECT_FALSE(bridge->Update(std::nullopt, 6));
    EXPECT_FALSE(bridge->GetFileFromDataService("skin.zip"));
    bridge->HQDataMaintainSubscribeStock("600000", 1);
    bridge->HQDataMaintainSubscribeStockEx("600000", 1, 0, nullptr);
    bridge->HQDataMaintainMoreSubscribeStock(3, nullptr);
    bridge->HQDataMaintainUnSubscribeStock("600000", 1);
    EXPECT_EQ(bridge->GetHK2RMBRate(), "0.0000");
    // The last subscription is remembered even without the service.
    const ns::DictRef last = bridge->GetOption(Dict({{"MSGTYPE", ns::Value("GETLASTSUBSCRIBESTOCK")}}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->objectForKey("ZQCODE").stringValue(), "600000");
}

// A call the engine itself refuses (its name does not fit the request's option area): the
// engine's own error text reaches the screen as the words it says.
TEST_F(BridgeOnSandbox, TheEnginesOwnErrorTextsReachTheScreenReadable) {
    ASSERT_NO_FATAL_FAILURE(LogInTheSecondService());
    answers->list.clear();
    ASSERT_NE(bridge->CallTQL(std::string(400, 'N'), "{}", 7, Record()), 0);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    EXPECT_NE(answers->list[0]->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_INFO").stringValue(), "参数太大。");
}
