/*
 * Carries the engine's requests as HTTP POST messages whose content starts with a fixed binary
 * head, followed by text. WriteRequest builds them for the loader and the heartbeat, putting in
 * the session id and separator stored through _set. A loader answer puts the peer back on the
 * default key. The key exchange then has a fixed order: SetServerKey stores the server's public
 * key, MakeClientKey sends ours sealed with it, and SetSessionKey opens the session key with our
 * private key. These keys live in the peer, not in the client. A failed heartbeat is reported by
 * starting a keep-alive job.
 */
#include "tcapi/TAClient5XH.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "clib/GbkText.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "crypto/HexText.h"
#include "crypto/THashRender.h"
#include "crypto/TPKI.h"
#include "platform/sys/Settings.h"
#include "skep/SkepCliModel.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TACluster.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

RT_IMPLEMENT_CLASS(CTAIdentity5XH, CTAIdentity)
RT_IMPLEMENT_CLASS(CTAJob_5xhKeepAlive, CTAJob_Null)
RT_IMPLEMENT_CLASS(CTAClient5XH, CTAClient)

namespace {

using namespace ta_wire;

// Also serves as the loader's path when SSL balancing is off.
constexpr const char* kHeartbeatPath = "/Trade.dll?FUNCTYPE=0&FUNCID=0";
constexpr const char* kBalancePath = "/Session.dll?CMD=sslbalance";
// The key text the default Triple-DES key comes from is the setting CDes3 reads.
constexpr int kDes3Mode = 3;

// The answer body of an HTTP fragment, or false when the head's lengths pass its bytes.
bool AnswerBody(CTAPeer* peer, SKEPMSG* answer, const BYTE** body, int* length) {
    // The outputs are cleared before the call, so a caller that ignores the result, as the
    // heartbeat handler does, sees null and 0.
    const BYTE* option = nullptr;
    int optionLength = 0;
    *body = nullptr;
    *length = 0;
    return peer && answer && peer->GetAnswerBuffers(answer, &option, &optionLength, body, length);
}

// The text of an answer from the binary head on, cut at its first zero and at the text limit.
std::string AnswerText(const BYTE* body, int length) {
    // An answer no longer than the binary head has no text and gives an empty string. The search
    // for the zero is bounded by the bytes present, so an unterminated text is not read past its
    // end.
    if (!body || length <= CTAClient5XH::kBinaryHead) return {};
    const auto* text = reinterpret_cast<const char*>(body + CTAClient5XH::kBinaryHead);
    const size_t room = static_cast<size_t>(std::min(length - CTAClient5XH::kBinaryHead, CTAClient5XH::kTextLimit));
    return std::string(text, ::strnlen(text, room));
}

}  // namespace

CTAIdentity5XH::CTAIdentity5XH() { TAPrintLog(5, "CTAIdentity5XH(),0x%p", static_cast<void*>(this)); }

CTAIdentity5XH::~CTAIdentity5XH() { TAPrintLog(5, "~CTAIdentity5XH(),0x%p", static_cast<void*>(this)); }

CTAJob_5xhKeepAlive::CTAJob_5xhKeepAlive() { TAPrintLog(5, "CTAJob_5xhKeepAlive(),0x%p", static_cast<void*>(this)); }

CTAJob_5xhKeepAlive::~CTAJob_5xhKeepAlive() {
    TAPrintLog(5, "~CTAJob_5xhKeepAlive(),0x%p", static_cast<void*>(this));
}

CTAClient5XH::CTAClient5XH() {
    m_pIdentityClass = RTCLASS(CTAIdentity5XH);
    m_nFamily = 14000;
    m_nFamilyValue = 4;
    m_cHeadVersion = 14;
    TAPrintLog(5, "CTAClient5XH(),0x%p", static_cast<void*>(this));
}

CTAClient5XH::~CTAClient5XH() { TAPrintLog(5, "~CTAClient5XH(),0x%p", static_cast<void*>(this)); }

int CTAClient5XH::_set(const char* name, va_list args) {
    // The base is called with the lock held. The mutex is recursive, so code running there on the
    // same thread may call back into the locking getters without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!name) return CTAClient::_set(name, args);
    if (std::strcmp(name, "SessionID") == 0) {
        // The caller must pass a full 64-bit value; a plain int in the argument list would be
        // misread.
        m_qwSessionID = va_arg(args, uint64_t);
    } else if (std::strcmp(name, "BranchID") == 0) {
        m_dwBranchID = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "HttpReqIP") == 0) {
        const char* text = va_arg(args, const char*);
        m_strRequestIP = text ? text : "";
    } else if (std::strcmp(name, "HttpReqMAC") == 0) {
        const char* text = va_arg(args, const char*);
        m_strRequestMAC = text ? text : "";
    } else if (std::strcmp(name, "Separator") == 0) {
        m_cSeparator = static_cast<char>(va_arg(args, int));
    } else {
        return CTAClient::_set(name, args);
    }
    return 0;
}

void CTAClient5XH::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTAClient5XH::_get, %s", name ? name : "");
    // The numbers are atomics and are read without the lock; the two texts go through getters that
    // take it.
    if (name && std::strcmp(name, "SessionID") == 0) {
        *va_arg(args, uint64_t*) = m_qwSessionID.load();
    } else if (name && std::strcmp(name, "BranchID") == 0) {
        *va_arg(args, uint32_t*) = m_dwBranchID.load();
    } else if (name && std::strcmp(name, "Separator") == 0) {
        *va_arg(args, int*) = m_cSeparator.load();
    } else if (name && (std::strcmp(name, "HttpReqIP") == 0 || std::strcmp(name, "HttpReqMAC") == 0)) {
        // On entry *length is the buffer's size, on return the number of bytes copied: an
        // 11-character text with *length 8 copies 8 bytes and leaves 8. A null pointer or negative
        // size changes nothing.
        char* buffer = va_arg(args, char*);
        int* length = va_arg(args, int*);
        const std::string text = std::strcmp(name, "HttpReqIP") == 0 ? GetRequestIP() : GetRequestMAC();
        if (!buffer || !length || *length < 0) return;
        // The caller's length bounds the copy; no terminator is added.
        const int n = std::min(*length, static_cast<int>(text.size()));
        std::memcpy(buffer, text.data(), static_cast<size_t>(n));
        *length = n;
    } else {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        CTAClient::_get(name, args);
    }
}

std::string CTAClient5XH::GetRequestIP() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The copy is made while the lock is held, so the result stays valid when another thread sets
    // a new text.
    return std::string(m_strRequestIP);
}

std::string CTAClient5XH::GetRequestMAC() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return std::string(m_strRequestMAC);
}

std::string CTAClient5XH::WithSeparator(const char* format) const {
    // Formats are written with '|' and adapted here: with ';' as separator, "%c|%d" becomes
    // "%c;%d". The separator is loaded for each character replaced.
    std::string text(format);
    for (char& c : text) {
        if (c == '|') c = m_cSeparator.load();
    }
    return text;
}

// ---- requests --------------------------------------------------------------------------------------

BOOL CTAClient5XH::WriteRequest(CTAPeer* peer, SKEPTRANS* trans, const char* path, const BYTE* body, int length,
                                int reserve) {
    // On FALSE the transaction still belongs to the caller, which has to release it.
    if (!peer || !trans || length < 0) return FALSE;
    BYTE *option = nullptr, *out = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &out, &room);
    room = std::min(room, kTAMaxBody);
    // Content-Length counts the binary head as well as the body, so a request without a body still
    // announces kBinaryHead bytes.
    const int head = std::snprintf(reinterpret_cast<char*>(out), static_cast<size_t>(room),
                                   "POST %s HTTP/1.1\r\nHOST:%s:%d\r\nConnection:%s\r\nContent-Length:%d\r\n\r\n", path,
                                   peer->GetHostText(), peer->GetHostPort(), m_bKeepAlive ? "Keep-Alive" : "Close",
                                   kBinaryHead + length);
    // snprintf returns the length the full text needs, even when it was cut, so this one test also
    // catches a truncated header. The reserve is spare room that must exist after the message but
    // is not counted in its length: with no body and a reserve of kBinaryHead, twice kBinaryHead
    // must fit behind the header text.
    if (head < 0 || head + kBinaryHead + length + reserve > room) return FALSE;
    BYTE* binary = out + head;
    // Clearing starts at the header text's terminating zero, so the binary head follows the blank
    // line directly.
    std::memset(binary, 0, kBinaryHead);
    binary[1] = 1;
    binary[3] = 1;
    // The fields adjoin: the transaction id fills bytes 5 to 8, the session id 9 to 16, and the
    // separator sits at 17.
    Put32(binary + 5, trans->dwTransId);
    Put64(binary + 9, m_qwSessionID.load());
    binary[17] = static_cast<BYTE>(m_cSeparator.load());
    // The body may be null when its length is 0, as in the loader and heartbeat requests.
    if (length > 0) std::memcpy(binary + kBinaryHead, body, static_cast<size_t>(length));
    return peer->SetRequestBodyLength(trans->pReq, head + kBinaryHead + length);
}

const char* CTAClient5XH::LoaderPath() {
    CTAEngine* engine = GetEngine();
    CTACluster* cluster = GetCluster();
    // Either the engine's setting or the cluster's own flag is enough. A missing engine or cluster
    // counts as off.
    const bool ssl = (engine && engine->Config().bSSLBalance) || (cluster && cluster->m_bSSLBalance);
    return ssl ? kBalancePath : kHeartbeatPath;
}

// No balance request is offered in this family; load figures can come from the loader answer
// instead.
BOOL CTAClient5XH::BalanceRequestBuilder(BYTE*, int, const IPADDR16&, UINT64, uint16_t*, int*) { return FALSE; }

BOOL CTAClient5XH::BalanceAnswerHandler(const BYTE*, int, FINDINFO*) { return FALSE; }

SKEPTRANS* CTAClient5XH::LoaderRequestBuilder(CTAPeer* peer, int user) {
    TAPrintLog(5, "CTAClient5XH::LoaderRequestBuilderAS,0x%p", static_cast<void*>(this));
    SKEPTRANS* trans = peer ? peer->CreateTransaction(user, kFamilyRequest, kTABufferClass0, 0, 0) : nullptr;
    // A request that does not fit is given back to the peer, so the caller gets either a complete
    // transaction or null.
    if (trans && !WriteRequest(peer, trans, LoaderPath(), nullptr, 0, kBinaryHead)) {
        peer->ReleaseTransaction(trans);
        return nullptr;
    }
    return trans;
}

BOOL CTAClient5XH::LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) {
    if (!candidate) return FALSE;
    // These values stand when SSL balancing is off: the answer is then not read, and the site
    // counts as reachable with load 0 of 100.
    candidate->success = true;
    std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", GbkText("服务器连接正常。"));
    candidate->current = 0;
    candidate->maximum = 100;
    candidate->extraDelay = 100;
    candidate->excluded = false;
    if (peer) {
        // Bodies go under the default key until the shake brings the session key.
        peer->SetDesKey(nullptr, kDes3Mode);
        peer->SetKeyPair(nullptr, nullptr);
    }
    CTAEngine* engine = GetEngine();
    if (!engine || !engine->Config().bSSLBalance) return TRUE;

    // The candidate is turned into a failure up front, so the exits below need to supply only
    // their text; success is restored at the very end.
    candidate->success = false;
    candidate->errType = SKEPJOB_ERRT_ENGINE;
    candidate->errCode = TAERR_UNPACK;
    auto fail = [&](const char* text) {
        std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", text);
        return FALSE;
    };
    const BYTE* body = nullptr;
    int length = 0;
    // The checks go from short to long: each byte is read only after the length is known to cover
    // it, and the text is parsed last.
    if (!AnswerBody(peer, answer, &body, &length) || length <= 0) return fail(GbkText("数据包格式错。"));
    if (body[0] != 0) return fail(GbkText("协议数据错误。"));
    if (length > 3 && body[3] == 1) return fail(GbkText("数据包不支持"));
    if (length <= 22) return fail(GbkText("数据包格式错。"));
    const std::string text = AnswerText(body, length);
    char code = 0;
    int number = -1, now = 0, max = 0;
    // With '|' as separator, "I|0|now=20&max=200" fills four values and passes with load 20 of
    // 200. "E|5|busy" stops after two and fails. A full match with another letter or a non-zero
    // number fails as well.
    if (std::sscanf(text.c_str(), WithSeparator("%c|%d|now=%d&max=%d").c_str(), &code, &number, &now, &max) != 4 ||
        code != 'I' || number != 0)
        return fail(GbkText("SSLBalance错误"));
    candidate->success = true;
    candidate->errType = 0;
    candidate->errCode = 0;
    std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", GbkText("服务器连接正常。"));
    candidate->current = static_cast<uint32_t>(now);
    candidate->maximum = static_cast<uint32_t>(max);
    return TRUE;
}

SKEPTRANS* CTAClient5XH::HeartBeatRequestBuilder(CTAPeer* peer, int user) {
    TAPrintLog(5, "CTAClient5XH::HeartBeatRequestBuilder,0x%p", static_cast<void*>(this));
    SKEPTRANS* trans = peer ? peer->CreateTransaction(user, kFamilyRequest, kTABufferClass0, 0, 0) : nullptr;
    // Unlike the loader, the heartbeat keeps this path whether or not SSL balancing is on.
    if (trans && !WriteRequest(peer, trans, kHeartbeatPath, nullptr, 0, kBinaryHead)) {
        peer->ReleaseTransaction(trans);
        return nullptr;
    }
    return trans;
}

BOOL CTAClient5XH::HeartBeatAnswerHandler(CTAPeer* peer, SKEPMSG* answer) {
    const BYTE* body = nullptr;
    int length = 0;
    AnswerBody(peer, answer, &body, &length);
    char code = 0;
    int number = 0;
    // One buffer per thread keeps this large array off the stack. It survives between calls, so
    // its first byte is cleared each time. The scan below writes up to 4095 characters and a zero,
    // so kTextLimit must not fall below 4096.
    static thread_local char rest[kTextLimit];
    rest[0] = '\0';
    int scanned = 0;
    if (body && length > 19 && body[0] == 0) {
        const std::string text = AnswerText(body, length);
        // "I|0" scans two values and ends the handler as a good heartbeat. "E|7|timeout" scans
        // three, and 7 and "timeout" travel on to the keep-alive job.
        scanned = std::sscanf(text.c_str(), "%c|%d|%4095s", &code, &number, rest);
        if (scanned >= 2 && code == 'I' && number == 0) return TRUE;
    }
    // Without an engine, a registered job class or a created object there is nobody to tell, and
    // the handler still returns TRUE.
    CTAEngine* engine = GetEngine();
    const RTCLASS* cls = engine ? engine->FindJobClass("CTAJob_5xhKeepAlive") : nullptr;
    CRTObject* object = cls ? engine->CreateObject(this, cls, 0, 0, nullptr) : nullptr;
    auto* job = dynamic_cast<CTAJob*>(object);
    if (!job) {
        // An object that is not a job cannot be released through the job interface, so the engine
        // destroys it.
        if (object) engine->DestroyObject(object);
        return TRUE;
    }
    // Fewer than two scanned values means the answer was absent, too short, marked by a non-zero
    // first byte or not in the expected form; it is reported as a format error.
    if (scanned >= 2) {
        job->ToIJob()->Set("ErrCode", static_cast<uint32_t>(number));
        // The job gets at most 1023 characters of the server's text.
        rest[1023] = '\0';
        job->ToIJob()->Set("ErrInfo", rest);
    } else {
        job->ToIJob()->Set("ErrCode", static_cast<uint32_t>(TAERR_FORMAT));
        job->ToIJob()->Set("ErrInfo", "Alive");
    }
    job->ToIJob()->Execute();
    // This gives up the handler's hold on the job, so it must not be touched afterwards.
    job->ToIJob()->Release();
    return TRUE;
}

SKEPTRANS* CTAClient5XH::CloseRequestBuilder(CTAPeer*, int) { return nullptr; }

BOOL CTAClient5XH::CloseAnswerHandler(CTAPeer*, SKEPMSG*) { return TRUE; }

// ---- keys ------------------------------------------------------------------------------------------

int CTAClient5XH::Des3PaddedLength(CTAPeer* peer, int length) {
    const int unit = peer ? peer->GetDesKeyLength() : 0;
    if (unit <= 0 || length < 0) return 0;
    // Rounds up to whole units: with a unit of 8, 13 gives 20 / 8 * 8 = 16, while 16 stays 16. A
    // result of 0 stands for an empty input, a negative length or a peer without a key length.
    return (length + unit - 1) / unit * unit;
}

BOOL CTAClient5XH::Des3Encrypt(CTAPeer* peer, BYTE* data, int length) {
    // The last argument picks the direction; Des3Decrypt makes the same call with false. There is
    // no separate output buffer, so data is overwritten.
    return peer && peer->DesCryptUnits(data, length, true);
}

BOOL CTAClient5XH::Des3Decrypt(CTAPeer* peer, BYTE* data, int length) {
    return peer && peer->DesCryptUnits(data, length, false);
}

BOOL CTAClient5XH::SetServerKey(CTAPeer* peer, int keyType, int keyBits, const char* keyText, bool* wrongServer) {
    // Cleared first, so that true afterwards means one thing: the key was readable but did not
    // match the pinned one. Other failures leave it false.
    if (wrongServer) *wrongServer = false;
    const int index = TPKI::GetKeyBitsIndex(keyType, keyBits);
    if (!peer || index < 0 || !keyText) return FALSE;
    char base64[512];
    const int textLength = clibFormUrlDecode(keyText, base64, static_cast<int>(sizeof(base64)));
    // The length must stay below the buffer size because the terminating zero is written at that
    // index.
    if (!(textLength > 0 && static_cast<size_t>(textLength) < sizeof(base64))) {
        clibReportVerify(__FILE__, __LINE__, "cbBase64Key>0&&(size_t)cbBase64Key<sizeof(szBase64Key)");
        return FALSE;
    }
    base64[textLength] = '\0';
    BYTE key[1024];
    const int keyLength = clibBase64Decode(base64, key, static_cast<int>(sizeof(key)));
    if (keyLength <= 0) {
        clibReportVerify(__FILE__, __LINE__, "cbSvrPubKey>0");
        return FALSE;
    }
    // A cluster may pin its gateway's key; any other key is another server.
    char setting[64];
    std::snprintf(setting, sizeof(setting), "Tokens.5xh_server_key_sha256.%u", GetClusterId());
    const std::string pinned = sys::Settings::shared().text(setting, "");
    if (!pinned.empty()) {
        uint8_t digest[32];
        // The digest covers the decoded key bytes, not the base64 text. Its 32 bytes make 64 hex
        // digits, compared without regard to case.
        THashRender::Digest(5, key, static_cast<size_t>(keyLength), digest);
        if (strcasecmp(crypto_detail::ToHex(digest, sizeof(digest), false).c_str(), pinned.c_str()) != 0) {
            if (wrongServer) *wrongServer = true;
            return FALSE;
        }
    }
    // Only the key type and size index are new; the peer's present cipher, option and digest
    // values are passed back so that they are kept. The failures above return before this point,
    // so a refused key leaves the peer as it was.
    peer->SetCrypto(keyType, index, peer->GetSessionCipher(), peer->GetCryptoOption(), peer->GetDigestPlain(),
                    peer->GetDigestCipher(), peer->GetDigestAlgorithm(), nullptr);
    peer->SetPeerPublicKey(key, keyLength);
    peer->SetKeyPair(nullptr, nullptr);
    return TRUE;
}

BOOL CTAClient5XH::MakeClientKey(CTAPeer* peer, char* out, int size) {
    CSkepCliModel* model = peer ? peer->GetModel() : nullptr;
    // SetServerKey must have run before: the key type, size index and server key used below are
    // read from the peer.
    if (!model || !out || size <= 0) return FALSE;
    std::vector<BYTE> publicKey(SKEP_PUBLIC_KEY_ROOM), privateKey(SKEP_PRIVATE_KEY_ROOM);
    const int type = peer->GetKeyType(), index = peer->GetKeySizeIndex();
    BOOL ok = model->GetCachedKeyPair(type, index, publicKey.data(), privateKey.data()) &&
              peer->SetKeyPair(publicKey.data(), privateKey.data());
    // The local copy of the private key is wiped before the result is tested, so this happens on
    // failure too; the peer has been given the pair by then.
    std::fill(privateKey.begin(), privateKey.end(), 0);
    if (!ok) return FALSE;
    const int keySize = TPKI::GetKeySize(type, index, true);
    if (keySize <= 0 || keySize > SKEP_PUBLIC_KEY_ROOM) return FALSE;
    // The buffer first holds the public key as base64 text and is then encrypted in place. It is
    // far larger than that text because the encrypted form is longer.
    std::vector<BYTE> sealed(8192, 0);
    const int textLength = clibBase64Encode(publicKey.data(), keySize, reinterpret_cast<char*>(sealed.data()),
                                            static_cast<int>(sealed.size()));
    if (textLength <= 0) return FALSE;
    const int sealedLength = peer->PeerPublicEncrypt(sealed.data(), textLength, static_cast<int>(sealed.size()));
    if (sealedLength <= 0) {
        clibReportVerify(__FILE__, __LINE__, "cbTemp>0");
        return FALSE;
    }
    // Base64 turns 3 bytes into 4 characters, and the 8 extra cover padding and the terminating
    // zero: 256 bytes need 344 + 1, and 256 * 4 / 3 + 8 gives 349.
    std::vector<char> base64(static_cast<size_t>(sealedLength) * 4 / 3 + 8);
    if (clibBase64Encode(sealed.data(), sealedLength, base64.data(), static_cast<int>(base64.size())) <= 0) return FALSE;
    // The encoding is layered: base64 of the public key, encrypted, base64 again, then
    // URL-encoded. The receiver has to undo it in reverse order.
    return clibUrlEncode(base64.data(), out, size) > 0 ? TRUE : FALSE;
}

BOOL CTAClient5XH::SetSessionKey(CTAPeer* peer, const char* keyText) {
    if (!peer || !keyText) return FALSE;
    char base64[4096];
    const int textLength = clibFormUrlDecode(keyText, base64, static_cast<int>(sizeof(base64)));
    if (!(textLength > 0 && static_cast<size_t>(textLength) < sizeof(base64))) {
        clibReportVerify(__FILE__, __LINE__, "cbBase64Key>0&&(size_t)cbBase64Key<sizeof(szBase64Key)");
        return FALSE;
    }
    base64[textLength] = '\0';
    std::vector<BYTE> key(4096, 0);
    // One byte is held back here and in the decryption, so a result of 4095 bytes still leaves
    // index 4095 for the terminating zero.
    const int keyLength = clibBase64Decode(base64, key.data(), static_cast<int>(key.size()) - 1);
    if (keyLength <= 0) {
        clibReportVerify(__FILE__, __LINE__, "cbDes3Key>0");
        return FALSE;
    }
    // This needs the private key that MakeClientKey stored in the peer; clearing the pair in
    // between would leave nothing to decrypt with.
    const int plain = peer->PrivateDecrypt(key.data(), keyLength, static_cast<int>(key.size()) - 1);
    if (plain <= 0) return FALSE;
    // SetDesKey takes the key as text without a length, so it must end in a zero.
    key[static_cast<size_t>(plain)] = 0;
    const BOOL set = peer->SetDesKey(reinterpret_cast<const char*>(key.data()), kDes3Mode);
    // The plain key is wiped once the peer has it, which is why the result is saved before
    // returning.
    std::fill(key.begin(), key.end(), 0);
    return set;
}
