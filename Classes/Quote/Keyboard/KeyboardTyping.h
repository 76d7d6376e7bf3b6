#pragma once
// The computer's keyboard typing into the stock search field: each typed key goes to the same
// entry the pop-over's keypad feeds, so the field's length limit, the search it starts and the
// page (digits or letters) stay one mechanism. Digits and "." type as the number page, letters as
// the letter page (upper case, as its keys read); Backspace deletes and Return confirms the
// security chosen in the pop-over. Anything else is refused.

#include <memory>
#include <string>

#include "Classes/Quote/Keyboard/qorKeyBoardView.h"
#include "platform/uikit/TextField.h"

class KeyboardTyping : public ui::TextFieldDelegate {
public:
    KeyboardTyping(std::weak_ptr<qorKeyEntryDelegate> entry, std::weak_ptr<qorKeyBoardView> keypad)
        : m_entry(std::move(entry)), m_keypad(std::move(keypad)) {}

    // The field's own text is left to the entry: the typed piece is always refused here.
    bool shouldChangeCharacters(ui::TextField& field, ns::Range range16, const std::string& replacement) override;
    bool shouldReturn(ui::TextField& field) override;

private:
    std::weak_ptr<qorKeyEntryDelegate> m_entry;
    std::weak_ptr<qorKeyBoardView> m_keypad;
};
