// The INet family ("CT_INET"): the engine-native client of a broker's service clusters and its
// identity. The client brings its connection up itself after Connect: the open job with the
// balance search, the touch, the key exchange and, when the identity has a login id, the account
// check. Its probe and loader requests are request 9900, its heartbeat 9905, its close 9906.
#pragma once

#include "clib/TClibStr.h"
#include "taapi/TAIdentity.h"
#include "tcapi/TAStepClient.h"

class CTAIdentityMC : public CTAIdentity {
    RT_DECLARE_CLASS(CTAIdentityMC)
public:
    CTAIdentityMC();
    ~CTAIdentityMC() override;
};

class CTAClientMC : public CTAStepClient {
    RT_DECLARE_CLASS(CTAClientMC)
public:
    static constexpr uint16_t kHeartbeatRequest = 9905;

    CTAClientMC();
    ~CTAClientMC() override;

    // Sets the closed flag and runs a close job (the close request goes out while the close
    // flag is set); the step is left as it is. FALSE without an engine or a close job.
    BOOL Disconnect() override;
    // The account check's texts of the engine configuration: "BTYPE", "ATYPE", "SID", "RYYB",
    // "LYYB".
    void SetGroupValue(const char* key, const char* value) override;

protected:
    bool PrepareStep(int state) override;
    void FillStepJob(int state, CTAJob* job) override;

private:
    TClibStr m_strBType, m_strAType, m_strSID, m_strRYYB, m_strLYYB;
};
