/*
 * Two binary jobs carry the handshake of a new connection. The touch sends a fixed 82-byte body of
 * identity and address fields; its answer is split into server time, crypto parameters, server key
 * and an optional site, which go into the peer. The shake then exports the public half of a cached
 * key pair chosen by the peer's key type and size, and its answer yields the session key that
 * marks the owner client as exchanged. A step that calls Fail leaves the later ones undone. One
 * redirect record is shared by the touches of the process.
 */
#include "taapi/TAJob_InetTouch.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <string>

#include "clib/GbkText.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAHostFinder.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/InetAnswers.h"
#include "taapi/TAWire.h"

RT_IMPLEMENT_CLASS(CTAJob_InetTouch, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_InetSSLShake, CTABinaryJob)

namespace {

using namespace ta_wire;

// The process's one question for the public address behind a kind-2 site, and its answer.
struct SiteRedirect {
    // Held whenever the three fields below are read or changed.
    std::mutex lock;
    // Set before the question goes out and left set when it fails, so a failure is not retried.
    bool asked = false;
    IPADDR16 address{};
    uint16_t port = 0;
};
// A function-local static is built on first use, by one thread only even when several touches
// arrive together.
SiteRedirect& ProcessRedirect() {
    static SiteRedirect redirect;
    return redirect;
}

// The identity values the touch sends; a client without identity sends the defaults.
struct TouchIdentity {
    // The strings are borrowed pointers, so a TouchIdentity must not outlive the identity it was
    // built from; the methods below use it only as a local.
    const char* device = "";
    const char* buildName = "";
    uint16_t clientType = 0;
    uint32_t clientVer = 0;
    uint16_t entryPoint = 0;
    uint8_t persistent = 1;
    // With this default a client without identity still goes through the negotiation step of
    // ParseAnswer, which starts at level 2.
    uint8_t encryptLv = 2;
    uint8_t weak = 1;
    uint8_t pkiType = 0;
    const char* oemName = "";

    explicit TouchIdentity(const CTAIdentity* id) {
        if (!id) return;
        device = id->GetDevice();
        buildName = id->GetBuildName();
        clientType = id->GetClientType();
        clientVer = id->GetClientVer();
        entryPoint = id->GetEntryPointID();
        persistent = id->GetPersistentFlag();
        encryptLv = id->GetEncryptLv();
        weak = id->GetWeakAlgoRirm();
        pkiType = id->GetIdealPKIType();
        oemName = id->GetOEMName();
    }
};

}  // namespace

// ---- touch ---------------------------------------------------------------------------------------

CTAJob_InetTouch::CTAJob_InetTouch() { TAPrintLog(5, "CTAJob_InetTouch(),0x%p", static_cast<void*>(this)); }

CTAJob_InetTouch::~CTAJob_InetTouch() { TAPrintLog(5, "~CTAJob_InetTouch(),0x%p", static_cast<void*>(this)); }

// The caller passes one uint32_t pointer for "ServerNow"; the value is 0 until an answer has been
// parsed.
void CTAJob_InetTouch::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "ServerNow") == 0) {
        *va_arg(args, uint32_t*) = m_nServerNow;
        return;
    }
    CTABinaryJob::_get(name, args);
}

// Once a transaction exists, an exit before SendTransaction must release it. A client that has
// already exchanged its session key is refused, since a second touch would replace the crypto
// parameters and keys of a connection in use.
void CTAJob_InetTouch::OnExecute() {
    if (m_pOwner && m_pOwner->IsSessionKeyExchanged()) {
        Fail(TAERR_REFUSED, GbkText("不允许该操作。"));
        return;
    }
    CTAPeer* peer = GetTAPeer();
    // No peer and no transaction both end as a null trans and share one error.
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, kRequest, kTABufferClass0, 0, 0) : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    TouchIdentity id(m_pOwner ? m_pOwner->GetIdentity() : nullptr);
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    // Zeroed first, so the key slot of a client without the weak flag goes out as zeros and not as
    // leftover buffer content.
    std::memset(body, 0, kBodySize);
    // Offsets in the body: device 0, local address 16, hardware address 32, build name 38, client
    // type 54, version 56, entry point 60, persistent flag 62, key text 63, encryption level 80,
    // key type 81. The last index, 81, gives the size of 82.
    CopyText(reinterpret_cast<char*>(body), 16, id.device);
    IPADDR16 local = peer->GetLocalAddress();
    std::memcpy(body + 16, local.bytes, 16);
    UINT64 mac = peer->GetMacAddress();
    // Writes the hardware address highest byte first: for 0x112233445566, i = 0 shifts by 40 and
    // gives 0x11, and i = 5 shifts by 0 and gives 0x66.
    for (int i = 0; i < 6; ++i) body[32 + i] = static_cast<BYTE>(mac >> (8 * (5 - i)));
    CopyText(reinterpret_cast<char*>(body + 38), 16, id.buildName);
    Put16(body + 54, id.clientType);
    Put32(body + 56, id.clientVer);
    Put16(body + 60, id.entryPoint);
    body[62] = id.persistent;
    char weakKey[17] = {};
    // Sixteen characters and their zero make 17 bytes, which fill offsets 63 to 79 exactly.
    if (id.weak && !clibRandomAlnumString(weakKey, 16)) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_KEY_EXCHANGE, GbkText("密钥交换失败。"));
        return;
    }
    if (id.weak) std::memcpy(body + 63, weakKey, 17);
    body[80] = id.encryptLv;
    body[81] = id.pkiType;
    peer->SetRequestBodyLength(trans->pReq, kBodySize);
    BOOL sent = SendTransaction(trans, peer, false);
    // The server enciphers with this key from now on; the request itself went out plain.
    if (sent && id.weak) peer->SetBlowfishKeyText(weakKey);
    std::memset(weakKey, 0, sizeof(weakKey));
}

// The order matters: crypto parameters, reset of the session key, signature check, and only then
// the server's public key, so a key that fails the check does not reach the peer. Each refusal has
// already called Fail when false comes back. sitePort is written only when the block has a site,
// so the caller presets it to 0.
bool CTAJob_InetTouch::ApplyNegotiation(CTAPeer* peer, const BYTE* block, int length, uint16_t* sitePort) {
    inet_answer::Negotiation n;
    if (!inet_answer::ReadNegotiation(block, length, &n)) {
        Fail(TAERR_FORMAT, GbkText("数据包格式错。"));
        return false;
    }
    const BYTE* v = n.crypto;
    const BYTE* key = n.key;
    const BYTE* signature = n.signature;
    const int keyLength = n.keyLength, signatureLength = n.signatureLength;
    if (n.hasSite) *sitePort = n.sitePort;

    std::string keyFile;
    if (m_pEngine) m_pEngine->ClusterKeyFile(m_pOwner ? m_pOwner->GetClusterId() : 0, keyFile);
    if (!peer->SetCrypto(v[0], v[1], v[2], v[3], v[4], v[5], v[6], keyFile.c_str())) {
        Fail(TAERR_REFUSED, GbkText("生成密钥对失败。"));
        return false;
    }
    // A null key of length 0 clears a session key left from an earlier exchange, which would not
    // belong to the new parameters.
    peer->ExchangeSessionKey(nullptr, 0);
    TouchIdentity id(m_pOwner ? m_pOwner->GetIdentity() : nullptr);
    // The check runs only when the client asks for it, and a missing engine counts as a failed
    // check.
    if (m_pOwner && m_pOwner->GetVerifySignOfServ()) {
        if (!(m_pEngine && m_pEngine->VerifyWithCertificate(id.oemName, key, keyLength, signature, signatureLength))) {
            Fail(TAERR_WRONG_SERVER, GbkText("错误的服务器。"));
            return false;
        }
        // Reached when the check passed although no certificate is held under this name, so the
        // log shows that the key was accepted without one.
        if (!m_pEngine->GetCertificate(id.oemName, nullptr, nullptr)) {
            TAPrintLog(2, "server key of %s taken unsigned (allow_unsigned_servers)", peer->GetConnectionText());
        }
    }
    peer->SetPeerPublicKey(key, keyLength);
    // The client's own pair is reset as well; the shake's OnExecute sets one that fits the
    // parameters just negotiated.
    peer->SetKeyPair(nullptr, nullptr);
    // An empty site text goes to the site step too: a kind-2 site without a host uses up the
    // process's one question.
    if (n.hasSite) SiteStep(peer, n.siteKind, n.site);
    return true;
}

void CTAJob_InetTouch::SiteStep(CTAPeer* peer, int kind, const std::string& text) {
    const inet_answer::Site site = inet_answer::ReadSite(text);
    const std::string& host = site.host;
    const uint16_t port = site.port;
    if (kind != 2) return;
    // The process asks once; every later kind-2 site reuses the answer (a zero address when the
    // first one failed). A second site waits while the first question is out.
    SiteRedirect& r = ProcessRedirect();
    IPADDR16 redirected{};
    uint16_t redirectedPort = 0;
    {
        std::lock_guard<std::mutex> lock(r.lock);
        // The flag is set and the question asked under one lock, so two touches cannot both find
        // it unset.
        if (!r.asked) {
            r.asked = true;
            if (host.empty() || !QueryHostRedirect(m_pEngine, m_pOwner, host.c_str(), port, &r.address, &r.port)) {
                // Clears whatever a failed query may have written to its outputs.
                r.address = IPADDR16{};
                r.port = 0;
            }
        }
        // Copied out under the lock so that the peer is updated without holding it.
        redirected = r.address;
        redirectedPort = r.port;
    }
    if (clibIsPublicIPAddr(redirected)) peer->SetAddress3(redirected, redirectedPort);
}

// Takes the same lock, so it waits for a question still out. A peer that already got the address
// keeps it.
void CTAJob_InetTouch::ForgetSiteRedirectForTesting() {
    SiteRedirect& r = ProcessRedirect();
    std::lock_guard<std::mutex> lock(r.lock);
    r.asked = false;
    r.address = IPADDR16{};
    r.port = 0;
}

// The base class collects the answer first; until it is complete and free of errors this method
// leaves nothing behind. Then come the server time, the negotiation and the address seen by the
// server.
void CTAJob_InetTouch::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    if (GetErrType() != 0 || !m_bAnswerComplete) return;
    const BYTE* body = GetBody();
    const int length = static_cast<int>(GetBodyLength());
    if (!body || length <= 0) {
        clibReportVerify(__FILE__, __LINE__, "ansp != NULL");
        Fail(TAERR_FORMAT, GbkText("数据包格式错。"));
        return;
    }
    const inet_answer::Touch touch = inet_answer::ReadTouch(body, length);
    m_nServerNow = touch.serverNow;
    const BYTE* block = touch.block;
    const int blockLength = touch.blockLength;
    const bool negotiated = touch.negotiated;
    TouchIdentity id(m_pOwner ? m_pOwner->GetIdentity() : nullptr);
    uint16_t sitePort = 0;
    // Below level 2 the negotiation block is not applied and sitePort stays 0, yet a missing block
    // still fails the job at the end.
    if (id.encryptLv >= 2 && negotiated && !ApplyNegotiation(peer, block, blockLength, &sitePort)) return;
    IPADDR16 seen{};
    // seen is all zeros here and serves as the value to compare with: the first 16 body bytes are
    // taken only while the peer has no second address, so one set earlier is kept.
    if (length >= 16 && std::memcmp(peer->GetAddress2().bytes, seen.bytes, 16) == 0) {
        std::memcpy(seen.bytes, body, 16);
        peer->SetAddress2(seen, sitePort);
    }
    // Comes last, so the server time and the seen address are stored even when the job fails for
    // want of a negotiation.
    if (!negotiated) Fail(TAERR_FORMAT, GbkText("数据包格式错。"));
}

// ---- key exchange --------------------------------------------------------------------------------

CTAJob_InetSSLShake::CTAJob_InetSSLShake() { TAPrintLog(5, "CTAJob_InetSSLShake(),0x%p", static_cast<void*>(this)); }

CTAJob_InetSSLShake::~CTAJob_InetSSLShake() {
    TAPrintLog(5, "~CTAJob_InetSSLShake(),0x%p", static_cast<void*>(this));
}

// Below level 2 there is no session key to agree on: the job succeeds without sending and without
// marking the client as exchanged.
void CTAJob_InetSSLShake::OnExecute() {
    if (IdentityEncryptLevel() < 2) {
        CompleteOK("%s", "");
        return;
    }
    CTAPeer* peer = GetTAPeer();
    SKEPTRANS* trans = peer ? peer->CreateTransaction(0, kRequest, kTABufferClass3, 0, 1) : nullptr;
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    std::vector<BYTE> publicKey(SKEP_PUBLIC_KEY_ROOM), privateKey(SKEP_PRIVATE_KEY_ROOM);
    if (!GetModel()->GetCachedKeyPair(peer->GetKeyType(), peer->GetKeySizeIndex(), publicKey.data(),
                                      privateKey.data())) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_REFUSED, GbkText("生成密钥对失败。"));
        return;
    }
    // The pair must be in the peer before ExportPublicKey, which is asked of the peer and not
    // given the local buffers.
    peer->SetKeyPair(publicKey.data(), privateKey.data());
    std::fill(privateKey.begin(), privateKey.end(), 0);
    std::vector<BYTE> exported(8192), seal(1024);
    // The sizes go in as the room of each buffer and are then used as the lengths written.
    uint16_t exportedSize = static_cast<uint16_t>(exported.size()), sealSize = static_cast<uint16_t>(seal.size());
    if (!peer->ExportPublicKey(exported.data(), &exportedSize, seal.data(), &sealSize)) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_KEY_EXCHANGE, GbkText("密钥交换失败。"));
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    // A 140-byte key with a 128-byte seal gives a keyBlock of 1 + 2 + 140 + 2 + 128 = 273 and a
    // total of 1 + 2 + 273 + 2 + 16 = 294.
    const int keyBlock = 1 + 2 + exportedSize + 2 + sealSize;
    const int total = 1 + 2 + keyBlock + 2 + 16;
    // Tested before the first byte is written; a body that would fill the room exactly is refused
    // too.
    if (total >= std::min(room, kTAMaxBody)) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_KEY_EXCHANGE, GbkText("密钥交换失败。"));
        return;
    }
    int at = 0;
    body[at++] = 0;
    Put16(body + at, static_cast<uint32_t>(keyBlock));
    at += 2;
    body[at++] = static_cast<BYTE>(peer->GetKeyType());
    Put16(body + at, exportedSize);
    at += 2;
    std::memcpy(body + at, exported.data(), exportedSize);
    at += exportedSize;
    Put16(body + at, sealSize);
    at += 2;
    std::memcpy(body + at, seal.data(), sealSize);
    at += sealSize;
    Put16(body + at, 16);
    at += 2;
    uint16_t port = 0;
    IPADDR16 address = peer->GetPublicAddress(&port);
    std::memcpy(body + at, address.bytes, 16);
    at += 16;
    // at has reached total here; a field added above must be counted in both sums.
    peer->SetRequestBodyLength(trans->pReq, at);
    SendTransaction(trans, peer, false);
}

void CTAJob_InetSSLShake::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    if (GetErrType() != 0 || !m_bAnswerComplete) return;
    const BYTE* body = GetBody();
    const int length = static_cast<int>(GetBodyLength());
    if (!body || length <= 0) {
        clibReportVerify(__FILE__, __LINE__, "ansp!=NULL");
        Fail(TAERR_FORMAT, GbkText("数据包格式错。"));
        return;
    }
    const BYTE* key = nullptr;
    int keyLength = 0;
    if (!inet_answer::ReadShakeKey(body, length, &key, &keyLength)) {
        Fail(TAERR_FORMAT, GbkText("数据包格式错。"));
        return;
    }
    // An empty key would clear the session key and still mark the client as exchanged, so it is
    // refused like a key that does not decipher; so is one longer than any enciphered key.
    BOOL installed = FALSE;
    if (keyLength > 0 && keyLength <= 512) {
        BYTE buffer[512 + 256] = {};
        std::memcpy(buffer, key, static_cast<size_t>(keyLength));
        // Both tests are needed: the call must succeed and the peer must really hold a key
        // afterwards.
        installed = peer->ExchangeSessionKey(buffer, keyLength) && peer->HasSessionKey();
        std::memset(buffer, 0, sizeof(buffer));
    }
    if (!installed) {
        // No session key, no secure requests: they must not fall back to the Blowfish key.
        clibReportVerify(__FILE__, __LINE__, "pPeer->ExchangeSessionKey(pEncrypedSessionKey,(WORD)cbEncrypedSessionKey)");
        peer->SetSessionKeyRefused(true);
        Fail(TAERR_KEY_EXCHANGE, GbkText("密钥交换失败。"));
        return;
    }
    // Lifts a refusal left by an earlier failed exchange before the client is marked as exchanged.
    peer->SetSessionKeyRefused(false);
    if (m_pOwner) m_pOwner->SetSessionKeyExchanged(true);
}
