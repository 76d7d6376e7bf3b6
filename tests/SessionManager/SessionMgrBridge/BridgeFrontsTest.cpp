// The bridge's fronts over the core's data services and its configuration access: watch-list
// groups with their limits and notifications, the named options and the level-1 forcing, passwords,
// watch-list runs and upgrades, the record-set table text and the INI reader.
#include <gtest/gtest.h>

#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>

#include "BridgeFakes.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/QorQsCfg.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "clib/Profile.h"
#include "formats/IXStdImplV2.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/PlatformFixture.h"
#include "qor_test_scratch.h"

namespace {

using bridge_test::BridgeCore;
using bridge_test::ScriptedService;

// Reads a char buffer and then its int size, so a caller must first take the arguments that
// precede them. The list is passed by value and its state is unusable for the caller afterwards,
// so Fill has to be the last read. Longer text is cut to size - 1 bytes and still terminated.
void Fill(va_list args, const std::string& text) {
    char* buffer = va_arg(args, char*);
    const int size = va_arg(args, int);
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

// Drives the bridge over a fake core whose "SelfStockDS" service is scripted by the fields below.
// A test sets groups, items or serviceAnswer, calls the bridge, then checks the answer, the keys
// the service received and the notifications in notes.
class FrontsFixture : public ns::test::PlatformFixture, public ns::Object {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        mgr = std::make_unique<qor::mobile::SessionMgr>(&core, nullptr);
        bridge = std::make_shared<SessionMgrBridge>(*mgr);
        observer = std::make_shared<ns::Object>();
        // The callbacks capture this and append the name to notes, so order and repeats are kept.
        // The registration has to end before the fixture goes, which TearDown sees to.
        for (const char* name : {"MSG_VAD_ADD", "MSG_VAD_ADD_FULL", "MSG_VAD_DEL", "MSG_VAD_CHANGE"})
            ns::NotificationCenter::defaultCenter().addObserver(observer, name, nullptr,
                                                                [this](const ns::Notification& n) { notes.push_back(n.name); });
        core.services["SelfStockDS"] = &vad;
        // Stands in for the watch-list service. Each branch must take its arguments in the order
        // and with the types the bridge passes them, since va_arg checks neither.
        vad.answer = [this](const std::string& key, bool, va_list args) {
            if (key == "GetAllGroup") {
                std::string json = "[";
                // Writes g0 to g(groups-1). Two more entries follow, one with the name JY_WDCC and
                // one without a GroupName, so groups = 2 yields four entries of which the bridge
                // should list two.
                for (int i = 0; i < groups; ++i) json += "{\"GroupName\":\"g" + std::to_string(i) + "\"},";
                json += "{\"GroupName\":\"JY_WDCC\"},{\"Other\":1}]";
                Fill(args, json);
            } else if (key == "GetGroupItemNum") {
                // Two string arguments come before the pointer that receives the count; skipping
                // them is what brings va_arg to it.
                va_arg(args, const char*);
                va_arg(args, const char*);
                *va_arg(args, int32_t*) = items;
            } else if (key == "GetAllVAD") {
                va_arg(args, const char*);
                // The rows hold the set code first and the security code second, the order in
                // which AddVADArr takes them too.
                Fill(args, "[[1,\"600000\"],[0,\"000001\"]]");
            } else if (key == "CreateGroup" || key == "ReNameGroup") {
                // Non-zero stands for a refusal by the service, which the bridge has to turn into
                // a false answer.
                return serviceAnswer;
            }
            // Keys without a branch, such as AddVAD or DelVAD, succeed and change nothing here:
            // the scripted list stays the same after a delete.
            return 0;
        };
    }
    // The bridge holds a reference to *mgr, so it is released before the manager.
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(observer.get());
        bridge.reset();
        mgr.reset();
        PlatformFixture::TearDown();
    }
    static ns::DictRef Request(std::initializer_list<std::pair<const char*, ns::Value>> entries) {
        auto d = ns::Dictionary::make();
        for (const auto& [k, v] : entries) d->setObject(v, k);
        return d;
    }
    // A count that stays the same shows that the bridge turned a request down by itself, without
    // asking the service.
    size_t Calls(const std::string& key) const { return static_cast<size_t>(std::count(vad.keys.begin(), vad.keys.end(), key)); }

    BridgeCore core;
    std::unique_ptr<qor::mobile::SessionMgr> mgr;
    std::shared_ptr<SessionMgrBridge> bridge;
    std::shared_ptr<ns::Object> observer;
    ScriptedService vad;
    // Read by the scripted service at the time of each call, so a test can change them between two
    // requests without installing a new answer.
    int groups = 0, items = 0, serviceAnswer = 0;
    std::vector<std::string> notes;
};

}  // namespace

// Checks the limits of 400 groups and 48 characters a name, and that a refusal by the service is
// passed on.
TEST_F(FrontsFixture, WatchListGroupLimits) {
    auto create = [&](const std::string& name) {
        return bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("CreateGroup")}, {"GroupName", ns::Value(name)}}));
    };
    groups = 400;
    EXPECT_FALSE(create("new").boolValue());
    EXPECT_EQ(Calls("CreateGroup"), 0u);
    // The service now sends 401 entries, yet the 48-character name below is accepted: the limit
    // counts the 399 listable groups, not the raw entries.
    groups = 399;
    EXPECT_FALSE(create(std::string(49, 'a')).boolValue());
    EXPECT_EQ(Calls("CreateGroup"), 0u);
    EXPECT_TRUE(create(std::string(48, 'a')).boolValue());
    serviceAnswer = 3;
    EXPECT_FALSE(create("x").boolValue());
    // The 48-character name and "x" both reached the service; "x" failed only through the answer
    // 3, while the two earlier refusals never got that far.
    EXPECT_EQ(Calls("CreateGroup"), 2u);

    const ns::ArrayRef listed = bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("GetAllGroup")}})).array();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->count(), 399u);  // without "JY_WDCC" and the entry without a name
}

// Single adds and batches are checked against the limit of 700 in different ways, and each outcome
// has its own kind of answer: true, a numeric false or nil.
TEST_F(FrontsFixture, WatchListSecurityLimitsAndNotifications) {
    // The base request lacks ZQCODE on purpose, so that add({}) makes an incomplete request; the
    // extras are set last.
    auto add = [&](std::initializer_list<std::pair<const char*, ns::Value>> extra) {
        ns::DictRef r = Request({{"MSGTYPE", ns::Value("AddVAD")}, {"GroupName", ns::Value("vad")}, {"ZQSETCODE", ns::Value(1)}});
        for (const auto& [k, v] : extra) r->setObject(v, k);
        return bridge->OperateVAD(r);
    };
    // 699 is the last count that admits a single add, bringing the group to 700; at 700 the add is
    // refused.
    items = 699;
    EXPECT_TRUE(add({{"ZQCODE", ns::Value("600000")}}).boolValue());
    EXPECT_EQ(notes, (std::vector<std::string>{"MSG_VAD_ADD"}));
    EXPECT_TRUE(add({{"ZQCODE", ns::Value("600001")}, {"NOMESSAGE", ns::Value(true)}}).boolValue());
    // Without a code the answer is nil and the service is not called, hence the count of two
    // below.
    EXPECT_TRUE(add({}).isNil());
    EXPECT_EQ(Calls("AddVAD"), 2u);
    items = 700;
    const ns::Value full = add({{"ZQCODE", ns::Value("600002")}});
    // A full group answers a number that is false, not nil, which lets a caller tell it from an
    // incomplete request.
    EXPECT_TRUE(full.isNumber() && !full.boolValue());
    EXPECT_EQ(notes.back(), "MSG_VAD_ADD_FULL");
    EXPECT_EQ(Calls("AddVAD"), 2u);

    // 690 + 10 = 700 is refused and 689 + 10 = 699 passes: a batch has to keep the sum below 700.
    items = 690;
    auto ten = ns::Array::make();
    for (int i = 0; i < 10; ++i) ten->add(ns::Value(ns::Array::make({ns::Value(1), ns::Value("60000" + std::to_string(i))})));
    EXPECT_FALSE(bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("AddVADArr")}, {"SECUARR", ns::Value(ten)}})).boolValue());
    // The service's key is spelled AddVadArr while the request's MSGTYPE is AddVADArr; the two
    // must not be mixed up when counting.
    EXPECT_EQ(Calls("AddVadArr"), 0u);
    items = 689;
    EXPECT_TRUE(bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("AddVADArr")}, {"SECUARR", ns::Value(ten)}})).boolValue());
    EXPECT_EQ(Calls("AddVadArr"), 1u);

    // Drops the notifications of the adds so that the comparison below sees those of SetAllVAD
    // alone.
    notes.clear();
    // A request without securities still empties the group through DelAllVAD and reports one
    // change.
    bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("SetAllVAD")}, {"GroupName", ns::Value("vad")}}));
    EXPECT_EQ(Calls("DelAllVAD"), 1u);
    EXPECT_EQ(notes, (std::vector<std::string>{"MSG_VAD_CHANGE"}));
    EXPECT_TRUE(bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("Unknown")}})).isNil());
}

// One GetAllVAD fetch serves later membership questions for the group; a delete discards it, and
// the next question fetches again.
TEST_F(FrontsFixture, MembershipAnswersFromTheCacheUntilAChange) {
    auto exists = [&](const char* code, int setCode) {
        return bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("ExistVAD")}, {"GroupName", ns::Value("vad")},
                                           {"ZQCODE", ns::Value(code)}, {"ZQSETCODE", ns::Value(setCode)}}));
    };
    EXPECT_TRUE(exists("600000", 1).boolValue());
    // Membership is matched on code and set code together: 600000 is listed under 1, so asking
    // under 0 gives nil, not false.
    EXPECT_TRUE(exists("600000", 0).isNil());
    EXPECT_TRUE(exists("000001", 0).boolValue());
    EXPECT_EQ(Calls("GetAllVAD"), 1u);
    bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("DelVAD")}, {"GroupName", ns::Value("vad")},
                                {"ZQCODE", ns::Value("600000")}, {"ZQSETCODE", ns::Value(1)}}));
    EXPECT_EQ(notes.back(), "MSG_VAD_DEL");
    exists("600000", 1);
    // The fetches are counted, not the membership, because the scripted service goes on listing
    // 600000 after the delete.
    EXPECT_EQ(Calls("GetAllVAD"), 2u);
    EXPECT_TRUE(bridge->OperateVAD(Request({{"MSGTYPE", ns::Value("ExistVAD")}, {"ZQCODE", ns::Value("600000")}})).isNil());
}

// Level-1 forcing rewrites target 4 and the level count of a 4650 request, and leaves other
// targets, session types, requests and markets as they are. The second half covers GetOption and
// the defaults over the fake core.
TEST_F(FrontsFixture, NamedOptionsAndLevelOneForcing) {
    std::string snapshot(40, '\0');
    // Byte 2 carries the set code and byte 31 the number of price levels, the two places the
    // bridge looks at when it rewrites a request.
    snapshot[2] = 1;
    snapshot[31] = 10;
    EXPECT_EQ(bridge->ChangeTarget(4), 4u);
    EXPECT_EQ(bridge->ChangeHQInfoBspNum(4, 4650, snapshot)[31], 10);
    bridge->SetOption(Request({{"MSGTYPE", ns::Value("SETFORCETARGETL1")}}));
    // Target 4 becomes 0 while the forcing is on; 3 is left alone, and so are session types 0 and
    // 2.
    EXPECT_EQ(bridge->ChangeTarget(4), 0u);
    EXPECT_EQ(bridge->ChangeTarget(3), 3u);
    EXPECT_EQ(bridge->ChangeSessionType(0), 0);
    EXPECT_EQ(bridge->ChangeSessionType(2), 2);
    // Ten levels are cut to five for request 4650 with set code 1; neither request 4651 nor set
    // code 31 is touched.
    EXPECT_EQ(bridge->ChangeHQInfoBspNum(4, 4650, snapshot)[31], 5);
    EXPECT_EQ(bridge->ChangeHQInfoBspNum(4, 4651, snapshot)[31], 10);
    std::string hk = snapshot;
    hk[2] = 31;
    EXPECT_EQ(bridge->ChangeHQInfoBspNum(4, 4650, hk)[31], 10);
    // Five bytes do not reach byte 31, so the request has to come back unchanged instead of being
    // written past its end.
    EXPECT_EQ(bridge->ChangeHQInfoBspNum(4, 4650, "short"), "short");
    bridge->SetOption(Request({{"MSGTYPE", ns::Value("UNSETFORCETARGETL1")}}));
    EXPECT_EQ(bridge->ChangeTarget(4), 4u);

    EXPECT_EQ(bridge->GetOption(Request({{"MSGTYPE", ns::Value("ISSUPPORTTCAPI")}}))->objectForKey("ISSUPPORTTCAPI").stringValue(), "1");
    // Null until a subscription has been made, so a caller must check before reading the fields.
    EXPECT_EQ(bridge->GetOption(Request({{"MSGTYPE", ns::Value("GETLASTSUBSCRIBESTOCK")}})), nullptr);
    // The core has no "HQDataMaintainSvr" here; the bridge remembers the security all the same.
    bridge->HQDataMaintainSubscribeStockEx("600000", 1, 0, nullptr);
    const ns::DictRef last = bridge->GetOption(Request({{"MSGTYPE", ns::Value("GETLASTSUBSCRIBESTOCK")}}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->objectForKey("ZQCODE").stringValue(), "600000");
    EXPECT_EQ(last->objectForKey("ZQSETCODE").intValue(), 1);
    // A type without a session still gets a dictionary, with RESULT false, whereas an unknown
    // option gets null.
    EXPECT_FALSE(bridge->GetOption(Request({{"MSGTYPE", ns::Value("GETIFLOGINONCE")}, {"PARAM0", ns::Value(6)}}))
                     ->objectForKey("RESULT").boolValue());
    EXPECT_EQ(bridge->GetOption(Request({{"MSGTYPE", ns::Value("GETALLCLUSTERID")}})), nullptr);
    EXPECT_EQ(bridge->GetOption(Request({{"MSGTYPE", ns::Value("NOSUCH")}})), nullptr);
    EXPECT_EQ(bridge->GetHK2RMBRate(), "0.0000");
    EXPECT_EQ(bridge->GenerateBatchID(), 0u);
    EXPECT_FALSE(bridge->GetFileFromDataService("a.txt"));
}

TEST_F(FrontsFixture, PasswordsRunsAndUpgrades) {
    // The crypto service keeps each key's text enciphered (here: reversed).
    ScriptedService crypto;
    std::map<std::string, std::string> kept;
    // A set passes id and text; a get passes id, mode, buffer and size. Mode 0 returns the text
    // reversed, other modes return it as stored.
    crypto.answer = [&](const std::string&, bool get, va_list args) {
        const std::string id = va_arg(args, const char*);
        if (!get) {
            kept[id] = va_arg(args, const char*);
            return 0;
        }
        const int mode = va_arg(args, int);
        auto* buffer = va_arg(args, char*);
        const int size = va_arg(args, int);
        // An unknown id leaves the buffer untouched and still answers 0, so the return value
        // cannot tell the bridge that nothing is stored.
        if (!kept.count(id)) return 0;
        std::string text = kept[id];
        if (mode == 0) std::reverse(text.begin(), text.end());
        std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
        return 0;
    };
    EXPECT_FALSE(bridge->Encrypt("abc"));  // no service yet
    core.services["CryptoSvr"] = &crypto;
    EXPECT_EQ(bridge->Encrypt("abc").value_or(""), "cba");
    EXPECT_EQ(bridge->Encrypt("xyz").value_or(""), "zyx");
    // Both texts went under one id, the second replacing the first: Encrypt saves its text and
    // reads it back in mode 0.
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_FALSE(bridge->Encrypt(""));
    bridge->SavePassword("k", "pw");
    EXPECT_EQ(bridge->GetPassword("k", false).value_or(""), "pw");
    // The flag true asks for the enciphered form, "wp"; false gives the plain "pw".
    EXPECT_EQ(bridge->GetPassword("k", true).value_or(""), "wp");
    EXPECT_FALSE(bridge->GetPassword("never", false));
    EXPECT_FALSE(bridge->GetPassword("", false));

    // The key must be in the settings before the password is enciphered, and stay the same for the
    // decryption below.
    sys::Settings::shared().set("Tokens.trade_key_text", "test-trade-key");
    const std::optional<std::string> trade = bridge->GetMNTradePassword("123456");
    ASSERT_TRUE(trade);
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof buffer, "%s", trade->c_str());
    // Decrypts in place, with false as the direction. Getting 123456 back proves the round trip
    // without fixing the cipher text in the test.
    ASSERT_EQ(TradePasswordCrypt(buffer, sizeof buffer, false), 1);
    EXPECT_STREQ(buffer, "123456");
    EXPECT_FALSE(bridge->GetMNTradePassword(""));
    EXPECT_FALSE(bridge->GetMNTradePassword(std::string(1024, '1')));

    // A watch-list run for a type without a session answers NO but keeps the new callback.
    auto subscriber = std::make_shared<SelfStockNotifyProtocol>();
    EXPECT_FALSE(bridge->SelfStockDS(SelfStockNotifyParam(subscriber, ns::Value()), 6, true, true, "u"));
    bridge->ConnectSession(2, nullptr, "1");
    ASSERT_TRUE(mgr->HasSession(2));
    // Forgets the keys of the earlier calls, since the whole sequence is compared next.
    vad.keys.clear();
    EXPECT_TRUE(bridge->StockDSMerge(std::nullopt, 2, "user"));
    // The order matters: the client is set first, then the run's settings, and UserID comes last.
    // "FroceUp" is the key as the service receives it.
    EXPECT_EQ(vad.keys, (std::vector<std::string>{"SetCurClient", "GroupName", "FroceUp", "MergeDown", "UserID"}));

    // Type 2 has a session by now, so the empty last argument is what fails here; type 6 fails for
    // want of a session.
    EXPECT_FALSE(bridge->Update(std::nullopt, 2, ""));
    EXPECT_FALSE(bridge->Update(std::nullopt, 6));
    // The major number is followed by the minor one in two digits and the third part is dropped:
    // 10.2.3 gives 10.02. A version without a dot gives 0.00.
    for (auto [version, text] : {std::pair{"7", "0.00"}, {"10.2.3", "10.02"}, {"5.3.1", "5.03"}}) {
        makeBundle({}, version);
        EXPECT_EQ(SessionMgrBridge::UpdateVersionText(), text) << version;
    }
}

namespace {
// Records the quote-stream hand-overs of the cloud SDK delegate.
class StreamDelegate : public QorSZCloudeSDKProtocol {
public:
    // Writes the call as "sub code,setCode,target,type" so that tests can compare plain text; the
    // call parameter is not recorded.
    std::optional<bool> DelegateHQStreamSubscribeStock(const std::string& code, int64_t setCode, uint64_t target,
                                                       int type, const SessionCallParamRef&) override {
        calls.push_back("sub " + code + "," + std::to_string(setCode) + "," + std::to_string(target) + "," +
                        std::to_string(type));
        return true;
    }
    std::optional<bool> DelegateHQStreamUnSubscribeStock(const std::string& code, int64_t setCode, uint64_t target,
                                                         int type, const SessionCallParamRef&) override {
        calls.push_back("unsub " + code + "," + std::to_string(setCode) + "," + std::to_string(target) + "," +
                        std::to_string(type));
        return true;
    }
    std::vector<std::string> calls;
};

// "key=arg,arg,..." of a service command, its arguments read by the layout of the key.
std::string Command(const std::string& key, va_list args) {
    // One letter for each argument, s for a C string and i for an int. A new command needs its
    // layout here, and a wrong letter makes va_arg read the wrong type.
    static const std::map<std::string, std::string> kLayouts = {
        {"SetDataInfoMB", "s"},        {"AddSyncTask", "si"},      {"UpAllData", "ii"},
        {"DownAllData", "iis"},        {"SubscribeStock", "sii"},  {"UnSubscribeStock", "si"},
        {"MoreSubscribeStock", "ss"}, {"SubscribeStockEx", "siis"}};
    // The pointer's value differs from run to run, so only whether it is null goes into the text.
    if (key == "SetCurClient") return key + (va_arg(args, void*) ? "=client" : "=null");
    const auto layout = kLayouts.find(key);
    // A key without a layout is recorded bare and its arguments stay unread.
    if (layout == kLayouts.end()) return key;
    std::string entry = key;
    for (size_t i = 0; i < layout->second.size(); ++i) {
        entry += i ? "," : "=";
        // A null string argument is not allowed for, as std::string cannot be built from one.
        entry += layout->second[i] == 's' ? std::string(va_arg(args, const char*)) : std::to_string(va_arg(args, int));
    }
    return entry;
}

// The JSON of a command's last argument, read back.
ns::Value JsonAfter(const std::string& command, size_t commas) {
    // Starts at the '=' and moves on by the given number of commas: for "MoreSubscribeStock=4,[]"
    // and 1 the JSON begins after "4,". The skipped arguments must hold no commas themselves.
    size_t at = command.find('=');
    for (size_t i = 0; i < commas; ++i) at = command.find(',', at + 1);
    // Commands carry GB18030 bytes and the parser is given UTF-8. Text that fails to decode or to
    // parse ends as a nil value.
    const std::optional<std::string> utf8 = ns::decode(command.substr(at + 1), ns::Encoding::GB18030);
    return utf8 ? ns::JSON::parse(*utf8).value_or(ns::Value()) : ns::Value();
}
}  // namespace

// Commands go out only once session 6 exists, and each one is preceded by SetCurClient with that
// session's client.
TEST_F(FrontsFixture, CloudFrontsSendForTheAccountServiceClientOnly) {
    ScriptedService cloud;
    std::vector<std::string> sent;
    cloud.answer = [&](const std::string& key, bool, va_list args) {
        sent.push_back(Command(key, args));
        return 0;
    };
    core.services["CloudSvc"] = &cloud;
    // No account-service client yet: nothing reaches the service.
    bridge->UpDownAllCloud(true, 0);
    bridge->AddCloudUserGS("x");
    EXPECT_TRUE(sent.empty());

    // The account-service session as its login opens it.
    mgr->ConnectSession([](int) {}, 6, "200");
    bridge->AddCloudUserGS("");
    bridge->DelCloudUserGS("");
    EXPECT_TRUE(sent.empty());
    bridge->AddCloudUserGS("{\"Title\":\"自选\"}");
    // The UTF-8 JSON reaches the service as GBK, so the expected text is converted too.
    EXPECT_EQ(sent, (std::vector<std::string>{"SetCurClient=client", "SetDataInfoMB=" + *Utf8ToGbkString("{\"Title\":\"自选\"}")}));
    sent.clear();
    bridge->DelCloudUserGS("自选");
    ASSERT_EQ(sent.size(), 2u);
    // A delete is sent as a task: its JSON first, then the number 3.
    EXPECT_EQ(sent[1].substr(sent[1].size() - 2), ",3");
    EXPECT_EQ(sent[1].find('\n'), std::string::npos);
    // Cuts off the trailing ",3", since JsonAfter parses everything up to the end of the command.
    const ns::DictRef task = JsonAfter(sent[1].substr(0, sent[1].size() - 2), 0).dictionary();
    ASSERT_TRUE(task);
    EXPECT_EQ(task->objectForKey("Title").stringValue(), "自选");
    EXPECT_EQ(task->objectForKey("DataType").stringValue(), "0");

    struct Case {
        bool up;
        int64_t syncType;
        int flag;
        const char* command;
    };
    // Sync type 1 downloads the list "2,3," with the flag passed through as the second number;
    // type 0 sends 0, 1 and "0,"; the unlisted type 7 sends an empty list, which leaves the text
    // ending in a comma.
    for (const Case& c : {Case{true, 1, 0, "UpAllData=1,1"}, Case{false, 0, 0, "DownAllData=0,1,0,"},
                          Case{false, 1, 0, "DownAllData=1,0,2,3,"}, Case{false, 1, 1, "DownAllData=1,1,2,3,"},
                          Case{false, 7, 0, "DownAllData=1,0,"}}) {
        sent.clear();
        bridge->UpDownAllCloud(c.up, c.syncType, c.flag);
        EXPECT_EQ(sent, (std::vector<std::string>{"SetCurClient=client", c.command})) << c.syncType;
    }
    sent.clear();
    bridge->DownCloudVAD(true);
    // The same command as a download of sync type 1 with flag 1.
    EXPECT_EQ(sent.back(), "DownAllData=1,1,2,3,");
}

// Shows which subscriptions go to the service, which to the delegate and which to both; the
// delegate's calls carry target 4 and type 0.
TEST_F(FrontsFixture, QuoteMaintenanceFrontsAndTheStreamDelegate) {
    ScriptedService maintain;
    std::vector<std::string> sent;
    maintain.answer = [&](const std::string& key, bool, va_list args) {
        sent.push_back(Command(key, args));
        return 0;
    };
    auto delegate = std::make_shared<StreamDelegate>();
    bridge->SetSZCloudeSDKNotify(delegate);
    // Without the service only the delegate hears of set code 1.
    bridge->HQDataMaintainSubscribeStock("600000", 1);
    bridge->HQDataMaintainUnSubscribeStock("600000", 1);
    // The plain subscribe does not reach the delegate; only the unsubscribe does.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"unsub 600000,1,4,0"}));

    core.services["HQDataMaintainSvr"] = &maintain;
    delegate->calls.clear();
    bridge->HQDataMaintainSubscribeStock("600000", 1);
    bridge->HQDataMaintainSubscribeStock("00700", 31, 2);
    bridge->HQDataMaintainSubscribeStock("", 1);
    bridge->HQDataMaintainUnSubscribeStock("000001", 0);
    // An empty code sends nothing to the service but still reaches the delegate for set code 1.
    bridge->HQDataMaintainUnSubscribeStock("", 1);
    // The third number is 0 when the caller leaves it out, and the empty code is missing from the
    // list.
    EXPECT_EQ(sent, (std::vector<std::string>{"SubscribeStock=600000,1,0", "SubscribeStock=00700,31,2",
                                              "UnSubscribeStock=000001,0"}));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"unsub ,1,4,0"}));

    sent.clear();
    auto element = ns::Dictionary::make();
    element->setObject(ns::Value("600000"), "CODE");
    element->setObject(ns::Value(1), "SC");
    auto list = ns::Array::make();
    list->add(ns::Value(element));
    bridge->HQDataMaintainMoreSubscribeStock(3, list);
    // A null list is sent as an empty JSON array, not left out.
    bridge->HQDataMaintainMoreSubscribeStock(4, nullptr);
    ASSERT_EQ(sent.size(), 2u);
    const ns::ArrayRef elements = JsonAfter(sent[0], 1).array();
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->count(), 1u);
    EXPECT_EQ(elements->objectAtIndex(0).dictionary()->objectForKey("CODE").stringValue(), "600000");
    // rfind with position 0 tests for a prefix. The leading number is the caller's own: 3 was sent
    // above with a list of one.
    EXPECT_EQ(sent[1].rfind("MoreSubscribeStock=4,", 0), 0u);
    EXPECT_EQ(JsonAfter(sent[1], 1).array()->count(), 0u);

    // The extended subscription: the delegate takes only server type 1 with set code 1.
    sent.clear();
    auto param = ns::Dictionary::make();
    param->setObject(ns::Value("1"), "PushFlag");
    bridge->HQDataMaintainSubscribeStockEx("600000", 1, 1, param);
    // Null parameters become an empty JSON object. Set code 0 here and server type 0 in the next
    // call each keep the delegate out.
    bridge->HQDataMaintainSubscribeStockEx("000001", 0, 1, nullptr);
    bridge->HQDataMaintainSubscribeStockEx("600001", 1, 0, nullptr);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].rfind("SubscribeStockEx=600000,1,1,", 0), 0u);
    EXPECT_EQ(JsonAfter(sent[0], 3).dictionary()->objectForKey("PushFlag").stringValue(), "1");
    EXPECT_EQ(JsonAfter(sent[1], 3).dictionary()->count(), 0u);
    // The calls were not cleared, so the earlier unsubscribe still leads the list.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"unsub ,1,4,0", "sub 600000,1,4,0"}));
}

TEST(QorQsCfgFile, ReadsWritesAndDefaults) {
    const std::string path = qorTestScratch("qscfg_test") + ".ini";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read. The two bytes are 中 in GB18030.
    std::ofstream(path) << "[Frame]\nName=\xD6\xD0\nEmpty=\n";
    // Profile reads go through a cache; flushing it keeps content cached earlier from hiding the
    // new file.
    clibFlushProfileCache();
    QorQsCfg& cfg = QorQsCfg::sharedInstance();
    EXPECT_EQ(cfg.GetValueIn(path, "Frame", "Name", ns::Encoding::GB18030).value_or(""), "中");
    // Without a default, an empty value and an empty section name both give no value; the
    // overloads with a default return a plain string, "" when the default is nullopt.
    EXPECT_FALSE(cfg.GetValueIn(path, "Frame", "Empty", ns::Encoding::UTF8));
    EXPECT_FALSE(cfg.GetValueIn(path, "", "Name", ns::Encoding::UTF8));
    EXPECT_EQ(cfg.GetValueIn(path, "Frame", "Missing", std::nullopt, ns::Encoding::UTF8), "");
    EXPECT_EQ(cfg.GetValueIn(path, "Frame", "Missing", std::string("d"), ns::Encoding::UTF8), "d");
    EXPECT_TRUE(cfg.SetValueIn(path, "Frame", "New", std::string(""), ns::Encoding::UTF8));
    // Writing an empty string is allowed, but nullopt is refused.
    EXPECT_FALSE(cfg.SetValueIn(path, "Frame", "New", std::nullopt, ns::Encoding::UTF8));
    EXPECT_TRUE(cfg.SetValueIn(path, "Frame", "Cn", std::string("文"), ns::Encoding::GB18030));
    char raw[8];
    // This overload hands out the bytes as they stand in the file, which proves that 文 was written
    // in GB18030 as CE C4.
    cfg.GetValueIn(path, "Frame", "Cn", std::nullopt, raw, sizeof raw);
    EXPECT_STREQ(raw, "\xCE\xC4");
    // The writer does not create missing folders; it reports failure.
    EXPECT_FALSE(cfg.SetValueIn(qorTestScratch("no") + "/such/folder/x.ini", "A", "B", std::string("c"), ns::Encoding::UTF8));
    std::remove(path.c_str());
}

TEST(RecordSetTable, LinesFieldsAndCleanedValues) {
    // A header, a status line, a line of field definitions and three records. The \\s puts a
    // backslash and an s into the first record, to be cleaned away.
    std::string ix = "IX,SPEC=1570,STRUCT=x\r\n0|ok|3|||\r\n1,A,a,1,0,0,0,0|2,B,b,1,0,0,0,0|\r\n"
                     "x|a\\sb|\r\ny|z|\r\nw|v|\r\n";
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeRead("x", ix.data(), static_cast<DWORD>(ix.size())));
    const std::string text = SessionMgrBridge::GetIXString(&set);
    // The status line comes out as code, count, text, so "0|ok|3" turns into "0|3|ok". Field
    // "1,A,a,1,..." becomes "F1|a|1|", without its second part, and "a\sb" becomes "ab".
    EXPECT_EQ(text, "0|3|ok\r\nF1|a|1|F2|b|1|\r\nx|ab|\r\ny|z|\r\nw|v|\r\n") << text;
    EXPECT_EQ(SessionMgrBridge::GetIXString(nullptr), "");
}
