/*
 * Checks the UTF-8 decoder on malformed input and the encoder by decoding its output again.
 */
#include <gtest/gtest.h>

#include "platform/sys/Utf8.h"

namespace {

TEST(Utf8, DecodesStrictlyAndSkipsOneByteOnBadInput) {
    struct Case {
        std::string bytes;
        std::vector<char32_t> points;
    };
    // Each rejected byte gives its own U+FFFD and decoding resumes at the next byte, so the three
    // bytes ED A0 80 give three.
    const Case cases[] = {
        {"a\xE4\xB8\xAD", {U'a', U'中'}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},          // overlong '/'
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xE4\xB8", {0xFFFD, 0xFFFD}},          // cut short
        {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(sys::utf8::codePoints(c.bytes), c.points) << c.bytes;
}

TEST(Utf8, AppendRoundTrips) {
    std::string out;
    // One code point per encoded length, one to four bytes.
    for (char32_t cp : {char32_t(0x41), char32_t(0x7FF), char32_t(0x4E2D), char32_t(0x1F600)}) sys::utf8::append(out, cp);
    EXPECT_EQ(sys::utf8::codePoints(out), (std::vector<char32_t>{0x41, 0x7FF, 0x4E2D, 0x1F600}));
}

}  // namespace
