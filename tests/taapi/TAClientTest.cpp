/*
 * Tests a client through its engine: creation by type name on a cluster, named options, machine
 * information, route values with a lifetime, its peer, and the filter that can hold back finished
 * jobs. The fixture makes an engine for each test; NewClient then registers the classes and
 * creates the client. Start is needed only where jobs and notifications are involved, and TearDown
 * undoes just what was reached. Time is passed in as a number in the route tests, so they run
 * without waiting.
 */
#include "taapi/TAClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/Json.h"
#include "taapi/Engine.h"
#include "taapi/TAPeer.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "tests/taapi/TaapiTestUtil.h"
#include "tests/taapi/TestFamily.h"

namespace {

using qor::taapi::IJob;
using taapi_test::ReadFile;
using taapi_test::TempDir;
using taapi_test::TestClient;
using taapi_test::TestJob;

// The retired cluster comes first on purpose: falling back to the first entry would give -1, while
// the first active one is 4.
constexpr const char* kTwoClusters =
    "<Config><TAEngine><ClusterGroup>"
    "<Cluster ID=\"-1\" Name=\"retired\"/>"
    "<Cluster ID=\"4\" Name=\"trade\"><Host ID=\"1\" Name=\"a\" Addr=\"127.0.0.1\" Port=\"7708\"/></Cluster>"
    "<Cluster ID=\"9\" Name=\"quotes\"/>"
    "</ClusterGroup></TAEngine></Config>";

// Counts into a plain int, so the registered pointer must be that of notified and not of an
// atomic.
void CountClientNotify(void* data) { ++*static_cast<int*>(data); }

class TAClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        TAPrintLogClose();
        TAPrintLogOpen(logPath().c_str(), 5, FALSE, 1 << 24);
        Create(kTwoClusters);
    }
    void TearDown() override {
        // Shutdown runs only after a successful start. The client is given back before the engine
        // that made it, and the log closes last.
        if (started) {
            facade->ShutDown(1);
            facade->ClearupEx();
        }
        if (client) client->CSkepClient::Release(nullptr, 0);
        if (facade) facade->Release();
        TAPrintLogClose();
    }
    void Create(const std::string& xml) {
        // SetUp has already made an engine, so a test with its own configuration replaces it here.
        // It must do so before NewClient, because a client belongs to the engine that created it.
        if (facade) facade->Release();
        // An empty text is passed as null with length 0, which gives an engine without clusters.
        facade = CTAEngine::CreateInstance(xml.empty() ? nullptr : xml.c_str(), static_cast<int>(xml.size()),
                                           dir.path().c_str(), "");
        engine = facade->GetEngine();
    }
    void NewClient() {
        // Both classes must be known before they are asked for by name: the client class just
        // below, the job class in a later CreateJob or JobFilter.
        ASSERT_TRUE(engine->SetClientClass("CT_INET", RTCLASS(TestClient)));
        ASSERT_TRUE(engine->AddJobClass("TestJob", RTCLASS(TestJob)));
        client = CTAClient::FromIClient(facade->CreateClient("CT_INET", 0));
        ASSERT_NE(client, nullptr);
    }
    void Start() {
        facade->Set("JobNotify", &CountClientNotify, &notified);
        char message[128] = {};
        ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
        // Set last, so a failed startup leaves it false and TearDown skips the shutdown.
        started = true;
    }
    std::string logPath() const { return dir / "taapi.log"; }
    std::string log() const { return ReadFile(logPath()); }

    TempDir dir;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    CTAClient* client = nullptr;
    bool started = false;
    int notified = 0;
};

TEST_F(TAClientTest, CreateClientByTypeNameOnAnActiveCluster) {
    // Two failures with different log lines: a type name the engine does not know, and a known one
    // with no class bound to it.
    EXPECT_EQ(facade->CreateClient("CT_UNKNOWN", 4), nullptr);
    EXPECT_NE(log().find("CTAEngine::CreateClient Client Is Not Exist CT_UNKNOWN"), std::string::npos);
    // A known type whose family is not part of this build.
    EXPECT_EQ(facade->CreateClient("CT_RPC", 4), nullptr);
    EXPECT_NE(log().find("CTAEngine::CreateClient FAILED CT_RPC"), std::string::npos);
    EXPECT_FALSE(engine->SetClientClass("CT_OTHER", RTCLASS(TestClient)));

    NewClient();
    EXPECT_FALSE(engine->SetClientClass("CT_INET", RTCLASS(TestClient)));  // bound once
    EXPECT_EQ(client->GetClusterId(), 4u);  // unknown id 0: the first cluster not retired
    // Numbers are given in order of creation; the failed attempts above used none up.
    EXPECT_EQ(client->GetNumber(), 1u);
    EXPECT_EQ(client->GetJobTimeout(), 15000u);
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
    CTAClient* quotes = engine->CreateClient("CT_INET", 9);
    ASSERT_NE(quotes, nullptr);
    EXPECT_EQ(quotes->GetClusterId(), 9u);
    EXPECT_EQ(quotes->GetNumber(), 2u);
    // The largest int, so a client that is not connected ranks behind any with a smaller load when
    // loads are compared.
    EXPECT_EQ(quotes->GetLoad(), 0x7FFFFFFF);
    EXPECT_FALSE(quotes->IsReady());
    // TearDown releases only the fixture's client, so this second one is given back here.
    quotes->ToIClient()->Release();
}

TEST_F(TAClientTest, CreateClientWithoutClustersGivesNothing) {
    Create("");
    ASSERT_TRUE(engine->SetClientClass("CT_INET", RTCLASS(TestClient)));
    // With no cluster to place the client on, the result is null and the failure line of an
    // unbound type is not written.
    EXPECT_EQ(facade->CreateClient("CT_INET", 1), nullptr);
    EXPECT_EQ(log().find("CTAEngine::CreateClient FAILED"), std::string::npos);
}

// These two differ only so that their addresses can be told apart; no job runs through them here.
int KeepGoing(void*, IJob*, IJob**) { return 0; }
int PassOn(void*, IJob*, IJob**) { return kTAFilterPass; }

TEST_F(TAClientTest, NamedOptions) {
    NewClient();
    qor::taapi::IClient* c = client->ToIClient();

    // Setting this option toggles: the first call adds the class, the second removes it, and an
    // unknown name changes nothing.
    c->Set("JobFilter", "TestJob");
    EXPECT_TRUE(client->IsJobFilterClass(RTCLASS(TestJob)));
    c->Set("JobFilter", "TestJob");  // the same name again takes the class out
    EXPECT_FALSE(client->IsJobFilterClass(RTCLASS(TestJob)));
    c->Set("JobFilter", "NoSuchJob");
    EXPECT_FALSE(client->IsJobFilterClass(RTCLASS(TestJob)));

    int first = 0, second = 0;
    c->Set("JobFilterProc", &KeepGoing, &first);
    // A second procedure is ignored together with its data, so the pair read back below must both
    // be from the first call.
    c->Set("JobFilterProc", &PassOn, &second);  // the first procedure stays
    PFN_TA_JOB_FILTER proc = nullptr;
    void* data = nullptr;
    client->GetJobFilterProc(&proc, &data);
    EXPECT_EQ(proc, &KeepGoing);
    EXPECT_EQ(data, &first);

    c->Set("QSID", 77u, std::string(40, 'q').c_str());
    c->Set("UID", "user-1");
    // One byte more than the stated size of 3, so the last 'x' shows whether the call wrote past
    // its room. Two characters and a zero fit, and the size comes back as 2 without the zero.
    char uid[4] = {'x', 'x', 'x', 'x'};
    int size = 3;
    c->Get("UID", uid, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(std::string(uid, 4), std::string("us\0x", 4));  // cut, and always terminated

    c->Set("ClusterID", 9u);
    EXPECT_EQ(client->GetClusterId(), 9u);
    c->Set("ClusterID", 55u);  // unknown: unchanged
    // Host starts at 1 so that the 0 below proves it was written.
    uint32_t cluster = 0, host = 1;
    c->Get("ClusterID", &cluster, &host);
    EXPECT_EQ(cluster, 9u);
    EXPECT_EQ(host, 0u);

    c->Set("HaveBalance", 0);
    EXPECT_FALSE(client->HaveBalance());
    c->Set("JobTimeOut", 2500u);
    EXPECT_EQ(client->GetJobTimeout(), 2500u);
    int value = 42;
    c->Set("ClientData", &value);
    void* back = nullptr;
    c->Get("ClientData", &back);
    EXPECT_EQ(back, &value);
    void* owner = nullptr;
    c->Get("Engine", &owner);
    // The option hands out a void pointer to the IEngine part. The facade is converted to that
    // base first, since the two addresses need not be equal.
    EXPECT_EQ(owner, static_cast<qor::taapi::IEngine*>(facade));
    const char* name = nullptr;
    c->Get("ObjClsName", &name);
    EXPECT_STREQ(name, "TestClient");

    c->Set("Bogus", 1);
    c->Get("Bogus", &back);
    EXPECT_NE(log().find("CTAClient::_set NOT FOUND Bogus"), std::string::npos);
    EXPECT_NE(log().find("CTAClient::_get NOT FOUND Bogus"), std::string::npos);
}

TEST_F(TAClientTest, MachineInformationText) {
    NewClient();
    qor::taapi::IClient* c = client->ToIClient();
    char text[2048] = {};
    int size = sizeof(text);
    // Items arrive as JSON and are merged into fields separated by semicolons.
    c->Set("MachineInfoItem", "{\"OSUserName\":\"desk\",\"ProductId\":\"P1\"}");
    c->Get("MachineInfo", text, &size);
    std::string info(text, static_cast<size_t>(size));
    EXPECT_EQ(std::count(info.begin(), info.end(), ';'), 28);
    // The inner find gives the first semicolon, the outer one the second, so the name must start
    // right after two fields.
    EXPECT_EQ(info.rfind(";desk;"), info.find(';', info.find(';') + 1));  // third field
    EXPECT_NE(info.find(";P1;"), std::string::npos);
    // The machine id is 36 characters long, and the client's text must contain the very one the
    // engine holds.
    EXPECT_EQ(std::strlen(engine->MachineRecord().szMachineId), 36u);
    EXPECT_NE(info.find(engine->MachineRecord().szMachineId), std::string::npos);

    // A text set as a whole replaces the one built from items.
    c->Set("MachineInfo", "abc");
    size = 3;  // cut to the buffer less one
    std::memset(text, 0, sizeof(text));
    c->Get("MachineInfo", text, &size);
    EXPECT_STREQ(text, "ab");
}

TEST_F(TAClientTest, RouteValuesExpireAfterTheirLifetime) {
    NewClient();
    // Room for 7 characters and the zero, so "node-12345678" is cut to "node-12" on the way out.
    char value[8] = {};
    EXPECT_FALSE(client->LookupRoute(value, sizeof(value), "trade", 900, 1000));
    client->StoreRoute("trade", "node-12345678", 1000);
    // The age is 1900 - 1000 = 900, equal to the lifetime, which still counts as valid.
    ASSERT_TRUE(client->LookupRoute(value, sizeof(value), "trade", 900, 1900));
    EXPECT_STREQ(value, "node-12");
    // The lookup renewed the value's time; past the lifetime from then it is forgotten.
    EXPECT_TRUE(client->LookupRoute(value, sizeof(value), "trade", 900, 2800));
    // The last lookup set the time to 2800, so the age is 901, one too many. The entry is removed,
    // not just skipped, as the count of 0 shows.
    EXPECT_FALSE(client->LookupRoute(value, sizeof(value), "trade", 900, 3701));
    EXPECT_EQ(client->RouteCount(), 0u);
    // Sets a route, the close flag and a connection state so that one ResetOnClose can be seen to
    // clear all three.
    client->StoreRoute("trade", "x", 1);
    client->SetCloseFlag();
    client->SetConnState(TACLIENT_ESTABLISHED);
    client->ResetOnClose();
    EXPECT_EQ(client->RouteCount(), 0u);
    EXPECT_FALSE(client->GetCloseFlag());
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
}

TEST_F(TAClientTest, CallsCarryTheirRouteValue) {
    // The first rule stores its values under key T for 60; the second matches calls but has an
    // empty key.
    Create("<Config><TAEngine><ClusterGroup><Cluster ID=\"1\" Name=\"trade\"/></ClusterGroup>"
           "<JobOptionRIGroup><Route Call=\"Trade.*\" Cluster=\"T\" ExpireTime=\"60\"/>"
           "<Route Call=\"Quote.?\" Cluster=\"\"/></JobOptionRIGroup></TAEngine></Config>");
    NewClient();
    // Gives the request text for a call at a chosen time, starting from an empty document so that
    // only route members appear.
    auto request = [&](const char* call, INT64 now) {
        CJson document;
        client->AddRouteInfo(document.GetRoot(), call, now);
        return JsonVariantToText(document.GetRoot());
    };
    // Nothing is stored yet, so the request asks for a value with RIR instead of sending one.
    EXPECT_EQ(request("Trade.Order", 100), "{\"RIR\": \"1\"}");
    const char answer[] = "{\"RI\":\"node-7\",\"Other\":1}";
    client->SaveRouteInfo("Trade.Order", answer, sizeof(answer) - 1, 100);
    // Saved by Trade.Order and used by Trade.Query, because both match one rule and share its key.
    // At 150 the age is 50, and this use renews the time.
    EXPECT_EQ(request("Trade.Query", 150), "{\"RI\": \"node-7\"}");
    // Counted from the renewal at 150 the age is 61, over the limit of 60.
    EXPECT_EQ(request("Trade.Query", 211), "{\"RIR\": \"1\"}");  // past its lifetime
    // Calls of no rule, or of a rule without key, carry nothing.
    EXPECT_EQ(request("Quote.A", 100), "{}");
    EXPECT_EQ(request("Other", 100), "{}");
    // A malformed answer keeps the stored value.
    client->SaveRouteInfo("Trade.Order", answer, sizeof(answer) - 1, 300);
    // The 6 characters end after the colon, so there is no value to read and the one saved just
    // before must survive.
    client->SaveRouteInfo("Trade.Order", "{\"RI\":", 6, 300);
    EXPECT_EQ(request("Trade.Query", 310), "{\"RI\": \"node-7\"}");
    // An absent answer differs from a malformed one: it replaces the stored value, and the next
    // request asks again.
    client->SaveRouteInfo("Trade.Order", nullptr, 0, 320);  // no answer: the empty value
    EXPECT_EQ(request("Trade.Query", 330), "{\"RIR\": \"1\"}");
}

TEST_F(TAClientTest, PeersTakeTheClientsFamilyAndTheEnginesKey) {
    NewClient();
    CTAPeer* peer = engine->CreatePeer(client);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->m_nFamily, client->GetFamily());
    // The link id repeats the client's number, which ties a peer to its client.
    EXPECT_EQ(peer->m_dwLinkId, client->GetNumber());
    EXPECT_TRUE(peer->HasBlowfishKey());
    EXPECT_EQ(engine->CreatePeer(nullptr), nullptr);

    // Address options read and write the client's current peer.
    char text[64] = {};
    int size = sizeof(text);
    client->ToIClient()->Get("InternetIp", text, &size);
    // An unchanged size is how a caller learns that nothing was written.
    EXPECT_EQ(size, static_cast<int>(sizeof(text)));  // no peer: nothing
    client->AttachPeer(peer);
    client->ToIClient()->Set("InternetIp", "127.0.0.1,8443");
    client->ToIClient()->Get("InternetIp", text, &size);
    EXPECT_EQ(std::string(text, static_cast<size_t>(size)), "127.0.0.1,8443");
    // The call before left the text length, 14, in size, so the full room has to be set again.
    size = sizeof(text);
    client->ToIClient()->Get("MAC", text, &size);
    EXPECT_EQ(size, 12);
    // The client lets go of the peer before the test gives back its own reference.
    client->DetachPeer();
    peer->Release();
}

struct ChainState {
    int calls = 0;
    int result = 0;
    // Cleared after one use, so the same job is not handed to the engine twice.
    IJob* next = nullptr;  // handed back once as the follow-up step
};

// Plays the filter: it returns the scripted result and passes on the prepared step, if there is
// one.
int Chain(void* data, IJob*, IJob** next) {
    auto* state = static_cast<ChainState*>(data);
    ++state->calls;
    *next = state->next;
    state->next = nullptr;
    return state->result;
}

TEST_F(TAClientTest, JobFilterChainHoldsTheFirstJobAndEndsWithTheLastError) {
    NewClient();
    Start();
    ChainState state;
    client->ToIClient()->Set("JobFilterProc", &Chain, &state);
    auto newJob = [&] {
        // No queue is given at creation; the test posts each job to the default queue itself to
        // decide when it counts as finished.
        return dynamic_cast<TestJob*>(facade->CreateJob(client->ToIClient(), "TestJob", 0, 0, nullptr, nullptr));
    };

    // Not a filtered class: the procedure is not asked and the job goes its way.
    TestJob* plain = newJob();
    // Delivered at once, as the notification count shows, and left in the queue until it is
    // fetched below.
    engine->DefaultQueue()->PostQueuedCompletionJob(plain);
    EXPECT_EQ(state.calls, 0);
    EXPECT_EQ(notified, 1);

    client->ToIClient()->Set("JobFilter", "TestJob");
    TestJob* head = newJob();
    state.next = newJob()->ToIJob();  // the engine runs and releases the follow-up
    engine->DefaultQueue()->PostQueuedCompletionJob(head);  // 0 with a follow-up: nothing delivered
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(notified, 1);
    // The first filtered job is held as the head of the chain; it is the one delivered in the end,
    // whatever steps follow.
    EXPECT_EQ(client->GetBeginFilterJob(), head);

    TestJob* step = newJob();
    // The error is set on the step, not on the head, so that finding it on the head later proves
    // it was copied.
    step->SetErrorInfo(4, 10031, "step failed");
    // A result other than 0, with no follow-up, ends the chain.
    state.result = 10031;
    engine->DefaultQueue()->PostQueuedCompletionJob(step);  // ends the chain with the step's error
    EXPECT_EQ(state.calls, 2);
    EXPECT_EQ(client->GetBeginFilterJob(), nullptr);
    // One more notification for the whole chain: the head is delivered, the step is not.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(head->GetErrType(), 4);
    EXPECT_EQ(head->GetErrCode(), 10031);
    EXPECT_STREQ(head->GetErrInfo(), "step failed");

    int error = 0;
    // A wait of 0 is enough because both jobs are already queued, and they come out in the order
    // of delivery.
    IJob* done = engine->DefaultQueue()->GetCompletedJob(0, &error);
    EXPECT_EQ(done, static_cast<IJob*>(plain));
    done->Release();
    done = engine->DefaultQueue()->GetCompletedJob(0, &error);
    EXPECT_EQ(done, static_cast<IJob*>(head));
    done->Release();
    // The releases above gave back the queue's references; these give back those from creation.
    // The follow-up is left out because the engine releases it.
    for (TestJob* job : {plain, head, step}) job->ToIJob()->Release();
    // A count of 0 shows that all four jobs, the follow-up included, returned to the pool.
    EXPECT_EQ(engine->JobPools().Find(RTCLASS(TestJob))->GetUsedCount(), 0);
}

}  // namespace
