// The bridge over the real core and engine, started with the shipped home against the sandbox
// broker's core servers on loopback: the address look-ups read the live engine configuration, the
// second account service logs in end to end, and the fronts whose services are still to come answer
// their failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testkit/PlatformFixture.h"
#include "platform/uikit/Device.h"
#include "tests/SessionManager/SessionMgrBridge/BridgeSandboxFixture.h"
#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/sandbox/CoreQuotePairAnswers.h"

namespace {

using bridge_sandbox::ReadFile;

class BridgeOnSandbox : public bridge_sandbox::BridgeSandboxFixture {
protected:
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
    // Watch-list groups, cloud sync and quote maintenance: the real core registers these services
    // without a factory, so each front finds none. An upgrade needs a session of the type, and a
    // file outside the secured folders is not served. The rates are the shipped configuration's
    // until the quote session refreshes them.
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
    EXPECT_EQ(bridge->GetHK2RMBRate(), "0.9103");
    // The last subscription is remembered even without the service.
    const ns::DictRef last = bridge->GetOption(Dict({{"MSGTYPE", ns::Value("GETLASTSUBSCRIBESTOCK")}}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->objectForKey("ZQCODE").stringValue(), "600000");
}

TEST_F(BridgeOnSandbox, QuotePairsRunThroughTheEngineToTheQuoteCore) {
    // The quote session connects, and its login is committed as the application does once it has one.
    struct Quit {
        SessionMgrBridge& bridge;
        ~Quit() { bridge.HQQuit(); }
    } quit{*bridge};
    ASSERT_TRUE(bridge->ConnectSession(0, Record(), "100"));
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    bridge->HQSetNeedInfo(std::nullopt, "88000001", "0001", 88);
    const auto security = [](const char* code, int market) {
        return ns::Value(Dict({{"ZQCODE", ns::Value(code)}, {"ZQSETCODE", ns::Value(market)}}));
    };
    auto list = ns::Array::make();
    list->add(security("600000", 1));
    list->add(security("000001", 0));
    auto columns = ns::Array::make();
    for (const char* c : {"NOW", "VOL", "HYZF"}) columns->add(ns::Value(c));
    const ns::DictRef stock = Dict({{"ZQCODE", ns::Value("600000")}, {"ZQSETCODE", ns::Value(1)},
                                    {"HasHQinfo", ns::Value(1)}, {"HasExtinfo", ns::Value(1)},
                                    {"Bspnum", ns::Value(5)}, {"WantNum", ns::Value(10)},
                                    {"NUM", ns::Value(5)}, {"WANTNUM", ns::Value(20)},
                                    {"Secu", ns::Value(list)}, {"WantCol", ns::Value(columns)},
                                    {"SetDomain", ns::Value(6)}, {"Code", ns::Value("PF")},
                                    {"wantnum", ns::Value(3)}, {"TYPE", ns::Value(1)},
                                    {"basedate", ns::Value(20260105)}, {"day", ns::Value(ns::Array::make())}});
    using Check = std::function<void(const ns::Value&)>;
    const auto call = [&](auto method) {
        return std::function<int64_t()>([this, stock, method] { return ((*bridge).*method)(stock, 0, 0, 0, Record()); });
    };
    struct Pair {
        const char* name;
        std::function<int64_t()> send;
        Check check;
    };
    const Pair pairs[] = {
        {"4650", call(&SessionMgrBridge::GetHQInfo),
         [](const ns::Value& d) {
             EXPECT_EQ(d.dictionary()->objectForKey("Code").stringValue(), "600000");
             EXPECT_FALSE(d.dictionary()->objectForKey("Name").stringValue().empty());
             EXPECT_GT(d.dictionary()->objectForKey("HQInfo").dictionary()->objectForKey("Now").floatValue(), 0);
             EXPECT_EQ(d.dictionary()->objectForKey("BspInfo").array()->count(), 5u);
         }},
        {"4651", call(&SessionMgrBridge::GetCombHQ),
         [](const ns::Value& d) {
             ASSERT_EQ(d.array()->count(), 3u);
             EXPECT_EQ(d.array()->objectAtIndex(0).array()->objectAtIndex(5).stringValue(), "HYZAF");
             EXPECT_EQ(d.array()->objectAtIndex(2).array()->objectAtIndex(1).stringValue(), "000001");
         }},
        {"4652", call(&SessionMgrBridge::GetMultiHQ),
         [](const ns::Value& d) { EXPECT_GT(d.array()->count(), 1u); }},
        {"4655", call(&SessionMgrBridge::GetTickInfo),
         [](const ns::Value& d) {
             const ns::ArrayRef ticks = d.dictionary()->objectForKey("array").array();
             ASSERT_TRUE(ticks);
             EXPECT_GT(ticks->count(), 0u);
             EXPECT_LE(ticks->count(), 10u);
         }},
        {"4672", call(&SessionMgrBridge::GetTMGPX),
         [](const ns::Value& d) { EXPECT_EQ(d.dictionary()->objectForKey("Sell").array()->count(), 5u); }},
        {"4673", call(&SessionMgrBridge::GetTMGTK),
         [](const ns::Value& d) { EXPECT_EQ(d.dictionary()->objectForKey("SIM_TMGTK").array()->count(), 3u); }},
        {"4659", [this] { return bridge->GetXGSG2(0, 0, 0, Record()); },
         [](const ns::Value& d) {
             // The issues are of the sandbox's day: published today, subscribed and allotted after it.
             const int32_t today = qor::peers::QuoteFixtures::sandboxDay();
             EXPECT_EQ(d.dictionary()->objectForKey("lCurDate").intValue(), today);
             const ns::ArrayRef issues = d.dictionary()->objectForKey("XGSG_Cfg").array();
             ASSERT_EQ(issues->count(), 2u);
             for (size_t i = 0; i < issues->count(); ++i) {
                 const ns::DictRef issue = issues->objectAtIndex(i).dictionary();
                 EXPECT_EQ(issue->objectForKey("PublicDate").intValue(), today);
                 EXPECT_GT(issue->objectForKey("SGDate").intValue(), today);
                 EXPECT_GT(issue->objectForKey("SuccessDate").intValue(), issue->objectForKey("SGDate").intValue());
             }
         }},
        {"counts", call(&SessionMgrBridge::GetXGNum),
         [](const ns::Value& d) { EXPECT_EQ(d.dictionary()->objectForKey("XGSL").intValue(), 3); }},
        {"10003", call(&SessionMgrBridge::GetSymbol),
         [](const ns::Value& d) {
             ASSERT_GE(d.array()->count(), 1u);
             EXPECT_EQ(d.array()->objectAtIndex(0).dictionary()->objectForKey("ZQNAME").stringValue(), "浦发银行");
         }},
        {"4663", call(&SessionMgrBridge::GetDeepWarn),
         [](const ns::Value& d) {
             ASSERT_EQ(d.array()->count(), 4u);
             EXPECT_EQ(d.array()->objectAtIndex(1).dictionary()->objectForKey("Description").stringValue(), "主力买入");
             EXPECT_EQ(d.array()->objectAtIndex(3).dictionary()->objectForKey("Name").stringValue(), "平安银行");
         }},
        {"4653", call(&SessionMgrBridge::GetZSTInfo),
         [](const ns::Value& d) {
             EXPECT_EQ(d.dictionary()->objectForKey("code").stringValue(), "600000");
             EXPECT_GT(d.dictionary()->objectForKey("list").array()->count(), 0u);
         }},
        {"4654", call(&SessionMgrBridge::GetFXTInfo),
         [](const ns::Value& d) {
             EXPECT_EQ(d.dictionary()->objectForKey("code").stringValue(), "600000");
             EXPECT_GT(d.dictionary()->objectForKey("list").array()->count(), 0u);
         }},
        {"4690", call(&SessionMgrBridge::GetKeyLine),
         [](const ns::Value& d) { EXPECT_EQ(d.array()->count(), 4u); }},  // matches of 90 and above
        {"4668", call(&SessionMgrBridge::GetTipInfo),
         [](const ns::Value& d) { EXPECT_EQ(d.dictionary()->objectForKey("TXT").stringValue(), "浦发银行：今日无重大事项"); }},
        {"4640", call(&SessionMgrBridge::GetSeatInfo),
         [](const ns::Value& d) {
             EXPECT_EQ(d.dictionary()->objectForKey("SEATSTR").array()->objectAtIndex(1).stringValue(), "华泰证券");
         }},
        {"4677", call(&SessionMgrBridge::GetMarketChange),
         [](const ns::Value& d) { EXPECT_EQ(d.dictionary()->objectForKey("Data").array()->count(), 2u); }},
        {"4632", call(&SessionMgrBridge::GetXmlBlockInfo),
         [](const ns::Value& d) {
             EXPECT_NE(d.dictionary()->objectForKey("buf").stringValue().find("沙盒板块"), std::string::npos);
         }},
        {"4667", call(&SessionMgrBridge::GetQQSearchInfo), [](const ns::Value& d) { EXPECT_EQ(d.array()->count(), 3u); }},
        {"4666", call(&SessionMgrBridge::GetCalcDate), [](const ns::Value& d) { EXPECT_EQ(d.array()->count(), 0u); }},
        {"4664", call(&SessionMgrBridge::GetHotInfo),
         [](const ns::Value& d) { EXPECT_GE(d.dictionary()->objectForKey("DATA").array()->count(), 10u); }},
        {"4660", call(&SessionMgrBridge::GetOptionInfo),
         [](const ns::Value& d) { EXPECT_EQ(d.array()->count(), 3u); }},
    };
    for (const Pair& p : pairs) {
        const size_t before = answers->list.size();
        ASSERT_NE(p.send(), 0) << p.name;
        ASSERT_TRUE(loop.waitFor([&] { return answers->list.size() > before; }, 20)) << p.name;
        const ns::DictRef answer = answers->list.back();
        ASSERT_TRUE(answer) << p.name;
        EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 0) << p.name << " " << answer->objectForKey("ERR_INFO").stringValue();
        SCOPED_TRACE(p.name);
        p.check(answer->objectForKey("KEY_DATA"));
    }
    // The request cache kept the panel's answer: the cache request hands it over on a later turn.
    // (The sandbox's 4650, 4653, 4654 and 4655 may come from the quote services' desk of the quote
    // core; the checks above hold for either.)
    const size_t before = answers->list.size();
    ASSERT_EQ(bridge->GetHQCacheData(Dict({{"ZQCODE", ns::Value("600000")}, {"ZQSETCODE", ns::Value(1)},
                                           {"TARGET", ns::Value(0)}, {"FUNCID", ns::Value(4650)}}),
                                     Record()),
              1);
    EXPECT_EQ(answers->list.size(), before);
    ASSERT_TRUE(loop.waitFor([&] { return answers->list.size() > before; }, 5));
    const ns::DictRef cached = answers->list.back();
    EXPECT_EQ(cached->objectForKey("ERR_CODE").intValue(), 0);
    // The bytes as the server sent them: the caller decodes them as the panel's answer.
    const ns::DataRef bytes = cached->objectForKey("KEY_DATA").data();
    ASSERT_TRUE(bytes);
    const ns::DictRef panel =
        quote_pairs::DecodeHQInfo(QuoteAnswer({bytes->bytes(), bytes->length()})).value_or(ns::Value()).dictionary();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectForKey("Code").stringValue(), "600000");
    EXPECT_EQ(panel->objectForKey("BspInfo").array()->count(), 5u);
    // What the core quote server heard: each pair's request number.
    std::set<int> heard;
    for (const auto& r : broker.coreQuote().Requests())
        if (r.packet.cmd == 9908 && r.packet.option.size() >= 2)
            heard.insert(static_cast<uint8_t>(r.packet.option[0]) | static_cast<uint8_t>(r.packet.option[1]) << 8);
    EXPECT_EQ(heard, (std::set<int>{4632, 4640, 4650, 4651, 4652, 4653, 4654, 4655, 4659, 4660, 4663, 4664, 4666,
                                    4667, 4668, 4672, 4673, 4677, 4690}));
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

// ---- the login families against the sandbox's core servers ------------------------------------------

namespace {
// Whether the core server heard a named call whose body holds every one of the texts.
bool Heard(::peers::InetServer& server, const std::vector<std::string>& texts) {
    for (const auto& r : server.Requests()) {
        if (r.packet.cmd != 9803) continue;
        bool all = true;
        for (const std::string& t : texts) all = all && r.packet.body.find(t) != std::string::npos;
        if (all) return true;
    }
    return false;
}

std::string TradeLoginText(const std::string& account, const std::string& password) {
    IXCommon ix;
    ix.WriteInit("100", 2048);
    ix.SetItemValue2(120, account, false);
    ix.SetItemValue2(134, password, false);
    ix.SetItemValue2(1292, std::string("sandbox;***wwipreplaceflag****"), false);
    ix.AddEOL();
    ix.SetEOR();
    std::string text = ix.GetIXStr(ns::Encoding::UTF8).value_or("");
    return text.substr(0, text.find('\0'));
}
}  // namespace

TEST_F(BridgeOnSandbox, AccountServiceReloginsAfterTheLinkDrops) {
    int loginOk = 0;
    ns::NotificationCenter::defaultCenter().addObserver(answers, "MSG_TPSER_LOGIN_OK", nullptr,
                                                        [&](const ns::Notification&) { ++loginOk; });
    auto options = Dict({{"TOKEN", ns::Value("start")}, {"MMINFO", ns::Value("sandbox;***wwipreplaceflag****")}});
    ASSERT_EQ(bridge->TPSerLoginWithDict(options, Record(), "200"), 6);
    ASSERT_TRUE(loop.waitFor([&] { return loginOk == 1; }, 20));
    ASSERT_EQ(answers->list.size(), 1u);
    EXPECT_EQ(bridge->GetToken(6).value_or(""), "T88000001");
    // The link breaks: the session reconnects by itself and the bridge logs in with the kept token.
    broker.core().DropConnections();
    ASSERT_TRUE(loop.waitFor([&] { return loginOk == 2; }, 30));
    EXPECT_EQ(answers->list.size(), 1u);
    EXPECT_TRUE(Heard(broker.core(), {"T88000001", "O88000001", "Reconnect"}));
}

TEST_F(BridgeOnSandbox, MultiAccountAndLevelTwoLoginsRunEndToEnd) {
    // Both multi account services, and a multi session granted the level-2 right.
    ASSERT_EQ(bridge->TPSerMultiLogin("ACL.checkuser", "req", Record(), "200"), 4000);
    ASSERT_EQ(bridge->TPSer2MultiLogin("req", Record(), "200"), 3000);
    ASSERT_EQ(bridge->QorMultiSessionLogin(Dict({{"TOKEN", ns::Value("t")}}), Record(), "200"), 5000);
    ASSERT_TRUE(loop.waitFor([&] { return answers->list.size() == 3; }, 30));
    for (const ns::DictRef& answer : answers->list) EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_TRUE(mgr.IfLoginOnce(4000) && mgr.IfLoginOnce(3000) && mgr.IfLoginOnce(5000));
    bridge->TPSerMultiQuit(4000);
    bridge->TPSer2MultiQuit(3000);
    bridge->QorMultiSessionQuit(5000);
    EXPECT_FALSE(mgr.HasSession(4000));

    // The level-2 login on the quote session: the sandbox account holds the right.
    answers->list.clear();
    ASSERT_EQ(bridge->HQL2Login(Dict({{"TOKEN", ns::Value("t")}, {"LOGINTYPE", ns::Value("2")}}), Record(), "100"), 1);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), 0);
    bridge->HQL2Quit();
    EXPECT_FALSE(mgr.HasSession(0));
}

TEST_F(BridgeOnSandbox, MultiAccountTradeLoginChecksThePasswordAndRelogsIn) {
    // A wrong password: the platform refuses, the caller hears, the session and its name go.
    ASSERT_EQ(bridge->TPJYLogin_M("JY", TradeLoginText("88000001", "000000"), Record(), "202", "main"), 1000);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    IXCommon refusal;
    ASSERT_TRUE(refusal.ReadInit("100", answers->list[0]->objectForKey("KEY_DATA").stringValue()));
    EXPECT_EQ(refusal.GetReturnNo(), -2001);
    EXPECT_EQ(bridge->GetSessionID_M("main"), -1);
    EXPECT_FALSE(mgr.HasSession(1000));

    // The right one: login, fetch, commit; the caller hears once with the login answer.
    answers->list.clear();
    ASSERT_EQ(bridge->TPJYLogin_M("JY", TradeLoginText("88000001", "602815"), Record(), "202", "main"), 1000);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    const ns::DictRef answer = answers->list[0];
    EXPECT_EQ(answer->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_EQ(answer->objectForKey("KEY_SESSIONNAME").stringValue(), "main");
    EXPECT_NE(answer->objectForKey("KEY_DATA").stringValue().find("RT88000001"), std::string::npos);
    EXPECT_EQ(bridge->GetZJZH_M("main").value_or(""), "88000001");
    EXPECT_TRUE(mgr.IfLoginOnce(1000));
    // The password reached the platform only inside the requests; the machine text got the address.
    EXPECT_FALSE(Heard(broker.core(), {"***wwipreplaceflag****"}));

    // After the link drops, the relogin carries the relogin token and the mark 1214.
    broker.core().DropConnections();
    ASSERT_TRUE(loop.waitFor([&] { return answers->list.size() >= 2; }, 30));
    EXPECT_EQ(answers->list.back()->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_TRUE(Heard(broker.core(), {"RT88000001", "1214"}));
    bridge->TPJYQuit_M("main");
    EXPECT_FALSE(mgr.HasSession(1000));
}

TEST_F(BridgeOnSandbox, TradeGuestAndQuoteTradeSessionsRunEndToEnd) {
    // The trade session (type 5): connected by the caller, logged in with the trade login, committed.
    auto connects = std::make_shared<bridge_sandbox::Answers>();
    auto connect = SessionCallParam::make(connects, "OnAnswer:Option:", &bridge_sandbox::Answers::OnAnswer);
    // A login sent while the link is still being made fails at once with the engine's 10005.
    ASSERT_TRUE(bridge->ConnectSession(5, connect, "202"));
    ASSERT_EQ(bridge->TPJYLogin("JY:100", TradeLoginText("88000001", "602815"), Record()), 1);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), 10005);
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_INFO").stringValue(), "连接未建立");
    EXPECT_FALSE(mgr.IfLoginOnce(5));
    ASSERT_TRUE(loop.waitFor([&] { return !connects->list.empty(); }, 20));
    ASSERT_EQ(bridge->TPJYLogin("JY:100", TradeLoginText("88000001", "000000"), Record()), 1);
    ASSERT_TRUE(loop.waitFor([&] { return answers->list.size() == 2; }, 20));
    IXCommon refusal;
    ASSERT_TRUE(refusal.ReadInit("100", answers->list[1]->objectForKey("KEY_DATA").stringValue()));
    EXPECT_EQ(refusal.GetReturnNo(), -2001);
    ASSERT_EQ(bridge->TPJYLogin("JY:100", TradeLoginText("88000001", "602815"), Record()), 1);
    ASSERT_TRUE(loop.waitFor([&] { return answers->list.size() == 3; }, 20));
    EXPECT_EQ(answers->list[2]->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_NE(answers->list[2]->objectForKey("KEY_DATA").stringValue().find("RT88000001"), std::string::npos);
    bridge->TPJYSerLoginSuccess("q", "88000001", "0001", 88);
    EXPECT_TRUE(mgr.IfLoginOnce(5));
    bridge->TPJYQuit();
    EXPECT_FALSE(mgr.HasSession(5));

    // The guest login on the quote session answers a guest: no account, no level-2 right.
    answers->list.clear();
    connects->list.clear();
    ASSERT_TRUE(bridge->ConnectSession(0, connect, "100"));
    ASSERT_TRUE(loop.waitFor([&] { return !connects->list.empty(); }, 20));
    ASSERT_EQ(bridge->TPHqLogin(Record()), 1);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), 0);
    IXCommon guest;
    ASSERT_TRUE(guest.ReadInit("ACL:checkuser", answers->list[0]->objectForKey("KEY_DATA").stringValue()));
    ASSERT_TRUE(guest.MoveToFirst());
    EXPECT_EQ(guest.GetItemValue("ZH", false, ns::Encoding::UTF8, 256).value_or(""), "guest");
    EXPECT_EQ(guest.GetItemValue("RightEx", false, ns::Encoding::UTF8, 256).value_or(""), "");
    EXPECT_TRUE(Heard(broker.coreQuote(), {"guest", "99"}));

    // The quote-and-trade session (type 2): its check, commit and quit.
    answers->list.clear();
    connects->list.clear();
    ASSERT_TRUE(bridge->ConnectSession(2, connect, "101"));
    ASSERT_TRUE(loop.waitFor([&] { return !connects->list.empty(); }, 20));
    IXCommon check;
    check.WriteInit("ACL.checkuser", 2048);
    check.SetItemValue("InputZH", std::string("88000001"), false);
    check.AddEOL();
    check.SetEOR();
    ASSERT_EQ(bridge->CallTQCheck("ACL.checkuser", check.GetIXStr(ns::Encoding::UTF8).value_or(""), Record()), 1);
    ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 20));
    EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_NE(answers->list[0]->objectForKey("KEY_DATA").stringValue().find("Q88000001"), std::string::npos);
    bridge->TQLoginSuccess("Q88000001", "88000001", "0001", 88);
    EXPECT_TRUE(mgr.IfLoginOnce(2));
    bridge->TQQuit();
    EXPECT_FALSE(mgr.HasSession(2));
}

TEST_F(BridgeOnSandbox, MultiAccountTradeLoginThatBreaksOrIsGarbledEndsCleanly) {
    // The platform drops the link instead of answering the login, or answers bytes that are no
    // record set: the caller hears an error, and the session and its name go.
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "dropped" : "garbled");
        broker.core().OnReply(9803, [drop](const ::peers::SkepPacket&) {
            ::peers::InetServer::Reply reply;
            reply.drop = drop;
            if (!drop) reply.fragments.push_back({"", std::string("\x01\xfe not a record set", 20)});
            return reply;
        });
        answers->list.clear();
        ASSERT_EQ(bridge->TPJYLogin_M("JY", TradeLoginText("88000001", "602815"), Record(), "202", "main"), 1000);
        ASSERT_TRUE(loop.waitFor([&] { return !answers->list.empty(); }, 30));
        // The engine's time-out for the dropped link; its format failure for the garbage.
        EXPECT_EQ(answers->list[0]->objectForKey("ERR_CODE").intValue(), drop ? 10001 : 10014);
        EXPECT_EQ(answers->list[0]->objectForKey("ERR_INFO").stringValue(), drop ? "作业已超时" : "数据包格式错。");
        EXPECT_FALSE(mgr.IfLoginOnce(1000));
        EXPECT_EQ(bridge->GetSessionID_M("main"), -1);
        EXPECT_FALSE(mgr.HasSession(1000));
    }
}

// The quote core's own pair answers count a security's minutes and ticks in the unit of its quote
// (4650), as the hub's answers do: the minutes add up to the quote's volume, a Hong Kong stock's in
// shares, and the last tick is the last minute.
TEST(QuotePairAnswers, MinutesAndTicksCountInTheQuotesUnit) {
    std::map<uint16_t, qor::peers::PairAnswer> pairs;
    ::peers::InetServer server;
    qor::peers::ServeQuotePairAnswers([&](uint16_t request, qor::peers::PairAnswer answer) {
        return pairs.emplace(request, std::move(answer)).second;
    }, server);
    const auto ask = [&](uint16_t number, int16_t setcode, const std::string& code) {
        std::vector<uint8_t> record(48, 0);
        std::memcpy(record.data() + 2, &setcode, 2);
        std::memcpy(record.data() + 4, code.data(), code.size());
        record[26] = 1;   // 4650: the quote block
        record[34] = 50;  // 4655: fifty ticks
        return pairs.at(number)(record, 0);
    };
    const auto i32 = [](const std::string& b, size_t at) {
        int32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    for (const auto& [setcode, code] :
         {std::pair<int16_t, std::string>{31, "00700"}, {1, "600000"}, {27, "GEM"}, {47, "IF2606"}}) {
        SCOPED_TRACE(code);
        const std::string quote = ask(4650, setcode, code), minutes = ask(4653, setcode, code),
                          ticks = ask(4655, setcode, code);
        int16_t count = 0, tickCount = 0;
        std::memcpy(&count, minutes.data() + 33, 2);
        std::memcpy(&tickCount, ticks.data() + 29, 2);
        ASSERT_GT(count, 0);
        ASSERT_GT(tickCount, 0);
        ASSERT_EQ(minutes.size(), 35u + 18u * size_t(count));
        ASSERT_EQ(ticks.size(), 39u + 18u * size_t(tickCount));
        int64_t total = 0;
        for (int16_t i = 0; i < count; ++i) total += i32(minutes, 35 + 18 * size_t(i) + 10);
        EXPECT_EQ(total, i32(quote, 132));
        EXPECT_EQ(i32(ticks, 39 + 18 * size_t(tickCount - 1) + 8), i32(minutes, 35 + 18 * size_t(count - 1) + 10));
    }
}
