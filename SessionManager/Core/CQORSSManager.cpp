/*
 * Brings the engine up and down, keeps sessions by name and hands completed jobs to the session
 * that owns their client. A completion enters through the engine's callback, is taken off the
 * default queue, matched to a session by client pointer, turned into a session event by class name
 * and posted there. What sessions send back through PostMsg waits in one deque until GetMsg takes
 * it. The registry, the retired list, the messages and the hooks share one recursive lock, which
 * is given up before a session's exit or event runs. Init must succeed before sessions are made,
 * because a session copies the engine pointer when it is constructed.
 */
#include "SessionManager/Core/CQORSSManager.h"

#include <cstring>

#include "SessionManager/Core/CQORSession.h"
#include "clib/XLog.h"
#include "ctp/CTAClientCTP.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "tcapi/TcapiFamilies.h"

namespace qor::mobile {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The protocol families are bound once per process, before the first engine is made.
void BindFamiliesOnce() {
    // The initialiser of a function-local static runs once even when threads race here, so a later
    // Init finds the families bound and skips the work.
    static const bool bound = [] {
        const bool families = TcapiBindFamilies();
        CTAClientCTP::Register();
        return families;
    }();
    (void)bound;
}

struct ClassEvent {
    const char* className;
    uint32_t event;
};

// Names are compared whole. A class missing from this table becomes SE_JOB_RECEIVED, so a new job
// class needs a row only if its completion is more than an ordinary answer.
constexpr ClassEvent kClassEvents[] = {
    {"CTAJob_Time", SE_TIMER},          {"CTAJob_OpenEx", SE_OPEN_DONE}, {"CTAJob_Open", SE_OPEN_DONE},
    {"CTAJob_Closed", SE_CLOSED},       {"CTAJob_CloseEx", SE_NONE},     {"CTAJob_Close", SE_NONE},
    {"CTAJob_PushingX7ByRoute", SE_PUSH}, {"CTAJob_PushingX7ByRoam", SE_PUSH}, {"CTAJob_PushingX7ByChain", SE_PUSH},
};

}  // namespace

CQORSSManager::CQORSSManager(IAppCore* core) : m_pIAppCore(core) {}

CQORSSManager::~CQORSSManager() { Uninit(); }

uint32_t CQORSSManager::EventOfJob(const char* className, uint32_t pushType) {
    for (const ClassEvent& row : kClassEvents) {
        if (!className || std::strcmp(row.className, className) != 0) continue;
        // The push type matters for push rows alone: CTAJob_PushingX7ByRoam with 102 gives
        // SE_KICKOUT and with 5 gives SE_PUSH, while CTAJob_Time with 102 stays SE_TIMER.
        if (row.event == SE_PUSH && pushType == 102) return SE_KICKOUT;
        return row.event;
    }
    return SE_JOB_RECEIVED;
}

int CQORSSManager::SetOpt(const char* key, ...) {
    va_list args;
    va_start(args, key);
    // The argument is read for this key alone and must be an int. Before Init there is no engine,
    // and the level is dropped while the call still returns 0.
    if (key && std::strcmp(key, "SetLogLevel") == 0 && m_pEngine) m_pEngine->Set("LogLv", va_arg(args, int));
    va_end(args);
    return 0;
}

int CQORSSManager::GetOpt(const char* key, ...) {
    va_list args;
    va_start(args, key);
    if (key && std::strcmp(key, "RSManager") == 0) {
        auto** out = va_arg(args, ISysRSManager**);
        CSysRSManager* rsm = nullptr;
        if (m_pEngine) m_pEngine->Get("RSManager", &rsm);
        if (out) *out = rsm;
    } else if (key && std::strcmp(key, "GetBestHost") == 0) {
        const int cluster = va_arg(args, int);
        int* host = va_arg(args, int*);
        int found = 0;
        GetBestHost(cluster, &found, true);
        if (host) *host = found;
    }
    va_end(args);
    return 0;
}

// Taken before the manager's lock, never under it: the data model makes a configuration under its
// own lock, and holds that lock while a new service registers its hooks with the manager.
ILocalCfg* CQORSSManager::DataCacheCfg() {
    return m_pIAppCore ? m_pIAppCore->GetLocalCfg("datacache.json", CfgType_Json, m_pIAppCore->GetTmpPath(), 0)
                       : nullptr;
}

int CQORSSManager::Init(const char* engineXml) {
    BindFamiliesOnce();
    // Makes this manager's language object the current one; Uninit takes it back, but only if no
    // other object has replaced it.
    CMLangMngr::SetCurrent(&m_lang, 0, "tcapi", 10240);
    const std::string xml = engineXml ? engineXml : "";
    const char* root = m_pIAppCore ? m_pIAppCore->GetRootPath() : "";
    m_pEngine = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), root, "");
    if (!m_pEngine) return m_nLastResult = 10;
    char message[128] = {};
    // A failed start takes the full shutdown road, so m_pEngine is null again and the caller gets
    // 11 with the engine's message in the log.
    if (!m_pEngine->StartupEx(message, sizeof(message))) {
        XLOG(XLOG_ERR, 11, "%s", message);
        ShutdownEngine();
        return m_nLastResult = 11;
    }
    return AttachEngine(m_pEngine);
}

int CQORSSManager::AttachEngine(qor::taapi::IEngine* engine) {
    m_pEngine = engine;
    m_pEngine->Set("JobNotify", &CQORSSManager::OnJobNotify, static_cast<void*>(this));
    m_pJobQueue = m_pEngine->QueryJobQueue(nullptr);
    if (!m_pJobQueue) {
        ShutdownEngine();
        return m_nLastResult = 11;
    }
    m_pSyncQueue = m_pEngine->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
    if (!m_pSyncQueue) {
        // Released and cleared by hand here, because ShutdownEngine releases whatever queue
        // pointer is still set and must not release this one twice.
        m_pJobQueue->Release();
        m_pJobQueue = nullptr;
        ShutdownEngine();
        return m_nLastResult = 11;
    }
    ILocalCfg* cache = DataCacheCfg();
    Lock guard(m_lock);
    m_bestHosts.Load(cache);
    return m_nLastResult = 0;
}

// Queues go before the engine that made them. Pass true when ShutDown and ClearupEx have already
// run, as Uninit does; without an engine the call does nothing, so it can be repeated.
void CQORSSManager::ShutdownEngine(bool stopped) {
    if (!m_pEngine) return;
    if (m_pSyncQueue) m_pSyncQueue->Release();
    if (m_pJobQueue) m_pJobQueue->Release();
    m_pSyncQueue = m_pJobQueue = nullptr;
    if (!stopped) {
        m_pEngine->ShutDown(5);
        m_pEngine->ClearupEx();
    }
    m_pEngine->Release();
    m_pEngine = nullptr;
}

void CQORSSManager::Uninit() {
    std::map<std::string, CQORSession*> sessions;
    std::deque<Message> messages;
    {
        Lock guard(m_lock);
        // The swap moves the registry's references into the local map, so lookups find no session
        // from here on, and a second Uninit, such as the destructor's, has none left to end. The
        // references are given back at the bottom.
        sessions.swap(m_byName);
        messages.swap(m_messages);
    }
    // Sessions are called with the manager lock released: their exit delivers messages that come
    // back to PostMsg.
    for (auto& [name, session] : sessions)
        if (session->GetState() != SS_EXITING) session->Exit(0);
    // Exits may have queued more messages meanwhile.
    auto releaseMessages = [this](std::deque<Message>& taken) {
        {
            Lock guard(m_lock);
            for (Message& m : m_messages) taken.push_back(m);
            m_messages.clear();
        }
        for (Message& m : taken)
            if (m.job) m.job->Release();
        taken.clear();
    };
    releaseMessages(messages);
    // Clients and jobs live in the engine's pools: every session lets go of them after the engine
    // has stopped and before its last reference goes, whoever still holds the session.
    if (m_pEngine) {
        m_pEngine->ShutDown(5);
        m_pEngine->ClearupEx();
        // An IO thread that was handing a late answer over until the engine stopped, and the
        // clean-up's own deliveries, queued messages whose jobs must go while the pools are there.
        releaseMessages(messages);
    }
    std::vector<CQORSession*> retired;
    {
        Lock guard(m_lock);
        retired.swap(m_retired);
    }
    for (auto& [name, session] : sessions) session->DropEngineObjects();
    for (CQORSession* session : retired) session->DropEngineObjects();
    ShutdownEngine(true);
    for (CQORSession* session : retired) session->Release();
    for (auto& [name, session] : sessions) {
        // Someone else may hold the session beyond this point; with its hooks taken off first it
        // has none left to call.
        session->RemoveAllSessionEventHooks();
        session->Release();
    }
    if (CMLangMngr::GetCurrent() == &m_lang) CMLangMngr::SetCurrent(nullptr, 0, nullptr, 10240);
}

ISession* CQORSSManager::CreateSession(const char* name, bool withGlobalHooks) {
    if (!name) return nullptr;
    Lock guard(m_lock);
    auto it = m_byName.find(name);
    // An existing name gives back the existing session, and withGlobalHooks is then ignored. The
    // pointer is borrowed from the registry: a caller that keeps it needs its own AddRef.
    if (it != m_byName.end()) return it->second;
    auto* session = new CQORSession(this, name, m_pIAppCore);
    session->AddRef();
    m_byName.emplace(name, session);
    if (withGlobalHooks)
        for (IEventHook* hook : m_hooks) session->AddSessionEventHook(hook);
    XLOG(XLOG_WARN, 0, "CreateSession Session=%p,SessionName=%s; Client=%p", static_cast<void*>(session), name,
         static_cast<void*>(session->GetClient()));
    return session;
}

int CQORSSManager::DestroySession(const char* name) {
    XLOG(XLOG_WARN, 0, "DestroySession SessionName=%s", name ? name : "");
    CQORSession* session = nullptr;
    {
        Lock guard(m_lock);
        auto it = name ? m_byName.find(name) : m_byName.end();
        if (it == m_byName.end()) return 0;
        session = it->second;
        // Erased before Exit(1) below, whose own RemoveSession call then finds nothing and leaves
        // the reference alone. That reference now belongs to this method, which passes it to
        // Retire.
        m_byName.erase(it);
        session->SetOpt("DelIMsgNotify");
    }
    // Exit runs with the manager lock released (lock order: the session's actions reach the
    // manager for its queue and registry).
    if (session->GetState() != SS_EXITING) session->Exit(1);
    int event = 0;
    qor::taapi::IJob* job = nullptr;
    // Drains the session's own queue, whose messages each hold a job reference. Its records in the
    // manager's deque are dropped later by GetMsg.
    while (session->GetMsg(&event, &job))
        if (job) job->Release();
    XLOG(XLOG_NOTICE, 0, "DestroySession Session=%p,SessionName=%s; Client=%p", static_cast<void*>(session),
         name, static_cast<void*>(session->GetClient()));
    Retire(session);
    return 0;
}

// Sweeps first, then decides about the new session. A count of 1 means only the manager holds it:
// a session arriving with 3 is parked in m_retired, and the first later call that finds it at 1
// releases it. One arriving with 1 is released at once.
void CQORSSManager::Retire(CQORSession* session) {
    std::vector<CQORSession*> done;
    {
        Lock guard(m_lock);
        for (auto it = m_retired.begin(); it != m_retired.end();) {
            if ((*it)->RefCount() == 1) {
                done.push_back(*it);
                it = m_retired.erase(it);
            } else {
                ++it;
            }
        }
        if (session && session->RefCount() > 1) {
            m_retired.push_back(session);
            session = nullptr;
        }
    }
    if (session) done.push_back(session);
    // Done after the lock is released, because the last Release runs the session's destructor.
    for (CQORSession* s : done) s->Release();
}

int CQORSSManager::RemoveSession(ISession* session) {
    CQORSession* removed = nullptr;
    {
        Lock guard(m_lock);
        for (auto it = m_byName.begin(); it != m_byName.end(); ++it) {
            if (it->second != session) continue;
            removed = it->second;
            m_byName.erase(it);
            break;
        }
    }
    if (!removed) return 0;
    removed->SetOpt("DelIMsgNotify");
    Retire(removed);
    return 0;
}

ISession* CQORSSManager::GetSession(const char* name) {
    Lock guard(m_lock);
    auto it = name ? m_byName.find(name) : m_byName.end();
    return it == m_byName.end() ? nullptr : it->second;
}

ISession* CQORSSManager::GetSessionByClient(qor::taapi::IClient* client) {
    Lock guard(m_lock);
    // A null client matches nothing, even though a session without a client also reports null.
    for (auto& [name, session] : m_byName)
        if (client && session->GetClient() == client) return session;
    return nullptr;
}

bool CQORSSManager::IsRegistered(ISession* session) {
    Lock guard(m_lock);
    // Compares addresses and never follows the argument, so a queued pointer to a session that is
    // already gone can be asked about.
    for (auto& [name, s] : m_byName)
        if (s == session) return true;
    return false;
}

int CQORSSManager::GetMsg(ISession** session, int* event, qor::taapi::IJob** job) {
    for (;;) {
        Message m;
        {
            Lock guard(m_lock);
            if (m_messages.empty()) return 0;
            m = m_messages.front();
            m_messages.pop_front();
        }
        if (!IsRegistered(m.session)) {
            if (m.job) m.job->Release();
            continue;
        }
        if (session) *session = m.session;
        // The reference PostMsg took goes to the caller together with the job. A caller that
        // passes no job pointer has it released here instead.
        if (event) *event = m.event;
        if (job)
            *job = m.job;
        else if (m.job)
            m.job->Release();
        return 1;
    }
}

int CQORSSManager::PostMsg(ISession* session, int event, qor::taapi::IJob* job) {
    Lock guard(m_lock);
    // The queued record holds its own reference, since RouteCompletedJob releases the job as soon
    // as the event has been handled.
    if (job) job->Set("AddRef");
    m_messages.push_back({event, session, job});
    return 0;
}

size_t CQORSSManager::QueuedMessages() {
    Lock guard(m_lock);
    return m_messages.size();
}

int CQORSSManager::AddEventHook(IEventHook* hook) {
    Lock guard(m_lock);
    for (IEventHook* h : m_hooks)
        if (h == hook) return 0;
    m_hooks.push_back(hook);
    // Sessions made later take the hook from m_hooks in CreateSession, and those already
    // registered get it here.
    for (auto& [name, session] : m_byName) session->AddSessionEventHook(hook);
    return 0;
}

int CQORSSManager::RemoveEventHook(IEventHook* hook) {
    Lock guard(m_lock);
    for (auto& [name, session] : m_byName) session->RemoveSessionEventHook(hook);
    for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it) {
        if (*it == hook) {
            m_hooks.erase(it);
            break;
        }
    }
    return 0;
}

void CQORSSManager::NetworkStatus(int* type, std::string* name) {
    char text[64] = {};
    *type = 0;
    // The length 63 leaves the last byte of the zeroed buffer as terminator. Without a core the
    // answer is type 0 and the name "Default".
    if (m_pIAppCore) m_pIAppCore->GetOpt("GetNetworkStatus", type, text, 63);
    *name = text[0] ? text : "Default";
}

void CQORSSManager::SetBestHost(int clusterId, int hostId) {
    int type;
    std::string name;
    NetworkStatus(&type, &name);
    ILocalCfg* cache = DataCacheCfg();
    Lock guard(m_lock);
    m_bestHosts.SetBestHost(cache, clusterId, hostId, type, name, CQORSession::Now());
}

int CQORSSManager::GetBestHost(int clusterId, int* hostId, bool recent) {
    int type;
    std::string name;
    NetworkStatus(&type, &name);
    Lock guard(m_lock);
    return m_bestHosts.GetBestHost(clusterId, hostId, recent, type, name, CQORSession::Now());
}

void CQORSSManager::OnJobNotify(void* data) { static_cast<CQORSSManager*>(data)->RouteCompletedJob(); }

void CQORSSManager::RouteCompletedJob() {
    // After Stop, or without a queue, the completed job is left where it is.
    if (m_bStopping || !m_pJobQueue) return;
    int lastError = 0;
    qor::taapi::IJob* job = m_pJobQueue->GetCompletedJob(1, &lastError);
    XLOG(XLOG_INFO, 0, "MSG pIJob =%p,dwLastError=%d", static_cast<void*>(job), lastError);
    if (!job) return;
    qor::taapi::IClient* client = nullptr;
    const char* cls = nullptr;
    job->Get("Client", &client);
    job->Get("ObjClsName", &cls);
    CQORSession* session = nullptr;
    {
        Lock guard(m_lock);
        session = static_cast<CQORSession*>(GetSessionByClient(client));
        // The reference is taken under the same lock as the lookup, so a DestroySession on another
        // thread cannot free the session while it handles the job. The nested lookup locks again,
        // which needs the recursive mutex.
        if (session) session->AddRef();
    }
    if (!cls || std::strcmp(cls, "CTAJob_Time") != 0)
        XLOG(XLOG_INFO, 0, "MSG QORSession=%p;Client=%p;ObjClsName=%s", static_cast<void*>(session),
             static_cast<void*>(client), cls ? cls : "");
    uint32_t errType = 0, errCode = 0;
    const char* errInfo = nullptr;
    job->Get("ErrType", &errType);
    job->Get("ErrCode", &errCode);
    job->Get("ErrInfo", &errInfo);
    if (errType != 0 || errCode != 0)
        XLOG(XLOG_ERR, 0, "JobError QORSession=%p;Client=%p;pIJob=%p;ObjClsName=%s,ErrType=%d,ErrCode=%d,ErrInfo=%s",
             static_cast<void*>(session), static_cast<void*>(client), static_cast<void*>(job), cls ? cls : "",
             static_cast<int>(errType), static_cast<int>(errCode), errInfo ? errInfo : "");
    if (session) OnJobComplete(session, job);
    job->Release();
    if (session) session->Release();
}

void CQORSSManager::OnJobComplete(CQORSession* session, qor::taapi::IJob* job) {
    const char* cls = nullptr;
    job->Get("ObjClsName", &cls);
    uint32_t pushType = 0;
    // The first 18 characters are the common prefix of the three push classes in kClassEvents; for
    // other classes pushType stays 0.
    if (cls && std::strncmp(cls, "CTAJob_PushingX7By", 18) == 0) job->Get("PushType", &pushType);
    const uint32_t event = EventOfJob(cls, pushType);
    if (event == SE_KICKOUT || event == SE_PUSH) {
        XLOG(XLOG_NOTICE, 0, "Event Push Client=%p;Event=%d;Satte=%d,ObjClsName=%s",
             static_cast<void*>(session->GetClient()), static_cast<int>(event), session->GetState(), cls);
        job->Set("JobType", 5u);
    }
    // Timer ticks go straight to OnTime and bypass the state machine, and OnTime may execute the
    // same job again.
    if (event == SE_TIMER) {
        session->OnTime(job);
        return;
    }
    XLOG(XLOG_INFO, 0, "Event Client=%p;Event=%d;Satte=%d,ObjClsName=%s", static_cast<void*>(session->GetClient()),
         static_cast<int>(event), session->GetState(), cls ? cls : "");
    if (event == SE_CLOSED) {
        char cluster[33] = {};
        char host[16] = {};
        session->GetOpt("ClusterID", cluster, 32);
        session->GetOpt("HostID", host, 15);
        XLOG(XLOG_WARN, 0, "[Connect]网络断开(SessionName=%s,Cluster=%s,HostID=%d);", session->GetSessionName(), cluster,
             std::atoi(host));
    }
    session->Post(event, job);
}

}  // namespace qor::mobile
