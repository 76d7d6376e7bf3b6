// Plain models: deep copies, labels, lookups and the small helpers.
#include "Classes/Model/BankInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/GlobalVar.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Model/VersionText.h"
#include "ModelTestSupport.h"

namespace {

using modeltest::ModelTest;

// Checks plain data models in memory: most tests fill fields by hand, call a lookup, label or
// copy, and compare the result with a fixed text or number. Where one function has many cases,
// they stand in a local table of inputs and expected results, so a new case is one more row. The
// row builder here serves the shareholder tests, which need many small rows that differ in type,
// code and credit mark. One test uses the fixture because it reads a real file and the clock, and
// the last two cover futures tick labels and Hong Kong price steps.
std::shared_ptr<GdmxInfo> gd(int32_t type, const char* code, bool credit = false) {
    auto row = std::make_shared<GdmxInfo>();
    row->wttype = type;
    row->gddm = code;
    row->bxyjygd = credit;
    return row;
}

// An absent text turns into the literal "(null)" in a copy, so a copy is not equal to its source
// field by field.
TEST(Models, DeepCopiesPrintAbsentTextsAsNull) {
    JjZhInfo account;
    account.jjgsdm = "98";
    auto copy = account.deepcopy();
    EXPECT_EQ(*copy->jjgsdm, "98");
    EXPECT_EQ(*copy->khmc, "(null)");
    // Changing the copy must not reach the original, which still reads "98" below.
    copy->jjgsdm = "99";
    EXPECT_EQ(*account.jjgsdm, "98");

    LoginInfo login;
    EXPECT_EQ(*login.deepcopy()->m_rawzjzh, "(null)");
    EXPECT_EQ(*GdmxInfo().deepcopy()->gddm, "(null)");
    MainInfo tag;
    tag.setqstags(std::nullopt);
    EXPECT_FALSE(tag.mainqstag);
    // Works in two steps: SetInfo only puts the tag aside, and mainqstag changes when SetInfo2 is
    // called.
    tag.SetInfo(std::string("20260302"));
    EXPECT_FALSE(tag.mainqstag);
    tag.SetInfo2();
    EXPECT_EQ(*tag.mainqstag, "20260302");
}

TEST(Models, ShareholderLabelsByAccountType) {
    // The two labels do not follow from each other: type 14 is 三板港 as a market and 三板美元 as a
    // holder. Type 5 has no label and gives empty text in both.
    struct Case {
        int32_t type;
        const char* market;
        const char* holder;
    } cases[] = {{0, "深A", "深A股东"},      {1, "沪A", "沪A股东"},       {2, "深B", "深B股东"},
                 {3, "沪B", "沪B股东"},      {12, "三板A", "三板人民币"}, {13, "三板B", "三板港币"},
                 {14, "三板港", "三板美元"}, {40, "沪H", "沪H股东"},      {5, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(gd(c.type, "x")->GetWtTypeStr(), c.market) << c.type;
        EXPECT_EQ(GdmxInfo::GetWtTypeStr2(c.type), c.holder) << c.type;
    }
    EXPECT_EQ(gd(1, "A1", true)->GetGdDescribe(), "沪A A1(信用)");
    auto seat = gd(0, "0001");
    seat->xwdm = "123456";
    // The seat number appears in GetGdDescribe2 alone; GetGdDescribe3 leaves it out although it is
    // set.
    EXPECT_EQ(seat->GetGdDescribe2(), "深A 0001(席位:123456)");
    EXPECT_EQ(seat->GetGdDescribe3(), "深A 0001");
}

TEST(Models, MainShareholderCodesFollowTheLoginAccount) {
    GdInfo info;
    info.gddms = makeList<GdmxInfo>();
    // Positions matter below: 0 and 1 are ordinary type 1 rows, 2 is type 0, 3 is the credit row,
    // 4 is type 3 and 5 is type 40.
    for (auto row : {gd(1, "A100"), gd(1, "A200777"), gd(0, "0100"), gd(1, "E900", true), gd(3, "C1"), gd(40, "H1")})
        info.gddms->push_back(row);
    // A200777 carries the login account 777, so it becomes the main code of its type although A100
    // comes first. Type 0 has no such code and takes its only row, and the credit row is kept
    // apart in m_SHA_MainxyGd.
    info.CalcGdInfo(1, std::string("777"));
    EXPECT_EQ(info.m_gdcount, 6);
    ASSERT_TRUE(info.m_SHA_MainGd);
    EXPECT_EQ(*info.m_SHA_MainGd->gddm, "A200777");
    EXPECT_EQ(info.m_SHA_MainFlag, 1);
    EXPECT_EQ(*info.m_SZA_MainGd->gddm, "0100");
    EXPECT_EQ(*info.m_SHA_MainxyGd->gddm, "E900");
    EXPECT_EQ(info.m_SZB_MainFlag, 0);
    EXPECT_EQ(info.GetMainGdStr(std::string("A200777")), "(主)");
    EXPECT_EQ(info.GetMainGdStr(std::string("A100")), "");
    EXPECT_EQ(info.GetZhlbFromGddm(std::string("C1")), 3);
    // An unknown code gives 0, which is also the account type 深A, so this result alone does not
    // prove that a code was found.
    EXPECT_EQ(info.GetZhlbFromGddm(std::string("none")), 0);

    // Counting by market takes in several account types: types 1 and 3, with the credit row, make
    // four for market 1; types 0 and 40 make two for market 0.
    EXPECT_EQ(info.GetGdCountBySc(1), 4);
    EXPECT_EQ(info.GetGdCountBySc(0), 2);
    // The index counts within the market, so C1, at position 4 of the whole list, is 3 here. Index
    // 4 is one past the end and gives null.
    EXPECT_EQ(*info.GetGdMxByScIndex(1, 3)->gddm, "C1");
    EXPECT_FALSE(info.GetGdMxByScIndex(1, 4));
    EXPECT_EQ(info.GetGdIndexBySc(0, (*info.gddms)[5]), 1);
    // H1 belongs to market 0, so asking for its place in market 1 gives -1.
    EXPECT_EQ(info.GetGdIndexBySc(1, (*info.gddms)[5]), -1);
    EXPECT_EQ(info.GetGdMxNumByWttype(1), 3);
    EXPECT_EQ(*info.GetGdMxByScIndexAndName(1, std::string("A100"))->gddm, "A100");
    // E900, the only credit row, stands at position 3 of the full list. With no match the answer
    // is 0, which is a valid position too.
    EXPECT_EQ(info.GetGdIndex(0, true), 3);
    EXPECT_EQ(info.GetGdIndex(99, false), 0);

    // The main rows and their flags go together with the list, so no main code is left over from
    // the previous account.
    info.releasegdmxs();
    EXPECT_FALSE(info.gddms);
    EXPECT_FALSE(info.m_SHA_MainGd);
    EXPECT_EQ(info.m_SHA_MainFlag, 0);
    EXPECT_EQ(info.m_gdcount, 0);
}

TEST(Models, LinkedCreditAccounts) {
    xyglkhInfo info;
    // With nothing to look up, either absent or the literal "(null)", the answer is true even
    // without a list; a real number is false until it has been added.
    EXPECT_TRUE(info.IsExistGlzh(std::nullopt));
    EXPECT_TRUE(info.IsExistGlzh(std::string("(null)")));
    EXPECT_FALSE(info.IsExistGlzh(std::string("100")));
    info.xykhs = makeList<xyglkhmx>();
    auto linked = std::make_shared<xyglkhmx>();
    linked->strxykhh = "100";
    info.xykhs->push_back(linked);
    EXPECT_TRUE(info.IsExistGlzh(std::string("100")));
}

TEST(Models, FundDescriptionsAndEmptying) {
    JjInfo info;
    auto code = std::make_shared<JjdmInfo>();
    code->jjdm = "000001";
    code->jjmc = "成长";
    code->jjjyzt = "正常";
    info.jjdmdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjdmInfo>>>();
    (*info.jjdmdict)["000001"] = code;
    EXPECT_EQ(info.GetJJDescribe(std::string("000001")), "000001 成长");
    // A code that is not in the map is returned as it is, so there is always something to show.
    EXPECT_EQ(info.GetJJDescribe(std::string("519999")), "519999");
    EXPECT_EQ(code->GetJjDescribe(), "000001 成长(正常)");
    // The product lookup does not fall back on the fund map, where this code does exist.
    EXPECT_FALSE(info.GetLcdqdmInfo(std::string("000001")));
    info.njjnum = 3;
    info.nlcdqnum = 2;
    info.bqueryjjzhflag = true;
    info.savedate = 5.0;
    // Emptying drops the data and its counts but keeps the query flag and the save date.
    info.releasejjinfos();
    EXPECT_EQ(info.njjnum, 0);
    EXPECT_EQ(info.nlcdqnum, 0);
    EXPECT_FALSE(info.jjdmdict);
    EXPECT_TRUE(info.bqueryjjzhflag);
    EXPECT_TRUE(info.savedate);
}

// Type 9 is the one case here that depends on the broker: id 16 gives 岚卡号, id 88 gives 客户号. Type 5
// has no label and prints the bare number without a leading blank.
TEST(Models, LoginDescriptionsByAccountType) {
    struct Case {
        int32_t type;
        int32_t qsid;
        const char* text;
    } cases[] = {{0, 88, "深A 123"},      {1, 88, "沪A 123"},    {2, 88, "深B 123"},     {3, 88, "沪B 123"},
                 {8, 88, "资金账号 123"}, {9, 16, "岚卡号 123"}, {9, 88, "客户号 123"},  {12, 88, "三板A 123"},
                 {13, 88, "三板B 123"},   {14, 88, "三板G 123"}, {5, 88, "123"}};
    LoginInfo login;
    login.SetRawZjzh(std::string("123"));
    for (const auto& c : cases) {
        login.m_loginWtType = c.type;
        EXPECT_EQ(login.GetZhDescribe(c.qsid), c.text) << c.type;
    }
}

TEST(Models, SavedAndActiveLogins) {
    MultizhLogininfo saved;
    saved.zhinfos = makeList<LoginInfo>();
    // Account 222 is stored twice, as type 0 at position 1 and as type 8 at position 2, so number
    // and type have to be told apart.
    for (auto [type, account] : {std::pair{8, "111"}, {0, "222"}, {8, "222"}}) {
        auto login = std::make_shared<LoginInfo>();
        login->m_loginWtType = type;
        login->m_rawzjzh = account;
        saved.zhinfos->push_back(login);
    }
    LoginMode fund;
    fund.zhlx = 8;
    // Without a login mode the first entry with the number wins; with one, the type has to match
    // its zhlx as well.
    EXPECT_EQ(saved.getIndex("222", nullptr), 1);
    EXPECT_EQ(saved.getIndex("222", &fund), 2);
    // An empty account gives position 0, not -1.
    EXPECT_EQ(saved.getIndex("", nullptr), 0);
    EXPECT_EQ(saved.getIndex((*saved.zhinfos)[2]), 2);

    MultiLoginInfo active;
    LoginInfo login;
    login.m_rawzjzh = "111";
    const SecretBytes first(std::string_view("\x01\x02\x03", 3)), none;
    EXPECT_EQ(active.AddLoginZh(login, first, none, 1), 0);
    // Adding an account that is already active returns its slot and keeps the first password: the
    // new byte 9 is dropped, as the comparison below shows.
    EXPECT_EQ(active.AddLoginZh(login, SecretBytes("\x09"), none, 2), 0);
    EXPECT_EQ(active.multizhnum(), 1);
    EXPECT_TRUE(active.zhinfo[0]->password.equals(std::string_view("\x01\x02\x03", 3)));
    EXPECT_TRUE(active.zhinfo[0]->authpassword.empty());
    login.m_rawzjzh = "333";
    EXPECT_EQ(active.AddLoginZh(login, none, none, 0), 1);
    active.SetZjzh(1, std::string("334"));
    // Index 7 is past the end, and the call changes nothing.
    active.SetZjzh(7, std::string("x"));
    EXPECT_EQ(active.GetZhDesc(1), "334");
    EXPECT_EQ(active.GetZhDesc(2), "");
    // A separate object with only the number set is enough, so finding and deleting go by account
    // and not by pointer.
    auto probe = std::make_shared<LoginInfo>();
    probe->m_rawzjzh = "334";
    EXPECT_EQ(active.GetCurIndex(probe), 1);
    active.DelLoginZh(probe);
    EXPECT_EQ(active.multizhnum(), 1);
    active.DelAllLoginZh();
    EXPECT_EQ(active.multizhnum(), 0);
}

TEST(Models, BankRowsAndHongKongCustomerTexts) {
    Yhxxmx row;
    row.yhmc = "工商银行";
    row.yhdm = "0102";
    row.nbz = 1;
    row.nzzhbz = 1;
    // Currency 1 prints as 美元 and main mark 1 as 主. The first argument drops the currency; the
    // second drops the main mark and puts the bank code before the name.
    EXPECT_EQ(row.GetYhDesc(false, false), "(主)工商银行0102(美元)");
    EXPECT_EQ(row.GetYhDesc(true, false), "(主)工商银行0102");
    EXPECT_EQ(row.GetYhDesc(false, true), "0102工商银行(美元)");
    // The literal "(null)" counts as no bank code and is left out of the text.
    row.yhdm = "(null)";
    row.nbz = 0;
    row.yhmc = "人民币账户";
    row.nzzhbz = 0;
    EXPECT_EQ(row.GetYhDesc(false, false), "(辅)人民币账户");
    EXPECT_EQ(row.GetBzStr2(), "元");

    MultiYhxxInfo multi;
    EXPECT_EQ(multi.getRMBAccountNum(), 0);
    multi.multiyhmxs = makeList<Yhxxmx>();
    // Two rows are in currency 0 and two carry the main mark. getMainAccountNum still gives 1, so
    // it is not a plain count of that mark.
    for (auto [bz, main] : {std::pair{0, 1}, {0, 0}, {2, 1}}) {
        auto r = std::make_shared<Yhxxmx>();
        r->nbz = bz;
        r->nzzhbz = main;
        multi.multiyhmxs->push_back(r);
    }
    EXPECT_EQ(multi.getRMBAccountNum(), 2);
    EXPECT_EQ(multi.getMainAccountNum(), 1);

    GGKHxxmx hk;
    hk.yhzt = "3";
    hk.zjlb = "H";
    EXPECT_EQ(*hk.GetBzStr(), "银证两端都已经激活");
    EXPECT_EQ(*hk.GetZJLBStr(), "台湾通行证及其他有效旅行证");
    // Codes outside the known ones give an absent text, not an empty one, so check the result
    // before using it.
    hk.yhzt = "9";
    hk.zjlb = "Z";
    EXPECT_FALSE(hk.GetBzStr());
    EXPECT_FALSE(hk.GetZJLBStr());
}

TEST(Models, BrokerCustomisationBeforeAndAfterLogin) {
    // Before loadTradeccf runs, a company is neither listed nor excepted and its type is -1.
    // Afterwards "98" and "99" have types 0 and 1, while "88" becomes an exception.
    Tradeccf ccf;
    EXPECT_FALSE(ccf.Islcgsdm(std::string("88")));
    EXPECT_FALSE(ccf.IsExceptLcgsdm(std::string("88")));
    EXPECT_EQ(ccf.GetGsType(std::string("98")), -1);
    EXPECT_FALSE(ccf.m_bjyfxjs);
    ccf.bweaktip = true;
    ccf.nszgzdw = 5;
    ccf.loadTradeccf();
    EXPECT_TRUE(ccf.Islcgsdm(std::string("98")));
    EXPECT_TRUE(ccf.IsExceptLcgsdm(std::string("88")));
    EXPECT_FALSE(ccf.IsExceptLcgsdm(std::string("98")));
    EXPECT_EQ(ccf.GetGsType(std::string("98")), 0);
    EXPECT_EQ(ccf.GetGsType(std::string("99")), 1);
    EXPECT_EQ(ccf.GetGsType(std::string("88")), -1);
    // Loading resets bweaktip, set to true above, but leaves nszgzdw at 5, so values set before
    // the load do not all survive it.
    EXPECT_FALSE(ccf.bweaktip);
    EXPECT_TRUE(ccf.m_bjyfxjs);
    EXPECT_EQ(ccf.nszgzdw, 5);

    // Codes match by their leading characters: "09" alone is enough, while "0" and "10" are too
    // short to decide and 108000 lies outside the accepted beginnings.
    for (const char* code : {"091234", "104001", "107", "09"}) EXPECT_TRUE(ccf.IsZyckgpdm(std::string(code))) << code;
    for (const char* code : {"600000", "0", "10", "108000"}) EXPECT_FALSE(ccf.IsZyckgpdm(std::string(code))) << code;
    // The list can be replaced at run time, and the next lookup already uses the new prefixes.
    ccf.zyckgpdms = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"888"});
    EXPECT_TRUE(ccf.IsZyckgpdm(std::string("888001")));
}

TEST(Models, SessionTableEntryScores) {
    Timecfgmx entry;
    EXPECT_EQ(entry.GetSameIndex("600000"), 0);  // no prefix: covers the market
    entry.pzdm = "(null)";
    EXPECT_EQ(entry.GetSameIndex("600000"), 0);
    entry.pzdm = "?";
    EXPECT_EQ(entry.GetSameIndex("600000"), 0);
    entry.pzdm = "60??";
    EXPECT_EQ(entry.GetSameIndex("600000"), 2);
    EXPECT_EQ(entry.GetSameIndex("000001"), -1);
    EXPECT_EQ(entry.GetSameIndex("6"), -1);
    entry.pzdm = "IF";
    EXPECT_EQ(entry.GetSameIndex("IF2603"), 2);
}

TEST(Models, VersionTextsAndTrimming) {
    EXPECT_EQ(model::PackSoftVersion("3.14"), 3u * 256 + 14);
    // A single minor digit counts as tens: "3.5" packs like 3.50, giving 768 + 50 = 818, while
    // "3.14" gives 768 + 14 = 782.
    EXPECT_EQ(model::PackSoftVersion("3.5"), 3u * 256 + 50);
    // The third part sits above the lower 16 bits, where the first two parts stay unchanged.
    EXPECT_EQ(model::PackSoftVersion("3.14.25"), (25u << 16) | (3u * 256 + 14));
    EXPECT_EQ(model::PackSoftVersion("7"), 7u * 256);
    EXPECT_EQ(model::PackSoftVersion(""), 0u);
    // The high byte 2 is the major part and the low byte 0x23 is 35. The minor part is printed
    // with two digits, so 0x0305 reads 3.05.
    EXPECT_EQ(model::FormatSoftVersion(0x0223, 25), "2.35.25");
    EXPECT_EQ(model::FormatSoftVersion(0x0305, 0), "3.05.0");
    std::string text = " \t abc def\r\n";
    // Trims both ends in place and returns the new length; the blank inside the text stays.
    EXPECT_EQ(model::TrimSpaces(text), 7);
    EXPECT_EQ(text, "abc def");
    std::string blank = " \r\n";
    EXPECT_EQ(model::TrimSpaces(blank), 0);
}

TEST_F(ModelTest, FileSizeAndTrafficCounters) {
    modeltest::writeFile(home + "/five.bin", "12345");
    EXPECT_EQ(model::GetFileSize(home + "/five.bin"), 5);
    // A missing file gives 0, the same answer as an empty one.
    EXPECT_EQ(model::GetFileSize(home + "/missing.bin"), 0);

    DataLitj counters;
    counters.Wifisndlen = 10;
    counters.savedate = 100.0;
    counters.cleandate = 50.0;
    auto copy = counters.deepcopy();
    // A copy is stamped with the current time rather than the source's 100, while the clean date
    // is carried over.
    EXPECT_DOUBLE_EQ(*copy->savedate, clock->wallSeconds());
    EXPECT_DOUBLE_EQ(*copy->cleandate, 50.0);
    EXPECT_FLOAT_EQ(copy->Wifisndlen, 10);
    // Cleaning sets the counters to zero and records when that happened.
    counters.clean();
    EXPECT_FLOAT_EQ(counters.Wifisndlen, 0);
    EXPECT_DOUBLE_EQ(*counters.cleandate, clock->wallSeconds());
}

TEST(Models, LoginInputStoresAndCleansPasswords) {
    InputSave input;
    const uint8_t bytes[] = {7, 8, 9};
    input.setjyPassword(bytes, 3);
    // A length of 0 stores nothing, even though the pointer refers to real bytes.
    input.setZjmm(bytes, 0);
    input.setReloginSession(std::string("token"));
    input.branchId = "0001";
    input.GenReloginBranchId();
    input.sessionID = 42;
    EXPECT_TRUE(input.password.equals(std::string_view("\x07\x08\x09", 3)));
    EXPECT_TRUE(input.zjmm.empty());
    EXPECT_EQ(*input.reloginbranchid, "0001");
    input.cleandata();
    EXPECT_TRUE(input.password.empty());
    EXPECT_TRUE(input.zjmm.empty());
    // The two kinds of empty differ after cleaning: the session token is absent, while the account
    // is an empty text that can still be read.
    EXPECT_FALSE(input.reloginsession);
    EXPECT_EQ(*input.accout, "");
    EXPECT_EQ(input.sessionID, 0u);
}

TEST(Models, QuoteSnapshotCopiesOwnTheirLevels) {
    SinHqInfo quote;
    EXPECT_EQ(quote.setcode, -1);
    // A new quote already owns an empty level list, so levels can be added without creating one.
    EXPECT_TRUE(quote.buyP && quote.buyP->empty());
    quote.buyP->push_back("10.000000");
    quote.gpcode = "600000";
    auto copy = quote.deepCopy();
    // Adding a level to the copy leaves the source at one level. A shared list would show two.
    copy->buyP->push_back("9.990000");
    EXPECT_EQ(quote.buyP->size(), 1u);
    EXPECT_EQ(*copy->gpcode, "600000");
    SinHqInfo other;
    other.dataCopy(quote);
    EXPECT_EQ(other.buyP->size(), 1u);
    EXPECT_NE(other.buyP, quote.buyP);
}

}  // namespace

namespace {

// The expected texts fit one reading of the flag: from 10000 up it is 20000 plus a change, from
// -10000 down it is -20000 plus a change, and in between it is the change itself. So 20004 and
// 19996 are +4 and -4 on the same side, and 9999 and 10000 fall on different sides.
TEST(GlobalVarPrices, FuturesTickNatureBySideAndOpenInterest) {
    struct Case {
        // A nonzero change at least as large as the volume gives 双开 or 双平 whatever the side, as
        // 32767 with volume 7 does (change 12767). With volume 0 that rule does not apply: a flag
        // of 5 is just 多开.
        int32_t flag, volume;
        const char* text;
    } cases[] = {
        {10, 10, "双开"},      {20010, 10, "双开"},  {-20000 - 10, 10, "双平"}, {-10, 10, "双平"},
        {0, 10, "多换"},       {20000, 10, "空换"},  {-20000, 10, "换手"},
        {4, 10, "多开"},       {20004, 10, "空开"},  {-19996, 10, "开仓"},
        {-4, 10, "空平"},      {19996, 10, "多平"},  {-20004, 10, "平仓"},
        {9999, 100000, "多开"}, {-9999, 100000, "空平"}, {10000, 100000, "多平"}, {-10000, 100000, "开仓"},
        {0, 0, "多换"},        {5, 0, "多开"},       {32767, 7, "双开"},       {-32768, 7, "双平"},
    };
    for (const Case& c : cases) {
        TickInfo tick;
        tick.inOutFlag = c.flag;
        tick.nowVol = c.volume;
        EXPECT_EQ(GlobalVar::GetQHTickDescription(tick, 28), c.text) << c.flag << " " << c.volume;
    }
}

// Direction -1 moves the price up and 1 moves it down; other values leave it alone. On a band
// limit the step depends on the direction: from 0.25 it is 0.005 up to 0.255 but 0.001 down to
// 0.249.
TEST(GlobalVarPrices, HongKongSpreadTable) {
    struct Case {
        float price;
        int32_t direction;
        float next;
    } cases[] = {
        {0.2f, -1, 0.201f},   {0.2f, 1, 0.199f},    {0.25f, -1, 0.255f},  {0.25f, 1, 0.249f},
        {0.5f, -1, 0.51f},    {0.5f, 1, 0.495f},    {10.0f, -1, 10.02f},  {10.0f, 1, 9.99f},
        {15.0f, -1, 15.02f},  {99.95f, -1, 100.0f}, {100.0f, -1, 100.1f}, {100.0f, 1, 99.95f},
        {350.0f, 1, 349.8f},  {1000.0f, -1, 1001.0f}, {3000.0f, 1, 2998.0f}, {5000.0f, -1, 5005.0f},
        {6000.0f, 1, 5995.0f}, {12.34f, 0, 12.34f},  {12.34f, 2, 12.34f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GlobalVar::GetGGNextPrice(c.price, c.direction), c.next) << c.price << " " << c.direction;
    // The step alone follows the same rule: 20 is a limit, with 0.02 below it and 0.05 above.
    EXPECT_FLOAT_EQ(GlobalVar::GetUnitPrice(20.0f, 1), 0.02f);
    EXPECT_FLOAT_EQ(GlobalVar::GetUnitPrice(20.0f, -1), 0.05f);
}

}  // namespace
