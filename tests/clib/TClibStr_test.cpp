/*
 * Tests a counted, copy-on-write string: construction, sharing, editing, searching, formatting,
 * code page conversion and file storage. Copies share one text until one of them is changed, and
 * several tests compare the text pointers to see whether two strings still share. Length is
 * stored, so zero bytes inside the text count as content. Bad indexes are reported and leave the
 * text as it was, while failed conversions and loads are seen through return values or empty
 * results.
 */
#include "clib/TClibStr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "VerifyCapture.h"

TEST(TClibStr, NullAndEmptyAreTheSharedEmptyText) {
    TClibStr a, b(nullptr), c("");
    // Comparing addresses, not contents, shows that all three forms point at the same text.
    EXPECT_EQ(a.GetString(), b.GetString());
    EXPECT_EQ(a.GetString(), c.GetString());
    EXPECT_STREQ(a, "");
    EXPECT_EQ(a.GetLength(), 0);
    a = static_cast<const char*>(nullptr);
    EXPECT_STREQ(a, "");
    a += static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(TClibStr, CopiesShareUntilOneChanges) {
    TClibStr a("quote");
    TClibStr b = a;
    EXPECT_EQ(a.GetString(), b.GetString());
    b += "s";
    EXPECT_NE(a.GetString(), b.GetString());
    EXPECT_STREQ(a, "quote");
    EXPECT_STREQ(b, "quotes");

    TClibStr c = a;
    c.SetAt(0, 'Q');
    EXPECT_STREQ(a, "quote");
    EXPECT_STREQ(c, "Quote");

    TClibStr d = a;
    // Asking for a writable buffer must separate d from a first, or the direct write below would
    // change both. The request is for 10 characters, and the 11 passed to snprintf includes the
    // terminator.
    char* p = d.GetBuffer(10);
    EXPECT_NE(p, a.GetString());
    std::snprintf(p, 11, "0123456789");
    // Without an argument the length is taken from the terminator, so this call must follow the
    // write before the string is used again.
    d.ReleaseBuffer();
    EXPECT_EQ(d.GetLength(), 10);
    EXPECT_STREQ(a, "quote");
}

TEST(TClibStr, CountedBytesKeepZerosAndCompareByLength) {
    TClibStr a("a\0b", 3);
    EXPECT_EQ(a.GetLength(), 3);
    EXPECT_FALSE(a == TClibStr("a"));
    EXPECT_TRUE(a == TClibStr("a\0b", 3));
    // A string that is a prefix of another sorts before it, even when the next byte of the longer
    // one is zero.
    EXPECT_TRUE(TClibStr("a") < a);
    EXPECT_EQ(a.Find('b'), 2);
}

TEST(TClibStr, AppendAndConcatenate) {
    TClibStr s;
    s += "ab";
    s += 'c';
    s += TClibStr("de");
    s.Append("fgh", 2);
    EXPECT_STREQ(s, "abcdefg");
    EXPECT_STREQ("<" + s + ">", "<abcdefg>");
    EXPECT_STREQ(s + 'x', "abcdefgx");
    const TClibStr led = 'x' + s;
    EXPECT_STREQ(led, "xabcdefg");
    EXPECT_EQ(led.GetLength(), 8);
    EXPECT_STREQ('x' + TClibStr(), "x");
    // Appending a part of itself must survive the reallocation.
    s.Append(s.GetString() + 1, 3);
    EXPECT_STREQ(s, "abcdefgbcd");
    std::string expected;
    TClibStr grown;
    for (int i = 0; i < 1000; ++i) {
        grown += "xy";
        expected += "xy";
    }
    EXPECT_EQ(std::string(grown), expected);
}

TEST(TClibStr, FindPartsAndReplace) {
    TClibStr s("10:30:45");
    EXPECT_EQ(s.Find(":"), 2);
    EXPECT_EQ(s.Find(':', 3), 5);
    EXPECT_EQ(s.Find("x"), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.ReverseFind(':'), 5);

    struct Case { int start, count; const char* mid; };
    // The text has 8 characters. A count past the end is cut, so {6, 10} gives "45". A negative
    // start becomes 0 with the count unchanged, so {-3, 2} gives "10". A negative count or a start
    // at the end gives an empty string.
    const Case cases[] = {{0, 2, "10"}, {3, 2, "30"}, {6, 10, "45"}, {2, -1, ""}, {8, 1, ""}, {-3, 2, "10"}};
    for (const auto& c : cases) EXPECT_STREQ(s.Mid(c.start, c.count), c.mid) << c.start << "," << c.count;
    EXPECT_STREQ(s.Left(2), "10");
    EXPECT_STREQ(s.Left(-1), "");
    EXPECT_STREQ(s.Right(2), "45");
    EXPECT_STREQ(s.Right(99), "10:30:45");

    TClibStr t = s;
    EXPECT_EQ(t.Replace(':', '.'), 2);
    EXPECT_STREQ(t, "10.30.45");
    EXPECT_STREQ(s, "10:30:45");

    TClibStr u("aaa");
    EXPECT_EQ(u.Replace("aa", "b"), 1);  // one pass, left to right
    EXPECT_STREQ(u, "ba");
    TClibStr v("x,y,z");
    // The replacement contains the search text, so the scan must resume after the inserted part or
    // it would not end.
    EXPECT_EQ(v.Replace(",", ", "), 2);
    EXPECT_STREQ(v, "x, y, z");
    EXPECT_EQ(v.Replace("", "q"), 0);
    EXPECT_EQ(v.Replace("q", "r"), 0);
}

TEST(TClibStr, TrimAndCutToken) {
    TClibStr s("  ab c\t\r\n");
    s.Trim();
    EXPECT_STREQ(s, "ab c");
    TClibStr t("path///");
    // The argument is a set of characters, not a suffix: all three slashes go although no
    // backslash is present.
    EXPECT_STREQ(t.TrimRight("/\\"), "path");
    TClibStr u("xxabxx");
    EXPECT_STREQ(u.TrimLeft('x'), "abxx");

    TClibStr list("a=1;b=2"), tok;
    // The last argument decides what a missing separator means. With FALSE the call fails, empties
    // the token and keeps the list. With TRUE the remaining text becomes the final token and the
    // list ends up empty.
    EXPECT_TRUE(list.CutToken(";", tok, FALSE));
    EXPECT_STREQ(tok, "a=1");
    EXPECT_STREQ(list, "b=2");
    EXPECT_FALSE(list.CutToken(";", tok, FALSE));
    EXPECT_STREQ(tok, "");
    EXPECT_STREQ(list, "b=2");
    EXPECT_TRUE(list.CutToken(";", tok, TRUE));
    EXPECT_STREQ(tok, "b=2");
    EXPECT_STREQ(list, "");
}

TEST(TClibStr, FormatOfAnyLength) {
    TClibStr s;
    s.Format("%s_BG", "HQ");
    EXPECT_STREQ(s, "HQ_BG");
    std::string big(5000, 'z');
    s.Format("[%s]%d", big.c_str(), 7);
    // Two brackets, 5000 letters and one digit make 5003.
    EXPECT_EQ(s.GetLength(), 5003);
    EXPECT_STREQ(TClibStr::Formatted("MoreInfos_%d", 3), "MoreInfos_3");
    s.AppendFormat("%s,%s", "a", "b");
    EXPECT_EQ(s.Right(3), "a,b");
}

TEST(TClibStr, OutOfRangeIndexIsReportedAndHarmless) {
    VerifyCapture verify;
    TClibStr s("ab");
    // Index 2 equals the length, so it is refused and the terminator cannot be overwritten.
    s.SetAt(2, 'x');
    s.SetAt(-1, 'x');
    EXPECT_EQ(s.GetAt(5), 0);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(verify.count(), 3u);
}

TEST(TClibStr, Utf8RoundTripThroughGbk) {
    const char* gbk = "\xD6\xD0\xCE\xC4";  // 中文
    TClibStr s(gbk);
    // 936 is the GBK code page: two characters take four bytes there and six in UTF-8.
    TClibStr utf8 = s.ToUTF8(936);
    EXPECT_STREQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87");
    TClibStr back;
    EXPECT_TRUE(back.SetFromUTF8(utf8, -1, 936));
    EXPECT_STREQ(back, gbk);
    // A character GBK cannot hold is dropped, the rest kept.
    EXPECT_TRUE(back.SetFromUTF8("a\xF0\x9F\x98\x80" "b", -1, 0));
    EXPECT_STREQ(back, "ab");
    EXPECT_FALSE(back.SetFromUTF8("x", -1, 437));
    // ToUTF8 returns just the text, so an unsupported code page shows up as an empty result.
    EXPECT_STREQ(s.ToUTF8(437), "");
    EXPECT_STREQ(TClibStr("abc").ToUTF8(65001), "abc");
}

TEST(TClibStr, FileRoundTrip) {
    // The process id keeps test runs going on at the same time from using one file.
    auto path = std::filesystem::temp_directory_path() / ("tclibstr_" + std::to_string(::getpid()) + ".bin");
    TClibStr data("x\0y\n", 4);
    ASSERT_TRUE(data.SaveToFile(path.c_str()));
    TClibStr read;
    EXPECT_TRUE(read.LoadFromFile(path.c_str()));
    EXPECT_TRUE(read == data);
    std::filesystem::remove(path);
    // A failed load also clears what the string held before.
    EXPECT_FALSE(read.LoadFromFile(path.c_str()));
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_FALSE(data.SaveToFile("/nonexistent-dir/x"));
}

TEST(TClibStr, SharedCopiesAcrossThreads) {
    TClibStr shared("common text that all threads copy");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 2000; ++i) {
                // All threads copy and release the same text without a lock here, so the string's
                // own share counting has to cope with it. Appending then gives each thread a
                // private text.
                TClibStr mine = shared;
                mine += 'x';
                ASSERT_EQ(mine.GetLength(), shared.GetLength() + 1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_STREQ(shared, "common text that all threads copy");
}
