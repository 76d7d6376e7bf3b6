// The IX field dictionary: binary imports of every format, duplicates, mapping and remapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IXTestUtil.h"
#include "formats/IXDict.h"

namespace {

using ixtest::DictBuilder;
using ixtest::Info;

BOOL Import(CIXDict& dict, const std::string& bytes, DWORD flags = 0, DWORD* used = nullptr) {
    DWORD n = 0;
    const BOOL ok = dict.ImportFromBuf(bytes.data(), static_cast<DWORD>(bytes.size()), flags, &n);
    if (used) *used = n;
    return ok;
}

// An empty mapper of format 3 and up: no infos, no structure maps, no remap parts.
DictBuilder& EmptyMapper(DictBuilder& b) { return b.U16(0).U16(0).U32(0).U32(0).U32(0); }

TEST(IXDict, ImportsEveryFormat) {
    for (unsigned format : {0u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(format);
        DictBuilder b;
        if (format != 0) b.U16(format);
        b.Infos({Info(1, "one"), Info(2, "two"), Info(2, "two in 9", 9)});
        const bool structures = format == 0 || format == 4;
        if (structures) b.U16(2).Structure(9, {1, 2}, format >= 4).Structure(10, {2}, format >= 4);
        b.U16(11).U16(22).U32(33);
        if (format >= 3)
            EmptyMapper(b);
        else
            b.U16(0).U16(0);
        std::string block(32, '\x5A');
        if (format >= 3) b.bytes += block;

        CIXDict dict;
        DWORD used = 0;
        ASSERT_TRUE(Import(dict, b.bytes, format == 0 ? 1 : 0, &used));
        EXPECT_EQ(used, b.bytes.size());
        EXPECT_EQ(dict.GetFormat(), format);
        EXPECT_EQ(dict.FieldInfos().size(), 3u);
        EXPECT_EQ(dict.GetNumber1(), 11);
        EXPECT_EQ(dict.GetNumber3(), 33u);
        EXPECT_TRUE(dict.HasMapper());
        EXPECT_EQ(dict.GetBlock()[0], format >= 3 ? 0x5A : 0);
        ASSERT_NE(dict.FindFieldInfo(9, 2), nullptr);
        EXPECT_STREQ(dict.FindFieldInfo(9, 2)->FieldName, "two in 9");
        IXFIELDREF refs[128];
        WORD pos[128];
        int count = 0;
        EXPECT_EQ(dict.GetStructInfoWithMap(9, 128, refs, pos, &count, FALSE), structures ? TRUE : FALSE);
        if (structures) {
            ASSERT_EQ(count, 2);
            EXPECT_EQ(refs[1].wFieldID, 2);
            EXPECT_EQ(pos[1], 1);
            EXPECT_FALSE(dict.GetStructInfoWithMap(9, 1, refs, pos, &count, FALSE));
            // Without a mapping for the structure, bMap falls back to the structure table.
            EXPECT_TRUE(dict.GetStructInfoWithMap(10, 128, refs, pos, &count, TRUE));
            EXPECT_EQ(count, 1);
        }
    }
}

TEST(IXDict, ImportEdgeCases) {
    CIXDict dict;
    EXPECT_FALSE(dict.ImportFromBuf(nullptr, 4, 0));
    EXPECT_FALSE(Import(dict, ""));
    EXPECT_TRUE(Import(dict, std::string(1, '\4')));
    EXPECT_TRUE(dict.FieldInfos().empty());
    EXPECT_FALSE(Import(dict, DictBuilder().U16(4).bytes));  // only a format word

    DictBuilder base;
    base.U16(4).Infos({Info(1, "one")}).U16(1).Structure(5, {1}, true);
    EXPECT_TRUE(Import(dict, base.bytes));  // ends before the numbers
    DictBuilder numbers = base;
    numbers.U16(1).U16(2);
    EXPECT_TRUE(Import(dict, numbers.bytes));  // ends before the u32
    numbers.U32(3);
    EXPECT_FALSE(Import(dict, numbers.bytes));  // the mapper part is then empty

    // Every prefix of a full dictionary is either accepted or refused, never read past its end.
    DictBuilder full = numbers;
    EmptyMapper(full);
    full.bytes += std::string(32, 'b');
    for (size_t n = 1; n <= full.bytes.size(); ++n) Import(dict, full.bytes.substr(0, n));
    EXPECT_TRUE(Import(dict, full.bytes));
    // A count that promises more records than the buffer holds.
    EXPECT_FALSE(Import(dict, DictBuilder().U16(4).U16(500).bytes));
}

TEST(IXDict, DuplicateFieldInfos) {
    CIXDict dict;
    const IXFIELDINFO pair[] = {Info(7, "a", 1), Info(7, "b", 2)};
    ASSERT_TRUE(dict.RegisterFieldInfos(pair, 2, 0));
    EXPECT_EQ(dict.FieldInfos().size(), 2u);
    const IXFIELDINFO again = Info(7, "c", 2);
    EXPECT_FALSE(dict.RegisterFieldInfos(&again, 1, 0));
    ASSERT_TRUE(dict.RegisterFieldInfos(&again, 1, 1));
    EXPECT_STREQ(dict.FindFieldInfo(2, 7)->FieldName, "c");
    EXPECT_EQ(dict.FieldInfos().size(), 2u);
    EXPECT_FALSE(dict.RegisterFieldInfos(nullptr, 1, 0));
    EXPECT_FALSE(dict.RegisterFieldInfos(pair, 0, 0));

    // Up to 100 records: those before the duplicate stay. More: none of the batch.
    for (int n : {100, 101}) {
        CIXDict d;
        std::vector<IXFIELDINFO> batch;
        for (int i = 0; i < n - 1; ++i) batch.push_back(Info(static_cast<WORD>(i + 1), "f"));
        batch.push_back(Info(1, "dup"));
        EXPECT_FALSE(d.RegisterFieldInfos(batch.data(), n, 0));
        EXPECT_EQ(d.FieldInfos().size(), n <= 100 ? static_cast<size_t>(n - 1) : 0u) << n;
        CIXDict r;
        ASSERT_TRUE(r.RegisterFieldInfos(batch.data(), n, 1));
        EXPECT_STREQ(r.FindFieldInfo(0, 1)->FieldName, "dup");
    }
}

// A dictionary of format 4 whose mapper maps structure 9 and remaps it.
void MakeMapped(CIXDict& dict, BYTE keepOrder, std::vector<unsigned> remapIds) {
    DictBuilder b;
    b.U16(4).Infos({Info(1, "one"), Info(2, "two"), Info(3, "three")});
    b.U16(1).Structure(9, {1, 2, 3}, true);
    b.U16(0).U16(0).U32(0);
    // Mapper: T1, one structure map (IDs 3,1 at positions 4,0), one remap record, IDs, overrides.
    b.Infos({Info(3, "mapped three", 9)});
    b.U16(1).U16(2).U16(9).U16(3).U16(1).U16(4).U16(0);
    b.U32(1).U16(9).U32(0).U32(static_cast<unsigned>(remapIds.size())).U32(0).U32(1).Byte(keepOrder);
    b.U32(static_cast<unsigned>(remapIds.size()));
    for (unsigned id : remapIds) b.U16(id);
    b.Infos({Info(5, "override")}, true);
    ASSERT_TRUE(dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0));
}

TEST(IXDict, MapperGivesPositionsAndRemapsColumns) {
    CIXDict dict;
    MakeMapped(dict, 1, {5, 8});
    ASSERT_TRUE(dict.HasMapper());
    IXFIELDREF refs[128];
    WORD pos[128];
    int count = 0;
    ASSERT_TRUE(dict.GetStructInfoWithMap(9, 128, refs, pos, &count, TRUE));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(refs[0].wFieldID, 3);
    EXPECT_EQ(pos[0], 4);
    EXPECT_STREQ(dict.FindMapperFieldInfo(9, 3)->FieldName, "mapped three");
    EXPECT_FALSE(dict.MapMappedStructInfo(10, 128, refs, pos, &count));

    // Keep-order 1: of five received columns only the one named by the record remains.
    auto received = [&](IXFIELDREF* r, WORD* p, IXFIELDINFO* infos) {
        const WORD ids[] = {1, 2, 5, 6, 7};
        for (int i = 0; i < 5; ++i) {
            r[i] = IXFIELDREF{0, ids[i], 0};
            p[i] = static_cast<WORD>(i);
            infos[i] = Info(ids[i], "rx");
        }
    };
    IXFIELDINFO infos[128];
    received(refs, pos, infos);
    count = 5;
    ASSERT_TRUE(dict.RemapMappedStructInfo(9, 128, refs, pos, infos, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(refs[0].wFieldID, 5);
    EXPECT_EQ(pos[0], 2);
    EXPECT_STREQ(infos[0].FieldName, "override");

    CIXDict keep;
    MakeMapped(keep, 0, {6, 5});
    received(refs, pos, infos);
    count = 5;
    ASSERT_TRUE(keep.RemapMappedStructInfo(9, 128, refs, pos, nullptr, &count));
    ASSERT_EQ(count, 5);
    const WORD order[] = {6, 5, 1, 2, 7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(refs[i].wFieldID, order[i]);
    // Another structure has no remap record: columns stay.
    count = 5;
    EXPECT_TRUE(keep.RemapMappedStructInfo(4, 128, refs, pos, nullptr, &count));
    EXPECT_EQ(count, 5);
    // Nothing matching with keep-order 1 leaves no column: refused.
    CIXDict none;
    MakeMapped(none, 1, {99});
    count = 5;
    received(refs, pos, infos);
    EXPECT_FALSE(none.RemapMappedStructInfo(9, 128, refs, pos, nullptr, &count));
}

TEST(IXDict, RemapRecordsOutsideTheirListsAreRefused) {
    DictBuilder b;
    b.U16(4).Infos({Info(1, "one")}).U16(0).U16(0).U16(0).U32(0);
    b.U16(0).U16(0);
    b.U32(1).U16(9).U32(3).U32(2).U32(0).U32(0).Byte(0);  // IDs 3..4 of a list of one
    b.U32(1).U16(1).U32(0);
    CIXDict dict;
    ASSERT_TRUE(dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0));
    IXFIELDREF refs[128] = {{0, 1, 0}};
    WORD pos[128] = {0};
    int count = 1;
    EXPECT_FALSE(dict.RemapMappedStructInfo(9, 128, refs, pos, nullptr, &count));
}

}  // namespace
