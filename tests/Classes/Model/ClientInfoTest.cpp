// The session state object: initial values, automatic lock, per-account token, market rules,
// account lookups, rows from cached lists and the colour set.
#include <cmath>

#include "Classes/Model/ClientInfo.h"
#include "platform/sys/Device.h"
#include "ModelTestSupport.h"

namespace {

using modeltest::ModelTest;

// The tests build a new ClientInfo for each situation, because its constructor already takes the
// time from the test clock, loads the main information from its cache file and reads the colour
// set from the bundle. Files and device settings that should count must therefore be in place
// before the object is made, while the trade settings, lists and account fields are set on it
// afterwards.
class ClientInfoTest : public ModelTest {};

TEST_F(ClientInfoTest, InitialValues) {
    ClientInfo c;
    EXPECT_EQ(c.nyybhosttype, -1);
    EXPECT_EQ(c.m_nTtlQyztflag, -1);
    EXPECT_EQ(c.nwebindex, 2000);
    EXPECT_EQ(c.nwebindex2, 4000);
    EXPECT_EQ(c.nstartwebindex, 2000);
    EXPECT_EQ(c.nstartwebindex2, 4000);
    // Construction counts as activity, so the idle time of the automatic lock starts here and not
    // at zero.
    EXPECT_EQ(c.m_nlastjyopertime, static_cast<int64_t>(clock->wallSeconds()));
    // Each flag is listed with its name, so that a failure in the loop says which one was wrong.
    struct Flag {
        const char* name;
        bool value;
        bool expected;
    } flags[] = {
        {"m_blocking", c.m_blocking, false},       {"m_bKfsjjflag", c.m_bKfsjjflag, true},
        {"m_bggflag", c.m_bggflag, true},          {"m_bmzflag", c.m_bmzflag, false},
        {"m_bqhflag", c.m_bqhflag, true},          {"m_bgpflag", c.m_bgpflag, true},
        {"m_bGetMaxBuy", c.m_bGetMaxBuy, false},   {"m_bxyjyflag", c.m_bxyjyflag, true},
        {"m_byzgnflag", c.m_byzgnflag, true},      {"m_bgtbs", c.m_bgtbs, false},
        {"m_bonlyinithqinfo", c.m_bonlyinithqinfo, false}, {"m_blcflag", c.m_blcflag, true},
        {"m_bhkjymmzt", c.m_bhkjymmzt, false},     {"m_bhsmodeinitflag", c.m_bhsmodeinitflag, false},
        {"m_brealggflag", c.m_brealggflag, false}, {"bfirstloginflag", c.bfirstloginflag, false},
        {"baastockloginflag", c.baastockloginflag, false}, {"m_bggtjybs", c.m_bggtjybs, false},
    };
    for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.name;
    // The casts bring the narrower fields to int32_t, since a braced list in a range-based for
    // needs one common element type.
    for (int32_t v : {int32_t(c.m_nQsbs), int32_t(c.m_QorRealBranchID), int32_t(c.m_nKhqx), int32_t(c.m_nZhlb),
                      int32_t(c.m_nRealZjzhNum), int32_t(c.m_nrealIndex), c.m_nriskflag, c.m_nkhtype, c.nzxgpage,
                      c.nzxgpage1, c.nsafariwindindex, c.nsafariwindindex2})
        EXPECT_EQ(v, 0);
    // Objects created empty, and those left absent until start-up or login fills them.
    EXPECT_TRUE(c.gdinfos && c.xykhhInfos && c.scinfos && c.jjinfos && c.lcinfos && c.yhxxs && c.multiyhxxs &&
                c.qhxxs && c.scxxs && c.timecfginfos && c.tradeccf && c.zbxxs && c.versionParams &&
                c.multilogininfos && c.localjysites && c.localhqsites && c.zxLinks && c.mainInfos && c.caches);
    // The two pairs must be separate objects. If one were shared, filling the fund list would also
    // fill the other list, and likewise for the trade and quote sites.
    EXPECT_NE(c.jjinfos, c.lcinfos);
    EXPECT_NE(c.localjysites, c.localhqsites);
    EXPECT_FALSE(c.logininfos || c.md5infos || c.realggInfos || c.qsconfigs || c.hqParams || c.sysParams ||
                 c.dataLltjs || c.jyParams || c.qhdzdInfo || c.khxxs || c.m_realzjzh || c.m_zjzh);
    // The dictionary exists but is empty, unlike the absent objects above.
    EXPECT_TRUE(c.webdict && c.webdict->empty());
    EXPECT_EQ(c.stzjgf, st_zjgfinfo{});
    // The path of the main cache file is known at once, because it depends on no account. The
    // login cache file has no path yet at this stage.
    EXPECT_EQ(*c.caches->maincachefile, home + "/Library/Caches/dazoved/maininfo.arch");
    EXPECT_FALSE(c.caches->logincachefile);
}

TEST_F(ClientInfoTest, MainInfoIsLoadedFromTheApplicationFile) {
    {
        // The inner block ends the first object before the second is built, so the tag can only
        // reach the second through the saved file.
        ClientInfo first;
        first.mainInfos->setqstags(std::string("tag-1"));
        first.caches->SaveMainInfo(first.mainInfos);
    }
    ClientInfo second;
    EXPECT_EQ(*second.mainInfos->mainqstag, "tag-1");
}

TEST_F(ClientInfoTest, AutomaticLockAfterTheSpan) {
    ClientInfo c;
    // Default trade settings allow 1800 seconds of idle time. The limit itself is still unlocked:
    // 1800 seconds pass, and the 1801st locks.
    c.jyParams = std::make_shared<JyParamInfo>();
    c.jyhasoper();
    clock->advance(1800);
    EXPECT_FALSE(c.IsJyAutoLock());
    clock->advance(1);
    EXPECT_TRUE(c.IsJyAutoLock());
    // The query is not a pure test: when it finds the time exceeded it also sets the lock flag,
    // which later calls rely on.
    EXPECT_TRUE(c.m_blocking);
    // Locked: activity changes nothing, the test answers YES without reading the clock.
    const int64_t before = c.m_nlastjyopertime;
    // The clock moves on first, so that an activity time wrongly renewed during the lock would
    // differ from the saved one.
    clock->advance(5);
    c.jyhasoper();
    EXPECT_EQ(c.m_nlastjyopertime, before);
    EXPECT_TRUE(c.IsJyAutoLock());
    // Unlock: the next test measures from the unlock.
    c.m_blocking = false;
    // Must come after the flag is cleared, since activity during a lock is ignored. It moves the
    // start of the idle time to now, so another full 1800 seconds pass without locking.
    c.jyhasoper();
    clock->advance(1800);
    EXPECT_FALSE(c.IsJyAutoLock());
}

// With no trade settings the allowed span behaves as 0: zero idle seconds do not exceed it, one
// second does.
TEST_F(ClientInfoTest, WithoutTradeSettingsOneIdleSecondLocks) {
    ClientInfo c;
    EXPECT_FALSE(c.IsJyAutoLock());
    clock->advance(1);
    EXPECT_TRUE(c.IsJyAutoLock());
}

// DECISIONS C16: idle time is measured on the monotonic clock, so a last-activity time in the
// future (the device clock set back) does not defer the lock.
TEST_F(ClientInfoTest, SettingTheClockBackDoesNotDeferTheLock) {
    ClientInfo c;
    c.jyParams = std::make_shared<JyParamInfo>();
    c.jyhasoper();
    // Puts the recorded activity three days, 259200 seconds, ahead. Idle time computed from it
    // would be 1801 - 259200, a negative number that never exceeds the limit. The lock must come
    // all the same after 1801 seconds.
    c.m_nlastjyopertime += 3 * 86400;
    clock->advance(1801);
    EXPECT_TRUE(c.IsJyAutoLock());
}

TEST_F(ClientInfoTest, AccountTokenNamesThePerAccountFiles) {
    // The token is the broker number in decimal followed directly by the fund account, with no
    // padding or separator: 2 and "123" give 2123, and -1 and "9" give -19, sign included.
    struct Case {
        int16_t qsbs;
        const char* zjzh;
        const char* token;
    } cases[] = {{2, "123", "2123"}, {-1, "9", "-19"}, {12, "880001", "12880001"}};
    for (const auto& k : cases) {
        ClientInfo c;
        // Supplies the QOR folder of the expected path.
        c.caches->initloginInfo("QOR");
        c.m_nQsbs = k.qsbs;
        c.m_zjzh = k.zjzh;
        // Builds the file names from the broker number and the account, so both have to be set
        // before this call.
        c.initcache();
        EXPECT_EQ(*c.caches->gddmcachefile,
                  home + "/Library/Caches/dazoved/QOR/T0002/wtdata/" + k.token + "gddm.arch");
    }
}

TEST_F(ClientInfoTest, ExchangeSideAndAccountTypeFromFixedRules) {
    // No class table is loaded, so the answers come from rules on the digits of the code alone.
    // How many digits count varies: 100001 is on side 1 but 100115 and 101001 on side 0, and
    // 111016 is on side 0 but 111020 on side 1. 150001 belongs to neither side and gives 2 with
    // type -1. An empty code is answered like 600000.
    ClientInfo c;
    struct Case {
        const char* code;
        int32_t side;
        int16_t type;
    } cases[] = {
        {"600000", 1, 1}, {"900901", 1, 3}, {"000001", 0, 0}, {"200002", 0, 2}, {"300750", 0, 0},
        {"430001", 0, 12}, {"420001", 0, 13}, {"410001", 0, 14}, {"000696", 1, 1}, {"100115", 0, 0},
        {"150001", 2, -1}, {"510050", 1, 1}, {"", 1, 1}, {"100001", 1, 1}, {"101001", 0, 0},
        {"111016", 0, 0}, {"111020", 1, 1}, {"700001", 1, 1}, {"184001", 0, 0}, {"160001", 0, 0},
    };
    // The -1 says that the caller does not know the market, so the code itself has to decide.
    for (const auto& k : cases) {
        EXPECT_EQ(c.GetDomainFromCode(k.code, -1), k.side) << k.code;
        EXPECT_EQ(c.GetScNoVESK_FromCode(k.code, -1), k.type) << k.code;
    }
}

TEST_F(ClientInfoTest, ClassTableLongestPrefixWins) {
    ClientInfo c;
    // Appends one class entry and creates the list on first use. The order of the calls matters,
    // because GetNowSC answers with a position in this list.
    auto add = [&](int32_t setcode, const char* prefix, int32_t zhlb) {
        auto e = std::make_shared<ScStrucInfo>();
        e->setcode = setcode;
        e->zqdm = prefix;
        e->nzhlb = zhlb;
        if (!c.scinfos->m_scinfos) c.scinfos->m_scinfos = makeList<ScStrucInfo>();
        c.scinfos->m_scinfos->push_back(e);
    };
    // Positions 0 to 4. The prefix "60" appears twice for market 1, at 0 and 2, to show that the
    // first of two equally long matches wins. "600" at 1 is longer and beats both.
    add(1, "60", 1);
    add(1, "600", 5);
    add(1, "60", 7);
    add(0, "", 9);
    add(0, "15", 0);
    // The entries are already there, but they are ignored until m_bHasSCStruc is set.
    EXPECT_EQ(c.GetNowSC("600000", 1), -1);  // no class table yet
    c.scinfos->m_bHasSCStruc = true;
    EXPECT_EQ(c.GetNowSC("600000", 1), 1);
    EXPECT_EQ(c.GetNowSC("601000", 1), 0);
    // Market -1 searches all entries, so 601000 still finds position 0. With market 0 only "" and
    // "15" remain, and neither fits.
    EXPECT_EQ(c.GetNowSC("601000", -1), 0);
    EXPECT_EQ(c.GetNowSC("601000", 0), -1);
    EXPECT_EQ(c.GetNowSC("999999", 0), -1);  // an empty prefix never matches
    // The type is the nzhlb of the entry found: 600000 matches position 1, which holds 5. Without
    // the table the fixed rules give 1 for the same code.
    EXPECT_EQ(c.GetScNoVESK_FromCode("600000", 1), 5);
    // The table comes before the fixed rules: entry "15" puts 150001 on side 0 with type 0, where
    // the rules alone give 2 and -1.
    EXPECT_EQ(c.GetDomainFromCode("150001", -1), 0);
    EXPECT_EQ(c.GetScNoVESK_FromCode("150001", -1), 0);
    // No matching class: setcode 0 or 1 answers itself, -1 falls through to the fixed rules.
    EXPECT_EQ(c.GetDomainFromCode("900901", 0), 0);
    EXPECT_EQ(c.GetDomainFromCode("900901", -1), 1);
    // Returns the entry itself, again by the longest prefix, and null where no prefix fits. There
    // is no fallback to the fixed rules here.
    EXPECT_EQ(c.GetScStructInfo("600123", 1)->nzhlb, 5);
    EXPECT_FALSE(c.GetScStructInfo("700000", 1));
}

TEST_F(ClientInfoTest, ShareholderCodeForAnOrder) {
    // A normal and a margin code are set up for side 1, each with its flag. The order code 600000
    // lies on that side, so the current code of side 0 has to be exchanged for one of them.
    ClientInfo c;
    auto normal = std::make_shared<GdmxInfo>();
    normal->wttype = 1;
    normal->gddm = "A1";
    auto credit = std::make_shared<GdmxInfo>();
    credit->wttype = 1;
    credit->gddm = "E1";
    credit->bxyjygd = true;
    c.gdinfos->m_SHA_MainGd = normal;
    c.gdinfos->m_SHA_MainFlag = 1;
    c.gdinfos->m_SHA_MainxyGd = credit;
    c.gdinfos->m_SHA_MainxyFlag = 1;
    auto szCurrent = std::make_shared<GdmxInfo>();
    szCurrent->wttype = 0;
    // Pointers are compared, so the stored main code itself must come back and not merely an equal
    // one.
    EXPECT_EQ(c.AutoChangeGddm(szCurrent, "600000", false, -1), normal);
    EXPECT_EQ(c.AutoChangeGddm(szCurrent, "600000", true, -1), credit);
    c.m_nQsbs = 4;  // this broker never uses the margin codes
    EXPECT_EQ(c.AutoChangeGddm(szCurrent, "600000", true, -1), normal);
    // Unknown code: the current code unchanged; a fitting current code is kept.
    EXPECT_EQ(c.AutoChangeGddm(szCurrent, "150001", false, -1), szCurrent);
    // An object without main codes has nothing to switch to. The current code already fits side 1
    // and is kept, and with no current code the answer is null on either side.
    ClientInfo empty;
    auto shCurrent = std::make_shared<GdmxInfo>();
    shCurrent->wttype = 1;
    EXPECT_EQ(empty.AutoChangeGddm(shCurrent, "600000", false, -1), shCurrent);
    EXPECT_FALSE(empty.AutoChangeGddm(nullptr, "600000", false, -1));
    EXPECT_FALSE(empty.AutoChangeGddm(nullptr, "200002", false, -1));
}

TEST_F(ClientInfoTest, FundAccountLookupsWithTwoAccounts) {
    ClientInfo c;
    // Before the account lists exist, each lookup answers with the login's account, and the type
    // is 0.
    c.m_zjzh = "LOGIN";
    EXPECT_EQ(c.GetZjzh(), "LOGIN");
    EXPECT_EQ(c.GetZjzhType(), 0);
    EXPECT_EQ(c.GetRealZjzh(), "LOGIN");
    // The two lists run in parallel: "A" has type "0" and "B" has type "1". The number of accounts
    // is a separate field and has to be set with them.
    c.m_realzjzh = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"A", "B"});
    c.m_realzjzhType = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"0", "1"});
    c.m_nRealZjzhNum = 2;
    c.m_bxyjyflag = false;
    // GetRealZjzh chooses by type: with m_bxyjyflag off it takes the account of type "0", with it
    // on the one of type "1". The selected index is still 0 when "B" is returned, so it does not
    // decide here.
    EXPECT_EQ(c.GetRealZjzh(), "A");
    c.m_bxyjyflag = true;
    EXPECT_EQ(c.GetRealZjzh(), "B");
    // GetZjzh and GetZjzhType do follow the selected index, and read the same position in both
    // lists.
    c.m_nrealIndex = 1;
    EXPECT_EQ(c.GetZjzh(), "B");
    EXPECT_EQ(c.GetZjzhType(), 1);
    c.m_realzjzhType = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"0", "0"});
    // Neither account has type "1" any more. Called with true, the lookup then answers with an
    // empty text and not with the login's account.
    EXPECT_EQ(c.GetRealZjzh(true), "");
    // DECISIONS D15: an index outside the lists falls back to the login's fund account.
    c.m_nrealIndex = 7;
    // Index 7 lies outside both two-element lists, so the number, the type and the real account
    // all fall back without reading past the end.
    EXPECT_EQ(c.GetZjzh(), "LOGIN");
    EXPECT_EQ(c.GetZjzhType(), 0);
    EXPECT_EQ(c.GetRealZjzh(), "LOGIN");
}

TEST_F(ClientInfoTest, CurrenciesAndColours) {
    // Types 3 and 13 give currency 1, types 2 and 14 give currency 2, and type 0 stays at 0.
    EXPECT_EQ(ClientInfo::GetBzFromZhlb(13), 1);
    EXPECT_EQ(ClientInfo::GetBzFromZhlb(14), 2);
    EXPECT_EQ(ClientInfo::GetBzFromZhlb(2), 2);
    EXPECT_EQ(ClientInfo::GetBzFromZhlb(3), 1);
    EXPECT_EQ(ClientInfo::GetBzFromZhlb(0), 0);
    // A number that is neither 1 nor 2 is named as the home currency.
    EXPECT_EQ(ClientInfo::GetBzStr(7), "人民币");
    EXPECT_EQ(ClientInfo::GetBzStr(1), "美元");
    EXPECT_EQ(ClientInfo::GetBzStr(2), "港币");
    // The sign decides, with no tolerance: exactly zero is black, and one hundredth to either side
    // is already coloured.
    EXPECT_EQ(ClientInfo::GetUIColorFromfdyk(0), ui::Color::black());
    EXPECT_EQ(ClientInfo::GetUIColorFromfdyk(-0.01f), ui::Color(0, 192.0 / 255, 0, 1));
    EXPECT_EQ(ClientInfo::GetUIColorFromfdyk(0.01f), ui::Color::red());
    // NaN is neither above nor below zero, so it takes the colour of zero.
    EXPECT_EQ(ClientInfo::GetUIColorFromfdyk(std::nanf("")), ui::Color::black());
    EXPECT_EQ(ClientInfo::GetUIColorFromJjbs(1), ui::Color::red());
    EXPECT_EQ(ClientInfo::GetUIColorFromJjbs(2), ui::Color::black());
}

TEST_F(ClientInfoTest, CachedShareholderRowsArePaged) {
    ClientInfo c;
    c.m_zjzh = "LOGIN";
    c.gdinfos->gddms = makeList<GdmxInfo>();
    // Twenty rows, more than one page of 16. Row 17, the first of the second page, has the fund
    // account "0" to show how that value is displayed.
    for (int i = 1; i <= 20; ++i) {
        auto row = std::make_shared<GdmxInfo>();
        row->wttype = 1;
        row->gddm = "A" + std::to_string(i);
        row->gdmc = "张三";
        row->zjzh = i == 17 ? "0" : "Z" + std::to_string(i);
        c.gdinfos->gddms->push_back(row);
    }
    // Runs before the rows are read, because they also show which code is the main one.
    c.gdinfos->CalcGdInfo(8, std::nullopt);
    std::vector<CacheRow> rows;
    int32_t total = 0;
    bool ok = false;
    auto column = std::make_shared<RecvField>();
    ClientInfo::Columns columns{column};
    // The start position counts from 1. From 17, sixteen rows are asked for but only 17 to 20
    // exist, so four come back, while total still reports all 20.
    EXPECT_EQ(c.GetGdCacheInfo(rows, &columns, 17, 16, total, ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(total, 20);
    ASSERT_EQ(rows.size(), 4u);
    // The stored fund account "0" is shown as the login's account. The other rows have an account
    // of their own.
    EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"A17", "张三", "沪A", "LOGIN"}));
    EXPECT_EQ(rows[3].texts[0], "A20");
    EXPECT_EQ(rows[0].color, ui::Color::black());
    // Reading the rows also measures their texts and widens the column passed in. Further down the
    // columns are null, which is allowed.
    EXPECT_GT(column->maxwidth, 0);

    rows.clear();
    c.GetGdCacheInfo(rows, nullptr, 1, 2, total, ok);
    // The main code carries a mark behind its number, whereas A17 above has none.
    EXPECT_EQ(rows[0].texts[0], "A1(主)");
    rows.clear();
    // Reset so that the true expected below can only come from the next call.
    ok = false;
    // A start just past the last row is no error: no rows, the full total and success.
    c.GetGdCacheInfo(rows, nullptr, 21, 16, total, ok);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(total, 20);
    EXPECT_TRUE(ok);
    // A page size of 0 gives no rows either, even though the start position is valid.
    c.GetGdCacheInfo(rows, nullptr, 1, 0, total, ok);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ClientInfoTest, CachedFundCodeRowsFormatTheirFigures) {
    ClientInfo c;
    c.jjinfos->jjdminfo = makeList<JjdmInfo>();
    auto code = std::make_shared<JjdmInfo>();
    code->jjdm = "000001";
    code->jjmc = "成长";
    code->jjgsdm = "98";
    code->jjjz = 1.5f;
    code->jjjyzt = "正常";
    code->grzdsgje = 1000;
    code->frzdsgje = 2000;
    // Both share figures are 100, but they are formatted differently: this one with three
    // decimals, as 100.000, and zgshfe with two, as 100.00.
    code->zdcyfe = 100;
    code->zgshfe = 100;
    // The value 1 turns the whole row red, by the same rule as GetUIColorFromJjbs.
    code->njjbs = 1;
    c.jjinfos->jjdminfo->push_back(code);
    std::vector<CacheRow> rows;
    int32_t total = 0;
    bool ok = false;
    c.GetJjdmCacheInfo(rows, nullptr, 1, 16, total, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"000001", "成长", "98", "1.500", "正常", "1000.000", "2000.000",
                                                       "100.000", "100.00"}));
    EXPECT_EQ(rows[0].color, ui::Color::red());
    rows.clear();
    // This reads lcinfos, whose list was never created. The fund code above must not show up here,
    // and an absent list counts as an empty result and not as a failure.
    c.GetLcdmCacheInfo(rows, nullptr, 1, 16, total, ok);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(ok);
}

// Wraps the given nodes in an XML declaration and the colorset root element, so that each test
// spells out only the styles it needs.
std::string colorFile(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><colorset>" + body + "</colorset>";
}

TEST_F(ClientInfoTest, ColourStyleLoading) {
    // Written before the object is built, because the constructor loads the style "whiteblack".
    // Other styles and repeated nodes carry different numbers, so the value found later tells
    // which node was used.
    modeltest::writeFile(bundle + "/colorset.xml",
                         colorFile("<colors><Nodes style=\"WhiteBlack\"><Node name=\"GridBackColor\" R=\"1\" G=\"1\" B=\"1\"/></Nodes>"
                                   "<Nodes style=\"whiteblack\">"
                                   "<Node name=\"GridBackColor\" R=\"255\" G=\"255\" B=\"255\"/>"
                                   "<Node name=\"HQ_KPCOLOR\" R=\"9\" B=\"7\"/>"
                                   "<Node name=\"HQ_KPCOLOR\" R=\"200\" G=\"10\" B=\"20\"/>"
                                   "<Node name=\"HQ_FXTHERIALPHA\" value=\"0.5\"/>"
                                   "<Node name=\"HQ_FQHIGHTXTCOLOR\" R=\"5\" G=\"5\" B=\"5\"/>"
                                   "<Node name=\"HQ_ZBCOLOR6\" R=\"6\" G=\"6\" B=\"6\"/>"
                                   "<Node name=\"Zx_SegTintColor\" R=\"60\" G=\"0\" B=\"0\"/>"
                                   "<Node name=\"Zx_SegTintColor7\" R=\"70\" G=\"0\" B=\"0\"/>"
                                   "<Node name=\"nhqsegstyle\" value=\"2\"/>"
                                   "<Node name=\"unknown\" R=\"1\" G=\"2\" B=\"3\"/>"
                                   "</Nodes>"
                                   "<Nodes style=\"whiteblack\"><Node name=\"GridLineColor\" R=\"1\" G=\"1\" B=\"1\"/></Nodes>"
                                   "</colors>"));
    ClientInfo c;
    // The 255 comes from "whiteblack": style names are compared with case, so "WhiteBlack" with
    // its 1s is passed over. The alpha of 1 is not in the file; loading sets it.
    EXPECT_EQ(c.colorcfg.GridBackColor, (_COLORREF{255, 255, 255, 1}));
    // Of two nodes with the same name in one style the later wins: 200, 10, 20 replaces 9, 0, 7.
    EXPECT_EQ(c.colorcfg.HQ_KPCOLOR, (_COLORREF{200, 10, 20, 1}));
    EXPECT_EQ(c.colorcfg.GridLineColor, _COLORREF{});  // only the first style of that name
    EXPECT_FLOAT_EQ(c.colorcfg.HQ_FXTHERIALPHA, 0);     // "0.5" read as an integer
    // This node is present in the style, but its value is not taken over and the member stays
    // zero.
    EXPECT_EQ(c.colorcfg.HQ_FQHIGHTXTCOLOR, _COLORREF{});
    // The node names count from 1 and the array from 0, so number 6 fills index 5.
    EXPECT_EQ(c.colorcfg.HQ_ZBCOLOR[5], (_COLORREF{6, 6, 6, 1}));
    // The file has two tint nodes, and the one ending in 7 wins on the device set up for the test.
    // With system version 6.1 the plain node applies and gives 60; from 7.0 on it is 70 again.
    EXPECT_EQ(c.colorcfg.Zx_SegTintColor.red, 70);
    EXPECT_EQ(c.colorcfg.nstyle, 2);

    sys::DeviceProfile device;
    device.systemVersion = "6.1";
    // The device has to be set before the next object is built, since the version is looked at
    // while the colours load.
    sys::setDevice(device);
    ClientInfo old;
    EXPECT_EQ(old.colorcfg.Zx_SegTintColor.red, 60);
    device.systemVersion = "7.0";
    sys::setDevice(device);
    ClientInfo seven;
    EXPECT_EQ(seven.colorcfg.Zx_SegTintColor.red, 70);
}

TEST_F(ClientInfoTest, MembersWithoutANodeKeepTheirValues) {
    modeltest::writeFile(bundle + "/colorset.xml",
                         colorFile("<colors><Nodes style=\"other\"><Node name=\"GridBackColor\" R=\"1\" G=\"2\" B=\"3\"/></Nodes>"
                                   "<Nodes style=\"whiteblack\"><Node name=\"HQ_KNCOLOR\" G=\"200\"/></Nodes></colors>"));
    ClientInfo c;
    EXPECT_EQ(c.colorcfg.HQ_KNCOLOR, (_COLORREF{0, 200, 0, 1}));  // missing components read as 0
    EXPECT_EQ(c.colorcfg.GridBackColor, _COLORREF{});
    // Loading a second style into the same object overwrites only the members that have a node in
    // it. GridBackColor is filled now, and HQ_KNCOLOR keeps what the first style gave it.
    c.InitColorCfg2("other");
    EXPECT_EQ(c.colorcfg.GridBackColor, (_COLORREF{1, 2, 3, 1}));
    EXPECT_EQ(c.colorcfg.HQ_KNCOLOR, (_COLORREF{0, 200, 0, 1}));
    // A style that is not in the file changes nothing; in particular it does not reset the colours
    // to zero.
    c.InitColorCfg2("absent");
    EXPECT_EQ(c.colorcfg.GridBackColor, (_COLORREF{1, 2, 3, 1}));
}

TEST_F(ClientInfoTest, MissingOrBrokenColourFileLeavesColoursAtZero) {
    {
        // No colour file has been written at this point, so this object is built without one.
        ClientInfo c;
        EXPECT_EQ(c.colorcfg.GridBackColor, _COLORREF{});
    }
    // The file breaks off inside a tag and is not well-formed XML. Construction must still finish,
    // with all that is checked here left at zero.
    modeltest::writeFile(bundle + "/colorset.xml", "<colors><Nodes style=\"whiteblack\"><Node name=");
    ClientInfo broken;
    EXPECT_EQ(broken.colorcfg.GridBackColor, _COLORREF{});
    EXPECT_EQ(broken.colorcfg.nstyle, 0);
}

// Every member is filled by its own node name from the shipped colour set.
TEST_F(ClientInfoTest, ShippedColourSetFillsAllMembers) {
    // Puts the real colour file into the test's bundle, again before the object that reads it.
    ship("resources/bundle/colorset.xml", "colorset.xml");
    ClientInfo c;
    const tagEMBCLRCFG& k = c.colorcfg;
    // Pointers to the members let one loop check them all. A new colour member has to be added
    // here by hand, or nothing notices that its node is missing.
    const _COLORREF* colours[] = {
        &k.GridBackColor, &k.GridLineColor, &k.GridSelectBackColor, &k.GridSelectTextColor, &k.GridTitleTextColor,
        &k.GridTitleBackColor, &k.GridoddBackColor, &k.GridevenBackColor, &k.GridTitleArrowColor, &k.Grid_Up_Color,
        &k.Grid_Down_Color, &k.Grid_Level_Color, &k.Grid_NoData_Color, &k.Grid_CodeName_Color, &k.Grid_Volume_Color,
        &k.Grid_Other_Color, &k.HQ_BACKCOLOR, &k.HQ_AXISCOLOR, &k.HQ_FXTHERICOLOR, &k.HQ_TIMECOLOR, &k.HQ_GRAPHCOLOR,
        &k.HQ_KPCOLOR, &k.HQ_KNCOLOR, &k.HQ_KNCOLOR2, &k.HQ_KNCOLOR3, &k.HQ_LEVELCOLOR, &k.HQ_LEVELCOLOR2,
        &k.HQ_BIGTITLECOLOR, &k.HQ_ZBCOLOR[0], &k.HQ_ZBCOLOR[1], &k.HQ_ZBCOLOR[2], &k.HQ_ZBCOLOR[3], &k.HQ_ZBCOLOR[4],
        &k.HQ_ZBCOLOR[5], &k.HQ_VOLCOLOR, &k.HQ_SEGTXTCOLOR, &k.HQ_FQTXTCOLOR, &k.HQ_MINECOLOR, &k.HQ_POPOVERBAKCOLOR,
        &k.ACTION_POPOVERBAKCOLOR, &k.HQ_NOWLINECOLOR, &k.HQ_JUNXIANCOLOR, &k.HQ_CCLCOLOR, &k.HQ_CROSSCOLOR,
        &k.HQ_VAD_UPDOWNCOLOR, &k.ZX_ListTxtColor, &k.ZX_DrListTxtColor, &k.ZX_ListSelectTxtColor, &k.ZX_ListBackColor,
        &k.ZX_ListSelecBackColor, &k.ZX_TxtColor, &k.ZX_BackColor, &k.ZX_TABLEBackColor, &k.ZX_PaomaTxtColor,
        &k.ZX_ViewBackColor, &k.Zx_SegTintColor, &k.F10_BAKCOLOR, &k.ZX_SepLinecolor, &k.Mine_TableBackColor,
        &k.Mine_SepLinecolor, &k.Info_TableBackColor, &k.Info_SepLinecolor, &k.SORT_BACKCOLOR, &k.SORT_SELCOLOR,
        &k.SORT_ODDCOLOR, &k.SORT_EVENCOLOR, &k.SORT_TITLE_BACKCOLOR, &k.SORT_TITLE_TXTCOLOR, &k.SORT_NAME_COLOR,
        &k.SORT_CODE_COLOR, &k.SORT_SEPLINECOLOR, &k.WT_CellBackColor, &k.WT_MENUCOLOR, &k.WT_FULLTITLECOLOR,
        &k.WT_SPLINECOLOR, &k.WT_TOOLBARTXTCOLOR, &k.WT_SDMMBACKCOLOR, &k.SYS_TableBackColor, &k.SYS_TitleColor,
        &k.SYS_TxtColor, &k.SYS_POPOVERBAKCOLOR, &k.SYS_SEPLINECOLOR, &k.KEYBOARD_BACKCOLOR, &k.KEYBOARD_SELCOLOR,
        &k.KEYBOARD_TXTCOLOR, &k.KEYBOARD_HIGHTXTCOLOR, &k.portrait_txtcolor,
    };
    // Alpha tells a loaded colour from an untouched one. A black node leaves red, green and blue
    // at 0, just like a member that was never filled, but loading sets its alpha to 1. The index
    // in the message counts from 0 in the list above.
    for (std::size_t i = 0; i < std::size(colours); ++i) EXPECT_EQ(colours[i]->alpha, 1) << "colour " << i;
    EXPECT_EQ(k.HQ_FQHIGHTXTCOLOR, _COLORREF{});
    // The style numbers have no alpha to look at, so a value other than 0 has to show that their
    // nodes were read.
    for (int32_t style : {k.nstyle, k.nsysbarstyle, k.njybarstyle, k.nzxbarstyle, k.portrait_nliststyle})
        EXPECT_NE(style, 0);
    // The value is read as an integer, so a fraction below 1 in the shipped file would end up as 0
    // and fail here.
    EXPECT_NE(k.HQ_FXTHERIALPHA, 0);
    EXPECT_EQ(k.Grid_Up_Color.red, 255);
}

}  // namespace
