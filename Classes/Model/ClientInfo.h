#pragma once
// The session state object: what the screens share about the current broker, the logged-in trade
// account and the user's settings, with the broker's keyed-archive cache, the colour set and the
// trade-activity clock behind the automatic trade lock. One instance at a time, owned by the
// request hub and replaced whole at trade logout. Main thread only, except `m_brealggflag`, which
// the quote workers may write (it is atomic).

#include <atomic>
#include <string>
#include <vector>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Model/Tables/ZbxxInfo.h"
#include "Classes/Model/Tables/ZxLinkInfo.h"
#include "Classes/Model/localCache.h"
#include "platform/uikit/Color.h"

// One row of the account query grid built from a list held in memory: the cell texts and the
// row's display colour.
struct CacheRow {
    std::vector<std::string> texts;
    ui::Color color;
};

class ClientInfo {
public:
    // A new state object with the initial values: empty account lists, the cache pointed at the
    // cache root ("maininfo.arch" loaded), and the colour style "whiteblack".
    ClientInfo();

    int32_t nyybhosttype = -1;
    bool m_blocking = false;
    int16_t m_nQsbs = 0;
    int16_t m_QorRealBranchID = 0;
    int16_t m_nKhqx = 0;
    bool m_bKfsjjflag = true;
    bool m_bggflag = true;
    bool m_bmzflag = false;
    bool m_bqhflag = true;
    bool m_bgpflag = true;
    bool m_bGetMaxBuy = false;
    bool m_bxyjyflag = true;
    bool m_byzgnflag = true;
    bool m_bgtbs = false;
    bool m_bonlyinithqinfo = false;
    bool m_blcflag = true;
    int16_t m_nZhlb = 0;
    int16_t m_nRealZjzhNum = 0;
    int16_t m_nrealIndex = 0;
    bool m_bhkjymmzt = false;
    bool m_bhsmodeinitflag = false;
    int32_t m_nriskflag = 0;
    int32_t m_nkhtype = 0;
    int64_t m_nlastjyopertime = 0;  // wall seconds since 1970 of the last trade activity
    TextListRef m_realzjzh;
    TextListRef m_realzjzhType;
    std::shared_ptr<Tradeccf> tradeccf;
    st_zjgfinfo stzjgf{}, stzjgfjj{}, stzjgflc{}, strawzjgf{}, strawzjgfjj{}, strawzjgflc{};
    Text m_strKhqxmc, m_strQorWtfs, m_zjzh, m_jjzjzh, m_username, m_strdfkhdm, m_strdffzdm;
    Text gg_aaid, gg_aatype, gg_wtfs;
    sys::SecretString gg_aapass;  // Hong Kong trade password of the login answer
    std::shared_ptr<GdInfo> gdinfos;
    std::shared_ptr<xyglkhInfo> xykhhInfos;
    std::shared_ptr<ScInfo> scinfos;
    std::shared_ptr<JjInfo> jjinfos;
    std::shared_ptr<JjInfo> lcinfos;
    std::shared_ptr<localCache> caches;
    std::shared_ptr<YhxxInfo> yhxxs;
    std::shared_ptr<MultiYhxxInfo> multiyhxxs;
    ListRef<GGKHxxmx> khxxs;
    std::shared_ptr<QhxxInfo> qhxxs;
    std::shared_ptr<ScxxInfo> scxxs;
    std::shared_ptr<LoginInfo> logininfos;
    std::shared_ptr<Md5Info> md5infos;
    std::shared_ptr<RealGgInfo> realggInfos;
    std::shared_ptr<timecfgInfo> timecfginfos;
    std::shared_ptr<QsConfig> qsconfigs;
    std::shared_ptr<MultizhLogininfo> multilogininfos;
    std::shared_ptr<TradeSiteInfo> localjysites;
    std::shared_ptr<TradeSiteInfo> localhqsites;
    std::shared_ptr<HqParamInfo> hqParams;
    std::shared_ptr<SysParamInfo> sysParams;
    std::shared_ptr<DataLitj> dataLltjs;
    std::shared_ptr<ZxLinkInfo> zxLinks;
    std::shared_ptr<JyParamInfo> jyParams;
    std::shared_ptr<MainInfo> mainInfos;
    std::shared_ptr<MainInfo> qhdzdInfo;
    std::shared_ptr<VersionParam> versionParams;
    std::shared_ptr<ZbxxInfo> zbxxs;
    int32_t nzxgpage = 0;
    int32_t nzxgpage1 = 0;
    int16_t nwebindex = 2000;
    int16_t nwebindex2 = 4000;
    int16_t nstartwebindex = 2000;
    int16_t nstartwebindex2 = 4000;
    int32_t nsafariwindindex = 0;
    int32_t nsafariwindindex2 = 0;
    MapRef<webinfo> webdict;
    tagEMBCLRCFG colorcfg{};
    tagEMBFONTCFG fontcfg{};
    std::atomic<bool> m_brealggflag{false};
    bool bfirstloginflag = false;
    bool baastockloginflag = false;
    int32_t m_nTtlQyztflag = -1;
    Text strlogintsxx1;
    Text strttltsxx;
    bool m_bggtjybs = false;
    Text strttlzzje;
    Text strjyylxx;

    // ---- cache, lock, colours --------------------------------------------------------------------
    // Points the cache at the per-account files of the logged-in account (token "%i%@" of the
    // broker number and the fund account).
    void initcache();
    // The automatic-lock test: YES while locked; otherwise locks (and answers YES) when the idle
    // time exceeds the lock span (`jyParams.nlockscreenspan` minutes, 0 without settings). Idle
    // time is measured on the monotonic clock, so setting the device clock back cannot defer it.
    bool IsJyAutoLock();
    // Records trade activity unless the trade screens are locked.
    void jyhasoper();
    void InitDynaCfg();
    // Loads the named style of the bundle's colorset.xml into `colorcfg`; unchanged when the file
    // or the style is missing.
    void InitColorCfg2(const std::string& style);
    void InitColorCfg() {}
    void InitFontCfg() {}

    // ---- market rules from codes -----------------------------------------------------------------
    int32_t GetNowSC(const std::string& code, int32_t setcode) const;
    std::shared_ptr<ScStrucInfo> GetScStructInfo(const std::string& code, int32_t setcode) const;
    int32_t GetDomainFromCode(const std::string& code, int32_t setcode) const;
    int16_t GetScNoVESK_FromCode(const std::string& code, int32_t setcode) const;
    std::shared_ptr<GdmxInfo> AutoChangeGddm(const std::shared_ptr<GdmxInfo>& current, const std::string& code,
                                             bool xyflag, int32_t setcode) const;

    // ---- account lookups -------------------------------------------------------------------------
    std::string GetZjzh() const;
    int32_t GetZjzhType() const;
    std::string GetRealZjzh() const { return GetRealZjzh(m_bxyjyflag); }
    std::string GetRealZjzh(bool xytype) const;
    static int32_t GetBzFromZhlb(int32_t zhlb);
    static std::string GetBzStr(int32_t bz);
    static ui::Color GetUIColorFromJjbs(int32_t jjbs);
    static ui::Color GetUIColorFromfdyk(float fdyk);

    // ---- rows from cached lists ------------------------------------------------------------------
    // Each appends up to `reqLines` rows from entry `startIndex` (counted from 1), widens the given
    // columns to their texts in the 20-point system font, sets `rownum` to the list's count and
    // `sucflag` to YES, and answers "".
    using Columns = std::vector<std::shared_ptr<RecvField>>;
    std::string GetGdCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                               int32_t& rownum, bool& sucflag) const;
    std::string GetJjgsCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                                 int32_t& rownum, bool& sucflag) const;
    std::string GetJjzhCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                                 int32_t& rownum, bool& sucflag) const;
    std::string GetJjdmCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                                 int32_t& rownum, bool& sucflag) const;
    std::string GetLcgsCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                                 int32_t& rownum, bool& sucflag) const;
    std::string GetLczhCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                                 int32_t& rownum, bool& sucflag) const;
    std::string GetLcdmCacheInfo(std::vector<CacheRow>& rows, Columns* columns, int32_t startIndex, int32_t reqLines,
                                 int32_t& rownum, bool& sucflag) const;

private:
    int64_t m_lastOperMonotonic = 0;
};
