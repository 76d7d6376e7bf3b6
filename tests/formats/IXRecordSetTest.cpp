// IX record sets: creation, the text writer and reader, limits, nested sets and the field cache.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "IXTestUtil.h"
#include "formats/IXStdImplV2.h"

namespace {

using ixtest::Info;

using ixtest::Text;

struct Buffer {
    explicit Buffer(size_t n = 65536) : bytes(n) {}
    char* data() { return bytes.data(); }
    DWORD size() const { return static_cast<DWORD>(bytes.size()); }
    std::vector<char> bytes;
};

TEST(IXRecordSet, SelfDescribedRequestGoldenText) {
    Buffer buf;
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeWrite("120", buf.data(), buf.size()));
    EXPECT_EQ(set.GetSpec(), 2322u);
    ASSERT_TRUE(set.InitBuffer());
    ASSERT_TRUE(set.SetItemValue(WORD{1}, "a"));
    ASSERT_TRUE(set.SetItemValue(WORD{2}, "b|c"));
    ASSERT_TRUE(set.AddEOL());
    ASSERT_TRUE(set.SetEOR());
    EXPECT_EQ(Text(set), "IX,SPEC=2322,STRUCT=120\r\n1|2|\r\na|b\\sc|\r\n");
}

TEST(IXRecordSet, DynamicColumnsOnlyJoinOnTheFirstRow) {
    Buffer buf;
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeWrite(120, buf.data(), buf.size()));
    set.InitBuffer();
    ASSERT_TRUE(set.SetItemValue(WORD{1}, "a"));
    ASSERT_TRUE(set.AddEOL());
    ASSERT_TRUE(set.SetItemValue(WORD{1}, "b"));
    EXPECT_FALSE(set.SetItemValue(WORD{9}, "c"));
    EXPECT_EQ(set.GetLastErrorCode(), 600u);
    // Setting a column twice keeps the last value.
    ASSERT_TRUE(set.SetItemValue(WORD{1}, "bb"));
    ASSERT_TRUE(set.AddEOL());
    ASSERT_TRUE(set.SetEOR());
    EXPECT_EQ(Text(set), "IX,SPEC=2322,STRUCT=120\r\n1|\r\na|\r\nbb|\r\n");
}

TEST(IXRecordSet, AnswerGoldenTextAndReadBack) {
    Buffer buf;
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x822));
    set.InitBuffer();
    ASSERT_TRUE(set.AddField("5"));
    ASSERT_TRUE(set.AddField("6"));
    ASSERT_TRUE(set.AddItemValue("x"));
    ASSERT_TRUE(set.AddItemValue(""));
    ASSERT_TRUE(set.AddEOL());
    ASSERT_TRUE(set.SetReturn(0, "处理成功", 25));
    const std::string text = Text(set);
    EXPECT_EQ(text, "IX,SPEC=2082,STRUCT=s\r\n0|处理成功|25|||\r\n5|6|\r\nx||\r\n");

    std::string copy = text;
    CIXCommon in;
    ASSERT_TRUE(in.CreateStructToNodeRead("s", copy.data(), static_cast<DWORD>(copy.size())));
    EXPECT_EQ(in.GetReturnNo(), 0);
    char out[64];
    EXPECT_STREQ(in.GetErrmsg(out, sizeof(out)), "处理成功");
    EXPECT_EQ(in.GetTotalReturn(), 25);
    EXPECT_EQ(in.GetRowNum(), 1);
    EXPECT_STREQ(in.GetItemValueFromID(5, out, sizeof(out)), "x");
    EXPECT_STREQ(in.GetItemValueFromID(6, out, sizeof(out)), "");
    EXPECT_EQ(in.GetItemValueFromID(7, out, sizeof(out)), nullptr);
    EXPECT_TRUE(in.HasMoreData());
    EXPECT_FALSE(in.SeekToNextRow());
    EXPECT_FALSE(in.HasMoreData());
    // A write on a set opened for reading is refused and changes nothing.
    EXPECT_FALSE(in.AddItemValue("y"));
    EXPECT_EQ(in.GetLastErrorCode(), 604u);
    EXPECT_EQ(std::string(in.GetBuffer(), in.GetDataLen()), text);
}

// Answer values are checked for escapes in pieces of 4, 8 and 16 bytes where room allows and byte
// by byte near the buffer's end; an escape at either end of a piece comes out the same both ways.
TEST(IXRecordSet, AnswerValuesEscapeAcrossPieceEdges) {
    const std::string a15(15, 'a'), b16(16, 'b'), c40(40, 'c');
    const struct {
        std::string value, row;
    } cases[] = {
        {"x", "x|"},
        {"|", "\\s|"},
        {"a\\", "a\\\\|"},
        {"abc", "abc|"},
        {"ab|c", "ab\\sc|"},
        {"abcde\x01", "abcde\\1|"},
        {"abcdefg", "abcdefg|"},
        {"\x02" "bcdefgh", "\\2bcdefgh|"},
        {"abcdefghij|", "abcdefghij\\s|"},
        {a15, a15 + "|"},
        {b16, b16 + "|"},
        {b16 + "|", b16 + "\\s|"},
        {a15 + "\\" + "z", a15 + "\\\\z|"},
        {"\x0f" + a15, "\\f" + a15 + "|"},
        {c40 + "\x01" + c40, c40 + "\\1" + c40 + "|"},
        {c40 + "\x10\x7f\x80\xff", c40 + "\x10\x7f\x80\xff|"},  // not escaped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // A roomy buffer, then one with just the room the row needs.
        for (size_t room : {size_t{4096}, c.row.size() + 4}) {
            Buffer buf(room);
            CIXCommon set;
            ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x822));
            set.InitBuffer();
            ASSERT_TRUE(set.AddField("1"));
            ASSERT_TRUE(set.AddItemValue(c.value.c_str()));
            EXPECT_EQ(Text(set), c.row);
        }
        // And read back whole.
        Buffer buf;
        CIXCommon set;
        ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x822));
        set.InitBuffer();
        ASSERT_TRUE(set.AddField("1"));
        ASSERT_TRUE(set.AddField("2"));
        ASSERT_TRUE(set.AddItemValue(c.value.c_str()));
        ASSERT_TRUE(set.AddItemValue("next"));
        ASSERT_TRUE(set.AddEOL());
        ASSERT_TRUE(set.SetReturn(0, "", 1));
        std::string text = Text(set);
        CIXCommon in;
        ASSERT_TRUE(in.CreateStructToNodeRead("s", text.data(), static_cast<DWORD>(text.size())));
        char out[256];
        EXPECT_STREQ(in.GetItemValueByIndex(0, out, sizeof(out)), c.value.c_str());
        EXPECT_STREQ(in.GetItemValueByIndex(1, out, sizeof(out)), "next");
    }
}

// Values are measured while they are copied, in pieces that may read past their end: a value that
// ends at the last byte of a page followed by an unreadable one is still read only up to its end.
TEST(IXRecordSet, AnswerValuesEndingAtAPageEdgeAreReadWithinIt) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const first = static_cast<char*>(map);
    ASSERT_EQ(mprotect(first + page, page, PROT_NONE), 0);
    for (size_t len : {0, 1, 7, 15, 16, 17, 31, 32, 33, 100}) {
        SCOPED_TRACE(len);
        char* value = first + page - 1 - len;
        std::memset(value, 'v', len);
        value[len] = '\0';
        Buffer buf;
        CIXCommon set;
        ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x822));
        set.InitBuffer();
        ASSERT_TRUE(set.AddField("1"));
        ASSERT_TRUE(set.AddItemValue(value));
        EXPECT_EQ(Text(set), std::string(len, 'v') + "|");
    }
    munmap(map, 2 * page);
}

// A row read column by column takes each value on from where the last one ended; whatever the
// order, the buffer, the value's length, its escapes or its distance to the text's end, every read
// gives the value as written (cut to the buffer), exactly as a read from the line's start does.
TEST(IXRecordSet, ValuesReadInAnyOrderComeOutAsWritten) {
    constexpr int kCols = 6;
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 24; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < kCols; ++c) row.push_back(std::string(static_cast<size_t>((r + 5 * c) % 21), char('a' + c)));
        rows.push_back(row);
    }
    rows[3][2] = "a|b";
    rows[4][1] = "x\\y";
    rows[5][3] = std::string(14, 'e') + "|";
    rows[6][0] = "\x01" + std::string(15, 'f');
    rows[7][4] = "处理成功";
    Buffer buf;
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x822));
    set.InitBuffer();
    for (int c = 0; c < kCols; ++c) ASSERT_TRUE(set.AddField(std::to_string(c + 1).c_str()));
    for (const auto& row : rows) {
        for (const auto& v : row) ASSERT_TRUE(set.AddItemValue(v.c_str()));
        ASSERT_TRUE(set.AddEOL());
    }
    ASSERT_TRUE(set.SetReturn(0, "", static_cast<int>(rows.size())));
    std::string text = Text(set);

    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5}, {0, 2, 5}, {1, 2, 4, 5}, {5, 4, 3, 2, 1, 0},
                                                  {0, 0, 1, 1, 3}};
    for (size_t size : {size_t{16}, size_t{17}, size_t{64}}) {
        for (const auto& order : orders) {
            CIXCommon in;
            ASSERT_TRUE(in.CreateStructToNodeRead("s", text.data(), static_cast<DWORD>(text.size())));
            for (size_t r = 0; r < rows.size(); ++r) {
                ASSERT_TRUE(in.HasMoreData());
                for (int c : order) {
                    SCOPED_TRACE(testing::Message() << "size " << size << " row " << r << " column " << c);
                    std::vector<char> out(size, '#');
                    ASSERT_EQ(in.GetItemValueByIndex(c, out.data(), static_cast<DWORD>(size)), out.data());
                    EXPECT_EQ(std::string(out.data()), rows[r][static_cast<size_t>(c)].substr(0, size - 1));
                    // Nothing past the terminator is written.
                    const size_t len = std::strlen(out.data());
                    EXPECT_EQ(std::string(out.data() + len + 1, size - len - 1), std::string(size - len - 1, '#'));
                }
                in.SeekToNextRow();
            }
            EXPECT_FALSE(in.HasMoreData());
        }
    }
}

TEST(IXRecordSet, FatalCodeTurnsAnAnswerIntoAnErrorAnswer) {
    Buffer buf(200000);
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x822));
    set.InitBuffer();
    set.AddField("5");
    set.AddField("6");
    ASSERT_TRUE(set.AddItemValue("ok"));
    const std::string huge(65535, 'x');
    EXPECT_FALSE(set.AddItemValue(huge.c_str()));
    EXPECT_EQ(set.GetFatalFlag(), 6u);
    EXPECT_FALSE(set.AddItemValue("refused while fatal"));
    ASSERT_TRUE(set.SetReturn(0, "fine", 1));
    // The fatal texts are GBK, as every text the core writes into an answer.
    EXPECT_EQ(Text(set), "IX,SPEC=2082,STRUCT=s\r\n-2|" + ixtest::Gbk("数据字典插入过长数据!") + "(6)|0|||\r\n5|6|\r\n");
    EXPECT_EQ(set.GetFatalFlag(), 0u);
    const char* const kTexts[] = {"数据字典缓冲区溢出!", "数据字典加密失败!",     "数据字典BASE64编码错误!",
                                  "数据字典转义字编码错误!", "数据字典堆栈溢出!",   "数据字典插入过长数据!",
                                  "数据字典返回信息溢出!",   "数据字典返回附件溢出!", "其他致命错误!"};
    for (DWORD code = 1; code <= 9; ++code)
        EXPECT_EQ(CIXCommon::FatalText(code), ixtest::Gbk(kTexts[code - 1])) << code;
    EXPECT_EQ(CIXCommon::FatalText(0), ixtest::Gbk("其他致命错误!"));
}

TEST(IXRecordSet, ErrorTextThatCannotBeEscapedIsReplacedInTheSetsEncoding) {
    const std::string tooLong(70000, 'e');
    for (DWORD spec : {DWORD{0x822}, DWORD{0x822 | IXPKGOPT_UTF8}}) {
        Buffer buf(400000);
        CIXCommon set;
        ASSERT_TRUE(set.CreateStructAs("s", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, spec));
        set.InitBuffer();
        set.AddField("5");
        ASSERT_TRUE(set.SetReturn(-1, tooLong.c_str(), 0));
        // Like the error texts it stands for: GBK, or UTF-8 inside a UTF-8 set.
        const std::string expected = spec & IXPKGOPT_UTF8 ? std::string("IXCOMMON,ERRINFO转义编码错误!")
                                                          : ixtest::Gbk("IXCOMMON,ERRINFO转义编码错误!");
        EXPECT_NE(Text(set).find("-1|" + expected + "|0|"), std::string::npos) << Text(set);
        CIXCommon in;
        ASSERT_TRUE(in.CreateStructToNodeRead("s", buf.data(), set.GetDataLen()));
        char err[128];
        EXPECT_EQ(std::string(in.GetErrmsg(err, sizeof(err))), expected) << spec;
    }
}

TEST(IXRecordSet, LineEndOptionsApplyToEveryLine) {
    for (DWORD le : {DWORD{IXPKGOPT_LF}, DWORD{IXPKGOPT_CR}}) {
        Buffer buf;
        CIXCommon set;
        ASSERT_TRUE(set.CreateStructAs("9", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0x912 | le));
        set.InitBuffer();
        set.SetItemValue(WORD{3}, "v");
        set.AddEOL();
        set.SetEOR();
        const char* e = le == IXPKGOPT_LF ? "\n" : "\r";
        EXPECT_EQ(Text(set), "IX,SPEC=" + std::to_string(0x912 | le) + ",STRUCT=9" + e + "3|" + e + "v|" + e);
    }
}

TEST(IXRecordSet, HeaderLineEndsComeFromTheText) {
    std::string lf = "IX,SPEC=2322,STRUCT=120\n1|2|\na|b|\n";
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeRead("x", lf.data(), static_cast<DWORD>(lf.size())));
    EXPECT_EQ(set.GetSpec(), 2322u | 0x1000u);
    EXPECT_STREQ(set.GetStructName(), "120");
    char out[8];
    EXPECT_STREQ(set.GetItemValueFromID(2, out, sizeof(out)), "b");

    std::string crlf = "IX,SPEC=" + std::to_string(2322 | 0x1000) + ",STRUCT=120\r\n1|\r\nz|\r\n";
    ASSERT_TRUE(set.CreateStructToNodeRead("x", crlf.data(), static_cast<DWORD>(crlf.size())));
    EXPECT_EQ(set.GetSpec(), 2322u);
    EXPECT_STREQ(set.GetItemValueFromID(1, out, sizeof(out)), "z");

    for (const char* bad : {"IX,SPEC=2322,STRUCT=1", "IX,\r\n", "\r\n", "IX,SPEC\r\n1|\r\n", "IX,SPEC=2322,STRUCT\r\n"}) {
        std::string t = bad;
        EXPECT_FALSE(set.CreateStructToNodeRead("x", t.data(), static_cast<DWORD>(t.size()))) << bad;
    }
    std::string noHeader = "a|b|\r\n";
    EXPECT_FALSE(set.CreateStructToNodeRead("x", noHeader.data(), static_cast<DWORD>(noHeader.size())));
}

TEST(IXRecordSet, FieldTagForms) {
    std::string text = "IX,SPEC=1554,STRUCT=x\r\n17,name,名称,1,0,0,0,1|18|\r\nv|w|\r\n";
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeRead("x", text.data(), static_cast<DWORD>(text.size())));
    ASSERT_EQ(set.GetFieldNum(), 2);
    const IXFIELDINFO* a = set.GetFieldInfoAt(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->FieldID, 17);
    EXPECT_STREQ(set.GetFieldKeyAt(0), "name");
    EXPECT_STREQ(a->FieldName, "名称");
    EXPECT_EQ(a->DataType, 1);
    EXPECT_EQ(a->Cacheflag, 1);
    const IXFIELDINFO* b = set.FindFieldInfoByID(18);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->DataType, 10);
    EXPECT_EQ(b->DispFlag, 2);
    char out[8];
    EXPECT_STREQ(set.GetItemValueFromKey("NAME", out, sizeof(out)), "v");
    // A zero ID, or a 129th tag, is refused.
    std::string zero = "IX,SPEC=2322,STRUCT=x\r\n0|\r\n";
    EXPECT_FALSE(set.CreateStructToNodeRead("x", zero.data(), static_cast<DWORD>(zero.size())));
    std::string many = "IX,SPEC=2322,STRUCT=x\r\n";
    for (int i = 1; i <= 129; ++i) many += std::to_string(i) + "|";
    many += "\r\n";
    EXPECT_FALSE(set.CreateStructToNodeRead("x", many.data(), static_cast<DWORD>(many.size())));
}

TEST(IXRecordSet, CursorAndMissingValues) {
    std::string text = "IX,SPEC=2082,STRUCT=s\r\n0||2|||\r\n1|2|\r\nabcdef|x|\r\nonly|\r\n";
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeRead("s", text.data(), static_cast<DWORD>(text.size())));
    EXPECT_EQ(set.GetRowNum(), 2);
    ASSERT_TRUE(set.SeekToRow(1));
    EXPECT_EQ(set.GetRowOffset(), text.find("abcdef"));
    char small[4];
    EXPECT_STREQ(set.GetItemValueByIndex(0, small, sizeof(small)), "abc");
    ASSERT_TRUE(set.SeekToRow(2));
    char out[16];
    EXPECT_STREQ(set.GetItemValueByIndex(0, out, sizeof(out)), "only");
    EXPECT_EQ(set.GetItemValueByIndex(1, out, sizeof(out)), nullptr);
    EXPECT_FALSE(set.SeekToRow(3));
    EXPECT_EQ(std::string(set.GetContentPtr(), set.GetContentLen()), "abcdef|x|\r\nonly|\r\n");
}

TEST(IXRecordSet, AttachmentTrailer) {
    Buffer buf;
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeWrite("a", buf.data(), buf.size()));
    set.InitBuffer();
    set.SetItemValue(WORD{1}, "v");
    set.AddEOL();
    const std::string attach("\x00\x0C\r\n|bin", 8);
    ASSERT_TRUE(set.SetAttachAndEOR(attach.data(), static_cast<DWORD>(attach.size())));
    std::string text = Text(set);
    EXPECT_EQ(text.back(), '\x0C');

    CIXCommon in;
    ASSERT_TRUE(in.CreateStructToNodeRead("a", text.data(), static_cast<DWORD>(text.size())));
    EXPECT_EQ(in.GetRowNum(), 1);
    EXPECT_EQ(std::string(in.GetContentPtr(), in.GetContentLen()), "v|\r\n");
    DWORD len = 0;
    const BYTE* got = in.GetAttach(&len);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), len), attach);
    ASSERT_TRUE(in.HasMoreData());
    EXPECT_FALSE(in.SeekToNextRow());
    EXPECT_FALSE(in.HasMoreData());

    // The room test is strict: free space of exactly length + 6 is not enough.
    std::vector<char> tight(16);
    CIXCommon small;
    ASSERT_TRUE(small.CreateStructAs("a", tight.data(), 0, 16, IXSTRUCTOPT_WRITE, 0x912));
    small.InitBuffer();
    EXPECT_FALSE(small.AddAttach("0123456789", 10));
    EXPECT_EQ(small.GetFatalFlag(), 8u);
    small.InitBuffer();
    EXPECT_TRUE(small.AddAttach("012345678", 9));
}

TEST(IXRecordSet, ColumnAndKeyPoolLimits) {
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructAs("k", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xA22));
    ASSERT_TRUE(set.AddField("37"));
    EXPECT_EQ(set.GetFieldIDAt(0), 37);
    ASSERT_TRUE(set.AddField("name"));
    EXPECT_EQ(set.GetFieldIDAt(1), 2);
    for (int i = 2; i < 128; ++i) ASSERT_TRUE(set.AddFieldDynamic(static_cast<WORD>(1000 + i), nullptr, nullptr, 0));
    EXPECT_FALSE(set.AddFieldDynamic(5000, nullptr, nullptr, 0));
    EXPECT_EQ(set.GetFieldNum(), 128);
    // A set of 128 columns can still be finished.
    EXPECT_TRUE(set.SetReturn(0, "", 0));

    CIXCommon keys;
    ASSERT_TRUE(keys.CreateStructAs("k", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xA22));
    const std::string key(99, 'k');  // 100 bytes with its terminator
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(keys.AddFieldDynamic(static_cast<WORD>(i + 1), nullptr, key.c_str(), 0));
    EXPECT_TRUE(keys.AddFieldDynamic(21, nullptr, std::string(47, 'k').c_str(), 0));
    EXPECT_FALSE(keys.AddFieldDynamic(22, nullptr, "k", 0));

    CIXCommon infos;
    ASSERT_TRUE(infos.CreateStructAs("k", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xE22));
    EXPECT_FALSE(infos.AddField("37"));
    EXPECT_EQ(infos.GetLastErrorCode(), 604u);
}

TEST(IXRecordSet, OwnedBufferGrowth) {
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructAs("g", nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0x912));
    ASSERT_TRUE(set.EnsureBuffer(10));
    EXPECT_EQ(set.GetBufferCapacity(), 66570u);
    EXPECT_TRUE(set.EnsureBuffer(60000));
    EXPECT_EQ(set.GetBufferCapacity(), 66570u);
    ASSERT_TRUE(set.EnsureBuffer(1048576 - 66560));
    EXPECT_EQ(set.GetBufferCapacity(), 1048576u);
    EXPECT_FALSE(set.EnsureBuffer(1048576));
    // A caller's buffer is never grown: need must stay below its capacity.
    std::vector<char> mine(100);
    CIXCommon fixed;
    ASSERT_TRUE(fixed.CreateStructAs("g", mine.data(), 0, 100, IXSTRUCTOPT_WRITE, 0x912));
    EXPECT_TRUE(fixed.EnsureBuffer(99));
    EXPECT_FALSE(fixed.EnsureBuffer(100));
    EXPECT_FALSE(fixed.CreateStructAs("g", nullptr, 0, 0, IXSTRUCTOPT_WRITE, 0x912));
}

// ---- round trips over every "SPEC=" variant----------------------------------------------------

struct Variant {
    DWORD kind;
    DWORD options;
    DWORD lineEnd;
};

std::string RandomText(std::mt19937& rng, bool text) {
    static const std::string kPieces[] = {"|", "\\", "\r", "\n", "\r\n", "a", "Z9", "\xC4\xE3", "\xBA\xC3", " ", "\t", ","};
    std::string s;
    const int n = static_cast<int>(rng() % 8);
    for (int i = 0; i < n; ++i) {
        if (!text && rng() % 4 == 0)
            s.push_back(static_cast<char>(rng() % 256));
        else
            s += kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
    }
    return s;
}

TEST(IXRecordSet, WriterThenReaderRoundTripsEveryVariant) {
    ixtest::UseFormatValueKey();
    std::vector<Variant> variants;
    for (DWORD kind : {1u, 2u, 3u})
        for (DWORD opt : {0u, DWORD{IXPKGOPT_FIELDKEYS}, DWORD{IXPKGOPT_FIELDINFOS},
                          DWORD{IXPKGOPT_FIELDKEYS | IXPKGOPT_FIELDINFOS}, DWORD{IXPKGOPT_UTF8},
                          DWORD{IXPKGOPT_FIELDKEYS | IXPKGOPT_UTF8}})
            for (DWORD le : {0u, DWORD{IXPKGOPT_LF}, DWORD{IXPKGOPT_CR}}) variants.push_back({kind, opt, le});
    std::mt19937 rng(20240601);
    for (const Variant& v : variants) {
        SCOPED_TRACE(::testing::Message() << "kind " << v.kind << " options " << std::hex << v.options << " le "
                                          << v.lineEnd);
        const DWORD spec = 2 | (v.kind << 4) | IXPKGOPT_DYNAMIC | v.options | v.lineEnd;
        const int cols = 1 + static_cast<int>(rng() % 5);
        const int rows = static_cast<int>(rng() % 4);
        std::vector<std::vector<std::string>> values(static_cast<size_t>(rows));
        std::vector<std::vector<bool>> secure(static_cast<size_t>(rows));
        Buffer buf(1 << 20);
        CIXCommon w;
        ASSERT_TRUE(w.CreateStructAs("77", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, spec));
        ASSERT_TRUE(w.InitBuffer());
        for (int c = 0; c < cols; ++c) {
            const std::string key = "k" + std::to_string(c);
            IXFIELDINFO info = Info(static_cast<WORD>(100 + c), ("名" + std::to_string(c)).c_str());
            ASSERT_TRUE(w.AddFieldDynamic(static_cast<WORD>(100 + c), &info, key.c_str(), 0));
        }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                // Column 0 carries text through the text calls; the others raw bytes.
                const bool text = c == 0;
                std::string value = RandomText(rng, text);
                const bool sec = rng() % 3 == 0;
                values[r].push_back(value);
                secure[r].push_back(sec);
                const WORD id = static_cast<WORD>(100 + c);
                if (v.kind == 1) {
                    ASSERT_TRUE(text ? w.SetItemValue(id, value.c_str(), sec)
                                     : w.SetItemBinaryValue(id, value.data(), static_cast<DWORD>(value.size()), sec, sec));
                } else {
                    ASSERT_TRUE(text ? w.AddItemValue(value.c_str(), sec)
                                     : w.AddItemRawBinaryValue(value.data(), static_cast<DWORD>(value.size()), sec, sec,
                                                               FALSE));
                }
            }
            ASSERT_TRUE(w.AddEOL());
        }
        if (v.kind == 1)
            ASSERT_TRUE(w.SetEOR());
        else
            ASSERT_TRUE(w.SetReturn3(3, "说明|x", rows, "12=ab&13=c\\d", 12, "pg\n2"));

        std::string text = Text(w);
        CIXCommon r;
        ASSERT_TRUE(r.CreateStructToNodeRead("", text.data(), static_cast<DWORD>(text.size())));
        EXPECT_EQ(r.GetSpec(), spec);
        EXPECT_STREQ(r.GetStructName(), "77");
        ASSERT_EQ(r.GetFieldNum(), cols);
        EXPECT_EQ(r.GetRowNum(), rows);
        for (int c = 0; c < cols; ++c) {
            EXPECT_EQ(r.GetFieldIDAt(c), 100 + c);
            if (v.options & IXPKGOPT_FIELDKEYS) {
                EXPECT_STREQ(r.GetFieldKeyAt(c), ("k" + std::to_string(c)).c_str());
            }
            if (v.options & IXPKGOPT_FIELDINFOS) {
                ASSERT_NE(r.GetFieldInfoAt(c), nullptr);
                EXPECT_EQ(r.GetFieldInfoAt(c)->DataType, 1);
            }
        }
        for (int row = 0; row < rows; ++row) {
            ASSERT_TRUE(r.SeekToRow(static_cast<DWORD>(row + 1)));
            for (int c = 0; c < cols; ++c) {
                const BOOL sec = secure[row][c] ? TRUE : FALSE;
                if (c == 0) {
                    char out[256];
                    ASSERT_NE(r.GetItemValueByIndex(c, out, sizeof(out), sec), nullptr);
                    EXPECT_EQ(std::string(out), values[row][c]);
                } else {
                    char out[256];
                    DWORD len = 0;
                    ASSERT_TRUE(r.GetItemRawBinaryValueByExtIndex(c, sizeof(out), out, &len, sec, sec, 0xFFFFFFFF, FALSE));
                    EXPECT_EQ(std::string(out, len), values[row][c]);
                }
            }
        }
        if (v.kind != 1) {
            char out[64];
            EXPECT_EQ(r.GetReturnNo(), 3);
            EXPECT_EQ(r.GetTotalReturn(), rows);
            ASSERT_NE(r.GetErrmsg(out, sizeof(out)), nullptr);
            if (!(v.options & IXPKGOPT_UTF8)) {
                EXPECT_STREQ(out, "说明|x");
            }
            EXPECT_STREQ(r.GetCookies(out, sizeof(out)), "12=ab&13=c\\d");
            EXPECT_STREQ(r.GetNextPageID(out, sizeof(out)), "Ppg\n2");
        }
    }
}

TEST(IXRecordSet, CommasInKeysAreWrittenUnescaped) {
    // Keys and names are not escaped for commas (B38): a reader then splits them.
    Buffer buf;
    CIXCommon w;
    ASSERT_TRUE(w.CreateStructAs("c", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0xA12));
    w.InitBuffer();
    ASSERT_TRUE(w.AddFieldDynamic(5, nullptr, "a,b", 0));
    w.SetItemValue(WORD{5}, "v");
    w.AddEOL();
    w.SetEOR();
    EXPECT_NE(Text(w).find("5,a,b|"), std::string::npos);
}

// ---- dictionary-described sets ----------------------------------------------------------------

void MakeDict(CIXDict& dict) {
    ixtest::DictBuilder b;
    b.U16(4).Infos({Info(1, "one"), Info(2, "two", 0, 1), Info(3, "three")});
    b.U16(1).Structure(7, {1, 2}, true);
    EXPECT_TRUE(dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0));
}

TEST(IXRecordSet, DictionaryDescribedRequestAndAnswer) {
    ixtest::DictBuilder b;
    b.U16(4).Infos({Info(1, "one"), Info(2, "two", 0, 1), Info(3, "three")});
    b.U16(1).Structure(7, {1, 2}, true);
    CIXDict dict;
    ASSERT_TRUE(dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0));

    Buffer buf;
    CIXCommon req(&dict);
    ASSERT_TRUE(req.CreateStructToNodeWrite(7, buf.data(), buf.size()));
    EXPECT_EQ(req.GetSpec(), 0x11u);
    ASSERT_EQ(req.GetFieldNum(), 2);
    req.InitBuffer();
    ASSERT_TRUE(req.SetItemValue(WORD{2}, "b"));
    ASSERT_TRUE(req.SetItemValue(WORD{1}, "a"));
    EXPECT_FALSE(req.SetItemValue(WORD{3}, "c"));
    req.AddEOL();
    ASSERT_TRUE(req.SetEOR());
    EXPECT_EQ(Text(req), "a|b|\r\n");

    Buffer abuf;
    CIXCommon ans(&dict);
    ASSERT_TRUE(ans.CreateStructToHostWrite("7", abuf.data(), abuf.size(), 0x01, FALSE));
    EXPECT_EQ(ans.GetSpec(), 0x21u);
    ans.InitBuffer();
    ans.AddItemValue("x");
    ans.AddItemValue("y");
    ans.AddEOL();
    ASSERT_TRUE(ans.SetReturn(0, "ok", 0));
    std::string text = Text(ans);
    EXPECT_EQ(text, "0|ok|0|||\r\nx|y|\r\n");

    CIXCommon in(&dict);
    ASSERT_TRUE(in.CreateStructToNodeRead(7, text.data(), static_cast<DWORD>(text.size())));
    char out[8];
    EXPECT_STREQ(in.GetItemValueFromID(2, out, sizeof(out)), "y");
    EXPECT_EQ(in.GetTotalReturn(), 1);  // zero item, a row follows
    EXPECT_EQ(in.GetFieldInfoAt(1)->Cacheflag, 1);

    std::string noDict = "0|ok|0|||\r\n";
    CIXCommon lone;
    EXPECT_FALSE(lone.CreateStructToNodeRead(7, noDict.data(), static_cast<DWORD>(noDict.size())));
}

// ---- field cache and cookies -----------------------------------------------------------------

TEST(IXRecordSet, CacheFieldsAndCookiesTravelToTheNextRequest) {
    CIXDict dict;
    MakeDict(dict);
    std::string text = "0|ok|1|12=ab&13=cd||\r\nx|cached\\s|\r\n";
    ixtest::FieldCache cache;
    std::vector<BYTE> cacheBuf(256);
    CIXCommon in(&dict, &cache);
    in.SetCacheBuffer(cacheBuf.data(), static_cast<DWORD>(cacheBuf.size()), 0);
    ASSERT_TRUE(in.CreateStructToNodeRead(7, text.data(), static_cast<DWORD>(text.size())));
    // Reading an answer saved its cookies.
    EXPECT_EQ(cache.values[12], "ab");
    EXPECT_EQ(cache.values[13], "cd");
    ASSERT_TRUE(in.SaveCacheFields(FALSE));
    EXPECT_EQ(cache.values[2], "cached|");
    const DWORD used = in.GetCacheBufferUsed();
    EXPECT_EQ(used, (4 + 2) * 2 + 4 + 7u);
    EXPECT_FALSE(in.SaveCacheFields(FALSE));  // duplicate record
    EXPECT_TRUE(in.SaveCacheFields(TRUE));
    EXPECT_FALSE(in.SaveCacheFields());

    Buffer buf;
    CIXCommon req(nullptr, &cache);
    ASSERT_TRUE(req.CreateStructToNodeWrite(50, buf.data(), buf.size()));
    req.InitBuffer();
    ASSERT_TRUE(req.SetCacheAndCookiesItems());
    req.AddEOL();
    req.SetEOR();
    EXPECT_EQ(Text(req), "IX,SPEC=2322,STRUCT=50\r\n2|12|13|\r\ncached\\s|ab|cd|\r\n");
}

// ---- nested sets -------------------------------------------------------------------------------

TEST(IXRecordSet, NestedRecordSetsReadFromAValue) {
    Buffer cbuf;
    CIXCommon child;
    ASSERT_TRUE(child.CreateStructAs("0", cbuf.data(), 0, cbuf.size(), IXSTRUCTOPT_WRITE, 0x832));
    child.InitBuffer();
    child.AddField("31");
    child.AddField("32");
    child.AddItemValue("in|ner");
    child.AddItemValue("2");
    child.AddEOL();
    child.SetReturn(0, "", 1);
    const std::string childText = Text(child);

    const BYTE ids[] = {31, 0, 32, 0};
    const BYTE wrongIds[] = {31, 0};
    for (bool matching : {true, false}) {
        Buffer pbuf;
        CIXCommon parent;
        ASSERT_TRUE(parent.CreateStructAs("p", pbuf.data(), 0, pbuf.size(), IXSTRUCTOPT_WRITE, 0x822));
        parent.InitBuffer();
        parent.AddField("1240");
        parent.AddField("1241");
        parent.AddField("1242");
        parent.AddItemValue("88");
        parent.AddItemRawBinaryValue(matching ? ids : wrongIds, matching ? 4 : 2, FALSE, TRUE, FALSE);
        parent.AddItemRawBinaryValue(childText.data(), static_cast<DWORD>(childText.size()), FALSE, FALSE, FALSE);
        parent.AddEOL();
        parent.SetReturn(0, "", 1);
        std::string text = Text(parent);

        CIXCommon in;
        ASSERT_TRUE(in.CreateStructToNodeRead("p", text.data(), static_cast<DWORD>(text.size())));
        CIXCommon nested;
        if (!matching) {
            EXPECT_FALSE(in.GetItemIXCommonValueFromID(0, 0, FALSE, &nested));
            EXPECT_EQ(nested.GetBuffer(), nullptr);
            continue;
        }
        ASSERT_TRUE(in.GetItemIXCommonValueFromID(4711, 0, FALSE, &nested));
        char out[16];
        EXPECT_STREQ(nested.GetItemValueFromID(31, out, sizeof(out)), "in|ner");
        EXPECT_EQ((nested.GetSpec() >> 4) & 0xF, 3u);
        CIXCommon::FreeBuffer(&nested);
        EXPECT_EQ(nested.GetBuffer(), nullptr);
        // An explicit column reads the set without the ID check.
        CIXCommon direct;
        ASSERT_TRUE(in.GetItemIXCommonValue(2, 88, TRUE, &direct));
        EXPECT_STREQ(direct.GetItemValueFromID(32, out, sizeof(out)), "2");
    }
}

TEST(IXRecordSet, CreationWrappersChooseTheirSpec) {
    Buffer buf;
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToHostWrite("h", buf.data(), buf.size(), 0x9F2, FALSE));
    EXPECT_EQ(set.GetSpec(), (0x9F2u & ~0xF0u) | 0x520u);
    // A plain self-described answer takes its columns from a dictionary, so it needs one.
    EXPECT_FALSE(set.CreateStructToHostWrite("h", buf.data(), buf.size(), 0x9F2, TRUE));
    EXPECT_EQ(set.GetSpec(), ((0x9F2u & ~0xF0u) | 0x520u) & ~0x8D0u);
    CIXCommon orphan;
    EXPECT_FALSE(orphan.CreateStructToRSRead(1, buf.data(), 0, FALSE, nullptr));
}

}  // namespace

namespace {

// Every prefix of received texts, each in a heap block of exactly its size, read in full: nothing
// may be read outside the block, and what cannot be read is refused with a result.
TEST(IXRecordSet, TruncatedAndMalformedTextsAreRefusedInsideTheirBuffer) {
    CIXDict dict;
    MakeDict(dict);
    const std::string texts[] = {
        "IX,SPEC=2082,STRUCT=s\r\n0|ok|2|12=ab||\r\n5,k,n,1,2,3,4,5|6|\r\nx\\s|y|\r\nz||\r\n",
        "IX,SPEC=2322,STRUCT=a\n1|\nv|\n" + std::string("\0XY\x02\x00\x00\x00\x0c", 8),
        "0|ok|1|||\r\nx|y|\r\n",
    };
    for (const std::string& full : texts) {
        for (size_t n = 0; n <= full.size(); ++n) {
            std::vector<char> block(full.begin(), full.begin() + static_cast<long>(n));
            CIXCommon set(&dict);
            if (!set.CreateStructToNodeRead(7, block.data(), static_cast<DWORD>(block.size()))) continue;
            char out[8];
            set.GetReturnNo();
            set.GetErrmsg(out, sizeof(out));
            set.GetCookies(out, sizeof(out));
            set.GetRowNum();
            set.GetContentLen();
            while (set.HasMoreData()) {
                for (int c = 0; c <= set.GetFieldNum(); ++c) set.GetItemValueByIndex(c, out, sizeof(out));
                if (!set.SeekToNextRow()) break;
            }
        }
    }
}

TEST(IXRecordSet, ErrorCodesOfRefusedCalls) {
    for (const char* spec : {"7", "0", "abc", "-1"}) {
        std::string text = std::string("IX,SPEC=") + spec + ",STRUCT=x\r\n1|\r\n";
        CIXCommon set;
        EXPECT_FALSE(set.CreateStructToNodeRead("x", text.data(), static_cast<DWORD>(text.size()))) << spec;
    }
    std::string text = "IX,SPEC=2082,STRUCT=s\r\n0|ok|1|||\r\n5|\r\nvalue|\r\n";
    CIXCommon set;
    ASSERT_TRUE(set.CreateStructToNodeRead("s", text.data(), static_cast<DWORD>(text.size())));
    char out[4];
    DWORD len = 0;
    EXPECT_FALSE(set.GetItemRawBinaryValueByExtIndex(3, sizeof(out), out, &len, FALSE, FALSE, 0xFFFFFFFF, FALSE));
    EXPECT_EQ(set.GetLastErrorCode(), 601u);
    EXPECT_FALSE(set.GetItemRawBinaryValueByExtIndex(0, 0, out, &len, FALSE, FALSE, 0xFFFFFFFF, FALSE));
    EXPECT_EQ(set.GetLastErrorCode(), 603u);
    // An oversize value is cut at the caller's room, not an error.
    ASSERT_TRUE(set.GetItemRawBinaryValueByExtIndex(0, 3, out, &len, FALSE, FALSE, 0xFFFFFFFF, FALSE));
    EXPECT_EQ(len, 3u);
    EXPECT_FALSE(set.SetItemValue(WORD{5}, "x"));
    EXPECT_EQ(set.GetLastErrorCode(), 604u);

    Buffer buf;
    CIXCommon req;
    ASSERT_TRUE(req.CreateStructAs("r", buf.data(), 0, buf.size(), IXSTRUCTOPT_WRITE, 0xA12));
    req.InitBuffer();
    ASSERT_TRUE(req.SetItemValue(WORD{1}, "x"));
    ASSERT_TRUE(req.AddEOL());
    EXPECT_FALSE(req.SetItemValue(WORD{9}, "x"));
    EXPECT_EQ(req.GetLastErrorCode(), 600u);
    EXPECT_FALSE(req.SetItemValue(WORD{0}, "x"));
    EXPECT_EQ(req.GetLastErrorCode(), 604u);
    EXPECT_FALSE(req.AddItemValue("x"));
    EXPECT_EQ(req.GetLastErrorCode(), 604u);
}

}  // namespace
