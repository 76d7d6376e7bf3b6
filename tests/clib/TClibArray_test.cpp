/*
 * Drives pointer, record, string and byte arrays plus a raw buffer through growth, edits and bad
 * arguments, and compares size, capacity and contents after the steps. Each test builds its own
 * objects, so no state passes between tests, but the steps inside a test depend on the ones
 * before. Where bad arguments are expected, a capture object declared first counts the reports.
 */
#include "clib/TClibArray.h"

#include <gtest/gtest.h>

#include "VerifyCapture.h"
#include "clib/TClibBuffer.h"
#include "clib/TClibByteArray.h"
#include "clib/TClibStrArray.h"

TEST(TClibArray, GrowthStepAndCapacity) {
    // Each row: grow-by, sizes set one after another, capacity after each.
    struct Case { int growBy; int sizes[4]; int capacity[4]; };
    // With grow-by 2, size 3 takes capacity 2 to 4, while size 10 is beyond one step and gets
    // exactly 10. With grow-by 0, going from 200 to 201 adds 200/8 = 25, giving 225. At 9000 the
    // step would be 1125 and is cut to 1024. Shrinking to 1 keeps the capacity.
    const Case cases[] = {
        {2, {1, 2, 3, 10}, {2, 2, 4, 10}},
        {0, {1, 5, 6, 40}, {4, 8, 8, 40}},           // step = count/8 bounded to 4..1024
        {0, {100, 101, 200, 201}, {100, 112, 200, 225}},
        {0, {9000, 9001, 9001, 1}, {9000, 10024, 10024, 10024}},
    };
    for (const auto& c : cases) {
        TClibPtrArray a;
        a.SetSize(0, c.growBy);
        for (int k = 0; k < 4; ++k) {
            a.SetSize(c.sizes[k]);
            EXPECT_EQ(a.GetCapacity(), c.capacity[k]) << "grow-by " << c.growBy << " step " << k;
        }
    }
}

TEST(TClibArray, NewElementsAreZeroed) {
    struct Record { int a; double b; char name[8]; };
    TClibArray<Record> records;
    records.SetSize(3);
    // Leaves a 7 in an element that the shrink drops, so growing again reads 0 there only if
    // reused memory is cleared.
    records[1].a = 7;
    records.SetSize(1);
    records.SetSize(3);  // shrunk and grown again within the capacity
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].a, 0);
        EXPECT_EQ(records[i].b, 0.0);
        EXPECT_EQ(records[i].name[7], 0);
    }
    TClibByteArray bytes;
    bytes.Copy("abc", 3);
    bytes.SetSize(6);
    EXPECT_EQ(0, memcmp(bytes.GetData(), "abc\0\0\0", 6));
}

// Ruling A6: Find includes its start index.
TEST(TClibArray, SetAtGrowInsertRemoveFind) {
    TClibPtrArray a;
    int x, y, z;
    a.SetAtGrow(3, &x);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[0], nullptr);
    a.InsertAt(0, &y);
    a.InsertAt(2, &z, 2);
    // y, null, z, z, null, null, x
    EXPECT_EQ(a.GetSize(), 7);
    EXPECT_EQ(a.Find(&z), 2);
    EXPECT_EQ(a.Find(&z, 2), 2);  // the start index is included
    EXPECT_EQ(a.Find(&z, 3), 3);
    EXPECT_EQ(a.Find(&z, 4), -1);
    EXPECT_EQ(a.Find(&y, 0), 0);
    // Takes out null and both z, which leaves y, null, null, x.
    a.RemoveAt(1, 3);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[0], &y);
    EXPECT_EQ(a[3], &x);
    TClibPtrArray b;
    b.Copy(a);
    EXPECT_EQ(b.GetSize(), 4);
    EXPECT_EQ(b[3], &x);
    EXPECT_EQ(b.Add(&z), 4);
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(TClibArray, BadSizesAndIndexesAreReportedAndChangeNothing) {
    VerifyCapture verify;
    TClibPtrArray a;
    a.SetSize(2);
    EXPECT_FALSE(a.SetSize(-1));
    a.RemoveAt(1, 5);
    a.SetAtGrow(-1, nullptr);
    EXPECT_EQ(a.GetAt(2), nullptr);
    a.SetAt(9, &a);
    a[5] = &a;
    EXPECT_EQ(a.GetSize(), 2);
    // One report for each of the six bad calls, the out-of-range read and the write through a[5]
    // included.
    EXPECT_EQ(verify.count(), 6u);
}

TEST(TClibStrArray, AppendsAndEmpties) {
    TClibStrArray names;
    names.SetAtGrow(names.GetSize(), "a");
    names.SetAtGrow(names.GetSize(), "b");
    names.InsertAt(0, "first");
    EXPECT_EQ(names.GetSize(), 3);
    EXPECT_STREQ(names[0], "first");
    EXPECT_STREQ(names[2], "b");
    // Growing may move the elements, so the source text has to outlive the old storage.
    names.SetAtGrow(5, names[0]);  // an element of itself while growing
    EXPECT_STREQ(names[5], "first");
    EXPECT_TRUE(names[4].IsEmpty());
    names.RemoveAt(0);
    EXPECT_STREQ(names[0], "a");
    names.SetSize(0);
    EXPECT_EQ(names.GetSize(), 0);
}

TEST(TClibByteArray, CopyAppendAndGrowBy) {
    TClibByteArray buf;
    buf.SetSize(0, 0);
    buf.Append("head", 4);
    TClibByteArray tail;
    tail.Copy("tail", 4);
    buf.Append(tail);
    buf.Append(buf.GetData(), 2);  // from itself
    EXPECT_EQ(buf.GetSize(), 10);
    EXPECT_EQ(0, memcmp(buf.GetData(), "headtailhe", 10));
    // Source and destination overlap inside one buffer.
    buf.Copy(buf.GetData() + 4, 4);
    EXPECT_EQ(0, memcmp(buf.GetData(), "tail", 4));
    // Here -1 is the grow-by argument, not the size, so the call is valid and releases the
    // storage.
    buf.SetSize(0, -1);
    EXPECT_EQ(buf.GetSize(), 0);
    EXPECT_EQ(buf.GetData(), nullptr);
}

TEST(TClibBuffer, AllocAndFree) {
    TClibBuffer b;
    EXPECT_TRUE(b.Alloc(0));
    EXPECT_EQ(b.m_pData, nullptr);
    EXPECT_TRUE(b.Alloc(16));
    EXPECT_EQ(b.m_nSize, 16);
    // A refused size also drops the earlier 16 bytes, so callers cannot count on the old block
    // after a failure.
    EXPECT_FALSE(b.Alloc(-1));
    EXPECT_EQ(b.m_nSize, 0);
    EXPECT_TRUE(b.Alloc(8));
    b.Free();
    EXPECT_EQ(b.m_pData, nullptr);
}
