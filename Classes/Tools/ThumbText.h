#pragma once
// The thumbs that carry a text (the switch's "K线"/"分时", the slider's percentage): a copy of the
// thumb picture with the text drawn on it, in a premultiplied ARGB bitmap of the picture's whole
// points. The text is measured in Arial 17 and drawn in `font`, at
//   x = (w − text width) / 2 + dx,   y = h − text height − below   (top-down).

#include <string>

#include "platform/graphics/Color.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"

namespace thumb_text {

ui::ImageRef draw(const ui::ImageRef& picture, const std::string& text, const ui::Font& font, const cg::Color& color,
                  double dx, double below);

}  // namespace thumb_text
