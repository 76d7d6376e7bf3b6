#pragma once
// The key work of the trade-link key exchange. The server offers its RSA public-key record (base64,
// then percent-encoded) and the size of the pair the client is to make; the client answers with
// its own public-key record, base64-encoded, enciphered under the server's key in raw RSA blocks,
// base64-encoded and percent-encoded; the server sends the new trade-cipher key back the same way
// under the client's key.
//
// Each exchange object owns its key pair, so a second exchange cannot spoil the first. The
// private record is wiped when it is replaced or dropped. Every text from the server is checked:
// an unusable one gives nothing, never a partial key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QorT2EE {
public:
    static constexpr size_t kRecordSize = 260;  // public-key record of keys up to 1024 bits
    static constexpr size_t kBufferSize = 1024; // every text and block of the exchange fits here

    QorT2EE() = default;
    ~QorT2EE();
    QorT2EE(const QorT2EE&) = delete;
    QorT2EE& operator=(const QorT2EE&) = delete;

    // The bits of the pair the client makes for a "type=" value: 128, 256, 512, 768 or 1024, any
    // other value 512.
    static int keyBits(int type);

    // GetSecrityKey:pubkey: — a fresh pair of keyBits(type) bits and the client's answer text;
    // nothing when the server's key text is not a usable public-key record or does not match the
    // pinned fingerprints (`pins`: SHA-256 of the record, lower-case hex; empty: any key).
    std::optional<std::string> GetSecrityKey(int type, const std::string& serverKeyText,
                                             const std::vector<std::string>& pins = {});
    // GetDeskey: — the key text the server sent under this object's public key; nothing when it
    // does not decipher.
    std::optional<std::string> GetDeskey(const std::string& keyText) const;

    // The SHA-256 of a public-key record as lower-case hex.
    static std::string fingerprint(const uint8_t* record, size_t length);

    // For tests and the fake server: the client's public record of the last pair.
    const std::vector<uint8_t>& clientPublicRecord() const { return m_clientPub; }

private:
    void wipe();

    std::vector<uint8_t> m_clientPub, m_clientPriv;
};

// The coders of the exchange over a whole text (percent-decoding, base64 both ways, percent-
// encoding); nothing when a result would not fit in QorT2EE::kBufferSize bytes.
namespace t2ee {
std::optional<std::vector<uint8_t>> unwrap(const std::string& text);  // percent-decode, then base64
std::optional<std::string> wrap(const uint8_t* bytes, size_t length);  // base64, then percent-encode
std::optional<std::string> base64(const uint8_t* bytes, size_t length);
std::optional<std::vector<uint8_t>> unbase64(const std::string& text);
}  // namespace t2ee
