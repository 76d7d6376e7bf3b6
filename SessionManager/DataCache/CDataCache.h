// The data service "DataCache": the request cache on the job road of every session (an event hook
// of type 2), the key-value store of the screens, the page batch numbers and the cached quote
// answers the bridge asks for. One shared instance, created by the core at start-up.
//
// Commands: GetValue "GetBatchID" (int*), "GetKeyDataCache" (key, type, buffer, int size),
// "GetHQCacheData" (int function, stock key, buffer, unsigned* length in/out); SetValue
// "ClearCache", "SetKeyDataCache" (key, type, text). Other keys answer 0 and do nothing.
// The memory configuration's "Network"/"WeakNetwork" and the login of "HQSession" set the
// weak-network mode.
#pragma once

#include <memory>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/DataCache/CRequestCache.h"

namespace qor::mobile {

class CDataCache : public CDataServiceBase, public CCfgHookBase {
public:
    CDataCache(IMBClient* client, IAppCore* core);
    ~CDataCache() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char* key, va_list args) override;
    int SetValueV(const char* key, va_list args) override;
    int OnSendBefore(ISession* session, EventRecord* event) override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;
    int OnSessionLoginSuccess(ISession* session) override;
    void OnCfgValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) override;

    CRequestCache& Cache() { return *cache_; }

private:
    std::unique_ptr<CRequestCache> cache_;
    bool hooked_ = false;
};

}  // namespace qor::mobile
