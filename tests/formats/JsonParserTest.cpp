#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <rapidjson/document.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "formats/FormatsRuntime.h"
#include "formats/Json.h"
#include "formats/XMLCore.h"
#include "tests/formats/JsonTestUtil.h"
#include "qor_test_scratch.h"

namespace {

struct LenientCase {
    const char* text;
    const char* compact;  // null: the parse fails
};

class JsonLenient : public JsonTest, public ::testing::WithParamInterface<LenientCase> {};

// Each case as it stands and followed by blanks enough for its values to come from an arena of
// the document's own: both ways read the same.
TEST_P(JsonLenient, ParsesToTheExpectedTree) {
    const LenientCase& c = GetParam();
    for (const std::string& text : {std::string(c.text), Large(c.text)}) {
        SCOPED_TRACE(text.size());
        CJson doc;
        bool ok = doc.Parse(text.data(), int(text.size()), 936, 936);
        if (!c.compact) {
            EXPECT_FALSE(ok) << c.text;
            EXPECT_EQ(doc.PeekRoot(), nullptr);
            continue;
        }
        ASSERT_TRUE(ok) << c.text;
        EXPECT_EQ(Compact(doc.PeekRoot()), c.compact) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonLenient,
    ::testing::Values(
        LenientCase{"{\"a\":1,}", nullptr}, LenientCase{"[1,2,]", nullptr},
        LenientCase{"{}", "{}"}, LenientCase{" [ ] ", "[]"},
        LenientCase{"{'a':'x'}", "{\"a\": \"x\"}"},
        LenientCase{"{\"a\" 1 \"b\" 2}", "{\"a\": 1,\"b\": 2}"},
        LenientCase{"{a:1}", "{\"a\": 1}"},
        LenientCase{"[1,,2]", "[1,null,2]"},
        LenientCase{"{\"a\"}", "{\"a\": null}"},
        LenientCase{"{\"a\":1,\"b\":0,\"a\":2}", "{\"a\": 2,\"b\": 0}"},
        LenientCase{"[TRUE, Null, False]", "[TRUE,null,False]"},
        LenientCase{"1e+5", nullptr},
        LenientCase{"abc", "abc"},
        LenientCase{"[\"  a b  \"]", "[\"a b\"]"},
        LenientCase{"{\"k\":\"  a b  \"}", "{\"k\": \"  a b  \"}"},
        LenientCase{"{\"  k  \":1}", "{\"k\": 1}"},
        LenientCase{"[\"\\u4E2D\"]", "[\"\xD6\xD0\"]"},
        LenientCase{"[\"\\q\"]", "[\"?\"]"},
        LenientCase{"\"a\\\"b\"", "\"a\\\"b\""},
        LenientCase{"{} ]", nullptr}, LenientCase{"{]", nullptr}, LenientCase{"", nullptr},
        LenientCase{"   ", nullptr}, LenientCase{"{} x", nullptr}, LenientCase{"[\"open]", nullptr},
        LenientCase{"[1 2 3]", "[2,3]"},  // B54: a bare token followed by a value names that value
        LenientCase{"{\"a\":{\"b\":[1,{\"c\":null}]}}", "{\"a\": {\"b\": [1,{\"c\": null}]}}"},
        // Texts and names at the ends of what a value holds in itself, escapes at their ends.
        LenientCase{"{\"abcdef\":\"0123456789\",\"abcdefg\":\"0123456789a\",\"e\":\"012345678/\","
                    "\"q\":\"01234567\\\"9\",\"s\":\"0123456789/\",\"t\":\"\\t\"}",
                    "{\"abcdef\": \"0123456789\",\"abcdefg\": \"0123456789a\",\"e\": \"012345678\\/\","
                    "\"q\": \"01234567\\\"9\",\"s\": \"0123456789\\/\",\"t\": \"\\t\"}"},
        // A repeated member ends the first, with what it held (a long text, a container's values).
        LenientCase{"{\"a\":\"a text long enough for a block of its own from the heap\",\"b\":[1],"
                    "\"c\":{\"k\":\"another text long enough for a block of its own\"},\"a\":1,\"c\":2}",
                    "{\"a\": 1,\"b\": [1],\"c\": 2}"},
        // Cut short inside nested containers: nothing of the partial tree stays alive.
        LenientCase{"{\"a\":[1,{\"b\":2,\"c\":[3", nullptr},
        // Past 16 members names are found through an index: a repeat, also written with an
        // escape, still replaces the first at its place.
        LenientCase{"{\"m0\":0,\"m1\":1,\"m2\":2,\"m3\":3,\"m4\":4,\"m5\":5,\"m6\":6,\"m7\":7,\"m8\":8,"
                    "\"m9\":9,\"m10\":10,\"m11\":11,\"m12\":12,\"m13\":13,\"m14\":14,\"m15\":15,\"m16\":16,"
                    "\"m3\":33,\"m\\u0031\":11,\"m3\":333}",
                    "{\"m0\": 0,\"m1\": 11,\"m2\": 2,\"m3\": 333,\"m4\": 4,\"m5\": 5,\"m6\": 6,\"m7\": 7,\"m8\": 8,"
                    "\"m9\": 9,\"m10\": 10,\"m11\": 11,\"m12\": 12,\"m13\": 13,\"m14\": 14,\"m15\": 15,\"m16\": 16}"}));

using JsonDocument = JsonTest;

TEST_F(JsonDocument, EncodingsAreDecodedToTheTargetCodePage) {
    const char utf8[] = "\xEF\xBB\xBF{\"k\":\"\xE4\xB8\xAD\"}";
    CJson doc;
    ASSERT_TRUE(doc.Parse(utf8, int(sizeof utf8 - 1), 936, 936));  // the mark wins over the code page
    EXPECT_EQ(Compact(doc.PeekRoot()), "{\"k\": \"\xD6\xD0\"}");
    const char utf16[] = "\xFF\xFE[\0\"\0-N\"\0]\0";  // ["中"] little-endian
    ASSERT_TRUE(doc.Parse(utf16, int(sizeof utf16 - 1), 936, 936));
    EXPECT_EQ(Compact(doc.PeekRoot()), "[\"\xD6\xD0\"]");
    const char noMark[] = "[\"\xE4\xB8\xAD\"]";
    ASSERT_TRUE(doc.Parse(noMark, int(sizeof noMark - 1), 65001, 936));
    EXPECT_EQ(Compact(doc.PeekRoot()), "[\"\xD6\xD0\"]");
    EXPECT_FALSE(doc.Parse(noMark, int(sizeof noMark - 1), 65001, 12345));
}

TEST_F(JsonDocument, WriteMeasuresScaledAndConverts) {
    CJson doc;
    const char text[] = "{\"k\":\"\xD6\xD0\"}";
    ASSERT_TRUE(doc.Parse(text, int(sizeof text - 1), 936, 936));
    size_t measured = 0, utf8Measure = 0;
    ASSERT_TRUE(doc.Write(1, nullptr, 0, &measured, 936, 936));
    ASSERT_TRUE(doc.Write(1, nullptr, 0, &utf8Measure, 65001, 936));
    EXPECT_EQ(utf8Measure, 3 * measured + 1);
    std::string out(utf8Measure, '\0');
    size_t len = 0;
    ASSERT_TRUE(doc.Write(1, out.data(), out.size(), &len, 65001, 936));
    EXPECT_EQ(out.substr(0, len), "{\"k\": \"\xE4\xB8\xAD\"}");
    CJson empty;
    ASSERT_TRUE(empty.Write(1, out.data(), out.size(), &len, 936, 936));
    EXPECT_EQ(out.substr(0, len), "null");
}

// The parser reads the caller's buffer in place: it stops at the given length (or a zero byte
// before it) and never reads past it. Each text sits in a heap block of exactly its length, so
// a read beyond it is caught.
TEST_F(JsonDocument, CountedBufferIsReadUpToItsLengthOnly) {
    using namespace std::string_literals;
    const std::string longText = "\"0123456789abcdefghijklmnopqrstuvwxyz\"";
    struct { std::string text; size_t len; const char* compact; } cases[] = {
        {"[1,2]]", 5, "[1,2]"},
        {"123", 3, "123"},
        {"\"abc\"", 5, "\"abc\""},
        {"\"abc", 4, nullptr},
        {"[\"a\\", 4, nullptr},
        {"{\"k\":" + longText + "}", 0, nullptr},  // length set below: the whole text
        {"{\"k\":" + longText, 0, nullptr},
        {"{\"a\":1}\0junk"s, 12, "{\"a\": 1}"},
        {"{\" k\\u0031 \":1}", 15, "{\"k1\": 1}"},
        {"[tru", 4, nullptr},
    };
    cases[5].len = cases[5].text.size();
    cases[5].compact = "{\"k\": \"0123456789abcdefghijklmnopqrstuvwxyz\"}";
    cases[6].len = cases[6].text.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto exact = std::make_unique<char[]>(c.len);
        std::memcpy(exact.get(), c.text.data(), c.len);
        CJson doc;
        const bool ok = doc.Parse(exact.get(), int(c.len), 936, 936);
        if (!c.compact) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(Compact(doc.PeekRoot()), c.compact);
    }
}

TEST_F(JsonDocument, LoadFileAndHostileNesting) {
    std::string path = qorTestScratch("doc") + ".json";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("{\"Public\":{\"LogLevel\":3}}", f);
    std::fclose(f);
    CJson doc;
    ASSERT_TRUE(doc.LoadFile(path.c_str(), 936, 936));
    JsonVariantPtr pub = JsonVariantGetMember(doc.GetRoot(), "Public", 1);
    JsonVariantPtr level = JsonVariantGetMember(pub, "LogLevel", 1);
    EXPECT_EQ(JsonVariantAsInteger(level), 3);
    EXPECT_FALSE(doc.LoadFile((path + ".none").c_str(), 936, 936));

    std::string deep(CJson::kMaxDepth + 5, '[');
    deep += std::string(CJson::kMaxDepth + 5, ']');
    EXPECT_FALSE(doc.Parse(deep.data(), int(deep.size()), 936, 936));
    std::string fine(CJson::kMaxDepth - 1, '[');
    fine += std::string(CJson::kMaxDepth - 1, ']');
    EXPECT_TRUE(doc.Parse(fine.data(), int(fine.size()), 936, 936));
}

// What stands in a document's place and is no document is refused without reading it: a folder
// (whose size reads as the largest long), and a file larger than any document.
TEST_F(JsonDocument, LoadFileRefusesWhatIsNoDocument) {
    const std::string folder = qorTestScratch("folder") + ".json";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string huge = qorTestScratch("huge") + ".json";
    FILE* f = std::fopen(huge.c_str(), "wb");
    std::fputs("{}", f);
    std::fclose(f);
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(fmtrt::kMostDocumentBytes) + 1), 0);
    for (const std::string& path : {folder, huge, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        CJson doc;
        EXPECT_FALSE(doc.LoadFile(path.c_str(), 936, 936));
        EXPECT_EQ(doc.PeekRoot(), nullptr);
        CXML xml("DOC", 936);
        EXPECT_EQ(xml.LoadFile(path.c_str(), nullptr, 936), 0);
    }
    ::rmdir(folder.c_str());
    std::remove(huge.c_str());
}

// ---- differential corpus against RapidJSON --------------------------------------------------

std::string GbkToUtf8(const std::string& in) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    std::string out(in.size() * 2 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

// Tree dump with names, types and texts; numbers compared as their text.
std::string DumpOurs(JsonVariant* v) {
    switch (JsonVariantGetType(v)) {
        case JT_NULL: return "n";
        case JT_STRING: return "s:" + GbkToUtf8(JsonVariantAsStr(v, 0));
        case JT_BOOL: return std::string("b:") + JsonVariantAsStr(v, 0);
        case JT_NUMBER: return std::string("#:") + JsonVariantAsStr(v, 0);
        default: break;
    }
    bool object = JsonVariantGetType(v) == JT_OBJECT;
    std::string out = object ? "{" : "[";
    JSONPOS pos = JsonVariantGetFirstPosition(v);
    while (pos) {
        JsonVariantPtr c = JsonVariantGetNext(v, pos);
        if (object) out += GbkToUtf8(JsonVariantGetName(c)) + "=";
        out += DumpOurs(c) + ";";
    }
    return out + (object ? "}" : "]");
}

// With kParseNumbersAsStringsFlag RapidJSON hands numbers over as strings; the raw texts of the
// generated document tell which strings were numbers.
std::string RandomJson(std::mt19937& rng, int depth, std::vector<std::string>& numbers) {
    static const char* kStrings[] = {"plain", "with space", "\xE4\xB8\xAD\xE6\x96\x87", "q\\\"uote", "s\\/l", "tab\\t", ""};
    static const char* kNumbers[] = {"0", "-12", "3.25", "1e5", "-0.5E-3", "123456789012345678901234"};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    int kind = depth > 4 ? pick(4) : pick(6);
    switch (kind) {
        case 0: return "null";
        case 1: return pick(2) ? "true" : "false";
        case 2: {
            std::string n = kNumbers[pick(6)];
            numbers.push_back(n);
            return n;
        }
        case 3: return std::string("\"") + kStrings[pick(7)] + "\"";
        case 4: {
            std::string out = "[";
            int n = pick(4);
            for (int i = 0; i < n; ++i) {
                if (i) out += ",";
                // Strings inside arrays are trimmed by design; keep them edge-blank free.
                out += RandomJson(rng, depth + 1, numbers);
            }
            return out + "]";
        }
        default: {
            std::string out = "{";
            int n = pick(4);
            for (int i = 0; i < n; ++i) {
                if (i) out += ", ";
                out += "\"k" + std::to_string(i) + "\" : " + RandomJson(rng, depth + 1, numbers);
            }
            return out + "}";
        }
    }
}

std::string DumpRapidNumbersAsText(const rapidjson::Value& v) {
    if (v.IsNull()) return "n";
    if (v.IsBool()) return v.GetBool() ? "b:true" : "b:false";
    if (v.IsString()) return "s:" + std::string(v.GetString(), v.GetStringLength());
    std::string out = v.IsObject() ? "{" : "[";
    if (v.IsObject())
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it)
            out += std::string(it->name.GetString()) + "=" + DumpRapidNumbersAsText(it->value) + ";";
    else
        for (const auto& e : v.GetArray()) out += DumpRapidNumbersAsText(e) + ";";
    return out + (v.IsObject() ? "}" : "]");
}

using JsonDifferential = JsonTest;

TEST_F(JsonDifferential, StrictCorpusMatchesRapidJsonAndOurOutputReadsBack) {
    std::mt19937 rng(7);
    // The last document is all the others in one array, repeated until it is large enough for its
    // values to be carved from an arena.
    std::string all;
    for (int i = 0; i <= 400; ++i) {
        std::vector<std::string> numbers;
        std::string text;
        if (i < 400) {
            text = RandomJson(rng, 0, numbers);
        } else {
            text = "[" + all;
            while (!JsonArena::WorthFor(text.size())) text += "," + all;
            text += "]";
        }
        if (text[0] != '{' && text[0] != '[') text = "[" + text + "]";
        if (i < 400) all += (i ? "," : "") + text;
        rapidjson::Document ref;
        ref.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str());
        ASSERT_FALSE(ref.HasParseError()) << text;
        std::string expected = DumpRapidNumbersAsText(ref);
        // Numbers came over as strings: mark ours the same way.
        CJson doc;
        ASSERT_TRUE(doc.Parse(text.data(), int(text.size()), 65001, 936)) << text;
        std::string ours = DumpOurs(doc.PeekRoot());
        for (size_t at = 0; (at = ours.find("#:", at)) != std::string::npos;) ours.replace(at, 2, "s:");
        EXPECT_EQ(ours, expected) << text;

        size_t measured = 0;
        ASSERT_TRUE(doc.Write(1, nullptr, 0, &measured, 65001, 936));
        std::string out(measured, '\0');
        size_t len = 0;
        ASSERT_TRUE(doc.Write(1, out.data(), out.size(), &len, 65001, 936));
        out.resize(len);
        rapidjson::Document back;
        back.Parse<rapidjson::kParseNumbersAsStringsFlag>(out.c_str());
        ASSERT_FALSE(back.HasParseError()) << out;
        EXPECT_EQ(DumpRapidNumbersAsText(back), expected) << out;
    }
}

}  // namespace
