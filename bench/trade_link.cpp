// The trade cipher (24-byte units, as every request and enciphered answer pays it) next to
// OpenSSL's 3DES-ECB on the same data (goal: 0.5x its throughput or better), and the answer
// parser on a 2,000-row x 20-column answer.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>
#include <vector>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeCipher.h"

namespace {

// Measures cipher throughput over shared buffer lengths, then parsing of a synthetic answer built
// once before timing. The lengths are 10, 1,024 and 65,536 units of 24 bytes, hence also whole
// 8-byte DES blocks, so neither cipher meets a partial block.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(240)->Arg(24 * 1024)->Arg(24 << 16); }

void TradeCipher_Units(benchmark::State& state) {
    Des3SetKeyText("bench-key");  // any key: only the throughput counts
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x61);
    for (auto _ : state) {
        Des3EncryptBuffer(data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TradeCipher_Units)->Apply(Sizes);

void OpenSsl_Des3Ecb(benchmark::State& state) {
    // The static initialiser runs once, so the repeated calls the benchmark library makes share
    // one library context and loaded provider.
    static OSSL_LIB_CTX* ctx = [] {
        OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
        OSSL_PROVIDER_load(c, "default");
        return c;
    }();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(ctx, "DES-EDE3-ECB", nullptr);
    const unsigned char key[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x61), out(data.size() + 8);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0;
        // Keyed on every pass, so OpenSSL's key setup is timed too and weighs most at 240 bytes.
        EVP_EncryptInit_ex2(c, cipher, key, nullptr, nullptr);
        // With whole blocks and no padding, the update call alone yields all the ciphertext; no
        // final call is needed.
        EVP_CIPHER_CTX_set_padding(c, 0);
        EVP_EncryptUpdate(c, out.data(), &n, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(c);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(OpenSsl_Des3Ecb)->Apply(Sizes);

std::string Answer(int rows, int columns) {
    // The literals are split because a hex escape takes in every hex digit after it: "\x010" would
    // not be byte 1 followed by '0'.
    std::string t = "0\x01" "0\x01" "ok\r\n";
    for (int c = 0; c < columns; ++c) {
        t += 'N';
        t += std::to_string(140 + c);
        t += "\x01" "列名";
        t += std::to_string(c);
        t += "\x01" "0\x01";
    }
    t += "0\r\n";
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Row 2, column 3 gives 2 * 31 + 3 = 65, written as 65.25 and closed by the separator,
            // which the last cell of a row has too.
            t += std::to_string(r * 31 + c);
            t += ".25\x01";
        }
        t += "\r\n";
    }
    return t;
}

void ParseRecv_2000x20(benchmark::State& state) {
    const std::string text = Answer(2000, 20);
    for (auto _ : state) {
        // A new parser each pass starts empty; its construction and destruction are timed with the
        // parse.
        ParseRecv p;
        benchmark::DoNotOptimize(p.parseText(text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ParseRecv_2000x20)->Unit(benchmark::kMillisecond);

}  // namespace
