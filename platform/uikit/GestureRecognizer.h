// UITapGestureRecognizer: fires when a touch sequence on its view (or a child) ends as a tap; the
// view then gets touchesCancelled instead of touchesEnded (cancelsTouchesInView).
#pragma once

#include <memory>

#include "platform/foundation/Action.h"

namespace ui {

class View;

class GestureRecognizer : public ns::Object {
public:
    std::string className() const override { return "GestureRecognizer"; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    void addTarget(ns::Action action) { actions_.push_back(std::move(action)); }
    // Called by the dispatch when a touch sequence ends inside the view. True when it fired.
    virtual bool touchSequenceEnded(int tapCount, double travel);

protected:
    void fire();

private:
    friend class View;
    View* view_ = nullptr;
    bool enabled_ = true, cancelsTouchesInView_ = true;
    std::vector<ns::Action> actions_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    TapGestureRecognizer() = default;
    explicit TapGestureRecognizer(ns::Action action) { addTarget(std::move(action)); }
    std::string className() const override { return "TapGestureRecognizer"; }
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int n) { taps_ = n; }
    bool touchSequenceEnded(int tapCount, double travel) override;

private:
    int taps_ = 1;
};

}  // namespace ui
