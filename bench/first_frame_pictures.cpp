// The pictures the window's first frame decodes at start (the launch picture, the bars' and the
// tabs' pictures, the ticker's: 26 files, 1.09 million pixels), as the bundle draws them: decoded
// from their PNG files (the anchor, what every start did) against read back from the entries the
// home's folder of decoded pictures keeps for them, with every check an entry gets
// (platform/graphics/DecodedPictures.h; warm in the page cache, as a start after another finds
// them). anchor_us - ours_us is what the kept pictures save a window start in CPU time, beside
// the start's own time (bench_client_start).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "app/ManifestPictures.h"
#include "bench/PairedRatio.h"
#include "bench/TempFolder.h"
#include "platform/graphics/DecodedPictures.h"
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
    std::vector<std::string> png;
    std::vector<std::pair<int, int>> sizes;
    bool ready = false;

    Pictures() {
        cg::decoded::setFolder(folder.path() + "/decoded");
        std::vector<pictures::Picture> all;
        if (!pictures::readManifest(std::string(QOR_BENCH_SOURCE_DIR) + "/resources/images/manifest.tsv", all)) return;
        for (const char* name : kFirstFrame) {
            for (const pictures::Picture& p : all) {
                if (p.name != name) continue;
                const cg::Image image = pictures::draw(p);
                png.push_back(folder.path() + "/" + p.name);
                sizes.emplace_back(image.width(), image.height());
                if (!image.savePNG(png.back())) return;
                const std::optional<cg::Image> back = cg::Image::loadPNG(png.back());
                if (!back) return;
                const std::vector<uint32_t> pixels(back->pixels(),
                                                   back->pixels() + size_t{1} * back->width() * back->height());
                if (!cg::decoded::write(png.back(), back->width(), back->height(), pixels)) return;
            }
        }
        ready = png.size() == std::size(kFirstFrame);
    }
};

void BM_FirstFramePictures_CacheVsDecode(benchmark::State& state) {
    static Pictures pictures;
    if (!pictures.ready) {
        state.SkipWithError("the pictures could not be drawn into a temporary folder");
        return;
    }
    int64_t pixels = 0;
    auto cached = [&] {
        for (size_t i = 0; i < pictures.png.size(); ++i) {
            auto kept = cg::decoded::read(pictures.png[i], pictures.sizes[i].first, pictures.sizes[i].second);
            if (!kept) std::abort();   // an entry not taken would time nothing
            benchmark::DoNotOptimize(kept);
        }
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
