#pragma once
// The order forms' value labels and the colours of their two sides, one look for every market.

#include <memory>

#include "platform/uikit/Color.h"
#include "platform/uikit/Label.h"

namespace formlabels {

inline const ui::Color kBuyColour{1, 0, 0, 1};
inline const ui::Color kSellColour{0, 0.753, 0, 1};
inline const ui::Color kValueColour{0, 0, 1, 1};

// A left-aligned label on a clear background in the system font.
std::shared_ptr<ui::Label> label(const ui::Color& colour, double size = 17, bool bold = false);

}  // namespace formlabels
