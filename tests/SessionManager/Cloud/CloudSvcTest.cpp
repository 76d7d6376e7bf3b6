#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/CloudKeys.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "clib/XLog.h"
#include "formats/CoreUtil.h"
#include "platform/sys/TempFile.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"
#include "tests/support/LogCapture.h"

namespace qm = qor::mobile;
using cloud_test::Answer;
using cloud_test::AnswerRows;
using cloud_test::CloudCore;
using cloud_test::JobDouble;
using cloud_test::RequestField;

namespace {

const std::vector<std::string> kItemKeys = {"DataType", "Content", "DataID", "Version", "Title", "Explain", "StorageType", "CloudDate"};

class CloudFixture : public ::testing::Test {
protected:
    CloudFixture() : vad(nullptr, &core) {
        core.services["SelfStockDS"] = &vad;
        svc = std::make_unique<qm::CCloudSvc>(core.client.get(), &core);
        core.services["CloudSvc"] = svc.get();
        svc->SetValue("UserID", "u1");
    }
    void Status(const std::string& key, const char* field, const std::string& value) {
        core.State()->SetString(("PriChange/Status/" + key).c_str(), field, value.c_str(), -1, 0);
    }
    void StatusInt(const std::string& key, const char* field, int value) {
        core.State()->SetInt(("PriChange/Status/" + key).c_str(), field, value, -1, 0);
    }
    int StatusIntOf(const std::string& key, const char* field) {
        return core.State()->GetInt(("PriChange/Status/" + key).c_str(), field, 0, -1, 0);
    }
    std::string StatusOf(const std::string& key, const char* field) {
        char text[256] = {};
        core.State()->GetString(("PriChange/Status/" + key).c_str(), field, "", text, sizeof text, -1, 0);
        return text;
    }
    JobDouble* Last(const std::string& name = "") {
        for (auto it = core.session->executed.rbegin(); it != core.session->executed.rend(); ++it)
            if (name.empty() || (*it)->Text("Name") == name) return *it;
        return nullptr;
    }
    size_t Sent(const std::string& name) {
        size_t n = 0;
        for (JobDouble* job : core.session->executed) n += job->Text("Name") == name;
        return n;
    }
    void Reply(qm::CDataServiceBase& service, JobDouble* job, const std::string& body, int errType = 0) {
        ASSERT_NE(job, nullptr);
        job->body() = body;
        job->Set("ErrType", errType);
        qm::EventRecord record{qm::kEventJobReceived, core.session.get(), job};
        service.OnJobAnswer(core.session.get(), &record);
    }
    int Push(const std::string& body) {
        service_test::PushJob job(105, body);
        qm::EventRecord record{23, core.session.get(), &job};
        return svc->OnJobAnswer(core.session.get(), &record);
    }
    std::vector<std::string> Locals(const std::string& name) {
        std::vector<std::string> out;
        for (JobDouble* job : core.session->received)
            if (job->Text("Name") == name) {
                qm::IxAnswer set;
                set.Load(name.c_str(), job->body().data(), job->body().size());
                out.push_back(std::to_string(set.ReturnNo()) + ":" + set.ErrorText() + ":" + set.Field(1, "ContentType", 200));
            }
        return out;
    }
    void Groups(std::initializer_list<const char*> codes) {
        std::string image;
        for (const char* code : codes) image += qm::MakeGroupRecord(std::string("n") + code, code);
        core.Write("blocknew.cfg", image);
    }
    // Answers the query for the cloud's copy that a whole list's upload sends first (no rows: the
    // cloud has no copy yet).
    void AnswerCopy(const std::vector<std::vector<std::string>>& rows = {}) {
        Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, rows));
    }
    // Lets the login download complete, as after a successful download-all answer.
    void LoginDownloadDone() {
        svc->SetValue("DownAllData", 0, 1, "0,");
        Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {}));
    }

    CloudCore core;
    qm::CSelfStockDS vad;
    std::unique_ptr<qm::CCloudSvc> svc;
};

}  // namespace

TEST(CloudKeys, DataKeysAndListComparison) {
    struct {
        const char* name;
        int type;
        const char* key;
    } keys[] = {{"AB_3", 3, "AB_3"}, {"AB_3", 0, "AB_3_0"}, {"vad", 0, "vad_1"}, {"X", -1, "X_3"},
                {"blocknew.cfg", 2, "blocknew.cfg_2"}, {"MA_2", 0, "MA_2_0"}, {"G", 3, "G_3"}};
    for (const auto& k : keys) EXPECT_EQ(qm::MakeCloudDataKey(k.name, k.type), k.key) << k.name << k.type;

    struct {
        std::vector<std::string> last, current, added, deleted;
        bool changed, front;
    } lists[] = {
        {{"A", "B", "C"}, {"A", "C", "D"}, {"D"}, {"B"}, false, false},
        {{"A", "B"}, {"X", "A", "B"}, {"X"}, {}, false, true},
        {{"A", "B", "C"}, {"A", "C", "B"}, {}, {}, true, false},
        {{}, {"A"}, {"A"}, {}, false, false},
        {{"A", ""}, {"", "A"}, {}, {}, false, true},
    };
    for (const auto& l : lists) {
        std::vector<std::string> added, deleted;
        bool front = false;
        EXPECT_EQ(qm::DiffItemLists(l.last, l.current, added, deleted, front), l.changed);
        EXPECT_EQ(added, l.added);
        EXPECT_EQ(deleted, l.deleted);
        EXPECT_EQ(front, l.front);
    }
}

TEST_F(CloudFixture, TasksRunFirstInFirstOut) {
    core.Write("A.blk", "1600000\r\n");
    core.Write("B.blk", "0000001\r\n");
    Groups({"A", "B"});
    EXPECT_EQ(svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"A.blk","Title":"A","TaskType":0})", 0), 0);
    EXPECT_EQ(svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"B.blk","Title":"B","TaskType":0})", 0), 0);
    ASSERT_EQ(Sent("SHARE:queryclouddetail"), 1u);
    AnswerCopy();
    ASSERT_EQ(Sent("SHARE:clouddata"), 1u);
    EXPECT_EQ(RequestField(Last(), "Title"), "A");
    int batch = 1;
    svc->GetValue("OnTimeBatchCmp", &batch);
    EXPECT_EQ(batch, 0);
    Reply(*svc, Last(), Answer("SHARE:clouddata", 0, "", {{"DataID", "D1"}, {"Verson", "5"}}));
    AnswerCopy();
    ASSERT_EQ(Sent("SHARE:clouddata"), 2u);
    EXPECT_EQ(RequestField(Last(), "Title"), "B");
    EXPECT_EQ(StatusOf("A_3", "DataID"), "D1");
    EXPECT_EQ(StatusOf("A_3", "serverver"), "5");
    EXPECT_EQ(StatusIntOf("A_3", "Sync"), 1);
    EXPECT_EQ(Locals("Local:CloudSvc").back(), "0:" + qm::Gbk("板块[A]同步成功") + ":0");
    // An answer whose task is gone completes the batch.
    JobDouble* stray = Last();
    stray->Set("ErrType", 0);
    stray->body() = Answer("SHARE:clouddata", 0, "", {{"DataID", "D2"}});
    svc->OnJobSuccess(stray, "CTAJob_InetTQL", "SHARE:clouddata", nullptr, 0, 999);
    svc->GetValue("OnTimeBatchCmp", &batch);
    EXPECT_EQ(batch, 1);

    // Detached: nothing is queued, but "SetDataInfo" still answers 0.
    svc->SetValue("AnonyClient", 1);
    EXPECT_EQ(svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"A.blk","Title":"A"})", 0), 1);
    EXPECT_EQ(svc->SetValue("SetDataInfo", R"({"Title":"MA_2","Content":{"acCode":"MA"}})"), 0);
}

// A forced download-all with automatic sync off queues the upload of everything from its own
// answer. The first of those tasks holds the queue from then on: the download's end must not start
// the next one beside it, or a kill at the second task's first write could fall after the first
// upload was handed to the link and before it left, and that upload would be read as taken.
TEST_F(CloudFixture, AForcedDownloadsUploadBatchRunsOneTaskAtATime) {
    Groups({"A"});
    core.Write("A.blk", "1600000\r\n");
    ASSERT_EQ(svc->SetValue("DownAllData", 0, 1, "2,3,"), 0);
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {}));
    // The download and the group list's query for the cloud's copy; A waits.
    ASSERT_EQ(Sent("SHARE:queryclouddetail"), 2u);
    EXPECT_EQ(RequestField(Last("SHARE:queryclouddetail"), "DataType"), "2,3");
    AnswerCopy();
    ASSERT_EQ(Sent("SHARE:clouddata"), 1u);
    EXPECT_EQ(RequestField(Last("SHARE:clouddata"), "Title"), "blocknew.cfg");
    EXPECT_EQ(Sent("SHARE:queryclouddetail"), 2u);
    Reply(*svc, Last("SHARE:clouddata"), Answer("SHARE:clouddata", 0, "", {{"DataID", "L"}, {"Verson", "1"}}));
    // Then A: its query, its upload, and the batch ends.
    ASSERT_EQ(Sent("SHARE:queryclouddetail"), 3u);
    AnswerCopy();
    ASSERT_EQ(Sent("SHARE:clouddata"), 2u);
    EXPECT_EQ(RequestField(Last("SHARE:clouddata"), "Title"), "A");
    Reply(*svc, Last("SHARE:clouddata"), Answer("SHARE:clouddata", 0, "", {{"DataID", "DA"}, {"Verson", "1"}}));
    EXPECT_EQ(svc->TaskCount(), 0u);
    EXPECT_EQ(Locals("Local:UpAllData").back(), "0::" + qm::Gbk("板块同步完成"));
}

TEST_F(CloudFixture, PushesPassConsumeOrIgnore) {
    EXPECT_EQ(Push(R"({"type":3})"), 0);  // passed on to the base, which knows no such job
    EXPECT_EQ(svc->HandlePush(R"({"type":3})", 10), 3);
    EXPECT_EQ(svc->HandlePush("not json", 8), 0);
    const std::string quiet = R"({"type":4,"content":{"DataType":5,"Title":"x"}})";
    EXPECT_EQ(svc->HandlePush(quiet.c_str(), quiet.size()), 4);  // auto-sync off: consumed, nothing else
    EXPECT_EQ(svc->TaskCount(), 0u);
    svc->SetValue("AutoSyncPriData", 1);
    // The device's own upload of a second ago: ignored.
    svc->SetValue("SetSyncDataKey", "x", 5);
    const std::string push = R"({"type":4,"content":{"DataType":5,"Title":"x","DataID":"9"}})";
    EXPECT_EQ(svc->HandlePush(push.c_str(), push.size()), 4);
    EXPECT_EQ(Sent("SHARE:queryclouddetail"), 0u);
    const std::string other = R"({"type":4,"content":{"DataType":5,"Title":"y","DataID":"9"}})";
    EXPECT_EQ(svc->HandlePush(other.c_str(), other.size()), 4);
    EXPECT_EQ(Sent("SHARE:queryclouddetail"), 1u);
}

// A delete push names exact files: "*" is a name, never a pattern, and "../x" never leaves.
TEST_F(CloudFixture, DeletePushesRemoveOnlyTheirOwnFile) {
    svc->SetValue("AutoSyncPriData", 1);
    core.Write("AB.blk", "1\r\n");
    core.Write("*.blk", "2\r\n");
    std::ofstream(core.root / "x.blk") << "outside";
    StatusInt("AB_3", "Change", 0);
    for (const char* title : {"*", "../x"}) {
        const std::string push = std::string(R"({"type":4,"content":{"DataType":3,"DeleteFlag":1,"Title":")") + title + "\"}}";
        EXPECT_EQ(svc->HandlePush(push.c_str(), push.size()), 4);
    }
    EXPECT_TRUE(std::filesystem::exists(core.User("AB.blk")));
    EXPECT_FALSE(std::filesystem::exists(core.User("*.blk")));
    EXPECT_TRUE(std::filesystem::exists(core.root / "x.blk"));
    EXPECT_EQ(StatusIntOf("AB_3", "Change"), 0);  // other entries stay
    EXPECT_EQ(core.Messages().size(), 2u);
}

TEST_F(CloudFixture, SyncStatusGuardsAndPendingMarks) {
    svc->SetValue("SetPriInfo", "ABC", 1, 0, "ABC.blk");
    EXPECT_EQ(StatusIntOf("ABC_3", "Change"), 1);
    EXPECT_EQ(StatusOf("ABC_3", "file"), "ABC.blk");
    EXPECT_EQ(core.State()->GetInt("PriChange", "Change", 0, -1, 0), 1);
    EXPECT_EQ(core.State()->GetInt("PriChange", "Sync", 9, -1, 0), 0);
    // Within 3 seconds of the service's own write a change report is ignored.
    svc->SetValue("SetPriInfo", "ABC", 0, 1, "ABC.blk");
    svc->SetValue("SetDownTime", "ABC");
    svc->SetValue("SetPriInfo", "ABC", 1, 0, "ABC.blk");
    EXPECT_EQ(StatusIntOf("ABC_3", "Change"), 0);
    EXPECT_NE(StatusOf("ABC_3", "LastChangeTime"), "");  // set at the first sync
    // A change while another item's task runs is kept through that item's sync record.
    core.Write("B.blk", "1600000\r\n");
    Groups({"B"});
    svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"B.blk","Title":"B","TaskType":0})", 0);
    ASSERT_EQ(svc->TaskCount(), 1u);
    svc->SetSyncStatus("DEF", 1, 0, "DEF.blk");
    svc->SetSyncStatus("DEF_3", 0, 1, "DEF.blk");
    EXPECT_EQ(StatusIntOf("DEF_3", "Change"), 1);
    EXPECT_EQ(StatusIntOf("DEF_3", "Sync"), 0);
    svc->SetSyncStatus("DEF_3", 0, 1, "DEF.blk");
    EXPECT_EQ(StatusIntOf("DEF_3", "Sync"), 1);
    // "vad.blk" looks at the watch-list run only.
    svc->SetSyncStatus("vad", 1, 0, "vad.blk");
    svc->SetSyncStatus("vad", 0, 1, "vad.blk");
    EXPECT_EQ(StatusIntOf("vad_1", "Sync"), 1);
    // Removal keeps every other entry.
    svc->RemoveStatusEntry("DEF_3");
    EXPECT_EQ(StatusOf("DEF_3", "file"), "");
    EXPECT_EQ(StatusOf("ABC_3", "file"), "ABC.blk");
}

TEST_F(CloudFixture, UploadRequestsPerBrokerAndThresholds) {
    screentest::LogCapture log(XLOG_INFO);
    Groups({"A"});
    core.Write("A.blk", std::string(1021, '1'));  // 1023 bytes with the repaired CR LF
    core.qsid = 55;
    StatusInt("A_3", "Change", 1);
    Status("A_3", "serverver", "4");
    svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"A.blk","Title":"A","TaskType":0})", 0);
    AnswerCopy();
    JobDouble* job = Last("SHARE:clouddata");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(RequestField(job, "StorageType"), "1");
    EXPECT_EQ(RequestField(job, "Version"), "");
    EXPECT_EQ(job->body().find("|Change|"), std::string::npos);
    EXPECT_EQ(job->body().back(), '\0');  // the body counts its NUL
    Reply(*svc, job, Answer("SHARE:clouddata", 0, "", {{"DataID", "7"}}));

    core.qsid = 16;
    svc->SetValue("OID", "oid-secret-77");
    core.Write("A.blk", std::string(1022, '2'));
    qm::CSelfStockDS::InvalidateCache();
    StatusInt("A_3", "Change", 1);
    svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"A.blk","Title":"A","TaskType":0})", 0);
    AnswerCopy();
    job = Last("SHARE:clouddata");
    EXPECT_EQ(RequestField(job, "StorageType"), "4");
    EXPECT_EQ(RequestField(job, "OID"), "oid-secret-77");
    EXPECT_EQ(RequestField(job, "MachineInfo"), core.info.machine);
    EXPECT_EQ(RequestField(job, "Change"), "1");
    // The logs hold neither the session id nor the machine text nor the account.
    for (const std::string& line : log.lines("")) {
        EXPECT_EQ(line.find("oid-secret-77"), std::string::npos) << line;
        EXPECT_EQ(line.find("secret-machine"), std::string::npos) << line;
    }
}

TEST_F(CloudFixture, UpAllDataRefusesDuringABatchUnlessForced) {
    Groups({"A", "JY_WDCC"});
    core.Write("A.blk", "1600000\r\n");
    core.Write("B.blk", "1600000\r\n");
    svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"A.blk","Title":"A","TaskType":0})", 0);
    EXPECT_EQ(svc->UpAllData(true, false), 1);
    EXPECT_EQ(svc->UpAllData(true, true), 0);
    // The watch list went to the watch-list service (its version query); the group list and A queued.
    EXPECT_EQ(Sent("VAD:QueryVer"), 1u);
    EXPECT_EQ(svc->TaskCount(), 3u);
}

TEST_F(CloudFixture, EmptyUpAllDataReportsCompletion) {
    svc->SetValue("UpAllData", 1, 0);
    EXPECT_EQ(svc->TaskCount(), 0u);
    EXPECT_EQ(Locals("Local:UpAllData"), std::vector<std::string>{"0::" + qm::Gbk("板块同步完成")});
}

TEST_F(CloudFixture, VersionListAndQueryFields) {
    Groups({"A"});
    Status("A_3", "DataID", "11");
    Status("A_3", "serverver", "7");
    StatusInt("A_3", "Change", 0);
    Status("B_0", "DataID", "22");
    StatusInt("B_0", "Change", 1);
    Status("GONE_3", "DataID", "33");
    svc->SetValue("DownAllData", 0, 0, "");
    JobDouble* job = Last("SHARE:queryclouddetail");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(RequestField(job, "Condition"), "11:7,");
    EXPECT_EQ(RequestField(job, "DataType"), "0,2,3,5");
    EXPECT_EQ(RequestField(job, "QueryType"), "1");
}

TEST_F(CloudFixture, DownloadsOverwriteMergeOrKeep) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"G", "H"});
    core.Write("G.blk", "1600000\r\n");
    core.Write("G.blk.cloud.synced", "1600000\r\n");
    Status("G_3", "LastChangeTime", "100");
    Status("G_3", "serverver", "7");
    core.Write("H.blk", "0000001\r\n");
    core.Write("H.blk.cloud.synced", "0000003\r\n");
    Status("H_3", "serverver", "3");
    StatusInt("H_3", "Change", 1);
    Status("H_3", "LastChangeTime", "300");
    svc->SetValue("DownAllData", 0, 0, "");
    const std::string g = R"({"Data":"0000002\r\n","FileName":"G.blk","LastChangeTime":null})";
    const std::string h = R"({"Data":"0000003\r\n","FileName":"H.blk"})";
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {{"3", g, "D1", "8", "g", "", "1", "1970-01-01 08:03:20"},
                      {"3", h, "D2", "3", "H", "", "1", ""},
                      {"3", h, "D9", "3", "zjll", "", "1", ""},
                      {"0", R"({"Data":{"acCode":"MA"}})", "D3", "1", "MA_2", "", "1", ""}}));
    // G: unchanged here since its last sync: takes the cloud's list, synchronised; "g" is stored as G_3.
    EXPECT_EQ(core.Read("G.blk"), "0000002\r\n");
    EXPECT_EQ(StatusOf("G_3", "serverver"), "8");
    EXPECT_EQ(StatusIntOf("G_3", "Sync"), 1);
    // H: the cloud's copy is the base, changed locally: kept, marked changed again with the cloud's id.
    EXPECT_EQ(core.Read("H.blk"), "0000001\r\n");
    EXPECT_EQ(StatusOf("H_3", "DataID"), "D2");
    EXPECT_EQ(StatusIntOf("H_3", "Change"), 1);
    EXPECT_FALSE(std::filesystem::exists(core.User("zjll.blk")));
    // The indicator reaches the screens with its set number split off.
    bool indicator = false;
    for (const std::string& m : core.Messages())
        if (m.find("\"Title\":\"MA\"") != std::string::npos && m.find("\"nSet\":\"2\"") != std::string::npos) indicator = true;
    EXPECT_TRUE(indicator);
    EXPECT_EQ(Locals("Local:CloudDownAll"), std::vector<std::string>{"0::0"});
}

TEST_F(CloudFixture, FirstRunMergesLinesAndGroupLists) {
    svc->SetValue("AutoSyncPriData", 1);
    Groups({"ABC", "DEF"});
    core.Write("ABC.blk", "1600000\r\n");
    std::string cloudList = qm::MakeGroupRecord("x", "abc") + qm::MakeGroupRecord("y", "XYZ");
    const std::string listContent = "{\"Data\":\"" + ZipBase64String(qm::Base64Encode(cloudList).c_str()) + "\"}";
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {{"3", R"({"Data":"1600000\r\n0000009\r\n","FileName":"ABC.blk"})", "D1", "2", "ABC", "", "1", ""},
                      {"3", R"({"Data":"x","FileName":"../out.blk"})", "D5", "2", "Abc", "", "1", ""},
                      {"2", listContent, "D2", "4", "blocknew.cfg", "", "4", ""}}));
    EXPECT_EQ(core.Read("ABC.blk"), "1600000\r\n0000009\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.root / "out.blk"));
    EXPECT_EQ(StatusOf("Abc_3", "DataID"), "");  // an item naming another file is a failed item
    const std::string list = core.Read("blocknew.cfg");
    ASSERT_EQ(qm::GroupRecordCount(list), 3u);
    EXPECT_EQ(qm::GroupRecordCode(list, 2), "XYZ");
    EXPECT_EQ(StatusIntOf("blocknew.cfg_2", "Change"), 1);
    EXPECT_EQ(core.State()->GetInt("Public", "FistRun", 0, -1, 0), 1);
    // DEF was not in the answer: marked for upload.
    EXPECT_EQ(StatusIntOf("DEF_3", "Change"), 1);
}

// A forced download-all merges a group's lines three ways against the list as this home last
// synced it: a line the cloud lost since stays lost, a line added here stays, a list unchanged here
// takes the cloud's as it is and asks for no upload; a home that never synced keeps every line.
// The merged list is written before its base becomes the cloud's copy, and only when it was written.
TEST_F(CloudFixture, ForcedDownloadsMergeGroupsAgainstTheSyncedBase) {
    svc->SetValue("AutoSyncPriData", 1);
    Groups({"TECH", "SAME", "NEW", "DIR"});
    const std::string synced = "1600036\r\n0000001\r\n";
    core.Write("TECH.blk", "1600036\r\n0000001\r\n0000063\r\n");
    core.Write("TECH.blk.cloud.synced", synced);
    core.Write("SAME.blk", synced);
    core.Write("SAME.blk.cloud.synced", synced);
    core.Write("NEW.blk", "1600000\r\n");
    core.Write("DIR.blk", "1600000\r\n");
    for (const char* code : {"TECH", "SAME", "NEW", "DIR"}) Status(std::string(code) + "_3", "file", std::string(code) + ".blk");
    // DIR.blk cannot be written.
    sys::setWriteGateForTesting([](const std::string& path) { return path.size() < 8 || path.compare(path.size() - 8, 8, "/DIR.blk") != 0; });
    auto item = [](const char* code, const char* lines) {
        return std::vector<std::string>{"3", std::string("{\"Data\":\"") + lines + "\",\"FileName\":\"" + code + ".blk\"}",
                                        std::string("D") + code, "5", code, "", "1", ""};
    };
    svc->SetValue("DownAllData", 0, 1, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {item("TECH", "0000001\\r\\n"), item("SAME", "0000001\\r\\n"), item("NEW", "0000002\\r\\n"),
                      item("DIR", "0000002\\r\\n")}));
    EXPECT_EQ(core.Read("TECH.blk"), "0000001\r\n0000063\r\n");
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "0000001\r\n");
    EXPECT_EQ(StatusIntOf("TECH_3", "Change"), 1);
    EXPECT_EQ(core.Read("SAME.blk"), "0000001\r\n");
    EXPECT_EQ(StatusIntOf("SAME_3", "Change"), 0);
    EXPECT_EQ(core.Read("NEW.blk"), "1600000\r\n0000002\r\n");
    EXPECT_EQ(core.Read("NEW.blk.cloud.synced"), "0000002\r\n");
    EXPECT_EQ(core.Read("DIR.blk"), "1600000\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("DIR.blk.cloud.synced")));
    sys::setWriteGateForTesting(nullptr);
}

// A group's whole upload, once the cloud has taken it, is the base of its next merge; a refused
// upload, or one the link failed, leaves the base as it was. Either way the upload's record goes:
// nothing of it is in doubt.
TEST_F(CloudFixture, AnsweredGroupUploadsBecomeTheSyncedBase) {
    Groups({"TECH"});
    core.Write("TECH.blk", "1600036\r\n");
    core.Write("TECH.blk.cloud.synced", "0000009\r\n");
    auto upload = [&](int returnNo, int errType) {
        ASSERT_EQ(svc->SetValue("UpAllData", 0, 1), 0);
        AnswerCopy();
        Reply(*svc, Last("SHARE:clouddata"), Answer("SHARE:clouddata", 0, "", {{"DataID", "1"}, {"Verson", "1"}}));
        AnswerCopy();
        JobDouble* job = Last("SHARE:clouddata");
        ASSERT_EQ(RequestField(job, "Title"), "TECH");
        ASSERT_TRUE(std::filesystem::exists(core.User("TECH.blk.cloud.synced.journal")));
        // Edited while the upload travels: the base is what went up, not what the file holds now.
        core.Write("TECH.blk", "0000063\r\n");
        const std::string answer =
            Answer("SHARE:clouddata", returnNo, returnNo ? "busy" : "", {{"DataID", "2"}, {"Verson", "1"}});
        Reply(*svc, job, answer, errType);
        EXPECT_FALSE(std::filesystem::exists(core.User("TECH.blk.cloud.synced.journal"))) << returnNo << errType;
    };
    upload(-1, 0);
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "0000009\r\n");
    core.Write("TECH.blk", "1600036\r\n");
    qm::CSelfStockDS::InvalidateCache();
    upload(0, 1);
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "0000009\r\n");
    core.Write("TECH.blk", "1600036\r\n");
    qm::CSelfStockDS::InvalidateCache();
    upload(0, 0);
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "1600036\r\n");
}

// A cloud item that cannot be read (packed past the ceiling, damaged, cut, a "Data" that is no text,
// or content that is no JSON) fails alone, on the normal and on the forced download-all: the group file or the group
// list stays as it was and so does the item's sync state, the log names the item and the reason,
// and the answer's other items still arrive.
class UnreadableItems : public CloudFixture, public ::testing::WithParamInterface<int> {};

TEST_P(UnreadableItems, KeepTheLocalFilesAndLetTheOthersArrive) {
    const int force = GetParam();
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    const std::string lines = "1600036\r\n0000001\r\n";
    const std::string packed = ZipBase64String(lines.c_str());
    const std::string bomb = ZipBase64String(std::string(kUnzipCeiling + 1, '1').c_str());
    ASSERT_LT(bomb.size(), 30000u);
    const struct {
        std::string data;
        const char* storage;
    } damaged[] = {
        {qm::JsonQuoted(bomb), "4"},
        {"\"not packed at all\"", "4"},
        {qm::JsonQuoted(packed.substr(0, packed.size() / 2)), "4"},
        {"[1,2,3]", "1"},
        {"[1,2,3]", "4"},
        {"\"cut short", "1"},  // the content itself is no JSON
    };
    Groups({"T0", "T1", "T2", "T3", "T4", "T5", "OK"});
    const std::string groups = core.Read("blocknew.cfg");
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < std::size(damaged); ++i) {
        const std::string code = "T" + std::to_string(i);
        core.Write(code + ".blk", lines);
        rows.push_back({"3", "{\"Data\":" + damaged[i].data + ",\"FileName\":\"" + code + ".blk\"}", "D" + code, "9", code, "",
                        damaged[i].storage, ""});
        rows.push_back({"2", "{\"Data\":" + damaged[i].data + "}", "L" + code, "9", "blocknew.cfg", "", damaged[i].storage, ""});
    }
    rows.push_back({"3", "{\"Data\":\"" + ZipBase64String("0000002\r\n") + "\",\"FileName\":\"OK.blk\"}", "DOK", "9", "OK", "",
                    "4", ""});
    screentest::LogCapture log;
    svc->SetValue("DownAllData", 0, force, "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, rows));
    for (size_t i = 0; i < std::size(damaged); ++i) {
        const std::string code = "T" + std::to_string(i);
        EXPECT_EQ(core.Read(code + ".blk"), lines) << code;
        EXPECT_FALSE(std::filesystem::exists(core.User(code + ".blk.cloud.synced"))) << code;
        EXPECT_EQ(StatusOf(code + "_3", "serverver"), "") << code;
        EXPECT_EQ(log.lines("WARN", "DataID=D" + code + ",").size(), 1u) << code;
        EXPECT_EQ(log.lines("WARN", "DataID=L" + code + ",").size(), 1u) << code;
    }
    EXPECT_EQ(core.Read("blocknew.cfg"), groups);
    EXPECT_EQ(StatusOf("blocknew.cfg_2", "serverver"), "");
    EXPECT_EQ(core.Read("OK.blk"), "0000002\r\n");
    EXPECT_EQ(StatusOf("OK_3", "serverver"), "9");
}

INSTANTIATE_TEST_SUITE_P(NormalAndForced, UnreadableItems, ::testing::Values(0, 1));

// On the incremental road the cloud hands back the merged item: packed content that cannot be read
// leaves the file, its last synced copy and its version as they were; readable content replaces
// both.
TEST_F(CloudFixture, IncrementalAnswersThatCannotBeReadKeepTheFile) {
    Groups({"TECH"});
    core.Write("TECH.blk", "1600036\r\n");
    const std::string task = R"({"DataType":3,"FileName":"TECH.blk","Title":"TECH","UseIncrementalSync":true})";
    auto answer = [&](const std::string& data) {
        ASSERT_EQ(svc->SetValue("AddSyncTask", task.c_str(), 0), 0);
        Reply(*svc, Last("PData.SynchCloud"),
              Answer("PData.SynchCloud", 0, "",
                     {{"DataID", "7"}, {"Version", "3"}, {"StorageType", "4"}, {"Content", "{\"Data\":\"" + data + "\"}"}}));
    };
    answer(ZipBase64String("0000001\r\n").substr(0, 10));
    EXPECT_EQ(core.Read("TECH.blk"), "1600036\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("LastSync/TECH.blk")));
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "");
    answer(ZipBase64String("0000001\r\n"));
    EXPECT_EQ(core.Read("TECH.blk"), "0000001\r\n");
    EXPECT_EQ(core.Read("LastSync/TECH.blk"), "0000001\r\n");
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "3");
}

TEST_F(CloudFixture, FailedFirstAnswerStillEndsTheFirstRun) {
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", -3, "busy", kItemKeys, {}));
    EXPECT_EQ(core.State()->GetInt("Public", "FistRun", 0, -1, 0), 1);
    EXPECT_EQ(Locals("Local:CloudDownAll"), std::vector<std::string>{"-3:busy:0"});
    EXPECT_EQ(Locals("Local:CloudSvc").back(), "-1:busy(-3):0");
}

TEST_F(CloudFixture, DeletesForgetOnlyWhatTheCloudDeleted) {
    Status("X_3", "DataID", "41");
    Status("Y_3", "DataID", "42");
    EXPECT_EQ(svc->SetValue("AddSyncTask", R"({"Title":"X","DataType":3})", 3), 0);
    EXPECT_EQ(StatusIntOf("X_3", "DelFlag"), 1);
    EXPECT_EQ(RequestField(Last("SHARE:deleteclouddata"), "DataID"), "41");
    Reply(*svc, Last("SHARE:deleteclouddata"), Answer("SHARE:deleteclouddata", -1, "no", {}));
    EXPECT_EQ(StatusIntOf("X_3", "DelFlag"), 1);  // refused: kept for the retry
    svc->SetValue("AddSyncTask", R"({"Title":"X","DataType":3})", 3);
    Reply(*svc, Last("SHARE:deleteclouddata"), Answer("SHARE:deleteclouddata", 0, "", {}));
    EXPECT_EQ(StatusOf("X_3", "DataID"), "");
    EXPECT_EQ(StatusOf("Y_3", "DataID"), "42");
    EXPECT_EQ(svc->SetValue("AddSyncTask", R"({"Title":"NONE","DataType":3})", 3), 1);  // no id anywhere
}

// Commands come on the caller's thread and answers on the engine's. A download-all asked while a
// task runs is refused, and reads and resets the runner's state under the lock that the task's
// answer takes to end the batch; without it, ThreadSanitizer (scripts/tsan.sh) reports the two
// threads' accesses. Nothing else may order the two: the engine's thread waits on a relaxed flag,
// and the log, whose lock every line takes, is off meanwhile.
TEST_F(CloudFixture, ADownloadAllRefusedWhileATaskRunsSharesTheRunnersStateWithItsAnswer) {
    Status("X_3", "DataID", "41");
    ASSERT_EQ(svc->SetValue("AddSyncTask", R"({"Title":"X","DataType":3})", 3), 0);
    JobDouble* job = Last("SHARE:deleteclouddata");
    ASSERT_NE(job, nullptr);
    const int level = GetGlobalLogLevel();
    SetGlobalLogLevel(-1);
    std::atomic<bool> asked{false};
    std::thread engine([&] {
        while (!asked.load(std::memory_order_relaxed)) std::this_thread::yield();
        Reply(*svc, job, Answer("SHARE:deleteclouddata", 0, "", {}));
    });
    EXPECT_EQ(svc->SetValue("DownAllData", 1, 1, ""), 1);  // the delete still runs
    asked.store(true, std::memory_order_relaxed);
    engine.join();
    SetGlobalLogLevel(level);
    EXPECT_EQ(StatusOf("X_3", "DataID"), "");
    EXPECT_EQ(svc->SetValue("DownAllData", 1, 1, ""), 0);  // its batch ended
}

// A group deleted here a moment after its own upload was answered is deleted in the cloud: only a
// deletion the cloud pushed is its own echo. Dropped, the cloud kept the unlisted item and a later
// forced download-all made the group again from it (many-homes seed 19578).
TEST_F(CloudFixture, AGroupDeletedJustAfterItsUploadGoesToTheCloud) {
    svc->SetValue("AutoSyncPriData", 1);
    Groups({"TECH"});
    core.Write("TECH.blk", "1600036\r\n");
    ASSERT_EQ(svc->SetValue("UpAllData", 0, 1), 0);
    AnswerCopy();
    Reply(*svc, Last("SHARE:clouddata"), Answer("SHARE:clouddata", 0, "", {{"DataID", "1"}, {"Verson", "1"}}));
    AnswerCopy();
    ASSERT_EQ(RequestField(Last("SHARE:clouddata"), "Title"), "TECH");
    Reply(*svc, Last("SHARE:clouddata"), Answer("SHARE:clouddata", 0, "", {{"DataID", "2"}, {"Verson", "1"}}));
    ASSERT_EQ(StatusOf("TECH_3", "DataID"), "2");

    vad.SetValue("DelGroup", "TECH");
    ASSERT_EQ(Sent("SHARE:deleteclouddata"), 1u);
    EXPECT_EQ(RequestField(Last("SHARE:deleteclouddata"), "DataID"), "2");
    EXPECT_EQ(StatusIntOf("TECH_3", "DelFlag"), 1);  // kept for the timer until the cloud answers
    Reply(*svc, Last("SHARE:deleteclouddata"), Answer("SHARE:deleteclouddata", 0, "", {}));
    EXPECT_EQ(StatusOf("TECH_3", "DataID"), "");

    // Another home's deletion, pushed: the cloud deleted the item already, so asking again is an echo.
    Status("AB_3", "DataID", "7");
    const std::string push = R"({"type":4,"content":{"DataType":3,"DeleteFlag":1,"Title":"AB"}})";
    EXPECT_EQ(svc->HandlePush(push.c_str(), push.size()), 4);
    EXPECT_EQ(svc->SetValue("AddSyncTask", R"({"Title":"AB","DataType":3,"DataID":"7"})", 3), 1);
    EXPECT_EQ(Sent("SHARE:deleteclouddata"), 1u);
}

TEST_F(CloudFixture, TimerWalkCountsAtMostElevenAndSkipsFailures) {
    svc->SetValue("AutoSyncPriData", 1);
    LoginDownloadDone();
    std::vector<const char*> codes = {"G0", "G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "G9", "G10", "G11", "G12"};
    std::string image;
    for (const char* code : codes) {
        image += qm::MakeGroupRecord(code, code);
        core.Write(std::string(code) + ".blk", "1600000\r\n");
        StatusInt(std::string(code) + "_3", "Change", 1);
        StatusInt(std::string(code) + "_3", "Sync", 0);
        Status(std::string(code) + "_3", "LastChangeTime", "100");
        Status(std::string(code) + "_3", "file", std::string(code) + ".blk");
    }
    core.Write("blocknew.cfg", image);
    StatusInt("G0_3", "SyncFailTimes", 3);
    ASSERT_FALSE(core.timers.empty());
    svc->OnTimer(unsigned(core.timers.size()));
    EXPECT_EQ(svc->TaskCount(), 11u);
    AnswerCopy();
    EXPECT_EQ(Sent("SHARE:clouddata"), 1u);
    EXPECT_NE(RequestField(Last("SHARE:clouddata"), "Title"), "G0");
}

// A new group marked before the group list still goes after it: its item alone in the cloud, with
// no list naming it, is what every other home takes for a deleted group's leftover.
TEST_F(CloudFixture, TheTimerSendsTheGroupListBeforeItsGroups) {
    svc->SetValue("AutoSyncPriData", 1);
    LoginDownloadDone();
    core.Write("NEW.blk", "1600000\r\n");
    for (const char* key : {"NEW_3", "blocknew.cfg_2"}) {
        StatusInt(key, "Change", 1);
        StatusInt(key, "Sync", 0);
        Status(key, "LastChangeTime", "100");
    }
    Status("NEW_3", "file", "NEW.blk");
    Status("blocknew.cfg_2", "file", "blocknew.cfg");
    Groups({"NEW"});
    svc->OnTimer(unsigned(core.timers.size()));
    ASSERT_EQ(svc->TaskCount(), 2u);
    std::vector<std::string> titles;
    for (int round = 0; round < 4 && titles.size() < 2; ++round) {
        const size_t before = core.session->executed.size();
        if (JobDouble* query = Last("SHARE:queryclouddetail"); query && Sent("SHARE:clouddata") == titles.size())
            AnswerCopy();
        if (JobDouble* upload = Last("SHARE:clouddata"); upload && Sent("SHARE:clouddata") > titles.size()) {
            titles.push_back(RequestField(upload, "Title"));
            Reply(*svc, upload, Answer("SHARE:clouddata", 0, "", {{"DataID", std::to_string(titles.size())}}));
        }
        if (core.session->executed.size() == before) break;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"blocknew.cfg", "NEW"}));
}

// An indicator without a title takes "acCode_nSet"; it counts as changed at once, is kept in the
// temporary folder, goes plain while its parameters stay under 6145 bytes and packed above.
TEST_F(CloudFixture, IndicatorUploadsPlainOrPacked) {
    svc->SetValue("SetDataInfo", R"({"Title":"","Content":{"acCode":"MA","nSet":2,"lpszHelp":"h","nType":1,"nDrawMode":0}})");
    JobDouble* job = Last("SHARE:clouddata");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(RequestField(job, "Title"), "MA_2");
    EXPECT_EQ(RequestField(job, "StorageType"), "1");
    EXPECT_EQ(RequestField(job, "Explain"), "h");
    EXPECT_EQ(StatusIntOf("MA_2_0", "Change"), 1);
    EXPECT_EQ(StatusOf("MA_2_0", "file"), "ZBSJXXXXXXMA_2.blk");
    EXPECT_TRUE(std::filesystem::exists(core.root / "tmp" / "ZBSJXXXXXXMA_2.blk"));
    const qm::CloudJson content = qm::CloudJson::Parse(RequestField(job, "Content"));
    EXPECT_EQ(content.Member("Data").Str("acCode"), "MA");
    Reply(*svc, job, Answer("SHARE:clouddata", 0, "", {{"DataID", "5"}}));

    const std::string big = std::string(R"({"Title":"KDJ_1","Content":{"acCode":"KDJ","Text":")") + std::string(7000, 'a') + "\"}}";
    svc->SetValue("SetDataInfo", big.c_str());
    job = Last("SHARE:clouddata");
    EXPECT_EQ(RequestField(job, "Title"), "KDJ_1");
    EXPECT_EQ(RequestField(job, "StorageType"), "4");
    EXPECT_EQ(qm::CloudJson::Parse(UnzipBase64String(qm::CloudJson::Parse(RequestField(job, "Content")).Str("Data").c_str())
                                       .value_or(""))
                  .Str("acCode"),
              "KDJ");
}

namespace {

std::set<std::string> LineSet(const std::string& content) {
    const auto lines = qm::CompleteLines(content);
    return {lines.begin(), lines.end()};
}

std::vector<std::string> GroupItem(const std::string& data, const char* version, const char* storage = "1") {
    return {"3", "{\"Data\":" + data + ",\"FileName\":\"TECH.blk\"}", "DT", version, "TECH", "", storage, "2030-01-01 00:00:00"};
}

std::string GroupImage(const std::vector<std::pair<std::string, std::string>>& groups) {
    std::string image;
    for (const auto& [code, name] : groups) image += qm::MakeGroupRecord(name, code);
    return image;
}

std::vector<std::string> GroupListItem(const std::string& records, const char* version) {
    return {"2", "{\"Data\":\"" + ZipBase64String(qm::Base64Encode(records).c_str()) + "\"}", "DL", version, "blocknew.cfg", "",
            "4", ""};
}

}  // namespace

// The login's download-all (auto-sync on, a normal run) takes a group's newer cloud copy into an
// edit made here and not yet uploaded: this home's addition and the other home's both stay, and the
// result is marked to go up.
TEST_F(CloudFixture, LoginDownloadKeepsAnEditNotYetUploaded) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"TECH"});
    core.Write("TECH.blk", "1600036\r\n0000001\r\n");
    core.Write("TECH.blk.cloud.synced", "0000001\r\n");
    Status("TECH_3", "serverver", "4");
    StatusInt("TECH_3", "Change", 1);
    Status("TECH_3", "LastChangeTime", "100");
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupItem(R"("0000001\r\n0000063\r\n")", "5")}));
    EXPECT_EQ(LineSet(core.Read("TECH.blk")), (std::set<std::string>{"1600036", "0000001", "0000063"}));
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "0000001\r\n0000063\r\n");
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "5");
    EXPECT_EQ(StatusIntOf("TECH_3", "Change"), 1);
}

// The service takes no change report for its own write of a file in the moments after a download,
// but a person's edit in those moments, or a watch-list merge's, is news: dropped, it would not go
// up while automatic sync waits for marks, and a group's item could go up ahead of the list that
// names it, which other homes take for a deleted group's leftover.
TEST_F(CloudFixture, AnEditJustAfterADownloadIsMarkedForUpload) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    const std::string list = GroupImage({{"TECH", "nTECH"}});
    core.Write("blocknew.cfg", list);
    core.Write("blocknew.cfg.cloud.synced", list);
    core.Write("TECH.blk", "0000001\r\n");
    core.Write("TECH.blk.cloud.synced", "0000001\r\n");
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {GroupListItem(list, "3"), GroupItem(R"("0000001\r\n0000063\r\n")", "5")}));
    ASSERT_EQ(core.Read("TECH.blk"), "0000001\r\n0000063\r\n");
    ASSERT_EQ(StatusIntOf("TECH_3", "Change"), 0);
    // A report while the files hold what the download left is the service's own write.
    svc->SetValue("SetPriInfo", "TECH", 1, 0, "TECH.blk");
    svc->SetValue("SetPriInfo", "blocknew.cfg", 1, 0, "blocknew.cfg");
    EXPECT_EQ(StatusIntOf("TECH_3", "Change"), 0);
    EXPECT_EQ(StatusIntOf("blocknew.cfg_2", "Change"), 0);
    const char* upload = R"({"DataType":3,"FileName":"TECH.blk","Title":"TECH","TaskType":0})";
    svc->SetValue("AddSyncTask", upload, 0);
    EXPECT_EQ(svc->TaskCount(), 0u);  // what the download left does not go back up
    vad.SetValue("AddVAD", "TECH", "600036", 1);
    vad.SetValue("CreateGroup", "BANK", "BANK");
    EXPECT_EQ(StatusIntOf("TECH_3", "Change"), 1);
    EXPECT_EQ(StatusIntOf("blocknew.cfg_2", "Change"), 1);
    svc->SetValue("AddSyncTask", upload, 0);
    EXPECT_EQ(svc->TaskCount(), 1u);
}

// The cloud's road the same: a person's edit of a group that lands while a download merges the
// group, between the merge's read and its write, waits for the merge and is kept.
TEST_F(CloudFixture, AnEditDuringADownloadsMergeIsKept) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"TECH"});
    core.Write("TECH.blk", "0000001\r\n");
    core.Write("TECH.blk.cloud.synced", "0000001\r\n");
    Status("TECH_3", "serverver", "4");
    svc->SetValue("DownAllData", 0, 0, "");
    core.services.erase("CloudSvc");  // the edit's notices would meet the download's on another thread
    cloud_test::MidMerge::Arm("/TECH.blk.cloud.synced.journal", [this] { vad.SetValue("AddVAD", "TECH", "600036", 1); });
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupItem(R"("0000001\r\n0000063\r\n")", "5")}));
    ASSERT_TRUE(cloud_test::MidMerge::Disarm());
    EXPECT_EQ(LineSet(core.Read("TECH.blk")), (std::set<std::string>{"1600036", "0000001", "0000063"}));
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "0000001\r\n0000063\r\n");
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "5");
}

// An upload's answer makes what went up the cloud's base while a person's removal, which notes
// itself in that base too, is between its read of the base and its write: the answer waits for the
// edit, and the base ends as what went up. Had the edit written last, the base would lack the
// line this home added and sent (0000063), and a later removal of it elsewhere would look like
// this home adding it again.
TEST_F(CloudFixture, AnUploadsAnswerDuringAnEditLeavesWhatWentUpAsTheBase) {
    Groups({"TECH"});
    core.Write("TECH.blk", "0000001\r\n1600036\r\n0000063\r\n");
    core.Write("TECH.blk.synced", "0000001\r\n1600036\r\n");  // the watch-list store brought 600036
    core.Write("TECH.blk.cloud.synced", "0000001\r\n");
    Status("TECH_3", "serverver", "4");
    ASSERT_EQ(svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"TECH.blk","Title":"TECH","TaskType":0})", 0), 0);
    AnswerCopy({GroupItem(R"("0000001\r\n")", "4")});
    ASSERT_EQ(Sent("SHARE:clouddata"), 1u);
    JobDouble* upload = Last("SHARE:clouddata");
    const std::string sent = qm::CloudJson::Parse(RequestField(upload, "Content")).Str("Data");
    ASSERT_EQ(sent, "0000001\r\n1600036\r\n0000063\r\n");
    core.services.erase("CloudSvc");  // the edit's notices would meet the answer's on another thread
    cloud_test::MidMerge::Arm("/TECH.blk.cloud.synced", [&] {
        Reply(*svc, upload, Answer("SHARE:clouddata", 0, "", {{"DataID", "DT"}, {"Verson", "5"}}));
    });
    ASSERT_EQ(vad.SetValue("DelVAD", "TECH", "600036", 1), 0);
    ASSERT_TRUE(cloud_test::MidMerge::Disarm());
    EXPECT_EQ(core.Read("TECH.blk"), "0000001\r\n0000063\r\n");
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), sent);
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "5");
}

// The forced upload-all and the timer's upload send a group only over the cloud's copy merged in:
// another home's addition stays in the cloud and this home's joins it. A cloud copy that cannot be
// read is not overwritten.
TEST_F(CloudFixture, UploadsMergeTheCloudsCopyFirst) {
    Groups({"TECH"});
    const std::string list = core.Read("blocknew.cfg");
    core.Write("blocknew.cfg.cloud.synced", list);
    core.Write("TECH.blk", "0000001\r\n31#00700\r\n");
    core.Write("TECH.blk.cloud.synced", "0000001\r\n");
    Status("TECH_3", "serverver", "4");
    ASSERT_EQ(svc->SetValue("UpAllData", 0, 1), 0);
    AnswerCopy({GroupListItem(list, "3")});  // the list: the same everywhere, nothing goes up
    EXPECT_EQ(Sent("SHARE:clouddata"), 0u);
    AnswerCopy({GroupItem(R"("0000001\r\n0000063\r\n")", "5")});
    const std::string merged = "0000001\r\n31#00700\r\n0000063\r\n";
    ASSERT_EQ(Sent("SHARE:clouddata"), 1u);
    EXPECT_EQ(qm::CloudJson::Parse(RequestField(Last("SHARE:clouddata"), "Content")).Str("Data"), merged);
    EXPECT_EQ(core.Read("TECH.blk"), merged);
    Reply(*svc, Last("SHARE:clouddata"), Answer("SHARE:clouddata", 0, "", {{"DataID", "DT"}, {"Verson", "6"}}));
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), merged);
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "6");

    screentest::LogCapture log;
    core.Write("TECH.blk", "0000001\r\n");
    qm::CSelfStockDS::InvalidateCache();
    ASSERT_EQ(svc->SetValue("AddSyncTask", R"({"DataType":3,"FileName":"TECH.blk","Title":"TECH","TaskType":0})", 0), 0);
    AnswerCopy({GroupItem("\"not packed\"", "7", "4")});
    EXPECT_EQ(Sent("SHARE:clouddata"), 1u);
    EXPECT_EQ(core.Read("TECH.blk"), "0000001\r\n");
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), "6");
    EXPECT_EQ(log.lines("WARN", "DataID=DT,").size(), 1u);
}

// A group the cloud's list names without an item is empty there: another home deleted it (its
// item went) and one made it again (its empty item goes up after the list). The lines this home had
// synced meet that as removals instead of going up as a new item; a group that never had an item
// here sends its lines.
TEST_F(CloudFixture, AGroupListedWithoutAnItemIsEmptyInTheCloud) {
    Groups({"TECH", "BANK"});
    const std::string list = core.Read("blocknew.cfg");
    core.Write("blocknew.cfg.cloud.synced", list);
    core.Write("TECH.blk", "1600036\r\n");
    core.Write("TECH.blk.cloud.synced", "1600036\r\n");
    core.Write("BANK.blk", "1600000\r\n");
    ASSERT_EQ(svc->SetValue("UpAllData", 0, 1), 0);
    for (int query = 0; query < 3; ++query) AnswerCopy({GroupListItem(list, "3")});
    EXPECT_EQ(core.Read("TECH.blk"), "");
    EXPECT_EQ(core.Read("TECH.blk.cloud.synced"), "");
    ASSERT_EQ(Sent("SHARE:clouddata"), 1u);
    EXPECT_EQ(RequestField(Last("SHARE:clouddata"), "Title"), "BANK");
    EXPECT_EQ(qm::CloudJson::Parse(RequestField(Last("SHARE:clouddata"), "Content")).Str("Data"), "1600000\r\n");
}

// A group this home took from the cloud's list, which carried no item of it, is empty there as
// far as this home knows, and its empty file goes up as no emptying: dated now, an empty item would
// outweigh, in a third home, a copy of the group that its maker sent to the watch-list store alone,
// which that home would then overwrite (the stock lost everywhere). A group made here (MINE, listed
// in the cloud by its own list already) still goes up empty, so that the group is dated there.
TEST_F(CloudFixture, AGroupTakenFromTheCloudsListWithoutAnItemSendsNoEmptyItem) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"MINE"});
    const std::string cloudList = GroupImage({{"MINE", "nMINE"}, {"TAKEN", "nTAKEN"}});
    svc->SetValue("DownAllData", 0, 1, "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupListItem(cloudList, "3")}));
    ASSERT_GE(qm::FindGroupRecord(core.Read("blocknew.cfg"), "TAKEN"), 0);
    EXPECT_TRUE(std::filesystem::exists(core.User("TAKEN.blk.cloud.synced")));
    EXPECT_EQ(core.Read("TAKEN.blk.cloud.synced"), "");
    EXPECT_FALSE(std::filesystem::exists(core.User("MINE.blk.cloud.synced")));

    ASSERT_EQ(svc->SetValue("UpAllData", 0, 1), 0);
    std::vector<std::string> sent;
    for (size_t jobs = 0; jobs != core.session->executed.size();) {
        jobs = core.session->executed.size();
        JobDouble* last = Last();
        if (last->Text("Name") == "SHARE:queryclouddetail") {
            AnswerCopy({GroupListItem(cloudList, "3")});
        } else if (last->Text("Name") == "SHARE:clouddata") {
            sent.push_back(RequestField(last, "Title") + ":" + qm::CloudJson::Parse(RequestField(last, "Content")).Str("Data"));
            Reply(*svc, last, Answer("SHARE:clouddata", 0, "", {{"DataID", "D" + std::to_string(jobs)}, {"Verson", "1"}}));
        }
    }
    EXPECT_EQ(sent, std::vector<std::string>{"MINE:"});
}

// A forced download-all deletes from the cloud the items of groups the cloud's list no longer
// names only where this home knows them deleted: its last synced copy of the list named them (OLD,
// still held here; DEL, deleted here too). An item of a group this home holds and has not listed
// yet (TECH: its timer sent the item ahead of the list while another home's list without the group
// went up) or never saw listed (NEW: another home's may be such an item) stays: gone, the group
// would be empty in the cloud once its maker's list names it, and its synced stocks removals.
TEST_F(CloudFixture, AForcedDownloadDeletesOnlyTheItemsOfGroupsKnownDeleted) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"TECH", "OLD"});
    core.Write("blocknew.cfg.cloud.synced", GroupImage({{"OLD", "nOLD"}, {"DEL", "nDEL"}}));
    core.Write("TECH.blk", "1600036\r\n");
    core.Write("TECH.blk.cloud.synced", "1600036\r\n");
    auto item = [](const std::string& code) {
        return std::vector<std::string>{"3", "{\"Data\":\"1600036\\r\\n\",\"FileName\":\"" + code + ".blk\"}", "D" + code, "2",
                                        code, "", "1", ""};
    };
    svc->SetValue("DownAllData", 0, 1, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {GroupListItem(GroupImage({{"BANK", "nBANK"}}), "4"), item("TECH"), item("OLD"), item("DEL"), item("NEW")}));
    std::set<std::string> deleted;
    for (size_t answered = 0; Sent("SHARE:deleteclouddata") > answered; ++answered) {
        deleted.insert(RequestField(Last("SHARE:deleteclouddata"), "DataID"));
        Reply(*svc, Last("SHARE:deleteclouddata"), Answer("SHARE:deleteclouddata", 0, "", {}));
    }
    EXPECT_EQ(deleted, (std::set<std::string>{"DOLD", "DDEL"}));
    EXPECT_GE(qm::FindGroupRecord(core.Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_LT(qm::FindGroupRecord(core.Read("blocknew.cfg"), "OLD"), 0);
    EXPECT_EQ(core.Read("TECH.blk"), "1600036\r\n");
}

// A forced download keeps only the sync marks of the items the cloud still has; what another
// thread writes to the marks while it works (here as it queues a delete) stays: in a mark it
// keeps, and in a mark of a kept item that only now came to be.
TEST_F(CloudFixture, AForcedDownloadsCleanUpLosesNoMarkWrittenMeanwhile) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"TECH"});
    core.Write("blocknew.cfg.cloud.synced", GroupImage({{"DEL", "nDEL"}}));
    Status("vad_1", "serverver", "3");
    Status("TECH_3", "serverver", "1");
    Status("GONE_3", "serverver", "1");
    auto item = [](const std::string& code) {
        return std::vector<std::string>{"3", "{\"Data\":\"1600036\\r\\n\",\"FileName\":\"" + code + ".blk\"}", "D" + code, "2",
                                        code, "", "1", ""};
    };
    svc->SetValue("DownAllData", 0, 1, "");
    bool wrote = false;
    core.onCommand = [&](int) {
        if (wrote) return;
        wrote = true;
        Status("TECH_3", "CurServerVer", "7");
        Status("vad_1", "CurServerVer", "8");
        Status("NEW_3", "CurServerVer", "9");
    };
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {GroupListItem(GroupImage({{"TECH", "nTECH"}}), "4"), item("TECH"), item("DEL"), item("NEW")}));
    core.onCommand = nullptr;
    ASSERT_TRUE(wrote);
    EXPECT_EQ(StatusOf("TECH_3", "CurServerVer"), "7");
    EXPECT_EQ(StatusOf("vad_1", "CurServerVer"), "8");
    EXPECT_EQ(StatusOf("vad_1", "serverver"), "3");
    EXPECT_EQ(StatusOf("NEW_3", "CurServerVer"), "9");
    EXPECT_EQ(StatusOf("GONE_3", "serverver"), "");
}

// The group list merges three ways on every download-all: a group deleted here stays deleted, one
// deleted in another home goes with its line file and its base, one added on either side stays, a
// group renamed elsewhere takes its new name, and the result goes up.
class GroupListMerges : public CloudFixture, public ::testing::WithParamInterface<int> {};

TEST_P(GroupListMerges, RemovalsAdditionsAndNames) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    core.Write("blocknew.cfg.cloud.synced", GroupImage({{"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}}));
    core.Write("blocknew.cfg", GroupImage({{"A", "a"}, {"C", "c"}, {"D", "d"}, {"E", "e"}}));
    core.Write("C.blk", "0000001\r\n");
    core.Write("C.blk.cloud.synced", "0000001\r\n");
    const std::string cloud = GroupImage({{"A", "a2"}, {"B", "b"}, {"D", "d"}, {"F", "f"}});
    svc->SetValue("DownAllData", 0, GetParam(), "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupListItem(cloud, "9")}));
    EXPECT_EQ(core.Read("blocknew.cfg"), GroupImage({{"A", "a2"}, {"D", "d"}, {"E", "e"}, {"F", "f"}}));
    EXPECT_EQ(core.Read("blocknew.cfg.cloud.synced"), cloud);
    EXPECT_FALSE(std::filesystem::exists(core.User("C.blk")));
    EXPECT_FALSE(std::filesystem::exists(core.User("C.blk.cloud.synced")));
    EXPECT_EQ(StatusOf("blocknew.cfg_2", "serverver"), "9");
    EXPECT_EQ(StatusIntOf("blocknew.cfg_2", "Change"), 1);
}

INSTANTIATE_TEST_SUITE_P(NormalAndForced, GroupListMerges, ::testing::Values(0, 1));

// A group list damaged inside an intact packing (records not in Base64, Base64 cut, one character
// replaced) is a failed item: the list, its base and its version stay, and the log names it.
TEST_P(UnreadableItems, GroupListsDamagedInsideThePacking) {
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    Groups({"A", "B"});
    const std::string groups = core.Read("blocknew.cfg");
    std::string replaced = qm::Base64Encode(groups);
    replaced[replaced.size() / 2] = '*';
    const std::string texts[] = {groups, qm::Base64Encode(groups).substr(0, qm::Base64Encode(groups).size() - 4), replaced};
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < std::size(texts); ++i)
        rows.push_back({"2", "{\"Data\":" + qm::JsonQuoted(ZipBase64String(texts[i].c_str())) + "}", "L" + std::to_string(i), "9",
                        "blocknew.cfg", "", "4", ""});
    screentest::LogCapture log;
    svc->SetValue("DownAllData", 0, GetParam(), "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, rows));
    EXPECT_EQ(core.Read("blocknew.cfg"), groups);
    EXPECT_FALSE(std::filesystem::exists(core.User("blocknew.cfg.cloud.synced")));
    EXPECT_EQ(StatusOf("blocknew.cfg_2", "serverver"), "");
    for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(log.lines("WARN", "DataID=L" + std::to_string(i) + ",").size(), 1u) << i;
}

// A group's item writes its own group's line file only: an item naming the group list, the main
// watch list or another group's file, or the watch list's own title, writes nothing.
TEST_F(CloudFixture, GroupItemsWriteOnlyTheirOwnLineFile) {
    svc->SetValue("AutoSyncPriData", 1);
    Groups({"G", "H"});
    const std::string list = core.Read("blocknew.cfg");
    core.Write("vad.blk", "1600000\r\n");
    core.Write("H.blk", "0000001\r\n");
    auto item = [](const char* title, const char* file, const char* id) {
        return std::vector<std::string>{"3", std::string(R"({"Data":"0000063\r\n","FileName":")") + file + "\"}", id, "2", title, "",
                                        "1", ""};
    };
    screentest::LogCapture log;
    svc->SetValue("DownAllData", 0, 1, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys,
                     {item("G", "blocknew.cfg", "D1"), item("G", "vad.blk", "D2"), item("G", "H.blk", "D3"),
                      item("vad", "vad.blk", "D4")}));
    EXPECT_EQ(core.Read("blocknew.cfg"), list);
    EXPECT_EQ(core.Read("vad.blk"), "1600000\r\n");
    EXPECT_EQ(core.Read("H.blk"), "0000001\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("G.blk")));
    EXPECT_EQ(StatusOf("G_3", "serverver"), "");
    for (const char* id : {"D1", "D2", "D3", "D4"}) EXPECT_EQ(log.lines("WARN", std::string("DataID=") + id + ",").size(), 1u) << id;
}

// A kill at any write of the cloud service's forced download-all and the upload-all that follows it
// in manual mode, then the same after a restart from the disk, loses nothing and brings nothing
// back: the removal and the addition made here and the other home's addition all hold, in the
// home and in the cloud.
TEST(CloudKills, EveryWriteOfADownloadAndUploadLosesNothing) {
    const std::set<std::string> want = {"1600000", "0000002", "0000003"};
    bool killed = true;
    for (int k = 1; killed && k < 200; ++k) {
        CloudCore home;
        const std::string list = qm::MakeGroupRecord("Tech", "TECH");
        home.Write("blocknew.cfg", list);
        home.Write("blocknew.cfg.cloud.synced", list);
        home.Write("TECH.blk", "1600000\r\n0000002\r\n");  // 0000001 removed, 0000002 added here
        home.Write("TECH.blk.cloud.synced", "1600000\r\n0000001\r\n");
        std::string cloud = "1600000\r\n0000001\r\n0000003\r\n";  // 0000003 added elsewhere
        int version = 5;
        auto run = [&] {
            qm::CSelfStockDS vad(nullptr, &home);
            home.services["SelfStockDS"] = &vad;
            qm::CCloudSvc svc(home.client.get(), &home);
            home.services["CloudSvc"] = &svc;
            svc.SetValue("UserID", "u1");
            const size_t before = home.session->executed.size();
            svc.SetValue("DownAllData", 0, 1, "");
            for (size_t answered = before; answered < home.session->executed.size();) {
                JobDouble* job = home.session->executed[answered++];
                const std::string name = job->Text("Name");
                if (name == "SHARE:clouddata") {
                    if (RequestField(job, "Title") == "TECH") {
                        cloud = qm::CloudJson::Parse(RequestField(job, "Content")).Str("Data");
                        ++version;
                    }
                    job->body() = Answer(name, 0, "", {{"DataID", "DT"}, {"Verson", std::to_string(version)}});
                } else {
                    job->body() = AnswerRows(name, 0, "", kItemKeys,
                                             {GroupListItem(list, "3"), GroupItem(qm::JsonQuoted(cloud), std::to_string(version).c_str())});
                }
                job->Set("ErrType", 0);
                qm::EventRecord record{qm::kEventJobReceived, home.session.get(), job};
                svc.OnJobAnswer(home.session.get(), &record);
            }
            home.services.erase("CloudSvc");
            home.services.erase("SelfStockDS");
        };
        // Every write has been tried once a run has fewer writes than k.
        killed = cloud_test::KilledAtWrite(k, home, run);
        run();
        EXPECT_EQ(LineSet(home.Read("TECH.blk")), want) << "killed at write " << k;
        EXPECT_EQ(LineSet(cloud), want) << "killed at write " << k;
        EXPECT_EQ(home.Read("blocknew.cfg"), list) << "killed at write " << k;
    }
}

// A first run that lost its sync state marks each group again, to go up: the group list goes with
// one that the cloud's list does not name, else the group's item alone reaches the cloud, where it
// looks like what a deleted group left (another home that made a group of that code takes it as a
// leftover and sends its own group over the stocks). A group the cloud's list names needs no list.
struct FirstRunCase {
    const char* name;
    const char* cloudList;  // the codes of the cloud's list, or null for a cloud without one
    int listChange;
};

class FirstRunRepairs : public CloudFixture, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRunRepairs, SendTheListWithAGroupTheCloudsListDoesNotName) {
    std::vector<std::vector<std::string>> rows;
    if (const char* code = GetParam().cloudList) rows.push_back(GroupListItem(GroupImage({{code, std::string("n") + code}}), "3"));
    core.State()->SetInt("Public", "FistRun", 0, -1, 0);
    Groups({"TECH"});
    core.Write("TECH.blk", "0000063\r\n");
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, rows));
    EXPECT_EQ(StatusIntOf("TECH_3", "Change"), 1);
    EXPECT_EQ(StatusIntOf("blocknew.cfg_2", "Change"), GetParam().listChange);
}

INSTANTIATE_TEST_SUITE_P(Clouds, FirstRunRepairs,
                         ::testing::Values(FirstRunCase{"Empty", nullptr, 1}, FirstRunCase{"ListWithoutTheGroup", "BANK", 1},
                                           FirstRunCase{"ListNamingTheGroup", "TECH", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A group deleted here that the cloud's base of the list names and the watch-list store's base
// lacks joins the latter, so that a watch-list copy still naming it meets the deletion. Made again
// here (created, or renamed onto its code) before any sync, it is this home's own group: the join
// goes, and this home's own watch-list copy from before the cloud brought the group is no deletion
// of it. Deleted and not made again, it stays deleted against a copy naming it.
TEST_F(CloudFixture, AGroupDeletedAndMadeAgainHereOutlivesAWatchListCopyThatNeverHeldIt) {
    const std::string ga = qm::MakeGroupRecord("GA", "GA"), gb = qm::MakeGroupRecord("GB", "GB"),
                      gc = qm::MakeGroupRecord("GC", "GC"), gd = qm::MakeGroupRecord("GD", "GD");
    struct Case {
        const char* name;
        std::function<void()> makeAgain;
        bool kept;
    };
    const Case cases[] = {
        {"created again", [&] { vad.SetValue("CreateGroup", "GB", "GB"); }, true},
        {"another group renamed onto it", [&] { vad.SetValue("ReNameGroup", "GD", "GB"); }, true},
        {"not made again", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = core.User("blocknew.cfg");
        core.Write("blocknew.cfg", ga + gb + gc + gd);
        core.Write("blocknew.cfg.synced", ga + gd);  // this home's list as it went to the watch-list store
        core.Write("blocknew.cfg.cloud.synced", ga + gb + gc + gd);  // the cloud brought GB and GC since
        vad.SetValue("DelGroup", "GB");
        ASSERT_GE(qm::FindGroupRecord(core.Read("blocknew.cfg.synced"), "GB"), 0);
        c.makeAgain();
        qm::GroupReconciler watchList(qm::SyncStore::kWatchList, &vad);
        EXPECT_EQ(qm::FindGroupRecord(watchList.Groups(path, ga + gd).result, "GB") >= 0, c.kept);
        if (!c.kept) {
            EXPECT_LT(qm::FindGroupRecord(watchList.Groups(path, ga + gb + gd).result, "GB"), 0);
        }
    }
}

// A group renamed away from its code leaves that code as a deletion does: a watch-list copy that
// still names the old code, which that store's base lacks, does not bring the group back.
TEST_F(CloudFixture, AGroupRenamedAwayFromItsCodeStaysGoneAgainstAWatchListCopyNamingIt) {
    const std::string ga = qm::MakeGroupRecord("GA", "GA"), gb = qm::MakeGroupRecord("GB", "GB");
    const std::string path = core.User("blocknew.cfg");
    core.Write("blocknew.cfg", ga + gb);
    core.Write("blocknew.cfg.synced", ga);               // this home's list as it went to the watch-list store
    core.Write("blocknew.cfg.cloud.synced", ga + gb);    // the cloud brought GB since
    ASSERT_EQ(vad.SetValue("ReNameGroup", "GB", "GE"), 0);
    qm::GroupReconciler watchList(qm::SyncStore::kWatchList, &vad);
    const std::string result = watchList.Groups(path, ga + gb).result;
    EXPECT_LT(qm::FindGroupRecord(result, "GB"), 0);
    EXPECT_GE(qm::FindGroupRecord(result, "GE"), 0);
}

// An item whose group the cloud's list no longer names is what a deleted group left behind: its
// lines join no group of that code made here since. A login download's answer lacks the list when
// this home holds its version, and this home's cloud base of the list then tells what the cloud's
// list names; a group it names takes the item as ever.
class ListlessLoginDownloads : public CloudFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ListlessLoginDownloads, JoinADeletedGroupsItemToNoGroupMadeAgain) {
    const bool listed = GetParam();
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    core.Write("blocknew.cfg.cloud.synced", listed ? GroupImage({{"BANK", "nBANK"}, {"TECH", "nTECH"}}) : GroupImage({{"BANK", "nBANK"}}));
    Groups({"BANK", "TECH"});  // TECH made again here, empty, when the cloud's list lacks it
    core.Write("TECH.blk", "");
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"),
          AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupItem(R"("0000001\r\n")", "5")}));
    EXPECT_EQ(core.Read("TECH.blk"), listed ? "0000001\r\n" : "");
    EXPECT_EQ(StatusOf("TECH_3", "serverver"), listed ? "5" : "");
}

INSTANTIATE_TEST_SUITE_P(CloudBases, ListlessLoginDownloads, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "NamingTheGroup" : "WithoutTheGroup"); });

// A kill between an upload's answer and the notes it leaves keeps the upload's record: the cloud's
// copy one version up that holds exactly what went up is this home's own upload, and dates nothing.
// Dated as another home's copy, it would make the watch-list store's copy that a third home wrote
// before it landed look stale, and that home's stock would be lost. A copy that holds anything else,
// or two versions up, is another home's and is dated.
TEST_F(CloudFixture, AnOwnUploadInDoubtDatesNoCloudCopy) {
    const struct {
        const char* name;
        const char* copy;
        const char* version;
        bool own;
    } cases[] = {
        {"what went up, one version up", R"("0000001\r\n0000002\r\n")", "5", true},
        {"another home's lines", R"("0000001\r\n0000003\r\n")", "5", false},
        {"two versions up", R"("0000001\r\n0000002\r\n")", "6", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloudCore home;
        qm::CSelfStockDS files(nullptr, &home);
        home.services["SelfStockDS"] = &files;
        qm::CCloudSvc cloud(home.client.get(), &home);
        home.services["CloudSvc"] = &cloud;
        cloud.SetValue("UserID", "u1");
        cloud.SetValue("AutoSyncPriData", 1);
        home.State()->SetInt("Public", "FistRun", 1, -1, 0);
        home.Write("blocknew.cfg", GroupImage({{"TECH", "nTECH"}}));
        home.Write("TECH.blk", "0000001\r\n0000002\r\n");
        home.Write("TECH.blk.cloud.synced", "0000001\r\n");
        home.State()->SetString("PriChange/Status/TECH_3", "DataID", "DT", -1, 0);
        home.State()->SetString("PriChange/Status/TECH_3", "serverver", "4", -1, 0);
        home.State()->SetString("PriChange/Status/TECH_3", qm::GroupReconciler::kCloudCopyTime, "2029-01-01 00:00:00", -1, 0);
        ASSERT_TRUE(qm::GroupReconciler(qm::SyncStore::kCloud, &files).Sending(home.User("TECH.blk"), "0000001\r\n0000002\r\n", "4"));

        cloud.SetValue("DownAllData", 0, 0, "");
        JobDouble* query = nullptr;
        for (JobDouble* job : home.session->executed)
            if (job->Text("Name") == "SHARE:queryclouddetail") query = job;
        ASSERT_NE(query, nullptr);
        query->body() = AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupItem(c.copy, c.version)});
        query->Set("ErrType", 0);
        qm::EventRecord record{qm::kEventJobReceived, home.session.get(), query};
        cloud.OnJobAnswer(home.session.get(), &record);

        char text[64] = {};
        home.State()->GetString("PriChange/Status/TECH_3", qm::GroupReconciler::kCloudCopyTime, "", text, sizeof text, -1, 0);
        EXPECT_EQ(std::string(text), c.own ? "2029-01-01 00:00:00" : "2030-01-01 00:00:00");
        EXPECT_EQ(home.State()->GetInt("PriChange/Status/TECH_3", "serverver", 0, -1, 0), std::atoi(c.version));
        home.services.erase("CloudSvc");
        home.services.erase("SelfStockDS");
    }
}

// An upload in doubt that a later answer shows never landed counts as not taken: the group list
// this home made went up and the home was killed before the answer, and the download-all after the
// restart finds no list in the cloud. The list goes up again, and when the first list the cloud
// gets is another home's, sent twice meanwhile without this home's group, the group is still this
// home's own, not one removed by homes that had seen it.
TEST_F(CloudFixture, AnUploadInDoubtThatADownloadShowsNeverLandedKeepsItsEdits) {
    svc->SetValue("AutoSyncPriData", 1);
    core.State()->SetInt("Public", "FistRun", 1, -1, 0);
    const std::string mine = GroupImage({{"TECH", "nTECH"}}), theirs = GroupImage({{"BANK", "nBANK"}});
    core.Write("blocknew.cfg", mine);
    ASSERT_TRUE(qm::GroupReconciler(qm::SyncStore::kCloud, &vad).Sending(core.User("blocknew.cfg"), mine, ""));
    svc->SetValue("DownAllData", 0, 0, "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {}));
    EXPECT_EQ(StatusIntOf("blocknew.cfg_2", "Change"), 1);

    svc->SetValue("DownAllData", 0, 1, "");
    Reply(*svc, Last("SHARE:queryclouddetail"), AnswerRows("SHARE:queryclouddetail", 0, "", kItemKeys, {GroupListItem(theirs, "2")}));
    EXPECT_GE(qm::FindGroupRecord(core.Read("blocknew.cfg"), "TECH"), 0);
    EXPECT_GE(qm::FindGroupRecord(core.Read("blocknew.cfg"), "BANK"), 0);
}
