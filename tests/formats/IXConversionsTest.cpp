// IX record sets in their other forms: MIX, MOBIX, JSONMIX and merged pages.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "IXTestUtil.h"
#include "formats/IXStdImplV2.h"
#include "formats/JsonVariant.h"

namespace {

using ixtest::Text;

// A self-described answer with field infos, read back as a receiver would hold it.
void MakeAnswer(CIXCommon& out, std::string& storage, int ret, const char* err, int rows, const char* next = nullptr) {
    // The answer is written by one set, turned into text and read by another. The caller owns
    // storage, so the buffer handed to out outlives this function.
    CIXCommon w;
    ASSERT_TRUE(w.CreateStructAs("ans", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xE22));
    w.InitBuffer();
    IXFIELDINFO a = ixtest::Info(1, "name");
    a.Showflag = 1;
    IXFIELDINFO b = ixtest::Info(7, "sKHH");
    ASSERT_TRUE(w.AddFieldDynamic(1, &a, "name", 0));
    ASSERT_TRUE(w.AddFieldDynamic(7, &b, "khh", 0));
    for (int r = 0; r < rows; ++r) {
        w.AddItemValue(("v" + std::to_string(r)).c_str());
        // The value contains the field separator on purpose, so each output form shows how it
        // handles one: escaped, raw or quoted.
        w.AddItemValue("k|1");
        w.AddEOL();
    }
    ASSERT_TRUE(w.SetReturn3(ret, err, rows, nullptr, 0, next));
    storage = Text(w);
    ASSERT_TRUE(out.CreateStructToNodeRead("ans", storage.data(), static_cast<DWORD>(storage.size())));
}

std::string Mix(CIXCommon& set, BOOL form) {
    std::vector<char> out(4096);
    // The size goes in as the capacity and comes back as the length written, so it has to be set
    // before each call.
    DWORD size = static_cast<DWORD>(out.size());
    if (!set.SaveToMIX(form, 0, out.data(), &size)) return "<fail>";
    return std::string(out.data(), size);
}

TEST(IXConversions, MixAnswerForms) {
    CIXCommon err;
    std::string s1;
    MakeAnswer(err, s1, -3, "x", 0);
    // An error is marked by 'E' and its number loses the sign: return -3 is written as 3. Loading
    // reverses this.
    EXPECT_EQ(Mix(err, FALSE), "E|3|x|");

    CIXCommon info;
    std::string s2;
    ASSERT_TRUE(info.CreateStructAs("i", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0x822));
    info.InitBuffer();
    info.SetReturn3(0, "done", 0, nullptr, 0, "n1");
    info.SetStructOpt(IXSTRUCTOPT_READ, 0xF);
    // A set without columns gives an 'I' line in place of field and row lines. The cursor "n1" is
    // written with a leading 'P'.
    EXPECT_EQ(Mix(info, FALSE), "I|0|done|Pn1");

    CIXCommon data;
    std::string s3;
    MakeAnswer(data, s3, 0, "ok", 2);
    // The summary holds the return number, row count and text. The next line has three items per
    // column: ID, name and show flag. Rows follow, with '|' inside a value written as "\s".
    EXPECT_EQ(Mix(data, FALSE), "0|2|ok|\r\nF1|name|1|F120|sKHH|0|\r\nv0|k\\s1|\r\nv1|k\\s1|\r\n");
    // Writing the field line renamed the customer-number column's ID.
    EXPECT_EQ(data.GetFieldIDAt(1), 120);
    // The request form has no summary or field line; each row is a list of ID=value pairs and '|'
    // stays raw. The ID 120 comes from the answer form saved just before, so the two calls must
    // keep this order.
    EXPECT_EQ(Mix(data, TRUE), "F1=v0&F120=k|1\r\nF1=v1&F120=k|1\r\n");

    std::vector<char> tiny(8);
    DWORD size = 8;
    EXPECT_FALSE(data.SaveToMIX(FALSE, 0, tiny.data(), &size));
}

TEST(IXConversions, MobixRequestAndAnswer) {
    CIXCommon req;
    // The text mixes CR LF with a bare LF, IDs with and without 'F', and blanks around names and
    // values. "%20" and "%7C" become a space and '|', the outer blanks are dropped, and the empty
    // last line adds no row.
    const std::string text = "F1=a%20b&F2=c\r\n 1 = x & F2=%7Cy \n\n";
    ASSERT_TRUE(req.LoadFromMOBIX(TRUE, "fn", text.data(), static_cast<DWORD>(text.size())));
    ASSERT_EQ(req.GetFieldNum(), 2);
    EXPECT_EQ(req.GetRowNum(), 2);
    char out[16];
    ASSERT_TRUE(req.SeekToRow(1));
    EXPECT_STREQ(req.GetItemValueFromID(1, out, sizeof(out)), "a b");
    EXPECT_STREQ(req.GetItemValueFromID(2, out, sizeof(out)), "c");
    ASSERT_TRUE(req.SeekToRow(2));
    EXPECT_STREQ(req.GetItemValueFromID(1, out, sizeof(out)), "x");
    EXPECT_STREQ(req.GetItemValueFromID(2, out, sizeof(out)), "|y");

    // The customer-number column may be recognised by its ID or by its name in the ID's place;
    // both spellings must end up as ID 120.
    for (const char* fieldLine : {"F120|sKHH|0|F5|amount|1|", "sKHH|name|0|F5|amount|1|"}) {
        const std::string answer = std::string("0|1|fine|\r\n") + fieldLine + "\r\nC001|12.5|\r\n";
        CIXCommon ans;
        ASSERT_TRUE(ans.LoadFromMOBIX(FALSE, "fn", answer.data(), static_cast<DWORD>(answer.size()))) << fieldLine;
        EXPECT_EQ(ans.GetFieldIDAt(0), 120);
        EXPECT_EQ(ans.GetFieldInfoAt(1)->Showflag, 1);
        EXPECT_EQ(ans.GetReturnNo(), 0);
        EXPECT_EQ(ans.GetTotalReturn(), 1);
        EXPECT_STREQ(ans.GetItemValueFromID(5, out, sizeof(out)), "12.5");
    }
    CIXCommon e;
    const std::string error = "E|7|denied|";
    ASSERT_TRUE(e.LoadFromMOBIX(FALSE, "fn", error.data(), static_cast<DWORD>(error.size())));
    // The 'E' line carries a positive 7, which loading turns into the negative return -7.
    EXPECT_EQ(e.GetReturnNo(), -7);
    EXPECT_STREQ(e.GetErrmsg(out, sizeof(out)), "denied");
}

std::string Jsonmix(CIXCommon& set, BOOL request, const char* name) {
    std::vector<char> out(65536);
    DWORD size = static_cast<DWORD>(out.size());
    if (!set.SaveToJSONMIX(request, name, out.data(), &size)) return "<fail>";
    return std::string(out.data(), size);
}

TEST(IXConversions, JsonmixAnswerRoundTrip) {
    CIXCommon data;
    std::string storage;
    // The quotes in the message check that strings are escaped for JSON; unescaped, they would
    // make the parse below fail.
    MakeAnswer(data, storage, 0, "ok \"q\"", 2, "page2");
    const std::string json = Jsonmix(data, FALSE, "ans");
    const nlohmann::json doc = nlohmann::json::parse(json);
    ASSERT_TRUE(doc.is_array());
    // The five elements are the summary, the column keys, the field infos and two rows, so the row
    // count decides the size.
    ASSERT_EQ(doc.size(), 5u);
    EXPECT_EQ(doc[0][0], 0);
    EXPECT_EQ(doc[0][1], "ok \"q\"");
    EXPECT_EQ(doc[0][2], 2);
    EXPECT_EQ(doc[0][4], "page2");
    EXPECT_EQ(doc[1], nlohmann::json({"name", "khh"}));
    EXPECT_EQ(doc[2][1][2], "sKHH");
    EXPECT_EQ(doc[3], nlohmann::json({"v0", "k|1"}));

    CIXCommon back;
    ASSERT_TRUE(back.LoadFromJSONMIX(FALSE, "ans", json.data(), static_cast<DWORD>(json.size())));
    ASSERT_EQ(back.GetFieldNum(), 2);
    // The ID is still 7 after the round trip, since this form carries the column as it was and
    // does not rename it to 120 as the MIX answer does.
    EXPECT_EQ(back.GetFieldIDAt(1), 7);
    EXPECT_STREQ(back.GetFieldKeyAt(0), "name");
    EXPECT_EQ(back.GetReturnNo(), 0);
    char out[32];
    EXPECT_STREQ(back.GetErrmsg(out, sizeof(out)), "ok \"q\"");
    // The cursor was set as "page2" and stands that way in the JSON, but is read back with a
    // leading 'P'.
    EXPECT_STREQ(back.GetNextPageID(out, sizeof(out)), "Ppage2");
    EXPECT_EQ(back.GetRowNum(), 2);
    ASSERT_TRUE(back.SeekToRow(2));
    EXPECT_STREQ(back.GetItemValueFromKey("khh", out, sizeof(out)), "k|1");
    // An answer with a negative return and no text names the error.
    CIXCommon err;
    std::string s2;
    MakeAnswer(err, s2, -1, "", 0);
    // The core writes GBK, so the text is compared as bytes.
    const std::string errJson = Jsonmix(err, FALSE, "x");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the number, then the default text, then the comma.
    EXPECT_EQ(errJson.rfind("[[-1,\"" + ixtest::Gbk("未知错误") + "\",", 0), 0u) << errJson;
}

TEST(IXConversions, JsonmixRequest) {
    CIXCommon req;
    const std::string text = "F11=1&F12=two\r\nF11=3&F12=four\r\n";
    ASSERT_TRUE(req.LoadFromMOBIX(TRUE, "ACL.checkuser", text.data(), static_cast<DWORD>(text.size())));
    const std::string json = Jsonmix(req, TRUE, "ACL.checkuser");
    const nlohmann::json doc = nlohmann::json::parse(json);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["@PRONAME"], "ACL.checkuser");
    EXPECT_EQ(doc[1]["12"], "four");
    // Members of a JSON object have no reliable order, so the column order travels in a list of
    // its own. Members are named by bare ID, "11" for F11.
    EXPECT_EQ(doc[0]["@FIELDSEQ"], nlohmann::json({"11", "12"}));

    CIXCommon back;
    ASSERT_TRUE(back.LoadFromJSONMIX(TRUE, "", json.data(), static_cast<DWORD>(json.size())));
    // The name passed to the loader was empty, so the structure name comes from "@PRONAME" in the
    // first object.
    EXPECT_STREQ(back.GetStructName(), "ACL.checkuser");
    ASSERT_EQ(back.GetFieldNum(), 2);
    char out[16];
    ASSERT_TRUE(back.SeekToRow(2));
    EXPECT_STREQ(back.GetItemValueFromID(12, out, sizeof(out)), "four");

    // Without "@FIELDINFO" and "@FIELDSEQ" every member of the first object is a column.
    const std::string bare = R"([{"@PRONAME":"f","user":"u1","pwd":"p"}])";
    CIXCommon members;
    ASSERT_TRUE(members.LoadFromJSONMIX(TRUE, "", bare.data(), static_cast<DWORD>(bare.size())));
    ASSERT_EQ(members.GetFieldNum(), 3);
    // "@PRONAME" counts as a column here too, which makes three, but its value reads as empty. The
    // lookup of "USER" finds "user", so keys are compared without regard to case.
    EXPECT_STREQ(members.GetFieldKeyAt(0), "@PRONAME");
    EXPECT_STREQ(members.GetItemValueFromKey("USER", out, sizeof(out)), "u1");
    EXPECT_STREQ(members.GetItemValueFromKey("@PRONAME", out, sizeof(out)), "");

    CIXCommon bad;
    // The refused inputs are an empty text, an object where an array is expected, an array cut
    // short, and an array whose element is not an object.
    for (const char* t : {"", "{}", "[1,", "[\"x\"]"})
        EXPECT_FALSE(bad.LoadFromJSONMIX(TRUE, "", t, static_cast<DWORD>(std::strlen(t)))) << t;
}

std::string Page(const std::string& rows, const std::string& attach = "", const std::string& summary = "0|ok|2|||") {
    std::string text = summary + "\r\n" + rows;
    // Attachments follow the rows after a NUL and are closed by their 4-byte length and a form
    // feed. The length is copied in the machine's own byte order; the expected texts below assume
    // little-endian.
    if (!attach.empty()) {
        text.push_back('\0');
        text += attach;
        const DWORD n = static_cast<DWORD>(attach.size());
        text.append(reinterpret_cast<const char*>(&n), 4);
        text.push_back('\x0C');
    }
    return text;
}

// The pages carry no column names, so a small dictionary describes structure 1 with its single
// field. The accumulated text goes in at the start of the buffer and the result is handed on to
// the next call.
std::string Merge(std::string acc, const std::string& page) {
    CIXDict dict;
    ixtest::DictBuilder b;
    b.U16(4).Infos({ixtest::Info(1, "a")}).U16(1).Structure(1, {1}, true);
    dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0);
    std::string copy = page;
    CIXCommon set(&dict);
    EXPECT_TRUE(set.CreateStructToNodeRead(1, copy.data(), static_cast<DWORD>(copy.size())));
    std::vector<char> dst(1024);
    // The copy is not checked, so acc must fit the 1024 bytes of dst.
    std::memcpy(dst.data(), acc.data(), acc.size());
    // The length goes in as the size of the text merged so far and comes back as the new total.
    DWORD len = static_cast<DWORD>(acc.size());
    if (!set.MergeTo(dst.data(), static_cast<DWORD>(dst.size()), &len)) return "<fail>";
    return std::string(dst.data(), len);
}

TEST(IXConversions, MergeToAccumulatesPages) {
    const std::string first = Merge("", Page("a|\r\nb|"));
    // The last row arrived without a line end and gets one, so the next page can be appended
    // directly. The 20 bytes are 11 of summary, two rows of 4 and the closing NUL.
    EXPECT_EQ(first, std::string("0|ok|2|||\r\na|\r\nb|\r\n\0", 20));
    const std::string second = Merge(first, Page("c|\r\n"));
    EXPECT_EQ(second, std::string("0|ok|2|||\r\na|\r\nb|\r\nc|\r\n\0", 24));

    const std::string withA = Merge("", Page("a|\r\n", "XY"));
    const std::string withB = Merge(withA, Page("b|\r\n", "Z"));
    // Attachments are joined behind all rows: "XY" and "Z" become "XYZ" under one length word of
    // 3, and the two old trailers are gone. A NUL ends the whole.
    std::string expected = std::string("0|ok|2|||\r\na|\r\nb|\r\n\0XYZ", 23);
    expected += std::string("\x03\x00\x00\x00\x0C\x00", 6);
    EXPECT_EQ(withB, expected);
    // An accumulated text without a line end has no summary line to replace, so the merge is
    // refused.
    EXPECT_EQ(Merge("no line end", Page("a|\r\n")), "<fail>");
}

// The last page's summary line (its cursor for the next page) replaces the one before, whether it is
// longer or shorter, and the rows merged so far follow it unchanged.
TEST(IXConversions, MergeToTakesTheLastSummaryOfAnyLength) {
    const std::string first = Merge("", Page("a|\r\n", "", "0|ok|3|||P1"));
    const std::string longer = Merge(first, Page("b|\r\n", "", "0|ok|3|||P123456"));
    static constexpr char kLonger[] = "0|ok|3|||P123456\r\na|\r\nb|\r\n";
    // sizeof includes the literal's own NUL, which stands for the NUL that closes merged rows. The
    // summary grew from 11 to 16 characters, so the existing rows had to move back by 5 bytes.
    EXPECT_EQ(longer, std::string(kLonger, sizeof kLonger));
    // Here the summary shrinks from 16 to 9 characters; the rows move forward by 7, and nothing of
    // the longer cursor may remain.
    const std::string shorter = Merge(longer, Page("c|", "", "0|ok|3|||"));
    static constexpr char kShorter[] = "0|ok|3|||\r\na|\r\nb|\r\nc|\r\n";
    EXPECT_EQ(shorter, std::string(kShorter, sizeof kShorter));
}

}  // namespace
