#pragma once
// What the two paged lists of the trade screens share (the account query view RIvoduUserInfoView
// and the cancel list RIvoduWTCancelView): the result grid and its data source, the page state
// (PagedQuery), the page requests sent on the next turn of the main loop so the spinner shows
// first, the answer kept for the row actions, the reveal through the host after the first
// answer, and the toolbar along the bottom (page label, 上页, 下页, the list's own buttons, 刷新).
// The first and last page turns stay in the paging (barClick's tags 1 and 4) but have no buttons:
// two more would narrow the page label to its short form. A list says its request kind, its column
// positions, its buttons and what they do.
//
// One request at a time: the busy flag blocks the toolbar, and an answer whose kind minus the
// page mode now asked is not the list's kind belongs to an earlier query and is dropped.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Trade/Form/TradeForm.h"
#include "Classes/Trade/Queries/PagedQuery.h"
#include "Classes/Trade/Queries/WTInfoComponent.h"
#include "platform/uikit/Label.h"

class PagedListView : public TradeForm, public WTInfoComponentDelegate {
public:
    static constexpr double kToolbarHeight = 31;
    static constexpr int kToolbarTag = 101;
    static constexpr int kFirstTag = 1, kPreviousTag = 2, kNextTag = 3, kLastTag = 4, kRefreshTag = 5;
    static constexpr double kButtonWidth = 52, kButtonHeight = 33;

    explicit PagedListView(const cg::Rect& frame);

    // ---- the host's operations ----
    void setFrame(const cg::Rect& frame) override;
    void relayoutsubviews();
    // Page 0 again (refreshpage): spinner, then the refresh on the next turn of the main loop.
    void refreshpage();
    // refreshpage1: the refresh itself, now.
    void sendPageRefresh();
    void previouspage();
    void nextpage();
    void firstpage();
    void endpage();
    // ResetToolbar: the toolbar's items again from the page state, then shown.
    void ResetToolbar();
    void showToolbar();
    void hideToolbar() {}
    void cleardsdata();
    // At a log-out: the grid goes, with its account's columns and their title strip; the next
    // list shown builds a new one.
    void dropGrid();

    // ---- grid callbacks ----
    void oneClick(WTInfoComponent& grid, const WTInfoRow& row) override;
    void gridTouchesBegan(const ui::Touches& touches, const ui::Event& event) override;

    // ---- state ----
    PagedQuery page;
    std::shared_ptr<WTInfoComponentDataSource> ds;
    std::shared_ptr<WTInfoComponent> grid;
    // The last answer (the row actions read hidden fields of the selected row from it).
    std::shared_ptr<ParseRecv> bakParsers;
    // Displayed row → the row of bakParsers (empty: the answer's order).
    std::vector<int32_t> psort;
    bool m_bfirstviewflag = false;
    bool m_bfirstgridtitleflag = false;
    bool m_bbarflag = false;
    bool m_popflag = false;
    bool m_fullScreenFlag = false;
    double m_nrightoffset = 0;
    std::shared_ptr<ui::View> toolbar;
    std::shared_ptr<ui::Label> pageLabel;

    // The text of the toolbar button of `tag` ("" when it is not shown); for tests and the window.
    std::shared_ptr<ui::Button> toolbarButton(int tag) const;
    // The row of bakParsers behind the displayed row `row`.
    int32_t answerRow(int32_t row) const;
    // A cell of the displayed row `row` at `position` ("" outside the row or for -1).
    std::string cell(int32_t row, int32_t position) const;
    // The rows of the grid.
    int32_t rowCount() const { return ds ? static_cast<int32_t>(ds->data.size()) : 0; }
    int32_t selectedRow() const { return grid ? grid->selectedIndex : -1; }
    bool hasSelection() const { return selectedRow() >= 0 && selectedRow() < rowCount(); }

protected:
    // What a list says for itself.
    // The request kind of its list query now (the page argument is this plus the mode).
    virtual int32_t queryKind() const = 0;
    // The rows of a refresh (the count sent; 16 but for a few lists).
    virtual int32_t refreshCount() const { return paged::kRows; }
    // Sends a paged request (the query view sets its currency filter first).
    virtual void sendPage(const paged::Request& r);
    // The list's refresh when its kind does more than one paged request (the query view's
    // two-step and cached kinds); false to send the plain refresh.
    virtual bool refreshSpecial() { return false; }
    // A page turn (the page index already moved) of a list whose pages come from a cache; false
    // to ask the server.
    virtual bool turnSpecial() { return false; }
    // Page operations wait while the trade login pop-up is open (the query view).
    virtual bool pagingBlocked() const { return false; }
    // The conversion of a list answer into rows: the next position string; `total` and `ok` as
    // the converter gives them (`ok` comes in as the filter flag).
    virtual std::string convert(ParseRecv& answer, std::vector<GridItems>& rows, int32_t& total, bool& ok);
    // The columns the grid shows for an answer (the funds summary has its own).
    virtual const ParseRecv* layoutOf(const ParseRecv& answer) const { return &answer; }
    // The column positions from an answer with `n` visible columns.
    virtual void positions(const ParseRecv& answer, int32_t n) { (void)answer, (void)n; }
    // The buttons between 下页 and 刷新: (title, tag) pairs, a tag of 0 for a flexible space.
    virtual std::vector<std::pair<std::string, int>> actionButtons() const { return {}; }
    // A tap on one of the list's own buttons.
    virtual void barAction(int tag) { (void)tag; }
    // Tells the host the list may be shown (showUserInfo1 or showWtCancel1).
    virtual void reveal() = 0;
    // Whether rows are sorted by order time (the cancel list).
    virtual bool sortsByTime() const { return false; }
    // The converter's filter flag (the order lists of the fund cancel).
    virtual bool convertFilter() const { return true; }
    // The top of the grid (below a filter bar).
    virtual double gridTop() const { return 0; }

    // A list answer: the stale check, the conversion and the page count, the grid, the toolbar.
    // False when the answer was not the list's (stale).
    bool listAnswer(int32_t kind, const std::shared_ptr<ParseRecv>& answer);
    // The grid's columns from `answer` (nil: none) and the positions.
    void initGridFrame(const ParseRecv* answer);
    // Rows into the grid.
    void fill(const std::vector<GridItems>& rows);
    void showRows();
    // Runs `step` on the next turn of the main loop, while the list lives.
    void later(std::function<void(PagedListView&)> step);
    // The page label's width and text, by the buttons shown.
    void layoutToolbar(int shownButtons);
    void barClick(int tag);
    // The first answer came (or failed): tell the host once.
    void revealOnce();
    const ClientInfo* clientInfo() const;
    int32_t startIndex() const;

private:
    void turnPage(paged::Mode mode);
    std::vector<std::shared_ptr<ui::View>> m_items;
    int m_shownButtons = 0;
};
