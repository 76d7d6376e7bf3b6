// The check-user logins that grant the level-2 quote right: on the quote session itself (one at a
// time) and on multi sessions of their own (5000 and up, any number). Both keep the answer's token,
// so every reconnect logs in again by itself.
#include "SessionManager/SessionMgrBridge/AnswerFailures.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "platform/foundation/Date.h"

namespace {
// The numbers start here and have no upper end, unlike the account families with their fixed
// ranges.
constexpr int kQorMultiFirst = 5000;
// These go out as both ERR_CODE and ERR_TYPE. Three of them end the session once the caller has
// been told; kLinkLost leaves it standing to reconnect.
constexpr int kConnectFailed = 400600, kKickedOut = 400601, kNoRight = 400602, kLinkLost = 400603;

std::string Option(const ns::DictRef& options, const char* key) {
    // Missing options read as empty strings, so a multi login given no options still builds a
    // request.
    return options ? options->objectForKey(key).stringValue() : std::string();
}

// The level-2 right: the caller's own anonymous login kind, or one of the rights' letters.
bool GrantsLevel2(const ns::DictRef& options, const std::string& rights) {
    // Login kind "99" passes whatever the rights say. Otherwise one of the five letters is enough:
    // "AK" passes because of the K, while "AB" or an empty text does not.
    return Option(options, "LOGINTYPE") == "99" || rights.find_first_of("SZKOG") != std::string::npos;
}

ns::DictRef Failure(int code, const ns::Value& info) {
    auto answer = ns::Dictionary::make();
    answer->setObject(ns::Value(code), "ERR_CODE");
    answer->setObject(ns::Value(code), "ERR_TYPE");
    answer->setObject(info, "ERR_INFO");
    return answer;
}
}  // namespace

std::string SessionMgrBridge::CheckUserRequest(const CheckUserRecord& record, int type) {
    const ns::DictRef& o = record.options;
    // The kept token decides the form of the whole request. Without one, the caller's own
    // LOGINTYPE and TOKEN are sent; with one, the kept token goes out under login type "2".
    const bool relogin = !record.token.empty();
    const std::string deviceToken = Option(o, "DEVICETOKEN");
    IXCommon ix;
    ix.WriteInit("ACL.checkuser", 4096);
    ix.SetItemValue("LoginType", relogin ? std::string("2") : Option(o, "LOGINTYPE"), false);
    ix.SetItemValue("Token", relogin ? record.token : Option(o, "TOKEN"), false);
    ix.SetItemValue("MobileMachineInfo", Option(o, "MMINFO"), false);
    // The SSOMode field belongs to the first login alone; a relogin relies on the kept token and
    // leaves it out.
    if (!relogin && !Option(o, "SSOMODE").empty()) ix.SetItemValue("SSOMode", Option(o, "SSOMODE"), false);
    if (!Option(o, "QSID").empty()) ix.SetItemValue("InputQSID", Option(o, "QSID"), false);
    // The OID kept from an earlier answer wins over the one the caller first gave.
    ix.SetItemValue("OID", record.oid.empty() ? Option(o, "OID") : record.oid, false);
    // PTYPE tells whether a device token follows: "-1" goes with an empty PTOKEN, "2" with a
    // filled one.
    ix.SetItemValue("PTYPE", deviceToken.empty() ? "-1" : "2", false);
    ix.SetItemValue("PTOKEN", deviceToken, false);
    ix.SetItemValue("CHANNEL", "2", false);
    if (relogin) {
        // The mark depends on the time of the last login that was granted the level-2 right, which
        // FinishCheckUser records.
        if (ReconnectMarkDue(record.lastLogin)) ix.SetItemValue("Reconnect", "1", false);
        ix.SetItemValue("NotUpdateDevice", "1", false);
    }
    ix.AddEOL();
    ix.SetEOR();
    std::string text = ix.GetIXStr(ns::Encoding::UTF8).value_or("");
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    // The placeholder may sit in a value the caller supplied, such as MMINFO, so it is replaced in
    // the finished text. As this runs for every request, a relogin carries the address the session
    // has at that moment.
    return ReplaceAllString(text, "***wwipreplaceflag****", GetInternetIP(type));
}

// Handles a connect notification for both kinds of level-2 session; the two functions passed in
// supply what differs. No error means the link is up and the login is sent. An error goes to the
// caller with a code that also decides whether the session ends.
void SessionMgrBridge::CheckUserConnected(const ns::Value& errorText, int type, const SessionCallParamRef& callback,
                                          const std::function<void()>& send, const std::function<void()>& quit,
                                          std::optional<int> sessionKey) {
    if (errorText.isNil()) {
        send();
        return;
    }
    const bool kicked = errorText.stringValue() == "E_PKickout";
    const bool loggedIn = m_core.IfLoginOnce(type);
    // The order matters: a kick-out wins over an earlier login. A session kicked out after logging
    // in gets 400601 and is quit, whereas another error after a login gives 400603 and keeps it.
    const int code = kicked ? kKickedOut : loggedIn ? kLinkLost : kConnectFailed;
    ns::DictRef answer = Failure(code, errorText);
    if (code == kConnectFailed) answer->setObject(ns::Value(0), "CON_ERR");
    if (sessionKey) answer->setObject(ns::Value(*sessionKey), "KEY_SESSIONID");
    if (callback) callback->perform(ns::Value(answer));
    // A link lost after a login is the session's own to mend.
    if (code != kLinkLost) quit();
}

// Reads the login's answer, keeps what a relogin needs, checks the right and reports to the
// caller. The login counts as good when ERR_CODE and the record set's return number are 0 and the
// level-2 right is there; in the other cases the session is quit after the report.
void SessionMgrBridge::FinishCheckUser(CheckUserRecord& record, const ns::Value& answer, [[maybe_unused]] int type,
                                       std::optional<int> sessionKey,
                                       const std::function<void(const IXCommon&)>& commit,
                                       const std::function<void()>& quit) {
    // The result is a copy, because codes and the session number are written into it below and the
    // answer belongs to the core's side. An answer that is no dictionary starts as an empty one.
    ns::DictRef result = answer.dictionary() ? answer.copy().dictionary() : ns::Dictionary::make();
    IXCommon ix;
    bool ok = result->objectForKey("ERR_CODE").intValue() == 0 &&
              ix.ReadInit("checkuser", result->objectForKey("KEY_DATA").stringValue()) && ix.GetReturnNo() == 0;
    if (ok) {
        ix.MoveToLine(1);
        auto item = [&ix](const char* key) { return ix.GetItemValue(key, false, ns::Encoding::UTF8, 1024); };
        // Fields the answer lacks leave the kept values alone. Both are stored before the right is
        // checked, so CheckUserRequest finds them on the next connect.
        if (std::optional<std::string> token = item("Token")) record.token = *token;
        if (std::optional<std::string> oid = item("OID")) record.oid = *oid;
        if (commit) commit(ix);
        if (GrantsLevel2(record.options, item("RightEx").value_or(""))) {
            // The time is set only once the right is granted; it is what CheckUserRequest later
            // tests for the reconnect mark.
            record.lastLogin = ns::Date::now().timeIntervalSince1970();
        } else {
            ok = false;
            // The server accepted the login but the right is missing, so the success codes are
            // overwritten and the caller sees a failure, 400602.
            result->setObject(ns::Value(kNoRight), "ERR_CODE");
            result->setObject(ns::Value(kNoRight), "ERR_TYPE");
            result->setObject(ns::Value("没有权限"), "ERR_INFO");
        }
    }
    if (!ok) result = FailedLoginAnswer(ns::Value(result), "checkuser").dictionary();
    // Added after the failure conversion, so that a failed answer carries the session number as
    // well as a good one.
    if (sessionKey) result->setObject(ns::Value(*sessionKey), "KEY_SESSIONID");
    // The reference is copied because the callback may quit the session and erase the record. The
    // record must not be touched after the callback has run.
    const SessionCallParamRef callback = record.callback;
    if (callback) callback->perform(ns::Value(result));
    if (!ok) quit();
}

// ---- the level-2 login on the quote session ------------------------------------------------------

int64_t SessionMgrBridge::HQL2Login(const ns::DictRef& options, SessionCallParamRef cb, const std::string& clusterID) {
    // The stored record is the lock that allows one level-2 login at a time. It stays after a
    // successful login too, for the relogins, so a further login is refused with 0 until HQL2Quit
    // clears it.
    if (!options || m_dictHQL2LoginCB) return 0;
    m_dictHQL2LoginCB = CheckUserRecord{options, std::move(cb), "", "", std::nullopt};
    const bool started = ConnectSession(
        0, SessionCallParam::makeWeak(self(), "OnHQL2Connected:", &SessionMgrBridge::OnHQL2Connected), clusterID);
    // A connect that cannot start leaves nothing to block the next level-2 login.
    if (!started) m_dictHQL2LoginCB.reset();
    // The answer is 1 for started, not the session number, which is 0 here and would look like a
    // refusal.
    return started ? 1 : 0;
}

void SessionMgrBridge::OnHQL2Connected(const ns::Value& errorText, const ns::Value&) {
    if (!m_dictHQL2LoginCB) return;
    // No session key is passed, so answers about the quote session carry no "KEY_SESSIONID".
    CheckUserConnected(errorText, 0, m_dictHQL2LoginCB->callback, [this] { HQL2SendCheckUser(); },
                       [this] { HQL2Quit(); }, std::nullopt);
}

int64_t SessionMgrBridge::HQL2SendCheckUser() {
    if (!m_dictHQL2LoginCB) return 0;
    return CallTQL("ACL.checkuser", CheckUserRequest(*m_dictHQL2LoginCB, 0), 0,
                   SessionCallParam::makeWeak(self(), "OnHQL2Login:Option:", &SessionMgrBridge::OnHQL2Login));
}

void SessionMgrBridge::OnHQL2Login(const ns::Value& answer, const ns::Value&) {
    if (!m_dictHQL2LoginCB) return;
    // The null commit function means that a login on the quote session is not committed to the
    // core here, unlike on a multi session.
    FinishCheckUser(*m_dictHQL2LoginCB, answer, 0, std::nullopt, nullptr, [this] { HQL2Quit(); });
}

void SessionMgrBridge::HQL2Quit() {
    // The record goes first, so a notification raised while the quote session quits finds none and
    // returns. Unlike the quit of a multi session, HQQuit runs even when there was no record.
    m_dictHQL2LoginCB.reset();
    HQQuit();
}

// ---- multi sessions ------------------------------------------------------------------------------

int64_t SessionMgrBridge::GetQorMultiSessionTyppe() const {
    // Takes the lowest number not in use: with 5000 and 5001 held the result is 5002. Nothing is
    // reserved until the login stores its record.
    int n = kQorMultiFirst;
    while (m_dictQorMultiConnectCB.count(n)) ++n;
    return n;
}

int64_t SessionMgrBridge::QorMultiSessionLogin(const ns::DictRef& options, SessionCallParamRef cb,
                                               const std::string& clusterID) {
    const int type = static_cast<int>(GetQorMultiSessionTyppe());
    // Stored before connecting, so that the connect handler finds it; a connect that cannot start
    // takes it out again and frees the number.
    m_dictQorMultiConnectCB[type] = CheckUserRecord{options, std::move(cb), "", "", std::nullopt};
    if (ConnectAccountService(type, &SessionMgrBridge::OnQorMultiSessionNotify, clusterID)) return type;
    m_dictQorMultiConnectCB.erase(type);
    return 0;
}

int64_t SessionMgrBridge::QorMultiSessionLogin2(const ns::DictRef& options, SessionCallParamRef cb,
                                                const std::string& clusterID, int sessionType) {
    // A session that is still held is reused as it stands: the new options and callback are
    // dropped and the first ones stay in force. Otherwise a new session is opened under the lowest
    // free number, which need not be the one asked for.
    if (m_dictQorMultiConnectCB.count(sessionType)) return sessionType;
    return QorMultiSessionLogin(options, std::move(cb), clusterID);
}

void SessionMgrBridge::OnQorMultiSessionConnected(const ns::Value& errorText, int sessionType) {
    auto it = m_dictQorMultiConnectCB.find(sessionType);
    if (it == m_dictQorMultiConnectCB.end()) return;
    // The two functions carry the session number instead of the iterator and look the record up
    // again, so they do nothing if it has been erased meanwhile.
    CheckUserConnected(errorText, sessionType, it->second.callback,
                       [this, sessionType] { QorMultiSessionSendCheckUser(sessionType); },
                       [this, sessionType] { QorMultiSessionQuit(sessionType); }, sessionType);
}

int64_t SessionMgrBridge::QorMultiSessionSendCheckUser(int sessionType) {
    auto it = m_dictQorMultiConnectCB.find(sessionType);
    if (it == m_dictQorMultiConnectCB.end()) return 0;
    // The number goes along as the callback's parameter, by which OnQorMultiSessionLogin finds the
    // record again.
    return LoginTQLGBK("ACL.checkuser", CheckUserRequest(it->second, sessionType), sessionType,
                       SessionCallParam::makeWeak(self(), "OnQorMultiSessionLogin:Sessionid:",
                                                  &SessionMgrBridge::OnQorMultiSessionLogin, ns::Value(sessionType)));
}

void SessionMgrBridge::OnQorMultiSessionLogin(const ns::Value& answer, const ns::Value& sessionType) {
    const int type = sessionType.intValue();
    auto it = m_dictQorMultiConnectCB.find(type);
    if (it == m_dictQorMultiConnectCB.end()) return;
    // The login is committed before the right is checked, so a session without the right is
    // committed and then quit.
    FinishCheckUser(
        it->second, answer, type, type,
        [this, type](const IXCommon& ix) {
            auto item = [&ix](const char* key) {
                return ix.GetItemValue(key, false, ns::Encoding::UTF8, 1024).value_or("");
            };
            // The QORID serves as both the cloud user id and the user id here.
            QorMultiSessionLoginSuccess(type, item("QORID"), item("QORID"), item("YYB"),
                                        static_cast<uint64_t>(ns::Value(item("QSID")).longLongValue()));
        },
        [this, type] { QorMultiSessionQuit(type); });
}

void SessionMgrBridge::QorMultiSessionLoginSuccess(int64_t sessionType, const std::string& cloudUserId,
                                                   const std::string& userId, const std::string& branchId,
                                                   uint64_t brokerId) {
    // The name counts from 5000, so session 5002 is committed as "QorMultiSession2".
    m_core.CommitLoginSuccess(("QorMultiSession" + std::to_string(sessionType - kQorMultiFirst)).c_str(),
                              cloudUserId.c_str(), userId.c_str(), branchId.c_str(), static_cast<unsigned>(brokerId));
}

void SessionMgrBridge::QorMultiSessionQuit(int64_t sessionType) {
    const int type = static_cast<int>(sessionType);
    // The erase decides whether there is a session to destroy, so quitting twice, once from the
    // caller's callback and once after it, destroys it once.
    if (m_dictQorMultiConnectCB.erase(type)) m_core.DestroySession(type);
}

// Watches answers for a right withdrawn after the login. It goes by the wording of ERR_INFO, not
// by a code, and ignores a missing answer. On a match the login's callback runs again with 400602
// and the session is quit, so that callback must be ready to run more than once.
void SessionMgrBridge::QorMultiSessionAuthCheck(int64_t sessionType, const ns::DictRef& answer) {
    const bool lostRight =
        answer && answer->objectForKey("ERR_INFO").stringValue().find("用户没有权限") != std::string::npos;
    if (!lostRight) return;
    auto it = m_dictQorMultiConnectCB.find(static_cast<int>(sessionType));
    if (it != m_dictQorMultiConnectCB.end() && it->second.callback) {
        ns::DictRef lost = Failure(kNoRight, answer->objectForKey("ERR_INFO"));
        lost->setObject(ns::Value(static_cast<int>(sessionType)), "KEY_SESSIONID");
        it->second.callback->perform(ns::Value(lost));
    }
    // Runs even when no callback was there to tell; the quit itself checks whether the session is
    // still held.
    QorMultiSessionQuit(sessionType);
}
