// JSON requests to binary and binary answers to JSON, by the field tables; answers cut short or
// with counts beyond their bytes read only what is there.
#include <gtest/gtest.h>

#include "SessionManager/QuoteServices/CProtocolTrans.h"
#include "formats/Json.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using quote_test::Bytes;

// Removes every space, also those inside string values, so expected texts must be written without
// spaces. Line breaks and tabs would stay.
std::string Compact(JsonVariant* v) {
    std::string text;
    JsonVariantToString(v, 1, text);
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// The size argument is the buffer offered to the converter. The returned bytes are trimmed to the
// reported length and empty on failure; the raw result goes to length, so a refusal can be told
// from an empty request.
std::vector<uint8_t> ToBin(const char* json, int reqNo, size_t size = 200, int* length = nullptr) {
    JsonVariantPtr request = JsonVariantParse(json, 936, 936);
    // Filled with 0xEE so that a byte the converter leaves unwritten differs from the zeros in the
    // expected record.
    std::vector<uint8_t> out(size, 0xEE);
    const int n = qor::mobile::CProtocolTrans().JsonToBin(request, reqNo, out.data(), out.size());
    if (length) *length = n;
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

TEST(ProtocolTrans, RequestsByTheirTables) {
    int n = 0;
    EXPECT_EQ(ToBin(R"({"setcode":1,"code":"600000","reserved":7})", 4611, 200, &n),
              Bytes(14).u16(0, 4611).u16(2, 1).text(4, "600000").u8(12, 7).vec());
    EXPECT_EQ(n, 14);
    // Texts are cut to their field less one byte; a missing member writes 0.
    EXPECT_EQ(ToBin(R"({"setcode":0,"code":"123456789","sFilePath":"p","nOffset":5,"nLength":6,"whichjbm":3})", 4612),
              Bytes(104).u16(0, 4612).text(4, "1234567").text(12, "p").u32(92, 5).u32(96, 6).u16(100, 3).vec());
    // 70000 does not fit in 16 bits and would come back as 4464, so this proves a 32-bit field at
    // the odd offset 3. The text at 33 has 11 bytes and keeps ten characters.
    EXPECT_EQ(ToBin(R"({"search_type":2,"from_order":70000,"setcode":1,"code":"600000","fl_str":"abcdefghijkl","type_id":4})", 4630),
              Bytes(74).u16(0, 4630).u8(2, 2).u32(3, 70000).u16(9, 1).text(11, "600000").text(33, "abcdefghij").u8(44, 4).vec());
    EXPECT_EQ(ToBin(R"({"flag":1,"pos":2,"wantlen":3,"filename":"a/b.txt"})", 4631),
              Bytes(114).u16(0, 4631).u32(2, 1).u32(6, 2).u32(10, 3).text(14, "a/b.txt").vec());
    EXPECT_EQ(ToBin(R"({"setcode":1,"code":"600000","blocktype":2,"blockstyle":3,"blockid":"ID"})", 4632),
              Bytes(49).u16(0, 4632).u16(2, 1).text(4, "600000").u8(26, 2).u8(27, 3).text(28, "ID").vec());
    // There is no table for 4650, so the converter returns -1.
    ToBin("{}", 4650, 200, &n);
    EXPECT_EQ(n, -1);
    // 4612 needs 104 bytes; 103 is the largest size that must fail.
    ToBin("{}", 4612, 103, &n);  // a buffer too small is refused, nothing written
    EXPECT_EQ(n, -1);
}

// The length is passed separately from the record, so a test can build a whole answer and offer
// only its first bytes.
std::string FromBin(int reqNo, const Bytes& b, size_t length) {
    JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    EXPECT_EQ(qor::mobile::CProtocolTrans().BinToJson(reqNo, b.vec().data(), length, object), 0);
    return Compact(object);
}

TEST(ProtocolTrans, AnswersToJsonStopAtTheirEnd) {
    EXPECT_EQ(FromBin(4611, Bytes(2), 2), R"({"titlenum":0,"list":[]})");
    // The count is read as a signed 16-bit number: 0xFFFF becomes -1, is reported as it stands,
    // and yields no entries.
    EXPECT_EQ(FromBin(4611, Bytes(2).u16(0, 0xFFFF), 2), R"({"titlenum":-1,"list":[]})");
    // A title takes 100 bytes: 12 for its name, 80 for the path and two 4-byte numbers. The second
    // therefore starts at 2 + 100 = 102, and the data ends right after it.
    Bytes titles(2 + 200);
    titles.u16(0, 3).text(2, "T1").text(14, "f1").u32(94, 1).u32(98, 2).text(102, "T2");
    // Three titles announced, two present.
    EXPECT_EQ(FromBin(4611, titles, titles.size()),
              R"({"titlenum":3,"list":[{"sTitle":"T1","sFilePath":"f1","nOffset":1,"nLength":2},)"
              R"({"sTitle":"T2","sFilePath":"","nOffset":0,"nLength":0}]})");
    Bytes txt(16);
    txt.u16(0, 1).text(2, "600000").u16(10, 4).text(12, "abcd");  // "buf" without its zero
    EXPECT_EQ(FromBin(4612, txt, txt.size()), R"({"setcode":1,"code":"600000","num":4,"buf":"abcd"})");
    // Five bytes hold the 2-byte market and three characters of the code. The cut text is kept,
    // and the members after it are left out instead of being written as 0.
    EXPECT_EQ(FromBin(4612, txt, 5), R"({"setcode":1,"code":"600"})");
    // One record of 372 bytes behind a 10-byte head. The list follows titlenum, 1, and not
    // totalnum, 9. The 0xFF at 143 checks that delflag is signed.
    Bytes info(10 + 372);
    info.u32(0, 9).u32(4, 1).u16(8, 1).u32(10, 77).text(22, "title").u8(143, 0xFF).text(149, "src").text(181, "url");
    EXPECT_EQ(FromBin(4630, info, info.size()),
              R"({"totalnum":9,"from_order":1,"titlenum":1,"list":[{"rec_id":77,"time_ymd":0,"time_hms":0,)"
              R"("title":"title","delflag":-1,"unused":"","show_id":0,"proc_id":0,"info_src":"src","info_format":0,)"
              R"("info_url":"url"}]})");
    EXPECT_EQ(FromBin(4631, Bytes(11).u32(0, 1).u32(4, 3).text(8, "xyz"), 11), R"({"flag":1,"num":3,"buf":"xyz"})");
    // 0xFE must come out as -2, so the single-byte types are signed too.
    EXPECT_EQ(FromBin(4632, Bytes(30).u8(0, 0xFE).u8(1, 1).text(2, "B").u32(23, 2).text(27, "ok"), 30),
              R"({"blocktype":-2,"blockstyle":1,"blockid":"B","num":2,"buf":"ok"})");
    JsonVariantPtr object = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    EXPECT_EQ(qor::mobile::CProtocolTrans().BinToJson(4650, nullptr, 0, object), -1);
}

}  // namespace
