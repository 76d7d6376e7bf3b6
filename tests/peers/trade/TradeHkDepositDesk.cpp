/*
 * Checks a deposit notice field by field and, if every check passes, records its bank serial and
 * answers with a notice number. No ledger is involved. The serials taken so far and the running
 * count are the only state. The helpers check the form's text strictly, since the date comparison
 * relies on a fixed-width day.
 */
#include "tests/peers/trade/TradeHkDepositDesk.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/peers/trade/TradeAccountDesk.h"

namespace peers {
// Named, so the unity build of the peers keeps these apart from other desks' helpers.
namespace depositdesk {

// The form's currencies (港元 美元 欧元 新加坡元 澳元) and ways of paying in (支票 同行转账
// 他行转账 电汇 现金), by position.
constexpr int kCurrencies = 5, kMethods = 5;

// Accepts exactly `length` ASCII digits, so signs, spaces and short text fail before any number is
// read from them.
bool digits(const std::string& text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A position in a list of `count`: the digits of 0 .. count-1.
bool position(const std::string& text, int count) { return digits(text, 1) && text[0] - '0' < count; }

// Lets mktime normalise the date and accepts it only if nothing moved: 20250230 becomes 2 March
// and fails.
bool validDay(const std::string& day) {
    if (!digits(day, 8)) return false;
    std::tm tm{};
    tm.tm_year = std::atoi(day.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(day.substr(4, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(day.substr(6, 2).c_str());
    // Noon keeps a one-hour daylight saving shift from carrying the date into a neighbouring day.
    tm.tm_hour = 12;
    // mktime rewrites its argument, so it works on a copy and the day as given stays available for
    // comparison.
    std::tm check = tm;
    if (std::mktime(&check) == -1) return false;
    return check.tm_year == tm.tm_year && check.tm_mon == tm.tm_mon && check.tm_mday == tm.tm_mday;
}

bool validTime(const std::string& t) {
    // The length is tested first, which makes the index and the substrings below valid.
    if (t.size() != 5 || t[2] != ':' || !digits(t.substr(0, 2), 2) || !digits(t.substr(3, 2), 2)) return false;
    return std::atoi(t.substr(0, 2).c_str()) < 24 && std::atoi(t.substr(3, 2).c_str()) < 60;
}

}  // namespace depositdesk

std::string TradeHkDepositDesk::LocalDay(int days) {
    const std::time_t then = std::time(nullptr) + std::time_t{days} * 86400;
    std::tm local{};
    localtime_r(&then, &local);
    char ymd[16];
    std::strftime(ymd, sizeof ymd, "%Y%m%d", &local);
    return ymd;
}

// The first failing check decides the reason given.
TradeAnswer TradeHkDepositDesk::Notice(const TradeRequest& request, const std::string& bankCode,
                                       const std::string& bankAccount) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    if (field("F1101") != bankCode || field("F1103") != bankAccount) return desk::refuse("-84", kWrongBank);
    if (!depositdesk::position(field("F132"), depositdesk::kCurrencies)) return desk::refuse("-85", kBadCurrency);
    if (!depositdesk::position(field("F1132"), depositdesk::kMethods)) return desk::refuse("-85", kBadMethod);
    const auto amount = ParseThousandths(field("F1107"));
    if (!amount || *amount <= 0) return desk::refuse("-86", kBadAmount);
    const std::string serial = field("F1106");
    if (serial.empty()) return desk::refuse("-87", kNoSerial);
    if (serials_.count(serial)) return desk::refuse("-87", kSerialKnown);
    const std::string day = field("F126");
    if (!depositdesk::validDay(day)) return desk::refuse("-88", kBadDay);
    // Both sides are eight digits, year first, so text order is date order; this needs validDay to
    // have passed.
    if (day > LocalDay()) return desk::refuse("-88", kFutureDay);
    if (!depositdesk::validTime(field("F1133"))) return desk::refuse("-88", kBadTime);
    // Recorded only after the last check, so a refused notice can be corrected and sent again with
    // the same serial.
    serials_.insert(serial);
    char number[16];
    // The first notice is CK000001, and the same counter is what taken() reports.
    std::snprintf(number, sizeof number, "CK%06d", ++serial_);
    return desk::table({{"N1106", "通知编号"}, {"N149", "信息"}}, {{number, "存款通知已受理"}});
}

}  // namespace peers
