#pragma once
// The answer protocol of the modal pop-up windows. `kind` names the window (6: the disclaimer).
// The optional calls default to doing nothing.

#include <string>

#include "platform/foundation/Value.h"

class jjkhxyDelegate {
public:
    virtual ~jjkhxyDelegate() = default;
    virtual void popkhxywindow(int kind, const ns::Value& param) = 0;
    virtual void donekhxyBtnClick(int kind) = 0;
    virtual void cancelkhxyBtnClick(int kind) = 0;
    virtual void popMmWindow(int kind, const ns::Value& param) { (void)kind; (void)param; }
};
