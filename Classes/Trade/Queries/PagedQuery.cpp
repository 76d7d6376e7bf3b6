/*
 * Turns a page action into the request to send, and an answer's total into the page count that
 * later turns are checked against. A refresh goes to page 0 and records its mode, accept matches
 * an answer against that recorded mode, and refreshed stores the total and page count. Until a
 * refresh has given more than one page, turn sends nothing for the four page turns.
 */
#include "Classes/Trade/Queries/PagedQuery.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace paged {

std::string label(int32_t pageIndex, int32_t pageCount, int32_t total, int buttons, bool fillsArea, bool tickerButton) {
    if (pageCount <= 0) return "";
    char text[96];
    if (fillsArea && tickerButton)
        std::snprintf(text, sizeof text, "           %d/%d页,%d条", pageIndex + 1, pageCount, total);
    else if (buttons >= 3 && !fillsArea)
        std::snprintf(text, sizeof text, "%d/%d", pageIndex + 1, pageCount);
    else
        std::snprintf(text, sizeof text, "%d/%d页,%d条", pageIndex + 1, pageCount, total);
    return text;
}

double labelWidth(double viewWidth, int buttons) { return viewWidth - (std::max(70 * buttons, 110) + 70); }

std::vector<int32_t> byTimeDescending(const std::vector<std::string>& times) {
    std::vector<long long> keys;
    keys.reserve(times.size());
    // "09:30:15" becomes 93015 and "14:05:00" becomes 140500, so the afternoon order comes first.
    // An odd character ends the reading and keeps the digits before it.
    for (const std::string& t : times) {
        long long v = 0;
        // Digits only, at most 18 of them: a longer or odd text cannot overflow the key.
        int digits = 0;
        for (char c : t) {
            if (c == ':') continue;
            if (c < '0' || c > '9' || ++digits > 18) break;
            v = v * 10 + (c - '0');
        }
        keys.push_back(v);
    }
    std::vector<int32_t> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[size_t(a)] > keys[size_t(b)]; });
    return order;
}

}  // namespace paged

paged::Request PagedQuery::refresh(int32_t kind, int32_t base, int32_t count) {
    pageIndex = 0;
    npagemode = paged::Refresh;
    return {kind, kind + paged::Refresh, base, count, paged::kRefreshTotal, ""};
}

std::optional<paged::Request> PagedQuery::turn(paged::Mode mode, int32_t kind, int32_t base) {
    const int32_t last = nmaxpage < 2 ? 0 : nmaxpage - 1;
    int32_t next = pageIndex;
    bool possible = false;
    switch (mode) {
    case paged::First:
        possible = pageIndex > 0 && nmaxpage > 1;
        next = 0;
        break;
    case paged::Previous:
        possible = pageIndex > 0 && nmaxpage > 1;
        next = possible ? pageIndex - 1 : 0;
        break;
    case paged::Next:
        possible = pageIndex >= 0 && pageIndex < nmaxpage - 1;
        next = possible ? pageIndex + 1 : last;
        break;
    case paged::Last:
        possible = nmaxpage >= 1 && pageIndex < nmaxpage - 1;
        next = possible ? nmaxpage - 1 : last;
        break;
    case paged::Refresh: return refresh(kind, base);
    }
    // The index is clamped even when nothing is sent, but npagemode stays as it was, so an answer
    // still under way is accepted.
    pageIndex = next;
    if (!possible) return std::nullopt;
    npagemode = mode;
    // With base 1, Next from page 0 asks for 16 rows from 17.
    return paged::Request{kind, kind + mode, base + pageIndex * paged::kRows, paged::kRows, ntotalline, m_positionstr};
}

std::optional<int32_t> PagedQuery::accept(int32_t answerKind, int32_t kind) const {
    // For kind 57 a refresh answer arrives as 1061. Once Next is asked, 1061 - 1002 gives 59, so
    // it is dropped.
    if (answerKind - npagemode != kind) return std::nullopt;
    return npagemode;
}

void PagedQuery::refreshed(bool converted, int32_t total, int32_t rows) {
    ntotalline = converted ? std::max(total, 0) : 0;
    nmaxpage = pageCount(converted, total, rows);
}

void PagedQuery::reset() {
    pageIndex = 0;
    nmaxpage = 0;
    ntotalline = 0;
}

int32_t PagedQuery::pageCount(bool converted, int32_t total, int32_t rows) {
    if (!converted) return 0;
    // Equality is tested first: 20 rows of 20 are one page, while a total of 33 with 16 rows gives
    // 48 / 16 = 3.
    if (total == rows) return total >= 1 ? 1 : 0;
    if (total <= 0) return 0;
    return (total + paged::kRows - 1) / paged::kRows;
}
