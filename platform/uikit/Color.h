// UIColor: an RGBA colour in device RGB (doubles), compared exactly.
#pragma once

#include "platform/graphics/Color.h"

namespace ui {

class Color {
public:
    constexpr Color() = default;   // black
    // Components are stored as given, with no clamping to 0..1, and cgColor() hands them on
    // unchanged.
    constexpr Color(double r, double g, double b, double a = 1) : r_(r), g_(g), b_(b), a_(a) {}
    constexpr explicit Color(const cg::Color& c) : r_(c.r), g_(c.g), b_(c.b), a_(c.a) {}
    // Sets the three channels alike, so white(0.5) equals gray(). The overload without arguments
    // is the fixed opaque white.
    static constexpr Color white(double w, double a = 1) { return {w, w, w, a}; }   // colorWithWhite:alpha:

    static constexpr Color black() { return {0, 0, 0}; }
    static constexpr Color white() { return {1, 1, 1}; }
    static constexpr Color red() { return {1, 0, 0}; }
    static constexpr Color green() { return {0, 1, 0}; }
    static constexpr Color blue() { return {0, 0, 1}; }
    static constexpr Color yellow() { return {1, 1, 0}; }
    static constexpr Color gray() { return {0.5, 0.5, 0.5}; }
    // The 1.0 keeps the division in floating point; 1 / 3 in integers would be 0 and give black.
    static constexpr Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3}; }
    static constexpr Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3}; }
    // Black with zero alpha. Since equality compares all four components, it differs from
    // white().withAlphaComponent(0), though neither would show.
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    constexpr double r() const { return r_; }
    constexpr double g() const { return g_; }
    constexpr double b() const { return b_; }
    constexpr double alpha() const { return a_; }
    constexpr Color withAlphaComponent(double a) const { return {r_, g_, b_, a}; }
    constexpr cg::Color cgColor() const { return {r_, g_, b_, a_}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;

private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
};

}  // namespace ui
