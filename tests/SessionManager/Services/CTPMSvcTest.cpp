/*
 * Walks a push login from start to device record, with fakes in place of the core and its
 * sessions. The fixture gives the core its configuration, sets the run parameters and starts the
 * service, which creates three sessions. A test then plays the server: it queues a job message on
 * one session, signals that session's notifier and looks at the jobs the service executed in
 * reply. The login steps build on each other, because an answer on one link triggers the next
 * request on the same or the other link, so the deliveries must keep their order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionManager/Services/CTPMSvc.h"
#include "formats/IXStdImplV2.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

using namespace qor::mobile;
using service_test::FakeAppCore;
using service_test::FakeSession;
using service_test::JobDouble;

namespace {

// Start() passes this on to the session that swap() returns. deliver() signals whichever notifier
// the given session holds.
struct Notifier : IMsgNotify {
    void Notify() override { ++count; }
    int count = 0;
};

// An "ACL:checkuser" answer with a return number and one row of fields.
std::string checkAnswer(int returnNo, const std::vector<std::pair<const char*, const char*>>& fields) {
    const DWORD spec = IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_ANSWER << 4) | 2;
    CIXCommon ans;
    ans.CreateStructAs("ACL:checkuser", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, spec);
    ans.InitBuffer();
    // All field names go in before the first value, and both loops walk the same list, so the
    // values line up with their names.
    for (const auto& f : fields) ans.AddField(f.first);
    for (const auto& f : fields) ans.AddItemValue(f.second);
    ans.AddEOL();
    ans.SetReturn(returnNo, returnNo ? "refused" : "", 1);
    // The length is passed along so that the copy does not stop at a zero byte inside the packed
    // answer.
    return std::string(ans.GetBuffer(), ans.GetDataLen());
}

// Without a name the job gets no "Name" value, as for the open, touch and raw messages below.
JobDouble* message(const char* cls, int jobType, const char* name = nullptr, std::string body = {}) {
    auto* job = new JobDouble(cls);
    job->Set("JobType", jobType);
    if (name) job->Set("Name", name);
    job->body() = std::move(body);
    return job;
}

class PushLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored token 7 and the ids 11 and 22 are small and distinct, so the login body can
        // be checked for them byte by byte.
        core_.files["datacache.json"] = service_test::MemoryCfg(R"({"TPM": {"DeviceToken": "7"}})");
        core_.system = service_test::MemoryCfg(R"({"Public": {"VendorId": 11, "AppId": 22}})");
        service_ = std::make_unique<CTPMSvc>(nullptr, &core_);
        // Must precede Start(). The values turn up again later: "tok" in the user check, "c9" as
        // the cluster of the background session, "oid-1" in the device record.
        service_->SetValue("RunParam", R"({"Token": "tok", "OID": "oid-1", "ClustreID": "c9"})");
        ASSERT_EQ(service_->Start(&notifier_), 0);
        // The accessors below index the sessions without a check. A fatal failure here keeps the
        // test body from running.
        ASSERT_EQ(core_.sessions.size(), 3u);
    }
    // The index is the order in which the service had the core create its clients.
    FakeSession& swap() { return *core_.sessions[0]; }
    FakeSession& push() { return *core_.sessions[1]; }
    FakeSession& back() { return *core_.sessions[2]; }
    // The message has to be queued before the signal, since the signal is what makes the service
    // look. The tests use event 18 for opened links, 16 for answers and 23 for pushes.
    void deliver(FakeSession& session, int event, JobDouble* job) {
        session.messages.push_back({event, job});
        session.notifier->Notify();
    }

    // Declared before the service, so the core and the notifier are destroyed after it and its
    // pointers to them hold to the end.
    FakeAppCore core_;
    Notifier notifier_;
    std::unique_ptr<CTPMSvc> service_;
};

TEST_F(PushLink, FromTheBackgroundLoginToTheDeviceToken) {
    EXPECT_EQ(swap().name, "PushSwapLink");
    EXPECT_EQ(swap().notifier, &notifier_);
    EXPECT_EQ(push().name, "TPMLink");
    EXPECT_EQ(back().name, "BackstageTP");
    EXPECT_EQ(back().clusterId, "c9");
    EXPECT_EQ(back().connects, 1);
    EXPECT_EQ(push().connects, 0);
    EXPECT_EQ(service_->Start(&notifier_), 0);  // once only
    EXPECT_EQ(core_.sessions.size(), 3u);

    // The background link connects and checks the user.
    deliver(back(), 18, message("CTAJob_OpenEx", 2));
    ASSERT_EQ(back().executed.size(), 1u);
    EXPECT_EQ(back().executed[0]->Text("Name"), "ACL.checkuser");
    EXPECT_NE(back().executed[0]->body().find("tok"), std::string::npos);

    // Logged in: the push link connects.
    push().connected = false;
    // Return number 0 lets the login through. The QORID "Q77" is kept by the service and comes
    // back in the device record at the end.
    deliver(back(), 16, message("CTAJob_InetTQL", 2, "ACL.checkuser", checkAnswer(0, {{"QORID", "Q77"}, {"ZH", "acct"}})));
    EXPECT_EQ(back().commits, 1);
    EXPECT_EQ(push().connects, 1);

    // The push link touches, then applies for the SSO token on the background link.
    push().connected = true;
    deliver(push(), 18, message("CTAJob_Open", 2));
    ASSERT_EQ(push().executed.size(), 1u);
    EXPECT_EQ(push().executed[0]->cls(), "CTAJob_InetTouch");
    deliver(push(), 16, message("CTAJob_InetTouch", 2));
    ASSERT_EQ(back().executed.size(), 2u);
    EXPECT_EQ(back().executed[1]->Text("Name"), "SSO:applysso");
    // The request carries job type 5, and the answer delivered next repeats that type and the
    // name.
    EXPECT_EQ(back().executed[1]->Int("JobType"), 5);

    // The SSO answer brings the token; the push login carries it with the stored device token.
    deliver(back(), 16, message("CTAJob_InetTQL", 5, "SSO:applysso", checkAnswer(0, {{"Token", "sso-token"}})));
    ASSERT_EQ(push().executed.size(), 2u);
    JobDouble* login = push().executed[1];
    EXPECT_EQ(login->cls(), "CTAJob_RAW");
    EXPECT_EQ(login->Int("CmdNo"), 10200);
    ASSERT_EQ(login->body().size(), 114u);
    // The numbers are stored low byte first. Values this small fit into the first byte, so one
    // byte of each is enough to compare.
    EXPECT_EQ(login->body()[33], 11);
    EXPECT_EQ(login->body()[37], 22);
    EXPECT_EQ(login->body()[41], 7);
    EXPECT_EQ(login->body().substr(49, 9), "sso-token");

    // The answer's device token is kept, and the server asked for the device record.
    std::string answer(80, '\0');
    // The device token takes the first eight bytes, low byte first, so this alone makes it 42.
    // Byte 73 set to 1 is the request for the device record.
    answer[0] = 42;
    answer[73] = 1;
    JobDouble* loginAnswer = message("CTAJob_RAW", 2, nullptr, answer);
    loginAnswer->Set("CmdNo", 10200);
    deliver(push(), 16, loginAnswer);
    EXPECT_EQ(service_->DeviceToken(), 42u);
    char token[32];
    // The new token replaces the stored "7" as text.
    EXPECT_STREQ(core_.files["datacache.json"]->GetString("TPM", "DeviceToken", "", token, 32, -1, 0), "42");
    EXPECT_EQ(push().commits, 1);
    ASSERT_EQ(back().executed.size(), 3u);
    EXPECT_EQ(back().executed[2]->Text("Name"), "PUL:update_device_info");
    EXPECT_EQ(back().executed[2]->body(), R"([{"QORID":"Q77","OID":"oid-1","PTYPE":2,"PTOKEN":"42"}])");

    // Pushes of the push link go to the caller through "PushSwapLink".
    deliver(push(), 23, message("CTAJob_Push", 5));
    EXPECT_EQ(swap().received.size(), 1u);
    ISession* pushSession = nullptr;
    EXPECT_EQ(service_->GetValue("GetPushSession", &pushSession), 0);
    EXPECT_EQ(pushSession, &swap());
}

TEST_F(PushLink, RefusedBackgroundLoginNeverConnectsThePushLink) {
    // The same answer as in a good login except for the return number -1, so the refusal alone
    // must stop the commit and the connect.
    deliver(back(), 16, message("CTAJob_InetTQL", 2, "ACL.checkuser", checkAnswer(-1, {{"QORID", "Q"}})));
    EXPECT_EQ(back().commits, 0);
    EXPECT_EQ(push().connects, 0);
}

TEST(PushLinkBeforeStart, NoPushSessionYet) {
    FakeAppCore core;
    CTPMSvc service(nullptr, &core);
    // A marker address that is compared but never dereferenced. It shows that GetValue answers 0
    // yet leaves the caller's pointer unwritten before Start().
    ISession* untouched = reinterpret_cast<ISession*>(0x1);
    EXPECT_EQ(service.GetValue("GetPushSession", &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<ISession*>(0x1));
    EXPECT_EQ(service.Start(nullptr), 1);
}

}  // namespace
