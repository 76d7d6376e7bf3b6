// Clusters and hosts: the numbered groups of servers that clients belong to. The engine keeps its
// clusters in a CTAClusterList; a cluster replaced by a configuration update stays in the list,
// retired with id -1, because clients may still point at it.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

#include "clib/TClibStr.h"

class CTAHost {
public:
    virtual ~CTAHost() = default;

    int32_t m_nID = -1;
    TClibStr m_strName;
    TClibStr m_strAddr;
    uint16_t m_wPort = 0;
    int32_t m_nWeightFactor = 0;  // read by the host metric as three bytes
    int32_t m_nCN = 1;
    TClibStr m_strYYS;            // carrier
    TClibStr m_strAddrIPV6;
    bool m_bUseIPV6 = false;
    uint8_t m_nPKIType = 5;
    int32_t m_nSiteFactor = 0;
    // The peer's connection mode for this host (3 asks for SSL); 0 leaves it to the default.
    int32_t m_nConnectKind = 0;
};

class CTACluster {
public:
    virtual ~CTACluster() = default;

    // A new default host with the id, or null when the cluster has one with that id already.
    CTAHost* AddHost(int id);
    CTAHost* FindHost(int id);
    // Copies every field of other and replaces the host list by copies of its hosts.
    void Assign(const CTACluster& other);

    int32_t m_nID = -1;  // -1 also marks a retired cluster
    TClibStr m_strName;
    int32_t m_nDefHost = -1;
    bool m_bBalance = false;
    std::list<CTAHost> m_hosts;
    bool m_bSSLBalance = false;
    bool m_bOnlyMatchYYS = false;
    int32_t m_nMatchYYSWeight = 20;
    int32_t m_nSiteFactor = 0;
};

// The engine's clusters in configuration order. Clusters are never removed, so a pointer from a
// search stays valid for the list's life; their fields are the caller's to guard.
class CTAClusterList {
public:
    // A new default cluster with the id. When one with the id exists: null, or with replace the
    // old one is retired (id -1) first.
    CTACluster* AddCluster(int id, bool replace);
    CTACluster* FindCluster(int id);
    CTACluster* FirstActiveCluster();
    // Visits the clusters in order under the list lock; the visitor returns false to stop.
    void ForEach(const std::function<bool(CTACluster&)>& visit);
    size_t Size();

private:
    std::recursive_mutex m_lock;
    std::list<CTACluster> m_clusters;
};
