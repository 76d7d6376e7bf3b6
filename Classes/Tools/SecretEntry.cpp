/*
 * Applies a field's edits to a password held outside it and shows a row of masks in its place. An
 * edit is clamped, checked against the limit, spliced in by byte offset and then masked. m_count
 * has to match the characters in m_secret, because the mask length and the next edit's clamping
 * both come from it.
 */
#include "Classes/Tools/SecretEntry.h"

#include <algorithm>
#include <string>

#include "platform/sys/Utf8.h"

namespace {

// Byte offset of character `index` of `text` (its end when past the last).
size_t offsetOf(std::string_view text, int64_t index) {
    size_t i = 0;
    for (int64_t n = 0; n < index && i < text.size(); ++n) sys::utf8::decodeOne(text, i);
    return i;
}

size_t characters(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n) sys::utf8::decodeOne(text, i);
    return n;
}

}  // namespace

bool SecretEntry::edit(ui::TextField& field, ns::Range range, std::string_view replacement, int limit) {
    const int64_t count = static_cast<int64_t>(m_count);
    const int64_t start = std::clamp<int64_t>(range.location, 0, count);
    // With 4 characters, location 3 and length 5 become start 3 and length 1.
    const int64_t length = std::clamp<int64_t>(range.length, 0, count - start);
    const size_t added = characters(replacement);
    const size_t after = m_count - static_cast<size_t>(length) + added;
    // Pure deletions pass even above the limit.
    if (limit >= 0 && added > 0 && after > static_cast<size_t>(limit)) return false;

    const std::string_view old = m_secret.reveal();
    const size_t from = offsetOf(old, start), to = offsetOf(old, start + length);
    std::string next;
    // Reserving the final size keeps the appends from reallocating and leaving unwiped clear text
    // in freed memory.
    next.reserve(old.size() - (to - from) + replacement.size());
    next.append(old.substr(0, from)).append(replacement).append(old.substr(to));
    m_secret.assign(next);
    sys::wipe(next);
    m_count = after;
    show(field);
    return false;
}

void SecretEntry::set(ui::TextField& field, std::string_view plain) {
    m_secret.assign(plain);
    m_count = characters(plain);
    show(field);
}

void SecretEntry::clear(ui::TextField& field) {
    m_secret.clear();
    m_count = 0;
    show(field);
}

void SecretEntry::show(ui::TextField& field) const {
    std::string mask;
    for (size_t i = 0; i < m_count; ++i) mask += kMask;
    field.setText(std::move(mask));
}
