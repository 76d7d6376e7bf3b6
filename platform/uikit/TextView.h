// UITextView: scrollable, usually read-only text. The content size comes from the text metric.
#pragma once

#include "platform/foundation/Range.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Font.h"

namespace ui {

class TextView : public ScrollView {
public:
    TextView() = default;
    explicit TextView(const cg::Rect& frame) : ScrollView(frame) {}
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(Font f);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool editable = true;
    // Records the offset that shows the range (the lines before it scroll away).
    void scrollRangeToVisible(ns::Range range16);
    void setFrame(const cg::Rect& frame) override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override { return text_; }

    static constexpr double kInset = 8;

private:
    void updateContentSize();
    std::string text_;
    Font font_ = Font::systemFont(12);
};

}  // namespace ui
