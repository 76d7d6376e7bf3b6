// The pictures the window's first frame decodes at start (the launch picture, the bars' and the
// tabs' pictures, the ticker's: 26 files, 1.09 million pixels), as the bundle draws them: decoded
// from their PNG files as every start does (the anchor) against read back as decoded pixels from
// a file of their own (a decoded cache in the home at its best: no checks, warm in the page
// cache). time_x below 1 is what such a cache would save; anchor_us - ours_us is that saving in
// one start's CPU time, beside the start's own time (bench_client_start).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/ManifestPictures.h"
#include "bench/PairedRatio.h"
#include "bench/TempFolder.h"
#include "platform/graphics/Image.h"

namespace {

// What the first frame of a window start decodes (strace of a start to the main screen, the files
// opened a second time after their headers).
constexpr const char* kFirstFrame[] = {
    "Default-Landscape.png", "background.png", "backgroundH.png", "backview.png", "bankuai.png", "caifu.png",
    "delete1.png", "fuwu.png", "hqtoolbar.png", "jiaoyi.png", "logo.png", "openback.png", "openball.png",
    "openleftTip.png", "opentip.png", "paiming.png", "paoma2.png", "refresh1.png", "right.png",
    "switchOffPlain_1.png", "switchThumb_1.png", "system.png", "wangye.png", "x.png", "zixuan2.png", "zixun.png",
};

struct Pictures {
    bench_files::TempFolder folder{"qor-pictures"};
    std::vector<std::string> png, raw;
    bool ready = false;

    Pictures() {
        std::vector<pictures::Picture> all;
        if (!pictures::readManifest(std::string(QOR_BENCH_SOURCE_DIR) + "/resources/images/manifest.tsv", all)) return;
        for (const char* name : kFirstFrame) {
            for (const pictures::Picture& p : all) {
                if (p.name != name) continue;
                const cg::Image image = pictures::draw(p);
                png.push_back(folder.path() + "/" + p.name);
                raw.push_back(png.back() + ".raw");
                if (!image.savePNG(png.back())) return;
                std::ofstream out(raw.back(), std::ios::binary);
                const int32_t size[2] = {image.width(), image.height()};
                out.write(reinterpret_cast<const char*>(size), sizeof size);
                out.write(reinterpret_cast<const char*>(image.pixels()),
                          static_cast<std::streamsize>(size_t{4} * image.width() * image.height()));
                if (!out) return;
            }
        }
        ready = png.size() == std::size(kFirstFrame);
    }
};

cg::Image readRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    int32_t size[2] = {0, 0};
    in.read(reinterpret_cast<char*>(size), sizeof size);
    std::vector<uint32_t> pixels(static_cast<size_t>(size[0]) * size[1]);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 4));
    return cg::Image(size[0], size[1], std::move(pixels));
}

void BM_FirstFramePictures_CacheVsDecode(benchmark::State& state) {
    static Pictures pictures;
    if (!pictures.ready) {
        state.SkipWithError("the pictures could not be drawn into a temporary folder");
        return;
    }
    int64_t pixels = 0;
    auto cached = [&] {
        for (const std::string& path : pictures.raw) benchmark::DoNotOptimize(readRaw(path).width());
    };
    auto decoded = [&] {
        pixels = 0;
        for (const std::string& path : pictures.png) {
            const std::optional<cg::Image> image = cg::Image::loadPNG(path);
            if (image) pixels += int64_t{image->width()} * image->height();
            benchmark::DoNotOptimize(image);
        }
    };
    bench_ratio::RunPairs(state, cached, decoded, bench_ratio::Clock::kThreadCpu, 0.1);
    state.counters["pixels"] = static_cast<double>(pixels);
}

}  // namespace

BENCHMARK(BM_FirstFramePictures_CacheVsDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
