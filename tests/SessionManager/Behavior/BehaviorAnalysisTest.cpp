// The behaviour records service over a session double and a real database: the switches, the
// table and its columns, page changes, the clean-up, the statistics queries with bound prefixes,
// batches of 200 chained by the collector's answers, login records, browsing durations, and a
// locked or damaged database.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"
#include "SessionManager/DataCache/CppSQLite3Exception.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/SessionManager/Services/ServiceFakes.h"

using namespace qor::mobile;
namespace fs = std::filesystem;

namespace {

// The machine text is a semicolon-separated list. Its twelfth field, DEVICE-42, is what the
// uploads are expected to carry as "DeviceID", while the whole text goes out as the machine info.
class Info : public service_test::FakeAppInfo {
public:
    const char* GetMachineInfo() override { return "a;b;c;d;e;13800000000;g;h;i;j;k;DEVICE-42;m"; }
};

// A test sets net to choose the network type the service sees: with 1 a batch goes out, with 2 it
// is held back.
class BehaviourCore : public service_test::FakeAppCore {
public:
    IAppInfo* GetAppInfo() override { return &info; }
    int GetNetType() override { return net; }
    Info info;
    int net = 1;
};

// The two ids differ so that a test can tell which one was written: table rows and login records
// carry Q200, while uploaded rows whose stored qorid is empty carry U100.
class Client : public session_test::FakeClient {
public:
    using FakeClient::FakeClient;
    const char* GetUserID() override { return "U100"; }
    const char* GetQorID() override { return "Q200"; }
};

// Unpacks into a fixed buffer of 4 MiB (1 << 22). A damaged body, or one that unpacks to more than
// that, gives an empty string, so the counts expected of it fail.
std::string Inflate(const std::string& packed) {
    std::string out(1 << 22, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// The search moves on one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The database and "datacache.json" outlive the service within one test, so calling Make again
// acts as a restart of the program over the same stored state.
class Behaviour : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        core.tmp = tempDir() + "/";
        core.files["datacache.json"] = service_test::MemoryCfg("{}");
    }
    void TearDown() override {
        // The service goes before the jobs are released and the base fixture is torn down, because
        // it works on the session, client and core given to it.
        service.reset();
        for (auto* job : session.received) job->Release();
        session.received.clear();
        PlatformFixture::TearDown();
    }
    // Takes the members of the "Public" section without braces: "PugCount":1 becomes
    // {"Public":{"PugCount":1}}. The old service is destroyed before its configuration is
    // replaced, so two services never share the database.
    void Make(const std::string& publicCfg) {
        service.reset();
        core.system = service_test::MemoryCfg(("{\"Public\":{" + publicCfg + "}}").c_str());
        service = std::make_unique<CBehaviorAnalysisSvc>(&client, &core);
    }
    std::string Db() const { return tempDir() + "/CacheData2.db"; }
    // A second connection on the service's database.
    int Scalar(const std::string& sql) {
        // The connection lives for this call only, so no lock of the test's own is left when the
        // service next writes.
        CppSQLite3DB db;
        db.open(Db().c_str());
        return db.execScalar(sql.c_str(), -1);
    }
    void Exec(const std::string& sql) {
        CppSQLite3DB db;
        db.open(Db().c_str());
        db.execDML(sql.c_str());
    }
    // A non-zero append shows the page as an addition to the current one. The other arguments are
    // fixed, so rows differ only by id, name, operation and time.
    void Page(const char* id, const char* oper = "PageChange", int append = 0) {
        service->SetValue("ClientOperInfo", id, (std::string("name of ") + id).c_str(), "F1", "func", oper, "p", 0,
                          append, "other", 1);
    }
    // Moves the virtual clock without waiting, which makes stay times and window limits exact.
    void Advance(double seconds) { clock->set(clock->wallSeconds() + seconds); }
    // Closed rows made directly, as the clean-up leaves them.
    void ClosedRows(int count) {
        CppSQLite3DB db;
        db.open(Db().c_str());
        // One transaction holds all the inserts; otherwise SQLite would commit each of up to 10000
        // rows separately.
        db.execDML("BEGIN;");
        // Indexes run from 1 to count and are the primary key, so the table must exist already and
        // hold none of these numbers.
        for (int i = 1; i <= count; ++i)
            db.execDML(("INSERT INTO t_behavior_analysis (op_index,qorid,op_date,op_time,page_id,end_flag,cur_state,"
                        "operation) VALUES (" + std::to_string(i) + ",'','2026-01-05','09:30:00','P" +
                        std::to_string(i) + "',1,1,'1');").c_str());
        db.execDML("COMMIT;");
    }
    // Jobs come in the order they were executed, over every service the test has made, so back()
    // is the latest and size() counts from the start of the test.
    std::vector<session_test::JobDouble*> Sent(const std::string& name) {
        std::vector<session_test::JobDouble*> jobs;
        for (auto* job : session.executed)
            if (job->Text("Name") == name) jobs.push_back(job);
        return jobs;
    }
    // The answer replaces the request in the same job, so a test must read the sent body first.
    // The call is direct: a follow-up batch is already in the session's list when it returns.
    void Answer(session_test::JobDouble* job, const std::string& body) {
        job->body() = body;
        EventRecord record{kEventJobReceived, &session, job};
        service->OnRecvAfter(&session, &record);
    }

    // Order matters here: the client is built on the session, and the service, declared last, is
    // destroyed before the objects it points to.
    BehaviourCore core;
    session_test::FakeSession session{"TPSerSession"};
    Client client{&session};
    std::unique_ptr<CBehaviorAnalysisSvc> service;
};

TEST_F(Behaviour, OffWithoutEitherSwitch) {
    // A PugCount of 2 does not switch the statistics on, so neither switch is set and the service
    // must leave no database, timer or hook behind.
    Make("\"BehaviorAnalysisSync\":0,\"PugCount\":2");
    EXPECT_FALSE(service->Enabled());
    Page("A");
    EXPECT_FALSE(fs::exists(Db()));
    EXPECT_TRUE(core.timers.empty());
    EXPECT_TRUE(core.hooks.empty());
}

TEST_F(Behaviour, TableIsMadeOrCompletedWithTheLaterColumns) {
    {
        // The table is made first in its older form, without pug_count, page_name and oper_type,
        // so the service has to add them and keep the row already there.
        CppSQLite3DB db;
        db.open(Db().c_str());
        db.execDML("CREATE TABLE t_behavior_analysis (op_index INTEGER NOT NULL,qorid TEXT NOT NULL,"
                   "count_start_time TEXT DEFAULT '',op_date TEXT DEFAULT '',op_time TEXT DEFAULT '',static_info TEXT "
                   "DEFAULT '',page_id TEXT DEFAULT '',func_id TEXT DEFAULT '',func_type TEXT DEFAULT '',operation "
                   "TEXT DEFAULT '',stay_time INTEGER DEFAULT 0,op_param TEXT DEFAULT '' ,op_num INTEGER DEFAULT 1 "
                   ",end_flag INTEGER DEFAULT 0 ,cur_state INTEGER DEFAULT 0 ,PRIMARY KEY (\"op_index\"));");
        db.execDML("INSERT INTO t_behavior_analysis (op_index,qorid,cur_state) VALUES (41,'',1);");
        db.execDML("INSERT INTO t_behavior_analysis (op_index,qorid,cur_state) VALUES (42,'',0);");
    }
    Make("\"PugCount\":1");
    for (const char* column : {"pug_count", "page_name", "oper_type"})
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM pragma_table_info('t_behavior_analysis') WHERE name='") +
                         column + "'"),
                  1)
            << column;
    // Rows of pages never left are dropped; numbering goes on after the highest.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 1);
    // Row 42 was still open and is dropped, yet its number is not used again: the next one is 43,
    // not 42.
    EXPECT_EQ(service->CurMaxIndex(), 43);
    // Statistics only: the count timer with the one-second window, no upload timer.
    EXPECT_EQ(service->CountGapTime(), 1u);
    EXPECT_EQ(service->UpTimerId(), 0u);
    ASSERT_EQ(core.timers.size(), 1u);
    EXPECT_EQ(core.timers[0].first, 1u);
}

TEST_F(Behaviour, PageChangesUpdateTheOpenRowOrInsertOne) {
    // The window of 300 seconds is longer than the whole test, so a row that was left can still be
    // counted again.
    Make("\"PugCount\":1,\"CountGapTime\":300");
    Page("A");
    Advance(30);
    Page("B");
    EXPECT_EQ(Scalar("SELECT stay_time FROM t_behavior_analysis WHERE page_id='A'"), 30);
    EXPECT_EQ(Scalar("SELECT cur_state FROM t_behavior_analysis WHERE page_id='A'"), 1);
    // Leaving a page sets cur_state to 1 but not end_flag. Until end_flag is set as well, a return
    // to the page updates this row instead of adding one.
    EXPECT_EQ(Scalar("SELECT end_flag FROM t_behavior_analysis WHERE page_id='A'"), 0);
    EXPECT_EQ(Scalar("SELECT cur_state FROM t_behavior_analysis WHERE page_id='B'"), 0);
    Advance(10);
    Page("A");  // A's row is still within its window: counted again, its time restarted
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis WHERE page_id='A'"), 1);
    EXPECT_EQ(Scalar("SELECT op_num FROM t_behavior_analysis WHERE page_id='A'"), 2);
    EXPECT_EQ(Scalar("SELECT stay_time FROM t_behavior_analysis WHERE page_id='B'"), 10);
    // Commands are closed at once; a page shown as an addition joins the ids.
    Page("C", "Cmd");
    // The four columns are joined as text and read as one number: 2111 means operation 2, stay
    // time 1, end flag 1 and state 1.
    EXPECT_EQ(Scalar("SELECT operation||stay_time||end_flag||cur_state FROM t_behavior_analysis WHERE page_id='C'"),
              2111);
    // The joined id is A|D and not C|D: the command C did not become the current page.
    Page("D", "PageChange", 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis WHERE page_id='A|D'"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis WHERE qorid='Q200' AND func_type='Phone'"), 4);
    // A page left without an open row changes nothing.
    service.reset();
    Make("\"PugCount\":1,\"CountGapTime\":300");
    // Counted after the restart, because starting the service drops the row of A|D, which was
    // never left. E and F then add exactly one row each.
    const int rows = Scalar("SELECT COUNT(*) FROM t_behavior_analysis");
    Page("E");
    Page("F");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), rows + 2);
}

TEST_F(Behaviour, CleanUpClosesLeftRowsAndTrimsTheTable) {
    Make("\"PugCount\":1,\"CountGapTime\":2");
    Page("A");
    Advance(1);
    Page("B");
    // Only one second has passed, less than the window of 2, so A's row stays open to a return.
    // The five seconds added below take it past the window.
    service->CleanUp();
    EXPECT_EQ(Scalar("SELECT end_flag FROM t_behavior_analysis WHERE page_id='A'"), 0);
    Advance(5);
    service->CleanUp();
    EXPECT_EQ(Scalar("SELECT end_flag FROM t_behavior_analysis WHERE page_id='A'"), 1);
    // Statistics mode keeps the newest two dates.
    Exec("UPDATE t_behavior_analysis SET op_date='2020-01-01' WHERE page_id='A'");
    // With B on the clock's date, the newest two dates are B's and 2020-01-02. A (2020-01-01) and
    // row 91 (2019-12-31) must go, which leaves two rows.
    Exec("INSERT INTO t_behavior_analysis (op_index,qorid,op_date,cur_state) VALUES (90,'','2020-01-02',1)");
    Exec("INSERT INTO t_behavior_analysis (op_index,qorid,op_date,cur_state) VALUES (91,'','2019-12-31',1)");
    service->CleanUp();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis WHERE op_date<'2020-01-02'"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 2);

    // Without it, more than 10000 rows empty the table.
    Make("\"BehaviorAnalysisSync\":1");
    // Emptied first, so that the indexes 1 to 10000 are free and the count starts from a known
    // number.
    Exec("DELETE FROM t_behavior_analysis");
    ClosedRows(10000);
    service->CleanUp();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 10000);
    // This is row 10001. Exactly 10000 rows are still allowed, and one more removes them all, not
    // just the surplus.
    Exec("INSERT INTO t_behavior_analysis (op_index,qorid) VALUES (20000,'')");
    service->CleanUp();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 0);
}

TEST_F(Behaviour, StatisticsPrefixesAreBoundNotPastedIntoTheQuery) {
    Make("\"PugCount\":1");
    for (const char* id : {"AB", "A_X", "QX"}) Page(id);
    // The second visit gives AB a count of 2 against 1 for A_X, so AB must lead the result ordered
    // by count.
    Page("AB");
    char buffer[2048] = {};
    int n = service->GetValue("QueryPugByOpNum", "A", buffer, int(sizeof buffer));
    std::string json(buffer, size_t(n));
    // The first page id of all stands where AB's id stands, which proves that AB comes first.
    EXPECT_EQ(json.find("\"page_id\":\"AB\""), json.find("\"page_id\""));
    EXPECT_EQ(Count(json, "\"page_id\""), 2u);
    EXPECT_NE(json.find("\"all_op_num\":2"), std::string::npos);
    // "_" matches itself only, and a quote cannot end the pattern.
    n = service->GetValue("QueryPugByTime", "A_", buffer, int(sizeof buffer));
    // Were "_" a wildcard, the prefix "A_" would match AB as well and the count would be 2.
    EXPECT_EQ(Count(std::string(buffer, size_t(n)), "\"page_id\""), 1u);
    n = service->GetValue("QueryPugByTime", "' OR 1=1 --", buffer, int(sizeof buffer));
    EXPECT_EQ(std::string(buffer, size_t(n)), "[]");
    // A buffer smaller than the text gets its first bytes, unterminated.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(service->GetValue("QueryPugByTime", "", small, 4), 4);
    // The fifth byte is still the x put there before the call, so nothing was written past the
    // four bytes offered.
    EXPECT_EQ(std::string(small, 5), "[{\"ox");
}

TEST_F(Behaviour, ClosedRowsGoOutInChainedBatchesOfTwoHundred) {
    Make("\"BehaviorAnalysisSync\":1");
    ClosedRows(450);
    Make("\"BehaviorAnalysisSync\":1");  // a new run numbers its rows after those
    core.net = 2;  // mobile network: nothing sent, nothing stamped
    service->UploadBatch();
    EXPECT_TRUE(Sent("UBA:client_op_info").empty());
    core.net = 1;
    service->UploadBatch();
    // 450 rows make batches of 200, 200 and 50. Each round reads the latest request and accepts
    // it, and the acceptance brings the next batch; the third brings none.
    for (size_t expected : {200u, 200u, 50u}) {
        auto sent = Sent("UBA:client_op_info");
        ASSERT_FALSE(sent.empty());
        const std::string json = Inflate(sent.back()->body());
        EXPECT_EQ(Count(json, "\"op_index\""), expected);
        // Only the first element of a batch carries the machine info, not each row.
        EXPECT_EQ(Count(json, "\"machine_info\""), 1u);
        // A backward search starting at position 0 can match only at the very start, so this
        // checks the order of the leading fields.
        EXPECT_EQ(json.rfind("[{\"machine_info\":\"a;b;c;d;e;13800000000;g;h;i;j;k;DEVICE-42;m\",\"network_status\":1,"
                             "\"stay_time\":0,\"op_index\":",
                             0),
                  0u)
            << json.substr(0, 200);
        // Dates and times lose their separators on the way out: 2026-01-05 becomes 20260105 and
        // 09:30:00 becomes 093000.
        EXPECT_NE(json.find("\"qorid\":\"U100\",\"account\":\"U100\",\"op_date\":\"20260105\",\"op_time\":\"093000\""),
                  std::string::npos);
        EXPECT_NE(json.find("\"operation\":1,\"op_param\":\"\",\"op_num\":1,\"DeviceID\":\"DEVICE-42\"}"),
                  std::string::npos);
        Answer(sent.back(), "[[0,\"ok\"]]");
    }
    EXPECT_EQ(Sent("UBA:client_op_info").size(), 3u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 0);
    EXPECT_EQ(core.files["datacache.json"]->GetInt("Public", "BehaviorAnalysisLastSyncTime", 0, -1, 0),
              int(clock->wallSeconds()));
    // 401 is the first index of the third batch, which holds rows 401 to 450.
    EXPECT_EQ(core.files["datacache.json"]->GetInt("Public", "BehaviorAnalysisLastSyncPost", 0, -1, 0), 401);
}

TEST_F(Behaviour, RefusedAnswersKeepRowsAndStatisticsModeKeepsThemAnyway) {
    Make("\"BehaviorAnalysisSync\":1");
    ClosedRows(3);
    Make("\"BehaviorAnalysisSync\":1");
    service->UploadBatch();
    // A first value other than 0 is a refusal. The rows stay, and no new batch follows at once,
    // since that would send the same rows again without end.
    Answer(Sent("UBA:client_op_info").back(), "[[1,\"busy\"]]");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 3);
    EXPECT_EQ(Sent("UBA:client_op_info").size(), 1u);
    Answer(Sent("UBA:client_op_info").back(), "not json");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 3);

    // With the statistics on as well, the rows are still needed for the queries, so an answer of 0
    // does not delete them.
    Make("\"BehaviorAnalysisSync\":1,\"PugCount\":1");
    service->UploadBatch();
    Answer(Sent("UBA:client_op_info").back(), "[[0]]");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis"), 3);
}

TEST_F(Behaviour, LoginRecordsGoOutAtOnceAsOneObject) {
    Make("\"BehaviorAnalysisSync\":1");
    core.files["datacache.json"]->SetString("Region", "city", "Shanghai", -1, 0);
    service->SetValue("Account", "ACC9");
    // Read beforehand, because the login record takes this number and moves the counter on by one.
    const int index = service->CurMaxIndex();
    service->SetValue("ClientLoginInfo", "1", "unused", "{\"account\":\"A1\"}");
    auto sent = Sent("UBA:client_login_info");
    ASSERT_EQ(sent.size(), 1u);
    // Unlike the batches, this body is compared as it stands, without unpacking. The account A1
    // comes from the login's own text and not from the ACC9 set before, and static_info is JSON
    // inside a string, hence the double escapes.
    EXPECT_EQ(sent[0]->body(),
              "[{\"op_index\":" + std::to_string(index) +
                  ",\"qorid\":\"Q200\",\"op_date\":\"20260105\",\"op_time\":\"173000\",\"static_info\":\"{\\\"MachineInfo\\\":"
                  "\\\"a;b;c;d;e;13800000000;g;h;i;j;k;DEVICE-42;m\\\",\\\"network_status\\\":1,\\\"IfReConnect\\\":0}\","
                  "\"page_id\":\"login\",\"func_id\":\"1\",\"operation\":\"1\",\"stay_time\":0,\"op_param\":"
                  "\"{\\\"account\\\":\\\"A1\\\"}\",\"account\":\"A1\",\"DeviceID\":\"DEVICE-42\",\"Area\":\"\",\"City\":"
                  "\"Shanghai\",\"Country\":\"\",\"ISP\":\"\"}]");
    EXPECT_EQ(service->CurMaxIndex(), index + 1);
    // A quote session's login sets the re-connection flag of later records.
    session_test::FakeSession quote("hqsession");
    service->OnSessionLoginSuccess(&quote);
    EXPECT_TRUE(service->ReconnectFlag());
}

TEST_F(Behaviour, BrowsingDurationsSendOnlyWhatGrewAndSurviveARestartOfTheDay) {
    // What was sent is remembered outside the service object, so it has to be cleared here or an
    // earlier test in the same process could suppress these uploads.
    CBehaviorAnalysisSvc::ForgetRecentBrowsing();
    Make("\"BehaviorAnalysisSync\":1");
    // Returns the unpacked bodies of the requests this one call caused, by skipping those already
    // in the list before it.
    auto send = [&](const std::string& text) {
        const size_t before = Sent("UBA:client_op_info").size();
        EXPECT_EQ(service->SetValue("RecentBrowsing", text.c_str(), int(text.size())), 0);
        std::vector<std::string> bodies;
        auto sent = Sent("UBA:client_op_info");
        for (size_t i = before; i < sent.size(); ++i) bodies.push_back(Inflate(sent[i]->body()));
        return bodies;
    };
    // An element gives a number, code, market, start time and seconds: the first one becomes
    // op_param 1#600000#SH, op_time 093000 and stay_time 120.
    const std::string first = "[[1,\"600000\",\"SH\",\"09:30\",120],[0,\"000001\",\"SZ\",\"09:31\",60]]";
    auto bodies = send(first);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(Count(bodies[0], "\"page_id\":\"HQGG\""), 2u);
    EXPECT_NE(bodies[0].find("{\"stay_time\":120,\"op_index\":"), std::string::npos);
    EXPECT_NE(bodies[0].find("\"op_time\":\"093000\",\"static_info\":\"\",\"page_id\":\"HQGG\",\"func_id\":\"HQGG\","
                             "\"operation\":1,\"op_param\":\"1#600000#SH\",\"op_num\":1,\"DeviceID\":\"DEVICE-42\"}"),
              std::string::npos);
    EXPECT_TRUE(send(first).empty());
    // Only the first duration grew, from 120 to 300, so one element goes out with the difference
    // of 180.
    const std::string grown = "[[1,\"600000\",\"SH\",\"09:30\",300],[0,\"000001\",\"SZ\",\"09:31\",60]]";
    bodies = send(grown);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(Count(bodies[0], "\"stay_time\""), 1u);
    EXPECT_NE(bodies[0].find("\"stay_time\":180"), std::string::npos);
    // Text that is not complete JSON is answered with 1 instead of 0.
    EXPECT_EQ(service->SetValue("RecentBrowsing", "[[1,", 4), 1);

    // A restart the same day remembers what went out; on another day it starts afresh.
    CBehaviorAnalysisSvc::ForgetRecentBrowsing();
    // The memory in the process is gone, so an empty result shows that the sent durations were
    // read back from storage.
    EXPECT_TRUE(send(grown).empty());
    CBehaviorAnalysisSvc::ForgetRecentBrowsing();
    Advance(86400);
    EXPECT_EQ(send(grown).size(), 1u);

    // 201 grown elements go out in one request, and are remembered as sent.
    std::string many = "[";
    // 201 elements are one more than a batch of table rows holds, which shows that the limit of
    // 200 does not split this request.
    for (int i = 0; i < 201; ++i) many += (i ? "," : "") + std::string("[2,\"S") + std::to_string(i) + "\",\"X\",\"10:00\",5]";
    many += "]";
    bodies = send(many);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(Count(bodies[0], "\"stay_time\""), 201u);
    CBehaviorAnalysisSvc::ForgetRecentBrowsing();
    EXPECT_TRUE(send(many).empty());
}

TEST_F(Behaviour, LockedOrDamagedDatabasesAreLoggedAndSurvived) {
    Make("\"PugCount\":1");
    Page("A");
    {
        CppSQLite3DB other;
        other.open(Db().c_str());
        // The exclusive transaction keeps the service's own connection from writing until the
        // commit below.
        other.execDML("BEGIN EXCLUSIVE;");
        Page("B");  // waits a moment, fails, is logged
        other.execDML("COMMIT;");
    }
    // The failed write is not made up for once the lock is gone: page B is simply missing.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM t_behavior_analysis WHERE page_id='B'"), 0);
    service.reset();
    // The service is closed first, then the file is overwritten with 4096 bytes that lack the
    // SQLite header. The temporary stream closes at the end of the statement, so the bytes are on
    // file before the next Make.
    std::ofstream(Db(), std::ios::binary | std::ios::trunc) << std::string(4096, '\x5A');
    Make("\"PugCount\":1");
    Page("C");
    char buffer[64] = {};
    // The answer is 2, the length of the empty list "[]".
    EXPECT_EQ(service->GetValue("QueryPugByTime", "", buffer, 64), 2);
    // The unchanged size shows that the service neither replaced nor extended the damaged file.
    EXPECT_EQ(fs::file_size(Db()), 4096u);
}

}  // namespace
