/*
 * Implements rectangle set operations and affine transforms on plain values. The rectangle
 * functions deal with null first, because arithmetic on its infinite origin means nothing, and
 * then work on the min and max edges, so negative sizes give the same result as their standardised
 * form. AffineTransform::apply builds on the same edges.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <limits>

namespace cg {

// The infinite origin is what isNull looks for; the zero size alone would only make it empty.
Rect Rect::null() {
    const double inf = std::numeric_limits<double>::infinity();
    return Rect(inf, inf, 0, 0);
}

// (10, 0, -4, 5) becomes (6, 0, 4, 5).
Rect Rect::standardized() const {
    if (isNull()) return *this;
    return Rect(minX(), minY(), std::fabs(size.width), std::fabs(size.height));
}

// Negative amounts grow the rectangle. A width of 10 inset by 5 leaves a zero-width rectangle,
// which is kept; inset by 6 it would be -2, which gives null.
Rect Rect::insetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (isNull()) return *this;
    Rect r = standardized();
    r.origin.x += dx;
    r.origin.y += dy;
    return r;
}

// Touching edges still meet: x 0..10 and 10..20 give zero width at 10, not null, so intersects()
// is true for them.
Rect Rect::intersection(const Rect& other) const {
    if (isNull() || other.isNull()) return null();
    const double x0 = std::max(minX(), other.minX()), x1 = std::min(maxX(), other.maxX());
    const double y0 = std::max(minY(), other.minY()), y1 = std::min(maxY(), other.maxY());
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::unionWith(const Rect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const double x0 = std::min(minX(), other.minX()), x1 = std::max(maxX(), other.maxX());
    const double y0 = std::min(minY(), other.minY()), y1 = std::max(maxY(), other.maxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The far edge is rounded, not the size: x 0.5 with width 1.2 covers 0.5..1.7 and becomes 0..2.
Rect Rect::integral() const {
    if (isNull()) return *this;
    const double x0 = std::floor(minX()), y0 = std::floor(minY());
    return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
}

bool Rect::contains(Point p) const {
    if (isEmpty()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

// Maximum edges count as inside here, unlike for a point, so a non-empty rectangle contains
// itself.
bool Rect::contains(const Rect& r) const {
    if (isEmpty() || r.isNull()) return false;
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

AffineTransform AffineTransform::makeRotation(double radians) {
    const double s = std::sin(radians), c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

// Order matters: a translation by 10 followed by a scale of 2 has tx = 20, the reverse has tx =
// 10.
AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return {a * o.a + b * o.c,           a * o.b + b * o.d,
            c * o.a + d * o.c,           c * o.b + d * o.d,
            tx * o.a + ty * o.c + o.tx,  tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::invert() const {
    const double det = a * d - b * c;
    if (det == 0) return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// All four corners are needed since rotation can make any of them the extreme: a quarter turn
// takes (0, 0, 2, 1) to about (-1, 0, 1, 2).
Rect AffineTransform::apply(const Rect& r) const {
    if (r.isNull()) return r;
    const Rect s = r.standardized();
    const Point p[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                        apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace cg
