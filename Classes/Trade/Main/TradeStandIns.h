#pragma once
// Stand-ins for the views the trade side panel hosts but later work builds: the order forms (A-share,
// Hong Kong, futures, margin), the order modify form, the pledge-ratio query, the Hong Kong bank
// transfer, collateral and vote forms, the query and cancel lists, the trade page view and the
// trade menu panel. Each is a named view that keeps the state the panel sets (tag, mode flags, code)
// and notes every call, as "selector:argument", so the panel's dispatch and hosting can be built
// and tested now. Each is replaced by the real class when it lands; all of them live in this file.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Trade/Main/tradeCellDelegate.h"
#include "platform/uikit/Label.h"

class TradeStandIn : public HostedTradeView {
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

    void onviewWillAppear(bool) override {
        baddflag = true;
        note("onviewWillAppear");
    }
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

private:
    std::shared_ptr<ui::Label> m_title;
    std::string m_className;
    std::vector<std::string> m_calls;
};
