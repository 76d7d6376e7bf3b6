/*
 * Tallies requests per batch and turns their answer times into the weak-network flag. NewBatchID
 * hands out the number, Add opens a batch's record at its first count, and CountAnswer drops it
 * once answers equal sends, so a send has to be counted before its answer arrives. An answer whose
 * record is gone changes neither the counters nor the mode. One lock covers the batch numbering
 * and the records.
 */
#include "SessionManager/DataCache/CacheBatchState.h"

#include <cstdio>

#include "clib/XLog.h"

namespace qor::mobile {

// A setting of -1 wraps to 4294967295, which no 32-bit average can exceed, so answers then never
// switch weak mode on. The start times rely on now_ being declared before them.
CacheBatchState::CacheBatchState(std::function<int64_t()> now, int64_t thresholdSetting)
    : now_(std::move(now)),
      threshold_(thresholdSetting == 0 ? 300u : uint32_t(thresholdSetting)),
      batchStart_(now_()),
      lastCall_(batchStart_) {}

std::string CacheBatchState::Summary(const PageFrameInfo& p) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "BatchID=%u,StartRefresh=%llu,RefreshCpl=%llu,CacheDirectRetNum=%u,CacheTimeInRetNum=%u,"
                  "JobTotalNum=%u,SendNum=%u,RevcNum=%u,MergeReqNum=%u,AllReqUseTime=%llu",
                  p.BatchID, (unsigned long long)p.StartRefresh, (unsigned long long)p.RefreshCpl,
                  p.CacheDirectRetNum, p.CacheTimeInRetNum, p.JobTotalNum, p.SendNum, p.RevcNum, p.MergeReqNum,
                  (unsigned long long)p.AllReqUseTime);
    return text;
}

uint32_t CacheBatchState::NewBatchID() {
    std::lock_guard guard(lock_);
    const int64_t now = now_();
    // Either window keeps the batch: a draw 1150 ms after the first still belongs to it if the
    // previous draw was 150 ms ago. The twelfth draw finds calls_ at 11 and opens a new batch
    // regardless.
    const bool burst = now - batchStart_ <= 1000 || now - lastCall_ <= 200;
    if (!burst || calls_ >= 11) {
        // Clears a batch served wholly from the store, whose 0 sends and 0 answers never reach
        // CountAnswer. A record still awaiting answers stays for CountAnswer to drop.
        auto it = pages_.find(batch_);
        if (it != pages_.end() && it->second.SendNum == it->second.RevcNum) {
            XLOG(XLOG_INFO, 0, "页面处理完成,清理帧信息(%s)", Summary(it->second).c_str());
            pages_.erase(it);
        }
        batchStart_ = now;
        ++batch_;
        calls_ = 0;
        XLOG(XLOG_INFO, 0, "生成批次号(%u)", batch_);
    }
    ++calls_;
    lastCall_ = now;
    return batch_;
}

void CacheBatchState::Add(uint32_t batch, Count what) {
    std::lock_guard guard(lock_);
    auto [it, created] = pages_.try_emplace(batch);
    PageFrameInfo& page = it->second;
    if (created) {
        page.StartRefresh = uint64_t(now_());
        page.BatchID = batch;
    }
    switch (what) {
    case Count::Intercepted: ++page.JobTotalNum; break;
    case Count::FromStore: ++page.CacheTimeInRetNum; break;
    case Count::Merged: ++page.MergeReqNum; break;
    // A refresh is also a request on the network, so it counts as sent too; otherwise its answer
    // would upset the comparison of SendNum with RevcNum.
    case Count::RefreshSent: ++page.CacheDirectRetNum; [[fallthrough]];
    case Count::Sent:
        ++page.SendNum;
        XLOG(XLOG_DEBUG, 0, "页面帧情况记录(%s)", Summary(page).c_str());
        break;
    }
}

bool CacheBatchState::CountAnswer(uint32_t batch, int64_t startTime) {
    std::lock_guard guard(lock_);
    auto it = pages_.find(batch);
    if (it == pages_.end()) return false;
    PageFrameInfo& page = it->second;
    const int64_t now = now_();
    ++page.RevcNum;
    page.AllReqUseTime += uint64_t(now - startTime);
    // Mean over the batch so far, rounded down: answers of 200 and 500 ms give 350, above a
    // threshold of 300.
    const uint32_t average = uint32_t(page.AllReqUseTime / page.RevcNum);
    bool notable = false;
    if (average > threshold_) {
        XLOG(XLOG_INFO, 0, "请求平均数据超时，切换为弱网络模式(AverageUseTime=%u,BatchID=%u)", average, batch);
        weak_.store(1);
        notable = true;
    }
    XLOG(XLOG_DEBUG, 0, "应答后页面处理完成(%s)", Summary(page).c_str());
    if (page.SendNum == page.RevcNum) {
        page.RefreshCpl = uint64_t(now);
        if (weak_.load() == 1) notable = true;
        XLOG(XLOG_DEBUG, 0, "应答后页面处理完成,清理帧信息(%s)", Summary(page).c_str());
        // This ends the life of page, so the code below works only with average, taken earlier.
        pages_.erase(it);
    }
    // Below 50 ms the recovery bound stays 0 rather than wrapping round to switch weak mode off
    // right after switching it on.
    const uint32_t recovery = threshold_ >= 50 ? threshold_ - 50 : 0;
    // With a threshold of 300, an average up to 250 ends weak mode and one from 251 to 300 leaves
    // it as it is, which keeps the mode from flapping.
    if (average <= recovery) {
        if (weak_.load() == 1)
            XLOG(XLOG_INFO, 0, "请求平均数据正常，模式恢复正常(AverageUseTime=%u,BatchID=%u)", average, batch);
        weak_.store(0);
    }
    return notable;
}

bool CacheBatchState::Page(uint32_t batch, PageFrameInfo* out) {
    std::lock_guard guard(lock_);
    auto it = pages_.find(batch);
    if (it == pages_.end()) return false;
    if (out) *out = it->second;
    return true;
}

}  // namespace qor::mobile
