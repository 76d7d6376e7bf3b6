/*
 * Decides whether an edit may go into an entry field, and tells the form when the field gains or
 * loses focus. An edit is judged by its result: CheckEditContent builds the text as it would be
 * afterwards, then tests length, command words and the character rule in turn, and the first
 * failure refuses the whole edit. Nothing in these checks changes the field. Focus changes run the
 * platform's handling first, then go to the delegate, or to a redraw of the return key if there is
 * no delegate.
 */
#include "Classes/Tools/KBCustomTextField.h"

#include <algorithm>
#include <array>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

namespace {

// Kept in lower case because IsSqlCommand lowers the text before searching it.
constexpr std::array<std::string_view, 4> kCommandWords{"select", "update", "delete", "insert"};

// Only ASCII counts, so full-width digits and accented letters are refused by the types built on
// these two helpers.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

KBCustomTextField::KBCustomTextField(const cg::Rect& frame) : ui::TextField(frame) { setText(""); }

bool KBCustomTextField::becomeFirstResponder() {
    const bool answer = ui::TextField::becomeFirstResponder();
    // The lock keeps the delegate alive during the call. The hook runs whatever the platform
    // answered, so a delegate cannot take it as proof that focus changed.
    if (auto d = kbDelegate.lock())
        d->keyboardShow(*this);
    else
        modifyKeyView("Return-Key");
    return answer;
}

bool KBCustomTextField::resignFirstResponder() {
    const bool answer = ui::TextField::resignFirstResponder();
    if (auto d = kbDelegate.lock())
        d->keyboardHide(*this);
    else
        modifyKeyView("Return-Key");
    return answer;
}

void KBCustomTextField::SetTextFocus() {
    // The field must already be owned by a shared_ptr, so this cannot be called from a
    // constructor. The callback locks the weak pointer again and does nothing if the field is gone
    // when the timer fires.
    std::weak_ptr<KBCustomTextField> weak = std::static_pointer_cast<KBCustomTextField>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(kFocusDelay, ns::Action(weak.lock(), "becomeFirstResponder", [weak](const ns::Value&) {
                                           if (auto f = weak.lock()) f->becomeFirstResponder();
                                       }),
                                       false);
}

void KBCustomTextField::CloseTextFocus() { resignFirstResponder(); }

bool KBCustomTextField::IsSqlCommand(std::string_view text) {
    const std::string lowered = ns::str::lower(text);
    return std::any_of(kCommandWords.begin(), kCommandWords.end(),
                       [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

bool KBCustomTextField::CheckEditContent(std::string_view inserted, int type, int dotNumber) const {
    // An empty range at the end, counted in UTF-16 units like the candidate text it will index.
    return CheckEditContent(ns::Range{ns::str::length16(text()), 0}, inserted, type, dotNumber);
}

bool KBCustomTextField::CheckEditContent(ns::Range range, std::string_view inserted, int type, int dotNumber) const {
    // Passing deletions before any other test lets the user shorten a text that already breaks a
    // rule, for instance one set by code beyond the limit.
    if (inserted.empty()) return true;
    // The text the edit would leave: the range replaced (a range outside the text is clamped to it).
    std::u16string candidate = ns::str::toUtf16(text());
    const int64_t size = static_cast<int64_t>(candidate.size());
    // Without the clamp, replace would throw for a position past the end. With "12345" and the
    // range (3, 10), the position stays 3 and the length becomes 2, so the insertion follows
    // "123".
    const auto at = static_cast<size_t>(std::clamp<int64_t>(range.location, 0, size));
    const auto length = static_cast<size_t>(std::clamp<int64_t>(range.length, 0, size - static_cast<int64_t>(at)));
    candidate.replace(at, length, ns::str::toUtf16(inserted));
    // An edit that is too long is refused whole, not cut: with a limit of 9, pasting two
    // characters after eight is refused, while replacing one of nine by another passes.
    if (nlimitlen >= 0 && candidate.size() > static_cast<size_t>(nlimitlen)) return false;
    // Testing the whole result catches a word completed key by key: after "selec" a typed "t" is
    // refused.
    if (IsSqlCommand(ns::str::fromUtf16(candidate))) return false;
    return passesType(candidate, type, dotNumber);
}

// The character rules, by input type:
//   1, 5  digits                      2  letters (ASCII)         3  letters or digits
//   4     digits and one "."; no "." with 0 decimals, at most `dotNumber` digits after it (any
//         number when negative)
//   6     letters, digits, "." and "@"
//   7     digits and up to three "."   8  only "*"
//   9     digits, one "-" and one ".", anywhere
//   10    digits and a "." as the second character only, typed after exactly one character; the
//         text is then complete: "5." passes, "5.1" does not
//   0 and any other type: every character.
bool KBCustomTextField::passesType(const std::u16string& c, int type, int dotNumber) const {
    if (type < Digits || type > Quantity) return true;
    int dots = 0, minus = 0;
    long lastDot = -1;
    // The length before the edit, which only the Quantity rule needs; the other rules look at the
    // candidate alone.
    const size_t currentLength = static_cast<size_t>(ns::str::length16(text()));
    for (size_t i = 0; i < c.size(); ++i) {
        const char16_t ch = c[i];
        switch (type) {
            case Digits:
            case ShareCount:
                if (!isDigit(ch)) return false;
                break;
            case Letters:
                if (!isLetter(ch)) return false;
                break;
            case LettersDigits:
                if (!isLetter(ch) && !isDigit(ch)) return false;
                break;
            case Decimal:
                if (ch == u'.') {
                    // Dots already in the field count too, because the loop covers the whole
                    // candidate. With dotNumber 2, "12.34" passes, as its last digit is 2 places
                    // after the dot; "12.345" fails at 3. A negative dotNumber skips the distance
                    // test but still allows just one dot.
                    if (dotNumber == 0 || ++dots > 1) return false;
                    lastDot = static_cast<long>(i);
                } else if (!isDigit(ch)) {
                    return false;
                } else if (lastDot >= 0 && dotNumber > 0 && static_cast<long>(i) - lastDot > dotNumber) {
                    return false;
                }
                break;
            case Mail:
                if (!isLetter(ch) && !isDigit(ch) && ch != u'.' && ch != u'@') return false;
                break;
            case Address:
                if (ch == u'.') {
                    // Only the characters and the number of dots are limited, so half-typed input
                    // can pass; "999." is accepted, and the groups are not checked for range.
                    if (++dots > 3) return false;
                } else if (!isDigit(ch)) {
                    return false;
                }
                break;
            case Stars:
                if (ch != u'*') return false;
                break;
            case Signed:
                if (ch == u'.') {
                    if (++dots > 1) return false;
                } else if (ch == u'-') {
                    if (++minus > 1) return false;
                } else if (!isDigit(ch)) {
                    return false;
                }
                break;
            case Quantity:
                if (ch == u'.') {
                    // Typing "." after "5" passes: the old length is 1 and the dot is at index 1.
                    // Pasting "5." into an empty field fails because the old length is 0.
                    if (currentLength != 1 || i != 1) return false;
                    return c.size() == 2;
                }
                if (!isDigit(ch)) return false;
                break;
        }
    }
    return true;
}

ui::View* KBCustomTextField::findKeyView(const std::string& name) const {
    const auto windows = ui::Application::shared().windows();
    // The search covers only the second window in the application's list; with fewer than two
    // there is nothing to search and callers get null.
    if (windows.size() < 2) return nullptr;
    return findKeyView(name, *windows[1]);
}

ui::View* KBCustomTextField::findKeyView(const std::string& name, ui::View& in) {
    for (const auto& sub : in.subviews()) {
        if (sub->className() == "UIKBKeyView") {
            // Depth first, in subview order; an empty name accepts the first key view met. The
            // search does not go inside a key view, and the returned pointer is not owning, so it
            // should not be kept beyond the life of the view tree.
            if (name.empty() || sub->displayedText() == name) return sub.get();
        } else if (ui::View* found = findKeyView(name, *sub)) {
            return found;
        }
    }
    return nullptr;
}

ui::View* KBCustomTextField::modifyKeyView(const std::string& name) const {
    ui::View* key = findKeyView(name);
    // Only asks for a redraw; the null from a failed search is handed on to the caller.
    if (key) key->setNeedsDisplay();
    return key;
}

void KBReturnKeyDelegate::keyboardShow(KBCustomTextField& field) { field.addCustomButton(kReturnKey, "确定"); }

void KBReturnKeyDelegate::keyboardHide(KBCustomTextField& field) { field.delCustomButton(kReturnKey); }
