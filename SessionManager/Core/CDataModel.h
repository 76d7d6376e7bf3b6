// CDataModel: the core's registry and factory of named data services, and its cache of
// configuration objects.
//
// A service is made at most once per (client, asked name) and lives until the model goes; the
// shared instance is the one asked for with no client. A name may be a service name or a class
// name, and the instance is kept under the text asked for. A configuration file is opened once per
// path; a released object stays registered with an empty document.
//
// Every operation but RegisterServiceClass holds the model's recursive lock, so a factory may call
// back into the model and the core. Registration runs during start-up, before the first request.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CDataModel : public IDataModel {
public:
    explicit CDataModel(IAppCore* core);
    ~CDataModel() override;
    CDataModel(const CDataModel&) = delete;
    CDataModel& operator=(const CDataModel&) = delete;

    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    ILocalCfg* GetLocalCfg(const char* path, uint32_t type, int flags) override;
    ILocalCfg* FindLocalCfg(const char* path) override;
    void ReleaseLocalCfg(const char* path) override;
    void RegisterServiceClass(const DataServiceInfo* info) override;
    IDataService* GetDataService(IMBClient* client, const char* name) override;
    IDataService* GetDataServiceBySession(ISession* session, const char* name) override;
    int AddCfgHook(ICfgHook* hook) override;
    int RemoveCfgHook(ICfgHook* hook) override;

    // Whether the client has an entry (made by its first service request, even a failed one).
    bool HasClientEntry(IMBClient* client);

    // True for a file name whose extension (at most 7 characters after the last ".") is exactly
    // "dax": such files are enciphered.
    static bool IsEncipheredName(const char* path);

private:
    IAppCore* m_pIAppCore;
    std::map<IMBClient*, std::map<std::string, std::unique_ptr<IDataService>>> m_services;
    std::map<std::string, std::unique_ptr<ILocalCfg>> m_cfgs;
    std::map<std::string, const DataServiceInfo*> m_byClass;
    std::map<std::string, const DataServiceInfo*> m_byService;
    std::recursive_mutex m_lock;
};

}  // namespace qor::mobile
