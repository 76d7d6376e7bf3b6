/*
 * Turns a trade function number into the relative address of its page in the package, query string
 * included. One sorted table holds the page texts, and two small tables hold the number that goes
 * into a text with a "%i" in it. pageText does the search and the filling, and isQueryPage judges
 * by the text pageText returns, so a new row serves both. The tables are constants and the
 * functions keep no state, so calls need no order.
 */
#include "Classes/Views/Web/TradePages.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tradepages {
namespace {

// The text is a view of a string literal, which lives as long as the program, so a row owns
// nothing. Different numbers may carry the same text, as 7303 and 7310 do.
struct Page {
    int32_t function;
    std::string_view text;
};

// Sorted by function number.
constexpr Page kPages[] = {
    {7201, "xjb/xjzzjhqy.html"},
    {7202, "xjb/xjzzjhjy.html"},
    {7203, "xjb/xjzzjhxg.html"},
    {7204, "xjb/yyqk.html"},
    {7205, "fxcp/jjfxcp.html"},
    {7206, "dyhcg/nbhz.html?funcid=922&key1=F121|F132|F300|F301|F302"},
    {7207, "dyhcg/zjgj.html"},
    {7208, "dyhcg/yzzz.html"},
    {7209, "dyhcg/yhye.html"},
    {7210, "query/date_view.html?funcid=%i&key1=F150|F143|F5587|F5588|F5589"},
    {7211, "query/date_bank.html?funcid=%i&key1=F1111|F1102|F132|F1107|F306"},
    {7220, "etfyw/etfwxxjrg.html"},
    {7221, "etfyw/etfwxgprg.html?funcid=1114&key1=F140|F141|F200|F201|F202|F949"},
    {7222, "kjkscetf/kscetfwxgprg.html?funcid=1114&key1=F140|F141|F200|F201|F202|F949"},
    {7223, "kjkscetf/kscetfsgsh.html"},
    {7224, "cnkfsjj/cnjjhb.html"},
    {7225, "cnkfsjj/cnjjfc.html"},
    {7226, "cnkfsjj/cnjjrg.html"},
    {7227, "cnkfsjj/cnjjsg.html"},
    {7228, "cnkfsjj/cnjjsh.html"},
    {7229, "etfyw/etfsgsh.html"},
    {7230, "query/all_view.html"},
    {7231, "kjkscetf/kscetfrgcd.html?funcid=2960&key1=F142|F143|F125|F123|F244"},
    {7232, "hbjj/hbjjsg.html?funcid=1114&key1=F140|F141|F200|F201|F202|F949"},
    {7233, "hbjj/hbjjsh.html?funcid=1114&key1=F140|F141|F200|F201|F202|F949"},
    {7234, "hbjj/hbjjcd.html?funcid=2962&key1=F143|F140|F141|F5606|F194"},
    {7235, "query/date_view.html"},
    {7236, "gfbjzr/yxmr.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
    {7237, "gfbjzr/yxmc.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
    {7238, "gfbjzr/djmr.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
    {7239, "gfbjzr/djmc.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
    {7240, "gfbjzr/cjqrmr.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
    {7241, "gfbjzr/cjqrmc.html?funcid=1192&key1=F140|F141|F193|F145|F130"},
    {7242, "gp_qtyw/ktyw.html"},
    {7243, "gp_qtyw/jysjjsg.html?funcid=1114&key1=F140|F141|F200|F201|F202|F949"},
    {7244, "gp_qtyw/zghs.html?funcid=1114&key1=F140|F141|F193|F145|F130"},
    {7245, "gp_qtyw/xgkhzl.html"},
    {7246, "gp_qtyw/jysjjsh.html?funcid=1114&key1=F140|F141|F200|F201|F202|F949"},
    {7247, "query/all_view.html?funcid=%i&key1=F1101|F1102|F132|F121|F246"},
    {7248, "query/all_view.html?funcid=%i&key1=F142|F143|F125|F123|F244"},
    {7249, "query/all_view.html?funcid=%i&key1=F143|F140|F141|F5606|F194"},
    {7250, "query/all_view.html?funcid=%i&key1=F140|F141|F193|F145|F130"},
    {7251, "query/all_view.html?funcid=%i&key1=F143|F140|F141|F130|F131"},
    {7252, "query/all_view.html?funcid=%i&key1=F146|F142|F143|F5578|F140"},
    {7253, "query/date_view.html?funcid=%i&key1=F142|F143|F5578|F140|F141"},
    {7254, "query/date_view.html?funcid=%i&key1=F142|F143|F140|F141|F5606"},
    {7255, "jtzh/jtkh.html"},
    {7256, "jtzh/zhmr.html?funcid=3054&key1=F638|F639|F140|F5595|F5677|F101|F203"},
    {7257, "jtzh/zhmc.html?funcid=3054&key1=F638|F639|F140|F5595|F5677|F101|F203"},
    {7258, "jtzh/zhzh.html?funcid=3054&key1=F638|F639|F140|F5595|F5677|F101|F203"},
    {7259, "jtzh/zhbc.html?funcid=3054&key1=F638|F639|F140|F5595|F5677|F101|F203"},
    {7260, "jtzh/zhcs.html?funcid=3054&key1=F142|F606|F638|F639|F527|F391|F392|F413|F5851|F204|F205"},
    {7261, "jtzh/jtxxcx.html?funcid=3064&key1=F391|F392|F638|F639|F126&key2=F638|F639|F140|F5595|F5677"},
    {7262, "jtzh/jtzccx.html?funcid=3056&key1=F132|F300|F301|F161|F302&key2=F638|F639|F142|F606|F527"},
    {7263, "jtzh/jtcccx.html?funcid=3056&key1=F142|F606|F638|F639|F527|F391|F392|F413|F5851|F204|F205&key2=F409|F638|F639|F606|F5594|F5595|F203|F413|F5851|F527|F205|F5855"},
    {7264, "query/all_view.html?funcid=3058&key1=F391|F392|F142|F146|F409"},
    {7265, "query/all_view.html?funcid=3060&key1=F638|F639|F142|F169|F5710"},
    {7266, "query/date_view.html?funcid=3068&key1=F391|F392|F142|F146|F409"},
    {7267, "query/date_view.html?funcid=3074&key1=F638|F639|F140|F141|F409"},
    {7268, "query/all_view.html?funcid=3072&key1=F391|F392|F6005|F142|F143"},
    {7269, "query/date_view.html?funcid=3070&key1=F391|F392|F6004|F261|F142"},
    {7270, "gp_qtyw/qzxq.html?funcid=1114&key1=F140|F141|F193|F145|F130"},
    {7271, "bjhg/mr.html?funcid=2008&key1=F391|F392|F5513|F5516|F5517|F5518|F5519|F5520|F5783"},
    {7272, "bjhg/cd.html?funcid=2024&key1=F143|F391|F392|F5606|F131|F148|F147|F146|F5516|F5517|F123|F247"},
    {7273, "bjhg/tqgh.html?funcid=2012&key1=F391|F392|F154|F150|F155|F1199|F5516|F5517|F147"},
    {7274, "bjhg/zzxz.html?funcid=2028&key1=F391|F392|F146|F154|F150|F155|F1199|F127|F147"},
    {7275, "bjhg/yytqgh.html?funcid=2030&key1=F391|F392|F146|F154|F150|F155|F1199|F5516|F5517|F147"},
    {7276, "bjhg/cxyy.html?funcid=2032&key1=F391|F392|F154|F150|F155|F1199|F5516|F5517|F147"},
    {7277, "query/all_view.html?funcid=2028&key1=F391|F392|F146|F154|F150|F155|F1199|F127|F147"},
    {7278, "query/all_view.html?funcid=2022&key1=F391|F392|F154|F150|F155|F1199|F5516|F5517|F147"},
    {7279, "query/all_view.html?funcid=2014&key1=F143|F391|F392|F130|F131|F5528|F148|F147|F146|F5516|F5517|F123|F247"},
    {7280, "query/all_view.html?funcid=2016&key1=F142|F151|F391|F392|F131|F5528|F148|F147|F155|F5516|F5517"},
    {7281, "query/date_view.html?funcid=2018&key1=F142|F143|F391|F392|F131|F5528|F148|F147|F146|F5516|F5517|F123|F247"},
    {7282, "query/date_view.html?funcid=2020&key1=F150|F140|F141|F131|F153|F152|F155|F123|F1217"},
    {7283, "query/all_view.html?funcid=2034&key1=F142|F146|F140|F141|F144|F148|F5671|F5672|F5645"},
    {7284, "query/bjhgqxqs.html"},
    {7285, "ttl/ttlktzz.html"},
    {7286, "ttl/yyqksz.html"},
    {7287, "ttl/htcy.html"},
    {7288, "qtyw/jjsjjss.html"},
    {7289, "qtyw/hhbjjcd.html"},
    {7290, "qtyw/jjhbfc.html"},
    {7291, "qtyw/tczyzz.html"},
    {7300, "rzrq/xjhk.html?funcid=3246&key1=F522|F140|F141|F152|F153|F154|F5561|F5534|F5535|F5611|F169|F5609|F5610&key2=F522|F140|F141|F1177|F152|F153|F154|F1165|F5561|F5554|F5534|F5541|F5609|F5610|F5611|F5612|F5613|F146"},
    {7301, "fxcp/jjfxcp_danduo.html"},
    {7302, "jj/jjkh.html"},
    {7303, "query/xgsgcx.html"},
    {7304, "kjkscetf/kscwxxjrg.html"},
    {7305, "etfyw/etfrgcx.html"},
    {7306, "rzrq/wpchycx.html"},
    {7307, "rzrq/ypchycx.html"},
    {7308, "rzrq/zdyhkxx.html"},
    {7309, "jj/jjdtcd.html"},
    {7310, "query/xgsgcx.html"},
    {7311, "ttl/ksqk.html"},
    {7312, "rzrq/ypchycx.html"},
    {7313, "query/zjgf.html"},
    {7314, "query/cd.html"},
    {7315, "query/drwt.html"},
    {7316, "query/drcj.html"},
    {7317, "query/lswt.html"},
    {7318, "query/lscj.html"},
    {7319, "query/tpsb.html"},
    {7320, "query/gsxw.html"},
    {7321, "query/tpsbcx.html"},
    {7322, "query/gsxwcx.html"},
    {7327, "query/wdzzc.html"},
};

// Keyed by page function, with the number that replaces "%i" as the value. A new "%i" row in
// kPages needs an entry here or in kDateView, or its own case in pageText as 7211 has; without one
// the address would read "funcid=0".
constexpr std::array<std::pair<int32_t, int32_t>, 6> kAllView = {
    {{7247, 1224}, {7248, 2960}, {7249, 2962}, {7250, 1192}, {7251, 1214}, {7252, 1200}}};
// Shares no key with kAllView, so the order in which pageText asks the two tables does not change
// the result.
constexpr std::array<std::pair<int32_t, int32_t>, 3> kDateView = {{{7210, 944}, {7253, 1202}, {7254, 2970}}};

// N is deduced from the argument, which lets the six-row and the three-row table share one lookup.
template <size_t N>
int32_t lookUp(const std::array<std::pair<int32_t, int32_t>, N>& table, int32_t function) {
    for (const auto& [page, id] : table)
        if (page == function) return id;
    // 0 stands for no entry, which works because no row maps to 0; pageText relies on it to move
    // on to the next table.
    return 0;
}

}  // namespace

int32_t GetAllViewFuncID(int32_t function) { return lookUp(kAllView, function); }
int32_t GetDateViewFuncID(int32_t function) { return lookUp(kDateView, function); }

// Judges by folder: 7264 starts with "query/" and gives true, while 7306 lies under "rzrq/" and
// gives false, as does a number without a page. A page that only shows data but lies in another
// folder therefore counts as one that may change money.
bool isQueryPage(int32_t function) {
    const std::optional<std::string> page = pageText(function);
    // rfind with start position 0 can match only at the beginning, so a "query/" further inside
    // the text would not count. The test of page comes first because an empty optional must not be
    // dereferenced.
    return page && page->rfind("query/", 0) == 0;
}

std::optional<std::string> pageText(int32_t function) {
    const auto* end = std::end(kPages);
    // Binary search for the first row whose number is not below function, so kPages must stay
    // sorted by number; a row out of place could make existing pages impossible to find.
    const auto* it = std::lower_bound(std::begin(kPages), end, function,
                                      [](const Page& p, int32_t f) { return p.function < f; });
    // For a missing number the search lands on the next higher row: 7215 stops at 7220 and is
    // turned away by the comparison. A number above 7327 reaches end, which has to be tested first
    // since there is no row to read there.
    if (it == end || it->function != function) return std::nullopt;
    std::string text(it->text);
    if (const size_t at = text.find("%i"); at != std::string::npos) {
        // 7211 is in neither table and gets 952 here. For 7247 the date lookup gives 0, the other
        // table gives 1224, and the text becomes
        // "query/all_view.html?funcid=1224&key1=F1101|F1102|F132|F121|F246".
        int32_t id = function == 7211 ? 952 : GetDateViewFuncID(function);
        if (id == 0) id = GetAllViewFuncID(function);
        // The 2 is the length of "%i". Only the first one found is replaced, which is enough as no
        // row holds two.
        text.replace(at, 2, std::to_string(id));
    }
    return text;
}

}  // namespace tradepages
