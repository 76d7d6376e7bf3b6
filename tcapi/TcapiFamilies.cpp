/*
 * Registers with the engine through static calls, driven by two constant tables and four direct
 * family bindings. The tables hold functions that return class records, not the records
 * themselves, so a record is fetched only while TcapiBindFamilies runs. That function sets the
 * model maker first, then binds families, named jobs and push jobs, and folds the results into one
 * flag.
 */
#include "tcapi/TcapiFamilies.h"

#include "taapi/TAEngine.h"
#include "tcapi/TAClient5X.h"
#include "tcapi/TAClient5XH.h"
#include "tcapi/TAClientMC.h"
#include "tcapi/TAClientRPC.h"
#include "tcapi/TAJob_5XH.h"
#include "tcapi/TAJob_PushingX7.h"
#include "tcapi/TAJob_RPC.h"
#include "tcapi/TAJob_TC50.h"
#include "tcapi/TcCliModel.h"

namespace {

struct JobBinding {
    const char* name;
    const RTCLASS* (*record)();
};

// Nothing here checks a name against the function beside it, so a new row must keep the two in
// step. The three PushingX7 classes are bound twice: by name here and by command in kPushes.
constexpr JobBinding kJobs[] = {
    {"CTAJob_RPCInvoke", &CTAJob_RPCInvoke::RtClass},
    {"CTAJob_RPCTouch", &CTAJob_RPCTouch::RtClass},
    {"CTAJob_RPCSessionKey", &CTAJob_RPCSessionKey::RtClass},
    {"CTAJob_RPCLogin", &CTAJob_RPCLogin::RtClass},
    {"CTAJob_PushingX7ByRoute", &CTAJob_PushingX7ByRoute::RtClass},
    {"CTAJob_PushingX7ByRoam", &CTAJob_PushingX7ByRoam::RtClass},
    {"CTAJob_PushingX7ByChain", &CTAJob_PushingX7ByChain::RtClass},
    {"CTAJob_5xhKeepAlive", &CTAJob_5xhKeepAlive::RtClass},
    {"CTAJob_5xhSSLTouch", &CTAJob_5xhSSLTouch::RtClass},
    {"CTAJob_5xhSSLShake", &CTAJob_5xhSSLShake::RtClass},
    {"CTAJob_5xHttp", &CTAJob_5xHttp::RtClass},
    {"CTAJob_TC50_Login", &CTAJob_TC50_Login::RtClass},
    {"CTAJob_TC50_RawCall", &CTAJob_TC50_RawCall::RtClass},
    {"CTAJob_TC50_SimpCall", &CTAJob_TC50_SimpCall::RtClass},
    {"CTAJob_TC50_FuncCall", &CTAJob_TC50_FuncCall::RtClass},
    {"CTAJob_TC50_MultiPageCall", &CTAJob_TC50_MultiPageCall::RtClass},
    {"CTAJob_TC50_Login_MOBIX", &CTAJob_TC50_Login_MOBIX::RtClass},
    {"CTAJob_TC50_SimpCall_MOBIX", &CTAJob_TC50_SimpCall_MOBIX::RtClass},
    {"CTAJob_TC50_MOBIX", &CTAJob_TC50_MOBIX::RtClass},
    {"CTAJob_TC50_MultiPageMOBIX", &CTAJob_TC50_MultiPageMOBIX::RtClass},
};

// Pushes of version 11, message type 2, by command.
struct PushBinding {
    uint16_t command;
    const RTCLASS* (*record)();
};

constexpr PushBinding kPushes[] = {
    {200, &CTAJob_PushingX7ByRoute::RtClass},
    {201, &CTAJob_PushingX7ByRoam::RtClass},
    {202, &CTAJob_PushingX7ByChain::RtClass},
};

CSkepCliModel* MakeTcModel(CTAEngine* engine, const TATcModelSetup& setup) {
    return CTAClient5X::MakeEngineModel(engine, setup);
}

}  // namespace

bool TcapiBindFamilies() {
    CTAEngine::BindTcModelMaker(&MakeTcModel);
    bool ok = CTAEngine::BindClientFamily("CT_INET", RTCLASS(CTAClientMC), RTCLASS(CTAIdentityMC));
    // The call stands before "&& ok" on purpose: with the operands swapped, one failed binding
    // would skip all later ones. This way each binding is tried and a single failure still makes
    // the result false.
    ok = CTAEngine::BindClientFamily("CT_RPC", RTCLASS(CTAClientRPC), RTCLASS(CTAIdentityRPC)) && ok;
    ok = CTAEngine::BindClientFamily("CT_5XH", RTCLASS(CTAClient5XH), RTCLASS(CTAIdentity5XH)) && ok;
    ok = CTAEngine::BindClientFamily("CT_5X", RTCLASS(CTAClient5X), RTCLASS(CTAIdentity5X)) && ok;
    for (const JobBinding& job : kJobs) ok = CTAEngine::BindJobClass(job.name, job.record()) && ok;
    for (const PushBinding& push : kPushes) ok = CTAEngine::BindPushingJobClass(11, 2, push.command, push.record()) && ok;
    return ok;
}
