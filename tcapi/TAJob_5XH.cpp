/*
 * Runs the three exchanges of a 5XH connection: the touch fetches the server's public key, the
 * shake sends the client's key and installs the session key, and the call carries a trade request.
 * They build on each other in that order through keys kept on the connection and the session id
 * and separator kept in the client. Each OnExecute builds its body and passes it to Send, which
 * frames it into a transaction. Each ParseAnswer lets the base class collect the answer first,
 * then takes it through Answer and CheckAnswer to the reader for its kind.
 */
#include "tcapi/TAJob_5XH.h"

#include <arpa/inet.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/GbkText.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"
#include "tcapi/Answers5XH.h"
#include "tcapi/TAClient5XH.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob_5xhRequest, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_5xhSSLTouch, CTAJob_5xhRequest)
RT_IMPLEMENT_CLASS(CTAJob_5xhSSLShake, CTAJob_5xhRequest)
RT_IMPLEMENT_CLASS(CTAJob_5xHttp, CTAJob_5xhRequest)

namespace {

const char* const kBadFormat = GbkText("数据包格式错。");
const char* const kSealFailed = GbkText("服务器公钥加密失败");
// Room for the encoded client key. The shake's body buffer is 64 bytes larger, for the "skey=" in
// front and the padding behind: a full 8191 characters make 8196 bytes, or 8200 when rounded up to
// 8-byte blocks.
constexpr int kKeyTextRoom = 8192;

// An IP literal, v4 or v6.
bool IsIpLiteral(const std::string& text) {
    unsigned char address[16];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// Digits only and at least one of them: "001A2B" passes, "00-1A-2B" and an empty text do not.
bool IsHex(const std::string& text) {
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return !text.empty();
}

}  // namespace

// ---- common steps ----------------------------------------------------------------------------------

CTAClient5XH* CTAJob_5xhRequest::Client() {
    // The job is failed here already, so a caller that gets null just returns.
    auto* client = dynamic_cast<CTAClient5XH*>(m_pOwner);
    if (!client) Fail(TAERR_NOT_CONNECTED, GbkText("错误的连接。"));
    return client;
}

bool CTAJob_5xhRequest::Send(CTAClient5XH* client, const char* path, const BYTE* body, int length) {
    CTAPeer* peer = GetTAPeer();
    // A missing connection and a refused transaction end in the same error.
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, kRequest, kTABufferClass3, 0, 0) : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return false;
    }
    if (!client->WriteRequest(peer, trans, path, body, length)) {
        // Until SendTransaction takes it, the transaction belongs to this method and must be
        // released when the request could not be written.
        peer->ReleaseTransaction(trans);
        Fail(TAERR_PARAM_TOO_BIG, GbkText("构造HTTP失败"));
        return false;
    }
    return SendTransaction(trans, peer, false);
}

const BYTE* CTAJob_5xhRequest::Answer(int* length) {
    *length = 0;
    // Null means that there is nothing to evaluate, because the job already has an error or the
    // answer is not complete. An answer without a body gives a pointer to an empty text instead,
    // so that the size check can refuse it.
    if (GetErrType() != 0 || !m_bAnswerComplete) return nullptr;
    *length = static_cast<int>(GetBodyLength());
    return GetBody() ? GetBody() : reinterpret_cast<const BYTE*>("");
}

// Turns the head's verdict into the job's error. After false the answer has been refused already
// and the caller must not set another error.
bool CTAJob_5xhRequest::CheckAnswer(const BYTE* body, int length, int minimum, int maximum, bool unsupportedFlag) {
    switch (xh_answer::CheckHead(body, length, minimum, maximum, unsupportedFlag)) {
    case xh_answer::Head::kGood:
        return true;
    case xh_answer::Head::kBadSize:
        Refuse(TAERR_FORMAT, kBadFormat);
        return false;
    case xh_answer::Head::kNotGateway:
        // What came back is not a gateway answer: the caller sees it as it was.
        Refuse(TAERR_FORMAT, xh_answer::RawText(body, length).c_str());
        return false;
    case xh_answer::Head::kUnsupported:
        Refuse(TAERR_FORMAT, GbkText("数据包不支持"));
        return false;
    }
    return false;
}

// ---- touch -----------------------------------------------------------------------------------------

CTAJob_5xhSSLTouch::CTAJob_5xhSSLTouch() { TAPrintLog(5, "CTAJob_5xhSSLTouch(),0x%p", static_cast<void*>(this)); }

CTAJob_5xhSSLTouch::~CTAJob_5xhSSLTouch() { TAPrintLog(5, "~CTAJob_5xhSSLTouch(),0x%p", static_cast<void*>(this)); }

void CTAJob_5xhSSLTouch::OnExecute() {
    CTAClient5XH* client = Client();
    if (!client) return;
    CTAIdentity* id = client->GetIdentity();
    const unsigned type = id ? id->GetIdealPKIType() : 0;
    char path[64];
    // An ideal key type of 0, or no identity, leaves the choice out of the request. The longest
    // path has 31 characters and ten digits, well within the 64 bytes.
    if (type) std::snprintf(path, sizeof(path), "/Session.dll?CMD=ssltouch&spki=%u", type);
    else std::snprintf(path, sizeof(path), "%s", "/Session.dll?CMD=ssltouch");
    Send(client, path, nullptr, 0);
}

void CTAJob_5xhSSLTouch::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    // The base class must run first: Answer reads the error, the completion flag and the body it
    // leaves behind.
    CTABinaryJob::ParseAnswer(peer, trans);
    int length = 0;
    const BYTE* body = Answer(&length);
    if (!body || !CheckAnswer(body, length, CTAClient5XH::kBinaryHead, CTAClient5XH::kTextLimit, true)) return;
    // At least three bytes must follow the 20-byte head, so 23 is the shortest length that goes on
    // to the reader.
    if (length <= 22) {
        Refuse(TAERR_FORMAT, kBadFormat);
        return;
    }
    // The fields are split at "|" whatever the client's separator.
    xh_answer::TouchKey key;
    if (!xh_answer::ReadTouch(xh_answer::Text(body, length), &key)) {
        Refuse(TAERR_FORMAT, GbkText("SSLTouch错误"));
        return;
    }
    bool wrongServer = false;
    auto* client = dynamic_cast<CTAClient5XH*>(m_pOwner);
    // wrongServer tells a key that differs from the pinned one from a key that cannot be used.
    // Without a client it stays false, and the answer counts as badly formed.
    if (!client || !client->SetServerKey(peer, key.type, key.bits, key.key.c_str(), &wrongServer)) {
        if (wrongServer) Fail(TAERR_WRONG_SERVER, GbkText("错误的服务器。"));
        else Refuse(TAERR_FORMAT, kBadFormat);
    }
}

// ---- shake -----------------------------------------------------------------------------------------

CTAJob_5xhSSLShake::CTAJob_5xhSSLShake() { TAPrintLog(5, "CTAJob_5xhSSLShake(),0x%p", static_cast<void*>(this)); }

CTAJob_5xhSSLShake::~CTAJob_5xhSSLShake() { TAPrintLog(5, "~CTAJob_5xhSSLShake(),0x%p", static_cast<void*>(this)); }

void CTAJob_5xhSSLShake::OnExecute() {
    CTAClient5XH* client = Client();
    if (!client) return;
    CTAPeer* peer = GetTAPeer();
    std::vector<char> key(kKeyTextRoom, 0);
    std::vector<BYTE> body(kKeyTextRoom + 64, 0);
    int length = 0, padded = 0;
    // The key text comes back percent-encoded, so it can follow "skey=" as it is.
    bool ok = client->MakeClientKey(peer, key.data(), static_cast<int>(key.size()));
    if (ok) {
        length = std::snprintf(reinterpret_cast<char*>(body.data()), body.size(), "skey=%s", key.data());
        // The buffer starts as zeros, so the bytes between length and padded are zero padding:
        // with 8-byte blocks, 13 bytes become 16 with three zeros. Without a Triple-DES key the
        // padded length is 0 and the shake fails instead of sending the text in the clear.
        padded = CTAClient5XH::Des3PaddedLength(peer, length);
        ok = length > 0 && padded > 0 && padded <= static_cast<int>(body.size()) &&
             CTAClient5XH::Des3Encrypt(peer, body.data(), padded);
    }
    if (!ok) {
        Fail(TAERR_PARAM_TOO_BIG, kSealFailed);
        return;
    }
    Send(client, "/Session.dll?CMD=sslshake", body.data(), padded);
}

void CTAJob_5xhSSLShake::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    int length = 0;
    const BYTE* body = Answer(&length);
    if (!body || !CheckAnswer(body, length, CTAClient5XH::kBinaryHead, CTAClient5XH::kTextLimit, true)) return;
    auto* client = dynamic_cast<CTAClient5XH*>(m_pOwner);
    if (!client) {
        Refuse(-1, "");
        return;
    }
    // Unlike the touch, this answer is split at the client's own separator.
    const xh_answer::Shake shake = xh_answer::ReadShake(xh_answer::Text(body, length), client->GetSeparator());
    switch (shake.kind) {
    case xh_answer::Shake::kKey:
        if (!client->SetSessionKey(peer, shake.key.c_str())) {
            Refuse(TAERR_FORMAT, kBadFormat);
            return;
        }
        // The flag follows the installed key, so a key that could not be used never marks the
        // exchange as done.
        client->SetSessionKeyExchanged(true);
        return;
    case xh_answer::Shake::kBadFormat:
        Refuse(TAERR_FORMAT, kBadFormat);
        return;
    case xh_answer::Shake::kRefused:
        // The server's own code and text become the job's error.
        Refuse(shake.code, shake.text.c_str());
        return;
    }
}

// ---- call ------------------------------------------------------------------------------------------

CTAJob_5xHttp::CTAJob_5xHttp() { TAPrintLog(5, "CTAJob_5xHttp(),0x%p", static_cast<void*>(this)); }

CTAJob_5xHttp::~CTAJob_5xHttp() { TAPrintLog(5, "~CTAJob_5xHttp(),0x%p", static_cast<void*>(this)); }

int CTAJob_5xHttp::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "FuncID") == 0) {
        // Variable arguments carry small integers as int, so it is read as one and cut to 16 bits:
        // 65537 would become 1.
        m_wFuncID = static_cast<uint16_t>(va_arg(args, int));
        return 0;
    }
    if (name && std::strcmp(name, "FuncType") == 0) {
        m_wFuncType = static_cast<uint16_t>(va_arg(args, int));
        return 0;
    }
    return CTAJob_5xhRequest::_set(name, args);
}

// The pointer's width depends on the key: uint64_t for "SessionID", int for the two function
// numbers although they are stored in 16 bits.
void CTAJob_5xHttp::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTAJob_5xHttp::_get, %s", name ? name : "");
    if (name && std::strcmp(name, "SessionID") == 0) {
        *va_arg(args, uint64_t*) = m_qwSessionID;
    } else if (name && std::strcmp(name, "FuncID") == 0) {
        *va_arg(args, int*) = m_wFuncID;
    } else if (name && std::strcmp(name, "FuncType") == 0) {
        *va_arg(args, int*) = m_wFuncType;
    } else {
        CTAJob_5xhRequest::_get(name, args);
    }
}

void CTAJob_5xHttp::OnExecute() {
    CTAClient5XH* client = Client();
    if (!client) return;
    CTAPeer* peer = GetTAPeer();
    const std::string address = client->GetRequestIP(), mac = client->GetRequestMAC();
    // Both go into the call text as they are, so they must be what they claim to be.
    if ((!address.empty() && !IsIpLiteral(address)) || (!mac.empty() && !IsHex(mac))) {
        Fail(TAERR_FORMAT, kBadFormat);
        return;
    }
    char text[kTextRoom];
    int length = std::snprintf(text, sizeof(text), "FUNCTYPE=%d&FUNCID=%d&BRANCHID=%d", m_wFuncType, m_wFuncID,
                               static_cast<int>(client->GetBranchID()));
    if (length > 0 && !address.empty()) length += std::snprintf(text + length, sizeof(text) - length, "&%s", address.c_str());
    // snprintf returns the length the whole text would have needed, so a length at or above the
    // buffer size means it was cut. Testing this before each further part keeps the remaining room
    // from wrapping round to a huge unsigned number.
    if (length > 0 && static_cast<size_t>(length) < sizeof(text) && !mac.empty())
        length += std::snprintf(text + length, sizeof(text) - length, "&%s", mac.c_str());
    if (length > 0 && static_cast<size_t>(length) < sizeof(text)) length += std::snprintf(text + length, sizeof(text) - length, "&");
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(text)) {
        Fail(TAERR_PARAM_TOO_BIG, GbkText("参数数据错误"));
        return;
    }
    const int bodyLength = static_cast<int>(GetBodyLength());
    // A call without a body is refused before anything is enciphered or sent.
    if (!GetBody() || bodyLength <= 0) {
        Fail(TAERR_PARAM_TOO_BIG, GbkText("数据长度0"));
        return;
    }
    const int padded = CTAClient5XH::Des3PaddedLength(peer, length + bodyLength);
    if (padded <= 0) {
        Fail(TAERR_PARAM_TOO_BIG, GbkText("计算数据长度错误"));
        return;
    }
    // The zeros left behind the body are the padding: with 8-byte blocks, a text of 50 bytes and a
    // body of 9 make 59, sent as 64 with five zeros.
    std::vector<BYTE> plain(static_cast<size_t>(padded), 0);
    std::memcpy(plain.data(), text, static_cast<size_t>(length));
    std::memcpy(plain.data() + length, GetBody(), static_cast<size_t>(bodyLength));
    if (!CTAClient5XH::Des3Encrypt(peer, plain.data(), padded)) {
        Fail(TAERR_PARAM_TOO_BIG, kSealFailed);
        return;
    }
    Send(client, "/Trade.dll?", plain.data(), padded);
}

void CTAJob_5xHttp::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    int length = 0;
    const BYTE* answer = Answer(&length);
    // Call answers may be longer than the 4096 bytes allowed for touch and shake. The minimum of
    // 20 is what permits reading the head's bytes below.
    if (!answer || !CheckAnswer(answer, length, CTAClient5XH::kBinaryHead, INT_MAX, false)) return;
    // Deciphering works in place and the answer is read-only, so it is done on a copy, with a zero
    // added behind the text.
    std::vector<BYTE> body(answer, answer + length);
    body.push_back(0);
    // A 1 in the head's fourth byte marks an enciphered body. The head itself is never enciphered,
    // so deciphering starts at byte 20; other values leave the body as it came.
    if (body[3] == 1 && !CTAClient5XH::Des3Decrypt(peer, body.data() + CTAClient5XH::kBinaryHead,
                                                   length - CTAClient5XH::kBinaryHead)) {
        Refuse(TAERR_FORMAT, kBadFormat);
        return;
    }
    const std::string text = xh_answer::Text(body.data(), length);
    auto* client = dynamic_cast<CTAClient5XH*>(m_pOwner);
    // Without a client the default separator is used, and a result still reaches the job.
    const xh_answer::Call call = xh_answer::ReadCall(text, client ? client->GetSeparator() : '|');
    switch (call.kind) {
    case xh_answer::Call::kResult:
        // The session id takes bytes 9 to 16 of the head. Only a result updates it, in the job and
        // in the client, so a refused call leaves the client's former id in force.
        m_qwSessionID = ta_wire::Get64(body.data() + 9);
        if (client) client->SetSessionID(m_qwSessionID);
        // The raw answer gives way to the extracted text, which callers then find as the job's
        // body. The text is a copy of its own and outlives the clearing; the answer pointer must
        // not be used after this.
        ClearBody();
        SetBody(text.data(), static_cast<uint32_t>(text.size()));
        return;
    case xh_answer::Call::kRefused:
        Refuse(call.code, call.text.c_str());
        return;
    case xh_answer::Call::kBadFormat:
        Refuse(TAERR_FORMAT, kBadFormat);
        return;
    }
}
