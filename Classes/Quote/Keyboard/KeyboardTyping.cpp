/*
 * Turns text-field edits and Return into calls on a weakly held key entry, and answers false each
 * time so the field itself applies nothing.
 */
#include "Classes/Quote/Keyboard/KeyboardTyping.h"

bool KeyboardTyping::shouldChangeCharacters(ui::TextField&, ns::Range, const std::string& replacement) {
    auto entry = m_entry.lock();
    if (!entry) return false;
    if (replacement.empty()) {
        entry->DeleteWithKeyType(0);
        return false;
    }
    for (const char c : replacement) {
        // Pasting "6a-1" gives "6" as page 0, "A" as page 1, nothing for "-", then "1" as page 0.
        if ((c >= '0' && c <= '9') || c == '.') entry->ShowKeyValue(std::string(1, c), 0);
        else if (c >= 'a' && c <= 'z') entry->ShowKeyValue(std::string(1, static_cast<char>(c - 'a' + 'A')), 1);
        else if (c >= 'A' && c <= 'Z') entry->ShowKeyValue(std::string(1, c), 1);
    }
    return false;
}

bool KeyboardTyping::shouldReturn(ui::TextField&) {
    auto entry = m_entry.lock();
    auto keypad = m_keypad.lock();
    if (entry && keypad) entry->DidSelectKey(qorKeyBoardView::Confirm, *keypad);
    return false;
}
