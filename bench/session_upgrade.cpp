// The upgrade side of the core beside the tools anyone would reach for:
//   Download10MB_vsCurl       a 10 MB file in 61440-byte ranges through CHttpDownFile (its worker
//                             polls its queue every 50 ms between ranges, as the download hosts
//                             expect) beside libcurl fetching the same ranges on one kept connection,
//                             and libcurl fetching the whole file at once; wall time of one download
//   GetFile1MB_vsUnzipBlowfish  one 1 MB enciphered entry read through the secured-package manager
//                             (package kept open, entry looked up by name, deciphered) beside minizip
//                             and a Blowfish pass over the same bytes
//   ClientOperInfo_vsSqlite   one page change recorded by the behaviour service (look up the open row
//                             of the page left, update it, insert the new page's row) beside the same
//                             statements prepared once on the SQLite C interface
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <unzip.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "PairedRatio.h"
#include "TempFolder.h"
#include "SessionManager/Behavior/CBehaviorAnalysisSvc.h"
#include "SessionManager/Upgrade/CFileSecurityMag.h"
#include "SessionManager/Upgrade/CHttpDownFile.h"
#include "clib/CSysRSManager.h"
#include "crypto/CBlowfish.h"
#include "tests/SessionManager/Services/ServiceFakes.h"
#include "tests/peers/http/RangeHttpServer.h"
#include "tests/peers/sandbox/SandboxUpgrade.h"

namespace {

using Clock = std::chrono::steady_clock;
// 10 MB is 10485760 bytes, so a download takes 171 ranges: 170 full ones and a last one of 40960
// bytes.
constexpr uint32_t kRange = 61440;

// The same seed gives the same bytes. The state wraps at 32 bits, and the top byte is kept because
// the low bits of such a generator repeat after short periods.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

double Median(std::vector<double> v) { return bench_ratio::Median(std::move(v)); }

// Fetches the whole file range after range, asking for the next one from the notification.
struct RangeFetch : qor::mobile::CDownNotify {
    // Each answer triggers the next request, so one range is in flight at a time. A code other
    // than 206, an empty answer or reaching total ends the fetch and wakes OursDownload.
    void RangeNotify(uint32_t, const char* path, int code, const char*, int total, const void* data, int length) override {
        std::lock_guard<std::mutex> guard(mutex);
        received += size_t(length);
        if (code != 206 || length <= 0 || received >= size_t(total)) {
            done = true;
            cond.notify_all();
            return;
        }
        // received doubles as the next offset: 61440 after the first answer, 10444800 before the
        // last. The mutex is still held and is not recursive, so AddTask must not deliver a
        // notification on this thread before it returns.
        down->AddTask(host.c_str(), path, uint32_t(received), kRange);
        (void)data;
    }
    qor::mobile::CHttpDownFile* down = nullptr;
    std::string host;
    std::mutex mutex;
    std::condition_variable cond;
    size_t received = 0;
    bool done = false;
};

// Set-up and tear-down of the downloader fall outside the timed span. Locals die in reverse order:
// the lock first, so the mutex is free while the downloader goes, and the fetch it was given last.
double OursDownload(const qor::peers::RangeHttpServer& server, CSysRSManager& rsm) {
    RangeFetch fetch;
    fetch.host = server.host();
    qor::mobile::CHttpDownFile down(&fetch, &rsm, 0);
    fetch.down = &down;
    const auto start = Clock::now();
    down.AddTask(fetch.host.c_str(), "/big.bin", 0, kRange);
    std::unique_lock<std::mutex> lock(fetch.mutex);
    // The predicate is checked before sleeping, so a fetch that ended before the lock was taken is
    // not missed.
    fetch.cond.wait(lock, [&] { return fetch.done; });
    return std::chrono::duration<double>(Clock::now() - start).count();
}

size_t Sink(char*, size_t size, size_t count, void* total) {
    *static_cast<size_t*>(total) += size * count;
    return size * count;
}

// One easy handle serves the whole range loop, which lets libcurl reuse its connection. The time
// includes connecting and excludes the clean-up.
double CurlDownload(const qor::peers::RangeHttpServer& server, size_t fileSize, bool ranges) {
    CURL* curl = curl_easy_init();
    size_t total = 0;
    const std::string url = "http://" + server.host() + "/big.bin";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &total);
    const auto start = Clock::now();
    if (!ranges) {
        curl_easy_perform(curl);
    } else {
        for (size_t at = 0; at < fileSize; at += kRange) {
            // Both ends of an HTTP range are inclusive, hence the minus one: 0-61439, then
            // 61440-122879. The last, 10444800-10506239, runs past the end of the file, where a
            // server sends just the 40960 bytes left.
            const std::string range = std::to_string(at) + "-" + std::to_string(at + kRange - 1);
            curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
            curl_easy_perform(curl);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_easy_cleanup(curl);
    if (total != fileSize) return -1;
    return seconds;
}

void Download10MB_vsCurl(benchmark::State& state) {
    qor::peers::RangeHttpServer server;
    const std::string file = Noise(10 * 1024 * 1024, 3);
    server.put("/big.bin", {file, "\"big\"", ""});
    CSysRSManager rsm;
    for (auto _ : state) {
        std::vector<double> ours, ranges, whole;
        // The three ways alternate within a round, so a drift in machine load falls on each of
        // them, and the median of three drops one outlier.
        for (int i = 0; i < 3; ++i) {
            ours.push_back(OursDownload(server, rsm));
            ranges.push_back(CurlDownload(server, file.size(), true));
            whole.push_back(CurlDownload(server, file.size(), false));
        }
        state.counters["ours_s"] = Median(ours);
        state.counters["curl_ranges_s"] = Median(ranges);
        state.counters["curl_whole_s"] = Median(whole);
        // Above 1 means ours is slower. The 170 gaps between ranges at a 50 ms poll would come to
        // 8.5 s, so pacing can outweigh the transfer itself.
        state.counters["time_x_ranges"] = Median(ours) / Median(ranges);
        state.counters["ours_MBps"] = 10.0 / Median(ours);
    }
}
BENCHMARK(Download10MB_vsCurl)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void GetFile1MB_vsUnzipBlowfish(benchmark::State& state) {
    bench_files::TempFolder folder("qor-bench-secured");
    const std::string key = "bench package key";
    std::string entry = Noise(1024 * 1024, 5);
    // Enciphered in place; 1048576 is a multiple of Blowfish's 8-byte block, so no partial block
    // is left over.
    CBlowfish(key.data(), key.size()).Encrypt(reinterpret_cast<uint8_t*>(entry.data()), entry.size());
    // The manifest's rule *.bin covers data/entry.bin and not other.txt, so the entry read below
    // is the one to decipher.
    const std::string package = qor::peers::BuildZip(
        {{"manifest.json", "{\"Public\":{\"DecryptRule\":\"*.bin\"}}"}, {"other.txt", "x"}, {"data/entry.bin", entry}});
    std::filesystem::create_directories(folder.path() + "/res");
    // The temporary stream closes at the end of the statement, so the archive is complete on disk
    // before Init and unzOpen.
    std::ofstream(folder.path() + "/res/res.zip", std::ios::binary) << package;

    qor::mobile::CFileSecurityMag files;
    files.Init(folder.path().c_str(), "", "res", key);
    const std::string path = folder.path() + "/res/data/entry.bin";
    std::vector<unsigned char> buffer(entry.size() + 1);
    auto ours = [&] {
        benchmark::DoNotOptimize(files.GetFile(path.c_str(), buffer.data(), int(buffer.size())));
    };
    unzFile zip = unzOpen((folder.path() + "/res/res.zip").c_str());
    CBlowfish cipher(key.data(), key.size());
    std::vector<unsigned char> plain(entry.size() + 1);
    // The archive handle and the key schedule are made once outside, so a call costs the look-up,
    // the read and the deciphering.
    auto anchor = [&] {
        unzLocateFile(zip, "data/entry.bin", 1);
        unzOpenCurrentFile(zip);
        const int n = unzReadCurrentFile(zip, plain.data(), unsigned(plain.size()));
        unzCloseCurrentFile(zip);
        // Clearing the low three bits rounds down to whole 8-byte blocks: 1048576 stays as it is,
        // 1048570 would become 1048568.
        cipher.Decrypt(plain.data(), size_t(n) & ~size_t(7));
        benchmark::DoNotOptimize(plain.data());
    };
    bench_ratio::RunPairs(state, ours, anchor);
    unzClose(zip);
}
BENCHMARK(GetFile1MB_vsUnzipBlowfish)->Iterations(1)->Unit(benchmark::kMillisecond);

class Core : public service_test::FakeAppCore {
public:
    int GetNetType() override { return 2; }
};

void ClientOperInfo_vsSqlite(benchmark::State& state) {
    bench_files::TempFolder folder("qor-bench-behaviour");
    Core core;
    core.tmp = folder.path() + "/";
    core.files["datacache.json"] = service_test::MemoryCfg("{}");
    core.system = service_test::MemoryCfg("{\"Public\":{\"PugCount\":1,\"CountGapTime\":300}}");
    session_test::FakeSession session("TPSerSession");
    session_test::FakeClient client(&session);
    qor::mobile::CBehaviorAnalysisSvc service(&client, &core);
    int page = 0;
    auto ours = [&] {
        std::string id(1, 'P');
        // Ids cycle through P0 to P19, so two calls in a row never name the same page; the 21st
        // call comes back to P0.
        id += std::to_string(page++ % 20);
        service.SetValue("ClientOperInfo", id.c_str(), "name", "F1", "func", "PageChange", "p", 0, 0, "other", 1);
    };

    sqlite3* db = nullptr;
    sqlite3_open((folder.path() + "/plain.db").c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA synchronous = OFF; CREATE TABLE t (op_index INTEGER PRIMARY KEY, qorid TEXT, count_start_time "
                 "TEXT, op_date TEXT, op_time TEXT, static_info TEXT, page_id TEXT, page_name TEXT, func_id TEXT, "
                 "func_type TEXT, operation TEXT, stay_time INTEGER, op_param TEXT, op_num INTEGER, end_flag INTEGER, "
                 "cur_state INTEGER, pug_count INTEGER, oper_type TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *find = nullptr, *update = nullptr, *insert = nullptr;
    // An open row has end_flag 0. With SELECT * the column numbers below follow the table's order:
    // 0 is op_index, 13 is op_num.
    sqlite3_prepare_v2(db, "SELECT * FROM t WHERE page_id=?1 and func_id=?2 and op_param=?3 and end_flag=0 and operation='1';",
                       -1, &find, nullptr);
    sqlite3_prepare_v2(db, "UPDATE t SET stay_time=?1,op_date=?2,op_time=?3,op_num=?4,end_flag=?5,cur_state=?6 WHERE op_index=?7;",
                       -1, &update, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO t VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18);", -1,
                       &insert, nullptr);
    int next = 1, plainPage = 0;
    std::string previous;
    // Action 0 enters a page and 1 leaves it. An open row is updated; without one, entering
    // inserts it and leaving does nothing. Rows stay open, so the table stops growing at 20 rows
    // and each later anchor call is two updates.
    auto record = [&](const std::string& id, int action) {
        sqlite3_bind_text(find, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(find, 2, "F1", -1, SQLITE_STATIC);
        sqlite3_bind_text(find, 3, "p", -1, SQLITE_STATIC);
        if (sqlite3_step(find) == SQLITE_ROW) {
            const int index = sqlite3_column_int(find, 0), num = sqlite3_column_int(find, 13);
            // The values are copied out first, since reset discards the row. Resetting here also
            // ends the read before the write starts.
            sqlite3_reset(find);
            sqlite3_bind_int(update, 1, 1);
            sqlite3_bind_text(update, 2, "2026-01-05", -1, SQLITE_STATIC);
            sqlite3_bind_text(update, 3, "09:30:00", -1, SQLITE_STATIC);
            // Counts entries only: a row inserted with 1 stays at 1 when the page is left and
            // becomes 2 on the next visit.
            sqlite3_bind_int(update, 4, num + (action == 0));
            sqlite3_bind_int(update, 5, 0);
            sqlite3_bind_int(update, 6, action);
            sqlite3_bind_int(update, 7, index);
            sqlite3_step(update);
            sqlite3_reset(update);
            return;
        }
        sqlite3_reset(find);
        if (action == 1) return;
        const char* texts[] = {"", "2026-01-05 09:30:00", "2026-01-05", "09:30:00", "other", id.c_str(), "name", "F1",
                               "Phone", "1"};
        sqlite3_bind_int(insert, 1, next++);
        // Parameters count from 1 and the first is op_index, so texts[0] goes to 2 and texts[5],
        // the page id, to 7.
        for (int i = 0; i < 10; ++i) sqlite3_bind_text(insert, i + 2, texts[i], -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 12, 0);
        sqlite3_bind_text(insert, 13, "p", -1, SQLITE_STATIC);
        for (int i : {14, 15, 16, 17}) sqlite3_bind_int(insert, i, i == 14 ? 1 : 0);
        sqlite3_bind_text(insert, 18, "PageChange", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    };
    auto anchor = [&] {
        std::string id(1, 'P');
        id += std::to_string(plainPage++ % 20);
        // The page left is recorded before the page entered; the first call has none to leave.
        if (!previous.empty()) record(previous, 1);
        record(id, 0);
        previous = id;
    };
    bench_ratio::RunPairs(state, ours, anchor, bench_ratio::Clock::kWall);
    // sqlite3_close refuses with SQLITE_BUSY while prepared statements remain, so they go first.
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}
BENCHMARK(ClientOperInfo_vsSqlite)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
