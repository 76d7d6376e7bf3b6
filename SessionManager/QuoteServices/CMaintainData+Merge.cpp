// CMaintainData: storing answers, merging quote answers and pushes into the held quote, the
// masked quote's refresh, the notices after a merge, and the reads of the held records.
#include <algorithm>
#include <cstring>

#include "SessionManager/QuoteServices/CHQDataMaintainSvr.h"
#include "SessionManager/QuoteServices/CMaintainData.h"
#include "SessionManager/QuoteServices/CombHQMaskTable.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"

namespace qor::mobile {

using namespace hqbytes;
namespace hi = hqrec::hqinfo;
namespace ph = hqrec::pushhq;

namespace {

constexpr size_t kHQ = hqrec::hqinfoans::kHead;  // the HQInfo block of an answer
constexpr size_t kBlockAndHead = kHQ + hqrec::hqinfoans::kHQInfoSize;
constexpr size_t kTickRoom = 1024;  // ticks a held tick answer takes in without moving

// An answer counts as holding the block only if byte 0 is 1 and the bytes reach past both head and
// block, so callers may then read the full block without another length check.
bool HasHQInfoBlock(const uint8_t* answer, size_t length) { return length >= kBlockAndHead && answer[0] == 1; }

// Input shorter than size comes back at its own length, not padded; a caller that needs the full
// size must resize, as GetNewHq does for the held request.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(size, bytes.size()));
}

}  // namespace

// Takes no lock itself: GetNewHq calls this and HQU while holding m_dataLock, since m_hq is
// rewritten by each full merge.
float CMaintainData::HQF(size_t at) const { return F32(m_hq.data() + at); }
uint32_t CMaintainData::HQU(size_t at) const { return U32(m_hq.data() + at); }

// ---- storing answers ---------------------------------------------------------------------------

void CMaintainData::SetZST(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length) {
    XLOG(XLOG_INFO, 0, "SetZST");
    if (!answer || !hqrec::AnswerLengthFits(hqrec::kReqZST, answer, length)) return;
    int mode;
    {
        Lock guard(m_dataLock);
        // The first accepted answer stays until ClearHeld or SwitchToRefresh drops the flag; until
        // then later answers are ignored, so the minute data built up here is not overwritten.
        if (m_bZSTSet) return;
        m_bZSTSet = true;
        m_zstReq = Prefix(request, hqrec::kZSTReqSize);
        m_zstAns.assign(answer, answer + length);
        // The attachment lies straight behind the 18-byte points: with 241 points it starts 4338
        // bytes after kPoints. It is copied only if all 120 bytes are present; otherwise m_attach
        // keeps what it had.
        const size_t end = hqrec::zstans::kPoints + 18 * size_t(U16(answer + hqrec::zstans::kNum));
        if (answer[hqrec::zstans::kHasAttach] == 1 && end + 120 <= length) std::memcpy(m_attach.data(), answer + end, 120);
        mode = m_nHQMaintainMode;
    }
    // Runs after the lock is released, on the mode copied under it, because Subscribe may acquire
    // a session and execute a job. The 26 bytes cover the market at 2 and the 22-byte code field
    // at 4.
    if (mode == kPush && request.size() >= 26)
        Subscribe(m_service ? m_service->ServerType() : 0, hqrec::FieldText(request.data() + 4, 22),
                  S16(request.data() + 2), false);
}

void CMaintainData::SetTick(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length) {
    XLOG(XLOG_INFO, 0, "SetTick");
    if (!answer || !hqrec::AnswerLengthFits(hqrec::kReqTick, answer, length)) return;
    int mode;
    {
        Lock guard(m_dataLock);
        // As with SetZST, a held answer wins over later ones. Ticks that GetNewHq has appended
        // would be lost if a late answer replaced them.
        if (m_bTickSet) return;
        m_tickReq = Prefix(request, hqrec::kTickReqSize);
        // Room for a session's appended ticks: an append then moves only the summary behind
        // the ticks, never the whole held answer to fresh memory.
        m_tickAns.clear();
        m_tickAns.reserve(length + kTickRoom * hqrec::tickans::kItemSize);
        m_tickAns.assign(answer, answer + length);
        XLOG(XLOG_INFO, 0, "has_attachinfo=%d", answer[hqrec::tickans::kAttach]);
        const size_t end = hqrec::tickans::kTicks + 18 * size_t(U16(answer + hqrec::tickans::kNum));
        if (answer[hqrec::tickans::kAttach] == 1 && end + 120 <= length) std::memcpy(m_attach.data(), answer + end, 120);
        m_bTickSet = true;
        mode = m_nHQMaintainMode;
    }
    // Subscribe refuses until the quote is held together with ticks or an amount-based volume, so
    // both this call and the one in GetNewHq are needed: whichever answer comes last gets through.
    if (mode == kPush && request.size() >= 26)
        Subscribe(m_service ? m_service->ServerType() : 0, hqrec::FieldText(request.data() + 4, 22),
                  S16(request.data() + 2), false);
}

// Unlike SetZST and SetTick, each accepted answer replaces the held one, even when the flag is
// already set.
void CMaintainData::SetFXT(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length) {
    XLOG(XLOG_INFO, 0, "SetFXT");
    if (!answer || !hqrec::AnswerLengthFits(hqrec::kReqFXT, answer, length)) return;
    Lock guard(m_dataLock);
    m_fxtReq = Prefix(request, hqrec::kFXTReqSize);
    m_fxtAns.assign(answer, answer + length);
    m_bFXTSet = true;
}

void CMaintainData::SetCombHQ(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length) {
    if (!answer || !hqrec::AnswerLengthFits(hqrec::kReqCombHQ, answer, length)) return;
    Lock guard(m_dataLock);
    // An answer shorter than the held one is dropped; one of equal or greater length replaces
    // request and answer together, so the two stay a pair.
    if (!m_combAns.empty() && length < m_combAns.size()) return;
    m_combReq = request;
    m_combAns.assign(answer, answer + length);
    m_bCombHQSet = true;
}

void CMaintainData::OnPushQueue(const uint8_t* record, size_t length) {
    // The record must reach at least to kBuy1Num; anything shorter is dropped and the held queue
    // stays. A good record replaces the whole queue.
    if (!record || length < hqrec::queue::kBuy1Num) return;
    {
        Lock guard(m_dataLock);
        m_queue.assign(record, record + length);
    }
    Notice("QueueUpdate", "通知买卖队列数据更新");
}

// ---- merging -------------------------------------------------------------------------------------

void CMaintainData::OnPushHQ(const uint8_t* record, size_t length, int kind) {
    // The fixed part is checked first because the level count is read from inside it; then the
    // length must also cover 20 bytes for each level the record claims.
    if (!record || length < ph::kFirstLevel || length < ph::kFirstLevel + 20 * size_t(record[ph::kLevels])) {
        XLOG(XLOG_WARN, 0, "PushData length error (len=%d) code=%s", static_cast<int>(length), m_strCode.c_str());
        return;
    }
    std::vector<uint8_t> answer, request;
    bool amountVol;
    {
        Lock guard(m_dataLock);
        if (!m_bHQInfoSet) return;
        if (kind == hqrec::kPushHQ) {
            // The time is noted before the mode check, so a push counts as received even when the
            // mode makes it go unused. OnTimer measures push silence from this value.
            m_tLastPush = Now();
            if (m_nHQMaintainMode != kPush) return;
        }
        // The merge works on copies taken under the lock. GetNewHq later assigns the result back
        // to m_hqInfoAns, which must not be done from a range inside that same vector.
        answer = m_hqInfoAns;
        request = m_hqInfoReq;
        amountVol = m_bAmountVol;
    }
    if (answer.size() < kHQ) return;
    const int held = answer[hqrec::hqinfoans::kCountLevels], pushed = record[ph::kLevels];
    // Server type 1 demands equal level counts, unless volume is amount-based. For other types the
    // merge goes on and ApplyPush copies the smaller number of levels.
    if (held != pushed && m_service && m_service->ServerType() == 1 && !amountVol) {
        XLOG(XLOG_WARN, 0, "接到的推送数据和原始行情数据盘口个数不一致(%d,%d)", held, pushed);
        return;
    }
    ApplyPush(answer, record, amountVol);
    // Sends the patched answer down the same path as a fresh one. Without a quote block the null
    // pointer makes GetNewHq return at once, so such a push changes nothing.
    GetNewHq(request, answer.data() + hqrec::hqinfoans::kStockHead,
             HasHQInfoBlock(answer.data(), answer.size()) ? answer.data() + kHQ : nullptr, answer.data(), answer.size(),
             kind);
}

void CMaintainData::ApplyPush(std::vector<uint8_t>& answer, const uint8_t* r, bool amountVol) {
    uint8_t* a = answer.data();
    if (HasHQInfoBlock(a, answer.size())) {
        uint8_t* hq = a + kHQ;
        std::memcpy(hq + hi::kHQTime, r + ph::kHQTime, 8);  // HQTime, ItemNum
        hqrec::CopyPushQuote(hq, r);
        // A pushed price of zero, or nearly so, does not overwrite the last known price; the other
        // fields are taken as they come.
        if (F32(r + ph::kNow) > 0.00009f) std::memcpy(hq + hi::kNow, r + ph::kNow, 4);
        hq[hi::kByte118] = r[ph::kByte89];
        std::memcpy(hq + hi::kPHVolume, r + ph::kPHVolume, 4);
        XLOG(XLOG_INFO, 0, "PushData ItemNum=%d Now=%f,Open=%f,Close=%f,Vol=%d,Time=%d", U32(r + ph::kItemNum),
             double(F32(r + ph::kNow)), double(F32(r + ph::kClose + 4)), double(F32(r + ph::kClose)),
             U32(r + ph::kVolume), U32(r + ph::kHQTime));
    }
    const size_t held = a[hqrec::hqinfoans::kCountLevels], pushed = r[ph::kLevels];
    // Answers with amount-based volume keep their held levels, as do records where either side has
    // none. The size test keeps the tail offset below from reaching into the head.
    if (pushed == 0 || held == 0 || amountVol || answer.size() < kHQ + held * 20) return;
    // Levels are the last bytes of an answer, so they are addressed from its end. With 10 held and
    // 5 pushed, the copy starts 200 bytes before the end and writes 100; levels 6 to 10 keep their
    // old values.
    std::memcpy(a + answer.size() - held * 20, r + ph::kFirstLevel, std::min(held, pushed) * 20);
    XLOG(XLOG_INFO, 0, "PushData has_bspnum=%d ----------------\r\n", static_cast<int>(pushed));
    if (pushed != 5 && pushed != 10)
        XLOG(XLOG_INFO, 0, "PushData 数据异常 has_bspnum=%d ----------------\r\n", static_cast<int>(pushed));
}

// Takes both fresh HQInfo answers and answers patched by OnPushHQ; kind tells them apart. Either a
// few slow fields are merged and the function ends, or the whole quote is replaced and the ticks,
// bar and minute line follow if it moved.
void CMaintainData::GetNewHq(const std::vector<uint8_t>& request, const uint8_t* head, const uint8_t* block,
                             const uint8_t* answer, size_t length, int kind) {
    if (!head || !block || !answer || length < kBlockAndHead) return;
    // A unique_lock, so it can be let go before notices, subscriptions and mode switches, which
    // call into the service or core. The mutex is recursive, so helpers that lock again are fine.
    std::unique_lock<std::recursive_mutex> lock(m_dataLock);
    // The very first HQInfo answer fails this test, since nothing is held yet, and takes the full
    // path. So do answers in kFastRefresh mode, where no push or 4680 supplies prices.
    if (kind == hqrec::kReqHQInfo && m_bHQInfoSet && (m_nHQMaintainMode == kRefresh || m_nHQMaintainMode == kPush)) {
        // The 4650 refresh brings only the slower fields; pushes and 4680 keep prices and volumes.
        XLOG(XLOG_INFO, 0, "GetNewHq:[Time:%d:%d,Now:%f,NowVol:%d;CJBS:%d,Volume=%f,PHVolume=%f,]",
             U32(block + hi::kHQDate), U32(block + hi::kHQTime), double(F32(block + hi::kNow)),
             U32(block + hi::kVolume), U32(block + hi::kCJBS), double(F32(block + hi::kAmount)),
             double(F32(block + hi::kPHVolume)));
        if (m_hqInfoAns.size() > hqrec::hqinfoans::kHeadFlag)
            m_hqInfoAns[hqrec::hqinfoans::kHeadFlag] = answer[hqrec::hqinfoans::kHeadFlag];
        // The stock head is the copy of the held answer's head, so its flag follows.
        m_head[hqrec::hqinfoans::kHeadFlag - 8] = answer[hqrec::hqinfoans::kHeadFlag];
        // Bytes 44 to 119 of the block are taken and the first 44 stay as held. The same range
        // goes into both the held answer and m_hq, which must agree.
        if (HasHQInfoBlock(m_hqInfoAns.data(), m_hqInfoAns.size()) && HasHQInfoBlock(answer, length))
            std::memcpy(m_hqInfoAns.data() + kHQ + 44, block + 44, 76);
        std::memcpy(m_hq.data() + 44, block + 44, 76);
        // Both answers must carry at least one of the 240-byte blocks. Offsets are worked out
        // separately for each, as the blocks before it may differ in number.
        if (m_hqInfoAns.size() >= kHQ && m_hqInfoAns[4] >= 1 && answer[4] >= 1) {
            const size_t held = hqrec::HQInfoBlockOffset(m_hqInfoAns.data(), 4);
            const size_t fresh = hqrec::HQInfoBlockOffset(answer, 4);
            if (held + 240 <= m_hqInfoAns.size() && fresh + 240 <= length)
                std::memcpy(m_hqInfoAns.data() + held, answer + fresh, 240);
        }
        if (m_bCombHQSet) UpdateCombHQMask(answer, length);
        lock.unlock();
        NotifyHQUpdate(true, answer, false);
        return;
    }

    // Read under the lock and kept in a local, because the lock is released before the notices go
    // out.
    const bool combined = m_bCombHQSet;
    std::memcpy(m_hq.data(), block, m_hq.size());
    XLOG(XLOG_INFO, 0,
         "NewHq:[Time:%d:%d,Now:%f,NowVol:%d;CJBS:%d,Volume=%f,PHVolume=%f,LastVol=%d,fLastVol=%f,LastRestVol=%d]",
         HQU(hi::kHQDate), HQU(hi::kHQTime), double(HQF(hi::kNow)), HQU(hi::kVolume), HQU(hi::kCJBS),
         double(HQF(hi::kAmount)), double(HQF(hi::kPHVolume)), m_LastVol, double(m_fLastVol), m_LastRestVol);
    m_hqInfoAns.assign(answer, answer + length);
    std::memcpy(m_head.data(), head, m_head.size());

    // A quote moves against what was last seen before this merge: the reset below (while no tick
    // answer is held) would otherwise make every merge look stale and the stock never notify.
    const float seenFLastVol = m_fLastVol;
    const uint32_t seenLastVol = m_LastVol;
    const int32_t seenLastRestVol = m_LastRestVol;
    bool subscribe = false;
    // Until both quote and ticks are held, each full merge takes its own values as the new
    // baseline for later comparisons. Once both are there, these values are no longer reset here.
    if (!(m_bHQInfoSet && m_bTickSet)) {
        m_bNonAShare = m_nDoMain > 1;
        m_bAmountVol = m_head[hqrec::hqinfoans::kAmountVol - 8] != 0;
        m_LastPrice = HQF(hi::kNow);
        m_LastVol = GetVolume();
        m_fLastVol = m_bAmountVol ? HQF(hi::kAmount) / 10000 : float(GetVolumeF(m_bNonAShare));
        m_LastRestVol = S32(m_hq.data() + hi::kRestVol);
        // On the first quote the request is kept as the template that OnTimer resends. It is
        // padded with zeros to full size, as SendHQInfoReq refuses a shorter one, and set to ask
        // for both quote and extended data.
        if (!m_bHQInfoSet) {
            m_bHQInfoSet = true;
            m_hqInfoReq = Prefix(request, hqrec::kHQInfoReqSize);
            m_hqInfoReq.resize(hqrec::kHQInfoReqSize, 0);
            m_hqInfoReq[hqrec::hqinforeq::kHasHQinfo] = 1;
            m_hqInfoReq[hqrec::hqinforeq::kHasExtinfo] = 1;
            m_hqInfoReq[hqrec::hqinforeq::kBspnum] = m_service && m_service->ServerType() == 1 ? 10 : 5;
            // True when the quote's date lies before the local date. Without a service the date is
            // compared with 0, which gives false.
            m_bDayOver = int64_t(HQU(hi::kHQDate)) < (m_service ? m_service->Clock().LocalDate(Now()) : 0);
            subscribe = m_nHQMaintainMode == kPush;
        }
    }
    // Mirrors the new quote into the attachment, which BuildTickAns puts behind a shortened tick
    // answer, so a reader gets current values there.
    m_attach[45] = m_bAmountVol ? 1 : 0;
    std::memcpy(m_attach.data() + 56, m_hq.data() + hi::kHQDate, 8);
    std::memcpy(m_attach.data() + 64, m_hq.data() + hi::kClose, 32);
    std::memcpy(m_attach.data() + 108, m_hq.data() + hi::kHSL, 8);
    if (m_bCombHQSet) UpdateCombHQMask(answer, length);

    if (subscribe) {
        // The lock is dropped around Subscribe, so m_hq may have been changed by another thread on
        // return. That is why volume and restVol are read only afterwards, while the earlier
        // baselines are held in locals.
        lock.unlock();
        Subscribe(m_service ? m_service->ServerType() : 0, m_strCode, m_nDoMain, false);
        lock.lock();
    }

    const uint32_t volume = HQU(hi::kVolume);
    const int32_t restVol = S32(m_hq.data() + hi::kRestVol);
    bool moved;
    if (m_bAmountVol) {
        // Amounts are compared in units of 10000. With 12.5 seen before, an amount of 125000 gives
        // 12.5 and returns without notices, while 126000 gives 12.6 and goes on.
        if (HQF(hi::kAmount) / 10000 < seenFLastVol + 0.0001f) return;
        moved = true;
    } else {
        const uint32_t day = GetVolume();
        // With volume 1000 and rest volume 5 seen before, a quote with 1000 and 5 is stale and so
        // is one with 990, but 1000 and 7 counts as movement. Zero volume needs a changed rest
        // volume.
        const bool stale = day < seenLastVol || (day == seenLastVol && restVol == seenLastRestVol) ||
                           (volume == 0 && restVol == seenLastRestVol);
        moved = !stale;
    }
    if (!moved) {
        // Only a push can lead to a switch. With 1000 seen and a pushed volume of 998 the gap is 2
        // and the mode changes; with 999 the quote is just ignored.
        const bool lagging = kind == hqrec::kPushHQ && seenLastVol - volume >= 2;
        lock.unlock();
        if (lagging) {
            XLOG(XLOG_WARN, 0, "推送数据比4680刷新慢,切换行情");
            SwitchToRefresh();
        }
        return;
    }
    bool tickAdded = false;
    // A tick is added only to a held tick answer, and tickAdded records whether that worked, so
    // TickUpdate is not posted for a quote that added none.
    if (m_bTickSet && ShouldAddTick()) tickAdded = AppendTick(MakeTick());
    if (m_bFXTSet) UpdateLastBar();
    UpdateZST(true);
    lock.unlock();
    // Uses the caller's answer rather than m_hqInfoAns, since the held bytes may change once the
    // lock is gone.
    NotifyHQUpdate(combined, answer, tickAdded);
}

// The held answer is two 32-bit masks followed by a 4-byte value for each set bit, in bit order.
// This overwrites the values in place. The caller holds the lock and has already updated m_hq and
// m_head, which are sources here.
void CMaintainData::UpdateCombHQMask(const uint8_t* answer, size_t length) {
    if (m_combAns.size() < hqrec::combhqans::kValues) return;
    const uint8_t* ext = answer[1] >= 1 ? answer + hqrec::HQInfoBlockOffset(answer, 1) : nullptr;
    const uint8_t* ext2 = answer[4] >= 1 ? answer + hqrec::HQInfoBlockOffset(answer, 4) : nullptr;
    // A block cut off by the end of the answer is treated as absent, and the slots fed from it
    // keep their old values.
    if (ext && ext + 80 > answer + length) ext = nullptr;
    if (ext2 && ext2 + 240 > answer + length) ext2 = nullptr;
    const size_t levels = answer[hqrec::hqinfoans::kCountLevels];
    // Points at the first level of the tail. The length test ensures that the levels fit behind
    // the head.
    const uint8_t* level1 = levels >= 1 && length >= kHQ + levels * 20 ? answer + length - levels * 20 : nullptr;
    const uint32_t masks[2] = {U32(m_combAns.data()), U32(m_combAns.data() + 4)};
    size_t slot = hqrec::combhqans::kValues;
    const auto table = CombHQMaskTable();
    for (uint8_t mask = 1; mask <= 2; ++mask) {
        for (uint8_t bit = 0; bit < 32; ++bit) {
            // Clear bits take no slot. If mask 1 has bits 0 and 2 set, they sit at kValues and
            // kValues + 4, and the first set bit of mask 2 follows at kValues + 8.
            if (!(masks[mask - 1] & (1u << bit))) continue;
            if (slot + 4 > m_combAns.size()) return;
            uint8_t* to = m_combAns.data() + slot;
            // Moved on before the source is looked up, so a bit without a table entry still uses
            // up its slot and later values stay aligned.
            slot += 4;
            const auto source = std::find_if(table.begin(), table.end(),
                                             [&](const CombMaskSource& s) { return s.mask == mask && s.bit == bit; });
            if (source == table.end()) continue;
            switch (source->source) {
            case MaskSource::HQInfo: std::memcpy(to, m_hq.data() + source->offset, 4); break;
            // The flag is a single byte in the head but fills a 4-byte slot, so it is widened.
            case MaskSource::HeadFlag: PutU32(to, m_head[hqrec::hqinfoans::kHeadFlag - 8]); break;
            case MaskSource::ExtInfo:
                if (ext) std::memcpy(to, ext + source->offset, 4);
                break;
            case MaskSource::Ext2Info:
                if (ext2) std::memcpy(to, ext2 + source->offset, 4);
                break;
            case MaskSource::Level1:
                if (level1) std::memcpy(to, level1 + source->offset, 4);
                break;
            }
        }
    }
}

// Called with the data lock released, as each Notice posts to the service. An answer without
// levels posts no HQINFOUpdate.
void CMaintainData::NotifyHQUpdate(bool combined, const uint8_t* answer, bool tickAdded) {
    if (combined) Notice("CombHQUpdate", "掩码行情数据更新");
    if (answer[hqrec::hqinfoans::kCountLevels] != 0) Notice("HQINFOUpdate", "基本行情数据更新");
    if (tickAdded) Notice("TickUpdate", "通知分笔数据更新");
    Notice("ZSTUpdate", "通知走势图更新");
}

// ---- reads of the held records ---------------------------------------------------------------------

int CMaintainData::Held(const std::vector<uint8_t>& held, const bool& set, uint8_t* buffer, int capacity) const {
    // The bytes and flag come in by reference, so they are first read here, under the lock;
    // passing the flag by value would read it too early.
    Lock guard(m_dataLock);
    if (!set || held.empty()) return 0;
    // The size is returned even when nothing is copied, so a caller can ask with a null buffer
    // first. A result above the capacity means the buffer was left untouched.
    if (buffer && capacity >= static_cast<int>(held.size())) std::memcpy(buffer, held.data(), held.size());
    return static_cast<int>(held.size());
}

int CMaintainData::Build(const std::vector<uint8_t>& held, const bool& set, std::vector<uint8_t>& out) const {
    Lock guard(m_dataLock);
    // On 0 the output vector keeps its former contents, so callers must go by the return value.
    if (!set || held.empty()) return 0;
    out = held;
    return static_cast<int>(out.size());
}

int CMaintainData::GetHQInfo(uint8_t* buffer, int capacity) { return Held(m_hqInfoAns, m_bHQInfoSet, buffer, capacity); }
int CMaintainData::GetZST(uint8_t* buffer, int capacity) { return Held(m_zstAns, m_bZSTSet, buffer, capacity); }
int CMaintainData::GetTick(uint8_t* buffer, int capacity) { return Held(m_tickAns, m_bTickSet, buffer, capacity); }
int CMaintainData::GetFXT(uint8_t* buffer, int capacity) { return Held(m_fxtAns, m_bFXTSet, buffer, capacity); }
int CMaintainData::GetCombHQ(uint8_t* buffer, int capacity) { return Held(m_combAns, m_bCombHQSet, buffer, capacity); }
int CMaintainData::BuildHQInfoAns(std::vector<uint8_t>& out) { return Build(m_hqInfoAns, m_bHQInfoSet, out); }
int CMaintainData::BuildZSTAns(std::vector<uint8_t>& out) { return Build(m_zstAns, m_bZSTSet, out); }
int CMaintainData::BuildFXTAns(std::vector<uint8_t>& out) { return Build(m_fxtAns, m_bFXTSet, out); }
int CMaintainData::BuildCombHQAns(std::vector<uint8_t>& out) { return Build(m_combAns, m_bCombHQSet, out); }
int CMaintainData::BuildQueueAns(std::vector<uint8_t>& out) {
    Lock guard(m_dataLock);
    // The queue has no flag of its own; being non-empty serves as one.
    const bool held = !m_queue.empty();
    return Build(m_queue, held, out);
}

int CMaintainData::BuildTickAns(const uint8_t* request, size_t requestLength, std::vector<uint8_t>& out) {
    Lock guard(m_dataLock);
    if (!m_bTickSet || m_tickAns.size() < hqrec::tickans::kTicks) return 0;
    const int held = U16(m_tickAns.data() + hqrec::tickans::kNum);
    // A missing or short request gives -1, which selects the whole answer below. Past that test
    // want is at least 0, so request is known to be non-null.
    const int want = request && requestLength >= hqrec::kTickReqSize ? S16(request + hqrec::tickreq::kWantNum) : -1;
    if (want < 0 || want >= held) {
        out = m_tickAns;
        return static_cast<int>(out.size());
    }
    const bool attach = request[hqrec::tickreq::kAttachinfo] == 1;
    const size_t ticks = hqrec::tickans::kTicks;
    out.assign(m_tickAns.begin(), m_tickAns.begin() + ticks);
    PutU16(out.data() + hqrec::tickans::kNum, static_cast<uint16_t>(want));
    out[hqrec::tickans::kAttach] = attach ? 1 : 0;
    // Takes the last ticks held. With 100 held and 30 wanted, the first 70 are skipped, 1260
    // bytes, and copying stops where the ticks end, so what follows them in the held answer is
    // left out.
    const size_t from = ticks + 18 * size_t(held - want);
    out.insert(out.end(), m_tickAns.begin() + from, m_tickAns.begin() + ticks + 18 * size_t(held));
    if (attach) out.insert(out.end(), m_attach.begin(), m_attach.end());
    return static_cast<int>(out.size());
}

// Returns a reference to the member itself, so the caller must hold m_dataLock for as long as it
// uses it, as SaveRequest and CopyBuffer do.
std::vector<uint8_t>& CMaintainData::SlotBuffer(Slot slot) {
    switch (slot) {
    case Slot::HQInfoReq: return m_hqInfoReq;
    case Slot::ZSTReq: return m_zstReq;
    case Slot::TickReq: return m_tickReq;
    case Slot::FXTReq: return m_fxtReq;
    case Slot::CombHQReq: break;
    }
    return m_combReq;
}

void CMaintainData::SaveRequest(Slot slot, const uint8_t* bytes, size_t length) {
    Lock guard(m_dataLock);
    SlotBuffer(slot).assign(bytes, bytes + length);
}

int CMaintainData::CopyBuffer(Slot slot, std::vector<uint8_t>& out) {
    Lock guard(m_dataLock);
    out = SlotBuffer(slot);
    // Returns 1 even when the slot is empty; the caller has to look at the vector's size.
    return 1;
}

void CMaintainData::ClearHeld() {
    Lock guard(m_dataLock);
    // Only flags are dropped and the bytes remain. The readers of these records then return 0, and
    // SetZST and SetTick accept a new answer again.
    m_bHQInfoSet = m_bZSTSet = m_bTickSet = m_bCombHQSet = false;
}

}  // namespace qor::mobile
