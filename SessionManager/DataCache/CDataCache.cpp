/*
 * Puts the request cache behind the core's service and event interfaces. String commands are
 * matched by name, their arguments are unpacked from the va_list and passed to the cache or its
 * store, and job events are forwarded together with a small wrapper around their session. The
 * constructor turns configuration values into cache options, builds the cache and then hooks
 * itself into the core if the new cache is switched on. The destructor undoes the hooks under the
 * same condition, before the cache itself is destroyed.
 */
#include "SessionManager/DataCache/CDataCache.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/XLog.h"

namespace qor::mobile {
namespace {

// The core's session as the request cache sees it; holds a reference for its life.
class SessionPort : public DataCacheSessionPort {
public:
    // The pointer must not be null; both event handlers check it before they build a port. The
    // reference matters because a waiting job keeps its port in the merge table after the event
    // call has returned.
    explicit SessionPort(ISession* session) : session_(session) { session_->AddRef(); }
    ~SessionPort() override { session_->Release(); }
    bool IsConnected() override { return session_->IsConnected(); }
    const char* Name() override { return session_->GetSessionName(); }
    qor::taapi::IJob* CreateJob(const char* jobClass, int jobType) override {
        return session_->CreateJob(jobClass, jobType, nullptr);
    }
    int Execute(qor::taapi::IJob* job) override { return session_->Execute(job); }
    // The record lives on this stack frame, so it is valid only while OnJobEvent runs.
    void Deliver(qor::taapi::IJob* job) override {
        EventRecord record{kEventJobReceived, session_, job};
        session_->OnJobEvent(&record);
    }

private:
    ISession* session_;
};

// Without a configuration the fallback stands, so UserNewCache gives -1, which is not 1, and the
// new cache stays off.
int setting(ILocalCfg* cfg, const char* path, const char* key, int fallback) {
    return cfg ? cfg->GetInt(path, key, fallback, -1, 0) : fallback;
}

}  // namespace

IDataService* CDataCache::Create(IMBClient* client, IAppCore* core) { return new CDataCache(client, core); }

CDataCache::CDataCache(IMBClient*, IAppCore* core) : CDataServiceBase(nullptr, core, "DataCache", 2) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    CRequestCache::Options options;
    options.store.tempFolder = core && core->GetTmpPath() ? core->GetTmpPath() : "";
    options.store.newCache = setting(system, "Public", "UserNewCache", -1) == 1;
    options.averageUseTime = setting(system, "HQ/ShortLink", "AverageUseTime", -1);
    // Zeroed first, so that it still reads as an empty list when there is no system configuration
    // to fill it.
    char needCache[1024] = {};
    if (system) system->GetString("Public", "NeedCache", "", needCache, sizeof needCache, -1, 0);
    options.needCache = needCache;
    // The quote maintenance service tells which stocks no screen shows; looked up again while it
    // is missing.
    options.quoteQuery = [core](const char* key, const char* stock) {
        // The lambda keeps the bare core pointer, so the core must outlive the cache. A missing
        // service answers 0 to both questions of IsHiddenPage, and then no request counts as
        // hidden.
        IDataService* quotes = core ? core->GetDataService(nullptr, "HQDataMaintainSvr") : nullptr;
        return quotes ? quotes->GetValue(key, stock) : 0;
    };
    if (!core || !core->GetDataService(nullptr, "HQDataMaintainSvr"))
        XLOG(XLOG_ERR, 0, "%s %s", "m_pHQDataMaintainSvr != NULL", "Must be True");
    // Must come before the hooks below, because every hook method uses cache_ without a check.
    cache_ = std::make_unique<CRequestCache>(std::move(options));
    if (cache_->NewCache() && core) {
        core->RegisterEventHook(this);
        if (ILocalCfg* memory = core->GetMemCacheCfg()) memory->AddHook(this);
        hooked_ = true;
    }
}

CDataCache::~CDataCache() {
    // hooked_ is set only when there was a core, which is why the core pointer is used here
    // unchecked. Members are destroyed after this body, so the hooks are gone before cache_ is.
    if (hooked_) {
        m_pIAppCore->UnRegisterEventHook(this);
        if (ILocalCfg* memory = m_pIAppCore->GetMemCacheCfg()) memory->RemoveHook(this);
    }
}

const DataServiceInfo* CDataCache::GetServiceInfo() { return FindServiceInfo("DataCache"); }

// The arguments must be read in exactly the order and types the caller passed. The result differs
// by command: GetHQCacheData gives 0 for success and 1 for failure, while GetKeyDataCache gives 1
// whether or not a row was found.
int CDataCache::GetValueV(const char* key, va_list args) {
    if (!key) return 0;
    if (std::strcmp(key, "GetBatchID") == 0) {
        int* out = va_arg(args, int*);
        if (out) *out = int(cache_->NewBatchID());
        return 0;
    }
    if (std::strcmp(key, "GetKeyDataCache") == 0) {
        const char* name = va_arg(args, const char*);
        const char* type = va_arg(args, const char*);
        void* buffer = va_arg(args, void*);
        int size = va_arg(args, int);
        cache_->Store().GetKeyData(name, type, buffer, size);
        return 1;
    }
    if (std::strcmp(key, "GetHQCacheData") == 0) {
        int function = va_arg(args, int);
        const char* codeKey = va_arg(args, const char*);
        void* buffer = va_arg(args, void*);
        unsigned* length = va_arg(args, unsigned*);
        return cache_->GetHQCacheData(function, codeKey, buffer, length);
    }
    return 0;
}

int CDataCache::SetValueV(const char* key, va_list args) {
    if (!key) return 0;
    if (std::strcmp(key, "ClearCache") == 0) {
        cache_->Store().Clear();
    } else if (std::strcmp(key, "SetKeyDataCache") == 0) {
        const char* name = va_arg(args, const char*);
        const char* type = va_arg(args, const char*);
        const char* text = va_arg(args, const char*);
        cache_->Store().SetKeyData(name, type, text);
    }
    return 0;
}

// The result is 1 when the cache has answered the job or holds it back, and 0 when the job is to
// go out as usual.
int CDataCache::OnSendBefore(ISession* session, EventRecord* event) {
    if (!session || !event || !event->job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    return cache_->OnSendBefore(std::make_shared<SessionPort>(session), event->job);
}

int CDataCache::OnJobAnswer(ISession* session, EventRecord* event) {
    if (!session || !event || !event->job) {
        XLOG(XLOG_ERR, 0, "%s %s", "pEvent->pIJob != NULL", "Must be True");
        return 0;
    }
    return cache_->OnJobAnswer(std::make_shared<SessionPort>(session), event->job);
}

int CDataCache::OnSessionLoginSuccess(ISession* session) {
    const char* name = session ? session->GetSessionName() : nullptr;
    if (name && strcasecmp(name, "HQSession") == 0) cache_->SetWeak(0);
    return 0;
}

// Path and key must match exactly, including case. A null value counts as "0", and so does text
// that does not begin with a number, since atol then yields 0.
void CDataCache::OnCfgValue(ILocalCfg*, const char* path, const char* key, const char* value) {
    if (!path || !key || std::strcmp(path, "Network") != 0 || std::strcmp(key, "WeakNetwork") != 0) return;
    XLOG(XLOG_INFO, 0, "通知更改网络模式(WeakNetwork=%s)", value ? value : "");
    cache_->SetWeak(int(std::atol(value ? value : "0")));
}

}  // namespace qor::mobile
