// The trade-link key exchange makes a fresh RSA pair for every login and reconnection, of the size
// the trade site asks for (512 or 1024 bits in practice). Ours (TPKI::GenerateDefaultKeyPair, which
// also writes the two key records) next to OpenSSL's own EVP key generation of the same size.
// Goal: speed_x >= 0.9. Prime search makes single calls vary a lot; the batches are long.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <vector>

#include "bench/PairedRatio.h"
#include "crypto/TPKI.h"

namespace {

void KeyPair_vsEvp(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    std::vector<uint8_t> pub(TPKI::kPublicKeyRoom), priv(TPKI::kPrivateKeyRoom);
    auto ours = [&] { benchmark::DoNotOptimize(TPKI::GenerateDefaultKeyPair(pub, priv, kKeyRSA, bits)); };
    auto anchor = [&] {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits);
        EVP_PKEY_keygen(ctx, &key);
        benchmark::DoNotOptimize(key);
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(ctx);
    };
    bench_ratio::RunPairs(state, ours, anchor, bench_ratio::Clock::kThreadCpu, 0.3);
}
BENCHMARK(KeyPair_vsEvp)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
