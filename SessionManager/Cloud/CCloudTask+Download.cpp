// The download and delete side of the cloud tasks: the query "SHARE:queryclouddetail" with its
// version list, the handling of every item the cloud returns (keep the local copy, take the cloud's
// or merge the two), the clean-up after a forced download, the group-state repair after a first or
// forced download, and "SHARE:deleteclouddata".
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CCloudTask.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/CloudKeys.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "SessionManager/SessionMgrBridge/BridgeText.h"
#include "clib/XLog.h"
#include "clib/clibTime.h"
#include "formats/CoreUtil.h"

namespace qor::mobile {
namespace {

constexpr size_t kDownloadQueryRoom = 16384;
constexpr size_t kDeleteRoom = 8192;
constexpr size_t kVersionListLimit = 6144;

bool IsLocalOnlyGroup(const std::string& title) {
    return EqualsNoCase(title, "zjll") || EqualsNoCase(title, "JY_WDCC") || EqualsNoCase(title, "hqggzjll");
}

// The bytes a file item carries in "Data": a text, Base64 of zlib when packed. Nothing (with the
// reason) when the item cannot be read, so that no caller writes a refusal over a file as if the
// cloud held an empty one.
std::optional<std::string> ItemBytes(const CloudJson& content, bool packed, const char*& why) {
    const CloudJson member = content.Member("Data");
    if (member.Type() != JT_STRING) {
        why = "Data不是文本";
        return std::nullopt;
    }
    std::string data = content.Str("Data");
    if (!packed) return data;
    std::optional<std::string> unpacked = UnzipBase64String(data.c_str());
    if (!unpacked) why = "Data无法解压";
    return unpacked;
}

// A group list travels as Base64 of its records, packed; read whole or not at all.
std::optional<std::string> GroupListBytes(const CloudJson& content, const char*& why) {
    std::optional<std::string> text = ItemBytes(content, true, why);
    if (!text) return std::nullopt;
    return GroupReconciler::GroupRecordsFromBase64(*text, why);
}

// What an answer's row carries for a file: the group list's records (`groupList`) or an item's
// bytes; nothing, with the reason, when its content cannot be read whole.
std::optional<std::string> RowBytes(IxAnswer& set, int row, bool groupList, const char*& why) {
    const CloudJson content = CloudJson::Parse(set.Field(row, "Content", 32767));
    if (!content.ok()) {
        why = "Content不是JSON";
        return std::nullopt;
    }
    if (groupList) return GroupListBytes(content, why);
    return ItemBytes(content, std::atoi(set.Field(row, "StorageType", 16).c_str()) == 4, why);
}

// Before the group list goes up: the items it names that the cloud's list does not (see
// GroupReconciler::TakeLeftover); `brought` gets the codes of the groups it brings over such an item.
bool TakeLeftovers(IxAnswer& set, GroupReconciler& rule, const GroupReconciler::Plan& groupList,
                   std::vector<std::string>& brought) {
    for (int row = 1; row <= set.Rows(); ++row) {
        if (std::atoi(set.Field(row, "DataType", 127).c_str()) != 3) continue;
        const char* why = "";
        const std::optional<std::string> lines = RowBytes(set, row, false, why);
        const std::string title = set.Field(row, "Title", 63);
        if (lines && !rule.TakeLeftover(groupList, title, *lines)) {
            XLOG(XLOG_WARN, 0, "上传前合并未写入(Title=%s)", title.c_str());
            return false;
        }
        if (lines && GroupReconciler::Brings(groupList, title)) brought.push_back(title);
    }
    return true;
}

// The answer's items of a group, for the merge of the group list that the answer carries too
// (GroupReconciler::CloudGroupItems): every item of that title, its lines joined; nothing when the
// answer holds none or one that cannot be read whole.
GroupReconciler::GroupItems GroupItemsOf(IxAnswer& set) {
    return [&set](const std::string& code) -> std::optional<std::string> {
        std::optional<std::string> lines;
        for (int row = 1; row <= set.Rows(); ++row) {
            if (std::atoi(set.Field(row, "DataType", 127).c_str()) != 3 || !EqualsNoCase(set.Field(row, "Title", 63), code))
                continue;
            const char* why = "";
            const std::optional<std::string> item = RowBytes(set, row, false, why);
            if (!item) return std::nullopt;
            lines = lines.value_or("") + MergeLinesThreeWay(*item, *item, *item);
        }
        return lines;
    };
}

}  // namespace

std::string CCloudTask::VersionList() {
    ILocalCfg* cfg = m_pDataSvc->StateCfg();
    CloudJson status = CloudJson::Parse(cfg ? cfg->ToText() : "").Member("PriChange").Member("Status");
    std::string list;
    JSONPOS pos = status.Type() == JT_OBJECT ? JsonVariantGetFirstPosition(status.get()) : 0;
    for (int i = 0; i < status.Count() && list.size() <= kVersionListLimit; ++i) {
        CloudJson entry(JsonVariantGetNext(status.get(), pos));
        const char* name = entry.get() ? JsonVariantGetName(entry.get()) : nullptr;
        if (!name || entry.Int("Change") == 1) continue;
        const std::string key = name;
        std::string dataId = entry.Str("DataID");
        if (!key.empty() && key.back() == '3' && key.size() >= 2 && !m_pDataSvc->IsGroupKnown(key.substr(0, key.size() - 2), false))
            dataId.clear();
        if (dataId.empty()) continue;
        list += dataId + ":" + entry.Str("serverver") + ",";
    }
    return list;
}

void CCloudTask::PrepareDownload() {
    const int force = m_jsonDataInfo.Int("FroceDownAll");
    const bool downVad = m_jsonDataInfo.Bool("DownVAD");
    if (m_jsonDataInfo.Str("DataTypes").empty()) m_jsonDataInfo.Set("DataTypes", "0,2,3,5");
    m_pDataSvc->IsGroupKnown("", true);
    m_jsonDataInfo.Set("DataVers", force == 0 ? VersionList() : "");
    if (downVad) {
        if (CSelfStockDS* vad = m_pDataSvc->WatchList()) {
            ILocalCfg* cfg = m_pDataSvc->StateCfg();
            const bool firstRun = !cfg || cfg->GetInt("Public", "FistRun", 0, -1, 0) == 0;
            vad->SetValue("SetCurClient", m_pIMBClient);
            vad->SetValue("AutoSyncPriData", m_pDataSvc->AutoSync() ? 1 : 0);
            vad->SetValue("GroupName", "vad", 0);
            vad->SetValue("FroceUp", 0);
            if (m_pIAppCore && m_pIAppCore->GetQSID() == 1) {
                vad->SetValue("MergeDown", 0);
            } else {
                XLOG(XLOG_NOTICE, 0, "自选股下载参数设置(bFroceDownAll=%d;FirstRun=%d)", force, int(firstRun));
                vad->SetValue("MergeDown", firstRun ? 1 : force);
            }
            std::string user = m_pDataSvc->m_szUserID;
            if (user.empty() && m_pIMBClient && m_pIMBClient->GetUserID()) user = m_pIMBClient->GetUserID();
            vad->SetValue("UserID", user.c_str());
            vad->Start(m_pDataSvc->m_dwCallerValue, "");
        }
    }
    m_strTitle = m_jsonDataInfo.Str("Title");
}

int CCloudTask::SendQueryCloudDetail(bool versionCheck) {
    const std::string user = m_pDataSvc->UserText();
    if (!IsCloudUser(user) || !m_pIMBClient || !m_pIMBClient->GetSession()) return 1;
    IxRequest request("SHARE:queryclouddetail", kDownloadQueryRoom);
    request.Set("QORID", user);
    if (!m_pDataSvc->m_strAppendParam.empty()) request.Set("AppendParam", m_pDataSvc->m_strAppendParam);
    if (m_nTaskType == 1 || versionCheck) {
        request.Set("DataID", m_jsonDataInfo.Str("DataID"));
        request.Set("QueryType", "0");
        request.Set("DataType", m_jsonDataInfo.Str("DataType"));
    } else if (m_nTaskType == 2) {
        request.Set("DataType", m_jsonDataInfo.Str("DataTypes"));
        request.Set("QueryType", "1");
        if (!request.Set("Condition", m_jsonDataInfo.Str("DataVers"))) return 1;
    }
    std::string text = request.Finish();
    if (text.empty()) return 1;
    XLOG(XLOG_NOTICE, 0, "数据下载(FileName=%s,Req=%s)", "SHARE:queryclouddetail", MaskRequestForLog(text).c_str());
    XLOG(XLOG_DEBUG, 0, "数据下载(FileName=%s,Req=%s)", "SHARE:queryclouddetail", text.c_str());
    text.push_back('\0');
    return SendRequest("SHARE:queryclouddetail", text) ? 0 : 1;
}

int CCloudTask::OnQueryCloudDetailAnswer(const std::string& function, const BYTE* answer, int length) {
    const std::string raw = answer ? std::string(reinterpret_cast<const char*>(answer), size_t(length > 0 ? length : 0)) : "";
    if (m_nTaskType == 0 && m_bMergeFirst) {
        MergeBeforeUpload(function, raw);
        return 0;
    }
    const int force = m_jsonDataInfo.Int("FroceDownAll");
    ILocalCfg* cfg = m_pDataSvc->StateCfg();
    const bool firstRun = !cfg || cfg->GetInt("Public", "FistRun", 0, -1, 0) == 0;
    XLOG(XLOG_NOTICE, 0, "数据下载应答(FileName=%s,ForceDown=%d,FirstRun=%d,Ans=%s)", function.c_str(), force, int(firstRun),
         raw.substr(0, 512).c_str());
    std::map<std::string, std::string> seen;
    IxAnswer set;
    const bool read = set.Load(function.c_str(), raw.data(), raw.size());
    const int returnNo = read ? set.ReturnNo() : -1;
    if (returnNo != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "%s(%d)", set.ErrorText().substr(0, 63).c_str(), returnNo);
        m_strMsg = text;
        XLOG(XLOG_WARN, 0, "数据下载失败(%s)[%s]", m_jsonDataInfo.Text().c_str(), raw.substr(0, 512).c_str());
        if (m_nTaskType == 2) {
            ++m_pDataSvc->m_nFirstSyncFailTimes;
            XLOG(XLOG_WARN, 0, "初始同步失败[Times=%d]", m_pDataSvc->m_nFirstSyncFailTimes.load());
        }
    } else {
        m_pDataSvc->IsGroupKnown("", true);
        if (force != 0) CleanUpStatus(set, true);
        // The group list first: whether a group's item is still this home's group follows from it.
        m_bListSeen = false;
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 1; row <= set.Rows(); ++row)
                if ((std::atoi(set.Field(row, "DataType", 127).c_str()) == 2) == (pass == 0))
                    HandleItem(set, row, force, firstRun, seen);
        if (m_nTaskType == 2) UndoUploadsThatNeverLanded(set, m_jsonDataInfo.Str("DataTypes"));
        if (m_nTaskType == 2) {
            m_pDataSvc->m_bLoginSyncCmp = true;
            m_pDataSvc->m_nFirstSyncFailTimes = 0;
            XLOG(XLOG_WARN, 0, "初始同步成功");
        }
        if (force == 1 && !m_pDataSvc->AutoSync()) {
            XLOG(XLOG_WARN, 0, "手动模式下, 合并下载后,上传一次[iFroceDownAll =%d]", force);
            m_pDataSvc->UpAllData(false, true);
        }
    }
    m_pDataSvc->NotifyLocal("{}", "CloudDownAll", "0", returnNo, set.ErrorText().c_str(), false);
    if (cfg) cfg->SetInt("Public", "FistRun", 1, -1, 1);
    RepairGroupStatus(firstRun, force, seen);
    m_bNotifyUI = true;
    return 0;
}

void CCloudTask::HandleItem(IxAnswer& set, int row, int force, bool firstRun, std::map<std::string, std::string>& seen) {
    const int type = std::atoi(set.Field(row, "DataType", 127).c_str());
    const std::string contentText = set.Field(row, "Content", 32767);
    const std::string dataId = set.Field(row, "DataID", 63);
    const std::string version = set.Field(row, "Version", 31);
    std::string title = set.Field(row, "Title", 63);
    const std::string explain = set.Field(row, "Explain", 255);
    const int storage = std::atoi(set.Field(row, "StorageType", 16).c_str());
    std::string cloudDate = set.Field(row, "CloudDate", 31);
    if (type == 3 && HasNoUpperCase(title.c_str())) title = UpperAscii(title);
    m_strTitle = title;
    const std::string key = MakeCloudDataKey(title, type);
    m_strKey = key;
    SetStatusPath();
    m_strDataID = dataId;
    seen[key] = key;
    ForgetOwnUploadOfAnotherItem(dataId);
    if (IsLocalOnlyGroup(title)) return;
    if (m_pDataSvc->AutoSync() && StatusInt("ExceedMax") != 0) {
        XLOG(XLOG_NOTICE, 0, "有历史数据上传未完成,放弃同步,下载(FileName=%s,Data=%s)", m_strStatusPath.c_str(), contentText.c_str());
        return;
    }
    CloudJson content = CloudJson::Parse(contentText);
    if (!content.ok()) {
        std::string repaired = contentText;
        if (type == 0) repaired = ReplaceAllString(repaired, "\\s", "|");
        repaired = ReplaceAllString(repaired, "\"{", "{");
        repaired = ReplaceAllString(repaired, "}\"", "}");
        content = CloudJson::Parse(repaired);
    }
    if (!content.ok()) {
        XLOG(XLOG_WARN, 0, "云端数据无法读取,保留本地数据(Title=%s,DataID=%s,Version=%s,原因=Content不是JSON)", title.c_str(),
             dataId.c_str(), version.c_str());
        return;
    }
    m_jsonUpFiles = content.Member("Files").Clone();
    if (content.Has("LastChangeTime")) cloudDate = content.Str("LastChangeTime");
    const time_t cloudTime = clibParseDateTime(cloudDate.c_str());
    const time_t localTime = time_t(std::atoll(Status("LastChangeTime").c_str()));
    const int change = StatusInt("Change"), sync = StatusInt("Sync");
    XLOG(XLOG_NOTICE, 0, "数据下载Item(Title=%s,strKey=%s,SvrUpdateTime=%s,LastChangeTime=%s,Change=%d,Sunc=%d)",
         title.c_str(), key.c_str(), cloudDate.c_str(), std::to_string(localTime).c_str(), change, sync);
    const bool autoSync = m_pDataSvc->AutoSync();
    const std::string fileName = content.Str("FileName");
    bool needUpload = false;
    bool merged = false;  // a group's file or the group list took the cloud's copy
    std::optional<std::string> mergedList;  // the group list's records so taken
    std::string md5;
    std::string written;  // the group's line file or the group list, as merged
    std::string noticeTitle = title, indicatorSet, indicatorData;
    // An item that cannot be read fails alone: its file and its sync state stay as they were, so
    // a later download asks for it again, and the other items go on.
    const char* why = "";
    auto unreadable = [&] {
        XLOG(XLOG_WARN, 0, "云端数据无法读取,保留本地数据(Title=%s,DataID=%s,Version=%s,原因=%s)", title.c_str(),
             dataId.c_str(), version.c_str(), why);
    };

    if (type == 3 && content.Has("FileName")) {
        const std::optional<std::string> cloud = ItemBytes(content, storage == 4, why);
        if (!cloud) return unreadable();
        // A group's item writes its own group's line file and no other file.
        const std::string path = GroupReconciler::GroupLineFile(DataFolder(), title, fileName);
        if (path.empty()) {
            why = "FileName不是本分组文件";
            return unreadable();
        }
        if (!CloudListNames(title)) {
            // The cloud's own list no longer holds the group: the item is what a deleted group
            // left behind, and its lines must not join a group of that code made since.
            XLOG(XLOG_NOTICE, 0, "分组已从云端分组列表删除,不合并其数据(Title=%s)", title.c_str());
            return;
        }
        if (!m_pDataSvc->IsGroupKnown(title, true)) {
            // A group this home's list no longer holds was deleted here or, by the list just
            // merged, elsewhere: its item brings nothing back. Only a cloud that never kept a list
            // creates the group on a forced or first run: an answer lacks the list too when this
            // home holds its version already, and this home's base of it tells that case.
            const bool listKept = GroupReconciler(SyncStore::kCloud, nullptr).KeepsBase(DataFolder() + "blocknew.cfg");
            if (m_bListSeen || listKept || (force != 1 && !firstRun)) {
                XLOG(XLOG_NOTICE, 0, "分组不在本地分组列表,不写入(Title=%s)", title.c_str());
                return;
            }
            if (CSelfStockDS* vad = m_pDataSvc->WatchList())
                vad->SetValue("CreateGroup", (explain == Gbk("板块信息") ? title : explain).c_str(), title.c_str());
        }
        const std::string cloudText = ReplaceAllString(*cloud, "\\r\\n\\r\\n", "\\r\\n");
        const std::optional<GroupReconciler::Plan> plan = TakeCloudLines(path, cloudText, version, set.Field(row, "CloudDate", 31));
        if (!plan) {
            XLOG(XLOG_WARN, 0, "板块数据未写入,保留版本(Title=%s)", title.c_str());
            return;
        }
        md5 = Md5Hex(plan->result);
        written = path;
        needUpload = plan->uploads;
        merged = true;
        XLOG(XLOG_NOTICE, 0, "板块数据从云端合并更新(%s,Upload=%d)", title.c_str(), int(needUpload));
    } else if (type == 2) {
        const std::optional<std::string> records = GroupListBytes(content, why);
        if (!records) return unreadable();
        GroupReconciler rule(SyncStore::kCloud, m_pDataSvc->WatchList());
        rule.StoreVersion(version);
        rule.NothingChangedHere(StatusInt("Change") == 0);
        rule.CloudGroupItems(GroupItemsOf(set));
        NoteOwnUploadInDoubt(DataFolder() + "blocknew.cfg", *records, version);
        const GroupReconciler::Plan plan = rule.Groups(DataFolder() + "blocknew.cfg", *records);
        if (!rule.Take(plan)) {
            XLOG(XLOG_WARN, 0, "分组数据未写入,保留版本");
            return;
        }
        m_bListSeen = true;
        m_cloudGroupList = *records;
        mergedList = *records;
        m_pDataSvc->IsGroupKnown("", true);
        md5 = Md5Hex(plan.result);
        written = DataFolder() + "blocknew.cfg";
        needUpload = plan.uploads;
        merged = true;
        XLOG(XLOG_NOTICE, 0, "分组数据本地和云端合并更新(bMerge=%d)", int(needUpload));
    } else if (type == 0) {
        if (change == 1 && sync == 0 && cloudTime > 0 && cloudTime < localTime) {
            XLOG(XLOG_WARN, 0, "在和服务器同步之前,本地修改了数据, 且是最后修改的,则上传一次(Title=%s)", title.c_str());
            needUpload = true;
        } else {
            const size_t bar = title.rfind('_');
            indicatorSet = bar == std::string::npos ? "0" : title.substr(bar + 1);
            if (bar != std::string::npos) noticeTitle = title.substr(0, bar);
            if (storage == 4) {
                const std::optional<std::string> unpacked = ItemBytes(content, true, why);
                if (!unpacked) return unreadable();
                indicatorData = *unpacked;
            } else {
                indicatorData = content.Member("Data").Text();
            }
            XLOG(XLOG_NOTICE, 0, "更新指标数据(Title=%s)", title.c_str());
        }
    }
    if (!(type == 0 && needUpload)) {
        std::string notice = "{\"DataType\":" + std::to_string(type) + ",\"TotalItem\":" + std::to_string(set.Total()) +
                             ",\"Title\":" + JsonQuoted(noticeTitle) + ",\"TipInfo\":" + JsonQuoted(GetSuccessTip(type));
        if (type == 0) notice += ",\"nSet\":" + JsonQuoted(indicatorSet) + ",\"Data\":" + JsonQuoted(indicatorData);
        m_pDataSvc->PostAppMessage(100, notice + "}");
    }
    // Reached only once the item's list and its base are on disk.
    SetStatus("DataID", dataId, false);
    SetStatus("serverver", version, false);
    if (merged) KeepCloudCopyTime(set.Field(row, "CloudDate", 31), dataId, version, mergedList);
    SetStatus("LastSyncMD5", md5, true);
    if (needUpload) {
        if ((force == 0 || force == 1) && autoSync) m_pDataSvc->SetSyncStatus(key, 1, 0, fileName);
    } else {
        m_pDataSvc->SetSyncStatus(key, 0, 1, fileName);
        m_pDataSvc->StampDownload(key, written.empty() ? SafeFolderFile(DataFolder(), fileName) : written);
    }
}

bool CCloudTask::CloudListNames(const std::string& code) {
    if (m_bListSeen) return FindGroupRecord(m_cloudGroupList, code) >= 0;
    // An answer lacks the list when this home holds its version already: then this home's cloud
    // base of the list is the cloud's list. Without one, nothing tells.
    std::string base;
    const std::string path = GroupReconciler(SyncStore::kCloud, nullptr).BasePath(DataFolder() + "blocknew.cfg");
    if (!LoadFileToBuffer(path.c_str(), base) || !GroupReconciler::WholeRecords(base)) return true;
    return FindGroupRecord(base, code) >= 0;
}

int CCloudTask::SendMergeQuery() {
    const std::string user = m_pDataSvc->UserText();
    if (!IsCloudUser(user) || !m_pIMBClient || !m_pIMBClient->GetSession()) return 1;
    // Every item of the type: the item may have another id than this home knows (made anew by
    // another home) or none yet.
    IxRequest request("SHARE:queryclouddetail", kDownloadQueryRoom);
    request.Set("QORID", user);
    if (!m_pDataSvc->m_strAppendParam.empty()) request.Set("AppendParam", m_pDataSvc->m_strAppendParam);
    // A group's item and the group list come together: the cloud's list tells an item of a group
    // deleted elsewhere (and left behind) from one another home made, whether the group's item or
    // a list bringing a group of that code back goes up.
    request.Set("DataType", m_nDataType == 2 || m_nDataType == 3 ? "2,3" : std::to_string(m_nDataType));
    request.Set("QueryType", "1");
    std::string text = request.Finish();
    if (text.empty()) return 1;
    XLOG(XLOG_NOTICE, 0, "上传前合并(Title=%s,Req=%s)", m_strTitle.c_str(), MaskRequestForLog(text).c_str());
    text.push_back('\0');
    return SendRequest("SHARE:queryclouddetail", text) ? 0 : 1;
}

void CCloudTask::MergeBeforeUpload(const std::string& function, const std::string& raw) {
    m_bNotifyUI = true;  // unless the merged list goes up below
    IxAnswer set;
    const bool read = set.Load(function.c_str(), raw.data(), raw.size());
    if (!read || set.ReturnNo() != 0) {
        RecordRefusal(set, read);
        return;
    }
    const bool list = m_nDataType == 2;
    const std::string fileName = m_jsonDataInfo.Str("FileName");
    const std::string path = list ? DataFolder() + "blocknew.cfg" : SafeFolderFile(DataFolder(), fileName);
    if (list || m_nDataType == 3) UndoUploadsThatNeverLanded(set, "2,3", list ? "blocknew.cfg" : fileName);
    std::optional<std::string> cloudGroups;
    for (int row = 1; !list && row <= set.Rows(); ++row) {
        if (std::atoi(set.Field(row, "DataType", 127).c_str()) != 2) continue;
        const char* why = "";
        cloudGroups = RowBytes(set, row, true, why);
    }
    std::optional<std::string> copy;
    std::string dataId, version, cloudDate;
    for (int row = 1; row <= set.Rows(); ++row) {
        if (std::atoi(set.Field(row, "DataType", 127).c_str()) != m_nDataType) continue;
        if (!EqualsNoCase(set.Field(row, "Title", 63), m_strTitle)) continue;
        if (cloudGroups && FindGroupRecord(*cloudGroups, m_strTitle) < 0) {
            // What a group deleted elsewhere left behind: a group of its code made since starts
            // without its lines.
            XLOG(XLOG_NOTICE, 0, "分组已从云端分组列表删除,不合并其数据(Title=%s)", m_strTitle.c_str());
            continue;
        }
        dataId = set.Field(row, "DataID", 63);
        version = set.Field(row, "Version", 31);
        cloudDate = set.Field(row, "CloudDate", 31);
        const char* why = "";
        copy = RowBytes(set, row, list, why);
        if (!copy) {
            // Nothing goes up over a copy this home cannot read: it would erase what it holds.
            XLOG(XLOG_WARN, 0, "云端数据无法读取,不上传(Title=%s,DataID=%s,Version=%s,原因=%s)", m_strTitle.c_str(),
                 dataId.c_str(), version.c_str(), why);
            m_strMsg = Gbk("云端数据无法读取");
            return;
        }
        break;
    }
    const bool itemFound = copy.has_value();
    if (itemFound) ForgetOwnUploadOfAnotherItem(dataId);
    std::vector<std::string> overLeftovers;  // groups the list brings over a deleted group's item
    // A group the cloud's list names without an item is empty there: an item goes with its group
    // when a home deletes it, and the empty item of a group made again goes up only after the list
    // that brings it. The lines this home synced before meet that as removals, as they would an
    // emptied item. A home that never synced the group's file with the cloud has nothing to meet
    // there: its file goes up as it stands, empty too (EmptiedSinceBase), so that the group is
    // dated in the cloud. Nor has a home whose base is only what it deleted of the group before:
    // the group made again never met the cloud, and its lines, or its emptiness, are news there.
    const GroupReconciler cloudRule(SyncStore::kCloud, nullptr);
    if (!copy && !list && cloudGroups && FindGroupRecord(*cloudGroups, m_strTitle) >= 0 && cloudRule.KeepsBase(path) &&
        !cloudRule.KeepsOnlyALeftover(path))
        copy = std::string();
    if (copy) {
        std::optional<GroupReconciler::Plan> plan;
        if (list) {
            GroupReconciler rule(SyncStore::kCloud, m_pDataSvc->WatchList());
            rule.StoreVersion(version);
            rule.NothingChangedHere(StatusInt("Change") == 0);
            rule.CloudGroupItems(GroupItemsOf(set));
            if (itemFound) NoteOwnUploadInDoubt(path, *copy, version);
            plan = rule.Groups(path, *copy);
            if (!TakeLeftovers(set, rule, *plan, overLeftovers)) {
                m_strMsg = Gbk("数据同步失败");
                return;
            }
            if (!rule.Take(*plan)) plan.reset();
        } else {
            plan = TakeCloudLines(path, *copy, version, cloudDate);
        }
        if (!plan) {
            XLOG(XLOG_WARN, 0, "上传前合并未写入(Title=%s)", m_strTitle.c_str());
            m_strMsg = Gbk("数据同步失败");
            return;
        }
        if (itemFound) {
            SetStatus("DataID", dataId, false);
            KeepCloudCopyTime(cloudDate, dataId, version, list ? copy : std::nullopt);
            SetStatus("serverver", version, true);
        }
        if (list) m_pDataSvc->IsGroupKnown("", true);
        // An item that follows its list over a deleted group's leftover goes up even when it holds
        // what the leftover holds: left standing, the leftover keeps the version and date of the
        // home that wrote it, which takes it for its own last upload and keeps the lines a
        // watch-list copy brought it that this group never held.
        const bool replacesLeftover = itemFound && !list && m_jsonDataInfo.Bool("OverLeftover");
        if (!plan->uploads && !replacesLeftover) {
            XLOG(XLOG_NOTICE, 0, "云端已是合并结果,不需上传(Title=%s)", m_strTitle.c_str());
            m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, list ? "blocknew.cfg" : fileName);
            return;
        }
    }
    if (!list && !m_pDataSvc->IsGroupKnown(m_strTitle, true)) {
        XLOG(XLOG_NOTICE, 0, "分组已删除,不上传(Title=%s)", m_strTitle.c_str());
        m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, fileName);
        return;
    }
    // The list as it now stands on disk goes up.
    if ((list ? PrepareGroupListUpload() : PrepareBlockUpload()) != 0) return;
    if (SendCloudData() != 0) return;
    m_bNotifyUI = false;
    // Queued behind this task, so they go once the list has.
    for (const std::string& code : overLeftovers) FollowListUp(code);
}

void CCloudTask::FollowListUp(const std::string& code) {
    if (!m_pDataSvc->IsGroupKnown(code, true)) return;
    XLOG(XLOG_NOTICE, 0, "分组列表带回已删除分组的代码,其数据随后上传(Title=%s)", code.c_str());
    CloudJson task = CloudJson::Parse(m_pDataSvc->GroupTaskText(3, code, code + ".blk", m_pDataSvc->GetGroupFullName(code),
                                                                true, false, false, m_pDataSvc->m_bUseIncrementalSync));
    task.SetBool("OverLeftover", true);
    m_pDataSvc->AddTask(task.Text(), 0);
}

void CCloudTask::CleanUpStatus(IxAnswer& set, bool keepOnly) {
    XLOG(XLOG_NOTICE, 0, "执行数据清理逻辑(%d)", int(keepOnly));
    const int total = std::min(set.Total(), set.Rows());
    if (total <= 0) return;
    ILocalCfg* cfg = m_pDataSvc->StateCfg();
    if (!cfg) return;
    // The keys whose marks stay, in the order they are kept; the marks themselves are read only at
    // the write, so that nothing written to them meanwhile is lost.
    std::vector<std::string> keep{"vad_1"};
    std::set<std::string> keeping{"vad_1"};
    std::string cloudList;
    bool listKnown = false;
    std::set<std::string> deleting;
    auto deleteItem = [&](const std::string& title, const std::string& dataId) {
        if (!deleting.insert(title + "\n" + dataId).second) return;
        const std::string text = "{\"Title\":" + JsonQuoted(title) + ",\"DataType\":3,\"DataID\":" + JsonQuoted(dataId) + "}";
        m_pDataSvc->SetValue("AddSyncTask", text.c_str(), 3);
    };
    for (int row = 1; row <= total; ++row) {
        const int type = std::atoi(set.Field(row, "DataType", 127).c_str());
        const std::string contentText = set.Field(row, "Content", 32767);
        const std::string dataId = set.Field(row, "DataID", 63);
        const std::string title = set.Field(row, "Title", 63);
        if (title.empty()) {
            deleteItem(title, dataId);
            continue;
        }
        if (keepOnly) {
            const std::string key = MakeCloudDataKey(title, type);
            if (keeping.insert(key).second) keep.push_back(key);
        }
        if (type == 2 && !listKnown) {
            CloudJson content = CloudJson::Parse(contentText);
            if (!content.ok()) {
                XLOG(XLOG_WARN, 0, "数据解析失败(Data=%s)", contentText.c_str());
                return;
            }
            // A list that cannot be read deletes nothing.
            const char* why = "";
            const std::optional<std::string> records = GroupListBytes(content, why);
            if (!records || GroupRecordCount(*records) == 0) return;
            cloudList = *records;
            listKnown = true;
            row = 0;
            continue;
        }
        // Only what this home knows a deleted group left: another unlisted item may be a group's
        // sent ahead of its list.
        if (type == 3 && listKnown && FindGroupRecord(cloudList, title) < 0 &&
            GroupReconciler::LeftBehind(DataFolder() + "blocknew.cfg", title))
            deleteItem(title, dataId);
    }
    if (!keepOnly) return;
    cfg->EditText(
        [&](std::string& text) {
            CloudJson root = CloudJson::Parse(text);
            CloudJson priChange = root.Member("PriChange");
            if (priChange.Type() != JT_OBJECT) return false;
            CloudJson status = priChange.Member("Status");
            CloudJson kept = CloudJson::Object();
            for (const std::string& key : keep) {
                CloudJson entry = status.Member(key.c_str());
                if (entry.ok()) kept.SetJson(key.c_str(), entry);
            }
            priChange.SetJson("Status", kept);
            text = root.Text();
            return true;
        },
        1);
}

void CCloudTask::UndoUploadsThatNeverLanded(IxAnswer& set, const std::string& types, const std::string& except) {
    // Only an answer that holds all it counts tells what the cloud lacks.
    if (set.Total() > set.Rows()) return;
    const std::string wanted = "," + types + ",";
    auto check = [&](int type, const std::string& title, const std::string& file) {
        // Appended to a string of its own: GCC 12 at -O3 takes "," + a temporary for an overlapping
        // copy (-Wrestrict) and warns.
        std::string mark = ",";
        mark += std::to_string(type);
        mark += ',';
        if (wanted.find(mark) == std::string::npos || EqualsNoCase(file, except)) return;
        std::optional<std::string> version;
        for (int row = 1; !version && row <= set.Rows(); ++row)
            if (std::atoi(set.Field(row, "DataType", 127).c_str()) == type && EqualsNoCase(set.Field(row, "Title", 63), title))
                version = set.Field(row, "Version", 31);
        if (!GroupReconciler(SyncStore::kCloud, m_pDataSvc->WatchList()).NeverLanded(SafeFolderFile(DataFolder(), file), version))
            return;
        XLOG(XLOG_WARN, 0, "未确认的上传没有到达云端,重新上传(%s)", file.c_str());
        m_pDataSvc->SetSyncStatus(type == 2 ? file : title, 1, 0, file);
    };
    check(2, "blocknew.cfg", "blocknew.cfg");
    std::string image;
    m_pDataSvc->ReadPrivateFile(DataFolder() + "blocknew.cfg", image);
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        const std::string code = GroupRecordCode(image, i);
        check(3, code, code + ".blk");
    }
}

void CCloudTask::RepairGroupStatus(bool firstRun, int force, const std::map<std::string, std::string>& seen) {
    if (force != 1 && !firstRun) return;
    std::string image;
    LoadFileToBuffer((DataFolder() + "blocknew.cfg").c_str(), image);
    ILocalCfg* cfg = m_pDataSvc->StateCfg();
    if (cfg) cfg->ReloadCfg(1);
    bool unlisted = false;  // a group marked here that the cloud's list does not name
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        const std::string code = GroupRecordCode(image, i);
        const std::string key = MakeCloudDataKey(code, 3);
        char file[260] = {};
        if (cfg) cfg->GetString(("PriChange/Status/" + key).c_str(), "file", "", file, sizeof file, -1, 0);
        if (!file[0]) {
            m_pDataSvc->SetSyncStatus(code, 1, 0, code + ".blk");
            XLOG(XLOG_WARN, 0, "分组(%s)状态异常,补全一次", code.c_str());
        } else if (!seen.count(key)) {
            m_pDataSvc->SetSyncStatus(code, 1, 0, code + ".blk");
            XLOG(XLOG_WARN, 0, "本地有分组数据,服务器没有,上传补全一次(%s)", code.c_str());
        } else {
            continue;
        }
        if (!m_bListSeen || FindGroupRecord(m_cloudGroupList, code) < 0) unlisted = true;
    }
    // The list goes with such a group: its item alone, in a cloud whose list does not name it, is
    // what a deleted group leaves behind, and another home that made a group of that code would
    // take it for one. A first run that lost the list's own mark with the sync state would send it.
    if (unlisted) {
        m_pDataSvc->SetSyncStatus("blocknew.cfg", 1, 0, "blocknew.cfg");
        XLOG(XLOG_WARN, 0, "云端分组列表没有本地分组,上传补全一次(blocknew.cfg)");
    }
}

int CCloudTask::PrepareDelete() {
    m_strTitle = m_jsonDataInfo.Str("Title");
    m_strKey = MakeCloudDataKey(m_strTitle, m_jsonDataInfo.Int("DataType"));
    SetStatusPath();
    if (m_jsonDataInfo.Str("DataID").empty()) m_jsonDataInfo.Set("DataID", Status("DataID"));
    if (m_jsonDataInfo.Str("DataID").empty()) {
        XLOG(XLOG_WARN, 0, "删除数据ID不存在(Data=%s)", m_jsonDataInfo.Text().c_str());
        return 1;
    }
    // A delete push removes the group here, and the caller's deletion of it that follows would ask
    // the cloud to delete what it deleted already. Any other delete is the person's: an upload of
    // the same item a moment before (the timer sends a new group's item ahead of the list) is no
    // reason to drop it. The flag stays until the cloud answers, so the timer asks again.
    if (m_pDataSvc->DeletedByPush(m_strKey)) {
        XLOG(XLOG_WARN, 0, "推送信号为推送删除的上传数据,忽略数据(Key=%s)", m_strKey.c_str());
        return 1;
    }
    SetStatusInt("DelFlag", 1, true);
    return 0;
}

int CCloudTask::SendDeleteCloudData() {
    const std::string user = m_pDataSvc->UserText();
    if (!m_pIMBClient || !IsCloudUser(user) || !m_pIMBClient->GetSession()) return 1;
    IxRequest request("SHARE:deleteclouddata", kDeleteRoom);
    request.Set("DataID", m_jsonDataInfo.Str("DataID"));
    request.Set("QORID", user);
    if (!m_pDataSvc->m_strAppendParam.empty()) request.Set("AppendParam", m_pDataSvc->m_strAppendParam);
    std::string text = request.Finish();
    if (text.empty()) return 1;
    XLOG(XLOG_NOTICE, 0, "删除数据(Req=%s,Data=%s)", "SHARE:deleteclouddata", MaskRequestForLog(text).c_str());
    text.push_back('\0');
    return SendRequest("SHARE:deleteclouddata", text) ? 0 : 1;
}

int CCloudTask::OnDeleteCloudDataAnswer(const BYTE* answer, int length) {
    m_bNotifyUI = true;
    IxAnswer set;
    const bool read = set.Load("SHARE:deleteclouddata", answer, size_t(length > 0 ? length : 0));
    // A refused delete keeps its entry and "DelFlag", so the timer asks again while the cloud copy lives.
    if (read && set.ReturnNo() == 0) {
        m_pDataSvc->RemoveStatusEntry(m_strKey);
        return 0;
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s(%d)", set.ErrorText().substr(0, 63).c_str(), read ? set.ReturnNo() : -1);
    m_strMsg = text;
    return 0;
}

}  // namespace qor::mobile
