#pragma once
// A configured trade or quote server site of the broker, and a saved site list with its last choice.

#include "Classes/Model/Codable.h"

class TradeSite : public Codable {
public:
    QOR_CODABLE(TradeSite)
    Text sname;              // display name
    Text ip;                 // dotted IPv4 address or host name
    int32_t nport = 0;
    int32_t weight = 0;      // for quote sites also the index of the matching trade site
    int32_t hosttype = 0;    // 2 = the broker's Hong Kong trade host
    bool bfindbest = false;  // taken part in the current fastest-site search
    double ntime = -1;       // seconds of the last connect test, -1 when none
    double stime = 0;
    // An independent copy with the same values.
    std::shared_ptr<TradeSite> deepcopy() const { return std::make_shared<TradeSite>(*this); }
};

// A saved site list: used once for trade sites (`localjysites`) and once for quote sites.
class TradeSiteInfo : public Codable {
public:
    QOR_CODABLE(TradeSiteInfo)
    bool bfindbest = false;   // pick the fastest site automatically
    int32_t nlastindex = 0;   // index of the site used last (may be -1 or out of range)
    ListRef<TradeSite> tradesites;
    // Releases every site record, empties and drops the list.
    void releaseSiteinfos();
};
