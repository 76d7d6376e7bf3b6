/*
 * Turns a market number and a security code into a breed text, by code prefixes for markets 0, 1
 * and -1, by a marker in the code for several others, and by a constant table keyed on the market
 * for the rest. GetBreedTypeStr then passes that breed through the process-wide alias table, which
 * LoadBreedTypeMap rebuilds from the defaults and an ini file. The texts returned are literals or
 * point into the alias table, so callers do not free them, and reloading the table can change an
 * alias a caller still holds.
 */
#include "SessionManager/QuoteServices/BreedClassifier.h"

#include <cstdlib>
#include <cstring>

#include "SessionManager/SessionMgrBridge/QorQsCfg.h"

namespace qor::mobile {

namespace {

bool Starts(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

template <class... P>
bool StartsAny(const char* s, P... prefixes) {
    return (Starts(s, prefixes) || ...);
}

const char* Shenzhen(const char* s) {
    if (s[0] == '1' && s[1] >= '5' && s[1] <= '8') return "JYSJJ";
    if (s[0] == '3' && s[1] == '9') return "JYSZS";
    // Must come before the two-digit list below, whose "13" would claim it: "131810" gives ZQHG,
    // while "130001" falls through to ZQOTHER.
    if (Starts(s, "131")) return "ZQHG";
    if (Starts(s, "12")) return "KZZ";
    if (Starts(s, "30")) return "CYB";
    if (Starts(s, "00")) return "AGG";
    if (Starts(s, "20")) return "BGG";
    if (StartsAny(s, "10", "11", "13", "14", "19")) return "ZQOTHER";
    return "ABOTHER";
}

const char* Shanghai(const char* s) {
    if (s[0] == '5' && s[1] != '8') return "JYSJJ";
    if (Starts(s, "880")) return s[3] == '3' || s[3] == '4' ? "HYBKZS" : "BKZS";
    if (Starts(s, "204")) return "ZQHG";
    if (StartsAny(s, "11", "132")) return "KZZ";
    const long value = std::atol(s);
    // Catches codes by value before the leading-digit tests: "000001" is 1 and gives JYSZS, not
    // the ZQOTHER of a leading 0. Text that is not a number converts to 0 and lands here too.
    if (value < 1000 || value > 989999) return "JYSZS";
    if (StartsAny(s, "688", "689")) return "KCB";
    if (s[0] == '6') return "AGG";
    if (Starts(s, "900")) return "BGG";
    if (s[0] == '0' || s[0] == '1') return "ZQOTHER";
    return "ABOTHER";
}

// Market unknown: the code alone.
const char* ByCode(const char* s) {
    const size_t length = std::strlen(s);
    if (length == 5) return "HKGG";
    if (length != 6) return "ABOTHER";
    if (StartsAny(s, "00", "30")) return "AGG";
    if (Starts(s, "20")) return "BGG";
    if (s[0] == '6') return "AGG";
    if (Starts(s, "900")) return "BGG";
    return "ABOTHER";
}

}  // namespace

const char* GetBreedType(int market, const char* code) {
    if (!code) return nullptr;
    switch (market) {
    case 0: return Shenzhen(code);
    case 1: return Shanghai(code);
    case -1: return ByCode(code);
    case 28:
    case 29:
    case 30:
    case 47:
    case 60: return std::strstr(code, "L9") ? "QHZS" : "MAINQH";
    case 37: return StartsAny(code, "899", "NQ") ? "SBZS" : "SIMPLE";
    case 44: return StartsAny(code, "899", "NQ") ? "SBZS" : "SBGG";
    default: break;
    }
    for (const MarketBreed& row : BreedByMarketTable())
        if (row.market == market) return row.breed;
    return "NONE";
}

const char* GetBreedTypeStr(int market, const char* code) {
    const char* breed = GetBreedType(market, code);
    if (!breed) return nullptr;
    const char* alias = BreedTypeMapLookup(GetBreedTypeMap(), breed);
    // The lookup returns "" rather than null for no match, so reading its first character is
    // enough. Market 0 with "300750" gives CYB, which reads as ABGG by default.
    return *alias ? alias : breed;
}

int GetBigMarketType(int market, const char*) {
    // The cast turns a negative market into a large number, so -1 becomes 65535 and leaves here.
    if (static_cast<uint16_t>(market) > 102) return 0;
    for (const MarketType& row : BigMarketTypeTable())
        if (row.market == market) return row.type;
    return 0;
}

const char* GetMarketAbbrev(int market) {
    for (const MarketText& row : MarketAbbrevTable())
        if (row.market == market) return row.text;
    return "NONE";
}

BreedTypeMap& GetBreedTypeMap() {
    static BreedTypeMap table = DefaultBreedTypeMap();
    return table;
}

void LoadBreedTypeMap(BreedTypeMap& table, const std::string& homePath) {
    table = DefaultBreedTypeMap();
    const std::string path = homePath + "/config/breedtypemap.ini";
    for (BreedTypeAlias& entry : table) {
        if (!entry.code[0]) continue;
        const std::string value =
            QorQsCfg::sharedInstance().GetValueIn(path, "TYPE", entry.code, std::string("0"), ns::Encoding::UTF8);
        // Blanking the entry keeps the array's fixed size; the lookup passes over empty codes.
        if (std::atoi(value.c_str()) == 1) entry = BreedTypeAlias{};
    }
}

const char* BreedTypeMapLookup(const BreedTypeMap& table, const char* code) {
    if (!code || !*code) return "";
    for (const BreedTypeAlias& entry : table)
        if (entry.code[0] && std::strcmp(entry.code, code) == 0) return entry.alias;
    return "";
}

}  // namespace qor::mobile
