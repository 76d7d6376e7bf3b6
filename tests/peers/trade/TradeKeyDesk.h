#pragma once
// The trade site's side of the key exchange, for the fake trade server and the trade-link double.
// Kind 183 is answered with sign "I" and "type=<bits>&pkey=<the site's public-key record, base64,
// percent-encoded>"; kind 184 ("skey=<...>&") is opened with the site's private key into the
// client's public-key record, and answered with "Key=<a fresh key text under the client's key>".
// The site's pair is made once per process (1024 bits, as our sites ask the client for 1024).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace peers {

class TradeKeyDesk {
public:
    explicit TradeKeyDesk(int clientBits = 1024) : clientBits_(clientBits) {}

    // The status text of the answer to kind 183.
    std::string Offer() const;
    struct Shake {
        bool ok = false;
        std::string answer;                 // the status text of the answer to kind 184
        std::string keyText;                // the new trade key (empty when refused)
        std::vector<uint8_t> clientRecord;  // what the client's answer deciphered to
        std::string clientText;             // the base64 text inside the RSA blocks
    };
    // The answer to a kind-184 request text; a refusal ("-1", "密钥交换失败") when it does not open.
    Shake Answer(const std::string& requestText) const;

    // The site's records (public 260 bytes; private for tests that open answers themselves).
    static const std::vector<uint8_t>& PublicRecord();
    static const std::vector<uint8_t>& PrivateRecord();
    // An answer text for kind 183 built from any key text (bad keys in tests).
    static std::string OfferText(int bits, const std::string& keyText);
    // A kind-184 answer carrying `keyText` under a client public record.
    static std::optional<std::string> KeyAnswer(const std::string& keyText, const std::vector<uint8_t>& clientRecord);
    // Percent-encoded base64 of bytes, as the exchange carries them.
    static std::string Wrap(const std::vector<uint8_t>& bytes);

private:
    int clientBits_;
};

}  // namespace peers
