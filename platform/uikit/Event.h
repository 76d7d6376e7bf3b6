// UITouch and UIEvent. A touch is hit-tested when it begins and stays with that view until it ends.
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    TouchPhase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    // In `view`'s bounds coordinates; window coordinates for a null view.
    cg::Point locationInView(const View* view) const;
    cg::Point previousLocationInView(const View* view) const;

    // Set by the application's dispatch.
    TouchPhase phase_ = TouchPhase::Began;
    int tapCount_ = 1;
    double timestamp_ = 0;
    cg::Point windowPoint_, previousWindowPoint_;
    std::weak_ptr<View> view_;
    std::weak_ptr<Window> window_;
};

using TouchRef = std::shared_ptr<Touch>;
using Touches = std::vector<TouchRef>;

inline TouchRef anyObject(const Touches& t) { return t.empty() ? nullptr : t.front(); }

class Event {
public:
    enum class Type : int { Touches = 0, Motion = 1, RemoteControl = 2 };
    Type type() const { return type_; }
    double timestamp() const { return timestamp_; }
    const Touches& allTouches() const { return touches_; }   // ordered; the first is "anyObject"
    Touches touchesForView(const View* view) const;

    Type type_ = Type::Touches;
    double timestamp_ = 0;
    Touches touches_;
};

}  // namespace ui
