/*
 * Tests how the engine builds client groups from its configuration and picks a client for each
 * query. Groups and their clients already exist once the engine instance is created, so the client
 * families must be bound before that. The tests then set readiness and load directly on the
 * clients and watch which one a query returns. The later cases cover identities, groups without
 * clients, and the path from startup through heartbeat to shutdown.
 */
#include "taapi/TAClientGroup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clib/clibText.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAPrintLog.h"
#include "tests/taapi/TaapiTestUtil.h"
#include "tests/taapi/TestFamily.h"

namespace {

using taapi_test::GroupClient;
using taapi_test::ReadFile;
using taapi_test::TempDir;

// CN is the number of connections for an RPC host, 1 if absent, so cluster 3 gives 2 + 1 = 3
// clients. An INet group builds one client from cluster 5 in spite of its 4. Cluster 6 has no
// hosts.
constexpr const char* kGroupClusters =
    "<ClusterGroup>"
    "<Cluster ID=\"3\" Name=\"rpc\">"
    "<Host ID=\"1\" Name=\"a\" Addr=\"127.0.0.1\" Port=\"7001\" CN=\"2\" YYS=\"tel\"/>"
    "<Host ID=\"2\" Name=\"b\" Addr=\"127.0.0.1\" Port=\"7002\"/>"
    "</Cluster>"
    "<Cluster ID=\"5\" Name=\"inet\"><Host ID=\"1\" Addr=\"127.0.0.1\" Port=\"7100\" CN=\"4\"/></Cluster>"
    "<Cluster ID=\"6\" Name=\"empty\"/>"
    "</ClusterGroup>";

class TAClientGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bindings belong to the class, not to an engine, so they outlast an instance and TearDown
        // has to undo them for the next test.
        ASSERT_TRUE(CTAEngine::BindClientFamily("CT_RPC", RTCLASS(GroupClient), nullptr));
        ASSERT_TRUE(CTAEngine::BindClientFamily("CT_INET", RTCLASS(GroupClient), nullptr));
        TAPrintLogClose();
        TAPrintLogOpen((dir / "taapi.log").c_str(), 5, FALSE, 1 << 24);
    }
    void TearDown() override {
        // The engine is released while its client families are still bound and the log is still
        // open.
        if (facade) facade->Release();
        CTAEngine::UnbindClientFamily("CT_RPC");
        CTAEngine::UnbindClientFamily("CT_INET");
        TAPrintLogClose();
    }
    // Overwrites facade without releasing it; a test that already has an engine must release that
    // one first.
    void Create(const std::string& groups) {
        std::string xml = std::string("<Config><TAEngine>") + kGroupClusters + groups + "</TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), dir.path().c_str(), "");
        engine = facade->GetEngine();
    }
    std::vector<GroupClient*> Clients(const char* name) {
        std::vector<GroupClient*> out;
        // A missing group and an empty one both give an empty list, so tests that care look up the
        // group as well. The pointers stay the group's and carry no reference for the caller.
        if (CTAClientGroup* group = engine->FindGroup(name)) {
            for (CTAClient* c : group->Clients()) out.push_back(dynamic_cast<GroupClient*>(c));
        }
        return out;
    }
    // Queries once; the caller reference is given back at once.
    GroupClient* Query(const char* name) {
        qor::taapi::IClient* c = facade->QueryClient(name);
        if (!c) return nullptr;
        // The pointer is used after this release, which relies on the group still holding its
        // client.
        c->Release();
        return dynamic_cast<GroupClient*>(CTAClient::FromIClient(c));
    }

    TempDir dir;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
};

TEST_F(TAClientGroupTest, RpcGroupHasAClientPerConnectionOfEachHost) {
    Create("<RPCGroup><Host UniqueName=\"rpc\" ClusterID=\"3\" Device=\"dev\" Username=\"svc\" Password=\"pw\" "
           "ServerID=\"0x12\" Domain=\"Intranet\" BalanceMode=\"1\"/></RPCGroup>");
    CTAClientGroup* group = engine->FindGroup("rpc");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetKind(), CTAClientGroup::kRpc);
    EXPECT_EQ(group->GetBalanceMode(), CTAClientGroup::kLeastLoad);
    std::vector<GroupClient*> clients = Clients("rpc");
    ASSERT_EQ(clients.size(), 3u);
    // There is one host cluster for each configured host, not for each connection, so three
    // clients share two of them.
    ASSERT_EQ(group->HostClusters().size(), 2u);
    EXPECT_EQ(group->HostClusters()[0]->m_hosts.front().m_strYYS, "tel");
    EXPECT_EQ(group->HostClusters()[1]->m_hosts.front().m_wPort, 7002);

    CTAIdentity* identity = clients[0]->GetIdentity();
    ASSERT_NE(identity, nullptr);
    // All three clients point to one identity, so a change made through one client is seen by the
    // others.
    EXPECT_EQ(identity->GetRefCount(), 3u);  // the prototype's, shared by both clones
    for (GroupClient* c : clients) {
        EXPECT_EQ(c->GetIdentity(), identity);
        EXPECT_EQ(c->values["ServerID"], "0x12");
        EXPECT_EQ(c->values["Domain"], "Intranet");
        EXPECT_EQ(c->GetClusterId(), 3u);
    }
    EXPECT_EQ(identity->GetClientType(), 120);
    EXPECT_EQ(identity->GetClientVer(), clibParseVersionDword("1.1.009"));
    EXPECT_STREQ(identity->GetDevice(), "dev");
    EXPECT_STREQ(identity->GetLoginID(), "svc");
    // The configuration's password is never written to the log.
    EXPECT_EQ(ReadFile(dir / "taapi.log").find("Password=\"pw\""), std::string::npos);
}

TEST_F(TAClientGroupTest, RotationHandsOutReadyClientsInTurn) {
    Create("<RPCGroup><Host UniqueName=\"r\" ClusterID=\"3\"/><Host UniqueName=\"seven\" ClusterID=\"3\" "
           "BalanceMode=\"7\"/></RPCGroup>");
    // An unknown balance mode such as 7 falls back to rotation.
    EXPECT_EQ(engine->FindGroup("seven")->GetBalanceMode(), CTAClientGroup::kRotation);
    std::vector<GroupClient*> c = Clients("r");
    ASSERT_EQ(c.size(), 3u);
    // The counter rises before the choice, so with three clients query 1 takes place 2, query 2
    // place 3 and query 3 wraps round to place 1.
    EXPECT_EQ(Query("r"), c[1]);
    EXPECT_EQ(Query("r"), c[2]);
    EXPECT_EQ(Query("r"), c[0]);
    EXPECT_EQ(Query("r"), c[1]);

    // Counter 5: k = 3. The third is not ready: the last ready one before it.
    c[2]->ready = false;
    c[1]->ready = false;
    EXPECT_EQ(Query("r"), c[0]);
    c[0]->ready = false;
    EXPECT_EQ(Query("r"), nullptr);  // counter 6: k = 1, not ready, nothing before it
}

TEST_F(TAClientGroupTest, RotationNeverLooksPastTheChosenPlace) {
    Create("<INetGroup><Host UniqueName=\"one\" ClusterID=\"5\"/></INetGroup>"
           "<RPCGroup><Host UniqueName=\"r\" ClusterID=\"3\"/></RPCGroup>");
    std::vector<GroupClient*> c = Clients("r");
    ASSERT_EQ(c.size(), 3u);
    // Only the third client is ready, but the first query has k = 2 and must give null rather than
    // search on. The failed query still advances the counter, so the next one reaches the third.
    c[0]->ready = c[1]->ready = false;
    EXPECT_EQ(Query("r"), nullptr);  // k = 2: only the first two count
    EXPECT_EQ(Query("r"), c[2]);     // k = 3
}

TEST_F(TAClientGroupTest, LeastLoadTakesAnIdleClientAtOnce) {
    Create("<RPCGroup><Host UniqueName=\"l\" ClusterID=\"3\" BalanceMode=\"1\"/></RPCGroup>");
    std::vector<GroupClient*> c = Clients("l");
    ASSERT_EQ(c.size(), 3u);
    // Loads 5, 0, 2: a ready client with load 0 ends the search, so the third is not even asked
    // whether it is ready.
    c[0]->load = 5;
    c[1]->load = 0;
    c[2]->load = 2;
    EXPECT_EQ(Query("l"), c[1]);
    EXPECT_EQ(c[2]->readyAsked, 0);
    // Loads are now 5, 9, 2 and no client is idle, so all are compared and the third wins.
    c[1]->load = 9;
    EXPECT_EQ(Query("l"), c[2]);
    c[2]->ready = false;
    c[0]->load = 9;
    EXPECT_EQ(Query("l"), c[0]);  // equal loads: the earlier
    EXPECT_NE(ReadFile(dir / "taapi.log").find("CTAEngine::QueryClient(l) GroupClient->AddRefCaller()"),
              std::string::npos);
}

TEST_F(TAClientGroupTest, INetGroupClientAndIdentity) {
    // Four entries: a complete one, one without a name, a second "inet" on another cluster, and
    // one naming a cluster that does not exist.
    Create("<INetGroup><Host UniqueName=\"inet\" ClusterID=\"5\" EncryptLv=\"3\" WeakAlgoRirm=\"yes\" "
           "EntryPointID=\"65537\" AID=\"acct\" PSWD=\"secret\" BTYPE=\"1\" LYYB=\"0101\" UID=\"u-1\"/>"
           "<Host ClusterID=\"5\"/><Host UniqueName=\"inet\" ClusterID=\"3\"/>"
           "<Host UniqueName=\"lost\" ClusterID=\"99\"/></INetGroup>");
    std::vector<GroupClient*> c = Clients("inet");
    ASSERT_EQ(c.size(), 1u);  // CN does not matter here; the second "inet" built nothing
    EXPECT_EQ(engine->FindGroup("inet")->GetKind(), CTAClientGroup::kINet);
    // Cluster 5 shows that the first "inet" entry was kept and the later one did not replace it.
    EXPECT_EQ(c[0]->GetClusterId(), 5u);
    CTAIdentity* id = c[0]->GetIdentity();
    EXPECT_EQ(id->GetClientType(), 40);
    EXPECT_STREQ(id->GetOEMName(), "qor");
    EXPECT_EQ(id->GetEncryptLv(), 3);
    EXPECT_EQ(id->GetWeakAlgoRirm(), 0);  // only the exact "YES"
    // The value is cut to 16 bits: 65537 is 65536 + 1, which leaves 1.
    EXPECT_EQ(id->GetEntryPointID(), 1);
    EXPECT_STREQ(id->GetLoginID(), "acct");
    char pass[64] = {};
    // The size goes in as the room in the buffer, so it has to be set before the call.
    int size = sizeof(pass);
    id->GetLoginPass(pass, &size);
    EXPECT_STREQ(pass, "secret");
    EXPECT_EQ(c[0]->values["BTYPE"], "1");
    EXPECT_EQ(c[0]->values["LYYB"], "0101");
    EXPECT_STREQ(c[0]->GetUID(), "u-1");
    EXPECT_EQ(ReadFile(dir / "taapi.log").find("secret"), std::string::npos);

    // A cluster that does not exist falls back to the first active one.
    ASSERT_EQ(Clients("lost").size(), 1u);
    EXPECT_EQ(Clients("lost")[0]->GetClusterId(), 3u);
    // An unknown group name gives null, just as a known group without a usable client does.
    EXPECT_EQ(facade->QueryClient("nothing"), nullptr);
}

TEST_F(TAClientGroupTest, GroupsWithoutClustersOrHostsStayEmpty) {
    // With no clusters at all there is nothing to fall back to, yet the group itself is still
    // created and can be found by name.
    std::string xml = "<Config><TAEngine><RPCGroup><Host UniqueName=\"none\"/></RPCGroup></TAEngine></Config>";
    facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), dir.path().c_str(), "");
    engine = facade->GetEngine();
    ASSERT_NE(engine->FindGroup("none"), nullptr);
    EXPECT_TRUE(Clients("none").empty());
    EXPECT_EQ(facade->QueryClient("none"), nullptr);
    // Create assigns facade anew, so the first engine has to be released here.
    facade->Release();

    Create("<RPCGroup><Host UniqueName=\"hostless\" ClusterID=\"6\"/></RPCGroup>");
    EXPECT_TRUE(Clients("hostless").empty());
    // The unused prototype went back to its pool.
    EXPECT_EQ(engine->ClientPools().Find(RTCLASS(GroupClient))->GetUsedCount(), 0);
}

TEST_F(TAClientGroupTest, StartConnectsHeartbeatChecksShutDownDisconnects) {
    Create("<Channel CheckConnect=\"0\"/><RPCGroup><Host UniqueName=\"r\" ClusterID=\"3\"/></RPCGroup>");
    char message[128] = {};
    ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
    std::vector<GroupClient*> c = Clients("r");
    // Startup alone connects the clients; no query is needed, and each is connected once.
    for (GroupClient* client : c) EXPECT_EQ(client->connects, 1);
    // Called directly so the test need not wait for a timer. At least one readiness question is
    // required, not an exact number.
    engine->OnHeartBeatTimer(nullptr);
    for (GroupClient* client : c) EXPECT_GE(client->readyAsked, 1);
    facade->ShutDown(1);
    // Read between ShutDown and ClearupEx; the client pointers are not used after the engine is
    // cleared up.
    for (GroupClient* client : c) EXPECT_EQ(client->disconnects, 1);
    facade->ClearupEx();
}

}  // namespace
