// The push link's login answer on arbitrary bytes, and the device record the push server may ask
// for afterwards, made from account texts the account service handed out. The answer is read
// within its bytes only; the record must stay one JSON array of one object, whatever the texts
// hold, and carry the token the answer gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "SessionManager/Services/TPMPushLogin.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

using qor::mobile::TPMPushLogin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // An exact copy, so a read past the answer's end shows under the sanitizers.
    const std::vector<uint8_t> answer(data, data + size);
    const std::optional<TPMPushLogin::Answer> parsed =
        TPMPushLogin::ParseAnswer(answer.empty() ? nullptr : answer.data(), answer.size());
    if (parsed.has_value() != (size >= 8)) std::abort();
    if (!parsed) return 0;
    uint64_t token = 0;
    std::memcpy(&token, answer.data(), sizeof token);   // little-endian hosts only, as the client
    if (parsed->deviceToken != token) std::abort();
    if (parsed->wantsDeviceInfo != (size > TPMPushLogin::kAnswerAskOffset && answer[TPMPushLogin::kAnswerAskOffset] == 1))
        std::abort();

    // The bytes after the token, split at the first zero, stand for the two account texts.
    const std::string rest(answer.begin() + 8, answer.end());
    const size_t cut = rest.find('\0');
    const std::string qorId = rest.substr(0, cut);
    const std::string oid = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
    const std::string record = TPMPushLogin::DeviceInfo(qorId, oid, parsed->deviceToken);
    JsonVariantPtr root = JsonVariantParseBuffer(record.data(), static_cast<int>(record.size()), 936, 936);
    if (!root || JsonVariantGetCount(root) != 1) std::abort();
    // Each element and member comes with a reference of its own.
    JsonVariantPtr device = JsonVariantGetElement(root, 0, 0);
    JsonVariantPtr ptoken = device ? JsonVariantGetMember(device, "PTOKEN", 0) : nullptr;
    if (!ptoken || std::to_string(parsed->deviceToken) != JsonVariantAsStr(ptoken, 1)) std::abort();
    return 0;
}
