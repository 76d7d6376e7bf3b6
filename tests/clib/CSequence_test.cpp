/*
 * Tests a cursor over a caller-supplied byte buffer that writes and reads raw bytes,
 * zero-terminated strings and blocks with a two-byte length prefix. Writing fails once the cursor
 * would reach the buffer size, and that state sticks; reading is bounded by the written length
 * instead, and a failed read leaves the cursor where it was.
 */
#include "clib/CSequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

TEST(CSequence, EveryWriteKindOverflowsWhenTheCursorWouldReachTheSize) {
    // Each kind is tried in a buffer where it fits with one byte to spare, and one byte smaller.
    struct Case {
        const char* kind;
        // Strings include their terminator, so "abc" takes 4 and a null string 1; a block adds its
        // two-byte length, so 6 bytes of data take 8.
        int needs;  // bytes the write takes
        std::function<BOOL(CSequence&)> write;
    };
    const char data[] = "abcdef";
    const std::vector<Case> cases = {
        {"Write", 6, [&](CSequence& s) { return s.Write(data, 6); }},
        {"WriteString", 4, [](CSequence& s) { return s.WriteString("abc"); }},
        {"WriteString(NULL)", 1, [](CSequence& s) { return s.WriteString(nullptr); }},
        {"WriteBlock", 8, [&](CSequence& s) { return s.WriteBlock(data, 6); }},
        {"BeginBlock", 2, [](CSequence& s) { return static_cast<BOOL>(s.BeginBlock() >= 0); }},
    };
    for (const auto& c : cases) {
        // The tight buffer has exactly the needed size, and that already counts as overflow: one
        // byte must stay unused.
        std::vector<BYTE> roomy(c.needs + 1), tight(c.needs);
        CSequence ok(roomy.data(), static_cast<int>(roomy.size()));
        EXPECT_TRUE(c.write(ok)) << c.kind;
        EXPECT_FALSE(ok.IsOverflow()) << c.kind;
        EXPECT_EQ(ok.GetLength(), c.needs) << c.kind;

        CSequence full(tight.data(), static_cast<int>(tight.size()));
        EXPECT_FALSE(c.write(full)) << c.kind;
        EXPECT_TRUE(full.IsOverflow()) << c.kind;
        EXPECT_EQ(full.GetLength(), 0) << c.kind;
        EXPECT_FALSE(full.WriteString("")) << c.kind << ": overflow is sticky";
    }
    BYTE buf[4];
    CSequence s(buf, sizeof buf);
    EXPECT_EQ(s.BeginBlock(), 0);
    // The first placeholder moves the cursor to 2; a second would bring it to 4, the buffer size,
    // so it is refused.
    EXPECT_EQ(s.BeginBlock(), -1);
    EXPECT_TRUE(s.IsOverflow());
    EXPECT_FALSE(s.EndBlock(0));
}

TEST(CSequence, NestedBlocksCarryLittleEndianLengths) {
    BYTE buf[64];
    CSequence w(buf, sizeof buf);
    int outer = w.BeginBlock();
    ASSERT_TRUE(w.WriteString("hi"));
    int inner = w.BeginBlock();
    ASSERT_TRUE(w.Write("xyz", 3));
    ASSERT_TRUE(w.EndBlock(inner));
    ASSERT_TRUE(w.WriteBlock(nullptr, 0));
    ASSERT_TRUE(w.EndBlock(outer));
    // The outer block holds 3 bytes of string, 2 + 3 of inner block and 2 of empty block, hence
    // 10; a length does not count its own two bytes.
    const BYTE expected[] = {10, 0, 'h', 'i', 0, 3, 0, 'x', 'y', 'z', 0, 0};
    ASSERT_EQ(w.GetLength(), 12);
    EXPECT_EQ(0, memcmp(buf, expected, 12));
    // A placeholder at 11 would end at 13, past the 12 bytes written.
    EXPECT_FALSE(w.EndBlock(11));  // no room for a placeholder there

    CSequence r(buf, sizeof buf, w.GetLength());
    CSequence body;
    ASSERT_TRUE(r.ReadBlock(body));
    const char* text;
    ASSERT_TRUE(body.ReadString(text));
    EXPECT_STREQ(text, "hi");
    const char* p;
    unsigned n;
    ASSERT_TRUE(body.ReadBlock(p, n));
    EXPECT_EQ(std::string(p, n), "xyz");
    ASSERT_TRUE(body.ReadBlock(p, n));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(body.GetRemaining(), 0);
    EXPECT_EQ(r.GetRemaining(), 0);
}

TEST(CSequence, ReadsStopAtTheWrittenLength) {
    BYTE buf[32];
    std::memset(buf, 0, sizeof buf);
    std::memcpy(buf, "ab\0cd", 5);  // "cd" is not terminated within the written length
    CSequence r(buf, sizeof buf, 5);
    const char* text;
    EXPECT_TRUE(r.ReadString(text));
    EXPECT_STREQ(text, "ab");
    EXPECT_FALSE(r.ReadString(text));
    EXPECT_STREQ(text, "");
    EXPECT_EQ(r.GetPosition(), 3);
    char copy[8];
    EXPECT_FALSE(r.ReadString(copy, sizeof copy));
    char two[2];
    EXPECT_FALSE(r.Read(two, 3));
    // The refused 3-byte read consumed nothing, so the two bytes left at position 3 can still be
    // read.
    EXPECT_TRUE(r.Read(two, 2));
    EXPECT_FALSE(r.Skip(1));

    // A block whose length claims more than was written.
    const BYTE claim[] = {5, 0, 'a', 'b'};
    // The prefix claims 5 bytes but 2 follow it. Both refused reads must also give back the
    // prefix, which leaves the cursor at 0 and all 4 bytes to skip.
    CSequence c(const_cast<BYTE*>(claim), sizeof claim, sizeof claim);
    CSequence sub;
    EXPECT_FALSE(c.ReadBlock(sub));
    const char* p;
    unsigned n;
    EXPECT_FALSE(c.ReadBlock(p, n));
    EXPECT_EQ(c.GetPosition(), 0);
    EXPECT_TRUE(c.Skip(4));
}

TEST(CSequence, CopyingReadStringNeedsRoomForTheText) {
    BYTE buf[16];
    CSequence w(buf, sizeof buf);
    w.WriteString("hello");
    w.WriteString("");
    CSequence r(buf, sizeof buf, w.GetLength());
    // "hello" needs 6 bytes with its terminator. The failed copy into 5 leaves an empty string and
    // does not consume the text, so the larger buffer gets it next.
    char small[5], big[6];
    EXPECT_FALSE(r.ReadString(small, sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(r.ReadString(big, sizeof big));
    EXPECT_STREQ(big, "hello");
    EXPECT_TRUE(r.ReadString(big, sizeof big));
    EXPECT_STREQ(big, "");
}
