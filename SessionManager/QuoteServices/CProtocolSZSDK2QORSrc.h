// CProtocolSZSDK2QORSrc ("ProtocolSZSDK2QORSrc"): joins the outside level-2 quote source of
// Shanghai stocks (reached through the screens) to the core's quote session, with [Public]
// "UserSZYL2" 1.
//
// As a hook on the quote session it takes the level-2 stocks' requests before they are sent:
// 4650 and single-stock 4651 are answered from the last server answer with the latest level-2 push
// laid over it (within 2 seconds of the push), or sent to the server on the 10/9-second rules,
// while a 4680 to the outside source brings the push; 4655, 4671 and 4680 go to the outside
// source as local notices "Local:ProtocolSZSDK2QORSrc" ({"FuncID", "Data", "JobID"}) and are
// answered when the screens bring its JSON answer back ("SetAnsData"). The source's pushes
// ("SetPushData") become binary pushes for the maintenance service.
//
// "JobID" is an opaque number of this service's own, mapped to the held job; it is never a job's
// address. Requests that are not level-2 stocks' are never held.
//
// Threads: the hooks run on the threads that execute and deliver the quote session's jobs, the
// keys on the caller's thread. The service lock guards every map and cache record; jobs are
// executed and delivered after it is released.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteClock.h"

namespace qor::mobile {

class CProtocolSZSDK2QORSrc : public CDataServiceBase {
public:
    static IDataService* Create(IMBClient* client, IAppCore* core);

    CProtocolSZSDK2QORSrc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock = SystemQuoteClock());
    ~CProtocolSZSDK2QORSrc() override;

    const DataServiceInfo* GetServiceInfo() override;
    int GetValue(const char* key, ...) override;
    int SetValueV(const char* key, va_list args) override;
    int OnSendBefore(ISession* session, EventRecord* event) override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;
    bool OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t, const char*, intptr_t) override { return true; }

    bool IsL2Stock(int target, int market, const char* code) const;
    size_t HeldCount();

private:
    struct Slot {
        std::vector<uint8_t> answer;
        std::vector<qor::taapi::IJob*> waiters;  // one reference each
        bool inFlight = false;
        int64_t time = 0;
    };
    struct StockCache {
        Slot hq, comb;
        std::vector<uint8_t> push;
        int64_t pushTime = 0;
        bool pushAwaited = false;
    };
    struct Held {
        ISession* session;  // one reference
        std::vector<uint8_t> request;
        uint64_t id;
        int reqNo;  // what the request asks; an answer naming another kind is not read as its answer
    };
    struct Sent {
        int reqNo;
        std::vector<uint8_t> request;
    };

    int HoldQuote(ISession* session, qor::taapi::IJob* job, int reqNo, std::vector<uint8_t> body,
                  const std::string& code, int market);
    int HoldForSource(ISession* session, qor::taapi::IJob* job, int reqNo, const std::vector<uint8_t>& body,
                      const std::string& code, int market);
    void RequestPushHQ(ISession* session, const std::string& code, int market);
    void OnSourceAnswer(const char* json);
    void OnSourcePush(const char* json, const char* code, int market);
    // Answers waiters with `body` (or the error type), then releases them.
    static void AnswerWaiters(ISession* session, const std::vector<qor::taapi::IJob*>& waiters,
                              const std::vector<uint8_t>& body, int errType);

    std::shared_ptr<QuoteClock> m_clock;
    bool m_bLevel2 = false;
    std::map<qor::taapi::IJob*, Sent> m_sent;
    std::map<qor::taapi::IJob*, Held> m_held;
    std::map<uint64_t, qor::taapi::IJob*> m_heldById;
    uint64_t m_nextId = 1;
    std::map<std::string, StockCache> m_stocks;
};

}  // namespace qor::mobile
