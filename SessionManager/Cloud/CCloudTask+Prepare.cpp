// The preparation of upload tasks: the limits, the too-long rule and the content of each data
// type, whole or as a difference against the last synchronised copy ("LastSync/" of the data
// folder).
#include <cstdio>
#include <cstring>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CCloudTask.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudKeys.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "clib/XLog.h"
#include "formats/CoreUtil.h"

namespace qor::mobile {
namespace {

// Longest packed text that may go up, in bytes. The callers refuse with >, so 6144 still passes
// and 6145 is handed to RecordTooLong.
constexpr size_t kPackedLimit = 6144;
// Compared with < against the text of the whole m_jsonDataInfo, not just its Content: 6144 bytes
// go up plain, 6145 are packed.
constexpr size_t kPlainIndicatorLimit = 6145;
// Compared with >= on the bytes of the file, while the difference limit below is compared with >.
// A file of exactly 1024 bytes is packed; a difference of exactly 1024 bytes stays plain.
constexpr size_t kPackLineFileAt = 1024;
constexpr size_t kPackDifferenceAbove = 1024;

// Fills the one %s of a UTF-8 format after Gbk has converted it. The buffer is sized for format,
// value and terminator, which covers a single %s; a second placeholder would read an argument that
// is not passed.
std::string Format(const char* utf8Format, const std::string& value) {
    const std::string format = Gbk(utf8Format);
    std::vector<char> text(format.size() + value.size() + 1);
    std::snprintf(text.data(), text.size(), format.c_str(), value.c_str());
    return text.data();
}

// {"a","b"} with "," gives "a,b". An empty list gives an empty string, so callers that need
// brackets add them themselves.
std::string Joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
    return out;
}

// Reads a fixed-width field that ends at its first zero byte or, if it has none, at its full
// width. The caller must keep offset + size inside the image, as nothing is checked here.
std::string FieldText(const std::string& image, size_t offset, size_t size) {
    return std::string(image.data() + offset, strnlen(image.data() + offset, size));
}

// The items of a group list: [code, name, reserved] as compact JSON texts.
std::vector<std::string> GroupItems(const std::string& image, const char* logFormat) {
    std::vector<std::string> items;
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        const size_t at = i * kGroupRecordSize;
        // Code, name and reserved field all go into the text, so a change in one of them already
        // makes a different item when the list is compared with the last copy.
        std::string item = "[";
        item += JsonQuoted(GroupRecordCode(image, i));
        item += ',';
        item += JsonQuoted(GroupRecordName(image, i));
        item += ',';
        item += JsonQuoted(FieldText(image, at + kGroupReservedOffset, 20));
        item += ']';
        XLOG(XLOG_INFO, 0, logFormat, item.c_str());
        items.push_back(std::move(item));
    }
    return items;
}

// Sees the text only up to its first zero byte, because SplitString is given a C string.
std::vector<std::string> LineItems(const std::string& text) {
    std::vector<std::string> lines;
    SplitString(text.c_str(), "\r\n", lines);
    return lines;
}

}  // namespace

// Writes the log line in either case, but marks the item only while automatic sync is on.
// SetStatusPath must have run before, since ExceedMax is stored in the item's own status section.
void CCloudTask::RecordTooLong(const std::string& data, const std::string& file) {
    XLOG(XLOG_WARN, 0, "数据长度过长(GroupName= %s,Data=%s)", m_strKey.c_str(), data.c_str());
    if (!m_pDataSvc->AutoSync()) return;
    SetStatusInt("ExceedMax", 1, true);
    m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, file);
}

// Returns 1 to stop the task, 0 to let it go on. It checks uploads only, and only while
// ShowSyncTip is set; otherwise limits are left to the packing steps. SetTaskInfo calls it before
// preparing, so it reads the file itself and relies on just the title, type and key.
int CCloudTask::CheckSyncLimits() {
    ILocalCfg* system = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
    if (m_nTaskType != 0 || !system || system->GetInt("Public", "ShowSyncTip", 0, -1, 0) == 0) return 0;
    std::string message, file;
    if (m_nDataType == 2) {
        std::string image;
        m_pDataSvc->ReadPrivateFile(DataFolder() + "blocknew.cfg", image);
        // The loop ends at the first code that is not printable, so the message names that one and
        // the count check below is skipped.
        for (size_t i = 0; i < GroupRecordCount(image) && message.empty(); ++i)
            if (!IsPrintableText(GroupRecordCode(image, i).c_str()))
                message = Format("自定义板块同步失败, 分组简称包含汉字[%s],请修改重试", GroupRecordCode(image, i));
        // A configured 0 counts as not set and becomes 150. Exactly 150 groups pass, 151 are
        // refused.
        int most = system->GetInt("Public", "MaxGroupNum", 0, -1, 0);
        if (most == 0) most = 150;
        if (message.empty() && GroupRecordCount(image) > size_t(most))
            message = Gbk("自定义板块同步失败, 超过最大限制, 请清理分组数量重试");
        file = "blocknew.cfg";
    } else if (m_nDataType == 1 || m_nDataType == 3) {
        // Stays 0 when there is no watch list object, which passes the check.
        int count = 0;
        if (CSelfStockDS* vad = m_pDataSvc->WatchList()) vad->SetValue("GetGroupItemNum", m_strTitle.c_str(), "[]", &count);
        int most = system->GetInt("Public", "MaxBlockItemNum", 0, -1, 0);
        if (most == 0) most = 800;
        if (count > most)
            message = Format("分组 [%s] 同步失败, 超过最大限制, 请清理数据重试", GetGroupDisplayName(m_pIAppCore, m_strTitle));
        file = m_jsonDataInfo.Str("FileName");
    }
    if (message.empty()) return 0;
    XLOG(XLOG_WARN, 0, "%s", message.c_str());
    m_pDataSvc->PostAppMessage(101, message);
    m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, file);
    return 1;
}

// Content may arrive as a JSON object or as a string that holds JSON; both are brought to text and
// parsed again, so the steps below see one form. Returns 1 when it cannot be parsed, has no usable
// title or stays too long after packing.
int CCloudTask::PrepareIndicatorUpload() {
    CloudJson old = m_jsonDataInfo.Member("Content");
    const std::string contentText = old.Type() == JT_OBJECT ? old.Text() : m_jsonDataInfo.Str("Content");
    CloudJson content = CloudJson::Parse(contentText);
    if (!content.ok()) return 1;
    if (m_jsonDataInfo.Str("Title").empty()) {
        const std::string code = content.Str("acCode");
        if (code.empty()) {
            XLOG(XLOG_WARN, 0, "指标acCode为空(Data=%s)", m_jsonDataInfo.Text().c_str());
            return 1;
        }
        // An indicator without a title gets one from its code and set number: acCode "MA" with
        // nSet 2 becomes "MA_2".
        m_jsonDataInfo.Set("Title", code + "_" + std::to_string(content.Int("nSet")));
    }
    if (m_jsonDataInfo.Str("Explain").empty()) m_jsonDataInfo.Set("Explain", content.Str("lpszHelp"));
    m_jsonDataInfo.Set("DetailType", content.Str("nType"));
    m_jsonDataInfo.Set("UseRange", content.Str("nDrawMode"));
    m_strTitle = m_jsonDataInfo.Str("Title");
    const std::string file = "ZBSJXXXXXX" + m_strTitle + ".blk";
    // The order matters: the key is built from the final title, the status path from the key, and
    // the DataID read at the end comes from that path.
    m_strKey = MakeCloudDataKey(m_strTitle, 0);
    SetStatusPath();
    m_pDataSvc->SetSyncStatus(m_strKey, 1, 0, file);
    CloudJson wrapped = CloudJson::Object();
    // Measured after Title, Explain, DetailType and UseRange were filled in, so those count
    // towards the limit too. StorageType is written both inside the wrapper and beside it, 1 for
    // plain and 4 for packed.
    if (m_jsonDataInfo.Text().size() < kPlainIndicatorLimit) {
        wrapped.SetJson("Data", content);
        wrapped.SetInt("StorageType", 1);
        m_jsonDataInfo.SetInt("StorageType", 1);
    } else {
        const std::string packed = ZipBase64String(content.Text().c_str());
        if (packed.size() > kPackedLimit) {
            RecordTooLong(packed, file);
            m_pDataSvc->PostAppMessage(101, Format("指标[%s]传输失败, 数据太大,请修改重试", m_strTitle));
            return 1;
        }
        wrapped.Set("Data", packed);
        wrapped.SetInt("StorageType", 4);
        m_jsonDataInfo.SetInt("StorageType", 4);
    }
    // StartUpload sends these attached files one by one before the content itself goes up.
    m_jsonFiles = m_jsonDataInfo.Member("Files").Clone();
    wrapped.Set("FileName", file);
    m_jsonDataInfo.SetJson("Content", wrapped);
    m_jsonDataInfo.Set("FileName", file);
    const std::string saved = SafeFolderFile(m_pIAppCore ? m_pIAppCore->GetTmpPath() : "", file);
    // Keeps the content as it was received, without the wrapper, in the temporary folder. If the
    // file cannot be opened the upload still goes on.
    if (!saved.empty())
        if (FILE* out = std::fopen(saved.c_str(), "wb")) {
            std::fwrite(contentText.data(), 1, contentText.size(), out);
            std::fclose(out);
        }
    // The id kept from the last sync replaces whatever id the parameters carried.
    m_jsonDataInfo.Set("DataID", Status("DataID"));
    return 0;
}

// Packs the whole group list. The path and image are kept in m_strUpPath and m_upLines, from which
// SendCloudData records the upload and OnCloudDataAnswer makes the next merge base.
int CCloudTask::PrepareGroupListUpload() {
    m_jsonDataInfo.Set("Title", "blocknew.cfg");
    m_jsonDataInfo.Set("Explain", Gbk("板块分组信息"));
    m_jsonDataInfo.SetJson("Content", CloudJson::Object());
    m_strTitle = "blocknew.cfg";
    m_strKey = MakeCloudDataKey(m_strTitle, 2);
    SetStatusPath();
    const std::string path = DataFolder() + "blocknew.cfg";
    std::string image;
    m_pDataSvc->ReadPrivateFile(path, image);
    m_szFileMD5 = Md5Hex(image);
    m_strUpPath = path;
    m_upLines = image;
    // An empty list could be a file that failed to load, so it goes up only when that is allowed
    // outright or the reconciler finds that the list was emptied since its base.
    if (image.empty() && !m_pDataSvc->m_bAllowUpEmpty && !GroupReconciler(SyncStore::kCloud, nullptr).EmptiedSinceBase(path)) {
        XLOG(XLOG_WARN, 0, "不允许空数据上传(GroupName=%s,DataLen=%d,path=%s)", m_strKey.c_str(), int(image.size()), path.c_str());
        m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, "blocknew.cfg");
        return 1;
    }
    // The image is binary and ZipBase64String takes a C string, which would end at the first zero
    // byte; the inner Base64 prevents that. A reader must undo both layers, as OnSynchCloudAnswer
    // does for type 2.
    const std::string data = ZipBase64String(Base64Encode(image).c_str());
    if (data.size() > kPackedLimit) {
        RecordTooLong(data, "blocknew.cfg");
        return 1;
    }
    // Nothing puts content back afterwards: the two writes rely on Member giving access to the
    // object stored in m_jsonDataInfo.
    CloudJson content = m_jsonDataInfo.Member("Content");
    content.Set("Data", data);
    content.Set("FileName", "blocknew.cfg");
    m_jsonDataInfo.Set("FileName", "blocknew.cfg");
    m_jsonDataInfo.SetInt("StorageType", 4);
    m_jsonDataInfo.SetInt("PrivateFlag", 1);
    m_jsonDataInfo.Set("DataID", Status("DataID"));
    return 0;
}

// Serves the main list (type 1) and single groups (type 3). A group that is not known is only
// logged and still goes up.
int CCloudTask::PrepareBlockUpload() {
    m_strTitle = m_jsonDataInfo.Str("Title");
    if (m_nDataType == 3 && !m_pDataSvc->IsGroupKnown(m_strTitle, true))
        XLOG(XLOG_NOTICE, 0, "非板块数据同步,任务异常(GroupName= %s,Data=%s)", m_strTitle.c_str(), m_jsonDataInfo.Text().c_str());
    // This title is never uploaded, in whatever letter case it comes.
    if (EqualsNoCase(m_strTitle, "JY_WDCC")) return 1;
    // Has to precede the checks below, which report under m_strKey, and the packing, which
    // overrides the StorageType 1 set there.
    PrepareLineFileHead();
    const std::string fileName = m_jsonDataInfo.Str("FileName");
    const std::string path = SafeFolderFile(DataFolder(), fileName);
    std::string bytes;
    m_pDataSvc->ReadPrivateFile(path, bytes);
    m_szFileMD5 = Md5Hex(bytes);
    // The text ends at the first zero byte, while the MD5 above covers all bytes of the file.
    std::string data = bytes.c_str();
    if (data.empty() && !m_pDataSvc->m_bAllowUpEmpty && !GroupReconciler(SyncStore::kCloud, nullptr).EmptiedSinceBase(path)) {
        XLOG(XLOG_WARN, 0, "不允许空数据上传(GroupName=%s,Data=%s,path=%s)", m_strKey.c_str(), data.c_str(), path.c_str());
        m_pDataSvc->SetSyncStatus(m_strKey, 0, 1, fileName);
        return 1;
    }
    // A group's list: its download merges against the same base. The main list's base belongs to
    // the watch-list run, whose cloud copy this upload does not touch.
    if (m_nDataType == 3) {
        m_strUpPath = path;
        m_upLines = data;
    }
    // 1023 bytes go up as they are with StorageType 1; from 1024 on the text is packed and marked
    // 4. The packed result is then held to kPackedLimit.
    if (bytes.size() >= kPackLineFileAt) {
        data = ZipBase64String(data.c_str());
        m_jsonDataInfo.SetInt("StorageType", 4);
        if (data.size() > kPackedLimit) {
            RecordTooLong(data, fileName);
            return 1;
        }
    }
    CloudJson content = m_jsonDataInfo.Member("Content");
    content.Set("Data", data);
    content.Set("FileName", fileName);
    m_jsonDataInfo.SetInt("PrivateFlag", 1);
    m_jsonDataInfo.Set("DataID", Status("DataID"));
    return 0;
}

// Expects m_strTitle to be set. It replaces Content with an empty object, so it must run before
// Data or FileName is written there, and it sets the key and status path that later Status calls
// read.
void CCloudTask::PrepareLineFileHead() {
    const std::string name = m_pDataSvc->GetGroupFullName(m_strTitle);
    m_jsonDataInfo.Set("Explain", name.empty() ? Gbk("板块信息") : name);
    m_jsonDataInfo.SetJson("Content", CloudJson::Object());
    m_jsonDataInfo.SetInt("StorageType", 1);
    m_strKey = MakeCloudDataKey(m_strTitle, m_nDataType);
    SetStatusPath();
}

// Stores the difference as one JSON text in the Data of Content, which must already exist. The
// caller sets StorageType 1 beforehand; it is raised to 4 only when the text exceeds 1024 bytes.
// Returns 1 when even the packed text is too long. frontAdd travels on to the AddType member of
// SendIncrementalSync.
int CCloudTask::SetDifference(const std::string& sort, const std::string& add, const std::string& del, bool frontAdd,
                              const std::string& file) {
    std::string data = "{\"sort\":" + JsonQuoted(sort) + ",\"add\":" + JsonQuoted(add) + ",\"del\":" + JsonQuoted(del) + "}";
    XLOG(XLOG_INFO, 0, "同步信息 (Data= %s)", data.c_str());
    if (data.size() > kPackDifferenceAbove) {
        m_jsonDataInfo.SetInt("StorageType", 4);
        data = ZipBase64String(data.c_str());
        if (data.size() > kPackedLimit) {
            RecordTooLong(data, file);
            return 1;
        }
    }
    m_jsonDataInfo.Member("Content").Set("Data", data);
    m_jsonDataInfo.SetBool("frontAdd", frontAdd);
    return 0;
}

// Sends the current list as sort, with added and deleted items beside it, measured against the
// LastSync copy. With CallUpAllData no comparison is made: sort holds the full list, add and del
// stay empty.
int CCloudTask::PrepareGroupListDiff() {
    XLOG(XLOG_INFO, 0, "板块数据增量同步信息 (GroupName= %s)", m_jsonDataInfo.Str("Title").c_str());
    m_jsonDataInfo.Set("Title", "blocknew.cfg");
    m_jsonDataInfo.Set("Explain", Gbk("板块分组信息"));
    CloudJson content = CloudJson::Object();
    content.Set("FileName", "blocknew.cfg");
    m_jsonDataInfo.SetJson("Content", content);
    m_jsonDataInfo.Set("FileName", "blocknew.cfg");
    m_jsonDataInfo.SetInt("StorageType", 1);
    m_jsonDataInfo.SetInt("PrivateFlag", 1);
    m_strTitle = "blocknew.cfg";
    m_strKey = MakeCloudDataKey(m_strTitle, 2);
    SetStatusPath();
    m_jsonDataInfo.Set("DataID", Status("DataID"));
    std::string image;
    m_pDataSvc->ReadPrivateFile(DataFolder() + "blocknew.cfg", image);
    m_szFileMD5 = Md5Hex(image);
    const std::vector<std::string> current = GroupItems(image, "板块数据Cur Item=%s");
    std::string sort = "[" + Joined(current, ",") + "]", add, del;
    bool frontAdd = false;
    if (!m_jsonDataInfo.Bool("CallUpAllData")) {
        std::string lastImage;
        // When nothing can be loaded lastImage stays empty, and the current list is compared with
        // a list of no items.
        LoadFileToBuffer((DataFolder() + "LastSync/blocknew.cfg").c_str(), lastImage);
        const std::vector<std::string> last = GroupItems(lastImage, "板块数据Last Item=%s");
        std::vector<std::string> added, deleted;
        const bool changed = DiffItemLists(last, current, added, deleted, frontAdd);
        if (!added.empty()) add = "[" + Joined(added, ",") + "]";
        for (const std::string& item : deleted) {
            // The code is the first element of the item text: ["ABC","name",""] gives ABC.
            const std::string code = CloudJson::Parse(item).Element(0).Text();
            XLOG(XLOG_NOTICE, 0, "删除数据(%s)相关缓存", code.c_str());
            // A deleted group may still have a status entry of its own under type 3. If so, a
            // further task for that group is queued, with an empty DataID.
            if (m_pDataSvc->HasStatusEntry(MakeCloudDataKey(code, 3))) {
                const std::string text = "{\"Title\":" + JsonQuoted(code) + ",\"DataType\":3,\"DataID\":\"\"}";
                m_pDataSvc->SetValue("AddSyncTask", text.c_str(), 3);
            }
        }
        if (!deleted.empty()) del = "[" + Joined(deleted, ",") + "]";
        if (!changed) sort.clear();
        // Nothing here and nothing synchronised before: the flag makes SendIncrementalSync leave
        // Version blank, so the request claims no known version.
        if (current.empty() && lastImage.empty()) m_jsonDataInfo.SetInt("CallUpAllData", 1);
    }
    return SetDifference(sort, add, del, frontAdd, "blocknew.cfg");
}

// The line-based counterpart of PrepareGroupListDiff, for types 1 and 3: items are lines, joined
// again with CR LF.
int CCloudTask::PrepareBlockDiff() {
    m_strTitle = m_jsonDataInfo.Str("Title");
    XLOG(XLOG_INFO, 0, "板块数据数据增量同步信息 (GroupName= %s)", m_strTitle.c_str());
    // Creates the empty Content that FileName and Data are written into below, and the status path
    // that DataID is read from.
    PrepareLineFileHead();
    m_jsonDataInfo.Set("DataID", Status("DataID"));
    const std::string fileName = m_jsonDataInfo.Str("FileName");
    std::string bytes;
    m_pDataSvc->ReadPrivateFile(SafeFolderFile(DataFolder(), fileName), bytes);
    m_szFileMD5 = Md5Hex(bytes);
    const std::string text = bytes.c_str();
    m_jsonDataInfo.Member("Content").Set("FileName", fileName);
    m_jsonDataInfo.SetInt("PrivateFlag", 1);
    std::string sort = text, add, del;
    bool frontAdd = false;
    if (!m_jsonDataInfo.Bool("CallUpAllData")) {
        std::string last;
        LoadFileToBuffer(SafeFolderFile(DataFolder() + "LastSync/", fileName).c_str(), last);
        const std::vector<std::string> lastLines = LineItems(last.c_str()), currentLines = LineItems(text);
        std::vector<std::string> added, deleted;
        const bool changed = DiffItemLists(lastLines, currentLines, added, deleted, frontAdd);
        add = Joined(added, "\r\n");
        del = Joined(deleted, "\r\n");
        if (!changed) sort.clear();
        bool anyLine = false;
        // A file holding only line breaks may still split into blank items, so the lines are
        // looked at one by one instead of testing whether the list is empty.
        for (const std::string& line : currentLines) anyLine = anyLine || !line.empty();
        if (!anyLine && last.empty()) m_jsonDataInfo.SetInt("CallUpAllData", 1);
    }
    return SetDifference(sort, add, del, frontAdd, fileName);
}

}  // namespace qor::mobile
