/*
 * Runs the wide quote page: a column of markets, a paged grid of quotes, and the minute and K-line
 * charts of the chosen stock. gridInfo holds the market, sort and page, and a change to it is
 * followed by getTheData or refreshTheData. Ordinary markets arrive as one page sorted by the
 * server, while the watch list is fetched in a batch of requests and sorted here. A list answer
 * fills ds->data and the grid, then asks for the selected stock's quote, whose answer in turn asks
 * for the K-line. Late answers are dropped by generation for lists and by stock code and market
 * for charts.
 */
#include "Classes/Quote/Lists/HQDetailView.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/Hub/VersionCheck.h"
#include "Classes/Quote/Lists/QuoteFailure.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Date.h"
#include "platform/uikit/ImageView.h"

// The last number is the group that decides whether make lists the market: 0 is always listed, 1,
// 2 and 3 depend on the showAB, showGG and showQH settings, and 4 is not listed but still gives
// nameOf a title. Names must stay unique, because didSelectRow finds the domain by name.
const HQDetailView::Market HQDetailView::kMarkets[27] = {
    {"自选股", 100, 0},   {"沪深A股", 6, 1},    {"上证A股", 0, 1},   {"深证A股", 2, 1},   {"中小板", 12, 1},
    {"创业板", 14, 1},    {"科创板", 8, 1},     {"沪深B股", 7, 1},   {"沪深基金", 9, 1},  {"沪深权证", 13, 1},
    {"沪港通", 71, 1},    {"香港指数", 27, 2},  {"香港主板", 31, 2}, {"香港创业", 48, 2}, {"香港权证", 32, 2},
    {"香港基金", 49, 2},  {"主力合约", 60, 3},  {"中金所", 47, 3},   {"郑商所", 28, 3},   {"大商所", 29, 3},
    {"上期所", 30, 3},    {"上证B股", 1, 4},    {"深证B股", 3, 4},   {"上证债券", 4, 4},  {"深证债券", 5, 4},
    {"所有股票", 10, 4},  {"所有指数", 11, 4},
};

// Each entry is a title, a width and the sort type sent to the server. Type 0, on the name and
// code, means unsorted. GridView reaches an entry as column + 1, because the fixed name column is
// -1 there.
const HQDetailView::Column HQDetailView::kColumns[20] = {
    {"证券名称", 82, 0}, {"涨幅", 72, 14},    {"现价", 72, 6},      {"涨跌", 72, 12},     {"昨收", 72, 2},
    {"总量", 92, 9},     {"量比", 72, 35},    {"换手", 72, 36},     {"今开", 72, 3},      {"最高", 72, 4},
    {"最低", 72, 5},     {"总金额", 82, 10},  {"振幅", 72, 15},     {"总股本", 92, 37},   {"流通股本", 92, 37},
    {"总市值", 92, 39},  {"市盈(动)", 92, 17}, {"内盘", 72, 18},     {"外盘", 72, 19},     {"代码", 72, 0},
};


namespace {

// These lists get a name column of 128 instead of 82.
bool wideName(int32_t domain) {
    for (int32_t d : {27, 31, 32, 48, 49, HQDetailView::kWatchList})
        if (d == domain) return true;
    return false;
}

// For these markets dealTheName leaves the page's name alone and sets just the page caption.
bool futures(int32_t domain) {
    for (int32_t d : {60, 47, 28, 29, 30})
        if (d == domain) return true;
    return false;
}

// A missing dictionary reads as -1, so it fails the same "below 1" test as an error from the
// server.
int32_t statusOf(const ns::DictRef& d) { return d ? d->objectForKey("RESULTSTAT").intValue() : -1; }

}  // namespace

// Gives the watch list's local sort its value to compare. The lambdas capture nothing, so they
// convert to plain function pointers. Null means the type has no key, and the rows then keep the
// order they were requested in.
float (*HQDetailView::sortKeyOf(int32_t coltype))(const SinHqInfo&) {
    switch (coltype) {
        case 2: return [](const SinHqInfo& q) { return q.closeP; };
        case 3: return [](const SinHqInfo& q) { return q.openP; };
        case 4: return [](const SinHqInfo& q) { return q.maxP; };
        case 5: return [](const SinHqInfo& q) { return q.minP; };
        case 6: return [](const SinHqInfo& q) { return q.nowP; };
        case 9: return [](const SinHqInfo& q) { return q.volume; };
        case 10: return [](const SinHqInfo& q) { return q.amount; };
        case 11: return [](const SinHqInfo& q) { return static_cast<float>(q.nowVol); };
        case 12: return [](const SinHqInfo& q) { return q.zad; };
        case 14: return [](const SinHqInfo& q) { return q.zaf; };
        case 15: return [](const SinHqInfo& q) { return q.zef; };
        case 17: return [](const SinHqInfo& q) { return q.J_syl; };
        case 18: return [](const SinHqInfo& q) { return q.inside; };
        case 19: return [](const SinHqInfo& q) { return q.outside; };
        case 35: return [](const SinHqInfo& q) { return q.liangbi; };
        case 36: return [](const SinHqInfo& q) { return q.exchange; };
        case 37: return [](const SinHqInfo& q) { return q.ActiveCapital; };
        case 39: return [](const SinHqInfo& q) { return q.J_zsz; };
        default: return nullptr;
    }
}

std::string HQDetailView::nameOf(int32_t domain) {
    for (const Market& m : kMarkets)
        if (m.domain == domain) return m.name;
    return "";
}

// One strip of 38 is taken off, and a remainder of 20 or more wins it back: a height of 648 is 17
// strips with 2 left and gives 16 rows, while 670 leaves 24 and gives 17.
int32_t HQDetailView::rowsFor(int32_t height) { return height / 38 - 1 + (height % 38 >= 20 ? 1 : 0); }

HQDetailView::HQDetailView(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)) {}

void HQDetailView::readConfig(int& ab, int& gg, int& qh) const {
    // All three start at 0, so without a hub or a configuration the optional markets stay hidden.
    // Only the first configuration is read.
    ab = gg = qh = 0;
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos || !hub->clientinfos->qsconfigs) return;
    const auto& configs = hub->clientinfos->qsconfigs->jyconfigs;
    if (configs.empty() || !configs[0]) return;
    ab = configs[0]->showAB;
    gg = configs[0]->showGG;
    qh = configs[0]->showQH;
}

// Building happens here and not in the constructor, because the children need a shared pointer to
// the view as their delegate, and that exists only once the object is owned.
std::shared_ptr<HQDetailView> HQDetailView::make(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
    auto self = std::make_shared<HQDetailView>(frame, hub);
    auto c = [&](_COLORREF tagEMBCLRCFG::*e) { return screen::color(hub.get(), e); };
    const double H = frame.height();
    self->setBackgroundColor(c(&tagEMBCLRCFG::GridBackColor));
    self->viewHeight = static_cast<int32_t>(H);
    self->myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, 80, H));
    self->myTableView->rowHeight = 40;
    self->myTableView->separatorInset = ui::EdgeInsets{};
    self->myTableView->setBackgroundColor(c(&tagEMBCLRCFG::ZX_TABLEBackColor));
    self->myTableView->separatorColor = c(&tagEMBCLRCFG::ZX_SepLinecolor);
    self->myTableView->showsVerticalScrollIndicator = false;
    // This form of shared_ptr points at the interface but shares the view's own count, so a weak
    // reference made from it expires with the view.
    self->myTableView->dataSource = std::shared_ptr<ui::TableViewDataSource>(self, self.get());
    self->myTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
    int ab = 0, gg = 0, qh = 0;
    self->readConfig(ab, gg, qh);
    // The order of kMarkets carries over, which puts the watch list in row 0; dealTheGridInfo
    // relies on that.
    for (const Market& m : kMarkets)
        if (m.group == 0 || (m.group == 1 && ab) || (m.group == 2 && gg) || (m.group == 3 && qh))
            self->titleArray.push_back(m.name);
    self->gridInfo.startxh = 0;
    // A first estimate of the page size; setFrame replaces it with rowsFor.
    self->gridInfo.wantnum = static_cast<int32_t>(H) / 38;
    self->ds = std::make_shared<DataGridComponentDataSource>();
    for (const Column& col : kColumns) {
        self->ds->titles.push_back(col.title);
        self->ds->columnWidth.push_back(std::to_string(col.width));
    }
    self->zst = DataZstComponent::make(cg::Rect(616, 0, 388, 300), hub, 15, static_cast<float>(ui::Font::systemFontSize()),
                                       static_cast<float>(ui::Font::systemFontSize()));
    self->zst->hyTitleArray.assign(DataZstComponent::kIndustries.begin(), DataZstComponent::kIndustries.end());
    self->fxt = DataFxtComponent::make(cg::Rect(616, 300, 388, 290), hub, 20, 17, 30,
                                       static_cast<float>(ui::Font::systemFontSize()),
                                       static_cast<float>(ui::Font::systemFontSize()), false);
    self->fxt->m_bdrawrightflag = true;
    self->fxt->setShowStyle(0);
    self->fxt->hidegnbut();
    self->fxt->myDelegate = std::shared_ptr<DataFXTDelegate>(self, self.get());
    self->topview = ui::make<ui::View>(cg::Rect());
    self->bottomview = ui::make<ui::View>(cg::Rect());
    for (const auto& strip : {self->topview, self->bottomview}) strip->setBackgroundColor(c(&tagEMBCLRCFG::HQ_BACKCOLOR));
    self->grid = DataGridComponent::make(cg::Rect(82, 0, 534, H), self->ds, 0, hub);
    self->grid->theDelegate = std::shared_ptr<DataGridComponentDelegate>(self, self.get());
    self->sortLabel = ui::make<ui::Label>(cg::Rect());
    self->sortLabel->setBackgroundColor(c(&tagEMBCLRCFG::GridTitleBackColor));
    self->sortLabel->setTextColor(c(&tagEMBCLRCFG::GridTitleArrowColor));
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{self->myTableView, self->grid, self->zst, self->fxt,
                                                                   self->topview, self->bottomview})
        self->addSubview(v);
    return self;
}

void HQDetailView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Before make has built the children there is nothing to lay out.
    if (!grid) return;
    const auto H = static_cast<int32_t>(frame.height());
    const double W = frame.width();
    viewHeight = H;
    // The page size changes here without a reload, so the new count applies from the next request.
    gridInfo.wantnum = rowsFor(H);
    myTableView->setFrame(cg::Rect(0, 0, 80, H));
    // Width beyond 1024 is split evenly between grid and charts. At 1124, d is 50: the grid runs
    // from 80 to 662, and the charts start at 666 and are 458 wide, which ends at 1124.
    const double d = (W - 1024) / 2;
    auto vad = vadDelegate.lock();
    const bool watch = gridInfo.grid_domain == kWatchList;
    grid->setFrame(cg::Rect(80, 0, d + 532, H), watch, watch && vad ? vad->getVadNum() : 0);
    // The minute chart takes two fifths of the height. At 600, u is 240: the K-line runs from 240
    // to 598, and the bottom strip fills the last 2 points.
    const int32_t u = 2 * H / 5;
    const double x = d + 616, w = static_cast<int32_t>(d + 408);
    zst->setFrame(cg::Rect(x, 2, w, u - 2));
    fxt->setFrame(cg::Rect(x, u, w, H - u - 2));
    topview->setFrame(cg::Rect(x, 0, w, 2));
    bottomview->setFrame(cg::Rect(x, H - 2, w, 2));
    bringSubviewToFront(myTableView.get());
}

// Runs once a first load has its rows. For the watch list the grid is told how many rows are held
// now, where setFrame passes the length of the whole list.
void HQDetailView::placeGrid() {
    const double d = (frame().width() - 1024) / 2;
    const bool watch = gridInfo.grid_domain == kWatchList;
    grid->setFrame(cg::Rect(82, 0, d + 532, viewHeight), watch, watch ? static_cast<int32_t>(ds->data.size()) : 0);
}

int32_t HQDetailView::watchCount() const {
    auto vad = vadDelegate.lock();
    return vad ? vad->getVadNum() : 0;
}

// ---- title, page caption, market column ----

void HQDetailView::dealTheName() {
    auto names = nameDelegate.lock();
    if (!names) return;
    if (!futures(gridInfo.grid_domain)) names->setName(nameOf(gridInfo.grid_domain));
    char caption[64];
    if (gridInfo.grid_domain == kWatchList) {
        const int32_t n = watchCount();
        // nzxgpage1 counts from 0, hence the + 1. The total rounds up, so a part-filled last page
        // counts, and an empty list shows 0 pages.
        std::snprintf(caption, sizeof caption, "第%i页 共%i页", screen::client(eGetData).nzxgpage1 + 1,
                      (n + kWatchPage - 1) / kWatchPage);
    } else {
        // Row 34 at 17 rows a page is page 3. A page size of 0 would divide by zero, so it counts
        // as page 1.
        const int32_t page = gridInfo.wantnum == 0 ? 1 : gridInfo.startxh / gridInfo.wantnum + 1;
        std::snprintf(caption, sizeof caption, "第%i页 共%i页", page, static_cast<int>(nmaxpage));
    }
    names->setPage(caption);
}

int HQDetailView::numberOfRows(ui::TableView&, int) { return static_cast<int>(titleArray.size()); }

ui::TableViewCellRef HQDetailView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("DetailTableCellIdentifier");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "DetailTableCellIdentifier");
        cell->selectionStyle = 0;
        cell->setBackgroundColor(ui::Color::clear());
        // The tags 3 and 1 are how paintRow and the text line below find these views again in a
        // reused cell. The back is added first so that it lies under the label.
        auto back = ui::make<ui::View>(cg::Rect(0, 0, 80, 40));
        back->setTag(3);
        cell->contentView()->addSubview(back);
        auto label = ui::make<ui::Label>(cg::Rect(1, 1, 79, 39));
        label->setTag(1);
        label->setFont(ui::Font::systemFont(16));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_ListTxtColor));
        label->setHighlightedTextColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_ListSelectTxtColor));
        cell->contentView()->addSubview(label);
    }
    if (auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(1)))
        label->setText(path.row < static_cast<int>(titleArray.size()) ? titleArray[static_cast<size_t>(path.row)] : "");
    // A reused cell still has the look of its former row, so both states are painted every time.
    paintRow(*cell, path.row == selectIndex);
    return cell;
}

void HQDetailView::highlightRow(int32_t row, bool on) {
    // A row out of sight has no cell; cellForRow paints it from selectIndex when it comes back.
    if (auto cell = myTableView->cellForRow({0, row})) paintRow(*cell, on);
}

void HQDetailView::paintRow(ui::TableViewCell& cell, bool on) {
    cell.setHighlighted(on, false);
    if (auto* label = dynamic_cast<ui::Label*>(cell.contentView()->viewWithTag(1))) label->setHighlighted(on);
    if (ui::View* back = cell.contentView()->viewWithTag(3))
        back->setBackgroundColor(on ? screen::color(eGetData, &tagEMBCLRCFG::ZX_ListSelecBackColor) : ui::Color::clear());
}

void HQDetailView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // The old row is cleared while selectIndex still names it.
    if (selectIndex >= 0) highlightRow(selectIndex, false);
    highlightRow(path.row, true);
    selectIndex = path.row;
    const std::string name = path.row < static_cast<int>(titleArray.size()) ? titleArray[static_cast<size_t>(path.row)] : "";
    for (const Market& m : kMarkets)
        if (name == m.name) gridInfo.grid_domain = m.domain;
    // -1 means no sort has been chosen yet; the default is 涨幅, highest first.
    if (gridInfo.coltype == -1) gridInfo.coltype = 14;
    if (gridInfo.sorttype == -1) gridInfo.sorttype = 1;
    // A new market starts at its first page, since the old offset may lie beyond its end.
    gridInfo.startxh = 0;
    dealTheName();
    getTheData();
}

// Takes over a market, sort and position from elsewhere and brings the title and market column in
// line. It loads nothing, so the caller has to ask for the data.
void HQDetailView::dealTheGridInfo(const GridInfo& info) {
    gridInfo.grid_domain = info.grid_domain;
    gridInfo.coltype = info.coltype;
    gridInfo.sorttype = info.sorttype;
    // The start is rounded down to a page boundary of this grid: with 17 rows a page, 50 becomes
    // 34.
    gridInfo.startxh = gridInfo.wantnum == 0 ? 0 : info.startxh / gridInfo.wantnum * gridInfo.wantnum;
    const std::string name = nameOf(info.grid_domain);
    int32_t row = -1;
    if (info.grid_domain == kWatchList) {
        row = 0;
    } else {
        auto at = std::find(titleArray.begin(), titleArray.end(), name);
        // A market that is switched off or never listed leaves row at -1, and the column keeps its
        // present highlight.
        if (!name.empty() && at != titleArray.end()) row = static_cast<int32_t>(at - titleArray.begin());
    }
    if (row >= 0 && row != selectIndex) {
        if (selectIndex >= 0) highlightRow(selectIndex, false);
        highlightRow(row, true);
        selectIndex = row;
        myTableView->selectRow({0, row}, true, ui::TableView::ScrollPosition::Bottom);
        myTableView->reloadData();
    }
    dealTheName();
}

// Scrolls the market column to the current market; an unlisted one leaves it where it is.
void HQDetailView::showSelected() {
    const std::string name = nameOf(gridInfo.grid_domain);
    for (size_t i = 0; i < titleArray.size(); ++i)
        if (titleArray[i] == name) {
            myTableView->selectRow({0, static_cast<int>(i)}, false, ui::TableView::ScrollPosition::Middle);
            return;
        }
}

void HQDetailView::clearSortLabel() {
    sortLabel->removeFromSuperview();
    grid->clearLabel();
}

// ---- lists ----

ns::Action HQDetailView::listAction(const char* name, void (HQDetailView::*handler)(const ns::Value&)) {
    std::weak_ptr<HQDetailView> weak = std::static_pointer_cast<HQDetailView>(shared_from_this());
    // The action remembers the generation it was made in. Once getTheData has moved on, the answer
    // is for a list no longer shown and is ignored. Refreshes do not raise the number, so their
    // answers stay valid alongside the load they follow.
    const uint64_t generation = m_generation;
    return ns::Action(shared_from_this(), name, [weak, generation, handler](const ns::Value& v) {
        auto self = weak.lock();
        if (self && self->m_generation == generation) ((*self).*handler)(v);
    });
}

void HQDetailView::setColumnWidths() {
    // All widths are reset first, so a wide name column does not carry over from the previous
    // market.
    for (size_t c = 0; c < 20; ++c) ds->columnWidth[c] = std::to_string(kColumns[c].width);
    ds->columnWidth[0] = wideName(gridInfo.grid_domain) ? "128" : "82";
}

void HQDetailView::getTheData() {
    // A new load of a list: answers of whatever was asked before no longer apply.
    ++m_generation;
    // A batch still under way will not report its end, because its answers are now dropped.
    // Without this reset runBatch would refuse every later batch.
    isFinished = true;
    nrefcount1 = nrefcount = 0;
    grid->clearLabel();
    setColumnWidths();
    if (gridInfo.grid_domain == kWatchList) {
        getVADData();
        return;
    }
    sendList(false);
}

// Keeps the generation and the page, so the grid stays as it is until the answer comes.
void HQDetailView::refreshTheData() {
    if (gridInfo.grid_domain == kWatchList) {
        refreshVADData();
        return;
    }
    sendList(true);
}

// A load and a refresh send the same request; they differ only in the handler that gets the
// answer.
void HQDetailView::sendList(bool refresh) {
    auto hub = eGetData.lock();
    if (!hub) return;
    auto body = EGetData::getMultiCurrStockDataReqEx(
        static_cast<int16_t>(gridInfo.grid_domain), static_cast<int16_t>(gridInfo.coltype),
        static_cast<int16_t>(gridInfo.startxh), static_cast<int16_t>(gridInfo.wantnum), static_cast<int16_t>(gridInfo.sorttype));
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 6, 4604, hub->getTargetFromMaketID(static_cast<int16_t>(gridInfo.grid_domain)), 3005, std::move(body),
        refresh ? listAction("dealTheRefreshData:", &HQDetailView::dealTheRefreshData)
                : listAction("dealTheData:", &HQDetailView::dealTheData)));
}

// Requests the watch list's quotes, one request for each group of records on a page, and returns
// whether anything was sent. An unsorted list needs just the page on view. A sorted one needs the
// quotes of further pages too, because the order is worked out here and any row may end up on the
// page shown.
bool HQDetailView::runBatch(bool refresh) {
    auto hub = eGetData.lock();
    auto vad = vadDelegate.lock();
    // One batch at a time: the answers count down a shared counter and rebuild the same rows.
    if (!isFinished || !hub || !vad) return false;
    isFinished = false;
    int ab = 0, gg = 0, qh = 0;
    readConfig(ab, gg, qh);
    const uint32_t mask = ab ? 0x7FFFF : 0x7FFF;
    const VadGroups& groups = vad->getVadDic();
    vadInfoArray = vad->getVadInfoArray();
    // A reference to the member, so counting below sets the very number that listAnswer counts
    // down. Loads and refreshes have one each.
    int32_t& counter = refresh ? nrefcount : nrefcount1;
    counter = 0;
    const bool sorted = gridInfo.coltype > 0;
    const int32_t page = screen::client(eGetData).nzxgpage1;
    const auto now = static_cast<int64_t>(ns::Date::now().timeIntervalSince1970());
    int32_t p0 = page;
    if (sorted) p0 = !refresh ? 0 : (now - nlastreftim > 59 ? 0 : page);
    nlastreftim = now;
    const auto n = static_cast<int32_t>(vadInfoArray.size());

    // One walk over the pages: each (page, group) that gives codes is one request.
    auto walk = [&](int32_t first, auto&& each) {
        for (int32_t p = first; kWatchPage * p < n; ++p) {
            // The groups are treated as one long list. F is where the page starts in it and S
            // where the current group starts.
            const int32_t F = kWatchPage * p;
            int32_t rows = 0, S = 0;
            bool contributed = false;
            for (const auto& [target, records] : groups) {
                const auto size = static_cast<int32_t>(records.size());
                if (rows < kWatchPage && S + size >= F) {
                    // The first group that contributes is entered partway, later ones from their
                    // start. If a page held 20, page 1 over groups of 15 and 30 would skip the
                    // first and enter the second at 20 - 15 = 5.
                    const int32_t start = contributed ? 0 : std::max(0, F - S);
                    const int32_t k = OperVADDelegate::getStockCodeData5(records, kWatchPage - rows, start);
                    if (k > 0) {
                        each(target, records, k, start);
                        rows += k;
                        contributed = true;
                    }
                }
                // Skipped groups count as well, or the position of the later ones would be wrong.
                S += size;
            }
            // Unsorted, the page on view is enough.
            if (!sorted) break;
        }
    };
    // Counting ahead of sending shows an empty list before any request goes out, and gives
    // listAnswer its number before the first answer can arrive.
    walk(p0, [&](uint8_t, const std::vector<VadRecord>&, int32_t, int32_t) { ++counter; });
    if (counter == 0) {
        ds->data.clear();
        // Nothing is under way, so the next batch must be let through.
        isFinished = true;
        return false;
    }
    bool sent = false;
    auto self = std::static_pointer_cast<HQDetailView>(shared_from_this());
    walk(sorted ? 0 : p0, [&](uint8_t target, const std::vector<VadRecord>& records, int32_t k, int32_t start) {
        // The record of requested rows is cleared once, before the first request of the batch;
        // dealTheSortData reads that record back through GetVadDataBak2.
        if (!sent) vad->ResetBak();
        sent = true;
        std::vector<uint8_t> entries = vad->getStockCodeData6(records, k, start);
        std::vector<uint8_t> body = EGetData::getCombHQMaskReqEx(entries, mask, static_cast<int16_t>(k));
        hub->addOperation(GetDataOperation::initWithTransferDataEx(
            hub, 7, 4618, target, 3005, static_cast<int32_t>(mask), std::move(entries), k, std::move(body),
            refresh ? listAction("dealTheRefreshData:", &HQDetailView::dealTheRefreshData)
                    : listAction("dealTheData:", &HQDetailView::dealTheData)));
    });
    if (!sent) isFinished = true;
    return sent;
}

// Rebuilds the rows from what was requested, not from what was answered. That keeps the watch
// list's order and gives a row to a stock the server left out. It runs once for each good answer
// of a batch, so rows filled by earlier answers are carried over from ds->data.
void HQDetailView::dealTheSortData(const ns::Value& answer) {
    auto vad = vadDelegate.lock();
    if (!vad) return;
    const ns::DictRef d = answer.dictionary();
    const std::vector<SinHqInfo> answered = unboxedList<SinHqInfo>(d ? d->objectForKey("VAD") : ns::Value());
    const bool sorted = gridInfo.coltype > 0;
    const std::vector<VadRecord>& requested = vad->GetVadDataBak2();
    // A sorted list keeps all requested rows until the last answer, when listAnswer cuts out the
    // page.
    const size_t limit = sorted ? requested.size() : std::min<size_t>(requested.size(), kWatchPage);
    std::vector<std::shared_ptr<SinHqInfo>> rows;
    for (size_t j = 0; j < limit; ++j) {
        const VadRecord& r = requested[j];
        // A record needs a market character and six characters of code; a shorter one is skipped.
        if (r.size() < 7) continue;
        const std::string code = EGetData::trim(std::string_view(reinterpret_cast<const char*>(r.data() + 1), 6));
        const char c = static_cast<char>(r[0]);
        auto row = std::make_shared<SinHqInfo>();
        row->gpcode = code;
        // '0' and '1' with a six-character code become the numbers 0 and 1; anything else keeps
        // the character's own value, so '1' with a five-character code gives 49.
        row->setcode = (c == '0' || c == '1') && code.size() == 6 ? c - '0' : static_cast<uint8_t>(c);
        // The answer may carry the market as a number or as the character, so both forms are
        // accepted.
        auto matches = [&](const SinHqInfo& q) {
            return EGetData::trim(q.gpcode) == code && (q.setcode == c - '0' || q.setcode == static_cast<uint8_t>(c));
        };
        auto found = std::find_if(answered.begin(), answered.end(), matches);
        if (found != answered.end()) {
            row->dataCopy(*found);
        } else {
            // Not in this answer: the quote held so far is used. Failing that, the row has its
            // code and market and no quote.
            auto old = std::find_if(ds->data.begin(), ds->data.end(), [&](const auto& q) { return matches(*q); });
            if (old != ds->data.end()) row->dataCopy(**old);
        }
        rows.push_back(std::move(row));
    }
    // With no usable record the present rows stay.
    if (rows.empty()) return;
    if (sorted) {
        if (auto key = sortKeyOf(gridInfo.coltype)) {
            const bool descending = gridInfo.sorttype == 1;
            // Stable, so stocks with equal values keep their watch list order and do not change
            // places between refreshes.
            std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                return descending ? key(*a) > key(*b) : key(*a) < key(*b);
            });
        }
    }
    // Replaced only now, because the loop above still reads the old rows.
    ds->data = std::move(rows);
}

void HQDetailView::reportFailure(int32_t status) { reportQuoteFailure(eGetData, status); }

void HQDetailView::dealTheData(const ns::Value& answer) { listAnswer(answer, true); }
void HQDetailView::dealTheRefreshData(const ns::Value& answer) { listAnswer(answer, false); }

// The list must not be empty; the callers check that.
void HQDetailView::selectRow0AndLoad() {
    grid->selectedIndex = 0;
    const SinHqInfo& first = *ds->data[0];
    gpcode = first.gpcode.value_or("");
    setcode = first.setcode;
    getTheHQData();
}

// The selection belongs to the row, not the stock: if a refresh puts another stock in the chosen
// row, that stock is loaded in full. The same stock gets a refresh only, unless reloadFlag asks
// for a full load. The list must not be empty.
void HQDetailView::followSelection() {
    int32_t row = grid->selectedIndex;
    if (row < 0 || row >= static_cast<int32_t>(ds->data.size())) row = 0;
    const SinHqInfo& chosen = *ds->data[static_cast<size_t>(row)];
    if (chosen.gpcode.value_or("") != gpcode || chosen.setcode != setcode) {
        gpcode = chosen.gpcode.value_or("");
        setcode = chosen.setcode;
        getTheHQData();
    } else if (reloadFlag) {
        getTheHQData();
    } else {
        refreshTheHQData();
    }
}

void HQDetailView::listAnswer(const ns::Value& answer, bool firstLoad) {
    const ns::DictRef d = answer.dictionary();
    const int32_t status = statusOf(d);
    if (gridInfo.grid_domain == kWatchList) {
        // A status below 1 is a failure. It is reported for a first load only, so a failing
        // periodic refresh does not disturb the user.
        if (status >= 1) {
            dealTheSortData(answer);
            if (firstLoad) {
                dealTheName();
                // Comes after dealTheSortData, since the grid's size depends on the rows now held.
                placeGrid();
                if (!ds->data.empty()) selectRow0AndLoad();
            } else if (!ds->data.empty()) {
                dealTheName();
                followSelection();
            }
        } else if (firstLoad) {
            reportFailure(status);
        }
        int32_t& counter = firstLoad ? nrefcount1 : nrefcount;
        // Failed answers count down too, or the batch would not end and isFinished would block the
        // next one. The grid is drawn once, at the last answer.
        if (--counter == 0) {
            if (gridInfo.coltype > 0) {
                // The whole list is sorted by now, so the page can be cut out. A start beyond the
                // end gives an empty page.
                const size_t from = static_cast<size_t>(kWatchPage) * static_cast<size_t>(std::max(0, screen::client(eGetData).nzxgpage1));
                std::vector<std::shared_ptr<SinHqInfo>> page;
                for (size_t i = from; i < ds->data.size() && page.size() < kWatchPage; ++i) page.push_back(ds->data[i]);
                ds->data = std::move(page);
            }
            grid->clearLabel();
            grid->fillData();
            isFinished = true;
        }
        return;
    }
    if (status < 1) {
        if (firstLoad) reportFailure(status);
        return;
    }
    ds->takeRows(*d);
    const int32_t total = d->objectForKey("TOTALNUM").intValue();
    // An exact multiple of the page size still counts one empty page more.
    nmaxpage = static_cast<int16_t>(gridInfo.wantnum == 0 ? 1 : total / gridInfo.wantnum + 1);
    if (firstLoad) {
        dealTheName();
        placeGrid();
        if (!ds->data.empty()) {
            // The grid is filled before the first row is selected, so the selection refers to the
            // new rows.
            grid->clearLabel();
            grid->fillData();
            grid->selectedIndex = 0;
            selectRow0AndLoad();
        }
        return;
    }
    // An empty refresh leaves the drawn grid and the charts as they are.
    if (ds->data.empty()) return;
    dealTheName();
    grid->clearLabel();
    grid->fillData();
    followSelection();
}

// ---- sorting and paging ----

void HQDetailView::GridView(DataGridComponent&, int16_t column) {
    clearSortLabel();
    // Column -1 is the fixed name column and 0 to 18 are the scrolling ones: column 0 is 涨幅, entry
    // 1 of kColumns, with type 14.
    if (column >= -1 && column <= 18) {
        const int32_t type = kColumns[column + 1].coltype;
        if (type != gridInfo.coltype) {
            // With 0 here the switch below gives 1, so a new column starts with the highest first
            // and at the first page.
            gridInfo.sorttype = 0;
            gridInfo.startxh = 0;
        }
        gridInfo.coltype = type;
    }
    // A further tap on the same column swaps 1, descending, and 2, ascending.
    gridInfo.sorttype = gridInfo.sorttype == 2 ? 1 : gridInfo.sorttype == 1 ? 2 : 1;
    sortLabel->setText(gridInfo.sorttype == 1 ? "↓" : "↑");
    double x = 0;
    if (column == -1) {
        x = ui::sizeWithFont("证券名称", ui::Font::boldSystemFont(15)).width + 10;
    } else {
        // Adds up the scrolling columns to the right edge of the tapped one; the name column is
        // left out because it has its own header view. For 现价, column 1, that is 72 + 72 = 144,
        // and the arrow stands at 134.
        for (int32_t c = 1; c <= column + 1; ++c) x += model::intValue(ds->columnWidth[static_cast<size_t>(c)]);
    }
    sortLabel->setFrame(cg::Rect(x - 10, 0, 15, 31));
    (column == -1 ? grid->vTopLeft : grid->vTopRight)->addSubview(sortLabel);
    // The watch list is sorted here from fresh quotes; other markets are sorted by the server, so
    // the list is loaded again.
    if (gridInfo.grid_domain == kWatchList)
        reSortVADData();
    else
        getTheData();
}

void HQDetailView::reSortVADData() {
    // With 0 the last batch looks long past, so a sorted refresh counts its requests from the
    // first page.
    nlastreftim = 0;
    refreshVADData();
}

void HQDetailView::curl(bool down) {
    ui::View::beginAnimations("animationID");
    ui::View::setAnimationDuration(0.5);
    ui::View::setAnimationCurve(0);
    ui::View::setAnimationTransition(down ? 2 : 1, this, true);   // curl down for page up, curl up for page down
    ui::View::commitAnimations();
}

void HQDetailView::pageUp() {
    if (gridInfo.grid_domain != kWatchList) {
        // back moves startxh itself and returns false when it cannot go further.
        if (!grid_paging::back(gridInfo)) return;
        curl(true);
        dealTheName();
        getTheData();
        return;
    }
    auto hub = eGetData.lock();
    // While a batch is under way the page must not change, because its last answer cuts out the
    // page by nzxgpage1.
    if (!hub || !hub->clientinfos || hub->clientinfos->nzxgpage1 <= 0 || !isFinished) return;
    // The page number moves first, because runBatch reads it to decide what to request. If nothing
    // is sent, it is put back and the caption with it.
    hub->clientinfos->nzxgpage1 -= 1;
    dealTheName();
    nlastreftim = 0;
    if (refreshVADData()) {
        curl(true);
    } else {
        hub->clientinfos->nzxgpage1 += 1;
        dealTheName();
    }
}

void HQDetailView::pageDown() {
    if (gridInfo.grid_domain != kWatchList) {
        if (!grid_paging::on(gridInfo, nmaxpage)) return;
        curl(false);
        dealTheName();
        getTheData();
        return;
    }
    auto hub = eGetData.lock();
    const int32_t n = watchCount();
    if (!hub || !hub->clientinfos || !isFinished) return;
    int32_t& page = hub->clientinfos->nzxgpage1;
    // page counts from 0 and must be below the last one. If a page held 20, 45 stocks would make 3
    // pages: page 1 could go on and page 2 could not.
    if (!(kWatchPage * page < n && page < (n + kWatchPage - 1) / kWatchPage - 1)) return;
    page += 1;
    dealTheName();
    nlastreftim = 0;
    // As in pageUp, the curl runs only when a request went out; otherwise the page number goes
    // back.
    if (refreshVADData()) {
        curl(false);
    } else {
        page -= 1;
        dealTheName();
    }
}

// ---- the selected stock ----

void HQDetailView::oneClick(const std::string& code, int32_t market, const std::string& name) {
    // The host hears of every tap, but the charts are loaded only for a different code.
    if (auto host = myDelegate.lock()) host->setStockInfo(code, market, name);
    if (code != gpcode) {
        gpcode = code;
        setcode = market;
        getTheHQData();
    }
}

void HQDetailView::gpClick(const std::string& code, int32_t market) {
    if (auto host = myDelegate.lock()) host->showStockDetailWithReload(code, market);
}

// Sends the request behind all the charts of the selected stock. flags is 7 for a full load, 1 for
// a refresh and 4 for the K-line alone; start is the number of bars to skip, and the bar count and
// period come from the K-line chart.
void HQDetailView::sendQuote(int16_t reqID, int32_t flags, int32_t start, const char* action,
                             void (HQDetailView::*handler)(const ns::Value&)) {
    auto hub = eGetData.lock();
    if (!hub) return;
    const auto market = static_cast<int16_t>(setcode);
    // Only markets of type 100 use the request that carries the chart's fqFlag, and a refresh does
    // not use it.
    const bool adjusted = EGetData::getMarketTypeFromSetCode(market) == 100 && flags != 1;
    std::vector<uint8_t> body =
        adjusted ? hub->getCombDataReqEx(gpcode, setcode, flags, fxt->periodIndex, 1, start, fxt->m_PerReadNum, -1, 20,
                                         fxt->fqFlag, 0)
                 : hub->getCombDataReq(gpcode, setcode, flags, fxt->periodIndex, 1, start, fxt->m_PerReadNum, -1, 20);
    auto self = std::static_pointer_cast<HQDetailView>(shared_from_this());
    auto op = GetDataOperation::initWithTransferData(hub, reqID, 4617, hub->getTargetFromSetcode(market), 3005,
                                                     std::move(body), ns::Action::method(self, action, handler));
    // These answers are not tied to a generation; the handlers compare the answer's stock with the
    // selected one through isFor.
    op->SetGpInfo(gpcode, market);
    hub->addOperation(op);
}

// The user may have picked another stock while the answer was on its way. Both code and market
// must match, since two markets can use the same code.
bool HQDetailView::isFor(const ns::DictRef& d, const std::string& code, int32_t market) const {
    return d && d->objectForKey("sendzqdm").stringValue() == code && d->objectForKey("sendsetcode").intValue() == market;
}

void HQDetailView::getTheHQData() {
    // The K-line starts over, so the next request must not skip bars of the previous stock.
    fxt->m_ReadNum = 0;
    zst->progressInd->startAnimating();
    fxt->progressInd->startAnimating();
    sendQuote(0, 7, 0, "dealTheHQData:", &HQDetailView::dealTheHQData);
}

void HQDetailView::refreshTheHQData() {
    // Starts from the bars already read and shows no progress indicator.
    sendQuote(0, 1, fxt->m_ReadNum, "dealTheHQRefreshData:", &HQDetailView::dealTheHQRefreshData);
}

void HQDetailView::dealTheHQData(const ns::Value& answer) {
    zst->progressInd->stopAnimating();
    const ns::DictRef d = answer.dictionary();
    // An answer for a stock no longer selected changes neither the charts nor reloadFlag.
    if (!isFor(d, gpcode, setcode)) return;
    const int32_t status = statusOf(d);
    if (status < 1) {
        reportFailure(status);
    } else if (const SinHqInfo* hq = unboxed<SinHqInfo>(d->objectForKey("GGHQ"))) {
        // A copy of our own, because hq points into the answer.
        currInfo = hq->deepCopy();
        // Without a previous close there is nothing to draw the minute chart against, so neither
        // chart is updated. Otherwise the minute chart is drawn at once and the K-line requested
        // separately.
        if (currInfo->closeP > 0.01f && currInfo->gpcode.value_or("") == gpcode) {
            zst->showMinute(unboxedList<Minute_Unit>(d->objectForKey("ZST")), *currInfo);
            changeFXTPara();
        }
    }
    // Cleared after a failure as well, so a failed full load is not repeated by the next refresh.
    reloadFlag = false;
}

void HQDetailView::dealTheHQRefreshData(const ns::Value& answer) {
    const ns::DictRef d = answer.dictionary();
    if (!isFor(d, gpcode, setcode) || statusOf(d) < 1) return;
    const SinHqInfo* hq = unboxed<SinHqInfo>(d->objectForKey("GGHQ"));
    if (!hq) return;
    currInfo = hq->deepCopy();
    if (currInfo->closeP <= 0.01f) return;
    if (currInfo->gpcode.value_or("") != gpcode) {
        // The quote belongs to another code; the next followSelection then does a full load.
        reloadFlag = true;
        return;
    }
    auto hub = eGetData.lock();
    if (!hub) return;
    const auto now = static_cast<time_t>(ns::Date::now().timeIntervalSince1970());
    struct tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0. The result is year * 10000 + month * 100 + day,
    // the form compared with sysYMD.
    const int32_t today = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    // When the device's day is not the hub's, the quote is not added to today's charts.
    if (today != hub->sysYMD) return;
    const auto at = version_check::serverNow(hub->hourDiff, hub->minuteDiff, hub->secondDiff, static_cast<double>(now));
    // The minute chart is extended only if it already shows this stock.
    if (zst->currInfo && zst->currInfo->gpcode == currInfo->gpcode) zst->refreshMinute(*currInfo, at.hour, at.minute);
    // The K-line has no bars of this stock to extend, so the next refresh loads everything.
    if (!fxt->currInfo || fxt->currInfo->gpcode != currInfo->gpcode) {
        reloadFlag = true;
        return;
    }
    // If the chart cannot take the quote in, it is loaded in full at the next refresh.
    reloadFlag = !fxt->refreshAnalyse(*currInfo, at.ymd, at.hour, at.minute);
}

void HQDetailView::changeFXTPara() {
    fxt->progressInd->startAnimating();
    // Drops the count of bars read, so the new K-line starts from the first block.
    fxt->m_ReadNum = 0;
    sendQuote(10, 4, 0, "dealTheFXTData:", &HQDetailView::dealTheFXTData);
}

void HQDetailView::getMoreFXTData() {
    fxt->progressInd->startAnimating();
    // Skips the bars already read; dealTheMoreData joins the block to the chart.
    sendQuote(10, 4, fxt->m_ReadNum, "dealTheMoreData:", &HQDetailView::dealTheMoreData);
}

void HQDetailView::dealTheFXTData(const ns::Value& answer) {
    fxt->progressInd->stopAnimating();
    const ns::DictRef d = answer.dictionary();
    // Compared with currInfo, not the selected stock, because the bars are drawn together with
    // that quote.
    if (!currInfo || !isFor(d, currInfo->gpcode.value_or(""), currInfo->setcode)) return;
    // A failed reload feeds nothing to the chart.
    if (statusOf(d) < 1) return;
    fxt->showAnalyse(unboxedList<Analyse_Unit>(d->objectForKey("FXT")), *currInfo);
}

void HQDetailView::dealTheMoreData(const ns::Value& answer) {
    fxt->progressInd->stopAnimating();
    const ns::DictRef d = answer.dictionary();
    if (!isFor(d, gpcode, setcode)) return;
    const int32_t status = statusOf(d);
    if (status < 1) {
        reportFailure(status);
        return;
    }
    const int32_t offset = d->objectForKey("FXTOFFSET").intValue();
    // Blocks must join without a gap or a repeat. With theOffset at 400 and 100 bars a block, only
    // an answer at 300 fits; the same answer arriving again finds theOffset at 300 and is dropped.
    if (fxt->theOffset - offset != fxt->m_PerReadNum) return;
    fxt->updateKLine(unboxedList<Analyse_Unit>(d->objectForKey("FXT")));
    fxt->theOffset = offset;
}
