// Pinyin initials of group names from the GB2312 tables, beside ICU's Han-Latin transliteration of
// the same names cut to the first letter of each syllable (the well-known tool for the job; it
// reads every character's full reading, so it is expected to be far slower).
#include <benchmark/benchmark.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "SessionManager/Cloud/PinyinInitials.h"
#include "bench/PairedRatio.h"

namespace {

const char* const kNames[] = {"浦发银行", "贵州茅台", "中国平安", "招商银行", "宁德时代", "腾讯控股", "自选股", "新能源车"};

void BM_PinyinInitials_vsIcu(benchmark::State& state) {
    std::vector<std::string> gbk;
    for (const char* name : kNames) gbk.push_back(qor::mobile::Gbk(name));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> latin(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    std::unique_ptr<icu::Transliterator> ascii(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no Han-Latin transliterator");
        return;
    }
    size_t next = 0, nextAnchor = 0;
    bench_ratio::RunPairs(
        state,
        [&] {
            char out[128];
            benchmark::DoNotOptimize(
                qor::mobile::PinyinInitials(gbk[next++ % gbk.size()].c_str(), out, sizeof out, true));
        },
        [&] {
            icu::UnicodeString u = icu::UnicodeString::fromUTF8(kNames[nextAnchor++ % std::size(kNames)]);
            latin->transliterate(u);
            ascii->transliterate(u);
            std::string text, initials;
            u.toUTF8String(text);
            bool start = true;
            for (char c : text) {
                if (c == ' ') start = true;
                else if (start) initials.push_back(char(c >= 'a' && c <= 'z' ? c - 32 : c)), start = false;
            }
            benchmark::DoNotOptimize(initials);
        });
}
BENCHMARK(BM_PinyinInitials_vsIcu)->Iterations(1)->Unit(benchmark::kMicrosecond);

// Every merge of a group list reads it from its Base64 text, several times a sync: the cost should
// follow the list's size (a few groups), not the megabyte a list may grow to.
void BM_GroupListFromBase64(benchmark::State& state) {
    const std::string text =
        qor::mobile::Base64Encode(std::string(size_t(state.range(0)) * qor::mobile::kGroupRecordSize, 'G'));
    for (auto _ : state) {
        const char* why = nullptr;
        benchmark::DoNotOptimize(qor::mobile::GroupReconciler::GroupRecordsFromBase64(text, why));
    }
}
BENCHMARK(BM_GroupListFromBase64)->Arg(4)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
