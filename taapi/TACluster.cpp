/*
 * Keeps clusters and their hosts in linked lists, whose elements stay in place when others are
 * appended, so pointers from a search outlive later additions. The cluster list takes its
 * recursive lock in each method; a single cluster has no lock of its own. Retiring a cluster only
 * changes its id.
 */
#include "taapi/TACluster.h"

CTAHost* CTACluster::AddHost(int id) {
    if (FindHost(id)) return nullptr;
    CTAHost& host = m_hosts.emplace_back();
    host.m_nID = id;
    return &host;
}

CTAHost* CTACluster::FindHost(int id) {
    for (CTAHost& host : m_hosts) {
        if (host.m_nID == id) return &host;
    }
    return nullptr;
}

void CTACluster::Assign(const CTACluster& other) {
    if (this == &other) return;
    m_nID = other.m_nID;
    m_strName = other.m_strName;
    m_nDefHost = other.m_nDefHost;
    m_bBalance = other.m_bBalance;
    m_bSSLBalance = other.m_bSSLBalance;
    m_bOnlyMatchYYS = other.m_bOnlyMatchYYS;
    m_nMatchYYSWeight = other.m_nMatchYYSWeight;
    m_nSiteFactor = other.m_nSiteFactor;
    // Host pointers taken from this cluster before the call must not be used after it.
    m_hosts = other.m_hosts;
}

CTACluster* CTAClusterList::AddCluster(int id, bool replace) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (CTACluster& cluster : m_clusters) {
        if (cluster.m_nID != id) continue;
        if (!replace) return nullptr;
        cluster.m_nID = -1;
    }
    CTACluster& cluster = m_clusters.emplace_back();
    cluster.m_nID = id;
    return &cluster;
}

CTACluster* CTAClusterList::FindCluster(int id) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (CTACluster& cluster : m_clusters) {
        if (cluster.m_nID == id) return &cluster;
    }
    return nullptr;
}

CTACluster* CTAClusterList::FirstActiveCluster() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (CTACluster& cluster : m_clusters) {
        if (cluster.m_nID != -1) return &cluster;
    }
    return nullptr;
}

void CTAClusterList::ForEach(const std::function<bool(CTACluster&)>& visit) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The lock is recursive, so the visitor may call the list's other methods; a cluster it adds
    // is appended and visited too.
    for (CTACluster& cluster : m_clusters) {
        if (!visit(cluster)) return;
    }
}

size_t CTAClusterList::Size() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_clusters.size();
}
