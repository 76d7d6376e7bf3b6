// Paged list queries, the margin queries among them, and the customer-number twin.
#include <gtest/gtest.h>

#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Compares paged list requests with golden texts made of a common header, a tail for the kind and
// the shared pieces for paging, dates and F110. PagedTest fills the saved dates and inputs, and
// its page() helper sends one request and returns the deciphered text. Broker, session flags and
// real accounts on the client choose between variants of a kind. Two failures are kept apart: a
// kind outside the tables is ignored silently, while a known kind with no function number for the
// session is answered with a refusal.
const std::string kPaged = "FUNCTYPE=0&MAC=AABBCCDDEEFF&BranchID=B01&F120=10001&F134=pw1&F125=1&F121=Z900&";
// First page with no known total: position empty, start row 1, 16 rows, total 0. A later page with
// position POS9, start 17 and total 40 fills the same four fields in the same order.
const std::string P = "F1286=&F1287=1&F1288=16&F1289=0&";
// Matches the dates that SetUp() stores in saveDate, so the two must be changed together.
const std::string D = "F126=20260101&F127=20261231&";
// Kinds using this piece send WT7 in F110, where other kinds send 0.
const std::string C = "F110=WT7&";

class PagedTest : public TradeSendersTest {
protected:
    void SetUp() override {
        // The base fixture has to be ready before the lines below write through saveDate and
        // input.
        TradeSendersTest::SetUp();
        saveDate->nStartDate = 20260101;
        saveDate->nEndDate = 20261231;
        // yhdm is seen as F1101 in kind 15, and nbz as F132=2 in kind 60.
        input->yhdm = "BK1";
        input->nbz = 2;
    }
    // The page kind is set to kind + 1000 so that it can never be mistaken for the query kind. The
    // total and position default to those of a first page.
    std::string page(int16_t kind, int32_t total = 0, const std::string& position = "") {
        senders->sendTradeQueryData(kind, kind + 1000, 6, 77, 1, 16, total, position);
        return sentText();
    }
};

struct PagedCase {
    int16_t kind;
    int16_t broker;
    std::string tail;
};

// The kinds run on one client, and the broker is the one setting changed between rows. It can
// change the function number, as for kind 15 (512, but 902 at brokers 111 and 114), or a field, as
// for kind 115 (F132=0, but 3 at broker 16).
TEST_F(PagedTest, QueryKindsGoldenTexts) {
    // The comparison is case sensitive: rows from kind 17 down expect FUNCID, the ones above
    // FuncID. Kind 2 has no paging fields, and kind 84 puts the dates after them rather than
    // before.
    const PagedCase cases[] = {
        {2, 1, "FuncID=1122&F110=0&F361=1&"},
        {6, 1, "FuncID=1114&" + C + P},
        {7, 1, "FuncID=506&F1207=0&F110=0&" + P},
        {10, 1, "FuncID=504&F123=A123&F110=0&" + P},
        {103, 1, "FuncID=504&F123=A123&F110=0&" + P},
        {11, 1, "FuncID=510&F1207=0&F110=0&" + P},
        {32, 1, "FuncID=510&F1207=0&F110=0&" + P},
        {12, 1, "FuncID=508&F1207=0&F110=0&" + P},
        {15, 1, "FuncID=512&F1207=0&F110=0&F1101=BK1&" + D + P},
        {15, 111, "FuncID=902&F1207=0&F110=0&F1101=BK1&" + D + P},
        {15, 114, "FuncID=902&F1207=0&F110=0&F1101=BK1&" + D + P},
        {57, 1, "FuncID=522&F1207=0&F110=0&" + D + P},
        {58, 1, "FuncID=524&F1207=0&F110=0&F123=A123&" + D + P},
        {59, 1, "FuncID=510&F1207=0&F110=0&" + D + P},
        {60, 1, "FuncID=514&F1207=0&F110=0&F132=2&" + D + P},
        {61, 1, "FuncID=1116&F1207=0&F110=0&" + D + P},
        {96, 1, "FuncID=504&" + C + P},
        {97, 1, "FuncID=570&" + P},
        {105, 1, "FuncID=152&F1207=0&F110=0&F1210=3&" + P},
        {106, 1, "FuncID=164&F1207=0&F110=0&F1210=3&" + D + P},
        {115, 1, "FuncID=1224&F132=0&" + D + P},
        {115, 16, "FuncID=1224&F132=3&" + D + P},
        {127, 1, "FuncID=518&F1207=0&F110=0&" + D + P},
        {128, 1, "FuncID=516&F1207=0&F110=0&" + D + P},
        {140, 1, "FuncID=1140&F1207=0&F110=0&" + P},
        {157, 1, "FuncID=944&F132=0&" + D + P},
        {157, 16, "FuncID=944&F132=3&" + D + P},
        {161, 1, "FuncID=2216&F110=0&" + C + P},
        {187, 1, "FuncID=1340&F1207=0&F110=0&" + D + P},
        {194, 1, "FuncID=526&F1207=0&F110=0&" + D + P},
        {203, 1, "FuncID=1458&" + C + P},
        {17, 1, "FUNCID=546&" + C + P},
        {18, 1, "FUNCID=534&" + C + D + P},
        {19, 1, "FUNCID=542&" + C + P},
        {20, 1, "FUNCID=540&" + C + P},
        {21, 1, "FUNCID=544&" + C + P},
        {23, 1, "FUNCID=536&" + C + P},
        {27, 1, "FUNCID=532&" + C + P},
        {27, 111, "FUNCID=530&" + C + P},
        {33, 1, "FUNCID=1104&" + C + D + P},
        {34, 1, "FUNCID=1110&" + C + D + P},
        {35, 1, "FUNCID=1132&" + C + D + P},
        {36, 1, "FUNCID=1118&" + C + D + P},
        {37, 1, "FUNCID=1156&" + C + D + P},
        {38, 1, "FUNCID=1116&" + C + D + P},
        {70, 1, "FUNCID=542&" + C + P},
        {71, 1, "FUNCID=2210&" + C + P},
        {72, 1, "FUNCID=2208&" + C + P},
        {72, 50, "FUNCID=2208&F113=1&" + C + P},
        {73, 1, "FUNCID=2200&" + C + P},
        {74, 1, "FUNCID=2202&" + C + D + P},
        {75, 1, "FUNCID=2204&" + C + D + P},
        {76, 1, "FUNCID=2206&" + C + P},
        {84, 1, "FUNCID=2160&F125=1&F123=A123&" + C + P + D},
        {84, 111, "FUNCID=2160&F125=8&F123=A123&" + C + P + D},
        {85, 1, "FUNCID=2212&" + C + P},
        {86, 1, "FUNCID=2144&F234=0&" + C + P},
        {87, 1, "FUNCID=532&" + C + D + P},
        {87, 111, "FUNCID=530&" + C + D + P},
        {156, 114, "FUNCID=2108&" + C + D + P},
        {90, 1, "FUNCID=538&" + C + D + P},
        {91, 1, "FUNCID=2164&" + C + P},
        {92, 1, "FUNCID=2162&" + C + D + P},
        {141, 1, "FUNCID=2166&" + C + P},
        {143, 1, "FUNCID=160&F113=0&" + C + P},
        {144, 1, "FUNCID=158&F234=0&" + C + P},
        {145, 1, "FUNCID=160&F113=-1&" + C + P},
        {153, 1, "FUNCID=2228&" + C + P},
        {207, 1, "FUNCID=2214&" + C + P},
    };
    for (const PagedCase& c : cases) {
        // Set for every row, since a value left from the row before would select the wrong
        // variant.
        client->m_nQsbs = c.broker;
        EXPECT_EQ(page(c.kind), kPaged + c.tail) << "kind " << c.kind << " broker " << c.broker;
    }
}

TEST_F(PagedTest, FrameTravelsUnderThePageKindExceptKind138) {
    // Query kind 7 and page kind 1011 are unrelated here, which proves that the frame carries the
    // second argument and not a number worked out from the first.
    senders->sendTradeQueryData(7, 1011, 3, 77, 17, 16, 40, "POS9");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 1011);
    EXPECT_EQ(frames[0].handedKind, 1011);
    EXPECT_EQ(frames[0].window, 3);
    EXPECT_EQ(sentText(), kPaged + "FuncID=506&F1207=0&F110=0&F1286=POS9&F1287=17&F1288=16&F1289=40&");

    // Kind 138 is the exception: its frame keeps 138 although 1138 is passed, and its text uses
    // kPrefix and has no paging fields.
    senders->sendTradeQueryData(138, 1138, 3, 77, 1, 16, 0, "");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 138);
    EXPECT_EQ(frames[0].handedKind, 138);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=138&F234=0&" + C);
}

TEST_F(PagedTest, Kind123CarriesTheTotalAsF113WithoutPaging) {
    // The total 5 is sent as F113 and the row numbers are not written at all.
    EXPECT_EQ(page(123, 5), kPaged + "FuncID=140&F110=0&F113=5&");
}

TEST_F(PagedTest, BranchesWithoutAFunctionNumberAreRefusedNotSent) {
    // D14: broker 64 without real fund accounts (kind 15) and a Hong Kong session of another
    // broker without them (kind 59) would send a text without a function number.
    client->m_nQsbs = 64;
    senders->sendTradeQueryData(15, 1015, 6, 77, 1, 16, 0, "");
    client->m_nQsbs = 1;
    // This flag alone makes kind 59 unanswerable at broker 1; in the table above the same kind and
    // broker give FuncID=510.
    client->m_bggflag = true;
    senders->sendTradeQueryData(59, 1059, 6, 77, 1, 16, 0, "");
    EXPECT_TRUE(frames.empty());
    // The local answer comes back under the page kind, where the view waits for it.
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].kind, 1015);
    EXPECT_EQ(refusals[1].kind, 1059);

    // With one real account present, the two queries refused above are sent. Kind 59 now uses 516,
    // and kind 15 at broker 64 uses 512 without the F1207, F110 and F1101 fields.
    client->m_realzjzh = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"R1"});
    EXPECT_EQ(page(59), kPaged + "FuncID=516&F1207=0&F110=0&" + D + P);
    client->m_nQsbs = 64;
    EXPECT_EQ(page(15), kPaged + "FuncID=512&" + D + P);
    client->m_realzjzh.reset();
    // Broker 16 needs no real account for kind 59 in this session, so the list is removed first to
    // prove it.
    client->m_nQsbs = 16;
    EXPECT_EQ(page(59), kPaged + "FuncID=516&F1207=0&F110=0&" + D + P);
}

TEST_F(PagedTest, MarginQueries) {
    // F110=0 stands twice in these requests, before and after F1207, and the exact comparison
    // keeps it so.
    const std::string head = "F110=0&F1207=0&F110=0&";
    // The paging piece with the total 12 that the loop passes to page().
    const std::string P12 = "F1286=&F1287=1&F1288=16&F1289=12&";
    // collateral is stored in nbdzqtype and reaches kind 8122 unchanged as F130, whereas kind 8148
    // sends 75 even with 0 stored. Kind 8150 moves the total to F166=12 and leaves F1289 at 0, so
    // its row ends with the ordinary P.
    struct Case {
        int16_t kind;
        int16_t broker;
        int32_t collateral;
        std::string tail;
    } cases[] = {
        {8120, 1, 0, "FuncID=502&" + head + P12},
        {8128, 1, 0, "FuncID=636&" + head + D + P12},
        {8188, 1, 0, "FuncID=3286&" + head + D + P12},
        {8122, 1, 7, "FuncID=624&" + head + "F130=7&" + P12},
        {8122, 50, 0, "FuncID=644&" + head + "F130=0&" + P12},
        {8122, 16, 69, "FuncID=600&" + head + "F130=69&" + P12},
        {8122, 16, 70, "FuncID=600&" + head + "F130=70&" + P12},
        {8148, 50, 0, "FuncID=3204&" + head + "F130=75&" + P12},
        {8149, 111, 0, "FuncID=502&" + head + P12},
        {8150, 1, 0, "FuncID=3242&" + head + "F166=12&" + P},
    };
    for (const Case& c : cases) {
        client->m_nQsbs = c.broker;
        input->nbdzqtype = c.collateral;
        EXPECT_EQ(page(c.kind, 12), kPaged + c.tail) << c.kind << " broker " << c.broker;
    }
}

TEST_F(PagedTest, KindsOutsideTheTablesSendNothing) {
    // The broker matters: kind 8148 is served at broker 50 in the test above, but not at broker 1.
    client->m_nQsbs = 1;
    // 1007 is the page kind that page() would give to kind 7; passing it as the query kind must
    // not work.
    for (int16_t kind : {8123, 8125, 8126, 8127, 8130, 8143, 8157, 8162, 8179, 8148, 0, 1, 9, 1007}) {
        senders->sendTradeQueryData(kind, kind, 6, 77, 1, 16, 0, "");
    }
    EXPECT_TRUE(frames.empty());
    // An unknown kind gives no local answer either, unlike the refused branches of kinds 15 and
    // 59.
    EXPECT_TRUE(refusals.empty());
}

// Passing a customer number as the ninth argument selects an overload with its own texts and its
// own, smaller set of kinds.
TEST_F(PagedTest, CustomerNumberTwin) {
    client->m_strdffzdm = "FZ3";
    ASSERT_TRUE(passwords->EncryptDfjymm("dfpw"));
    // F1289 stays 0 in this overload even when the total is 30.
    const std::string rows = "F1287=1&F1288=16&F1289=0&";

    senders->sendTradeQueryData(8150, 9150, 6, 77, 1, 16, 0, "", "KH1");
    EXPECT_EQ(sentText(), kPaged + "FuncID=3242&F110=0&F1207=0&F298=KH1&F1286=&" + rows);
    // The follow-up page, with total 30 and position POS, switches from FuncID=3242 to 3244 and
    // leaves F298 empty although KH1 is passed.
    senders->sendTradeQueryData(8150, 9150, 6, 77, 1, 16, 30, "POS", "KH1");
    EXPECT_EQ(sentText(), kPaged + "FuncID=3244&F110=0&F1207=0&F298=&F1286=POS&" + rows);
    // Without a customer number there is nothing to ask for, and no frame may go out.
    senders->sendTradeQueryData(8150, 9150, 6, 77, 1, 16, 0, "", "");
    EXPECT_TRUE(frames.empty());

    // The code and password stored above come out as F299 and F158, and the total as F166=30.
    // Broker 111 changes just the function number, from 3240 to 3202.
    senders->sendTradeQueryData(8173, 9173, 6, 77, 1, 16, 30, "POS", "KH1");
    EXPECT_EQ(sentText(), kPaged + "FuncID=3240&F110=0&F1207=0&F298=KH1&F299=FZ3&F158=dfpw&F1286=POS&F166=30&F130=74&" + rows);
    client->m_nQsbs = 111;
    senders->sendTradeQueryData(8173, 9173, 6, 77, 1, 16, 30, "POS", "KH1");
    EXPECT_EQ(sentText(), kPaged + "FuncID=3202&F110=0&F1207=0&F298=KH1&F299=FZ3&F158=dfpw&F1286=POS&F166=30&F130=74&" + rows);

    // Kind 8120 works without a customer number, but this overload does not serve it.
    senders->sendTradeQueryData(8120, 9120, 6, 77, 1, 16, 0, "", "KH1");
    EXPECT_TRUE(frames.empty());
}

}  // namespace
}  // namespace sender_test
