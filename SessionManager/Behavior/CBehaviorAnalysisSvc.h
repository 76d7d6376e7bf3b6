// The data service "BehaviorAnalysisSvc": records what the user does (pages entered and left,
// commands, logins) as rows of "t_behavior_analysis" in "CacheData2.db" of the temporary folder,
// keeps per-page stay times and visit counts, closes and trims rows on its count timer, answers
// two statistics queries, and on its upload timer sends closed rows to the behaviour collector
// ("UBA:client_op_info", zlib-compressed JSON, 200 rows a request, on Wi-Fi only), deleting what
// the collector took and sending the next batch at once. Logins go out as "UBA:client_login_info"
// and browsing durations of securities ("RecentBrowsing") as "UBA:client_op_info" records.
//
// The whole service is switched by "syscfg.json" "Public" "BehaviorAnalysisSync" (> 0: upload)
// and "PugCount" (1: keep rows for the statistics); with neither it opens no database, starts no
// timer and ignores every command.
//
// Commands (SetValue): "ClientOperInfo" (PageID, PageName, FuncID, FuncName, Oper, Param, int
// unused, int append, OtherParam, int statistics flag), "ClientLoginInfo" (FuncID, FuncName,
// Param), "PCClientOperInfo" (JSON text), "Account" (text), "Clear", "RecentBrowsing" (JSON text,
// length). GetValue "QueryPugByTime" / "QueryPugByOpNum" (page prefix, buffer, size): the JSON
// array of pages, at most size bytes without a terminator; the count copied.
//
// Every SQL value is bound. A lock guards the database, its statements and the counters; answers
// may arrive on any thread.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"
#include "SessionManager/DataCache/CppSQLite3DB.h"

namespace qor::mobile {

class CBehaviorAnalysisSvc : public CDataServiceBase, public IMBTimer {
public:
    static constexpr int kBatchRows = 200;
    static constexpr int kMaxRows = 10000;
    static constexpr int kReconnectSeconds = 3600;
    // A locked database must not hold the main thread for long.
    static constexpr int kBusyWaitMs = 1000;

    CBehaviorAnalysisSvc(IMBClient* client, IAppCore* core);
    ~CBehaviorAnalysisSvc() override;
    static IDataService* Create(IMBClient* client, IAppCore* core);

    const DataServiceInfo* GetServiceInfo() override;
    int SetValueV(const char* key, va_list args) override;
    int GetValueV(const char* key, va_list args) override;
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;
    bool OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t, const char*, intptr_t) override { return true; }
    int OnSessionLoginSuccess(ISession* session) override;
    void OnTimer(unsigned timerId) override;

    // For tests.
    bool Enabled() const { return m_bSync || m_bPugCount; }
    bool Syncing() const { return m_bSync; }
    int CurMaxIndex() const { return m_iCurMaxIndex; }
    unsigned UpTimerId() const { return m_nUpTimerID; }
    unsigned CountTimerId() const { return m_nCountTimerID; }
    unsigned UpGapTime() const { return m_nUpGapTime; }
    unsigned CountGapTime() const { return m_nCountGapTime; }
    bool ReconnectFlag() const { return m_bIfReConnect; }
    // Uploads one batch now (what the upload timer does when its time has come).
    void UploadBatch();
    // Closes expired rows and trims the table (the count timer's work).
    void CleanUp();
    // The browsing state a new process starts with (the digest and the map of the last upload).
    static void ForgetRecentBrowsing();

private:
    struct Record {
        std::string funcType, pageId, pageName, funcId, oper, param, staticInfo;
        int action = 0;
        int pugCount = 1;
    };
    // The fixed statements, compiled once when the database opens.
    struct Statements {
        CppSQLite3Statement openPage, updatePage, insert, closeExpired, keepDates, count, selectBatch, deleteBatch;
    };

    void OpenDatabase();
    bool EnsureTable();
    void AddClientOperInfo(const Record& record);
    void ClientOperInfo(va_list args);
    void PCClientOperInfo(const char* json);
    void SendLoginRecord(const std::string& pageId, const std::string& funcId, const std::string& param);
    int RecentBrowsing(const char* text, int length);
    bool PostRecords(const std::string& json);
    bool SendJson(const char* function, const std::string& body);
    void OnUploadAnswer(const std::string& body);
    void StopRecording();
    int QueryPug(bool byTime, const char* prefix, char* buffer, int size);
    std::string DeviceId() const;
    std::string MachineInfo() const;
    std::string ClientUserId();
    std::string ClientQorId();
    ILocalCfg* DataCache() const { return m_pDataCache; }
    void LogSql(const char* what, int code);

    std::recursive_mutex m_dbLock;
    CppSQLite3DB m_db{kBusyWaitMs};
    std::unique_ptr<Statements> m_stmts;
    int m_iCurMaxIndex = 0;
    int m_nBatchStart = 0, m_nBatchEnd = 0, m_nLastSyncPost = 0;
    unsigned m_nUpTimerID = 0, m_nCountTimerID = 0;
    int64_t m_tLastSyncTime = 0;
    ILocalCfg* m_pDataCache = nullptr;
    std::string m_strPageID, m_strPageName, m_strFuncID, m_strFuncName, m_strOper, m_strParam, m_strOtherParam;
    std::string m_strCurPageID;
    std::string m_strAccount;
    bool m_bSync = false;
    bool m_bPugCount = false;
    unsigned m_nCountGapTime = 300;
    unsigned m_nUpGapTime = 480;
    std::map<std::string, std::string> m_mapLastPage;
    int64_t m_tReConnectMark = 0;
    bool m_bIfReConnect = false;
    bool m_bHookRegistered = false;
};

}  // namespace qor::mobile
