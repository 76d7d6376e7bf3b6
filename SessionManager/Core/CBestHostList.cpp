/*
 * Remembers which host served a cluster best on a given network, and when, and picks one for a new
 * connection. A row is keyed by cluster, network type and network name. The rows in memory mirror
 * an array in the configuration file, and a row's position is its index in both, so Load has to
 * run on the same file before SetBestHost writes to it.
 */
#include "SessionManager/Core/CBestHostList.h"

#include "clib/XLog.h"

namespace qor::mobile {

namespace {

constexpr char kArray[] = "BestHost";

}  // namespace

// The old rows go first, so a null file leaves the list empty.
void CBestHostList::Load(ILocalCfg* file) {
    m_rows.clear();
    if (!file) {
        XLOG(XLOG_ERR, 0, "pILocalCfgInfo != NULL Must be True");
        return;
    }
    const int count = file->GetCount("/", kArray, 0);
    for (int i = 0; i < count; ++i) {
        BestHostRow row;
        char name[64] = {};
        row.clusterId = file->GetInt(kArray, "0", 0, i, 0);
        row.netType = file->GetInt(kArray, "1", 0, i, 0);
        file->GetString(kArray, "2", "", name, sizeof(name), i, 0);
        row.netName = name;
        row.hostId = file->GetInt(kArray, "3", 0, i, 0);
        // Written as 32 bits; read back widened.
        row.findTime = static_cast<uint32_t>(file->GetInt(kArray, "4", 0, i, 0));
        m_rows.push_back(std::move(row));
    }
}

// Updates the first row with the same key or appends a new one. Without a file the change is still
// made in memory.
void CBestHostList::SetBestHost(ILocalCfg* file, int clusterId, int hostId, int netType, std::string netName,
                                int64_t now) {
    // GetBestHost makes the same substitution, so a host stored without a network name is found
    // again without one.
    if (netName.empty()) netName = "Default";
    if (!file) XLOG(XLOG_ERR, 0, "pILocalCfgInfo != NULL Must be True");
    for (size_t i = 0; i < m_rows.size(); ++i) {
        BestHostRow& row = m_rows[i];
        if (row.clusterId != clusterId || row.netType != netType || row.netName != netName) continue;
        row.hostId = hostId;
        row.findTime = now;
        XLOG(XLOG_INFO, 0, "[BestHost] 修改最优主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)",
             clusterId, netType, netName.c_str(), hostId, static_cast<int>(now));
        if (file) {
            file->SetInt(kArray, "3", hostId, static_cast<int>(i), 1);
            // The cast may turn the time negative, and Load undoes it through uint32_t: 2147483648
            // is stored as -2147483648 and read back as 2147483648.
            file->SetInt(kArray, "4", static_cast<int32_t>(now), static_cast<int>(i), 1);
        }
        return;
    }
    // Taken before the push below, so the file entry gets the index the new row will have in
    // memory.
    const int index = static_cast<int>(m_rows.size());
    if (file) {
        file->SetInt(kArray, "0", clusterId, index, 0);
        file->SetInt(kArray, "1", netType, index, 0);
        file->SetString(kArray, "2", netName.c_str(), index, 0);
        file->SetInt(kArray, "3", hostId, index, 0);
        file->SetInt(kArray, "4", static_cast<int32_t>(now), index, 1);
    }
    m_rows.push_back({clusterId, netType, netName, hostId, now});
    XLOG(XLOG_INFO, 0, "[BestHost] 添加最优主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)",
         clusterId, netType, netName.c_str(), hostId, static_cast<int>(now));
}

// The result tells how the host was chosen: 1 fresh match, 2 outdated match, 3 same network type
// under another name, 4 another type, 5 latest row, 0 none. On 0 the host is left as it was, yet
// it is logged, so the caller must initialise it.
int CBestHostList::GetBestHost(int clusterId, int* hostId, bool recent, int netType, std::string netName,
                               int64_t now) const {
    if (netName.empty()) netName = "Default";
    if (netType == 0) netType = 1;
    XLOG(XLOG_INFO, 0, "NetworkStatus NetType=%d, NetName=%s", netType, netName.c_str());
    const BestHostRow* fresh = nullptr;
    const BestHostRow* stale = nullptr;
    const BestHostRow* sameType = nullptr;
    const BestHostRow* other = nullptr;
    const BestHostRow* latest = nullptr;
    bool ranToEnd = true;
    // Only a strictly later time replaces the candidate, so of two equal times the earlier row
    // stays.
    auto later = [](const BestHostRow* best, const BestHostRow& row) { return !best || row.findTime > best->findTime; };
    for (const BestHostRow& row : m_rows) {
        if (row.clusterId != clusterId) continue;
        bool isFresh = false;
        if (row.netType == netType && row.netName == netName) {
            // A row exactly kFreshSeconds old is already stale, while one with a time ahead of now
            // counts as fresh.
            if (now - row.findTime < kFreshSeconds) {
                fresh = &row;
                isFresh = true;
            } else {
                stale = &row;
            }
            // An exact match outranks the candidates from other networks, so the search can stop
            // here. For a recent lookup every row must be seen to find the latest.
            if (!recent) {
                ranToEnd = false;
                break;
            }
        } else if (row.netType == netType) {
            if (later(sameType, row)) sameType = &row;
        } else {
            if (later(other, row)) other = &row;
        }
        // The fresh match is kept out of the latest row. With a fresh match from time 1000 and
        // another network's row from 900, a recent lookup returns the row from 900 with 5, an
        // ordinary one the fresh match with 1.
        if (!isFresh && later(latest, row)) latest = &row;
    }
    auto found = [&](const BestHostRow* row, int result, const char* format) {
        *hostId = row->hostId;
        XLOG(XLOG_INFO, 0, format, clusterId, row->netType, row->netName.c_str(), row->hostId,
             static_cast<int>(row->findTime));
        return result;
    };
    if (ranToEnd && recent && latest)
        return found(latest, 5, "[BestHost] 获取最近链接主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)");
    if (fresh) return found(fresh, 1, "[BestHost] 获取最优主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)");
    // An outdated match on this very network still goes before a newer row from another one.
    if (stale)
        return found(stale, 2, "[BestHost] 获取最优超时主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)");
    if (sameType)
        return found(sameType, 3,
                     "[BestHost] 获取同类型网络最优主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)");
    if (other)
        return found(other, 4, "[BestHost] 获取通跨络最优主站信息(ClusterID=%d,NetStatus=%d,NetName=%s,HostID=%d,FindTime=%d)");
    XLOG(XLOG_INFO, 0, "[BestHost] 没有获取最优站点(ClusterID=%d,HostID=%d,Post=%d)", clusterId, *hostId, -1);
    return 0;
}

}  // namespace qor::mobile
