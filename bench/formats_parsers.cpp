// The core's XML and JSON parsers and its zip reader against the reference libraries, on the same
// inputs in one run: XML parse of a 2 MB document (libxml2, pugixml), and as paired ratios (see
// PairedRatio.h) JSON parse and compact write of 1 MB and 10 MB (RapidJSON, nlohmann) and
// extraction of a 50 MB archive (minizip). The JSON parse runs twice: on its own, and beside a
// neighbour process that streams through 1 GB of memory on another core, the state of a shared
// machine whose memory other programs keep busy.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unzip.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <random>
#include <string>
#include <vector>

#include "bench/PairedRatio.h"
#include "bench/TempFolder.h"
#include "formats/Json.h"
#include "formats/UnzipFile.h"
#include "formats/XMLCore.h"

namespace {

// Every side parses into a fresh document per run. Keep freed memory in the process, so that no
// side pays for glibc handing its pages back to the system and faulting them in again on the next
// run: which side did depended on how the sides' blocks happened to lie in the heap, not on the
// code measured (RapidJSON's 10 MB parse took 23 ms or 110 ms with the same code beside ours).
const bool kKeepHeap = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

// A configuration-like document: nested sections, attributes, texts and entities.
std::string MakeXml(size_t target) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TAEngine version=\"2\">\n";
    for (int i = 0; out.size() < target; ++i) {
        out += "  <ClusterGroup id=\"" + std::to_string(i) + "\" name=\"cluster &amp; group " + std::to_string(i) + "\">\n";
        for (int h = 0; h < 8; ++h)
            out += "    <Host addr=\"127.0.0." + std::to_string(h + 1) + "\" port=\"" + std::to_string(7700 + h) +
                   "\" weight=\"10\">primary host &lt;" + std::to_string(h) + "&gt;</Host>\n";
        out += "    <!-- spare hosts follow -->\n    <Options Timeout=\"15000\" Retry=\"3\" Balance=\"1\"/>\n  </ClusterGroup>\n";
    }
    return out + "</TAEngine>\n";
}

// Answer-like JSON: arrays of records with strings, numbers, booleans and nulls.
std::string MakeJson(size_t target) {
    std::mt19937 rng(42);
    std::string out = "{\"ret\":0,\"msg\":\"ok\",\"rows\":[";
    for (int i = 0; out.size() < target; ++i) {
        if (i) out += ",";
        out += "{\"code\":\"" + std::to_string(600000 + i) + "\",\"name\":\"stock name " + std::to_string(i) +
               "\",\"price\":" + std::to_string(rng() % 10000) + "." + std::to_string(rng() % 100) +
               ",\"volume\":" + std::to_string(rng()) + ",\"halted\":" + (i % 7 ? "false" : "true") +
               ",\"note\":null,\"tags\":[\"a\",\"b\\/c\",\"line\\nbreak\"],\"levels\":[1,2,3,4,5]}";
    }
    return out + "]}";
}

const std::string& Xml2MB() {
    static const std::string doc = MakeXml(2u << 20);
    return doc;
}
const std::string& JsonOf(int64_t mb) {
    static const std::string one = MakeJson(1u << 20);
    static const std::string ten = MakeJson(10u << 20);
    return mb == 1 ? one : ten;
}

void BM_XmlParse_Ours(benchmark::State& state) {
    const std::string& text = Xml2MB();
    for (auto _ : state) {
        CXMLPro doc;
        benchmark::DoNotOptimize(doc.LoadFromBuffer(text.data(), int(text.size()), 936));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void BM_XmlParse_Libxml2(benchmark::State& state) {
    const std::string& text = Xml2MB();
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(text.data(), int(text.size()), "b.xml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
void BM_XmlParse_Pugixml(benchmark::State& state) {
    const std::string& text = Xml2MB();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Each side parses into a fresh document and releases it, as a caller does with an answer.
void ParseOurs(const std::string& text) {
    CJson doc;
    benchmark::DoNotOptimize(doc.Parse(text.data(), int(text.size()), 936, 936));
}
void ParseRapidJson(const std::string& text) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str());
    benchmark::DoNotOptimize(doc.HasParseError());
}

void BM_JsonParse_vsRapidJson(benchmark::State& state) {
    const std::string& text = JsonOf(state.range(0));
    bench_ratio::RunPairs(state, [&] { ParseOurs(text); }, [&] { ParseRapidJson(text); });
}
// A child process on the cores this one is not pinned to (any core when it is not pinned), copying
// between two halves of 1 GB for as long as it lives: it keeps the memory bus and the shared cache
// busy as a neighbour's large working set does. Started once its pages are in, stopped when this
// goes; `GBps` is what it moved in the meantime.
class MemoryNeighbour {
public:
    static constexpr size_t kBytes = size_t(1) << 30;

    MemoryNeighbour() {
        void* shared = mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                            -1, 0);
        if (shared == MAP_FAILED) return;
        moved_ = new (shared) std::atomic<uint64_t>(0);
        int ready[2];
        if (pipe(ready) != 0) return;
        cpu_set_t mine, others;
        CPU_ZERO(&others);
        if (sched_getaffinity(0, sizeof mine, &mine) == 0)
            for (int cpu = 0; cpu < int(sysconf(_SC_NPROCESSORS_ONLN)) && cpu < CPU_SETSIZE; ++cpu)
                if (!CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &others);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (CPU_COUNT(&others) > 0) sched_setaffinity(0, sizeof others, &others);
            Stream(ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        if (pid_ < 0 || read(ready[0], &byte, 1) != 1) Stop();
        close(ready[0]);
        started_ = std::chrono::steady_clock::now();
        startBytes_ = moved_ ? moved_->load() : 0;
    }
    ~MemoryNeighbour() { Stop(); }
    MemoryNeighbour(const MemoryNeighbour&) = delete;
    MemoryNeighbour& operator=(const MemoryNeighbour&) = delete;

    bool Running() const { return pid_ > 0; }
    double GBps() const {
        if (!moved_) return 0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        return double(moved_->load() - startBytes_) / 1e9 / std::max(seconds, 1e-9);
    }

private:
    [[noreturn]] void Stream(int readyFd) {
        char* memory = static_cast<char*>(mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (memory == MAP_FAILED) _exit(1);
        std::memset(memory, 1, kBytes);
        const char byte = 1;
        if (write(readyFd, &byte, 1) != 1) _exit(1);
        const size_t half = kBytes / 2;
        for (;;) {
            std::memcpy(memory, memory + half, half);
            std::memcpy(memory + half, memory, half);
            moved_->fetch_add(4 * half, std::memory_order_relaxed);  // each copy reads and writes a half
        }
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::atomic<uint64_t>* moved_ = nullptr;  // shared with the child, never unmapped (one page)
    uint64_t startBytes_ = 0;
    std::chrono::steady_clock::time_point started_;
};

void BM_JsonParse_vsRapidJson_MemoryNeighbour(benchmark::State& state) {
    const std::string& text = JsonOf(state.range(0));
    MemoryNeighbour neighbour;
    if (!neighbour.Running()) {
        state.SkipWithError("the memory neighbour did not start");
        return;
    }
    bench_ratio::RunPairs(state, [&] { ParseOurs(text); }, [&] { ParseRapidJson(text); });
    state.counters["neighbour_GBps"] = neighbour.GBps();
}
void BM_JsonParse_vsNlohmann(benchmark::State& state) {
    const std::string& text = JsonOf(state.range(0));
    bench_ratio::RunPairs(
        state, [&] { ParseOurs(text); }, [&] { benchmark::DoNotOptimize(nlohmann::json::parse(text)); });
}

// Compact writes of a parsed document; each side reuses its output buffer.
void BM_JsonWrite_vsRapidJson(benchmark::State& state) {
    const std::string& text = JsonOf(state.range(0));
    CJson ours;
    ours.Parse(text.data(), int(text.size()), 936, 936);
    std::string out;
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str());
    rapidjson::StringBuffer buffer;
    bench_ratio::RunPairs(
        state,
        [&] {
            JsonVariantToString(ours.PeekRoot(), 1, out);
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            buffer.Clear();
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            doc.Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        });
}
void BM_JsonWrite_vsNlohmann(benchmark::State& state) {
    const std::string& text = JsonOf(state.range(0));
    CJson ours;
    ours.Parse(text.data(), int(text.size()), 936, 936);
    std::string out;
    nlohmann::json doc = nlohmann::json::parse(text);
    bench_ratio::RunPairs(
        state,
        [&] {
            JsonVariantToString(ours.PeekRoot(), 1, out);
            benchmark::DoNotOptimize(out.data());
        },
        [&] { benchmark::DoNotOptimize(doc.dump()); });
}

// The benchmark's files, under TMPDIR and removed at exit.
bench_files::TempFolder& Scratch() {
    static bench_files::TempFolder folder("qor-bench-formats");
    return folder;
}

// A 50 MB archive of many small files and a few large ones, deflated, made once with minizip.
const std::string& Archive50MB() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        std::string p = (fs::path(Scratch().path()) / "50mb.zip").string();
        zipFile z = zipOpen(p.c_str(), APPEND_STATUS_CREATE);
        std::mt19937 rng(3);
        auto add = [&](const std::string& name, size_t size, bool noisy) {
            std::string data(size, 'x');
            for (size_t i = 0; i < size; ++i) data[i] = noisy ? char(rng()) : char('a' + (i * 7 + i / 13) % 26);
            zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
            zipWriteInFileInZip(z, data.data(), unsigned(data.size()));
            zipCloseFileInZip(z);
        };
        for (int i = 0; i < 2000; ++i) add("small/f" + std::to_string(i) + ".txt", 4096 + size_t(i % 50) * 100, i % 3 == 0);
        for (int i = 0; i < 4; ++i) add("large/blob" + std::to_string(i) + ".bin", 10u << 20, true);
        zipClose(z, nullptr);
        return p;
    }();
    return path;
}

// Our extraction and the same through minizip's reader (directories made, each entry written in
// 4 KB pieces), each into a fresh empty folder.
void BM_ZipExtract_vsMinizip(benchmark::State& state) {
    namespace fs = std::filesystem;
    const std::string& archive = Archive50MB();
    const fs::path out = fs::path(Scratch().path()) / "out";
    std::vector<char> piece(4096);
    auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    bench_ratio::RunPairs(
        state,
        [&] {
            fresh();
            benchmark::DoNotOptimize(UnzipFileToDir(archive.c_str(), (out.string() + "/").c_str()));
        },
        [&] {
            fresh();
            unzFile z = unzOpen(archive.c_str());
            for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
                char name[260];
                unz_file_info info;
                unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
                fs::path target = out / name;
                fs::create_directories(target.parent_path());
                FILE* f = std::fopen(target.c_str(), "wb");
                unzOpenCurrentFile(z);
                for (int n; (n = unzReadCurrentFile(z, piece.data(), unsigned(piece.size()))) > 0;)
                    std::fwrite(piece.data(), 1, size_t(n), f);
                unzCloseCurrentFile(z);
                std::fclose(f);
            }
            unzClose(z);
        },
        bench_ratio::Clock::kWall, 0.5);
    fs::remove_all(out);
}

}  // namespace

BENCHMARK(BM_XmlParse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParse_Libxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlParse_Pugixml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_vsRapidJson)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_vsRapidJson_MemoryNeighbour)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_vsNlohmann)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_vsRapidJson)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_vsNlohmann)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipExtract_vsMinizip)->Iterations(1)->Unit(benchmark::kMillisecond);
