// The watch-list copy: request texts with their GB18030 function piece, and the payload coding.
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/sys/TextConversion.h"
#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Checks the watch-list requests byte for byte and the coding of the list they carry. The expected
// texts are written in UTF-8 and converted here as a whole, because the sender puts GB18030 on the
// wire. The payload path is tested backwards: the text is decoded from base64, inflated with zlib
// and compared with the joined codes.
std::string gb(const std::string& utf8) { return *sys::Iconv::convert("UTF-8", "GB18030", utf8); }

TEST_F(TradeSendersTest, WatchListRequestsGoldenTexts) {
    for (int16_t kind : {8400, 8401}) {
        senders->sendTradeVadData(kind, 8, 77, "自选股", "1", 0, "", "");
        // One frame per pass holds only if sentText() takes the frame away after reading it.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].kind, kind);
        EXPECT_EQ(sentText(), kPrefix + gb("FuncID=350&F1228=自选股&F1217=1"));
    }
    senders->sendTradeVadData(8403, 8, 77, "自选股", "1", 0, "", "");
    EXPECT_EQ(sentText(), kPrefix + gb("FuncID=348&F1228=自选股&F1217=1"));
    // The list text follows F1227, and F132 carries its length before packing, here 23.
    senders->sendTradeVadData(8402, 8, 77, "自选股", "1", 23, "第一组,", "eJw=");
    EXPECT_EQ(sentText(), kPrefix + gb("FuncID=346&F1228=自选股&F1227=eJw=&F1217=1&F132=23&F1229=第一组,"));
    senders->sendTradeVadData(8404, 8, 77, "自选股", "1", 0, "", "");
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, WatchListPayloadInflatesToCrlfJoinedCodes) {
    // A one-digit market is joined directly to its code, while 27 needs a "#" so that its digits
    // stay apart from the code. Lines are joined by CR LF with none at the end, 26 bytes in total.
    const auto payload = TradeSenders::watchListPayload({{1, "600000"}, {0, "000001"}, {27, "00700"}});
    ASSERT_TRUE(payload);
    const std::string expected = "1600000\r\n0000001\r\n27#00700";
    EXPECT_EQ(payload->rawLength, static_cast<int32_t>(expected.size()));
    const auto packed = TradeSenders::decodedata(payload->text);
    ASSERT_TRUE(packed);
    std::string plain(expected.size(), '\0');
    uLongf plainLength = plain.size();
    // Inflating needs a buffer of the original size, which is why rawLength travels with the text.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLength, packed->data(), packed->size()), Z_OK);
    EXPECT_EQ(plain, expected);
}

TEST_F(TradeSendersTest, Base64CodersRoundTripAndFailClearly) {
    EXPECT_EQ(TradeSenders::encodedata(nullptr, 0), "");
    const uint8_t bytes[] = {'M', 'a', 'n', 'y'};
    EXPECT_EQ(TradeSenders::encodedata(bytes, 4), "TWFueQ==");
    EXPECT_EQ(TradeSenders::encodedata(bytes, 3), "TWFu");
    const auto decoded = TradeSenders::decodedata("TWFueQ==");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "Many");
    // Three characters without padding and characters outside the base64 alphabet both give an
    // empty result instead of partial bytes.
    EXPECT_FALSE(TradeSenders::decodedata("TWF"));
    EXPECT_FALSE(TradeSenders::decodedata("T!F*"));
}

}  // namespace
}  // namespace sender_test
