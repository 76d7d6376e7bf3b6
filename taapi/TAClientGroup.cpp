/*
 * Turns one host node of the configuration into a set of clients and picks among them. Both build
 * methods find a cluster, let the engine create a client, fill its identity from the node's
 * attributes and put it in the member list. Start, Stop, Check and Choose then work on that list
 * alone, so a group has to be built before it is started. The list holds one reference on each
 * client until the destructor gives it back.
 */
#include "taapi/TAClientGroup.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "clib/clibText.h"
#include "formats/XMLCore.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"

namespace {

// Base 0 lets strtol take decimal, 0x and leading-zero octal, so "010" gives 8. The fallback
// stands for a missing attribute alone; text that is no number gives 0.
int ToInt(const char* text, int fallback = 0) {
    return text ? static_cast<int>(std::strtol(text, nullptr, 0)) : fallback;
}

// Values that only a protocol family keeps, handed over by name as written.
constexpr const char* kRpcValues[] = {"ServerID", "Domain", "FromExtern", "Partition", "MSFlag"};
constexpr const char* kAccountValues[] = {"BTYPE", "ATYPE", "SID", "RYYB", "LYYB"};

// N comes from the key table, so a key added there is handed over without a change here. An absent
// attribute is skipped and the client keeps its own value.
template <size_t N>
void HandOver(CTAClient* client, CXMLCore& doc, XMLNODE* host, const char* const (&keys)[N]) {
    for (const char* key : keys) {
        if (const char* value = doc.GetAttribValueByName(host, key)) client->SetGroupValue(key, value);
    }
}

}  // namespace

// The clients go first: they were bound to the one-host clusters in m_clusters, which are
// destroyed after this body.
CTAClientGroup::~CTAClientGroup() {
    for (CTAClient* client : m_clients) client->ToIClient()->Release();
    m_clients.clear();
}

// A missing ClusterID reads as 0. An id that is not found falls back to the first active cluster,
// so null means that neither search found one.
CTACluster* CTAClientGroup::FindGroupCluster(CXMLCore& doc, XMLNODE* host) {
    int id = ToInt(doc.GetAttribValueByName(host, "ClusterID"));
    CTACluster* cluster = m_pEngine->FindCluster(id);
    return cluster ? cluster : m_pEngine->FirstActiveCluster();
}

void CTAClientGroup::BuildRpc(CXMLCore& doc, XMLNODE* host) {
    CTACluster* cluster = FindGroupCluster(doc, host);
    const RTCLASS* cls = m_pEngine->ClientClassOf("CT_RPC");
    if (!cluster || !cls) return;
    CTAClient* prototype = m_pEngine->CreateClientObject(cls);
    if (!prototype) return;
    auto attr = [&](const char* key) { return doc.GetAttribValueByName(host, key); };
    if (CTAIdentity* id = prototype->GetIdentity()) {
        if (const char* v = attr("Device")) id->SetDevice(v);
        if (const char* v = attr("BuildName")) id->SetBuildName(v);
        id->SetClientType(120);
        const char* version = attr("ClientVer");
        id->SetClientVer(clibParseVersionDword(version ? version : "1.1.009"));
        if (const char* v = attr("Username")) id->SetLoginID(v);
        if (const char* v = attr("Password")) id->SetLoginPass(v);
    }
    HandOver(prototype, doc, host, kRpcValues);
    int mode = ToInt(attr("BalanceMode"));
    m_nBalanceMode = mode == kLeastLoad ? kLeastLoad : kRotation;

    // Snapshot the hosts: the engine's list may change under a configuration update.
    CTACluster source;
    source.Assign(*cluster);
    for (const CTAHost& original : source.m_hosts) {
        auto own = std::make_unique<CTACluster>();
        own->m_nID = source.m_nID;
        own->m_strName = source.m_strName;
        CTAHost* copy = own->AddHost(original.m_nID);
        if (!copy) continue;
        *copy = original;
        CTACluster* bound = own.get();
        m_clusters.push_back(std::move(own));
        // Hosts with CN 2 and CN 1 give three clients: two bound to the first host's cluster, one
        // to the second's. A CN of 0 or less gives none.
        for (int n = 0; n < original.m_nCN; ++n) {
            // The group's first client is the prototype; every later one is its clone.
            CTAClient* client = prototype;
            if (!m_clients.empty()) {
                client = m_pEngine->CloneClient(prototype);
                if (!client) continue;
                // The clone shares the prototype's identity, so login and version are there
                // already; the group values go to the client itself and are handed over again.
                HandOver(client, doc, host, kRpcValues);
            }
            m_clients.push_back(client);
            client->SetCluster(bound);
        }
    }
    // A cluster without hosts (or only CN 0) leaves the prototype unused: it goes.
    if (m_clients.empty()) prototype->ToIClient()->Release();
    m_nKind = kRpc;
}

void CTAClientGroup::BuildINet(CXMLCore& doc, XMLNODE* host) {
    CTACluster* cluster = FindGroupCluster(doc, host);
    const RTCLASS* cls = m_pEngine->ClientClassOf("CT_INET");
    if (!cluster || !cls) return;
    CTAClient* client = m_pEngine->CreateClientObject(cls);
    if (!client) return;
    auto attr = [&](const char* key) { return doc.GetAttribValueByName(host, key); };
    if (CTAIdentity* id = client->GetIdentity()) {
        if (const char* v = attr("Device")) id->SetDevice(v);
        if (const char* v = attr("BuildName")) id->SetBuildName(v);
        id->SetClientType(static_cast<uint16_t>(ToInt(attr("ClientType"), 40)));
        const char* version = attr("ClientVer");
        id->SetClientVer(clibParseVersionDword(version ? version : "1.1.009"));
        if (const char* v = attr("EntryPointID")) id->SetEntryPointID(static_cast<uint16_t>(ToInt(v)));
        if (const char* v = attr("PersistentFlag")) id->SetPersistentFlag(static_cast<uint8_t>(ToInt(v)));
        if (const char* v = attr("EncryptLv")) id->SetEncryptLv(static_cast<uint8_t>(ToInt(v)));
        if (const char* v = attr("WeakAlgoRirm")) id->SetWeakAlgoRirm(std::strcmp(v, "YES") == 0);
        if (const char* v = attr("IdealPKIType")) id->SetIdealPKIType(static_cast<uint8_t>(ToInt(v)));
        const char* oem = attr("OEMName");
        id->SetOEMName(oem ? oem : "qor");
        if (const char* v = attr("LoginID")) id->SetLoginID(v);
        if (const char* v = attr("LoginPass")) id->SetLoginPass(v);
        // AID and PSWD are read after LoginID and LoginPass and therefore win when a node has
        // both.
        if (const char* v = attr("AID")) id->SetLoginID(v);
        if (const char* v = attr("PSWD")) id->SetLoginPass(v);
    }
    HandOver(client, doc, host, kAccountValues);
    if (const char* v = attr("UID")) client->ToIClient()->Set("UID", v);
    m_clients.push_back(client);
    client->SetCluster(cluster);
    m_nKind = kINet;
}

CTAClient* CTAClientGroup::Choose() {
    if (m_clients.empty()) return nullptr;
    if (m_nBalanceMode == kLeastLoad) {
        CTAClient* best = nullptr;
        int bestLoad = 0;
        for (CTAClient* client : m_clients) {
            if (!client->IsReady()) continue;
            int load = client->GetLoad();
            // Nothing is searched further once a ready client has load 0. Otherwise the smallest
            // load wins, and the earlier client on a tie.
            if (load == 0) return client;
            if (!best || load < bestLoad) {
                best = client;
                bestLoad = load;
            }
        }
        return best;
    }
    int counter = ++m_nRotation;
    // With three clients and counter 4, k is 4 % 3 + 1 = 2: the first two are asked, the second is
    // returned when ready, else the first if that is ready. The unsigned cast keeps the remainder
    // in range after the counter has turned negative.
    size_t k = static_cast<size_t>(static_cast<unsigned>(counter) % m_clients.size()) + 1;
    CTAClient* lastReady = nullptr;
    for (size_t i = 0; i < k; ++i) {
        if (!m_clients[i]->IsReady()) continue;
        if (i + 1 == k) return m_clients[i];
        lastReady = m_clients[i];
    }
    return lastReady;
}

void CTAClientGroup::Start() {
    for (CTAClient* client : m_clients) client->Connect();
}

void CTAClientGroup::Stop() {
    for (CTAClient* client : m_clients) client->Disconnect();
}

void CTAClientGroup::Check(time_t now, int intervalSeconds) {
    // The last check starts as the construction time, so the first check waits a full interval:
    // built at 100 with interval 10, nothing happens before 110.
    if (now < m_tLastCheck + intervalSeconds) return;
    m_tLastCheck = now;
    for (CTAClient* client : m_clients) client->IsReady();
}
