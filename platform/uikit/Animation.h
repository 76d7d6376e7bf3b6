// Headless animations: property changes apply at once; each committed animation is recorded in the
// application's animation log, and its did-stop callback or completion runs on the main loop after
// duration × repeat count seconds of (virtual) time.
#pragma once

#include <string>
#include <vector>

namespace ui {

class View;

struct AnimationRecord {
    std::string name;
    double duration = 0.2;   // the platform's default
    int curve = 0;           // 0 ease-in-out, 1 ease-in, 2 ease-out, 3 linear
    double delay = 0;
    double repeatCount = 0;
    bool autoreverses = false;
    bool beginsFromCurrentState = false;
    int transition = 0;      // 0 none, 1 flip from left, 2 flip from right, 3 curl up, 4 curl down
    const View* transitionView = nullptr;
    struct Change {
        const View* view;
        std::string property;
    };
    std::vector<Change> changes;
};

// CATransition; added to a layer with Layer::addAnimation and completed at once.
struct Transition {
    std::string type = "fade";   // "push", "moveIn", "fade", "cube"
    std::string subtype;         // "fromLeft", "fromRight", "fromTop", "fromBottom"
    double duration = 0.25;
    std::string timingFunction;  // "" or "easeInEaseOut"
    std::string fillMode;        // "forwards"
};

// layer.addAnimation(transition, key): recorded on the view's layer and in the animation log.
void addAnimation(View& view, const Transition& t, const std::string& key);

namespace detail {
// Records a property change into the innermost open animation block, if any.
void noteAnimatedChange(const View* view, const char* property);
}  // namespace detail

}  // namespace ui
