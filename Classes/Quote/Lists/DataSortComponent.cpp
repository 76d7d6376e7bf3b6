/*
 * Shows one page of a ranking that is sorted by the server, with header taps, picker wheels, a
 * toolbar and pulls to change what is shown. These inputs edit gridInfo (domain, column, order and
 * first row) and then go through getSortData, which updates the header arrow and queues the
 * request. The answer reaches dealTheData, which replaces m_sortData, works out the page count and
 * reloads the table. startxh and pageIndex describe the same position and have to change together.
 * A pull freezes the table and opens a status strip, and hiddenview undoes both once the answer
 * arrives or there is no page to fetch.
 */
#include "Classes/Quote/Lists/DataSortComponent.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Lists/QuoteFailure.h"
#include "Classes/Quote/Lists/SortSettingView.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animation.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"

namespace {

// The chooser's column and order wheels.
constexpr const char* kColumnWheel[] = {"代码", "现价", "涨跌", "涨幅"};
// The position on this wheel is not the sorttype: 升序 at position 1 means sorttype 2, and 降序 at
// position 2 means sorttype 1. showSetView and didSelectRow translate between them.
constexpr const char* kOrderWheel[] = {"不排序", "升序", "降序"};

// kPullUp belongs to a pull past the top edge, which goes back a page, and kPullDown to a pull at
// the bottom, which goes on a page.
constexpr const char* kPullUp = "释放立即上翻一页";
constexpr const char* kPullDown = "释放立即下翻一页";
constexpr const char* kRefreshing = "正在刷新";
constexpr const char* kFirstPage = "已是第一页";
constexpr const char* kLastPage = "已是最后一页";

// Null when the hub is gone or holds no trade configuration. The raw pointer outlives the local
// shared pointers, so it is good only while the hub keeps that configuration; callers read it at
// once and do not store it.
const JyConfig* brokerTrade(const std::weak_ptr<EGetData>& hub) {
    auto h = hub.lock();
    std::shared_ptr<QsConfig> config = h && h->clientinfos ? h->clientinfos->qsconfigs : nullptr;
    return config && !config->jyconfigs.empty() ? config->jyconfigs[0].get() : nullptr;
}

// A title missing from the table gives no code, and didSelectRow then leaves the request as it
// was. domainCode works the same way for markets.
std::optional<int32_t> columnCode(std::string_view title) {
    for (const RankingColumn& c : kRankingColumns)
        if (c.title == title) return c.code;
    return std::nullopt;
}

std::optional<int32_t> domainCode(std::string_view title) {
    for (const RankingDomain& d : kRankingDomains)
        if (d.title == title) return d.code;
    return std::nullopt;
}

}  // namespace

// ---- tables ----

std::optional<std::string_view> DataSortComponent::domainTitle(int32_t code) {
    for (const RankingDomain& d : kRankingDomains)
        if (d.code == code) return d.title;
    return std::nullopt;
}

// The groups keep this order, and a group switched off leaves no gap, so a wheel position means
// nothing without the list: with only showGG set, 香港指数 is at position 0. That is why choices are
// matched by title.
std::vector<std::string> DataSortComponent::marketTitles(bool showAB, bool showGG, bool showQH) {
    std::vector<std::string> out;
    if (showAB)
        out.insert(out.end(), {"沪深A股", "上证A股", "深证A股", "中小板", "创业板", "科创板", "沪深B股", "沪深基金", "沪深权证", "沪港通"});
    if (showGG) out.insert(out.end(), {"香港指数", "香港主板", "香港创业", "香港权证", "香港基金"});
    if (showQH) out.insert(out.end(), {"主力合约", "中金所", "郑商所", "大商所", "上期所"});
    return out;
}

// Rounds up: 40 rows at 13 a page give 40 / 13 = 3, and as 39 < 40 the result is 4. A total of 0
// gives 0 pages, which dealTheData has to allow for; a page size below 1 counts as one page.
int16_t DataSortComponent::pageCount(int32_t total, int32_t wantnum) {
    if (wantnum < 1) return 1;
    auto pages = static_cast<int16_t>(total / wantnum);
    if (pages * wantnum < total) ++pages;
    return pages;
}

// ---- creation and layout ----

DataSortComponent::DataSortComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)) {}

// The object must be owned by a shared_ptr before it is wired up, because the table delegates
// share that ownership and the toolbar buttons call shared_from_this. That is why this work is not
// in the constructor.
std::shared_ptr<DataSortComponent> DataSortComponent::make(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
    auto self = std::make_shared<DataSortComponent>(frame, hub);
    DataSortComponent& s = *self;
    const double w = frame.width(), h = frame.height();
    const cg::Rect screen = ui::Screen::main().bounds();
    // The longer side always counts as the width, so the 1366 test for the page size gives the
    // same result in either orientation.
    s.nscreenwidth = std::max(screen.width(), screen.height());
    s.nscreenheight = std::min(screen.width(), screen.height());
    s.viewHeight = h;
    auto c = [&](_COLORREF tagEMBCLRCFG::*e) { return screen::color(hub.get(), e); };
    s.setBackgroundColor(c(&tagEMBCLRCFG::SORT_BACKCOLOR));
    s.setClipsToBounds(true);

    s.background = ui::make<ui::View>(cg::Rect(0, 0, w, 40));
    s.background->setBackgroundColor(c(&tagEMBCLRCFG::SORT_BACKCOLOR));
    s.tablebackground = ui::make<ui::View>(cg::Rect(0, 0, w, h - 40));
    s.tablebackground->setBackgroundColor(c(&tagEMBCLRCFG::SORT_BACKCOLOR));
    s.refreshView = ui::make<ui::View>(cg::Rect(0, 0, 320, 30));
    s.refreshView->setAlpha(0);
    s.refreshView->setBackgroundColor(ui::Color::clear());
    s.statusLabel = ui::make<ui::Label>(cg::Rect(0, 0, 320, 30));
    s.statusLabel->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
    s.statusLabel->setTextColor(ui::Color::black());
    s.statusLabel->setBackgroundColor(ui::Color::clear());
    s.statusLabel->setTextAlignment(ui::TextAlignment::Center);
    s.activeView = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    s.activeView->setFrame(cg::Rect(55, 6, 20, 20));
    s.refreshView->addSubview(s.statusLabel);
    s.refreshView->addSubview(s.activeView);

    auto title = [&](const char* text, const cg::Rect& r, ui::TextAlignment a) {
        return gridHeaderTitle(hub.get(), text, r, a);
    };
    s.nameLabel = title(" 证券名称", cg::Rect(0, 0, 125, 40), ui::TextAlignment::Left);
    s.priceLabel = title("现价", kGridHeaderColumns[0].full, ui::TextAlignment::Right);
    s.zafLabel = title("涨跌", kGridHeaderColumns[1].full, ui::TextAlignment::Right);
    s.zdLabel = title("涨幅", kGridHeaderColumns[2].full, ui::TextAlignment::Center);
    s.sortLabel = ui::make<ui::Label>(cg::Rect());
    s.sortLabel->setBackgroundColor(c(&tagEMBCLRCFG::SORT_TITLE_BACKCOLOR));

    s.myTableView = ui::make<ui::TableView>(cg::Rect(0, 40, w, h));
    s.myTableView->setBackgroundColor(ui::Color::clear());
    s.myTableView->rowHeight = 40;
    s.myTableView->separatorColor = c(&tagEMBCLRCFG::SORT_SEPLINECOLOR);
    if (ui::Device::current().systemVersionNumber() >= 7) s.myTableView->separatorInset = ui::EdgeInsets{};
    // An empty footer stops the table from drawing separator lines for blank rows below the last
    // one.
    s.myTableView->setTableFooterView(ui::make<ui::View>(cg::Rect()));
    s.myTableView->dataSource = std::shared_ptr<ui::TableViewDataSource>(self, self.get());
    s.myTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
    s.progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    s.progressInd->setFrame(cg::Rect(w / 2, h / 2 - 40, 30, 30));
    s.myTableView->addSubview(s.progressInd);

    s.toolbar = ui::make<ui::Toolbar>(cg::Rect(0, h - 70, w, 44));
    s.toolbar->barStyle = 1;
    s.toolbar->translucent = true;
    auto image = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("hqtoolbar.png"));
    image->setFrame(cg::Rect(0, 0, w, 44));
    image->setTag(ToolbarImageTag);
    image->setAlpha(0.5);
    s.toolbar->addSubview(image);

    // The order sets the stacking: the refresh strip lies under the header and the table, so
    // didEndDragging has to bring it forward when a pull is released.
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{s.tablebackground, s.refreshView, s.background,
                                                                   s.nameLabel, s.priceLabel, s.zafLabel, s.zdLabel,
                                                                   s.myTableView, s.toolbar})
        s.addSubview(v);

    const JyConfig* jy = brokerTrade(hub);
    const bool ab = jy && jy->showAB, gg = jy && jy->showGG, qh = jy && jy->showQH;
    s.marketArray = marketTitles(ab, gg, qh);
    s.coltypeArray.assign(std::begin(kColumnWheel), std::end(kColumnWheel));
    s.sorttypeArray.assign(std::begin(kOrderWheel), std::end(kOrderWheel));
    s.gridInfo.extype = 0;
    s.gridInfo.startxh = 0;
    s.gridInfo.wantnum = s.nscreenwidth == 1366 ? 19 : 13;
    s.gridInfo.coltype = 14;
    s.gridInfo.sorttype = 1;
    // The starting market is the first group the configuration allows: 6 with showAB, else 31 with
    // showGG, else 47. getDefaultSortData repeats this choice, so the two must stay in step.
    s.gridInfo.grid_domain = ab ? 6 : gg ? 31 : 47;

    s.sortSettingView = SortSettingView::make(cg::Rect(0, s.viewHeight - 480, 324, 450), SortSettingView::rankingMarkets(),
                                              SortSettingView::rankingSegments(), SortSettingView::rankingSortColumns(),
                                              hub);
    s.sortSettingView->setBackgroundColor(ui::Color::black());
    s.sortSettingView->theDelegate = std::shared_ptr<SortSettingDelegate>(self, self.get());
    s.sortSettingView->setTableWithDomain(s.gridInfo.grid_domain, s.gridInfo.coltype);
    // Comes last because it fills the toolbar, which needs the toolbar view and the shared
    // ownership to exist.
    s.SetToolbarstyle(true, 1);
    return self;
}

void DataSortComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    viewHeight = frame.height();
    // The frame can be set before make has created the children. The table stands for all of them
    // here, so the view's own frame and viewHeight are updated and the rest waits.
    if (!myTableView) return;
    const double w = frame.width(), h = frame.height();
    myTableView->setFrame(cg::Rect(0, 40, w - 1, h - 41));
    background->setFrame(cg::Rect(0, 0, w, 40));
    tablebackground->setFrame(cg::Rect(0, 0, w, h - 1));
    progressInd->setFrame(cg::Rect(w / 2, h / 2 - 40, 30, 30));
    toolbar->setFrame(cg::Rect(0, h - 41, w, 44));
    if (ui::View* image = toolbar->viewWithTag(ToolbarImageTag)) image->setFrame(cg::Rect(0, 0, w, 44));
    bringSubviewToFront(toolbar.get());
}

// Adding a view that is already a child moves it to the front, so the toolbar ends up above the
// table again.
void DataSortComponent::onviewWillAppear(bool) { addSubview(toolbar); }

// ---- requests ----

int32_t DataSortComponent::rowsPerPage() const {
    auto host = myDelegate.lock();
    const int32_t type = host ? host->GetMainScreenType() : 0;
    // 19 rows need both the 1366 screen and a main screen type other than 1. Without a host the
    // type counts as 0, so the screen alone decides.
    return nscreenwidth == 1366 && type != 1 ? 19 : 13;
}

// The one way out for requests: callers set gridInfo completely first, and the spinner argument
// only decides whether the central indicator runs.
void DataSortComponent::getSortData(bool spinner) {
    if (auto title = domainTitle(gridInfo.grid_domain)) {
        if (auto d = nameDelegate.lock()) d->setName(std::string(*title));
        if (auto d = nameDelegate1.lock()) d->setName(std::string(*title));
    }
    dealTheSortLabel();
    if (spinner) progressInd->startAnimating();
    // Worked out anew for each request, because the host's main screen type may have changed. Page
    // steps made before this call still used the previous size.
    gridInfo.wantnum = rowsPerPage();
    auto hub = eGetData.lock();
    if (!hub) return;
    auto body = EGetData::getMultiCurrStockDataReqEx(
        static_cast<int16_t>(gridInfo.grid_domain), static_cast<int16_t>(gridInfo.coltype),
        static_cast<int16_t>(gridInfo.startxh), static_cast<int16_t>(gridInfo.wantnum),
        static_cast<int16_t>(gridInfo.sorttype));
    auto self = std::static_pointer_cast<DataSortComponent>(shared_from_this());
    // The target is looked up from grid_domain, so the domain has to be final by now. The rows
    // come back later through dealTheData, not from this call.
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 6, 4604, hub->getTargetFromMaketID(static_cast<int16_t>(gridInfo.grid_domain)), 3005, std::move(body),
        ns::Action::method(self, "dealTheData:", &DataSortComponent::dealTheData)));
}

void DataSortComponent::getDefaultSortData(bool spinner) {
    const JyConfig* jy = brokerTrade(eGetData);
    gridInfo.grid_domain = jy && jy->showAB ? 6 : jy && jy->showGG ? 31 : 47;
    // boldsorttype says that a special market has put its own order into gridInfo, so the
    // remembered one is brought back. If the user had chosen sorttype 2 on an ordinary market and
    // getDefaultSortData3 then set 1, returning here gives column 14 with sorttype 2. Otherwise
    // the current order is the one to remember.
    if (boldsorttype) {
        gridInfo.coltype = 14;
        gridInfo.sorttype = noldsorttype;
    } else {
        noldsorttype = gridInfo.sorttype;
    }
    gridInfo.startxh = 0;
    pageIndex = 0;
    getSortData(spinner);
}

// Opens market 31 or 60, with gg winning if both are set, or the default market if neither is.
// Until the user has sorted that market, its own order is imposed and boldsorttype marks it as
// such; afterwards the order in gridInfo is left alone.
void DataSortComponent::getDefaultSortData2(bool spinner, bool gg, bool qh) {
    if (gg) {
        gridInfo.grid_domain = 31;
        boldsorttype = !bggsortflag;
        if (!bggsortflag) {
            gridInfo.sorttype = 1;
            gridInfo.coltype = 0;
        }
    } else if (qh) {
        gridInfo.grid_domain = 60;
        boldsorttype = !bqhsortflag;
        if (!bqhsortflag) gridInfo.sorttype = 0;
    } else {
        // This call resets the position and sends the request itself, hence the return; going on
        // would send a second one.
        getDefaultSortData(spinner);
        return;
    }
    gridInfo.startxh = 0;
    pageIndex = 0;
    getSortData(spinner);
}

void DataSortComponent::getDefaultSortData3() {
    gridInfo.grid_domain = 9;
    // Set at once, unlike the flags of markets 31 and 60, so forcedSort is false for market 9 and
    // its arrow shows from the first request.
    bjjsortflag = true;
    boldsorttype = true;
    gridInfo.sorttype = 1;
    gridInfo.coltype = 14;
    gridInfo.startxh = 0;
    pageIndex = 0;
    getSortData(true);
}

// Handles good and failed answers alike up to the status check. A failure leaves m_sortData and
// the table as they were, so the last good page stays on screen.
void DataSortComponent::dealTheData(const ns::Value& answer) {
    progressInd->stopAnimating();
    const ns::DictRef d = answer.dictionary();
    // An answer that is not a dictionary counts as status -1 and takes the failure path.
    const int32_t status = d ? d->objectForKey("RESULTSTAT").intValue() : -1;
    if (status < 1) {
        // The strip of a pull whose page failed closes too, so the list can be pulled again.
        hiddenview();
        reportQuoteFailure(eGetData, status);
        return;
    }
    m_sortData = unboxedList<SinHqInfo>(d->objectForKey("Grid_ALL"));
    nmaxpage = pageCount(d->objectForKey("TOTALNUM").intValue(), gridInfo.wantnum);
    // The list may have shrunk since the request: page index 3 with 3 pages left becomes 2. With
    // no pages the first line gives -1, which the second raises to 0. The toolbar is rebuilt only
    // afterwards, as it reads both values.
    if (pageIndex >= nmaxpage) pageIndex = static_cast<int16_t>(nmaxpage - 1);
    if (pageIndex < 0) pageIndex = 0;
    ResetToolbar();
    isFinished = true;
    hiddenview();
    // selectIndex is only a position, and the new rows may have put another stock there. The
    // selection survives only if the host confirms the stock now at that row; without a host it is
    // dropped.
    bool keep = false;
    if (selectIndex >= 0 && selectIndex < static_cast<int32_t>(m_sortData.size()))
        if (auto host = myDelegate.lock()) {
            const SinHqInfo& q = m_sortData[static_cast<size_t>(selectIndex)];
            keep = host->checkStockInHQView(q.gpcode.value_or(""), q.setcode);
        }
    if (!keep) selectIndex = -1;
    myTableView->reloadData();
}

// Has no upper limit of its own, so callers make sure a next page exists: the toolbar shows its
// button only then, and didEndDragging tests pageIndex first. The toolbar is redrawn at once with
// the old page count and again when the answer comes.
void DataSortComponent::nextpage() {
    gridInfo.startxh += gridInfo.wantnum;
    pageIndex = static_cast<int16_t>(gridInfo.wantnum == 0 ? 0 : gridInfo.startxh / gridInfo.wantnum);
    selectIndex = -1;
    getSortData(false);
    ResetToolbar();
}

void DataSortComponent::previouspage() {
    // On the first page nothing changes, neither the selection nor the position, and no request
    // goes out.
    if (gridInfo.startxh < gridInfo.wantnum) return;
    gridInfo.startxh -= gridInfo.wantnum;
    pageIndex = static_cast<int16_t>(gridInfo.wantnum == 0 ? 0 : gridInfo.startxh / gridInfo.wantnum);
    selectIndex = -1;
    getSortData(false);
    ResetToolbar();
}

// Trims the codes in the list but not the argument, which has to come without padding. If several
// rows match, the last one wins; if none does, the selection is cleared. An empty list leaves
// selectIndex as it was, and the table is not repainted here.
void DataSortComponent::searchTheSelect(const std::string& code, int32_t setcode) {
    if (m_sortData.empty()) return;
    selectIndex = -1;
    for (size_t i = 0; i < m_sortData.size(); ++i)
        if (EGetData::trim(m_sortData[i].gpcode) == code && m_sortData[i].setcode == setcode)
            selectIndex = static_cast<int32_t>(i);
}

// ---- header ----

bool DataSortComponent::forcedSort() const {
    // True while one of these three markets still has an order imposed on it, not chosen by the
    // user. The header then shows no arrow and the order wheel rests at its first position.
    return (gridInfo.grid_domain == 31 && !bggsortflag) || (gridInfo.grid_domain == 60 && !bqhsortflag) ||
           (gridInfo.grid_domain == 9 && !bjjsortflag);
}

// Records that the order is now the user's own. The three special markets each set their flag and
// clear boldsorttype; other markets store the order in noldsorttype for getDefaultSortData.
void DataSortComponent::userSorted() {
    switch (gridInfo.grid_domain) {
        case 31: boldsorttype = false, bggsortflag = true; break;
        case 9: boldsorttype = false, bjjsortflag = true; break;
        case 60: boldsorttype = false, bqhsortflag = true; break;
        default: noldsorttype = gridInfo.sorttype;
    }
}

void DataSortComponent::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    (void)event;
    if (auto touch = ui::anyObject(touches)) headerTap(touch->locationInView(this));
}

void DataSortComponent::headerTap(cg::Point p) {
    if (p.x < 0 || p.y >= 60) return;
    int32_t column = -1;
    if (p.x >= 2 && p.x < 120) column = 0;
    for (const GridHeaderColumn& c : kGridHeaderColumns)
        if (p.x > c.from && p.x < c.to) column = c.coltype;
    if (column < 0) return;
    // A tap on a column already at order 1 turns it to 2, and the next tap turns it back to 1. A
    // different column starts at 1. The test needs the old column, so coltype is assigned further
    // down.
    gridInfo.sorttype = column == gridInfo.coltype && gridInfo.sorttype == 1 ? 2 : 1;
    userSorted();
    gridInfo.coltype = column;
    gridInfo.startxh = 0;
    pageIndex = 0;
    getSortData(true);
}

// Gives a title its full width back after the arrow has left it. Codes 6 and 12 are the price and
// change titles, any other listed code is the third one, and a code without a header entry does
// nothing.
void DataSortComponent::restoreTitle(int32_t coltype) {
    const GridHeaderColumn* c = gridHeaderColumn(coltype);
    if (!c) return;
    ui::Label* label = coltype == 6 ? priceLabel.get() : coltype == 12 ? zafLabel.get() : zdLabel.get();
    label->setFrame(c->full);
}

void DataSortComponent::dealTheSortLabel() {
    // Taken off first, since the forced-order path returns without putting an arrow back.
    sortLabel->removeFromSuperview();
    if (forcedSort()) {
        sortLabel->setText("");
        sortLabel->setTextColor(ui::Color::clear());
        restoreTitle(noldsortcoltype);
        return;
    }
    if (gridInfo.sorttype == 1 || gridInfo.sorttype == 2) {
        sortLabel->setText(gridInfo.sorttype == 1 ? "↓" : "↑");
        sortLabel->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::GridTitleArrowColor));
    } else {
        sortLabel->setText("");
        sortLabel->setTextColor(ui::Color::clear());
    }
    const double width = ui::Device::current().systemVersionNumber() >= 7 ? 13 : 12;
    // Only a column that has lost the arrow is widened again; -1 means no column has had it yet.
    if (noldsortcoltype != -1 && noldsortcoltype != gridInfo.coltype) restoreTitle(noldsortcoltype);
    if (gridInfo.coltype == 0) {
        // The name title is left-aligned, so the arrow follows its text: a text 70 points wide
        // puts it at x = 74.
        const double x = ui::sizeWithFont(nameLabel->text(), ui::Font::boldSystemFont(15)).width + 4;
        sortLabel->setFrame(cg::Rect(x, 0, width, 40));
    } else if (const GridHeaderColumn* c = gridHeaderColumn(gridInfo.coltype)) {
        // A narrowed width above 0 means the title must give up room for the arrow. Columns
        // without one keep their frame and only the arrow is placed.
        if (c->narrowed > 0) {
            cg::Rect r = c->full;
            r.size.width = c->narrowed;
            (gridInfo.coltype == 6 ? priceLabel : zafLabel)->setFrame(r);
        }
        sortLabel->setFrame(cg::Rect(c->arrowX, 0, width, 40));
    }
    addSubview(sortLabel);
    noldsortcoltype = gridInfo.coltype;
}

// ---- chooser ----

void DataSortComponent::showSetView() {
    // Puts the wheels where gridInfo stands. A market or column that is not on its wheel leaves
    // the former position in place.
    if (auto title = domainTitle(gridInfo.grid_domain)) {
        auto at = std::find(marketArray.begin(), marketArray.end(), *title);
        if (at != marketArray.end()) nSelectIndex = static_cast<int32_t>(at - marketArray.begin());
    }
    for (const RankingColumn& c : kRankingColumns)
        if (c.code == gridInfo.coltype) {
            auto at = std::find(coltypeArray.begin(), coltypeArray.end(), c.title);
            if (at != coltypeArray.end()) nSelectIndex1 = static_cast<int32_t>(at - coltypeArray.begin());
            break;
        }
    // Turns sorttype back into a wheel position: 2 is position 1, 1 is position 2, and no order or
    // an imposed one is position 0.
    nSelectIndex2 = forcedSort() ? 0 : gridInfo.sorttype == 2 ? 1 : gridInfo.sorttype == 1 ? 2 : 0;
    pickIndex = 0;
    if (auto host = myActionDelegate.lock())
        host->popupActionSheetEx(300, 300, std::static_pointer_cast<DataSortComponent>(shared_from_this()), nullptr,
                                 "市场选择", {nSelectIndex, nSelectIndex1, nSelectIndex2}, 3, 1, 0, ns::Date(), 2);
}

int DataSortComponent::numberOfRows(ui::PickerView&, int component) {
    const std::vector<std::string>* list = component == 0 ? &marketArray : component == 1 ? &coltypeArray : &sorttypeArray;
    return static_cast<int>(list->size());
}

std::string DataSortComponent::titleForRow(ui::PickerView&, int row, int component) {
    const std::vector<std::string>& list = component == 0 ? marketArray : component == 1 ? coltypeArray : sorttypeArray;
    // A row outside the list gives an empty title, which didSelectRow finds in neither code table
    // and so ignores for the first two wheels.
    return row >= 0 && row < static_cast<int>(list.size()) ? list[static_cast<size_t>(row)] : "";
}

std::optional<double> DataSortComponent::widthForComponent(ui::PickerView&, int component) {
    return component == 0 ? 110 : 80;
}

// Each wheel takes effect as soon as it settles, by sending its own request. Order and column keep
// the current page, while a new market starts again at the first row. Choosing the column or
// market already in use only stores the wheel position.
void DataSortComponent::didSelectRow(ui::PickerView& picker, int row, int component) {
    const std::string title = titleForRow(picker, row, component);
    if (component == 2) {
        if (gridInfo.grid_domain != 31 && gridInfo.grid_domain != 9 && gridInfo.grid_domain != 60)
            noldsorttype = gridInfo.sorttype;
        else
            userSorted();
        nSelectIndex2 = row;
        gridInfo.sorttype = title == "升序" ? 2 : title == "降序" ? 1 : 0;
        getSortData(false);
    } else if (component == 1) {
        nSelectIndex1 = row;
        const std::optional<int32_t> code = columnCode(title);
        if (!code || *code == gridInfo.coltype) return;
        gridInfo.coltype = *code;
        sortLabel->removeFromSuperview();
        getSortData(false);
    } else if (component == 0) {
        nSelectIndex = row;
        const std::optional<int32_t> code = domainCode(title);
        if (!code || *code == gridInfo.grid_domain) return;
        gridInfo.grid_domain = *code;
        gridInfo.startxh = 0;
        pageIndex = 0;
        getSortData(false);
    }
}

// The wheels have already written their choices into gridInfo, so confirming only goes back to the
// first page and asks again.
void DataSortComponent::OnActionOk(int32_t) {
    pageIndex = 0;
    gridInfo.startxh = 0;
    getSortData(true);
}

void DataSortComponent::cancelSetView() {
    sortSettingView->setFrame(cg::Rect(0, viewHeight, 324, 450));
    ui::Transition t;
    t.type = "push";
    t.subtype = "fromBottom";
    t.duration = 0.3;
    t.fillMode = "forwards";
    ui::addAnimation(*sortSettingView, t, "animation");
    setViewShowFlag = false;
}

// Closing only moves the chooser down to viewHeight, so its gridInfo can still be read afterwards.
// Market and column come from there, and the order starts at 1 whatever it was before.
void DataSortComponent::doneSetView() {
    cancelSetView();
    gridInfo.grid_domain = sortSettingView->gridInfo.grid_domain;
    gridInfo.coltype = sortSettingView->gridInfo.coltype;
    gridInfo.sorttype = 1;
    gridInfo.startxh = 0;
    pageIndex = 0;
    getSortData(true);
}

// ---- toolbar ----

std::shared_ptr<ui::Button> DataSortComponent::toolButton(const char* image, const char* highlighted, int tag) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(cg::Rect(0, 0, 24, 24));
    b->setImage(QorNSExtendedData::QorimageNamed(image));
    b->setImage(QorNSExtendedData::QorimageNamed(highlighted), ui::StateHighlighted);
    b->setTag(tag);
    // The component holds the toolbar and the toolbar holds the button, so a strong pointer in the
    // action would close a cycle and keep all three alive.
    std::weak_ptr<DataSortComponent> weak = std::static_pointer_cast<DataSortComponent>(shared_from_this());
    b->addTarget(ns::Action("barClick:", [weak, tag](const ns::Value&) {
                     if (auto self = weak.lock()) self->barClick(tag);
                 }),
                 ui::TouchUpInside);
    return b;
}

// Rebuilds the whole item list from pageIndex and nmaxpage, so it has to run after either one
// changes.
void DataSortComponent::ResetToolbar() {
    using Item = ui::BarButtonItem;
    auto space = [](Item::SystemItem kind, int tag) {
        auto item = std::make_shared<Item>(kind);
        item->tag = tag;
        return item;
    };
    auto custom = [](ui::ViewRef view, int tag) {
        auto item = std::make_shared<Item>(std::move(view));
        item->tag = tag;
        return item;
    };
    const auto flexible = Item::SystemItem::FlexibleSpace, fixed = Item::SystemItem::FixedSpace;
    std::vector<ui::BarButtonItemRef> items;
    // Flexible spaces share the free width, which pushes the page label and buttons to the right.
    for (int i = 0; i < 5; ++i) items.push_back(space(flexible, 7));
    if (nmaxpage > 1) {
        auto label = ui::make<ui::Label>(cg::Rect(0, 4, 90, 36));
        label->setBackgroundColor(ui::Color::clear());
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
        label->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::HQ_VAD_UPDOWNCOLOR));
        char text[32];
        // pageIndex counts from zero: index 2 of 4 pages reads 3/4.
        std::snprintf(text, sizeof text, "%i/%i", pageIndex + 1, nmaxpage);
        label->setText(text);
        items.push_back(custom(label, 7));
    } else {
        items.push_back(space(flexible, 7));
    }
    // On the first of 4 pages only the next button appears, on the last only the previous one, and
    // with a single page neither. A missing button is replaced by a space item.
    const bool previous = pageIndex >= 1 && nmaxpage >= 2;
    const bool next = nmaxpage > 1 && pageIndex < nmaxpage - 1;
    items.push_back(previous ? custom(toolButton("pre1.png", "pre2.png", PreviousButton), 21) : space(flexible, 7));
    if (previous) items.push_back(space(fixed, 19));
    items.push_back(space(fixed, 19));
    items.push_back(next ? custom(toolButton("next1.png", "next2.png", NextButton), 31) : space(fixed, 7));
    if (next) items.push_back(space(fixed, 19));
    items.push_back(space(fixed, 20));
    items.push_back(custom(toolButton("refresh1.png", "refresh2.png", RefreshButton), 51));
    toolbar->setItems(std::move(items));
    toolbar->sizeToFit();
}

void DataSortComponent::SetToolbarstyle(bool style, double alpha) {
    m_btoolbarstyle = style;
    toolbar->setAlpha(alpha);
    ResetToolbar();
}

void DataSortComponent::barClick(int tag) {
    // A tap that arrives while another is being handled is dropped. The flag falls at the end of
    // this call, not when the answer comes.
    if (m_bbarflag) return;
    m_bbarflag = true;
    auto curl = [this](int transition) {
        ui::View::beginAnimations("animationID");
        ui::View::setAnimationDuration(0.5);
        ui::View::setAnimationCurve(0);
        ui::View::setAnimationTransition(transition, this, true);
        ui::View::commitAnimations();
    };
    if (tag == PreviousButton) {
        // The same test as in previouspage, so the page does not curl when there is nothing to go
        // back to.
        if (gridInfo.startxh >= gridInfo.wantnum) curl(4);
        previouspage();
    } else if (tag == NextButton) {
        curl(3);
        nextpage();
    } else if (tag == RefreshButton) {
        getSortData(true);
    }
    m_bbarflag = false;
}

// ---- pull paging ----

void DataSortComponent::afterDelay(double seconds, void (DataSortComponent::*step)()) {
    // The step runs only if the component still exists when the delay is over.
    std::weak_ptr<DataSortComponent> weak = std::static_pointer_cast<DataSortComponent>(shared_from_this());
    ns::RunLoop::main().performAfter(seconds, ns::Action(shared_from_this(), "hiddenview", [weak, step](const ns::Value&) {
                                         if (auto self = weak.lock()) ((*self).*step)();
                                     }));
}

void DataSortComponent::didScroll(ui::ScrollView& scroll) {
    // Once a pull has been released, the table's own bounce must not move the strip or change its
    // text.
    if (&scroll != myTableView.get() || isShoudRefresh) return;
    const double y = scroll.contentOffset().y;
    const double h = frame().height();
    if (y < -kPullThreshold) {
        refreshView->setAlpha(1);
        // The offset is negative above the top, so the strip follows the gap as it opens: -70, if
        // beyond the threshold, puts it at y = 70.
        refreshView->setFrame(cg::Rect(0, -y, 320, 30));
        statusLabel->setText(kPullUp);
        isFinished = false;
        upOrDownFlag = 1;
    } else if (y > kPullThreshold) {
        refreshView->setAlpha(1);
        // The strip rises with the pull: a height of 600 and an offset of 70 give y = 490. The
        // offset counts from the top of the content, not from its end.
        refreshView->setFrame(cg::Rect(0, h - 40 - y, 320, 30));
        statusLabel->setText(kPullDown);
        isFinished = false;
        upOrDownFlag = 2;
    } else if (!statusLabel->text().empty()) {
        // Falling back inside the threshold cancels the pull. The empty text also keeps this
        // branch from running again on each later scroll event.
        statusLabel->setText("");
        isFinished = true;
        hiddenview();
    }
}

// The shift is added to the table's current frame, whereas hiddenview sets a fixed one, so shifts
// do not build up from one pull to the next.
void DataSortComponent::pullAnimation(const cg::Rect& strip, double tableShift) {
    ui::View::animate(0.5, [&] {
        refreshView->setFrame(strip);
        cg::Rect t = myTableView->frame();
        t.origin.y += tableShift;
        myTableView->setFrame(t);
    });
}

void DataSortComponent::didEndDragging(ui::ScrollView& scroll, bool) {
    if (&scroll != myTableView.get()) return;
    const double y = scroll.contentOffset().y;
    const double h = frame().height();
    if (y >= -kPullThreshold && y <= kPullThreshold) {
        isShoudRefresh = false;
        // A text still showing means a strip is open without a page to fetch, so it is closed
        // shortly afterwards.
        if (!statusLabel->text().empty()) {
            isFinished = true;
            afterDelay(0.1, &DataSortComponent::hiddenview);
        }
        return;
    }
    isShoudRefresh = true;
    refreshView->setAlpha(1);
    bringSubviewToFront(refreshView.get());
    // didScroll clears isFinished when a pull passes the threshold, so only a pull that is still
    // waiting goes further.
    if (isFinished) return;
    if (upOrDownFlag == 2) {
        const cg::Rect strip(0, h - 75, 320, 30);
        // Scrolling stays off until hiddenview, so every path below has to lead there: through
        // dealTheData when a page is requested, or through the short delay when there is none.
        myTableView->scrollEnabled = false;
        if (nmaxpage >= 2 && pageIndex < nmaxpage - 1) {
            activeView->startAnimating();
            statusLabel->setText(kRefreshing);
            pullAnimation(strip, -30);
            // The table moves up 30 points, from 40 to 10, and would cover the 40-point header
            // unless the header is brought above it.
            for (ui::View* v : std::initializer_list<ui::View*>{background.get(), nameLabel.get(), priceLabel.get(), zafLabel.get(), zdLabel.get()})
                bringSubviewToFront(v);
            nextpage();
        } else {
            statusLabel->setText(kLastPage);
            pullAnimation(strip, -30);
            afterDelay(0.1, &DataSortComponent::hiddenview);
        }
    } else if (upOrDownFlag == 1) {
        // The table moves down from 40 to 70, which leaves exactly the 30 points the strip needs
        // under the header.
        const cg::Rect strip(0, 40, 320, 30);
        myTableView->scrollEnabled = false;
        if (pageIndex >= 1) {
            activeView->startAnimating();
            statusLabel->setText(kRefreshing);
            pullAnimation(strip, 30);
            previouspage();
        } else {
            statusLabel->setText(kFirstPage);
            pullAnimation(strip, 30);
            afterDelay(0.1, &DataSortComponent::hiddenview);
        }
    }
}

// Returns the screen to rest after any pull: scrolling on, indicators off, table and strip back in
// place. It may run when no strip is open, as it does after every answer.
void DataSortComponent::hiddenview() {
    isShoudRefresh = false;
    myTableView->scrollEnabled = true;
    activeView->stopAnimating();
    const double w = frame().width(), h = frame().height();
    ui::View::animate(0.5, [&] {
        myTableView->setFrame(cg::Rect(1, 40, w, h - 41));
        refreshView->setFrame(cg::Rect(0, 0, 320, 30));
        refreshView->setAlpha(0);
    });
    progressInd->stopAnimating();
    // didScroll and didEndDragging read an empty text as no strip showing, so it has to be cleared
    // here.
    statusLabel->setText("");
}

// ---- table ----

int DataSortComponent::numberOfRows(ui::TableView&, int) {
    // Kept for AutoSelRow, which needs the row count the table was last told.
    ntotalrow = static_cast<int32_t>(m_sortData.size());
    return ntotalrow;
}

ui::TableViewCellRef DataSortComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const int row = path.row;
    auto cell = std::dynamic_pointer_cast<GridTableViewCell>(table.dequeueReusableCell("GridTableCellIdentifier"));
    // The queue may have no cell to reuse. A reused one still carries the index, highlight, labels
    // and data of its former row, so all of these are set again below.
    if (!cell) cell = std::make_shared<GridTableViewCell>("GridTableCellIdentifier", row, eGetData);
    cell->m_nindex = row;
    cell->setHighlighted(false, false);
    cell->resetHightLight();
    cell->selectionStyle = 0;
    cell->rowData.reset();
    cell->clearLabel();
    cell->addLabel();
    // The cell gets its own copy of the row, so replacing m_sortData later does not alter a cell
    // on screen. A row outside the list keeps the cleared data.
    if (row >= 0 && row < static_cast<int>(m_sortData.size()))
        cell->rowData = std::make_shared<SinHqInfo>(m_sortData[static_cast<size_t>(row)]);
    cell->setNeedsLayout();
    GridTableViewCell::autoSelectAfterLastRow(*this, row);
    return cell;
}

void DataSortComponent::AutoSelRow() { GridTableViewCell::highlightChosen(*myTableView, selectIndex, ntotalrow); }

void DataSortComponent::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    // Has to run while selectIndex still names the former row, since both the old and the new
    // position are passed.
    GridTableViewCell::moveHighlight(table, selectIndex, path.row);
    if (path.row < 0 || path.row >= static_cast<int>(m_sortData.size())) return;
    selectIndex = path.row;
    const SinHqInfo& q = m_sortData[static_cast<size_t>(path.row)];
    if (auto host = myDelegate.lock()) {
        // The host gets the trimmed code, the same form searchTheSelect compares with.
        const std::string code = EGetData::trim(q.gpcode);
        host->switchbkhq(code, q.setcode);
        host->showStockDetail(code, q.setcode);
    }
}
