// The machine-information texts byte for byte for one fixed device, the engine's port and local
// address, the adapter list and the GBK half-character cleaner.
#include "SessionManager/SessionMgrBridge/Families/MachineInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Every field its own value, so a field filled from another source shows.
MachineInfo::Kept FixedKept() {
    MachineInfo::Kept kept;
    kept.localAddress = "10.0.0.2";
    kept.hardUuid = "UUID-5";
    kept.hardSerial = "HWSER-6";
    kept.imei = "IMEI-7";
    kept.diskSerial = "DISK-8";
    kept.mac = "MAC-9";
    kept.memoryGB = 16;
    kept.diskGB = 250.5f;
    kept.cpuBrand = "Xeon";
    kept.cpuCount = 8;
    kept.osType = "Linux";
    kept.cpuId = "CPUID-10";
    return kept;
}

MachineInfo::Current FixedNow() { return {"host1", "Ann \"A\"", "9.3", "Vesk", "203.0.113.5"}; }

MachineInfo::Identity Who() { return {"13800000000", "UD-1", "tok", "QOR_ZEZO", "3.14", "2026-12-14"}; }

TEST(MachineInfoTexts, EveryFormatByteForByte) {
    EXPECT_EQ(MachineInfo::ShortText(Who(), "iPad6,3", "9.3"),
              "2;;;;;13800000000;UD-1;iPad6,3_IOS9.3;***wwipreplaceflag****;;;tok;QOR_ZEZO;3.14;2026-12-14;");
    EXPECT_EQ(MachineInfo::FiveText(FixedKept(), FixedNow(), Who(), "7709"),
              "5;10.0.0.2;host1;Ann \"A\";16 GB;Xeon*8;;OS X Linux 9.3;203.0.113.5;MAC-9;HWSER-6;IMEI-7;UUID-5;3.14;"
              "DISK-8;CPUID-10;Vesk;7709;");
    EXPECT_EQ(MachineInfo::SevenText(FixedKept(), FixedNow(), Who(), "7710"),
              "7;10.0.0.2;host1;Ann \"A\";16 GB;13800000000;HWSER-6;OS X Linux 9.3;203.0.113.5;MAC-9;DISK-8;IMEI-7;"
              "QOR_ZEZO_IMAC;3.14;2026-12-14;CPUID-10;Vesk;7710;");
    // The item text is JSON: a quote in a value is escaped, so it cannot change the structure.
    EXPECT_EQ(MachineInfo::ItemText(FixedKept(), FixedNow()),
              "{\"OSUserName\":\"Ann \\\"A\\\"\",\"MemInfo\":\"16 GB\",\"CpuInfo\":\"Xeon*8\",\"CpuId\":\"CPUID-10\","
              "\"OSVer\":\"OS X Linux 9.3\",\"DiskSns\":\"DISK-8\",\"Guid\":\"UUID-5\",\"FileSystemName\":\"HFS+\","
              "\"SystemDriverSize\":\"250.5 GB\",\"DevGuid\":\"HWSER-6\",\"AMWTagInfo\":\"Vesk\",\"SerialNumber\":\"DISK-8\"}");
}

TEST(MachineInfoTexts, EnginePortAdaptersHalfCharactersAndBuildDate) {
    auto engine = [](size_t fields, const std::string& f22, const std::string& f25) {
        std::vector<std::string> parts(fields);
        if (fields > 22) parts[22] = f22;
        if (fields > 25) parts[25] = f25;
        std::string text;
        for (size_t i = 0; i < parts.size(); ++i) text += (i ? ";" : "") + parts[i];
        return text;
    };
    const struct {
        std::string text, port;
    } ports[] = {{engine(24, "a,b-c", ""), "b"},   {engine(24, "a,b", ""), ""},  {engine(26, "sock", "7709"), "7709"},
                 {engine(26, "a,8-9", "7709"), "8"}, {engine(22, "", ""), ""},     {"", ""}};
    for (const auto& c : ports) EXPECT_EQ(MachineInfo::EnginePort(c.text), c.port) << c.text;

    sys::Interface lo{.name = "lo", .ipv4 = {"127.0.0.1"}, .ipv6 = {}, .mac = std::nullopt};
    sys::Interface eth{.name = "eth0", .ipv4 = {"10.0.0.2"}, .ipv6 = {}, .mac = std::nullopt};
    sys::Interface wifi{.name = "wlan0", .ipv4 = {"192.168.1.5", "127.0.0.10"}, .ipv6 = {}, .mac = std::nullopt};
    EXPECT_EQ(MachineInfo::AdapterAddresses({lo}), "");
    EXPECT_EQ(MachineInfo::AdapterAddresses({lo, eth, wifi}), "10.0.0.2,192.168.1.5,127.0.0.10");

    const struct {
        std::vector<uint8_t> in, out;
    } halves[] = {{{0x41, 0x42, 0xC4}, {0x41, 0x42, 0x00}},
                  {{0xD6, 0xD0}, {0xD6, 0xD0}},
                  {{0xD6, 0x20}, {0x00, 0x20}},
                  {{0x81, 0x7F}, {0x00, 0x7F}},
                  {{0xFF, 0xD6, 0xD0}, {0x00, 0xD6, 0xD0}}};
    for (auto c : halves) {
        EXPECT_TRUE(MachineInfo::CleanHalfCharacter(c.in.data(), c.in.size()));
        EXPECT_EQ(c.in, c.out);
    }

    EXPECT_EQ(MachineInfo::CompileDate("May  5 2021"), "2021-05-05");
    EXPECT_EQ(MachineInfo::CompileDate("Dec 14 2026"), "2026-12-14");
    EXPECT_EQ(MachineInfo::CompileDate("Xyz 14 2026"), "2026-01-14");
}

TEST(MachineInfoBuilder, FlagsEngineTextAndTheKeptLocalAddress) {
    int made = 0;
    MachineInfo info([&] {
        ++made;
        return FixedKept();
    });
    std::string engineText, items, mobile;
    MachineInfo::Engine engine{[&](const std::string& t) { items = t; }, [&] { return engineText; },
                               [&](const std::string& t) { mobile = t; }};
    // An empty engine text: the adapters' address, an empty port, the text stored in the engine.
    EXPECT_EQ(info.Build(0, Who(), FixedNow(), engine),
              "5;10.0.0.2;host1;Ann \"A\";16 GB;Xeon*8;;OS X Linux 9.3;203.0.113.5;MAC-9;HWSER-6;IMEI-7;UUID-5;3.14;"
              "DISK-8;CPUID-10;Vesk;;");
    EXPECT_EQ(mobile, info.Build(0, Who(), FixedNow(), engine));
    EXPECT_NE(items.find("\"CpuInfo\":\"Xeon*8\""), std::string::npos);
    // Flags 2 and 3 answer the engine's own text; an unknown flag "taapi", the items handed over all the same.
    engineText = "172.16.0.9;x";
    items.clear();
    EXPECT_EQ(info.Build(2, Who(), FixedNow(), engine), "172.16.0.9;x");
    EXPECT_FALSE(items.empty());
    EXPECT_EQ(info.Build(7, Who(), FixedNow(), engine), "taapi");
    // The engine's local address replaces the kept one for good, even when a later text has none.
    engineText = "172.16.0.9;x";
    EXPECT_EQ(info.Build(1, Who(), FixedNow(), engine).substr(0, 13), "7;172.16.0.9;");
    engineText = ";x";
    EXPECT_EQ(info.Build(0, Who(), FixedNow(), engine).substr(0, 13), "5;172.16.0.9;");
    EXPECT_EQ(made, 1);
}

}  // namespace
