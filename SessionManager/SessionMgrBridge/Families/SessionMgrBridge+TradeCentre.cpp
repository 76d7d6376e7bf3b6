// The trade-centre calls: TC50 checks and calls with numbered parameters on the 5XH sessions (3, 4)
// and on the multi sessions opened here (2000 and up), the 5XH key exchange, the login commits,
// branches and client types, and the quote-and-trade session's check call.
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"

namespace {
// The numbers double as keys of m_dictTCMultiConnectCB, written as text. None of them is 0, which
// leaves 0 free to mean that no session was given.
constexpr int kTCMultiFirst = 2000, kTCMultiLast = 2999;
}  // namespace

// Converts the parameters to GBK, takes a key and hands the core's result with that key and the
// callback to StoreIfExecuted. Empty or unconvertible text returns 0 before a key is taken.
int64_t SessionMgrBridge::Call5xHCheck(uint64_t funcId, const std::string& params, int sessionType,
                                       SessionCallParamRef cb, int stage) {
    if (params.empty()) return 0;
    const std::optional<std::string> gbk = Utf8ToGbkString(params);
    if (!gbk) return 0;
    // Taking the key in a statement of its own makes sure NextKey has run before m_nJobCurIndex is
    // read; among the arguments of one call the order would be open.
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.Call5xHCheck(funcId, *gbk, m_nJobCurIndex, sessionType, stage), key, std::move(cb));
}

// Takes the same road as Call5xHCheck, without a stage.
int64_t SessionMgrBridge::Call5xHJob(uint64_t funcId, const std::string& params, int sessionType,
                                     SessionCallParamRef cb) {
    if (params.empty()) return 0;
    const std::optional<std::string> gbk = Utf8ToGbkString(params);
    if (!gbk) return 0;
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.Call5xHJob(funcId, *gbk, m_nJobCurIndex, sessionType), key, std::move(cb));
}

int64_t SessionMgrBridge::Call5xhSSLShake(int sessionType, SessionCallParamRef cb) {
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.Call5xhSSL("CTAJob_5xhSSLShake", m_nJobCurIndex, sessionType), key, std::move(cb));
}

int64_t SessionMgrBridge::Call5xhSSLTouch(int sessionType, SessionCallParamRef cb) {
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.Call5xhSSL("CTAJob_5xhSSLTouch", m_nJobCurIndex, sessionType), key, std::move(cb));
}

void SessionMgrBridge::JYLoginSuccess(const std::string& cloudUserId, const std::string& userId,
                                      const std::string& branchId, uint64_t brokerId, int sessionType) {
    // Other session numbers are ignored without a word; the multi sessions commit through
    // TCJYLoginSuccess.
    if (sessionType != 3 && sessionType != 4) return;
    m_core.CommitLoginSuccess(session_types::SessionName(sessionType).c_str(), cloudUserId.c_str(), userId.c_str(),
                              branchId.c_str(), static_cast<unsigned>(brokerId));
}

void SessionMgrBridge::JYSetBranchID(uint64_t branchId, int sessionType) {
    if (sessionType == 3 || sessionType == 4) m_core.SetBranchID(session_types::SessionName(sessionType), branchId);
}

void SessionMgrBridge::JYQuit(int sessionType) {
    if (sessionType == 3 || sessionType == 4) Quit(sessionType);
}

// Unlike the 5XH calls, this one passes its body on as given, with no conversion and no test for
// empty text.
int64_t SessionMgrBridge::CallTQCheck(const std::string& function, const std::string& body, SessionCallParamRef cb) {
    const std::string key = NextKey();
    return StoreIfExecuted(m_core.CallTQL(function, body, m_nJobCurIndex, 2, 2), key, std::move(cb));
}

void SessionMgrBridge::TQLoginSuccess(const std::string& cloudUserId, const std::string& userId,
                                      const std::string& branchId, uint64_t brokerId) {
    m_core.CommitLoginSuccess("TQSession", cloudUserId.c_str(), userId.c_str(), branchId.c_str(),
                              static_cast<unsigned>(brokerId));
}

// ---- multi sessions ------------------------------------------------------------------------------

int64_t SessionMgrBridge::GetTCMultiSessionTyppe() const {
    // Finds the lowest free number, an entry in the map being what marks one as taken: with 2000
    // and 2002 in use it gives 2001. Nothing is reserved until the caller makes the entry.
    for (int n = kTCMultiFirst; n <= kTCMultiLast; ++n)
        if (!m_dictTCMultiConnectCB.count(std::to_string(n))) return n;
    // Reached when all 1000 numbers are taken.
    return 0;
}

// Returns the number of the new session, or 0 when no number is free or the connect did not start.
// The outcome of the connect itself comes later through OnTCMultiJYNotify.
int64_t SessionMgrBridge::TCJYConnectSession(SessionCallParamRef connected, const std::string& clusterID) {
    const int type = static_cast<int>(GetTCMultiSessionTyppe());
    if (type == 0) return 0;
    const std::string key = std::to_string(type);
    // The entry is made before the connect starts, so the number is taken and the callback in
    // place however soon a notice arrives.
    m_dictTCMultiConnectCB[key] = std::move(connected);
    if (ConnectAccountService(type, &SessionMgrBridge::OnTCMultiJYNotify, clusterID)) return type;
    // The caller never learns a number whose connect did not start: it is free again.
    m_dictTCMultiConnectCB.erase(key);
    return 0;
}

int64_t SessionMgrBridge::TCJYCall5xHCheck(uint64_t funcId, const std::string& params, int64_t sessionType,
                                           SessionCallParamRef cb, int stage) {
    // The map entry is the pass for all the TCJY calls: a number never opened, or already quit,
    // gets 0 and nothing is sent. The test uses the full 64-bit number, before it is narrowed to
    // int.
    if (!m_dictTCMultiConnectCB.count(std::to_string(sessionType))) return 0;
    return Call5xHCheck(funcId, params, static_cast<int>(sessionType), std::move(cb), stage);
}

int64_t SessionMgrBridge::TCJYCall5xHJob(uint64_t funcId, const std::string& params, int64_t sessionType,
                                         SessionCallParamRef cb) {
    if (!m_dictTCMultiConnectCB.count(std::to_string(sessionType))) return 0;
    return Call5xHJob(funcId, params, static_cast<int>(sessionType), std::move(cb));
}

void SessionMgrBridge::TCJYLoginSuccess(const std::string& cloudUserId, const std::string& userId,
                                        const std::string& branchId, uint64_t brokerId, int64_t sessionType) {
    if (!m_dictTCMultiConnectCB.count(std::to_string(sessionType))) return;
    m_core.CommitLoginSuccess(session_types::SessionName(static_cast<int>(sessionType)).c_str(), cloudUserId.c_str(),
                              userId.c_str(), branchId.c_str(), static_cast<unsigned>(brokerId));
}

void SessionMgrBridge::TCJYSetBranchID(uint64_t branchId, int64_t sessionType) {
    if (!m_dictTCMultiConnectCB.count(std::to_string(sessionType))) return;
    m_core.SetBranchID(session_types::SessionName(static_cast<int>(sessionType)), branchId);
}

void SessionMgrBridge::TCJYSetCliType(const std::string& cliType, int64_t sessionType) {
    if (!m_dictTCMultiConnectCB.count(std::to_string(sessionType))) return;
    // The client type comes as text and is turned into a number here.
    m_core.SetTCCliType(session_types::SessionName(static_cast<int>(sessionType)), ns::Value(cliType).intValue());
}

void SessionMgrBridge::TCJYSessionQuit(int64_t sessionType) {
    // Erasing first makes a second quit for the same number do nothing, so DestroySession runs
    // once for an opened session. The number can be given out again afterwards.
    if (m_dictTCMultiConnectCB.erase(std::to_string(sessionType)))
        m_core.DestroySession(static_cast<int>(sessionType));
}
