#pragma once
// The trading-session table: per market (and optionally per product prefix) the sessions of the
// trading day as minutes after midnight.

#include "Classes/Model/Codable.h"

class Timecfgmx : public Codable {
public:
    QOR_CODABLE(Timecfgmx)
    int32_t theSetcode = 0;   // market code
    Text pzdm;                // product prefix with "?" wildcards; "?" alone covers the market
    int16_t secNum = 0;       // number of sessions
    int16_t allMinNum = 0;    // trading minutes of the day
    TextListRef timeArray;    // open and close of each session, 8 texts, the last close repeated
    std::shared_ptr<Timecfgmx> deepcopy() const;
    // How well the entry fits a product code: 0 for an entry covering the whole market (prefix
    // empty or `pzdm` "(null)"), the prefix length when the code begins with it, else -1.
    int32_t GetSameIndex(const std::string& code) const;
};

class timecfgInfo : public Codable {
public:
    QOR_CODABLE(timecfgInfo)
    ListRef<Timecfgmx> timecfgs;
    void setTimecfgs(ListRef<Timecfgmx> list) { timecfgs = std::move(list); }
    // Fills the table from the bundle's session file "timecfg.ini"; false when it cannot be read.
    bool loadTimeCfgFromFile();
    // Fills the table from the broker's patch folder copy ("<qsjc>/T0002/iPadpatch/timecfg.ini").
    bool updateTimeCfgFromFile(const std::string& qsjc);
    // Reads a session file: "<market text>#<market number>,<prefix>,<open1>,<close1>,<sessions>,
    // <minutes>[,<open2>,<close2> ... up to 5 pairs]" with HHMM times. Bad lines are skipped.
    bool loadFromPath(const std::string& path);
};
