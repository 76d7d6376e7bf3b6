/*
 * Starts the core, feeds its timers, opens and closes sessions, and carries two account-service
 * logins from the caller's request to the kept answer. Each login keeps one optional record, which
 * is set by the login call, read by the connect and answer handlers, and cleared by the matching
 * quit; while it exists a second login is refused. A connect outcome reaches the Connected method,
 * which sends the request through SendLogin, and the answer comes back to the Login method, which
 * commits it to the core and calls the caller. Handlers return at once when the record is gone, so
 * a quit also silences late results. Callbacks handed to the core hold the bridge weakly, and
 * self() needs the bridge to be owned by a shared_ptr.
 */
#include "SessionManager/SessionMgrBridge/AnswerFailures.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <span>

#include "SessionManager/QuoteServices/BreedClassifier.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"
#include "clib/XLog.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Device.h"
#include "platform/uikit/Device.h"
#include "tcapi/WtCache.h"

using qor::mobile::SessionMgr;

// The core is held by reference and must outlive the bridge.
SessionMgrBridge::SessionMgrBridge(SessionMgr& core) : m_core(core) {}

// Sessions and the core are left as they are; closing them is up to the quit methods.
SessionMgrBridge::~SessionMgrBridge() {
    m_nJobCurIndex = 0;
    m_updateCB.reset();
}

// ---- start-up and device ---------------------------------------------------------------------------

bool SessionMgrBridge::Init(const std::string& clientVersion) {
    // A core that is already running is not started again, but the one-time block and the breed
    // map load below are still reached, so a later call can finish the set-up if an earlier start
    // failed.
    bool started = m_core.IsStarted();
    if (!started) {
        const std::string caches = ns::searchPath(ns::Directory::Caches);
        const std::string documents = ns::searchPath(ns::Directory::Documents);
        // The flag must be set before Init, because the folder is chosen only here, on the way to
        // Start. Both forms end in a slash, which the configuration path on the next statement
        // relies on.
        const std::string home = m_rootFlag ? caches + "/home/" : QorUtil::GetHomePath() + "/";
        // The broker configuration lies in the home package the launch unpacked.
        if (m_core.QsCfgPath().empty()) m_core.SetQsCfgPath(home + "syscfg/qscfg.ini");
        if (m_core.Start(home, documents + "/", caches + "/") != 0) {
            XLOG(XLOG_WARN, 0, "AppCore 初始化失败");
        } else {
            // A zero result from Start is not taken as proof; the state is asked again, and that
            // answer decides both the timer chain and the return value.
            started = m_core.IsStarted();
        }
    }
    // One chain of timers however often Init runs: a second chain would fire the core's timers twice.
    if (started && !m_bTimerRunning) {
        m_bTimerRunning = true;
        m_core.SetClientVersion(clientVersion);
        // The special function list: [Frame] "SCNTR_NUM" entries "SCNTR0001"... that are present.
        const int count = ns::Value(m_core.QsCfgText("Frame", "SCNTR_NUM", "")).intValue();
        // Numbers run from 1 to count inclusive with four digits, so a count of 3 reads SCNTR0001,
        // SCNTR0002 and SCNTR0003. Gaps are skipped and do not end the list.
        for (int i = 1; i <= count; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "SCNTR%04d", i);
            // The default "\x01" marks an absent key. An entry that is present but empty differs
            // from it and is therefore kept in the list.
            const std::string value = m_core.QsCfgText("Frame", key, "\x01");
            if (value == "\x01") continue;
            // The list is created with the first entry found, so specialFunctions() stays nullopt
            // when none is configured instead of returning an empty list.
            if (!m_specialFunctions) m_specialFunctions.emplace();
            m_specialFunctions->push_back(value);
        }
        // The core gets the entries as numbers while the bridge keeps the texts; with no entries
        // the core is still handed an empty list.
        std::vector<uint64_t> numbers;
        if (m_specialFunctions)
            for (const std::string& value : *m_specialFunctions)
                numbers.push_back(static_cast<uint64_t>(ns::Value(value).longLongValue()));
        m_core.SetSpecialFunctions(std::move(numbers));
        ns::RunLoop::main().performAfter(1.0, ns::Action::method(self(), "OnTimer", &SessionMgrBridge::OnTimer));
        if (qor::mobile::CAppInfo* info = m_core.AppInfo()) info->SetMachineInfo(MachineInfo());
    }
    // Runs on each Init call, also when the core failed to start, since it depends on the home
    // folder alone.
    qor::mobile::LoadBreedTypeMap(qor::mobile::GetBreedTypeMap(), QorUtil::GetHomePath());
    return started;
}

// Re-arms itself after each turn, which is what keeps the one-second rhythm going. A missing core
// skips the work but not the re-arming, so the timers resume once a core exists.
void SessionMgrBridge::OnTimer() {
    if (qor::mobile::IAppCore* core = m_core.Core()) core->RunTimers();
    ns::RunLoop::main().performAfter(1.0, ns::Action::method(self(), "OnTimer", &SessionMgrBridge::OnTimer));
}

// A null argument leaves an empty dictionary, so readers of m_OEMDataDict need no null check. The
// old-update flag is only ever switched on here; a later call without the key does not switch it
// back.
void SessionMgrBridge::SetOEMData(const ns::DictRef& data) {
    m_OEMDataDict = data ? std::static_pointer_cast<ns::Dictionary>(ns::Value(data).copy().dictionary())
                         : ns::Dictionary::make();
    if (data && data->objectForKey("OEM_KEY_USE_OLD_UPDATE_FLAG").intValue() > 0) m_core.SetOldUpdateFlag();
}

void SessionMgrBridge::SetVADUseDocumentDir(bool on) {
    if (qor::mobile::CAppInfo* info = m_core.AppInfo()) info->SetUseDocuments(on);
}

// Only the first three characters of mcc and the first two of mnc count. For example "460" with
// "01" gives n = 1 and code 4, "460" with "11" gives 5, and a country code other than "460" gives
// 6 whatever the network code is.
int SessionMgrBridge::CarrierCode(std::string_view mcc, std::string_view mnc) {
    if (mcc.substr(0, 3) != "460") return 6;
    const int n = ns::Value(std::string(mnc.substr(0, 2))).intValue();
    switch (n) {
    case 0: case 2: case 4: case 7: case 8: return 3;
    case 1: case 6: case 9: return 4;
    case 3: case 5: case 11: return 5;
    default: return 6;
    }
}

// A device that reports no carrier gets 6, the same code as an unknown network.
int SessionMgrBridge::getTelecomOperators() const {
    const std::optional<sys::Carrier> carrier = sys::carrier();
    return carrier ? CarrierCode(carrier->mobileCountryCode, carrier->mobileNetworkCode) : 6;
}

// Kind 2 is replaced by the carrier code, so the core receives 3 to 6 for mobile networks and the
// caller's own number otherwise. On a carrier of code 4, kind 2 becomes the option value 4 with
// the name "ReachableViaWWAN".
void SessionMgrBridge::QORSetNetworkStatus(int kind) {
    std::string name;
    if (kind == 2) {
        name = "ReachableViaWWAN";
        kind = getTelecomOperators();
    } else if (kind == 1) {
        name = QorUtil::getWifiName().value_or("");
    }
    // Covers kinds other than 1 and 2 as well as a Wi-Fi network whose name cannot be read, so the
    // core does not get an empty name.
    if (name.empty()) name = "Unknow";
    if (qor::mobile::IAppCore* core = m_core.Core()) core->SetOpt("SetNetworkStatus", kind, name.c_str());
}

// Returns 32 lower-case hex digits, or "" when the file cannot be opened or measured. An empty
// file is not a failure: the loop does not run and the digest of zero bytes is returned.
std::string SessionMgrBridge::GetMd5Str(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    if (length < 0 || !in) return "";
    ns::MD5 md5;
    char piece[4096];
    for (std::streamoff done = 0; done < length;) {
        // Asking for no more than what remains keeps the last read from running past the end. A
        // file of 10000 bytes is read as 4096, 4096 and 1808.
        const std::streamsize want = static_cast<std::streamsize>(std::min<std::streamoff>(sizeof piece, length - done));
        in.read(piece, want);
        const std::streamsize got = in.gcount();
        // Without this exit a file that shrank after its length was taken would loop forever,
        // because done would stop growing.
        if (got <= 0) break;
        md5.update(piece, static_cast<size_t>(got));
        done += got;
    }
    const ns::MD5Digest digest = md5.final();
    // Sixteen digest bytes give 32 digits plus the terminator. Each snprintf writes two digits and
    // a zero that the next one overwrites; the last starts at offset 30 and its zero lands on
    // hex[32].
    char hex[33] = {};
    for (size_t i = 0; i < digest.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

namespace {
// Builds the one-line record shared by both state changes; "0" is sent on entering the background
// and "1" on returning. A record that yields no text becomes an empty request.
std::string UserStateRequest(const char* state) {
    IXCommon ix;
    ix.WriteInit("NsSvc:ChangeUserState", 2048);
    ix.SetItemValue("State", std::string(state), false);
    ix.AddEOL();
    ix.SetEOR();
    return ix.GetIXStr(ns::Encoding::UTF8).value_or("");
}
}  // namespace

void SessionMgrBridge::EnterBackground() {
    // The flag outlives this request: OnTPSerLogin looks at it and calls this method again when a
    // login succeeds while the application is still in the background.
    m_bEnterBackground = true;
    CallTQL("NsSvc:ChangeUserState", UserStateRequest("0"), kAccountServiceSession,
            SessionCallParam::makeWeak(self(), "OnEnterBackgroundRecieve:Option:",
                                   &SessionMgrBridge::OnEnterBackgroundRecieve));
}

void SessionMgrBridge::EnterForeground() {
    // Cleared before the request goes out, so a login answered from now on no longer reports the
    // background state.
    m_bEnterBackground = false;
    CallTQL("NsSvc:ChangeUserState", UserStateRequest("1"), kAccountServiceSession,
            SessionCallParam::makeWeak(self(), "OnEnterForegroundRecieve:Option:",
                                   &SessionMgrBridge::OnEnterForegroundRecieve));
}

std::string SessionMgrBridge::MachineInfo() {
    // The broker tag of the user's settings in the core's home, "" when absent.
    std::string tag;
    // The file name is appended without a separator, so the core's home path has to end in a
    // slash. Any missing link, be it the core's information, the file or the dictionary, leaves
    // the tag empty.
    if (qor::mobile::CAppInfo* info = m_core.AppInfo())
        if (auto settings = ns::PropertyList::read(std::string(info->GetHomePath()) + "user/customsetting.plist"))
            if (ns::DictRef dict = settings->dictionary()) tag = dict->objectForKey("QSJC").stringValue();
    const std::string text =
        GetMachineInfo(QorUtil::GetBindPhone(), "", "", tag, m_core.ClientVersion(), GetCompileDate2());
    // The address mark is filled with the address of session type 0. Login requests carry the same
    // mark, but SendLogin fills it with the address of the session they go out on.
    return ReplaceAllString(text, "***wwipreplaceflag****", m_core.GetInternetIp(0));
}

// ---- sessions ------------------------------------------------------------------------------------

bool SessionMgrBridge::ConnectSession(int type, SessionCallParamRef callback) {
    // A type without a table row connects with an empty cluster name.
    const session_types::Row* row = session_types::Find(type);
    return ConnectSession(type, std::move(callback), row ? row->cluster : "");
}

bool SessionMgrBridge::ConnectSession(int type, SessionCallParamRef callback, const std::string& clusterId) {
    const std::string key = std::to_string(type);
    // A type that still has a callback recorded counts as connected or connecting: the call
    // reports true, starts nothing, and does not take over the new callback. Quit removes the
    // entry and so allows a fresh connect.
    if (m_dictConnectCB.count(key)) return true;
    if (callback) m_dictConnectCB[key] = callback;
    // Types 6 and 7 are not in this list; the account services connect through
    // ConnectAccountService and keep their callbacks in login records.
    static constexpr int kPlainTypes[] = {0, 2, 3, 4, 5, 8, 9};
    if (std::find(std::begin(kPlainTypes), std::end(kPlainTypes), type) == std::end(kPlainTypes)) return false;
    const session_types::Row* row = session_types::Find(type);
    // The table names its handler as text, which is turned into a member pointer once, before the
    // connect. Without a row or a known name it is null, and the session's results are then
    // ignored.
    const Handler handler = row ? HandlerNamed(row->handler) : nullptr;
    std::weak_ptr<SessionMgrBridge> weak = self();
    const bool made = m_core.ConnectSession(
        [weak, handler](int t) {
            // The lock keeps the bridge alive for the length of the handler; once the bridge is
            // gone, the core's call does nothing.
            if (auto bridge = weak.lock(); bridge && handler) (bridge.get()->*handler)(t);
        },
        type, clusterId.c_str());
    // A failed connect keeps no callback, so the next connect call tries again.
    if (!made) m_dictConnectCB.erase(key);
    return made;
}

void SessionMgrBridge::Quit(int type) {
    // The callback must go too, otherwise the next ConnectSession of this type would return true
    // without connecting.
    m_dictConnectCB.erase(std::to_string(type));
    m_core.DestroySession(type);
}

void SessionMgrBridge::HQSetNeedInfo(const std::optional<std::string>& accountId, const std::string& userId,
                                     const std::string& branchId, uint64_t brokerId) {
    if (accountId && !accountId->empty())
        if (qor::mobile::CAppInfo* info = m_core.AppInfo()) info->SetUserPath("guest");
    // A missing account id reaches the core as a null pointer, an empty one as "", so the two
    // remain distinguishable there. The broker number is narrowed to unsigned.
    m_core.CommitLoginSuccess("HQSession", accountId ? accountId->c_str() : nullptr, userId.c_str(),
                              branchId.c_str(), static_cast<unsigned>(brokerId));
}

void SessionMgrBridge::SetCloudSyncType(int mode) {
    // The mode is remembered besides being applied, because TPSerQuit sets the core's mode to 0.
    // With mode 2 chosen, a quit leaves the core at 0 and the next account login puts 2 back.
    m_cloudSyncType = mode;
    m_core.SetCloudSyncMode(mode);
}

void SessionMgrBridge::InvalidVADCacheData() {
    // Does nothing when there is no core yet or it offers no such service.
    qor::mobile::IAppCore* core = m_core.Core();
    if (qor::mobile::IDataService* vad = core ? core->GetDataService(nullptr, "SelfStockDS") : nullptr)
        vad->SetValue("InvalidVADCacheData");
}

IIXFieldCache* SessionMgrBridge::GetTPJYCData(int sessionType, int64_t) { return m_core.GetWtCache(sessionType); }

void SessionMgrBridge::SetIOCtrlNotify(std::shared_ptr<IOCtrlNotifyProtocol> delegate) {
    // The delegate is stored even when the core has no information object; in that case no
    // callback is installed, so the call has to be repeated after the core is up.
    m_ioctrlNotify = std::move(delegate);
    std::weak_ptr<SessionMgrBridge> weak = self();
    if (qor::mobile::CAppInfo* info = m_core.AppInfo())
        info->SetIOCtrlNotify([weak](int code, const std::string& text) {
            if (auto bridge = weak.lock()) {
                // Code and text travel as one two-element array, code first, because
                // OnIOCtrlNotify takes a single value.
                auto pair = ns::Array::make();
                pair->add(ns::Value(code));
                pair->add(ns::Value(text));
                bridge->OnIOCtrlNotify(ns::Value(pair));
            }
        });
}

void SessionMgrBridge::SetTCMultiConnectCallBack(int type, SessionCallParamRef cb) {
    // A later callback for the same type replaces the earlier one, and a null callback removes it.
    if (cb) m_dictTCMultiConnectCB[std::to_string(type)] = std::move(cb);
    else m_dictTCMultiConnectCB.erase(std::to_string(type));
}

// ---- the account-service login -------------------------------------------------------------------

int SessionMgrBridge::TPSerLogin(const std::string& function, const std::string& ixText,
                                 SessionCallParamRef callback, const std::string& clusterID) {
    if (m_dictTPSerLoginCB) return 0;
    // The record is stored before connecting because the connect and answer handlers give up
    // without one. The callback is copied, not moved, since the failure path below still needs it.
    m_dictTPSerLoginCB = TPSerLoginRecord{function, ixText, callback, "", "", ""};
    if (ConnectAccountService(kAccountServiceSession, &SessionMgrBridge::OnTPSerNotify, clusterID))
        return kAccountServiceSession;
    // A session that cannot be made is a connect failure: the caller hears of it (and may try
    // again), and no record is left to refuse the next login.
    m_dictTPSerLoginCB.reset();
    ReportConnectError(callback, ns::Value("IMBClient 创建失败"), kAccountServiceSession);
    return 0;
}

// Unlike ConnectSession, this records no callback and does not test the handler, so the handler
// must not be null.
bool SessionMgrBridge::ConnectAccountService(int sessionType, Handler handler, const std::string& clusterID) {
    std::weak_ptr<SessionMgrBridge> weak = self();
    return m_core.ConnectSession(
        [weak, handler](int t) {
            if (auto bridge = weak.lock()) (bridge.get()->*handler)(t);
        },
        sessionType, clusterID.c_str());
}

// "CON_ERR" carries the session type, for example 6, which lets the caller tell a failed connect
// from a refused login. A null callback means the failure goes unreported.
void SessionMgrBridge::ReportConnectError(const SessionCallParamRef& callback, const ns::Value& errorText,
                                          int sessionType) {
    auto answer = ns::Dictionary::make();
    answer->setObject(errorText, "ERR_INFO");
    answer->setObject(ns::Value(sessionType), "CON_ERR");
    if (callback) callback->perform(ns::Value(answer));
}

// The request holds no "InputZH", so GetTPLoginInfo()[0] is empty for this kind of login and the
// success is committed with an empty user id.
int SessionMgrBridge::TPSerLoginWithDict(const ns::DictRef& dict, SessionCallParamRef callback,
                                         const std::string& clusterID) {
    auto text = [&dict](const char* key) { return dict ? dict->objectForKey(key).stringValue() : std::string(); };
    const std::string deviceToken = text("DEVICETOKEN");
    IXCommon ix;
    ix.WriteInit("ACL.checkuser", 2048);
    ix.SetItemValue("LoginType", "2", false);
    ix.SetItemValue("Token", text("TOKEN"), false);
    ix.SetItemValue("MobileMachineInfo", text("MMINFO"), false);
    ix.SetItemValue("OID", text("OID"), false);
    // The push type follows the device token: "-1" when there is none, "2" when there is. The
    // rebuilt requests keep the same pairing.
    ix.SetItemValue("PTYPE", deviceToken.empty() ? "-1" : "2", false);
    ix.SetItemValue("PTOKEN", deviceToken, false);
    ix.SetItemValue("CHANNEL", "2", false);
    ix.AddEOL();
    ix.SetEOR();
    return TPSerLogin("ACL.checkuser", ix.GetIXStr(ns::Encoding::UTF8).value_or(""), std::move(callback), clusterID);
}

// Expects the keys "Token" and "OID", whereas the login dictionary spells the first one "TOKEN".
// It only sends the request; the login record and the session stay until TPSerQuit.
void SessionMgrBridge::TPSerLogoutWithDict(const ns::DictRef& dict, SessionCallParamRef callback) {
    auto text = [&dict](const char* key) { return dict ? dict->objectForKey(key).stringValue() : std::string(); };
    const std::string body = "[{\"Token\":\"" + text("Token") + "\",\"OID\":\"" + text("OID") + "\"}]";
    CallTQL("ACL.logout", body, kAccountServiceSession, std::move(callback));
}

void SessionMgrBridge::TPSerQuit() {
    // Clearing the record first makes any connect result or answer still under way fall through
    // the handlers. The service clients are then detached while the session they belong to still
    // exists.
    m_dictTPSerLoginCB.reset();
    m_core.DetachServiceClients();
    m_core.DestroySession(kAccountServiceSession);
    m_core.SetCloudSyncMode(0);
}

namespace {
struct LoginItem {
    const char* field;
    uint64_t limit;
};

// Items of the caller's login request, read back as GB18030 texts within their limits; missing ones empty.
std::vector<std::string> ReadLoginItems(std::string_view option, std::span<const LoginItem> items) {
    // The result has one entry per requested item even when the text cannot be parsed, so callers
    // may index it without checking its size.
    std::vector<std::string> values(items.size());
    // Only the part before the first zero byte is parsed, the same cut SendLogin makes before
    // sending. A text without one is used whole.
    option = option.substr(0, option.find('\0'));
    IXCommon ix;
    if (!ix.ReadInit("ACL.checkuser", option) || !ix.MoveToLine(1)) return values;
    for (size_t i = 0; i < items.size(); ++i)
        values[i] = ix.GetItemValue(items[i].field, false, ns::Encoding::GB18030, items[i].limit).value_or("");
    return values;
}

// The record of a login answer; null when the answer is a failure.
std::unique_ptr<IXCommon> LoginAnswer(const ns::DictRef& result) {
    // A login can fail at two levels: the job itself, seen in "ERR_CODE", or the server's refusal
    // inside a delivered record, seen in its return number. Both must be 0 for a record to be
    // returned.
    if (!result || result->objectForKey("ERR_CODE").intValue() != 0) return nullptr;
    auto ix = std::make_unique<IXCommon>();
    if (!ix->ReadInit("ACL.checkuser", result->objectForKey("KEY_DATA").stringValue()) || ix->GetReturnNo() != 0)
        return nullptr;
    return ix;
}

// Answers are read as UTF-8, unlike the caller's requests, which are read back as GB18030. A
// missing field gives "".
std::string AnswerItem(const IXCommon& ix, const char* field) {
    return ix.GetItemValue(field, false, ns::Encoding::UTF8, 1024).value_or("");
}
}  // namespace

std::vector<std::string> SessionMgrBridge::TPSerItems(const std::string& option) {
    // The order is a contract: RebuiltTPSerRequest takes items 0, 1, 2, 4 and 5 by position, and
    // OnTPSerLogin uses item 0 as the user id. Inserting an entry shifts them all.
    static constexpr LoginItem kItems[] = {{"InputZH", 256},           {"InputZHLB", 256}, {"MachineInfo", 1024},
                                           {"SSOMode", 256},           {"MobileMachineInfo", 1024},
                                           {"PTOKEN", 256}};
    return ReadLoginItems(option, kItems);
}

std::vector<std::string> SessionMgrBridge::TPSer2Items(const std::string& option) {
    // TPSer2Request reads these by position, 0 to 4, so the order must match it. It differs from
    // the order of TPSerItems.
    static constexpr LoginItem kItems[] = {
        {"MobileMachineInfo", 1024}, {"PTOKEN", 256}, {"CHANNEL", 256}, {"OID", 256}, {"SSOMode", 256}};
    std::vector<std::string> items = ReadLoginItems(option, kItems);
    if (items[2].empty()) items[2] = "0";
    return items;
}

std::vector<std::string> SessionMgrBridge::GetTPLoginInfo() const {
    return TPSerItems(m_dictTPSerLoginCB ? m_dictTPSerLoginCB->option : std::string());
}

std::vector<std::string> SessionMgrBridge::GetTPLogin2Info() const {
    return TPSer2Items(m_dictTPSer2LoginCB ? m_dictTPSer2LoginCB->option : std::string());
}

std::optional<std::string> SessionMgrBridge::GetToken(int sessionType) const {
    // For a type other than 6 and 7 this binds to a shared empty record, so such types end in
    // nullopt like a login that does not exist.
    const std::optional<TPSerLoginRecord>& record = LoginRecord(sessionType);
    if (!record || record->token.empty()) return std::nullopt;
    return record->token;
}

std::optional<std::string> SessionMgrBridge::GetLoginRetData(int sessionType) const {
    const std::optional<TPSerLoginRecord>& record = LoginRecord(sessionType);
    // An empty text counts as nothing kept, which is the state between the login call and its
    // first successful answer.
    if (!record || record->retData.empty()) return std::nullopt;
    return record->retData;
}

void SessionMgrBridge::OnTPSerConnected(const ns::Value& errorText) {
    if (!m_dictTPSerLoginCB) return;
    const bool loggedInOnce = m_core.IfLoginOnce(kAccountServiceSession);
    // Nil means connected. An error after a successful login is ignored, keeping the record for
    // the relogin; an error before any login is reported first and then ends the login, since
    // quitting discards the callback.
    if (!errorText.isNil()) {
        if (loggedInOnce) return;
        ReportConnectError(m_dictTPSerLoginCB->callback, errorText, kAccountServiceSession);
        TPSerQuit();
        return;
    }
    // A relogin after the session reconnected by itself is rebuilt with the first answer's token.
    const TPSerLoginRecord& record = *m_dictTPSerLoginCB;
    // On the first connect the token is empty and the caller's text goes out as given. Once an
    // answer has supplied a token, later connects send the rebuilt request, marked as a reconnect
    // only if a login happened before and the mark is due.
    const std::string request =
        record.token.empty()
            ? record.option
            : RebuiltTPSerRequest(GetTPLoginInfo(), record, loggedInOnce && ReconnectMarkDue(m_lastTPSerLoginOKTime));
    SendLogin(record.info, request, kAccountServiceSession,
              SessionCallParam::makeWeak(self(), "OnTPSerLogin:Option:", &SessionMgrBridge::OnTPSerLogin));
}

// The item list must be the six entries of TPSerItems. "InputZHLB" and "OID" are left out when
// empty, while the other items are written even if empty. The caller's own "SSOMode" is not
// carried over; the rebuilt request uses "2".
std::string SessionMgrBridge::RebuiltTPSerRequest(const std::vector<std::string>& item, const TPSerLoginRecord& record,
                                                  bool reconnect) {
    IXCommon ix;
    ix.WriteInit("ACL.checkuser", 2048);
    ix.SetItemValue("InputZH", item[0], false);
    ix.SetItemValue("Token", record.token, false);
    if (!item[1].empty()) ix.SetItemValue("InputZHLB", item[1], false);
    ix.SetItemValue("MachineInfo", item[2], false);
    ix.SetItemValue("SSOMode", "2", false);
    ix.SetItemValue("LoginType", "2", false);
    if (!record.oid.empty()) ix.SetItemValue("OID", record.oid, false);
    ix.SetItemValue("MobileMachineInfo", item[4], false);
    ix.SetItemValue("PTYPE", item[5].empty() ? "-1" : "2", false);
    ix.SetItemValue("PTOKEN", item[5], false);
    ix.SetItemValue("CHANNEL", "2", false);
    if (reconnect) ix.SetItemValue("Reconnect", "1", false);
    ix.AddEOL();
    ix.SetEOR();
    return ix.GetIXStr(ns::Encoding::UTF8).value_or("");
}

// The request is a copy, so the address mark stays in the record's text and every reconnect fills
// in the address valid at that time.
int64_t SessionMgrBridge::SendLogin(const std::string& function, std::string request, int type,
                                    SessionCallParamRef cb) {
    if (const size_t nul = request.find('\0'); nul != std::string::npos) request.resize(nul);
    request = ReplaceAllString(request, "***wwipreplaceflag****", GetInternetIP(type));
    return LoginTQLGBK(function, request, type, std::move(cb));
}

bool SessionMgrBridge::ReconnectMarkDue(const std::optional<double>& lastSuccess) const {
    // With "UseResetReconnectFlag" the mark goes only on the day of the month of the last success,
    // so the server can start a new day's session afresh.
    const int reset = ns::Value(m_core.QsCfgText("Frame", "UseResetReconnectFlag", "")).intValue();
    // With no earlier success, or with the setting absent or below 1, the mark is always due.
    if (!lastSuccess || reset < 1) return true;
    const ns::DateFormatter day("dd");
    // With the setting at 1, a last success on the 5th gives true for a relogin later on the 5th
    // and false on the 6th.
    return day.string(ns::Date::now()) == day.string(ns::Date(*lastSuccess));
}

void SessionMgrBridge::OnTPSerLogin(const ns::Value& answer, const ns::Value&) {
    if (!m_dictTPSerLoginCB) return;
    ns::DictRef result = answer.dictionary();
    // Read once, ahead of the commit, so the later branches judge the answer by the state in which
    // it arrived.
    const bool relogin = m_core.IfLoginOnce(kAccountServiceSession);
    const std::unique_ptr<IXCommon> ix = LoginAnswer(result);
    const bool ok = ix != nullptr;
    if (ok) {
        auto item = [&ix](const char* key) { return AnswerItem(*ix, key); };
        const uint64_t qsid = static_cast<uint64_t>(ns::Value(item("QSID")).longLongValue());
        // The user id comes from the caller's request, not from the answer; the cloud id, branch
        // and broker number come from the answer.
        TPSerLoginSuccess(item("QORID"), GetTPLoginInfo()[0], item("YYB"), qsid);
        // Only the first login fills the record. A relogin leaves token, OID and answer untouched,
        // so further relogins and GetLoginRetData keep using the first answer.
        if (!relogin) {
            if (const std::string token = item("Token"); !token.empty()) m_dictTPSerLoginCB->token = token;
            if (const std::string oid = item("OID"); !oid.empty()) {
                m_dictTPSerLoginCB->oid = oid;
                m_core.SetCloudOID(oid);
            }
            m_dictTPSerLoginCB->retData = result->objectForKey("KEY_DATA").stringValue();
        }
        // The background state is reported again after a login, because the application may have
        // left the foreground before this login was made.
        if (m_bEnterBackground) EnterBackground();
        SetBehaviorLogininfo("1", "", "");
        if (relogin) {
            // A relogin the session made by itself: the screens hear of it, the caller does not.
            ns::NotificationCenter::defaultCenter().post("MSG_TPSER_LOGIN_OK");
            return;
        }
    }
    // Held in a local because the callback may end the login, and TPSerQuit below discards the
    // record. A failed relogin also comes this way: the caller is told although a successful
    // relogin is kept from it, and the session is then closed.
    const SessionCallParamRef callback = m_dictTPSerLoginCB->callback;
    if (callback) callback->perform(ok ? answer : FailedLoginAnswer(answer, "ACL.checkuser"));
    if (!ok) {
        TPSerQuit();
        return;
    }
    ns::NotificationCenter::defaultCenter().post("MSG_TPSER_LOGIN_OK");
}

// ---- the second account service ----------------------------------------------------------------

int SessionMgrBridge::TPSer2Login(const std::string& ixText, SessionCallParamRef callback,
                                  const std::string& clusterID) {
    if (m_dictTPSer2LoginCB) return 0;
    // The function name stays empty because OnTPSer2Connected names "ACL.checkuser" itself.
    m_dictTPSer2LoginCB = TPSerLoginRecord{"", ixText, std::move(callback), "", "", ""};
    return ConnectAccountService(kSecondAccountServiceSession, &SessionMgrBridge::OnTPSer2Notify, clusterID)
               ? kSecondAccountServiceSession
               : 0;
}

// Narrower than TPSerQuit: the service clients and the cloud sync mode are left alone, as they may
// serve the first account service.
void SessionMgrBridge::TPSer2Quit() {
    m_dictTPSer2LoginCB.reset();
    m_core.DestroySession(kSecondAccountServiceSession);
}

void SessionMgrBridge::OnTPSer2Connected(const ns::Value& errorText) {
    if (!m_dictTPSer2LoginCB) return;
    if (!errorText.isNil()) {
        // As with the first service, a connection lost after a login is not reported; the kept
        // record serves the next connect.
        if (m_core.IfLoginOnce(kSecondAccountServiceSession)) return;
        ReportConnectError(m_dictTPSer2LoginCB->callback, errorText, kSecondAccountServiceSession);
        TPSer2Quit();
        return;
    }
    SendLogin("ACL.checkuser", TPSer2Request(GetTPLogin2Info(), *m_dictTPSer2LoginCB), kSecondAccountServiceSession,
              SessionCallParam::makeWeak(self(), "OnTPSer2Login:Option:", &SessionMgrBridge::OnTPSer2Login));
}

std::string SessionMgrBridge::TPSer2Request(const std::vector<std::string>& item, const TPSerLoginRecord& record) {
    // Every connect, first or not, logs in with a request made here: the device stands for the
    // account, and a kept token turns the anonymous login (99) into a token login.
    IXCommon ix;
    ix.WriteInit("ACL.checkuser", 2048);
    ix.SetItemValue("InputZH", ui::Device::current().identifierForVendor(), false);
    ix.SetItemValue("InputZHLB", "0", false);
    ix.SetItemValue("MachineInfo", item[0], false);
    // The kept token decides the login type: with one the request is type "2" and carries it,
    // without one it is type "99".
    if (!record.token.empty()) {
        ix.SetItemValue("Token", record.token, false);
        ix.SetItemValue("LoginType", "2", false);
    } else {
        ix.SetItemValue("LoginType", "99", false);
    }
    ix.SetItemValue("MobileMachineInfo", item[0], false);
    ix.SetItemValue("PTYPE", item[1].empty() ? "-1" : "2", false);
    ix.SetItemValue("PTOKEN", item[1], false);
    ix.SetItemValue("CHANNEL", item[2], false);
    // The OID kept from an answer wins over the caller's. With nothing kept and "77" in the
    // caller's request, "77" is sent; with neither, the field is left out.
    if (const std::string oid = record.oid.empty() ? item[3] : record.oid; !oid.empty())
        ix.SetItemValue("OID", oid, false);
    if (!item[4].empty()) ix.SetItemValue("SSOMode", item[4], false);
    ix.AddEOL();
    ix.SetEOR();
    return ix.GetIXStr(ns::Encoding::UTF8).value_or("");
}

void SessionMgrBridge::OnTPSer2Login(const ns::Value& answer, const ns::Value&) {
    if (!m_dictTPSer2LoginCB) return;
    ns::DictRef result = answer.dictionary();
    const std::unique_ptr<IXCommon> ix = LoginAnswer(result);
    // Copied before the failure path, where TPSer2Quit discards the record that holds it.
    const SessionCallParamRef callback = m_dictTPSer2LoginCB->callback;
    if (!ix) {
        if (callback) callback->perform(FailedLoginAnswer(answer, "ACL.checkuser"));
        TPSer2Quit();
        return;
    }
    std::string cloudUserId = AnswerItem(*ix, "QORID");
    // An answer without a user id falls back to the device identifier, the same value the request
    // sent as "InputZH".
    if (cloudUserId.empty()) cloudUserId = ui::Device::current().identifierForVendor();
    const uint64_t qsid = static_cast<uint64_t>(ns::Value(AnswerItem(*ix, "QSID")).longLongValue());
    m_core.CommitLoginSuccess("TPSer2Session", cloudUserId.c_str(), "", AnswerItem(*ix, "YYB").c_str(),
                              static_cast<unsigned>(qsid));
    m_core.SetCloudSyncMode(0);
    // Unlike the first service, every success overwrites token and OID, even with empty values; an
    // empty token makes the next connect a type "99" login again. They are stored before the
    // callback runs, so it can already read them through GetToken.
    m_dictTPSer2LoginCB->token = AnswerItem(*ix, "Token");
    m_dictTPSer2LoginCB->oid = AnswerItem(*ix, "OID");
    m_dictTPSer2LoginCB->retData = result->objectForKey("KEY_DATA").stringValue();
    SetBehaviorLogininfo("1", "", "");
    if (callback) callback->perform(answer);
    ns::NotificationCenter::defaultCenter().post("MSG_TPSER2_LOGIN_OK");
}

void SessionMgrBridge::TPSerLoginSuccess(const std::string& cloudUserId, const std::string& userId,
                                         const std::string& branchId, uint64_t brokerId) {
    m_core.CommitLoginSuccess("TPSerSession", cloudUserId.c_str(), userId.c_str(), branchId.c_str(),
                              static_cast<unsigned>(brokerId));
    // Puts back the mode chosen with SetCloudSyncType, which an earlier TPSerQuit had replaced by
    // 0 in the core.
    m_core.SetCloudSyncMode(m_cloudSyncType);
    // Renewed by relogins too, so ReconnectMarkDue compares with the latest success and not the
    // first.
    m_lastTPSerLoginOKTime = ns::Date::now().timeIntervalSince1970();
}

void SessionMgrBridge::SetBehaviorLogininfo(const std::optional<std::string>& funcId,
                                            const std::optional<std::string>& funcName,
                                            const std::optional<std::string>& param) {
    // One missing text suppresses both the notification and the hand-over; empty texts are
    // accepted.
    if (!funcId || !funcName || !param) return;
    auto info = ns::Dictionary::make();
    info->setObject(*funcId, "FuncID");
    info->setObject(*funcName, "FuncName");
    info->setObject(*param, "Param");
    ns::NotificationCenter::defaultCenter().post("MSG_BEHAVIOR_LOGIN", ns::Value(), ns::Value(info));
    // Session 6 is named whenever a first-service login record exists, also when the call comes
    // from the second service's login; otherwise it is 7. A text that cannot be converted to GBK
    // is handed over as "".
    m_core.HandOverLoginInfo(m_dictTPSerLoginCB ? kAccountServiceSession : kSecondAccountServiceSession, Utf8ToGbkString(*funcId).value_or(""),
                             Utf8ToGbkString(*funcName).value_or(""), Utf8ToGbkString(*param).value_or(""));
}

void SessionMgrBridge::SetBehaviorAnalysisData(
    const std::optional<std::string>& pageId, const std::optional<std::string>& pageName,
    const std::optional<std::string>& funcId, const std::optional<std::string>& funcName,
    const std::optional<std::string>& oper, const std::optional<std::string>& param,
    const std::optional<std::string>& otherParam) {
    // Pointers keep the seven optionals from being copied and pair each with its notification key.
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"PageID", &pageId}, {"PageName", &pageName}, {"FuncID", &funcId}, {"FuncName", &funcName},
        {"Oper", &oper},     {"Param", &param},       {"OtherParam", &otherParam}};
    auto info = ns::Dictionary::make();
    for (const auto& [key, value] : fields) {
        // Returning inside the loop comes before the post, so a missing text leaves neither a
        // partial notification nor a record.
        if (!*value) return;
        info->setObject(**value, key);
    }
    ns::NotificationCenter::defaultCenter().post("MSG_BEHAVIOR_ANALYSIS", ns::Value(), ns::Value(info));
    auto gbk = [](const std::string& text) { return Utf8ToGbkString(text).value_or(""); };
    // The order of the seven texts matches the table above. The operation is the one passed on
    // unconverted.
    m_core.HandOverOperInfo(m_dictTPSerLoginCB ? kAccountServiceSession : kSecondAccountServiceSession,
                            {gbk(*pageId), gbk(*pageName), gbk(*funcId), gbk(*funcName), *oper, gbk(*param),
                             gbk(*otherParam)});
}


