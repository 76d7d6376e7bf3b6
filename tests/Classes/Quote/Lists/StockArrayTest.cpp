/*
 * Checks how a watch list is kept: a code and its market become one entry text, the list holds
 * entries in order without duplicates, and readData and saveData carry them through an archive
 * file. The fixture writes and reads that file directly, so the tests see what is on disk and not
 * just what the class reports. A missing, empty or unreadable file makes readData seed the list,
 * and the constructor's three flags select the seeds.
 */
#include "Classes/Quote/Lists/StockArray.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Array.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using Entries = std::vector<std::string>;

class StockArrayTest : public ns::test::PlatformFixture {
protected:
    // Returns void because ASSERT_TRUE needs that; a failure leaves this helper, not the test that
    // called it.
    static void writeArchive(const std::string& name, std::initializer_list<ns::Value> items) {
        ASSERT_TRUE(ns::archiveRootObject(ns::Value(ns::Array::make(items)), StockArray::pathFor(name)));
    }
    // A missing or unreadable file gives an empty result, the same as an archive with no items.
    static Entries stored(const std::string& name) {
        Entries out;
        if (auto a = ns::unarchiveObjectWithFile(StockArray::pathFor(name)).array())
            for (const auto& v : *a) out.push_back(v.stringValue());
        return out;
    }
};

TEST_F(StockArrayTest, EntryFormsAndTheirReadingBack) {
    struct Case {
        std::string code;
        int market;
        std::string entry;
    };
    // Markets 0, 1 and 2 go straight in front of the code as one digit, while 27, 31 and 47 need
    // "#" to show where the number ends.
    for (const Case& c : {Case{"999999", 1, "1999999"}, Case{"399001", 0, "0399001"}, Case{"430047", 2, "2430047"},
                          Case{"HSI", 27, "27#HSI"}, Case{"00700", 31, "31#00700"}, Case{"IF300", 47, "47#IF300"}}) {
        EXPECT_EQ(StockArray::entryFor(c.code, c.market), c.entry);
        const auto back = StockArray::readEntry(c.entry);
        // Stops here on failure, since the lines below dereference the result.
        ASSERT_TRUE(back) << c.entry;
        EXPECT_EQ(back->first, c.market);
        EXPECT_EQ(back->second, c.code);
    }
    EXPECT_FALSE(StockArray::entryFor("600000", -1));
    // The "#" form of a low market reads back too, and is stored in the direct form.
    StockArray list;
    EXPECT_TRUE(list.addStockCode("1#600000"));
    EXPECT_EQ(list.stockCodeArray(), Entries{"1600000"});
}

TEST_F(StockArrayTest, AddMoveDeleteKeepOneEntryEachInOrder) {
    StockArray list;
    EXPECT_FALSE(list.isEmpty());   // the caller-facing reading: YES means "holds entries"
    // The field has the plain sense, so it is the opposite of isEmpty().
    EXPECT_TRUE(list.bIsEmpty);
    EXPECT_TRUE(list.addStockCode("999999", 1));
    EXPECT_FALSE(list.addStockCode("999999", 1));
    // A negative market has no entry form, so nothing is added and the count below stays at 3.
    EXPECT_FALSE(list.addStockCode("600000", -3));
    EXPECT_TRUE(list.addStockCode("HSI", 27));
    EXPECT_TRUE(list.addStockCode("600000", 1));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(list.bIsEmpty);
    EXPECT_EQ(list.nCount, 3);
    // Entries are joined without a separator: "1999999", "27#HSI", "1600000".
    EXPECT_EQ(list.getStockCodeString(), "199999927#HSI1600000");

    // Equal positions, a target past the last index 2 and a negative source are refused, and the
    // order stays as it was.
    EXPECT_FALSE(list.setObjectFrom(1, 1));
    EXPECT_FALSE(list.setObjectFrom(0, 3));
    EXPECT_FALSE(list.setObjectFrom(-1, 0));
    // Takes the entry out and puts it in again, shifting the others; a swap would have left
    // "1999999" last.
    EXPECT_TRUE(list.setObjectFrom(2, 0));
    EXPECT_EQ(list.stockCodeArray(), (Entries{"1600000", "1999999", "27#HSI"}));
    // The target is the final position, so moving 0 to 2 exactly undoes the move before.
    EXPECT_TRUE(list.setObjectFrom(0, 2));
    EXPECT_EQ(list.stockCodeArray(), (Entries{"1999999", "27#HSI", "1600000"}));

    EXPECT_TRUE(list.isCludeinArray("HSI", 27));
    // The market is part of an entry's identity: the same code under another market is not found,
    // nor deleted below.
    EXPECT_FALSE(list.isCludeinArray("HSI", 31));
    EXPECT_FALSE(list.deleteObject("600000", 0));
    EXPECT_TRUE(list.deleteObject("600000", 1));
    // Two entries are left at this point, so index 2 is out of range.
    EXPECT_FALSE(list.deleteObjectWithIndex(2));
    EXPECT_TRUE(list.deleteObjectWithIndex(0));
    EXPECT_TRUE(list.deleteObject("27#HSI"));
    EXPECT_TRUE(list.bIsEmpty);
    EXPECT_EQ(list.nCount, 0);
    // A deleted entry may come back.
    EXPECT_TRUE(list.addStockCode("600000", 1));
}

TEST_F(StockArrayTest, MissingOrEmptyFileSeedsInOrderAndSavesAsTheWatchList) {
    StockArray all(1, 1, 1);
    // The result is empty when nothing could be read, even though the list is now seeded.
    EXPECT_FALSE(all.readData("Other", false));
    const Entries seeded{"1999999", "0399001", "27#HSI", "27#GEM", "47#IF300"};
    EXPECT_EQ(all.stockCodeArray(), seeded);
    EXPECT_EQ(stored("VAD"), seeded);   // saved as "VAD" whatever name was asked

    // Overwrites the seeds the previous read saved. An archive with no items is seeded like a
    // missing file.
    writeArchive("VAD", {});
    StockArray hkOnly(1, 1, 1);
    // With `true` just the "27#" seeds are used, although all three flags are set.
    hkOnly.readData("VAD", true);
    EXPECT_EQ(hkOnly.stockCodeArray(), (Entries{"27#HSI", "27#GEM"}));

    writeArchive("VAD", {});
    StockArray futures(0, 0, 1);
    futures.readData("VAD", false);
    // The third flag alone gives this entry, and the first alone gives the two mainland ones in
    // the damaged-file test, which leaves the "27#" pair to the second.
    EXPECT_EQ(futures.stockCodeArray(), Entries{"47#IF300"});
}

TEST_F(StockArrayTest, StoredListSurvivesAReloadWithDuplicatesAndDamagedEntriesDropped) {
    writeArchive("VAD", {ns::Value("31#00700"), ns::Value("1600000"), ns::Value("31#00700"), ns::Value("x#HSI"),
                         ns::Value("Z600000"), ns::Value("27#"), ns::Value(42), ns::Value("99999#X"),
                         ns::Value("1#999999")});
    StockArray list(1, 1, 1);
    const auto read = list.readData("VAD", false);
    ASSERT_TRUE(read);
    // Nine items were stored; the number 42 is not a text and is left out of this result.
    EXPECT_EQ(read->size(), 8u);   // the texts it held
    // The second "31#00700" is dropped, and "1#999999" is turned into its direct form.
    EXPECT_EQ(list.stockCodeArray(), (Entries{"31#00700", "1600000", "1999999"}));
    // Holds what could not be read as an entry, with the non-text item last whatever its place in
    // the file. The duplicate is not listed.
    EXPECT_EQ(list.rejected(), (Entries{"x#HSI", "Z600000", "27#", "99999#X", "42"}));

    // stockInArray loads the file itself when the list is empty.
    StockArray fresh(0, 0, 0);
    // The market comes first here, the reverse of isCludeinArray(code, market).
    EXPECT_TRUE(fresh.stockInArray(31, "00700"));
    EXPECT_FALSE(fresh.stockInArray(1, "000001"));
}

TEST_F(StockArrayTest, DamagedFileIsKeptAsideBeforeSeeding) {
    { std::ofstream(StockArray::pathFor("VAD")) << "not an archive at all"; }
    StockArray list(1, 0, 0);
    EXPECT_FALSE(list.readData("VAD", false));
    EXPECT_EQ(list.stockCodeArray(), (Entries{"1999999", "0399001"}));
    // The unreadable file's bytes survive under the added suffix, so seeding does not destroy
    // them.
    std::ifstream aside(StockArray::pathFor("VAD") + ".damaged");
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "not an archive at all");
}

// The list is the person's: a save leaves it readable by its owner only, also over an older copy
// that others could read.
TEST_F(StockArrayTest, TheSavedListIsItsOwnersOnly) {
    writeArchive("VAD", {ns::Value("1600000")});
    // Widens the mode first, so the check fails if saving merely keeps the old file's permissions.
    ASSERT_EQ(::chmod(StockArray::pathFor("VAD").c_str(), 0644), 0);
    StockArray list(1, 1, 1);
    list.readData("VAD", false);
    ASSERT_TRUE(list.saveData("VAD"));
    struct stat st {};
    ASSERT_EQ(::stat(StockArray::pathFor("VAD").c_str(), &st), 0);
    // The mask leaves the permission bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stored("VAD"), Entries{"1600000"});
}

TEST_F(StockArrayTest, TenThousandCodesRoundTrip) {
    StockArray list;
    Entries codes;
    for (int i = 0; i < 10000; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", i);
        // Odd numbers go to market 1 and even ones to 0: 7 becomes "1000007". All entries differ,
        // so none is dropped as a duplicate.
        codes.push_back(std::string(i % 2 ? "1" : "0") + code);
    }
    ASSERT_TRUE(list.initArray(codes));
    ASSERT_TRUE(list.saveData("VAD"));
    StockArray again(1, 1, 1);
    again.readData("VAD", false);
    EXPECT_EQ(again.stockCodeArray(), codes);
    EXPECT_TRUE(again.removeFileWithPath("VAD"));
    // The first call removed the file, so the second finds nothing.
    EXPECT_FALSE(again.removeFileWithPath("VAD"));
}

}  // namespace
