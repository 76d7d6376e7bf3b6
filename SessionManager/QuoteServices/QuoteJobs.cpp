/*
 * Holds the job handling shared by the quote services: building redirect jobs, reading members
 * with a fallback, and handing jobs to a session as received events. DeliverError fills in the
 * error and an empty body before it calls Deliver, so the receiver finds both in the job.
 */
#include "SessionManager/QuoteServices/QuoteJobs.h"

#include <strings.h>

namespace qor::mobile::quotejobs {

qor::taapi::IJob* CreateRedirect(ISession* session, int reqNo, const uint8_t* body, size_t length, int target,
                                 void* jobData) {
    // A null session and a failed creation both end in a null result, which the caller must check.
    qor::taapi::IJob* job = session ? session->CreateJob("CTAJob_Redirect", 5, jobData) : nullptr;
    if (!job) return nullptr;
    job->Set("ReqNo", reqNo);
    job->Set("Body", body, static_cast<int>(length));
    job->Set("Target", target);
    return job;
}

std::string Text(qor::taapi::IJob* job, const char* name) {
    const char* text = nullptr;
    if (job) job->Get(name, &text);
    return text ? text : "";
}

int Int(qor::taapi::IJob* job, const char* name) {
    int value = 0;
    if (job) job->Get(name, &value);
    return value;
}

BodyView Body(qor::taapi::IJob* job) {
    const BYTE* data = nullptr;
    int length = 0;
    if (job) job->Get("Body", &data, &length);
    // A missing, null or empty body gives the same empty view, so callers have one case to test.
    if (!data || length <= 0) return {};
    return {data, static_cast<size_t>(length)};
}

void Deliver(ISession* session, qor::taapi::IJob* job) {
    if (!session || !job) return;
    EventRecord received{kEventJobReceived, session, job};
    session->OnJobEvent(&received);
}

void DeliverError(ISession* session, qor::taapi::IJob* job, int errType, int errCode, const char* errInfo) {
    if (!job) return;
    // Gives the empty body a non-null address to go with its length of 0.
    static const uint8_t kNone = 0;
    job->Set("ErrType", errType);
    job->Set("ErrCode", errCode);
    job->Set("ErrInfo", errInfo ? errInfo : "");
    job->Set("Body", &kNone, 0);
    Deliver(session, job);
}

bool IsSessionNamed(ISession* session, const char* name) {
    const char* own = session ? session->GetSessionName() : nullptr;
    return own && name && strcasecmp(own, name) == 0;
}

}  // namespace qor::mobile::quotejobs
