// The choice between probed sites.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "skep/SiteFinder.h"

namespace {

std::vector<FINDINFO> Found(int n) {
    std::vector<FINDINFO> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        v[static_cast<size_t>(i)].nIndex = i;
        v[static_cast<size_t>(i)].bFound = 1;
        v[static_cast<size_t>(i)].nMax = 0;
        v[static_cast<size_t>(i)].nCur = 0;
    }
    return v;
}

}  // namespace

TEST(SiteFinderChoice, LowestMetricWinsAndTiesKeepTheLowerIndex) {
    auto infos = Found(4);
    const uint32_t metrics[] = {50, 20, 20, 30};
    int asked = 0;
    int chosen = ChooseNearSite(infos.data(), 4, [&](int i) {
        asked++;
        return metrics[i];
    });
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(infos[2].nMetric, 20);
    EXPECT_EQ(infos[3].nMetric, 30);
}

TEST(SiteFinderChoice, UnusableMetricAndFailedSitesAreNeverChosen) {
    auto infos = Found(1);
    EXPECT_EQ(ChooseNearSite(infos.data(), 1, [](int) { return 0xFFFFFFFFu; }), -1);
    EXPECT_EQ(infos[0].nMetric, -1);

    // Each record fault on its own rules a site out, even when its metric would be best.
    struct Fault {
        const char* name;
        void (*apply)(FINDINFO&);
    } faults[] = {
        {"not found", [](FINDINFO& f) { f.bFound = 0; }},
        {"error", [](FINDINFO& f) { f.nErrno = 17007; }},
        {"front exception", [](FINDINFO& f) { f.bFrontException = 1; }},
        {"back exception", [](FINDINFO& f) { f.bBackException = 1; }},
        {"back delay", [](FINDINFO& f) { f.nBackDelay = -1; }},
        {"max", [](FINDINFO& f) { f.nMax = -1; }},
        {"cur", [](FINDINFO& f) { f.nCur = -1; }},
    };
    for (const Fault& fault : faults) {
        auto two = Found(2);
        fault.apply(two[0]);
        EXPECT_EQ(ChooseNearSite(two.data(), 2, [](int i) { return i == 0 ? 1u : 500u; }), 1) << fault.name;
    }
}

TEST(SiteFinderTable, RowsShowTimingAndFlagsAndCutToTheBuffer) {
    SITEINFO sites[2];
    sites[0].nParam1 = 0x0500;
    auto infos = Found(2);
    infos[0].nThreadStart = 1000;
    infos[0].nConnectStart = 1000;
    infos[0].nConnectEnd = 3000;
    infos[0].nProbeEnd = 3500;
    infos[0].nDelay = 42;
    std::strcpy(infos[0].szStatus, "ok");
    infos[1].bFound = 0;
    infos[1].nThreadStart = 1000;  // still connecting
    infos[1].nErrno = 21000;

    char buffer[4096] = "before\r\n";
    AppendSiteTable(buffer, sizeof(buffer), 1000, sites, infos.data(), 2);
    const std::string text = buffer;
    EXPECT_EQ(text.rfind("before\r\n ID CR|WT|CO|DT  DELAY  IDELAY METRIC FIN", 0), 0u) << text;
    EXPECT_NE(text.find("  0 00|00|02|00     42       5   9999   Y      0      -      -        0      0      0 ok"),
              std::string::npos) << text;
    EXPECT_NE(text.find("  1 00|->|--|--   9999       0   9999   -  21000"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");

    char small[40] = "";
    AppendSiteTable(small, sizeof(small), 1000, sites, infos.data(), 2);
    EXPECT_EQ(std::strlen(small), sizeof(small) - 1);
}
