/*
 * Builds the requests of three jobs and, for the account check, judges the reply. The redirect
 * puts its routing values in the option area and leaves the body to FillRequestBody, while the
 * version job writes a fixed record straight into the request body. The account check gets its
 * body from SetCheckInfo, which has to run before the job does. A refused record is remembered in
 * m_bBadRecord, and OnExecute then fails without sending. Once the answer is complete, ParseAnswer
 * passes it to AnswerFault.
 */
#include "taapi/TAJob_Redirect.h"

#include <cstring>
#include <string>

#include "clib/GbkText.h"
#include "taapi/TAClient.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

RT_IMPLEMENT_CLASS(CTAJob_Redirect, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_Version, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_CheckACC, CTAJob_InetTQL)

namespace {

using namespace ta_wire;

// Accepts one optional sign followed by at least one digit: "-12" passes, while "", "-", "1.5" and
// " 1" do not. The number of digits is not limited.
bool IsDecimal(const char* text) {
    if (!text || !*text) return false;
    if (*text == '-' || *text == '+') ++text;
    if (!*text) return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

// A value inside single quotes: the reader takes backslash escapes.
void AppendQuoted(std::string& out, const char* text) {
    out.push_back('\'');
    for (const char* p = text ? text : ""; *p; ++p) {
        // Without the backslash a quote in the value would end it early: O'Neil is written as
        // 'O\'Neil'. A null value comes out as ''.
        if (*p == '\\' || *p == '\'') out.push_back('\\');
        out.push_back(*p);
    }
    out.push_back('\'');
}

}  // namespace

// ---- redirect --------------------------------------------------------------------------------------

CTAJob_Redirect::CTAJob_Redirect() {
    m_bNoEncrypt = true;
    TAPrintLog(5, "CTAJob_Redirect(),0x%p", static_cast<void*>(this));
}

CTAJob_Redirect::~CTAJob_Redirect() { TAPrintLog(5, "~CTAJob_Redirect(),0x%p", static_cast<void*>(this)); }

// Values arrive as int and are narrowed on storing: "ReqNo" keeps 16 bits and "Target" 8, so a
// target of 300 would be stored as 44.
int CTAJob_Redirect::_set(const char* name, va_list args) {
    if (!name) return CTABinaryJob::_set(name, args);
    if (std::strcmp(name, "ReqNo") == 0) {
        m_wReqNo = static_cast<uint16_t>(va_arg(args, int));
    } else if (std::strcmp(name, "Target") == 0) {
        m_cTarget = static_cast<uint8_t>(va_arg(args, int));
    } else if (std::strcmp(name, "UseBridge") == 0) {
        m_bUseBridge = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "NoTouch") == 0) {
        m_bNoTouch = va_arg(args, int) != 0;
    } else {
        return CTABinaryJob::_set(name, args);
    }
    return 0;
}

void CTAJob_Redirect::_get(const char* name, va_list args) {
    if (!name) return CTABinaryJob::_get(name, args);
    if (std::strcmp(name, "ReqNo") == 0) {
        *va_arg(args, int*) = m_wReqNo;
    } else if (std::strcmp(name, "Target") == 0) {
        *va_arg(args, int*) = m_cTarget;
    } else if (std::strcmp(name, "UseBridge") == 0) {
        *va_arg(args, int*) = m_bUseBridge ? 1 : 0;
    } else {
        CTABinaryJob::_get(name, args);
    }
}

void CTAJob_Redirect::Describe(TClibStr& text) {
    text.Format("ReqNO=%u,Target=%u,bUseBridge=%u", static_cast<unsigned>(m_wReqNo),
                static_cast<unsigned>(m_cTarget), m_bUseBridge ? 1u : 0u);
}

void CTAJob_Redirect::OnExecute() {
    // Bytes 0 and 1 hold the request number and byte 2 the target. Byte 3 exists only with the
    // bridge, so the length must be settled before the transaction is created.
    const int optionLength = m_bUseBridge ? 4 : 3;
    CTAPeer* peer = GetTAPeer();
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, m_bNoTouch ? 9918 : 9908, kTABufferClass3, optionLength, 0)
                            : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int length = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &length, &body, &room);
    if (!option || length < optionLength) {
        // The transaction has not reached SendTransaction yet, so this path has to give it back
        // itself.
        peer->ReleaseTransaction(trans);
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    Put16(option, m_wReqNo);
    option[2] = m_cTarget;
    if (m_bUseBridge) option[3] = 1;
    if (!FillRequestBody(peer, trans, TAERR_NO_TRANSACTION, GbkText("事务内存不足。"))) return;
    SendTransaction(trans, peer, false);
}

// ---- version ---------------------------------------------------------------------------------------

CTAJob_Version::CTAJob_Version() { TAPrintLog(5, "CTAJob_Version(),0x%p", static_cast<void*>(this)); }

CTAJob_Version::~CTAJob_Version() { TAPrintLog(5, "~CTAJob_Version(),0x%p", static_cast<void*>(this)); }

void CTAJob_Version::OnExecute() {
    CTAPeer* peer = GetTAPeer();
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, kRequest, kTABufferClass0, 0, 0) : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    // Clearing first means that a job without an owner or identity sends 22 zero bytes instead of
    // leftovers.
    std::memset(body, 0, kBodySize);
    if (CTAIdentity* identity = m_pOwner ? m_pOwner->GetIdentity() : nullptr) {
        // The fields fill the record exactly: 16 bytes of name, 2 of client type and 4 of version
        // make kBodySize, 22. A new field needs a larger kBodySize.
        CopyText(reinterpret_cast<char*>(body), 16, identity->GetBuildName());
        Put16(body + 16, identity->GetClientType());
        Put32(body + 18, identity->GetClientVer());
    }
    // The body was written in place, without FillRequestBody, so its length has to be set here.
    peer->SetRequestBodyLength(trans->pReq, kBodySize);
    SendTransaction(trans, peer, false);
}

// ---- account check ---------------------------------------------------------------------------------

CTAJob_CheckACC::CTAJob_CheckACC() {
    m_strName = "checkacc";
    TAPrintLog(5, "CTAJob_CheckACC(),0x%p", static_cast<void*>(this));
}

CTAJob_CheckACC::~CTAJob_CheckACC() { TAPrintLog(5, "~CTAJob_CheckACC(),0x%p", static_cast<void*>(this)); }

bool CTAJob_CheckACC::SetCheckInfo(const char* btype, const char* atype, const char* aid, const char* sid,
                                   const char* pswd, const char* ryyb, const char* lyyb) {
    // These two values go into the record without quotes, so anything but a number would change
    // its structure. A refusal also makes OnExecute fail until a later call succeeds.
    if (!IsDecimal(btype) || !IsDecimal(atype)) {
        m_bBadRecord = true;
        return false;
    }
    // For btype "1", atype "0" and aid "a'b" the text starts {'BTYPE':1 ,'ATYPE':0,'AID':'a\'b'
    // and goes on with the other quoted values.
    std::string text = "{'BTYPE':";
    text += btype;
    text += " ,'ATYPE':";
    text += atype;
    const std::pair<const char*, const char*> quoted[] = {
        {",'AID':", aid}, {",'SID':", sid}, {",'PSWD':", pswd}, {",'RYYB':", ryyb}, {",'LYYB':", lyyb}};
    for (const auto& [key, value] : quoted) {
        text += key;
        AppendQuoted(text, value);
    }
    text += '}';
    m_bBadRecord = false;
    SetBody(text.data(), static_cast<uint32_t>(text.size()));
    // The record holds the password: the copy in this frame is wiped.
    std::fill(text.begin(), text.end(), '\0');
    return true;
}

void CTAJob_CheckACC::OnExecute() {
    if (m_bBadRecord) {
        Fail(TAERR_FORMAT, GbkText("数据包格式错。"));
        return;
    }
    CTAJob_InetTQL::OnExecute();
}

void CTAJob_CheckACC::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTAJob_InetTQL::ParseAnswer(peer, trans);
    // An earlier error is kept as it is, and an answer that is still incomplete is not judged yet.
    if (GetErrType() != 0 || !m_bAnswerComplete) return;
    if (const char* fault = AnswerFault(GetBody(), GetBodyLength())) Fail(TAERR_FORMAT, GbkText(fault));
}

const char* CTAJob_CheckACC::AnswerFault(const BYTE* body, uint32_t length) {
    if (!body || length == 0) return "数据包错。";
    // Bytes 07 00 00 00 give 7, so the whole body must be 11 bytes long. The top byte is cast to
    // unsigned before shifting, so a value of 128 or more does not run into the sign bit.
    const uint32_t declared =
        length >= 4 ? (body[0] | (body[1] << 8) | (body[2] << 16) | (uint32_t(body[3]) << 24)) : 0;
    // The sum is made in 64 bits: in 32 bits a declared 0xFFFFFFFF plus 4 would wrap to 3.
    if (length < 4 || static_cast<uint64_t>(declared) + 4 != length) return "数据包格式错(长度)。";
    static constexpr char kGood[] = "[[0, '";
    // sizeof counts the terminating zero, hence the minus 1: six characters are compared. The
    // length test comes first so that memcmp stays inside the body.
    if (declared >= sizeof(kGood) - 1 && std::memcmp(body + 4, kGood, sizeof(kGood) - 1) == 0) return nullptr;
    return "CheckACC 失败";
}
