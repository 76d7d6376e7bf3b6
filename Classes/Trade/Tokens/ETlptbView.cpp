/*
 * Lets the user send two successive token passwords to bring the token's clock back in step with
 * the server. build() stacks an optional title bar, a read-only explanation and the list with the
 * two fields. submit() checks the fields and sends both values in one request, and the answer
 * handlers either confirm and empty the fields or show the refusal.
 */
#include "Classes/Trade/Tokens/ETlptbView.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/uikit/Font.h"

const char* const ETlptbView::kExplanation =
    "    令牌时间同步说明：动态令牌卡内有一个时钟，如果该时钟的时间与令牌系统的时间误差太大，超出动态令牌系统验证的误差范围，"
    "导致系统无法正确验证动态令牌密码，这时需要进行令牌时间同步操作；令牌时间同步操作需要验证动态令牌连续时间段产生的两个密码。\r\n"
    "    令牌时间同步操纵方式：先输入当前密码为第一个令牌密码，待密码改变后（约一分钟），立即输入为第二个令牌密码，"
    "然后点确定按钮进行令牌时间同步。";

namespace {

// Below the rows the list keeps a blank band (its footer).
constexpr double kBand = 200;

}  // namespace

ETlptbView::ETlptbView(const cg::Rect& frame, double leftBlank, double width)
    : TokenForm(frame, leftBlank, width, kBand) {}

std::shared_ptr<ETlptbView> ETlptbView::make(const cg::Rect& frame, double leftBlank, double width, int32_t tag, int64_t,
                                             bool titleflag, int32_t wtTag, std::weak_ptr<EGetData> hub) {
    return made<ETlptbView>(frame, leftBlank, width, tag, titleflag, wtTag, std::move(hub));
}

void ETlptbView::build(bool titleflag) {
    m_btitleflag = titleflag;
    lasttag = int32_t(tag());
    tipString = kExplanation;
    addBackdrop(true);
    if (titleflag) addTitleBar("令牌时间同步");
    // The explanation takes 240 points from here and the list starts right below it, so both move
    // down together when there is a title bar.
    const double top = titleflag ? kTitleBarHeight + 5 : 0;
    tipTextView = ui::make<ui::TextView>(cg::Rect(10, top, bounds().width() - 20, kExplanationHeight));
    tipTextView->editable = false;
    tipTextView->textColor = ui::Color{0, 0, 1, 1};
    tipTextView->setFont(ui::Font::systemFont(15));
    tipTextView->setBackgroundColor(ui::Color::clear());
    tipTextView->setText(tipString);
    addSubview(tipTextView);
    // 2: numbers and punctuation.
    lptbText1 = tokenField(2);
    lptbText2 = tokenField(2);
    myTableView = addRowTable(top + kExplanationHeight, ui::TableView::Style::Plain);
    // Needs both fields already created, because formRows() dereferences them in the full mode.
    refit();

    answers(kKind)
        .onSuccess([this](const ParseRecv& a) {
            if (!baddflag) return;
            confirmed(a);
            // A further attempt needs two fresh passwords, so both go after a success; a refusal
            // leaves them in place.
            lptbText1->setText("");
            lptbText2->setText("");
        })
        .onFailure([this](const ParseRecv& a) {
            if (baddflag) refused(a);
        });
}

std::vector<RowForm::Row> ETlptbView::formRows() {
    if (!fullMode()) return {};
    lptbText1->setEnabled(bInputFlag);
    lptbText2->setEnabled(bInputFlag);
    // The last entry has no caption or fields; its true flag asks for the button row that
    // cellForRow() recolours.
    return {{"第一个令牌密码 ", {lptbText1}, nullptr}, {"第二个令牌密码 ", {lptbText2}, nullptr}, {"", {}, nullptr, true}};
}

ui::TableViewCellRef ETlptbView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = TokenForm::cellForRow(table, path);
    // Rows without a cancel button give a null pointer, which the cast passes on, so they stay as
    // the base class built them.
    if (auto* cancel = dynamic_cast<ui::Button*>(cell->contentView()->viewWithTag(kCancelTag)))
        cancel->setTitleColor(ui::Color(1, 0, 0, 1), ui::StateNormal);
    return cell;
}

void ETlptbView::onviewWillAppear(bool animated) {
    TokenForm::onviewWillAppear(animated);
    // The host may have changed the button flag since the rows were listed.
    refit();
}

void ETlptbView::submit() {
    // The fields are checked in order, so with both empty only the first alert appears. Nothing is
    // sent and the focus stays until both are filled.
    if (lptbText1->text().empty()) return (void)alert("第一令牌密码不能为空！", kFirstEmptyTag);
    if (lptbText2->text().empty()) return (void)alert("第二令牌密码不能为空！", kSecondEmptyTag);
    clearFocus();
    const std::string first = lptbText1->text(), second = lptbText2->text();
    submitRequest([first, second](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryDataToken(kKind, window, session, kSync, kSafeMode, first, second);
    });
}
