/*
 * Checks hash maps with text, integer and pointer keys, and a pointer set, both for lookup results
 * and for the order in which a walk visits entries. That order follows bucket number and then
 * insertion, so the expected lists are worked out from the hash of each key. Further tests remove
 * and add many keys, empty maps and refill them, and compare a long pseudo-random run with
 * std::map, where order is left out of the comparison.
 */
#include "clib/TClibMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "clib/TClibPtrSet.h"

namespace {

// KEY and VALUE appear in no parameter and cannot be deduced, so callers name all three types. The
// value is fetched because GetNextAssoc fills both, then ignored. That call also moves pos on, and
// a null pos ends the walk.
template <class MAP, class KEY, class VALUE>
std::vector<KEY> keysInOrder(const MAP& map) {
    std::vector<KEY> keys;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        KEY k;
        VALUE v;
        map.GetNextAssoc(pos, k, v);
        keys.push_back(k);
    }
    return keys;
}

}  // namespace

// Ruling A7: h = h * 33 + byte from 0, bucket = h % 17; latest insertion first within a bucket.
TEST(TClibMap, TextKeysIterateInBucketOrder) {
    struct Case { const char* key; UINT hash; UINT bucket; };
    // For "ba" the hash is 98 * 33 + 97 = 3331, and 3331 % 17 = 16. "HK00700" is long enough to
    // pass 32 bits, so its value relies on unsigned wraparound.
    const Case table[] = {
        {"600000", 2172014310u, 11}, {"000001", 1937201953u, 1}, {"IF2406", 2941753275u, 5},
        {"HK00700", 1490278442u, 13}, {"a", 97u, 12}, {"b", 98u, 13}, {"ba", 3331u, 16},
        {"ab", 3299u, 1}, {"", 0u, 0},
    };
    TClibMapSzToInt map;
    int i = 0;
    for (const auto& c : table) {
        EXPECT_EQ(clibHashText(c.key, 0), c.hash) << c.key;
        EXPECT_EQ(c.hash % 17, c.bucket) << c.key;
        map.SetAt(c.key, i++);
    }
    std::vector<TClibStr> order = keysInOrder<TClibMapSzToInt, TClibStr, int>(map);
    // Two buckets hold two keys each. In bucket 1 "ab" was inserted after "000001" and so comes
    // first, and in bucket 13 "b" precedes "HK00700" for the same reason.
    const char* expected[] = {"", "ab", "000001", "IF2406", "600000", "a", "b", "HK00700", "ba"};
    ASSERT_EQ(order.size(), std::size(expected));
    for (size_t k = 0; k < order.size(); ++k) EXPECT_STREQ(order[k], expected[k]) << k;
}

TEST(TClibMap, IntegerKeysUseTheShiftAndTheTableSize) {
    TClibMapIntToPtr shifted(1, 4);
    for (int key : {0x10, 0x20, 0x110, 0x05}) shifted.SetAt(key, nullptr);
    // (key >> 4) % 17: 0x10->1, 0x20->2, 0x110->0, 0x05->0 (0x05 inserted later comes first)
    std::vector<int> order = keysInOrder<TClibMapIntToPtr, int, void*>(shifted);
    EXPECT_EQ(order, (std::vector<int>{0x05, 0x110, 0x10, 0x20}));

    TClibMapIntToInt wide;
    // The table size is set before the first insertion. With 1024 buckets, 1024 falls in bucket 0,
    // 3 in bucket 3 and 1030 in bucket 6. The order also shows that no shift applies by default: a
    // shift by 4 would put 3 ahead of 1024.
    wide.InitHashTable(1024);
    EXPECT_EQ(wide.GetHashTableSize(), 1024u);
    for (int key : {1030, 3, 1024}) wide.SetAt(key, key);
    EXPECT_EQ((keysInOrder<TClibMapIntToInt, int, int>(wide)), (std::vector<int>{1024, 3, 1030}));
}

TEST(TClibMap, PointerKeysHashAsAddressShiftedByFour) {
    TClibMapPtrToInt map;
    // The addresses are plain numbers chosen for their buckets and are not dereferenced. Since b
    // goes into bucket 1 after a, it is visited before a.
    void* a = reinterpret_cast<void*>(0x1000);  // (0x1000 >> 4) % 17 = 256 % 17 = 1
    void* b = reinterpret_cast<void*>(0x10);    // 1 % 17 = 1
    void* c = reinterpret_cast<void*>(0x0);     // 0
    map.SetAt(a, 1);
    map.SetAt(b, 2);
    map.SetAt(c, 3);
    EXPECT_EQ((keysInOrder<TClibMapPtrToInt, void*, int>(map)), (std::vector<void*>{c, b, a}));
}

TEST(TClibMap, LookupSetRemoveAndZeroedAdd) {
    TClibMapSzToStr map;
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    TClibStr v;
    EXPECT_FALSE(map.Lookup("k", v));
    EXPECT_FALSE(map.RemoveKey("k"));
    map.SetAt("k", "one");
    // Setting an existing key replaces its value, so the count stays at 1.
    map.SetAt("k", "two");
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_TRUE(map.Lookup("k", v));
    EXPECT_STREQ(v, "two");
    EXPECT_FALSE(map.Lookup("K", v));  // exact comparison
    // Indexing with an unknown key inserts it with an empty value, which is why the count rises to
    // 2. Use Lookup to test for a key without adding it.
    EXPECT_TRUE(map["new"].IsEmpty());
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_TRUE(map.RemoveKey("k"));
    EXPECT_FALSE(map.RemoveKey("k"));

    TClibMapSzToBuffer buffers;
    // Indexing yields a reference to the stored value, so the append changes the buffer inside the
    // map.
    buffers["body"].Append("abc", 3);
    TClibByteArray out;
    EXPECT_TRUE(buffers.Lookup("body", out));
    EXPECT_EQ(out.GetSize(), 3);
    buffers.RemoveAll();

    TClibMapSzToPtr ptrs;
    EXPECT_EQ(ptrs["x"], nullptr);
    TClibMapSzToInt ints;
    EXPECT_EQ(ints["x"], 0);
    ints["x"] += 5;
    int n = 0;
    EXPECT_TRUE(ints.Lookup("x", n));
    EXPECT_EQ(n, 5);
}

TEST(TClibMap, ManyKeysSurviveRemovalAndReuseOfNodes) {
    TClibMapSzToInt map(3);
    for (int i = 0; i < 500; ++i) map.SetAt(TClibStr::Formatted("key%d", i), i);
    // Removing the 250 even keys and adding 100 new ones leaves 500 - 250 + 100 = 350 entries.
    for (int i = 0; i < 500; i += 2) EXPECT_TRUE(map.RemoveKey(TClibStr::Formatted("key%d", i)));
    for (int i = 1000; i < 1100; ++i) map.SetAt(TClibStr::Formatted("key%d", i), i);
    EXPECT_EQ(map.GetCount(), 350);
    int seen = 0;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        TClibStr k;
        int v;
        map.GetNextAssoc(pos, k, v);
        // Each value is the number in its key, so an entry whose key and value were mixed up
        // during reuse would show here.
        EXPECT_STREQ(k, TClibStr::Formatted("key%d", v));
        ++seen;
    }
    EXPECT_EQ(seen, 350);
    map.RemoveAll();
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map.SetAt("again", 1);
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(TClibMap, AutoFreeReleasesWhenEmptied) {
    TClibMapIntToPtr map;
    map.SetAutoFree(TRUE);
    map.SetAt(1, nullptr);
    map.SetAt(2, nullptr);
    map.RemoveKey(1);
    map.RemoveKey(2);
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    map.SetAt(3, nullptr);  // usable again
    // Starts as a non-null pointer, so the null check below proves that Lookup wrote the stored
    // value.
    void* v = reinterpret_cast<void*>(1);
    EXPECT_TRUE(map.Lookup(3, v));
    EXPECT_EQ(v, nullptr);
}

TEST(TClibPtrSet, AddLookupRemoveIterate) {
    TClibPtrSet set(4, 4);
    int objects[5];
    for (auto& o : objects) EXPECT_TRUE(set.Add(&o));
    // A second Add of the same pointer returns false and leaves the count at 5.
    EXPECT_FALSE(set.Add(&objects[0]));
    EXPECT_EQ(set.GetCount(), 5);
    EXPECT_TRUE(set.Lookup(&objects[3]));
    EXPECT_TRUE(set.RemoveKey(&objects[3]));
    EXPECT_FALSE(set.Lookup(&objects[3]));
    int seen = 0;
    for (POSITION pos = set.GetStartPosition(); pos;) {
        const void* p;
        set.GetNextAssoc(pos, p);
        EXPECT_TRUE(set.Lookup(p));
        ++seen;
    }
    EXPECT_EQ(seen, 4);
    set.RemoveAll();
    EXPECT_TRUE(set.IsEmpty());
}

TEST(TClibMap, MatchesAStandardMapUnderRandomOperations) {
    std::map<std::string, int> model;
    TClibMapSzToInt map(7, 1);
    map.SetAutoFree(TRUE);
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 20000; ++step) {
        // Only 300 different keys over 20000 steps, so sets often overwrite, and removals and
        // lookups meet both present and absent keys.
        std::string key = "k" + std::to_string(next() % 300);
        switch (next() % 4) {
            case 0:
            case 1:
                map.SetAt(key.c_str(), step);
                model[key] = step;
                break;
            case 2:
                // erase returns how many entries it removed, 0 or 1, which must agree with
                // RemoveKey's result.
                EXPECT_EQ(map.RemoveKey(key.c_str()), model.erase(key) == 1) << step;
                break;
            default: {
                int v = -1;
                auto it = model.find(key);
                ASSERT_EQ(map.Lookup(key.c_str(), v), it != model.end()) << step;
                if (it != model.end()) {
                    ASSERT_EQ(v, it->second) << step;
                }
            }
        }
        ASSERT_EQ(map.GetCount(), static_cast<int>(model.size())) << step;
    }
    // Collecting into a sorted map takes bucket order out of the comparison, leaving just the keys
    // and their values.
    std::map<std::string, int> walked;
    for (POSITION pos = map.GetStartPosition(); pos;) {
        TClibStr k;
        int v;
        map.GetNextAssoc(pos, k, v);
        walked[std::string(k)] = v;
    }
    EXPECT_EQ(walked, model);
}
