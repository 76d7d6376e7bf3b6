/*
 * Drives a SessionMgrBridge over a recording core and checks both directions of its traffic: what
 * a call puts on a session, and what a finished job brings back to the caller. A typical test
 * opens a session, issues a call with a callback record, queues a job on the fake session under a
 * notification code and runs the main loop until idle. The bridge's handler then takes the job,
 * finds the record by the job index and calls the recorder. Nothing is delivered before the loop
 * runs, so expectations on answers come after it. The later tests walk whole login exchanges:
 * connect event, login request, answer, relogin with the kept token, failure and quit.
 */
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdarg>
#include <cstring>
#include <thread>
#include <cctype>

#include "BridgeFakes.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/Families/Tc50Params.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"
#include "clib/Profile.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/sys/Device.h"
#include "platform/uikit/Device.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using bridge_test::BridgeCore;
using bridge_test::BridgeJob;
using bridge_test::RecordingSession;

// Records what reaches a callback record or a subscriber.
class Recorder : public ns::Object, public PushNotifyProtocol, public SelfStockNotifyProtocol,
                 public HQCacheNotifyProtocol, public UpdateNotifyProtocol {
public:
    // The answer and the caller's own value are stored in step, so answers[i] and params[i] belong
    // to the same delivery. The thread flag is combined with its old value: one delivery off the
    // main thread keeps it false for the rest of the test.
    void OnAnswer(const ns::Value& answer, const ns::Value& param) {
        answers.push_back(answer.dictionary());
        params.push_back(param);
        onMainThread = onMainThread && ns::RunLoop::isMainThread();
    }
    // The raw value is kept, not its text, because tests tell a nil outcome (link up) from an
    // empty text (link lost without a reason).
    void OnOutcome(const ns::Value& outcome) { outcomes.push_back(outcome); }
    bool OnPushNotify(const ns::Value& push, const ns::Value&) override {
        pushes.push_back(push.dictionary());
        return true;
    }
    bool OnSelfStockDone(const ns::Value& answer, const ns::Value&) override {
        selfStock.push_back(answer.dictionary());
        return true;
    }
    // The view ID is enough to tell which refresh got through when two are sent for different
    // pages.
    bool OnHQViewRefresh(const std::shared_ptr<HQCacheReqParam>& req, const ns::Value&) override {
        refreshes.push_back(req->viewID);
        return true;
    }
    bool OnUpdateDone(const ns::Value& answer, const ns::Value&) override {
        updates.push_back(answer.dictionary());
        return true;
    }
    // These lists only grow; a test that reuses the recorder for several cases clears them itself
    // before the next one.
    std::vector<ns::DictRef> answers, pushes, selfStock, updates;
    std::vector<ns::Value> params, outcomes;
    std::vector<uint64_t> refreshes;
    // Starts as true, so it says something only once at least one answer has arrived; check the
    // answer count first.
    bool onMainThread = true;
};

// A target that has no answer operation of the recorder's class.
class Stranger : public ns::Object {};

// The ownership chain is core, manager, bridge: the manager holds a pointer to the core and the
// bridge is built on a reference to the manager, so each must outlive the next.
class BridgeFixture : public ns::test::PlatformFixture {
protected:
    // The configuration path is given to the manager before the bridge exists, and no file is
    // written yet. A test that needs settings writes them with WriteQsCfg before the call that
    // reads them.
    void SetUp() override {
        PlatformFixture::SetUp();
        qsCfg = tempDir() + "/qscfg.ini";
        mgr = std::make_unique<qor::mobile::SessionMgr>(&core, nullptr);
        mgr->SetQsCfgPath(qsCfg);
        bridge = std::make_shared<SessionMgrBridge>(*mgr);
        recorder = std::make_shared<Recorder>();
    }
    // The bridge goes before the manager it refers to. The loop is drained afterwards, while the
    // core and the platform fixture still stand, so work that was already posted runs and finds no
    // bridge instead of running into the next test.
    void TearDown() override {
        bridge.reset();
        mgr.reset();
        loop.runUntilIdle();
        PlatformFixture::TearDown();
    }
    // Replaces the whole file; earlier sections do not survive. The stream is a temporary, so it
    // is flushed and closed at the end of the statement and the next line can already read the
    // text.
    void WriteQsCfg(const std::string& text) { std::ofstream(qsCfg) << text; }
    // The param given here comes back as the second argument of OnAnswer, which lets a test prove
    // that an answer met its own record and not another one. Without an argument the value is nil.
    SessionCallParamRef Record(ns::Value param = {}) {
        return SessionCallParam::make(recorder, "OnAnswer:Option:", &Recorder::OnAnswer, std::move(param));
    }
    // The connect callback takes one value, the outcome of a link event, and so lands in outcomes
    // and not in answers.
    SessionCallParamRef Connected() {
        return SessionCallParam::make(recorder, "OnOutcome:", &Recorder::OnOutcome);
    }
    // Opens a session of the type as the bridge or its request families do, bound to its handler.
    RecordingSession* Open(int type) {
        // Types up to 9 go through the bridge itself; the numbered families above go to the
        // manager with the handler that their table row names. Type 6 cannot be opened this way,
        // since the bridge's ConnectSession creates no session for it; those tests use TPSerLogin.
        if (type <= 9) {
            bridge->ConnectSession(type, Connected(), "1");
        } else {
            // The row is dereferenced without a check, so the type must be one the table knows;
            // 2001 is, 999 is not.
            const SessionMgrBridge::Handler handler = SessionMgrBridge::HandlerNamed(session_types::Find(type)->handler);
            // The manager keeps the notifier for as long as the session lives. A weak pointer lets
            // a test drop the bridge first: a late notification then finds nobody and does
            // nothing.
            std::weak_ptr<SessionMgrBridge> weak = bridge;
            mgr->ConnectSession(
                [weak, handler](int t) {
                    // A shared pointer has no ->* operator, hence the raw pointer; b keeps the
                    // bridge alive for the length of the call.
                    if (auto b = weak.lock()) (b.get()->*handler)(t);
                },
                type, "1");
        }
        // Sessions are found in the core by name, and the name follows from the type, as in 2042
        // and "TCMultiJYSession42".
        return core.Session(session_types::SessionName(type));
    }
    // A completed job of the session's kind, answering the job index.
    static BridgeJob* Answer(const char* cls, uint32_t index, int errType = 0, std::optional<std::string> info = {}) {
        // The job is created without an owner, and each test hands it straight to a session's
        // Queue.
        auto* job = new BridgeJob(cls);
        // The index ties the answer to its request: it must be the number the bridge gave the
        // call. Numbers start at 1, so index 0 stands for a job that no caller is waiting for.
        job->jobData = index;
        job->errType = errType;
        // An absent text and an empty one are different inputs: the bridge leaves the first out of
        // the answer and replaces the second with a standard text.
        job->errInfo = std::move(info);
        return job;
    }

    std::string qsCfg;
    // Declared ahead of the manager and the bridge, so that the reverse order of destruction
    // removes it after both.
    BridgeCore core;
    std::unique_ptr<qor::mobile::SessionMgr> mgr;
    std::shared_ptr<SessionMgrBridge> bridge;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace

// ---- start-up ----------------------------------------------------------------------------------

TEST_F(BridgeFixture, InitTwiceRunsOneTimerChainAndReadsTheSpecialFunctions) {
    // The count announces three entries but SCNTR0002 is missing. The reader tries 0001 to 0003
    // and skips the gap, which gives "100" and "300" with no empty string between them.
    WriteQsCfg("[Frame]\nSCNTR_NUM=3\nSCNTR0001=100\nSCNTR0003=300\n");
    EXPECT_TRUE(bridge->Init("3.09"));
    EXPECT_TRUE(bridge->Init("3.09"));
    EXPECT_EQ(mgr->ClientVersion(), "3.09");
    ASSERT_TRUE(bridge->specialFunctions());
    EXPECT_EQ(*bridge->specialFunctions(), (std::vector<std::string>{"100", "300"}));
    // One chain runs once a second, so three seconds give 3 runs. If the second Init had started a
    // chain of its own, the count would be 6.
    loop.advance(3.0);
    EXPECT_EQ(core.timerRuns, 3);

    // Without SCNTR_NUM the list is absent, not empty. A new bridge is used because the first one
    // has already read its list.
    WriteQsCfg("[Frame]\n");
    auto other = std::make_shared<SessionMgrBridge>(*mgr);
    EXPECT_TRUE(other->Init("3.09"));
    EXPECT_FALSE(other->specialFunctions());
}

TEST_F(BridgeFixture, MachineInformationCarriesTheQuoteSessionsAddress) {
    EXPECT_NE(bridge->MachineInfo().find(";;;;"), std::string::npos);
    // The address mark is a placeholder for text that is sent later; finished machine information
    // must not contain it, even when no address is known and the slot stays empty.
    EXPECT_EQ(bridge->MachineInfo().find("***wwipreplaceflag****"), std::string::npos);
    // An address set by hand serves as long as there is no quote session. Once that session exists
    // and reports its own address, the reported one takes its place.
    bridge->SetInterNetIp("198.51.100.4");
    EXPECT_NE(bridge->MachineInfo().find(";198.51.100.4;"), std::string::npos);
    RecordingSession* hq = Open(0);
    hq->internetIp = "203.0.113.5";
    EXPECT_NE(bridge->MachineInfo().find(";203.0.113.5;"), std::string::npos);
}

TEST(BridgeDevice, CarrierCodes) {
    struct {
        const char *mcc, *mnc;
        int code;
    } cases[] = {{"460", "00", 3}, {"460", "07", 3}, {"460", "01", 4}, {"460", "09", 4}, {"460", "03", 5},
                 {"460", "11", 5}, {"460", "10", 6}, {"454", "00", 6}, {"", "", 6}};
    // Only the pairs of 460 with 00, 07, 01, 09, 03 and 11 have codes of their own here; the rest
    // fall to 6. 454 with 00 shows that the network code alone does not decide: under 460 the same
    // 00 gives 3.
    for (const auto& c : cases) EXPECT_EQ(SessionMgrBridge::CarrierCode(c.mcc, c.mnc), c.code) << c.mcc << c.mnc;
}

TEST_F(BridgeFixture, NetworkReportsNeverPassAnEmptyName) {
    sys::DeviceProfile device = sys::device();
    device.carrier = sys::Carrier{"460", "11"};
    // With no Wi-Fi name to report, the bridge has to put a word in its place; the core receives
    // "Unknow" and not an empty name.
    device.wifiName.reset();
    sys::setDevice(device);
    bridge->QORSetNetworkStatus(1);
    bridge->QORSetNetworkStatus(0);
    // For status 2 the carrier code replaces the status in the report: 460 with 11 is code 5, so
    // the core gets "5,ReachableViaWWAN" and not "2,...".
    bridge->QORSetNetworkStatus(2);
    // The three reports are already recorded, so taking the carrier away changes only the later
    // query, which then falls back to 6.
    device.carrier.reset();
    sys::setDevice(device);
    EXPECT_EQ(core.networkReports, (std::vector<std::string>{"1,Unknow", "0,Unknow", "5,ReachableViaWWAN"}));
    EXPECT_EQ(bridge->getTelecomOperators(), 6);
}

TEST_F(BridgeFixture, FileDigests) {
    const std::string empty = tempDir() + "/empty", big = tempDir() + "/big";
    std::ofstream(empty).close();
    std::string bytes(10000, '\0');
    // Since 7 and 256 share no factor, the bytes run through every value, zero and line ends
    // included. Reading the file as text or stopping at a zero byte would change the digest.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::ofstream(big, std::ios::binary) << bytes;
    EXPECT_EQ(SessionMgrBridge::GetMd5Str(empty), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(SessionMgrBridge::GetMd5Str(big), ns::hexString(ns::md5(bytes)));
    // A file that cannot be opened gives an empty string, which keeps it apart from an empty file,
    // whose digest is the constant above.
    EXPECT_EQ(SessionMgrBridge::GetMd5Str(tempDir() + "/missing"), "");
}

// ---- session types and control -----------------------------------------------------------------

TEST(SessionTypeTable, MatchesItsSourceLines) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/SessionManager/SessionMgrBridge/data/session_types.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("| ") && !line.starts_with("| Type") && !line.starts_with("| 1 |")) lines.push_back(line);
    // This has to stop the test on a mismatch, because the loop below uses the line number as an
    // index into kRows.
    ASSERT_EQ(lines.size(), std::size(session_types::kRows));
    for (size_t i = 0; i < lines.size(); ++i) {
        const session_types::Row& row = session_types::kRows[i];
        const std::string& line = lines[i];
        // Only the start of the line is compared with the row's first type; what follows the
        // number on that line is not looked at here.
        EXPECT_TRUE(line.starts_with("| " + std::to_string(row.first))) << line;
        EXPECT_NE(line.find(std::string("\"") + row.name + "\""), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("`") + row.handler + "`"), std::string::npos) << line;
        // The table stores handlers as text, so a misspelt name would not fail to compile. This
        // check catches it before a session is opened with no handler.
        EXPECT_NE(SessionMgrBridge::HandlerNamed(row.handler), nullptr) << row.handler;
        // An empty cluster in a row means that the session has no fixed one; the data line must
        // then say so in words instead of quoting a value.
        if (*row.cluster) {
            EXPECT_NE(line.find(std::string("\"") + row.cluster + "\" |"), std::string::npos) << line;
        } else {
            EXPECT_NE(line.find("given by its"), std::string::npos) << line;
        }
    }
    // The gaps matter as much as the rows: these numbers lie between or outside the ranges and
    // must not be taken for a neighbouring type.
    for (int none : {1, 10, 999, -1}) EXPECT_EQ(session_types::SessionName(none), "") << none;
    EXPECT_EQ(session_types::SessionName(2042), "TCMultiJYSession42");
    // A family's name ends in the type less the family's first number: 2042 - 2000 = 42, and
    // 123456 - 5000 = 118456. The family from 5000 on has no upper end at this size.
    EXPECT_EQ(session_types::SessionName(123456), "QorMultiSession118456");
}

TEST_F(BridgeFixture, CreationOptionsInTheirOrderPerType) {
    // The option names, in the order of their source lines.
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/SessionManager/SessionMgrBridge/data/session_options.md");
    std::vector<std::string> order;
    // A matching line starts with a bar, a space and a quote, so the name begins at position 3 and
    // runs to the next quote. For "JobTimeOut" the closing quote is at 13, and 13 - 3 gives its 10
    // characters.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("| \"")) order.push_back(line.substr(3, line.find('"', 3) - 3));
    // Nine different names make ten entries, because UseJobCache must stand twice: types 7 and
    // 3001 set it to 0 early and to 1 after ClientInfo.
    ASSERT_EQ(order.size(), 10u);

    // Expected creation of one type. Types 0 and 9 add the two timeout options and an HQ client
    // text; 3, 4, 8 and 2001 open with CTAJob_Open and name a class; 7 and 3001 use connection 64
    // and switch the job cache on again.
    struct Case {
        int type;
        int connection;
        std::vector<std::string> options;
    } cases[] = {
        {0, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1", "JobTimeOut=8000",
             "MaxTimeOutTimes=1", "ClientInfo=zEzo,zEzo,36,3.09,0,HQ,,,0", "UseBGBalance=0"}},
        {2, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseBGBalance=0"}},
        {3, 16, {"OpenJobName=CTAJob_Open", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "ClassName=CT_5X", "UseBGBalance=0"}},
        {4, 16, {"OpenJobName=CTAJob_Open", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "ClassName=CT_5X", "UseBGBalance=0"}},
        {5, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseBGBalance=0"}},
        {6, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseBGBalance=0"}},
        {1001, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
                "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseBGBalance=0"}},
        {4001, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
                "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseBGBalance=0"}},
        {7, 64, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseJobCache=1", "UseBGBalance=0"}},
        {8, 16, {"OpenJobName=CTAJob_Open", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
             "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "ClassName=CT_CTP", "UseBGBalance=0"}},
        {9, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1", "JobTimeOut=8000",
             "MaxTimeOutTimes=1", "ClientInfo=zEzo,zEzo,36,3.09,0,HQ,,,0", "UseBGBalance=0"}},
        {2001, 16, {"OpenJobName=CTAJob_Open", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
                "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "ClassName=CT_5X", "UseBGBalance=0"}},
        {3001, 64, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
                "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseJobCache=1", "UseBGBalance=0"}},
        {5003, 16, {"OpenJobName=CTAJob_OpenEx", "LazyTimeOut=30", "UseJobCache=0", "PushQueueTag=1",
                "ClientInfo=zEzo,zEzo,36,3.09,0,QOR,,,2", "UseBGBalance=0"}},
    };
    // The version becomes part of ClientInfo when a session is created, so it has to be set before
    // the first connect.
    mgr->SetClientVersion("3.09");
    for (const Case& c : cases) {
        // The manager is called directly with a handler that does nothing: creation rules belong
        // to it, and the bridge takes no part in this test.
        ASSERT_TRUE(mgr->ConnectSession([](int) {}, c.type, "1")) << c.type;
        RecordingSession* s = core.Session(session_types::SessionName(c.type));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->options, c.options) << c.type;
        // The names keep the order of their source lines.
        size_t at = 0;
        // The position only moves forward through the source order, so an option that comes too
        // early runs the search off the end and fails. It stays on a match, which is why the next
        // search starts at the name just found.
        for (const std::string& option : s->options) {
            const std::string name = option.substr(0, option.find('='));
            while (at < order.size() && order[at] != name) ++at;
            EXPECT_LT(at, order.size()) << c.type << " " << name;
        }
        // Init has to come before the options and Connect after them: a session that connected
        // first would do so without its settings.
        EXPECT_EQ(s->calls.front(), "Init " + std::to_string(c.connection) + " 1") << c.type;
        EXPECT_EQ(s->calls.back(), "Connect") << c.type;
        // The field cache is created together with the session, and of the types listed only 5 and
        // 1001 get one.
        EXPECT_EQ(mgr->GetWtCache(c.type) != nullptr, c.type == 5 || c.type == 1001) << c.type;
    }
}

TEST_F(BridgeFixture, CreationRulesReadTheConfiguration) {
    // TPSer2LongCon moves type 7 from connection 64 to 16. The test shows both sides:
    // "TPSer2Session/16" with the flag, and 64 for 3001 once the file no longer has it.
    WriteQsCfg("[Public]\nBuildName=Pad\n[Frame]\nTPSer2LongCon=1\n");
    // The system settings win over the built-in values: the job timeout of 8000 becomes 5000. The
    // balance setting is stated the other way round, so NoUseBGBalance 0 is sent as
    // UseBGBalance=1; without the setting the session gets 0.
    core.system->LoadFromText(R"({"Public":{"HQJobTimeOut":5000,"NoUseBGBalance":0}})");
    ASSERT_TRUE(mgr->ConnectSession([](int) {}, 0, "400"));
    ASSERT_TRUE(mgr->ConnectSession([](int) {}, 7, "1"));
    RecordingSession* hq = core.Session("HQSession");
    EXPECT_NE(std::find(hq->options.begin(), hq->options.end(), "JobTimeOut=5000"), hq->options.end());
    EXPECT_EQ(hq->options.back(), "UseBGBalance=1");
    EXPECT_EQ(core.created, (std::vector<std::string>{"HQSession/16", "TPSer2Session/16"}));

    WriteQsCfg("[Frame]\n");
    ASSERT_TRUE(mgr->ConnectSession([](int) {}, 3001, "1"));
    // The created list holds name and connection, so the last entry shows that a flag removed from
    // the file takes effect for the next session without a new manager.
    EXPECT_EQ(core.created.back(), "TPSer2MultiSession1/64");
    EXPECT_FALSE(mgr->ConnectSession([](int) {}, 1, "1"));
    EXPECT_FALSE(mgr->ConnectSession([](int) {}, 12, "1"));
    // Build names: the home's qscfg.ini of the core (none here) gives "zEzo"; cluster 400 adds "#L2".
    for (const std::string& o : hq->options)
        if (o.starts_with("ClientInfo=")) {
            EXPECT_TRUE(o.starts_with("ClientInfo=zEzo,zEzo#L2,")) << o;
        }
}

TEST_F(BridgeFixture, ConnectQuitAndControl) {
    EXPECT_TRUE(bridge->ConnectSession(0, Connected()));
    auto second = Connected();
    // A second connect for an open type succeeds but reuses the session; the created count stays
    // at 1.
    EXPECT_TRUE(bridge->ConnectSession(0, second));
    EXPECT_EQ(core.created.size(), 1u);
    EXPECT_TRUE(bridge->HasHQ2Session());
    RecordingSession* hq = core.Session("HQSession");
    // No cluster was passed, so the type's default, 100, went into Init.
    EXPECT_EQ(hq->calls.front(), "Init 16 100");

    // Type 6 keeps the callback and creates nothing.
    EXPECT_FALSE(bridge->ConnectSession(6, Connected()));
    EXPECT_EQ(core.created.size(), 1u);

    // A connect the core could not make keeps no callback: the next call tries again.
    core.failClients = true;
    EXPECT_FALSE(bridge->ConnectSession(2, Connected()));
    core.failClients = false;
    EXPECT_TRUE(bridge->ConnectSession(2, Connected()));
    // The core also lists the attempt that failed: the quote session, the refused type 2 and its
    // repetition make three.
    EXPECT_EQ(core.created.size(), 3u);

    // There is no session of type 4, and the answer for that is -1, not 0.
    EXPECT_EQ(bridge->GetGroupID(4), -1);
    EXPECT_EQ(bridge->GetCurentConnectID(0), -1);  // no engine client
    EXPECT_TRUE(bridge->SetGroupID(0, 300));
    bridge->ReConnectSession(0);
    bridge->DisConnectSession(0);
    EXPECT_EQ(hq->options.back(), "DisConnect=");
    // The last two options are neighbours, so the reconnect between them set no option of its own.
    EXPECT_EQ(hq->options[hq->options.size() - 2], "ClusterID=300");
    ASSERT_EQ(hq->executed.size(), 1u);
    EXPECT_EQ(hq->executed[0]->cls, "CTAJob_CloseEx");

    // The quit removes the session from the core as well; a handle taken earlier, such as hq, must
    // not be used after this line.
    bridge->HQQuit();
    EXPECT_FALSE(bridge->HasHQ2Session());
    EXPECT_EQ(core.removed, (std::vector<std::string>{"HQSession"}));
    bridge->HQQuit();  // nothing left: no change
    EXPECT_EQ(core.removed.size(), 1u);
}

TEST_F(BridgeFixture, LoginCommitsAndCloudSync) {
    ASSERT_TRUE(bridge->ConnectSession(0, Connected()));
    bridge->HQSetNeedInfo(std::string(""), "u", "b", 7);
    // An absent first value is accepted like an empty one: after both calls the session's last
    // action is a commit and the kept ID is empty.
    bridge->HQSetNeedInfo(std::nullopt, "u", "b", 7);
    EXPECT_EQ(core.Session("HQSession")->calls.back(), "Commit");
    EXPECT_EQ(core.bridgeClients["HQSession"]->userQorId, "");
    bridge->SetCloudSyncType(2);  // no cloud service: nothing to set
    EXPECT_EQ(bridge->GetCloudLastSyncTime(), "");
}

// ---- job calls ---------------------------------------------------------------------------------

TEST_F(BridgeFixture, JobCallsNumberTheirRecordsAndRefuseEmptyRequests) {
    RecordingSession* tq = Open(2);
    // The refusal comes before a number is drawn, so the index is still 0 and the next call
    // becomes job 1.
    EXPECT_EQ(bridge->CallTQL("F", "", 2, Record()), 0);
    EXPECT_EQ(bridge->jobIndex(), 0u);
    EXPECT_EQ(bridge->CallTQL("F", "body", 2, Record()), 1);
    EXPECT_EQ(bridge->CallTQL("F", "body", 2, Record()), 1);
    EXPECT_EQ(bridge->CallTQL("F", "body", 4, Record()), 0);  // no session: the index is used
    EXPECT_EQ(bridge->jobIndex(), 3u);
    // Three numbers are used but only two records are kept: the call without a session gave its
    // record up. Otherwise the callback would wait for an answer that cannot come.
    EXPECT_EQ(bridge->pendingJobs(), 2u);
    ASSERT_EQ(tq->executed.size(), 2u);
    // The number travels in the job itself and returns with the answer; that is the only link
    // between the two.
    EXPECT_EQ(tq->executed[0]->jobData, 1u);
    EXPECT_EQ(tq->executed[1]->jobData, 2u);
    EXPECT_EQ(tq->executed[0]->sets, (std::vector<std::string>{"Name=F", "Body=body"}));

    // A request text ends at its zero byte; the core sends an empty body as "0".
    EXPECT_EQ(mgr->CallTQL("F", "", 9, 2, 5), 1);
    EXPECT_EQ(tq->executed.back()->body, "0");
    // The length of 10 takes the six UTF-8 bytes of the two characters, the zero byte and three
    // letters after it. Only the part before the zero is converted, which leaves four GBK bytes.
    EXPECT_EQ(bridge->LoginTQLGBK("F", std::string("中文\0tail", 10), 2, Record()), 1);
    // Job type 2 marks a login. The handlers look at it to decide whether a failed answer must
    // abort the session.
    EXPECT_EQ(tq->executed.back()->jobType, 2);
    EXPECT_EQ(tq->executed.back()->body, "\xd6\xd0\xce\xc4");
    // Execution refused: no record kept.
    tq->executeResult = 5;
    EXPECT_EQ(bridge->CallTQL("F", "x", 2, Record()), 0);
    // Two records from the first calls and one from the login make three; the refused job has not
    // added a fourth.
    EXPECT_EQ(bridge->pendingJobs(), 3u);
    // A disconnected session is asked to connect before the job runs.
    tq->executeResult = 0;
    tq->connected = false;
    bridge->CallTQL("F", "x", 2, Record());
    EXPECT_EQ(tq->calls.back(), "Connect");
}

TEST_F(BridgeFixture, JobOptionsOfTheOtherCalls) {
    RecordingSession* tq = Open(2);
    HQCacheReqParam req;
    req.pageID = 7;
    req.viewID = 8;
    req.batchID = 9;
    bridge->CallTQL("F", "x", req, true, 2, Record());
    // The page and view numbers are written as text and the batch number as a number, and the true
    // argument becomes GetCache "1". The comparison is on the whole string, so the order of the
    // keys counts too.
    EXPECT_EQ(tq->executed.back()->jobDataString, R"({"PageID":"7","BatchID":9,"ViewID":"8","GetCache":"1"})");
    bridge->CallTQLData("F", "\x01\x02", 2, Record());
    // This mark comes back with the answer, and by it the quote handler knows that the caller
    // wants raw bytes and not a converted text.
    EXPECT_EQ(tq->executed.back()->jobDataString, "CallINetDataJob");

    // Types 3 and 5 are not open here, so these two calls return 0 and put nothing on the type 2
    // session.
    EXPECT_EQ(bridge->DownLoadFile("l", "r", 3, Record()), 0);
    EXPECT_EQ(bridge->DownLoadFile("l", "r", 5, Record()), 0);
    EXPECT_EQ(bridge->DownLoadFile("l", "r", 2, Record()), 1);
    // The two paths change places on the way: the second argument comes first in the option.
    EXPECT_EQ(tq->executed.back()->sets, (std::vector<std::string>{"TFSParam=r,l"}));
    // The value 257 is not sent as it stands: TFSParam ends in 1, which is what 257 leaves in
    // eight bits.
    EXPECT_EQ(bridge->UpLoadFile("l", "r", 257, 2, Record()), 1);
    EXPECT_EQ(tq->executed.back()->sets,
              (std::vector<std::string>{"TFSParam=r,l,1", "RateControl=37", "TFSParamFlag=1"}));

    bridge->CallRaw(12, std::string(47, 'e'), "", 2, Record());
    const std::string option = tq->executed.back()->option;
    // The option is a fixed block: 3 leading bytes, up to 47 characters of text and a closing zero
    // at position 50, together 51.
    ASSERT_EQ(option.size(), 51u);
    EXPECT_EQ(option.substr(3, 47), std::string(47, 'e'));
    EXPECT_EQ(option[50], '\0');
    EXPECT_EQ(tq->executed.back()->body, "0");
    // With 48 characters there would be no room for the closing zero. The text is then left out as
    // a whole instead of being cut, and the block is all zeros.
    bridge->CallRaw(12, std::string(48, 'e'), "d", 2, Record());
    EXPECT_EQ(tq->executed.back()->option, std::string(51, '\0'));

    bridge->CallRedirectJob(4650, 3, 0, "", 2, Record());
    // An empty body is accepted here, unlike in CallTQL: the job is run with its three options.
    EXPECT_EQ(tq->executed.back()->sets, (std::vector<std::string>{"ReqNo=4650", "Target=3", "UseBridge=0"}));
    // The trailing argument is true when omitted; passing false is what adds the NoUpdate mark to
    // the job's data.
    bridge->CallRedirectJob(4650, 3, 0, "q", 2, Record(), false);
    EXPECT_EQ(tq->executed.back()->jobDataString, R"({"NoUpdate":"1"})");
    // Here the false controls the cache and gives GetCache "0". The operation name is appended
    // after the four fields that the other cached call writes.
    bridge->CallRedirectJob(4650, 3, 0, "q", req, false, "Oper", 2, Record());
    EXPECT_EQ(tq->executed.back()->jobDataString,
              R"({"PageID":"7","BatchID":9,"ViewID":"8","GetCache":"0","OperType":"Oper"})");
}

TEST_F(BridgeFixture, TickByTickRequestAndAnswer) {
    RecordingSession* hq = Open(0);
    EXPECT_EQ(bridge->CallPBJson("X", "{}", 0, Record()), 0);
    // A start number of 0 is sent as -1, while other values such as 5 pass unchanged.
    for (auto [start, sent] : {std::pair{0, -1}, std::pair{5, 5}}) {
        const std::string json = R"({"setcode":1,"code":"600000123456789012345678","wantNum":20,"bReverse":1,"startxh":)" +
                                 std::to_string(start) + R"(,"target":2})";
        ASSERT_EQ(bridge->CallPBJson("HQ.PBZBCJ", json, 0, Record("mine")), 1);
        const std::string& body = hq->executed.back()->body;
        // The request is a packed block of 46 bytes: the code takes 22 bytes from position 4, the
        // reverse flag is byte 26 and the start number follows at 27. The 24 characters given are
        // therefore cut to 22.
        ASSERT_EQ(body.size(), 46u);
        int32_t startxh;
        // Position 27 is not aligned for a 32-bit read, so the number is copied out byte by byte.
        std::memcpy(&startxh, body.data() + 27, 4);
        EXPECT_EQ(startxh, sent);
        EXPECT_EQ(body.substr(4, 22), std::string("6000001234567890123456"));
        EXPECT_EQ(body[26], 1);
    }
    // The answer: head and two ticks, of which the count announces three.
    std::string answer(35 + 2 * 14, '\0');
    // The head takes 35 bytes and a tick 14, so this answer has 63 bytes and its first tick starts
    // at 35. The code stands at position 2 and the tick count at 33.
    answer[0] = 1;
    std::memcpy(answer.data() + 2, "600000", 6);
    // The count says three, but only two ticks fit into the bytes received. The parser must go by
    // the length, as the expected count of 2 shows; trusting the head would read past the end.
    answer[33] = 3;
    answer[35] = 10;
    // The last byte of the first tick becomes element 5 of its row. It is read as a signed value,
    // so 0xff gives -1 and not 255.
    answer[35 + 13] = char(-1);
    BridgeJob* job = Answer("CTAJob_Redirect", bridge->jobIndex());
    job->body = answer;
    // Code 16 announces a finished job. The tests below use 23 for a push and 17 to 20 for link
    // events.
    hq->Queue(16, job);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->params[0].stringValue(), "mine");
    const std::string text = recorder->answers[0]->objectForKey("KEY_DATA").stringValue();
    const std::optional<ns::Value> parsed = ns::JSON::parse(text);
    ASSERT_TRUE(parsed) << text;
    ns::DictRef ticks = parsed->dictionary();
    EXPECT_EQ(ticks->objectForKey("code").stringValue(), "600000");
    EXPECT_EQ(ticks->objectForKey("listItemArray_Count").intValue(), 2);
    EXPECT_EQ(ticks->objectForKey("listItemArray").array()->objectAtIndex(0).array()->objectAtIndex(5).intValue(), -1);
    // The text is compact JSON without line breaks, so a caller can treat it as one line.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// ---- delivery ----------------------------------------------------------------------------------

TEST_F(BridgeFixture, EachAnswerReachesItsRecordOnceOnTheMainThread) {
    RecordingSession* tq = Open(2);
    ASSERT_EQ(bridge->CallTQL("F", "x", 2, Record("p")), 1);
    // The session queues from an engine thread; the handler runs on the main thread.
    std::thread engine([&] {
        BridgeJob* job = Answer("CTAJob_InetTQL", 1);
        // The body is GBK, as the engine delivers it; the two bytes are one character, which the
        // caller receives as UTF-8.
        job->body = "\xd6\xd0";
        tq->Queue(16, job);
        tq->Queue(16, Answer("CTAJob_InetTQL", 1));  // the same index again: dropped
    });
    // Both jobs are queued before the loop starts, so the main thread meets them in one go and the
    // test does not depend on timing.
    engine.join();
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_TRUE(recorder->onMainThread);
    EXPECT_EQ(recorder->params[0].stringValue(), "p");
    EXPECT_EQ(recorder->answers[0]->objectForKey("KEY_DATA").stringValue(), "中");
    // The record is taken out with the first answer, and this is what makes the second answer with
    // index 1 find nobody.
    EXPECT_EQ(bridge->pendingJobs(), 0u);
    // A job that reaches no caller is still taken off the queue; left there, it would be met again
    // at the next notification.
    EXPECT_TRUE(tq->queue.empty());
}

TEST_F(BridgeFixture, ErrorTextsAndTheRetryThatDropsTheLastByte) {
    // The good text is two GBK characters in four bytes; cut to three bytes it cannot be
    // converted. Where the handler tries again without the last byte, the first character is
    // saved; where it does not, the standard text appears. For type 3 this depends on the job
    // class: SSLShake retries, MOBIX does not.
    struct Case {
        int type;
        const char* cls;
        std::optional<std::string> info;
        std::optional<std::string> expected;  // nullopt: no "ERR_INFO"
    } cases[] = {
        {2, "CTAJob_InetTQL", std::string(""), std::string("未知错误")},
        {2, "CTAJob_InetTQL", std::nullopt, std::nullopt},
        {2, "CTAJob_InetTQL", std::string("\xb4\xed\xce\xf3"), std::string("错误")},
        {2, "CTAJob_InetTQL", std::string("\xb4\xed\xce"), std::string("未知错误")},
        {2001, "CTAJob_TC50_MOBIX", std::string("\xb4\xed\xce"), std::string("错")},
        {3, "CTAJob_TC50_MOBIX", std::string("\xb4\xed\xce"), std::string("未知错误")},
        {3, "CTAJob_5xhSSLShake", std::string("\xb4\xed\xce"), std::string("错")},
    };
    for (const Case& c : cases) {
        // The recorder serves all cases, so the count of 1 below only holds if the previous case's
        // answer is removed.
        recorder->answers.clear();
        // Type 2 comes up four times and type 3 twice; opening them again returns the session that
        // is already there.
        RecordingSession* s = Open(c.type);
        ASSERT_NE(s, nullptr) << c.type;
        ASSERT_EQ(bridge->CallTQL("F", "x", c.type, Record()), 1);
        // The call just made holds the latest index, so the answer is built from that and not from
        // a count kept by the test.
        s->Queue(16, Answer(c.cls, bridge->jobIndex(), 1, c.info));
        loop.runUntilIdle();
        ASSERT_EQ(recorder->answers.size(), 1u) << c.cls << c.type;
        const ns::Value info = recorder->answers[0]->objectForKey("ERR_INFO");
        if (c.expected) {
            EXPECT_EQ(info.stringValue(), *c.expected) << c.cls << c.type;
        } else {
            EXPECT_TRUE(info.isNil());
        }
        EXPECT_EQ(recorder->answers[0]->objectForKey("ERR_TYPE").intValue(), 1);
    }
}

TEST_F(BridgeFixture, FailedLoginsAbortOnlyInTheSevenHandlers) {
    for (auto [type, aborts] : {std::pair{2, true}, std::pair{3, true}, std::pair{6, true}, std::pair{2001, true},
                                std::pair{3001, true}, std::pair{4001, true}, std::pair{5, false},
                                std::pair{1001, false}, std::pair{8, false}}) {
        // A handler that does nothing leaves the failed login on the queue, so that the bridge's
        // own handler, called directly further down, is the one that takes it.
        mgr->ConnectSession([](int) {}, type, "1");
        RecordingSession* s = core.Session(session_types::SessionName(type));
        ASSERT_NE(s, nullptr) << type;
        // Index 0 means that no caller waits: the abort must follow from the failed login itself,
        // not from a record being found. Types 3 and 2001 get the job class of the trade centre
        // sessions.
        BridgeJob* job = Answer(type == 3 || type == 2001 ? "CTAJob_TC50_MOBIX" : "CTAJob_InetTQL", 0, 3);
        job->jobType = 2;
        s->Queue(16, job);
        const session_types::Row* row = session_types::Find(type);
        (bridge.get()->*SessionMgrBridge::HandlerNamed(row->handler))(type);
        // Counting, and not just looking for the call, also catches a handler that aborts twice.
        EXPECT_EQ(std::count(s->calls.begin(), s->calls.end(), "Abort"), aborts ? 1 : 0) << type;
    }
}

TEST_F(BridgeFixture, QuoteHandlerTakesOnlyCallsAndCarriesBytesForDataJobs) {
    RecordingSession* hq = Open(0);
    ASSERT_EQ(bridge->CallTQLData("F", "\x01\x02", 0, Record()), 1);
    BridgeJob* login = Answer("CTAJob_InetTQL", 1);
    // The index matches a waiting record, but that call was not sent as a login. The handler
    // passes this job over without using the record up, so the next job with index 1 still finds
    // it.
    login->jobType = 2;
    hq->Queue(16, login);
    loop.runUntilIdle();
    EXPECT_TRUE(recorder->answers.empty());
    BridgeJob* data = Answer("CTAJob_InetTQL", 1);
    data->jobDataString = "CallINetDataJob";
    // The explicit length keeps the leading zero byte. Treated as text, this body would end before
    // its first byte, which is why data jobs are handed over as bytes.
    data->body = std::string("\x00\xff", 2);
    hq->Queue(16, data);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    ns::DataRef bytes = recorder->answers[0]->objectForKey("KEY_DATA").data();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toString(), std::string("\x00\xff", 2));
}

TEST_F(BridgeFixture, RedirectAnswersSkipTargetsWithoutTheSelector) {
    RecordingSession* hq = Open(0);
    auto stranger = std::make_shared<Stranger>();
    // The record is built by hand because make() ties target and method together; here the target
    // is of one class and the operation of another.
    auto record = std::make_shared<SessionCallParam>();
    record->setCallBackObj(stranger);
    record->setSel(Selector::of<Recorder>("OnAnswer:Option:", &Recorder::OnAnswer));
    ASSERT_EQ(bridge->CallRedirectJob(4650, 1, 0, "q", 0, record), 1);
    hq->Queue(16, Answer("CTAJob_Redirect", 1));
    loop.runUntilIdle();
    // The record must go even though nobody was called, or each such answer would leave one behind
    // for good.
    EXPECT_EQ(bridge->pendingJobs(), 0u);  // removed either way
    EXPECT_TRUE(recorder->answers.empty());
}

TEST_F(BridgeFixture, PushesByTypeAndFreedSubscribers) {
    RecordingSession* hq = Open(0);
    bridge->SetHQStreamNotify(PushNotifyParam(recorder, ns::Value()));
    bridge->SetHQNotify(PushNotifyParam(recorder, ns::Value()));
    // Each push is delivered before the next is queued, so the order in the recorder is the order
    // of the calls.
    auto push = [&](uint32_t type, std::string bytes, std::string body = "") {
        auto* job = new BridgeJob("CTAJob_Push");
        job->pushType = type;
        job->pushTQL = std::move(bytes);
        job->body = std::move(body);
        job->jobDataString = "view";
        hq->Queue(23, job);
        loop.runUntilIdle();
    };
    // Type 113 has two leading bytes before its data. With only those two there is nothing to
    // deliver, and the subscriber is not called.
    push(113, "ab");
    EXPECT_TRUE(recorder->pushes.empty());
    push(113, "ab12345678");
    // Type 111 takes its data from the body and not from the push bytes, again behind two leading
    // bytes: "xy123" arrives as "123". The job's data string goes along as the view ID.
    push(111, "", "xy123");
    // A text push this long is not dropped: the subscriber is called with an empty text.
    push(7, std::string(70000, 'a'));
    // Other types carry GBK text that ends at the first zero byte. Of these seven bytes only the
    // first two count, and they make one character.
    push(7, std::string("\xc4\xe3\0tail", 7));
    ASSERT_EQ(recorder->pushes.size(), 4u);
    EXPECT_EQ(recorder->pushes[0]->objectForKey("PUSH_DATA").data()->toString(), "12345678");
    EXPECT_EQ(recorder->pushes[0]->objectForKey("KEY_SESSIONID").intValue(), 0);
    EXPECT_EQ(recorder->pushes[1]->objectForKey("PUSH_DATA").data()->toString(), "123");
    EXPECT_EQ(recorder->pushes[1]->objectForKey("PUSH_VIEWID").stringValue(), "view");
    EXPECT_EQ(recorder->pushes[2]->objectForKey("PUSH_DATA").stringValue(), "");
    EXPECT_EQ(recorder->pushes[3]->objectForKey("PUSH_DATA").stringValue(), "你");

    // A subscriber that has gone is never called; removing the registration drops pushes too.
    recorder->pushes.clear();
    {
        auto gone = std::make_shared<Recorder>();
        // This also replaces the recorder's registration, so the next push has no other subscriber
        // to go to and the recorder's list stays empty.
        bridge->SetHQNotify(PushNotifyParam(gone, ns::Value()));
    }
    push(7, "x");
    bridge->RemoveHQNotify();
    push(7, "x");
    EXPECT_TRUE(recorder->pushes.empty());

    // The futures session's pushes carry no session number; the account service's do.
    RecordingSession* ctp = Open(8);
    bridge->SetCTPNotify(PushNotifyParam(recorder, ns::Value()));
    auto* job = new BridgeJob("CTAJob_Push");
    job->pushType = 41205;
    job->pushTQL = "{}";
    ctp->Queue(23, job);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->pushes.size(), 1u);
    // For the quote session the same key was present with the value 0, so a subscriber cannot take
    // a missing number for session 0 if it asks with contains().
    EXPECT_FALSE(recorder->pushes[0]->contains("KEY_SESSIONID"));
}

TEST_F(BridgeFixture, LocalNotificationsAndTheirRoutes) {
    RecordingSession* hq = Open(0);
    std::vector<ns::DictRef> posted;
    ns::NotificationCenter::defaultCenter().addObserver(recorder, "MSG_VAD_SYNC_RESULT", nullptr,
                                                        [&](const ns::Notification& n) {
                                                            posted.push_back(n.userInfo.dictionary());
                                                        });
    auto local = [&](const char* name, std::string body) {
        // Local notifications answer no request, hence index 0; the bridge chooses the route by
        // the job's name.
        BridgeJob* job = Answer("CTAJob_InetTQL", 0);
        job->name = name;
        job->body = std::move(body);
        hq->Queue(16, job);
        loop.runUntilIdle();
    };
    // With no subscriber registered yet, the result still goes out as a notification.
    local("Local:SelfStockDS", "done");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->objectForKey("KEY_SESSIONID").intValue(), 0);
    bridge->SetSelfStockNotify(SelfStockNotifyParam(recorder, ns::Value()));
    bridge->SetUpdateNotify(UpdateNotifyParam(recorder, ns::Value()));
    local("Local:SelfStockDS", "done");
    local("Local:UpgradeService", "up");
    EXPECT_EQ(recorder->selfStock.size(), 1u);
    // The subscriber does not replace the notification: after two jobs there are two posts but one
    // subscriber call. The upgrade job adds no post here.
    EXPECT_EQ(posted.size(), 2u);
    ASSERT_EQ(recorder->updates.size(), 1u);
    EXPECT_EQ(recorder->updates[0]->objectForKey("KEY_SESSIONID").intValue(), 0);

    // View refreshes reach only the registered page.
    bridge->RegHQCacheNotify(HQCacheNotifyParam(recorder, ns::Value(), 7));
    auto content = [](const std::string& json) {
        // A minimal record set: head line, return line with 0 for success, one column called
        // Content, and a row whose single value is the JSON text.
        return "IX,SPEC=1570,STRUCT=x\r\n0|ok|1|||\r\n1,Content,c,1,0,0,0,0|\r\n" + json + "|\r\n";
    };
    local("Local:CacheNotify", content(R"({"OperType":"ViewRefresh","PageID":"8","ViewID":"1","BatchID":"1"})"));
    // Page 7 is the one registered, so its view 3 is the refresh that arrives. The message for
    // page 8 before it has view 1, which must not appear.
    local("Local:CacheNotify", content(R"({"OperType":"ViewRefresh","PageID":"7","ViewID":"3","BatchID":"1"})"));
    EXPECT_EQ(recorder->refreshes, (std::vector<uint64_t>{3}));
    // The observer holds a reference to the local list, so it has to be removed before the test
    // function returns.
    ns::NotificationCenter::defaultCenter().removeObserver(recorder.get());
}

TEST_F(BridgeFixture, LinkEventsReachTheConnectCallbackEveryTime) {
    RecordingSession* tpjy = Open(5);
    // One callback from Open serves all events; unlike a job record it is not used up by the
    // first.
    auto event = [&](int code, std::optional<std::string> info) {
        tpjy->Queue(code, Answer("CTAJob_OpenEx", 0, 0, std::move(info)));
        loop.runUntilIdle();
    };
    // The reason comes as GBK and reaches the callback as UTF-8. Code 19 gives a nil outcome,
    // while code 20 without a reason gives an empty text, so a failure can still be told from
    // success.
    event(20, std::string("\xb6\xcf"));
    event(19, std::nullopt);
    event(20, std::nullopt);
    ASSERT_EQ(recorder->outcomes.size(), 3u);
    EXPECT_EQ(recorder->outcomes[0].stringValue(), "断");
    EXPECT_TRUE(recorder->outcomes[1].isNil());
    EXPECT_EQ(recorder->outcomes[2].stringValue(), "");

    // The quote session commits the guest login on connect; 17 is a kick-out there.
    RecordingSession* hq = Open(0);
    hq->Queue(18, Answer("CTAJob_OpenEx", 0));
    hq->Queue(17, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    // Two events went in but only the connect may commit; a commit on the kick-out as well would
    // make this 2.
    EXPECT_EQ(std::count(hq->calls.begin(), hq->calls.end(), "Commit"), 1);
    // Both sessions report to the same recorder, so the last outcome is that of the quote
    // session's kick-out. Its job has no text; the word comes from the handler.
    EXPECT_EQ(recorder->outcomes.back().stringValue(), "E_PKickout");
}

TEST_F(BridgeFixture, KickOutNoticeOfTheTCMultiSessions) {
    std::vector<ns::DictRef> kicks;
    ns::NotificationCenter::defaultCenter().addObserver(recorder, "MSG_TC_KICKOUT", nullptr,
                                                        [&](const ns::Notification& n) {
                                                            kicks.push_back(n.userInfo.dictionary());
                                                        });
    RecordingSession* tc = Open(2002);
    // Without a new call the job carries the index of the previous one, whose record is already
    // gone. That is how the case without a record is made.
    auto answer = [&](bool withRecord) {
        if (withRecord) bridge->CallTQL("F", "x", 2002, Record());
        BridgeJob* job = Answer("CTAJob_TC50_MOBIX", bridge->jobIndex(), 4, std::string(""));
        job->errCode = -5;
        tc->Queue(16, job);
        loop.runUntilIdle();
    };
    // Three answers with the same error go in: the first meets the check switched off, the second
    // has no record, and only the third satisfies both conditions. This is why exactly one notice
    // is expected.
    answer(true);  // the check is off
    bridge->TCJYSetCheckAnsIXErrorType(true);
    answer(false);  // no record: nothing
    answer(true);
    ASSERT_EQ(kicks.size(), 1u);
    EXPECT_EQ(kicks[0]->objectForKey("TC_KICKOUT_KEY_SESSIONID").intValue(), 2002);
    // The error text is empty, and the notice then leaves the key out instead of carrying an empty
    // value.
    EXPECT_FALSE(kicks[0]->contains("ERR_INFO"));
    ns::NotificationCenter::defaultCenter().removeObserver(recorder.get());
}

TEST_F(BridgeFixture, AnswersAfterTheCallerWentOrTheCoreStoppedAreSafe) {
    RecordingSession* tq = Open(2);
    ASSERT_EQ(bridge->CallTQL("F", "x", 2, Record()), 1);
    // The bridge goes before its answer arrives: the notifier finds nobody and drops it.
    tq->Queue(16, Answer("CTAJob_InetTQL", 1));
    bridge.reset();
    loop.runUntilIdle();
    EXPECT_TRUE(recorder->answers.empty());

    bridge = std::make_shared<SessionMgrBridge>(*mgr);
    core.manager.stopping = true;  // the termination mark
    bridge->OnTQNotify(2);
    // The job from the first half was not taken, as its bridge had gone. With the stop mark set
    // the handler returns before touching the queue, so the job is still there.
    EXPECT_EQ(tq->queue.size(), 1u);
    bridge->OnIOCtrlNotify(ns::Value(ns::Array::make()));
    // The mark is taken back so that TearDown removes the bridge and the manager from a running
    // core.
    core.manager.stopping = false;
}

TEST_F(BridgeFixture, AccountServiceLoginRoad) {
    int loginOk = 0;
    ns::NotificationCenter::defaultCenter().addObserver(recorder, "MSG_TPSER_LOGIN_OK", nullptr,
                                                        [&](const ns::Notification&) { ++loginOk; });
    // The result is the session type, 6. The text ends in zero bytes, which the length of 31
    // includes; they and what follows are not sent. While this login is under way a second one is
    // refused with 0.
    EXPECT_EQ(bridge->TPSerLogin("ACL.checkuser", std::string("IX req ***wwipreplaceflag****\0", 31), Record("o"),
                                 "200"),
              6);
    EXPECT_EQ(bridge->TPSerLogin("ACL.checkuser", "again", Record(), "200"), 0);
    RecordingSession* ser = core.Session("TPSerSession");
    ASSERT_NE(ser, nullptr);
    EXPECT_EQ(ser->calls.front(), "Init 16 200");
    // The address is known only once the session is there, so the mark stays in the kept text and
    // is replaced when the connect event sends the request.
    ser->internetIp = "203.0.113.9";
    // The request is not sent by TPSerLogin but by the connect event, which is why there is
    // exactly one executed job after this.
    ser->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    ASSERT_EQ(ser->executed.size(), 1u);
    EXPECT_EQ(ser->executed[0]->jobType, 2);
    EXPECT_EQ(ser->executed[0]->body, "IX req 203.0.113.9");

    BridgeJob* answer = Answer("CTAJob_InetTQL", ser->executed[0]->jobData);
    answer->name = "ACL.checkuser";
    // The row is read by column: QORID gives q1, which is committed to the session's client, YYB
    // gives y1 and QSID gives 42.
    answer->body = "IX,SPEC=1570,STRUCT=x\r\n0|ok|1|||\r\n1,QORID,a,1,0,0,0,0|2,YYB,b,1,0,0,0,0|3,QSID,c,1,0,0,0,0|\r\n"
                   "q1|y1|42|\r\n";
    ser->Queue(16, answer);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->params[0].stringValue(), "o");
    EXPECT_EQ(recorder->answers[0]->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_EQ(core.bridgeClients["TPSerSession"]->userQorId, "q1");
    EXPECT_EQ(loginOk, 1);

    // A connect failure before any login reports "CON_ERR" and quits the session.
    bridge->TPSerQuit();
    recorder->answers.clear();
    // That this returns 6 again shows that the quit has cleared the earlier login; otherwise it
    // would be refused like the second call above.
    ASSERT_EQ(bridge->TPSerLogin("ACL.checkuser", "req", Record(), "200"), 6);
    // The quit removed the old session, so the pointer has to be fetched again.
    ser = core.Session("TPSerSession");
    ser->Queue(20, Answer("CTAJob_OpenEx", 0, 0, std::string("down")));
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    // CON_ERR holds the session type, by which a caller can tell a link failure from a refused
    // login.
    EXPECT_EQ(recorder->answers[0]->objectForKey("CON_ERR").intValue(), 6);
    EXPECT_EQ(recorder->answers[0]->objectForKey("ERR_INFO").stringValue(), "down");
    EXPECT_FALSE(mgr->HasSession(6));
    ns::NotificationCenter::defaultCenter().removeObserver(recorder.get());
}

namespace {
// A data service that records the commands it is given.
class RecordingService : public qor::mobile::IDataService {
public:
    // The arguments after the key have no types of their own, so each branch must read them in
    // exactly the number, order and types that the bridge passes; a mismatch is undefined
    // behaviour. For keys without a branch only the name is recorded. ClientLoginInfo with "1" and
    // two empty texts becomes "ClientLoginInfo=1,,".
    int SetValue(const char* key, ...) override {
        va_list args;
        va_start(args, key);
        std::string entry = key;
        if (entry == "OID") {
            entry += "=" + std::string(va_arg(args, const char*));
        } else if (entry == "ClientLoginInfo") {
            for (int i = 0; i < 3; ++i) entry += std::string(i ? "," : "=") + va_arg(args, const char*);
        } else if (entry == "ClientOperInfo") {
            for (int i = 0; i < 6; ++i) entry += std::string(i ? "," : "=") + va_arg(args, const char*);
            for (int i = 0; i < 2; ++i) entry += "," + std::to_string(va_arg(args, int));
            entry += std::string(",") + va_arg(args, const char*);
            entry += "," + std::to_string(va_arg(args, int));
        } else if (entry == "SetCurClient") {
            // The pointer is kept beside the text, so a test can compare it with a certain
            // session's client and not just see that there was one.
            client = va_arg(args, void*);
            entry += client ? "=client" : "=null";
        }
        va_end(args);
        commands.push_back(entry);
        return 0;
    }
    int GetValue(const char*, ...) override { return 0; }
    std::vector<std::string> commands;
    void* client = nullptr;
};

// The fields of a login request as the session sent it.
std::map<std::string, std::string> RequestFields(const std::string& body) {
    IXCommon ix;
    std::map<std::string, std::string> fields;
    // A text that is not a record set, or has no row, gives an empty map. The comparison then
    // fails with a readable difference.
    if (!ix.ReadInit("ACL.checkuser", body) || !ix.MoveToLine(1)) return fields;
    // Fields that are not found are left out, so a count of 0 means that the request did not carry
    // the field.
    for (const char* key : {"InputZH", "Token", "InputZHLB", "MachineInfo", "SSOMode", "LoginType", "OID",
                            "MobileMachineInfo", "PTYPE", "PTOKEN", "CHANNEL", "Reconnect", "EncryptType"})
        if (auto v = ix.GetItemValue(key, false, ns::Encoding::UTF8, 1024)) fields[key] = *v;
    return fields;
}
}  // namespace

TEST_F(BridgeFixture, AccountServiceReloginRebuildsTheRequestWithTheKeptToken) {
    RecordingService cloud, behaviour, selfStock;
    core.services["CloudSvc"] = &cloud;
    core.services["BehaviorAnalysisSvc"] = &behaviour;
    core.services["SelfStockDS"] = &selfStock;
    int loginOk = 0, behaviourNotes = 0;
    ns::NotificationCenter::defaultCenter().addObserver(recorder, "MSG_TPSER_LOGIN_OK", nullptr,
                                                        [&](const ns::Notification&) { ++loginOk; });
    ns::NotificationCenter::defaultCenter().addObserver(recorder, "MSG_BEHAVIOR_LOGIN", nullptr,
                                                        [&](const ns::Notification&) { ++behaviourNotes; });
    IXCommon request;
    request.WriteInit("ACL.checkuser", 2048);
    // The login text has an empty InputZHLB, an SSOMode of 9 and the address mark. These are the
    // fields that change or disappear in the relogin further down.
    for (auto [k, v] : {std::pair{"InputZH", "u1"}, {"InputZHLB", ""}, {"MachineInfo", "m;***wwipreplaceflag****"},
                        {"SSOMode", "9"}, {"MobileMachineInfo", "mm"}, {"PTOKEN", "pt"}})
        request.SetItemValue(k, std::string(v), false);
    request.AddEOL();
    request.SetEOR();
    ASSERT_EQ(bridge->TPSerLogin("ACL.checkuser", request.GetIXStr(ns::Encoding::UTF8).value_or(""), Record("o"), "200"), 6);
    // The kept values are those of the caller, with the mark still in place. A later relogin can
    // therefore insert the address that is valid then.
    EXPECT_EQ(bridge->GetTPLoginInfo(), (std::vector<std::string>{"u1", "", "m;***wwipreplaceflag****", "9", "mm", "pt"}));
    RecordingSession* ser = core.Session("TPSerSession");
    ser->internetIp = "203.0.113.9";
    ser->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    ASSERT_EQ(ser->executed.size(), 1u);
    EXPECT_EQ(RequestFields(ser->executed[0]->body)["MachineInfo"], "m;203.0.113.9");

    auto answer = [&](uint32_t index) {
        BridgeJob* job = Answer("CTAJob_InetTQL", index);
        job->name = "ACL.checkuser";
        job->body = "IX,SPEC=1570,STRUCT=x\r\n0|ok|1|||\r\n1,QORID,a,1,0,0,0,0|2,YYB,b,1,0,0,0,0|3,QSID,c,1,0,0,0,0|"
                    "4,Token,d,1,0,0,0,0|5,OID,e,1,0,0,0,0|\r\nq1|y1|42|T1|O1|\r\n";
        ser->Queue(16, job);
        loop.runUntilIdle();
    };
    answer(ser->executed[0]->jobData);
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(loginOk, 1);
    EXPECT_EQ(bridge->GetToken(6).value_or(""), "T1");
    EXPECT_FALSE(bridge->GetToken(7));
    EXPECT_NE(bridge->GetLoginRetData(6).value_or("").find("T1"), std::string::npos);
    EXPECT_EQ(core.bridgeClients["TPSerSession"]->userId, "u1");
    EXPECT_NE(std::find(cloud.commands.begin(), cloud.commands.end(), "OID=O1"), cloud.commands.end());
    // The client has to be set first, since the login record that follows is booked on the current
    // client.
    EXPECT_EQ(behaviour.commands, (std::vector<std::string>{"SetCurClient=client", "ClientLoginInfo=1,,"}));
    EXPECT_EQ(behaviourNotes, 1);

    // The session reconnects by itself: the request is rebuilt with the token, OID and "Reconnect".
    ser->loggedIn = true;
    auto reconnect = [&] {
        // Code 18 is the same event as at the first connect; the session's loggedIn flag is what
        // makes it a reconnect.
        ser->Queue(18, Answer("CTAJob_OpenEx", 0));
        loop.runUntilIdle();
        return RequestFields(ser->executed.back()->body);
    };
    std::map<std::string, std::string> rebuilt = reconnect();
    // The token and OID come from the last answer, the machine texts and PTOKEN from the first
    // request. SSOMode is 2 whatever the caller gave, here 9, and the empty InputZHLB is absent.
    EXPECT_EQ(rebuilt, (std::map<std::string, std::string>{
                           {"InputZH", "u1"}, {"Token", "T1"}, {"MachineInfo", "m;203.0.113.9"}, {"SSOMode", "2"},
                           {"LoginType", "2"}, {"OID", "O1"}, {"MobileMachineInfo", "mm"}, {"PTYPE", "2"},
                           {"PTOKEN", "pt"}, {"CHANNEL", "2"}, {"Reconnect", "1"}}));
    // Its success tells the screens only.
    answer(ser->executed.back()->jobData);
    EXPECT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(loginOk, 2);

    // With the reset flag the mark goes only on the day of the month of the last success.
    WriteQsCfg("[Frame]\nUseResetReconnectFlag=1\n");
    // The bridge has read this file before; the profile cache is flushed so that the new flag is
    // seen at the next reconnect.
    clibFlushProfileCache();
    EXPECT_EQ(reconnect().count("Reconnect"), 1u);
    // A full day always changes the day of the month, so the mark must be missing although the
    // login is otherwise the same.
    loop.advance(24 * 3600);
    EXPECT_EQ(reconnect().count("Reconnect"), 0u);

    // A failed relogin ends the session: the caller hears of it, the services are let go.
    BridgeJob* failed = Answer("CTAJob_InetTQL", ser->executed.back()->jobData);
    failed->errCode = 5;
    failed->errType = 1;
    ser->Queue(16, failed);
    loop.runUntilIdle();
    // The caller's record outlives the first answer: the successful relogin did not use it, and
    // the failure here is reported through it.
    EXPECT_EQ(recorder->answers.size(), 2u);
    EXPECT_FALSE(mgr->HasSession(6));
    EXPECT_FALSE(bridge->GetToken(6));
    EXPECT_EQ(selfStock.commands.back(), "SetCurClient=null");
    // A connected report after the quit finds no login and sends nothing.
    bridge->OnTPSerConnected(ns::Value());
    ns::NotificationCenter::defaultCenter().removeObserver(recorder.get());
}

TEST_F(BridgeFixture, AccountServiceLoginFromADictionaryAndTheFieldCacheRecordSets) {
    auto dict = ns::Dictionary::make();
    dict->setObject(ns::Value("tok"), "TOKEN");
    ASSERT_EQ(bridge->TPSerLoginWithDict(dict, Record(), "200"), 6);
    RecordingSession* ser = core.Session("TPSerSession");
    ser->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    ASSERT_EQ(ser->executed.size(), 1u);
    // The dictionary holds a token alone; the other three fields are filled in by the bridge.
    // There is no reconnect mark, since this is a first login.
    EXPECT_EQ(RequestFields(ser->executed[0]->body),
              (std::map<std::string, std::string>{{"LoginType", "2"}, {"Token", "tok"}, {"PTYPE", "-1"}, {"CHANNEL", "2"}}));
    bridge->TPSerQuit();

    // Type 5 keeps a field cache from its creation: record sets made for it use that cache.
    EXPECT_EQ(bridge->GetTPJYCData(5, 0), nullptr);
    Open(5);
    ASSERT_NE(bridge->GetTPJYCData(5, 0), nullptr);
    // Type 2 has no cache even while type 5 does: the cache belongs to a type, not to the bridge.
    EXPECT_EQ(bridge->GetTPJYCData(2, 0), nullptr);
    std::unique_ptr<IXCommon> cached = IXCommon::initWithCache(*bridge, 5);
    std::unique_ptr<IXCommon> plain = IXCommon::initWithCache(*bridge, 2);
    std::unique_ptr<IXCommon> named = IXCommon::initWithCache(*bridge, std::string("TPMultiJYSession1"));
    // Two of these cannot get a cache, one because of its type and one because no session of that
    // name is open. All three must still write field 120 and give a text, so a missing cache is no
    // error.
    for (IXCommon* ix : {cached.get(), plain.get(), named.get()}) {
        ASSERT_TRUE(ix->WriteInit("0", 1024));
        ASSERT_TRUE(ix->SetItemValue2(120, std::string("v"), false));
        ix->AddEOL();
        ix->SetEOR();
        EXPECT_TRUE(ix->GetIXStr(ns::Encoding::UTF8));
    }
}

TEST_F(BridgeFixture, SecondAccountServiceBuildsEveryLoginFromTheDevice) {
    RecordingService cloud, behaviour, selfStock;
    core.services["CloudSvc"] = &cloud;
    core.services["BehaviorAnalysisSvc"] = &behaviour;
    core.services["SelfStockDS"] = &selfStock;
    int loginOk = 0;
    ns::NotificationCenter::defaultCenter().addObserver(recorder, "MSG_TPSER2_LOGIN_OK", nullptr,
                                                        [&](const ns::Notification&) { ++loginOk; });
    // The device identifier serves as the user name wherever the login has no other, so the test
    // asks the platform for it instead of fixing a value.
    const std::string vendor = ui::Device::current().identifierForVendor();
    IXCommon request;
    request.WriteInit("ACL.checkuser", 2048);
    // The caller's only machine text is the mobile one. The bridge uses it for both machine fields
    // of the request, each with the mark replaced.
    request.SetItemValue("MobileMachineInfo", std::string("mm;***wwipreplaceflag****"), false);
    request.SetItemValue("OID", std::string("o0"), false);
    request.AddEOL();
    request.SetEOR();
    ASSERT_EQ(bridge->TPSer2Login(request.GetIXStr(ns::Encoding::UTF8).value_or(""), Record("p"), "200"), 7);
    EXPECT_EQ(bridge->TPSer2Login("again", Record(), "200"), 0);
    EXPECT_EQ(bridge->GetTPLogin2Info(),
              (std::vector<std::string>{"mm;***wwipreplaceflag****", "", "0", "o0", ""}));
    RecordingSession* ser = core.Session("TPSer2Session");
    ASSERT_NE(ser, nullptr);
    ser->internetIp = "198.51.100.7";
    auto connect = [&] {
        ser->Queue(18, Answer("CTAJob_OpenEx", 0));
        loop.runUntilIdle();
        return RequestFields(ser->executed.back()->body);
    };
    // Without a token the first login is anonymous; the caller's own fields are not sent as given.
    EXPECT_EQ(connect(), (std::map<std::string, std::string>{
                             {"InputZH", vendor}, {"InputZHLB", "0"}, {"MachineInfo", "mm;198.51.100.7"},
                             {"LoginType", "99"}, {"MobileMachineInfo", "mm;198.51.100.7"}, {"PTYPE", "-1"},
                             {"CHANNEL", "0"}, {"OID", "o0"}}));
    EXPECT_EQ(ser->executed.back()->jobType, 2);

    // An answer without "QORID" commits the device as the cloud user; the caller hears, then the screens.
    BridgeJob* answer = Answer("CTAJob_InetTQL", ser->executed.back()->jobData);
    answer->name = "ACL.checkuser";
    // Four columns and four values: y2, 42, T2 and O2. The missing QORID is the case under test,
    // and the device identifier has to stand in for it.
    answer->body = "IX,SPEC=1570,STRUCT=x\r\n0|ok|1|||\r\n2,YYB,b,1,0,0,0,0|3,QSID,c,1,0,0,0,0|"
                   "4,Token,d,1,0,0,0,0|5,OID,e,1,0,0,0,0|\r\ny2|42|T2|O2|\r\n";
    ser->Queue(16, answer);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->params[0].stringValue(), "p");
    EXPECT_EQ(loginOk, 1);
    EXPECT_EQ(core.bridgeClients["TPSer2Session"]->userQorId, vendor);
    EXPECT_EQ(bridge->GetToken(7).value_or(""), "T2");
    // Tokens are kept per session type; this login must not look like one of type 6.
    EXPECT_FALSE(bridge->GetToken(6));
    EXPECT_NE(bridge->GetLoginRetData(7).value_or("").find("O2"), std::string::npos);
    // The cloud sync is switched off (no OID handed to it); the login reaches the behaviour records
    // on behalf of this session's client.
    EXPECT_EQ(cloud.commands, (std::vector<std::string>{"SetCurClient=null", "AnonyClient", "ConnectExit"}));
    EXPECT_EQ(behaviour.commands, (std::vector<std::string>{"SetCurClient=client", "ClientLoginInfo=1,,"}));
    EXPECT_EQ(behaviour.client, core.bridgeClients["TPSer2Session"].get());

    // A reconnect logs in with the kept token and OID, and never with a reconnect mark.
    ser->loggedIn = true;
    const std::map<std::string, std::string> relogin = connect();
    // With a token the login is no longer anonymous: LoginType goes from 99 to 2, and the OID is
    // the one from the answer, O2, not the caller's o0.
    EXPECT_EQ(relogin.at("Token"), "T2");
    EXPECT_EQ(relogin.at("LoginType"), "2");
    EXPECT_EQ(relogin.at("OID"), "O2");
    EXPECT_EQ(relogin.count("Reconnect"), 0u);
    // A link failure after a login is left to the session's own reconnection.
    ser->Queue(20, Answer("CTAJob_OpenEx", 0, 0, std::string("down")));
    loop.runUntilIdle();
    EXPECT_EQ(recorder->answers.size(), 1u);
    EXPECT_TRUE(mgr->HasSession(7));

    // A failed answer goes to the caller and ends the session, leaving the services alone.
    BridgeJob* failed = Answer("CTAJob_InetTQL", ser->executed.back()->jobData);
    failed->errCode = 5;
    failed->errType = 1;
    ser->Queue(16, failed);
    loop.runUntilIdle();
    EXPECT_EQ(recorder->answers.size(), 2u);
    EXPECT_EQ(loginOk, 1);
    EXPECT_FALSE(mgr->HasSession(7));
    EXPECT_FALSE(bridge->GetToken(7));
    // Unlike the type 6 login, whose failure sets the client of this service to null, this one
    // does not touch it.
    EXPECT_TRUE(selfStock.commands.empty());
    bridge->OnTPSer2Connected(ns::Value());

    // A connect failure before any login reports "CON_ERR" 7 and quits.
    ASSERT_EQ(bridge->TPSer2Login("req", Record(), "200"), 7);
    ser = core.Session("TPSer2Session");
    ser->Queue(20, Answer("CTAJob_OpenEx", 0, 0, std::string("refused")));
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 3u);
    EXPECT_EQ(recorder->answers[2]->objectForKey("CON_ERR").intValue(), 7);
    EXPECT_EQ(recorder->answers[2]->objectForKey("ERR_INFO").stringValue(), "refused");
    EXPECT_FALSE(mgr->HasSession(7));
    ns::NotificationCenter::defaultCenter().removeObserver(recorder.get());
}

TEST_F(BridgeFixture, BehaviourRecordsGoToTheAccountServiceClientInTheirEncodings) {
    RecordingService behaviour;
    core.services["BehaviorAnalysisSvc"] = &behaviour;
    std::vector<ns::DictRef> notes;
    ns::NotificationCenter::defaultCenter().addObserver(
        recorder, "MSG_BEHAVIOR_ANALYSIS", nullptr,
        [&](const ns::Notification& n) { notes.push_back(n.userInfo.dictionary()); });
    // A single argument varies: a plain call has all texts, and record(std::nullopt) drops the
    // last one.
    auto record = [&](std::optional<std::string> other = std::string("x")) {
        bridge->SetBehaviorAnalysisData("P1", "行情", "F1", "买入", "进入PageChange", "a", other);
    };
    // A missing text: nothing posted, nothing handed over.
    record(std::nullopt);
    EXPECT_TRUE(notes.empty());
    // No account-service client yet: the screens hear of it, the service does not.
    record();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->objectForKey("PageName").stringValue(), "行情");
    EXPECT_EQ(notes[0]->objectForKey("OtherParam").stringValue(), "x");
    // The notification and the service are separate outputs; a missing client stops only the
    // second.
    EXPECT_TRUE(behaviour.commands.empty());

    // Without the type-6 login the second service's client records; the operation stays UTF-8.
    mgr->ConnectSession([](int) {}, 7, "200");
    record();
    // The page, the button and their texts are expected in GBK, while the operation keeps its
    // UTF-8 bytes in the same command. A receiver cannot decode the whole command with one
    // encoding.
    const std::string gbk = *Utf8ToGbkString("行情") + "," + "F1," + *Utf8ToGbkString("买入");
    // Two commands for one record: the client is set first, then the record is written on its
    // behalf.
    ASSERT_EQ(behaviour.commands.size(), 2u);
    EXPECT_EQ(behaviour.commands[1], "ClientOperInfo=P1," + gbk + ",进入PageChange,a,0,0,x,1");
    EXPECT_EQ(behaviour.client, core.bridgeClients["TPSer2Session"].get());
    // While the account-service login exists its client records instead.
    ASSERT_EQ(bridge->TPSerLogin("ACL.checkuser", "req", Record(), "200"), 6);
    record();
    EXPECT_EQ(behaviour.client, core.bridgeClients["TPSerSession"].get());
    // Four calls were made and the one with the missing text posted nothing, which leaves three.
    EXPECT_EQ(notes.size(), 3u);
    ns::NotificationCenter::defaultCenter().removeObserver(recorder.get());
}

// ---- the login families ----------------------------------------------------------------------------

namespace {
// An IX answer text with one row: "id,key" columns and their values.
std::string IXAnswer(std::initializer_list<std::pair<std::string, std::string>> fields, int returnNo = 0) {
    std::string head, row;
    int id = 1;
    for (const auto& [key, value] : fields) {
        // A key that starts with a digit is used as the column's number and named with an F: "120"
        // gives "120,F120". Other keys are numbered from 1 in order, so "QORID" in first place
        // gives "1,QORID". The counter moves only for the latter.
        const bool numbered = !key.empty() && std::isdigit(static_cast<unsigned char>(key[0]));
        head += (numbered ? key + ",F" + key : std::to_string(id++) + "," + key) + ",a,1,0,0,0,0|";
        row += value + "|";
    }
    return "IX,SPEC=1570,STRUCT=x\r\n" + std::to_string(returnNo) + "|ok|1|||\r\n" + head + "\r\n" + row + "\r\n";
}

// The fields of a sent request, by number.
std::map<int64_t, std::string> NumberedFields(const std::string& body) {
    IXCommon ix;
    std::map<int64_t, std::string> fields;
    if (!ix.ReadInit("100", body) || !ix.MoveToLine(1)) return fields;
    // The columns are walked by position and read by their own number, so unexpected fields show
    // up too and a comparison of the whole map is exact.
    for (int64_t c = 0; c < ix.GetFieldNum(); ++c) {
        const int64_t id = ix.GetFieldIDAt(uint64_t(c));
        if (auto v = ix.GetItemValue2(uint64_t(id), false, ns::Encoding::UTF8, 2048)) fields[id] = *v;
    }
    return fields;
}

std::string LoginText(std::initializer_list<std::pair<int, std::string>> fields) {
    IXCommon ix;
    ix.WriteInit("100", 4096);
    for (const auto& [id, value] : fields) ix.SetItemValue2(uint64_t(id), value, false);
    ix.AddEOL();
    ix.SetEOR();
    std::string text = ix.GetIXStr(ns::Encoding::UTF8).value_or("");
    // The text from the builder may end in zero bytes, and they are cut off here. With none
    // present find gives npos and the text stays whole.
    return text.substr(0, text.find('\0'));
}
}  // namespace

TEST_F(BridgeFixture, DeviceAddressesAndMachineTextsThroughTheCore) {
    bridge->SetInterNetIp("1.2.3.4,5.6.7.8");
    // While there is no session the first entry of the list answers; the list itself is kept as it
    // was set.
    EXPECT_EQ(bridge->GetInternetIP(0), "1.2.3.4");
    EXPECT_EQ(bridge->GetInterNetIp(), "1.2.3.4,5.6.7.8");
    EXPECT_EQ(bridge->GetEthernetIp(0), "");
    // A session that has not reported its address has none, not the default.
    RecordingSession* hq = Open(0);
    EXPECT_EQ(bridge->GetInternetIP(0), "");
    hq->ethernetIp = "192.168.1.5";
    EXPECT_EQ(bridge->GetEthernetIp(0), "192.168.1.5");

    // The long builder hands its items to the session's engine client and answers by the core's flag.
    core.engineText = "10.9.8.7;;;;;;;;;;;;;;;;;;;;;;a,4433-1;;";
    const std::string five = bridge->GetMachineInfo("m", "u", "t", "q", "3.14", "b", 0);
    EXPECT_EQ(five.substr(0, 11), "5;10.9.8.7;");
    EXPECT_EQ(five.substr(five.size() - 6), ";4433;");
    // Two orders go to the engine: the separate items first, then the finished text, which must be
    // the same one the caller receives.
    ASSERT_EQ(core.machineOpts.size(), 2u);
    EXPECT_EQ(core.machineOpts[0].substr(0, 30), "MachineInfoItem@HQSession={\"OS");
    EXPECT_EQ(core.machineOpts[1], "MobMachineInfo@HQSession=" + five);
    // With flag 2 the engine's own text is returned unchanged instead of the one built here.
    core.machInfoFlag = 2;
    EXPECT_EQ(bridge->GetMachineInfo("m", "u", "t", "q", "3.14", "b", 0), core.engineText);
    EXPECT_EQ(bridge->GetTaapiMacInfo(0), core.engineText);
    // The short text, for a fixed device, names the model by the model table (not the plain model
    // name the screens show) and carries the mark where the address goes.
    const struct {
        const char* machine;
        const char* text;
    } devices[] = {
        {"zEzo6,3", "2;;;;;m;u;zEzoPro9.7_IOS9.3;***wwipreplaceflag****;;;t;q;3.14;b;"},
        {"x86_64", "2;;;;;m;u;iPhoneSimulator_IOS9.3;***wwipreplaceflag****;;;t;q;3.14;b;"},
        {"zEzo99,1", "2;;;;;m;u;zEzo99,1_IOS9.3;***wwipreplaceflag****;;;t;q;3.14;b;"},
    };
    for (const auto& d : devices) {
        sys::DeviceProfile device = sys::device();
        device.model = "iPad";
        device.systemVersion = "9.3";
        device.uname = sys::Uname{"Linux", "host", "6.1", "#1", d.machine};
        sys::setDevice(device);
        EXPECT_EQ(bridge->GetMachineInfo("m", "u", "t", "q", "3.14", "b"), d.text);
    }
}

TEST_F(BridgeFixture, AccountServiceLoginThatCannotConnectCallsBackAndKeepsNoRecord) {
    core.failClients = true;
    EXPECT_EQ(bridge->TPSerLogin("ACL.checkuser", "req", Record("o"), "200"), 0);
    // The loop has not run: when the session cannot be created, the callback is called inside
    // TPSerLogin itself, before it returns 0. A caller must be ready for that.
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0]->objectForKey("CON_ERR").intValue(), 6);
    core.failClients = false;
    // If the failed attempt had left its login behind, this would be refused with 0.
    EXPECT_EQ(bridge->TPSerLogin("ACL.checkuser", "req", Record("o"), "200"), 6);
}

TEST_F(BridgeFixture, MultiAccountServiceNumbersRelogsAndCallbacks) {
    EXPECT_EQ(bridge->TPSerMultiLogin("ACL.checkuser", "r0", Record("a"), "200"), 4000);
    EXPECT_EQ(bridge->TPSerMultiLogin("ACL.checkuser", "r1", Record("b"), "200"), 4001);
    bridge->TPSerMultiQuit(4000);
    EXPECT_FALSE(mgr->HasSession(4000));
    IXCommon request;
    request.WriteInit("ACL.checkuser", 2048);
    request.SetItemValue("InputZH", std::string("u7"), false);
    request.AddEOL();
    request.SetEOR();
    // The lowest free number is taken: 4000 is available again after the quit although 4001 is
    // still in use.
    ASSERT_EQ(bridge->TPSerMultiLogin("ACL.checkuser", request.GetIXStr(ns::Encoding::UTF8).value_or(""), Record("c"),
                                      "200"),
              4000);
    // The name ends in the type less 4000. It is looked up only now, because the first session of
    // that name was removed.
    RecordingSession* ser = core.Session("TPSerMultiSession0");
    auto login = [&] {
        ser->Queue(18, Answer("CTAJob_OpenEx", 0));
        loop.runUntilIdle();
        // The index comes from the request just sent, so the same steps work for the first login
        // and for the relogin.
        BridgeJob* answer = Answer("CTAJob_InetTQL", ser->executed.back()->jobData);
        answer->name = "ACL.checkuser";
        answer->body = IXAnswer({{"QORID", "q"}, {"YYB", "y"}, {"QSID", "42"}, {"Token", "T4"}, {"OID", "O4"}});
        ser->Queue(16, answer);
        loop.runUntilIdle();
    };
    login();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->params[0].stringValue(), "c");
    // The answer holds no account name; u7 was read from the InputZH field of the request.
    EXPECT_EQ(core.bridgeClients["TPSerMultiSession0"]->userId, "u7");
    // A reconnect sends the kept token without a reconnect mark, and the caller hears again.
    ser->loggedIn = true;
    login();
    EXPECT_EQ(recorder->answers.size(), 2u);
    const std::map<std::string, std::string> relogin = RequestFields(ser->executed[1]->body);
    EXPECT_EQ(relogin.at("Token"), "T4");
    EXPECT_EQ(relogin.at("OID"), "O4");
    EXPECT_EQ(relogin.count("Reconnect"), 0u);

    // An answer that is not a record set is a failure: the caller hears the engine's format
    // failure, not a success, and the session goes.
    ser->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    BridgeJob* garbage = Answer("CTAJob_InetTQL", ser->executed.back()->jobData);
    garbage->body = "\x01\x02 not a record";
    ser->Queue(16, garbage);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 3u);
    // The job itself came with error code and type 0, so both values were set by the bridge when
    // it could not read the body.
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 10014);
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_TYPE").intValue(), 7);
    EXPECT_FALSE(mgr->HasSession(4000));
    // This answer is taken back from both lists, so that they stay in step and the next one is
    // again number 3, with its param at index 2.
    recorder->answers.pop_back();
    recorder->params.pop_back();

    // The second family: its callers get [session type, their value or NSNull].
    ASSERT_EQ(bridge->TPSer2MultiLogin("req", Record(), "200"), 3000);
    RecordingSession* ser2 = core.Session("TPSer2MultiSession0");
    ser2->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    BridgeJob* answer = Answer("CTAJob_InetTQL", ser2->executed.back()->jobData);
    answer->errCode = 3;
    ser2->Queue(16, answer);
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 3u);
    ns::ArrayRef pair = recorder->params[2].array();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->objectAtIndex(0).intValue(), 3000);
    // The caller gave no value of its own. An array cannot hold nil, so NSNull takes its place.
    EXPECT_TRUE(pair->objectAtIndex(1).isNull());
    EXPECT_FALSE(mgr->HasSession(3000));
    // A connect failure before any login frees the number.
    ASSERT_EQ(bridge->TPSer2MultiLogin("req", Record(), "200"), 3000);
    core.Session("TPSer2MultiSession0")->Queue(20, Answer("CTAJob_OpenEx", 0, 0, std::string("down")));
    loop.runUntilIdle();
    EXPECT_EQ(recorder->answers.back()->objectForKey("CON_ERR").intValue(), 3000);
    // The failed session has given its number back, so the next free type is the first of the
    // family again.
    EXPECT_EQ(bridge->GetTPSer2MultiSessionTyppe(), 3000);
}

TEST(Tc50Parameters, ParsingTableAndJobClasses) {
    using P = Tc50Params::Param;
    // Each case states function, text and expected fields. Field 134 may contain an equals sign,
    // and then its mark is false; field 120 with a second one is dropped. The F is optional, an
    // empty part between two & is skipped, a name that is not a number gives 0, and a part without
    // an equals sign is dropped. Field 1227 is marked under function 106 but not under 100.
    const struct {
        uint64_t func;
        std::string text;
        std::vector<P> params;
    } cases[] = {
        {100, "F134=ab=cd", {{134, "ab=cd", false}}},
        {100, "F120=ab=cd", {}},
        {100, "F134=abc", {{134, "abc", true}}},
        {100, "134=abc", {{134, "abc", true}}},
        {106, "F1227=x", {{1227, "x", true}}},
        {100, "F1227=x", {{1227, "x", false}}},
        {100, "F120=1&&F121=2", {{120, "1", false}, {121, "2", false}}},
        {100, "Fx=1&F125", {{0, "1", false}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tc50Params::Parse(c.func, c.text), c.params) << c.text;
    // Field 1207 asks for the multi-page class only when another field stands before it; alone it
    // gives the plain function call.
    EXPECT_STREQ(Tc50Params::JobClass("F120=1&F1207=2"), "CTAJob_TC50_MultiPageCall");
    EXPECT_STREQ(Tc50Params::JobClass("F1207=2"), "CTAJob_TC50_FuncCall");
    EXPECT_STREQ(Tc50Params::CheckClass(2), "CTAJob_TC50_SimpCall");
    EXPECT_STREQ(Tc50Params::CheckClass(0), "CTAJob_TC50_Login");
}

TEST_F(BridgeFixture, TradeCentreCallsAndMultiSessions) {
    RecordingSession* jy = Open(3);
    EXPECT_EQ(bridge->Call5xHJob(100, "", 3, Record()), 0);
    // The last argument chooses the job: 3 gives a login with a TransRang option, 2 a simple call
    // without it. The mark that parsing puts on field 134 appears as the final 1 of its
    // ParamString.
    ASSERT_EQ(bridge->Call5xHCheck(100, "F120=1&F134=pw", 3, Record(), 3), 1);
    ASSERT_EQ(bridge->Call5xHCheck(100, "F120=1", 3, Record(), 2), 1);
    ASSERT_EQ(jy->executed.size(), 2u);
    EXPECT_EQ(jy->executed[0]->cls, "CTAJob_TC50_Login");
    EXPECT_EQ(jy->executed[0]->jobType, 2);
    EXPECT_EQ(jy->executed[0]->sets, (std::vector<std::string>{"FuncID=100", "ParamString=120,1,0",
                                                                "ParamString=134,pw,1", "TransRang=3,0"}));
    EXPECT_EQ(jy->executed[1]->cls, "CTAJob_TC50_SimpCall");
    EXPECT_EQ(jy->executed[1]->sets.back(), "ParamString=120,1,0");
    ASSERT_EQ(bridge->Call5xhSSLTouch(3, Record()), 1);
    EXPECT_EQ(jy->executed.back()->cls, "CTAJob_5xhSSLTouch");
    // A function of the configured list carries "FuncType" 1; another does not.
    WriteQsCfg("[Frame]\nSCNTR_NUM=1\nSCNTR0001=106\n");
    // The list of functions is read by Init, so the file has to be written first; calls made
    // earlier in this test went out without it.
    ASSERT_TRUE(bridge->Init("3.09"));
    ASSERT_EQ(bridge->Call5xHJob(106, "F1227=x", 3, Record()), 1);
    EXPECT_EQ(jy->executed.back()->sets, (std::vector<std::string>{"FuncID=106", "FuncType=1", "ParamString=1227,x,1"}));
    ASSERT_EQ(bridge->Call5xHJob(107, "F1227=x", 3, Record()), 1);
    EXPECT_EQ(jy->executed.back()->sets, (std::vector<std::string>{"FuncID=107", "ParamString=1227,x,0"}));

    // Multi sessions take the lowest free number; calls go only to sessions opened here.
    EXPECT_EQ(bridge->TCJYConnectSession(Connected(), "102"), 2000);
    EXPECT_EQ(bridge->TCJYConnectSession(Connected(), "102"), 2001);
    // Type 3 is an open trade session, yet it was not opened by TCJYConnectSession and is refused.
    EXPECT_EQ(bridge->TCJYCall5xHJob(100, "F120=1", 3, Record()), 0);
    ASSERT_EQ(bridge->TCJYCall5xHJob(100, "F120=1&F1207=5", 2001, Record()), 1);
    EXPECT_EQ(core.Session("TCMultiJYSession1")->executed.back()->cls, "CTAJob_TC50_MultiPageCall");
    bridge->TCJYSessionQuit(2000);
    EXPECT_FALSE(mgr->HasSession(2000));
    EXPECT_EQ(bridge->TCJYConnectSession(Connected(), "102"), 2000);
    core.failClients = true;
    EXPECT_EQ(bridge->TCJYConnectSession(Connected(), "102"), 0);
    // The refused attempt has not used up a number: 2000 and 2001 are taken, so 2002 is next.
    EXPECT_EQ(bridge->GetTCMultiSessionTyppe(), 2002);
}

TEST_F(BridgeFixture, MultiAccountTradeLoginsByPrefix) {
    // A value holding the record set's separator travels whole.
    const std::string text = LoginText({{120, "88000001"}, {134, "602815"}, {1292, "m;***wwipreplaceflag****"},
                                        {1210, "x|y"}, {125, ""}});
    // Runs a login up to the point where its first request has been sent. The address is set
    // before the connect event, since that event replaces the mark; the session name ends in the
    // type less 1000.
    auto login = [&](const std::string& prefix, const std::string& name, int64_t type) {
        EXPECT_EQ(bridge->TPJYLogin_M(prefix, text, Record(), "202", name), type);
        RecordingSession* s = core.Session("TPMultiJYSession" + std::to_string(type - 1000));
        s->internetIp = "203.0.113.9";
        s->Queue(18, Answer("CTAJob_OpenEx", 0));
        loop.runUntilIdle();
        return s;
    };
    auto answer = [&](RecordingSession* s, std::string body, int code = 0) {
        // The index is that of the latest request, so one helper answers the login first and the
        // fetch after it.
        BridgeJob* job = Answer("CTAJob_InetTQL", s->executed.back()->jobData);
        job->body = std::move(body);
        job->errCode = code;
        s->Queue(16, job);
        loop.runUntilIdle();
    };
    // JY: login JY:100, then the fetch JY:112; the caller hears after the fetch, with the login answer.
    RecordingSession* jy = login("JY", "a", 1000);
    // A name stands for one login at a time, and "a" is in use; the text being the same makes no
    // difference.
    EXPECT_EQ(bridge->TPJYLogin_M("JY", text, Record(), "202", "a"), 0);
    ASSERT_EQ(jy->executed.size(), 1u);
    EXPECT_EQ(jy->executed[0]->name, "JY:100");
    const std::string loginAnswer = IXAnswer({{"120", "88000001"}, {"1248", "RT1"}});
    answer(jy, loginAnswer);
    ASSERT_EQ(jy->executed.size(), 2u);
    EXPECT_EQ(jy->executed[1]->name, "JY:112");
    // The fetch is built from the login text: the address mark is replaced and the empty field 125
    // becomes 9. The value x|y arrives whole although the bar also separates fields.
    EXPECT_EQ(NumberedFields(jy->executed[1]->body),
              (std::map<int64_t, std::string>{
                  {120, "88000001"}, {125, "9"}, {134, "602815"}, {1292, "m;203.0.113.9"}, {1210, "x|y"}}));
    // The login has been answered, but the caller is not told yet, because the fetch may still
    // fail.
    EXPECT_TRUE(recorder->answers.empty());
    answer(jy, IXAnswer({{"1", "ok"}}));
    ASSERT_EQ(recorder->answers.size(), 1u);
    // What the caller receives is the login's answer, which therefore has to be kept while the
    // fetch runs.
    EXPECT_EQ(recorder->answers[0]->objectForKey("KEY_DATA").stringValue(), loginAnswer);
    EXPECT_EQ(recorder->answers[0]->objectForKey("KEY_SESSIONNAME").stringValue(), "a");
    EXPECT_EQ(recorder->answers[0]->objectForKey("KEY_SESSIONID").intValue(), 1000);
    EXPECT_EQ(bridge->GetZJZH_M("a").value_or(""), "88000001");
    EXPECT_EQ(jy->calls.back(), "Commit");
    ASSERT_NE(bridge->GetTPJYCData2("a", 0), nullptr);

    // A reconnect sends the relogin text: the login text's fields, 1214 "1" and the relogin token.
    jy->loggedIn = true;
    jy->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    const std::map<int64_t, std::string> relogin = NumberedFields(jy->executed.back()->body);
    EXPECT_EQ(relogin.at(1214), "1");
    EXPECT_EQ(relogin.at(1248), "RT1");
    EXPECT_EQ(relogin.at(120), "88000001");
    // The 9 in field 125 was put in for the fetch and is not part of the login text, so the
    // relogin must not show it.
    EXPECT_EQ(relogin.count(125), 0u);
    EXPECT_EQ(relogin.at(1210), "x|y");
    // A failed relogin gives up only that login: the session stays.
    answer(jy, "", 7);
    EXPECT_EQ(jy->calls.back(), "Abort");
    EXPECT_TRUE(mgr->HasSession(1000));

    // JY:200: no fetch, no commit, the caller hears at once.
    RecordingSession* j200 = login("JY:200", "b", 1001);
    EXPECT_EQ(j200->executed.back()->name, "JY:200");
    answer(j200, loginAnswer);
    EXPECT_EQ(j200->executed.size(), 1u);
    // The first login, the failed relogin and this login make three; a failed relogin is therefore
    // reported to the caller too.
    EXPECT_EQ(recorder->answers.size(), 3u);
    // The answer did contain field 120, but under this prefix no account number is kept.
    EXPECT_FALSE(bridge->GetZJZH_M("b"));

    // xx:login: one request under that name; success commits at once.
    RecordingSession* qq = login("xx:login", "c", 1002);
    EXPECT_EQ(qq->executed.back()->name, "xx:login");
    answer(qq, IXAnswer({{"1", "ok"}}));
    EXPECT_EQ(qq->calls.back(), "Commit");

    // JY:100 with the engine's flag 2: the machine information in field 1235.
    core.machInfoFlag = 2;
    const std::string text1235 = LoginText({{120, "88000002"}, {1235, "mi"}});
    // This login has a text of its own with field 1235, so it does not go through the helper
    // above, which always sends the common one.
    ASSERT_EQ(bridge->TPJYLogin_M("JY:100", text1235, Record(), "202", "d"), 1003);
    RecordingSession* j100 = core.Session("TPMultiJYSession3");
    j100->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    answer(j100, IXAnswer({{"120", "88000002"}}));
    EXPECT_EQ(j100->executed.back()->name, "JY:112");
    EXPECT_EQ(NumberedFields(j100->executed.back()->body).at(1235), "mi");

    // A login refused before any success ends the session and frees its name.
    answer(j100, "", 9);
    EXPECT_FALSE(mgr->HasSession(1003));
    EXPECT_EQ(bridge->GetSessionID_M("d"), -1);
    // Quitting, asking for and calling an unknown name must all be harmless: nothing happens, -1
    // and 0.
    bridge->TPJYQuit_M("nobody");
    EXPECT_EQ(bridge->CallTQL_M("F", "x", "nobody", Record()), 0);
}

TEST_F(BridgeFixture, LevelTwoLoginRightsCodesAndRelogin) {
    auto options = [](const char* loginType) {
        auto o = ns::Dictionary::make();
        o->setObject(ns::Value(loginType), "LOGINTYPE");
        o->setObject(ns::Value("tok"), "TOKEN");
        o->setObject(ns::Value("9"), "SSOMODE");
        return o;
    };
    auto answer = [&](RecordingSession* s, std::string rights) {
        BridgeJob* job = Answer("CTAJob_InetTQL", s->executed.back()->jobData);
        job->name = "ACL.checkuser";
        // The RightEx column decides whether the login is granted, and only its content changes
        // between the cases.
        job->body = IXAnswer({{"Token", "T9"}, {"OID", "O9"}, {"RightEx", rights}, {"QORID", "q9"}});
        s->Queue(16, job);
        loop.runUntilIdle();
    };
    // No right in the answer: 400602 "没有权限", and the quote session goes.
    ASSERT_EQ(bridge->HQL2Login(options("2"), Record(), "100"), 1);
    // One quote login at a time: the repetition is refused although its options are the same.
    EXPECT_EQ(bridge->HQL2Login(options("2"), Record(), "100"), 0);
    RecordingSession* hq = core.Session("HQSession");
    hq->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    // On the quote session this login is sent as job type 5; the multi sessions further down use
    // type 2.
    EXPECT_EQ(hq->executed.back()->jobType, 5);
    EXPECT_EQ(RequestFields(hq->executed.back()->body).at("SSOMode"), "9");
    answer(hq, "");
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0]->objectForKey("ERR_CODE").intValue(), 400602);
    EXPECT_EQ(recorder->answers[0]->objectForKey("ERR_INFO").stringValue(), "没有权限");
    EXPECT_FALSE(mgr->HasSession(0));

    // "ABK" holds K: granted. A reconnect sends the kept token, no "SSOMode", "NotUpdateDevice".
    ASSERT_EQ(bridge->HQL2Login(options("2"), Record(), "100"), 1);
    hq = core.Session("HQSession");
    hq->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    answer(hq, "ABK");
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 0);
    hq->loggedIn = true;
    hq->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    std::map<std::string, std::string> relogin = RequestFields(hq->executed.back()->body);
    EXPECT_EQ(relogin.at("LoginType"), "2");
    EXPECT_EQ(relogin.at("Token"), "T9");
    // SSOMode was in the first request as the caller's 9, so its absence shows that the relogin is
    // not a copy of that request.
    EXPECT_EQ(relogin.count("SSOMode"), 0u);
    EXPECT_EQ(relogin.at("Reconnect"), "1");
    // A link lost after a login: 400603, the session kept; a kick-out: 400601, the session gone.
    hq->Queue(20, Answer("CTAJob_OpenEx", 0, 0, std::string("down")));
    loop.runUntilIdle();
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 400603);
    EXPECT_TRUE(mgr->HasSession(0));
    hq->Queue(17, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 400601);
    EXPECT_FALSE(mgr->HasSession(0));

    // Multi sessions: a connect failure before any login is 400600 with "CON_ERR" 0.
    ASSERT_EQ(bridge->QorMultiSessionLogin(options("99"), Record(), "100"), 5000);
    core.Session("QorMultiSession0")->Queue(20, Answer("CTAJob_OpenEx", 0, 0, std::string("refused")));
    loop.runUntilIdle();
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 400600);
    // CON_ERR is 0 here, not the session type as in the account service logins; the type is in
    // KEY_SESSIONID.
    EXPECT_EQ(recorder->answers.back()->objectForKey("CON_ERR").intValue(), 0);
    EXPECT_EQ(recorder->answers.back()->objectForKey("KEY_SESSIONID").intValue(), 5000);
    EXPECT_FALSE(mgr->HasSession(5000));
    // "99" grants the right whatever the answer says; the login is committed.
    ASSERT_EQ(bridge->QorMultiSessionLogin(options("99"), Record(), "100"), 5000);
    // Naming the running session's own type is not refused like a repeated login: the call returns
    // the same 5000.
    EXPECT_EQ(bridge->QorMultiSessionLogin2(options("99"), Record(), "100", 5000), 5000);
    RecordingSession* qm = core.Session("QorMultiSession0");
    qm->Queue(18, Answer("CTAJob_OpenEx", 0));
    loop.runUntilIdle();
    EXPECT_EQ(qm->executed.back()->jobType, 2);
    // The rights are empty as in the first case of this test, which ended in 400602; LoginType 99
    // is the only difference.
    answer(qm, "");
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 0);
    EXPECT_EQ(core.bridgeClients["QorMultiSession0"]->userQorId, "q9");
    // "没有权限" alone leaves the session; "用户没有权限" on any answer ends it.
    auto call = [&](const char* info) {
        ASSERT_EQ(bridge->CallTQL("F", "x", 5000, Record()), 1);
        // The engine sends its error texts in GBK, so the text is converted before it goes into
        // the job. Both texts contain the shorter phrase, so the handler has to look for the
        // longer one.
        BridgeJob* job = Answer("CTAJob_InetTQL", bridge->jobIndex(), 1, std::string(*Utf8ToGbkString(info)));
        job->errCode = 1;
        qm->Queue(16, job);
        loop.runUntilIdle();
    };
    call("没有权限");
    EXPECT_TRUE(mgr->HasSession(5000));
    call("用户没有权限");
    // The job came in with code 1; the caller receives the code for a missing right instead.
    EXPECT_EQ(recorder->answers.back()->objectForKey("ERR_CODE").intValue(), 400602);
    EXPECT_FALSE(mgr->HasSession(5000));
}

TEST_F(BridgeFixture, GuestLoginTradeSessionAndItsFieldCache) {
    RecordingSession* hq = Open(0);
    hq->internetIp = "203.0.113.5";
    ASSERT_EQ(bridge->TPHqLogin(Record()), 1);
    EXPECT_EQ(hq->executed.back()->jobType, 2);
    // The session has an address, but the guest login sends no machine information; its four
    // fields are fixed values.
    EXPECT_EQ(RequestFields(hq->executed.back()->body),
              (std::map<std::string, std::string>{
                  {"InputZH", "guest"}, {"LoginType", "99"}, {"SSOMode", "2"}, {"CHANNEL", "2"}}));
    // Its answer comes back as the login (job type 2) it was sent as, and reaches the caller; the
    // quote session's other logins are the core's and reach no one.
    for (uint32_t index : {bridge->jobIndex(), bridge->jobIndex() + 100}) {
        BridgeJob* answer = Answer("CTAJob_InetTQL", index);
        answer->jobType = 2;
        hq->Queue(16, answer);
    }
    loop.runUntilIdle();
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0]->objectForKey("ERR_CODE").intValue(), 0);

    RecordingSession* jy = Open(5);
    ASSERT_EQ(bridge->TPJYLogin("JY:100", "text", Record()), 1);
    EXPECT_EQ(jy->executed.back()->name, "JY:100");
    bridge->TPJYSerLoginSuccess("q", "u", "b", 9);
    EXPECT_EQ(core.bridgeClients["TPJYSession"]->userId, "u");
    // A reset gives a new, empty cache; the quit takes it away.
    IIXFieldCache* before = bridge->GetTPJYCData(5, 0);
    // The old pointer is only compared after this and never followed, because the cache behind it
    // may no longer exist.
    bridge->ResetTPJYCData(5);
    EXPECT_NE(bridge->GetTPJYCData(5, 0), nullptr);
    EXPECT_NE(bridge->GetTPJYCData(5, 0), before);
    bridge->ResetTPJYCData(2);
    // A reset renews a cache that the type has; it does not create one for a type without.
    EXPECT_EQ(bridge->GetTPJYCData(2, 0), nullptr);
    bridge->TPJYQuit();
    EXPECT_EQ(bridge->GetTPJYCData(5, 0), nullptr);
    EXPECT_FALSE(mgr->HasSession(5));
}
