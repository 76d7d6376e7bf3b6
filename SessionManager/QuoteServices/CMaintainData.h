// CMaintainData: the maintained quote of one stock. It holds the stock's last request and answer
// of each kind (quote, minute data, ticks, K-line, masked quote, order queue), keeps them current
// from server pushes or timed refresh requests, derives ticks, minute points and the last K-line
// bar from every quote change, and tells the screens what changed ("Local:HQDataNotify").
//
// Ownership: the maintenance service's map holds the object (shared); a caller that took it from
// the map keeps it alive for its call. Its main-thread timers are removed by its destructor.
//
// Threads: timers run on the main thread, answers and pushes arrive on the engine's threads. The
// data lock guards every held record, flag and last-seen value. Jobs are executed, timers created
// and notices posted only after the data lock is released, so the core's timer lock (held while a
// timer fires) is never waited for under the data lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CHQDataMaintainSvr;
struct TradeTimeRow;

// The "Target" of a quote job: 4 for server type 1, 3 for server type 3, otherwise 1 for a market
// above 1 and 0 for markets 0 and 1.
int GetHQJobTarget(int serverType, int market);

// The number of trading minutes up to minute t for four (open, close) pairs (unused pairs 0).
int TradeMinuteIndex(int t, const int (&pairs)[4][2]);

class CMaintainData : public IMBTimer {
public:
    enum Mode : int { kPassive = -1, kRefresh = 0, kFastRefresh = 1, kPush = 2 };
    enum class Slot { HQInfoReq, ZSTReq, TickReq, FXTReq, CombHQReq };

    CMaintainData(CHQDataMaintainSvr* service, IAppCore* core, std::string code, int market);
    ~CMaintainData() override;
    CMaintainData(const CMaintainData&) = delete;
    CMaintainData& operator=(const CMaintainData&) = delete;

    void OnTimer(unsigned timerId) override;

    // Subscribes the stock to pushes (or cancels), by "FastHQ.Subscribe" or, for a Shanghai
    // level-2 stock, by the "SZYL2Subscribe" notice.
    void Subscribe(int serverType, const std::string& code, int market, bool unsubscribe);
    void OnSubscribeAns(uint32_t errType, const uint8_t* body, int length);
    // Falls back to timed refresh: mode 0, the minute and tick requests sent again.
    void SwitchToRefresh();
    void SendHQInfoReq(const std::vector<uint8_t>& request);
    void Send4680Req();

    // Answers handed over by the service (lengths already checked).
    void SetZST(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length);
    void SetTick(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length);
    void SetFXT(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length);
    void SetCombHQ(const std::vector<uint8_t>& request, const uint8_t* answer, size_t length);
    void OnPushQueue(const uint8_t* record, size_t length);
    // A push of kind 111 or the answer to 4680 (kind 4680); a record shorter than its levels is
    // dropped with a log line.
    void OnPushHQ(const uint8_t* record, size_t length, int kind);
    // Merges a quote answer (4650) or a pushed quote; `block` is the HQInfo block of `answer`.
    void GetNewHq(const std::vector<uint8_t>& request, const uint8_t* head, const uint8_t* block,
                  const uint8_t* answer, size_t length, int kind);

    // Copies the held answer when `capacity` holds it; the held length either way, 0 when none.
    int GetHQInfo(uint8_t* buffer, int capacity);
    int GetZST(uint8_t* buffer, int capacity);
    int GetTick(uint8_t* buffer, int capacity);
    int GetFXT(uint8_t* buffer, int capacity);
    int GetCombHQ(uint8_t* buffer, int capacity);
    // The held answer as a local answer; its length, 0 when none is held.
    int BuildHQInfoAns(std::vector<uint8_t>& out);
    int BuildZSTAns(std::vector<uint8_t>& out);
    int BuildTickAns(const uint8_t* request, size_t requestLength, std::vector<uint8_t>& out);
    int BuildFXTAns(std::vector<uint8_t>& out);
    int BuildCombHQAns(std::vector<uint8_t>& out);
    int BuildQueueAns(std::vector<uint8_t>& out);
    void SaveRequest(Slot slot, const uint8_t* bytes, size_t length);
    int CopyBuffer(Slot slot, std::vector<uint8_t>& out);
    // Forgets the held quote, minute, tick and masked-quote answers (after a new login).
    void ClearHeld();

    // The day volume (Volume plus the after-hours volume of STAR and ChiNext codes) and its float
    // form with the odd shares.
    uint32_t GetVolume() const;
    double GetVolumeF(bool noOddShares) const;
    bool UpdateZST(bool forced);
    bool UpdateLastBar();
    int16_t CurrentMinuteIndex(const TradeTimeRow& row) const;

    // State for the owner's checks and tests.
    int Mode() const;
    bool HasHQInfo() const;
    bool HasZST() const;
    bool HasTick() const;
    bool HasFXT() const;
    bool HasCombHQ() const;
    const std::string& Code() const { return m_strCode; }
    int Market() const { return m_nDoMain; }
    struct Timers {
        unsigned zst, hq2s, hq10s, refresh4680, resub;
    };
    Timers TimerIds() const;

private:
    using Lock = std::lock_guard<std::recursive_mutex>;
    struct Tick {
        uint32_t second;
        float now;
        int32_t nowVol;
        int32_t volInStockDif;
        int16_t inOutFlag;
    };

    bool IsStarOrChiNext() const;
    bool ShouldAddTick() const;
    Tick MakeTick();
    bool AppendTick(const Tick& tick);
    float CalcLastMinuteVol() const;
    int MinuteIndexAShare(const int (&pairs)[4][2]) const;
    int MinuteIndexByRow(const TradeTimeRow& row, const int (&pairs)[4][2]) const;
    static void ApplyPush(std::vector<uint8_t>& answer, const uint8_t* record, bool amountVol);
    void UpdateCombHQMask(const uint8_t* answer, size_t length);
    void NotifyHQUpdate(bool combined, const uint8_t* answer, bool tickAdded);
    void Notice(const char* operType, const char* text);
    void SendRedirect(int reqNo, const std::vector<uint8_t>& body, bool selfSend);
    unsigned StartRefreshTimer();
    // A held record (and its flag) read under the data lock.
    int Held(const std::vector<uint8_t>& held, const bool& set, uint8_t* buffer, int capacity) const;
    int Build(const std::vector<uint8_t>& held, const bool& set, std::vector<uint8_t>& out) const;
    bool Locked(const bool& flag) const;
    std::vector<uint8_t>& SlotBuffer(Slot slot);
    int64_t Now() const;

    // Current-quote fields.
    float HQF(size_t at) const;
    uint32_t HQU(size_t at) const;

    CHQDataMaintainSvr* m_service;
    IAppCore* m_core;
    const std::string m_strCode;
    const int m_nDoMain;
    int m_nHQMaintainMode = 0;

    mutable std::recursive_mutex m_dataLock;
    std::vector<uint8_t> m_hqInfoReq, m_hqInfoAns, m_zstReq, m_zstAns, m_tickReq, m_tickAns, m_fxtReq, m_fxtAns,
        m_combReq, m_combAns, m_queue;
    std::array<uint8_t, 120> m_attach{};
    std::array<uint8_t, 88> m_head{};
    std::array<uint8_t, 120> m_hq{};
    bool m_bHQInfoSet = false, m_bZSTSet = false, m_bTickSet = false, m_bFXTSet = false, m_bCombHQSet = false;
    float m_fLastVol = 0;
    uint32_t m_LastVol = 0;
    int32_t m_LastRestVol = 0;
    float m_LastPrice = 0;
    bool m_bAmountVol = false, m_bNonAShare = false, m_bDayOver = false;
    unsigned m_nTimerZST = 0, m_nTimerHQ2s = 0, m_nTimerHQ10s = 0, m_nTimer4680 = 0, m_nTimerResub = 0;
    int64_t m_tLastZST = 0, m_tLastSubscribe = 0, m_tLastPush = 0;
    std::vector<std::pair<std::string, std::string>> m_noticeTexts;  // operation type, notice text
};

}  // namespace qor::mobile
