#pragma once
// What the bottom bar and the news ticker ask of the screen that hosts them (the main screen).
// The bars hold their host weakly: the host owns the bars.

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Tools/BarItemDelegate.h"
#include "platform/foundation/Value.h"

// The tab buttons switch the main screen's content by screen index (BarItemDelegate).

// The system button opens the system menu.
class TradeLoginDelegate {
public:
    virtual ~TradeLoginDelegate() = default;
    virtual void loginBtnClick() = 0;
};

// DataVADDelegate: the index mini-quotes' taps open a security with showStockDetailWithKey.

// The ticker's close button and a tap on its running text.
class PaomaViewDelegate {
public:
    virtual ~PaomaViewDelegate() = default;
    // YES lets the ticker hide itself.
    virtual bool HidePaoma() = 0;
    // The titles and items behind them, and the index of the title under the finger (-1: none).
    virtual void clickPaoma(const std::vector<std::string>& titles, const std::vector<ns::Value>& items,
                            int32_t index) = 0;
};
