// UILabel: text in a font and colour, vertically centred, laid out by the active metric.
#pragma once

#include "platform/uikit/Font.h"
#include "platform/uikit/View.h"

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const cg::Rect& frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    virtual void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(Font f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& c) { highlightedTextColor_ = c; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    int numberOfLines() const { return lines_; }   // 0: as many as fit
    void setNumberOfLines(int n) { lines_ = n; setNeedsDisplay(); }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; setNeedsDisplay(); }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjusts_ = a; setNeedsDisplay(); }
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double s) { minimumFontSize_ = s; setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; setNeedsDisplay(); }

    // The font the text is drawn in: shrunk toward the minimum size when adjusting to the width.
    Font effectiveFont() const;
    cg::Size sizeThatFits(cg::Size size) const override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override { return text_; }

private:
    std::string text_;
    Font font_;
    Color textColor_ = Color::black(), highlightedTextColor_ = Color::white();
    bool highlighted_ = false, adjusts_ = false, enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    double minimumFontSize_ = 0;
};

// Paints `text` vertically centred in `r` as a label does (shared by buttons, cells and fields).
void paintText(cg::Context& ctx, std::string_view text, const cg::Rect& r, const Font& font, const Color& color,
               TextAlignment alignment, int maxLines, LineBreakMode mode);

}  // namespace ui
