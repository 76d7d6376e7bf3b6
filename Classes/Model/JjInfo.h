#pragma once
// Fund and wealth-product models: companies, the user's accounts at them, the codes with their
// rules, and the container with lookup dictionaries and counters. The session state holds one
// container for open-end funds and one for wealth products.

#include "Classes/Model/Codable.h"

// One fund account of the user at a fund company.
class JjZhInfo : public Codable {
public:
    QOR_CODABLE(JjZhInfo)
    Text jjgsdm;  // fund company code; the key of the account in `jjzhdict`
    Text jjgsmc;  // fund company name
    Text jjzh;    // fund account number at that company
    Text khmc;    // customer name
    Text zjhm;    // identity document number
    std::shared_ptr<JjZhInfo> deepcopy() const;
};

// One fund company.
class JjgsInfo : public Codable {
public:
    QOR_CODABLE(JjgsInfo)
    int32_t njjbs = 0;  // kind flag
    Text jjgsdm;
    Text jjgsmc;
    Text jjgsdesc;      // display text "<code> <name>"
    std::shared_ptr<JjgsInfo> deepcopy() const;
};

// One fund or product code with its rules.
class JjdmInfo : public Codable {
public:
    QOR_CODABLE(JjdmInfo)
    int32_t njjbs = 0;
    float zdcyfe = 0;     // minimum holding in shares
    double zgshfe = 0;    // largest redeemable share amount
    float jjjz = 0;       // net asset value
    float grzdsgje = 0;   // minimum subscription for persons
    float frzdsgje = 0;   // minimum subscription for institutions
    int32_t njjjyzt = 0;  // 0 open for purchase, 1 open for initial subscription, other neither
    Text jjgsdm;
    Text jjdm;            // the key of the record in `jjdmdict`
    Text jjmc;
    Text jjjyzt;          // trading state as text
    std::shared_ptr<JjdmInfo> deepcopy() const;
    // "<code> <name>(<state>)".
    std::string GetJjDescribe() const;
    // "<code> <name>".
    std::string GetJjDescribe2() const;
};

// The container. Only the four lists and `savedate` are archived; the dictionaries, sub-lists and
// counters are rebuilt by whoever fills it. A record in a list and a dictionary is one shared object.
class JjInfo : public Codable {
public:
    QOR_CODABLE(JjInfo)
    bool bqueryjjzhflag = false;  // the fund accounts have been queried in this session
    int16_t njjzhztbz = 0;
    int16_t njjnum = 0;           // codes in `jjdminfo`
    int16_t nkrgjjnum = 0;        // codes open for initial subscription (`jjrgdminfo`)
    int16_t nksgjjnum = 0;        // codes open for purchase (`jjsgdminfo`)
    Text strjjzhztbz;
    MapRef<JjZhInfo> jjzhdict;    // company code -> account
    MapRef<JjdmInfo> jjdmdict;    // code -> record
    ListRef<JjdmInfo> jjsgdminfo;
    ListRef<JjdmInfo> jjrgdminfo;
    DateValue savedate;
    ListRef<JjgsInfo> jjgsinfo;
    ListRef<JjZhInfo> jjzhinfo;
    ListRef<JjdmInfo> jjdminfo;
    ListRef<JjdmInfo> lcdqdminfo; // fixed-term products
    MapRef<JjdmInfo> lcdqdict;
    int32_t nlcdqnum = 0;

    std::shared_ptr<JjdmInfo> GetJjdmInfo(const Text& code) const;
    // `GetJjDescribe2` of the code's record, or the code itself when it is not known.
    std::string GetJJDescribe(const Text& code) const;
    std::shared_ptr<JjdmInfo> GetLcdqdmInfo(const Text& code) const;
    std::string GetLcdqDescribe(const Text& code) const;
    // Empties the container: drops `strjjzhztbz`, the dictionaries, sub-lists and lists, and zeroes
    // the counters; `bqueryjjzhflag`, `njjzhztbz` and `savedate` keep their values.
    void releasejjinfos();
};
