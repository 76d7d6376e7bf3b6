// UISearchBar: a text field on a background view. The shell borders its field and lays a tap
// catcher over it, so a tap reaches the overlay, not the field.
#pragma once

#include <map>

#include "platform/uikit/Image.h"
#include "platform/uikit/TextField.h"

namespace ui {

class SearchBar : public View {
public:
    SearchBar();
    explicit SearchBar(const cg::Rect& frame);
    std::string className() const override { return "SearchBar"; }

    std::string text() const { return field_->text(); }
    void setText(std::string t) { field_->setText(std::move(t)); }
    std::string placeholder() const { return field_->placeholder; }
    void setPlaceholder(std::string p) { field_->placeholder = std::move(p); field_->setNeedsDisplay(); }
    int barStyle = 0;
    bool translucent = false;
    Color barTintColor = Color::white(0.79), tintColor = Color(0, 122.0 / 255, 1);
    // setImage:forSearchBarIcon:state: (icon 0 search, 1 clear).
    void setImage(ImageRef image, int icon, int state) { icons_[{icon, state}] = std::move(image); setNeedsDisplay(); }
    ImageRef imageForIcon(int icon, int state) const;
    const std::shared_ptr<TextField>& searchTextField() const { return field_; }
    const ViewRef& backgroundView() const { return background_; }
    void layoutSubviews() override;
    std::string displayedText() const override { return field_->text(); }

private:
    ViewRef background_;
    std::shared_ptr<TextField> field_;
    std::map<std::pair<int, int>, ImageRef> icons_;
};

}  // namespace ui
