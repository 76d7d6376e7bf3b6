// The shared widgets' hot paths: the slider thumb rebuilt with its percentage at every move while a
// person drags (goal: at least 1,000 thumbs a second), and the Base64 coder against OpenSSL's
// EVP_EncodeBlock / EVP_DecodeBlock on the same bytes (goal: at least 0.8 of their speed).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "Classes/Tools/ByteCoders.h"
#include "Classes/Tools/CustomSlider.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"

namespace {

// Pairs project code with a baseline doing comparable work, so the two rates can be read side by
// side. The thumb case draws a white disc once, before timing, and hands it over with a new
// percentage text on each pass; its baseline draws the same texts with no picture. The four coder
// cases share one repeatable byte pattern and the same three lengths, and count raw bytes in both
// directions. Their buffers, and the text to be decoded, are prepared before the timed loops.
ui::ImageRef ball() {
    cg::BitmapContext ctx(40, 40, 1, true);
    ctx.setFillColor({1, 1, 1, 1});
    ctx.fillEllipseInRect({2, 2, 36, 36});
    return ui::Image::fromCGImage(ctx.makeImage("rball.png"));
}

void BM_SliderThumbPerMove(benchmark::State& state) {
    cg::setMetrics(std::make_shared<cg::PangoMetrics>());
    const ui::ImageRef picture = ball();
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CustomSlider::image(picture, CustomSlider::getvalueString(static_cast<float>(value))));
        // Runs through 0 to 100 and wraps, since (100 + 1) % 101 is 0, so consecutive passes never
        // format the same value.
        value = (value + 1) % 101;
    }
    state.counters["thumbs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SliderThumbPerMove);

// The baseline: the same text drawn straight into a fresh 40 × 40 surface.
void BM_CairoTextOnSurface(benchmark::State& state) {
    cg::setMetrics(std::make_shared<cg::PangoMetrics>());
    int value = 0;
    for (auto _ : state) {
        // Built inside the loop, so creating the surface is part of the measured cost.
        cg::BitmapContext ctx(40, 40, 1, true);
        ctx.setFillColor({0, 0, 0, 1});
        ctx.drawText(CustomSlider::getvalueString(static_cast<float>(value)), cg::Point{4, 12}, cg::Font{"System", 14, false});
        benchmark::DoNotOptimize(ctx.makeImage());
        value = (value + 1) % 101;
    }
    state.counters["thumbs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoTextOnSurface);

std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> b(n);
    // The cast keeps the value modulo 256: 7, 138, then 269 - 256 = 13. As 131 is odd, all 256
    // byte values occur before the pattern repeats.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
    return b;
}

void BM_Base64Encode(benchmark::State& state) {
    const auto in = bytes(static_cast<size_t>(state.range(0)));
    // Base64 turns 3 bytes into 4 characters: 96 bytes give 128, and the buffer holds 136. The
    // spare 8 cover a rounded-up last group and a terminator.
    std::vector<char> out(in.size() * 4 / 3 + 8);
    const uuencode coder;
    for (auto _ : state)
        benchmark::DoNotOptimize(coder.UU_Encode(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                                 static_cast<int32_t>(out.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Base64Encode)->Arg(96)->Arg(3072)->Arg(3 << 16);

void BM_OpenSslEncodeBlock(benchmark::State& state) {
    const auto in = bytes(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size() * 4 / 3 + 8);
    for (auto _ : state) benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_OpenSslEncodeBlock)->Arg(96)->Arg(3072)->Arg(3 << 16);

void BM_Base64Decode(benchmark::State& state) {
    const auto raw = bytes(static_cast<size_t>(state.range(0)));
    std::vector<char> text(raw.size() * 4 / 3 + 8);
    const uuencode coder;
    // Encoded once outside the loop; the returned length n is what tells the decoder how much of
    // the larger text buffer to read.
    const int32_t n = coder.UU_Encode(raw.data(), static_cast<uint32_t>(raw.size()), text.data(), static_cast<int32_t>(text.size()));
    std::vector<uint8_t> out(raw.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(coder.UU_Decode(text.data(), n, out.data(), static_cast<int32_t>(out.size())));
    // Counts decoded bytes, not characters read: 96 per pass for 128 characters.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_Base64Decode)->Arg(96)->Arg(3072)->Arg(3 << 16);

void BM_OpenSslDecodeBlock(benchmark::State& state) {
    const auto raw = bytes(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> text(raw.size() * 4 / 3 + 8);
    const int n = EVP_EncodeBlock(text.data(), raw.data(), static_cast<int>(raw.size()));
    // EVP_DecodeBlock writes 3 bytes for every 4 characters, padding included, so the output can
    // exceed the raw length when that is not a multiple of 3.
    std::vector<unsigned char> out(raw.size() + 3);
    for (auto _ : state) benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_OpenSslDecodeBlock)->Arg(96)->Arg(3072)->Arg(3 << 16);

}  // namespace
