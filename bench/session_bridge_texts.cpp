// The bridge's text transforms beside their references, in interleaved pairs (bench/PairedRatio.h):
//
//   BitDes_vsCryptoDes   the bitwise DES (one byte per bit) enciphering 1 KB in ECB under a key text,
//                        beside the crypto library's DES doing the same, each keyed per call.
//   BitDes_vsOpenSSLDes  the same beside OpenSSL's DES_set_key_unchecked and DES_ecb_encrypt.
//   HanLatin_vsIcu       the utility class's Chinese-to-Latin transform of one security name, beside
//                        the two ICU transliterators (Han-Latin, then Latin-ASCII) made once and
//                        reused. The gap is what the transform costs by making its transliterators
//                        on every call.
//
// Run (Release, one thread): build/bench/bench/bench_session_bridge_texts
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SessionManager/SessionMgrBridge/BitDes.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"
#include "bench/PairedRatio.h"
#include "crypto/TAlgoBase.h"

namespace {

constexpr size_t kBytes = 1024;
const char kKey[9] = "Qk7#pA2m";

std::vector<uint8_t> Plain() {
    std::vector<uint8_t> plain(kBytes);
    std::mt19937 random(46);
    for (uint8_t& b : plain) b = static_cast<uint8_t>(random());
    return plain;
}

// Our DES beside an anchor that enciphers the same 1 KB (`plain`) into `out`, keyed per call.
template <class Anchor>
void DesPairs(benchmark::State& state, Anchor anchor) {
    const std::vector<uint8_t> plain = Plain();
    std::vector<uint8_t> ours(kBytes), theirs(kBytes);
    bench_ratio::RunPairs(
        state,
        [&] {
            int32_t length = static_cast<int32_t>(ours.size());
            bitdes::DesEcbEncrypt(kKey, 8, plain.data(), static_cast<int32_t>(kBytes), ours.data(), &length);
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            anchor(plain, theirs);
            benchmark::DoNotOptimize(theirs.data());
        });
}

void BM_BitDes_vsCryptoDes(benchmark::State& state) {
    DesPairs(state, [](const std::vector<uint8_t>& plain, std::vector<uint8_t>& out) {
        auto des = block_cipher::Des({reinterpret_cast<const uint8_t*>(kKey), 8});
        std::memcpy(out.data(), plain.data(), kBytes);
        des->EncryptBlocks(out.data(), kBytes);
    });
}
BENCHMARK(BM_BitDes_vsCryptoDes)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_BitDes_vsOpenSSLDes(benchmark::State& state) {
    DesPairs(state, [](const std::vector<uint8_t>& plain, std::vector<uint8_t>& out) {
        DES_cblock key;
        std::memcpy(key, kKey, 8);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&key, &schedule);
        for (size_t at = 0; at < kBytes; at += 8)
            DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<uint8_t*>(plain.data() + at)),
                            reinterpret_cast<DES_cblock*>(out.data() + at), &schedule, DES_ENCRYPT);
    });
}
BENCHMARK(BM_BitDes_vsOpenSSLDes)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_HanLatin_vsIcu(benchmark::State& state) {
    const std::string names[] = {"浦发银行", "贵州茅台", "中国平安", "招商银行", "宁德时代", "腾讯控股"};
    size_t next = 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> latin(
        icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    std::unique_ptr<icu::Transliterator> ascii(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        state.SkipWithError("ICU has no Han-Latin transliterator");
        return;
    }
    size_t nextAnchor = 0;
    bench_ratio::RunPairs(
        state,
        [&] {
            benchmark::DoNotOptimize(QorUtil::transform(names[next++ % std::size(names)], false, false));
        },
        [&] {
            icu::UnicodeString u = icu::UnicodeString::fromUTF8(names[nextAnchor++ % std::size(names)]);
            latin->transliterate(u);
            ascii->transliterate(u);
            std::string out;
            u.toUTF8String(out);
            benchmark::DoNotOptimize(out);
        });
}
BENCHMARK(BM_HanLatin_vsIcu)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
