// CGMutablePath: a sequence of sub-paths made of lines and cubic curves. Rectangles, ellipses and
// arcs are stored as the lines and curves they stand for, so a recorded path and a rasterised one
// are the same thing.
#pragma once

#include <vector>

#include "platform/graphics/Geometry.h"

namespace cg {

class Path {
public:
    enum class Op : unsigned char { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3];   // Move/Line: p[0]; Curve: control points p[0], p[1], end p[2]
        friend bool operator==(const Element&, const Element&) = default;
    };

    void moveTo(Point p);
    void addLineTo(Point p);   // without a current point it starts a sub-path there
    void addCurveTo(Point c1, Point c2, Point end);
    void addRect(const Rect& r);
    void addEllipseInRect(const Rect& r);
    // CGPathAddArc: a line from the current point to the arc's start, then the arc. Angles grow
    // toward +y; `clockwise` sweeps toward decreasing angles, as the CoreGraphics flag does.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void closeSubpath();
    void addPath(const Path& other, const AffineTransform& t = {});

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    Point currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }
    Rect boundingBox() const;   // of every point, control points included; null when empty
    Path transformed(const AffineTransform& t) const;
    // Points of the elements in order (control points skipped): the handy view for assertions.
    std::vector<Point> points() const;
    // Equal within `tolerance` per coordinate.
    bool nearlyEquals(const Path& other, double tolerance = 1e-6) const;
    // Keeps the storage: a context's current path is cleared after every stroke.
    void clear() {
        elements_.clear();
        current_ = start_ = Point();
        hasCurrent_ = false;
    }

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<Element> elements_;
    Point current_, start_;
    bool hasCurrent_ = false;
};

}  // namespace cg
