#pragma once

#include <cstdint>

// The main screen as the system menu and its pages reach it: showSystemFunc: 0 brings up the
// trade panel for logging in; the others are the menu's actions (the main screen answers those it
// has; a host without them ignores them).
class SystemMenuDelegate {
public:
    virtual ~SystemMenuDelegate() = default;
    virtual void showSystemFunc(int32_t function) = 0;
    virtual void lockScreen() {}
    virtual void SwitchUser(int32_t index) { (void)index; }
    virtual void showAfterSelected() {}
    virtual void OnWytc() {}
    virtual void PopSmsYzmWindow() {}
    virtual void changeSortRefreshTimer() {}
};
