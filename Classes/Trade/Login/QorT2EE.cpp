/*
 * Does the client's half of an RSA key exchange: it makes a key pair, answers a server's key
 * record with its own, and later opens the key text sent back. The coders in t2ee carry bytes to
 * wire text and back, and give nothing when a conversion fails. GetSecrityKey has to run first,
 * because GetDeskey deciphers with the private record that call left in the object. Another
 * GetSecrityKey replaces that record, so only the last pair can open an answer.
 */
#include "Classes/Trade/Login/QorT2EE.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>

#include "clib/clibText.h"
#include "crypto/TPKI.h"

namespace t2ee {

std::optional<std::string> base64(const uint8_t* bytes, size_t length) {
    std::string out(QorT2EE::kBufferSize, '\0');
    const int n = clibBase64Encode(bytes, static_cast<int>(length), out.data(), static_cast<int>(out.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> unbase64(const std::string& text) {
    std::vector<uint8_t> out(QorT2EE::kBufferSize + 1);
    const int n = clibBase64Decode(text.c_str(), out.data(), static_cast<int>(out.size()));
    // The buffer has one byte more than the limit, and the length is checked against the limit: a
    // decoded length of 1024 passes, 1025 gives nothing.
    if (n < 0 || static_cast<size_t>(n) > QorT2EE::kBufferSize) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::vector<uint8_t>> unwrap(const std::string& text) {
    std::string plain(QorT2EE::kBufferSize, '\0');
    const int n = clibFormUrlDecode(text.c_str(), plain.data(), static_cast<int>(plain.size()));
    if (n < 0) return std::nullopt;
    plain.resize(static_cast<size_t>(n));
    return unbase64(plain);
}

std::optional<std::string> wrap(const uint8_t* bytes, size_t length) {
    auto text = base64(bytes, length);
    if (!text) return std::nullopt;
    std::string out(QorT2EE::kBufferSize, '\0');
    const int n = clibUrlEncode(text->c_str(), out.data(), static_cast<int>(out.size()));
    if (n < 0) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace t2ee

QorT2EE::~QorT2EE() { wipe(); }

void QorT2EE::wipe() {
    // The bytes must be overwritten before clear(), which only sets the size to zero and leaves
    // them in memory. The empty vector then tells GetDeskey that there is no pair.
    if (!m_clientPriv.empty()) OPENSSL_cleanse(m_clientPriv.data(), m_clientPriv.size());
    m_clientPriv.clear();
    m_clientPub.clear();
}

// An unlisted size falls to 512 and is not rounded to a near one: 1024 gives 1024, but 2048 gives
// 512.
int QorT2EE::keyBits(int type) {
    switch (type) {
    case 128:
    case 256:
    case 512:
    case 768:
    case 1024: return type;
    default: return 512;
    }
}

std::string QorT2EE::fingerprint(const uint8_t* record, size_t length) {
    uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256(record, length, digest);
    std::string hex;
    char two[3];
    for (uint8_t b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

std::optional<std::string> QorT2EE::GetSecrityKey(int type, const std::string& serverKeyText,
                                                  const std::vector<std::string>& pins) {
    wipe();
    auto server = t2ee::unwrap(serverKeyText);
    if (!server || server->size() < kRecordSize) return std::nullopt;
    // Bytes after the record are dropped before the fingerprint is taken, so the pin check and the
    // encryption see the same 260 bytes.
    server->resize(kRecordSize);
    if (!pins.empty()) {
        const std::string mine = fingerprint(server->data(), server->size());
        if (std::find(pins.begin(), pins.end(), mine) == pins.end()) return std::nullopt;
    }

    m_clientPub.assign(TPKI::kPublicKeyRoom, 0);
    m_clientPriv.assign(TPKI::kPrivateKeyRoom, 0);
    if (!TPKI::GenerateDefaultKeyPair(m_clientPub, m_clientPriv, kKeyRSA, keyBits(type))) {
        wipe();
        return std::nullopt;
    }
    m_clientPub.resize(kRecordSize);

    auto mine = t2ee::base64(m_clientPub.data(), m_clientPub.size());
    if (!mine) return std::nullopt;
    // PublicEncrypt writes its result over its input, so the text is copied into a zeroed buffer
    // of full size, which leaves room for a result longer than the text.
    std::vector<uint8_t> block(kBufferSize, 0);
    std::copy(mine->begin(), mine->end(), block.begin());
    const int sealed = TPKI::PublicEncrypt(kKeyRSA, block.data(), mine->size(), block.size(), *server);
    if (sealed <= 0) return std::nullopt;
    return t2ee::wrap(block.data(), static_cast<size_t>(sealed));
}

std::optional<std::string> QorT2EE::GetDeskey(const std::string& keyText) const {
    if (m_clientPriv.empty()) return std::nullopt;
    auto sealed = t2ee::unwrap(keyText);
    if (!sealed || sealed->empty()) return std::nullopt;
    const int n = TPKI::PrivateDecrypt(kKeyRSA, sealed->data(), sealed->size(), sealed->size(), m_clientPriv);
    if (n <= 0) return std::nullopt;
    std::string key(reinterpret_cast<const char*>(sealed->data()), static_cast<size_t>(n));
    // The decryption ran in place, so this buffer holds the plain key as well.
    OPENSSL_cleanse(sealed->data(), sealed->size());
    // The key is a text: it ends at its first zero byte.
    key.resize(std::min(key.size(), key.find('\0')));
    // A text whose first byte is zero has been cut to nothing, which counts as a failure.
    if (key.empty()) return std::nullopt;
    return key;
}
