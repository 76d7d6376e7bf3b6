// The core side of the login families: machine information and addresses, the field caches of the
// trade-platform sessions, the TC50 calls of the trade-centre sessions and their engine options.
#include <algorithm>
#include <cstring>

#include "SessionManager/SessionMgrBridge/Families/Tc50Params.h"
#include "SessionManager/SessionMgrBridge/SessionMgr.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"
#include "tcapi/WtCache.h"

namespace qor::mobile {

namespace {
// No session and a session without a name both give an empty string, which the option calls below
// pass on as the name.
std::string SessionNameOf(ISession* session) {
    const char* name = session ? session->GetSessionName() : nullptr;
    return name ? name : "";
}
}  // namespace

std::string SessionMgr::GetEthernetIp(int type) const {
    ISession* session = GetSession(type);
    if (!session) return "";
    char address[64] = {};
    // The text is read from the returned pointer rather than the local buffer, so a null result
    // becomes an empty string.
    const char* text = session->GetEthernetIp(address, sizeof address);
    return text ? text : "";
}

std::string SessionMgr::GetTaapiMacInfo(const char* key, int type) {
    if (!m_pCore) return "";
    std::vector<char> buffer(5120, '\0');
    const std::string name = SessionNameOf(GetSession(type));
    m_pCore->GetOpt(key, buffer.data(), static_cast<int>(buffer.size()), name.c_str());
    // The conversion to a string stops at the first zero byte. Forcing the last byte to zero keeps
    // that read inside the buffer, so at most 5119 bytes come back.
    buffer.back() = '\0';
    return buffer.data();
}

void SessionMgr::SetMachineInfoOpt(const char* key, const std::string& gbk, int type) {
    if (!m_pCore) return;
    const std::string name = SessionNameOf(GetSession(type));
    m_pCore->SetOpt(key, gbk.c_str(), name.c_str());
}

void SessionMgr::ResetTPJYCData(int type) {
    auto it = m_wtCaches.find(type);
    if (it == m_wtCaches.end()) return;
    // The entry stays under its type with a newly made cache; a type that had no cache does not
    // get one here.
    it->second = std::make_unique<CWtCache>();
}

void SessionMgr::AbortLoginOperator(int type) {
    if (ISession* session = GetSession(type)) session->AbortLoginOperator();
}

int SessionMgr::CallTC50(const char* jobClass, int jobType, uint64_t funcId, std::string_view params,
                         uint32_t index, int type, int stage) {
    const std::vector<Tc50Params::Param> list = Tc50Params::Parse(funcId, params);
    // The fill function captures the parsed list, the function number and the stage by reference,
    // so it has to run before ExecuteJob returns.
    return ExecuteJob(type, jobClass, jobType, index, [&](qor::taapi::IJob* job) {
        job->Set("FuncID", static_cast<int>(funcId));
        if (std::find(m_specialFuncs.begin(), m_specialFuncs.end(), funcId) != m_specialFuncs.end())
            job->Set("FuncType", 1);
        for (const Tc50Params::Param& p : list) job->Set("ParamString", p.field, p.value.c_str(), p.secure ? 1 : 0);
        // Stage 3 sets the range to 3 and 0, and stage 1 sets it to 0 and 2. With another stage,
        // such as the 0 from Call5xHJob, the option is not set at all.
        if (stage == 3) job->Set("TransRang", 3, 0);
        else if (stage == 1) job->Set("TransRang", 0, 2);
    });
}

int SessionMgr::Call5xHCheck(uint64_t funcId, std::string_view params, uint32_t index, int type, int stage) {
    // The job class follows from the stage here, with job type 2, while Call5xHJob takes its class
    // from the parameters, with job type 5.
    return CallTC50(Tc50Params::CheckClass(stage), 2, funcId, params, index, type, stage);
}

int SessionMgr::Call5xHJob(uint64_t funcId, std::string_view params, uint32_t index, int type) {
    // A call has no stages: no step range.
    return CallTC50(Tc50Params::JobClass(params), 5, funcId, params, index, type, 0);
}

int SessionMgr::Call5xhSSL(const char* jobClass, uint32_t index, int type) {
    // The job runs with no options of its own, hence the empty fill function.
    return ExecuteJob(type, jobClass, 2, index, [](qor::taapi::IJob*) {});
}

namespace {
// Walks from the core to the named client, its session and that session's engine client. A null at
// one step ends the walk with null, and the two setters below then do nothing.
qor::taapi::IClient* EngineClientOf(IAppCore* core, const std::string& sessionName) {
    IMBClient* client = core ? core->GetMBClient(sessionName.c_str()) : nullptr;
    ISession* session = client ? client->GetSession() : nullptr;
    return session ? session->GetClient() : nullptr;
}
}  // namespace

void SessionMgr::SetBranchID(const std::string& sessionName, uint64_t branchId) {
    if (qor::taapi::IClient* client = EngineClientOf(m_pCore, sessionName))
        client->Set("BranchID", static_cast<int>(branchId));
}

void SessionMgr::SetTCCliType(const std::string& sessionName, int cliType) {
    qor::taapi::IClient* client = EngineClientOf(m_pCore, sessionName);
    if (!client) return;
    client->Set("CliType", cliType);
    client->Set("FuncID_KHJY", 100);
    client->Set("InitQueryOn", 0);
}

}  // namespace qor::mobile
