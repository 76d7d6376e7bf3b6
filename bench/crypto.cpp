// Wrapped digests and ciphers next to the raw OpenSSL EVP calls they stand on, at 64 B, 4 KiB
// and 1 MiB; RC5 and RC6 (written here) next to Blowfish. Compare the *_Wrapped and *_Evp rows
// of one algorithm and size: the wrapper's goal is 0.9x the raw throughput or better.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <vector>

#include "bench/PairedRatio.h"
#include "crypto/CBlowfish.h"
#include "crypto/CDes3.h"
#include "crypto/THashRender.h"
#include "crypto/TSessionRender.h"

namespace {

// Builds one OpenSSL library context, apart from the default one, on the first call and returns
// the same pointer from then on. A function-local static is initialised once even with several
// threads. The context is kept for the life of the process, so callers free what they fetch from
// it but not the context itself.
OSSL_LIB_CTX* RawCtx() {
    static OSSL_LIB_CTX* ctx = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        // Loading a provider explicitly turns off OpenSSL's automatic fallback to the default one.
        // With only legacy loaded, fetches of SHA-256, SM3 or SM4 here would return null.
        OSSL_PROVIDER_load(c, "default");
        // Blowfish, RC2 and single DES live in the legacy provider in OpenSSL 3.
        OSSL_PROVIDER_load(c, "legacy");
        return c;
    }();
    return ctx;
}

// Passed to Apply, this registers one row per size, and each body reads its size in bytes as
// state.range(0). The last value, 1 << 20, is 1048576.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(64)->Arg(4096)->Arg(1 << 20);
}

// --- digests ---

void Digest_Wrapped(benchmark::State& state, int algorithm) {
    // One render object serves every pass with no reset call between messages, so the loop relies
    // on Final leaving it ready for the next Update.
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x61);
    // 64 bytes is the length of a SHA-512 digest, the longest produced here.
    uint8_t digest[64];
    THashRender render(algorithm);
    for (auto _ : state) {
        render.Update(data.data(), data.size());
        render.Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Digest_Evp(benchmark::State& state, const char* name) {
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x61);
    uint8_t digest[64];
    // Fetching the algorithm once, ahead of the loop, keeps the provider lookup out of the
    // measured time.
    EVP_MD* md = EVP_MD_fetch(RawCtx(), name, nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int n = 0;
    for (auto _ : state) {
        // A finalised context takes no more data until it is initialised again, so this call
        // belongs to the cost of every message.
        EVP_DigestInit_ex2(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data.data(), data.size());
        EVP_DigestFinal_ex(ctx, digest, &n);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Paired ratio (PairedRatio.h): the SM3 digest of a 64-byte message through our wrapper against the EVP calls a
// caller would make for one message (the goal: 0.9 of the anchor's speed or better).
void DigestSm3_64_vsEvp(benchmark::State& state) {
    std::vector<uint8_t> data(64, 0x61);
    uint8_t ours[64], anchor[64];
    THashRender render(kHashSm3);
    EVP_MD* md = EVP_MD_fetch(RawCtx(), "SM3", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ours goes first and the anchor second. Both closures capture by reference, so the context
    // and the fetched digest may be freed only after RunPairs returns.
    bench_ratio::RunPairs(
        state,
        [&] {
            render.Update(data.data(), data.size());
            render.Final(ours);
            benchmark::DoNotOptimize(ours);
        },
        [&] {
            unsigned int n = 0;
            EVP_DigestInit_ex2(ctx, md, nullptr);
            EVP_DigestUpdate(ctx, data.data(), data.size());
            EVP_DigestFinal_ex(ctx, anchor, &n);
            benchmark::DoNotOptimize(anchor);
        });
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
}
// The body has no loop over the state; it hands the state to RunPairs. A fixed count of 1 stops
// the library from searching for an iteration count by calling the body repeatedly.
BENCHMARK(DigestSm3_64_vsEvp)->Iterations(1);

// The second argument is only the row's label, the third is what the function receives. This gives
// rows such as Digest_Wrapped/MD5/64.
BENCHMARK_CAPTURE(Digest_Wrapped, MD5, kHashMd5)->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Evp, MD5, "MD5")->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Wrapped, SHA1, kHashSha1)->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Evp, SHA1, "SHA1")->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Wrapped, SHA256, kHashSha256)->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Evp, SHA256, "SHA256")->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Wrapped, SHA512, kHashSha512)->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Evp, SHA512, "SHA512")->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Wrapped, SM3, kHashSm3)->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Evp, SM3, "SM3")->Apply(Sizes);
// MD2 and SHA-0 have no Evp row beside them, so their throughput stands alone.
BENCHMARK_CAPTURE(Digest_Wrapped, MD2_HandWritten, kHashMd2)->Apply(Sizes);
BENCHMARK_CAPTURE(Digest_Wrapped, SHA0_HandWritten, kHashSha0)->Apply(Sizes);

// --- session ciphers (CBC, random IV, PKCS#7) against raw EVP CBC with padding ---

void Session_Wrapped(benchmark::State& state, int cipher) {
    const size_t len = static_cast<size_t>(state.range(0));
    TSessionRender render;
    render.SetAlgorithm(cipher);
    // 14 is the length of the text without its terminating zero.
    render.SetKey("bench key text", 14);
    std::vector<uint8_t> data(len, 0x61), out(len + 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(render.Encrypt(data.data(), len, out.data(), out.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Session_Evp(benchmark::State& state, const char* name, int keyLen) {
    const size_t len = static_cast<size_t>(state.range(0));
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(RawCtx(), name, nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The 8-byte-block ciphers read only the first 8 bytes of this IV; SM4 reads all 16.
    std::vector<uint8_t> key(static_cast<size_t>(keyLen), 0x11), iv(16, 0x22);
    // The cipher is set without a key so that the key length can be settled before any key bytes
    // are read. The key follows in a separate call, once its length is known.
    EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, keyLen);
    EVP_EncryptInit_ex2(ctx, nullptr, key.data(), nullptr, nullptr);
    std::vector<uint8_t> data(len, 0x61), out(len + 64);
    for (auto _ : state) {
        int n = 0, m = 0;
        // Only the IV is given: the key schedule stays in the context, while the CBC chain starts
        // afresh for each message.
        EVP_EncryptInit_ex2(ctx, nullptr, nullptr, iv.data(), nullptr);
        EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(len));
        // Padding always adds bytes, a whole block when the input already fills its blocks. For 64
        // bytes, Update writes n = 64 and Final adds 8 more with Blowfish or 16 with SM4, which
        // the 64 spare bytes of the buffer cover.
        EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Paired ratio (PairedRatio.h): a 64-byte Blowfish session message, ours against EVP with the IV
// set per message.
void SessionBlowfish64_vsEvp(benchmark::State& state) {
    constexpr size_t len = 64;
    TSessionRender render;
    // 2 is the number registered below under the Blowfish label, matching BF-CBC on the anchor's
    // side.
    render.SetAlgorithm(2);
    render.SetKey("bench key text", 14);
    std::vector<uint8_t> data(len, 0x61), out(len + 64), evpOut(len + 64);
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(RawCtx(), "BF-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> key(16, 0x11), iv(16, 0x22);
    EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, 16);
    EVP_EncryptInit_ex2(ctx, nullptr, key.data(), nullptr, nullptr);
    bench_ratio::RunPairs(
        state, [&] { benchmark::DoNotOptimize(render.Encrypt(data.data(), len, out.data(), out.size())); },
        [&] {
            int n = 0, m = 0;
            EVP_EncryptInit_ex2(ctx, nullptr, nullptr, iv.data(), nullptr);
            EVP_EncryptUpdate(ctx, evpOut.data(), &n, data.data(), static_cast<int>(len));
            EVP_EncryptFinal_ex(ctx, evpOut.data() + n, &m);
            benchmark::DoNotOptimize(evpOut.data());
        });
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}
BENCHMARK(SessionBlowfish64_vsEvp)->Iterations(1);

// The number picks the wrapper's cipher. On the Evp rows the last argument is the key length in
// bytes, which must be one the cipher accepts: DES takes exactly 8 and DES-EDE3 exactly 24.
BENCHMARK_CAPTURE(Session_Wrapped, DES, 0)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Evp, DES, "DES-CBC", 8)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Wrapped, TripleDES, 1)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Evp, TripleDES, "DES-EDE3-CBC", 24)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Wrapped, Blowfish, 2)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Evp, Blowfish, "BF-CBC", 16)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Wrapped, RC2, 3)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Evp, RC2, "RC2-CBC", 16)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Wrapped, RC5_HandWritten, 4)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Wrapped, RC6_HandWritten, 5)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Wrapped, SM4, 6)->Apply(Sizes);
BENCHMARK_CAPTURE(Session_Evp, SM4, "SM4-CBC", 16)->Apply(Sizes);

// --- CBlowfish (ECB in place) against raw EVP BF-ECB ---

void Blowfish_Wrapped(benchmark::State& state) {
    const size_t len = static_cast<size_t>(state.range(0));
    CBlowfish bf("0123456789abcdef0123456789abcdef", 32);
    std::vector<uint8_t> data(len, 0x61);
    // Encryption is in place, so each pass encrypts the output of the one before. All three sizes
    // are multiples of Blowfish's 8-byte block.
    for (auto _ : state) benchmark::DoNotOptimize(bf.Encrypt(data.data(), len));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void Blowfish_Evp(benchmark::State& state) {
    const size_t len = static_cast<size_t>(state.range(0));
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(RawCtx(), "BF-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr);
    // Blowfish defaults to a 16-byte key in EVP. Without this call, ahead of the key, only the
    // first half of the 32 characters would be used and the two rows would differ in key.
    EVP_CIPHER_CTX_set_key_length(ctx, 32);
    EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const uint8_t*>("0123456789abcdef0123456789abcdef"),
                        nullptr, nullptr);
    // With padding off and whole blocks as input, Update writes all len bytes back over the data
    // and leaves nothing for a Final call.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> data(len, 0x61);
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(len));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(Blowfish_Wrapped)->Apply(Sizes);
BENCHMARK(Blowfish_Evp)->Apply(Sizes);

// --- CDes3: mode 0 (single DES) against raw EVP DES-ECB; mode 3 (the 24-byte unit) alone ---

void Des3_Wrapped(benchmark::State& state, int mode) {
    // Rounds down to whole 24-byte units: 64 becomes 48, 4096 becomes 4080 and 1048576 becomes
    // 1048560. The results are also multiples of the 8-byte DES block, so mode 0 can share them.
    const size_t len = static_cast<size_t>(state.range(0)) / 24 * 24;
    CDes3 des("bench key text", mode);
    std::vector<uint8_t> data(len, 0x61);
    for (auto _ : state) benchmark::DoNotOptimize(des.Encrypt(data.data(), len));
    // Counts the rounded length, not the size in the row's label; for the 64 row the label would
    // overstate the throughput by a third.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(len));
}

void Des_Evp(benchmark::State& state) {
    // The same rounding as in Des3_Wrapped, so both sides process equal byte counts.
    const size_t len = static_cast<size_t>(state.range(0)) / 24 * 24;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(RawCtx(), "DES-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The DES key length is fixed at 8 bytes, so cipher and key can be set in one call. ECB takes
    // no IV.
    EVP_EncryptInit_ex2(ctx, cipher, reinterpret_cast<const uint8_t*>("8bytekey"), nullptr, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> data(len, 0x61);
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), static_cast<int>(len));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(len));
}

BENCHMARK_CAPTURE(Des3_Wrapped, Mode0, 0)->Apply(Sizes);
BENCHMARK(Des_Evp)->Apply(Sizes);
BENCHMARK_CAPTURE(Des3_Wrapped, Mode3Unit, 3)->Apply(Sizes);

}  // namespace
