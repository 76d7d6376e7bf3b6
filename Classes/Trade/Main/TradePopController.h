#pragma once
// The trade pop-up: a navigation controller the main screen shows as a 384 x 418 form sheet when
// a person trades from a quote screen or asks for a trade login. One page holds either the trade
// login form or the order form of the account type (A-share, Hong Kong or futures) pre-filled
// with the quote screen's code and price. Two image segmented controls in the bar, and a swipe on
// the form, switch between buying and selling.
//
// It is the only creator of the login form. The main screen hears how it went through
// TradePopDelegate: loginSuccess, then the forced password change, the trade screen or the order
// form, and always the login notices last.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Model/QsConfig.h"
#include "Classes/Views/Host/TradePopDelegate.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "Classes/Trade/Login/ETLoginView.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"
#include "Classes/Tools/tradeSlideDelegate.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/SegmentedControl.h"

class EGetData;

class TradePopController : public ui::NavigationController, public tradeSlideDelegate, public LoginHostDelegate {
public:
    // What the pop-up is for.
    enum ProcessType : int32_t {
        kLoginOnly = 0,
        kBuy = 1,
        kSell = 2,
        kLoginThenBuy = 3,
        kLoginThenSell = 4,
        kNothing = 5,
        kAutoLogin = 6,
    };
    static constexpr double kWidth = 384, kHeight = 418;
    static constexpr int kBarImageTag = 101, kBuyControlTag = 100, kSellControlTag = 101;
    static constexpr const char* kLoginTitle = "交易登录";

    // initDIY:processType:theGpcode:theGpPrice: — builds the login form, the three order forms and
    // the bar; the page is filled when the view loads (or by autologin).
    static std::shared_ptr<TradePopController> initDIY(const std::shared_ptr<EGetData>& hub, int32_t processType,
                                                       const std::optional<std::string>& code, double price);
    std::string className() const override { return "TradePopController"; }
    void viewDidLoad() override;

    // SetMainDelegate: — the main screen hears the pop-up's outcome; the forms use it for their
    // pickers and to close the pop-up.
    void SetMainDelegate(const std::shared_ptr<TradePopDelegate>& main);
    void SetAutoLoginIndex(int32_t index);
    void SetAutoLogin();
    // SetTradeCellDelegate: — the trade side panel, which hears the login's risk check.
    void SetTradeCellDelegate(const std::shared_ptr<ui::View>& panel);
    // SetOperVADDelegate: — the watch-list service, for the order form of the account type.
    void SetOperVADDelegate(const std::shared_ptr<ui::View>& service);
    // Builds the page and runs the login form's automatic login, without being shown.
    void autologin();
    void loadviews();

    void doAfterLogin(bool success) override;
    void dealTheDirection(int32_t direction) override;
    // segmentAction: — a tap on either bar control.
    void segmentAction(ui::SegmentedControl& control);

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
    void willAnimateRotation(ui::InterfaceOrientation to, double duration) override;

    // The order form of the account type: A-share, else Hong Kong, else futures for a futures
    // broker, else none.
    std::shared_ptr<HostedTradeView> accountForm() const;

    std::weak_ptr<EGetData> eGetData;
    int32_t processType = kLoginOnly;
    std::shared_ptr<ETLoginView> loginView;
    std::shared_ptr<RIvoduWTView> wtView;
    std::shared_ptr<ETTradeWTViewHK> hkWtView;
    std::shared_ptr<RIvoduWTViewQH> qhWtView;
    std::shared_ptr<ui::ViewController> aView;
    std::shared_ptr<ui::SegmentedControl> segmentedControl, segmentedControl2;
    int32_t nlastselected = 0;
    bool bfirstflag = false;
    int32_t m_ntopoffset = 0;
    std::shared_ptr<JyConfig> myConfig;
    std::weak_ptr<TradePopDelegate> myDelegate;
    // The trade side panel it was given.
    std::weak_ptr<ui::View> tradeCellDelegate;

private:
    std::shared_ptr<TradePopController> self();
    void build(const std::optional<std::string>& code, double price);
    void refreshConfig();
    // Puts the account's order form on the page for selling or buying, under a push transition
    // from `side` when `transition` (seconds) is above 0; a futures form goes back to its first
    // trade type when `resetTradeType`.
    void showForm(bool sell, double transition, const char* side, bool resetTradeType);
    void showControl(bool sell);
    // A switch to selling or buying by a segment (0.3 s) or a swipe (0.5 s).
    void switchTo(bool sell, double duration, bool swipe);
};
