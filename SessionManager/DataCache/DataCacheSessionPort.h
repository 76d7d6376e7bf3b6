// What the request cache needs of the session a job runs on. The cache service adapts the core's
// session to it; a port holds its session for as long as the port lives.
#pragma once

#include "taapi/TAObject.h"

namespace qor::mobile {

class DataCacheSessionPort {
public:
    virtual ~DataCacheSessionPort() = default;
    virtual bool IsConnected() = 0;
    virtual const char* Name() = 0;
    // A new job of the class and job type on this session (the caller's reference), or null.
    virtual qor::taapi::IJob* CreateJob(const char* jobClass, int jobType) = 0;
    // Sends the job through the session (its send hooks run again). 0 when it went.
    virtual int Execute(qor::taapi::IJob* job) = 0;
    // Hands the job to the session as received (event 16), to be delivered like a network answer.
    virtual void Deliver(qor::taapi::IJob* job) = 0;
};

}  // namespace qor::mobile
