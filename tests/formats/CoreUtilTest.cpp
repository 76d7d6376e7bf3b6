/*
 * Checks the text and request helpers against fixed inputs with known answers. Compression is
 * tested as a pair: what ZipBase64String packs, UnzipBase64String must give back, while damaged or
 * oversized input must come back as nullopt. The remaining cases cover character classes, file
 * lookup, the stock key read from raw request bytes, mask sizes and splitting. The tests share no
 * state, but inside a test the output variables are often reused, so the order of calls matters
 * there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formats/CoreUtil.h"

namespace {

TEST(CoreUtil, ZipBase64RoundTripsIncludingIncompressibleAndHighlyRepetitiveTexts) {  // D82
    EXPECT_EQ(ZipBase64String(nullptr), "");
    EXPECT_EQ(ZipBase64String(""), "");
    const std::string small = "{\"a\":1}";
    EXPECT_EQ(UnzipBase64String(ZipBase64String(small.c_str()).c_str()), small);
    std::mt19937 rng(1);
    std::string noise;
    // The characters run from '!' (33) to 'z' (33 + 89 = 122), so no NUL can cut the text short
    // when it is passed as a C string. The fixed seed gives the same noise on each run.
    for (int i = 0; i < 4096; ++i) noise.push_back(char('!' + rng() % 90));
    std::string packed = ZipBase64String(noise.c_str());
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(UnzipBase64String(packed.c_str()), noise);
    std::string repetitive(200000, 'a');
    EXPECT_EQ(UnzipBase64String(ZipBase64String(repetitive.c_str()).c_str()), repetitive);
    // zlib's own stream of "hello" in Base64 decodes as before.
    EXPECT_EQ(UnzipBase64String("eJzLSM3JyQcABiwCFQ=="), "hello");
}

// A refusal is no result at all, never an empty text: callers replace files with what they get.
TEST(CoreUtil, UnzippingTellsEmptyFromRefused) {
    EXPECT_EQ(UnzipBase64String(""), std::optional<std::string>(""));
    EXPECT_EQ(UnzipBase64String("eJwDAAAAAAE="), std::optional<std::string>(""));  // zlib's stream of nothing
    const std::string packed = ZipBase64String("1600036\r\n0000001\r\n");
    // Dropping the first 4 Base64 characters removes 3 whole bytes, so the last input is still
    // well-formed Base64 but has lost its zlib header. "AAAAAAAA" likewise decodes, to six zero
    // bytes, and must fail as a stream.
    for (const std::string& bad : {std::string("not base64 of zlib"), packed.substr(0, packed.size() / 2),
                                   std::string("AAAAAAAA"), packed.substr(4)})
        EXPECT_EQ(UnzipBase64String(bad.c_str()), std::nullopt) << bad;
}

TEST(CoreUtil, UnzippingStopsAtItsCeiling) {
    // Some 20 kilobytes that inflate to one byte past the ceiling are refused, not inflated.
    const std::string bomb = ZipBase64String(std::string(kUnzipCeiling + 1, 'a').c_str());
    ASSERT_LT(bomb.size(), size_t(100) << 10);
    EXPECT_EQ(UnzipBase64String(bomb.c_str()), std::nullopt);
    // At the ceiling a text is given whole; one byte past it, refused.
    const std::string text(1000, 'b');
    const std::string packed = ZipBase64String(text.c_str());
    EXPECT_EQ(UnzipBase64String(packed.c_str(), 1000), text);
    EXPECT_EQ(UnzipBase64String(packed.c_str(), 999), std::nullopt);
    EXPECT_EQ(UnzipBase64String(packed.c_str(), 10), std::nullopt);
}

TEST(CoreUtil, CharacterClassesAndFiles) {
    EXPECT_EQ(IsPrintableText("abc XYZ ~"), 1);
    EXPECT_EQ(IsPrintableText(""), 1);
    EXPECT_EQ(IsPrintableText("tab\there"), 0);
    EXPECT_EQ(IsPrintableText("\xD6\xD0"), 0);
    EXPECT_EQ(HasNoUpperCase("abc123"), 1);
    EXPECT_EQ(HasNoUpperCase("abC"), 0);
    EXPECT_EQ(IsFileExist((std::string(QOR_SOURCE_DIR) + "/tests/formats/CoreUtilTest.cpp").c_str()), 1);
    EXPECT_EQ(IsFileExist("/no/such/file"), 0);
}

TEST(CoreUtil, StockKeyOfQuoteRequests) {
    unsigned char req[64] = {};
    // The market is a little-endian word at offset 2, so bytes 01 02 read as 0x0201. The code
    // follows at offset 4, copied here with its terminator.
    req[2] = 0x01;
    req[3] = 0x02;
    std::memcpy(req + 4, "600000", 7);
    char code[23] = {};
    uint16_t market = 0;
    for (unsigned n : {4650u, 4653u, 4654u, 4655u, 4668u, 4669u, 4670u, 4671u, 4674u, 4679u}) {
        market = 0;
        ASSERT_EQ(GetReqStockKey(n, req, sizeof req, code, sizeof code, &market), 1) << n;
        EXPECT_EQ(market, 0x0201);
        EXPECT_STREQ(code, "600000");
    }
    for (unsigned n : {4649u, 4652u, 4680u}) EXPECT_EQ(GetReqStockKey(n, req, sizeof req, code, sizeof code, &market), 0) << n;

    unsigned char multi[64] = {};
    multi[22] = 1;
    // Request 4651 keeps its key further in: a count at offset 22, the market at 24 and the code
    // at 26. A count of 1 yields a key, a count of 2 does not.
    multi[24] = 7;
    std::memcpy(multi + 26, "000001", 6);
    std::memset(code, 0, sizeof code);
    ASSERT_EQ(GetReqStockKey(4651, multi, sizeof multi, code, sizeof code, &market), 1);
    EXPECT_EQ(market, 7);
    EXPECT_STREQ(code, "000001");
    multi[22] = 2;
    EXPECT_EQ(GetReqStockKey(4651, multi, sizeof multi, code, sizeof code, &market), 0);
    EXPECT_EQ(GetReqStockKey(4651, multi, 30, code, sizeof code, &market), 0);  // shorter than its key
}

TEST(CoreUtil, MaskFieldSizeAndSplitting) {
    // Each set bit in either mask adds 4 bytes: 2 bits give 8, and 32 + 1 bits give 132.
    EXPECT_EQ(CalcMaskFieldSize(0x3, 0), 8);
    EXPECT_EQ(CalcMaskFieldSize(0xFFFFFFFF, 0x1), 132);
    std::vector<std::string> parts;
    SplitString("a,,b", ",", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b"}));
    SplitString(" x \t,y,", ",", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"x", "y", ""}));
    // The delimiter is matched as a whole; treated as a set of characters, it would leave an empty
    // piece between CR and LF.
    SplitString("one\r\ntwo", "\r\n", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"one", "two"}));
    // Null input must also clear what the previous call left in the vector.
    SplitString(nullptr, ",", parts);
    EXPECT_TRUE(parts.empty());
    // A piece is cut at 4095 characters, not refused.
    SplitString(std::string(5000, 'q').c_str(), ",", parts);
    EXPECT_EQ(parts.at(0).size(), 4095u);
}

}  // namespace
