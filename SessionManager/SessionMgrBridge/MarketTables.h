// The market and code classification behind the utility class: market names by set code, the
// Shanghai (1) and Shenzhen (0) board rules by code, the index and share tests built on them, and
// the simplified-to-traditional character table with its loader.
//
// Codes are zero-terminated byte texts (null reads as ""); names are UTF-8. The prefix tests keep
// no shared buffer, so the functions may run on any thread once the tables are loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace market_tables {

// One named set code of the name table.
struct MarketName {
    int setCode;
    const char* name;
};
// Every named set code, in set-code order.
std::basic_string_view<MarketName> MarketNameRows();

// Writes the name table (the same values on every call); before it, set codes from 2 up have no name.
void InitMarketNames();
// Set codes 0 and 1 by the code rules, a negative set code "", others their table entry; nullptr
// when the set code has no name (or lies beyond the table).
const char* GetMarketDesc(int setCode, const char* code);
bool IsABIndexCode(int setCode, const char* code);
bool IsGzIndexCode(int setCode, const char* code);
bool IsIndexCode(int setCode, const char* code);
bool IsAShareCode(int setCode, const char* code);
bool IsBShareCode(int setCode, const char* code);

// Fills the traditional-character table from the dictionary file, once per process (a file that
// cannot be opened is not tried again). Conflicting lines are reported on the standard output and
// the first entry kept.
void LoadJTFTDict(const std::string& path);
// The traditional character of a simplified GBK code (first byte × 256 + second), 0 for none.
uint16_t JTFTEntry(uint16_t gbkCode);
// Forgets the loaded table (tests).
void ResetJTFTDictForTesting();

}  // namespace market_tables
