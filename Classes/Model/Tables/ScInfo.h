#pragma once
// Security classes of the markets: code prefix, market and account type of each class.

#include "Classes/Model/Codable.h"

class ScStrucInfo : public Codable {
public:
    QOR_CODABLE(ScStrucInfo)
    int32_t setcode = 0;   // market number (0 Shenzhen, 1 Shanghai, ...)
    Text zqdm;             // code prefix of the class
    int32_t nzhlb = 0;     // account type: 0, 1, 2, 3, 12, 13, 14
    int32_t nxsflag = 0;   // price decimals
    int32_t ngzbz = 0;     // bond kind: negative for no bond, 3 for a repo class
    std::shared_ptr<ScStrucInfo> deepcopy() const;
};

class ScInfo : public Codable {
public:
    QOR_CODABLE(ScInfo)
    ListRef<ScStrucInfo> m_scinfos;
    bool m_bHasSCStruc = false;  // the class table is present
    DateValue savedate;

    // Empties the list.
    void releasescinfos();
    // Reloads the classes from the broker's patch folder ("<qsjc>/T0002/iPadpatch/scinfo2.ini");
    // sets `m_bHasSCStruc` when a class was read. A missing or unreadable file leaves the table as
    // it was and answers false.
    bool loadScInfos(const std::string& qsjc);
    // Reads the class file at `path` (one class a line: setcode, prefix, account type, then the
    // optional price decimals and bond kind; blank lines and lines starting with ";" skipped).
    bool loadScInfosFromPath(const std::string& path);
};
