// The bridge's tables and ciphers: market names and board rules, the traditional-character table,
// the bitwise DES (FIPS 46 answers and the crypto library's DES), the DES and Blowfish text
// transforms, the trade-password transform, limit prices and the broker branch map.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "BridgeFakes.h"
#include "SessionManager/SessionMgrBridge/BitDes.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "SessionManager/QuoteServices/LimitPrice.h"
#include "SessionManager/SessionMgrBridge/MarketTables.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "SessionManager/SessionMgrBridge/SessionMgrBridge.h"
#include "crypto/CBlowfish.h"
#include "crypto/TAlgoBase.h"
#include "platform/foundation/FileManager.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using bridge_test::DataFile;

// Takes two digits at a time in either case; a leftover odd digit is dropped, and stoi throws if a
// pair does not begin with a hex digit.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes upper-case digits, so text compared with the result must be upper case too. The
// three-byte pair buffer holds two digits and the terminator.
std::string ToHex(const uint8_t* bytes, size_t n) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        out += pair;
    }
    return out;
}

}  // namespace

// ---- market names and board rules ----------------------------------------------------------------

TEST(MarketTables, NameTableMatchesItsSourceLines) {
    // Every "| n | "name" |" pair of the source table, both columns.
    const std::string text = DataFile("market_names.md");
    std::map<int, std::string> expected;
    // The pattern stops at the closing quote and leaves the next bar unread, because that bar
    // opens the second pair on the same row.
    const std::regex cell(R"(\|\s*(\d+)\s*\|\s*\"([^\"]*)\")");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), cell); it != std::sregex_iterator(); ++it)
        expected[std::stoi((*it)[1])] = (*it)[2];
    // Counts distinct market numbers, so a file that failed to load or a pattern that no longer
    // matches stops the test here instead of comparing two empty maps.
    ASSERT_EQ(expected.size(), 64u);
    std::map<int, std::string> table;
    for (const market_tables::MarketName& row : market_tables::MarketNameRows()) table[row.setCode] = row.name;
    EXPECT_EQ(table, expected);

    market_tables::InitMarketNames();
    // Starts at 2 because markets 0 and 1 are named from the security code, which the next test
    // covers. Numbers absent from the source table must give null, not an empty name.
    for (int setCode = 2; setCode < 256; ++setCode) {
        const char* name = market_tables::GetMarketDesc(setCode, "000001");
        const auto it = expected.find(setCode);
        if (it == expected.end()) EXPECT_EQ(name, nullptr) << setCode;
        else EXPECT_STREQ(name, it->second.c_str()) << setCode;
    }
    // The two out-of-range sides differ: a negative market gives an empty string, while 256 gives
    // null. A caller has to be ready for both.
    EXPECT_STREQ(market_tables::GetMarketDesc(-1, "600000"), "");
    EXPECT_EQ(market_tables::GetMarketDesc(256, "600000"), nullptr);
}

// The market is decided before the code prefix: 000001 is an index in market 1 but an A share in
// market 0. Short and missing codes are covered too: "30" is enough for 创业板, "3" falls through to
// 深圳其它, and a null code in market 1 reads as 上海指数.
TEST(MarketTables, ShanghaiAndShenzhenBoardsByCode) {
    const struct {
        int setCode;
        const char* code;
        const char* name;
    } cases[] = {
        {1, "880001", "板块指数"}, {1, "000001", "上海指数"}, {1, "999999", "上海指数"}, {1, "600000", "上海A股"},
        {1, "900901", "上海B股"},  {1, "580001", "上海权证"}, {1, "510050", "上海基金"}, {1, "010107", "上海债券"},
        {1, "113001", "上海债券"}, {1, "204001", "上海债券"}, {1, "751001", "上海其它"}, {1, nullptr, "上海指数"},
        {0, "399001", "深圳指数"}, {0, "430001", "股转系统"}, {0, "300001", "创业板"},   {0, "002001", "中小板"},
        {0, "000001", "深圳A股"},  {0, "200011", "深圳B股"},  {0, "030001", "深圳权证"}, {0, "159915", "深圳基金"},
        {0, "131810", "深圳债券"}, {0, "070001", "深圳其它"}, {0, "3", "深圳其它"},     {0, "30", "创业板"},
    };
    for (const auto& c : cases) EXPECT_STREQ(market_tables::GetMarketDesc(c.setCode, c.code), c.name) << c.code;
}

TEST(MarketTables, IndexAndShareTests) {
    using namespace market_tables;
    InitMarketNames();
    // Market 44 is judged by its code, so 899050 and 830001 differ, whereas market 27 counts as an
    // index even with a code that is not a number.
    EXPECT_TRUE(IsIndexCode(44, "899050"));
    EXPECT_FALSE(IsIndexCode(44, "830001"));
    EXPECT_TRUE(IsIndexCode(27, "anything"));
    EXPECT_TRUE(IsIndexCode(1, "000300"));
    // 399001 is named as an index in market 0, so the false result here comes from the market
    // number, not from the code.
    EXPECT_FALSE(IsABIndexCode(2, "399001"));
    EXPECT_TRUE(IsAShareCode(0, "300750"));
    EXPECT_FALSE(IsAShareCode(0, "200011"));
    EXPECT_TRUE(IsBShareCode(1, "900901"));
    EXPECT_FALSE(IsBShareCode(31, "00700"));
}

class TraditionalTable : public ns::test::PlatformFixture {
protected:
    // The dictionary is process-wide and loads once, so it is reset after each test. Without this,
    // the missing-file test could still find the 国 entry loaded by the test before it.
    void TearDown() override {
        market_tables::ResetJTFTDictForTesting();
        PlatformFixture::TearDown();
    }
};

TEST_F(TraditionalTable, LoadsOnceKeepsTheFirstOfAConflictAndSkipsShortLines) {
    // GBK: 国 B9FA -> 國 87F8, 门 C3C5 -> 門 E954; a second line for 国 conflicts; a four-byte line
    // and a line without its fifth byte are skipped; the last line has no line feed.
    const std::string path = tempDir() + "/FT2JT.dat";
    // Each entry is the two traditional bytes, the two simplified bytes and a carriage return as
    // the fifth byte. The 81 40 line has a line feed straight after its fourth byte, so it is too
    // short. The temporary stream closes at the end of the statement, before the loader opens the
    // file.
    std::ofstream(path, std::ios::binary) << "\x87\xF8\xB9\xFA\r\n"
                                          << "\x87\xF9\xB9\xFA\r\n"
                                          << "\x81\x40\xD6\xD0\n"
                                          << "\xE9\x54\xC3\xC5\r";
    testing::internal::CaptureStdout();
    market_tables::LoadJTFTDict(path);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The table is looked up by the simplified character's GBK code, high byte first: 0xB9FA gives
    // 0x87F8 from the first line, not 0x87F9 from the conflicting one. Zero means no entry.
    EXPECT_EQ(market_tables::JTFTEntry(0xB9FA), 0x87F8);
    EXPECT_EQ(market_tables::JTFTEntry(0xC3C5), 0xE954);
    EXPECT_EQ(market_tables::JTFTEntry(0xD6D0), 0);
    // The notice prints the rejected line's four bytes as raw GBK, so it is compared as bytes
    // rather than as readable text.
    EXPECT_EQ(printed, "有冲突:\x87\xF9\xB9\xFA\n");
    // 中 has no entry and the letter a is not a GBK pair, so both pass through while 国 and 门 are
    // replaced.
    EXPECT_EQ(QorUtil::JT2FT("中国的门a").value_or("?"), "中國的門a");
    EXPECT_FALSE(QorUtil::JT2FT(""));
    EXPECT_FALSE(QorUtil::JT2FT("\xF0\x9F\x98\x80"));  // no GBK form
    // Once per process: another file is not read.
    std::ofstream(path, std::ios::binary) << "\x81\x41\xD6\xD0\r\n";
    market_tables::LoadJTFTDict(path);
    // The second file holds a well-formed five-byte line for 0xD6D0, so an entry would appear if
    // the file were read; zero shows the second load did nothing.
    EXPECT_EQ(market_tables::JTFTEntry(0xD6D0), 0);
}

TEST_F(TraditionalTable, MissingFileLeavesTextUnchanged) {
    market_tables::LoadJTFTDict(tempDir() + "/none.dat");
    // The fallback "?" tells the two outcomes apart: without a table the conversion still succeeds
    // and returns its input, rather than returning no value.
    EXPECT_EQ(QorUtil::JT2FT("中国").value_or("?"), "中国");
}

// ---- bitwise DES ---------------------------------------------------------------------------------

TEST(BitDes, KnownAnswersAndTheCryptoLibrarysDes) {
    const struct {
        const char* key;
        const char* plain;
        const char* cipher;
    } answers[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    };
    for (const auto& a : answers) {
        // None of these keys contains a zero byte, which matters because the key is passed as
        // text. The plain blocks may contain zeros, since their size is given separately.
        const std::vector<uint8_t> key = Hex(a.key), plain = Hex(a.plain);
        uint8_t out[8] = {}, back[8] = {};
        int32_t length = 8;
        ASSERT_EQ(bitdes::DesEcbEncrypt(reinterpret_cast<const char*>(key.data()), 8, plain.data(), 8, out, &length), 0);
        EXPECT_EQ(ToHex(out, 8), a.cipher);
        ASSERT_EQ(bitdes::DesEcbDecrypt(reinterpret_cast<const char*>(key.data()), 8, out, 8, back, 8), 0);
        EXPECT_EQ(ToHex(back, 8), a.plain);
    }
    // The fixed seed makes each run use the same keys and blocks, so a mismatch can be reproduced.
    std::mt19937 random(46);
    for (int round = 0; round < 64; ++round) {
        uint8_t key[8], block[16];
        // Setting the lowest bit costs no key strength, because DES ignores that bit of each key
        // byte as parity.
        for (uint8_t& b : key) b = static_cast<uint8_t>(random() | 1);  // no zero byte ends the key text
        for (uint8_t& b : block) b = static_cast<uint8_t>(random());
        uint8_t ours[16];
        int32_t length = 16;
        ASSERT_EQ(bitdes::DesEcbEncrypt(reinterpret_cast<const char*>(key), 8, block, 16, ours, &length), 0);
        auto reference = block_cipher::Des({key, 8});
        ASSERT_TRUE(reference);
        uint8_t theirs[16];
        // The reference cipher works in place, so it gets a copy and the original block stays
        // intact. Two blocks per round also check that each is enciphered independently, as ECB
        // requires.
        std::memcpy(theirs, block, 16);
        reference->EncryptBlocks(theirs, 16);
        EXPECT_EQ(ToHex(ours, 16), ToHex(theirs, 16));
    }
}

TEST(BitDes, KeysPaddingAndStatuses) {
    // The seventeenth byte is the string's terminator; the 17-byte calls below read it, and their
    // 24-byte result exactly fills the output arrays.
    const uint8_t plain[17] = "abcdefghijklmnop";
    uint8_t a[24] = {}, b[24] = {};
    // A three-byte key text is those bytes and five zeros; a ten-byte one its first eight.
    int32_t n = 0;
    ASSERT_EQ(bitdes::DesEcbEncrypt("abc", 3, plain, 8, a, &n), 0);
    const char padded[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    ASSERT_EQ(bitdes::DesEcbEncrypt(padded, 8, plain, 8, b, nullptr), 0);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
    // A key length of 0 means the length is taken from the text itself, up to its terminator.
    ASSERT_EQ(bitdes::DesEcbEncrypt("abcdefghij", 0, plain, 8, a, nullptr), 0);
    ASSERT_EQ(bitdes::DesEcbEncrypt("abcdefgh", 0, plain, 8, b, nullptr), 0);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));

    // 1, 8 and 9 bytes give 8, 8 and 16; one byte is enciphered with seven zeros after it.
    for (auto [in, want] : {std::pair{1, 8}, {8, 8}, {9, 16}}) {
        // The length is both input and output: a positive value is the room available, 0 sets no
        // limit, and the call writes back the size produced. Without this reset, the 8 left by the
        // second pass would make the 9-byte case fail, as it needs 16.
        n = 0;
        ASSERT_EQ(bitdes::DesEcbEncrypt("key", 0, plain, in, a, &n), 0);
        EXPECT_EQ(n, want);
    }
    const uint8_t one[8] = {'a'};
    bitdes::DesEcbEncrypt("key", 0, plain, 1, a, nullptr);
    bitdes::DesEcbEncrypt("key", 0, one, 8, b, nullptr);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));

    // Statuses.
    n = 16;
    // The fill value shows whether a refused call touched the output. Seventeen bytes need 24, but
    // the length offers 16, so the first byte must remain 0x5A.
    std::memset(a, 0x5A, sizeof a);
    EXPECT_EQ(bitdes::DesEcbEncrypt("key", 0, plain, 17, a, &n), bitdes::kNoRoom);
    EXPECT_EQ(a[0], 0x5A);
    n = 0;
    EXPECT_EQ(bitdes::DesEcbEncrypt("key", 0, plain, 17, a, &n), 0);
    EXPECT_EQ(n, 24);
    n = -1;
    EXPECT_EQ(bitdes::DesEcbEncrypt("key", 0, plain, 8, a, &n), bitdes::kBadLength);
    EXPECT_EQ(bitdes::DesEcbEncrypt("key", -1, plain, 8, a, nullptr), bitdes::kBadLength);
    EXPECT_EQ(bitdes::DesEcbEncrypt(nullptr, 0, plain, 8, a, nullptr), bitdes::kMissing);
    EXPECT_EQ(bitdes::DesEcbEncrypt("", 0, plain, 8, a, nullptr), bitdes::kMissing);
    // Empty input is refused as missing when enciphering, but deciphering zero bytes reports
    // kNotBlocks, the same status as a length of 12.
    EXPECT_EQ(bitdes::DesEcbEncrypt("key", 0, reinterpret_cast<const uint8_t*>(""), 0, a, nullptr), bitdes::kMissing);
    EXPECT_EQ(bitdes::DesEcbDecrypt("key", 0, plain, 12, a, 0), bitdes::kNotBlocks);
    EXPECT_EQ(bitdes::DesEcbDecrypt("key", 0, plain, 0, a, 0), bitdes::kNotBlocks);
    EXPECT_EQ(bitdes::DesEcbDecrypt("", 0, plain, 8, a, 0), bitdes::kMissing);
    EXPECT_EQ(bitdes::DesEcbDecrypt("key", 0, plain, 16, a, 8), bitdes::kNoRoom);
    EXPECT_EQ(bitdes::DesEcbDecrypt("key", 0, plain, 8, a, -1), bitdes::kBadLength);
}

// ---- text transforms -----------------------------------------------------------------------------

class BridgeCiphers : public ns::test::PlatformFixture {
protected:
    // The base fixture is set up before the settings are written. The Blowfish test builds its own
    // cipher from the same scramble key, so the two strings must stay equal.
    void SetUp() override {
        PlatformFixture::SetUp();
        sys::Settings::shared().set("Tokens.cryptosvr_key", "test-scramble-key");
        sys::Settings::shared().set("Tokens.trade_key_text", "test-trade-key");
    }
};

TEST_F(BridgeCiphers, DesHexLengthsRoundTripAndRefusals) {
    // Five bytes are padded to one 8-byte block, written as 16 digits; nine bytes take two blocks
    // and 32 digits. Deciphering removes the zero padding, so the original length comes back.
    EXPECT_EQ(DesHexCrypt("abcde", "k", true).size(), 16u);
    const std::string nine = DesHexCrypt("abcdefghi", "k", true);
    EXPECT_EQ(nine.size(), 32u);
    EXPECT_EQ(nine.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DesHexCrypt(nine, "k", false), "abcdefghi");
    EXPECT_EQ(QorUtil::DesDecrypt(QorUtil::DesEncrypt("交易密码", "key"), "key").value_or(""), "交易密码");
    // Twenty digits are ten bytes, which is not a whole number of blocks. Refusals here come back
    // as an empty string, whereas the QorUtil wrapper returns no value.
    EXPECT_EQ(DesHexCrypt(std::string(20, 'a'), "k", false), "");
    EXPECT_EQ(DesHexCrypt("0123abcd", "k", false), "");  // four bytes: not a whole block
    EXPECT_EQ(DesHexCrypt("", "k", true), "");
    EXPECT_EQ(DesHexCrypt("abc", "", true), "");
    EXPECT_FALSE(QorUtil::DesEncrypt(std::nullopt, "k"));
    EXPECT_EQ(HexTextToInt("7f"), 127);
    // One bad digit rejects the whole text; the valid 7 before it is not returned.
    EXPECT_EQ(HexTextToInt("7G"), -1);
}

TEST_F(BridgeCiphers, BlowfishScramblesTheTextWithItsEndMark) {
    // Even empty text yields a block, because the four-byte end mark is added first: 4 bytes pad
    // to 8, giving 16 digits.
    const std::string empty = BlowfishScrambleText("", true);
    ASSERT_EQ(empty.size(), 16u);
    // "abcd" with its end mark is exactly 8 bytes, yet the result is 16 bytes: a full block of
    // zeros follows when the text already ends on a block boundary.
    EXPECT_EQ(BlowfishScrambleText("abcd", true).size(), 32u);
    // The blocks decipher to the text, "_end" and zeros.
    std::vector<uint8_t> bytes = Hex(BlowfishScrambleText("abcd", true));
    CBlowfish cipher("test-scramble-key", 17);
    ASSERT_TRUE(cipher.Decrypt(bytes.data(), bytes.size()));
    // The explicit length of 16 keeps the trailing zeros in the comparison; a plain string literal
    // would end at the first one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 16), std::string("abcd_end\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(BlowfishScrambleText("abcd", false).size(), 24u);  // Base64 of 16 bytes
    EXPECT_EQ(QorUtil::BlowfishCrypto("abcd").value_or(""), BlowfishScrambleText("abcd", true));
    // The wrapper refuses empty text, although BlowfishScrambleText itself accepts it.
    EXPECT_FALSE(QorUtil::BlowfishCrypto(""));
}

TEST_F(BridgeCiphers, TradePasswordRoundTripAndRefusesWhatDoesNotFit) {
    // The transform overwrites its argument, so the buffer must have room for the longer
    // enciphered text: six characters become 32 plus the terminator.
    char buffer[1024] = "123456";
    ASSERT_EQ(TradePasswordCrypt(buffer, sizeof buffer, true), 1);
    EXPECT_STRNE(buffer, "123456");
    EXPECT_EQ(std::strlen(buffer), 32u);  // Base64 of one 24-byte unit
    ASSERT_EQ(TradePasswordCrypt(buffer, sizeof buffer, false), 1);
    EXPECT_STREQ(buffer, "123456");

    // An empty password succeeds, while a null buffer returns 0 even with a nonzero size.
    char empty[64] = {};
    EXPECT_EQ(TradePasswordCrypt(empty, sizeof empty, true), 1);
    EXPECT_EQ(TradePasswordCrypt(nullptr, 10, true), 0);
    // 24 padded bytes do not fit below a 24-byte buffer: nothing is written.
    char tight[24] = "0123456789";
    EXPECT_EQ(TradePasswordCrypt(tight, sizeof tight, true), 0);
    EXPECT_STREQ(tight, "0123456789");
}

// ---- limit prices and the branch map -------------------------------------------------------------

TEST(LimitPrices, BreedsAndLimits) {
    using limit_price::CalcLimitPrice;
    // The fourth argument picks the upper or the lower limit, here 10 percent either way from
    // 10.00. The name matters as much as the code: the same 600000 moves 5 percent with an ST name
    // and gives 0 with a name starting with N.
    EXPECT_FLOAT_EQ(CalcLimitPrice("600000", "浦发银行", 1, true, 2, 10.0f), 11.0f);
    EXPECT_FLOAT_EQ(CalcLimitPrice("600000", "浦发银行", 1, false, 2, 10.0f), 9.0f);
    EXPECT_FLOAT_EQ(CalcLimitPrice("600000", "ST浦发", 1, true, 2, 10.0f), 10.5f);
    EXPECT_FLOAT_EQ(CalcLimitPrice("430001", "挂牌", 0, false, 2, 10.0f), 9.5f);
    EXPECT_FLOAT_EQ(CalcLimitPrice("600000", "N浦发", 1, true, 2, 10.0f), 0.0f);
    // Zero stands for no limit price, as for this 204 code and the 030 warrant below.
    EXPECT_FLOAT_EQ(CalcLimitPrice("204001", "GC001", 1, true, 2, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(CalcLimitPrice("030001", "权证", 0, true, 2, 10.0f), 0.0f);
    // The fifth argument is the number of decimals: 3.333 times 1.1 is 3.6663, which becomes 3.666
    // at three places.
    EXPECT_FLOAT_EQ(CalcLimitPrice("600000", "x", 1, true, 3, 3.333f), 3.666f);
    // The upper limit comes first, then the lower. An empty name gives zeros for a code that
    // otherwise has limits, and the text has two decimals unless a count is passed.
    EXPECT_EQ(SessionMgrBridge::GetSecuZDT("600000", "", 1, 10.0), (std::vector<std::string>{"0.00", "0.00"}));
    EXPECT_EQ(SessionMgrBridge::GetSecuZDT("600000", "浦发银行", 1, 10.0), (std::vector<std::string>{"11.00", "9.00"}));
    EXPECT_EQ(SessionMgrBridge::GetSecuZDT("600000", "浦发银行", 1, 10.0, 3), (std::vector<std::string>{"11.000", "9.000"}));
}

class BranchMap : public ns::test::PlatformFixture {
protected:
    // Replaces the whole file on each call, so items from an earlier call are gone. The directory
    // is created first because opening the stream would not create it.
    void Write(const std::string& items) {
        const std::string dir = QorUtil::GetHomePath() + "/jycfg";
        ns::FileManager::defaultManager().createDirectory(dir, true);
        std::ofstream(dir + "/rIvodu.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProfileOfSystem><Classification>"
                                           << items << "</Classification></ProfileOfSystem>";
    }
    // Declared before the bridge because members are initialised in this order and the bridge is
    // constructed from it.
    qor::mobile::SessionMgr mgr{nullptr, nullptr};
    std::shared_ptr<SessionMgrBridge> bridge = std::make_shared<SessionMgrBridge>(mgr);
};

TEST_F(BranchMap, AccountKeysFindTheirBranch) {
    // The same bridge is asked again after the file is written, so this early miss must not be
    // remembered.
    EXPECT_EQ(bridge->UseMapFindYYBID(88, "150001"), -1);  // no file
    Write(R"(<ITEM QsId="88"><BranchMap HEADLEN="3"><yybs>
               <ITEM ID="7" HostType="0" Prefix="100-199; 300 - 399"/>
               <ITEM ID="65535" HostType="2" Prefix="500"/>
             </yybs></BranchMap></ITEM>
             <ITEM QsId="99"><BranchMap HEADLEN="0"><yybs><ITEM ID="4" Prefix="0-0"/></yybs></BranchMap></ITEM>)");
    // HEADLEN sets how many leading characters are matched: 150001 becomes 150, which lies in
    // 100-199 and gives branch 7. The 300 - 399 range shows that spaces are tolerated; 250 falls
    // between the ranges. Head 500 matches an item whose ID is 65535, yet the answer is -1. For
    // broker 99, with HEADLEN 0, account 123456 still lands in the range 0-0.
    const struct {
        int64_t broker;
        const char* account;
        int64_t branch;
    } cases[] = {{88, "150001", 7}, {88, "350001", 7}, {88, "250001", -1}, {88, "", -1},
                 {88, "500", -1},  {77, "150001", -1}, {99, "123456", 4}};
    for (const auto& c : cases) EXPECT_EQ(bridge->UseMapFindYYBID(c.broker, c.account), c.branch) << c.account;
    // The last item of a broker id fills the map.
    Write(R"(<ITEM QsId="88"><BranchMap HEADLEN="3"><yybs><ITEM ID="1" Prefix="100-199"/></yybs></BranchMap></ITEM>
             <ITEM QsId="88"><BranchMap HEADLEN="3"><yybs><ITEM ID="2" Prefix="100-199"/></yybs></BranchMap></ITEM>)");
    // Both items cover 150, so the answer 2 shows that the later one wins. It also shows that the
    // rewritten file is used and that an account exactly as long as HEADLEN is accepted.
    EXPECT_EQ(bridge->UseMapFindYYBID(88, "150"), 2);
}
