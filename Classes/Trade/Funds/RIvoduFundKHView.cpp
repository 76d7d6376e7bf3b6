/*
 * Runs the older account-opening form, laid out as two tables of eleven rows, on top of
 * RIvoduFundKHViewVESK. reloadTables fills the controls from the client data and the fetched
 * record, then redraws both tables. A tap on a choice row goes through kPickRows to openPickerFor;
 * the wheel updates selectedName, and OnActionOk writes the text to the label and its position to
 * selectIndex. submit checks that the labels are filled and sends the entries with those
 * positions. blckh changes the wording from fund to product.
 */
#include "Classes/Trade/Funds/RIvoduFundKHView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/ScreenSession.h"

namespace ao = accountopening;

namespace {

using fundtable::texts;

// The row a picker opens from: left table rows, and the right table's last two (9 education, 10
// vocation) as 100 + row.
struct OlderRow {
    // The title is null for the company row, since its wording depends on blckh and openPickerFor
    // supplies it.
    int32_t row, pick;
    const char* title;
};
constexpr OlderRow kPickRows[] = {{2, RIvoduFundKHViewVESK::PickSex, "性别选择"},
                                  {3, RIvoduFundKHView::PickIdType, "证件类别选择"},
                                  {5, RIvoduFundKHViewVESK::PickCompany, nullptr},
                                  {6, RIvoduFundKHViewVESK::PickOpeningFlag, "开户标志选择"},
                                  {8, RIvoduFundKHViewVESK::PickStatement, "寄送方式选择"},
                                  {9, RIvoduFundKHView::PickDividend, "分红方式选择"},
                                  {10, RIvoduFundKHView::PickPayment, "付费方式选择"},
                                  {109, RIvoduFundKHViewVESK::PickEducation, "受教育程度选择"},
                                  {110, RIvoduFundKHViewVESK::PickVocation, "职业选择"}};

}  // namespace

// build runs after construction, when virtual calls reach this class's overrides. The dividend and
// payment labels belong to this form alone and must exist before fillLeft, which writes to them
// unchecked.
std::shared_ptr<RIvoduFundKHView> RIvoduFundKHView::make(const cg::Rect& frame, double leftBlank, double width, int32_t,
                                                         bool titleflag, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduFundKHView>(frame, leftBlank, width, titleflag);
    v->setEGetData(std::move(hub));
    v->build();
    v->fhLabel = v->label();
    v->ffLabel = v->label();
    for (const auto& table : {v->myTableView, v->myTableView2}) {
        table->scrollEnabled = true;
        table->separatorStyle = 1;
    }
    return v;
}

// Every drawing fills every row again.
void RIvoduFundKHView::reloadTables() {
    fillLeft();
    fillRight();
    myTableView->reloadData();
    myTableView2->reloadData();
}

void RIvoduFundKHView::fillLeft() {
    const ClientInfo& ci = screen::client(eGetData);
    const GridItems r = record();
    khhlable->setText(ci.m_zjzh.value_or(""));
    nameLable->setText(ao::text(r, ao::Name));
    // The name of the record wins; the client's user name stands in only when the record gives
    // none.
    if (nameLable->text().empty()) nameLable->setText(ci.m_username.value_or(""));
    zjhmLable->setText(ao::text(r, ao::IdNumber));
    // The number passed to showChoice is the slot of fundtable::slotList: 0 sex, 1 ID type, 8
    // opening flag, 5 statement.
    showChoice(r, ao::Sex, 0, *sexLable);
    showChoice(r, ao::IdType, 1, *zjTypeLable);
    showChoice(r, ao::OpeningFlag, 8, *khTypeLabel);
    showChoice(r, ao::Statement, 5, *dzdbzLable);
    // The company is held weakly. When none is chosen, or the chosen one is gone, the first of the
    // list takes its place; with no list or an empty one the label keeps its text.
    if (!m_pjjgsdm.lock())
        if (auto list = companies(); list && !list->empty()) m_pjjgsdm = list->front();
    if (auto company = m_pjjgsdm.lock()) jjgsLable->setText(company->jjgsdesc.value_or(""));
    // Someone opening for the first time has no existing account to enter, so the field shows only
    // for the other flag.
    jjzhText->setHidden(khTypeLabel->text() == fundtable::kOpeningFlags[0].text);
    fhLabel->setText(fundtable::kDividendChoices[0].text);
    ffLabel->setText(fundtable::kPaymentChoices[0].text);
    // Every fill puts these two lists back to their first entry, with index and label moving
    // together.
    selectIndex[6] = selectIndex[7] = 0;
}

// The inherited fill comes first; vocation (slot 4) is added here.
void RIvoduFundKHView::fillRight() {
    RIvoduFundKHViewVESK::fillRight();
    showChoice(record(), ao::Vocation, 4, *vocationLable);
}

ui::TableViewCellRef RIvoduFundKHView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const bool right = &table == myTableView2.get();
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, right ? "jjkhCell1" : "jjkhCell0");
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Left);
    const int32_t row = path.row;
    // The bounds check must precede the array reads below. Each caption and control array has
    // eleven entries in row order, so kOlderRows may not exceed that, and a new row needs an entry
    // at the same place in both of its table's arrays.
    if (row < 0 || row >= kOlderRows) return cell;
    static constexpr const char* kLeft[] = {"客 户  号 ", "姓       名 ", "性       别 ", "证件类别 ",
                                            "证件号码 ", "基金公司 ",   "开户标志 ",   "基金账户 ",
                                            "寄送方式 ", "分红标志 ",   "付费方式 "};
    static constexpr const char* kRight[] = {"联系地址 ", "联系电话 ", "电子邮件 ", "手机号码 ", "住宅电话 ", "公司电话 ",
                                             "传       真 ", "年  收 入 ", "邮政编码 ", "教育程度 ", "职       业 "};
    std::string caption = right ? kRight[row] : kLeft[row];
    if (!right && row == 5 && blckh) caption = "产品公司 ";
    if (!right && row == 7 && blckh) caption = "理财账户 ";
    cell->textLabel()->setText(caption);
    std::shared_ptr<ui::View> control;
    if (right) {
        const std::shared_ptr<ui::View> controls[] = {addressText,  userPhoneText, userEmailText, mobilePhoneText,
                                                      homePhoneText, workPhoneText, faxText,       salaryText,
                                                      postalCodeText, eduLable,     vocationLable};
        control = controls[row];
    } else {
        const std::shared_ptr<ui::View> controls[] = {khhlable,   nameLable, sexLable,  zjTypeLable, zjhmLable, jjgsLable,
                                                      khTypeLabel, jjzhText,  dzdbzLable, fhLabel,    ffLabel};
        control = controls[row];
    }
    cell->contentView()->addSubview(control);
    return cell;
}

void RIvoduFundKHView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    jyhasoper();
    // The offset keeps equal row numbers apart: row 9 on the left is key 9, the dividend list,
    // while row 9 on the right is 109, education. Rows without an entry, such as the text fields,
    // open nothing.
    const int32_t key = (&table == myTableView2.get() ? 100 : 0) + path.row;
    for (const OlderRow& r : kPickRows)
        if (r.row == key) return openPickerFor(r.pick);
}

// Used both to anchor a picker and to store its result, so a new pick code needs a case here as
// well as a row in kPickRows. Unknown codes give null, which both callers check.
std::shared_ptr<ui::Label> RIvoduFundKHView::labelOf(int32_t code) const {
    switch (code) {
    case PickSex: return sexLable;
    case PickIdType: return zjTypeLable;
    case PickCompany: return jjgsLable;
    case PickOpeningFlag: return khTypeLabel;
    case PickStatement: return dzdbzLable;
    case PickDividend: return fhLabel;
    case PickPayment: return ffLabel;
    case PickEducation: return eduLable;
    case PickVocation: return vocationLable;
    default: return nullptr;
    }
}

void RIvoduFundKHView::openPickerFor(int32_t code) {
    auto anchor = labelOf(code);
    if (!anchor) return;
    std::string title = code == PickCompany ? (blckh ? "产品公司选择" : "基金公司选择") : "";
    for (const OlderRow& r : kPickRows)
        if (r.pick == code && r.title) title = r.title;
    // Starting from the label's present text lets OK without a turn keep the current choice.
    selectedName = anchor->text();
    // The company has no stored position, so its wheel starts at row 0 whatever company is chosen.
    openPicker(code, title, code == PickCompany ? 0 : selectIndex[static_cast<size_t>(code)], anchor);
}

std::vector<std::string> RIvoduFundKHView::pickerRows(int32_t kind) const {
    // These pick codes double as slot numbers, which is why kind can go straight to slotList; the
    // remaining kinds are left to the inherited form.
    if (kind == PickIdType || kind == PickDividend || kind == PickPayment) return texts(fundtable::slotList(kind));
    return RIvoduFundKHViewVESK::pickerRows(kind);
}

// A turn of the wheel takes the row's text at once; the company is chosen and the opening flag
// shows or hides the existing account as the wheel turns.
void RIvoduFundKHView::didSelectRow(ui::PickerView& picker, int row, int component) {
    TradeForm::didSelectRow(picker, row, component);
    const auto rows = pickerRows(pickindex);
    // A row outside the list empties selectedName, and OnActionOk then falls back to the first
    // row.
    selectedName = row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : "";
    if (pickindex == PickCompany) {
        auto list = companies();
        // Takes effect during the turn, without waiting for OK. The list is fetched afresh, so the
        // row is checked against its size as well.
        if (list && row >= 0 && static_cast<size_t>(row) < list->size()) m_pjjgsdm = (*list)[static_cast<size_t>(row)];
    } else if (pickindex == PickOpeningFlag) {
        // Row 0 is the first-time opening, the same rule fillLeft applies through the label text.
        jjzhText->setHidden(row == 0);
    }
}

void RIvoduFundKHView::OnActionOk(int32_t kind) {
    jyhasoper();
    // Ignores an OK for a picker other than the open one, and kinds of 9 and up, which have no
    // choice handled here.
    if (kind != pickindex || kind >= 9) return;
    const auto rows = pickerRows(kind);
    // The turned or current text wins, then the first row, then an empty string when there are no
    // rows.
    const std::string text = !selectedName.empty() ? selectedName : rows.empty() ? std::string() : rows.front();
    if (auto l = labelOf(kind)) l->setText(text);
    // The company is carried by m_pjjgsdm rather than by a position, so selectIndex is left alone.
    if (kind == PickCompany) return;
    auto it = std::find(rows.begin(), rows.end(), text);
    // For the ID type, "护照" is found at position 1 and stored as 1; a text missing from the rows
    // stores -1.
    selectIndex[static_cast<size_t>(kind)] = it == rows.end() ? -1 : static_cast<int32_t>(it - rows.begin());
}

// The amount depends on the field alone: 0 for the address, 120 for the postal code, 100 for the
// others.
double RIvoduFundKHView::shiftFor(const ui::TextField& field) const {
    if (&field == addressText.get()) return 0;
    if (&field == postalCodeText.get()) return 120;
    return 100;
}

// ---- agreement and request ----

void RIvoduFundKHView::donekhxyBtnClick(int) {
    jyhasoper();
    // The record is fetched once: a record the hub holds is kept.
    if (!record().empty()) return;
    startanimate();
    // The callback receives the base type; the downcast holds because this form registers it for
    // itself.
    afterAlert([](TradeForm& f) { static_cast<RIvoduFundKHView&>(f).doJjkh2(); });
}

void RIvoduFundKHView::cancelkhxyBtnClick(int) {
    jyhasoper();
    if (auto host = myDelegate.lock()) host->showCell(53);
}

void RIvoduFundKHView::submit() {
    // The table points at the label members instead of copying them. Its order decides which
    // message appears, since the first empty label stops the submission.
    const std::pair<const std::shared_ptr<ui::Label>*, const char*> checks[] = {
        {&jjgsLable, blckh ? "请选择产品公司" : "请选择基金公司"},
        {&sexLable, "请选择性别"},
        {&zjTypeLable, "请选择证件类型"},
        {&eduLable, "请选择受教育程度"},
        {&vocationLable, "请选择职业"},
        {&dzdbzLable, "请选择寄送方式"},
        {&fhLabel, "请选择受分红方式"},
        {&ffLabel, "请选择付费方式"},
    };
    for (const auto& [l, text] : checks)
        if ((*l)->text().empty()) return (void)alert(text, 0);
    // No shareholder row: the request carries none.
    accountopening::Entries e = entries();
    e.shareholderType.reset();
    e.shareholderCode.clear();
    // The choices travel as the positions in selectIndex, so label and position must be kept in
    // step wherever either is set.
    sendRequest(e, ao::choiceList(selectIndex, 0));
}
