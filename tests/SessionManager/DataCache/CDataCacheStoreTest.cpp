/*
 * Exercises the cache store on a real SQLite file in a temporary folder, using requests and
 * answers built byte by byte. Tests write through the store and read back through the same store,
 * a reopened one or a raw second connection, which shows what really reached the file. A row is
 * found by its request key, made from the request body and target, together with the function
 * number, or by a code key naming the stock. The later tests damage, lock, fill up or interrupt
 * the file and check that whole rows survive or that the store starts afresh. Time comes from the
 * fixture's clock, so stored times can be compared exactly.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SessionManager/DataCache/CDataCacheStore.h"
#include "SessionManager/DataCache/CacheSql.h"
#include "SessionManager/DataCache/CppSQLite3DB.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

constexpr uint32_t kMask1 = 0x3;  // two fields: records of 68 + 8 bytes
// With the 26-byte head, an answer of n stocks takes 26 + n * 76 bytes: three stocks make 254.
constexpr int kRecord = 76;

// Low byte first: 4651 is 0x122b and is stored as 2b 12. The string must already reach past at +
// 1.
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 0xff);
    s[at + 1] = char(v >> 8);
}

// A 4651/4652 answer of the given stocks, codes "600000", "600001", ... in market 1; fill marks
// every record's payload so that rows of different answers can be told apart.
std::string multiStockAnswer(int stocks, char fill = 'a') {
    // Bytes not set below stay zero. The mask is in byte 0, the stock count in bytes 24 and 25,
    // and the records start at 26.
    std::string a(size_t(26 + stocks * kRecord), '\0');
    a[0] = char(kMask1);
    put16(a, 24, uint16_t(stocks));
    for (int i = 0; i < stocks; ++i) {
        size_t at = size_t(26 + i * kRecord);
        put16(a, at, 1);
        // The index is appended as text, so codes have six characters only for indexes 0 to 9.
        std::string code = "60000" + std::to_string(i);
        std::memcpy(&a[at + 2], code.data(), code.size());
        // The payload is the record's last 52 bytes. Its letter moves on with the stock, so with
        // fill 'a' stock 2 holds 'c', and a record filed under the wrong stock shows up.
        std::memset(&a[at + 24], fill + i, size_t(kRecord - 24));
    }
    return a;
}

// The request a screen sends for one stock: function 4651, masks, one stock, its market and code.
std::string singleStockRequest(int stock) {
    // The tests compare stored requests with this whole 48-byte body, and the request key is made
    // from it, so zero bytes count as well.
    std::string r(48, '\0');
    put16(r, 0, 4651);
    r[2] = char(kMask1);
    put16(r, 22, 1);
    put16(r, 24, 1);
    std::string code = "60000" + std::to_string(stock);
    std::memcpy(&r[26], code.data(), code.size());
    return r;
}

// Each test gets its own folder and opens the store itself, as often as it needs. A store reads
// the time through the fixture, so moving clock_ affects a store that is already open.
class CacheStore : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "cachestore_XXXXXX").string();
        // mkdtemp() replaces the XXXXXX inside the string's own buffer, so pattern holds the real
        // folder name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The slash is needed because dbPath() simply appends the file name.
        dir_ = pattern + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<CDataCacheStore> open(bool newCache = true, int busyMs = 60000) {
        CDataCacheStore::Options o;
        o.tempFolder = dir_;
        o.newCache = newCache;
        o.busyTimeoutMs = busyMs;
        o.now = [this] { return clock_; };
        return std::make_unique<CDataCacheStore>(o);
    }
    std::string dbPath() const { return dir_ + CDataCacheStore::kFileName; }

    std::string dir_;
    int64_t clock_ = 1'700'000'000'000;
};

TEST_F(CacheStore, CreatesTheTablesWithTheirExactTexts) {
    // The returned store is destroyed at once, so the tables are made and the file is closed
    // before the raw connection opens it.
    open();
    CppSQLite3DB db;
    db.open(dbPath().c_str());
    // sqlite_master keeps each statement's text as written; these are the texts older files carry.
    struct Case {
        const char* name;
        const char* sql;
    } cases[] = {
        {"t_defcacheNew",
         "CREATE TABLE t_defcacheNew (MD5 TEXT NOT NULL,ReqNo TEXT NOT NULL,UpdateTime TEXT DEFAULT '',FullUpdateTime "
         "TEXT DEFAULT '',UsesTimes INTEGER DEFAULT 1,ReqData BLOB,AnsData BLOB,PRIMARY KEY (\"MD5\", \"ReqNo\") )"},
        {"index_md5_reqno", "CREATE INDEX \"index_md5_reqno\"ON \"t_defcacheNew\" (\"MD5\" ASC, \"ReqNo\" ASC)"},
        {"t_defcacheNewEx",
         "CREATE TABLE t_defcacheNewEx (MD5 TEXT NOT NULL,ReqNo TEXT NOT NULL,CodeKey TEXT DEFAULT '',UpdateTime "
         "INTEGER DEFAULT 0,FullUpdateTime INTEGER DEFAULT 0,UsesTimes INTEGER DEFAULT 1,ReqData BLOB,AnsData "
         "BLOB,ReqLen INTEGER DEFAULT 0,AnsLen INTEGER DEFAULT 0,PRIMARY KEY (\"MD5\", \"ReqNo\") )"},
        {"index_md5_reqnoEx", "CREATE INDEX \"index_md5_reqnoEx\"\t\tON \"t_defcacheNewEx\"(\"MD5\" ASC, \"ReqNo\" ASC)"},
        {"index_CodeKey_reqnoEx",
         "CREATE INDEX \"index_CodeKey_reqnoEx\" ON \"t_defcacheNewEx\"(\"CodeKey\" ASC, \"ReqNo\" ASC)"},
        {"t_key_cache",
         "CREATE TABLE t_key_cache (Key TEXT NOT NULL,Type TEXT DEFAULT '1',Data BLOB,PRIMARY KEY (\"Key\",\"Type\") )"},
        {"index_key_type", "CREATE INDEX \"index_key_type\"ON \"t_key_cache\" (\"Key\" ASC, \"Type\" ASC)"},
    };
    // One statement serves all the names. It has to be reset after each round, since SQLite
    // refuses to bind a statement that is still being stepped.
    auto sqlOf = db.compileStatement("select sql from sqlite_master where name = :n");
    for (const Case& c : cases) {
        sqlOf.bindString(":n", c.name);
        auto q = sqlOf.execQuery();
        ASSERT_FALSE(q.eof()) << c.name;
        EXPECT_STREQ(q.getStringField(0), c.sql) << c.name;
        sqlOf.reset();
    }
}

// The comparison is exact down to the spacing, such as the two blanks before WHERE in
// kUpdateAnswer, so even a harmless reformatting of a statement fails here.
TEST(CacheSql, StatementTextsAreTheStoredFormatsOwn) {
    struct Case {
        const char* actual;
        const char* expected;
    } cases[] = {
        {sql::kKeySelect, "SELECT Key,Data FROM t_key_cache WHERE Key=:Key AND Type=:Type;"},
        {sql::kKeyInsert, "INSERT INTO t_key_cache(Key,Type,Data) values (:Key,:Type,:Data);"},
        {sql::kKeyUpdate, "UPDATE t_key_cache SET Data=:Data WHERE Key=:Key AND Type=:Type;"},
        {sql::kSelectByKey,
         "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE MD5=:MD5 AND ReqNo=:ReqNo;"},
        {sql::kSelectByStock,
         "SELECT AnsData,ReqData,UpdateTime,FullUpdateTime FROM t_defcacheNewEx WHERE CodeKey=:CodeKey AND "
         "ReqNo=:ReqNo ORDER BY UpdateTime DESC;"},
        {sql::kInsertRequest,
         "INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,ReqLen) values (:MD5,:ReqNo,:ReqData,:CodeKey,:ReqLen);"},
        {sql::kInsertFull,
         "INSERT INTO t_defcacheNewEx(MD5,ReqNo,ReqData,CodeKey,AnsData,UpdateTime,FullUpdateTime, ReqLen,AnsLen) "
         "values(:MD5,:ReqNo,:ReqData,:CodeKey,:AnsData,:UpdateTime,:FullUpdateTime,:ReqLen,:AnsLen);"},
        {sql::kUpdateAnswer,
         "UPDATE t_defcacheNewEx SET AnsData=:AnsData,UpdateTime=:UpdateTime,FullUpdateTime=:FullUpdateTime,"
         "AnsLen=:AnsLen  WHERE MD5=:MD5 AND ReqNo=:ReqNo;"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.actual, c.expected);
}

TEST_F(CacheStore, RowsAreKeyedByBodyAndTargetAndOutliveTheStore) {
    const std::string body = singleStockRequest(0);
    std::string other = body;
    // The last byte lies beyond the stock code. Both bodies ask for the same stock, yet they must
    // get separate rows because the key covers the whole body.
    other[47] = 'x';
    struct Case {
        std::string body;
        int target;
        const char* answer;
    } cases[] = {{body, 0, "zero"}, {other, 0, "other"}, {body, 2, "target2"}};
    {
        auto store = open();
        for (const Case& c : cases) {
            CacheInfo info = CacheInfo::ForRequest("4651", c.target, c.body.data(), c.body.size());
            CacheRow row;
            EXPECT_FALSE(store->QueryCacheData(row, info.requestKey, info.functionKey));
            EXPECT_TRUE(store->InsertFullData(row, info.requestKey, info.CodeKey(), info.functionKey, c.body, c.answer));
            // A second insert of the same keys is refused, not doubled.
            EXPECT_FALSE(store->InsertFullData(row, info.requestKey, info.CodeKey(), info.functionKey, c.body, "x"));
        }
    }
    // Reading back answers other than "x" also proves that the refused second inserts changed
    // nothing.
    auto store = open();  // the file keeps its rows; its tables are not made again
    for (const Case& c : cases) {
        CacheInfo info = CacheInfo::ForRequest("4651", c.target, c.body.data(), c.body.size());
        CacheRow row;
        ASSERT_TRUE(store->QueryCacheData(row, info.requestKey, info.functionKey));
        EXPECT_EQ(row.answer, c.answer);
        EXPECT_EQ(row.request, c.body);
        // The clock has not moved since the inserts, so the stored time must equal it exactly.
        EXPECT_EQ(row.updateTime, clock_);
        EXPECT_EQ(row.requestKey, info.requestKey);
    }
    // The code key is code, market and target. With target 2 it can only mean the third case,
    // although the first has the same body.
    CacheInfo info = CacheInfo::ForRequest("4651", 2, body.data(), body.size());
    EXPECT_EQ(info.CodeKey(), "600000,1,2");
    CacheRow byCode;
    ASSERT_TRUE(store->QueryCacheDataByCode(byCode, "600000,1,2", "4651"));
    EXPECT_EQ(byCode.answer, "target2");
}

// With T as the starting clock, the first answer arrives at T + 10 and the second at T + 20. The
// row must end with an update time of T + 20 and a full update time still at T + 10.
TEST_F(CacheStore, RequestRowWaitsForItsAnswerAndUpdatesKeepTheFullTime) {
    auto store = open();
    CacheRow row;
    ASSERT_TRUE(store->InsertReqData(row, "k_0", "", "4650", "req", 3));
    CacheRow found;
    ASSERT_TRUE(store->QueryCacheData(found, "k_0", "4650"));
    EXPECT_TRUE(found.answer.empty());
    EXPECT_EQ(found.request, "req");
    // Zero marks a row that has a request but no answer yet.
    EXPECT_EQ(found.updateTime, 0);

    found.answer = "first";
    clock_ += 10;
    ASSERT_TRUE(store->UpdateCacheData(found));
    const int64_t firstTime = clock_;
    clock_ += 10;
    found.answer = "second";
    ASSERT_TRUE(store->UpdateCacheData(found));

    CacheRow again;
    ASSERT_TRUE(store->QueryCacheData(again, "k_0", "4650"));
    EXPECT_EQ(again.answer, "second");
    EXPECT_EQ(again.updateTime, clock_);
    EXPECT_EQ(again.fullUpdateTime, firstTime);

    // An update does not create a row: keys that are not stored make it fail.
    CacheRow missing;
    missing.requestKey = "nope";
    missing.functionKey = "4650";
    EXPECT_FALSE(store->UpdateCacheData(missing));
}

// Both functions file their stocks under 4651, the function a screen's single-stock request uses.
// The second round therefore has to replace the rows of the first, which the later clock and the
// different letters make visible.
TEST_F(CacheStore, MultiStockAnswerIsFiledPerStock) {
    auto store = open();
    for (const char* function : {"4652", "4651"}) {
        clock_ += 1000;
        CacheRow answered;
        answered.requestKey = "batch_0";
        answered.functionKey = function;
        CacheInfo info;
        info.target = 3;
        // The last digit tells the functions apart: 4652 fills its three records with a, b, c and
        // 4651 with k, l, m, so no letter occurs in both.
        const char fill = function[3] == '2' ? 'a' : 'k';
        const std::string answer = multiStockAnswer(3, fill);
        store->BatchInsertCache(answered, answer.data(), int(answer.size()), info);

        for (int i = 0; i < 3; ++i) {
            // The row a screen's own single-stock request finds.
            std::string request = singleStockRequest(i);
            // The target comes from info.target, not from the answer's bytes, so the lookup must
            // use the same 3.
            CacheInfo stock = CacheInfo::ForRequest("4651", 3, request.data(), request.size());
            CacheRow row;
            ASSERT_TRUE(store->QueryCacheData(row, stock.requestKey, "4651")) << function << " " << i;
            // The batch row carried no request, so the stored one was rebuilt from the record and
            // must match a screen's request byte for byte, or its key would never be found.
            EXPECT_EQ(row.request, request);
            ASSERT_EQ(row.answer.size(), size_t(26 + kRecord));
            // The head is not a plain copy. Its first 20 bytes are kept, byte 20 becomes 1 and the
            // count in bytes 24 and 25 becomes 1. The explicit length 6 keeps the zero bytes in
            // the literal.
            EXPECT_EQ(row.answer.substr(0, 26), multiStockAnswer(1).substr(0, 20) + std::string("\1\0\0\0\1\0", 6));
            // The record itself is copied unchanged: for stock 1 these are bytes 102 to 177 of the
            // batch answer.
            EXPECT_EQ(row.answer.substr(26), answer.substr(size_t(26 + i * kRecord), kRecord));
            EXPECT_EQ(row.updateTime, clock_);
            CacheRow byCode;
            EXPECT_TRUE(store->QueryCacheDataByCode(byCode, "60000" + std::to_string(i) + ",1,3", "4651"));
        }
    }
}

TEST_F(CacheStore, ShortOrOddMultiStockAnswersFileNothing) {
    auto store = open();
    CacheInfo info;
    CacheRow answered;
    answered.requestKey = "batch_0";
    answered.functionKey = "4652";
    // Stock 0 is already stored: a failed split must not touch it either.
    store->BatchInsertCache(answered, multiStockAnswer(2, 'z').data(), int(multiStockAnswer(2).size()), info);
    // The stored batch held stocks 0 and 1 with letters from 'z' on, while the cases below use
    // letters from 'a' on, so any overwriting of stock 0 would show.
    const std::string stock0 = singleStockRequest(0);
    const std::string key0 = CacheInfo::RequestKeyOf(stock0.data(), stock0.size(), 0);
    CacheRow before;
    ASSERT_TRUE(store->QueryCacheData(before, key0, "4651"));

    std::string lying = multiStockAnswer(3);
    // A count of 30000 would need 2,280,026 bytes, but only 254 are there.
    put16(lying, 24, 30000);
    // The lengths sit just past the limits: 253 bytes where three stocks need 254, and 25 where
    // the head alone needs 26. The count 0xffff is -1 when read as a signed 16-bit number. A
    // well-formed answer is also left alone if it holds one stock or belongs to function 4650.
    struct Case {
        const char* name;
        const char* function;
        std::string answer;
    } cases[] = {
        {"one byte short", "4652", multiStockAnswer(3).substr(0, size_t(26 + 3 * kRecord - 1))},
        {"count beyond the bytes", "4652", lying},
        {"single stock", "4652", multiStockAnswer(1)},
        {"negative count", "4651", [] { auto a = multiStockAnswer(3); put16(a, 24, 0xffff); return a; }()},
        {"head only", "4651", multiStockAnswer(3).substr(0, 25)},
        {"other function", "4650", multiStockAnswer(3)},
    };
    for (const Case& c : cases) {
        answered.functionKey = c.function;
        store->BatchInsertCache(answered, c.answer.data(), int(c.answer.size()), info);
        CacheRow row;
        ASSERT_TRUE(store->QueryCacheData(row, key0, "4651")) << c.name;
        EXPECT_EQ(row.answer, before.answer) << c.name;
        // Stock 2 was not in the first batch, so finding it would mean that part of a rejected
        // answer had been filed.
        const std::string stock2 = singleStockRequest(2);
        EXPECT_FALSE(store->QueryCacheData(row, CacheInfo::RequestKeyOf(stock2.data(), 48, 0), "4651")) << c.name;
    }
    // No transaction was left open: a plain write still goes through and stays.
    CacheRow row;
    EXPECT_TRUE(store->InsertReqData(row, "after", "", "4650", "r", 1));
    // Closing and reopening shows that the write was committed; inside a forgotten transaction it
    // would be rolled back here.
    store.reset();
    EXPECT_TRUE(open()->QueryCacheData(row, "after", "4650"));
}

// Key and type together name an entry, and setting it again replaces its data. GetKeyData()
// returns the number of bytes copied, or -1 when there is no entry.
TEST_F(CacheStore, KeyValueEntriesAndClear) {
    auto store = open();
    char buffer[16];
    EXPECT_EQ(store->GetKeyData("k", "1", buffer, sizeof buffer), -1);
    EXPECT_TRUE(store->SetKeyData("k", "1", "first value"));
    EXPECT_TRUE(store->SetKeyData("k", "2", "other type"));
    EXPECT_TRUE(store->SetKeyData("k", "1", "replaced"));
    ASSERT_EQ(store->GetKeyData("k", "1", buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "replaced");
    std::memset(buffer, '#', sizeof buffer);
    // A small buffer gets as much as fits: 5 of the 10 bytes of "other type". The '#' after them
    // shows that no terminator is written, so callers must use the returned length.
    ASSERT_EQ(store->GetKeyData("k", "2", buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 6), "other#");

    CacheRow row;
    store->InsertFullData(row, "a_0", "", "4650", "q", "a");
    store->InsertReqData(row, "b_0", "", "4650", "q", 1);
    {
        // The store does not make t_defcache itself, or this create would fail, yet Clear() must
        // empty it too. The block closes the connection before Clear() runs.
        CppSQLite3DB db;
        db.open(dbPath().c_str());
        db.execDML("create table t_defcache (MD5 TEXT); insert into t_defcache values ('x');"
                   "insert into t_defcacheNew (MD5, ReqNo) values ('x', '1');");
    }
    store->Clear();
    EXPECT_EQ(store->GetKeyData("k", "1", buffer, sizeof buffer), -1);
    EXPECT_FALSE(store->QueryCacheData(row, "a_0", "4650"));
    CppSQLite3DB db;
    db.open(dbPath().c_str());
    // The tables must be emptied and not dropped, since counting the rows of a missing table would
    // fail.
    for (const char* table : {"t_defcache", "t_defcacheNew", "t_defcacheNewEx", "t_key_cache"})
        EXPECT_EQ(db.execScalar((std::string("select count(*) from ") + table).c_str()), 0) << table;
}

TEST_F(CacheStore, WithoutTheNewCacheOnlyKeyValuesWork) {
    auto store = open(false);
    CacheRow row;
    EXPECT_FALSE(store->InsertReqData(row, "a_0", "", "4650", "q", 1));
    EXPECT_FALSE(store->QueryCacheData(row, "a_0", "4650"));
    EXPECT_TRUE(store->SetKeyData("k", "1", "v"));
    char c;
    // A one-byte value fits a one-byte buffer, as no room is needed for a terminator.
    EXPECT_EQ(store->GetKeyData("k", "1", &c, 1), 1);
}

// The cache names the stocks a person watches: the database is its owner's only (SQLite gives its
// journals the database's mode).
TEST_F(CacheStore, TheDatabaseIsItsOwnersOnly) {
    // With this mask an ordinary file would come out as 0644, so 0600 can only come from the
    // store. The mask belongs to the whole process and is restored before anything is checked.
    const mode_t old = ::umask(022);
    auto store = open();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(dbPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CacheStore, DamagedFileIsMadeAgain) {
    // The first text is no database from its first byte. The second begins with SQLite's genuine
    // 16-byte signature, zero byte included, and turns to garbage after it, so checking the
    // signature alone would not be enough.
    for (const std::string& garbage : {std::string("this is not a database at all, only text\n"),
                                       std::string("SQLite format 3") + std::string(1, '\0') + std::string(4000, '\x55')}) {
        // The store of the previous round is already closed when its file is removed. In the first
        // round there is no file, which fs::remove() accepts.
        fs::remove(dbPath());
        std::ofstream(dbPath(), std::ios::binary) << garbage;
        auto store = open();
        CacheRow row;
        EXPECT_TRUE(store->InsertFullData(row, "a_0", "", "4650", "q", "a"));
        EXPECT_TRUE(store->QueryCacheData(row, "a_0", "4650"));
        EXPECT_TRUE(store->SetKeyData("k", "1", "v"));
    }
}

TEST_F(CacheStore, LockedFileCountsAsEmptyUntilReleased) {
    // Calls that meet the lock give up after 50 ms; with the default of 60000 each could wait a
    // minute.
    auto store = open(true, 50);
    CacheRow row;
    ASSERT_TRUE(store->InsertFullData(row, "a_0", "", "4650", "q", "a"));
    {
        // Another connection (as another process would) holds the file exclusively.
        CppSQLite3DB holder;
        holder.open(dbPath().c_str());
        holder.execDML("BEGIN EXCLUSIVE;");
        EXPECT_FALSE(store->QueryCacheData(row, "a_0", "4650"));
        EXPECT_FALSE(store->InsertReqData(row, "b_0", "", "4650", "q", 1));
        EXPECT_FALSE(store->SetKeyData("k", "1", "v"));
        // A batch has no result to check; it only has to return without throwing. The temporary
        // answer lives until the call has ended.
        store->BatchInsertCache(row, multiStockAnswer(2).data(), int(multiStockAnswer(2).size()), CacheInfo());
        holder.execDML("ROLLBACK;");
    }
    EXPECT_TRUE(store->QueryCacheData(row, "a_0", "4650"));
    // The same store recovers without being reopened. This insert would be refused as a duplicate
    // if the failed one had left a row behind.
    EXPECT_TRUE(store->InsertReqData(row, "b_0", "", "4650", "q", 1));
}

// A child process writes until the file may grow no more (a full disk, as seen by the writer): the
// writes fail cleanly and the parent still opens the file with every row that was written whole.
TEST_F(CacheStore, FullDiskFailsWritesAndKeepsTheFile) {
    // The size limit is set in a child because it covers the whole process and a lowered hard
    // limit cannot normally be raised again.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process when the limit is hit. Ignored, it lets the
        // write fail with an error that the store must handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto store = open();
        const std::string answer(4000, 'x');
        int written = 0;
        // 200 answers of 4000 bytes need 800,000 bytes against a limit of 65,536, so at most 16
        // fit and the loop must end early.
        for (int i = 0; i < 200; ++i) {
            CacheRow row;
            if (!store->InsertFullData(row, "k" + std::to_string(i), "", "4650", "q", answer)) break;
            ++written;
        }
        // _exit() leaves without running the fixture's TearDown(), which would delete the folder
        // the parent is about to inspect.
        _exit(written > 0 && written < 200 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto store = open();
    CacheRow row;
    // The child's exit code 0 guarantees at least one successful insert, and k0 was the first.
    EXPECT_TRUE(store->QueryCacheData(row, "k0", "4650"));
    EXPECT_EQ(row.answer.size(), 4000u);
    EXPECT_TRUE(store->InsertReqData(row, "later", "", "4650", "q", 1));
}

// A writer killed at any moment leaves a file that opens and holds one whole generation of a
// split: all three stocks of the same answer, never a mix and never a torn row.
TEST_F(CacheStore, KilledWriterLeavesWholeRows) {
    // The fixed seed repeats the same delays in each execution, though where a kill lands still
    // depends on scheduling.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int lastGeneration = 0;
    for (int run = 0; run < 50; ++run) {
        // The child sends one byte through this pipe after its first split is stored. The parent
        // waits for it, so there is something to find however early the kill comes.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            auto store = open();
            CacheRow answered;
            answered.requestKey = "batch_0";
            answered.functionKey = "4652";
            for (int generation = lastGeneration + 1;; ++generation) {
                // Each generation's records carry its number, so a mix of two shows.
                std::string answer = multiStockAnswer(3);
                // Offset 30 lies inside the record's payload, which starts at 24, so the number
                // does not disturb the market or code that the split reads.
                for (int i = 0; i < 3; ++i)
                    std::memcpy(&answer[size_t(26 + i * kRecord + 30)], &generation, sizeof generation);
                store->BatchInsertCache(answered, answer.data(), int(answer.size()), CacheInfo());
                if (generation == lastGeneration + 1 && write(ready[1], "r", 1) != 1) _exit(2);
            }
        }
        // Without closing its own write end, the parent would wait forever in read() if the child
        // died before sending its byte.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(useconds_t(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        // Opening the file lets SQLite roll back a transaction the kill cut short. This store is
        // closed at the end of the round, before the next fork(), because SQLite connections must
        // not be carried into a child.
        auto store = open();
        int generation = -1;
        for (int i = 0; i < 3; ++i) {
            std::string request = singleStockRequest(i);
            CacheRow row;
            ASSERT_TRUE(store->QueryCacheData(row, CacheInfo::RequestKeyOf(request.data(), 48, 0), "4651"))
                << "run " << run << " stock " << i;
            ASSERT_EQ(row.answer.size(), size_t(26 + kRecord));
            int g = 0;
            // The filed answer holds a single record, so the number is at byte 56 for each stock,
            // wherever it stood in the batch.
            std::memcpy(&g, &row.answer[26 + 30], sizeof g);
            if (i == 0) generation = g;
            EXPECT_EQ(g, generation) << "run " << run << " stock " << i;
        }
        // The child reported at least lastGeneration + 1 as stored, so an older number would mean
        // that a finished split was lost.
        EXPECT_GT(generation, lastGeneration) << "run " << run;
        lastGeneration = generation;
    }
}

}  // namespace
