// RPC users, certificates by name and the per-cluster key files of the engine.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TARpcUserInfo.h"
#include "tests/taapi/TaapiTestUtil.h"
#include "tests/taapi/TestFamily.h"

namespace {

using taapi_test::ReadFile;
using taapi_test::TempDir;

struct Notified {
    int count = 0;
    std::string event;
    void* data = nullptr;
};
// The callback is a plain function without a context pointer of its own, so its findings have to
// go into a global.
Notified g_userNotified;

void RecordUserEvent(void* engine, int, const char* event, void* data) {
    // Looking users up from the callback must not wait on the engine's own lock.
    static_cast<CTAEngine*>(engine)->GetUserCount();
    ++g_userNotified.count;
    g_userNotified.event = event;
    g_userNotified.data = data;
}

class TARpcUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is opened ahead of the engine, at the most detailed level, because several tests
        // look for the engine's messages in it. Closing first matters, as an open log would keep
        // its old file.
        TAPrintLogClose();
        TAPrintLogOpen((dir / "taapi.log").c_str(), 5, FALSE, 1 << 24);
        // Clusters 2 and 7 give the key file test its two file names, and the certificate root is
        // a path relative to the folder passed to CreateInstance.
        Create("<Config><TAEngine><ClusterGroup><Cluster ID=\"2\"/><Cluster ID=\"7\"/></ClusterGroup>"
               "<CertRoot><Root Path=\"certs\"/></CertRoot></TAEngine></Config>");
    }
    void TearDown() override {
        facade->ClearupEx();
        facade->Release();
        TAPrintLogClose();
    }
    void Create(const std::string& xml) {
        std::filesystem::create_directories(dir / "certs");
        // The certificate is written before the engine exists. The count of 8 covers four raw
        // bytes and "-key", and the temporary stream closes at the end of the statement, so the
        // file is complete by then.
        std::ofstream(dir / "certs/bank.rsa.pfx", std::ios::binary) << std::string("\x30\x82\x01\x0a-key", 8);
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), dir.path().c_str(), "");
        engine = facade->GetEngine();
    }
    std::string log() const { return ReadFile(dir / "taapi.log"); }
    int userCount() {
        // The start value of -1 tells a Get that wrote nothing from a true count of zero.
        int count = -1;
        facade->Get("UserCount", &count);
        return count;
    }

    TempDir dir;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
};

TEST_F(TARpcUserTest, UsersAreFilledAndRegisteredUnderTheirIds) {
    CTARpcUserInfo* a = facade->CreateRpcUser("data-a", "iPad7,3", "B2033", "192.168.1.7", "203.0.113.9",
                                              "00:1A:2B:3C:4D:5E", 40, "3.1.7", 0);
    ASSERT_NE(a, nullptr);
    // A session word of 0 asks for no particular id, so the first free one is taken.
    EXPECT_EQ(a->m_dwVUserID, 1u);
    EXPECT_STREQ(a->m_szDevice, "iPad7,3");
    EXPECT_EQ(a->m_wClientType, 40);
    char text[64] = {};
    int size = sizeof(text);
    a->Get("InternetIp", text, &size);
    EXPECT_STREQ(text, "203.0.113.9");
    size = sizeof(text);
    a->Get("MAC", text, &size);
    // The address is kept without its colons, so anyone comparing it has to use the twelve digits
    // alone.
    EXPECT_STREQ(text, "001A2B3C4D5E");
    uint32_t id = 0;
    a->Get("VUserID", &id);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(a->GetRefCount(), 2u);  // the caller's and the map's

    // A session word's high half is the id; taken ids are refused and skipped.
    CTARpcUserInfo* five = facade->CreateRpcUser(nullptr, "", nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                                 (UINT64{5} << 32) | 77);
    // The word (5 << 32) | 77 splits into user id 5 and session id 77. The null strings passed
    // along with it are accepted.
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->m_dwVUserID, 5u);
    EXPECT_EQ(five->m_dwSessionID, 77u);
    // A requested id that is taken is not replaced by a free one: the call gives null and logs the
    // id.
    EXPECT_EQ(facade->CreateRpcUser("x", "", "", "", "", "", 0, "", UINT64{5} << 32), nullptr);
    EXPECT_NE(log().find("CreateRpcUser(), APSessionID Exist, 5"), std::string::npos);
    CTARpcUserInfo* two = facade->CreateRpcUser("two", "", "", "", "", "", 0, "", 0);
    ASSERT_NE(two, nullptr);
    // Automatic numbering goes on after 1, and the user holding 5 does not push it further up.
    EXPECT_EQ(two->m_dwVUserID, 2u);
    EXPECT_EQ(userCount(), 3);

    CTARpcUserInfo* found = engine->GetRpcUser(5);
    EXPECT_EQ(found, five);
    // GetRpcUser gives its result with a reference added, so every successful lookup has to be
    // paired with a DelRef.
    found->DelRef("test");
    EXPECT_EQ(engine->GetRpcUser(99), nullptr);
}

TEST_F(TARpcUserTest, RemovingAUserTellsTheRelationModuleAndFreesTheRecord) {
    facade->Set("ClientNotify", &RecordUserEvent);
    CTARpcUserInfo* user = facade->CreateRpcUser("bye", "", "", "", "", "", 0, "", UINT64{9} << 32);
    ASSERT_NE(user, nullptr);
    // The record is cleared after the user was created, so the event seen below comes from the
    // removal, which reports itself under the name "CreateUser".
    g_userNotified = {};
    facade->RemoveRpcUser(9);
    EXPECT_EQ(g_userNotified.event, "CreateUser");
    // Only the pointer values are compared. The removal has destroyed the record, as the logged
    // destructor shows, even though the test never dropped its creation reference, so user must
    // not be read through any more.
    EXPECT_EQ(g_userNotified.data, user);
    EXPECT_EQ(userCount(), 0);
    EXPECT_NE(log().find("RemoveRpcUser() , VUID=9, VUData=bye"), std::string::npos);
    EXPECT_NE(log().find("~CTARpcUserInfo()"), std::string::npos);

    // Removing an absent id is harmless: it logs a line and sends no second notification.
    facade->RemoveRpcUser(9);
    EXPECT_NE(log().find("RemoveRpcUser() , not found! VUID=9"), std::string::npos);
    EXPECT_EQ(g_userNotified.count, 1);
}

TEST_F(TARpcUserTest, TransactionIdsHoldTheirUser) {
    CTARpcUserInfo* user = facade->CreateRpcUser("t", "", "", "", "", "", 0, "", 0);
    ASSERT_NE(user, nullptr);
    engine->NewTransID(nullptr, 0xABCD, user->m_dwVUserID);
    engine->NewTransID(nullptr, 0xABCD, user->m_dwVUserID);  // mapped once
    engine->NewTransID(nullptr, 0xBEEF, 404);                // unknown user: nothing
    // The count is made up of the creation reference, the user map's and one for the transaction
    // id. The repeated id adds none.
    EXPECT_EQ(user->GetRefCount(), 3u);
    CTARpcUserInfo* byTrans = engine->GetUserByTransID(0xABCD);
    EXPECT_EQ(byTrans, user);
    byTrans->DelRef("test");
    EXPECT_EQ(engine->GetUserByTransID(0xBEEF), nullptr);
    engine->RemoveTransID(0xABCD);
    // The second removal finds nothing and must not drop another reference, or the count would
    // fall below the two that remain.
    engine->RemoveTransID(0xABCD);
    EXPECT_EQ(user->GetRefCount(), 2u);

    engine->NewTransID(nullptr, 7, user->m_dwVUserID);
    // Clearing gives up the references of the user map and of transaction 7, taking the count from
    // 3 to 1. Unlike RemoveRpcUser it leaves the creation reference, so the test has to drop that
    // itself.
    facade->ClearRpcUser();
    EXPECT_EQ(userCount(), 0);
    EXPECT_EQ(user->GetRefCount(), 1u);  // the creation reference is the holder's
    user->DelRef("test");
}

TEST_F(TARpcUserTest, CertificatesByName) {
    const BYTE* data = nullptr;
    int length = 0;
    const char* name = nullptr;
    // The name is matched without regard to case, and the spelling given back is the one from the
    // file name bank.rsa.pfx, up to its first dot.
    facade->Get("CertByName", "BANK", &data, &length, &name);
    ASSERT_NE(data, nullptr);
    // The reported length is 1024 although the file has only 8 bytes, so it must not be taken as
    // the certificate's own length.
    EXPECT_EQ(length, 1024);
    EXPECT_EQ(std::memcmp(data, "\x30\x82\x01\x0a-key", 8), 0);
    EXPECT_STREQ(name, "bank");
    const BYTE* again = nullptr;
    facade->Get("CertByName", "bank", &again, &length, &name);
    // An equal address means that the second lookup returns the stored data and not a fresh copy,
    // so the caller does not own it.
    EXPECT_EQ(again, data);

    const BYTE* none = nullptr;
    facade->Get("CertByName", "other", &none, &length, &name);
    facade->Get("CertByName", static_cast<const char*>(nullptr), &none, &length, &name);
    // Neither an unknown name nor a null one yields data.
    EXPECT_EQ(none, nullptr);
}

TEST_F(TARpcUserTest, ClusterKeyFilesAreMadeOnceAndNeverReplaced) {
    ASSERT_TRUE(engine->SetClientClass("CT_INET", RTCLASS(taapi_test::TestClient)));
    // Key files are named after the cluster id alone. This one has content before the engine
    // looks, which is what protects it.
    std::ofstream(dir / "7") << "kept";
    // A folder standing where a key file belongs goes, and the file is made.
    std::filesystem::create_directories(dir / "2/inner");
    facade->Set("ClusterPKIKey", 0, 0, 0);
    std::string two = ReadFile(dir / "2");
    ASSERT_GT(two.size(), 20u);
    // The file starts with PKI and a zero byte, so the expected string needs its length of 4 to
    // keep that zero.
    EXPECT_EQ(two.substr(0, 4), std::string("PKI\0", 4));
    EXPECT_EQ(ReadFile(dir / "7"), "kept");  // not empty: skipped
    // With zeros as arguments the keys go into the per-cluster files, and the option's name is not
    // used as a file name.
    EXPECT_FALSE(std::filesystem::exists(dir / "ClusterPKIKey"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "2").c_str(), &info), 0);
    // Key files are made readable and writable by their owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The first file now has content as well, so both are left exactly as they were, even when
    // forced.
    facade->Set("ClusterPKIKey", 0, 0, 1);  // forced, but existing files stay
    EXPECT_EQ(ReadFile(dir / "2"), two);
    EXPECT_EQ(ReadFile(dir / "7"), "kept");
}

}  // namespace
