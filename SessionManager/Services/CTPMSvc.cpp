/*
 * Brings up the push link in stages across three sessions. Start creates them but connects only
 * the background link. Its notifier, CBackstageTP, checks the user and then reports to
 * OnBackstage, which connects the push link or, if that already stands, applies for the token at
 * once. A new push connection is first touched, and the touch answer triggers ApplySSO. The token
 * comes back over the background link, OnSSOAnswer uses it to log in on the push link, and
 * OnPushLoginAnswer stores the device token and commits. From then on pushes are passed to the
 * swap session.
 */
#include "SessionManager/Services/CTPMSvc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/Services/TPMPushLogin.h"
#include "clib/XLog.h"
#include "clib/clibText.h"
#include "formats/IXStdImplV2.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "platform/sys/Settings.h"

namespace qor::mobile {
namespace {

constexpr int kSeConnected = 18;
constexpr int kSeReconnected = 19;
constexpr int kSeJobReceived = 16;
constexpr int kSeKickout = 17;
constexpr int kSePush = 23;
constexpr int kLoggedIn = 4;  // the background link's "login done" handed to the service

// Parses the whole text on each call. Empty text, invalid JSON and a missing member all give an
// empty string, so a caller cannot tell them apart.
std::string runParam(const std::string& json, const char* name) {
    JsonVariantPtr root = json.empty() ? nullptr : JsonVariantParse(json.c_str(), 936, 936);
    JsonVariantPtr value = root ? JsonVariantGetMember(root, name, 0) : nullptr;
    return value ? JsonVariantAsStr(value, 1) : "";
}

// One row of a named TQL request with field keys, as every IX request is written.
std::string tqlRequest(const char* name, const std::vector<std::pair<const char*, std::string>>& fields) {
    constexpr DWORD kSpec =
        IXPKGOPT_CR | IXPKGOPT_LF | IXPKGOPT_DYNAMIC | IXPKGOPT_FIELDKEYS | (IXKIND_REQUEST << 4) | 2;
    CIXCommon req;
    // No buffer is passed in; with the growable option the structure provides its own, so the
    // fields need no size limit here.
    if (!req.CreateStructAs(name, nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, kSpec)) return {};
    req.InitBuffer();
    for (const auto& [key, value] : fields) {
        // A field that cannot be set is logged and left out; the request is still built from the
        // others.
        if (!req.SetItemValue(key, value.c_str()))
            XLOG(XLOG_ERR, 0, "%s %s", (std::string("IXReq.SetItemValue(\"") + key + "\")").c_str(), "Must be True");
    }
    // The row and then the record are closed before the bytes are copied out, since the length is
    // read only after that.
    req.AddEOL();
    req.SetEOR();
    return std::string(req.GetBuffer(), req.GetDataLen());
}

// Separates two kinds of failure: errType is set when the request itself failed, returnNo when the
// server answered with a refusal. returnNo starts at -1, so an empty or unreadable body also
// counts as a failure, with an empty message. Callers must test both for 0 before they use Field.
struct CheckAnswer {
    uint32_t errType = 0;
    std::string errInfo;
    int returnNo = -1;
    std::string message;
    CIXCommon set;
    std::vector<char> body;

    // Reads a job's answer as the structure "ACL:checkuser".
    explicit CheckAnswer(qor::taapi::IJob* job) {
        const char* info = nullptr;
        job->Get("ErrType", &errType);
        job->Get("ErrInfo", &info);
        errInfo = info ? info : "";
        if (errType != 0) return;
        const BYTE* data = nullptr;
        int length = 0;
        job->Get("Body", &data, &length);
        if (!data || length <= 0) return;
        body.assign(data, data + length);
        // The closing NUL is for text reading only; the length given to the reader below does not
        // count it.
        body.push_back('\0');
        if (!set.CreateStructToNodeRead("ACL:checkuser", body.data(), DWORD(length))) return;
        returnNo = set.GetReturnNo();
        char text[64] = {};
        message = set.GetErrmsg(text, sizeof text) ? text : "";
    }
    // maxLength excludes the NUL, so 127 reads into a buffer of 128. A missing key gives an empty
    // string.
    std::string Field(const char* key, size_t maxLength) {
        std::vector<char> value(maxLength + 1, '\0');
        return set.GetItemValueFromKey(key, value.data(), DWORD(value.size())) ? value.data() : "";
    }
};

// Redirect jobs are known by number and others by name, so a redirect with ReqNo 1040 yields
// "1040". This lets callers compare against one string in either case.
std::string jobName(qor::taapi::IJob* job) {
    const char* cls = nullptr;
    job->Get("ObjClsName", &cls);
    if (cls && std::strcmp(cls, "CTAJob_Redirect") == 0) {
        int reqNo = 0;
        job->Get("ReqNo", &reqNo);
        return std::to_string(reqNo);
    }
    const char* name = nullptr;
    job->Get("Name", &name);
    return name ? name : "";
}

std::string className(qor::taapi::IJob* job) {
    const char* cls = nullptr;
    job->Get("ObjClsName", &cls);
    return cls ? cls : "";
}

int jobTypeOf(qor::taapi::IJob* job) {
    int type = 0;
    job->Get("JobType", &type);
    return type;
}

}  // namespace

IDataService* CTPMSvc::Create(IMBClient* client, IAppCore* core) { return new CTPMSvc(client, core); }

CTPMSvc::CTPMSvc(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "TPMSvc", 0) {
    cacheCfg_ = core ? core->GetLocalCfg("datacache.json", CfgType_Json, core->GetTmpPath(), 0) : nullptr;
    if (!cacheCfg_) XLOG(XLOG_ERR, 0, "%s %s", "m_pCacheCfg != NULL", "Must be True");
    if (cacheCfg_) {
        // The token is kept as decimal text. The largest 64-bit value has 20 digits, so 32 bytes
        // hold it with its NUL; a missing entry reads as empty and becomes 0.
        char token[32] = {};
        cacheCfg_->GetString("TPM", "DeviceToken", "", token, sizeof token, -1, 0);
        deviceToken_ = std::strtoull(token, nullptr, 10);
    }
    if (ILocalCfg* system = core ? core->GetSystemCfg() : nullptr) {
        vendorId_ = uint32_t(system->GetInt("Public", "VendorId", 0, -1, 0));
        appId_ = uint32_t(system->GetInt("Public", "AppId", 0, -1, 0));
    }
    const char* machine = core && core->GetAppInfo() ? core->GetAppInfo()->GetMachineInfo() : "";
    char field[32] = {};
    // Machine info is one text split by semicolons; field 7 serves as the machine id and field 14
    // as the client version.
    clibGetField(machine, field, sizeof field, 7, ';');
    machineId_ = field;
    clibGetField(machine, field, sizeof field, 14, ';');
    clientVersion_ = field;
    encryptLevel_ = int(sys::Settings::shared().integer(kEncryptLevelSetting).value_or(2));
}

CTPMSvc::~CTPMSvc() {
    // Start resets a client to null when it has no session, so the pointers left here are those on
    // which it called AddRef.
    for (IMBClient* c : {backstage_.client, pushClient_, swapClient_})
        if (c) c->Release();
}

const DataServiceInfo* CTPMSvc::GetServiceInfo() { return FindServiceInfo("TPMSvc"); }

int CTPMSvc::SetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "RunParam") == 0) {
        // Must be set before Start, which copies the background link's login values out of this
        // text. The OID is read from it again after the push login.
        const char* json = va_arg(args, const char*);
        runParams_ = json ? json : "";
        return 0;
    }
    if (key && std::strcmp(key, "OID") == 0) {
        const char* oid = va_arg(args, const char*);
        oid_ = oid ? oid : "";
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

int CTPMSvc::GetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "GetPushSession") == 0) {
        ISession** out = va_arg(args, ISession**);
        // Without a swap link the caller's pointer is left untouched and the result is still 0, so
        // the caller must initialise it and test it afterwards.
        if (out && swapClient_) *out = swapClient_->GetSession();
    }
    return 0;
}

void CTPMSvc::SetClientInfo(ISession* session) {
    session->SetOpt("ClientInfo", "androidPush", "rIvivo", 44, clientVersion_.c_str(), 0, "", "", "", encryptLevel_);
}

int CTPMSvc::Start(IMsgNotify* notifier) {
    // An existing push client is the mark of a completed start.
    if (pushClient_) return 0;
    if (!notifier || !m_pIAppCore) return 1;
    swapClient_ = m_pIAppCore->CreateMBClient(8, "PushSwapLink");
    // The comma expression clears the member and returns 1. AddRef has not run yet at this point,
    // so there is no reference of our own to release.
    if (!swapClient_ || !swapClient_->GetSession()) return swapClient_ = nullptr, 1;
    swapClient_->AddRef();
    swapClient_->GetSession()->Init(notifier, 8, "10000");

    pushClient_ = m_pIAppCore->CreateMBClient(16, "TPMLink");
    if (!pushClient_ || !pushClient_->GetSession()) {
        XLOG(XLOG_ERR, 0, "%s %s", "m_pMBClientTPM != NULL", "Must be True");
        pushClient_ = nullptr;
        return 0;
    }
    pushClient_->AddRef();
    ISession* push = pushClient_->GetSession();
    push->SetOpt("OpenJobName", "CTAJob_Open");
    push->SetOpt("PushQueueTag", 1);
    SetClientInfo(push);
    // The push link is prepared but not connected: its login needs a token that only the logged-in
    // background link can request. OnBackstage connects it later.
    push->Init(this, 16, "10000");

    // Copied into the notifier before the connect below, because it sends them with ACL.checkuser
    // after each connect and reconnect.
    backstage_.token = runParam(runParams_, "Token");
    backstage_.oid = runParam(runParams_, "OID");
    backstage_.clusterId = runParam(runParams_, "ClustreID");
    if (backstage_.client) backstage_.client->Release();
    backstage_.client = m_pIAppCore->CreateMBClient(64, "BackstageTP");
    ISession* back = backstage_.client ? backstage_.client->GetSession() : nullptr;
    if (!back) return backstage_.client = nullptr, 0;
    backstage_.client->AddRef();
    back->SetOpt("OpenJobName", "CTAJob_OpenEx");
    back->SetOpt("LazyTimeOut", 10);
    back->SetOpt("UseJobCache", 1);
    back->SetOpt("PushQueueTag", 1);
    SetClientInfo(back);
    // The notifier is the backstage_ member, not this service, so the messages of the two links
    // are drained by separate handlers.
    back->Init(&backstage_, 64, backstage_.clusterId.c_str());
    if (encryptLevel_ == 0) XLOG(XLOG_WARN, 0, "推送链接令牌未加密传输(%s)", "BackstageTP");
    back->Connect();
    return 0;
}

// The job type decides where the answer arrives on the background link: type 2 stays in the login
// branch of CBackstageTP, type 5 is handed to OnBackstage. A null session or a failed CreateJob
// drops the request silently.
void CTPMSvc::SendTQL(ISession* session, const char* name, const std::string& body, int jobType) {
    qor::taapi::IJob* job = session ? session->CreateJob("CTAJob_InetTQL", jobType, nullptr) : nullptr;
    if (!job) return;
    job->Set("Name", name);
    job->Set("Body", body.data(), int(body.size()));
    session->Execute(job);
    job->Release();
}

// Handles one message of the background link. Types 5 and 6 go to the owner; type 2 drives the
// login, from connected to ACL.checkuser to its answer. No branch returns early, so the job is
// released exactly once at the end.
void CBackstageTP::OnLinkMessage() {
    ISession* session = client ? client->GetSession() : nullptr;
    int event = 0;
    qor::taapi::IJob* job = nullptr;
    if (!session || !session->GetMsg(&event, &job) || !job) return;
    const int type = jobTypeOf(job);
    if (type == 5 || type == 6) {
        owner_->OnBackstage(event, job);
    } else if (type == 2 && (event == kSeConnected || event == kSeReconnected)) {
        owner_->SendTQL(session, "ACL.checkuser",
                        tqlRequest("ACL.checkuser", {{"LoginType", "2"}, {"Token", token}, {"SSOMode", "2"}, {"OID", oid}}),
                        2);
    } else if (type == 2 && event == kSeJobReceived && jobName(job) == "ACL.checkuser") {
        CheckAnswer answer(job);
        if (answer.errType != 0) {
            XLOG(XLOG_ERR, 0, "后台服务TP链接登陆失败(%s)", answer.errInfo.c_str());
            // Both failure branches end the login attempt here, and the owner is not told, so the
            // push link is not started by this answer.
            session->AbortLoginOperator();
        } else if (answer.returnNo != 0) {
            XLOG(XLOG_ERR, 0, "后台服务TP链接校验失败(%s)", answer.message.c_str());
            session->AbortLoginOperator();
        } else {
            // Stored before the owner is told, because the push link later logs in under the same
            // user and account.
            qorId = answer.Field("QORID", 127);
            account = answer.Field("ZH", 31);
            client->SetUserInfo(qorId.c_str(), account.c_str(), "999", 0);
            session->CommitLoginSuccess();
            // The null job is allowed because OnBackstage returns from its kLoggedIn branch
            // without touching it.
            owner_->OnBackstage(kLoggedIn, nullptr);
        }
    }
    job->Release();
}

void CTPMSvc::OnBackstage(int event, qor::taapi::IJob* job) {
    ISession* push = pushClient_ ? pushClient_->GetSession() : nullptr;
    if (event == kLoggedIn) {
        if (!push) return;
        // A fresh connect leads to ApplySSO by way of the touch answer. A link that already stands
        // will not send that answer now, so in state 2 the token is requested directly. This
        // happens when the background link logs in again on its own.
        if (!push->IsConnected()) {
            if (encryptLevel_ == 0) XLOG(XLOG_WARN, 0, "推送链接令牌未加密传输(%s)", "TPMLink");
            push->Connect();
        } else if (push->GetState() == 2) {
            ApplySSO();
        }
        return;
    }
    // Other type 5 and 6 messages are ignored here; the caller releases the job.
    if (job && event == kSeJobReceived && jobName(job) == "SSO:applysso") OnSSOAnswer(job);
}

// Sent on the background link although the token is for the push link. Type 5 makes the answer
// come back through OnBackstage.
void CTPMSvc::ApplySSO() {
    ISession* back = backstage_.client ? backstage_.client->GetSession() : nullptr;
    SendTQL(back, "SSO:applysso",
            tqlRequest("SSO:applysso", {{"LoginType", "10"},
                                        {"MachineID", machineId_},
                                        {"VendorID", std::to_string(vendorId_)},
                                        {"AppID", std::to_string(appId_)}}),
            5);
}

void CTPMSvc::OnSSOAnswer(qor::taapi::IJob* job) {
    ISession* push = pushClient_ ? pushClient_->GetSession() : nullptr;
    CheckAnswer answer(job);
    if (answer.errType != 0 || answer.returnNo != 0) {
        if (answer.errType != 0)
            XLOG(XLOG_ERR, 0, "申请SSO失败!!");
        else
            XLOG(XLOG_ERR, 0, "申请SSO失败(%s)", answer.message.c_str());
        // The answer came over the background link, but the login that cannot go on is the push
        // link's, so that one is aborted.
        if (push) push->AbortLoginOperator();
        return;
    }
    ssoToken_ = answer.Field("Token", 127);
    qor::taapi::IJob* login = push ? push->CreateJob("CTAJob_RAW", 2, nullptr) : nullptr;
    if (!login) return;
    const std::string body = TPMPushLogin::Request(machineId_, vendorId_, appId_, deviceToken_, ssoToken_);
    // OnLinkMessage recognises the login answer by this same command number.
    login->Set("CmdNo", TPMPushLogin::kCmdNo);
    login->Set("Body", body.data(), int(body.size()));
    push->Execute(login);
    login->Release();
}

void CTPMSvc::OnPushLoginAnswer(qor::taapi::IJob* job) {
    // Not checked for null: OnLinkMessage, the only caller, has just taken the job from this
    // session.
    ISession* push = pushClient_->GetSession();
    const BYTE* data = nullptr;
    int length = 0;
    job->Get("Body", &data, &length);
    auto answer = TPMPushLogin::ParseAnswer(data, length > 0 ? size_t(length) : 0);
    if (!answer) {
        XLOG(XLOG_ERR, 0, "TPM链接登陆应答错误(%d)", length);
        push->AbortLoginOperator();
        return;
    }
    if (cacheCfg_) {
        // Written and then read back, so the token in memory is the one the cache holds and the
        // next start will load. Without a cache it lives in memory only.
        cacheCfg_->SetString("TPM", "DeviceToken", std::to_string(answer->deviceToken).c_str(), -1, 1);
        char token[32] = {};
        cacheCfg_->GetString("TPM", "DeviceToken", "", token, sizeof token, -1, 0);
        deviceToken_ = std::strtoull(token, nullptr, 10);
    } else {
        deviceToken_ = answer->deviceToken;
    }
    // Comes after the token update, since the device info must carry the new value. It goes out as
    // type 2, and its answer matches no name in the background login branch, so it is just
    // released.
    if (answer->wantsDeviceInfo) {
        ISession* back = backstage_.client ? backstage_.client->GetSession() : nullptr;
        SendTQL(back, "PUL:update_device_info",
                TPMPushLogin::DeviceInfo(backstage_.qorId, runParam(runParams_, "OID"), deviceToken_), 2);
    }
    // The push login answer is not asked for a user; the identity is the one the background link
    // obtained. It is set before the commit.
    pushClient_->SetUserInfo(backstage_.qorId.c_str(), backstage_.account.c_str(), "999", 0);
    push->CommitLoginSuccess();
    XLOG(XLOG_INFO, 0, "TPM链接登陆成功!");
}

// Handles one message of the push link. Type 2 steps through the login: connected sends a touch,
// the touch answer applies for the token, and the raw answer completes the login.
void CTPMSvc::OnLinkMessage() {
    ISession* push = pushClient_ ? pushClient_->GetSession() : nullptr;
    int event = 0;
    qor::taapi::IJob* job = nullptr;
    if (!push || !push->GetMsg(&event, &job) || !job) return;
    const int type = jobTypeOf(job);
    uint32_t errType = 0;
    job->Get("ErrType", &errType);
    if (type == 5 || type == 6) {
        ISession* swap = swapClient_ ? swapClient_->GetSession() : nullptr;
        // Only kickouts and pushes are passed on; other messages of types 5 and 6 end here.
        if (swap && (event == kSeKickout || event == kSePush)) {
            // The record names the swap session as its source, so its listeners see the event as
            // their own. The job is only lent and is still released below.
            EventRecord record{event, swap, job};
            swap->OnJobEvent(&record);
        }
    } else if (type == 2) {
        // Failed login jobs are logged and go no further, so the handlers below see only jobs with
        // ErrType 0.
        if (errType != 0) {
            const char* info = nullptr;
            job->Get("ErrInfo", &info);
            XLOG(XLOG_ERR, 0, "TPM链接错误(%s)", info ? info : "");
        } else if (event == kSeConnected || event == kSeReconnected) {
            if (qor::taapi::IJob* touch = push->CreateJob("CTAJob_InetTouch", 2, nullptr)) {
                push->Execute(touch);
                touch->Release();
            }
        } else if (event == kSeJobReceived) {
            const std::string cls = className(job);
            int cmd = 0;
            if (cls == "CTAJob_RAW") job->Get("CmdNo", &cmd);
            if (cls == "CTAJob_InetTouch")
                ApplySSO();
            else if (cls == "CTAJob_RAW" && cmd == TPMPushLogin::kCmdNo)
                OnPushLoginAnswer(job);
        }
    }
    // Handlers called above must not release the job; this is the single release for it.
    job->Release();
}

}  // namespace qor::mobile
