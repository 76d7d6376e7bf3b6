/*
 * Draws CoreGraphics-style primitives with cairo, records them for later replay, or both. Path
 * points are mapped to device space as they are added; a drawing call packs the current state into
 * a rec::Op, which emit() renders and records, while path drawing without a recording goes
 * straight to fillNow() and strokeNow(). Recording::replay() sends ops to another context's
 * paint(). Rendering runs between beginPrimitive() and endPrimitive(); applied_ remembers what
 * cairo was last told inside the clip level useClip() holds, so code that changes cairo directly
 * must reset those entries or work in a level of its own.
 */
#include "platform/graphics/Context.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/graphics/PangoText.h"

namespace cg {

namespace {

template <class... Ts>
struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// CGBlendMode → cairo operator, by CGBlendMode number. Plus-darker has no cairo operator; plain
// source-over stands in for it.
constexpr cairo_operator_t kOperators[] = {
    CAIRO_OPERATOR_OVER, CAIRO_OPERATOR_MULTIPLY, CAIRO_OPERATOR_SCREEN, CAIRO_OPERATOR_OVERLAY,
    CAIRO_OPERATOR_DARKEN, CAIRO_OPERATOR_LIGHTEN, CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,
    CAIRO_OPERATOR_SOFT_LIGHT, CAIRO_OPERATOR_HARD_LIGHT, CAIRO_OPERATOR_DIFFERENCE, CAIRO_OPERATOR_EXCLUSION,
    CAIRO_OPERATOR_HSL_HUE, CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY,
    CAIRO_OPERATOR_CLEAR, CAIRO_OPERATOR_SOURCE, CAIRO_OPERATOR_IN, CAIRO_OPERATOR_OUT, CAIRO_OPERATOR_ATOP,
    CAIRO_OPERATOR_DEST_OVER, CAIRO_OPERATOR_DEST_IN, CAIRO_OPERATOR_DEST_OUT, CAIRO_OPERATOR_DEST_ATOP,
    CAIRO_OPERATOR_XOR, CAIRO_OPERATOR_OVER, CAIRO_OPERATOR_ADD,
};

cairo_operator_t toCairo(BlendMode m) {
    const int i = static_cast<int>(m);
    // The table has 28 entries, so 27 gives ADD, while 28 or a negative number falls back to
    // source-over. Entries must stay in the enum's numeric order.
    return i >= 0 && i < static_cast<int>(std::size(kOperators)) ? kOperators[i] : CAIRO_OPERATOR_OVER;
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

void setMatrix(cairo_t* cr, const AffineTransform& t) {
    const cairo_matrix_t m = toCairo(t);
    cairo_set_matrix(cr, &m);
}

void appendPath(cairo_t* cr, const Path& path) {
    // cairo maps points when they are added, through the matrix set at that moment, so callers
    // choose the matrix first. Anything left of an earlier path is dropped here.
    cairo_new_path(cr);
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Curve:
            cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
            break;
        case Path::Op::Close: cairo_close_path(cr); break;
        }
    }
}

void setDevicePath(cairo_t* cr, const Path& path) {
    cairo_identity_matrix(cr);
    appendPath(cr, path);
}

// Makes a setting unless `known` says cairo has it already; `reuse` false (inside a level that is
// restored afterwards) sets it without touching what is known of the level outside.
template <class T, class Set>
void once(bool reuse, std::optional<T>& known, const T& want, Set set) {
    if (reuse && known && *known == want) return;
    set();
    // A value set by other means is not seen here, so whoever does that has to reset `known`, or a
    // later call is wrongly skipped.
    if (reuse) known = want;
}

void setSource(cairo_t* cr, Color c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

// A cairo view of an image's pixels; cairo only reads them.
cairo_surface_t* surfaceOf(const Image& image) {
    // Rows are packed without padding, hence the stride of width * 4. The pixels are borrowed: the
    // image must outlive the surface, which the caller destroys.
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels())), CAIRO_FORMAT_ARGB32,
        image.width(), image.height(), image.width() * 4);
}

// Maps the image's pixel space onto `r` in user space.
AffineTransform imagePlacement(const Rect& r, const Image& image, bool upright) {
    // Pixels are scaled first, then moved. A 200x100 image in a rectangle at (10, 20) sized 100x50
    // scales by 0.5. Upright, its top edge lands on y 20; otherwise the vertical scale is
    // negative, the top edge lands on y 70 and the bottom edge on y 20. Neither image dimension
    // may be 0, which callers check beforehand.
    const double sx = r.width() / image.width(), sy = r.height() / image.height();
    if (upright) return AffineTransform::makeScale(sx, sy).concat(AffineTransform::makeTranslation(r.x(), r.y()));
    return AffineTransform::makeScale(sx, -sy).concat(AffineTransform::makeTranslation(r.x(), r.y() + r.height()));
}

rec::ClipStep transformed(const rec::ClipStep& s, const AffineTransform& base) {
    // The path is in device space and takes `base` itself. The mask rectangle stays in its own
    // user space, so its matrix takes `base` instead.
    rec::ClipStep out = s;
    out.path = s.path.transformed(base);
    out.ctm = s.ctm.concat(base);
    return out;
}

}  // namespace

std::vector<std::string> Recording::textStrings() const {
    std::vector<std::string> out;
    for (const rec::Text* t : texts()) out.push_back(t->text);
    return out;
}

namespace {

// The device box a primitive can paint, under `base`; nullopt when it is not known cheaply.
std::optional<Rect> paintedBox(const rec::Op& op, const AffineTransform& base) {
    return std::visit(Overloaded{
                          [&](const rec::Stroke& s) -> std::optional<Rect> {
                              const Rect box = s.path.boundingBox();
                              if (box.isNull()) return std::nullopt;
                              // Joins may reach past half the width (miters up to five widths).
                              const AffineTransform m = s.ctm.concat(base);
                              // The pen is scaled by the longer of the two mapped axes. With width
                              // 2 at scale 2 the box grows by 5 * 2 * 2 + 2 = 22 on each side.
                              const double scale = std::max(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
                              const double reach = 5 * s.width * scale + 2;
                              return base.apply(box).insetBy(-reach, -reach);
                          },
                          [&](const rec::Fill& f) -> std::optional<Rect> {
                              // A recorded path is in the recording's device space, so `base`
                              // alone brings it to the target; an image's rectangle is in user
                              // space and needs its own matrix first.
                              const Rect box = f.path.boundingBox();
                              if (box.isNull()) return std::nullopt;
                              return base.apply(box).insetBy(-2, -2);
                          },
                          [&](const rec::ImageDraw& d) -> std::optional<Rect> {
                              return d.ctm.concat(base).apply(d.rect).insetBy(-2, -2);
                          },
                          [&](const auto&) -> std::optional<Rect> { return std::nullopt; },
                      },
                      op);
}

}  // namespace

void Recording::replay(Context& target) const {
    const AffineTransform base = target.getCTM();
    // A partial repaint clips to a small part of the target: what lies wholly outside it is
    // skipped before the costly re-expression and painting of each primitive.
    const std::optional<Rect> clip = target.deviceClipBox();
    for (const rec::Op& op : ops_) {
        if (clip) {
            const std::optional<Rect> box = paintedBox(op, base);
            // An op without a known box, such as text or a gradient, is painted whatever the clip.
            if (box && !box->intersects(*clip)) continue;
        }
        target.paint(op, base);
    }
}

namespace {

bool sameStep(const rec::ClipStep& a, const rec::ClipStep& b) {
    return a.path == b.path && a.rule == b.rule && a.isMask == b.isMask && a.mask.sameAs(b.mask) && a.rect == b.rect &&
           a.ctm == b.ctm;
}

bool sameCommon(const rec::Common& a, const rec::Common& b) {
    if (!(a.ctm == b.ctm && a.alpha == b.alpha && a.blend == b.blend && a.antialias == b.antialias)) return false;
    // Primitives drawn under the same clip share one stack object, and two null pointers mean no
    // clip on either side. Past this line, a single null means a difference.
    if (a.clip == b.clip) return true;
    if (!a.clip || !b.clip || a.clip->size() != b.clip->size()) return false;
    return std::equal(a.clip->begin(), a.clip->end(), b.clip->begin(), sameStep);
}

bool sameOp(const rec::Op& x, const rec::Op& y) {
    if (x.index() != y.index()) return false;
    return std::visit(
        Overloaded{
            [&](const rec::Stroke& a) {
                const auto& b = std::get<rec::Stroke>(y);
                return sameCommon(a, b) && a.path == b.path && a.width == b.width && a.color == b.color &&
                       a.dash == b.dash && a.cap == b.cap && a.join == b.join;
            },
            [&](const rec::Fill& a) {
                const auto& b = std::get<rec::Fill>(y);
                return sameCommon(a, b) && a.path == b.path && a.rule == b.rule && a.color == b.color;
            },
            [&](const rec::GradientFill& a) {
                const auto& b = std::get<rec::GradientFill>(y);
                return sameCommon(a, b) && a.gradient == b.gradient && a.start == b.start && a.end == b.end;
            },
            [&](const rec::ImageDraw& a) {
                const auto& b = std::get<rec::ImageDraw>(y);
                return sameCommon(a, b) && a.rect == b.rect && a.image.sameAs(b.image) && a.upright == b.upright;
            },
            [&](const rec::Text& a) {
                const auto& b = std::get<rec::Text>(y);
                return sameCommon(a, b) && a.text == b.text && a.rect == b.rect && a.atPoint == b.atPoint &&
                       a.font == b.font && a.color == b.color && a.alignment == b.alignment &&
                       a.lineBreak == b.lineBreak && a.maxLines == b.maxLines;
            },
            [&](const rec::ClearRect& a) {
                const auto& b = std::get<rec::ClearRect>(y);
                return sameCommon(a, b) && a.rect == b.rect;
            },
            [&](const rec::Clip& a) { return sameStep(a.step, std::get<rec::Clip>(y).step); },
        },
        x);
}

}  // namespace

// Compares the lists op by op, in order. Two recordings that reach the same picture by different
// calls are unequal, so false does not prove a visible difference.
bool Recording::paintsAs(const Recording& other) const {
    return ops_.size() == other.ops_.size() && std::equal(ops_.begin(), ops_.end(), other.ops_.begin(), sameOp);
}

// With no cairo context emit() stores ops without rendering, and the identity start matrix makes
// the recording's device space the user space the caller begins in.
std::unique_ptr<Context> Context::makeRecording(Size size) {
    std::unique_ptr<Context> ctx(new Context(size, nullptr, {}));
    ctx->enableRecording();
    return ctx;
}

// Takes over `cr`, which the destructor drops; null is allowed for a context that paints nothing
// itself.
Context::Context(Size deviceSize, cairo_t* cr, AffineTransform initialCTM) : deviceSize_(deviceSize), cr_(cr) {
    state_.ctm = initialCTM;
}

Context::~Context() {
    if (cr_) cairo_destroy(cr_);
}

void Context::enableRecording() {
    if (!recording_) recording_ = std::make_unique<Recording>();
}

// The current path is not part of the saved state, so it survives restoreGState(). The clip is, as
// a shared pointer.
void Context::saveGState() { saved_.push_back(state_); }

void Context::restoreGState() {
    if (saved_.empty()) return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void Context::setStrokeColor(Color c) { state_.stroke = c; }
void Context::setFillColor(Color c) { state_.fill = c; }
void Context::setAlpha(double a) { state_.alpha = std::clamp(a, 0.0, 1.0); }

void Context::setLineDash(double phase, const double* lengths, size_t count) {
    state_.dash.phase = phase;
    state_.dash.lengths.assign(lengths, lengths + (lengths ? count : 0));
}

// Points are mapped when added, so a later change of the matrix does not move them. At a scale of
// 2, moveTo(3, 4) stores (6, 8), and pathCurrentPoint() maps that back to (3, 4) while the matrix
// stays the same.
void Context::moveTo(double x, double y) { path_.moveTo(state_.ctm.apply(Point{x, y})); }
void Context::addLineTo(double x, double y) { path_.addLineTo(state_.ctm.apply(Point{x, y})); }
void Context::addCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    const AffineTransform& t = state_.ctm;
    path_.addCurveTo(t.apply(Point{c1x, c1y}), t.apply(Point{c2x, c2y}), t.apply(Point{x, y}));
}

void Context::addRect(const Rect& r) {
    // Standardizing turns a negative width or height into a positive one with the origin moved.
    // The corners are mapped one by one, so a rotated matrix yields a tilted rectangle, not its
    // bounding box.
    const Rect s = r.standardized();
    moveTo(s.minX(), s.minY());
    addLineTo(s.maxX(), s.minY());
    addLineTo(s.maxX(), s.maxY());
    addLineTo(s.minX(), s.maxY());
    path_.closeSubpath();
}

void Context::addEllipseInRect(const Rect& r) {
    Path p;
    p.addEllipseInRect(r);
    addPath(p);
}

void Context::addArc(double x, double y, double radius, double a0, double a1, bool clockwise) {
    Path p;
    if (path_.hasCurrentPoint()) p.moveTo(pathCurrentPoint());
    p.addArc({x, y}, radius, a0, a1, clockwise);
    const Path mapped = p.transformed(state_.ctm);
    // Continue the current sub-path rather than opening a new one at the arc's start.
    for (const Path::Element& e : mapped.elements()) {
        // This first Move repeats the point path_ already stands on; adding it would split the
        // sub-path, and a later close would return to the wrong place. Without a current point the
        // Move is kept, since it opens the path.
        if (e.op == Path::Op::Move && path_.hasCurrentPoint() && &e == &mapped.elements().front()) continue;
        if (e.op == Path::Op::Move) path_.moveTo(e.p[0]);
        else if (e.op == Path::Op::Line) path_.addLineTo(e.p[0]);
        else if (e.op == Path::Op::Curve) path_.addCurveTo(e.p[0], e.p[1], e.p[2]);
    }
}

void Context::addPath(const Path& userPath) { path_.addPath(userPath, state_.ctm); }

void Context::addLines(const Point* points, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (i == 0) moveTo(points[i].x, points[i].y);
        else addLineTo(points[i].x, points[i].y);
    }
}

Point Context::pathCurrentPoint() const {
    return state_.ctm.invert().apply(path_.currentPoint());
}

namespace {
rec::ClipStep pathClip(Path path, FillRule rule) {
    rec::ClipStep s;
    s.path = std::move(path);
    s.rule = rule;
    return s;
}
}  // namespace

rec::Common Context::common() const {
    rec::Common c;
    c.ctm = state_.ctm;
    c.alpha = state_.alpha;
    c.blend = state_.blend;
    c.antialias = state_.antialias;
    // The stack is shared, not copied. pushClip() builds a new stack instead of changing this one,
    // so an op keeps the clip it was drawn under.
    c.clip = state_.clip;
    return c;
}

void Context::strokePath() { drawPath(PathDrawingMode::Stroke); }
void Context::fillPath() { drawPath(PathDrawingMode::Fill); }
void Context::eoFillPath() { drawPath(PathDrawingMode::EOFill); }

// Fills before stroking so that the line lies over the fill, and uses up the current path in every
// mode, with or without a recording.
void Context::drawPath(PathDrawingMode mode) {
    if (path_.isEmpty()) return;
    const bool strokes = mode == PathDrawingMode::Stroke || mode == PathDrawingMode::FillStroke ||
                         mode == PathDrawingMode::EOFillStroke;
    if (!recording_) {
        // Nothing keeps the primitive: it is painted straight from the state and the current path,
        // whose storage then serves the next path.
        if (cr_) {
            const rec::Common c = common();
            if (mode != PathDrawingMode::Stroke) {
                const FillRule rule = mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke
                                          ? FillRule::EvenOdd
                                          : FillRule::Winding;
                const rec::ClipStep* mask = beginPrimitive(c, false);
                // `!mask` is the reuse flag: under a mask beginPrimitive() has opened a level that
                // is dropped again, so nothing set there may be noted in applied_.
                fillNow(path_, rule, state_.fill, c.alpha, !mask);
                endPrimitive(c, mask, false);
            }
            if (strokes) {
                const rec::ClipStep* mask = beginPrimitive(c, false);
                strokeNow(path_, c.ctm, state_.lineWidth, state_.stroke, c.alpha, state_.dash, state_.cap, state_.join,
                          !mask);
                endPrimitive(c, mask, false);
            }
        }
        path_.clear();
        return;
    }
    if (mode != PathDrawingMode::Stroke) {
        auto f = withState<rec::Fill>();
        // The stroke below still needs the path when both are drawn, so it is moved only for a
        // plain fill.
        f.path = strokes ? path_ : std::move(path_);
        f.rule = (mode == PathDrawingMode::EOFill || mode == PathDrawingMode::EOFillStroke) ? FillRule::EvenOdd
                                                                                             : FillRule::Winding;
        f.color = state_.fill;
        emit(std::move(f));
    }
    if (strokes) {
        auto s = withState<rec::Stroke>();
        s.path = std::move(path_);
        s.width = state_.lineWidth;
        s.color = state_.stroke;
        s.dash = state_.dash;
        s.cap = state_.cap;
        s.join = state_.join;
        emit(std::move(s));
    }
    path_.clear();
}

void Context::strokeRect(const Rect& r) {
    // The caller's unfinished path is set aside and put back, since drawPath() clears path_.
    // fillRect, the ellipse calls and strokeLineSegments do the same.
    Path saved = std::exchange(path_, Path());
    addRect(r);
    strokePath();
    path_ = std::move(saved);
}

void Context::strokeRectWithWidth(const Rect& r, double width) {
    const double w = state_.lineWidth;
    state_.lineWidth = width;
    strokeRect(r);
    state_.lineWidth = w;
}

void Context::fillRect(const Rect& r) {
    Path saved = std::exchange(path_, Path());
    addRect(r);
    fillPath();
    path_ = std::move(saved);
}

void Context::fillEllipseInRect(const Rect& r) {
    Path saved = std::exchange(path_, Path());
    addEllipseInRect(r);
    fillPath();
    path_ = std::move(saved);
}

void Context::strokeEllipseInRect(const Rect& r) {
    Path saved = std::exchange(path_, Path());
    addEllipseInRect(r);
    strokePath();
    path_ = std::move(saved);
}

void Context::strokeLineSegments(const Point* points, size_t count) {
    Path saved = std::exchange(path_, Path());
    // Takes points in pairs: 5 points give the segments 0-1 and 2-3, and the last is ignored. They
    // go into one path and one stroke, so where translucent segments cross the colour is laid down
    // once.
    for (size_t i = 0; i + 1 < count; i += 2) {
        moveTo(points[i].x, points[i].y);
        addLineTo(points[i + 1].x, points[i + 1].y);
    }
    strokePath();
    path_ = std::move(saved);
}

void Context::clearRect(const Rect& r) {
    auto c = withState<rec::ClearRect>();
    c.rect = r;
    emit(std::move(c));
}

void Context::pushClip(rec::ClipStep step) {
    // A new stack is built for each step because ops and saved states may still point to the old
    // one. Nothing is told to cairo here; useClip() does that when the next primitive is rendered.
    auto stack = std::make_shared<rec::ClipStack>(state_.clip ? *state_.clip : rec::ClipStack{});
    stack->push_back(step);
    state_.clip = std::move(stack);
    // paint() ignores this entry, as the ops it paints carry their own clip stacks.
    if (recording_) recording_->add(rec::Clip{std::move(step)});
}

void Context::clip() {
    pushClip(pathClip(path_, FillRule::Winding));
    path_.clear();
}

void Context::eoClip() {
    pushClip(pathClip(path_, FillRule::EvenOdd));
    path_.clear();
}

void Context::clipToRect(const Rect& r) {
    Path p;
    p.addRect(r);
    pushClip(pathClip(p.transformed(state_.ctm), FillRule::Winding));
}

void Context::clipToMask(const Rect& r, const Image& mask) {
    rec::ClipStep step;
    step.isMask = true;
    step.mask = mask;
    step.rect = r;
    step.ctm = state_.ctm;
    // The mask also bounds the drawing to its rectangle.
    Path p;
    p.addRect(r);
    // rect and ctm place the mask image, while this device-space path is what useClip() clips to.
    step.path = p.transformed(state_.ctm);
    pushClip(std::move(step));
}

std::optional<Rect> Context::deviceClipBox() const {
    Rect box(0, 0, deviceSize_.width, deviceSize_.height);
    if (state_.clip)
        for (const rec::ClipStep& s : *state_.clip) {
            // With a mask in the stack there is no box, and replay() then paints the ops without
            // skipping.
            if (s.isMask) return std::nullopt;
            box = box.intersection(s.path.boundingBox());
        }
    if (box.isNull()) return Rect(0, 0, 0, 0);
    return box;
}

// The same intersection as deviceClipBox(), but with mask steps counted by their rectangle and the
// result given in the current user space.
Rect Context::clipBoundingBox() const {
    Rect box(0, 0, deviceSize_.width, deviceSize_.height);
    if (state_.clip)
        for (const rec::ClipStep& s : *state_.clip) box = box.intersection(s.path.boundingBox());
    if (box.isNull()) return Rect(0, 0, 0, 0);
    return state_.ctm.invert().apply(box);
}

// No shape is given: the gradient covers the whole current clip, so callers clip first to bound
// it.
void Context::drawLinearGradient(const Gradient& g, Point start, Point end) {
    auto f = withState<rec::GradientFill>();
    f.gradient = g;
    f.start = start;
    f.end = end;
    emit(std::move(f));
}

void Context::drawImage(const Rect& r, const Image& image) {
    // A degenerate rectangle would scale by zero, which leaves cairo in an error state that ends
    // every later drawing of the context.
    if (image.isEmpty() || !(r.size.width > 0) || !(r.size.height > 0)) return;
    auto d = withState<rec::ImageDraw>();
    d.rect = r;
    d.image = image;
    emit(std::move(d));
}

void Context::drawImageUpright(const Rect& r, const Image& image) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (image.isEmpty() || !(r.size.width > 0) || !(r.size.height > 0)) return;
    auto d = withState<rec::ImageDraw>();
    d.rect = r;
    d.image = image;
    d.upright = true;
    emit(std::move(d));
}

void Context::drawDeviceImage(int x, int y, const Image& image) {
    if (image.isEmpty()) return;
    auto d = withState<rec::ImageDraw>();
    // x and y are pixels: the state's matrix and alpha are left out, but its clip and blend mode
    // still apply. When the op is replayed, the target's matrix and alpha come in through paint().
    d.ctm = AffineTransform();
    d.alpha = 1;
    d.rect = Rect(x, y, image.width(), image.height());
    d.image = image;
    d.upright = true;
    emit(std::move(d));
}

void Context::translateCTM(double tx, double ty) { state_.ctm = state_.ctm.translate(tx, ty); }
void Context::scaleCTM(double sx, double sy) { state_.ctm = state_.ctm.scale(sx, sy); }
void Context::rotateCTM(double radians) { state_.ctm = state_.ctm.rotate(radians); }
// `t` acts before the existing matrix. After a scale of 2, adding a shift by (5, 0) takes (1, 1)
// to (6, 1) and then to (12, 2).
void Context::concatCTM(const AffineTransform& t) { state_.ctm = t.concat(state_.ctm); }

void Context::drawText(std::string_view text, const Rect& r, const Font& font, TextAlignment alignment,
                       LineBreak mode, int maxLines) {
    if (text.empty()) return;
    auto t = withState<rec::Text>();
    t.text = std::string(text);
    t.rect = r;
    t.font = font;
    t.color = state_.fill;
    t.alignment = alignment;
    t.lineBreak = mode;
    t.maxLines = maxLines;
    emit(std::move(t));
}

void Context::drawText(std::string_view text, Point p, const Font& font) {
    if (text.empty()) return;
    auto t = withState<rec::Text>();
    t.text = std::string(text);
    t.rect = Rect(p, Size{});
    // render() reads this flag to leave out alignment and the dropping of lines that do not fit.
    // `p` is the top left of the first line, not its baseline, as render() adds the ascent.
    t.atPoint = true;
    t.font = font;
    t.color = state_.fill;
    emit(std::move(t));
}

void Context::paint(const rec::Op& op, const AffineTransform& base) {
    // Re-express the primitive in this context's device space, inside this context's clip and alpha.
    auto adapt = [&](rec::Common& c) {
        c.ctm = c.ctm.concat(base);
        // This context's steps come first and the op's own follow, mapped by `base`. The order
        // matters for masks: beginPrimitive() applies the last one that is not empty.
        auto stack = std::make_shared<rec::ClipStack>(state_.clip ? *state_.clip : rec::ClipStack{});
        if (c.clip)
            for (const rec::ClipStep& s : *c.clip) stack->push_back(transformed(s, base));
        // A stack without steps is stored as null, the form useClip() takes for no clip.
        c.clip = stack->empty() ? nullptr : std::shared_ptr<const rec::ClipStack>(std::move(stack));
        // Alphas multiply: an op at 0.5 replayed in a context at 0.5 paints at 0.25.
        c.alpha *= state_.alpha;
    };
    // The op belongs to the recording, which may be replayed again, so a copy is changed.
    rec::Op copy = op;
    std::visit(Overloaded{
                   [&](rec::Stroke& s) { adapt(s); s.path = s.path.transformed(base); },
                   [&](rec::Fill& f) { adapt(f); f.path = f.path.transformed(base); },
                   [&](rec::Clip&) {},
                   [&](auto& other) { adapt(other); },
               },
               copy);
    if (std::holds_alternative<rec::Clip>(copy)) return;
    emit(std::move(copy));
}

void Context::emit(rec::Op op) {
    // Rendering comes first because add() is handed the op by move.
    if (cr_) render(op);
    if (recording_) recording_->add(std::move(op));
}

namespace {

// paint() builds a new stack for each op, so equal clips behind different pointers have to be
// found by content. Matrix and rectangle matter for masks alone, since useClip() reads just the
// path and rule of a step.
bool sameClip(const rec::ClipStack* a, const rec::ClipStack* b) {
    if (a == b) return true;
    if (!a || !b || a->size() != b->size()) return false;
    for (size_t i = 0; i < a->size(); ++i) {
        const rec::ClipStep& x = (*a)[i];
        const rec::ClipStep& y = (*b)[i];
        if (x.isMask != y.isMask || x.rule != y.rule || !(x.path == y.path)) return false;
        if (x.isMask && (!x.mask.sameAs(y.mask) || x.rect != y.rect || !(x.ctm == y.ctm))) return false;
    }
    return true;
}

}  // namespace

void Context::useClip(const std::shared_ptr<const rec::ClipStack>& clip) {
    cairo_t* cr = cr_;
    // Every primitive paints as if alone, from the context's untouched state plus its clip. A
    // cairo_save level holds the clip for as long as consecutive primitives share it: building and
    // dropping that level per primitive cost a repaint more than its anti-aliased lines.
    if (clipLevel_ && sameClip(appliedClip_.get(), clip.get())) return;
    // Restoring drops the old clip together with the settings made in that level. The new level
    // starts from the untouched state, which is why applied_ is cleared below: a value remembered
    // from the old level would suppress a call that cairo now needs.
    if (clipLevel_) cairo_restore(cr);
    cairo_save(cr);
    clipLevel_ = true;
    appliedClip_ = clip;
    applied_ = Applied();
    if (!clip) return;
    for (const rec::ClipStep& s : *clip) {
        // Each cairo_clip() intersects with the steps before it and uses up the path. A mask step
        // clips to its rectangle here; its pixels come in later, in endPrimitive().
        setDevicePath(cr, s.path);
        cairo_set_fill_rule(cr, s.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
    }
}

void Context::strokeNow(const Path& path, const AffineTransform& ctm, double width, Color color, double alpha,
                        const Dash& dash, LineCap cap, LineJoin join, bool reuse) {
    cairo_t* cr = cr_;
    Applied& a = applied_;
    once(reuse, a.matrix, AffineTransform(), [&] { cairo_identity_matrix(cr); });
    appendPath(cr, path);
    once(reuse, a.matrix, ctm, [&] { setMatrix(cr, ctm); });
    once(reuse, a.width, width, [&] { cairo_set_line_width(cr, width); });
    // The casts here and for the join need LineCap and LineJoin to number their values as cairo
    // does.
    once(reuse, a.cap, cap, [&] { cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(cap)); });
    once(reuse, a.join, join, [&] { cairo_set_line_join(cr, static_cast<cairo_line_join_t>(join)); });
    once(reuse, a.dash, dash, [&] {
        cairo_set_dash(cr, dash.lengths.data(), static_cast<int>(dash.lengths.size()), dash.phase);
    });
    // The remembered colour has the alpha folded in, so a change of either one sets the source
    // again.
    once(reuse, a.source, Color{color.r, color.g, color.b, color.a * alpha}, [&] { setSource(cr, color, alpha); });
    cairo_stroke(cr);
}

void Context::fillNow(const Path& path, FillRule rule, Color color, double alpha, bool reuse) {
    cairo_t* cr = cr_;
    once(reuse, applied_.matrix, AffineTransform(), [&] { cairo_identity_matrix(cr); });
    appendPath(cr, path);
    // Set on each call: useClip() leaves the rule of its last step behind, and applied_ is not
    // told of it.
    cairo_set_fill_rule(cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    once(reuse, applied_.source, Color{color.r, color.g, color.b, color.a * alpha}, [&] { setSource(cr, color, alpha); });
    cairo_fill(cr);
}

// Prepares cairo for one primitive and returns the mask to apply at the end, or null. Each call
// needs an endPrimitive() with the same `ownLevel` and the returned mask, or saves and restores
// fall out of step. With neither a mask nor `ownLevel`, settings go into the shared clip level and
// are remembered.
const rec::ClipStep* Context::beginPrimitive(const rec::Common& c, bool ownLevel) {
    cairo_t* cr = cr_;
    // Comes before the save below: it may restore and reopen the clip level, which must not happen
    // inside a nested one.
    useClip(c.clip);
    const rec::ClipStep* mask = nullptr;
    if (c.clip)
        for (const rec::ClipStep& s : *c.clip)
            if (s.isMask && !s.mask.isEmpty()) mask = &s;   // the innermost mask is applied
    const bool reuse = !ownLevel && !mask;
    if (!reuse) cairo_save(cr);
    once(reuse, applied_.antialias, c.antialias,
         [&] { cairo_set_antialias(cr, c.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE); });
    // The primitive is drawn with source-over into a temporary group; its real blend mode is used
    // once, when endPrimitive() puts the masked group on the target.
    if (mask) cairo_push_group(cr);
    once(reuse, applied_.blend, mask ? BlendMode::Normal : c.blend,
         [&] { cairo_set_operator(cr, mask ? CAIRO_OPERATOR_OVER : toCairo(c.blend)); });
    return mask;
}

void Context::endPrimitive(const rec::Common& c, const rec::ClipStep* mask, bool ownLevel) {
    cairo_t* cr = cr_;
    if (mask) {
        // Popping the group also brings back the state from before the push, so the operator and
        // matrix are set after it. The source keeps the matrix it was set under, so the mask's
        // placement does not shift it.
        cairo_pop_group_to_source(cr);
        cairo_set_operator(cr, toCairo(c.blend));
        setMatrix(cr, imagePlacement(mask->rect, mask->mask, false).concat(mask->ctm));
        cairo_surface_t* s = surfaceOf(mask->mask);
        cairo_mask_surface(cr, s, 0, 0);
        cairo_surface_destroy(s);
    }
    if (ownLevel || mask) cairo_restore(cr);
}

void Context::render(const rec::Op& op) {
    cairo_t* cr = cr_;
    // Strokes, fills, gradients and clears set everything they paint with, so what they leave
    // behind changes no later primitive. Images clip and text hands the context to pango: those
    // undo their changes themselves, as a mask's group does.
    std::visit(Overloaded{
                   [&](const rec::Stroke& s) {
                       const rec::ClipStep* mask = beginPrimitive(s, false);
                       strokeNow(s.path, s.ctm, s.width, s.color, s.alpha, s.dash, s.cap, s.join, !mask);
                       endPrimitive(s, mask, false);
                   },
                   [&](const rec::Fill& f) {
                       const rec::ClipStep* mask = beginPrimitive(f, false);
                       fillNow(f.path, f.rule, f.color, f.alpha, !mask);
                       endPrimitive(f, mask, false);
                   },
                   [&](const rec::GradientFill& g) {
                       const rec::ClipStep* mask = beginPrimitive(g, false);
                       setMatrix(cr, g.ctm);
                       cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
                       const size_t n = g.gradient.colors.size();
                       for (size_t i = 0; i < n; ++i) {
                           // Missing locations are spread evenly: three colours without any sit at
                           // 0, 0.5 and 1, and a single colour at 0, which also avoids dividing by
                           // zero.
                           const double at = i < g.gradient.locations.size() ? g.gradient.locations[i]
                                             : n > 1 ? static_cast<double>(i) / (n - 1) : 0;
                           const Color& col = g.gradient.colors[i];
                           cairo_pattern_add_color_stop_rgba(p, at, col.r, col.g, col.b, col.a * g.alpha);
                       }
                       cairo_set_source(cr, p);
                       // Paints the whole clip; beyond the two end points the end colours
                       // continue, cairo's default for gradients.
                       cairo_paint(cr);
                       cairo_pattern_destroy(p);
                       endPrimitive(g, mask, false);
                       if (!mask) {
                           // The matrix and source were set without once(), so they are forgotten
                           // here. After a mask the restore has already undone them, and applied_
                           // is still right.
                           applied_.matrix.reset();
                           applied_.source.reset();
                       }
                   },
                   [&](const rec::ImageDraw& d) {
                       const rec::ClipStep* mask = beginPrimitive(d, true);
                       setMatrix(cr, imagePlacement(d.rect, d.image, d.upright).concat(d.ctm));
                       cairo_surface_t* s = surfaceOf(d.image);
                       cairo_set_source_surface(cr, s, 0, 0);
                       cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
                       // Painting covers the whole clip, so without this clip to the image an
                       // operator such as SOURCE or IN would also change what lies around it.
                       cairo_rectangle(cr, 0, 0, d.image.width(), d.image.height());
                       cairo_clip(cr);
                       cairo_paint_with_alpha(cr, d.alpha);
                       cairo_surface_destroy(s);
                       endPrimitive(d, mask, true);
                   },
                   [&](const rec::Text& t) {
                       const rec::ClipStep* mask = beginPrimitive(t, true);
                       setMatrix(cr, t.ctm);
                       setSource(cr, t.color, t.alpha);
                       const FontMetrics& m = metrics();
                       const double width = t.atPoint ? 0 : t.rect.width();
                       const std::vector<TextLine> lines = m.layout(t.text, t.font, width, t.lineBreak, t.maxLines);
                       const double lh = m.lineHeight(t.font), ascent = m.ascent(t.font);
                       for (size_t i = 0; i < lines.size(); ++i) {
                           const double top = t.rect.y() + lh * static_cast<double>(i);
                           // The first line is drawn even when it does not fit. In a rectangle
                           // from 0 with height 40 and lines of 18, the second ends at 36 and is
                           // drawn; the third would end at 54, past 40.5, and stops the loop. A
                           // height of 0 sets no limit.
                           if (!t.atPoint && i > 0 && t.rect.height() > 0 && top + lh > t.rect.maxY() + 0.5) break;
                           double x = t.rect.x();
                           // A 60-wide line in a width of 100 moves right by 20 when centred and
                           // by 40 when right-aligned.
                           if (!t.atPoint && t.alignment == TextAlignment::Center) x += (width - lines[i].width) / 2;
                           if (!t.atPoint && t.alignment == TextAlignment::Right) x += width - lines[i].width;
                           detail::pangoShowLine(cr, lines[i].text, t.font, x, top + ascent);
                       }
                       endPrimitive(t, mask, true);
                   },
                   [&](const rec::ClearRect& r) {
                       const rec::ClipStep* mask = beginPrimitive(r, false);
                       setMatrix(cr, r.ctm);
                       cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
                       cairo_rectangle(cr, r.rect.x(), r.rect.y(), r.rect.width(), r.rect.height());
                       cairo_fill(cr);
                       endPrimitive(r, mask, false);
                       if (!mask) {
                           // The matrix and operator were changed directly, so applied_ must not
                           // claim to know them; the source was not touched.
                           applied_.matrix.reset();
                           applied_.blend.reset();
                       }
                   },
                   [&](const rec::Clip&) {},
               },
               op);
}

namespace {

cairo_t* makeBitmap(int w, int h) {
    // At least 1x1, so an empty size still gives a surface that can be drawn on; width_ and
    // height_ keep the true 0.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);   // the cairo context keeps it
    return cr;
}

// Rounds halves away from zero: 101 points at 1.5 is 151.5 and gives 152. Negative sizes give 0.
int pixels(int points, double scale) { return std::max(0, static_cast<int>(std::lround(points * scale))); }

// A context over `storage`, which is first sized to the pixels. Moving the vector afterwards keeps
// its buffer where cairo was told it is.
cairo_t* makeBitmapOver(std::vector<uint32_t>& storage, int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    storage.resize(static_cast<size_t>(w) * h);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(storage.data()),
                                                            CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);
    return cr;
}

}  // namespace

// Unflipped, y runs upward: 100 points at scale 2 map y 0 to device y 200, the bottom edge, and y
// 100 to 0. Flipped, the origin is the top left and y runs down. The base class gets its size in
// pixels, not points.
BitmapContext::BitmapContext(int w, int h, double scale, bool flipped)
    : Context(Size{static_cast<double>(pixels(w, scale)), static_cast<double>(pixels(h, scale))},
              makeBitmap(pixels(w, scale), pixels(h, scale)),
              flipped ? AffineTransform::makeScale(scale, scale)
                      : AffineTransform{scale, 0, 0, -scale, 0, static_cast<double>(pixels(h, scale))}),
      width_(pixels(w, scale)),
      height_(pixels(h, scale)) {}

// Points equal pixels here. The base class is built first, so makeBitmapOver() sizes the parameter
// and gives cairo its buffer before the move into storage_; a copy there would leave cairo with a
// buffer that goes away.
BitmapContext::BitmapContext(int w, int h, std::vector<uint32_t> storage)
    : Context(Size{static_cast<double>(std::max(w, 0)), static_cast<double>(std::max(h, 0))},
              makeBitmapOver(storage, w, h), AffineTransform()),
      width_(std::max(w, 0)),
      height_(std::max(h, 0)),
      storage_(std::move(storage)) {}

BitmapContext::~BitmapContext() {
    // The surface may point into storage_, which goes before the base class lets cairo go.
    cairo_surface_finish(cairo_get_target(cairo()));
}

Image BitmapContext::takeImage(std::string name) {
    // A context without storage of its own answers with a copy. After an earlier take, makeImage()
    // finds no data and gives an empty image.
    if (storage_.empty()) return makeImage(std::move(name));
    cairo_surface_t* s = cairo_get_target(cairo());
    cairo_surface_flush(s);
    // A finished surface refuses further drawing, so the picture's pixels never change under it.
    cairo_surface_finish(s);
    if (width_ == 0 || height_ == 0) return Image();
    return Image(width_, height_, std::move(storage_), std::move(name));
}

Image BitmapContext::makeImage(std::string name) const {
    cairo_surface_t* s = cairo_get_target(cairo());
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (!data) return Image();   // the pixels were taken
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> px(static_cast<size_t>(width_) * height_);
    // Rows are copied one at a time, because cairo's stride may be wider than width * 4.
    for (int y = 0; y < height_; ++y)
        std::memcpy(&px[static_cast<size_t>(y) * width_], data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width_) * 4);
    return Image(width_, height_, std::move(px), std::move(name));
}

}  // namespace cg
