#pragma once
// Stand-ins for the views the trade side panel hosts but later work builds: the order forms (A-share,
// Hong Kong, futures, margin), the order modify form, the pledge-ratio query, the Hong Kong bank
// transfer, collateral and vote forms, the query and cancel lists, the trade page view and the
// trade menu panel, and the forms of the full-width trade screen (fund, product, ETF, token,
// multi-account, IPO, deposit notice, risk questionnaire and password forms). A form that answers
// the modal pop-up windows notes "donekhxyBtnClick:<kind>". Each is a named view that keeps the state the panel sets (tag, mode flags, code)
// and notes every call, as "selector:argument", so the panel's dispatch and hosting can be built
// and tested now. Each is replaced by the real class when it lands; all of them live in this file.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Shell/jjkhxyDelegate.h"
#include "Classes/Trade/Main/tradeCellDelegate.h"
#include "platform/foundation/RunLoop.h"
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

// What the fund, product and multi-bank reference lists tell their host when they arrived (YES) or
// failed (NO).
class ReferenceLoaderDelegate {
public:
    virtual ~ReferenceLoaderDelegate() = default;
    virtual void OnQueryMultiYhInfoOver(bool ok) = 0;
    virtual void OnQueryJjInfoOver(bool ok) = 0;
    virtual void OnQueryLcInfoOver(bool ok) = 0;
};

// The fund, product and multi-bank reference loaders (NSJjInfoObject, NSLcInfoObject,
// NSMultiYhInfoObject). Until they land a loader needs its list once per process and, asked to
// load, reports on the next turn of the main loop with `answer` (and needs nothing more after YES).
class ReferenceLoaderStandIn : public std::enable_shared_from_this<ReferenceLoaderStandIn> {
public:
    explicit ReferenceLoaderStandIn(std::string className) : m_className(std::move(className)) {}
    const std::string& className() const { return m_className; }
    bool IsNeedQuery() const { return need; }
    bool startQuery() {
        ++queries;
        if (!autoAnswer) return true;
        ns::RunLoop::main().scheduledTimer(0, ns::Action(m_className + ".done", [weak = weak_from_this()](const ns::Value&) {
                                               if (auto self = weak.lock()) self->finish(self->answer);
                                           }),
                                           false);
        return true;
    }
    void finish(bool ok) {
        if (ok) need = false;
        if (done) done(ok);
    }
    bool need = true, answer = true, autoAnswer = true;
    int queries = 0;
    std::function<void(bool)> done;

private:
    std::string m_className;
};
