/*
 * Supplies the title bar, bar buttons, edge line and list rows that information panels share. A
 * panel creates its bar with make and calls layout whenever its width changes. For lists, listCell
 * builds or reuses a cell, showRow fills it, and markRow changes the highlight of a row already on
 * display. These three rely on the same structure: a label with tag 1 and an image view as the
 * background.
 */
#include "Classes/Quote/Info/InfoBar.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace info_bar {

std::shared_ptr<ui::NavigationBar> make(double width, ui::NavigationItem& item, const std::weak_ptr<EGetData>& hub) {
    auto bar = ui::make<ui::NavigationBar>();
    bar->barStyle = screen::colorSet(hub).nzxbarstyle;
    if (bar->barStyle != 0) bar->titleColor = ui::Color::white();
    auto image = ui::make<ui::ImageView>(cg::Rect(0, 0, width, kHeight));
    image->setImage(QorNSExtendedData::QorimageNamed("navibar5.png"));
    image->setTag(kImageTag);
    image->setAlpha(0.5);
    // Keeps the image from taking touches meant for the bar's buttons.
    image->setUserInteractionEnabled(false);
    bar->addSubview(image);
    // The bar gets a pointer to the caller's item, so the item must stay alive as long as the bar
    // uses it.
    bar->pushNavigationItem(&item);
    layout(*bar, width);
    return bar;
}

void layout(ui::NavigationBar& bar, double width) {
    bar.setFrame(cg::Rect(0, 0, width, kHeight));
    // The image is found by its tag and resized along with the bar, so that it keeps covering the
    // full width.
    if (ui::View* image = bar.viewWithTag(kImageTag)) image->setFrame(cg::Rect(0, 0, width, kHeight));
}

ui::BarButtonItemRef button(const char* normal, const char* pressed, ns::Action action) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(cg::Rect(0, 2, 40, 36));
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed(normal));
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed(pressed), ui::StateHighlighted);
    b->addTarget(std::move(action), ui::TouchUpInside);
    return std::make_shared<ui::BarButtonItem>(b);
}

// For a size of 320 by 300 the line runs from (319, 0) to (319, 300). Without a current drawing
// context nothing is drawn.
void drawRightEdge(const cg::Size& size, const ui::Color& color) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    const double x = size.width - 1;
    // A one-point line centred on a whole coordinate would otherwise be blurred across two
    // columns.
    ctx->setShouldAntialias(false);
    ctx->setStrokeColor(color.cgColor());
    ctx->setLineWidth(1);
    ctx->beginPath();
    ctx->moveTo(x, 0);
    ctx->addLineTo(x, size.height);
    ctx->strokePath();
}

ui::TableViewCellRef listCell(ui::TableView& table, const ListCell& look) {
    // A reused cell keeps the look it was built with, so each different look needs its own
    // identifier. Text, colour and highlight are left to showRow.
    if (auto reused = table.dequeueReusableCell(look.identifier)) return reused;
    auto cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, look.identifier);
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    auto mark = ui::make<ui::ImageView>(cg::Rect(0, 0, table.frame().size.width, look.height));
    mark->setTag(3);
    mark->setHighlightedImage(QorNSExtendedData::QorimageNamed(look.highlight));
    cell->backgroundView = mark;
    auto label = ui::make<ui::Label>(look.labelFrame);
    label->setTag(1);
    label->setFont(ui::Font::systemFont(look.fontSize));
    label->setBackgroundColor(ui::Color::clear());
    label->setHighlightedTextColor(look.highlightedText);
    cell->contentView()->addSubview(label);
    return cell;
}

// Expects a cell built like those of listCell, since neither cast is checked. It sets every
// varying part, so nothing remains from the row shown before.
void showRow(ui::TableViewCell& cell, const std::string& text, const ui::Color& color, bool chosen) {
    auto* label = static_cast<ui::Label*>(cell.contentView()->viewWithTag(1));
    label->setText(text);
    label->setTextColor(color);
    label->setHighlighted(chosen);
    static_cast<ui::ImageView*>(cell.backgroundView.get())->setHighlighted(chosen);
}

void markRow(ui::TableView& table, const ui::IndexPath& path, bool on) {
    auto cell = table.cellForRow(path);
    // A row without a cell is skipped; the table's owner must apply the highlight when it next
    // builds that row.
    if (!cell) return;
    cell->setHighlighted(on, false);
    // Checked casts let cells without these parts pass unchanged.
    if (auto* back = dynamic_cast<ui::ImageView*>(cell->backgroundView.get())) back->setHighlighted(on);
    if (auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(1))) label->setHighlighted(on);
}

}  // namespace info_bar
