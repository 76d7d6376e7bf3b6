/*
 * Maps a session type's integer to its name through the kRows table and to its creation rules
 * through comparisons written out below, so a new table row leaves those rules unchanged.
 */
#include "SessionManager/SessionMgrBridge/SessionTypes.h"

#include <cstdio>

namespace session_types {

namespace {
bool InFamily(int type, int base) { return type >= base && type <= base + 999; }
}  // namespace

const Row* Find(int type) {
    for (const Row& row : kRows)
        if (type >= row.first && type <= row.last) return &row;
    return nullptr;
}

std::string SessionName(int type) {
    const Row* row = Find(type);
    if (!row) return "";
    if (row->first == row->last) return row->name;
    char name[64];
    // The row's name is itself the format string, so a family's name holds one %d; type 2005 in
    // the row starting at 2000 gives 5 and "TCMultiJYSession5".
    std::snprintf(name, sizeof name, row->name, type - row->first);
    return name;
}

int ConnectionOption(int type, int tpSer2LongCon) {
    const bool shortLinks = type == 7 || InFamily(type, 3000);
    return shortLinks && tpSer2LongCon < 1 ? 64 : 16;
}

const char* OpenJobName(int type) {
    return type == 3 || type == 4 || type == 8 || InFamily(type, 2000) ? "CTAJob_Open" : "CTAJob_OpenEx";
}

bool IsQuoteLike(int type) { return type == 0 || type == 9; }

const char* ClassName(int type) {
    if (type == 3 || type == 4 || InFamily(type, 2000)) return "CT_5X";
    if (type == 8) return "CT_CTP";
    return nullptr;
}

bool UsesSecondJobCache(int type) { return type == 7 || InFamily(type, 3000); }

}  // namespace session_types
