/*
 * Drives a list whose sections open and close, from loading its headings to handing a chosen
 * article to the host. getInfoData starts a load that ends in dealTheInfoTitleData or showLevel2,
 * and both fill m_infoData, one heading per section. A tap on a header reaches headerClicked,
 * which requests that section's titles; dealTheData stores them and didSelectRow passes the chosen
 * one on. The section number is the shared key of m_infoData, flag, m_titleData and m_rowRequest,
 * so flag is cleared whenever the user switches group or tab.
 */
#include "Classes/Quote/Info/DataInfoComponent.h"

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Info/InfoBar.h"
#include "Classes/Quote/Info/InfoExchange.h"
#include "Classes/Quote/Info/InfoItemText.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {

// Height of the strip kept free under the table for the picture tabs or the segmented control.
// build, setFrame and replaceSegmentedControl must agree on it.
constexpr double kBarHeight = 40;

const std::vector<std::string> kTabPressed{"veskzx_press.png", "veskyj_press.png", "scxx_press.png"};
const std::vector<std::string> kTabNormal{"veskzx.png", "veskyj.png", "scxx.png"};

// A missing attribute reads as an empty string, so a parsed heading has a title and an href that
// are set, if perhaps empty.
std::string attribute(const ns::XMLNode& node, std::string_view name) { return node.attribute(name).value_or(""); }

}  // namespace

// names and groups grow together, so index i means the same group in both. Both are cleared at
// each "Nodes" element, which is why the last one wins instead of the groups adding up.
DataInfoComponent::Tree DataInfoComponent::parseTree(std::string_view xml) {
    Tree tree;
    // The file travels with its terminating zero byte.
    const auto doc = ns::XMLDocument::parse(xml.substr(0, xml.find('\0')));
    // Text that does not parse gives a tree with no folder and no names; dealTheInfoTitleData then
    // leaves the list as it is.
    if (!doc) return tree;
    for (const ns::XMLNode& nodes : doc->nodesForXPath("//Nodes")) {
        tree.folder = attribute(nodes, "dir");
        tree.names.clear();
        tree.groups.clear();
        for (const ns::XMLNode& group : nodes.nodesForXPath("./hqzx/flevel")) {
            tree.names.push_back(attribute(group, "title"));
            auto& entries = tree.groups.emplace_back();
            for (const ns::XMLNode& heading : group.nodesForXPath("./slevel")) {
                InfoUnit u;
                u.title = attribute(heading, "title");
                u.href = attribute(heading, "url");
                entries.push_back(std::move(u));
            }
        }
    }
    return tree;
}

// build runs after construction because it calls shared_from_this, which needs a shared_ptr that
// already owns the view.
std::shared_ptr<DataInfoComponent> DataInfoComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataInfoComponent>(frame);
    v->build(std::move(hub));
    return v;
}

std::shared_ptr<DataInfoComponent> DataInfoComponent::self() {
    return std::static_pointer_cast<DataInfoComponent>(shared_from_this());
}

// Selects the data source: link pages when true, the 4631 and 4630 requests when false. It is
// evaluated at each use, but the picture tabs are created only in build, hence the null checks on
// myTabView elsewhere.
bool DataInfoComponent::isBroker16() const {
    return screen::client(eGetData).m_nQsbs == 16;
}

void DataInfoComponent::build(std::weak_ptr<EGetData> hub) {
    eGetData = std::move(hub);
    loader = InfoExchange::over(eGetData);
    auto me = self();
    viewRect = frame();
    const double W = viewRect.size.width, H = viewRect.size.height;
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::Info_TableBackColor));
    setClipsToBounds(true);
    myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, W, H - kBarHeight));
    myTableView->dataSource = me;
    myTableView->setDelegate(me);
    myTableView->rowHeight = 35;
    myTableView->separatorInset = ui::EdgeInsets{0, 0, 0, 0};
    myTableView->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::Info_TableBackColor));
    myTableView->separatorColor = screen::color(eGetData, &tagEMBCLRCFG::Info_SepLinecolor);
    // As in UIKit, an empty footer keeps the table from drawing separators for blank rows below
    // the last section.
    myTableView->setTableFooterView(ui::make<ui::View>());
    progressInd = ui::make<ui::ActivityIndicatorView>();
    progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    myTableView->addSubview(progressInd);
    addSubview(myTableView);
    if (isBroker16()) {
        myTabView = ui::make<CustomTabView>(cg::Rect(1, H - kBarHeight, W - 2, kBarHeight), 3, kTabPressed, kTabNormal,
                                            std::nullopt, "");
        myTabView->myDelegate = me;
        addSubview(myTabView);
    }
}

// Keeps viewRect current because the segmented control is created later, when an answer arrives,
// and is placed from it. With a height of 400 the table takes 0 to 360 and the bar starts at 360.
// Before build there is no table, so only the rectangle is stored.
void DataInfoComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    viewRect = frame;
    if (!myTableView) return;
    const double W = frame.size.width, H = frame.size.height;
    myTableView->setFrame(cg::Rect(0, 0, W, H - kBarHeight));
    if (myTabView) myTabView->setFrame(cg::Rect(1, H - kBarHeight, W - 2, kBarHeight));
    if (segmentedControl) segmentedControl->setFrame(cg::Rect(1, H - kBarHeight, W - 2, kBarHeight - 1));
}

void DataInfoComponent::getInfoData() {
    auto hub = eGetData.lock();
    if (!hub) return;
    if (isBroker16()) {
        if (myTabView) {
            // showInfoFlag counts from 1 while the tab view and the page address count from 0: a
            // flag of 2 selects index 1 and loads "?tab=1".
            myTabView->setSelectedIndex(static_cast<int16_t>(showInfoFlag - 1));
            myTabView->clickFlag = false;
        }
        // Headers ignore taps until showLevel2 sets the flag again, so no section of the old tab
        // can be opened while the new headings load. The other branch does not lower the flag.
        clickFlag = false;
        const std::string address = showInfoFlag >= 1 && showInfoFlag <= 3
                                        ? InfoExchange::pageAddress("/indexpad.jsp?tab=" + std::to_string(showInfoFlag - 1))
                                        : std::string();
        // Numbers this load so that showLevel2 can recognise the latest one. The worker gets
        // copies of the address and the page function and only a weak reference to the view, which
        // is locked on the main thread.
        const uint64_t request = ++m_level2Request;
        std::weak_ptr<DataInfoComponent> weak = self();
        loader.spawn("info-level2", [weak, request, address, page = loader.linkPage] {
            std::vector<InfoUnit> entries;
            // An address left empty by a tab out of range skips the fetch, but the empty list is
            // still posted, so the headers become clickable again.
            if (!address.empty())
                for (auto& u : page(address))
                    if (InfoExchange::isInfoLink(u.href.value_or(""))) entries.push_back(std::move(u));
            ns::RunLoop::main().post([weak, request, entries = std::move(entries)]() mutable {
                if (auto view = weak.lock()) view->showLevel2(request, std::move(entries));
            });
        });
        return;
    }
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 20, 4631, EGetData::GetZxBtTarget(), kInfoServerPort, EGetData::getInfoTextDataReq(0, 0, 30000, kConfigFile),
        ns::Action::method(self(), "dealTheInfoTitleData:", &DataInfoComponent::dealTheInfoTitleData)));
}

// If tab 1 was request 4 and tab 2 is request 5, the answer to 4 is ignored even when it comes
// last. An ignored answer leaves clickFlag down, because the newer request is still to raise it.
void DataInfoComponent::showLevel2(uint64_t request, std::vector<InfoUnit> entries) {
    if (request != m_level2Request) return;
    m_infoData = std::move(entries);
    clickFlag = true;
    if (myTabView) myTabView->clickFlag = true;
    myTableView->reloadData();
}

// Tapping the current tab does nothing; a reload of the same tab has to go through getInfoData.
// The open flags are cleared first because they belong to sections of the old tab.
void DataInfoComponent::funcItemClick(int32_t index) {
    if (index < 0 || index > 2) return;
    const auto chosen = static_cast<int16_t>(index + 1);
    if (chosen == showInfoFlag) return;
    showInfoFlag = chosen;
    clearFlag();
    getInfoData();
}

// Closes the sections but keeps the vector's size. Loaded titles stay in m_titleData, hidden by
// numberOfRows.
void DataInfoComponent::clearFlag() { flag.assign(flag.size(), false); }

// Status 0, -1 and -2 go to the hub's handlers, other values below 1 end silently, and in each
// case the present list stays.
void DataInfoComponent::dealTheInfoTitleData(const ns::Value& answer) {
    auto hub = eGetData.lock();
    const auto d = answer.dictionary();
    if (!hub || !d) return;
    const int status = d->objectForKey("RESULTSTAT").intValue();
    if (status == 0) hub->dealHqTimeout();
    else if (status == -2) hub->dealConnError();
    else if (status == -1) hub->dealNetError();
    if (status < 1) return;
    const auto data = d->objectForKey("INFODATA").data();
    const Tree tree = parseTree(data ? std::string_view(reinterpret_cast<const char*>(data->bytes()), data->length())
                                     : std::string_view());
    // The folder is stored on the hub because didSelectRow here and in DataMineComponent build
    // article locations from it. This happens even when the file names no groups.
    if (tree.folder) hub->info_dir = *tree.folder;
    if (tree.names.empty()) return;
    m_nameArray = tree.names;
    m_infoArray = tree.groups;
    // Must come before the group is picked, since it resets a segmentIndex that no longer fits:
    // index 4 with three new names becomes 0.
    replaceSegmentedControl();
    m_infoData = segmentIndex < static_cast<int32_t>(m_infoArray.size()) ? m_infoArray[static_cast<size_t>(segmentIndex)]
                                                                         : std::vector<InfoUnit>{};
    clickFlag = true;
    myTableView->reloadData();
}

// The names are handed over when the control is made, so new names need a new control. The old one
// is removed first, or both would lie on top of each other.
void DataInfoComponent::replaceSegmentedControl() {
    if (segmentedControl) segmentedControl->removeFromSuperview();
    segmentedControl = ui::make<ui::SegmentedControl>(m_nameArray);
    segmentedControl->segmentedControlStyle = 2;
    if (segmentIndex < 0 || segmentIndex >= static_cast<int32_t>(m_nameArray.size())) segmentIndex = 0;
    segmentedControl->setSelectedSegmentIndex(segmentIndex);
    const ui::Color tint = screen::color(eGetData, &tagEMBCLRCFG::Zx_SegTintColor);
    // Only a fully opaque colour is applied; with a translucent one the control keeps its default
    // tint.
    if (tint.alpha() >= 1) segmentedControl->tintColor = tint;
    segmentedControl->addTarget(ns::Action::method(self(), "segmentAction:", &DataInfoComponent::segmentAction),
                                ui::ValueChanged);
    segmentedControl->setFrame(cg::Rect(1, viewRect.size.height - kBarHeight, viewRect.size.width - 2, kBarHeight - 1));
    segmentedControl->setTitleTextAttributes(
        {screen::color(eGetData, &tagEMBCLRCFG::ZX_ListTxtColor), ui::Font::systemFont(17)}, ui::StateNormal);
    segmentedControl->setTitleTextAttributes({ui::Color::white(), ui::Font::systemFont(17)}, ui::StateHighlighted);
    addSubview(segmentedControl);
}

// Switches group without a request, since the headings of each group are already in m_infoArray.
// An index outside it, negative ones included, shows an empty list.
void DataInfoComponent::segmentAction() {
    segmentIndex = segmentedControl->selectedSegmentIndex();
    clearFlag();
    m_infoData = segmentIndex >= 0 && segmentIndex < static_cast<int32_t>(m_infoArray.size())
                     ? m_infoArray[static_cast<size_t>(segmentIndex)]
                     : std::vector<InfoUnit>{};
    myTableView->reloadData();
}

// Toggles a section and requests its titles. A tap is ignored while clickFlag is down or when the
// section is no longer in the list.
void DataInfoComponent::headerClicked(int section) {
    if (!clickFlag || section < 0 || section >= static_cast<int>(m_infoData.size())) return;
    // Makes sure flag covers each section before it is indexed; the other readers of flag take a
    // missing entry as closed.
    if (flag.size() < m_infoData.size()) flag.resize(m_infoData.size(), false);
    // Opening one section closes the last one used: with 2 open, a tap on 5 clears flag[2] and
    // then sets flag[5].
    if (nowIndex != section && nowIndex >= 0 && nowIndex < static_cast<int32_t>(flag.size())) flag[nowIndex] = false;
    nowIndex = section;
    // Titles have only kSlots places, so sections from 33 on have nowhere to store rows. The tap
    // just closes the previous section.
    if (section >= kSlots) {
        myTableView->reloadData();
        return;
    }
    flag[section] = !flag[section];
    // Both titles are filled because cellForRow reads link for broker 16 and mine otherwise. No
    // address is set, so choosing this row opens nothing.
    Row placeholder;
    placeholder.mine.theTitle = std::string(kRequesting);
    placeholder.link.title = std::string(kRequesting);
    m_titleData[section] = {placeholder};
    InfoUnit& entry = m_infoData[static_cast<size_t>(section)];
    entry.theIndex = section;
    // Each section counts its own requests, so loading one does not invalidate an answer still due
    // for another.
    const uint64_t request = ++m_rowRequest[section];
    const std::string href = entry.href.value_or("");
    std::weak_ptr<DataInfoComponent> weak = self();
    loader.spawn("info-titles", [weak, section, request, href, web = isBroker16(), exchange = loader.exchange,
                                 page = loader.linkPage] {
        std::vector<Row> rows;
        if (web) {
            for (auto& u : page(href)) {
                if (!InfoExchange::isInfoLink(u.href.value_or(""))) continue;
                rows.emplace_back().link = std::move(u);
            }
        } else {
            const HqResultData data = exchange(EGetData::getInfoTitleDataReq(2, 0, 150, "", 0, "", href), 4630);
            // A failed exchange is not reported to the hub here; rows stays empty and dealTheData
            // closes the section.
            if (data.resultStat >= 1) {
                ns::Dictionary answer;
                EGetData::getInfoTitleDataAns(data, answer);
                for (auto& m : info_text::trimmedTitles(unboxedList<MineInfo>(answer.objectForKey("INFOTITLE"))))
                    rows.emplace_back().mine = std::move(m);
            }
        }
        ns::RunLoop::main().post([weak, section, request, rows = std::move(rows)]() mutable {
            if (auto view = weak.lock()) view->dealTheData(section, request, std::move(rows));
        });
    });
    // The old selection was a row of the section open before and would otherwise highlight the
    // same row number in this one.
    selectIndex = -1;
    myTableView->reloadData();
}

// Replaces the placeholder row with the result. An empty result closes the section again, so it
// does not stay open with nothing under it.
void DataInfoComponent::dealTheData(int section, uint64_t request, std::vector<Row> rows) {
    if (section < 0 || section >= kSlots || request != m_rowRequest[section]) return;
    if (rows.empty() && section < static_cast<int>(flag.size())) flag[section] = false;
    m_titleData[section] = std::move(rows);
    myTableView->reloadData();
}

int DataInfoComponent::numberOfRows(ui::TableView&, int section) {
    if (section < 0 || section >= kSlots || section >= static_cast<int>(flag.size()) || !flag[section]) return 0;
    return static_cast<int>(m_titleData[section].size());
}

// Takes the arrow from flag, so a toggle becomes visible only once reloadData asks for the headers
// again.
ui::ViewRef DataInfoComponent::viewForHeader(ui::TableView& table, int section) {
    const bool open = section >= 0 && section < static_cast<int>(flag.size()) && flag[section];
    auto button = ui::Button::withType(ui::Button::Type::Custom);
    button->setFrame(cg::Rect(0, 0, table.frame().size.width, 35));
    button->setTag(section);
    std::weak_ptr<DataInfoComponent> weak = self();
    button->addTarget(ns::Action(self(), "headerClicked:",
                                 [weak, section](const ns::Value&) {
                                     if (auto view = weak.lock()) view->headerClicked(section);
                                 }),
                      ui::TouchUpInside);
    const auto image = QorNSExtendedData::QorimageNamed(open ? "menuOpen.png" : "menuClose.png");
    // The picture is shown at half its size, a 20 by 20 image as 10 by 10. Without an image the
    // mark has no size and the label starts at 20.
    const double iw = image ? image->size().width / 2 : 0, ih = image ? image->size().height / 2 : 0;
    auto mark = ui::make<ui::ImageView>(cg::Rect(10, 5, iw, ih));
    mark->setImage(image);
    button->addSubview(mark);
    auto label = ui::make<ui::Label>(cg::Rect(iw + 20, 0, 200, 40));
    label->setFont(ui::Font::systemFont(17));
    // The list's text colour of the colour set rather than a fixed black: the shipped set is dark.
    label->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_TxtColor));
    label->setBackgroundColor(ui::Color::clear());
    const bool inList = section >= 0 && section < static_cast<int>(m_infoData.size());
    label->setText(inList ? m_infoData[static_cast<size_t>(section)].title.value_or("") : "");
    button->addSubview(label);
    return button;
}

// A path outside the stored rows gives a blank cell. Only titles from the information server carry
// a date to compare with today; links keep the normal colour.
ui::TableViewCellRef DataInfoComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = info_bar::listCell(table, {"InfoTableCellIdentifier", 35, "bg5.png", cg::Rect(30, 2, 288, 36), 15,
                                           screen::color(eGetData, &tagEMBCLRCFG::ZX_ListSelectTxtColor)});
    const bool inSlot = path.section >= 0 && path.section < kSlots && path.row >= 0 &&
                        path.row < static_cast<int>(m_titleData[path.section].size());
    const Row* row = inSlot ? &m_titleData[path.section][static_cast<size_t>(path.row)] : nullptr;
    std::string text;
    bool today = false;
    if (row && isBroker16()) {
        text = row->link.title.value_or("");
    } else if (row) {
        text = row->mine.theTitle.value_or("");
        today = row->mine.time_ymd == info_text::today();
    }
    info_bar::showRow(*cell, text,
                      screen::color(eGetData, today ? &tagEMBCLRCFG::ZX_DrListTxtColor : &tagEMBCLRCFG::ZX_ListTxtColor),
                      path.section == nowIndex && path.row == selectIndex);
    return cell;
}

// While the hub's m_bzxoverflag is down, taps are ignored. It is lowered below for an information
// server article, so a second one cannot be chosen until it is raised again.
void DataInfoComponent::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    auto hub = eGetData.lock();
    if (!hub || !hub->m_bzxoverflag) return;
    // selectIndex has no section of its own. Using the tapped section works because headerClicked
    // resets it to -1 whenever another section opens.
    if (selectIndex >= 0) info_bar::markRow(*myTableView, ui::IndexPath{path.section, selectIndex}, false);
    info_bar::markRow(*myTableView, path, true);
    selectIndex = path.row;
    if (path.section < 0 || path.section >= kSlots || path.row < 0 ||
        path.row >= static_cast<int>(m_titleData[path.section].size()))
        return;
    const Row& row = m_titleData[path.section][static_cast<size_t>(path.row)];
    auto host = myDelegate.lock();
    if (isBroker16()) {
        // The "正在请求数据..." row is no article.
        if (host && row.link.href) host->showInfoDetail(*row.link.href);
        return;
    }
    if (!row.mine.infoURL || row.mine.infoURL->empty()) return;
    // Title, time and flag are set before the host is called, so they already describe this
    // article when showInfoDetail runs.
    hub->currTitleString = row.mine.theTitle.value_or("");
    hub->currTimeString = info_text::timeText(row.mine.time_ymd, row.mine.theTime);
    hub->m_bzxoverflag = false;
    if (host) host->showInfoDetail(info_text::location(hub->info_dir, row.mine.time_ymd, *row.mine.infoURL));
}
