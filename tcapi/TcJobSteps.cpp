/*
 * Writes the requests of a TC job's steps and reads their answers, from the server search and
 * login to calls, notices, heartbeats and raw data. The job enters through StartFirstStep or
 * RunLoginStep; the answer returns through OnAnswer, where CheckAnswer sorts it before a reader
 * takes it. In a login, a reader's 2 resumes the job's walk, while 0 stops it there. What one step
 * leaves for the next lives on the job (dictionary, sent function, result set, pieces) and on the
 * client. The chosen peer must be attached to the client before the server information is
 * requested, because later readers refuse another peer's answers.
 */
#include "tcapi/TcJobSteps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clib/CodePage.h"
#include "clib/GbkText.h"
#include "clib/IPAddr.h"
#include "clib/TClibStr.h"
#include "clib/clibText.h"
#include "clib/clibTime.h"
#include "crypto/CSandBox.h"
#include "crypto/MD5.h"
#include "formats/IXStdImplV2.h"
#include "platform/sys/SecretString.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"
#include "tcapi/Polymer.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcPeer.h"
#include "tcapi/TcSiteFinder.h"

using ta_wire::Get16;
using ta_wire::Get32;
using ta_wire::Put16;
using ta_wire::Put32;

namespace {

// Texts that jobs are completed with. kNoDict and kAnswerFault are themselves printf formats and
// need their arguments (function type and number, or the code); the other texts are passed through
// "%s".
const char* const kBusy = GbkText("客户机网络繁忙或通讯连接已断开。");
const char* const kNoPeer = GbkText("通讯故障,功能提交失败。");
const char* const kDecipher = GbkText("数据解密失败。");
const char* const kCompound = GbkText("复合数据内容错误。");
const char* const kNoDict = GbkText("创建数据字典实例(%d-%d)失败，当前功能不被支持。");
const char* const kOverflow = GbkText("参数太多或者太长,导致缓冲区溢出。");
const char* const kBadLength = GbkText("应答返回的数据缓冲区长度非法。");
const char* const kAnswerFault = GbkText("应答返回的接口处理异常:%d。");

// Refusal texts of a call by the client's state (10014).
struct StateText {
    int state;
    const char* text;
};
// Holds the raw texts; StateRefusalText runs the one it picks through GbkText at lookup. A state
// without an entry here gets that method's general text.
constexpr StateText kStateTexts[] = {
    {TCSTATE_CREATED, "未能连接到服务器,当前请求提交失败。"},
    {TCSTATE_CLOSED, "连接已经断开(2),当前请求提交失败,请检查网络状态或退出客户端后重新登录。"},
    {TCSTATE_CLOSED_BY_SERVER, "连接已经断开(1),当前请求提交失败,请检查网络状态或退出客户端后重新登录。"},
    {TCSTATE_LOGGING_IN, "系统连接中,可能存在通讯故障,必要时请退出客户端后重新登录(1)。"},
    {TCSTATE_RELOGGING, "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(2)。"},
    {TCSTATE_LOGGING_OUT, "用户注销操作尚未完成,当前请求提交失败。"},
    {TCSTATE_LOGIN_FAILED, "系统重新连接失败,可能存在通讯故障,必要时请退出客户端后重新登录(1)。"},
    {TCSTATE_RETRY_PENDING, "系统重新连接失败,可能存在通讯故障,必要时请退出客户端后重新登录(2)。"},
    {TCSTATE_LOGGED_OUT, "用户已经注销了连接,当前请求提交失败。"},
    {TCSTATE_RECONNECTING, "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(3)。"},
};

// The state is read once, so both comparisons judge the same value even if another thread changes
// it in between.
bool InLoginState(CTcClient* client) {
    const int state = client->GetState();
    return state == TCSTATE_LOGGING_IN || state == TCSTATE_RELOGGING;
}

// The client's values that several requests carry.
struct Identity {
    WORD branchId = 0;
    // Without a client these defaults go out as they are, so a request then carries zeros for
    // branch, addresses and MAC.
    DWORD branchNo = 0;
    DWORD ipv4 = 0;
    uint16_t port = 0;
    IPADDR16 address{};
    BYTE mac[6] = {};
};

Identity IdentityOf(CTcClient* client, CTcPeer* peer) {
    Identity id;
    if (!client) return id;
    // A client without a branch id of its own goes by its entry point: branch 0 with entry point 7
    // sends 7.
    id.branchId = client->GetBranchId() ? client->GetBranchId() : client->GetEntryPointId();
    id.branchNo = client->GetSummaryBranch();
    id.address = client->GetInternetAddress(peer ? peer->Carrier() : nullptr, &id.port);
    // An IPv4 address sits in the last four of the 16 address bytes. For any other address ipv4
    // stays 0, and only requests that carry the full address can tell the server more.
    if (clibIsIPv4Addr(id.address)) std::memcpy(&id.ipv4, id.address.bytes + 12, 4);
    client->GetMac(peer ? peer->Carrier() : nullptr, id.mac);
    return id;
}

// The step's common start: text, callback, the client's state (when asked) and a peer. NULL when
// the job was completed.
CTcPeer* BeginStep(CTcJob* job, const char* text, bool notify, bool needLoginState) {
    // The order matters: text and callback come first, so the observer learns of the step even
    // when it is refused right after. A NULL return means the job has been completed, and the
    // caller must return without touching it further.
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    if (text) job->SetStepText(text);
    if (notify && model) model->NotifyJob(job, TCNOTIFY_JOB_STEP);
    // An error can be put on a job without completing it, for instance while it was being
    // constructed. This is where such a job ends, before any request is made for it.
    if (job->GetErrType() != 0) {
        job->CompleteEx(job->GetErrType(), job->GetErrCode(), "%s", job->GetErrInfo());
        return nullptr;
    }
    // The client's state may have moved on since the job was admitted, for example through a
    // logout, so login steps look at it again before they send.
    if (needLoginState && (!client || !InLoginState(client))) {
        job->CompleteFailed(TCERR_REFUSED, "%s", kBusy);
        return nullptr;
    }
    CTcPeer* peer = job->GetTcPeer();
    if (!peer) job->CompleteFailed(10000, "%s", kNoPeer);
    return peer;
}

// Sends the request. A send the peer refuses comes back to the job as a failed transaction, which
// ends it through CheckAnswer.
void Send(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, WORD flags) { job->SendRequest(trans, peer, flags); }

// The answer came over the client's current peer.
bool IsClientPeer(CTcJob* job, CTcPeer* peer) {
    CTcClient* client = job->GetTcClient();
    if (!client) return false;
    // GetPeer hands out a reference that has to be given back. Only the pointer comparison counts,
    // so the result stays valid after the Release.
    CSkepPeer* current = client->GetPeer();
    const bool same = current && current == peer;
    if (current) current->Release();
    return same;
}

// An answer's compound: its own copy of the bytes and the image over them.
struct AnswerCompound {
    // ext works directly on these bytes, so the two stay in one object, and bytes must not be
    // resized or reassigned while ext is in use.
    std::vector<BYTE> bytes;
    CPolymer ext;
};

// Opens the compound whose length word stands at `at`, its bytes right behind; false, with the job
// failed, when it overruns the answer or does not parse.
bool OpenCompound(CTcJob* job, const BYTE* a, int length, int at, AnswerCompound& compound) {
    // The first test proves that the length word itself can be read. The sum is done in 64 bits so
    // that a length near 4 GB cannot wrap round: with at 24 and an answer of 100 bytes, 72 passes
    // (72 + 24 + 4 = 100) and 73 fails.
    if (length < at + 4 || uint64_t{Get32(a + at)} + at + 4 > static_cast<uint64_t>(length)) {
        job->CompleteFailed(10019, "%s", kCompound);
        return false;
    }
    const DWORD n = Get32(a + at);
    compound.bytes.assign(a + at + 4, a + at + 4 + n);
    // The third argument is the number of bytes already in use. Here it is the whole compound, so
    // the existing items are read; the request steps pass 0 to start an empty one.
    if (!compound.ext.Create(compound.bytes.data(), n, n)) {
        job->CompleteFailed(10019, "%s", kCompound);
        return false;
    }
    return true;
}

// The answer packet after CheckAnswer unpacked it.
const BYTE* AnswerBytes(SKEPTRANS* trans, int* length) {
    // A missing transaction or answer gives NULL with length 0, so callers must test the length
    // before they read through the pointer.
    SKEPMSG* m = trans ? trans->pAns : nullptr;
    *length = m ? m->nDataLen : 0;
    return m ? m->Data() : nullptr;
}

// Deciphers the answer's body (from 16, the body length rounded down to whole blocks) with the
// peer's Blowfish key.
bool DecipherBody(CTcPeer* peer, BYTE* answer, int length) {
    if (length < TCANS_HEAD) return false;
    // Deciphering happens in place and leaves a tail shorter than a block as it came: a body of 29
    // bytes has 24 deciphered and the last 5 untouched. A body under 8 bytes succeeds without
    // using the key.
    const int body = (length - TCANS_HEAD) / 8 * 8;
    if (body == 0) return true;
    return peer->Carrier()->Decrypt(answer + TCANS_HEAD, body) != FALSE;
}

int ModelCodePage(CTcJob* job) {
    CTcCliModel* model = job->GetCliModel();
    return model ? model->GetCodePage() : CTcCliModel::kCodePage;
}

std::string Converted(const char* text, size_t length, int from, int to) {
    // Twice the length plus 2 leaves room for text that grows, such as two-byte GBK characters
    // becoming three bytes in UTF-8. The result is taken up to the first NUL, so anything behind
    // an embedded NUL is dropped.
    std::vector<char> buffer(length * 2 + 2, 0);
    std::memcpy(buffer.data(), text, length);
    clibConvertChineseCodePage(buffer.data(), static_cast<int>(buffer.size()), static_cast<UINT>(from),
                               static_cast<UINT>(to), FALSE);
    return buffer.data();
}

std::string ItemText(const CPolymer& ext, BYTE key) {
    // The text ends at its NUL or at the item's length, whichever comes first, so an item without
    // a terminator is read correctly. A missing item also gives an empty string; a caller that
    // must tell the two apart asks Has first.
    const BYTE* data = ext.GetItemData(key);
    if (!data) return std::string();
    const DWORD n = ext.GetItemLength(key);
    return std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), n));
}

// Sets a field the structure may lack; such a field is simply not sent.
void SetField(CIXCommon& ix, WORD field, const char* value, BOOL secure = FALSE) { ix.SetItemValue(field, value, secure); }
void SetField(CIXCommon& ix, WORD field, const std::string& value, BOOL secure = FALSE) {
    ix.SetItemValue(field, value.c_str(), secure);
}
void SetField(CIXCommon& ix, WORD field, long value) { ix.SetItemLongValue(field, value); }

// Returns the secret of a slot as plain text. The copy belongs to the caller, who passes it to
// WipeString once the fields that need it are set.
std::string Secret(CTcClient* client, int slot) {
    const std::unique_ptr<char[]> text(new char[CSandBox::kMaxText + 1]);
    client->GetSecret(slot, text.get(), static_cast<int>(CSandBox::kMaxText + 1));
    std::string out = text.get();
    sys::wipe(text.get(), out.size() + 1);  // only the text and its NUL were written
    return out;
}

void WipeString(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

std::string ServerValuesText(CTcClient* client) {
    DWORD v[5];
    client->GetServerValues(v);
    // The second value decides whether there is anything to send. Values 1, 0x2A, 3, 4 and 5 give
    // "1,0000002A,3,4,00000005"; the longest possible text has 50 characters and fits the buffer.
    if (v[1] == 0) return std::string();
    char text[96];
    std::snprintf(text, sizeof(text), "%u,%08X,%u,%u,%08X", v[0], v[1], v[2], v[3], v[4]);
    return text;
}

bool IsReconnection(CTcJob* job, CTcClient* client) {
    // Either sign is enough: the job may itself be the reconnection, or it may be another job
    // running while its client logs in again.
    return job->GetJobType() == TCJOB_RECONNECT || client->GetState() == TCSTATE_RELOGGING;
}

// The login fields of functions 98 and 100, as the client check sends them.
void SetLoginFields(CIXCommon& ix, CTcJob* job, CTcClient* client, WORD funcNo) {
    // Functions 98 and 100 take the same identity under different field numbers, and 100 takes the
    // uid twice, in 120 and 123. The fields after the wipe are common to both, and any other
    // function number gets only those.
    std::string s1 = Secret(client, 1), s0 = Secret(client, 0);
    char uidType[8];
    std::snprintf(uidType, sizeof(uidType), "%u", client->GetUidType());
    if (funcNo == 98) {
        SetField(ix, 1236, uidType);
        SetField(ix, 1237, client->GetUid());
        SetField(ix, 1238, s1.c_str(), TRUE);
        SetField(ix, 1239, s0.c_str(), TRUE);
    } else if (funcNo == 100) {
        SetField(ix, 120, client->GetUid());
        SetField(ix, 134, s1.c_str(), TRUE);
        SetField(ix, 125, uidType);
        SetField(ix, 123, client->GetUid());
        SetField(ix, 138, s0.c_str(), TRUE);
    }
    WipeString(s1);
    WipeString(s0);
    SetField(ix, 1248, client->GetField1248());
    SetField(ix, 1214, IsReconnection(job, client) ? 1L : 0L);
    SetField(ix, 1303, ServerValuesText(client).c_str());
    SetField(ix, 1216, static_cast<long>(client->GetCliSubType()));
}

// The fields every simple call, function call and client check carries.
void SetCommonFields(CIXCommon& ix, CTcJob* job, CTcClient* client, CTcPeer* peer, bool simpCall, BYTE funcType,
                     WORD funcNo, bool funcCall) {
    SetField(ix, 1206, static_cast<long>(client->GetCliType()));
    char version[32] = {};
    // Simple calls send the version with build number 0; client checks and function calls send the
    // client's real build.
    clibFormatVersion(client->GetClientVersion(), simpCall ? 0 : client->GetClientBuild(), version, sizeof(version));
    SetField(ix, 1203, version);
    const std::string build = client->GetClientText(5);
    SetField(ix, 1251, !build.empty() ? build.c_str() : CTcClient::GetLibraryBuild());
    // Simple calls and client checks send field 1248 whatever their number. A function call sends
    // it only for the login-like functions listed here, and the machine information below follows
    // the same pattern with its own list.
    if (!funcCall || (funcType == 0 && (funcNo == 98 || funcNo == 100 || funcNo == 106)))
        SetField(ix, 1248, client->GetField1248());
    CTcCliModel* model = job->GetCliModel();
    const bool machine =
        !funcCall || (funcType == 0 && (funcNo == 98 || funcNo == 100 || funcNo == 112)) ||
        (funcType == 1 && (funcNo == 800 || funcNo == 804));
    // Collecting machine information can be turned off with bStepOptionB; a missing model counts
    // as not turned off. The text is cut to 1023 bytes.
    if (machine && !(model && model->m_settings.bStepOptionB)) {
        std::string info = client->GetMachineInfo(peer ? peer->Carrier() : nullptr);
        if (info.size() > 1023) info.resize(1023);
        SetField(ix, 1235, info.c_str());
    }
}

// The account the calls of a logged-in client name: the login answer's, else the login's.
std::string AccountText(CTcClient* client) {
    const std::string uid = client->GetSummaryUid();
    return !uid.empty() ? uid : client->GetUid();
}
unsigned AccountType(CTcClient* client) {
    const BYTE t = client->GetSummaryUidType();
    // The type has to match the account that AccountText names. Without an account from the login
    // answer both come from the login data; a type of 255 counts as not given and also falls back
    // to the login's type.
    return t == 255 || client->GetSummaryUid().empty() ? client->GetUidType() : t;
}

void SetCallLoginFields(CIXCommon& ix, CTcJob* job, CTcClient* client, BYTE funcType, WORD funcNo) {
    // There are three layouts: 98 and 100 repeat the login fields, 112 sends the account with its
    // type and both secrets, and any other function sends the account with one secret plus the
    // cache and cookie items.
    if (funcType == 0 && (funcNo == 98 || funcNo == 100)) {
        SetLoginFields(ix, job, client, funcNo);
        return;
    }
    const std::string account = AccountText(client);
    std::string s1 = Secret(client, 1);
    if (funcType == 0 && funcNo == 112) {
        std::string s0 = Secret(client, 0);
        char type[8];
        std::snprintf(type, sizeof(type), "%u", AccountType(client));
        SetField(ix, 120, account.c_str());
        SetField(ix, 134, s1.c_str(), TRUE);
        SetField(ix, 121, "");
        SetField(ix, 125, type);
        SetField(ix, 123, account.c_str());
        SetField(ix, 138, s0.c_str(), TRUE);
        SetField(ix, 110, client->GetField110());
        WipeString(s0);
    } else {
        SetField(ix, 800, account.c_str());
        SetField(ix, 120, account.c_str());
        SetField(ix, 134, s1.c_str(), TRUE);
        SetField(ix, 110, client->GetField110());
        ix.SetCacheAndCookiesItems();
    }
    WipeString(s1);
}

// An IX record written in place into the request: Open, then fields, then Close.
class RecordWriter {
public:
    // The record uses the dictionary and its cache through pointers, so the dictionary must
    // outlive the writer. The callers see to that by giving their reference to the job with
    // SetDict before they create one.
    RecordWriter(CTcDict* dict) : ix_(dict ? &dict->m_dict : nullptr, dict ? &dict->m_cache : nullptr) {}
    bool Open(WORD structId, BYTE* at, int room) {
        // The record is written straight into the request buffer, so at and room must describe the
        // rest of that buffer. With room for one byte or less nothing is started.
        if (room <= 1 || !ix_.CreateStructToNodeWrite(structId, reinterpret_cast<char*>(at), static_cast<DWORD>(room)))
            return false;
        return ix_.InitBuffer() != FALSE;
    }
    // Ends the row and attaches the raw block; false when the record did not fit.
    bool Close(const CTcParameterSet& params) {
        // The row must be ended before the attachment is added. The fatal flag is read once, here,
        // so callers may skip checking single fields but must not send a record for which Close
        // returned false.
        ix_.AddEOL();
        const BYTE* attach = params.GetAttachment();
        ix_.SetAttachAndEOR(attach, attach ? params.GetAttachmentLength() : 0);
        return ix_.GetFatalFlag() == 0;
    }
    DWORD Length() const { return ix_.GetBufferLen(); }
    CIXCommon& IX() { return ix_; }

private:
    CIXCommon ix_;
};

void LogRecord(const char* what, CTcJob* job, CIXCommon& ix, BYTE funcType, WORD funcNo) {
    // Logs lengths and function numbers but none of the field contents, because the record carries
    // the account's secrets.
    TAPrintLog(4, "发送作业数据 %s, 0x%p, 0x%p, Data len=%u, FuncType=%u, FundID=%u", what,
               static_cast<void*>(job->GetTcClient()), static_cast<void*>(job), ix.GetBufferLen(), funcType, funcNo);
}

// What a call's IX record is written with; NULL (the job completed with 10007) when the client
// has no dictionary for the function type.
CTcDict* CallDict(CTcJob* job, CTcClient* client, BYTE funcType, WORD funcNo, bool simpCall) {
    CTcDict* dict = nullptr;
    // Simple calls of types 0 and 1 use the entry dictionaries, which arrive with the key answer
    // and so exist before the login is through. Other calls need a function dictionary, and a type
    // beyond kFuncDictCount finds none.
    if (simpCall && funcType <= 1)
        dict = client->GetEntryDict(funcType);
    else if (funcType < CTcClient::kFuncDictCount)
        dict = client->GetFuncDict(funcType);
    // A dictionary without fields could not describe a record, so it counts as missing. Its
    // reference has to be given back here, as the caller sees only NULL.
    if (dict && dict->m_dict.FieldInfos().empty()) {
        dict->Release();
        dict = nullptr;
    }
    if (!dict) job->CompleteFailed(10007, kNoDict, funcType, funcNo);
    return dict;
}

// A request that cannot be built gives its talking back and fails the job: no dictionary for the
// record, or more than the request holds.
void DropWithoutDict(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, BYTE funcType, WORD funcNo) {
    // The talking was opened but not sent, so no answer will arrive to end it. It must be freed
    // here, before the job is completed.
    peer->FreeTalking(trans);
    job->CompleteFailed(10007, kNoDict, funcType, funcNo);
}
void DropOverflow(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) {
    peer->FreeTalking(trans);
    job->CompleteFailed(10008, "%s", kOverflow);
}

// The calls' header from the function type on, the same behind each request's own lead: type,
// number, branch, MAC, IPv4, the request's new serial and the dictionary's number.
void PutCallHeader(BYTE* at, CTcJob* job, CTcCliModel* model, const Identity& id, BYTE funcType, WORD funcNo,
                   const CTcDict* dict) {
    // Fills 23 bytes from at. In the three requests that use it the record length stands three
    // bytes further on: a function call starts the header at 13, ends it at 36 and has the length
    // at 39. The serial is also kept on the job.
    const DWORD serial = model->NextRequestSerial();
    job->SetRequestSerial(serial);
    at[0] = funcType;
    Put16(at + 1, funcNo);
    Put32(at + 3, id.branchNo);
    std::memcpy(at + 7, id.mac, 6);
    Put32(at + 13, id.ipv4);
    Put32(at + 17, serial);
    Put16(at + 21, dict->m_dict.GetNumber1());
}

}  // namespace

CTcJobSteps& CTcJobSteps::Instance() {
    // Created on the first call; the language makes that initialization happen once even when
    // threads arrive together.
    static CTcJobSteps steps;
    return steps;
}

const char* CTcJobSteps::StateRefusalText(int state) {
    // A linear search through the short table. The text is chosen by the state the caller read, so
    // the client's state may already be different when the text is shown.
    for (const StateText& t : kStateTexts)
        if (t.state == state) return GbkText(t.text);
    return GbkText("客户机状态未知错误,当前请求提交失败。");
}

// ---- the engine's entry points -----------------------------------------------------------------

void CTcJobSteps::StartFirstStep(CTcJob* job) {
    CTcClient* client = job->GetTcClient();
    switch (job->GetJobType()) {
    case TCJOB_TEST:
    case TCJOB_LOGIN:
    case TCJOB_RECONNECT:
        // A client with a server group connects first; one given a connection (the 5X road) asks
        // for the server information at once.
        if (client && client->GetGroupId() != 0 && !job->GetPeer())
            StepConnect(job);
        else
            StepServerInfo(job, client ? client->GetClientType() : 0, client ? client->GetFlags() : 0);
        break;
    case TCJOB_LOGOUT:
        StepLogout(job);
        break;
    case TCJOB_SYS_NOTICE:
        StepSysNotice(job);
        break;
    case TCJOB_BRANCH_NOTICE:
        StepBranchNotice(job);
        break;
    case TCJOB_HEARTBEAT:
        StepHeartbeat(job);
        break;
    case TCJOB_RAWCALL:
        SendRawCall(job, TCTAG_RAWCALL, job->GetFuncNo(), &job->GetResult().GetParams());
        break;
    case TCJOB_SIMPCALL:
        SendSimpCall(job, TCTAG_SIMPCALL, job->GetFuncType(), job->GetFuncNo(), &job->GetResult().GetParams());
        break;
    case TCJOB_FUNCCALL: {
        // A copy, because SendFuncCall hands the set to Prepare of this same result set and still
        // reads it afterwards, for field 1226 and the attachment. A pointer into the result set
        // would be read after Prepare had worked on it.
        const CTcParameterSet params = job->GetResult().GetParams();
        SendFuncCall(job, TCTAG_FUNCCALL, job->GetFuncType(), job->GetFuncNo(), &params);
        break;
    }
    case TCJOB_RAWDATA:
        StepRawData(job);
        break;
    default:
        // Also reached by a job type that has no request to send, such as TCJOB_PUSHED.
        job->CompleteFailed(10007, "%s", GbkText("当前功能不被支持。"));
        break;
    }
}

void CTcJobSteps::RunLoginStep(CTcJob* job, int step) {
    CTcClient* client = job->GetTcClient();
    switch (step) {
    case 2: {
        CTcCliModel* model = job->GetCliModel();
        // The key block is asked for only when the model ciphers its requests with the session
        // key. Without a client the two texts are empty.
        StepKeyNegotiate(job, client ? client->GetClientText(3).c_str() : "", client ? client->GetClientText(4).c_str() : "",
                         model && model->GetRequestCipher() == SKEP_CRYPT_SESSION);
        break;
    }
    case 7:
        StepClientCheck(job);
        break;
    case 9:
        StepDictInfo(job);
        break;
    case 10:
        StepDictFetch(job);
        break;
    case 11:
    case 12:
    case 13: {
        // Step 11 calls function 112, step 12 calls 1122 and step 13 calls 908. The step number
        // doubles as the tag, which is how OnLoginAnswer finds its way to OnLoginQueryAnswer.
        static constexpr WORD kFunctions[3] = {112, 1122, 908};
        SendFuncCall(job, step, 0, kFunctions[step - 11], nullptr);
        break;
    }
    default:
        job->CompleteFailed(10007, "%s", GbkText("当前功能不被支持。"));
        break;
    }
}

void CTcJobSteps::OnAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) {
    // An answer can still arrive after the job has ended, for instance from a second connection
    // attempt. It must not complete the job again.
    if (!trans || job->IsFinished()) return;
    AnswerError error;
    switch (job->GetJobType()) {
    case TCJOB_TEST:
    case TCJOB_LOGIN:
    case TCJOB_RECONNECT:
        // These events belong to the server search, where several peers may be open and none is
        // the client's yet. They are matched to their attempt and do not move the login walk on.
        if (trans->nUser == TCTAG_CONNECTED || trans->nUser == TCTAG_MAIN_LOAD || trans->nUser == TCTAG_BRANCH_LOAD) {
            OnConnectEvent(job, peer, trans);
            return;
        }
        // 2 means the step is done and the walk goes on behind the step that OnLoginAnswer
        // recorded. With any other result the job is finished or still waiting, so Execute must
        // not run.
        if (OnLoginAnswer(job, peer, trans) == 2) job->Execute();
        return;
    case TCJOB_LOGOUT:
        // The answer's content is not looked at: a failed logout request leaves the client logged
        // out and its connection closed just as a successful one does.
        if (CTcClient* client = job->GetTcClient()) client->SetState(TCSTATE_LOGGED_OUT);
        if (peer) peer->Close(2, 6, nullptr, FALSE);
        job->CompleteOK("%s", "");
        return;
    case TCJOB_SYS_NOTICE:
    case TCJOB_BRANCH_NOTICE:
        // Nothing of a notice answer is kept: the notices come with the server information and the
        // dictionary information.
        if (!CheckAnswer(job, trans, peer, &error))
            job->CompleteEx(error.type, error.code, "%s", error.text);
        else
            job->CompleteOK("%s", "");
        return;
    case TCJOB_HEARTBEAT:
        OnHeartbeatAnswer(job, peer, trans);
        return;
    case TCJOB_RAWCALL: {
        if (!CheckAnswer(job, trans, peer, &error)) {
            job->CompleteEx(error.type, error.code, "%s", error.text);
            return;
        }
        int length = 0;
        const BYTE* a = AnswerBytes(trans, &length);
        // The data length stands at 20 and the data at 24, so an answer of 124 bytes may announce
        // up to 100. The sum is done in 64 bits so that a huge length cannot wrap round and pass.
        if (length < 24 || uint64_t{Get32(a + 20)} + 24 > static_cast<uint64_t>(length)) {
            job->CompleteFailed(10010, "%s", kBadLength);
            return;
        }
        job->GetResult().SetRawContent(TCTAG_RAWCALL, Get16(a + 10), static_cast<int32_t>(Get32(a + 16)), a + 24,
                                       Get32(a + 20));
        job->CompleteOK("%s", "");
        return;
    }
    case TCJOB_SIMPCALL: {
        CIXCommon reader;
        std::vector<char> data;
        if (!CheckAnswer(job, trans, peer, &error)) {
            job->CompleteEx(error.type, error.code, "%s", error.text);
            return;
        }
        // The reader works on the bytes in data, so both stay alive until MergeAnswer has taken
        // the rows over. Any result but 2 means the job has already been completed.
        if (DecodeSimpAnswer(job, peer, trans, &reader, &data) != 2) return;
        CTcResultSet& result = job->GetResult();
        result.MergeAnswer(&reader, TRUE, nullptr);
        char message[CTcResultSet::kTextSize] = {};
        result.GetErrmsg(message, sizeof(message));
        if (result.GetReturnNo() < 0)
            job->CompleteEx(6, result.GetReturnNo(), "%s", message);
        else
            job->CompleteWithCode(result.GetReturnNo(), "%s", message);
        return;
    }
    case TCJOB_FUNCCALL: {
        if (!CheckAnswer(job, trans, peer, &error)) {
            job->CompleteEx(error.type, error.code, "%s", error.text);
            return;
        }
        CTcResultSet& result = job->GetResult();
        // A result of 1 means the request for the next page is on its way. The job stays open, and
        // this same case runs again for that page; the job is completed here only after the last
        // one.
        if (ReadPagedAnswer(job, peer, trans, &result, TRUE) != 2) return;
        char message[CTcResultSet::kTextSize] = {};
        result.GetErrmsg(message, sizeof(message));
        job->CompleteWithCode(result.GetReturnNo(), "%s", message);
        return;
    }
    case TCJOB_RAWDATA:
        // Raw data answers leave the heartbeat count alone: only the heartbeat's own end lowers it.
        if (!CheckAnswer(job, trans, peer, &error))
            job->CompleteEx(error.type, error.code, "%s", error.text);
        else
            job->CompleteOK("%s", "");
        return;
    default:
        return;
    }
}

// ---- answers ---------------------------------------------------------------------------------------

bool CTcJobSteps::CheckAnswer(CTcJob* job, SKEPTRANS* trans, CTcPeer* peer, AnswerError* error) {
    *error = AnswerError{};
    // An answer is sorted in four stages: not delivered, not unpackable, an error answer, or one
    // with another request number. The method only fills in error; completing the job is left to
    // the caller, since a failed connection attempt, for one, must not end the job.
    auto fail = [&](int type, int code, const char* text) {
        error->type = type;
        error->code = code;
        std::snprintf(error->text, sizeof(error->text), "%s", text);
        return false;
    };
    if (trans->nStatus != SKEP_ST_DELIVERED) {
        char text[260];
        // The transaction's own text is used only when there is one and the error type is not 1;
        // otherwise a general text with the code takes its place.
        if (trans->nErrType != 1 && trans->pszErrText && *trans->pszErrText)
            std::snprintf(text, sizeof(text), "%s", trans->pszErrText);
        else
            std::snprintf(text, sizeof(text), GbkText("通讯错误或者客户机错误(%d)。"), trans->nErrCode);
        // Error type 0 means "no error" elsewhere, for example in BeginStep, so a failure without
        // a type is reported as an engine error.
        return fail(trans->nErrType ? trans->nErrType : SKEPJOB_ERRT_ENGINE, trans->nErrCode, text);
    }
    SKEPMSG* answer = trans->pAns;
    const CTcJob::AnswerFaults& faults = job->GetAnswerFaults();
    // Unpacking comes before any look at the content, and the data pointer is taken after it. Once
    // this has passed, the head can be read, including the request number at 10.
    if (!peer || !answer || !peer->UnpackAnswer(trans, answer) || answer->nDataLen < TCANS_HEAD)
        return fail(SKEPJOB_ERRT_ENGINE, faults.unpackCode, GbkText(faults.unpackText));
    const BYTE* a = answer->Data();
    const WORD request = Get16(a + 10);
    // A normal answer repeats the number of its request, so equality accepts it.
    if (request == trans->wReqNo) return true;
    if (request == TCANS_ERROR) {
        // An error answer has its code at 32 and its text from 38. The text is limited by the
        // bytes present and by 259: an answer of 138 bytes gives at most 100, one of exactly 38 an
        // empty text.
        if (answer->nDataLen < 38) return fail(SKEPJOB_ERRT_ENGINE, 10010, kBadLength);
        const char* text = reinterpret_cast<const char*>(a + 38);
        const size_t length = strnlen(text, std::min<size_t>(static_cast<size_t>(answer->nDataLen - 38), 259));
        CTcClient* client = job->GetTcClient();
        const int from = client ? client->GetCodePageA() : ModelCodePage(job);
        // The server's text is in the client's code page and is converted to the model's, the one
        // the job's other texts are shown in.
        const std::string local = Converted(text, length, from, ModelCodePage(job));
        return fail(4, static_cast<int32_t>(Get32(a + 32)), local.c_str());
    }
    return fail(SKEPJOB_ERRT_ENGINE, faults.otherCode, GbkText(faults.otherText));
}

namespace {

// Reads an answer record {return code at codeAt, IX length, IX}. 2 read, 0 completed.
int DecodeRecord(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CIXCommon* reader, std::vector<char>* data,
                 int codeAt, bool completeOnError, const char* what) {
    // The client may have moved to another connection while the answer was on its way. The check
    // also proves that the job has a client, which DecodeSimpAnswer relies on afterwards.
    if (!IsClientPeer(job, peer)) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return 0;
    }
    int length = 0;
    const BYTE* a = AnswerBytes(trans, &length);
    tc_answer::Record record;
    switch (tc_answer::ReadRecord(a, length, codeAt, &record)) {
    case tc_answer::RecordStatus::kBadLength:
        job->CompleteFailed(10010, "%s", kBadLength);
        return 0;
    case tc_answer::RecordStatus::kNegativeCode:
        // Error type 5 stands for a negative code in the answer's lead, type 6 further down for a
        // negative return number inside the record. The two codes come from different places and
        // should stay distinguishable.
        job->CompleteEx(5, record.code, kAnswerFault, record.code);
        return 0;
    case tc_answer::RecordStatus::kRead:
        break;
    }
    const DWORD ixLength = record.ixLength;
    // A copy of its own, since the reader works on it after the transaction. The NUL is added
    // behind the record and is not counted in ixLength.
    data->assign(record.ix, record.ix + ixLength);
    data->push_back('\0');
    CTcDict* dict = job->GetDict();
    reader->SetDict(dict ? &dict->m_dict : nullptr);
    reader->SetCache(dict ? &dict->m_cache : nullptr);
    // An answer's structure number is its function's number plus one: function 112 is answered
    // with structure 113. This depends on SetSent having been called with the function of the
    // latest request.
    const int structId = job->GetSentFuncNo() + 1;
    if (!dict || !reader->CreateStructToNodeRead(structId, data->data(), ixLength)) {
        job->CompleteFailed(10009, kNoDict, job->GetSentFuncType(), structId);
        return 0;
    }
    // Callers that want the error in their result set first, such as ReadPagedAnswer, pass false
    // and handle the negative return number themselves.
    if (completeOnError && reader->GetReturnNo() < 0) {
        char message[1024] = {};
        reader->GetErrmsg(message, sizeof(message));
        job->CompleteEx(6, reader->GetReturnNo(), "%s", message);
        return 0;
    }
    TAPrintLog(4, "接收作业数据 %s, 0x%p, 0x%p, Data len=%u", what, static_cast<void*>(job->GetTcClient()),
               static_cast<void*>(job), ixLength);
    return 2;
}

}  // namespace

int CTcJobSteps::DecodeFuncAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CIXCommon* reader,
                                  std::vector<char>* data, BOOL completeOnError) {
    return DecodeRecord(job, peer, trans, reader, data, 16, completeOnError != FALSE, "CTAJob_TC50_FuncCall");
}

int CTcJobSteps::DecodeSimpAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CIXCommon* reader,
                                  std::vector<char>* data) {
    // A simple answer's lead is four bytes longer than a function answer's, so its return code
    // stands at 20 instead of 16.
    const int r = DecodeRecord(job, peer, trans, reader, data, 20, true, "CTAJob_TC50_SimpCall");
    // The client is not NULL here: DecodeRecord returns 2 only after the peer was recognised as
    // the client's.
    if (r == 2) job->GetTcClient()->ParseLoginSummary(reader);
    return r;
}

int CTcJobSteps::ReadPagedAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, CTcResultSet* result,
                                 BOOL completeOnError) {
    CIXCommon reader;
    std::vector<char> data;
    // Returns 2 when the last page has been read, 1 when the next one was requested and 0 when the
    // job is completed. FALSE lets a negative return number reach the result set, so
    // completeOnError can be decided below.
    if (DecodeFuncAnswer(job, peer, trans, &reader, &data, FALSE) != 2) return 0;
    int rows = 0;
    // The second argument is true only while the result set is still empty; later pages are added
    // to the rows already there.
    result->MergeAnswer(&reader, result->GetRows() == 0 && result->GetTotalRows() == 0, &rows);
    if (result->GetReturnNo() < 0) {
        if (!completeOnError) return 2;
        char message[CTcResultSet::kTextSize] = {};
        result->GetErrmsg(message, sizeof(message));
        job->CompleteEx(6, result->GetReturnNo(), "%s", message);
        return 0;
    }
    // A page without rows ends the reading even if the server still announces more; otherwise the
    // same position could be requested for ever.
    if (rows > 0 && result->HasMore()) {
        const CTcParameterSet params = result->GetParams();
        // Tag and function number are those of the running result set, so SendFuncCall does not
        // prepare it again, and both the rows and the next position survive.
        SendFuncCall(job, result->GetTag(), static_cast<BYTE>(result->GetFunctionType()), result->GetFunctionNo(),
                     &params);
        // The request may have failed while it was being built, which has then already completed
        // the job.
        return job->IsFinished() ? 0 : 1;
    }
    return 2;
}

// ---- login -------------------------------------------------------------------------------------------

void CTcJobSteps::StepServerInfo(CTcJob* job, WORD protocol, DWORD options) {
    CTcPeer* peer = BeginStep(job, "获取服务器信息", true, true);
    if (!peer) return;
    CTcCliModel* model = job->GetCliModel();
    CTcClient* client = job->GetTcClient();
    // Both code pages start as the model's. LoadServerInfo gets their addresses and may replace
    // them; the resulting values go out as items 4 and 5.
    int cp1 = model->GetCodePage(), cp2 = model->GetCodePage();
    peer->LoadServerInfo(&cp1, &cp2);
    SKEPTRANS* trans = peer->NewTalking(TCTAG_SERVER_INFO, TCREQ_SERVER_INFO, 0, 0, 0);
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    const int capacity = trans->pReq->Capacity();
    const TCMODELSETTINGS& s = model->m_settings;
    // 27 sets bits 0, 1, 3 and 4. The 16-bit protocol fills bits 5 to 20, so it cannot reach the
    // option bits from 21 on.
    DWORD flags = 27u | (DWORD{protocol} << 5);
    // This bit is inverted: it is set when option 1 is absent.
    if (!(options & 1)) flags |= 1u << 21;
    if (s.bLoginOptionA && job->GetJobType() == TCJOB_LOGIN && (options & 2)) flags |= 1u << 23;
    flags |= 1u << 24;
    if (options & 4) flags |= 1u << 25;
    flags |= (1u << 26) | (1u << 27);
    // The library kind starts at bit 28 and has two bits to itself, as 30 and 31 belong to the
    // options below. A value above 3 would set those too.
    flags |= DWORD{CTcCliModel::kLibraryKind} << 28;
    if (s.bLoginOptionB) flags |= 1u << 30;
    if (s.bLoginOptionC) flags |= 1u << 31;
    Put32(p + 12, flags);
    std::memcpy(p + 16, peer->GetServerListMd5(0), 16);
    std::memcpy(p + 32, peer->GetServerListMd5(1), 16);
    std::memcpy(p + 48, peer->Carrier()->GetPeerKeyDigest(), 16);
    Put32(p + 80, static_cast<DWORD>(peer->GetNoticeNumber()));
    const std::vector<BYTE>& blob = peer->GetServerBlob();
    MD5Digest(blob.data(), blob.size(), p + 84);

    // The body is counted from offset 12, so 72 ends at 84, just behind the notice number, and the
    // digest written there is not sent. With the compound it is 104 - 12 = 92 plus the compound's
    // used bytes.
    int bodyLength = 72;
    if (peer->GetLinkValue() != 1) {
        CPolymer ext;
        const DWORD room = static_cast<DWORD>(std::max(0, capacity - 105));
        ext.Create(p + 104, room, 0);
        auto put32 = [&](BYTE key, DWORD v) { ext.SetItem(key, &v, 4); };
        put32(4, static_cast<DWORD>(cp1));
        put32(5, static_cast<DWORD>(cp2));
        // In this branch the link value is not 1, so it is 0 here or at least 2. Only the latter,
        // without option 0x10, sends 3.
        const BYTE keyFlag = peer->GetLinkValue() < 2 || (options & 0x10) ? 0 : 3;
        ext.SetItem(6, &keyFlag, 1);
        put32(7, 505);
        ext.SetText(8, 128, s.szLoginOptionText);
        ext.SetText(14, 259, ",,");
        put32(15, CTcCliModel::kLibraryNumber);
        const WORD type = client ? client->GetClientType() : 0;
        ext.SetItem(9, &type, 2);
        // Build in the upper half, version in the lower: build 2 and version 5 give 0x00020005.
        put32(10, client ? (DWORD{client->GetClientBuild()} << 16) | client->GetClientVersion() : 0);
        // Items 11 to 13 carry the client's texts 2 to 4.
        for (BYTE key = 11; key <= 13; ++key) ext.SetText(key, 63, client ? client->GetClientText(key - 9).c_str() : "");
        char joined[96];
        std::snprintf(joined, sizeof(joined), "%s,%s", model->GetOrgName(), model->GetUserName());
        ext.SetText(18, 95, joined);
        // The length can be written only now, because each item added above makes the compound
        // longer.
        Put32(p + 100, ext.GetUsedLength());
        bodyLength = 92 + static_cast<int>(ext.GetUsedLength());
    }
    peer->SetRequestBodyLength(trans->pReq, bodyLength);
    Send(job, peer, trans, 0);
}

int CTcJobSteps::OnLoginAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) {
    if (trans->nStatus == SKEP_ST_PENDING) return 0;
    AnswerError error;
    if (!CheckAnswer(job, trans, peer, &error)) {
        job->CompleteEx(error.type, error.code, "%s", error.text);
        return 0;
    }
    const int tag = trans->nUser;
    // The tag is the number of the step being answered. It is recorded before the content is
    // handled, so that when the job is executed again the walk goes on from here.
    job->SetStep(tag);
    job->Hold();
    CTcClient* client = job->GetTcClient();
    int length = 0;
    BYTE* a = trans->pAns->Data();
    length = trans->pAns->nDataLen;
    switch (tag) {
    case TCTAG_SERVER_INFO: {
        if (!DecipherBody(peer, a, length)) {
            job->CompleteFailed(10006, "%s", kDecipher);
            return 0;
        }
        const DWORD body = static_cast<DWORD>(length - TCANS_HEAD);
        // Two outcomes stop the step: a false result, and a job that was completed during the call
        // although the result was true. Either way the walk must not be resumed.
        if (!peer->ProcessServerInfoAnswer(job, a + TCANS_HEAD, body)) return 0;
        if (job->IsFinished()) return 0;
        if (client) {
            // The entry point id lies at 4 in the body, so six bytes are needed to read it.
            // Shorter bodies leave the client's id as it was. It stands in wherever the client has
            // no branch id.
            if (body >= 6) client->SetEntryPointId(Get16(a + 20));
            DWORD values[5];
            for (int i = 0; i < 5; ++i) values[i] = peer->GetServerValue(i);
            // These values come back to the server as field 1303 in the client check and in calls.
            client->SetServerValues(values);
        }
        return 2;
    }
    case TCTAG_KEYS: {
        if (!IsClientPeer(job, peer)) {
            job->CompleteFailed(10000, "%s", kNoPeer);
            return 0;
        }
        if (!DecipherBody(peer, a, length)) {
            job->CompleteFailed(10006, "%s", kDecipher);
            return 0;
        }
        AnswerCompound compound;
        // The compound behind the key block is opened first. Its success proves that the answer
        // has at least 538 bytes, so the key length at 16 and the key from 18 on can be read.
        if (!OpenCompound(job, a, length, 534, compound)) return 0;
        const CPolymer& ext = compound.ext;
        CTcCliModel* model = job->GetCliModel();
        if (model && model->GetRequestCipher() == SKEP_CRYPT_SESSION && peer->Carrier()->HasKeyPair()) {
            const WORD keyLength = Get16(a + 16);
            BYTE key[512 + 256] = {};
            BOOL installed = FALSE;
            // At most 512 bytes are taken, which ends at 530, before the compound's length word at
            // 534. A key length of 0 leaves installed false and fails the job.
            if (keyLength > 0 && keyLength <= 512 && 18 + keyLength <= 534) {
                std::memcpy(key, a + 18, keyLength);
                // The peer's lock covers the exchange and the check behind it, so that no other
                // thread changes the keys in between.
                std::lock_guard<std::recursive_mutex> lock(peer->GetLock());
                CTAPeer* keys = peer->Carrier();
                installed = keys->ExchangeSessionKey(key, keyLength) && keys->HasSessionKey();
            }
            std::memset(key, 0, sizeof(key));
            if (!installed) {
                job->CompleteFailed(10017, "%s", GbkText("密钥交换失败。"));
                return 0;
            }
        }
        if (client) {
            // A dictionary is replaced only when its item is present. The request carried the
            // digests of the dictionaries at hand, and without an item the client keeps the one it
            // has.
            if (const BYTE* d = ext.GetItemData(15)) client->SetEntryDict(0, d, ext.GetItemLength(15));
            const BYTE second = peer->GetMoreOption(2) ? 36 : 18;
            if (const BYTE* d = ext.GetItemData(second)) client->SetEntryDict(1, d, ext.GetItemLength(second));
        }
        return 2;
    }
    case TCTAG_CLIENT_CHECK: {
        if (length < 32) {
            job->CompleteFailed(10010, "%s", kBadLength);
            return 0;
        }
        const int32_t code = static_cast<int32_t>(Get32(a + 24));
        if (code < 0) {
            job->CompleteEx(5, code, kAnswerFault, code);
            return 0;
        }
        const DWORD ixLength = Get32(a + 28);
        // The record must have 1 to 65535 bytes and fit behind the 32 bytes of lead: an answer of
        // 232 bytes allows a record of up to 200.
        if (ixLength < 1 || ixLength > 65535 || uint64_t{ixLength} + 32 > static_cast<uint64_t>(length)) {
            job->CompleteFailed(10010, "%s", kBadLength);
            return 0;
        }
        std::vector<char> data(a + 32, a + 32 + ixLength);
        data.push_back('\0');
        CTcDict* dict = job->GetDict();
        const int structId = job->GetSentFuncNo() + 1;
        CIXCommon reader(dict ? &dict->m_dict : nullptr, dict ? &dict->m_cache : nullptr);
        if (!dict || !reader.CreateStructToNodeRead(structId, data.data(), ixLength)) {
            job->CompleteFailed(10009, kNoDict, job->GetSentFuncType(), structId);
            return 0;
        }
        CTcResultSet& result = job->GetResult();
        // Merged before the return number is tested, so the result set also holds a refused
        // login's record. ProcessLoginRecord later works on this merged record, after the
        // dictionaries have arrived.
        result.MergeAnswer(&reader, TRUE, nullptr);
        if (reader.GetReturnNo() < 0) {
            char message[1024] = {};
            reader.GetErrmsg(message, sizeof(message));
            job->CompleteEx(6, reader.GetReturnNo(), "%s", message);
            return 0;
        }
        // A successful return number without any row says nothing about the customer, so the login
        // fails instead of going on without account data.
        if (reader.GetTotalReturn() < 1) {
            job->CompleteFailed(10011, "%s", GbkText("客户校验请求返回的记录集为空。"));
            return 0;
        }
        TAPrintLog(4, "接收作业数据 CTAJob_TC50_Login, 0x%p, 0x%p, Data len=%u", static_cast<void*>(client),
                   static_cast<void*>(job), ixLength);
        if (client) {
            // Kept so that the next client check can send it back at offset 12.
            client->SetServerStartupTime(static_cast<time_t>(Get32(a + 20)));
            client->OnLoginAnswer(&reader);
        }
        return 2;
    }
    case TCTAG_DICT_INFO:
        return OnDictInfoAnswer(job, peer, a, length);
    case TCTAG_DICT_FETCH: {
        bool repeat = false;
        const int r = OnDictPieceAnswer(job, peer, a, length, &repeat);
        // Setting the step one back makes the walk arrive at the fetch step again, once per
        // further piece or dictionary.
        if (r == 2 && repeat) job->SetStep(TCTAG_DICT_FETCH - 1);
        return r;
    }
    case 11:
    case 12:
    case 13:
        return OnLoginQueryAnswer(job, peer, trans, tag);
    default:
        return 2;
    }
}

void CTcJobSteps::StepKeyNegotiate(CTcJob* job, const char* first, const char* second, BOOL sendKey) {
    CTcPeer* peer = BeginStep(job, "和主站协商密钥", false, true);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    SKEPTRANS* trans = peer->NewTalking(TCTAG_KEYS, TCREQ_KEYS, kRequestRoom, 2, 0);
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    const int capacity = trans->pReq->Capacity();
    const Identity id = IdentityOf(client, peer);
    Put16(p + 12, id.branchId);
    Put32(p + 14, id.ipv4);
    std::memcpy(p + 18, id.mac, 6);
    Put16(p + 24, client->GetClientType());
    Put16(p + 26, client->GetClientVersion());
    Put16(p + 28, client->GetClientBuild());

    std::vector<BYTE> exported;
    const bool wantExport = model->m_settings.bPeerOption != 0;
    CTAPeer* keys = peer->Carrier();
    // Without a session cipher, or when the model does not use one for requests, the key block
    // from 30 to 567 is left unwritten and the rest of the request still goes out.
    if (sendKey && keys->GetSessionCipher() != 0) {
        BYTE pub[SKEP_PUBLIC_KEY_ROOM] = {}, priv[SKEP_PRIVATE_KEY_ROOM] = {};
        // Both sizes go in as the room available and come back as the bytes used. A block of 516
        // starting at 36 ends at 552, before the digests at 568.
        uint16_t blockSize = 516, exportSize = 1024;
        exported.assign(1024, 0);
        bool ok;
        {
            // Setting the key pair and enciphering the session key with it must happen as one
            // action under the peer's lock; the scope ends before the job can be completed.
            std::lock_guard<std::recursive_mutex> lock(peer->GetLock());
            ok = model->GetCachedKeyPair(keys->GetKeyType(), keys->GetKeySizeIndex(), pub, priv) &&
                 keys->SetKeyPair(pub, priv) &&
                 keys->EncryptSessionKey(p + 36, &blockSize, wantExport ? exported.data() : nullptr,
                                         wantExport ? &exportSize : nullptr);
        }
        std::memset(priv, 0, sizeof(priv));
        if (!ok || blockSize > 516) {
            peer->FreeTalking(trans);
            job->CompleteFailed(10006, "%s", kDecipher);
            return;
        }
        exported.resize(wantExport ? exportSize : 0);
        Put32(p + 30, 1);
        Put16(p + 34, blockSize);
    }
    std::memcpy(p + 568, client->GetEntryDictMd5(0).data(), 16);
    std::memcpy(p + 584, client->GetEntryDictMd5(1).data(), 16);

    CPolymer ext;
    ext.Create(p + 604, static_cast<DWORD>(std::max(0, capacity - 605)), 0);
    const int clientCp = client->GetCodePageA();
    for (BYTE key = 0; key <= 1; ++key) {
        const char* text = key == 0 ? first : second;
        std::string t(text ? text : "");
        // Cut to 259 bytes in the client's code page first, then converted to the model's. SetText
        // applies its own limit of 259 to the converted text.
        if (t.size() > 259) t.resize(259);
        t = Converted(t.data(), t.size(), clientCp, model->GetCodePage());
        ext.SetText(key, 259, t.c_str());
    }
    if (!exported.empty()) ext.SetItem(3, exported.data(), static_cast<DWORD>(exported.size()));
    BYTE address[18] = {};
    std::memcpy(address, id.address.bytes, 16);
    Put16(address + 16, id.port);
    ext.SetItem(17, address, sizeof(address));
    Put32(p + 600, ext.GetUsedLength());

    // The body is counted from 14 (12 plus the 2 given to NewTalking). 570 ends at 584 behind the
    // first digest, 586 at 600 behind the second, and 590 at 604, where the compound begins. An
    // older server thus gets only the part it supports.
    int bodyLength;
    if (!peer->GetScntrSupported())
        bodyLength = 570;
    else if (!peer->GetServerOption(6))
        bodyLength = 586;
    else
        bodyLength = 590 + static_cast<int>(ext.GetUsedLength());
    peer->SetRequestBodyLength(trans->pReq, bodyLength);
    Send(job, peer, trans, 0);
}

void CTcJobSteps::StepClientCheck(CTcJob* job) {
    CTcPeer* peer = BeginStep(job, "校验客户身份", false, true);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    const BYTE funcType = 0;
    // A job made for function 98 or 100 keeps its number; any other gets 98 when the peer offers
    // option 0, else 100. The choice shapes the answer: structure 99 or 101, which
    // ProcessLoginRecord tells apart.
    WORD funcNo = job->GetFuncNo() == 98 || job->GetFuncNo() == 100 ? job->GetFuncNo()
                  : peer->GetMoreOption(0)                        ? 98
                                                                  : 100;
    job->SetSent(funcType, funcNo);
    CTcDict* dict = client->GetEntryDict(0);
    if (dict && dict->m_dict.FieldInfos().empty()) {
        dict->Release();
        dict = nullptr;
    }
    if (!dict) {
        job->CompleteFailed(10007, kNoDict, funcType, funcNo);
        return;
    }
    // From here on the job owns the reference, so the failure paths below free the talking but do
    // not release the dictionary.
    job->SetDict(dict);
    const WORD request = peer->GetLoginRequest();
    SKEPTRANS* trans = peer->NewTalking(TCTAG_CLIENT_CHECK, request, kRequestRoom, 32, model->GetRequestCipher());
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    const Identity id = IdentityOf(client, peer);
    Put32(p + 12, static_cast<DWORD>(client->GetServerStartupTime()));
    Put16(p + 16, id.branchId);
    PutCallHeader(p + 18, job, model, id, funcType, funcNo, dict);
    // The extended login request has 32 more bytes before the record: its length moves from 44 to
    // 76 and the record from 48 to 80.
    const int h = request == TCREQ_LOGIN_EX ? 32 : 0;
    const int ixAt = 48 + h;
    RecordWriter writer(dict);
    if (!writer.Open(funcNo, p + ixAt, kRequestRoom - ixAt)) {
        DropWithoutDict(job, peer, trans, funcType, funcNo);
        return;
    }
    CIXCommon& ix = writer.IX();
    CTcParameterSet& own = client->GetClientParams();
    CTcParameterSet& params = job->GetResult().GetParams();
    // A parameter set that has overflowed is already incomplete, so it is refused before anything
    // of it is written.
    if (own.IsOverflow() || params.IsOverflow()) {
        DropOverflow(job, peer, trans);
        return;
    }
    own.WriteToIX(&ix);
    params.WriteToIX(&ix);
    SetCommonFields(ix, job, client, peer, false, funcType, funcNo, false);
    SetLoginFields(ix, job, client, funcNo);
    if (!writer.Close(params)) {
        DropOverflow(job, peer, trans);
        return;
    }
    // params refers to the set inside the result set, which Prepare is about to fill from the
    // client's own parameters. The copy lets the job's parameters be put back afterwards.
    const CTcParameterSet kept = params;
    job->GetResult().Prepare(TCTAG_CLIENT_CHECK, funcType, funcNo, &own);
    job->GetResult().GetParams().Assign(&kept);
    const DWORD ixLength = writer.Length();
    Put32(p + 44 + h, ixLength);
    LogRecord("CTAJob_TC50_Login", job, ix, funcType, funcNo);
    // An empty record still counts as one byte. With a record of 200 bytes and no extension the
    // body is 204: the length word and the record.
    peer->SetRequestBodyLength(trans->pReq, h + static_cast<int>(std::max<DWORD>(ixLength, 1)) + 4);
    Send(job, peer, trans, 0);
}

void CTcJobSteps::StepDictInfo(CTcJob* job) {
    CTcPeer* peer = BeginStep(job, "读取数据字典信息", false, true);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    SKEPTRANS* trans = peer->NewTalking(TCTAG_DICT_INFO, TCREQ_DICT_INFO, kRequestRoom, 4, model->GetRequestCipher());
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    Put32(p + 12, client->GetSummaryBranch());
    Put32(p + 16, 5);
    Put32(p + 20, static_cast<DWORD>(client->GetNoticeNumber()));
    std::memcpy(p + 24, client->GetConfigsMd5().data(), 16);
    // Six digests run from 40 to 136, followed by three lengths up to 148.
    for (int t = 0; t < 6; ++t) std::memcpy(p + 40 + 16 * t, client->GetFuncDictMd5(t).data(), 16);
    for (int t = 0; t < 3; ++t) Put32(p + 136 + 4 * t, client->GetFuncDictLength(t));
    // Counted from 16, 120 ends right behind the digests and 132 includes the three lengths, which
    // only a peer with option 1 is sent.
    peer->SetRequestBodyLength(trans->pReq, peer->GetMoreOption(1) ? 132 : 120);
    Send(job, peer, trans, 0);
}

int CTcJobSteps::OnDictInfoAnswer(CTcJob* job, CTcPeer* peer, const BYTE* a, int length) {
    if (!IsClientPeer(job, peer)) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return 0;
    }
    AnswerCompound compound;
    if (!OpenCompound(job, a, length, 24, compound)) return 0;
    const CPolymer& ext = compound.ext;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    if (ext.Has(16)) {
        const std::string configs = ItemText(ext, 16);
        client->SetConfigs(configs.c_str(), static_cast<int>(configs.size()));
    }
    // The name falls back to the peer's server name when the answer has none, and either one goes
    // through the same conversion.
    std::string name = ext.Has(21) ? ItemText(ext, 21) : std::string(peer->GetServerName());
    name = Converted(name.data(), name.size(), client->GetCodePageA(), model->GetCodePage());
    client->SetBranchName(name.c_str());
    const std::string t1 = ItemText(ext, 11), t2 = ItemText(ext, 12), t3 = ItemText(ext, 13);
    // The first text is passed as NULL when its item is missing, so the client can tell "no notice
    // sent" from an empty one. The other two are simply empty then.
    client->SetBranchNotice(job, static_cast<int>(Get32(a + 20)), static_cast<int>(Get32(a + 16)),
                            ext.Has(11) ? t1.c_str() : nullptr, t2.c_str(), t3.c_str());
    const std::string& notice = client->GetNoticeText(0);
    model->NotifyEvent(client, TCEVENT_BRANCH_NOTICE, 0, reinterpret_cast<uintptr_t>(job),
                       reinterpret_cast<uintptr_t>(notice.empty() ? nullptr : notice.c_str()));
    // Item 39 means the dictionaries come piece by piece in the fetch step. The pieces are reset
    // for it, and the login record is left until the last dictionary is in, when OnDictPieceAnswer
    // processes it.
    if (ext.Has(39)) {
        job->SetDictDownload(TRUE);
        job->Pieces() = CTcJob::DictPieces{};
        return 2;
    }
    const bool newItems = peer->GetMoreOption(2) != 0;
    static constexpr BYTE kNew[4] = {35, 36, 37, 38}, kOld[4] = {17, 18, 19, 20};
    for (int t = 0; t < 4; ++t) {
        const BYTE key = newItems ? kNew[t] : kOld[t];
        if (const BYTE* d = ext.GetItemData(key)) client->SetFuncDict(t, d, ext.GetItemLength(key));
    }
    // Must follow the loop above: records embedded in the login record are read with function
    // dictionary 0, which may just have arrived.
    return ProcessLoginRecord(job);
}

void CTcJobSteps::StepDictFetch(CTcJob* job) {
    CTcPeer* peer = BeginStep(job, "获取数据字典", false, true);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    SKEPTRANS* trans = peer->NewTalking(TCTAG_DICT_FETCH, TCREQ_DICT_FETCH, 0, 0, model->GetRequestCipher());
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    CTcJob::DictPieces& pieces = job->Pieces();
    // The clamp protects only the lookups in the client's tables; the request itself carries the
    // index as it stands.
    const int index = std::clamp(pieces.index, 0, CTcClient::kFuncDictCount - 1);
    BYTE* p = trans->pReq->Data();
    Put32(p + 12, client->GetSummaryBranch());
    p[16] = static_cast<BYTE>(pieces.index);
    std::memcpy(p + 17, client->GetFuncDictMd5(index).data(), 16);
    Put32(p + 33, client->GetFuncDictLength(index));
    // The number of bytes collected so far, 0 for a new dictionary. It ends the request at 41,
    // which is 12 plus the body of 29.
    Put32(p + 37, static_cast<DWORD>(pieces.data.size()));
    peer->SetRequestBodyLength(trans->pReq, 29);
    Send(job, peer, trans, 0);
}

int CTcJobSteps::OnDictPieceAnswer(CTcJob* job, CTcPeer* peer, const BYTE* a, int length, bool* repeat) {
    *repeat = false;
    if (!IsClientPeer(job, peer)) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return 0;
    }
    const char* const kMismatch = GbkText("字典校验错误");
    CTcJob::DictPieces& pieces = job->Pieces();
    auto nextIndex = [&]() {
        // Everything collected is cleared before the next dictionary, or its first piece would be
        // joined to the old data. The index goes from 0 over 1 to 2; after 2 the login record is
        // processed and the fetching ends.
        pieces.started = false;
        pieces.total = 0;
        std::memset(pieces.md5, 0, 16);
        pieces.data.clear();
        if (pieces.index < 2) {
            ++pieces.index;
            *repeat = true;
            return 2;
        }
        pieces.index = 6;
        return ProcessLoginRecord(job);
    };
    switch (tc_answer::JoinDictPiece(a, length, &pieces)) {
    case tc_answer::PieceStatus::kMismatch:
        job->CompleteFailed(10017, "%s", kMismatch);
        return 0;
    case tc_answer::PieceStatus::kEmpty:
        // Nothing came for this index, so the client's present dictionary stays in place.
        return nextIndex();
    case tc_answer::PieceStatus::kMore:
        *repeat = true;
        return 2;
    case tc_answer::PieceStatus::kComplete:
        break;
    }
    // Must come before nextIndex, which empties the collected data and moves the index on.
    job->GetTcClient()->SetFuncDict(pieces.index, pieces.data.data(), static_cast<DWORD>(pieces.data.size()));
    return nextIndex();
}

int CTcJobSteps::ProcessLoginRecord(CTcJob* job) {
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    CIXCommon* record = job->GetResult().GetIX();
    const int structId = static_cast<int>(std::atol(record->GetStructName()));
    // Structure 101 answers function 100 directly and has no records inside. Any other answer,
    // such as 99 for function 98, carries one embedded record per row.
    if (structId != 101) {
        CTcDict* dict = client->GetFuncDict(0);
        job->SetDict(nullptr);
        for (DWORD row = 1; record->SeekToRow(row) && record->HasMoreData(); ++row) {
            CIXCommon embedded(dict ? &dict->m_dict : nullptr, dict ? &dict->m_cache : nullptr);
            // The dictionary is tested inside the loop, so a login record without rows passes even
            // when function dictionary 0 is missing.
            if (!dict || !record->GetItemIXCommonValue(0xFFFF, 0, FALSE, &embedded)) {
                if (dict) dict->Release();
                job->CompleteFailed(10002, "%s", GbkText("创建客户校验结果集失败，可能是接口版本不一致。"));
                return 0;
            }
            if (embedded.GetReturnNo() < 0) {
                char message[1024] = {};
                embedded.GetErrmsg(message, sizeof(message));
                // Code and message are copied out before the embedded record's buffer is freed.
                const int code = embedded.GetReturnNo();
                CIXCommon::FreeBuffer(&embedded);
                dict->Release();
                job->CompleteEx(6, code, "%s", message);
                return 0;
            }
            const int id = static_cast<int>(std::atol(embedded.GetStructName()));
            // The numbers are those of the answering functions plus one. 113, 1123 and 909 are
            // thus the same data that login steps 11, 12 and 13 fetch, and they are stored the
            // same way; unknown numbers are exported under a name made from the number.
            if (id == 101) {
                client->WriteLoginProfile(&embedded, 101);
            } else if (id == 113) {
                embedded.SeekToRow(1);
                embedded.SaveCacheFields(TRUE);
            } else if (id == 149) {
                client->WriteSubUids(&embedded);
            } else if (id == 909) {
                client->ExportAnswer(&embedded, "Yhxxs");
            } else if (id == 1123) {
                client->ExportAnswer(&embedded, "Gddms");
            } else {
                char name[32];
                std::snprintf(name, sizeof(name), "MoreInfos_%d", id);
                client->ExportAnswer(&embedded, name);
            }
            // Each embedded record's buffer is freed before the next row is read, as it is on the
            // error path above.
            CIXCommon::FreeBuffer(&embedded);
        }
        if (dict) dict->Release();
    }
    model->NotifyEvent(client, 6, 0, reinterpret_cast<uintptr_t>(job), 0);
    return 2;
}

int CTcJobSteps::OnLoginQueryAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans, int step) {
    CIXCommon reader;
    std::vector<char> data;
    // TRUE makes a negative return number end the whole login, as these queries are part of it.
    if (DecodeFuncAnswer(job, peer, trans, &reader, &data, TRUE) != 2) return 0;
    CTcClient* client = job->GetTcClient();
    // Function 112's first row goes into the cache fields; the other two answers are exported as a
    // whole.
    if (step == 11) {
        reader.SeekToRow(1);
        reader.SaveCacheFields(TRUE);
    } else {
        client->ExportAnswer(&reader, step == 12 ? "Gddms" : "Yhxxs");
    }
    return 2;
}

// ---- calls ---------------------------------------------------------------------------------------------

namespace {

// Admission of simple and function calls: 0 when the job was completed.
CTcPeer* AdmitCall(CTcJob* job, int tag) {
    CTcClient* client = job->GetTcClient();
    // Logout is exempt because StepLogout has already set the client to logging out, which neither
    // test below would admit.
    if (!(job->GetTcFlags() & TCJOB_SKIP_STATE) && tag != TCTAG_LOGOUT && client) {
        const int state = client->GetState();
        // An ordinary function call needs a client that is logged in. Every other tag here, simple
        // calls and login queries 11 to 13 alike, is admitted only while a login is running.
        if (tag == TCTAG_FUNCCALL) {
            if (state != TCSTATE_LOGGED_IN) {
                job->CompleteFailed(TCERR_REFUSED, "%s", CTcJobSteps::StateRefusalText(state));
                return nullptr;
            }
        } else if (state != TCSTATE_LOGGING_IN && state != TCSTATE_RELOGGING) {
            job->CompleteFailed(TCERR_REFUSED, "%s", kBusy);
            return nullptr;
        }
    }
    CTcPeer* peer = job->GetTcPeer();
    if (!peer || !client) job->CompleteFailed(10000, "%s", kNoPeer);
    return client ? peer : nullptr;
}

}  // namespace

void CTcJobSteps::SendRawCall(CTcJob* job, int tag, WORD funcNo, const CTcParameterSet* params) {
    // Raw calls do not pass through BeginStep, so an error already put on the job has to be dealt
    // with here.
    if (job->GetErrType() != 0) {
        job->CompleteEx(job->GetErrType(), job->GetErrCode(), "%s", job->GetErrInfo());
        return;
    }
    CTcPeer* peer = job->GetTcPeer();
    if (!peer) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    job->SetSent(255, funcNo);
    // The parameters are gathered and measured before the talking is opened, so that these early
    // failures have nothing to free.
    std::vector<BYTE> raw(kRequestRoom);
    DWORD n = 0;
    if (params && params->IsOverflow()) {
        job->CompleteFailed(10008, "%s", kOverflow);
        return;
    }
    // No parameters, or a set that yields no raw bytes, sends an empty call instead of failing.
    if (params && !params->CopyRawExtension(raw.data(), static_cast<DWORD>(raw.size()), &n)) n = 0;
    if (n > static_cast<DWORD>(kRawCallMost)) {
        job->CompleteFailed(10008, "%s", kOverflow);
        return;
    }
    // The function number is itself the request number, so CheckAnswer accepts only an answer that
    // repeats it.
    SKEPTRANS* trans = peer->NewTalking(tag, funcNo, kRequestRoom, 0, job->GetCliModel()->GetRequestCipher());
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    Put32(p + 12, n);
    std::memcpy(p + 16, raw.data(), n);
    // At least one data byte is counted: lengths 0 and 1 both give 5, length 2 gives 6.
    peer->SetRequestBodyLength(trans->pReq, n < 2 ? 5 : static_cast<int>(n) + 4);
    Send(job, peer, trans, 0x20);
}

void CTcJobSteps::SendSimpCall(CTcJob* job, int tag, BYTE funcType, WORD funcNo, const CTcParameterSet* params) {
    CTcPeer* peer = AdmitCall(job, tag);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    job->SetSent(funcType, funcNo);
    CTcDict* dict = CallDict(job, client, funcType, funcNo, true);
    if (!dict) return;
    job->SetDict(dict);
    SKEPTRANS* trans = peer->NewTalking(tag, peer->GetSimpCallRequest(), kRequestRoom, 28, model->GetRequestCipher());
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    const Identity id = IdentityOf(client, peer);
    Put16(p + 12, id.branchId);
    PutCallHeader(p + 14, job, model, id, funcType, funcNo, dict);
    RecordWriter writer(dict);
    if (!writer.Open(funcNo, p + 44, kRequestRoom - 44)) {
        DropWithoutDict(job, peer, trans, funcType, funcNo);
        return;
    }
    CIXCommon& ix = writer.IX();
    static const CTcParameterSet empty;  // read only: one for every call without parameters
    const CTcParameterSet& set = params ? *params : empty;
    if (set.IsOverflow()) {
        DropOverflow(job, peer, trans);
        return;
    }
    set.WriteToIX(&ix);
    SetCommonFields(ix, job, client, peer, true, funcType, funcNo, false);
    std::string s1 = Secret(client, 1), s0 = Secret(client, 0);
    char uidType[8];
    std::snprintf(uidType, sizeof(uidType), "%u", client->GetUidType());
    SetField(ix, 1236, uidType);
    SetField(ix, 1237, client->GetUid());
    SetField(ix, 1238, s1.c_str(), TRUE);
    SetField(ix, 1239, s0.c_str(), TRUE);
    WipeString(s1);
    WipeString(s0);
    SetField(ix, 1214, IsReconnection(job, client) ? 1L : 0L);
    SetField(ix, 1303, ServerValuesText(client).c_str());
    SetField(ix, 1216, static_cast<long>(client->GetCliSubType()));
    if (!writer.Close(set)) {
        DropOverflow(job, peer, trans);
        return;
    }
    // Prepared only after the record is known to fit, so a call refused for its size leaves the
    // result set unprepared.
    job->GetResult().Prepare(tag, funcType, funcNo, &set);
    const DWORD ixLength = writer.Length();
    Put32(p + 40, ixLength);
    LogRecord("CTAJob_TC50_SimpCall", job, ix, funcType, funcNo);
    // Counted from 40: four bytes of length, then the record from 44, with at least one byte.
    peer->SetRequestBodyLength(trans->pReq, static_cast<int>(std::max<DWORD>(ixLength, 1)) + 4);
    Send(job, peer, trans, 0x20);
}

void CTcJobSteps::SendFuncCall(CTcJob* job, int tag, BYTE funcType, WORD funcNo, const CTcParameterSet* params) {
    CTcPeer* peer = AdmitCall(job, tag);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    job->SetSent(funcType, funcNo);
    CTcDict* dict = CallDict(job, client, funcType, funcNo, false);
    if (!dict) return;
    job->SetDict(dict);
    const WORD request = peer->GetPagedRequest();
    SKEPTRANS* trans = peer->NewTalking(tag, request, kRequestRoom, 27, model->GetRequestCipher());
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    p[12] = 0;
    PutCallHeader(p + 13, job, model, IdentityOf(client, peer), funcType, funcNo, dict);
    // The extended paged request moves the length from 39 to 71 and the record from 43 to 75.
    const int h = request == TCREQ_PAGED_EX ? 32 : 0;
    const int ixAt = 43 + h;
    RecordWriter writer(dict);
    if (!writer.Open(funcNo, p + ixAt, kRequestRoom - ixAt)) {
        DropWithoutDict(job, peer, trans, funcType, funcNo);
        return;
    }
    CIXCommon& ix = writer.IX();
    static const CTcParameterSet empty;  // read only: one for every call without parameters
    const CTcParameterSet& set = params ? *params : empty;
    if (set.IsOverflow()) {
        DropOverflow(job, peer, trans);
        return;
    }
    set.WriteToIX(&ix);
    // The comparison that follows tells a new call from a next page. A page request repeats tag
    // and function number, so the rows and the position reached are kept for it.
    CTcResultSet& result = job->GetResult();
    // A new call (not the next page of this one) starts its result set afresh.
    if (result.GetTag() != tag || result.GetFunctionNo() != funcNo) result.Prepare(tag, funcType, funcNo, &set);
    if (set.GetInt(1226, 0) != 0) result.SetSingleShot();
    SetCommonFields(ix, job, client, peer, false, funcType, funcNo, true);
    SetCallLoginFields(ix, job, client, funcType, funcNo);
    char position[CTcResultSet::kTextSize];
    // Written after Prepare, so a new call sends the position of a fresh result set and a next
    // page the place where the last one ended.
    SetField(ix, 1207, result.GetNextPosition(position, sizeof(position)));
    if (!writer.Close(set)) {
        DropOverflow(job, peer, trans);
        return;
    }
    const DWORD ixLength = writer.Length();
    Put32(p + 39 + h, ixLength);
    LogRecord("CTAJob_TC50_FuncCall", job, ix, funcType, funcNo);
    peer->SetRequestBodyLength(trans->pReq, h + static_cast<int>(std::max<DWORD>(ixLength, 1)) + 4);
    Send(job, peer, trans, 0x20);
}

void CTcJobSteps::SendPagedCall(CTcJob* job, int tag, BYTE funcType, WORD funcNo, const CTcParameterSet* params,
                                CTcResultSet* result) {
    // A copy, because params may point into the result set that Prepare is about to change. Since
    // Prepare runs here with the same tag and number, SendFuncCall does not repeat it for the
    // job's own result set.
    const CTcParameterSet copy = params ? *params : CTcParameterSet();
    result->Prepare(tag, funcType, funcNo, &copy);
    SendFuncCall(job, tag, funcType, funcNo, &copy);
}

// ---- logout, notices, heartbeat, raw data ---------------------------------------------------------------

void CTcJobSteps::StepLogout(CTcJob* job) {
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    // The state is noted before it is overwritten, since it decides below whether the server has
    // to be told.
    const int noted = client->GetState();
    client->SetState(TCSTATE_LOGGING_OUT);
    CTcPeer* peer = job->GetTcPeer();
    // The server is asked only if the client was logged in, has a peer and bStepOptionA is on.
    // Otherwise the logout is purely local and ends at once.
    if (noted != TCSTATE_LOGGED_IN || !peer || !model->m_settings.bStepOptionA) {
        client->SetState(TCSTATE_LOGGED_OUT);
        if (peer) peer->Close(2, 6, nullptr, FALSE);
        job->CompleteOK("%s", "");
        return;
    }
    SendFuncCall(job, TCTAG_LOGOUT, 0, 116, nullptr);
}

namespace {

void SendNotice(CTcJob* job, const char* text, int tag, WORD request, bool branch) {
    CTcPeer* peer = BeginStep(job, text, true, true);
    if (!peer) return;
    SKEPTRANS* trans = peer->NewTalking(tag, request, 0, 0, 0);
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    if (branch) Put32(p + 12, job->GetTcClient()->GetSummaryBranch());
    // The branch notice sends the four bytes of the branch number; the system notice has no
    // content and counts one byte.
    peer->SetRequestBodyLength(trans->pReq, branch ? 4 : 1);
    Send(job, peer, trans, 0);
}

}  // namespace

void CTcJobSteps::StepSysNotice(CTcJob* job) {
    SendNotice(job, "获取系统公告信息", TCTAG_SYS_NOTICE, TCREQ_SYS_NOTICE, false);
}

void CTcJobSteps::StepBranchNotice(CTcJob* job) {
    SendNotice(job, "获取营业部公告信息", TCTAG_BRANCH_NOTICE, TCREQ_BRANCH_NOTICE, true);
}

void CTcJobSteps::StepHeartbeat(CTcJob* job) {
    // Unlike the login steps, a heartbeat asks for no login state, since it runs while the client
    // is already logged in.
    CTcPeer* peer = BeginStep(job, "发送心跳包", true, false);
    if (!peer) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    SKEPTRANS* trans = peer->NewTalking(TCTAG_HEARTBEAT, TCREQ_HEARTBEAT, 0, 0, 0);
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    // Twenty units, the value used without a model, give 20 * 2000 + 2000 = 42000.
    trans->nTimeout = (model ? model->m_settings.nStepTimeoutUnits : 20) * 2000 + 2000;
    BYTE* p = trans->pReq->Data();
    Put32(p + 12, client ? client->GetSummaryBranch() : 0);
    Put32(p + 16, static_cast<DWORD>(peer->GetNoticeNumber()));
    Put32(p + 20, client ? static_cast<DWORD>(client->GetNoticeNumber()) : 0);
    peer->SetRequestBodyLength(trans->pReq, 17);
    Send(job, peer, trans, SKEP_REQ_URGENT);
}

void CTcJobSteps::OnHeartbeatAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) {
    // Done before the answer is checked, so a failed heartbeat also gives its count back.
    if (peer) {
        // Lowered once per heartbeat, never below 0.
        LONG v = InterlockedExchangeAdd(&peer->m_nHeartbeatInFlight, 0);
        // A failed exchange reloads v, and the loop tries again with the fresh value. If two
        // answers meet at a count of 1, one lowers it to 0 and the other sees 0 and leaves it.
        while (v > 0 && !__atomic_compare_exchange_n(&peer->m_nHeartbeatInFlight, &v, v - 1, false, __ATOMIC_SEQ_CST,
                                                     __ATOMIC_SEQ_CST)) {
        }
    }
    AnswerError error;
    if (!CheckAnswer(job, trans, peer, &error))
        job->CompleteEx(error.type, error.code, "%s", error.text);
    else
        job->CompleteOK("%s", "");
}

void CTcJobSteps::StepRawData(CTcJob* job) {
    CTcPeer* peer = job->GetTcPeer();
    if (!peer) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    // Raw data goes out under the session cipher whatever cipher the model uses for other
    // requests.
    SKEPTRANS* trans = peer->NewTalking(TCTAG_RAWDATA, TCREQ_RAWDATA, kRequestRoom, 0, SKEP_CRYPT_SESSION);
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    const std::vector<BYTE>& raw = job->RawData();
    // The data starts at 20, and the limit leaves one byte of the room spare behind it.
    if (raw.size() > static_cast<size_t>(kRequestRoom - 21)) {
        DropOverflow(job, peer, trans);
        return;
    }
    BYTE* p = trans->pReq->Data();
    Put32(p + 12, 0);
    Put32(p + 16, static_cast<DWORD>(raw.size()));
    if (!raw.empty()) std::memcpy(p + 20, raw.data(), raw.size());
    // Eight bytes of lead plus at least one of data: sizes 0 and 1 both give 9, size 2 gives 10.
    peer->SetRequestBodyLength(trans->pReq, raw.size() < 2 ? 9 : static_cast<int>(raw.size()) + 8);
    Send(job, peer, trans, SKEP_REQ_URGENT);
}

// ---- connection ----------------------------------------------------------------------------------------

namespace {

const char* const kConnectFailed = GbkText("连接失败!\r\n错误原因:通讯故障或服务已关闭。");
const char* const kChannelMode = GbkText("SSL通道模式不正确,请检查服务器配置。");

// The search's report goes to the model's report hook (and the log).
void Report(CTcJob* job, const std::string& text) {
    TAPrintLog(4, "TC report 0x%p, 0x%p: %s", static_cast<void*>(job->GetTcClient()), static_cast<void*>(job),
               text.c_str());
    // The text goes through "%s" because it contains server names, in which a percent sign would
    // otherwise be taken as a format.
    job->GetCliModel()->ReportText(job->GetTcClient(), job, "%s", text.c_str());
}

TCCONNATTEMPT* AttemptOf(CTcJob* job, CTcPeer* peer) {
    // Attempts without a peer are passed over, so a NULL peer matches none. The pointer returned
    // leads into the attempt list and must not be kept once that list changes.
    for (TCCONNATTEMPT& a : job->Attempts().Items())
        if (a.peer && a.peer == peer) return &a;
    return nullptr;
}

}  // namespace

void CTcJobSteps::ConnectTo(CTcJob* job, const TCHOSTSERVER& host, int groupMode) {
    CTcCliModel* model = job->GetCliModel();
    CTcPeer* peer = model->CreatePeer(host.nServerType);
    if (!peer) return;
    TCCONNATTEMPT& a = job->Attempts().Add(static_cast<DWORD>(host.nServerId), host.szName, host.szHost, host.wPort, host.dwWeights,
                                           clibGetTimeMillis());
    // Set before Connect, because the connection event finds its attempt by this peer.
    a.peer = peer;
    const int mode = model->ResolveHostMode(host.nConnectMode, groupMode);
    if (!peer->Connect(host.szName, host.szHost, host.wPort, mode, nullptr, nullptr, nullptr, TCTAG_CONNECTED, job)) {
        // No event will follow a connect that could not be started, so the attempt is ended here.
        // With end left at 0 the selection would go on counting it as open.
        a.end = clibGetTimeMillis();
        a.errType = SKEPJOB_ERRT_ENGINE;
        a.errCode = 10005;
        std::snprintf(a.errText, sizeof(a.errText), "%s", kConnectFailed);
    }
}

void CTcJobSteps::StepConnect(CTcJob* job) {
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    job->SetStepText("正在连接主站...");
    model->NotifyJob(job, TCNOTIFY_JOB_STEP);
    if (!InLoginState(client)) {
        job->CompleteFailed(TCERR_REFUSED, "%s", kBusy);
        return;
    }
    TCHOSTGROUP group;
    std::vector<TCHOSTSERVER> hosts;
    if (!model->GetHostGroup(client->GetGroupId(), &group, &hosts)) {
        job->CompleteFailed(10003, "%s", GbkText("服务器分组未配置。"));
        return;
    }
    if (hosts.empty()) {
        job->CompleteFailed(10004, "%s", GbkText("服务器分组中未配置服务器。"));
        return;
    }
    // Lets go of peers left from an earlier run of this step, whose events would otherwise still
    // match an attempt.
    job->DropAttempts(nullptr);
    const int type = job->GetJobType();
    // A test looks for the fastest server in any case, a login when the group asks for it, and a
    // reconnection when the model's mode is 1.
    const bool search = type == TCJOB_TEST || (type == TCJOB_LOGIN && group.bSearchFastest) ||
                        (type == TCJOB_RECONNECT && model->m_settings.nReconnMode == 1);
    if (search && model->m_settings.bThreadedSearch) {
        job->SetStepText("正在按多线程方式查找最快主站...");
        model->NotifyJob(job, TCNOTIFY_JOB_STEP);
        auto* finder = new CTcSiteFinder();
        finder->m_nGroupId = client->GetGroupId();
        finder->m_bBranchLoad = model->m_settings.bBranchLoad != 0;
        finder->m_wBranchId = client->GetBranchId() ? client->GetBranchId() : client->GetEntryPointId();
        for (const TCHOSTSERVER& h : hosts)
            finder->AddSite(h.szHost, h.wPort, static_cast<int32_t>(h.dwWeights),
                            model->ResolveHostMode(h.nConnectMode, group.nConnectMode));
        // Gives the search 15 seconds from now. FindNearSite returns its result directly, so this
        // thread waits for it.
        finder->m_nDeadline = clibGetTimeMillis() + 15000;
        TClibStr trace;
        const int index = finder->FindNearSite(trace);
        std::vector<char> table(10240, 0);
        finder->PrintSiteTable(table.data(), static_cast<int>(table.size()));
        char head[96];
        std::snprintf(head, sizeof(head), "最快主站查找完成,站点序号为(%d)...\r\n", index);
        Report(job, std::string("开始多线程查找最快主站...\r\n") + trace.GetString() + head + table.data());
        finder->SafeDestroy();
        // Sites were added in the order of hosts, so the index found can be used on that list once
        // it is known to be in range.
        if (index < 0 || index >= static_cast<int>(hosts.size())) {
            job->CompleteFailed(10005, "%s", kConnectFailed);
            return;
        }
        ConnectTo(job, hosts[static_cast<size_t>(index)], group.nConnectMode);
    } else if (search) {
        job->SetStepText("正在按高速模式查找最快主站...");
        model->NotifyJob(job, TCNOTIFY_JOB_STEP);
        Report(job, "开始以查找最快主站方式发起连接....\r\n");
        // Every server of the group is tried at once; RunSelection later keeps one and drops the
        // rest.
        for (const TCHOSTSERVER& h : hosts) ConnectTo(job, h, group.nConnectMode);
    } else {
        // If two entries share the preferred id, the later one counts. Without a match a login
        // uses the group's first server.
        int preferred = -1;
        for (size_t i = 0; i < hosts.size(); ++i)
            if (hosts[i].nServerId == group.nPreferredServerId) preferred = static_cast<int>(i);
        char text[300];
        if (preferred >= 0)
            std::snprintf(text, sizeof(text), "正在连接主站(%s)...", hosts[static_cast<size_t>(preferred)].szName);
        else
            std::snprintf(text, sizeof(text), "%s", "正在连接主站...");
        job->SetStepText(text);
        model->NotifyJob(job, TCNOTIFY_JOB_STEP);
        int index = preferred >= 0 ? preferred : 0;
        if (type == TCJOB_RECONNECT) {
            index = CTcConnectAttempts::ReconnectIndex(static_cast<int>(hosts.size()), client->GetLastServerIndex(),
                                                       preferred, client->GetAttemptCount(),
                                                       model->m_settings.nReconnMode, static_cast<unsigned>(std::rand()));
            // Remembered on the client so that the next reconnection can choose its server with
            // regard to this one.
            client->SetLastServerIndex(index);
        }
        ConnectTo(job, hosts[static_cast<size_t>(index)], group.nConnectMode);
    }
    // Servers that could not even be asked count as answered.
    bool anyOpen = false;
    // An attempt with end 0 still expects an event, which will run the selection. With none open,
    // or no attempt made at all, it has to run here or the job would wait for ever.
    for (const TCCONNATTEMPT& a : job->Attempts().Items()) anyOpen = anyOpen || a.end == 0;
    if (!anyOpen) RunSelection(job);
}

void CTcJobSteps::SendLoadQuery(CTcJob* job, CTcPeer* peer, bool branch) {
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    if (branch) {
        job->SetStepText("获取营业部负载");
        model->NotifyJob(job, TCNOTIFY_JOB_STEP);
        if (!InLoginState(client)) {
            job->CompleteFailed(TCERR_REFUSED, "%s", kBusy);
            return;
        }
    } else {
        job->SetStepText("获取主站负载");
        model->NotifyJob(job, TCNOTIFY_JOB_STEP);
    }
    // Request 3010 asks for the load of a branch and carries its id; 3000 asks for that of the
    // main site. The tag differs too, but both answers reach OnConnectEvent.
    SKEPTRANS* trans = peer->NewTalking(branch ? TCTAG_BRANCH_LOAD : TCTAG_MAIN_LOAD, branch ? 3010 : 3000, 0, 0, 0);
    if (!trans) {
        job->CompleteFailed(10000, "%s", kNoPeer);
        return;
    }
    BYTE* p = trans->pReq->Data();
    if (branch) Put16(p + 12, client->GetBranchId() ? client->GetBranchId() : client->GetEntryPointId());
    Put32(p + 52, static_cast<DWORD>(peer->GetConnectMode()));
    peer->SetRequestBodyLength(trans->pReq, 48);
    Send(job, peer, trans, 0);
}

void CTcJobSteps::OnConnectEvent(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) {
    TCCONNATTEMPT* a = AttemptOf(job, peer);
    // Events of an unknown peer, or of an attempt that has already ended, change nothing.
    if (!a || a->end != 0) return;
    const INT64 now = clibGetTimeMillis();
    if (trans->nUser == TCTAG_CONNECTED) {
        peer->SetConnectDelay(static_cast<int>(std::max<INT64>(now - a->start, 0)));
        // Being connected does not end the attempt: it stays open until its load answer arrives,
        // as the selection needs those figures.
        if (trans->nStatus == SKEP_ST_DELIVERED) {
            SendLoadQuery(job, peer, job->GetCliModel()->m_settings.bBranchLoad != 0);
            return;
        }
        a->end = now;
        a->ok = 0;
        a->errType = trans->nErrType;
        a->errCode = trans->nErrCode;
        std::snprintf(a->errText, sizeof(a->errText), GbkText("通讯错误或者客户机错误(%d)。"), trans->nErrCode);
        // The selection runs after each attempt that ends, so the last failure is noticed as well
        // as the first usable server.
        RunSelection(job);
        return;
    }
    AnswerError error;
    // A failed load answer counts against this attempt alone; the job goes on with the others.
    if (!CheckAnswer(job, trans, peer, &error)) {
        a->end = now;
        a->ok = 0;
        a->errType = error.type;
        a->errCode = error.code;
        std::snprintf(a->errText, sizeof(a->errText), "%s", error.text);
    } else {
        CTcConnectAttempts::ReadLoadAnswer(*a, trans->pAns->Data(), trans->pAns->nDataLen, now);
    }
    RunSelection(job);
}

void CTcJobSteps::RunSelection(CTcJob* job) {
    if (job->IsFinished()) return;
    CTcClient* client = job->GetTcClient();
    CTcCliModel* model = job->GetCliModel();
    CTcConnectAttempts& attempts = job->Attempts();
    int kept = -1;
    // Not decided yet: the open attempts will bring this method back with their next event.
    if (attempts.Select(model->m_settings, clibGetTimeMillis(), job->GetLastRun(), &kept) == CTcConnectAttempts::WAIT)
        return;
    Report(job, attempts.Report(kept));
    const size_t n = attempts.Count();
    if (kept < 0) {
        if (n == 1) {
            // Copied so that error and text remain available after DropAttempts. A single server
            // reports its own error; with several, no one error speaks for the whole, so the
            // general text is used.
            const TCCONNATTEMPT a = attempts.Items()[0];
            job->DropAttempts(nullptr);
            job->CompleteEx(a.errType ? a.errType : SKEPJOB_ERRT_ENGINE, a.errCode, "%s", a.errText);
        } else {
            job->DropAttempts(nullptr);
            job->CompleteFailed(10005, "%s", kConnectFailed);
        }
        return;
    }
    const TCCONNATTEMPT chosen = attempts.Items()[static_cast<size_t>(kept)];
    CTcPeer* peer = chosen.peer;
    job->SetJobLong(0, chosen.serverId);
    // A test wants only the answer which server would be chosen. The id has been stored on the
    // job, and every connection is dropped again.
    if (job->GetJobType() == TCJOB_TEST) {
        job->DropAttempts(nullptr);
        job->CompleteOK("%s", "");
        return;
    }
    // Compares the mode the peer connected with to the one its load answer announced. Mode 3 is
    // accepted as it is, mode 2 switches to an announced 1 or 3, and any other must be equal:
    // connected with 1 but announced 3 is refused with 10005.
    const int actual = peer->GetConnectMode();
    const int announced = chosen.channelMode;
    bool ok = true;
    char text[256] = {};
    if (actual == 3) {
        peer->SetSslOptions(chosen.channelOptions[0], chosen.channelOptions[1], chosen.channelOptions[2]);
    } else if (actual == 2) {
        if (announced == 1 || announced == 3) {
            BOOL sslError = FALSE;
            // The reason is written into the local text, so it can still be reported after the
            // attempts and their peers are gone.
            if (!peer->SetConnectMode(announced, &sslError, text, sizeof(text))) {
                job->DropAttempts(nullptr);
                job->CompleteFailed(10018, "%s", text);
                return;
            }
            peer->SetSslOptions(chosen.channelOptions[0], chosen.channelOptions[1], chosen.channelOptions[2]);
        } else {
            ok = false;
        }
    } else if (actual == announced) {
        peer->SetSslOptions(chosen.channelOptions[0], chosen.channelOptions[1], chosen.channelOptions[2]);
    } else {
        ok = false;
    }
    peer->SetSslHostName(chosen.sslHost);
    if (!ok) {
        job->DropAttempts(nullptr);
        job->CompleteFailed(10005, "%s", kChannelMode);
        return;
    }
    // First the client takes the peer, then the job is bound to both, and only then are the other
    // attempts dropped. The server information is requested last, since its answer and the later
    // ones are expected on the client's current peer.
    client->AttachPeer(peer);
    client->SetQos(static_cast<int>(chosen.serverId), static_cast<int>(chosen.end - chosen.start),
                   static_cast<int>(chosen.loader), static_cast<int>(chosen.cur), static_cast<int>(chosen.max),
                   static_cast<int>(chosen.metric));
    job->Bind(client, peer);
    job->DropAttempts(peer);
    StepServerInfo(job, client->GetClientType(), client->GetFlags());
}
