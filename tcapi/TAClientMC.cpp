/*
 * Supplies the INet connection steps as a table and leaves the walk through them to CTAStepClient.
 * The group's configuration texts arrive through SetGroupValue and stay in the client until
 * FillStepJob puts them, with the identity's login id and password, into the account check job.
 * They must therefore be set before that step is filled. PrepareStep admits the account check only
 * for an identity with a login id, and Disconnect runs the close job outside the step sequence.
 */
#include "tcapi/TAClientMC.h"

#include <cstring>

#include "taapi/TAEngine.h"
#include "taapi/TAJob_Redirect.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAIdentityMC, CTAIdentity)
RT_IMPLEMENT_CLASS(CTAClientMC, CTAStepClient)

namespace {

// The table, PrepareStep and FillStepJob must agree on this number, so it has a name.
enum : int { kStepCheckAccount = 3 };

constexpr TAStepRow kINetSteps[] = {
    {0, "CTAJob_Open", "Execute INet::StepConnect CTAJob_Open"},
    {1, "CTAJob_InetTouch", "Execute INet::StepConnect CTAJob_InetTouch"},
    {2, "CTAJob_InetSSLShake", "Execute INet::StepConnect CTAJob_InetSSLShake"},
    {kStepCheckAccount, "CTAJob_CheckACC", "Execute INet::StepConnect CTAJob_CheckACC"},
    {5, "CTAJob_Close", nullptr},
};

}  // namespace

CTAIdentityMC::CTAIdentityMC() { TAPrintLog(5, "CTAIdentityMC(),0x%p", static_cast<void*>(this)); }

CTAIdentityMC::~CTAIdentityMC() { TAPrintLog(5, "~CTAIdentityMC(),0x%p", static_cast<void*>(this)); }

CTAClientMC::CTAClientMC()
    : CTAStepClient(kINetSteps, static_cast<int>(std::size(kINetSteps)), kHeartbeatRequest,
                    "CTAClientMC::IsReady() Not") {
    m_pIdentityClass = RTCLASS(CTAIdentityMC);
}

CTAClientMC::~CTAClientMC() { TAPrintLog(5, "~CTAClientMC(),0x%p", static_cast<void*>(this)); }

// A null value empties the field, while a null or unknown key changes nothing.
void CTAClientMC::SetGroupValue(const char* key, const char* value) {
    if (!key) return;
    TClibStr* field = std::strcmp(key, "BTYPE") == 0   ? &m_strBType
                      : std::strcmp(key, "ATYPE") == 0 ? &m_strAType
                      : std::strcmp(key, "SID") == 0   ? &m_strSID
                      : std::strcmp(key, "RYYB") == 0  ? &m_strRYYB
                      : std::strcmp(key, "LYYB") == 0  ? &m_strLYYB
                                                        : nullptr;
    if (field) *field = value ? value : "";
}

BOOL CTAClientMC::Disconnect() {
    CTAEngine* engine = GetEngine();
    if (!engine) return FALSE;
    {
        // The lock covers only the flag and is released before the close job is made and run. The
        // flag stays set even when no job can be made and the result is FALSE.
        std::lock_guard<std::recursive_mutex> guard(m_stepLock);
        m_bClosed = true;
    }
    CTAJob* job = MakeJob("CTAJob_Close");
    if (!job) return FALSE;
    RunDetached(job);
    return TRUE;
}

bool CTAClientMC::PrepareStep(int state) {
    if (state != kStepCheckAccount) return true;
    CTAIdentity* id = GetIdentity();
    return id && id->GetLoginID()[0] != '\0';
}

void CTAClientMC::FillStepJob(int state, CTAJob* job) {
    auto* check = dynamic_cast<CTAJob_CheckACC*>(job);
    CTAIdentity* id = GetIdentity();
    if (state != kStepCheckAccount || !check || !id) return;
    char password[128];
    // One byte less than the buffer is offered, so the last of the 128 zeroed bytes still ends the
    // text when a password takes all 127.
    int size = static_cast<int>(sizeof(password)) - 1;
    std::memset(password, 0, sizeof(password));
    id->GetLoginPass(password, &size);
    // A record the check refuses (BTYPE or ATYPE not a number) fails the check step itself.
    check->SetCheckInfo(m_strBType, m_strAType, id->GetLoginID(), m_strSID, password, m_strRYYB, m_strLYYB);
    std::memset(password, 0xFF, sizeof(password));
}
