#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "platform/sys/TempFile.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"
#include "tests/support/LogCapture.h"

namespace qm = qor::mobile;
using cloud_test::Answer;
using cloud_test::CloudCore;
using cloud_test::JobDouble;
using cloud_test::RecordingCloud;
using cloud_test::RequestField;

namespace {

class SyncFixture : public ::testing::Test {
protected:
    SyncFixture() : service(core.client.get(), &core) {
        core.services["CloudSvc"] = &cloud;
        service.SetValue("UserID", "u1");
        service.SetValue("QueryVer", 0);
    }
    void Status(const char* key, const char* field, const std::string& value) {
        core.State()->SetString((std::string("PriChange/Status/") + key).c_str(), field, value.c_str(), -1, 0);
    }
    void StatusInt(const char* key, const char* field, int value) {
        core.State()->SetInt((std::string("PriChange/Status/") + key).c_str(), field, value, -1, 0);
    }
    int StatusIntOf(const char* key, const char* field) {
        return core.State()->GetInt((std::string("PriChange/Status/") + key).c_str(), field, 0, -1, 0);
    }
    JobDouble* Last() { return core.session->executed.empty() ? nullptr : core.session->executed.back(); }
    size_t Sent() const { return core.session->executed.size(); }
    void Reply(const std::string& body, int errType = 0) {
        JobDouble* job = Last();
        job->body() = body;
        job->Set("ErrType", errType);
        qm::EventRecord record{qm::kEventJobReceived, core.session.get(), job};
        service.OnJobAnswer(core.session.get(), &record);
    }
    // Code and text of the last "Local:SelfStockDS".
    std::pair<int, std::string> Outcome() {
        for (auto it = core.session->received.rbegin(); it != core.session->received.rend(); ++it) {
            if ((*it)->Text("Name") != "Local:SelfStockDS") continue;
            qm::IxAnswer set;
            set.Load("Local:SelfStockDS", (*it)->body().data(), (*it)->body().size());
            return {set.ReturnNo(), set.ErrorText()};
        }
        return {-999, ""};
    }
    std::string Random(size_t n) {
        std::mt19937 rng(7);
        std::string s;
        for (size_t i = 0; i < n; ++i) s.push_back("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rng() % 36]);
        return s;
    }

    CloudCore core;
    RecordingCloud cloud;
    qm::CSelfStockDS service;
};

}  // namespace

// The decision: auto-sync off or on, versions, local change, merge and force, and the times.
TEST_F(SyncFixture, DecisionTable) {
    struct Case {
        const char* name;
        bool autoSync, merge, force, changed;
        const char *local, *server;
        int nChange, nSync;
        const char* serverTime;
        bool fileHasLines;
        const char* want;  // function sent, or "" when nothing is to do
    } cases[] = {
        {"off, no versions", false, false, false, false, "", "", 0, 0, "", true, "VAD:DownSelfStock"},
        {"off, same, merge", false, true, false, false, "7", "7", 0, 0, "", true, "VAD:DownSelfStock"},
        // Every upload of a list downloads the store's copy first, to merge it.
        {"off, same, changed", false, false, false, true, "7", "7", 1, 0, "", true, "VAD:DownSelfStock"},
        {"off, same, unchanged", false, false, false, false, "7", "7", 0, 0, "", true, "VAD:DownSelfStock"},
        {"off, differ, force", false, false, true, false, "7", "8", 0, 0, "", true, "VAD:DownSelfStock"},
        {"off, same, force", false, false, true, false, "7", "7", 0, 0, "", true, "VAD:DownSelfStock"},
        {"off, differ", false, false, false, false, "7", "8", 0, 0, "", true, "VAD:DownSelfStock"},
        {"on, server newer", true, false, false, true, "7", "8", 1, 0, "2030-01-01 00:00:00", true, "VAD:DownSelfStock"},
        {"on, local change", true, false, false, true, "7", "8", 1, 0, "", true, "VAD:DownSelfStock"},
        {"on, local change, same", true, false, false, true, "7", "7", 1, 0, "", true, "VAD:DownSelfStock"},
        {"on, local change, empty", true, false, false, true, "7", "8", 1, 0, "", false, "VAD:DownSelfStock"},
        {"on, synced, same", true, false, false, false, "7", "7", 0, 1, "", true, ""},
        {"on, not synced", true, false, false, false, "7", "7", 0, 0, "", true, "VAD:DownSelfStock"},
        {"on, merge", true, true, false, false, "7", "7", 0, 1, "", true, "VAD:DownSelfStock"},
    };
    for (const Case& c : cases) {
        CloudCore fresh;
        RecordingCloud recorder;
        fresh.services["CloudSvc"] = &recorder;
        qm::CSelfStockDS s(fresh.client.get(), &fresh);
        s.SetValue("UserID", "u1");
        s.SetValue("QueryVer", 0);
        s.SetValue("AutoSyncPriData", c.autoSync ? 1 : 0);
        s.SetValue("MergeDown", c.merge ? 1 : 0);
        s.SetValue("FroceUp", c.force ? 1 : 0);
        s.SetValue("GroupName", "vad", c.changed ? 1 : 0);
        auto* st = fresh.State();
        st->SetString("PriChange/Status/vad_1", "serverver", c.local, -1, 0);
        st->SetString("PriChange/Status/vad_1", "CurServerVer", c.server, -1, 0);
        st->SetInt("PriChange/Status/vad_1", "Change", c.nChange, -1, 0);
        st->SetInt("PriChange/Status/vad_1", "Sync", c.nSync, -1, 0);
        st->SetString("PriChange/Status/vad_1", "LastChangeTime", "100", -1, 0);
        st->SetString("PriChange/Status/vad_1", "CurSvcUpdateTime", c.serverTime, -1, 0);
        fresh.Write("vad.blk", c.fileHasLines ? "1600000\r\n" : "");
        ASSERT_EQ(s.Start(0, ""), 0) << c.name;
        const std::string sent = fresh.session->executed.empty() ? "" : fresh.session->executed.back()->Text("Name");
        EXPECT_EQ(sent, c.want) << c.name;
        if (!*c.want) {
            EXPECT_EQ(s.GetValue("IfSyncPending"), 0) << c.name;
        }
    }
}

TEST_F(SyncFixture, GuestUsersAndMissingClientsEndAtOnce) {
    service.SetValue("UserID", "G123");
    service.Start(0, "");
    EXPECT_EQ(Sent(), 0u);
    EXPECT_EQ(Outcome(), std::make_pair(0, qm::Gbk("账户异常")));
    EXPECT_FALSE(qm::IsCloudUser("guest"));
    EXPECT_TRUE(qm::IsCloudUser("g123"));
    EXPECT_FALSE(qm::IsCloudUser("NA:1"));
    EXPECT_TRUE(qm::IsCloudUser(""));

    // Without a client for the session the version query cannot go out; the run ends, so the
    // next Start is not refused for ever.
    core.clients.clear();
    service.SetValue("UserID", "u1");
    service.SetValue("QueryVer", 1);
    EXPECT_EQ(service.Start(0, ""), 0);
    EXPECT_EQ(Outcome(), std::make_pair(-1, qm::Gbk("自选股服务异常,请退出重试")));
    EXPECT_EQ(service.Start(0, ""), 0);
}

// The version query's rows set each file's state; a group the store lists gets a task of the run
// only with private sync on, else the cloud store alone keeps the groups (and this store's copy of
// a group may be what a group deleted long since left there).
TEST_F(SyncFixture, VersionQueryRunsTheMainListAloneWithoutPrivateSync) {
    service.SetValue("QueryVer", 1);
    core.Write("vad.blk", "1600000\r\n");
    core.Write("blocknew.cfg", qm::MakeGroupRecord("new", "NEW"));
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:QueryVer");
    EXPECT_EQ(RequestField(Last(), "GroupName"), "vad");
    EXPECT_EQ(service.Start(0, ""), -1);
    Reply(Answer("VAD:QueryVer", 0, "", {{"GroupName", "NEW"}, {"Version", "3"}, {"UpdateTime", "2020-01-01 00:00:00"}}));
    EXPECT_EQ(service.GetValue("IfSyncPending"), 1);
    EXPECT_EQ(core.State()->GetInt("PriChange/Status/NEW_3", "Zip", 0, -1, 0), 1);
    // "vad" has no server version: its local copy goes up, over the store's copy merged in.
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));
    ASSERT_EQ(Last()->Text("Name"), "VAD:UpSelfStock");
    Reply(Answer("VAD:UpSelfStock", 0, "", {{"Version", "9"}, {"GroupName", "vad"}}));
    EXPECT_EQ(Outcome(), std::make_pair(0, qm::Gbk("数据同步完成")));
    EXPECT_EQ(core.Read("NEW.blk"), "");
    EXPECT_EQ(service.GetValue("IfSyncPending"), 0);
    EXPECT_EQ(cloud.With("PutSyncDataKey"), (std::vector<std::string>{"PutSyncDataKey:vad:1:9"}));
}

TEST_F(SyncFixture, CompressionThresholdsAndBroker55) {
    core.Write("vad.blk", std::string(900, '1'));
    service.SetValue("FroceUp", 1);
    service.Start(0, "");
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));
    EXPECT_EQ(RequestField(Last(), "IFZip"), "0");
    EXPECT_EQ(RequestField(Last(), "SelfStock"), std::string(900, '1') + "\r\n");  // repaired on read
    Reply(Answer("VAD:UpSelfStock", 0, "", {{"Version", "2"}}));

    // The group list always goes packed, and a changed item of broker 55 sends no version.
    core.qsid = 55;
    std::string groups;
    for (int i = 0; i < 7; ++i) groups += qm::MakeGroupRecord("n", "C" + std::to_string(i));
    core.Write("blocknew.cfg", groups);
    StatusInt("blocknew.cfg_2", "Change", 1);
    Status("blocknew.cfg_2", "serverver", "5");
    service.SetValue("IfSyncPri", 1);
    service.SetValue("FroceUp", 1);
    service.Start(0, "");
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));
    Reply(Answer("VAD:UpSelfStock", 0, "", {{"Version", "3"}}));  // vad
    Reply(Answer("VAD:DownPersonalized", 0, "", {}));
    ASSERT_EQ(Last()->Text("Name"), "VAD:UpPersonalized");
    EXPECT_EQ(RequestField(Last(), "IFZip"), "1");
    EXPECT_EQ(RequestField(Last(), "Version"), "");
    EXPECT_EQ(Last()->body().find(",Change|"), std::string::npos);
    std::string packed, plain;
    ASSERT_TRUE(qm::Base64Decode(RequestField(Last(), "Personalized"), 65535, packed));
    ASSERT_TRUE(qm::ZlibUncompress(packed, 65536, plain));
    EXPECT_EQ(plain, groups);
}

// A main list too large even packed is refused and, with auto-sync, blocks the next download.
TEST_F(SyncFixture, ExceedMaxBlocksTheNextDownload) {
    const std::string codes = Random(20000);
    std::string lines;
    for (size_t at = 0; at + 6 <= codes.size(); at += 6) lines += "1" + codes.substr(at, 6) + "\r\n";
    core.Write("vad.blk", lines);
    service.SetValue("AutoSyncPriData", 1);
    service.SetValue("FroceUp", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");  // the store's copy first
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Outcome(), std::make_pair(0, qm::Gbk("您的自选股数量超过限制，请删除部分后重试")));
    EXPECT_EQ(StatusIntOf("vad_1", "ExceedMax"), 1);
    service.SetValue("FroceUp", 0);
    service.SetValue("MergeDown", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", "0000001\r\n"}}));
    EXPECT_EQ(Outcome(), std::make_pair(-1, qm::Gbk("有历史数据上传未完成,放弃同步")));
}

TEST_F(SyncFixture, MergingDownloadThenUpload) {
    core.Write("vad.blk", "1600000\r\n");
    service.SetValue("MergeDown", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", "0000001\r\n"}, {"GroupName", "vad"}, {"IFZip", "0"}}));
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n0000001\r\n");
    EXPECT_EQ(cloud.With("SetPriInfo").front(), "SetPriInfo:vad_1:1:0:vad.blk");
    ASSERT_EQ(Last()->Text("Name"), "VAD:UpSelfStock");
    EXPECT_EQ(RequestField(Last(), "SelfStock"), "1600000\r\n0000001\r\n");
    EXPECT_EQ(core.Messages(), std::vector<std::string>{"100:{\"DataType\":1}"});
}

// The merged list reaches the disk before its base: when the list cannot be written, the base stays
// the one it matches, so the next merge does not read the cloud's additions as local removals.
TEST_F(SyncFixture, TheListIsWrittenBeforeItsBase) {
    std::string local = "1600000\r\n";
    for (int i = 0; i < 300; ++i) local += qm::MakeVadLine(0, std::to_string(300000 + i));
    core.Write("vad.blk", local);
    core.Write("vad.blk.synced", "1600000\r\n");
    service.SetValue("MergeDown", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    const std::string cloudLines = "1600000\r\n0000002\r\n";
    // The child also reports the failure, keeps the version it held, and sends nothing more.
    Status("vad_1", "serverver", "2");
    EXPECT_EQ(cloud_test::WithFileSizeLimit(local.size() + 4, [&] {
                  const size_t sent = Sent();
                  Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", cloudLines}, {"IFZip", "0"}}));
                  return Outcome() == std::make_pair(-1, qm::Gbk("数据同步失败")) && Sent() == sent &&
                         core.State()->GetInt("PriChange/Status/vad_1", "serverver", 0, -1, 0) == 2;
              }),
              0);
    EXPECT_EQ(core.Read("vad.blk"), local);
    EXPECT_EQ(core.Read("vad.blk.synced"), "1600000\r\n");
    // Where the list can be written, both follow.
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", cloudLines}, {"IFZip", "0"}}));
    EXPECT_EQ(core.Read("vad.blk"), local + "0000002\r\n");
    EXPECT_EQ(core.Read("vad.blk.synced"), cloudLines);
}

TEST_F(SyncFixture, FailedTransferCountsForEveryTaskOfTheRun) {
    core.Write("blocknew.cfg", qm::MakeGroupRecord("a", "AA"));
    service.SetValue("IfSyncPri", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    Reply("", 5);
    for (const char* key : {"vad_1", "blocknew.cfg_2", "AA_3", "PriGS.dat_3", "PriCS.dat_3"})
        EXPECT_EQ(StatusIntOf(key, "SyncFailTimes"), 1) << key;
    EXPECT_EQ(service.GetValue("IfSyncPending"), 0);
}

TEST_F(SyncFixture, DownloadsOfListsAndPrivateFilesStayInTheFolder) {
    service.SetValue("IfSyncPri", 1);
    core.Write("blocknew.cfg", qm::MakeGroupRecord("a", "AA"));
    service.Start(0, "");
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));  // vad: nothing on the server
    std::string packed;
    ASSERT_TRUE(qm::ZlibCompress(qm::MakeGroupRecord("b", "BB") + qm::MakeGroupRecord("a2", "aa"), packed));
    Reply(Answer("VAD:DownPersonalized", 0, "",
                 {{"Version", "1"}, {"Personalized", qm::Base64Encode(packed)}, {"Remark", "{\"FileName\":\"blocknew.cfg\"}"}}));
    const std::string list = core.Read("blocknew.cfg");
    ASSERT_EQ(qm::GroupRecordCount(list), 2u);  // the local group stays, BB joins, aa is the same group
    EXPECT_EQ(qm::GroupRecordCode(list, 1), "BB");
    // The store lacks nothing of the merge but its order and AA's name: the merged list goes up.
    ASSERT_EQ(Last()->Text("Name"), "VAD:UpPersonalized");
    Reply(Answer("VAD:UpPersonalized", 0, "", {{"Version", "2"}}));
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));  // AA
    ASSERT_TRUE(qm::ZlibCompress("private", packed));
    Reply(Answer("VAD:DownPersonalized", 0, "",
                 {{"Version", "1"}, {"Personalized", qm::Base64Encode(packed)}, {"Remark", "{\"FileName\":\"../escape.dat\"}"}}));
    EXPECT_FALSE(std::filesystem::exists(core.root / "escape.dat"));
    Reply(Answer("VAD:DownPersonalized", 0, "", {{"Version", "1"}, {"Personalized", "not-packed!"}}));
    EXPECT_EQ(Outcome(), std::make_pair(0, qm::Gbk("数据同步完成")));  // a run of several ends with 0
    EXPECT_EQ(service.GetValue("IfSyncPending"), 0);
}

TEST_F(SyncFixture, DamagedAnswersEndTheTaskAndKeepTheFile) {
    core.Write("vad.blk", "1600000\r\n");
    service.Start(0, "");
    Reply("garbage|||");
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n");
    service.Start(0, "");
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", "AAAAAAAAAAAAAAAAAAAAAAAA"}, {"IFZip", "1"}}));
    EXPECT_EQ(Outcome(), std::make_pair(-1, qm::Gbk("解压失败")));
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n");
}

// A merging download that finds nothing on the server while auto-sync is on and the local file is
// empty has nothing to upload: the task still ends, so the run does not wait for ever.
TEST_F(SyncFixture, EmptyDownloadWithNothingToUploadEndsTheTask) {
    service.SetValue("AutoSyncPriData", 1);
    service.SetValue("MergeDown", 1);
    core.Write("vad.blk", "");
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));
    EXPECT_EQ(Outcome(), std::make_pair(0, qm::Gbk("数据同步完成")));
    EXPECT_EQ(service.GetValue("IfSyncPending"), 0);
    // A job the session refuses ends its task the same way.
    core.session->executeResult = 4;
    service.Start(0, "");
    EXPECT_EQ(service.GetValue("IfSyncPending"), 0);
}

// A kill at any write of the watch-list run's download never leaves a new version beside the old
// list: the version is written after the list and its base, so the next run downloads and merges
// again.
TEST_F(SyncFixture, AKillBeforeTheListLeavesTheOldVersionOnDisk) {
    core.Write("vad.blk", "1600000\r\n");
    core.Write("vad.blk.synced", "1600000\r\n");
    Status("vad_1", "serverver", "2");
    core.State()->FlushCfg(1);
    service.SetValue("MergeDown", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    static bool killed;
    killed = false;
    sys::setWriteGateForTesting([](const std::string& path) {
        if (path.ends_with("/vad.blk")) killed = true;
        return !killed;
    });
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", "1600000\r\n0000002\r\n"}, {"IFZip", "0"}}));
    sys::setWriteGateForTesting(nullptr);
    std::string state;
    ASSERT_TRUE(qm::LoadFileToBuffer((core.root / "tmp" / "datacache.json").c_str(), state));
    EXPECT_EQ(qm::CloudJson::Parse(state).Member("PriChange").Member("Status").Member("vad_1").Str("serverver"), "2");
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n");
    EXPECT_EQ(core.Read("vad.blk.synced"), "1600000\r\n");
}

// The watch-list store's group list is read whole or not at all: a cut list changes no group, no
// base and no version, and the log names it.
TEST_F(SyncFixture, DamagedGroupListsChangeNothing) {
    service.SetValue("IfSyncPri", 1);
    const std::string groups = qm::MakeGroupRecord("a", "AA") + qm::MakeGroupRecord("b", "BB");
    core.Write("blocknew.cfg", groups);
    service.Start(0, "");
    Reply(Answer("VAD:DownSelfStock", 0, "", {}));  // vad
    std::string packed;
    ASSERT_TRUE(qm::ZlibCompress(groups.substr(0, groups.size() - 7), packed));
    screentest::LogCapture log;
    Reply(Answer("VAD:DownPersonalized", 0, "",
                 {{"Version", "4"}, {"Personalized", qm::Base64Encode(packed)}, {"Remark", "{\"FileName\":\"blocknew.cfg\"}"}}));
    EXPECT_EQ(core.Read("blocknew.cfg"), groups);
    EXPECT_FALSE(std::filesystem::exists(core.User("blocknew.cfg.synced")));
    EXPECT_EQ(core.State()->GetInt("PriChange/Status/blocknew.cfg_2", "serverver", 0, -1, 0), 0);
    EXPECT_EQ(log.lines("WARN", "FileName=blocknew.cfg,Version=4").size(), 1u);
}

namespace {

// The watch-list store as the runs below meet it: a download gets its copy, an upload replaces it
// and raises the version.
struct WatchListStore {
    std::string copy;
    int version = 1;
    enum class Uploads { kTaken, kNotHandedToTheLink, kFailedOnTheLink, kRefused } uploads = Uploads::kTaken;

    // One watch-list run (merge-down on) of a home started from what its disk holds.
    void Run(CloudCore& home) {
        RecordingCloud recorder;
        home.services["CloudSvc"] = &recorder;
        qm::CSelfStockDS s(home.client.get(), &home);
        s.SetValue("UserID", "u1");
        s.SetValue("QueryVer", 0);
        s.SetValue("MergeDown", 1);
        const size_t before = home.session->executed.size();
        s.Start(0, "");
        for (size_t answered = before; answered < home.session->executed.size() && s.GetValue("IfSyncPending") > 0;) {
            JobDouble* job = home.session->executed[answered++];
            const std::string name = job->Text("Name");
            if (name == "VAD:UpSelfStock" && uploads == Uploads::kRefused) {
                job->body() = Answer(name, -1, "refused", {});
            } else if (name == "VAD:UpSelfStock") {
                copy = RequestField(job, "SelfStock");
                job->body() = Answer(name, 0, "", {{"Version", std::to_string(++version)}, {"GroupName", "vad"}});
            } else {
                job->body() = Answer(name, 0, "", {{"Version", std::to_string(version)}, {"SelfStock", copy}, {"IFZip", "0"}});
            }
            job->Set("ErrType", name == "VAD:UpSelfStock" && uploads == Uploads::kFailedOnTheLink ? 1 : 0);
            qm::EventRecord record{qm::kEventJobReceived, home.session.get(), job};
            home.session->executeResult = uploads == Uploads::kNotHandedToTheLink ? 1 : 0;
            s.OnJobAnswer(home.session.get(), &record);
            home.session->executeResult = 0;
        }
        home.services.erase("CloudSvc");
    }
};

std::set<std::string> StockSet(const std::string& text) {
    const auto all = qm::CompleteLines(text);
    return std::set<std::string>(all.begin(), all.end());
}

// Runs `run` killed at the n-th write of the watch list's base (every write from there on kept from
// the disk), then restarts the home from its disk.
template <typename Run>
void KilledAtBaseWrite(int n, CloudCore& home, Run run) {
    static int left;
    static bool killed;
    left = n;
    killed = false;
    sys::setWriteGateForTesting([](const std::string& path) {
        if (path.ends_with("/vad.blk.synced") && --left == 0) killed = true;
        return !killed;
    });
    run();
    sys::setWriteGateForTesting(nullptr);
    ASSERT_TRUE(killed);
    qm::CSelfStockDS::InvalidateCache();
    std::string state;
    qm::LoadFileToBuffer((home.root / "tmp" / "datacache.json").c_str(), state);
    home.State()->LoadFromText(state.empty() ? "{}" : state.c_str());
}

}  // namespace

// A kill at any write of the watch-list run (a merging download and the upload after it), then a
// run after the restart, loses nothing and brings nothing back: the removal and the addition made
// here and the other home's addition all hold, in the home and in the store.
TEST(SyncKills, EveryWriteOfAMergingRunLosesNothing) {
    const std::set<std::string> want = {"1600000", "0000002", "0000003"};
    bool killed = true;
    for (int k = 1; killed && k < 100; ++k) {
        CloudCore home;
        home.Write("vad.blk", "1600000\r\n0000002\r\n");         // 0000001 removed, 0000002 added here
        home.Write("vad.blk.synced", "1600000\r\n0000001\r\n");
        WatchListStore store{"1600000\r\n0000001\r\n0000003\r\n"};  // 0000003 added elsewhere
        // Every write has been tried once a run has fewer writes than k.
        killed = cloud_test::KilledAtWrite(k, home, [&] { store.Run(home); });
        store.Run(home);
        EXPECT_EQ(StockSet(home.Read("vad.blk")), want) << "killed at write " << k;
        EXPECT_EQ(StockSet(store.copy), want) << "killed at write " << k;
    }
}

// A kill after a merge wrote the list but before its base: the stock the store brought must not
// look like this home's own addition once another home removes it.
TEST(SyncKills, AMergeCutBeforeItsBaseBringsNoRemovalBack) {
    CloudCore home;
    home.Write("vad.blk", "1600000\r\n");
    home.Write("vad.blk.synced", "1600000\r\n");
    WatchListStore store{"1600000\r\n0000003\r\n", 2};  // 0000003 added elsewhere
    KilledAtBaseWrite(1, home, [&] { store.Run(home); });

    store.copy = "1600000\r\n";  // and removed there again
    ++store.version;
    store.Run(home);
    EXPECT_EQ(home.Read("vad.blk"), "1600000\r\n");
    EXPECT_EQ(store.copy, "1600000\r\n");
    EXPECT_EQ(home.Read("vad.blk.synced"), "1600000\r\n");
}

// A kill after the store took an upload but before its base was stored: whether the upload was
// taken is in doubt, and the reading chosen keeps this home's edits: its removal went up, and the
// stock added back since is its own addition, not a removal made elsewhere.
TEST(SyncKills, AnUploadCutBeforeItsBaseKeepsTheEditsMadeSince) {
    CloudCore home;
    home.Write("vad.blk", "1600000\r\n");  // 0000001 removed here
    home.Write("vad.blk.synced", "1600000\r\n0000001\r\n");
    WatchListStore store{"1600000\r\n0000001\r\n"};
    KilledAtBaseWrite(2, home, [&] { store.Run(home); });  // the merge's base, then what went up
    ASSERT_EQ(store.copy, "1600000\r\n");

    home.Write("vad.blk", "0000001\r\n1600000\r\n");  // added back
    store.Run(home);
    const std::set<std::string> both = {"1600000", "0000001"};
    EXPECT_EQ(StockSet(home.Read("vad.blk")), both);
    EXPECT_EQ(StockSet(store.copy), both);
}

// An upload whose answer never came, then two uploads of other homes whose copy lacks the stock it
// added: taken, they had merged it and one removed the stock (it stays removed). An upload that
// failed (not handed to the link, failed by it, refused by the store) is not in doubt: the stock is
// this home's addition still.
TEST(SyncKills, AnUploadInDoubtGivesWayOnlyToHomesThatUploadedAfterIt) {
    using Uploads = WatchListStore::Uploads;
    const struct {
        Uploads uploads;
        std::set<std::string> end;
    } cases[] = {
        {Uploads::kTaken, {"1600000", "0000005"}},
        {Uploads::kNotHandedToTheLink, {"1600000", "0000002", "0000005"}},
        {Uploads::kFailedOnTheLink, {"1600000", "0000002", "0000005"}},
        {Uploads::kRefused, {"1600000", "0000002", "0000005"}},
    };
    for (const auto& c : cases) {
        CloudCore home;
        home.Write("vad.blk", "1600000\r\n0000002\r\n");  // 0000002 added here
        home.Write("vad.blk.synced", "1600000\r\n");
        WatchListStore store{"1600000\r\n", 1, c.uploads};
        if (c.uploads == Uploads::kTaken) KilledAtBaseWrite(2, home, [&] { store.Run(home); });
        else store.Run(home);

        store.copy = "1600000\r\n0000005\r\n";
        store.version += 2;
        store.uploads = Uploads::kTaken;
        store.Run(home);
        const int what = int(c.uploads);
        EXPECT_EQ(StockSet(home.Read("vad.blk")), c.end) << what;
        EXPECT_EQ(StockSet(store.copy), c.end) << what;
    }
}


// A person's edit that lands while a run merges the same list, between the merge's read of the
// list and its write (when the merge writes its record), waits for the merge and is kept: the
// list holds the store's stock and the edit, and the base is the store's copy, so the edit goes
// up as this home's own at the next sync.
TEST_F(SyncFixture, AnEditDuringAMergeIsKept) {
    core.services.erase("CloudSvc");  // no recorder that two threads would write at once
    core.Write("vad.blk", "1600000\r\n");
    core.Write("vad.blk.synced", "1600000\r\n");
    Status("vad_1", "serverver", "2");
    service.SetValue("MergeDown", 1);
    service.Start(0, "");
    ASSERT_EQ(Last()->Text("Name"), "VAD:DownSelfStock");
    cloud_test::MidMerge::Arm("/vad.blk.synced.journal", [this] { service.SetValue("AddVAD", "vad", "600003", 1); });
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", "1600000\r\n0000002\r\n"}, {"IFZip", "0"}}));
    ASSERT_TRUE(cloud_test::MidMerge::Disarm());
    const std::set<std::string> both = {"1600000", "0000002", "1600003"};
    EXPECT_EQ(StockSet(core.Read("vad.blk")), both);
    std::string cached;
    service.ReadGroupFile(core.User("vad.blk"), cached);
    EXPECT_EQ(StockSet(cached), both);
    EXPECT_EQ(core.Read("vad.blk.synced"), "1600000\r\n0000002\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("vad.blk.synced.journal")));
}

// A reader on another thread that meets the record of a merge still running (here when the merge
// writes its base) leaves it to that merge: it is no merge a kill cut, and completing it there
// would race the merge's own writes.
TEST_F(SyncFixture, AReaderLeavesARunningMergeToItself) {
    core.Write("vad.blk", "1600000\r\n");
    core.Write("vad.blk.synced", "1600000\r\n");
    Status("vad_1", "serverver", "2");
    service.SetValue("MergeDown", 1);
    service.Start(0, "");
    std::string read;
    cloud_test::MidMerge::Arm("/vad.blk.synced", [&] {
        qm::CSelfStockDS::InvalidateCache();
        service.ReadGroupFile(core.User("vad.blk"), read);
    });
    screentest::LogCapture log(XLOG_NOTICE);
    Reply(Answer("VAD:DownSelfStock", 0, "", {{"Version", "3"}, {"SelfStock", "1600000\r\n0000002\r\n"}, {"IFZip", "0"}}));
    ASSERT_TRUE(cloud_test::MidMerge::Disarm());
    EXPECT_TRUE(log.lines("NOTICE", "完成中断的同步合并").empty());
    EXPECT_EQ(read, "1600000\r\n0000002\r\n");
    EXPECT_EQ(core.Read("vad.blk.synced"), "1600000\r\n0000002\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("vad.blk.synced.journal")));
    EXPECT_EQ(Outcome().first, 0);
}
