/*
 * Keeps the user's watch list: it turns the stored codes into quote requests, merges the answers
 * into rows, sorts and edits them, and copies the list to and from the trade server. stockArray is
 * the source of truth, and the request records and the displayed rows are derived from it. A
 * refresh runs from getVADEditData through one or more answers in dealVADEditReqData to a table
 * reload, where numberOfRows filters and sorts. isFinished admits one refresh at a time, and
 * nrefcount1 counts the answers still due. Cloud copies go through a query, a confirmation alert
 * and then the transfer.
 */
#include "Classes/Quote/Lists/DataVADComponent.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Sent by sendVad with each cloud request, queries and transfers alike, so an upload and a later
// download address the same data type and group.
constexpr const char* kDataType = "自选股";
constexpr const char* kGroup = "1";
// Goes out with the transfers 8402 and 8403 only; the queries 8400 and 8401 pass an empty
// description.
constexpr const char* kGroupDesc = "第一组,";

// The default branch serves column 14, because numberOfRows sorts only for 6, 12 and 14.
float sortKey(const SinHqInfo& q, int32_t coltype) {
    switch (coltype) {
        case 6: return q.nowP;
        case 12: return q.zad;
        default: return q.zaf;
    }
}

// The format must hold two "%@" marks, as neither search result is checked. The marks are located
// in the format alone, so a "%@" inside an argument is copied as text: "x%@(%@)" with "a" and "b"
// gives "xa(b)".
std::string format2(const char* format, const std::string& a, const std::string& b) {
    std::string out;
    const size_t first = std::string_view(format).find("%@");
    const size_t second = std::string_view(format).find("%@", first + 2);
    out.append(format, first);
    out += a;
    out.append(format + first + 2, second - first - 2);
    out += b;
    out += format + second + 2;
    return out;
}

// The format must hold one "%@", which is replaced by a; as in format2, the search result is not
// checked.
std::string format1(const char* format, const std::string& a) {
    const size_t at = std::string_view(format).find("%@");
    return std::string(format, at) + a + (format + at + 2);
}

}  // namespace

// ---- creation and layout ----

DataVADComponent::DataVADComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)) {}

// Creation needs this factory and not the bare constructor, because the table's data source, its
// delegate and the trade receiver are given pointers that share ownership with self, which exist
// only once a shared_ptr holds the object. The hub must not be null here. The list is read and its
// records are built, but no quotes are asked for until a refresh is called.
std::shared_ptr<DataVADComponent> DataVADComponent::make(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
    auto self = std::make_shared<DataVADComponent>(frame, hub);
    const double w = frame.width(), h = frame.height();
    auto c = [&](_COLORREF tagEMBCLRCFG::*e) { return screen::color(hub.get(), e); };
    self->setMultipleTouchEnabled(true);
    self->headerBack = ui::make<ui::View>(cg::Rect(1, 0, w, 40));
    self->headerBack->setBackgroundColor(c(&tagEMBCLRCFG::SORT_BACKCOLOR));
    self->separator = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("right.png"));
    self->separator->setFrame(cg::Rect(0, 0, 1, h));
    self->tableBack = ui::make<ui::View>(cg::Rect(1, 40, w, h - 41));
    self->tableBack->setBackgroundColor(c(&tagEMBCLRCFG::SORT_BACKCOLOR));
    self->headerStrip = ui::make<ui::View>(cg::Rect(0, 0, w + 100, 40));
    self->headerStrip->setBackgroundColor(c(&tagEMBCLRCFG::SORT_TITLE_BACKCOLOR));
    auto title = [&](const char* text, const cg::Rect& r, ui::TextAlignment a) {
        auto l = gridHeaderTitle(hub.get(), text, r, a);
        self->headerStrip->addSubview(l);
        return l;
    };
    self->nameLabel = title(" 证券名称", cg::Rect(0, 0, 125, 40), ui::TextAlignment::Left);
    self->priceLabel = title("现价", kGridHeaderColumns[0].full, ui::TextAlignment::Right);
    self->changeLabel = title("涨跌", kGridHeaderColumns[1].full, ui::TextAlignment::Right);
    self->percentLabel = title("涨幅", kGridHeaderColumns[2].full, ui::TextAlignment::Center);
    self->sortLabel = ui::make<ui::Label>(cg::Rect());
    self->sortLabel->setBackgroundColor(ui::Color::clear());
    self->sortLabel->setTextColor(ui::Color::red());
    self->myTableView = ui::make<ui::TableView>(cg::Rect(0, 40, w, h));
    self->myTableView->setBackgroundColor(ui::Color::clear());
    self->myTableView->separatorColor = c(&tagEMBCLRCFG::SORT_SEPLINECOLOR);
    self->myTableView->separatorInset = ui::EdgeInsets{};
    self->myTableView->setTableFooterView(ui::make<ui::View>(cg::Rect()));
    self->myTableView->rowHeight = 40;
    self->myTableView->dataSource = std::shared_ptr<ui::TableViewDataSource>(self, self.get());
    self->myTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
    self->indicator = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    self->indicator->setFrame(cg::Rect(w * 2 / 3, h - 35, 20, 20));
    self->toolbar = ui::make<ui::Toolbar>(cg::Rect(0, h - 70, w, 44));
    self->toolbar->barStyle = 2;
    auto image = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("hqtoolbar.png"));
    image->setAlpha(0.5);
    image->setTag(ToolbarImageTag);
    image->setFrame(cg::Rect(0, 0, w, 44));
    image->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    self->toolbar->addSubview(image);
    // Added from back to front: the two backgrounds lie under the header strip and the table, and
    // the toolbar comes last so that it stays above the rows that reach under it.
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{self->headerBack, self->separator, self->tableBack,
                                                                   self->headerStrip, self->myTableView,
                                                                   self->indicator, self->toolbar})
        self->addSubview(v);
    // The index that the receiver table hands back is kept because sendVad passes it with every
    // cloud request. Without a trade link, windindex keeps its initial value.
    if (auto comm = hub->g_TradeComm())
        self->windindex = comm->areceiver().SetWinobjs(std::shared_ptr<TradeReceiver>(self, self.get()));
    // A broker without any trade configuration gets 0 for all three flags.
    std::shared_ptr<QsConfig> config = hub->clientinfos ? hub->clientinfos->qsconfigs : nullptr;
    const JyConfig* jy = config && !config->jyconfigs.empty() ? config->jyconfigs[0].get() : nullptr;
    self->stockArray.showAB = jy ? jy->showAB : 0;
    self->stockArray.showGG = jy ? jy->showGG : 0;
    self->stockArray.showQH = jy ? jy->showQH : 0;
    self->stockArray.readData(StockArray::kWatchListName, false);
    self->dealVADReqData();
    self->ResettoolBar();
    return self;
}

void DataVADComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // A frame set before make has built the subviews changes only the view itself.
    if (!myTableView) return;
    const double w = frame.width(), h = frame.height();
    headerBack->setFrame(cg::Rect(0, 0, w, 40));
    separator->setFrame(cg::Rect(0, 0, 1, h - 1));
    tableBack->setFrame(cg::Rect(0, 0, w, h));
    // With h = 600 the list runs from 41 to 556 and the toolbar starts at 559, so the last row is
    // not hidden behind the buttons.
    myTableView->setFrame(cg::Rect(0, 41, w - 1, h - 85));
    indicator->setFrame(cg::Rect(w * 2 / 3, h - 31, 20, 20));
    toolbar->setFrame(cg::Rect(0, h - 41, w, 44));
    bringSubviewToFront(toolbar.get());
}

// Builds one toolbar button whose tap calls the given member function. The title also names the
// action.
std::shared_ptr<ui::Button> DataVADComponent::toolButton(const std::string& title, int tag,
                                                         void (DataVADComponent::*action)()) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(cg::Rect(0, 0, 44, 30));
    b->setTitle(title);
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("cell5.png"), ui::StateHighlighted);
    const ui::Color colour = screen::color(eGetData, &tagEMBCLRCFG::HQ_VAD_UPDOWNCOLOR);
    b->setTitleColor(colour);
    b->setTitleColor(colour, ui::StateHighlighted);
    b->titleLabel()->setFont(ui::Font::systemFont(15));
    b->setTag(tag);
    // The action holds the component weakly: the component owns the toolbar, which leads to this
    // button, so a strong pointer here would close a cycle and neither would be freed.
    std::weak_ptr<DataVADComponent> weak = std::static_pointer_cast<DataVADComponent>(shared_from_this());
    b->addTarget(ns::Action(title, [weak, action](const ns::Value&) {
                     if (auto self = weak.lock()) ((*self).*action)();
                 }),
                 ui::TouchUpInside);
    return b;
}

// Rebuilds the whole item list from beditmode, so a change of that flag shows on the toolbar only
// after this is called again; setEditing and leaveEditing both set the flag first.
void DataVADComponent::ResettoolBar() {
    using Item = ui::BarButtonItem;
    const auto item = [](std::shared_ptr<Item> it, int tag) {
        it->tag = tag;
        return it;
    };
    const auto space = [&](Item::SystemItem kind, int tag) { return item(std::make_shared<Item>(kind), tag); };
    const auto flexible = Item::SystemItem::FlexibleSpace, fixed = Item::SystemItem::FixedSpace;
    const std::vector<ui::BarButtonItemRef> spacers = {space(flexible, 17), space(flexible, 7), space(flexible, 7),
                                                       space(fixed, 19),    space(flexible, 7), space(fixed, 20)};
    std::vector<ui::BarButtonItemRef> items;
    if (beditmode) {
        items = spacers;   // edit mode keeps only the spacers
    } else {
        auto refresh = toolButton("", RefreshTag, &DataVADComponent::OnPageRefresh);
        refresh->setFrame(cg::Rect(0, 0, 24, 24));
        refresh->setImage(QorNSExtendedData::QorimageNamed("refresh1.png"));
        refresh->setImage(QorNSExtendedData::QorimageNamed("refresh2.png"), ui::StateHighlighted);
        items.push_back(item(std::make_shared<Item>(toolButton("上传", UploadTag, &DataVADComponent::OnVadUp)), UploadTag));
        items.push_back(
            item(std::make_shared<Item>(toolButton("下载", DownloadTag, &DataVADComponent::OnVadDown)), DownloadTag));
        items.insert(items.end(), spacers.begin(), spacers.end());
        items.push_back(item(std::make_shared<Item>(refresh), RefreshTag));
    }
    toolbar->setItems(std::move(items));
    toolbar->sizeToFit();
}

// ---- groups and records ----

std::pair<int32_t, std::string> DataVADComponent::readCode(const std::string& stored) {
    // Two stored forms are read. "31#00700" gives market 31 and code "00700"; without '#' the
    // first character is the market, so "0600000" gives market 0 and code "600000". Empty text
    // gives market 0 and an empty code.
    const size_t hash = stored.find('#');
    if (hash != std::string::npos && hash + 1 < stored.size())
        return {model::intValue(stored.substr(0, hash)), stored.substr(hash + 1)};
    if (stored.empty()) return {0, ""};
    return {model::intValue(stored.substr(0, 1)), stored.substr(1)};
}

// Turns one stored code into the seven-byte record of a quote request and tells through grouped
// which request group it belongs to. A code is grouped only if it has a '#' and its market's
// target equals the hub's current one; dealVADReqData files the others under key 0.
VadRecord DataVADComponent::requestRecord(const std::string& stored, bool& grouped) const {
    auto hub = eGetData.lock();
    const uint8_t current = hub ? hub->btTatget.load() : EGetData::GetDefBtTarget();
    const size_t hash = stored.find('#');
    const auto [market, code] = readCode(stored);
    const uint8_t target = hash != std::string::npos && hub ? hub->getTargetFromSetcode(static_cast<int16_t>(market))
                                                            : EGetData::GetDefBtTarget();
    grouped = hash != std::string::npos && target == current;
    // Market byte and six code bytes; only the first nine characters of the stored text count.
    auto byteForm = [&](size_t codeFrom) {
        // The buffer is zeroed and at most nine characters are copied, so a short code is padded
        // with zero bytes. "31#00700" becomes the byte 31, the five characters "00700" and one
        // zero byte.
        char buffer[10] = {};
        std::memcpy(buffer, stored.data(), std::min<size_t>(stored.size(), 9));
        VadRecord r(7, 0);
        r[0] = static_cast<uint8_t>(model::intValue(stored.substr(0, hash == std::string::npos ? 1 : hash)));
        for (size_t i = 0; i < 6 && codeFrom + i < 10; ++i) r[1 + i] = static_cast<uint8_t>(buffer[codeFrom + i]);
        return r;
    };
    if (grouped) return byteForm(hash + 1);
    // A mainland code travels as its own seven characters. Any other text would not be one
    // record long and would shift every record after it, so it travels in the byte form.
    if (hash == std::string::npos && stored.size() == 7) return VadRecord(stored.begin(), stored.end());
    return byteForm(hash == std::string::npos ? 1 : hash + 1);
}

// Rebuilds everything derived from stockArray: vadInfoArray, which also feeds the upload text, and
// the request records by target. It must run after each change of the list, or the next request
// and upload would still carry the old codes.
void DataVADComponent::dealVADReqData() {
    vadCodeDic.clear();
    vadInfoArray.clear();
    std::vector<VadRecord> a, b;
    for (const std::string& stored : stockArray.stockCodeArray()) {
        const auto [market, code] = readCode(stored);
        SinHqInfo info;
        info.setcode = market;
        info.gpcode = code;
        vadInfoArray.push_back(std::move(info));
        bool grouped = false;
        VadRecord r = requestRecord(stored, grouped);
        (grouped ? a : b).push_back(std::move(r));
    }
    auto hub = eGetData.lock();
    vadCodeDic[hub ? hub->btTatget.load() : EGetData::GetDefBtTarget()] = std::move(a);
    // The current target may itself be 0. Its records are then already stored under this key, so
    // the ungrouped ones are appended and do not replace them.
    auto& zero = vadCodeDic[0];
    zero.insert(zero.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
}

// Joins the records from start onwards into one byte run and also appends each of them to
// m_vadData_bak2, which getStockCodeData8 leaves alone. The number taken is what getStockCodeData5
// allows for n and start.
std::vector<uint8_t> DataVADComponent::getStockCodeData6(const std::vector<VadRecord>& records, int32_t n,
                                                         int32_t start) {
    const int32_t k = getStockCodeData5(records, n, start);
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < k; ++i) {
        const VadRecord& r = records[static_cast<size_t>(start + i)];
        out.insert(out.end(), r.begin(), r.end());
        m_vadData_bak2.push_back(r);
    }
    return out;
}

// The variant used by getVADEditData: the same joining of records, but with no trace left in the
// component.
std::vector<uint8_t> DataVADComponent::getStockCodeData8(const std::vector<VadRecord>& records, int32_t n,
                                                         int32_t start) {
    const int32_t k = getStockCodeData7(records, n, start);
    std::vector<uint8_t> out;
    for (int32_t i = 0; i < k; ++i) {
        const VadRecord& r = records[static_cast<size_t>(start + i)];
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// ---- refresh ----

bool DataVADComponent::refreshVADData(bool flag) {
    (void)flag;
    // The result is true even when getVADEditData turns the call down because a refresh is still
    // running.
    getVADEditData();
    return true;
}

// Does not sort by itself: it moves the arrow and starts a refresh, and the reload at its end
// sorts in numberOfRows. A tap during a running refresh returns here, but coltType and sortType
// are already set, so that refresh's reload uses them.
void DataVADComponent::reSortVADData() {
    if (!isFinished || myTableView->isEditing()) return;
    dealTheSortLabel();
    getVADEditData();
}

// Rebuilds the records from the list, cuts them into batches of at most kBatch and queues one
// request per piece. A call during a running refresh is dropped, so the counters and the start
// flag below belong to one refresh at a time.
void DataVADComponent::getVADEditData() {
    if (!isFinished) return;
    auto hub = eGetData.lock();
    if (!hub) return;
    indicator->startAnimating();
    bringSubviewToFront(indicator.get());
    isFinished = false;
    if (beditmode)
        sortLabel->removeFromSuperview();
    else
        dealTheSortLabel();
    dealVADReqData();

    // Each piece points into vadCodeDic, so the dictionary must not be rebuilt before the loop
    // that sends the requests is done.
    struct Request {
        uint8_t target;
        int32_t start, count;
        const std::vector<VadRecord>* records;
    };
    std::vector<Request> requests;
    const auto codes = static_cast<int32_t>(vadInfoArray.size());
    // Window w covers the codes from kBatch * w on, counted across all groups, and a window may
    // take a piece from two groups. If kBatch were 50, groups of 30 and 40 would give 30 and 20 in
    // window 0, then the remaining 20 of the second group in window 1.
    for (int32_t w = 0; kBatch * (w - 1) < codes; ++w) {
        int32_t sum = 0, taken = 0;
        for (const auto& [target, records] : vadCodeDic) {
            const auto count = static_cast<int32_t>(records.size());
            if (count > 0 && count + sum >= kBatch * w) {
                // If an earlier group has already given to this window, or this group begins
                // inside it, the piece starts at the group's first record. Otherwise the records
                // that earlier windows took are skipped: in the example, 50 - 30 = 20 for the
                // second group in window 1.
                const int32_t start = taken != 0 || kBatch * w - sum < 0 ? 0 : kBatch * w - sum;
                const int32_t t = std::min({kBatch - taken, kBatch, count - start});
                // A group that ends exactly at the window's start passes the test above with
                // nothing left, and is skipped here.
                if (t >= 1) {
                    taken = t;
                    requests.push_back({target, start, t, &records});
                }
            }
            sum += count;
        }
    }
    // Set before the first request is queued, because the answer that brings this count down to
    // zero ends the refresh.
    nrefcount1 = static_cast<int32_t>(requests.size());
    // With an empty list no answer will come to end the refresh, so it is ended here; otherwise
    // isFinished would stay false and block all later ones.
    if (nrefcount1 == 0) {
        m_vadData.clear();
        endRefresh();
        return;
    }
    auto self = std::static_pointer_cast<DataVADComponent>(shared_from_this());
    for (size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        // Tells dealVADEditReqData to start fresh rows at the first good answer. Until then the
        // old rows stay on display.
        if (i == 0) m_bstartzxgflag = true;
        std::vector<uint8_t> records = getStockCodeData8(*r.records, r.count, r.start);
        // The body is built from the records first, since the call below moves them away.
        std::vector<uint8_t> body = EGetData::getCombHQMaskReqEx(records, kFieldMask, static_cast<int16_t>(r.count));
        hub->addOperation(GetDataOperation::initWithTransferDataEx(
            hub, 7, 4618, r.target, 3005, static_cast<int32_t>(kFieldMask), std::move(records), r.count,
            std::move(body), ns::Action::method(self, "dealVADEditReqData:", &DataVADComponent::dealVADEditReqData)));
    }
}

// Ends a refresh that sent no request. The table's frame is restored a little later, through a
// weak pointer so that the delayed step does nothing if the component is gone by then.
void DataVADComponent::endRefresh() {
    indicator->stopAnimating();
    isFinished = true;
    std::weak_ptr<DataVADComponent> weak = std::static_pointer_cast<DataVADComponent>(shared_from_this());
    ns::RunLoop::main().performAfter(0.1, ns::Action("layoutTable", [weak](const ns::Value&) {
        auto self = weak.lock();
        if (!self) return;
        ui::View::animate(0.5, [&] {
            self->myTableView->setFrame(cg::Rect(1, 40, self->frame().width(), self->frame().height() - 85));
        });
    }));
    myTableView->reloadData();
}

// Handles one answer of a refresh; several may be due, and rows are shown only after the last. An
// answer without a dictionary counts as status -1, a network error.
void DataVADComponent::dealVADEditReqData(const ns::Value& answer) {
    auto hub = eGetData.lock();
    const ns::DictRef d = answer.dictionary();
    const int32_t status = d ? d->objectForKey("RESULTSTAT").intValue() : -1;
    if (status > 0) {
        // The first good answer makes one row for each stored code, in list order, with only
        // market and code filled in. Later answers add to these rows. If every answer fails, this
        // is never reached and the rows of the last refresh remain.
        if (m_bstartzxgflag) {
            m_bstartzxgflag = false;
            m_vadData.clear();
            m_zxgdict.clear();
            for (const std::string& stored : stockArray.stockCodeArray()) {
                const auto [market, code] = readCode(stored);
                auto row = std::make_shared<SinHqInfo>();
                row->setcode = market;
                row->gpcode = code;
                m_vadData.push_back(row);
                m_zxgdict.emplace(std::make_pair(market, code), row);
            }
        }
        for (const SinHqInfo& quote : unboxedList<SinHqInfo>(d->objectForKey("VAD"))) {
            // The row is found by market and trimmed code together, as the same code may exist in
            // two markets. A quote for a security that is not in the list is ignored.
            auto at = m_zxgdict.find({quote.setcode, EGetData::trim(quote.gpcode)});
            if (at != m_zxgdict.end()) at->second->dataCopy(quote);
        }
    } else if (hub) {
        if (status == 0) hub->dealHqTimeout();
        if (status == -1) hub->dealNetError();
        if (status == -2) hub->dealConnError();
    }
    // Failed answers are counted too, otherwise one timeout would leave the indicator turning and
    // isFinished false.
    if (nrefcount1-- == 1) {
        indicator->stopAnimating();
        // Read before bqueryeditmode is cleared: the first refresh after entering edit mode must
        // reload, because the table has shown no rows until now.
        const bool editedRows = myTableView->isEditing() && !bqueryeditmode;
        bqueryeditmode = false;
        // A refresh while the list is edited leaves its rows where they are: reloading them would take
        // away a 删除 being shown, and the click meant for it would reach what lies under it.
        if (editedRows && showEditedRows()) {
            isFinished = true;
            return;
        }
        myTableView->reloadData();
        isFinished = true;
    }
}

// Gives the visible cells their new rows without a reload. It returns false, and the caller
// reloads, if the number of rows has changed or a visible cell cannot be matched with a row.
bool DataVADComponent::showEditedRows() {
    if (m_vadData.size() != static_cast<size_t>(ntotalrow)) return false;
    for (const ui::IndexPath& path : myTableView->indexPathsForVisibleRows()) {
        auto cell = std::dynamic_pointer_cast<GridTableViewCell>(myTableView->cellForRow(path));
        if (!cell || path.row < 0 || path.row >= ntotalrow) return false;
        cell->rowData = m_vadData[static_cast<size_t>(path.row)];
        cell->setNeedsLayout();
    }
    return true;
}

// More than a count: each reload rebuilds m_vadData here by matching the stored codes with the
// fetched rows, then sorts it. The cells, selection and deletion index into the result, so they
// depend on this having run after a change. A stored code with no row yet is left out until its
// quote refresh.
int DataVADComponent::numberOfRows(ui::TableView& table, int section) {
    (void)table;
    (void)section;
    // While the first refresh of edit mode is under way the table stays empty.
    if (bqueryeditmode) return 0;
    std::map<std::pair<int32_t, std::string>, std::shared_ptr<SinHqInfo>> byCode;
    for (const auto& row : m_vadData) byCode.emplace(std::make_pair(row->setcode, EGetData::trim(row->gpcode)), row);
    std::vector<std::shared_ptr<SinHqInfo>> rows;
    for (const std::string& stored : stockArray.stockCodeArray()) {
        auto at = byCode.find(readCode(stored));
        if (at != byCode.end()) rows.push_back(at->second);
    }
    // Any other column, such as the -1 set by setEditing, leaves the rows in list order. The
    // stable sort also keeps that order among equal values. With sortType 1, changes of 1.2, -0.5
    // and 3.0 come out as 3.0, 1.2, -0.5.
    if (coltType == 6 || coltType == 12 || coltType == 14) {
        const bool descending = sortType == 1;
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            return descending ? sortKey(*a, coltType) > sortKey(*b, coltType)
                              : sortKey(*a, coltType) < sortKey(*b, coltType);
        });
    }
    m_vadData = std::move(rows);
    auto host = myDelegate.lock();
    // The first time there are rows, the top one is opened in the host; the flag is cleared before
    // the call so that a reload caused by it cannot open it again.
    if (!m_vadData.empty() && bfirstzxg) {
        bfirstzxg = false;
        if (host) host->showStockDetail(m_vadData[0]->gpcode.value_or(""), m_vadData[0]->setcode);
    } else if (host && selectIndex >= 0 && selectIndex < static_cast<int32_t>(m_vadData.size()) && host->IsVadFunc()) {
        // Drops the selection once the host's quote view no longer shows the selected security, so
        // that the highlight does not mark a row that is not open.
        const SinHqInfo& shown = *m_vadData[static_cast<size_t>(selectIndex)];
        if (!host->checkStockInHQView(shown.gpcode.value_or(""), shown.setcode)) selectIndex = -1;
    }
    ntotalrow = static_cast<int32_t>(m_vadData.size());
    return ntotalrow;
}

// The reuse identifier holds the table's editing state and the row, so a cell is reused only for
// the same row in the same state: row 3 outside editing is "GridTableCellIdentifier0_3".
ui::TableViewCellRef DataVADComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    const int row = path.row;
    char identifier[64];
    std::snprintf(identifier, sizeof identifier, "GridTableCellIdentifier%i_%i", table.isEditing() ? 1 : 0, row);
    auto cell = std::dynamic_pointer_cast<GridTableViewCell>(table.dequeueReusableCell(identifier));
    if (!cell) cell = std::make_shared<GridTableViewCell>(identifier, row, eGetData, beditmode);
    if (beditmode) {
        cell->m_zxgdelegate = std::shared_ptr<zxgdelegate>(shared_from_this(), static_cast<zxgdelegate*>(this));
        cell->backgroundView->setOpaque(false);
    } else {
        cell->backgroundView->setOpaque(true);
    }
    cell->m_nindex = row;
    cell->setHighlighted(false, false);
    cell->resetHightLight();
    cell->selectionStyle = 0;
    // A dequeued cell still has the labels of its last use, so they are cleared before new ones
    // are added.
    cell->clearLabel();
    cell->addLabel();
    if (row >= 0 && row < static_cast<int>(m_vadData.size())) cell->rowData = m_vadData[static_cast<size_t>(row)];
    cell->setNeedsLayout();
    if (!beditmode) GridTableViewCell::autoSelectAfterLastRow(*this, row);
    return cell;
}

void DataVADComponent::AutoSelRow() { GridTableViewCell::highlightChosen(*myTableView, selectIndex, ntotalrow); }

void DataVADComponent::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Needs the old selectIndex to know which row loses the highlight, so it comes before the
    // assignment.
    GridTableViewCell::moveHighlight(table, selectIndex, path.row);
    selectIndex = path.row;
    if (path.row >= 0 && path.row < static_cast<int>(m_vadData.size()))
        if (auto host = myDelegate.lock())
            host->showStockDetail(m_vadData[static_cast<size_t>(path.row)]->gpcode.value_or(""),
                                  m_vadData[static_cast<size_t>(path.row)]->setcode);
}

// Sets the selection to the row of a security, or to -1 if it is not listed; while there are no
// rows the selection is left as it is. The rows' codes are trimmed before the comparison, so the
// caller's code must carry no padding.
void DataVADComponent::searchTheSelect(const std::string& code, int32_t setcode) {
    if (m_vadData.empty()) return;
    selectIndex = -1;
    for (size_t i = 0; i < m_vadData.size(); ++i)
        if (EGetData::trim(m_vadData[i]->gpcode) == code && m_vadData[i]->setcode == setcode)
            selectIndex = static_cast<int32_t>(i);
}

// ---- sorting ----

void DataVADComponent::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    (void)event;
    auto touch = ui::anyObject(touches);
    if (!touch || myTableView->isEditing()) return;
    const cg::Point p = touch->locationInView(this);
    // Taps down to y = 60 count, somewhat below the header's height of 40.
    if (p.x < 0 || p.y >= 60) return;
    for (const GridHeaderColumn& c : kGridHeaderColumns) {
        if (!(c.from < p.x && p.x < c.to)) continue;
        // A new column starts descending (1). The same column tapped again goes from 1 to 2, and
        // from anything else back to 1.
        sortType = c.coltype == coltType ? (sortType == 1 ? 2 : 1) : 1;
        coltType = c.coltype;
        reSortVADData();
        return;
    }
}

// Moves the arrow to the sorted column. noldsortcoltype remembers which title was narrowed last,
// so that it can get its full width back when the sort moves on.
void DataVADComponent::dealTheSortLabel() {
    if (myTableView->isEditing()) return;
    sortLabel->removeFromSuperview();
    // Every column that gridHeaderColumn finds needs a case here, because the label returned is
    // used directly.
    auto label = [&](int32_t coltype) -> ui::Label* {
        switch (coltype) {
            case 6: return priceLabel.get();
            case 12: return changeLabel.get();
            case 14: return percentLabel.get();
            default: return nullptr;
        }
    };
    auto restore = [&](int32_t coltype) {
        if (const GridHeaderColumn* c = gridHeaderColumn(coltype)) label(coltype)->setFrame(c->full);
    };
    if (sortType != 1 && sortType != 2) {
        sortLabel->setText("");
        restore(noldsortcoltype);
        noldsortcoltype = -1;
        return;
    }
    sortLabel->setText(sortType == 1 ? "↓" : "↑");
    if (noldsortcoltype != coltType) restore(noldsortcoltype);
    if (const GridHeaderColumn* c = gridHeaderColumn(coltType)) {
        // A column with a narrowed width gives up part of its title to make room for the arrow;
        // the others keep their full frame.
        if (c->narrowed > 0) {
            cg::Rect r = c->full;
            r.size.width = c->narrowed;
            label(coltType)->setFrame(r);
        }
        sortLabel->setFrame(cg::Rect(c->arrowX, 0, 13, 40));
        headerStrip->addSubview(sortLabel);
    }
    noldsortcoltype = coltType;
}

// ---- the service ----

void DataVADComponent::afterListChange() {
    ResettoolBar();
    // During editing a change stays in memory, neither saved nor queried, so that closeEditing2
    // can still discard it. The reload matches the list again, and a deleted security disappears.
    if (myTableView->isEditing()) {
        myTableView->reloadData();
        return;
    }
    stockArray.saveData(StockArray::kWatchListName);
    // getVADEditData rebuilds the records as well, but returns at once if a refresh is running.
    // Done here, the records and the upload text follow the list in either case.
    dealVADReqData();
    getVADEditData();
}

// Returns false, with nothing saved or queried, if stockArray refuses the security.
bool DataVADComponent::addStock(const std::string& code, int32_t setcode) {
    if (!stockArray.addStockCode(code, static_cast<int16_t>(setcode))) return false;
    afterListChange();
    // Added from elsewhere (an order's confirmation), the security may be the one on the quote
    // panel, whose add button must turn into the delete button as a deletion turns it back.
    if (auto host = myDelegate.lock()) host->chechStockAfterDelete(code, setcode);
    return true;
}

// Deletes by code and does not tell the host; the version that takes a row does.
bool DataVADComponent::deleteStock(const std::string& code, int32_t setcode) {
    if (!stockArray.deleteObject(code, static_cast<int16_t>(setcode))) return false;
    afterListChange();
    return true;
}

bool DataVADComponent::stockIsIn(const std::string& code, int32_t setcode) {
    return stockArray.stockInArray(setcode, code);
}

// ---- editing ----

void DataVADComponent::setEditing() {
    nameLabel->setFrame(cg::Rect(0, 0, 120, 40));
    priceLabel->setFrame(cg::Rect(161, 0, 60, 40));
    percentLabel->setFrame(cg::Rect(235, 0, 70, 40));
    changeLabel->setAlpha(0);
    sortLabel->setAlpha(0);
    // Set before ResettoolBar, which reads it to choose the items, and before cellForRow makes the
    // first edit cells.
    beditmode = true;
    myTableView->setEditing(true, true);
    ResettoolBar();
    // Edit mode needs the stored order: moveRow and MoveTop pass table rows to stockArray as list
    // positions, which would be wrong in a sorted table. leaveEditing does not bring the old
    // column back.
    coltType = -1;
    // Lets the refresh below start even if another one is still running; getVADEditData would
    // otherwise return at once and the table would stay empty.
    isFinished = true;
    bqueryeditmode = true;
    getVADEditData();
}

void DataVADComponent::closeEditing(bool animated) { leaveEditing(animated, true); }

void DataVADComponent::closeEditing2(bool animated) { leaveEditing(animated, false); }

// The common end of editing: keep decides between saving the changes and reading the file again.
// The table must leave its editing state before the refresh, because dealTheSortLabel does nothing
// while it is editing.
void DataVADComponent::leaveEditing(bool animated, bool keep) {
    nameLabel->setFrame(cg::Rect(0, 0, 80, 40));
    priceLabel->setFrame(cg::Rect(115, 0, 60, 40));
    percentLabel->setFrame(cg::Rect(260, 0, 70, 40));
    changeLabel->setAlpha(1);
    sortLabel->setAlpha(1);
    beditmode = false;
    myTableView->setEditing(false, animated);
    ResettoolBar();
    isFinished = true;
    bqueryeditmode = false;
    // Kept edits go to the file; discarded ones are replaced by what the file holds.
    if (keep)
        stockArray.saveData(StockArray::kWatchListName);
    else
        stockArray.readData(StockArray::kWatchListName, false);
    // Comes after the save or the read, since the request is built from stockArray as it is now.
    getVADEditData();
}

// Moves a row to the head of the list. Like moveRow it changes only the list in memory;
// closeEditing writes it to the file.
void DataVADComponent::MoveTop(int32_t row) {
    if (stockArray.setObjectFrom(row, 0)) myTableView->reloadData();
}

void DataVADComponent::moveRow(ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& to) {
    if (stockArray.setObjectFrom(from.row, to.row)) table.reloadData();
}

void DataVADComponent::commitEditingStyle(ui::TableView& table, int style, const ui::IndexPath& path) {
    (void)table;
    // Style 1 is UIKit's delete style; insertions are ignored. Nothing is deleted yet: the row is
    // kept in deleteIndex until clickedButtonAtIndex receives the answer.
    if (style != 1 || path.row < 0 || path.row >= static_cast<int>(m_vadData.size())) return;
    deleteIndex = path.row;
    const SinHqInfo& q = *m_vadData[static_cast<size_t>(path.row)];
    showAlert(DeleteAlert, format2("是否删除自选股\r%@(%@)", q.gpname.value_or("(null)"), q.gpcode.value_or("(null)")),
              true);
}

bool DataVADComponent::deleteStock(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(m_vadData.size())) return false;
    // Code and market are copied first, because afterListChange may reload the table and so
    // replace m_vadData.
    const std::string code = EGetData::trim(m_vadData[static_cast<size_t>(row)]->gpcode);
    const int32_t market = m_vadData[static_cast<size_t>(row)]->setcode;
    if (!stockArray.deleteObject(code, static_cast<int16_t>(market))) return false;
    if (auto host = myDelegate.lock()) host->chechStockAfterDelete(code, market);
    afterListChange();
    return true;
}

// ---- alerts ----

void DataVADComponent::showAlert(int tag, const std::string& message, bool twoButtons) {
    auto hub = eGetData.lock();
    std::vector<std::string> buttons{"确定"};
    if (twoButtons) buttons.push_back("取消");
    // The tag tells clickedButtonAtIndex which question was asked, so each alert that should have
    // an effect needs its own tag and case there.
    m_alert = std::make_shared<ui::AlertView>(hub ? hub->brokerName() : "", message,
                                              std::shared_ptr<ui::AlertViewDelegate>(shared_from_this(), this), "",
                                              buttons);
    m_alert->setTag(tag);
    m_alert->show();
}

void DataVADComponent::clickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Index 0 is 确定, the first button in showAlert; any other button just closes the alert.
    if (index != 0) return;
    switch (alert.tag()) {
        case DeleteAlert:
            if (deleteIndex >= 0) {
                deleteStock(deleteIndex);
            } else {
                auto hub = eGetData.lock();
                auto failed = std::make_shared<ui::AlertView>(hub ? hub->brokerName() : "", "删除自选股失败",
                                                              std::weak_ptr<ui::AlertViewDelegate>(), "确定",
                                                              std::vector<std::string>{});
                failed->setTag(InfoAlert);
                failed->show();
            }
            break;
        case UploadAlert: {
            // The upload text comes from vadInfoArray, not from the displayed rows, so the server
            // receives the list order and not the current sort.
            const std::string text = payloadText(vadInfoArray);
            const auto packed = packPayload(text);
            if (!packed) {
                showAlert(InfoAlert, "上传自选股失败", false);
                break;
            }
            // The length sent is that of the text before compression, not that of the packed
            // payload.
            sendVad(8402, static_cast<int32_t>(text.size()), kGroupDesc, *packed);
            break;
        }
        case DownloadAlert: sendVad(8403, 0, kGroupDesc, ""); break;
        default: break;
    }
}

// ---- cloud copy ----

void DataVADComponent::sendVad(int16_t kind, int32_t rawlen, const std::string& desc, const std::string& payload) {
    auto hub = eGetData.lock();
    if (!hub) return;
    hub->tradeSenders().sendTradeVadData(kind, static_cast<int16_t>(windindex), hub->inputSave->sessionID, kDataType,
                                         kGroup, rawlen, desc, payload);
}

void DataVADComponent::OnVadUp() { startCopy(8400, "本系统不支持港股账户上传自选股"); }

void DataVADComponent::OnVadDown() { startCopy(8401, "本系统不支持港股账户下载自选股"); }

// First step of both copies: it only asks the server what it already holds. The answer in
// OnReceiveData puts the question to the user, and the transfer starts from that alert.
void DataVADComponent::startCopy(int16_t kind, const char* refusal) {
    auto hub = eGetData.lock();
    if (!hub) return;
    // The copies need a trade login. Without one the system menu's function 0 is opened, and the
    // user has to tap again afterwards.
    if (!hub->tradeLoginFlag) {
        if (auto menu = systemDelegate.lock()) menu->showSystemFunc(0);
        return;
    }
    if (screen::client(hub.get()).m_bggflag) {
        showAlert(0, refusal, true);
        return;
    }
    sendVad(kind, 0, "", "");
}

// Writes the list in the form that readCode reads. Market 0 with "600000" and market 31 with
// "00700" give "0600000", CR LF, "31#00700". The '#' is left out only for markets 0 and 1, whose
// number is a single character.
std::string DataVADComponent::payloadText(const std::vector<SinHqInfo>& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i) {
        const int market = entries[i].setcode;
        // snprintf keeps each piece within 19 characters, including the leading CR LF and the
        // market.
        char line[20];
        std::snprintf(line, sizeof line, market == 0 || market == 1 ? "%s%i%s" : "%s%i#%s", i ? "\r\n" : "", market,
                      entries[i].gpcode.value_or("").c_str());
        text += line;
    }
    return text;
}

std::optional<std::string> DataVADComponent::packPayload(const std::string& text) {
    // compressBound gives the largest size the result can have; compress then sets packedLength to
    // the real size, and only that many bytes are encoded.
    uLongf packedLength = compressBound(text.size());
    std::vector<uint8_t> packed(packedLength);
    if (compress(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(text.data()), text.size()) != Z_OK)
        return std::nullopt;
    return TradeSenders::encodedata(packed.data(), packedLength);
}

// Reverses packPayload when flag is 1; with any other flag the payload is already plain text. No
// value means that it could not be decoded, which the caller keeps apart from an empty list.
std::optional<std::string> DataVADComponent::unpackPayload(const std::string& payload, int32_t flag) {
    if (flag != 1) return payload;
    const auto packed = TradeSenders::decodedata(payload);
    if (!packed) return std::nullopt;
    // Inflated as a stream, so a large list is never cut at a buffer's end; but a payload that
    // inflates past what any list fills (50,000 lines of at most 21 bytes with their CR LF) is
    // refused, not read.
    constexpr size_t kMostLines = 50000;
    constexpr size_t kMostLineBytes = 21;
    constexpr size_t kInflatedCeiling = kMostLines * kMostLineBytes;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(packed->data());
    z.avail_in = static_cast<uInt>(packed->size());
    std::string out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        // The ceiling is 50,000 * 21 = 1,050,000 bytes. It is checked after each chunk of at most
        // 16,384 bytes, so memory use stays close to it however far the payload would inflate. It
        // also overrides a stream that has just ended.
        if (out.size() > kInflatedCeiling) rc = Z_MEM_ERROR;
        // All input is used and there was still room for output, but the stream has not ended: the
        // payload is cut short, and the loop stops with an error.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR;
    }
    // Reached on success and on every error of the loop, so the inflate state is always released.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    // Text after a first zero byte is dropped; without one, find gives npos and the whole text is
    // returned.
    return out.substr(0, out.find('\0'));
}

std::vector<std::string> DataVADComponent::downloadLines(const std::string& text) {
    std::vector<std::string> lines;
    // The added CR LF closes the last line, so the loop needs no special case for text that ends
    // without one.
    const std::string all = text + "\r\n";
    size_t from = 0;
    for (size_t at = all.find("\r\n"); at != std::string::npos; at = all.find("\r\n", from)) {
        std::string line = all.substr(from, at - from);
        // The first line is kept unless it is empty; later ones need at least five characters,
        // which drops blank lines and short remains.
        if (lines.empty() && from == 0 ? !line.empty() : line.size() >= 5) lines.push_back(std::move(line));
        from = at + 2;
    }
    return lines;
}

// Receives the trade server's answers to the four cloud requests. Other kinds leave the component
// and the session untouched, and the result is true in every case.
bool DataVADComponent::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub) return true;
    if (kind < 8400 || kind > 8403) return true;
    // The session id of an answer is taken over even if the request was refused, but not after a
    // timeout.
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    const bool failed = !parser->bsucflag || parser->IsTimeOut();
    switch (kind) {
        case 8400:
        case 8401: {
            m_bfirstalertflag = true;
            if (failed) {
                showAlert(InfoAlert,
                          format2("查询服务器上的自选股配置信息失败,原因:\r %@(%@)", parser->psErrorData,
                                  parser->psErrorNum),
                          false);
                break;
            }
            // The time of the last upload, shown in the question to the user. If it is empty on a
            // download query, there is nothing to fetch and no question is asked.
            const std::string when = parser->getFieldData(0, 1219);
            if (kind == 8400)
                showAlert(UploadAlert, format1("本次上传的自选股将替换您于%@上传的自选股,是否继续上传?", when), true);
            else if (!when.empty())
                showAlert(DownloadAlert, format1("您于%@上传的自选股将下载覆盖本地的自选股,是否继续下载?", when),
                          true);
            else
                showAlert(InfoAlert, "您尚未上传自选股!", false);
            break;
        }
        case 8402: {
            // A failed upload is told as a failure, never as a success.
            if (failed) {
                showAlert(InfoAlert, format2("上传自选股失败,原因:\r %@(%@)", parser->psErrorData, parser->psErrorNum),
                          false);
                break;
            }
            const std::string message = parser->getFieldData(0, 149);
            showAlert(InfoAlert, message.empty() ? "上传自选股成功!" : message, false);
            break;
        }
        case 8403: {
            const int32_t flag = model::intValue(parser->getFieldData(0, 113));
            // Decoded and checked for emptiness before the list is touched, so a bad or empty
            // download leaves the local list and its file as they were.
            const std::optional<std::string> text = unpackPayload(parser->getFieldData(0, 1227), flag);
            if (!text) {
                model::logError("watch-list download could not be decoded; the local list is kept");
                showAlert(InfoAlert, "下载数据无法读取,未覆盖本地数据", false);
                break;
            }
            if (text->empty()) {
                showAlert(InfoAlert, "下载数据为空,不覆盖本地数据", false);
                break;
            }
            stockArray.initArray(downloadLines(*text));
            if (hub->clientinfos) {
                hub->clientinfos->nzxgpage = 0;
                hub->clientinfos->nzxgpage1 = 0;
            }
            // Saved first, then the records are rebuilt, so that they match the new list even when
            // getVADEditData returns early because of a running refresh.
            stockArray.saveData(StockArray::kWatchListName);
            dealVADReqData();
            ResettoolBar();
            getVADEditData();
            std::string message = "下载自选股成功";
            // Lines that stockArray could not accept do not stop the download; their number is
            // added to the success message.
            if (!stockArray.rejected().empty())
                message += "\r已忽略无法识别的记录" + std::to_string(stockArray.rejected().size()) + "条";
            showAlert(InfoAlert, message, false);
            break;
        }
        default: break;
    }
    return true;
}
