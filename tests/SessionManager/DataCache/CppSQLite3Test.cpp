/*
 * Exercises a C++ layer over SQLite made of a connection, statements, queries and an exception.
 * Failures arrive as exceptions whose text is "NAME[code]: message", with SQLite's own code or
 * 1000 for errors the layer finds itself. Statements and queries hold a SQLite handle that
 * assignment moves to the target. While one of them is unfinalized the connection refuses to
 * close, so they must end before it does.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SessionManager/DataCache/CppSQLite3DB.h"
#include "SessionManager/DataCache/CppSQLite3Exception.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

// The message of the exception fn throws; "" when it throws none.
template <class Fn>
std::string thrownMessage(Fn&& fn, int* code = nullptr) {
    try {
        fn();
    } catch (const CppSQLite3Exception& e) {
        // The code is written only when something was thrown, so callers preset it to a value they
        // can tell apart.
        if (code) *code = e.errorCode();
        return e.errorMessage();
    }
    return "";
}

class SQLiteLayer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "sqlite_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        db_.open((dir_ / "t.db").c_str());
        // One call runs several statements. The rows are opposites: one has a value in every
        // column, with a big value beyond 32 bits, the other has NULL everywhere. The view is
        // there to show that tableExists ignores it.
        db_.execDML("create table t (id INTEGER, name TEXT, data BLOB, big INTEGER);"
                    "insert into t values (1, 'one', x'0102', 5000000000);"
                    "insert into t values (NULL, NULL, NULL, NULL);"
                    "create view v as select * from t;");
    }
    void TearDown() override {
        // The test's local statements are already destroyed here, so nothing holds the connection.
        // A test may have closed it before: closing a closed connection does not throw.
        db_.close();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    CppSQLite3DB db_;
};

TEST(SQLiteException, NamesCodesAndFormatsTheMessage) {
    // Names run from 0 to 25 and continue at 100. A code without one, such as 26 or -1, reads
    // UNKNOWN_ERROR.
    struct Case {
        int code;
        const char* name;
    } cases[] = {{0, "SQLITE_OK"},          {5, "SQLITE_BUSY"},     {13, "SQLITE_FULL"},
                 {25, "SQLITE_RANGE"},      {26, "UNKNOWN_ERROR"},  {100, "SQLITE_ROW"},
                 {101, "SQLITE_DONE"},      {1000, "CPPSQLITE_ERROR"}, {-1, "UNKNOWN_ERROR"}};
    for (const Case& c : cases) EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(c.code), c.name) << c.code;

    CppSQLite3Exception e(1000, "Database not open");
    EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    CppSQLite3Exception copy(e);
    EXPECT_STREQ(copy.errorMessage(), e.errorMessage());
    // This compares addresses, not text: the copy needs its own buffer, or both destructors would
    // free the same one.
    EXPECT_NE(copy.errorMessage(), e.errorMessage());
    EXPECT_STREQ(CppSQLite3Exception(1, nullptr).errorMessage(), "SQLITE_ERROR[1]: ");
    // A text SQLite allocated is taken over and freed (the sanitizer build would report a leak).
    EXPECT_STREQ(CppSQLite3Exception(1, sqlite3_mprintf("bad %d", 7), true).errorMessage(), "SQLITE_ERROR[1]: bad 7");
}

TEST(SQLiteException, ClosedConnectionAndEmptyStatementRefuse) {
    CppSQLite3DB closed;
    const std::string notOpen = "CPPSQLITE_ERROR[1000]: Database not open";
    EXPECT_EQ(thrownMessage([&] { closed.execDML("select 1"); }), notOpen);
    EXPECT_EQ(thrownMessage([&] { closed.compileStatement("select 1"); }), notOpen);
    EXPECT_EQ(thrownMessage([&] { closed.execQuery("select 1"); }), notOpen);
    EXPECT_NO_THROW(closed.close());

    CppSQLite3Statement empty;
    EXPECT_EQ(thrownMessage([&] { empty.bindInt(1, 1); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    CppSQLite3Query none;
    EXPECT_EQ(thrownMessage([&] { none.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");

    int code = 0;
    CppSQLite3DB nowhere;
    // SQLite creates a missing file but not a missing folder, so the open itself fails.
    thrownMessage([&] { nowhere.open("/nonexistent-folder/x/t.db"); }, &code);
    EXPECT_EQ(code, SQLITE_CANTOPEN);
}

TEST_F(SQLiteLayer, ScalarsAndExistenceChecks) {
    EXPECT_EQ(db_.execScalar("select count(*) from t"), 2);
    // A row holding NULL gives the default, whereas a query without any row throws, as the next
    // check shows.
    EXPECT_EQ(db_.execScalar("select id from t where id is null", -7), -7);
    EXPECT_EQ(thrownMessage([&] { db_.execScalar("select id from t where id = 42"); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
    int code = 0;
    EXPECT_NE(thrownMessage([&] { db_.execScalar("select nope from t"); }, &code), "");
    EXPECT_EQ(code, SQLITE_ERROR);

    EXPECT_TRUE(db_.tableExists("t"));
    EXPECT_FALSE(db_.tableExists("missing"));
    EXPECT_FALSE(db_.tableExists("v"));  // a view is no table
    // Spliced into the SQL, this quote would make the condition true for any table. The false
    // shows that the whole string is compared as a name.
    EXPECT_FALSE(db_.tableExists("t' or '1'='1"));
    EXPECT_TRUE(db_.columnExists("t", "name"));
    EXPECT_TRUE(db_.columnExists("t", "am"));  // any part of the creation text counts
    EXPECT_FALSE(db_.columnExists("t", "colour"));
    // In a LIKE pattern "_" stands for any character, so "n_me" would have found "name".
    EXPECT_FALSE(db_.columnExists("t", "n_me"));  // "_" is no wildcard here
    EXPECT_FALSE(db_.columnExists("missing", "name"));
}

TEST_F(SQLiteLayer, QueriesReadValuesAndDefaultsForNull) {
    // SQLite sorts NULL below every number, so descending order puts the row with id 1 first and
    // the NULL row second.
    CppSQLite3Query q = db_.execQuery("select id, name, data, big from t order by id desc");
    ASSERT_FALSE(q.eof());
    // The query already stands on its first row; nextRow is needed only for the second.
    EXPECT_EQ(q.getIntField("id"), 1);
    EXPECT_STREQ(q.getStringField(1), "one");
    EXPECT_EQ(q.getInt64Field("big"), 5000000000LL);
    int length = -1;
    const unsigned char* blob = q.getBlobField("data", length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(blob[0], 1);
    EXPECT_EQ(blob[1], 2);
    // Three outcomes to keep apart: an index out of range returns null and leaves the length at
    // 99, an unknown name throws, and a NULL value, further down, returns null with length 0.
    length = 99;
    EXPECT_EQ(q.getBlobField(-1, length), nullptr);
    EXPECT_EQ(q.getBlobField(4, length), nullptr);
    EXPECT_EQ(length, 99);
    EXPECT_EQ(thrownMessage([&] { q.fieldIndex("nope"); }), "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(thrownMessage([&] { q.fieldDataType(4); }), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(thrownMessage([&] { q.getBlobField("nope", length); }),
              "CPPSQLITE_ERROR[1000]: Invalid field name requested");

    // SQLite may free the blob's memory on this step, so the bytes had to be checked before it.
    q.nextRow();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldDataType(0), SQLITE_NULL);
    EXPECT_EQ(q.getIntField(0, -1), -1);
    EXPECT_EQ(q.getInt64Field(3, -2), -2);
    EXPECT_STREQ(q.getStringField(1, "dflt"), "dflt");
    EXPECT_EQ(q.getBlobField(2, length), nullptr);
    EXPECT_EQ(length, 0);
    q.nextRow();
    EXPECT_TRUE(q.eof());
}

TEST_F(SQLiteLayer, StatementsRebindAndOwnTheirHandle) {
    CppSQLite3Statement insert = db_.compileStatement("insert into t (id, name, data) values (:id, :name, :data)");
    for (int i = 10; i < 13; ++i) {
        insert.bindInt(":id", i);
        insert.bindString(":name", "n");
        insert.bindBlob(":data", "xyz", 3);
        // The result is the number of changed rows. execDML also resets the statement, which is
        // why the next round can bind again at once.
        EXPECT_EQ(insert.execDML(), 1);
    }
    EXPECT_EQ(thrownMessage([&] { insert.bindInt(":nope", 1); }),
              "CPPSQLITE_ERROR[1000]: Parameter ':nope' is not valid for this statement");

    // A query of a statement borrows it: the statement survives the query and serves again.
    CppSQLite3Statement select = db_.compileStatement("select count(*) from t where id >= :min");
    // The ids from 10 up are 10, 11 and 12, so a minimum of 10 counts 3 rows and 12 counts 1,
    // which is 13 - min.
    for (int min : {10, 12}) {
        select.bindInt(":min", min);
        {
            CppSQLite3Query q = select.execQuery();
            EXPECT_EQ(q.getIntField(0), 13 - min);
        }
        // SQLite refuses to bind to a statement that has been stepped and not reset, so without
        // this the second round's bindInt would fail.
        select.reset();
    }

    // A statement that yields a row is no DML: the reset's result (0) is thrown and the statement
    // is ready again.
    int code = -1;
    thrownMessage([&] { select.execDML(); }, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(select.execQuery().getIntField(0), 1);  // the binding of :min stays
    select.reset();

    // Assignment moves the handle: the source has none, and only the target finalizes it. The
    // connection cannot close while the target still holds a statement.
    CppSQLite3Statement target;
    target = select;
    EXPECT_EQ(thrownMessage([&] { select.execQuery(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    // With this one gone only target still holds a statement, so the refused close below proves
    // that the handle moved there.
    insert.finalize();
    EXPECT_EQ(thrownMessage([&] { db_.close(); }), "CPPSQLITE_ERROR[1000]: Unable to close database");
    target.finalize();

    // Query assignment moves the statement the same way.
    CppSQLite3Query owned = db_.execQuery("select id from t");
    CppSQLite3Query moved;
    moved = owned;
    EXPECT_EQ(thrownMessage([&] { owned.eof(); }), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    EXPECT_FALSE(moved.eof());
    EXPECT_EQ(thrownMessage([&] { db_.close(); }), "CPPSQLITE_ERROR[1000]: Unable to close database");
    // This frees the last statement, and only now can the close succeed.
    moved.finalize();
    EXPECT_NO_THROW(db_.close());
    EXPECT_FALSE(db_.isOpen());
}

TEST_F(SQLiteLayer, FailedStatementsThrowSQLiteResult) {
    db_.execDML("create table u (k TEXT PRIMARY KEY)");
    CppSQLite3Statement insert = db_.compileStatement("insert into u values (:k)");
    insert.bindString(":k", "a");
    insert.execDML();
    int code = 0;
    // The binding is still "a", so the second run repeats the primary key. The code is the plain
    // SQLITE_CONSTRAINT, not an extended one.
    EXPECT_NE(thrownMessage([&] { insert.execDML(); }, &code).find("UNIQUE"), std::string::npos);
    EXPECT_EQ(code, SQLITE_CONSTRAINT);
    insert.bindString(":k", "b");
    EXPECT_EQ(insert.execDML(), 1);  // reset after the failure, usable again

    // A missing table or a misspelt keyword is found when SQLite compiles the text, before
    // anything runs.
    EXPECT_NE(thrownMessage([&] { db_.execDML("insert into nowhere values (1)"); }, &code).find("no such table"),
              std::string::npos);
    EXPECT_EQ(code, SQLITE_ERROR);
    EXPECT_NE(thrownMessage([&] { db_.compileStatement("selec 1"); }, &code), "");
    EXPECT_EQ(code, SQLITE_ERROR);
}

TEST_F(SQLiteLayer, SecondDatabaseInTheProcessOpens) {
    // The fixture's connection stays open meanwhile, so two databases are in use at once.
    CppSQLite3DB other;
    other.open((dir_ / "other.db").c_str());
    // The result covers only the last statement: 1, although two rows went in. The sum of 3 shows
    // that both inserts ran.
    EXPECT_EQ(other.execDML("create table x (a); insert into x values (1); insert into x values (2);"), 1);
    EXPECT_EQ(other.execScalar("select sum(a) from x"), 3);
}

}  // namespace
