/*
 * Drives IXCommon with requests it writes itself and with hand-built answer texts, and checks what
 * can be read back. A request is opened with WriteInit, filled with SetItemValue, closed with
 * AddEOL and then SetEOR, taken out with GetIXStr and read into a second object with ReadInit.
 * Answers come mostly from IxAnswer, which sets a summary line and rows around fixed field
 * information, so columns can be asked for by name, index or field ID. The JSON tests pass such
 * texts to static calls and parse the result again. The last test checks no results at all, only
 * that broken texts can be handled.
 */
#include "SessionManager/SessionMgrBridge/IXCommon.h"

#include <gtest/gtest.h>

#include "formats/IXStdImplV2.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/JSON.h"

namespace {

using Enc = ns::Encoding;

// An answer with a summary line, field information (17 "name", 12 "price", 50 the packed field) and
// two rows.
std::string IxAnswer(const std::string& summary, const std::string& rows) {
    // The rows must bring their own line ends, since only the first three lines get theirs here;
    // empty rows make an answer without any. Cells follow the order of the field information, so
    // the packed field 50 is the third cell of a row.
    return "IX,SPEC=1570,STRUCT=x\r\n" + summary + "\r\n17,name,名称,1,0,0,0,0|12,price,价格,1,0,0,0,0|50,ext,扩展,1,0,0,0,0|\r\n" +
           rows;
}

// Cuts the text at its first zero, because GetIXStr includes the terminating zero and ReadInit is
// to be given the text alone. A missing text fails the test but goes on as an empty string.
std::string Body(const IXCommon::Text& text) {
    EXPECT_TRUE(text.has_value());
    std::string t = text.value_or("");
    return t.substr(0, t.find('\0'));
}

}  // namespace

TEST(IXCommonObject, RequestToTextAndBackWithSecureValuesAndTheTerminatingZero) {
    IXCommon ix;
    ASSERT_TRUE(ix.WriteInit("ACL.checkuser", 2048));
    // The mask tests three option bits together (0x800, 0x200 and 0x100) and leaves the others
    // open.
    EXPECT_EQ(ix.GetPkgOpt() & 0xB00, 0xB00);
    // The value holds a pipe, which also ends a cell in the text, so the read below shows that it
    // does not split the value.
    EXPECT_TRUE(ix.SetItemValue("Token", std::string("tok,en|1"), false));
    EXPECT_TRUE(ix.SetItemValue("Pass", std::string("秘密"), true));
    EXPECT_FALSE(ix.SetItemValue("Nil", std::nullopt, false));
    ASSERT_TRUE(ix.AddEOL());
    ASSERT_TRUE(ix.SetEOR());
    const IXCommon::Text text = ix.GetIXStr(Enc::UTF8);
    ASSERT_TRUE(text);
    // The text comes with its terminating zero, as the core's calls take it.
    ASSERT_FALSE(text->empty());
    EXPECT_EQ(text->back(), '\0');
    // The value set with the secure flag must not stand in the text as plain bytes; the read below
    // passes the same flag to get it back.
    EXPECT_EQ(text->find("秘密"), std::string::npos);

    IXCommon back;
    ASSERT_TRUE(back.ReadInit("ACL.checkuser", Body(text)));
    EXPECT_EQ(back.GetItemValue("Token", false, Enc::UTF8, 256), "tok,en|1");
    EXPECT_EQ(back.GetItemValue("Pass", true, Enc::UTF8, 256), "秘密");
    EXPECT_EQ(back.GetItemValue("Missing", false, Enc::UTF8, 256), std::nullopt);
}

TEST(IXCommonObject, BufferAndSizeBounds) {
    IXCommon ix;
    EXPECT_FALSE(ix.WriteInit("s", 0));
    EXPECT_FALSE(ix.WriteInit("s", 65536));
    EXPECT_EQ(ix.GetIXStr(Enc::UTF8), std::nullopt);
    // Nothing past the owned buffer is ever handed out.
    ASSERT_TRUE(ix.WriteInit("s", 64));
    // 80 characters cannot fit the 64 bytes, and whether each step then succeeds is left open.
    // Only the size of what comes out counts, and no text at all passes too.
    ix.SetItemValue("k", std::string(80, 'x'), false);
    ix.AddEOL();
    ix.SetEOR();
    EXPECT_LT(ix.GetIXStr(Enc::UTF8).value_or("").size(), 64u);

    IXCommon answer;
    ASSERT_TRUE(answer.ReadInit("x", IxAnswer("0|ok|1|||", "" + std::string(5000, 'v') + "|1||\r\n")));
    for (uint64_t size : {0ull, 65536ull})
        EXPECT_EQ(answer.GetItemValue("name", false, Enc::UTF8, size), std::nullopt) << size;
    // One byte of the given size goes to the terminating zero, so 4096 yields 4095 of the 5000
    // bytes. The _st form takes no size and returns the whole value.
    EXPECT_EQ(answer.GetItemValue("name", false, Enc::UTF8, 4096)->size(), 4095u);
    EXPECT_EQ(answer.GetItemValue_st("name", false, Enc::UTF8)->size(), 5000u);
}

TEST(IXCommonObject, PipesInGbkValuesTravelEscaped) {
    IXCommon ix;
    ASSERT_TRUE(ix.WriteInit("s", 1024));
    ASSERT_TRUE(ix.SetItemValue_AsGBK("a", std::string("中|文"), false));
    ix.AddEOL();
    ix.SetEOR();
    IXCommon back;
    ASSERT_TRUE(back.ReadInit("s", Body(ix.GetIXStr(Enc::UTF8))));
    // The plain read shows the escape as it travels; only the AsGBK read turns "\s" back into a
    // pipe.
    EXPECT_EQ(back.GetItemValue("a", false, Enc::UTF8, 64), "中\\s文");
    EXPECT_EQ(back.GetItemValue_AsGBK("a", false, Enc::UTF8, 64), "中|文");
}

TEST(IXCommonObject, PackedExtensionValuesWinOverTheFieldByID) {
    struct Case {
        const char* packed;
        uint64_t id;
        const char* expected;
    } cases[] = {
        {"12=a#2Cb", 12, "a,b"},
        {"12=", 12, "own"},              // an empty packed value reads the field itself
        {"123=x,12=y#3Dz", 12, "y=z"},   // "12=" never matches inside "123="
        {"9=q", 12, "own"},
        {"12=#233D", 12, "#3D"},          // one pass: an escaped "#" starts no escape
    };
    for (const Case& c : cases) {
        IXCommon ix;
        // Field 12 holds "own" in its own cell, so the result tells which source won. In
        // "12=#233D" the escape "#23" gives "#", and the "3D" after it stays plain text, hence
        // "#3D".
        ASSERT_TRUE(ix.ReadInit("x", IxAnswer("0|ok|1|||", std::string("n|own|") + c.packed + "|\r\n")));
        EXPECT_EQ(ix.GetItemValue2(c.id, false, Enc::UTF8, 256), c.expected) << c.packed;
        EXPECT_EQ(ix.GetItemValue2_st(c.id, false, Enc::UTF8), c.expected) << c.packed;
    }
}

TEST(IXCommonObject, SummaryFieldInfoAndNullTexts) {
    IXCommon ix;
    ASSERT_TRUE(ix.ReadInit("x", IxAnswer("-3|abc|def|2|||", "(null)|1||\r\n")));
    EXPECT_EQ(ix.GetReturnNo(), -3);
    EXPECT_EQ(ix.GetErrInfo(Enc::UTF8), "abc");
    // The same cell reads as empty by index but as the literal "(null)" by name, so the two calls
    // cannot be swapped freely.
    EXPECT_EQ(ix.GetItemValue3_st(0, false, Enc::UTF8), "");
    EXPECT_EQ(ix.GetItemValue_st("name", false, Enc::UTF8), "(null)");
    ns::DictRef info = ix.GetFieldInfoByID(12, Enc::UTF8);
    ASSERT_TRUE(info);
    // FieldName carries the third part of the field information, the label, and not the "price"
    // that GetItemValue takes as a name.
    EXPECT_EQ(info->objectForKey("FieldName").stringValue(), "价格");
    EXPECT_EQ(info->objectForKey("FieldID").intValue(), 12);

    IXCommon plain;
    ASSERT_TRUE(plain.ReadInit("y", "IX,SPEC=2322,STRUCT=y\r\n1|\r\nz|\r\n"));
    EXPECT_EQ(plain.GetFieldInfoAt(0, Enc::UTF8), nullptr);
    EXPECT_EQ(plain.GetFieldInfoByID(1, Enc::UTF8), nullptr);
}

TEST(IXCommonObject, BorrowedRecordSetsAreLeftAlone) {
    CIXCommon set;
    std::string text = "IX,SPEC=2322,STRUCT=y\r\n1|\r\nz|\r\n";
    ASSERT_TRUE(set.CreateStructToNodeRead("y", text.data(), static_cast<DWORD>(text.size())));
    {
        // An object built on an existing set does not own it: neither Reset nor the end of this
        // scope may clear the set, which is read again afterwards.
        IXCommon ix(&set);
        ix.Reset();
    }
    char out[8] = {};
    EXPECT_STREQ(set.GetItemValueFromID(1, out, sizeof out), "z");
}

TEST(IXCommonObject, JsonOfAnswersSuccessFailureAndBoundedRows) {
    // Success: head, names, field information, then one array per row present.
    const std::string rows = "a\\r\\nb|1||\r\nc|2||\r\n";
    const IXCommon::Text ok = IXCommon::GetJsonStr(IxAnswer("0|fine|2|||", rows));
    ASSERT_TRUE(ok);
    const std::optional<ns::Value> parsed = ns::JSON::parse(*ok);
    ASSERT_TRUE(parsed) << *ok;
    ns::ArrayRef top = parsed->array();
    // Three leading arrays and two rows make five.
    ASSERT_EQ(top->count(), 5u);
    EXPECT_EQ(top->objectAtIndex(0).description(), ns::JSON::parse(R"(["0","fine","2","","fine"])")->description());
    EXPECT_EQ(top->objectAtIndex(1).array()->objectAtIndex(1).stringValue(), "price");
    EXPECT_EQ(top->objectAtIndex(2).array()->objectAtIndex(0).array()->objectAtIndex(2).stringValue(), "名称");
    // The row holds a backslash-escaped line break, which goes out as "<br>".
    EXPECT_NE(ok->find("<br>"), std::string::npos);
    // Each column's field information is what GetFieldInfoAt answers for it.
    IXCommon fields;
    ASSERT_TRUE(fields.ReadInit("x", IxAnswer("0|fine|2|||", rows)));
    ASSERT_EQ(top->objectAtIndex(2).array()->count(), 3u);
    for (uint64_t c = 0; c < 3; ++c) {
        const ns::DictRef info = fields.GetFieldInfoAt(c, Enc::UTF8);
        ASSERT_TRUE(info);
        const std::string expected = R"(["0",")" + info->objectForKey("FieldID").description() + R"(",")" +
                                     info->objectForKey("FieldName").stringValue() + R"(",")" +
                                     info->objectForKey("DataType").description() + R"(","","0",")" +
                                     info->objectForKey("Showflag").description() + R"(",""])";
        EXPECT_EQ(top->objectAtIndex(2).array()->objectAtIndex(c).description(),
                  ns::JSON::parse(expected)->description());
    }

    // A total larger than the rows present stops at the last row; a smaller one stops early.
    for (auto [total, expected] : {std::pair{"9", 2u}, std::pair{"1", 1u}}) {
        const IXCommon::Text text = IXCommon::GetJsonStr(IxAnswer(std::string("0|x|") + total + "|||", rows));
        ASSERT_TRUE(text);
        // With two rows present, a total of 9 gives 3 + 2 arrays and a total of 1 gives 3 + 1.
        EXPECT_EQ(ns::JSON::parse(*text)->array()->count(), 3u + expected) << total;
    }

    // Values go out as they are when they are valid UTF-8, and empty when not.
    const IXCommon::Text mixed = IXCommon::GetJsonStr(IxAnswer("0|x|1|||", "abcdefgh\xFF|证券名称|\\1|\r\n"));
    ASSERT_TRUE(mixed);
    EXPECT_NE(mixed->find(R"(,["","证券名称","\u0001"]])"), std::string::npos) << *mixed;

    const IXCommon::Text failed = IXCommon::GetJsonStr(IxAnswer("-1|x|0|||", ""));
    ASSERT_TRUE(failed);
    // A negative return number leaves names and field information empty, although the text carries
    // them.
    EXPECT_EQ(*failed, R"([["-1","x","0","","x"],[],[]])");
    EXPECT_EQ(IXCommon::GetJsonStrFromIXCommon(nullptr, Enc::UTF8), std::nullopt);
}

TEST(IXCommonObject, IXFromJsonMembers) {
    IXCommon ix;
    ASSERT_TRUE(ix.ReadInit("s", Body(IXCommon::GetIXFromJsonStr("s", R"({"A":1,"B":"x","C":true,"D":[1,2]})"))));
    EXPECT_EQ(ix.GetItemValue("A", false, Enc::UTF8, 64), "1");
    EXPECT_EQ(ix.GetItemValue("B", false, Enc::UTF8, 64), "x");
    EXPECT_EQ(ix.GetItemValue("C", false, Enc::UTF8, 64), "1");
    EXPECT_EQ(ix.GetItemValue("D", false, Enc::UTF8, 64)->find('\n'), std::string::npos);
    for (const char* notAnObject : {"[1]", "{broken", "{}"}) {
        const IXCommon::Text text = IXCommon::GetIXFromJsonStr("s", notAnObject);
        ASSERT_TRUE(text) << notAnObject;
        IXCommon back;
        // The result of ReadInit is left unchecked, as a text without members need not be
        // readable; what matters is that no field appears.
        back.ReadInit("s", Body(text));
        EXPECT_EQ(back.GetFieldNum(), 0) << notAnObject;
    }
}

TEST(IXCommonObject, VersionTexts) {
    // The last part is the highest: 3 * 65536 + 1 * 256 + 20 = 196884. A single-digit middle part
    // counts as tens, so "1.2.3" gives the same number and would come back as "1.20.3".
    EXPECT_EQ(IXCommon::UpdateVersionFormat("1.20.3"), "196884");
    EXPECT_EQ(IXCommon::UpdateVersionFormat("1.2.3"), "196884");
    EXPECT_EQ(IXCommon::UpdateVersionDwordStringFormat("196884"), "1.20.3");
}

TEST(IXCommonObject, BrokenTextsAreRefusedWithoutHarm) {
    for (const char* bad : {"", "IX,SPEC=2322,STRUCT=1", "garbage|\\", "IX,SPEC=1570,STRUCT=x\r\n0|\\", "\xff\xfe|\r\n"}) {
        IXCommon ix;
        ix.ReadInit("x", bad);
        ix.GetItemValue("a", true, Enc::GB18030, 100);
        ix.GetErrInfo(Enc::UTF8);
        IXCommon::GetJsonStr(bad);
        IXCommon::GetJsonMIXStr(bad);
    }
}
