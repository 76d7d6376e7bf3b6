// The pictures a rasterizing layer keeps of its view's own drawing (CALayer's shouldRasterize): a
// view that moves without redrawing, such as a long running text, is painted by copying pixels
// rather than by laying its text out and drawing its glyphs again on every frame.
//
// The drawing is kept at the device's pixels, in tiles along its width that are drawn when first
// shown, and is drawn again when the view redraws something else than it did (its display serial
// and then what it painted), changes size, or lands on a different fraction of a pixel. Copying the kept pixels onto a device pixel gives what drawing
// the view there would give: the same pixels for text; a stretched picture, whose interpolated
// pixels are rounded before they are blended rather than with the blend, may differ by a level
// or two of a channel. Only the view's own content is kept: its background, border and subviews
// are painted as usual.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graphics/Context.h"

namespace ui {

class View;

class ContentRaster {
public:
    // Tile width in device pixels, and the largest drawing kept (in pixels): a view larger than
    // that is drawn directly, so a misused flag cannot hold a screenful of memory per view.
    static constexpr int kTileWidth = 1024;
    static constexpr int64_t kMaxPixels = int64_t{1} << 21;

    // Paints `view`'s content into `ctx`, whose current transform is the view's own space, from
    // the kept tiles that reach into the clip. False when a kept picture cannot stand for the
    // drawing: a recording context (its tests read the drawing itself), a transform that rotates,
    // skews or flips, or a view too large to keep. The caller draws the content then.
    bool paint(const View& view, cg::Context& ctx);

    // Tiles drawn since the view was made (what tests count: a move draws none).
    int tilesDrawn() const { return tilesDrawn_; }
    // The kept picture of tile `index` (0 at the view's left), or null.
    const cg::Image* keptTile(int index) const {
        auto it = tiles_.find(index);
        return it == tiles_.end() ? nullptr : &it->second;
    }
    // The longest run of columns [first, last) of the kept drawing (pixels from its left) over
    // which each row is one colour, or nullopt while a tile is missing: moved along its rows by
    // whole pixels, such a picture paints the same pixels there, so a frame may copy what lies
    // over it instead of painting it again. (A stretched picture's two end columns fade out.)
    std::optional<std::pair<int, int>> uniformColumns() const;

private:
    struct Key {
        uint64_t serial = 0;
        double width = 0, height = 0;      // the view's bounds
        double scaleX = 0, scaleY = 0;     // device pixels per point
        double phaseX = 0, phaseY = 0;     // where the bounds' origin falls inside its pixel
        double alpha = 1;
        friend bool operator==(const Key&, const Key&) = default;
    };
    // Draws tile `index` into `storage` (the pixels of the tile it replaces, or empty).
    cg::Image drawTile(const View& view, const cg::AffineTransform& ctm, int left, int top, int index,
                       int width, int height, double alpha, std::vector<uint32_t> storage);

    // What the kept tiles were drawn from: the view's own content and its drawRect recording.
    struct Painting {
        std::unique_ptr<cg::Recording> content;
        std::shared_ptr<const cg::Recording> drawn;
        bool paintsAs(const Painting& other) const;
    };
    static Painting paintingOf(const View& view);

    Key key_;
    Painting painting_;
    std::map<int, cg::Image> tiles_;
    int tileCount_ = 0;
    // uniformColumns() for the tiles drawn so far (tilesDrawn_ when it was found, or -1).
    mutable int uniformFor_ = -1;
    mutable std::optional<std::pair<int, int>> uniform_;
    int tilesDrawn_ = 0;
};

}  // namespace ui
