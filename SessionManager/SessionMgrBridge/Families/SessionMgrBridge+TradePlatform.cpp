// The trade-platform logins: the quote session's guest login, the trade session (type 5) and the
// multi-account trade sessions (1000 and up) known to the screens by name. After each connect of a
// multi-account session the bridge logs the account in with the caller's login text, fetches the
// account's cached trade data for a trade login, and only then commits the login and calls back.
//
// The login text holds the account's password (field 134). It is kept as a secret and every
// request built from it is wiped once it has been handed to the core.
#include "SessionManager/SessionMgrBridge/AnswerFailures.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/Families/MachineInfo.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "clib/XLog.h"

namespace {
// The range ends just below the trade-centre sessions, so the two kinds of session never share a
// number.
constexpr int kTPMultiFirst = 1000, kTPMultiLast = 1999;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A request text without its terminating zero.
std::string TextOf(const IXCommon& ix) {
    // A request that yields no text becomes an empty string.
    std::string text = ix.GetIXStr(ns::Encoding::UTF8).value_or("");
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}
}  // namespace

int64_t SessionMgrBridge::TPHqLogin(SessionCallParamRef cb) {
    IXCommon ix;
    ix.WriteInit("ACL.checkuser", 2048);
    ix.SetItemValue("InputZH", "guest", false);
    ix.SetItemValue("LoginType", "99", false);
    ix.SetItemValue("SSOMode", "2", false);
    ix.SetItemValue("CHANNEL", "2", false);
    // The line and then the record are closed after the last item and before TextOf takes the
    // text; items set later would not be in it.
    ix.AddEOL();
    ix.SetEOR();
    const int64_t sent = SendLogin("ACL.checkuser", TextOf(ix), 0, std::move(cb));
    // The job index is read straight after SendLogin, so that it still belongs to this login, and
    // is noted only when the login went out.
    if (sent == 1) m_hqGuestLogins.insert(m_nJobCurIndex);
    return sent;
}

int64_t SessionMgrBridge::TPJYLogin(const std::string& function, const std::string& text, SessionCallParamRef cb) {
    return LoginTQLGBK(function, text, 5, std::move(cb));
}

void SessionMgrBridge::TPJYSerLoginSuccess(const std::string& cloudUserId, const std::string& userId,
                                           const std::string& branchId, uint64_t brokerId) {
    m_core.CommitLoginSuccess("TPJYSession", cloudUserId.c_str(), userId.c_str(), branchId.c_str(),
                              static_cast<unsigned>(brokerId));
}

// The second parameter is not used. An unknown name gives nullptr without asking for any cache.
IIXFieldCache* SessionMgrBridge::GetTPJYCData2(const std::string& sessionName, int64_t) {
    const int64_t type = GetSessionID_M(sessionName);
    return type < 0 ? nullptr : GetTPJYCData(static_cast<int>(type), 0);
}

// Gives the lowest number without a login record, or 0 when all 1000 are in use. It reserves
// nothing; TPJYLogin_M does that by creating the record.
int64_t SessionMgrBridge::GetTPMultiSessionTyppe() const {
    for (int n = kTPMultiFirst; n <= kTPMultiLast; ++n)
        if (!m_dictTPMultiJYLoginCB.count(n)) return n;
    return 0;
}

// Walks the records and takes the first match, which is enough because TPJYLogin_M refuses a name
// already in use. The answer for an unknown name is -1, and callers test for less than 0.
int64_t SessionMgrBridge::GetSessionID_M(const std::string& sessionName) const {
    for (const auto& [type, record] : m_dictTPMultiJYLoginCB)
        if (record.sessionName == sessionName) return type;
    return -1;
}

// Sends no login itself: it stores what the login will need and starts the connect.
// OnTPMultiJYConnected then leads to _TPJYLogin_M, and the outcome reaches cb through
// CallTradeLogin. Returns the session number, or 0 when nothing was started.
int64_t SessionMgrBridge::TPJYLogin_M(const std::string& prefix, const std::string& text, SessionCallParamRef cb,
                                      const std::string& clusterID, const std::string& sessionName,
                                      const ns::Value& fetchParam) {
    // Names must stay unique, since the calls ending in _M find their session by name alone.
    if (sessionName.empty() || GetSessionID_M(sessionName) >= 0) return 0;
    const int type = static_cast<int>(GetTPMultiSessionTyppe());
    if (type == 0) return 0;
    XLOG(XLOG_INFO, 0, "SessionMgrBridge TPJYLogin_M SessionName=%s", sessionName.c_str());
    // Creating the record takes the number. It is filled in before the connect starts, because the
    // steps after the connect read all they need from it.
    TradeLoginRecord& record = m_dictTPMultiJYLoginCB[type];
    record.prefix = prefix;
    record.option.assign(text);
    record.callback = std::move(cb);
    record.sessionName = sessionName;
    record.fetchParam = fetchParam;
    if (ConnectAccountService(type, &SessionMgrBridge::OnTPMultiJYNotify, clusterID)) return type;
    // The name is free again at once: the caller never learns this number.
    m_dictTPMultiJYLoginCB.erase(type);
    return 0;
}

// The core knows these sessions by a name counted from zero: session 1003 is TPMultiJYSession3.
// The number must therefore lie in the multi-account range.
void SessionMgrBridge::TPJYSerLoginSuccess_M(int64_t sessionType, const std::string& cloudUserId,
                                             const std::string& userId, const std::string& branchId,
                                             uint64_t brokerId) {
    m_core.CommitLoginSuccess(("TPMultiJYSession" + std::to_string(sessionType - kTPMultiFirst)).c_str(),
                              cloudUserId.c_str(), userId.c_str(), branchId.c_str(), static_cast<unsigned>(brokerId));
}

// Gives nullopt both for an unknown session and for one whose login is not confirmed yet, as zjzh
// is cleared at the start of each login.
std::optional<std::string> SessionMgrBridge::GetZJZH_M2(int64_t sessionType) const {
    const TradeLoginRecord* record = TradeLogin(sessionType);
    return record ? record->zjzh : std::nullopt;
}

void SessionMgrBridge::TPJYQuit_M2(int64_t sessionType) {
    XLOG(XLOG_INFO, 0, "SessionMgrBridge TPJYQuit_M2 SessionName=%d", static_cast<int>(sessionType));
    // Keeps the sessions with low numbers, such as the trade session 5, from being ended through
    // this call.
    if (sessionType < kTPMultiFirst) return;
    // The record goes first. Answers that still come in find none and are dropped, and both name
    // and number are free again. References and iterators to the record are dead from here on.
    m_dictTPMultiJYLoginCB.erase(static_cast<int>(sessionType));
    m_core.DestroySession(static_cast<int>(sessionType));
}

// Turns the name into a session number and calls CallTQL with it; an unknown name gives 0. An
// empty function name only skips the log line.
int64_t SessionMgrBridge::CallTQL_M(const std::string& function, const std::string& body,
                                    const std::string& sessionName, SessionCallParamRef cb) {
    if (!function.empty()) XLOG(XLOG_INFO, 0, "SessionMgrBridge CallTQL_M name=%s", function.c_str());
    const int64_t type = GetSessionID_M(sessionName);
    return type < 0 ? 0 : CallTQL(function, body, static_cast<int>(type), std::move(cb));
}

int64_t SessionMgrBridge::CallTQLGBK_M(const std::string& function, const std::string& body,
                                       const std::string& sessionName, SessionCallParamRef cb) {
    if (!function.empty()) XLOG(XLOG_INFO, 0, "SessionMgrBridge CallTQLGBK_M name=%s", function.c_str());
    const int64_t type = GetSessionID_M(sessionName);
    return type < 0 ? 0 : CallTQLGBK(function, body, static_cast<int>(type), std::move(cb));
}

// ---- the road after the connect ------------------------------------------------------------------

std::optional<std::string> SessionMgrBridge::ReadTradeText(int64_t sessionType, bool loginText,
                                                           const char* structName, uint64_t field,
                                                           ns::Encoding encoding, uint64_t limit, bool cached) {
    // Reads one field from the first line of either the caller's login text or the last login
    // answer, as loginText says. An unknown session, an unreadable text or a missing line gives
    // nullopt.
    const TradeLoginRecord* record = TradeLogin(sessionType);
    if (!record) return std::nullopt;
    std::unique_ptr<IXCommon> ix =
        cached ? IXCommon::initWithCache(*this, static_cast<int>(sessionType)) : std::make_unique<IXCommon>();
    if (!ix->ReadInit(structName, loginText ? record->option.reveal() : std::string_view(record->loginResult)) ||
        !ix->MoveToLine(1))
        return std::nullopt;
    return ix->GetItemValue2(field, false, encoding, limit);
}

// The fund account as the caller typed it into the login text, in contrast to GetResultZJZH, which
// takes the same field from the login answer.
std::optional<std::string> SessionMgrBridge::GetLoginZJZH(int64_t sessionType) {
    return ReadTradeText(sessionType, true, "100", 120, ns::Encoding::GB18030, 256, true);
}

std::optional<std::string> SessionMgrBridge::GetResultZJZH(int64_t sessionType) {
    return ReadTradeText(sessionType, false, "100", 120, ns::Encoding::GB18030, 256, true);
}

// Reads the login text as structure 0 and the field by name, without the session's cache, so it
// can't go through ReadTradeText.
std::optional<std::string> SessionMgrBridge::GetLoginUserID(int64_t sessionType) {
    const TradeLoginRecord* record = TradeLogin(sessionType);
    IXCommon ix;
    if (!record || !ix.ReadInit("0", record->option.reveal()) || !ix.MoveToLine(1)) return std::nullopt;
    return ix.GetItemValue("user_id", false, ns::Encoding::GB18030, 256);
}

std::optional<std::string> SessionMgrBridge::GetLogin1292(int64_t sessionType) {
    // The field number depends on the machine flag. SendFetchRequest makes the same choice when it
    // writes the value back, so the two must be changed together.
    const int field = GetMachFlag2() == 2 || GetMachFlag2() == 3 ? 1235 : 1292;
    return ReadTradeText(sessionType, true, "100", field, ns::Encoding::GB18030, 2048, true);
}

std::optional<std::string> SessionMgrBridge::GetLogin1210(int64_t sessionType) {
    return ReadTradeText(sessionType, true, "100", 1210, ns::Encoding::GB18030, 2048, true);
}

// Moves the password from the login text into a secret; an absent field gives an empty one, which
// SendFetchRequest then leaves out.
sys::SecretString SessionMgrBridge::GetLoginPwd(int64_t sessionType) {
    std::optional<std::string> plain = ReadTradeText(sessionType, true, "100", 134, ns::Encoding::GB18030, 1024, true);
    if (!plain) return {};
    sys::SecretString secret(*plain);
    // The secret has its own copy by now, so the plain one is overwritten before its memory is
    // given back.
    sys::wipe(*plain);
    return secret;
}

// Hands an answer to the caller's callback with the session's name and number added. Does nothing
// when the session has already been quit.
void SessionMgrBridge::CallTradeLogin(int sessionType, const ns::Value& answer) {
    auto it = m_dictTPMultiJYLoginCB.find(sessionType);
    if (it == m_dictTPMultiJYLoginCB.end()) return;
    // The keys are added to a copy, which leaves the answer passed in unchanged. An answer that is
    // no dictionary becomes a new one holding just the added keys.
    ns::DictRef result = answer.dictionary() ? answer.copy().dictionary() : ns::Dictionary::make();
    if (!it->second.sessionName.empty()) result->setObject(ns::Value(it->second.sessionName), "KEY_SESSIONNAME");
    result->setObject(ns::Value(sessionType), "KEY_SESSIONID");
    // The callback may quit the session and so erase the record. Holding a reference of its own
    // keeps the callback object alive until perform returns, and the record is not touched after
    // that.
    const SessionCallParamRef callback = it->second.callback;
    if (callback) callback->perform(ns::Value(result));
}

void SessionMgrBridge::TradeLoginFailed(int sessionType, const char* line) {
    // After a first login the session stays and only the login in progress is given up.
    if (m_core.IfLoginOnce(sessionType)) {
        XLOG(XLOG_INFO, 0, "SessionMgrBridge %s AbortLoginOperatorSession Sessionid=%d", line, sessionType);
        m_core.AbortLoginOperator(sessionType);
        return;
    }
    XLOG(XLOG_INFO, 0, "SessionMgrBridge %s TPJYQuit_M2 Sessionid=%d", line, sessionType);
    TPJYQuit_M2(sessionType);
}

// Decides what follows a connect: a nil error text leads to the login, anything else to the
// failure road below.
void SessionMgrBridge::OnTPMultiJYConnected(const ns::Value& errorText, int sessionType) {
    if (errorText.isNil()) {
        XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYConnected OK Sessionid=%d", sessionType);
        // The cached trade data is reset before the login goes out, so that what the login brings
        // is not cleared afterwards.
        m_core.ResetTPJYCData(sessionType);
        _TPJYLogin_M(sessionType);
        return;
    }
    // Once the session has been logged in, a failed connect neither calls the caller back nor ends
    // the session.
    if (m_core.IfLoginOnce(sessionType)) return;
    auto it = m_dictTPMultiJYLoginCB.find(sessionType);
    if (it != m_dictTPMultiJYLoginCB.end()) {
        it->second.zjzh.reset();
        auto answer = ns::Dictionary::make();
        answer->setObject(errorText, "ERR_INFO");
        answer->setObject(ns::Value(sessionType), "CON_ERR");
        XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYConnected callback Sessionid=%d", sessionType);
        // The caller must be told before the quit, because TPJYQuit_M2 erases the record that
        // holds the callback.
        CallTradeLogin(sessionType, ns::Value(answer));
    }
    XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYConnected quit Sessionid=%d", sessionType);
    TPJYQuit_M2(sessionType);
}

// Sends the login for a connected session in one of three forms: a prefix with :login goes out as
// it is, a stored relogin token has the text rebuilt, and otherwise the caller's text is used.
// Returns 0 when the record is gone, else what LoginTQLGBK returned.
int64_t SessionMgrBridge::_TPJYLogin_M(int64_t sessionType) {
    const int type = static_cast<int>(sessionType);
    auto it = m_dictTPMultiJYLoginCB.find(type);
    if (it == m_dictTPMultiJYLoginCB.end()) return 0;
    TradeLoginRecord& record = it->second;
    // The old account is dropped until this login is confirmed, so GetZJZH_M2 does not report it
    // in the meantime.
    record.zjzh.reset();
    // The address mark is filled in at each login and not in the stored text, since the address
    // may differ after a reconnect. The result is plain text with the password in it, so both ways
    // out wipe it.
    std::string text = ReplaceAllString(std::string(record.option.reveal()), MachineInfo::kAddressMark, GetInternetIP(type));
    if (Contains(record.prefix, ":login")) {
        XLOG(XLOG_INFO, 0, "SessionMgrBridge _TPJYLogin_M logintQQ Sessionid=%d", type);
        // The session number travels as the option of the callback; the handler uses it to find
        // the record again.
        const int64_t sent = LoginTQLGBK(record.prefix, text, type,
                                         SessionCallParam::makeWeak(self(), "OnTPMultiJYQQLogin:Sessionid:",
                                                                    &SessionMgrBridge::OnTPMultiJYQQLogin,
                                                                    ns::Value(type)));
        sys::wipe(text);
        return sent;
    }
    XLOG(XLOG_INFO, 0, "SessionMgrBridge _TPJYLogin_M logintJY Sessionid=%d", type);
    // The token is stored by OnTPMultiJYLogin, so this branch is taken when a session that has
    // logged in before connects again.
    if (!record.reloginToken.empty()) {
        // A relogin: every field the login text gave, the fund account of the last answer and the
        // relogin token.
        const std::optional<std::string> account = GetResultZJZH(type);
        IXCommon login;
        // If the login text can't be read as structure 100, it stays as it is and goes out as an
        // ordinary login.
        if (login.ReadInit("100", text) && login.MoveToLine(1)) {
            IXCommon relogin;
            // Leaves 2048 bytes beyond the old text for the added fields, up to 65535 in all: a
            // text of 1000 bytes gets 3048.
            relogin.WriteInit("100", std::min<uint64_t>(text.size() + 2048, 65535));
            for (int64_t column = 0; column < login.GetFieldNum(); ++column) {
                const int64_t field = login.GetFieldIDAt(static_cast<uint64_t>(column));
                // These fields are written after the loop, so copying them too would set them
                // twice. Field 120 is held back only when the last answer gave an account;
                // otherwise the caller's own value is copied.
                if (field == 1214 || field == 1248 || (field == 120 && account)) continue;
                std::optional<std::string> value = login.GetItemValue2(static_cast<uint64_t>(field), false,
                                                                       ns::Encoding::UTF8, 2048);
                if (value) relogin.SetItemValue2(static_cast<uint64_t>(field), *value, false);
                // Any column may be the password, so each value is wiped once it has been copied.
                if (value) sys::wipe(*value);
            }
            if (account) relogin.SetItemValue2(120, *account, false);
            relogin.SetItemValue2(1214, "1", false);
            relogin.SetItemValue2(1248, record.reloginToken, false);
            relogin.AddEOL();
            relogin.SetEOR();
            // The old text is wiped before the assignment, which could otherwise release its
            // memory with the password still in it.
            sys::wipe(text);
            text = TextOf(relogin);
        }
    }
    // A prefix without a colon gets the standard login added, so ABC becomes ABC:100, while
    // ABC:200 is kept.
    const std::string function = Contains(record.prefix, ":") ? record.prefix : record.prefix + ":100";
    // A login other than :100 is marked as having no 112 fetch after it, which OnTPMultiJYLogin
    // looks at when the answer comes.
    if (!Contains(function, ":100")) record.no112 = true;
    const int64_t sent =
        LoginTQLGBK(function, text, type,
                    SessionCallParam::makeWeak(self(), "OnTPMultiJYLogin:Sessionid:", &SessionMgrBridge::OnTPMultiJYLogin,
                                               ns::Value(type)));
    sys::wipe(text);
    return sent;
}

// Ends the :login road, which has no relogin token and no fetch: the answer is judged, committed
// and handed on in one step.
void SessionMgrBridge::OnTPMultiJYQQLogin(const ns::Value& answer, const ns::Value& sessionType) {
    const int type = sessionType.intValue();
    auto it = m_dictTPMultiJYLoginCB.find(type);
    if (it == m_dictTPMultiJYLoginCB.end()) return;
    const ns::DictRef result = answer.dictionary();
    IXCommon ix;
    // Success takes three things in this order: no transport error, a readable structure 0 and a
    // return number of 0. A missing dictionary fails the first test, so result is not used when
    // null.
    const bool ok = result && result->objectForKey("ERR_CODE").intValue() == 0 &&
                    ix.ReadInit("0", result->objectForKey("KEY_DATA").stringValue()) && ix.GetReturnNo() == 0;
    if (ok) {
        // The user id comes from the login text the caller gave, not from the answer.
        if (std::optional<std::string> user = GetLoginUserID(type)) it->second.zjzh = *user;
        TPJYSerLoginSuccess_M(type, "guest", "guest", "guest", 0);
    }
    // The callback may end the session, so the iterator is not used after this. TradeLoginFailed
    // works from the number alone.
    CallTradeLogin(type, ok ? answer : FailedLoginAnswer(answer, "0"));
    if (!ok) TradeLoginFailed(type, "OnTPMultiJYQQLogin");
}

// Judges the login answer. On success it keeps the relogin token and goes on to the cache fetch;
// on failure it informs the caller and gives the login up.
void SessionMgrBridge::OnTPMultiJYLogin(const ns::Value& answer, const ns::Value& sessionType) {
    const int type = sessionType.intValue();
    XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYLogin Sessionid=%d", type);
    auto it = m_dictTPMultiJYLoginCB.find(type);
    if (it == m_dictTPMultiJYLoginCB.end()) return;
    TradeLoginRecord& record = it->second;
    const ns::DictRef result = answer.dictionary();
    bool ok = false;
    if (result && result->objectForKey("ERR_CODE").intValue() == 0) {
        const ns::Value data = result->objectForKey("KEY_DATA");
        if (!data.isNil()) record.loginResult = data.stringValue();
        std::unique_ptr<IXCommon> ix = IXCommon::initWithCache(*this, type);
        ok = ix->ReadInit("100", record.loginResult) && ix->GetReturnNo() == 0;
        if (ok) {
            XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYLogin fetchCache\u00a0Sessionid=%d", type);
            ix->MoveToLine(1);
            const std::optional<std::string> token = ix->GetItemValue2(1248, false, ns::Encoding::UTF8, 1048);
            const std::optional<std::string> account = ix->GetItemValue2(120, false, ns::Encoding::GB18030, 256);
            // An answer without a token leaves the earlier one in place for the next reconnect.
            if (token && !token->empty()) record.reloginToken = *token;
            // Where no fetch belongs to the login, the caller gets the answer at once. This branch
            // neither commits the login nor sets zjzh.
            if (Contains(record.prefix, ":") && record.no112) {
                CallTradeLogin(type, answer);
                return;
            }
            // The caller hears nothing yet: OnTPMultiJYFetchCacheData makes the callback when the
            // fetch has been answered.
            SendFetchRequest(type, account);
            return;
        }
    }
    XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYLogin callback and quit\u00a0Sessionid=%d", type);
    // The failure is reported first, because TradeLoginFailed may erase the record with the
    // callback.
    CallTradeLogin(type, FailedLoginAnswer(answer, "100"));
    TradeLoginFailed(type, "OnTPMultiJYLogin");
}

// Asks for the account's trade data with function 112, built from the account in the login answer,
// the password and machine fields of the login text and the caller's extra fields.
void SessionMgrBridge::SendFetchRequest(int type, const std::optional<std::string>& account) {
    // Throws when there is no record, so the session must still be known; OnTPMultiJYLogin has
    // just looked it up.
    TradeLoginRecord& record = m_dictTPMultiJYLoginCB.at(type);
    sys::SecretString password = GetLoginPwd(type);
    // The stored text still has the address mark in this field, so it is filled in here just as
    // for the login.
    std::string machine = ReplaceAllString(GetLogin1292(type).value_or(""), MachineInfo::kAddressMark, GetInternetIP(type));
    const std::string item1210 = GetLogin1210(type).value_or("");
    std::unique_ptr<IXCommon> fetch = IXCommon::initWithCache(*this, type);
    fetch->WriteInit("112", 2048);
    if (account) fetch->SetItemValue2(120, *account, false);
    fetch->SetItemValue2(125, "9", false);
    if (!password.empty()) fetch->SetItemValue2(134, std::string(password.reveal()), false);
    if (!machine.empty()) fetch->SetItemValue2(GetMachFlag2() == 2 || GetMachFlag2() == 3 ? 1235 : 1292, machine, false);
    if (!item1210.empty()) fetch->SetItemValue2(1210, item1210, false);
    // The keys of the caller's extra fields are field numbers written as text, so the key 1234
    // sets field 1234.
    if (ns::DictRef extra = record.fetchParam.dictionary())
        for (const auto& [key, value] : *extra)
            fetch->SetItemValue2(static_cast<uint64_t>(ns::Value(key).longLongValue()), value.stringValue(), false);
    fetch->AddEOL();
    fetch->SetEOR();
    std::string text = TextOf(*fetch);
    const size_t colon = record.prefix.find(':');
    // Keeps the part before the colon: ABC:100 becomes ABC:112. Without a colon, find gives npos
    // and substr takes the whole prefix, so ABC becomes ABC:112 as well.
    const std::string function = record.prefix.substr(0, colon) + ":112";
    LoginTQLGBK(function, text, type,
                SessionCallParam::makeWeak(self(), "OnTPMultiJYFetchCacheData:Sessionid:",
                                           &SessionMgrBridge::OnTPMultiJYFetchCacheData, ns::Value(type)));
    // The request and the machine text are wiped after the call that needed them.
    sys::wipe(text);
    sys::wipe(machine);
}

void SessionMgrBridge::OnTPMultiJYFetchCacheData(const ns::Value& answer, const ns::Value& sessionType) {
    const int type = sessionType.intValue();
    XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYFetchCacheData Sessionid=%d", type);
    auto it = m_dictTPMultiJYLoginCB.find(type);
    if (it == m_dictTPMultiJYLoginCB.end()) return;
    // A copy, because KEY_DATA may be replaced below. An answer that is no dictionary gives an
    // empty one, so result is never null here.
    ns::DictRef result = answer.dictionary() ? answer.copy().dictionary() : ns::Dictionary::make();
    std::unique_ptr<IXCommon> ix = IXCommon::initWithCache(*this, type);
    const bool ok = result->objectForKey("ERR_CODE").intValue() == 0 &&
                    ix->ReadInit("112", result->objectForKey("KEY_DATA").stringValue()) && ix->GetReturnNo() == 0;
    if (ok) {
        XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYFetchCacheData loginOK Sessionid=%d", type);
        // The caller reads the login answer, not the fetch answer.
        if (!it->second.loginResult.empty()) result->setObject(ns::Value(it->second.loginResult), "KEY_DATA");
        // GetResultZJZH reads the stored login answer, which is why loginResult has to last until
        // the fetch is done.
        if (std::optional<std::string> account = GetResultZJZH(type)) it->second.zjzh = *account;
        // The commit comes before the callback, so the caller finds the session logged in when it
        // is told of the success.
        TPJYSerLoginSuccess_M(type, "guest", "guest", "guest", 0);
    }
    XLOG(XLOG_INFO, 0, "SessionMgrBridge OnTPMultiJYFetchCacheData callback Sessionid=%d", type);
    // A failed fetch counts as a failed login, even though the login itself was accepted: the
    // caller gets a failure and the login is given up below.
    CallTradeLogin(type, ok ? ns::Value(result) : FailedLoginAnswer(ns::Value(result), "112"));
    if (!ok) TradeLoginFailed(type, "OnTPMultiJYFetchCacheData");
}
