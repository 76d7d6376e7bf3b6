// CPageReqPartitionSvc ("PageReqPartitionSvc"): when a stock page opens (with [HQ] "UsePageAllHQ"
// 1), one PageAll request (4679) fetches everything the page needs. The page's own first requests
// for that stock (quote, minutes, ticks, K-line and the like) are held back while the full data is
// awaited and answered from it (PageAllSplit) as if the server had answered each, so the page
// costs the server one request instead of several. On a weak network the PageAll request is sent
// again, at most twice.
//
// Keys (SetValue): "OneStockStart" (code, market, server type, page parameter JSON), "OneStockEnd"
// (code, market), both forwarded by the maintenance service. Hooks: the send hook holds requests,
// the answer hook takes the PageAll answers; the memory configuration's [Network] "WeakNetwork"
// is watched; a 3-second main-thread timer resends.
//
// Held requests always get an answer: the split, the server's error ("行情主站应答异常" for a
// full data too short or inconsistent), 101/20003 "错误请求!" for a request the page's data does
// not hold, or 101/20001 when the page ends or another page starts first. A request is held only
// while a PageAll of its page is in flight or answered, so none waits for an answer that cannot
// come.
//
// Threads: the send hook runs on the thread that executes a job, the answer hook on the engine's
// threads, the timer and the configuration hook on the main thread. The service lock guards every
// field; held jobs are delivered and PageAll jobs executed outside it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteClock.h"

struct JsonVariant;

namespace qor::mobile {

// One field of the 184-byte PageAll request, by the page types that write it.
struct PageAllRequestField {
    enum class Kind : uint8_t {
        Fixed,      // `value`
        IsOne,      // 1 when the member is 1
        Member,     // the member
        MemberOr,   // the member when 1 or more, else `value`
        ZeroIs,     // the member, `value` when it is 0
    };
    uint8_t offset;
    uint8_t width;   // 1 or 2
    uint8_t pages;   // bit 0 quote and tick page, bit 1 minute page, bit 2 K-line page
    Kind kind;
    const char* member;
    uint16_t value;
};
extern const std::array<PageAllRequestField, 21> PageAllRequestTable;

class CPageReqPartitionSvc : public CDataServiceBase, public CCfgHookBase, public IMBTimer {
public:
    static constexpr size_t kRequestSize = 184;
    static constexpr int64_t kHoldWindowMs = 3000;

    static IDataService* Create(IMBClient* client, IAppCore* core);

    CPageReqPartitionSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock = SystemQuoteClock());
    ~CPageReqPartitionSvc() override;

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char*, va_list) override { return 0; }
    int SetValueV(const char* key, va_list args) override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;
    int OnSendBefore(ISession* session, EventRecord* event) override;
    void OnCfgValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) override;
    void OnTimer(unsigned timerId) override;

    // The PageAll request body of a page (market, code, server type, page parameter object).
    static std::array<uint8_t, kRequestSize> BuildRequest(const std::string& code, int market, int serverType,
                                                          JsonVariant* param, int pageType);

    // State for tests.
    bool On() const { return m_bOn; }
    unsigned TimerId() const { return m_nTimerId; }
    size_t Held();
    uint32_t SendCount();

private:
    int StartPage(const char* code, int market, int serverType, const char* param);
    int EndPage();
    int SendPageAll();
    std::string PageText() const;
    // "HQSession" of the session manager (borrowed), or null.
    ISession* MainSession();
    // Takes the held jobs (oldest first) out of the list.
    std::deque<qor::taapi::IJob*> TakeHeld();
    void AnswerHeldJobs(ISession* session);
    void FailHeldJobs(ISession* session, int errType, int errCode, const char* errInfo);
    void NotifyViewRefresh();

    std::shared_ptr<QuoteClock> m_clock;
    bool m_bOn = false;
    unsigned m_nTimerId = 0;
    std::deque<qor::taapi::IJob*> m_held;  // one reference each
    bool m_bStarted = false;
    int64_t m_tStartMs = 0;
    bool m_bOutstanding = false;
    bool m_bReceived = false;
    bool m_bFailed = false;
    bool m_bResending = false;
    bool m_bWeakNetwork = false;
    int m_nPageType = 0;
    std::string m_code;
    int m_nMarket = 0;
    int m_nServerType = 0;
    std::string m_param;
    uint32_t m_dwSendPageAllCount = 0;
    int64_t m_tLastSendMs = 0;
    std::vector<uint8_t> m_full;
    std::map<qor::taapi::IJob*, std::string> m_sent;  // PageAll jobs in flight (one reference each)
    std::string m_sentPage;                             // the page of the last PageAll sent
    uint16_t m_nKLineType = 0;
};

}  // namespace qor::mobile
