// The interfaces through which a host reaches the transaction engine. Hosts call these operations
// by position, so the order of the virtual operations in each interface is part of the contract:
// add nothing in between.
//
// Every object takes its options by name: `Set(name, ...)` and `Get(name, ...)` gather their
// variable arguments and hand them to `_set` / `_get`, which read them in the order each option's
// table gives. Integer arguments narrower than int (BOOL, short, u16) arrive promoted to int and
// are read as int. A Get writes its results through pointer arguments; an unknown name writes
// nothing.
#pragma once

#include <cstdarg>

#include "clib/WinTypes.h"
#include "clib/clibTypes.h"

class CTARpcUserInfo;

namespace qor {

class IObject {
public:
    virtual void Release() final { _release(); }
    virtual int Set(const char* name, ...) final;
    virtual void Get(const char* name, ...) final;

    virtual void _release() = 0;
    virtual int _set(const char* name, va_list args) = 0;
    virtual void _get(const char* name, va_list args) = 0;

protected:
    // Objects are destroyed through _release, never by the host's delete.
    virtual ~IObject() = default;
};

namespace taapi {

class IClient;
class IJob;
class IJobQueue;

// Notification callbacks of the engine and its queues.
using PFN_JOB_NOTIFY = void (*)(void* data);
using PFN_CHECK_POINT = BOOL (*)(void* data, IJob* job);
// The relation module's entry: (engine, 0, event name, data); the data of "ShutDown" is the facade.
using PFN_CLIENT_NOTIFY = void (*)(void* engine, int reserved, const char* event, void* data);

class IEngine : public IObject {
public:
    // A failure text goes into message (length bytes, always terminated).
    virtual BOOL StartupEx(char* message, int length) = 0;
    virtual void ShutDown(int seconds) = 0;
    virtual int ClearupEx() = 0;
    virtual IClient* QueryClient(const char* group) = 0;
    virtual IClient* CreateClient(const char* type, int clusterId) = 0;
    virtual IJob* CreateJob(IClient* client, const char* jobClass, int jobType, DWORD jobFlags, void* userData,
                            IJobQueue* queue) = 0;
    virtual IJobQueue* QueryJobQueue(const char* name) = 0;
    virtual IJobQueue* CreateJobQueue(const char* name, PFN_JOB_NOTIFY notify, void* data, BOOL merge,
                                      BOOL synchronous) = 0;
    virtual CTARpcUserInfo* CreateRpcUser(const char* userData, const char* firstName, const char* secondName,
                                          const char* firstAddr, const char* secondAddr, const char* mac, int value,
                                          const char* version, UINT64 sessionWord) = 0;
    virtual void RemoveRpcUser(unsigned userId) = 0;
    virtual void ClearRpcUser() = 0;
};

class IClient : public IObject {};

class IJob : public IObject {
public:
    // Runs the job. With the synchronous queue the call waits for the answer.
    virtual int Execute() = 0;
    virtual BOOL Cancel() = 0;
};

class IJobQueue : public IObject {
public:
    // The oldest finished job (the caller's reference), or null when none came within ms.
    virtual IJob* GetCompletedJob(int ms, int* error) = 0;
    // The same without taking the job off the queue and without waiting.
    virtual IJob* PeekCompletedJob() = 0;
};

}  // namespace taapi
}  // namespace qor
