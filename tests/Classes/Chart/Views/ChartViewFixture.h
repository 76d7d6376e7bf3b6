/*
 * Prepares the session state that the chart views read and offers makers for charts, quotes and
 * bars. SetUp() fills the hub's records and session table before a test creates its first chart,
 * and record() changes a record later. A test usually calls chart(), then showAnalyse() on it with
 * days() and quote(), and runs the loop if it needs painting.
 */
#pragma once
// The screen fixture with what the chart views read: indicator records (type 22 = MA 5, 10, 20)
// and the shipped trading-session table in the session state, and bars and quotes made in code.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "tests/Classes/Chart/ChartFixture.h"
#include "tests/support/ScreenFixture.h"

namespace charttest {

class ChartViewFixture : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        // The base goes first, because the next line already dereferences the hub.
        screentest::ScreenFixture::SetUp();
        auto& info = *hub->clientinfos;
        info.zbxxs = std::make_shared<ZbxxInfo>();
        info.zbxxs->zbmxs = std::make_shared<std::vector<std::shared_ptr<Zbxxmx>>>();
        record(22, {5, 10, 20, 0});
        info.timecfginfos = std::make_shared<timecfgInfo>();
        // A fatal failure here keeps the test body from running with an empty session table.
        ASSERT_TRUE(info.timecfginfos->loadFromPath(std::string(QOR_SOURCE_DIR) + "/resources/broker/timecfg.ini"));
    }

    // Adds (or replaces) the settings record of a type.
    std::shared_ptr<Zbxxmx> record(int type, std::initializer_list<int> params, int max = 80, int min = 2) {
        auto& list = *hub->clientinfos->zbxxs->zbmxs;
        // Removing the old record first keeps one per type, so a test can call record(22, ...)
        // again to change the averages.
        std::erase_if(list, [&](const auto& r) { return r->nzbType == type; });
        auto r = std::make_shared<Zbxxmx>();
        r->nzbType = static_cast<int16_t>(type);
        // At most four parameters fit; the same max and min then apply to all four.
        int16_t* p[4] = {&r->nParam1, &r->nParam2, &r->nParam3, &r->nParam4};
        int k = 0;
        for (int v : params) *p[k++] = static_cast<int16_t>(v);
        r->nMax1 = r->nMax2 = r->nMax3 = r->nMax4 = static_cast<int16_t>(max);
        r->nMin1 = r->nMin2 = r->nMin3 = r->nMin4 = static_cast<int16_t>(min);
        list.push_back(r);
        return r;
    }

    std::shared_ptr<DataFxtComponent> chart(double width = 800, double height = 600) {
        auto c = DataFxtComponent::make(cg::Rect(0, 0, width, height), hub);
        c->setFrame(cg::Rect(0, 0, width, height));
        // Being in the window is what lets the loop lay out and paint the chart; tests that make
        // many charts remove each one after use.
        window->addSubview(c);
        return c;
    }

    static SinHqInfo quote(int setcode, const char* code, float close = 10, bool index = false) {
        SinHqInfo q;
        q.setcode = setcode;
        q.gpcode = code;
        q.gpname = "测试";
        q.closeP = close;
        q.zsflag = index;
        q.dataPre = 2;
        return q;
    }

    // `count` day bars from 2024-01-02 on, prices walking around 10.
    static std::vector<Analyse_Unit> days(int count, uint32_t seed = 7) {
        std::vector<Analyse_Unit> bars = walk(count, seed);
        // The dates are merely rising integers, not calendar days: the 31st bar has 20240132.
        // Tests that need a certain day set it themselves.
        for (int i = 0; i < count; ++i) bars[i].date = 20240102 + i;
        return bars;
    }
};

}  // namespace charttest
