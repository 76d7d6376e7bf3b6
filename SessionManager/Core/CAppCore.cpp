/*
 * Starts, serves and shuts down the core object that the rest of the module reaches for
 * configuration, sessions, clients, timers and services. Startup reads the system configuration,
 * opens the log, starts the session manager with the engine's configuration, asks for the services
 * and may start a timer thread; Shutdown takes this down in a fixed order. The data model supplies
 * configuration objects and services, the session manager supplies the engine, and the core passes
 * calls on to them. m_coreLock guards the client list and the current ID, while timers, cached
 * texts and cluster hosts have locks of their own, so the order in which locks are taken matters.
 */
#include "SessionManager/Core/CAppCore.h"

#include "SessionManager/Core/CDataServiceBase.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "SessionManager/Core/CMBClient.h"
#include "SessionManager/Core/CQORSSManager.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "clib/Profile.h"
#include "clib/XLog.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "formats/XMLCore.h"

namespace qor::mobile {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// 1073741824 bytes is 1 GiB; it is used when MaxLogSize is missing or 0.
constexpr int kEngineLogMaxDefault = 1073741824;

// Writes at most size - 1 characters and a closing zero. A null source gives an empty text; a null
// target or a size of 0 or less writes nothing.
void CopyOut(char* dst, int size, const char* src) {
    if (!dst || size <= 0) return;
    std::snprintf(dst, static_cast<size_t>(size), "%s", src ? src : "");
}

// Reads an integer member of "Public" in a parsed syscfg.json; a missing or null member keeps def.
int JsonPublicInt(JsonVariant* root, const char* key, int def) {
    JsonVariantPtr pub = JsonVariantGetMember(root, "Public", 0);
    if (!pub) return def;
    JsonVariantPtr value = JsonVariantGetMember(pub, key, 0);
    if (!value || JsonVariantGetType(value) == JT_NULL) return def;
    return JsonVariantAsInteger(value);
}

}  // namespace

// The clock is a replaceable function and gives whole seconds, the unit in which timer intervals
// are compared.
CAppCore::CAppCore() : m_pDataModel(std::make_unique<CDataModel>(this)) {
    m_clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
}

CAppCore::~CAppCore() {
    // Process exit without Shutdown leaves the engine to the explicit shut-down of SessionMgr.
    m_timerThread.SignalStop();
}

std::unique_ptr<ISessionManager> CAppCore::MakeSessionManager() { return std::make_unique<CQORSSManager>(this); }

// Returns 0, the session manager's own error code, or -1 when the timer thread does not start;
// both failures go through Shutdown first. The core's lock is held throughout, which works because
// it is recursive and many of the methods called here take it again.
int CAppCore::Startup(IAppInfo* appInfo) {
    Lock guard(m_coreLock);
    m_pAppInfo = appInfo;
    RegisterServiceClasses(this);

    const std::string home = appInfo ? appInfo->GetHomePath() : "";
    const std::string jsonPath = home + "syscfg.json";
    const std::string iniPath = home + "syscfg/qscfg.ini";
    int logLevel = 0;
    int maxLogSize = 0;
    // syscfg.json wins over qscfg.ini whenever it exists. If it exists but cannot be parsed, the
    // values below stay 0 and the INI file is not tried.
    bool useJson = std::filesystem::exists(jsonPath);
    bool hqRightCtrl = false;
    if (useJson) {
        CJson json;
        if (json.LoadFile(jsonPath.c_str(), 936, 936) && json.PeekRoot()) {
            JsonVariant* root = json.PeekRoot();
            logLevel = JsonPublicInt(root, "LogLevel", 0);
            m_nMachInfo = JsonPublicInt(root, "MachInfo", 0);
            maxLogSize = JsonPublicInt(root, "MaxLogSize", 0);
            // HQRightCtrl sits at the root, not under "Public", and just its presence counts: a
            // value of 0 or false also switches it on, null does not.
            JsonVariantPtr hq = JsonVariantGetMember(root, "HQRightCtrl", 0);
            hqRightCtrl = hq && JsonVariantGetType(hq) != JT_NULL;
        }
    } else {
        // The INI form supplies the two log settings alone; m_nMachInfo is read from JSON only.
        logLevel = static_cast<int>(GetPrivateProfileInt("Public", "LogLevel", 0, iniPath.c_str()));
        maxLogSize = static_cast<int>(GetPrivateProfileInt("Public", "MaxLogSize", 0, iniPath.c_str()));
    }

    InitGlobalXLog(logLevel, appInfo ? appInfo->GetLogPath() : "", "DataModule.log", FALSE, maxLogSize);
    SetGlobalLogLevel(logLevel);

    // The same file is now opened through the data model, and this object is the one later
    // "Public" lookups use.
    m_pSystemCfg = m_pDataModel->GetLocalCfg(useJson ? jsonPath.c_str() : iniPath.c_str(),
                                             useJson ? CfgType_Json : CfgType_INI, 0);
    CfgCheck(m_pSystemCfg != nullptr, "m_pSystemCfg!=NULL");
    // This has to be known before GetTaapiCfg is called, because it decides between taapi.dax and
    // taapi.xml. A missing value counts as not encrypted.
    m_bCfgEncrypt = m_pSystemCfg && m_pSystemCfg->GetInt("Public", "CfgEncrypt", -1, -1, 0) == 1;

    ILocalCfg* taapi = GetTaapiCfg();
    CfgCheck(taapi != nullptr, "m_pTAAPICfg!=NULL");
    if (taapi) {
        const std::string logFile = std::string(appInfo ? appInfo->GetLogPath() : "") + "taapi.log";
        // The log settings go into the configuration before ToText is called below, so the engine
        // gets them at Init. An engine text supplied by the application replaces that text and
        // does not carry them.
        taapi->SetString("TAEngine/Log", "Path", logFile.c_str(), -1, 0);
        taapi->SetString("TAEngine/Log", "On", "1", -1, 0);
        // Log level 3 gives the engine level "5", log level 2 gives "0".
        taapi->SetString("TAEngine/Log", "Level", logLevel > 2 ? "5" : "0", -1, 0);
        taapi->SetString("TAEngine/Log", "Flush", "YES", -1, 0);
        taapi->SetInt("TAEngine/Log", "MaxSize", maxLogSize ? maxLogSize : kEngineLogMaxDefault, -1, 0);
    }

    // A session manager that is already set is kept; otherwise the overridable-looking factory
    // above is not bypassed and supplies one.
    if (!m_pSessionMgr) m_pSessionMgr = MakeSessionManager();
    std::string engineText = appInfo ? appInfo->GetEngineCfgText() : "";
    if (engineText.empty() && taapi) engineText = taapi->ToText();
    const int init = m_pSessionMgr->Init(engineText.c_str());
    if (init != 0) {
        XLOG(XLOG_ERR, init, "回话管理器初始化失败");
        Shutdown();
        return init;
    }

    // The services come after the session manager, since RegisterEventHook does nothing while
    // there is no manager. HQRightCtrl, when wanted, is placed before DataCache.
    std::vector<const char*> services = {"HQDataMaintainSvr", "ExchangeRateSvc", "PushMsgBackSvc"};
    if (hqRightCtrl) services.push_back("HQRightCtrl");
    services.insert(services.end(), {"DataCache", "PageReqPartitionSvc", "MoreLinkSvc"});
    for (const char* name : services) CfgCheck(GetDataService(nullptr, name) != nullptr, "pIDataService!=NULL");

    // Brings back the cluster hosts that SetClusterHost saved in an earlier run. They lie under
    // TaapiSet/HostSet, one object per cluster ID with DefHost and Balance.
    ILocalCfg* dataCache = GetLocalCfg("datacache.json", CfgType_Json, GetTmpPath(), 0);
    if (dataCache) {
        JsonVariantPtr root = JsonVariantParse(dataCache->ToText().c_str(), 936, 936);
        JsonVariantPtr set = root ? JsonVariantGetMember(root, "TaapiSet", 0) : nullptr;
        JsonVariantPtr hosts = set ? JsonVariantGetMember(set, "HostSet", 0) : nullptr;
        JSONPOS pos = hosts && JsonVariantGetType(hosts) == JT_OBJECT ? JsonVariantGetFirstPosition(hosts) : 0;
        while (pos) {
            JsonVariantPtr entry = JsonVariantGetNext(hosts, pos);
            const char* cluster = JsonVariantGetName(entry);
            JsonVariantPtr def = JsonVariantGetMember(entry, "DefHost", 0);
            JsonVariantPtr bal = JsonVariantGetMember(entry, "Balance", 0);
            const char* host = def ? JsonVariantAsStr(def, 1) : nullptr;
            // A missing Balance means off. The number is cut to one byte, so 1 is on and 256 would
            // read as off.
            const auto balance = static_cast<unsigned char>(bal ? JsonVariantAsInteger(bal) : 0);
            // m_bStarted is still false here, so the call does not write back to the file it was
            // just read from.
            if (cluster) SetClusterHost(cluster, host ? host : "", balance != 0);
        }
    }

    // Fetched before the timer thread, which is started with this pointer. The engine owns it, so
    // it must not be released here.
    m_pSessionMgr->GetOpt("RSManager", &m_pRSManager);

    // The thread that serves timers set with mainThread false runs only when RunThreadTime is
    // exactly 1.
    m_bTimerThread = m_pSystemCfg && m_pSystemCfg->GetInt("Public", "RunThreadTime", -1, -1, 0) == 1;
    if (m_bTimerThread) {
        CfgCheck(GetDataService(nullptr, "CacheUserInfo") != nullptr, "pIDataService!=NULL");
        if (!m_timerThread.Start(m_pRSManager, TimerThreadBody, this)) {
            XLOG(XLOG_ERR, -1, "定时器线程启动失败");
            Shutdown();
            return -1;
        }
    }
    // Set last: from here on SetClusterHost also saves its changes to datacache.json.
    m_bStarted = true;
    return 0;
}

// The timer thread is stopped first, while the manager it was started with and the services its
// timers may use still exist. The data model is made in the constructor and not by Startup, so a
// core that was shut down cannot be started again.
void CAppCore::Shutdown() {
    m_bStopRequested = true;
    if (m_bTimerThread) {
        m_timerThread.SignalStop();
        m_timerThread.Stop(m_pRSManager, 5);
        m_bTimerThread = false;
    }
    {
        // The list holds plain pointers; clearing it does not delete the clients.
        Lock guard(m_coreLock);
        m_clients.clear();
    }
    // The sessions exit (and drop their hooks) before the services go: an exit calls the hooks,
    // and the services are hooks of the sessions. Not under the core's lock: the engine's shutdown
    // waits for its IO threads, and one of them may be handing an answer to a service that looks
    // its client up under that lock.
    if (m_pSessionMgr) m_pSessionMgr->Uninit();
    // Both configuration pointers came from the data model, so they are cleared before it goes.
    // The session manager goes after the data model because services that end still unregister
    // their hooks with it.
    Lock guard(m_coreLock);
    m_pSystemCfg = nullptr;
    m_pTaapiCfg = nullptr;
    m_pDataModel.reset();
    m_pSessionMgr.reset();
    m_pRSManager = nullptr;  // it was the engine's
    m_bStarted = false;
}

// ---- options -------------------------------------------------------------------------------------

void CAppCore::ForEachClientSession(const std::function<void(ISession*)>& fn) {
    // Works on a copy of the list, so fn may add or remove clients without upsetting the loop. The
    // lock is free during the calls unless the caller holds it, as SetOpt does.
    std::vector<IMBClient*> clients;
    {
        Lock guard(m_coreLock);
        clients = m_clients;
    }
    for (IMBClient* client : clients)
        if (ISession* session = client->GetSession()) fn(session);
}

// A name that matches no client falls back to the current client, just as a null or empty name
// does. The result is null when there are no clients or no current one.
IMBClient* CAppCore::ClientForMachineInfo(const char* sessionName) {
    Lock guard(m_coreLock);
    if (m_clients.empty()) return nullptr;
    IMBClient* client = sessionName && *sessionName ? GetMBClient(sessionName) : nullptr;
    return client ? client : GetCurrentMBClient();
}

// The key decides which arguments are read, and their types and order must match exactly: an int
// and a text for SetNetworkStatus, an int for SetLogLevel, two texts (value, session name) for the
// machine information keys. An unknown key is logged, and the result is 0 in every case.
int CAppCore::SetOpt(const char* key, ...) {
    Lock guard(m_coreLock);
    const std::string k = key ? key : "";
    XLOG(XLOG_INFO, 0, "CAppCore SetOpt Key=%s", k.c_str());
    va_list args;
    va_start(args, key);
    if (k == "SetNetworkStatus") {
        const int type = va_arg(args, int);
        const char* name = va_arg(args, const char*);
        m_nNetType = type;
        // Types 3, 4 and 5 set a fixed name whatever the caller passed. Other types keep the
        // caller's name, and null becomes an empty text.
        m_netName = type == 3 ? "ChinaMobile" : type == 4 ? "ChinaUnicom" : type == 5 ? "ChinaTelecom" : (name ? name : "");
        XLOG(XLOG_NOTICE, 0, "SetNetworkStatus NetType=%d, NetName=%s", m_nNetType.load(), m_netName.c_str());
        ForEachClientSession([type](ISession* s) { s->SetOpt("ChangeNet", type); });
    } else if (k == "SetLogLevel") {
        const int level = va_arg(args, int);
        SetGlobalLogLevel(level);
        // The session manager gets just two levels: 0 and 1 become 0, 2 and above become 4.
        if (m_pSessionMgr) m_pSessionMgr->SetOpt("SetLogLevel", level < 2 ? 0 : 4);
    } else if (k == "MachineInfoItem" || k == "MobMachineInfo") {
        const char* value = va_arg(args, const char*);
        const char* sessionName = va_arg(args, const char*);
        IMBClient* client = ClientForMachineInfo(sessionName);
        qor::taapi::IClient* engineClient = client && client->GetSession() ? client->GetSession()->GetClient() : nullptr;
        if (engineClient)
            engineClient->Set(k == "MachineInfoItem" ? "MachineInfoItem" : "MobileMachineInfo", value ? value : "");
    } else {
        XLOG(XLOG_NOTICE, 0, "无效Key=%s", k.c_str());
    }
    va_end(args);
    return 0;
}

// Takes pointers to fill, again with types and order set by the key. It returns 0 even when
// nothing was written, so callers should clear their buffers beforehand.
int CAppCore::GetOpt(const char* key, ...) {
    Lock guard(m_coreLock);
    const std::string k = key ? key : "";
    XLOG(XLOG_INFO, 0, "CAppCore GetOpt Key=%s", k.c_str());
    va_list args;
    va_start(args, key);
    if (k == "GetNetworkStatus") {
        int* type = va_arg(args, int*);
        char* name = va_arg(args, char*);
        // Only the low 16 bits of the size count: 70000 is taken as 4464, and 65536 as 0, which
        // writes nothing.
        const int size = va_arg(args, int) & 0xFFFF;
        if (type) *type = m_nNetType;
        CopyOut(name, size, m_netName.c_str());
        XLOG(XLOG_INFO, 0, "GetNetworkStatus NetType=%d, NetName=%s", m_nNetType.load(), m_netName.c_str());
    } else if (k == "MachineInfo" || k == "MobMachineInfo" || k == "MobileMachineInfoFmt") {
        char* out = va_arg(args, char*);
        const int size = va_arg(args, int) & 0xFFFF;
        const char* sessionName = va_arg(args, const char*);
        IMBClient* client = ClientForMachineInfo(sessionName);
        qor::taapi::IClient* engineClient = client && client->GetSession() ? client->GetSession()->GetClient() : nullptr;
        // The keys used by callers differ from the engine's: MobMachineInfo is asked for as
        // MobileMachineInfo.
        const char* option = k == "MachineInfo" ? "MachineInfo" : k == "MobMachineInfo" ? "MobileMachineInfo"
                                                                                        : "MobileMachineInfoFmt";
        if (engineClient && out) {
            // The engine gets the length by pointer, so it works on this local copy; the caller is
            // not told the resulting length.
            int length = size;
            engineClient->Get(option, out, &length);
        }
    } else {
        XLOG(XLOG_NOTICE, 0, "无效Key=%s", k.c_str());
    }
    va_end(args);
    return 0;
}

// ---- paths and configuration ----------------------------------------------------------------------

const char* CAppCore::GetRootPath() { return m_pAppInfo ? m_pAppInfo->GetHomePath() : ""; }
const char* CAppCore::GetTmpPath() { return m_pAppInfo ? m_pAppInfo->GetTmpPath() : ""; }
const char* CAppCore::GetWorkPath() { return m_pAppInfo ? m_pAppInfo->GetWorkPath() : ""; }
const char* CAppCore::GetLogPath() { return m_pAppInfo ? m_pAppInfo->GetLogPath() : ""; }

// Builds the path once and keeps it: home "/app/" and a value "user" give "/app/user/", cut to 255
// characters. The cache is never empty after that, so the returned pointer stays good, but a first
// call before Startup has set m_pSystemCfg would fix the path without its value.
const char* CAppCore::PublicPath(std::string& cache, const char* key) {
    std::lock_guard<std::mutex> guard(m_textLock);
    if (cache.empty()) {
        char value[48] = {};
        if (m_pSystemCfg) m_pSystemCfg->GetString("Public", key, "", value, sizeof(value), -1, 0);
        std::string root = GetRootPath();
        cache = (root + value + "/").substr(0, 255);
    }
    return cache.c_str();
}

const char* CAppCore::GetUserRootPath() { return PublicPath(m_userRoot, "UserPath"); }
const char* CAppCore::GetHQCfgPath() { return PublicPath(m_hqCfg, "hqcfg"); }
const char* CAppCore::GetSystemFilePath() { return PublicPath(m_systemFile, "SystemFilePath"); }

// Each call looks the configuration up again and refreshes m_pTaapiCfg, which ExecCmd and
// SetClusterHost read directly.
ILocalCfg* CAppCore::GetTaapiCfg() {
    const std::string path = std::string(GetRootPath()) + (m_bCfgEncrypt ? "syscfg/taapi.dax" : "syscfg/taapi.xml");
    m_pTaapiCfg = m_pDataModel ? m_pDataModel->GetLocalCfg(path.c_str(), CfgType_XML, 0) : nullptr;
    return m_pTaapiCfg;
}

ILocalCfg* CAppCore::GetMemCacheCfg() {
    const std::string path = std::string(GetRootPath()) + "memcache.json";
    return m_pDataModel ? m_pDataModel->GetLocalCfg(path.c_str(), CfgType_MemCache, 0) : nullptr;
}

// A null or empty folder means the home path. Folder and file are joined without a separator, so
// the folder must end with one.
ILocalCfg* CAppCore::GetLocalCfg(const char* file, uint32_t type, const char* folder, int flags) {
    if (!m_pDataModel) return nullptr;
    const std::string path = std::string(folder && *folder ? folder : GetRootPath()) + (file ? file : "");
    return m_pDataModel->GetLocalCfg(path.c_str(), type, flags);
}

// Builds the path in the same way as GetLocalCfg, so it needs the same file and folder to name the
// same configuration.
void CAppCore::ReleaseLocalCfg(const char* file, const char* folder) {
    if (!m_pDataModel) return;
    const std::string path = std::string(folder && *folder ? folder : GetRootPath()) + (file ? file : "");
    m_pDataModel->ReleaseLocalCfg(path.c_str());
}

// Unlike PublicPath, an empty result is not settled: the next call reads the configuration again.
// The buffer has one byte more than the size passed on, which leaves a closing zero.
const char* CAppCore::PublicText(std::string& cache, const char* key, int size) {
    std::lock_guard<std::mutex> guard(m_textLock);
    if (cache.empty() && m_pSystemCfg) {
        std::vector<char> value(static_cast<size_t>(size) + 1, '\0');
        m_pSystemCfg->GetString("Public", key, "", value.data(), size, -1, 0);
        cache = value.data();
    }
    return cache.c_str();
}

const char* CAppCore::GetAppTitle() { return PublicText(m_appTitle, "AppTitle", 128); }
const char* CAppCore::GetAppName() { return PublicText(m_appName, "AppName", 128); }

// Picks the configuration key by platform from the machine information, then caches the name
// found. An empty name is looked up again on the next call.
const char* CAppCore::GetDeviceName() {
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        if (!m_deviceName.empty() || !m_pSystemCfg) return m_deviceName.c_str();
    }
    const std::string info = m_pAppInfo ? m_pAppInfo->GetMachineInfo() : "";
    const char* key = "DeviceName";
    const size_t semi = info.find(';');
    // Without a semicolon the text itself is searched, and Android wins if both words occur
    // because it is tested last.
    if (semi == std::string::npos) {
        if (info.find("IOS") != std::string::npos) key = "DeviceName_IOS";
        if (info.find("Android") != std::string::npos) key = "DeviceName_Android";
    } else {
        // The number before the semicolon tells the platform: "3;x" gives DeviceName_Android and
        // "1;x" gives DeviceName_IOS, while other numbers keep the plain key. At most 7 characters
        // are read.
        const int kind = std::atoi(info.substr(0, std::min<size_t>(semi, 7)).c_str());
        key = kind == 1 || kind == 2 ? "DeviceName_IOS" : kind == 3 || kind == 4 ? "DeviceName_Android" : "DeviceName";
    }
    char value[129] = {};
    m_pSystemCfg->GetString("Public", key, "", value, 128, -1, 0);
    // A platform key without a value falls back to the general DeviceName.
    if (!value[0]) m_pSystemCfg->GetString("Public", "DeviceName", "", value, 128, -1, 0);
    std::lock_guard<std::mutex> guard(m_textLock);
    m_deviceName = value;
    return m_deviceName.c_str();
}

// Not cached. A missing or non-numeric value gives 0.
int CAppCore::GetQSID() {
    char value[9] = {};
    if (m_pSystemCfg) m_pSystemCfg->GetString("Public", "QSID", "", value, 8, -1, 0);
    return std::atoi(value);
}

// ---- hooks and services ---------------------------------------------------------------------------

// Services register and drop their hooks as they are made and ended, under the data model's lock,
// which the core's start takes under the core's lock: these two stay off the core's lock (the
// manager keeps its hooks under its own). The manager outlives every service: it is made before
// the first and let go after the last.
int CAppCore::RegisterEventHook(IEventHook* hook) {
    if (m_pSessionMgr) m_pSessionMgr->AddEventHook(hook);
    return 0;
}

int CAppCore::UnRegisterEventHook(IEventHook* hook) {
    if (m_pSessionMgr) m_pSessionMgr->RemoveEventHook(hook);
    return 0;
}

int CAppCore::RegisterClientEventHook(IEventHook* hook, IMBClient* client) {
    if (client) client->AddEventHook(hook);
    return 0;
}

int CAppCore::UnRegisterClientEventHook(IEventHook* hook, IMBClient* client) {
    Lock guard(m_coreLock);
    if (client) client->RemoveEventHook(hook);
    return 0;
}

int CAppCore::AddCfgHook(ICfgHook* hook) { return m_pDataModel ? m_pDataModel->AddCfgHook(hook) : 0; }
int CAppCore::RemoveCfgHook(ICfgHook* hook) { return m_pDataModel ? m_pDataModel->RemoveCfgHook(hook) : 0; }

IDataService* CAppCore::GetDataService(IMBClient* client, const char* name) {
    return m_pDataModel ? m_pDataModel->GetDataService(client, name) : nullptr;
}

// A session that belongs to no client is looked up with a null client, the same request Startup
// makes for the shared services.
IDataService* CAppCore::GetDataServiceBySession(ISession* session, const char* name) {
    return GetDataService(FindMBClientBySession(session), name);
}

// The core keeps ownership; the pointer is good until Shutdown.
ISessionManager* CAppCore::GetSessionManager() {
    CfgCheck(m_pSessionMgr != nullptr, "m_pISessionMag!=NULL");
    return m_pSessionMgr.get();
}

IDataModel* CAppCore::GetDataModel() {
    CfgCheck(m_pDataModel != nullptr, "m_pIDataModel!=NULL");
    return m_pDataModel.get();
}

// ---- clients --------------------------------------------------------------------------------------

IMBClient* CAppCore::CreateMBClient(int type, const char* sessionName) {
    // Names are not checked for duplicates; lookups and removal by name take the client that was
    // added first.
    Lock guard(m_coreLock);
    IMBClient* client = new CMBClient(this, type, sessionName);
    m_clients.push_back(client);
    return client;
}

// Takes the pointer off the list without deleting the client, and stops at the first match because
// erasing invalidates the iterator.
void CAppCore::RemoveMBClient(const char* sessionName) {
    Lock guard(m_coreLock);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        const char* name = (*it)->GetSessionName();
        if (name && sessionName && std::strcmp(name, sessionName) == 0) {
            m_clients.erase(it);
            return;
        }
    }
}

// A null ID matches nothing. The clients' own IDs go straight to strcmp, so GetUserID and GetQorID
// must return a text, whereas a session name may be null and is checked.
IMBClient* CAppCore::FindMBClientByUserID(const char* userId) {
    Lock guard(m_coreLock);
    for (IMBClient* c : m_clients)
        if (userId && std::strcmp(c->GetUserID(), userId) == 0) return c;
    return nullptr;
}

IMBClient* CAppCore::FindMBClientByQorID(const char* qorId) {
    Lock guard(m_coreLock);
    for (IMBClient* c : m_clients)
        if (qorId && std::strcmp(c->GetQorID(), qorId) == 0) return c;
    return nullptr;
}

IMBClient* CAppCore::FindMBClientBySession(ISession* session) {
    Lock guard(m_coreLock);
    for (IMBClient* c : m_clients)
        if (session && c->GetSession() == session) return c;
    return nullptr;
}

IMBClient* CAppCore::GetMBClient(const char* sessionName) {
    Lock guard(m_coreLock);
    for (IMBClient* c : m_clients) {
        const char* name = c->GetSessionName();
        if (name && sessionName && std::strcmp(name, sessionName) == 0) return c;
    }
    return nullptr;
}

// Returns the number of clients, not the number copied: with 5 clients and a capacity of 3 it
// fills 3 and returns 5. Passing null asks for the count alone.
int CAppCore::GetMBClients(IMBClient** clients, int capacity) {
    Lock guard(m_coreLock);
    for (int i = 0; clients && i < capacity && i < static_cast<int>(m_clients.size()); ++i) clients[i] = m_clients[i];
    return static_cast<int>(m_clients.size());
}

// An empty ID leaves no current client. An ID longer than the buffer is cut and would then match
// no client by its full text.
void CAppCore::SetCurrentQorID(const char* qorId) {
    Lock guard(m_coreLock);
    CfgCheck(qorId && *qorId, "strlen(pszQorID)>0");
    std::snprintf(m_szQorID, sizeof(m_szQorID), "%s", qorId ? qorId : "");
}

// This is the member buffer itself, so its text changes with the next SetCurrentQorID; copy it to
// keep it.
const char* CAppCore::GetCurrentQorID() {
    Lock guard(m_coreLock);
    return m_szQorID;
}

IMBClient* CAppCore::GetCurrentMBClient() {
    Lock guard(m_coreLock);
    return m_szQorID[0] ? FindMBClientByQorID(m_szQorID) : nullptr;
}

// ---- timers ---------------------------------------------------------------------------------------

unsigned CAppCore::SetTimer(unsigned seconds, IMBTimer* timer, bool mainThread) {
    // Both timer maps draw on one counter, so an ID names one timer across the two and KillTimer
    // needs no hint which map holds it. The start time is now, so the first call comes after a
    // full interval.
    const unsigned id = m_nextTimerId.fetch_add(1);
    const TimerEntry entry{Now(), seconds, 0, timer, mainThread};
    if (mainThread) {
        Lock guard(m_mainTimerLock);
        m_mainTimers[id] = entry;
    } else {
        Lock guard(m_threadTimerLock);
        m_threadTimers[id] = {entry.lastFired, seconds, 0, timer, false};
    }
    return id;
}

// TimerPass holds the map's lock during its callbacks, so a call from another thread waits for the
// running pass to end. A callback may kill timers of its own map, as the lock is recursive.
void CAppCore::KillTimer(unsigned timerId) {
    {
        Lock guard(m_mainTimerLock);
        m_mainTimers.erase(timerId);
    }
    Lock guard(m_threadTimerLock);
    m_threadTimers.erase(timerId);
}

void CAppCore::TimerPass(std::map<unsigned, TimerEntry>& timers, std::recursive_mutex& lock, bool mainPass) {
    Lock guard(lock);
    // The IDs are collected first because callbacks may change the map. A timer removed meanwhile
    // is skipped, and one added meanwhile waits for the next pass.
    std::vector<unsigned> ids;
    for (const auto& [id, entry] : timers) ids.push_back(id);
    for (unsigned id : ids) {
        auto it = timers.find(id);
        if (it == timers.end() || it->second.mainThread != mainPass) continue;
        // The elapsed time must exceed the interval: an interval of 5 set at second 100 is due at
        // 106, not at 105. The subtraction is unsigned, so a clock set back by one second gives
        // 4294967295 and the timer is due at once.
        const uint32_t elapsed = static_cast<uint32_t>(Now()) - static_cast<uint32_t>(it->second.lastFired);
        if (elapsed <= it->second.interval) continue;
        it->second.timer->OnTimer(id);
        // The callback may have removed the timer (its own included).
        it = timers.find(id);
        // Taken after the callback, so the time the callback itself used does not count towards
        // the next interval.
        if (it != timers.end()) it->second.lastFired = Now();
    }
}

// Main timers run on whichever thread calls this, so the owner has to call it regularly.
void CAppCore::RunTimers() { TimerPass(m_mainTimers, m_mainTimerLock, true); }
void CAppCore::RunThreadTimers() { TimerPass(m_threadTimers, m_threadTimerLock, false); }

// Waits, then makes one pass, until a stop is signalled or requested. Timer callbacks must not
// throw: an exception is logged and ends the thread, and its timers then no longer run.
DWORD CAppCore::TimerThreadBody(const CLiteThread::Self& self, void* param) {
    auto* core = static_cast<CAppCore*>(param);
    XLOG(XLOG_NOTICE, 0, "启动定时器线程!");
    try {
        while (!core->m_bStopRequested) {
            if (self.WaitStop(1000)) break;
            core->RunThreadTimers();
        }
    } catch (...) {
        XLOG(XLOG_ERR, -1, "定时器线程执行异常!");
        return 0;
    }
    core->m_bStopRequested = false;
    self.SignalExit();
    return 0;
}

// ---- network, commands and services ---------------------------------------------------------------

void CAppCore::SetNetworkStatus(int type) {
    // Logged before the change, so the line shows the previous type. Unlike the SetOpt key of the
    // same name, this leaves m_netName as it was.
    XLOG(XLOG_NOTICE, 0, "CAppCore_SetNetworkStatus NetType=%d", m_nNetType.load());
    m_nNetType = type;
    ForEachClientSession([type](ISession* s) { s->SetOpt("ChangeNet", type); });
}

// Command 2 hands out a running number that starts at 1 and is shared by the whole process.
// Command 1 sends the configuration to the engine again, preferring the application's text as
// Startup does. Other commands do nothing and return 0.
unsigned CAppCore::ExecCmd(int command, ...) {
    static std::atomic<unsigned> serial{1};
    if (command == 2) return serial.fetch_add(1);
    if (command == 1) {
        std::string text = m_pAppInfo ? m_pAppInfo->GetEngineCfgText() : "";
        if (text.empty() && m_pTaapiCfg) {
            // The extra byte beyond 128 KiB stays out of the size passed on. A result of 0 or less
            // gives an empty text.
            std::vector<char> buffer(131073, '\0');
            const int n = m_pTaapiCfg->SaveToBuffer(buffer.data(), static_cast<int>(buffer.size()) - 1);
            text.assign(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
        }
        qor::taapi::IEngine* engine = m_pSessionMgr ? m_pSessionMgr->GetEngine() : nullptr;
        if (engine) engine->Set("ConfigXml", text.c_str(), static_cast<int>(text.size()));
    }
    return 0;
}

// An unknown name and an absent service both return 0, so 0 alone does not show that a service
// ran.
int CAppCore::CallService(IMBClient* client, const char* name, const char* data, int length, char* out, int outSize,
                          int jobData) {
    const std::string n = name ? name : "";
    auto service = [&](const char* svc) { return GetDataService(client, svc); };
    if (n == "CfgService") {
        IDataService* s = service("CfgService");
        return s ? s->GetValue("CfgData", data, length, out, outSize) : 0;
    }
    if (n == "HQDataService") {
        IDataService* s = service("HQDataService");
        if (!s) return 0;
        // The data is handed over before Run, and a non-zero answer is returned without running
        // the service.
        const int set = s->SetValue("RedirectData", 0, data);
        if (set != 0) return set;
        // Run is reached through CDataServiceBase; a service not built on it keeps the value that
        // was set but is not run.
        auto* base = dynamic_cast<CDataServiceBase*>(s);
        return base ? base->Run(jobData, "", 0) : 0;
    }
    if (n == "SelfStockDS") {
        // Input that is missing, unreadable or JSON null returns 1 before the service is even
        // looked up.
        JsonVariantPtr root = data ? JsonVariantParseBuffer(data, length, 936, 936) : nullptr;
        if (!root || JsonVariantGetType(root) == JT_NULL) return 1;
        IDataService* s = service("SelfStockDS");
        if (!s) return 0;
        JsonVariantPtr group = JsonVariantGetMember(root, "GroupName", 0);
        JsonVariantPtr change = JsonVariantGetMember(root, "LocalChange", 0);
        const char* groupName = group ? JsonVariantAsStr(group, 1) : "";
        // A missing GroupName is passed as an empty text and a missing LocalChange as false.
        const int set = s->SetValue("GroupName", groupName ? groupName : "", change && JsonVariantAsBool(change));
        if (set != 0) return set;
        auto* base = dynamic_cast<CDataServiceBase*>(s);
        return base ? base->Run(0, "", 0) : 0;
    }
    return 0;
}

// ---- cluster hosts and cache ----------------------------------------------------------------------

void CAppCore::SetClusterHost(const char* clusterId, const char* hostId, bool balance) {
    // Checks the choice against the engine configuration, saves it, remembers it, then tells the
    // sessions on that cluster. With hosts h1 and h2 listed, h3 is refused without balance and
    // accepted with it. A cluster that is not listed is accepted too, but kept in memory only.
    if (!clusterId || !*clusterId) return;
    const std::string host = hostId ? hostId : "";
    bool accepted = true;
    bool listed = false;
    CXMLCore xml;
    const std::string text = m_pTaapiCfg ? m_pTaapiCfg->ToText() : "";
    xml.LoadFromBuffer(text.c_str(), static_cast<int>(text.size()), 936);
    XMLNODE* engine = xml.FindChildNode(xml.GetRootElement(), "TAEngine");
    XMLNODE* group = engine ? xml.FindChildNode(engine, "ClusterGroup") : nullptr;
    for (XMLNODE* node = group ? xml.GetFirstChildNode(group) : nullptr; node; node = xml.GetNextSiblingNode(node)) {
        const char* nodeName = xml.GetNodeName(node);
        const char* id = xml.GetAttribValueByName(node, "ID");
        if (!nodeName || std::strcmp(nodeName, "Cluster") != 0 || !id || std::strcmp(id, clusterId) != 0) continue;
        listed = true;
        bool known = false;
        // An empty host skips the search and so counts as unknown; for a listed cluster it is
        // accepted only together with balance.
        for (XMLNODE* h = xml.GetFirstChildNode(node); h && !host.empty(); h = xml.GetNextSiblingNode(h)) {
            const char* hName = xml.GetNodeName(h);
            const char* hId = xml.GetAttribValueByName(h, "ID");
            if (hName && std::strcmp(hName, "Host") == 0 && hId && host == hId) known = true;
        }
        accepted = known || balance;
        break;
    }
    if (!accepted) return;
    if (listed && m_bStarted) {
        ILocalCfg* cache = GetLocalCfg("datacache.json", CfgType_Json, GetTmpPath(), 0);
        CfgCheck(cache != nullptr, "thepDataCacheCfg!=NULL");
        if (cache) {
            const std::string path = std::string("TaapiSet/HostSet/") + clusterId;
            cache->SetString(path.c_str(), "DefHost", host.c_str(), -1, 1);
            cache->SetInt(path.c_str(), "Balance", balance ? 1 : 0, -1, 1);
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_clusterLock);
        // Stored as one text, such as "h1,1" for host h1 with balance on; GetClusterHost splits it
        // again at the first comma.
        m_clusterHosts[clusterId] = host + "," + (balance ? "1" : "0");
    }
    // Runs after m_clusterLock is released, so the sessions are not called under it. With balance
    // on, the host ID is not sent.
    ForEachClientSession([&](ISession* s) {
        char cluster[33] = {};
        s->GetOpt("ClusterID", cluster, 32);
        if (std::strcmp(cluster, clusterId) != 0) return;
        if (balance)
            s->SetOpt("UseBalance", 1);
        else
            s->SetOpt("HostID", host.c_str());
    });
}

// Returns false and leaves both outputs untouched when nothing was set for the cluster. Either
// output may be null, and a host that is too long is cut to the capacity.
bool CAppCore::GetClusterHost(const char* clusterId, char* host, int capacity, bool* balance) {
    std::lock_guard<std::mutex> guard(m_clusterLock);
    auto it = clusterId ? m_clusterHosts.find(clusterId) : m_clusterHosts.end();
    if (it == m_clusterHosts.end()) return false;
    const size_t comma = it->second.find(',');
    const std::string h = it->second.substr(0, comma);
    if (host && capacity > 0) std::snprintf(host, static_cast<size_t>(capacity), "%s", h.c_str());
    if (balance) *balance = comma != std::string::npos && std::atoi(it->second.c_str() + comma + 1) != 0;
    return true;
}

// The DataCache service is told first, then the files are deleted. The hosts in m_clusterHosts
// stay in force for this run.
void CAppCore::ClearCache() {
    if (IDataService* cache = GetDataService(nullptr, "DataCache")) cache->SetValue("ClearCache");
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string cachePath = m_pAppInfo ? m_pAppInfo->GetCachePath() : "";
    // With the error code, a folder that cannot be opened gives an empty loop instead of an
    // exception. Only zip files directly in the folder are deleted.
    for (const auto& entry : fs::directory_iterator(cachePath, ec)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file(ec) && (ext == ".zip" || ext == ".ZIP")) fs::remove(entry.path(), ec);
    }
    const std::string tmp = GetTmpPath();
    for (const auto& entry : fs::directory_iterator(tmp + "HQFileCache/", ec)) {
        // Entries whose name begins with a dot are kept; everything else goes, folders with their
        // contents.
        if (entry.path().filename().string().rfind('.', 0) == 0) continue;
        fs::remove_all(entry.path(), ec);
    }
    fs::remove(tmp + "HQFileInfo.json", ec);
    // This file also holds the saved cluster hosts, which the next Startup would otherwise
    // restore.
    fs::remove(tmp + "datacache.json", ec);
}

}  // namespace qor::mobile
