/*
 * Checks how long a stored answer counts as fresh and which requests may be cached at all. Keys
 * are request numbers or dotted names; built-in rows are extended or replaced by AddRows from a
 * text of "name,milliseconds" entries. A lookup reads ":" as ".", tries the key itself, then its
 * head pattern such as "HQ.*", and ends at a default of 2000 ms.
 */
#include <gtest/gtest.h>

#include "SessionManager/DataCache/CacheTimeoutTable.h"

using namespace qor::mobile;

namespace {

TEST(CacheTimeoutTable, BuiltInRowsAndSettingOverrides) {
    CacheTimeoutTable table;
    struct Case {
        const char* key;
        bool redirect;
        int64_t timeoutMs;
    } builtIn[] = {
        {"4630", true, 600000}, {"4631", true, 600000}, {"4632", true, 10000}, {"4633", true, 600000},
        {"4640", true, 30000},  {"4641", true, 30000},  {"4650", true, 3000},  {"4651", true, 4000},
        {"4652", true, 5000},   {"4653", true, 5000},   {"4654", true, 30000}, {"4655", true, 3000},
        {"4657", true, 30000},  {"4658", true, 600000}, {"4659", true, 600000}, {"4668", true, 120000},
        {"4669", true, 5000},   {"4670", true, 30000},  {"4656", true, 2000},  {"HQ.list", false, 2000},
    };
    for (const Case& c : builtIn) EXPECT_EQ(table.TimeoutOf(c.key, c.redirect), c.timeoutMs) << c.key;

    // Traced: 4650 goes from 3000 to 9000, and HQ names from 2000 to 7000. 4632 falls to 2000, not
    // back to its built-in 10000. The empty entry ends the reading, so 4640 keeps 30000 instead of
    // 1.
    table.AddRows("4650,9000;HQ.*,7000;4632,0;;4640,1");
    Case overridden[] = {
        {"4650", true, 9000},       // replaced
        {"HQ:list", false, 7000},   // ":" reads as ".", then the head pattern
        {"HQ.a.b", false, 7000},
        {"4632", true, 2000},       // 0 counts as the default
        {"4640", true, 30000},      // after the empty entry nothing is read
        {".x", false, 2000},        // no "." after the first character: the key itself
    };
    for (const Case& c : overridden) EXPECT_EQ(table.TimeoutOf(c.key, c.redirect), c.timeoutMs) << c.key;
}

TEST(CacheTimeoutTable, CacheableByKeyOrHeadPattern) {
    CacheTimeoutTable table;
    table.AddRows("VESK.*,1000;ACL.list,5;0123456789012345678901234567890123456789012345678901234567890123456789,5");
    // "VESK.*" needs the dot, so VESKX does not match, and "ACL.list" is no pattern, so it covers
    // that one name. The last key is the first 63 characters of the 70 in the setting.
    struct Case {
        const char* key;
        bool cacheable;
    } cases[] = {
        {"4650", true},          {"4680", false},     {"VESK:1040", true},  {"VESK.1", true},
        {"VESKX", false},        {"ACL:list", true},  {"ACL.other", false}, {"", false},
        // A name beyond 63 characters is cut when read from the setting.
        {"012345678901234567890123456789012345678901234567890123456789012", true},
    };
    for (const Case& c : cases) EXPECT_EQ(table.IsCacheable(c.key), c.cacheable) << c.key;
}

TEST(CacheTimeoutTable, FreshWithinTheTimeOutInclusive) {
    CacheTimeoutTable table;
    const int64_t now = 1'700'000'000'000;
    EXPECT_TRUE(table.IsFresh("4650", true, now - 3000, now));
    EXPECT_FALSE(table.IsFresh("4650", true, now - 3001, now));
    EXPECT_FALSE(table.IsFresh("4650", true, 0, now));  // a row never answered
    // A default time-out makes no key cacheable: IsFresh only judges the age, and IsCacheable must
    // be asked separately.
    EXPECT_TRUE(table.IsFresh("9999", true, now - 2000, now));  // redirect pattern, 2000
}

}  // namespace
