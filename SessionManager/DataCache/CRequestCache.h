// The request cache on the job road: what the "DataCache" service does with each job a session is
// about to send and with each answer it receives.
//
// Before a cacheable request goes out, the cache looks it up in the store. It answers the job at
// once from the store when the stored answer is fresh, when the session is not connected, or
// (weak-network mode) for requests of stocks no screen shows; in weak mode an expired stored
// answer is returned at once while a refresh job fetches the new one. Identical requests of one
// page batch go out once; the others wait for that answer. Answers are stored as they come back,
// multi-stock quote answers also per stock.
//
// Jobs answered by the cache carry "CacheFlag" 1 in their "JobDataString"; refresh jobs carry
// "CacheReq" 1.
//
// Threads: the send hook runs on the thread that executes the job, the answer hook on the thread
// that delivers the answer. The state lock and the store's lock are never held together.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "SessionManager/DataCache/CDataCacheStore.h"
#include "SessionManager/DataCache/CacheBatchState.h"
#include "SessionManager/DataCache/CacheMergeTable.h"
#include "SessionManager/DataCache/CacheTimeoutTable.h"
#include "SessionManager/DataCache/DataCacheSessionPort.h"

namespace qor::mobile {

class CRequestCache {
public:
    struct Options {
        CDataCacheStore::Options store;  // its newCache switch is the cache's too
        const char* needCache = nullptr;  // "Public" "NeedCache"
        int64_t averageUseTime = -1;     // "HQ/ShortLink" "AverageUseTime" (-1 when absent)
        // The quote maintenance service's "IfSubscribeStock" / "IfCurPageStock" with "code,market";
        // unset: no request counts as hidden.
        std::function<int(const char* key, const char* stock)> quoteQuery;
    };

    explicit CRequestCache(Options options);
    // Jobs still waiting for a merged answer are completed with 10000 "作业已取消".
    ~CRequestCache();
    CRequestCache(const CRequestCache&) = delete;
    CRequestCache& operator=(const CRequestCache&) = delete;

    // 1 when the cache answered, merged or replaced the job and the session must not send it.
    int OnSendBefore(const std::shared_ptr<DataCacheSessionPort>& session, qor::taapi::IJob* job);
    // Always 0: the answer goes on to the other hooks.
    int OnJobAnswer(const std::shared_ptr<DataCacheSessionPort>& session, qor::taapi::IJob* job);

    uint32_t NewBatchID() { return batches_.NewBatchID(); }
    void SetWeak(int flag) { batches_.SetWeak(flag); }
    bool IsWeak() const { return batches_.IsWeak(); }
    bool NewCache() const { return options_.store.newCache; }
    // The latest stored answer of a stock key for a function number. 0 when it was found and fits
    // (length set), else 1 with the length untouched.
    int GetHQCacheData(int function, const char* codeKey, void* buffer, unsigned* length);

    CDataCacheStore& Store() { return store_; }
    CacheBatchState& Batches() { return batches_; }

private:
    int Intercept(const std::shared_ptr<DataCacheSessionPort>& session, qor::taapi::IJob* job,
                  const std::string& jobClass, const std::string& functionKey);
    bool IsHiddenPage(const CacheInfo& info);
    qor::taapi::IJob* CreateRefresh(DataCacheSessionPort& session, qor::taapi::IJob* job, const std::string& jobClass,
                                    const CacheInfo& info, const std::string& body);
    static void AnswerFromStore(DataCacheSessionPort& session, qor::taapi::IJob* job, const CacheRow& row, bool hidden);
    static void MarkFromCache(qor::taapi::IJob* job);
    int64_t now() const;

    Options options_;
    CDataCacheStore store_;
    CacheTimeoutTable timeouts_;
    CacheBatchState batches_;
    CacheMergeTable merges_;
    std::mutex lock_;
    std::map<qor::taapi::IJob*, CacheInfo> jobs_;  // sent, waiting to be answered
};

// The function key of a job: a quote redirect's "ReqNo" in decimal (none for 4680), a TQL call's
// "Name"; empty for other classes.
std::string CacheFunctionKeyOf(qor::taapi::IJob* job, const std::string& jobClass);

}  // namespace qor::mobile
