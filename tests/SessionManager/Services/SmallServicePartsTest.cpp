/*
 * Checks two small helpers directly, without a core or session: the byte layout of the push login
 * with its answer, and the window that holds back repeated error notices.
 */
#include <gtest/gtest.h>

#include <string>

#include "SessionManager/Services/ErrorNoticeWindow.h"
#include "SessionManager/Services/TPMPushLogin.h"

using namespace qor::mobile;

namespace {

TEST(TPMPushLogin, RequestLayoutAndAnswer) {
    // The inputs are longer than their fields and are cut to 32 and 64 characters, each followed
    // by a zero byte. The body is thus 33 + 4 + 4 + 8 + 65 = 114 bytes.
    const std::string body = TPMPushLogin::Request(std::string(40, 'm'), 0x01020304, 7, 0x1122334455667788ULL,
                                                   std::string(70, 's'));
    ASSERT_EQ(body.size(), 114u);
    EXPECT_EQ(body.substr(0, 32), std::string(32, 'm'));
    EXPECT_EQ(body[32], '\0');
    // The explicit length is needed where the expected bytes contain zeros, as in the next line.
    EXPECT_EQ(body.substr(33, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(body.substr(37, 4), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(body.substr(41, 8), std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8));
    EXPECT_EQ(body.substr(49, 64), std::string(64, 's'));
    EXPECT_EQ(body[113], '\0');

    std::string answer(80, '\0');
    answer[0] = 0x2a;
    // The highest of the eight token bytes, which shows that all eight are read.
    answer[7] = 0x01;
    answer[73] = 1;
    auto parsed = TPMPushLogin::ParseAnswer(answer.data(), answer.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->deviceToken, 0x010000000000002aULL);
    EXPECT_TRUE(parsed->wantsDeviceInfo);
    answer[73] = 0;
    EXPECT_FALSE(TPMPushLogin::ParseAnswer(answer.data(), answer.size())->wantsDeviceInfo);
    // Byte 73 lies just outside, so the flag is false but the token is still read. With fewer than
    // eight bytes there is no result.
    EXPECT_FALSE(TPMPushLogin::ParseAnswer(answer.data(), 73)->wantsDeviceInfo);
    EXPECT_FALSE(TPMPushLogin::ParseAnswer(answer.data(), 7));

    // The quote in the id comes out escaped.
    EXPECT_EQ(TPMPushLogin::DeviceInfo("Q\"1", "oid", 42), R"([{"QORID":"Q\"1","OID":"oid","PTYPE":2,"PTOKEN":"42"}])");
}

TEST(ErrorNoticeWindow, OncePerTextWithinTheWindow) {
    // A length of 0 stands for the default of 4 seconds.
    ErrorNoticeWindow window(0);
    EXPECT_EQ(window.Seconds(), 4);
    EXPECT_TRUE(window.IsDue("timeout", 1000));
    window.Noticed("timeout", 1000);
    // 1000 + 4 is still inside the window, and 1005 is the first second outside. Noticed() starts
    // the window; asking IsDue() for "other" does not.
    EXPECT_FALSE(window.IsDue("timeout", 1004));
    EXPECT_TRUE(window.IsDue("other", 1004));
    EXPECT_TRUE(window.IsDue("timeout", 1005));
    EXPECT_EQ(ErrorNoticeWindow(10).Seconds(), 10);
}

}  // namespace
