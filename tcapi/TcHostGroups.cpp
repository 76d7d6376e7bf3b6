// The TC client model's server-group operations. The table is read and changed only under the
// group lock; records go out as copies, so a search runs without the lock.
#include <cstdio>

#include "tcapi/TcCliModel.h"

// An existing group is replaced whole, so the choice noted by MarkChosenHost gives way to whatever
// the new record carries.
void CTcCliModel::SetHostGroup(int32_t groupId, const TCHOSTGROUP& group) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    m_groups[groupId] = group;
}

// Either output may be null. The servers come back only through the separate vector; the list
// inside *group is always emptied.
BOOL CTcCliModel::GetHostGroup(int32_t groupId, TCHOSTGROUP* group, std::vector<TCHOSTSERVER>* servers) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) return FALSE;
    if (group) {
        *group = it->second;
        group->servers.clear();
    }
    if (servers) *servers = it->second.servers;
    return TRUE;
}

BOOL CTcCliModel::GetHostGroupSslOption(int32_t groupId, SslConnOption* option) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) return FALSE;
    if (option) *option = it->second.sslOption;
    return TRUE;
}

// The server's own mode wins, then the group's, then the model's default, and 2 when all are 0.
// Server 0 with group 3 gives 3.
int CTcCliModel::ResolveHostMode(int serverMode, int groupMode) const {
    if (serverMode) return serverMode;
    if (groupMode) return groupMode;
    return m_settings.nDefaultConnectMode ? m_settings.nDefaultConnectMode : 2;
}

// The server id is stored without a check that the group contains it.
BOOL CTcCliModel::MarkChosenHost(int32_t groupId, int32_t serverId, int64_t now) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    auto it = m_groups.find(groupId);
    if (it == m_groups.end()) return FALSE;
    it->second.nChosenServerId = serverId;
    it->second.llChoiceTime = now;
    return TRUE;
}

// An unknown group gives 0, just like an empty one.
int CTcCliModel::GetHostCount(int32_t groupId) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    auto it = m_groups.find(groupId);
    return it == m_groups.end() ? 0 : static_cast<int>(it->second.servers.size());
}

BOOL CTcCliModel::GetHost(int32_t groupId, int index, char* text, int size, uint16_t* port) {
    std::lock_guard<std::mutex> lock(m_groupLock);
    auto it = m_groups.find(groupId);
    // The range is checked again here because the group may have changed since the caller asked
    // GetHostCount.
    if (it == m_groups.end() || index < 0 || index >= static_cast<int>(it->second.servers.size())) return FALSE;
    const TCHOSTSERVER& server = it->second.servers[static_cast<size_t>(index)];
    if (text && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", server.szHost);
    if (port) *port = server.wPort;
    return TRUE;
}
