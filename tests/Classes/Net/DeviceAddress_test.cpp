// The device's addresses: missing interfaces and unresolved names.
#include "Classes/Net/DeviceAddress.h"

#include <gtest/gtest.h>

namespace {

using namespace device_address;

// The buffer is filled beforehand so that a write at its first or last byte would show. A failed
// lookup returns false, and the text form turns that into an empty string.
TEST(DeviceAddressTest, MissingOrNonEthernetInterfaceLeavesTheBufferUnchanged) {
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    for (const char* name : {"qor-no-such-if", "lo"}) {
        EXPECT_FALSE(getMacAddress(mac, name)) << name;
        EXPECT_EQ(mac[0], 1);
        EXPECT_EQ(mac[5], 6);
        EXPECT_EQ(getMacAddressText(name), "");
    }
}

// The resolver is passed in, so no real name lookup decides the first results; an empty optional
// becomes 0.
TEST(DeviceAddressTest, LocalNameIsResolvedAndZeroWhenItIsNot) {
    std::string asked;
    EXPECT_EQ(deviceIPAdress2ul([&](const std::string& n) -> std::optional<uint32_t> {
                  asked = n;
                  return 0x0100007Fu;
              }),
              0x0100007Fu);
    // More than six characters means there is a host name before the suffix.
    EXPECT_TRUE(asked.size() > 6 && asked.compare(asked.size() - 6, 6, ".local") == 0) << asked;
    EXPECT_EQ(deviceIPAdress2ul([](const std::string&) { return std::optional<uint32_t>(); }), 0u);
    EXPECT_EQ(deviceIPAdress2str(), "");
}

}  // namespace
