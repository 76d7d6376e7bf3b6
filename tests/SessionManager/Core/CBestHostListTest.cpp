/*
 * Checks how CBestHostList ranks remembered hosts for a cluster and keeps them in a JSON file.
 * SetBestHost stores a row per cluster and network, and GetBestHost returns a code for how well
 * the best row fits, with the host in the out parameter. The current time is passed into both
 * calls, so ages are exact and nothing has to wait. With a null file the list works in memory
 * alone.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SessionManager/Core/CBestHostList.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

// An arbitrary fixed moment: only the offsets from it matter.
constexpr int64_t T = 1'700'000'000;

}  // namespace

TEST(BestHostList, ResultsAtTheirBoundaries) {
    CBestHostList list;
    int host = 42;
    EXPECT_EQ(list.GetBestHost(7, &host, false, 1, "wifi", T), 0);
    EXPECT_EQ(host, 42);  // untouched

    list.SetBestHost(nullptr, 7, 3, 1, "wifi", T);
    // Freshness ends at an age of exactly 1800: 1799 still gives 1, while 1800 gives 2 and yet
    // returns the same host.
    EXPECT_EQ(list.GetBestHost(7, &host, false, 1, "wifi", T + 1799), 1);
    EXPECT_EQ(host, 3);
    host = 0;
    EXPECT_EQ(list.GetBestHost(7, &host, false, 1, "wifi", T + 1800), 2);
    EXPECT_EQ(host, 3);
    EXPECT_EQ(list.GetBestHost(7, &host, false, 1, "other", T), 3);   // same type, other name
    EXPECT_EQ(list.GetBestHost(7, &host, false, 2, "wifi", T), 4);    // other type
    EXPECT_EQ(list.GetBestHost(8, &host, false, 1, "wifi", T), 0);    // other cluster

    // Recording the same network again updates the row in place.
    list.SetBestHost(nullptr, 7, 5, 1, "wifi", T + 10);
    // A row is identified by cluster, network type and name together, so only the host and time
    // change here.
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_EQ(list.Rows()[0].hostId, 5);

    // With recent: the latest row other than the fresh match wins, result 5.
    list.SetBestHost(nullptr, 7, 9, 2, "4g", T + 20);
    // At T + 30 the wifi row is 20 old and still fresh, but the 4g row from T + 20 is newer and is
    // preferred.
    EXPECT_EQ(list.GetBestHost(7, &host, true, 1, "wifi", T + 30), 5);
    EXPECT_EQ(host, 9);
    // Without recent the fresh match stops the scan.
    EXPECT_EQ(list.GetBestHost(7, &host, false, 1, "wifi", T + 30), 1);
    EXPECT_EQ(host, 5);
}

TEST(BestHostList, NetworkTypeZeroIsStoredButLookedUpAsOne) {
    CBestHostList list;
    list.SetBestHost(nullptr, 1, 4, 0, "", T);
    EXPECT_EQ(list.Rows()[0].netName, "Default");
    int host = 0;
    // The row keeps type 0 while the lookup turns 0 into 1. The types therefore differ, and even
    // the same arguments give 4 and not 1.
    EXPECT_EQ(list.GetBestHost(1, &host, false, 0, "", T), 4);  // only an other-network candidate
    EXPECT_EQ(host, 4);
}

TEST(BestHostList, RowsPersistInTheCacheFile) {
    const fs::path dir = fs::path(qorTestScratch("besthost_file"));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "datacache.json").string();
    {
        // The inner scope destroys this file object before the second one opens the path, so the
        // rows below can only come from disk.
        CCfgJson file(CfgType_Json, path.c_str(), false, false);
        CBestHostList list;
        list.Load(&file);
        list.SetBestHost(&file, 200, 2, 1, "wifi", T);
        list.SetBestHost(&file, 300, 6, 2, "ChinaMobile", T + 5);
        // Updates the first row instead of adding a third, which is why two rows load and row 0
        // holds host 3 with time T + 9.
        list.SetBestHost(&file, 200, 3, 1, "wifi", T + 9);
    }
    CCfgJson again(CfgType_Json, path.c_str(), false, false);
    CBestHostList loaded;
    loaded.Load(&again);
    ASSERT_EQ(loaded.Rows().size(), 2u);
    EXPECT_EQ(loaded.Rows()[0].clusterId, 200);
    EXPECT_EQ(loaded.Rows()[0].hostId, 3);
    EXPECT_EQ(loaded.Rows()[0].findTime, T + 9);
    EXPECT_EQ(loaded.Rows()[1].netName, "ChinaMobile");
    EXPECT_EQ(loaded.Rows()[1].netType, 2);
    fs::remove_all(dir);
}
