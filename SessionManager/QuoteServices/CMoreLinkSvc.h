// CMoreLinkSvc ("MoreLinkSvc"): sits on the main quote session's job traffic and, each by its own
// switch, limits and spreads it.
//
// - Request limiting ([HQ] "UseReqLimit"): every quote job of the main session is held back and
//   sent through a window of at most "SendPendingNumMax" jobs in flight; in the first
//   "DelayJobTime" ms of a newly opened stock page on a weak network, that page's own requests go
//   first and alone.
// - Short links ([HQ] "UseHQShortLink", which also limits requests): while the network is weak or
//   the main session is not connected, eligible jobs go over extra connections (CShortLink), up to
//   "ShortLinkMaxConnect" working ones, opened on demand and closed after 5 x
//   "ShortLinkFreeDisCon" seconds idle.
//
// It measures how long quote requests take (the last eight redirect answers above 30 ms) and
// publishes the network state as [Network] "WeakNetwork" in the memory configuration: weak when
// the average passes "AverageUseTime" or one request "OneReqMaxUseTime", normal again below both,
// and normal after four link connect failures in a row while the main session is connected.
//
// A page change or an overfull queue cancels what is queued (101/20001 "请求撤销!") and what is in
// flight on links (101/20004 "页面切换,请求撤销"). The account-service login is never held.
//
// Threads: the send hook runs on the thread that executes a job, answers and link messages on the
// engine's threads, the timers on the main thread. One lock (the service lock) guards the queues,
// maps, counters, ring and links; jobs are executed and delivered after it is released.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteClock.h"

namespace qor::mobile {

class CShortLink;

// The "ID" of a random "Host" of the "Cluster" whose "ID" is `clusterId`, under
// "//TAEngine/ClusterGroup" of the engine configuration's XML text; empty when there is none.
std::string RandomClusterHost(const std::string& engineCfg, const std::string& clusterId);

class CMoreLinkSvc : public CDataServiceBase, public IMBTimer {
public:
    struct Config {
        bool shortLinks = false;
        bool reqLimit = false;
        std::string clusterId = "1000";
        int averageUseTime = 250;
        int oneReqMaxUseTime = 350;
        int shortLinkMaxConnect = 15;
        int shortLinkFreeDisCon = 5;
        int delayJobTime = 3000;
        uint32_t sendPendingNumMax = 5;
        std::string mainSessionName = "HQSession";
        std::set<std::string> shortLinkFuncs;
        bool connectTouch = false;
    };
    static Config ReadConfig(ILocalCfg* system);

    static IDataService* Create(IMBClient* client, IAppCore* core);

    CMoreLinkSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock = SystemQuoteClock());
    ~CMoreLinkSvc() override;

    const DataServiceInfo* GetServiceInfo() override;
    int GetValueV(const char* key, va_list args) override;
    int SetValueV(const char* key, va_list args) override;
    int OnSendBefore(ISession* session, EventRecord* event) override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;
    int OnSessionLoginSuccess(ISession* session) override;
    void OnTimer(unsigned timerId) override;

    // What the links use.
    ISession* AcquireMainSession();  // one reference for the caller, or null
    void OnTPLinkAns(CShortLink* link, int event, qor::taapi::IJob* job);
    // Forgets a link's copy once it is answered or failed, dropping the service's reference to
    // it; the link it was sent on, for the caller to let go of outside its own lock (null when
    // the copy was not known).
    std::shared_ptr<CShortLink> ForgetLinkJob(qor::taapi::IJob* copy);

    bool IsShortLinkFunc(qor::taapi::IJob* job) const;

    // State for tests.
    const Config& Settings() const { return m_cfg; }
    bool WeakNetwork();
    uint32_t SendPending();
    size_t Queued();
    size_t Links();
    std::array<unsigned, 2> TimerIds() const { return {m_nOneSecondTimer, m_nFiveSecondTimer}; }

private:
    struct InFlight {
        int64_t sentMs;
        bool redirect;
    };

    bool InPriorityWindow(int64_t nowMs) const;
    bool ClassifyJob(qor::taapi::IJob* job);
    void QueueJob(qor::taapi::IJob* job, bool priority);
    qor::taapi::IJob* PopQueuedJob(bool window);
    void TrySend();
    bool SendOnShortLink(qor::taapi::IJob* job);
    std::shared_ptr<CShortLink> GetFreeLink();
    void Bookkeeping(qor::taapi::IJob* job);
    void MeasureUseTime(qor::taapi::IJob* job);
    void CheckLinks();
    void ClearLastPageReq();
    // Publishes the network state after the lock is released.
    void Publish(bool weak);
    std::string PickHost();

    std::shared_ptr<QuoteClock> m_clock;
    Config m_cfg;
    ISession* m_pMain = nullptr;  // one reference
    std::string m_oid;
    bool m_bPageActive = false;
    int64_t m_tPageStartMs = 0;
    std::string m_pageCode;
    int m_nPageMarket = 0;
    std::deque<qor::taapi::IJob*> m_priority, m_normal;  // one reference each
    uint32_t m_dwSendPendingNum = 0;
    std::map<qor::taapi::IJob*, InFlight> m_inFlight;
    uint32_t m_nAllReq = 0;
    std::map<qor::taapi::IJob*, ISession*> m_mainLink;
    uint32_t m_nMainLinkCount = 0;
    std::map<qor::taapi::IJob*, std::shared_ptr<CShortLink>> m_linkJobs;  // one reference to each copy
    uint32_t m_nLinkJobCount = 0;
    std::vector<std::shared_ptr<CShortLink>> m_links;
    std::shared_ptr<CShortLink> m_balance;
    uint32_t m_nLinkCounter = 0;
    std::string m_hostId;
    bool m_bWeak = false;
    std::array<int64_t, 8> m_ring{};
    uint32_t m_nRingIndex = 0;
    uint32_t m_dwShortLinkErrorCount = 10;
    unsigned m_nOneSecondTimer = 0, m_nFiveSecondTimer = 0;
};

}  // namespace qor::mobile
