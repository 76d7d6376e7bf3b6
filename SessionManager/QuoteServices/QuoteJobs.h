// The few job steps every quote service repeats: making a redirected quote request, reading a
// job's text and body options, and handing a job back to its session as answered (with its own
// body or with an error and no body).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile::quotejobs {

// A "CTAJob_Redirect" job on the session with "ReqNo", "Body" and "Target" set (one reference for
// the caller); null when the session makes none.
qor::taapi::IJob* CreateRedirect(ISession* session, int reqNo, const uint8_t* body, size_t length, int target,
                                 void* jobData = nullptr);

// A text option ("" when unset).
std::string Text(qor::taapi::IJob* job, const char* name);
// An integer option (0 when unset).
int Int(qor::taapi::IJob* job, const char* name);
// The job's "Body" (null and 0 when it has none).
struct BodyView {
    const uint8_t* data = nullptr;
    size_t length = 0;
};
BodyView Body(qor::taapi::IJob* job);

// Hands the job to the session as received (event 16), as if the server had answered it.
void Deliver(ISession* session, qor::taapi::IJob* job);
// Sets "ErrType", "ErrCode", "ErrInfo" and an empty "Body", then delivers the job.
void DeliverError(ISession* session, qor::taapi::IJob* job, int errType, int errCode, const char* errInfo);

// Whether the session carries that name, in any letter case.
bool IsSessionNamed(ISession* session, const char* name);

}  // namespace qor::mobile::quotejobs
