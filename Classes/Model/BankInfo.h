#pragma once
// Bank accounts for transfers (single and multi-bank service) and Hong Kong customer rows.

#include "Classes/Model/Codable.h"

// One bank account.
class Yhxxmx : public Codable {
public:
    QOR_CODABLE(Yhxxmx)
    Text yh_zjzh;   // fund account tied to the bank
    Text yhdm;      // bank code
    Text yhmc;      // bank name
    Text yhzh;      // bank account
    int32_t nbz = 0;        // currency: 0 renminbi, 1 US dollar, 2 Hong Kong dollar
    int32_t nzrmmflag = 0;  // password rules of transfer in, transfer out and balance query:
    int32_t nzcmmflag = 0;  //   0 none, 1 funds password, 2 bank password, other values both
    int32_t nyemmflag = 0;
    int32_t nzzhbz = 0;     // 1 main account, 0 secondary, 2 other

    std::shared_ptr<Yhxxmx> deepcopy() const;
    std::string GetBzStr() const;   // "港币", "美元" or "人民币"
    std::string GetBzStr2() const;  // "港元", "美元" or "元"
    // The row's caption for a picker (main/secondary marker, bank name and code, currency).
    std::string GetYhDesc(bool hideCurrency, bool xyflag) const;
};

class YhxxInfo : public Codable {
public:
    QOR_CODABLE(YhxxInfo)
    ListRef<Yhxxmx> yhmxs;
    DateValue savedate;
    bool bqueryyhflag = false;  // the list is loaded for this session (not archived)
    // Releases every row, drops `yhmxs` and the save date.
    void releaseyhmxs();
    std::shared_ptr<Yhxxmx> GetYhmxFromYhDesc(const std::string& desc, bool hideCurrency, bool xyflag) const;
    std::shared_ptr<Yhxxmx> GetYhmxFromYhmc(const Text& yhmc) const;
};

class MultiYhxxInfo : public Codable {
public:
    QOR_CODABLE(MultiYhxxInfo)
    ListRef<Yhxxmx> multiyhmxs;
    ListRef<Yhxxmx> multiMainyhmxs;  // main renminbi entries, derived
    ListRef<Yhxxmx> multiRMByhmxs;   // renminbi entries, derived
    DateValue savedate;
    bool bquerymultiyhflag = false;
    // Releases every row, drops `multiyhmxs`, empties the derived lists and drops the save date.
    void releaseyhmxs();
    // Rebuild the derived lists from `multiyhmxs` and answer their counts (0 without a list).
    int32_t getRMBAccountNum();
    int32_t getMainAccountNum();
    std::shared_ptr<Yhxxmx> GetYhmxFromYhDesc(const std::string& desc, bool hideCurrency, bool xyflag) const;
};

// One Hong Kong customer row (all texts).
class GGKHxxmx {
public:
    Text yhzt;     // bank account status
    Text khmc;     // customer name
    Text khzh;     // customer account
    Text zjlb;     // identity document type
    Text zjhm;     // identity document number
    Text bankyyb;  // bank branch
    Text khzjzh;   // customer fund account
    // The activation state's text by `yhzt`; absent for an unknown state.
    Text GetBzStr() const;
    // The document type's name by `zjlb`; absent for an unknown type.
    Text GetZJLBStr() const;
};
