// The bridge's session types: the integers by which the screens name the core's sessions, each
// with its session name, the bridge's result handler and the cluster its plain connect uses; and
// the rules by which a session of a type is created (connection option, session options).
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>

namespace session_types {

// One type, or a numbered family first..last whose name is formatted with n = type - first.
struct Row {
    int first;
    int last;
    const char* name;
    const char* handler;
    const char* cluster;  // "": given by the type's login or connect operation
};

inline constexpr Row kRows[] = {
    {0, 0, "HQSession", "OnHQNotify:", "100"},
    {2, 2, "TQSession", "OnTQNotify:", "101"},
    {3, 3, "JY5xHSession", "OnJY5xHNotify:", "102"},
    {4, 4, "XY5xHSession", "OnXY5xHNotify:", "103"},
    {5, 5, "TPJYSession", "OnTPJYNotify:", "202"},
    {6, 6, "TPSerSession", "OnTPSerNotify:", ""},
    {7, 7, "TPSer2Session", "OnTPSer2Notify:", ""},
    {8, 8, "CTPSession", "OnCTPNotify:", "203"},
    {9, 9, "ZXSession", "OnZXNotify:", "500"},
    {1000, 1999, "TPMultiJYSession%d", "OnTPMultiJYNotify:", ""},
    {2000, 2999, "TCMultiJYSession%d", "OnTCMultiJYNotify:", ""},
    {3000, 3999, "TPSer2MultiSession%d", "OnTPSer2MultiNotify:", ""},
    {4000, 4999, "TPSerMultiSession%d", "OnTPSerMultiNotify:", ""},
    {5000, INT_MAX, "QorMultiSession%d", "OnQorMultiSessionNotify:", ""},
};

// The row of a type; null for types without a session (1, 10 to 999, negative).
const Row* Find(int type);
// The session name of a type; "" when it has none.
std::string SessionName(int type);

// Connection option: 16 long-lived; 64 short, for types 7 and 3000+n when [Frame] "TPSer2LongCon"
// is below 1.
int ConnectionOption(int type, int tpSer2LongCon);

// Creation rules of the session options, by type.
const char* OpenJobName(int type);        // "CTAJob_Open" for 3, 4, 8, 2000+n; else "CTAJob_OpenEx"
bool IsQuoteLike(int type);               // 0 and 9: job time-outs, OEM "HQ", encryption level 0
const char* ClassName(int type);          // "CT_5X" for 3, 4, 2000+n; "CT_CTP" for 8; else null
bool UsesSecondJobCache(int type);        // 7 and 3000+n

}  // namespace session_types
