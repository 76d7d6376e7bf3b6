/*
 * Implements alerts and action sheets as views that hold their button titles in one list, whose
 * positions are the indexes delegates receive. An alert goes from shown to answered once: show()
 * places it in the application, and either press() or dismiss() ends in finish(), which makes the
 * callbacks. Measuring, drawing and hit-testing share the same text sizes and button rectangles,
 * so they agree at any box size. Both classes use shared_from_this(), so they must be owned by a
 * shared pointer before they are shown.
 */
#include "platform/uikit/AlertView.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Loop.h"

namespace ui {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> d,
                     std::string cancel, std::vector<std::string> others)
    : delegate(std::move(d)), title_(std::move(title)), message_(std::move(message)) {
    // Without a cancel title cancelIndex_ stays -1, the other buttons start at 0 and none is drawn
    // bold.
    if (!cancel.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancel));
    }
    for (std::string& o : others) buttons_.push_back(std::move(o));
    titleLabel_ = std::make_shared<Label>();
    messageLabel_ = std::make_shared<Label>();
    // The platform centres an alert's texts; a form may recolour or realign them before it appears.
    titleLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setTextAlignment(TextAlignment::Center);
}

std::string AlertView::buttonTitle(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

// Appends, so the indexes already handed out stay valid.
int AlertView::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

namespace {

constexpr double kWidth = 270, kSide = 16, kTop = 20, kGap = 6, kBottom = 20, kButton = 44;

// Two buttons share one row of 44; any other count is stacked, so three take 132.
double buttonsHeight(int count) { return count == 2 ? kButton : kButton * count; }

}  // namespace

// The fonts must stay the same as in renderContent, or the text would be wrapped differently from
// the space measured for it. A width under 32, the two side margins, is clamped to an inner width
// of 0.
AlertView::TextSizes AlertView::textSizes(double width) const {
    const double inner = std::max(0.0, width - 2 * kSide);
    return {sizeWithFont(title_, Font::boldSystemFont(17), {inner, 0}),
            sizeWithFont(message_, Font::systemFont(14), {inner, 0})};
}

cg::Size AlertView::preferredSize() const { return preferredSize(kWidth); }

// For a title 20 high, a message 17 high and two buttons: 20 + 20 + 6 + 17 + 20 + 44 = 127.
cg::Size AlertView::preferredSize(double width) const {
    const TextSizes t = textSizes(width);
    return {width, kTop + t.title.height + kGap + t.message.height + kBottom + buttonsHeight(numberOfButtons())};
}

void AlertView::show() {
    if (shown_) return;
    shown_ = true;
    // The labels get their text only now, so a title set before show() reaches them. Drawing uses
    // title_ and message_ directly and takes only colour and alignment from the labels.
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    Application& app = Application::shared();
    const cg::Rect screen = app.alertContainer().bounds();
    const cg::Size s = preferredSize();
    setFrame(cg::Rect(screen.midX() - s.width / 2, screen.midY() - s.height / 2, s.width, s.height));
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    app.showAlert(self);
    // A weak reference, so the queued call does not keep alive an alert that has gone by the next
    // turn.
    std::weak_ptr<AlertView> weak = self;
    detail::nextTurn([weak] {
        auto a = weak.lock();
        if (!a || a->answered_) return;
        // The delegate is locked anew for each callback, because the first one may release it.
        if (auto d = a->delegate.lock()) d->willPresentAlertView(*a);
        if (auto d = a->delegate.lock()) d->didPresentAlertView(*a);
        const int scripted = Application::shared().takeScriptedAnswer();
        // A callback above may have answered the alert already, hence the second check. A negative
        // value means that no answer was scripted.
        if (scripted >= 0 && !a->answered_) a->press(scripted);
    });
}

void AlertView::finish(int index, bool pressed) {
    if (answered_) return;
    // Set before any callback, so a delegate that presses or dismisses again from inside one
    // returns at once, and answeredIndex() is already right there. willDismiss still finds the
    // alert in its superview; didDismiss does not.
    answered_ = true;
    answeredIndex_ = index;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());   // alive through the calls
    if (pressed)
        if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
    if (auto d = delegate.lock()) d->willDismiss(*this, index);
    removeFromSuperview();
    if (auto d = delegate.lock()) d->didDismiss(*this, index);
}

void AlertView::press(int index) {
    if (!visible()) return;
    finish(index, true);
}

// Differs from press() in that clickedButtonAtIndex is not sent. A second call after an answer is
// stopped in finish().
void AlertView::dismiss(int index, bool) {
    if (!shown_) return;
    finish(index, false);
}

void AlertView::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    ctx.saveGState();
    ctx.setFillColor(Color::white(0.97).cgColor());
    ctx.fillRect(b);
    ctx.setStrokeColor(Color::white(0.6).cgColor());
    ctx.strokeRect(b.insetBy(0.5, 0.5));
    const Font titleFont = Font::boldSystemFont(17), messageFont = Font::systemFont(14);
    const double inner = b.width() - 2 * kSide;
    const TextSizes t = textSizes(b.width());
    // A box made taller than its text (a form's wider layout) shares the extra height above and
    // below the message, so the text is never left over an empty band.
    const double messageTop = kTop + t.title.height + kGap;
    // The height between title and buttons. With title 20, message 17, two buttons and a box 200
    // high, the buttons start at 156 and messageTop is 46, so room is 156 - 20 - 46 = 90 and the
    // message moves down by 36.5. At the preferred height the shift is 0.
    const double room = std::max(t.message.height, buttonRect(0).y() - kBottom - messageTop);
    paintText(ctx, title_, cg::Rect(kSide, kTop, inner, t.title.height), titleFont, titleLabel_->textColor(),
              titleLabel_->textAlignment(), 0, LineBreakMode::WordWrap);
    paintText(ctx, message_, cg::Rect(kSide, messageTop + (room - t.message.height) / 2, inner, t.message.height),
              messageFont, messageLabel_->textColor(), messageLabel_->textAlignment(), 0, LineBreakMode::WordWrap);
    ctx.setStrokeColor(Color::white(0.75).cgColor());
    ctx.setLineWidth(1);
    const Color blue(0, 122.0 / 255, 1);
    for (int i = 0; i < numberOfButtons(); ++i) {
        const cg::Rect r = buttonRect(i);
        ctx.strokeRect(r);
        paintText(ctx, buttons_[i], r, i == cancelIndex_ ? Font::boldSystemFont(17) : Font::systemFont(17), blue,
                  TextAlignment::Center, 1, LineBreakMode::TruncateMiddle);
    }
    ctx.restoreGState();
}

// Buttons: side by side when there are two, stacked otherwise, along the bottom of the box (a box
// grown by its form moves them down with its edge), never over the title and message.
cg::Rect AlertView::buttonRect(int index) const {
    const cg::Rect b = bounds();
    const TextSizes t = textSizes(b.width());
    const double under = kTop + t.title.height + kGap + t.message.height + kBottom;
    // The larger value wins: the bottom edge in a tall box, the end of the text in one too short,
    // where the buttons then run past the box.
    const double top = std::max(under, b.height() - buttonsHeight(numberOfButtons()));
    if (numberOfButtons() == 2) return cg::Rect(index * b.width() / 2, top, b.width() / 2, kButton);
    return cg::Rect(0, top + kButton * index, b.width(), kButton);
}

int AlertView::buttonAt(cg::Point p) const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (buttonRect(i).contains(p)) return i;
    return -1;
}

// ---- action sheet ----

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> d, std::string cancel,
                         std::string destructive, std::vector<std::string> others)
    : delegate(std::move(d)), title_(std::move(title)) {
    // With others A and B, a destructive and a cancel title, the indexes are 0, 1, 2 and 3;
    // without the destructive one, cancel becomes 2. Each index is read from the list size just
    // before its title is appended.
    for (std::string& o : others) buttons_.push_back(std::move(o));
    if (!destructive.empty()) {
        destructiveIndex_ = static_cast<int>(buttons_.size());
        buttons_.push_back(std::move(destructive));
    }
    if (!cancel.empty()) {
        cancelIndex_ = static_cast<int>(buttons_.size());
        buttons_.push_back(std::move(cancel));
    }
}

std::string ActionSheet::buttonTitle(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

// The view passed in is not used: the application decides where the sheet goes. Later calls do
// nothing, even after an answer.
void ActionSheet::showInView(View*) {
    if (shown_) return;
    shown_ = true;
    Application::shared().showActionSheet(std::static_pointer_cast<ActionSheet>(shared_from_this()));
}

void ActionSheet::press(int index) {
    if (!visible()) return;
    // Marked before the delegate is called, so a press from inside the callback is ignored; `self`
    // keeps the sheet alive until the callback returns.
    answered_ = true;
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
}

}  // namespace ui
