#pragma once
// The services the single-stock screen's panels call out to: the watch list (OperVADDelegate, the
// watch-list panel's) and the quick order (implemented by the main screen).

#include <cstdint>
#include <string>

#include "Classes/Quote/Lists/OperVADDelegate.h"

// The quick-order pop-over: side 0 buys at an ask, 1 sells at a bid.
class FastWTDelegate {
public:
    virtual ~FastWTDelegate() = default;
    virtual void fastWT(int32_t side, const std::string& gpcode, float gpprice) = 0;
};
