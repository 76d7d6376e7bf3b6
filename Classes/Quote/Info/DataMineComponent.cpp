/*
 * Shows a stock's article titles and the text of the chosen one, in a table and a text view that
 * share one area under a navigation bar. Titles arrive by getMineData and dealTheMineTitleData
 * through the hub, or by getTheMineData and takeTheMineData through a worker; both ways fill
 * m_mineData. didSelectRow requests a text and dealTheMineTextData switches to it. myDelegate
 * tells which stock is shown, while theDelegate is asked to hide the panel.
 */
#include "Classes/Quote/Info/DataMineComponent.h"

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Info/InfoBar.h"
#include "Classes/Quote/Info/InfoExchange.h"
#include "Classes/Quote/Info/InfoItemText.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"

// setFrame and showTable come last because they use the bar, the table and the text view, which
// must all exist by then.
std::shared_ptr<DataMineComponent> DataMineComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataMineComponent>(frame);
    auto self = v;
    v->eGetData = std::move(hub);
    v->loader = InfoExchange::over(v->eGetData);
    const auto& h = v->eGetData;
    v->setBackgroundColor(screen::color(h, &tagEMBCLRCFG::Mine_TableBackColor));
    v->navItem.title = kTitle;
    v->cancelButton = info_bar::button("close.png", "close_press.png",
                                       ns::Action::method(self, "cancelClick", &DataMineComponent::cancelClick));
    // The back button is made here but not placed; showText puts it on the bar and showTable takes
    // it off.
    v->backButton =
        info_bar::button("back.png", "back_press.png", ns::Action::method(self, "backClick", &DataMineComponent::backClick));
    v->navItem.rightBarButtonItem = v->cancelButton;
    v->navBar = info_bar::make(frame.size.width - 1, v->navItem, h);
    v->textView = ui::make<ui::TextView>();
    v->textView->editable = false;
    v->textView->setFont(ui::Font::systemFont(15));
    v->textView->setBackgroundColor(screen::color(h, &tagEMBCLRCFG::ZX_BackColor));
    v->textView->textColor = screen::color(h, &tagEMBCLRCFG::ZX_TxtColor);
    v->myTableView = ui::make<ui::TableView>();
    v->myTableView->dataSource = self;
    v->myTableView->setDelegate(self);
    v->myTableView->setBackgroundColor(screen::color(h, &tagEMBCLRCFG::Mine_TableBackColor));
    v->myTableView->separatorColor = screen::color(h, &tagEMBCLRCFG::Mine_SepLinecolor);
    v->myTableView->setTableFooterView(ui::make<ui::View>());
    v->addSubview(v->textView);
    v->addSubview(v->myTableView);
    v->addSubview(v->navBar);
    v->setFrame(frame);
    v->showTable();
    return v;
}

void DataMineComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    m_rect = frame;
    // The table is the last of the three parts that make creates, so testing it also covers navBar
    // and textView.
    if (!myTableView) return;
    const double W = frame.size.width, H = frame.size.height;
    info_bar::layout(*navBar, W - 1);
    // Both views get the same rectangle, since only one is visible at a time. The width of W - 1
    // leaves a column one point wide at the right for the line of drawRect.
    const cg::Rect body(0, info_bar::kHeight, W - 1, H - info_bar::kHeight);
    textView->setFrame(body);
    myTableView->setFrame(body);
    setNeedsDisplay();
}

// The list is replaced at once by a single loading row, so titles of the previous stock do not
// stay visible during the request. That row has no infoURL, so choosing it requests nothing.
// Without a host the request goes out with an empty code and market 0.
void DataMineComponent::getMineData() {
    MineInfo loading;
    loading.theTime = -1;
    loading.theTitle = std::string(kLoadingList);
    m_mineData = {loading};
    showTable();
    myTableView->reloadData();
    auto hub = eGetData.lock();
    auto host = myDelegate.lock();
    if (!hub) return;
    const std::string code = host ? host->getgpcode() : std::string();
    const auto market = static_cast<int16_t>(host ? host->getgpsetcode() : 0);
    auto self = std::static_pointer_cast<DataMineComponent>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 19, 4630, 0, kInfoServerPort, EGetData::getInfoTitleDataReq(3, 0, 30, code, market, "", ""),
        ns::Action::method(self, "dealTheMineTitleData:", &DataMineComponent::dealTheMineTitleData)));
}

// A failed exchange goes to the hub's handlers and leaves the panel as it is.
bool DataMineComponent::failed(const ns::Value& answer) const {
    const auto d = answer.dictionary();
    // An answer without a dictionary counts as status 0, a timeout. A false result therefore also
    // tells the callers that the dictionary exists, and they use it without a further test.
    const int status = d ? d->objectForKey("RESULTSTAT").intValue() : 0;
    if (status > 0) return false;
    if (auto hub = eGetData.lock()) {
        if (status == 0) hub->dealHqTimeout();
        else if (status == -1) hub->dealNetError();
        else if (status == -2) hub->dealConnError();
    }
    return true;
}

void DataMineComponent::dealTheMineTitleData(const ns::Value& answer) {
    if (failed(answer)) return;
    const auto d = answer.dictionary();
    // No titles is a valid answer, unlike a failure: the loading row is removed and the table is
    // left empty.
    if (d->objectForKey("TITLENUM").intValue() <= 0) {
        m_mineData.clear();
        myTableView->reloadData();
        return;
    }
    m_mineData = info_text::trimmedTitles(unboxedList<MineInfo>(d->objectForKey("INFOTITLE")));
    if (m_mineData.empty()) return;
    showTable();
    myTableView->reloadData();
}

// The bar's title was already set by didSelectRow, so only the visible view and the text change
// here.
void DataMineComponent::dealTheMineTextData(const ns::Value& answer) {
    if (failed(answer)) return;
    showText();
    textView->setText(answer.dictionary()->objectForKey("INFOTEXT").stringValue());
}

// The worker gets a copy of the code and a weak reference, so it neither reads the view nor keeps
// it alive. With no page function it passes on an empty dictionary, so there is one to dereference
// on the main thread.
void DataMineComponent::getTheMineData() {
    auto host = myDelegate.lock();
    const std::string code = host ? host->getgpcode() : std::string();
    std::weak_ptr<DataMineComponent> weak = std::static_pointer_cast<DataMineComponent>(shared_from_this());
    loader.spawn("info-mine", [weak, code, page = loader.minePage] {
        ns::DictRef result = page ? page(code, 0) : ns::Dictionary::make();
        ns::RunLoop::main().post([weak, result] {
            if (auto self = weak.lock()) self->takeTheMineData(*result);
        });
    });
}

// The host may have moved to another stock during the load: a result for 600000 is not shown once
// the host reports 000001. Such a result, or one with SIZE below 1, hides the whole panel.
void DataMineComponent::takeTheMineData(const ns::Dictionary& result) {
    auto host = myDelegate.lock();
    const std::string shown = host ? host->getgpcode() : std::string();
    if (result.objectForKey("CODE").stringValue() != shown || result.objectForKey("SIZE").intValue() < 1) {
        if (auto closer = theDelegate.lock()) closer->hideMineView();
        return;
    }
    // These titles are taken as they come, without the trimmedTitles step that
    // dealTheMineTitleData applies.
    m_mineData = unboxedList<MineInfo>(result.objectForKey("MINE"));
    if (m_mineData.empty()) return;
    showTable();
    myTableView->reloadData();
}

// Restores kTitle because didSelectRow puts the article's title on the bar. Views are switched by
// alpha, so both stay in place and keep their contents.
void DataMineComponent::showTable() {
    myTableView->setAlpha(1);
    textView->setAlpha(0);
    navItem.leftBarButtonItem = nullptr;
    navItem.title = kTitle;
    navBar->setNeedsLayout();
    navBar->setNeedsDisplay();
}

// Leaves navItem.title alone, so the article's title set by didSelectRow stays above its text.
void DataMineComponent::showText() {
    myTableView->setAlpha(0);
    textView->setAlpha(1);
    navItem.leftBarButtonItem = backButton;
    navBar->setNeedsLayout();
    navBar->setNeedsDisplay();
}

void DataMineComponent::backClick() {
    // The table's alpha is the only record of which view is showing; 0 means the text is.
    if (myTableView->alpha() == 0) showTable();
}

void DataMineComponent::cancelClick() {
    if (auto host = theDelegate.lock()) host->hideMineView();
}

// The label starts at 10 and ends at the table's right edge: in a table 320 wide it is 310 wide. A
// row outside the list gives a blank cell.
ui::TableViewCellRef DataMineComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = info_bar::listCell(table, {"MineData", 35, "bg5.png", cg::Rect(10, 1, table.frame().size.width - 10, 34), 15,
                                           ui::Color(64 / 255.0, 64 / 255.0, 64 / 255.0)});
    const bool inList = path.row >= 0 && path.row < static_cast<int>(m_mineData.size());
    const MineInfo* item = inList ? &m_mineData[static_cast<size_t>(path.row)] : nullptr;
    // Older items in the list text colour of the colour set rather than a fixed black: the shipped
    // set is dark.
    info_bar::showRow(*cell, item ? item->theTitle.value_or("") : "",
                      item && item->time_ymd == info_text::today()
                          ? ui::Color(1, 0, 0)
                          : screen::color(eGetData, &tagEMBCLRCFG::ZX_ListTxtColor),
                      path.row == selectIndex);
    return cell;
}

void DataMineComponent::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // The old mark is removed before the new one is set, so choosing the same row again leaves it
    // marked. The table is treated as one section, hence the fixed 0.
    if (selectIndex >= 0) info_bar::markRow(*myTableView, ui::IndexPath{0, selectIndex}, false);
    info_bar::markRow(*myTableView, path, true);
    selectIndex = path.row;
    if (path.row < 0 || path.row >= static_cast<int>(m_mineData.size())) return;
    const MineInfo& item = m_mineData[static_cast<size_t>(path.row)];
    const std::string file = item.infoURL.value_or("");
    auto hub = eGetData.lock();
    // The loading row and titles without a text file stop here, marked as selected but with no
    // request sent.
    if (file.empty() || !hub) return;
    textView->setText(kLoadingText);
    navItem.title = item.theTitle.value_or("");
    navBar->setNeedsDisplay();
    auto self = std::static_pointer_cast<DataMineComponent>(shared_from_this());
    // The location depends on the hub's info_dir, which DataInfoComponent fills from its
    // configuration file.
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 20, 4631, 0, kInfoServerPort,
        EGetData::getInfoTextDataReq(0, 0, 30000, info_text::location(hub->info_dir, item.time_ymd, file)),
        ns::Action::method(self, "dealTheMineTextData:", &DataMineComponent::dealTheMineTextData)));
}

// Draws in the column that setFrame leaves uncovered; parts laid out at full width would hide the
// line.
void DataMineComponent::drawRect(const cg::Rect&) {
    info_bar::drawRightEdge(frame().size, screen::color(eGetData, &tagEMBCLRCFG::Mine_SepLinecolor));
}
