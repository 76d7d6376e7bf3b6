// Frame heads, body sealing and the four ways an answer body is opened, against answers built by
// the fake trade server.
#include "Classes/Net/TradeLink/TradeFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Net/TradeLink/TradeCipher.h"
#include "tests/peers/trade/FakeTradeServer.h"

namespace {

using namespace trade_frame;

const char* kKey = "KWRZ&%4036&59";

// The frame of an answer built by the fake server (the HTTP head cut off), and its raw length.
std::vector<uint8_t> FrameOf(const peers::TradeAnswer& a, int* rawLength = nullptr) {
    peers::TradeServerCipher cipher(kKey);
    std::string http = peers::BuildTradeAnswer(a, cipher, 0x00020007, 99);
    const size_t body = http.find("\r\n\r\n") + 4;
    if (rawLength) {
        const size_t at = http.find("Raw-Length:");
        *rawLength = at < body ? std::stoi(http.substr(at + 11)) : 0;
    }
    return std::vector<uint8_t>(http.begin() + static_cast<long>(body), http.end());
}

std::optional<std::string> Open(const std::vector<uint8_t>& f, int raw) {
    return openBody(f.data(), f.size(), static_cast<int8_t>(readU8(f.data(), f.size(), 3)),
                    static_cast<int8_t>(readU8(f.data(), f.size(), 2)), raw);
}

class TradeFrameTest : public ::testing::Test {
protected:
    void SetUp() override { Des3SetKeyText(kKey); }
};

TEST_F(TradeFrameTest, HeadBytesAndTransferKey) {
    std::vector<uint8_t> head;
    setExtendHead(head, 0x1122334455667788ull, makedword(1, 2));
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x88, 0x77,
                                           0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x01, 0x0D, 0x0A};
    EXPECT_EQ(head, expected);
    EXPECT_EQ(makedword(1, 2), 2u * 65536 + 1);
    // A negative kind does not wipe the window index (A16).
    EXPECT_EQ(windowOf(makedword(-1, 7)), 7);
    EXPECT_EQ(kindOf(makedword(-1, 7)), -1);
    EXPECT_EQ(windowOf(makedword(0, -2)), -2);
}

TEST_F(TradeFrameTest, BodyIsPaddedToWholeUnitsAndOpensOnTheServer) {
    peers::TradeServerCipher server(kKey);
    for (size_t len : {24u, 25u, 48u, 49u}) {
        const std::string text(len, 'a');
        std::vector<uint8_t> sealed = sealBody(text);
        EXPECT_EQ(sealed.size(), Des3RoundUp(len)) << len;
        EXPECT_EQ(server.Open(std::string(sealed.begin(), sealed.end())), text);
    }
}

TEST_F(TradeFrameTest, UnsafeRequestValuesAreRecognised) {
    EXPECT_TRUE(isSafeRequestValue("600000"));
    EXPECT_TRUE(isSafeRequestValue("中文"));
    for (std::string bad : {std::string("1&F134=x"), std::string("a=b"), std::string("x\r"), std::string("y\n"), std::string("z\0", 2)}) EXPECT_FALSE(isSafeRequestValue(bad));
}

TEST_F(TradeFrameTest, OpensAllFourFlagCombinationsWithAndWithoutRawLength) {
    const std::string text = peers::TradeTable("成功", {{"N120", "客户号"}}, {{"123"}});
    for (bool compress : {false, true})
        for (bool encipher : {false, true})
            for (bool raw : {false, true}) {
                SCOPED_TRACE(testing::Message() << compress << encipher << raw);
                peers::TradeAnswer a;
                a.text = text;
                a.compress = compress;
                a.encipher = encipher;
                a.rawLength = raw;
                int rawLength = 0;
                auto frame = FrameOf(a, &rawLength);
                EXPECT_EQ(readU8(frame.data(), frame.size(), 2), compress ? 1 : 0);
                EXPECT_EQ(Open(frame, rawLength), text);
            }
}

TEST_F(TradeFrameTest, LongDeflatedAnswerWithoutRawLengthIsNotCut) {
    std::string text = "0\x01" "0\x01" "ok\r\n";
    while (text.size() < 10000) text += "row\x01" "value\x01\r\n";
    for (bool gzip : {false, true}) {
        peers::TradeAnswer a;
        a.text = text;
        a.compress = true;
        a.gzip = gzip;
        a.rawLength = false;
        EXPECT_EQ(Open(FrameOf(a), 0), text) << gzip;
    }
}

TEST_F(TradeFrameTest, DeflatedBodyBeyondTwiceTheRawLengthIsNotCut_D7) {
    // A raw length that understates the body must not lose the rows behind 2R + 1024 bytes.
    peers::TradeAnswer a;
    a.text = std::string(5000, 'x');
    a.compress = true;
    for (bool encipher : {false, true}) {
        a.encipher = encipher;
        auto frame = FrameOf(a);
        EXPECT_EQ(Open(frame, 100)->size(), 5000u) << encipher;
    }
}

TEST_F(TradeFrameTest, DamagedDeflateGivesTheEmptyText) {
    std::vector<uint8_t> frame(20, 0);
    frame[2] = 1;
    for (uint8_t b : {0x78, 0x9c, 0xff, 0xff, 0x00, 0x12}) frame.push_back(b);
    EXPECT_EQ(Open(frame, 10), std::string());
}

TEST_F(TradeFrameTest, HalfCharacterIsCleanedAway) {
    // "中文" in GB18030 is D6 D0 CE C4; cut after the first byte of the second character.
    std::vector<uint8_t> bytes = {'a', 0xD6, 0xD0, 0xCE, ' ', 0xFF, 0x41};
    cleanHalfCharacter(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 0xD6, 0xD0, 0x00, ' ', 0x00, 0x41}));
    // A whole four-byte character stays; one cut after its third byte does not.
    std::vector<uint8_t> four = {0x81, 0x30, 0x81, 0x30, 'a', 0x81, 0x30, 0x81};
    cleanHalfCharacter(four.data(), static_cast<int>(four.size()));
    EXPECT_EQ(four, (std::vector<uint8_t>{0x81, 0x30, 0x81, 0x30, 'a', 0x00, 0x30, 0x00}));
    // A plain body cut inside a character decodes up to the last whole character.
    std::vector<uint8_t> frame(20, 0);
    for (uint8_t b : {uint8_t{0x30}, uint8_t{0xD6}, uint8_t{0xD0}, uint8_t{0xCE}}) frame.push_back(b);
    EXPECT_EQ(Open(frame, 0), "0中");
    // Enciphered: only when the raw length is given.
    std::vector<uint8_t> sealed = sealBody(std::string("0\xD6\xD0\xCE", 4));
    std::vector<uint8_t> enc(20, 0);
    enc[3] = 1;
    enc.insert(enc.end(), sealed.begin(), sealed.end());
    EXPECT_EQ(Open(enc, 4), "0中");
    EXPECT_EQ(Open(enc, 0), std::nullopt);
}

// A head field cut by the frame's end reads as zero as a whole, never as the bytes that are there.
TEST_F(TradeFrameTest, ShortFramesReadZeroHeadFields) {
    struct Case {
        std::vector<uint8_t> frame;
        uint32_t transkey;
        uint64_t session;
    } cases[] = {
        {{0, 1, 1, 1, 0, 5, 0}, 0, 0},
        {{0x00, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x07, 0x00, 0x05, 0x00, 0x00}, 0x00070001u, 0},
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x03, 0x00, 0x07, 0, 0, 0, 0, 0}, 0x0003000cu, 0},
        {{0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, 1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame.size());
        EXPECT_EQ(readU32(c.frame.data(), c.frame.size(), 5), c.transkey);
        EXPECT_EQ(readU64(c.frame.data(), c.frame.size(), 9), c.session);
    }
    EXPECT_EQ(readU32(nullptr, 0, 5), 0u);
    const uint8_t shortFrame[7] = {0, 1, 1, 1, 0, 5, 0};
    EXPECT_EQ(openBody(shortFrame, 7, 1, 1, 0), std::string());
}

TEST_F(TradeFrameTest, InflateHttpBodyReportsLengthOrFailure) {
    peers::TradeAnswer a;
    a.text = "hello";
    a.compress = true;
    a.encipher = false;
    auto frame = FrameOf(a);
    uint8_t out[64];
    uint32_t cap = sizeof out;
    ASSERT_EQ(InflateHttpBody(frame.data() + 20, static_cast<uint32_t>(frame.size() - 20), out, &cap), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), cap), "hello");
    const uint8_t junk[4] = {1, 2, 3, 4};
    cap = sizeof out;
    EXPECT_EQ(InflateHttpBody(junk, 4, out, &cap), -1);
}

}  // namespace
