/*
 * Keeps track of the one first responder and gives touch handlers their default, which is to hand
 * the touches to nextResponder until a link overrides the handler or the chain ends. The first
 * responder sits in a single weak pointer, so a destroyed one reads as none. Touch points are held
 * in window coordinates and converted for a view on request.
 */
#include "platform/uikit/Responder.h"

#include "platform/uikit/View.h"

namespace ui {

namespace {
std::weak_ptr<ns::Object>& current() {
    static std::weak_ptr<ns::Object> fr;
    return fr;
}
}  // namespace

Responder* firstResponder() {
    std::shared_ptr<ns::Object> o = current().lock();
    return o ? dynamic_cast<Responder*>(o.get()) : nullptr;
}

void Responder::touchesBegan(const Touches& t, const Event& e) {
    if (Responder* n = nextResponder()) n->touchesBegan(t, e);
}
void Responder::touchesMoved(const Touches& t, const Event& e) {
    if (Responder* n = nextResponder()) n->touchesMoved(t, e);
}
void Responder::touchesEnded(const Touches& t, const Event& e) {
    if (Responder* n = nextResponder()) n->touchesEnded(t, e);
}
void Responder::touchesCancelled(const Touches& t, const Event& e) {
    if (Responder* n = nextResponder()) n->touchesCancelled(t, e);
}

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    // Returning here keeps the current holder from being asked to resign in favour of itself.
    if (isFirstResponder()) return true;
    // If the old holder refuses to resign, it keeps the role and the caller gets false.
    if (Responder* old = firstResponder())
        if (!old->resignFirstResponder()) return false;
    current() = weak_from_this();
    return true;
}

bool Responder::resignFirstResponder() {
    // A late resign from an object that no longer holds the role must not clear the present
    // holder.
    if (isFirstResponder()) current().reset();
    return true;
}

bool Responder::isFirstResponder() const { return firstResponder() == this; }

cg::Point Touch::locationInView(const View* view) const {
    return view ? view->convertPointFromView(windowPoint_, nullptr) : windowPoint_;
}

cg::Point Touch::previousLocationInView(const View* view) const {
    return view ? view->convertPointFromView(previousWindowPoint_, nullptr) : previousWindowPoint_;
}

Touches Event::touchesForView(const View* view) const {
    Touches out;
    for (const TouchRef& t : touches_)
        if (t->view().get() == view) out.push_back(t);
    return out;
}

}  // namespace ui
