// Market classes, server targets, trading-session arithmetic and price limits.

#include <cstdlib>

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"

namespace {

// Minutes after midnight in open and close pairs: 570 is 9:30, 690 is 11:30, 780 is 13:00 and 900
// is 15:00. The repeated 900s are empty sessions that fill the list to eight bounds, which
// positionOf needs to answer for times after the close.
const std::vector<std::string> kDefaultBounds{"570", "690", "780", "900", "900", "900", "900", "900"};

bool isOneOf(int16_t v, std::initializer_list<int16_t> set) {
    for (int16_t s : set)
        if (v == s) return true;
    return false;
}

bool codeStartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The table entry for a market and product: highest score of at least 0, the earlier on a tie;
// market 71 also looks at the entries of market 31.
std::shared_ptr<Timecfgmx> bestEntry(const ClientInfo* info, uint8_t market, const std::string& pzdm) {
    if (!info || !info->timecfginfos || !info->timecfginfos->timecfgs) return nullptr;
    std::shared_ptr<Timecfgmx> best;
    int32_t bestScore = -1;
    for (const auto& entry : *info->timecfginfos->timecfgs) {
        if (!entry) continue;
        if (entry->theSetcode != market && !(market == 71 && entry->theSetcode == 31)) continue;
        int32_t score = entry->GetSameIndex(pzdm);
        if (score > bestScore) {
            bestScore = score;
            best = entry;
        }
    }
    return best;
}

// Turns a minute of the day into a 1-based count of trading minutes. T holds open and close pairs,
// and `done` sums the sessions already finished. With the default bounds 10:00 (600) gives 31, the
// midday break gives 120 and 13:05 (785) gives 785 - 780 + 120 + 1 = 126. Times up to the first
// open give 1. The n tests let a shorter list pass, and a time beyond its last session gives 0.
int32_t positionOf(int32_t t, const std::vector<int32_t>& T) {
    const size_t n = T.size();
    if (n >= 1 && t <= T[0]) return 1;
    if (n >= 2 && t < T[1]) return t - T[0] + 1;
    int32_t done = n >= 2 ? T[1] - T[0] : 0;
    if (n >= 3 && t < T[2]) return done;
    if (n >= 4 && t < T[3]) return t - T[2] + done + 1;
    if (n >= 4) done += T[3] - T[2];
    if (n >= 5 && t < T[4]) return done;
    if (n >= 6 && t < T[5]) return t - T[4] + done + 1;
    if (n >= 6) done += T[5] - T[4];
    if (n >= 7 && t < T[6]) return done;
    if (n >= 8 && t < T[7]) return t - T[6] + done + 1;
    if (n >= 8) return done + T[7] - T[6];
    return 0;
}

// Gives the minute of the day at which the 0-based bar of `length` minutes ends. The breaks are
// added in order, since each test relies on the shifts before it. With the default bounds and
// 30-minute bars, bar 0 ends at 600; bar 3 reaches 690, the morning close, and moves on to 780.
int32_t barEnd(int32_t index, int32_t length, const std::vector<int32_t>& T) {
    const size_t n = T.size();
    int32_t r = n >= 1 ? T[0] + length * (index + 1) : 0;
    if (n >= 3 && r >= T[1]) r += T[2] - T[1];
    if (n >= 5 && r >= T[3]) r += T[4] - T[3];
    if (n >= 7 && r >= T[5]) r += T[6] - T[5];
    // The cap at the last close applies only with all eight bounds: bar 8 of 30 minutes would
    // reach 930 and is held at 900.
    if (n >= 8 && r >= T[7]) return T[7];
    return r;
}

}  // namespace

uint8_t EGetData::getTargetFromMaketID(int16_t market) const { return getTargetFromMaketID(market, btTatget.load()); }

// A market outside the set gets target 0, whatever the keyboard target is. This set has 60 but not
// -2, while getTargetFromSetcode has -2 but not 60, so the two are not interchangeable.
uint8_t EGetData::getTargetFromMaketID(int16_t market, uint8_t keyboardTarget) {
    return isOneOf(market, {27, 28, 29, 30, 31, 32, 47, 48, 49, 60, 71}) ? keyboardTarget : 0;
}

uint8_t EGetData::getTargetFromSetcode(int16_t market) const {
    return isOneOf(market, {27, 28, 29, 30, 31, 32, 47, 48, 49, 71, -2}) ? btTatget.load() : 0;
}

// Codes in neither set, 60 among them, fall to 100.
int16_t EGetData::getMarketTypeFromSetCode(int16_t market) {
    if (isOneOf(market, {27, 31, 32, 48, 49, 71, -2})) return 101;
    if (isOneOf(market, {28, 29, 30, 47})) return 102;
    return 100;
}

// Returns the number of sessions and fills `bounds`, which is emptied first so that an unknown
// market leaves no old values behind.
int16_t EGetData::getValidTimeWithMarketID(uint8_t market, std::vector<std::string>& bounds,
                                           const std::string& pzdm) const {
    bounds.clear();
    if (market == 0 || market == 1) {
        bounds = kDefaultBounds;
        // Two real sessions, although the list holds eight bounds.
        return 2;
    }
    auto entry = bestEntry(clientinfos.get(), market, pzdm);
    if (!entry) return 0;
    // An entry may lack its list; the session count is still returned, so a non-zero result does
    // not promise any bounds.
    if (entry->timeArray) bounds = *entry->timeArray;
    return entry->secNum;
}

int16_t EGetData::getTimeDistanceWithMarketID(uint8_t market, const std::string& pzdm) const {
    // The two default sessions of 120 minutes each.
    if (market == 0 || market == 1) return 240;
    auto entry = bestEntry(clientinfos.get(), market, pzdm);
    return entry ? entry->allMinNum : 0;
}

namespace {
std::vector<int32_t> minutesOf(const std::vector<std::string>& bounds) {
    std::vector<int32_t> out;
    out.reserve(bounds.size());
    for (const auto& b : bounds) out.push_back(model::intValue(b));
    return out;
}
}  // namespace

int32_t EGetData::getQorMinute(int32_t hour, int32_t minute, int32_t setcode, const std::string& pzdm) {
    std::vector<std::string> bounds;
    getValidTimeWithMarketID(static_cast<uint8_t>(setcode), bounds, pzdm);
    // Parsed before `bounds` is moved into the member below; the lock then covers only that
    // hand-over.
    auto T = minutesOf(bounds);
    {
        std::lock_guard lock(m_stateLock);
        m_timeArray = std::move(bounds);
    }
    return positionOf(hour * 60 + minute, T);
}

int32_t EGetData::getMinuteFromFZ(int32_t index, int32_t length, int32_t setcode, const std::string& pzdm) {
    std::vector<std::string> bounds;
    getValidTimeWithMarketID(static_cast<uint8_t>(setcode), bounds, pzdm);
    auto T = minutesOf(bounds);
    {
        std::lock_guard lock(m_stateLock);
        m_timeArray = std::move(bounds);
    }
    return barEnd(index, length, T);
}

std::vector<std::string> EGetData::timeArray() const {
    // The copy is made under the lock, so the caller's list cannot change while another call
    // replaces m_timeArray.
    std::lock_guard lock(m_stateLock);
    return m_timeArray;
}

// Sorts a code into a class by market and leading digits. Market 1 yields 10 to 18, market 0 the
// other numbers, and any further market 0. Missing characters read as '\0', so an empty code lands
// in the default class, 9 or 18.
int16_t EGetData::GetStockType(int16_t market, std::string_view code) {
    const char c0 = code.size() > 0 ? code[0] : '\0';
    const char c1 = code.size() > 1 ? code[1] : '\0';
    const int value = std::atoi(std::string(code).c_str());
    if (market == 0) {
        switch (c0) {
        case '0': return (c1 == '8' || c1 == '3') ? 1 : c1 == '0' ? 0 : 9;
        case '1':
            switch (c1) {
            case '0': return 2;
            case '1': return 3;
            case '2': return 4;
            case '3': return 5;
            case '6': return 19;
            case '7':
            case '8': return 6;
            default: return 9;
            }
        case '2': return 7;
        case '3': return c1 == '9' ? 9 : 8;
        case '4': return 20;
        default: return 9;
        }
    }
    if (market == 1) {
        switch (c0) {
        // The whole number decides here: "000001" is 1 and gives 18, while "010107" is 10107 and
        // gives 12.
        case '0': return value <= 30 ? 18 : 12;
        case '1': return c1 == '2' ? 13 : 14;
        case '2': return 15;
        case '5': return c1 == '8' ? 11 : 16;
        case '6': return 10;
        case '7':
            // Two- and three-digit prefixes are mixed, so "751000" matches "75" and gives 12,
            // while "730000" matches none and gives 18.
            for (std::string_view p : {"704", "744", "733", "75", "77"})
                if (codeStartsWith(code, p)) return 12;
            return 18;
        case '9': return value < 999000 ? 17 : 18;
        default: return 18;
        }
    }
    return 0;
}

// Computes the upper or lower price limit from the previous close; 0 means that no limit applies.
float EGetData::GetTPPrice(std::string_view name, std::string_view code, int16_t market, float close, bool up,
                           int32_t decimals) {
    const int16_t cls = GetStockType(market, code);
    if (codeStartsWith(name, "N")) return 0;
    const int e = decimals == 3 ? 1000 : 100;
    double rate, keep;
    // The name is tested before the class, so such a name gets five percent even in a class that
    // otherwise has no limit.
    if (codeStartsWith(name, "S") || name.find("ST") != std::string_view::npos) {
        rate = 0.05;
        keep = 0.95;
    } else if (isOneOf(cls, {1, 2, 3, 4, 5, 11, 12, 13, 14, 15})) {
        return 0;
    } else if (cls == 20) {
        rate = 0.05;
        keep = 0.95;
    } else {
        rate = 0.1;
        keep = 0.9;
    }
    const float fe = static_cast<float>(e);
    if (up) {
        // Adding 0.5 rounds, and the extra 0.001 carries a half that floating point holds slightly
        // too low. For a close of 10.05 with two decimals the step is 100.5, rounded to 101, and
        // the limit becomes 11.06.
        const int k = static_cast<int>(static_cast<double>(close) * rate * e + 0.5 + 0.001);
        // The step is added in single precision, as the screens have always shown it.
        const float u = fe * (static_cast<float>(k) / fe + close);
        return static_cast<float>(static_cast<int>(u + 0.5 + 0.001)) / fe;
    }
    // The lower limit is rounded once, straight from the product: 10.05 gives 904.5, then 905, so
    // 9.05.
    return static_cast<float>(static_cast<int>(static_cast<double>(close) * keep * e + 0.5 + 0.001)) / fe;
}
