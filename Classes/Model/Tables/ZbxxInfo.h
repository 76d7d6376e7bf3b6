#pragma once
// Indicator parameters: one definition per indicator type (0-20 the indicators MACD ... SAR,
// 21 the volume averages, 22 the price moving averages).

#include "Classes/Model/Codable.h"

class Zbxxmx : public Codable {
public:
    QOR_CODABLE(Zbxxmx)
    Text zbName;
    int16_t nzbType = 0;
    int16_t nMax1 = 0, nMax2 = 0, nMax3 = 0, nMax4 = 0;
    int16_t nMin1 = 0, nMin2 = 0, nMin3 = 0, nMin4 = 0;
    int16_t nParam1 = 0, nParam2 = 0, nParam3 = 0, nParam4 = 0;          // in use
    int16_t nDefault1 = 0, nDefault2 = 0, nDefault3 = 0, nDefault4 = 0;  // as loaded
    std::shared_ptr<Zbxxmx> deepcopy() const;
};

class ZbxxInfo : public Codable {
public:
    QOR_CODABLE(ZbxxInfo)
    ListRef<Zbxxmx> zbmxs;
    DateValue saveDate;
    // Releases every definition and leaves `zbmxs` absent.
    void releaseZbxxs();
    // The first definition of the type, or null (then every parameter reads as 0).
    std::shared_ptr<Zbxxmx> getZbmxfromZbType(int16_t type) const;
};
