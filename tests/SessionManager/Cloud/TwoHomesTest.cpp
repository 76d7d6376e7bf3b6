// Two client homes of one account against one sandbox broker: the real core, engine and sessions,
// the watch-list and cloud services, and the sandbox's core servers keeping the account's copies.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/CloudServices.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Core/CAppCore.h"
#include "SessionManager/Core/CAppInfo.h"
#include "SessionManager/Core/CQORSession.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "taapi/TAPrintLog.h"
#include "tests/SessionManager/Cloud/HomeFixture.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
namespace qm = qor::mobile;

namespace {

using namespace cloud_homes;

class TwoHomes : public ::testing::Test {
protected:
    void SetUp() override {
        TAPrintLogSetLevel(1);
        qm::ProvideCloudServices();
        std::string error;
        ASSERT_TRUE(broker_.start({}, &error)) << error;
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        a_ = std::make_unique<Home>(qorTestScratch("cloud_home_a_" + name), broker_);
        b_ = std::make_unique<Home>(qorTestScratch("cloud_home_b_" + name), broker_);
        ASSERT_TRUE(a_->SignIn());
        ASSERT_TRUE(b_->SignIn());
    }
    void TearDown() override {
        a_.reset();
        b_.reset();
        broker_.stop();
    }

    // `home`, syncing privately, makes TECH with one stock and sends it to the watch-list store
    // alone, which then holds `stored`.
    void MakeTechInTheWatchListStoreAlone(Home& home, const char* code, int market, const char* stored) {
        home.vad().SetValue("IfSyncPri", 1);
        ASSERT_EQ(home.vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        home.vad().SetValue("AddVAD", "TECH", code, market);
        EXPECT_EQ(home.Sync().first, 0);
        ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), stored);
    }

    // Home a, syncing privately, makes TECH (600036) and sends it to both stores; home b takes it
    // from the cloud.
    void ShareAGroupThroughBothStores() {
        a_->vad().SetValue("IfSyncPri", 1);
        ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
        EXPECT_EQ(a_->Sync().first, 0);
        a_->UploadGroups();
        b_->ForcedDownloadAll();
        ASSERT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
    }

    // Home b deletes the shared TECH (its deletion sent to the cloud or not) and turns private sync
    // on after home a sent a new group, BANK, to the watch-list store alone.
    void DeleteAGroupWhileTheOtherHomeSendsOneToTheWatchListStore(bool deletionGoesUpFirst) {
        ASSERT_NO_FATAL_FAILURE(ShareAGroupThroughBothStores());
        // The watch-list store's next copy is of a later second than the cloud copy b merged; a
        // download holds back the upload of what it has just written for three seconds.
        std::this_thread::sleep_for(std::chrono::seconds(deletionGoesUpFirst ? 4 : 2));
        ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
        a_->vad().SetValue("AddVAD", "BANK", "600000", 1);
        EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only

        b_->vad().SetValue("DelGroup", "TECH");
        if (deletionGoesUpFirst) b_->UploadGroups();
        b_->vad().SetValue("IfSyncPri", 1);
        EXPECT_EQ(b_->Sync().first, 0);
        EXPECT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
        EXPECT_GE(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "BANK"), 0);
        EXPECT_EQ(b_->Read("BANK.blk"), "1600000\r\n");
    }

    // Home a makes TECH (600036), sends it up, deletes it and sends its list up: the cloud keeps
    // the group's item while its list no longer names it.
    void LeaveADeletedGroupsItem() {
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    a_->UploadGroups();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("DelGroup", "TECH");
    a_->UploadGroups();
    ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "1600036\r\n");
    }
    // The same, then home b makes TECH (000001).
    void LeaveADeletedGroupsItemAndMakeItAgain() {
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItem());
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    }

    // Once a's upload (held back three seconds after a download) and b's forced download-all have
    // run, both homes and the cloud hold `meant` in TECH.
    void TechEverywhereAfterAsUpload(const std::set<std::string>& meant) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        a_->UploadGroups();
        b_->ForcedDownloadAll();
        EXPECT_EQ(Lines(a_->Read("TECH.blk")), meant);
        EXPECT_EQ(Lines(b_->Read("TECH.blk")), meant);
        EXPECT_EQ(Lines(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data")), meant);
    }

    // Home b makes TECH (000001), sends it to the watch-list store alone and deletes it, syncing
    // nothing since; home a, which syncs privately too, takes TECH from that store and sends it to
    // the cloud. Then b merges the cloud's list, and a merges what b sent back.
    void CarryAGroupDeletedAfterItWentToTheWatchListStoreAlone(bool cloudBaseOfTheList) {
        b_->vad().SetValue("IfSyncPri", 1);
        if (cloudBaseOfTheList) {
            ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
            b_->UploadGroups();  // a cloud base of the list, without TECH
        }
        ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
        EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only
        b_->vad().SetValue("DelGroup", "TECH");

        a_->vad().SetValue("IfSyncPri", 1);
        EXPECT_EQ(a_->Sync().first, 0);
        EXPECT_EQ(a_->Sync().first, 0);  // the group's lines, once the list names it
        ASSERT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
        // A download holds back the upload of what it has just written for three seconds.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        a_->UploadGroups();
        ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "0000001\r\n");

        b_->ForcedDownloadAll();  // and the upload after it
        EXPECT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
        a_->ForcedDownloadAll();
        EXPECT_LT(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
        EXPECT_EQ(b_->Sync().first, 0);
        EXPECT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
    }

    // Home b makes TECH empty and sends it to the cloud; home a takes it, adds 600036 and sends it to
    // the watch-list store alone (its first copy there, of a later second than the cloud's empty
    // item). Home b deletes TECH through the cloud, which keeps the empty item, and a's forced
    // download-all drops the group with both its bases. Then b makes TECH again and sends its list.
    void DropAGroupSentToTheWatchListStoreAndMakeItAgain() {
        ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        b_->UploadGroups();
        a_->ForcedDownloadAll();
        ASSERT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        a_->vad().SetValue("IfSyncPri", 1);
        a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
        EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
        ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "1600036\r\n");

        b_->vad().SetValue("DelGroup", "TECH");
        b_->UploadGroups();
        a_->ForcedDownloadAll();
        ASSERT_LT(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
        ASSERT_FALSE(a_->Has("TECH.blk.synced"));
        // The drop empties the file cache through a flag of the process, which both homes share
        // here: a reads first, as it would in a process of its own, so its cache forgets TECH.blk.
        int count = 0;
        a_->vad().SetValue("GetGroupItemNum", "vad", "[]", &count);

        ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        b_->UploadGroups();
        ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "");
    }

    qor::peers::SandboxBroker broker_;
    std::unique_ptr<Home> a_, b_;
};

}  // namespace

// A stock added in one home reaches the other after a sync; edits made in both before they sync
// again merge.
TEST_F(TwoHomes, WatchListEditsReachTheOtherHomeAndConflictsMerge) {
    a_->vad().SetValue("AddVAD", "vad", "600000", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), "1600000\r\n");

    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(b_->Read("vad.blk"), "1600000\r\n");

    a_->vad().SetValue("AddVAD", "vad", "000001", 0);
    b_->vad().SetValue("AddVAD", "vad", "00700", 31);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(a_->Sync().first, 0);
    const std::set<std::string> all = {"1600000", "0000001", "31#00700"};
    EXPECT_EQ(Lines(a_->Read("vad.blk")), all);
    EXPECT_EQ(Lines(b_->Read("vad.blk")), all);
    // The home that synced last merged; the other, unchanged since its sync, takes that list.
    EXPECT_EQ(b_->Read("vad.blk"), "31#00700\r\n1600000\r\n0000001\r\n");
    EXPECT_EQ(a_->Read("vad.blk"), b_->Read("vad.blk"));
}

// Removals, additions and reorderings made in one home, then in both, survive the default sync
// (merge-down on): nothing removed comes back, in either home or in the cloud copy.
TEST_F(TwoHomes, RemovalsAdditionsAndOrderSurviveTheSync) {
    const std::string start = "1600000\r\n0000001\r\n0000002\r\n";
    a_->SetList(R"([[1,"600000"],[0,"000001"],[0,"000002"]])");
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(b_->Read("vad.blk"), start);

    a_->vad().SetValue("DelVAD", "vad", "600000", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(a_->Read("vad.blk"), "0000001\r\n0000002\r\n");
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), "0000001\r\n0000002\r\n");
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(b_->Read("vad.blk"), "0000001\r\n0000002\r\n");

    b_->SetList(R"([[0,"000002"],[0,"000001"]])");  // reordered in one home
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(a_->Read("vad.blk"), "0000002\r\n0000001\r\n");

    // Both homes edit before either syncs again.
    a_->vad().SetValue("DelVAD", "vad", "000002", 0);
    a_->vad().SetValue("AddVAD", "vad", "000063", 0);
    b_->vad().SetValue("DelVAD", "vad", "000001", 0);
    b_->vad().SetValue("AddVAD", "vad", "00700", 31);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(a_->Sync().first, 0);
    const std::string both = "31#00700\r\n0000063\r\n";
    EXPECT_EQ(b_->Read("vad.blk"), both);
    EXPECT_EQ(a_->Read("vad.blk"), both);
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), both);
}

// The forced upload of the cloud timer over a cloud copy that another home made newer merges
// first: that home's removal and this home's addition both stay.
TEST_F(TwoHomes, ForcedUploadsMergeOverANewerCloudCopy) {
    a_->SetList(R"([[1,"600000"],[0,"000001"]])");
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(b_->Sync().first, 0);

    a_->vad().SetValue("DelVAD", "vad", "600000", 1);
    a_->ForcedSync();
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), "0000001\r\n");
    b_->vad().SetValue("AddVAD", "vad", "000063", 0);
    b_->ForcedSync();
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), "0000063\r\n0000001\r\n");
    EXPECT_EQ(b_->Read("vad.blk"), "0000063\r\n0000001\r\n");
    a_->ForcedSync();
    EXPECT_EQ(a_->Read("vad.blk"), "0000063\r\n0000001\r\n");
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), "0000063\r\n0000001\r\n");
}

// A group made in one home goes up through the cloud store and comes down, merged, in the other.
TEST_F(TwoHomes, GroupsTravelThroughTheCloudStore) {
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    ASSERT_EQ(a_->cloud().SetValue("UpAllData", 0, 1), 0);
    EXPECT_EQ(a_->WaitForLocal("Local:UpAllData").first, 0);
    EXPECT_EQ(broker_.cloudStore().CloudItems(kAccount), 2u);

    ASSERT_EQ(b_->cloud().SetValue("DownAllData", 0, 1, "2,3,"), 0);
    EXPECT_EQ(b_->WaitForLocal("Local:CloudDownAll").first, 0);
    const std::string list = b_->Read("blocknew.cfg");
    ASSERT_EQ(qm::GroupRecordCount(list), 1u);
    EXPECT_EQ(qm::GroupRecordCode(list, 0), "TECH");
    EXPECT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
}

// A stock removed from a group in one home stays removed when the other home downloads everything
// (a forced or first run, which merges), and does not come back to the home that removed it.
TEST_F(TwoHomes, GroupRemovalsSurviveTheForcedDownloadAll) {
    for (Home* home : {b_.get(), a_.get()}) {
        ASSERT_EQ(home->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
        home->vad().SetValue("AddVAD", "TECH", "000001", 0);
        home->vad().SetValue("AddVAD", "TECH", "600036", 1);
        home->UploadGroups();
    }
    const std::string both = "1600036\r\n0000001\r\n";
    ASSERT_EQ(a_->Read("TECH.blk"), both);

    b_->vad().SetValue("DelVAD", "TECH", "600036", 1);
    b_->UploadGroups();
    auto cloudLines = [&] {
        return qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data");
    };
    ASSERT_EQ(cloudLines(), "0000001\r\n");

    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
    EXPECT_EQ(cloudLines(), "0000001\r\n");
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("TECH.blk"), "0000001\r\n");

    // Edits made in both homes before either downloads again both stay. A download holds back the
    // upload of what it has just written for three seconds; the edits come later than that.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("AddVAD", "TECH", "000063", 0);
    a_->UploadGroups();
    b_->vad().SetValue("DelVAD", "TECH", "000001", 0);
    b_->vad().SetValue("AddVAD", "TECH", "00700", 31);
    b_->ForcedDownloadAll();
    EXPECT_EQ(Lines(b_->Read("TECH.blk")), (std::set<std::string>{"0000063", "31#00700"}));
    EXPECT_EQ(Lines(cloudLines()), (std::set<std::string>{"0000063", "31#00700"}));
    a_->ForcedDownloadAll();
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), (std::set<std::string>{"0000063", "31#00700"}));
}

// With private sync on a group travels through both stores, and each store's copy merges against
// that store's own base: a stock the other home added through the watch-list store is not taken
// for a removal when the cloud store's older copy comes down.
TEST_F(TwoHomes, EachStoreMergesAgainstItsOwnBase) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    a_->UploadGroups();
    EXPECT_EQ(a_->Sync().first, 0);
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(b_->Read("TECH.blk"), "0000001\r\n");

    a_->vad().SetValue("AddVAD", "TECH", "000063", 0);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    EXPECT_EQ(b_->Sync().first, 0);
    const std::set<std::string> both = {"0000001", "0000063"};
    ASSERT_EQ(Lines(b_->Read("TECH.blk")), both);
    b_->ForcedDownloadAll();  // the cloud store still holds the older copy
    EXPECT_EQ(Lines(b_->Read("TECH.blk")), both);
}

// With private sync off the watch-list run syncs the main list only: that store's copy of a group,
// left there by a home that synced it privately and deleted it since, does not join a group of
// that code made here.
TEST_F(TwoHomes, WithoutPrivateSyncTheWatchListStoreBringsNoGroup) {
    a_->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    a_->vad().SetValue("DelGroup", "TECH");
    EXPECT_EQ(a_->Sync().first, 0);
    ASSERT_NE(broker_.cloudStore().WatchListData(kAccount, "TECH"), "");

    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(b_->Read("TECH.blk"), "0000001\r\n");
}

// A home that never held a group list takes a group from the watch-list store's list with the
// stocks that store keeps of it in the same run, as a home with a list of its own does: held
// without them, the group would go up to the cloud empty, dated after the maker's copy there,
// which a third home would take for stale and overwrite.
TEST_F(TwoHomes, AGroupTakenFromTheWatchListStoresListComesWithItsStocks) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "1600036\r\n");
    ASSERT_FALSE(b_->Has("blocknew.cfg"));

    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_GE(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
}

// A group deleted here and made again by another home's list (the two raced) comes back without
// the lines this home removed with it: the watch-list store still keeps them, and they must not
// join as if this home had never synced the group.
TEST_F(TwoHomes, AGroupDeletedHereAndMadeElsewhereComesBackWithoutItsOldLines) {
    a_->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "1600036\r\n");
    a_->vad().SetValue("DelGroup", "TECH");

    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    b_->UploadGroups();
    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
}

// The same where this home had sent the group to the cloud too, and the other home, having cleared
// the deleted group's item, made it again as a new item, whose first version is the one this home's
// own upload of the old item got. That copy is still another home's, written after the watch-list
// copy of the deleted group, which then brings nothing: taken for this home's own upload, it dated
// nothing, and the deleted group's stock came back with the merge that had dropped its bases.
TEST_F(TwoHomes, AGroupMadeAgainElsewhereAsANewItemOutweighsTheWatchListCopyOfTheDeletedOne) {
    a_->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);  // an empty list deletes no item
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    a_->UploadGroups();
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "1600036\r\n");
    b_->ForcedDownloadAll();
    ASSERT_EQ(b_->Read("TECH.blk"), "1600036\r\n");

    a_->vad().SetValue("DelGroup", "TECH");
    a_->UploadGroups();
    b_->ForcedDownloadAll();  // drops TECH and clears its item, which b's base of the list names
    b_->Drain();
    ASSERT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
    ASSERT_EQ(broker_.cloudStore().CloudItemContent(kAccount, "TECH"), "");

    // The new item must be of a later second than the watch-list copy; a download holds back the
    // upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    b_->UploadGroups();
    ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "0000001\r\n");

    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
}

// A stock removed here, or a group deleted here with its stocks, that this home had taken through
// the watch-list store alone stays removed when the other home carries that store's copy to the
// cloud: the cloud's copy meets the removal, not a stock this home never had. What the other home
// added besides still joins.
TEST_F(TwoHomes, RemovalsOfWhatOneStoreBroughtStayRemovedWhenTheOtherStoreBringsIt) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    a_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    a_->vad().SetValue("AddVAD", "BANK", "600000", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    EXPECT_EQ(b_->Sync().first, 0);  // the group list, then its groups
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(Lines(b_->Read("TECH.blk")), (std::set<std::string>{"0000001", "1600036"}));
    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    b_->vad().SetValue("AddVAD", "TECH", "000063", 0);
    b_->vad().SetValue("AddVAD", "BANK", "000002", 0);
    b_->UploadGroups();
    ASSERT_NE(broker_.cloudStore().CloudItemContent(kAccount, "BANK"), "");

    a_->vad().SetValue("DelVAD", "TECH", "600036", 1);
    a_->vad().SetValue("DelGroup", "BANK");
    a_->ForcedDownloadAll();
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), (std::set<std::string>{"0000001", "0000063"}));
    // The group comes back as one the other home made (the two raced), without what went with it.
    EXPECT_EQ(a_->Read("BANK.blk"), "0000002\r\n");
}

// Removing the last stock of a list that both homes had synced empties the list everywhere, on
// both stores: the empty list goes up, where a home that never synced the list sends nothing.
TEST_F(TwoHomes, TheLastStockRemovedStaysRemovedInTheOtherHome) {
    a_->vad().SetValue("AddVAD", "vad", "600000", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    a_->UploadGroups();
    EXPECT_EQ(b_->Sync().first, 0);
    b_->ForcedDownloadAll();
    ASSERT_EQ(b_->Read("vad.blk"), "1600000\r\n");
    ASSERT_EQ(b_->Read("TECH.blk"), "1600036\r\n");

    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("DelVAD", "vad", "600000", 1);
    a_->vad().SetValue("DelVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    a_->UploadGroups();
    EXPECT_EQ(broker_.cloudStore().WatchListData(kAccount, "vad"), "");
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "");
    EXPECT_EQ(b_->Sync().first, 0);
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("vad.blk"), "");
    EXPECT_EQ(b_->Read("TECH.blk"), "");
}

// A group deleted in one home leaves its item in the cloud while its list no longer names it; a
// group of the same code that the other home makes later starts with its own lines only, and the
// deleted group's stocks do not come back into it.
TEST_F(TwoHomes, ADeletedGroupsLinesDoNotJoinAGroupMadeAgain) {
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    a_->vad().SetValue("AddVAD", "BANK", "600000", 1);
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItemAndMakeItAgain());
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("TECH.blk"), "0000001\r\n");
    EXPECT_EQ(b_->Read("BANK.blk"), "1600000\r\n");
}

// The same, where the home that makes the group again sends its group list up before the group:
// by then the cloud's list names the group, and only that it did not before tells the deleted
// group's item from one another home made.
TEST_F(TwoHomes, ADeletedGroupsLinesDoNotJoinAGroupMadeAgainWhoseListWentUpFirst) {
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItemAndMakeItAgain());
    b_->UploadGroups();
    EXPECT_EQ(b_->Read("TECH.blk"), "0000001\r\n");
    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
    // What another home adds to the group since still joins.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("AddVAD", "TECH", "000002", 0);
    a_->UploadGroups();
    b_->UploadGroups();
    EXPECT_EQ(Lines(b_->Read("TECH.blk")), (std::set<std::string>{"0000001", "0000002"}));
}

// The same, where the home that makes the group again already has a cloud base of its line file
// (a stock it took through the watch-list store alone and removed): the deleted group's stocks join
// that base and stay out.
TEST_F(TwoHomes, ADeletedGroupsLinesDoNotJoinAGroupMadeAgainThatHasACloudBase) {
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItemAndMakeItAgain());
    b_->vad().SetValue("IfSyncPri", 1);
    b_->vad().SetValue("AddVAD", "TECH", "000063", 0);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only
    b_->vad().SetValue("DelVAD", "TECH", "000063", 0);
    b_->UploadGroups();
    EXPECT_EQ(b_->Read("TECH.blk"), "0000001\r\n");
}

// A watch-list run whose store copy brings nothing does not hold back the cloud's upload of that
// group: a forced upload-all that follows at once still sends it.
TEST_F(TwoHomes, AWatchListRunThatBringsNothingHoldsBackNoCloudUpload) {
    ASSERT_NO_FATAL_FAILURE(MakeTechInTheWatchListStoreAlone(*a_, "600036", 1, "1600036\r\n"));
    a_->vad().SetValue("FroceUp", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // downloads the store's copy before it would upload
    a_->UploadGroups();
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "1600036\r\n");
}

// With automatic sync on, a group's change waits for the cloud timer even after a watch-list run
// sent it to that store: the cloud store keeps its own copy, which the watch-list store taking the
// group (or bringing nothing new) leaves without the change.
TEST_F(TwoHomes, AGroupSentToTheWatchListStoreStillGoesToTheCloudOnTheTimer) {
    a_->ForcedDownloadAll();  // the login's download: the timer sends changes only after it
    a_->vad().SetValue("IfSyncPri", 1);
    a_->cloud().SetValue("AutoSyncPriData", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "1600036\r\n");
    EXPECT_EQ(a_->Sync().first, 0);  // and once more, bringing nothing
    // The timer sends a change once it is two seconds old.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    a_->Timer();
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "1600036\r\n");
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
}

// A home's first download-all, whose answer lacks the group list (this home holds the cloud's
// version already), brings back no group this home deleted from the item the deleted group left in
// the cloud: only a cloud that never kept a list makes a group from its item.
TEST_F(TwoHomes, AFirstDownloadWithoutTheListBringsBackNoGroupDeletedHere) {
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    b_->UploadGroups();
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    a_->UploadGroups();  // its list merges first: a takes TECH without its stock
    ASSERT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("DelGroup", "TECH");
    a_->UploadGroups();

    // The login's download-all, refused while the upload-all's last task winds down.
    int asked = 1;
    for (int tries = 0; tries < 50 && asked != 0; ++tries) {
        asked = a_->cloud().SetValue("DownAllData", 0, 0, "2,3,");
        if (asked != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(asked, 0);
    EXPECT_EQ(a_->WaitForLocal("Local:CloudDownAll").first, 0);
    EXPECT_LT(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
}

// The same, where the group made again is empty: it goes up empty with the list that brings it, so
// the deleted group's item no longer passes for its lines once that list names the group.
TEST_F(TwoHomes, AnEmptyGroupMadeAgainReplacesTheDeletedGroupsLines) {
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItemAndMakeItAgain());
    b_->vad().SetValue("DelVAD", "TECH", "000001", 0);
    b_->UploadGroups();
    a_->ForcedDownloadAll();
    EXPECT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "");
}

// A group deleted after it went to the watch-list store alone leaves its copy there. Made again,
// empty, by another home, it goes up empty after the list that brings it, and that dated item
// outweighs the older copy at the deleting home's next private sync, where the group, made
// elsewhere, has no base of its own.
TEST_F(TwoHomes, AnEmptyGroupMadeAgainOutweighsTheWatchListStoresCopyOfTheDeletedOne) {
    b_->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    b_->vad().SetValue("AddVAD", "BANK", "600000", 1);
    b_->UploadGroups();  // a cloud base of the list, without TECH
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "0000001\r\n");
    b_->vad().SetValue("DelGroup", "TECH");

    // The stores date to the second: the cloud copy must be written after the watch-list copy.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->ForcedDownloadAll();  // and the upload after it: the list, then the groups
    EXPECT_NE(broker_.cloudStore().CloudItemContent(kAccount, "TECH"), "");
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "");

    b_->ForcedDownloadAll();
    ASSERT_GE(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_EQ(b_->Read("TECH.blk"), "");
}

// The same, made again empty by the home that deleted it, which had sent the group to the
// watch-list store alone and never to the cloud: the deletion's leftover is all its cloud base of
// the line file holds, no sync of the group made again. The cloud's list, sent by that home, names
// the group without an item, and its empty item still goes up, dated, so that the older copy a
// second home took from the watch-list store meets the group made again as removals.
TEST_F(TwoHomes, AnEmptyGroupMadeAgainByItsDeleterGoesUpOverItsLeftoverBase) {
    ASSERT_NO_FATAL_FAILURE(MakeTechInTheWatchListStoreAlone(*b_, "000001", 0, "0000001\r\n"));
    b_->vad().SetValue("DelGroup", "TECH");
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("IfSyncPri", 0);  // the deletion never reaches the watch-list store

    a_->vad().SetValue("IfSyncPri", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    ASSERT_EQ(a_->Read("TECH.blk"), "0000001\r\n");

    // The stores date to the second: the cloud copy must be written after the watch-list copy.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    b_->ForcedDownloadAll();  // and the upload after it: the list, then the groups
    EXPECT_NE(broker_.cloudStore().CloudItemContent(kAccount, "TECH"), "");
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "");

    a_->ForcedDownloadAll();
    ASSERT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "");
}

// A group deleted after it went to the watch-list store alone, before the deletion went anywhere,
// and carried to the cloud by a home that took it from that store, holding nothing but what that
// store kept of it: the deleting home meets its own deletion, with or without a cloud base of the
// list, and the carrying home drops the group when the list without it comes back.
TEST_F(TwoHomes, AGroupCarriedFromTheWatchListStoreStaysDeletedWhereTheListWasNeverSynced) {
    ASSERT_NO_FATAL_FAILURE(CarryAGroupDeletedAfterItWentToTheWatchListStoreAlone(false));
}
TEST_F(TwoHomes, AGroupCarriedFromTheWatchListStoreStaysDeletedWhereTheListWasSynced) {
    ASSERT_NO_FATAL_FAILURE(CarryAGroupDeletedAfterItWentToTheWatchListStoreAlone(true));
}

// A group that the timer's list brings to the cloud over what a deleted group of its code left
// there sends its own item (empty here) right after the list: the leftover no longer stands for
// its lines. The home that deleted the group and makes it again adds a stock the deleted group
// held: that is an addition, not the deleted group's stock left unchanged, so it goes up over the
// emptied item and reaches the other home, which took the leftover as removed.
TEST_F(TwoHomes, AGroupMadeAgainReplacesTheLeftoverAtOnceAndTakesBackAStockOfTheDeletedOne) {
    b_->ForcedDownloadAll();  // the login's download: the timer sends changes only after it
    b_->cloud().SetValue("AutoSyncPriData", 1);
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItem());

    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    // The timer sends a change once it is two seconds old.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    b_->Timer();
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "");

    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    a_->UploadGroups();
    EXPECT_EQ(a_->Read("TECH.blk"), "1600036\r\n");
    b_->cloud().SetValue("AutoSyncPriData", 0);  // so that the download's own upload-all follows
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
}

// A group made again holding exactly what the deleted group's leftover holds still sends its own
// item behind the list: left standing, the leftover keeps the version and date of the home that
// wrote it, which takes it for its own last upload and keeps the stocks a watch-list copy of the
// deleted group brought it (the many-homes seed 37601).
TEST_F(TwoHomes, AGroupMadeAgainAsTheLeftoverHoldsStillReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItem());
    const std::string leftover = broker_.cloudStore().CloudItemContent(kAccount, "TECH");
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    b_->UploadGroups();
    b_->Drain();  // the group's own item, queued behind the list
    const std::string item = broker_.cloudStore().CloudItemContent(kAccount, "TECH");
    EXPECT_EQ(qm::CloudJson::Parse(item).Str("Data"), "1600036\r\n");
    EXPECT_NE(item, leftover);
}

// A home that synced a group empty, deleted it unaware of a stock another home had added since and
// made it again, keeps the empty cloud base of the group it deleted: its forced upload-all refuses
// the empty item ahead of the list (nothing seems emptied), so only the item queued behind the list
// replaces what the deleted group left in the cloud. Else the cloud lists the group over the
// deleted group's stock, the other home keeps it, and this home's next download removes it as the
// leftover it took for its base (the many-homes seed 20413).
TEST_F(TwoHomes, AnEmptyGroupMadeAgainOverItsKeptEmptyBaseReplacesTheLeftoverThroughTheForcedUploadAll) {
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->UploadGroups();
    ASSERT_TRUE(b_->Has("TECH.blk.cloud.synced"));
    ASSERT_EQ(b_->Read("TECH.blk.cloud.synced"), "");
    a_->ForcedDownloadAll();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    a_->UploadGroups();
    ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "1600036\r\n");

    b_->vad().SetValue("DelGroup", "TECH");
    b_->UploadGroups();
    ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "1600036\r\n");
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->UploadGroups();
    b_->Drain();  // the group's own item, queued behind the list
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "");

    a_->ForcedDownloadAll();
    EXPECT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "");
}

// A group deleted here and made again by another home that had not seen the deletion comes back as
// that home made it, a stock the deleted group held too: the other home put it there itself, and
// took the deleted group's leftover as removed already. Stripping it here alone would leave the
// homes that took the group first disagreeing with this one until they sync once more.
TEST_F(TwoHomes, AGroupMadeAgainElsewhereComesBackAsThatHomeMadeIt) {
    ASSERT_NO_FATAL_FAILURE(LeaveADeletedGroupsItemAndMakeItAgain());
    b_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    b_->UploadGroups();
    const std::set<std::string> made{"0000001", "1600036"};
    ASSERT_EQ(Lines(b_->Read("TECH.blk")), made);
    a_->ForcedDownloadAll();
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), made);
    b_->ForcedDownloadAll();
    EXPECT_EQ(Lines(b_->Read("TECH.blk")), made);
}

// A watch-list store that no home synced privately for a while holds an older group than the
// cloud. A home that then syncs that group privately for the first time has no base for that
// store: a stock added through the cloud since, which the stale copy lacks, is not a removal.
TEST_F(TwoHomes, AFirstPrivateSyncKeepsWhatTheCloudAddedOverAStaleWatchListStore) {
    b_->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);
    b_->UploadGroups();
    b_->vad().SetValue("IfSyncPri", 0);

    a_->ForcedDownloadAll();
    ASSERT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("AddVAD", "TECH", "000063", 0);
    a_->UploadGroups();
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "0000001\r\n");

    a_->vad().SetValue("IfSyncPri", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), (std::set<std::string>{"0000001", "0000063"}));
}

// The watch-list store keeps a group list that no home has synced privately since another home
// deleted a group through the cloud. A home that took the deletion through the cloud and then
// syncs privately for the first time does not bring the group back from that older copy.
TEST_F(TwoHomes, AGroupDeletedThroughTheCloudStaysDeletedAtAFirstPrivateSync) {
    ASSERT_NO_FATAL_FAILURE(ShareAGroupThroughBothStores());

    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("IfSyncPri", 0);
    a_->vad().SetValue("DelGroup", "TECH");
    a_->UploadGroups();
    b_->ForcedDownloadAll();
    ASSERT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);

    b_->vad().SetValue("IfSyncPri", 1);
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(b_->Read("TECH.blk"), "");
}

// A home deletes a group it shared through both stores and sends the deletion to the watch-list
// store alone; the other home takes it from there, makes the group again and sends it, with a new
// stock, to that store alone. The deleting home's forced download-all keeps its deletion against
// the cloud's list, which still names the old group, but its watch-list run meets a copy written
// after that cloud copy and over this home's own deletion: a group made since, which comes back
// with its stock. A list that a home joined over the deletion at its first private sync, never
// having seen it, reaches this home as the same copy over the same bases, and there the group
// should stay deleted (the many-homes seed 21281); read so, this case loses a person's new group.
TEST_F(TwoHomes, AGroupMadeAgainThroughTheWatchListStoreComesBackWhereTheCloudListsTheDeletedOne) {
    ASSERT_NO_FATAL_FAILURE(ShareAGroupThroughBothStores());
    b_->vad().SetValue("IfSyncPri", 1);
    EXPECT_EQ(b_->Sync().first, 0);
    // The watch-list copies must be of later seconds than the cloud copy of the list.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a_->vad().SetValue("DelGroup", "TECH");
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_LT(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);

    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(Lines(broker_.cloudStore().WatchListData(kAccount, "TECH")).count("0000001"), 1u);

    a_->ForcedDownloadAll();
    ASSERT_LT(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);  // the cloud's list meets the deletion
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(Lines(a_->Read("TECH.blk")).count("0000001"), 1u);
}

// A home deletes a group before it turns private sync on; meanwhile another home sent a new group
// to the watch-list store alone. The first private sync keeps the deletion and takes the new group,
// whether the deletion went nowhere yet or to the cloud first: then the cloud's base no longer
// names the group, and the watch-list copy, newer than the cloud copy merged here, still does (the
// other home had not seen the deletion).
TEST_F(TwoHomes, AFirstPrivateSyncKeepsThisHomesDeletionAndTakesAGroupSentThereAlone) {
    ASSERT_NO_FATAL_FAILURE(DeleteAGroupWhileTheOtherHomeSendsOneToTheWatchListStore(false));
}
TEST_F(TwoHomes, AFirstPrivateSyncKeepsADeletionThatWentToTheCloudFirst) {
    ASSERT_NO_FATAL_FAILURE(DeleteAGroupWhileTheOtherHomeSendsOneToTheWatchListStore(true));
}

// A home that took a group's stock through the watch-list store alone, and never synced that
// group with the cloud, meets the other home's later removal of it in the cloud's copy: the stock
// stays removed there and here, and the stock this home added itself stays.
TEST_F(TwoHomes, AStockTakenThroughTheWatchListStoreStaysRemovedThroughTheCloud) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    a_->vad().SetValue("AddVAD", "BANK", "600000", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    a_->UploadGroups();
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    b_->vad().SetValue("AddVAD", "BANK", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only
    ASSERT_EQ(Lines(b_->Read("BANK.blk")), (std::set<std::string>{"0000001", "1600000"}));

    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->vad().SetValue("DelVAD", "BANK", "600000", 1);
    a_->UploadGroups();
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("BANK.blk"), "0000001\r\n");
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "BANK")).Str("Data"), "0000001\r\n");
}

// The same where the home that took the stock turned private sync off since: it still asks the
// watch-list store for every version but merges no group's copy, so the date of the copy it merged
// stays the one that brought the stock. Taking a later copy's date, the cloud copy written in
// between looks older than the copy that brought the stock, and its lacking the stock reads as this
// home's own addition, which goes back up.
TEST_F(TwoHomes, AStockTakenThroughTheWatchListStoreStaysRemovedThroughTheCloudWithPrivateSyncTurnedOff) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
    b_->vad().SetValue("IfSyncPri", 0);

    // The stores date to the second: the cloud copy must be written after the watch-list copy b
    // merged, and the watch-list store's next copy after the cloud copy.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a_->vad().SetValue("DelVAD", "TECH", "600036", 1);
    a_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    a_->UploadGroups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a_->vad().SetValue("AddVAD", "TECH", "000002", 0);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only

    EXPECT_EQ(b_->Sync().first, 0);  // the main list, after asking for every version
    b_->ForcedDownloadAll();
    EXPECT_EQ(b_->Read("TECH.blk"), "0000001\r\n");
    EXPECT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "0000001\r\n");
}

// The other side of that: the cloud copy a later download meets may be this home's own upload,
// sent before the watch-list copy brought the stock. It is dated after that copy yet never met the
// stock, so its lacking the stock is no removal.
TEST_F(TwoHomes, AStockTakenThroughTheWatchListStoreAfterThisHomesOwnUploadStays) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000063", 0);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only

    // The stores date to the second: the cloud copy must be written after the watch-list copy.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    // With a line of its own, for the cloud's copy to hold.
    a_->vad().SetValue("AddVAD", "TECH", "600000", 1);
    a_->ForcedDownloadAll();  // and the upload after it, which brings the group to the cloud
    ASSERT_EQ(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data"), "1600000\r\n");
    EXPECT_EQ(a_->Sync().first, 0);
    const std::set<std::string> both = {"0000063", "1600000"};
    ASSERT_EQ(Lines(a_->Read("TECH.blk")), both);

    a_->ForcedDownloadAll();
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), both);
}

// The same for the group list: a home that sent the cloud its first list, never having seen a
// group another home had sent to the watch-list store alone, then turns private sync on. The cloud
// copy it merged last is its own upload, dated after that store's copy yet never met it: the group
// is news, not a deletion, and this home's list does not go up over that copy without it.
TEST_F(TwoHomes, AGroupSentToTheWatchListStoreAloneJoinsAfterThisHomesOwnFirstCloudList) {
    b_->vad().SetValue("IfSyncPri", 1);
    ASSERT_EQ(b_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only

    // The stores date to the second: the cloud copy must be written after the watch-list copy.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Bank", "BANK"), 0);
    a_->ForcedDownloadAll();  // and the upload after it: the cloud's first list, without TECH
    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    a_->ForcedDownloadAll();  // meets its own list
    ASSERT_LT(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);

    a_->vad().SetValue("IfSyncPri", 1);
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_GE(qm::FindGroupRecord(a_->Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "0000001\r\n");
    // Written over without it, that store's list would take the group from its maker.
    EXPECT_EQ(b_->Sync().first, 0);
    EXPECT_GE(qm::FindGroupRecord(b_->Read("blocknew.cfg"), "TECH"), 0);
}

// A stock one home sent to the watch-list store alone, which the other home took from there and
// removed, stays removed at its maker too. The maker meets a cloud copy written after its send and
// lacking the stock (the other home's, sent up for an edit of its own) and then a watch-list copy
// lacking it: it sees no more when a home that never held the stock sent the group to the cloud and
// a third home then took that store's older copy for a stale one and wrote its own list over it.
// Keeping the stock for the second reading would bring it back here against this removal.
TEST_F(TwoHomes, AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtItsMaker) {
    ASSERT_NO_FATAL_FAILURE(ShareAGroupThroughBothStores());
    // The watch-list copy must be of a later second than the cloud copy b merged.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a_->vad().SetValue("AddVAD", "TECH", "600000", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only

    b_->vad().SetValue("IfSyncPri", 1);
    EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(Lines(b_->Read("TECH.blk")), (std::set<std::string>{"1600000", "1600036"}));
    b_->vad().SetValue("DelVAD", "TECH", "600000", 1);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    b_->UploadGroups();
    EXPECT_EQ(b_->Sync().first, 0);
    const std::set<std::string> meant{"0000001", "1600036"};
    ASSERT_EQ(Lines(broker_.cloudStore().WatchListData(kAccount, "TECH")), meant);
    ASSERT_EQ(Lines(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data")), meant);

    // The maker's own upload, which takes the stock to the cloud, is of a later second than that
    // watch-list copy: it tells nothing of what that copy met.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Sync().first, 0);
    TechEverywhereAfterAsUpload(meant);
}

// The same where the maker never sent the group to the cloud: it sent the new group to the
// watch-list store alone, and the other home took it from there, removed the stock and sent the
// group to the cloud first, the cloud's first copy of it. The maker syncs automatically, its timer
// not yet run, so its download-all sends nothing up: it joins that copy (the stock stays, its own
// addition there, the cloud's base never holding it) and then meets the watch-list copy written
// after it, the removal. It sees the same stores when a home that never saw the stock made a group
// of that code and sent it to the cloud, and a third home took the older watch-list copy for a
// stale one and wrote its own group over it (the many-homes seed 23600, where the stock should
// stay); keeping for that reading what the cloud never had from here brings this removal back.
TEST_F(TwoHomes, AStockTakenThroughTheWatchListStoreAndRemovedThereStaysRemovedAtAMakerThatNeverSentItToTheCloud) {
    for (Home* home : {a_.get(), b_.get()}) home->vad().SetValue("IfSyncPri", 1);
    a_->cloud().SetValue("AutoSyncPriData", 1);
    ASSERT_EQ(a_->vad().SetValue("CreateGroup", "Tech", "TECH"), 0);
    a_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(a_->Sync().first, 0);  // the watch-list store only
    ASSERT_EQ(broker_.cloudStore().CloudItemContent(kAccount, "TECH"), "");

    // A home without a group list takes the list at its first run and the group's lines at the next.
    for (int run = 0; run < 2; ++run) EXPECT_EQ(b_->Sync().first, 0);
    ASSERT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
    b_->vad().SetValue("DelVAD", "TECH", "600036", 1);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    b_->UploadGroups();
    EXPECT_EQ(b_->Sync().first, 0);
    const std::set<std::string> meant{"0000001"};
    ASSERT_EQ(Lines(broker_.cloudStore().WatchListData(kAccount, "TECH")), meant);
    ASSERT_EQ(Lines(qm::CloudJson::Parse(broker_.cloudStore().CloudItemContent(kAccount, "TECH")).Str("Data")), meant);

    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(a_->cloud().SetValue("DownAllData", 0, 1, "2,3,"), 0);
    EXPECT_EQ(a_->WaitForLocal("Local:CloudDownAll").first, 0);
    ASSERT_EQ(Lines(a_->Read("TECH.blk")), (std::set<std::string>{"0000001", "1600036"}));
    ASSERT_EQ(a_->Read("TECH.blk.cloud.synced"), "0000001\r\n");
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), meant);
    TechEverywhereAfterAsUpload(meant);
}

// A group that this home sent to the watch-list store and dropped when another home deleted it,
// made again there with the deleted group's stock and one more and sent to that store alone, comes
// back with both: a copy sent since is news, whatever this home kept of the dropped group.
TEST_F(TwoHomes, AGroupDroppedHereAndMadeAgainThroughTheWatchListStoreComesWithItsStocks) {
    ASSERT_NO_FATAL_FAILURE(DropAGroupSentToTheWatchListStoreAndMakeItAgain());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    b_->vad().SetValue("IfSyncPri", 1);
    b_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    b_->vad().SetValue("AddVAD", "TECH", "000001", 0);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only
    const std::set<std::string> made{"0000001", "1600036"};
    ASSERT_EQ(Lines(broker_.cloudStore().WatchListData(kAccount, "TECH")), made);
    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(Lines(a_->Read("TECH.blk")), made);
}

// The same with exactly the deleted group's stock, added by a person who had seen the deletion: the
// made group's first sync with the watch-list store finds it holding just that and sends nothing, so
// that store's copy stays the very one the dropping home synced, at its version. The stock must stay
// in both homes; reading that copy as the dropping home's own, by its content or by its version
// (which would mend the many-homes seeds 26311 and 51306), removes it everywhere.
TEST_F(TwoHomes, AGroupDroppedHereAndMadeAgainWithExactlyItsOldStocksKeepsThem) {
    ASSERT_NO_FATAL_FAILURE(DropAGroupSentToTheWatchListStoreAndMakeItAgain());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    b_->vad().SetValue("IfSyncPri", 1);
    b_->vad().SetValue("AddVAD", "TECH", "600036", 1);
    EXPECT_EQ(b_->Sync().first, 0);  // the watch-list store only
    ASSERT_EQ(broker_.cloudStore().WatchListData(kAccount, "TECH"), "1600036\r\n");
    a_->ForcedDownloadAll();
    EXPECT_EQ(a_->Sync().first, 0);
    EXPECT_EQ(a_->Read("TECH.blk"), "1600036\r\n");
    // A download holds back the upload of what it has just written for three seconds.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    b_->UploadGroups();
    EXPECT_EQ(b_->Sync().first, 0);
    a_->ForcedDownloadAll();
    b_->ForcedDownloadAll();
    EXPECT_EQ(a_->Read("TECH.blk"), "1600036\r\n");
    EXPECT_EQ(b_->Read("TECH.blk"), "1600036\r\n");
}
