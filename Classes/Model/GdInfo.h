#pragma once
// Shareholder codes of the trade account, with the main code per market.

#include <array>
#include <utility>

#include "Classes/Model/Codable.h"

// One shareholder code row. `wttype`: 0 Shenzhen A, 1 Shanghai A, 2 Shenzhen B, 3 Shanghai B,
// 12, 13, 14 third board, 40 a connect-market code.
class GdmxInfo : public Codable {
public:
    QOR_CODABLE(GdmxInfo)
    int32_t wttype = 0;
    int32_t specTrade = 0;
    bool bxyjygd = false;   // credit (margin) shareholder code
    bool bhgtgd = false;    // connect-market code
    Text gdmc;              // holder name
    Text gddm;              // the code
    Text zjzh;              // fund account; empty or "0" when not given
    Text xwdm;              // seat code
    Text memo;

    std::shared_ptr<GdmxInfo> deepcopy() const;
    // The market label of `wttype` ("深A", ...), or "" for an unknown type.
    std::string GetWtTypeStr() const;
    // The shareholder label of an account type ("深A股东", ...), or "".
    static std::string GetWtTypeStr2(int32_t wttype);
    // "<market> <code>", with "(信用)" after a credit code.
    std::string GetGdDescribe() const;
    // "<market> <code>(席位:<seat>)".
    std::string GetGdDescribe2() const;
    // "<market> <code>".
    std::string GetGdDescribe3() const;
};

class GdInfo : public Codable {
public:
    QOR_CODABLE(GdInfo)
    ListRef<GdmxInfo> gddms;
    DateValue savedate;
    int16_t m_gdcount = 0;  // number of entries of `gddms`

    // Main records per market (present when the flag is 1): normal and credit shareholder codes.
    std::shared_ptr<GdmxInfo> m_SZA_MainGd, m_SZA_MainxyGd;
    std::shared_ptr<GdmxInfo> m_SZB_MainGd, m_SZB_MainxyGd;
    std::shared_ptr<GdmxInfo> m_SHA_MainGd, m_SHA_MainxyGd;
    std::shared_ptr<GdmxInfo> m_SHB_MainGd, m_SHB_MainxyGd;
    std::shared_ptr<GdmxInfo> m_SBA_MainGd, m_SBA_MainxyGd;
    std::shared_ptr<GdmxInfo> m_SBB_MainGd, m_SBB_MainxyGd;
    std::shared_ptr<GdmxInfo> m_SBG_MainGd, m_SBG_MainxyGd;
    int16_t m_SZA_MainFlag = 0, m_SZA_MainxyFlag = 0;
    int16_t m_SZB_MainFlag = 0, m_SZB_MainxyFlag = 0;
    int16_t m_SHA_MainFlag = 0, m_SHA_MainxyFlag = 0;
    int16_t m_SHB_MainFlag = 0, m_SHB_MainxyFlag = 0;
    int16_t m_SBA_MainFlag = 0, m_SBA_MainxyFlag = 0;
    int16_t m_SBB_MainFlag = 0, m_SBB_MainxyFlag = 0;
    int16_t m_SBG_MainFlag = 0, m_SBG_MainxyFlag = 0;

    // Number of codes and of credit codes per market, in the order of `kMarketTypes`.
    std::array<int16_t, 7> m_gdnum{};
    std::array<int16_t, 7> m_xygdnum{};

    // The account types of the seven markets SZA, SZB, SHA, SHB, SBA, SBB, SBG.
    static constexpr std::array<int32_t, 7> kMarketTypes{0, 2, 1, 3, 12, 13, 14};

    // The main-record slot of an account type (4 counts as Shenzhen A and 5 as Shanghai A, as the
    // order rules read them); null members for any other type.
    struct MainSlot {
        std::shared_ptr<GdmxInfo>* gd = nullptr;
        std::shared_ptr<GdmxInfo>* xygd = nullptr;
        int16_t* flag = nullptr;
        int16_t* xyflag = nullptr;
    };
    MainSlot mainSlot(int32_t wttype);
    // The normal and credit main records of an account type (null for other types).
    std::pair<std::shared_ptr<GdmxInfo>, std::shared_ptr<GdmxInfo>> mainRecords(int32_t wttype) const;

    // Releases every row, drops `gddms`, clears the main codes, flags, counts and the save date.
    void releasegdmxs();
    // Recomputes the main code and the counts of every market from `gddms`: for the market that the
    // login type names the main code is the first whose code contains the raw login account (else
    // the market's first code); for every other market the market's first code.
    void CalcGdInfo(int32_t loginType, const Text& rawzjzh);
    // `wttype` of the first row whose code equals `gddm`; 0 when none.
    int32_t GetZhlbFromGddm(const Text& gddm) const;
    // "(主)" when the code is one of the main records, else "".
    std::string GetMainGdStr(const Text& gddm) const;

    // Market groups: group 1 holds types 1 and 3, group 0 every other type; types 21, 22, 23 and
    // 26 belong to both.
    int32_t GetGdCountBySc(int32_t group) const;
    std::shared_ptr<GdmxInfo> GetGdMxByScIndex(int32_t group, int32_t index) const;
    int32_t GetGdIndexBySc(int32_t group, const std::shared_ptr<GdmxInfo>& gdmx) const;

    // Lookups by account type and code.
    int32_t GetGdCountByScType(int32_t wttype) const;
    std::shared_ptr<GdmxInfo> GetGdMxByScIndexType(int32_t wttype, int32_t index) const;
    std::shared_ptr<GdmxInfo> GetGdMxByScIndexAndName(int32_t wttype, const Text& name) const;
    std::shared_ptr<GdmxInfo> GetGdMxByWttype(int32_t wttype) const;
    int32_t GetGdMxNumByWttype(int32_t wttype) const;
    std::shared_ptr<GdmxInfo> GetGddm(const Text& gddm) const;
    // `index` when it is valid and that entry's credit flag is `xyflag` (an index out of range
    // counts as 0), else the index of the first entry with that flag, else 0.
    int32_t GetGdIndex(int32_t index, bool xyflag) const;
};

// One ordinary account linked to the credit account, with its shareholder codes.
class xyglkhmx : public Codable {
public:
    QOR_CODABLE(xyglkhmx)
    Text strxykhh;
    ListRef<GdmxInfo> gddms;
    std::shared_ptr<xyglkhmx> deepcopy() const;
    std::shared_ptr<GdmxInfo> GetXyPtGdmx(int32_t wttype) const;
    int32_t GetXyPtGdmxNum(int32_t wttype) const;
    std::shared_ptr<GdmxInfo> GetXyPtGdmx1(const Text& gddm) const;
};

// The accounts linked to the credit account.
class xyglkhInfo : public Codable {
public:
    QOR_CODABLE(xyglkhInfo)
    ListRef<xyglkhmx> xykhs;
    DateValue savedate;
    // YES for an absent id or "(null)", or when an entry's `strxykhh` equals it.
    bool IsExistGlzh(const Text& glzh) const;
};
