/*
 * Builds a path as a list of elements and answers questions about its shape. Everything is
 * appended through the move, line, curve and close steps, which also maintain the current point
 * and the sub-path's start; rectangles, ellipses, arcs and copied paths are replayed through those
 * same steps. A line or curve without a current point first produces a move, so a non-empty list
 * begins with a Move.
 */
#include "platform/graphics/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cg {

void Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p, {}, {}}});
    current_ = start_ = p;
    hasCurrent_ = true;
}

void Path::addLineTo(Point p) {
    if (!hasCurrent_) {
        moveTo(p);
        return;
    }
    elements_.push_back({Op::Line, {p, {}, {}}});
    current_ = p;
}

void Path::addCurveTo(Point c1, Point c2, Point end) {
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({Op::Curve, {c1, c2, end}});
    current_ = end;
}

void Path::addRect(const Rect& r0) {
    const Rect r = r0.standardized();
    moveTo({r.minX(), r.minY()});
    addLineTo({r.maxX(), r.minY()});
    addLineTo({r.maxX(), r.maxY()});
    addLineTo({r.minX(), r.maxY()});
    closeSubpath();
}

void Path::addEllipseInRect(const Rect& r0) {
    const Rect r = r0.standardized();
    // Four cubic quarter arcs; the constant makes each one meet the circle at its middle.
    constexpr double k = 0.5522847498307936;
    const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    moveTo({cx + rx, cy});
    addCurveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    addCurveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    addCurveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    addCurveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    closeSubpath();
}

// The sweep is brought into one turn in the requested direction, then cut into equal pieces of at
// most a quarter turn, one cubic each. From 0 to -pi/2 with `clockwise` false, the sweep -pi/2
// becomes 3*pi/2 and gives three curves.
void Path::addArc(Point c, double radius, double a0, double a1, bool clockwise) {
    const double twoPi = 2 * std::numbers::pi;
    // Angles grow toward +y; with the CoreGraphics flag set the sweep runs toward decreasing angles.
    double sweep = a1 - a0;
    if (clockwise) {
        if (sweep <= -twoPi) sweep = -twoPi;
        else if ((sweep = std::fmod(sweep, twoPi)) > 0) sweep -= twoPi;
    } else {
        if (sweep >= twoPi) sweep = twoPi;
        else if ((sweep = std::fmod(sweep, twoPi)) < 0) sweep += twoPi;
    }
    const Point start{c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    if (hasCurrent_) addLineTo(start); else moveTo(start);
    // The small subtraction keeps rounding from turning an exact multiple of a quarter into an
    // extra piece; the minimum of one keeps the division below defined when the sweep is zero.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Handle length per unit of radius for an arc of this step; a quarter turn gives 4/3 *
    // tan(pi/8), about 0.5523, the same value the ellipse uses.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    for (int i = 0; i < pieces; ++i) {
        const double b = a + step;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        addCurveTo({c.x + radius * (ca - k * sa), c.y + radius * (sa + k * ca)},
                   {c.x + radius * (cb + k * sb), c.y + radius * (sb - k * cb)},
                   {c.x + radius * cb, c.y + radius * sb});
        a = b;
    }
}

void Path::closeSubpath() {
    if (!hasCurrent_) return;
    elements_.push_back({Op::Close, {}});
    // The current point stays valid after a close, so a following line begins at the sub-path's
    // start without a new Move.
    current_ = start_;
}

void Path::addPath(const Path& other, const AffineTransform& t) {
    for (const Element& e : other.elements_) {
        switch (e.op) {
        case Op::Move: moveTo(t.apply(e.p[0])); break;
        case Op::Line: addLineTo(t.apply(e.p[0])); break;
        // An affine map of a cubic is the cubic through its mapped points, so transforming the
        // control points is exact.
        case Op::Curve: addCurveTo(t.apply(e.p[0]), t.apply(e.p[1]), t.apply(e.p[2])); break;
        case Op::Close: closeSubpath(); break;
        }
    }
}

Rect Path::boundingBox() const {
    Rect box = Rect::null();
    for (const Element& e : elements_) {
        // A Close carries only default points, which are not part of the outline and must not
        // widen the box.
        const int n = e.op == Op::Curve ? 3 : e.op == Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) box = box.unionWith(Rect(e.p[i], Size{}));
    }
    return box;
}

Path Path::transformed(const AffineTransform& t) const {
    Path out;
    out.addPath(*this, t);
    return out;
}

std::vector<Point> Path::points() const {
    std::vector<Point> out;
    for (const Element& e : elements_) {
        if (e.op == Op::Move || e.op == Op::Line) out.push_back(e.p[0]);
        else if (e.op == Op::Curve) out.push_back(e.p[2]);
    }
    return out;
}

bool Path::nearlyEquals(const Path& other, double tol) const {
    if (elements_.size() != other.elements_.size()) return false;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const Element &x = elements_[i], &y = other.elements_[i];
        if (x.op != y.op) return false;
        // All three slots can be compared whatever the op, since the unused ones hold the default
        // point from when the element was added.
        for (int k = 0; k < 3; ++k)
            if (std::fabs(x.p[k].x - y.p[k].x) > tol || std::fabs(x.p[k].y - y.p[k].y) > tol) return false;
    }
    return true;
}

}  // namespace cg
