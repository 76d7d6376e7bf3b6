// UIButton: per-state titles, colours, images and background images; the normal value serves a
// state without its own.
#pragma once

#include <map>
#include <memory>

#include "platform/uikit/Control.h"
#include "platform/uikit/Image.h"

namespace ui {

class Label;
class ImageView;

class Button : public Control {
public:
    enum class Type : int { Custom = 0, System = 1 };
    Button();
    explicit Button(const cg::Rect& frame);
    // A static factory because std::make_shared calls a constructor, and neither public
    // constructor takes a type; type_ stays Custom unless it is set afterwards.
    static std::shared_ptr<Button> withType(Type type);
    std::string className() const override { return "Button"; }
    Type buttonType() const { return type_; }

    // A state is a sum of ControlState bits, not one choice out of four: a control both
    // highlighted and selected reports 1 | 4 = 5, and in a map keyed by int that is a different
    // key from 1 and from 4.
    void setTitle(std::string title, int state = StateNormal);
    std::string titleForState(int state) const;
    void setTitleColor(const Color& c, int state = StateNormal);
    Color titleColorForState(int state) const;
    void setImage(ImageRef image, int state = StateNormal);
    ImageRef imageForState(int state) const;
    void setBackgroundImage(ImageRef image, int state = StateNormal);
    ImageRef backgroundImageForState(int state) const;

    // The four current values are looked up from state() on each call and never cached, so a
    // change of the enabled, highlighted or selected flag shows at the next call.
    std::string currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    ImageRef currentImage() const { return imageForState(state()); }
    ImageRef currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label whose font (and alignment) the title uses; its text follows the current title.
    const std::shared_ptr<Label>& titleLabel();
    const std::shared_ptr<ImageView>& imageView();

    struct EdgeInsets {
        double top = 0, left = 0, bottom = 0, right = 0;
    };
    // Plain public fields starting at zero: assigning one runs no code, so it does not by itself
    // ask for a redraw.
    EdgeInsets titleEdgeInsets, imageEdgeInsets, contentEdgeInsets;

    cg::Size sizeThatFits(cg::Size size) const override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override { return currentTitle(); }

private:
    // T is deduced from both the map and the fallback, so the two must agree exactly: with titles_
    // the fallback has to be a std::string, as a bare literal or nullptr would not compile.
    template <class T>
    static T lookup(const std::map<int, T>& m, int state, T fallback);
    Type type_ = Type::Custom;
    std::map<int, std::string> titles_;
    std::map<int, Color> titleColors_;
    std::map<int, ImageRef> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

}  // namespace ui
