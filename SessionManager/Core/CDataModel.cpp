/*
 * Opens configuration objects and data services on demand and keeps them in maps until the model
 * is destroyed. A configuration request is answered from the path map, or builds the class its
 * type selects; a service request is answered from the client's inner map, or runs a registered
 * factory whose product the map then owns. Callers get raw pointers to objects the maps own, so
 * they must not delete them or use them after the model.
 */
#include "SessionManager/Core/CDataModel.h"

#include <cstring>

#include "SessionManager/LocalCfg/CCfgJson.h"
#include "SessionManager/LocalCfg/CCfgXML.h"
#include "clib/XLog.h"

namespace qor::mobile {

CDataModel::CDataModel(IAppCore* core) : m_pIAppCore(core) { CfgCheck(core != nullptr, "m_pIAppCore!=NULL"); }

CDataModel::~CDataModel() {
    // Services first: a service may still hold hooks on configuration objects. They end outside
    // the lock: a service's end stops its timers under the core's timer lock, which a timer pass
    // holds while the timer asks this model for a service.
    decltype(m_services) services;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        services.swap(m_services);
    }
    services.clear();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& [path, cfg] : m_cfgs) cfg->ClearHooks();
    m_cfgs.clear();
}

bool CDataModel::IsEncipheredName(const char* path) {
    if (!path) return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    const char* ext = dot + 1;
    // Case-sensitive, and judged from the last dot: "a/b.dax" passes, while "b.DAX" and
    // "b.dax.bak" do not.
    return std::strlen(ext) <= 7 && std::strcmp(ext, "dax") == 0;
}

ILocalCfg* CDataModel::GetLocalCfg(const char* path, uint32_t type, int flags) {
    if (!path) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_cfgs.find(path);
    // The first opening fixes type and flags: a later call for the same path gets the existing
    // object, whatever it passes.
    if (found != m_cfgs.end()) return found->second.get();
    const bool enciphered = IsEncipheredName(path);
    const bool noWriteBack = flags != 0;
    std::unique_ptr<ILocalCfg> cfg;
    switch (type) {
    case CfgType_Json:
    // Both types use the JSON class, which learns from the type argument which of the two it is.
    case CfgType_MemCache:
        cfg = std::make_unique<CCfgJson>(type, path, enciphered, noWriteBack);
        break;
    case CfgType_XML:
        cfg = std::make_unique<CCfgXML>(type, path, enciphered, noWriteBack);
        break;
    case CfgType_INI:
        cfg = std::make_unique<CCfgINI>(type, path, enciphered, noWriteBack);
        break;
    default:
        // An unknown type number is replaced by CfgType_Other.
        cfg = std::make_unique<CCfgOther>(CfgType_Other, path, enciphered, noWriteBack);
        break;
    }
    // Taken before the move below, which leaves cfg empty.
    ILocalCfg* made = cfg.get();
    m_cfgs.emplace(path, std::move(cfg));
    XLOG(XLOG_NOTICE, 0, "创建(%s)配置", path);
    return made;
}

ILocalCfg* CDataModel::FindLocalCfg(const char* path) {
    if (!path) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_cfgs.find(path);
    return found == m_cfgs.end() ? nullptr : found->second.get();
}

void CDataModel::ReleaseLocalCfg(const char* path) {
    if (!path) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto found = m_cfgs.find(path);
    if (found == m_cfgs.end()) return;
    // The object is cleared but not erased, so pointers handed out earlier stay valid and the next
    // GetLocalCfg returns this same object.
    found->second->Clear();
    XLOG(XLOG_NOTICE, 0, "释放(%s)配置", path);
}

void CDataModel::RegisterServiceClass(const DataServiceInfo* info) {
    if (!info) return;
    // The pointer itself is stored, so info must outlive its use here; registering a name again
    // replaces the earlier entry.
    if (info->className) m_byClass[info->className] = info;
    if (info->serviceName) m_byService[info->serviceName] = info;
}

IDataService* CDataModel::GetDataService(IMBClient* client, const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto entry = m_services.find(client);
    if (entry == m_services.end()) {
        XLOG(XLOG_INFO, 0, "添加(%p)数据模型管理", static_cast<void*>(client));
        entry = m_services.emplace(client, std::map<std::string, std::unique_ptr<IDataService>>()).first;
    }
    auto found = entry->second.find(name);
    if (found != entry->second.end()) return found->second.get();

    IDataService* made = nullptr;
    // Service names are tried before class names, and the class is also tried when the service's
    // factory returns null.
    auto byService = m_byService.find(name);
    if (byService != m_byService.end() && byService->second->factory)
        made = byService->second->factory(client, m_pIAppCore);
    if (!made) {
        auto byClass = m_byClass.find(name);
        if (byClass != m_byClass.end() && byClass->second->factory) made = byClass->second->factory(client, m_pIAppCore);
    }
    if (!made) {
        XLOG(XLOG_NOTICE, 0, "创建数据服务(%s)失败", name);
        return nullptr;
    }
    // A factory may have asked for services itself; the entry is looked up again.
    m_services[client][name].reset(made);
    XLOG(XLOG_NOTICE, 0, "创建(%p)数据服务(%s)", static_cast<void*>(client), name);
    return made;
}

IDataService* CDataModel::GetDataServiceBySession(ISession* session, const char* name) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Without a core, client stays null and the request goes to the shared instance.
    IMBClient* client = m_pIAppCore ? m_pIAppCore->FindMBClientBySession(session) : nullptr;
    return GetDataService(client, name);
}

int CDataModel::AddCfgHook(ICfgHook* hook) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Reaches the configurations open at this moment; one opened later does not get the hook.
    for (auto& [path, cfg] : m_cfgs) cfg->AddHook(hook);
    return 0;
}

int CDataModel::RemoveCfgHook(ICfgHook* hook) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& [path, cfg] : m_cfgs) cfg->RemoveHook(hook);
    return 0;
}

bool CDataModel::HasClientEntry(IMBClient* client) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_services.count(client) != 0;
}

}  // namespace qor::mobile
