// The bridge over the real core and engine, started with the shipped home against the sandbox
// broker's core servers on loopback: the address look-ups read the live engine configuration, the
// second account service logs in end to end, and the fronts whose services are still to come answer
// their failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "platform/uikit/Device.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeSandboxFixture.h"

namespace {

using bridge_sandbox::ReadFile;

class BridgeOnSandbox : public bridge_sandbox::BridgeSandboxFixture {
protected:
    static ns::DictRef Dict(std::initializer_list<std::pair<const char*, ns::Value>> entries) {
        auto d = ns::Dictionary::make();
        for (const auto& [k, v] : entries) d->setObject(v, k);
        return d;
    }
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
    EXPECT_EQ(loginOk, 1);
    ASSERT_EQ(answers->list.size(), 1u);
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), 0);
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
    // Watch-list groups, cloud sync, quote maintenance and rates: the real core registers these
    // services without a factory, so each front finds none. An upgrade needs a session of the type,
    // and a file outside the secured folders is not served.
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
