#pragma once
// The broker configuration read from the shipped broker file rIvodu.xml: one `JyConfig` per
// broker, the first being the broker in use.
//
// Layout (all values are attributes; names keep their case):
//   ProfileOfSystem/Classification/ITEM  QsId Qsjc Name FVersion AssVersion UpdateTag TradeType
//                                        ShowAB ShowGG ShowQH FindBestTrade FindBestQuote
//     VersionParam  VersionID HostUpdate RiskUpdate ServiceUpdate ZxUpdate BlzdOne BlzdTwo
//     HqParam       AutoCheckFast AutoRefresh HqRefreshSpan SortRefreshSpan FontSize
//     JyParam       LockScreenSpan
//     Network       JobTimeout
//     Misc          ColorYzm
//     LoginSet      Use MaxZhLen PwdMaxLength PwdType AuthMaxLength AuthType
//     HqSites/Site, TradeSites/Site   Name Ip Port Weight HostType
//     LoginModes/Mode                 ZhLx Desc HostType
//     Branches/ITEM                   ID Name HostType
//     SecureModes/Mode                Type Name
//     BranchMap     HEADLEN MaxAccountLen MustAccountLen, with yybs/ITEM ID HostType Prefix
//     ZxLinks       Name Url, with Link Name Url

#include <array>

#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/ZxLinkInfo.h"

namespace ns {
class XMLNode;
}

// One login mode: the account type it stands for and its label.
class LoginMode {
public:
    int16_t zhlx = 0;     // 8 fund account, 9 customer number, 0-3 shareholder codes ...
    Text zhdesc;
    int32_t hosttype = 0;
};

// Input rules of the login form (types: 1 digits, 2 letters, 3 letters and digits).
class LoginSet {
public:
    int32_t buse = 0, maxzhlen = 0, pwdmaxlength = 0, pwdtype = 0, authmaxlength = 0, authtype = 0;
};

class Misc {
public:
    int32_t coloryzm = 0;  // non-zero draws the check code in colours
};

// One branch.
class Yybs {
public:
    Text yybid;
    Text yybname;
    int32_t hosttype = 0;  // 2 = the broker's Hong Kong trade host
};

class SecureMode {
public:
    int32_t ntype = 0;  // 0 local check code, other values an authentication password of that type
    Text sname;
};

// The account ranges of one virtual branch: up to 10 inclusive pairs.
class YybRange {
public:
    int32_t ids = 0;
    int32_t hosttype = 0;
    int32_t nRealNum = 0;
    std::array<std::array<int32_t, 2>, 10> ranges{};
    int32_t GetStartRange(int32_t j) const { return j >= 0 && j < nRealNum ? ranges[j][0] : 0; }
    int32_t GetEndRange(int32_t j) const { return j >= 0 && j < nRealNum ? ranges[j][1] : 0; }
    // Reads "lo-hi; lo-hi" (at most 10 pairs; malformed pairs skipped).
    void parse(const std::string& text);
};

// The virtual branch table.
class Vyyb {
public:
    int32_t maxaccountlen = 0, mustaccountlen = 0, headlen = 0;
    ListRef<YybRange> yybrange;
};

class NetworkParam {
public:
    int32_t njobtimeout = 25;  // trade answer time-out in seconds
};

// One broker's configuration.
class JyConfig {
public:
    Text qsjc;           // short name, also the broker's cache folder
    Text qsname;         // display name
    int16_t qsid = 0;
    Text fversion, assversion;  // version texts, joined "%@.%@"
    Text updatetag;
    int16_t tradeType = 0;      // 2 password keyboard with punctuation, 3 futures broker
    int32_t showAB = 0, showGG = 0, showQH = 0;
    bool bfindbestSite = false;
    bool bfindbesthqSite = false;
    ListRef<TradeSite> tradesite;
    ListRef<TradeSite> hqsite;
    std::shared_ptr<VersionParam> versionParams = std::make_shared<VersionParam>();
    std::shared_ptr<HqParamInfo> hqParams = std::make_shared<HqParamInfo>();
    std::shared_ptr<JyParamInfo> jyParams = std::make_shared<JyParamInfo>();
    std::shared_ptr<NetworkParam> network = std::make_shared<NetworkParam>();
    std::shared_ptr<ZxLinkInfo> zxLinks = std::make_shared<ZxLinkInfo>();
    std::shared_ptr<LoginSet> loginsets = std::make_shared<LoginSet>();
    std::shared_ptr<Misc> pmisc = std::make_shared<Misc>();
    ListRef<LoginMode> loginmode;
    ListRef<Yybs> yybs;
    ListRef<SecureMode> secure;
    std::shared_ptr<Vyyb> vyybs;  // absent when the broker has no branch map

    // Reads one broker ITEM element.
    static std::shared_ptr<JyConfig> fromXml(const ns::XMLNode& item);
};

class QsConfig {
public:
    // Reads the bundle's broker file, then the broker's patched copy when one exists and parses.
    QsConfig();
    // An empty configuration (no broker) for callers that fill it themselves.
    struct Empty {};
    explicit QsConfig(Empty) {}

    std::vector<std::shared_ptr<JyConfig>> jyconfigs;

    // Reloads from the broker's patch folder ("<qsjc>/T0002/iPadpatch/rIvodu.xml"); false (and
    // nothing changed) when that copy is missing or holds no broker.
    bool updatejyconfig();
    // Replaces the list from a broker file; false (and nothing changed) when it holds no broker.
    bool loadFromPath(const std::string& path);
};
