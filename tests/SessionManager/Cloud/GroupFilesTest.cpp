#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <optional>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "SessionManager/Cloud/PinyinInitials.h"
#include "SessionManager/Cloud/PinyinTable.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"
#include "tests/support/LogCapture.h"

namespace qm = qor::mobile;
using cloud_test::CloudCore;

namespace {

std::string Record(const std::string& name, const std::string& code) { return qm::MakeGroupRecord(name, code); }

// A line file of one-letter lines.
std::string LetterLines(const std::string& letters) {
    std::string text;
    for (char c : letters) text += std::string(1, c) + "\r\n";
    return text;
}

std::string Initials(const std::string& text, bool strict, size_t room = 128) {
    std::vector<char> out(room);
    return qm::PinyinInitials(text.c_str(), out.data(), out.size(), strict);
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(char(b));
    return s;
}

}  // namespace

// The table as the reference prints it: 23 boundaries, 32 rows of 94 letters, 41 "[", the first and
// last rows letter for letter and a checksum over all 3008 letters taken from the reference text.
TEST(PinyinTable, MatchesTheTranscription) {
    std::string all;
    for (const char* row : qm::kPinyinLevel2Rows) {
        ASSERT_EQ(std::strlen(row), qm::kPinyinLevel2RowLength);
        all += row;
    }
    EXPECT_EQ(all.size(), 3008u);
    EXPECT_EQ(std::count(all.begin(), all.end(), '['), 41);
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(all.data()), uInt(all.size())), 450712521u);
    EXPECT_STREQ(qm::kPinyinLevel2Rows[0],
                 "CJWGNSPGCGNE[Y[BTYYZDXYKYGT[JNNJQMBSGZSCYJSYY[PGKBZGY[YWJKGKLJYWKPJQHY[W[DZLSGMRYPYWWCCKZNKYYG");
    EXPECT_STREQ(qm::kPinyinLevel2Rows[31],
                 "AQTGYLBXMMYGSZLDYDQMJJRGBJTKGDHGKBLQKBDMBYLXWCXYTTYBKMRTJZXQJBHLMHMJJZMQASLDCYXYQDLQCAFYWYXQHZ");
    const std::string letters = "ABCDEFGHJKLMNOPQRSTWXYZ";
    for (size_t i = 0; i < qm::kPinyinBoundaryCount; ++i) {
        const qm::PinyinBoundary& b = qm::kPinyinBoundaries[i];
        EXPECT_EQ(b.letter, letters[i]);
        EXPECT_EQ(b.boundary, (b.firstCharacter >> 8) * 100 + (b.firstCharacter & 0xFF) - 16160) << b.letter;
        if (i > 0) {
            EXPECT_GT(b.boundary, qm::kPinyinBoundaries[i - 1].boundary);
        }
    }
}

TEST(PinyinInitials, CharactersBoundariesAndStrictness) {
    struct Case {
        std::string text;
        bool strict;
        std::string want;
    } cases[] = {
        {"abc1", false, "ABC1"},
        {Bytes({0xB0, 0xA1}), false, "A"},
        {Bytes({0xB0, 0xC5}), false, "B"},
        {Bytes({0xB0, 0xC4}), false, "A"},  // the last character before B's range
        {Bytes({0xD4, 0xD1}), false, "Z"},
        {Bytes({0xD7, 0xF9}), false, "Z"},
        {Bytes({0xD8, 0xA1}), false, "C"},
        {Bytes({0xF7, 0xFE}), false, "Z"},
        {Bytes({0xD8, 0xAD}), false, "["},  // a level-2 character without a plain initial
        {Bytes({0xA1, 0xA1}), false, "#"},
        {Bytes({0xA1, 0xA1}), true, ""},
        {"ab" + Bytes({0xD7, 0xD4, 0xD1, 0xA1}), false, "ABZX"},  // mixed: one letter per character
        {Bytes({0xF8, 0x40}), false, "#"},  // GBK extension: no GB2312 letter
        {Bytes({0xB0, 0x50}), false, "#"},
        {"a" + Bytes({0xB0}), false, "A#"},  // a lone lead byte at the end
        {"", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Initials(c.text, c.strict), c.want) << c.text;
    EXPECT_EQ(Initials("abcd", false, 4), "");  // as long as the room
    EXPECT_EQ(Initials("abc", false, 4), "ABC");
}

TEST(GroupFiles, RecordsLinesKeysAndMerge) {
    // De-duplication compares codes exactly; nothing dropped keeps trailing bytes.
    std::string image = Record("a", "ABC") + Record("b", "abc") + "tail";
    qm::DedupGroupRecords(image);
    EXPECT_EQ(image.size(), 244u);
    image = Record("a", "ABC") + Record("b", "ABC") + Record("c", "X");
    qm::DedupGroupRecords(image);
    ASSERT_EQ(qm::GroupRecordCount(image), 2u);
    EXPECT_EQ(qm::GroupRecordName(image, 1), "c");
    std::string short119(119, 'x');
    qm::DedupGroupRecords(short119);
    EXPECT_TRUE(short119.empty());

    EXPECT_EQ(qm::MakeVadLine(1, "600000"), "1600000\r\n");
    EXPECT_EQ(qm::MakeVadLine(31, "00700"), "31#00700\r\n");
    std::string market, code;
    qm::ParseVadLine("31#00700", market, code);
    EXPECT_EQ(market + "/" + code, "31/00700");
    qm::ParseVadLine("1600000", market, code);
    EXPECT_EQ(market + "/" + code, "1/600000");

    for (auto [name, key] : {std::pair{"vad", "vad_1"}, {"blocknew.cfg", "blocknew.cfg_2"}, {"PriGS.dat", "PriGS.dat_3"},
                             {"ABC", "ABC_3"}, {"AB_3", "AB_3"}})
        EXPECT_EQ(qm::GetSyncKey(name), key);

    EXPECT_FALSE(qm::ContainsLine("11600000\r\n", "1600000\r\n"));  // only the tail of a longer line
    EXPECT_TRUE(qm::ContainsLine("0000001\r\n1600000\r\n", "1600000\r\n"));
    EXPECT_TRUE(qm::ContainsLine("1600000\r\n0000001", "0000001\r\n"));  // no final CR LF

    std::string target;
    EXPECT_FALSE(qm::MergeLines("1600000\r\n0000001", target, true));
    EXPECT_EQ(target, "1600000\r\n0000001\r\n");
    target = "1600000";
    EXPECT_TRUE(qm::MergeLines("0000002\r\n", target, false));
    EXPECT_EQ(target, "1600000\r\n0000002\r\n");
    target = "1600000\r\n0000002\r\n";
    EXPECT_TRUE(qm::MergeLines("0000002\r\n", target, true));  // local lines the server lacks: upload
    EXPECT_FALSE(qm::MergeLines("1600000\r\n0000002\r\n", target, true));
    target = "1600000\r\n";
    qm::MergeLines("31#123456789012345\r\n", target, false);  // lines over 14 characters never join
    EXPECT_EQ(target, "1600000\r\n");
}

// Base, local and cloud lists as letters (one line each); the merged list.
TEST(GroupFiles, ThreeWayMergeKeepsRemovalsAdditionsAndOrder) {
    struct Case {
        const char *base, *local, *cloud, *merged, *what;
    } cases[] = {
        {"ABC", "AC", "ABC", "AC", "removed here, cloud unchanged"},
        {"ABC", "ABC", "AC", "AC", "removed in the cloud, unchanged here"},
        {"ABC", "AC", "ABCD", "ACD", "removed here, added in the cloud"},
        {"ABC", "ABCE", "AC", "ACE", "added here, removed in the cloud"},
        {"ABC", "AB", "BC", "B", "each side removed one"},
        {"ABC", "EABC", "ABCD", "EABCD", "each side added one: cloud's after the local lines"},
        {"ABC", "ABC", "CBA", "CBA", "reordered in the cloud only"},
        {"ABC", "CAB", "ABC", "CAB", "reordered here only"},
        {"ABC", "EABC", "CBA", "ECBA", "added here, reordered in the cloud"},
        {"ABC", "CAB", "BAC", "CAB", "reordered on both sides: this home's order"},
        {"ABC", "A", "ABC", "A", "removed here down to one"},
        {"", "A", "B", "AB", "empty base, both added"},
        {"AB", "", "AB", "", "all removed here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::MergeLinesThreeWay(LetterLines(c.base), LetterLines(c.local), LetterLines(c.cloud)), LetterLines(c.merged)) << c.what;

    // Line ends and repeats do not count as edits: CR LF, LF, a last line without either.
    EXPECT_EQ(qm::MergeLinesThreeWay("1600000\r\n0000001\r\n", "1600000\n0000001", "0000001\r\n1600000\r\n1600000\r\n"),
              "0000001\r\n1600000\r\n");
    // Each store keeps its own base beside the file.
    EXPECT_EQ(qm::GroupReconciler(qm::SyncStore::kWatchList, nullptr).BasePath("/u/vad.blk"), "/u/vad.blk.synced");
    EXPECT_EQ(qm::GroupReconciler(qm::SyncStore::kCloud, nullptr).BasePath("/u/A.blk"), "/u/A.blk.cloud.synced");
}

// An upload whose answer never came (it went over the store's version 1). Two uploads or more
// since: it was taken and the later ones came from homes that had merged it, so what they changed
// in it stands. Fewer, or a version not known: item by item, as taken where the store's copy holds
// what went up and as not taken elsewhere, so none of this home's edits is lost. Letters are
// lines; groups are codes with a name.
TEST(GroupReconcilerRecords, UploadsInDoubtKeepThisHomesEdits) {
    struct Case {
        const char *before, *sent, *local, *store, *version, *merged, *what;
    };
    const Case cases[] = {
        {"AB", "A", "A", "A", "2", "A", "taken"},
        {"AB", "A", "AB", "A", "2", "AB", "taken, then added back here"},
        {"AB", "AC", "A", "AC", "2", "A", "taken, then removed here"},
        {"AB", "A", "A", "AB", "1", "A", "not taken: the removal stands"},
        {"AB", "AC", "AC", "AB", "1", "AC", "not taken: the addition stands"},
        {"AB", "A", "A", "ABD", "2", "AD", "not taken, another home added"},
        {"AB", "A", "A", "AD", "3", "AD", "taken, then another home added"},
        {"A", "AC", "AC", "A", "1", "AC", "not taken: this home's addition stays"},
        {"A", "AC", "AC", "A", "3", "A", "taken, then removed by a home that saw it"},
        {"AB", "A", "A", "AB", "3", "AB", "taken, then added back by a home that saw the removal"},
        {"A", "AC", "AC", "A", "", "AC", "the store's version not known: item by item"},
    };
    for (const Case& c : cases) {
        CloudCore core;
        const std::string path = core.User("vad.blk");
        qm::GroupReconciler rule(qm::SyncStore::kWatchList, nullptr);
        core.Write("vad.blk.synced", LetterLines(c.before));
        ASSERT_TRUE(rule.Sending(path, LetterLines(c.sent), "1"));
        core.Write("vad.blk", LetterLines(c.local));
        rule.StoreVersion(c.version);
        const qm::GroupReconciler::Plan plan = rule.Lines(path, LetterLines(c.store));
        EXPECT_EQ(plan.result, LetterLines(c.merged)) << c.what;
        ASSERT_TRUE(rule.Take(plan));
        EXPECT_EQ(core.Read("vad.blk.synced"), LetterLines(c.store)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path + ".synced.journal")) << c.what;
    }

    // The group list: a group deleted and a name given in an upload not taken stay so; a name the
    // store's copy holds since, which may be another home's later one, gives way to this home's.
    CloudCore core;
    const std::string path = core.User("blocknew.cfg");
    qm::GroupReconciler rule(qm::SyncStore::kCloud, nullptr);
    core.Write("blocknew.cfg.cloud.synced", Record("a", "AA") + Record("b", "BB"));
    ASSERT_TRUE(rule.Sending(path, Record("a2", "AA"), "4"));
    core.Write("blocknew.cfg", Record("a2", "AA"));
    rule.StoreVersion("5");
    EXPECT_EQ(rule.Groups(path, Record("a", "AA") + Record("b", "BB")).result, Record("a2", "AA"));
    EXPECT_EQ(rule.Groups(path, Record("a3", "AA")).result, Record("a2", "AA"));
    // Two uploads since: a home that saw the deletion made the group again and named it; both stand.
    rule.StoreVersion("6");
    EXPECT_EQ(rule.Groups(path, Record("a3", "AA") + Record("b", "BB")).result, Record("a3", "AA") + Record("b", "BB"));
}

// A watch-list copy is stale only when its store dated it strictly before the cloud copy this home
// merged last: the stores date to the second, so a copy of the same second may hold another
// home's change and must be merged. A date missing or unreadable on either side proves nothing.
TEST(GroupReconcilerRecords, AWatchListCopyIsStaleOnlyWhenDatedBeforeTheCloudCopy) {
    struct Case {
        const char *copy, *cloud;
        bool stale;
        const char* what;
    };
    const Case cases[] = {
        {"2026-12-16 10:00:00", "2026-12-16 10:00:01", true, "older by a second"},
        {"2026-12-16 23:59:59", "2026-12-17 00:00:00", true, "older by a second across a day"},
        {"2026-11-30 10:00:02", "2026-12-01 10:00:01", true, "older by a day, a later second of the minute"},
        {"2026-12-16 10:00:01", "2026-12-16 10:00:01", false, "the same second"},
        {"2026-12-16 10:00:02", "2026-12-16 10:00:01", false, "newer by a second"},
        {"", "2026-12-16 10:00:01", false, "no date of the copy"},
        {"2026-12-16 10:00:00", "", false, "no date of the cloud copy"},
        {"", "", false, "neither date"},
        {"2026-12-16 10:00", "2026-12-16 10:00:01", false, "the copy's date cut"},
        {"2026-12-16 10:00:00", "2026-12-16T10:00:01", false, "the cloud's date in another shape"},
        {"2026-02-30 10:00:00", "2026-12-16 10:00:01", false, "the copy's date not a day"},
        {"2026-12-16 10:00:00", "2026-12-16 24:00:01", false, "the cloud's date not a time"},
        {"2026-12-16 10:00:00 ", "2026-12-16 10:00:01", false, "the copy's date with a trailing space"},
        {"garbage", "2026-12-16 10:00:01", false, "the copy's date not a date"},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::GroupReconciler::OlderThanTheCloudsCopy(c.copy, c.cloud), c.stale) << c.what;
}

// A watch-list copy of the group list superseded by the cloud copy merged last is its own base,
// but a group this store's base holds that both it and that cloud copy lack was deleted when that
// cloud copy is at most one version past the one noted with the base: a home writes this store's
// copy over from a stale reading only after merging a later cloud copy, and a cloud copy dated
// after that write is later still. Two versions on, a new item, no note (a home that kept none), or
// a cloud copy that holds the group (made again, or carried up from this store): it stays.
TEST(GroupReconcilerRecords, ASupersededWatchListCopyWithinOneCloudUploadOfItsBaseKeepsADeletion) {
    const std::string bank = Record("b", "BANK"), tech = Record("t", "TECH");
    const std::string based = "2026-12-16 10:00:00", merged = "2026-12-16 10:05:00";
    const std::string atBase = qm::GroupReconciler::CloudVersionNote("1001", "3", based, bank);
    struct Case {
        const char* what;
        std::string atBase, mergedNote, mergedWritten;
        bool deleted;
    };
    const Case cases[] = {
        {"one upload since, both lack it", atBase, qm::GroupReconciler::CloudVersionNote("1001", "4", merged, bank), merged, true},
        {"the noted copy itself", atBase, qm::GroupReconciler::CloudVersionNote("1001", "3", based, bank), based, true},
        {"two uploads since", atBase, qm::GroupReconciler::CloudVersionNote("1001", "5", merged, bank), merged, false},
        {"the cloud copy holds it", atBase, qm::GroupReconciler::CloudVersionNote("1001", "4", merged, bank + tech), merged, false},
        {"a new item", atBase, qm::GroupReconciler::CloudVersionNote("1002", "1", merged, bank), merged, false},
        {"no note at the base", "", qm::GroupReconciler::CloudVersionNote("1001", "4", merged, bank), merged, false},
        {"the note names another copy than the date kept", atBase, qm::GroupReconciler::CloudVersionNote("1001", "4", merged, bank),
         "2026-12-16 10:06:00", false},
        {"a note without the list's groups", atBase, qm::GroupReconciler::CloudVersionNote("1001", "4", merged), merged, false},
        {"an unreadable note", atBase, "1001/x/" + merged + "/BANK", merged, false},
    };
    for (const Case& c : cases) {
        CloudCore core;
        const std::string path = core.User("blocknew.cfg");
        core.Write("blocknew.cfg", bank + tech);
        core.Write("blocknew.cfg.synced", bank + tech);
        qm::GroupReconciler rule(qm::SyncStore::kWatchList, nullptr);
        rule.SupersededByTheOtherStore(true);
        rule.CloudVersionsSinceTheBase(c.atBase, c.mergedNote, c.mergedWritten);
        const qm::GroupReconciler::Plan plan = rule.Groups(path, bank);
        EXPECT_EQ(plan.result, c.deleted ? bank : bank + tech) << c.what;
        EXPECT_EQ(plan.droppedGroups, c.deleted ? std::vector<std::string>{"TECH"} : std::vector<std::string>{}) << c.what;
        EXPECT_EQ(plan.uploads, !c.deleted) << c.what;
    }

    // A group made again here after a merge dropped it is no longer the one the base holds.
    {
        CloudCore core;
        const std::string path = core.User("blocknew.cfg");
        core.Write("blocknew.cfg", bank + tech);
        core.Write("blocknew.cfg.synced", bank + tech);
        qm::GroupReconciler::GroupMade(path, "TECH");
        qm::GroupReconciler rule(qm::SyncStore::kWatchList, nullptr);
        rule.SupersededByTheOtherStore(true);
        rule.CloudVersionsSinceTheBase(atBase, cases[0].mergedNote, merged);
        EXPECT_EQ(rule.Groups(path, bank).result, bank + tech);
    }

    // The note goes with a base only where that copy is dated no earlier than the cloud copy noted.
    EXPECT_EQ(qm::GroupReconciler::WatchListBaseNote(based, atBase), atBase);
    EXPECT_EQ(qm::GroupReconciler::WatchListBaseNote(merged, atBase), atBase);
    EXPECT_EQ(qm::GroupReconciler::WatchListBaseNote("2026-12-16 09:59:59", atBase), "");
    EXPECT_EQ(qm::GroupReconciler::WatchListBaseNote("", atBase), "");
    EXPECT_EQ(qm::GroupReconciler::WatchListBaseNote(based, ""), "");
    // A note that could not be read back whole is none.
    EXPECT_EQ(qm::GroupReconciler::CloudVersionNote("10/01", "3", based), "");
    EXPECT_EQ(qm::GroupReconciler::CloudVersionNote("1001", "3", "soon"), "");
    EXPECT_EQ(qm::GroupReconciler::CloudVersionNote("1001", "3", based, Record("x", "A,B")), "");
}

// A merge a kill cut is completed by the next reader; a record that cannot be read whole is
// logged and dropped, and changes nothing.
TEST(GroupReconcilerRecords, CutMergesCompleteAndDamagedRecordsChangeNothing) {
    CloudCore core;
    const std::string path = core.User("vad.blk");
    core.Write("vad.blk", "1600000\r\n");
    core.Write("vad.blk.cloud.synced", "1600000\r\n");
    core.Write("GA.blk", "0000001\r\n");
    core.Write("vad.blk.cloud.synced.journal", "merge\n18\n1600000\r\n0000003\r\n18\n1600000\r\n0000003\r\n2\nGA");
    EXPECT_TRUE(qm::GroupReconciler::Settle(path));
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n0000003\r\n");
    EXPECT_EQ(core.Read("vad.blk.cloud.synced"), "1600000\r\n0000003\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("GA.blk")));
    EXPECT_FALSE(std::filesystem::exists(path + ".cloud.synced.journal"));

    for (const char* damaged : {"", "merge", "merge\n5\nabc", "merge\n3\nabc", "merge\nx\nabc3\nabc", "copy\n1\na1\nb",
                                "upload\n1\na", "merge\n99999999999\nabc"}) {
        core.Write("vad.blk.synced.journal", damaged);
        screentest::LogCapture log;
        EXPECT_FALSE(qm::GroupReconciler::Settle(path)) << damaged;
        EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n0000003\r\n") << damaged;
        EXPECT_FALSE(std::filesystem::exists(path + ".synced")) << damaged;
        EXPECT_FALSE(std::filesystem::exists(path + ".synced.journal")) << damaged;
        EXPECT_EQ(log.lines("ERR ", "vad.blk.synced.journal").size(), 1u) << damaged;
    }
}

// What a line file may hold: lines a person could have written (a last line without its end
// included, as another program may leave it) read whole; damaged bytes, a line cut short and a
// lone CR do not.
TEST(GroupFiles, WholeLinesTellDamageFromAPersonsLines) {
    const std::vector<std::string> known = {"1600000", "0000001"};
    struct Case {
        std::string bytes;
        bool whole;
    };
    const Case cases[] = {
        {"", true},
        {"1600000\r\n31#00700\r\n", true},
        {"1600000\r\n0000001", true},     // its last line's end missing, the line whole
        {"1600000\n0000001\n", true},      // LF alone
        {"1600000\r\n\r\n0000001\r\n", true},  // an empty line
        {"74#AAPL\r\n1BRK.B", true},
        {"1600000\r\n0000", false},       // "0000001" cut: the start of a line the bases hold
        {"1600000\r\n1", false},          // a market without its code
        {"1600000\r\n31#", false},
        {"1600000\r", false},              // cut between CR and LF
        {"1600000\r\n00 0001\r\n", false},  // a flipped bit
        {"16\xb0" "0000\r\n", false},
        {std::string("1600000\r\n00\0" "0001\r\n", 18), false},
        {"1600000\x0c\n", false},
        {"garbage\x8f\xfe\r\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(qm::GroupReconciler::WholeLines(c.bytes, known), c.whole) << c.bytes;
    // Without bases to tell, a short last line may be a person's.
    EXPECT_TRUE(qm::GroupReconciler::WholeLines("1600000\r\n0000"));
}

// This home's list that cannot be read whole is set aside, logged, and the list as this home last
// synced it (the newest whole base, without what a removal here joined into it) takes its place
// before any reader sees it; without a base the file stays away. A whole list is left alone.
TEST(GroupReconcilerRecords, ADamagedListIsSetAsideAndTheLastSyncedListTakesItsPlace) {
    CloudCore core;
    qm::CSelfStockDS service(nullptr, &core);
    const std::string groups = Record("Tech", "TECH") + Record("Bank", "BANK");
    // The watch-list base is older: the cloud's, naming BANK, was written last.
    core.Write("blocknew.cfg.synced", Record("Tech", "TECH"));
    std::filesystem::last_write_time(core.User("blocknew.cfg.synced"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    core.Write("blocknew.cfg.cloud.synced", groups);
    core.Write("GA.blk.synced", "1600000\r\n0000001\r\n0000063\r\n");
    // 0000063: a removal here joined it; neither this home's file nor that store's copy held it.
    core.Write("GA.blk.synced.joined", "joined\n27\n1600000\r\n0000001\r\n0000063\r\n9\n0000063\r\n");

    struct Case {
        const char* file;
        std::string bytes;  // a folder when empty
        std::string restored;
    };
    const Case cases[] = {
        {"blocknew.cfg", groups.substr(0, 180), groups},
        {"blocknew.cfg", "", groups},
        {"GA.blk", "1600000\r\n00 0001\r\n", "1600000\r\n0000001\r\n"},
        {"GA.blk", "1600000\r\n0000", "1600000\r\n0000001\r\n"},
        {"GA.blk", "", "1600000\r\n0000001\r\n"},
        {"GB.blk", "\x8f\xfe\r\n", ""},  // no base: nothing comes back in its place
    };
    for (const Case& c : cases) {
        const std::string path = core.User(c.file);
        std::filesystem::remove_all(path + ".damaged");
        if (c.bytes.empty()) std::filesystem::create_directories(path);
        else core.Write(c.file, c.bytes);
        screentest::LogCapture log;
        std::string out;
        qm::CSelfStockDS::InvalidateCache();
        service.ReadGroupFile(path, out);
        EXPECT_EQ(out, c.restored) << c.file << " " << c.bytes;
        EXPECT_EQ(log.lines("ERR ", path).size(), 1u) << c.file << " " << c.bytes;
        const auto aside = std::filesystem::status(path + ".damaged");
        if (c.bytes.empty()) {
            EXPECT_TRUE(std::filesystem::is_directory(aside));
            EXPECT_EQ(aside.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        } else {
            EXPECT_EQ(core.Read(std::string(c.file) + ".damaged"), c.bytes);
            EXPECT_EQ(aside.permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        EXPECT_EQ(std::filesystem::exists(path), !c.restored.empty()) << c.file;
        std::filesystem::remove_all(path);
    }
    core.Write("GA.blk", "1600000\r\n0000001");
    screentest::LogCapture log;
    EXPECT_FALSE(qm::GroupReconciler::Settle(core.User("GA.blk")));
    EXPECT_FALSE(std::filesystem::exists(core.User("GA.blk.damaged.1")));
    EXPECT_TRUE(log.lines("ERR ").empty());
}

// A damaged base is set aside at the merge that reads it. With nothing changed here since the last
// sync, the file is what that sync left and stands in for it: another home's removal stays. With a
// change here nothing tells this home's edits from the other homes': the lists join, bringing the
// removal back rather than losing an edit.
TEST(GroupReconcilerRecords, ADamagedBaseIsTheFileWhenNothingChangedHereElseNone) {
    CloudCore core;
    const std::string path = core.User("GA.blk");
    for (bool unchanged : {true, false}) {
        core.Write("GA.blk", "1600000\r\n0000001\r\n");
        core.Write("GA.blk.cloud.synced", "\x01\x02garbage\xfe\r\n");
        std::filesystem::remove(path + ".cloud.synced.damaged");
        screentest::LogCapture log;
        qm::GroupReconciler rule(qm::SyncStore::kCloud, nullptr);
        rule.NothingChangedHere(unchanged);
        const qm::GroupReconciler::Plan plan = rule.Lines(path, "0000001\r\n");
        EXPECT_EQ(plan.result, unchanged ? "0000001\r\n" : "1600000\r\n0000001\r\n") << unchanged;
        EXPECT_EQ(core.Read("GA.blk.cloud.synced.damaged"), "\x01\x02garbage\xfe\r\n");
        EXPECT_EQ(log.lines("ERR ", path + ".cloud.synced").size(), 1u);
        EXPECT_TRUE(rule.Take(plan));
        EXPECT_EQ(core.Read("GA.blk.cloud.synced"), "0000001\r\n");
    }
}

// A stock this home took through one store alone and removed joins the other store's base, so
// that the other store bringing it meets the removal. Only what a store's copy held counts as
// brought by it: a stock an earlier removal joined, added again here and removed again with no
// sync between, is nothing to either store, and another home's later addition of it joins; so too
// when a deleted group's leftover joined that base since. Once a merge makes the store's copy the
// base, what that copy held counts again.
TEST(GroupReconcilerRecords, RemovalsJoinOnlyWhatAStoresCopyHeld) {
    for (const bool leftover : {false, true}) {
        CloudCore core;
        const std::string path = core.User("TECH.blk");
        qm::GroupReconciler watchList(qm::SyncStore::kWatchList, nullptr), cloud(qm::SyncStore::kCloud, nullptr);
        core.Write("TECH.blk", LetterLines("B"));
        core.Write("TECH.blk.synced", LetterLines("AB"));
        qm::GroupReconciler::Removed(path, LetterLines("AB"), LetterLines("B"));
        EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), LetterLines("A"));
        ASSERT_TRUE(watchList.Sent(path, LetterLines("B")));
        if (leftover) {
            qm::GroupReconciler::Plan list;
            list.path = core.User("blocknew.cfg");
            list.result = Record("Tech", "TECH");
            ASSERT_TRUE(cloud.TakeLeftover(list, "TECH", LetterLines("C")));
            ASSERT_EQ(core.Read("TECH.blk.cloud.synced"), LetterLines("AC"));
        }

        qm::GroupReconciler::Removed(path, LetterLines("BA"), LetterLines("B"));
        EXPECT_EQ(core.Read("TECH.blk.synced"), LetterLines("B")) << leftover;
        EXPECT_EQ(watchList.Lines(path, LetterLines("BA")).result, LetterLines("BA")) << leftover;

        ASSERT_TRUE(cloud.Take(cloud.Lines(path, LetterLines("BA"))));
        EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), LetterLines("BA"));
        qm::GroupReconciler::Removed(path, LetterLines("BA"), LetterLines("B"));
        EXPECT_EQ(core.Read("TECH.blk.synced"), LetterLines("BA")) << leftover;
    }
}

// A first sync of the group list with a store joins the lists, but a group this home synced with
// that store and then deleted (it keeps the bases of the group's lines) stays deleted: the store's
// list naming it, which went up before this home ever sent its own, cannot have known of that
// deletion. A group synced with the other store alone comes back: from here it cannot be told from
// one made again elsewhere.
TEST(GroupReconcilerRecords, AFirstSyncOfTheGroupListKeepsTheGroupsDeletedHere) {
    const std::string storeList = Record("a", "GA") + Record("b", "GB") + Record("c", "GC") + Record("d", "GD");
    for (const qm::SyncStore store : {qm::SyncStore::kCloud, qm::SyncStore::kWatchList}) {
        CloudCore core;
        const std::string path = core.User("blocknew.cfg");
        core.Write("blocknew.cfg", Record("a", "GA"));
        core.Write("GC.blk.cloud.synced", LetterLines("C"));
        core.Write("gd.blk.synced", LetterLines("D"));  // another case form
        // A base that only a removal here made (it joined what the other store's base held) tells
        // of no sync with its store.
        core.Write("GB.blk.cloud.synced", LetterLines("B"));
        core.Write("GB.blk.cloud.synced.joined", "joined\n3\nB\r\n3\nB\r\n");
        qm::GroupReconciler rule(store, nullptr);
        const bool cloud = store == qm::SyncStore::kCloud;
        const qm::GroupReconciler::Plan plan = rule.Groups(path, storeList);
        EXPECT_EQ(plan.result, Record("a", "GA") + Record("b", "GB") + (cloud ? Record("d", "GD") : Record("c", "GC")))
            << int(store);
        EXPECT_TRUE(plan.uploads) << int(store);
        // A group made here again is this home's own and stays.
        core.Write("blocknew.cfg", Record("c2", "GC") + Record("d2", "GD"));
        EXPECT_EQ(rule.Groups(path, storeList).result,
                  Record("c2", "GC") + Record("d2", "GD") + Record("a", "GA") + Record("b", "GB"))
            << int(store);
    }
}

// A group deleted here while no cloud base of the list named it (the upload that sent the list
// naming it was cut before its answer, or only the group's lines were ever synced with the cloud)
// joins nothing at the deletion. The cloud merge that keeps the deletion against the cloud's list
// naming it joins it to the watch-list store's base then, so that a watch-list copy still naming
// the group (written by a home that took it from the cloud) meets the removal after the deletion
// has gone up. An upload the cloud's copy shows was not taken never listed the group there, and a
// watch-list copy naming it joins as at any first sync.
TEST(GroupReconcilerRecords, ADeletionTheCloudsListFirstMeetsInAMergeReachesTheWatchListBase) {
    const std::string bank = Record("b", "BANK"), tech = Record("t", "TECH");
    struct Case {
        const char* what;
        bool inDoubt;  // else the group's lines alone were synced with the cloud
        std::string cloudCopy;
        const char* version;
        bool staysDeleted;
    };
    const Case cases[] = {
        {"the upload in doubt taken", true, bank + tech, "1", true},
        {"taken, and another home uploaded since", true, bank + tech, "3", true},
        {"the upload in doubt not taken", true, bank, "1", false},
        {"a first sync of the list", false, bank + tech, "", true},
    };
    for (const Case& c : cases) {
        CloudCore core;
        const std::string path = core.User("blocknew.cfg");
        qm::GroupReconciler cloud(qm::SyncStore::kCloud, nullptr), watchList(qm::SyncStore::kWatchList, nullptr);
        if (c.inDoubt) {
            ASSERT_TRUE(cloud.Sending(path, bank + tech, ""));
        } else {
            core.Write("TECH.blk.cloud.synced", LetterLines("A"));
        }
        core.Write("blocknew.cfg", bank);
        qm::GroupReconciler::GroupDeleted(path, "TECH");

        cloud.StoreVersion(c.version);
        const qm::GroupReconciler::Plan plan = cloud.Groups(path, c.cloudCopy);
        EXPECT_EQ(plan.result, bank) << c.what;
        ASSERT_TRUE(cloud.Take(plan)) << c.what;
        if (plan.uploads) {
            ASSERT_TRUE(cloud.Sent(path, plan.result)) << c.what;
        }
        EXPECT_EQ(qm::FindGroupRecord(watchList.Groups(path, bank + tech).result, "TECH") < 0, c.staysDeleted) << c.what;
    }
}

// A group the cloud's list brings that this home deleted after sending it to the watch-list store
// alone, no sync since, is that group carried up by another home when the cloud's item holds
// nothing but lines that store's copy held: it stays deleted, with or without a cloud base of the
// list. Anything else comes back: an empty item or none (a group made again empty looks so), a
// line the deleted group never sent there, another name, a deletion sent to the watch-list store
// already, or a group whose lines this home synced with the cloud, where a base of the list
// lacks it (its deletion went there, and a home that saw it made the group again; a first sync of
// the list keeps that one deleted, AFirstSyncOfTheGroupListKeepsTheGroupsDeletedHere).
TEST(GroupReconcilerRecords, AGroupCarriedFromTheWatchListStoreMeetsItsDeletionHere) {
    const std::string bank = Record("b", "BANK"), tech = Record("t", "TECH");
    struct Case {
        const char* what;
        std::optional<std::string> item;
        std::string cloudRecord = Record("t", "TECH");
        bool listBaseNamesIt = true;
        bool linesSyncedWithTheCloud = false;
        bool staysDeleted = false;
    };
    const Case cases[] = {
        {"carried", LetterLines("BA"), tech, true, false, true},
        {"carried, some lines removed since", LetterLines("A"), tech, true, false, true},
        {"empty", LetterLines(""), tech},
        {"no item", std::nullopt, tech},
        {"a line added", LetterLines("AC"), tech},
        {"another name", LetterLines("A"), Record("t2", "TECH")},
        {"deletion sent to the watch-list store", LetterLines("A"), tech, false},
        {"lines synced with the cloud", LetterLines("A"), tech, true, true},
    };
    for (const Case& c : cases)
        for (const bool based : {false, true}) {
            if (c.linesSyncedWithTheCloud && !based) continue;
            CloudCore core;
            const std::string path = core.User("blocknew.cfg");
            core.Write("blocknew.cfg", bank);
            core.Write("blocknew.cfg.synced", bank + (c.listBaseNamesIt ? tech : ""));
            if (based) core.Write("blocknew.cfg.cloud.synced", bank);
            core.Write("TECH.blk.synced", LetterLines("AB"));
            // What deleting the group joined there, and a real sync's base.
            core.Write("TECH.blk.cloud.synced", LetterLines("AB"));
            if (!c.linesSyncedWithTheCloud) core.Write("TECH.blk.cloud.synced.joined", "joined\n6\nA\r\nB\r\n6\nA\r\nB\r\n");
            qm::GroupReconciler rule(qm::SyncStore::kCloud, nullptr);
            rule.CloudGroupItems([&](const std::string& code) { return code == "TECH" ? c.item : std::nullopt; });
            const qm::GroupReconciler::Plan plan = rule.Groups(path, bank + c.cloudRecord);
            EXPECT_EQ(qm::FindGroupRecord(plan.result, "TECH") < 0, c.staysDeleted) << c.what << " " << based;
            EXPECT_EQ(plan.uploads, c.staysDeleted) << c.what << " " << based;
        }
}

// The lines a deleted group left in the cloud, which a group made again here meets as removals when
// its list goes up, are removals for the watch-list store too: that store may keep them as well
// (the deletion went through the cloud alone), and once the new group's own lines have gone up to
// the cloud its base there no longer holds them.
TEST(GroupReconcilerRecords, ADeletedGroupsLeftoverMeetsTheGroupMadeAgainAsRemovalsInBothStores) {
    CloudCore core;
    const std::string list = core.User("blocknew.cfg"), path = core.User("GC.blk");
    core.Write("blocknew.cfg", Record("c", "GC"));
    core.Write("GC.blk", LetterLines("E"));
    qm::GroupReconciler cloud(qm::SyncStore::kCloud, nullptr), watchList(qm::SyncStore::kWatchList, nullptr);
    qm::GroupReconciler::Plan groupList;
    groupList.path = list;
    groupList.result = Record("c", "GC");
    ASSERT_TRUE(cloud.TakeLeftover(groupList, "GC", LetterLines("ABE")));
    EXPECT_EQ(cloud.Lines(path, LetterLines("ABE")).result, LetterLines("E"));
    ASSERT_TRUE(cloud.Sent(path, LetterLines("E")));
    // The watch-list store still holds the deleted group as it was, and a stock another home added
    // there since joins.
    EXPECT_EQ(watchList.Lines(path, LetterLines("ABF")).result, LetterLines("EF"));
    // A home that synced the group with the watch-list store already keeps that base as it is:
    // that store's copy is this group's, and what it holds joins as ever.
    core.Write("GC.blk.synced", LetterLines("E"));
    std::filesystem::remove(path + ".cloud.synced");
    ASSERT_TRUE(cloud.TakeLeftover(groupList, "GC", LetterLines("ABE")));
    EXPECT_EQ(core.Read("GC.blk.synced"), LetterLines("E"));
}

// A stock the person adds that a store's base holds leaves that base (with what a removal joined):
// here the kept base of a group deleted here and made again, which still holds the deleted
// group's stocks. A store copy that has lost the stock since meets this home's addition, not a
// stock it left unchanged; one that still holds it changes nothing. A store without a base gets
// none. Removed again before a sync, the stock is the base's once more, so the store's copy that
// still holds it does not bring it back.
TEST(GroupReconcilerRecords, AdditionsLeaveTheBasesThatHeldThem) {
    CloudCore core;
    const std::string path = core.User("TECH.blk");
    qm::GroupReconciler cloud(qm::SyncStore::kCloud, nullptr);
    core.Write("TECH.blk.cloud.synced", LetterLines("AB"));
    qm::GroupReconciler::LinesLeftBehind(path);  // the group deleted here
    core.Write("TECH.blk", LetterLines("CA"));
    qm::GroupReconciler::Added(path, LetterLines("C"), LetterLines("CA"));
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), LetterLines("B"));
    EXPECT_FALSE(std::filesystem::exists(path + ".synced"));

    const qm::GroupReconciler::Plan emptied = cloud.Lines(path, "");
    EXPECT_EQ(emptied.result, LetterLines("CA"));
    EXPECT_TRUE(emptied.uploads);
    const qm::GroupReconciler::Plan held = cloud.Lines(path, LetterLines("AB"));
    EXPECT_EQ(held.result, LetterLines("CA"));

    core.Write("TECH.blk", LetterLines("C"));
    qm::GroupReconciler::Removed(path, LetterLines("CA"), LetterLines("C"));
    EXPECT_EQ(cloud.Lines(path, LetterLines("AB")).result, LetterLines("C"));
    EXPECT_FALSE(std::filesystem::exists(path + ".cloud.synced.added"));
}

// A stock this home took through the watch-list store alone, removed (so it joined the cloud's
// base) and added again before any sync stays through the cloud: this home's addition, while the
// cloud's copy still meets the removal of a stock that only that removal joined.
TEST(GroupReconcilerRecords, AStockRemovedAndAddedAgainHereStaysThroughTheOtherStore) {
    CloudCore core;
    const std::string path = core.User("TECH.blk");
    qm::GroupReconciler cloud(qm::SyncStore::kCloud, nullptr);
    core.Write("TECH.blk.synced", LetterLines("ABC"));
    core.Write("TECH.blk.cloud.synced", LetterLines("C"));
    core.Write("TECH.blk", LetterLines("C"));
    qm::GroupReconciler::Removed(path, LetterLines("ABC"), LetterLines("C"));
    ASSERT_EQ(core.Read("TECH.blk.cloud.synced"), LetterLines("CAB"));
    core.Write("TECH.blk", LetterLines("CA"));
    qm::GroupReconciler::Added(path, LetterLines("C"), LetterLines("CA"));
    EXPECT_EQ(cloud.Lines(path, LetterLines("CB")).result, LetterLines("CA"));
    // Only the removal put A there, so nothing notes it as an addition to put back.
    EXPECT_FALSE(std::filesystem::exists(path + ".cloud.synced.added"));
}

// A stock in this home's file and its watch-list base that the cloud's base lacks (its first cloud
// sync joined it over a copy without it) stays when both stores' later copies lack it, unless the
// note of what the watch-list store brought names it: without the note it may be this home's own
// addition, sent to that store alone before the sync state was lost and overwritten there by a home
// that never saw it, which must stay; with it, it is another home's stock, and the later cloud
// copy holds its removal.
TEST(GroupReconcilerRecords, OnlyTheNoteOfWhatTheWatchListStoreBroughtMakesBothStoresLackingAStockItsRemoval) {
    for (const bool noted : {false, true}) {
        CloudCore core;
        const std::string path = core.User("TECH.blk");
        core.Write("TECH.blk", LetterLines("AB"));
        core.Write("TECH.blk.synced", LetterLines("AB"));
        qm::GroupReconciler first(qm::SyncStore::kCloud, nullptr);
        ASSERT_TRUE(first.Take(first.Lines(path, LetterLines("A"))));
        ASSERT_EQ(core.Read("TECH.blk.cloud.synced"), LetterLines("A"));

        qm::GroupReconciler stale(qm::SyncStore::kWatchList, nullptr);
        stale.SupersededByTheOtherStore(true);
        EXPECT_EQ(stale.Lines(path, LetterLines("A")).result, LetterLines("AB")) << noted;
        qm::GroupReconciler cloud(qm::SyncStore::kCloud, nullptr);
        if (noted) cloud.MetByThisStoresCopy(LetterLines("B"));
        const qm::GroupReconciler::Plan later = cloud.Lines(path, LetterLines("A"));
        EXPECT_EQ(later.result, noted ? LetterLines("A") : LetterLines("AB"));
        EXPECT_EQ(later.uploads, !noted);
    }
}

// A stock this home took through the cloud and removed joins the watch-list base (that store never
// brought it). The removal may reach the watch-list store first: its first sync there goes up over
// no copy, and the base becomes what went up. While the cloud still holds the stock (this home has
// not sent the removal there), a home that took it from the cloud and never saw the removal may
// carry it to the watch-list store, so it stays in that base; once the cloud's base has lost it,
// a later sync's base no longer carries it, and another home's addition there joins.
TEST(GroupReconcilerRecords, ARemovalSentToTheWatchListStoreFirstStaysWhileTheCloudHoldsTheStock) {
    CloudCore core;
    const std::string path = core.User("GC.blk");
    qm::GroupReconciler watchList(qm::SyncStore::kWatchList, nullptr), cloud(qm::SyncStore::kCloud, nullptr);
    core.Write("GC.blk.cloud.synced", LetterLines("AB"));
    core.Write("GC.blk", LetterLines("BC"));
    qm::GroupReconciler::Removed(path, LetterLines("ABC"), LetterLines("BC"));
    ASSERT_EQ(core.Read("GC.blk.synced"), LetterLines("A"));

    const qm::GroupReconciler::Plan first = watchList.Lines(path, "");
    EXPECT_EQ(first.result, LetterLines("BC"));
    ASSERT_TRUE(watchList.Take(first));
    ASSERT_TRUE(watchList.Sent(path, LetterLines("BC")));
    // A home that never saw the removal joined its A into the watch-list copy.
    const qm::GroupReconciler::Plan stale = watchList.Lines(path, LetterLines("ABC"));
    EXPECT_EQ(stale.result, LetterLines("BC"));
    EXPECT_TRUE(stale.uploads);
    ASSERT_TRUE(watchList.Take(stale));
    ASSERT_TRUE(watchList.Sent(path, LetterLines("BC")));
    EXPECT_EQ(core.Read("GC.blk.synced"), LetterLines("BCA"));
    EXPECT_EQ(watchList.Lines(path, LetterLines("BCA")).result, LetterLines("BC"));

    // The removal reached the cloud: what the watch-list store brings now is another home's.
    ASSERT_TRUE(cloud.Sent(path, LetterLines("BC")));
    ASSERT_TRUE(watchList.Sent(path, LetterLines("BC")));
    EXPECT_EQ(core.Read("GC.blk.synced"), LetterLines("BC"));
    EXPECT_EQ(watchList.Lines(path, LetterLines("BCA")).result, LetterLines("BCA"));

    // Added again here, the stock is this home's and no base carries it.
    core.Write("GC.blk.cloud.synced", LetterLines("AB"));
    core.Write("GC.blk.synced", LetterLines("BC"));
    core.Write("GC.blk", LetterLines("BC"));
    std::filesystem::remove(path + ".synced.joined");
    qm::GroupReconciler::Removed(path, LetterLines("ABC"), LetterLines("BC"));
    ASSERT_EQ(core.Read("GC.blk.synced"), LetterLines("BCA"));
    core.Write("GC.blk", LetterLines("BCA"));
    qm::GroupReconciler::Added(path, LetterLines("BC"), LetterLines("BCA"));
    ASSERT_TRUE(watchList.Sent(path, LetterLines("BCA")));
    EXPECT_EQ(core.Read("GC.blk.synced"), LetterLines("BCA"));
    EXPECT_FALSE(std::filesystem::exists(path + ".synced.joined"));
}

// The other way round: a stock this home took through the watch-list store alone and removed joins
// the cloud's base. A cloud merge before the removal went anywhere (this home's own copy there)
// keeps it in the base it writes, so that a home which took the stock from the watch-list store and
// carried it to the cloud meets the removal. Only while this home syncs privately: its next sync
// there sends the removal and ends the keeping, as an answered cloud upload does.
TEST(GroupReconcilerRecords, ARemovalNotYetSentKeepsTheCloudsBaseWhileThisHomeSyncsPrivately) {
    for (const bool privately : {true, false}) {
        CloudCore core;
        qm::CSelfStockDS files(nullptr, &core);
        files.SetValue("IfSyncPri", privately ? 1 : 0);
        const std::string path = core.User("GC.blk");
        qm::GroupReconciler watchList(qm::SyncStore::kWatchList, &files), cloud(qm::SyncStore::kCloud, &files);
        core.Write("GC.blk.cloud.synced", "");
        core.Write("GC.blk.synced", LetterLines("A"));
        core.Write("GC.blk", "");
        qm::GroupReconciler::Removed(path, LetterLines("A"), "");
        ASSERT_EQ(core.Read("GC.blk.cloud.synced"), LetterLines("A"));

        const qm::GroupReconciler::Plan own = cloud.Lines(path, "");
        EXPECT_EQ(own.result, "");
        EXPECT_FALSE(own.uploads);
        ASSERT_TRUE(cloud.Take(own));
        EXPECT_EQ(core.Read("GC.blk.cloud.synced"), privately ? LetterLines("A") : "") << privately;
        const qm::GroupReconciler::Plan carried = cloud.Lines(path, LetterLines("A"));
        EXPECT_EQ(carried.result, privately ? "" : LetterLines("A")) << privately;
        if (!privately) continue;

        // The removal reached the watch-list store: what the cloud brings now is another home's.
        ASSERT_TRUE(watchList.Sent(path, ""));
        ASSERT_TRUE(cloud.Take(cloud.Lines(path, "")));
        EXPECT_EQ(core.Read("GC.blk.cloud.synced"), "");
        EXPECT_EQ(cloud.Lines(path, LetterLines("A")).result, LetterLines("A"));

        // So too once an upload to the cloud was answered, the watch-list store still unsent.
        core.Write("GC.blk.synced", LetterLines("A"));
        qm::GroupReconciler::Removed(path, LetterLines("A"), "");
        ASSERT_EQ(core.Read("GC.blk.cloud.synced"), LetterLines("A"));
        ASSERT_TRUE(cloud.Sent(path, ""));
        EXPECT_EQ(core.Read("GC.blk.cloud.synced"), "");
        EXPECT_FALSE(std::filesystem::exists(path + ".cloud.synced.joined"));
    }
}

// The group list's side of the same: a group this home took through the cloud and deleted joins
// the watch-list base of the list. The deletion may reach the watch-list store first, at the first
// sync of the list there; while the cloud's list still names the group (the deletion has not gone
// there), the base that sync writes keeps it, so that a copy a home which never saw the deletion
// carried to the watch-list store meets it. Once the deletion is in the cloud's base, a later
// base no longer keeps it, and a group another home makes there joins.
TEST(GroupReconcilerRecords, ADeletionSentToTheWatchListStoreFirstStaysWhileTheCloudListsTheGroup) {
    CloudCore core;
    const std::string path = core.User("blocknew.cfg"), bank = Record("b", "BANK"), tech = Record("t", "TECH");
    qm::GroupReconciler watchList(qm::SyncStore::kWatchList, nullptr), cloud(qm::SyncStore::kCloud, nullptr);
    core.Write("blocknew.cfg.cloud.synced", bank + tech);
    core.Write("blocknew.cfg", bank);
    qm::GroupReconciler::GroupDeleted(path, "TECH");

    const qm::GroupReconciler::Plan first = watchList.Groups(path, "");
    EXPECT_EQ(first.result, bank);
    ASSERT_TRUE(watchList.Take(first));
    ASSERT_TRUE(watchList.Sent(path, bank));
    const qm::GroupReconciler::Plan stale = watchList.Groups(path, bank + tech);
    EXPECT_EQ(stale.result, bank);
    EXPECT_TRUE(stale.uploads);
    ASSERT_TRUE(watchList.Take(stale));
    ASSERT_TRUE(watchList.Sent(path, bank));
    EXPECT_EQ(watchList.Groups(path, bank + tech).result, bank);

    // The deletion reached the cloud: a group the watch-list store brings now is another home's.
    ASSERT_TRUE(cloud.Sent(path, bank));
    ASSERT_TRUE(watchList.Sent(path, bank));
    EXPECT_EQ(core.Read("blocknew.cfg.synced"), bank);
    EXPECT_EQ(watchList.Groups(path, bank + tech).result, bank + tech);
}

// A stock removed and added again with no sync between, against bases that hold it from their
// stores, is no change: a store's copy that has lost it since (another home removed it) takes it
// away here too. So for the watch list and for a group that lived on, with one store's base or
// both; only the bases a deleted group left behind give up the stocks the person adds.
TEST(GroupReconcilerRecords, AStockRemovedAndAddedAgainBeforeASyncIsNoChange) {
    struct Case {
        const char* file;
        bool watchListBase;
    };
    for (const Case c : {Case{"vad.blk", false}, Case{"vad.blk", true}, Case{"TECH.blk", false}, Case{"TECH.blk", true}}) {
        CloudCore core;
        const std::string path = core.User(c.file), what = std::string(c.file) + (c.watchListBase ? " both" : " cloud");
        core.Write(std::string(c.file) + ".cloud.synced", LetterLines("AB"));
        if (c.watchListBase) core.Write(std::string(c.file) + ".synced", LetterLines("AB"));
        core.Write(c.file, LetterLines("B"));
        qm::GroupReconciler::Removed(path, LetterLines("AB"), LetterLines("B"));
        core.Write(c.file, LetterLines("BA"));
        qm::GroupReconciler::Added(path, LetterLines("B"), LetterLines("BA"));
        EXPECT_EQ(core.Read(std::string(c.file) + ".cloud.synced"), LetterLines("AB")) << what;
        EXPECT_EQ(qm::GroupReconciler(qm::SyncStore::kCloud, nullptr).Lines(path, LetterLines("B")).result, LetterLines("B"))
            << what;
        if (c.watchListBase) {
            EXPECT_EQ(qm::GroupReconciler(qm::SyncStore::kWatchList, nullptr).Lines(path, LetterLines("B")).result,
                      LetterLines("B"))
                << what;
        }
    }
}

// A stock that a watch-list copy removed here while the cloud's base still held it, and that the
// person then added again, is the person's addition: no copy has met it yet, so the cloud's copy
// lacking it holds that same removal, which the person saw, or one that raced the addition. A stock
// the person removed here, sent to the watch-list store so, and added again is no change against
// the cloud's base, as with no sync between: a cloud copy that lost it holds another home's removal.
TEST(GroupReconcilerRecords, AStockAWatchListCopyRemovedAndAddedAgainHereStaysThroughTheCloud) {
    for (const char* file : {"vad.blk", "GA.blk"}) {
        for (const bool merged : {true, false}) {
            CloudCore core;
            const std::string name = file, path = core.User(file), what = name + (merged ? " merged" : " removed here");
            qm::GroupReconciler watchList(qm::SyncStore::kWatchList, nullptr), cloud(qm::SyncStore::kCloud, nullptr);
            core.Write(name + ".cloud.synced", LetterLines("AB"));
            core.Write(name + ".synced", LetterLines("AB"));
            core.Write(name, LetterLines("AB"));
            if (merged) {
                ASSERT_TRUE(watchList.Take(watchList.Lines(path, LetterLines("B")))) << what;
            } else {
                core.Write(name, LetterLines("B"));
                qm::GroupReconciler::Removed(path, LetterLines("AB"), LetterLines("B"));
                ASSERT_TRUE(watchList.Sent(path, LetterLines("B"))) << what;
            }
            ASSERT_EQ(core.Read(name), LetterLines("B")) << what;
            ASSERT_EQ(core.Read(name + ".synced"), LetterLines("B")) << what;
            core.Write(name, LetterLines("BA"));
            qm::GroupReconciler::Added(path, LetterLines("B"), LetterLines("BA"));
            EXPECT_EQ(cloud.Lines(path, LetterLines("B")).result, merged ? LetterLines("BA") : LetterLines("B")) << what;
            // Removed again before a sync, it meets a copy that still holds it as a removal.
            core.Write(name, LetterLines("B"));
            qm::GroupReconciler::Removed(path, LetterLines("BA"), LetterLines("B"));
            EXPECT_EQ(cloud.Lines(path, LetterLines("AB")).result, LetterLines("B")) << what;
        }
    }
}

TEST(GroupFiles, SafeNamesStayInTheirFolder) {
    for (const char* bad : {"../x", "a/b", "", "..", "x\\y"}) EXPECT_EQ(qm::SafeFolderFile("/tmp/u/", bad), "") << bad;
    EXPECT_EQ(qm::SafeFolderFile("/tmp/u/", "ABC.blk"), "/tmp/u/ABC.blk");
}

TEST(GroupFileCache, CaseFormsRepairAndDamagedLists) {
    CloudCore core;
    qm::CSelfStockDS service(nullptr, &core);
    std::string out;
    // Only ABC.blk exists: the lower-case path finds it.
    core.Write("ABC.blk", "1600000\r\n");
    service.ReadGroupFile(core.User("abc.blk"), out);
    EXPECT_EQ(out, "1600000\r\n");
    // A last line without CR LF is repaired on disk at the first read.
    core.Write("X.blk", "1600000\r\n0000001");
    service.ReadGroupFile(core.User("X.blk"), out);
    EXPECT_EQ(out, "1600000\r\n0000001\r\n");
    EXPECT_EQ(core.Read("X.blk"), "1600000\r\n0000001\r\n");
    // A list of 119 bytes holds no group and is written back empty.
    core.Write("blocknew.cfg", std::string(119, 'x'));
    service.ReadGroupFile(core.User("blocknew.cfg"), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(service.WriteGroupFile(core.User("blocknew.cfg"), std::string(119, 'x')));
    EXPECT_EQ(core.Read("blocknew.cfg"), "");
    // Repeated reads come from the cache until it is invalidated.
    core.Write("Y.blk", "1600000\r\n");
    service.ReadGroupFile(core.User("Y.blk"), out);
    core.Write("Y.blk", "0000001\r\n");
    service.ReadGroupFile(core.User("Y.blk"), out);
    EXPECT_EQ(out, "1600000\r\n");
    qm::CSelfStockDS::InvalidateCache();
    service.ReadGroupFile(core.User("Y.blk"), out);
    EXPECT_EQ(out, "0000001\r\n");
    // A write that cannot reach the disk says so and leaves the cache with what the disk has.
    EXPECT_FALSE(service.WriteGroupFile(core.User("Y.blk") + "/sub", "x"));
    std::filesystem::create_directories(core.root / "user" / "dir.blk");
    EXPECT_FALSE(service.WriteGroupFile(core.User("dir.blk"), "1600000\r\n"));
    service.ReadGroupFile(core.User("dir.blk"), out);
    EXPECT_TRUE(out.empty());
}

// A list or group list that cannot be written whole (a full disk, a size limit, a kill half-way)
// leaves the old one on disk, never a cut or empty file; the lists are the person's own.
TEST(GroupFileCache, WritesAreWholeOrNothing) {
    CloudCore core;
    qm::CSelfStockDS service(nullptr, &core);
    std::string lines, groups;
    for (int i = 0; i < 400; ++i) lines += qm::MakeVadLine(0, std::to_string(100000 + i));
    for (int i = 0; i < 40; ++i) groups += qm::MakeGroupRecord("g", "G" + std::to_string(i));
    ASSERT_TRUE(service.WriteGroupFile(core.User("vad.blk"), "1600000\r\n"));
    ASSERT_TRUE(service.WriteGroupFile(core.User("blocknew.cfg"), qm::MakeGroupRecord("a", "A")));
    EXPECT_EQ((std::filesystem::status(core.User("vad.blk")).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(cloud_test::WithFileSizeLimit(1024, [&] {
                  return !service.WriteGroupFile(core.User("vad.blk"), lines) &&
                         !service.WriteGroupFile(core.User("blocknew.cfg"), groups);
              }),
              0);
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n");
    EXPECT_EQ(core.Read("blocknew.cfg"), qm::MakeGroupRecord("a", "A"));
}
