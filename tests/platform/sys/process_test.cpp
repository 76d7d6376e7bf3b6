/*
 * Checks the process and host queries, then the device profile laid over them. The /proc parsers
 * get fixed texts, so exact figures can be expected, while the live host values are only held to
 * bounds and to each other. The device tests share one process-wide profile: without one set, the
 * answers come from defaults and the real machine, and after setDevice they come from the profile.
 */
#include <gtest/gtest.h>

#include "platform/sys/Device.h"
#include "platform/sys/Process.h"

namespace {

TEST(Process, ProcParsersReadTheFiguresAndRejectDamage) {
    const char* meminfo = "MemTotal:       16314268 kB\nMemFree:         1000 kB\n"
                          "MemAvailable:    8000 kB\nBogus: x kB\n";
    EXPECT_EQ(sys::proc::meminfoBytes(meminfo, "MemTotal"), 16314268ull * 1024);
    EXPECT_EQ(sys::proc::meminfoBytes(meminfo, "MemAvailable"), 8000ull * 1024);
    // The key must match whole: "Mem" begins three of the lines but names none of them.
    EXPECT_EQ(sys::proc::meminfoBytes(meminfo, "Mem"), std::nullopt);
    EXPECT_EQ(sys::proc::meminfoBytes(meminfo, "Bogus"), std::nullopt);
    EXPECT_EQ(sys::proc::meminfoBytes("", "MemTotal"), std::nullopt);

    EXPECT_EQ(sys::proc::cpuinfoModelName("processor\t: 0\nmodel name\t: Test CPU @ 2.00GHz\n"),
              "Test CPU @ 2.00GHz");
    EXPECT_EQ(sys::proc::cpuinfoModelName("processor\t: 0\nHardware\t: board\n"), "");

    // user nice system idle iowait irq softirq steal: busy excludes idle and iowait.
    auto t = sys::proc::statCpuTimes("cpu  10 2 3 80 5 0 0 0 0 0\ncpu0 1 1 1 1\n");
    ASSERT_TRUE(t);
    // 10 + 2 + 3 + 80 + 5 makes 100; taking off idle 80 and iowait 5 leaves 15 busy.
    EXPECT_EQ(t->total, 100u);
    EXPECT_EQ(t->busy, 15u);
    // Only the summary line "cpu" counts, not the line of a single core.
    EXPECT_FALSE(sys::proc::statCpuTimes("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(sys::proc::statCpuTimes("cpu  1 x 3\n"));
}

TEST(Process, HostFiguresComeFromLinux) {
    EXPECT_NE(sys::executablePath().find("test_platform_sys"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(sys::executablePath().rfind(sys::executableFolder() + "/", 0), 0u);
    EXPECT_FALSE(sys::userName().empty());
    EXPECT_EQ(sys::uname().sysname, "Linux");
    EXPECT_GE(sys::cpuCount(), 1);
    EXPECT_GT(sys::totalMemoryBytes(), 0u);
    EXPECT_LE(sys::freeMemoryBytes(), sys::totalMemoryBytes());
    auto load = sys::cpuLoad();
    ASSERT_TRUE(load);
    EXPECT_GE(*load, 0.0);
    EXPECT_LE(*load, 1.0);
}

class DeviceTest : public ::testing::Test {
protected:
    // An empty profile brings the defaults back, so no test depends on what ran before it.
    void TearDown() override { sys::setDevice({}); }
};

TEST_F(DeviceTest, DefaultsAnswerAsTheEmulatedTablet) {
    EXPECT_EQ(sys::deviceModel(), "iPad");
    EXPECT_EQ(sys::productVersion(), "9.3");
    EXPECT_FALSE(sys::carrier());
    EXPECT_FALSE(sys::wifiName());
    EXPECT_EQ(sys::imei(), "");
    // The machine text is the real one: servers see "x86_64" on a PC.
    EXPECT_EQ(sys::machine(), sys::uname().machine);
    EXPECT_EQ(sys::sysctlText(1, 1), "Linux");
    EXPECT_EQ(sys::sysctlText(1, 2), sys::uname().release);
    EXPECT_EQ(sys::sysctlByName("machdep.cpu.brand_string"), sys::cpuBrand());
}

TEST_F(DeviceTest, SysctlAnswersFollowTheProfile) {
    sys::DeviceProfile p;
    p.uname = sys::Uname{"Linux", "node", "6.1.0", "#1 SMP", "aarch64"};
    p.hostName = "pad-host";
    p.cpuCount = 6;
    p.cpuBrand = "Brand X";
    p.systemVersion = "12.1";
    sys::setDevice(p);

    struct Case { int top, name; const char* text; };
    // The pair (1, 10) answers with hostName, not with the "node" text inside uname, and (6, 3)
    // gives cpuCount as text. Pairs without an answer give an empty string.
    const Case cases[] = {{1, 1, "Linux"}, {1, 2, "6.1.0"}, {1, 4, "#1 SMP"}, {1, 10, "pad-host"},
                          {1, 3, ""},      {1, 99, ""},     {6, 3, "6"},      {6, 4, ""},
                          {2, 1, ""}};
    for (const auto& c : cases) EXPECT_EQ(sys::sysctlText(c.top, c.name), c.text) << c.top << "," << c.name;
    EXPECT_EQ(sys::sysctlInt(6, 3), 6);
    EXPECT_EQ(sys::sysctlInt(1, 1), std::nullopt);
    EXPECT_EQ(sys::sysctlByName("machdep.cpu.brand_string"), "Brand X");
    EXPECT_EQ(sys::sysctlByName("hw.model"), "");
    EXPECT_EQ(sys::machine(), "aarch64");
    EXPECT_EQ(sys::productVersion(), "12.1");
}

}  // namespace
