#pragma once
// The answer protocol of the modal pop-up windows. `kind` names the window (6: the disclaimer;
// the main screen's routing table gives the others). The optional calls default to doing nothing.

#include <string>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

class jjkhxyDelegate {
public:
    virtual ~jjkhxyDelegate() = default;
    virtual void popkhxywindow(int kind, const ns::Value& param) = 0;
    virtual void donekhxyBtnClick(int kind) = 0;
    virtual void cancelkhxyBtnClick(int kind) = 0;
    virtual void popMmWindow(int kind, const ns::Value& param) { (void)kind; (void)param; }
    virtual void popYzmwindow(int kind) { (void)kind; }
    virtual void popFxtswindow(int kind, const ns::DictRef& record) { (void)kind; (void)record; }
    // The Hong Kong quote provider's page of a security beside the Hong Kong order form, and its removal.
    virtual void OpenAAStock(const std::string& code) { (void)code; }
    virtual void OpenAAStock2(const std::string& code) { (void)code; }
    virtual void RemoveAAStock2() {}
};
