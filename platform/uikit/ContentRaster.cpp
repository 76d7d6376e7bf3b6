#include "platform/uikit/ContentRaster.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Snapshot.h"
#include "platform/uikit/View.h"

namespace ui {

bool ContentRaster::paint(const View& view, cg::Context& ctx) {
    if (ctx.recording() || !ctx.paintsPixels()) return false;
    const cg::AffineTransform t = ctx.getCTM();
    if (t.b != 0 || t.c != 0 || !(t.a > 0) || !(t.d > 0)) return false;
    // A view still to be redrawn would be kept as it was; the display pass redraws it first.
    if (view.needsDisplay()) return false;
    const cg::Rect b = view.bounds();
    const cg::Point origin = t.apply(b.origin);
    const double left = std::floor(origin.x), top = std::floor(origin.y);
    const Key key{displaySerial(view), b.width(), b.height(), t.a, t.d, origin.x - left, origin.y - top, ctx.alpha()};
    const double width = std::ceil(b.width() * t.a + key.phaseX), height = std::ceil(b.height() * t.d + key.phaseY);
    if (!(width >= 1 && height >= 1) || width * height > static_cast<double>(kMaxPixels)) return false;
    // A redrawn tile is drawn into the memory of the one it replaces: fresh memory of a tile's
    // size comes from the system zeroed page by page, which cost a redraw several times its
    // drawing on a virtual machine and made the frames after a scroll jank.
    std::map<int, cg::Image> replaced;
    if (!(key == key_)) {
        // A view that draws again what it drew before (a chart's frames and grid, drawn anew with
        // every scroll of its bars) keeps its tiles: drawing them again would give the same pixels.
        // The painting always describes what the tiles are drawn from. A move to another fraction
        // of a pixel leaves it unknown rather than record the drawing on every such step.
        Key sameSerial = key_;
        sameSerial.serial = key.serial;
        bool keep = false;
        if (sameSerial == key) {
            Painting now = paintingOf(view);
            keep = now.paintsAs(painting_);
            painting_ = std::move(now);
        } else {
            painting_ = key.serial == key_.serial ? Painting{} : paintingOf(view);
        }
        if (!keep) {
            replaced.swap(tiles_);
            uniformFor_ = -1;
        }
        key_ = key;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int count = (w + kTileWidth - 1) / kTileWidth;
    tileCount_ = count;
    int first = 0, last = count - 1;
    if (const std::optional<cg::Rect> clip = ctx.deviceClipBox()) {
        if (clip->isEmpty()) return true;
        first = std::max(first, static_cast<int>(std::floor((clip->minX() - left) / kTileWidth)));
        last = std::min(last, static_cast<int>(std::floor((clip->maxX() - left) / kTileWidth)));
        if (clip->maxY() <= top || clip->minY() >= top + h) return true;
    }
    for (int i = first; i <= last; ++i) {
        auto it = tiles_.find(i);
        if (it == tiles_.end()) {
            const int tileWidth = std::min(kTileWidth, w - i * kTileWidth);
            std::vector<uint32_t> storage;
            if (auto old = replaced.find(i); old != replaced.end())
                storage = cg::Image::reclaimPixels(std::move(old->second));
            it = tiles_.emplace(i, drawTile(view, t, static_cast<int>(left), static_cast<int>(top), i, tileWidth, h,
                                            ctx.alpha(), std::move(storage)))
                     .first;
        }
        ctx.drawDeviceImage(static_cast<int>(left) + i * kTileWidth, static_cast<int>(top), it->second);
    }
    return true;
}

std::optional<std::pair<int, int>> ContentRaster::uniformColumns() const {
    if (uniformFor_ == tilesDrawn_) return uniform_;
    uniformFor_ = tilesDrawn_;
    uniform_.reset();
    if (tileCount_ < 1 || static_cast<int>(tiles_.size()) != tileCount_) return uniform_;
    // Walks the columns left to right across the tiles, each compared with the one before it.
    int best = 0, bestFirst = 0, runFirst = 0, x = 0;
    const uint32_t* prev = nullptr;
    int prevStride = 0, h = -1;
    for (const auto& [index, tile] : tiles_) {
        const uint32_t* px = tile.pixels();
        const int w = tile.width();
        if (!px || (h >= 0 && tile.height() != h)) return uniform_;
        h = tile.height();
        for (int c = 0; c < w; ++c, ++x) {
            bool same = prev != nullptr;
            for (int y = 0; same && y < h; ++y)
                same = px[static_cast<size_t>(y) * w + c] == prev[static_cast<size_t>(y) * prevStride];
            if (!same) runFirst = x;
            if (x + 1 - runFirst > best) {
                best = x + 1 - runFirst;
                bestFirst = runFirst;
            }
            prev = px + c;
            prevStride = w;
        }
    }
    if (best > 0) uniform_ = std::make_pair(bestFirst, bestFirst + best);
    return uniform_;
}

ContentRaster::Painting ContentRaster::paintingOf(const View& view) {
    std::unique_ptr<cg::Context> ctx = cg::Context::makeRecording(view.bounds().size);
    view.renderContent(*ctx);
    return {std::make_unique<cg::Recording>(std::move(*ctx->recording())), view.sharedRecording()};
}

bool ContentRaster::Painting::paintsAs(const Painting& other) const {
    if (!content || !other.content || !content->paintsAs(*other.content)) return false;
    if (drawn == other.drawn) return true;
    return drawn && other.drawn && drawn->paintsAs(*other.drawn);
}

cg::Image ContentRaster::drawTile(const View& view, const cg::AffineTransform& ctm, int left, int top, int index,
                                  int width, int height, double alpha, std::vector<uint32_t> storage) {
    ++tilesDrawn_;
    // Cleared here rather than by cairo: reused memory still holds the picture it replaces, and
    // fresh memory is zero already.
    const size_t size = static_cast<size_t>(width) * height;
    if (storage.size() == size)
        std::fill(storage.begin(), storage.end(), 0u);
    else
        storage.assign(size, 0u);
    cg::BitmapContext tile(width, height, std::move(storage));
    // Device pixels from the tile's top-left, y down: the view's transform moved by the tile's place.
    cg::AffineTransform place = ctm;
    place.tx -= left + index * kTileWidth;
    place.ty -= top;
    tile.concatCTM(place);
    tile.setAlpha(alpha);
    view.renderContent(tile);
    if (const cg::Recording* rec = view.recording()) rec->replay(tile);
    return tile.takeImage(view.className());
}

}  // namespace ui
