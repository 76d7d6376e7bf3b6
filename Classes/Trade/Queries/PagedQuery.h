#pragma once
// The paging of every paged trade list (the account query view and the cancel list): 16 rows a
// page, the first row at the broker's start index plus 16 per page, the request travelling under
// the list's kind plus the page mode (1000 first ... 1004 refresh), the total and the position
// string the server gave the last answer sent back with the next page. It holds the page state
// and says what to send and how to read an answer; the views send and draw. No view, no hub:
// plain values, tested as tables.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace paged {

constexpr int32_t kRows = 16;
constexpr int32_t kRefreshTotal = 48000;

enum Mode : int32_t { First = 1000, Previous = 1001, Next = 1002, Last = 1003, Refresh = 1004 };

// One page request: sendTradeQueryData:pageIndex:objIndex:Session:StartIndex:ReqLines:TotleLine:positionstr:.
struct Request {
    int32_t kind = 0;
    int32_t pageArgument = 0;   // kind + mode
    int32_t start = 0, count = kRows, total = kRefreshTotal;
    std::string position;
};

// The page label of the toolbar: empty without pages; "           %i/%i页,%li条" (eleven blanks)
// when the list fills the trade area beside the ticker button; "%i/%i" when `buttons` (the page
// and action buttons shown, 刷新 not counted) are three or more on a list that does not fill the
// trade area; else "%i/%i页,%li条".
std::string label(int32_t pageIndex, int32_t pageCount, int32_t total, int buttons, bool fillsArea, bool tickerButton);
// The label's width: the view's width less max(70 × buttons, 110) + 70.
double labelWidth(double viewWidth, int buttons);

// The displayed order of rows sorted by their order time, latest first: each time with its ":"
// taken out read as a number. Element i is the answer's row shown at i. Rows whose time column
// is missing sort as 0; equal times keep the answer's order.
std::vector<int32_t> byTimeDescending(const std::vector<std::string>& times);

}  // namespace paged

class PagedQuery {
public:
    int32_t pageIndex = 0;       // 0-based page shown
    int32_t nmaxpage = 0;        // page count, 0 when unknown or empty
    int32_t ntotalline = 0;      // rows in all, as the server counts them
    std::string m_positionstr;   // the last answer's position string
    int32_t npagemode = paged::Refresh;

    // Page 0 again: start `base`, `count` rows, total 48000, no position.
    paged::Request refresh(int32_t kind, int32_t base, int32_t count = paged::kRows);
    // A page turn: the request, or nothing when there is no such page (the index is then clamped:
    // first and previous to 0, next and last to the last page, or 0 with fewer than two pages).
    std::optional<paged::Request> turn(paged::Mode mode, int32_t kind, int32_t base);
    // The mode of an answer that arrived under `answerKind`, when it is the answer of `kind` in
    // the mode now asked; nothing for an answer of an earlier kind or mode.
    std::optional<int32_t> accept(int32_t answerKind, int32_t kind) const;
    // After a refresh answer: the total as the converter gave it (negative made 0) and the page
    // count from it and the answer's row count.
    void refreshed(bool converted, int32_t total, int32_t rows);
    // Page 0, no pages, no rows.
    void reset();

    // The page count: 0 for a failed conversion; one page when the total equals the rows (and is
    // positive); otherwise the total over 16 rounded up, 0 for a total that is not positive.
    static int32_t pageCount(bool converted, int32_t total, int32_t rows);
};
