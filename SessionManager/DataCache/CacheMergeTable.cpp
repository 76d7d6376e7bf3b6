/*
 * Holds back repeats of a request already in flight. Merge lets the first caller send and queues
 * later ones of the same batch; TakeWaiting hands them over for one key, TakeAll for the whole
 * table. Testing and setting the sent mark under one lock keeps two threads from both sending.
 */
#include "SessionManager/DataCache/CacheMergeTable.h"

#include "clib/XLog.h"

namespace qor::mobile {

std::string CacheMergeTable::KeyOf(const std::string& requestKey, const std::string& functionKey, uint32_t batch) {
    return requestKey + "_" + functionKey + "_" + std::to_string(batch);
}

bool CacheMergeTable::Merge(const std::string& key, uint32_t batch, const Waiting& job, int64_t now) {
    std::lock_guard guard(lock_);
    auto [it, created] = records_.try_emplace(key);
    MergeInfo& info = it->second;
    if (created) {
        info.batch = batch;
        info.created = now;
        XLOG(XLOG_DEBUG, 0, "创建合并请求信息 BatchID=%u Key=%s,JobP=%p", batch, key.c_str(), (void*)job.job);
    }
    // Only a record created just now gets here unsent, so its creator becomes the sender and is
    // not queued itself.
    if (!info.sent) {
        info.sent = true;
        return false;
    }
    if (info.batch != batch) return false;
    info.waiting.push_back(job);
    XLOG(XLOG_DEBUG, 0, "合并请求信息 BatchID=%u Key=%s,JobP=%p,Count=%d", batch, key.c_str(), (void*)job.job,
         int(info.waiting.size()));
    return true;
}

std::vector<CacheMergeTable::Waiting> CacheMergeTable::TakeWaiting(const std::string& key) {
    std::lock_guard guard(lock_);
    auto it = records_.find(key);
    if (it == records_.end()) return {};
    std::vector<CacheMergeTable::Waiting> waiting = std::move(it->second.waiting);
    // Once the record is gone, the next identical request starts a new one and is sent again.
    records_.erase(it);
    return waiting;
}

std::vector<CacheMergeTable::Waiting> CacheMergeTable::TakeAll() {
    std::lock_guard guard(lock_);
    std::vector<CacheMergeTable::Waiting> all;
    for (auto& [key, info] : records_) all.insert(all.end(), info.waiting.begin(), info.waiting.end());
    records_.clear();
    return all;
}

}  // namespace qor::mobile
