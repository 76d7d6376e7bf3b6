/*
 * Builds and drives one form in three modes; two flags choose the mode, and the mode's row in the
 * fund tables supplies the title, words and request kinds. Answer handlers are registered while
 * the form is built, and each showing then asks for figures. A code fills the name and price
 * through lookedUp, and submit checks the fields and hands the confirmation an order already
 * filled in. An accepted order empties the form before fresh figures are asked for.
 */
#include "Classes/Trade/Funds/RIvoduFundSHView.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Funds/FundAmount.h"

using fundtable::ShMode;

std::shared_ptr<RIvoduFundSHView> RIvoduFundSHView::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                       bool titleflag, std::weak_ptr<EGetData> hub) {
    return create<RIvoduFundSHView>(frame, leftBlank, width, titleflag, std::move(hub));
}

void RIvoduFundSHView::build() {
    buildTable();
    maxNumberlable = valueLabel();
    buildNamedCodeRow(maxNumberlable);
    maxMoneyLable = valueLabel();
    shStyleLable = valueLabel();
    shStyleLable->setText(fundtable::kLargeRedemptions[0]);
    shValueText = amountField(13);
    shValuespin = spin();

    // The funds, then the holdings whatever the funds answer said.
    answerFunds(maxMoneyLable, [this] {
        // The mode is read when this runs, not at build time, so a switch between fund and product
        // picks the matching holdings kind.
        const int16_t kind = fundtable::shMode(mode()).holdingsKind;
        request([kind](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(kind, w, s); });
    });
    // A function rather than a number, so broker() is read at each call and not fixed while the
    // form is built.
    const auto shares = [this] { return broker() == 16 ? 410 : 201; };
    answerHoldings(17, 402, [] { return 410; });
    answerHoldings(73, 391, shares);
    answerHoldings(148, 391, shares);
    // In cash mode the price label serves as the registrar row's value (see fundRows), so the
    // registrar answer is written there.
    answers(146).failing("%@", true).onSuccess([this](const ParseRecv& a) { jjpriceLable->setText(a.getFieldData(0, 394)); });
    answers(25)
        .failing([this](const ParseRecv& a) {
            // Kind 25 serves both funds and products, so this text takes the mode's own word for
            // the operation.
            if (broker() == 40)
                return tradetext::fill("%@请求处理失败,原因是:\r%@", {fundtable::shMode(mode()).word, a.psErrorData});
            return refusedText(a, "");
        })
        .onSuccess([this](const ParseRecv& a) { answered(a, true); });
    answers(149)
        .failing([](const ParseRecv& a) { return tradetext::fill(fundtable::kShCashRefused, {a.psErrorData}); })
        .onSuccess([this](const ParseRecv& a) { answered(a, true); });
    reload();
}

// Shared by the answers of kinds 25 and 149. In cash mode the server's own text (field 149) wins
// over the standard one. Clearing comes before reloadData1, so the old holding does not stay on
// screen while the new one is fetched.
void RIvoduFundSHView::answered(const ParseRecv& a, bool) {
    const std::string contract = a.getFieldData(0, 146);
    if (cash()) {
        const std::string said = a.getFieldData(0, 149);
        result(said.empty() ? fundtable::kShCashAccepted : said);
    } else if (broker() == 16) {
        result(tradetext::withContract("您的申请已提交,合同号是%@", contract));
    } else if (broker() == 18) {
        result("本次委托已受理,请两个工作日后（QD基金三个工作日）查询基金公司确认情况!");
    } else {
        // The word first, the number's mark left for withContract.
        std::string text =
            tradetext::withContract(tradetext::fill(fundtable::kShAccepted, {fundtable::shMode(mode()).word, "%@"}), contract);
        if (broker() == 32) text += fundtable::kBroker32Notice;
        result(text);
    }
    cleanscreen();
    reloadData1();
    if (auto d = myDelegate.lock()) d->showrmbzc();
}

// The cash flag wins when both flags are set.
ShMode RIvoduFundSHView::mode() const {
    if (bcpjyflag) return ShMode::Cash;
    return btclc ? ShMode::Product : ShMode::Fund;
}

void RIvoduFundSHView::applySetting(std::string_view name, int a, int) {
    if (name == "ResetJjgs") return ResetJjgs(a != 0);
    if (name == "setBcpjyflag") return setBcpjyflag(a != 0);
}

// The rows and their captions depend on the flag, so a real change reloads the table; repeating
// the current value costs nothing.
void RIvoduFundSHView::ResetJjgs(bool product) {
    if (product == btclc) return;
    btclc = product;
    reload();
}

// setBcpjyflag only stores its flag, so the title and rows are brought in line with the mode here,
// before the figures are requested.
void RIvoduFundSHView::onviewWillAppear(bool animated) {
    FundForm::onviewWillAppear(animated);
    setTitle(fundtable::shMode(mode()).title);
    reload();
    reloadData1();
}

// Outside cash mode this asks for the funds alone; the handler given to answerFunds in build then
// asks for the holdings. Cash mode has no funds row and goes straight to its holdings.
void RIvoduFundSHView::reloadData1() {
    const int16_t kind = cash() ? 148 : kFundsKind;
    request([kind](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(kind, w, s); });
}

void RIvoduFundSHView::cleanscreen() {
    for (auto* f : {jjdmText.get(), shValueText.get()}) f->setText("");
    for (auto* l : {jjnameLable.get(), jjpriceLable.get(), maxMoneyLable.get(), maxNumberlable.get()}) l->setText("");
    FundForm::cleanscreen();
}

std::vector<FundForm::Row> RIvoduFundSHView::fundRows() {
    std::vector<Row> rows;
    rows.push_back({btclc ? "产品代码 " : "基金代码 ", {jjdmText, m_dropDown}, nullptr});
    rows.push_back({btclc ? "产品名称 " : "基金名称 ", {jjnameLable}, [this] { selmorejj(); }});
    // Cash mode ends here with no share field, spin or large-redemption row. fieldShown has to
    // agree with this list.
    if (cash()) {
        rows.push_back({"登记公司 ", {jjpriceLable}, nullptr});
        rows.push_back({"产品份额 ", {maxNumberlable}, nullptr});
        return rows;
    }
    rows.push_back({btclc ? "产品净值 " : "基金净值 ", {jjpriceLable}, nullptr});
    rows.push_back({"可用资金 ", {maxMoneyLable}, nullptr});
    rows.push_back({btclc ? "可退份额 " : "可赎份额 ", {maxNumberlable}, nullptr});
    rows.push_back({btclc ? "退出份额 " : "赎回份额 ", {shValueText, shValuespin}, nullptr});
    rows.push_back({"巨额标志 ", {shStyleLable}, [this] { openList(1, "巨额赎回标志", selectIndex1, shStyleLable, 500); }});
    return rows;
}

FundForm::Step RIvoduFundSHView::stepOf(CustomSpin& spin) {
    if (&spin != shValuespin.get()) return {};
    return {shValueText.get(), 100, 2};
}

bool RIvoduFundSHView::fieldShown(const KBCustomTextField& field) const { return !cash() || &field == jjdmText.get(); }

// ---- the code ----

void RIvoduFundSHView::dropped() {
    // An empty name means no fund is on show, so typed shares are kept. Otherwise name, price,
    // holding and shares go together, as they belonged to the former code; the available money
    // does not depend on the code and stays.
    if (jjnameLable->text().empty()) return;
    for (auto* l : {jjnameLable.get(), jjpriceLable.get(), maxNumberlable.get()}) l->setText("");
    shValueText->setText("");
}

// A missing list is treated like an unknown code: name and price are blanked, and the typed code
// stays.
void RIvoduFundSHView::lookedUp(const std::string& code) {
    auto jj = container(btclc || bcpjyflag);
    auto row = jj ? jj->GetJjdmInfo(code) : nullptr;
    if (!row) {
        jjnameLable->setText("");
        jjpriceLable->setText("");
        return;
    }
    jjnameLable->setText(row->jjmc.value_or(""));
    if (cash()) {
        // Blanked first so that the previous product's registrar is not shown while the 146
        // request is under way.
        jjpriceLable->setText("");
        startanimate();
        request([jjdm = row->jjdm.value_or("")](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeQueryDataJjdm(146, w, s, jjdm, "");
        });
        return;
    }
    jjpriceLable->setText(netValue(*row));
}

// Cash mode has no share field to move to, so the keyboard is simply dismissed.
void RIvoduFundSHView::next() {
    if (cash())
        jjdmText->resignFirstResponder();
    else
        shValueText->becomeFirstResponder();
}

std::vector<std::string> RIvoduFundSHView::pickerRows(int32_t kind) const {
    if (kind == 1) return {fundtable::kLargeRedemptions.begin(), fundtable::kLargeRedemptions.end()};
    return FundHoldingsForm::pickerRows(kind);
}

// Turns the chosen text back into its position in the table, the first entry giving 0, which is
// also the starting state set in build. The label and selectIndex1 must change together, because
// the order sends the index as SHFS.
void RIvoduFundSHView::listChosen(int32_t kind, const std::string& text) {
    if (kind != 1) return;
    shStyleLable->setText(text);
    const auto& modes = fundtable::kLargeRedemptions;
    selectIndex1 = static_cast<int32_t>(std::find(modes.begin(), modes.end(), text) - modes.begin());
}

// ---- submitting ----

void RIvoduFundSHView::submit() {
    const fundtable::ShModeRow& m = fundtable::shMode(mode());
    if (jjdmText->text().empty()) return (void)alert(btclc ? fundtable::kNoProductCode : fundtable::kNoFundCode, 0);
    const std::string code = jjdmText->text(), name = jjnameLable->text();
    // Cash mode takes no share count, so the code is the only field it checks.
    if (cash()) {
        confirm(tradetext::fill(fundtable::kShCashConfirmHead, {code, name}) + std::string(16, '\r'), confirmedOrder(),
                kConfirmTag, "确认", "取消");
        return;
    }
    const auto shares = fundamount::typed(shValueText->text());
    if (!shares || *shares < 1) return (void)alert(m.noShares, 0);
    if (shStyleLable->text().empty()) return (void)alert("请选择巨额赎回方式", 0);
    std::string account;
    auto jj = container(btclc);
    if (auto acc = accountOf(jj.get(), code)) account = acc->jjzh.value_or("");
    // With 500 held and 600 typed the warning is added to the text, yet the order can still be
    // confirmed.
    const bool over = fundamount::read(maxNumberlable->text()) < *shares;
    confirm(tradetext::fill(m.confirm, {code, name, shValueText->text(), account, over ? fundtable::kShWarning : ""}),
            confirmedOrder(), kConfirmTag, "确认", "取消");
}

TradeForm::Pending RIvoduFundSHView::confirmedOrder() const {
    TradeSenders::FundOrder o;
    o.jjCode = jjdmText->text();
    auto jj = container(btclc || bcpjyflag);
    // Company and account stay empty when the code is not in the lists; the order is built all the
    // same.
    if (auto acc = accountOf(jj.get(), o.jjCode)) {
        o.jjGsdm = acc->jjgsdm.value_or("");
        o.jjZhdm = acc->jjzh.value_or("");
    }
    o.WTValue = cash() ? "" : shValueText->text();
    o.SHFS = selectIndex1;
    o.WTFlag = 2;
    // The kind is fixed now along with the fields, so a later mode change does not alter an order
    // awaiting confirmation.
    const int16_t kind = fundtable::shMode(mode()).kind;
    return [kind, o](TradeForm& f) {
        // When request returns false the waiting animation is ended here.
        if (!f.request([kind, o](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTjr(kind, w, s, o); }))
            f.stopanimate();
    };
}
