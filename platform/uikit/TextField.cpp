/*
 * Takes a one-line text field through gaining and losing focus, editing and painting. The
 * user-level calls first ask the delegate, if one is alive, and return false on a refusal; after
 * that they change the text where there is something to change, mark the view for drawing and send
 * a control event. The text is held as UTF-8 bytes while the delegate is given ranges in UTF-16
 * units, so edits convert before asking.
 */
#include "platform/uikit/TextField.h"

#include "platform/foundation/Strings.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Label.h"

namespace ui {

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Delegate and action code below may drop the last outside reference to this field; the local
    // one keeps it alive until the method returns.
    auto hold = shared_from_this();
    if (auto d = delegate.lock(); d && !d->shouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // The delegate is locked afresh, since the calls above may have released it, and it hears of
    // editing once focus has really been taken.
    if (auto d = delegate.lock()) d->didBeginEditing(*this);
    sendActionsForControlEvents(EditingDidBegin);
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto hold = shared_from_this();
    if (auto d = delegate.lock(); d && !d->shouldEndEditing(*this)) return false;
    Control::resignFirstResponder();
    if (auto d = delegate.lock()) d->didEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    setNeedsDisplay();
    return true;
}

bool TextField::insertText(const std::string& piece) {
    if (!isEnabled()) return false;
    const ns::Range end{ns::str::length16(text_), 0};
    if (auto d = delegate.lock(); d && !d->shouldChangeCharacters(*this, end, piece)) return false;
    text_ += piece;
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    return true;
}

bool TextField::deleteBackward() {
    if (!isEnabled() || text_.empty()) return false;
    // The last character: one code point, two UTF-16 units outside the basic plane.
    size_t start = text_.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
    // For "a" followed by a four-byte emoji, start walks back from 4 to 1, units is 2 and the full
    // length is 3, so the delegate is asked about the range {1, 2}.
    const int64_t units = ns::str::length16(std::string_view(text_).substr(start));
    const ns::Range last{ns::str::length16(text_) - units, units};
    if (auto d = delegate.lock(); d && !d->shouldChangeCharacters(*this, last, "")) return false;
    text_.erase(start);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    return true;
}

bool TextField::clearButton() {
    if (auto d = delegate.lock(); d && !d->shouldClear(*this)) return false;
    text_.clear();
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    return true;
}

bool TextField::returnKey() {
    if (auto d = delegate.lock(); d && !d->shouldReturn(*this)) return false;
    sendActionsForControlEvents(EditingDidEndOnExit);
    return true;
}

void TextField::touchesEnded(const Touches& touches, const Event& event) {
    Control::touchesEnded(touches, event);
    // Lifting the first touch outside the bounds leaves the focus alone.
    if (isEnabled() && !touches.empty() && bounds().contains(touches.front()->locationInView(this)))
        becomeFirstResponder();
}

void TextField::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    ctx.saveGState();
    if (borderStyle == BorderStyle::RoundedRect || borderStyle == BorderStyle::Bezel) {
        ctx.setFillColor(Color::white().cgColor());
        ctx.fillRect(b);
    }
    if (borderStyle != BorderStyle::None) {
        ctx.setStrokeColor(Color::white(borderStyle == BorderStyle::Line ? 0 : 0.75).cgColor());
        // A stroke straddles its path, so the half-point inset keeps a one-point line within the
        // bounds.
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
    const cg::Rect inner = b.insetBy(borderStyle == BorderStyle::None ? 0 : 6, 0);
    std::string shown = text_;
    if (secureTextEntry) {
        shown.clear();
        // One bullet stands for each UTF-16 unit, so a character outside the basic plane shows as
        // two.
        for (int64_t i = 0, n = ns::str::length16(text_); i < n; ++i) shown += "\u2022";
    }
    // Typed text loses its head when too long, which keeps the end, where insertText adds, in
    // sight.
    if (shown.empty())
        paintText(ctx, placeholder, inner, font, Color::white(0.7), textAlignment, 1, LineBreakMode::TruncateTail);
    else
        paintText(ctx, shown, inner, font, textColor, textAlignment, 1, LineBreakMode::TruncateHead);
    ctx.restoreGState();
}

}  // namespace ui
