// The multi forms of the two account services: one session per account under the family's
// numbers (4000 and up for the first service, 3000 and up for the second), each running the road
// of the single login without its notifications, behaviour records or cloud synchronisation.
#include "SessionManager/SessionMgrBridge/AnswerFailures.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Array.h"
#include "platform/uikit/Device.h"

namespace {
constexpr int kTPSerMultiFirst = 4000, kTPSerMultiLast = 4999;
constexpr int kTPSer2MultiFirst = 3000, kTPSer2MultiLast = 3999;

// Scans upwards from the first number, so a number that was given back is used again: with 4000
// and 4002 held, the result is 4001. A full range gives 0, which lies in neither family and serves
// the callers as the sign of refusal.
template <class Records>
int64_t LowestFree(const Records& records, int first, int last) {
    for (int n = first; n <= last; ++n)
        if (!records.count(n)) return n;
    return 0;
}

std::string Item(const IXCommon& ix, const char* field) {
    // A field the answer lacks reads as an empty string, so callers test for empty rather than for
    // a missing value.
    return ix.GetItemValue(field, false, ns::Encoding::UTF8, 1024).value_or("");
}

// The answer's record set when the login succeeded; null otherwise.
std::unique_ptr<IXCommon> SucceededLogin(const ns::Value& answer) {
    const ns::DictRef result = answer.dictionary();
    // Two results have to be zero: the outer ERR_CODE of the answer and, after parsing, the return
    // number inside the record set itself.
    if (!result || result->objectForKey("ERR_CODE").intValue() != 0) return nullptr;
    auto ix = std::make_unique<IXCommon>();
    if (!ix->ReadInit("ACL.checkuser", result->objectForKey("KEY_DATA").stringValue()) || ix->GetReturnNo() != 0)
        return nullptr;
    ix->MoveToLine(1);
    return ix;
}
}  // namespace

int64_t SessionMgrBridge::GetTPSerMultiSessionTyppe() const {
    // This looks a number up without reserving it. Until a record is stored under it, a second
    // call gives the same number.
    return LowestFree(m_dictTPSerMultiConnectCB, kTPSerMultiFirst, kTPSerMultiLast);
}

int64_t SessionMgrBridge::GetTPSer2MultiSessionTyppe() const {
    return LowestFree(m_dictTPSer2MultiConnectCB, kTPSer2MultiFirst, kTPSer2MultiLast);
}

int64_t SessionMgrBridge::MultiAccountLogin(std::map<int, TPSerLoginRecord>& records, int first, int last,
                                            Handler handler, TPSerLoginRecord record, const std::string& clusterID) {
    // A family whose numbers are used up refuses, rather than run into the next family's range.
    const int type = static_cast<int>(LowestFree(records, first, last));
    if (type == 0) return 0;
    // The record is stored before the connect starts, since the connect handlers look it up by
    // number and return at once when it is missing.
    records[type] = std::move(record);
    if (ConnectAccountService(type, handler, clusterID)) return type;
    // A number whose connect never started is free again at once.
    records.erase(type);
    return 0;
}

int64_t SessionMgrBridge::TPSerMultiLogin(const std::string& function, const std::string& ixText,
                                          SessionCallParamRef callback, const std::string& clusterID) {
    // The last three texts, among them the token, start empty. The empty token is what makes the
    // first connect send the request text unchanged.
    return MultiAccountLogin(m_dictTPSerMultiConnectCB, kTPSerMultiFirst, kTPSerMultiLast,
                             &SessionMgrBridge::OnTPSerMultiNotify,
                             TPSerLoginRecord{function, ixText, std::move(callback), "", "", ""}, clusterID);
}

int64_t SessionMgrBridge::TPSer2MultiLogin(const std::string& ixText, SessionCallParamRef callback,
                                           const std::string& clusterID) {
    // The function name is left empty because OnTPSer2MultiConnected names "ACL.checkuser" itself.
    return MultiAccountLogin(m_dictTPSer2MultiConnectCB, kTPSer2MultiFirst, kTPSer2MultiLast,
                             &SessionMgrBridge::OnTPSer2MultiNotify,
                             TPSerLoginRecord{"", ixText, std::move(callback), "", "", ""}, clusterID);
}

std::vector<std::string> SessionMgrBridge::GetTPSerMultiLoginInfo(int64_t sessionType) const {
    auto it = m_dictTPSerMultiConnectCB.find(static_cast<int>(sessionType));
    // An unknown session number is not an error here: the items are then taken from an empty
    // request text.
    return TPSerItems(it == m_dictTPSerMultiConnectCB.end() ? std::string() : it->second.option);
}

std::vector<std::string> SessionMgrBridge::GetTPSer2MutilLoginInfo(int64_t sessionType) const {
    auto it = m_dictTPSer2MultiConnectCB.find(static_cast<int>(sessionType));
    return TPSer2Items(it == m_dictTPSer2MultiConnectCB.end() ? std::string() : it->second.option);
}

// Returns false when there is no error and the caller should go on to log in, and true when an
// error was dealt with here. Before a first login the error reaches the caller and the session
// ends; after one it is swallowed and the record stays for the relogin.
bool SessionMgrBridge::MultiAccountConnectFailed(std::map<int, TPSerLoginRecord>& records, const ns::Value& errorText,
                                                 int sessionType) {
    if (errorText.isNil()) return false;
    // After a first login the session mends its own link.
    if (m_core.IfLoginOnce(sessionType)) return true;
    if (auto it = records.find(sessionType); it != records.end())
        ReportConnectError(it->second.callback, errorText, sessionType);
    // The record is erased by number, not through the iterator, because the callback may already
    // have quit this session. The erase then finds nothing and the session is not destroyed a
    // second time.
    if (records.erase(sessionType)) m_core.DestroySession(sessionType);
    return true;
}

void SessionMgrBridge::OnTPSerMultiConnected(const ns::Value& errorText, int sessionType) {
    if (MultiAccountConnectFailed(m_dictTPSerMultiConnectCB, errorText, sessionType)) return;
    auto it = m_dictTPSerMultiConnectCB.find(sessionType);
    if (it == m_dictTPSerMultiConnectCB.end()) return;
    const TPSerLoginRecord& record = it->second;
    // The multi form's relogin never carries the reconnect mark.
    const std::string request = record.token.empty()
                                    ? record.option
                                    : RebuiltTPSerRequest(GetTPSerMultiLoginInfo(sessionType), record, false);
    // The session number travels as the callback's parameter and comes back as the second argument
    // of OnTPSerMultiLogin, which finds the record by it.
    SendLogin(record.info, request, sessionType,
              SessionCallParam::makeWeak(self(), "OnTPSerMultiLogin:Sessionid:", &SessionMgrBridge::OnTPSerMultiLogin,
                                         ns::Value(sessionType)));
}

void SessionMgrBridge::OnTPSer2MultiConnected(const ns::Value& errorText, int sessionType) {
    if (MultiAccountConnectFailed(m_dictTPSer2MultiConnectCB, errorText, sessionType)) return;
    auto it = m_dictTPSer2MultiConnectCB.find(sessionType);
    if (it == m_dictTPSer2MultiConnectCB.end()) return;
    // First logins and relogins take the same path here: TPSer2Request gets the whole record, kept
    // token included.
    SendLogin("ACL.checkuser", TPSer2Request(GetTPSer2MutilLoginInfo(sessionType), it->second), sessionType,
              SessionCallParam::makeWeak(self(), "OnTPSer2MultiLogin:Sessionid:",
                                         &SessionMgrBridge::OnTPSer2MultiLogin, ns::Value(sessionType)));
}

void SessionMgrBridge::OnTPSerMultiLogin(const ns::Value& answer, const ns::Value& sessionType) {
    const int type = sessionType.intValue();
    auto it = m_dictTPSerMultiConnectCB.find(type);
    // The session may have been quit while the login was under way; its late answer is then
    // dropped.
    if (it == m_dictTPSerMultiConnectCB.end()) return;
    const std::unique_ptr<IXCommon> ix = SucceededLogin(answer);
    if (ix) {
        const uint64_t qsid = static_cast<uint64_t>(ns::Value(Item(*ix, "QSID")).longLongValue());
        // The user id is the first item of the stored request, not a field of the answer, so
        // TPSerItems must yield at least one item for it.
        TPSerMultiLoginSuccess(type, Item(*ix, "QORID"), GetTPSerMultiLoginInfo(type)[0], Item(*ix, "YYB"), qsid);
        // An answer without a token or OID leaves the earlier values in place, so the next relogin
        // can still use them.
        if (const std::string token = Item(*ix, "Token"); !token.empty()) it->second.token = token;
        if (const std::string oid = Item(*ix, "OID"); !oid.empty()) it->second.oid = oid;
        it->second.retData = answer.dictionary()->objectForKey("KEY_DATA").stringValue();
        if (m_bEnterBackground) EnterBackground();
    }
    // Every answer, a relogin's too, reaches the caller.
    const SessionCallParamRef callback = it->second.callback;
    // The callback was copied out of the record first, because the caller may quit this session
    // from inside it. That erases the record, so the iterator must not be used from here on.
    if (callback) callback->perform(ix ? answer : FailedLoginAnswer(answer, "ACL.checkuser"));
    // The quit follows the callback, so the caller learns the reason before the session is gone.
    // If the callback has quit already, this does nothing.
    if (!ix) TPSerMultiQuit(type);
}

void SessionMgrBridge::OnTPSer2MultiLogin(const ns::Value& answer, const ns::Value& sessionType) {
    const int type = sessionType.intValue();
    auto it = m_dictTPSer2MultiConnectCB.find(type);
    if (it == m_dictTPSer2MultiConnectCB.end()) return;
    const std::unique_ptr<IXCommon> ix = SucceededLogin(answer);
    if (ix) {
        std::string cloudUserId = Item(*ix, "QORID");
        // Without a QORID in the answer, the device's vendor identifier stands in as the cloud
        // user id.
        if (cloudUserId.empty()) cloudUserId = ui::Device::current().identifierForVendor();
        const uint64_t qsid = static_cast<uint64_t>(ns::Value(Item(*ix, "QSID")).longLongValue());
        // The name counts from the family's first number: session 3002 is committed as
        // "TPSer2MultiSession2". The user id is left empty, unlike in the first service.
        m_core.CommitLoginSuccess(("TPSer2MultiSession" + std::to_string(type - kTPSer2MultiFirst)).c_str(),
                                  cloudUserId.c_str(), "", Item(*ix, "YYB").c_str(), static_cast<unsigned>(qsid));
        if (const std::string token = Item(*ix, "Token"); !token.empty()) it->second.token = token;
        if (const std::string oid = Item(*ix, "OID"); !oid.empty()) it->second.oid = oid;
        it->second.retData = answer.dictionary()->objectForKey("KEY_DATA").stringValue();
    }
    // Copied for the same reason as in OnTPSerMultiLogin: the callback may erase the record.
    const SessionCallParamRef callback = it->second.callback;
    if (callback) {
        auto pair = ns::Array::make();
        pair->add(ns::Value(type));
        // The caller gets the session number and its own parameter as a pair. A nil parameter is
        // replaced by null so that the second place is still filled, as in 3002 and null.
        pair->add(callback->Param().isNil() ? ns::Value(ns::null) : callback->Param());
        callback->performWith(ix ? answer : FailedLoginAnswer(answer, "ACL.checkuser"), ns::Value(pair));
    }
    if (!ix) TPSer2MultiQuit(type);
}

void SessionMgrBridge::TPSerMultiLoginSuccess(int64_t sessionType, const std::string& cloudUserId,
                                              const std::string& userId, const std::string& branchId,
                                              uint64_t brokerId) {
    // The offset within the family makes the name, so session 4003 becomes "TPSerMultiSession3".
    m_core.CommitLoginSuccess(("TPSerMultiSession" + std::to_string(sessionType - kTPSerMultiFirst)).c_str(),
                              cloudUserId.c_str(), userId.c_str(), branchId.c_str(), static_cast<unsigned>(brokerId));
}

void SessionMgrBridge::TPSerMultiQuit(int64_t sessionType) {
    const int type = static_cast<int>(sessionType);
    // The session is destroyed only when this family held a record for the number. A repeated
    // quit, or a number of another family, therefore touches nothing, and a number that was erased
    // is free for the next login.
    if (m_dictTPSerMultiConnectCB.erase(type)) m_core.DestroySession(type);
}

void SessionMgrBridge::TPSer2MultiQuit(int64_t sessionType) {
    const int type = static_cast<int>(sessionType);
    if (m_dictTPSer2MultiConnectCB.erase(type)) m_core.DestroySession(type);
}
