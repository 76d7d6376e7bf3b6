// An RGBA colour in device RGB, components in [0, 1].
#pragma once

namespace cg {

struct Color {
    double r = 0, g = 0, b = 0, a = 1;
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace cg
