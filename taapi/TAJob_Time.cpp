/*
 * Completes jobs through the engine without a request to the server, either after a delay or at
 * once. The delayed job hands the engine a due time, while the immediate one is posted as it
 * stands, so its result and text must be set before Execute.
 */
#include "taapi/TAJob_Time.h"

#include <cstring>
#include <ctime>

#include "clib/GbkText.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAJob_Time, CTAOriginJob)
RT_IMPLEMENT_CLASS(CTAJob_Null, CTAOriginJob)

CTAJob_Time::CTAJob_Time() { TAPrintLog(5, "CTAJob_Time(),0x%p", static_cast<void*>(this)); }

CTAJob_Time::~CTAJob_Time() { TAPrintLog(5, "~CTAJob_Time(),0x%p", static_cast<void*>(this)); }

int CTAJob_Time::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "Time") == 0) {
        m_nDelay = va_arg(args, int32_t);
        return 0;
    }
    return CTAOriginJob::_set(name, args);
}

int CTAJob_Time::Execute() {
    m_tStart = static_cast<INT64>(time(nullptr));
    // The due time is in whole seconds: a start of 1000 with a delay of 5 is due at 1005. Without
    // an engine, or if it refuses the job, the job fails.
    if (m_pEngine && m_pEngine->AddTimedJob(this, m_tStart + m_nDelay)) return TRUE;
    Fail(TAERR_NOT_CONNECTED, GbkText("加入时间链失败"));
    return FALSE;
}

CTAJob_Null::CTAJob_Null() {
    SetErrorInfo(SKEPJOB_ERRT_ENGINE, 0, nullptr);
    TAPrintLog(5, "CTAJob_Null(),0x%p", static_cast<void*>(this));
}

CTAJob_Null::~CTAJob_Null() { TAPrintLog(5, "~CTAJob_Null(),0x%p", static_cast<void*>(this)); }

int CTAJob_Null::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "StringData") == 0) {
        m_strData = va_arg(args, const char*);
        return 0;
    }
    // "ErrCode" and "ErrInfo" are the origin job's.
    return CTAOriginJob::_set(name, args);
}

void CTAJob_Null::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "StringData") == 0) {
        *va_arg(args, const char**) = m_strData;
        return;
    }
    CTAOriginJob::_get(name, args);
}

int CTAJob_Null::Execute() {
    if (!m_pEngine) return FALSE;
    // Without an engine the call returns FALSE and sets no error.
    m_pEngine->PostCompletionJobNoFilter(this);
    return TRUE;
}
