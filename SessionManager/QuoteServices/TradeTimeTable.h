// The process-wide trading-time table of the core: 250 rows read from "syscfg/timecfg.ini" when
// the maintenance service is created. Row 0 is the default day (09:30-11:30, 13:00-15:00); rows 1
// to 249 come from the file in line order, each "market text, prefix, open 1, close 1, two fields
// skipped, open 2, close 2, ... open 5, close 5" with HHMM times.
#pragma once

#include <array>
#include <string>

#include "SessionManager/Core/CMBClient.h"

namespace qor::mobile {

class TradeTimeTable {
public:
    static constexpr int kRows = 250;

    // 1 when the file was read, -1 when it could not be opened (the table then stays all zero).
    // Lines past row 249 are not read (logged).
    int Load(const std::string& path);
    // The row of a market and code (FindTradeTimeRow over the table).
    const TradeTimeRow& Find(int market, const char* code) const;
    const TradeTimeRow& Row(int index) const { return m_rows[static_cast<size_t>(index)]; }

private:
    std::array<TradeTimeRow, kRows> m_rows{};
    // Rows past the file's lines stay zero and match no market: a merge's lookup stops before them.
    int m_used = kRows;
};

// The table the maintained stocks read.
TradeTimeTable& GetTradeTimeTable();

}  // namespace qor::mobile
