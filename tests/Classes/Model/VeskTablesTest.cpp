// The label, template and layout tables of the multi-bank and margin screens.
#include <gtest/gtest.h>

#include "Classes/Model/VeskTables.h"

namespace {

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
    t.m_tradeccf->m_bshowhanzi = false;
    EXPECT_EQ(t.VESKDYHZZ_0031(12.3), "");
}

TEST(VeskTables, TransferFormLayoutFollowsTheFlags) {
    veskdyhzz t;
    EXPECT_EQ(t.VESKDYHZZ_0006(), 4);
    const int32_t expected[] = {-1, -1, 5, 6, 7, 0, 0, 0, -1};
    for (int32_t row = 0; row <= 8; ++row) EXPECT_EQ(t.VESKDYHZZ_0020(row), expected[row]) << row;
    EXPECT_FALSE(t.VESKDYHZZ_0027());

    auto& f = *t.m_tradeccf;
    f.m_bnobz = false;
    f.m_bshowzjzzmm = true;
    f.m_bzjzzhavekzje = true;
    f.m_bzjzzonlyrmb = false;
    EXPECT_EQ(t.VESKDYHZZ_0006(), 7);
    const int32_t all[] = {-1, -1, 2, 3, 4, 5, 6, 7, -1};
    for (int32_t row = 0; row <= 8; ++row) EXPECT_EQ(t.VESKDYHZZ_0020(row), all[row]) << row;
    EXPECT_TRUE(t.VESKDYHZZ_0027());
    EXPECT_EQ(t.VESKDYHZZ_0056(), 1);
    f.m_zjgjnomm = false;
    EXPECT_EQ(t.VESKDYHZZ_0056(), 2);
}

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
        EXPECT_EQ(t.VESKDYHZZ_0014(c.qsid), std::string(c.pw) + " ");
        EXPECT_EQ(t.VESKDYHZZ_0029(c.qsid), c.amount);
        EXPECT_EQ(t.VESKDYHZZ_0030(c.qsid), std::string(c.amount) + " ");
        EXPECT_EQ(t.VESKDYHZZ_0037(c.qsid), c.prompt);
    }
    EXPECT_EQ(t.VESKDYHZZ_0039(34, true), "F228=%@&F229=%@&F135=%@&F1107=%@&F132=%i&F113=2&");
    EXPECT_EQ(t.VESKDYHZZ_0039(34, false), "F228=%@&F229=%@&F135=%@&F1107=%@&F132=%i&");
    EXPECT_EQ(t.VESKDYHZZ_0044(32), "您确定将资金账号[%@]划转%@%@到资金账号[%@]吗?");
    EXPECT_EQ(t.VESKDYHZZ_0044(50), "您确定将%@的资金%@%@转移到%@吗?");
    EXPECT_EQ(t.VESKDYHZZ_0059(27), "本次操作后,资金于下一工作日方可从本公司转出.您确定将所有辅资金账号上的资金转移到账号%@吗?");
    EXPECT_EQ(t.VESKDYHZZ_0059(1), "您确定将所有资金账号上的%@转移到账号%@吗?");
    EXPECT_EQ(t.VESKDYHZZ_0053(), "    资金归集: 将所有资金账号的钱归集到当");
    EXPECT_EQ(t.VESKDYHZZ_0040(), "您的申请处理失败,原因是:\r%@");
    EXPECT_EQ(t.VESKDYHZZ_0061(), "F121=%@&F135=%@&F132=%i&");
    EXPECT_EQ(t.VESKDYHZZ_0045(), 134);
    EXPECT_EQ(t.VESKDYHZZ_0060(), 132);
    EXPECT_EQ(t.VESKDYHZZ_0003(), (std::vector<std::string>{"人民币", "美元", "港币"}));
}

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
    for (const auto& c : cases)
        EXPECT_EQ(t.VESKDYHZZ_0047(c.first, c.zzhbz, c.qsid, c.bz), c.result) << c.first << c.zzhbz << c.qsid << c.bz;
}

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
    EXPECT_EQ(r.VESKRZRQ_0025(8), -1);
    EXPECT_EQ(r.VESKRZRQ_0025(-1), -1);
    EXPECT_EQ(r.VESKRZRQ_0025(7), 8143);
    EXPECT_EQ(r.VESKRZRQ_0008(3), 8122);
    EXPECT_TRUE(r.VESKRZRQ_0067("0"));
    EXPECT_FALSE(r.VESKRZRQ_0067("00"));
    EXPECT_TRUE(r.VESKRZRQ_0066());
    EXPECT_TRUE(r.VESKRZRQ_0017(8155));
    EXPECT_FALSE(r.VESKRZRQ_0017(8157));
    r.m_bxyjyflag = false;
    EXPECT_FALSE(r.VESKRZRQ_0017(8155));
    EXPECT_FALSE(r.VESKRZRQ_0011(8120));
    EXPECT_EQ(r.VESKRZRQ_0024().size(), 9u);
    EXPECT_EQ(r.VESKRZRQ_0024()[8], r.VESKRZRQ_0002());
    EXPECT_EQ(r.VESKRZRQ_0041("0.0835", 32), "8.35%  /年");
    EXPECT_EQ(r.VESKRZRQ_0041("0.0835", 16), "");
    EXPECT_EQ(r.VESKRZRQ_0034(1), "划出信用账户");
    EXPECT_EQ(r.VESKRZRQ_0034(2), "");
    EXPECT_EQ(r.VESKRZRQ_0021(2), "担保品标的");
    EXPECT_EQ(r.VESKRZRQ_0059(), "划转方向 ");
    EXPECT_EQ(r.VESKRZRQ_0070(), "FuncID=%i&F123=%@&F140=%@&F173=%@&F213='X'&F166=%i&F130=%i&");
    EXPECT_EQ(r.VESKRZRQ_0082(), "F299=%@&F298=%@&F158=%@&F245=%i&");
    EXPECT_EQ(r.VESKRZRQ_0080(88), "(如果股东代码错误,请选择正确的股东.)\r\r");
    EXPECT_EQ(r.VESKRZRQ_0080(16).substr(0, 4), "    ");
    EXPECT_NE(r.VESKRZRQ_0080(16).find("温馨提示：如果您输入的普通账号、普通股东和普通席位错误，"), std::string::npos);
}

TEST(VeskTables, MarginFunctionNumbersByBroker) {
    veskrzrq r;
    struct Case {
        int32_t qsid;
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
    r.m_tradeccf->m_bdbphzptcx = false;
    EXPECT_EQ(r.VESKRZRQ_0031(7), 502);
    EXPECT_EQ(r.VESKRZRQ_0031(88), 622);
    r.m_tradeccf->m_bxjhkptcx = true;
    EXPECT_EQ(r.VESKRZRQ_0035(88), 608);
    r.m_tradeccf->m_bhsmode = true;
    EXPECT_EQ(r.VESKRZRQ_0031(32), -1);
    EXPECT_TRUE(r.VESKRZRQ_0073(88));
    EXPECT_TRUE(r.VESKRZRQ_0075(88));
}

TEST(VeskTables, MarginFormRowsAndKinds) {
    veskrzrq r;
    EXPECT_EQ(r.VESKRZRQ_0038(32), 7);
    EXPECT_EQ(r.VESKRZRQ_0042(32), 6);
    EXPECT_EQ(r.VESKRZRQ_0042(88), 5);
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
    EXPECT_EQ(r.VESKRZRQ_0019(2, 16), 74);
    EXPECT_EQ(r.VESKRZRQ_0019(2, 88), 0);
    EXPECT_EQ(r.VESKRZRQ_0019(1, 88), 70);
    EXPECT_EQ(r.VESKRZRQ_0019(0, 88), 69);
    EXPECT_TRUE(r.VESKRZRQ_0073(114));
    EXPECT_FALSE(r.VESKRZRQ_0073(2));
    EXPECT_TRUE(r.VESKRZRQ_0083(50));
    EXPECT_TRUE(r.VESKRZRQ_0069(0));
    for (int32_t tag = 8143; tag <= 8150; ++tag) {
        EXPECT_EQ(r.VESKRZRQ_0084(tag), tag >= 8144 && tag <= 8149) << tag;
        EXPECT_EQ(r.VESKRZRQ_0085(tag), tag != 8148) << tag;
    }
    EXPECT_TRUE(r.VESKRZRQ_0088(8149));
    EXPECT_TRUE(r.VESKRZRQ_0092(8144));
    EXPECT_FALSE(r.VESKRZRQ_0092(8145));
}

}  // namespace
