// cg::Context: the CoreGraphics drawing state model, painting into a recording (the assertion
// surface of chart, grid and cell tests), into cairo (pixels, for snapshots), or both.
//
// Paths are kept in device space, transformed by the CTM as they are built, as CoreGraphics does;
// a recording context's device space is the drawing view's bounds, so recorded coordinates are the
// ones the drawing code used. Each painted primitive is recorded with its effective state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

typedef struct _cairo cairo_t;

namespace cg {

enum class LineCap : int { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : int { Miter = 0, Round = 1, Bevel = 2 };
enum class FillRule : int { Winding = 0, EvenOdd = 1 };
enum class PathDrawingMode : int { Fill = 0, EOFill = 1, Stroke = 2, FillStroke = 3, EOFillStroke = 4 };
// CGBlendMode numbering.
enum class BlendMode : int {
    Normal = 0, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, SoftLight, HardLight,
    Difference, Exclusion, Hue, Saturation, Color, Luminosity, Clear, Copy, SourceIn, SourceOut,
    SourceAtop, DestinationOver, DestinationIn, DestinationOut, DestinationAtop, XOR, PlusDarker,
    PlusLighter
};

// CGGradient in device RGB. Empty `locations` spreads the colours evenly from 0 to 1.
struct Gradient {
    std::vector<Color> colors;
    std::vector<double> locations;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct Dash {
    double phase = 0;
    std::vector<double> lengths;   // empty: solid
    friend bool operator==(const Dash&, const Dash&) = default;
};

namespace rec {

// One clipping step in device space: a path, or an image mask placed at `rect` under `ctm`.
struct ClipStep {
    Path path;
    FillRule rule = FillRule::Winding;
    bool isMask = false;
    Image mask;
    Rect rect;
    AffineTransform ctm;
};
using ClipStack = std::vector<ClipStep>;

struct Common {
    AffineTransform ctm;   // user space to device space when painted
    double alpha = 1;
    BlendMode blend = BlendMode::Normal;
    bool antialias = true;
    std::shared_ptr<const ClipStack> clip;   // null: unclipped
};
struct Stroke : Common {
    Path path;   // device space
    double width = 1;   // user space
    Color color;
    Dash dash;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
};
struct Fill : Common {
    Path path;   // device space
    FillRule rule = FillRule::Winding;
    Color color;
};
struct GradientFill : Common {
    Gradient gradient;
    Point start, end;   // user space
};
struct ImageDraw : Common {
    Rect rect;   // user space
    Image image;
    bool upright = false;   // UIKit drawing; otherwise CoreGraphics orientation (bottom row at rect.minY)
};
struct Text : Common {
    std::string text;
    Rect rect;   // user space; zero size when drawn at a point
    bool atPoint = false;
    Font font;
    Color color;
    TextAlignment alignment = TextAlignment::Left;
    LineBreak lineBreak = LineBreak::WordWrap;
    int maxLines = 0;
};
struct ClearRect : Common {
    Rect rect;   // user space
};
struct Clip {   // a clipping call, recorded for assertions; painted primitives carry its effect
    ClipStep step;
};
using Op = std::variant<Stroke, Fill, GradientFill, ImageDraw, Text, ClearRect, Clip>;

}  // namespace rec

class Context;

// What a recording context was asked to paint, in order.
class Recording {
public:
    const std::vector<rec::Op>& ops() const { return ops_; }
    bool empty() const { return ops_.empty(); }
    void clear() { ops_.clear(); }
    std::vector<const rec::Stroke*> strokes() const { return filter<rec::Stroke>(); }
    std::vector<const rec::Fill*> fills() const { return filter<rec::Fill>(); }
    std::vector<const rec::Text*> texts() const { return filter<rec::Text>(); }
    std::vector<const rec::ImageDraw*> images() const { return filter<rec::ImageDraw>(); }
    std::vector<const rec::GradientFill*> gradients() const { return filter<rec::GradientFill>(); }
    std::vector<const rec::Clip*> clips() const { return filter<rec::Clip>(); }
    // Texts of every Text op, in order (handy for assertions).
    std::vector<std::string> textStrings() const;
    // Paints the recording into `target` under its current CTM, clip and alpha.
    void replay(Context& target) const;
    // Whether painting `other` gives what painting this gives: the same primitives in the same
    // order with the same settings. Images count as the same only when they share their pixels,
    // so an answer of false may still paint alike; true never paints otherwise.
    bool paintsAs(const Recording& other) const;

    void add(rec::Op op) { ops_.push_back(std::move(op)); }

private:
    template <class T>
    std::vector<const T*> filter() const {
        std::vector<const T*> out;
        for (const rec::Op& op : ops_)
            if (const T* p = std::get_if<T>(&op)) out.push_back(p);
        return out;
    }
    std::vector<rec::Op> ops_;
};

class Context {
public:
    // A context that only records; user space = device space = (0, 0, size), y down.
    static std::unique_ptr<Context> makeRecording(Size size);
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // State: colours, line settings, alpha, antialiasing, blend mode, clip, CTM and text settings.
    void saveGState();
    void restoreGState();   // without a matching save: no effect

    void setStrokeColor(Color c);
    void setFillColor(Color c);
    Color strokeColor() const { return state_.stroke; }
    Color fillColor() const { return state_.fill; }
    void setAlpha(double a);
    double alpha() const { return state_.alpha; }
    void setBlendMode(BlendMode m) { state_.blend = m; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    double lineWidth() const { return state_.lineWidth; }
    void setLineCap(LineCap c) { state_.cap = c; }
    void setLineJoin(LineJoin j) { state_.join = j; }
    // CGContextSetLineDash: count 0 (or no lengths) makes lines solid again.
    void setLineDash(double phase, const double* lengths, size_t count);
    void setShouldAntialias(bool on) { state_.antialias = on; }

    // Current path (device space).
    void beginPath() { path_.clear(); }
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void closePath() { path_.closeSubpath(); }
    void addPath(const Path& userPath);
    void addLines(const Point* points, size_t count);
    bool isPathEmpty() const { return path_.isEmpty(); }
    Point pathCurrentPoint() const;   // user space
    const Path& currentDevicePath() const { return path_; }

    // Painting consumes the current path.
    void strokePath();
    void fillPath();
    void eoFillPath();
    void drawPath(PathDrawingMode mode);
    void strokeRect(const Rect& r);
    void strokeRectWithWidth(const Rect& r, double width);
    void fillRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);
    void strokeLineSegments(const Point* points, size_t count);   // pairs of points
    void clearRect(const Rect& r);   // paints transparent, whatever the blend mode

    // Clipping intersects the current clip and consumes the current path.
    void clip();
    void eoClip();
    void clipToRect(const Rect& r);
    void clipToMask(const Rect& r, const Image& mask);   // by the mask's alpha
    Rect clipBoundingBox() const;   // user space; the whole device when unclipped
    // Where painting can still land, in device space: the device cut by the clip paths. Nullopt
    // when an image mask clips (its shape is not known as a box).
    std::optional<Rect> deviceClipBox() const;

    void drawLinearGradient(const Gradient& g, Point start, Point end);
    void drawImage(const Rect& r, const Image& image);          // CoreGraphics orientation
    void drawImageUpright(const Rect& r, const Image& image);   // UIKit's Image::drawInRect
    // Copies `image` pixel for pixel with its top-left at device pixel (x, y), inside the clip and
    // at full opacity, whatever the transform and alpha: a picture already drawn under this
    // context's state (a view's kept drawing) goes back unchanged.
    void drawDeviceImage(int x, int y, const Image& image);

    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);
    void concatCTM(const AffineTransform& t);
    AffineTransform getCTM() const { return state_.ctm; }

    // Text in the fill colour, laid out by the active metric, glyphs by pango. The rectangle's
    // top-left is the first line's top-left in user space (y down, as UIKit draws).
    void drawText(std::string_view text, const Rect& r, const Font& font,
                  TextAlignment alignment = TextAlignment::Left, LineBreak mode = LineBreak::WordWrap,
                  int maxLines = 0);
    void drawText(std::string_view text, Point p, const Font& font);

    // The recording, when this context records (null otherwise).
    Recording* recording() { return recording_.get(); }
    void enableRecording();
    // Whether painting lands in pixels (a bitmap or a window) rather than only in a recording.
    bool paintsPixels() const { return cr_ != nullptr; }
    // Device size (pixels for bitmaps, the bounds for recordings).
    Size deviceSize() const { return deviceSize_; }

    // Paints one recorded primitive, mapping its device space through `base` (a replayed op).
    void paint(const rec::Op& op, const AffineTransform& base);

protected:
    Context(Size deviceSize, cairo_t* cr, AffineTransform initialCTM);
    cairo_t* cairo() const { return cr_; }

private:
    struct State {
        Color stroke{0, 0, 0, 1}, fill{0, 0, 0, 1};
        double alpha = 1, lineWidth = 1;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        Dash dash;
        bool antialias = true;
        BlendMode blend = BlendMode::Normal;
        AffineTransform ctm;
        std::shared_ptr<const rec::ClipStack> clip;
    };
    rec::Common common() const;
    template <class T>
    T withState() const {
        T t;
        static_cast<rec::Common&>(t) = common();
        return t;
    }
    void emit(rec::Op op);
    void pushClip(rec::ClipStep step);
    void render(const rec::Op& op);
    void useClip(const std::shared_ptr<const rec::ClipStack>& clip);
    // Around the painting of one primitive: clip, antialiasing, blend and mask. `ownLevel` for a
    // primitive that changes cairo state the next one would inherit.
    const rec::ClipStep* beginPrimitive(const rec::Common& c, bool ownLevel);
    void endPrimitive(const rec::Common& c, const rec::ClipStep* mask, bool ownLevel);

    State state_;
    std::vector<State> saved_;
    Path path_;
    Size deviceSize_;
    cairo_t* cr_ = nullptr;
    // The clip installed in cairo, inside one cairo_save level over the untouched state (render).
    bool clipLevel_ = false;
    std::shared_ptr<const rec::ClipStack> appliedClip_;
    // What strokes and fills left set in cairo at that level (empty: not known), so that the same
    // setting is not made again: a restored level or another kind of painting forgets it.
    struct Applied {
        std::optional<bool> antialias;
        std::optional<BlendMode> blend;
        std::optional<Color> source;   // alpha applied
        std::optional<AffineTransform> matrix;
        std::optional<double> width;
        std::optional<LineCap> cap;
        std::optional<LineJoin> join;
        std::optional<Dash> dash;
    };
    Applied applied_;
    void strokeNow(const Path& path, const AffineTransform& ctm, double width, Color color, double alpha,
                   const Dash& dash, LineCap cap, LineJoin join, bool reuse);
    void fillNow(const Path& path, FillRule rule, Color color, double alpha, bool reuse);
    std::unique_ptr<Recording> recording_;
};

// CGBitmapContextCreate: premultiplied ARGB32 pixels. `scale` pixels per point; user space starts in
// CoreGraphics orientation (origin bottom-left), or top-left with `flipped`.
class BitmapContext final : public Context {
public:
    BitmapContext(int widthPoints, int heightPoints, double scale = 1, bool flipped = false);
    // Draws at one pixel a point, origin top-left, into `storage` (sized to the pixels here; what it
    // holds is kept, so a caller reusing a buffer clears what it needs cleared), which takeImage
    // then hands over as the picture without a copy.
    BitmapContext(int widthPixels, int heightPixels, std::vector<uint32_t> storage);
    ~BitmapContext() override;
    int pixelWidth() const { return width_; }
    int pixelHeight() const { return height_; }
    Image makeImage(std::string name = {}) const;
    // The pixels drawn so far as the picture, moved rather than copied where the context draws
    // into storage it was given. The context draws nothing more afterwards.
    Image takeImage(std::string name = {});

private:
    int width_, height_;
    std::vector<uint32_t> storage_;   // the surface's pixels, when given at construction
};

// cg::drawText of the platform notes: text in `ctx`'s fill colour.
inline void drawText(Context& ctx, std::string_view text, const Rect& r, const Font& font,
                     TextAlignment alignment = TextAlignment::Left, LineBreak mode = LineBreak::WordWrap) {
    ctx.drawText(text, r, font, alignment, mode);
}

}  // namespace cg
