// The TC library's containers on their hot paths, each beside a plain outside equivalent:
//   ResultSetPages/N: N answer pages of 20 rows merged one by one into a result set (each merge
//     grows the text in 4096-byte steps and reads the whole set again), beside
//     AppendThenParseOnce/N: the same rows appended to a std::string and read once at the end.
//     Goal: within 3x of the single parse at 100 pages, and the same growth with the page count.
//   PolymerBuild/N: an extension image of N 32-byte items written in place, beside
//     MapOfStrings/N: the same items in a std::map<uint8_t, std::string> (goal: not slower).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/IXDict.h"
#include "formats/IXStdImplV2.h"
#include "tcapi/Polymer.h"
#include "tcapi/TcResultSet.h"

namespace {

// Both sides allocate a fresh text per run; without this, glibc hands the large buffers back to the
// system after every run and page faults, not the code measured, set the figures.
const bool kKeepHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    return true;
}();

std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A dictionary of structure 17 with three text fields 1-3.
void BuildDict(CIXDict& dict) {
    std::string bytes = U16(4) + U16(3);
    for (unsigned id = 1; id <= 3; ++id) {
        IXFIELDINFO info{};
        info.FieldID = static_cast<WORD>(id);
        info.DataType = 1;
        info.DispFlag = 2;
        std::snprintf(info.FieldName, sizeof(info.FieldName), "f%u", id);
        bytes.append(reinterpret_cast<const char*>(&info), sizeof(info));
    }
    bytes += U16(1) + U16(3) + U16(17);
    for (unsigned id = 1; id <= 3; ++id) bytes += U16(0) + U16(id) + U16(0);
    dict.ImportFromBuf(bytes.data(), static_cast<DWORD>(bytes.size()), 0);
}

std::string Rows(int page) {
    std::string rows;
    for (int r = 0; r < 20; ++r)
        rows += "code" + std::to_string(page * 20 + r) + "|name of the row|12345.67|\r\n";
    return rows;
}

void ResultSetPages(benchmark::State& state) {
    CIXDict dict;
    BuildDict(dict);
    const int pages = static_cast<int>(state.range(0));
    std::vector<std::string> texts;
    for (int p = 0; p < pages; ++p) texts.push_back("0|ok|" + std::to_string(pages * 20) + "|||\r\n" + Rows(p));
    for (auto _ : state) {
        CTcResultSet result;
        result.Prepare(18, 0, 16, nullptr);
        for (int p = 0; p < pages; ++p) {
            std::string text = texts[static_cast<size_t>(p)];
            CIXCommon page(&dict);
            page.CreateStructToNodeRead(17, text.data(), static_cast<DWORD>(text.size()));
            int rows = 0;
            result.MergeAnswer(&page, p == 0, &rows);
        }
        benchmark::DoNotOptimize(result.GetRows());
    }
    state.SetItemsProcessed(state.iterations() * pages * 20);
}
BENCHMARK(ResultSetPages)->Arg(10)->Arg(100)->Arg(1000);

void AppendThenParseOnce(benchmark::State& state) {
    CIXDict dict;
    BuildDict(dict);
    const int pages = static_cast<int>(state.range(0));
    std::vector<std::string> rows;
    for (int p = 0; p < pages; ++p) rows.push_back(Rows(p));
    for (auto _ : state) {
        std::string text = "0|ok|" + std::to_string(pages * 20) + "|||\r\n";
        for (const std::string& r : rows) text += r;
        CIXCommon set(&dict);
        set.CreateStructToNodeRead(17, text.data(), static_cast<DWORD>(text.size()));
        benchmark::DoNotOptimize(set.GetRowNum());
    }
    state.SetItemsProcessed(state.iterations() * pages * 20);
}
BENCHMARK(AppendThenParseOnce)->Arg(10)->Arg(100)->Arg(1000);

void PolymerBuild(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::vector<BYTE> buffer(static_cast<size_t>(items) * 40 + 2048);
    const std::string value(32, 'v');
    for (auto _ : state) {
        CPolymer p;
        p.Create(buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        for (int k = 0; k < items; ++k) p.SetItem(static_cast<BYTE>(k), value.data(), 32);
        benchmark::DoNotOptimize(p.GetUsedLength());
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(PolymerBuild)->Arg(16)->Arg(255);

void MapOfStrings(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    const std::string value(32, 'v');
    for (auto _ : state) {
        std::map<uint8_t, std::string> map;
        for (int k = 0; k < items; ++k) map[static_cast<uint8_t>(k)] = value;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(MapOfStrings)->Arg(16)->Arg(255);

}  // namespace
