/*
 * Checks how facts about the machine become a single line of text separated by semicolons. Adapter
 * lists and stored ids fill a record, and Compose joins that record with facts about the
 * connection and optional overrides into 29 fields. The tests feed in made-up adapters and records
 * so that the results are fixed, and just the last one reads the real system. Fields are checked
 * by position, so a field added or moved in Compose shifts the indexes used here.
 */
#include "taapi/TAMachineInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "taapi/TAPrintLog.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    std::stringstream in(text);
    while (std::getline(in, field, ';')) fields.push_back(field);
    // getline reports no empty field after a final semicolon, so it is added here: "a;b;" gives
    // "a", "b" and "". Without it a line whose last field is empty would count one too few.
    if (!text.empty() && text.back() == ';') fields.push_back("");
    return fields;
}

ADAPTERINFO Adapter(int type, const char* name, const char* desc, std::vector<const char*> addrs) {
    // The zeroed structure starts the address count at 0, which the loop below uses as its index.
    ADAPTERINFO a{};
    a.nType = type;
    std::snprintf(a.szName, sizeof(a.szName), "%s", name);
    std::snprintf(a.szDescription, sizeof(a.szDescription), "%s", desc);
    // The adapters share the address A0A1A2A3A4A5, so entries in the list of MACs can differ only
    // by the mark.
    for (int i = 0; i < 6; ++i) a.mac[i] = static_cast<BYTE>(0xA0 + i);
    for (const char* addr : addrs) std::snprintf(a.szAddrs[a.nAddrCount++], 64, "%s", addr);
    return a;
}

TAMachineRecord Record() {
    TAMachineRecord r;
    std::strcpy(r.szComputerName, "host");
    std::strcpy(r.szUserName, "ann");
    std::strcpy(r.szMemInfo, "0M");
    std::strcpy(r.szIPv4s, "127.0.0.1");
    std::strcpy(r.szIPv6s, "::1");
    std::strcpy(r.szMachineId, "MID");
    std::strcpy(r.szDevModel, "model");
    return r;
}

TEST(TAMachineInfo, AdaptersSkipLoopbackAndVirtualOnesAndMarkOtherMacs) {
    ADAPTERINFO list[] = {
        Adapter(6, "eth0", "Intel", {"fe80::1", "192.168.1.2"}),
        Adapter(24, "lo", "Loopback", {"127.0.0.1"}),
        Adapter(6, "vm0", "VMware Network", {"10.0.0.1"}),
        Adapter(71, "wlan0", "Wi-Fi", {"10.1.1.1"}),
        Adapter(23, "ppp0", "Modem, dial-up", {}),
    };
    TAMachineRecord r;
    CTAMachineInfo::FillAdapters(r, list, 5);
    EXPECT_STREQ(r.szAdapterNames, "eth0,wlan0,ppp0");
    EXPECT_STREQ(r.szAdapterDescs, "Intel,Wi-Fi,Modem\\, dial-up");
    EXPECT_STREQ(r.szMacs, "A0A1A2A3A4A5,A0A1A2A3A4A5,A0A1A2A3A4A5*");
    EXPECT_STREQ(r.szIPv4s, "192.168.1.2,10.1.1.1,0.0.0.0");
    EXPECT_STREQ(r.szIPv6s, "fe80::1,::,::");
}

TEST(TAMachineInfo, ListsStopAtTheirSize) {
    // Forty names of 20 characters with 39 commas would need 839 characters, and the addresses
    // 639. Both lists are cut at 259.
    std::vector<ADAPTERINFO> list(40, Adapter(6, "eth-with-a-long-name", "desc", {"192.168.100.100"}));
    TAMachineRecord r;
    CTAMachineInfo::FillAdapters(r, list.data(), static_cast<int>(list.size()));
    EXPECT_EQ(std::strlen(r.szAdapterNames), 259u);
    EXPECT_EQ(std::strlen(r.szIPv4s), 259u);
}

TEST(TAMachineInfo, ComposesTwentyNineFieldsWithOverrides) {
    TAMachineRecord r = Record();
    TAMachinePeerFacts peer;
    peer.localAddress = "127.0.0.1";
    peer.internetAddress = "127.0.0.1";
    peer.internetPort = "7708";
    peer.connectionText = "127.0.0.1:7708";
    // The overrides cover a new value, one containing a comma, and a null, which counts as not
    // given.
    std::string text = CTAMachineInfo::Compose(r, peer, nullptr,
                                               "{\"DevModel\":\"zEzo8,1\",\"Ip\":null,\"ProductId\":\"P1\","
                                               "\"OSUserName\":\"bob\"}",
                                               "proxy", "qor-client");
    std::vector<std::string> f = Split(text);
    ASSERT_EQ(f.size(), 29u) << text;
    EXPECT_EQ(f[0], "127.0.0.1");
    EXPECT_EQ(f[1], "host");
    EXPECT_EQ(f[2], "bob");
    EXPECT_EQ(f[7], "127.0.0.1");  // null keeps the default
    EXPECT_EQ(f[11], "MID");
    EXPECT_EQ(f[18], "P1");
    EXPECT_EQ(f[21], "proxy");
    EXPECT_EQ(f[22], "127.0.0.1:7708");
    EXPECT_EQ(f[25], "7708");
    EXPECT_EQ(f[26], "qor-client");
    EXPECT_EQ(f[28], "zEzo8,1");
}

TEST(TAMachineInfo, OverrideTextWinsAndBadItemKeepsDefaults) {
    TAMachineRecord r = Record();
    TAMachinePeerFacts none;
    // With this off, field 7 is taken from the IPv6 list, hence "::1" below.
    none.localIsIPv4 = false;
    EXPECT_EQ(CTAMachineInfo::Compose(r, none, "abc", "{\"DevModel\":\"x\"}", "", ""), "abc");
    // Empty text, text that is not JSON, an array in place of an object and a cut-off object are
    // all ignored as a whole, and the record's values stay.
    for (const char* item : {"", "not json", "[1,2]", "{\"DevModel\":"}) {
        std::vector<std::string> f = Split(CTAMachineInfo::Compose(r, none, "", item, "", ""));
        ASSERT_EQ(f.size(), 29u) << item;
        EXPECT_EQ(f[0], "");
        EXPECT_EQ(f[7], "::1");
        EXPECT_EQ(f[28], "model");
    }
}

TEST(TAMachineInfo, DeviceIdsStayTheSameAcrossRuns) {
    taapi_test::TempDir dir;
    TAMachineRecord first, second;
    // The first call stores its ids in the empty directory and the second must read them back. The
    // temporary directory keeps the test apart from ids stored elsewhere.
    CTAMachineInfo::LoadDeviceIds(first, dir.path());
    CTAMachineInfo::LoadDeviceIds(second, dir.path());
    EXPECT_EQ(std::strlen(first.szMachineId), 36u);
    EXPECT_STREQ(first.szMachineId, second.szMachineId);
    EXPECT_STREQ(first.szDeviceId, second.szDeviceId);
    EXPECT_STREQ(first.szInstallId, second.szInstallId);
    EXPECT_STRNE(first.szMachineId, first.szDeviceId);
}

TEST(TAMachineInfo, FillReadsTheSystem) {
    TAMachineRecord r;
    CTAMachineInfo::Fill(r);
    // The real values differ between machines, so the test asks only that they are not empty.
    EXPECT_STRNE(r.szUserName, "");
    EXPECT_STREQ(r.szMemInfo, "0M");
    EXPECT_STRNE(r.szOSVer, "");
}

}  // namespace
