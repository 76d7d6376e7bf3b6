// CSelfStockDS, the core data service "SelfStockDS": the user's watch lists (the group list
// "blocknew.cfg", one line file per group, the private data files "PriGS.dat" and "PriCS.dat"),
// driven by string commands, and their own server sync run (CSelfStockDS+Sync.cpp, CZXGSyncTask).
//
// Every change is written to disk at once and announced to "CloudSvc" ("SetPriInfo"), which decides
// when to upload. Commands run under the service lock (recursive: commands call the service
// itself); file reads and writes go through the group-file cache under the base lock.
#pragma once

#include <atomic>
#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SessionManager/Core/CDataServiceBase.h"

namespace qor::mobile {

class CZXGSyncTask;

class CSelfStockDS : public CDataServiceBase, public IMBTimer {
public:
    static IDataService* Create(IMBClient* client, IAppCore* core);
    CSelfStockDS(IMBClient* client, IAppCore* core);
    ~CSelfStockDS() override;

    int GetValue(const char* key, ...) override;
    int SetValueV(const char* key, va_list args) override;
    int Run(int value, const char* text, int /*flags*/) override { return Start(value, text); }
    const DataServiceInfo* GetServiceInfo() override;
    void OnJobSuccess(qor::taapi::IJob* job, const char* className, const char* funcName, const BYTE* body,
                      int length, intptr_t value) override;
    bool OnJobFail(qor::taapi::IJob* job, const char* className, const char* funcName, uint32_t errType,
                   const char* errText, intptr_t value) override;
    void OnTimer(unsigned timerId) override;

    // Begins a sync run: 0 started, -1 while a run's tasks are pending.
    int Start(intptr_t callerValue, const char* text);

    // The group-file cache (see GroupFiles.h for the formats). A ".blk" path is also tried with its
    // title in upper and lower case; WriteGroupFile creates missing folders, replaces the file whole
    // (owner-only; a failed write leaves the old content) and answers false (the cache then keeps
    // what the disk holds) when the file cannot be written.
    void ReadGroupFile(const std::string& path, std::string& out);
    bool WriteGroupFile(const std::string& path, std::string data);
    bool MergeLines(const std::string& incoming, std::string& target);
    // Empties the cache at every service's next read.
    static void InvalidateCache() { s_invalidate = true; }

    // ---- used by the sync tasks ------------------------------------------------------------------
    std::string GetUserID();
    std::string UserFolder();
    ILocalCfg* StateCfg() { return m_pILocalCfgInfo; }
    // "SetPriInfo" to "CloudSvc" with the sync key of name, when that service exists.
    void NotifyPriInfo(const std::string& name, int changed, int synced, const std::string& fileName);
    // The limits of the watch list; 1 refused (the user told through message 101).
    int CheckLimit(const char* operation, const std::string& group, int count);
    void OnTaskDone(CZXGSyncTask* task, int code, const std::string& text);
    void PostAppMessage(int code, const std::string& text);
    IDataService* CloudService();
    bool AutoSync() const { return m_bAutoSync; }
    bool SyncsPrivately() const { return m_bSyncPri; }
    bool AllowUpEmpty() const { return m_bAllowUpEmpty; }
    bool MergedAfterUp() const { return m_bMergedAfterUp; }
    bool QueryVer() const { return m_bQueryVer; }
    bool ZipDefault() const { return m_bZip; }
    void SetMergedFlag(bool merged) { m_bMerged = merged; }
    const std::string& OID() const { return m_strOID; }
    const std::string& AppendParam() const { return m_strAppendParam; }
    IAppCore* Core() { return m_pIAppCore; }
    size_t PendingTasks() const { return m_arSyncTask.size(); }
    // The lock of this home's lists: every command holds it, and so does a merge (GroupReconciler)
    // from its read of a file to its last write, so that an edit lands before the merge reads or
    // after it wrote, never between. Taken after the run's lock, before the cloud service's.
    std::unique_lock<std::recursive_mutex> HoldFiles();
    // Tests of an edit that meets a merge: called on the thread about to wait for HoldFiles while
    // another thread holds it. nullptr removes it.
    using FilesWait = void (*)();
    static void setFilesWaitForTesting(FilesWait wait) { s_filesWait = wait; }

private:
    int Command(const std::string& key, va_list args);
    int CreateGroup(const std::string& name, std::string code);
    int DelGroup(const std::string& code);
    void OnGroupDeleted(const std::string& code);
    int GetAllGroup(char* buffer, int size);
    int SetAllGroup(const char* json);
    int CopyGroup(const std::string& destination, const std::string& source);
    int ReNameGroup(const std::string& oldName, const std::string& newName);
    int AddVAD(const std::string& group, const std::string& code, int market);
    int AddVadArr(const std::string& group, const char* json);
    int DelVAD(const std::string& group, const std::string& code, int market);
    int DelAllVAD(const std::string& group, int announce);
    int GetAllVAD(const std::string& group, char* buffer, int size);
    int GetGroupItemNum(const std::string& group, const char* filter, int* count);
    int SetAllVAD(const std::string& group, const char* json);
    int SelfStockList(const char* group, char* buffer, int size);
    std::string GroupPath(const std::string& code);
    std::string GroupListPath();
    void Announce(const std::string& group, const std::string& fileName);

    // ---- sync run (CSelfStockDS+Sync.cpp) ---------------------------------------------------------
    void AddSyncTask(int type, const std::string& folder, const std::string& fileName, const std::string& group);
    void SendQueryVer(bool personalized);
    void OnQueryVerAnswer(const std::string& function, const BYTE* answer, int length);
    void RunListBeforeItsGroups();
    void RunCurrent();
    void EndRun(int code, const std::string& text, bool notify);

    std::vector<std::unique_ptr<CZXGSyncTask>> m_arSyncTask;
    std::vector<std::unique_ptr<CZXGSyncTask>> m_finished;
    std::map<std::string, CZXGSyncTask*> m_mapTask;
    // m_mapTask's size, for the cloud service, which asks from a command or its answers without
    // the run's lock (it may hold this home's lists, which come after the run's lock).
    std::atomic<size_t> m_nSyncPending{0};
    ILocalCfg* m_pILocalCfgInfo = nullptr;
    bool m_bForceUp = false;
    std::string m_strUserID;
    int m_nMergeDown = 1;
    bool m_bMerged = false;
    size_t m_nCurPost = 0;
    std::atomic<bool> m_bSyncPri{false};  // read by the cloud service's tasks too
    std::string m_strPriPath;
    bool m_bAutoSync = false;
    unsigned m_nIdleInterval = 60;
    unsigned m_nTimerID = 0;
    bool m_bHasGroups = false;
    bool m_bAllowUpEmpty = false;
    std::map<std::string, std::string> m_groupCache;
    bool m_bLocalChanged = false;
    bool m_bMergedAfterUp = true;
    std::string m_strOID;
    std::string m_strAppendParam;
    bool m_bQueryVer = true;
    bool m_bZip = true;
    std::recursive_mutex m_serviceLock;
    // Held by the run's entry points (Start and the answers), so that tasks that ended are deleted
    // only while no other thread is inside one of them.
    std::recursive_mutex m_runLock;
    static std::atomic<bool> s_invalidate;
    static std::atomic<FilesWait> s_filesWait;
};

}  // namespace qor::mobile
