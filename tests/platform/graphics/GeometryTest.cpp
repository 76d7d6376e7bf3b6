/*
 * Checks rectangles, affine transforms and paths against small figures worked out by hand.
 * Rectangle results are compared exactly, while rotations, inverses and arcs get a tolerance
 * because their arithmetic rounds. Paths are judged by their points and bounding boxes, not by
 * drawing them.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"

namespace cg {
namespace {

TEST(Geometry, RectOperationsFollowCoreGraphics) {
    const Rect r(10, 20, 100, 50);
    // A negative size moves the origin to the opposite corner: 110 - 100 = 10 and 70 - 50 = 20.
    EXPECT_EQ(Rect(110, 70, -100, -50).standardized(), r);
    EXPECT_EQ(r.insetBy(0.5, 0.5), Rect(10.5, 20.5, 99, 49));
    // Taking 60 from both sides leaves 100 - 120 = -20, which must give the null rectangle, not
    // one of negative width.
    EXPECT_TRUE(r.insetBy(60, 0).isNull());
    EXPECT_EQ(r.offsetBy(-10, 5), Rect(0, 25, 100, 50));
    EXPECT_EQ(r.intersection(Rect(50, 0, 100, 30)), Rect(50, 20, 60, 10));
    EXPECT_TRUE(r.intersection(Rect(500, 500, 1, 1)).isNull());
    EXPECT_EQ(r.unionWith(Rect(0, 0, 5, 5)), Rect(0, 0, 110, 70));
    EXPECT_EQ(r.unionWith(Rect::null()), r);
    // The origin rounds down and the far edges round up: 0.5 + 1.1 = 1.6 becomes 2, and 0.2 + 1.9
    // = 2.1 becomes 3.
    EXPECT_EQ(Rect(0.5, 0.2, 1.1, 1.9).integral(), Rect(0, 0, 2, 3));
}

TEST(Geometry, ContainsIsHalfOpen) {
    const Rect r(0, 0, 10, 10);
    struct Case { Point p; bool in; } cases[] = {
        {{0, 0}, true}, {{9.999, 9.999}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.001, 5}, false}};
    for (const Case& c : cases) EXPECT_EQ(r.contains(c.p), c.in) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(Rect(0, 0, 0, 10).contains(Point{0, 0}));
}

TEST(Geometry, TransformsComposeInCoreGraphicsOrder) {
    // translate then scale: the scale applies to the point first.
    const AffineTransform t = AffineTransform::makeTranslation(10, 0).scale(2, 2);
    // 1 * 2 + 10 = 12 across and 1 * 2 = 2 down; the other order would give 22 across.
    EXPECT_EQ(t.apply(Point{1, 1}), (Point{12, 2}));
    const AffineTransform inv = t.invert();
    const Point back = inv.apply(Point{12, 2});
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // A quarter turn takes (x, y) to (-y, x), so x runs from -20 to 0 and the sides swap.
    const Rect box = AffineTransform::makeRotation(std::numbers::pi / 2).apply(Rect(0, 0, 10, 20));
    EXPECT_NEAR(box.x(), -20, 1e-9);
    EXPECT_NEAR(box.width(), 20, 1e-9);
    EXPECT_NEAR(box.height(), 10, 1e-9);
    EXPECT_EQ(f32(0.1), static_cast<double>(0.1f));
}

TEST(Path, ArcSweepsByTheClockwiseFlag) {
    Path ccw, cw;
    ccw.addArc({0, 0}, 10, 0, std::numbers::pi / 2, false);
    cw.addArc({0, 0}, 10, 0, std::numbers::pi / 2, true);
    // A quarter one way, three quarters the other.
    EXPECT_EQ(ccw.points().size(), 2u);
    // The start counts once and each quarter adds its end: 1 + 1 = 2 above, 1 + 3 = 4 here.
    EXPECT_EQ(cw.points().size(), 4u);
    EXPECT_NEAR(ccw.points().back().y, 10, 1e-9);
    EXPECT_NEAR(cw.points().back().y, 10, 1e-9);
    EXPECT_NEAR(cw.boundingBox().minY(), -10.0, 0.01);
    EXPECT_GE(ccw.boundingBox().minY(), -1e-9);
}

TEST(Path, EllipseAndRectBounds) {
    Path p;
    p.addEllipseInRect(Rect(2, 2, 4, 4));
    EXPECT_TRUE(p.boundingBox() == Rect(2, 2, 4, 4));
    // The negative width spans x from 5 to 10. Joined with the ellipse's 2 to 6, the box runs from
    // 2 to 10 across and 2 to 15 down.
    p.addRect(Rect(10, 10, -5, 5));
    EXPECT_EQ(p.boundingBox(), Rect(2, 2, 8, 13));
    Path q = p;
    EXPECT_TRUE(p.nearlyEquals(q.transformed(AffineTransform::makeTranslation(1e-9, 0))));
    EXPECT_FALSE(p.nearlyEquals(q.transformed(AffineTransform::makeTranslation(1e-3, 0))));
}

}  // namespace
}  // namespace cg
