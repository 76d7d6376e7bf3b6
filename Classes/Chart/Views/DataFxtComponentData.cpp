// The data half of the K-line chart: pages of bars, the window, the live merge, the moving and
// volume averages and the pane scales.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtComponent.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"

namespace {

constexpr int kMinutePeriods[4] = {5, 15, 30, 60};
constexpr float kNoAverage = 0.00001f;

// A converted value as the bar's 32-bit volume, truncated toward zero and held to its range.
int32_t toVolumn(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// Any k other than 0 or 1 reads the third period. Without a settings record the period is 0, which
// calMA, calIt and drawKLine take to mean no average.
int DataFxtComponent::maParam(int k) const {
    const auto record = zbSettings(22);
    if (!record) return 0;
    return k == 0 ? record->nParam1 : k == 1 ? record->nParam2 : record->nParam3;
}

void DataFxtComponent::hideCross() {
    if (!fxtCross) return;
    fxtCross->showFlag = false;
    fxtCross->refreshShow();
}

// Brings a quote's figures into the units the bars hold. For a setcode below 2 a volume of 1234
// becomes 123400 when zsflag is off; when it is on, a minute bar derives its volume from the
// amount, so 50000 gives 500. Market type 102 carries volInstock in the amount slot, which callers
// replace instead of summing.
KLineUnits DataFxtComponent::unitsOf(const SinHqInfo& quote, bool minuteBar, float amount, float volume) const {
    const int setcode = quote.setcode;
    if (setcode < 2) {
        if (!quote.zsflag) return {amount, toVolumn(static_cast<double>(volume) * 100.0)};
        return {amount, minuteBar ? toVolumn(static_cast<double>(amount) / 100.0) : toVolumn(volume)};
    }
    if (setcode == 27) return {amount / 1000000.0f, toVolumn(static_cast<double>(volume) / 10000.0)};
    if (setcode == 31 || setcode == 32) return {amount, toVolumn(static_cast<double>(volume) / 100.0)};
    if (EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(setcode)) == 102)
        return {static_cast<float>(quote.volInstock), toVolumn(volume)};
    return {amount, toVolumn(volume)};
}

void DataFxtComponent::showAnalyse(const std::vector<Analyse_Unit>& bars, const SinHqInfo& quote) {
    cursor = 0;
    currInfo = quote.deepCopy();
    // Baselines for refreshAnalyse: in periods 5 and 6 the first live quote adds only what exceeds
    // these totals.
    oriAmount = quote.amount;
    oriVol = quote.volume;
    hideCross();
    if (m_ReadNum == 0) {
        m_AnalyseData = bars;
        m_nZoomfreshConunt = 0;
        m_ZbData.clear();
        m_ReadNum = static_cast<int>(m_AnalyseData.size());
    } else {
        m_AnalyseData = bars;
        // Each later load lifts the read count by one page at most: 100 read, a page of 50 and 120
        // bars give 120. Empty input empties the bars but keeps the count, so loops must also stop
        // at the vector's size.
        if (!bars.empty()) m_ReadNum = std::min(m_ReadNum + m_PerReadNum, static_cast<int>(m_AnalyseData.size()));
    }
    if (periodIndex == 4) {
        if (hisDetailButton) hisDetailButton->setAlpha(m_bhidegnflag ? 0 : 1);
        const bool adjustable = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(quote.setcode)) == 100 &&
                                !quote.zsflag && !m_bhidegnflag;
        if (fqButton) {
            fqButton->setAlpha(adjustable ? 1 : 0);
            if (adjustable) bringSubviewToFront(fqButton.get());
        }
    } else {
        if (hisDetailButton) hisDetailButton->setAlpha(0);
        if (fqButton) fqButton->setAlpha(0);
    }
    if (maxMark) maxMark->setText("");
    if (minMark) minMark->setText("");
    // The order matters: calIt needs the window placed here and the averages filled by calMA,
    // since both feed the price range.
    prepareData();
    calMA();
    calIt();
    dataFlag = true;
    setNeedsDisplay();
}

void DataFxtComponent::updateKLine(const std::vector<Analyse_Unit>& bars) {
    hideCross();
    if (!bars.empty()) {
        std::vector<Analyse_Unit> joined;
        joined.reserve(bars.size() + m_AnalyseData.size());
        joined.insert(joined.end(), bars.begin(), bars.end());
        joined.insert(joined.end(), m_AnalyseData.begin(), m_AnalyseData.end());
        m_AnalyseData = std::move(joined);
    }
    // Rows here pair with bars by index, so bars inserted in front make them stale. The left index
    // moves by the same amount, keeping the window on the bars it showed: 50 older bars turn 10
    // into 60.
    m_ZbData.clear();
    m_ReadNum += static_cast<int>(bars.size());
    m_LeftNum += static_cast<int>(bars.size());
    calMA();
    calZB();
    dataFlag = true;
}

void DataFxtComponent::prepareData() {
    if (drawIndex < 0 || drawIndex >= 4) return;
    m_DrawNum = kDrawNums[drawIndex];
    calData();
}

// Puts the window at the newest end: 120 bars read and 60 drawn give a left index of 60 and a
// cursor of 119. With nothing read the cursor becomes -1.
void DataFxtComponent::calData() {
    if (m_ReadNum < m_DrawNum) m_DrawNum = m_ReadNum;
    m_LeftNum = std::max(0, m_ReadNum - m_DrawNum);
    cursor = m_LeftNum + m_DrawNum - 1;
    calDataEx();
}

void DataFxtComponent::calDataEx() {
    // Below 20 bars each slot is a twentieth of the width, which stops a few bars from stretching
    // and keeps a count of 0 out of the division. A width of 300 with 60 bars gives a slot of 5:
    // body 2.75, gap 2.25.
    dPer = m_DrawNum < 20 ? drawWidth / 20 : drawWidth / static_cast<float>(m_DrawNum);
    if (dPer > 54) {
        dPer = 54;
        m_dWidth = 29.7f;
        m_dDistance = 24.3f;
    } else if (dPer * 0.55f < 1) {
        m_dWidth = dPer - 1;
        m_dDistance = 1;
    } else {
        m_dWidth = dPer * 0.55f;
        m_dDistance = dPer * 0.45f;
    }
}

void DataFxtComponent::calMA() {
    const int N = std::min(m_ReadNum, static_cast<int>(m_AnalyseData.size()));
    int periods[3];
    // The cap gives a short history shorter averages: 10 bars and a setting of 20 make a period of
    // 9, first filled at bar 8. calIt and drawKLine test the uncapped setting and pass over such
    // values.
    for (int k = 0; k < 3; ++k) periods[k] = static_cast<int16_t>(std::min(maParam(k), N - 1));
    float Analyse_Unit::*fields[3] = {&Analyse_Unit::maFive, &Analyse_Unit::maTen, &Analyse_Unit::maTwn};
    for (int k = 0; k < 3; ++k) {
        const int p = periods[k];
        for (int i = 0; i < N; ++i) {
            // A period of 0 (one bar, or no settings) has no average: 0 rather than 0 / 0.
            float v = kNoAverage;
            if (p < 1) v = 0;
            else if (i >= p - 1) {
                float s = 0;
                for (int j = i - p + 1; j <= i; ++j) s += m_AnalyseData[j].closep;
                v = s / static_cast<float>(p);
            }
            m_AnalyseData[i].*fields[k] = v;
        }
    }
}

void DataFxtComponent::calVol() {
    if (m_ZbData.size() < static_cast<size_t>(std::max(m_ReadNum, 0)))
        m_ZbData.assign(static_cast<size_t>(m_ReadNum), zb_Unit{});
    const int rows = std::min({m_ReadNum, static_cast<int>(m_ZbData.size()), static_cast<int>(m_AnalyseData.size())});
    for (int i = 0; i < rows; ++i) {
        if (i >= 4) {
            int64_t sum = 0;
            for (int j = i - 4; j <= i; ++j) sum += m_AnalyseData[j].volumn;
            m_ZbData[i].vol_Five = static_cast<float>(static_cast<double>(sum) / 5.0);
        } else {
            m_ZbData[i].vol_Five = static_cast<float>(m_AnalyseData[i].volumn);
        }
    }
    // Joining two adjacent five-bar means gives the ten-bar mean: row 9 combines rows 5 to 9 with
    // rows 0 to 4, so vol_Five must be filled first.
    for (int j = 0; j < rows; ++j)
        m_ZbData[j].vol_Ten = j >= 9 ? (m_ZbData[j].vol_Five + m_ZbData[j - 5].vol_Five) / 2
                                     : static_cast<float>(m_AnalyseData[j].volumn);
}

void DataFxtComponent::calIt() {
    float top = 0, bottom = 0;
    int32_t maxVol = 0;
    const int count = static_cast<int>(m_AnalyseData.size());
    if (m_LeftNum >= 0 && m_LeftNum < count) {
        const Analyse_Unit& first = m_AnalyseData[m_LeftNum];
        top = first.highp;
        bottom = first.lowp;
        maxVol = first.volumn;
        m_MaxIndex = m_MinIndex = m_LeftNum;
        const int p1 = maParam(0), p2 = maParam(1), p3 = maParam(2);
        for (int i = m_LeftNum; i < m_LeftNum + m_DrawNum && i < count; ++i) {
            const Analyse_Unit& b = m_AnalyseData[i];
            if (b.highp > top) { top = b.highp; m_MaxIndex = i; }
            if (b.lowp < bottom) { bottom = b.lowp; m_MinIndex = i; }
            // An average counts once its bar has a whole window (a period of 0 has no average).
            const auto widen = [&](int p, float v) {
                // The index test keeps filler averages from dragging the bottom toward zero, and v
                // == v drops NaN. drawKLine skips by the same test, so the averages it draws were
                // counted here.
                if (p >= 1 && i >= p && v == v) { top = std::max(top, v); bottom = std::min(bottom, v); }
            };
            widen(p1, b.maFive);
            widen(p2, b.maTen);
            widen(p3, b.maTwn);
            maxVol = std::max(maxVol, b.volumn);
        }
    }
    const float ratio = bottom > 0.01f ? (top - bottom) / bottom : 0.01f;
    // The margin steps up with the relative range: a high of 12 over a low of 10 gives 0.2, hence
    // a pad of 0.01 and limits of 12.12 and 9.9.
    float pad = ratio >= 0.1f ? 0.01f : ratio >= 0.01f ? 0.0015f : ratio >= 0.0001f ? 0.00015f : ratio;
    // A flat window would have no price range: give it the widest pad, so its bars sit mid-pane.
    if (top <= bottom && top > 0) pad = 0.01f;
    m_MaxPrice = top * (1 + pad);
    m_MinPrice = bottom * (1 - pad);
    const double vol = static_cast<double>(maxVol) * 1.01;
    m_MaxVol = vol >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int>(vol);
    const float range = m_MaxPrice - m_MinPrice;
    m_PricePerUnit = range > 0 && std::isfinite(range) ? m_fPerUnitHeight * 6 / range : 0;
}

int DataFxtComponent::getTodayCursor(int date, int time) const {
    for (int i = static_cast<int>(m_AnalyseData.size()) - 1; i >= 0; --i)
        if (m_AnalyseData[i].date == date && m_AnalyseData[i].time == time) return i;
    return -1;
}

bool DataFxtComponent::refreshAnalyse(const SinHqInfo& quote, int nowDate, int nowHour, int nowMinute) {
    if (fqFlag == 2 || m_AnalyseData.empty()) return true;
    Analyse_Unit& last = m_AnalyseData.back();
    const bool futures = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(quote.setcode)) == 102;
    if (periodIndex == 4) {
        // Day figures replace the bar's own, as the quote already holds the day's totals and
        // extremes; a price of 0.01 or less counts as missing.
        if (last.date == nowDate) {
            if (quote.maxP > 0.01f) last.highp = quote.maxP;
            if (quote.minP > 0.01f) last.lowp = quote.minP;
            if (quote.nowP > 0.01f) last.closep = quote.nowP;
            const KLineUnits u = unitsOf(quote, false, quote.amount, quote.volume);
            last.amount = u.amount;
            last.volumn = u.volumn;
        }
    } else if (periodIndex == 5 || periodIndex == 6) {
        // Periods 5 and 6 add only the growth since the previous quote: a baseline volume of 1000
        // and a quote of 1300 add 300, before conversion. The baselines advance even if the date
        // differs.
        const float dAmount = quote.amount - oriAmount, dVolume = quote.volume - oriVol;
        oriAmount = quote.amount;
        oriVol = quote.volume;
        if (last.date == nowDate) {
            if (quote.maxP > 0.01f && quote.maxP > last.highp) last.highp = quote.maxP;
            if (quote.minP > 0.01f && quote.minP < last.lowp) last.lowp = quote.minP;
            if (quote.nowP > 0.01f) last.closep = quote.nowP;
            const KLineUnits u = unitsOf(quote, false, dAmount, dVolume);
            last.volumn = toVolumn(static_cast<double>(last.volumn) + u.volumn);
            if (futures) last.amount = u.amount;
            else last.amount += u.amount;
        }
    } else if (periodIndex >= 0 && periodIndex <= 3) {
        // May append to the vector and so invalidate the reference taken above, which must not be
        // used after this call.
        mergeMinuteBar(quote, nowDate, nowHour, nowMinute, kMinutePeriods[periodIndex]);
    }
    // calDataEx, unlike calData, leaves the left index alone, so a quote that appends no bar does
    // not move the window.
    calDataEx();
    calMA();
    calIt();
    dataFlag = true;
    setNeedsDisplay();
    return true;
}

// A quote holds day totals, so a minute bar gets the total less what today's earlier bars hold.
// Nothing is merged unless today's first bar is already loaded.
void DataFxtComponent::mergeMinuteBar(const SinHqInfo& quote, int nowDate, int nowHour, int nowMinute, int period) {
    auto hub = eGetData.lock();
    if (!hub || !currInfo) return;
    const int setcode = currInfo->setcode;
    const std::string pzdm = currInfo->gpcode.value_or("");
    std::vector<std::string> bounds;
    hub->getValidTimeWithMarketID(static_cast<uint8_t>(setcode), bounds, pzdm);
    if (bounds.empty()) return;
    const int firstBar = std::atoi(bounds[0].c_str()) + period;
    const int T = getTodayCursor(nowDate, firstBar);
    if (T < 0) return;
    int M = hub->getQorMinute(nowHour, nowMinute, setcode, pzdm);
    if (EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(setcode)) == 101) M -= 15;
    const int E = hub->getMinuteFromFZ(M - 1, 1, setcode, pzdm);
    const bool append = E > m_AnalyseData.back().time;
    // When appending, the current last bar counts as earlier; otherwise it is the one being
    // rebuilt and is left out. With T at 100 and 103 bars, that sums bars 100 to 102 or 100 to
    // 101.
    const int lastEarlier = static_cast<int>(m_AnalyseData.size()) - (append ? 1 : 2);
    double sumAmount = 0, sumVolume = 0;
    for (int i = T; i <= lastEarlier; ++i) {
        sumAmount += m_AnalyseData[i].amount;
        sumVolume += m_AnalyseData[i].volumn;
    }
    const SinHqInfo& market = append ? quote : *currInfo;
    const bool futures = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(market.setcode)) == 102;
    const bool mainlandIndex = market.setcode < 2 && market.zsflag;
    const KLineUnits u = unitsOf(market, true, quote.amount, quote.volume);
    const auto fill = [&](Analyse_Unit& bar) {
        if (futures) {
            bar.amount = u.amount;
            bar.volumn = toVolumn(u.volumn - sumVolume);
        } else {
            bar.amount = static_cast<float>(u.amount - sumAmount);
            // For such an index the volume follows from the bar's amount: a total of 50000 with
            // 42000 already in earlier bars leaves 8000, so 80.
            bar.volumn = mainlandIndex ? toVolumn(static_cast<double>(bar.amount) / 100.0) : toVolumn(u.volumn - sumVolume);
        }
    };
    if (append) {
        Analyse_Unit bar;
        bar.date = nowDate;
        // The bar's end by its place in the day, so a bar after a session break is stamped in the
        // next session, never inside the break.
        const int todays = static_cast<int>(m_AnalyseData.size()) - T;
        bar.time = hub->getMinuteFromFZ(todays, period, setcode, pzdm);
        // Stamps must keep rising, since the next merge compares against the last one to decide
        // whether to append.
        if (bar.time <= m_AnalyseData.back().time) bar.time = m_AnalyseData.back().time + period;
        bar.openp = bar.highp = bar.lowp = bar.closep = quote.nowP;
        fill(bar);
        m_AnalyseData.push_back(bar);
        m_ReadNum += 1;
        m_LeftNum = std::max(0, m_ReadNum - m_DrawNum);
        cursor = m_ReadNum - 1;
    } else {
        Analyse_Unit& last = m_AnalyseData.back();
        // Only the latest price widens the bar, because maxP and minP cover the whole day.
        if (quote.nowP > 0.01f) {
            if (quote.nowP > last.highp) last.highp = quote.nowP;
            if (quote.nowP < last.lowp) last.lowp = quote.nowP;
            last.closep = quote.nowP;
        }
        fill(last);
    }
}
