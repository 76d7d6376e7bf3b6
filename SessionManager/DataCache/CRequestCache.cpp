/*
 * Answers outgoing jobs from stored data where it can and merges identical requests that are under
 * way. A job about to be sent is looked up in the store, then either answered at once, parked in
 * the merge table behind an equal request, or let through and noted in jobs_. When its answer
 * arrives, that note leads back to the keys, the parked jobs get the same result and the store is
 * updated. Under a weak network a stale answer is delivered first while a separate refresh job
 * fetches the new one. lock_ guards jobs_ and is not held while jobs are delivered or executed.
 */
#include "SessionManager/DataCache/CRequestCache.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "clib/XLog.h"
#include "clib/clibTime.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {
namespace {

constexpr const char* kRedirect = "CTAJob_Redirect";
constexpr const char* kInetTQL = "CTAJob_InetTQL";
constexpr int kRefreshJobType = 5;
constexpr uint32_t kHiddenErrCode = 200002;
constexpr uint32_t kHiddenErrType = 102;
// "隐藏页面请求,且无缓存数据" in GBK: the screens show it.
constexpr char kHiddenErrInfo[] =
    "\xd2\xfe\xb2\xd8\xd2\xb3\xc3\xe6\xc7\xeb\xc7\xf3,\xc7\xd2\xce\xde\xbb\xba\xb4\xe6\xca\xfd\xbe\xdd";
constexpr uint32_t kCancelledErrCode = 10000;
// "作业已取消" in GBK.
constexpr char kCancelledErrInfo[] = "\xd7\xf7\xd2\xb5\xd2\xd1\xc8\xa1\xcf\xfb";

std::string classOf(qor::taapi::IJob* job) {
    const char* name = nullptr;
    job->Get("ObjClsName", &name);
    return name ? name : "";
}

// Copied, so the text stays usable after the job is changed or released. A missing or empty body
// gives an empty string.
std::string bodyOf(qor::taapi::IJob* job) {
    const BYTE* data = nullptr;
    int length = 0;
    job->Get("Body", &data, &length);
    return data && length > 0 ? std::string(reinterpret_cast<const char*>(data), size_t(length)) : std::string();
}

void setBody(qor::taapi::IJob* job, const std::string& body) { job->Set("Body", body.data(), int(body.size())); }

void setError(qor::taapi::IJob* job, uint32_t type, uint32_t code, const char* text) {
    job->Set("ErrInfo", text ? text : "");
    job->Set("ErrCode", code);
    job->Set("ErrType", type);
}

int targetOf(qor::taapi::IJob* job, const std::string& jobClass) {
    int target = 0;
    if (jobClass == kRedirect) job->Get("Target", &target);
    return target;
}

}  // namespace

// An empty key means that the job bypasses the cache. A redirect job with ReqNo 4651 gives "4651",
// while 4680 is left out on purpose; an InetTQL job uses its name.
std::string CacheFunctionKeyOf(qor::taapi::IJob* job, const std::string& jobClass) {
    if (jobClass == kRedirect) {
        int reqNo = 0;
        job->Get("ReqNo", &reqNo);
        return reqNo == 4680 ? std::string() : std::to_string(reqNo);
    }
    if (jobClass == kInetTQL) {
        const char* name = nullptr;
        job->Get("Name", &name);
        return name ? name : "";
    }
    return {};
}

// options_ has to be initialised first: the store takes its part from it, and the batch clock
// reads it through now().
CRequestCache::CRequestCache(Options options)
    : options_(std::move(options)),
      store_(options_.store),
      batches_([this] { return now(); }, options_.averageUseTime) {
    timeouts_.AddRows(options_.needCache);
}

CRequestCache::~CRequestCache() {
    // Each parked job holds a reference and a requester that still expects a result, so it is
    // given an error, delivered and then released.
    for (CacheMergeTable::Waiting& w : merges_.TakeAll()) {
        setError(w.job, 7, kCancelledErrCode, kCancelledErrInfo);
        if (w.session) w.session->Deliver(w.job);
        w.job->Release();
    }
}

// The same clock as the store's, so that stored times and the current time can be compared for
// freshness.
int64_t CRequestCache::now() const {
    return options_.store.now ? options_.store.now() : clibGetTimeMillis();
}

int CRequestCache::OnSendBefore(const std::shared_ptr<DataCacheSessionPort>& session, qor::taapi::IJob* job) {
    if (!job || !session) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    {
        std::lock_guard guard(lock_);
        // Executing a refresh job leads back into this hook. Without this test it would be
        // intercepted again and merged behind the request it is meant to carry out.
        if (jobs_.count(job)) return 0;  // a refresh job of ours on its way out
    }
    const std::string jobClass = classOf(job);
    const std::string functionKey = CacheFunctionKeyOf(job, jobClass);
    if (functionKey.empty() || !options_.store.newCache || !timeouts_.IsCacheable(functionKey)) return 0;
    return Intercept(session, job, jobClass, functionKey);
}

// Returns 1 when the job has been answered or parked and must not be sent, 0 when it goes out
// itself.
int CRequestCache::Intercept(const std::shared_ptr<DataCacheSessionPort>& session, qor::taapi::IJob* job,
                             const std::string& jobClass, const std::string& functionKey) {
    const std::string body = bodyOf(job);
    CacheInfo info = CacheInfo::ForRequest(functionKey, targetOf(job, jobClass), body.data(), body.size());
    info.startTime = now();
    info.batchId = batches_.NewBatchID();
    XLOG(XLOG_DEBUG, 0, "GetKey FuncID=%s,code=%s, MD5=%s", functionKey.c_str(), info.stockCode.c_str(),
         info.requestKey.c_str());
    batches_.Add(info.batchId, CacheBatchState::Count::Intercepted);

    CacheRow row;
    // The result is not needed: a miss leaves an empty answer and update time 0, and row.found is
    // consulted further down.
    store_.QueryCacheData(row, info.requestKey, functionKey);
    const bool hidden = IsHiddenPage(info);
    const bool fresh = timeouts_.IsFresh(functionKey, jobClass == kRedirect, row.updateTime, now());
    const bool connected = session->IsConnected();
    const bool weak = batches_.IsWeak();

    // An old answer still serves while there is no connection. A hidden page in weak mode is
    // answered even without data, in which case it gets an error instead of a request. A visible
    // page without a stored answer always goes on.
    if ((!row.answer.empty() && (fresh || !connected)) || (hidden && weak)) {
        XLOG(XLOG_DEBUG, 0, "缓存未超时,直接应答缓存数据(ReqNo=%s;REQMD5=%s,HidePageReq=%d)", functionKey.c_str(),
             info.requestKey.c_str(), int(hidden));
        AnswerFromStore(*session, job, row, hidden);
        batches_.Add(info.batchId, CacheBatchState::Count::FromStore);
        return 1;
    }

    qor::taapi::IJob* toSend = job;
    qor::taapi::IJob* refresh = nullptr;
    // Here the stored answer is known to be stale, since a fresh one has already returned above.
    if (weak && connected && !row.answer.empty()) {
        // Made before the delivery below, because it still reads the target from the original job.
        refresh = CreateRefresh(*session, job, jobClass, info, body);
        XLOG(XLOG_DEBUG, 0, "弱网络模式下,且是链接状态,则先应该缓存数据(Key=%s,Func=%s,JobRefresh=%p)",
             info.requestKey.c_str(), functionKey.c_str(), (void*)refresh);
        AnswerFromStore(*session, job, row, false);
        if (!refresh) return 1;
        toSend = refresh;
    }

    // The merge table holds a reference of its own on a waiting job.
    toSend->Set("AddRef");
    // True when an equal request of the batch is already under way; the table then keeps the job
    // and the reference just added. Otherwise this job becomes the one that is sent.
    if (merges_.Merge(CacheMergeTable::KeyOf(info.requestKey, functionKey, info.batchId), info.batchId,
                      {toSend, session}, now())) {
        batches_.Add(info.batchId, CacheBatchState::Count::Merged);
        XLOG(XLOG_DEBUG, 0, "Func=%s 拦截请求 （MD=%s,Code=%s,SetCode=%d,pJob=%p）", functionKey.c_str(),
             info.requestKey.c_str(), info.stockCode.c_str(), int(info.market), (void*)toSend);
        // Gives up the creator's reference; the table's own keeps the refresh job alive until the
        // answer.
        if (refresh) refresh->Release();
        return 1;
    }
    // Not parked, so the reference added for the table is returned.
    toSend->Release();

    // The answer is later written by an update, which needs an existing row.
    if (!row.found)
        store_.InsertReqData(row, info.requestKey, info.CodeKey(), functionKey, body.data(), int(body.size()));
    batches_.Add(info.batchId, refresh ? CacheBatchState::Count::RefreshSent : CacheBatchState::Count::Sent);
    {
        std::lock_guard guard(lock_);
        // Noted before the job leaves, because both the send hook and the answer look it up here.
        jobs_[toSend] = info;
    }
    if (!refresh) {
        XLOG(XLOG_DEBUG, 0, "未拦截请求 FuncID=%s,code=%s, MD5=%s,pIJob=%p", functionKey.c_str(),
             info.stockCode.c_str(), info.requestKey.c_str(), (void*)job);
        return 0;
    }
    XLOG(XLOG_DEBUG, 0, "发送后台数据刷新(Key=%s,ReqNo=%s)", info.requestKey.c_str(), functionKey.c_str());
    if (session->Execute(refresh) != 0) {
        // Refused before it went: it will never be answered.
        std::lock_guard guard(lock_);
        jobs_.erase(refresh);
    }
    refresh->Release();
    return 1;
}

// Code 600000 with market 1 is asked for as "600000,1". The page counts as hidden when the first
// question gives 0 and the second does not; without a query function nothing is hidden.
bool CRequestCache::IsHiddenPage(const CacheInfo& info) {
    if (!options_.quoteQuery) return false;
    const std::string stock = info.stockCode + "," + std::to_string(info.market);
    if (options_.quoteQuery("IfSubscribeStock", stock.c_str()) != 0) return false;
    return options_.quoteQuery("IfCurPageStock", stock.c_str()) != 0;
}

void CRequestCache::AnswerFromStore(DataCacheSessionPort& session, qor::taapi::IJob* job, const CacheRow& row,
                                    bool hidden) {
    // An empty answer reaches this method only for hidden pages, so the other branch always has
    // data to deliver.
    if (hidden && row.answer.empty())
        setError(job, kHiddenErrType, kHiddenErrCode, kHiddenErrInfo);
    else
        setBody(job, row.answer);
    MarkFromCache(job);
    session.Deliver(job);
}

// Members already in the job's data survive: {"a":2} keeps a and gains CacheFlag. Text that is
// empty, unreadable or not an object is replaced by the flag alone.
void CRequestCache::MarkFromCache(qor::taapi::IJob* job) {
    const char* text = nullptr;
    job->Get("JobDataString", &text);
    std::string marked = R"({"CacheFlag":1})";
    if (text && *text) {
        // 936 is the code page number of GBK.
        JsonVariantPtr root = JsonVariantParse(text, 936, 936);
        if (root && JsonVariantGetType(root) == JT_OBJECT) {
            JsonVariantPtr flag = JsonVariantCreateInteger(1);
            JsonVariantSetMember(root, "CacheFlag", flag);
            JsonVariantToString(root, 1, marked);
        }
    }
    job->Set("JobDataString", marked.c_str());
}

// The caller owns the returned job and must release it. A null result means that the session could
// not create one.
qor::taapi::IJob* CRequestCache::CreateRefresh(DataCacheSessionPort& session, qor::taapi::IJob* job,
                                               const std::string& jobClass, const CacheInfo& info,
                                               const std::string& body) {
    qor::taapi::IJob* refresh = session.CreateJob(jobClass.c_str(), kRefreshJobType);
    if (!refresh) return nullptr;
    if (jobClass == kRedirect) {
        refresh->Set("Target", targetOf(job, jobClass));
        // Turns the function key back into the number it was built from, "4651" into 4651.
        refresh->Set("ReqNo", std::atoi(info.functionKey.c_str()));
    } else if (jobClass == kInetTQL) {
        refresh->Set("Name", info.functionKey.c_str());
    }
    setBody(refresh, body);
    refresh->Set("JobDataString", R"({"CacheReq":1})");
    return refresh;
}

int CRequestCache::OnJobAnswer(const std::shared_ptr<DataCacheSessionPort>& session, qor::taapi::IJob* job) {
    if (!job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    const std::string jobClass = classOf(job);
    if (jobClass != kRedirect && jobClass != kInetTQL) return 0;
    const char* errInfo = nullptr;
    uint32_t errCode = 0;
    uint32_t errType = 0;
    job->Get("ErrInfo", &errInfo);
    job->Get("ErrCode", &errCode);
    job->Get("ErrType", &errType);
    const std::string errText = errInfo ? errInfo : "";
    // An answer with an error counts as empty, so a failure never overwrites stored data.
    const std::string answer = errCode == 0 && errType == 0 ? bodyOf(job) : std::string();

    CacheInfo info;
    {
        // Found and erased under one lock, so each answer is handled once. A leftover entry could
        // also match a later job created at the same address.
        std::lock_guard guard(lock_);
        auto it = jobs_.find(job);
        if (it == jobs_.end()) return 0;
        info = it->second;
        jobs_.erase(it);
    }
    if (!options_.store.newCache) return 0;

    CacheRow row;
    // Fills in the keys for the update below and loads the old answer. If the job succeeded with
    // an empty body, the parked jobs receive that old answer.
    store_.QueryCacheData(row, info.requestKey, info.functionKey);
    if (!answer.empty()) {
        row.answer = answer;
        row.fullUpdateTime = now();
    }

    const std::string mergeKey = CacheMergeTable::KeyOf(info.requestKey, info.functionKey, info.batchId);
    // Served before anything is written, so the waiting screens do not wait for the database.
    for (CacheMergeTable::Waiting& w : merges_.TakeWaiting(mergeKey)) {
        if (errType != 0 || errCode != 0)
            setError(w.job, errType, errCode, errText.c_str());
        else
            setBody(w.job, row.answer);
        XLOG(XLOG_DEBUG, 0, "合并请求信息应答 BatchID=%u Key=%s FuncName=%s,JobP=%p", info.batchId,
             info.requestKey.c_str(), info.functionKey.c_str(), (void*)w.job);
        if (session) session->Deliver(w.job);
        // Drops the reference that was added when the job was parked.
        w.job->Release();
    }

    if (!answer.empty()) {
        store_.BatchInsertCache(row, answer.data(), int(answer.size()), info);
        store_.UpdateCacheData(row);
    }
    if (batches_.CountAnswer(info.batchId, info.startTime))
        XLOG(XLOG_DEBUG, 0, "模块数据更新(Key=%s,Func=%s)", info.requestKey.c_str(), info.functionKey.c_str());
    return 0;
}

// Gives 0 on success and 1 otherwise. An answer that does not fit is not cut: with 300 stored
// bytes, a length of 256 gives 1 and stays 256, while 512 gives 0 and becomes 300. An empty stored
// answer succeeds even with a null buffer and sets the length to 0.
int CRequestCache::GetHQCacheData(int function, const char* codeKey, void* buffer, unsigned* length) {
    if (!codeKey || !length) return 1;
    CacheRow row;
    if (!store_.QueryCacheDataByCode(row, codeKey, std::to_string(function))) return 1;
    if (row.answer.size() > *length || (!buffer && !row.answer.empty())) return 1;
    if (!row.answer.empty()) std::memcpy(buffer, row.answer.data(), row.answer.size());
    *length = unsigned(row.answer.size());
    return 0;
}

}  // namespace qor::mobile
