#pragma once
// What a hosted trade view sends its host (the side panel or the full-width trade screen), and
// what every hosted view offers its host.

#include <cstdint>
#include <string>

#include "Classes/Net/AsyncRecver.h"
#include "platform/uikit/View.h"

class tradeCellDelegate {
public:
    virtual ~tradeCellDelegate() = default;
    // Close the view identified by the number (its tag for the bank forms).
    virtual void showCell(int32_t number) = 0;
    // Refresh the funds line after a completed request.
    virtual void showrmbzc() = 0;
    virtual void showStockHq(const std::string& code, int32_t setcode) { (void)code, (void)setcode; }
    virtual int32_t GetScreenType() { return 1; }
    virtual void showSell(const std::string& code) { (void)code; }
    virtual void showSellforQH(const std::string& code, int32_t bsFlag, int32_t num, const std::string& gddm) {
        (void)code, (void)bsFlag, (void)num, (void)gddm;
    }
    virtual void showUserInfo1() {}
    virtual void showWtCancel1() {}
    virtual void ShowGpFxcp() {}
    virtual void refreshTradeFunc() {}
    virtual void refreshGFCXFunc() {}
};

// A view the trade hosts show in their slots: it answers trade requests under its own window
// index and carries the flag that it is on the host.
class HostedTradeView : public ui::View, public TradeReceiver {
public:
    using ui::View::View;
    // onviewWillAppear: (and onviewWillAppear:aView:) before it is shown.
    virtual void onviewWillAppear(bool animated) { (void)animated; }
    virtual void cleanscreen() {}
    virtual void cleandata() {}
    // The code field of the order forms.
    virtual void setCode(const std::string& code) { (void)code; }
    bool baddflag = false;
    int32_t windindex = 0;
};
