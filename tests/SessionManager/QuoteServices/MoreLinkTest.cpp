// The multi-link service: the send window, the first-screen priority, the measured network mode,
// short links on a weak network (their copies, answers, failures and idle clean-up) and what a
// page change cancels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SessionManager/QuoteServices/CMoreLinkSvc.h"
#include "SessionManager/QuoteServices/CShortLink.h"
#include "tests/SessionManager/QuoteServices/QuoteTestKit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace quote_test {
namespace {

using qm::CMoreLinkSvc;

class MoreLink : public ::testing::Test {
protected:
    void Make(const char* config = R"({"HQ":{"UseReqLimit":1}})") {
        core.system = service_test::MemoryCfg(config);
        core.sessions.byName["HQSession"] = &session;
        core.sessions.make = [this](const std::string& name) {
            links.push_back(std::make_unique<QuoteSession>());
            links.back()->name = name;
            return links.back().get();
        };
        service = std::make_unique<CMoreLinkSvc>(nullptr, &core, clock);
    }
    void TearDown() override {
        service.reset();
        for (QuoteJob* job : jobs) job->Release();
    }
    QuoteJob* Quote(const std::string& code = "600000", int market = 1, int target = 0) {
        QuoteJob* job = QuoteJob::Redirect(4650, HQInfoRequest(code, market).vec());
        job->ints_["Target"] = target;
        jobs.push_back(job);
        return job;
    }
    int Send(QuoteJob* job, qm::ISession* on = nullptr) {
        qm::ISession* s = on ? on : &session;
        qm::EventRecord event{qm::kEventJobSend, s, job};
        return service->OnSendBefore(s, &event);
    }
    void Answer(QuoteJob* job, int64_t afterMs) {
        clock->AdvanceMs(afterMs);
        qm::EventRecord event{qm::kEventJobReceived, &session, job};
        EXPECT_EQ(service->OnJobAnswer(&session, &event), 0);
    }
    int Published() { return core.memory->GetInt("Network", "WeakNetwork", -1, -1, 0); }
    // A message of a link's session, as its notifier hears it.
    void LinkMessage(QuoteSession& link, int event, QuoteJob* job) {
        if (job) job->Set("AddRef");
        link.messages.push_back({event, reinterpret_cast<session_test::JobDouble*>(job)});
        ASSERT_NE(link.notifier, nullptr);
        link.notifier->Notify();
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    TimerCore core;
    QuoteSession session;
    std::vector<std::unique_ptr<QuoteSession>> links;
    std::unique_ptr<CMoreLinkSvc> service;
    std::vector<QuoteJob*> jobs;
};

TEST_F(MoreLink, TheSendWindowNeverExceedsItsMaximum) {
    Make();
    std::vector<QuoteJob*> sent;
    for (int i = 0; i < 8; ++i) {
        sent.push_back(Quote());
        EXPECT_EQ(Send(sent.back()), 1);
        EXPECT_LE(service->SendPending(), 5u);
    }
    auto executed = [&] {
        int n = 0;
        for (QuoteJob* job : sent) n += job->executes;
        return n;
    };
    EXPECT_EQ(executed(), 5);
    EXPECT_EQ(service->Queued(), 3u);
    Answer(sent[0], 10);
    EXPECT_EQ(executed(), 6);
    EXPECT_EQ(service->SendPending(), 5u);
    for (int i = 1; i < 8; ++i) Answer(sent[size_t(i)], 10);
    EXPECT_EQ(executed(), 8);
    EXPECT_EQ(service->SendPending(), 0u);
}

TEST_F(MoreLink, TheAccountLoginAndOtherSessionsPass) {
    Make();
    for (const char* name : {"ACL.checkuser", "acl:CheckUser", "ACL:CHECKUSER"}) {
        QuoteJob* login = new QuoteJob("CTAJob_InetTQL");
        login->texts_["Name"] = name;
        jobs.push_back(login);
        EXPECT_EQ(Send(login), 0) << name;
    }
    QuoteSession other;
    other.name = "TPSerSession";
    EXPECT_EQ(Send(Quote(), &other), 0);
    QuoteJob* raw = new QuoteJob("CTAJob_RAW");
    jobs.push_back(raw);
    EXPECT_EQ(Send(raw), 0);
}

TEST_F(MoreLink, WeakModeFollowsTheMeasuredTimes) {
    Make();
    // One request above 350 ms switches weak mode on; 31 ms counts in the average, 30 does not.
    QuoteJob* slow = Quote();
    Send(slow);
    Answer(slow, 351);
    EXPECT_TRUE(service->WeakNetwork());
    EXPECT_EQ(Published(), 1);
    for (int i = 0; i < 8; ++i) {
        QuoteJob* fast = Quote();
        Send(fast);
        Answer(fast, i == 0 ? 30 : 31);
        if (i == 0) {
            EXPECT_TRUE(service->WeakNetwork()) << "30 ms is not counted";
        }
    }
    EXPECT_FALSE(service->WeakNetwork());
    EXPECT_EQ(Published(), 0);

    // The average alone: 8 x 31 ms, then 300 ms answers until the average passes 250.
    int answers = 0;
    while (!service->WeakNetwork() && answers < 8) {
        QuoteJob* job = Quote();
        Send(job);
        Answer(job, 300);
        ++answers;
    }
    EXPECT_EQ(answers, 7) << "(31 + 7 x 300) / 8 = 266 > 250, (2 x 31 + 6 x 300) / 8 = 232";
}

TEST_F(MoreLink, PageRequestsGoFirstOnAWeakNetworkAndAPageChangeCancelsTheRest) {
    Make(R"({"HQ":{"UseReqLimit":1,"ShortLink":{"SendPendingNumMax":1}}})");
    QuoteJob* slow = Quote();
    Send(slow);
    Answer(slow, 400);  // weak now
    QuoteJob* busy = Quote("000002", 0);
    Send(busy);  // fills the window of one
    service->SetValue("OneStockStart", "600000", 1);
    EXPECT_EQ(service->SendPending(), 0u) << "a page starts with an empty window";
    QuoteJob* other = Quote("000001", 0);
    QuoteJob* page = Quote("600000", 1);
    QuoteJob* second = Quote("600000", 1);
    Send(other);   // waits: in the page's first seconds only its own requests go
    Send(page);    // goes out at once
    Send(second);  // waits for the window
    EXPECT_EQ(other->executes, 0);
    EXPECT_EQ(page->executes, 1);
    EXPECT_EQ(second->executes, 0);
    Answer(page, 10);
    EXPECT_EQ(second->executes, 1);
    Answer(second, 10);
    EXPECT_EQ(other->executes, 0);
    QuoteJob* late = Quote("000003", 0);
    Send(late);

    // The page ends: what still waits is cancelled.
    service->SetValue("OneStockEnd", "600000", 1);
    ASSERT_GE(session.events.size(), 2u);
    EXPECT_EQ(session.events[session.events.size() - 2].second, other);
    QuoteJob* cancelled = session.events.back().second;
    EXPECT_EQ(cancelled, late);
    EXPECT_EQ(cancelled->integer("ErrType"), 101);
    EXPECT_EQ(cancelled->integer("ErrCode"), 20001);
    EXPECT_EQ(cancelled->text("ErrInfo"), "请求撤销!");
}

TEST_F(MoreLink, ShortLinksCarryJobsOnAWeakNetworkAndCloseWhenIdle) {
    Make(R"({"HQ":{"UseHQShortLink":1}})");
    EXPECT_EQ(core.sessions.byName.count("ShortLink_Balance"), 1u);
    QuoteJob* slow = Quote();
    Send(slow);
    Answer(slow, 400);
    ASSERT_TRUE(service->WeakNetwork());

    QuoteJob* job = Quote();
    Send(job);
    EXPECT_EQ(job->executes, 0) << "not on the main session";
    ASSERT_EQ(service->Links(), 1u);
    QuoteSession& link = *links.back();
    EXPECT_EQ(link.name, "XXXXXX_ShortLink_0");
    EXPECT_EQ(link.clusterId, "1000");
    EXPECT_EQ(link.refs, 1) << "the manager lends its session: the link holds a reference of its own";
    // The copy went out on the link's own connection, with the request of the main job.
    QuoteJob* copy = link.lastCreated;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->executes, 1);
    EXPECT_EQ(copy->integer("NoTouch"), 1);
    EXPECT_EQ(copy->body(), job->body());

    // The link answers: the main job gets the copy's answer on the main session.
    const size_t before = session.events.size();
    copy->body() = HQInfoAnswer("600000", 1, {}).vec();
    LinkMessage(link, 16, copy);
    ASSERT_EQ(session.events.size(), before + 1);
    EXPECT_EQ(session.events.back().second, job);
    EXPECT_EQ(job->body(), HQInfoAnswer("600000", 1, {}).vec());

    // Idle for 25 seconds: still kept; past that, closed; a closed link is deleted.
    clock->now += 25;
    core.Fire(service->TimerIds()[1]);
    EXPECT_EQ(link.exits, 0);
    clock->now += 1;
    core.Fire(service->TimerIds()[1]);
    EXPECT_EQ(link.exits, 1);
    link.connected = false;
    core.Fire(service->TimerIds()[1]);
    EXPECT_EQ(service->Links(), 0u);
    EXPECT_EQ(core.sessions.destroyed, std::vector<std::string>{"XXXXXX_ShortLink_0"});
    EXPECT_EQ(link.refs, 0) << "and gives it back before the manager ends the session";
}

TEST_F(MoreLink, LinkFailuresAnswerTheMainJobAndFourSwitchWeakModeOff) {
    Make(R"({"HQ":{"UseHQShortLink":1}})");
    QuoteJob* slow = Quote();
    Send(slow);
    Answer(slow, 400);
    // Links that never connect: each failure answers its job, four in a row end weak mode.
    for (int i = 0; i < 4; ++i) {
        QuoteJob* job = Quote();
        Send(job);
        QuoteSession& link = *links.back();
        ASSERT_EQ(link.name, "XXXXXX_ShortLink_" + std::to_string(i)) << "a new link each time";
        link.connectedOnce = false;
        if (i == 0) {
            LinkMessage(link, 18, nullptr);  // one link connects: the count starts over
            link.connected = true;
        }
        link.connected = false;
        LinkMessage(link, 20, nullptr);
        EXPECT_EQ(session.events.back().second, job);
        EXPECT_EQ(job->integer("ErrCode"), 20004);
        EXPECT_EQ(job->text("ErrInfo"), "短链接连接失败");
        Answer(job, 0);
        core.Fire(service->TimerIds()[1]);  // failed links are deleted
        EXPECT_EQ(service->WeakNetwork(), i < 3) << i;
    }
}

// A link's copy that ended in a failure is forgotten with it: a later job at the same address
// (here the very object, as an allocator that hands the memory out again gives) is a new job for
// the send window, not the dead copy that would pass straight to the main session.
TEST_F(MoreLink, AFailedLinksCopyIsNotTakenForALaterJob) {
    Make(R"({"HQ":{"UseHQShortLink":1}})");
    for (const int event : {20, 9}) {  // the link cannot connect; the link's session ends
        if (!service->WeakNetwork()) {  // a failed link may have ended weak mode
            QuoteJob* slow = Quote();
            Send(slow);
            Answer(slow, 400);
        }
        QuoteJob* job = Quote();
        const size_t before = links.size();
        Send(job);
        ASSERT_EQ(links.size(), before + 1) << event << ": the job goes on a new link";
        QuoteSession& link = *links.back();
        QuoteJob* copy = link.lastCreated;
        ASSERT_NE(copy, nullptr);
        copy->Set("AddRef");
        jobs.push_back(copy);
        link.connectedOnce = false;
        LinkMessage(link, event, nullptr);
        EXPECT_EQ(job->integer("ErrCode"), 20004) << event;
        Answer(job, 0);
        core.Fire(service->TimerIds()[1]);

        copy->ints_["ErrType"] = 0, copy->ints_["ErrCode"] = 0;
        EXPECT_EQ(Send(copy), 1) << event << ": queued as a job of the main session";
        Answer(copy, 0);
    }
}

TEST_F(MoreLink, ConfigurationAndShortLinkFunctions) {
    Make(R"({"HQ":{"UseHQShortLink":1,"ShortLink":{"ShortLinkFuncName":"VAD.*,HQ.GetList","SendPendingNumMax":7}}})");
    EXPECT_TRUE(service->Settings().reqLimit) << "short links limit requests";
    EXPECT_EQ(service->Settings().sendPendingNumMax, 7u);
    EXPECT_EQ(service->Settings().averageUseTime, 250);
    struct Case {
        const char* cls;
        const char* name;
        bool linkable;
    };
    const Case cases[] = {{"CTAJob_InetTQL", "VAD:QueryVer", true}, {"CTAJob_InetTQL", "HQ.GetList", true},
                          {"CTAJob_InetTQL", "HQ.Other", false},    {"CTAJob_InetTQL", "VADX.Query", false},
                          {"CTAJob_Redirect", "VAD.QueryVer", false}};
    for (const Case& c : cases) {
        QuoteJob* job = new QuoteJob(c.cls);
        job->texts_["Name"] = c.name;
        jobs.push_back(job);
        EXPECT_EQ(service->IsShortLinkFunc(job), c.linkable) << c.name;
    }
}

TEST_F(MoreLink, SwitchedOffEverythingPasses) {
    Make("{}");
    EXPECT_EQ(service->SetValue("OneStockStart", "600000", 1), 1);
    EXPECT_EQ(service->SetValue("OneStockEnd", "600000", 1), 1);
    EXPECT_EQ(Send(Quote()), 0);
    EXPECT_TRUE(core.timers.empty());
}

TEST(ShortLinkHost, ARandomHostOfTheClusterFromTheEngineConfiguration) {
    struct Case {
        const char* xml;
        std::set<std::string> hosts;
    };
    const Case cases[] = {
        {R"(<Config><TAEngine><ClusterGroup><Cluster ID="1000" Name="hq"><Host ID="7"/></Cluster>)"
         R"(</ClusterGroup></TAEngine></Config>)",
         {"7"}},
        // Another attribute first, single quotes, spaces around the equals sign.
        {R"(<Config><TAEngine><ClusterGroup><Cluster Name='hq'  ID = '1000' ><Host Name="a" ID='12'/>)"
         R"(<Host ID="13"></Host></Cluster></ClusterGroup></TAEngine></Config>)",
         {"12", "13"}},
        // The cluster is found by its own id, not by one that starts alike or sits elsewhere.
        {R"(<Config><TAEngine><Other><Cluster ID="1000"><Host ID="1"/></Cluster></Other><ClusterGroup>)"
         R"(<Cluster ID="10000"><Host ID="2"/></Cluster><Cluster ID="1000"><Note ID="3"/><Host ID="4"/></Cluster>)"
         R"(</ClusterGroup></TAEngine></Config>)",
         {"4"}},
        {R"(<Config><TAEngine><ClusterGroup><Cluster ID="1000"/></ClusterGroup></TAEngine></Config>)", {""}},
        {R"(<Config><TAEngine><ClusterGroup><Cluster ID="2"><Host ID="5"/></Cluster></ClusterGroup></TAEngine></Config>)",
         {""}},
        // A host id that is no number in range names no host.
        {R"(<Config><TAEngine><ClusterGroup><Cluster ID="1000"><Host ID="x"/><Host ID="99999999999"/>)"
         R"(<Host ID="6"/></Cluster></ClusterGroup></TAEngine></Config>)",
         {"6"}},
        {"not xml", {""}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.hosts.count(qm::RandomClusterHost(c.xml, "1000")), 1u) << c.xml;
}

TEST(ShortLinkCopies, RequestsAndAnswersCarryOver) {
    QuoteJob* main = QuoteJob::Redirect(4650, {1, 2, 3});
    main->ints_["Target"] = 1;
    QuoteJob* copy = new QuoteJob("CTAJob_Redirect");
    qm::CopyJobRequest(main, copy);
    EXPECT_EQ(copy->integer("ReqNo"), 4650);
    EXPECT_EQ(copy->integer("Target"), 1);
    EXPECT_EQ(copy->body(), (std::vector<uint8_t>{1, 2, 3}));
    QuoteJob* tql = new QuoteJob("CTAJob_InetTQL");
    tql->texts_["Name"] = "HQ.GetList";
    QuoteJob* tqlCopy = new QuoteJob("CTAJob_InetTQL");
    qm::CopyJobRequest(tql, tqlCopy);
    EXPECT_EQ(tqlCopy->text("Name"), "HQ.GetList");

    copy->body() = {9, 9};
    copy->ints_["ErrCode"] = 7;
    copy->texts_["ErrInfo"] = "busy";
    qm::CopyJobAnswer(copy, main);
    EXPECT_EQ(main->integer("ErrCode"), 7);
    EXPECT_EQ(main->text("ErrInfo"), "busy");
    EXPECT_TRUE(main->body().empty()) << "an error carries no body";
    for (QuoteJob* j : {main, copy, tql, tqlCopy}) j->Release();
}

}  // namespace
}  // namespace quote_test
