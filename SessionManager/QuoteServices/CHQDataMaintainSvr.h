// CHQDataMaintainSvr ("HQDataMaintainSvr"): the quote maintenance service. It keeps one
// CMaintainData per stock page the screens have open, subscribed to pushes or refreshed by timer,
// and the multi-stock push subscription of the quote lists ("FastHQ.Subscribe"). As a hook on the
// core's sessions it answers repeated quote requests of a maintained stock from the kept data
// (the server sees no second request), notes the requests that go out so their answers refresh
// the kept data, consumes the 4680 refresh answers and the pushes 111 and 112, and hands each
// multi-stock push to every view that subscribed the stock.
//
// Keys (SetValue): "SubscribeStock", "SubscribeStockEx", "UnSubscribeStock", "MoreSubscribeStock",
// "SetCurClient", "SetPushHQ", "SetQueue". Keys (GetValue): "GetZST", "GetTick", "GetFXT",
// "GetHQInfo", "GetCombHQ", "IfSubscribeStock" (0 when maintained), "IfCurPageStock",
// "SubsrcibeNum", "GetCurSetCode".
//
// Threads: keys arrive from the main thread and from the level-2 adapter; the send hook runs on
// the thread that executes a job, the answer hook on the engine's threads, the timer on the main
// thread. The service lock (recursive) guards every map here; it is released before jobs are
// executed, before the per-stock objects are called and before other services are called.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/QuoteServices/QuoteClock.h"

struct JsonVariant;

namespace qor::mobile {

class CMaintainData;

class CHQDataMaintainSvr : public CDataServiceBase, public IMBTimer {
public:
    static IDataService* Create(IMBClient* client, IAppCore* core);

    CHQDataMaintainSvr(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock = SystemQuoteClock());
    ~CHQDataMaintainSvr() override;

    const DataServiceInfo* GetServiceInfo() override;
    int SetValueV(const char* key, va_list args) override;
    int GetValueV(const char* key, va_list args) override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;
    bool OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t, const char*, intptr_t) override {
        return true;
    }
    int OnSendBefore(ISession* session, EventRecord* event) override;
    int OnSessionLoginSuccess(ISession* session) override;
    void OnTimer(unsigned timerId) override;

    // What the per-stock objects read and use.
    int ServerType() const { return m_nServerType; }
    int ClockOffset() const { return m_nClockOffset; }
    QuoteClock& Clock() { return *m_clock; }
    bool Level2() const { return m_bLevel2; }
    bool IsSHLevel2Stock(int target, int market, const char* code) const;
    void RecordSubscribeJob(qor::taapi::IJob* job, const std::string& name);
    // The current session with a reference for the caller, or null.
    ISession* AcquireSession();
    // A "Local:<name>" notice to the screens carrying `content` (a JSON text).
    void PostNotice(const std::string& content, const char* name, const char* text);

    std::shared_ptr<CMaintainData> FindMaintainData(const std::string& key);
    void SendMoreSubscribe(int operType);

    // 1 when an answer's length is the one its counts give (4650, 4651, 4653, 4654, 4655, 4680;
    // any other number passes); 0 after logging the answer in hex.
    static int CheckMaintainAnswer(qor::taapi::IJob* job, int reqNo, const uint8_t* request, size_t requestLength,
                                   const uint8_t* answer, size_t length);

    // State for tests.
    bool Maintaining() const { return m_bMaintain; }
    unsigned TimerId() const { return m_nTimerId; }
    size_t InFlight();
    std::vector<std::string> SentEntries();
    std::vector<std::string> ViewsOf(const std::string& stockKey);

private:
    struct InFlightEntry {
        int reqNo;
        int64_t since;
    };
    // One element of a view's multi-stock subscription, with "ViewID" added.
    struct SubEntry {
        std::string code, sc, viewId, json;
        int lx = 0;
        bool hasPushFlag = false;
        int pushFlag = 0;
    };
    // A view's entry key "view,code,market" as the view and the stock key.
    static std::pair<std::string, std::string> SplitEntryKey(const std::string& key);
    static bool ReadEntry(JsonVariant* element, const char* viewId, SubEntry* entry);
    void WriteEntryRow(class FastHQSubscribe& request, const SubEntry& entry, int operType, int maintainPush,
                       std::string* jobName);
    // A key handed to the base service's handler.
    int BaseSetValue(const char* key, ...);
    void StartStock(const char* code, int market, int serverType, const char* extra);
    void EndStock(const char* code, int market);
    void RecordMoreSubscribe(const char* viewId, const char* json);
    void TellPageServices(const char* key, const char* code, int market, int serverType, const char* extra);
    void AddMaintainData(const std::string& key, std::shared_ptr<CMaintainData> data);
    void RemoveMaintainData(const std::string& key);
    int GetFromStock(const char* key, va_list args);
    int OnPush(ISession* session, qor::taapi::IJob* job, uint32_t errType);
    int OnAnswer(ISession* session, qor::taapi::IJob* job, const char* jobData, uint32_t errType);
    void OnStockAnswer(ISession* session, int reqNo, const uint8_t* body, size_t length);
    void SyncClock(ISession* session, const uint8_t* hqInfo);
    bool AnswerLocally(ISession* session, qor::taapi::IJob* job, int reqNo, const uint8_t* body, size_t length,
                       const std::string& jobData);
    void NoteRequest(qor::taapi::IJob* job, int reqNo, const uint8_t* body, size_t length, const std::string& code);
    void ExpireInFlight();
    void BindSession(ISession* session);
    int64_t Now() const { return m_clock->Now(); }

    std::shared_ptr<QuoteClock> m_clock;
    std::string m_strCurCode;
    int m_nCurMarket = 0;
    int m_nServerType = 0;
    std::map<std::string, std::shared_ptr<CMaintainData>> m_stocks;
    int m_nClockOffset = 0;
    int64_t m_tLocalStart = 0, m_tServerStart = 0;
    std::map<qor::taapi::IJob*, std::string> m_subscribeJobs;
    std::map<qor::taapi::IJob*, InFlightEntry> m_inFlight;
    bool m_bMaintain = true;
    bool m_bTimeSync = true;
    bool m_bLevel2 = false;
    std::map<std::string, std::set<std::string>> m_views;
    std::map<std::string, SubEntry> m_wanted;
    std::map<std::string, SubEntry> m_sent;
    std::set<std::string> m_pageStocks;
    int64_t m_tLastChange = 0;
    bool m_bChangePending = false;
    unsigned m_nTimerId = 0;
};

}  // namespace qor::mobile
