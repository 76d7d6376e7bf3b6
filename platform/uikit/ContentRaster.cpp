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
    // The pictures being replaced are let go only once the new ones are drawn: freed first, their
    // memory would go back to the system at once and each redraw would fault fresh pages in for
    // the new tile and its copy (several times the drawing itself on a virtual machine).
    std::map<int, cg::Image> replaced;
    if (!(key == key_)) {
        replaced.swap(tiles_);
        key_ = key;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int count = (w + kTileWidth - 1) / kTileWidth;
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
            it = tiles_.emplace(i, drawTile(view, t, static_cast<int>(left), static_cast<int>(top), i, tileWidth, h,
                                            ctx.alpha()))
                     .first;
        }
        ctx.drawDeviceImage(static_cast<int>(left) + i * kTileWidth, static_cast<int>(top), it->second);
    }
    return true;
}

cg::Image ContentRaster::drawTile(const View& view, const cg::AffineTransform& ctm, int left, int top, int index,
                                  int width, int height, double alpha) {
    ++tilesDrawn_;
    // Drawn on a surface kept for the next tile of the size: a new one each time would fault its
    // pages in afresh on every redraw.
    if (!scratch_ || scratch_->pixelWidth() != width || scratch_->pixelHeight() != height)
        scratch_ = std::make_unique<cg::BitmapContext>(width, height, 1, true);
    cg::BitmapContext& tile = *scratch_;
    tile.saveGState();
    tile.clearRect(cg::Rect(0, 0, width, height));
    // Device pixels from the tile's top-left, y down: the view's transform moved by the tile's place.
    cg::AffineTransform place = ctm;
    place.tx -= left + index * kTileWidth;
    place.ty -= top;
    tile.concatCTM(place);
    tile.setAlpha(alpha);
    view.renderContent(tile);
    if (const cg::Recording* rec = view.recording()) rec->replay(tile);
    tile.restoreGState();
    return tile.makeImage(view.className());
}

}  // namespace ui
