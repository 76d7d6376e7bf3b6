// The request cache's page batches and network mode.
//
// A batch number covers the burst of requests that one screen refresh issues: at most 11 draws
// that come within 1 s of its first draw or within 200 ms of each other. Each batch in progress has
// a page record counting what the cache did with its requests; when its answers have all come
// back, the record is dropped. The average answer time of a batch switches weak-network mode: on
// above the threshold, off again at 50 ms below it. In weak mode the cache answers from stored
// answers first.
//
// Every member is safe to call from any thread (one lock inside; the weak flag is atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qor::mobile {

// The counters of one batch; the names are those of the log lines.
struct PageFrameInfo {
    uint64_t StartRefresh = 0;
    uint64_t RefreshCpl = 0;
    uint32_t CacheDirectRetNum = 0;  // answered from an expired row in weak mode, with a refresh sent
    uint32_t CacheTimeInRetNum = 0;  // answered from the store instead of being sent
    uint32_t JobTotalNum = 0;        // cacheable requests intercepted
    uint32_t SendNum = 0;
    uint32_t RevcNum = 0;
    uint32_t MergeReqNum = 0;
    uint32_t BatchID = 0;
    uint64_t AllReqUseTime = 0;
};

class CacheBatchState {
public:
    enum class Count { Intercepted, FromStore, Merged, Sent, RefreshSent };

    // thresholdSetting: "HQ/ShortLink" "AverageUseTime" as read (-1 when absent): 0 means 300 ms,
    // anything else is taken as an unsigned number of ms.
    CacheBatchState(std::function<int64_t()> now, int64_t thresholdSetting);

    uint32_t NewBatchID();
    // Adds to a counter of the batch's page record, creating the record when missing.
    void Add(uint32_t batch, Count what);
    // Counts an answer of a sent request that started at startTime; may switch the mode. True
    // when the answer is notable (the mode went weak, or the batch completed in weak mode).
    bool CountAnswer(uint32_t batch, int64_t startTime);
    // The record of a batch in progress; false when there is none.
    bool Page(uint32_t batch, PageFrameInfo* out);

    bool IsWeak() const { return weak_.load() == 1; }
    void SetWeak(int flag) { weak_.store(flag); }
    uint32_t Threshold() const { return threshold_; }

private:
    static std::string Summary(const PageFrameInfo& page);

    std::function<int64_t()> now_;
    const uint32_t threshold_;
    std::mutex lock_;
    uint32_t batch_ = 1;
    uint32_t calls_ = 0;
    int64_t batchStart_;
    int64_t lastCall_;
    std::map<uint32_t, PageFrameInfo> pages_;
    std::atomic<int> weak_{1};
};

}  // namespace qor::mobile
