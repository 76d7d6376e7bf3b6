// The label, template and layout tables of the multi-bank and margin screens.
#include <gtest/gtest.h>

#include "Classes/Model/Tables/VeskTables.h"

namespace {

// Twelve amounts fix the rules of the conversion. A run of zeros inside the number collapses to a
// single 零, so 10005 gives 壹万零伍元整, while trailing zeros add none, so 100000 gives 壹拾万元整. Whole
// amounts end in 整, and 1.5 ends at 伍角 without it. Twelve integer digits still convert;
// 1000000000000 has thirteen and gives an empty text.
TEST(VeskTables, AmountInChineseCapitals) {
    veskdyhzz t;
    struct Case {
        double amount;
        const char* text;
    } cases[] = {
        {0, "零元整"},
        {10005, "壹万零伍元整"},
        {100000, "壹拾万元整"},
        {12.3, "壹拾贰元叁角"},
        {0.05, "元零伍分"},
        {10000000, "壹仟万元整"},
        {100010000, "壹亿零壹万元整"},
        {999999999999.0, "玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元整"},
        {1000000000000.0, ""},
        {101.01, "壹佰零壹元零壹分"},
        {1.5, "壹元伍角"},
        {20000001, "贰仟万零壹元整"},
    };
    for (const auto& c : cases) EXPECT_EQ(t.VESKDYHZZ_0031(c.amount), c.text) << c.amount;
    // With this flag off the same 12.3 that converted in the table above gives an empty text, so a
    // caller must accept an empty result for a valid amount too.
    t.m_tradeccf->m_bshowhanzi = false;
    EXPECT_EQ(t.VESKDYHZZ_0031(12.3), "");
}

// The form is checked as a row count plus a map from row to item number, first with the default
// flags and then with the extra rows switched on. Both methods read the flags at the time of the
// call, so one object serves for the two layouts.
TEST(VeskTables, TransferFormLayoutFollowsTheFlags) {
    veskdyhzz t;
    EXPECT_EQ(t.VESKDYHZZ_0006(), 4);
    // With the three optional rows hidden, rows 2 to 4 move up by three items: row 2 gives 2 + 3 =
    // 5, and row 4 gives 7. Rows 0, 1 and 8 give -1 in both layouts, while 5 to 7 give 0 here.
    const int32_t expected[] = {-1, -1, 5, 6, 7, 0, 0, 0, -1};
    for (int32_t row = 0; row <= 8; ++row) EXPECT_EQ(t.VESKDYHZZ_0020(row), expected[row]) << row;
    EXPECT_FALSE(t.VESKDYHZZ_0027());

    // A reference into the table's own settings, not a copy: the writes below must reach the
    // object that the next calls read.
    auto& f = *t.m_tradeccf;
    f.m_bnobz = false;
    f.m_bshowzjzzmm = true;
    f.m_bzjzzhavekzje = true;
    f.m_bzjzzonlyrmb = false;
    EXPECT_EQ(t.VESKDYHZZ_0006(), 7);
    // With the optional rows shown, rows 2 to 7 stand for themselves, and the count rises from 4
    // to 7 for the three added items 2, 3 and 4.
    const int32_t all[] = {-1, -1, 2, 3, 4, 5, 6, 7, -1};
    for (int32_t row = 0; row <= 8; ++row) EXPECT_EQ(t.VESKDYHZZ_0020(row), all[row]) << row;
    EXPECT_TRUE(t.VESKDYHZZ_0027());
    EXPECT_EQ(t.VESKDYHZZ_0056(), 1);
    // This one flag moves the second count from 1 to 2; the other flags keep the values set above.
    f.m_zjgjnomm = false;
    EXPECT_EQ(t.VESKDYHZZ_0056(), 2);
}

// The password word and the amount word are chosen separately by broker. Broker 88 shows this: it
// shares 转出密码 with 16 and 98, but 转账金额 with 17 and 34. A change to one choice must not carry the
// other along.
TEST(VeskTables, TransferTextsByBroker) {
    veskdyhzz t;
    struct Case {
        int32_t qsid;
        const char* pw;
        const char* amount;
        const char* prompt;
    } cases[] = {{17, "资金密码", "转账金额", "请输入资金密码!"},
                 {34, "资金密码", "转账金额", "请输入资金密码!"},
                 {16, "转出密码", "调拨金额", "请输入转出密码!"},
                 {98, "转出密码", "调拨金额", "请输入转出密码!"},
                 {88, "转出密码", "转账金额", "请输入转出密码!"}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.VESKDYHZZ_0002(c.qsid), c.pw);
        // The form label is the same word with one trailing blank, so the two methods have to
        // change together for a broker.
        EXPECT_EQ(t.VESKDYHZZ_0014(c.qsid), std::string(c.pw) + " ");
        EXPECT_EQ(t.VESKDYHZZ_0029(c.qsid), c.amount);
        EXPECT_EQ(t.VESKDYHZZ_0030(c.qsid), std::string(c.amount) + " ");
        EXPECT_EQ(t.VESKDYHZZ_0037(c.qsid), c.prompt);
    }
    // The flag adds F113=2& at the very end, after the five placeholders, so the arguments and
    // their order are the same for both variants.
    EXPECT_EQ(t.VESKDYHZZ_0039(34, true), "F228=%@&F229=%@&F135=%@&F1107=%@&F132=%i&F113=2&");
    EXPECT_EQ(t.VESKDYHZZ_0039(34, false), "F228=%@&F229=%@&F135=%@&F1107=%@&F132=%i&");
    EXPECT_EQ(t.VESKDYHZZ_0044(32), "您确定将资金账号[%@]划转%@%@到资金账号[%@]吗?");
    EXPECT_EQ(t.VESKDYHZZ_0044(50), "您确定将%@的资金%@%@转移到%@吗?");
    // The number of placeholders depends on the broker: this text takes the target account alone,
    // while the one for broker 1 takes two values, what is moved and the account. Code that fills
    // the text has to choose its arguments by the same broker.
    EXPECT_EQ(t.VESKDYHZZ_0059(27), "本次操作后,资金于下一工作日方可从本公司转出.您确定将所有辅资金账号上的资金转移到账号%@吗?");
    EXPECT_EQ(t.VESKDYHZZ_0059(1), "您确定将所有资金账号上的%@转移到账号%@吗?");
    // The sentence stops in the middle of the word 当前. Its second half is the text of
    // VESKDYHZZ_0062, which begins with 前, so the two must be edited as a pair.
    EXPECT_EQ(t.VESKDYHZZ_0053(), "    资金归集: 将所有资金账号的钱归集到当");
    EXPECT_EQ(t.VESKDYHZZ_0040(), "您的申请处理失败,原因是:\r%@");
    EXPECT_EQ(t.VESKDYHZZ_0061(), "F121=%@&F135=%@&F132=%i&");
    EXPECT_EQ(t.VESKDYHZZ_0045(), 134);
    EXPECT_EQ(t.VESKDYHZZ_0060(), 132);
    EXPECT_EQ(t.VESKDYHZZ_0003(), (std::vector<std::string>{"人民币", "美元", "港币"}));
}

// The rule depends on which side is asked about. A zzhbz of 0 passes for the first side and fails
// for the second, and 1 does the reverse, though for the second side a bz of 1 turns it down
// again. Values 97 and 99 fail for the first side. Broker 32 is stricter: it refuses 2, which 88
// accepts, yet still accepts 0.
TEST(VeskTables, TransferTargetRule) {
    veskdyhzz t;
    struct Case {
        bool first;
        int32_t zzhbz, qsid, bz;
        bool result;
    } cases[] = {{true, 1, 88, 0, false}, {false, 0, 88, 0, false}, {false, 1, 88, 0, true},
                 {true, 0, 88, 0, true},  {true, 97, 88, 0, false}, {true, 99, 88, 0, false},
                 {false, 1, 88, 1, false}, {true, 2, 32, 0, false}, {true, 2, 88, 0, true},
                 {true, 0, 32, 0, true}};
    // The four inputs are streamed without separators, so a failure of the fourth-from-last kind
    // of row, such as true, 97, 88, 0, is reported as true97880.
    for (const auto& c : cases)
        EXPECT_EQ(t.VESKDYHZZ_0047(c.first, c.zzhbz, c.qsid, c.bz), c.result) << c.first << c.zzhbz << c.qsid << c.bz;
}

// One menu tag is the key to several lookups: its title, its trade flag and its function number.
// The checks therefore mix tags and methods, and a renumbered tag has to be changed in each of
// these tables.
TEST(VeskTables, MarginTitlesFlagsAndFunctions) {
    veskrzrq r;
    EXPECT_EQ(r.VESKRZRQ_0012(8150), "查询");
    EXPECT_EQ(r.VESKRZRQ_0012(8180), "历史成交");
    EXPECT_EQ(r.VESKRZRQ_0012(8148), "现金还款");
    EXPECT_EQ(r.VESKRZRQ_0036(8144), 69);
    EXPECT_EQ(r.VESKRZRQ_0036(8168), 16);
    EXPECT_EQ(r.VESKRZRQ_0036(8150), 74);
    EXPECT_EQ(r.VESKRZRQ_0018(8159), 3258);
    EXPECT_EQ(r.VESKRZRQ_0018(8164), 0);
    // Positions just outside the list, -1 and 8, give -1 instead of reading past the ends; 7 is
    // still inside and gives a real tag.
    EXPECT_EQ(r.VESKRZRQ_0025(8), -1);
    EXPECT_EQ(r.VESKRZRQ_0025(-1), -1);
    EXPECT_EQ(r.VESKRZRQ_0025(7), 8143);
    EXPECT_EQ(r.VESKRZRQ_0008(3), 8122);
    // The match is on the exact text and not on its numeric value: "0" passes and "00" does not.
    EXPECT_TRUE(r.VESKRZRQ_0067("0"));
    EXPECT_FALSE(r.VESKRZRQ_0067("00"));
    EXPECT_TRUE(r.VESKRZRQ_0066());
    EXPECT_TRUE(r.VESKRZRQ_0017(8155));
    EXPECT_FALSE(r.VESKRZRQ_0017(8157));
    // Tag 8155 was accepted just above, so this flag alone turns it down. The flag stays off for
    // the rest of the test, which the later checks run under.
    r.m_bxyjyflag = false;
    EXPECT_FALSE(r.VESKRZRQ_0017(8155));
    EXPECT_FALSE(r.VESKRZRQ_0011(8120));
    EXPECT_EQ(r.VESKRZRQ_0024().size(), 9u);
    // The last of the nine entries is the list of query names itself. It lines up with the ninth
    // title of VESKRZRQ_0003, 查询, so both lists must keep their order.
    EXPECT_EQ(r.VESKRZRQ_0024()[8], r.VESKRZRQ_0002());
    // The rate arrives as a fraction in text form and is shown as a percentage, 0.0835 × 100 =
    // 8.35, with two blanks before the unit. For broker 16 the same rate gives an empty text.
    EXPECT_EQ(r.VESKRZRQ_0041("0.0835", 32), "8.35%  /年");
    EXPECT_EQ(r.VESKRZRQ_0041("0.0835", 16), "");
    EXPECT_EQ(r.VESKRZRQ_0034(1), "划出信用账户");
    EXPECT_EQ(r.VESKRZRQ_0034(2), "");
    EXPECT_EQ(r.VESKRZRQ_0021(2), "担保品标的");
    EXPECT_EQ(r.VESKRZRQ_0059(), "划转方向 ");
    EXPECT_EQ(r.VESKRZRQ_0070(), "FuncID=%i&F123=%@&F140=%@&F173=%@&F213='X'&F166=%i&F130=%i&");
    EXPECT_EQ(r.VESKRZRQ_0082(), "F299=%@&F298=%@&F158=%@&F245=%i&");
    // The collateral form's own wording: the short tip for broker 16, the reminder for the others.
    EXPECT_EQ(r.VESKRZRQ_0080(16), "(如果股东代码错误,请选择正确的股东.)\r\r");
    for (int32_t qsid : {88, 4, 111}) {
        // The first four bytes are compared with plain blanks, and then the reminder is looked for
        // anywhere in the text, so wording around that sentence may change without failing here.
        EXPECT_EQ(r.VESKRZRQ_0080(qsid).substr(0, 4), "    ") << qsid;
        EXPECT_NE(r.VESKRZRQ_0080(qsid).find("温馨提示：如果您输入的普通账号、普通股东和普通席位错误，"), std::string::npos) << qsid;
    }
}

// Brokers are compared row by row across eight lookups under the default flags, and afterwards
// flags are switched one at a time. Broker 32 has its own numbers in most columns, such as 600
// where the others in the table have 624, and 18 is the one row whose last column is not -1.
TEST(VeskTables, MarginFunctionNumbersByBroker) {
    veskrzrq r;
    struct Case {
        int32_t qsid;
        // Each field carries the last two digits of the method it is checked against: f26 belongs
        // to VESKRZRQ_0026, and f35 to VESKRZRQ_0035.
        int32_t f26, f27, f28, f29, f30, f31, f32, f35;
    } cases[] = {
        {32, 600, 602, 604, 606, 610, 614, 622, -1},
        {1, 624, 624, 502, 630, -1, -1, 622, -1},
        {4, 624, 624, 502, 630, 630, 614, 622, -1},
        {16, 624, 622, 502, 630, 502, 614, 622, -1},
        {18, 624, 624, 502, 630, 630, 614, 622, 630},
        {20, 624, 622, 502, 630, 630, 614, 630, -1},
        {28, 624, 622, 502, 622, 622, 614, 622, -1},
        {49, 624, 622, 502, 630, -1, -1, 622, -1},
        {51, 624, 622, 502, 630, -1, -1, 622, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(r.VESKRZRQ_0026(c.qsid), c.f26) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0027(c.qsid), c.f27) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0028(c.qsid), c.f28) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0029(c.qsid), c.f29) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0030(c.qsid), c.f30) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0031(c.qsid), c.f31) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0032(c.qsid), c.f32) << c.qsid;
        EXPECT_EQ(r.VESKRZRQ_0035(c.qsid), c.f35) << c.qsid;
    }
    // The flags below are never put back, so each further check runs under all the changes made
    // before it. Moving a line changes the conditions its expectation was written for.
    r.m_tradeccf->m_bdbphzptcx = false;
    EXPECT_EQ(r.VESKRZRQ_0031(7), 502);
    EXPECT_EQ(r.VESKRZRQ_0031(88), 622);
    r.m_tradeccf->m_bxjhkptcx = true;
    EXPECT_EQ(r.VESKRZRQ_0035(88), 608);
    r.m_tradeccf->m_bhsmode = true;
    // Under the default flags the table above has 614 for this broker, so the settings take part
    // in the choice and the broker number alone does not decide it.
    EXPECT_EQ(r.VESKRZRQ_0031(32), -1);
    EXPECT_TRUE(r.VESKRZRQ_0073(88));
    EXPECT_TRUE(r.VESKRZRQ_0075(88));
}

// Row counts and yes-or-no choices of the margin forms, by broker and by tag. Most use the default
// flags; the one flag that is changed stays changed to the end.
TEST(VeskTables, MarginFormRowsAndKinds) {
    veskrzrq r;
    EXPECT_EQ(r.VESKRZRQ_0038(32), 7);
    EXPECT_EQ(r.VESKRZRQ_0042(32), 6);
    EXPECT_EQ(r.VESKRZRQ_0042(88), 5);
    // Clearing this flag adds one row for broker 32, from 6 to 7. The counts for 32 and 88 under
    // the default had to be read before this line.
    r.m_tradeccf->m_brqmcnosjwt = false;
    EXPECT_EQ(r.VESKRZRQ_0042(32), 7);
    EXPECT_EQ(r.VESKRZRQ_0044(15), 7);
    EXPECT_EQ(r.VESKRZRQ_0047(26), 5);
    EXPECT_EQ(r.VESKRZRQ_0047(88), 4);
    EXPECT_TRUE(r.VESKRZRQ_0049(8147, 32));
    EXPECT_FALSE(r.VESKRZRQ_0049(8146, 32));
    EXPECT_EQ(r.VESKRZRQ_0051(49), 7);
    EXPECT_EQ(r.VESKRZRQ_0055(114), 201);
    EXPECT_EQ(r.VESKRZRQ_0055(1), 317);
    // The first argument picks the direction: 0 and 1 give 69 and 70, the same flags VESKRZRQ_0036
    // gives for tags 8144 and 8145. Direction 2 depends on the broker and gives 74 for 16 but 0
    // for 88.
    EXPECT_EQ(r.VESKRZRQ_0019(2, 16), 74);
    EXPECT_EQ(r.VESKRZRQ_0019(2, 88), 0);
    EXPECT_EQ(r.VESKRZRQ_0019(1, 88), 70);
    EXPECT_EQ(r.VESKRZRQ_0019(0, 88), 69);
    EXPECT_TRUE(r.VESKRZRQ_0073(114));
    EXPECT_FALSE(r.VESKRZRQ_0073(2));
    EXPECT_TRUE(r.VESKRZRQ_0083(50));
    EXPECT_TRUE(r.VESKRZRQ_0069(0));
    // The loop takes in one tag on either side of the range 8144 to 8149, so a boundary that is
    // off by one shows up. The second rule has a single exception in this range, 8148, whose title
    // is 现金还款.
    for (int32_t tag = 8143; tag <= 8150; ++tag) {
        EXPECT_EQ(r.VESKRZRQ_0084(tag), tag >= 8144 && tag <= 8149) << tag;
        EXPECT_EQ(r.VESKRZRQ_0085(tag), tag != 8148) << tag;
    }
    EXPECT_TRUE(r.VESKRZRQ_0088(8149));
    EXPECT_TRUE(r.VESKRZRQ_0092(8144));
    EXPECT_FALSE(r.VESKRZRQ_0092(8145));
}

}  // namespace

namespace {

// Every fixed text of the two tables, byte for byte (trailing blanks included).
TEST(VeskTables, FixedTexts) {
    veskdyhzz t;
    // The left side is held as std::string, so it is compared with the literal by content and not
    // by address, and a failure prints both texts.
    const std::pair<std::string, const char*> dyhzz[] = {
        {t.VESKDYHZZ_0001(), "资金调拨"},     {t.VESKDYHZZ_0004(), "人民币"},       {t.VESKDYHZZ_0007(), "转出账号 "},
        {t.VESKDYHZZ_0008(), "转入账号 "},    {t.VESKDYHZZ_0012(), "选择币种 "},    {t.VESKDYHZZ_0015(), "可转金额 "},
        {t.VESKDYHZZ_0017(), "大写金额 "},    {t.VESKDYHZZ_0025(), "转出账户选择"}, {t.VESKDYHZZ_0026(), "转入账户选择"},
        {t.VESKDYHZZ_0028(), "币种选择"},     {t.VESKDYHZZ_0032(), "请选择转出账号!"},
        {t.VESKDYHZZ_0033(), "请选择转入账号!"}, {t.VESKDYHZZ_0034(), "转入账号不要与转出账号相同!"},
        {t.VESKDYHZZ_0035(), "转出账号不能为空!"}, {t.VESKDYHZZ_0036(), "转入账号不能为空!"},
        {t.VESKDYHZZ_0038(), "请输入转账金额!"}, {t.VESKDYHZZ_0041(), "转账请求已提交,委托编号为: %@"},
        {t.VESKDYHZZ_0042(), "确定"},         {t.VESKDYHZZ_0043(), "取消"},         {t.VESKDYHZZ_0048(), "资金密码"},
        {t.VESKDYHZZ_0049(), "资金密码 "},    {t.VESKDYHZZ_0050(), "归集账号"},     {t.VESKDYHZZ_0051(), "归集账号 "},
        {t.VESKDYHZZ_0052(), "资金归集"},     {t.VESKDYHZZ_0057(), "归集账户选择"}, {t.VESKDYHZZ_0058(), "请输入资金密码!"},
        {t.VESKDYHZZ_0062(), "前的自己账号中.(币种为界面所选币种)"},
    };
    for (const auto& [got, want] : dyhzz) EXPECT_EQ(got, want);

    veskrzrq r;
    const std::pair<std::string, const char*> rzrq[] = {
        {r.VESKRZRQ_0001(), "信用"},
        {r.VESKRZRQ_0004(), "xinyong.png"},
        {r.VESKRZRQ_0005(), "xinyong_press.png"},
        {r.VESKRZRQ_0007(), "正在查询信用信息......"},
        {r.VESKRZRQ_0043(), "委托数量大于最大可交易数量,"},
        {r.VESKRZRQ_0057(), "担保品划转"},
        {r.VESKRZRQ_0060(), "信用股东 "},
        {r.VESKRZRQ_0061(), "普通股东 "},
        {r.VESKRZRQ_0062(), "普通席位 "},
        {r.VESKRZRQ_0063(), "证券代码 "},
        {r.VESKRZRQ_0064(), "最大可划 "},
        {r.VESKRZRQ_0065(), "划转数量 "},
        {r.VESKRZRQ_0068(), "普通深圳席位号填写有误,请向营业部确认后重新划转"},
        {r.VESKRZRQ_0072(), "F244=%@&F242=%@&"},
        {r.VESKRZRQ_0074(), "F299=%@&F298=%@&F158=%@&"},
        {r.VESKRZRQ_0078(), "委托数量大于最大可交易数量,交易可能不会成功!"},
        {r.VESKRZRQ_0081(), "操作类别: %@信用账户\r股票代码: %@\r股票名称: %@\r划转数量: %@%@\r信用股东代码: %@\r"
                            "普通股东代码: %@\r普通账号: %@\r\r\r%@%@\r\r\r\r"},
        {r.VESKRZRQ_0093(), "还券确认"},
        {r.VESKRZRQ_0094(), "还款确认"},
        {r.VESKRZRQ_0095(), "普通账号 "},
        {r.VESKRZRQ_0021(0), "融资标的"},
        {r.VESKRZRQ_0021(1), "融券标的"},
    };
    for (const auto& [got, want] : rzrq) EXPECT_EQ(got, want);
    EXPECT_EQ(r.VESKRZRQ_0003(), (std::vector<std::string>{"融资买入", "融券卖出", "买券还券", "现券还券", "直接还款",
                                                            "卖券还款", "担保证券提交", "撤单", "查询"}));
    EXPECT_EQ(r.VESKRZRQ_0002(), (std::vector<std::string>{"非交易划转", "融资余额", "融券余额", "标的证券", "综合信息",
                                                            "利息费用", "融资合约", "融券合约"}));
    // Entry i here belongs to entry i of titleTexts below; tag 8149 stands eleventh, and so does
    // 卖券还款. A new tag needs its text at the same position.
    const int32_t titles[][2] = {{8120, 0}, {8121, 0}, {8122, 0}, {8124, 0}, {8128, 0}, {8129, 0}, {8144, 0},
                                 {8145, 0}, {8146, 0}, {8147, 0}, {8149, 0}, {8151, 0}, {8152, 0}, {8153, 0},
                                 {8154, 0}, {8155, 0}, {8156, 0}, {8158, 0}, {8159, 0}, {8160, 0}, {8161, 0},
                                 {8164, 0}};
    const char* titleTexts[] = {"股份查询",     "资金查询",     "标的证券查询", "利息费用查询", "融资合约查询",
                                "融券合约查询", "融资买入",     "融券卖出",     "买券还券",     "现券还券",
                                "卖券还款",     "当日委托",     "当日成交",     "历史委托",     "资金流水",
                                "股份汇总",     "成交汇总",     "非交易划转查询", "融资余额查询", "融券余额查询",
                                "综合信息查询", "股东列表"};
    // The bound comes from the tag list alone, so titleTexts must be at least as long; a missing
    // text would be read past the end of the array.
    for (std::size_t i = 0; i < std::size(titles); ++i) EXPECT_EQ(r.VESKRZRQ_0012(titles[i][0]), titleTexts[i]);
    // Tags 8159 and 8164 are left to the margin titles test, which expects 3258 and 0 for them.
    const int32_t functions[][2] = {{8120, 502}, {8121, 504}, {8122, 624}, {8124, 628}, {8128, 636}, {8129, 638},
                                    {8151, 508}, {8152, 510}, {8153, 522}, {8154, 514}, {8155, 570}, {8156, 574},
                                    {8158, 626}, {8160, 3256}, {8161, 3218}, {8180, 524}};
    for (const auto& f : functions) EXPECT_EQ(r.VESKRZRQ_0018(f[0]), f[1]) << f[0];
    const int32_t flags[][2] = {{8145, 70}, {8146, 71}, {8147, 73}, {8148, 75}, {8149, 76}, {8165, 72}, {8166, 22}, {8167, 15}};
    for (const auto& f : flags) EXPECT_EQ(r.VESKRZRQ_0036(f[0]), f[1]) << f[0];
    // The methods are called while the array is built, so a failure reports two numbers and no
    // method name. The expected numbers are all different, which makes them enough to find the
    // entry.
    const int32_t numbers[][2] = {{r.VESKRZRQ_0009(), 8162}, {r.VESKRZRQ_0010(), 8163}, {r.VESKRZRQ_0014(), 8121},
                                  {r.VESKRZRQ_0015(), 8120}, {r.VESKRZRQ_0016(), 8164}, {r.VESKRZRQ_0022(), 3},
                                  {r.VESKRZRQ_0023(), 8},    {r.VESKRZRQ_0033(), 2},    {r.VESKRZRQ_0040(), 1184},
                                  {r.VESKRZRQ_0045(), 370},  {r.VESKRZRQ_0050(), 211},  {r.VESKRZRQ_0053(), 5},
                                  {r.VESKRZRQ_0054(), 301},  {r.VESKRZRQ_0058(), 7}};
    for (const auto& n : numbers) EXPECT_EQ(n[0], n[1]);
}

}  // namespace
