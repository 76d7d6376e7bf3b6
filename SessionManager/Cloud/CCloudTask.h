// CCloudTask: one cloud sync action of CCloudSvc, made from a JSON parameter text. Upload tasks
// (type 0) are prepared before they are queued (CCloudTask+Prepare.cpp) and send "SHARE:clouddata"
// or, incrementally, "PData.SynchCloud" (CCloudTask.cpp); query (1) and download-all (2) tasks send
// "SHARE:queryclouddetail", delete tasks (3) "SHARE:deleteclouddata" (CCloudTask+Download.cpp).
// Results: 0 done or sent, non-zero failed (the service drops the task).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "clib/clibTypes.h"

namespace qor::mobile {

class CCloudSvc;
class IMBClient;
class IAppCore;
class IxAnswer;

class CCloudTask {
public:
    CCloudTask(CCloudSvc* service, IMBClient* client, IAppCore* core, unsigned taskId);
    ~CCloudTask();
    CCloudTask(const CCloudTask&) = delete;
    CCloudTask& operator=(const CCloudTask&) = delete;

    int SetTaskInfo(const std::string& paramText, int taskType);
    int Run();
    int StartUpload();
    int OnCloudDataAnswer(const std::string& function, const BYTE* answer, int length);
    // The upload's request could not be handed to the link, or failed there or in the session, or
    // the store refused it: its record goes, and nothing of it stays in doubt.
    void UploadFailed();
    int OnSynchCloudAnswer(const std::string& function, const BYTE* answer, int length);
    int OnQueryCloudDetailAnswer(const std::string& function, const BYTE* answer, int length);
    int OnDeleteCloudDataAnswer(const BYTE* answer, int length);
    std::string GetSuccessTip(int dataType);

    unsigned Id() const { return m_dwTaskID; }
    int TaskType() const { return m_nTaskType; }
    int DataType() const { return m_nDataType; }
    const std::string& Title() const { return m_strTitle; }
    const std::string& Key() const { return m_strKey; }
    const CloudJson& Params() const { return m_jsonDataInfo; }
    bool Ended() const { return m_bNotifyUI; }
    const std::string& Message() const { return m_strMsg; }
    const std::string& DataID() const { return m_strDataID; }
    void NextFile() { ++m_nCurFile; }

private:
    // The data's content (an object, made when missing) with the files to upload and the last
    // change time put in.
    CloudJson UploadContent();
    int SendCloudData();
    int SendIncrementalSync();
    int SendQueryCloudDetail(bool versionCheck);
    int SendDeleteCloudData();
    bool SendRequest(const char* function, const std::string& body);
    void SetStatusPath();
    std::string Status(const char* key, size_t room = 63);
    int StatusInt(const char* key);
    void SetStatus(const char* key, const std::string& value, bool flush);
    // Notes when the cloud's copy that this home's file has just merged was written (the item's
    // "CloudDate") and which copy that was (its item and version, a group list's codes), for the
    // watch-list store's copies to be weighed against; not for the `version` this home's last
    // answered upload made.
    void KeepCloudCopyTime(const std::string& cloudDate, const std::string& dataId, const std::string& version,
                           const std::optional<std::string>& groupRecords = std::nullopt);
    // Whether the cloud's copy of `version` is this home's own last answered upload of the file.
    bool IsOwnLastUpload(const std::string& version);
    // Notes `version` as this home's own last upload of path when its upload record, still in
    // doubt, shows that the cloud's copy is that upload (a kill came between the answer and the
    // note): dated, this home's own upload would pass for another home's cloud copy, and a
    // watch-list copy written before it landed would look stale. Call it before the merge, which
    // settles the record.
    void NoteOwnUploadInDoubt(const std::string& path, const std::string& copy, const std::string& version);
    // Forgets the version this home's last answered upload got when the cloud's item is another
    // one (`dataId`): a version counts within its item only.
    void ForgetOwnUploadOfAnotherItem(const std::string& dataId);
    // Hands the rule the lines the watch-list store brought into this group when the cloud's copy,
    // written at `cloudDate`, is newer than that store's copy: it met them. True when it did; the
    // caller forgets them once the merge is on disk. A copy of the `version` this home's last
    // answered upload made never met them: this home sent it, and a copy sent after they came
    // holds them anyway.
    bool MeetWatchListLines(GroupReconciler& rule, const std::string& cloudDate, const std::string& version);
    // Merges the cloud's copy of a group's line file (the item's `version`, written at `cloudDate`;
    // both empty when the cloud keeps no item) into path and takes the result, forgetting the
    // lines the watch-list store brought once a copy that met them is on disk. Nothing when a
    // write failed: the caller stores no version.
    std::optional<GroupReconciler::Plan> TakeCloudLines(const std::string& path, const std::string& copy,
                                                        const std::string& version, const std::string& cloudDate);
    void SetStatusInt(const char* key, int value, bool flush);
    std::string DataFolder();
    void RecordTooLong(const std::string& data, const std::string& file);
    // The error of a refused upload: the task's message, a local notification, the batch's error.
    void RecordRefusal(IxAnswer& set, bool read);

    // Preparations (CCloudTask+Prepare.cpp).
    int CheckSyncLimits();
    int PrepareIndicatorUpload();
    int PrepareGroupListUpload();
    int PrepareGroupListDiff();
    int PrepareBlockUpload();
    int PrepareBlockDiff();
    void PrepareLineFileHead();
    // The difference {"sort","add","del"} as the item's data, packed above 1024 bytes.
    int SetDifference(const std::string& sort, const std::string& add, const std::string& del, bool frontAdd,
                      const std::string& file);

    // Downloads (CCloudTask+Download.cpp).
    void PrepareDownload();
    int PrepareDelete();
    std::string VersionList();
    void HandleItem(IxAnswer& set, int row, int force, bool firstRun, std::map<std::string, std::string>& seen);
    void CleanUpStatus(IxAnswer& set, bool keepOnly);
    // After an answer that holds the items of `types` ("2,3"): an upload of the group list or of a
    // group's lines still in doubt that the answer shows never landed gives way
    // (GroupReconciler::NeverLanded), and its file is marked to go up again; `except` names a file
    // whose upload the task is about to send anyway. An item the answer lacks is one the cloud does
    // not hold: a download lists the versions it holds, but an upload that made an item never
    // noted its id, and an item it went over still at that version is in the answer, whose merge
    // reads the record as not taken (GroupReconciler::MergeBase).
    void UndoUploadsThatNeverLanded(IxAnswer& set, const std::string& types, const std::string& except = {});
    // A whole list's upload: the cloud's copy of it first, merged, then the result goes up.
    int SendMergeQuery();
    void MergeBeforeUpload(const std::string& function, const std::string& raw);
    // Queues this home's item of a group that the group list going up brings over a deleted group's item.
    void FollowListUp(const std::string& code);
    void RepairGroupStatus(bool firstRun, int force, const std::map<std::string, std::string>& seen);
    // Whether the cloud's list names a group: the answer's list, or else this home's cloud base of it.
    bool CloudListNames(const std::string& code);

    CloudJson m_jsonDataInfo;
    CloudJson m_jsonFiles;
    int m_nCurFile = 0;
    CloudJson m_jsonUpFiles;
    CCloudSvc* m_pDataSvc;
    std::string m_strDataID;
    int m_nTaskType = 0;
    int m_nDataType = 0;
    IMBClient* m_pIMBClient;
    IAppCore* m_pIAppCore;
    unsigned m_dwTaskID;
    bool m_bNotifyUI = false;
    std::string m_strMsg;
    std::string m_szFileMD5;
    std::string m_strTitle;
    std::string m_strStatusPath;
    std::string m_strKey;
    bool m_bIncremental = false;
    bool m_bForceUpAll = false;
    // A whole line file being uploaded: its path and lines, the file's synced base once the cloud
    // has taken them.
    std::string m_strUpPath;
    std::optional<std::string> m_upLines;
    // A download's answer held a readable group list (merged before the groups' items).
    bool m_bListSeen = false;
    // That list's records, as the cloud holds them.
    std::string m_cloudGroupList;
    // A whole upload of the group list or a group asks for the cloud's copy first and merges it.
    bool m_bMergeFirst = false;
};

// The texts of data types in tips ("自选股", "板块", ...), GBK; empty for an unknown type.
std::string CloudDataTypeName(int dataType);

}  // namespace qor::mobile
