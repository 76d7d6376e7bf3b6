/*
 * Exercises doubly ended lists of numbers, pointers and strings through positions, which stand for
 * nodes and turn null at the end of a walk. Fixed sequences pin down order, search and removal,
 * and a long pseudo-random run compares the list with std::list. Removal from an empty list is
 * expected to be reported and to leave the list usable.
 */
#include "clib/TClibList.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <vector>

#include "VerifyCapture.h"
#include "clib/TClibStrList.h"

namespace {

// GetNext returns the item at pos and moves pos on, so the loop ends when pos becomes null after
// the last item.
std::vector<DWORD> items(TClibDWordList& list) {
    std::vector<DWORD> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
    return out;
}

}  // namespace

TEST(TClibList, AddInsertFindAndRemove) {
    TClibDWordList list(5);
    list.AddTail(2);
    list.AddHead(1);
    POSITION three = list.AddTail(3);
    list.InsertAfter(three, 4);
    // The position from AddTail still names the 3 after a neighbour was inserted, so 25 lands
    // between 2 and 3.
    list.InsertBefore(three, 25);
    EXPECT_EQ(items(list), (std::vector<DWORD>{1, 2, 25, 3, 4}));
    EXPECT_EQ(list.Find(25), list.FindIndex(2));
    EXPECT_EQ(list.Find(99), nullptr);
    EXPECT_EQ(list.FindIndex(5), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);
    EXPECT_EQ(list.RemoveHead(), 1u);
    EXPECT_EQ(list.RemoveTail(), 4u);
    list.RemoveAt(list.Find(25));
    EXPECT_EQ(items(list), (std::vector<DWORD>{2, 3}));

    TClibDWordList other;
    other.AddTail(7);
    other.AddTail(8);
    // Appending a list copies its items in order and leaves the source intact, as the next call
    // uses it again.
    list.AddTail(other);
    list.AddHead(other);
    EXPECT_EQ(items(list), (std::vector<DWORD>{7, 8, 2, 3, 7, 8}));
    // A search with a start position begins after that node: the first 7 is at index 0, so the
    // second search gives index 4.
    EXPECT_EQ(list.Find(7, list.Find(7)), list.FindIndex(4));
}

TEST(TClibList, RemovingTheCurrentNodeWhileIterating) {
    TClibDWordList list(2);
    for (DWORD i = 0; i < 10; ++i) list.AddTail(i);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        // The position is saved because GetNext moves pos on. By the time the node is removed, pos
        // already names its successor, so the walk goes on. This drops 0, 3, 6 and 9.
        POSITION at = pos;
        if (list.GetNext(pos) % 3 == 0) list.RemoveAt(at);
    }
    EXPECT_EQ(items(list), (std::vector<DWORD>{1, 2, 4, 5, 7, 8}));
    EXPECT_EQ(list.GetCount(), 6);
}

TEST(TClibList, RemovingFromAnEmptyListIsAReportedFailure) {
    VerifyCapture verify;
    TClibPtrList list;
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_TRUE(verify.saw("m_pNodeHead!=NULL"));
    EXPECT_EQ(list.RemoveTail(), nullptr);
    EXPECT_TRUE(verify.saw("m_pNodeTail!=NULL"));
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTail(&list);
    EXPECT_EQ(list.GetHead(), &list);
}

TEST(TClibList, StringsAreDestroyedAndPoolsReused) {
    TClibStrList list(3);
    list.SetAutoFree(TRUE);
    // Each round drains the list completely with auto-free on, so the next round has to start
    // again from an empty list.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 7; ++i) list.AddTail(TClibStr::Formatted("item %d", i));
        EXPECT_STREQ(list.GetTail(), "item 6");
        while (!list.IsEmpty()) list.RemoveHead();
    }
    list.AddTail("left for RemoveAll");
    list.RemoveAll();
    EXPECT_EQ(list.GetHeadNode(), nullptr);
}

TEST(TClibList, MatchesAStandardListUnderRandomOperations) {
    std::list<DWORD> model;
    TClibDWordList list(3);
    list.SetAutoFree(TRUE);
    unsigned seed = 777;
    // The comma operator updates the seed first and then returns 15 of its upper bits, 0 to 32767.
    // The fixed seed repeats the same operations on every run, so a failing step can be
    // reproduced.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (DWORD step = 0; step < 5000; ++step) {
        switch (next() % 6) {
            case 0: list.AddHead(step); model.push_front(step); break;
            case 1: list.AddTail(step); model.push_back(step); break;
            case 2:
                if (!model.empty()) {
                    EXPECT_EQ(list.RemoveHead(), model.front());
                    model.pop_front();
                }
                break;
            case 3:
                if (!model.empty()) {
                    EXPECT_EQ(list.RemoveTail(), model.back());
                    model.pop_back();
                }
                break;
            // Draws 4 and 5 come here. The empty check must precede the modulo, which would
            // otherwise divide by zero.
            default: {
                if (model.empty()) break;
                int at = static_cast<int>(next() % model.size());
                POSITION pos = list.FindIndex(at);
                auto it = std::next(model.begin(), at);
                if (next() % 2) {
                    list.InsertAfter(pos, step);
                    // std::list inserts before an iterator, so the model steps one further to
                    // match InsertAfter.
                    model.insert(std::next(it), step);
                } else {
                    list.RemoveAt(pos);
                    model.erase(it);
                }
            }
        }
        ASSERT_EQ(list.GetCount(), static_cast<int>(model.size())) << step;
    }
    EXPECT_EQ(items(list), std::vector<DWORD>(model.begin(), model.end()));
}
