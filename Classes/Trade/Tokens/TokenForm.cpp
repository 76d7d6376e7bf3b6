#include "Classes/Trade/Tokens/TokenForm.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"

TokenForm::TokenForm(const cg::Rect& frame, double leftBlank, double width, double band)
    : RowForm(frame, leftBlank, width, Geometry{kRowHeight, 5, 40}), m_band(band) {}

std::shared_ptr<KBCustomTextField> TokenForm::tokenField(int keyboardType) {
    auto f = makeField(cg::Rect(m_left, 8, m_width, 34), KBCustomTextField::kDefaultLimit, KBCustomTextField::Any,
                       keyboardType);
    f->textAlignment = ui::TextAlignment::Center;
    f->clearButtonMode = ui::TextField::ViewMode::WhileEditing;
    return f;
}

void TokenForm::refit() {
    reload();
    if (!myTableView) return;
    auto hub = eGetData.lock();
    const double band = m_band + (hub && hub->fiosversion > 0 && hub->fiosversion < 7 ? 10 : 0);
    const cg::Rect t = myTableView->frame();
    double height = kRowHeight * myTableView->numberOfRows(0) + band;
    // The band is blank: within the slot the host gives the form it may end early, but neither the
    // list nor the backdrop may run past the slot over the screen's bars below it.
    if (bounds().height() > t.origin.y) height = std::min(height, bounds().height() - t.origin.y);
    const cg::Rect fitted(t.origin.x, t.origin.y, t.width(), height);
    myTableView->setFrame(fitted);
    if (ui::View* back = viewWithTag(kBackdropTag))
        back->setFrame(cg::Rect(0, 0, t.width(), fitted.maxY()));
}

ui::TableViewCellRef TokenForm::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = RowForm::cellForRow(table, path);
    const std::string caption = cell->textLabel()->text();
    if (caption.empty()) return cell;
    auto label = ui::make<ui::Label>(cg::Rect(4, 0, m_left - 6, kRowHeight));
    label->setTag(kCaptionTag);
    label->setText(caption);
    label->setFont(cell->textLabel()->font());
    label->setTextColor(cell->textLabel()->textColor());
    label->setBackgroundColor(ui::Color::clear());
    // A caption longer than its column takes a second line rather than a smaller font.
    label->setNumberOfLines(2);
    cell->textLabel()->setText("");
    cell->contentView()->addSubview(label);
    return cell;
}

void TokenForm::confirmed(const ParseRecv& answer) { alert(answer.getFieldData(0, kConfirmationField)); }

void TokenForm::refused(const ParseRecv& answer) {
    if (std::atoi(answer.psErrorNum.c_str()) < 0) alert(answer.psErrorData);
}
