#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "SessionManager/SessionMgrBridge/BridgeFamilies.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "SessionManager/SessionMgrBridge/SessionTypes.h"
#include "clib/XLog.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Device.h"

using qor::mobile::SessionMgr;

SessionMgrBridge::SessionMgrBridge(SessionMgr& core) : m_core(core) {}

SessionMgrBridge::~SessionMgrBridge() {
    m_nJobCurIndex = 0;
    m_updateCB.reset();
}

// ---- start-up and device ---------------------------------------------------------------------------

bool SessionMgrBridge::Init(const std::string& clientVersion) {
    bool started = m_core.IsStarted();
    if (!started) {
        const std::string caches = ns::searchPath(ns::Directory::Caches);
        const std::string documents = ns::searchPath(ns::Directory::Documents);
        const std::string home = m_rootFlag ? caches + "/home/" : bridge_families::QorUtilHomePath() + "/";
        // The broker configuration lies in the home package the launch unpacked.
        if (m_core.QsCfgPath().empty()) m_core.SetQsCfgPath(home + "syscfg/qscfg.ini");
        if (m_core.Start(home, documents + "/", caches + "/") != 0) {
            XLOG(XLOG_WARN, 0, "AppCore 初始化失败");
        } else {
            started = m_core.IsStarted();
        }
    }
    // One chain of timers however often Init runs: a second chain would fire the core's timers twice.
    if (started && !m_bTimerRunning) {
        m_bTimerRunning = true;
        m_core.SetClientVersion(clientVersion);
        // The special function list: [Frame] "SCNTR_NUM" entries "SCNTR0001"... that are present.
        const int count = ns::Value(m_core.QsCfgText("Frame", "SCNTR_NUM", "")).intValue();
        for (int i = 1; i <= count; ++i) {
            char key[32];
            std::snprintf(key, sizeof key, "SCNTR%04d", i);
            const std::string value = m_core.QsCfgText("Frame", key, "\x01");
            if (value == "\x01") continue;
            if (!m_specialFunctions) m_specialFunctions.emplace();
            m_specialFunctions->push_back(value);
        }
        ns::RunLoop::main().performAfter(1.0, ns::Action::method(self(), "OnTimer", &SessionMgrBridge::OnTimer));
        if (qor::mobile::CAppInfo* info = m_core.AppInfo()) info->SetMachineInfo(MachineInfo());
    }
    bridge_families::LoadBreedTypeMap();
    return started;
}

void SessionMgrBridge::OnTimer() {
    if (qor::mobile::IAppCore* core = m_core.Core()) core->RunTimers();
    ns::RunLoop::main().performAfter(1.0, ns::Action::method(self(), "OnTimer", &SessionMgrBridge::OnTimer));
}

void SessionMgrBridge::SetOEMData(const ns::DictRef& data) {
    m_OEMDataDict = data ? std::static_pointer_cast<ns::Dictionary>(ns::Value(data).copy().dictionary())
                         : ns::Dictionary::make();
    if (data && data->objectForKey("OEM_KEY_USE_OLD_UPDATE_FLAG").intValue() > 0) m_core.SetOldUpdateFlag();
}

void SessionMgrBridge::SetVADUseDocumentDir(bool on) {
    if (qor::mobile::CAppInfo* info = m_core.AppInfo()) info->SetUseDocuments(on);
}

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

int SessionMgrBridge::getTelecomOperators() const {
    const std::optional<sys::Carrier> carrier = sys::carrier();
    return carrier ? CarrierCode(carrier->mobileCountryCode, carrier->mobileNetworkCode) : 6;
}

void SessionMgrBridge::QORSetNetworkStatus(int kind) {
    std::string name;
    if (kind == 2) {
        name = "ReachableViaWWAN";
        kind = getTelecomOperators();
    } else if (kind == 1) {
        name = bridge_families::GetWifiName();
    }
    if (name.empty()) name = "Unknow";
    if (qor::mobile::IAppCore* core = m_core.Core()) core->SetOpt("SetNetworkStatus", kind, name.c_str());
}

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
        const std::streamsize want = static_cast<std::streamsize>(std::min<std::streamoff>(sizeof piece, length - done));
        in.read(piece, want);
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        md5.update(piece, static_cast<size_t>(got));
        done += got;
    }
    const ns::MD5Digest digest = md5.final();
    char hex[33] = {};
    for (size_t i = 0; i < digest.size(); ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

namespace {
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
    m_bEnterBackground = true;
    CallTQL("NsSvc:ChangeUserState", UserStateRequest("0"), kAccountServiceSession,
            SessionCallParam::makeWeak(self(), "OnEnterBackgroundRecieve:Option:",
                                   &SessionMgrBridge::OnEnterBackgroundRecieve));
}

void SessionMgrBridge::EnterForeground() {
    m_bEnterBackground = false;
    CallTQL("NsSvc:ChangeUserState", UserStateRequest("1"), kAccountServiceSession,
            SessionCallParam::makeWeak(self(), "OnEnterForegroundRecieve:Option:",
                                   &SessionMgrBridge::OnEnterForegroundRecieve));
}

std::string SessionMgrBridge::MachineInfo() {
    // The broker tag of the user's settings in the core's home, "" when absent.
    std::string tag;
    if (qor::mobile::CAppInfo* info = m_core.AppInfo())
        if (auto settings = ns::PropertyList::read(std::string(info->GetHomePath()) + "user/customsetting.plist"))
            if (ns::DictRef dict = settings->dictionary()) tag = dict->objectForKey("QSJC").stringValue();
    const std::string text =
        bridge_families::MachineInfoText(bridge_families::GetBindPhone(), "", "", tag, m_core.ClientVersion(),
                                         bridge_families::GetCompileDate2());
    return ReplaceAllString(text, "***wwipreplaceflag****", m_core.GetInternetIp(0));
}

// ---- sessions ------------------------------------------------------------------------------------

bool SessionMgrBridge::ConnectSession(int type, SessionCallParamRef callback) {
    const session_types::Row* row = session_types::Find(type);
    return ConnectSession(type, std::move(callback), row ? row->cluster : "");
}

bool SessionMgrBridge::ConnectSession(int type, SessionCallParamRef callback, const std::string& clusterId) {
    const std::string key = std::to_string(type);
    if (m_dictConnectCB.count(key)) return true;
    if (callback) m_dictConnectCB[key] = callback;
    static constexpr int kPlainTypes[] = {0, 2, 3, 4, 5, 8, 9};
    if (std::find(std::begin(kPlainTypes), std::end(kPlainTypes), type) == std::end(kPlainTypes)) return false;
    const session_types::Row* row = session_types::Find(type);
    const Handler handler = row ? HandlerNamed(row->handler) : nullptr;
    std::weak_ptr<SessionMgrBridge> weak = self();
    const bool made = m_core.ConnectSession(
        [weak, handler](int t) {
            if (auto bridge = weak.lock(); bridge && handler) (bridge.get()->*handler)(t);
        },
        type, clusterId.c_str());
    // A failed connect keeps no callback, so the next connect call tries again.
    if (!made) m_dictConnectCB.erase(key);
    return made;
}

void SessionMgrBridge::Quit(int type) {
    m_dictConnectCB.erase(std::to_string(type));
    m_core.DestroySession(type);
}

void SessionMgrBridge::HQSetNeedInfo(const std::optional<std::string>& accountId, const std::string& userId,
                                     const std::string& branchId, uint64_t brokerId) {
    if (accountId && !accountId->empty())
        if (qor::mobile::CAppInfo* info = m_core.AppInfo()) info->SetUserPath("guest");
    m_core.CommitLoginSuccess("HQSession", accountId ? accountId->c_str() : nullptr, userId.c_str(),
                              branchId.c_str(), static_cast<unsigned>(brokerId));
}

void SessionMgrBridge::SetCloudSyncType(int mode) {
    m_cloudSyncType = mode;
    m_core.SetCloudSyncMode(mode);
}

void SessionMgrBridge::InvalidVADCacheData() {
    qor::mobile::IAppCore* core = m_core.Core();
    if (qor::mobile::IDataService* vad = core ? core->GetDataService(nullptr, "SelfStockDS") : nullptr)
        vad->SetValue("InvalidVADCacheData");
}

void SessionMgrBridge::SetIOCtrlNotify(std::shared_ptr<IOCtrlNotifyProtocol> delegate) {
    m_ioctrlNotify = std::move(delegate);
    std::weak_ptr<SessionMgrBridge> weak = self();
    if (qor::mobile::CAppInfo* info = m_core.AppInfo())
        info->SetIOCtrlNotify([weak](int code, const std::string& text) {
            if (auto bridge = weak.lock()) {
                auto pair = ns::Array::make();
                pair->add(ns::Value(code));
                pair->add(ns::Value(text));
                bridge->OnIOCtrlNotify(ns::Value(pair));
            }
        });
}

void SessionMgrBridge::SetTCMultiConnectCallBack(int type, SessionCallParamRef cb) {
    if (cb) m_dictTCMultiConnectCB[std::to_string(type)] = std::move(cb);
    else m_dictTCMultiConnectCB.erase(std::to_string(type));
}

// ---- the account-service login -------------------------------------------------------------------

int SessionMgrBridge::TPSerLogin(const std::string& function, const std::string& ixText,
                                 SessionCallParamRef callback, const std::string& clusterID) {
    if (m_dictTPSerLoginCB) return 0;
    m_dictTPSerLoginCB = TPSerLoginRecord{function, ixText, std::move(callback), "", "", ""};
    std::weak_ptr<SessionMgrBridge> weak = self();
    const bool made = m_core.ConnectSession(
        [weak](int t) {
            if (auto bridge = weak.lock()) bridge->OnTPSerNotify(t);
        },
        kAccountServiceSession, clusterID.c_str());
    return made ? kAccountServiceSession : 0;
}

void SessionMgrBridge::TPSerQuit() {
    m_dictTPSerLoginCB.reset();
    if (qor::mobile::IAppCore* core = m_core.Core())
        for (const char* service : {"CloudSvc", "SelfStockDS", "BehaviorAnalysisSvc"})
            if (qor::mobile::IDataService* s = core->GetDataService(nullptr, service))
                s->SetValue("SetCurClient", static_cast<qor::mobile::IMBClient*>(nullptr));
    m_core.DestroySession(kAccountServiceSession);
    m_core.SetCloudSyncMode(0);
}

void SessionMgrBridge::OnTPSerConnected(const ns::Value& errorText) {
    if (!m_dictTPSerLoginCB) return;
    qor::mobile::ISession* session = m_core.GetSession(kAccountServiceSession);
    const bool loggedInOnce = session && session->HasLoggedIn();
    if (!errorText.isNil()) {
        if (loggedInOnce) return;
        const SessionCallParamRef callback = m_dictTPSerLoginCB->callback;
        auto answer = ns::Dictionary::make();
        answer->setObject(errorText, "ERR_INFO");
        answer->setObject(ns::Value(kAccountServiceSession), "CON_ERR");
        if (callback) callback->perform(ns::Value(answer));
        TPSerQuit();
        return;
    }
    std::string request = m_dictTPSerLoginCB->option;
    // The request travels up to its terminating zero, with this session's address filled in.
    if (const size_t nul = request.find('\0'); nul != std::string::npos) request.resize(nul);
    request = ReplaceAllString(request, "***wwipreplaceflag****", m_core.GetInternetIp(kAccountServiceSession));
    LoginTQLGBK(m_dictTPSerLoginCB->info, request, kAccountServiceSession,
                SessionCallParam::makeWeak(self(), "OnTPSerLogin:Option:", &SessionMgrBridge::OnTPSerLogin));
}

void SessionMgrBridge::OnTPSerLogin(const ns::Value& answer, const ns::Value&) {
    if (!m_dictTPSerLoginCB) return;
    ns::DictRef result = answer.dictionary();
    qor::mobile::ISession* session = m_core.GetSession(kAccountServiceSession);
    const bool relogin = session && session->HasLoggedIn();
    IXCommon ix;
    bool ok = result && result->objectForKey("ERR_CODE").intValue() == 0;
    if (ok) {
        const std::string data = result->objectForKey("KEY_DATA").stringValue();
        ok = ix.ReadInit("ACL.checkuser", data) && ix.GetReturnNo() == 0;
    }
    if (ok) {
        auto item = [&ix](const char* key) { return ix.GetItemValue(key, false, ns::Encoding::UTF8, 1024).value_or(""); };
        const std::string qorId = item("QORID"), branch = item("YYB"), token = item("Token"), oid = item("OID");
        const unsigned qsid = static_cast<unsigned>(ns::Value(item("QSID")).intValue());
        m_core.CommitLoginSuccess("TPSerSession", qorId.c_str(), "", branch.c_str(), qsid);
        m_core.SetCloudSyncMode(m_cloudSyncType);
        if (!relogin) {
            if (!token.empty()) m_dictTPSerLoginCB->token = token;
            if (!oid.empty()) m_dictTPSerLoginCB->oid = oid;
            m_dictTPSerLoginCB->retData = result->objectForKey("KEY_DATA").stringValue();
        }
        if (m_bEnterBackground) EnterBackground();
        if (relogin) {
            ns::NotificationCenter::defaultCenter().post("MSG_TPSER_LOGIN_OK");
            return;
        }
    }
    const SessionCallParamRef callback = m_dictTPSerLoginCB->callback;
    if (callback) callback->perform(answer);
    if (!ok) {
        TPSerQuit();
        return;
    }
    ns::NotificationCenter::defaultCenter().post("MSG_TPSER_LOGIN_OK");
}

std::string SessionMgrBridge::GetMachineInfo(const std::string& mobile, const std::string& udid,
                                             const std::string& token, const std::string& qsbs,
                                             const std::string& ver, const std::string& buildver) {
    return bridge_families::MachineInfoText(mobile, udid, token, qsbs, ver, buildver);
}
