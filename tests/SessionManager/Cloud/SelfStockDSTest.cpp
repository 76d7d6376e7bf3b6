/*
 * Drives the group and stock-list commands of CSelfStockDS by name through SetValue, then checks
 * three results: the return code, the files left in the user folder, and the calls and messages
 * that went out. The group list is kept in blocknew.cfg, and each list of stocks in a .blk file
 * named after its code. CloudCore supplies the folder, settings and messages, while
 * RecordingCloud, registered as CloudSvc, keeps the announcements as text. Steps within a test
 * build on the files left by earlier steps, so their order matters.
 */
#include <gtest/gtest.h>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "tests/SessionManager/Cloud/CloudFixture.h"

namespace qm = qor::mobile;
using cloud_test::CloudCore;
using cloud_test::RecordingCloud;

namespace {

// The service holds a pointer to core, so core and cloud are declared before it: they are built
// first and destroyed last.
class GroupsFixture : public ::testing::Test {
protected:
    GroupsFixture() : service(nullptr, &core) { core.services["CloudSvc"] = &cloud; }
    // The buffer starts zeroed, so a command that writes nothing into it reads back as an empty
    // string.
    std::string AllGroups() {
        char buffer[16384] = {};
        service.SetValue("GetAllGroup", buffer, int(sizeof buffer));
        return buffer;
    }
    std::string AllVad(const char* group) {
        char buffer[4096] = {};
        service.SetValue("GetAllVAD", group, buffer, int(sizeof buffer));
        return buffer;
    }
    // Loads the switch that decides whether a full list refuses additions: with 1 they are refused
    // with a message, with 0 a further group is accepted.
    void Limits(int show) { core.system->LoadFromText(("{\"Public\":{\"ShowSyncTip\":" + std::to_string(show) + "}}").c_str()); }

    CloudCore core;
    RecordingCloud cloud;
    qm::CSelfStockDS service;
};

}  // namespace

TEST_F(GroupsFixture, CreateRenameAndDeleteGroups) {
    EXPECT_EQ(service.SetValue("CreateGroup", qm::Gbk("银行").c_str(), ""), 0);
    // With an empty code argument the code comes from the initials of the name, here YX.
    EXPECT_EQ(AllGroups(), "[{\"Name\":\"" + qm::Gbk("银行") + "\",\"GroupName\":\"YX\"}]");
    EXPECT_EQ(cloud.With("SetPriInfo"), std::vector<std::string>{"SetPriInfo:blocknew.cfg_2:1:0:blocknew.cfg"});
    EXPECT_EQ(service.SetValue("CreateGroup", "x", "yx"), -1);        // taken, any case
    EXPECT_EQ(service.SetValue("CreateGroup", "v", "vad"), -1);       // reserved
    EXPECT_EQ(service.SetValue("CreateGroup", std::string(128, 'a').c_str(), ""), -2);  // no code fits
    EXPECT_EQ(service.SetValue("CreateGroup", qm::Gbk("ˇˇ").c_str(), ""), -2);
    EXPECT_EQ(service.SetValue("CreateGroup", "vAd", ""), -1);  // initials VAD

    // Gives the group a file, so the rename below has a list to carry over to the new code.
    service.SetValue("AddVAD", "YX", "600000", 1);
    EXPECT_EQ(service.SetValue("ReNameGroup", qm::Gbk("银行").c_str(), "yx"), -1);  // same initials
    EXPECT_EQ(service.SetValue("ReNameGroup", qm::Gbk("银行").c_str(), qm::Gbk("券商").c_str()), 0);
    EXPECT_EQ(AllGroups(), "[{\"Name\":\"" + qm::Gbk("券商") + "\",\"GroupName\":\"QS\"}]");
    EXPECT_EQ(core.Read("QS.blk"), "1600000\r\n");
    EXPECT_FALSE(std::filesystem::exists(core.User("YX.blk")));

    // Deleting an unknown code still rewrites and announces the list.
    cloud.calls.clear();
    // With auto-sync on, a deletion queues a sync task as well as announcing the list.
    cloud.autoSync = 1;
    EXPECT_EQ(service.SetValue("DelGroup", "NONE"), 0);
    EXPECT_EQ(cloud.With("SetPriInfo").size(), 1u);
    EXPECT_EQ(cloud.With("AddSyncTask"), std::vector<std::string>{"AddSyncTask:{\"Title\":\"NONE\",\"DataType\":3}:3"});
    service.SetValue("DelGroup", "qs");
    EXPECT_EQ(AllGroups(), "");
    EXPECT_FALSE(std::filesystem::exists(core.User("QS.blk")));
}

// A code holding wildcards deletes its own files and nothing else.
TEST_F(GroupsFixture, DeletionTakesExactNamesOnly) {
    core.Write("blocknew.cfg", qm::MakeGroupRecord("w", "A*") + qm::MakeGroupRecord("b", "AB"));
    core.Write("AB.blk", "1600000\r\n");
    core.Write("A*.blk", "1600001\r\n");
    core.Write("A?.blk", "1600002\r\n");
    // Taken as a pattern, this code would also match AB.blk and A?.blk.
    service.SetValue("DelGroup", "A*");
    EXPECT_TRUE(std::filesystem::exists(core.User("AB.blk")));
    EXPECT_TRUE(std::filesystem::exists(core.User("A?.blk")));
    EXPECT_FALSE(std::filesystem::exists(core.User("A*.blk")));
    service.SetValue("DelGroup", "../AB");
    EXPECT_TRUE(std::filesystem::exists(core.User("AB.blk")));
}

// The main list, the recent lists and the holdings share the folder and the ".blk" files of the
// groups: no deletion or renaming of a group, even one a damaged list names, takes one of them.
TEST_F(GroupsFixture, NoGroupCommandTakesTheFilesOfTheReservedCodes) {
    const char* kFiles[] = {"vad.blk", "zjll.blk", "JY_WDCC.blk", "hqggzjll.blk"};
    for (const char* file : kFiles) core.Write(file, "1600000\r\n");
    // The damaged list names VAD as a group. Deleting that code drops the record from the list but
    // must leave vad.blk alone.
    core.Write("blocknew.cfg", qm::MakeGroupRecord("v", "VAD") + qm::MakeGroupRecord(qm::Gbk("银行"), "YX"));
    for (const char* code : {"VAD", "vad", "ZJLL", "jy_wdcc", "hqggzjll"}) service.SetValue("DelGroup", code);
    EXPECT_EQ(service.SetValue("ReNameGroup", qm::Gbk("银行").c_str(), "vAd"), -1);
    for (const char* file : kFiles) EXPECT_EQ(core.Read(file), "1600000\r\n") << file;
    EXPECT_EQ(AllGroups(), "[{\"Name\":\"" + qm::Gbk("银行") + "\",\"GroupName\":\"YX\"}]");
}

TEST_F(GroupsFixture, ListsAddRemoveCountAndRepeats) {
    EXPECT_EQ(service.SetValue("AddVAD", "vad", "600000", 1), 0);
    EXPECT_EQ(service.SetValue("AddVAD", "vad", "00700", 31), 0);
    cloud.calls.clear();
    EXPECT_EQ(service.SetValue("AddVAD", "vad", "600000", 1), 0);  // present: nothing changes
    EXPECT_TRUE(cloud.calls.empty());
    // The newest stock comes first. A line is the market followed by the code, with a # between
    // them for market 31: market 1 and 600000 give 1600000.
    EXPECT_EQ(core.Read("vad.blk"), "31#00700\r\n1600000\r\n");
    EXPECT_EQ(service.SetValue("ExistVAD", "vad", "00700", 31), 1);
    EXPECT_EQ(service.SetValue("ExistVAD", "vad", "0700", 31), 0);
    // The pair already listed keeps its place, so only 000001 is put in front.
    EXPECT_EQ(service.SetValue("AddVadArr", "vad", "[[0,\"000001\"],[1,\"600000\"]]"), 0);
    EXPECT_EQ(core.Read("vad.blk"), "0000001\r\n31#00700\r\n1600000\r\n");
    int count = 0;
    service.SetValue("GetGroupItemNum", "vad", "[]", &count);
    EXPECT_EQ(count, 3);
    // The array filters by market, and an empty one counts all lines. Of markets 0, 31 and 1, only
    // one line matches [1].
    service.SetValue("GetGroupItemNum", "vad", "[1]", &count);
    EXPECT_EQ(count, 1);
    // Only whole lines are removed: "600000" of market 1 is not the tail of "1600000" of market 11.
    core.Write("T.blk", "111600000\r\n");
    service.SetValue("DelVAD", "T", "600000", 1);
    EXPECT_EQ(core.Read("T.blk"), "111600000\r\n");
    service.SetValue("DelVAD", "vad", "00700", 31);
    EXPECT_EQ(core.Read("vad.blk"), "0000001\r\n1600000\r\n");
    EXPECT_EQ(cloud.With("SetPriInfo").back(), "SetPriInfo:vad_1:1:0:vad.blk");

    core.Write("R.blk", "1600000\r\n1600000\r\n0000001\r\n");
    // Reading the list also rewrites the file without repeats, keeping the first of each, so the
    // file check must follow this call.
    EXPECT_EQ(AllVad("R"), "[[\"1\",\"600000\"],[\"0\",\"000001\"]]");
    EXPECT_EQ(core.Read("R.blk"), "1600000\r\n0000001\r\n");
    // An empty array does not clear the list: the call returns 1 and the file stays as it was.
    EXPECT_EQ(service.SetValue("SetAllVAD", "R", "[]"), 1);
    EXPECT_EQ(core.Read("R.blk"), "1600000\r\n0000001\r\n");
    EXPECT_EQ(service.SetValue("GetAllVAD", "EMPTY", nullptr, 0), 1);

    // The most-recent list stays at most 500 bytes plus a line and is never announced.
    cloud.calls.clear();
    // Each line takes 9 bytes (market, six digits, line end), so 60 of them make 540 bytes and the
    // list has to be trimmed to pass.
    for (int i = 0; i < 60; ++i) service.SetValue("AddVAD", "zjll", ("6" + std::to_string(10000 + i)).c_str(), 1);
    EXPECT_LE(core.Read("zjll.blk").size(), 500u + 9u);
    EXPECT_TRUE(cloud.With("SetPriInfo").empty());
}

TEST_F(GroupsFixture, LimitsAnswerThroughMessage101) {
    for (int i = 0; i < 150; ++i) service.SetValue("CreateGroup", ("g" + std::to_string(i)).c_str(), ("G" + std::to_string(i)).c_str());
    Limits(1);
    EXPECT_EQ(service.SetValue("CreateGroup", "last", "LAST"), 0);  // refused, still 0
    EXPECT_EQ(AllGroups().find("LAST"), std::string::npos);
    // A single message also shows that none of the 150 earlier creations was refused.
    ASSERT_EQ(core.Messages().size(), 1u);
    EXPECT_EQ(core.Messages()[0], "101:" + qm::Gbk("创建分组失败, 超过最大限制, 请清理分组重试"));
    Limits(0);
    EXPECT_EQ(service.SetValue("CreateGroup", "last", "LAST"), 0);
    EXPECT_NE(AllGroups().find("LAST"), std::string::npos);

    std::string lines;
    // Written straight to the file, so the list is full without 800 separate adds. Unlike
    // CreateGroup, the refused AddVAD below returns 1.
    for (int i = 0; i < 800; ++i) lines += qm::MakeVadLine(1, std::to_string(600000 + i));
    core.Write("vad.blk", lines);
    Limits(1);
    EXPECT_EQ(service.SetValue("AddVAD", "vad", "000001", 0), 1);
    EXPECT_EQ(core.Messages().back(), "101:" + qm::Gbk("分组 [自选股] 添加失败, 超过最大限制, 请清理数据重试"));
    // A full main list does not stop an add to the recent list.
    EXPECT_EQ(service.SetValue("AddVAD", "zjll", "000001", 0), 0);
}
