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
    if (!cancel.empty()) {
        cancelIndex_ = 0;
        buttons_.push_back(std::move(cancel));
    }
    for (std::string& o : others) buttons_.push_back(std::move(o));
    titleLabel_ = std::make_shared<Label>();
    messageLabel_ = std::make_shared<Label>();
}

std::string AlertView::buttonTitle(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttons_[index] : std::string();
}

int AlertView::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    return numberOfButtons() - 1;
}

cg::Size AlertView::preferredSize() const {
    const Font titleFont = Font::boldSystemFont(17), messageFont = Font::systemFont(14);
    const double width = 270, inner = width - 32;
    const cg::Size t = sizeWithFont(title_, titleFont, {inner, 0});
    const cg::Size m = sizeWithFont(message_, messageFont, {inner, 0});
    const double buttons = numberOfButtons() == 2 ? 44 : 44.0 * numberOfButtons();
    return {width, 20 + t.height + 6 + m.height + 20 + buttons};
}

void AlertView::show() {
    if (shown_) return;
    shown_ = true;
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    Application& app = Application::shared();
    const cg::Rect screen = app.alertContainer().bounds();
    const cg::Size s = preferredSize();
    setFrame(cg::Rect(screen.midX() - s.width / 2, screen.midY() - s.height / 2, s.width, s.height));
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    app.showAlert(self);
    std::weak_ptr<AlertView> weak = self;
    detail::nextTurn([weak] {
        auto a = weak.lock();
        if (!a || a->answered_) return;
        if (auto d = a->delegate.lock()) d->willPresentAlertView(*a);
        if (auto d = a->delegate.lock()) d->didPresentAlertView(*a);
        const int scripted = Application::shared().takeScriptedAnswer();
        if (scripted >= 0 && !a->answered_) a->press(scripted);
    });
}

void AlertView::finish(int index, bool pressed) {
    if (answered_) return;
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
    const double inner = b.width() - 32;
    const cg::Size t = sizeWithFont(title_, titleFont, {inner, 0});
    const cg::Size m = sizeWithFont(message_, messageFont, {inner, 0});
    paintText(ctx, title_, cg::Rect(16, 20, inner, t.height), titleFont, Color::black(), TextAlignment::Center, 0,
              LineBreakMode::WordWrap);
    paintText(ctx, message_, cg::Rect(16, 26 + t.height, inner, m.height), messageFont, Color::black(),
              TextAlignment::Center, 0, LineBreakMode::WordWrap);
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

// Buttons: side by side when there are two, stacked otherwise, below the title and message.
cg::Rect AlertView::buttonRect(int index) const {
    const cg::Rect b = bounds();
    const double inner = b.width() - 32;
    const double top = 46 + sizeWithFont(title_, Font::boldSystemFont(17), {inner, 0}).height +
                       sizeWithFont(message_, Font::systemFont(14), {inner, 0}).height;
    if (numberOfButtons() == 2) return cg::Rect(index * b.width() / 2, top, b.width() / 2, 44);
    return cg::Rect(0, top + 44.0 * index, b.width(), 44);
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

void ActionSheet::showInView(View*) {
    if (shown_) return;
    shown_ = true;
    Application::shared().showActionSheet(std::static_pointer_cast<ActionSheet>(shared_from_this()));
}

void ActionSheet::press(int index) {
    if (!visible()) return;
    answered_ = true;
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
}

}  // namespace ui
