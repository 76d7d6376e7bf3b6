// Which requests the request cache keeps, and how long a stored answer stays fresh, by function
// key: the decimal "ReqNo" of a quote redirect or the name of a TQL call.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace qor::mobile {

class CacheTimeoutTable {
public:
    // The fallback of a missing or zero time-out.
    static constexpr int64_t kDefaultTimeoutMs = 2000;

    // The built-in rows.
    CacheTimeoutTable();

    // Adds or replaces rows from a "name,ms;name,ms;..." list (the "NeedCache" setting). Reading
    // stops at the first empty entry; names and values are cut to 63 characters.
    void AddRows(const char* list);

    // Cached at all: the key (":" read as "."), else the part before its first "." plus ".*".
    bool IsCacheable(const std::string& functionKey) const;
    // Time-out of a stored answer; redirect tells a quote redirect job from a TQL call.
    int64_t TimeoutOf(const std::string& functionKey, bool redirect) const;
    // Fresh while now - updateTime is within the time-out. A row never answered has updateTime 0.
    bool IsFresh(const std::string& functionKey, bool redirect, int64_t updateTime, int64_t now) const;

private:
    const int64_t* find(const std::string& key) const;

    std::map<std::string, int64_t, std::less<>> rows_;
};

}  // namespace qor::mobile
