// CDataServiceBase: what every named data service shares. A service is driven by string commands
// (SetValue / GetValue), sends engine jobs on its client's session and takes their answers as an
// event hook of that session: a job it sent is recorded as pending, with the caller's value,
// before it is executed, so an answer that comes back at once still finds it.
//
// NotifyLocal posts a result to the screens as though a job had been answered: a "CTAJob_InetTQL"
// job named "Local:<name>" whose body is an IX answer with the fields "Content" and
// "ContentType", handed to the session as a received job.
//
// The service lock guards the pending map and the serial request; it is recursive. Jobs are sent
// from the caller's thread and answered on the thread that delivers the session's results.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CDataServiceBase : public IDataService, public CEventHookBase {
public:
    CDataServiceBase(IMBClient* client, IAppCore* core, const char* serviceName, int hookType);
    ~CDataServiceBase() override;
    CDataServiceBase(const CDataServiceBase&) = delete;
    CDataServiceBase& operator=(const CDataServiceBase&) = delete;

    int SetValue(const char* key, ...) override;
    int GetValue(const char* key, ...) override;

    // The core's request serial (ExecCmd 2).
    virtual int GetNextSerial();
    virtual int Run(int /*value*/, const char* /*text*/, int /*flags*/) { return 0; }
    virtual int GetValueV(const char* key, va_list args);
    // "SetCurClient" (IMBClient*) moves the service to another client; "SetAnsFormat" is taken
    // and changes nothing; any other key answers 1.
    virtual int SetValueV(const char* key, va_list args);
    // The answer hook: 1 for a job this service sent (taken off the pending map), else 0.
    virtual int OnJobAnswer(ISession* session, EventRecord* event);
    virtual void OnJobSuccess(qor::taapi::IJob* /*job*/, const char* /*className*/, const char* /*funcName*/,
                              const BYTE* /*body*/, int /*length*/, intptr_t /*value*/) {}
    // true when the service dealt with the failure; otherwise the screens get a local
    // notification carrying "{}".
    virtual bool OnJobFail(qor::taapi::IJob* /*job*/, const char* /*className*/, const char* /*funcName*/,
                           uint32_t /*errType*/, const char* /*errText*/, intptr_t /*value*/) {
        return false;
    }
    virtual const DataServiceInfo* GetServiceInfo() = 0;

    int OnRecvAfter(ISession* session, EventRecord* event) override { return OnJobAnswer(session, event); }

    // Records the job as pending with the caller's value and executes it on the current session;
    // a job whose execution fails is not left pending. Returns the execution's result.
    int SendJob(qor::taapi::IJob* job, intptr_t value);
    // Posts a local result. name null: the service name. With withError the job also carries
    // "ErrInfo" = errText and "ErrType" = "ErrCode" = errCode.
    void NotifyLocal(const char* content, const char* name, const char* contentType, int errCode, const char* errText,
                     bool withError);

    IMBClient* GetClient() const { return m_pIMBClient; }
    ISession* GetCurSession() const { return m_pISession; }
    const char* GetServiceName() const { return m_szServiceName; }
    size_t PendingCount();

protected:
    void SetClientRef(IMBClient* client);
    void SetSessionRef(ISession* session);

    IMBClient* m_pIMBClient = nullptr;
    IAppCore* m_pIAppCore;
    ISession* m_pISession = nullptr;
    int m_nJobData = 0;
    char m_szServiceName[32] = {};
    std::map<qor::taapi::IJob*, intptr_t> m_pending;
    std::recursive_mutex m_lock;

private:
    // BuildLocalNotifyBody remembered by its arguments: a maintained quote posts the same few
    // notices on every push, and building the two IX records is most of a merge.
    std::shared_ptr<const std::string> NotifyBody(const char* jobName, const char* content, const char* contentType,
                                                  int errCode, const char* errText);
    std::unordered_map<std::string, std::shared_ptr<const std::string>> m_notifyBodies;
};

// Builds the IX body of a local notification: the request set named `jobName` (one empty "Req"
// item) and the answer set with "Content"/"ContentType" and the summary code and text. Returns the
// answer's text; empty when it could not be built.
std::string BuildLocalNotifyBody(const char* jobName, const char* content, const char* contentType, int errCode,
                                 const char* errText);

}  // namespace qor::mobile
