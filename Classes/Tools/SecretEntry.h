#pragma once
// What a person types into a password field, kept out of the field. The field's delegate hands
// every edit here instead of letting the field take it: the characters go into a SecretString and
// the field shows one mask character for each, so no clear copy of the password stays in a view's
// text. The holder reveals it only where a request or a store is built, then clears it.

#include <string_view>

#include "platform/foundation/Range.h"
#include "platform/sys/SecretString.h"
#include "platform/uikit/TextField.h"

class SecretEntry {
public:
    static constexpr std::string_view kMask = "\u2022";

    // The edit of shouldChangeCharacters (range in the field's UTF-16 units, which count one per
    // typed character): applied to the secret unless the result would pass `limit` characters
    // (a negative limit never refuses). Always answers false: the field itself takes nothing.
    bool edit(ui::TextField& field, ns::Range range, std::string_view replacement, int limit);
    // Replaces the whole secret (a stored password shown again) and masks the field.
    void set(ui::TextField& field, std::string_view plain);
    // Empties the secret and the field (the clear button, a refused answer, the end of the form).
    void clear(ui::TextField& field);

    const sys::SecretString& secret() const { return m_secret; }
    bool empty() const { return m_secret.empty(); }
    // Typed characters.
    size_t count() const { return m_count; }

private:
    void show(ui::TextField& field) const;
    sys::SecretString m_secret;
    size_t m_count = 0;
};
