// Identical requests of one page batch in flight: the first goes out, the others wait for its
// answer. The key is "<request key>_<function key>_<batch>".
//
// The table holds one job reference per waiting job (taken by the caller before it hands the job
// in) together with the session the job came from; whoever takes jobs out owns those references.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <memory>

#include "SessionManager/DataCache/DataCacheSessionPort.h"
#include "taapi/TAObject.h"

namespace qor::mobile {

class CacheMergeTable {
public:
    struct Waiting {
        qor::taapi::IJob* job = nullptr;
        std::shared_ptr<DataCacheSessionPort> session;
        bool operator==(const Waiting& other) const { return job == other.job; }
    };

    static std::string KeyOf(const std::string& requestKey, const std::string& functionKey, uint32_t batch);

    // Not merged (the caller sends its job) when no request of that key is in flight; merged (the
    // job waits) when one of the same batch is. A record of another batch that was sent leaves the
    // job unmerged and the record as it was.
    bool Merge(const std::string& key, uint32_t batch, const Waiting& job, int64_t now);
    // The waiting jobs of an answered request, in arrival order; the record goes.
    std::vector<Waiting> TakeWaiting(const std::string& key);
    // Every waiting job, when the cache goes away.
    std::vector<Waiting> TakeAll();

private:
    struct MergeInfo {
        bool sent = false;
        uint32_t batch = 0;
        std::vector<Waiting> waiting;
        int64_t created = 0;
    };

    std::mutex lock_;
    std::map<std::string, MergeInfo> records_;
};

}  // namespace qor::mobile
