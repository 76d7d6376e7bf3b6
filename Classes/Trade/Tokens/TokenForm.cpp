#include "Classes/Trade/Tokens/TokenForm.h"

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
    const cg::Rect fitted(t.origin.x, t.origin.y, t.width(), kRowHeight * myTableView->numberOfRows(0) + band);
    myTableView->setFrame(fitted);
    if (ui::View* back = viewWithTag(kBackdropTag))
        back->setFrame(cg::Rect(0, 0, t.width(), fitted.maxY()));
}

void TokenForm::confirmed(const ParseRecv& answer) { alert(answer.getFieldData(0, kConfirmationField)); }

void TokenForm::refused(const ParseRecv& answer) {
    if (std::atoi(answer.psErrorNum.c_str()) < 0) alert(answer.psErrorData);
}
