/*
 * Builds and reads the fixed byte layouts of the push login and writes the device record as JSON.
 * The token from ParseAnswer can go into DeviceInfo when the answer asks for it.
 */
#include "SessionManager/Services/TPMPushLogin.h"

#include <algorithm>
#include <cstring>

#include "formats/JsonVariant.h"

namespace qor::mobile {
namespace {

// Copies at most field - 1 bytes and writes no terminator; the NUL comes from the zero-filled
// body.
void putText(std::string& out, size_t at, const std::string& text, size_t field) {
    std::memcpy(&out[at], text.data(), std::min(text.size(), field - 1));
}

void putLE(std::string& out, size_t at, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out[at + i] = char(value >> (8 * i));
}

}  // namespace

std::string TPMPushLogin::Request(const std::string& machineId, uint32_t vendorId, uint32_t appId,
                                  uint64_t deviceToken, const std::string& ssoToken) {
    // The fields follow each other without gaps and end at 49 + 65 = 114, so changing one width
    // moves every later offset and kRequestSize.
    std::string body(kRequestSize, '\0');
    putText(body, 0, machineId, 33);
    putLE(body, 33, vendorId, 4);
    putLE(body, 37, appId, 4);
    putLE(body, 41, deviceToken, 8);
    putText(body, 49, ssoToken, 65);
    return body;
}

std::optional<TPMPushLogin::Answer> TPMPushLogin::ParseAnswer(const void* data, size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p || length < 8) return std::nullopt;
    Answer answer;
    for (size_t i = 0; i < 8; ++i) answer.deviceToken |= uint64_t(p[i]) << (8 * i);
    answer.wantsDeviceInfo = length > kAnswerAskOffset && p[kAnswerAskOffset] == 1;
    return answer;
}

std::string TPMPushLogin::DeviceInfo(const std::string& qorId, const std::string& oid, uint64_t deviceToken) {
    std::string out = "[{\"QORID\":";
    JsonVariantAppendQuoted(out, qorId.data(), qorId.size());
    out += ",\"OID\":";
    JsonVariantAppendQuoted(out, oid.data(), oid.size());
    // The token is written as a string because many JSON readers lose digits of numbers above
    // 2^53.
    out += ",\"PTYPE\":2,\"PTOKEN\":\"" + std::to_string(deviceToken) + "\"}]";
    return out;
}

}  // namespace qor::mobile
