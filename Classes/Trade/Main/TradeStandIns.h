#pragma once
// Stand-ins for the views the trade hosts open but later work builds. Each is a named view that
// keeps the state its host sets (tag, mode flags, code) and notes every call, as
// "selector:argument", so the hosts' dispatch and hosting can be built and tested now; a form that
// answers the modal pop-up windows notes "donekhxyBtnClick:<kind>". Each is replaced by the real
// class when it lands; all of them live in this file, and docs/trade-main.md lists which function
// numbers open each. By class name:
//   Hong Kong    RIvoduStockDYLViewHK, EHkYzzzCk
// OrderFormStandIn is the trade pop-up's Hong Kong order form (ETTradeWTViewHK); its A-share and
// futures forms are the real ones (Classes/Trade/Orders, Classes/Trade/Futures).

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Shell/Host/TradePopDelegate.h"
#include "Classes/Shell/Host/jjkhxyDelegate.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Tools/tradeSlideDelegate.h"
#include "Classes/Trade/Form/tradeCellDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Label.h"

class TradeStandIn : public HostedTradeView, public jjkhxyDelegate {
public:
    explicit TradeStandIn(std::string className) : m_className(std::move(className)) {
        m_title = ui::make<ui::Label>(cg::Rect(10, 10, 300, 30));
        m_title->setText(m_className);
        m_title->setTextColor(ui::Color{0.6, 0.6, 0.6, 1});
        addSubview(m_title);
    }
    // The name shows only while the view is the one on its host, so parked lists do not overlap.
    void layoutSubviews() override { m_title->setHidden(!baddflag); }
    std::string className() const override { return m_className; }

    void onviewWillAppear(bool yes) override {
        baddflag = true;
        note(yes ? "onviewWillAppear:YES" : "onviewWillAppear");
    }
    // A list stand-in reports its answer as arrived on the next turn of the main loop (`loaded`).
    void onviewDidAppear(bool) override {
        note("onviewDidAppear");
        if (loaded)
            ns::RunLoop::main().scheduledTimer(0, ns::Action(m_className + ".loaded", [l = loaded](const ns::Value&) { l(); }), false);
    }
    void clearFocus() override { note("clearFocus"); }
    void presentAlertView() override { note("presentAlertView"); }
    void popkhxywindow(int kind, const ns::Value&) override { note("popkhxywindow:" + std::to_string(kind)); }
    void donekhxyBtnClick(int kind) override { note("donekhxyBtnClick:" + std::to_string(kind)); }
    void cancelkhxyBtnClick(int kind) override { note("cancelkhxyBtnClick:" + std::to_string(kind)); }
    void cleanscreen() override { note("cleanscreen"); }
    void cleandata() override { note("cleandata"); }
    void setCode(const std::string& code) override {
        gpcode = code;
        note("code:" + code);
    }
    // A mode flag or number the host sets (setM_bbgflag:, setWTtag:, setNmmfsSelected: ...).
    void set(const std::string& name, int value) {
        values[name] = value;
        note(name + ":" + std::to_string(value));
    }
    int value(const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? 0 : it->second;
    }

    const std::vector<std::string>& calls() const { return m_calls; }
    bool called(const std::string& call) const {
        for (const auto& c : m_calls)
            if (c == call) return true;
        return false;
    }
    void clearCalls() { m_calls.clear(); }
    void note(std::string call) { m_calls.push_back(std::move(call)); }

    std::string gpcode;
    std::map<std::string, int> values;
    std::function<void()> loaded;

private:
    std::shared_ptr<ui::Label> m_title;
    std::string m_className;
    std::vector<std::string> m_calls;
};

// An order form of the trade pop-up (Hong Kong "ETTradeWTViewHK") as
// the pop-up opens it: the initialiser's arguments, the flags, delegates, code and price it is given. With m_bButtonshowflag its own confirm button shows and sends
// doBuySell; a horizontal swipe of more than 40 points tells myslideDelegate dealTheDirection: 1
// to the right, 2 to the left. In the pop-up its "取 消" closes the pop-up (cancelBtnClick), as the
// real forms' cancel does, so a person is never left on a stand-in.
class OrderFormStandIn : public TradeStandIn {
public:
    // What initWithFram:leftBlank:theWidth:theTag:withStyle:withTitleflag:... was given.
    struct Opening {
        double leftBlank = 0, width = 0;
        int32_t tag = 0, style = 0;
        bool titleflag = false, bgflag = false, shortflag = false;
    };
    static constexpr int kConfirmTag = 400, kCancelTag = 401;
    static constexpr double kSwipe = 40;

    OrderFormStandIn(std::string className, const cg::Rect& frame, const Opening& opening)
        : TradeStandIn(std::move(className)), opening(opening) {
        setFrame(frame);
        setTag(opening.tag);
        setBackgroundColor(ui::Color::white());
        m_code = ui::make<ui::Label>(cg::Rect(opening.leftBlank, 60, opening.width, 30));
        m_code->setTextColor(ui::Color::black());
        addSubview(m_code);
        m_confirm = addButton(150, kConfirmTag, "确 定", ui::Color::white(), ui::Color{0.18, 0.44, 0.84, 1});
        m_cancel = addButton(200, kCancelTag, "取 消", ui::Color::black(), ui::Color{0.85, 0.86, 0.88, 1});
    }
    std::shared_ptr<ui::Button> addButton(double y, int tag, const char* title, const ui::Color& titleColor,
                                          const ui::Color& background) {
        auto button = ui::make<ui::Button>();
        button->setFrame(cg::Rect(opening.leftBlank, y, opening.width, 40));
        button->setTag(tag);
        button->setTitle(title, ui::StateNormal);
        button->setTitleColor(titleColor, ui::StateNormal);
        button->setBackgroundColor(background);
        addSubview(button);
        return button;
    }
    // Wires the confirm and cancel buttons; call once the form is owned by a shared_ptr.
    void wire() {
        const auto self = std::static_pointer_cast<OrderFormStandIn>(shared_from_this());
        m_confirm->addTarget(ns::Action::method(self, "doBuySell", &OrderFormStandIn::doBuySell), ui::TouchUpInside);
        m_cancel->addTarget(ns::Action::method(self, "cancelButtonClick", &OrderFormStandIn::cancelButtonClick),
                            ui::TouchUpInside);
    }
    void layoutSubviews() override {
        TradeStandIn::layoutSubviews();
        m_confirm->setHidden(!m_bButtonshowflag);
        m_cancel->setHidden(!bpopupflag);
        char price[32] = "";
        if (bsdmmflag && wtPrice > 0) std::snprintf(price, sizeof price, "  %.2f", wtPrice);
        m_code->setText((tag() == 1 ? "卖出 " : "买入 ") + gpcodeText + price);
    }

    void setGpcodeText(const std::string& code) {
        gpcodeText = code;
        note("gpcodeText:" + code);
        setNeedsLayout();
    }
    void setWtPrice(double price) {
        wtPrice = price;
        char text[32];
        std::snprintf(text, sizeof text, "%g", price);
        note(std::string("setWtPrice:") + text);
        setNeedsLayout();
    }
    void setBsdmmflag(bool on) {
        bsdmmflag = on;
        note(std::string("setBsdmmflag:") + (on ? "1" : "0"));
    }
    void setTagNoted(int32_t t) {
        setTag(t);
        note("setTag:" + std::to_string(t));
        setNeedsLayout();
    }
    // As the real forms do, showing the form starts its query.
    void onviewWillAppear(bool animated) override {
        TradeStandIn::onviewWillAppear(animated);
        reloadData1();
    }
    void reloadData1() { note("reloadData1"); }
    void doBuySell() { note("doBuySell"); }
    void cancelButtonClick() {
        note("cancelButtonClick");
        if (auto d = mypopDelegate.lock()) d->cancelBtnClick();
    }

    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override {
        if (!touches.empty()) m_start = touches.front()->locationInView(this);
        TradeStandIn::touchesBegan(touches, event);
    }
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override {
        TradeStandIn::touchesEnded(touches, event);
        if (touches.empty() || !m_start) return;
        const double dx = touches.front()->locationInView(this).x - m_start->x;
        m_start.reset();
        if (std::fabs(dx) <= kSwipe) return;
        if (auto d = myslideDelegate.lock()) d->dealTheDirection(dx > 0 ? 1 : 2);
    }

    const Opening opening;
    bool bpopsdmmflag = false, bpopupflag = false, m_bButtonshowflag = false, m_bmoveflag = true, bsdmmflag = false,
         baastockflag = true;
    int32_t wtType = 0;
    double wtPrice = 0;
    std::string gpcodeText;
    std::weak_ptr<tradeSlideDelegate> myslideDelegate;
    std::weak_ptr<TradePopDelegate> mypopDelegate;
    std::weak_ptr<actionDelegate> myActionDelegate;
    // The Hong Kong form's funds-password host and the watch-list service orders are added to.
    std::weak_ptr<TradePopDelegate> zjmmDelegate;
    std::weak_ptr<ui::View> operVADDelegate;

private:
    std::shared_ptr<ui::Label> m_code;
    std::shared_ptr<ui::Button> m_confirm, m_cancel;
    std::optional<cg::Point> m_start;
};
