// The TC client model and client: user storage names, the storage map's open and close rules,
// serials, the machine-information text, version words, state bookkeeping, code-page checks of the
// cache storages, and the sandbox re-seal.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "formats/XMLProfile.h"
#include "platform/sys/Settings.h"
#include "tcapi/TcCacheStorage.h"
#include "tcapi/TcDict.h"
#include "tests/formats/IXTestUtil.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

using tc_test::TcModelTest;

// Empty pieces are kept and the text after the last semicolon is added too, so n separators give n
// + 1 parts: "a;;b" gives "a", "" and "b", and an empty text gives one empty part. The
// machine-information checks rely on this, because they address items by position.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(';', start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The first byte is XORed with 0x97 and, in these cases, the later ones with the uid's last byte;
// the result is written in Base64 with "-" and "_" in place of "+" and "/". For "la\x9e" that is
// 6C^97 = FB, 61^9E = FF and 9E^9E = 00, which encodes to "-_8A". The padding stays in the text,
// and an empty uid gives an empty text.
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

// An entry storage stays in the model's map after its last close, whereas a user storage leaves
// the map when as many closes as opens have been made. The second half of the test runs the two
// serial counters over their 32-bit end.
TEST_F(TcModelTest, StoragesOpenOnceAndTemporaryOnesGoWithTheirLastUser) {
    MakeModel();
    CTcCacheStorage* a = model->OpenEntryStorage(37, 7);
    ASSERT_NE(a, nullptr);
    a->SetInt(0, 1);
    model->CloseCacheStorage(a);
    // Reopening the same pair of numbers must find the object that the map still holds, hence the
    // comparison of pointers and not of contents.
    CTcCacheStorage* b = model->OpenEntryStorage(37, 7);
    EXPECT_EQ(a, b);
    model->CloseCacheStorage(b);
    EXPECT_TRUE(std::filesystem::exists(dir / "work/TcApi_Cache/37-ENTRY-0007-2.TCS"));
    EXPECT_TRUE(model->HasCacheStorage("37-ENTRY-0007-2.TCS"));

    // Both opens return one shared object, so the first close below must leave it in the map and
    // only the second may remove it.
    CTcCacheStorage* u1 = model->OpenUserStorage(37, 12, "ab");
    CTcCacheStorage* u2 = model->OpenUserStorage(37, 12, "ab");
    ASSERT_EQ(u1, u2);
    EXPECT_STREQ(u1->GetName(), "37-USER-12-9gA=-2.TCS");
    model->CloseCacheStorage(u2);
    EXPECT_TRUE(model->HasCacheStorage("37-USER-12-9gA=-2.TCS"));
    model->CloseCacheStorage(u1);
    EXPECT_FALSE(model->HasCacheStorage("37-USER-12-9gA=-2.TCS"));

    // The counter steps from 0xFFFFFFFE to 0xFFFFFFFF and then to 1, skipping 0, so no serial
    // handed out across the wrap is 0. Jobs and requests count separately: using up the job
    // serials does not move the request serials.
    for (DWORD start : {0xFFFFFFFEu}) {
        model->SetSerialsForTesting(start, start);
        EXPECT_EQ(model->NextJobSerial(), 0xFFFFFFFFu);
        EXPECT_EQ(model->NextJobSerial(), 1u);
        EXPECT_EQ(model->NextRequestSerial(), 0xFFFFFFFFu);
        EXPECT_EQ(model->NextRequestSerial(), 1u);
    }
}

// With caching off a storage still opens and takes values, and the model keeps it between close
// and reopen. The 9 read back can only come from memory, since the cache folder is not created.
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

// The model counts the clients it has made, and releasing one through the model takes it off that
// count at once. The pointer must not be used after the release.
TEST_F(TcModelTest, ClientsComeAndGo) {
    MakeModel();
    CTcClient* c = model->CreateClient(0);
    EXPECT_EQ(model->ClientCount(), 1u);
    EXPECT_EQ(c->GetState(), TCSTATE_CREATED);
    model->ReleaseClient(c);
    EXPECT_EQ(model->ClientCount(), 0u);
}

// A later model gets the same identifier as long as the key setting is unchanged. Under another
// key the stored one is not accepted, and the model comes up with a different, non-empty
// identifier instead of failing.
TEST_F(TcModelTest, MachineIdentifierReadsBackOnlyUnderTheKeyItsSettingNames) {
    // The previous model is released before the fixture's pointer is replaced, so each call reads
    // the identifier as a freshly built model sees it.
    auto machineIdOfANewModel = [this] {
        if (model) model->Release();
        MakeModel();
        return std::string(model->GetMachine().szMachineId);
    };
    const std::string first = machineIdOfANewModel();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(machineIdOfANewModel(), first);

    auto& settings = sys::Settings::shared();
    // The key is copied out before it is overwritten. The settings object is shared by the whole
    // process, so the old value is put back ahead of the expectations; otherwise later tests would
    // run under the changed key.
    const std::string key(settings.secret("Tokens.tc_machine_id_key").reveal());
    settings.set("Tokens.tc_machine_id_key", "another machine key");
    const std::string other = machineIdOfANewModel();
    settings.set("Tokens.tc_machine_id_key", key);
    EXPECT_FALSE(other.empty());
    EXPECT_NE(other, first);
}

TEST_F(TcModelTest, MachineInformationHasTwentyNineItemsWithOverrides) {
    MakeClient();
    const std::vector<std::string> plain = Split(client->GetMachineInfo(nullptr));
    ASSERT_EQ(plain.size(), 29u);
    EXPECT_EQ(plain[11], model->GetMachine().szMachineId);  // Guid
    EXPECT_EQ(plain[23], model->GetMachine().szDeviceId);   // DevGuid
    EXPECT_FALSE(plain[11].empty());
    EXPECT_EQ(plain[26], "test_tcapi");  // AMWTagInfo: the program's file name

    // The program's name goes out in code page 54936, as GBK bytes for these characters.
    EXPECT_EQ(CTcClient::ProgramTag("/opt/\xE4\xBA\xA4\xE6\x98\x93/\xE5\xAE\xA2\xE6\x88\xB7.bin"),
              ixtest::Gbk("\xE5\xAE\xA2\xE6\x88\xB7.bin"));
    EXPECT_EQ(CTcClient::ProgramTag("/usr/bin/qor-client"), "qor-client");

    // Ip lands in item 7 and ProxyAddress in item 21. The null for DevModel counts as no override:
    // the loop below finds each of the other 27 items equal to its plain value.
    client->SetMachineInfoItems(R"({"Ip":"10.1.2.3","DevModel":null,"ProxyAddress":"relay:1"})");
    std::vector<std::string> changed = Split(client->GetMachineInfo(nullptr));
    ASSERT_EQ(changed.size(), 29u);
    EXPECT_EQ(changed[7], "10.1.2.3");
    EXPECT_EQ(changed[21], "relay:1");
    for (size_t i = 0; i < 29; ++i)
        if (i != 7 && i != 21) {
            EXPECT_EQ(changed[i], plain[i]) << i;
        }

    // Text that does not parse also discards the overrides set before it, so the result equals the
    // plain list again and not the changed one.
    client->SetMachineInfoItems("not json");
    EXPECT_EQ(Split(client->GetMachineInfo(nullptr)), plain);

    // A preset text takes the place of the whole assembled list, and 2000 characters come back cut
    // to 1023.
    const std::string preset(2000, 'p');
    client->SetClientText(1, preset.c_str());
    EXPECT_EQ(client->GetMachineInfo(nullptr), std::string(1023, 'p'));
}

// The version word holds the major number in its high byte and the minor number in its low byte,
// and the third part of the text becomes the build. A single minor digit counts as tens: "6.3" and
// "6.30" both give 0x061E (6 and 30), while "6.03" gives 0x0603. Missing parts are 0.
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
    // With client type 0 the version text is ignored and the model's defaults apply again, here
    // 0x050C (5 and 12) with build 0, although a type and version had been set before.
    client->SetClientType(0, "6.3.12");
    EXPECT_EQ(client->GetClientVersion(), 0x050C);
    EXPECT_EQ(client->GetClientBuild(), 0);
}

// An attempt is counted on entering the retry state, not on each call that sets it. The count
// together with the time of the last attempt decides whether action 1 is due; logging in clears
// the count.
TEST_F(TcModelTest, StateCountsRetriesAndGatesDueActions) {
    MakeClient();
    std::vector<std::pair<int, int>> changes;
    model->SetEventHook([&](CTcCliModel*, CTcClient*, int code, int64_t, uintptr_t a, uintptr_t b) {
        if (code == TCEVENT_CLIENT_STATE) changes.emplace_back(static_cast<int>(a), static_cast<int>(b));
    });
    const time_t now = 1000000;
    // The second call sets the state the client is already in, so it raises no event and adds no
    // attempt: one change and one attempt are expected after both.
    client->SetState(TCSTATE_RETRY_PENDING);
    client->SetState(TCSTATE_RETRY_PENDING);
    EXPECT_EQ(client->GetAttemptCount(), 1);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(client->IsActionDue(1, now));
    EXPECT_TRUE(client->IsActionDue(3, now));
    EXPECT_FALSE(client->IsActionDue(0, now));  // auto-reconnect is off
    // The interval runs from this mark and its end is included: at 4 seconds the action is held
    // back, at 5 it is due.
    client->MarkAttempt(now);
    EXPECT_FALSE(client->IsActionDue(1, now + 4));  // the 5 s retry interval
    EXPECT_TRUE(client->IsActionDue(1, now + 5));
    // Leaving for the closed state and coming back makes each round a real change, which lifts the
    // count from 1 to 3.
    for (int i = 0; i < 2; ++i) {
        client->SetState(TCSTATE_CLOSED);
        client->SetState(TCSTATE_RETRY_PENDING);
    }
    EXPECT_EQ(client->GetAttemptCount(), 3);
    EXPECT_FALSE(client->IsActionDue(1, now + 60));  // the retry limit 3 is reached
    client->SetState(TCSTATE_LOGGED_IN);
    EXPECT_EQ(client->GetAttemptCount(), 0);
    // Closing does not count as an attempt, so after the reset by the login the limit no longer
    // blocks action 1.
    client->SetState(TCSTATE_CLOSED);
    EXPECT_TRUE(client->IsActionDue(1, now + 60));

    EXPECT_FALSE(client->IsActionDue(4, now));
    // Asking about action 4 consumes the signal, so the query changes state: one signal yields one
    // positive answer, and a caller that drops that answer loses it.
    client->SignalEvent();
    EXPECT_TRUE(client->IsActionDue(4, now));
    EXPECT_FALSE(client->IsActionDue(4, now));  // the signal is taken
    client->SetEnabled(FALSE);
    EXPECT_FALSE(client->IsActionDue(3, now));
}

// Of the two passwords, the third argument is read back as secret 1 and the fourth as secret 0.
// The heartbeat is given a time one re-seal period ahead, so the test does not have to wait for
// it.
TEST_F(TcModelTest, SecretsSurviveTheResealAndAreCutToTheBuffer) {
    MakeClient();
    client->SetLoginIdentity(8, "u1", "trade-pass", "comm-pass");
    client->Heartbeat(std::time(nullptr) + CTcClient::kResealSeconds, 0);
    char out[64];
    client->GetSecret(1, out, sizeof(out));
    EXPECT_STREQ(out, "trade-pass");
    client->GetSecret(0, out, sizeof(out));
    EXPECT_STREQ(out, "comm-pass");
    // The size includes the terminator: 5 bytes hold "comm" and the closing zero.
    client->GetSecret(0, out, 5);
    EXPECT_STREQ(out, "comm");
    client->SetSecret1("new");
    client->GetSecret(1, out, sizeof(out));
    EXPECT_STREQ(out, "new");
    // The marker makes the next write visible: with room for one byte the call must still store
    // the terminator, and without the marker an untouched buffer could not be told from a cleared
    // one by design of this check.
    out[0] = 'x';
    client->GetSecret(1, out, 1);
    EXPECT_EQ(out[0], 0);
}

// The setters fill both the client and its cache storages, so the reload calls show what was
// really stored. Function dictionary 4 is lost on a reload, index 6 is refused, and a change of
// code pages empties the storages on the next reload.
TEST_F(TcModelTest, CachedDictionariesNoticesAndConfigsFollowTheCodePages) {
    MakeClient();
    client->SetQsid(37, "qs");
    client->SetBranchId(5);
    const std::string dict = "dictionary bytes";
    client->SetEntryDict(0, dict.data(), static_cast<DWORD>(dict.size()));
    client->SetFuncDict(2, dict.data(), static_cast<DWORD>(dict.size()));
    client->SetFuncDict(4, dict.data(), static_cast<DWORD>(dict.size()));  // memory only
    EXPECT_FALSE(client->SetFuncDict(6, dict.data(), 1));
    // Notice texts are indexed from 0, and the null in the middle reads back as an empty text
    // without shifting the third one.
    client->SetBranchNotice(nullptr, 3, 4, "one", nullptr, "three");
    client->SetConfigs("[A]\r\nk=v\r\n", -1);

    // Same code pages: everything comes back from the storages.
    client->ReloadEntryDicts();
    client->LoadBranchCache();
    // An all-zero digest means that no dictionary or configuration is present: entry slot 0 was
    // filled above, while slot 1 never was.
    BYTE zero[16] = {};
    EXPECT_NE(std::memcmp(client->GetEntryDictMd5(0).data(), zero, 16), 0);
    EXPECT_EQ(std::memcmp(client->GetEntryDictMd5(1).data(), zero, 16), 0);
    EXPECT_EQ(client->GetFuncDictLength(2), dict.size());
    EXPECT_EQ(client->GetFuncDictLength(4), 0u);
    EXPECT_EQ(client->GetNoticeNumber(), 3);
    EXPECT_EQ(client->GetNoticeText(1), "");
    EXPECT_EQ(client->GetNoticeText(2), "three");
    EXPECT_NE(std::memcmp(client->GetConfigsMd5().data(), zero, 16), 0);

    // Other code pages: the storages are cleared and remember the new pages.
    client->SetCodePages(950, 936);
    client->ReloadEntryDicts();
    client->LoadBranchCache();
    EXPECT_EQ(std::memcmp(client->GetEntryDictMd5(0).data(), zero, 16), 0);
    EXPECT_EQ(client->GetFuncDictLength(2), 0u);
    EXPECT_EQ(client->GetNoticeNumber(), 0);
    EXPECT_EQ(std::memcmp(client->GetConfigsMd5().data(), zero, 16), 0);
    // Opening the storage directly, by the same qsid 37 and branch 5, shows that the stored copy
    // changed and not just the client's: item 224 holds the first of the new code pages and the
    // dictionary in item 0 is gone.
    CTcCacheStorage* entry = model->OpenEntryStorage(37, 5);
    EXPECT_EQ(entry->GetInt(224, 0), 950);
    EXPECT_FALSE(entry->Has(0));
    model->CloseCacheStorage(entry);
}

// Job bodies replace dictionaries and summary texts on the IO threads while a session reads them:
// a reader always gets a whole text and a dictionary that stays alive while it holds it.
TEST_F(TcModelTest, DictionariesAndTextsStayWholeWhileJobsReplaceThem) {
    MakeModel(false);
    MakeClient();
    const std::string a = "dictionary a", b = "another dictionary b";
    std::atomic<bool> stop{false};
    // The writer alternates two dictionaries and two names of different lengths, so a reader that
    // caught a half-made replacement would see a text matching neither.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            const std::string& d = i % 2 ? a : b;
            client->SetFuncDict(4, d.data(), static_cast<DWORD>(d.size()));
            client->SetBranchName(i % 2 ? "short" : "a much longer branch name");
        }
    });
    for (int i = 0; i < 3000; ++i) {
        // The getter hands over a reference of its own. The extra AddRef is matched by the first
        // Release, and the second Release gives back the getter's reference; dropping it would
        // leak a dictionary per round.
        CTcDict* dict = client->GetFuncDict(4);
        ASSERT_NE(dict, nullptr);
        dict->AddRef();
        dict->Release();
        dict->Release();
        // An empty name is allowed because the reader may get here before the writer has set the
        // first one.
        const std::string name = client->GetBranchName();
        ASSERT_TRUE(name.empty() || name == "short" || name == "a much longer branch name") << name;
    }
    // The flag has to be set before the join, since the writer's loop has no other end.
    stop = true;
    writer.join();
}

// The first data row supplies the summary, and later rows become SubUID entries of the profile. A
// structure without the summary columns falls back to the comma-separated branch, uid, name and
// Ymt text in the header row.
TEST_F(TcModelTest, LoginAnswerFillsTheSummaryAndTheProfile) {
    MakeClient();
    client->SetQsid(37, "qs");
    CIXDict dict;
    ixtest::DictBuilder b;
    const std::vector<unsigned> fields = {1212, 120, 122, 125, 149, 7};
    std::vector<IXFIELDINFO> infos;
    for (unsigned f : fields) infos.push_back(ixtest::Info(static_cast<WORD>(f), ("f" + std::to_string(f)).c_str()));
    b.U16(4).Infos(infos).U16(2).Structure(101, fields, true).Structure(99, {7}, true);
    ASSERT_TRUE(dict.ImportFromBuf(b.bytes.data(), static_cast<DWORD>(b.bytes.size()), 0));
    // The header's second item carries 9,U0,N0,Y0, but the first data row overrides the branch,
    // uid and name with 88, U1 and Name1. Only Y0 survives, as no column supplies it. The last row
    // leaves branch and name empty to exercise their defaults.
    std::string text = "0|9,U0,N0,Y0|2|||\r\n88|U1|Name1|0|welcome|x1|\r\n|U2||||x2|\r\n";
    CIXCommon ix(&dict);
    ASSERT_TRUE(ix.CreateStructToNodeRead(101, text.data(), static_cast<DWORD>(text.size())));
    client->OnLoginAnswer(&ix);
    EXPECT_EQ(client->GetSummaryBranch(), 88u);
    EXPECT_EQ(client->GetSummaryUid(), "U1");
    EXPECT_EQ(client->GetSummaryName(), "Name1");
    EXPECT_EQ(client->GetSummaryYmt(), "Y0");  // from the message's summary text
    EXPECT_EQ(client->GetSummaryUidType(), 0);
    EXPECT_EQ(client->GetLoginMessage(), "welcome");

    char value[64];
    CXMLProfile& profile = client->GetProfile();
    profile.GetSection("Summary").GetString("UID", value, sizeof(value), "");
    EXPECT_STREQ(value, "U1");
    profile.GetSection("UID").GetString("F7", value, sizeof(value), "");
    EXPECT_STREQ(value, "x1");
    CXMLProfileSection sub = profile.GetSection("SubUIDs").GetSubSection("SubUID");
    sub.GetString("UID", value, sizeof(value), "");
    EXPECT_STREQ(value, "U2");
    sub.GetString("Branch", value, sizeof(value), "");
    EXPECT_STREQ(value, "88");  // the summary branch when the row has none
    // An empty name is filled from the summary in the same way as the branch.
    sub.GetString("UName", value, sizeof(value), "");
    EXPECT_STREQ(value, "Name1");
    // The user's storage was made and, being temporary, went again.
    EXPECT_FALSE(model->HasCacheStorage(("37-USER-88-" + CTcCliModel::ScrambleUid("U1") + "-2.TCS").c_str()));

    // Another structure: the summary comes from the cookies and the message item.
    std::string other = "0|hello|1|7,U7,N7,Y7||\r\nz|\r\n";
    CIXCommon plain(&dict);
    ASSERT_TRUE(plain.CreateStructToNodeRead(99, other.data(), static_cast<DWORD>(other.size())));
    client->OnLoginAnswer(&plain);
    EXPECT_EQ(client->GetSummaryBranch(), 7u);
    EXPECT_EQ(client->GetSummaryUid(), "U7");
    // Structure 99 has no column for the uid type, so it reads 255, which keeps it apart from the
    // real value 0 of the first answer.
    EXPECT_EQ(client->GetSummaryUidType(), 255);
    EXPECT_EQ(client->GetLoginMessage(), "hello");
}

}  // namespace

namespace {

// The tunnel text depends on site, mode and, without a site name, the gateway flag; the cipher
// flag changes only the security text. In mode 3 without the gateway flag the cipher follows a bar
// as QORSSL or CLEAR; with the flag, QORSSL is appended after a comma or left out. A named site in
// mode 2 gives TRANS and then the cipher state. A null site name is treated like an empty one.
TEST(TcClientProfile, ChannelTextsBySiteModeAndCipher) {
    struct Case {
        const char* tunnel;
        int mode;
        bool gateway, cipher;
        const char* tunnelInfo;
        const char* securityInfo;
    } cases[] = {
        {"gw1", 3, false, true, "gw1(QORGW,GMSSL+)", "GMSSL+|QORSSL"},
        {"gw1", 3, false, false, "gw1(QORGW,GMSSL+)", "GMSSL+|CLEAR"},
        {"gw1", 3, true, true, "gw1(QORGW,GMSSL+)", "TRANS|GMSSL+,QORSSL"},
        {"gw1", 3, true, false, "gw1(QORGW,GMSSL+)", "TRANS|GMSSL+"},
        {"gw1", 2, true, true, "gw1(QORGW,QORSSL)", "TRANS|QORSSL"},
        {"gw1", 2, false, false, "gw1(QORGW,QORSSL)", "TRANS|CLEAR"},
        {"", 3, false, true, "REDIRECT(STDGW,GMSSL)", "GMSSL|QORSSL"},
        {"", 3, false, false, "REDIRECT(STDGW,GMSSL)", "GMSSL|CLEAR"},
        {"", 3, true, true, "DIRECT(GMSSL+)", "GMSSL+,QORSSL"},
        {"", 3, true, false, "DIRECT(GMSSL+)", "GMSSL+"},
        {"", 2, false, true, "DIRECT(QORSSL)", "QORSSL"},
        {nullptr, 0, true, false, "DIRECT(QORSSL)", "CLEAR"},
    };
    for (const Case& c : cases) {
        std::string tunnel, security;
        CTcClient::ChannelTexts(c.tunnel, c.mode, c.gateway, c.cipher, &tunnel, &security);
        EXPECT_EQ(tunnel, c.tunnelInfo) << (c.tunnel ? c.tunnel : "null") << c.mode << c.gateway << c.cipher;
        EXPECT_EQ(security, c.securityInfo) << (c.tunnel ? c.tunnel : "null") << c.mode << c.gateway << c.cipher;
    }
}

}  // namespace
