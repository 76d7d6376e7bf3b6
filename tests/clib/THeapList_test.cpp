/*
 * Allocates fixed-size objects from heaps that take memory in blocks, and checks reuse, limits,
 * refusal of wrong pointers and use from several threads. A heap may share a byte budget with
 * others, and its blocks count against that budget until it is destroyed. Each test creates its
 * heaps and destroys them at the end.
 */
#include "clib/THeapList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "VerifyCapture.h"

TEST(THeapList, PoolsObjectsInBlocksAndReusesFreedOnes) {
    THeapList* heap = THeapList::CreateInstance("XMLSMALLSTR", 0, 1, 128, 16, 0, TRUE, nullptr);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "XMLSMALLSTR");
    std::vector<void*> objects;
    // One more than the 128 objects of a block, which forces a second block.
    for (int i = 0; i < 129; ++i) {
        void* p = heap->Alloc();
        ASSERT_NE(p, nullptr);
        // Fills all 16 bytes, so bookkeeping kept inside a handed-out object would be overwritten
        // and upset later calls.
        std::memset(p, 0xAB, 16);
        objects.push_back(p);
    }
    EXPECT_EQ(std::set<void*>(objects.begin(), objects.end()).size(), 129u);
    EXPECT_EQ(heap->GetBlockCount(), 2);
    heap->Free(objects[5]);
    EXPECT_EQ(heap->Alloc(), objects[5]);
    EXPECT_EQ(heap->GetBlockCount(), 2);
    EXPECT_EQ(heap->GetUsedCount(), 129);
    heap->Free(nullptr);
    // The 129 objects are still in use here; destroying the heap does not require freeing them
    // first.
    THeapList::DestroyInstance(heap);
    THeapList::DestroyInstance(nullptr);
}

TEST(THeapList, BlockLimitAndBudgetStopAllocation) {
    // Two objects per block and at most one block, so the third request returns null.
    THeapList* limited = THeapList::CreateInstance("limited", 0, 1, 2, 32, 1, TRUE, nullptr);
    EXPECT_NE(limited->Alloc(), nullptr);
    EXPECT_NE(limited->Alloc(), nullptr);
    EXPECT_EQ(limited->Alloc(), nullptr);
    THeapList::DestroyInstance(limited);

    THeapBudget budget(100);
    THeapList* a = THeapList::CreateInstance("a", 0, 1, 1, 48, 0, TRUE, &budget);
    THeapList* b = THeapList::CreateInstance("b", 0, 1, 1, 48, 0, TRUE, &budget);
    void* p = a->Alloc();
    EXPECT_NE(p, nullptr);
    EXPECT_NE(b->Alloc(), nullptr);
    EXPECT_EQ(a->Alloc(), nullptr);  // 144 bytes would pass the 100-byte budget
    EXPECT_EQ(budget.GetRefusals(), 1);
    // Destroying b gives its 48 bytes back, and the next block for a fits again at 96 of 100.
    THeapList::DestroyInstance(b);
    EXPECT_EQ(budget.GetUsed(), 48);
    EXPECT_NE(a->Alloc(), nullptr);
    THeapList::DestroyInstance(a);
    EXPECT_EQ(budget.GetUsed(), 0);
}

TEST(THeapList, ForeignObjectsAreRefused) {
    VerifyCapture verify;
    THeapList* heap = THeapList::CreateInstance("h", 0, 1, 4, 16, 0, TRUE, nullptr);
    int local;
    heap->Free(&local);
    void* p = heap->Alloc();
    // This address lies inside a block but not at the start of an object, so it is refused and the
    // used count stays 1.
    heap->Free(static_cast<char*>(p) + 1);
    EXPECT_EQ(verify.count(), 2u);
    EXPECT_EQ(heap->GetUsedCount(), 1);
    THeapList::DestroyInstance(heap);
    EXPECT_EQ(THeapList::CreateInstance("bad", 0, 1, 0, 16, 0, TRUE, nullptr), nullptr);
}

TEST(THeapList, ServesSeveralThreads) {
    THeapList* heap = THeapList::CreateInstance("XMLNODE", 0, 1, 128, 24, 0, TRUE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([heap] {
            for (int round = 0; round < 200; ++round) {
                void* objs[10];
                for (auto& o : objs) o = heap->Alloc();
                for (auto& o : objs) heap->Free(o);
            }
        });
    for (auto& t : threads) t.join();
    // The count is read after all threads are joined, when each has returned its ten objects per
    // round.
    EXPECT_EQ(heap->GetUsedCount(), 0);
    THeapList::DestroyInstance(heap);
}
