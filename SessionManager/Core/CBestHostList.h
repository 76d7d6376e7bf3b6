// CBestHostList: per cluster and network, the host a session last reached when the engine
// balanced or a background session searched. Kept in memory in file order (rows are never
// removed) and in the top-level array "BestHost" of "datacache.json", element i holding row i
// under the keys "0" cluster, "1" network type, "2" network name, "3" host, "4" find time.
//
// The owner (the session manager) serialises every call under its lock and supplies the network
// status and the clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SessionManager/LocalCfg/ILocalCfg.h"

namespace qor::mobile {

struct BestHostRow {
    int clusterId;
    int netType;
    std::string netName;
    int hostId;
    int64_t findTime;
};

class CBestHostList {
public:
    static constexpr int64_t kFreshSeconds = 1800;

    // Loads the rows of the file (none with a null object).
    void Load(ILocalCfg* file);
    // Records a host for the network (type as reported; an empty name is "Default"). A null file
    // updates the memory only.
    void SetBestHost(ILocalCfg* file, int clusterId, int hostId, int netType, std::string netName, int64_t now);
    // 1 fresh match, 2 stale match, 3 same network type, 4 other network, 5 latest (recent), 0
    // none; the host is written only when one is found. Network type 0 is looked up as 1.
    int GetBestHost(int clusterId, int* hostId, bool recent, int netType, std::string netName, int64_t now) const;

    const std::vector<BestHostRow>& Rows() const { return m_rows; }

private:
    std::vector<BestHostRow> m_rows;
};

}  // namespace qor::mobile
