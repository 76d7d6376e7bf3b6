#pragma once
// Stand-ins for the views the trade hosts open but later work builds. Each is a named view that
// keeps the state its host sets (tag, mode flags, code) and notes every call, as
// "selector:argument", so the hosts' dispatch and hosting can be built and tested now; a form that
// answers the modal pop-up windows notes "donekhxyBtnClick:<kind>". Each is replaced by the real
// class when it lands; all of them live in this file, and docs/trade-main.md lists which function
// numbers open each. By class name:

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
