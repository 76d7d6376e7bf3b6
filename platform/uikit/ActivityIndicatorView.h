// UIActivityIndicatorView: style 0 white large (37 × 37), 1 white and 2 gray (20 × 20); hidden
// while stopped when hidesWhenStopped (the default).
#pragma once

#include "platform/uikit/View.h"

namespace ui {

// Keeps the animating flag apart from the view's hidden state, so turning hidesWhenStopped off can
// show a stopped indicator. Touches pass it by, since the constructor disables interaction.
class ActivityIndicatorView : public View {
public:
    enum class Style : int { WhiteLarge = 0, White = 1, Gray = 2 };
    explicit ActivityIndicatorView(Style style = Style::White);
    std::string className() const override { return "ActivityIndicatorView"; }
    Style style() const { return style_; }
    // Only stores the style and asks for a redraw; the colour and frame chosen by the constructor
    // stay as they are.
    void setStyle(Style s) { style_ = s; setNeedsDisplay(); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    Color color = Color::white();
    cg::Size sizeThatFits(cg::Size) const override;
    void renderContent(cg::Context& ctx) const override;

private:
    Style style_;
    bool animating_ = false, hidesWhenStopped_ = true;
};

}  // namespace ui
