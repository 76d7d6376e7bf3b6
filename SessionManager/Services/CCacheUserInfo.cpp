/*
 * Keeps a copy of the stored region texts in memory and refreshes it from the configuration file
 * on each successful login. The constructor registers the object for the core's events,
 * OnSessionLoginSuccess replaces the texts, and GetValueV copies one out on request. Both work on
 * the strings under m_lock, so a reader never meets a half-replaced text.
 */
#include "SessionManager/Services/CCacheUserInfo.h"

#include <cstdio>
#include <cstring>

#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/XLog.h"

namespace qor::mobile {

IDataService* CCacheUserInfo::Create(IMBClient* client, IAppCore* core) { return new CCacheUserInfo(client, core); }

CCacheUserInfo::CCacheUserInfo(IMBClient* client, IAppCore* core)
    : CDataServiceBase(client, core, "CacheUserInfo", 0) {
    if (core) core->RegisterEventHook(this);
}

CCacheUserInfo::~CCacheUserInfo() {
    // Undoes the constructor's registration so the core does not call a destroyed object.
    if (m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
}

const DataServiceInfo* CCacheUserInfo::GetServiceInfo() { return FindServiceInfo("CacheUserInfo"); }

int CCacheUserInfo::OnSessionLoginSuccess(ISession*) {
    ILocalCfg* cfg = m_pIAppCore ? m_pIAppCore->GetLocalCfg("datacache.json", CfgType_Json, m_pIAppCore->GetTmpPath(), 0)
                                 : nullptr;
    // Without the configuration the texts of the last login stay as they were.
    if (!cfg) {
        XLOG(XLOG_ERR, 0, "%s %s", "thepDataCacheCfg != NULL", "Must be True");
        return 0;
    }
    auto read = [cfg](const char* key, size_t maxLength) {
        char value[64] = {};
        cfg->GetString("Region", key, "", value, int(sizeof value), -1, 0);
        // Keeps at most maxLength bytes; the 64-byte buffer leaves room for 63 and the terminator.
        return std::string(value).substr(0, maxLength);
    };
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    updateTime_ = read("UpdateTime", 31);
    country_ = read("country", 7);
    region_ = read("region", 23);
    city_ = read("city", 63);
    isp_ = read("isp", 63);
    return 0;
}

int CCacheUserInfo::GetValueV(const char* key, va_list args) {
    // Only the member's address is chosen before the lock; its text is read after it.
    const std::string* value = nullptr;
    if (key && std::strcmp(key, "Country") == 0) value = &country_;
    else if (key && std::strcmp(key, "Region") == 0) value = &region_;
    else if (key && std::strcmp(key, "City") == 0) value = &city_;
    else if (key && std::strcmp(key, "ISP") == 0) value = &isp_;
    // Must come before the first va_arg, so the base class gets the argument list unread.
    if (!value) return CDataServiceBase::GetValueV(key, args);
    char* buffer = va_arg(args, char*);
    int size = va_arg(args, int);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Cuts the text to fit: size 4 takes three characters and the terminator. The answer is 1 even
    // when there is no usable buffer.
    if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", value->c_str());
    return 1;
}

}  // namespace qor::mobile
