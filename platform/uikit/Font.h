// UIFont and the UIKit text additions of NSString: measuring and drawing with the active metric
// (cg::metrics()). Every family name maps onto the one bundled face; bold is synthesised.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

namespace ui {

using LineBreakMode = cg::LineBreak;     // 0 word wrap, 2 clip, 4 truncate tail
using TextAlignment = cg::TextAlignment; // 0 left, 1 centre, 2 right

class Font {
public:
    Font() = default;   // the system font at 17, a label's default
    static Font systemFont(double size) { return Font(cg::Font{"System", size, false}); }
    static Font boldSystemFont(double size) { return Font(cg::Font{"System", size, true}); }
    static double systemFontSize() { return 14; }
    // fontWithName:size: — nullopt for a family the bundle does not know.
    static std::optional<Font> named(std::string_view name, double size);

    const std::string& fontName() const { return font_.face; }
    double pointSize() const { return font_.size; }
    bool isBold() const { return font_.bold; }
    Font withSize(double size) const { return Font(cg::Font{font_.face, size, font_.bold}); }
    const cg::Font& cgFont() const { return font_; }
    double lineHeight() const;
    double ascender() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    explicit Font(cg::Font f) : font_(std::move(f)) {}
    cg::Font font_{"System", 17, false};
};

// sizeWithFont: one line; width and height rounded up to whole points.
cg::Size sizeWithFont(std::string_view text, const Font& font);
// sizeWithFont:constrainedToSize:lineBreakMode: — wrapped within the width, cut at the height.
cg::Size sizeWithFont(std::string_view text, const Font& font, cg::Size constrained,
                      LineBreakMode mode = LineBreakMode::WordWrap);

// Drawing into ui::currentContext() in its fill colour; nothing happens without a current context.
void drawAtPoint(std::string_view text, cg::Point p, const Font& font);
void drawInRect(std::string_view text, const cg::Rect& r, const Font& font,
                LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);

}  // namespace ui
