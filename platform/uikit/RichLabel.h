// The rich-text label: a small mark-up of <font face='Arial' size=N color=C>, <u color=C> and
// <br> (or <br/>); C is a colour name (red, blue, black, white, green, gray, yellow) or "#RRGGBB".
// Unknown tags are dropped and their text kept; attribute values take single, double or no quotes.
// Lines wrap within the width (Chinese at any character, Latin at spaces) and are aligned per line
// with the text-alignment numbering (0 left, 1 centre, 2 right).
#pragma once

#include <vector>

#include "platform/uikit/Font.h"
#include "platform/uikit/View.h"

namespace ui {

class RichLabel : public View {
public:
    struct Run {
        std::string text;
        Font font;
        Color color;
        bool underline = false;
        Color underlineColor;
        bool lineBreak = false;   // a <br>
    };
    struct Piece {
        size_t run = 0;
        std::string text;
        double x = 0, width = 0;
    };
    struct Line {
        std::vector<Piece> pieces;
        double width = 0, height = 0, ascent = 0;
    };

    RichLabel() = default;
    explicit RichLabel(const cg::Rect& frame) : View(frame) {}
    std::string className() const override { return "RichLabel"; }

    const std::string& text() const { return text_; }
    void setText(std::string markup);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    const Font& font() const { return font_; }
    void setFont(Font f);
    const Color& textColor() const { return color_; }
    void setTextColor(const Color& c);

    const std::vector<Run>& runs() const { return runs_; }
    std::string plainText() const;
    std::vector<Line> layoutLines(double width) const;
    // The size the text needs within `width` (whole points).
    cg::Size optimumSize(double width) const;

    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override { return plainText(); }

    static std::vector<Run> parse(std::string_view markup, const Font& font, const Color& color);

private:
    std::string text_;
    Font font_ = Font::systemFont(15);
    Color color_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    std::vector<Run> runs_;
};

}  // namespace ui
