/*
 * Sets how a held fund or wealth product pays its dividend. Each showing sends the holdings query
 * through reloadData1, and the answers registered in build fill the holding list and the current
 * mode. The user picks a code and a mode, submit shows a confirmation, and the order closure made
 * at that moment is sent once it is confirmed. A successful answer clears the form and asks for
 * the holdings again. blcfh switches captions, container and query kind between fund and product
 * throughout.
 */
#include "Classes/Trade/Funds/RIvoduFundDivView.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Funds/FundTables.h"

// The style argument is accepted but ignored.
std::shared_ptr<RIvoduFundDivView> RIvoduFundDivView::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                       bool titleflag, std::weak_ptr<EGetData> hub) {
    return create<RIvoduFundDivView>(frame, leftBlank, width, titleflag, std::move(hub));
}

void RIvoduFundDivView::build() {
    buildTable();
    currentSet = valueLabel();
    buildNamedCodeRow(currentSet);
    divStyleLable = valueLabel();
    // Matches selectIndex1 = 0, the index an order sends when the user never opens the list.
    divStyleLable->setText(fundtable::kDividendModes[0]);
    // The holdings with each one's current dividend mode (field 475).
    answerHoldings(17, 402, [] { return 475; });
    answerHoldings(73, 391, [] { return 475; });
    // A dividend mode shows in the holdings (基金份额's 分红方式, this form's 当前设置), not as an
    // order in 当日委托.
    answers(26)
        .shownIn(kShownIn)
        .failing([this](const ParseRecv& a) {
            if (broker() == 40)
                return tradetext::fill("%@分红设置请求处理失败,原因是:\r%@", {blcfh ? "理财" : "基金", a.psErrorData});
            return refusedText(a, "");
        })
        .onSuccess([this](const ParseRecv& a) {
            // An empty contract number still counts as success; only the message changes, except
            // for broker 16, whose text always has the number's place.
            const std::string contract = a.getFieldData(0, 146);
            const char* word = blcfh ? "理财" : "开放式基金";
            if (broker() == 16)
                result(tradetext::withContract("您的申请已提交,合同号是%@", contract, kShownIn));
            else if (contract.empty())
                result(tradetext::fill("%@分红设置已提交!", {word}));
            else
                result(tradetext::fill("%@分红设置已提交,合同编号:%@", {word, contract}));
            // The form is cleared before the new query, so the next code picked shows the mode
            // from the refreshed holdings.
            cleanscreen();
            reloadData1();
        });
    reload();
}

void RIvoduFundDivView::applySetting(std::string_view name, int a, int) {
    if (name == "ResetJjgs") ResetJjgs(a != 0);
}

// Sends no query itself: the holdings of the new mode are asked for by onviewWillAppear, so the
// setter belongs before the showing. Setting the same mode again does nothing.
void RIvoduFundDivView::ResetJjgs(bool product) {
    if (product == blcfh) return;
    blcfh = product;
    reload();
}

void RIvoduFundDivView::onviewWillAppear(bool animated) {
    FundForm::onviewWillAppear(animated);
    setTitle(blcfh ? "理财分红设置" : "基金分红设置");
    reloadData1();
}

void RIvoduFundDivView::reloadData1() {
    const int16_t kind = blcfh ? 73 : 17;
    // The kind is captured by value, so the request keeps the mode it was made in.
    request([kind](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(kind, w, s); });
}

void RIvoduFundDivView::cleanscreen() {
    jjdmText->setText("");
    jjnameLable->setText("");
    jjpriceLable->setText("");
    currentSet->setText("");
    divStyleLable->setText(fundtable::kDividendModes[0]);
    // The index goes back together with the label above; if one were reset alone, the order would
    // carry a different mode from the one displayed.
    selectIndex1 = 0;
    FundForm::cleanscreen();
}

std::vector<FundForm::Row> RIvoduFundDivView::fundRows() {
    std::vector<Row> rows;
    rows.push_back({blcfh ? "产品代码 " : "基金代码 ", {jjdmText, m_dropDown}, nullptr});
    rows.push_back({blcfh ? "产品名称 " : "基金名称 ", {jjnameLable}, [this] { selmorejj(); }});
    rows.push_back({blcfh ? "产品净值 " : "基金净值 ", {jjpriceLable}, nullptr});
    rows.push_back({"当前设置 ", {currentSet}, nullptr});
    // List kind 1 is this form's own; pickerRows and listChosen recognise it by that number.
    rows.push_back({"分红方式 ", {divStyleLable}, [this] { openList(1, "分红设置", selectIndex1, divStyleLable, 300); }});
    return rows;
}

// ---- the code ----

void RIvoduFundDivView::dropped() {
    if (jjnameLable->text().empty()) return;
    jjnameLable->setText("");
    jjpriceLable->setText("");
    currentSet->setText("");
}

// Without a container or a matching row, the name and net value are blanked so those of an earlier
// code cannot stay beside the new one.
void RIvoduFundDivView::lookedUp(const std::string& code) {
    auto jj = container(blcfh);
    auto row = jj ? jj->GetJjdmInfo(code) : nullptr;
    if (!row) {
        jjnameLable->setText("");
        jjpriceLable->setText("");
        return;
    }
    jjnameLable->setText(row->jjmc.value_or(""));
    jjpriceLable->setText(netValue(*row));
}

std::vector<std::string> RIvoduFundDivView::pickerRows(int32_t kind) const {
    if (kind == 1) return {fundtable::kDividendModes.begin(), fundtable::kDividendModes.end()};
    return FundHoldingsForm::pickerRows(kind);
}

void RIvoduFundDivView::listChosen(int32_t kind, const std::string& text) {
    if (kind != 1) return;
    divStyleLable->setText(text);
    const auto& modes = fundtable::kDividendModes;
    // The order sends this position, not the text: picking "现金分红" gives 1, "红利转投" gives 0. The
    // text comes from the same array through pickerRows, so the search finds it.
    selectIndex1 = static_cast<int32_t>(std::find(modes.begin(), modes.end(), text) - modes.begin());
}

// ---- submitting ----

void RIvoduFundDivView::accountOf(std::string& company, std::string& account) const {
    company.clear();
    account.clear();
    auto jj = container(blcfh);
    if (!jj || !jj->bqueryjjzhflag) return;
    std::string code;
    // The company goes even when the account is missing.
    auto acc = FundForm::accountOf(jj.get(), jjdmText->text(), &code);
    company = code;
    if (acc) account = acc->jjzh.value_or("");
}

void RIvoduFundDivView::submit() {
    if (jjdmText->text().empty()) return (void)alert(blcfh ? fundtable::kNoProductCode : fundtable::kNoFundCode, 0);
    if (divStyleLable->text().empty()) return (void)alert("请选择分红方式", 0);
    std::string company, account;
    accountOf(company, account);
    // The arguments follow the placeholders of both formats: code, name, dividend mode, account.
    confirm(tradetext::fill(blcfh ? fundtable::kDivProductConfirm : fundtable::kDivFundConfirm,
                            {jjdmText->text(), jjnameLable->text(), divStyleLable->text(), account}),
            confirmedOrder(), kConfirmTag, "确认", "取消");
}

// Reads the fields now and copies the order into the closure, so what goes out is what the box
// showed, even if the form changes while it is open.
TradeForm::Pending RIvoduFundDivView::confirmedOrder() const {
    std::string company, account;
    accountOf(company, account);
    TradeSenders::FundOrder o;
    o.jjCode = jjdmText->text();
    o.jjGsdm = company;
    o.jjZhdm = account;
    o.WTValue = "0";
    o.FHFS = selectIndex1;
    o.WTFlag = 1;
    return [o](TradeForm& f) {
        // A request that returns false ends the busy animation here.
        if (!f.request([o](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTjr(26, w, s, o); }))
            f.stopanimate();
    };
}
