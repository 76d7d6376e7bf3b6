// The view side of the minute chart: geometry, labels, drawing, time lines and axis, touches.
#include "Classes/Chart/Views/DataZstComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Graphics.h"

namespace {

// layoutLabel gives its labels this font and the layout measures their texts with it, so changing
// one without the other cuts texts off or leaves gaps.
ui::Font systemFont() { return ui::Font::systemFont(ui::Font::systemFontSize()); }
double textWidth(const std::string& s, const ui::Font& f) { return ui::sizeWithFont(s, f).width; }

// One label of a time axis: position k in sections ("R": the label ends at the line, "left": at
// x 3, "first": one section in), its text (empty: hidden), centred or right-aligned, and whether
// it shows only on a chart wider than 340.
struct TimeLabel {
    // Left and FirstSection ignore k; Centred and EndsAt multiply it by the section width of the
    // current market.
    enum Place { Left, Centred, EndsAt, FirstSection, Hidden } place;
    float k;
    std::string text;
    ui::TextAlignment alignment;
    bool wide;
};

}  // namespace

DataZstComponent::DataZstComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub, float t, float tf, float bf)
    : ui::View(frame), eGetData(std::move(hub)), titleHeight(t), titleFont(tf), btnFont(bf) {
    // The initialiser list has moved hub into eGetData, so from here on the member has to be used,
    // not the parameter.
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::HQ_BACKCOLOR));
    setClipsToBounds(true);
    setMultipleTouchEnabled(true);
}

// Construction leaves the cross-hair and the labels null and setup fills them, so build the chart
// through here: the touch handlers and calIt use zstCross without a check.
std::shared_ptr<DataZstComponent> DataZstComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub, float t,
                                                         float tf, float bf) {
    auto c = ui::make<DataZstComponent>(frame, std::move(hub), t, tf, bf);
    c->setup();
    return c;
}

// Stacks a title row, four price rows, a second title row, two volume rows and the date row. With
// height 367, titles of 25 and dates of 17, a row is (367 - 50 - 17) / 6 = 50. The 58 is a left
// margin of 3 plus 55 for the axis texts; the width is divided as integers, so 320 gives 43, not
// 43.67.
void DataZstComponent::computeGeometry() {
    viewWidth = static_cast<int>(bounds().size.width);
    viewHeight = static_cast<int>(bounds().size.height);
    perSecHeight = (static_cast<float>(viewHeight) - 2 * titleHeight - dateHeight) / 6;
    perSecWidth = static_cast<float>((viewWidth - 58) / 6);
}

// The order matters: the cross-hair takes perSecHeight, so the geometry comes first, and the
// closing setFrame dereferences the cross-hair and the labels, so both must exist by then.
void DataZstComponent::setup() {
    computeGeometry();
    progressInd = ui::make<ui::ActivityIndicatorView>();
    progressInd->setFrame(cg::Rect(viewWidth * 0.5, viewHeight * 0.5, 30, 30));
    zstCross = ui::make<CrossView>(cg::Rect(0, 0, viewWidth, viewHeight), perSecHeight, eGetData);
    zstCross->rightblank = 55;
    zstCross->typeFlag = 1;
    zstCross->titleHeight = titleHeight;
    addSubview(zstCross);
    layoutLabel();
    nlastsecwidth = -1;
    setFrame(frame());
}

void DataZstComponent::layoutLabel() {
    // Labels start with an empty frame and get their place later, from setFrame, AutoProcessTitle
    // or setTimeAxiesLabel. Tag 0 means that no tag is set.
    const auto make = [&](const std::string& text, _COLORREF tagEMBCLRCFG::*colour, int tag = 0) {
        auto l = ui::make<ui::Label>(cg::Rect(0, 0, 0, 0));
        l->setFont(systemFont());
        l->setBackgroundColor(ui::Color::clear());
        l->setText(text);
        l->setTextColor(screen::color(eGetData, colour));
        if (tag) l->setTag(tag);
        addSubview(l);
        return l;
    };
    using C = tagEMBCLRCFG;
    tTime = make("时间 ", &C::HQ_GRAPHCOLOR, 9);
    lTime = make("", &C::HQ_GRAPHCOLOR);
    tNow = make(" 现价 ", &C::HQ_GRAPHCOLOR, 11);
    lNow = make("", &C::HQ_LEVELCOLOR);
    tAve = make(" 均价 ", &C::HQ_GRAPHCOLOR, 5);
    lAve = make("", &C::HQ_LEVELCOLOR);
    // The average pair stays transparent. valueLabels still fills lAve, but AutoProcessTitle
    // leaves both out of its row, so showing them takes a place in that row as well as an alpha of
    // 1.
    tAve->setAlpha(0);
    lAve->setAlpha(0);
    tZaf = make(" 涨幅 ", &C::HQ_GRAPHCOLOR, 6);
    lZaf = make("", &C::HQ_LEVELCOLOR);
    hyTitle = make("", &C::HQ_GRAPHCOLOR, 12);
    hyValue = make("", &C::HQ_GRAPHCOLOR);
    hyTitle->setAlpha(0);
    hyValue->setAlpha(0);
    tVol = make("成交量 ", &C::HQ_GRAPHCOLOR, 1);
    lVol = make("", &C::HQ_VOLCOLOR);
    CCLLabel = make("持仓量 ", &C::HQ_GRAPHCOLOR);
    CCLValue = make("", &C::HQ_VOLCOLOR);
    CCLLabel->setAlpha(0);
    CCLValue->setAlpha(0);
    aMaxP = make("", &C::HQ_KPCOLOR);
    aHMidP = make("", &C::HQ_KPCOLOR);
    aBaseP = make("", &C::HQ_LEVELCOLOR);
    aLMidP = make("", &C::HQ_KNCOLOR);
    aMinP = make("", &C::HQ_KNCOLOR);
    aMaxV = make("", &C::HQ_VOLCOLOR);
    aMidV = make("", &C::HQ_VOLCOLOR);
    aMinV = make("0", &C::HQ_VOLCOLOR);
    for (int i = 0; i < 8; ++i) timeLabels[i] = make("", &C::HQ_TIMECOLOR, kTimeTag + i);
}

// Texts stand in the column right of the plot, mostly centred on their grid line by starting half
// a title height above it. The outer price texts and the top volume text are shifted inwards so
// that they stay within their pane.
void DataZstComponent::placeAxisLabels() {
    const double T = titleHeight, H = perSecHeight, x = viewWidth - 53;
    const double h = ui::sizeWithFont("111", ui::Font::systemFont(15)).height;
    const std::pair<ui::Label*, double> rows[8] = {
        {aMaxP.get(), T / 2 + 7},         {aHMidP.get(), T + H - T / 2},        {aBaseP.get(), T + 2 * H - T / 2},
        {aLMidP.get(), T + 3 * H - T / 2}, {aMinP.get(), 4 * H + (T - h) / 2},    {aMaxV.get(), 2 * T + 4 * H - (T - h) / 2},
        {aMidV.get(), 2 * T + 5 * H - T / 2}, {aMinV.get(), 2 * T + 6 * H - T / 2},
    };
    for (const auto& [label, y] : rows) label->setFrame(cg::Rect(x, y, 52, T));
}

// The base class goes first because computeGeometry reads the new bounds. Everything after it
// depends on the fresh row height, so a new size that bypasses this method would leave the
// cross-hair and labels on the old grid.
void DataZstComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (!zstCross) return;   // during construction
    computeGeometry();
    progressInd->setFrame(cg::Rect(viewWidth * 0.5, viewHeight * 0.5, 30, 30));
    zstCross->perRowHeight = perSecHeight;
    zstCross->titleHeight = titleHeight;
    zstCross->setFrame(cg::Rect(0, 0, viewWidth, viewHeight));
    const double y = titleHeight + 4 * perSecHeight + 1;
    double x = 3;
    for (ui::Label* l : {tVol.get(), lVol.get(), CCLLabel.get(), CCLValue.get()}) {
        const double w = textWidth(l->text(), systemFont());
        l->setFrame(cg::Rect(x, y, w, titleHeight - 2));
        x += w + (l == lVol.get() ? 4 : 0);
    }
    setTimeAxiesLabel();
    placeAxisLabels();
    setNeedsDisplay();
}

// Places each text after the one before it by its measured width, so it has to run after the texts
// are set; calIt and showzstDetail call it last for that reason.
void DataZstComponent::AutoProcessTitle() {
    const ui::Font f = systemFont();
    double x = 3;
    for (ui::Label* l : {tTime.get(), lTime.get(), tNow.get(), lNow.get(), tZaf.get(), lZaf.get(), hyTitle.get(),
                         hyValue.get()}) {
        const double w = textWidth(l->text(), f) + (l == lZaf.get() || l == hyValue.get() ? 5 : 2);
        l->setFrame(cg::Rect(x, 0, w, titleHeight - 2));
        x += w;
    }
    const double y = titleHeight + 4 * perSecHeight + 1;
    const double w1 = std::trunc(textWidth(tVol->text(), ui::Font::systemFont(15)));
    tVol->setFrame(cg::Rect(3, y, w1, titleHeight - 2));
    lVol->setFrame(cg::Rect(w1, y, textWidth(lVol->text(), f) + 10, titleHeight - 2));
    // Starts from the right edge of the volume value, so a longer volume pushes the open interest
    // along instead of running into it.
    CCLLabel->setFrame(cg::Rect(lVol->frame().maxX() + 4, y, textWidth(CCLLabel->text(), f), titleHeight - 2));
    CCLValue->setFrame(cg::Rect(CCLLabel->frame().maxX(), y, textWidth(CCLValue->text(), f) + 10, titleHeight - 2));
}

// Number of trading minutes that the plot's width stands for. Without a hub or a security it is
// 240, which keeps an empty chart's grid drawable.
int DataZstComponent::minutesPerDay() const {
    auto hub = eGetData.lock();
    if (!hub || !currInfo) return 240;
    return hub->getTimeDistanceWithMarketID(static_cast<uint8_t>(currInfo->setcode), pzdm());
}

// Session bounds as minutes of the day, in pairs of start and end: entries 0 and 1 are the first
// session, 2 and 3 the second. The list is empty once the hub is gone, so callers check its size
// before indexing.
std::vector<int> DataZstComponent::sessions() const {
    std::vector<int> out;
    auto hub = eGetData.lock();
    if (!hub) return out;
    std::vector<std::string> bounds;
    hub->getValidTimeWithMarketID(static_cast<uint8_t>(currInfo ? currInfo->setcode : 0), bounds, pzdm());
    for (const auto& b : bounds) out.push_back(std::atoi(b.c_str()));
    return out;
}

// Maps a value to a height in its pane, held at least 1 inside the border. With titles of 25, rows
// of 50 and a scale from 9.6 to 10.4, a price of 10.2 lies 0.2 / 0.8 * 200 = 50 below the pane's
// top, at y 75. A scale without range puts the price on the middle line. NaN is passed through so
// that paint can stop there.
float DataZstComponent::getYFromValue(float value, int kind) const {
    if (std::isnan(value)) return value;
    const float T = titleHeight, H = perSecHeight;
    if (kind == 1) {
        const float range = m_dMaxPrice - m_dMinPrice;
        const float d = range == 0 ? 2 * H : (m_dMaxPrice - value) / range * 4 * H;
        return T + std::min(4 * H - 1, std::max(d, 1.0f));
    }
    const float v = static_cast<float>(m_dMaxVol);
    float r = 1;
    // calIt divides an index's volume maximum by 100, so the value has to be divided too; the two
    // places must change together. A maximum of 0 keeps r at 1, the bottom of the pane.
    if (v != 0) r = currInfo && currInfo->zsflag ? (v - value / 100) / v : (v - value) / v;
    return 2 * T + 4 * H + std::min(2 * H - 1, std::max(2 * r * H, 1.0f));
}

// Open interest shares the volume pane but has its own scale: between 980 and 1010, a value of 995
// lies halfway up. Equal limits would divide by zero, so they give the bottom instead.
float DataZstComponent::getCCLYFromValue(float value) const {
    if (std::isnan(value)) return value;
    const float a = static_cast<float>(m_dMaxCCL), b = static_cast<float>(m_dMinCCL);
    const float r = a == b ? 1 : (a - value) / (a - b);
    return 2 * titleHeight + 4 * perSecHeight + std::min(2 * perSecHeight - 1, std::max(2 * r * perSecHeight, 1.0f));
}

// Spreads the day's minutes over the plot from x 3 to viewWidth - 55. With a width of 298 and 240
// minutes the step is 1, so point 120 stands at 123. Both forms keep x between 4 and the right
// border, and showCrossInfo holds the inverse, so change them together.
float DataZstComponent::xOfPoint(int i, bool bar) const {
    const int n = minutesPerDay();
    const float width = static_cast<float>(viewWidth - 58);
    const float step = n == 0 ? width : width / static_cast<float>(n);
    const float right = static_cast<float>(viewWidth - 55);
    return bar ? std::min(std::max(step * i + 3, 4.0f), right) : std::min(std::max(step * i, 1.0f) + 3, right);
}

void DataZstComponent::drawRect(const cg::Rect&) {
    if (cg::Context* ctx = ui::currentContext()) paint(*ctx);
}

// Draws the grid first so that the data lies on top of it. The strokes rely on the colour and
// width last set on the context, so moving a block can change how the next one looks.
void DataZstComponent::paint(cg::Context& ctx) {
    const float T = titleHeight, H = perSecHeight, W = static_cast<float>(viewWidth);
    ctx.setShouldAntialias(false);
    ctx.setStrokeColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_AXISCOLOR));
    const auto segment = [&](double x1, double y1, double x2, double y2) {
        chart::strokeSegment(ctx, x1, y1, x2, y2);
    };
    // The middle line is heavier because it stands for the closing price: calIt makes the price
    // scale symmetric around it.
    ctx.setLineWidth(1.2);
    segment(3, T + 2 * H, W - 55, T + 2 * H);
    ctx.setLineWidth(0.6);
    ctx.beginPath();
    ctx.moveTo(3, T);
    ctx.addLineTo(W - 55.5, T);
    ctx.addLineTo(W - 55.5, T + 4 * H - 0.5);
    ctx.addLineTo(3.5, T + 4 * H - 0.5);
    ctx.addLineTo(3.5, T + 0.5);
    ctx.strokePath();
    ctx.strokeRect(cg::Rect(3, 2 * T + 4 * H, W - 58, 2 * H));
    for (double y : {T + H, T + 3 * H, 2 * T + 5 * H}) segment(3, y, W - 55, y);
    // Besides drawing, this sets mySecWidth, which the check at the end of paint compares with the
    // recorded width.
    drawTimeLines(ctx);
    if (m_MinuteData.empty() || !dataFlag) return;
    {
        std::lock_guard lock(dataCondition);
        ctx.setShouldAntialias(true);
        const int count = static_cast<int>(m_MinuteData.size());
        // Strokes each pair of neighbours as its own path, so a skipped pair leaves a gap and does
        // not join distant points. A NaN height ends the whole line.
        const auto line = [&](auto yOf, bool skipNoAverage) {
            for (int i = 1; i < count; ++i) {
                const Minute_Unit &a = m_MinuteData[i - 1], &b = m_MinuteData[i];
                if (skipNoAverage && (a.average < 0.0001f || b.average < 0.0001f)) continue;
                const float y0 = yOf(a), y1 = yOf(b);
                if (std::isnan(y0) || std::isnan(y1)) return;
                ctx.beginPath();
                ChartMoveToPoint(ctx, xOfPoint(i - 1, false), y0);
                ChartAddLineToPoint(ctx, xOfPoint(i, false), y1);
                ctx.strokePath();
            }
        };
        ctx.setStrokeColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_NOWLINECOLOR));
        ctx.setLineWidth(2);
        line([&](const Minute_Unit& p) { return getYFromValue(p.now, 1); }, true);
        ctx.setStrokeColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_JUNXIANCOLOR));
        ctx.setLineWidth(1);
        // The contract IF300 shows its price line without an average line.
        if (EGetData::trim(std::string_view(pzdm())) != "IF300")
            line([&](const Minute_Unit& p) { return getYFromValue(p.average, 1); }, true);
        const float base = 2 * T + 6 * H - 1;
        // Bars grow upwards from just above the pane's bottom. They set no colour or width of
        // their own and so share those of the average line. Minutes with a volume of 0 or less get
        // no bar.
        for (int i = 0; i < count; ++i) {
            if (m_MinuteData[i].nowvol <= 0) continue;
            const float y = getYFromValue(static_cast<float>(m_MinuteData[i].nowvol), 0);
            if (std::isnan(y)) break;
            const float x = xOfPoint(i, true);
            segment(x, base, x, std::min(y, base));
        }
        if (marketClass() == 102 && currInfo && !currInfo->zsflag) {
            ctx.setStrokeColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_CCLCOLOR));
            int prev = -1;
            for (int i = 0; i < count; ++i) {
                // A zero means that the minute has no open interest. It is left out and the line
                // runs on from the last known point: 100, 0, 120 gives one segment from the first
                // point to the third.
                if (m_MinuteData[i].activeCapital == 0) continue;
                if (prev >= 0) {
                    const float y0 = getCCLYFromValue(static_cast<float>(m_MinuteData[prev].activeCapital));
                    const float y1 = getCCLYFromValue(static_cast<float>(m_MinuteData[i].activeCapital));
                    segment(xOfPoint(prev, true), y0, xOfPoint(i, true), y1);
                }
                prev = i;
            }
        }
    }
    if (haveMineFlag) {
        ctx.setFillColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_MINECOLOR));
        ctx.drawText("*", cg::Rect(3, T - 2, 150, 150), ui::Font::systemFont(50).cgFont());
    }
    // The -1 from setup marks the first paint, where recording the width is enough because
    // setFrame has already placed the time labels.
    if (nlastsecwidth == -1) {
        nlastsecwidth = static_cast<int>(mySecWidth);
    } else if (static_cast<float>(nlastsecwidth) != mySecWidth) {
        nlastsecwidth = static_cast<int>(mySecWidth);
        setTimeAxiesLabel();
    }
}

// Collects line positions in sections: 30 minutes for class 101, 15 for class 102 and a sixth of
// the plot otherwise. Breaks between sessions take no width, so positions count trading minutes,
// not clock time. The stroke colour is the one paint has set before the call.
void DataZstComponent::drawTimeLines(cg::Context& ctx) {
    const float T = titleHeight, H = perSecHeight;
    const int n = minutesPerDay();
    const std::vector<int> s = sessions();
    std::vector<float> ks;
    switch (marketClass()) {
    case 101: {
        mySecWidth = static_cast<float>(viewWidth - 58) / (n / 30 == 0 ? 1.0f / 30 : static_cast<float>(n / 30));
        if (s.size() < 4) break;
        // With sessions 570-720 and 780-960, L1 is 150 and L2 is 330. The lines fall at 5 for the
        // break, 2 and 4 for the morning and 7 and 9 for the afternoon, which is where
        // setTimeAxiesLabel puts its texts.
        const int L1 = s[1] - s[0], L2 = L1 + s[3] - s[2];
        ks.push_back(L1 / 30.0f);
        for (int m = 60; m < L1; m += 60) ks.push_back(m / 30.0f);
        for (int m = L1 + 60; m < L2; m += 60) ks.push_back(m / 30.0f);
        break;
    }
    case 102: {
        mySecWidth = n / 15 == 0 ? static_cast<float>(viewWidth - 58) * 15
                                 : static_cast<float>(viewWidth - 58) / static_cast<float>(n / 15);
        const int code = currInfo ? currInfo->setcode : 0;
        if (code == 47) {
            if (s.size() < 4) break;
            // For sessions 555-690 and 780-915 the break lies at 135 / 15 = 9. The morning lines
            // start 15 minutes in, at 09:30, and give 1, 3, 5 and 7; the afternoon ones give 11,
            // 13, 15 and 17.
            const int L1 = s[1] - s[0], end = L1 + s[3] - s[2];
            ks.push_back(L1 / 15.0f);
            if (L1 >= 16)
                for (int m = 15; m < L1; m += 30) ks.push_back(m / 15.0f);
            for (int m = L1 + 30; m < end; m += 30) ks.push_back(m / 15.0f);
        } else {
            // S adds up the trading minutes of the sessions passed. Sessions 540-615, 630-690 and
            // 810-900 give ends at 5, 9 and 15 with half-hour lines at 2, 4, 7, 11 and 13. A
            // session without positive length ends the walk, as it would move S backwards.
            int S = 0;
            for (int k = 0; k < 4 && s.size() >= static_cast<size_t>(2 * k + 2); ++k) {
                const int start = S, length = s[2 * k + 1] - s[2 * k];
                if (length <= 0) break;
                S += length;
                if (k < 3) ks.push_back(S / 15.0f);
                for (int m = start + 30; m < S; m += 30) ks.push_back(m / 15.0f);
            }
        }
        break;
    }
    default:
        mySecWidth = static_cast<float>((viewWidth - 58) / 6);
        // For a day of 240 minutes a section is 40 minutes, so 1.5 sections make one hour.
        ks = {1.5f, 3, 4.5f};
    }
    ctx.setLineWidth(0.6);
    for (float k : ks) {
        const double x = mySecWidth * k + 3;
        // Each line is drawn once per pane, which leaves the title row between them free.
        for (auto [y0, y1] : {std::pair<double, double>{T, T + 4 * H}, {2 * T + 4 * H, 2 * T + 6 * H}}) {
            chart::strokeSegment(ctx, x, y0, x, y1);
        }
    }
}

// Chooses the texts for the market and places them under the volume pane. It needs currInfo and
// the geometry to be current. Positions are in the same sections as in drawTimeLines, so a change
// to one table needs the matching change in the other.
void DataZstComponent::setTimeAxiesLabel() {
    const int n = minutesPerDay();
    const std::vector<int> s = sessions();
    const bool wideChart = viewWidth > 340;
    using P = TimeLabel;
    std::vector<TimeLabel> labels;
    float section = perSecWidth;
    const auto C = ui::TextAlignment::Center, R = ui::TextAlignment::Right, Lt = ui::TextAlignment::Left;
    // A session bound that the hub did not deliver gives an empty text instead of a read past the
    // end.
    const auto at = [&](int i) { return i < static_cast<int>(s.size()) ? getTimeFromMinute(s[i]) : std::string(); };
    switch (marketClass()) {
    case 101:
        // Worked out here again because labels are also placed before anything is drawn. A day
        // shorter than one section would make the divisor 0, hence the separate case.
        section = mySecWidth = n / 30 == 0 ? static_cast<float>(viewWidth - 58) * 30
                                           : static_cast<float>(viewWidth - 58) / static_cast<float>(n / 30);
        labels = {{P::Left, 0, "09:30", Lt, false},
                  {P::Centred, 2, "10:30", C, true},
                  {P::Centred, 4, "11:30", Lt, false},
                  {P::Centred, s.size() >= 2 ? (s[1] - s[0]) / 30.0f : 0, "13:00", Lt, true},
                  {P::Centred, 7, "14:00", C, false},
                  {P::Centred, 9, "15:00", C, false}};
        break;
    case 102: {
        section = mySecWidth = n / 15 == 0 ? static_cast<float>(viewWidth - 58) * 15
                                           : static_cast<float>(viewWidth - 58) / static_cast<float>(n / 15);
        const int code = currInfo ? currInfo->setcode : 0;
        if (code == 47 && s.size() >= 3) {
            labels = {{P::FirstSection, 1, getTimeFromMinute(s[0] + 15), Lt, false},
                      {P::Centred, 5, "10:30", C, false},
                      {P::Centred, 9, at(2), C, false},
                      {P::Centred, 13, "14:00", C, false},
                      {P::Centred, 17, "15:00", C, false},
                      {P::Hidden, 0, "", Lt, false}};
        } else if (code != 47 && !s.empty() && s[0] >= 1260) {
            // Reached when trading starts at 21:00 (minute 1260) or later; the length of that
            // first session picks the table. In the second one a night of 240 minutes fills 240 /
            // 15 = 16 sections, which is where 09:00 stands.
            const int night = s.size() >= 2 ? s[1] - s[0] : 0;
            if (night >= 300 && night <= 359)
                labels = {{P::Left, 0, at(0), Lt, false},      {P::Centred, 8, "23:00", C, false},
                          {P::Centred, 12, "00:00", Lt, false}, {P::Centred, 16, "01:30", Lt, false},
                          {P::Centred, 20, "09:00", Lt, true},  {P::Centred, 24, "10:00", C, false},
                          {P::Centred, 31, "13:30", C, false},  {P::Centred, 35, "14:30", C, false}};
            else
                labels = {{P::Left, 0, at(0), Lt, false},      {P::Centred, 8, "23:00", C, false},
                          {P::Centred, 12, "00:00", Lt, false}, {P::Hidden, 0, "", Lt, false},
                          {P::Centred, 16, "09:00", Lt, false}, {P::Centred, 20, "10:00", C, false},
                          {P::Centred, 25, "13:30", C, false},  {P::Centred, 29, "14:30", C, false}};
        } else if (code != 47 && s.size() >= 4) {
            // Day sessions of 540-615, 630-690 and 810-900 give 10:30 at 75 / 15 = 5 and 13:30 at
            // 135 / 15 = 9; 14:30 is one hour, or four sections, later.
            labels = {{P::Left, 0, at(0), Lt, false},    {P::EndsAt, 4, "10:00", R, true},
                      {P::Centred, 5, at(2), C, false},  {P::Centred, 9, at(4), C, false},
                      {P::Centred, 13, "14:30", C, false}, {P::Hidden, 0, "", Lt, false}};
        }
        break;
    }
    default:
        labels = {{P::Left, 0, "09:30", Lt, false},    {P::Centred, 1.5f, "10:30", Lt, false},
                  {P::Centred, 3, "13:00", C, false},  {P::Centred, 4.5f, "14:00", C, false},
                  {P::EndsAt, 6, "15:00", R, false},   {P::Hidden, 0, "", Lt, false}};
    }
    const double y = 2 * titleHeight + 6 * perSecHeight;
    // Visits all eight labels, even when the table is shorter or empty, so that no text of the
    // previous market stays on the axis.
    for (int i = 0; i < 8; ++i) {
        ui::Label& l = *timeLabels[i];
        if (i >= static_cast<int>(labels.size()) || labels[i].place == P::Hidden) {
            l.setText("");
            l.setFrame(cg::Rect(0, 0, 0, 0));
            continue;
        }
        const TimeLabel& t = labels[i];
        double x = 3;
        // The box is 50 wide, so 25 to the left centres it on the line: with sections of 30 and k
        // 2, x is 60 + 3 - 25 = 38.
        if (t.place == P::Centred) x = section * t.k + 3 - 25;
        else if (t.place == P::EndsAt) x = section * t.k + 3 - 50;
        else if (t.place == P::FirstSection) x = section + 3;
        l.setText(t.wide && !wideChart ? "" : t.text);
        l.setTextAlignment(t.alignment);
        l.setFrame(cg::Rect(x, y, 50, dateHeight));
    }
}

void DataZstComponent::touchesBegan(const ui::Touches& touches, const ui::Event&) {
    // Reports the touch as user activity while a trade login is open, before anything can end the
    // method early.
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
    const auto t = ui::anyObject(touches);
    if (!t) return;
    m_nStartPosX = static_cast<float>(t->locationInView(this).x);
    moveFlag = false;
}

// With the cross-hair up, a drag moves it and the method returns, so the same drag cannot count as
// a swipe. The x is clamped to the plot; the y is passed on as it is.
void DataZstComponent::touchesMoved(const ui::Touches& touches, const ui::Event&) {
    const auto t = ui::anyObject(touches);
    if (!t) return;
    moveFlag = true;
    const cg::Point p = t->locationInView(this);
    if (zstCross->showFlag) {
        const float x = std::clamp(static_cast<float>(p.x), 3.0f, static_cast<float>(viewWidth - 55));
        zstCross->xPos = x;
        zstCross->yPos = static_cast<float>(p.y);
        zstCross->refreshShow();
        showCrossInfo(x);
        return;
    }
    // A negative start means that this touch has already reported its swipe; the next touchesBegan
    // sets it again.
    if (m_nStartPosX < 0) return;
    const float dx = static_cast<float>(p.x) - m_nStartPosX;
    // A swipe needs more than 200 in one direction: 1 is to the right, 2 to the left, and exactly
    // 200 is still nothing.
    const int direction = dx > 200 ? 1 : dx < -200 ? 2 : 0;
    auto delegate = myslideDelegate.lock();
    // Both marks are set before the delegate is called, so further moves during its work do not
    // report again. Nothing in this class clears slideFlag, so it has to be reset from outside
    // before another swipe counts.
    if (direction && delegate && !slideFlag) {
        slideFlag = true;
        m_nStartPosX = -1;
        delegate->dealTheDirection(direction);
    }
}

// The marker test comes first and does not return, so a tap on the marker goes on to the
// double-tap and cross-hair steps as well.
void DataZstComponent::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    const auto t = ui::anyObject(touches);
    if (!t) return;
    const cg::Point p = t->locationInView(this);
    if (haveMineFlag && p.x > -7 && p.x < 73 && p.y > titleHeight - 10 && p.y < titleHeight + 70)
        if (auto d = mineDelegate.lock()) d->showMineInfo();
    if (t->tapCount() == 2) {
        if (auto d = detailDelegate.lock()) d->showGpDetail();
        return;
    }
    // A plain tap hides the visible cross-hair, while the end of a drag leaves it where it is;
    // moveFlag tells the two apart.
    if (zstCross->showFlag) {
        if (!moveFlag) zstCross->showFlag = false;
        zstCross->refreshShow();
        return;
    }
    if (moveFlag) return;
    // Taps on the axis texts or the left margin do not open the cross-hair.
    if (p.x > 3 && p.x < viewWidth - 55) {
        zstCross->xPos = static_cast<float>(p.x);
        zstCross->yPos = static_cast<float>(p.y);
        zstCross->refreshShow();
        zstCross->showFlag = true;
        showCrossInfo(static_cast<float>(p.x));
    }
}
