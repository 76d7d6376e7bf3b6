// The TC client model and client: user storage names, the storage map's open and close rules,
// serials, the machine-information text, version words, state bookkeeping, code-page checks of the
// cache storages, and the sandbox re-seal.
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/XMLProfile.h"
#include "tcapi/TcCacheStorage.h"
#include "tcapi/TcDict.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

using tc_test::TcModelTest;

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(';', start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

TEST(TcCliModelNames, UserStorageNameScramblesTheUid) {
    struct Case {
        std::string uid;
        const char* text;
    } cases[] = {
        {"ab", "9gA="},            // a ^ 0x97, then b ^ b
        {"a", "9g=="},             // a lone byte against 0x97
        {"", ""},
        {"la\x9e", "-_8A"},        // "+/8A" in standard letters: never a path separator
    };
    for (const Case& c : cases) EXPECT_EQ(CTcCliModel::ScrambleUid(c.uid.c_str()), c.text) << c.uid;
}

TEST_F(TcModelTest, StoragesOpenOnceAndTemporaryOnesGoWithTheirLastUser) {
    MakeModel();
    CTcCacheStorage* a = model->OpenEntryStorage(37, 7);
    ASSERT_NE(a, nullptr);
    a->SetInt(0, 1);
    model->CloseCacheStorage(a);
    CTcCacheStorage* b = model->OpenEntryStorage(37, 7);
    EXPECT_EQ(a, b);
    model->CloseCacheStorage(b);
    EXPECT_TRUE(std::filesystem::exists(dir / "work/TcApi_Cache/37-ENTRY-0007-2.TCS"));
    EXPECT_TRUE(model->HasCacheStorage("37-ENTRY-0007-2.TCS"));

    CTcCacheStorage* u1 = model->OpenUserStorage(37, 12, "ab");
    CTcCacheStorage* u2 = model->OpenUserStorage(37, 12, "ab");
    ASSERT_EQ(u1, u2);
    EXPECT_STREQ(u1->GetName(), "37-USER-12-9gA=-2.TCS");
    model->CloseCacheStorage(u2);
    EXPECT_TRUE(model->HasCacheStorage("37-USER-12-9gA=-2.TCS"));
    model->CloseCacheStorage(u1);
    EXPECT_FALSE(model->HasCacheStorage("37-USER-12-9gA=-2.TCS"));

    for (DWORD start : {0xFFFFFFFEu}) {
        model->SetSerialsForTesting(start, start);
        EXPECT_EQ(model->NextJobSerial(), 0xFFFFFFFFu);
        EXPECT_EQ(model->NextJobSerial(), 1u);
        EXPECT_EQ(model->NextRequestSerial(), 0xFFFFFFFFu);
        EXPECT_EQ(model->NextRequestSerial(), 1u);
    }
}

TEST_F(TcModelTest, WithoutWorkPathCachesStayInMemory) {
    MakeModel(false);
    EXPECT_FALSE(model->IsCacheEnabled());
    CTcCacheStorage* s = model->OpenBranchStorage(1, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->SetInt(4, 9));
    model->CloseCacheStorage(s);
    s = model->OpenBranchStorage(1, 2);
    EXPECT_EQ(s->GetInt(4, 0), 9);
    model->CloseCacheStorage(s);
    EXPECT_FALSE(std::filesystem::exists(dir / "work/TcApi_Cache"));
}

TEST_F(TcModelTest, ClientsComeAndGo) {
    MakeModel();
    CTcClient* c = model->CreateClient(0);
    EXPECT_EQ(model->ClientCount(), 1u);
    EXPECT_EQ(c->GetState(), TCSTATE_CREATED);
    model->ReleaseClient(c);
    EXPECT_EQ(model->ClientCount(), 0u);
}

TEST_F(TcModelTest, MachineInformationHasTwentyNineItemsWithOverrides) {
    MakeClient();
    const std::vector<std::string> plain = Split(client->GetMachineInfo(nullptr));
    ASSERT_EQ(plain.size(), 29u);
    EXPECT_EQ(plain[11], model->GetMachine().szMachineId);  // Guid
    EXPECT_EQ(plain[23], model->GetMachine().szDeviceId);   // DevGuid
    EXPECT_FALSE(plain[11].empty());

    client->SetMachineInfoItems(R"({"Ip":"10.1.2.3","DevModel":null,"ProxyAddress":"relay:1"})");
    std::vector<std::string> changed = Split(client->GetMachineInfo(nullptr));
    ASSERT_EQ(changed.size(), 29u);
    EXPECT_EQ(changed[7], "10.1.2.3");
    EXPECT_EQ(changed[21], "relay:1");
    for (size_t i = 0; i < 29; ++i)
        if (i != 7 && i != 21) EXPECT_EQ(changed[i], plain[i]) << i;

    client->SetMachineInfoItems("not json");
    EXPECT_EQ(Split(client->GetMachineInfo(nullptr)), plain);

    const std::string preset(2000, 'p');
    client->SetClientText(1, preset.c_str());
    EXPECT_EQ(client->GetMachineInfo(nullptr), std::string(1023, 'p'));
}

TEST_F(TcModelTest, VersionWordsFollowTheVersionText) {
    MakeClient();
    EXPECT_EQ(client->GetClientType(), 14);  // the model's default while the type is 0
    EXPECT_EQ(client->GetClientVersion(), 0x050C);
    EXPECT_EQ(client->GetClientBuild(), 0);
    EXPECT_EQ(client->GetCliType(), 12);
    EXPECT_EQ(client->GetCliSubType(), 0);
    struct Case {
        const char* text;
        WORD version, build;
    } cases[] = {{"6.3.12", 0x061E, 12}, {"6.30.12", 0x061E, 12}, {"6.03.12", 0x0603, 12}, {"7", 0x0700, 0}};
    for (const Case& c : cases) {
        client->SetClientType(40, c.text);
        EXPECT_EQ(client->GetClientVersion(), c.version) << c.text;
        EXPECT_EQ(client->GetClientBuild(), c.build) << c.text;
    }
    client->SetClientType(0, "6.3.12");
    EXPECT_EQ(client->GetClientVersion(), 0x050C);
    EXPECT_EQ(client->GetClientBuild(), 0);
}

TEST_F(TcModelTest, StateCountsRetriesAndGatesDueActions) {
    MakeClient();
    std::vector<std::pair<int, int>> changes;
    model->SetEventHook([&](CTcCliModel*, CTcClient*, int code, int64_t, uintptr_t a, uintptr_t b) {
        if (code == TCEVENT_CLIENT_STATE) changes.emplace_back(static_cast<int>(a), static_cast<int>(b));
    });
    const time_t now = 1000000;
    client->SetState(TCSTATE_RETRY_PENDING);
    client->SetState(TCSTATE_RETRY_PENDING);
    EXPECT_EQ(client->GetAttemptCount(), 1);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(client->IsActionDue(1, now));
    EXPECT_TRUE(client->IsActionDue(3, now));
    EXPECT_FALSE(client->IsActionDue(0, now));  // auto-reconnect is off
    client->MarkAttempt(now);
    EXPECT_FALSE(client->IsActionDue(1, now + 4));  // the 5 s retry interval
    EXPECT_TRUE(client->IsActionDue(1, now + 5));
    for (int i = 0; i < 2; ++i) {
        client->SetState(TCSTATE_CLOSED);
        client->SetState(TCSTATE_RETRY_PENDING);
    }
    EXPECT_EQ(client->GetAttemptCount(), 3);
    EXPECT_FALSE(client->IsActionDue(1, now + 60));  // the retry limit 3 is reached
    client->SetState(TCSTATE_LOGGED_IN);
    EXPECT_EQ(client->GetAttemptCount(), 0);
    client->SetState(TCSTATE_CLOSED);
    EXPECT_TRUE(client->IsActionDue(1, now + 60));

    EXPECT_FALSE(client->IsActionDue(4, now));
    client->SignalEvent();
    EXPECT_TRUE(client->IsActionDue(4, now));
    EXPECT_FALSE(client->IsActionDue(4, now));  // the signal is taken
    client->SetEnabled(FALSE);
    EXPECT_FALSE(client->IsActionDue(3, now));
}

TEST_F(TcModelTest, SecretsSurviveTheResealAndAreCutToTheBuffer) {
    MakeClient();
    client->SetLoginIdentity(8, "u1", "trade-pass", "comm-pass");
    client->Heartbeat(std::time(nullptr) + CTcClient::kResealSeconds, 0);
    char out[64];
    client->GetSecret(1, out, sizeof(out));
    EXPECT_STREQ(out, "trade-pass");
    client->GetSecret(0, out, sizeof(out));
    EXPECT_STREQ(out, "comm-pass");
    client->GetSecret(0, out, 5);
    EXPECT_STREQ(out, "comm");
    client->SetSecret1("new");
    client->GetSecret(1, out, sizeof(out));
    EXPECT_STREQ(out, "new");
    out[0] = 'x';
    client->GetSecret(1, out, 1);
    EXPECT_EQ(out[0], 0);
}

TEST_F(TcModelTest, CachedDictionariesNoticesAndConfigsFollowTheCodePages) {
    MakeClient();
    client->SetQsid(37, "qs");
    client->SetBranchId(5);
    const std::string dict = "dictionary bytes";
    client->SetEntryDict(0, dict.data(), static_cast<DWORD>(dict.size()));
    client->SetFuncDict(2, dict.data(), static_cast<DWORD>(dict.size()));
    client->SetFuncDict(4, dict.data(), static_cast<DWORD>(dict.size()));  // memory only
    EXPECT_FALSE(client->SetFuncDict(6, dict.data(), 1));
    client->SetBranchNotice(nullptr, 3, 4, "one", nullptr, "three");
    client->SetConfigs("[A]\r\nk=v\r\n", -1);

    // Same code pages: everything comes back from the storages.
    client->ReloadEntryDicts();
    client->LoadBranchCache();
    BYTE zero[16] = {};
    EXPECT_NE(std::memcmp(client->GetEntryDictMd5(0), zero, 16), 0);
    EXPECT_EQ(std::memcmp(client->GetEntryDictMd5(1), zero, 16), 0);
    EXPECT_EQ(client->GetFuncDictLength(2), dict.size());
    EXPECT_EQ(client->GetFuncDictLength(4), 0u);
    EXPECT_EQ(client->GetNoticeNumber(), 3);
    EXPECT_EQ(client->GetNoticeText(1), "");
    EXPECT_EQ(client->GetNoticeText(2), "three");
    EXPECT_NE(std::memcmp(client->GetConfigsMd5(), zero, 16), 0);

    // Other code pages: the storages are cleared and remember the new pages.
    client->SetCodePages(950, 936);
    client->ReloadEntryDicts();
    client->LoadBranchCache();
    EXPECT_EQ(std::memcmp(client->GetEntryDictMd5(0), zero, 16), 0);
    EXPECT_EQ(client->GetFuncDictLength(2), 0u);
    EXPECT_EQ(client->GetNoticeNumber(), 0);
    EXPECT_EQ(std::memcmp(client->GetConfigsMd5(), zero, 16), 0);
    CTcCacheStorage* entry = model->OpenEntryStorage(37, 5);
    EXPECT_EQ(entry->GetInt(224, 0), 950);
    EXPECT_FALSE(entry->Has(0));
    model->CloseCacheStorage(entry);
}

}  // namespace
