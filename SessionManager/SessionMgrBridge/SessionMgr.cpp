/*
 * Keeps one table of live sessions, keyed by an integer type, on top of an application core that
 * it either builds itself or borrows. Start brings the core up, ConnectSession then creates the
 * client and session of a type and records them, and the remaining calls look the session up by
 * type and answer null, false, 0, -1 or an empty text when there is none. Requests run through
 * ExecuteJob, which creates a job, lets the caller fill in its options and hands it to the
 * session. DestroySession ends one session; Shutdown ends all of them for good.
 */
#include "SessionManager/SessionMgrBridge/SessionMgr.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "SessionManager/Core/CSStateMachine.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"
#include "clib/CodePage.h"
#include "clib/Profile.h"
#include "clib/XLog.h"
#include "clib/clibText.h"
#include "platform/foundation/Encoding.h"
#include "SessionManager/QuoteServices/LimitPrice.h"
#include "tcapi/WtCache.h"

namespace qor::mobile {

SessionMgr& SessionMgr::Instance() {
    // Never destroyed: the exit hook shuts it down, and static destruction must not run after.
    static SessionMgr* instance = [] {
        auto* made = new SessionMgr();
        // The handler atexit accepts is a plain function without captures, so it finds the object
        // through Instance again. Registration sits inside the one-time initialisation and
        // therefore happens once.
        std::atexit([] { SessionMgr::Instance().Shutdown(); });
        return made;
    }();
    return *instance;
}

SessionMgr::SessionMgr() = default;

// The core stays the caller's: m_core is left empty, and that emptiness is what the destructor and
// Shutdown test before touching the core's life. If the core already has a session manager, a
// later Start returns 0 at once.
SessionMgr::SessionMgr(IAppCore* core, CAppInfo* appInfo)
    : m_pAppInfo(appInfo), m_pCore(core), m_pSessionManager(core ? core->GetSessionManager() : nullptr) {}

// DestroySession erases the entry it is given, so the loop takes the first entry again each round
// instead of advancing an iterator that the erase would invalidate.
SessionMgr::~SessionMgr() {
    // A manager over a borrowed core ends its sessions; the core's owner shuts the core down.
    if (!m_core) {
        while (!m_sessions.empty()) DestroySession(m_sessions.begin()->first);
        m_wtCaches.clear();
    }
}

int SessionMgr::Start(const std::string& homeFolder, const std::string& documentsFolder,
                      const std::string& cachesFolder) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Besides a successful start, 0 also answers a manager that already runs or has been shut
    // down. After a failed startup m_pSessionManager is still null, so another call tries again,
    // with the CAppInfo and core of the first attempt; the folders passed to the retry are not
    // used.
    if (m_pSessionManager || m_bShutDown) return 0;
    if (!m_appInfo) m_appInfo = std::make_unique<CAppInfo>(homeFolder, documentsFolder, cachesFolder);
    if (!m_core) m_core = std::make_unique<CAppCore>();
    m_pAppInfo = m_appInfo.get();
    m_pCore = m_core.get();
    // Both sets of services are registered before Startup, so the core already knows them while it
    // comes up.
    RegisterFrameworkServices(m_core.get());
    RegisterQuoteServices(m_core.get());
    const int result = m_core->Startup(m_appInfo.get());
    if (result == 0) m_pSessionManager = m_core->GetSessionManager();
    return result;
}

IDataService* SessionMgr::GetProtocolSZSDK2QORSrc() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The client is only a precondition here: until one named "HQSession" exists the answer is
    // null, and the service is then asked for without a client.
    IMBClient* client = m_pCore ? m_pCore->GetMBClient("HQSession") : nullptr;
    // One adapter serves the process: its hooks see every session, and the answers brought back
    // must reach the adapter that holds the jobs, the one the maintenance service made.
    return client ? m_pCore->GetDataService(nullptr, "ProtocolSZSDK2QORSrc") : nullptr;
}

void SessionMgr::Shutdown() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_bShutDown) return;
    // The flag goes up before any teardown. The mutex is recursive, so a call arriving on the same
    // thread during the teardown returns at once instead of tearing down twice; the flag also
    // keeps Start from running again.
    m_bShutDown = true;
    if (m_pSessionManager) m_pSessionManager->Stop();
    for (auto& [type, entry] : m_sessions) {
        if (entry.session) entry.session->Exit(1);
        if (entry.client && m_pCore) m_pCore->RemoveMBClient(entry.client->GetSessionName());
        // The session was given this notifier as a raw pointer in Init, so it may be freed only
        // after Exit. Clearing the table before that would leave the session a dangling pointer.
        entry.notifier.reset();
    }
    m_sessions.clear();
    m_wtCaches.clear();
    // A borrowed core is left running, as m_core is empty then. The sessions and clients go first
    // because they belong to the core that ends here.
    if (m_core) m_core->Shutdown();
    m_pSessionManager = nullptr;
}

std::string SessionMgr::QsCfgText(const char* section, const char* key, const char* def) const {
    // The buffer has room for 255 characters and the terminator, so a longer configured value does
    // not come back whole. Numeric settings are read through here as text and converted with atoi,
    // where a text without leading digits counts as 0.
    char text[256] = {};
    GetPrivateProfileString(section, key, def, text, sizeof text, m_qsCfgPath.c_str());
    return text;
}

// ---- sessions ----------------------------------------------------------------------------------

ISession* SessionMgr::GetSession(int type) const {
    // The pointer is lent by the table and is good only until DestroySession or Shutdown drops the
    // entry. Null is the normal answer for a type that was not connected, and callers must test
    // for it.
    auto it = m_sessions.find(type);
    return it == m_sessions.end() ? nullptr : it->second.session;
}

CWtCache* SessionMgr::GetWtCache(int type) const {
    auto it = m_wtCaches.find(type);
    return it == m_wtCaches.end() ? nullptr : it->second.get();
}

void SessionMgr::ApplyCreationOptions(ISession* session, int type, const std::string& clusterId) {
    namespace st = session_types;
    ILocalCfg* system = m_pCore->GetSystemCfg();
    // Without a system configuration this gives -1, which the tests below treat like any other
    // value under 1. A HQJobTimeOut of 5000 is taken as it stands, while 0 or -1 becomes 8000;
    // HQMaxTimeOutTimes falls back to 1 in the same way.
    auto publicInt = [system](const char* key) { return system ? system->GetInt("Public", key, -1, -1, 0) : -1; };
    session->SetOpt("OpenJobName", st::OpenJobName(type));
    session->SetOpt("LazyTimeOut", 30);
    // Off for every type at first; the last line of this method turns it on again for the types
    // with a second job cache, so that line has to stay after this one.
    session->SetOpt("UseJobCache", 0);
    session->SetOpt("PushQueueTag", 1);
    if (st::IsQuoteLike(type)) {
        const int timeout = publicInt("HQJobTimeOut");
        session->SetOpt("JobTimeOut", timeout < 1 ? 8000 : timeout);
        const int times = publicInt("HQMaxTimeOutTimes");
        session->SetOpt("MaxTimeOutTimes", times < 1 ? 1 : times);
    }
    char buildName[32] = {};
    // The cluster id is passed as a number: "12" gives 12, and an empty text gives 0. The name is
    // built into a local buffer, which is read by the ClientInfo option just below.
    GetClientBuildName(m_pAppInfo ? m_pAppInfo->GetHomePath() : "", buildName, std::atoi(clusterId.c_str()));
    const bool quote = st::IsQuoteLike(type);
    session->SetOpt("ClientInfo", "zEzo", buildName, 36, m_clientVersion.c_str(), 0, quote ? "HQ" : "QOR", "", "",
                    quote ? 0 : 2);
    if (const char* cls = st::ClassName(type)) session->SetOpt("ClassName", cls);
    if (st::UsesSecondJobCache(type)) session->SetOpt("UseJobCache", 1);
}

bool SessionMgr::ConnectSession(CMsgNotify::Target handler, int type, const char* clusterId) {
    if (!m_pSessionManager || !m_pCore) return false;
    // A second call for a connected type succeeds without doing anything: the first handler and
    // cluster stay in force and the new handler is dropped. To change them, destroy the session
    // first. True does not mean that the link is up; IsConnected tells that.
    if (m_sessions.count(type)) return true;
    const std::string name = session_types::SessionName(type);
    if (name.empty()) return false;
    const int longCon = std::atoi(QsCfgText("Frame", "TPSer2LongCon", "0").c_str());
    const int connOption = session_types::ConnectionOption(type, longCon);
    auto notifier = std::make_unique<CMsgNotify>(std::move(handler), type);
    m_pCore->CreateMBClient(connOption, name.c_str());
    IMBClient* client = m_pCore->GetMBClient(name.c_str());
    // Only type 5 and types 1000 to 1999, both ends included, get a cache, so GetWtCache answers
    // null for the others. DestroySession removes the cache together with the session.
    if (type == 5 || (type >= 1000 && type <= 1999)) m_wtCaches[type] = std::make_unique<CWtCache>();
    // A cluster id text has at most 15 characters.
    const std::string cluster = std::string(clusterId ? clusterId : "").substr(0, 15);
    if (!client) {
        XLOG(XLOG_ERR, 0, "IMBClient 创建失败");
        return false;
    }
    ISession* session = client->GetSession();
    if (!session) return false;
    // The creation options go in before Init, and Connect comes last, so the link is opened with
    // the complete set of options.
    ApplyCreationOptions(session, type, cluster);
    // Init receives a plain pointer while the unique_ptr keeps ownership. Moving that unique_ptr
    // into the entry below leaves the object at the same address, so the session's pointer stays
    // good for as long as the entry lives.
    session->Init(notifier.get(), connOption, cluster.c_str());
    ILocalCfg* system = m_pCore->GetSystemCfg();
    const int noBG = system ? system->GetInt("Public", "NoUseBGBalance", -1, -1, 0) : -1;
    // Only an explicit 0 in NoUseBGBalance switches the option on. Without a system configuration
    // the value is -1 and the option is 0.
    session->SetOpt("UseBGBalance", noBG == 0 ? 1 : 0);
    if (qor::taapi::IClient* engineClient = session->GetClient()) {
        // The product name travels in GBK: the configured text is read as GB18030 first.
        const std::string configured = QsCfgText("Frame", "QorPName", "ZEZO");
        // Text that cannot be decoded goes on as it is, and if the conversion to code page 936
        // fails, the configured bytes are sent unconverted. A plain ASCII name such as the default
        // "ZEZO" passes through both steps unchanged.
        const std::string utf8 = ns::decode(configured, ns::Encoding::GB18030).value_or(configured);
        std::string gbk;
        if (!clibConvertCodePage(65001, 936, utf8.c_str(), gbk)) gbk = configured;
        engineClient->Set("QorPName", gbk.c_str());
        // The quote peer is verified unless the broker configuration turns it off explicitly.
        if (type == 0 && std::atoi(QsCfgText("HQ", "HQ2NOSIGN", "0").c_str()) > 0) {
            XLOG(XLOG_WARN, 0, "HQSession: server signature not verified (HQ2NOSIGN)");
            engineClient->Set("VerifySignOfServ", 0);
        }
    }
    session->Connect();
    // The type enters the table only here. The earlier failure returns leave it out, so a later
    // call for the same type is not taken for an existing session and can try again.
    SessionEntry entry;
    entry.notifier = std::move(notifier);
    entry.client = client;
    entry.session = session;
    m_sessions[type] = std::move(entry);
    return true;
}

// Closing is itself a job given to the session. The entry, the notifier and the client all stay,
// so the same session can be brought back with ReConnectSession; DestroySession is the call that
// removes them.
void SessionMgr::DisConnectSession(int type) {
    ISession* session = GetSession(type);
    if (!session) return;
    qor::taapi::IJob* job = session->CreateJob("CTAJob_CloseEx", 5, nullptr);
    if (!job) return;
    session->Execute(job);
    job->Release();
}

bool SessionMgr::ActivationSession(int type) {
    ISession* session = GetSession(type);
    if (!session) return false;
    session->Activate();
    return true;
}

bool SessionMgr::ReConnectSession(int type) {
    ISession* session = GetSession(type);
    if (!session) return false;
    // A session whose link closed before it logged in (a refused login closes it) rests idle, where
    // the session's reconnect event has no row: connecting is what brings such a session back.
    if (session->GetState() == SS_IDLE) {
        session->Connect();
        return true;
    }
    // For a session in any other state the request goes in as an option without a value. True says
    // only that a session was there to receive it.
    session->SetOpt("DisConnect");
    return true;
}

int SessionMgr::GetCurentConnectID(int type) {
    ISession* session = GetSession(type);
    qor::taapi::IClient* client = session ? session->GetClient() : nullptr;
    // -1 means no session or no engine client. The value starts at 0, so 0 is the answer when the
    // engine writes no host.
    if (!client) return -1;
    uint32_t host = 0;
    client->Get("HostID", &host);
    return static_cast<int>(host);
}

int SessionMgr::GetGroupID(int type) {
    ISession* session = GetSession(type);
    qor::taapi::IClient* client = session ? session->GetClient() : nullptr;
    if (!client) return -1;
    uint32_t cluster = 0, host = 0;
    // This key fills two values, cluster and host. Both pointers are passed although only the
    // cluster is returned.
    client->Get("ClusterID", &cluster, &host);
    return static_cast<int>(cluster);
}

bool SessionMgr::SetGroupID(int type, int clusterId) {
    ISession* session = GetSession(type);
    if (!session) return false;
    // The id is handed over as decimal text, 12 as "12". Nothing here reconnects the session.
    session->SetOpt("ClusterID", std::to_string(clusterId).c_str());
    return true;
}

bool SessionMgr::DestroySession(int type) {
    auto it = m_sessions.find(type);
    if (it == m_sessions.end()) return false;
    if (ISession* session = it->second.session) {
        // Copied into a string because the name is still needed after the exit, to find and remove
        // the client.
        const std::string name = session->GetSessionName() ? session->GetSessionName() : "";
        // Held across the exit: the client's end still talks to its session.
        session->AddRef();
        session->Exit(1);
        // The exit's last messages reach the session's queue before its client goes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!name.empty() && m_pCore) {
            // The client must be looked up before it is removed, since its name no longer finds it
            // afterwards.
            IMBClient* client = m_pCore->GetMBClient(name.c_str());
            m_pCore->RemoveMBClient(name.c_str());
            // The core's list holds no reference of its own: a client no service holds ends here
            // (one that a service still holds ends with the service's last reference).
            if (client) {
                // The pair works on the count alone: with no holder it goes from 0 to 1 and back
                // to 0, which ends the client, while with one service holding it goes from 1 to 2
                // and back to 1 and the client lives on.
                client->AddRef();
                client->Release();
            }
        }
        session->Release();
    }
    // Erasing the entry frees the notifier, so it comes after the exit, the pause and the release
    // of the session. It also runs for an entry whose session is null, which lets the destructor's
    // loop come to an end.
    m_sessions.erase(it);
    m_wtCaches.erase(type);
    return true;
}

bool SessionMgr::CommitLoginSuccess(const char* sessionName, const char* accountId, const char* userId,
                                    const char* branchId, unsigned brokerId) {
    IMBClient* client = m_pCore && sessionName ? m_pCore->GetMBClient(sessionName) : nullptr;
    if (!client) return false;
    // The user data reaches the client before the session is told of the login. A null account id
    // leaves the client's user data as it was, but the login is still committed.
    if (accountId) client->SetUserInfo(accountId, userId, branchId, static_cast<int>(brokerId));
    ISession* session = client->GetSession();
    if (!session) return false;
    session->CommitLoginSuccess();
    return true;
}

int SessionMgr::CommitSessionLogin(ISession* session, const char* userId, const char* userId2, const char* branch,
                                   unsigned broker) {
    if (!session) return 0;
    // The condition of the choice is userId and m_pCore together: without either of them no lookup
    // is made. Unlike CommitLoginSuccess, a missing client does not stop the commit, so 1 is the
    // answer whenever a session was given.
    if (IMBClient* client = userId && m_pCore ? m_pCore->FindMBClientBySession(session) : nullptr)
        client->SetUserInfo(userId, userId2, branch, static_cast<int>(broker));
    session->CommitLoginSuccess();
    return 1;
}

void SessionMgr::SetCloudSyncMode(int mode) {
    IDataService* cloud = m_pCore ? m_pCore->GetDataService(nullptr, "CloudSvc") : nullptr;
    if (!cloud) return;
    // Modes 1 and 2 tie the service to the "TPSerSession" client and differ only in
    // AutoSyncPriData, 0 for 1 and 1 for 2. If that client does not exist yet, the service keeps
    // its previous settings. Any other mode takes the client away and makes the service anonymous.
    if (mode == 1 || mode == 2) {
        IMBClient* client = m_pCore->GetMBClient("TPSerSession");
        if (!client) return;
        cloud->SetValue("SetCurClient", client);
        cloud->SetValue("AnonyClient", 0);
        cloud->SetValue("AutoSyncPriData", mode == 2 ? 1 : 0);
        return;
    }
    // The cast gives the null the same pointer type as the client passed above, so the service
    // receives the kind of argument it expects for this key.
    cloud->SetValue("SetCurClient", static_cast<IMBClient*>(nullptr));
    cloud->SetValue("AnonyClient", 1);
    cloud->SetValue("ConnectExit", 1);
}

void SessionMgr::SetCloudSyncUserID(const char* userId) {
    if (!userId || !*userId || !m_pCore) return;
    IDataService* cloud = m_pCore->GetDataService(nullptr, "CloudSvc");
    // An id that arrives before the "TPSerSession" client exists is not stored here, so the caller
    // has to send it again once that session has been created.
    if (cloud && m_pCore->GetMBClient("TPSerSession")) cloud->SetValue("UserID", userId);
}

std::string SessionMgr::GetCloudLastSyncTime() {
    IDataService* cloud = m_pCore ? m_pCore->GetDataService(nullptr, "CloudSvc") : nullptr;
    if (!cloud) return "";
    char text[32] = {};
    cloud->GetValue("LastSyncTime", text, static_cast<int>(sizeof text));
    // The last byte is forced to zero, so the text ends inside the buffer whatever the service
    // wrote, with at most 31 characters.
    text[sizeof text - 1] = 0;
    return text;
}

std::string SessionMgr::GetInternetIp(int type) {
    // A session that has not reported its address yet has none: the default stands only for a
    // type without a session.
    if (ISession* session = GetSession(type)) {
        char address[64] = {};
        const char* text = session->GetInternetIp(address, sizeof address);
        return text ? text : "";
    }
    return m_defaultInternetIp;
}

void SessionMgr::GetLimitPrices(const char* code, const char* name, int16_t market, float* up, float* down,
                                int16_t decimals, float previousClose) {
    // Both results are written or neither is: one null pointer leaves the other target unchanged.
    // The two calls differ only in the flag, true for the upper price and false for the lower.
    if (!up || !down) return;
    *up = limit_price::CalcLimitPrice(code, name, market, true, decimals, previousClose);
    *down = limit_price::CalcLimitPrice(code, name, market, false, decimals, previousClose);
}

bool SessionMgr::IfLoginOnce(int type) const {
    ISession* session = GetSession(type);
    return session && session->HasLoggedIn();
}

bool SessionMgr::IfLogined(int type) const {
    ISession* session = GetSession(type);
    return session && session->IsLoggedIn();
}

bool SessionMgr::IsConnected(int type) const {
    ISession* session = GetSession(type);
    return session && session->IsConnected();
}

void SessionMgr::GetConnectClusterHost(int type, int& cluster, int& host) const {
    ISession* session = GetSession(type);
    qor::taapi::IClient* client = session ? session->GetClient() : nullptr;
    // The outputs keep the caller's values when there is no session or engine client, so the
    // caller should set them beforehand to recognise that case.
    if (!client) return;
    uint32_t c = 0, h = 0;
    client->Get("ClusterID", &c, &h);
    cluster = static_cast<int>(c);
    host = static_cast<int>(h);
}

void SessionMgr::SetCloudOID(const std::string& oid) {
    if (oid.empty() || !m_pCore) return;
    IDataService* cloud = m_pCore->GetDataService(nullptr, "CloudSvc");
    if (cloud && m_pCore->GetMBClient("TPSerSession")) cloud->SetValue("OID", oid.c_str());
}

// A client that a service still holds outlives DestroySession, so the services are given a null
// client before the sessions are taken down.
void SessionMgr::DetachServiceClients() {
    if (!m_pCore) return;
    for (const char* name : {"CloudSvc", "SelfStockDS", "BehaviorAnalysisSvc"})
        if (IDataService* service = m_pCore->GetDataService(nullptr, name))
            service->SetValue("SetCurClient", static_cast<IMBClient*>(nullptr));
}

IDataService* SessionMgr::BehaviourServiceFor(int type) {
    if (!m_pCore) return nullptr;
    // Type 6 selects "TPSerSession" and every other type "TPSer2Session". The service is shared by
    // both, so its client is set anew on each call and a record goes out through the session it
    // belongs to. Without that client the answer is null and the callers drop the record silently.
    IMBClient* client = m_pCore->GetMBClient(type == 6 ? "TPSerSession" : "TPSer2Session");
    if (!client) return nullptr;
    IDataService* behaviour = m_pCore->GetDataService(nullptr, "BehaviorAnalysisSvc");
    if (behaviour) behaviour->SetValue("SetCurClient", client);
    return behaviour;
}

void SessionMgr::HandOverLoginInfo(int type, const std::string& funcId, const std::string& funcName,
                                   const std::string& param) {
    if (IDataService* behaviour = BehaviourServiceFor(type))
        behaviour->SetValue("ClientLoginInfo", funcId.c_str(), funcName.c_str(), param.c_str());
}

void SessionMgr::HandOverOperInfo(int type, const OperInfo& info) {
    // The two zeros: a value the service does not read, and "do not append to the page's row". The
    // last value counts the page in the statistics, as the rows the service makes itself do.
    if (IDataService* behaviour = BehaviourServiceFor(type))
        behaviour->SetValue("ClientOperInfo", info.pageId.c_str(), info.pageName.c_str(), info.funcId.c_str(),
                            info.funcName.c_str(), info.oper.c_str(), info.param.c_str(), 0, 0,
                            info.otherParam.c_str(), 1);
}

int SessionMgr::GetMsg(int type, Msg& msg) {
    // Cleared first, so a caller that reuses one Msg finds no event, job or session from the
    // previous round when the answer is 0. The session is filled in only when a message was taken.
    msg = Msg();
    ISession* session = GetSession(type);
    if (!session) return 0;
    if (!session->GetMsg(&msg.event, &msg.job)) return 0;
    msg.session = session;
    return 1;
}

// ---- job calls ---------------------------------------------------------------------------------

int SessionMgr::ExecuteJob(int type, const char* jobClass, int jobType, uint32_t index,
                           const std::function<void(qor::taapi::IJob*)>& setOptions) {
    ISession* session = GetSession(type);
    if (!session) return 0;
    // The job carries its index back as its "JobData".
    qor::taapi::IJob* job = session->CreateJob(jobClass, jobType, reinterpret_cast<void*>(uintptr_t{index}));
    if (!job) return 0;
    setOptions(job);
    // Connect is asked for but not waited for, and the job is handed over right after it. A result
    // of 1 therefore means that the session accepted the job (Execute gave 0), not that an answer
    // has arrived.
    if (!session->IsConnected()) session->Connect();
    const int result = session->Execute(job) == 0 ? 1 : 0;
    // Gives back the reference that came with CreateJob, whether or not Execute accepted the job.
    job->Release();
    return result;
}

namespace {
// TQL and raw calls never send an empty body: it goes as the one-byte text "0".
void SetBodyOrZero(qor::taapi::IJob* job, std::string_view body) {
    // The length travels with the body because a string_view need not end in a zero byte, and a
    // body may contain zero bytes of its own.
    if (body.empty()) job->Set("Body", "0", 1);
    else job->Set("Body", body.data(), static_cast<int>(body.size()));
}
}  // namespace

int SessionMgr::CallTQL(std::string_view name, std::string_view body, uint32_t index, int type, int jobType) {
    // Copied because the option takes a zero-terminated text, which a string_view does not
    // promise. The lambda may capture by reference, as ExecuteJob runs it before returning.
    const std::string fn(name);
    return ExecuteJob(type, "CTAJob_InetTQL", jobType, index, [&](qor::taapi::IJob* job) {
        job->Set("Name", fn.c_str());
        SetBodyOrZero(job, body);
    });
}

int SessionMgr::CallTQLData(std::string_view name, std::string_view body, uint32_t index, int type, int jobType) {
    return CallTQLJobData(name, body, "CallINetDataJob", index, type, jobType);
}

int SessionMgr::CallTQLJobData(std::string_view name, std::string_view body, const std::string& jobData,
                               uint32_t index, int type, int jobType) {
    const std::string fn(name);
    return ExecuteJob(type, "CTAJob_InetTQL", jobType, index, [&](qor::taapi::IJob* job) {
        job->Set("Name", fn.c_str());
        SetBodyOrZero(job, body);
        job->Set("JobDataString", jobData.c_str());
    });
}

int SessionMgr::DownLoadFile(const std::string& local, const std::string& remote, uint32_t index, int type) {
    return ExecuteJob(type, "CTAJob_TFSDownLoadEx", 5, index, [&](qor::taapi::IJob* job) {
        // The remote name comes first in the option, the reverse of this method's own parameters.
        job->Set("TFSParam", remote.c_str(), local.c_str());
    });
}

int SessionMgr::UpLoadFile(const std::string& local, const std::string& remote, uint8_t cover, uint32_t index,
                           int type) {
    return ExecuteJob(type, "CTAJob_TFSUpLoadEx", 5, index, [&](qor::taapi::IJob* job) {
        job->Set("TFSParam", remote.c_str(), local.c_str(), static_cast<int>(cover));
        job->Set("RateControl", 37);
        job->Set("TFSParamFlag", 1);
    });
}

int SessionMgr::CallRaw(uint64_t cmdNo, std::string_view entry, std::string_view body, uint32_t index, int type) {
    // The option record: the entry name from byte 3 when it is 1 to 47 bytes long, else all zero.
    char option[51] = {};
    // A 47-byte name fills bytes 3 to 49 and leaves byte 50 as the closing zero. A longer name is
    // left out rather than cut, and the job still goes out with an all-zero record.
    if (!entry.empty() && entry.size() <= 47) std::memcpy(option + 3, entry.data(), entry.size());
    return ExecuteJob(type, "CTAJob_RAW", 5, index, [&](qor::taapi::IJob* job) {
        job->Set("CmdNo", static_cast<int>(cmdNo));
        SetBodyOrZero(job, body);
        job->Set("Option", option, static_cast<int>(sizeof option));
    });
}

int SessionMgr::CallRedirectJob(uint64_t reqNo, uint64_t target, uint64_t useBridge, std::string_view body,
                                uint32_t index, int type) {
    return ExecuteJob(type, "CTAJob_Redirect", 5, index, [&](qor::taapi::IJob* job) {
        job->Set("ReqNo", static_cast<int>(reqNo));
        job->Set("Target", static_cast<int>(target));
        job->Set("UseBridge", static_cast<int>(useBridge));
        // An empty body leaves the option unset here, where the TQL and raw calls send "0"
        // instead.
        if (!body.empty()) job->Set("Body", body.data(), static_cast<int>(body.size()));
    });
}

int SessionMgr::CallRedirectJobData(uint64_t reqNo, uint64_t target, uint64_t useBridge, std::string_view body,
                                    const std::string& jobData, uint32_t index, int type) {
    return ExecuteJob(type, "CTAJob_Redirect", 5, index, [&](qor::taapi::IJob* job) {
        job->Set("ReqNo", static_cast<int>(reqNo));
        job->Set("Target", static_cast<int>(target));
        job->Set("UseBridge", static_cast<int>(useBridge));
        if (!body.empty()) job->Set("Body", body.data(), static_cast<int>(body.size()));
        // The one difference from CallRedirectJob: the caller's text is attached to the job in
        // addition to the index.
        job->Set("JobDataString", jobData.c_str());
    });
}

}  // namespace qor::mobile
