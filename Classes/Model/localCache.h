#pragma once
// The keyed-archive cache of the screens' settings and reference lists. Each kind of data lives in
// a file of its own under "<home>/Library/Caches/dazoved", in one of three scopes:
//   - the application: "maininfo.arch" in the cache root;
//   - the broker: "<broker>/T0002/wtdata|hqdata|zxdata/<file>.arch";
//   - the trade account: "<broker>/T0002/wtdata/<token><file>.arch", token = broker number and
//     fund account.
// A path is absent until its scope is set; loads then find nothing and saves write nothing.
// Reference lists fetched from the trade server are day-bound: a copy saved on an earlier local
// calendar day is ignored. Broker short names and tokens that are not plain [A-Za-z0-9_-] are
// hex-encoded in paths, so they cannot leave their folder.
//
// Main thread only; every save replaces its file atomically, a personal one (the home's list,
// platform/sys/PersonalFiles.h) readable by its owner only.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ModelBase.h"

class MainInfo;
class LoginInfo;
class MultizhLogininfo;
class ScInfo;
class TradeSiteInfo;
class timecfgInfo;
class HqParamInfo;
class SysParamInfo;
class DataLitj;
class VersionParam;
class ZbxxInfo;
class ScxxInfo;
class Md5Info;
class RealGgInfo;
class ZxLinkInfo;
class GdInfo;
class xyglkhInfo;
class YhxxInfo;
class MultiYhxxInfo;
class QhxxInfo;
class JjInfo;
class JyParamInfo;

class localCache {
public:
    // The folder table: cache root (under the home folder) and the folders of a broker.
    static constexpr const char* kFolders[8] = {"/Library/Caches/dazoved", "/T0002",        "/T0002/wtdata",
                                                "/T0002/wtcache",          "/T0002/hqdata", "/T0002/hqcache",
                                                "/T0002/zxdata",           "/T0002/zxcache"};

    // Creates the cache root and names "maininfo.arch"; every other path stays absent.
    static std::shared_ptr<localCache> initmainInfo();
    // A cache without the application file (for a start-up that makes its own cache object).
    localCache() = default;
    // Names the broker folder, creates its folders and sets the 16 broker paths.
    localCache& initloginInfo(const std::string& qsjc);
    // Sets the nine per-account paths from the account token; creates no folder.
    void initWithtoken(const std::string& token);

    Text m_qsjc;  // broker short name that names the broker folder
    // The broker folder as it appears on disk ("<root>/<safe name>"); absent before `initloginInfo`.
    Text brokerFolder() const;

    Text maincachefile, gddmcachefile, qhdzdcachefile, xyglkhhcachefile, yhxxcachefile, multiyhxxcachefile,
        hyxxcachefile, scxxcachefile, jjxxcachefile, lcxxcachefile, logincachefile, scinfocachefile,
        timecfginfocachefile, multilogincachefile, localjysitecachefile, localhqsitecachefile,
        localhqparamcachefile, locallltjcachefile, localzxlinkcachefile, localjyparamcachefile,
        localsysparamcachefile, versionparamcachefile, zbxxcachefile, md5cachefile, realggcachefile, smscachefile;

    // Saves: nothing for an absent object; write failures leave the previous file in place.
    void SaveMainInfo(const std::shared_ptr<MainInfo>& info);
    void SaveLoginInfo(const std::shared_ptr<LoginInfo>& info);
    void SaveMultiloginInfo(const std::shared_ptr<MultizhLogininfo>& info);
    void SaveScInfo(const std::shared_ptr<ScInfo>& info);            // stamps `savedate` for the write only
    void SaveLocalJySite(const std::shared_ptr<TradeSiteInfo>& info);
    void SaveTimecfg(const std::shared_ptr<timecfgInfo>& info);
    void SavePhonesms(const std::string& phone);                      // nothing for ""
    void SaveLocalHqSite(const std::shared_ptr<TradeSiteInfo>& info);
    void SaveHqParamInfo(const std::shared_ptr<HqParamInfo>& info);
    void SaveSysParamInfo(const std::shared_ptr<SysParamInfo>& info);
    void SaveDataLltjInfo(const std::shared_ptr<DataLitj>& info);     // stamps and keeps `savedate`
    void SaveVersionParam(const std::shared_ptr<VersionParam>& info);
    bool SaveZbxx(const std::shared_ptr<ZbxxInfo>& info);             // stamps and keeps; YES when given
    void SaveScxx(const std::shared_ptr<ScxxInfo>& info);
    void SaveMd5Info(const std::shared_ptr<Md5Info>& info);
    void SaveRealGgInfo(const std::shared_ptr<RealGgInfo>& info);
    void SaveZxLinkInfo(const std::shared_ptr<ZxLinkInfo>& info);
    void SaveGddm(const std::shared_ptr<GdInfo>& info);
    void SaveXyglkhh(const std::shared_ptr<xyglkhInfo>& info);
    void SaveYhxx(const std::shared_ptr<YhxxInfo>& info);
    void SaveMultiYhxx(const std::shared_ptr<MultiYhxxInfo>& info);
    void SaveHyxx(const std::shared_ptr<QhxxInfo>& info);
    void SaveJjxx(const std::shared_ptr<JjInfo>& info);
    void SaveLcxx(const std::shared_ptr<JjInfo>& info);
    void SaveJyParamInfo(const std::shared_ptr<JyParamInfo>& info);
    void SaveDzdInfo(const std::shared_ptr<MainInfo>& info);

    // Copy loaders: a deep copy owned by the caller, or null for a missing, empty or bad file.
    std::shared_ptr<MainInfo> loadMainInfo() const;
    std::shared_ptr<LoginInfo> loadLoginInfo() const;
    std::shared_ptr<Md5Info> loadMd5Info() const;
    std::shared_ptr<RealGgInfo> loadRealGgInfo() const;
    std::shared_ptr<SysParamInfo> loadSysParamInfo() const;
    std::shared_ptr<HqParamInfo> loadHqParamInfo() const;
    std::shared_ptr<DataLitj> loadDataLltjInfo() const;
    std::shared_ptr<JyParamInfo> loadJyParamInfo() const;
    std::shared_ptr<MainInfo> loadDzdInfo() const;

    // Into-target loaders: YES when the target was refilled from the file (also from an empty
    // stored list); NO and the target unchanged for a missing, empty or bad file.
    bool loadMultiloginInfo(MultizhLogininfo& target) const;
    bool loadLocalJySite(TradeSiteInfo& target) const;
    bool loadLocalHqSite(TradeSiteInfo& target) const;
    bool loadTimecfg(timecfgInfo& target) const;  // does not empty the target first
    bool loadZbxx(ZbxxInfo& target) const;
    bool loadZxLinkInfo(ZxLinkInfo& target) const;

    // Day-bound loaders: YES only for a copy saved on today's local date.
    bool loadScInfo(ScInfo& target) const;
    bool loadScxx(ScxxInfo& target) const;
    bool loadGddm(GdInfo& target) const;
    bool loadYhxx(YhxxInfo& target) const;
    bool loadMultiYhxx(MultiYhxxInfo& target) const;
    bool loadHyxx(QhxxInfo& target) const;
    bool loadJjxx(JjInfo& target) const;
    bool loadLcxx(JjInfo& target) const;  // also the fixed-term product list

    bool loadVersionParam(VersionParam& target) const;
    // The linked credit accounts are never read back.
    bool loadXyglkhh(xyglkhInfo& target) const;
    // The saved mobile number, or "".
    std::string GetPhonesms() const;

    // NO without a path or when an existing file cannot be removed; YES when it is gone.
    bool DeleteLoginInfo();
    bool DeleteMultiloginInfo();
    bool DeleteYhxx();

private:
    std::string brokerPath(int folder, const char* file) const;
    std::string accountPath(const char* file) const;
    Text m_token;
};
