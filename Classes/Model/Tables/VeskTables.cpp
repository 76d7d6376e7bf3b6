/*
 * Answers the transfer, collection and margin screens with texts, row layouts, form tags, function
 * numbers and request templates, from fixed values, small lookup tables and conditions on the
 * broker number, the form tag or a flag. The methods are const and read the flags through
 * `m_tradeccf` at each call, so a changed flag shows in the next answer. Both constructors create
 * that flag holder, but the pointer is public and is dereferenced without a check, so it must stay
 * non-null. The templates and several prompts carry `%@` and `%i` placeholders for the caller to
 * fill, in the order in which they stand.
 */
#include "Classes/Model/Tables/VeskTables.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

bool oneOf(int32_t value, std::initializer_list<int32_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

struct TagText {
    int32_t tag;
    const char* text;
};

struct TagNumber {
    int32_t tag;
    int32_t number;
};

// The array is taken by reference so that `N` is deduced and the loop covers the whole table,
// whatever its length. The first row with the tag wins, so a repeated tag further down would have
// no effect; a tag without a row gives `otherwise`.
template <std::size_t N>
const char* textOf(const TagText (&table)[N], int32_t tag, const char* otherwise) {
    for (const auto& row : table)
        if (row.tag == tag) return row.text;
    return otherwise;
}

template <std::size_t N>
int32_t numberOf(const TagNumber (&table)[N], int32_t tag, int32_t otherwise) {
    for (const auto& row : table)
        if (row.tag == tag) return row.number;
    return otherwise;
}

// Titles of the margin forms and queries.
constexpr TagText kRzrqTitles[] = {
    {8120, "股份查询"},     {8121, "资金查询"},       {8122, "标的证券查询"},   {8124, "利息费用查询"},
    {8128, "融资合约查询"}, {8129, "融券合约查询"},   {8144, "融资买入"},       {8145, "融券卖出"},
    {8146, "买券还券"},     {8147, "现券还券"},       {8148, "现金还款"},       {8149, "卖券还款"},
    {8151, "当日委托"},     {8152, "当日成交"},       {8153, "历史委托"},       {8154, "资金流水"},
    {8155, "股份汇总"},     {8156, "成交汇总"},       {8158, "非交易划转查询"}, {8159, "融资余额查询"},
    {8160, "融券余额查询"}, {8161, "综合信息查询"},   {8164, "股东列表"},       {8180, "历史成交"},
};

// Function numbers of the queries behind the query tags.
constexpr TagNumber kRzrqQueryFunctions[] = {
    {8120, 502}, {8121, 504}, {8122, 624}, {8124, 628}, {8128, 636}, {8129, 638},
    {8151, 508}, {8152, 510}, {8153, 522}, {8154, 514}, {8155, 570}, {8156, 574},
    {8158, 626}, {8159, 3258}, {8160, 3256}, {8161, 3218}, {8180, 524},
};

// Buy-sell flags of the margin forms (any other tag: 69).
constexpr TagNumber kRzrqOrderFlags[] = {
    {8145, 70}, {8146, 71}, {8147, 73}, {8148, 75}, {8149, 76},
    {8150, 74}, {8165, 72}, {8166, 22}, {8167, 15}, {8168, 16},
};

// Position by position these are the tags behind the labels of `VESKRZRQ_0002`: position 3 is
// 8122, labelled "标的证券". Reorder the two together.
constexpr int32_t kRzrqQueryMenuTags[] = {8158, 8159, 8160, 8122, 8161, 8124, 8128, 8129};
// The same pairing with the labels of `VESKRZRQ_0003`, but one entry shorter: the ninth label,
// "查询", has no tag of its own, so `at` answers -1 for position 8.
constexpr int32_t kRzrqMenuTags[] = {8144, 8145, 8146, 8147, 8148, 8149, 8150, 8143};

// A position outside the table gives -1. The sign is tested before the cast, because a negative
// position turned into `std::size_t` would become a huge number.
template <std::size_t N>
int32_t at(const int32_t (&table)[N], int32_t position) {
    return position >= 0 && static_cast<std::size_t>(position) < N ? table[position] : -1;
}

constexpr const char* kDigits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
// Indexed by decimal position counted from the units digit: 0 is "元", 4 is "万", 8 is "亿". The
// twelve entries set the limit of 12 integer digits in `VESKDYHZZ_0031`.
constexpr const char* kUnits[] = {"元", "拾", "佰", "仟", "万", "拾", "佰", "仟", "亿", "拾", "佰", "仟"};

}  // namespace

// ---- veskdyhzz ---------------------------------------------------------------------------------

std::string veskdyhzz::VESKDYHZZ_0001() const { return "资金调拨"; }
// The broker set 17, 31, 34 appears again in `VESKDYHZZ_0014` (the same words with a trailing
// space) and `VESKDYHZZ_0037` (the prompt for an empty entry). A broker added to one belongs in
// all three, or the form names its password in two ways.
std::string veskdyhzz::VESKDYHZZ_0002(int32_t qsid) const { return oneOf(qsid, {17, 31, 34}) ? "资金密码" : "转出密码"; }
std::vector<std::string> veskdyhzz::VESKDYHZZ_0003() const { return {"人民币", "美元", "港币"}; }
std::string veskdyhzz::VESKDYHZZ_0004() const { return "人民币"; }
bool veskdyhzz::VESKDYHZZ_0005() const { return m_tradeccf->m_bshowzjzzmm; }

// Rows 0 and 1 and the amount row make the constant 3; each optional row adds one, the currency
// row when `m_bnobz` is false. The result is also the row for which `rowKind` answers 7. With the
// default flags it is 4, and rows 2, 3 and 4 have the kinds 5, 6 and 7. A new optional row must be
// added in both methods.
int32_t veskdyhzz::VESKDYHZZ_0006() const {
    const auto& f = *m_tradeccf;
    return 3 + (!f.m_bnobz) + f.m_bshowzjzzmm + f.m_bshowhanzi + f.m_bzjzzhavekzje;
}

std::string veskdyhzz::VESKDYHZZ_0007() const { return "转出账号 "; }
std::string veskdyhzz::VESKDYHZZ_0008() const { return "转入账号 "; }
bool veskdyhzz::VESKDYHZZ_0009() const { return m_tradeccf->m_bnobz; }
bool veskdyhzz::VESKDYHZZ_0010() const { return m_tradeccf->m_bshowzjzzmm; }
bool veskdyhzz::VESKDYHZZ_0011() const { return m_tradeccf->m_bzjzzhavekzje; }
std::string veskdyhzz::VESKDYHZZ_0012() const { return "选择币种 "; }
bool veskdyhzz::VESKDYHZZ_0013() const { return m_tradeccf->m_bzjzzonlyrmb; }
std::string veskdyhzz::VESKDYHZZ_0014(int32_t qsid) const { return oneOf(qsid, {17, 31, 34}) ? "资金密码 " : "转出密码 "; }
std::string veskdyhzz::VESKDYHZZ_0015() const { return "可转金额 "; }
bool veskdyhzz::VESKDYHZZ_0016() const { return m_tradeccf->m_bshowhanzi; }
std::string veskdyhzz::VESKDYHZZ_0017() const { return "大写金额 "; }

// Rows from 2 on follow the sequence 2 (currency), 3 (password), 4 (transferable amount),
// 5 (amount), 6 (amount in capitals), 7 (the entry after the last row), each optional one only
// when its flag asks for it; past the sequence the kind is 0.
int32_t veskdyhzz::rowKind(int32_t row) const {
    const auto& f = *m_tradeccf;
    std::vector<int32_t> kinds;
    if (!f.m_bnobz) kinds.push_back(2);
    if (f.m_bshowzjzzmm) kinds.push_back(3);
    if (f.m_bzjzzhavekzje) kinds.push_back(4);
    kinds.push_back(5);
    if (f.m_bshowhanzi) kinds.push_back(6);
    kinds.push_back(7);
    // A row below 2 becomes a huge unsigned number here and fails the bounds test, so it gives 0
    // like a row past the end.
    std::size_t position = static_cast<std::size_t>(row - 2);
    return position < kinds.size() ? kinds[position] : 0;
}

int32_t veskdyhzz::VESKDYHZZ_0018() const { return rowKind(2); }
int32_t veskdyhzz::VESKDYHZZ_0019() const { return rowKind(3); }
// Gives the same answers as `rowKind` for rows 2 to 7, but -1 outside them, while a row inside the
// range that the present flags leave unused gives 0. A caller can therefore tell the two cases
// apart.
int32_t veskdyhzz::VESKDYHZZ_0020(int32_t row) const {
    switch (row) {
        case 2: return VESKDYHZZ_0018();
        case 3: return VESKDYHZZ_0019();
        case 4: return VESKDYHZZ_0021();
        case 5: return VESKDYHZZ_0022();
        case 6: return VESKDYHZZ_0023();
        case 7: return VESKDYHZZ_0024();
        default: return -1;
    }
}
int32_t veskdyhzz::VESKDYHZZ_0021() const { return rowKind(4); }
int32_t veskdyhzz::VESKDYHZZ_0022() const { return rowKind(5); }
int32_t veskdyhzz::VESKDYHZZ_0023() const { return rowKind(6); }
int32_t veskdyhzz::VESKDYHZZ_0024() const { return rowKind(7); }
std::string veskdyhzz::VESKDYHZZ_0025() const { return "转出账户选择"; }
std::string veskdyhzz::VESKDYHZZ_0026() const { return "转入账户选择"; }
// The currency can be chosen only when the form has a currency row and transfers are not limited
// to renminbi; with the default flags the answer is false.
bool veskdyhzz::VESKDYHZZ_0027() const { return m_tradeccf->m_bnobz ? false : !m_tradeccf->m_bzjzzonlyrmb; }
std::string veskdyhzz::VESKDYHZZ_0028() const { return "币种选择"; }
// The same brokers 16, 32 and 98 decide the wording in `VESKDYHZZ_0030`, which differs only by its
// trailing space.
std::string veskdyhzz::VESKDYHZZ_0029(int32_t qsid) const { return oneOf(qsid, {16, 32, 98}) ? "调拨金额" : "转账金额"; }
std::string veskdyhzz::VESKDYHZZ_0030(int32_t qsid) const { return oneOf(qsid, {16, 32, 98}) ? "调拨金额 " : "转账金额 "; }

// Builds the text from the units digit upwards, putting each new digit and its unit in front of
// what is already there. 100005 becomes "壹拾万零伍元整", and 12.05 becomes "壹拾贰元零伍分".
std::string veskdyhzz::VESKDYHZZ_0031(double amount) const {
    if (!m_tradeccf->m_bshowhanzi) return "";
    char text[512];
    // Rounding to two decimals comes first, so every later test sees the rounded amount:
    // 999999999999.999 turns into 13 integer digits and gives "". The buffer holds even the
    // largest double, which has 309 integer digits.
    std::snprintf(text, sizeof text, "%.2f", amount);
    const std::string digits(text);
    const std::size_t n = digits.find('.');
    // Infinity and NaN print without a point and end here, as do negative amounts. The limit of 12
    // also keeps `i` inside `kUnits`.
    if (n == std::string::npos || n > 12 || digits[0] == '-') return "";
    const bool zeroAmount = digits.find_first_not_of("0.") == std::string::npos;
    std::string result;
    // `pendingZero` remembers a skipped zero that may need one "零" in the text; `droppedGroup`
    // remembers that the digit which would have written "万" or "亿" was zero.
    bool pendingZero = false, droppedGroup = false;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = digits[n - 1 - i] - '0';
        // A zero writes nothing by itself, so a run of zeros shrinks to at most one "零". A zero at
        // position 4 or 8 does not ask for "零" but marks the group unit as still owed. For the
        // amount 0.00 the single digit gives "零", and the end result is "零元整".
        if (d == 0) {
            if (zeroAmount) result = kDigits[0];
            else if (i % 4 != 0) pendingZero = true;
            if (i % 4 == 0 && i > 0) droppedGroup = true;
            continue;
        }
        std::string lower = result;
        result = kDigits[d];
        if (i > 0) {
            result += kUnits[i];
            // The next nonzero digit in the group pays the owed unit. In 200000 the 2 is at
            // position 5, and 5 / 4 * 4 = 4 picks "万": "贰拾万". At position 4 or 8 the digit's own
            // unit already is the group unit, hence the test on `i % 4`.
            if (i % 4 != 0 && droppedGroup) result += kUnits[i / 4 * 4];
        }
        droppedGroup = false;
        // "零" is written only between nonzero digits: 1010 gives "壹仟零壹拾", while 10000 has nothing
        // below and gives "壹万".
        if (pendingZero && !lower.empty()) result += kDigits[0];
        result += lower;
        pendingZero = false;
    }
    // The loop leaves out the unit of position 0, so "元" is added once here, also when the units
    // digit is zero, as in 10: "壹拾元整".
    result += "元";
    const int tenths = digits[n + 1] - '0', hundredths = digits[n + 2] - '0';
    if (tenths == 0 && hundredths == 0) return result + "整";
    // With no tenths this writes "零" without "角", which leads into the hundredths: 0 and 5 give
    // "零伍分". Tenths alone end at "角", without "整".
    result += kDigits[tenths];
    if (tenths != 0) result += "角";
    if (hundredths != 0) result += std::string(kDigits[hundredths]) + "分";
    return result;
}

std::string veskdyhzz::VESKDYHZZ_0032() const { return "请选择转出账号!"; }
std::string veskdyhzz::VESKDYHZZ_0033() const { return "请选择转入账号!"; }
std::string veskdyhzz::VESKDYHZZ_0034() const { return "转入账号不要与转出账号相同!"; }
std::string veskdyhzz::VESKDYHZZ_0035() const { return "转出账号不能为空!"; }
std::string veskdyhzz::VESKDYHZZ_0036() const { return "转入账号不能为空!"; }
std::string veskdyhzz::VESKDYHZZ_0037(int32_t qsid) const {
    return oneOf(qsid, {17, 31, 34}) ? "请输入资金密码!" : "请输入转出密码!";
}
std::string veskdyhzz::VESKDYHZZ_0038() const { return "请输入转账金额!"; }
// Both templates take the same five arguments in the same order; broker 34 with `zzflag` only
// gains the fixed field F113=2 at the end.
std::string veskdyhzz::VESKDYHZZ_0039(int32_t qsid, bool zzflag) const {
    return qsid == 34 && zzflag ? "F228=%@&F229=%@&F135=%@&F1107=%@&F132=%i&F113=2&"
                                : "F228=%@&F229=%@&F135=%@&F1107=%@&F132=%i&";
}
std::string veskdyhzz::VESKDYHZZ_0040() const { return "您的申请处理失败,原因是:\r%@"; }
std::string veskdyhzz::VESKDYHZZ_0041() const { return "转账请求已提交,委托编号为: %@"; }
std::string veskdyhzz::VESKDYHZZ_0042() const { return "确定"; }
std::string veskdyhzz::VESKDYHZZ_0043() const { return "取消"; }
// Both wordings take four arguments, with the source account first and the target account last, so
// one argument list fits either.
std::string veskdyhzz::VESKDYHZZ_0044(int32_t qsid) const {
    return qsid == 32 ? "您确定将资金账号[%@]划转%@%@到资金账号[%@]吗?" : "您确定将%@的资金%@%@转移到%@吗?";
}
int32_t veskdyhzz::VESKDYHZZ_0045() const { return 134; }
bool veskdyhzz::VESKDYHZZ_0046() const { return m_tradeccf->m_bzjzz_limitzrzh; }

// Decides whether an account may be offered on one side of the transfer. Kind 0 passes only with
// `first` true, kind 1 only with it false, 97 and 99 on neither side; other kinds may pass on
// both. A nonzero currency fails while transfers are limited to renminbi. Broker 32 also refuses
// kinds from 2 up: kind 5 in currency 0 passes for broker 16 but not for 32.
bool veskdyhzz::VESKDYHZZ_0047(bool first, int32_t zzhbz, int32_t qsid, int32_t bz) const {
    if ((zzhbz == 1 && first) || (zzhbz == 0 && !first)) return false;
    if (zzhbz == 97 || zzhbz == 99) return false;
    if (bz != 0 && m_tradeccf->m_bzjzzonlyrmb) return false;
    return qsid != 32 || zzhbz < 2;
}

std::string veskdyhzz::VESKDYHZZ_0048() const { return "资金密码"; }
std::string veskdyhzz::VESKDYHZZ_0049() const { return "资金密码 "; }
std::string veskdyhzz::VESKDYHZZ_0050() const { return "归集账号"; }
std::string veskdyhzz::VESKDYHZZ_0051() const { return "归集账号 "; }
std::string veskdyhzz::VESKDYHZZ_0052() const { return "资金归集"; }
// First half of a sentence that `VESKDYHZZ_0062` finishes; the cut falls inside the word "当前", so
// the two must be joined or shown one directly after the other.
std::string veskdyhzz::VESKDYHZZ_0053() const { return "    资金归集: 将所有资金账号的钱归集到当"; }
bool veskdyhzz::VESKDYHZZ_0054() const { return m_tradeccf->m_zjgjnomm; }
bool veskdyhzz::VESKDYHZZ_0055() const { return m_tradeccf->m_bgjzhshowcombo; }
// One without the password entry, two with it; reads the same flag as `VESKDYHZZ_0054`.
int32_t veskdyhzz::VESKDYHZZ_0056() const { return m_tradeccf->m_zjgjnomm ? 1 : 2; }
std::string veskdyhzz::VESKDYHZZ_0057() const { return "归集账户选择"; }
std::string veskdyhzz::VESKDYHZZ_0058() const { return "请输入资金密码!"; }
// The two texts need different arguments: broker 27 takes the target account alone, the others
// first what is moved and then the account. The caller has to make the same broker distinction
// when filling them.
std::string veskdyhzz::VESKDYHZZ_0059(int32_t qsid) const {
    return qsid == 27 ? "本次操作后,资金于下一工作日方可从本公司转出.您确定将所有辅资金账号上的资金转移到账号%@吗?"
                      : "您确定将所有资金账号上的%@转移到账号%@吗?";
}
int32_t veskdyhzz::VESKDYHZZ_0060() const { return 132; }
std::string veskdyhzz::VESKDYHZZ_0061() const { return "F121=%@&F135=%@&F132=%i&"; }
std::string veskdyhzz::VESKDYHZZ_0062() const { return "前的自己账号中.(币种为界面所选币种)"; }

// ---- veskrzrq ----------------------------------------------------------------------------------

std::string veskrzrq::VESKRZRQ_0001() const { return "信用"; }
std::vector<std::string> veskrzrq::VESKRZRQ_0002() const {
    return {"非交易划转", "融资余额", "融券余额", "标的证券", "综合信息", "利息费用", "融资合约", "融券合约"};
}
std::vector<std::string> veskrzrq::VESKRZRQ_0003() const {
    return {"融资买入", "融券卖出", "买券还券", "现券还券", "直接还款", "卖券还款", "担保证券提交", "撤单", "查询"};
}
std::string veskrzrq::VESKRZRQ_0004() const { return "xinyong.png"; }
std::string veskrzrq::VESKRZRQ_0005() const { return "xinyong_press.png"; }
bool veskrzrq::VESKRZRQ_0006() const { return m_bxyjyflag; }
std::string veskrzrq::VESKRZRQ_0007() const { return "正在查询信用信息......"; }
int32_t veskrzrq::VESKRZRQ_0008(int32_t position) const { return at(kRzrqQueryMenuTags, position); }
int32_t veskrzrq::VESKRZRQ_0009() const { return 8162; }
int32_t veskrzrq::VESKRZRQ_0010() const { return 8163; }
bool veskrzrq::VESKRZRQ_0011(int32_t tag) const { return m_bxyjyflag && tag == 8120; }
std::string veskrzrq::VESKRZRQ_0012(int32_t tag) const { return textOf(kRzrqTitles, tag, "查询"); }
bool veskrzrq::VESKRZRQ_0013(int32_t tag) const { return oneOf(tag, {8128, 8129, 8153, 8154, 8158, 8180}); }
// This and the next two methods name single tags of `kRzrqTitles`: 8121 is the funds query, 8120
// the holdings query and 8164 the shareholder list.
int32_t veskrzrq::VESKRZRQ_0014() const { return 8121; }
int32_t veskrzrq::VESKRZRQ_0015() const { return 8120; }
int32_t veskrzrq::VESKRZRQ_0016() const { return 8164; }
// For a margin account the accepted tags are exactly those with a row in `kRzrqQueryFunctions`, so
// an accepted tag never gets 0 from `VESKRZRQ_0018`. A new query needs an entry in both places.
bool veskrzrq::VESKRZRQ_0017(int32_t tag) const {
    return m_bxyjyflag && (oneOf(tag, {8120, 8121, 8122, 8124, 8128, 8129, 8180}) || (tag >= 8151 && tag <= 8156) ||
                           (tag >= 8158 && tag <= 8161));
}
int32_t veskrzrq::VESKRZRQ_0018(int32_t tag) const { return numberOf(kRzrqQueryFunctions, tag, 0); }
// Kinds 0 and 1 give the flags that `VESKRZRQ_0036` gives for tags 8144 and 8145; kind 2 gives
// that of 8150, but only for broker 16, and otherwise 0. An unknown kind falls back to 69, whereas
// `VESKRZRQ_0021` answers it with an empty text.
int32_t veskrzrq::VESKRZRQ_0019(int32_t kind, int32_t qsid) const {
    if (kind == 2) return qsid == 16 ? 74 : 0;
    return kind == 1 ? 70 : 69;
}
bool veskrzrq::VESKRZRQ_0020(int32_t tag) const { return tag == 8122; }
std::string veskrzrq::VESKRZRQ_0021(int32_t kind) const {
    switch (kind) {
        case 0: return "融资标的";
        case 1: return "融券标的";
        case 2: return "担保品标的";
        default: return "";
    }
}
int32_t veskrzrq::VESKRZRQ_0022() const { return 3; }
// Position of "查询" in the labels of `VESKRZRQ_0003`, the one entry that has a submenu in
// `VESKRZRQ_0024`.
int32_t veskrzrq::VESKRZRQ_0023() const { return 8; }
std::vector<std::vector<std::string>> veskrzrq::VESKRZRQ_0024() const {
    // One list for each main menu entry: positions 0 to 7 stay empty and the query labels land at
    // position 8. Another main entry before "查询" would have to raise this 8 as well as the answer
    // of `VESKRZRQ_0023`.
    std::vector<std::vector<std::string>> menus(8);
    menus.push_back(VESKRZRQ_0002());
    return menus;
}
int32_t veskrzrq::VESKRZRQ_0025(int32_t position) const { return at(kRzrqMenuTags, position); }
// The `||` binds tighter than `?:`, so either the broker or the flag is enough for 600. The
// methods down to `VESKRZRQ_0031` have a similar shortcut, each with its own flag and number.
int32_t veskrzrq::VESKRZRQ_0026(int32_t qsid) const { return qsid == 32 || m_tradeccf->m_brzmrptcx ? 600 : 624; }
int32_t veskrzrq::VESKRZRQ_0027(int32_t qsid) const {
    if (qsid == 32 || m_tradeccf->m_brqmcptcx) return 602;
    return oneOf(qsid, {1, 4, 18, 27}) ? 624 : 622;
}
int32_t veskrzrq::VESKRZRQ_0028(int32_t qsid) const { return qsid == 32 || m_tradeccf->m_bmqhkptcx ? 604 : 502; }
int32_t veskrzrq::VESKRZRQ_0029(int32_t qsid) const {
    if (qsid == 32 || m_tradeccf->m_bmqhqptcx) return 606;
    return qsid == 28 ? 622 : 630;
}
// The shortcut comes first, so the flag overrides the broker cases below it. With the flag off,
// broker 20 gives 630, 16 gives 502, 28 gives 622 and an unlisted broker -1.
int32_t veskrzrq::VESKRZRQ_0030(int32_t qsid) const {
    if (qsid == 32 || m_tradeccf->m_bxqhqptcx) return 610;
    if (oneOf(qsid, {4, 18, 20, 27, 45})) return 630;
    if (qsid == 16) return 502;
    return qsid == 28 ? 622 : -1;
}
// The refusals come before the shortcut: with `m_bhsmode` set even broker 32 gets -1.
// `m_bdbphzptcx` starts as true, so by default the other brokers get 614, and the choice between
// 502 and 622 counts only once that flag is cleared.
int32_t veskrzrq::VESKRZRQ_0031(int32_t qsid) const {
    if (qsid == 1 || qsid == 49) return -1;
    if (qsid == 51 || m_tradeccf->m_bhsmode) return -1;
    if (qsid == 32 || m_tradeccf->m_bdbphzptcx) return 614;
    return oneOf(qsid, {7, 21, 24, 45}) ? 502 : 622;
}
int32_t veskrzrq::VESKRZRQ_0032(int32_t qsid) const { return qsid == 20 ? 630 : 622; }
int32_t veskrzrq::VESKRZRQ_0033() const { return 2; }
std::string veskrzrq::VESKRZRQ_0034(int32_t direction) const {
    return direction == 0 ? "划入信用账户" : direction == 1 ? "划出信用账户" : "";
}
// Unlike its neighbours this one has no case for broker 32, which gets -1 unless the flag is set.
int32_t veskrzrq::VESKRZRQ_0035(int32_t qsid) const {
    if (m_tradeccf->m_bxjhkptcx) return 608;
    return qsid == 18 || qsid == 27 ? 630 : -1;
}
int32_t veskrzrq::VESKRZRQ_0036(int32_t tag) const { return numberOf(kRzrqOrderFlags, tag, 69); }
bool veskrzrq::VESKRZRQ_0037() const { return m_tradeccf->m_brqmcnosjwt; }
int32_t veskrzrq::VESKRZRQ_0038(int32_t qsid) const { return qsid == 32 ? 7 : 6; }
bool veskrzrq::VESKRZRQ_0039(int32_t qsid) const { return qsid == 32; }
int32_t veskrzrq::VESKRZRQ_0040() const { return 1184; }
// The rate arrives as a fraction in text form and is shown as a yearly percentage: "0.0835"
// becomes "8.35%  /年". Brokers other than 32, for which `VESKRZRQ_0039` is false, get an empty
// text.
std::string veskrzrq::VESKRZRQ_0041(const std::string& rate, int32_t qsid) const {
    if (qsid != 32) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%%  /年", model::doubleValue(rate) * 100);
    return text;
}
// Starts at 5 and adds one when market-price order types are offered and one for broker 32. With
// the default flag, broker 32 gets 6 and the others 5.
int32_t veskrzrq::VESKRZRQ_0042(int32_t qsid) const { return 5 + (!m_tradeccf->m_brqmcnosjwt) + (qsid == 32); }
// Ends in a comma and needs a continuation; `VESKRZRQ_0078` holds a complete sentence with the
// same beginning.
std::string veskrzrq::VESKRZRQ_0043() const { return "委托数量大于最大可交易数量,"; }
int32_t veskrzrq::VESKRZRQ_0044(int32_t qsid) const { return qsid == 15 ? 7 : 6; }
int32_t veskrzrq::VESKRZRQ_0045() const { return 370; }
bool veskrzrq::VESKRZRQ_0046(int32_t qsid) const { return qsid == 15; }
// The higher number goes to exactly the brokers for which `VESKRZRQ_0048` is true, so the two
// lists have to change together. `VESKRZRQ_0044` with `VESKRZRQ_0046`, and `VESKRZRQ_0051` with
// `VESKRZRQ_0052`, are paired in the same way.
int32_t veskrzrq::VESKRZRQ_0047(int32_t qsid) const { return oneOf(qsid, {15, 26, 27, 32, 49}) ? 5 : 4; }
bool veskrzrq::VESKRZRQ_0048(int32_t qsid) const { return oneOf(qsid, {15, 26, 27, 32, 49}); }
bool veskrzrq::VESKRZRQ_0049(int32_t tag, int32_t qsid) const { return tag == 8147 && qsid == 32; }
int32_t veskrzrq::VESKRZRQ_0050() const { return 211; }
int32_t veskrzrq::VESKRZRQ_0051(int32_t qsid) const { return qsid == 4 || qsid == 49 ? 7 : 6; }
bool veskrzrq::VESKRZRQ_0052(int32_t qsid) const { return qsid == 4 || qsid == 49; }
int32_t veskrzrq::VESKRZRQ_0053() const { return 5; }
int32_t veskrzrq::VESKRZRQ_0054() const { return 301; }
int32_t veskrzrq::VESKRZRQ_0055(int32_t kind) const { return kind == 114 ? 201 : 317; }
bool veskrzrq::VESKRZRQ_0056(int32_t tag) const { return oneOf(tag, {8144, 8145, 8146, 8147, 8149}); }
std::string veskrzrq::VESKRZRQ_0057() const { return "担保品划转"; }
// Equals the number of labels in the seven methods that follow, which ignore their argument.
int32_t veskrzrq::VESKRZRQ_0058() const { return 7; }
std::string veskrzrq::VESKRZRQ_0059(int32_t) const { return "划转方向 "; }
std::string veskrzrq::VESKRZRQ_0060(int32_t) const { return "信用股东 "; }
std::string veskrzrq::VESKRZRQ_0061(int32_t) const { return "普通股东 "; }
std::string veskrzrq::VESKRZRQ_0062(int32_t) const { return "普通席位 "; }
std::string veskrzrq::VESKRZRQ_0063(int32_t) const { return "证券代码 "; }
std::string veskrzrq::VESKRZRQ_0064(int32_t) const { return "最大可划 "; }
std::string veskrzrq::VESKRZRQ_0065(int32_t) const { return "划转数量 "; }
bool veskrzrq::VESKRZRQ_0066() const { return !m_tradeccf->m_alldfxw.empty(); }
// The commas around the code make it match a whole entry: "1" is not found in ",10,". For this the
// list itself must begin and end with a comma, as its default ",0," does.
bool veskrzrq::VESKRZRQ_0067(const std::string& code) const {
    return m_tradeccf->m_alldfxw.find("," + code + ",") != std::string::npos;
}
std::string veskrzrq::VESKRZRQ_0068() const { return "普通深圳席位号填写有误,请向营业部确认后重新划转"; }
bool veskrzrq::VESKRZRQ_0069(int32_t flag) const { return flag == 0; }
// Like the shorter field templates below, it ends in "&", so a further fragment can be appended
// directly.
std::string veskrzrq::VESKRZRQ_0070() const { return "FuncID=%i&F123=%@&F140=%@&F173=%@&F213='X'&F166=%i&F130=%i&"; }
bool veskrzrq::VESKRZRQ_0071(int32_t qsid) const { return qsid == 21; }
std::string veskrzrq::VESKRZRQ_0072() const { return "F244=%@&F242=%@&"; }
bool veskrzrq::VESKRZRQ_0073(int32_t qsid) const { return m_tradeccf->m_bhsmode || oneOf(qsid, {1, 16, 49, 50, 114}); }
std::string veskrzrq::VESKRZRQ_0074() const { return "F299=%@&F298=%@&F158=%@&"; }
bool veskrzrq::VESKRZRQ_0075(int32_t qsid) const { return qsid == 1 || m_tradeccf->m_bhsmode; }
bool veskrzrq::VESKRZRQ_0076(int32_t qsid) const { return oneOf(qsid, {1, 16, 28}); }
bool veskrzrq::VESKRZRQ_0077(int32_t qsid) const { return qsid == 16; }
std::string veskrzrq::VESKRZRQ_0078() const { return "委托数量大于最大可交易数量,交易可能不会成功!"; }
bool veskrzrq::VESKRZRQ_0079(int32_t qsid) const { return qsid == 4; }
// The collateral transfer's tip: broker 16 only asks for the right shareholder code; every other
// broker adds the reminder to check the ordinary account, shareholder and seat.
std::string veskrzrq::VESKRZRQ_0080(int32_t qsid) const {
    if (qsid != 16)
        return "    温馨提示：如果您输入的普通账号、普通股东和普通席位错误，将会造成您划转的证券不能及时到账，因此在使用该功能时"
               "请您务必和您账户所在的营业部服务人员确认划转的普通账号、普通股东和普通席位是否正确。\r\r"
               "(如果股东代码错误,请选择正确的股东.)\r\r";
    return "(如果股东代码错误,请选择正确的股东.)\r\r";
}
// Takes ten arguments. "信用账户" already follows the first one, so passing a whole text from
// `VESKRZRQ_0034` there would show the word twice.
std::string veskrzrq::VESKRZRQ_0081() const {
    return "操作类别: %@信用账户\r股票代码: %@\r股票名称: %@\r划转数量: %@%@\r信用股东代码: %@\r普通股东代码: %@\r"
           "普通账号: %@\r\r\r%@%@\r\r\r\r";
}
// The fields of `VESKRZRQ_0074` plus the integer F245, so it needs one more argument.
std::string veskrzrq::VESKRZRQ_0082() const { return "F299=%@&F298=%@&F158=%@&F245=%i&"; }
bool veskrzrq::VESKRZRQ_0083(int32_t qsid) const { return qsid == 21 || qsid == 50; }
bool veskrzrq::VESKRZRQ_0084(int32_t tag) const { return tag >= 8144 && tag <= 8149; }
// True for every tag except 8148, including tags that are no order form; `VESKRZRQ_0084` is the
// test that limits the range to 8144 to 8149.
bool veskrzrq::VESKRZRQ_0085(int32_t tag) const { return tag != 8148; }
// Together with `VESKRZRQ_0087`, which holds the two selling forms 8145 and 8149, this splits the
// range 8144 to 8149 without overlap.
bool veskrzrq::VESKRZRQ_0086(int32_t tag) const { return oneOf(tag, {8144, 8146, 8147, 8148}); }
bool veskrzrq::VESKRZRQ_0087(int32_t tag) const { return tag == 8145 || tag == 8149; }
bool veskrzrq::VESKRZRQ_0088(int32_t tag) const { return tag == 8149; }
bool veskrzrq::VESKRZRQ_0089(int32_t tag) const { return tag == 8147; }
bool veskrzrq::VESKRZRQ_0090(int32_t tag) const { return tag == 8146; }
bool veskrzrq::VESKRZRQ_0091(int32_t tag) const { return tag == 8145; }
bool veskrzrq::VESKRZRQ_0092(int32_t tag) const { return tag == 8144; }
std::string veskrzrq::VESKRZRQ_0093() const { return "还券确认"; }
std::string veskrzrq::VESKRZRQ_0094() const { return "还款确认"; }
std::string veskrzrq::VESKRZRQ_0095() const { return "普通账号 "; }
