// CCloudSvc, the core data service "CloudSvc": keeps the user's private data (the watch list, the
// group list, the group line files, indicators and settings) in step with the broker's cloud
// store. Every action is a CCloudTask queued in a first-in, first-out list and run one after
// another; a task ends when the answer of its last request arrives. Cloud-change pushes, the
// download of all data after login and a 2-second automatic-sync timer add tasks too.
//
// The sync state lives in "datacache.json" ("PriChange/Status/<data key>", CCloudSvc+State.cpp).
// Threads: commands come on the caller's thread, answers and pushes on the engine's, the automatic
// sync on the timer's. The task list, the task map, the time stamps and the runner's state read
// and changed together (running, queueing, the batch's end and its last title) are used under the
// base lock; a task handles its answer without it. A flag any thread reads alone is atomic, a text
// one thread sets and another reads is a SharedText.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CCloudTask;
class CSelfStockDS;

// A text that one thread sets and another reads: every access is a whole copy under its own lock.
class SharedText {
public:
    SharedText& operator=(std::string text) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_text = std::move(text);
        return *this;
    }
    operator std::string() const { return get(); }
    std::string get() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_text;
    }
    bool empty() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_text.empty();
    }
    void clear() { *this = std::string(); }
    // The text, left empty.
    std::string take() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::exchange(m_text, std::string());
    }
    friend bool operator==(const SharedText& shared, const std::string& text) { return shared.get() == text; }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

class CCloudSvc : public CDataServiceBase, public IMBTimer {
public:
    static IDataService* Create(IMBClient* client, IAppCore* core);
    CCloudSvc(IMBClient* client, IAppCore* core);
    ~CCloudSvc() override;

    int GetValue(const char* key, ...) override;
    int SetValueV(const char* key, va_list args) override;
    int Run(int value, const char* text, int /*flags*/) override { return Start(value, text); }
    const DataServiceInfo* GetServiceInfo() override;
    int OnJobAnswer(ISession* session, EventRecord* event) override;
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;
    bool OnJobFail(qor::taapi::IJob* job, const char* className, const char* funcName, uint32_t errType,
                   const char* errText, intptr_t value) override;
    int OnSessionLoginSuccess(ISession* session) override;
    void OnTimer(unsigned timerId) override;

    int Start(intptr_t callerValue, const char* mode);
    // Queues a task from its parameter text; 0 queued, 1 refused or dropped.
    int AddTask(const std::string& paramText, int taskType);
    void RunTasks();
    int DownAllData(bool downVad, int force, const char* dataTypes);
    int UpAllData(bool upVad, bool forceUpAll);
    // A cloud-change push; 4 when consumed, else its type (0 when it does not parse).
    int HandlePush(const char* text, size_t length);

    // ---- sync state (CCloudSvc+State.cpp) -------------------------------------------------------
    void SetSyncStatus(const std::string& name, int change, int sync, const std::string& file);
    void RemoveStatusEntry(const std::string& key);
    bool HasStatusEntry(const std::string& key);
    time_t GetServerTime();

    // ---- the cached group list and the private files --------------------------------------------
    bool IsGroupKnown(const std::string& code, bool reload);
    std::string GetGroupFullName(const std::string& code);
    void ReadPrivateFile(const std::string& path, std::string& out);
    bool WritePrivateFile(const std::string& path, const std::string& data);

    std::string UserText();
    std::string DataFolder();
    ILocalCfg* StateCfg() { return m_pILocalCfgInfo; }
    CSelfStockDS* WatchList();
    bool AutoSync() const { return m_bAutoSyncPriData; }
    size_t TaskCount();

private:
    friend class CCloudTask;

    int Command(const std::string& key, va_list args);
    void OnTaskAnswer(unsigned taskId, const std::string& className, const std::string& function, const BYTE* body,
                      int length, uint32_t errType, const std::string& errText);
    // Removes an ended task; whether the queue is free now, so that the runner may start the next.
    bool FinishTask(unsigned taskId);
    void DropEndedTasks();
    void CompleteBatch();
    // Starts the next task unless one runs or a batch is being queued; the check and the start under
    // the base lock, so that two threads never start two tasks.
    void RunTasksIfIdle();
    void StartTimer();
    void StopTimer(bool info);
    int FirstLoginSync(bool flag);
    int SetRunFirstSync(const std::string& name);
    // Drives the watch-list service's own sync of "vad".
    void RunWatchListSync(bool autoSync, int groupChange, int forceUp, int mergeDown);
    std::string GroupTaskText(int dataType, const std::string& title, const std::string& fileName,
                              const std::string& explain, bool withExplain, bool forceUpAll, bool callUpAll, bool incremental);
    void Notify(const std::string& content, const char* name, const std::string& contentType, int code,
                const std::string& text, bool withError);
    void PostAppMessage(int code, const std::string& text);
    void Stamp(std::map<std::string, time_t>& map, const std::string& key);
    time_t StampOf(std::map<std::string, time_t>& map, const std::string& key);
    // The service wrote or synced the item's file (its path; empty when it has none) just now:
    // stamps the item's download time and notes what the file holds, so that a change notice of
    // the next moments counts only when the file holds something else since.
    void StampDownload(const std::string& key, const std::string& path);
    // Whether the item's file holds something else than when StampDownload noted it.
    bool ChangedSinceDownload(const std::string& key);
    // Whether a delete of this key is the echo of the cloud's own delete push of a moment ago.
    bool DeletedByPush(const std::string& key);

    std::atomic<bool> m_bRunning{false};
    // The task the runner started last, until it ends: it holds the queue. A download-all queues an
    // upload batch from its own answer, and that batch's first task takes the queue over, so the
    // download's end must not start another task beside it.
    unsigned m_nHolder = 0;
    // Set while a batch is being queued: its first task starts only once the batch's last title is
    // known, so an early answer cannot take an earlier task for the batch's last.
    std::atomic<bool> m_bQueueing{false};
    std::atomic<intptr_t> m_dwCallerValue{0};
    std::list<unsigned> m_lstTaskID;
    std::map<unsigned, std::unique_ptr<CCloudTask>> m_mapTask;
    std::atomic<unsigned> m_nTimerID{0};
    unsigned m_nChangeAge = 2;
    std::atomic<bool> m_bLoginSyncStarted{false};
    std::atomic<bool> m_bLocalChange{false};
    ILocalCfg* m_pILocalCfgInfo = nullptr;
    std::atomic<bool> m_bAutoSyncPriData{false};
    std::atomic<bool> m_bLoginSyncCmp{false};
    std::map<std::string, time_t> m_mapDownTime;
    // Beside each download stamp: the file's path and the MD5 of what it held then.
    std::map<std::string, std::pair<std::string, std::string>> m_mapDownFile;
    std::atomic<bool> m_bAnonymous{false};
    SharedText m_szUserID;
    std::map<std::string, time_t> m_mapSyncDataKey;
    // Apart from the upload stamps above: an upload's echo is a push, never a delete of this home's.
    std::map<std::string, time_t> m_mapPushDeleted;
    SharedText m_strOID;
    SharedText m_bufGroupFile;
    SharedText m_strAppendParam;
    // The title of an upload batch's last task, set as the batch is queued and cleared at its
    // answer; changed together with the runner's state, under the base lock.
    SharedText m_strUpAllLastTitle;
    std::atomic<int> m_nFirstSyncFailTimes{0};
    std::atomic<bool> m_bOnTimeBatchCmp{true};
    SharedText m_strLastError;
    std::atomic<bool> m_bAllowUpEmpty{false};
    std::map<std::string, int> m_mapPendingChange;
    bool m_bUseIncrementalSync = false;
    std::map<std::string, int> m_mapFirstSync;
    SharedText m_strPendingFirstSync;
    // Tasks that ended while one of their own calls was still running; deleted at the next entry.
    std::list<std::unique_ptr<CCloudTask>> m_ended;
};

}  // namespace qor::mobile
