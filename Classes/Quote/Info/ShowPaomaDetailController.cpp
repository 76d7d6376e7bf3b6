/*
 * Shows a list of titles beside the text of the chosen one. Selecting a row marks it, numbers the
 * request and starts a loader that fetches and decodes the text away from the main thread. The
 * answer is posted back to the main run loop with its row and number, and is shown only if both
 * still match the controller's state. The first selection is made when the screen appears.
 */
#include "Classes/Quote/Info/ShowPaomaDetailController.h"

#include <algorithm>

#include "Classes/Quote/Info/InfoBar.h"
#include "Classes/Quote/Info/InfoItemText.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"

std::string ShowPaomaDetailController::header(const MineInfo& item) {
    return info_text::timeText(item.time_ymd, item.theTime) + "\r";
}

// Titles and items are parallel lists: the same index in both describes one row. The views are
// created first, then framed, and the content controller is pushed last.
std::shared_ptr<ShowPaomaDetailController> ShowPaomaDetailController::make(std::vector<std::string> titles,
                                                                           std::vector<MineInfo> items, int32_t sctype,
                                                                           std::weak_ptr<EGetData> hub) {
    auto c = ui::make<ShowPaomaDetailController>();
    c->eGetData = hub;
    c->loader = InfoExchange::over(hub);
    c->titleArray = std::move(titles);
    c->textArray = std::move(items);
    c->navigationBar().barStyle = screen::colorSet(hub).nzxbarstyle;
    const cg::Rect screenRect = ui::Screen::main().bounds();
    // As in the frames below, nscreenheight is the shorter and nscreenwidth the longer side,
    // independent of the current orientation.
    c->nscreenheight = static_cast<float>(std::min(screenRect.size.width, screenRect.size.height));
    c->nscreenwidth = static_cast<float>(std::max(screenRect.size.width, screenRect.size.height));
    const double A = sctype == 2 ? c->nscreenwidth : c->nscreenheight;
    // The 64 points taken off are the y position of the frame passed to setViewFrame. On a 320 ×
    // 568 screen an sctype of 2 gives 568 × 256, any other value 320 × 504.
    const double B = (sctype == 2 ? c->nscreenheight : c->nscreenwidth) - 64;
    c->aView = ui::make<ui::ViewController>();
    c->aView->setTitle(kTitle);
    c->aView->view()->setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::F10_BAKCOLOR));
    const ui::Color listBack = screen::color(hub, &tagEMBCLRCFG::ZX_TABLEBackColor);
    c->tablebackview = ui::make<ui::View>();
    c->tablebackview->setBackgroundColor(listBack);
    c->tablefrontview = ui::make<ui::View>(cg::Rect(0, 0, kListWidth, 0));
    c->tablefrontview->setBackgroundColor(listBack);
    c->myTableView = ui::make<ui::TableView>();
    c->myTableView->dataSource = c;
    c->myTableView->setDelegate(c);
    c->myTableView->rowHeight = 40;
    c->myTableView->setBackgroundColor(listBack);
    c->myTableView->separatorColor = screen::color(hub, &tagEMBCLRCFG::ZX_SepLinecolor);
    c->myTableView->separatorInset = ui::EdgeInsets{0, 0, 0, 0};
    c->textView = ui::make<ui::TextView>();
    c->textView->editable = false;
    c->textView->setFont(ui::Font::systemFont(15));
    c->textView->setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::ZX_BackColor));
    c->textView->textColor = screen::color(hub, &tagEMBCLRCFG::ZX_TxtColor);
    c->tablebackview->addSubview(c->tablefrontview);
    c->tablebackview->addSubview(c->myTableView);
    c->aView->view()->addSubview(c->tablebackview);
    c->aView->view()->addSubview(c->textView);
    c->aView->navigationItem().rightBarButtonItem = info_bar::button(
        "close.png", "close_press.png", ns::Action::method(c, "cancelClick", &ShowPaomaDetailController::cancelClick));
    // All three views resized by setViewFrame must exist by now.
    c->setViewFrame(cg::Rect(0, 64, A, B));
    c->myTableView->reloadData();
    c->pushViewController(c->aView, false);
    return c;
}

// Keeps the list at its fixed width and gives the text the remaining width. Only the size of the
// rectangle is used; the positions come from the offset fields.
void ShowPaomaDetailController::setViewFrame(const cg::Rect& rect) {
    const double A = rect.size.width, B = rect.size.height;
    tablebackview->setFrame(cg::Rect(0, m_ntopoffset1, kListWidth, B));
    myTableView->setFrame(cg::Rect(0, m_ntopoffset3 - m_ntopoffset, kListWidth, B - m_ntopoffset4));
    // The list starts under the 64-point bar; the system's own inset for a bar keeps its first rows
    // in sight.
    myTableView->contentInset = ui::EdgeInsets{static_cast<double>(m_ntopoffset), 0, 0, 0};
    textView->setFrame(cg::Rect(kListWidth, m_ntopoffset5, A - kListWidth, B));
}

int ShowPaomaDetailController::numberOfRows(ui::TableView&, int) {
    // The shorter list decides, so a valid row can index both: five titles with four items show
    // four rows.
    return static_cast<int>(std::min(titleArray.size(), textArray.size()));
}

void ShowPaomaDetailController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    const int count = numberOfRows(*myTableView, 0);
    // With nothing to list, the text view is left as it is and no request starts.
    if (count == 0) return;
    textView->setText(kLoading);
    // A starting row outside the list falls back to the first one.
    if (showIndex < 0 || showIndex >= count) showIndex = 0;
    myTableView->reloadData();
    const ui::IndexPath path{0, showIndex};
    myTableView->selectRow(path, false, ui::TableView::ScrollPosition::Middle);
    // The handler is called directly so that the preselected row is marked and its text requested
    // just as after a tap.
    didSelectRow(*myTableView, path);
}

ui::TableViewCellRef ShowPaomaDetailController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto cell = info_bar::listCell(table, {"paomaIdenty", 40, "bg4.png", cg::Rect(10, 2, 245, 36), 15,
                                           screen::color(eGetData, &tagEMBCLRCFG::ZX_ListSelectTxtColor)});
    const bool inList = path.row >= 0 && path.row < numberOfRows(table, 0);
    // A negative row would wrap to a huge index here, so this value is used only where inList
    // holds.
    const auto row = static_cast<size_t>(path.row);
    const bool today = inList && textArray[row].time_ymd == info_text::today();
    // Today's items get their own text colour. The mark is taken from selectIndex, so a reused
    // cell shows the right state after scrolling.
    info_bar::showRow(*cell, inList ? titleArray[row] : "",
                      screen::color(eGetData, today ? &tagEMBCLRCFG::ZX_DrListTxtColor : &tagEMBCLRCFG::ZX_ListTxtColor),
                      path.row == selectIndex);
    return cell;
}

void ShowPaomaDetailController::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    auto hub = eGetData.lock();
    if (hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    // The old row is cleared before the new one is marked; in the other order, choosing the same
    // row again would leave it unmarked.
    if (selectIndex >= 0) info_bar::markRow(*myTableView, ui::IndexPath{0, selectIndex}, false);
    info_bar::markRow(*myTableView, path, true);
    selectIndex = path.row;
    // The row is already marked at this point, but without a hub or a valid item no text can be
    // requested.
    if (!hub || path.row < 0 || path.row >= numberOfRows(table, 0)) return;
    textView->setText(kLoading);
    const MineInfo& item = textArray[static_cast<size_t>(path.row)];
    const std::string file = info_text::location(hub->info_dir, item.time_ymd, item.infoURL.value_or(""));
    // Each request gets a new number, which makes answers to earlier ones recognisable as
    // outdated.
    const uint64_t request = ++m_request;
    const int32_t row = path.row;
    // The weak reference lets the screen be closed while the loader is still waiting for its
    // answer.
    std::weak_ptr<ShowPaomaDetailController> weak = std::static_pointer_cast<ShowPaomaDetailController>(shared_from_this());
    // The exchange function is copied into the work, so the loader thread never reaches into the
    // controller.
    loader.spawn("paoma-text", [weak, row, request, file, exchange = loader.exchange] {
        std::string text;
        const HqResultData data = exchange(EGetData::getInfoTextDataReq(0, 0, 30000, file), 4631);
        // A status below 1 leaves the text empty, which dealTheData shows as the no-data message.
        if (data.resultStat >= 1) {
            ns::Dictionary answer;
            EGetData::getInfoTextDataAns(data, answer);
            text = answer.objectForKey("INFOTEXT").stringValue();
        }
        // The controller and its views are touched only on the main thread, so the result is
        // posted there and the weak reference is locked only then.
        ns::RunLoop::main().post([weak, row, request, text = std::move(text)]() mutable {
            if (auto c = weak.lock()) c->dealTheData(row, request, std::move(text));
        });
    });
}

void ShowPaomaDetailController::dealTheData(int32_t row, uint64_t request, std::string text) {
    // The row alone would not do: if a row is chosen, left and chosen again, the first answer has
    // the right row but an old number. Dropping it keeps a late answer from overwriting the newer
    // state.
    if (request != m_request || row != selectIndex) return;
    if (text.empty()) {
        textView->setText(kNoData);
        return;
    }
    // The heading needs the item, so the row is checked again against the current lists; outside
    // them the text appears without a heading.
    const bool inList = row >= 0 && row < numberOfRows(*myTableView, 0);
    textView->setText((inList ? header(textArray[static_cast<size_t>(row)]) : std::string()) + text);
    // Returns to the beginning, as the view may still be scrolled down from the previous text.
    textView->scrollRangeToVisible(ns::Range{0, 1});
}

void ShowPaomaDetailController::cancelClick() {
    if (auto main = myDelegate.lock()) main->f10returnViewController();
}

void ShowPaomaDetailController::willAnimateRotation(ui::InterfaceOrientation to, double duration) {
    // The frame is computed from the fixed short and long sides and the target orientation, not
    // from the current bounds.
    setViewFrame(modalContentFrame(to, nscreenheight, nscreenwidth));
    if (auto main = myDelegate.lock()) main->willAnimateRotationToInterfaceOrientation1(to, duration);
}
