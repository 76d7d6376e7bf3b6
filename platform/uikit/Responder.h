// UIResponder: the chain a touch walks when a view's handler passes it on, and the first responder.
#pragma once

#include "platform/foundation/Object.h"
#include "platform/uikit/Event.h"

namespace ui {

class Responder : public ns::Object {
public:
    std::string className() const override { return "Responder"; }
    // The next link: a controller's root view → the controller → the view's superview → … → window
    // → application.
    virtual Responder* nextResponder() const { return nullptr; }

    // The base handlers pass the touches up the chain, so an override that calls the base forwards.
    virtual void touchesBegan(const Touches& touches, const Event& event);
    virtual void touchesMoved(const Touches& touches, const Event& event);
    virtual void touchesEnded(const Touches& touches, const Event& event);
    virtual void touchesCancelled(const Touches& touches, const Event& event);

    // One first responder per application; the base refuses unless canBecomeFirstResponder.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
};

// The application's first responder (null when none); weak.
Responder* firstResponder();

}  // namespace ui
