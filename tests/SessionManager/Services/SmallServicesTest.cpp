/*
 * Tests the smaller services one by one against the fake core, through the entry points the
 * program uses. Hooking services register themselves with the core when built, and the tests then
 * pass them event records by hand; an answer of 1 means the service has taken the job, 0 that it
 * goes on. The others are driven by named SetValue and GetValue commands, or by a run with timer
 * and notifier. What a service did is read from the sessions, hooks, timers, notices and
 * configuration objects that the core keeps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionManager/Services/CCacheUserInfo.h"
#include "SessionManager/Services/CCfgService.h"
#include "SessionManager/Services/CCryptoService.h"
#include "SessionManager/Services/CErrorService.h"
#include "SessionManager/Services/CHQRightCtrl.h"
#include "SessionManager/Services/CPushMsgBackSvc.h"
#include "SessionManager/Services/CTPConTestSvc.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

using namespace qor::mobile;
using service_test::FakeAppCore;
using service_test::FakeClient;
using service_test::FakeSession;
using service_test::JobDouble;

namespace {

// Releases a job at the end of the scope, also when a failed ASSERT leaves the test early. It must
// not be copied, since each copy would release the job again.
struct Released {
    explicit Released(JobDouble* j) : job(j) {}
    ~Released() { job->Release(); }
    JobDouble* job;
};

// The default type stands for an arrived answer.
EventRecord received(ISession* session, qor::taapi::IJob* job, int type = kEventJobReceived) {
    return EventRecord{type, session, job};
}

TEST(ErrorService, OneNoticePerErrorTextAndWindow) {
    FakeAppCore core;
    FakeSession session("HQSession");
    // Lets the core's search by session find a client for this session, which was not made through
    // CreateMBClient.
    core.clients.push_back(std::make_unique<FakeClient>(&session));
    CErrorService service(nullptr, &core);
    // The service hooks itself in from its constructor, without a separate start.
    ASSERT_EQ(core.hooks.size(), 1u);

    // Each call makes a new job, so two failures with the same text are still separate jobs and
    // only the text links them.
    auto failed = [](const char* text) {
        JobDouble* job = JobDouble::Redirect(4650, "");
        job->Set("ErrType", 7);
        job->Set("ErrInfo", text);
        return job;
    };
    Released first(failed("network down"));
    Released second(failed("network down"));
    Released other(failed("server busy"));
    EventRecord r1 = received(&session, first.job), r2 = received(&session, second.job),
                r3 = received(&session, other.job);
    EXPECT_EQ(service.OnRecvAfter(&session, &r1), 1);  // taken and told once
    EXPECT_EQ(service.OnRecvAfter(&session, &r2), 0);  // reaches its requester
    EXPECT_EQ(service.OnRecvAfter(&session, &r3), 1);
    // Three failures led to two notices, one for each different text.
    ASSERT_EQ(session.received.size(), 2u);
    EXPECT_EQ(session.received[0]->Text("Name"), "Local:ErrorNotify");
    EXPECT_EQ(session.received[0]->Text("ErrInfo"), "network down");
    EXPECT_EQ(session.received[0]->Int("ErrType"), 7);

    // A failed cache notification within the window is swallowed without a new notice.
    Released notify(JobDouble::Tql("Local:CacheNotify", ""));
    notify.job->Set("ErrType", 7);
    notify.job->Set("ErrInfo", "network down");
    EventRecord r4 = received(&session, notify.job);
    EXPECT_EQ(service.OnRecvAfter(&session, &r4), 1);
    EXPECT_EQ(session.received.size(), 2u);

    // Answers without error, and other classes, pass.
    Released fine(JobDouble::Redirect(4650, ""));
    EventRecord r5 = received(&session, fine.job);
    EXPECT_EQ(service.OnRecvAfter(&session, &r5), 0);
    Released raw(new JobDouble("CTAJob_RAW"));
    raw.job->Set("ErrType", 7);
    // A text not seen before, so the window can't be the reason that this job passes. Its class
    // is.
    raw.job->Set("ErrInfo", "new text");
    EventRecord r6 = received(&session, raw.job);
    EXPECT_EQ(service.OnRecvAfter(&session, &r6), 0);
}

TEST(CryptoService, PasswordsAndTextsThroughCommands) {
    FakeAppCore core;
    CCryptoService service(nullptr, &core);
    char buffer[64] = "untouched";
    // Nothing has been stored under this name yet, so the call answers 1 and the buffer keeps its
    // text.
    EXPECT_EQ(service.GetValue("TradeCrypto", "#PASSWORD#", 1, buffer, 64), 1);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(service.SetValue("TradeCrypto", "#PASSWORD#", "246810"), 0);
    EXPECT_EQ(service.GetValue("TradeCrypto", "#PASSWORD#", 1, buffer, 64), 0);
    EXPECT_STREQ(buffer, "246810");
    EXPECT_EQ(service.GetValue("BlowfishCrypto", "abcd", 1, buffer, 64), 0);
    // "abcd" with its suffix pads to 16 bytes, which makes 32 hex digits.
    EXPECT_EQ(std::strlen(buffer), 32u);
    EXPECT_EQ(service.SetValue("BlowfishKey", "x", 5), 0);
    // An unknown name is answered differently by the two calls: 0 when reading, 1 when setting.
    EXPECT_EQ(service.GetValue("Unknown"), 0);
    EXPECT_EQ(service.SetValue("Unknown"), 1);  // the base's warning
    EXPECT_EQ(service.SetValue("SetCurClient", static_cast<IMBClient*>(nullptr)), 0);
}

// The user's "3" is not in the rule's "12" and no relation is given, so target 0 is refused for
// set code 1. The range "CN" adds nothing to the text as long as no region is known.
constexpr char kRights[] = R"({"HQRightCtrl": {
  "TargetRight": {"0": {"Right": "3"}},
  "RightToSetCode": [{"Right": "12", "Target": 0, "SetCodes": "1", "TipInfo": "L2", "Range": "CN"}]}})";

TEST(HQRightCtrl, RefusedRequestsNeverLeave) {
    FakeAppCore core;
    core.system = service_test::MemoryCfg(kRights);
    FakeSession session;
    CHQRightCtrl service(nullptr, &core);
    ASSERT_EQ(core.hooks.size(), 1u);
    std::string body(28, '\0');
    // The plain layout: set code at offset 2, code text at offset 4.
    body[2] = 1;
    std::memcpy(&body[4], "600000", 6);
    for (int i = 0; i < 2; ++i) {
        Released job(JobDouble::Redirect(4650, body));
        EventRecord send{kEventJobSend, &session, job.job};
        // The refused job is itself turned into the failed answer, with error type, code and text
        // set on it, and the session receives it in place of a reply from the server.
        EXPECT_EQ(service.OnSendBefore(&session, &send), 1);
        EXPECT_EQ(job.job->Int("ErrType"), 101);
        EXPECT_EQ(job.job->Int("ErrCode"), 200001);
        EXPECT_EQ(job.job->Text("ErrInfo"), "L2[600000_1]");
    }
    // Both requesters get their answer, although the notice to the app is given once.
    EXPECT_EQ(session.received.size(), 2u);
    ASSERT_EQ(core.appInfo.notices.size(), 1u);  // the first refusal of the target only
    EXPECT_EQ(core.appInfo.notices[0], "101:L2[600000_1]");

    // The same request but for the last argument, and it passes.
    Released far(JobDouble::Redirect(4650, body, 6));
    EventRecord send{kEventJobSend, &session, far.job};
    EXPECT_EQ(service.OnSendBefore(&session, &send), 0);

    // The default system configuration is an empty object. Without the rights section the service
    // does not hook itself in, so requests never reach it.
    FakeAppCore plain;
    CHQRightCtrl open(nullptr, &plain);
    EXPECT_TRUE(plain.hooks.empty());
}

TEST(HQRightCtrl, RegionFromTheUserRegionService) {
    FakeAppCore core;
    // Here the user's "1" is in the rule's "12", so the right alone would let the request pass.
    // The refusal comes from the country "HK" against the range "CN".
    core.system = service_test::MemoryCfg(R"({"HQRightCtrl": {
      "TargetRight": {"0": {"Right": "1"}},
      "RightToSetCode": [{"Right": "12", "Target": 0, "SetCodes": "1", "TipInfo": "CN only", "Range": "CN"}]}})");
    core.files["datacache.json"] = service_test::MemoryCfg(R"({"Region": {"country": "HK"}})");
    CCacheUserInfo region(nullptr, &core);
    // The rights service finds the region service under this name. The core only borrows the
    // pointer, so the region object has to outlive its use there.
    core.services["CacheUserInfo"] = &region;
    FakeSession session;
    // The region texts become available with a login, so this must come before the request is
    // checked.
    region.OnSessionLoginSuccess(&session);
    CHQRightCtrl service(nullptr, &core);
    std::string body(28, '\0');
    body[2] = 1;
    Released job(JobDouble::Redirect(4650, body));
    EventRecord send{kEventJobSend, &session, job.job};
    EXPECT_EQ(service.OnSendBefore(&session, &send), 1);
    // The body holds no code text, which leaves the place before the underscore empty.
    EXPECT_EQ(job.job->Text("ErrInfo"), "CN only:\xc7\xf8\xd3\xf2\xb4\xed\xce\xf3[_1]");
}

TEST(CacheUserInfo, RegionTextsAfterALogin) {
    FakeAppCore core;
    core.files["datacache.json"] =
        service_test::MemoryCfg(R"({"Region": {"country": "CHINA-MAIN", "region": "GD", "city": "SZ", "isp": "CM"}})");
    CCacheUserInfo service(nullptr, &core);
    char buffer[32] = "x";
    // Before a login the text is empty, and the old content of the buffer is overwritten. The
    // result is 1 here as well as later on success, so it can't be used to tell the two apart.
    EXPECT_EQ(service.GetValue("Country", buffer, 32), 1);
    EXPECT_STREQ(buffer, "");
    FakeSession session;
    service.OnSessionLoginSuccess(&session);
    // The country is cut to seven characters, "CHINA-MAIN" to "CHINA-M". The buffer has room for
    // 32, so the limit lies in the service.
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {{"Country", "CHINA-M"}, {"Region", "GD"}, {"City", "SZ"}, {"ISP", "CM"}};
    for (const Case& c : cases) {
        EXPECT_EQ(service.GetValue(c.key, buffer, 32), 1);
        EXPECT_STREQ(buffer, c.value) << c.key;
    }
    EXPECT_EQ(service.GetValue("Zip", buffer, 32), 1);  // the base's warning
}

TEST(PushMsgBackSvc, ReceiptsForMessagePushesThatAskForOne) {
    FakeAppCore core;
    FakeSession session;
    CPushMsgBackSvc service(nullptr, &core);
    ASSERT_EQ(core.hooks.size(), 1u);
    // A null receipt means that none may be sent. One is due only for type 105 with "recv_type" 1;
    // a missing or zero value, a body that is not JSON, or another type gives none. Content that
    // is an object is sent as its own text, with the quotes escaped.
    struct Case {
        uint32_t type;
        std::string body;
        const char* receipt;
    } cases[] = {
        {105, R"({"recv_type": 1, "content": "m-1"})", R"([{"msg_id":"m-1"}])"},
        {105, R"({"recv_type": 1, "content": {"id": 2}})", R"([{"msg_id":"{\"id\": 2}"}])"},
        {105, R"({"recv_type": 0, "content": "m-1"})", nullptr},
        {105, R"({"content": "m-1"})", nullptr},
        {105, "not json", nullptr},
        {104, R"({"recv_type": 1, "content": "m-1"})", nullptr},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the first entry further down is the receipt of this push.
        session.executed.clear();
        service_test::PushJob push(c.type, c.body);
        EventRecord record{23, &session, &push};
        // The push goes on to its receiver whether or not a receipt was sent.
        EXPECT_EQ(service.OnRecvAfter(&session, &record), 0);
        if (!c.receipt) {
            EXPECT_TRUE(session.executed.empty()) << c.body;
            continue;
        }
        ASSERT_EQ(session.executed.size(), 1u) << c.body;
        JobDouble* sent = session.executed[0];
        EXPECT_EQ(sent->Text("Name"), "VESK.1040");
        EXPECT_EQ(sent->Int("JobType"), 5);
        EXPECT_EQ(sent->body(), c.receipt);
        // Its answer comes back to the base's answer hook as a pending job of the service.
        EventRecord answer{kEventJobReceived, &session, sent};
        // The service recognises the job it sent itself and takes the answer, so it does not
        // travel on to others.
        EXPECT_EQ(service.OnRecvAfter(&session, &answer), 1);
        sent->Release();
    }
}

}  // namespace

namespace {

TEST(CfgService, UserSettingsAndCommandsStayInTheirFolders) {
    FakeAppCore core;
    // The fake core answers null for a file not listed, so both files have to exist before the
    // commands run.
    core.files["UserSetCfg.json"] = service_test::MemoryCfg("{}");
    core.files["quote.json"] = service_test::MemoryCfg(R"({"HQ": {"Mode": "dark"}})");
    CCfgService service(nullptr, &core);

    // The last argument is the parent of the path: "a" and "b" give "a/b", under which the value
    // is then found.
    EXPECT_EQ(service.SetValue("SetUserCfg", "b", "k", "v", "a"), 0);
    char buffer[32];
    EXPECT_STREQ(core.files["UserSetCfg.json"]->GetString("a/b", "k", "", buffer, 32, -1, 0), "v");
    EXPECT_EQ(service.GetValue("GetUserCfg", "b", "k", "dflt", buffer, 32, "a"), 0);
    EXPECT_STREQ(buffer, "v");
    // A missing key gives the default text and still answers 0.
    EXPECT_EQ(service.GetValue("GetUserCfg", "b", "missing", "dflt", buffer, 32, "a"), 0);
    EXPECT_STREQ(buffer, "dflt");

    // The order counts: the second command writes "light", which the third one reads. The names
    // that climb out of the folder or start at the root, and the absolute home folder, are refused
    // with 1, as is a file that does not exist. A command that is not JSON answers 0.
    struct Case {
        const char* command;
        int result;
        const char* read;  // the value read afterwards, or null
    } cases[] = {
        {R"({"RelativeName": "quote.json", "Path": "HQ", "Key": "Mode"})", 0, "dark"},
        {R"({"RelativeName": "quote.json", "OperActive": "Set", "Path": "HQ", "Key": "Mode", "Value": "light", "Flush": false})", 0, nullptr},
        {R"({"RelativeName": "quote.json", "Path": "HQ", "Key": "Mode"})", 0, "light"},
        {R"({"RelativeName": "../quote.json", "Path": "HQ", "Key": "Mode"})", 1, nullptr},
        {R"({"RelativeName": "/etc/quote.json", "Path": "HQ", "Key": "Mode"})", 1, nullptr},
        {R"({"RelativeName": "quote.json", "CfgHomeType": "/etc/", "Path": "HQ", "Key": "Mode"})", 1, nullptr},
        {R"({"RelativeName": "nothing.json"})", 1, nullptr},
        {"not json", 0, nullptr},
    };
    for (const Case& c : cases) {
        // Emptied each time, so that a value left by an earlier command can't pass for the one now
        // expected.
        std::strcpy(buffer, "");
        EXPECT_EQ(service.GetValue("CfgData", c.command, int(std::strlen(c.command)), buffer, 32), c.result) << c.command;
        if (c.read) {
            EXPECT_STREQ(buffer, c.read) << c.command;
        }
    }
    EXPECT_EQ(service.GetValue("Unknown"), 1);
}

}  // namespace

namespace {

TEST(TPConTestSvc, RetriesUntilConnectedThenReportsOnce) {
    FakeAppCore core;
    // Made on the heap so that the test can destroy it while the core is still there to be
    // checked.
    auto* service = new CTPConTestSvc(nullptr, &core);
    // The cluster has to be set before the run, which passes it to the session it creates.
    EXPECT_EQ(service->SetValue("ClusterID", "200"), 0);
    ASSERT_EQ(service->Run(0, nullptr, 0), 0);
    ASSERT_EQ(core.sessions.size(), 1u);
    // The core owns the session, so the reference remains good after the service is deleted.
    FakeSession& session = *core.sessions[0];
    EXPECT_EQ(session.name, "TPConTestSvc");
    EXPECT_EQ(session.clusterId, "200");
    // The session lists option names in the order they were set, so this pins the order too.
    EXPECT_EQ(session.options, (std::vector<std::string>{"OpenJobName", "LazyTimeOut", "PushQueueTag", "ClientInfo"}));
    EXPECT_EQ(session.connects, 1);
    ASSERT_EQ(core.timers.size(), 1u);
    // The retry interval in seconds.
    EXPECT_EQ(core.timers[0].first, 10u);

    EXPECT_EQ(service->Run(0, nullptr, 0), 0);  // a test is running: nothing new
    EXPECT_EQ(session.connects, 1);
    // The fake core never fires a timer, so the test calls it directly.
    core.timers[0].second->OnTimer(1);  // no answer yet: try again
    EXPECT_EQ(session.connects, 2);

    auto* connected = new JobDouble("CTAJob_OpenEx");
    connected->Set("JobType", 2);
    session.messages.push_back({18, connected});
    // The signal makes the service fetch the queued message. Event 18 with the opened job ends the
    // test run.
    session.notifier->Notify();
    ASSERT_EQ(session.received.size(), 1u);
    EXPECT_EQ(session.received[0]->Text("Name"), "Local:ConnectOk");
    EXPECT_EQ(session.commits, 1);
    // Looks at the last option only, so it must be set after the four that came with the creation.
    EXPECT_EQ(session.options.back(), "SetBestHost");
    EXPECT_EQ(core.clients[0]->userQorId, "ClientTPTest");
    EXPECT_FALSE(service->Testing());
    core.timers[0].second->OnTimer(1);  // the timer stays but does nothing between tests
    EXPECT_EQ(session.connects, 2);

    delete service;
    // The destructor stops the timer, and the core marks that by emptying the entry. Otherwise the
    // core would be left with a pointer to a deleted service.
    EXPECT_EQ(core.timers[0].second, nullptr);
}

}  // namespace
