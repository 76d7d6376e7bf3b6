// The hub's start-up from the broker configuration and the cache (first and later starts, the
// version record, the site lists), the trade logouts that rebuild the session state, the traffic
// counters and the small session operations.

#include <gtest/gtest.h>
#include <unistd.h>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Encoding.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

// A broker file with the given version texts and version record, three trade and two quote sites.
std::string brokerFile(const std::string& fversion, const std::string& assversion, int hostUpdate) {
    // The raw string is closed at three points to splice in the version texts and the host-update
    // value. FindBestQuote is NO while AutoCheckFast is YES, so a test can tell which of the two
    // settings decided the quote list's flag.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<ProfileOfSystem><Classification>
  <ITEM QsId="88" Qsjc="VESK" Name="Vesk" FVersion=")" +
           fversion + R"(" AssVersion=")" + assversion + R"(" UpdateTag="20261212" FindBestTrade="YES" FindBestQuote="NO">
    <VersionParam VersionID="1" HostUpdate=")" +
           std::to_string(hostUpdate) + R"(" RiskUpdate="1"/>
    <HqParam AutoCheckFast="YES" HqRefreshSpan="7" SortRefreshSpan="9"/>
    <Network JobTimeout="31"/>
    <HqSites>
      <Site Name="q1" Ip="127.0.0.1" Port="27101"/>
      <Site Name="q2" Ip="127.0.0.1" Port="27102"/>
    </HqSites>
    <TradeSites>
      <Site Name="t1" Ip="127.0.0.1" Port="27111"/>
      <Site Name="t2" Ip="127.0.0.1" Port="27112"/>
      <Site Name="t3" Ip="127.0.0.1" Port="27113"/>
    </TradeSites>
    <ZxLinks Name="zx" Url="http://127.0.0.1:27180/veskzx/">
      <Link Name="notice" Url="http://127.0.0.1:27180/list.jsp?id=1"/>
    </ZxLinks>
  </ITEM>
</Classification></ProfileOfSystem>
)";
}

// Fixture for start-up against a private home directory and a shipped bundle. Tests start a hub,
// change the cache or the patch folder, drop the hub and start another, which then sees just what
// was left on disk.
class HubStartupTest : public ns::test::PlatformFixture {
protected:
    // The base comes first because it provides the temporary directory. The home directory is set
    // before a hub is started, so cache and patch files land inside the test's own folder.
    void SetUp() override {
        PlatformFixture::SetUp();
        model::setHomeDirectory(tempDir());
        ship(brokerFile("3", "14", 0));
    }
    void TearDown() override {
        // The hub goes before the home directory is cleared, so whatever it still does while
        // closing uses the test's folder. The directory is a process-wide setting and must not
        // leak into the next test.
        hub.reset();
        model::setHomeDirectory("");
        PlatformFixture::TearDown();
    }
    // Ships the broker text together with fixed reference files. The contract list is encoded as
    // GB18030, so reading its name back also tests the conversion.
    void ship(const std::string& broker) {
        makeBundle({{"rIvodu.xml", broker},
                    {"scinfo2.ini", "0,00,0"},
                    {"code2name.ini", ns::encode("IF,沪深300,CFFEX,,1,20261218", ns::Encoding::GB18030).value_or("")},
                    {"timecfg.ini", "SH#1,?,0930,1130,0,0,1300,1500"}});
    }
    // A new hub started as the shell starts it.
    std::shared_ptr<EGetData> start() {
        // Start-up works on local files alone, so no connection objects are passed. The order of
        // the two calls matters: InitHqInfo loads the quote parameters, and InitClientInfo then
        // completes the same object with the session part.
        auto h = EGetData::initWithComm(nullptr, nullptr);
        h->InitHqInfo();
        h->InitClientInfo();
        return h;
    }
    // The VESK folder comes from the Qsjc attribute of the broker file, so this path holds only
    // for hubs started with that configuration.
    std::string patched(const std::string& file) const {
        return tempDir() + "/Library/Caches/dazoved/VESK/T0002/iPadpatch/" + file;
    }
    static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

    std::shared_ptr<EGetData> hub;
};

TEST_F(HubStartupTest, FirstStartSeedsThePatchFolderAndDrawsSitesFromTheConfiguration) {
    hub = start();
    const auto& info = *hub->clientinfos;
    EXPECT_FALSE(info.m_bonlyinithqinfo);
    EXPECT_EQ(info.m_nQsbs, 88);
    // The number does not come from VersionID="1" in the file but from the two version texts: 3
    // and 14 fit 3 * 10 + 14 = 44, as 3 and 15 later give 45.
    EXPECT_EQ(info.versionParams->versionID, 44);
    EXPECT_EQ(info.versionParams->riskUpdate, 1);
    for (const char* file : {"rIvodu.xml", "scinfo2.ini", "code2name.ini", "timecfg.ini"})
        EXPECT_TRUE(exists(patched(file))) << file;
    ASSERT_TRUE(info.localjysites->tradesites);
    EXPECT_EQ(info.localjysites->tradesites->size(), 3u);
    // The starting site is drawn, so a test can check just the range: 0 to 2 for three trade
    // sites.
    EXPECT_GE(info.localjysites->nlastindex, 0);
    EXPECT_LT(info.localjysites->nlastindex, 3);
    EXPECT_TRUE(info.localjysites->bfindbest);
    ASSERT_TRUE(info.localhqsites->tradesites);
    EXPECT_EQ(info.localhqsites->tradesites->size(), 2u);
    EXPECT_LT(info.localhqsites->nlastindex, 2);
    // The quote parameters' fastest-site setting overrides the configuration's quote flag.
    ASSERT_TRUE(info.hqParams);
    EXPECT_TRUE(info.localhqsites->bfindbest);
    EXPECT_EQ(info.hqParams->nhqrefreshspan, 7);
    EXPECT_TRUE(info.dataLltjs);
    EXPECT_EQ(*info.zxLinks->mainlink->url, "http://127.0.0.1:27180/veskzx/");
    ASSERT_TRUE(info.zxLinks->linkItems);
    EXPECT_EQ(info.zxLinks->linkItems->size(), 1u);
    EXPECT_TRUE(info.logininfos);

    // Read back into fresh objects, to show that the values reached the cache and do not just sit
    // in memory.
    VersionParam saved;
    ASSERT_TRUE(info.caches->loadVersionParam(saved));
    EXPECT_EQ(saved.versionID, 44);
    TradeSiteInfo sites;
    ASSERT_TRUE(info.caches->loadLocalJySite(sites));
    // The drawn index is saved along with the list, so a later start goes on with the same site.
    EXPECT_EQ(sites.nlastindex, info.localjysites->nlastindex);
}

TEST_F(HubStartupTest, ReferenceListsComeFromTheSeededFilesThenFromTheCache) {
    hub = start();
    const auto& info = *hub->clientinfos;
    ASSERT_TRUE(info.scxxs->scmxs);
    ASSERT_EQ(info.scxxs->scmxs->size(), 1u);
    EXPECT_EQ(*info.scxxs->scmxs->front()->hyname, "沪深300");
    // DECISIONS B14: the security classes from the seeded class file.
    EXPECT_TRUE(info.scinfos->m_bHasSCStruc);
    // The reference taken above belongs to this hub's data, so the checks after the restart go
    // through the new hub instead.
    hub.reset();

    // Later the same day the saved copies serve, even without the files.
    ::unlink(patched("code2name.ini").c_str());
    ::unlink(patched("scinfo2.ini").c_str());
    hub = start();
    ASSERT_TRUE(hub->clientinfos->scxxs->scmxs);
    EXPECT_EQ(hub->clientinfos->scxxs->scmxs->size(), 1u);
    EXPECT_TRUE(hub->clientinfos->scinfos->m_bHasSCStruc);
}

TEST_F(HubStartupTest, SecondStartKeepsSavedListsAndDoesNotReseed) {
    hub = start();
    // The changed index is saved to the cache by hand; altering the object alone would be lost
    // when the hub is dropped.
    hub->clientinfos->localjysites->nlastindex = 2;
    hub->clientinfos->caches->SaveLocalJySite(hub->clientinfos->localjysites);
    // The marker text shows whether start-up writes over the file: had it been put in place again,
    // the XML would be back.
    ASSERT_TRUE(ns::atomicWrite(patched("rIvodu.xml"), "patched"));
    ::unlink(patched("code2name.ini").c_str());
    hub.reset();

    hub = start();
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 2);
    EXPECT_EQ(ns::readFile(patched("rIvodu.xml")).value_or(""), "patched");
    // The saved version matches, so nothing is put in place again, not even a missing file.
    EXPECT_FALSE(exists(patched("code2name.ini")));
}

TEST_F(HubStartupTest, NewConfigurationVersionReseeds) {
    hub = start();
    ::unlink(patched("timecfg.ini").c_str());
    // One file is deleted and another altered, to tell the two effects of a new version apart: the
    // missing file is put back, while the altered one keeps its content.
    ASSERT_TRUE(ns::atomicWrite(patched("scinfo2.ini"), "patched"));
    hub.reset();

    // A patch brings a broker file of a new version (the patched copy is the one read).
    ASSERT_TRUE(ns::atomicWrite(patched("rIvodu.xml"), brokerFile("3", "15", 0)));
    hub = start();
    // The version texts 3 and 15 give 45, which differs from the saved 44 and so sets off the
    // reseeding.
    EXPECT_EQ(hub->clientinfos->versionParams->versionID, 45);
    EXPECT_TRUE(exists(patched("timecfg.ini")));
    EXPECT_EQ(ns::readFile(patched("scinfo2.ini")).value_or(""), "patched") << "a patched file stays";
}

TEST_F(HubStartupTest, HostUpdateReplacesTheSavedSiteListsOnce) {
    hub = start();
    hub.reset();
    // A new configuration version asking for new host lists.
    ASSERT_TRUE(ns::atomicWrite(patched("rIvodu.xml"), brokerFile("3", "16", 1)));
    hub = start();
    auto& info = *hub->clientinfos;
    EXPECT_EQ(info.versionParams->hostUpdate, 1);
    // The user's saved lists survive the start-up itself ...
    info.localjysites->tradesites->front()->sname = "mine";
    info.caches->SaveLocalJySite(info.localjysites);
    hub->checkVersionPara();
    // ... and are replaced once by checkVersionPara.
    EXPECT_EQ(*info.localjysites->tradesites->front()->sname, "t1");
    // Clearing the request is what makes the replacement happen once; left at 1, the next check
    // would overwrite the user's list again.
    EXPECT_EQ(info.versionParams->hostUpdate, 0);
    info.localjysites->tradesites->front()->sname = "mine again";
    info.caches->SaveLocalJySite(info.localjysites);
    hub.reset();

    hub = start();
    hub->checkVersionPara();
    // The configuration on disk still says 1, but its version is unchanged, so the saved record
    // with 0 counts and the check leaves the list alone.
    EXPECT_EQ(hub->clientinfos->versionParams->hostUpdate, 0);
    EXPECT_EQ(*hub->clientinfos->localjysites->tradesites->front()->sname, "mine again");
}

TEST_F(HubStartupTest, InitClientInfoCompletesOnce) {
    hub = EGetData::initWithComm(nullptr, nullptr);
    hub->InitHqInfo();
    // After the first stage the object is marked as holding quote data only and has no login
    // record yet. InitClientInfo fills in the rest.
    EXPECT_TRUE(hub->clientinfos->m_bonlyinithqinfo);
    EXPECT_FALSE(hub->clientinfos->logininfos);
    hub->InitClientInfo();
    // The pointers are kept, not the contents, so a second call that rebuilt equal objects would
    // still be noticed.
    auto first = hub->clientinfos->logininfos;
    auto sites = hub->clientinfos->localjysites->tradesites;
    hub->InitClientInfo();
    EXPECT_EQ(hub->clientinfos->logininfos, first);
    EXPECT_EQ(hub->clientinfos->localjysites->tradesites, sites);
    auto same = hub->clientinfos;
    hub->InitHqInfo();
    EXPECT_EQ(hub->clientinfos, same);
}

TEST_F(HubStartupTest, SavedLoginFillsAnEmptyMultiAccountList) {
    hub = start();
    auto login = std::make_shared<LoginInfo>();
    login->m_rawzjzh = "880012345";
    hub->clientinfos->caches->SaveLoginInfo(login);
    // The list exists but has no entries, so it is this empty state that start-up has to fill from
    // the single saved login.
    auto empty = std::make_shared<MultizhLogininfo>();
    empty->zhinfos = makeList<LoginInfo>();
    hub->clientinfos->caches->SaveMultiloginInfo(empty);
    hub.reset();

    hub = start();
    const auto& list = hub->clientinfos->multilogininfos->zhinfos;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(*list->front()->m_rawzjzh, "880012345");
    // Compares addresses: with a shared object, a later change to the current login would also
    // alter the account list.
    EXPECT_NE(list->front(), hub->clientinfos->logininfos) << "a copy, not the record itself";
}

TEST_F(HubStartupTest, WithoutABrokerConfigurationTheCacheUsesQor) {
    ::unlink((makeBundle({}) + "/rIvodu.xml").c_str());
    hub = start();
    EXPECT_EQ(hub->clientinfos->m_nQsbs, 0);
    EXPECT_EQ(*hub->clientinfos->caches->m_qsjc, "QOR");
    EXPECT_FALSE(hub->clientinfos->localjysites->tradesites);
    EXPECT_FALSE(hub->clientinfos->hqParams);
    // Even without a broker the text keeps its separators, so the fields stay at their places and
    // are merely empty.
    EXPECT_EQ(hub->GetMachinInfo().substr(0, 4), "1;;;");
}

TEST_F(HubStartupTest, InitClientInfoAloneBuildsAWholeObjectWithoutQuoteParameters) {
    hub = EGetData::initWithComm(nullptr, nullptr);
    // Skips InitHqInfo on purpose: the second stage has to create the object itself and read the
    // broker and its sites.
    hub->InitClientInfo();
    ASSERT_TRUE(hub->clientinfos);
    EXPECT_EQ(hub->clientinfos->m_nQsbs, 88);
    EXPECT_EQ(hub->clientinfos->localjysites->tradesites->size(), 3u);
    EXPECT_EQ(hub->clientinfos->localhqsites->tradesites->size(), 2u);
    // D20: the quote parameters stay unloaded, so the fastest-site setting reads NO.
    EXPECT_FALSE(hub->clientinfos->hqParams);
    EXPECT_FALSE(hub->clientinfos->localhqsites->bfindbest);
}

TEST_F(HubStartupTest, LogoutRebuildsTheSessionAndClearsTheLoginInput) {
    hub = start();
    auto login = std::make_shared<LoginInfo>();
    login->m_rawzjzh = "880012345";
    hub->clientinfos->logininfos = login;
    hub->multizhlogin->AddLoginZh(*login, SecretBytes("\x01\x02"), SecretBytes(), 0);
    hub->inputSave->accout = "880012345";
    hub->inputSave->sessionID = 77;
    // The length is passed beside the bytes, so the password does not depend on a closing NUL.
    hub->inputSave->setjyPassword(reinterpret_cast<const uint8_t*>("xx"), 2);
    hub->tradeLoginFlag = true;
    // Holding the old object keeps its address in use, so the comparison after the logout cannot
    // be misled by a new object at the same place.
    auto before = hub->clientinfos;

    hub->logoutTrade2();
    // The session object is replaced, not emptied, so pointers to it from before the logout show
    // old data and have to be fetched again.
    EXPECT_NE(hub->clientinfos, before);
    EXPECT_FALSE(hub->clientinfos->m_bonlyinithqinfo);
    EXPECT_EQ(hub->multizhlogin->multizhnum(), 1) << "logoutTrade2 keeps the account";
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(*hub->inputSave->accout, "");
    EXPECT_EQ(hub->inputSave->sessionID, 0u);
    EXPECT_TRUE(hub->inputSave->password.empty());

    // The first logout put a new session object in place, so the login is set on it again to name
    // the account logoutTrade has to remove.
    hub->clientinfos->logininfos = login;
    hub->logoutTrade();
    EXPECT_EQ(hub->multizhlogin->multizhnum(), 0) << "logoutTrade removes it";
}

TEST_F(HubStartupTest, TrafficCountersSurviveBetweenRuns) {
    hub = start();
    // The order is sent, received, sent over 3G, received over 3G, as the four checks below show.
    hub->setTraffic(10, 20, 30, 40);
    hub->saveDataLLTJ();
    hub.reset();
    hub = start();
    // A new hub starts at zero; the saved values come in only through readDataLLTJ.
    EXPECT_EQ(hub->dataRec(), 0);
    hub->readDataLLTJ();
    EXPECT_EQ(hub->dataSend(), 10);
    EXPECT_EQ(hub->dataRec(), 20);
    EXPECT_EQ(hub->dataSend_3G(), 30);
    EXPECT_EQ(hub->dataRec_3G(), 40);
}

TEST(HubSmallOperations, WeakPasswords) {
    // The weak texts here either have fewer than six characters, such as 13579, or open with three
    // equal or consecutive ones, rising or falling: 111957, abcxyz, 321000. In acb123 the run
    // comes at the end, and it passes.
    const std::pair<const char*, bool> cases[] = {
        {"abcde", true},    {"13579", true},   {"111957", true}, {"abcxyz", true}, {"321000", true},
        {"cba999", true},   {"135790", false}, {"a1b2c3", false}, {"acb123", false}, {"", true},
    };
    for (const auto& [text, weak] : cases) EXPECT_EQ(EGetData::IsWeakPassword(text), weak) << text;
    // A null text counts as weak, like the empty one, so a caller needs no check of its own.
    EXPECT_TRUE(EGetData::IsWeakPassword(nullptr));
}

TEST(HubSmallOperations, ColoursAndCurrencyWords) {
    // The colour parts are scaled from 0..255 to 0..1, so 255 becomes 1, but alpha is taken as it
    // stands: 1 stays 1, and 255 stays 255 below. A negative part gives the clear colour.
    EXPECT_EQ(EGetData::GetUIColor({255, 0, 0, 1}), ui::Color(1, 0, 0, 1));
    EXPECT_EQ(EGetData::GetUIColor({-1, 10, 10, 1}), ui::Color::clear());
    EXPECT_EQ(EGetData::GetUIColor({0, 0, 255, 255}).alpha(), 255);
    // Two names are shortened or changed to the unit used with amounts; names without such a unit
    // come back unchanged.
    EXPECT_EQ(EGetData::GetBzDesc("人民币"), "元");
    EXPECT_EQ(EGetData::GetBzDesc("美元"), "美元");
    EXPECT_EQ(EGetData::GetBzDesc("港币"), "港元");
    EXPECT_EQ(EGetData::GetBzDesc("欧元"), "欧元");
}

TEST_F(HubStartupTest, DefaultShareholderOfTheLoginInput) {
    hub = start();
    // The preset value shows that a missing shareholder list leaves the input untouched instead of
    // clearing it.
    hub->inputSave->gddm = "keep";
    hub->setInputSaveInfo();
    EXPECT_EQ(*hub->inputSave->gddm, "keep") << "no shareholder codes: nothing changes";
    auto row = std::make_shared<GdmxInfo>();
    row->wttype = 1;
    row->gddm = "A123456789";
    hub->clientinfos->gdinfos->gddms = makeList<GdmxInfo>();
    hub->clientinfos->gdinfos->gddms->push_back(row);
    hub->setInputSaveInfo();
    // Type and code are taken from the same row, so the pair stays consistent: wttype 1 becomes
    // the account type.
    EXPECT_EQ(hub->inputSave->accoutType, 1);
    EXPECT_EQ(*hub->inputSave->gddm, "A123456789");
}

}  // namespace
