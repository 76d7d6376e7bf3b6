#pragma once
// Synthetic but plausible quote data for the fake quote server and the sandbox broker: a few dozen
// mainland, Hong Kong and futures securities with a day of minutes, K-line bars and ticks, and the
// answer payloads (after the 18-byte answer header) of the requests that ask for them. Everything
// is derived from the security's code, so the same request always gets the same answer.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qor::peers {

struct SandboxSecurity {
    int16_t setcode;
    std::string code;
    std::string name;  // UTF-8; sent as GB18030
    float close;       // previous close
    bool index = false;
};

namespace QuoteFixtures {

const std::vector<SandboxSecurity>& securities();
// The security with this market and code (the code cut at its first zero byte); null when none.
const SandboxSecurity* find(int16_t setcode, std::string_view code);

// Market classes as the protocol defines them: 101 Hong Kong, 102 futures, 100 mainland.
int marketClass(int16_t setcode);

// An index of the Shanghai or Shenzhen exchange (markets 0 and 1). Its quote's volume is in lots of
// 100 shares, and so are its day, week and month bars; its minute bars carry the bar's turnover
// divided by 100, the figure a live quote gives them.
bool mainlandIndex(const SandboxSecurity& s);

// A contract's open interest in every quote; its K-line bars carry it as their amount.
inline constexpr int32_t kOpenInterest = 121500;

// A mainland fund (an ETF: 51xxxx in Shanghai, 15xxxx or 16xxxx in Shenzhen): no company behind it.
bool isFund(const SandboxSecurity& s);

// The company's industry number (1-52, one of the minute chart's industry names), the sector of its
// business; 0 for what has no company here (an index, a fund, a Hong Kong security, a contract).
int16_t industry(const SandboxSecurity& s);

// The whole trading day; a smaller number is a day still in progress, with that many minutes traded.
constexpr size_t kWholeDay = static_cast<size_t>(-1);

// The quote record's `J_zsz`: a Hong Kong security's market value (in 10,000s), a futures
// contract's settlement price (the previous close here).
float marketValueOrSettlement(const SandboxSecurity& s);

// The order book at a latest price, five levels each side, best first: the latest price is the
// best ask. A Hong Kong book stands on the spread table (HkSpreadTable; the trade desk's ask and
// bid are its first level); the others step by a cent (mainland) or a thousandth of the price
// (futures).
struct Book {
    std::array<float, 5> bids, asks;
};
Book book(const SandboxSecurity& s, float now);

// Today's local date as YYYYMMDD: the sandbox's day, on which its quotes and histories end.
int32_t sandboxDay();
// The trading day (Monday to Friday) `count` trading days after the sandbox's day, as YYYYMMDD.
int32_t tradingDayAfter(size_t count);

// One full quote record (141 bytes after the name), as it stands after `traded` minutes.
std::vector<uint8_t> quoteRecord(const SandboxSecurity& s, size_t traded = kWholeDay);
// The day's minutes as (minute, price, average, volume) for the security. A Hong Kong security's
// prices (and so its day's open, high, low and last) stand on the spread table (HkSpreadTable).
struct Minute {
    int16_t minute;
    float now, average;
    int32_t volume;
};
std::vector<Minute> minutes(const SandboxSecurity& s, size_t traded = kWholeDay);

// The day so far: open, high and low of the traded minutes, the last price and the volume in shares
// (all the previous close before the first minute).
struct DaySummary {
    float open, high, low, now;
    int64_t volume;
    double amount;  // turnover: the sum of each minute's price times its volume
};
DaySummary summary(const SandboxSecurity& s, size_t traded = kWholeDay);
// A quote's volume from the day's shares, in the unit its market quotes: a Hong Kong security's
// in shares (the client takes its average price as turnover / volume, and merges the quote into
// minutes given in shares), every other one's in lots of a hundred.
int32_t quoteVolume(const SandboxSecurity& s, int64_t shares);
// The day's minutes' volumes as the minute chart shows them, in the unit it merges the quote of the
// same moment into: each minute holds what the day's total grew by, so the last minute stays as it
// came on a live refresh and the minutes add up to the quote's total. Every security's in its
// quote's unit (quoteVolume: a Hong Kong stock's in shares, the rest in lots), except a mainland
// index's, which are its turnover divided by 100, the last minute up to the float turnover the
// quote gives. A combined answer carries them so; a history-minute answer carries an index's times
// 100 (the client divides them).
std::vector<int32_t> minuteVolumes(const SandboxSecurity& s, const std::vector<Minute>& day);
// The day's ticks' volumes, one tick a minute, in the quote's unit (quoteVolume): each what the
// day's total grew by, so a Hong Kong stock's ticks count shares as its quote and minutes do, and
// the ticks add up to the quote's total (an index's too: its ticks count lots, not turnover).
std::vector<int32_t> tickVolumes(const SandboxSecurity& s, const std::vector<Minute>& day);

// K-line bars of a period (0-3 5, 15, 30 and 60 minutes, 4 days, 5 weeks, 6 months), oldest first.
// The history is coherent with the quote: the daily bars end with today's bar, which is the day's
// minutes so far (closing at the last price), after a bar that closes at the previous close; the
// minute bars are today's minutes; weeks and months gather the days. Dates are the local calendar.
struct Bar {
    int32_t date, time;  // YYYYMMDD; for minute bars the minute after midnight the bar ends at
    float open, high, low, close, amount;
    int32_t volume;
};
constexpr size_t kHistoryDays = 600;
std::vector<Bar> klineBars(const SandboxSecurity& s, int16_t period, size_t traded = kWholeDay);

// Payloads for a 4617 (combined), 4613 (history minutes) or 4608 (tick page) request body. An
// unknown security gets an answer with no parts (flags 0), no minutes or no ticks. A combined
// answer of a day in progress (`traded` minutes) carries the quote, minutes and ticks up to then.
std::vector<uint8_t> answerCombData(std::span<const uint8_t> requestBody, size_t traded = kWholeDay);
std::vector<uint8_t> answerHisMinutes(std::span<const uint8_t> requestBody);
std::vector<uint8_t> answerTickPage(std::span<const uint8_t> requestBody);

// A UTF-8 text in GB18030, as the quote server writes names ("" when it cannot be encoded).
std::string gbText(const std::string& utf8);

}  // namespace QuoteFixtures

}  // namespace qor::peers
