/*
 * Lists the trades of one security and opens the full list through the host on a double tap.
 * showTable replaces the ticks, reloads the table and scrolls to the last one; cellForRow then has
 * configureCell format each row. setcode, closep, dataPre and zsFlag steer that formatting, so
 * they should be set before showTable is called. A resize can trigger the same refresh, because
 * row heights depend on the host's screen state.
 */
#include "Classes/Quote/Single/DataTickComponent.h"

#include <algorithm>
#include <tuple>

#include "Classes/Model/GlobalVar.h"
#include "Classes/Quote/Single/QuoteText.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Label.h"

using quote::cellLabel;

std::shared_ptr<DataTickComponent> DataTickComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataTickComponent>(frame);
    v->build(std::move(hub));
    return v;
}

void DataTickComponent::build(std::weak_ptr<EGetData> hub) {
    eGetData = std::move(hub);
    std::tie(nscreenwidth, nscreenheight) = quote::screenSides();
    const double W = frame().size.width, H = frame().size.height;
    quote::openTablePanel(*this, eGetData, cg::Rect(3, 0, W - 6, H - 5));
    addSubview(myTableView);
}

void DataTickComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    const double W = frame.size.width, H = frame.size.height;
    // A frame can be set before build has created the table; then only the base view is resized.
    if (!myTableView) return;
    progressInd->setFrame(cg::Rect(W * 0.5, H * 0.5, 30, 30));
    myTableView->setFrame(cg::Rect(1, 1, W - 4, H - 2));
    setNeedsDisplay();
    auto host = myDelegate.lock();
    if (host && host->GetScreenType2() != 0) {
        auto self = std::static_pointer_cast<DataTickComponent>(shared_from_this());
        // A one-shot timer with no delay puts the refresh in a later run loop pass, so the table
        // is not reloaded and scrolled from inside the resize.
        ns::RunLoop::main().scheduledTimer(0, ns::Action::method(self, "refreshpage1", &DataTickComponent::refreshpage1),
                                           false);
    }
}

void DataTickComponent::showTable(std::vector<TickInfo> ticks) {
    m_tickData = std::move(ticks);
    // Must be set before the refresh, since configureCell leaves rows without text while it is
    // false.
    showFlag = true;
    refreshpage1();
}

void DataTickComponent::refreshpage1() {
    myTableView->reloadData();
    // An empty list would give row -1. With 50 ticks the target is row 49, brought to the bottom
    // edge without animation.
    if (!m_tickData.empty())
        myTableView->scrollToRow(ui::IndexPath{0, static_cast<int>(m_tickData.size()) - 1},
                                 ui::TableView::ScrollPosition::Bottom, false);
}

std::string DataTickComponent::getTimeFromMinute(int32_t minute) { return quote::tickTime(minute); }

int DataTickComponent::numberOfRows(ui::TableView&, int) { return static_cast<int>(m_tickData.size()); }

// The height is 24 only when a host exists, its GetPaomaShowflag2 is false and its screen type is
// not 0; otherwise it is 23.
std::optional<double> DataTickComponent::heightForRow(ui::TableView&, const ui::IndexPath&) {
    auto host = myDelegate.lock();
    if (!host || host->GetPaomaShowflag2()) return 23;
    return host->GetScreenType2() != 0 ? 24 : 23;
}

ui::TableViewCellRef DataTickComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    // One identifier serves all markets, so a recycled cell may carry another layout.
    // configureCell therefore sets frames and colours again on each use and does not rely on the
    // values given here.
    auto cell = table.dequeueReusableCell("TickData");
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "TickData");
        const ui::Color volume = quote::color(eGetData, &tagEMBCLRCFG::HQ_VOLCOLOR);
        quote::addCellLabels(*cell, {{1, cg::Rect(3, 2, 60, 19), ui::TextAlignment::Left,
                                      quote::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR)},
                                     {2, cg::Rect(51, 2, 80, 19), ui::TextAlignment::Center, std::nullopt},
                                     {3, cg::Rect(116, 2, zsFlag ? 76 : 60, 19), ui::TextAlignment::Right, volume},
                                     {4, cg::Rect(170, 2, 16, 21), ui::TextAlignment::Right, volume}});
    }
    cell->selectionStyle = 0;
    cell->setBackgroundColor(ui::Color::clear());
    if (path.row < static_cast<int>(m_tickData.size())) configureCell(*cell, m_tickData[static_cast<size_t>(path.row)]);
    return cell;
}

void DataTickComponent::configureCell(ui::TableViewCell& cell, const TickInfo& t) {
    if (!showFlag) return;
    cellLabel(cell, 1)->setText(getTimeFromMinute(t.minute));
    // For setcode above 1 the tick price arrives in thousandths, so 12500 becomes 12.5. It must be
    // scaled before the comparison with closep and before formatting.
    const float p = setcode > 1 ? t.nowPrice / 1000 : t.nowPrice;
    ui::Label* price = cellLabel(cell, 2);
    price->setTextColor(quote::trendColor(eGetData, p, closep));
    // A decimal count outside 0-3 takes three decimals, as the panel's prices do (DECISIONS B31).
    price->setText(quote::price(p, dataPre));

    const int16_t type = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(setcode));
    ui::Label* vol = cellLabel(cell, 3);
    vol->setTextColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_VOLCOLOR));
    // The width depends on what label 4 needs: an index hides it and gives the volume the space,
    // while type 102 narrows the volume to leave room for a longer description.
    vol->setFrame(zsFlag ? cg::Rect(122, 1, 70, 22) : type == 102 ? cg::Rect(121, 1, 35, 22) : cg::Rect(126, 1, 50, 22));
    vol->setText(quote::tickVolume(t.nowVol, type, zsFlag));
    // Large trades stand out from 500 upwards, for stocks of type 100 only. The normal colour is
    // set first, so a recycled cell loses this one.
    if (type == 100 && !zsFlag && t.nowVol >= 500) vol->setTextColor(kLargeTrade);

    ui::Label* mark = cellLabel(cell, 4);
    if (zsFlag) {
        mark->setAlpha(0);
        return;
    }
    mark->setAlpha(1);
    // Directions other than 0 and 1 set no text further down, so the old mark of a recycled cell
    // has to be cleared here.
    mark->setText("");
    if (type == 102) {
        mark->setFrame(cg::Rect(154, 1, 38, 22));
        const int32_t f = t.inOutFlag;
        // The flag's range picks the colour: 12000 gives Down, -12000 gives Level, and anything
        // between the two limits, such as 0, gives Up.
        mark->setTextColor(quote::trendColor(eGetData, f >= 10000    ? quote::Trend::Down
                                                       : f <= -10000 ? quote::Trend::Level
                                                                     : quote::Trend::Up));
        mark->setText(GlobalVar::GetQHTickDescription(t, setcode));
        return;
    }
    mark->setFrame(cg::Rect(174, 1, 18, 22));
    // For setcode 0 and 1 the flag is the direction itself. Otherwise it is the signed second
    // byte: 0x0100 gives 1 and an "S", 0xFF00 gives -1 and no mark.
    const int32_t d = setcode < 2 ? t.inOutFlag : static_cast<int8_t>((t.inOutFlag >> 8) & 0xFF);
    if (d == 0) {
        mark->setText("B");
        mark->setTextColor(quote::trendColor(eGetData, quote::Trend::Up));
    } else if (d == 1) {
        mark->setText("S");
        mark->setTextColor(quote::trendColor(eGetData, quote::Trend::Down));
    }
}

// Tells single from double taps by counting selections. The first one starts a timer that resets
// the count; a second one before it fires counts as a double tap, whichever row it hits.
void DataTickComponent::didSelectRow(ui::TableView&, const ui::IndexPath&) {
    auto self = std::static_pointer_cast<DataTickComponent>(shared_from_this());
    if (tapCount++ == 0) {
        ns::RunLoop::main().performAfter(kDoubleTapSeconds,
                                         ns::Action::method(self, "singleTap", &DataTickComponent::singleTap));
    } else {
        // Without this, the pending reset could fire during a later pair of taps and split it into
        // two single ones.
        ns::RunLoop::main().cancelPerforms(this, "singleTap", ns::Value());
        doubleTap();
    }
}

// A single tap has no action of its own; it just closes the time window.
void DataTickComponent::singleTap() { tapCount = 0; }

void DataTickComponent::doubleTap() {
    if (auto host = myDelegate.lock()) host->showFullTick();
    tapCount = 0;
}

void DataTickComponent::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    auto hub = eGetData.lock();
    if (hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    ui::View::touchesBegan(touches, event);
}

// Double taps delivered to the view itself are recognised by the touch's own count, independently
// of the tapCount member used for rows.
void DataTickComponent::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    if (!touches.empty() && touches.front()->tapCount() == 2)
        if (auto host = myDelegate.lock()) host->showFullTick();
    ui::View::touchesEnded(touches, event);
}

void DataTickComponent::drawRect(const cg::Rect&) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    ctx->setShouldAntialias(false);
    ctx->setStrokeColor(quote::color(eGetData, &tagEMBCLRCFG::HQ_AXISCOLOR).cgColor());
    ctx->setFillColor(backgroundColor().cgColor());
    ctx->setLineWidth(0.6);
    const double x0 = (nscreenwidth == 1366 || nscreenheight == 1366) ? 1 : 0;
    // After setFrame the table starts at y 1, so its height plus 1 is its lower edge: a view
    // height of 300 gives a table of 298 and a bottom line at 299.
    const double h = myTableView->frame().size.height + 1;
    ctx->beginPath();
    ctx->moveTo(x0, 1);
    ctx->addLineTo(197, 1);
    ctx->addLineTo(197, h);
    ctx->addLineTo(x0, h);
    ctx->addLineTo(x0, 1);
    ctx->strokePath();
}
