#pragma once
// What the trade pop-up (login form, then the quick order form) and the order views report to the
// main screen that opened it.

#include <cstdint>

class TradePopDelegate {
public:
    virtual ~TradePopDelegate() = default;
    virtual void cancelBtnClick() = 0;
    virtual void doneBtnClick() = 0;
    virtual void loginSuccess() = 0;
    virtual void loginGotoTrade() = 0;
    virtual void loginGotoTrade2() = 0;
    // The account must change its trade password.
    virtual void loginXgmm() = 0;
    // The login notices follow.
    virtual void logintsxx() = 0;
    virtual int32_t GetScreenType() = 0;
};
