/*
 * Keeps the client's records on disk as keyed archives: one main file at the root, a folder per
 * broker, and files per account inside it. The path members are filled in stages by initmainInfo,
 * initloginInfo and initWithtoken, in that order, and a save or load whose path is still unset
 * does nothing. The public methods mostly pair a path with a fixed key and leave the work to a few
 * templates. Lists that count for one day only are stamped when saved and refused on load once the
 * local date has changed.
 */
#include "Classes/Model/localCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "Classes/Model/Tables/ZxLinkInfo.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/sys/PersonalFiles.h"

namespace {

// The values index localCache::kFolders, so their order must match that array.
enum Folder { kRoot = 0, kData = 1, kWtData = 2, kWtCache = 3, kHqData = 4, kHqCache = 5, kZxData = 6, kZxCache = 7 };

std::string cacheRoot() { return model::homeDirectory() + localCache::kFolders[kRoot]; }

// Personal archives (the account numbers, the mobile number, every per-account list: shareholder
// codes, bank accounts, funds) are written as every archive is, but only their owner may read
// them, also where an older copy was readable: the write replaces the file and its mode. Which
// they are is the home's one list (platform/sys/PersonalFiles.h), which the launch narrows by.
void saveArchive(const Text& path, const char* key, const ns::Value& root) {
    // The file mode is looked up from the path at each write, so a caller cannot choose it.
    if (path) model::archiveRootValue(root, key, *path, sys::personal::modeFor(*path));
}

template <class T>
void saveObject(const Text& path, const char* key, const std::shared_ptr<T>& object) {
    // A null object writes nothing, so an earlier file stays in place; it takes one of the Delete
    // methods to remove one.
    if (!object || !path) return;
    saveArchive(path, key, ns::Value(std::static_pointer_cast<Codable>(object)));
}

// Saves with the object's save date set to now; `keep` leaves it set afterwards, otherwise the
// object in memory carries no date again.
template <class T>
void saveStamped(const Text& path, const char* key, const std::shared_ptr<T>& object, DateValue T::*date, bool keep) {
    // Has to come before the stamp, which dereferences the object. With an unset path the object's
    // date is left alone as well.
    if (!object || !path) return;
    (*object).*date = model::now();
    // The date must be on the object while it is encoded, because the stored date is what
    // loadToday checks. Without `keep` it is cleared afterwards, and a date the object had before
    // the call is not brought back.
    saveObject(path, key, object);
    if (!keep) ((*object).*date).reset();
}

template <class T>
std::shared_ptr<T> loadStored(const Text& path, const char* key) {
    // Null stands both for an unset path and for an archive that gives no object of this type
    // under the key.
    return path ? model::unarchiveRootObject<T>(*path, key) : nullptr;
}

// Hands the caller a deep copy; the decoded object itself is dropped on return.
template <class T>
std::shared_ptr<T> loadCopy(const Text& path, const char* key) {
    auto stored = loadStored<T>(path, key);
    return stored ? stored->deepcopy() : nullptr;
}

// Compares calendar days in local time, not elapsed hours: a list saved at 23:59 is stale at
// 00:01, while one saved at 00:01 still counts at 23:59. A missing date does not count as today.
bool savedToday(const DateValue& date) { return date && model::localYmd(*date) == model::localYmd(model::now()); }

// A new list holding deep copies of the stored entries, or null when there are none.
template <class T>
ListRef<T> copiesOf(const ListRef<T>& stored) {
    // An empty stored list gives null, so callers see no difference between empty and absent. A
    // list that holds only null entries gives an empty list instead.
    if (!stored || stored->empty()) return nullptr;
    auto list = makeList<T>(stored->size() + 1);
    for (const auto& item : *stored)
        if (item) list->push_back(item->deepcopy());
    return list;
}

bool removeFile(const Text& path) {
    if (!path) return false;
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is removed and its target is left. A
    // file that is already gone counts as removed; another lstat error answers false.
    if (::lstat(path->c_str(), &st) != 0) return errno == ENOENT;
    return ::unlink(path->c_str()) == 0;
}

// Refills a fund container from a stored copy: lists, dictionaries, sub-lists and counters.
void refillFunds(JjInfo& target, const JjInfo& stored, bool withFixedTerm) {
    // Comes first so that old entries do not mix with the stored ones. The counters below are only
    // incremented, never set here, so they build on the values this call leaves.
    target.releasejjinfos();
    target.jjgsinfo = copiesOf(stored.jjgsinfo);
    if (stored.jjzhinfo && !stored.jjzhinfo->empty()) {
        target.jjzhinfo = makeList<JjZhInfo>(stored.jjzhinfo->size() + 1);
        target.jjzhdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjZhInfo>>>();
        for (const auto& item : *stored.jjzhinfo) {
            if (!item) continue;
            // The list and the dictionary share this one copy, so a change through either shows in
            // both. If two entries have the same code, the list keeps both and the dictionary the
            // later one.
            auto copy = item->deepcopy();
            target.jjzhinfo->push_back(copy);
            (*target.jjzhdict)[model::describe(copy->jjgsdm)] = copy;
        }
    }
    if (stored.jjdminfo && !stored.jjdminfo->empty()) {
        target.jjdminfo = makeList<JjdmInfo>(stored.jjdminfo->size() + 1);
        // Both sub-lists exist, possibly empty, whenever there are stored funds; without any they
        // stay as the release left them.
        target.jjsgdminfo = makeList<JjdmInfo>();
        target.jjrgdminfo = makeList<JjdmInfo>();
        target.jjdmdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjdmInfo>>>();
        for (const auto& item : *stored.jjdminfo) {
            if (!item) continue;
            auto copy = item->deepcopy();
            target.jjdminfo->push_back(copy);
            (*target.jjdmdict)[model::describe(copy->jjdm)] = copy;
            // Sorts by state: 0 goes to jjsgdminfo, 1 to jjrgdminfo, and another value stays in
            // the full list only. Funds with states 0, 1 and 4 raise njjnum by 3 and the other two
            // counters by 1 each. The sub-lists hold the same objects as the full list.
            if (copy->njjjyzt == 0) {
                target.jjsgdminfo->push_back(copy);
                ++target.nksgjjnum;
            } else if (copy->njjjyzt == 1) {
                target.jjrgdminfo->push_back(copy);
                ++target.nkrgjjnum;
            }
            ++target.njjnum;
        }
    }
    // Only loadLcxx asks for this part; loadJjxx passes false and leaves out such a list even if
    // its file has one.
    if (withFixedTerm && stored.lcdqdminfo && !stored.lcdqdminfo->empty()) {
        target.lcdqdminfo = makeList<JjdmInfo>(stored.lcdqdminfo->size() + 1);
        target.lcdqdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjdmInfo>>>();
        for (const auto& item : *stored.lcdqdminfo) {
            if (!item) continue;
            auto copy = item->deepcopy();
            target.lcdqdminfo->push_back(copy);
            (*target.lcdqdict)[model::describe(copy->jjdm)] = copy;
            ++target.nlcdqnum;
        }
    }
}

}  // namespace

// Makes the root folder and sets the main file's path only. The broker and account paths need the
// two later steps.
std::shared_ptr<localCache> localCache::initmainInfo() {
    auto cache = std::make_shared<localCache>();
    model::createDirectories(cacheRoot());
    cache->maincachefile = cacheRoot() + "/maininfo.arch";
    return cache;
}

Text localCache::brokerFolder() const {
    if (!m_qsjc) return std::nullopt;
    return cacheRoot() + "/" + model::safeFileName(*m_qsjc);
}

// Dereferences the broker folder without a check, so m_qsjc must be set before the call.
std::string localCache::brokerPath(int folder, const char* file) const {
    return *brokerFolder() + kFolders[folder] + "/" + file;
}

// Needs both the broker and the token. The token's file name runs straight into `file` without a
// separator, so "gddm.arch" becomes the ending of the name.
std::string localCache::accountPath(const char* file) const {
    return *brokerFolder() + kFolders[kWtData] + "/" + model::safeFileName(*m_token) + file;
}

localCache& localCache::initloginInfo(const std::string& qsjc) {
    // Set first, since brokerFolder and brokerPath read it. After a change of broker the account
    // paths still point into the previous broker's folder until initWithtoken runs again.
    m_qsjc = qsjc;
    const std::string broker = *brokerFolder();
    model::createDirectories(broker);
    // The folders are made here, before a save can use them; the save helpers in this file create
    // none.
    for (int folder : {kData, kWtData, kHqData, kZxData, kWtCache, kHqCache, kZxCache})
        model::createDirectories(broker + kFolders[folder]);
    logincachefile = brokerPath(kWtData, "login.arch");
    multilogincachefile = brokerPath(kWtData, "multilogin.arch");
    scinfocachefile = brokerPath(kWtData, "scinfo.arch");
    localjysitecachefile = brokerPath(kWtData, "localjysite.arch");
    timecfginfocachefile = brokerPath(kWtData, "timecfg.arch");
    smscachefile = brokerPath(kWtData, "smsphone.arch");
    localhqsitecachefile = brokerPath(kHqData, "localhqsite.arch");
    localhqparamcachefile = brokerPath(kHqData, "hqparam.arch");
    localsysparamcachefile = brokerPath(kHqData, "sysparam.arch");
    locallltjcachefile = brokerPath(kHqData, "datalitj.arch");
    versionparamcachefile = brokerPath(kHqData, "versionparam.arch");
    zbxxcachefile = brokerPath(kHqData, "zbxx.arch");
    scxxcachefile = brokerPath(kHqData, "scxx.arch");
    md5cachefile = brokerPath(kHqData, "md5info.arch");
    realggcachefile = brokerPath(kHqData, "realgginfo.arch");
    localzxlinkcachefile = brokerPath(kZxData, "zxlinks.arch");
    return *this;
}

void localCache::initWithtoken(const std::string& token) {
    // accountPath would dereference an empty broker folder, so without a broker the token and the
    // account paths stay as they were.
    if (!m_qsjc) return;
    m_token = token;
    gddmcachefile = accountPath("gddm.arch");
    xyglkhhcachefile = accountPath("xyglkhh.arch");
    yhxxcachefile = accountPath("yhxx.arch");
    multiyhxxcachefile = accountPath("multiyhxx.arch");
    hyxxcachefile = accountPath("hyxx.arch");
    jjxxcachefile = accountPath("jjxx.arch");
    lcxxcachefile = accountPath("lcxx.arch");
    localjyparamcachefile = accountPath("jyparam.arch");
    qhdzdcachefile = accountPath("qhdzd.arch");
}

// ---- saves ---------------------------------------------------------------------------------------

void localCache::SaveMainInfo(const std::shared_ptr<MainInfo>& i) { saveObject(maincachefile, "ClientMainInfo", i); }
void localCache::SaveLoginInfo(const std::shared_ptr<LoginInfo>& i) {
    if (i) saveArchive(logincachefile, "ClientLoginInfo", ns::Value(std::static_pointer_cast<Codable>(i)));
}
void localCache::SaveMultiloginInfo(const std::shared_ptr<MultizhLogininfo>& i) {
    if (i) saveArchive(multilogincachefile, "ClientMultizhLogininfo", ns::Value(std::static_pointer_cast<Codable>(i)));
}
void localCache::SaveScInfo(const std::shared_ptr<ScInfo>& i) {
    // The file gets the date, but the object in memory is left without one.
    saveStamped(scinfocachefile, "ClientScInfo", i, &ScInfo::savedate, false);
}
void localCache::SaveLocalJySite(const std::shared_ptr<TradeSiteInfo>& i) {
    saveObject(localjysitecachefile, "ClientTradeSiteInfo", i);
}
void localCache::SaveTimecfg(const std::shared_ptr<timecfgInfo>& i) { saveObject(timecfginfocachefile, "ClientTimecfginfo", i); }
void localCache::SavePhonesms(const std::string& phone) {
    // An empty number does not overwrite the stored one. The archive's root is the plain text, not
    // an object, which is why GetPhonesms reads it with the text reader.
    if (phone.empty() || !smscachefile) return;
    saveArchive(smscachefile, "ClientPhonesms", ns::Value(phone));
}
void localCache::SaveLocalHqSite(const std::shared_ptr<TradeSiteInfo>& i) {
    saveObject(localhqsitecachefile, "ClientHqSiteInfo", i);
}
void localCache::SaveHqParamInfo(const std::shared_ptr<HqParamInfo>& i) {
    saveObject(localhqparamcachefile, "ClientHqParamInfo", i);
}
void localCache::SaveSysParamInfo(const std::shared_ptr<SysParamInfo>& i) {
    saveObject(localsysparamcachefile, "ClientSysParamInfo", i);
}
void localCache::SaveDataLltjInfo(const std::shared_ptr<DataLitj>& i) {
    // Here the stamp stays on the object, so the date in memory matches the file after a save.
    saveStamped(locallltjcachefile, "ClientDataLitj", i, &DataLitj::savedate, true);
}
void localCache::SaveVersionParam(const std::shared_ptr<VersionParam>& i) {
    saveObject(versionparamcachefile, "ClientVersioninfo", i);
}
bool localCache::SaveZbxx(const std::shared_ptr<ZbxxInfo>& i) {
    // The answer says that an object was given; the outcome of the write is not reported.
    if (!i) return false;
    saveStamped(zbxxcachefile, "ClientZbInfo", i, &ZbxxInfo::saveDate, true);
    return true;
}
void localCache::SaveScxx(const std::shared_ptr<ScxxInfo>& i) {
    saveStamped(scxxcachefile, "ClientScxxInfo", i, &ScxxInfo::saveDate, false);
}
void localCache::SaveMd5Info(const std::shared_ptr<Md5Info>& i) { saveObject(md5cachefile, "ClientMd5Info", i); }
void localCache::SaveRealGgInfo(const std::shared_ptr<RealGgInfo>& i) {
    saveObject(realggcachefile, "ClientRealGgInfo", i);
}
void localCache::SaveZxLinkInfo(const std::shared_ptr<ZxLinkInfo>& i) {
    saveObject(localzxlinkcachefile, "ClientZxLinkInfo", i);
}
void localCache::SaveGddm(const std::shared_ptr<GdInfo>& i) {
    saveStamped(gddmcachefile, "ClientGdinfo", i, &GdInfo::savedate, false);
}
void localCache::SaveXyglkhh(const std::shared_ptr<xyglkhInfo>& i) {
    saveStamped(xyglkhhcachefile, "ClientxyglkhInfo", i, &xyglkhInfo::savedate, false);
}
void localCache::SaveYhxx(const std::shared_ptr<YhxxInfo>& i) {
    saveStamped(yhxxcachefile, "ClientYhInfo", i, &YhxxInfo::savedate, false);
}
void localCache::SaveMultiYhxx(const std::shared_ptr<MultiYhxxInfo>& i) {
    saveStamped(multiyhxxcachefile, "ClientMultiYhInfo", i, &MultiYhxxInfo::savedate, false);
}
void localCache::SaveHyxx(const std::shared_ptr<QhxxInfo>& i) {
    saveStamped(hyxxcachefile, "ClientQhInfo", i, &QhxxInfo::saveDate, false);
}
void localCache::SaveJjxx(const std::shared_ptr<JjInfo>& i) {
    saveStamped(jjxxcachefile, "ClientJjInfo", i, &JjInfo::savedate, false);
}
void localCache::SaveLcxx(const std::shared_ptr<JjInfo>& i) {
    // The same type and stamp as SaveJjxx but another file and key, so neither save replaces the
    // other's list.
    saveStamped(lcxxcachefile, "ClientLcInfo", i, &JjInfo::savedate, false);
}
void localCache::SaveJyParamInfo(const std::shared_ptr<JyParamInfo>& i) {
    saveObject(localjyparamcachefile, "ClientJyParamInfo", i);
}
void localCache::SaveDzdInfo(const std::shared_ptr<MainInfo>& i) {
    // Reuses the MainInfo type for a file of the account; the path and the key keep it apart from
    // the main record.
    saveObject(qhdzdcachefile, "ClientDzdInfo", i);
}

// ---- copy loads ----------------------------------------------------------------------------------

std::shared_ptr<MainInfo> localCache::loadMainInfo() const { return loadCopy<MainInfo>(maincachefile, "ClientMainInfo"); }
// As with the other copy loads, null means that nothing was read, and the caller then has to
// supply its own defaults.
std::shared_ptr<LoginInfo> localCache::loadLoginInfo() const { return loadCopy<LoginInfo>(logincachefile, "ClientLoginInfo"); }
std::shared_ptr<Md5Info> localCache::loadMd5Info() const { return loadCopy<Md5Info>(md5cachefile, "ClientMd5Info"); }
std::shared_ptr<RealGgInfo> localCache::loadRealGgInfo() const {
    return loadCopy<RealGgInfo>(realggcachefile, "ClientRealGgInfo");
}
std::shared_ptr<SysParamInfo> localCache::loadSysParamInfo() const {
    return loadCopy<SysParamInfo>(localsysparamcachefile, "ClientSysParamInfo");
}
std::shared_ptr<HqParamInfo> localCache::loadHqParamInfo() const {
    return loadCopy<HqParamInfo>(localhqparamcachefile, "ClientHqParamInfo");
}
std::shared_ptr<DataLitj> localCache::loadDataLltjInfo() const {
    // The stored date is not compared with today here, so an older record is returned as well.
    return loadCopy<DataLitj>(locallltjcachefile, "ClientDataLitj");
}
std::shared_ptr<JyParamInfo> localCache::loadJyParamInfo() const {
    return loadCopy<JyParamInfo>(localjyparamcachefile, "ClientJyParamInfo");
}
std::shared_ptr<MainInfo> localCache::loadDzdInfo() const { return loadCopy<MainInfo>(qhdzdcachefile, "ClientDzdInfo"); }

// ---- into-target loads -----------------------------------------------------------------------------

namespace {

// Runs `fill` with the stored object when the file holds one; YES when it did.
template <class T, class Fill>
bool loadInto(const Text& path, const char* key, Fill fill) {
    // The stored object lives only for this call, which is why the fills below take deep copies.
    // When nothing is stored the target is not touched.
    auto stored = loadStored<T>(path, key);
    if (!stored) return false;
    fill(*stored);
    return true;
}

// The same for a day-bound list: only a copy saved on today's local date counts.
template <class T, class Fill>
bool loadToday(const Text& path, const char* key, DateValue T::*date, Fill fill) {
    auto stored = loadStored<T>(path, key);
    // A stale or undated file leaves the target as it was and stays on disk until a later save
    // replaces it.
    if (!stored || !savedToday((*stored).*date)) return false;
    fill(*stored);
    return true;
}

void refillSites(TradeSiteInfo& target, const TradeSiteInfo& stored) {
    target.bfindbest = stored.bfindbest;
    // The index is copied without a check against the list. The release below resets only the
    // list, so setting both values before it is fine.
    target.nlastindex = stored.nlastindex;
    target.releaseSiteinfos();
    target.tradesites = copiesOf(stored.tradesites);
}

}  // namespace

bool localCache::loadMultiloginInfo(MultizhLogininfo& target) const {
    return loadInto<MultizhLogininfo>(multilogincachefile, "ClientMultizhLogininfo", [&](const MultizhLogininfo& s) {
        // The old accounts go even when the stored list is empty; the target then has a null list
        // and the answer is still true.
        target.releasezhinfos();
        target.zhinfos = copiesOf(s.zhinfos);
    });
}

bool localCache::loadLocalJySite(TradeSiteInfo& target) const {
    return loadInto<TradeSiteInfo>(localjysitecachefile, "ClientTradeSiteInfo",
                                   [&](const TradeSiteInfo& s) { refillSites(target, s); });
}

bool localCache::loadLocalHqSite(TradeSiteInfo& target) const {
    return loadInto<TradeSiteInfo>(localhqsitecachefile, "ClientHqSiteInfo",
                                   [&](const TradeSiteInfo& s) { refillSites(target, s); });
}

bool localCache::loadTimecfg(timecfgInfo& target) const {
    return loadInto<timecfgInfo>(timecfginfocachefile, "ClientTimecfginfo", [&](const timecfgInfo& s) {
        // Unlike the other loads, an empty stored list keeps the entries the target already has.
        if (auto copies = copiesOf(s.timecfgs)) target.timecfgs = copies;
    });
}

bool localCache::loadZbxx(ZbxxInfo& target) const {
    return loadInto<ZbxxInfo>(zbxxcachefile, "ClientZbInfo", [&](const ZbxxInfo& s) {
        // Only the rows are replaced. The file carries a save date, but it is neither checked nor
        // copied, so target.saveDate keeps its value.
        target.releaseZbxxs();
        target.zbmxs = copiesOf(s.zbmxs);
    });
}

bool localCache::loadZxLinkInfo(ZxLinkInfo& target) const {
    return loadInto<ZxLinkInfo>(localzxlinkcachefile, "ClientZxLinkInfo", [&](const ZxLinkInfo& s) {
        target.releaselinks();
        // The main link is optional, so a null one must be passed on without calling deepcopy.
        target.mainlink = s.mainlink ? s.mainlink->deepcopy() : nullptr;
        target.linkItems = copiesOf(s.linkItems);
    });
}

// ---- day-bound loads ---------------------------------------------------------------------------------

bool localCache::loadScInfo(ScInfo& target) const {
    return loadToday<ScInfo>(scinfocachefile, "ClientScInfo", &ScInfo::savedate, [&](const ScInfo& s) {
        target.releasescinfos();
        // The flag is raised only when there are entries to show for it. A file of today without
        // entries still answers true, with the target's old entries released.
        if (auto copies = copiesOf(s.m_scinfos)) {
            target.m_scinfos = copies;
            target.m_bHasSCStruc = true;
        }
    });
}

bool localCache::loadScxx(ScxxInfo& target) const {
    return loadToday<ScxxInfo>(scxxcachefile, "ClientScxxInfo", &ScxxInfo::saveDate, [&](const ScxxInfo& s) {
        target.releasescmxs();
        target.scmxs = copiesOf(s.scmxs);
    });
}

bool localCache::loadGddm(GdInfo& target) const {
    return loadToday<GdInfo>(gddmcachefile, "ClientGdinfo", &GdInfo::savedate, [&](const GdInfo& s) {
        target.releasegdmxs();
        target.gddms = copiesOf(s.gddms);
        // Counted from the new list rather than taken from the file, so it matches the copies
        // made; a null list gives 0.
        target.m_gdcount = static_cast<int16_t>(target.gddms ? target.gddms->size() : 0);
    });
}

bool localCache::loadYhxx(YhxxInfo& target) const {
    return loadToday<YhxxInfo>(yhxxcachefile, "ClientYhInfo", &YhxxInfo::savedate, [&](const YhxxInfo& s) {
        target.releaseyhmxs();
        target.yhmxs = copiesOf(s.yhmxs);
    });
}

bool localCache::loadMultiYhxx(MultiYhxxInfo& target) const {
    return loadToday<MultiYhxxInfo>(multiyhxxcachefile, "ClientMultiYhInfo", &MultiYhxxInfo::savedate,
                                    [&](const MultiYhxxInfo& s) {
                                        target.releaseyhmxs();
                                        target.multiyhmxs = copiesOf(s.multiyhmxs);
                                    });
}

bool localCache::loadHyxx(QhxxInfo& target) const {
    return loadToday<QhxxInfo>(hyxxcachefile, "ClientQhInfo", &QhxxInfo::saveDate, [&](const QhxxInfo& s) {
        target.releaseqhmxs();
        target.qhmxs = copiesOf(s.qhmxs);
    });
}

bool localCache::loadJjxx(JjInfo& target) const {
    // Same fill as loadLcxx, but without the lcdqdminfo part.
    return loadToday<JjInfo>(jjxxcachefile, "ClientJjInfo", &JjInfo::savedate,
                             [&](const JjInfo& s) { refillFunds(target, s, false); });
}

bool localCache::loadLcxx(JjInfo& target) const {
    return loadToday<JjInfo>(lcxxcachefile, "ClientLcInfo", &JjInfo::savedate,
                             [&](const JjInfo& s) { refillFunds(target, s, true); });
}

bool localCache::loadVersionParam(VersionParam& target) const {
    if (!versionparamcachefile) return false;
    ns::Value stored = model::unarchiveRoot(*versionparamcachefile, "ClientVersioninfo");
    if (stored.isNil()) return false;
    // The fields are copied into the caller's object, which stays the same object. The answer
    // tells that something was stored under the key, whether or not it converted to a
    // VersionParam.
    if (auto version = stored.objectAs<VersionParam>()) target.copyFields(*version);
    return true;
}

bool localCache::loadXyglkhh(xyglkhInfo&) const { return false; }

std::string localCache::GetPhonesms() const {
    if (!smscachefile) return "";
    // Missing text becomes "", the same answer as for an unset path.
    return model::unarchiveRootText(*smscachefile, "ClientPhonesms").value_or("");
}

// The deletes remove the file only: the path stays set, so a later save creates it again, and
// objects already loaded are not affected.
bool localCache::DeleteLoginInfo() { return removeFile(logincachefile); }
bool localCache::DeleteMultiloginInfo() { return removeFile(multilogincachefile); }
bool localCache::DeleteYhxx() { return removeFile(yhxxcachefile); }
