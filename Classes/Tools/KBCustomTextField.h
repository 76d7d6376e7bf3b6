#pragma once
// The text field of every entry form: a length limit, a character check by input type and the
// refusal of any text holding one of four database command words, plus focus notices to the
// form. The field shows no message of its own: the form calls CheckEditContent from its
// shouldChangeCharacters handler and returns the answer, so a refused key or paste never appears.
//
// The command-word refusal is what users of the forms see; it protects nothing, and no code of
// ours relies on it (SQL is only ever built with bound parameters).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Range.h"
#include "platform/uikit/TextField.h"

class KBCustomTextField;

// The focus hooks a form implements (kbDelegate).
class KBCustomTextFieldDelegate {
public:
    virtual ~KBCustomTextFieldDelegate() = default;
    virtual void keyboardShow(KBCustomTextField& field) { (void)field; }
    virtual void keyboardHide(KBCustomTextField& field) { (void)field; }
};

// The delegate of fields whose number pad carries a "确定" key ("Return-Key") while it is up; the
// key answers like the return key.
class KBReturnKeyDelegate : public KBCustomTextFieldDelegate {
public:
    static constexpr const char* kReturnKey = "Return-Key";
    void keyboardShow(KBCustomTextField& field) override;
    void keyboardHide(KBCustomTextField& field) override;
};

class KBCustomTextField : public ui::TextField {
public:
    // Input types of CheckEditContent.
    enum Type : int {
        Any = 0, Digits = 1, Letters = 2, LettersDigits = 3, Decimal = 4, ShareCount = 5, Mail = 6,
        Address = 7, Stars = 8, Signed = 9, Quantity = 10,
    };
    static constexpr int16_t kDefaultLimit = 9;
    static constexpr double kFocusDelay = 0.5;

    explicit KBCustomTextField(const cg::Rect& frame = {});
    std::string className() const override { return "KBCustomTextField"; }

    std::weak_ptr<KBCustomTextFieldDelegate> kbDelegate;
    // Longest text after an edit, in UTF-16 units; a negative limit never refuses.
    int16_t nlimitlen = kDefaultLimit;

    // The platform's focus change, then keyboardShow/keyboardHide to the form; the platform's answer.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Focus half a second later (a one-shot timer), or at once out of focus.
    void SetTextFocus();
    void CloseTextFocus();

    // The edit check for typing `inserted` at `range` (UTF-16 units of the current text): a
    // deletion passes; the text after the edit must fit the limit, hold no command word and pass
    // the rule of `type` (see the table in the source); `dotNumber` is the decimal count of type 4.
    bool CheckEditContent(ns::Range range, std::string_view inserted, int type, int dotNumber) const;
    // The same for typing at the end of the text.
    bool CheckEditContent(std::string_view inserted, int type, int dotNumber) const;
    // Whether the text holds "select", "update", "delete" or "insert" in any case, also inside a
    // longer word.
    static bool IsSqlCommand(std::string_view text);

    // The system keyboard's key views: there is no keyboard window here, so these find nothing;
    // kept because the forms call them.
    ui::View* findKeyView(const std::string& name) const;
    static ui::View* findKeyView(const std::string& name, ui::View& in);
    ui::View* modifyKeyView(const std::string& name) const;
    void addCustomButton(const std::string&, const std::string&) {}
    void delCustomButton(const std::string&) {}

private:
    // Whether the text after the edit passes the rule of `type`.
    bool passesType(const std::u16string& candidate, int type, int dotNumber) const;
};
