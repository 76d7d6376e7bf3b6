/*
 * Runs the client engine from configuration to shutdown: it registers run-time classes, makes
 * clients, peers, jobs and users from pools, and brings finished jobs to their queues. A finished
 * job passes JobQueueFilter, RouteJob and the client's filter before it reaches a named queue or
 * the default one. CreateInstance applies the configuration and builds the groups; StartupEx
 * connects them; ShutdownEx delivers the timed jobs and lets go of the open ones before the final
 * Shutdown. Clients, jobs and users are shared by reference count, and separate locks guard
 * groups, queues, users, transactions and the two job lists.
 */
#include "taapi/TAEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "clib/Files.h"
#include "clib/GbkText.h"
#include "clib/IPAddr.h"
#include "clib/clibText.h"
#include "clib/LangMngr.h"
#include "clib/clibReportVerify.h"
#include "clib/clibTime.h"
#include "formats/XMLCore.h"
#include "formats/XMLProfile.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAClientGroup.h"
#include "taapi/TAIdentity.h"
#include "taapi/TARpcUserInfo.h"
#include "taapi/TAJob.h"
#include "taapi/TAJobLibrary.h"
#include "taapi/TAPeer.h"
#include "platform/sys/Settings.h"
#include "taapi/TAPrintLog.h"

using qor::taapi::CTASkepJobQueue;
using qor::taapi::IJob;
using qor::taapi::IJobQueue;

namespace {

// Job classes a host can name in CreateJob, in table order. Records are filled in as the classes
// join the build; a row without one cannot be created.
constexpr TAJobClassRow kJobClassTable[] = {
    {"CTAJob_Open", &CTAJob_Open::RtClass},
    {"CTAJob_HeartBeat", &CTAJob_HeartBeat::RtClass},
    {"CTAJob_Pushing", &CTAJob_Pushing::RtClass},
    {"CTAJob_Close", &CTAJob_Close::RtClass},
    {"CTAJob_CloseEx", &CTAJob_CloseEx::RtClass},
    {"CTAJob_Closed", &CTAJob_Closed::RtClass},
    {"CTAJob_RAW", &CTAJob_RAW::RtClass},
    {"CTAJob_OpenEx", &CTAJob_OpenEx::RtClass},
    {"CTAJob_OpenRPCEx", &CTAJob_OpenRPCEx::RtClass},
    {"CTAJob_InetTouch", &CTAJob_InetTouch::RtClass},
    {"CTAJob_InetSSLShake", &CTAJob_InetSSLShake::RtClass},
    {"CTAJob_InetTQL", &CTAJob_InetTQL::RtClass},
    {"CTAJob_InetTJS", &CTAJob_InetTJS::RtClass},
    {"CTAJob_IX", &CTAJob_IX::RtClass},
    {"CTAJob_Redirect", &CTAJob_Redirect::RtClass},
    {"CTAJob_Version", &CTAJob_Version::RtClass},
    {"CTAJob_PushingX7ByRoute", nullptr},
    {"CTAJob_PushingX7ByRoam", nullptr},
    {"CTAJob_PushingX7ByChain", nullptr},
    {"CTAJob_CheckACC", &CTAJob_CheckACC::RtClass},
    {"CTAJob_RPCInvoke", nullptr},
    {"CTAJob_RPCTouch", nullptr},
    {"CTAJob_RPCSessionKey", nullptr},
    {"CTAJob_RPCLogin", nullptr},
    {"CTAJob_TFSUpLoad", &CTAJob_TFSUpLoad::RtClass},
    {"CTAJob_TFSUpLoadEx", &CTAJob_TFSUpLoadEx::RtClass},
    {"CTAJob_TFSDownLoad", &CTAJob_TFSDownLoad::RtClass},
    {"CTAJob_TFSDownLoadEx", &CTAJob_TFSDownLoadEx::RtClass},
    {"CTAJob_TFSDelete", &CTAJob_TFSDelete::RtClass},
    {"CTAJob_Time", &CTAJob_Time::RtClass},
    {"CTAJob_Null", &CTAJob_Null::RtClass},
    {"CTAJob_5xhKeepAlive", nullptr},
    {"CTAJob_5xhSSLTouch", nullptr},
    {"CTAJob_5xhSSLShake", nullptr},
    {"CTAJob_5xHttp", nullptr},
    {"CTAJob_TC50_Login", nullptr},
    {"CTAJob_TC50_RawCall", nullptr},
    {"CTAJob_TC50_SimpCall", nullptr},
    {"CTAJob_TC50_FuncCall", nullptr},
    {"CTAJob_TC50_MultiPageCall", nullptr},
    {"CTAJob_TC50_Login_MOBIX", nullptr},
    {"CTAJob_TC50_SimpCall_MOBIX", nullptr},
    {"CTAJob_TC50_MOBIX", nullptr},
    {"CTAJob_TC50_MultiPageMOBIX", nullptr},
    {nullptr, nullptr},
};

// The first row of each name, found without walking the table: a host names a job class on every
// call, and the protocol families' classes lie deep in the table.
const TAJobClassRow* JobClassRow(const char* name) {
    // The initializer of a local static runs once even when several threads arrive together. The
    // keys are views of the table's literals, which last as long as the program. The name must not
    // be null, because the search makes a string_view of it; FindJobClass sees to that.
    static const std::unordered_map<std::string_view, const TAJobClassRow*> rows = [] {
        std::unordered_map<std::string_view, const TAJobClassRow*> byName;
        for (const TAJobClassRow* row = kJobClassTable; row->name; ++row) byName.emplace(row->name, row);
        return byName;
    }();
    auto it = rows.find(name);
    return it == rows.end() ? nullptr : it->second;
}

// Each call parses into a document of its own and returns the settings by value. Without usable
// text the document stays empty and Read still runs on it. A null section stands for "TAEngine".
CTAEngineConfig ReadCoreConfig(const char* xml, int length, const char* section) {
    CTAEngineConfig config;
    CXMLCore doc("TAEngine");
    if (xml && length > 0) doc.LoadFromBuffer(xml, length, 936);
    CXMLProfile profile(&doc, true, 0);
    std::string path = std::string("//") + (section ? section : "TAEngine");
    CXMLProfileSection engine = profile.GetSectionEx(path.c_str());
    config.Read(engine);
    return config;
}

bool IsYes(const char* text) { return text && strcasecmp(text, "YES") == 0; }

// Accepts more than IsYes: "1" switches on a host's UseIPV6, which is read here, but not a
// cluster's Balance, which is read with IsYes.
bool IsTrue(const char* text) {
    return text && (strcasecmp(text, "YES") == 0 || strcasecmp(text, "TRUE") == 0 || std::strcmp(text, "1") == 0);
}

int ToInt(const char* text) { return text ? static_cast<int>(std::strtol(text, nullptr, 0)) : 0; }

const char* TextOr(const char* text) { return text ? text : ""; }

// strncpy leaves the text without an end when it fills the field, so the last byte is set by hand:
// with size 4, "abcdef" becomes "abc". Null clears the field. The size must be at least 1.
void CopyField(char* out, size_t size, const char* text) {
    if (!text) text = "";
    std::strncpy(out, text, size - 1);
    out[size - 1] = '\0';
}

}  // namespace

// ---- creation ---------------------------------------------------------------------------------------

qor::taapi::Engine* CTAEngine::CreateInstance(const char* xml, int length, const char* homeFolder,
                                              const char* logFolder) {
    static CMLangMngr languages;
    static std::once_flag once;
    std::call_once(once, [] { CMLangMngr::SetCurrent(&languages, 0, "taapi", 10240); });
    clibSetGlobalDirName("QOR");
    clibSetWorkDir(homeFolder);

    auto* facade = new qor::taapi::Engine();
    auto* engine = new CTAEngine(xml, length, "TAEngine", homeFolder, logFolder);
    facade->Attach(engine);
    TAPrintLog(5, "CTAEngine::CreateInstance OK");
    if (xml && length > 0) engine->ApplyConfig(xml, length);
    // Has to follow ApplyConfig, which sets the GUID folder; in the other order the device
    // identifiers would be looked for in the home folder even when a GUID path is configured.
    engine->LoadMachineRecord();
    engine->SetOwner(facade);
    TAPrintLog(5, "XML Content.0x%p", static_cast<void*>(facade));
    if (xml && length > 0) TAPrintLogData(5, xml, static_cast<size_t>(length));
    return facade;
}

// The configuration is read twice because base classes are built before members: CSkepCliModel
// needs the thread count at a time when m_config does not exist yet.
CTAEngine::CTAEngine(const char* xml, int length, const char* section, const char* homeFolder,
                     const char* logFolder)
    : CSysRSManager(nullptr),
      CSkepCliModel(this, 0, static_cast<int>(ReadCoreConfig(xml, length, section).nThreadNum)),
      m_config(ReadCoreConfig(xml, length, section)),
      m_strHome(TextOr(homeFolder)),
      m_strLogFolder(TextOr(logFolder)) {
    m_defaultQueue = std::make_unique<CTASkepJobQueue>(this, kDefaultQueueName, nullptr, nullptr, FALSE, FALSE);
    TAPrintLog(5, "CTAEngine(),0x%p", static_cast<void*>(this));
    // The engine's heartbeat runs every 10 timer ticks, once a second.
    SetPerWorkerPorts(TRUE);
    SetTimer(TRUE);
    SetHeartbeatFactor(1);
    SetJobTimeout(m_config.nJobTimeout);
    SetQueueDepth(m_config.nMaxQueueDepth);
    // The peer options receive the settings as they are now. Code that changes the proxies later
    // has to apply them again, as SetProxy, "QORProXY" and "ConfigXml" do.
    m_config.ApplyTo(m_PeerOpt);

    // Peers come from their own pool, at most 130 units a block.
    m_pPeerPool = CreateHeapList("skep-peers", 1, 1, std::min(m_config.nMinUnit > 0 ? m_config.nMinUnit : 1, 130),
                                 static_cast<int>(sizeof(CTAPeer)), m_config.nMaxPeer);
    CLIB_VERIFY_TEXT(m_pPeerPool != nullptr, "m_pPeerPool!=NULL");

    for (const TAJobClassRow* row = kJobClassTable; row->name; ++row) {
        // Rows with a null record get no pool here. A protocol family may have bound a class to
        // such a name, which RegisterBoundFamilies below takes up.
        const RTCLASS* cls = row->record ? row->record() : nullptr;
        if (cls) CLIB_VERIFY_TEXT(RegisterJob(cls), "RegisterJob(job_rtclass->cls)");
    }
    // The identity every client gets whose family names none.
    CLIB_VERIFY_TEXT(RegisterIdentity(RTCLASS(CTAIdentity)), "RegisterIdentity(RTCLASS(CTAIdentity))");
    // Copies what the families have bound so far. A family bound after this point does not reach
    // this engine by itself; SetClientClass is the way to add a client class to an existing
    // engine.
    RegisterBoundFamilies();
    CLIB_VERIFY_TEXT(m_userPools.Register(RTCLASS(CTARpcUserInfo), m_config.nMinUnit),
                     "RegisterPoolsClass(m_mapVUserPools, RTCLASS(CTARpcUserInfo))");
    MakeTcModel();
}

// The order of the steps matters. Queues lose their engine pointer before they are released, the
// groups release their clients before Cleanup, and the peer pool goes last, after the default
// queue has been emptied.
CTAEngine::~CTAEngine() {
    TAPrintLog(5, "~CTAEngine(),0x%p", static_cast<void*>(this));
    // The clients that used the TC model are gone: each held a reference on this engine.
    if (m_pTcModel) m_pTcModel->Release();
    m_pTcModel = nullptr;
    decltype(m_queues) queues;
    {
        // The map is swapped out under the lock and the queues are released without it, so nothing
        // that a release sets off runs under the map lock.
        std::lock_guard<std::recursive_mutex> guard(m_queueMapLock);
        queues.swap(m_queues);
    }
    for (auto& [name, queue] : queues) {
        // A host may still hold the queue after this release, and the queue must not point at an
        // engine that is being destroyed.
        queue->SetEngine(nullptr);
        queue->IJobQueue::Release();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_groupLock);
        m_groups.clear();
    }
    if (m_hRelationModule) {
        TAPrintLog(5, "~CTAEngine() Free RelationModule,0x%p", m_hRelationModule);
        // The callback may point into the module's code, so it is cleared before the module is
        // unloaded.
        m_pClientNotify = nullptr;
        FreeLibrary(static_cast<HMODULE>(m_hRelationModule));
        m_hRelationModule = nullptr;
    }
    Cleanup();
    // Jobs still queued go back to their pools while the pools exist; the model's own clean-up
    // runs again after this object's members are gone and must not reach the queue.
    SetCompletionQueue(nullptr);
    m_defaultQueue->Clear();
    DestroyHeapList(m_pPeerPool);
    m_pPeerPool = nullptr;
}

// ---- configuration --------------------------------------------------------------------------------

void CTAEngine::ApplyConfig(const char* xml, int length) {
    CXMLCore doc("TAEngine");
    if (!xml || length <= 0 || !doc.LoadFromBuffer(xml, length, 936)) return;
    XMLNODE* engine = doc.FindChildNode(doc.GetRootElement(), "TAEngine");
    if (!engine) return;
    CXMLProfile profile(&doc, true, 0);
    CXMLProfileSection section = profile.GetSectionEx("//TAEngine");

    // Clusters come before the client groups further down, because a group looks its cluster up by
    // id while it is being built. Read the other way round, the groups would find no cluster and
    // stay empty.
    if (XMLNODE* group = doc.FindChildNode(engine, "ClusterGroup")) ReadClusterGroup(doc, group, false);

    uint32_t logOn = 0;
    section.GetItemUInt("Log", "On", &logOn, 0);
    if (logOn) {
        uint32_t level = 3;
        bool flush = false;
        int32_t maxSize = 1073741824;
        char path[512] = {};
        section.GetItemUInt("Log", "Level", &level, 3);
        section.GetItemBool("Log", "Flush", &flush, false);
        section.GetItemLong("Log", "MaxSize", &maxSize, 1073741824);
        section.GetItemString("Log", "Path", path, sizeof(path), "");
        std::string file;
        bool usable = true;
        if (*path) {
            // The configured name stays inside the log folder (the core's when none was given).
            std::string folder = m_strLogFolder.empty() ? clibGetLogDir() : m_strLogFolder;
            clibCreateDirectoryTree(folder.c_str());
            usable = clibSafeJoin(folder, path, file);
        }
        // An empty Path still opens the log, with an empty file name. A path that cannot be joined
        // to the log folder opens none.
        if (usable) TAPrintLogOpen(file.c_str(), static_cast<int>(level), flush, maxSize);
    }

    if (XMLNODE* certRoot = doc.FindChildNode(engine, "CertRoot")) {
        for (XMLNODE* node = doc.GetFirstChildNode(certRoot); node; node = doc.GetNextSiblingNode(node)) {
            const char* name = doc.GetNodeName(node);
            const char* path = doc.GetAttribValueByName(node, "Path");
            // A Root node needs a Path even when it names a single certificate by Name, since the
            // file is looked for in that folder.
            if (!name || strcasecmp(name, "Root") != 0 || !path) continue;
            std::string folder;
            if (!clibSafeJoin(m_strHome, path, folder)) continue;
            if (folder.back() != '/') folder += '/';
            // The TC model checks the trade centres' keys against the same roots as the engine
            // checks its own servers'; without them every signed trade centre would be refused.
            LoadCertificates(folder.c_str());
            if (m_pTcModel) m_pTcModel->LoadCertificates(folder.c_str());
            TAPrintLog(5, "AppendRootCertFromDir, %s:%s", m_strHome.c_str(), folder.c_str());
            // The named file is loaded in addition to the folder. The result that is logged is the
            // engine's own load; the TC model gets the file only when that one succeeded.
            if (const char* file = doc.GetAttribValueByName(node, "Name")) {
                std::string full;
                BOOL ok = clibSafeJoin(folder, file, full) && LoadCertificate(full.c_str());
                if (ok && m_pTcModel) m_pTcModel->LoadCertificate(full.c_str());
                TAPrintLog(5, ok ? "AppendRootCertFromFile, %s:OK" : "AppendRootCertFromFile, %s:FAILED", file);
            }
        }
    }

    char keyPath[512];
    char defaultKeyPath[64];
    std::snprintf(defaultKeyPath, sizeof(defaultKeyPath), "Pelorand/TAApi-%d", kVersion);
    section.GetItemString("LocalKey", "Path", keyPath, sizeof(keyPath), defaultKeyPath);
    // Key files belong to the application's home, never to whatever folder the process runs in.
    std::string resolved;
    // Three cases: an absolute path is taken as it stands, a relative one goes under the home
    // folder from sys::homeFolder, and one that cannot be joined there is replaced by the default
    // path in the same folder.
    if (keyPath[0] == '/') resolved = keyPath;
    else if (!clibSafeJoin(sys::homeFolder(), keyPath, resolved)) clibSafeJoin(sys::homeFolder(), defaultKeyPath, resolved);
    m_strLocalKeyPath = resolved;
    // Receives the text as configured, not the resolved path that was stored above.
    SetRegistryName(keyPath);
    TAPrintLog(5, "SetLocalKeyPath, %s", m_strLocalKeyPath.c_str());

    uint32_t check = 10;
    section.GetItemUInt("Channel", "CheckConnect", &check, 10);
    // Seconds between two readiness checks of a client group, handed to Check on the heartbeat.
    m_nCheckInterval = static_cast<int>(check);

    if (XMLNODE* rpc = doc.FindChildNode(engine, "RPCGroup")) {
        const char* module = doc.GetAttribValueByName(rpc, "RelationModule");
        // A library path from a configuration is never loaded; the host sets "ClientNotify".
        if (module && *module) TAPrintLog(3, "RelationModule not loaded from the configuration, %s", module);
        ReadGroups(doc, rpc, true);
    }
    if (XMLNODE* inet = doc.FindChildNode(engine, "INetGroup")) ReadGroups(doc, inet, false);

    clibSetGlobalDirName("qor");
    clibCreateGlobalDirs();

    // The device identifiers live in the "GUID" folder (under the home folder), else the home.
    char guid[512] = {};
    section.GetItemString("GUID", "Path", guid, sizeof(guid), "");
    // Without a Path the member keeps its value, and with one that cannot be joined it is cleared;
    // LoadMachineRecord takes an empty folder as the sign to use the home folder.
    if (guid[0] == '/') m_strGuidFolder = guid;
    else if (guid[0] && !clibSafeJoin(m_strHome, guid, m_strGuidFolder)) m_strGuidFolder.clear();

    if (XMLNODE* routes = doc.FindChildNode(engine, "JobOptionRIGroup")) ReadRoutes(doc, routes);
}

// Serves both the first configuration and later updates. At first a cluster whose id exists is
// skipped, so the earlier one wins. In an update the old cluster is retired and a new one is
// filled, and clients bound to the old one keep their pointer. SSLBalance and the carrier settings
// are read at first only; in an update they have a new cluster's defaults, for example a weight of
// 20.
void CTAEngine::ReadClusterGroup(CXMLCore& doc, XMLNODE* group, bool update) {
    for (XMLNODE* node = doc.GetFirstChildNode(group); node; node = doc.GetNextSiblingNode(node)) {
        const char* name = doc.GetNodeName(node);
        const char* id = doc.GetAttribValueByName(node, "ID");
        if (!name || strcasecmp(name, "Cluster") != 0 || !id) continue;
        CTACluster* cluster = AddCluster(ToInt(id), update);
        if (!cluster) continue;
        auto attr = [&](XMLNODE* n, const char* key) { return doc.GetAttribValueByName(n, key); };
        if (const char* v = attr(node, "Name")) cluster->m_strName = v;
        if (const char* v = attr(node, "DefHost")) cluster->m_nDefHost = ToInt(v);
        if (const char* v = attr(node, "Balance")) cluster->m_bBalance = IsYes(v);
        if (!update) {
            if (const char* v = attr(node, "SSLBalance")) cluster->m_bSSLBalance = IsYes(v);
            // Both spellings are accepted. The second is read later and wins when a node has both;
            // the same goes for the weight below.
            if (const char* v = attr(node, "OnlyMathYYS")) cluster->m_bOnlyMatchYYS = IsYes(v);
            if (const char* v = attr(node, "OnlyMatchYYS")) cluster->m_bOnlyMatchYYS = IsYes(v);
            if (const char* v = attr(node, "MathYYSWeight")) cluster->m_nMatchYYSWeight = ToInt(v);
            if (const char* v = attr(node, "MatchYYSWeight")) cluster->m_nMatchYYSWeight = ToInt(v);
        }
        for (XMLNODE* h = doc.GetFirstChildNode(node); h; h = doc.GetNextSiblingNode(h)) {
            const char* hostName = doc.GetNodeName(h);
            const char* hostId = attr(h, "ID");
            if (!hostName || strcasecmp(hostName, "Host") != 0 || !hostId) continue;
            // AddHost refuses an id that the cluster has already, so the first of two hosts with
            // one id counts.
            CTAHost* host = cluster->AddHost(ToInt(hostId));
            if (!host) continue;
            if (const char* v = attr(h, "Name")) host->m_strName = v;
            if (const char* v = attr(h, "Addr")) host->m_strAddr = v;
            if (const char* v = attr(h, "Port")) host->m_wPort = static_cast<uint16_t>(ToInt(v));
            if (const char* v = attr(h, "WeightFactor")) host->m_nWeightFactor = ToInt(v);
            if (const char* v = attr(h, "CN")) host->m_nCN = ToInt(v);
            if (const char* v = attr(h, "YYS")) host->m_strYYS = v;
            if (const char* v = attr(h, "AddrIPV6")) host->m_strAddrIPV6 = v;
            if (const char* v = attr(h, "UseIPV6")) host->m_bUseIPV6 = IsTrue(v);
            // Unlike the other numbers this one goes through atoi and is decimal only: "0x10"
            // gives 0 here and 16 in ToInt.
            if (const char* v = attr(h, "PKIType")) host->m_nPKIType = static_cast<uint8_t>(std::atoi(v));
        }
    }
}

// A group needs a UniqueName, and the first node with a name wins, across both kinds of groups. A
// group that could not be built stays in the map without clients, so its name remains taken and
// QueryClient answers null for it.
void CTAEngine::ReadGroups(CXMLCore& doc, XMLNODE* group, bool rpc) {
    bool announced = false;
    for (XMLNODE* node = doc.GetFirstChildNode(group); node; node = doc.GetNextSiblingNode(node)) {
        const char* name = doc.GetNodeName(node);
        if (!name || strcasecmp(name, "Host") != 0) continue;
        if (!announced) TAPrintLog(5, rpc ? "support PRC Channel" : "support INet Channel");
        announced = true;
        const char* unique = doc.GetAttribValueByName(node, "UniqueName");
        // Held from the look-up to the insertion, so no other thread can take the name while the
        // group is being built. The lock is recursive, which lets the building code ask for groups
        // on this thread.
        std::lock_guard<std::recursive_mutex> guard(m_groupLock);
        if (!unique || m_groups.count(unique)) continue;
        auto built = std::make_unique<CTAClientGroup>(this);
        if (rpc) built->BuildRpc(doc, node);
        else built->BuildINet(doc, node);
        m_groups.emplace(unique, std::move(built));
    }
}

void CTAEngine::ReadRoutes(CXMLCore& doc, XMLNODE* group) {
    TAPrintLog(5, "support TQL Option Route");
    for (XMLNODE* node = doc.GetFirstChildNode(group); node; node = doc.GetNextSiblingNode(node)) {
        const char* name = doc.GetNodeName(node);
        const char* call = doc.GetAttribValueByName(node, "Call");
        const char* cluster = doc.GetAttribValueByName(node, "Cluster");
        if (!name || strcasecmp(name, "Route") != 0 || !call || !cluster) continue;
        const char* expire = doc.GetAttribValueByName(node, "ExpireTime");
        // Rules are appended in document order without a look for duplicates. A rule without
        // ExpireTime gets 900.
        m_routes.push_back({call, cluster, expire ? std::atoi(expire) : 900});
    }
}

// ---- options --------------------------------------------------------------------------------------------

void CTAEngine::SetProxy(va_list args, bool withDomain) {
    // A va_list carries no types, so the caller's values must come in exactly this order and with
    // these types. The domain stands between password and DNS flag and is read for "ProXYEx"
    // alone; reading it for "ProXY" would shift the two values after it.
    int type = va_arg(args, int);
    const char* server = va_arg(args, const char*);
    int port = va_arg(args, int);
    int auth = va_arg(args, int);
    const char* user = va_arg(args, const char*);
    const char* password = va_arg(args, const char*);
    const char* domain = withDomain ? va_arg(args, const char*) : nullptr;
    int dns = va_arg(args, int);
    const char* exclude = va_arg(args, const char*);
    m_config.nProxyType = type;
    CopyField(m_config.szProxyServer, sizeof(m_config.szProxyServer), server);
    m_config.nProxyPort = static_cast<int16_t>(port);
    m_config.bProxyAuth = auth != 0;
    CopyField(m_config.szProxyUser, sizeof(m_config.szProxyUser), user);
    CopyField(m_config.szProxyPassword, sizeof(m_config.szProxyPassword), password);
    // With "ProXY" a domain set earlier stays as it is.
    if (withDomain) CopyField(m_config.szProxyDomain, sizeof(m_config.szProxyDomain), domain);
    m_config.bProxyDNS = dns != 0;
    CopyField(m_config.szProxyExclude, sizeof(m_config.szProxyExclude), exclude);
    m_config.ApplyProxiesTo(m_PeerOpt.proxy);
}

// The values behind the name are read by type and order as each branch expects them. The answer is
// 0 for a known option, even when its values changed nothing, and -1 for an unknown name.
int CTAEngine::_set(const char* name, va_list args) {
    std::string_view option(name ? name : "");
    if (option == "JobNotify") {
        auto notify = va_arg(args, qor::taapi::PFN_JOB_NOTIFY);
        void* data = va_arg(args, void*);
        // The first non-null callback stays: a later call gets 0 as well but changes nothing.
        // "CheckPoint" below replaces its callback on each call.
        if (!m_pJobNotify) {
            m_pJobNotify = notify;
            m_pJobNotifyData = data;
        }
        return 0;
    }
    if (option == "CheckPoint") {
        m_pCheckPoint = va_arg(args, qor::taapi::PFN_CHECK_POINT);
        m_pCheckPointData = va_arg(args, void*);
        return 0;
    }
    if (option == "ProXY" || option == "ProXYEx") {
        SetProxy(args, option == "ProXYEx");
        return 0;
    }
    if (option == "QORProXY") {
        m_config.nQorProxyType = va_arg(args, int);
        CopyField(m_config.szQorProxyServer, sizeof(m_config.szQorProxyServer), va_arg(args, const char*));
        m_config.nQorProxyPort = static_cast<int16_t>(va_arg(args, int));
        m_config.ApplyProxiesTo(m_PeerOpt.proxy);
        return 0;
    }
    if (option == "ConfigXml") {
        const char* xml = va_arg(args, const char*);
        int length = va_arg(args, int);
        CXMLCore doc("XML");
        // Only the clusters and the proxies are taken from a new configuration. Log, certificates,
        // groups and route rules stay as ApplyConfig left them. Text that cannot be parsed changes
        // nothing, and the call still answers 0.
        if (xml && length > 0 && doc.LoadFromBuffer(xml, length, 936)) {
            if (XMLNODE* engine = doc.FindChildNode(doc.GetRootElement(), "TAEngine")) {
                if (XMLNODE* group = doc.FindChildNode(engine, "ClusterGroup")) ReadClusterGroup(doc, group, true);
                CXMLProfile profile(&doc, true, 0);
                CXMLProfileSection section = profile.GetSectionEx("//TAEngine");
                m_config.ReadProxies(section);
                m_config.ApplyProxiesTo(m_PeerOpt.proxy);
            }
        }
        return 0;
    }
    if (option == "ClusterPKIKey") {
        int keyType = va_arg(args, int);
        int sizeIndex = va_arg(args, int);
        int force = va_arg(args, int);
        MakeClusterKeyFiles(keyType, sizeIndex, force);
        return 0;
    }
    if (option == "LogLv") {
        TAPrintLogSetLevel(va_arg(args, int));
        return 0;
    }
    if (option == "ClientNotify") {
        // The same lock as in NotifyRelationModule, which copies the pointer under it before
        // calling.
        std::lock_guard<std::mutex> guard(m_relationLock);
        m_pClientNotify = va_arg(args, qor::taapi::PFN_CLIENT_NOTIFY);
        return 0;
    }
    TAPrintLog(3, "CTAEngine::_set NOT FOUND %s", name ? name : "");
    return -1;
}

// Answers are written through pointers the caller passes after the name, and their types must
// match the branch. An unknown name writes nothing, so the caller's variable keeps its old value
// and should be set beforehand.
void CTAEngine::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTAEngine::_get, %s", name ? name : "");
    std::string_view option(name ? name : "");
    if (option == "Version") {
        *va_arg(args, int*) = kVersion;
    } else if (option == "ReqBufSize" || option == "AnsBufSize") {
        *va_arg(args, int*) = GetUnitSize();
    } else if (option == "Status") {
        *va_arg(args, int*) = m_bStarted ? 1 : 0;
    } else if (option == "ObjClsName") {
        *va_arg(args, const char**) = "CTAEngine";
    } else if (option == "UserCount") {
        *va_arg(args, int*) = GetUserCount();
    } else if (option == "RSManager") {
        *va_arg(args, CSysRSManager**) = this;
    } else if (option == "BytesSend") {
        *va_arg(args, int*) = static_cast<int>(m_dwBytesSent.load());
    } else if (option == "BytesRecv") {
        *va_arg(args, int*) = static_cast<int>(m_dwBytesRecv.load());
    } else if (option == "CertByName") {
        const char* certName = va_arg(args, const char*);
        auto** data = va_arg(args, const BYTE**);
        int* length = va_arg(args, int*);
        auto** text = va_arg(args, const char**);
        std::string stored;
        std::vector<BYTE> key;
        // An unknown certificate leaves the caller's three outputs untouched.
        if (!certName || !GetCertificate(certName, &stored, &key)) return;
        // The answers point into copies the engine keeps for its life.
        std::lock_guard<std::mutex> guard(m_certLock);
        // A name asked for before keeps its first copy, so pointers from earlier calls stay good;
        // the key just read is moved in only for a new entry.
        auto [it, added] = m_certCopies.try_emplace(stored);
        if (added) it->second = std::move(key);
        if (data) *data = it->second.data();
        if (length) *length = static_cast<int>(it->second.size());
        if (text) *text = it->first.c_str();
    } else {
        TAPrintLog(3, "CTAEngine::_get NOT FOUND %s", name ? name : "");
    }
}

// ---- life ------------------------------------------------------------------------------------------------

BOOL CTAEngine::StartupEx(char* message, int length) {
    // Puts the reason into the caller's buffer, if there is one, and undoes the steps so far with
    // Cleanup. snprintf cuts a text that is too long and terminates it.
    auto fail = [&](const char* text) {
        if (message && length > 0) std::snprintf(message, static_cast<size_t>(length), "%s", text);
        Cleanup();
        return FALSE;
    };
    SetUnitSize(65536);
    SetThresholds(0, 10000);
    SetMemoryLimit(m_config.nMemoryLimit);
    SetPeriMemoryLimit(m_config.nPeriMemoryLimit);
    if (!Initialize()) return fail(GbkText("初始化中控模块失败。"));
    if (!Startup(message, length)) return FALSE;
    if (!StartDaemon()) return fail(GbkText("启动中控进程失败"));
    TAPrintLog(5, "CTAEngine::StartupEx");
    // A server key without a certificate of its name is refused unless the settings say that
    // this broker's servers do not sign.
    const bool allowUnsigned = sys::Settings::shared().flag("allow_unsigned_servers").value_or(false);
    // Has to stand before the groups start below, since their first connections already meet
    // server keys.
    SetAllowUnsignedServers(allowUnsigned ? TRUE : FALSE);
    if (allowUnsigned) TAPrintLog(2, "allow_unsigned_servers is on: server keys without a certificate are taken unsigned");
    // The queue is in place before the groups connect, so that a connecting job which finishes at
    // once has somewhere to go.
    SetCompletionQueue(m_defaultQueue.get());
    ForEachGroup([](CTAClientGroup& group) { group.Start(); });
    // The engine is set before the filter, because JobQueueFilter without an engine gives up and
    // returns FALSE.
    m_defaultQueue->SetEngine(this);
    m_defaultQueue->SetFilter(&CTAEngine::JobQueueFilter);
    m_bStarted = TRUE;
    return TRUE;
}

// Jobs are settled before the model itself is shut down: timed jobs are posted, groups disconnect,
// open jobs lose the engine's reference, and what is left in the default queue is cleared. The
// started flag, which "Status" reports, falls last.
void CTAEngine::ShutdownEx(int seconds) {
    StopDaemon(seconds);
    // With all set, the due times are ignored and the 0 has no effect.
    DeliverDueTimedJobs(0, true);
    ForEachGroup([](CTAClientGroup& group) { group.Stop(); });
    std::list<TimedJob> open;
    {
        std::lock_guard<std::mutex> guard(m_openLock);
        // The swap takes the references over, so a RemoveOpenJob on another thread finds nothing
        // and cannot release the same reference again.
        open.swap(m_openJobs);
    }
    for (TimedJob& entry : open) entry.job->Release(nullptr, 0);
    m_defaultQueue->Clear();
    Shutdown(seconds);
    m_bStarted = FALSE;
    TAPrintLog(5, "CTAEngine::ShutdownEx");
}

void CTAEngine::OnHeartBeatTimer(CThdCtx* ctx) {
    TAPrintLog(5, "CTAEngine::OnHeartBeatTimer Enter");
    CSkepCliModel::OnHeartBeatTimer(ctx);
    INT64 now = static_cast<INT64>(time(nullptr));
    DeliverDueTimedJobs(now, false);
    // Each group decides by its own last check whether the interval has passed, so most beats cost
    // it one comparison.
    ForEachGroup([&](CTAClientGroup& group) { group.Check(static_cast<time_t>(now), m_nCheckInterval); });
    std::list<TimedJob> stalled;
    {
        // Open jobs still searching past the balance time limit are told to give up.
        std::lock_guard<std::mutex> guard(m_openLock);
        // The time limit is in milliseconds. 5000 gives 5 + 1 = 6 seconds, the extra one covering
        // the lost fraction: a job registered at second 100 is told to stop from second 107 on,
        // since 106 is not yet past the limit.
        INT64 limit = m_config.nTimeLimit / 1000 + 1;
        for (auto it = m_openJobs.begin(); it != m_openJobs.end();) {
            if (it->due + limit < now) {
                stalled.push_back(*it);
                it = m_openJobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (TimedJob& entry : stalled) {
        // Signalled after the lock is free, because the job may answer by calling RemoveOpenJob,
        // which takes the same non-recursive lock. The reference from AddOpenJob keeps the job
        // alive until the release that follows.
        entry.job->PostSignal(1102, 0, 0);
        entry.job->Release(nullptr, 0);
    }
    TAPrintLog(5, "CTAEngine::OnHeartBeatTimer Leave");
}

// Takes the whole list under the lock and sorts it without. Jobs not yet due go back to the front,
// ahead of those added meanwhile. Posting is done unlocked, as it can lead to code that adds
// another timed job.
void CTAEngine::DeliverDueTimedJobs(INT64 now, bool all) {
    std::list<TimedJob> jobs;
    {
        std::lock_guard<std::mutex> guard(m_timedLock);
        jobs.swap(m_timedJobs);
    }
    std::list<TimedJob> later;
    for (auto it = jobs.begin(); it != jobs.end();) {
        // Taken before the splice, which moves the node into the other list; stepping on from it
        // afterwards would walk through that list.
        auto next = std::next(it);
        if (!all && it->due > now) later.splice(later.end(), jobs, it);
        it = next;
    }
    if (!later.empty()) {
        std::lock_guard<std::mutex> guard(m_timedLock);
        m_timedJobs.splice(m_timedJobs.begin(), later);
    }
    for (TimedJob& entry : jobs) {
        m_defaultQueue->PostQueuedCompletionJob(entry.job);
        // Gives back the reference from AddTimedJob, after the post, so the job lives at least
        // until it has been handed over.
        entry.job->Release(nullptr, 0);
    }
}

// The due time is absolute, in the seconds of time(nullptr), not a delay. The job is posted on the
// first heartbeat at or after it. The list holds a reference of its own, so the caller may release
// its own at once.
BOOL CTAEngine::AddTimedJob(CSkepJob* job, INT64 dueSeconds) {
    if (!job) return FALSE;
    job->AddRef(nullptr, 0);
    std::lock_guard<std::mutex> guard(m_timedLock);
    m_timedJobs.push_back({job, dueSeconds});
    return TRUE;
}

void CTAEngine::AddOpenJob(CSkepJob* job, INT64 registeredSeconds) {
    if (!CLIB_VERIFY_TEXT(job != nullptr, "pCTAJob_Open")) return;
    job->AddRef(nullptr, 0);
    std::lock_guard<std::mutex> guard(m_openLock);
    // Here the entry's due field holds the time of registration; the heartbeat adds the limit to
    // it.
    m_openJobs.push_back({job, registeredSeconds});
}

// Drops each entry of the job, should it have been added more than once, and gives back as many
// references. The releases come after the lock, since the last one may destroy the job. A job that
// the heartbeat has already taken out is not found, and its reference is released there.
void CTAEngine::RemoveOpenJob(CSkepJob* job) {
    if (!CLIB_VERIFY_TEXT(job != nullptr, "pCTAJob")) return;
    int removed = 0;
    {
        std::lock_guard<std::mutex> guard(m_openLock);
        for (auto it = m_openJobs.begin(); it != m_openJobs.end();) {
            if (it->job == job) {
                ++removed;
                it = m_openJobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    while (removed-- > 0) job->Release(nullptr, 0);
}

size_t CTAEngine::TimedJobCount() {
    std::lock_guard<std::mutex> guard(m_timedLock);
    return m_timedJobs.size();
}

size_t CTAEngine::OpenJobCount() {
    std::lock_guard<std::mutex> guard(m_openLock);
    return m_openJobs.size();
}

// ---- jobs and objects ------------------------------------------------------------------------------

const TAJobClassRow* CTAEngine::JobClassTable() { return kJobClassTable; }

// Searches the built-in table, then the classes bound by families for a row without a record, then
// the classes added by AddJobClass. A row with a record wins, so a built-in class cannot be
// replaced under its name.
const RTCLASS* CTAEngine::FindJobClass(const char* name) const {
    if (!name) return nullptr;
    // A row whose class is not part of this build leaves the name to a class a family bound or added.
    if (const TAJobClassRow* row = JobClassRow(name)) {
        if (row->record) return row->record();
        auto bound = m_boundJobClasses.find(name);
        if (bound != m_boundJobClasses.end()) return bound->second;
    }
    for (const auto& [extra, cls] : m_extraJobClasses) {
        if (extra == name) return cls;
    }
    return nullptr;
}

BOOL CTAEngine::AddJobClass(const char* name, const RTCLASS* cls) {
    // A name that can already be resolved is refused. A table row without a record, such as
    // "CTAJob_RPCInvoke", may be added as long as no family has bound it.
    if (!name || !cls || FindJobClass(name)) return FALSE;
    for (const auto& row : m_extraJobClasses) {
        if (row.first == name) return FALSE;
    }
    // Registered before the name is entered, so that a class found by name has its pool.
    if (!RegisterJob(cls)) return FALSE;
    m_extraJobClasses.emplace_back(name, cls);
    return TRUE;
}

// The first class for a combination stays, and a second call returns FALSE even with the same
// class. BindPushingJobClass differs in this: there a repeated equal binding counts as success.
BOOL CTAEngine::RegisterPushingJobClass(int version, int msgType, uint16_t command, const RTCLASS* cls) {
    if (!cls) return FALSE;
    std::lock_guard<std::mutex> guard(m_pushingLock);
    return m_pushingClasses.emplace(PushingKey{version, msgType, command}, cls).second ? TRUE : FALSE;
}

const RTCLASS* CTAEngine::FindPushingJobClass(int version, int msgType, uint16_t command) const {
    std::lock_guard<std::mutex> guard(m_pushingLock);
    auto it = m_pushingClasses.find(PushingKey{version, msgType, command});
    // Version 0xFFFF stands for any version and is tried second. With classes for (3, 1, 5) and
    // (0xFFFF, 1, 5), a message of version 3 gets the first and one of version 4 the second.
    if (it == m_pushingClasses.end()) it = m_pushingClasses.find(PushingKey{0xFFFF, msgType, command});
    return it == m_pushingClasses.end() ? nullptr : it->second;
}

CRTObject* CTAEngine::CreateObject(CTAClient* owner, const RTCLASS* cls, int jobType, DWORD jobFlags,
                                   void* userData) {
    CTAJob* job = nullptr;
    return CreateObject(owner, cls, jobType, jobFlags, userData, &job);
}

// Makes the object and, when it is a job, completes it with engine, owner and user data. For
// another kind of object *job becomes null and the object is still returned. When the pool gives
// nothing, *job is not written at all, so the caller has to set it to null beforehand.
CRTObject* CTAEngine::CreateObject(CTAClient* owner, const RTCLASS* cls, int jobType, DWORD jobFlags, void* userData,
                                   CTAJob** job) {
    CRTObject* object = m_jobPools.Create(cls);
    if (!object) return nullptr;
    *job = object->AsTAJob();
    if (*job) (*job)->DelayConstruct(this, owner, jobType, jobFlags, userData);
    return object;
}

namespace {
constexpr const char* kClientTypes[] = {"CT_INET", "CT_RPC", "CT_5X", "CT_5XH", "CT_CTP"};

bool IsClientType(const char* type) {
    for (const char* known : kClientTypes) {
        if (std::strcmp(known, type) == 0) return true;
    }
    return false;
}
}  // namespace

void CTAEngine::LoadMachineRecord() {
    CTAMachineInfo::Fill(m_machine);
    const std::string& folder = m_strGuidFolder.empty() ? m_strHome : m_strGuidFolder;
    // Without either folder the record keeps what Fill put in, and no device identifiers are
    // loaded.
    if (folder.empty()) return;
    clibCreateDirectoryTree(folder.c_str());
    CTAMachineInfo::LoadDeviceIds(m_machine, folder);
}

namespace {
struct BoundFamily {
    const RTCLASS* client = nullptr;
    const RTCLASS* identity = nullptr;
};
// The bindings below belong to the process and are shared by its engines, with this one lock for
// all of them. An engine works on copies, so binding or unbinding later leaves an existing engine
// as it is.
std::mutex g_familyLock;
std::map<std::string, BoundFamily> g_families;
std::map<std::string, const RTCLASS*> g_jobClasses;
struct BoundPushing {
    int version;
    int msgType;
    uint16_t command;
    const RTCLASS* cls;
};
std::vector<BoundPushing> g_pushingClasses;
CTAEngine::TcModelMaker g_tcModelMaker = nullptr;

// A row of the job class table without a record of its own.
bool IsOpenJobRow(const char* name) {
    for (const TAJobClassRow* row = kJobClassTable; row->name; ++row) {
        if (std::strcmp(row->name, name) == 0) return row->record == nullptr;
    }
    return false;
}
}  // namespace

void CTAEngine::BindTcModelMaker(TcModelMaker maker) {
    std::lock_guard<std::mutex> guard(g_familyLock);
    g_tcModelMaker = maker;
}

TATcModelSetup CTAEngine::TcModelSetup() const {
    // A configured path that is not absolute lies in the home folder; none is the home folder.
    auto place = [this](const char* configured) -> std::string {
        if (!*configured) return m_strHome;
        if (configured[0] == '/' || m_strHome.empty()) return configured;
        // With home "/opt/app" the configured "tc" becomes "/opt/app/tc"; the slash is added only
        // when the home folder does not end in one. Without a home folder a relative path is
        // passed on unchanged by the line above.
        return m_strHome + (m_strHome.back() == '/' ? "" : "/") + configured;
    };
    TATcModelSetup setup;
    setup.homePath = place(m_config.szTcHomePath);
    setup.workPath = place(m_config.szTcWorkPath);
    // An empty setting is passed on as null, and so is the next one.
    setup.org = *m_config.szTcOrg ? m_config.szTcOrg : nullptr;
    setup.uid = *m_config.szTcUid ? m_config.szTcUid : nullptr;
    setup.localCfg = m_config.szTcLocalCfg;
    setup.codePage = m_config.nTcCodePage;
    return setup;
}

// Leaves m_pTcModel null when the setting is off or no maker is bound, which is why its users test
// the pointer.
void CTAEngine::MakeTcModel() {
    if (!m_config.bTCAPIEnable) return;
    TcModelMaker maker = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_familyLock);
        // Copied out so that the maker runs without the lock. The lock is not recursive, and a
        // maker that binds a class itself would block on it.
        maker = g_tcModelMaker;
    }
    if (!maker) return;
    m_pTcModel = maker(this, TcModelSetup());
    TAPrintLog(4, "CTAEngine TC model 0x%p", static_cast<void*>(m_pTcModel));
}

// Fills a table row that has no record; names outside the table and rows with a class are refused.
// Binding the same class again is a success, so a family may register more than once. A different
// class for a taken name returns FALSE and the first one stays.
BOOL CTAEngine::BindJobClass(const char* name, const RTCLASS* cls) {
    if (!name || !cls || !IsOpenJobRow(name)) return FALSE;
    std::lock_guard<std::mutex> guard(g_familyLock);
    auto [it, added] = g_jobClasses.emplace(name, cls);
    return added || it->second == cls ? TRUE : FALSE;
}

BOOL CTAEngine::BindPushingJobClass(int version, int msgType, uint16_t command, const RTCLASS* cls) {
    if (!cls) return FALSE;
    std::lock_guard<std::mutex> guard(g_familyLock);
    // The same combination may be bound again with the same class; a different class is refused
    // and the first stays.
    for (const BoundPushing& bound : g_pushingClasses) {
        if (bound.version == version && bound.msgType == msgType && bound.command == command)
            return bound.cls == cls ? TRUE : FALSE;
    }
    g_pushingClasses.push_back({version, msgType, command, cls});
    return TRUE;
}

BOOL CTAEngine::BindClientFamily(const char* type, const RTCLASS* client, const RTCLASS* identity) {
    if (!type || !client || !IsClientType(type)) return FALSE;
    // Replaced before the comparison below, so that binding once with null and once with
    // CTAIdentity counts as the same binding.
    if (!identity) identity = RTCLASS(CTAIdentity);
    std::lock_guard<std::mutex> guard(g_familyLock);
    auto [it, added] = g_families.emplace(type, BoundFamily{client, identity});
    return added || (it->second.client == client && it->second.identity == identity) ? TRUE : FALSE;
}

// Forgets the family for engines made from now on. Its job and pushing classes stay bound.
void CTAEngine::UnbindClientFamily(const char* type) {
    std::lock_guard<std::mutex> guard(g_familyLock);
    if (type) g_families.erase(type);
}

void CTAEngine::RegisterBoundFamilies() {
    std::map<std::string, BoundFamily> families;
    std::map<std::string, const RTCLASS*> jobs;
    std::vector<BoundPushing> pushing;
    {
        // Copied under the global lock, so the registrations that follow run without it.
        std::lock_guard<std::mutex> guard(g_familyLock);
        families = g_families;
        jobs = g_jobClasses;
        pushing = g_pushingClasses;
    }
    for (const auto& [name, cls] : jobs) {
        // A class may be bound under several names but needs one pool, hence the look before
        // registering. A class that cannot be registered is reported and its name left out, so
        // that FindJobClass does not give out a class without a pool.
        if (!m_jobPools.Find(cls) && !RegisterJob(cls)) {
            clibReportVerify(__FILE__, __LINE__, "RegisterJob(job_rtclass->cls)");
            continue;
        }
        m_boundJobClasses.emplace(name, cls);
    }
    for (const BoundPushing& bound : pushing) {
        if (m_jobPools.Find(bound.cls) || RegisterJob(bound.cls))
            RegisterPushingJobClass(bound.version, bound.msgType, bound.command, bound.cls);
    }
    // Identities and clients in pairs, in the families' fixed order.
    for (const char* type : {"CT_5X", "CT_5XH", "CT_INET", "CT_RPC", "CT_CTP"}) {
        auto it = families.find(type);
        if (it == families.end()) continue;
        const BoundFamily& family = it->second;
        // Families may share an identity class, CTAIdentity for instance, which the constructor
        // has registered already; Find keeps it from being registered twice.
        if (!m_identityPools.Find(family.identity) && !RegisterIdentity(family.identity))
            clibReportVerify(__FILE__, __LINE__, "RegisterIdentity(identity class)");
        if (!m_clientPools.Find(family.client) && !RegisterClient(family.client)) {
            clibReportVerify(__FILE__, __LINE__, "RegisterClient(client class)");
            continue;
        }
        m_clientClasses.emplace(type, family.client);
    }
}

// Adds a client class to this engine alone. A type that a family or an earlier call has filled is
// refused. The identity only gets its pool here: which one a client receives is decided by its own
// GetIdentityClass.
BOOL CTAEngine::SetClientClass(const char* type, const RTCLASS* cls, const RTCLASS* identity) {
    if (!type || !cls || !IsClientType(type) || m_clientClasses.count(type)) return FALSE;
    if (identity && !m_identityPools.Find(identity) && !RegisterIdentity(identity)) return FALSE;
    if (!m_clientPools.Find(cls) && !RegisterClient(cls)) return FALSE;
    m_clientClasses.emplace(type, cls);
    return TRUE;
}

CTAClient* CTAEngine::CreateClient(const char* type, int clusterId) {
    if (!type || !IsClientType(type)) {
        TAPrintLog(5, "CTAEngine::CreateClient Client Is Not Exist %s", type ? type : "");
        return nullptr;
    }
    CTACluster* cluster = FindCluster(clusterId);
    // An unknown cluster id is no failure as long as some cluster is active; the client is then
    // bound to the first one.
    if (!cluster) cluster = FirstActiveCluster();
    if (!cluster) return nullptr;
    auto it = m_clientClasses.find(type);
    CTAClient* client = it != m_clientClasses.end() ? CreateClientObject(it->second) : nullptr;
    if (!client) {
        TAPrintLog(5, "CTAEngine::CreateClient FAILED %s", type);
        return nullptr;
    }
    client->SetCluster(cluster);
    return client;
}

// Gives back a client with engine, serial number and identity but without a cluster, which the
// caller sets. On failure the parts made so far return to their pools and the answer is null.
CTAClient* CTAEngine::CreateClientObject(const RTCLASS* cls) {
    CRTObject* object = m_clientPools.Create(cls);
    CTAClient* client = dynamic_cast<CTAClient*>(object);
    if (!client) {
        // The class was registered but is no client: the object goes back to the pool it came
        // from.
        if (object) m_clientPools.Destroy(object);
        return nullptr;
    }
    client->Attach(this, ++m_dwClientCounter);
    const RTCLASS* identityClass = client->GetIdentityClass() ? client->GetIdentityClass() : RTCLASS(CTAIdentity);
    CRTObject* made = m_identityPools.Create(identityClass);
    auto* identity = dynamic_cast<CTAIdentity*>(made);
    if (!identity) {
        if (made) m_identityPools.Destroy(made);
        DestroyObject(client);
        return nullptr;
    }
    identity->SetEngine(this);
    // The client takes over the reference the identity was created with, so there is no release
    // here.
    client->SetIdentity(identity);
    return client;
}

const RTCLASS* CTAEngine::ClientClassOf(const char* type) const {
    auto it = type ? m_clientClasses.find(type) : m_clientClasses.end();
    return it == m_clientClasses.end() ? nullptr : it->second;
}

// The clone has the same class, a serial number of its own and the very same identity, so a login
// changed through one client shows in the others. Cluster and group values are not carried over;
// BuildRpc sets them on each clone.
CTAClient* CTAEngine::CloneClient(CTAClient* existing) {
    if (!existing) return nullptr;
    CRTObject* object = m_clientPools.Create(existing->GetRuntimeClass());
    CTAClient* client = dynamic_cast<CTAClient*>(object);
    if (!client) {
        if (object) m_clientPools.Destroy(object);
        return nullptr;
    }
    client->Attach(this, ++m_dwClientCounter);
    if (CTAIdentity* identity = existing->GetIdentity()) {
        // SetIdentity takes over a reference, so one is added for the clone. Without it the first
        // client to go would give up the reference the other still relies on.
        identity->AddRef();
        client->SetIdentity(identity);
    }
    return client;
}

// The peer takes protocol family, head version and link id from the client, but is not attached to
// it here; that is left to the caller. Null without a client or when the pool is exhausted.
CTAPeer* CTAEngine::CreatePeer(CTAClient* client) {
    if (!client || !m_pPeerPool) return nullptr;
    void* memory = m_pPeerPool->Alloc();
    if (!memory) return nullptr;
    // Pool blocks are used again, so the bytes of an earlier peer are wiped before the new one is
    // built in place.
    std::memset(memory, 0, sizeof(CTAPeer));
    auto* peer = ::new (memory) CTAPeer(this);
    peer->SetPoolEngine(this);
    peer->m_nFamily = client->GetFamily();
    peer->m_nFamilyValue = client->GetFamilyValue();
    peer->m_nHeadVersion = client->GetHeadVersion();
    peer->m_dwLinkId = client->GetNumber();
    // The key is a setting; it is read for each peer and never kept in the engine.
    sys::SecretString key = sys::Settings::shared().secret("Tokens.engine_peer_key");
    std::string text(key.reveal());
    peer->SetBlowfishKeyText(text.c_str());
    // The plain copy of the key is overwritten before the string gives its memory back, so it has
    // to stay after the call that uses it.
    std::fill(text.begin(), text.end(), '\0');
    return peer;
}

// Returns an object to the pool it was made from, chosen by its class. Null and objects of none of
// the five kinds are left alone.
void CTAEngine::DestroyObject(CRTObject* object) {
    if (!object) return;
    // Jobs first: one goes with every call, the other kinds seldom (the kinds are disjoint).
    if (object->IsKindOf(RTCLASS(CTAJob))) {
        m_jobPools.Destroy(object);
    } else if (object->IsKindOf(RTCLASS(CTAPeer))) {
        auto* peer = static_cast<CTAPeer*>(object);
        // The counterpart of CreatePeer: the peer was built in place in a raw block, so its
        // destructor is called by hand before the block is freed.
        peer->~CTAPeer();
        m_pPeerPool->Free(peer);
    } else if (object->IsKindOf(RTCLASS(CTAIdentity))) {
        m_identityPools.Destroy(object);
    } else if (object->IsKindOf(RTCLASS(CTAClient))) {
        m_clientPools.Destroy(object);
    } else if (object->IsKindOf(RTCLASS(CTARpcUserInfo))) {
        m_userPools.Destroy(object);
    }
}

IJob* CTAEngine::CreateJob(qor::taapi::IClient* client, const char* jobClass, int jobType, DWORD jobFlags,
                           void* userData, IJobQueue* queue) {
    CTAClient* owner = CTAClient::FromIClient(client);
    if (!owner) return nullptr;
    const RTCLASS* cls = FindJobClass(jobClass);
    if (!cls) {
        TAPrintLog(5, "CTAEngine::CreateJob Job Is Not Exist %s", jobClass ? jobClass : "");
        return nullptr;
    }
    CTAJob* job = nullptr;
    CRTObject* object = CreateObject(owner, cls, jobType, jobFlags, userData, &job);
    if (!job) {
        // The class exists but gave no CTAJob, so the object goes back to its pool.
        if (object) DestroyObject(object);
        TAPrintLog(5, "CTAEngine::CreateJob Job Failed %s", jobClass);
        return nullptr;
    }
    // Without a queue the job ends in the default queue, as RouteJob does for a job that has none.
    if (queue) job->SetJobQueue(taapi_rt::MemoDynamicCast<CTASkepJobQueue>(queue));
    return job->ToIJob();
}

// ---- queues ------------------------------------------------------------------------------------------

CTASkepJobQueue* CTAEngine::QueryQueueObject(const char* name) {
    // The default queue comes without a reference of the caller's, and DropQueueReference ignores
    // it in turn. A named queue gets one, which the caller has to give back. An unknown name gives
    // null.
    if (!name) return m_defaultQueue.get();
    std::lock_guard<std::recursive_mutex> guard(m_queueMapLock);
    auto it = m_queues.find(name);
    if (it == m_queues.end()) return nullptr;
    it->second->AddRef();
    return it->second;
}

IJobQueue* CTAEngine::QueryJobQueue(const char* name) {
    CTASkepJobQueue* queue = QueryQueueObject(name);
    return queue ? static_cast<IJobQueue*>(queue) : nullptr;
}

// A name that exists gives the same queue with one more reference. It keeps the callback and the
// modes it was made with; those passed in this call are not used.
IJobQueue* CTAEngine::CreateJobQueue(const char* name, qor::taapi::PFN_JOB_NOTIFY notify, void* data, BOOL merge,
                                     BOOL synchronous) {
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_queueMapLock);
    auto it = m_queues.find(name);
    if (it != m_queues.end()) {
        it->second->AddRef();
        return it->second;
    }
    auto* queue = new CTASkepJobQueue(this, name, notify, data, merge, synchronous);
    // The entry adds no reference of its own: DropQueueReference takes it out when the count
    // reaches 0.
    m_queues.emplace(name, queue);
    return queue;
}

void CTAEngine::DropQueueReference(CTASkepJobQueue* queue) {
    if (!queue || queue == m_defaultQueue.get()) return;
    CTASkepJobQueue* gone = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_queueMapLock);
        TAPrintLog(5, "CTASkepJobQueue::DelRef() 0x%p, refcount=%u", static_cast<void*>(queue),
                   static_cast<unsigned>(queue->GetRefCount()));
        // Counted down under the map lock, the same one under which QueryQueueObject adds a
        // reference. Otherwise another thread could pick up the queue between its last release and
        // its removal from the map.
        if (__atomic_sub_fetch(&queue->m_nRef, 1, __ATOMIC_SEQ_CST) == 0) {
            auto it = m_queues.find(queue->GetName());
            // The entry is erased only if it is this queue, since the name may belong to another
            // one by now.
            if (it != m_queues.end() && it->second == queue) m_queues.erase(it);
            gone = queue;
        }
    }
    // Deleted outside the lock. While references remain, gone is null and nothing happens.
    delete gone;
}

BOOL CTAEngine::JobQueueFilter(CTAEngine* engine, CSkepJob* job) {
    TAPrintLog(5, "CTAEngine::JobQueueFilter()");
    if (!engine) {
        TAPrintLog(5, "CTAEngine::JobQueueFilter() Leave. NULL == pCTAEngine");
        return FALSE;
    }
    BOOL routed = engine->RouteJob(job);
    TAPrintLog(5, "CTAEngine::JobQueueFilter() Leave. JobQueueFilter Return %u", static_cast<unsigned>(routed));
    return routed;
}

// Finds the place for a finished job. A job that is no CTAJob goes to the default queue at once.
// Otherwise OnComplete runs, then the owner client's filter may consume the job, and what is left
// goes to the queue set on the job, or to the default one when none is set.
BOOL CTAEngine::RouteJob(CSkepJob* job) {
    CTAJob* taJob = CTASkepJobQueue::ToTAJob(job);
    if (!taJob) {
        // Jobs of a protocol family that routes itself.
        PostCompletionJobNoFilter(job);
        return TRUE;
    }
    taJob->OnComplete();
    CTAClient* client = taJob->GetOwnerClient();
    if (!client) {
        TAPrintLog(5, "CTAEngine::jobQueueFilter() NULL == pCTAClient");
        return FALSE;
    }
    if (FilterThroughClient(client, job)) {
        TAPrintLog(5, "CTAEngine::jobQueueFilter() FilterCompletionJob == TRUE");
        return TRUE;
    }
    TAPrintLog(5, "CTAEngine::jobQueueFilter() pOriginJob->GetJobQueue()");
    CTASkepJobQueue* queue = taJob->GetJobQueue();
    if (!queue) {
        PostCompletionJobNoFilter(job);
        TAPrintLog(5, "CTAEngine::jobQueueFilter() Leave");
        return FALSE;
    }
    // Looked up by name again, so that the job goes to a queue that is still registered. The
    // reference from the look-up keeps the queue alive during the post and is given back right
    // after it.
    if (CTASkepJobQueue* registered = QueryQueueObject(queue->GetName())) {
        registered->PostQueuedCompletionJob(job);
        DropQueueReference(registered);
        TAPrintLog(5, "CTAEngine::jobQueueFilter() pOriginJob->PostQueuedCompletionJob");
        return TRUE;
    }
    // The caller's queue is gone: the job is dropped, never sent to another queue.
    BOOL merge = queue->DidMerge();
    // The merge flag is read above while the job still has its queue.
    taJob->SetJobQueue(nullptr);
    if (merge) TAPrintLog(5, "CTAEngine::jobQueueFilter() pCTASkepJobQueue->DidMerge() == TRUE");
    job->Release(nullptr, 0);
    TAPrintLog(5, "CTAEngine::jobQueueFilter() Leave");
    return FALSE;
}

// Runs the client's filter chain. Say job A has a filtered class: the procedure sees it, returns 0
// with a follow-up B, and A is held back while B runs. When B finishes, the procedure is asked
// again; 0 without a follow-up ends the chain, and A is posted with B's result. TRUE means the job
// was consumed here, FALSE that RouteJob goes on with it.
BOOL CTAEngine::FilterThroughClient(CTAClient* client, CSkepJob* job) {
    if (client->FilterCompletionJob(job)) return TRUE;
    PFN_TA_JOB_FILTER proc = nullptr;
    void* data = nullptr;
    client->GetJobFilterProc(&proc, &data);
    if (!proc) return FALSE;
    CTAJob* taJob = CTASkepJobQueue::ToTAJob(job);
    if (!taJob) return FALSE;
    CSkepJob* begin = client->GetBeginFilterJob();
    if (!begin) {
        const RTCLASS* cls = taJob->GetRuntimeClass();
        // The class decides only whether a chain begins. While one runs, each finished job that
        // gets this far goes to the procedure, whatever its class.
        if (!client->IsJobFilterClass(cls)) return FALSE;
        TAPrintLog(5, "CTAClientMC::FilterCompletionJob(), m_pJobBeginFilter AddRefJobInstance() %s", cls->name);
        // Keeps the first job alive while the follow-up jobs run; the release at the end of the
        // chain is its counterpart.
        job->AddRef(nullptr, 0);
        client->SetBeginFilterJob(job);
        begin = job;
    }
    IJob* next = nullptr;
    int result = proc(data, taJob->ToIJob(), &next);
    if (result == 0 && next) {
        next->Execute();
        // The procedure handed over its reference on the follow-up job, which is given back once
        // the job has been started.
        next->Release();
        return TRUE;
    }
    // The stored first job is not touched, so the chain stays open and the next finished job comes
    // to the procedure again.
    if (result == kTAFilterPass) return FALSE;

    // The chain ended (0 without a next step: it succeeded): the job it began with completes with
    // the finished job's result. A chain that failed on a finished job without error keeps the
    // failure its procedure gave the first job.
    if (begin != job && (result == 0 || job->GetErrType() != 0)) {
        // The text is passed as an argument and not as the format, so percent signs in it do no
        // harm; it is cut at 1023 characters.
        begin->SetErrorInfo(job->GetErrType(), job->GetErrCode(), "%.1023s", job->GetErrInfo());
    }
    CTAJob* beginJob = CTASkepJobQueue::ToTAJob(begin);
    CTASkepJobQueue* queue = beginJob ? beginJob->GetJobQueue() : nullptr;
    if (!queue) {
        PostCompletionJobNoFilter(begin);
    } else if (CTASkepJobQueue* registered = QueryQueueObject(queue->GetName())) {
        registered->PostQueuedCompletionJob(begin);
        DropQueueReference(registered);
    } else if (queue->DidMerge()) {
        // The first job's queue is no longer registered. If that queue had merged, the job goes to
        // the default queue; if not, it is merely released below.
        PostCompletionJobNoFilter(begin);
    }
    // Cleared before the release, so the client does not keep a pointer to a job that may be gone.
    // The next filtered job begins a new chain.
    client->SetBeginFilterJob(nullptr);
    begin->Release(nullptr, 0);
    return TRUE;
}

void CTAEngine::PostCompletionJobNoFilter(CSkepJob* job) {
    TAPrintLog(5, "CTAEngine::PostCompletionJobNoFilter");
    // The qualified name calls the base queue's method directly, past an override in
    // CTASkepJobQueue, so the job is stored without another round through the filter. The host is
    // notified afterwards, when the job is already in the queue.
    m_defaultQueue->CSkepJobQueue::PostQueuedCompletionJob(job);
    if (m_pJobNotify) {
        TAPrintLog(5, "CTAEngine::PostCompletionJobNoFilter JobNotify");
        m_pJobNotify(m_pJobNotifyData);
    }
    TAPrintLog(5, "CTAEngine::PostCompletionJobNoFilter Leave");
}

BOOL CTAEngine::CallCheckPoint(IJob* job) {
    // Without a check point of the host's each job may go on.
    return m_pCheckPoint ? m_pCheckPoint(m_pCheckPointData, job) : TRUE;
}

// ---- relation module -------------------------------------------------------------------------------

std::string CTAEngine::RelationModuleFolder() { return clibGetHomeDir() + "lib/"; }

// Loads a library from the engine's own lib folder and takes its "ClientNotify" entry as the
// callback. A name that cannot be joined to that folder is refused. On failure the module in use
// and its callback stay as they were.
BOOL CTAEngine::LoadRelationModule(const char* fileName) {
    std::string path;
    if (!fileName || !*fileName || !clibSafeJoin(RelationModuleFolder(), fileName, path)) {
        TAPrintLog(3, "RelationModule LoadLibrary Failed, %s", fileName ? fileName : "");
        return FALSE;
    }
    HMODULE module = LoadLibrary(path.c_str());
    if (!module) {
        TAPrintLog(3, "RelationModule LoadLibrary Failed, %s", path.c_str());
        return FALSE;
    }
    auto entry = reinterpret_cast<qor::taapi::PFN_CLIENT_NOTIFY>(GetProcAddress(module, "ClientNotify"));
    if (!entry) {
        TAPrintLog(3, "RelationModule GetProcAddress Failed, %s:%s", path.c_str(), "ClientNotify");
        // Without the entry the module is of no use and is unloaded again before anything is
        // stored.
        FreeLibrary(module);
        return FALSE;
    }
    TAPrintLog(5, "RelationModule Load!, %s:0x%p", path.c_str(), reinterpret_cast<void*>(entry));
    std::lock_guard<std::mutex> guard(m_relationLock);
    // The old module goes only now that the new one has been loaded and its entry found. Handle
    // and callback change under one lock, so a reader of the pointer does not get the old entry
    // with the new module.
    if (m_hRelationModule) FreeLibrary(static_cast<HMODULE>(m_hRelationModule));
    m_hRelationModule = module;
    m_pClientNotify = entry;
    return TRUE;
}

void CTAEngine::NotifyRelationModule(const char* event, void* data) {
    qor::taapi::PFN_CLIENT_NOTIFY notify;
    {
        std::lock_guard<std::mutex> guard(m_relationLock);
        // Copied out so that the callback runs without the lock; it may then set "ClientNotify"
        // itself, which takes the same non-recursive lock.
        notify = m_pClientNotify;
    }
    if (!notify) return;
    TAPrintLog(5, "RelationModule(0x%p) CallBack, %s:0x%p", reinterpret_cast<void*>(notify), event, data);
    try {
        notify(this, 0, event, data);
    } catch (...) {
        // The module is outside code; its failures never reach the engine's callers.
    }
}

// ---- client groups -------------------------------------------------------------------------------

template <class F>
void CTAEngine::ForEachGroup(F&& visit) {
    // The lock is held during the visits, so the map cannot change under the loop. It is
    // recursive, so a visit may call FindGroup or QueryClient on the same thread.
    std::lock_guard<std::recursive_mutex> guard(m_groupLock);
    for (auto& [name, group] : m_groups) visit(*group);
}

CTAClientGroup* CTAEngine::FindGroup(const char* name) {
    if (!name) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_groupLock);
    auto it = m_groups.find(name);
    return it == m_groups.end() ? nullptr : it->second.get();
}

// Hands out a ready client of the named group with one reference more, which is the caller's to
// release. The choice and the AddRef happen under the group lock. Null covers an unknown group as
// well as one without a ready client.
CTAClient* CTAEngine::QueryClient(const char* group) {
    if (!group) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_groupLock);
    auto it = m_groups.find(group);
    CTAClient* client = it == m_groups.end() ? nullptr : it->second->Choose();
    if (!client) return nullptr;
    client->AddRef(nullptr, 0);
    TAPrintLog(5, "CTAEngine::QueryClient(%s) %s->AddRefCaller(), %u", group, client->GetRuntimeClass()->name,
               static_cast<unsigned>(client->GetRefCount()));
    return client;
}

// ---- RPC users ------------------------------------------------------------------------------------

CTARpcUserInfo* CTAEngine::CreateRpcUserObject() {
    auto* user = dynamic_cast<CTARpcUserInfo*>(m_userPools.Create(RTCLASS(CTARpcUserInfo)));
    if (user) user->SetEngine(this);
    return user;
}

// Makes a user, fills it and enters it under an id of its own. The user then has two references,
// the map's and the one from its creation; RemoveRpcUser gives both back, so the caller does not
// release the pointer it gets.
CTARpcUserInfo* CTAEngine::CreateRpcUser(const char* userData, const char* firstName, const char* secondName,
                                         const char* firstAddr, const char* secondAddr, const char* mac, int value,
                                         const char* version, UINT64 sessionWord) {
    CTARpcUserInfo* user = CreateRpcUserObject();
    if (!user) return nullptr;
    if (userData) user->SetUserData(userData);
    user->SetDevice(firstName);
    user->SetBuildName(secondName);
    user->m_ethernetIp = clibParseIPAddr(firstAddr ? firstAddr : "");
    user->m_internetIp = clibParseIPAddr(secondAddr ? secondAddr : "");
    UINT64 macValue = clibParseMac(mac ? mac : "");
    // The highest of the six bytes comes first: for 0x001122334455, m_mac[0] is 0x00 (shift 40),
    // m_mac[1] is 0x11 (shift 32) and m_mac[5] is 0x55 (no shift).
    for (int i = 0; i < 6; ++i) user->m_mac[i] = static_cast<uint8_t>(macValue >> (8 * (5 - i)));
    user->m_wClientType = static_cast<uint16_t>(value);
    user->m_dwClientVer = version ? clibParseVersionDword(version) : 0;

    // The session word holds two numbers: the wanted user id in the upper 32 bits and the session
    // id in the lower. 0x0000000700000009 asks for user 7 with session 9.
    auto wanted = static_cast<unsigned>(sessionWord >> 32);
    unsigned id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_rpcLock);
        // No wanted id: the next free one is taken. The search steps over ids in use and over 0,
        // which it can reach when the counter wraps, because an id of 0 means failure below.
        if (wanted == 0) {
            while (m_nNextUserId == 0 || m_rpcUsers.count(m_nNextUserId)) ++m_nNextUserId;
            id = m_nNextUserId++;
        } else if (m_rpcUsers.count(wanted)) {
            TAPrintLog(5, "CreateRpcUser(), APSessionID Exist, %u", wanted);
        } else {
            id = wanted;
        }
        if (id) {
            user->m_dwVUserID = id;
            user->m_dwSessionID = static_cast<uint32_t>(sessionWord);
            user->AddRef();  // the map's
            m_rpcUsers.emplace(id, user);
        }
    }
    if (!id) {
        // The wanted id was taken. This user was not entered in the map, so it goes straight back
        // to its pool.
        DestroyObject(user);
        return nullptr;
    }
    TAPrintLog(5, "CreateRpcUser(), %u, %s, %s, %s", id, user->m_szVUserData, user->m_szDevice, user->m_szBuildName);
    TAPrintLog(5, "CreateRpcUser(), %s, %s, %s, %u, %u", firstAddr ? firstAddr : "", secondAddr ? secondAddr : "",
               mac ? mac : "", static_cast<unsigned>(static_cast<uint32_t>(sessionWord)), id);
    return user;
}

void CTAEngine::RemoveRpcUser(unsigned userId) {
    std::lock_guard<std::recursive_mutex> guard(m_rpcLock);
    auto it = m_rpcUsers.find(userId);
    if (it == m_rpcUsers.end()) {
        TAPrintLog(5, "RemoveRpcUser() , not found! VUID=%u", userId);
        return;
    }
    CTARpcUserInfo* user = it->second;
    TAPrintLog(5, "RemoveRpcUser() , VUID=%u, VUData=%s", userId, user->m_szVUserData);
    // Called while the user is still in the map and referenced, so the callback gets a live
    // object. The lock is recursive, and the callback may look users up on this thread.
    NotifyRelationModule("CreateUser", user);
    // The map's reference and the creation reference: creators never release a user themselves.
    user->DelRef("CTAEngine::RemoveRpcUser");
    m_rpcUsers.erase(it);
    user->DelRef("CTAEngine::RemoveRpcUser");
}

void CTAEngine::ClearRpcUser() {
    TAPrintLog(5, "CTAEngine::ClearRpcUser()");
    std::map<unsigned, CTARpcUserInfo*> users;
    std::map<uint32_t, CTARpcUserInfo*> transactions;
    {
        std::lock_guard<std::recursive_mutex> guard(m_rpcLock);
        // Swapping empties the map at once, and the references are dropped without the lock. The
        // transaction map follows under its own lock, because its entries hold references of their
        // own from NewTransID.
        users.swap(m_rpcUsers);
    }
    for (auto& [id, user] : users) user->DelRef("ClearRpcUser::RPCUserMap");
    {
        std::lock_guard<std::mutex> guard(m_transLock);
        transactions.swap(m_transUsers);
    }
    for (auto& [id, user] : transactions) user->DelRef("ClearRpcUser::TransIDMap");
}

CTARpcUserInfo* CTAEngine::GetRpcUser(unsigned userId) {
    std::lock_guard<std::recursive_mutex> guard(m_rpcLock);
    auto it = m_rpcUsers.find(userId);
    if (it == m_rpcUsers.end()) return nullptr;
    // Added under the lock, so that RemoveRpcUser cannot drop the last reference between the
    // search and the return. The caller gives it back with DelRef.
    it->second->AddRef();
    return it->second;
}

// Walks through the users in order of their ids, so the lowest id wins when two have the same
// organisation and UID. The user found carries a reference for the caller.
CTARpcUserInfo* CTAEngine::FindRpcUser(uint32_t orgId, const char* uid) {
    if (!uid) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_rpcLock);
    for (auto& [id, user] : m_rpcUsers) {
        if (user->m_dwUOrgID == orgId && std::strcmp(user->m_szUID, uid) == 0) {
            user->AddRef();
            return user;
        }
    }
    return nullptr;
}

void CTAEngine::NewTransID(CSkepJob*, uint32_t transId, unsigned userId) {
    CTARpcUserInfo* user = GetRpcUser(userId);
    if (!user) return;
    {
        std::lock_guard<std::mutex> guard(m_transLock);
        // The map gets its own reference, and only when the entry is new: a transaction id already
        // known keeps its first user. The reference from GetRpcUser is temporary and is given back
        // below in both cases.
        if (m_transUsers.emplace(transId, user).second) user->AddRef();
    }
    user->DelRef("CTAEngine::NewTransID");
}

CTARpcUserInfo* CTAEngine::GetUserByTransID(uint32_t transId) {
    std::lock_guard<std::mutex> guard(m_transLock);
    auto it = m_transUsers.find(transId);
    if (it == m_transUsers.end()) return nullptr;
    // For the caller, who gives it back with DelRef; the transaction stays in the map until
    // RemoveTransID.
    it->second->AddRef();
    return it->second;
}

void CTAEngine::RemoveTransID(uint32_t transId) {
    CTARpcUserInfo* user = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_transLock);
        auto it = m_transUsers.find(transId);
        if (it == m_transUsers.end()) return;
        user = it->second;
        m_transUsers.erase(it);
    }
    // Given up after the lock, as it may be the user's last reference.
    user->DelRef("CTAEngine::RemoveTransID");
}

int CTAEngine::GetUserCount() {
    std::lock_guard<std::recursive_mutex> guard(m_rpcLock);
    return static_cast<int>(m_rpcUsers.size());
}

// ---- cluster key files ----------------------------------------------------------------------------

namespace {

// Copies a key file to a new file of the owner only; an existing target is never replaced.
bool CopyKeyFile(const std::string& source, const std::string& target) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so only a
    // file standing there itself is read.
    int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL lets the call fail when the name exists already, and mode 0600 leaves the new file to
    // its owner from the start.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[4096];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof(buffer));
        if (n <= 0) {
            // A read of 0 bytes is the end of the file and a success; a negative result is an
            // error.
            ok = n == 0;
            break;
        }
        // A write that takes fewer bytes than were read counts as a failure and ends the copy.
        ok = ::write(out, buffer, static_cast<size_t>(n)) == n;
    }
    ::close(in);
    if (out >= 0) {
        // The result of close counts too, since some write errors show up only there. After a
        // failure the partial target is removed, so that no half key is left for a later run to
        // take as complete.
        ok = ::close(out) == 0 && ok;
        if (!ok) ::unlink(target.c_str());
    }
    return ok;
}

// A missing file counts as length 0, so the caller treats missing and empty key files alike.
off_t FileLength(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

}  // namespace

// Builds the path of a cluster's key file, named by the bare id: cluster 12 with home "/opt/app"
// gives "/opt/app/12". FALSE, with an empty path, when the name cannot be joined to the home
// folder.
bool CTAEngine::ClusterKeyFile(int64_t clusterId, std::string& path) const {
    path.clear();
    if (!clibSafeJoin(m_strHome, std::to_string(clusterId), path)) {
        path.clear();
        return false;
    }
    // The name is the engine's own: a folder (or anything but a file) standing there would fail
    // every key exchange for good, so it goes and the pair is made anew.
    struct stat info {};
    // lstat looks at the name itself: a symbolic link is no regular file and is removed, while
    // what it points to stays. When the removal fails, that is logged and the path is returned all
    // the same.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        TAPrintLog(2, "key file %s was no file; %s", path.c_str(), ec ? "it cannot be removed" : "removed");
    }
    return true;
}

// Gives the clusters without a key file a copy of one common key pair. The walk runs under the
// cluster list's lock, and the visitor returns false to end it early when no pair can be made. The
// pair is built in "ClusterPKIKey" in the home folder, which is deleted at the end.
void CTAEngine::MakeClusterKeyFiles(int keyType, int sizeIndex, int force) {
    std::string generated;
    if (!clibSafeJoin(m_strHome, "ClusterPKIKey", generated)) return;
    bool made = false;
    m_clusters.ForEach([&](CTACluster& cluster) {
        std::string target;
        if (!ClusterKeyFile(cluster.m_nID, target)) return true;
        // Without force a cluster that has a non-empty key file is passed over.
        if (force == 0 && FileLength(target) > 0) return true;
        // The pair is made at the first cluster that needs one, so a walk in which none does
        // creates no client and no peer.
        if (!made) {
            // One pair for the whole walk, made (or loaded) by a peer of the INet family.
            const RTCLASS* cls = ClientClassOf("CT_INET");
            CTAClient* client = cls ? CreateClientObject(cls) : nullptr;
            CTAPeer* peer = client ? CreatePeer(client) : nullptr;
            if (!peer) {
                if (client) client->ToIClient()->Release();
                return false;
            }
            made = peer->SetCrypto(keyType, sizeIndex, 0, 0, FALSE, FALSE, 0, generated.c_str()) != FALSE;
            // Client and peer were needed for SetCrypto alone. Both are released whether it
            // succeeded or not.
            peer->Release();
            client->ToIClient()->Release();
            if (!made) return false;
        }
        CopyKeyFile(generated, target);
        return true;
    });
    ::unlink(generated.c_str());
}
