/*
 * Draws a bordered panel that shows its own class name and keeps a log of calls, and builds on it
 * a working notice panel with title, link line, rich text and one or two buttons. The factory
 * creates the labels; the setters store each value and push it into its label; buttons are made
 * only by SetButtonInfo. A tap runs through press, which removes the panel, logs the answer and
 * tells the delegate. Frames are worked out again in each layout pass, so a change of button count
 * needs one.
 */
#include "Classes/Shell/MainScreen/MainScreenPlaceholders.h"

#include "Classes/Net/EGetData.h"

#include <algorithm>

namespace placeholder {

namespace {

std::shared_ptr<ui::Label> titleLabel(const std::string& text, double size) {
    auto l = ui::make<ui::Label>(cg::Rect());
    l->setText(text);
    l->setTextColor(ui::Color(0.62, 0.67, 0.75));
    l->setFont(ui::Font::systemFont(size));
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setBackgroundColor(ui::Color::clear());
    l->setNumberOfLines(2);
    return l;
}

}  // namespace

Panel::Panel(std::string className, std::string title, const cg::Rect& frame)
    : ui::View(frame), m_className(std::move(className)) {
    setBackgroundColor(ui::Color(0.07, 0.09, 0.13));
    layer().borderColor = ui::Color(0.2, 0.25, 0.33);
    layer().borderWidth = 1;
    m_title = titleLabel(title + "\n" + m_className + "（待建）", 18);
    addSubview(m_title);
}

// Centres a 60-point band vertically: a 400-point panel puts it at y 170. Panels lower than 60
// points would give a negative y, so it is held at 0.
void Panel::layoutSubviews() {
    const cg::Rect b = bounds();
    m_title->setFrame(cg::Rect(0, std::max(0.0, b.size.height / 2 - 30), b.size.width, 60));
}

bool Panel::called(const std::string& call) const {
    return std::find(m_calls.begin(), m_calls.end(), call) != m_calls.end();
}


ETWltpview::ETWltpview(const cg::Rect& frame) : Panel("ETWltpview", "", frame) {}

// Finishes what the constructor leaves out: until this has run the labels are null, which is why
// the setters and the layout test them. No buttons exist yet either.
std::shared_ptr<ETWltpview> ETWltpview::initWithFram(const cg::Rect& frame, int32_t leftBlank, int32_t width,
                                                     const std::string& title) {
    auto v = ui::make<ETWltpview>(frame);
    v->setBackgroundColor(ui::Color::white());
    v->layer().borderWidth = 0;
    v->leftBlank = leftBlank;
    v->width = width;
    v->titleLabel = ui::make<ui::Label>(cg::Rect());
    v->titleLabel->setFont(ui::Font::named("Arial", 23).value_or(ui::Font::boldSystemFont(23)));
    v->titleLabel->setTextAlignment(ui::TextAlignment::Center);
    v->titleLabel->setTextColor(ui::Color::black());
    v->titleLabel->setBackgroundColor(ui::Color(0.88, 0.9, 0.94));
    v->linkLabel = ui::make<ui::Label>(cg::Rect());
    v->linkLabel->setTextColor(ui::Color::blue());
    v->linkLabel->setFont(ui::Font::systemFont(15));
    v->contentLabel = ui::make<ui::RichLabel>(cg::Rect());
    v->contentLabel->setFont(ui::Font::systemFont(16));
    for (const ui::ViewRef& child : std::initializer_list<ui::ViewRef>{v->titleLabel, v->linkLabel, v->contentLabel})
        v->addSubview(child);
    // Goes through the setter so that the stored title and the label agree; it must follow the
    // creation of the label.
    v->SetTitle(title);
    v->placeholderTitle()->setFont(ui::Font::systemFont(10));
    v->placeholderTitle()->setText("ETWltpview（待建）");
    return v;
}

// Replaces any earlier buttons, so it can be called again with other captions. Only a count of
// exactly 2 adds the cancelling button; any other value leaves the confirming one alone. Needs a
// panel already held by a shared_ptr, because of shared_from_this.
void ETWltpview::SetButtonInfo(int32_t count, const std::string& name1, const std::string& name2) {
    buttonCount = count;
    for (auto* b : {&confirmButton, &cancelButton})
        if (*b) {
            (*b)->removeFromSuperview();
            b->reset();
        }
    auto self = std::static_pointer_cast<ETWltpview>(shared_from_this());
    auto make = [&](const std::string& caption, int tag, bool confirm) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setTitle(caption);
        b->setTitleColor(ui::Color::black());
        b->setBackgroundColor(ui::Color(0.85, 0.87, 0.9));
        b->setTag(tag);
        // The handler captures the panel weakly: a strong capture would make a cycle from panel to
        // button to handler and back.
        std::weak_ptr<ETWltpview> weak = self;
        b->addTarget(ns::Action(self, confirm ? "onConfirm" : "onCancel",
                                [weak, confirm](const ns::Value&) {
                                    if (auto v = weak.lock()) v->press(confirm);
                                }),
                     ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    confirmButton = make(name1, kConfirmTag, true);
    if (count == 2) cancelButton = make(name2, kCancelTag, false);
    setNeedsLayout();
}

void ETWltpview::Setcontent(const std::string& text) {
    content = text;
    if (contentLabel) contentLabel->setText(text);
}

void ETWltpview::SetLinkInfo(const std::string& caption, const std::string& address) {
    linkCaption = caption;
    linkAddress = address;
    if (linkLabel) linkLabel->setText(caption);
}

void ETWltpview::SetTitle(const std::string& text) {
    title = text;
    if (titleLabel) titleLabel->setText(text);
}

void ETWltpview::layoutSubviews() {
    Panel::layoutSubviews();
    const cg::Rect b = bounds();
    // A positive width sets the text column, otherwise the bounds do. With leftBlank 10 and width
    // 400 the link and content start at x 15 and are 400 - 20 - 10 = 370 wide.
    const double w = width > 0 ? width : b.size.width;
    if (titleLabel) titleLabel->setFrame(cg::Rect(0, 0, b.size.width, 40));
    if (linkLabel) linkLabel->setFrame(cg::Rect(leftBlank + 5, 44, w - 2 * leftBlank - 10, 24));
    if (contentLabel) contentLabel->setFrame(cg::Rect(leftBlank + 5, 70, w - 2 * leftBlank - 10, b.size.height - 130));
    // The content ends 60 points above the bottom, which leaves 8 points before the buttons. Two
    // buttons sit 20 points either side of the centre, a single one on it.
    const double y = b.size.height - 52;
    if (confirmButton && cancelButton) {
        confirmButton->setFrame(cg::Rect(b.size.width / 2 - 130, y, 110, 40));
        cancelButton->setFrame(cg::Rect(b.size.width / 2 + 20, y, 110, 40));
    } else if (confirmButton) {
        confirmButton->setFrame(cg::Rect(b.size.width / 2 - 55, y, 110, 40));
    }
    placeholderTitle()->setFrame(cg::Rect(b.size.width - 130, b.size.height - 14, 126, 12));
}

void ETWltpview::press(bool confirm) {
    // The superview may hold the last reference, so this one keeps the panel alive until the
    // delegate has been told.
    auto keep = shared_from_this();
    removeFromSuperview();
    note(confirm ? "confirm" : "cancel");
    if (auto d = mywltpDelegate.lock()) d->OnWltpAction(confirm, nriskflag);
}

}  // namespace placeholder
