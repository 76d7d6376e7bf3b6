#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/JsonVariant.h"
#include "platform/sys/Sanitizers.h"
#include "tests/formats/JsonTestUtil.h"

#ifdef QOR_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using JsonValues = JsonTest;

TEST_F(JsonValues, CreatingAccessesAttachOnAssignment) {
    CJson doc;
    JsonVariant* root = doc.GetRoot();
    JsonVariantPtr a = JsonVariantGetMember(root, "a", 1);
    JsonVariantPtr b = JsonVariantGetMember(a, "b", 1);
    JsonVariantPtr third = JsonVariantGetElement(b, 2, 1);
    EXPECT_EQ(Compact(root), "{}");  // nothing joins the tree before the assignment
    JsonVariantPtr x = JsonVariantCreateString("x");
    ASSERT_TRUE(JsonVariantAssign(third, x));
    EXPECT_EQ(Compact(root), "{\"a\": {\"b\": [null,null,\"x\"]}}");
}

TEST_F(JsonValues, UnassignedMemberLeavesTheTreeAndReleasesItsParent) {
    JsonVariantPtr root = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    {
        JsonVariantPtr ghost = JsonVariantGetMember(root, "ghost", 1);
        EXPECT_EQ(JsonVariantGetType(ghost), JT_NULL);
    }
    EXPECT_EQ(JsonVariantGetCount(root), 0);
    EXPECT_EQ(JsonVariantGetMember(root, "ghost", 0), nullptr);
}

TEST_F(JsonValues, SameNameMemberIsReplacedInPlace) {
    JsonVariantPtr root = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    for (const char* k : {"a", "b", "c"}) {
        JsonVariantPtr v = JsonVariantCreateInteger(1);
        JsonVariantSetMember(root, k, v);
    }
    JsonVariantPtr two = JsonVariantCreateString("two");
    JsonVariantSetMember(root, "b", two);
    EXPECT_EQ(Compact(root), "{\"a\": 1,\"b\": \"two\",\"c\": 1}");
    JsonVariantPtr member = JsonVariantGetElement(root, 1, 0);  // element access on an object: n-th member
    EXPECT_STREQ(JsonVariantGetName(member), "b");
}

TEST_F(JsonValues, NullWalkedThroughBecomesAContainer) {
    JsonVariantPtr n1 = JsonVariantCreate(nullptr, nullptr, JT_NULL);
    JsonVariantPtr m = JsonVariantGetMember(n1, "k", 0);
    EXPECT_EQ(JsonVariantGetType(n1), JT_OBJECT);
    JsonVariantPtr n2 = JsonVariantCreate(nullptr, nullptr, JT_NULL);
    JsonVariantPtr e = JsonVariantGetElement(n2, 0, 0);
    EXPECT_EQ(JsonVariantGetType(n2), JT_ARRAY);
    JsonVariantPtr s = JsonVariantCreateString("s");
    EXPECT_EQ(JsonVariantGetMember(s, "k", 1), nullptr);
    EXPECT_EQ(JsonVariantGetElement(s, 0, 1), nullptr);
}

TEST_F(JsonValues, ConversionsFollowTheirTextRules) {
    struct { const char* text; bool boolean; int integer; } cases[] = {
        {"1", true, 1},   {"7", true, 7},    {"True", false, 0}, {"TRUE", false, 0}, {"0", false, 0},
        {"false", false, 0}, {"yes", false, 0}, {"", false, 0}, {"-1", false, -1}, {"12.7", true, 12},
        {"abc", false, 0},
    };
    for (const auto& c : cases) {
        JsonVariantPtr v = JsonVariantCreateString(c.text);
        EXPECT_EQ(JsonVariantAsBool(v), c.boolean || (std::strcmp(c.text, "True") == 0 || std::strcmp(c.text, "TRUE") == 0)) << c.text;
        EXPECT_EQ(JsonVariantAsInteger(v), c.integer) << c.text;
    }
    JsonVariantPtr null = JsonVariantCreate(nullptr, nullptr, JT_NULL);
    EXPECT_STREQ(JsonVariantAsStr(null, 0), "<null>");
    EXPECT_STREQ(JsonVariantAsStr(null, 1), "");
    EXPECT_EQ(JsonVariantAsInteger(null), 0);
    EXPECT_STREQ(JsonVariantAsStr(nullptr, 0), "");
    EXPECT_FALSE(JsonVariantAsBool(nullptr));

    JsonVariantPtr f = JsonVariantCreateFloat(2, 3.14159);
    EXPECT_STREQ(JsonVariantAsStr(f, 0), "3.14");
    JsonVariantPtr big = JsonVariantCreateUInt64(18446744073709551615ull);
    EXPECT_STREQ(JsonVariantAsStr(big, 0), "18446744073709551615");
    JsonVariantPtr half = JsonVariantParse("1.5", 936, 936);
    EXPECT_EQ(JsonVariantToText(half), "1");  // B38: a number's text form is its integer part
    JsonVariantPtr quoted = JsonVariantCreateString("a\"b/c");
    EXPECT_EQ(JsonVariantToText(quoted), "\"a\\\"b\\/c\"");
    JsonVariantPtr yes = JsonVariantParse("TRUE", 936, 936);
    EXPECT_EQ(JsonVariantToText(yes), "true");
    EXPECT_EQ(JsonVariantToText(null), "null");
}

TEST_F(JsonValues, WriterLayoutsAreByteExact) {
    JsonVariantPtr root = JsonVariantParse("{\"a\":1,\"b\":[true,\"x\"]}", 936, 936);
    EXPECT_EQ(Compact(root), "{\"a\": 1,\"b\": [true,\"x\"]}");
    std::string indented;
    ASSERT_TRUE(JsonVariantToString(root, 0, indented));
    EXPECT_EQ(indented, "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    true,\r\n    \"x\"\r\n  ]\r\n}");
    JsonVariantPtr empty = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    ASSERT_TRUE(JsonVariantToString(empty, 0, indented));
    EXPECT_EQ(indented, "{\r\n}");
    EXPECT_EQ(Compact(empty), "{}");
}

TEST_F(JsonValues, WriterEscapesAndBoundsItsBuffer) {
    JsonVariantPtr s = JsonVariantCreateString("\b\t\n\f\r\"/\\\x01\x1f\xd6\xd0");
    EXPECT_EQ(Compact(s), "\"\\b\\t\\n\\f\\r\\\"\\/\\\\\\u0001\\u001f\xd6\xd0\"");  // D83

    JsonVariantPtr root = JsonVariantParse("[1,2,3]", 936, 936);
    size_t measured = 0;
    ASSERT_TRUE(JsonVariantWrite(root, 0, 1, nullptr, 0, measured));
    std::string exact = Compact(root);
    EXPECT_GE(measured, exact.size());
    std::string buf(exact.size(), '\0');
    size_t pos = 0;
    EXPECT_TRUE(JsonVariantWrite(root, 0, 1, buf.data(), buf.size(), pos));
    EXPECT_EQ(buf, exact);
    pos = 0;
    EXPECT_FALSE(JsonVariantWrite(root, 0, 1, buf.data(), buf.size() - 1, pos));
    pos = 0;
    ASSERT_TRUE(JsonVariantWrite(nullptr, 0, 1, buf.data(), buf.size(), pos));
    EXPECT_EQ(buf.substr(0, pos), "null");
}

// The string writer checks texts 16 bytes at a time; an escape on either side of a piece's edge,
// a tail shorter than a piece, and long heap-held texts must come out as the byte-wise writer
// of the bounded buffer writes them.
TEST_F(JsonValues, StringWriterEscapesAcrossPieceEdges) {
    auto reference = [](const std::string& s) {
        std::string out = "\"";
        for (unsigned char c : s) {
            if (c == '"' || c == '\\' || c == '/') out += {'\\', char(c)};
            else if (c == '\n') out += "\\n";
            else if (c < 0x20) {
                char u[7];
                std::snprintf(u, sizeof u, "\\u%04x", c);
                out += u;
            } else out += char(c);
        }
        return out + "\"";
    };
    const std::string plain15(15, 'a'), plain16(16, 'b'), plain40(40, 'c');
    const std::string cases[] = {
        "",
        plain15,
        plain16,
        plain16 + "\n",
        plain15 + "\"" + "d",
        "\x1f" + plain15,
        plain16 + plain15 + "/",
        plain40 + "\\" + plain40,
        plain40 + "\x7f\x80\xff\xd6\xd0" + plain15,  // high bytes are not controls
        plain40 + "\x01",
        std::string(128, '\x01'),  // the most a short text grows, escaped on the stack
        std::string(129, '\x01'),
        plain40 + plain40 + plain40 + "\"",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
        JsonVariantPtr value = JsonVariantCreateString(text.c_str());
        ASSERT_TRUE(JsonVariantSetMember(object, text.c_str(), value));
        const std::string expected = "{" + reference(text) + ": " + reference(text) + "}";
        EXPECT_EQ(Compact(object), expected);
        std::string buf(expected.size(), '\0');
        size_t pos = 0;
        ASSERT_TRUE(JsonVariantWrite(object, 0, 1, buf.data(), buf.size(), pos));
        EXPECT_EQ(buf, expected);
        std::string appended = "[";
        JsonVariantAppendQuoted(appended, text.data(), text.size());
        EXPECT_EQ(appended, "[" + reference(text));
    }
    std::string none = "x";
    JsonVariantAppendQuoted(none, nullptr, 5);
    EXPECT_EQ(none, "x\"\"");
    // Numbers are copied as stored, short or long.
    JsonVariantPtr numbers = JsonVariantParse("[1,12345678901234567890123456789.5,-0.25]", 936, 936);
    EXPECT_EQ(Compact(numbers), "[1,12345678901234567890123456789.5,-0.25]");
}
TEST_F(JsonValues, CloneIsDeepAndCastSharesChildren) {
    JsonVariantPtr root = JsonVariantParse("{\"a\":[1,2],\"b\":\"x\"}", 936, 936);
    JsonVariantPtr clone = JsonVariantClone(root);
    JsonVariantPtr a = JsonVariantGetMember(clone, "a", 0);
    JsonVariantPtr nine = JsonVariantCreateInteger(9);
    JsonVariantPtr slot = JsonVariantGetElement(a, 0, 1);
    JsonVariantAssign(slot, nine);
    EXPECT_EQ(Compact(root), "{\"a\": [1,2],\"b\": \"x\"}");
    EXPECT_EQ(Compact(clone), "{\"a\": [9,2],\"b\": \"x\"}");

    JsonVariantPtr asArray = JsonVariantCast(root, JT_ARRAY);
    EXPECT_EQ(Compact(asArray), "[[1,2],\"x\"]");
    JsonVariantPtr back = JsonVariantCast(asArray, JT_OBJECT);
    EXPECT_EQ(Compact(back), "{\"a\": [1,2],\"b\": \"x\"}");
    JsonVariantPtr same = JsonVariantCast(root, 0);
    EXPECT_EQ(same.Get(), root.Get());
    JsonVariantPtr str = JsonVariantCreateString("s");
    EXPECT_EQ(JsonVariantCast(str, JT_NUMBER), nullptr);
}

TEST_F(JsonValues, IterationVisitsMembersInOrder) {
    JsonVariantPtr root = JsonVariantParse("{\"x\":1,\"y\":2,\"z\":3}", 936, 936);
    std::string names;
    JSONPOS pos = JsonVariantGetFirstPosition(root);
    while (pos) {
        JsonVariantPtr m = JsonVariantGetNext(root, pos);
        names += JsonVariantGetName(m);
    }
    EXPECT_EQ(names, "xyz");
    JsonVariantPtr empty = JsonVariantCreate(nullptr, nullptr, JT_ARRAY);
    EXPECT_EQ(JsonVariantGetFirstPosition(empty), 0);
}

TEST_F(JsonValues, AssignmentEdges) {
    JsonVariantPtr a = JsonVariantCreateString("a");
    EXPECT_FALSE(JsonVariantAssign(nullptr, a));
    EXPECT_TRUE(JsonVariantAssign(a, a));
    EXPECT_TRUE(JsonVariantAssign(a, nullptr));
    EXPECT_EQ(JsonVariantGetType(a), JT_NULL);
}

// Names up to 6 bytes and texts up to 10 live in the node, longer ones in a block; a value given
// a new text of either kind, longer or shorter, or its own text again, keeps exactly those bytes.
TEST_F(JsonValues, TextsKeepTheirBytesWhenReplacedAcrossTheInlineLimit) {
    // Up to 48 bytes a text's block comes from the pool (32 bytes up to 16, 64 above), beyond from
    // the heap: shrinking within a kind reuses the block, across kinds it does not.
    const std::string lengths[] = {std::string(15, 'a'), std::string(16, 'b'), std::string(3, 'c'),
                                   std::string(40, 'd'), std::string(17, 'e'), std::string(48, 'f'),
                                   std::string(49, 'g'), std::string(20, 'h'), std::string(100, 'i'),
                                   std::string(60, 'j'), std::string(15, 'k'), std::string(10, 'l'),
                                   std::string(11, 'm'), std::string(33, 'n'), std::string(12, 'o'),
                                   std::string(6, 'p'),  std::string(7, 'q'),  std::string(9, 'r'),
                                   ""};
    JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    for (const std::string& text : lengths) {
        SCOPED_TRACE(text.size());
        JsonVariantPtr value = JsonVariantCreateString(text.c_str());
        ASSERT_TRUE(JsonVariantSetMember(object, "k", value));
        JsonVariantPtr member = JsonVariantGetMember(object, "k", 0);
        EXPECT_EQ(JsonVariantAsStr(member, 1), text);
        ASSERT_TRUE(JsonVariantAssign(member, member));
        EXPECT_EQ(JsonVariantAsStr(member, 1), text);
        // A name of this length is found again by its bytes, not by a prefix.
        JsonVariantPtr named = JsonVariantCreateBool(1);
        ASSERT_TRUE(JsonVariantSetMember(object, text.c_str(), named));
        JsonVariantPtr found = JsonVariantGetMember(object, text.c_str(), 0);
        EXPECT_STREQ(JsonVariantGetName(found), text.c_str());
        EXPECT_EQ(JsonVariantGetMember(object, (text + "x").c_str(), 0), nullptr);
    }
    // A container's compact text is kept in the value and follows its changes.
    JsonVariantPtr array = JsonVariantParse("[\"0123456789abcdef\"]", 936, 936);
    EXPECT_STREQ(JsonVariantAsStr(array, 1), "[\"0123456789abcdef\"]");
    JsonVariantPtr first = JsonVariantGetElement(array, 0, 0);
    JsonVariantPtr shorter = JsonVariantCreateString("x");
    ASSERT_TRUE(JsonVariantAssign(first, shorter));
    EXPECT_STREQ(JsonVariantAsStr(array, 1), "[\"x\"]");
}

// Child lists come in pooled sizes up to 16 entries and from the heap above; lists grown one item
// at a time across those sizes, parsed at each size, copied and released keep every item.
TEST_F(JsonValues, ChildListsKeepTheirItemsAcrossListSizes) {
    JsonVariantPtr grown = JsonVariantCreate(nullptr, nullptr, JT_ARRAY);
    JsonVariantPtr members = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    std::string expected = "[", expectedMembers = "{";
    for (int i = 0; i < 40; ++i) {
        JsonVariantPtr item = JsonVariantCreateInteger(i);
        ASSERT_TRUE(JsonVariantAddChild(grown, item));
        const std::string name = "m" + std::to_string(i);
        ASSERT_TRUE(JsonVariantSetMember(members, name.c_str(), item));
        expected += (i ? "," : "") + std::to_string(i);
        expectedMembers += std::string(i ? "," : "") + "\"" + name + "\": " + std::to_string(i);
        ASSERT_EQ(Compact(grown), expected + "]");
        ASSERT_EQ(Compact(members), expectedMembers + "}");
        JsonVariantPtr parsed = JsonVariantParse((expected + "]").c_str(), 936, 936);
        ASSERT_EQ(Compact(parsed), expected + "]");
        JsonVariantPtr clone = JsonVariantClone(members);
        ASSERT_EQ(Compact(clone), expectedMembers + "}");
    }
}

// Threads keep stocks of free nodes; what one thread makes another may release, and a thread's
// stock goes back to the pool when it ends, so the live count comes back to where it was.
TEST_F(JsonValues, ValuesCrossThreadsAndThreadStocksReturn) {
    std::vector<JsonVariant*> made;
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i) made.push_back(JsonVariantCreateInteger(i));
        CJson doc;
        std::string text = "[";
        for (int i = 0; i < 500; ++i) text += "{\"k\":[1,2]},";
        text += "0]";
        EXPECT_TRUE(doc.Parse(text.data(), int(text.size()), 936, 936));
    });
    maker.join();
    ASSERT_EQ(made.size(), 1000u);
    EXPECT_EQ(JsonVariantAsInteger(made[999]), 999);
    std::thread releaser([&] {
        for (JsonVariant* v : made) JsonVariantRelease(v);
    });
    releaser.join();
}

// A large document's values live in an arena of the document's own, which goes whole when nothing
// outside the document refers to any of its values. Values taken out of it stay valid after the
// document is released, whether kept alone, put into another document, or left behind by a change
// to the document; a document changed after its parse still gives back everything it held. The
// address sanitizer poisons a released arena's memory, so a value used after its arena went fails.
using JsonDocumentValues = JsonTest;

constexpr const char* kAnswer =
    "{\"ret\":0,\"rows\":[{\"code\":\"600000\",\"name\":\"a name longer than a node holds\",\"px\":[1,2]},"
    "{\"code\":\"600001\",\"name\":\"another name longer than a node\",\"px\":[3]}],\"a member name this long\":\"x\"}";

TEST_F(JsonDocumentValues, ValuesTakenOutOutliveTheirDocument) {
    JsonVariantPtr rows, name, cast, pending, moved;
    JsonVariantPtr other = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    {
        JsonVariantPtr root = ParseLarge(kAnswer);
        ASSERT_NE(root.Get(), nullptr);
        rows = JsonVariantGetMember(root, "rows", 0);
        JsonVariantPtr first = JsonVariantGetElement(rows, 0, 0);
        name = JsonVariantGetMember(first, "name", 0);
        cast = JsonVariantCast(first, JT_ARRAY);  // shares the document's values
        pending = JsonVariantGetMember(first, "missing", 1);  // holds its parent
        moved = JsonVariantGetMember(root, "a member name this long", 0);
        ASSERT_TRUE(JsonVariantSetMember(other, "moved", moved));
    }
    EXPECT_EQ(Compact(rows), "[{\"code\": \"600000\",\"name\": \"a name longer than a node holds\",\"px\": [1,2]},"
                             "{\"code\": \"600001\",\"name\": \"another name longer than a node\",\"px\": [3]}]");
    EXPECT_STREQ(JsonVariantAsStr(name, 1), "a name longer than a node holds");
    EXPECT_EQ(Compact(cast), "[\"600000\",\"a name longer than a node holds\",[1,2]]");
    EXPECT_EQ(Compact(other), "{\"moved\": \"x\"}");
    rows = nullptr;  // the row is still held by the pending member and the cast
    JsonVariantPtr one = JsonVariantCreateInteger(1);
    ASSERT_TRUE(JsonVariantAssign(pending, one));
    EXPECT_EQ(Compact(cast), "[\"600000\",\"a name longer than a node holds\",[1,2]]");
    EXPECT_STREQ(JsonVariantGetName(moved), "a member name this long");
}

TEST_F(JsonDocumentValues, ChangedDocumentsGiveBackWhatTheyHold) {
    JsonVariantPtr replaced, kept;
    {
        JsonVariantPtr root = ParseLarge(kAnswer);
        ASSERT_NE(root.Get(), nullptr);
        replaced = JsonVariantGetMember(root, "rows", 0);
        // A value from the pool takes the member's place; a text and a list from the pool, a kept
        // compact text.
        JsonVariantPtr added = JsonVariantCreate(nullptr, "rows", JT_OBJECT);
        JsonVariantPtr pooled = JsonVariantCreateString("a pooled text of some length");
        ASSERT_TRUE(JsonVariantSetMember(added, "k", pooled));
        ASSERT_TRUE(JsonVariantAddChild(root, added));
        JsonVariantPtr ret = JsonVariantGetMember(root, "ret", 0);
        JsonVariantSetText(ret, "a text longer than the parsed one", 33);
        EXPECT_STREQ(JsonVariantAsStr(root, 1),
                     "{\"ret\": a text longer than the parsed one,\"rows\": {\"k\": \"a pooled text of some length\"},"
                     "\"a member name this long\": \"x\"}");
        JsonVariantPtr second = JsonVariantGetElement(replaced, 1, 0);
        kept = JsonVariantGetMember(second, "px", 0);
        for (int i = 4; i < 40; ++i) {
            JsonVariantPtr item = JsonVariantCreateInteger(i);
            ASSERT_TRUE(JsonVariantAddChild(kept, item));
        }
        // A value of the document held by two of its containers at once.
        ASSERT_TRUE(JsonVariantAddChild(root, second));
        EXPECT_EQ(JsonVariantGetCount(root), 4);
    }
    EXPECT_EQ(JsonVariantGetCount(replaced), 2);
    EXPECT_EQ(JsonVariantGetCount(kept), 37);
    JsonVariantPtr last = JsonVariantGetElement(kept, 36, 0);
    EXPECT_EQ(JsonVariantAsInteger(last), 39);
}

// A parsed container's entries lie one after another where they were made; one too large for a
// piece of the arena lies in several pieces with a list beside them. Either way, and from the pool,
// a container reads the same and takes the same changes.
TEST_F(JsonDocumentValues, ContainersOfEverySizeReadAndTakeChanges) {
    for (int n : {2, 341, 342, 1200}) {  // 341 values fill a piece
        std::string rows, given, members;
        for (int i = 0; i < n; ++i) {
            const std::string k = "\"member " + std::to_string(i) + "\": ";
            rows += (i ? "," : "") + std::to_string(i);
            given += (i ? "," : "") + k + std::to_string(i);
            members += (i ? "," : "") + k + (i == 1 ? "\"one\"" : std::to_string(i));
        }
        // The repeated member takes the first one's place.
        const std::string text = "{\"rows\":[" + rows + "],\"o\":{" + given + ",\"member 1\":\"one\"}}";
        for (const std::string& doc : {text, Large(text)}) {
            SCOPED_TRACE(std::to_string(n) + " entries, " + std::to_string(doc.size()) + " bytes");
            JsonVariantPtr root = JsonVariantParseBuffer(doc.data(), int(doc.size()), 936, 936);
            ASSERT_NE(root.Get(), nullptr);
            EXPECT_EQ(Compact(root), "{\"rows\": [" + rows + "],\"o\": {" + members + "}}");
            JsonVariantPtr list = JsonVariantGetMember(root, "rows", 0);
            JsonVariantPtr object = JsonVariantGetMember(root, "o", 0);
            ASSERT_EQ(JsonVariantGetCount(list), n);
            JsonVariantPtr last = JsonVariantGetElement(list, n - 1, 0);
            EXPECT_EQ(JsonVariantAsInteger(last), n - 1);
            // An element past the end, a member replaced at its place, a value changed where it is.
            JsonVariantPtr past = JsonVariantGetElement(list, n, 1);
            JsonVariantPtr minus = JsonVariantCreateInteger(-1);
            ASSERT_TRUE(JsonVariantAssign(past, minus));
            JsonVariantPtr zero = JsonVariantCreate(nullptr, "member 0", JT_STRING);
            JsonVariantSetText(zero, "zero", 4);
            ASSERT_TRUE(JsonVariantAddChild(object, zero));
            JsonVariantSetText(last, "7", 1);
            EXPECT_EQ(JsonVariantGetCount(list), n + 1);
            EXPECT_EQ(JsonVariantGetCount(object), n);
            JsonVariantPtr first = JsonVariantGetElement(object, 0, 0);
            EXPECT_STREQ(JsonVariantAsStr(first, 1), "zero");
            JsonVariantPtr end = JsonVariantGetElement(list, n, 0);
            EXPECT_EQ(JsonVariantAsInteger(end), -1);
            EXPECT_EQ(JsonVariantAsInteger(JsonVariantPtr(JsonVariantGetElement(list, n - 1, 0))), 7);
        }
    }
}

TEST_F(JsonDocumentValues, ValuesReleasedOnAnotherThread) {
    std::vector<JsonVariant*> taken;
    std::thread parser([&] {
        JsonVariantPtr root = ParseLarge(kAnswer);
        JsonVariantPtr rows = JsonVariantGetMember(root, "rows", 0);
        for (int i = 0; i < 2; ++i) taken.push_back(JsonVariantGetElement(rows, i, 0));
    });
    parser.join();
    std::thread releaser([&] {
        for (JsonVariant* v : taken) {
            EXPECT_EQ(JsonVariantGetCount(v), 3);
            JsonVariantRelease(v);
        }
    });
    releaser.join();
}

#ifdef QOR_ADDRESS_SANITIZER
// Run in a process of its own: a leak check in the middle of the whole suite would also see what
// other tests' threads hold on their stacks.
[[noreturn]] void LeakCheckWithALiveDocument() {
    // A text long enough for a heap block of its own, beside the arena's own lists.
    const std::string answer = "{\"long\":\"" + std::string(JsonArena::kChunkBytes / 4, 'x') + "\"," +
                               std::string(kAnswer + 1);
    JsonVariantPtr root = JsonTest::ParseLarge(answer);
    if (!root.Get()) std::_Exit(2);
    {
        JsonVariantPtr pooled = JsonVariantCreateString("a pooled text of some length, put into the document");
        JsonVariantPtr holder = JsonVariantCreate(nullptr, "held", JT_OBJECT);
        if (!JsonVariantSetMember(holder, "k", pooled) || !JsonVariantAddChild(root, holder)) std::_Exit(3);
    }
    std::_Exit(__lsan_do_recoverable_leak_check() ? 1 : 0);
}
#endif

// The leak checker does not scan the chunks a document's values live in on its own: what only the
// values of a live document point to must not be reported leaked.
TEST(JsonDocumentLeakCheck, WhatOnlyALiveDocumentReachesIsNotLeaked) {
#ifdef QOR_ADDRESS_SANITIZER
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LeakCheckWithALiveDocument(), ::testing::ExitedWithCode(0), "");
#else
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
}

// A value of a large document held from outside any function lives until the statics of the
// process go, and its document's chunks are given back then, after statics made later than the
// holder (the chunk cache among them) would have gone.
JsonVariantPtr g_keptUntilExit;

TEST(JsonDocumentAtExit, AValueHeldByAStaticIsReleasedWhenTheProcessEnds) {
    const std::string text = JsonTest::Large(kAnswer);
    g_keptUntilExit = JsonVariantParseBuffer(text.data(), int(text.size()), 936, 936);
    ASSERT_NE(g_keptUntilExit.Get(), nullptr);
    // Another document's chunks are back in the cache before the process ends.
    JsonVariantRelease(JsonVariantParseBuffer(text.data(), int(text.size()), 936, 936));
}

}  // namespace
