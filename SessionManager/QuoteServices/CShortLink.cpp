/*
 * Runs one job at a time on a connection of its own and carries the result back to the job it was
 * copied from. The owner creates a copy, then either sends it at once with SendJob or leaves it
 * with SetPendingJob until the connection event arrives. Answers, connection failures and
 * disconnects all come in through Notify and OnMessage and end in FinishAnswer, which copies the
 * outcome to the main job and delivers it on the main session. The pending and main jobs, the
 * flags and m_self are shared between threads and change under m_lock, while jobs are executed and
 * delivered outside it.
 */
#include "SessionManager/QuoteServices/CShortLink.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "SessionManager/QuoteServices/CMoreLinkSvc.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "clib/XLog.h"

namespace qor::mobile {

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr int kConnOptionShortLink = 64;
constexpr int kWorking = 5;
enum : int { kLinkExitDone = 9, kLinkAnswered = 16, kLinkConnected = 18, kLinkReconnected = 19, kLinkConnectFailed = 20 };

// Field n (from 1) of a ";"-separated text.
std::string Field(const std::string& text, int n) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = text.find(';', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return text.substr(start, text.find(';', start) - start);
}

}  // namespace

// Copies the fields that address a request according to the job's class; a class not named here
// gets its Body alone.
void CopyJobRequest(qor::taapi::IJob* from, qor::taapi::IJob* to) {
    const quotejobs::BodyView body = quotejobs::Body(from);
    const std::string cls = quotejobs::Text(from, "ObjClsName");
    if (cls == "CTAJob_Redirect") {
        to->Set("Target", quotejobs::Int(from, "Target"));
        to->Set("ReqNo", quotejobs::Int(from, "ReqNo"));
    } else if (cls == "CTAJob_InetTQL") {
        to->Set("Name", quotejobs::Text(from, "Name").c_str());
    }
    to->Set("Body", body.data, static_cast<int>(body.length));
}

// Either ErrType or ErrCode being nonzero marks a failure. The error fields are then copied and
// the body is emptied, so no request bytes are left to be read as an answer.
void CopyJobAnswer(qor::taapi::IJob* from, qor::taapi::IJob* to) {
    const int errType = quotejobs::Int(from, "ErrType"), errCode = quotejobs::Int(from, "ErrCode");
    if (errType != 0 || errCode != 0) {
        quotejobs::BodyView none;
        to->Set("ErrInfo", quotejobs::Text(from, "ErrInfo").c_str());
        to->Set("ErrCode", errCode);
        to->Set("ErrType", errType);
        to->Set("Body", none.data, 0);
        return;
    }
    const quotejobs::BodyView body = quotejobs::Body(from);
    to->Set("Body", body.data, static_cast<int>(body.length));
}

CShortLink::CShortLink(CMoreLinkSvc* owner, IAppCore* core, std::string name, std::string clusterId,
                       std::string hostId, int64_t)
    : m_owner(owner), m_pCore(core), m_name(std::move(name)), m_clusterId(std::move(clusterId)),
      m_hostId(std::move(hostId)) {
    XLOG(XLOG_INFO, 0, "CMoreLinkSvc  CShortLink");
}

// The order matters: a pending job is answered first, then the session stops notifying this
// object, then the reference goes back, and last the manager destroys the session by name. The
// name is copied beforehand because it comes from the session.
CShortLink::~CShortLink() {
    XLOG(XLOG_INFO, 0, "CMoreLinkSvc  CShortLink~");
    if (!m_pSession) return;
    SendErrorAns("处理异常,对象析构");
    ISessionManager* manager = m_pCore ? m_pCore->GetSessionManager() : nullptr;
    const std::string name = m_pSession->GetSessionName() ? m_pSession->GetSessionName() : "";
    m_pSession->SetOpt("DelIMsgNotify");
    m_pSession->Release();
    m_pSession = nullptr;
    if (manager) manager->DestroySession(name.c_str());
}

// Sets up the session and its options without connecting; StartConnect does that. Once it has
// succeeded, further calls return true and change nothing. After a failed Init m_bOpened stays
// false, so the next call tries again and replaces the session left from the failed one.
bool CShortLink::CreateLink(int index, int lazyTimeOut, bool balance, bool useOpenEx) {
    Guard guard(m_lock);
    if (m_bOpened) return true;
    m_nIndex = index;
    m_bBalance = balance;
    char name[48];
    if (balance) std::snprintf(name, sizeof name, "ShortLink_Balance");
    else std::snprintf(name, sizeof name, "XXXXXX_ShortLink_%d", index);
    ISessionManager* manager = m_pCore ? m_pCore->GetSessionManager() : nullptr;
    // The manager lends its session; the link keeps a reference of its own.
    ISession* session = manager ? manager->CreateSession(name, true) : nullptr;
    // The new session is referenced before the old one is released, since the manager may return
    // the same object for the same name.
    if (session) session->AddRef();
    if (m_pSession) m_pSession->Release();
    m_pSession = session;
    if (!session) return false;
    session->SetOpt("OpenJobName", balance || useOpenEx ? "CTAJob_OpenEx" : "CTAJob_Open");
    session->SetOpt("LazyTimeOut", balance ? 3 : lazyTimeOut);
    session->SetOpt("UseJobCache", 0);
    session->SetOpt("PushQueueTag", 1);
    const char* machine = m_pCore->GetAppInfo() ? m_pCore->GetAppInfo()->GetMachineInfo() : "";
    // Takes the fourteenth field of the machine text, cut to 31 characters.
    const std::string field = Field(machine ? machine : "", 14).substr(0, 31);
    session->SetOpt("ClientInfo", "ShortLink", m_pCore->GetDeviceName(), 44, field.c_str(), 0, "", "", "", 0);
    const int initialised = session->Init(this, kConnOptionShortLink, m_clusterId.c_str());
    if (balance) {
        session->SetOpt("UseBalance", 1);
        XLOG(XLOG_INFO, 0, "CShortLink 创建短链接均衡链接(Name=%s,ClusterID=%s,HostID=%s,ShortPoint=%p,SessionPoint=%p)",
             m_name.c_str(), m_clusterId.c_str(), m_hostId.c_str(), static_cast<void*>(this), static_cast<void*>(session));
    } else {
        if (!initialised) {
            XLOG(XLOG_NOTICE, 0, "CShortLink 创建短链接失败(Name=%s,ClusterID=%s,HostID=%s,ShortPoint=%p,SessionPoint=%p)",
                 m_name.c_str(), m_clusterId.c_str(), m_hostId.c_str(), static_cast<void*>(this),
                 static_cast<void*>(session));
            return false;
        }
        session->SetOpt("ShortLink", 1);
        if (qor::taapi::IClient* client = session->GetClient()) client->Set("HaveBalance", 0);
        session->SetOpt("HostID", m_hostId.c_str());
        XLOG(XLOG_INFO, 0, "CShortLink 创建短链接(Name=%s,ClusterID=%s,HostID=%s,ShortPoint=%p,SessionPoint=%p)",
             m_name.c_str(), m_clusterId.c_str(), m_hostId.c_str(), static_cast<void*>(this), static_cast<void*>(session));
    }
    m_bOpened = true;
    m_bConnectPending = false;
    return true;
}

// Creates a job of the main job's class on this link's session and clears what the last job left
// behind. The content is not copied yet; SetPendingJob does that. If no job can be created, the
// busy mark is dropped so that the link can be chosen again.
qor::taapi::IJob* CShortLink::CreateJobCopy(qor::taapi::IJob* main, int64_t now) {
    Guard guard(m_lock);
    const std::string cls = quotejobs::Text(main, "ObjClsName");
    qor::taapi::IJob* copy = m_pSession ? m_pSession->CreateJob(cls.c_str(), 5, this) : nullptr;
    if (!copy) {
        m_bBusy = false;
        return nullptr;
    }
    XLOG(XLOG_INFO, 0, "CShortLink 创建短链接任务: Job=%p,ShortPoint=%p,SessionPoint=%p", static_cast<void*>(copy),
         static_cast<void*>(this), static_cast<void*>(m_pSession));
    if (cls == "CTAJob_Redirect") copy->Set("NoTouch", 1);
    m_bSending = false;
    if (m_pPending) m_pPending->Release(), m_pPending = nullptr;
    if (m_pMain) m_pMain->Release(), m_pMain = nullptr;
    m_tLastUse = now;
    return copy;
}

// Makes copy and main the link's current pair. Used alone, it leaves the copy to be sent when the
// connection event comes.
void CShortLink::SetPendingJob(qor::taapi::IJob* copy, qor::taapi::IJob* main) {
    bool stale;
    {
        Guard guard(m_lock);
        stale = m_pPending != nullptr;
    }
    // An earlier job that is still pending gets an error answer before it is replaced. This runs
    // outside the lock because it delivers a job.
    if (stale) SendErrorAns("状态异常,清理应答");
    // The content must be complete before the pair is stored: from then on a connection event may
    // execute the copy.
    CopyJobRequest(main, copy);
    XLOG(XLOG_INFO, 0, "CShortLink 缓存请求 m_pIJobPending = %p,JobOrg= %p ", static_cast<void*>(copy),
         static_cast<void*>(main));
    Guard guard(m_lock);
    // The link takes its own references to both jobs, which FinishAnswer gives back.
    copy->Set("AddRef");
    main->Set("AddRef");
    if (m_pPending) m_pPending->Release();
    if (m_pMain) m_pMain->Release();
    m_pPending = copy;
    m_pMain = main;
}

void CShortLink::SendJob(qor::taapi::IJob* copy, qor::taapi::IJob* main) {
    SetPendingJob(copy, main);
    ISession* session;
    {
        Guard guard(m_lock);
        // Set after SetPendingJob, because an error answer given there looks at this flag to
        // decide whether the link becomes free.
        m_bSending = true;
        session = m_pSession;
        // The extra reference keeps the session alive while the copy is executed without the lock.
        if (session) session->AddRef();
    }
    if (!session) return;
    // Sent on the link's own connection directly: the session's hooks already saw the main job.
    copy->Execute();
    session->Release();
}

// Ends the pending job with an error text by filling in the copy and passing it to FinishAnswer.
// Does nothing when no job is pending, so callers need not check.
void CShortLink::SendErrorAns(const char* text) {
    qor::taapi::IJob* pending;
    void* main = nullptr;
    {
        Guard guard(m_lock);
        pending = m_pPending;
        if (!pending) return;
        // FinishAnswer releases the link's reference, so one more is needed to use the job until
        // the end of this call.
        pending->Set("AddRef");
        main = m_pMain;
    }
    XLOG(XLOG_WARN, 0, "CShortLink 错误应答(ClusterID=%s,HostID=%s,ShortPoint=%p,JobPending=%p,JobOrg=%p)",
         m_clusterId.c_str(), m_hostId.c_str(), static_cast<void*>(this), static_cast<void*>(pending), main);
    quotejobs::BodyView none;
    pending->Set("ErrInfo", text);
    // A nonzero ErrType makes CopyJobAnswer take its error branch for the main job.
    pending->Set("ErrType", 101);
    pending->Set("ErrCode", 20004);
    pending->Set("Body", none.data, 0);
    FinishAnswer(pending, false);
    pending->Release();
}

// The common end of each job, good or failed: takes the pair off the link, tells the owner,
// answers the main job and frees the link.
void CShortLink::FinishAnswer(qor::taapi::IJob* answered, bool normal) {
    qor::taapi::IJob *pending, *main;
    {
        Guard guard(m_lock);
        // Taking both pointers under the lock means that when an answer and a disconnect meet,
        // only the first caller finds the jobs; the second delivers nothing.
        pending = std::exchange(m_pPending, nullptr);
        main = std::exchange(m_pMain, nullptr);
    }
    // A failed copy gets no answer of its own through the service, so the service is told here.
    // The service's hold on this link may be the last one: it goes when this call returns.
    const std::shared_ptr<CShortLink> known = pending && m_owner ? m_owner->ForgetLinkJob(pending) : nullptr;
    if (main && answered) {
        // Without a main session the main job is not delivered, but its reference is still
        // released below.
        if (ISession* session = m_owner ? m_owner->AcquireMainSession() : nullptr) {
            CopyJobAnswer(answered, main);
            quotejobs::Deliver(session, main);
            session->Release();
        }
    }
    if (pending) pending->Release();
    if (main) main->Release();
    std::shared_ptr<CShortLink> self;  // released after the lock: the job it kept the link for is done
    // Declared after self, so it is destroyed first: m_lock is unlocked before self can end the
    // link that contains it.
    Guard guard(m_lock);
    self = std::move(m_self);
    // A normal answer clears both flags. After an error the link becomes free only if the job had
    // not been sent yet; with m_bSending set, both flags stay as they are.
    if (normal) {
        m_bSending = m_bBusy = false;
    } else if (!m_bSending) {
        m_bBusy = false;
    }
}

void CShortLink::SetBusy(bool busy, int64_t now) {
    Guard guard(m_lock);
    m_bBusy = busy;
    // Freeing the link leaves the time alone, so LastUse tells when it was last taken, not when it
    // was released.
    if (busy) m_tLastUse = now;
}

void CShortLink::StartConnect() {
    ISession* session;
    {
        Guard guard(m_lock);
        // Set before Connect, because the events that follow clear it again in OnMessage; set
        // afterwards, it could stay on after the result had come.
        m_bConnectPending = true;
        session = m_pSession;
        if (session) session->AddRef();
    }
    if (!session) return;
    session->Connect();
    session->Release();
}

bool CShortLink::Busy() {
    Guard guard(m_lock);
    return m_bBusy;
}
bool CShortLink::Sending() {
    Guard guard(m_lock);
    return m_bSending;
}
bool CShortLink::Failed() {
    Guard guard(m_lock);
    return m_bFailed;
}
bool CShortLink::ConnectPending() {
    Guard guard(m_lock);
    return m_bConnectPending;
}
int64_t CShortLink::LastUse() {
    Guard guard(m_lock);
    return m_tLastUse;
}
// A connected session is not enough: it must also have reached the state kWorking.
bool CShortLink::Working() {
    ISession* session = m_pSession;
    return session && session->IsConnected() && session->GetState() == kWorking;
}

// Empties the session's message queue, handling each message on the calling thread. Each job
// received carries a reference that is released here, so OnMessage must add its own to keep one.
void CShortLink::Notify() {
    ISession* session = m_pSession;
    if (!session) return;
    int event = 0;
    qor::taapi::IJob* job = nullptr;
    // Held alive while its own messages are handled.
    std::shared_ptr<CShortLink> keep = weak_from_this().lock();
    while (session->GetMsg(&event, &job) == 1) {
        OnMessage(event, job);
        if (job) job->Release();
        // Reset so that a following message without a job does not release this one twice.
        job = nullptr;
    }
}

// Handles the five link events and ignores the rest before anything is logged.
void CShortLink::OnMessage(int event, qor::taapi::IJob* job) {
    if (event != kLinkExitDone && event != kLinkAnswered && event != kLinkConnected && event != kLinkReconnected &&
        event != kLinkConnectFailed)
        return;
    // The jobs change on the sending thread under the lock; the line shows them as they stand.
    void* pending = nullptr;
    void* main = nullptr;
    {
        Guard guard(m_lock);
        pending = m_pPending;
        main = m_pMain;
    }
    XLOG(XLOG_INFO, 0,
         "CShortLink OnTPLinkAns 连接 StortLinkName=%s, ShortLinkPoint=%p,SissionPoint=%p,JobPending=%p,Orgjob=%p",
         m_pSession && m_pSession->GetSessionName() ? m_pSession->GetSessionName() : "", static_cast<void*>(this),
         static_cast<void*>(m_pSession), pending, main);
    switch (event) {
    case kLinkConnected:
    case kLinkReconnected: {
        if (m_pSession) m_pSession->CommitLoginSuccess();
        qor::taapi::IJob* pending = nullptr;
        {
            Guard guard(m_lock);
            if (m_pPending) {
                m_bSending = true;
                // The link holds itself until FinishAnswer, so it outlives the sent job even if
                // the owner lets go of it. This needs a link owned by a shared_ptr.
                m_self = shared_from_this();
                pending = m_pPending;
                // Protects the copy while it runs outside the lock, as FinishAnswer on another
                // thread may drop the link's reference.
                pending->Set("AddRef");
            }
            m_bConnectPending = false;
        }
        if (pending) {
            XLOG(XLOG_INFO, 0, "CShortLink 发送Pending请求 %p", static_cast<void*>(pending));
            m_pSession->SetOpt("LastExecTime");
            pending->Execute();
            pending->Release();
        }
        if (m_owner) m_owner->OnTPLinkAns(this, event, job);
        break;
    }
    case kLinkExitDone:
        XLOG(XLOG_INFO, 0, "CShortLink  链接断开完成(ClusterID=%s,HostID=%s,ShortPoint=%p)", m_clusterId.c_str(),
             m_hostId.c_str(), static_cast<void*>(this));
        {
            Guard guard(m_lock);
            m_bConnectPending = false;
        }
        // Answers a job cut off by the disconnect; with nothing pending it has no effect.
        SendErrorAns("链接退出");
        break;
    case kLinkAnswered: {
        // The owner sees the answer first, because FinishAnswer makes it forget the job and may
        // give up its hold on the link.
        if (m_owner) m_owner->OnTPLinkAns(this, event, job);
        FinishAnswer(job, true);
        break;
    }
    case kLinkConnectFailed:
        if (m_owner) m_owner->OnTPLinkAns(this, event, job);
        {
            Guard guard(m_lock);
            // Set before the error answer goes out, so whoever reacts to that answer already finds
            // the link marked as failed.
            m_bFailed = true;
            m_bConnectPending = false;
        }
        SendErrorAns("短链接连接失败");
        break;
    default: break;
    }
}

}  // namespace qor::mobile
