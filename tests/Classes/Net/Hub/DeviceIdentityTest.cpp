// The machine information text and its pieces: local addresses, build date, the public address
// from the lookup pages (served on loopback), and the text's layout by system version.

#include <gtest/gtest.h>

#include "Classes/Net/Hub/DeviceIdentity.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Environment.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Device.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/PlatformFixture.h"
#include "platform/uikit/Device.h"
#include "tests/peers/http/LoopbackHttpServer.h"

namespace {

using namespace device_identity;

// Returns the pieces that end in a semicolon. Empty pieces are kept, so field positions stay
// fixed: "1;;x;" gives "1", "" and "x". Text after the last semicolon is dropped, which suits a
// machine text that closes its last field with one.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(';', start)) != std::string::npos; start = at + 1)
        out.push_back(text.substr(start, at - start));
    return out;
}

// The lookup pages are served in GB18030, so the test pages are converted from the UTF-8 of this
// source. A failed conversion gives an empty page.
std::string gb(const std::string& utf8) { return ns::encode(utf8, ns::Encoding::GB18030).value_or(""); }

// Thirteen values become eleven fields: a leading 1 is added, and three pairs are joined, by an
// underscore, a dot and a blank, so 13 - 3 + 1 = 11. Servers of this text read by position, so the
// order matters.
TEST(DeviceIdentity, MachineTextLayout) {
    MachineFields f{"13800000000", "A1B2C3D4E5F6", "VESK", "20260105", "20261212", "3", "14", "uuid",
                    "iPhone OS", "14.4", "192.168.1.5", "203.0.113.9", "qor"};
    EXPECT_EQ(machineText(f),
              "1;13800000000;A1B2C3D4E5F6;VESK_20260105;20261212;3.14;uuid;iPhone OS 14.4;192.168.1.5;203.0.113.9;qor;");
}

// Addresses are joined by commas in interface order. The loopback one is skipped, and so is the
// IPv6 address of wlan0; a list with nothing left gives an empty text.
TEST(DeviceIdentity, LocalAddressesLeaveOutLoopback) {
    std::vector<sys::Interface> all(3);
    all[0].name = "lo";
    all[0].ipv4 = {"127.0.0.1"};
    all[1].name = "wlan0";
    all[1].ipv4 = {"192.168.1.5"};
    all[1].ipv6 = {"fe80::1"};
    all[2].name = "wwan0";
    all[2].ipv4 = {"10.20.30.40"};
    EXPECT_EQ(localIPv4(all), "192.168.1.5,10.20.30.40");
    EXPECT_EQ(localIPv4({all[0]}), "");
    EXPECT_EQ(localIPv4({}), "");
}

// The input has the form of the __DATE__ macro, where a day below ten is padded with a blank, so
// "Jan  5 2027" must become 05. An unknown month name falls back to 01.
TEST(DeviceIdentity, BuildDate) {
    EXPECT_EQ(compileDate("Jan  5 2027"), "20270105");
    EXPECT_EQ(compileDate("May 25 2026"), "20260525");
    EXPECT_EQ(compileDate("Dec 31 2026"), "20261231");
    EXPECT_EQ(compileDate("Xyz 12 2026"), "20260112");
    // The real build date changes with each build, so just its eight-digit length is checked.
    EXPECT_EQ(EGetData::GetCompileDate().size(), 8u);
}

// C14: only an address literal from the lookup page reaches the login text.
TEST(DeviceIdentity, LookupPageMarkersAndAddressCheck) {
    // The address has to stand between two quotes: without the opening one, or without the closing
    // one, the result is empty.
    EXPECT_EQ(innerPageUrl("<iframe src=\"http://127.0.0.1:1/ip\" width=1>"), "http://127.0.0.1:1/ip");
    EXPECT_EQ(innerPageUrl("<iframe src=http://x>"), "");
    EXPECT_EQ(innerPageUrl("<iframe src=\"http://x"), "");
    EXPECT_EQ(reportedAddress("您的IP是：[203.0.113.9] 来自"), "203.0.113.9");
    EXPECT_EQ(reportedAddress("您的IP是：[2001:db8::1]"), "2001:db8::1");
    // The bracket content is judged as a whole. It begins with a valid address, but the rest makes
    // it no literal, so nothing is taken from it.
    EXPECT_EQ(reportedAddress("您的IP是：[1.2.3.4&F121=123]"), "");
    EXPECT_EQ(reportedAddress("您的IP是：[1.2.3.4"), "");
    EXPECT_EQ(reportedAddress("IP: 1.2.3.4"), "");
    EXPECT_FALSE(isAddressLiteral("1.2.3"));
    EXPECT_FALSE(isAddressLiteral(""));
}

class MachineInfoTest : public ns::test::PlatformFixture {
protected:
    // Takes the current device description, changes the version and stores it back, so the other
    // device values stay as they were.
    static void setSystemVersion(const std::string& version) {
        auto device = sys::device();
        device.systemVersion = version;
        sys::setDevice(device);
    }
    // The settings are shared between tests, so the lookup address is cleared here; otherwise a
    // later test would start with the address of a server that is gone. The base class is torn
    // down last, after these calls.
    void TearDown() override {
        ns::Environment::reset();
        sys::Settings::shared().set("Hosts.public_ip_service", "");
        PlatformFixture::TearDown();
    }
};

// The lookup takes two steps: the start page names an inner page in its iframe, and the inner page
// holds the address. The start page needs the server's own base address, so the routes are set up
// after the server is running.
TEST_F(MachineInfoTest, PublicAddressFromTheTwoLookupPages) {
    qor::peers::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    server.route("/start", qor::peers::LoopbackHttpServer::Response{
                               200, {}, gb("<html><iframe src=\"" + server.base() + "/inner\"></iframe></html>")});
    server.route("/inner", qor::peers::LoopbackHttpServer::Response{200, {}, gb("您的IP是：[203.0.113.9] 来自测试")});
    EXPECT_EQ(EGetData::GetInterNetIp(), "") << "no lookup service configured";
    sys::Settings::shared().set("Hosts.public_ip_service", server.base() + "/start");
    EXPECT_EQ(EGetData::GetIpUrl(), server.base() + "/inner");
    EXPECT_EQ(EGetData::GetInterNetIp(), "203.0.113.9");
    // The semicolon is the field separator of the machine text, so a reply like this would shift
    // the later fields if it were taken over. It is rejected as no address.
    server.route("/inner", qor::peers::LoopbackHttpServer::Response{200, {}, gb("您的IP是：[x;1;2]")});
    EXPECT_EQ(EGetData::GetInterNetIp(), "");
    server.route("/start", qor::peers::LoopbackHttpServer::Response{404, {}, ""});
    EXPECT_EQ(EGetData::GetInterNetIp(), "");
}

// The version is switched on one object between calls, which shows that the text is built from the
// current version each time and not kept from the first call.
TEST_F(MachineInfoTest, FieldsFollowTheSystemVersion) {
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // Setting the public address directly lets the ninth position be checked without a lookup
    // page.
    hub->setM_strinterip("203.0.113.9");
    setSystemVersion("14.4");
    auto fields = split(hub->GetMachinInfo());
    ASSERT_EQ(fields.size(), 11u);  // 13 values, three of them joined in pairs
    EXPECT_EQ(fields[0], "1");
    EXPECT_EQ(fields[1], "") << "no phone number kept";
    EXPECT_EQ(fields[2], "") << "no MAC from 7.0 on";
    EXPECT_EQ(fields[3], "QOR_" + EGetData::GetCompileDate());
    EXPECT_EQ(fields[5], "3.14");
    EXPECT_EQ(fields[6], ui::Device::current().identifierForVendor());
    EXPECT_EQ(fields[6].size(), 36u);
    EXPECT_EQ(fields[7], ui::Device::current().systemName() + " 14.4");
    EXPECT_EQ(fields[8], EGetData::getip());
    EXPECT_EQ(fields[9], "203.0.113.9");
    // The text is also kept in the object; with the version unchanged, building it again gives the
    // same content.
    EXPECT_EQ(*hub->m_machinfo, hub->GetMachinInfo());

    setSystemVersion("5.1");
    // The field is empty but still present, so index 6 stays valid and the fields after it do not
    // move.
    EXPECT_EQ(split(hub->GetMachinInfo())[6], "") << "no vendor identifier below 6.0";
}

}  // namespace
