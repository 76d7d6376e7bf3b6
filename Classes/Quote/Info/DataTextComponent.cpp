/*
 * Shows a title bar over a read-only text and passes the two button presses to a weakly held host.
 * make builds the parts and then calls setFrame to place them; setTheText later changes title and
 * body together. The hub supplies the colours and the trade login state that the buttons look at.
 */
#include "Classes/Quote/Info/DataTextComponent.h"

#include "Classes/Quote/Info/InfoBar.h"
#include "Classes/Tools/ScreenSession.h"

std::shared_ptr<DataTextComponent> DataTextComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataTextComponent>(frame);
    auto self = v;
    v->eGetData = std::move(hub);
    v->setBackgroundColor(ui::Color(0.91, 0.922, 0.949));
    v->navItem.title = kTitle;
    v->navItem.leftBarButtonItem =
        info_bar::button("max.png", "max_press.png", ns::Action::method(self, "fullClick", &DataTextComponent::fullClick));
    v->navItem.rightBarButtonItem = info_bar::button(
        "close.png", "close_press.png", ns::Action::method(self, "cancelClick", &DataTextComponent::cancelClick));
    // The bar receives the address of navItem, so the item is a member and its buttons are set
    // beforehand.
    v->navBar = info_bar::make(frame.size.width - 1, v->navItem, v->eGetData);
    v->textView = ui::make<ui::TextView>();
    v->textView->editable = false;
    v->textView->setFont(ui::Font::systemFont(15));
    v->textView->setBackgroundColor(screen::color(v->eGetData, &tagEMBCLRCFG::ZX_BackColor));
    v->textView->textColor = screen::color(v->eGetData, &tagEMBCLRCFG::ZX_TxtColor);
    v->addSubview(v->textView);
    v->addSubview(v->navBar);
    v->setFrame(frame);
    return v;
}

void DataTextComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    m_rect = frame;
    // make creates the text view after the bar, so this one test covers both.
    if (!textView) return;
    const double W = frame.size.width, H = frame.size.height;
    info_bar::layout(*navBar, W - 1);
    // With a width of 320, bar and text are 319 wide, which keeps the last column free for the
    // line from drawRect.
    textView->setFrame(cg::Rect(0, info_bar::kHeight, W - 1, H - info_bar::kHeight));
    setNeedsDisplay();
}

void DataTextComponent::setTheText(const std::optional<std::string>& text, const std::optional<std::string>& title,
                                   const std::optional<std::string>& time) {
    // A text that is present but empty still counts as a text; only a missing one selects the
    // status form.
    if (text) {
        navItem.title = title.value_or("");
        textView->setText(time.value_or("") + "\r" + *text);
    } else {
        navItem.title = kTitle;
        textView->setText(title.value_or(""));
    }
    // The title was changed in the item and not through the bar, so the bar must be told to
    // redraw.
    navBar->setNeedsDisplay();
}

// Does nothing unless the hub is alive, trading is logged in and client information exists.
void DataTextComponent::stampTradeActivity() {
    auto hub = eGetData.lock();
    if (hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
}

void DataTextComponent::fullClick() {
    stampTradeActivity();
    if (auto d = theDelegate.lock()) d->fullTextView(textView->text());
}

void DataTextComponent::cancelClick() {
    if (auto d = theDelegate.lock()) d->hideTextView();
    stampTradeActivity();
}

void DataTextComponent::drawRect(const cg::Rect&) {
    info_bar::drawRightEdge(frame().size, screen::color(eGetData, &tagEMBCLRCFG::Mine_SepLinecolor));
}
