// Market rules from security codes: the class of a code (longest prefix in the broker's class
// table), its exchange side, its account type and the shareholder code an order uses.
#include <string_view>

#include "Classes/Model/ClientInfo.h"

namespace {

// Exact codes that trade in Shanghai although their prefix says otherwise, and the reverse.
constexpr std::string_view kShanghaiCodes[] = {"000696", "000896", "009704", "009905", "009908", "100009",
                                               "100087", "100220", "100016", "100177", "100716"};
// GetDomainFromCode looks these up before any prefix: 120002 starts with the Shanghai prefix 120
// but is Shenzhen through this list.
constexpr std::string_view kShenzhenCodes[] = {"100115", "126301", "100203", "100210", "100213", "100214",
                                               "100215", "100301", "100303", "120002", "120003", "120004",
                                               "111016", "111015", "111017", "111018", "111019"};
// Prefixes, Shanghai first: a code matching both lists is Shanghai.
constexpr std::string_view kShanghaiPrefixes[] = {"100", "009", "010", "120", "01",  "02",  "500",
                                                  "600", "900", "201", "129", "181", "737", "747",
                                                  "799", "704", "733", "816", "830", "11",  "19"};
// The 00 here is wider than the Shanghai 009, so 009xxx codes stay in Shanghai only because the
// Shanghai prefixes are tested first.
constexpr std::string_view kShenzhenPrefixes[] = {"184", "188", "200", "00", "101", "125",
                                                  "080", "131", "160", "161", "42"};

template <std::size_t N>
bool isOneOf(std::string_view code, const std::string_view (&codes)[N]) {
    for (auto c : codes)
        if (code == c) return true;
    return false;
}

template <std::size_t N>
bool startsWithAny(std::string_view code, const std::string_view (&prefixes)[N]) {
    // A code shorter than the prefix yields a shorter substr, which compares unequal, so short and
    // empty codes need no check of their own.
    for (auto p : prefixes)
        if (code.substr(0, p.size()) == p) return true;
    return false;
}

}  // namespace

// Returns the index in the class table of the longest zqdm that begins the code, or -1 without a
// table or a match. A setcode of -1 accepts entries of either side.
int32_t ClientInfo::GetNowSC(const std::string& code, int32_t setcode) const {
    if (!scinfos || !scinfos->m_bHasSCStruc || !scinfos->m_scinfos) return -1;
    int32_t best = -1;
    std::size_t bestLength = 0;
    const auto& list = *scinfos->m_scinfos;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& entry = list[i];
        if (!entry || (setcode != -1 && setcode != entry->setcode)) continue;
        if (!entry->zqdm || entry->zqdm->empty() || code.compare(0, entry->zqdm->size(), *entry->zqdm) != 0) continue;
        // The strict comparison keeps the earlier entry when two prefixes have equal length. With
        // entries 60 and 600, code 600000 takes 600 wherever it stands in the list.
        if (best < 0 || entry->zqdm->size() > bestLength) {
            best = static_cast<int32_t>(i);
            bestLength = entry->zqdm->size();
        }
    }
    return best;
}

std::shared_ptr<ScStrucInfo> ClientInfo::GetScStructInfo(const std::string& code, int32_t setcode) const {
    const int32_t index = GetNowSC(code, setcode);
    // The index test must come first: an index of 0 or more proves that scinfos is set, so the
    // later tests can dereference it.
    if (index < 0 || !scinfos->m_bHasSCStruc || !scinfos->m_scinfos ||
        static_cast<std::size_t>(index) >= scinfos->m_scinfos->size())
        return nullptr;
    return (*scinfos->m_scinfos)[static_cast<std::size_t>(index)];
}

// Returns 1 for Shanghai, 0 for Shenzhen, or 2 for codes starting with 0 or 1 that no list covers.
// The setcode counts only while a class table is loaded.
int32_t ClientInfo::GetDomainFromCode(const std::string& code, int32_t setcode) const {
    if (scinfos && scinfos->m_bHasSCStruc) {
        if (auto entry = GetScStructInfo(code, setcode)) return entry->setcode;
        // On a table miss the caller's 0 or 1 is taken as the answer; another setcode, such as -1,
        // goes on to the code lists.
        if (setcode == 0 || setcode == 1) return setcode;
    }
    if (isOneOf(code, kShanghaiCodes)) return 1;
    if (isOneOf(code, kShenzhenCodes)) return 0;
    if (startsWithAny(code, kShanghaiPrefixes)) return 1;
    if (startsWithAny(code, kShenzhenPrefixes)) return 0;
    // Only codes that missed all four lists get here: 150001 gives 2, 300750 gives 0 and 688001
    // gives 1.
    switch (code.empty() ? '\0' : code[0]) {
        case '0': case '1': return 2;
        case '2': return 1;
        case '3': case '4': return 0;
        default: return 1;
    }
}

// The table's nzhlb wins; otherwise the type follows from the exchange side and the leading
// digits. Side 2 has no type and gives -1.
int16_t ClientInfo::GetScNoVESK_FromCode(const std::string& code, int32_t setcode) const {
    if (scinfos && scinfos->m_bHasSCStruc)
        if (auto entry = GetScStructInfo(code, setcode)) return static_cast<int16_t>(entry->nzhlb);
    const char first = code.empty() ? '\0' : code[0];
    switch (GetDomainFromCode(code, setcode)) {
        case 1: return first == '9' ? 3 : 1;
        case 0:
            if (first == '2') return 2;
            // On the Shenzhen side 42 gives 13, 41 gives 14 and another 4x code, such as 430001,
            // gives 12.
            if (first == '4') {
                const char second = code.size() > 1 ? code[1] : '\0';
                return second == '2' ? 13 : second == '1' ? 14 : 12;
            }
            return 0;
        default: return -1;
    }
}

std::shared_ptr<GdmxInfo> ClientInfo::AutoChangeGddm(const std::shared_ptr<GdmxInfo>& current, const std::string& code,
                                                     bool xyflag, int32_t setcode) const {
    const int16_t type = GetScNoVESK_FromCode(code, setcode);
    // No account type can be derived, so the current choice stays, even if it is null.
    if (type == -1) return current;
    // A code that already fits is kept even when it is not the main record, so a user's own pick
    // within the market survives.
    if (current && current->wttype == type && current->bxyjygd == xyflag) return current;
    // When m_nQsbs is 4 the credit slot is not used, and a credit request gets the normal main
    // record.
    const bool margin = xyflag && m_nQsbs != 4;
    if (!gdinfos) return nullptr;
    // The slot points into gdinfos and is filled by GdInfo::CalcGdInfo; a type without a slot has
    // a null gd and ends in nullptr.
    GdInfo::MainSlot slot = gdinfos->mainSlot(type);
    if (!slot.gd) return nullptr;
    if (margin) return *slot.xyflag == 1 ? *slot.xygd : nullptr;
    return *slot.flag == 1 ? *slot.gd : nullptr;
}
