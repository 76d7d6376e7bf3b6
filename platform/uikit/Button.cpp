/*
 * Stores a button's titles, colours and images per control state and paints the ones that fit the
 * current state. The setters write into maps keyed by state flags and request a redraw; lookup
 * resolves a state to the closest stored entry. sizeThatFits and renderContent both lay out image
 * then title inside the content insets. The title label, made only on request, supplies font, line
 * count and break mode, while the text itself is painted directly.
 */
#include "platform/uikit/Button.h"

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {
// Control::contentHorizontalAlignment's values that move the content off the centre.
constexpr int kContentLeft = 1, kContentRight = 2;
}  // namespace

namespace ui {

Button::Button() = default;
Button::Button(const cg::Rect& frame) : Control(frame) {}

// The system type gets a blue normal title; other types store no colour and so fall back to white.
std::shared_ptr<Button> Button::withType(Type type) {
    auto b = std::make_shared<Button>();
    b->type_ = type;
    if (type == Type::System) b->titleColors_[StateNormal] = Color(0, 122.0 / 255, 1);
    return b;
}

// For highlighted plus selected, with entries only for selected and normal, the exact state
// misses, disabled is skipped, highlighted misses and selected is returned.
template <class T>
T Button::lookup(const std::map<int, T>& m, int state, T fallback) {
    // The exact state, then its single flags in the platform's precedence, then normal.
    for (int s : {state, state & StateDisabled, state & StateHighlighted, state & StateSelected}) {
        // Zero means the flag is not part of the state. Without the skip, an absent flag would
        // look up key 0 before the later flags had their turn.
        if (s == 0) continue;
        auto it = m.find(s);
        if (it != m.end()) return it->second;
    }
    auto it = m.find(StateNormal);
    return it != m.end() ? it->second : fallback;
}

void Button::setTitle(std::string title, int state) {
    titles_[state] = std::move(title);
    // An existing label follows the title of the current state, which need not be the one just
    // set. A label made later reads it in titleLabel.
    if (titleLabel_) titleLabel_->setText(currentTitle());
    setNeedsDisplay();
}
std::string Button::titleForState(int state) const { return lookup<std::string>(titles_, state, ""); }
void Button::setTitleColor(const Color& c, int state) {
    titleColors_[state] = c;
    setNeedsDisplay();
}
Color Button::titleColorForState(int state) const { return lookup<Color>(titleColors_, state, Color::white()); }
void Button::setImage(ImageRef image, int state) {
    images_[state] = std::move(image);
    setNeedsDisplay();
}
ImageRef Button::imageForState(int state) const { return lookup<ImageRef>(images_, state, nullptr); }
void Button::setBackgroundImage(ImageRef image, int state) {
    backgrounds_[state] = std::move(image);
    setNeedsDisplay();
}
ImageRef Button::backgroundImageForState(int state) const { return lookup<ImageRef>(backgrounds_, state, nullptr); }

const std::shared_ptr<Label>& Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->setFont(Font::systemFont(15));
        titleLabel_->setTextAlignment(TextAlignment::Center);
        titleLabel_->setText(currentTitle());
    }
    return titleLabel_;
}

const std::shared_ptr<ImageView>& Button::imageView() {
    if (!imageView_) imageView_ = std::make_shared<ImageView>();
    return imageView_;
}

// The proposed size is ignored. A title of 40 by 18 and an image of 20 by 24 with insets of 5 all
// round give 70 by 34: widths add up, the taller height counts.
cg::Size Button::sizeThatFits(cg::Size) const {
    const Font f = titleLabel_ ? titleLabel_->font() : Font::systemFont(15);
    cg::Size s = sizeWithFont(currentTitle(), f);
    if (ImageRef img = currentImage()) {
        s.width += img->size().width;
        s.height = std::fmax(s.height, img->size().height);
    }
    return {s.width + contentEdgeInsets.left + contentEdgeInsets.right,
            s.height + contentEdgeInsets.top + contentEdgeInsets.bottom};
}

void Button::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    // The background fills the whole bounds and is drawn first; the content insets apply only to
    // image and title.
    if (ImageRef bg = currentBackgroundImage()) ctx.drawImageUpright(b, bg->cgImage());
    const cg::Rect content(b.x() + contentEdgeInsets.left, b.y() + contentEdgeInsets.top,
                           b.width() - contentEdgeInsets.left - contentEdgeInsets.right,
                           b.height() - contentEdgeInsets.top - contentEdgeInsets.bottom);
    // Uses the same font choice as sizeThatFits, so the measured and painted widths agree.
    const Font f = titleLabel_ ? titleLabel_->font() : Font::systemFont(15);
    const std::string title = currentTitle();
    const ImageRef img = currentImage();
    const double imageWidth = img ? img->size().width : 0;
    // The title takes what the image leaves: a long one is cut or wrapped there, never drawn over
    // the image or past the button.
    const double titleWidth =
        title.empty() ? 0 : std::fmin(std::fmax(0.0, content.width() - imageWidth), sizeWithFont(title, f).width);
    // Image then title, centred together as the platform lays them out, or against the edge the
    // content is aligned to (so a column of such buttons puts their images one under another).
    double x = content.midX() - (titleWidth + imageWidth) / 2;
    // With content from 0 to 100, an image 20 wide and a title 40 wide, x is 20 when centred, 0 at
    // the left and 40 at the right.
    if (contentHorizontalAlignment == kContentLeft) x = content.minX();
    else if (contentHorizontalAlignment == kContentRight) x = content.maxX() - titleWidth - imageWidth;
    if (img) {
        const cg::Size s = img->size();
        // Image insets shift the image without resizing it: left 6 and right 2 move it 4 points to
        // the right.
        ctx.drawImageUpright(cg::Rect(x + imageEdgeInsets.left - imageEdgeInsets.right,
                                      content.midY() - s.height / 2 + imageEdgeInsets.top - imageEdgeInsets.bottom,
                                      s.width, s.height),
                             img->cgImage());
        // Advances by the bare image width, so image insets do not push the title along.
        x += imageWidth;
    }
    if (!title.empty()) {
        // Horizontal title insets only shift the text, while the vertical ones also reduce its
        // height.
        const cg::Rect r(x + titleEdgeInsets.left - titleEdgeInsets.right, content.y() + titleEdgeInsets.top,
                         titleWidth, content.height() - titleEdgeInsets.top - titleEdgeInsets.bottom);
        Color c = currentTitleColor();
        // A disabled button without its own disabled colour is dimmed to half its opacity, for
        // example from 0.8 to 0.4. An explicit disabled colour is used as given.
        if (!isEnabled() && titleColors_.find(StateDisabled) == titleColors_.end()) c = c.withAlphaComponent(c.alpha() * 0.5);
        const int lines = titleLabel_ ? titleLabel_->numberOfLines() : 1;
        const TextAlignment along = contentHorizontalAlignment == kContentLeft    ? TextAlignment::Left
                                    : contentHorizontalAlignment == kContentRight ? TextAlignment::Right
                                                                                : TextAlignment::Center;
        // A single line is cut in the middle whatever the label's own mode. Any other count can
        // only come from an existing label, so titleLabel_ is not null when its mode is read.
        paintText(ctx, title, r, f, c, along, lines, lines == 1 ? LineBreakMode::TruncateMiddle : titleLabel_->lineBreakMode());
    }
}

}  // namespace ui
