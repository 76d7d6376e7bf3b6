// The push link's login exchange (a raw request, command 10200) and the device record the push
// server may ask for afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qor::mobile {

class TPMPushLogin {
public:
    static constexpr int kCmdNo = 10200;
    static constexpr size_t kRequestSize = 114;
    static constexpr size_t kAnswerAskOffset = 73;

    // machine id (cut at 32), vendor id, app id, device token (little-endian), SSO token (cut at
    // 64), each text NUL-terminated in its field.
    static std::string Request(const std::string& machineId, uint32_t vendorId, uint32_t appId, uint64_t deviceToken,
                               const std::string& ssoToken);

    struct Answer {
        uint64_t deviceToken = 0;
        bool wantsDeviceInfo = false;  // byte 73 is 1
    };
    // None when the answer is too short to hold the device token; a short answer without byte 73
    // asks for no device information.
    static std::optional<Answer> ParseAnswer(const void* body, size_t length);

    // The "PUL:update_device_info" body: [{"QORID":..,"OID":..,"PTYPE":2,"PTOKEN":"<token>"}].
    static std::string DeviceInfo(const std::string& qorId, const std::string& oid, uint64_t deviceToken);
};

}  // namespace qor::mobile
