/*
 * Keeps a stack of open animation blocks and turns each into a log record when it is committed.
 * beginAnimations pushes a block, the setters and noteAnimatedChange write to the innermost one,
 * and commitAnimations pops it, hands its record to the shared Application and schedules its
 * callbacks. animate runs that same sequence around a closure. addAnimation bypasses the stack and
 * logs a finished record directly.
 */
#include "platform/uikit/Animation.h"

#include <memory>

#include "platform/uikit/Application.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/View.h"

namespace ui {

namespace {

// hasDelegate is kept beside the weak pointer because an expired pointer alone cannot tell "none
// was given" from "it has since died".
struct OpenBlock {
    AnimationRecord record;
    std::weak_ptr<ns::Object> delegate;
    bool hasDelegate = false;
    std::string selector;
    std::function<void(const std::string&, bool)> didStop;
    std::function<void(bool)> completion;
};

std::vector<OpenBlock>& blocks() {
    static std::vector<OpenBlock> open;
    return open;
}

// Points into the vector, so the result is good only until the next push or pop.
OpenBlock* top() { return blocks().empty() ? nullptr : &blocks().back(); }

void commit(OpenBlock block) {
    // A repeat count of 0 or less counts as one run: delay 0.5 and duration 0.2 wait 0.7 s, and
    // with a count of 3 they wait 1.1 s.
    const double wait = block.record.delay +
                        block.record.duration * (block.record.repeatCount > 0 ? block.record.repeatCount : 1);
    // Copied before the record is moved into the log, since the did-stop callback needs it later.
    const std::string name = block.record.name;
    Application::shared().recordAnimation(std::move(block.record));
    if (block.didStop) {
        auto fn = std::move(block.didStop);
        auto delegate = block.delegate;
        const bool hasDelegate = block.hasDelegate;
        detail::afterDelay(wait, [fn, delegate, hasDelegate, name] {
            std::shared_ptr<ns::Object> hold = delegate.lock();
            if (hasDelegate && !hold) return;   // the delegate has gone
            fn(name, true);
        });
    }
    if (block.completion) {
        auto fn = std::move(block.completion);
        detail::afterDelay(wait, [fn] { fn(true); });
    }
}

}  // namespace

namespace detail {
void noteAnimatedChange(const View* view, const char* property) {
    if (OpenBlock* b = top()) b->record.changes.push_back({view, property});
}
}  // namespace detail

void View::beginAnimations(const std::string& name, void*) {
    blocks().push_back(OpenBlock{});
    blocks().back().record.name = name;
}
void View::setAnimationDuration(double s) { if (OpenBlock* b = top()) b->record.duration = s; }
void View::setAnimationCurve(int c) { if (OpenBlock* b = top()) b->record.curve = c; }
void View::setAnimationDelay(double s) { if (OpenBlock* b = top()) b->record.delay = s; }
void View::setAnimationRepeatCount(double n) { if (OpenBlock* b = top()) b->record.repeatCount = n; }
void View::setAnimationRepeatAutoreverses(bool on) { if (OpenBlock* b = top()) b->record.autoreverses = on; }
void View::setAnimationBeginsFromCurrentState(bool on) { if (OpenBlock* b = top()) b->record.beginsFromCurrentState = on; }
void View::setAnimationTransition(int t, View* view, bool) {
    if (OpenBlock* b = top()) {
        b->record.transition = t;
        b->record.transitionView = view;
    }
}
void View::setAnimationDidStop(std::weak_ptr<ns::Object> delegate, std::string selector,
                               std::function<void(const std::string&, bool)> fn) {
    if (OpenBlock* b = top()) {
        // Read before the move empties the parameter. A pointer already expired here counts as no
        // delegate, so the callback then runs unconditionally.
        b->hasDelegate = !delegate.expired();
        b->delegate = std::move(delegate);
        b->selector = std::move(selector);
        b->didStop = std::move(fn);
    }
}

void View::commitAnimations() {
    if (blocks().empty()) return;
    OpenBlock b = std::move(blocks().back());
    blocks().pop_back();
    commit(std::move(b));
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion) {
    beginAnimations("");
    setAnimationDuration(duration);
    if (changes) changes();
    // The changes closure must leave the stack as it found it, as the top block has to be the one
    // opened above.
    top()->completion = std::move(completion);
    commitAnimations();
}

void addAnimation(View& view, const Transition& t, const std::string& key) {
    view.layer().addAnimation({key, t.type, t.subtype, t.duration});
    AnimationRecord r;
    r.name = key;
    r.duration = t.duration;
    r.transitionView = &view;
    // Type "push" with subtype "fromLeft" is logged as "transition:push/fromLeft", without a
    // subtype as "transition:push".
    r.changes.push_back({&view, "transition:" + t.type + (t.subtype.empty() ? "" : "/" + t.subtype)});
    Application::shared().recordAnimation(std::move(r));
}

}  // namespace ui
