/*
 * Keeps the shareholder codes of an account and picks a main normal and a main credit code for
 * each of seven markets. CalcGdInfo derives the main records, flags and counts from gddms, so it
 * has to run again after the list changes; mainSlot maps an account type to the fields it fills.
 * The other lookups scan gddms directly through nthMatching and countMatching, which also serve
 * the linked accounts of xyglkhmx. Lookups return the shared rows themselves, so a change to a
 * result shows in the list.
 */
#include "Classes/Model/GdInfo.h"

#include <utility>

using model::describe;

namespace {

struct WtTypeLabel {
    int32_t wttype;
    const char* market;
    const char* holder;
};

// Market and shareholder labels by account type.
constexpr WtTypeLabel kWtTypeLabels[] = {
    {0, "深A", "深A股东"},      {1, "沪A", "沪A股东"},       {2, "深B", "深B股东"},
    {3, "沪B", "沪B股东"},      {12, "三板A", "三板人民币"}, {13, "三板B", "三板港币"},
    {14, "三板港", "三板美元"}, {40, "沪H", "沪H股东"},
};

// Returns a pointer into the static table, valid for the whole run, or null for an unlisted type
// such as 4 or 5.
const WtTypeLabel* labelOf(int32_t wttype) {
    for (const auto& label : kWtTypeLabels)
        if (label.wttype == wttype) return &label;
    return nullptr;
}

// The four types tested first belong to both groups. For the rest, any group value other than 1
// acts as group 0, so type 12 is in group 0.
bool inGroup(int32_t wttype, int32_t group) {
    if (wttype == 21 || wttype == 22 || wttype == 23 || wttype == 26) return true;
    bool shanghai = wttype == 1 || wttype == 3;
    return group == 1 ? shanghai : !shanghai;
}

// Returns the match at the zero-based index, or null when there are too few. The index drops only
// on a row that passes pred, since the && chain stops earlier for null and unmatched rows.
template <class Pred>
std::shared_ptr<GdmxInfo> nthMatching(const ListRef<GdmxInfo>& list, int32_t index, Pred pred) {
    if (!list || index < 0) return nullptr;
    for (const auto& row : *list)
        if (row && pred(*row) && index-- == 0) return row;
    return nullptr;
}

// Uses the same row test as nthMatching, so with the same pred the valid indexes run from 0 to
// this count minus 1.
template <class Pred>
int32_t countMatching(const ListRef<GdmxInfo>& list, Pred pred) {
    int32_t n = 0;
    if (list)
        for (const auto& row : *list)
            if (row && pred(*row)) ++n;
    return n;
}

}  // namespace

// Starts from a default object and sets each field by hand, so a new field has to be added here or
// the copy keeps its default.
std::shared_ptr<GdmxInfo> GdmxInfo::deepcopy() const {
    auto copy = std::make_shared<GdmxInfo>();
    copy->wttype = wttype;
    copy->specTrade = specTrade;
    copy->bxyjygd = bxyjygd;
    copy->bhgtgd = bhgtgd;
    copy->gdmc = describe(gdmc);
    copy->gddm = describe(gddm);
    copy->zjzh = describe(zjzh);
    copy->xwdm = describe(xwdm);
    copy->memo = describe(memo);
    return copy;
}

std::string GdmxInfo::GetWtTypeStr() const {
    const auto* label = labelOf(wttype);
    return label ? label->market : "";
}

std::string GdmxInfo::GetWtTypeStr2(int32_t type) {
    const auto* label = labelOf(type);
    return label ? label->holder : "";
}

// For a credit row of type 1 with code A123 this gives "沪A A123(信用)". An unknown type leaves the
// market part empty, so the text starts with the space.
std::string GdmxInfo::GetGdDescribe() const {
    return GetWtTypeStr() + " " + describe(gddm) + (bxyjygd ? "(信用)" : "");
}
std::string GdmxInfo::GetGdDescribe2() const {
    return GetWtTypeStr() + " " + describe(gddm) + "(席位:" + describe(xwdm) + ")";
}
std::string GdmxInfo::GetGdDescribe3() const { return GetWtTypeStr() + " " + describe(gddm); }

void GdmxInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeInt(wttype, "GdmxInfowttype");
    c.encodeInt(specTrade, "GdmxInfospecTrade");
    c.encodeBool(bxyjygd, "GdmxInfobxyjygd");
    c.encodeBool(bhgtgd, "GdmxInfobhgtgd");
    c.encodeText(gdmc, "GdmxInfogdmc");
    c.encodeText(gddm, "GdmxInfogddm");
    c.encodeText(zjzh, "GdmxInfozjzh");
    c.encodeText(xwdm, "GdmxInfoxwdm");
    c.encodeText(memo, "GdmxInfomemo");
}
void GdmxInfo::decodeFields(const ArchiveCoder& c) {
    wttype = c.decodeInt("GdmxInfowttype");
    specTrade = c.decodeInt("GdmxInfospecTrade");
    bxyjygd = c.decodeBool("GdmxInfobxyjygd");
    bhgtgd = c.decodeBool("GdmxInfobhgtgd");
    gdmc = c.decodeText("GdmxInfogdmc");
    gddm = c.decodeText("GdmxInfogddm");
    zjzh = c.decodeText("GdmxInfozjzh");
    xwdm = c.decodeText("GdmxInfoxwdm");
    memo = c.decodeText("GdmxInfomemo");
}

// Gives pointers to the members, so callers can read and write one market without a switch of
// their own. They are valid only as long as this object. Every type in kMarketTypes needs a case
// here, because releasegdmxs and CalcGdInfo dereference the slot without a null check.
GdInfo::MainSlot GdInfo::mainSlot(int32_t wttype) {
    switch (wttype) {
        case 0: case 4: return {&m_SZA_MainGd, &m_SZA_MainxyGd, &m_SZA_MainFlag, &m_SZA_MainxyFlag};
        case 1: case 5: return {&m_SHA_MainGd, &m_SHA_MainxyGd, &m_SHA_MainFlag, &m_SHA_MainxyFlag};
        case 2: return {&m_SZB_MainGd, &m_SZB_MainxyGd, &m_SZB_MainFlag, &m_SZB_MainxyFlag};
        case 3: return {&m_SHB_MainGd, &m_SHB_MainxyGd, &m_SHB_MainFlag, &m_SHB_MainxyFlag};
        case 12: return {&m_SBA_MainGd, &m_SBA_MainxyGd, &m_SBA_MainFlag, &m_SBA_MainxyFlag};
        case 13: return {&m_SBB_MainGd, &m_SBB_MainxyGd, &m_SBB_MainFlag, &m_SBB_MainxyFlag};
        case 14: return {&m_SBG_MainGd, &m_SBG_MainxyGd, &m_SBG_MainFlag, &m_SBG_MainxyFlag};
        default: return {};
    }
}

std::pair<std::shared_ptr<GdmxInfo>, std::shared_ptr<GdmxInfo>> GdInfo::mainRecords(int32_t wttype) const {
    // The const_cast only reuses the mapping of mainSlot: nothing is written through the slot, and
    // the caller gets copies of the two shared pointers.
    MainSlot slot = const_cast<GdInfo*>(this)->mainSlot(wttype);
    if (!slot.gd) return {};
    return {*slot.gd, *slot.xygd};
}

// Clears the derived main records along with the list; otherwise they would keep old rows alive
// and GetMainGdStr would still find them.
void GdInfo::releasegdmxs() {
    gddms.reset();
    for (int32_t type : kMarketTypes) {
        MainSlot slot = mainSlot(type);
        slot.gd->reset();
        slot.xygd->reset();
        *slot.flag = 0;
        *slot.xyflag = 0;
    }
    m_gdnum.fill(0);
    m_xygdnum.fill(0);
    m_gdcount = 0;
    savedate.reset();
}

// Rebuilds everything from scratch, so repeated calls do not add up. An absent list leaves every
// main record null and every flag and count 0.
void GdInfo::CalcGdInfo(int32_t loginType, const Text& rawzjzh) {
    // Counts every entry, including null rows and types outside the seven markets such as 40, so
    // it can exceed the sum of the market counts.
    m_gdcount = static_cast<int16_t>(gddms ? gddms->size() : 0);
    for (std::size_t m = 0; m < kMarketTypes.size(); ++m) {
        const int32_t type = kMarketTypes[m];
        MainSlot slot = mainSlot(type);
        // Four candidates per market: the first row and the first row containing the login
        // account, each for normal and for credit codes.
        std::shared_ptr<GdmxInfo> first, firstOwn, firstXy, firstXyOwn;
        int16_t count = 0, xycount = 0;
        if (gddms) {
            for (const auto& row : *gddms) {
                if (!row || row->wttype != type) continue;
                // An empty login account must be ruled out here, because find with an empty string
                // succeeds on every code.
                bool own = rawzjzh && !rawzjzh->empty() && row->gddm && row->gddm->find(*rawzjzh) != std::string::npos;
                // The references choose the normal or credit pair once; the null tests below then
                // keep the earliest row in list order.
                auto& anyFirst = row->bxyjygd ? firstXy : first;
                auto& ownFirst = row->bxyjygd ? firstXyOwn : firstOwn;
                if (!anyFirst) anyFirst = row;
                if (own && !ownFirst) ownFirst = row;
                ++(row->bxyjygd ? xycount : count);
            }
        }
        // With login type 1, account 123 and Shanghai A codes A001 and A1234, the main code is
        // A1234. With another login type it is A001.
        const bool loginMarket = loginType == type;
        *slot.gd = loginMarket && firstOwn ? firstOwn : first;
        *slot.xygd = loginMarket && firstXyOwn ? firstXyOwn : firstXy;
        *slot.flag = *slot.gd ? 1 : 0;
        *slot.xyflag = *slot.xygd ? 1 : 0;
        // Indexed by the position in kMarketTypes, not by account type: Shanghai A, type 1, is at
        // index 2.
        m_gdnum[m] = count;
        m_xygdnum[m] = xycount;
    }
}

// A result of 0 is also the Shenzhen A type, so it does not tell whether the code was found;
// GetGddm does.
int32_t GdInfo::GetZhlbFromGddm(const Text& gddm) const {
    auto row = GetGddm(gddm);
    return row ? row->wttype : 0;
}

// Compares code texts, not rows, so a code equal to a main record's code is marked whichever row
// it came from.
std::string GdInfo::GetMainGdStr(const Text& gddm) const {
    if (!gddm) return "";
    for (int32_t type : kMarketTypes) {
        auto [normal, credit] = mainRecords(type);
        for (const auto& main : {normal, credit})
            if (main && model::sameText(main->gddm, gddm)) return "(主)";
    }
    return "";
}

int32_t GdInfo::GetGdCountBySc(int32_t group) const {
    return countMatching(gddms, [&](const GdmxInfo& g) { return inGroup(g.wttype, group); });
}
std::shared_ptr<GdmxInfo> GdInfo::GetGdMxByScIndex(int32_t group, int32_t index) const {
    return nthMatching(gddms, index, [&](const GdmxInfo& g) { return inGroup(g.wttype, group); });
}
// Gives the position within the group that GetGdMxByScIndex takes, not the index in gddms. With
// rows of types 0, 1 and 3, the type 3 row is at position 1 of group 1.
int32_t GdInfo::GetGdIndexBySc(int32_t group, const std::shared_ptr<GdmxInfo>& gdmx) const {
    if (!gdmx || !gddms) return -1;
    int32_t position = 0;
    for (const auto& row : *gddms) {
        if (!row || !inGroup(row->wttype, group)) continue;
        // Matches by pointer, so a deepcopy of a listed row is not found and gives -1.
        if (row == gdmx) return position;
        ++position;
    }
    return -1;
}

int32_t GdInfo::GetGdCountByScType(int32_t wttype) const { return GetGdMxNumByWttype(wttype); }
std::shared_ptr<GdmxInfo> GdInfo::GetGdMxByScIndexType(int32_t wttype, int32_t index) const {
    return nthMatching(gddms, index, [&](const GdmxInfo& g) { return g.wttype == wttype; });
}
std::shared_ptr<GdmxInfo> GdInfo::GetGdMxByScIndexAndName(int32_t wttype, const Text& name) const {
    return nthMatching(gddms, 0, [&](const GdmxInfo& g) { return g.wttype == wttype && model::sameText(g.gddm, name); });
}
// The first row of the type in list order, which can differ from the main record that CalcGdInfo
// chose by login account.
std::shared_ptr<GdmxInfo> GdInfo::GetGdMxByWttype(int32_t wttype) const { return GetGdMxByScIndexType(wttype, 0); }
int32_t GdInfo::GetGdMxNumByWttype(int32_t wttype) const {
    return countMatching(gddms, [&](const GdmxInfo& g) { return g.wttype == wttype; });
}
std::shared_ptr<GdmxInfo> GdInfo::GetGddm(const Text& gddm) const {
    return nthMatching(gddms, 0, [&](const GdmxInfo& g) { return model::sameText(g.gddm, gddm); });
}

// With credit flags false, false, true, index 1 and xyflag true give 2, while index 1 and xyflag
// false stay at 1.
int32_t GdInfo::GetGdIndex(int32_t index, bool xyflag) const {
    if (!gddms || gddms->empty()) return 0;
    if (index < 0 || static_cast<std::size_t>(index) >= gddms->size()) index = 0;
    const auto& at = (*gddms)[static_cast<std::size_t>(index)];
    if (at && at->bxyjygd == xyflag) return index;
    for (std::size_t i = 0; i < gddms->size(); ++i)
        if ((*gddms)[i] && (*gddms)[i]->bxyjygd == xyflag) return static_cast<int32_t>(i);
    // 0 is also the answer when no entry has the flag or the list is empty, so the caller has to
    // check the entry before using it.
    return 0;
}

void GdInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(gddms, "GdInfogddms");
    c.encodeDate(savedate, "GdInfosavedate");
    c.encodeInt(m_gdcount, "GdInfom_gdcount");
}
// The main records, flags and per-market counts are neither stored nor restored here; CalcGdInfo
// has to run after decoding before mainRecords or GetMainGdStr reflect the rows.
void GdInfo::decodeFields(const ArchiveCoder& c) {
    gddms = c.decodeList<GdmxInfo>("GdInfogddms");
    savedate = c.decodeDate("GdInfosavedate");
    m_gdcount = static_cast<int16_t>(c.decodeInt("GdInfom_gdcount"));
}

std::shared_ptr<xyglkhmx> xyglkhmx::deepcopy() const {
    auto copy = std::make_shared<xyglkhmx>();
    copy->strxykhh = describe(strxykhh);
    // The list goes through deepCopyList rather than plain assignment, which would leave both
    // accounts holding the same row objects.
    copy->gddms = model::deepCopyList(gddms);
    return copy;
}
// Returns the first row of the type in list order; a linked account has no main records to prefer.
std::shared_ptr<GdmxInfo> xyglkhmx::GetXyPtGdmx(int32_t wttype) const {
    return nthMatching(gddms, 0, [&](const GdmxInfo& g) { return g.wttype == wttype; });
}
int32_t xyglkhmx::GetXyPtGdmxNum(int32_t wttype) const {
    return countMatching(gddms, [&](const GdmxInfo& g) { return g.wttype == wttype; });
}
std::shared_ptr<GdmxInfo> xyglkhmx::GetXyPtGdmx1(const Text& gddm) const {
    return nthMatching(gddms, 0, [&](const GdmxInfo& g) { return model::sameText(g.gddm, gddm); });
}
void xyglkhmx::encodeFields(ArchiveCoder& c) const {
    c.encodeText(strxykhh, "xyglkhmxstrxykhh");
    c.encodeList(gddms, "xyglkhmxgddms");
}
void xyglkhmx::decodeFields(const ArchiveCoder& c) {
    strxykhh = c.decodeText("xyglkhmxstrxykhh");
    gddms = c.decodeList<GdmxInfo>("xyglkhmxgddms");
}

bool xyglkhInfo::IsExistGlzh(const Text& glzh) const {
    // An absent id and the literal text "(null)" count as existing even without a list. An empty
    // id gets no such shortcut and is compared with the rows.
    if (!glzh || *glzh == "(null)") return true;
    if (xykhs)
        for (const auto& row : *xykhs)
            if (row && model::sameText(row->strxykhh, glzh)) return true;
    return false;
}
void xyglkhInfo::encodeFields(ArchiveCoder& c) const {
    c.encodeList(xykhs, "xyglkhInfoxykhs");
    c.encodeDate(savedate, "xyglkhInfosavedate");
}
void xyglkhInfo::decodeFields(const ArchiveCoder& c) {
    xykhs = c.decodeList<xyglkhmx>("xyglkhInfoxykhs");
    savedate = c.decodeDate("xyglkhInfosavedate");
}
