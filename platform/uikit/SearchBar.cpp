/*
 * Lays a rounded text field over a background view that fills the bar, and keeps icon images by
 * icon and state. Each layout pass picks up the bar's current style and tint.
 */
#include "platform/uikit/SearchBar.h"

namespace ui {

SearchBar::SearchBar() : SearchBar(cg::Rect(0, 0, 320, 44)) {}

SearchBar::SearchBar(const cg::Rect& frame) : View(frame) {
    background_ = std::make_shared<View>(bounds());
    background_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    background_->setBackgroundColor(barTintColor);
    addSubview(background_);
    field_ = std::make_shared<TextField>(bounds().insetBy(8, 7));
    field_->borderStyle = TextField::BorderStyle::RoundedRect;
    field_->font = Font::systemFont(14);
    addSubview(field_);
}

ImageRef SearchBar::imageForIcon(int icon, int state) const {
    auto it = icons_.find({icon, state});
    // An icon with no entry for the state falls back to state 0, then to null.
    if (it == icons_.end()) it = icons_.find({icon, 0});
    return it == icons_.end() ? nullptr : it->second;
}

void SearchBar::layoutSubviews() {
    background_->setBackgroundColor(barStyle == 1 ? Color::black() : barTintColor);
    field_->setFrame(bounds().insetBy(8, 7));
}

}  // namespace ui
