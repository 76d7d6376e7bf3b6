#pragma once
// What every hosted trade view offers its host (the side panel or the full-width trade screen);
// what the views send their host is tradeCellDelegate (one protocol for forms and trade pages).

#include <cstdint>
#include <string>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Views/Web/tradeCellDelegate.h"
#include "platform/uikit/View.h"

// A view the trade hosts show in their slots: it answers trade requests under its own window
// index and carries the flag that it is on the host.
class HostedTradeView : public ui::View, public TradeReceiver {
public:
    using ui::View::View;
    // onviewWillAppear: (and onviewWillAppear:aView:) before it is shown.
    virtual void onviewWillAppear(bool animated) { (void)animated; }
    // onviewDidAppear: (and onviewDidAppear:aView:, onViewDidAppear): after it is in place.
    virtual void onviewDidAppear(bool animated) { (void)animated; }
    // The host is hidden: no field keeps the keyboard.
    virtual void clearFocus() {}
    virtual void cleanscreen() {}
    virtual void cleandata() {}
    // The code field of the order forms.
    virtual void setCode(const std::string& code) { (void)code; }
    // Lays out again the alerts the view holds open (after a rotation on older systems).
    virtual void presentAlertView() {}
    bool baddflag = false;
    int32_t windindex = 0;
};
