/*
 * Keeps one table of time-outs by function key that settles both whether a request is cached and
 * how long its answer stays fresh. Built-in rows come first and AddRows can override them by name.
 * Nothing here locks, so rows must not be added while another thread looks one up.
 */
#include "SessionManager/DataCache/CacheTimeoutTable.h"

#include <algorithm>
#include <cstdlib>

#include "clib/clibText.h"

namespace qor::mobile {
namespace {

struct DefaultRow {
    const char* key;
    int64_t timeoutMs;
};

constexpr DefaultRow kDefaultRows[] = {
    {"CTAJob_Redirect.*", 2000}, {"4630", 600000}, {"4631", 600000}, {"4633", 600000},
    {"4632", 10000},             {"4640", 30000},  {"4641", 30000},  {"4650", 3000},
    {"4651", 4000},              {"4652", 5000},   {"4653", 5000},   {"4654", 30000},
    {"4655", 3000},              {"4657", 30000},  {"4658", 600000}, {"4659", 600000},
    {"4668", 120000},            {"4669", 5000},   {"4670", 30000},
};

std::string dotted(std::string key) {
    std::replace(key.begin(), key.end(), ':', '.');
    return key;
}

// "Abc.Def" gives "Abc.*"; a key without a dot gives ".*", which matches no built-in row, so an
// unlisted number is not cacheable by default.
std::string headPattern(const std::string& key) {
    size_t dot = key.find('.');
    return (dot == std::string::npos ? std::string() : key.substr(0, dot)) + ".*";
}

}  // namespace

CacheTimeoutTable::CacheTimeoutTable() {
    for (const DefaultRow& row : kDefaultRows) rows_[row.key] = row.timeoutMs;
}

void CacheTimeoutTable::AddRows(const char* list) {
    if (!list) return;
    for (int n = 1;; ++n) {
        char entry[1024];
        if (!clibGetField(list, entry, sizeof entry, n, ';') || !*entry) break;
        char name[64];
        char value[64];
        clibGetField(entry, name, sizeof name, 1, ',');
        clibGetField(entry, value, sizeof value, 2, ',');
        // A value without digits becomes 0: the name still counts as cacheable, and TimeoutOf uses
        // the fallback for it.
        rows_[name] = std::atol(value);
    }
}

const int64_t* CacheTimeoutTable::find(const std::string& key) const {
    auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : &it->second;
}

bool CacheTimeoutTable::IsCacheable(const std::string& functionKey) const {
    std::string key = dotted(functionKey);
    return find(key) || find(headPattern(key));
}

// An exact row wins over the pattern. A redirect number without its own row takes the
// "CTAJob_Redirect.*" time, while IsCacheable does not consult that row for it.
int64_t CacheTimeoutTable::TimeoutOf(const std::string& functionKey, bool redirect) const {
    std::string key = dotted(functionKey);
    std::string pattern;
    if (redirect) {
        pattern = "CTAJob_Redirect.*";
    } else {
        size_t dot = key.find('.', 1);
        pattern = dot == std::string::npos ? key : key.substr(0, key.find('.')) + ".*";
    }
    const int64_t* timeout = find(key);
    if (!timeout) timeout = find(pattern);
    return timeout && *timeout ? *timeout : kDefaultTimeoutMs;
}

bool CacheTimeoutTable::IsFresh(const std::string& functionKey, bool redirect, int64_t updateTime,
                                int64_t now) const {
    // The limit itself still counts as fresh: with 3000 ms for "4650", an answer aged 3000 ms is
    // fresh and one aged 3001 ms is expired.
    return TimeoutOf(functionKey, redirect) >= now - updateTime;
}

}  // namespace qor::mobile
