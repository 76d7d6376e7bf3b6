// The TC library's containers: the extension-data image byte for byte, the keyed blob cache, the
// parameter set's entries and overflow, and the ".TCS" storages over real files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tcapi/Polymer.h"
#include "tcapi/TcCacheStorage.h"
#include "tcapi/TcParameterSet.h"
#include "tcapi/TcResultSet.h"
#include "tests/formats/IXTestUtil.h"
#include "tcapi/WtCache.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace {

// Copies only the used part of the buffer. The explicit length keeps embedded zero bytes and
// leaves out the unused tail, so a comparison covers the exact image.
std::string Image(const CPolymer& p) {
    return std::string(reinterpret_cast<const char*>(p.GetBuffer()), p.GetUsedLength());
}

// Builds one five-byte directory slot: the key byte, then the value's length as four bytes in the
// machine's own order. On a little-endian machine Slot(7, 3) is 07 03 00 00 00.
std::string Slot(char key, uint32_t length) {
    std::string s(1, key);
    s.append(reinterpret_cast<const char*>(&length), 4);
    return s;
}

TEST(Polymer, ImageIsCountDirectoryThenValues) {
    // The 0xEE filling makes sure that the zeros expected below are written by the container and
    // were not in the buffer already.
    std::vector<BYTE> buf(256, 0xEE);
    CPolymer p;
    ASSERT_TRUE(p.Create(buf.data(), static_cast<DWORD>(buf.size()), 0));
    // A used length of 0 starts an empty container. Its head is one count byte plus room for four
    // slots: 1 + 4 * 5 = 21 bytes, all zero.
    EXPECT_EQ(Image(p), std::string(21, '\0'));

    ASSERT_TRUE(p.SetItem(7, "abc", 3));
    ASSERT_TRUE(p.SetItem(2, "", 0));
    // Slots stand in order of insertion, not of key, so 7 comes before 2. The two free slots give
    // the ten zeros, and an item of length 0 takes a slot but no value bytes.
    EXPECT_EQ(Image(p), std::string("\x02", 1) + Slot(7, 3) + Slot(2, 0) + std::string(10, '\0') + "abc");

    // Replacing in place moves the values behind it; the slot keeps its place.
    ASSERT_TRUE(p.SetItem(1, "0123456789", 10));
    const DWORD before = p.GetUsedLength();
    ASSERT_TRUE(p.SetItem(1, "wxyz", 4));
    // Only the value shrinks, from 10 bytes to 4. The head already has the slot, so the length
    // falls from 21 + 3 + 10 = 34 to 28.
    EXPECT_EQ(p.GetUsedLength(), before - 6);
    ASSERT_TRUE(p.SetItem(7, "Q", 1));
    EXPECT_EQ(Image(p), std::string("\x03", 1) + Slot(7, 1) + Slot(2, 0) + Slot(1, 4) + std::string(5, '\0') + "Qwxyz");

    // A fifth item grows the head from 21 to 41 bytes and moves every value by 20.
    ASSERT_TRUE(p.SetItem(3, "c", 1));
    EXPECT_EQ(p.GetUsedLength(), 21u + 6);
    ASSERT_TRUE(p.SetItem(5, "e", 1));
    EXPECT_EQ(p.GetUsedLength(), 41u + 7);
    // The fifth slot begins where the values used to begin, at 1 + 4 * 5 = 21. The three free
    // slots of the new group of four take bytes 26 to 40, and the values follow from 41 in slot
    // order.
    EXPECT_EQ(Image(p).substr(21, 5), Slot(5, 1));
    EXPECT_EQ(Image(p).substr(26, 15), std::string(15, '\0'));
    EXPECT_EQ(Image(p).substr(41), "Qwxyzce");

    char out[8];
    EXPECT_EQ(p.CopyItem(1, out, sizeof(out)), 4);
    EXPECT_EQ(std::string(out, 4), "wxyz");
    // An empty item copies 0 bytes, while a missing key gives -1, so callers can tell the two
    // apart.
    EXPECT_EQ(p.CopyItem(2, out, sizeof(out)), 0);
    EXPECT_EQ(p.CopyItem(9, out, sizeof(out)), -1);
    // A buffer shorter than the value also gives -1: four bytes are not cut to fit three.
    EXPECT_EQ(p.CopyItem(1, out, 3), -1);
    EXPECT_EQ(p.GetItemLength(9), CPolymer::kMissing);
    EXPECT_EQ(p.GetItemData(9), nullptr);
    EXPECT_FALSE(p.Has(9));

    // Reopening the image finds the same items.
    CPolymer again;
    // The third argument is the length of an existing image. Passing the used length instead of 0
    // makes Create read the directory already in the buffer rather than clear it.
    ASSERT_TRUE(again.Create(buf.data(), static_cast<DWORD>(buf.size()), p.GetUsedLength()));
    EXPECT_EQ(again.GetCount(), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.GetItemData(5)), 1), "e");
}

// Each case is an image with the capacity it is opened under. Create must accept it only if the
// head and the announced value lengths account for exactly the bytes given.
TEST(Polymer, CreateRefusesImagesWhoseLengthsDoNotAddUp) {
    struct Case {
        const char* name;
        std::string image;
        DWORD capacity;
        bool ok;
    };
    const std::string empty(21, '\0');
    // The well-formed reference is 1 + 5 + 15 + 4 = 25 bytes. The refused cases vary it by an
    // announced length, by the capacity or by one byte more.
    const std::string one = std::string("\x01", 1) + Slot(1, 4) + std::string(15, '\0') + "abcd";
    const std::string lying = std::string("\x01", 1) + Slot(1, 5) + std::string(15, '\0') + "abcd";
    const std::string huge = std::string("\x02", 1) + Slot(1, 0xFFFFFFF0u) + Slot(2, 0x20) + std::string(10, '\0') + "abcd";
    // Nine items need three groups of four slots, so 1 + 12 * 5 = 61 bytes of head, but the image
    // has only 21.
    const std::string headless = std::string("\x09", 1) + std::string(20, '\0');
    const Case cases[] = {
        {"empty image", empty, 64, true},
        {"one item", one, 64, true},
        {"slot announces 5 of 4 bytes", lying, 64, false},
        {"lengths wrap around", huge, 64, false},
        {"nine items need a 61-byte head", headless, 64, false},
        {"used beyond capacity", one, 10, false},
        {"trailing byte", one + "x", 64, false},
    };
    for (const Case& c : cases) {
        // The buffer takes the larger of the two sizes because the capacity case declares 10 bytes
        // for a 25-byte image, and the copy below still writes all 25.
        std::vector<BYTE> buf(std::max<size_t>(c.capacity, c.image.size()));
        std::memcpy(buf.data(), c.image.data(), c.image.size());
        CPolymer p;
        EXPECT_EQ(p.Create(buf.data(), c.capacity, static_cast<DWORD>(c.image.size())) != 0, c.ok) << c.name;
        // After a refused Create the object must behave as if it had no buffer: writes fail and
        // lookups report the key as missing.
        if (!c.ok) {
            EXPECT_FALSE(p.SetItem(1, "x", 1)) << c.name;
            EXPECT_EQ(p.GetItemLength(1), CPolymer::kMissing) << c.name;
        }
    }
    // One byte less than the smallest head of 21, so not even an empty container fits.
    BYTE small[20];
    CPolymer p;
    EXPECT_FALSE(p.Create(small, sizeof(small), 0));
}

TEST(Polymer, LimitsOfKeysCapacityAndText) {
    std::vector<BYTE> buf(4096);
    CPolymer p;
    ASSERT_TRUE(p.Create(buf.data(), static_cast<DWORD>(buf.size()), 0));
    // The count is a single byte, so 255 items are the most it can hold. Keys 0 to 254 use them up
    // and key 255 is refused, though replacing the value of key 254 still works because the count
    // stays the same.
    for (int k = 0; k < 255; ++k) ASSERT_TRUE(p.SetItem(static_cast<BYTE>(k), "", 0)) << k;
    EXPECT_FALSE(p.SetItem(255, "", 0));
    EXPECT_TRUE(p.SetItem(254, "zz", 2));
    EXPECT_EQ(p.GetUsedLength(), CPolymer::HeadSize(255) + 2);

    // Too big for the buffer: refused, nothing moves.
    std::vector<BYTE> tight(30);
    CPolymer t;
    ASSERT_TRUE(t.Create(tight.data(), 30, 0));
    // 21 bytes of head and 8 of value use 29 of the 30 bytes. Both attempts below would need 31:
    // one adds a two-byte item, the other lengthens this value to 10.
    ASSERT_TRUE(t.SetItem(1, "12345678", 8));
    const std::string before = Image(t);
    EXPECT_FALSE(t.SetItem(2, "x", 2));
    EXPECT_FALSE(t.SetItem(1, "123456789", 10));
    EXPECT_EQ(Image(t), before);
    // Three empty items fill the remaining slots of the first group without using another byte.
    for (BYTE k = 2; k <= 4; ++k) ASSERT_TRUE(t.SetItem(k, "", 0));
    EXPECT_FALSE(t.SetItem(5, "", 0));  // the fifth key needs 20 more bytes of head

    ASSERT_TRUE(t.Create(tight.data(), 30, 0));
    // A field length of 4 holds three characters and the closing zero, so "abcdef" is cut to
    // "abc". With length 0, as for key 2 below, the text is stored whole with its zero: "hi" takes
    // 3 bytes.
    ASSERT_TRUE(t.SetText(1, 4, "abcdef"));
    EXPECT_EQ(t.GetItemLength(1), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.GetItemData(1)), 4), std::string("abc\0", 4));
    ASSERT_TRUE(t.SetText(2, 0, "hi"));
    EXPECT_EQ(t.GetItemLength(2), 3u);
}

TEST(WtCache, KeepsCopiesGrowsByFiftyAndRefusesLongValues) {
    CWtCache cache;
    EXPECT_EQ(cache.GetHeadPosition(), nullptr);
    // Each value is the loop variable itself, which changes on the next pass, so the cache has to
    // copy the bytes and not keep the pointer.
    for (WORD k = 0; k < 50; ++k) ASSERT_TRUE(cache.SetData(k, &k, 2));
    EXPECT_EQ(cache.GetCapacity(), 50);
    ASSERT_TRUE(cache.SetData(1000, "abc", 3));
    EXPECT_EQ(cache.GetCapacity(), 100);
    // Replacing key 3 adds no entry: the count stays at the 50 first keys plus key 1000.
    ASSERT_TRUE(cache.SetData(3, "xy", 2));  // replace
    EXPECT_EQ(cache.GetCount(), 51);

    char out[4] = {};
    DWORD len = 99;
    // The second argument is the room in the buffer. Two bytes cannot take a value of three, and
    // the refused call leaves the caller's length at 99.
    EXPECT_FALSE(cache.GetData(1000, 2, out, &len));
    EXPECT_EQ(len, 99u);
    EXPECT_TRUE(cache.GetData(1000, 3, out, &len));
    EXPECT_EQ(std::string(out, len), "abc");
    EXPECT_TRUE(cache.GetData(3, 4, out, &len));
    EXPECT_EQ(std::string(out, len), "xy");
    EXPECT_FALSE(cache.GetData(77, 4, out, &len));

    std::vector<char> big(65536, 'x');
    // 65535 bytes, the largest 16-bit length, is the limit for one value. Key 5 exists already, so
    // the accepted write replaces it and the walk below still finds 51 keys.
    EXPECT_FALSE(cache.SetData(5, big.data(), 65536));
    EXPECT_TRUE(cache.SetData(5, big.data(), 65535));

    std::vector<WORD> keys;
    // GetNext returns the key at the position and moves the position on; it becomes null after the
    // last entry, which ends the loop. Replaced keys keep their place, so the walk begins with 0
    // and ends with 1000.
    for (POSITION pos = cache.GetHeadPosition(); pos;) keys.push_back(cache.GetNext(pos));
    ASSERT_EQ(keys.size(), 51u);
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(keys.back(), 1000);
}

TEST(TcParameterSet, EntriesReplaceInPlaceAndOverflowSticks) {
    CTcParameterSet set;
    // An empty set already uses 6 bytes, and each entry adds a 6-byte header to its data. Hence 6
    // + 6 + 4083 = 4095 is the largest length accepted below, and one data byte more overflows.
    EXPECT_EQ(set.GetUsedLength(), 6u);
    std::vector<BYTE> big(4083, 'a');
    EXPECT_TRUE(set.SetBytes(1, big.data(), 4083));
    EXPECT_EQ(set.GetUsedLength(), 4095u);
    set.Reset();
    EXPECT_FALSE(set.SetBytes(1, big.data(), 4084));
    EXPECT_TRUE(set.IsOverflow());
    // A single byte would fit, but once the flag is set further entries are refused, so a set that
    // lost an entry cannot pass for a complete one.
    EXPECT_FALSE(set.SetByte(2, 1));
    set.Reset();
    EXPECT_TRUE(set.IsOverflow());  // Reset keeps the flag; Assign(NULL) clears it
    set.Assign(nullptr);
    EXPECT_FALSE(set.IsOverflow());

    ASSERT_TRUE(set.SetString(10, "0123456789"));  // 11 bytes with its zero
    ASSERT_TRUE(set.SetInt(11, -5));
    const DWORD used = set.GetUsedLength();
    ASSERT_TRUE(set.SetString(10, "x"));
    // "x" takes 2 bytes with its zero where the old text took 11, so the set shrinks by 9.
    EXPECT_EQ(set.GetUsedLength(), used - 9);
    CTcParameterSet::Entry e;
    ASSERT_TRUE(set.EntryAt(0, &e));
    EXPECT_EQ(e.field, 10);  // kept its place ahead of field 11
    const std::string head(reinterpret_cast<const char*>(set.GetBuffer()), 14);
    // The first entry is 8 bytes: type 5, field 10, length 2 and the text. The header of field 11
    // follows directly, with type 4 and length 4.
    EXPECT_EQ(head, std::string("\x05\x00\x0A\x00\x02\x00x\x00\x04\x00\x0B\x00\x04\x00", 14));

    ASSERT_TRUE(set.SetString(12, nullptr, TRUE));
    // EntryAt takes a byte offset, not an index. Field 10 takes 6 + 2 bytes and field 11 takes 6 +
    // 4, so field 12 begins at 18. Its null text is stored as a lone zero, hence length 1.
    ASSERT_TRUE(set.EntryAt(8 + 10, &e));
    EXPECT_EQ(e.flags, 1);
    EXPECT_EQ(e.length, 1);
    // Inserting the end type under field 11 makes that field read as absent, so GetInt falls back
    // to the default.
    ASSERT_TRUE(set.Insert(TCPARAM_END, 0, 0, 11, nullptr, 0));
    EXPECT_EQ(set.GetInt(11, 77), 77);
}

TEST(TcParameterSet, ReadsEveryTypeAsTextAndNumber) {
    CTcParameterSet set;
    const BYTE bytes[] = {1, 2, 3};
    set.SetByte(1, 200);
    set.SetDword(2, 0xFFFFFFFF);
    set.SetInt(3, 42);
    set.SetString(4, "12ab");
    set.SetFloat(5, 1.5f, 2);
    set.SetBytes(6, bytes, 3, FALSE, 1);
    struct Case {
        WORD field;
        const char* text;
        int number;
    } cases[] = {{1, "200", 200}, {2, "-1", -1}, {3, "42", 42}, {4, "12ab", 12}, {5, "1.50", 1}, {6, "", 0}, {9, "dflt", -3}};
    for (const Case& c : cases) {
        char out[16];
        EXPECT_STREQ(set.GetString(c.field, out, sizeof(out), "dflt"), c.text) << c.field;
        EXPECT_EQ(set.GetInt(c.field, -3), c.number) << c.field;
    }
    char small[3];
    // Text is cut to the buffer, leaving room for the closing zero: three bytes hold "12".
    EXPECT_STREQ(set.GetString(4, small, sizeof(small), nullptr), "12");
    EXPECT_STREQ(set.GetString(9, small, sizeof(small), nullptr), "");
    const char* def = "d";
    // With no buffer, a missing field returns the default pointer itself, not a copy.
    EXPECT_EQ(set.GetString(9, nullptr, 0, def), def);

    char raw[8];
    DWORD n = 9;
    // Having no raw extension is a success with length 0. Failure is kept for a buffer that is too
    // small, as with 3 bytes for 4 below.
    EXPECT_TRUE(set.CopyRawExtension(raw, sizeof(raw), &n));
    EXPECT_EQ(n, 0u);
    const BYTE ext[] = {9, 8, 7, 6};
    set.Insert(TCPARAM_RAWEXT, 0, 0, 20, ext, 4);
    set.Insert(TCPARAM_ATTACHMENT, 0, 0, 21, ext, 2);
    EXPECT_FALSE(set.CopyRawExtension(raw, 3, &n));
    EXPECT_TRUE(set.CopyRawExtension(raw, 4, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(set.GetAttachmentLength(), 2u);
    EXPECT_EQ(std::memcmp(set.GetAttachment(), ext, 2), 0);

    CTcParameterSet copy(set);
    EXPECT_EQ(copy.GetUsedLength(), set.GetUsedLength());
    EXPECT_EQ(std::memcmp(copy.GetBuffer(), set.GetBuffer(), set.GetUsedLength()), 0);
}

// Every entry lands in the row under its field id, enciphered where the entry asks; attachments and
// raw-call extensions stay out of the record set.
TEST(TcParameterSet, WritesEachEntryIntoTheRowByFieldId) {
    ixtest::UseFormatValueKey();
    CTcParameterSet set;
    // The bytes include zero, the column separator "|" and a line feed, which would break the text
    // rows if they were written unencoded.
    const BYTE bytes[] = {0x00, 0xFF, 0x7C, 0x0A};
    set.SetByte(1, 200);
    set.SetDword(2, 0xFFFFFFFF);
    set.SetInt(3, -42);
    set.SetString(4, "a|b");
    set.SetString(5, "secret", TRUE);
    set.SetBytes(6, bytes, 4, FALSE, 1);   // Base64
    set.SetBytes(7, bytes, 4, TRUE, 1);    // enciphered, Base64
    set.Insert(TCPARAM_ATTACHMENT, 0, 0, 8, bytes, 4);
    set.Insert(TCPARAM_RAWEXT, 0, 0, 9, bytes, 4);

    std::vector<char> buffer(8192);
    CIXCommon w;
    ASSERT_TRUE(w.CreateStructAs("7", buffer.data(), 0, static_cast<DWORD>(buffer.size()), IXSTRUCTOPT_WRITE,
                                 2 | (1 << 4) | IXPKGOPT_DYNAMIC));
    ASSERT_TRUE(w.InitBuffer());
    // All nine fields are declared, also 8 and 9, so their empty values below come from WriteToIX
    // passing over those entries and not from missing columns.
    for (WORD id = 1; id <= 9; ++id) {
        IXFIELDINFO info = ixtest::Info(id, ("f" + std::to_string(id)).c_str());
        ASSERT_TRUE(w.AddFieldDynamic(id, &info, ("k" + std::to_string(id)).c_str(), 0));
    }
    set.WriteToIX(&w);
    ASSERT_TRUE(w.AddEOL());
    ASSERT_TRUE(w.SetEOR());

    std::string text(w.GetBuffer(), w.GetDataLen());
    CIXCommon r;
    ASSERT_TRUE(r.CreateStructToNodeRead("", text.data(), static_cast<DWORD>(text.size())));
    ASSERT_TRUE(r.SeekToRow(1));
    // The buffer is zeroed first, so a field without a value reads as empty text.
    auto value = [&](WORD id, BOOL secure) {
        char out[64] = {};
        r.GetItemValueFromID(id, out, sizeof(out), secure);
        return std::string(out);
    };
    EXPECT_EQ(value(1, FALSE), "200");
    EXPECT_EQ(value(2, FALSE), "-1");
    EXPECT_EQ(value(3, FALSE), "-42");
    EXPECT_EQ(value(4, FALSE), "a|b");
    EXPECT_EQ(value(5, TRUE), "secret");
    // Reading without deciphering must not show the text, which proves that the entry's flag
    // reached the row.
    EXPECT_NE(value(5, FALSE), "secret");
    EXPECT_EQ(value(8, FALSE), "");
    EXPECT_EQ(value(9, FALSE), "");
    // Columns count from 0 here while field ids count from 1: column 5 is field 6, the plain
    // Base64 one, and column 6 is field 7, the enciphered one.
    for (const auto& [column, secure] : {std::pair<int, BOOL>{5, FALSE}, {6, TRUE}}) {
        char out[16] = {};
        DWORD length = 0;
        ASSERT_TRUE(r.GetItemRawBinaryValueByExtIndex(column, sizeof(out), out, &length, secure, TRUE, 0xFFFFFFFF, FALSE))
            << column;
        EXPECT_EQ(std::string(out, length), std::string(reinterpret_cast<const char*>(bytes), 4)) << column;
    }
}

// An answer page of structure 17 (function 16): summary "ret|msg|total|cookies|next", then rows.
struct Page {
    // The text is declared before the set, so it is complete when the body hands its bytes to the
    // reader, and it is destroyed after the set. EXPECT is used because ASSERT cannot return from
    // a constructor.
    Page(CIXDict* dict, const std::string& summary, const std::string& rows) : text(summary + "\r\n" + rows), set(dict) {
        EXPECT_TRUE(set.CreateStructToNodeRead(17, text.data(), static_cast<DWORD>(text.size())));
    }
    std::string text;
    CIXCommon set;
};

TEST(TcResultSet, MergesPagesAndTellsWhetherMoreFollow) {
    CIXDict dict;
    ixtest::DictBuilder b;
    b.U16(4).Infos({ixtest::Info(1, "a")}).U16(1).Structure(17, {1}, true);
    ASSERT_TRUE(dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0));

    CTcResultSet result;
    char next[16];
    result.Prepare(18, 0, 16, nullptr);
    // Before any page has been merged the position to ask for is "P".
    EXPECT_STREQ(result.GetNextPosition(next, sizeof(next)), "P");
    Page first(&dict, "0|ok|3|||", "a1|\r\na2|\r\n");
    int rows = 0;
    ASSERT_TRUE(result.MergeAnswer(&first.set, TRUE, &rows));
    EXPECT_EQ(rows, 2);
    // Without a cursor from the server, the merged rows are compared with the total: 2 of 3 leaves
    // more to fetch, and the row count "2" is the next position.
    EXPECT_TRUE(result.HasMore());
    EXPECT_STREQ(result.GetNextPosition(next, sizeof(next)), "2");
    // This page claims a total of 9 and another message. Both must be ignored, or the result would
    // wait for rows that do not come.
    Page second(&dict, "0|later|9|||", "a3|\r\n");
    ASSERT_TRUE(result.MergeAnswer(&second.set, FALSE, &rows));
    EXPECT_FALSE(result.HasMore());
    EXPECT_EQ(result.GetTotalRows(), 3);  // from the first page only
    char value[8];
    CIXCommon* ix = result.GetIX();
    std::vector<std::string> seen;
    // Rows count from 1. Each value is copied into a string because the same small buffer serves
    // every row.
    for (DWORD row = 1; ix->SeekToRow(row) && ix->HasMoreData(); ++row)
        seen.push_back(ix->GetItemValueFromID(1, value, sizeof(value)));
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "a3"}));
    EXPECT_STREQ(result.GetErrmsg(value, sizeof(value)), "ok");

    // The server's own cursor decides when it begins with "P".
    struct Case {
        const char* next;
        bool more;
        const char* position;
    } cases[] = {{"P", false, "P"}, {"P17", true, "P17"}};
    for (const Case& c : cases) {
        result.Prepare(18, 0, 16, nullptr);
        Page page(&dict, std::string("0|ok|100||") + c.next + "|", "a1|\r\n");
        ASSERT_TRUE(result.MergeAnswer(&page.set, TRUE, &rows));
        EXPECT_EQ(result.HasMore() != 0, c.more) << c.next;
        EXPECT_STREQ(result.GetNextPosition(next, sizeof(next)), c.position) << c.next;
    }
    // The last case left more to fetch. The single-shot setting overrides that cursor and makes
    // the position "0".
    result.SetSingleShot();
    EXPECT_FALSE(result.HasMore());
    EXPECT_STREQ(result.GetNextPosition(next, sizeof(next)), "0");

    // A negative return number is merged but reported; a wrong structure is still read.
    result.Prepare(18, 0, 16, nullptr);
    Page failed(&dict, "-5|no|0|||", "");
    EXPECT_FALSE(result.MergeAnswer(&failed.set, TRUE, &rows));
    EXPECT_EQ(result.GetReturnNo(), -5);
    CTcResultSet other;
    EXPECT_FALSE(other.MergeFrom(&result, &rows));
}

TEST(TcResultSet, RawContentReplacesTheText) {
    CTcResultSet result;
    // 70000 bytes is more than a 16-bit length can hold, so the check of the used length would
    // catch a cut to 16 bits.
    std::string big(70000, 'r');
    result.SetRawContent(16, 7, 3, big.data(), static_cast<DWORD>(big.size()));
    EXPECT_EQ(result.GetUsedLength(), 70000u);
    EXPECT_EQ(result.GetFunctionType(), 255);
    EXPECT_EQ(result.GetReturnNo(), 3);
    EXPECT_EQ(std::memcmp(result.GetContent(), big.data(), big.size()), 0);
    // Null content of length 0 replaces the earlier content too, leaving nothing of the 70000
    // bytes.
    result.SetRawContent(16, 7, 0, nullptr, 0);
    EXPECT_EQ(result.GetUsedLength(), 0u);
}

class TcCacheStorageTest : public ::testing::Test {
protected:
    std::string Read(const char* name) { return taapi_test::ReadFile(dir / name); }
    void Write(const char* name, const std::string& bytes) {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a storage loads it. Binary mode keeps them unchanged.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // The test framework builds a new fixture for each test, so no storage file carries over from
    // one test to another.
    taapi_test::TempDir dir;
};

TEST_F(TcCacheStorageTest, FileIsTheContainerImage) {
    {
        CTcCacheStorage s(dir.path().c_str(), "HOST-a(1)-2.TCS", TRUE, FALSE);
        // Load has to come first: until then the storage refuses to take items.
        EXPECT_FALSE(s.SetInt(4, 1));  // not loaded yet
        s.Load();
        EXPECT_TRUE(s.IsChanged());  // no file: empty and changed
        ASSERT_TRUE(s.SetInt(224, 936));
        // The length of 7 includes the closing zero, which lets the reloaded bytes be compared as
        // a C string below.
        ASSERT_TRUE(s.SetItem(6, "notice", 7));
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(Read("HOST-a(1)-2.TCS"),
                  std::string(reinterpret_cast<const char*>(s.GetImage()), s.GetImageLength()));
        // Saving again without a change writes again.
        std::filesystem::remove(dir / "HOST-a(1)-2.TCS");
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(Read("HOST-a(1)-2.TCS").size(), s.GetImageLength());
    }
    CTcCacheStorage again(dir.path().c_str(), "HOST-a(1)-2.TCS", TRUE, FALSE);
    again.Load();
    EXPECT_FALSE(again.IsChanged());
    EXPECT_EQ(again.GetInt(224, 0), 936);
    EXPECT_EQ(again.GetInt(6, -1), -1);  // 7 bytes, not an integer
    EXPECT_STREQ(reinterpret_cast<const char*>(again.GetData(6)), "notice");
    // A missing key reads as length 0, so the length alone does not tell it from an empty item;
    // Has does.
    EXPECT_EQ(again.GetLength(9), 0u);
}

TEST_F(TcCacheStorageTest, DamagedFileGivesEmptyChangedStorage) {
    const std::string lying = std::string("\x01", 1) + Slot(1, 500) + std::string(15, '\0') + "abcd";
    // The three kinds of damage are a slot announcing 500 bytes where 4 follow, a file shorter
    // than the 21-byte head, and an empty file. Each must load as an empty container.
    for (const std::string& bytes : {lying, std::string("\x05", 1), std::string()}) {
        Write("x.TCS", bytes);
        CTcCacheStorage s(dir.path().c_str(), "x.TCS", TRUE, FALSE);
        s.Load();
        EXPECT_TRUE(s.IsChanged());
        EXPECT_FALSE(s.Has(1));
        EXPECT_EQ(s.GetImageLength(), 21u);
        // The storage counts as changed, so saving replaces the damaged file with a valid empty
        // image of 21 zeros.
        ASSERT_TRUE(s.Save());
        EXPECT_EQ(Read("x.TCS"), std::string(21, '\0'));
    }
}

TEST_F(TcCacheStorageTest, GrowsAndStaysInMemoryWhenNotPersistent) {
    CTcCacheStorage s(dir.path().c_str(), "mem.TCS", FALSE, TRUE);
    s.Load();
    std::string value(5000, 'v');
    for (BYTE k = 0; k < 10; ++k) ASSERT_TRUE(s.SetItem(k, value.data(), static_cast<DWORD>(value.size())));
    EXPECT_EQ(s.GetLength(9), 5000u);
    // Ten items need twelve slots, so the head is 1 + 12 * 5 = 61 bytes, followed by 10 * 5000
    // bytes of values.
    EXPECT_EQ(s.GetImageLength(), 61u + 50000);
    // Save reports success although it writes nothing, so callers need not ask whether the storage
    // has a file.
    ASSERT_TRUE(s.Save());
    EXPECT_FALSE(std::filesystem::exists(dir / "mem.TCS"));
    ASSERT_TRUE(s.Clear());
    EXPECT_FALSE(s.Has(0));
}

}  // namespace
