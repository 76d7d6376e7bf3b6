// CMaintainData: what a quote change derives. The day volume rules, the tick of a change, the
// minute data brought up to the current trading minute, and the last K-line bar. All run under
// the data lock, taken by the caller.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "SessionManager/QuoteServices/TradeTimeTable.h"
#include "clib/XLog.h"

namespace qor::mobile {

using namespace hqbytes;
namespace hi = hqrec::hqinfo;
namespace zs = hqrec::zstans;
namespace tk = hqrec::tickans;
namespace fx = hqrec::fxtans;

namespace {

constexpr int kDeriveUtc8 = 8 * 3600;

// Searching backwards from position 0 can match only at the start, so this is a prefix test that
// does not scan the string.
bool DeriveStarts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// ---- volumes -------------------------------------------------------------------------------------

bool CMaintainData::IsStarOrChiNext() const {
    return (m_nDoMain == 1 && (DeriveStarts(m_strCode, "688") || DeriveStarts(m_strCode, "689"))) ||
           (m_nDoMain == 0 && DeriveStarts(m_strCode, "30"));
}

// For the codes picked by IsStarOrChiNext, a hundredth of kPHVolume is added: 1000 with a
// kPHVolume of 2500 gives 1025. The sum is made in 64 bits so that it is capped instead of
// wrapping.
uint32_t CMaintainData::GetVolume() const {
    const uint32_t volume = HQU(hi::kVolume);
    return IsStarOrChiNext() ? SaturatedU32(uint64_t{volume} + SaturatedU32(HQF(hi::kPHVolume) / 100)) : volume;
}

// A rest of 1 to 99 counts as hundredths: volume 1000 with rest 50 gives 1000.5. noOddShares drops
// that part only for codes outside IsStarOrChiNext; the others keep it whatever the flag.
double CMaintainData::GetVolumeF(bool noOddShares) const {
    const double volume = HQU(hi::kVolume);
    const int32_t rest = S32(m_hq.data() + hi::kRestVol);
    const bool odd = rest >= 1 && rest <= 99;
    if (IsStarOrChiNext()) return volume + double(HQF(hi::kPHVolume)) / 100 + (odd ? rest * 0.01 : 0);
    return !noOddShares && odd ? volume + rest * 0.01 : volume;
}

// ---- ticks ---------------------------------------------------------------------------------------

bool CMaintainData::ShouldAddTick() const {
    if (S16(m_head.data()) == 44 && m_service) {
        const std::tm local = m_service->Clock().LocalTime(Now());
        // 920 is 15:20 in minutes of the day, so ticks are refused from 15:21 on.
        if (local.tm_hour * 60 + local.tm_min > 920) return false;
    }
    const float now = HQF(hi::kNow);
    if (now < 0.0001f) return false;
    // A change in the odd rest alone is enough for a tick, although the whole volume stands still.
    if (HQU(hi::kVolume) == m_LastVol && S32(m_hq.data() + hi::kRestVol) != m_LastRestVol) return true;
    // m_fLastVol is in the unit MakeTick stored, amount / 10000 or volume, so each comparison
    // below must use the same mode. The small margin absorbs float rounding.
    const double t = double(m_fLastVol) + 0.0001;
    if (m_bAmountVol && HQF(hi::kAmount) / 10000 > t) return true;
    if (!m_bAmountVol && GetVolumeF(m_bNonAShare) > t) return true;
    return (m_nDoMain == 0 || m_nDoMain == 1) && std::fabs(now - m_LastPrice) > 0.0001f;
}

// Besides building the tick, this moves the remembered volume and price forward, so it must run
// once per change and after ShouldAddTick. A second call on the same quote would find no new
// volume.
CMaintainData::Tick CMaintainData::MakeTick() {
    Tick tick{};
    if (!m_bNonAShare && m_service) {
        const std::tm utc = UtcTime(Now() + m_service->ClockOffset());
        // Seconds of the day at UTC+8, not wrapped at midnight: 01:30:00 UTC gives 5400 + 28800 =
        // 34200, which is 09:30:00. For non-A-shares the field stays 0.
        tick.second = uint32_t(utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec + kDeriveUtc8);
    }
    tick.now = HQF(hi::kNow);
    if (m_bAmountVol) {
        // In amount mode the tick's volume is the growth of amount / 10000: an amount of
        // 52,000,000 after a remembered 5000 gives 5200 - 5000 = 200.
        tick.nowVol = SaturatedS32(HQF(hi::kAmount) / 10000 - m_fLastVol);
        m_fLastVol = HQF(hi::kAmount) / 10000;
        m_LastVol = HQU(hi::kVolume);
        m_LastPrice = tick.now;
        tick.inOutFlag = 2;
        return tick;
    }
    // The unsigned difference is read as signed, so a day volume falling from 1010 to 1000 gives
    // -10, which AppendTick refuses once the list holds a tick.
    tick.nowVol = m_bNonAShare ? SaturatedS32(GetVolumeF(true) - m_fLastVol)
                               : static_cast<int32_t>(GetVolume() - m_LastVol);
    m_fLastVol = float(GetVolumeF(m_bNonAShare));
    m_LastVol = GetVolume();
    m_LastPrice = tick.now;
    m_LastRestVol = S32(m_hq.data() + hi::kRestVol);
    tick.inOutFlag = IsStarOrChiNext() && HQF(hi::kPHVolume) > 0.00009f ? 5 : m_hq[hi::kInOutFlag];
    return tick;
}

bool CMaintainData::AppendTick(const Tick& tick) {
    if (m_tickAns.size() < tk::kTicks) return false;
    const uint16_t num = U16(m_tickAns.data() + tk::kNum);
    // A tick carrying the whole day volume has no earlier volume behind it, so it is refused like
    // a negative one. The first tick of an empty list is taken whatever its volume.
    const bool take = (tick.nowVol >= 0 && uint32_t(tick.nowVol) != HQU(hi::kVolume)) || num == 0;
    // The tick's time as the log lines show it, formatted only when a line will be written.
    char when[32] = "";
    if (clibGetGlobalXLog().IsEnabled(take && num != 0xFFFF ? XLOG_INFO : XLOG_WARN))
        std::snprintf(when, sizeof when, "%u %02u:%02u:%02u", HQU(hi::kHQDate), tick.second / 3600 % 100,
                      tick.second / 60 % 60, tick.second % 60);
    // The count is a 16-bit field; one more tick at 0xFFFF would wrap it to 0.
    if (!take || num == 0xFFFF) {
        XLOG(XLOG_WARN, 0, "Tick Err:[Time:%s,Now:%f,NowVol:%d;VolInStock_dif:%d,Flag=%d]", when, double(tick.now),
             tick.nowVol, tick.volInStockDif, tick.inOutFlag);
        XLOG(XLOG_WARN, 0, "Tick Err:[LastpRICE=%f,LastVolume=%f,Num=%d]", double(m_LastPrice), double(m_fLastVol),
             num);
        XLOG(XLOG_WARN, 0, "Tick Err Hq:[Time:%d:%d,Now:%f,NowVol:%d;CJBS:%d,Volume=%f]", HQU(hi::kHQDate),
             HQU(hi::kHQTime), double(HQF(hi::kNow)), HQU(hi::kVolume), HQU(hi::kCJBS), double(HQF(hi::kAmount)));
        return false;
    }
    XLOG(XLOG_INFO, 0, "Tick:[Time:%s,Now:%f,NowVol:%d;VolInStock_dif:%d,Flag=%d]", when, double(tick.now), tick.nowVol,
         tick.volInStockDif, tick.inOutFlag);
    // The new tick goes after the last one; only the summary behind it moves.
    uint8_t item[tk::kItemSize];
    PutU32(item + tk::kSecond, tick.second);
    PutF32(item + tk::kNow, tick.now);
    PutS32(item + tk::kNowVol, tick.nowVol);
    PutS32(item + tk::kVolInStockDif, tick.volInStockDif);
    PutU16(item + tk::kInOutFlag, static_cast<uint16_t>(tick.inOutFlag));
    const size_t at = tk::kTicks + tk::kItemSize * num;
    // The position is capped at the buffer's end, in case the buffer is shorter than its count
    // claims.
    m_tickAns.insert(m_tickAns.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_tickAns.size())), item,
                     item + tk::kItemSize);
    PutU16(m_tickAns.data() + tk::kNum, static_cast<uint16_t>(num + 1));
    const size_t end = at + tk::kItemSize;
    // The summary now starts one item later and is refreshed from m_attach, but only if it fits in
    // the buffer.
    if (m_tickAns[tk::kAttach] == 1 && end + m_attach.size() <= m_tickAns.size())
        std::memcpy(m_tickAns.data() + end, m_attach.data(), m_attach.size());
    return true;
}

// ---- minute data ---------------------------------------------------------------------------------

int TradeMinuteIndex(int t, const int (&p)[4][2]) {
    // Turns a minute of the day into a 1-based count of trading minutes. With periods 570-690 and
    // 780-900, 570 gives 1, 600 gives 31, the whole break from 690 to 779 gives 120, 780 gives
    // 121, and 900 or later gives 240. Unused periods are zero pairs and add nothing.
    const int s1 = p[0][1] - p[0][0], s2 = p[1][1] - p[1][0], s3 = p[2][1] - p[2][0], s4 = p[3][1] - p[3][0];
    if (t <= p[0][0]) return 1;
    if (t < p[0][1]) return t - p[0][0] + 1;
    if (t < p[1][0]) return s1;
    if (t < p[1][1]) return s1 + t - p[1][0] + 1;
    if (t < p[2][0]) return s1 + s2;
    if (t < p[2][1]) return s1 + s2 + t - p[2][0] + 1;
    if (t < p[3][0]) return s1 + s2 + s3;
    if (t < p[3][1]) return s1 + s2 + s3 + t - p[3][0] + 1;
    return s1 + s2 + s3 + s4;
}

int CMaintainData::MinuteIndexAShare(const int (&pairs)[4][2]) const {
    const std::tm utc = UtcTime(Now() + (m_service ? m_service->ClockOffset() : 0));
    // The 480 minutes shift UTC to UTC+8: 01:30 UTC is 90 + 480 = 570. The sum is not wrapped, so
    // from 16:00 UTC on it is 1440 or more.
    return TradeMinuteIndex(utc.tm_hour * 60 + utc.tm_min + 480, pairs);
}

int CMaintainData::MinuteIndexByRow(const TradeTimeRow& row, const int (&pairs)[4][2]) const {
    // An index of 0 makes UpdateZST add no points.
    if (!m_service) return 0;
    const std::tm local = m_service->Clock().LocalTime(Now() + m_service->ClockOffset());
    int t = local.tm_hour * 60 + local.tm_min;
    // Periods that run past midnight are written beyond 1440. With a last close of 1590, 01:00 is
    // 60 and becomes 1500, which falls inside the period.
    if (row.lastClose > 1440 && t < row.firstOpen) t += 1440;
    return TradeMinuteIndex(t, pairs);
}

int16_t CMaintainData::CurrentMinuteIndex(const TradeTimeRow& row) const {
    int pairs[4][2] = {};
    const int used = std::clamp<int>(row.count, 0, 3);
    for (int i = 0; i < used; ++i) pairs[i][0] = row.periods[i][0], pairs[i][1] = row.periods[i][1];
    // 100000 lies beyond any close, so a finished day yields its full number of minutes.
    if (m_bDayOver) return static_cast<int16_t>(TradeMinuteIndex(100000, pairs));
    const int index = m_nDoMain == 0 || m_nDoMain == 1 ? MinuteIndexAShare(pairs) : MinuteIndexByRow(row, pairs);
    return static_cast<int16_t>(index);
}

// The last minute gets what the day total leaves after all earlier points. In amount mode points
// hold hundredths: a total of 5200 and a sum of 510000 give (5200 - 5100) * 100 = 10000. That
// branch is floored at 0; the volume branch may go negative, which UpdateZST handles.
float CMaintainData::CalcLastMinuteVol() const {
    const int num = U16(m_zstAns.data() + zs::kNum);
    double sum = 0;
    for (int i = 0; i + 1 < num; ++i) sum += S32(m_zstAns.data() + zs::kPoints + 18 * size_t(i) + zs::kNV);
    if (m_bAmountVol && (m_nDoMain == 0 || m_nDoMain == 1))
        return float(std::max(double(HQF(hi::kAmount)) / 10000 - sum / 100, 0.0) * 100);
    return float(double(HQU(hi::kVolume)) - sum);
}

bool CMaintainData::UpdateZST(bool forced) {
    const int64_t now = Now();
    // Updates are held to one every three seconds; forced lifts only that limit, not the need for
    // loaded minute data.
    if ((now - m_tLastZST <= 2 && !forced) || !m_bZSTSet || m_zstAns.size() < zs::kPoints || m_hqInfoReq.size() < 26)
        return false;
    TradeTimeRow row = GetTradeTimeTable().Find(m_nDoMain, hqrec::FieldText(m_hqInfoReq.data() + 4, 22).c_str());
    // For these code prefixes the last period is made to end at 930, which is 15:30.
    if (((m_nDoMain == 1 && DeriveStarts(m_strCode, "204")) || (m_nDoMain == 0 && DeriveStarts(m_strCode, "131"))) && row.count > 0)
        row.periods[row.count - 1][1] = 930;
    // b is the number of minutes the day should have by now, c the number held; the gap between
    // them is filled below.
    const int b = CurrentMinuteIndex(row);
    const int c = U16(m_zstAns.data() + zs::kNum);
    const size_t points = zs::kPoints;
    auto point = [&](int i) { return m_zstAns.data() + points + 18 * size_t(i); };
    uint8_t last[18] = {};
    if (c >= 1) {
        // The last point is copied out because the insert below may move the buffer.
        std::memcpy(last, point(c - 1), 18);
    } else {
        const uint32_t time = HQU(hi::kHQTime);
        // With no point yet, the quote time gives the starting minute: 93015 becomes 9 * 60 + 30 =
        // 570, and the first added point is labelled 571.
        PutU16(last, static_cast<uint16_t>(time / 10000 * 60 + time / 100 % 100));
    }
    int count = c;
    if (b > c) {
        XLOG(XLOG_NOTICE, 0, "补全分钟线个数=%d", b - c);
        // The added points go before the summary, which moves behind them.
        std::vector<uint8_t> added(18 * size_t(b - c), 0);
        uint16_t minute = U16(last + zs::kM);
        // Missed minutes repeat the last known price, average and lead with zero volume. Going
        // from 10 points to 13 adds three such points.
        for (int i = 0; i < b - c; ++i) {
            uint8_t* p = added.data() + 18 * size_t(i);
            PutU16(p + zs::kM, ++minute);
            std::memcpy(p + zs::kN, last + zs::kN, 8);  // N and A
            std::memcpy(p + zs::kLead, last + zs::kLead, 4);
        }
        const size_t at = std::min(points + 18 * size_t(c), m_zstAns.size());
        m_zstAns.insert(m_zstAns.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
        // The new count must be stored before CalcLastMinuteVol runs, since that reads it to tell
        // which point is the last.
        PutU16(m_zstAns.data() + zs::kNum, static_cast<uint16_t>(b));
        XLOG(XLOG_INFO, 0, "has_attachinfo=%d", m_zstAns[zs::kHasAttach]);
        const size_t end = points + 18 * size_t(b);
        if (m_zstAns[zs::kHasAttach] == 1 && end + m_attach.size() <= m_zstAns.size())
            std::memcpy(m_zstAns.data() + end, m_attach.data(), m_attach.size());
        count = b;
    }
    // Even with nothing to update the time is noted, so the interval limit applies to the next
    // call.
    if (count < 1) {
        m_tLastZST = now;
        return true;
    }
    // Fetched only after the insert, as earlier pointers may no longer be valid.
    uint8_t* p = point(count - 1);
    PutF32(p + zs::kN, HQF(hi::kNow));
    PutF32(p + zs::kA, HQF(hi::kAverage));
    PutS32(p + zs::kNV, SaturatedS32(CalcLastMinuteVol()));
    PutF32(p + zs::kLead, HQF(hi::kLead));
    auto logPoint = [&](const uint8_t* q) {
        XLOG(XLOG_INFO, 0, "ZST:[Minute:%d,Now:%f,Average:%f;NowVol:%d;AllVol:%d]", U16(q + zs::kM),
             double(F32(q + zs::kN)), double(F32(q + zs::kA)), S32(q + zs::kNV), HQU(hi::kVolume));
    };
    // When points were just added and the last volume came out negative, the whole list is logged.
    // The value is set to 0 only after logging, so the log shows what was calculated.
    if (b > c && S32(p + zs::kNV) < 0)
        for (int i = 0; i < count; ++i) logPoint(point(i));
    logPoint(p);
    if (S32(p + zs::kNV) < 0) PutS32(p + zs::kNV, 0);
    m_tLastZST = now;
    return true;
}

// ---- the last K-line bar ---------------------------------------------------------------------------

bool CMaintainData::UpdateLastBar() {
    if (m_fxtAns.size() < fx::kBars) return false;
    const int num = S16(m_fxtAns.data() + fx::kNum);
    // The claimed bar count is checked against the buffer size before the last bar is addressed.
    if (num < 1 || m_fxtAns.size() < fx::kBars + fx::kBarSize * size_t(num)) return false;
    uint8_t* bar = m_fxtAns.data() + fx::kBars + fx::kBarSize * size_t(num - 1);
    constexpr float e = 0.0001f;
    const float now = HQF(hi::kNow), open = HQF(hi::kOpen), max = HQF(hi::kMax), min = HQF(hi::kMin);
    float o, c, h, l;
    if (now >= e && open >= e && max >= e && min >= e) {
        o = open, c = now, h = std::max(max, now), l = std::min(min, now);
    } else {
        // Missing prices are replaced by the open, else the previous bar's close, else 0. With
        // only now = 10.2 known and a previous close of 10.0, the bar becomes open 10.0, close
        // 10.2, high 10.2, low 10.0.
        const float p = open > e ? open : num >= 3 ? F32(bar - fx::kBarSize + fx::kClose) : 0.0f;
        o = open >= e ? open : p;
        c = now >= e ? now : p;
        h = max >= e ? max : p;
        l = min >= e ? min : p;
        // Replaced values may contradict each other, so high and low are widened to enclose open
        // and close.
        h = std::max({h, o, c});
        l = std::min({l, o, c});
    }
    PutF32(bar + fx::kOpen, o);
    PutF32(bar + fx::kClose, c);
    PutF32(bar + fx::kHigh, h);
    PutF32(bar + fx::kLow, l);
    const uint32_t volume = HQU(hi::kVolume);
    // m_head is addressed 8 bytes lower than the hqinfoans offsets, hence the subtraction here and
    // for the unit.
    const bool useUnit = m_head[hqrec::hqinfoans::kUseVolUnit - 8] != 0;
    const uint32_t unit = useUnit ? SaturatedU32(F32(m_head.data() + hqrec::hqinfoans::kVolUnit - 8)) : 1;
    // Multiplied in 64 bits first: 30,000,000 times a unit of 200 is 6,000,000,000, more than the
    // 32-bit field can hold.
    PutU32(bar + fx::kVolume, SaturatedU32(uint64_t{volume} * unit));
    return true;
}

}  // namespace qor::mobile
