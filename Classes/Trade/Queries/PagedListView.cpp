/*
 * Runs a paged query list: it sends page requests through the hub, shows the answers in a grid and
 * keeps a toolbar with the page label and buttons in step. A click goes through `barClick` to
 * `refreshpage` or `turnPage`, which start the wait animation and send from a deferred step. The
 * answer comes back to `listAnswer`, which updates `page`, refills `ds`, rebuilds titles and
 * toolbar and stops the animation. `ds` is shared with the grid, and `psort` links the shown order
 * to the answer's order. The hub is held weakly and locked for each use, so each method must cope
 * with its absence.
 */
#include "Classes/Trade/Queries/PagedListView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Splits a row into its texts and its colour. A colour takes no place in `values`, so positions
// there count texts only; if a row carries several colours, the last one wins.
WTInfoRow rowOf(const GridItems& items) {
    WTInfoRow row;
    for (const GridItem& item : items) {
        if (const auto* text = std::get_if<std::string>(&item))
            row.values.emplace_back(*text);
        else
            row.colour = std::get<ui::Color>(item);
    }
    return row;
}

}  // namespace

// The toolbar is built here but stays transparent and outside the view until `showToolbar`. The
// grid is left to `initGridFrame`, because its delegate needs shared_from_this(), which does not
// work inside a constructor.
PagedListView::PagedListView(const cg::Rect& frame) : TradeForm(frame) {
    ds = std::make_shared<WTInfoComponentDataSource>();
    toolbar = ui::make<ui::View>(cg::Rect(0, frame.height() - kToolbarHeight, frame.width(), kToolbarHeight));
    toolbar->setTag(kToolbarTag);
    toolbar->setBackgroundColor(ui::Color{0.16, 0.18, 0.22, 1});
    toolbar->setAlpha(0);
    pageLabel = ui::make<ui::Label>(cg::Rect(0, 4, 0, 36));
    pageLabel->setBackgroundColor(ui::Color::clear());
    pageLabel->setTextAlignment(ui::TextAlignment::Left);
    toolbar->addSubview(pageLabel);
}

// The pointer is borrowed from the hub and null without one. Use it at once and do not store it,
// since the hub is not kept alive past this call.
const ClientInfo* PagedListView::clientInfo() const {
    auto hub = eGetData.lock();
    return hub ? hub->clientinfos.get() : nullptr;
}

int32_t PagedListView::startIndex() const {
    auto hub = eGetData.lock();
    return hub ? hub->GetStartIndex() : 1;
}

// Runs the step from a one-shot timer on the main run loop, so the current event handler returns
// first. The weak pointer lets the view go in the meantime; the step is then dropped. Steps must
// use the reference they are given, not a captured `this`.
void PagedListView::later(std::function<void(PagedListView&)> step) {
    std::weak_ptr<PagedListView> weak = std::static_pointer_cast<PagedListView>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0, ns::Action("pagedList.later", [weak, step = std::move(step)](const ns::Value&) {
                                           if (auto v = weak.lock()) step(*v);
                                       }),
                                       false);
}

// ---- layout ----

void PagedListView::setFrame(const cg::Rect& frame) {
    // The base class must take the new frame first, because the layout below reads bounds().
    ui::View::setFrame(frame);
    relayoutsubviews();
}

void PagedListView::relayoutsubviews() {
    const cg::Rect b = bounds();
    const double top = gridTop();
    // The grid gets what is left between its top and the toolbar, held at zero when the view is
    // too low. There is no grid before the first `initGridFrame` or after `dropGrid`.
    if (grid) grid->ReLayoutSubView(cg::Rect(0, top, b.width(), std::max(0.0, b.height() - kToolbarHeight - top)), m_nrightoffset);
    toolbar->setFrame(cg::Rect(0, b.height() - kToolbarHeight, b.width(), kToolbarHeight));
    // -1 keeps the button count of the last `ResetToolbar`, so a resize moves the buttons without
    // rebuilding them.
    if (!m_items.empty()) layoutToolbar(-1);
    bringSubviewToFront(toolbar.get());
}

// Rebuilds the columns from the answer and creates the grid on first use, later only resizing it.
// With a null answer the columns end up empty, but the grid is still made.
void PagedListView::initGridFrame(const ParseRecv* answer) {
    ds->titles.clear();
    ds->columnWidth.clear();
    int32_t n = 0;
    if (answer) {
        for (const auto& column : answer->sFieldColstr) {
            // Hidden columns are skipped in titles and widths alike, so the two lists stay
            // parallel and `n` counts visible columns only.
            if (!column || !column->m_bvisible) continue;
            ds->titles.push_back(column->m_sFieldName.value_or(""));
            ds->columnWidth.push_back(std::to_string(column->maxwidth));
            ++n;
        }
        positions(*answer, n);
    }
    const cg::Rect b = bounds();
    const double top = gridTop();
    const cg::Rect area(0, top, b.width(), std::max(0.0, b.height() - kToolbarHeight - top));
    if (grid) {
        grid->ReLayoutSubView(area, m_nrightoffset);
    } else {
        grid = WTInfoComponent::make(area, ds, m_nrightoffset, eGetData);
        // The grid holds its delegate weakly: the view owns the grid, and a strong pointer back
        // would keep both alive for good.
        grid->theDelegate = std::weak_ptr<WTInfoComponentDelegate>(std::static_pointer_cast<PagedListView>(shared_from_this()));
        addSubview(grid);
        bringSubviewToFront(toolbar.get());
    }
    // The first fill has no title labels to remove; each later one clears the old labels before
    // the new titles are drawn.
    if (m_bfirstgridtitleflag)
        m_bfirstgridtitleflag = false;
    else
        grid->clearLabel();
    grid->fillTitleEx(screen::color(eGetData, &tagEMBCLRCFG::GridTitleBackColor));
}

void PagedListView::cleardsdata() { ds->data.clear(); }

void PagedListView::dropGrid() {
    if (!grid) return;
    grid->removeFromSuperview();
    grid.reset();
}

// Changes only the data; nothing is drawn until `showRows`.
void PagedListView::fill(const std::vector<GridItems>& rows) {
    ds->data.clear();
    for (const GridItems& items : rows) ds->data.push_back(rowOf(items));
}

void PagedListView::showRows() {
    if (!grid) return;
    grid->clearcontents();
    grid->fillData();
}

// ---- pages ----

void PagedListView::refreshpage() {
    if (pagingBlocked()) return;
    startanimate();
    later([](PagedListView& v) { v.sendPageRefresh(); });
}

// A true result from refreshSpecial() means no page request is sent from here.
void PagedListView::sendPageRefresh() {
    if (refreshSpecial()) return;
    sendPage(page.refresh(queryKind(), startIndex(), refreshCount()));
}

void PagedListView::previouspage() { turnPage(paged::Previous); }
void PagedListView::nextpage() { turnPage(paged::Next); }
void PagedListView::firstpage() { turnPage(paged::First); }
void PagedListView::endpage() { turnPage(paged::Last); }

// The kind and start index are read in the deferred step, so they are those at sending time, not
// at the click.
void PagedListView::turnPage(paged::Mode mode) {
    if (pagingBlocked()) return;
    startanimate();
    later([mode](PagedListView& v) {
        auto request = v.page.turn(mode, v.queryKind(), v.startIndex());
        if (!request) {
            // No request means no answer will come to stop the animation, so it is stopped here.
            v.stopanimate();
            return;
        }
        if (v.turnSpecial()) return;
        v.sendPage(*request);
    });
}

// Without a hub it returns "" and leaves `rows`, `total` and `ok` as the caller set them.
std::string PagedListView::convert(ParseRecv& answer, std::vector<GridItems>& rows, int32_t& total, bool& ok) {
    auto hub = eGetData.lock();
    return hub ? hub->getCXInfo(&answer, rows, queryKind(), total, ok) : "";
}

// Kind and page argument are narrowed to 16 bits, so both must stay within 32767; a kind such as
// 8191 fits. The request is captured by value and does not depend on the caller's object.
void PagedListView::sendPage(const paged::Request& r) {
    request([r](EGetData& hub, int16_t window, uint64_t session) {
        hub.tradeSenders().sendTradeQueryData(static_cast<int16_t>(r.kind), static_cast<int16_t>(r.pageArgument), window,
                                              session, r.start, r.count, r.total, r.position);
    });
}

void PagedListView::revealOnce() {
    if (!m_bfirstviewflag) return;
    // Cleared before the call, so a nested call during reveal() does not reveal a second time.
    m_bfirstviewflag = false;
    reveal();
}

// Returns true only when the answer was a page of this list and has been shown. The session id and
// `bakParsers` are updated before that test, so they change even when the result is false.
bool PagedListView::listAnswer(int32_t kind, const std::shared_ptr<ParseRecv>& answer) {
    auto hub = eGetData.lock();
    if (!hub || !answer) return false;
    // A timed-out answer must not replace the session id in use.
    if (!answer->IsTimeOut()) hub->SetSessionID(answer->sessionID);
    bakParsers = answer;
    const auto mode = page.accept(kind, queryKind());
    if (!mode || (*mode != paged::Refresh && (*mode < paged::First || *mode > paged::Last))) return false;
    ds->data.clear();
    std::vector<GridItems> rows;
    int32_t total = 0;
    // `ok` works both ways: it carries the filter setting into `convert` and normally comes back
    // as the success of the conversion.
    bool ok = convertFilter();
    page.m_positionstr = convert(*answer, rows, total, ok);
    // Only a refresh renews the totals; First to Last leave them as the last refresh set them.
    if (*mode == paged::Refresh) page.refreshed(ok, total, answer->nrownum);
    initGridFrame(layoutOf(*answer));
    if (grid) grid->clearcontents();
    // Emptied for every page, so that without sorting `answerRow` returns the row unchanged
    // instead of using the previous page's order.
    psort.clear();
    std::vector<GridItems> shown = rows;
    if (sortsByTime() && ok && rows.size() >= 2) {
        const int32_t at = answer->getQorIdIndex(143);
        if (at >= 0) {
            std::vector<std::string> times;
            for (const GridItems& r : rows) {
                const auto* t = size_t(at) < r.size() ? std::get_if<std::string>(&r[size_t(at)]) : nullptr;
                // A row without a time still adds an entry, which keeps `times` as long as `rows`
                // and the sorted indexes valid.
                times.push_back(t ? *t : "");
            }
            psort = paged::byTimeDescending(times);
            // psort[i] is the answer row shown at i: with {2, 0, 1} the first shown row is
            // rows[2], and `answerRow(0)` gives 2.
            for (size_t i = 0; i < psort.size(); ++i) shown[i] = rows[size_t(psort[i])];
        }
    }
    fill(shown);
    // The grid was cleared above, so an empty or failed answer leaves the titles without rows.
    if (!rows.empty() && ok) showRows();
    // Has to follow the page update, since the buttons and the label are worked out from `page`.
    ResetToolbar();
    stopanimate();
    if (*mode == paged::Refresh) revealOnce();
    return true;
}

// Use it to get from a shown row to the answer's own row. A row outside the sort order, negative
// ones included, comes back unchanged.
int32_t PagedListView::answerRow(int32_t row) const {
    if (row >= 0 && size_t(row) < psort.size()) return psort[size_t(row)];
    return row;
}

// `row` is the shown row, so do not pass it through `answerRow` first. An absent value and a
// position out of range both give "".
std::string PagedListView::cell(int32_t row, int32_t position) const {
    if (row < 0 || row >= rowCount() || position < 0) return "";
    const WTInfoRow& r = ds->data[size_t(row)];
    if (size_t(position) >= r.values.size() || !r.values[size_t(position)]) return "";
    return *r.values[size_t(position)];
}

// ---- toolbar ----

std::shared_ptr<ui::Button> PagedListView::toolbarButton(int tag) const {
    for (const auto& item : m_items)
        if (auto b = std::dynamic_pointer_cast<ui::Button>(item); b && b->tag() == tag) return b;
    return nullptr;
}

// Rebuilds all the buttons, removing the old ones first so they do not pile up in the toolbar.
void PagedListView::ResetToolbar() {
    for (const auto& item : m_items) item->removeFromSuperview();
    m_items.clear();
    auto self = std::static_pointer_cast<PagedListView>(shared_from_this());
    std::vector<std::pair<std::string, int>> wanted;
    // Pages count from 0. With 3 pages, page 0 offers only 下页, page 1 both and page 2 only 上页; a
    // single page offers neither.
    const bool back = page.nmaxpage >= 2 && page.pageIndex >= 1;
    const bool on = page.nmaxpage > 1 && page.pageIndex < page.nmaxpage - 1;
    wanted.emplace_back(back ? "上页" : "", kPreviousTag);
    wanted.emplace_back(on ? "下页" : "", kNextTag);
    for (auto& b : actionButtons()) wanted.push_back(b);
    wanted.emplace_back("刷新", kRefreshTag);
    const ui::Color text = screen::color(eGetData, &tagEMBCLRCFG::WT_TOOLBARTXTCOLOR);
    int shown = 0;
    for (const auto& [title, tag] : wanted) {
        if (title.empty() || tag == 0) {
            m_items.push_back(nullptr);
            continue;
        }
        auto b = ui::make<ui::Button>();
        b->setTag(tag);
        b->setTitle(title, ui::StateNormal);
        // A text colour with zero alpha counts as not set and is replaced by white, for the
        // buttons and the label alike.
        b->setTitleColor(text.alpha() > 0 ? text : ui::Color::white(), ui::StateNormal);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("button_press.png"), ui::StateHighlighted);
        // A structured binding is captured through a copy: clang before 16 cannot capture one.
        b->addTarget(ns::Action("barClick:", [weak = std::weak_ptr<PagedListView>(self), pressed = tag](const ns::Value&) {
                         if (auto v = weak.lock()) v->barClick(pressed);
                     }),
                     ui::TouchUpInside);
        toolbar->addSubview(b);
        m_items.push_back(b);
        // 刷新 is left out of the count handed to the label's width and text calculation.
        if (tag != kRefreshTag) ++shown;
    }
    // The empty places must go before the layout, which dereferences every item.
    std::erase(m_items, nullptr);
    pageLabel->setTextColor(text.alpha() > 0 ? text : ui::Color::white());
    layoutToolbar(shown);
    showToolbar();
}

void PagedListView::layoutToolbar(int shownButtons) {
    if (shownButtons >= 0) m_shownButtons = shownButtons;
    const int lastShown = m_shownButtons;
    const double W = toolbar->frame().width();
    const double labelW = std::max(0.0, paged::labelWidth(W, lastShown));
    pageLabel->setFrame(cg::Rect(8, 0, labelW, kToolbarHeight));
    // Filling the trade area, the list's bottom left sits under the news ticker's button while it shows.
    bool tickerButton = false;
    if (m_fullScreenFlag)
        if (auto shell = theDelegate.lock()) tickerButton = shell->IsPaomaButtonVisible();
    pageLabel->setText(paged::label(page.pageIndex, page.nmaxpage, page.ntotalline, lastShown, m_fullScreenFlag, tickerButton));
    // The buttons share the rest of the strip from the right edge.
    double x = W - 8;
    // Walks backwards so the last button, 刷新, ends up rightmost: in a strip 320 wide its right
    // edge is at 312, and each further button stands 8 to the left of the one before.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        x -= kButtonWidth;
        (*it)->setFrame(cg::Rect(x, (kToolbarHeight - kButtonHeight) / 2 + 1, kButtonWidth, kButtonHeight - 2));
        x -= 8;
    }
}

void PagedListView::showToolbar() {
    // While this is set, a touch on the grid does not rebuild the toolbar.
    m_popflag = true;
    if (toolbar->superview() != this) addSubview(toolbar);
    relayoutsubviews();
    toolbar->setAlpha(1);
}

// Ignores the click while the view is not fully opaque, when no other query may start, or when a
// click is already being handled. Tags not listed go to `barAction`.
void PagedListView::barClick(int tag) {
    jyhasoper();
    if (alpha() < 1 || !IsCanQueryOther() || m_bbarflag) return;
    m_bbarflag = true;
    switch (tag) {
    case kFirstTag: firstpage(); break;
    case kPreviousTag: previouspage(); break;
    case kNextTag: nextpage(); break;
    case kLastTag: endpage(); break;
    case kRefreshTag:
        refreshpage();
        // The funds line above the list is part of what the person asked to see again: orders the
        // list shows hold or free money (under the line's own guard against a second chain).
        if (auto host = myDelegate.lock()) host->showrmbzc();
        break;
    default: barAction(tag); break;
    }
    // Every path through the switch must arrive here; an early return would leave the flag set and
    // block all later clicks. The page request itself goes out from the deferred step, after the
    // flag is cleared.
    m_bbarflag = false;
}

// ---- grid ----

void PagedListView::oneClick(WTInfoComponent&, const WTInfoRow&) { jyhasoper(); }

void PagedListView::gridTouchesBegan(const ui::Touches&, const ui::Event&) {
    jyhasoper();
    if (!m_popflag) ResetToolbar();
}
