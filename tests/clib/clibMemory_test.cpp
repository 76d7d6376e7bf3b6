/*
 * Pins what the allocation helpers do with odd sizes and null, how plex blocks are chained, and
 * the text of a verify report. Reports are caught by a VerifyCapture, which must exist before the
 * first one is made.
 */
#include "clib/clibMemory.h"

#include <gtest/gtest.h>

#include "VerifyCapture.h"
#include "clib/TClibPlex.h"

TEST(clibMemory, AllocationRules) {
    // Zero and negative sizes give null here, whereas clibMalloc(0) below still returns a block
    // that has to be freed.
    EXPECT_EQ(clibAllocMem(0), nullptr);
    EXPECT_EQ(clibAllocMem(-5), nullptr);
    void* p = clibAllocMem(8);
    EXPECT_NE(p, nullptr);
    clibFreeMem(p);
    clibFreeMem(nullptr);
    void* q = clibMalloc(0, "", 0);
    EXPECT_NE(q, nullptr);
    clibFree(q, "", 0);
    clibFree(nullptr, "", 0);
    char* copy = clibStrDup("text");
    EXPECT_STREQ(copy, "text");
    clibFreeMem(copy);
    EXPECT_EQ(clibStrDup(nullptr), nullptr);
}

TEST(TClibPlex, ChainsBlocksAndFreesThemAll) {
    TClibPlex* head = nullptr;
    TClibPlex* first = TClibPlex::Create(head, 1024, 16);
    TClibPlex* second = TClibPlex::Create(head, 4, 8);
    // Create puts the new block at the front and moves head to it; a count of 0 adds nothing and
    // leaves head alone.
    EXPECT_EQ(head, second);
    EXPECT_EQ(second->pNext, first);
    EXPECT_EQ(TClibPlex::Create(head, 0, 8), nullptr);
    EXPECT_EQ(head, second);
    head->FreeDataChain();
}

TEST(clibReportVerify, FormatsTheCheckAndReturns) {
    VerifyCapture verify;
    clibReportVerify("file.cpp", 12, "m_nCount==0");
    ReportVerify("ixfunc", 7, "x Must be True");
    auto lines = verify.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("CLIBVERIFY: \tFILE:file.cpp LINE:12 EXCEPTION: m_nCount==0\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(lines[0].rfind("THREADID[", 0), 0u);
    EXPECT_EQ(lines[1], "FILE:ixfunc LINE:7 EXCEPTION: x Must be True\n");
    EXPECT_TRUE(clibIsValidAddress(&verify, 0));
    EXPECT_FALSE(clibIsValidAddress(nullptr, 4));
}
