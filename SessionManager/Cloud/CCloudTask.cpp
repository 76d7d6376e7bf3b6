/*
 * Carries one sync task from its JSON parameters to the cloud's answer: SetTaskInfo fills the
 * fields and prepares the content, Run picks the first request by task type, and the answer
 * handlers store ids, versions and files. The methods share m_jsonDataInfo, the working copy of
 * the parameters, and a status section in the state config that SetStatusPath names from m_strKey;
 * it must run before a status is read or written. Whole list uploads are recorded with
 * GroupReconciler before they are sent, and the answer settles that record as sent or failed, so
 * the base of the next merge matches what the cloud accepted.
 */
#include "SessionManager/Cloud/CCloudTask.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/CloudKeys.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "clib/clibTime.h"
#include "formats/CoreUtil.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {
namespace {

// Room given to the request built in SendCloudData. Content that does not fit makes Set fail
// there, which ends the upload as too long.
constexpr size_t kCloudRequestRoom = 16384;
// In seconds. An unsent change older than this makes StartUpload ask for the cloud's version
// first.
constexpr long kVersionCheckAge = 15;
// In seconds, inclusive: an upload of the same item 3 seconds after its download is still ignored,
// after 4 seconds it runs.
constexpr long kDownloadGuard = 3;

struct DataTypeName {
    int type;
    const char* name;
};
// The names are kept in UTF-8 and converted by Gbk on lookup.
constexpr DataTypeName kDataTypeNames[] = {
    {0, "指标"}, {1, "自选股"}, {2, "股票板块分组"}, {3, "板块"}, {4, "PC配置"}, {5, "手机配置"}, {6, "笔记"},
};

std::string DateTimeText(time_t t) {
    char text[32] = {};
    clibFormatDateTime(t, text, sizeof text);
    return text;
}

}  // namespace

// A type that is not in the table gives an empty name.
std::string CloudDataTypeName(int dataType) {
    for (const DataTypeName& row : kDataTypeNames)
        if (row.type == dataType) return Gbk(row.name);
    return {};
}

// The client is held by a reference of its own until the destructor gives it back. No reference is
// taken here on the service or the core, so both have to outlive the task.
CCloudTask::CCloudTask(CCloudSvc* service, IMBClient* client, IAppCore* core, unsigned taskId)
    : m_pDataSvc(service), m_pIMBClient(client), m_pIAppCore(core), m_dwTaskID(taskId) {
    if (m_pIMBClient) m_pIMBClient->AddRef();
}

CCloudTask::~CCloudTask() {
    if (m_pIMBClient) m_pIMBClient->Release();
}

// Key "blocknew.cfg_2" gives "PriChange/Status/blocknew.cfg_2". Call it again whenever m_strKey
// changes, or statuses go to the previous item's section.
void CCloudTask::SetStatusPath() { m_strStatusPath = "PriChange/Status/" + m_strKey; }

// An empty version never matches. Without that test, an answer without a version would equal a
// status that was never written, since both read as empty.
bool CCloudTask::IsOwnLastUpload(const std::string& version) {
    return !version.empty() && version == Status(GroupReconciler::kCloudSentVersion);
}

void CCloudTask::ForgetOwnUploadOfAnotherItem(const std::string& dataId) {
    // A group deleted here and made again elsewhere comes back as a new item, whose first versions
    // repeat those of the deleted group's item that this home sent; taken for this home's own upload,
    // the new copy would date nothing, and a watch-list copy of the deleted group, older than it,
    // would pass for news.
    const std::string kept = Status("DataID");
    // Acts only when both ids are known and differ and there is a sent version to clear; a missing
    // id proves nothing about the item.
    if (!dataId.empty() && !kept.empty() && dataId != kept && !Status(GroupReconciler::kCloudSentVersion).empty())
        SetStatus(GroupReconciler::kCloudSentVersion, "", false);
}

// Handles an upload whose answer never arrived: if the reconciler recognises the cloud's copy as
// that upload, its version is stored as sent from here. From then on IsOwnLastUpload treats it
// like an answered one.
void CCloudTask::NoteOwnUploadInDoubt(const std::string& path, const std::string& copy, const std::string& version) {
    if (IsOwnLastUpload(version) || !GroupReconciler(SyncStore::kCloud, nullptr).OwnUploadInDoubt(path, copy, version)) return;
    XLOG(XLOG_NOTICE, 0, "云端数据为本机未确认的上传(%s,Version=%s)", path.c_str(), version.c_str());
    // On disk before the merge removes the record that tells it.
    SetStatus(GroupReconciler::kCloudSentVersion, version, true);
}

void CCloudTask::KeepCloudCopyTime(const std::string& cloudDate, const std::string& dataId, const std::string& version,
                                   const std::optional<std::string>& groupRecords) {
    // This home's own answered upload met only the cloud copy merged before it went up, never a
    // watch-list copy written since: dated when it landed, it would make that copy look stale.
    if (IsOwnLastUpload(version)) return;
    // A date that cannot be parsed leaves the earlier note and time as they were. The two are
    // written together, so they describe the same copy.
    if (clibParseDateTime(cloudDate.c_str()) <= 0) return;
    SetStatus(GroupReconciler::kCloudCopyVersion, GroupReconciler::CloudVersionNote(dataId, version, cloudDate, groupRecords), false);
    SetStatus(GroupReconciler::kCloudCopyTime, cloudDate, false);
}

// Hands the lines kept from the watch-list store to the rule when that copy is older than the
// cloud's. Returns true only if they were handed over, which tells the caller to clear them after
// a successful merge.
bool CCloudTask::MeetWatchListLines(GroupReconciler& rule, const std::string& cloudDate, const std::string& version) {
    const std::string lines = Status(GroupReconciler::kWatchListLines, GroupReconciler::kWatchListLinesRoom);
    // With no lines kept there is nothing to meet; with a watch-list copy that is not older, the
    // lines stay for a later download.
    if (lines.empty() || !GroupReconciler::OlderThanTheCloudsCopy(Status(GroupReconciler::kWatchListCopyTime), cloudDate))
        return false;
    // An upload is dated when it lands, so this home's own copy, sent before the watch-list
    // store's copy was merged here, still looks newer than that copy.
    if (IsOwnLastUpload(version)) return false;
    rule.MetByThisStoresCopy(lines);
    return true;
}

// Merges a cloud copy into the local file at path. Returns the plan that was carried out, or
// nothing if the rule could not take it.
std::optional<GroupReconciler::Plan> CCloudTask::TakeCloudLines(const std::string& path, const std::string& copy,
                                                                 const std::string& version, const std::string& cloudDate) {
    GroupReconciler rule(SyncStore::kCloud, m_pDataSvc->WatchList());
    rule.StoreVersion(version);
    // Must come before MeetWatchListLines, which asks IsOwnLastUpload and so depends on the sent
    // version this call may store.
    NoteOwnUploadInDoubt(path, copy, version);
    rule.NothingChangedHere(StatusInt("Change") == 0);
    const bool met = MeetWatchListLines(rule, cloudDate, version);
    GroupReconciler::Plan plan = rule.Lines(path, copy);
    if (!rule.Take(plan)) return std::nullopt;
    // Cleared only after the merge was taken. After a failure the kept lines are still there for
    // the next attempt.
    if (met) SetStatus(GroupReconciler::kWatchListLines, "", false);
    return plan;
}

// Returns at most room bytes; the extra byte in the buffer is for the terminator, so a room of 63
// reads into 64 bytes. No config, no status path and no stored value all give an empty string.
std::string CCloudTask::Status(const char* key, size_t room) {
    ILocalCfg* cfg = m_pDataSvc->StateCfg();
    if (!cfg || m_strStatusPath.empty()) return {};
    std::string value(room + 1, '\0');
    cfg->GetString(m_strStatusPath.c_str(), key, "", value.data(), int(value.size()), -1, 0);
    return value.c_str();
}

// Reads 0 for a status that was never written, so a missing Change means nothing has changed.
int CCloudTask::StatusInt(const char* key) {
    ILocalCfg* cfg = m_pDataSvc->StateCfg();
    return cfg && !m_strStatusPath.empty() ? cfg->GetInt(m_strStatusPath.c_str(), key, 0, -1, 0) : 0;
}

// With flush the write is asked to go to disk at once; callers use it where a later step relies on
// the record surviving a stop.
void CCloudTask::SetStatus(const char* key, const std::string& value, bool flush) {
    if (ILocalCfg* cfg = m_pDataSvc->StateCfg()) cfg->SetString(m_strStatusPath.c_str(), key, value.c_str(), -1, flush ? 1 : 0);
}

void CCloudTask::SetStatusInt(const char* key, int value, bool flush) {
    if (ILocalCfg* cfg = m_pDataSvc->StateCfg()) cfg->SetInt(m_strStatusPath.c_str(), key, value, -1, flush ? 1 : 0);
}

std::string CCloudTask::DataFolder() { return m_pDataSvc->DataFolder(); }

// -1 stands for the task's own type. The buffer adds up format, name and title, which covers both
// %s and the terminator.
std::string CCloudTask::GetSuccessTip(int dataType) {
    const std::string format = Gbk("%s[%s]同步成功");
    const std::string name = CloudDataTypeName(dataType == -1 ? m_nDataType : dataType);
    const std::string title = m_jsonDataInfo.Str("Title");
    std::vector<char> text(format.size() + name.size() + title.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), name.c_str(), title.c_str());
    return text.data();
}

// Returns 0 when the task is ready for Run, 1 when it must not run: bad parameters, a fresh
// download, a limit, or a type that cannot be prepared.
int CCloudTask::SetTaskInfo(const std::string& paramText, int taskType) {
    m_nTaskType = taskType;
    m_bIncremental = false;
    m_jsonDataInfo = CloudJson::Parse(paramText);
    if (m_jsonDataInfo.Type() != JT_OBJECT) return 1;
    if (m_jsonDataInfo.Has("UseIncrementalSync")) m_bIncremental = m_jsonDataInfo.Bool("UseIncrementalSync");
    m_strTitle = m_jsonDataInfo.Str("Title");
    m_nDataType = m_jsonDataInfo.Int("DataType");
    // A first key from the parameters, needed for the download guard and the limits. The upload
    // preparations build it again once the final title is known and set the status path with it.
    m_strKey = MakeCloudDataKey(m_strTitle, m_nDataType);
    const time_t downloaded = m_pDataSvc->StampOf(m_pDataSvc->m_mapDownTime, m_strKey);
    m_jsonUpFiles = CloudJson::Array();
    // What a download just left is not sent back up; an edit made since is.
    if (taskType == 0 && std::time(nullptr) - downloaded <= kDownloadGuard && !m_pDataSvc->ChangedSinceDownload(m_strKey)) {
        XLOG(XLOG_WARN, 0, "刚下载完成,忽略该任务(GroupName= %s)", m_strKey.c_str());
        return 1;
    }
    XLOG(XLOG_NOTICE, 0, "设置任务信息(RunParam=%s)", m_jsonDataInfo.Text().c_str());
    if (CheckSyncLimits() == 1) return 1;
    if (taskType == 3) return PrepareDelete();
    if (taskType == 2) {
        PrepareDownload();
    } else if (taskType == 0) {
        // The key is spelled this way in the parameters and in the request field, so it has to
        // stay the same in all places.
        m_bForceUpAll = m_jsonDataInfo.Bool("FroceUpAll");
        // A forced upload sends the whole content even if the task asked for incremental sync. Run
        // repeats this test, and the two must agree, or content prepared as a difference would go
        // out as a whole upload.
        const bool whole = !m_bIncremental || m_bForceUpAll;
        // Only the group list and single groups are merged with the cloud's copy before they go
        // up; indicators and the main list are not.
        m_bMergeFirst = whole && (m_nDataType == 2 || m_nDataType == 3);
        switch (m_nDataType) {
            case 0: return PrepareIndicatorUpload();
            case 2: return whole ? PrepareGroupListUpload() : PrepareGroupListDiff();
            case 1:
            case 3: return whole ? PrepareBlockUpload() : PrepareBlockDiff();
            // The remaining types have a name in the table above but no upload preparation.
            default: return 1;
        }
    }
    m_jsonUpFiles = CloudJson::Array();
    m_nCurFile = 0;
    m_bNotifyUI = false;
    m_strMsg.clear();
    return 0;
}

// Returns 0 when a request went out, 1 otherwise. The incremental case is tested first, because
// StartUpload expects content prepared as a whole.
int CCloudTask::Run() {
    XLOG(XLOG_NOTICE, 0, "开始运行任务(DataType=%s,Title=%s,TaskType=%d)", m_jsonDataInfo.Str("DataType").c_str(),
         m_strTitle.c_str(), m_nTaskType);
    if (m_bIncremental && !m_bForceUpAll && m_nTaskType == 0) return SendIncrementalSync();
    if (m_nTaskType == 1 || m_nTaskType == 2) return SendQueryCloudDetail(false);
    if (m_nTaskType == 3) return SendDeleteCloudData();
    if (m_nTaskType == 0) return StartUpload();
    return 1;
}

// Function name and body become one job tagged with the task id. The job is released here whether
// or not it was sent; true means only that SendJob accepted it, not that the cloud answered.
bool CCloudTask::SendRequest(const char* function, const std::string& body) {
    ISession* session = m_pIMBClient ? m_pIMBClient->GetSession() : nullptr;
    qor::taapi::IJob* job =
        session ? session->CreateJob("CTAJob_InetTQL", 5, reinterpret_cast<void*>(uintptr_t(m_dwTaskID))) : nullptr;
    if (!job) return false;
    job->Set("Name", function);
    job->Set("Body", body.data(), int(body.size()));
    const int sent = m_pDataSvc->SendJob(job, intptr_t(m_dwTaskID));
    job->Release();
    return sent == 0;
}

// Sends one step per call: the attached file at m_nCurFile while files are left, otherwise the
// content. It does not move m_nCurFile on itself, so it has to be advanced before the next call.
int CCloudTask::StartUpload() {
    XLOG(XLOG_NOTICE, 0, "开始上传板块(%s)", m_strTitle.c_str());
    const int files = m_jsonFiles.Type() == JT_ARRAY ? m_jsonFiles.Count() : 0;
    if (files > 0 && m_nCurFile != files) {
        ISession* session = m_pIMBClient ? m_pIMBClient->GetSession() : nullptr;
        if (!session) return 1;
        // Cut to 259 characters so that path and terminator fit the 260 bytes used for the title
        // below.
        const std::string path = m_jsonFiles.Element(m_nCurFile).Text().substr(0, 259);
        XLOG(XLOG_NOTICE, 0, "上传文件(FileName=%s)", path.c_str());
        qor::taapi::IJob* job =
            session->CreateJob("CTAJob_TFSUpLoadEx", 5, reinterpret_cast<void*>(uintptr_t(m_dwTaskID)));
        if (!job) return 1;
        // An empty path ends the file stage: the unused job is released and the content goes up
        // with the files listed so far.
        if (path.empty()) {
            job->Release();
            return SendCloudData();
        }
        char title[260] = {}, ext[64] = {};
        clibExtractFileTitle(path.c_str(), title, sizeof title);
        clibExtractFileExt(path.c_str(), ext, sizeof ext);
        // User "u1" and file "a.png" give "CloudSource|u1|a.png". The extension is accepted with
        // or without its leading dot, so the name never gets two.
        const std::string remote = std::string("CloudSource|") + (m_pIMBClient->GetUserID() ? m_pIMBClient->GetUserID() : "") +
                                   "|" + title + "." + (ext[0] == '.' ? ext + 1 : ext);
        // UploadContent puts this list into the content as Files, which ties the item to its
        // uploaded attachments.
        m_jsonUpFiles.Append(remote);
        job->Set("TFSParam", remote.c_str(), path.c_str(), 0);
        const int sent = m_pDataSvc->SendJob(job, intptr_t(m_dwTaskID));
        job->Release();
        return sent == 0 ? 0 : 1;
    }
    // A list goes up only over the cloud's copy merged in: another home's edits are never
    // overwritten, whatever the versions or the force say.
    if (m_bMergeFirst) return SendMergeQuery();
    const int change = StatusInt("Change"), sync = StatusInt("Sync");
    const bool force = m_jsonDataInfo.Bool("FroceUpAll");
    XLOG(XLOG_NOTICE, 0, "根据时间自动判断 Change=%d,Sync=%d,AutoSyncPriData=%d,FroceUpAll=%d", change, sync,
         int(m_pDataSvc->AutoSync()), int(force));
    if (force) {
        XLOG(XLOG_NOTICE, 0, "强制上传数据,手动调用时生效");
        return SendCloudData();
    }
    // Change 1 with Sync 0 is a local edit that has not gone up yet.
    if (change == 1 && sync == 0 && m_pDataSvc->AutoSync()) {
        const time_t changedAt = time_t(std::atoll(Status("LastChangeTime").c_str()));
        const time_t now = m_pDataSvc->GetServerTime();
        const std::string dataId = m_jsonDataInfo.Str("DataID");
        XLOG(XLOG_NOTICE, 0, "判断时间 Now=%s,LastChangeTime=%s,DataID=%s", DateTimeText(now).c_str(),
             DateTimeText(changedAt).c_str(), dataId.c_str());
        // Edited at 1000, a server time of 1015 still sends directly and 1016 asks for the version
        // first. Without a DataID there is no item to ask about, so the content is sent at once.
        if (now - changedAt > kVersionCheckAge && !dataId.empty()) {
            XLOG(XLOG_NOTICE, 0, "版本数据修改后,15s 内没有上传成功,则判定先查版本,在上传");
            return SendQueryCloudDetail(true);
        }
        XLOG(XLOG_NOTICE, 0, "本地修改初次上传");
        return SendCloudData();
    }
    XLOG(XLOG_NOTICE, 0, "直接上传");
    return SendCloudData();
}

// Returns the Content object with the attachment names and the time of the last local change
// added. A missing or non-object Content is replaced first and then fetched again, so the
// additions land in m_jsonDataInfo.
CloudJson CCloudTask::UploadContent() {
    CloudJson content = m_jsonDataInfo.Member("Content");
    if (content.Type() != JT_OBJECT) {
        m_jsonDataInfo.SetJson("Content", CloudJson::Object());
        content = m_jsonDataInfo.Member("Content");
    }
    content.SetJson("Files", m_jsonUpFiles);
    content.Set("LastChangeTime", DateTimeText(time_t(std::atoll(Status("LastChangeTime").c_str()))));
    return content;
}

// Sends the whole content as a field request. Returns 1 when nothing went out: no cloud user, no
// session, content too long, or a record or request that failed.
int CCloudTask::SendCloudData() {
    const std::string user = m_pDataSvc->UserText();
    if (!IsCloudUser(user) || !m_pIMBClient || !m_pIMBClient->GetSession()) return 1;
    CloudJson content = UploadContent();
    const int qsid = m_pIAppCore ? m_pIAppCore->GetQSID() : 0;
    IxRequest request("SHARE:clouddata", kCloudRequestRoom);
    auto field = [&](const char* key, const std::string& value) {
        // A small field that does not fit is logged and left out; only an overlong Content stops
        // the upload.
        if (!request.Set(key, value)) XLOG(XLOG_ERR, 0, "%s %s", (std::string("IXReq.SetItemValue(\"") + key + "\")").c_str(), "Must be True");
    };
    const std::string useRange = m_jsonDataInfo.Str("UseRange");
    field("DataType", m_jsonDataInfo.Str("DataType"));
    field("Title", m_jsonDataInfo.Str("Title"));
    field("Explain", m_jsonDataInfo.Str("Explain"));
    field("DetailType", m_jsonDataInfo.Str("DetailType"));
    // An empty range goes out as "0", never as an empty field.
    field("Application", useRange.empty() ? "0" : useRange);
    field("QORID", user);
    field("PrivateFlag", m_jsonDataInfo.Str("PrivateFlag"));
    field("StorageType", m_jsonDataInfo.Str("StorageType"));
    field("DataID", m_jsonDataInfo.Str("DataID"));
    if (qsid == 1 && m_jsonDataInfo.Str("Title") == m_pDataSvc->m_strUpAllLastTitle) field("Application", "End");
    if (!m_pDataSvc->m_strOID.empty() && qsid == 16) {
        field("OID", m_pDataSvc->m_strOID);
        IAppInfo* info = m_pIAppCore->GetAppInfo();
        field("MachineInfo", info && info->GetMachineInfo() ? info->GetMachineInfo() : "");
    }
    if (!m_pDataSvc->m_strAppendParam.empty()) field("AppendParam", m_pDataSvc->m_strAppendParam);
    const bool change = StatusInt("Change") != 0;
    // With QSID 55 and a pending change, Version goes out blank and the Change field is left out;
    // in the other cases both carry the stored state.
    const bool broker55 = change && qsid == 55;
    field("Version", broker55 ? "" : Status("serverver", 63));
    if (!broker55) field("Change", change ? "1" : "0");
    field("FroceUpAll", m_jsonDataInfo.Str("FroceUpAll"));
    const std::string contentText = content.Text();
    // This leaves before the reconciler is told of an upload, so no doubtful record remains for
    // content that never went out.
    if (!request.Set("Content", contentText)) {
        m_pDataSvc->SetValue("PutSyncDataKey", m_strTitle.c_str(), m_nDataType, m_strDataID.c_str());
        XLOG(XLOG_WARN, 0, "数据长度过长(GroupName= %s,Data=%s)", m_strKey.c_str(), contentText.c_str());
        if (m_pDataSvc->AutoSync()) {
            SetStatusInt("ExceedMax", 1, true);
            m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, m_jsonDataInfo.Str("FileName"));
        }
        m_bNotifyUI = true;
        return 1;
    }
    std::string text = request.Finish();
    if (text.empty()) return 1;
    // The notice level gets the masked request; the full text is logged only at debug level.
    XLOG(XLOG_NOTICE, 0, "上传数据(FileName=%s,Req=%s)", "SHARE:clouddata", MaskRequestForLog(text).c_str());
    XLOG(XLOG_DEBUG, 0, "上传数据(FileName=%s,Req=%s)", "SHARE:clouddata", text.c_str());
    // SendRequest passes the body by its size, so the terminator has to be part of the string to
    // be sent along.
    text.push_back('\0');
    // Until its answer comes, whether the cloud took it is in doubt; nothing goes without that record.
    GroupReconciler rule(SyncStore::kCloud, m_pDataSvc->WatchList());
    // m_upLines is set for group lists and single groups; other uploads have no merge base and
    // skip the record. The stored version goes in as the one this upload builds on.
    if (m_upLines && !rule.Sending(m_strUpPath, *m_upLines, Status("serverver", 63))) {
        XLOG(XLOG_WARN, 0, "上传记录未写入(FileName=%s)", m_strUpPath.c_str());
        return 1;
    }
    m_pDataSvc->SetValue("SetSyncDataKey", m_strTitle.c_str(), m_nDataType);
    if (SendRequest("SHARE:clouddata", text)) return 0;
    // The job never left, so the record written just above is withdrawn; otherwise a later
    // download would still be checked against an upload that did not happen.
    UploadFailed();
    return 1;
}

// Does nothing for uploads that carry no lines, as those never made a record.
void CCloudTask::UploadFailed() {
    if (m_upLines) GroupReconciler(SyncStore::kCloud, m_pDataSvc->WatchList()).Failed(m_strUpPath);
}

// Sends the difference prepared by the Diff methods as a JSON array with a single object. Returns
// 1 when it was not sent.
int CCloudTask::SendIncrementalSync() {
    const std::string user = m_pDataSvc->UserText();
    if (!IsCloudUser(user) || !m_pIMBClient || !m_pIMBClient->GetSession()) return 1;
    if (m_strTitle == "vad" && m_nDataType != 1) {
        XLOG(XLOG_ERR, 0, "增量同步 数据类型错误(Data=%s)", m_jsonDataInfo.Text().c_str());
        // The main list is always sent as type 1. The body below and the pending key use the
        // corrected value.
        m_nDataType = 1;
    }
    CloudJson content = UploadContent();
    const int qsid = m_pIAppCore ? m_pIAppCore->GetQSID() : 0;
    const std::string useRange = m_jsonDataInfo.Str("UseRange");
    // Puts the comma in front, so the object must open with a member written by hand, here
    // DataType. JsonQuoted takes care of quotes inside the value.
    auto member = [](const char* name, const std::string& value) { return ",\"" + std::string(name) + "\":" + JsonQuoted(value); };
    std::string body = "[{\"DataType\":" + std::to_string(m_nDataType);
    body += member("Title", m_jsonDataInfo.Str("Title")) + member("Explain", m_jsonDataInfo.Str("Explain")) +
            member("DetailType", m_jsonDataInfo.Str("DetailType")) + member("Application", useRange.empty() ? "0" : useRange) +
            member("QORID", user) + member("PrivateFlag", m_jsonDataInfo.Str("PrivateFlag")) + member("Password", "") +
            member("Nick", "") + member("DataID", m_jsonDataInfo.Str("DataID")) + member("OpFlag", "1") +
            ",\"QSID\":" + std::to_string(qsid) + member("PhoneNum", "") + member("StorageType", m_jsonDataInfo.Str("StorageType"));
    if (!m_pDataSvc->m_strOID.empty() && qsid == 16) {
        IAppInfo* info = m_pIAppCore->GetAppInfo();
        body += member("OID", m_pDataSvc->m_strOID) +
                member("MachineInfo", info && info->GetMachineInfo() ? info->GetMachineInfo() : "");
    }
    body += member("CustID", m_pDataSvc->m_szUserID) + member("CustName", "") + member("GroupName", m_jsonDataInfo.Str("Title")) +
            member("DeviceName", m_pIAppCore && m_pIAppCore->GetDeviceName() ? m_pIAppCore->GetDeviceName() : "");
    if (!m_pDataSvc->m_strAppendParam.empty()) body += member("AppendParam", m_pDataSvc->m_strAppendParam);
    // With CallUpAllData the version stays blank, so the content is not presented as a change to a
    // known copy.
    body += member("Version", m_jsonDataInfo.Bool("CallUpAllData") ? "" : Status("serverver"));
    body += std::string(",\"Change\":") + (StatusInt("Change") != 0 ? "true" : "false");
    // Content is quoted as a string, so it is JSON text inside JSON and the receiver parses it a
    // second time. AddType is a quoted word, while Change above is a bare boolean.
    body += member("Content", content.Text()) + member("AddType", m_jsonDataInfo.Bool("frontAdd") ? "true" : "false") + "}]";
    // The body carries the account and the device: whole only at DEBUG.
    XLOG(XLOG_INFO, 0, "增量同步开始(FileName=%s,Req=%s)", "PData.SynchCloud", m_strTitle.c_str());
    XLOG(XLOG_DEBUG, 0, "增量同步开始(FileName=%s,Req=%s)", "PData.SynchCloud", body.c_str());
    m_pDataSvc->SetValue("SetSyncDataKey", m_strTitle.c_str(), m_nDataType);
    return SendRequest("PData.SynchCloud", body) ? 0 : 1;
}

// read tells whether the answer could be parsed at all. If not, there is no return number to trust
// and -1 is reported in its place.
void CCloudTask::RecordRefusal(IxAnswer& set, bool read) {
    const std::string error = set.ErrorText().substr(0, 63);
    const int code = read ? set.ReturnNo() : -1;
    char text[160];
    // The error is cut to 63 bytes above, so text and code fit the 160 bytes. An error "busy" with
    // code 5 gives "busy(5)".
    std::snprintf(text, sizeof text, "%s(%d)", error.c_str(), code);
    m_strMsg = text;
    XLOG(XLOG_WARN, 0, "同步数据(%s)失败[%s]", m_jsonDataInfo.Text().c_str(), error.c_str());
    m_pDataSvc->NotifyLocal("{}", nullptr, "", code, error.c_str(), true);
    m_pDataSvc->m_strLastError = error;
}

// Settles a whole upload. A refusal withdraws the reconciler's record and keeps the old version; a
// success stores the new id and version and makes the sent lines the next base. Both ways release
// the pending key and ask for a UI notice.
int CCloudTask::OnCloudDataAnswer(const std::string& function, const BYTE* answer, int length) {
    // A null answer or a negative length becomes an empty string, which then goes through the same
    // parsing.
    const std::string raw = answer ? std::string(reinterpret_cast<const char*>(answer), size_t(length > 0 ? length : 0)) : "";
    XLOG(XLOG_NOTICE, 0, "上传数据应答(FileName=%s,Req=%s)", function.c_str(), raw.c_str());
    IxAnswer set;
    const bool read = set.Load(function.c_str(), raw.data(), raw.size());
    if (!read || set.ReturnNo() != 0) {
        UploadFailed();
        RecordRefusal(set, read);
        m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, m_jsonDataInfo.Str("FileName"));
    } else {
        const std::string dataId = set.Field(1, "DataID", 63);
        // The answer may name the field "Verson" or "Version"; the second is read only when the
        // first is empty.
        std::string version = set.Field(1, "Verson", 31);
        if (version.empty()) version = set.Field(1, "Version", 31);
        m_strDataID = dataId;
        SetStatus("DataID", dataId, false);
        // That the cloud's copy of this version is this home's own is true whatever comes of the
        // base, and is on disk before it: the copy is never dated as another home's.
        SetStatus(GroupReconciler::kCloudSentVersion, version, true);
        // What went up is the base of the next merge; the version follows its base to the disk.
        const bool based = !m_upLines || GroupReconciler(SyncStore::kCloud, m_pDataSvc->WatchList()).Sent(m_strUpPath, *m_upLines);
        // If the base could not be written, the old version stays with the old base. A new version
        // over an old base would make the next merge measure edits from the wrong starting point.
        if (based) {
            SetStatus("serverver", version, false);
            SetStatus("LastSyncMD5", m_szFileMD5, false);
        } else {
            XLOG(XLOG_WARN, 0, "同步基准未写入(FileName=%s)", m_strUpPath.c_str());
        }
        m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, m_jsonDataInfo.Str("FileName"));
        if (m_pIAppCore && m_pIAppCore->GetQSID() == 1) {
            const std::string path = DataFolder() + "blocknew.cfg";
            std::string image;
            LoadFileToBuffer(path.c_str(), image);
            // A negative index means the title is not in the list; the file is then left
            // untouched.
            const int found = FindGroupRecord(image, m_strTitle);
            if (found >= 0) {
                char reserved[8] = {};
                // "%.7s" keeps seven characters of the id and a terminator: "123456789" is stored
                // as "1234567". The copy writes exactly these 8 bytes over the start of the
                // 20-byte reserved field.
                std::snprintf(reserved, sizeof reserved, "%.7s", dataId.c_str());
                std::memcpy(&image[size_t(found) * kGroupRecordSize + kGroupReservedOffset], reserved, sizeof reserved);
                m_pDataSvc->WritePrivateFile(path, image);
            }
            // The list may have been rewritten just above, so its recorded MD5 is taken from the
            // image as it now stands.
            if (ILocalCfg* cfg = m_pDataSvc->StateCfg())
                cfg->SetString("PriChange/Status/blocknew.cfg_2", "LastSyncMD5", Md5Hex(image).c_str(), -1, 1);
            m_pDataSvc->StampDownload(m_strKey, SafeFolderFile(DataFolder(), m_jsonDataInfo.Str("FileName")));
        }
    }
    m_pDataSvc->SetValue("PutSyncDataKey", m_strTitle.c_str(), m_nDataType, m_strDataID.c_str());
    m_bNotifyUI = true;
    return 0;
}

// Settles an incremental upload. The cloud may hand back a merged list, which replaces the local
// file; either way the resulting bytes become the LastSync copy that the next difference is
// measured against.
int CCloudTask::OnSynchCloudAnswer(const std::string& function, const BYTE* answer, int length) {
    const std::string raw = answer ? std::string(reinterpret_cast<const char*>(answer), size_t(length > 0 ? length : 0)) : "";
    XLOG(XLOG_INFO, 0, "增量上传数据应答(FileName=%s,Req=%s)", function.c_str(), raw.c_str());
    m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, m_jsonDataInfo.Str("FileName"));
    IxAnswer set;
    const bool read = set.Load(function.c_str(), raw.data(), raw.size());
    if (!read || set.ReturnNo() != 0) {
        RecordRefusal(set, read);
    } else {
        const std::string dataId = set.Field(1, "DataID", 63);
        // Without an id there is no item to record, so no file, version or LastSync copy is
        // changed.
        if (dataId.empty()) {
            m_bNotifyUI = true;
            return 0;
        }
        const std::string version = set.Field(1, "Version", 31);
        m_strDataID = dataId;
        const int storage = std::atoi(set.Field(1, "StorageType", 16).c_str());
        const std::string contentText = set.Field(1, "Content", 16383);
        // For type 1 the Content field is the list itself; for the others it is JSON with the list
        // under Data.
        std::string data = m_nDataType == 1 ? contentText : CloudJson::Parse(contentText).Str("Data");
        // Only a non-empty text marked 4 is unpacked. Plain or empty text passes through, so an
        // empty optional always means that unpacking failed.
        std::optional<std::string> unpacked = storage == 4 && !data.empty() ? UnzipBase64String(data.c_str()) : data;
        if (!unpacked) {
            // What the cloud handed back cannot be read: the local file and the last synced copy stay.
            XLOG(XLOG_WARN, 0, "云端数据无法读取,保留本地数据(Title=%s,DataID=%s,原因=Data无法解压)", m_strTitle.c_str(),
                 dataId.c_str());
            m_pDataSvc->SetValue("PutSyncDataKey", m_strTitle.c_str(), m_nDataType, m_strDataID.c_str());
            m_pDataSvc->SetValue("SetRunFirstSyncCmpl", m_strTitle.c_str());
            m_bNotifyUI = true;
            return 0;
        }
        data = std::move(*unpacked);
        const std::string fileName = m_jsonDataInfo.Str("FileName");
        const std::string local = SafeFolderFile(DataFolder(), fileName);
        const std::string lastSync = SafeFolderFile(DataFolder() + "LastSync/", fileName);
        std::string bytes;
        // The cloud sent no list back, so the local file as it stands is read and becomes the
        // synchronised copy.
        if (data.empty()) {
            m_pDataSvc->ReadPrivateFile(local, bytes);
        } else {
            // The group list has a Base64 layer inside the packing, to carry its binary records;
            // line lists are used as they are.
            if (m_nDataType == 2) Base64Decode(data, data.size(), bytes);
            else bytes = data;
            if (m_nDataType >= 1 && m_nDataType <= 3 && !local.empty()) m_pDataSvc->WritePrivateFile(local, bytes);
            // Starts the guard in SetTaskInfo, which keeps the file just written from being sent
            // straight back up.
            m_pDataSvc->StampDownload(m_strKey, local);
            const std::string notice = "{\"TotalItem\":" + std::to_string(set.Total()) + ",\"DataType\":" +
                                       std::to_string(m_nDataType) + ",\"Title\":" + JsonQuoted(m_strTitle) +
                                       ",\"TipInfo\":" + JsonQuoted(GetSuccessTip(m_nDataType)) + "}";
            m_pDataSvc->PostAppMessage(100, notice);
            XLOG(XLOG_INFO, 0, "增量同步后,通知界面更新 (%s)", notice.c_str());
        }
        // SafeFolderFile can give an empty path, and then no copy is kept. Otherwise the folder is
        // created first, since the first sync may find none.
        if (!lastSync.empty()) {
            clibCreateDirectoryTree((DataFolder() + "LastSync/").c_str());
            if (!sys::replaceFile(lastSync, bytes, sys::personal::modeFor(lastSync))) XLOG(XLOG_WARN, 0, "同步基准未写入(FileName=%s)", lastSync.c_str());
        }
        SetStatus("DataID", dataId, false);
        SetStatus("serverver", version, false);
        SetStatus("CurServerVer", version, false);
        // The last of four related writes and the only one that asks for the flush.
        SetStatus("LastSyncMD5", m_szFileMD5, true);
    }
    // Runs after a refusal as well, so the pending key taken in SendIncrementalSync is released
    // and the first sync counts as finished.
    m_pDataSvc->SetValue("PutSyncDataKey", m_strTitle.c_str(), m_nDataType, m_strDataID.c_str());
    m_pDataSvc->SetValue("SetRunFirstSyncCmpl", m_strTitle.c_str());
    m_bNotifyUI = true;
    return 0;
}

}  // namespace qor::mobile
