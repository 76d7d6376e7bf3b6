/*
 * Shows a sortable, paged list of sectors and passes a chosen sector on to its delegates. Tab
 * taps, title taps and page moves edit m_nreqid or gridInfo and then call GetZhbk, which sets the
 * busy flag and leaves the sending to GetZhbk1 on a later run-loop turn. ProcessZhbk clears the
 * flag, refills the grid and hands over the first row. The views are created in make, so the other
 * methods rely on it having run; make sends no request, and the owner has to start the first one.
 */
#include "Classes/Quote/Lists/DataBkComponent.h"

#include <algorithm>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Lists/QuoteFailure.h"
#include "Classes/Tools/GridViews.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Font.h"

// ---- CheckView ----

std::shared_ptr<CheckView> CheckView::make(const cg::Rect& frame, const std::string& title, bool selected,
                                           int32_t index, int32_t reqid, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<CheckView>(frame);
    v->setBackgroundColor(ui::Color::clear());
    v->bSelected = selected;
    v->eGetData = std::move(hub);
    v->m_nindex = index;
    v->m_nreqid = reqid;
    v->checkLabel = ui::make<ui::Label>(cg::Rect(11, 0, frame.width() - 11, frame.height()));
    v->checkLabel->setTag(10);
    v->checkLabel->setBackgroundColor(ui::Color::clear());
    v->checkLabel->setTextAlignment(ui::TextAlignment::Left);
    v->checkLabel->setFont(ui::Font::boldSystemFont(15));
    v->checkLabel->setText(title);
    v->addSubview(v->checkLabel);
    // Comes last because setCheck uses both the label and the hub set above.
    v->setCheck(selected);
    return v;
}

void CheckView::setCheck(bool on) {
    bSelected = on;
    checkLabel->setTextColor(screen::color(eGetData, on ? &tagEMBCLRCFG::Grid_Up_Color : &tagEMBCLRCFG::Grid_Level_Color));
}

void CheckView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // The frame may be set before make has created the label.
    if (checkLabel) checkLabel->setFrame(cg::Rect(11, 0, frame.width() - 11, frame.height()));
}

void CheckView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    ui::View::touchesEnded(touches, event);
    // Only the flag changes here; the colour follows when the delegate's OnClick calls setCheck on
    // every tab. The delegate is told even if the tab was already chosen, so tapping the lit tab
    // asks for its list again.
    if (!bSelected) bSelected = true;
    if (auto d = delegate.lock()) d->OnClick(m_nindex, m_nreqid);
}

void CheckView::UpdateInfo(int32_t reqid, const std::string& title) {
    // An unchanged code stops here, so it neither changes the title nor starts a request.
    if (reqid == m_nreqid) return;
    m_nreqid = reqid;
    checkLabel->setText(title);
    if (auto d = delegate.lock()) d->OnClick(m_nindex, m_nreqid);
}

int32_t CheckView::GetTotalSize() const {
    // The 11 is the label's left inset, and the cast drops any fraction of a point.
    return static_cast<int32_t>(ui::sizeWithFont(checkLabel->text(), ui::Font::systemFont(18)).width + 11);
}

// ---- DataBkComponent ----

std::optional<int32_t> DataBkComponent::sectorCode(const std::string& code) {
    // With three characters or fewer there is nothing left to parse. "880301" skips "880" and
    // gives 20000 + 301 = 20301; a tail that does not start with a number counts as 0 and gives
    // 20000.
    if (code.size() <= 3) return std::nullopt;
    return kSectorBase + std::atoi(code.c_str() + 3);
}

std::shared_ptr<DataBkComponent> DataBkComponent::make(const cg::Rect& frame, std::shared_ptr<EGetData> hub) {
    auto self = ui::make<DataBkComponent>(frame);
    DataBkComponent& s = *self;
    s.eGetData = hub;
    const double W = frame.width(), H = frame.height();
    auto c = [&](_COLORREF tagEMBCLRCFG::*entry) { return screen::color(hub.get(), entry); };
    s.setBackgroundColor(c(&tagEMBCLRCFG::GridBackColor));
    s.setClipsToBounds(true);

    s.progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    s.progressInd->setFrame(cg::Rect(W / 2, H / 2, 20, 20));
    s.progressInd->setTag(kSpinnerTag);
    s.backview = ui::make<ui::ImageView>(cg::Rect(0, 4, W, 30));
    s.backview->setBackgroundColor(c(&tagEMBCLRCFG::GridBackColor));
    // Whole-point width for five equal tabs: W = 320 gives 275 / 5 = 55, so they start at 4, 59,
    // 114 and so on. The two-argument setFrame later replaces this with widths taken from the
    // titles.
    const double u = static_cast<int32_t>((W - 45) / 5);
    auto delegate = std::shared_ptr<CheckViewDelegate>(self, self.get());
    for (size_t i = 0; i < kTabs.size(); ++i) {
        s.tabs[i] = CheckView::make(cg::Rect(4 + static_cast<double>(i) * u, 3, u, 30), std::string(kTabs[i].title),
                                    i == 0, static_cast<int32_t>(i), kTabs[i].code, hub);
        s.tabs[i]->delegate = delegate;
    }
    s.setBtn = ui::Button::withType(ui::Button::Type::Custom);
    s.setBtn->setTag(kSetButtonTag);
    s.setBtn->setBackgroundImage(QorNSExtendedData::QorimageNamed("cell5.png"), ui::StateHighlighted);
    s.setBtn->setTitle("设置");
    s.setBtn->titleLabel()->setFont(ui::Font::boldSystemFont(15));
    s.setBtn->setTitleColor(c(&tagEMBCLRCFG::Grid_Level_Color));
    // Weak, because the button belongs to this view and a strong capture in its action would keep
    // the view alive.
    std::weak_ptr<DataBkComponent> weak = self;
    s.setBtn->addTarget(ns::Action("OnSelXfhy", [weak](const ns::Value&) {
                            if (auto me = weak.lock()) me->OnSelXfhy();
                        }),
                        ui::TouchUpInside);

    s.ds = std::make_shared<DataGridComponentDataSource>();
    // Titles and widths are added in kColumns order; placeArrow depends on this, using one index
    // for a column's type and its width.
    for (const Column& col : kColumns) {
        s.ds->titles.emplace_back(col.title);
        s.ds->columnWidth.push_back(std::to_string(col.width));
    }
    s.grid = DataGridComponent::make(cg::Rect(4, 34, W - 5, H - 35), s.ds, 0, hub);
    s.grid->theDelegate = std::shared_ptr<DataGridComponentDelegate>(self, self.get());
    s.sortLabel = ui::make<ui::Label>(cg::Rect());
    s.sortLabel->setBackgroundColor(c(&tagEMBCLRCFG::GridTitleBackColor));

    s.viewheight = static_cast<int32_t>(H - 35);
    s.viewwidth = static_cast<int32_t>(W - 5);
    // Counts 40 points per row, so H = 435 asks for 400 / 40 = 10 rows.
    s.gridInfo.wantnum = s.viewheight / 40;
    s.gridInfo.startxh = 0;
    s.gridInfo.coltype = 14;
    s.gridInfo.sorttype = 0;
    // Column 0 has type 14, the one just set, so the order moves from 0 to 1 and the arrow shows
    // "↓". This must follow the creation of the grid and sortLabel, which placeArrow uses.
    s.GridView2(0);

    // Order of adding is order of stacking: the bar and tabs lie over the grid, and the spinner
    // lies under it until startanimate raises it.
    s.addSubview(s.progressInd);
    s.addSubview(s.grid);
    s.addSubview(s.backview);
    for (const auto& t : s.tabs) s.addSubview(t);
    s.addSubview(s.setBtn);
    return self;
}

void DataBkComponent::setFrame(const cg::Rect& frame, int32_t type) {
    ui::View::setFrame(frame);
    m_rect = frame;
    screenType = type;
    const double W = frame.width(), H = frame.height();
    progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    viewheight = static_cast<int32_t>(H - 16);
    viewwidth = static_cast<int32_t>(W - 5);
    // Only the page size is updated here; GetZhbk2 is what asks for the extra rows.
    gridInfo.wantnum = viewheight / 40;
    // The grid starts under the 31-point tab bar, so its title row is never covered; the page
    // size still counts from 16 points down, which the rows below the titles hold.
    grid->setFrame(cg::Rect(4, 31, viewwidth, H - 31), false, 0);
    double x = 0;
    // Each tab takes the width of its own title, so a renamed industry tab moves those after it at
    // the next layout.
    for (const auto& t : tabs) {
        const double w = t->GetTotalSize();
        t->setFrame(cg::Rect(x, 0, w, 31));
        x += w;
    }
    setBtn->setFrame(cg::Rect(W - 55, 0, 40, 31));
    backview->setFrame(cg::Rect(0, 0, W - 2, 31));
    setNeedsDisplay();
}

void DataBkComponent::drawRect(const cg::Rect&) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    // The separator runs one point inside the right edge, with antialiasing off so that it is not
    // blurred over two pixels.
    const double x = bounds().width() - 1;
    ctx->setShouldAntialias(false);
    ctx->setStrokeColor(screen::color(eGetData, &tagEMBCLRCFG::SORT_SEPLINECOLOR).cgColor());
    ctx->setLineWidth(1);
    ctx->moveTo(x, 0);
    ctx->addLineTo(x, bounds().height());
    ctx->strokePath();
}

// ---- requests ----

void DataBkComponent::GetZhbk() {
    if (!IsCanQueryOther()) return;
    startanimate();
    std::weak_ptr<DataBkComponent> weak = std::static_pointer_cast<DataBkComponent>(shared_from_this());
    // The zero delay lets the current event finish first, and GetZhbk1 then reads the fields as
    // they stand at that time. The busy flag is already set, so a second call in between does not
    // queue another request.
    ns::RunLoop::main().scheduledTimer(0, ns::Action("GetZhbk1", [weak](const ns::Value&) {
                                           if (auto self = weak.lock()) self->GetZhbk1();
                                       }),
                                       false);
}

void DataBkComponent::GetZhbk2() {
    // Compares the rows last asked for with those that fit now: after asking for 10, a height of
    // 496 holds 480 / 40 = 12 and asks again, while a smaller height sends nothing.
    if (nlastwantnum < static_cast<int32_t>(frame().height() - 16) / 40) GetZhbk();
}

void DataBkComponent::GetZhbk1() {
    nlastwantnum = gridInfo.wantnum;
    auto hub = eGetData.lock();
    if (!hub) {
        // Without a hub no answer will come, so the busy flag must be cleared here or GetZhbk
        // would refuse every later call.
        stopanimate();
        return;
    }
    auto body = EGetData::getMultiCurrStockDataReqEx(
        static_cast<int16_t>(m_nreqid), static_cast<int16_t>(gridInfo.coltype), static_cast<int16_t>(gridInfo.startxh),
        static_cast<int16_t>(gridInfo.wantnum), static_cast<int16_t>(gridInfo.sorttype));
    auto self = std::static_pointer_cast<DataBkComponent>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, kListId, 4604, 0, 3005, std::move(body),
        ns::Action::method(self, "ProcessZhbk:", &DataBkComponent::ProcessZhbk)));
}

void DataBkComponent::startanimate() {
    // The spinner is put back if it was removed, then centred by half its 30-point size. Flag and
    // spinner change together, so each start needs a matching stopanimate.
    if (progressInd->superview() != this) addSubview(progressInd);
    progressInd->setFrame(cg::Rect(frame().width() / 2 - 15, frame().height() / 2 - 15, 30, 30));
    bringSubviewToFront(progressInd.get());
    m_bbusy = true;
    progressInd->startAnimating();
}

void DataBkComponent::stopanimate() {
    progressInd->stopAnimating();
    m_bbusy = false;
}

void DataBkComponent::ProcessZhbk(const ns::Value& answer) {
    // Runs before any early return, so a failed or empty answer still allows the next request.
    stopanimate();
    const ns::DictRef d = answer.dictionary();
    // An answer without a dictionary counts as status -1; a status below 1 is reported and the
    // previous rows stay.
    const int32_t status = d ? d->objectForKey("RESULTSTAT").intValue() : -1;
    if (status < 1) {
        reportQuoteFailure(eGetData, status);
        return;
    }
    ds->takeRows(*d);
    const int32_t total = d->objectForKey("TOTALNUM").intValue();
    // Avoids dividing by zero when the view is too low for a single row. Otherwise the page count
    // is rounded up: 95 sectors at 10 per page give 9, and as 90 < 95 it becomes 10.
    if (gridInfo.wantnum == 0) {
        nmaxpage = 1;
    } else {
        nmaxpage = static_cast<int16_t>(total / gridInfo.wantnum);
        if (nmaxpage * gridInfo.wantnum < total) ++nmaxpage;
    }
    if (ds->data.empty()) return;
    grid->clearLabel();
    // Row 0 is marked as selected to match the sector handed over below.
    grid->selectedIndex = 0;
    grid->fillData2();
    const SinHqInfo& first = *ds->data[0];
    oneClick2(EGetData::trim(first.gpcode), first.setcode, first.gpname.value_or(""));
}

// ---- row hand-over ----

void DataBkComponent::handOver(const std::string& gpcode, const std::string& gpname, bool tapped) {
    // A code too short for a sector number stops both notices, so the displayed name cannot change
    // without the sector. Otherwise the name goes out before the sector, and either delegate may
    // be absent.
    const std::optional<int32_t> code = sectorCode(gpcode);
    if (!code) return;
    if (auto d = nameDelegate.lock()) d->setStockName(gpname);
    if (auto d = mydelegate.lock()) tapped ? d->OnBkClick(*code, gpname) : d->OnBkClick2(*code, gpname);
}

void DataBkComponent::oneClick(const std::string& gpcode, int32_t, const std::string& gpname) {
    handOver(gpcode, gpname, true);
}

void DataBkComponent::oneClick2(const std::string& gpcode, int32_t, const std::string& gpname) {
    handOver(gpcode, gpname, false);
}

// ---- tabs and classification ----

void DataBkComponent::OnClick(int32_t index, int32_t reqid) {
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    m_nselindex = index;
    m_nreqid = reqid;
    for (size_t i = 0; i < tabs.size(); ++i) tabs[i]->setCheck(static_cast<int32_t>(i) == index);
    // The old offset belonged to another list, so the new one starts at its first row; the sort
    // column and order are kept.
    gridInfo.startxh = 0;
    GetZhbk();
}

// Tab 1 is the industry tab. A new code comes back through OnClick, which also selects that tab
// and asks for its list.
void DataBkComponent::SetXfhyInfo(int32_t code, const std::string& name) { tabs[1]->UpdateInfo(code, name); }

void DataBkComponent::OnSelXfhy() {
    // Starts from the classification in use, so confirming without moving the picker changes
    // nothing in OnActionOk.
    nselectindex = m_nqorhyindex;
    if (auto host = mactiondelegate.lock())
        host->popupActionSheet(300, 300, std::static_pointer_cast<DataBkComponent>(shared_from_this()), setBtn,
                               "请选择行业类型", m_nqorhyindex, 1, 0, ns::Date(), 2);
}

std::string DataBkComponent::titleForRow(ui::PickerView&, int row, int) {
    return row >= 0 && row < static_cast<int>(kClassifications.size()) ? std::string(kClassifications[row].choice) : "";
}

void DataBkComponent::didSelectRow(ui::PickerView&, int row, int) {
    // Just a pending choice; m_nqorhyindex changes only when OnActionOk accepts it.
    if (row >= 0) nselectindex = row;
}

void DataBkComponent::OnActionOk(int32_t) {
    // An unchanged or out-of-range row is ignored. Picking row 2 sends code 10003 and retitles the
    // industry tab "申万行业".
    if (nselectindex == m_nqorhyindex || nselectindex >= static_cast<int32_t>(kClassifications.size())) return;
    m_nqorhyindex = nselectindex;
    const Classification& c = kClassifications[static_cast<size_t>(m_nqorhyindex)];
    SetXfhyInfo(c.code, std::string(c.title));
}

// ---- titles and pages ----

void DataBkComponent::placeArrow(int16_t column, bool moveTitle) {
    sortLabel->removeFromSuperview();
    // Columns count from -1, the fixed name column, so column + 1 indexes the twelve entries of
    // kColumns. Column 1 has type 6: coming from type 14 the order resets to 0 and becomes 1
    // ("↓"), and a second tap makes it 2 ("↑"). Only a change of type returns to the first row.
    if (column >= -1 && column <= 10) {
        const int32_t type = kColumns[static_cast<size_t>(column + 1)].coltype;
        if (type != gridInfo.coltype) {
            gridInfo.sorttype = 0;
            gridInfo.startxh = 0;
        }
        gridInfo.coltype = type;
    }
    gridInfo.sorttype = gridInfo.sorttype == 2 ? 1 : gridInfo.sorttype == 1 ? 2 : 1;
    sortLabel->setText(gridInfo.sorttype == 2 ? "↑" : "↓");
    sortLabel->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::GridTitleArrowColor));
    if (column == -1) {
        double x = 0;
        // In the name column the arrow goes right after the measured title text, or at 0 if no
        // title label is found.
        if (ui::View* title = grid->vTopLeft->viewWithTag(DataGridComponent::kTitleTag))
            if (auto* cell = dynamic_cast<customlabel*>(title); cell && cell->textLabel)
                x = ui::sizeWithFont(cell->textLabel->text(), ui::Font::boldSystemFont(15)).width;
        sortLabel->setFrame(cg::Rect(x, 8, 12, 37));
        grid->vTopLeft->addSubview(sortLabel);
        return;
    }
    const size_t entries = ds->columnWidth.size();
    double x = 0;
    if (entries > 1) {
        // Adds the widths up to the sorted column, leaving out entry 0 because the name column has
        // its own header view. Column 1 gives 72 + 72 = 144, so the 12-point arrow starts at 132
        // and ends on the column's right edge. The clamp keeps the index within the widths.
        const size_t last = std::min(static_cast<size_t>(std::max<int16_t>(column, 0)) + 1, entries - 1);
        for (size_t c = 1; c <= last; ++c) x += model::intValue(ds->columnWidth[c]);
        if (moveTitle && static_cast<size_t>(column) + 1 <= entries - 1) grid->automovetitle(column + 1);
    }
    sortLabel->setFrame(cg::Rect(x - 12, 8, 12, 37));
    grid->vTopRight->addSubview(sortLabel);
}

void DataBkComponent::GridView(DataGridComponent&, int16_t column) {
    // The column and order must be settled before GetZhbk, as the request is built from them.
    placeArrow(column, false);
    GetZhbk();
}

// Sets column, order and arrow without asking for a list, which lets make use it during setup.
void DataBkComponent::GridView2(int16_t column) { placeArrow(column, true); }

void DataBkComponent::pageUp() {
    if (grid_paging::back(gridInfo)) GetZhbk();
}

void DataBkComponent::pageDown() {
    // nmaxpage comes from the last successful answer and is 0 until there has been one.
    if (grid_paging::on(gridInfo, nmaxpage)) GetZhbk();
}
