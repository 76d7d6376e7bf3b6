/*
 * Shows a list of titles beside a text view and loads the text of the title that is tapped. The
 * titles and the loaded text live in the hub, which is held weakly, so an absent hub gives an
 * empty list and no request. A tap marks the row, empties the hub's text and queues a request; the
 * answer comes back to dealTheF10, which shows what the hub then holds. A counter ties each answer
 * to its tap, and selectIndex keeps the marked row right as cells are reused.
 */
#include "Classes/Quote/Info/DataF10Component.h"

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

// Building is a second step because build() calls shared_from_this, which works only once a
// shared_ptr owns the view.
std::shared_ptr<DataF10Component> DataF10Component::make(const cg::Rect& frame, int32_t tableWidth, int32_t type,
                                                          std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataF10Component>(frame);
    v->build(tableWidth, type, std::move(hub));
    return v;
}

void DataF10Component::build(int32_t tableWidth, int32_t type, std::weak_ptr<EGetData> hub) {
    eGetData = std::move(hub);
    auto self = std::static_pointer_cast<DataF10Component>(shared_from_this());
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::F10_BAKCOLOR));
    showType = type;
    theWidth = tableWidth;
    const double W = frame().size.width, H = frame().size.height;
    progressInd = ui::make<ui::ActivityIndicatorView>();
    progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    addSubview(progressInd);
    myTableView = ui::make<ui::TableView>();
    myTableView->dataSource = self;
    myTableView->setDelegate(self);
    // In UIKit an empty footer view keeps a plain table from drawing separator lines below its
    // last row.
    myTableView->setTableFooterView(ui::make<ui::View>());
    myTableView->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_TABLEBackColor));
    myTableView->separatorColor = screen::color(eGetData, &tagEMBCLRCFG::ZX_SepLinecolor);
    textView = ui::make<ui::TextView>();
    textView->editable = false;
    textView->setFont(ui::Font::systemFont(16));
    textView->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_BackColor));
    textView->textColor = screen::color(eGetData, &tagEMBCLRCFG::ZX_TxtColor);
    // Needs both views, showType and theWidth, so it comes after all of them are set.
    layoutParts(W, H);
    addSubview(myTableView);
    addSubview(textView);
}

// Places the list on the left and the text in the remaining width. For W 320, H 400 and a list
// width of 100, type 0 leaves a one-point edge: list (1, 1, 99, 398), text (100, 1, 220, 398).
// Other types fill the height: list (0, 0, 100, 400), text (100, 0, 220, 400).
void DataF10Component::layoutParts(double W, double H) {
    const double L = theWidth;
    if (showType == 0) {
        myTableView->setFrame(cg::Rect(1, 1, L - 1, H - 2));
        textView->setFrame(cg::Rect(L, 1, W - L, H - 2));
    } else {
        myTableView->setFrame(cg::Rect(0, 0, L, H));
        textView->setFrame(cg::Rect(L, 0, W - L, H));
    }
    // Reads the frame just set, so it must stay after the branches. The scroll area is three times
    // the visible height, 1194 for a height of 398.
    textView->setContentSize(cg::Size{textView->frame().size.width, 3 * textView->frame().size.height});
}

void DataF10Component::setFrame(const cg::Rect& frame) {
    // The frame can be set before build() has made the views, hence the check. The parts are laid
    // out from the new frame passed in, as the view's own frame is updated only afterwards.
    if (myTableView) layoutParts(frame.size.width, frame.size.height);
    ui::View::setFrame(frame);
}

int DataF10Component::numberOfRows(ui::TableView&, int) {
    auto hub = eGetData.lock();
    return hub ? static_cast<int>(hub->f10title_data.size()) : 0;
}

ui::TableViewCellRef DataF10Component::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = table.dequeueReusableCell("F10Identify");
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "F10Identify");
        // Style 0 is UIKit's "none": the built-in selection look is off, and the highlighted
        // background image and label colour show the choice instead.
        cell->selectionStyle = 0;
        cell->setBackgroundColor(ui::Color::clear());
        auto mark = ui::make<ui::ImageView>(cg::Rect(0, 0, theWidth, 40));
        mark->setTag(3);
        mark->setHighlightedImage(QorNSExtendedData::QorimageNamed("bg4.png"));
        cell->backgroundView = mark;
        auto label = ui::make<ui::Label>(cg::Rect(10, 2, 288, 36));
        label->setTag(1);
        label->setFont(ui::Font::systemFont(16));
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_ListTxtColor));
        label->setHighlightedTextColor(screen::color(eGetData, &tagEMBCLRCFG::ZX_ListSelectTxtColor));
        cell->contentView()->addSubview(label);
    }
    auto* label = static_cast<ui::Label*>(cell->contentView()->viewWithTag(1));
    // Set on every call, since a reused cell still carries the highlight of the row it showed
    // before.
    const bool chosen = path.row == selectIndex;
    label->setHighlighted(chosen);
    static_cast<ui::ImageView*>(cell->backgroundView.get())->setHighlighted(chosen);
    if (showFlag) {
        auto hub = eGetData.lock();
        // The list may have shrunk since the table asked for its row count, so a row past the end
        // gets an empty title.
        const bool inList = hub && path.row < static_cast<int>(hub->f10title_data.size());
        label->setText(inList ? hub->f10title_data[static_cast<size_t>(path.row)].sTitle.value_or("") : "");
    }
    return cell;
}

// A row without a cell on screen is skipped; cellForRow paints it from selectIndex when it scrolls
// into view.
void DataF10Component::markRow(int row, bool on) {
    auto cell = myTableView->cellForRow(ui::IndexPath{0, row});
    if (!cell) return;
    cell->setHighlighted(on, false);
    static_cast<ui::ImageView*>(cell->backgroundView.get())->setHighlighted(on);
    static_cast<ui::Label*>(cell->contentView()->viewWithTag(1))->setHighlighted(on);
}

void DataF10Component::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    auto hub = eGetData.lock();
    if (!hub) return;
    if (hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    // The old row is unmarked while selectIndex still names it. Tapping the same row again clears
    // and then sets the mark, so it stays marked and its text is loaded anew.
    if (selectIndex >= 0) markRow(selectIndex, false);
    markRow(path.row, true);
    selectIndex = path.row;
    textView->setText(kLoading);
    if (path.row < 0 || path.row >= static_cast<int>(hub->f10title_data.size())) return;
    const F10Title_Unit& title = hub->f10title_data[static_cast<size_t>(path.row)];
    const auto market = static_cast<int16_t>(setcode);
    auto self = std::static_pointer_cast<DataF10Component>(shared_from_this());
    // Each tap takes a new number and the callback keeps its own copy. If title A got 1 and title
    // B then got 2, a late answer for A finds 1 against 2 and is ignored.
    const uint32_t generation = ++m_generation;
    // The hub keeps its text when an exchange fails; emptied now, a failure shows "暂无数据" rather
    // than the previous title's text.
    hub->f10Txt_data.reset();
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 4, 4612, hub->getTargetFromSetcode(market), 3005,
        EGetData::getF10TxtReq(gpcode.value_or(""), market, 0, title.sFilePath.value_or(""), title.nOffset,
                               title.nLength),
        ns::Action(self, "dealTheF10",
                   [raw = self.get(), generation](const ns::Value& v) {
                       if (generation == raw->m_generation) raw->dealTheF10(v);
                   })));
}

// The answer gives only the status; the text is read from the hub. A RESULTSTAT below 1 means
// failure, while an answer without that key counts as a success and relies on the hub's text.
void DataF10Component::dealTheF10(const ns::Value& answer) {
    auto hub = eGetData.lock();
    const auto d = answer.dictionary();
    const bool failed = d && d->contains("RESULTSTAT") && d->objectForKey("RESULTSTAT").intValue() < 1;
    std::string text = !failed && hub ? hub->f10Txt_data.value_or("") : "";
    // The literal "(null)" counts as no text, so it is never shown to the user.
    if (text.empty() || text == "(null)") text = kNoData;
    textView->setText(std::move(text));
    textView->setContentSize(cg::Size{textView->frame().size.width, 3 * textView->frame().size.height});
    // Returns to the top, as the view may still be scrolled down from the previous title.
    textView->scrollRangeToVisible(ns::Range{0, 1});
}
