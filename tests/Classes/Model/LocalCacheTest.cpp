// The keyed-archive cache: folders and file names, save-date rules, copy, into and day-bound
// loads, the fund containers, deletes and bad files.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "Classes/Model/Tables/ZxLinkInfo.h"
#include "Classes/Model/localCache.h"
#include "ModelTestSupport.h"
#include "platform/sys/PersonalFiles.h"

namespace {

using modeltest::kMarch2Local;
using modeltest::ModelTest;

// Drives localCache through saves and loads in a temporary home and checks both the objects that
// come back and the files on disk. A cache opens in stages: initmainInfo gives the main file,
// initloginInfo the broker's paths, and initWithtoken the paths that carry the account token. Most
// tests start from brokerCache, which runs all three, then save one object and load into another
// to show that the data came from the file. The virtual clock is moved between save and load to
// test stamps and day limits.
class LocalCacheTest : public ModelTest {
protected:
    // An empty token leaves out the account stage, so only the main and broker stages are run.
    std::shared_ptr<localCache> brokerCache(const std::string& qsjc = "QOR", const std::string& token = "12345") {
        auto cache = localCache::initmainInfo();
        cache->initloginInfo(qsjc);
        if (!token.empty()) cache->initWithtoken(token);
        return cache;
    }
    // Rows are coded A0, A1 and so on, and tests tell lists apart by their length. m_gdcount is
    // not set here, so a test can see it being filled in by a load.
    static std::shared_ptr<GdInfo> shareholders(int n) {
        auto info = std::make_shared<GdInfo>();
        info->gddms = makeList<GdmxInfo>();
        for (int i = 0; i < n; ++i) {
            auto row = std::make_shared<GdmxInfo>();
            row->gddm = "A" + std::to_string(i);
            info->gddms->push_back(row);
        }
        return info;
    }
};

// Pins every path literally: a renamed file or folder would leave the caches already on a device
// unread.
TEST_F(LocalCacheTest, FolderAndFileTable) {
    auto cache = localCache::initmainInfo();
    const std::string root = home + "/Library/Caches/dazoved";
    EXPECT_EQ(*cache->maincachefile, root + "/maininfo.arch");
    // Broker and account paths are absent, not empty texts, until their stage has run.
    EXPECT_FALSE(cache->logincachefile);
    EXPECT_FALSE(cache->gddmcachefile);
    cache->initloginInfo("QOR");
    cache->initWithtoken("12345");
    const std::string wt = root + "/QOR/T0002/wtdata/", hq = root + "/QOR/T0002/hqdata/", zx = root + "/QOR/T0002/zxdata/";
    // Holds pointers to the fields, taken after all stages have run, so the loop reads the final
    // paths.
    const std::pair<const Text*, std::string> table[] = {
        {&cache->logincachefile, wt + "login.arch"},
        {&cache->multilogincachefile, wt + "multilogin.arch"},
        {&cache->scinfocachefile, wt + "scinfo.arch"},
        {&cache->localjysitecachefile, wt + "localjysite.arch"},
        {&cache->timecfginfocachefile, wt + "timecfg.arch"},
        {&cache->smscachefile, wt + "smsphone.arch"},
        {&cache->localhqsitecachefile, hq + "localhqsite.arch"},
        {&cache->localhqparamcachefile, hq + "hqparam.arch"},
        {&cache->localsysparamcachefile, hq + "sysparam.arch"},
        {&cache->locallltjcachefile, hq + "datalitj.arch"},
        {&cache->versionparamcachefile, hq + "versionparam.arch"},
        {&cache->zbxxcachefile, hq + "zbxx.arch"},
        {&cache->scxxcachefile, hq + "scxx.arch"},
        {&cache->md5cachefile, hq + "md5info.arch"},
        {&cache->realggcachefile, hq + "realgginfo.arch"},
        {&cache->localzxlinkcachefile, zx + "zxlinks.arch"},
        {&cache->gddmcachefile, wt + "12345gddm.arch"},
        {&cache->xyglkhhcachefile, wt + "12345xyglkhh.arch"},
        {&cache->yhxxcachefile, wt + "12345yhxx.arch"},
        {&cache->multiyhxxcachefile, wt + "12345multiyhxx.arch"},
        {&cache->hyxxcachefile, wt + "12345hyxx.arch"},
        {&cache->jjxxcachefile, wt + "12345jjxx.arch"},
        {&cache->lcxxcachefile, wt + "12345lcxx.arch"},
        {&cache->localjyparamcachefile, wt + "12345jyparam.arch"},
        {&cache->qhdzdcachefile, wt + "12345qhdzd.arch"},
    };
    for (const auto& [field, path] : table) {
        ASSERT_TRUE(*field) << path;
        EXPECT_EQ(**field, path);
    }
    // Nothing has been saved yet, so these folders come from the opening calls, including the
    // cache folders that no path in the table uses.
    for (const char* folder : {"/T0002", "/T0002/wtdata", "/T0002/wtcache", "/T0002/hqdata", "/T0002/hqcache",
                               "/T0002/zxdata", "/T0002/zxcache"})
        EXPECT_TRUE(modeltest::fs::is_directory(root + "/QOR" + folder)) << folder;
}

// DECISIONS C4: broker names and account tokens that are not plain are hex-encoded in paths.
TEST_F(LocalCacheTest, NamesFromOutsideCannotLeaveTheirFolder) {
    auto cache = brokerCache("../../evil", "12/../../x");
    const std::string root = home + "/Library/Caches/dazoved/";
    ASSERT_TRUE(cache->brokerFolder());
    EXPECT_EQ(cache->brokerFolder()->find(".."), std::string::npos);
    EXPECT_EQ(cache->gddmcachefile->find(".."), std::string::npos);
    EXPECT_EQ(cache->gddmcachefile->rfind(root, 0), 0u);
    // The root already ends in a slash. Broker folder, T0002, wtdata and file name need exactly
    // three more, so a slash from either name would raise the count.
    EXPECT_EQ(std::count(cache->gddmcachefile->begin() + root.size(), cache->gddmcachefile->end(), '/'), 3);
    // This is where "../../evil" would lead from the dazoved folder if it were joined as it is: up
    // past Caches into Library.
    EXPECT_FALSE(modeltest::fs::exists(home + "/Library/evil"));
}

// Without a path a save is dropped silently, a load or delete reports failure, and the phone
// number reads as empty text.
TEST_F(LocalCacheTest, NothingIsWrittenOrReadBeforeItsScope) {
    auto cache = localCache::initmainInfo();
    auto login = std::make_shared<LoginInfo>();
    cache->SaveLoginInfo(login);
    EXPECT_FALSE(cache->loadLoginInfo());
    EXPECT_FALSE(cache->DeleteYhxx());
    GdInfo target;
    EXPECT_FALSE(cache->loadGddm(target));
    EXPECT_EQ(cache->GetPhonesms(), "");
}

// The limit is the local calendar day, not an age: two minutes across midnight end the list's
// life, while almost a whole day within one date does not.
TEST_F(LocalCacheTest, DayBoundListIsIgnoredTheNextDay) {
    auto cache = brokerCache();
    clock->set(kMarch2Local + 23 * 3600 + 59 * 60);
    auto saved = shareholders(3);
    cache->SaveGddm(saved);
    EXPECT_FALSE(saved->savedate);  // stamped for the write only
    clock->advance(120);             // 00:01 of the next day
    auto target = shareholders(1);
    EXPECT_FALSE(cache->loadGddm(*target));
    // A refused load leaves the target untouched, so its own single row is still there.
    EXPECT_EQ(target->gddms->size(), 1u);

    // Saved at 00:01 and read at 23:59 of the same date, 23 hours 58 minutes later, the list is
    // still accepted.
    clock->set(kMarch2Local + 60);
    cache->SaveGddm(saved);
    clock->set(kMarch2Local + 23 * 3600 + 59 * 60);
    EXPECT_TRUE(cache->loadGddm(*target));
    EXPECT_EQ(target->gddms->size(), 3u);
    // Neither the saved list nor the target had this count set by the helper, so it has to follow
    // from the three rows.
    EXPECT_EQ(target->m_gdcount, 3);
    // The rows are new objects built from the file; changing one does not reach the object that
    // was saved.
    EXPECT_NE(target->gddms->front(), saved->gddms->front());

    cache->SaveGddm(std::make_shared<GdInfo>());  // an empty list saved today empties the target
    EXPECT_TRUE(cache->loadGddm(*target));
    // The list is absent afterwards, not present with zero rows, so it needs a null check before
    // use.
    EXPECT_FALSE(target->gddms);
}

// Who keeps the stamp depends on the type: the index and traffic objects handed in stay stamped
// after the save, while the ScxxInfo comes back without one.
TEST_F(LocalCacheTest, SaveDateRules) {
    auto cache = brokerCache();
    auto zb = std::make_shared<ZbxxInfo>();
    EXPECT_TRUE(cache->SaveZbxx(zb));
    EXPECT_DOUBLE_EQ(*zb->saveDate, clock->wallSeconds());
    // A null object is refused with false instead of being written.
    EXPECT_FALSE(cache->SaveZbxx(nullptr));

    auto traffic = std::make_shared<DataLitj>();
    traffic->Wifircvlen = 2048;
    cache->SaveDataLltjInfo(traffic);
    EXPECT_DOUBLE_EQ(*traffic->savedate, clock->wallSeconds());
    // The hour separates the two moments: a stamp equal to the current time cannot be the one
    // written to the file.
    clock->advance(3600);
    auto loaded = cache->loadDataLltjInfo();
    ASSERT_TRUE(loaded);
    EXPECT_FLOAT_EQ(loaded->Wifircvlen, 2048);
    EXPECT_DOUBLE_EQ(*loaded->savedate, clock->wallSeconds());  // the copy is stamped now

    auto sc = std::make_shared<ScxxInfo>();
    cache->SaveScxx(sc);
    EXPECT_FALSE(sc->saveDate);
}

// These loaders return a new object, or null when no file was saved, as the last two checks show.
TEST_F(LocalCacheTest, CopyLoadersGiveIndependentCopies) {
    auto cache = brokerCache();
    auto login = std::make_shared<LoginInfo>();
    login->m_rawzjzh = "880001";
    login->m_loginWtType = 9;
    cache->SaveLoginInfo(login);
    auto back = cache->loadLoginInfo();
    ASSERT_TRUE(back);
    EXPECT_NE(back, login);
    EXPECT_EQ(back->m_loginWtType, 9);
    // The text was not set before the save, yet it comes back as the literal "(null)". Code that
    // looks for a missing text after a load has to compare with that literal as well.
    EXPECT_EQ(*back->m_rawbranchid, "(null)");  // deep copy of an absent text

    auto params = std::make_shared<JyParamInfo>();
    params->nlockscreenspan = 5;
    cache->SaveJyParamInfo(params);
    EXPECT_EQ(cache->loadJyParamInfo()->nlockscreenspan, 5);
    auto dzd = std::make_shared<MainInfo>();
    dzd->setqstags(std::string("20260301"));
    cache->SaveDzdInfo(dzd);
    EXPECT_EQ(*cache->loadDzdInfo()->mainqstag, "20260301");
    EXPECT_FALSE(cache->loadMd5Info());
    EXPECT_FALSE(cache->loadHqParamInfo());
}

// These loaders fill an object the caller owns and report by return value; with no file saved yet
// the answer is false.
TEST_F(LocalCacheTest, IntoTargetLoads) {
    auto cache = brokerCache();
    EXPECT_FALSE(cache->loadLocalJySite(*std::make_shared<TradeSiteInfo>()));

    auto sites = std::make_shared<TradeSiteInfo>();
    sites->bfindbest = true;
    sites->nlastindex = 3;
    cache->SaveLocalJySite(sites);
    TradeSiteInfo target;
    // The target starts with one site so that the check below can tell a cleared list from one
    // that was left alone.
    target.tradesites = makeList<TradeSite>();
    target.tradesites->push_back(std::make_shared<TradeSite>());
    EXPECT_TRUE(cache->loadLocalJySite(target));
    EXPECT_TRUE(target.bfindbest);
    EXPECT_EQ(target.nlastindex, 3);
    // The saved object had no list, and the load carries that over: the target's old site is gone.
    EXPECT_FALSE(target.tradesites);

    auto sessions = std::make_shared<timecfgInfo>();
    cache->SaveTimecfg(sessions);
    // Same setup as for the trade sites, with the opposite outcome: the stored table has no rows,
    // but the row already in the target stays. To start from nothing, clear the table before
    // loading.
    timecfgInfo table;
    table.timecfgs = makeList<Timecfgmx>();
    table.timecfgs->push_back(std::make_shared<Timecfgmx>());
    EXPECT_TRUE(cache->loadTimecfg(table));
    EXPECT_EQ(table.timecfgs->size(), 1u);  // not emptied first

    auto links = std::make_shared<ZxLinkInfo>();
    links->mainlink = std::make_shared<ZxLinks>();
    links->mainlink->zxname = "资讯";
    cache->SaveZxLinkInfo(links);
    ZxLinkInfo linkTarget;
    EXPECT_TRUE(cache->loadZxLinkInfo(linkTarget));
    EXPECT_EQ(*linkTarget.mainlink->zxname, "资讯");
    // Only zxname was set before the save; the absent url is replaced by the literal text here
    // too.
    EXPECT_EQ(*linkTarget.mainlink->url, "(null)");

    auto saved = std::make_shared<MultizhLogininfo>();
    saved->zhinfos = makeList<LoginInfo>();
    saved->zhinfos->push_back(std::make_shared<LoginInfo>());
    cache->SaveMultiloginInfo(saved);
    MultizhLogininfo savedTarget;
    EXPECT_TRUE(cache->loadMultiloginInfo(savedTarget));
    EXPECT_EQ(savedTarget.zhinfos->size(), 1u);

    auto version = std::make_shared<VersionParam>();
    version->versionID = 44;
    version->hostUpdate = 2;
    cache->SaveVersionParam(version);
    VersionParam versionTarget;
    EXPECT_TRUE(cache->loadVersionParam(versionTarget));
    EXPECT_EQ(versionTarget.versionID, 44);
    EXPECT_EQ(versionTarget.hostUpdate, 2);
}

// The saved object is given only lists. The counts, the maps by code and the per-state list found
// in the target are derived from them, so a new derived field has to be filled on this path too.
TEST_F(LocalCacheTest, FundContainerIsRebuiltFromTheStoredLists) {
    auto cache = brokerCache();
    auto funds = std::make_shared<JjInfo>();
    funds->jjdminfo = makeList<JjdmInfo>();
    // One fund for each state 0, 1 and 2: all three count in njjnum, while nksgjjnum and nkrgjjnum
    // come to one each.
    for (auto [code, state] : {std::pair{"000001", 0}, {"000002", 1}, {"000003", 2}}) {
        auto d = std::make_shared<JjdmInfo>();
        d->jjdm = code;
        d->njjjyzt = state;
        funds->jjdminfo->push_back(d);
    }
    funds->jjzhinfo = makeList<JjZhInfo>();
    for (const char* company : {"98", "98", "99"}) {
        auto z = std::make_shared<JjZhInfo>();
        z->jjgsdm = company;
        funds->jjzhinfo->push_back(z);
    }
    funds->lcdqdminfo = makeList<JjdmInfo>();
    // The product list shares its entry with the fund list, but SaveLcxx puts it in a file of its
    // own, which is why loadJjxx below does not bring it back.
    funds->lcdqdminfo->push_back(funds->jjdminfo->front());
    cache->SaveJjxx(funds);
    cache->SaveLcxx(funds);

    JjInfo target;
    target.bqueryjjzhflag = true;
    ASSERT_TRUE(cache->loadJjxx(target));
    EXPECT_EQ(target.njjnum, 3);
    EXPECT_EQ(target.nksgjjnum, 1);
    EXPECT_EQ(target.nkrgjjnum, 1);
    EXPECT_EQ(target.jjdmdict->size(), 3u);
    // List and map hold the same object, not two copies, so a change made through one is seen
    // through the other.
    EXPECT_EQ(target.jjsgdminfo->front(), target.jjdmdict->at("000001"));
    EXPECT_EQ(target.jjzhinfo->size(), 3u);
    EXPECT_EQ(target.jjzhdict->size(), 2u);
    // Company "98" occurs twice: the list keeps both rows, and the map keeps the later one, at
    // index 1. That makes three rows but two keys.
    EXPECT_EQ(target.jjzhdict->at("98"), (*target.jjzhinfo)[1]);
    EXPECT_FALSE(target.lcdqdminfo);
    // The query flag belongs to the target and survives the load.
    EXPECT_TRUE(target.bqueryjjzhflag);
    // The stored date decides whether the file is still valid, but it is not handed on to the
    // target.
    EXPECT_FALSE(target.savedate);

    JjInfo products;
    ASSERT_TRUE(cache->loadLcxx(products));
    EXPECT_EQ(products.nlcdqnum, 1);
    // No fund name was ever set, so the description prints the literal text that stands for it.
    EXPECT_EQ(products.GetLcdqDescribe(std::string("000001")), "000001 (null)");

    // 86400 seconds lead to the same time on the next date, so the fund file is no longer
    // accepted.
    clock->advance(86400);
    EXPECT_FALSE(cache->loadJjxx(target));
}

TEST_F(LocalCacheTest, PhoneNumberLinkedAccountsAndDeletes) {
    auto cache = brokerCache();
    EXPECT_EQ(cache->GetPhonesms(), "");
    cache->SavePhonesms("13800000000");
    // An empty number is ignored and does not wipe the stored one.
    cache->SavePhonesms("");
    EXPECT_EQ(cache->GetPhonesms(), "13800000000");

    auto linked = std::make_shared<xyglkhInfo>();
    cache->SaveXyglkhh(linked);
    EXPECT_TRUE(modeltest::fs::exists(*cache->xyglkhhcachefile));
    EXPECT_FALSE(linked->savedate);
    // The object had no linked accounts. It is written to disk all the same, but loading it back
    // counts as finding nothing.
    EXPECT_FALSE(cache->loadXyglkhh(*linked));

    // Once the path is known, deleting a file that does not exist counts as success. Before the
    // account stage the same call gives false.
    EXPECT_TRUE(cache->DeleteYhxx());  // no such file yet
    cache->SaveYhxx(std::make_shared<YhxxInfo>());
    EXPECT_TRUE(modeltest::fs::exists(*cache->yhxxcachefile));
    EXPECT_TRUE(cache->DeleteYhxx());
    EXPECT_FALSE(modeltest::fs::exists(*cache->yhxxcachefile));
    cache->SaveLoginInfo(std::make_shared<LoginInfo>());
    EXPECT_TRUE(cache->DeleteLoginInfo());
    EXPECT_TRUE(cache->DeleteMultiloginInfo());
}

// The account numbers, the verified mobile number, every per-account list (shareholder codes,
// bank accounts, funds) and the Hong Kong quote login are the owner's only, also where an older
// copy was readable by others; other caches keep the umask's mode.
TEST_F(LocalCacheTest, PersonalDataIsOwnerOnly) {
    auto cache = brokerCache();
    // A fixed mask makes the expected 0644 independent of the environment. It applies to the whole
    // process, so the old one is put back once the saves are done.
    const mode_t old = ::umask(022);
    cache->SaveGddm(shareholders(1));
    cache->SaveXyglkhh(std::make_shared<xyglkhInfo>());
    cache->SaveYhxx(std::make_shared<YhxxInfo>());
    cache->SaveMultiYhxx(std::make_shared<MultiYhxxInfo>());
    cache->SaveHyxx(std::make_shared<QhxxInfo>());
    cache->SaveJjxx(std::make_shared<JjInfo>());
    cache->SaveLcxx(std::make_shared<JjInfo>());
    cache->SaveJyParamInfo(std::make_shared<JyParamInfo>());
    cache->SaveDzdInfo(std::make_shared<MainInfo>());
    cache->SaveRealGgInfo(std::make_shared<RealGgInfo>());
    auto login = std::make_shared<LoginInfo>();
    login->m_rawzjzh = "88000001";
    auto many = std::make_shared<MultizhLogininfo>();
    many->zhinfos = makeList<LoginInfo>();
    many->zhinfos->push_back(login);
    // An old login file with mode 0644 is planted before the save. A save that set the mode only
    // when creating a file would leave it readable by others.
    modeltest::fs::create_directories(modeltest::fs::path(*cache->logincachefile).parent_path());
    { std::ofstream(*cache->logincachefile) << "old"; }
    ::chmod(cache->logincachefile->c_str(), 0644);
    cache->SaveLoginInfo(login);
    cache->SaveMultiloginInfo(many);
    cache->SavePhonesms("13800000000");
    cache->SaveScInfo(std::make_shared<ScInfo>());
    ::umask(old);
    // When stat fails the result is 01000, a value outside the 0777 mask, so a missing file cannot
    // pass for 0600 or 0644.
    auto mode = [](const Text& path) {
        struct stat st {};
        return ::stat(path->c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
    };
    const Text* personal[] = {&cache->logincachefile,   &cache->multilogincachefile, &cache->smscachefile,
                              &cache->gddmcachefile,    &cache->xyglkhhcachefile,    &cache->yhxxcachefile,
                              &cache->multiyhxxcachefile, &cache->hyxxcachefile,     &cache->jjxxcachefile,
                              &cache->lcxxcachefile,    &cache->localjyparamcachefile, &cache->qhdzdcachefile,
                              &cache->realggcachefile};
    for (const Text* path : personal) EXPECT_EQ(mode(*path), 0600u) << **path;
    // Not personal data, so the mask alone decides: 0666 without 022 is 0644.
    EXPECT_EQ(mode(cache->scinfocachefile), 0644u);
    EXPECT_EQ(cache->GetPhonesms(), "13800000000");

    // What a launch narrows: these files of every broker and account, and nothing shared.
    auto other = brokerCache("XYZ", "777");
    other->SaveGddm(shareholders(1));
    std::vector<std::string> expected;
    for (const Text* path : personal) expected.push_back(**path);
    expected.push_back(*other->gddmcachefile);
    std::vector<std::string> found = sys::personal::find(model::homeDirectory()).files;
    // The order in which a search meets files is not fixed, so both lists are sorted before they
    // are compared.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(LocalCacheTest, CorruptFileLoadsAsMissingAndIsReplacedBySave) {
    auto cache = brokerCache();
    // The text begins like a binary property list but breaks off, so recognising the header is not
    // enough to accept it.
    modeltest::writeFile(*cache->logincachefile, "bplist00 truncated");
    EXPECT_FALSE(cache->loadLoginInfo());
    TradeSiteInfo sites;
    sites.nlastindex = 4;
    modeltest::writeFile(*cache->localhqsitecachefile, std::string(100, '\0'));
    EXPECT_FALSE(cache->loadLocalHqSite(sites));
    // The failed load did not write into the target, which keeps the 4 it had.
    EXPECT_EQ(sites.nlastindex, 4);
    // Saving over the damaged file is enough; it does not have to be deleted first.
    cache->SaveLoginInfo(std::make_shared<LoginInfo>());
    EXPECT_TRUE(cache->loadLoginInfo());
}

}  // namespace
