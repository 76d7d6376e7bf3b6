#pragma once
// The trade host of an embedded trade page: the trade screen that shows a function's view when a
// page asks for it (198 the quick bank transfer, 209 the risk assessment, 158 closes the page).
#include <cstdint>

class tradeCellDelegate {
public:
    virtual ~tradeCellDelegate() = default;
    virtual void showCell(int32_t function) = 0;
};
