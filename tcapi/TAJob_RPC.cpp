/*
 * Builds and sends the requests of an RPC connection: the touch, session key and login steps, and
 * the calls. A step fills a fixed body and passes it to SendBody; its complete good answer runs
 * OnGoodAnswer and may give the peer its second address. A call packs user, call data and body
 * into m_sequence, puts a short head in the option part and sends both. Its answer arrives in
 * fragments, each announced with Notify. While m_bCounted is set the call counts as pending on the
 * client, and whichever of EndOfAnswer and TakeUser comes first takes it off.
 */
#include "tcapi/TAJob_RPC.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clib/GbkText.h"
#include "clib/clibReportVerify.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TARpcUserInfo.h"
#include "taapi/TAWire.h"
#include "tcapi/TAClientRPC.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob_RPCStep, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_RPCTouch, CTAJob_RPCStep)
RT_IMPLEMENT_CLASS(CTAJob_RPCSessionKey, CTAJob_RPCStep)
RT_IMPLEMENT_CLASS(CTAJob_RPCLogin, CTAJob_RPCStep)
RT_IMPLEMENT_CLASS(CTAJob_RPCInvoke, CTABinaryJob)

namespace {

using namespace ta_wire;

// Serves both for a user id the engine does not know and for a call left without an RPC client or
// user.
constexpr const char* kNoUser = "RPC check Vritual user";

// On these codes EndOfAnswer saves a null route for the call's name.
bool IsRouteResetCode(int code) { return code == -7431 || code == -7430 || code == -7429; }

INT64 NowSeconds() { return static_cast<INT64>(time(nullptr)); }

// Byte order is that of Put16, the helper the fixed step bodies use too.
bool WriteU16(CSequence& s, uint32_t v) {
    BYTE b[2];
    Put16(b, v);
    return s.Write(b, 2);
}

bool WriteU32(CSequence& s, uint32_t v) {
    BYTE b[4];
    Put32(b, v);
    return s.Write(b, 4);
}

}  // namespace

// ---- connection steps ------------------------------------------------------------------------------

BOOL CTAJob_RPCStep::SendBody(uint16_t request, int bufferBytes, int encryptLevel, const BYTE* body, int length) {
    CTAPeer* peer = GetTAPeer();
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, request, bufferBytes, 0, encryptLevel) : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return FALSE;
    }
    BYTE *option = nullptr, *out = nullptr;
    int optionLength = 0, room = 0;
    // The buffers belong to the transaction and the body is copied into them, so a caller may wipe
    // its own array once SendBody returns, as the login does. The caller must ask for a buffer
    // class that holds length bytes.
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &out, &room);
    std::memcpy(out, body, static_cast<size_t>(length));
    peer->SetRequestBodyLength(trans->pReq, length);
    return SendTransaction(trans, peer, false);
}

void CTAJob_RPCStep::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    // A failed or still incomplete answer stops here, so OnGoodAnswer sees only a whole one.
    if (GetErrType() != 0 || !m_bAnswerComplete) return;
    OnGoodAnswer();
    if (!TakesAddress() || !peer || GetBodyLength() < 16) return;
    const IPADDR16 none{};
    // The first 16 bytes of the answer are taken as the address only while the peer's second
    // address is all zero; one already set is kept.
    if (std::memcmp(peer->GetAddress2().bytes, none.bytes, 16) != 0) return;
    IPADDR16 seen{};
    std::memcpy(seen.bytes, GetBody(), 16);
    peer->SetAddress2(seen, 0);
}

CTAJob_RPCTouch::CTAJob_RPCTouch() { TAPrintLog(5, "CTAJob_RPCTouch(),0x%p", static_cast<void*>(this)); }

CTAJob_RPCTouch::~CTAJob_RPCTouch() { TAPrintLog(5, "~CTAJob_RPCTouch(),0x%p", static_cast<void*>(this)); }

// Body layout: device at 0, local address at 16, MAC at 32, build name at 38, client type at 54,
// client version at 56. Fields whose source is missing stay zero and the request is still sent.
void CTAJob_RPCTouch::OnExecute() {
    CTAPeer* peer = GetTAPeer();
    CTAIdentity* id = m_pOwner ? m_pOwner->GetIdentity() : nullptr;
    BYTE body[kBodySize] = {};
    if (id) CopyText(reinterpret_cast<char*>(body), 16, id->GetDevice());
    if (peer) {
        IPADDR16 local = peer->GetLocalAddress();
        std::memcpy(body + 16, local.bytes, 16);
        const UINT64 mac = peer->GetMacAddress();
        // Writes the low 48 bits, highest byte first: for 0x112233445566 the shifts run 40, 32
        // down to 0 and give 11 22 33 44 55 66.
        for (int i = 0; i < 6; ++i) body[32 + i] = static_cast<BYTE>(mac >> (8 * (5 - i)));
    }
    if (id) {
        CopyText(reinterpret_cast<char*>(body + 38), 16, id->GetBuildName());
        Put16(body + 54, id->GetClientType());
        Put32(body + 56, id->GetClientVer());
    }
    SendBody(kRequest, kTABufferClass0, 0, body, kBodySize);
}

void CTAJob_RPCTouch::OnGoodAnswer() {
    // From now on the close job says goodbye to the access point.
    if (m_pOwner) m_pOwner->SetCloseFlag();
}

CTAJob_RPCSessionKey::CTAJob_RPCSessionKey() { TAPrintLog(5, "CTAJob_RPCSessionKey(),0x%p", static_cast<void*>(this)); }

CTAJob_RPCSessionKey::~CTAJob_RPCSessionKey() {
    TAPrintLog(5, "~CTAJob_RPCSessionKey(),0x%p", static_cast<void*>(this));
}

// Sends the peer's public address, or 16 zero bytes without a peer. The port is fetched only
// because the call returns it; it is not sent.
void CTAJob_RPCSessionKey::OnExecute() {
    CTAPeer* peer = GetTAPeer();
    BYTE body[kBodySize] = {};
    if (peer) {
        uint16_t port = 0;
        IPADDR16 preferred = peer->GetPublicAddress(&port);
        std::memcpy(body, preferred.bytes, 16);
    }
    SendBody(kRequest, kTABufferClass3, 0, body, kBodySize);
}

CTAJob_RPCLogin::CTAJob_RPCLogin() { TAPrintLog(5, "CTAJob_RPCLogin(),0x%p", static_cast<void*>(this)); }

CTAJob_RPCLogin::~CTAJob_RPCLogin() { TAPrintLog(5, "~CTAJob_RPCLogin(),0x%p", static_cast<void*>(this)); }

// Body layout: server id at 0, login id at 4, password at 20. Unlike the touch and session key
// steps, which pass encrypt level 0, this one is sent at the identity's level.
void CTAJob_RPCLogin::OnExecute() {
    auto* client = dynamic_cast<CTAClientRPC*>(m_pOwner);
    CTAIdentity* id = m_pOwner ? m_pOwner->GetIdentity() : nullptr;
    BYTE body[kBodySize] = {};
    Put32(body, client ? client->GetServerID() : 0);
    if (id) {
        CopyText(reinterpret_cast<char*>(body + 4), 16, id->GetLoginID());
        char password[128];
        std::memset(password, 0, sizeof(password));
        // Offers 127 of the 128 zeroed bytes, so the last one stays as the terminator CopyText
        // relies on.
        int size = static_cast<int>(sizeof(password)) - 1;
        id->GetLoginPass(password, &size);
        CopyText(reinterpret_cast<char*>(body + 20), 16, password);
        std::memset(password, 0xFF, sizeof(password));
    }
    SendBody(kRequest, kTABufferClass0, IdentityEncryptLevel(), body, kBodySize);
    // Must follow SendBody, which copies the body; clearing these bytes earlier would send an
    // empty password.
    std::memset(body + 20, 0, 16);
}

// ---- the call job ----------------------------------------------------------------------------------

CTAJob_RPCInvoke::CTAJob_RPCInvoke() : m_routeOptions(JT_OBJECT) {
    m_bComposite = true;  // the answer may come in several fragments
    TAPrintLog(5, "CTAJob_RPCInvoke(),0x%p", static_cast<void*>(this));
}

// Gives back whatever nobody has taken through TakeUser: the user reference, the pending count and
// the engine's entry for the transaction. An id of 0 means there is no entry to remove.
CTAJob_RPCInvoke::~CTAJob_RPCInvoke() {
    uint32_t transId = 0;
    if (CTARpcUserInfo* user = TakeUser(&transId)) user->DelRef("~CTAJob_RPCInvoke");
    if (transId && m_pEngine) m_pEngine->RemoveTransID(transId);
    TAPrintLog(5, "~CTAJob_RPCInvoke(),0x%p", static_cast<void*>(this));
}

// Null when the job has no owner or an owner of another class, so callers test the result.
CTAClientRPC* CTAJob_RPCInvoke::Client() const { return dynamic_cast<CTAClientRPC*>(m_pOwner); }

// The number becomes the type byte of the call block. The match is exact, so "CT_TJS" gives 4
// while "ct_tjs" gives 0; the setters refuse 0 with -1.
int CTAJob_RPCInvoke::CallTypeOf(const char* text) {
    if (!text) return 0;
    if (std::strcmp(text, "CT_TQL") == 0) return 3;
    if (std::strcmp(text, "CT_TJS") == 0) return 4;
    if (std::strcmp(text, "CT_IX") == 0) return 5;
    return 0;
}

// The owner gets the stored copy of the name rather than the argument, and EndOfAnswer saves
// routes under that same copy, so a name shortened by the copy still matches.
void CTAJob_RPCInvoke::SetName(const char* name) {
    CopyText(m_szName, name);
    if (m_pOwner) m_pOwner->AddRouteInfo(m_routeOptions.GetRoot(), m_szName, NowSeconds());
}

int CTAJob_RPCInvoke::_set(const char* name, va_list args) {
    if (!name) return CTABinaryJob::_set(name, args);
    if (std::strcmp(name, "Body") == 0) {
        // The arguments are read in the caller's order, and all of them before the kind is
        // checked, so an unknown kind returns -1 with the job unchanged.
        const uint32_t user = va_arg(args, uint32_t);
        const int type = CallTypeOf(va_arg(args, const char*));
        const char* call = va_arg(args, const char*);
        const void* body = va_arg(args, const void*);
        const int length = va_arg(args, int);
        if (!type) return -1;
        m_dwVUserID = user;
        m_nCallType = type;
        SetName(call);
        // A null or empty body leaves the body set earlier in place.
        if (body && length > 0) SetBody(body, static_cast<uint32_t>(length));
        return 0;
    }
    if (std::strcmp(name, "VUserID") == 0) {
        m_dwVUserID = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "CallType") == 0) {
        const int type = CallTypeOf(va_arg(args, const char*));
        if (!type) return -1;
        m_nCallType = type;
    } else if (std::strcmp(name, "InvokeName") == 0) {
        SetName(va_arg(args, const char*));
    } else if (std::strcmp(name, "JNIBody") == 0) {
        const void* body = va_arg(args, const void*);
        const int length = va_arg(args, int);
        if (body && length > 0) SetBody(body, static_cast<uint32_t>(length));
    } else if (std::strcmp(name, "OptionRIJS") == 0) {
        const char* text = va_arg(args, const char*);
        if (!text) text = "";
        m_routeOptions.Parse(text, static_cast<int>(std::strlen(text)), 936, 936);
    } else {
        return CTABinaryJob::_set(name, args);
    }
    return 0;
}

// Results go through pointers in args. "Name" hands out a pointer into the job, valid only while
// the job lives; "OptionRIJS" fills the caller's buffer, cut to size - 1 characters and
// terminated.
void CTAJob_RPCInvoke::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTAJob_RPCInvoke::_get, %s", name ? name : "");
    if (name && std::strcmp(name, "VUserID") == 0) {
        *va_arg(args, uint32_t*) = m_dwVUserID;
    } else if (name && std::strcmp(name, "Name") == 0) {
        *va_arg(args, const char**) = m_szName;
    } else if (name && std::strcmp(name, "OptionRIJS") == 0) {
        char* buffer = va_arg(args, char*);
        const int size = va_arg(args, int);
        std::string text;
        JsonVariant* root = m_routeOptions.PeekRoot();
        if (root) JsonVariantToString(root, 1, text);
        if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    } else {
        CTABinaryJob::_get(name, args);
    }
}

// Only notes a refusal; OnExecute turns it into the failure.
int CTAJob_RPCInvoke::Execute() {
    TAPrintLog(5, "CTAJob_RPCInvoke::Execute(), %u,%u,%s", m_dwVUserID, static_cast<unsigned>(m_nCallType), m_szName);
    TAPrintLogData(5, GetBody(), GetBodyLength());
    // A call without kind or name is answered at once rather than left without completion.
    m_bRefused = m_nCallType == 0 || m_szName[0] == '\0';
    TAPrintLog(5, "CTAJob_RPCInvoke::Execute()");
    return CTABinaryJob::Execute();
}

// Moves the user reference and the transaction id out of the job. Both fields are cleared, so a
// second call yields null and 0, and the caller must DelRef the user it receives.
CTARpcUserInfo* CTAJob_RPCInvoke::TakeUser(uint32_t* transId) {
    if (m_bCounted) {
        // An invoke that ended without its last fragment (time-out, cancel) leaves the count too.
        m_bCounted = false;
        if (CTAClientRPC* client = Client()) client->DropPendingCall();
    }
    if (transId) *transId = m_dwTransId;
    m_dwTransId = 0;
    CTARpcUserInfo* user = m_pUser;
    m_pUser = nullptr;
    return user;
}

// Lays down three blocks in order: the user section, the call data and the caller's body. A false
// return means the job has already been failed, so OnExecute just leaves.
bool CTAJob_RPCInvoke::MakeRPCInvokeSequence() {
    m_sequenceBuffer.assign(kSequenceSize, 0);
    // Attached after assign, which may move the buffer.
    m_sequence.Attach(m_sequenceBuffer.data(), kSequenceSize);
    const int userBlock = m_sequence.BeginBlock();
    CTAClientRPC* client = Client();
    const uint32_t serverId = client ? client->GetServerID() : 0;
    char address[32];
    // Server id, then user id, in hex: 0x12 and 0x3456 give "001200003456". Even a full 32-bit
    // server id makes only 16 digits, which fits.
    std::snprintf(address, sizeof(address), "%04X%08X", serverId, m_dwVUserID);
    // A user left from an earlier build is released first, so the job holds one reference at most.
    if (m_pUser) {
        m_pUser->DelRef("MakeRPCInvokeSequence");
        m_pUser = nullptr;
    }
    if (!m_pEngine) return true;  // request building then fails for want of a user
    m_pUser = m_pEngine->GetRpcUser(m_dwVUserID);
    if (!m_pUser) {
        Fail(TAERR_JOB_DATA, kNoUser);
        return false;
    }
    BYTE section[1024];
    int sectionLength = 0;
    if (!m_pUser->SerializeUserW(section, static_cast<int>(sizeof(section)), &sectionLength)) {
        clibReportVerify(__FILE__, __LINE__, "pRpcUserInfo->SerializeUserW(pRest,cbRest,cbUserSection)");
    } else if (!m_sequence.Write(section, sectionLength)) {
        clibReportVerify(__FILE__, __LINE__, "ReqSequence.WriteBlank(cbUserSection)");
    }
    m_sequence.EndBlock(userBlock);

    std::string route;
    JsonVariant* root = m_routeOptions.PeekRoot();
    // Options without entries are sent as an empty string, not as an empty JSON object.
    if (root && JsonVariantGetCount(root) > 0) JsonVariantToString(root, 1, route);
    const BYTE* flags = client ? client->GetInvokeFlags() : nullptr;
    // Used when the client gives no flags. The third flag opens the call block and the other two
    // follow the type, so a "CT_TQL" call then carries 1, domain, address, 3, 0, 0, name.
    const BYTE none[3] = {0, 0, 1};
    if (!flags) flags = none;
    const BYTE type = static_cast<BYTE>(m_nCallType);
    const int callBlock = m_sequence.BeginBlock();
    m_sequence.Write(&flags[2], 1);
    m_sequence.WriteString(client ? static_cast<const char*>(client->GetDomain()) : "");
    m_sequence.WriteString(address);
    m_sequence.Write(&type, 1);
    m_sequence.Write(&flags[0], 1);
    m_sequence.Write(&flags[1], 1);
    m_sequence.WriteString(m_szName);
    WriteU32(m_sequence, m_pUser->m_dwCodePage);
    WriteU32(m_sequence, 0);
    WriteU32(m_sequence, 0);
    m_sequence.WriteString(route.c_str());
    m_sequence.EndBlock(callBlock);
    // A call without a body still gets its third block, with length 0.
    m_sequence.WriteBlock(GetBody() ? GetBody() : reinterpret_cast<const BYTE*>(""), static_cast<int>(GetBodyLength()));
    // The results of the writes above are not tested one by one; this check catches any that ran
    // out of room.
    if (m_sequence.IsOverflow()) {
        Fail(TAERR_JOB_DATA, "MakeRPCInvokeSequence Failed");
        return false;
    }
    return true;
}

// Needs m_pUser, which OnExecute checks beforehand. A head that overflows its buffer or reaches
// kHeadLimit is refused, so the longest good one is kHeadLimit - 1 bytes.
bool CTAJob_RPCInvoke::MakeCallHead(CSequence& head) {
    CTAClientRPC* client = Client();
    const int block = head.BeginBlock();
    head.WriteString(client ? static_cast<const char*>(client->GetDomain()) : "");
    head.WriteString(m_szName);
    head.Write(&m_pUser->m_cZoneID, 1);
    WriteU16(head, m_pUser->m_wEntryPoint);
    WriteU32(head, m_pUser->m_dwUOrgID);
    head.EndBlock(block);
    return !head.IsOverflow() && head.GetLength() < kHeadLimit;
}

void CTAJob_RPCInvoke::OnExecute() {
    if (m_bRefused) {
        Fail(TAERR_NOT_ALLOWED, GbkText("不允许该操作。"));
        return;
    }
    if (!MakeRPCInvokeSequence()) return;
    CTAClientRPC* client = Client();
    if (!client || !m_pUser) {
        Fail(TAERR_JOB_DATA, kNoUser);
        return;
    }
    BYTE headBuffer[256];
    CSequence head(headBuffer, static_cast<int>(sizeof(headBuffer)));
    if (!MakeCallHead(head)) {
        Fail(TAERR_PARAM_TOO_BIG, GbkText("参数太大。"));
        return;
    }
    CTAPeer* peer = GetTAPeer();
    SKEPTRANS* trans =
        peer ? peer->CreateTransaction(0, kRequest, kTABufferClass3, head.GetLength(), IdentityEncryptLevel()) : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    std::memcpy(option, headBuffer, static_cast<size_t>(head.GetLength()));
    // The sequence must be strictly shorter than the smaller limit: with 8000 as that limit, 7999
    // bytes pass and 8000 do not. The transaction has not been sent, so it must be released here.
    if (m_sequence.GetLength() >= std::min(room, kTAMaxBody)) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_OPTION_TOO_BIG, GbkText("选项参数太大。"));
        return;
    }
    std::memcpy(body, m_sequence.GetBuffer(), static_cast<size_t>(m_sequence.GetLength()));
    peer->SetRequestBodyLength(trans->pReq, m_sequence.GetLength());
    // The count, the id and the engine's entry are set before sending, so an answer or failure
    // finds them in place. The id is copied because SendTransaction takes over trans. If no answer
    // ever ends the call, TakeUser undoes the count.
    client->AddPendingCall();
    m_bCounted = true;
    m_dwTransId = trans->dwTransId;
    if (m_pEngine) m_pEngine->NewTransID(this, m_dwTransId, m_dwVUserID);
    SendTransaction(trans, peer, false);
}

void CTAJob_RPCInvoke::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    if (GetErrType() == 0) {
        for (SKEPMSG* fragment : m_fragments) {
            // Fragments come numbered upwards before the last one; a repeated or earlier number
            // means the answer cannot be put together.
            if (fragment->dwFragment < SKEP_FINAL_FRAGMENT) {
                // Only the order is checked: after 3, a 5 passes, while a 3 or a 2 fails.
                // m_nLastFragment is a member, so the rule also holds across separate calls of
                // ParseAnswer.
                if (static_cast<int>(fragment->dwFragment) <= m_nLastFragment) {
                    Fail(TAERR_UNPACK, GbkText("数据解包错误。"));
                    break;
                }
                m_nLastFragment = static_cast<int>(fragment->dwFragment);
            }
            const BYTE *option = nullptr, *body = nullptr;
            int optionLength = 0, bodyLength = 0;
            if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &bodyLength)) continue;
            m_wLastCmdNo = fragment->wCmd;
            TAPrintLog(5, "\tCTAJob_RPCInvoke<0x%p>:\tRecv Fragment=%d, Data Size=%u", static_cast<void*>(this),
                       static_cast<int>(fragment->dwFragment), static_cast<unsigned>(bodyLength));
            m_nFragNo = fragment->dwFragment;
            AppendAnswerBody(body, bodyLength);
            // Comes after the command number, fragment number and body are stored, so whoever is
            // notified reads the values of this fragment.
            Notify();
        }
    }
    // Runs on the failure paths too, and only after the loop, because body points into the
    // fragment's buffers.
    FreeFragments();
    // Without an error or the last fragment the call stays pending and waits for more.
    if (GetErrType() != 0 || m_bAnswerComplete) EndOfAnswer();
}

void CTAJob_RPCInvoke::EndOfAnswer() {
    if (m_pOwner) {
        // The reset comes before the save below, so when one answer carries both a reset code such
        // as -7430 and a new route, the new route is saved last.
        if (IsRouteResetCode(GetErrCode())) m_pOwner->SaveRouteInfo(m_szName, nullptr, 0, NowSeconds());
        if (GetOptionLength() > 0) {
            auto text = reinterpret_cast<const char*>(GetOption());
            // The option text need not end in a zero: the length stops at the first zero or at the
            // option's end.
            const int length = static_cast<int>(::strnlen(text, GetOptionLength()));
            m_pOwner->SaveRouteInfo(m_szName, text, length, NowSeconds());
        }
    }
    // Clearing the flag keeps TakeUser from dropping the same call a second time.
    if (m_bCounted) {
        m_bCounted = false;
        if (CTAClientRPC* client = Client()) client->DropPendingCall();
    }
}
