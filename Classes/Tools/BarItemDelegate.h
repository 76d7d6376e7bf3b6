#pragma once
// The main screens' bar protocol: a tab bar (the picture tabs, the bottom bar's tab buttons) tells
// its host which item was chosen; the host says which screen layout it shows.

#include <cstdint>

class BarItemDelegate {
public:
    virtual ~BarItemDelegate() = default;
    virtual void funcItemClick(int32_t index) = 0;
    virtual int32_t screentype() { return 0; }
};
