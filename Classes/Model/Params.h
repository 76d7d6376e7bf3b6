#pragma once
// Quote, trade, system and version settings of the broker configuration and the cache.

#include <memory>

#include "Classes/Model/Codable.h"

// Quote settings: fastest-site search, automatic refresh and its intervals (seconds), font size.
class HqParamInfo : public Codable {
public:
    QOR_CODABLE(HqParamInfo)
    bool bautocheckfast = true;
    bool bautorefreshhq = true;
    int32_t nhqrefreshspan = 10;
    int32_t nsortrefreshspan = 10;
    int32_t nfontsize = 16;
    std::shared_ptr<HqParamInfo> deepcopy() const { return std::make_shared<HqParamInfo>(*this); }
};

// Trade settings of the account: minutes of idle time after which the trade screens lock.
class JyParamInfo : public Codable {
public:
    QOR_CODABLE(JyParamInfo)
    int32_t nlockscreenspan = 30;
    std::shared_ptr<JyParamInfo> deepcopy() const { return std::make_shared<JyParamInfo>(*this); }
};

// System settings: the alert style and five reserved numbers.
class SysParamInfo : public Codable {
public:
    QOR_CODABLE(SysParamInfo)
    int32_t nalertstyle = 0;
    int32_t nreserved1 = 0, nreserved2 = 0, nreserved3 = 0, nreserved4 = 0, nreserved5 = 0;
    std::shared_ptr<SysParamInfo> deepcopy() const { return std::make_shared<SysParamInfo>(*this); }
};

// Version numbers of the broker configuration and its update counters.
class VersionParam : public Codable {
public:
    QOR_CODABLE(VersionParam)
    int32_t versionID = 0;
    int32_t hostUpdate = 0;
    int32_t riskUpdate = 0;
    int32_t serviceUpdate = 0;
    int32_t zxUpdate = 0;
    int32_t blzdone = 0;
    int32_t blzdtwo = 0;
    std::shared_ptr<VersionParam> deepcopy() const { return std::make_shared<VersionParam>(*this); }
    // Copies the seven numbers of `other`.
    void copyFields(const VersionParam& other);
};
