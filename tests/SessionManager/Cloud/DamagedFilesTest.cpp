// A damaged list in one home, on every road of the sync: two homes of one account against the
// sandbox share a group; one home's group list, line file or base is then damaged, and that home
// takes a road. The damage is logged and kept aside, nothing of it reaches a store or the other
// home, and the lists end as the homes' edits meant.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/CloudServices.h"
#include "taapi/TAPrintLog.h"
#include "tests/SessionManager/Cloud/HomeFixture.h"
#include "tests/support/LogCapture.h"
#include "qor_test_scratch.h"

namespace {

using namespace cloud_homes;

enum class Road { kForcedDownloadAll, kForcedUploadAll, kTimer, kWatchListRun };

struct Damage {
    const char* name;
    const char* file;  // the damaged file, under the user folder; "<base>": this road's store's base of TECH.blk
    // What takes its place: bytes, or a folder when null.
    std::string (*bytes)(Home& home);
    // Another home removed 600036 from TECH before this home's road (what a damaged base must not
    // bring back).
    bool removedElsewhere = false;
};

const std::string kBoth = "1600036\r\n0000001\r\n";

const Damage kDamages[] = {
    {"GroupListCutToHalfARecord", "blocknew.cfg", [](Home& home) { return home.Read("blocknew.cfg").substr(0, 60); }},
    {"FolderForTheGroupList", "blocknew.cfg", nullptr},
    {"FolderForTheLineFile", "TECH.blk", nullptr},
    {"GarbageLineFile", "TECH.blk", [](Home&) { return std::string("\x8f\xfe\x01zz\r\n\xff\x00\x13", 10); }},
    // "0000001" cut after its fourth byte.
    {"LineFileCutMidLine", "TECH.blk", [](Home&) { return std::string("1600036\r\n0000"); }},
    // "0000001" with bit 4 of its third byte flipped.
    {"LineFileWithAFlippedByte", "TECH.blk", [](Home&) { return std::string("1600036\r\n00 0001\r\n"); }},
    {"GarbageBase", "<base>", [](Home&) { return std::string("\x01\x02garbage\xfe\r\n\x9c", 13); }, true},
};

const char* RoadName(Road road) {
    switch (road) {
        case Road::kForcedDownloadAll: return "ForcedDownloadAll";
        case Road::kForcedUploadAll: return "ForcedUploadAll";
        case Road::kTimer: return "TimersUpload";
        case Road::kWatchListRun: return "WatchListRun";
    }
    return "";
}

std::string SyncKey(const std::string& file) { return file == "blocknew.cfg" ? "blocknew.cfg_2" : "TECH_3"; }

class DamagedFiles : public ::testing::TestWithParam<std::tuple<size_t, Road>> {
protected:
    void SetUp() override {
        TAPrintLogSetLevel(1);
        qm::ProvideCloudServices();
        std::string error;
        ASSERT_TRUE(broker_.start({}, &error)) << error;
        const std::string name = std::to_string(std::get<0>(GetParam())) + RoadName(std::get<1>(GetParam()));
        a_ = std::make_unique<Home>(qorTestScratch("cloud_damaged_a_" + name), broker_);
        b_ = std::make_unique<Home>(qorTestScratch("cloud_damaged_b_" + name), broker_);
        ASSERT_TRUE(a_->SignIn());
        ASSERT_TRUE(b_->SignIn());
    }
    void TearDown() override {
        a_.reset();
        b_.reset();
        broker_.stop();
    }

    // Home a makes TECH (000001, 600036) and sends it to both stores; home b takes it from both.
    void ShareTech() {
        for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
        ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        a_->vad().SetValue("AddVAD", "TECH", "000001", 0);
        a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
        a_->UploadGroups();
        EXPECT_EQ(a_->Sync().first, 0);
        b_->ForcedDownloadAll();
        EXPECT_EQ(b_->Sync().first, 0);
        ASSERT_EQ(b_->Read("TECH.blk"), kBoth);
        ASSERT_TRUE(b_->Has("TECH.blk.synced"));
        ASSERT_TRUE(b_->Has("TECH.blk.cloud.synced"));
    }

    std::string CloudTech() {
        return qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data");
    }

    void Take(Road road, const std::string& file) {
        switch (road) {
            case Road::kForcedDownloadAll: return b_->ForcedDownloadAll();
            case Road::kForcedUploadAll: return b_->UploadGroups();
            case Road::kWatchListRun: {
                EXPECT_EQ(b_->Sync().first, 0);
                return;
            }
            case Road::kTimer:
                // The file is marked changed, as an edit before the damage left it; the timer sends
                // a change once it is two seconds old.
                b_->cloud().SetValue("AutoSyncPriData", 1);
                b_->cloud().SetValue("SetPriInfo", SyncKey(file).c_str(), 1, 0, file.c_str());
                std::this_thread::sleep_for(std::chrono::seconds(3));
                return b_->Timer();
        }
    }

    qor::peers::SandboxBroker broker_;
    std::unique_ptr<Home> a_, b_;
};

TEST_P(DamagedFiles, AreKeptAsideAndReachNoStoreNorTheOtherHome) {
    const Damage& damage = kDamages[std::get<0>(GetParam())];
    const Road road = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(ShareTech());
    std::string meant = kBoth;
    if (damage.removedElsewhere) {
        // A download holds back the upload of what it has just written for three seconds.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        a_->vad().SetValue("DelVAD", "TECH", "600036", 1);
        a_->UploadGroups();
        EXPECT_EQ(a_->Sync().first, 0);
        meant = "0000001\r\n";
        ASSERT_EQ(CloudTech(), meant);
    }
    const std::string file =
        std::string(damage.file) == "<base>" ? (road == Road::kWatchListRun ? "TECH.blk.synced" : "TECH.blk.cloud.synced")
                                             : damage.file;
    const std::string path = b_->Path(file);
    const std::string bytes = damage.bytes ? damage.bytes(*b_) : std::string();
    fs::remove(path);
    if (damage.bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    } else {
        fs::create_directories(path + "/inside");
    }
    // As a restart would find it: nothing of the file in memory. The cache is emptied through a
    // flag of the process, which both homes share here: b reads first, so its own cache goes.
    qm::CSelfStockDS::InvalidateCache();
    int count = 0;
    b_->vad().SetValue("GetGroupItemNum", "vad", "[]", &count);

    screentest::LogCapture log;
    testing::internal::CaptureStderr();
    Take(road, damage.file == std::string("<base>") ? "TECH.blk" : damage.file);
    const std::string err = testing::internal::GetCapturedStderr();

    // Logged, naming the file, and kept aside as it was, owner-only.
    EXPECT_FALSE(log.lines("ERR ", path).empty());
    EXPECT_NE(err.find(path), std::string::npos) << err;
    const std::string aside = path + ".damaged";
    struct stat info {};
    if (::lstat(aside.c_str(), &info) != 0) {
        ADD_FAILURE() << path << " not kept aside";
    } else if (damage.bytes) {
        EXPECT_EQ(ReadFile(aside), bytes);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    } else {
        EXPECT_TRUE(fs::exists(aside + "/inside"));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    // Nothing of it went anywhere: the group and its lines are as the edits meant, in this home,
    // in both stores and, after its own download, in the other home.
    a_->ForcedDownloadAll();
    for (Home* home : {b_.get(), a_.get()}) {
        const std::string list = home->Read("blocknew.cfg");
        EXPECT_EQ(list.size(), qm::kGroupRecordSize);
        EXPECT_GE(qm::FindGroupRecord(list, "TECH"), 0);
        EXPECT_EQ(Lines(home->Read("TECH.blk")), Lines(meant));
    }
    EXPECT_EQ(Lines(CloudTech()), Lines(meant));
    EXPECT_EQ(Lines(broker_.cloudStore().WatchListData(kAccount, "TECH")), Lines(meant));
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, Road>>& info) {
    return std::string(kDamages[std::get<0>(info.param)].name) + "_" + RoadName(std::get<1>(info.param));
}

// Every damage on every road, but a damaged base on the timer's road: the timer sends only a file
// changed here since its last sync, and once that base is gone nothing tells this home's change
// from another home's: the lists join, bringing a removal made elsewhere back rather than losing
// this home's edit (the price is pinned at the reconciler, GroupReconcilerRecords).
std::vector<std::tuple<size_t, Road>> Cases() {
    std::vector<std::tuple<size_t, Road>> cases;
    for (size_t damage = 0; damage < std::size(kDamages); ++damage)
        for (Road road : {Road::kForcedDownloadAll, Road::kForcedUploadAll, Road::kTimer, Road::kWatchListRun})
            if (!(road == Road::kTimer && kDamages[damage].removedElsewhere)) cases.emplace_back(damage, road);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, DamagedFiles, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
