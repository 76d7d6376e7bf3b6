/*
 * Drives CTAEngine through its Engine facade: reading the XML configuration, options passed as
 * variable arguments, named job queues, pooled jobs, and start and stop. A fixture opens a log in
 * a temporary directory, and tests read that file back to check messages. The jobs fixture adds a
 * registered client and job class and a started engine, so jobs can be created, posted to the
 * default queue and collected from whichever queue they belong to. References are counted by hand
 * throughout, and several tests end by checking that the count or the pool is back where it began.
 */
#include "taapi/TAEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "taapi/Engine.h"
#include "taapi/TAPrintLog.h"
#include "tests/taapi/JobTestFamily.h"
#include "tests/taapi/TaapiTestUtil.h"
#include "tests/taapi/TestFamily.h"

namespace {

using qor::taapi::CTASkepJobQueue;
using qor::taapi::IJob;
using qor::taapi::IJobQueue;
using taapi_test::ReadFile;
using taapi_test::TempDir;
using taapi_test::TestClient;
using taapi_test::TestJob;

class TAEngineTest : public ::testing::Test {
protected:
    // The log is shared by the whole process, so one left open is closed before this test's file
    // is opened. Level 5 is also what the option test puts back after changing it.
    void SetUp() override {
        TAPrintLogClose();
        TAPrintLogOpen(logPath().c_str(), 5, FALSE, 1 << 24);
    }
    // The facade goes before the log closes, so the engine can still write while it ends. The
    // directory is a member and is removed later, when the fixture is destroyed.
    void TearDown() override {
        if (facade) facade->Release();
        TAPrintLogClose();
    }
    std::string logPath() const { return dir / "taapi.log"; }
    std::string log() const { return ReadFile(logPath()); }

    // Overwrites facade without releasing the old one, so a test that calls this twice must
    // release and clear it in between. An empty text is passed as null with length 0. The returned
    // engine belongs to the facade and is not released separately.
    CTAEngine* Create(const std::string& xml) {
        facade = CTAEngine::CreateInstance(xml.empty() ? nullptr : xml.c_str(), static_cast<int>(xml.size()),
                                           dir.path().c_str(), "");
        return facade->GetEngine();
    }

    TempDir dir;
    qor::taapi::Engine* facade = nullptr;
};

TEST_F(TAEngineTest, DefaultsWithoutTAEngineElement) {
    // No text at all and a text without a TAEngine element must give the same defaults.
    for (std::string xml : {std::string(), std::string("<Root><Other/></Root>")}) {
        CTAEngine* engine = Create(xml);
        const CTAEngineConfig& c = engine->Config();
        EXPECT_EQ(c.nThreadNum, 1u);
        EXPECT_EQ(c.nJobTimeout, 15000);
        EXPECT_EQ(c.nProxyPort, 80);
        EXPECT_EQ(c.nQorProxyPort, 443);
        EXPECT_EQ(c.nCompressMinSize, 1024);
        EXPECT_EQ(c.nHeartBeatTimeSpan, 20);
        EXPECT_EQ(c.nCodePageTerminal, 936);
        EXPECT_EQ(c.nAckSegmentSize, 0xFFFFFFFFu);
        EXPECT_TRUE(c.bNodelay);
        EXPECT_TRUE(c.bProxyDNS);
        EXPECT_TRUE(c.bSSLBalance);
        EXPECT_EQ(engine->m_PeerOpt.nSendSegment, 4096);
        // Index 1 of the proxy arrays is the QorProxy entry, hence 443 and not the 80 of the
        // ordinary proxy at index 0.
        EXPECT_EQ(engine->m_PeerOpt.proxy.nPort[1], 443);
        EXPECT_EQ(engine->Clusters().Size(), 0u);
        facade->Release();
        // Without this, TearDown would release the last facade a second time.
        facade = nullptr;
    }
}

TEST_F(TAEngineTest, ReadsCoreSettingsByType) {
    CTAEngine* engine = Create(
        "<Config><TAEngine>"
        "<CoreThread ThreadNum=\"0x2\"/><CoreTimeout JobTimeout=\"9000\"/>"
        "<TCP Linger=\"yes\" Nodelay=\"0\"/><Proxy Type=\"2\" Server=\"127.0.0.1\" Port=\"70000\" "
        "Password=\"this-password-is-longer-than-31-chars\"/>"
        "<CodePage Neutral=\"950\"/><HeartBeat TimeSpan=\"1\" OnIdle=\"FALSE\"/>"
        "</TAEngine></Config>");
    const CTAEngineConfig& c = engine->Config();
    EXPECT_EQ(c.nThreadNum, 2u);
    EXPECT_EQ(c.nJobTimeout, 9000);
    EXPECT_TRUE(c.bLinger);
    EXPECT_FALSE(c.bNodelay);
    EXPECT_EQ(c.nProxyType, 2);
    EXPECT_STREQ(c.szProxyServer, "127.0.0.1");
    // Just the low 16 bits are compared: 70000 - 65536 = 4464.
    EXPECT_EQ(static_cast<uint16_t>(c.nProxyPort), 70000 & 0xFFFF);
    // The 37 characters given are cut to 31.
    EXPECT_EQ(std::strlen(c.szProxyPassword), 31u);
    EXPECT_EQ(c.nCodePageTerminal, 950);  // Terminal takes Neutral's value
    EXPECT_EQ(c.nHeartBeatTimeSpan, 1);
    EXPECT_FALSE(c.bOnIdle);
    // The settings must also reach m_PeerOpt, not just Config.
    EXPECT_EQ(engine->m_PeerOpt.bLinger, 1);
    EXPECT_STREQ(engine->m_PeerOpt.proxy.szServer[0], "127.0.0.1");
}

// Of the four clusters here two survive, ids 1 and 2: the repeated id and the missing id are
// dropped. Cluster 1 likewise keeps one host of three. DefHost names host 2, which does not exist,
// and is still stored as given.
constexpr const char* kClusters =
    "<Config><TAEngine><ClusterGroup>"
    "<Cluster ID=\"1\" Name=\"trade\" DefHost=\"2\" Balance=\"YES\" OnlyMathYYS=\"YES\" OnlyMatchYYS=\"NO\" "
    "MatchYYSWeight=\"7\">"
    "<Host ID=\"1\" Name=\"a\" Addr=\"127.0.0.1\" Port=\"7708\" CN=\"3\" UseIPV6=\"true\" PKIType=\"2\"/>"
    "<Host ID=\"1\" Name=\"dup\"/>"
    "<Host Name=\"no id\"/>"
    "</Cluster>"
    "<Cluster ID=\"1\" Name=\"second\"/>"
    "<Cluster Name=\"no id\"/>"
    "<Cluster ID=\"2\" Name=\"quotes\"/>"
    "</ClusterGroup></TAEngine></Config>";

TEST_F(TAEngineTest, ClusterGroupKeepsTheFirstOfDuplicateIds) {
    CTAEngine* engine = Create(kClusters);
    ASSERT_EQ(engine->Clusters().Size(), 2u);
    CTACluster* trade = engine->FindCluster(1);
    ASSERT_NE(trade, nullptr);
    EXPECT_STREQ(trade->m_strName, "trade");
    EXPECT_EQ(trade->m_nDefHost, 2);
    EXPECT_TRUE(trade->m_bBalance);
    EXPECT_FALSE(trade->m_bOnlyMatchYYS);  // the later spelling wins
    EXPECT_EQ(trade->m_nMatchYYSWeight, 7);
    ASSERT_EQ(trade->m_hosts.size(), 1u);
    const CTAHost& host = trade->m_hosts.front();
    EXPECT_STREQ(host.m_strName, "a");
    EXPECT_EQ(host.m_wPort, 7708);
    EXPECT_EQ(host.m_nCN, 3);
    EXPECT_TRUE(host.m_bUseIPV6);
    EXPECT_EQ(host.m_nPKIType, 2);
}

// An update does not edit a cluster in place. The entry with id 1 is retired and a new one
// appended, so the two clusters become three, and the old pointer can still be read and shows id
// -1. This differs from the first reading, where the later duplicate is ignored.
TEST_F(TAEngineTest, ConfigXmlRetiresAndAppendsClustersAndRereadsProxies) {
    CTAEngine* engine = Create(kClusters);
    CTACluster* old = engine->FindCluster(1);
    std::string update =
        "<XML><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"new\" SSLBalance=\"YES\">"
        "<Host ID=\"5\" Addr=\"127.0.0.1\" Port=\"7709\"/></Cluster></ClusterGroup>"
        "<QorProxy Type=\"1\" Server=\"127.0.0.1\" Port=\"8443\"/></TAEngine></XML>";
    EXPECT_EQ(facade->Set("ConfigXml", update.c_str(), static_cast<int>(update.size())), 0);
    EXPECT_EQ(engine->Clusters().Size(), 3u);
    EXPECT_EQ(old->m_nID, -1);
    CTACluster* fresh = engine->FindCluster(1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->m_strName, "new");
    EXPECT_FALSE(fresh->m_bSSLBalance);  // only Name, DefHost and Balance are read by an update
    EXPECT_EQ(fresh->m_hosts.front().m_wPort, 7709);
    EXPECT_EQ(engine->m_PeerOpt.proxy.nPort[1], 8443);
    EXPECT_EQ(engine->m_PeerOpt.proxy.naType[1], 1);
}

TEST_F(TAEngineTest, SetOptionsThroughTheVariableArguments) {
    CTAEngine* engine = Create("");
    uint16_t port = 3128;  // promoted to int on the way
    BOOL auth = TRUE;
    // Nothing checks variable arguments against the option's name, so their order and types must
    // match what the option reads: type, server, port, authentication, user, password, proxy DNS,
    // exclusions.
    EXPECT_EQ(facade->Set("ProXY", 1, "127.0.0.1", port, auth, "ann", "pw", 0, "localhost"), 0);
    const PROXYOPTIONS& p = engine->m_PeerOpt.proxy;
    EXPECT_EQ(p.naType[0], 1);
    EXPECT_STREQ(p.szServer[0], "127.0.0.1");
    EXPECT_EQ(p.nPort[0], 3128);
    EXPECT_EQ(p.bAuth[0], 1);
    EXPECT_STREQ(p.szUser[0], "ann");
    EXPECT_STREQ(p.szPassword[0], "pw");
    EXPECT_EQ(p.bProxyDNS, 0);
    EXPECT_STREQ(p.szExclude, "localhost");

    std::string longDomain(200, 'd');
    // ProXYEx takes a domain between the password and the DNS flag. A null server is stored as an
    // empty string, replacing the earlier address, and the 200 character domain is cut to 127.
    EXPECT_EQ(facade->Set("ProXYEx", 2, nullptr, 8080, 0, "", "", longDomain.c_str(), 1, ""), 0);
    EXPECT_STREQ(p.szServer[0], "");
    EXPECT_EQ(std::strlen(p.szDomain), 127u);
    EXPECT_EQ(p.bProxyDNS, 1);

    // This option takes three values and writes index 1, the same entry that the QorProxy element
    // fills.
    EXPECT_EQ(facade->Set("QORProXY", 3, "127.0.0.1", 9443), 0);
    EXPECT_EQ(p.naType[1], 3);
    EXPECT_EQ(p.nPort[1], 9443);

    EXPECT_EQ(facade->Set("LogLv", 4), 0);
    EXPECT_EQ(TAPrintLogGetLevel(), 4);
    // Back to the fixture's level before the next check looks for an [I] line in the log.
    TAPrintLogSetLevel(5);

    EXPECT_EQ(facade->Set("NoSuchOption", 1), -1);
    EXPECT_NE(log().find(" [I]CTAEngine::_set NOT FOUND NoSuchOption"), std::string::npos);
    // The proxy password never reaches the log.
    EXPECT_EQ(log().find("pw\""), std::string::npos);
}

TEST_F(TAEngineTest, GetValues) {
    Create("");
    // The starting values differ from the expected results, so a Get that writes nothing is
    // noticed. The option's name decides what the pointer must point to: an int for the numbers, a
    // const char* for ObjClsName.
    int version = 0, status = -1, size = 0, users = -1;
    const char* cls = nullptr;
    facade->Get("Version", &version);
    facade->Get("Status", &status);
    facade->Get("ReqBufSize", &size);
    facade->Get("UserCount", &users);
    facade->Get("ObjClsName", &cls);
    EXPECT_EQ(version, 10100010);
    EXPECT_EQ(status, 0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(users, 0);
    EXPECT_STREQ(cls, "CTAEngine");
    int untouched = 77;
    facade->Get("Nothing", &untouched);
    EXPECT_EQ(untouched, 77);
    EXPECT_NE(log().find("CTAEngine::_get NOT FOUND Nothing"), std::string::npos);
}

int g_notified = 0;
void CountEngineNotify(void* data) { ++*static_cast<int*>(data); }
void OtherNotify(void*) { g_notified += 100; }

// Creating or querying a named queue adds a reference that the caller must release. Here the count
// goes 1, 2, 3, falls to 1 after two releases, rises to 2 with the next query and reaches 0 at the
// end. The engine's map holds no counted reference of its own, which is why the name is gone after
// that.
TEST_F(TAEngineTest, QueuesByName) {
    CTAEngine* engine = Create("");
    EXPECT_EQ(facade->QueryJobQueue(nullptr), static_cast<IJobQueue*>(engine->DefaultQueue()));
    EXPECT_EQ(engine->DefaultQueue()->GetRefCount(), 1u);
    EXPECT_EQ(facade->QueryJobQueue("Sync"), nullptr);
    // A queue cannot be created without a name; a null name is accepted by QueryJobQueue alone,
    // for the default queue.
    EXPECT_EQ(facade->CreateJobQueue(nullptr, nullptr, nullptr, FALSE, TRUE), nullptr);

    int count = 0;
    IJobQueue* sync = facade->CreateJobQueue("Sync", &CountEngineNotify, &count, FALSE, TRUE);
    ASSERT_NE(sync, nullptr);
    // The name already exists, so the flags asked for here are ignored and the queue stays
    // synchronous and unmerged, as first created.
    IJobQueue* again = facade->CreateJobQueue("Sync", &OtherNotify, nullptr, TRUE, FALSE);
    EXPECT_EQ(again, sync);
    auto* queue = dynamic_cast<CTASkepJobQueue*>(sync);
    EXPECT_TRUE(queue->IsSynchronous());
    EXPECT_FALSE(queue->DidMerge());
    EXPECT_EQ(queue->GetRefCount(), 2u);
    EXPECT_EQ(facade->QueryJobQueue("Sync"), sync);
    EXPECT_EQ(queue->GetRefCount(), 3u);

    EXPECT_EQ(sync->Set("JobNotify", &OtherNotify, nullptr), 0);  // the first callback stays
    const char* name = nullptr;
    sync->Get("ObjClsName", &name);
    EXPECT_STREQ(name, "CTASkepJobQueue");

    sync->Release();
    sync->Release();
    EXPECT_EQ(facade->QueryJobQueue("Sync"), sync);
    sync->Release();
    sync->Release();  // the last reference: the queue leaves the map
    EXPECT_EQ(facade->QueryJobQueue("Sync"), nullptr);
}

class TAEngineJobsTest : public TAEngineTest {
protected:
    // The client and job classes are registered before StartupEx, and the default queue's callback
    // is set to count into notified. When an ASSERT stops this halfway, the test body is skipped
    // but TearDown still runs, which is why it checks client for null.
    void SetUp() override {
        TAEngineTest::SetUp();
        engine = Create(kClusters);
        ASSERT_TRUE(engine->RegisterClient(RTCLASS(TestClient)));
        ASSERT_TRUE(engine->AddJobClass("TestJob", RTCLASS(TestJob)));
        client = engine->CreateClientObject(RTCLASS(TestClient));
        ASSERT_NE(client, nullptr);
        facade->Set("JobNotify", &CountEngineNotify, &notified);
        char message[128] = {};
        ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
    }
    // The engine is stopped and cleaned up before the client and the facade are released. ShutDown
    // may run here for the second time, since the timed job test has already called it, so
    // repeating it has to be harmless.
    void TearDown() override {
        facade->ShutDown(1);
        facade->ClearupEx();
        // The qualified name calls CSkepClient's own Release directly, without virtual dispatch.
        if (client) client->CSkepClient::Release(nullptr, 0);
        TAEngineTest::TearDown();
    }
    // The caller owns one reference and gives it back with ToIJob()->Release(). A failed CreateJob
    // stays null through the cast.
    TestJob* NewJob(IJobQueue* queue = nullptr) {
        IJob* job = facade->CreateJob(client->ToIClient(), "TestJob", 3, 0, nullptr, queue);
        return dynamic_cast<TestJob*>(job);
    }
    THeapList* jobPool() { return engine->JobPools().Find(RTCLASS(TestJob)); }

    CTAEngine* engine = nullptr;
    CTAClient* client = nullptr;
    int notified = 0;
};

TEST_F(TAEngineJobsTest, CreateJobFindsClassesExactly) {
    EXPECT_EQ(facade->CreateJob(nullptr, "TestJob", 0, 0, nullptr, nullptr), nullptr);
    // This has to be checked before the next call, because the log accumulates and that call
    // writes the same message.
    EXPECT_EQ(log().find("Job Is Not Exist"), std::string::npos);  // a null client logs nothing
    // The class name is compared with case, so testjob does not find TestJob.
    EXPECT_EQ(facade->CreateJob(client->ToIClient(), "testjob", 0, 0, nullptr, nullptr), nullptr);
    EXPECT_NE(log().find("CTAEngine::CreateJob Job Is Not Exist testjob"), std::string::npos);
    // A row of the table whose class is not part of this build cannot be made.
    EXPECT_EQ(facade->CreateJob(client->ToIClient(), "CTAJob_TC50_Login", 0, 0, nullptr, nullptr), nullptr);
    EXPECT_NE(log().find("CTAEngine::CreateJob Job Is Not Exist CTAJob_TC50_Login"), std::string::npos);
    EXPECT_FALSE(engine->AddJobClass("TestJob", RTCLASS(TestJob)));  // double registration
}

TEST_F(TAEngineJobsTest, JobsComeFromAndReturnToTheirPool) {
    TestJob* job = NewJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->CTAJob::GetJobType(), 3u);
    EXPECT_EQ(job->GetOwnerClient(), client);
    EXPECT_TRUE(job->IsKindOf(RTCLASS(CTAJob)));
    EXPECT_TRUE(job->IsKindOf(RTCLASS(CRTObject)));
    EXPECT_FALSE(job->IsKindOf(RTCLASS(CTAClient)));
    EXPECT_EQ(jobPool()->GetUsedCount(), 1);
    job->ToIJob()->Release();
    EXPECT_EQ(jobPool()->GetUsedCount(), 0);
    // Units of 1024 bytes get the full 16 per block, while units of 614400 bytes are cut to one.
    // Even a size of 0 gives one, never an empty block.
    EXPECT_EQ(CTAClassPools::UnitsPerBlock(600 * 1024, 16), 1);
    EXPECT_EQ(CTAClassPools::UnitsPerBlock(1024, 16), 16);
    EXPECT_EQ(CTAClassPools::UnitsPerBlock(0, 16), 1);
}

TEST_F(TAEngineJobsTest, JobWithoutQueueGoesToTheDefaultQueueAndItsCallback) {
    TestJob* job = NewJob();
    engine->DefaultQueue()->PostQueuedCompletionJob(job);
    EXPECT_EQ(notified, 1);
    int error = -1;
    // Peeking leaves the job in the queue, so GetCompletedJob returns the same one afterwards.
    // Both calls hand out a reference of their own, and the job returns to its pool only after
    // these and the creator's are released.
    IJob* done = engine->DefaultQueue()->PeekCompletedJob();
    EXPECT_EQ(done, static_cast<IJob*>(job));
    done->Release();
    done = engine->DefaultQueue()->GetCompletedJob(0, &error);
    EXPECT_EQ(done, static_cast<IJob*>(job));
    EXPECT_EQ(error, 0);
    done->Release();
    // With a timeout of 0 an empty queue answers at once with null and error 17010.
    EXPECT_EQ(engine->DefaultQueue()->GetCompletedJob(0, &error), nullptr);
    EXPECT_EQ(error, 17010);
    job->ToIJob()->Release();
    EXPECT_EQ(jobPool()->GetUsedCount(), 0);
}

TEST_F(TAEngineJobsTest, JobWithARegisteredQueueGoesThere) {
    int queued = 0;
    IJobQueue* mine = facade->CreateJobQueue("Mine", &CountEngineNotify, &queued, FALSE, FALSE);
    TestJob* job = NewJob(mine);
    EXPECT_EQ(job->GetJobQueue(), mine);
    // Completion is posted to the default queue, which passes the job on to the queue it was
    // created with. That is why queued rises and notified stays 0.
    engine->DefaultQueue()->PostQueuedCompletionJob(job);
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(notified, 0);
    int error = 0;
    IJob* done = mine->GetCompletedJob(0, &error);
    ASSERT_EQ(done, static_cast<IJob*>(job));
    done->Release();
    job->ToIJob()->Release();
    mine->Release();
    EXPECT_EQ(jobPool()->GetUsedCount(), 0);
}

TEST_F(TAEngineJobsTest, SynchronousQueueWakesTheWaitingCallInsteadOfQueueing) {
    int called = 0;
    IJobQueue* syncQueue = facade->CreateJobQueue("Sync", &CountEngineNotify, &called, FALSE, TRUE);
    auto* sync = dynamic_cast<CTASkepJobQueue*>(syncQueue);
    TestJob* first = NewJob(syncQueue);
    TestJob* second = NewJob(syncQueue);
    // BeginSyncCall makes the job the queue's current one, and a second is refused until that job
    // completes. WaitSyncCall(0) then just reports that it has not.
    ASSERT_TRUE(sync->BeginSyncCall(first));
    EXPECT_FALSE(sync->BeginSyncCall(second));  // one synchronous call at a time
    EXPECT_FALSE(sync->WaitSyncCall(0));
    // Posting happens before the wait, on the same thread, so the wake-up has to be remembered
    // until WaitSyncCall asks for it.
    engine->DefaultQueue()->PostQueuedCompletionJob(first);
    EXPECT_TRUE(sync->WaitSyncCall(1000));
    EXPECT_EQ(sync->GetSyncJob(), nullptr);
    EXPECT_EQ(sync->Size(), 0u);
    EXPECT_EQ(called, 0);
    // A job that is not the current one is queued as usual.
    engine->DefaultQueue()->PostQueuedCompletionJob(second);
    EXPECT_EQ(sync->Size(), 1u);
    EXPECT_EQ(called, 1);
    // The second job is still queued; the queue lets go of it before the test gives up its own
    // references.
    sync->Clear();
    first->ToIJob()->Release();
    second->ToIJob()->Release();
    syncQueue->Release();
}

TEST_F(TAEngineJobsTest, AnAsynchronousQueueQueuesItsJobAndTakesTheNext) {
    int called = 0;
    IJobQueue* mine = facade->CreateJobQueue("Async", &CountEngineNotify, &called, FALSE, FALSE);
    auto* queue = dynamic_cast<CTASkepJobQueue*>(mine);
    TestJob* first = NewJob(mine);
    TestJob* second = NewJob(mine);
    ASSERT_TRUE(queue->BeginSyncCall(first));
    EXPECT_FALSE(queue->BeginSyncCall(second));  // while the first runs
    engine->DefaultQueue()->PostQueuedCompletionJob(first);
    // On an asynchronous queue completion alone frees the current place, with no WaitSyncCall
    // needed, so the second job can begin.
    EXPECT_EQ(queue->GetSyncJob(), nullptr);
    EXPECT_EQ(queue->Size(), 1u);  // delivered, not handed to a waiting caller
    EXPECT_EQ(called, 1);
    EXPECT_TRUE(queue->BeginSyncCall(second));
    engine->DefaultQueue()->PostQueuedCompletionJob(second);
    EXPECT_EQ(queue->Size(), 2u);
    queue->Clear();
    first->ToIJob()->Release();
    second->ToIJob()->Release();
    mine->Release();
}

// The callback is a plain function pointer and cannot capture, so the events go into a global that
// the test clears before registering it.
std::vector<std::string> g_events;
void RecordEvent(void*, int, const char* event, void*) { g_events.push_back(event); }

TEST_F(TAEngineJobsTest, StartupAndShutDownDeliverTimedJobsAfterTellingTheRelationModule) {
    int status = 0;
    facade->Get("Status", &status);
    EXPECT_EQ(status, 1);
    g_events.clear();
    facade->Set("ClientNotify", &RecordEvent);
    TestJob* timed = NewJob();
    // The job is due in an hour and cannot fall due during the test. The one notification counted
    // below therefore comes from ShutDown delivering it early.
    EXPECT_TRUE(engine->AddTimedJob(timed, time(nullptr) + 3600));
    EXPECT_FALSE(engine->AddTimedJob(nullptr, 0));
    EXPECT_EQ(engine->TimedJobCount(), 1u);
    facade->ShutDown(1);
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ(g_events.front(), "ShutDown");
    EXPECT_EQ(engine->TimedJobCount(), 0u);
    EXPECT_EQ(notified, 1);
    facade->Get("Status", &status);
    EXPECT_EQ(status, 0);
    timed->ToIJob()->Release();
}

// A connected client and its peer hold each other, and each holds the engine, until the clean-up
// parts them: a host that releases the engine without the whole stop (ShutDown, then ClearupEx)
// must not leave the engine, its clients and its threads behind.
using TAEngineLifeTest = taapi_test::EngineJobTest;

TEST_F(TAEngineLifeTest, ReleasingTheEngineEndsWhatTheHostLeftRunning) {
    using taapi_test::LinkClient;
    // The counter is shared by the process, so the cases compare with its value at the start and
    // not with 0.
    const int before = LinkClient::alive.load();
    struct Case {
        bool shutDown, clearUp;
    };
    // The cases run from the whole stop, through ShutDown alone, to neither call, where Release
    // has to do all the work.
    for (Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "ShutDown " << c.shutDown << ", ClearupEx " << c.clearUp);
        StartEngine();
        ASSERT_TRUE(Connect(client));
        // The host's own references go first, so whatever still keeps the client alive afterwards
        // is held inside the engine.
        sync->Release();
        defaultQueue->Release();
        client->CSkepClient::Release(nullptr, 0);
        sync = defaultQueue = nullptr;
        client = nullptr;
        if (c.shutDown) facade->ShutDown(1);
        if (c.clearUp) facade->ClearupEx();
        facade->Release();
        facade = nullptr;
        engine = nullptr;
        // The count is read straight after Release without waiting, so the clean-up must be
        // complete when that call returns.
        EXPECT_EQ(LinkClient::alive.load(), before);
    }
}

}  // namespace
