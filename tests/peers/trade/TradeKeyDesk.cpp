/*
 * Plays the answering side of an RSA key exchange: it offers a public record as text, opens the
 * client's reply with the matching private record and seals a fresh random key under the record
 * found inside. Both records come from one pair held in a function-local static, so an offer and
 * the reply to it must be handled in the same process. Binary data travels as base64 inside
 * percent-encoding, which Wrap applies and Unwrap removes.
 */
#include "tests/peers/trade/TradeKeyDesk.h"

#include <openssl/rand.h>

#include <cstdio>

#include "clib/clibText.h"
#include "crypto/TPKI.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

struct SitePair {
    std::vector<uint8_t> pub = std::vector<uint8_t>(TPKI::kPublicKeyRoom), priv = std::vector<uint8_t>(TPKI::kPrivateKeyRoom);
    SitePair() {
        TPKI::GenerateDefaultKeyPair(pub, priv, kKeyRSA, 1024);
        // Cut to 260 bytes, the same length Answer requires of a client's record.
        pub.resize(260);
    }
};
const SitePair& site() {
    static const SitePair pair;
    return pair;
}

// Undoes Wrap, outer coding first. A failure in either step gives an empty vector, which Answer
// treats as a refusal.
std::vector<uint8_t> Unwrap(const std::string& text) {
    std::string plain(text.size() + 1, '\0');
    int n = clibFormUrlDecode(text.c_str(), plain.data(), static_cast<int>(plain.size()));
    if (n < 0) return {};
    plain.resize(static_cast<size_t>(n));
    std::vector<uint8_t> bytes(plain.size() + 4);
    n = clibBase64Decode(plain.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    if (n < 0) return {};
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

std::string Base64(const uint8_t* bytes, size_t length) {
    // Base64 turns 3 bytes into 4 characters, so 260 bytes need 348 and get room for 528.
    std::string out(length * 2 + 8, '\0');
    const int n = clibBase64Encode(bytes, static_cast<int>(length), out.data(), static_cast<int>(out.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

}  // namespace

std::string TradeKeyDesk::Wrap(const std::vector<uint8_t>& bytes) {
    const std::string text = Base64(bytes.data(), bytes.size());
    // Percent-encoding can triple a character, as "+" becomes "%2B"; the extra byte leaves room
    // for the terminator.
    std::string out(text.size() * 3 + 1, '\0');
    const int n = clibUrlEncode(text.c_str(), out.data(), static_cast<int>(out.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

const std::vector<uint8_t>& TradeKeyDesk::PublicRecord() { return site().pub; }
const std::vector<uint8_t>& TradeKeyDesk::PrivateRecord() { return site().priv; }

std::string TradeKeyDesk::OfferText(int bits, const std::string& keyText) {
    // The literals are split because a hex escape swallows the hex digits after it: "\x010" would
    // be read as one escape.
    return "I\x01" "0\x01" "type=" + std::to_string(bits) + "&pkey=" + keyText;
}

std::string TradeKeyDesk::Offer() const { return OfferText(clientBits_, Wrap(PublicRecord())); }

std::optional<std::string> TradeKeyDesk::KeyAnswer(const std::string& keyText, const std::vector<uint8_t>& clientRecord) {
    std::vector<uint8_t> block(1024, 0);
    std::copy(keyText.begin(), keyText.end(), block.begin());
    const int n = TPKI::PublicEncrypt(kKeyRSA, block.data(), keyText.size(), block.size(), clientRecord);
    if (n <= 0) return std::nullopt;
    block.resize(static_cast<size_t>(n));
    return "I\x01" "0\x01" "Key=" + Wrap(block);
}

TradeKeyDesk::Shake TradeKeyDesk::Answer(const std::string& requestText) const {
    Shake shake;
    // The refusal is set first, so each early return below carries it; only a sealed key replaces
    // it at the end.
    shake.answer = "-1\x01-1\x01密钥交换失败";
    std::vector<uint8_t> sealed = Unwrap(RequestField(requestText, "skey"));
    if (sealed.empty()) return shake;
    const int n = TPKI::PrivateDecrypt(kKeyRSA, sealed.data(), sealed.size(), sealed.size(), PrivateRecord());
    if (n <= 0) return shake;
    shake.clientText.assign(reinterpret_cast<const char*>(sealed.data()), static_cast<size_t>(n));
    std::vector<uint8_t> record(shake.clientText.size() + 4);
    const int r = clibBase64Decode(shake.clientText.c_str(), record.data(), static_cast<int>(record.size()));
    // A shorter record is refused, a longer one is cut to 260 bytes.
    if (r < 260) return shake;
    record.resize(260);
    shake.clientRecord = record;
    // A fresh key text of 16 hexadecimal characters.
    uint8_t raw[8];
    RAND_bytes(raw, sizeof raw);
    char hex[17];
    // Each call writes two digits and a terminator that the next call overwrites; 8 bytes fill 16
    // characters and the 17th ends the text.
    for (size_t i = 0; i < sizeof raw; ++i) std::snprintf(hex + 2 * i, 3, "%02X", raw[i]);
    auto answer = KeyAnswer(hex, record);
    if (!answer) return shake;
    shake.ok = true;
    shake.keyText = hex;
    shake.answer = *answer;
    return shake;
}

}  // namespace peers
