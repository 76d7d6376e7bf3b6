// The request text frame and the requests that need nothing but their kind, the login and the
// first key-exchange step, read back as the trade server deciphers them.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/TradeRequest.h"
#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Drives the trade senders through the fixture, captures the sealed frames and compares the
// deciphered text with fixed expectations. A request travels from sendTradeQueryData() through a
// TradeRequest, whose pieces are checked and encoded as they are appended, into seal(), which pads
// the text and adds the head. The fixture's frames and refusals show the two visible outcomes, and
// a kind that is not handled leaves both empty. Client and input fields shape the text, so a test
// must set them before it sends. Formatting and refusal rules are tested on TradeRequest directly,
// without a sender.
TEST_F(TradeSendersTest, FrameCarriesKindWindowAndSessionAndPadsToWholeUnits) {
    senders->sendTradeQueryData(0, 3, 77);
    ASSERT_EQ(frames.size(), 1u);
    const Opened& o = frames.front();
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.window, 3);
    EXPECT_EQ(o.session, 77u);
    EXPECT_EQ(o.handedKind, 0);
    EXPECT_EQ(o.handedWindow, 3);
    EXPECT_EQ(o.text, kPrefix + "FuncID=0&F110=0&");
    // The sealed length is the text length rounded up to a multiple of 24. A text of 25 bytes
    // gives (25 + 23) / 24 = 2 units, so 48 bytes.
    EXPECT_EQ(o.sealedLength, (o.text.size() + 23) / 24 * 24);
}

TEST_F(TradeSendersTest, SealPadsOnlyPartialUnits) {
    struct Case {
        size_t length;
        // Expected sealed length. A text that already fills its units gains no extra unit, so 24
        // stays 24 and 0 stays 0, while 49 needs a third unit and becomes 72.
        size_t sealed;
    } cases[] = {{0, 0}, {1, 24}, {24, 24}, {48, 48}, {49, 72}};
    for (const Case& c : cases) {
        TradeRequest request;
        request.literal(std::string(c.length, 'x'));
        const std::vector<uint8_t> frame = request.seal(1011, 3, 5);
        const Opened o = open(frame);
        EXPECT_EQ(o.sealedLength, c.sealed) << c.length;
        // The deciphered text has exactly the original length, so the padding must not show up as
        // part of the request.
        EXPECT_EQ(o.text, std::string(c.length, 'x')) << c.length;
        // The four bytes at offset 5 hold the kind in the low half and the window in the high
        // half: 3 * 65536 + 1011 = 197619.
        EXPECT_EQ(trade_frame::readU32(frame.data(), frame.size(), 5), 197619u);
    }
}

TEST_F(TradeSendersTest, PieceFormatsIntegersTextsAndExactAmounts) {
    TradeRequest request;
    // The values are taken in the order of their placeholders, whatever their type. This format
    // ends without an ampersand, and piece() adds none, which is why F2=7 runs straight into F3 in
    // the expected text.
    request.piece("F1107=%.3f&F132=%i&F1=%@&F2=%d", {1000.5, int32_t{-1}, "ab", int64_t{7}});
    // Fifteen significant digits must survive. A value narrowed to a 32-bit float on the way would
    // lose the last ones.
    request.piece("F3=%.3f&", {123456789012.345});
    EXPECT_EQ(request.text(), "F1107=1000.500&F132=-1&F1=ab&F2=7F3=123456789012.345&");
}

TEST_F(TradeSendersTest, Gb18030PieceInsideUtf8Text) {
    TradeRequest request;
    // The encoding belongs to one piece and not to the request, so the same name appears first as
    // four GB18030 bytes and then as six UTF-8 bytes in one text.
    request.piece("F122=%@&", {"张三"}, TradeRequest::Encoding::Gb18030).piece("F950=%@&", {"张三"});
    EXPECT_EQ(request.text(), "F122=\xD5\xC5\xC8\xFD&F950=张三&");
}

// A value that could end its field or start another one spoils the whole request. The text becomes
// empty, so no half-built request can be sent, and refusal() gives the reason.
TEST_F(TradeSendersTest, ValueWithFieldSeparatorRefusesTheRequest) {
    for (const char* bad : {"a&F121=x", "a=b", "a\rb", "a\nb"}) {
        TradeRequest request;
        request.piece("F1=%@&", {bad});
        EXPECT_TRUE(request.refused()) << bad;
        EXPECT_EQ(request.text(), "");
        EXPECT_FALSE(request.refusal().empty());
    }
    TradeRequest nul;
    // The length is passed explicitly because a plain literal would end at the NUL and the value
    // under test would be just "a".
    nul.piece("F1=%@&", {std::string("a\0b", 3)});
    EXPECT_TRUE(nul.refused());
    TradeRequest raw;
    // A raw value skips the separator check, so the caller answers for its content. Here it lets
    // "k=v" through, which would be refused as an ordinary value.
    raw.piece("skey=%@&", {TradeRequest::Value::raw("k=v")});
    EXPECT_FALSE(raw.refused());
    // A password is checked like any other value, though it is only revealed inside the builder.
    TradeRequest secret;
    secret.piece("F134=%@&", {sys::SecretString("pw&F121=x")});
    EXPECT_TRUE(secret.refused());
}

TEST_F(TradeSendersTest, PasswordPieceWritesTheSecretBytesAcrossGrowth) {
    // Longer than any reserve a short format suggests, and appended to a text that must grow.
    const std::string password(96, 'p');
    TradeRequest request;
    request.piece("F120=%@&", {"acct"});
    // Both secrets pass through the GB18030 conversion. The ASCII password keeps its 96 bytes,
    // while the two Chinese characters become four bytes.
    request.piece("F134=%@&F135=%@", {sys::SecretString(password), sys::SecretString("密码")},
                  TradeRequest::Encoding::Gb18030);
    EXPECT_EQ(request.text(), "F120=acct&F134=" + password + "&F135=\xC3\xDC\xC2\xEB");
}

TEST_F(TradeSendersTest, SessionValueWithSeparatorIsRefusedAndReportedNotSent) {
    // Kind 165 writes this field into its text as F455, so the separator inside it reaches the
    // value check.
    input->mobilephone = "138&F121=999";
    senders->sendTradeQueryData(165, 4, 77);
    EXPECT_TRUE(frames.empty());
    ASSERT_EQ(refusals.size(), 1u);
    // The report carries the window and kind of the request, so the caller can tell which one was
    // dropped although no frame exists.
    EXPECT_EQ(refusals[0].window, 4);
    EXPECT_EQ(refusals[0].kind, 165);
}

// One row sets the three client fields that can change a text and gives the part expected after
// kPrefix.
struct UnpagedCase {
    int16_t kind;
    int16_t broker;
    bool hongKong;
    bool bankFlag;
    const char* tail;
};

TEST_F(TradeSendersTest, UnpagedKindsGoldenTexts) {
    // Some kinds appear more than once because client state changes their text. Kind 2 writes
    // F110=65 for broker 111 and 0 for broker 1, and kind 6 asks for 502 when broker 16 and the
    // flag come together, otherwise for 1114. The closing ampersand is part of the expectation:
    // kinds 179, 182, 189 and 195 end without one.
    const UnpagedCase cases[] = {
        {0, 1, false, false, "FuncID=0&F110=0&"},
        {2, 1, false, false, "FuncID=1122&F110=0&F361=1&"},
        {2, 111, false, false, "FuncID=1122&F110=65&F361=1&"},
        {3, 1, false, true, "FuncID=908&F110=0&"},
        {3, 1, false, false, "FuncID=922&F132=-1&F1108=-1&F110=0&"},
        {6, 16, true, false, "FuncID=502&F110=0&"},
        {6, 1, true, false, "FuncID=1114&F110=0&"},
        {6, 16, false, false, "FuncID=1114&F110=0&"},
        {17, 1, false, false, "FuncID=2106&F110=0&"},
        {28, 1, false, false, "FuncID=2118&F113=0&"},
        {50, 1, false, false, "FuncID=504&F110=WT7&"},
        {73, 1, false, false, "FuncID=2200&F110=0&"},
        {95, 1, false, false, "F123=A123&FuncID=1506&F110=0&"},
        {99, 1, false, false, "FuncID=302&F110=0&"},
        {100, 1, false, false, "FuncID=104&F132=2&F113=3&"},
        {116, 1, false, false, "FuncID=922&F110=0&"},
        {148, 1, false, false, "FuncID=2216&F110=0&"},
        {151, 1, false, false, "FuncID=2226&F110=0&"},
        {160, 1, false, false, "FuncID=140&F234=6&"},
        {164, 1, false, false, "FuncID=1130&"},
        {165, 1, false, false, "FuncID=152&F1210=7&F455=13800000000&"},
        {179, 1, false, false, "FuncID=152&F1210=7"},
        {182, 1, false, false, "FuncID=528"},
        {186, 1, false, false, "FuncID=160&F113=2&"},
        {188, 1, false, false, "FuncID=322&F736=3&"},
        {189, 1, false, false, "FuncID=140&F234=9&F113=12"},
        {195, 1, false, false, "FuncID=342&F234=9&F113=12"},
    };
    for (const UnpagedCase& c : cases) {
        // The three fields are set again for each row, so no row depends on what the one before it
        // left behind.
        client->m_nQsbs = c.broker;
        client->m_bggflag = c.hongKong;
        client->m_byzgnflag = c.bankFlag;
        senders->sendTradeQueryData(c.kind, 2, 77);
        EXPECT_EQ(sentText(), kPrefix + c.tail) << "kind " << c.kind << " broker " << c.broker;
    }
}

TEST_F(TradeSendersTest, KindsOutsideTheTableSendNothing) {
    // These kinds are ignored quietly. They are not reported as refusals, which are for requests
    // that were built and then rejected.
    for (int16_t kind : {4, 5, 7, 8, 9, 16, 184, 206, -1, 1011}) {
        senders->sendTradeQueryData(kind, 2, 77);
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(refusals.empty());
}

TEST_F(TradeSendersTest, KeyExchangeFirstStepIsTheHeadAlone) {
    senders->sendTradeQueryData(183, 9, 0);
    ASSERT_EQ(frames.size(), 1u);
    // With no text there is nothing to pad, so the sealed part is empty and the frame still
    // carries its kind and window.
    EXPECT_EQ(frames[0].sealedLength, 0u);
    EXPECT_EQ(frames[0].kind, 183);
    EXPECT_EQ(frames[0].window, 9);
}

TEST_F(TradeSendersTest, LoginTextRecordsReloginDataAndAddsAuthenticationWhenAsked) {
    // Stale values are stored first, so the checks after sending prove that the login itself
    // overwrote them with the branch and account type it used.
    input->reloginbranchid = "old";
    input->nreloginaccoutType = 9;
    const std::string head =
        "FUNCTYPE=0&BranchID=B01&MAC=AABBCCDDEEFF&F120=10001&F123=10001&F134=pw1&F125=1&F123=10001&"
        "FuncID=100&F1206=20&F1292=MACHINE&";
    senders->sendTradeQueryData(1, 5, 0);
    EXPECT_EQ(sentText(), head);
    EXPECT_EQ(input->reloginbranchid, std::optional<std::string>("B01"));
    EXPECT_EQ(input->nreloginaccoutType, 1);

    // A nonzero authentication type adds two fields after the unchanged head. The code must be
    // stored before sending, since the text is built inside the call.
    input->authtype = 2;
    ASSERT_TRUE(passwords->EncryptauthPass("tok9"));
    senders->sendTradeQueryData(1, 5, 0);
    EXPECT_EQ(sentText(), head + "F1210=2&F1211=tok9&");
}

TEST_F(TradeSendersTest, MarginQueryTable) {
    // The funcId depends on kind, broker and collateral together. Kind 8122 gives 644 for broker
    // 50 with collateral 0, but 624 once the collateral is 3 or the broker is 1. A funcId of 0
    // means that the kind has no entry here.
    struct Case {
        int32_t kind;
        int16_t broker;
        int32_t collateral;
        int32_t funcId;
    } cases[] = {
        {8120, 1, 0, 502},  {8122, 50, 0, 644},  {8122, 50, 3, 624},  {8122, 1, 0, 624},   {8149, 111, 0, 502},
        {8149, 1, 0, 604},  {8150, 1, 0, 3242},  {8188, 1, 0, 3286},  {8193, 1, 0, 632},   {8123, 1, 0, 0},
        {8157, 1, 0, 0},    {8162, 1, 0, 0},     {8119, 1, 0, 0},     {8194, 1, 0, 0},     {8148, 1, 0, 3204},
    };
    for (const Case& c : cases) {
        client->m_nQsbs = c.broker;
        input->nbdzqtype = c.collateral;
        EXPECT_EQ(senders->getRZRQCXTag(c.kind), c.funcId) << c.kind << " broker " << c.broker;
    }
    // This list is separate from the ids above: 8188 has an id and belongs to it, while 8150 has
    // an id and does not.
    for (int32_t kind : {8128, 8129, 8153, 8154, 8158, 8180, 8181, 8188}) EXPECT_TRUE(TradeSenders::checkRZRQLSTag(kind));
    for (int32_t kind : {8120, 8122, 8150, 8193, 0}) EXPECT_FALSE(TradeSenders::checkRZRQLSTag(kind));
}

}  // namespace
}  // namespace sender_test
