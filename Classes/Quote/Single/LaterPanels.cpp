/*
 * Builds the news text panel and the info-mine panel in the hub's colours. The text panel stacks a
 * centred title, a time line and a read-only body: its factory makes and adds the parts, then lays
 * them out through setFrame, and setTheText later replaces all three texts together. The info-mine
 * panel gets only its background here.
 */
#include "Classes/Quote/Single/LaterPanels.h"

#include "Classes/Tools/ScreenSession.h"

std::shared_ptr<DataTextComponent> DataTextComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataTextComponent>(frame);
    v->setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::ZX_BackColor));
    v->titleLabel = ui::make<ui::Label>();
    v->titleLabel->setFont(ui::Font::boldSystemFont(17));
    v->titleLabel->setTextAlignment(ui::TextAlignment::Center);
    v->timeLabel = ui::make<ui::Label>();
    v->timeLabel->setFont(ui::Font::systemFont(13));
    v->timeLabel->setTextAlignment(ui::TextAlignment::Center);
    v->textView = ui::make<ui::TextView>();
    v->textView->editable = false;
    v->textView->setFont(ui::Font::systemFont(16));
    v->textView->setBackgroundColor(ui::Color::clear());
    const ui::Color text = screen::color(hub, &tagEMBCLRCFG::ZX_TxtColor);
    v->titleLabel->setTextColor(text);
    v->timeLabel->setTextColor(text);
    v->textView->textColor = text;
    for (const ui::ViewRef& part : {ui::ViewRef(v->titleLabel), ui::ViewRef(v->timeLabel), ui::ViewRef(v->textView)})
        v->addSubview(part);
    // The constructor took the frame before the labels existed, so it is set again here to give
    // them their first layout.
    v->setFrame(frame);
    return v;
}

void DataTextComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Until make has created the labels there is nothing to lay out, and only the view's own frame
    // changes.
    if (!titleLabel) return;
    const double W = frame.size.width, H = frame.size.height;
    titleLabel->setFrame(cg::Rect(0, 2, W, 26));
    timeLabel->setFrame(cg::Rect(0, 28, W, 18));
    textView->setFrame(cg::Rect(0, 48, W, H - 48));
}

void DataTextComponent::setTheText(const std::optional<std::string>& text, const std::optional<std::string>& title,
                                   const std::optional<std::string>& time) {
    // A missing part is written as empty text, so nothing of the previous item stays.
    titleLabel->setText(title.value_or(""));
    timeLabel->setText(time.value_or(""));
    textView->setText(text.value_or(""));
}

std::shared_ptr<DataMineComponent> DataMineComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataMineComponent>(frame);
    v->setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::Mine_TableBackColor));
    return v;
}
