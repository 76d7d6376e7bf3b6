/*
 * Supplies the common half of a job: owned copies of the request areas, access to them by name,
 * and the steps for executing through a job queue. The hooks here log and return a neutral value,
 * so a runnable class has to override those it relies on. Callers fill the job through _set and
 * read it back through _get, both of which work on the same members as the typed accessors.
 */
#include "taapi/TAJob.h"

#include <cstring>

#include "clib/GbkText.h"
#include "taapi/TAOriginJob.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TASkepJobQueue.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob, CRTObject)

void CTAJob::DelayConstruct(CTAEngine* engine, CTAClient* client, int, DWORD, void*) {
    TAPrintLog(5, "CTAJob::DelayConstruct, 0x%p, 0x%p, 0x%p", static_cast<void*>(engine),
               static_cast<void*>(client), static_cast<void*>(this));
}

void CTAJob::SetJobQueue(qor::taapi::CTASkepJobQueue* queue) {
    TAPrintLog(5, "CTAJob::SetJobQueue, 0x%p", static_cast<void*>(queue));
}

qor::taapi::IJob* CTAJob::ToIJob() {
    TAPrintLog(5, "CTAJob::ToIJob, 0x%p", static_cast<void*>(this));
    return nullptr;
}

// ExecuteThroughQueue passes this result to the queue's BeginSyncCall, so a class that runs
// through a queue must override it.
CSkepJob* CTAJob::ToCSkepJob() {
    TAPrintLog(5, "CTAJob::ToCSkepJob, 0x%p", static_cast<void*>(this));
    return nullptr;
}

void CTAJob::_release() { TAPrintLog(5, "CTAJob::_release, 0x%p", static_cast<void*>(this)); }

int CTAJob::_set(const char* name, va_list args) {
    // A null name becomes an empty one, matches no branch and ends in the logged -1.
    if (!name) name = "";
    if (std::strcmp(name, "Option") == 0) {
        const void* data = va_arg(args, const void*);
        int length = va_arg(args, int);
        // The arguments must come as pointer, then int. A length of zero or less becomes 0, which
        // SetOption ignores, so this does not clear an earlier area; ClearOption does.
        SetOption(data, length > 0 ? static_cast<uint32_t>(length) : 0);
    } else if (std::strcmp(name, "Body") == 0) {
        const void* data = va_arg(args, const void*);
        int length = va_arg(args, int);
        SetBody(data, length > 0 ? static_cast<uint32_t>(length) : 0);
    } else if (std::strcmp(name, "JobType") == 0) {
        SetJobType(va_arg(args, uint32_t));
    } else if (std::strcmp(name, "JobDataString") == 0) {
        SetJobDataString(va_arg(args, const char*));
    } else {
        TAPrintLog(5, "CTAJob::_set, 0x%p, %s", static_cast<void*>(this), name);
        return -1;
    }
    return 0;
}

// Each name expects its own output pointers. Option and Body give out the job's own buffer, not a
// copy, so the pointer goes stale once that area is set again or cleared. An unknown name writes
// nothing.
void CTAJob::_get(const char* name, va_list args) {
    if (!name) name = "";
    if (std::strcmp(name, "Option") == 0) {
        *va_arg(args, const BYTE**) = GetOption();
        *va_arg(args, int*) = static_cast<int>(GetOptionLength());
    } else if (std::strcmp(name, "Body") == 0) {
        *va_arg(args, const BYTE**) = GetBody();
        *va_arg(args, int*) = static_cast<int>(GetBodyLength());
    } else if (std::strcmp(name, "FragNo") == 0) {
        *va_arg(args, int*) = static_cast<int>(m_nFragNo);
    } else if (std::strcmp(name, "JobType") == 0) {
        *va_arg(args, int*) = static_cast<int>(GetJobType());
    } else if (std::strcmp(name, "JobDataString") == 0) {
        *va_arg(args, const char**) = GetJobDataString();
    } else {
        TAPrintLog(5, "CTAJob::_get, 0x%p, %s", static_cast<void*>(this), name);
    }
}

int CTAJob::Execute() {
    TAPrintLog(5, "CTAJob::Execute, 0x%p", static_cast<void*>(this));
    return 0;
}

BOOL CTAJob::Cancel() {
    TAPrintLog(5, "CTAJob::Cancel, 0x%p", static_cast<void*>(this));
    return FALSE;
}

// A null or empty area leaves the earlier one in place.
void CTAJob::SetOption(const void* data, uint32_t length) {
    if (!data || !length || !m_option.Copy(data, static_cast<int>(length))) return;
    // Fetched anew after each copy, since the array may have moved its storage.
    m_pOption = m_option.GetData();
    m_nOptionLength = length;
}

void CTAJob::SetBody(const void* data, uint32_t length) {
    if (!data || !length || !m_body.Copy(data, static_cast<int>(length))) return;
    m_pBody = m_body.GetData();
    m_nBodyLength = length;
}

void CTAJob::ClearOption() {
    m_pOption = nullptr;
    m_nOptionLength = 0;
    m_option.RemoveAll();
}

void CTAJob::ClearBody() {
    m_pBody = nullptr;
    m_nBodyLength = 0;
    m_body.RemoveAll();
}

const char* CTAJob::ClassNameOf(const CTAJob* job) {
    const RTCLASS* cls = job ? job->GetRuntimeClass() : nullptr;
    return cls && cls->name ? cls->name : "";
}

BOOL CTAJob::ExecuteThroughQueue(qor::taapi::CTASkepJobQueue*& queue, const std::function<BOOL()>& post,
                                 const std::function<void(int, const char*)>& fail) {
    // The parameter refers to the caller's member, which is nulled below; this copy keeps the
    // queue reachable for the wait and the DelRef.
    qor::taapi::CTASkepJobQueue* held = queue;
    if (held && !held->BeginSyncCall(ToCSkepJob())) {
        // Refused: the job lets go of the queue, so it is delivered like a job without one.
        queue = nullptr;
        held->DelRef();
        fail(TAERR_NOT_ALLOWED, GbkText("不允许该操作。"));
        return FALSE;
    }
    const BOOL posted = post();
    // No early return here: a synchronous queue is still waited on after fail has run.
    if (!posted) fail(TAERR_NOT_CONNECTED, GbkText("连接未建立"));
    if (held) {
        TAPrintLog(5, "%s::Execute() SYNC CALL", ClassNameOf(this));
        if (held->IsSynchronous()) {
            held->WaitSyncCall(-1);
            // The job has been delivered; the queue is no longer needed.
            queue = nullptr;
            held->DelRef();
        }
        // Another queue stays held until the job goes, since the job is routed there later.
    }
    // Tells whether the signal was posted, not how the job ended.
    return posted;
}
