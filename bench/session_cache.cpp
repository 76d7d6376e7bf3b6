// The request cache's store with 10 000 quote answers: filing each answer (request row, then its
// answer) and looking each one up by its keys, beside plain SQLite doing the same work with the same
// statements and pragmas. The store adds its lock, its row image and its exception handling (and,
// when filing, the key computation); the goal is at least 0.8 of plain SQLite's rate. Last, the time the request
// cache takes to answer a quote request from a fresh stored answer, as a session's send hook.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "SessionManager/DataCache/CDataCacheStore.h"
#include "SessionManager/DataCache/CRequestCache.h"
#include "SessionManager/DataCache/CacheSql.h"
#include "bench/TempFolder.h"

namespace {

using namespace qor::mobile;

// Times filing and finding 10 000 cached answers twice, once through the store and once through
// bare SQLite statements, then times one cache hit through the request cache. Both sides draw on
// the same helpers for requests, keys and the answer, so entry i means the same row in either run.
// Each benchmark works in its own temporary folder, and whatever holds the database open is closed
// before that folder goes. Items processed count single answers, so the store and plain rates
// compare directly.
constexpr int kAnswers = 10000;

// Builds a 48-byte request that differs from the others only in its six-digit code. The first two
// bytes hold the function number low byte first: 0x2b + 0x12 * 256 = 4651. For i = 42 the text
// "600042" fills bytes 26 to 31; with i below 10 000 the code stays six digits long, so the size
// never changes.
std::string requestOf(int i) {
    std::string r(48, '\0');
    r[0] = char(0x2b);  // 4651
    r[1] = char(0x12);
    std::string code = std::to_string(600000 + i);
    r.replace(26, code.size(), code);
    return r;
}

// One shared 102-byte answer, built on first use, so the timed loops pay for storing it and not
// for making it.
const std::string& answer() {
    static const std::string a(26 + 76, 'a');
    return a;
}

std::unique_ptr<CDataCacheStore> makeStore(const std::string& folder) {
    CDataCacheStore::Options o;
    o.tempFolder = folder + "/";
    return std::make_unique<CDataCacheStore>(o);
}

// Keys in request order: element i belongs to requestOf(i), which the plain insert relies on when
// it pairs md5[i] with that request.
std::vector<std::string> keys() {
    std::vector<std::string> k;
    for (int i = 0; i < kAnswers; ++i) {
        std::string r = requestOf(i);
        k.push_back(CacheInfo::RequestKeyOf(r.data(), r.size(), 0));
    }
    return k;
}

void BM_StoreInsert(benchmark::State& state) {
    for (auto _ : state) {
        // Creating the folder and opening the store stay off the clock; each iteration starts from
        // an empty database, so rows from an earlier round can't collide with these.
        state.PauseTiming();
        bench_files::TempFolder folder("qor-bench-cache");
        auto store = makeStore(folder.path());
        state.ResumeTiming();
        for (int i = 0; i < kAnswers; ++i) {
            std::string request = requestOf(i);
            CacheInfo info = CacheInfo::ForRequest("4651", 0, request.data(), request.size());
            CacheRow row;
            // The row filled here goes back to UpdateCacheData with the answer added. It is the
            // update's only argument, so the two calls must share one row object and keep this
            // order.
            store->InsertReqData(row, info.requestKey, info.CodeKey(), info.functionKey, request.data(),
                                 int(request.size()));
            row.answer = answer();
            store->UpdateCacheData(row);
        }
        state.PauseTiming();
        // Closes the store while the clock is stopped, and before the folder it writes in is
        // destroyed.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

void BM_StoreLookup(benchmark::State& state) {
    bench_files::TempFolder folder("qor-bench-cache");
    auto store = makeStore(folder.path());
    std::vector<std::string> requests;
    for (int i = 0; i < kAnswers; ++i) {
        requests.push_back(requestOf(i));
        CacheInfo info = CacheInfo::ForRequest("4651", 0, requests.back().data(), 48);
        CacheRow row;
        // Writes request and answer in one call; this filling runs before the timed loop.
        store->InsertFullData(row, info.requestKey, info.CodeKey(), info.functionKey, requests.back(), answer());
    }
    // Keys as the service hands them in; the plain statements get the same keys.
    const std::vector<std::string> md5 = keys();
    for (auto _ : state) {
        for (const std::string& key : md5) {
            CacheRow row;
            benchmark::DoNotOptimize(store->QueryCacheData(row, key, "4651"));
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

// Plain SQLite: the same file settings, tables and statements, keys computed beforehand.
struct Plain {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* select = nullptr;

    // Results are not checked here. The tables must exist before the three statements are
    // prepared, since SQLite resolves table names while preparing.
    explicit Plain(const std::string& folder) {
        sqlite3_open_v2((folder + "/CacheData.db").c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous = OFF; ", nullptr, nullptr, nullptr);
        for (const sql::TableText& t : sql::kTables) sqlite3_exec(db, t.create, nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, sql::kInsertRequest, -1, &insert, nullptr);
        sqlite3_prepare_v2(db, sql::kUpdateAnswer, -1, &update, nullptr);
        sqlite3_prepare_v2(db, sql::kSelectByKey, -1, &select, nullptr);
    }
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while a prepared statement is
    // still open.
    ~Plain() {
        sqlite3_finalize(insert);
        sqlite3_finalize(update);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
};

void BM_PlainInsert(benchmark::State& state) {
    const std::vector<std::string> md5 = keys();
    for (auto _ : state) {
        state.PauseTiming();
        bench_files::TempFolder folder("qor-bench-cache");
        auto plain = std::make_unique<Plain>(folder.path());
        state.ResumeTiming();
        for (int i = 0; i < kAnswers; ++i) {
            std::string request = requestOf(i);
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the bind; the literals use
            // SQLITE_STATIC because they outlive the statement.
            sqlite3_bind_text(plain->insert, 1, md5[size_t(i)].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(plain->insert, 2, "4651", -1, SQLITE_STATIC);
            sqlite3_bind_blob(plain->insert, 3, request.data(), int(request.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(plain->insert, 4, "600000,1,0", -1, SQLITE_STATIC);
            sqlite3_bind_int(plain->insert, 5, int(request.size()));
            sqlite3_step(plain->insert);
            // A stepped statement must be reset before it can be bound again, otherwise the next
            // round's binds fail with SQLITE_MISUSE.
            sqlite3_reset(plain->insert);
            sqlite3_bind_blob(plain->update, 1, answer().data(), int(answer().size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(plain->update, 2, 1);
            sqlite3_bind_int64(plain->update, 3, 1);
            sqlite3_bind_int(plain->update, 4, int(answer().size()));
            // Parameters 5 and 6 repeat the key and function bound by the insert, so the update
            // finds the row just written.
            sqlite3_bind_text(plain->update, 5, md5[size_t(i)].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(plain->update, 6, "4651", -1, SQLITE_STATIC);
            sqlite3_step(plain->update);
            sqlite3_reset(plain->update);
        }
        state.PauseTiming();
        plain.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

void BM_PlainLookup(benchmark::State& state) {
    bench_files::TempFolder folder("qor-bench-cache");
    {
        // The store fills the file, and the inner scope closes it before Plain opens the same
        // database, so both lookup benchmarks read rows written the same way.
        auto store = makeStore(folder.path());
        for (int i = 0; i < kAnswers; ++i) {
            std::string request = requestOf(i);
            CacheInfo info = CacheInfo::ForRequest("4651", 0, request.data(), request.size());
            CacheRow row;
            store->InsertFullData(row, info.requestKey, info.CodeKey(), info.functionKey, request, answer());
        }
    }
    Plain plain(folder.path());
    const std::vector<std::string> md5 = keys();
    for (auto _ : state) {
        for (const std::string& key : md5) {
            sqlite3_bind_text(plain.select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(plain.select, 2, "4651", -1, SQLITE_STATIC);
            if (sqlite3_step(plain.select) == SQLITE_ROW) {
                // The same row image the store fills: both blobs and both times.
                std::string a(static_cast<const char*>(sqlite3_column_blob(plain.select, 0)),
                              size_t(sqlite3_column_bytes(plain.select, 0)));
                std::string r(static_cast<const char*>(sqlite3_column_blob(plain.select, 1)),
                              size_t(sqlite3_column_bytes(plain.select, 1)));
                int64_t t = sqlite3_column_int64(plain.select, 2) + sqlite3_column_int64(plain.select, 3);
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(r);
                benchmark::DoNotOptimize(t);
            }
            // The blob pointers die with this reset, so both strings are copied out before it.
            sqlite3_reset(plain.select);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

// A quote redirect job with the options the cache reads and writes.
class QuoteJob : public qor::taapi::IJob {
public:
    explicit QuoteJob(std::string body) : body_(std::move(body)) {}
    int Execute() override { return 0; }
    BOOL Cancel() override { return TRUE; }
    // Frees nothing, which suits jobs that live on the benchmark's stack.
    void _release() override {}
    // Arguments are read by position and type: "Body" takes a pointer and then an int length,
    // "JobDataString" a zero-terminated text. Other names are ignored and still return 0.
    int _set(const char* name, va_list args) override {
        std::string key = name;
        if (key == "Body") {
            const char* data = va_arg(args, const char*);
            body_.assign(data, size_t(va_arg(args, int)));
        } else if (key == "JobDataString") {
            data_ = va_arg(args, const char*);
        }
        return 0;
    }
    // Callers pass output pointers of the type each name expects; "Body" fills two, and its
    // pointer holds only until the body changes. Both error values read 0, so a job looks
    // successful. An unlisted name gets a null text pointer.
    void _get(const char* name, va_list args) override {
        std::string key = name;
        if (key == "ObjClsName") {
            *va_arg(args, const char**) = "CTAJob_Redirect";
        } else if (key == "ReqNo") {
            *va_arg(args, int*) = 4650;
        } else if (key == "Target") {
            *va_arg(args, int*) = 0;
        } else if (key == "Body") {
            *va_arg(args, const BYTE**) = reinterpret_cast<const BYTE*>(body_.data());
            *va_arg(args, int*) = int(body_.size());
        } else if (key == "ErrCode" || key == "ErrType") {
            *va_arg(args, uint32_t*) = 0;
        } else {
            *va_arg(args, const char**) = key == "JobDataString" ? data_.c_str() : nullptr;
        }
    }
    // Turns a sent job into its answered form by swapping the request body for the answer.
    void SetBody(std::string body) { body_ = std::move(body); }

private:
    std::string body_, data_;
};

// A session stub that is always connected and only counts deliveries.
struct AnsweringSession : DataCacheSessionPort {
    bool IsConnected() override { return true; }
    const char* Name() override { return "HQSession"; }
    qor::taapi::IJob* CreateJob(const char*, int) override { return nullptr; }
    int Execute(qor::taapi::IJob*) override { return 0; }
    void Deliver(qor::taapi::IJob*) override { ++delivered; }
    int delivered = 0;
};

void BM_AnswerFromCache(benchmark::State& state) {
    bench_files::TempFolder folder("qor-bench-cache");
    CRequestCache::Options o;
    o.store.tempFolder = folder.path() + "/";
    o.store.now = [] { return int64_t(1'700'000'000'000); };  // every stored answer stays fresh
    CRequestCache cache(o);
    auto session = std::make_shared<AnsweringSession>();
    std::string request(28, '\0');
    request[2] = 1;
    request.replace(4, 6, "600000");
    QuoteJob first(request);
    // The order matters: the hook sees the request while the body still holds it, then the body
    // becomes the answer and OnJobAnswer hands it to the cache under the same job.
    cache.OnSendBefore(session, &first);
    first.SetBody(std::string(26 + 76, 'a'));
    cache.OnJobAnswer(session, &first);
    for (auto _ : state) {
        // A new job each round gives the hook the original request body again; building it is part
        // of the measured time.
        QuoteJob job(request);
        // A return of 1 means the cache answered. Anything else ends the run with an error, so a
        // miss can't pass as a fast hit.
        if (cache.OnSendBefore(session, &job) != 1) {
            state.SkipWithError("not answered from the cache");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Store and plain runs sit side by side in milliseconds, as one iteration covers 10 000 answers;
// the last handles a single request, hence microseconds.
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerFromCache)->Unit(benchmark::kMicrosecond);

}  // namespace
