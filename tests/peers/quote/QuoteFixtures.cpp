#include "tests/peers/quote/QuoteFixtures.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/foundation/Encoding.h"
#include "tests/peers/quote/CompanyFigures.h"
#include "tests/peers/quote/HkSpreadTable.h"
#include "tests/peers/quote/LeRecord.h"

namespace qor::peers::QuoteFixtures {

std::string gbText(const std::string& utf8) { return ns::encode(utf8, ns::Encoding::GB18030).value_or(""); }

namespace {

// A small deterministic generator per security.
struct Walk {
    uint32_t state;
    explicit Walk(std::string_view code) : state(2166136261u) {
        for (char c : code) state = (state ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    // -1 .. 1
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>((state >> 8) & 0xFFFF) / 32767.5f - 1.0f;
    }
};

float round2(float v) { return std::round(v * 100.0f) / 100.0f; }

// An index trades the volume of many companies, so that its bars still fill the chart's volume
// scale in their units: a mainland index (bars in lots) ten times a share's, a Hong Kong index (bars
// in ten thousands of lots) a thousand times.
int32_t volumeScale(const SandboxSecurity& s) {
    if (!s.index) return 1;
    return s.setcode == 27 ? 1000 : s.setcode < 2 ? 10 : 1;
}

// Session bounds in minutes after midnight, those of the shipped broker file's timecfg.ini (the
// chart places a day's bars by them): mainland and the financial futures (market 47) 09:30-11:30,
// 13:00-15:00; Hong Kong 09:30-12:00, 13:00-16:00; the commodity futures 09:00-10:15, 10:30-11:30,
// 13:30-15:00.
std::vector<std::pair<int, int>> sessions(const SandboxSecurity& s) {
    if (marketClass(s.setcode) == 101) return {{570, 720}, {780, 960}};
    if (marketClass(s.setcode) == 102 && s.setcode != 47) return {{540, 615}, {630, 690}, {810, 900}};
    return {{570, 690}, {780, 900}};
}

}  // namespace

Book book(const SandboxSecurity& s, float now) {
    Book b{};
    if (marketClass(s.setcode) == 101 && !s.index) {
        int64_t ask = HkSpreadTable::UpOntoTable(std::max<int64_t>(1, std::llround(double(now) * 1000)));
        int64_t bid = ask;
        for (size_t i = 0; i < 5; ++i) {
            bid = std::max<int64_t>(1, bid - HkSpreadTable::Tick(bid, false));
            b.asks[i] = static_cast<float>(double(ask) / 1000);
            b.bids[i] = static_cast<float>(double(bid) / 1000);
            ask += HkSpreadTable::Tick(ask, true);
        }
        return b;
    }
    const float step = s.setcode < 2 ? 0.01f : 0.001f * now;
    for (size_t i = 0; i < 5; ++i) {
        b.bids[i] = now - step * static_cast<float>(i + 1);
        b.asks[i] = now + step * static_cast<float>(i);
    }
    return b;
}

const std::vector<SandboxSecurity>& securities() {
    static const std::vector<SandboxSecurity> list = {
        {1, "999999", "上证指数", 3050.12f, true}, {0, "399001", "深证成指", 9876.54f, true},
        {0, "399006", "创业板指", 1890.33f, true}, {1, "600000", "浦发银行", 10.00f},
        {1, "600036", "招商银行", 32.15f},         {1, "600519", "贵州茅台", 1688.00f},
        {1, "601318", "中国平安", 45.60f},         {1, "600887", "伊利股份", 28.30f},
        {1, "601988", "中国银行", 3.85f},          {1, "510050", "50ETF", 2.456f},
        {0, "000001", "平安银行", 11.20f},         {0, "000002", "万科A", 9.87f},
        {0, "000858", "五粮液", 150.20f},          {0, "002415", "海康威视", 33.40f},
        {0, "300750", "宁德时代", 190.00f},        {0, "159915", "创业ETF", 1.980f},
        {0, "000651", "格力电器", 38.50f},         {1, "688981", "中芯国际", 48.70f},
        {27, "HSI", "恒生指数", 17800.50f, true},  {31, "00700", "腾讯控股", 320.400f},
        {31, "00005", "汇丰控股", 62.350f},        {31, "09988", "阿里巴巴", 78.900f},
        {31, "01810", "小米集团", 15.220f},        {31, "03690", "美团", 98.650f},
        {47, "IF300", "沪深300指数", 3600.0f, true}, {47, "IF2606", "沪深主连", 3612.4f},
        {47, "TF2606", "五债主连", 102.345f},      {30, "AU2606", "黄金主连", 560.12f},
        {29, "M2609", "豆粕主连", 3120.0f},        {30, "CU2607", "沪铜主连", 71230.0f},
        // The other indexes the main screen's bottom bar asks for, after the tradeable list so
        // that pages and rankings over the first thirty stay as they were.
        {1, "999998", "A股指数", 3195.40f, true},  {1, "999997", "B股指数", 245.18f, true},
        {0, "399002", "成份A指", 10350.22f, true}, {0, "399003", "成份B指", 5120.70f, true},
        {0, "399005", "中小板指", 6230.15f, true}, {27, "GEM", "香港创业板指", 52.18f, true},
        // More of Hong Kong, so that its boards fill a ranking page (after the lists above, so
        // that everything counted over the first entries stays as it was).
        {31, "00001", "长和", 41.200f},            {31, "00002", "中电控股", 63.150f},
        {31, "00003", "香港中华煤气", 6.020f},     {31, "00011", "恒生银行", 98.400f},
        {31, "00016", "新鸿基地产", 80.350f},      {31, "00027", "银河娱乐", 36.900f},
        {31, "00066", "港铁公司", 27.550f},        {31, "00388", "香港交易所", 262.800f},
        {31, "00883", "中国海洋石油", 18.720f},    {31, "00939", "建设银行", 5.340f},
        {31, "00941", "中国移动", 72.600f},        {31, "01299", "友邦保险", 58.850f},
        {31, "01398", "工商银行", 4.210f},         {31, "02020", "安踏体育", 84.300f},
        // Zhengzhou's exchange, so that each futures exchange ranks a contract of its own.
        {28, "SR2609", "白糖主连", 5890.0f},
    };
    return list;
}

int marketClass(int16_t setcode) {
    switch (setcode) {
    case 27:
    case 31:
    case 32:
    case 48:
    case 49:
    case 71:
    case -2: return 101;
    case 28:
    case 29:
    case 30:
    case 47: return 102;
    default: return 100;
    }
}

bool mainlandIndex(const SandboxSecurity& s) { return s.index && s.setcode < 2; }

const SandboxSecurity* find(int16_t setcode, std::string_view code) {
    code = code.substr(0, code.find('\0'));
    for (const auto& s : securities())
        if (s.setcode == setcode && s.code == code) return &s;
    return nullptr;
}

std::vector<Minute> minutes(const SandboxSecurity& s, size_t traded) {
    std::vector<Minute> out;
    Walk walk(s.code);
    float price = s.close, turnover = 0;
    int64_t volume = 0;
    // A Hong Kong security trades only at the spread table's prices. The walk itself stays off the
    // table, so that a low price whose minute moves are under half a step still drifts.
    const bool hongKong = marketClass(s.setcode) == 101 && !s.index;
    const auto onTable = [&](float p) {
        if (!hongKong) return round2(p);
        return static_cast<float>(double(HkSpreadTable::NearestOnTable(std::llround(double(p) * 1000))) / 1000);
    };
    for (auto [open, close] : sessions(s))
        for (int m = open + 1; m <= close; ++m) {
            price = std::max(0.01f, price * (1.0f + walk.next() * 0.002f));
            const auto vol = static_cast<int32_t>(1000 + (walk.next() + 1.0f) * 5000) * volumeScale(s);
            const float at = onTable(price);
            volume += vol;
            turnover += price * static_cast<float>(vol);
            out.push_back({static_cast<int16_t>(m), at, round2(turnover / static_cast<float>(volume)), vol});
        }
    if (traded < out.size()) out.resize(std::max<size_t>(traded, 1));
    return out;
}

float marketValueOrSettlement(const SandboxSecurity& s) { return marketClass(s.setcode) == 102 ? s.close : 5.0e9f; }

bool isFund(const SandboxSecurity& s) {
    if (s.index || s.code.size() != 6) return false;
    return (s.setcode == 1 && s.code[0] == '5') || (s.setcode == 0 && (s.code.rfind("15", 0) == 0 || s.code.rfind("16", 0) == 0));
}

int16_t industry(const SandboxSecurity& s) {
    // Numbers of the minute chart's industry names: 1 金融行业, 11 房地产, 14 食品行业, 23 家电行业,
    // 24 电子信息, 29 电器行业, 35 电子器件, 37 酿酒行业.
    static const std::map<std::string, int16_t> kSectors = {
        {"600000", 1},  {"600036", 1},  {"601318", 1},  {"601988", 1},  {"000001", 1},
        {"000002", 11}, {"600887", 14}, {"000651", 23}, {"002415", 24}, {"300750", 29},
        {"688981", 35}, {"600519", 37}, {"000858", 37},
    };
    if (s.index || isFund(s) || marketClass(s.setcode) != 100) return 0;
    const auto at = kSectors.find(s.code);
    return at == kSectors.end() ? 25 : at->second;   // 综合行业 for a company not listed here
}

DaySummary summary(const SandboxSecurity& s, size_t traded) {
    const auto day = minutes(s, traded);
    DaySummary d{s.close, s.close, s.close, s.close, 0, 0};
    if (day.empty()) return d;
    d.open = d.high = d.low = day.front().now;
    for (const auto& m : day) {
        d.high = std::max(d.high, m.now);
        d.low = std::min(d.low, m.now);
        d.volume += m.volume;
        d.amount += static_cast<double>(m.now) * m.volume;
    }
    d.now = day.back().now;
    return d;
}

namespace {
int64_t quotedUnits(const SandboxSecurity& s, int64_t shares) {
    const bool hongKongSecurity = marketClass(s.setcode) == 101 && !s.index;
    return hongKongSecurity ? shares : shares / 100;
}
}  // namespace

int32_t quoteVolume(const SandboxSecurity& s, int64_t shares) { return static_cast<int32_t>(quotedUnits(s, shares)); }

namespace {
// Each minute what the day's total in the quote's unit grew by; a mainland index's minute volumes
// (`indexTurnover`) are its turnover's instead.
std::vector<int32_t> grownBy(const SandboxSecurity& s, const std::vector<Minute>& day, bool indexTurnover) {
    std::vector<int32_t> out;
    out.reserve(day.size());
    int64_t shares = 0, shownBefore = 0;
    double turnover = 0;
    for (size_t i = 0; i < day.size(); ++i) {
        shares += day[i].volume;
        turnover += static_cast<double>(day[i].now) * day[i].volume;
        int64_t shown = quotedUnits(s, shares);
        if (indexTurnover && mainlandIndex(s)) {
            // The quote gives the day's turnover as a float: the last minute ends where it does.
            const double quoted = i + 1 == day.size() ? static_cast<double>(static_cast<float>(turnover)) : turnover;
            shown = static_cast<int64_t>(std::floor(quoted / 100.0));
        }
        out.push_back(static_cast<int32_t>(shown - shownBefore));
        shownBefore = shown;
    }
    return out;
}
}  // namespace

std::vector<int32_t> minuteVolumes(const SandboxSecurity& s, const std::vector<Minute>& day) {
    return grownBy(s, day, true);
}

std::vector<int32_t> tickVolumes(const SandboxSecurity& s, const std::vector<Minute>& day) {
    return grownBy(s, day, false);
}

std::vector<uint8_t> quoteRecord(const SandboxSecurity& s, size_t traded) {
    const DaySummary day = summary(s, traded);
    const float high = day.high, low = day.low, now = day.now, open = day.open;
    const int64_t volume = day.volume;
    LeRecord r;
    r.i16(s.setcode).text(s.code, 6).text(gbText(s.name), marketClass(s.setcode) == 100 ? 8 : 16);
    r.f32(s.close).f32(open).f32(high).f32(low).f32(now);
    r.i32(quoteVolume(s, volume)).f32(1.02f).f32(static_cast<float>(day.amount));
    if (s.setcode < 2)
        r.f32(static_cast<float>(volume / 250)).f32(static_cast<float>(volume / 200));
    else
        r.i32(sandboxDay()).i32(150000);
    const Book levels = book(s, now);
    for (float p : levels.bids) r.f32(p);
    for (int i = 0; i < 5; ++i) r.i32(100 * (i + 3));
    for (float p : levels.asks) r.f32(p);
    for (int i = 0; i < 5; ++i) r.i32(100 * (i + 2));
    r.u8(0);
    if (s.setcode < 2)
        capitalFields(r, s);
    else
        r.i32(120000).i32(kOpenInterest).i16(31).zeros(2).f32(marketValueOrSettlement(s)).zeros(4);
    return r.take();
}

namespace {

// Today's local date and the trading days (Monday to Friday) before it, newest first.
std::vector<std::chrono::sys_days> daysBack(size_t count) {
    using namespace std::chrono;
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    sys_days day = sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                            std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    std::vector<sys_days> out{day};
    while (out.size() < count) {
        day -= days{1};
        const unsigned wd = weekday{day}.c_encoding();
        if (wd != 0 && wd != 6) out.push_back(day);
    }
    return out;
}

int32_t ymd(std::chrono::sys_days day) {
    const std::chrono::year_month_day d{day};
    return int32_t(int(d.year()) * 10000 + int(unsigned(d.month())) * 100 + int(unsigned(d.day())));
}

}  // namespace

int32_t sandboxDay() { return ymd(daysBack(1)[0]); }

int32_t tradingDayAfter(size_t count) {
    std::chrono::sys_days day = daysBack(1)[0];
    while (count > 0) {
        day += std::chrono::days{1};
        const unsigned wd = std::chrono::weekday{day}.c_encoding();
        if (wd != 0 && wd != 6) --count;
    }
    return ymd(day);
}

namespace {

// The figures a K-line bar holds, in the units the chart gives a bar when it merges a live quote
// into it: the quote's volume is in its market's unit (quoteVolume), and each market turns it into
// its bars' units by its own rule. Bars in any other unit would jump on the first refresh.
struct BarUnits {
    double amount;
    int64_t volume;
};
BarUnits barUnits(const SandboxSecurity& s, int64_t shares, double amount, bool minuteBar) {
    const double quoted = static_cast<double>(quotedUnits(s, shares));
    if (s.setcode < 2) {
        if (!s.index) return {amount, shares / 100 * 100};
        return {amount, minuteBar ? static_cast<int64_t>(amount / 100.0) : shares / 100};
    }
    if (s.setcode == 27) return {amount / 1000000.0, static_cast<int64_t>(quoted / 10000.0)};
    if (s.setcode == 31 || s.setcode == 32) return {amount, static_cast<int64_t>(quoted / 100.0)};
    if (marketClass(s.setcode) == 102) return {kOpenInterest, static_cast<int64_t>(quoted)};
    return {amount, static_cast<int64_t>(quoted)};
}

// Daily bars, oldest first: the earlier days walk back from the previous close, so the day before
// today closes at the quote's previous close, and today's bar is the day's minutes so far.
std::vector<Bar> dailyBars(const SandboxSecurity& s, size_t traded) {
    const auto days = daysBack(kHistoryDays);
    const DaySummary today = summary(s, traded);
    std::vector<Bar> newestFirst;
    newestFirst.reserve(days.size());
    const BarUnits now = barUnits(s, today.volume, today.amount, false);
    newestFirst.push_back({ymd(days[0]), 0, today.open, today.high, today.low, today.now, static_cast<float>(now.amount),
                           static_cast<int32_t>(now.volume)});
    const int64_t scale = volumeScale(s);
    Walk walk(s.code + "K");
    Walk gap(s.code + "G");
    Walk turnover(s.code + "V");
    float close = s.close;
    for (size_t k = 1; k < days.size(); ++k) {
        const float before = std::max(0.01f, close / (1.0f + walk.next() * 0.02f));
        const float open = std::max(0.01f, before * (1.0f + gap.next() * 0.005f));
        const float spread = 0.004f + 0.008f * std::fabs(walk.next());
        const float high = std::max(open, close) * (1.0f + spread), low = std::min(open, close) * (1.0f - spread);
        const int64_t shares = (1000000 + static_cast<int64_t>(turnover.next() * 600000.0f)) * scale;
        const BarUnits day = barUnits(s, shares, static_cast<double>(close) * static_cast<double>(shares), false);
        newestFirst.push_back({ymd(days[k]), 0, round2(open), round2(high), round2(low), round2(close),
                               static_cast<float>(day.amount), static_cast<int32_t>(day.volume)});
        close = before;
    }
    return {newestFirst.rbegin(), newestFirst.rend()};
}

// Today's minutes in bars of `period` minutes, each stamped with the minute it ends at.
std::vector<Bar> minuteBars(const SandboxSecurity& s, int period, size_t traded) {
    const int32_t today = sandboxDay();
    std::vector<Bar> out;
    int lastSlot = -1;
    for (const auto& m : minutes(s, traded)) {
        int slot = 0, end = 0;
        for (auto [open, close] : sessions(s)) {
            if (m.minute > open && m.minute <= close) {
                const int j = (m.minute - open - 1) / period;
                end = std::min(close, open + (j + 1) * period);
                slot = open * 100 + j;
            }
        }
        if (slot != lastSlot) {
            out.push_back({today, end, m.now, m.now, m.now, m.now, 0, 0});
            lastSlot = slot;
        }
        Bar& b = out.back();
        b.high = std::max(b.high, m.now);
        b.low = std::min(b.low, m.now);
        b.close = m.now;
        b.volume += m.volume;
        b.amount += m.now * static_cast<float>(m.volume);
    }
    // The chart gives the last bar the day's volume so far less its earlier bars', so each bar holds
    // what the day's total in bar units grew by: a refresh then keeps the last bar's figure exactly,
    // where rounding each bar on its own would leave the odd lots to pile onto the last one.
    int64_t dayShares = 0, shownBefore = 0;
    for (Bar& b : out) {
        dayShares += b.volume;
        const BarUnits own = barUnits(s, b.volume, b.amount, true);
        const int64_t shownNow = barUnits(s, dayShares, 0, true).volume;
        b.volume = static_cast<int32_t>(mainlandIndex(s) ? own.volume : shownNow - shownBefore);
        b.amount = static_cast<float>(own.amount);
        shownBefore = shownNow;
    }
    return out;
}

// Daily bars gathered by week (weekly) or by month, each dated by its last day.
std::vector<Bar> gathered(const std::vector<Bar>& days, bool byMonth) {
    std::vector<Bar> out;
    int32_t lastKey = -1;
    for (const Bar& d : days) {
        using namespace std::chrono;
        const sys_days day = sys_days{year{d.date / 10000} / month{static_cast<unsigned>(d.date / 100 % 100)} /
                                      std::chrono::day{static_cast<unsigned>(d.date % 100)}};
        // Monday-based weeks: 1 January 1970 was a Thursday.
        const int32_t key = byMonth ? d.date / 100 : static_cast<int32_t>((day.time_since_epoch().count() + 3) / 7);
        if (key != lastKey) {
            out.push_back(d);
            lastKey = key;
            continue;
        }
        Bar& b = out.back();
        b.date = d.date;
        b.high = std::max(b.high, d.high);
        b.low = std::min(b.low, d.low);
        b.close = d.close;
        b.volume += d.volume;
        b.amount += d.amount;
    }
    return out;
}

}  // namespace

std::vector<Bar> klineBars(const SandboxSecurity& s, int16_t period, size_t traded) {
    static constexpr int kMinutePeriods[4] = {5, 15, 30, 60};
    if (period >= 0 && period < 4) return minuteBars(s, kMinutePeriods[period], traded);
    const auto days = dailyBars(s, traded);
    if (period == 5 || period == 6) return gathered(days, period == 6);
    return days;
}

namespace {

// One tick as the quote server sends it: above market 1 the price comes times 1000 and the
// buy/sell flag sits in bits 8 to 15.
void tick(LeRecord& out, const SandboxSecurity& s, const Minute& m, int32_t volume, size_t i) {
    const bool wide = s.setcode > 1;
    const auto flag = static_cast<int16_t>(wide ? (i % 2) << 8 : i % 2);
    out.i16(m.minute).f32(wide ? m.now * 1000.0f : m.now).i32(volume).i16(flag);
}

}  // namespace

std::vector<uint8_t> answerCombData(std::span<const uint8_t> body, size_t traded) {
    const auto setcode = readAt<int16_t>(body, 2);
    std::string code(reinterpret_cast<const char*>(body.data()) + std::min<size_t>(4, body.size()),
                     std::min<size_t>(6, body.size() > 4 ? body.size() - 4 : 0));
    const auto start = readAt<int16_t>(body, 14);
    const auto want = readAt<int16_t>(body, 16);
    const auto flags = readAt<uint32_t>(body, 18);
    const auto tickWant = readAt<int16_t>(body, 24);
    const SandboxSecurity* s = find(setcode, code);
    LeRecord out;
    if (!s) {
        out.u32(0);
        return out.take();
    }
    uint32_t parts = flags & (0x01 | 0x02 | 0x04 | 0x08 | 0x20);
    // `want` bars after skipping the newest `start`, newest last. A K-line part without bars is
    // left out: the client reads a count of zero as no part at all.
    std::vector<Bar> bars;
    if (parts & 0x04) {
        const auto all = klineBars(*s, readAt<int16_t>(body, 10), traded);
        const int total = static_cast<int>(all.size());
        const int end = total - std::clamp<int>(start, 0, total);
        const int count = std::min(std::clamp<int>(want, 0, 400), end);
        bars.assign(all.begin() + (end - count), all.begin() + end);
        if (bars.empty()) parts &= ~0x04u;
    }
    out.u32(parts);
    if (parts & 0x01) out.zeros(8).bytes(quoteRecord(*s, traded));
    const auto day = minutes(*s, traded);
    if (parts & 0x02) {
        out.i16(static_cast<int16_t>(day.size()));
        const auto volumes = minuteVolumes(*s, day);
        for (size_t i = 0; i < day.size(); ++i) out.i16(day[i].minute).f32(day[i].now).f32(day[i].average).i32(volumes[i]);
        if (s->setcode >= 2)
            for (size_t i = 0; i < day.size(); ++i) out.u32(120000 + static_cast<uint32_t>(i) * 3);
    }
    if (parts & 0x04) {
        out.i16(static_cast<int16_t>(bars.size())).i16(start);
        for (const Bar& b : bars) {
            out.i32(b.date).i32(b.time).f32(b.open).f32(b.high).f32(b.low).f32(b.close);
            out.f32(b.amount).i32(b.volume);
        }
    }
    if (parts & 0x08) {
        const int count = std::clamp<int>(tickWant, 0, static_cast<int>(day.size()));
        out.i16(static_cast<int16_t>(count)).zeros(6);
        const auto volumes = tickVolumes(*s, day);
        for (size_t i = day.size() - static_cast<size_t>(count); i < day.size(); ++i)
            tick(out, *s, day[i], volumes[i], i);
    }
    if (parts & 0x20) {
        out.bytes(financeRecord(*s));
    }
    return out.take();
}

std::vector<uint8_t> answerHisMinutes(std::span<const uint8_t> body) {
    const auto setcode = readAt<int16_t>(body, 2);
    std::string code(reinterpret_cast<const char*>(body.data()) + std::min<size_t>(4, body.size()),
                     std::min<size_t>(6, body.size() > 4 ? body.size() - 4 : 0));
    LeRecord out;
    const SandboxSecurity* s = find(setcode, code);
    if (!s) {
        out.f32(0).i16(0);
        return out.take();
    }
    const auto day = minutes(*s);
    out.f32(s->close).i16(static_cast<int16_t>(day.size()));
    // The client reads an index's history minutes in hundredths of what they carry.
    const auto volumes = minuteVolumes(*s, day);
    const int32_t carried = s->index ? 100 : 1;
    for (size_t i = 0; i < day.size(); ++i)
        out.i16(day[i].minute).f32(day[i].now).f32(day[i].average).i32(volumes[i] * carried);
    for (size_t i = 0; i < day.size(); ++i) out.u32(100000 + static_cast<uint32_t>(i));
    return out.take();
}

std::vector<uint8_t> answerTickPage(std::span<const uint8_t> body) {
    const auto setcode = readAt<int16_t>(body, 2);
    std::string code(reinterpret_cast<const char*>(body.data()) + std::min<size_t>(4, body.size()),
                     std::min<size_t>(6, body.size() > 4 ? body.size() - 4 : 0));
    const auto start = readAt<int16_t>(body, 10);
    const auto want = readAt<int16_t>(body, 12);
    LeRecord out;
    const SandboxSecurity* s = find(setcode, code);
    const auto day = s ? minutes(*s) : std::vector<Minute>{};
    const int total = static_cast<int>(day.size());
    const int first = std::clamp<int>(start, 0, total);
    const int count = std::clamp<int>(want, 0, total - first);
    out.i16(static_cast<int16_t>(count)).i16(0).u32(static_cast<uint32_t>(total));
    const auto volumes = s ? tickVolumes(*s, day) : std::vector<int32_t>{};
    for (int i = first; i < first + count; ++i)
        tick(out, *s, day[static_cast<size_t>(i)], volumes[static_cast<size_t>(i)], static_cast<size_t>(i));
    return out.take();
}

}  // namespace qor::peers::QuoteFixtures
