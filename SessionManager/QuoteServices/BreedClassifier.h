// The breed classifier: a security's breed ("AGG", "KCB", "KZZ", "HKGG", ...) from its market
// number and code, the breed-type aliases that fold some breeds into broader ones, and the
// market's major type and two-letter abbreviation. Plain functions over constant tables
// (BreedTables.cpp) and one process-wide alias table.
//
// The alias table is written only by LoadBreedTypeMap, on the main thread at start-up before the
// quote services classify anything; later reads take no lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qor::mobile {

// One alias: a breed code and the breed it reads as (32-byte zero-terminated texts each).
struct BreedTypeAlias {
    char code[32];
    char alias[32];
};
using BreedTypeMap = std::array<BreedTypeAlias, 8>;

// Null only for a null code.
const char* GetBreedType(int market, const char* code);
// The breed, replaced by its alias when the process-wide table holds one; null for a null code.
const char* GetBreedTypeStr(int market, const char* code);
// The major market type for markets 0 to 102, else 0 (the code is not used).
int GetBigMarketType(int market, const char* code);
// The two-letter abbreviation for markets 4 to 102, else "NONE".
const char* GetMarketAbbrev(int market);

// The process-wide alias table, holding the defaults until LoadBreedTypeMap runs.
BreedTypeMap& GetBreedTypeMap();
// Back to the defaults, then every alias whose code is set to 1 under [TYPE] of
// "<homePath>/config/breedtypemap.ini" is switched off. A missing file keeps every default.
void LoadBreedTypeMap(BreedTypeMap& table, const std::string& homePath);
// The alias of the first entry whose code is exactly `code`; "" for none (or a null or empty code).
const char* BreedTypeMapLookup(const BreedTypeMap& table, const char* code);

// The tables (BreedTables.cpp).
struct MarketBreed {
    int market;
    const char* breed;
};
struct MarketText {
    int market;
    const char* text;
};
struct MarketType {
    int market;
    int type;
};
std::span<const MarketBreed> BreedByMarketTable();  // markets classified by their number alone
std::span<const MarketType> BigMarketTypeTable();   // the non-zero entries
std::span<const MarketText> MarketAbbrevTable();    // the entries other than "NONE"
const BreedTypeMap& DefaultBreedTypeMap();

}  // namespace qor::mobile
