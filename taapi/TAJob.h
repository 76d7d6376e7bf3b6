// CTAJob: the interface half of every engine job. It is the run-time-class object that the
// engine makes by class name, the qor::taapi::IJob that callers hold, and the holder of the
// request's option area and body, the job data string, a key text and the job type. It runs
// nothing itself: a runnable job class joins CSkepJob (result and completion) with CTAJob and
// overrides the hooks below.
#pragma once

#include <functional>

#include "clib/TClibByteArray.h"
#include "clib/TClibStr.h"
#include "taapi/RTObject.h"
#include "taapi/TAObject.h"

class CSkepJob;
class CTAClient;
struct SKEPMSG;
struct SKEPTRANS;
class CTAEngine;
namespace qor::taapi {
class CTASkepJobQueue;
}

class CTAJob : public CRTObject, public qor::taapi::IJob {
    RT_DECLARE_CLASS(CTAJob)
public:
    CTAJob() = default;
    ~CTAJob() override = default;

    // Second-stage construction once the engine has built the object in pool memory.
    virtual void DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags, void* userData);
    // The queue the finished job is routed to (the job holds a reference on it).
    virtual void SetJobQueue(qor::taapi::CTASkepJobQueue* queue);
    virtual qor::taapi::CTASkepJobQueue* GetJobQueue() const { return nullptr; }
    virtual qor::taapi::IJob* ToIJob();
    virtual CSkepJob* ToCSkepJob();
    CTAJob* AsTAJob() override { return this; }
    // The client that owns the job, null when none.
    virtual CTAClient* GetOwnerClient() const { return nullptr; }
    // An answer for the job. The peer also hands its unsolicited transactions to a new job of the
    // right class this way: a pushed message with its message, a closing notice without one.
    virtual void OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) {
        (void)trans;
        (void)fragment;
    }
    // Called by the engine just before a completed job is posted.
    virtual void OnComplete() {}

    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    int Execute() override;
    BOOL Cancel() override;

    const char* GetJobDataString() const { return m_strJobData; }
    void SetJobDataString(const char* text) { m_strJobData = text; }
    const char* GetJobKey() const { return m_strJobKey; }
    void SetJobKey(const char* text) { m_strJobKey = text; }
    uint32_t GetJobType() const { return m_nJobType; }
    void SetJobType(uint32_t type) { m_nJobType = type; }
    const BYTE* GetOption() const { return m_pOption; }
    uint32_t GetOptionLength() const { return m_nOptionLength; }
    const BYTE* GetBody() const { return m_pBody; }
    uint32_t GetBodyLength() const { return m_nBodyLength; }
    // Owned copies of the request's option area and body; a null or empty area changes nothing.
    void SetOption(const void* data, uint32_t length);
    void SetBody(const void* data, uint32_t length);
    // Forget the area and free its copy.
    void ClearOption();
    void ClearBody();
    uint32_t GetFragNo() const { return m_nFragNo; }

    // The class name of the object behind a job, or "" for null.
    static const char* ClassNameOf(const CTAJob* job);

protected:
    // How a runnable job class executes: its queue (the class's member, may be null) admits the call,
    // `post` hands the execute signal to the job's worker, and a synchronous queue is waited on until
    // the job has been delivered. A refused call lets go of the queue and fails with "not allowed"; a
    // signal that cannot be posted (the model is stopped) fails with "not connected". The queue is
    // let go of (and the member nulled) once the job needs it no more.
    BOOL ExecuteThroughQueue(qor::taapi::CTASkepJobQueue*& queue, const std::function<BOOL()>& post,
                             const std::function<void(int code, const char* text)>& fail);

    TClibStr m_strJobData;
    TClibStr m_strJobKey;
    uint32_t m_nJobType = 0;
    uint32_t m_nFragNo = 0;
    const BYTE* m_pOption = nullptr;
    uint32_t m_nOptionLength = 0;
    TClibByteArray m_option;
    const BYTE* m_pBody = nullptr;
    uint32_t m_nBodyLength = 0;
    TClibByteArray m_body;
};
