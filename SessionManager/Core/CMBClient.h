// CMBClient: the core's handle on one session and the user logged in through it. It gives the
// user's folder and configuration files, asks the data model for the services of its session, and
// as a hook of its session holds back the jobs of a logged-in session until the user's identity is
// known ("请设置必须信息").
//
// A client starts without a reference; each data service made for it takes one, and the last
// Release destroys it, which destroys its session. The identity is written by the bridge on the
// main thread once per login and read by the session's threads.
#pragma once

#include <atomic>
#include <string>

#include "SessionManager/Core/CoreInterfaces.h"

namespace qor::mobile {

class CMBClient : public IMBClient, public CEventHookBase {
public:
    CMBClient(IAppCore* core, int type, const char* sessionName);
    ~CMBClient() override;

    int SetOpt(const char*, ...) override { return 0; }
    int GetOpt(const char*, ...) override { return 0; }
    long AddRef() override { return ++m_refs; }
    long Release() override;
    ISession* GetSession() override;
    int GetType() override { return m_nType; }
    // The user root followed by "user_<QorID>/"; a QorID with anything outside [A-Za-z0-9_-] is
    // hex-encoded so it stays inside the user root.
    const char* GetUserPath() override;
    const char* GetUserDataPath() override { return GetUserPath(); }
    ILocalCfg* GetUserSetCfg() override;
    ILocalCfg* GetCacheCfg() override;
    ILocalCfg* GetMemCacheCfg() override;
    ILocalCfg* GetLocalCfg(const char* file, uint32_t type, int flags) override;
    void ReleaseLocalCfg(const char* file) override;
    int AddEventHook(IEventHook* hook) override;
    int RemoveEventHook(IEventHook* hook) override;
    int AddCfgHook(const char* path, ICfgHook* hook) override;
    int RemoveCfgHook(const char* path, ICfgHook* hook) override;
    IDataService* GetDataService(const char* name) override;
    void SetUserInfo(const char* qorId, const char* userId, const char* branchId, int qsid) override;
    int GetQSID() override { return m_nQSID; }
    const char* GetBranchID() override { return m_szBranchID; }
    const char* GetUserID() override { return m_szUserID; }
    const char* GetQorID() override { return m_szQorID; }
    const char* GetSessionName() override { return m_szSessionName; }

    int OnSendBefore(ISession* session, EventRecord* event) override;

private:
    // The configuration object already open for the path, or null.
    ILocalCfg* OpenedCfg(const char* path);

    std::atomic<long> m_refs{0};
    IAppCore* m_pIAppCore;
    ISession* m_pISession = nullptr;
    int m_nType;
    std::atomic<bool> m_bUserInfo{false};
    int m_nQSID = 0;
    char m_szBranchID[16] = {};
    char m_szQorID[32] = {};
    char m_szUserID[28] = {};
    std::string m_userPath;
    char m_szSessionName[48] = {};
};

// The two-letter code of a market number (4..74), else "NONE".
const char* GetMarketShortCode(int market);

// One row of the trading-time table: market short codes (up to 14 characters), a stock-code
// prefix (up to 9) and the trading periods in minutes since midnight; row 0 is the default row.
struct TradeTimeRow {
    char markets[15];
    char prefix[10];
    int32_t firstOpen = 0;
    int32_t lastClose = 0;
    int16_t periods[5][2] = {};
    int16_t count = 0;
    int16_t total = 0;
};
// The row for a market and a code among rows[0..count): the first market row whose prefix occurs
// in the code, else the last market row, else row 0.
const TradeTimeRow* FindTradeTimeRow(const TradeTimeRow* rows, int count, int market, const char* code);

}  // namespace qor::mobile
