/*
 * Takes an out-code, an in-code and a share count, checks them and sends the conversion after
 * confirmation. The out-code uses the code handling of the base form, while the in-code has its
 * own timer and flag here; edits and endings of other fields are passed on to the base. Holdings
 * are asked for at each showing and after an accepted order, and supply the limit that submit
 * checks against. The risk flag set in submit has to survive until the confirmed order is sent.
 */
#include "Classes/Trade/Funds/RIvoduFundZHView.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Form/TradeTexts.h"
#include "Classes/Trade/Funds/FundAmount.h"
#include "Classes/Trade/Funds/FundTables.h"
#include "platform/foundation/Strings.h"

std::shared_ptr<RIvoduFundZHView> RIvoduFundZHView::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                       bool titleflag, std::weak_ptr<EGetData> hub) {
    return create<RIvoduFundZHView>(frame, leftBlank, width, titleflag, std::move(hub));
}

void RIvoduFundZHView::build() {
    buildTable();
    setTitle("基金转换");
    outCodeText = codeField();
    inCodeText = codeField();
    zhValueText = amountField();
    zhValuespin = spin();
    maxNumberLable = valueLabel(ui::Color(0.5, 0.5, 0.5, 1));
    m_dropDown = dropDown("selmorejj", [this] { selmorejj(); });
    // Hands the base form the out-code field and the label for its holding, so both must exist by
    // this point.
    useCodeRow(outCodeText, maxNumberLable);
    answerHoldings(17, 402, [] { return 410; });
    answers(52)
        .risk(kRiskWindow, tradetext::fill("该基金有风险，是否继续%@", {"转换"}))
        .failing([this](const ParseRecv& a) {
            if (broker() == 18) return tradetext::fill("%@,开放式基金转换未提交!", {a.psErrorData});
            return refusedText(a, "基金转换请求处理失败,原因是:\r%@");
        })
        .onSuccess([this](const ParseRecv& a) {
            const std::string contract = a.getFieldData(0, 146);
            if (broker() == 18) {
                result("您的委托已受理,请您于T+2日确认是否成交!");
            } else {
                std::string text = tradetext::withContract("开放式基金转换已提交,合同号是%@", contract);
                if (broker() == 32) text += fundtable::kZhBroker32Notice;
                result(text);
            }
            // The conversion has outdated the holding on show, so the form is emptied and
            // reloadData1 fetches the new figures.
            cleanscreen();
            if (auto d = myDelegate.lock()) d->showrmbzc();
            reloadData1();
        });
    reload();
}

void RIvoduFundZHView::onviewWillAppear(bool animated) {
    FundForm::onviewWillAppear(animated);
    reloadData1();
}

// The form has no available-funds row, so the holdings are requested directly; the handler
// registered for kind 17 in build takes the answer.
void RIvoduFundZHView::reloadData1() {
    request([](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(17, w, s); });
}

void RIvoduFundZHView::cleanscreen() {
    for (auto* f : {inCodeText.get(), outCodeText.get(), zhValueText.get()}) f->setText("");
    maxNumberLable->setText("");
    FundForm::cleanscreen();
}

std::vector<FundForm::Row> RIvoduFundZHView::fundRows() {
    return {{"转出代码 ", {outCodeText, m_dropDown}, nullptr},
            {"转入代码 ", {inCodeText}, nullptr},
            {"最大可转 ", {maxNumberLable}, nullptr},
            {"转换份额 ", {zhValueText, zhValuespin}, nullptr}};
}

FundForm::Step RIvoduFundZHView::stepOf(CustomSpin& spin) {
    if (&spin != zhValuespin.get()) return {};
    return {zhValueText.get(), 100, 2};
}

// Only the limit belongs to the former out-code; the in-code and the typed shares are kept.
void RIvoduFundZHView::dropped() {
    if (!maxNumberLable->text().empty()) maxNumberLable->setText("");
}

// The in-code completes as the out-code does and moves on to the shares.
void RIvoduFundZHView::fieldEdited(KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    if (&field != inCodeText.get()) return FundHoldingsForm::fieldEdited(field, range16, replacement);
    // The field still holds the text from before this edit. With a code length of 6, five
    // characters present and one inserted complete the code; deletions, replacements and longer
    // pastes do not start the timer.
    if (range16.length != 0 || ns::str::length16(replacement) != 1 ||
        ns::str::length16(inCodeText->text()) != static_cast<int64_t>(kCodeLength) - 1)
        return;
    // A timer still pending is cancelled, so one completed code leads to one move.
    if (m_inTimer) m_inTimer->invalidate();
    // The timer holds the form weakly: it neither keeps a closed form alive nor touches one that
    // is gone. The delay lets the last character reach the field, which fieldEnded needs for its
    // length test.
    std::weak_ptr<RIvoduFundZHView> weak = std::static_pointer_cast<RIvoduFundZHView>(shared_from_this());
    m_inTimer = ns::RunLoop::main().scheduledTimer(kEndDelay, ns::Action("endJjEditing1", [weak](const ns::Value&) {
                                                       auto self = weak.lock();
                                                       if (!self) return;
                                                       self->m_bautonext1 = true;
                                                       // Giving up focus ends the editing. If the focus has
                                                       // already left, there is no editing to end, so
                                                       // fieldEnded is called directly.
                                                       if (self->inCodeText->isFirstResponder())
                                                           self->inCodeText->resignFirstResponder();
                                                       else
                                                           self->fieldEnded(*self->inCodeText);
                                                   }),
                                                   false);
}

void RIvoduFundZHView::fieldEnded(KBCustomTextField& field) {
    if (&field != inCodeText.get()) return FundHoldingsForm::fieldEnded(field);
    // The length is tested again because the text may have changed during the delay. The flag is
    // dropped either way, so a later ending by the user does not jump to the shares.
    const bool moveOn = m_bautonext1 && ns::str::length16(inCodeText->text()) == static_cast<int64_t>(kCodeLength);
    m_bautonext1 = false;
    if (moveOn) zhValueText->becomeFirstResponder();
}

void RIvoduFundZHView::accountOf(std::string& company, std::string& account) const {
    account.clear();
    auto jj = container(false);
    // The base method is named in full because this class's own accountOf hides it. It receives
    // company to fill, so callers pass in an empty string.
    auto acc = FundForm::accountOf(jj.get(), outCodeText->text(), &company);
    if (acc) account = acc->jjzh.value_or("");
}

void RIvoduFundZHView::submit() {
    const Tradeccf* c = ccf();
    // Set before the checks and withdrawn by refuse, so a stopped attempt leaves no risk request
    // behind. Without a ccf the flag is false.
    m_briskflag = c && c->m_bjyfxjs;
    auto refuse = [this](const char* text) {
        m_briskflag = false;
        alert(text, 0);
    };
    const std::string out = outCodeText->text(), in = inCodeText->text();
    // Five characters or fewer are refused, so a code needs at least six.
    if (ns::str::length16(out) <= 5) return refuse("请输入转出代码");
    if (ns::str::length16(in) <= 5) return refuse("请输入转入代码");
    if (zhValueText->text().empty()) return refuse("请输入转换份额");
    if (out == in) return refuse("转出,转入代码相同!请重新输入!");
    const auto shares = fundamount::typed(zhValueText->text());
    if (!shares || *shares < 1) return refuse("可转份额为零,不能转出!");
    // Unlike a redemption, which only warns, a conversion above the holding stops here: with 500
    // available, 500 passes and 501 is refused.
    if (*shares > fundamount::read(maxNumberLable->text())) return refuse("转换份额大于最大可转,不能转出!");
    std::string company, account;
    accountOf(company, account);
    confirm(tradetext::fill(fundtable::kZhConfirm, {out, in, zhValueText->text(), account}), confirmedOrder(), kConfirmTag,
            "确认", "取消");
}

TradeForm::Pending RIvoduFundZHView::confirmedOrder() const {
    std::string company, account;
    // The company goes only into the order; the confirmation text in submit shows the account
    // alone.
    accountOf(company, account);
    const std::string out = outCodeText->text(), in = inCodeText->text(), shares = zhValueText->text();
    return [=](TradeForm& f) {
        // The risk check is asked or not as the send stands (a repeat after the risk question drops it).
        const bool risk = f.m_briskflag;
        // A false return ends the waiting animation at once.
        if (!f.request([=](EGetData& hub, int16_t w, uint64_t s) {
                hub.tradeSenders().sendTradeWTDataInCode(52, w, s, company, account, out, in, shares, 0, 0, risk);
            }))
            f.stopanimate();
    };
}
