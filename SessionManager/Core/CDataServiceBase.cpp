/*
 * Sends jobs for a named service, pairs their answers with the values given at sending, and posts
 * results of its own to the session as if they were answers. SendJob stores job and value in
 * m_pending; OnJobAnswer removes the entry, reads the job's fields and passes them to OnJobSuccess
 * or OnJobFail, which a derived service can override. NotifyLocal fills a new job with a body from
 * NotifyBody and hands it to the session. The service lock is let go before Execute, OnJobEvent
 * and the two handlers run.
 */
#include "SessionManager/Core/CDataServiceBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "clib/XLog.h"
#include "formats/IXStdImplV2.h"

namespace qor::mobile {

namespace {

// A null source gives an empty string; a longer one is cut to size - 1 characters and still
// terminated.
void CopyText(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

// Room for a notice record's header, field names and return code beyond its texts, and the 1 KB
// a growable record keeps free.
constexpr size_t kNotifyHeadRoom = 2048;
constexpr size_t kRememberedBodies = 256;
constexpr size_t kRememberedKey = 1024;

}  // namespace

CEventHookBase::CEventHookBase(const char* name, IAppCore* core, int type) : m_pHookCore(core), m_nHookType(type) {
    SetHookName(name);
}

void CEventHookBase::SetHookName(const char* name) { CopyText(m_szHookName, sizeof(m_szHookName), name); }

CDataServiceBase::CDataServiceBase(IMBClient* client, IAppCore* core, const char* serviceName, int hookType)
    : CEventHookBase(serviceName, core, hookType), m_pIAppCore(core) {
    CopyText(m_szServiceName, sizeof(m_szServiceName), serviceName);
    if (client) {
        SetClientRef(client);
        SetSessionRef(client->GetSession());
    }
}

CDataServiceBase::~CDataServiceBase() {
    // This may be the client's last reference, whose release can end the client; the service's own
    // session reference is dropped after that.
    SetClientRef(nullptr);
    SetSessionRef(nullptr);
}

void CDataServiceBase::SetClientRef(IMBClient* client) {
    if (client == m_pIMBClient) return;
    // The new client is retained before the old one is released, as that release can destroy the
    // old client and whatever it alone held.
    if (client) client->AddRef();
    if (m_pIMBClient) m_pIMBClient->Release();
    m_pIMBClient = client;
}

void CDataServiceBase::SetSessionRef(ISession* session) {
    if (session == m_pISession) return;
    if (session) session->AddRef();
    if (m_pISession) m_pISession->Release();
    m_pISession = session;
}

int CDataServiceBase::SetValue(const char* key, ...) {
    XLOG(XLOG_INFO, 0, "服务[%s]设置[Key=%s]", m_szServiceName, key ? key : "");
    va_list args;
    va_start(args, key);
    const int result = SetValueV(key, args);
    va_end(args);
    return result;
}

int CDataServiceBase::GetValue(const char* key, ...) {
    XLOG(XLOG_INFO, 0, "服务[%s]获取[Key=%s]", m_szServiceName, key ? key : "");
    va_list args;
    va_start(args, key);
    const int result = GetValueV(key, args);
    va_end(args);
    return result;
}

int CDataServiceBase::GetNextSerial() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pIAppCore ? static_cast<int>(m_pIAppCore->ExecCmd(2)) : 0;
}

int CDataServiceBase::GetValueV(const char* key, va_list) {
    XLOG(XLOG_WARN, 0, "不支持Key-->%s(%s)", key ? key : "", m_szServiceName);
    return 1;
}

int CDataServiceBase::SetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "SetCurClient") == 0) {
        IMBClient* client = va_arg(args, IMBClient*);
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (client) {
            // The old client's session keeps the hook: answers to jobs sent there still arrive.
            if (client != m_pIMBClient) client->AddEventHook(this);
            // m_pending is left as it is: OnJobAnswer looks jobs up by pointer, whichever session
            // delivers them.
            SetClientRef(client);
            SetSessionRef(client->GetSession());
        } else {
            SetSessionRef(nullptr);
            SetClientRef(nullptr);
        }
        return 0;
    }
    if (key && std::strcmp(key, "SetAnsFormat") == 0) return 0;
    XLOG(XLOG_WARN, 0, "不支持Key-->%s(%s)", key ? key : "", m_szServiceName);
    return 1;
}

int CDataServiceBase::SendJob(qor::taapi::IJob* job, intptr_t value) {
    ISession* session = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_pending[job] = value;
        session = m_pISession;
    }
    // Run without the service lock, so an answer arriving on another thread meanwhile can enter
    // OnJobAnswer. With no session the result is 4 and the entry is taken out again.
    const int result = session ? session->Execute(job) : 4;
    if (result != 0) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_pending.erase(job);
    }
    return result;
}

size_t CDataServiceBase::PendingCount() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pending.size();
}

int CDataServiceBase::OnJobAnswer(ISession* session, EventRecord* event) {
    if (!event || !event->job) return 0;
    qor::taapi::IJob* job = event->job;
    intptr_t value = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // A service made without a client takes on the one that owns the answering session. This
        // comes before the pending lookup, so an answer to some other job is enough.
        if (!m_pIMBClient && m_pIAppCore && session) {
            IMBClient* owner = m_pIAppCore->FindMBClientBySession(session);
            if (owner) {
                SetClientRef(owner);
                SetSessionRef(owner->GetSession());
            }
        }
        auto found = m_pending.find(job);
        if (found == m_pending.end()) return 0;
        value = found->second;
        // Removed before the handlers run, so a second delivery of the same job returns 0, and a
        // handler may send the job anew.
        m_pending.erase(found);
    }
    const char* errInfo = nullptr;
    const char* className = nullptr;
    const char* funcName = nullptr;
    uint32_t errType = 0;
    const BYTE* body = nullptr;
    int length = 0;
    job->Get("ErrInfo", &errInfo);
    job->Get("ObjClsName", &className);
    job->Get("ErrType", &errType);
    // Other job classes reach the handlers with funcName null.
    if (className && std::strcmp(className, "CTAJob_InetTQL") == 0) job->Get("Name", &funcName);
    job->Get("Body", &body, &length);
    if (errType == 0) {
        OnJobSuccess(job, className, funcName, body, length, value);
    } else {
        XLOG(XLOG_WARN, 0, "Func=%s;ErrorInfo=%s", funcName ? funcName : "", errInfo ? errInfo : "");
        // The null name makes this job "Local:" plus the service name. The answer counts as taken,
        // with 1 returned, whether or not the service dealt with the failure.
        if (!OnJobFail(job, className, funcName, errType, errInfo, value))
            NotifyLocal("{}", nullptr, "0", static_cast<int>(errType), errInfo, true);
    }
    return 1;
}

std::string BuildLocalNotifyBody(const char* jobName, const char* content, const char* contentType, int errCode,
                                 const char* errText) {
    constexpr DWORD kReqSpec =
        IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_REQUEST << 4) | 2;
    // Both records start in a buffer sized to what they will hold. Left to grow on their own they
    // take 65 KB each from the heap's top and give it back at once, and glibc answers every notice
    // with a trim and a fresh break: a quote push posts several notices.
    const size_t texts = std::strlen(jobName) + (content ? std::strlen(content) : 0) +
                         (contentType ? std::strlen(contentType) : 0) + (errText ? std::strlen(errText) : 0);
    // For job name "Local:abc", content "{}", type "0" and no error text, texts is 9 + 2 + 1 + 0 =
    // 12 and the answer buffer gets 2060 bytes.
    std::vector<char> reqBuffer(kNotifyHeadRoom), ansBuffer(texts + kNotifyHeadRoom);
    CIXCommon req;
    if (!req.CreateStructAs(jobName, reqBuffer.data(), 0, static_cast<DWORD>(reqBuffer.size()),
                            IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, kReqSpec))
        return {};
    req.InitBuffer();
    req.AddField("Req");
    req.SetItemValue("Req", "");
    CfgCheck(req.SetEOR() != FALSE, "IXReq.SetEOR()");

    // The request record serves as the source of these options and is not returned; the answer
    // drops the field-info option and adds its own kind.
    const DWORD ansSpec = (req.GetPkgOpt() & ~static_cast<DWORD>(IXPKGOPT_FIELDINFOS)) | (IXKIND_ANSWER << 4) | 2;
    CIXCommon ans;
    if (!ans.CreateStructAs(jobName, ansBuffer.data(), 0, static_cast<DWORD>(ansBuffer.size()),
                            IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, ansSpec))
        return {};
    ans.InitBuffer();
    ans.AddField("Content");
    ans.AddField("ContentType");
    // Values go in by position, so they must follow the order of the AddField calls.
    ans.AddItemValue(content ? content : "");
    ans.AddItemValue(contentType ? contentType : "");
    ans.AddEOL();
    ans.SetReturn(errCode, errText ? errText : "", 1);
    return std::string(ans.GetBuffer(), ans.GetDataLen());
}

std::shared_ptr<const std::string> CDataServiceBase::NotifyBody(const char* jobName, const char* content,
                                                                const char* contentType, int errCode,
                                                                const char* errText) {
    thread_local std::string key;  // its room kept from notice to notice
    key.clear();
    // The zero byte after each text keeps the boundaries apart: "ab","c" and "a","bc" give
    // different keys. Null and empty texts share a key, which fits because BuildLocalNotifyBody
    // writes both as empty.
    for (const char* text : {jobName, content, contentType, errText}) {
        key += text ? text : "";
        key += '\0';
    }
    key += std::to_string(errCode);
    // Long contents are answers' data, seldom repeated: only the short notices are remembered.
    if (key.size() > kRememberedKey)
        return std::make_shared<const std::string>(BuildLocalNotifyBody(jobName, content, contentType, errCode, errText));
    // Held through the build, so two threads asking for the same notice build it once. A body
    // still in use outlives a clear of the map, as its caller holds a shared_ptr.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (auto it = m_notifyBodies.find(key); it != m_notifyBodies.end()) return it->second;
    // Kept small: the remembered bodies are those of the stocks being watched now.
    if (m_notifyBodies.size() >= kRememberedBodies) m_notifyBodies.clear();
    auto body = std::make_shared<const std::string>(BuildLocalNotifyBody(jobName, content, contentType, errCode, errText));
    m_notifyBodies.emplace(key, body);
    return body;
}

void CDataServiceBase::NotifyLocal(const char* content, const char* name, const char* contentType, int errCode,
                                   const char* errText, bool withError) {
    ISession* session = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (!m_pIMBClient || !m_pISession) {
            XLOG(XLOG_ERR, 0, "m_pIMBClient 为空");
            return;
        }
        session = m_pISession;
        // The extra reference keeps the session alive after the lock is dropped, when SetCurClient
        // on another thread may release the service's own one.
        session->AddRef();
    }
    qor::taapi::IJob* job = session->CreateJob("CTAJob_InetTQL", session->GetState(),
                                               reinterpret_cast<void*>(static_cast<intptr_t>(m_nJobData)));
    CfgCheck(job != nullptr, "pIJobSend != NULL");
    if (job) {
        // The name is cut to 31 characters, as the job keeps it.
        char jobName[32] = "Local:";
        const char* tail = name ? name : m_szServiceName;
        const size_t head = std::strlen(jobName), kept = std::min(std::strlen(tail), sizeof(jobName) - 1 - head);
        // "Local:" takes 6 of the 31 usable characters, leaving 25 for the tail: a 30-character
        // name loses its last 5.
        std::memcpy(jobName + head, tail, kept);
        jobName[head + kept] = '\0';
        job->Set("Name", jobName);
        // Without withError these job fields are not set here, though the body carries errCode and
        // errText in either case.
        if (withError) {
            job->Set("ErrInfo", errText ? errText : "");
            job->Set("ErrType", static_cast<uint32_t>(errCode));
            job->Set("ErrCode", static_cast<uint32_t>(errCode));
        }
        const auto body = NotifyBody(jobName, content, contentType, errCode, errText);
        // The + 1 sends the terminating zero too, so an empty body has length 1.
        job->Set("Body", body->c_str(), static_cast<int>(body->size() + 1));
        XLOG(XLOG_INFO, 0, "异步消息通知 (ServiceName=%s,JobData=%d,Data=%s)", m_szServiceName, m_nJobData,
             content ? content : "");
        EventRecord record{kEventJobReceived, session, job};
        // This job was not put into m_pending, so if the event comes back to this service's hook,
        // OnJobAnswer returns 0 and does not take it for an answer.
        session->OnJobEvent(&record);
        job->Release();
    }
    session->Release();
}

}  // namespace qor::mobile
