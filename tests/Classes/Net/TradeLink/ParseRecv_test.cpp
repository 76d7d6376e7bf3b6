// The answer parser: status line, column table, rows, field lookup, local errors and formatters.
#include "Classes/Net/TradeLink/ParseRecv.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/trade/FakeTradeServer.h"

namespace {

// Feeds the answer parser handwritten texts, generated tables and one enciphered frame, then
// checks the status, columns, rows and formatters that rest on them. A text is a status line, a
// line of columns given as field id, title and type, then the rows, with \x01 after each cell and
// \r\n between lines. Parse runs parseText and hands back the parser together with its return
// code, 0 when the text could be read. Cells are looked up by row and field number, and the
// formatters use the same lookup to build grid items.
std::shared_ptr<ParseRecv> Parse(const std::string& text, int* rc = nullptr) {
    auto p = std::make_shared<ParseRecv>();
    const int r = p->parseText(text);
    if (rc) *rc = r;
    return p;
}

TEST(ParseRecvTest, ParsesTheTwoColumnExample) {
    // Starts at a value that no case here expects, so a return code that was never stored would be
    // noticed.
    int rc = -1;
    // "N120" and "C130" become fields 120 and 130, so the letter in front is not part of the
    // number. The literals are split after \x01 because a hex escape would otherwise swallow
    // following digits and letters such as "1", "C" or "A".
    auto p = Parse("0\x01" "0\x01" "ok\r\n" "N120\x01客户号\x01" "1\x01" "C130\x01标志\x01" "2\x01" "x\r\n"
                   "A1\x01" "0\x01\r\n" "B2\x01" "1\x01\r\n", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(p->bsucflag);
    EXPECT_EQ(p->psErrorSign, "0");
    EXPECT_EQ(p->psErrorNum, "0");
    EXPECT_EQ(p->psErrorData, "ok");
    ASSERT_EQ(p->sFieldColstr.size(), 2u);
    EXPECT_EQ(p->nrownum, 2);
    EXPECT_EQ(p->getFieldData(0, 120), "A1");
    EXPECT_EQ(p->getFieldData(1, 130), "1");
    EXPECT_EQ(p->sFieldColstr[0]->m_sFieldName, "客户号");
    EXPECT_EQ(p->sFieldColstr[1]->m_cFieldType, 2);
    // Outside rows, unknown fields: the empty text.
    EXPECT_EQ(p->getFieldData(2, 120), "");
    EXPECT_EQ(p->getFieldData(-1, 120), "");
    EXPECT_EQ(p->getFieldData(0, 999), "");
    // -1 stands for a field that the answer does not have, unlike a hidden one, which yields 0.
    EXPECT_EQ(p->getQorIdIndex(999), -1);
    EXPECT_GT(p->sFieldColstr[0]->maxwidth, 0);
}

// B52: a column is kept when any text follows its type; a trailing token with a separator of its
// own opens a column whose name never ends.
TEST(ParseRecvTest, ColumnTableEndsWithOneTokenWithoutSeparator) {
    // Two complete columns, to which each case adds its tail. With "T" the second type is followed
    // by text and both columns stay; with nothing after it, column 121 is dropped and its cell "y"
    // can no longer be looked up.
    const std::string head = "0\x01" "0\x01" "ok\r\n" "N120\x01" "a\x01" "1\x01" "N121\x01" "b\x01" "1\x01";
    const std::string row = "\r\n" "x\x01" "y\x01\r\n";
    struct Case {
        const char* what;
        std::string tail;
        int rc;
        size_t columns;
    } cases[] = {
        {"trailing token", "T", 0, 2},
        {"trailing type-like token", "0", 0, 2},
        {"no trailing token: the last column is dropped", "", 0, 1},
        {"trailing token with a separator", "T\x01", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int rc = -1;
        auto p = Parse(head + c.tail + row, &rc);
        EXPECT_EQ(rc, c.rc);
        // A failed column table leaves no columns at all, not the two that had been read before
        // the bad one.
        ASSERT_EQ(p->sFieldColstr.size(), c.columns);
        if (c.rc == 0) {
            EXPECT_EQ(p->getFieldData(0, 120), "x");
            EXPECT_EQ(p->getFieldData(0, 121), c.columns == 2 ? "y" : "");
        } else {
            EXPECT_EQ(p->psErrorSign, "S");
            EXPECT_EQ(p->psErrorNum, "-104");
        }
    }
}

TEST(ParseRecvTest, HiddenColumnsAndVisiblePositions) {
    // Positions count visible columns only: 1217 is 0, 1216 is skipped, "sKHH" is 1, 130 is
    // skipped and 5 is 2.
    auto p = Parse(peers::TradeTable("ok", {{"N1217", "a"}, {"N1216", "b"}, {"sKHH", "c"}, {"N130", "d"}, {"N5", "e"}}, {}));
    EXPECT_TRUE(p->coldict.at(1217)->m_bvisible);
    EXPECT_FALSE(p->coldict.at(1216)->m_bvisible);
    EXPECT_FALSE(p->coldict.at(130)->m_bvisible);
    EXPECT_EQ(p->getQorIdIndex(1217), 0);
    // The 0 is also the position of the first visible column, so the position alone does not tell
    // a hidden column; m_bvisible does.
    EXPECT_EQ(p->getQorIdIndex(1216), 0);  // hidden: never given a position
    EXPECT_EQ(p->getQorIdIndex(120), 1);   // "sKHH" is field 120
    EXPECT_EQ(p->getQorIdIndex(5), 2);
}

TEST(ParseRecvTest, LocalErrorsAndStatusLines) {
    struct Case {
        std::string text;
        int rc;
        const char *sign, *num, *data;
    } cases[] = {
        {"-1\x01" "2001\x01" "text", 0, "-1", "2001", "text"},
        {"-1\x01" "2001\x01" "text\x01more", 0, "-1", "2001", "text"},
        {"0\x01" "0\x01" "no line end", 0, "0", "0", "no line end"},
        {"-1 no separators", 3, "S", "-104", "应答包错误信息处理失败"},
        {"", 3, "S", "-104", "应答包处理失败"},
        {"0\x01" "0\x01" "ok\r\n" "N120\x01" "name without end\r\n", 3, "S", "-104", "应答包处理失败"},
    };
    // A broker's refusal with sign "-1" still returns 0, because the line could be read. Code 3
    // goes with the parser's own sign "S" and number "-104". A text ends at the next separator, so
    // "text\x01more" gives "text".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int rc = -1;
        auto p = Parse(c.text, &rc);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(p->psErrorSign, c.sign);
        EXPECT_EQ(p->psErrorNum, c.num);
        EXPECT_EQ(p->psErrorData, c.data);
        EXPECT_FALSE(p->IsTimeOut());
    }
    // The return code tells whether the text was readable, bsucflag whether the broker accepted
    // the request; here they differ.
    EXPECT_FALSE(Parse("-1\x01" "2001\x01" "text")->bsucflag);
}

TEST(ParseRecvTest, RowsWithoutSeparatorsAreDropped) {
    // Of the three lines after the columns only "v" has a separator. "no cells" and the unfinished
    // "after last" are skipped, which leaves one row, numbered 0.
    auto p = Parse("0\x01" "0\x01" "ok\r\n" "N120\x01" "a\x01" "1\x01" "x\r\n" "no cells\r\n" "v\x01" "tail\r\n" "after last");
    EXPECT_EQ(p->nrownum, 1);
    EXPECT_EQ(p->getFieldData(0, 120), "v");
}

TEST(ParseRecvTest, TimeOutKindsAreTheLinksLocalAnswers) {
    // The columns are sign, number, IsTimeOut and IsTimeOut2. Signs T, R and F count for the
    // first; only T with "-100" counts for the second.
    for (auto [s, n, t1, t2] : {std::tuple{"T", "-100", true, true}, {"R", "-101", true, false}, {"R", "-102", true, false},
                                {"R", "-103", true, false}, {"F", "423", true, false}, {"S", "-104", false, false}}) {
        auto p = ParseRecv::localError(s, n, "x");
        EXPECT_EQ(p->IsTimeOut(), t1) << n;
        EXPECT_EQ(p->IsTimeOut2(), t2) << n;
    }
}

// An answer that came but could not be read is told apart from the hub's refusal to send, which
// shares its sign and number: only the parser's own texts say the request reached the broker.
TEST(ParseRecvTest, SpoiledAnswersAreTheParsersOwnFailures) {
    EXPECT_TRUE(Parse("")->IsSpoiled());
    EXPECT_TRUE(Parse("-1 no separators")->IsSpoiled());
    EXPECT_FALSE(ParseRecv::localError("S", "-104", "证券代码含有不允许的字符")->IsSpoiled());
    // The parser's text under another sign is not enough: sign and text must both match.
    EXPECT_FALSE(ParseRecv::localError("T", "-100", ParseRecv::kUnreadable)->IsSpoiled());
    EXPECT_FALSE(Parse("-1\x01" "2001\x01" "text")->IsSpoiled());
}

TEST(ParseRecvTest, ParsesAnEncipheredFrameAndTakesTheSessionId) {
    // The key set here is the one the parser deciphers with, so it must equal the key given to the
    // server's cipher below.
    Des3SetKeyText("KWRZ&%4036&59");
    peers::TradeServerCipher cipher("KWRZ&%4036&59");
    peers::TradeAnswer a;
    a.text = peers::TradeTable("成功", {{"N120", "客户"}}, {{"甲"}});
    a.compress = true;
    std::string http = peers::BuildTradeAnswer(a, cipher, 5, 0xABCDEF);
    std::vector<uint8_t> frame(http.begin() + static_cast<long>(http.find("\r\n\r\n") + 4), http.end());
    ParseRecv p;
    p.bencrypted = 1;
    p.bcompressed = 1;
    // The parser is told the length of the unpacked text before it reads the frame. It is counted
    // in GB18030 bytes, where "成功" takes 4, not in the 6 bytes of UTF-8.
    p.rawlen = static_cast<int>(peers::Gb18030(a.text).size());
    EXPECT_EQ(p.parseit(frame), 0);
    EXPECT_EQ(p.sessionID, 0xABCDEFu);
    EXPECT_EQ(p.psErrorData, "成功");
    EXPECT_EQ(p.getFieldData(0, 120), "甲");

    // A frame cut inside the session id carries none.
    const std::vector<uint8_t> cut{0x00, 0x01, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x03, 0x00, 0x07, 0, 0, 0, 0, 0};
    ParseRecv q;
    // The return code is left aside; what matters is that the bytes present of a cut session id
    // are not taken for an id.
    q.parseit(cut);
    EXPECT_EQ(q.sessionID, 0u);
}

TEST(ParseRecvTest, ColourHelpersAndCurrencyNames) {
    const ui::Color g = ParseRecv::green(), r = ui::Color::red(), k = ui::Color::black();
    for (auto [flag, c] : {std::pair{"A", g}, {"V", r}, {"1", g}, {"7", g}, {"0", r}, {"6", r}, {"2", k}, {"8", k}})
        EXPECT_EQ(ParseRecv::GetUIColorFromMmbz(flag), c) << flag;
    EXPECT_EQ(ParseRecv::GetUIColorFromfdyk(1.5), r);
    EXPECT_EQ(ParseRecv::GetUIColorFromfdyk(-0.1), g);
    EXPECT_EQ(ParseRecv::GetUIColorFromfdyk(0), k);
    // This helper is compared with the platform's green, while the flag and sign helpers above use
    // ParseRecv::green().
    EXPECT_EQ(ParseRecv::GetUIColorFromBZ(1), ui::Color::green());
    // The low byte is the red part: 0x0000FF is red, not blue.
    EXPECT_EQ(ParseRecv::GetUIColorFromDisplayColor(0x0000FF), r);
    EXPECT_EQ(ParseRecv::GetBzStr(1), "美元");
    EXPECT_EQ(ParseRecv::GetBzStr(2), "港币");
    EXPECT_EQ(ParseRecv::GetBzStr(9), "人民币");  // A14: this table's default
}

TEST(ParseRecvTest, ItemFormatters) {
    auto p = Parse(peers::TradeTable("ok", {{"N132", "币种"}, {"N300", "余额"}, {"N301", "可用"}, {"N205", "a"}, {"N310", "b"}, {"N204", "盈亏"}},
                                     {{"5", "1", "2", "3", "4", "-6"}}));
    GridItems items;
    p->getItemData(items, 0, 10);
    // Six texts and, last, the colour. The colour follows the sign of field 204: -6 gives green.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(std::get<std::string>(items[0]), "港币");  // A14: others are Hong Kong dollars here
    EXPECT_EQ(std::get<std::string>(items[5]), "-6");
    EXPECT_EQ(std::get<ui::Color>(items[6]), ParseRecv::green());

    auto q = Parse(peers::TradeTable("ok", {{"N265", "a"}, {"N1165", "b"}, {"N1231", "c"}, {"N130", "d"}},
                                     {{"0", "0", "", "1"}, {"0", "2", "", ""}, {"0", "0", "255", ""}, {"0", "0", "", ""}}));
    // One entry for each row above. Row 0 has "1" in field 130 and is green, row 1 has "2" in 1165
    // and is red, row 2 has display colour 255, which is 0x0000FF and so red, and row 3 has
    // nothing that picks a colour and adds no item.
    const std::vector<std::optional<ui::Color>> kind60 = {ParseRecv::green(), ui::Color::red(), ui::Color::red(), std::nullopt};
    for (int row = 0; row < 4; ++row) {
        GridItems out;
        q->getItemData(out, row, 60);
        if (kind60[static_cast<size_t>(row)]) {
            ASSERT_EQ(out.size(), 1u) << row;
            EXPECT_EQ(std::get<ui::Color>(out[0]), *kind60[static_cast<size_t>(row)]) << row;
        } else {
            EXPECT_TRUE(out.empty());
        }
    }

    auto d = Parse(peers::TradeTable("ok", {{"N142", "日期"}, {"N168", "x"}, {"N130", "y"}}, {{"20260101", "1", "0"}, {"20260102", "1", "0"}}));
    bool keep = true;
    GridItems rows;
    // Row 1 is dated 20260102, so it does not match the date asked for: keep turns false and
    // nothing is appended.
    d->getItemData1(rows, 1, 87, keep, "20260101");
    EXPECT_FALSE(keep);
    EXPECT_TRUE(rows.empty());
    // keep goes in as false from the call before and comes out true, so the method sets it both
    // ways and callers need not reset it.
    d->getItemData1(rows, 0, 87, keep, "20260101");
    EXPECT_TRUE(keep);
    ASSERT_EQ(rows.size(), 2u);
}

class ParseRecvFundsTest : public ns::test::PlatformFixture {};

TEST_F(ParseRecvFundsTest, FundsSummaryFillsTheRecordPerCurrencyAndRefusesOtherCurrencies) {
    ClientInfo client;
    ZjgfInfoClass holder;
    auto p = Parse(peers::TradeTable("ok", {{"N132", "币种"}, {"N300", "余额"}, {"N301", "可用"}, {"N302", "可取"}, {"N161", "冻结"}, {"N280", "在途"}},
                                     {{"1", "100.5", "80.25", "70", "5", "2"}, {"7", "1", "1", "1", "1", "1"}}));
    p->m_bxyjyflag = false;
    GridItems items;
    p->getItemData2(items, 0, 10, client, &holder);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(std::get<std::string>(items[0]), "美元");
    EXPECT_EQ(std::get<std::string>(items[1]), "100.500");
    EXPECT_EQ(std::get<std::string>(items[3]), "70.000");      // withdrawable, shown for ordinary accounts
    EXPECT_EQ(std::get<std::string>(items[5]), "87.250");      // total: usable + frozen + in transit
    // The currency number is the index into the record: "1" fills slot 1 and marks it as holding a
    // value.
    EXPECT_TRUE(holder.stzjgf().bvalueflag[1]);
    EXPECT_DOUBLE_EQ(holder.stzjgf().keyong[1], 80.25);
    // A currency number outside the record's three: black only, the record untouched.
    const st_zjgfinfo before = holder.stzjgf();
    GridItems refused;
    // Currency "7" would index past the record's slots, so the row is turned away before anything
    // is written.
    p->getItemData2(refused, 1, 10, client, &holder);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(holder.stzjgf() == before);
    // Other kinds: black only.
    GridItems other;
    // A null holder is accepted for a kind that has no funds to store.
    p->getItemData2(other, 0, 99, client, nullptr);
    EXPECT_EQ(other.size(), 1u);
}

TEST(ParseRecvTest, DigitGrouping) {
    // ConvertBigMoney2 takes a number and writes two decimals: 4321.5 becomes "4,321.50".
    // ConvertBigMoney groups a text and leaves its decimals as they came, so "-4321.5" becomes
    // "-4,321.5".
    EXPECT_EQ(ConvertBigMoney2(4321.5), "4,321.50");
    EXPECT_EQ(ConvertBigMoney2(321.4), "321.40");
    EXPECT_EQ(ConvertBigMoney2(1234567.0), "1,234,567.00");
    EXPECT_EQ(ConvertBigMoney("-4321.5"), "-4,321.5");
    EXPECT_EQ(ConvertBigMoney("123"), "123");
    EXPECT_EQ(ConvertBigMoney("1234"), "1,234");
}

}  // namespace
