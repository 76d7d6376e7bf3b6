// The visible half of the K-line chart: construction, pane rectangles, buttons and labels, the
// drawing pass (frames, dashed grid, then the computations, axis texts, caption and price marks).
#include "Classes/Chart/Views/DataFxtComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "Classes/Chart/Views/DataZbSettingView.h"
#include "Classes/Chart/Views/ShowHisZstViewController.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Graphics.h"

namespace {

ui::Font rowFont() { return ui::Font::systemFont(ui::Font::systemFontSize()); }

// The label starts with an empty frame and needs a later step to place it. Labels added later lie
// above earlier ones.
std::shared_ptr<ui::Label> makeLabel(ui::View& parent, const std::string& text, const ui::Color& colour,
                                     ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto l = ui::make<ui::Label>(cg::Rect(0, 0, 0, 0));
    l->setFont(rowFont());
    l->setBackgroundColor(ui::Color::clear());
    l->setText(text);
    l->setTextColor(colour);
    l->setTextAlignment(alignment);
    parent.addSubview(l);
    return l;
}

}  // namespace

// Stores sizes and colours but builds no subviews: self() needs an owning shared_ptr, which does
// not exist during construction. Until setup() runs, drawView is null, and setFrame relies on
// that.
DataFxtComponent::DataFxtComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub, float t, float d, float b,
                                   float tf, float bf, bool withSettings)
    : ui::View(frame), titleHeight(t), dateHeight(d), btnHeight(b), titleFont(tf), btnFont(bf), zbFlag(withSettings),
      eGetData(std::move(hub)) {
    setMultipleTouchEnabled(true);
    setClipsToBounds(true);
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::HQ_BACKCOLOR));
}

DataFxtComponent::~DataFxtComponent() = default;

std::shared_ptr<DataFxtComponent> DataFxtComponent::self() {
    return std::static_pointer_cast<DataFxtComponent>(shared_from_this());
}

std::shared_ptr<DataFxtComponent> DataFxtComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub, float t,
                                                         float d, float b, float tf, float bf, bool withSettings) {
    auto c = ui::make<DataFxtComponent>(frame, std::move(hub), t, d, b, tf, bf, withSettings);
    c->setup();
    return c;
}

// The height left after four title rows and the date row is split into ten units: six for prices,
// two for volume, two for the indicator. With height 497, titles of 20 and a date row of 17, a
// unit is 40, and the panes span 40 to 280, 280 to 380 and 380 to 480.
void DataFxtComponent::computeGeometry() {
    viewWidth = static_cast<float>(bounds().size.width);
    viewHeight = static_cast<float>(bounds().size.height);
    perSecHeight = (viewHeight - 200 - 20) * 0.125f;
    // Leaves the strip on the right for the axis texts, which setShowStyle puts at drawWidth + 2
    // with a width of 52.
    drawWidth = viewWidth - 55 - 3;
    m_fPerUnitHeight = (viewHeight - 4 * titleHeight - dateHeight) / 10;
}

// Called by make once the object is shared. The geometry comes first because the pane rectangles
// are built from it, and the rectangles precede layoutLabel, which positions labels by them.
void DataFxtComponent::setup() {
    const float W = static_cast<float>(bounds().size.width), H = static_cast<float>(bounds().size.height);
    drawView = ui::make<DataFxtDrawView>(cg::Rect(0, 0, W, H));
    drawView->m_pparent = self();
    drawView->eGetData = eGetData;
    addSubview(drawView);
    progressInd = ui::make<ui::ActivityIndicatorView>();
    progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    computeGeometry();
    const float t = titleHeight, u = m_fPerUnitHeight;
    InfoRect = cg::Rect(0, 1, W - 2 * btnHeight, t);
    kLineRect = cg::Rect(0, 2 * t, drawWidth, 6 * u);
    volRect = cg::Rect(0, 2 * t + 6 * u, drawWidth, t + 2 * u);
    zbRect = cg::Rect(0, 3 * t + 8 * u, drawWidth, t + 2 * u);
    fxtCross = ui::make<CrossView>(cg::Rect(0, 0, W, H), perSecHeight, eGetData);
    fxtCross->titleHeight = t;
    fxtCross->topRect = kLineRect;
    fxtCross->midRect = volRect;
    fxtCross->btmRect = zbRect;
    // The same 55 that computeGeometry takes off for the axis strip; the two must change together.
    fxtCross->rightblank = 55;
    fxtCross->typeFlag = 2;
    addSubview(fxtCross);
    // A cross-hair move repaints thin strips and the caption's labels across the chart: the
    // candles, lines, frames and grid beneath are copied from kept pixels, not stroked again.
    // They are drawn anew only when the chart redraws (a scroll, new bars, another indicator).
    layer().setShouldRasterize(true);
    drawView->layer().setShouldRasterize(true);
    layoutLabel();
    showHisZst = ShowHisZstViewController::initDIY(eGetData);
    showHisZst->hisZstView->myslideDelegate = std::static_pointer_cast<tradeSlideDelegate>(self());
    listPopover = ui::make<ui::PopoverController>(showHisZst);
    listPopover->setPopoverContentSize(cg::Size{500, 500});
    // Starts at y = H, just below the view's bounds, where clipping hides it.
    dataZbView = DataZbSettingView::initWithFrame(cg::Rect(100, H, 320, 240), eGetData);
    dataZbView->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::HQ_LEVELCOLOR));
    dataZbView->theDelegate = std::static_pointer_cast<DataZbSettingDelegate>(self());
    // The panel is created even without settings, since setFrame and drawPass use it
    // unconditionally; the flag decides only whether it joins the view tree.
    if (zbFlag) {
        addSubview(dataZbView);
        dataZbView->setViewHide(true);
    }
}

// Meant to run once, from setup: titleArray is appended to without being cleared, and drawCaption
// pairs its first four entries with the price labels.
void DataFxtComponent::layoutLabel() {
    auto me = self();
    // An alpha of 0 creates the button hidden but in place, so it can be revealed later without
    // being built again.
    const auto button = [&](const std::string& title, void (DataFxtComponent::*action)(), double alpha) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setBackgroundColor(ui::Color::clear());
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("blackcell.png"), ui::StateHighlighted);
        b->setTitle(title);
        b->titleLabel()->setFont(ui::Font::systemFont(15));
        b->addTarget(ns::Action::method(me, title, action), ui::TouchUpInside);
        b->setAlpha(alpha);
        addSubview(b);
        return b;
    };
    periodButton = button("周期", &DataFxtComponent::periodClickAction, 1);
    zbButton = button("指标", &DataFxtComponent::zbClickAction, 1);
    hisDetailButton = button("历史", &DataFxtComponent::hisClickAction, 0);
    fqButton = button(kAdjustments[0], &DataFxtComponent::fqClickAction, 1);

    const auto c = [&](_COLORREF tagEMBCLRCFG::*entry) { return screen::color(eGetData, entry); };
    const auto& set = screen::colorSet(eGetData);
    // The moving averages, volume captions and indicator lines take their colours from the same
    // list, so index 0 colours pMA5, vol1 and zb1 alike.
    const auto zb = [&](int k) { return EGetData::GetUIColor(set.HQ_ZBCOLOR[k]); };
    const double w = ui::sizeWithFont("MA20 ", rowFont()).width;
    preMa5 = makeLabel(*this, "日线 ", c(&tagEMBCLRCFG::HQ_GRAPHCOLOR));
    pMA5 = makeLabel(*this, "MA5 ", zb(0));
    pMA10 = makeLabel(*this, "MA10 ", zb(1));
    pMA20 = makeLabel(*this, "MA20 ", zb(2));
    ui::Label* mas[4] = {preMa5.get(), pMA5.get(), pMA10.get(), pMA20.get()};
    // x and width are provisional, since drawCaption chains the labels by their real texts. The y
    // set here is the one that stays.
    for (int k = 0; k < 4; ++k) mas[k]->setFrame(cg::Rect(kLineRect.origin.x + k * w, titleHeight, w, titleHeight));
    minDate = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_TIMECOLOR));
    maxDate = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_TIMECOLOR), ui::TextAlignment::Right);
    maxMark = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_GRAPHCOLOR), ui::TextAlignment::Center);
    maxMark->setTag(23);
    minMark = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_GRAPHCOLOR), ui::TextAlignment::Center);
    minMark->setTag(24);
    // Added before lDate and lZaf so that the box image lies beneath their texts.
    dateBox = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("cur3.png"));
    dateBox->setTag(22);
    dateBox->setAlpha(0);
    addSubview(dateBox);
    lDate = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_GRAPHCOLOR), ui::TextAlignment::Center);
    lZaf = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_GRAPHCOLOR), ui::TextAlignment::Center);
    lDate->setAlpha(0);
    lZaf->setAlpha(0);
    const char* titles[4] = {"开", " 高", " 低", " 收"};
    std::shared_ptr<ui::Label>* values[4] = {&lOpen, &lHigh, &lLow, &lClose};
    const double quarter = InfoRect.size.width / 4;
    for (int k = 0; k < 4; ++k) {
        auto title = makeLabel(*this, titles[k], c(&tagEMBCLRCFG::HQ_GRAPHCOLOR));
        // As with the averages, the caption later changes x and width but keeps this y and row.
        title->setFrame(cg::Rect(InfoRect.origin.x + k * quarter, InfoRect.origin.y, k == 0 ? 22 : 25,
                                 InfoRect.size.height));
        titleArray.push_back(title);
        *values[k] = makeLabel(*this, "", k == 0 ? ui::Color::white() : c(&tagEMBCLRCFG::HQ_LEVELCOLOR));
        (*values[k])->setFrame(cg::Rect(title->frame().maxX() + 1, InfoRect.origin.y, quarter - 25, InfoRect.size.height));
    }
    axisArray.clear();
    for (int i = 0; i < 11; ++i) {
        auto l = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_TIMECOLOR));
        if (i >= 5 && i <= 7) l->setTag(10 + (i - 5));
        // The indicator figures are cut at the edge rather than shortened with dots, which would
        // cost digits in the 52-point column.
        if (i >= 8) l->setLineBreakMode(ui::LineBreakMode::Clip);
        axisArray.push_back(l);
    }
    vol1 = makeLabel(*this, "", zb(0));
    vol2 = makeLabel(*this, "", zb(0));
    vol3 = makeLabel(*this, "", zb(1));
    vol4 = makeLabel(*this, "", zb(0));
    prezb = makeLabel(*this, "", c(&tagEMBCLRCFG::HQ_GRAPHCOLOR));
    zb1 = makeLabel(*this, "", zb(0));
    zb2 = makeLabel(*this, "", zb(1));
    zb3 = makeLabel(*this, "", zb(2));
    zb4 = makeLabel(*this, "", zb(3));
}

// Style 0 rebuilds the layout from the sizes left by computeGeometry, so that must run first. Any
// other style keeps the current rectangles and still hands them to the cross-hair.
void DataFxtComponent::setShowStyle(int style) {
    m_nShowStyle = style;
    if (style == 0) {
        // The panes' left edge moves by x0 while w shrinks by the same amount, so their right edge
        // stays at drawWidth.
        const float x0 = m_bdrawrightflag ? 3 : 2, t = titleHeight, u = m_fPerUnitHeight;
        const float W = viewWidth, w = drawWidth - x0;
        InfoRect = cg::Rect(x0, 1, bounds().size.width - 2 * btnHeight, t);
        kLineRect = cg::Rect(x0, 2 * t, w, 6 * u);
        volRect = cg::Rect(x0, 2 * t + 6 * u, w, t + 2 * u);
        zbRect = cg::Rect(x0, 3 * t + 8 * u, w, t + 2 * u);
        const double below = zbRect.maxY();
        minDate->setFrame(cg::Rect(0, below, 65, dateHeight));
        maxDate->setFrame(cg::Rect(zbRect.size.width - 45, below, 45, dateHeight));
        // Three buttons of width 44 with gaps of 3 end flush with the right edge: W - 138, W - 91
        // and W - 44.
        periodButton->setFrame(cg::Rect(W - 138, 3, 44, 30));
        zbButton->setFrame(cg::Rect(W - 91, 3, 44, 30));
        hisDetailButton->setFrame(cg::Rect(W - 44, 3, 44, 30));
        // Sits in the title band of the volume pane, ending at drawWidth.
        fqButton->setFrame(cg::Rect(drawWidth - 51, volRect.origin.y, 51, t));
        // Texts are 20 high and start 11 above their grid line, which puts them about level with
        // it. With t = 20 and u = 40, label 0 is at y 69 for the line at 80, and label 5 at 289
        // for the line at 300. Label 7, the volume unit, instead sits at the foot of its pane, at
        // 362.
        for (int i = 0; i < 11; ++i) {
            double y;
            if (i < 5) y = kLineRect.origin.y + u * (i + 1) - 11;
            else if (i < 7) y = volRect.origin.y + t + u * (i - 5) - 11;
            else if (i == 7) y = volRect.origin.y + t + 2 * u - 18;
            else y = zbRect.origin.y + t + u * (i - 8) - 11;
            axisArray[i]->setFrame(cg::Rect(drawWidth + 2, y, 52, 20));
        }
    }
    // The cross-hair holds copies of the rectangles, so they must be handed over again after every
    // change.
    fxtCross->topRect = kLineRect;
    fxtCross->midRect = volRect;
    fxtCross->btmRect = zbRect;
}

// Hidden by alpha, not removed. drawPass raises fqButton only while its alpha is 1, so it leaves a
// hidden one where it is.
void DataFxtComponent::hidegnbut() {
    for (auto* b : {periodButton.get(), zbButton.get(), hisDetailButton.get(), fqButton.get()}) b->setAlpha(0);
    m_bhidegnflag = true;
}

// The order matters: the base class sets the bounds, computeGeometry reads them, setShowStyle
// turns the sizes into rectangles, and the caption rows are then placed by those rectangles.
void DataFxtComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (!drawView) return;   // during construction
    const float W = static_cast<float>(frame.size.width), H = static_cast<float>(frame.size.height);
    drawView->setFrame(cg::Rect(0, 0, W, H));
    // Each call puts its view on top, so the buttons end up above drawView only because drawView
    // comes first in the list.
    for (auto* v : std::initializer_list<ui::View*>{drawView.get(), hisDetailButton.get(), periodButton.get(),
                                                    zbButton.get(), fqButton.get()})
        bringSubviewToFront(v);
    progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    computeGeometry();
    // Centred across the new width; y is kept so that a resize neither opens nor closes the panel.
    dataZbView->setFrame(cg::Rect(W / 2 - 160, dataZbView->frame().origin.y, 320, 240));
    setShowStyle(m_nShowStyle);
    fxtCross->perRowHeight = perSecHeight;
    fxtCross->setFrame(cg::Rect(0, 0, W, H));
    fxtCross->topRect = kLineRect;
    fxtCross->midRect = volRect;
    fxtCross->btmRect = zbRect;
    // Gives the captions the y of their panes. drawCaption later changes x and width but not y, so
    // the rows would stay at the old height without this.
    placeTitleRow({vol1.get(), vol2.get(), vol3.get(), vol4.get()}, static_cast<float>(volRect.origin.x), false);
    placeTitleRow({prezb.get(), zb1.get(), zb2.get(), zb3.get(), zb4.get()}, static_cast<float>(zbRect.origin.x), true);
    calDataEx();
    calIt();
    drawView->drawTheView();
    setNeedsDisplay();
}

// Chains a caption row: each label as wide as its text, 5 points after the one before (the first
// two touch when `firstTouches`), at the row of the first label's pane.
void DataFxtComponent::placeTitleRow(const std::vector<ui::Label*>& row, float x0, bool firstTouches) {
    // The pane is recognised by the first label: vol1 means the volume pane, anything else the
    // indicator pane. The row must not be empty.
    const double y = row.front() == vol1.get() ? volRect.origin.y : zbRect.origin.y;
    double x = x0;
    for (size_t k = 0; k < row.size(); ++k) {
        const double w = ui::sizeWithFont(row[k]->text(), rowFont()).width;
        // For widths 40, 30, 30 from x0 = 2 the labels start at 2, 47 and 82, or at 2, 42 and 77
        // when the first two touch.
        if (k > 0) x += (firstTouches && k == 1) ? 0 : 5;
        row[k]->setFrame(cg::Rect(x, y, w, titleHeight));
        x += w;
    }
}

// The two sections return different things. Section 0 or below gives a bar's height: volume 2000
// of a largest 8000 with units of 40 is 20. Above 0 it gives a y in the view, growing downwards:
// price 10.5 with minimum 10, 120 points per unit and a pane bottom at 280 is 220.
float DataFxtComponent::getYPos(float value, int section) const {
    if (std::isnan(value)) return value;
    if (section <= 0) return m_MaxVol == 0 ? 0 : value / static_cast<float>(m_MaxVol) * m_fPerUnitHeight * 2;
    return static_cast<float>(kLineRect.origin.y + kLineRect.size.height) - (value - m_MinPrice) * m_PricePerUnit;
}

// The hub's list wins whenever it exists, and its answer is returned even if it holds no such
// type; the base class is asked only when the hub or its list is gone. Callers must test for null.
std::shared_ptr<Zbxxmx> DataFxtComponent::zbSettings(int16_t type) const {
    auto hub = eGetData.lock();
    if (hub && hub->clientinfos && hub->clientinfos->zbxxs) return hub->clientinfos->zbxxs->getZbmxfromZbType(type);
    return DataFxtCalc::zbSettings(type);
}

void DataFxtComponent::drawRect(const cg::Rect&) {
    if (cg::Context* ctx = ui::currentContext()) drawPass(*ctx);
}

// The left side is stroked only with m_bdrawrightflag. setShowStyle then starts the panes at x 3,
// and e = 3 carries the frame back to x 0.
void DataFxtComponent::DrawRect(const cg::Rect& r, cg::Context& ctx) const {
    const double e = m_bdrawrightflag ? 3 : 0, x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    ctx.beginPath();
    ctx.moveTo(x - e, y);
    ctx.addLineTo(x + w, y);
    ctx.moveTo(x + w, y + 1);
    ctx.addLineTo(x + w, y + h);
    ctx.moveTo(x + w - 1, y + h);
    ctx.addLineTo(x - e, y + h);
    if (m_bdrawrightflag) {
        ctx.moveTo(x - e, y + h - 1);
        ctx.addLineTo(x - e, y + 1);
    }
    ctx.strokePath();
}

// Paints the frames and grid, then recomputes the scales and refills the labels from them. Layout
// must be done before, as the rectangles are used as they stand.
void DataFxtComponent::drawPass(cg::Context& ctx) {
    if (fqButton->alpha() == 1) bringSubviewToFront(fqButton.get());
    if (!dataZbView->isHide) bringSubviewToFront(dataZbView.get());
    const auto& set = screen::colorSet(eGetData);
    ctx.setStrokeColor(EGetData::GetUIColor(set.HQ_AXISCOLOR).cgColor());
    ctx.setFillColor(backgroundColor().cgColor());
    ctx.setLineWidth(1);
    // Keeps the one-point frame and grid lines sharp; it is turned on again below, before the data
    // part.
    ctx.setShouldAntialias(false);
    DrawRect(kLineRect, ctx);
    DrawRect(volRect, ctx);
    DrawRect(zbRect, ctx);
    ctx.setStrokeColor(EGetData::GetUIColor(set.HQ_FXTHERICOLOR).cgColor());
    // Set after the frames are stroked, so that the grid's transparency does not touch them.
    ctx.setAlpha(set.HQ_FXTHERIALPHA);
    const double dash[2] = {2, 2};
    ctx.setLineDash(0, dash, 2);
    ctx.beginPath();
    const auto line = [&](const cg::Rect& r, double y) {
        ctx.moveTo(r.origin.x, y);
        ctx.addLineTo(r.origin.x + r.size.width - 1, y);
    };
    const double t = titleHeight, u = m_fPerUnitHeight;
    // Five lines divide the price pane's six units, at the same heights as axis texts 0 to 4.
    for (int i = 1; i <= 5; ++i) line(kLineRect, kLineRect.origin.y + u * i);
    line(volRect, volRect.origin.y + t);
    line(volRect, volRect.origin.y + t + u);
    line(zbRect, zbRect.origin.y + t);
    line(zbRect, zbRect.origin.y + t + u);
    ctx.strokePath();
    // Without this reset, later strokes in the same context would be dashed too.
    ctx.setLineDash(0, nullptr, 0);
    // Before data arrives the chart is just empty panes, and the labels keep their texts.
    if (!dataFlag) return;
    ctx.setShouldAntialias(true);
    // These two come before the axis and the caption, which read the volume scale, the indicator's
    // range and its rows.
    calVol();
    calZB();
    drawAxis();
    drawCaption();
    // The overlay paints from this object's fields, so it is told to redraw only after they have
    // been computed.
    drawView->dataFlag = true;
    drawView->drawTheView();
    drawMaxMinPrice();
}

void DataFxtComponent::drawAxis() {
    if (axisArray.empty()) return;
    const int pre = currInfo ? currInfo->dataPre : 2;
    const char* byDecimals = chart::priceFormat(pre);
    // Six equal steps with the five inner values written out: a range of 10 to 16 gives 15, 14,
    // 13, 12 and 11. The top and bottom prices get no text.
    const float step = (m_MaxPrice - m_MinPrice) / 6;
    for (int i = 0; i < 5; ++i)
        axisArray[i]->setText(chart::format(currInfo && currInfo->zsflag ? "%.0f" : byDecimals,
                                            m_MaxPrice - step * static_cast<float>(i + 1)));
    const float M = static_cast<float>(m_MaxVol);
    const VolumeScale scale = volumeScale();
    axisArray[7]->setText(scale.mark);
    // A largest volume of 2500000 has unit 100, so the texts are 25000 for the top, 12500 for the
    // middle and X100 as the mark.
    axisArray[5]->setText(chart::format("%.0f", M / scale.unit));
    axisArray[6]->setText(chart::format("%.0f", M / scale.unit / 2));
    if (zbIndex < 0 || zbIndex > 20) return;
    // Top, middle and bottom of the pane. Indicator 0 is drawn symmetrically around zero, so a
    // maximum of 0.8 gives 0.80, 0.00 and -0.80.
    const float values[3] = {m_MaxZb, zbIndex == 0 ? 0.0f : (m_MaxZb + m_MinZb) / 2, zbIndex == 0 ? -m_MaxZb : m_MinZb};
    for (int k = 0; k < 3; ++k) {
        const float v = values[k];
        std::string text;
        if (zbIndex == 0) {
            text = chart::format("%.2f", v);
            // Eight characters or more lose a decimal to fit the narrow column: 12345.67 becomes
            // 12345.7, while 9999.99 stays.
            if (text.size() >= 8) text = chart::format("%.1f", v);
        } else if (zbIndex == 5 && v > 100000000.0f) {
            text = chart::format(pre == 3 ? "%.2f百万" : "%.0f百万", v / 1000000.0f);
        } else if (zbIndex == 5 && v > 1000000.0f) {
            // Each text picks its unit from its own value, so the three may differ. With two price
            // decimals 2500000 reads 250.00万; a value of 1000000 or less, and so any negative one,
            // is written out in full.
            const char* f = pre == 2 || pre == 3 ? "%.2f万" : pre == 1 ? "%.1f万" : pre == 0 ? "%.0f万" : "%.3f万";
            text = chart::format(f, v / 10000.0f);
        } else {
            text = chart::format(byDecimals, v);
        }
        axisArray[8 + k]->setText(text);
    }
}

// The divisor grows tenfold with each digit past five: 99999 keeps 1, 100000 takes 10, 1000000
// takes 100, 10000000 takes 1000, and from 100000000 on it is 10000. Axis and caption must both
// use it, or their figures would not compare.
DataFxtComponent::VolumeScale DataFxtComponent::volumeScale() const {
    const float M = static_cast<float>(m_MaxVol);
    if (M >= 100000000.0f) return {10000, "X1万"};
    if (M > 9999999.0f) return {1000, "X1000"};
    if (M >= 1000000.0f) return {100, "X100"};
    if (M >= 100000.0f) return {10, "X10"};
    return {1, ""};
}

// Writes the dates at both ends of the visible window and sets the marks at its highest and lowest
// price. It needs the price scale, which getYPos reads.
void DataFxtComponent::drawMaxMinPrice() {
    const int count = static_cast<int>(m_AnalyseData.size());
    if (count == 0) return;
    const int L = m_LeftNum;
    // The window may reach past the newest bar: with L = 100, 60 bars to draw and 130 present, the
    // last one is 129, not 159.
    const int right = std::min(L + m_DrawNum - 1, count - 1);
    // Keeps month and day, padded to four digits: 20240315 becomes 0315.
    if (right >= 0) maxDate->setText(chart::formatInt("%04lld", m_AnalyseData[right].date % 10000));
    if (L >= 0 && L < count) minDate->setText(chart::formatInt("%04lld", m_AnalyseData[L].date % 10000));
    const int pre = currInfo ? currInfo->dataPre : 2;
    char fmt[16];
    // Builds a format such as "%.2f" from the quote's decimals; a count outside 0 to 9 falls back
    // to 3.
    std::snprintf(fmt, sizeof fmt, "%%.%if", pre < 0 || pre > 9 ? 3 : pre);
    // Starts the mark 15 left of the bar's centre and keeps its 80 points inside the pane. For a
    // pane from 2 to 600 the start is at most 519. The left limit is applied last, so it wins in a
    // very narrow pane.
    const auto markX = [&](int index) {
        double x = kLineRect.origin.x + m_dWidth / 2 + dPer * (index - L) - 15;
        x = std::min(x, kLineRect.origin.x + kLineRect.size.width - 81);
        return std::max(x, kLineRect.origin.x + 1);
    };
    // An index outside the bars leaves the mark's text and place as they were; the same holds for
    // the low below.
    if (m_MaxIndex >= 0 && m_MaxIndex < count) {
        const float high = m_AnalyseData[m_MaxIndex].highp;
        // Six points above the high, but not above the top of the pane.
        const double y = std::max<double>(getYPos(high, 1) - dateHeight - 6, kLineRect.origin.y);
        maxMark->setFrame(cg::Rect(markX(m_MaxIndex), y, 80, dateHeight));
        maxMark->setText(chart::format(fmt, high));
    }
    if (m_MinIndex >= 0 && m_MinIndex < count) {
        const float low = m_AnalyseData[m_MinIndex].lowp;
        // Six points below the low, but not past the pane's bottom: with the bottom at 280 and a
        // text height of 17, a low at y 270 puts the mark at 263.
        const double y = std::min<double>(getYPos(low, 1) + 6, kLineRect.maxY() - dateHeight);
        minMark->setFrame(cg::Rect(markX(m_MinIndex), y, 80, dateHeight));
        minMark->setText(chart::format(fmt, low));
    }
}
