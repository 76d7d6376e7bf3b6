// UISegmentedControl. A tap selects segment ⌊x ÷ (width ÷ n)⌋ and sends ValueChanged; a momentary
// control keeps no selection. selectedSegmentIndex set from code sends nothing.
#pragma once

#include <map>
#include <vector>

#include "platform/uikit/Control.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Image.h"

namespace ui {

class SegmentedControl : public Control {
public:
    SegmentedControl() = default;
    explicit SegmentedControl(std::vector<std::string> titles);
    explicit SegmentedControl(std::vector<ImageRef> images);
    std::string className() const override { return "SegmentedControl"; }

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    int selectedSegmentIndex() const { return selected_; }   // -1: none
    void setSelectedSegmentIndex(int i);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool m) { momentary_ = m; }
    int segmentedControlStyle = 0;   // stored
    Color tintColor = Color(0, 122.0 / 255, 1);

    std::string titleForSegment(int i) const;
    void setTitle(std::string title, int segment);
    ImageRef imageForSegment(int i) const;
    void setImage(ImageRef image, int segment);
    bool isEnabledForSegment(int i) const;
    using Control::setEnabled;   // the whole control, beside one segment
    void setEnabled(bool enabled, int segment);
    void insertSegment(std::string title, int at);
    void removeAllSegments();
    // setTitleTextAttributes:forState: — the colour and font the titles use in that state.
    struct TitleAttributes {
        std::optional<Color> color;
        std::optional<Font> font;
    };
    void setTitleTextAttributes(TitleAttributes a, int state) { attributes_[state] = std::move(a); setNeedsDisplay(); }
    // What the titles are drawn with in a state: its own attributes, and for each one it leaves
    // unset the normal state's, as the platform does; what neither sets falls to the defaults.
    TitleAttributes titleTextAttributes(int state) const;

    int segmentAt(double x) const;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void renderContent(cg::Context& ctx) const override;
    std::string displayedText() const override;

private:
    struct Segment {
        std::string title;
        ImageRef image;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    int selected_ = -1;
    bool momentary_ = false;
    std::map<int, TitleAttributes> attributes_;
};

}  // namespace ui
