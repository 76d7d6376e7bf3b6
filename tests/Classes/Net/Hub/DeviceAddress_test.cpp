// The device's addresses: missing interfaces and unresolved names.
#include "Classes/Net/Hub/DeviceAddress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using namespace device_address;

TEST(DeviceAddressTest, MissingOrNonEthernetInterfaceLeavesTheBufferUnchanged) {
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    for (const char* name : {"qor-no-such-if", "lo"}) {
        EXPECT_FALSE(getMacAddress(mac, name)) << name;
        EXPECT_EQ(mac[0], 1);
        EXPECT_EQ(mac[5], 6);
        EXPECT_EQ(getMacAddressText(name), "");
    }
}

TEST(DeviceAddressTest, LocalNameIsResolvedAndZeroWhenItIsNot) {
    std::string asked;
    EXPECT_EQ(deviceIPAdress2ul([&](const std::string& n) -> std::optional<uint32_t> {
                  asked = n;
                  return 0x0100007Fu;
              }),
              0x0100007Fu);
    EXPECT_TRUE(asked.size() > 6 && asked.compare(asked.size() - 6, 6, ".local") == 0) << asked;
    EXPECT_EQ(deviceIPAdress2ul([](const std::string&) { return std::optional<uint32_t>(); }), 0u);
    EXPECT_EQ(deviceIPAdress2str(), "");
}

class DeviceAddressBoundTest : public ns::test::PlatformFixture {};

// A resolver that never answers costs the caller the bound on the clock and no more; its late
// answer is dropped.
TEST_F(DeviceAddressBoundTest, ResolverThatNeverAnswersGivesZeroAtTheBound) {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::atomic<bool> entered{false};
    std::atomic<uint32_t> result{1};
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        result = deviceIPAdress2ul(
            [released, &entered](const std::string&) -> std::optional<uint32_t> {
                entered = true;
                released.wait();
                return 0x0100007Fu;
            },
            2.0);
        returned = true;
    });
    // The caller must be waiting on the clock while the resolver hangs; a caller stuck inside
    // the resolver never gets there (given up after a generous real-time margin).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!entered || clock->waiterCount() == 0) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    if (clock->waiterCount() == 0) {
        release->set_value();
        caller.join();
        FAIL() << "the caller waited on the resolver itself";
    }
    ASSERT_EQ(clock->pendingDeadlines().size(), 1u);
    clock->advance(1.9);
    EXPECT_FALSE(returned);
    clock->advance(0.1);
    caller.join();
    EXPECT_EQ(result, 0u);
    release->set_value();
    EXPECT_TRUE(ns::test::joinDetachedThreads());
}

}  // namespace
