// Preconfigured client groups: named sets of clients that the engine builds from its
// configuration ("RPCGroup" and "INetGroup" hosts), connects at start-up, checks on its
// heartbeat so that failed connections are retried, and hands out by name (QueryClient), in
// rotation or by least load.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "taapi/TACluster.h"

class CTAClient;
class CTAEngine;
class CXMLCore;
struct XMLNODE;

class CTAClientGroup {
public:
    enum Kind { kNone = 0, kRpc = 1, kINet = 2 };
    enum BalanceMode { kRotation = 0, kLeastLoad = 1 };

    explicit CTAClientGroup(CTAEngine* engine, time_t now = time(nullptr)) : m_pEngine(engine), m_tLastCheck(now) {}
    // Every client loses the group's reference; the group's one-host clusters go.
    ~CTAClientGroup();
    CTAClientGroup(const CTAClientGroup&) = delete;
    CTAClientGroup& operator=(const CTAClientGroup&) = delete;

    // An RPC group: a client per connection (CN per host) of the cluster, each bound to a cluster
    // of its own host. A missing cluster or client class leaves the group empty.
    void BuildRpc(CXMLCore& doc, XMLNODE* host);
    // An INet group: one client on the cluster.
    void BuildINet(CXMLCore& doc, XMLNODE* host);

    // A ready client by the balance mode, null when none (no reference added here).
    CTAClient* Choose();
    void Start();
    void Stop();
    // Asks every client whether it is ready (which restarts a failed connection) once the check
    // interval has passed since the last check.
    void Check(time_t now, int intervalSeconds);

    int GetKind() const { return m_nKind; }
    int GetBalanceMode() const { return m_nBalanceMode; }
    const std::vector<CTAClient*>& Clients() const { return m_clients; }
    const std::vector<std::unique_ptr<CTACluster>>& HostClusters() const { return m_clusters; }

private:
    CTACluster* FindGroupCluster(CXMLCore& doc, XMLNODE* host);

    CTAEngine* m_pEngine;
    std::vector<CTAClient*> m_clients;
    std::vector<std::unique_ptr<CTACluster>> m_clusters;
    int m_nKind = kNone;
    int m_nBalanceMode = kRotation;
    std::atomic<int> m_nRotation{0};
    time_t m_tLastCheck;
};
