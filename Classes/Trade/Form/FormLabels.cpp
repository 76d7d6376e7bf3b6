/*
 * Builds the forms' value labels with an empty frame and no text, so the caller has to place and
 * fill each one.
 */
#include "Classes/Trade/Form/FormLabels.h"

#include "platform/uikit/Font.h"

namespace formlabels {

std::shared_ptr<ui::Label> label(const ui::Color& colour, double size, bool bold) {
    auto l = ui::make<ui::Label>(cg::Rect());
    l->setTextAlignment(ui::TextAlignment::Left);
    l->setTextColor(colour);
    l->setBackgroundColor(ui::Color::clear());
    l->setFont(bold ? ui::Font::boldSystemFont(size) : ui::Font::systemFont(size));
    return l;
}

}  // namespace formlabels
