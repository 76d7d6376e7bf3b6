#pragma once
// A hub with what the chart views read, for programs without the screen fixture (the window
// tests, the benchmarks): the shipped colour set, MA 5/10/20, MACD 12/26/9 and KDJ 9/3/3 records
// and the shipped trading-session table; day bars and a quote to show.
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/Classes/Chart/ChartFixture.h"

namespace charttest {

inline std::shared_ptr<EGetData> makeChartHub(const std::string& sourceDir) {
    auto h = EGetData::initWithComm(nullptr, RIvoduComm::make());
    h->clientinfos = std::make_shared<ClientInfo>();
    if (auto doc = ns::XMLDocument::load(sourceDir + "/resources/bundle/colorset.xml"))
        model::applyColorStyle(h->clientinfos->colorcfg, *doc, "whiteblack", 9.3);
    h->clientinfos->zbxxs = std::make_shared<ZbxxInfo>();
    h->clientinfos->zbxxs->zbmxs = std::make_shared<std::vector<std::shared_ptr<Zbxxmx>>>();
    const int params[3][5] = {{22, 5, 10, 20, 0}, {0, 12, 26, 9, 0}, {1, 9, 3, 3, 0}};
    for (const auto& p : params) {
        auto r = std::make_shared<Zbxxmx>();
        r->nzbType = static_cast<int16_t>(p[0]);
        r->nParam1 = static_cast<int16_t>(p[1]);
        r->nParam2 = static_cast<int16_t>(p[2]);
        r->nParam3 = static_cast<int16_t>(p[3]);
        h->clientinfos->zbxxs->zbmxs->push_back(r);
    }
    h->clientinfos->timecfginfos = std::make_shared<timecfgInfo>();
    h->clientinfos->timecfginfos->loadFromPath(sourceDir + "/resources/broker/timecfg.ini");
    return h;
}

// `count` day bars from 2024-01-02 on, prices walking around 10.
inline std::vector<Analyse_Unit> dayBars(int count) {
    std::vector<Analyse_Unit> out = walk(count);
    for (int i = 0; i < count; ++i) out[i].date = 20240102 + i;
    return out;
}

inline SinHqInfo chartQuote(int setcode, const char* code, float close) {
    SinHqInfo q;
    q.setcode = setcode;
    q.gpcode = code;
    q.closeP = close;
    q.dataPre = 2;
    return q;
}

}  // namespace charttest
