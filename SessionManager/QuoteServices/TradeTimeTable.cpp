/*
 * Turns a comma-separated text file into rows of trading periods, held as minutes since midnight,
 * and looks rows up by market and code. Load fills the rows from index 1 and then writes the
 * built-in day into row 0, which Find returns when nothing matches. All callers of
 * GetTradeTimeTable share one table without a lock, so Load must not run while another thread
 * reads.
 */
#include "SessionManager/QuoteServices/TradeTimeTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clib/XLog.h"

namespace qor::mobile {

namespace {

int16_t Minutes(const char* hhmm) {
    // HHMM to minutes: 930 gives 30 + 9 * 60 = 570. atoi stops at the line break that ends the
    // last field.
    const int value = std::atoi(hhmm);
    return static_cast<int16_t>(value % 100 + (value / 100) * 60);
}

void CopyField(char* to, size_t width, const char* from) {
    std::snprintf(to, width, "%s", from);
}

}  // namespace

int TradeTimeTable::Load(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    // Returns before the rows are cleared, so a failed reload keeps the previous table.
    if (!file) return -1;
    m_rows = {};
    char line[1024];
    int row = 0;
    while (std::fgets(line, sizeof line, file)) {
        // The length includes the line break. Skipped lines use up no row number.
        if (std::strlen(line) < 6) continue;
        char* save = nullptr;
        char* field = strtok_r(line, ",", &save);
        if (!field) continue;
        if (row + 1 >= kRows) {
            XLOG(XLOG_WARN, 0, "timecfg.ini: more than %d rows, the rest is not read", kRows - 1);
            break;
        }
        TradeTimeRow& r = m_rows[static_cast<size_t>(++row)];
        CopyField(r.markets, sizeof r.markets, field);
        if ((field = strtok_r(nullptr, ",", &save))) {
            CopyField(r.prefix, sizeof r.prefix, field);
            for (char& c : r.prefix)
                if (c == '?') c = '\0';
        }
        for (int period = 0; period < 5 && field; ++period) {
            if (period == 1) {
                for (int skip = 0; skip < 2 && field; ++skip) field = strtok_r(nullptr, ",", &save);
                if (!field) break;
            }
            char* open = strtok_r(nullptr, ",", &save);
            char* close = open ? strtok_r(nullptr, ",", &save) : nullptr;
            // An incomplete pair ends the line, and the periods already stored stay valid.
            if (!open || !close) break;
            r.periods[period][0] = Minutes(open);
            r.periods[period][1] = Minutes(close);
            if (period == 0) r.firstOpen = r.periods[0][0];
            // Adds up open time without the breaks: 570 to 690 and 780 to 900 give 120 + 120 =
            // 240.
            r.total = static_cast<int16_t>(r.total + r.periods[period][1] - r.periods[period][0]);
            r.count = static_cast<int16_t>(period + 1);
            field = close;
        }
        r.lastClose = r.count ? r.periods[r.count - 1][1] : 0;
    }
    std::fclose(file);
    // Counts row 0 as well: three stored lines make 4, the bound Find passes on.
    m_used = row + 1;
    TradeTimeRow& base = m_rows[0];
    base = TradeTimeRow{};
    base.periods[0][0] = 570, base.periods[0][1] = 690, base.periods[1][0] = 780, base.periods[1][1] = 900;
    base.count = 2;
    base.total = 240;
    return 1;
}

const TradeTimeRow& TradeTimeTable::Find(int market, const char* code) const {
    // The reference points into the table itself, so a later Load changes what it shows.
    const TradeTimeRow* row = FindTradeTimeRow(m_rows.data(), m_used, market, code);
    return row ? *row : m_rows[0];
}

TradeTimeTable& GetTradeTimeTable() {
    static TradeTimeTable table;
    return table;
}

}  // namespace qor::mobile
