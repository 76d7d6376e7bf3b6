// UITextField with its delegate checks. No keyboard is shown; text arrives through the user-level
// calls (insertText, deleteBackward, clearButton, returnKey) that a person's keys and the harness
// make. Each inserted piece asks shouldChangeCharacters with the range at the end of the text
// (UTF-16 units, length 0); text set from code asks nothing.
#pragma once

#include "platform/foundation/Range.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/Font.h"

namespace ui {

class TextField;

struct TextFieldDelegate {
    virtual ~TextFieldDelegate() = default;
    virtual bool shouldBeginEditing(TextField&) { return true; }
    virtual void didBeginEditing(TextField&) {}
    virtual bool shouldEndEditing(TextField&) { return true; }
    virtual void didEndEditing(TextField&) {}
    virtual bool shouldChangeCharacters(TextField&, ns::Range range16, const std::string& replacement) {
        (void)range16; (void)replacement;
        return true;
    }
    virtual bool shouldClear(TextField&) { return true; }
    virtual bool shouldReturn(TextField&) { return true; }
};

class TextField : public Control {
public:
    enum class BorderStyle : int { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };
    enum class ViewMode : int { Never = 0, WhileEditing = 1, UnlessEditing = 2, Always = 3 };

    TextField() = default;
    explicit TextField(const cg::Rect& frame) : Control(frame) {}
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); setNeedsDisplay(); }   // asks nothing
    std::string placeholder;
    Font font = Font::systemFont(17);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    BorderStyle borderStyle = BorderStyle::None;
    // The keyboard a field asks for.
    static constexpr int kKeyboardDefault = 0, kKeyboardNumbersAndPunctuation = 2, kKeyboardNumberPad = 4,
                         kKeyboardEmail = 7;
    int keyboardType = kKeyboardDefault;
    int returnKeyType = 0;      // 9 done
    bool secureTextEntry = false;
    ViewMode clearButtonMode = ViewMode::Never;
    int autocorrectionType = 0; // 0 default, 1 no, 2 yes
    int autocapitalizationType = 0;
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    ViewRef leftView, rightView;
    std::weak_ptr<TextFieldDelegate> delegate;

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    // shouldBeginEditing, then focus, didBeginEditing and EditingDidBegin.
    bool becomeFirstResponder() override;
    // shouldEndEditing, then resign, didEndEditing and EditingDidEnd.
    bool resignFirstResponder() override;
    bool isEditing() const { return isFirstResponder(); }

    // ---- a person's keys (and the harness) ----
    bool insertText(const std::string& piece);   // false when the delegate refused it
    bool deleteBackward();
    bool clearButton();
    bool returnKey();

    void touchesEnded(const Touches& touches, const Event& event) override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override { return text_; }

private:
    std::string text_;
};

}  // namespace ui
