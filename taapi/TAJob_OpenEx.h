// CTAJob_OpenEx: a whole connection set-up as one job: the open job, then on the same client the
// touch, the key exchange and, when account values were given ("HasCheckACC"), the account check.
// The caller sees one completion: success after the last step, or the first failing step's
// error type, code and text. While the chain runs the job is the client's job filter, which
// hands it each finished step and takes the next one back.
#pragma once

#include <string>

#include "taapi/TAClient.h"
#include "taapi/TAJob_Open.h"

class CTAJob_OpenEx : public CTAJob_Open {
    RT_DECLARE_CLASS(CTAJob_OpenEx)
public:
    CTAJob_OpenEx();
    ~CTAJob_OpenEx() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // The client's job filter while the chain runs (a PFN_TA_JOB_FILTER).
    static int OnClientJob(void* data, qor::taapi::IJob* job, qor::taapi::IJob** next);

protected:
    void OnExecute() override;
    // One finished step of the chain: 0 with or without the next step, kTAFilterPass for a job
    // that is not the chain's, an error code that ends it.
    virtual int OnChainJob(qor::taapi::IJob* job, qor::taapi::IJob** next);
    // Gives the client its earlier filter back; a failed chain also closes the connection.
    void RemoveFilter();
    // A chain step of the class for the client; null when it cannot be made.
    qor::taapi::IJob* NewStep(const RTCLASS* cls);
    // The chain cannot go on for want of a step job.
    int NoStep();
    // Ends the chain after its last step.
    int LastStep();
    // A finished job of no concern to the chain: the filter that was there before, if any.
    int PassOn(qor::taapi::IJob* job, qor::taapi::IJob** next);

    PFN_TA_JOB_FILTER m_pfnPrevFilter = nullptr;
    void* m_pPrevFilterData = nullptr;
    bool m_bFilterInstalled = false;
    bool m_bCheckAccount = false;
    const RTCLASS* m_pFilterClass = nullptr;
    int32_t m_nServerNow = 0;
    // Account values kept for the check step (AID and PSWD live in the identity).
    std::string m_btype, m_atype, m_sid, m_ryyb, m_lyyb;
};

// CTAJob_OpenRPCEx: the same set-up for the RPC family: open, then its touch, session key and
// login jobs, whose classes the RPC family brings to the engine's table.
class CTAJob_OpenRPCEx : public CTAJob_OpenEx {
    RT_DECLARE_CLASS(CTAJob_OpenRPCEx)
public:
    CTAJob_OpenRPCEx();
    ~CTAJob_OpenRPCEx() override;

protected:
    int OnChainJob(qor::taapi::IJob* job, qor::taapi::IJob** next) override;
};
