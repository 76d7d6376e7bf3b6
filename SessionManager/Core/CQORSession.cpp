/*
 * Runs one named connection: it opens and reopens a client, admits, queues or fails requests, and
 * delivers answers and connection news to the consumer. Most public calls post an event, and the
 * state machine calls back into OnAction, which picks the handler for the step. Deliveries go
 * through OnJobEvent, which runs the receive hooks, queues a message and wakes the notifier. Retry
 * counts, host choice and the pending cluster change under the session lock, which is released
 * before the manager is called or an event posted. Init installs the transition table and makes
 * the client, so it comes before Connect and Execute.
 */
#include "SessionManager/Core/CQORSession.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "SessionManager/Core/CQORSSManager.h"
#include "SessionManager/Core/CoreResult.h"
#include "SessionManager/Core/NetUtil.h"
#include "clib/XLog.h"
#include "taapi/TAOriginJob.h"

namespace qor::mobile {

namespace {

using SessionLock = std::unique_lock<std::recursive_mutex>;

int64_t RealNow() { return static_cast<int64_t>(std::time(nullptr)); }
// One clock serves all sessions of the process. It is atomic because SetClock may replace it while
// sessions on other threads read the time.
std::atomic<CQORSession::Clock> g_clock{RealNow};

// The IPv4 literal resolved to tell whether the network synthesises IPv6 addresses.
constexpr char kSynthesisProbe[] = "192.0.0.170";

// Counts bytes, not characters, and turns null into an empty string: Cut("12345678", 7) gives
// "1234567".
std::string Cut(const char* text, size_t max) {
    std::string s = text ? text : "";
    return s.size() > max ? s.substr(0, max) : s;
}

// A null job or a missing name gives an empty string, so callers can pass the result to strcmp
// unchecked.
const char* ClassOf(qor::taapi::IJob* job) {
    const char* cls = nullptr;
    if (job) job->Get("ObjClsName", &cls);
    return cls ? cls : "";
}

int JobTypeOf(qor::taapi::IJob* job) {
    int type = 0;
    if (job) job->Get("JobType", &type);
    return type;
}

// A connection refused for its keys is no network trouble: retrying cannot mend it and nothing
// else tells the user why every login fails, so it is said on stderr as well as in the log.
void ReportKeyFailure(qor::taapi::IJob* job, const std::string& cluster, const char* session) {
    uint32_t code = 0;
    if (job) job->Get("ErrCode", &code);
    const char* why = nullptr;
    const char* logged = nullptr;
    // Other codes return without a word here; ConnCpl still logs its own warning for them.
    switch (code) {
        case TAERR_WRONG_SERVER:
            why = "the server's key does not verify against the shipped certificate";
            logged = "服务器密钥与本地证书校验不符";
            break;
        case TAERR_KEY_EXCHANGE:
            why = "the session key exchange failed";
            logged = "密钥交换失败";
            break;
        default:
            return;
    }
    XLOG(XLOG_ERR, static_cast<int>(code), "[Connect]连接服务器失败:%s(ErrCode=%u) ClusterID=%s,SessionName=%s",
         logged, code, cluster.c_str(), session);
    std::fprintf(stderr, "qor: the %s session could not connect to cluster %s: %s (%u)\n", session, cluster.c_str(),
                 why, code);
}

}  // namespace

// Null puts the real clock back.
void CQORSession::SetClock(Clock clock) { g_clock = clock ? clock : RealNow; }
int64_t CQORSession::Now() { return g_clock.load()(); }

// The engine pointer is copied once, so a session built before the manager has an engine can never
// make a client. Both times start at now, which makes the idle limit and the reconnect delay count
// from creation and not from zero.
CQORSession::CQORSession(CQORSSManager* manager, const char* name, IAppCore* core)
    : m_pEngine(manager ? manager->GetEngine() : nullptr), m_pManager(manager), m_tLastExec(Now()),
      m_tLastFailure(Now()), m_pIAppCore(core) {
    std::snprintf(m_szSessionName, sizeof(m_szSessionName), "%s", name ? name : "");
    XLOG(XLOG_INFO, 0, "CQORSession Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pClient.load()));
}

CQORSession::~CQORSession() {
    // Messages nobody fetched still own a job reference each.
    for (Message& m : m_messages)
        if (m.job) m.job->Release();
    XLOG(XLOG_INFO, 0, "~CQORSession Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pClient.load()));
    if (m_pClient) m_pClient.load()->Release();
}

// Returns 1 when this call deleted the session and 0 otherwise, not the number of references left.
long CQORSession::Release() {
    if (--m_refs == 0) {
        delete this;
        return 1;
    }
    return 0;
}

ISessionManager* CQORSession::GetSessionManager() { return m_pManager; }

// Cuts the session off from the engine while others may still hold it. The pointers are cleared
// under the lock and the objects released after it; from then on CreateJob sees no engine and
// returns null. A second call finds nothing to release.
void CQORSession::DropEngineObjects() {
    std::deque<Message> messages;
    qor::taapi::IClient* client;
    {
        SessionLock guard(m_lock);
        messages.swap(m_messages);
        client = m_pClient;
        m_pClient = nullptr;
        m_pEngine = nullptr;
    }
    for (Message& m : messages)
        if (m.job) m.job->Release();
    if (client) client->Release();
}

// Returns the index so that callers can set and return it in one expression. Index 0 leaves the
// earlier text in place; a non-zero index replaces it, with "[detail]" when detail is given and
// with an empty text when it is not.
int CQORSession::SetLastError(int index, const char* detail) {
    SessionLock guard(m_lock);
    m_nLastError = index;
    if (index != 0) m_errorText = detail ? std::string("[") + detail + "]" : std::string();
    return index;
}

int CQORSession::GetLastError() {
    SessionLock guard(m_lock);
    return m_nLastError;
}

std::string CQORSession::GetLastErrorText() {
    SessionLock guard(m_lock);
    return m_errorText;
}

int CQORSession::Post(uint32_t event, qor::taapi::IJob* job) {
    int result = PostEvent(event, job);
    // An open that could not even be made is a failed open: the retry rules run (and give up into
    // SS_DORMANT), instead of leaving the session connecting with nothing under way.
    if (m_bOpenFailed.exchange(false) && GetState() == SS_CONNECTING) result = PostEvent(SE_CONNECT_IN, job);
    SessionLock guard(m_lock);
    // InExit sets m_bExitDone. From then on each Post leaves m_bExiting true, which makes General
    // and InExit return without doing anything.
    if (m_bExitDone) m_bExiting = true;
    return result;
}

// ---- options ----------------------------------------------------------------------------------

int CQORSession::SetOpt(const char* key, ...) {
    // The key fixes the number and type of the arguments that follow, int for numbers and const
    // char* for texts; a mismatch is undefined behaviour. Texts are cut to a fixed length for each
    // key. What must call the manager or post an event is noted under the lock and done after it.
    const std::string k = key ? key : "";
    va_list args;
    va_start(args, key);
    uint32_t post = 0;  // posted after the lock is released (see the lock order)
    std::string cluster;
    bool switchCluster = false;
    {
        SessionLock guard(m_lock);
        if (k == "ConnOption") {
            m_nConnOption = va_arg(args, int);
        } else if (k == "HostID") {
            const std::string text = Cut(va_arg(args, const char*), 7);
            // "12" sets host 12, turns balancing off and marks the host as fixed. The same text
            // again posts no reconnect. Text that is no number becomes host 0, which ConnectIn
            // treats as no host chosen.
            const bool changed = text != m_hostIdText;
            m_hostIdText = text;
            m_nHostId = std::atoi(text.c_str());
            m_bUseBalance = false;
            m_bHostFixed = true;
            if (changed) post = SE_RECONNECT;
        } else if (k == "TODisCon") {
            post = SE_DORMANT;
        } else if (k == "DisConnect") {
            post = SE_RECONNECT;
        } else if (k == "ChangeNet") {
            const int type = va_arg(args, int);
            // A connected session ignores the change, and so does a disconnected one when the type
            // is 0.
            if (!m_bConnected && type != 0) post = SE_RECONNECT;
        } else if (k == "LazyTimeOut") {
            const int seconds = va_arg(args, int);
            m_nLazyTimeOut = seconds == 0 ? 60 : seconds;
        } else if (k == "MaxReConTimes") {
            // Kept in 16 bits, so -1 becomes a limit of 65535 tries.
            m_nReconnectLimit = static_cast<uint16_t>(va_arg(args, int));
        } else if (k == "ClientInfo") {
            // Nine arguments read one statement at a time, which fixes their order;
            // PrepareBackground passes them in the same order, so both places change together. A
            // client that exists already is told at once, otherwise EnsureClient applies the
            // values later.
            m_info.device = Cut(va_arg(args, const char*), 31);
            m_info.buildName = Cut(va_arg(args, const char*), 31);
            m_info.clientType = va_arg(args, int);
            m_info.clientVer = Cut(va_arg(args, const char*), 31);
            m_info.idealPkiType = va_arg(args, int);
            m_info.oemName = Cut(va_arg(args, const char*), 127);
            m_info.loginId = Cut(va_arg(args, const char*), 31);
            m_info.loginPass = Cut(va_arg(args, const char*), 31);
            m_info.encryptLv = va_arg(args, int);
            if (m_pClient) ApplyIdentity();
        } else if (k == "SessionName") {
            std::snprintf(m_szSessionName, sizeof(m_szSessionName), "%s", Cut(va_arg(args, const char*), 47).c_str());
        } else if (k == "OpenJobName") {
            m_openJobName = Cut(va_arg(args, const char*), 31);
        } else if (k == "YYS") {
            m_yys = Cut(va_arg(args, const char*), 7);
        } else if (k == "ClassName") {
            m_className = Cut(va_arg(args, const char*), 31);
        } else if (k == "ClusterID") {
            cluster = Cut(va_arg(args, const char*), 31);
            switchCluster = true;
        } else if (k == "Separator") {
            m_cSeparator = static_cast<char>(va_arg(args, int));
        } else if (k == "TimingReConn") {
            m_bTimingReconnect = va_arg(args, int) != 0;
        } else if (k == "TimingTime") {
            m_nTimingDelay = va_arg(args, int);
        } else if (k == "UseBalance") {
            // Only the value 1 turns balancing on, but any value drops the fixed host and posts a
            // reconnect.
            m_bUseBalance = va_arg(args, int) == 1;
            m_bHostFixed = false;
            m_nHostId = 0;
            post = SE_RECONNECT;
        } else if (k == "PushQueueTag") {
            m_nPushQueueTag = static_cast<uint16_t>(va_arg(args, int));
        } else if (k == "UseJobCache") {
            m_bJobCache = va_arg(args, int) == 1;
        } else if (k == "JobTimeOut") {
            m_nJobTimeOut = va_arg(args, int);
        } else if (k == "MaxTimeOutTimes") {
            m_nTimeOutLimit = static_cast<uint16_t>(va_arg(args, int));
        } else if (k == "UseIPV6") {
            m_bIPv6 = (va_arg(args, int) & 1) != 0;
        } else if (k == "UseBGBalance") {
            // Only the lowest bit counts here, so 3 is on and 2 is off, unlike UseBalance, which
            // wants exactly 1.
            m_bBGBalance = (va_arg(args, int) & 1) != 0;
            m_bBackground = false;
            if (m_bBGBalance) m_nReconnectLimit = 2;
        } else if (k == "SetBestHost") {
            const int clusterId = std::atoi(m_clusterId.c_str());
            const int hostId = m_nHostId;
            // The manager takes its own lock, which must not happen under the session's. The
            // values were copied first, and nothing of the session is read after this.
            guard.unlock();
            if (m_pManager) m_pManager->SetBestHost(clusterId, hostId);
        } else if (k == "ShortLink") {
            m_bShortLink = true;
        } else if (k == "LastExecTime") {
            m_tLastExec = Now();
        } else if (k == "DelIMsgNotify") {
            // OnJobEvent holds this lock while it calls Notify, so once the pointer is cleared no
            // other thread is still inside the old notifier.
            std::lock_guard<std::recursive_mutex> notify(m_notifyLock);
            m_pNotifier = nullptr;
        } else if (k == "LoginStateNoChangeHost") {
            m_bKeepHostAfterLogin = (va_arg(args, int) & 1) != 0;
        } else {
            // Any key not named above is read as a text and stored, for GetOpt to return under the
            // same key. An int passed with an unknown key would be read as a pointer.
            m_options[k] = Cut(va_arg(args, const char*), 4095);
        }
    }
    va_end(args);
    if (k == "UseBGBalance") {
        bool prepare;
        {
            SessionLock guard(m_lock);
            prepare = m_bBGBalance;
        }
        if (prepare) PrepareBackground();
    }
    if (switchCluster) SwitchCluster(cluster);
    if (post) Post(post, nullptr);
    return 0;
}

// Records the wanted cluster first, then passes it to the background session, then applies it
// here. If an open is under way the method stops after the first two steps, and ConnCpl compares
// the recorded cluster with the current one and comes back through SetOpt.
void CQORSession::SwitchCluster(const std::string& cluster) {
    bool forward;
    {
        SessionLock guard(m_lock);
        m_pendingClusterId = cluster;
        XLOG(XLOG_INFO, 0, "切换主站到(%s)[OpenPending=%d]", cluster.c_str(), m_bOpenPending ? 1 : 0);
        forward = m_bBGBalance && !m_bBackground;
    }
    // The partner is found by name: a session called "Main" looks for "Main_BG". A background
    // session does not forward, which ends the chain there.
    if (forward && m_pManager) {
        const std::string bgName = std::string(m_szSessionName) + "_BG";
        if (ISession* bg = m_pManager->GetSession(bgName.c_str())) {
            bg->AddRef();
            bg->SetOpt("ClusterID", cluster.c_str());
            bg->Release();
        }
    }
    int numeric;
    bool background;
    {
        SessionLock guard(m_lock);
        if (m_bOpenPending) return;  // the switch waits for the open to complete
        XLOG(XLOG_INFO, 0, "切换主站到2(%s)[OpenPending=%d]", cluster.c_str(), 0);
        m_clusterId = m_pendingClusterId;
        m_options["ClusterID"] = m_clusterId;
        numeric = std::atoi(m_clusterId.c_str());
        background = m_bBackground;
    }
    // The client learns the cluster before the reconnect is posted, so the open that follows goes
    // to the new one. A background session stays as it is until it is told to connect.
    if (m_pClient) m_pClient.load()->Set("ClusterID", static_cast<uint32_t>(numeric));
    if (!background) Post(SE_RECONNECT, nullptr);
}

int CQORSession::GetOpt(const char* key, ...) {
    const std::string k = key ? key : "";
    va_list args;
    va_start(args, key);
    char* buffer = va_arg(args, char*);
    // Buffer and length are read for any key, and the length is kept to 16 bits: 65536 becomes 0
    // and nothing is written. An unknown key also leaves the buffer untouched, so callers should
    // clear it first.
    const int length = va_arg(args, int) & 0xFFFF;
    va_end(args);
    if (!buffer || length <= 0) return 0;
    SessionLock guard(m_lock);
    auto write = [&](const std::string& text) { std::snprintf(buffer, static_cast<size_t>(length), "%s", text.c_str()); };
    if (k == "ConnOption") {
        write(std::to_string(m_nConnOption));
    } else if (k == "HostID") {
        write(m_hostIdText);
    } else if (k == "LazyTimeOut") {
        write(std::to_string(m_nLazyTimeOut));
    } else if (k == "MaxReConTimes") {
        write(std::to_string(m_nReconnectLimit));
    } else if (k == "ServerNow") {
        const int64_t now = Now();
        // ConnCpl measured the offset as server minus local time. With a local time of 1000 and an
        // offset of -5 the answer is 995; a sum of exactly 0 falls back to the local time.
        const int64_t server = now + m_nServerOffset;
        write(std::to_string(server == 0 ? now : server));
    } else if (k == "ClusterID") {
        write(m_clusterId);
    } else {
        auto it = m_options.find(k);
        if (it != m_options.end()) write(it->second);
    }
    return 0;
}

// ---- life cycle -------------------------------------------------------------------------------

void CQORSession::ApplyIdentity() {
    const ClientInfo& i = m_info;
    // The arguments are positional, and the client must exist; both callers see to that before
    // they call.
    m_pClient.load()->Set("IdentityInfo", i.device.c_str(), i.buildName.c_str(), i.clientType, i.clientVer.c_str(),
                   i.entryPointId, i.persistentFlag, i.encryptLv, i.weakAlgoRirm, i.idealPkiType, i.oemName.c_str(),
                   i.loginId.c_str(), i.loginPass.c_str());
}

// Returns the existing client or makes one, so it can be called repeatedly. Class name, cluster,
// separator and identity are applied at creation, which is why options set before Init still take
// effect. On failure the last error is kResultClientCreate and the result null.
qor::taapi::IClient* CQORSession::EnsureClient() {
    SessionLock guard(m_lock);
    if (m_pClient) return m_pClient;
    m_pClient = m_pEngine ? m_pEngine.load()->CreateClient(m_className.c_str(), std::atoi(m_clusterId.c_str())) : nullptr;
    if (!m_pClient) {
        SetLastError(kResultClientCreate);
        return nullptr;
    }
    if (m_cSeparator) m_pClient.load()->Set("Separator", static_cast<int>(m_cSeparator));
    ApplyIdentity();
    return m_pClient;
}

int CQORSession::Init(IMsgNotify* notifier, int connOptions, const char* clusterId) {
    {
        SessionLock guard(m_lock);
        // The login id always becomes the session name, cut to 31 bytes, and replaces one that
        // ClientInfo set before Init.
        m_info.loginId = Cut(m_szSessionName, 31);
        m_clusterId = Cut(clusterId, 31);
        m_options["ClusterID"] = m_clusterId;
    }
    ILocalCfg* sys = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
    // The setting must be exactly 1. ConnCpl then keeps trying no other host after a fixed one has
    // failed.
    const bool stopBalance = sys && sys->GetInt("Public", "SetHostFailStopBalance", -1, -1, 0) == 1;
    char host[33] = {};
    bool balance = false;
    const bool recorded = m_pIAppCore && m_pIAppCore->GetClusterHost(m_clusterId.c_str(), host, sizeof(host), &balance);
    {
        SessionLock guard(m_lock);
        m_bStopBalanceOnHostFailure = stopBalance;
    }
    // Before the table exists: the events these options post change nothing.
    if (recorded) {
        if (balance)
            SetOpt("UseBalance", 1);
        else
            SetOpt("HostID", host);
    }
    {
        std::lock_guard<std::recursive_mutex> notify(m_notifyLock);
        m_pNotifier = notifier;
    }
    {
        SessionLock guard(m_lock);
        m_nConnOption = connOptions;
        // Bit 0x80 marks a background session, which looks for a good host and delivers nothing to
        // the consumer.
        m_bBackground = (connOptions & 0x80) != 0;
    }
    // The table has to be in place before SE_INIT is posted. Unlike most methods here, Init
    // returns 1 for success and 0 when no client could be made.
    InitTable(SessionTable(), SS_IDLE);
    if (!EnsureClient()) return 0;
    Post(SE_INIT, nullptr);
    m_bExiting = false;
    XLOG(XLOG_INFO, 0, "CQORSession Init Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pClient.load()));
    return 1;
}

int CQORSession::Exit(int final) {
    XLOG(XLOG_INFO, 0, "CQORSession Exit Session=%p,Client=%p", static_cast<void*>(this), static_cast<void*>(m_pClient.load()));
    {
        // The notifier goes first in both forms of exit, so the consumer is not woken by what the
        // exit itself delivers.
        std::lock_guard<std::recursive_mutex> notify(m_notifyLock);
        m_pNotifier = nullptr;
    }
    // The plain form leaves the session registered. The manager's Uninit uses it, because it
    // already holds the references and releases them itself.
    if (final == 0) return Post(SE_EXIT, nullptr);
    bool cache;
    {
        SessionLock guard(m_lock);
        // Set before SE_EXIT is posted, so InExit returns at its first check and the final form
        // runs no exit hooks and delivers no "exit complete" message.
        m_bExiting = true;
        m_bLoggedIn = false;
        cache = m_bJobCache;
    }
    if (cache) FlushState(SS_WORKING);
    const int result = Post(SE_EXIT, nullptr);
    // This may drop the last reference and delete the session, so nothing of it may be touched
    // afterwards; that is why the result was saved first.
    if (m_pManager) m_pManager->RemoveSession(this);
    return result;
}

int CQORSession::Connect() {
    XLOG(XLOG_NOTICE, 0, "CQORSession Connect Session=%p,Client=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()));
    return Post(SE_CONNECT, nullptr);
}

int CQORSession::Activate() { return Post(SE_ACTIVATE, nullptr); }

int CQORSession::CommitLoginSuccess() {
    XLOG(XLOG_NOTICE, 0, "CQORSession CommitLoginSuccess Session=%p,Client=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()));
    bool cache;
    {
        SessionLock guard(m_lock);
        // Both flags are set before the event is posted. m_bLoggedIn falls again when the
        // connection ends, while m_bHasLoggedIn stays and tells a reconnect from a first login in
        // ConnectIn, Execute and InNotify.
        m_bLoggedIn = true;
        m_bHasLoggedIn = true;
        cache = m_bJobCache;
    }
    const int result = Post(SE_COMMIT_LOGIN, nullptr);
    if (!cache) return result;
    // Execute queues requests for SS_WORKING while the session cannot send, and this flush deals
    // with them after the login. With the job cache on, the result is 0 whatever Post returned.
    FlushState(SS_WORKING);
    return 0;
}

int CQORSession::AbortLoginOperator() {
    XLOG(XLOG_NOTICE, 0, "CQORSession AbortLoginOperator Exit Session=%p,Client=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()));
    m_bLoggedIn = false;
    return Post(SE_ABORT_LOGIN, nullptr);
}

int CQORSession::ExitStart() {
    XLOG(XLOG_NOTICE, 0, "CQORSession ExitStart Exit Session=%p,Client=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()));
    return Post(SE_EXIT_START, nullptr);
}

int CQORSession::ExitComplete() {
    XLOG(XLOG_NOTICE, 0, "CQORSession ExitComplete Exit Session=%p,Client=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()));
    return Post(SE_EXIT_COMPLETE, nullptr);
}

const char* CQORSession::GetEthernetIp(char* buffer, int size) {
    // The address is copied under the lock, because ConnCpl rewrites it on each successful open.
    // The caller's own buffer is returned, also when it is null.
    SessionLock guard(m_lock);
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", m_ethernetIp.c_str());
    return buffer;
}

const char* CQORSession::GetInternetIp(char* buffer, int size) {
    SessionLock guard(m_lock);
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", m_internetIp.c_str());
    return buffer;
}

// Creates the "_BG" partner that searches for a host while this session stays in use. Settings are
// copied under the locks and used after them, since CreateSession takes the manager's lock.
void CQORSession::PrepareBackground() {
    ClientInfo info;
    std::string openJob, cls, cluster;
    IMsgNotify* notifier;
    {
        SessionLock guard(m_lock);
        m_nReconnectLimit = 2;
        info = m_info;
        openJob = m_openJobName;
        cls = m_className;
        cluster = m_clusterId;
    }
    {
        std::lock_guard<std::recursive_mutex> notify(m_notifyLock);
        notifier = m_pNotifier;
    }
    if (!m_pManager) return;
    const std::string bgName = std::string(m_szSessionName) + "_BG";
    ISession* bg = m_pManager->CreateSession(bgName.c_str(), true);
    if (!bg) return;
    bg->AddRef();
    // The options must precede Init, which makes the client with the class name and identity known
    // at that moment.
    bg->SetOpt("OpenJobName", openJob.c_str());
    bg->SetOpt("ClassName", cls.c_str());
    bg->SetOpt("ClientInfo", info.device.c_str(), info.buildName.c_str(), info.clientType, info.clientVer.c_str(),
               info.idealPkiType, info.oemName.c_str(), info.loginId.c_str(), info.loginPass.c_str(), info.encryptLv);
    // 0x80 makes the partner a background session, so the notifier passed here is not woken by its
    // events: OnJobEvent returns early for it.
    bg->Init(notifier, 0x80, cluster.c_str());
    bg->Release();
}

// ---- actions ----------------------------------------------------------------------------------

int CQORSession::OnAction(SessionAction action, uint32_t event, int state, qor::taapi::IJob* job) {
    // Each handler's result goes back to the state machine: 0 when the step succeeded, 1 when it
    // failed and 2 when ConnCpl has to wait for a cluster switch. None has no handler and gives 1.
    switch (action) {
    case SessionAction::InInit: return InInit(event, state, job);
    case SessionAction::Nop: return SetLastError(0), 0;
    case SessionAction::General: return General(event, state, job);
    case SessionAction::DisConnect: return DisConnect(event, state, job);
    case SessionAction::ConnectIn: return ConnectIn(event, state, job);
    case SessionAction::ConnCpl: return ConnCpl(event, state, job);
    case SessionAction::InNotify: return InNotify(event, state, job);
    case SessionAction::InExecute: return InExecute(event, state, job);
    case SessionAction::RevcJob: return RevcJob(event, state, job);
    case SessionAction::OnSessionLoginSuccess: return OnSessionLoginSuccess(event, state, job);
    case SessionAction::InExitStart: return InExitStart(event, state, job);
    case SessionAction::InExit: return InExit(event, state, job);
    case SessionAction::None: break;
    }
    return 1;
}

int CQORSession::InInit(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(XLOG_INFO, 0, "CQORSession CreateJob Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()), static_cast<int>(event), state, static_cast<void*>(job));
    SetLastError(0);
    return 0;
}

// Hooks run on this copy without the lock, so a hook may add or remove hooks or call the session
// while a loop is going on.
std::vector<IEventHook*> CQORSession::HookSnapshot() {
    SessionLock guard(m_lock);
    return m_hooks;
}

std::vector<IEventHook*> CQORSession::Hooks() { return HookSnapshot(); }

std::string CQORSession::ClusterIdCopy() {
    SessionLock guard(m_lock);
    return m_clusterId;
}

// Does the bookkeeping for events that are no connection step of their own: a committed login
// starts the timer, an aborted one is told to the hooks, and a closed connection is reported to
// the consumer. Once the session is exiting it does nothing.
int CQORSession::General(uint32_t event, int state, qor::taapi::IJob* job) {
    if (m_bExiting) return SetLastError(0), 0;
    std::vector<IEventHook*> hooks;
    bool startTimer = false;
    {
        SessionLock guard(m_lock);
        if (event == SE_ABORT_LOGIN || event == SE_EXIT || event == SE_CLOSED) m_bLoggedIn = false;
        hooks = m_hooks;
        // The flag is raised under the lock, so two commits cannot start two timers. The timer is
        // started once and afterwards kept going by OnTime, which executes the same job again.
        if (event == SE_COMMIT_LOGIN && !m_bTimerStarted) {
            startTimer = true;
            m_bTimerStarted = true;
        }
    }
    if (startTimer) {
        XLOG(XLOG_INFO, 0, "CQORSession GeneralCL RunTimeJob Session=%p,Client=%p,Event=%d,State=%d,Job=%p",
             static_cast<void*>(this), static_cast<void*>(m_pClient.load()), static_cast<int>(event), state,
             static_cast<void*>(job));
        if (qor::taapi::IJob* timer = CreateJob("CTAJob_Time", GetState(), nullptr)) {
            timer->Set("Time", static_cast<int32_t>(m_nTimerInterval));
            timer->Execute();
            timer->Release();
        }
    }
    if (event == SE_CLOSED && state == SS_IDLE && job) {
        XLOG(XLOG_ERR, 0, "[Connect]连接服务器失败 E_DisCon Client=%p ClusterID=%s;初始过程断开",
             static_cast<void*>(m_pClient.load()), ClusterIdCopy().c_str());
        job->Set("JobType", 1u);
        ReportConnectFailure(job);
        SessionLock guard(m_lock);
        m_bConnected = m_bLoggedIn = false;
        m_bClosePending = false;
    } else if (event == SE_ABORT_LOGIN) {
        for (IEventHook* hook : hooks) hook->OnSessionAbort(this);
    } else if (event == SE_CLOSED) {
        // The report comes before the flags are cleared and runs without the lock, since delivery
        // calls hooks and the manager.
        ReportConnectFailure(job);
        SessionLock guard(m_lock);
        m_bConnected = m_bLoggedIn = false;
        m_bClosePending = false;
    }
    SetLastError(0);
    return 0;
}

// This job is never executed. It only carries a text and a zero error to the consumer as a
// message, and the caller has to release it.
qor::taapi::IJob* CQORSession::MakeNullJob(const char* info) {
    qor::taapi::IJob* job = CreateJob("CTAJob_Null", 7, nullptr);
    if (!job) return nullptr;
    job->Set("ErrType", 0u);
    job->Set("ErrCode", 0u);
    job->Set("ErrInfo", info);
    return job;
}

int CQORSession::InExitStart(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(m_bShortLink ? XLOG_INFO : XLOG_NOTICE, 0,
         "CQORSession InExitStart Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()), static_cast<int>(event), state, static_cast<void*>(job));
    if (qor::taapi::IJob* start = MakeNullJob("exit start")) {
        Deliver(SE_EXIT_START, start);
        // Queuing the message took a reference of its own, so the one from creation is given back
        // here.
        start->Release();
    }
    SetLastError(0);
    return 0;
}

int CQORSession::InExit(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(m_bShortLink ? XLOG_INFO : XLOG_NOTICE, 0, "CQORSession InExit Session=%p,Client=%p,Event=%d,State=%d,Job=%p",
         static_cast<void*>(this), static_cast<void*>(m_pClient.load()), static_cast<int>(event), state,
         static_cast<void*>(job));
    bool loggedBefore;
    std::vector<IEventHook*> hooks;
    {
        SessionLock guard(m_lock);
        // Lets the exit work run once, and not while a close is still under way.
        if (m_bExiting || m_bClosePending) {
            guard.unlock();
            SetLastError(0);
            return 0;
        }
        m_bConnectedOnce = false;
        m_bExitDone = true;
        loggedBefore = m_bHasLoggedIn;
        hooks = m_hooks;
    }
    // A session that never logged in leaves silently: no hook is told and no message is delivered.
    if (loggedBefore) {
        for (IEventHook* hook : hooks) hook->OnSessionExit(this);
        if (qor::taapi::IJob* done = MakeNullJob("exit complete")) {
            Deliver(SE_EXIT_COMPLETE, done);
            done->Release();
        }
    }
    // Raised last, so the hooks and the delivery above still run on a session not yet marked as
    // exiting.
    m_bExiting = true;
    SetLastError(0);
    return 0;
}

// Tells the consumer that the connection is lost or could not be made, in both cases as SE_CLOSED
// with the current state in JobType. Requests queued for SS_WORKING are flushed first, even when
// there is no job to deliver. A background session reports nothing.
void CQORSession::ReportConnectFailure(qor::taapi::IJob* job) {
    if (m_bBackground) return;
    FlushState(SS_WORKING);
    if (!job) return;
    job->Set("JobType", static_cast<uint32_t>(GetState()));
    XLOG(XLOG_WARN, 0, "[Connect]连接服务器失败 E_DisCon Client=%p;ClusterID=%s,SessionName=%s 重连次数=%d,dwJobType=%d",
         static_cast<void*>(m_pClient.load()), ClusterIdCopy().c_str(), m_szSessionName, m_nReconnectCount.load(),
         GetState());
    Deliver(SE_CLOSED, job);
}

int CQORSession::ConnectIn(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(XLOG_NOTICE, 0, "CQORSession ConnectIn Session=%p,Client=%p,Event=%d,State=%d,Job=%p",
         static_cast<void*>(this), static_cast<void*>(m_pClient.load()), static_cast<int>(event), state,
         static_cast<void*>(job));
    bool balanced;
    bool recent;
    int clusterNumeric;
    {
        SessionLock guard(m_lock);
        m_bConnected = m_bLoggedIn = false;
        m_bClosePending = false;
        // An open under way reports its own outcome, and that is the try the limit counts: the
        // end of the connection a failed open closes, or a connect asked for meanwhile, is no
        // second try, and must not give up (or start over) under the open's feet.
        if (m_bOpenPending) {
            guard.unlock();
            return SetLastError(0), 0;
        }
        // The host search is used only when background balancing is on, no host was fixed and this
        // is not the background session itself. The other cases take the plain retry path.
        balanced = m_bBGBalance && !m_bHostFixed && !m_bBackground;
        recent = m_nReconnectCount == m_nReconnectLimit;
        clusterNumeric = std::atoi(m_clusterId.c_str());
    }
    if (!balanced) {
        SessionLock guard(m_lock);
        // With a limit of 3, three calls raise the count to 1, 2 and 3 and each makes an open; the
        // fourth finds 3, sets it back to 0 and fails. A short link already stops at its second
        // call.
        if (m_nReconnectCount >= m_nReconnectLimit || (m_bShortLink && m_nReconnectCount == 1)) {
            m_nReconnectCount = 0;
            guard.unlock();
            return SetLastError(kResultFailed), 1;
        }
        // A short link that was logged in is not reopened; its end is reported instead.
        if (m_bShortLink && m_bHasLoggedIn) {
            guard.unlock();
            ReportConnectFailure(job);
            return SetLastError(kResultFailed), 1;
        }
        ++m_nReconnectCount;
    } else {
        // The manager is asked before the session lock is taken: a session never waits for the
        // manager while it holds its own lock.
        XLOG(XLOG_NOTICE, 0, "BestHost 进入后台链接查找主站路径");
        const std::string bgName = std::string(m_szSessionName) + "_BG";
        ISession* bg = m_pManager ? m_pManager->GetSession(bgName.c_str()) : nullptr;
        if (bg)
            bg->AddRef();
        else
            XLOG(XLOG_ERR, 0, "pSession != NULL Must be True");
        int found = 0;
        const int best = m_pManager ? m_pManager->GetBestHost(clusterNumeric, &found, recent) : 0;
        const bool network = m_pIAppCore && m_pIAppCore->GetNetType() != 0;
        SessionLock guard(m_lock);
        // Unlocks before the release, since dropping the last reference would run the other
        // session's destructor.
        auto giveUp = [&]() {
            guard.unlock();
            if (bg) bg->Release();
            return SetLastError(kResultFailed), 1;
        };
        // After a login the tries are limited. With a limit of 2, the first takes the best host,
        // the second balances if there is a network, and the third call gives up here.
        if (m_nReconnectCount >= m_nReconnectLimit && m_bHasLoggedIn) {
            m_nReconnectCount = 0;
            m_tFirstFailure = 0;
            return giveUp();
        }
        // Before the first login the count starts over on each call, so the limit does not end the
        // tries; the time window checked next does.
        if (m_nReconnectCount != 0 && !m_bHasLoggedIn && !m_bLoggedIn) {
            m_nReconnectCount = 0;
            XLOG(XLOG_WARN, 0, "Session=%p 登陆过程,一直重试,直到重试超时", static_cast<void*>(this));
        }
        // m_tFirstFailure is set when the first open of a series is made, so the window runs from
        // that open. When it has passed, this session gives up but, given a network, sets the
        // background session searching.
        if (m_tFirstFailure != 0 && Now() - m_tFirstFailure > m_nBalanceRetryWindow) {
            m_tFirstFailure = 0;
            m_nReconnectCount = 0;
            guard.unlock();
            XLOG(XLOG_WARN, 0, "[BestHost] 超过网络链接重试时间,停止重试");
            if (network && bg) bg->Connect();
            if (bg) bg->Release();
            return SetLastError(kResultFailed), 1;
        }
        bool search = false;
        m_bUseBalance = false;
        // Results 2, 3 and 4 give a host that is used now while the background session looks for a
        // better one. 0 means none is known, so the open balances. Any other result uses the host
        // without a search.
        if (best == 2 || best == 3 || best == 4) {
            m_nHostId = found;
            search = network;
        } else if (best == 0) {
            m_bUseBalance = true;
            m_nHostId = 0;
        } else {
            m_nHostId = found;
        }
        // From the second try of a series on, the remembered host has already failed once, so it
        // is dropped for balancing.
        if (network && m_nReconnectCount != 0) {
            XLOG(XLOG_WARN, 0, "[BestHost] 有网络且重连超过%d次,启动均衡", m_nReconnectLimit);
            m_bUseBalance = true;
            m_nHostId = 0;
        }
        if (!m_bLastConnectOk && !m_bHasLoggedIn) {
            XLOG(XLOG_WARN, 0, "[BestHost] 登陆过程,如果上次触发链接失败,后续则恒均衡");
            m_bUseBalance = true;
            m_nHostId = 0;
        }
        // Worked out before the override below, so keeping the host does not start a search that
        // balancing had ruled out.
        const bool startSearch = search && !m_bUseBalance && bg;
        ++m_nReconnectCount;
        // Comes last on purpose, because it overrules each choice above: with this option a known
        // host is kept even on a retry.
        if (found != 0 && m_bKeepHostAfterLogin) {
            XLOG(XLOG_NOTICE, 0, "[BestHost] 如果已经有主站ID,则不切换主站,不均衡,港股需求");
            m_bUseBalance = false;
            m_nHostId = found;
        }
        guard.unlock();
        if (startSearch) bg->Connect();
        if (bg) bg->Release();
    }

    std::string openJob;
    bool useBalance;
    int hostId;
    int count;
    bool shortLink;
    bool bgBalance;
    {
        SessionLock guard(m_lock);
        // The lock was free for a while, so another thread may have begun an open. Test and set
        // happen under one lock, which leaves a single open under way.
        if (m_bOpenPending) {
            guard.unlock();
            return SetLastError(0), 0;
        }
        m_bOpenPending = true;
        // Counts as activity, so the lazy timeout does not close a connection that is just being
        // opened.
        m_tLastExec = Now();
        openJob = m_openJobName;
        useBalance = m_bUseBalance;
        hostId = m_nHostId;
        count = m_nReconnectCount;
        shortLink = m_bShortLink;
        bgBalance = m_bBGBalance;
    }
    XLOG(XLOG_NOTICE, 0, "[Connect]ConnectIn OpenJobName=%s", openJob.c_str());
    XLOG(XLOG_NOTICE, 0, "[Connect]开始连接服务器(均衡参数=%d,hostID=%d)", useBalance ? 1 : 0, hostId);
    qor::taapi::IJob* open = CreateJob(openJob.c_str(), 2, nullptr);
    if (!open) {
        // Without this the session would stay "open pending" and never open again.
        SessionLock guard(m_lock);
        m_bOpenPending = false;
        m_nReconnectCount = 0;  // the next activity starts afresh
        guard.unlock();
        m_bOpenFailed = true;
        return SetLastError(kResultOpenJobCreate), 1;
    }
    open->Set("JobType", 2u);
    // A chosen host wins over balancing: host 7 sends UseBalance 0 and HostID 7, while host 0 with
    // balancing on sends UseBalance 1 and no HostID.
    open->Set("UseBalance", hostId != 0 ? 0 : (useBalance ? 1 : 0));
    if (hostId != 0) open->Set("HostID", hostId);
    // With background balancing and a chosen host the value grows with the tries, 2 on the first
    // and 3 on the second, because the count was already raised above.
    if (shortLink)
        open->Set("BalanceTimeout", 4000);
    else if (bgBalance && !useBalance)
        open->Set("BalanceTimeout", count + 1);
    if (shortLink) open->Set("JobTimeOut", 4000u);
    {
        SessionLock guard(m_lock);
        // Set before Execute, because the outcome may arrive on another thread at once and ConnCpl
        // reads or clears this time.
        if (m_tFirstFailure == 0) m_tFirstFailure = Now();
    }
    open->Execute();
    open->Release();
    SetLastError(0);
    return 0;
}

// Handles the outcome of an open. A failure prepares the next try or gives up; a success stores
// what the server reported and resets the retry state. On success a normal session stays
// connected, while a background session records its host and closes again.
int CQORSession::ConnCpl(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(XLOG_NOTICE, 0, "CQORSession ConnCpl Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()), static_cast<int>(event), state, static_cast<void*>(job));
    uint32_t errType = 0;
    if (job) job->Get("ErrType", &errType);
    if (errType != 0) ReportKeyFailure(job, ClusterIdCopy(), m_szSessionName);
    SessionLock guard(m_lock);
    if (errType != 0) {
        XLOG(XLOG_WARN, 0, "[Connect]连接服务器失败 (Client=%p;重连次数=%d,HostID=%d,ClusterID=%s)",
             static_cast<void*>(m_pClient.load()), m_nReconnectCount.load(), m_nHostId, m_clusterId.c_str());
        m_bOpenPending = false;
        m_tLastFailure = Now();
        m_bLastConnectOk = false;
        bool forgetHost = false;
        // A fixed host that failed is also removed from the saved setting further down. The next
        // try then balances, unless SetHostFailStopBalance forbids it.
        if (m_bHostFixed) {
            if (!m_bStopBalanceOnHostFailure) {
                m_bUseBalance = true;
                m_nHostId = 0;
            }
            forgetHost = true;
        } else {
            m_bUseBalance = true;
            m_nHostId = 0;
        }
        bool switchCluster = false;
        if (!m_bBackground && !m_pendingClusterId.empty() && m_pendingClusterId != m_clusterId) {
            XLOG(XLOG_NOTICE, 0, "[Connect]链接完成后切换主站Client=%p;ClusterID=%s,ChangeClusterID=%s,SessionName=%s",
                 static_cast<void*>(m_pClient.load()), m_clusterId.c_str(), m_pendingClusterId.c_str(), m_szSessionName);
            // A cluster asked for during the open gets a fresh count and a fresh time window, so
            // it does not inherit the failures of the old one.
            m_nReconnectCount = 0;
            m_tFirstFailure = Now();
            switchCluster = true;
        }
        bool giveUp = m_bBGBalance && Now() - m_tFirstFailure > m_nBalanceRetryWindow;
        if (m_nReconnectCount >= m_nReconnectLimit || (m_bHostFixed && m_bStopBalanceOnHostFailure)) {
            if (!m_bHasLoggedIn && !m_bLoggedIn) m_tFirstFailure = 0;
            // Holding the count at the limit makes the next ConnectIn on the plain path stop and
            // reset it, so no further open is made for this series.
            m_nReconnectCount = m_nReconnectLimit;
            giveUp = true;
        }
        // Copies are taken because the calls below run without the lock, when the members may
        // already have changed.
        const std::string cluster = m_clusterId;
        const std::string pending = m_pendingClusterId;
        const bool shortLink = m_bShortLink;
        guard.unlock();
        if (forgetHost && m_pIAppCore) m_pIAppCore->SetClusterHost(cluster.c_str(), "", true);
        if (switchCluster) SetOpt("ClusterID", pending.c_str());
        // The consumer hears of a failure only when the tries are over or the link is a short one;
        // failures in between appear just in the log.
        if (giveUp || shortLink) ReportConnectFailure(job);
        return SetLastError(kResultFailed), 1;
    }

    m_bOpenPending = false;
    if (m_pClient) {
        char text[129] = {};
        int size = 128;
        m_pClient.load()->Get("EthernetIp", text, &size);
        m_ethernetIp = text;
        // Buffer and size are both handed to Get by pointer, so they are set again before the
        // second call.
        text[0] = 0;
        size = 128;
        m_pClient.load()->Get("InternetIp", text, &size);
        m_internetIp = text;
    }
    // The server's clock is read only when the open job is CTAJob_OpenEx. A server time of 1005 at
    // local time 1000 stores an offset of 5, which GetOpt adds for ServerNow.
    if (m_openJobName == "CTAJob_OpenEx" && job) {
        int32_t serverNow = 0;
        job->Get("ServerNow", &serverNow);
        m_nServerTime = serverNow;
        m_nServerOffset = static_cast<int>(serverNow - Now());
    }
    m_nReconnectCount = 0;
    m_tFirstFailure = 0;
    m_bConnected = true;
    m_bConnectedOnce = true;
    m_tLastExec = Now();
    uint32_t host = 0;
    // The client is asked because a balanced open may end on a host this session did not choose.
    // The host text is updated too, since GetOpt reads that.
    if (m_pClient) m_pClient.load()->Get("HostID", &host);
    m_nHostId = static_cast<int>(host);
    m_hostIdText = std::to_string(m_nHostId);
    XLOG(XLOG_NOTICE, 0, "[Connect]连接服务器(Client=%p;Cluster=%s,SessionName=%s,HostID=%d)成功;",
         static_cast<void*>(m_pClient.load()), m_clusterId.c_str(), m_szSessionName, m_nHostId);
    const int clusterNumeric = std::atoi(m_clusterId.c_str());
    const int hostId = m_nHostId;
    // Must be worked out before the flag is cleared on the next line: only a host found by
    // balancing is worth recording, not one that came from the record.
    const bool record = m_bBGBalance && m_bUseBalance;
    m_bUseBalance = false;
    m_bLastConnectOk = true;
    if (!m_bBackground) {
        const bool switchCluster = !m_pendingClusterId.empty() && m_pendingClusterId != m_clusterId;
        const std::string pending = m_pendingClusterId;
        if (switchCluster)
            XLOG(XLOG_NOTICE, 0, "[Connect]链接完成后切换主站Client=%p;ClusterID=%s,ChangeClusterID=%s,SessionName=%s",
                 static_cast<void*>(m_pClient.load()), m_clusterId.c_str(), pending.c_str(), m_szSessionName);
        guard.unlock();
        if (record && m_pManager) m_pManager->SetBestHost(clusterNumeric, hostId);
        if (switchCluster) {
            // The open succeeded, but to the cluster that was current when it began. Setting the
            // option again posts the reconnect, and the result 2 says that the session is not
            // ready yet.
            SetOpt("ClusterID", pending.c_str());
            return SetLastError(kResultWaiting), 2;
        }
        return SetLastError(0), 0;
    }
    guard.unlock();
    if (m_pManager) {
        m_pManager->SetBestHost(clusterNumeric, hostId);
        const std::string name = m_szSessionName;
        // Strips the three characters "_BG": "Main_BG" has 7 and gives "Main". The main session is
        // asked for its host only for the log line.
        const std::string mainName = name.size() > 3 ? name.substr(0, name.size() - 3) : std::string();
        if (ISession* main = m_pManager->GetSession(mainName.c_str())) {
            main->AddRef();
            char mainHost[33] = {};
            main->GetOpt("HostID", mainHost, 32);
            XLOG(XLOG_NOTICE, 0,
                 "[Connect] 后台连查找最优成功,切换前台链接(Cluster=%s,SessionName=%s,HostID=%d,SessionName=%s,"
                 "MainSessionHostID=%s);",
                 m_clusterId.c_str(), m_szSessionName, hostId, mainName.c_str(), mainHost);
            main->Release();
        }
    }
    {
        SessionLock again(m_lock);
        // Leaves the background session free to find any host on its next search.
        m_bUseBalance = true;
        m_nHostId = 0;
    }
    // The search is finished once the host is recorded, so the connection is not kept.
    Post(SE_CLOSE, job);
    return SetLastError(0), 0;
}

int CQORSession::DisConnect(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(XLOG_NOTICE, 0, "CQORSession DisConnect Session=%p,Client=%p,Event=%d,State=%d,Job=%p,bConned=%d,bClosePending=%d",
         static_cast<void*>(this), static_cast<void*>(m_pClient.load()), static_cast<int>(event), state,
         static_cast<void*>(job), m_bConnected ? 1 : 0, m_bClosePending ? 1 : 0);
    // Delivered before the check below, so the consumer learns of a kick-out even when there is no
    // connection left to close.
    if (event == SE_KICKOUT && job) Deliver(SE_KICKOUT, job);
    SessionLock guard(m_lock);
    // Allows one close at a time. The flag is raised under the same lock and cleared when the
    // closed connection is handled or a new connect begins.
    if (!m_bConnected || m_bClosePending) {
        guard.unlock();
        return SetLastError(kResultFailed), 1;
    }
    m_bClosePending = true;
    guard.unlock();
    qor::taapi::IJob* close = CreateJob("CTAJob_CloseEx", GetState(), nullptr);
    if (!close) return SetLastError(kResultFailed), 1;
    close->Execute();
    close->Release();
    {
        SessionLock again(m_lock);
        // A deliberate disconnect is no failure, so the next connect gets its full number of
        // tries.
        m_nReconnectCount = 0;
    }
    return SetLastError(0), 0;
}

void CQORSession::OnTime(qor::taapi::IJob* job) {
    uint32_t post = 0;
    bool rearm;
    {
        SessionLock guard(m_lock);
        const int64_t now = Now();
        // Bit 0x40 selects the lazy connection, which switches timed reconnects off. With a limit
        // of 60 and the last activity at 1000, a tick at 1060 changes nothing and one at 1061
        // makes the session dormant.
        if (m_nConnOption & 0x40) {
            XLOG(XLOG_INFO, 0, "CQORSession OnTime CO_LAZYCON Session=%p,Client=%p,Job=%p", static_cast<void*>(this),
                 static_cast<void*>(m_pClient.load()), static_cast<void*>(job));
            m_bTimingReconnect = false;
            if (now - m_tLastExec > m_nLazyTimeOut && m_bConnected) post = SE_DORMANT;
        }
        // Counts from the last failed open, and applies only while the session is not connected.
        if (m_bTimingReconnect && now - m_tLastFailure > m_nTimingDelay && !m_bConnected) post = SE_CONNECT;
        rearm = m_bHasLoggedIn;
    }
    if (post) Post(post, job);
    if (rearm && job) {
        // Executing the same job again is what keeps the timer running; without this there would
        // be no next tick.
        job->Set("Time", static_cast<int32_t>(m_nTimerInterval));
        job->Execute();
    }
}

// ---- execution and delivery -------------------------------------------------------------------

void CQORSession::ApplyOpenNetworkSettings(qor::taapi::IJob* job) {
    ILocalCfg* sys = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
    const int force = sys ? sys->GetInt("Public", "ForceIPV4", -1, -1, 0) : -1;
    const int level = m_bShortLink ? XLOG_INFO : XLOG_NOTICE;
    // Looks up a known IPv4 literal. If the answer differs from the literal, the network wraps
    // IPv4 addresses in IPv6 ones. ForceIPV4 set to 1 skips the test.
    if (force != 1 && IsIPv6OnlyNetwork()) {
        const std::string text = ResolveHostAddress(kSynthesisProbe);
        if (text != kSynthesisProbe) {
            job->Set("UseIPV6", 1);
            XLOG(level, 0, "设置IPV6标记");
            if (!text.empty()) {
                // Cuts the last two groups, which hold the IPv4 address, and keeps the colon
                // before them: "64:ff9b::c000:aa" becomes "64:ff9b::c000" and then "64:ff9b::".
                std::string prefix = text;
                const size_t last = prefix.rfind(':');
                if (last != std::string::npos) prefix.erase(last);
                const size_t before = prefix.rfind(':');
                if (before != std::string::npos) prefix.erase(before + 1);
                job->Set("IPV4ToIPV6", prefix.c_str());
            }
        }
    }
    const int net = m_pIAppCore ? m_pIAppCore->GetNetType() : 0;
    bool balance;
    int host;
    {
        SessionLock guard(m_lock);
        balance = m_bUseBalance;
        host = m_nHostId;
    }
    // The network type helps to pick a server, so it is sent only when the open balances without a
    // chosen host. Type 4 is sent as the text "4".
    if (balance && host == 0 && net >= 3 && net <= 5) {
        XLOG(level, 0, "设置运营商为(%d)", net);
        job->Set("YYS", std::to_string(net).c_str());
    }
}

// The caller owns the job it gets and has to release it; null means no engine, no class name or a
// refusal by the engine. Open jobs receive the network settings, while others receive the
// session's job timeout unless that is -1.
qor::taapi::IJob* CQORSession::CreateJob(const char* jobClass, int jobType, void* jobData) {
    if (!m_pEngine || !jobClass) return nullptr;
    qor::taapi::IJob* job = m_pEngine.load()->CreateJob(m_pClient, jobClass, jobType, 0, jobData, nullptr);
    const bool open = std::strcmp(jobClass, "CTAJob_OpenEx") == 0 || std::strcmp(jobClass, "CTAJob_Open") == 0;
    XLOG(open ? XLOG_NOTICE : XLOG_INFO, 0, "CQORSession CreateJob pIJob=%p, Session=%p,Client=%p,ClassName=%s,JobData=%d,Type=%d",
         static_cast<void*>(job), static_cast<void*>(this), static_cast<void*>(m_pClient.load()), jobClass,
         static_cast<int>(reinterpret_cast<intptr_t>(jobData)), jobType);
    if (!job) return nullptr;
    job->Set("JobType", static_cast<uint32_t>(jobType));
    if (open) {
        ApplyOpenNetworkSettings(job);
    } else {
        SessionLock guard(m_lock);
        if (m_nJobTimeOut != -1) job->Set("JobTimeOut", static_cast<uint32_t>(m_nJobTimeOut));
    }
    return job;
}

qor::taapi::IJob* CQORSession::CreateSyncJob(const char* jobClass, int jobType, void* jobData) {
    if (!m_pEngine || !jobClass || !m_pManager) return nullptr;
    // The job is bound to the "Sync" queue, so its completion does not pass through
    // RouteCompletedJob, which reads the default queue. The caller has to collect the result
    // itself.
    qor::taapi::IJob* job = m_pEngine.load()->CreateJob(m_pClient, jobClass, jobType, 0, jobData, m_pManager->GetSyncQueue());
    if (job) job->Set("JobType", static_cast<uint32_t>(jobType));
    return job;
}

// Returns 0 when the job was sent, queued, stopped by a hook or failed by message, so 0 does not
// mean that an answer will be good. A refusal before the hooks returns an error and delivers
// nothing, and the caller keeps the job.
int CQORSession::Execute(qor::taapi::IJob* job) {
    if (!job) return SetLastError(kResultNullPointer);
    const char* cls = ClassOf(job);
    const int type = JobTypeOf(job);
    // The name is needed for logging alone and has no influence on what happens to the job.
    std::string name;
    if (std::strcmp(cls, "CTAJob_InetTQL") == 0) {
        const char* n = nullptr;
        job->Get("Name", &n);
        name = n ? n : "";
    } else if (std::strcmp(cls, "CTAJob_Redirect") == 0) {
        int reqNo = 0;
        job->Get("ReqNo", &reqNo);
        name = std::to_string(reqNo);
    }
    const int state = GetState();
    XLOG(XLOG_INFO, 0, "Execute Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d,TQLName=%s", static_cast<void*>(m_pClient.load()),
         static_cast<void*>(job), type, cls, state, name.c_str());
    if (name.find("checkuser") != std::string::npos)
        XLOG(XLOG_NOTICE, 0, "Execute  登陆 Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d,TQLName=%s",
             static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, state, name.c_str());

    // Admission before the send hooks: a hook that records a job (the request cache) must only see
    // jobs that will be sent, queued or failed through the delivery road.
    if (!m_bLoggedIn && !m_bHasLoggedIn && type != 2) {
        XLOG(XLOG_NOTICE, 0, "Execute SetReturn(State_Logining) Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d",
             static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, state);
        return SetLastError(kResultLoggingIn);
    }
    if (state == SS_IDLE) {
        XLOG(XLOG_NOTICE, 0, "Execute Connect Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d",
             static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, state);
        // The job that found the session idle starts the connection but is not kept, so the caller
        // must send it again. The error is set after Connect, because the connect handlers set the
        // last error too.
        Connect();
        return SetLastError(kResultNotInitialised);
    }

    EventRecord record{SE_EXECUTE, this, job};
    for (IEventHook* hook : HookSnapshot()) {
        // The first hook that returns 1 takes the job over, and later hooks do not see it. A
        // dormant session is still activated, so such a job wakes the connection too.
        if (hook->OnSendBefore(this, &record) != 1) continue;
        XLOG(XLOG_INFO, 0, "OnSendBefore Ret Stop Point=%p,HookName=%s,pIJob=%p", static_cast<void*>(hook),
             hook->GetHookName(), static_cast<void*>(job));
        if (GetState() == SS_DORMANT) {
            XLOG(XLOG_INFO, 0, "Execute Active Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d",
                 static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, state);
            return SetLastError(Post(SE_ACTIVATE, nullptr));
        }
        return SetLastError(0);
    }

    // Read again, because a hook may have changed the state since the first look.
    const int now = GetState();
    // A job has to wait in three cases: the session is dormant, it is reconnecting after an
    // earlier login, or it is connected but not logged in again. In the last case jobs of type 2
    // pass, since the login itself needs them.
    const bool waits = now == SS_DORMANT || (now == SS_CONNECTING && !m_bConnected && m_bHasLoggedIn) ||
                       (now == SS_CONNECTED && type != 2);
    if (!waits) {
        XLOG(XLOG_INFO, 0, "Execute Send Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d", static_cast<void*>(m_pClient.load()),
             static_cast<void*>(job), type, cls, now);
        return SetLastError(Post(SE_EXECUTE, job));
    }
    bool cache;
    {
        SessionLock guard(m_lock);
        cache = m_bJobCache;
    }
    if (cache) {
        // The queue gets its own reference, which InExecute releases after running the job as
        // SE_RUN_QUEUED. If the queue refuses the job, the reference is given back here.
        job->Set("AddRef");
        const int queued = QueueEvent(SE_RUN_QUEUED, SS_WORKING, job);
        XLOG(XLOG_NOTICE, 0, "Execute AddPreRunES Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d",
             static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, now);
        if (queued != 0) {
            job->Release();
            return SetLastError(queued);
        }
    } else {
        // Without the cache the job fails at once, but as an ordinary received message. Receive
        // hooks and consumer see it like any other answer, which is why the method still returns
        // 0.
        job->Set("ErrType", 100u);
        job->Set("ErrCode", 20000u);
        job->Set("ErrInfo", "系统重连中,请稍后!");
        EventRecord failed{SE_JOB_RECEIVED, this, job};
        OnJobEvent(&failed);
        XLOG(XLOG_NOTICE, 0, "Execute PushEven Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d",
             static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, now);
    }
    // A connection is already on its way in these states; from a dormant one the request itself
    // has to start it.
    if (now == SS_CONNECTING || now == SS_CONNECTED) {
        XLOG(XLOG_NOTICE, 0, "Execute SS_Connect Client=%p,Job=%p; Type=%d,ClsName=%s,State=%d",
             static_cast<void*>(m_pClient.load()), static_cast<void*>(job), type, cls, now);
    } else {
        XLOG(XLOG_NOTICE, 0, "[Connect]业务触发重连 Client=%p", static_cast<void*>(m_pClient.load()));
        Connect();
    }
    return SetLastError(0);
}

int CQORSession::InExecute(uint32_t event, int state, qor::taapi::IJob* job) {
    {
        SessionLock guard(m_lock);
        // OnTime measures the idle time from here, so each sent request postpones the lazy
        // disconnect.
        m_tLastExec = Now();
    }
    XLOG(XLOG_INFO, 0, "CQORSession InExecute Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()), static_cast<int>(event), state, static_cast<void*>(job));
    if (job) {
        job->Execute();
        if (event == SE_RUN_QUEUED) job->Release();
    }
    return SetLastError(0), 0;
}

int CQORSession::RevcJob(uint32_t event, int state, qor::taapi::IJob* job) {
    XLOG(XLOG_INFO, 0, "CQORSession RevcJob Session=%p,Client=%p,Event=%d,State=%d,Job=%p", static_cast<void*>(this),
         static_cast<void*>(m_pClient.load()), static_cast<int>(event), state, static_cast<void*>(job));
    Deliver(event, job);
    return SetLastError(0), 0;
}

int CQORSession::InNotify(uint32_t event, int state, qor::taapi::IJob* job) {
    const bool notice = event == 8 || event == 9 || event == 15 || event == 18 || event == 20;
    XLOG(notice ? XLOG_NOTICE : XLOG_INFO, 0, "CQORSession InNotify Session=%p,Client=%p,Event=%d,State=%d,Job=%p",
         static_cast<void*>(this), static_cast<void*>(m_pClient.load()), static_cast<int>(event), state,
         static_cast<void*>(job));
    // After an earlier login a new connection is announced as SE_RECONNECTED, so the consumer can
    // tell it from the first one.
    Deliver(event == SE_CONNECTED && m_bHasLoggedIn ? SE_RECONNECTED : event, job);
    return SetLastError(0), 0;
}

int CQORSession::OnSessionLoginSuccess(uint32_t, int, qor::taapi::IJob*) {
    for (IEventHook* hook : HookSnapshot()) {
        XLOG(XLOG_INFO, 0, "CQORSession OnSessionLoginSuccess Point=%p,Name=%s", static_cast<void*>(hook),
             hook->GetHookName());
        hook->OnSessionLoginSuccess(this);
    }
    return SetLastError(0), 0;
}

void CQORSession::Deliver(uint32_t event, qor::taapi::IJob* job) {
    // The record lives on the stack for the length of this call, so a hook must not keep its
    // address.
    EventRecord record{static_cast<int>(event), this, job};
    OnJobEvent(&record);
}

int CQORSession::OnJobEvent(EventRecord* event) {
    if (!event || m_bBackground) return 0;
    const uint32_t type = static_cast<uint32_t>(event->type);
    qor::taapi::IJob* job = event->job;
    if (type == SE_JOB_RECEIVED || type == SE_CLOSED || type == SE_PUSH) {
        const std::vector<IEventHook*> hooks = HookSnapshot();
        // Receive hooks run in the reverse order of the send hooks, so the last to see a request
        // is the first to see its answer. One that returns 1 swallows the event: no message is
        // queued, no timeout counted and nobody woken.
        for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
            if ((*it)->OnRecvAfter(this, event) != 1) continue;
            XLOG(XLOG_INFO, 0, "OnRecvAfter Ret Stop Point=%p,HookName=%s,pIJob=%p", static_cast<void*>(*it),
                 (*it)->GetHookName(), static_cast<void*>(job));
            return 0;
        }
    }
    uint32_t errType = 0, errCode = 0;
    if (job) {
        job->Get("ErrType", &errType);
        job->Get("ErrCode", &errCode);
    }
    bool dormant = false;
    uint16_t tag;
    {
        SessionLock guard(m_lock);
        // Counts timeouts in a row. With a limit of 3, two timeouts, an answer and another timeout
        // leave the count at 1, while three without a break make the session dormant. Any other
        // event that gets this far resets the count, even one without a job.
        if (errType == 7 && errCode == 10001) {
            if (++m_nTimeOutCount >= m_nTimeOutLimit) {
                XLOG(XLOG_WARN, 0, "[Connect]连接服务器失败 E_DisCon Client=%p;ClusterID=%s,SessionName=%s 次数=%d",
                     static_cast<void*>(m_pClient.load()), m_clusterId.c_str(), m_szSessionName, m_nTimeOutCount);
                dormant = true;
            }
        } else {
            m_nTimeOutCount = 0;
        }
        tag = m_nPushQueueTag;
    }
    if (dormant) Post(SE_DORMANT, job);
    // A non-zero tag keeps messages in the session's own queue, read through its GetMsg; with tag
    // 0 they go to the manager's. Each queue takes its own job reference.
    if (tag != 0) {
        SessionLock guard(m_lock);
        if (job) job->Set("AddRef");
        m_messages.push_back({static_cast<int>(type), job});
    } else if (m_pManager) {
        m_pManager->PostMsg(this, static_cast<int>(type), job);
    }
    if (m_pManager && m_pManager->IsStopping()) return 0;
    // The registration is checked before the notifier lock is taken: the manager drops a
    // session's notifier under its own lock, so the notifier lock must never be held while waiting
    // for the manager's.
    const bool registered = m_pManager && m_pManager->GetSession(m_szSessionName) == this;
    std::lock_guard<std::recursive_mutex> notify(m_notifyLock);
    if (tag == 1 && !m_pNotifier) return 0;
    // Called under the notifier lock, so DelIMsgNotify waits for a call in progress. The message
    // is already queued at this point, so a woken consumer finds it.
    if (registered && m_pNotifier) m_pNotifier->Notify();
    return 0;
}

int CQORSession::GetMsg(int* event, qor::taapi::IJob** job) {
    SessionLock guard(m_lock);
    if (m_messages.empty()) return 0;
    const Message m = m_messages.front();
    m_messages.pop_front();
    if (event) *event = m.event;
    // The queue's reference passes to the caller with the job, or is released here if no job
    // pointer was given.
    if (job)
        *job = m.job;
    else if (m.job)
        m.job->Release();
    return 1;
}

size_t CQORSession::QueuedMessages() {
    SessionLock guard(m_lock);
    return m_messages.size();
}

int CQORSession::AddSessionEventHook(IEventHook* hook) {
    if (!hook) return 0;
    SessionLock guard(m_lock);
    for (IEventHook* h : m_hooks)
        if (h == hook) return 0;
    size_t pos = m_hooks.size();
    for (size_t i = 0; i < m_hooks.size(); ++i) {
        // The new hook goes before the first one whose type is exactly one higher, otherwise to
        // the end. Type 2 added to types 1, 3 gives 1, 2, 3, but type 1 added to a lone 3 gives 3,
        // 1. Null and repeated hooks are ignored.
        if (m_hooks[i]->GetHookType() == hook->GetHookType() + 1) {
            pos = i;
            break;
        }
    }
    m_hooks.insert(m_hooks.begin() + static_cast<std::ptrdiff_t>(pos), hook);
    XLOG(XLOG_NOTICE, 0, "CQORSession AddSessionEventHook Session=%p,Client=%p,HookName=%s,HookPoint=%p,Post=%d,Type=%d,Num=%d",
         static_cast<void*>(this), static_cast<void*>(m_pClient.load()), hook->GetHookName(), static_cast<void*>(hook),
         static_cast<int>(pos), hook->GetHookType(), static_cast<int>(m_hooks.size()));
    return 0;
}

// The hook is taken off the list but not deleted. A loop over an earlier snapshot may still call
// it, so its owner has to keep it alive until such calls have ended.
int CQORSession::RemoveSessionEventHook(IEventHook* hook) {
    SessionLock guard(m_lock);
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it) {
        if (*it == hook) {
            m_hooks.erase(it);
            break;
        }
    }
    return 0;
}

int CQORSession::RemoveAllSessionEventHooks() {
    SessionLock guard(m_lock);
    m_hooks.clear();
    return 0;
}

}  // namespace qor::mobile
