// The data side of the minute chart: a day of points, the live merge, repairs, scales and texts.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataZstComponent.h"
#include "Classes/Tools/ScreenSession.h"

// The position is the key, so inserting or reordering entries renames industries, and a missing
// entry would leave a null pointer at the end without a compile error. showMinute reads
// hyTitleArray, not this table; while that is empty the industry shows as a blank.
const std::array<const char*, 52> DataZstComponent::kIndustries = {
    "金融行业", "其它类一", "钢铁行业", "家具行业", "石油行业", "公路桥梁", "汽车类",   "交通运输", "医疗器械",
    "酒店旅游", "房地产",   "商业百货", "物资外贸", "食品行业", "纺织行业", "电力行业", "农林牧渔", "传媒娱乐",
    "化工行业", "煤炭行业", "建筑建材", "水泥行业", "家电行业", "电子信息", "综合行业", "机械行业", "化纤行业",
    "农药化肥", "电器行业", "摩托车",   "开发区",   "自行车",   "船舶制造", "生物制药", "电子器件", "有色金属",
    "酿酒行业", "造纸行业", "环保行业", "陶瓷行业", "服装鞋类", "供水供气", "发电设备", "其它类二", "纺织机械",
    "印刷包装", "塑料制品", "玻璃行业", "飞机制造", "其它制造", "仪器仪表", "非金属品",
};

namespace {

// Converting a double outside the int32_t range is undefined in C++, so values are held at the
// limits and NaN becomes 0: 1e12 gives INT32_MAX.
int32_t truncated(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

std::string withUnit(const char* fmt, double v, const char* unit) { return chart::format(fmt, v) + unit; }
std::string intText(long long v) { return chart::formatInt("%lld", v); }

}  // namespace

// Sessions that run past midnight count on beyond 1440, so 1590 becomes 150 and reads 02:30.
std::string DataZstComponent::getTimeFromMinute(int minute) {
    if (minute >= 1440) minute -= 1440;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", minute / 60, minute % 60);
    return buf;
}

std::string DataZstComponent::pzdm() const { return currInfo ? currInfo->gpcode.value_or("") : ""; }

// Without a security the class is 100, which leads to the default branches of the grid, the axis
// and the texts.
int DataZstComponent::marketClass() const {
    return currInfo ? EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(currInfo->setcode)) : 100;
}

// Replaces the whole day. The cross-hair is switched off first, since calIt would otherwise fill
// the texts from its old position, and currInfo is set before setTimeAxiesLabel, which reads the
// market from it. An empty day returns before scales and value texts are touched.
void DataZstComponent::showMinute(const std::vector<Minute_Unit>& points, const SinHqInfo& quote) {
    dataFlag = true;
    zstCross->showFlag = false;
    zstCross->refreshShow();
    currInfo = quote.deepCopy();
    m_MinuteData.clear();
    setTimeAxiesLabel();
    m_MinuteData = points;
    if (m_MinuteData.empty()) return;
    // An index or a security without an industry number hides the pair. The test for J_hy below 1
    // also keeps the subtraction further down from wrapping to a huge index.
    if (quote.zsflag || quote.J_hy < 1) {
        hyTitle->setAlpha(0);
        hyValue->setAlpha(0);
    } else {
        hyTitle->setAlpha(1);
        hyValue->setAlpha(1);
        const size_t i = static_cast<size_t>(quote.J_hy - 1);
        const std::string name = i < hyTitleArray.size() ? hyTitleArray[i] : "(null)";
        hyValue->setText(name == "(null)" ? " " : name);
    }
    calIt();
    setNeedsDisplay();
}

// Merges a live quote into the day. False means that the quote's minute does not adjoin the stored
// points, so minutes in between are lacking. True also covers the cases where nothing was merged:
// no hub, no points yet, or a minute before the last one.
bool DataZstComponent::refreshMinute(const SinHqInfo& quote, int nowHour, int nowMinute) {
    currInfo = quote.deepCopy();
    auto hub = eGetData.lock();
    if (!hub) return true;
    const std::string code = pzdm();
    // Slots count from 1. With 120 points, slot 120 rewrites the last point, 121 appends one, and
    // 123 is a gap.
    int slot = hub->getQorMinute(nowHour, nowMinute, quote.setcode, code);
    const int stamp = hub->getMinuteFromFZ(slot - 1, 1, quote.setcode, code) - 1;
    const int count = static_cast<int>(m_MinuteData.size());
    if (count == 0 || slot < count) return true;
    const bool mainland = quote.setcode == 0 || quote.setcode == 1;
    if (slot - count > 1) {
        if (mainland) return false;
        // Without real-time rights class 101 quotes run 15 minutes late, so the slot is moved
        // back: with 100 points, slot 115 becomes 100 and updates the last point, 116 appends. The
        // check that follows leaves a difference of 0 or 1, which the indexing below depends on.
        if (EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(quote.setcode)) == 101 &&
            !screen::client(hub.get()).m_brealggflag)
            slot -= 15;
        if (slot - count < 0 || slot - count > 1) return false;
    }
    const bool append = slot - count == 1;
    // The quote carries totals for the day, so the minute's own volume is the total less the
    // points before it. A total of 5000 after 4800 gives 200. The slot being rewritten is left out
    // of the sum, otherwise its old volume would be subtracted as well.
    int64_t prev = 0;
    for (int i = 0; i < slot - 1 && i < count; ++i) prev += m_MinuteData[i].nowvol;
    int32_t volume;
    float average;
    if (quote.zsflag) {
        // For a mainland index the turnover is stored in hundreds: an amount of 1,000,000 with
        // 9,000 already stored gives (1,000,000 - 900,000) / 100 = 1,000. valueLabels multiplies
        // by 100 again.
        volume = mainland ? truncated((static_cast<double>(quote.amount) - 100.0 * static_cast<double>(prev)) / 100.0)
                          : truncated(static_cast<double>(quote.volume) - static_cast<double>(prev));
        // The index average is J_zgb, scaled by the third sellP entry if that reads above 0.01. A
        // text that is no number parses as 0 and leaves it unscaled.
        const float sell = quote.sellP && quote.sellP->size() > 2 ? std::strtof((*quote.sellP)[2].c_str(), nullptr) : 0;
        average = sell > 0.01f ? quote.J_zgb * sell : quote.J_zgb;
        // slot - 2 is the point before the one being written, both when appending and when
        // rewriting.
        if (average < 0.01f && count >= 2 && slot >= 2) average = m_MinuteData[slot - 2].average;
    } else {
        volume = truncated(static_cast<double>(quote.volume) - static_cast<double>(prev));
        // Mainland volume counts lots of 100 shares: an amount of 1,050,000 over 1,000 lots gives
        // 1,050,000 / 100,000 = 10.5 per share.
        const double divisor = mainland ? static_cast<double>(quote.volume) * 100.0 : quote.volume;
        // Without volume there is no average price: 0, never amount / 0.
        average = divisor > 0 ? static_cast<float>(quote.amount / divisor) : 0;
    }
    if (append) {
        Minute_Unit p;
        p.minute = static_cast<int16_t>(stamp);
        p.now = quote.nowP;
        p.average = average;
        p.nowvol = volume;
        if (!mainland) p.activeCapital = static_cast<uint32_t>(quote.volInstock);
        m_MinuteData.push_back(p);
    } else {
        Minute_Unit& p = m_MinuteData[slot - 1];
        p.now = quote.nowP;
        p.average = average;
        p.nowvol = volume;
        if (!mainland) p.activeCapital = static_cast<uint32_t>(quote.volInstock);
    }
    calIt();
    setNeedsDisplay();
    return true;
}

// Repairs the points in place, then derives the scales and writes the texts. Run it after each
// change to the points or the quote, because paint reads both the repaired values and the limits
// set here.
void DataZstComponent::calIt() {
    if (m_MinuteData.empty() || !currInfo) return;
    const SinHqInfo& q = *currInfo;
    const float c = q.closeP;
    const bool index = q.zsflag;
    float high = q.maxP > 0.001f ? q.maxP : c, low = q.minP > 0.001f ? q.minP : c;
    int32_t maxVol = 0;
    uint32_t maxOI = 0, minOI = m_MinuteData[0].activeCapital;
    for (const Minute_Unit& p : m_MinuteData) {
        high = std::max(high, p.now);
        low = std::min(low, p.now);
        maxVol = std::max(maxVol, p.nowvol);
        maxOI = std::max(maxOI, p.activeCapital);
        if (p.activeCapital != 0 && p.activeCapital < minOI) minOI = p.activeCapital;
    }
    float band = std::max(std::fabs(high - c), std::fabs(low - c));
    const float r = index ? 0.01f : 0.002f;
    // The band is at least 1% of the close for an index and 0.2% otherwise. The negated test also
    // catches NaN.
    if (!(band > r * c)) band = r * c;
    // An average counts as unusable when it is missing or too far from the close. With a close of
    // 10 and a band of 0.3 the limit is 1.8, so 11.5 stays and 12 is replaced.
    const auto far = [&](float avg) { return avg < 0.001f || std::fabs(avg - c) > 0.15f * c + band; };
    Minute_Unit& first = m_MinuteData[0];
    // The first point is repaired from the close before the loops run, because they copy from the
    // left: a run of bad values takes over the last good one.
    if (first.now < 0.001f) first.now = first.average = c;
    if (far(first.average)) first.average = c;
    for (size_t i = 1; i < m_MinuteData.size(); ++i)
        if (far(m_MinuteData[i].average)) m_MinuteData[i].average = m_MinuteData[i - 1].average;
    for (size_t i = 1; i < m_MinuteData.size(); ++i)
        if (m_MinuteData[i].now < 0.0001f) m_MinuteData[i].now = m_MinuteData[i - 1].now;
    float top = std::max(first.average, first.now), bottom = std::min(first.average, first.now);
    for (size_t i = 1; i < m_MinuteData.size(); ++i) {
        top = std::max({top, m_MinuteData[i].average, m_MinuteData[i].now});
        bottom = std::min({bottom, m_MinuteData[i].average, m_MinuteData[i].now});
    }
    top = std::max(top, c);
    if (!(bottom > 0 && bottom <= c)) bottom = c;
    top = std::max(top, q.maxP);
    // A low of 0 (no trade yet) says nothing about the day's range.
    if (q.minP > 0.001f) bottom = std::min(bottom, q.minP);
    // Widens the shorter side so that the close lies in the middle, where the heavy line and
    // aBaseP are. With a close of 10, a top of 10.5 and a bottom of 9.8, the bottom becomes 9.5.
    const float mid = (top + bottom) / 2;
    if (mid - c > 0.001f) bottom = 2 * c - top;
    else if (mid - c < -0.001f) top = 2 * c - bottom;
    float step = (top - bottom) / 4;
    float minimum;
    if (index) minimum = 1;
    else if (marketClass() == 100 && q.dataPre == 3) minimum = 0.001f;
    else minimum = 0.01f;
    // A flat day would give a scale without height and equal axis texts. With a close of 10 and a
    // minimum of 0.01 the scale runs from 9.98 to 10.02.
    if (step < minimum) {
        step = minimum;
        top = c + 2 * step;
        bottom = c - 2 * step;
    }
    m_dPriceStep = step;
    m_dMaxPrice = top;
    m_dMinPrice = bottom;
    // Adds 10% headroom, so 1000 gives 1100; truncated holds the product within int32_t. The
    // division for an index has its counterpart in getYFromValue.
    m_dMaxVol = truncated(static_cast<double>(maxVol) * 1.1);
    if (index) m_dMaxVol /= 100;
    m_dMaxCCL = truncated(static_cast<double>(maxOI) * 1.01);
    m_dMinCCL = truncated(static_cast<double>(minOI) * 0.98);

    const char* axisFmt = index ? "%.0f" : chart::priceFormat(q.dataPre);
    aMaxP->setText(chart::format(axisFmt, top));
    // Halfway between the top and the close: 10.5 and 10 give 10.25.
    aHMidP->setText(chart::format(axisFmt, top + (top - c) * -0.5f));
    aBaseP->setText(chart::format(axisFmt, c));
    aLMidP->setText(chart::format(axisFmt, c + (top - c) * -0.5f));
    aMinP->setText(chart::format(axisFmt, bottom));
    // 万 is ten thousand and 亿 a hundred million. The middle text is half of v, obtained by
    // doubling the divisor: 300,000,000 in class 101 gives 3.0亿 and 1.5亿.
    const int v = m_dMaxVol;
    switch (marketClass()) {
    case 101:
        aMaxV->setText(v > 100000000 ? withUnit("%.1f", v / 100000000.0, "亿")
                       : v > 100000  ? withUnit("%.1f", v / 10000.0, "万")
                                     : chart::format("%.1f", v));
        aMidV->setText(v > 200000000 ? withUnit("%.1f", v / 200000000.0, "亿")
                       : v > 200000  ? withUnit("%.1f", v / 20000.0, "万")
                                     : chart::format("%.0f", v * 0.5));
        break;
    case 102:
        aMaxV->setText(v > 100000 ? withUnit("%.1f", v / 10000.0, "万") : intText(v));
        aMidV->setText(v > 100000 ? withUnit("%.0f", v / 20000.0, "万") : intText(v / 2));
        break;
    default:
        aMaxV->setText(v > 100000 ? withUnit("%.0f", v / 10000.0, "万") : intText(v));
        aMidV->setText(v > 100000 ? withUnit("%.0f", v / 20000.0, "万") : intText(v / 2));
    }
    // While the cross-hair is up, a live quote must not replace the values of the point under it
    // with those of the last point.
    if (zstCross->showFlag) {
        showCrossInfo(zstCross->xPos);
        return;
    }
    valueLabels(m_MinuteData.back(), false);
    AutoProcessTitle();
}

// Callers have to make sure that currInfo is set. With crossInfo the titles stay as the last calIt
// left them and mainly the values change.
void DataZstComponent::valueLabels(const Minute_Unit& p, bool crossInfo) {
    const SinHqInfo& q = *currInfo;
    const float c = q.closeP;
    const int cls = marketClass();
    const bool index = q.zsflag;
    const auto colour = [&](float v) {
        return v > c ? screen::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR)
               : v < c ? screen::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR)
                       : screen::color(eGetData, &tagEMBCLRCFG::HQ_LEVELCOLOR);
    };
    const char* valueFmt = chart::priceFormat(q.dataPre);
    lTime->setText(getTimeFromMinute(p.minute));
    lNow->setText(chart::format(valueFmt, p.now));
    lNow->setTextColor(colour(p.now));
    lZaf->setTextColor(colour(p.now));
    lAve->setText(chart::format(valueFmt, p.average));
    lAve->setTextColor(colour(p.average));
    const float change = c > 0 ? (p.now - c) * 100 / c : 0;
    lZaf->setText(chart::format(q.dataPre >= 0 && q.dataPre <= 3 ? "%.2f" : "%.3f", change) + "%");
    const long long n = p.nowvol;
    const long long oi = p.activeCapital;
    const auto bigIndex = [&] {
        return n > 100000000 ? withUnit("%.1f", n / 100000000.0, "亿")
               : n > 100000  ? withUnit("%.1f", n / 10000.0, "万")
                             : chart::format("%.0f", static_cast<double>(n));
    };
    // Drops the remainder: 123,456 shows as 12万.
    const auto plain = [&](long long v) { return v > 100000 ? intText(v / 10000) + "万" : intText(v); };
    if (crossInfo && cls == 102) {
        lVol->setText(plain(n));
        CCLValue->setText(plain(oi));
        return;
    }
    if (!crossInfo) tVol->setText(index && (cls == 100 || cls == 101) ? "成交额 " : "成交量 ");
    const bool delayed = !screen::client(eGetData).m_brealggflag && q.setcode != 71;
    switch (cls) {
    case 101:
        if (!crossInfo) {
            // Class 101 has no open interest to show, so its label carries the notice of the
            // 15-minute delay instead.
            CCLLabel->setText(delayed ? "延迟至少15分钟" : "");
            CCLLabel->setAlpha(delayed ? 1 : 0);
            CCLValue->setAlpha(0);
        }
        lVol->setText(index ? bigIndex()
                            : n > 100000000 ? intText(n / 100000000) + "亿" : plain(n));
        break;
    case 102:
        CCLValue->setText(plain(oi));
        if (index) {
            CCLLabel->setAlpha(0);
            CCLValue->setAlpha(0);
            lVol->setText(bigIndex());
        } else {
            // Sets the title again because class 101 may have put its delay notice into the same
            // label.
            CCLLabel->setText("持仓量 ");
            CCLLabel->setAlpha(1);
            CCLValue->setAlpha(1);
            lVol->setText(plain(n));
        }
        break;
    default:
        if (!crossInfo) {
            CCLLabel->setAlpha(0);
            CCLValue->setAlpha(0);
        }
        // Undoes the storage in hundreds: 250,000 stands for 25,000,000 and shows as 2500.0万.
        lVol->setText(index ? (n > 100000 ? withUnit("%.1f", n * 100 / 10000.0, "万") : chart::format("%.0f", n * 100.0))
                            : plain(n));
    }
}

void DataZstComponent::showzstDetail(int index) {
    if (m_MinuteData.empty() || !currInfo) return;
    index = std::clamp(index, 0, static_cast<int>(m_MinuteData.size()) - 1);
    valueLabels(m_MinuteData[index], true);
    AutoProcessTitle();
}

// Inverse of xOfPoint: with a width of 298 and 240 minutes, x 123 gives (123 - 3) * 240 / 240 =
// 120. Right of the last point the last one is shown. Without points the index is -1, which
// showzstDetail turns away before using it.
void DataZstComponent::showCrossInfo(float x) {
    const int n = minutesPerDay();
    const float width = static_cast<float>(viewWidth) - 58;
    int index = width > 0 ? static_cast<int>((x - 3) * n / width) : 0;
    index = std::min(std::max(index, 0), static_cast<int>(m_MinuteData.size()) - 1);
    showzstDetail(index);
}
