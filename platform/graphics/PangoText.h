// Internal to the graphics library: the pango engine behind PangoMetrics and text painting.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/graphics/Font.h"

typedef struct _cairo cairo_t;

namespace cg::detail {

struct PangoLineMetrics {
    double height = 0, ascent = 0;
};

double pangoAdvance(std::string_view utf8, const Font& font);
PangoLineMetrics pangoLineMetrics(const Font& font);
// Paints one line of text with its baseline at (x, baseline) in the current user space of `cr`,
// in the current source.
void pangoShowLine(cairo_t* cr, std::string_view utf8, const Font& font, double x, double baseline);

// What the engine keeps of the texts it measured (widths) and drew (shaped lines), and how many
// lines it has shaped since the start.
struct PangoKeptTexts {
    size_t widths = 0, lines = 0, linesShaped = 0;
};
PangoKeptTexts pangoKeptTexts();

}  // namespace cg::detail
