// Doubles for the data services' tests: a core that hands out configuration objects, services,
// clients and hook registration, and a push job as the push parser answers it.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Core/CoreInterfaces.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "tests/SessionManager/SessionDoubles.h"

namespace service_test {

using session_test::FakeClient;
using session_test::FakeSession;
using session_test::JobDouble;
namespace qm = qor::mobile;

// The caller owns the result. The core below gives out bare pointers to such objects, so one must
// stay in place as long as a service may use it.
inline std::unique_ptr<qm::CCfgJson> MemoryCfg(const char* json) {
    auto cfg = std::make_unique<qm::CCfgJson>(qm::CfgType_MemCache, "memory.json", false, true);
    cfg->LoadFromText(json);
    return cfg;
}

// A push job as the push parser answers it: "PushType" and "PushBody".
class PushJob : public qor::taapi::IJob {
public:
    // The job keeps its own copy of the body, because _get hands out a pointer into it.
    PushJob(uint32_t type, std::string body) : type_(type), body_(std::move(body)) {}
    int Execute() override { return 0; }
    BOOL Cancel() override { return TRUE; }
    // Does nothing, so that a test can keep the job on the stack and a release leaves it intact.
    void _release() override {}
    int _set(const char*, va_list) override { return 0; }
    // The name decides how many pointers are taken from the argument list and of which type, so a
    // caller must pass exactly the matching ones. "PushBody" takes two, the data pointer and then
    // the length; the other names take one. A name not known here is treated as a text and
    // answered with null.
    void _get(const char* name, va_list args) override {
        // The name must not be null, since a string is built from it.
        const std::string key = name;
        if (key == "PushType") {
            *va_arg(args, uint32_t*) = type_;
        } else if (key == "PushBody") {
            *va_arg(args, const uint8_t**) = reinterpret_cast<const uint8_t*>(body_.data());
            *va_arg(args, uint32_t*) = uint32_t(body_.size());
        } else if (key == "ErrType" || key == "ErrCode") {
            *va_arg(args, uint32_t*) = 0;
        } else {
            *va_arg(args, const char**) = key == "ObjClsName" ? "CTAJob_Push" : nullptr;
        }
    }

private:
    uint32_t type_;
    std::string body_;
};

// Answers empty texts for all paths, and keeps the notices so that a test can count and compare
// them.
class FakeAppInfo : public qm::IAppInfo {
public:
    const char* GetHomePath() override { return ""; }
    const char* GetCachesHomePath() override { return ""; }
    const char* GetSysCfgPath() override { return ""; }
    const char* GetLogPath() override { return ""; }
    const char* GetWorkPath() override { return ""; }
    const char* GetTmpPath() override { return ""; }
    const char* GetUserPath() override { return ""; }
    const char* GetCachePath() override { return ""; }
    const char* GetEngineCfgText() override { return ""; }
    const char* GetExecutablePath() override { return ""; }
    const char* GetMachineInfo() override { return ""; }
    // Joins code and text into one entry: 101 and "L2[600000_1]" become "101:L2[600000_1]". A null
    // text counts as empty.
    int IOCtrlNotify(int code, const char* text) override {
        notices.push_back(std::to_string(code) + ":" + (text ? text : ""));
        return 0;
    }
    std::vector<std::string> notices;
};

// A test fills the public members before it creates the service, and reads them afterwards to see
// what the service did. Lookups are answered from these members, registrations and created clients
// are recorded in them, and the remaining calls give fixed answers. Nothing happens on its own:
// timers and hooks run when the test calls them.
class FakeAppCore : public qm::IAppCore {
public:
    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    int Startup(qm::IAppInfo*) override { return 0; }
    void Shutdown() override {}
    const char* GetRootPath() override { return tmp.c_str(); }
    const char* GetUserRootPath() override { return tmp.c_str(); }
    const char* GetHQCfgPath() override { return tmp.c_str(); }
    const char* GetSystemFilePath() override { return tmp.c_str(); }
    const char* GetTmpPath() override { return tmp.c_str(); }
    const char* GetWorkPath() override { return tmp.c_str(); }
    const char* GetLogPath() override { return tmp.c_str(); }
    qm::IAppInfo* GetAppInfo() override { return &appInfo; }
    // Assigning a new object to the member destroys the old one, so a test replaces it before a
    // service can have fetched the pointer.
    qm::ILocalCfg* GetSystemCfg() override { return system.get(); }
    qm::ILocalCfg* GetTaapiCfg() override { return nullptr; }
    qm::ILocalCfg* GetMemCacheCfg() override { return memory.get(); }
    // Looks at the file name alone and ignores the other arguments. A file that the test did not
    // add gives null, which is how a missing file is played.
    qm::ILocalCfg* GetLocalCfg(const char* file, uint32_t, const char*, int) override {
        auto it = files.find(file ? file : "");
        return it == files.end() ? nullptr : it->second.get();
    }
    // Keeps the object, so a test can still read what a service wrote after the service has let go
    // of it.
    void ReleaseLocalCfg(const char*, const char*) override {}
    const char* GetAppTitle() override { return ""; }
    const char* GetAppName() override { return ""; }
    const char* GetDeviceName() override { return ""; }
    int GetQSID() override { return 0; }
    // Does not look for duplicates: a hook registered twice is listed twice, and the count of
    // hooks shows it.
    int RegisterEventHook(qm::IEventHook* hook) override {
        hooks.push_back(hook);
        return 0;
    }
    int UnRegisterEventHook(qm::IEventHook* hook) override {
        // Removes every entry of this hook, and changes nothing if there is none.
        hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
        return 0;
    }
    int RegisterClientEventHook(qm::IEventHook*, qm::IMBClient*) override { return 0; }
    int UnRegisterClientEventHook(qm::IEventHook*, qm::IMBClient*) override { return 0; }
    int AddCfgHook(qm::ICfgHook*) override { return 0; }
    int RemoveCfgHook(qm::ICfgHook*) override { return 0; }
    // One table serves all clients. The pointers are borrowed, so the test must keep each service
    // alive while it is listed.
    qm::IDataService* GetDataService(qm::IMBClient*, const char* name) override {
        auto it = services.find(name ? name : "");
        return it == services.end() ? nullptr : it->second;
    }
    qm::IDataService* GetDataServiceBySession(qm::ISession*, const char* name) override {
        return GetDataService(nullptr, name);
    }
    // Makes a session and a client on top of it, and keeps both. They are held by pointer, so
    // references to them stay good when the vectors grow. The positions in the two vectors match
    // as long as a test adds no client by hand.
    qm::IMBClient* CreateMBClient(int, const char* name) override {
        sessions.push_back(std::make_unique<FakeSession>(name ? name : ""));
        clients.push_back(std::make_unique<FakeClient>(sessions.back().get()));
        return clients.back().get();
    }
    // Removes nothing, so the sessions remain open to inspection.
    void RemoveMBClient(const char*) override {}
    qm::IMBClient* FindMBClientByUserID(const char*) override { return nullptr; }
    qm::IMBClient* FindMBClientByQorID(const char*) override { return nullptr; }
    // Compares addresses and answers the first client of the session, or null.
    qm::IMBClient* FindMBClientBySession(qm::ISession* session) override {
        for (auto& c : clients)
            if (c->GetSession() == session) return c.get();
        return nullptr;
    }
    qm::IMBClient* GetMBClient(const char*) override { return nullptr; }
    int GetMBClients(qm::IMBClient**, int) override { return 0; }
    void SetCurrentQorID(const char*) override {}
    const char* GetCurrentQorID() override { return ""; }
    qm::IMBClient* GetCurrentMBClient() override { return nullptr; }
    // The id is the position plus one: the first timer gets 1, and 0 is never given out. The
    // repeat flag is ignored.
    unsigned SetTimer(unsigned seconds, qm::IMBTimer* timer, bool) override {
        timers.push_back({seconds, timer});
        return unsigned(timers.size());
    }
    void KillTimer(unsigned id) override {
        // The entry is emptied, not erased, because erasing would shift the positions behind the
        // later ids. An id of 0 or beyond the end is ignored.
        if (id >= 1 && id <= timers.size()) timers[id - 1].second = nullptr;
    }
    qm::ISessionManager* GetSessionManager() override { return nullptr; }
    qm::IDataModel* GetDataModel() override { return nullptr; }
    void SetNetworkStatus(int) override {}
    int GetNetType() override { return 0; }
    // Counts before answering, so the first serial is 1.
    unsigned ExecCmd(int, ...) override { return ++serial; }
    void RunTimers() override {}
    int CallService(qm::IMBClient*, const char*, const char*, int, char*, int, int) override { return 0; }
    void SetClusterHost(const char*, const char*, bool) override {}
    bool GetClusterHost(const char*, char*, int, bool*) override { return false; }
    void ClearCache() override {}
    ISysRSManager* GetRSManager() override { return nullptr; }

    std::string tmp;
    FakeAppInfo appInfo;
    // Starts as an empty object, so services find a configuration without the section they look
    // for, not a null pointer.
    std::unique_ptr<qm::CCfgJson> system = MemoryCfg("{}");
    std::unique_ptr<qm::CCfgJson> memory = MemoryCfg("{}");
    std::map<std::string, std::unique_ptr<qm::CCfgJson>> files;
    std::map<std::string, qm::IDataService*> services;
    // Declared before the clients, so the clients are destroyed first, while the sessions they
    // point to still exist.
    std::vector<std::unique_ptr<FakeSession>> sessions;  // made by CreateMBClient
    std::vector<std::unique_ptr<FakeClient>> clients;
    std::vector<std::pair<unsigned, qm::IMBTimer*>> timers;
    std::vector<qm::IEventHook*> hooks;
    unsigned serial = 0;
};

}  // namespace service_test
