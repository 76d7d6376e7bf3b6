// The screens' IX-to-JSON conversion (IXCommon::GetJsonStr: read an answer's rows and write them
// as an array of arrays of texts) beside nlohmann-json building and writing the same rows from the
// same values already split. Goal: speed_x >= 1.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "SessionManager/SessionMgrBridge/IXCommon.h"
#include "bench/PairedRatio.h"

namespace {

constexpr int kCols = 8;

struct Answer {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

Answer MakeAnswer(int rows) {
    Answer a;
    a.text = "IX,SPEC=1570,STRUCT=x\r\n0|ok|" + std::to_string(rows) + "|||\r\n";
    for (int c = 0; c < kCols; ++c) {
        a.names.push_back("col" + std::to_string(c));
        a.text += std::to_string(c + 1) + "," + a.names.back() + ",名" + std::to_string(c) + ",1,0,0,0,0|";
    }
    a.text += "\r\n";
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < kCols; ++c) {
            row.push_back(c % 3 == 0 ? "60" + std::to_string(1000 + r) : c % 3 == 1 ? "12.3" + std::to_string(c) : "证券名称");
            a.text += row.back() + "|";
        }
        a.text += "\r\n";
        a.rows.push_back(std::move(row));
    }
    return a;
}

// The same document built with nlohmann-json: head, names, field information, rows.
std::string Nlohmann(const Answer& a) {
    nlohmann::json top = nlohmann::json::array();
    top.push_back({"0", "ok", std::to_string(a.rows.size()), "", "ok"});
    top.push_back(a.names);
    nlohmann::json infos = nlohmann::json::array();
    for (int c = 0; c < kCols; ++c)
        infos.push_back({"0", std::to_string(c + 1), "名" + std::to_string(c), "1", "", "0", "0", ""});
    top.push_back(std::move(infos));
    for (const auto& row : a.rows) top.push_back(row);
    return top.dump();
}

void BM_IXToJson_vsNlohmann(benchmark::State& state) {
    const Answer a = MakeAnswer(static_cast<int>(state.range(0)));
    bench_ratio::RunPairs(
        state, [&] { benchmark::DoNotOptimize(IXCommon::GetJsonStr(a.text)); },
        [&] { benchmark::DoNotOptimize(Nlohmann(a)); });
    state.counters["rows_per_s"] =
        benchmark::Counter(double(a.rows.size()) / (state.counters["ours_us"] * 1e-6), benchmark::Counter::kDefaults);
}
BENCHMARK(BM_IXToJson_vsNlohmann)->Arg(20)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
