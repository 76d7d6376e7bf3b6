/*
 * Builds the chooser table and keeps the user's picks translated into ids. The XML lists become
 * name-to-id and id-to-row tables; the segment index and the two marked rows are the shared state,
 * and each change of them writes the resulting domain and column type into `gridInfo`. Rows are
 * turned into ids by name, so the texts shown must match the names in the file. `make` has to
 * create the table, segment and marks and load the file before it preselects, because preselecting
 * touches them all.
 */
#include "Classes/Quote/Lists/SortSettingView.h"

#include "Classes/Model/ModelBase.h"
#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/Tables/XmlAttr.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"

#include <tuple>

namespace {

// An absent name and an entry with an empty value both give −1, so callers have one "unknown"
// result and empty text never reaches the number parser.
int32_t numberOf(const std::map<std::string, std::string>& table, const std::string& key) {
    auto at = table.find(key);
    if (at == table.end() || at->second.empty()) return -1;
    return model::intValue(at->second);
}

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10. "沪深A股" is 3 +
// 3 + 1 + 3 = 10 bytes but 4 characters.
size_t characters(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The fourth segment ("其他") neither prefixes names nor changes the list.
constexpr int kOtherSegment = 3;

}  // namespace

// The keys must equal the texts of `rankingSegments`, since `marketList` finds a segment's rows by
// its title. The row names are also lookup keys for the domain table, so changing one for display
// changes the id it yields.
SortSettingView::Markets SortSettingView::rankingMarkets() {
    const std::vector<std::string> boards{"所有", "创业板", "A股", "B股", "基金", "权证", "债券", "指数"};
    return {{"沪深", boards}, {"深市", boards}, {"沪市", boards}, {"其他", {"主板", "涡轮", "权证", "指数"}}};
}

// The order is fixed by index elsewhere: 0, 1 and 2 pair with the prefixes "沪深", "深圳" and "上海",
// and 3 is `kOtherSegment`.
std::vector<std::string> SortSettingView::rankingSegments() { return {"沪深", "深市", "沪市", "其他"}; }

// A name without an equal entry in the file's `sort` list still shows as a row but selects column
// type −1.
std::vector<std::string> SortSettingView::rankingSortColumns() {
    return {"涨幅", "现价", "昨收", "总金额", "总量", "振幅"};
}

// Child views are built in `make`, because the table's data source and delegate need a shared
// pointer to this view, which does not exist yet during construction.
SortSettingView::SortSettingView(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)) {}

std::shared_ptr<SortSettingView> SortSettingView::make(const cg::Rect& frame, Markets markets,
                                                       std::vector<std::string> segments,
                                                       std::vector<std::string> sortTypes,
                                                       std::weak_ptr<EGetData> hub, const std::string& file) {
    auto self = std::make_shared<SortSettingView>(frame, hub);
    SortSettingView& s = *self;
    const double w = frame.width(), h = frame.height();
    s.setBackgroundColor(ui::Color::white());
    s.sortSettingdic = std::move(markets);
    s.segmentBarArray = std::move(segments);
    s.sortTypeArray = std::move(sortTypes);
    s.myTableView = ui::make<ui::TableView>(cg::Rect(0, 40, w, h), ui::TableView::Style::Grouped);
    s.myTableView->setBackgroundColor(ui::Color::clear());
    // The aliasing constructor shares ownership with `self`; a shared pointer made from the raw
    // address would start a second count and delete the view twice.
    s.myTableView->dataSource = std::shared_ptr<ui::TableViewDataSource>(self, self.get());
    s.myTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self, self.get()));
    for (auto* mark : {&s.selImageView, &s.selImageView1}) {
        *mark = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("sel.png"));
        (*mark)->setBackgroundColor(ui::Color::clear());
    }
    s.marketSegment = ui::make<ui::SegmentedControl>(s.segmentBarArray);
    s.marketSegment->setSelectedSegmentIndex(0);
    // The actions are kept by controls this view owns, so they capture it weakly; a strong capture
    // would make a cycle and the view would never be freed.
    std::weak_ptr<SortSettingView> weak = self;
    s.marketSegment->addTarget(ns::Action("segmentAction:", [weak](const ns::Value&) {
                                   if (auto me = weak.lock()) me->segmentAction(me->marketSegment->selectedSegmentIndex());
                               }),
                               ui::ValueChanged);
    if (file.empty()) {
        // Without the bundle file nothing is loaded: the tables stay empty and the preselection
        // below falls back to row 0.
        if (const auto path = model::bundleResource("MarketSort", "xml")) s.loadFile(*path);
    } else {
        s.loadFile(file);
    }
    // Needs the loaded tables, the segment and the table view, so it stays after all three.
    s.setTableWithDomain(3, 15);

    s.navigationBar = ui::make<ui::NavigationBar>();
    s.navigationBar->setFrame(cg::Rect(0, 0, 324, 40));
    s.navigationBar->setBackgroundColor(ui::Color::clear());
    s.navigationBar->barStyle = screen::colorSet(hub).njybarstyle;
    // The bar's picture goes under its title and buttons, so both stay legible.
    s.navigationBar->setBackgroundImage(QorNSExtendedData::QorimageNamed("navibar.png"));
    s.navigationBar->titleColor = ui::Color::white();
    s.m_item.title = "排序参数";
    // This lambda borrows the locals because it is used only inside `make`; the inner one copies
    // `weak` and `click`, as it runs on a later tap.
    auto barButton = [&](const char* title, void (SortSettingView::*click)()) {
        auto b = ui::Button::withType(ui::Button::Type::System);
        b->setFrame(cg::Rect(0, 0, 50, 30));
        b->setTitle(title);
        b->setTitleColor(ui::Color::white());
        b->addTarget(ns::Action(title, [weak, click](const ns::Value&) {
                         if (auto me = weak.lock()) ((*me).*click)();
                     }),
                     ui::TouchUpInside);
        return std::make_shared<ui::BarButtonItem>(b);
    };
    s.m_item.leftBarButtonItem = barButton("取消", &SortSettingView::cancelClick);
    s.m_item.rightBarButtonItem = barButton("确定", &SortSettingView::doneClick);
    s.navigationBar->pushNavigationItem(&s.m_item);
    s.addSubview(s.myTableView);
    s.addSubview(s.navigationBar);
    return self;
}

// The tables are cleared before the file is opened, so a failed load leaves them empty rather than
// mixed with an earlier file. True means the document was read, not that any of the four lists was
// in it.
bool SortSettingView::loadFile(const std::string& path) {
    domainDic.clear(), sortDic.clear(), reDomainDic.clear(), reSortDic.clear();
    auto doc = ns::XMLDocument::load(path);
    if (!doc) return false;
    struct List {
        const char* xpath;
        const char* key;
        const char* value;
        std::map<std::string, std::string>* table;
    };
    // The first two lists map a shown name to its id; the last two go from an id to the row to
    // mark.
    const List lists[] = {
        {"//marketsort/domain/a", "name", "domainID", &domainDic},
        {"//marketsort/sort/a", "name", "sortID", &sortDic},
        {"//marketsort/showDomain/a", "domainID", "row", &reDomainDic},
        {"//marketsort/showColType/a", "sortID", "row", &reSortDic},
    };
    // Assignment through the index operator lets a later element with the same key replace an
    // earlier one.
    for (const List& l : lists)
        for (const ns::XMLNode& a : doc->nodesForXPath(l.xpath))
            (*l.table)[GetAttributeStringValue(a, l.key)] = GetAttributeStringValue(a, l.value);
    return true;
}

// Returns a reference, so the "no rows" case needs the static empty list. It covers an index
// outside the segments and a segment title with no entry in the dictionary.
const std::vector<std::string>& SortSettingView::marketList() const {
    static const std::vector<std::string> none;
    if (nSelecedIndex < 0 || nSelecedIndex >= static_cast<int32_t>(segmentBarArray.size())) return none;
    auto at = sortSettingdic.find(segmentBarArray[static_cast<size_t>(nSelecedIndex)]);
    return at == sortSettingdic.end() ? none : at->second;
}

// Turns a row into the id the ranking needs: section 2 looks the column name up as it is, section
// 1 first adapts the market name to the selected segment. Other sections, rows out of range and
// unknown names give −1.
int32_t SortSettingView::getMarketOrSortTypeWithSection(int section, int row) const {
    if (section == 2) {
        if (row < 0 || row >= static_cast<int>(sortTypeArray.size())) return -1;
        return numberOf(sortDic, sortTypeArray[static_cast<size_t>(row)]);
    }
    if (section != 1) return -1;
    const std::vector<std::string>& list = marketList();
    if (row < 0 || row >= static_cast<int>(list.size())) return -1;
    const std::string& name = list[static_cast<size_t>(row)];
    // "所有" has no entry under its own name here; it resolves to "沪深A股" whichever segment is
    // selected.
    if (name == "所有") return numberOf(domainDic, "沪深A股");
    // These names exist per exchange, so the segment supplies the prefix. With segment 1, row 2 of
    // the ranking lists is "A股" and is looked up as "深圳A股". The index check keeps segment 3 from
    // reading past the three prefixes.
    if (name == "A股" || name == "B股" || name == "债券") {
        static const char* const prefixes[] = {"沪深", "深圳", "上海"};
        if (nSelecedIndex < 0 || nSelecedIndex > 2) return -1;
        return numberOf(domainDic, prefixes[nSelecedIndex] + name);
    }
    // The remaining names, such as "创业板" or "基金", are looked up unchanged and give the same id in
    // each segment that lists them.
    return numberOf(domainDic, name);
}

// Works backwards from ids to a selection: the domain's name gives the segment, and the two row
// tables give the marks. If no name matches, the segment stays as it was; if several do, the last
// in map order wins.
void SortSettingView::setTableWithDomain(int32_t domain, int32_t colType) {
    for (const auto& [name, id] : domainDic) {
        // Names are counted in characters: three Chinese characters are nine bytes.
        if (id.empty() || model::intValue(id) != domain || characters(name) <= 3) continue;
        // Six bytes are the two leading Chinese characters, so "深圳A股" gives "深圳" and segment 1.
        const std::string head = name.substr(0, 6);
        const int segment = head == "深圳" ? 1 : head == "上海" ? 2 : head == "沪深" ? 0 : -1;
        if (segment < 0) continue;
        nSelecedIndex = segment;
        marketSegment->setSelectedSegmentIndex(segment);
    }
    // The keys are decimal text, so domain 3 is sought as "3". An unknown id marks row 0.
    auto row = [](const std::map<std::string, std::string>& table, int32_t n) {
        auto at = table.find(std::to_string(n));
        return at == table.end() ? 0 : model::intValue(at->second);
    };
    nMarketRow = row(reDomainDic, domain);
    nSortTypeRow = row(reSortDic, colType);
    // The ids are stored as given, not derived again from the marked rows, so they hold even when
    // the file could not be loaded.
    gridInfo.grid_domain = domain;
    gridInfo.coltype = colType;
    myTableView->reloadData();
}

std::optional<std::string> SortSettingView::titleForHeader(ui::TableView&, int section) {
    switch (section) {
        case 0: return "选择市场";
        case 1: return "选择类型";
        case 2: return "选择排列字段";
        default: return "";
    }
}

// The market count depends on the selected segment, so a segment change must be followed by a
// table reload.
int SortSettingView::numberOfRows(ui::TableView&, int section) {
    switch (section) {
        case 0: return 1;
        case 1: return static_cast<int>(marketList().size());
        case 2: return static_cast<int>(sortTypeArray.size());
        default: return 0;
    }
}

ui::TableViewCellRef SortSettingView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
    cell->textLabel()->setFont(ui::Font::systemFont(17));
    // A reused cell may still carry another row's text, and the segment's row sets none of its
    // own.
    cell->textLabel()->setText("");
    if (path.section == 0) {
        // The segment is placed in the table's coordinates, not the cell's: after a header of 32,
        // the row of 36 spans 32 to 68, and the control takes 35 to 65.
        marketSegment->setFrame(cg::Rect(15, 35, table.frame().width() - 30, 30));
        table.addSubview(marketSegment);
    } else if (path.section == 1) {
        const auto& list = marketList();
        if (path.row < static_cast<int>(list.size())) cell->textLabel()->setText(list[static_cast<size_t>(path.row)]);
        if (path.row == nMarketRow) {
            selImageView->setFrame(cg::Rect(280, 5, 20, 20));
            cell->addSubview(selImageView);
        }
    } else if (path.section == 2) {
        if (path.row < static_cast<int>(sortTypeArray.size()))
            cell->textLabel()->setText(sortTypeArray[static_cast<size_t>(path.row)]);
        if (path.row == nSortTypeRow) {
            selImageView1->setFrame(cg::Rect(280, 5, 20, 20));
            cell->addSubview(selImageView1);
        }
    }
    return cell;
}

// Moves both marks without reloading the table. Each is removed first, so when the chosen row has
// no cell on screen the mark is shown nowhere until `cellForRow` builds that row and adds it.
void SortSettingView::placeMarks() {
    for (auto [mark, section, row] : {std::tuple{selImageView, 1, nMarketRow}, std::tuple{selImageView1, 2, nSortTypeRow}}) {
        mark->removeFromSuperview();
        if (auto cell = myTableView->cellForRow({section, row})) {
            mark->setFrame(cg::Rect(280, 5, 20, 20));
            cell->addSubview(mark);
        }
    }
}

// Both ids are recomputed on each tap, whichever section was tapped, so `gridInfo` matches both
// marked rows afterwards. Either can be −1 when its name is not in the file.
void SortSettingView::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    if (path.section == 1) nMarketRow = path.row;
    if (path.section == 2) nSortTypeRow = path.row;
    placeMarks();
    gridInfo.extype = nSelecedIndex == kOtherSegment ? 1 : 0;
    gridInfo.grid_domain = getMarketOrSortTypeWithSection(1, nMarketRow);
    gridInfo.coltype = getMarketOrSortTypeWithSection(2, nSortTypeRow);
    // The older pair is filled before the newer one is overwritten. From the initial values, a
    // first tap on section 1, row 4 leaves (2, 0) as the previous selection and (1, 4) as the
    // latest.
    nSelSection = nSelSection1, nSelRow = nSelRow1;
    nSelSection1 = path.section, nSelRow1 = path.row;
}

// The marked row numbers are kept across segments and only their meaning changes: row 2 of the
// ranking lists goes from "沪深A股" to "深圳A股" when segment 1 is chosen. The ids must therefore be
// recomputed, and the reload puts the marks back on their rows.
void SortSettingView::segmentAction(int segment) {
    if (segment == kOtherSegment || segment < 0) return;
    nSelecedIndex = segment;
    selImageView->removeFromSuperview();
    selImageView1->removeFromSuperview();
    gridInfo.grid_domain = getMarketOrSortTypeWithSection(1, nMarketRow);
    gridInfo.coltype = getMarketOrSortTypeWithSection(2, nSortTypeRow);
    myTableView->reloadData();
}

// Nothing is computed here, because taps and segment changes have already updated `gridInfo`. If
// the host is gone, nothing happens.
void SortSettingView::doneClick() {
    if (auto d = theDelegate.lock()) d->doneSetView();
}

// Restores nothing: `gridInfo` and the marks keep the picks made before cancelling.
void SortSettingView::cancelClick() {
    if (auto d = theDelegate.lock()) d->cancelSetView();
}
