/*
 * Keeps a user's stock groups on disk: blocknew.cfg holds fixed-size group records, and each
 * group's securities are lines in a .blk file named by the group's code. Callers send named
 * commands with variable arguments; SetValueV takes the service lock and Command picks the method.
 * An edit usually reads the file through the cache, changes the text in memory, writes it back
 * whole, tells GroupReconciler what joined or left, and announces the file to the cloud service.
 * Line edits reach the reconciler only when the write succeeded. The service lock keeps commands
 * from interleaving, while m_lock guards the cache, which is keyed by path.
 */
#include "SessionManager/Cloud/CSelfStockDS.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "SessionManager/Cloud/PinyinInitials.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {

// Raised to have the cached contents dropped; the next ReadGroupFile lowers it again while
// clearing its cache.
std::atomic<bool> CSelfStockDS::s_invalidate{false};
// Optional callback that HoldFiles runs just before it blocks on a busy service lock; null means
// it waits without one.
std::atomic<CSelfStockDS::FilesWait> CSelfStockDS::s_filesWait{nullptr};

namespace {

// Size of the buffers handed to PinyinInitials when a group code is derived from a name.
constexpr size_t kCodeRoom = 128;
constexpr const char* kReservedCodes[] = {"VAD", "zjll", "JY_WDCC", "hqggzjll"};

// The files of these codes are the main list, the recent lists and the holdings, never a group's.
bool IsReservedCode(const std::string& code) {
    return std::any_of(std::begin(kReservedCodes), std::end(kReservedCodes),
                       [&](const char* reserved) { return EqualsNoCase(code, reserved); });
}
// Recent lists have no limit on the number of lines; AddVAD keeps them short by length instead,
// through CutRecentList.
bool IsRecentList(const std::string& group) { return EqualsNoCase(group, "zjll") || EqualsNoCase(group, "hqggzjll"); }
// Groups that pass CheckLimit at any line count. AddVAD also skips the cloud announcement for
// them, so a viewed or held security does not count as a user's edit of a group.
bool IsUnlimited(const std::string& group) { return IsRecentList(group) || EqualsNoCase(group, "JY_WDCC"); }

// A std::string must not be built from a null pointer, so a null argument becomes the empty string
// here.
std::string ArgText(const char* text) { return text ? text : ""; }

// Copies at most size - 1 bytes and always ends them with a zero, so longer text is cut: "abcdef"
// with size 4 arrives as "abc". A null buffer or a size of zero or less copies nothing.
void CopyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The market number of a line: the decimal text before "#", or else its first character.
int LineMarket(const std::string& line) {
    std::string market, code;
    ParseVadLine(line, market, code);
    // atoi gives 0 for text that starts with no number, so such a line counts as market 0.
    return std::atoi(market.c_str());
}

// Cuts a most-recent-first list after the first CR LF at or after the 18th byte before its end.
void CutRecentList(std::string& content) {
    if (content.size() <= 500) return;
    const size_t at = content.find("\r\n", content.size() - 18);
    if (at != std::string::npos) content.resize(at + 2);
}

}  // namespace

IDataService* CSelfStockDS::Create(IMBClient* client, IAppCore* core) { return new CSelfStockDS(client, core); }

// Both client and core may be null; the service is then built without a hook or without
// configuration. Uploading an empty list is allowed when the system configuration sets
// AllowUpEmpty to 1, or when the core's QSID is 1; the AllowUpEmpty and AutoSyncPriData commands
// can change that later.
CSelfStockDS::CSelfStockDS(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "SelfStockDS", 0) {
    m_pILocalCfgInfo = core ? core->GetLocalCfg("datacache.json", CfgType_Json, core->GetTmpPath(), 0) : nullptr;
    if (!m_pILocalCfgInfo) XLOG(XLOG_ERR, 0, "%s %s", "m_pILocalCfgInfo != NULL", "Must be True");
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    m_bAllowUpEmpty = (system && system->GetInt("Public", "AllowUpEmpty", 0, -1, 0) == 1) || (core && core->GetQSID() == 1);
    // Hooked last, so the fields above are set before any event can arrive.
    if (client) client->AddEventHook(this);
}

CSelfStockDS::~CSelfStockDS() {
    if (m_pIMBClient) m_pIMBClient->RemoveEventHook(this);
}

const DataServiceInfo* CSelfStockDS::GetServiceInfo() { return FindServiceInfo("SelfStockDS"); }

std::string CSelfStockDS::UserFolder() {
    IAppInfo* info = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
    return info ? info->GetUserPath() : "";
}

// Yields the file of a group code through SafeFolderFile. The result can be empty, which callers
// must treat as "no such file": ReadGroupFile then returns no content and WriteGroupFile returns
// false.
std::string CSelfStockDS::GroupPath(const std::string& code) { return SafeFolderFile(UserFolder(), code + ".blk"); }
std::string CSelfStockDS::GroupListPath() { return UserFolder() + "blocknew.cfg"; }

// Takes the id from the client on first use and keeps it, so a later client does not change it. An
// id set by the UserID command wins, because the client is asked only while the stored one is
// empty.
std::string CSelfStockDS::GetUserID() {
    if (m_strUserID.empty() && m_pIMBClient && m_pIMBClient->GetUserID()) m_strUserID = m_pIMBClient->GetUserID();
    return m_strUserID;
}

IDataService* CSelfStockDS::CloudService() {
    return m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "CloudSvc") : nullptr;
}

void CSelfStockDS::NotifyPriInfo(const std::string& name, int changed, int synced, const std::string& fileName) {
    // The marks are the cloud service's too. The main list reaches the cloud through the watch-list
    // store, a group or the group list through the cloud store's own copy: that this store took one
    // or brought nothing new says nothing of that copy, and marking it synced would clear a change
    // the cloud has not received, which the automatic timer would then never send.
    const bool groupFile = EqualsNoCase(fileName, "blocknew.cfg") ||
                           (fileName.size() > 4 && EqualsNoCase(fileName.substr(fileName.size() - 4), ".blk") &&
                            !EqualsNoCase(fileName, "vad.blk"));
    // A group's file or the group list with changed at 0 stops here: "abc.blk" does, while
    // "vad.blk" goes on to the cloud service with the same arguments. Anything with a non-zero
    // changed passes.
    if (changed == 0 && groupFile) return;
    if (IDataService* cloud = CloudService())
        cloud->SetValue("SetPriInfo", GetSyncKey(name).c_str(), changed, synced, fileName.c_str());
}

// Reports a local edit: changed is 1 and synced is 0, so the filter in NotifyPriInfo never holds
// it back.
void CSelfStockDS::Announce(const std::string& group, const std::string& fileName) { NotifyPriInfo(group, 1, 0, fileName); }

void CSelfStockDS::PostAppMessage(int code, const std::string& text) {
    if (IAppInfo* info = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr) info->IOCtrlNotify(code, text.c_str());
}

// Returns 1 when the operation must be refused and 0 when it may go on. The count is the size the
// list would have after the edit, not its present size. With ShowSyncTip at 0, or with no system
// configuration, no limit applies; an operation not named below passes too.
int CSelfStockDS::CheckLimit(const char* operation, const std::string& group, int count) {
    ILocalCfg* system = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
    if (!system || system->GetInt("Public", "ShowSyncTip", 0, -1, 0) == 0) return 0;
    const std::string op = operation;
    if (op == "CreateGroup" || op == "SetAllGroup") {
        int most = system->GetInt("Public", "MaxGroupNum", 0, -1, 0);
        // A setting of 0 means the default, not "none allowed". With 150 groups present,
        // CreateGroup passes 151 and is refused, while the 150th group still fits.
        if (most == 0) most = 150;
        if (count <= most) return 0;
        XLOG(XLOG_WARN, 0, "创建分组(%s)失败, 超过最大限制, 请清理分组重试", group.c_str());
        PostAppMessage(101, Gbk("创建分组失败, 超过最大限制, 请清理分组重试"));
        return 1;
    }
    if ((op == "AddVAD" || op == "AddVadArr" || op == "UPZXG") && !IsUnlimited(group)) {
        int most = system->GetInt("Public", "MaxBlockItemNum", 0, -1, 0);
        // The default for lines works the same way: the 800th line is accepted and the 801st
        // refused.
        if (most == 0) most = 800;
        if (count <= most) return 0;
        XLOG(XLOG_WARN, 0, "分组(%s)添加失败, 超过最大限制, 请清理数据重试", group.c_str());
        if (op == "UPZXG") {
            PostAppMessage(101, Gbk("自选股同步失败, 超过最大限制, 请清理数据重试"));
        } else {
            const std::string format = Gbk("分组 [%s] 添加失败, 超过最大限制, 请清理数据重试");
            const std::string name = GetGroupDisplayName(m_pIAppCore, group);
            // Sized from the whole format plus the name, so the message is never cut in the middle
            // of a two-byte character; the bytes of the %s itself are spare.
            std::vector<char> text(format.size() + name.size() + 1);
            std::snprintf(text.data(), text.size(), format.c_str(), name.c_str());
            PostAppMessage(101, text.data());
        }
        return 1;
    }
    return 0;
}

// ---- the group-file cache ------------------------------------------------------------------------

void CSelfStockDS::ReadGroupFile(const std::string& path, std::string& out) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const std::string device = m_pIAppCore && m_pIAppCore->GetDeviceName() ? m_pIAppCore->GetDeviceName() : "";
    // On the two named devices nothing stays cached between reads. Elsewhere the exchange reads
    // and lowers the flag in one step, so a request raised just afterwards is kept for the next
    // read.
    if (device == "ziruduzi" || device == "ZIVA" || s_invalidate.exchange(false)) m_groupCache.clear();
    out.clear();
    if (path.empty()) return;
    std::string& entry = m_groupCache[path];
    if (entry.empty()) {
        // Runs on a miss only, and before the load, so that the content cached below is the file
        // as Settle leaves it.
        GroupReconciler::Settle(path);
        const bool lineFile = path.find(".blk") != std::string::npos || path.find(".BLK") != std::string::npos;
        if (lineFile) {
            const size_t slash = path.rfind('/');
            const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
            const std::string title = name.substr(0, name.rfind('.'));
            // The file name may be stored in another case, which matters on a case-sensitive file
            // system. For the title "Abc" the order is ABC, Abc, abc, and the first file with
            // content wins; an empty one does not end the search.
            for (const std::string& form : {UpperAscii(title), title, LowerAscii(title)}) {
                std::string tried = path;
                if (!title.empty())
                    for (size_t at = tried.find(title); at != std::string::npos; at = tried.find(title, at + form.size()))
                        tried.replace(at, title.size(), form);
                std::string content;
                if (LoadFileToBuffer(tried.c_str(), content) && !content.empty()) {
                    entry = std::move(content);
                    break;
                }
            }
            // Line edits put new text directly against old text and match lines with their ending,
            // so the last line needs its CR LF. The repaired text is saved at once; if saving
            // fails, the cached copy still has the ending.
            if (entry.size() > 1 && entry.back() != '\n') {
                entry += "\r\n";
                if (!sys::replaceFile(path, entry, sys::personal::modeFor(path))) XLOG(XLOG_ERR, 0, "写分组文件失败(%s)", path.c_str());
            }
        } else {
            LoadFileToBuffer(path.c_str(), entry);
        }
    }
    // A copy is handed out, so callers may change it freely. For the group list, repeated records
    // are removed from that copy only; the file itself loses them at the next WriteGroupFile.
    out = entry;
    if (path.find("blocknew.cfg") != std::string::npos || path.find("BLOCKNEW.CFG") != std::string::npos)
        DedupGroupRecords(out);
}

// Saves the content and then caches it, in that order, and returns whether the disk took it.
// Callers use the result to decide whether the reconciler hears of the edit. The folder is created
// first, since a new user may not have one yet.
bool CSelfStockDS::WriteGroupFile(const std::string& path, std::string data) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (path.empty()) return false;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) clibCreateDirectoryTree(path.substr(0, slash + 1).c_str());
    // The group list is stored without repeated records, whatever the caller assembled.
    if (path.find("blocknew.cfg") != std::string::npos || path.find("BLOCKNEW.CFG") != std::string::npos)
        DedupGroupRecords(data);
    const bool lineFile = path.find(".blk") != std::string::npos || path.find(".BLK") != std::string::npos;
    // Keeps the rule that a line file ends with a line break, so that the next edit cannot join
    // two securities into one line.
    if (lineFile && data.size() > 2 && data.back() != '\n' && data.back() != '\r') data += "\r\n";
    // Replaced whole: a kill, a full disk or a size limit mid-write leaves the old list, never a cut one.
    if (!sys::replaceFile(path, data, sys::personal::modeFor(path))) {
        // The cache keeps what the disk holds, so nothing is believed saved that a restart loses.
        XLOG(XLOG_ERR, 0, "写分组文件失败(%s)", path.c_str());
        m_groupCache.erase(path);
        return false;
    }
    m_groupCache[path] = std::move(data);
    return true;
}

// The member hides the free function of the same name, hence the qualified call; it adds only this
// service's MergedAfterUp setting.
bool CSelfStockDS::MergeLines(const std::string& incoming, std::string& target) {
    return qor::mobile::MergeLines(incoming, target, m_bMergedAfterUp);
}

// ---- commands -------------------------------------------------------------------------------------

std::unique_lock<std::recursive_mutex> CSelfStockDS::HoldFiles() {
    std::unique_lock<std::recursive_mutex> hold(m_serviceLock, std::try_to_lock);
    if (!hold.owns_lock()) {
        if (FilesWait wait = s_filesWait.load()) wait();
        hold.lock();
    }
    return hold;
}

int CSelfStockDS::SetValueV(const char* key, va_list args) {
    const std::unique_lock<std::recursive_mutex> hold = HoldFiles();
    return Command(key ? key : "", args);
}

// Maps a key to its method and reads that key's arguments. Types and order must match what the
// caller passed, as va_arg checks neither. Where a call needs several, the earlier ones go into
// locals first, because C++ does not fix the order in which function arguments are evaluated.
int CSelfStockDS::Command(const std::string& key, va_list args) {
    if (key == "GroupName") {
        // The first argument is not used but must still be taken, or the next va_arg would read it
        // in place of the flag.
        va_arg(args, const char*);
        m_bLocalChanged = va_arg(args, int) != 0;
        return 0;
    }
    if (key == "CreateGroup") {
        const std::string name = ArgText(va_arg(args, const char*));
        return CreateGroup(name, ArgText(va_arg(args, const char*)));
    }
    if (key == "DelGroup") return DelGroup(ArgText(va_arg(args, const char*)));
    if (key == "GetAllGroup") {
        char* buffer = va_arg(args, char*);
        return GetAllGroup(buffer, va_arg(args, int));
    }
    if (key == "GetGroupNum") {
        int* count = va_arg(args, int*);
        std::string image;
        ReadGroupFile(GroupListPath(), image);
        // With no records the caller's variable keeps its value, so it should be set before the
        // call.
        if (count && GroupRecordCount(image) > 0) *count = int(GroupRecordCount(image));
        return 0;
    }
    if (key == "SetAllGroup") return SetAllGroup(va_arg(args, const char*));
    if (key == "CopyGroup") {
        const std::string destination = ArgText(va_arg(args, const char*));
        return CopyGroup(destination, ArgText(va_arg(args, const char*)));
    }
    if (key == "ReNameGroup") {
        const std::string oldName = ArgText(va_arg(args, const char*));
        return ReNameGroup(oldName, ArgText(va_arg(args, const char*)));
    }
    // These three keys take the same arguments (group, code, market), so they are read once and
    // the key is tested again.
    if (key == "AddVAD" || key == "DelVAD" || key == "ExistVAD") {
        const std::string group = ArgText(va_arg(args, const char*));
        const std::string code = ArgText(va_arg(args, const char*));
        const int market = va_arg(args, int);
        if (key == "AddVAD") return AddVAD(group, code, market);
        if (key == "DelVAD") return DelVAD(group, code, market);
        std::string content;
        ReadGroupFile(GroupPath(group), content);
        return ContainsLine(content, MakeVadLine(unsigned(market), code)) ? 1 : 0;
    }
    if (key == "AddVadArr") {
        const std::string group = ArgText(va_arg(args, const char*));
        return AddVadArr(group, va_arg(args, const char*));
    }
    if (key == "DelAllVAD") {
        const std::string group = ArgText(va_arg(args, const char*));
        return DelAllVAD(group, va_arg(args, int));
    }
    if (key == "GetAllVAD") {
        const std::string group = ArgText(va_arg(args, const char*));
        char* buffer = va_arg(args, char*);
        return GetAllVAD(group, buffer, va_arg(args, int));
    }
    if (key == "GetGroupItemNum") {
        const std::string group = ArgText(va_arg(args, const char*));
        const char* filter = va_arg(args, const char*);
        return GetGroupItemNum(group, filter, va_arg(args, int*));
    }
    if (key == "SetAllVAD") {
        const std::string group = ArgText(va_arg(args, const char*));
        return SetAllVAD(group, va_arg(args, const char*));
    }
    if (key == "IfSyncPri") return m_bSyncPri = va_arg(args, int) == 1, 0;
    if (key == "SyncIMBClient") {
        IMBClient* client = va_arg(args, IMBClient*);
        // Client and session change together under m_lock, so code holding that lock does not see
        // the new client with the old session.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SetClientRef(client);
        SetSessionRef(client ? client->GetSession() : nullptr);
        return 0;
    }
    if (key == "InvalidVADCacheData") return InvalidateCache(), 0;
    if (key == "SetPriPath") return m_strPriPath = ArgText(va_arg(args, const char*)), 0;
    if (key == "FroceUp") {
        m_bForceUp = va_arg(args, int) != 0;
        // FroceUp and MergeDown exclude each other: switching one on clears the other, while
        // switching one off leaves the other as it is.
        if (m_bForceUp) m_nMergeDown = 0;
        return 0;
    }
    if (key == "UserID") return m_strUserID = ArgText(va_arg(args, const char*)).substr(0, 127), 0;
    if (key == "MergeDown") {
        m_nMergeDown = va_arg(args, int);
        if (m_nMergeDown != 0) m_bForceUp = false;
        return 0;
    }
    if (key == "AllowUpEmpty") return m_bAllowUpEmpty = va_arg(args, int) != 0, 0;
    if (key == "AutoSyncPriData") {
        m_bAutoSync = va_arg(args, int) != 0;
        ILocalCfg* system = m_pIAppCore ? m_pIAppCore->GetSystemCfg() : nullptr;
        const bool configured = system && system->GetInt("Public", "AllowUpEmpty", 0, -1, 0) == 1;
        // Automatic sync withdraws the permission to upload an empty list unless the configuration
        // itself grants it, even where the constructor or the AllowUpEmpty command had given it.
        // Switching automatic sync off does not restore it.
        if (!configured && m_bAutoSync) m_bAllowUpEmpty = false;
        return 0;
    }
    if (key == "MergedAfterUp") return m_bMergedAfterUp = va_arg(args, int) != 0, 0;
    if (key == "OID") return m_strOID = ArgText(va_arg(args, const char*)), 0;
    if (key == "AppendParam") return m_strAppendParam = ArgText(va_arg(args, const char*)), 0;
    if (key == "QueryVer") return m_bQueryVer = va_arg(args, int) != 0, 0;
    if (key == "Zip") return m_bZip = va_arg(args, int) != 0, 0;
    // Every branch that reads an argument also returns, so args still stands at the first one and
    // the base class can read them from the start.
    return CDataServiceBase::SetValueV(key.c_str(), args);
}

// Does not take the service lock itself, so asking for IfSyncPending does not wait for a running
// command; that value is atomic. An unknown key is logged and gives 1.
int CSelfStockDS::GetValue(const char* key, ...) {
    va_list args;
    va_start(args, key);
    const std::string k = key ? key : "";
    int result = 1;
    if (k == "SelfStockList") {
        const char* group = va_arg(args, const char*);
        char* buffer = va_arg(args, char*);
        // Only the low 16 bits of the size count: 70000 is taken as 4464.
        result = SelfStockList(group, buffer, va_arg(args, int) & 0xFFFF);
    } else if (k == "IfSyncPending") {
        result = int(m_nSyncPending.load());
    } else {
        XLOG(XLOG_WARN, 0, "不支持Key-->%s", k.c_str());
    }
    va_end(args);
    return result;
}

// Fills the buffer from the local file, then starts the request and returns its result. The file
// name comes from the local configuration under "SelfStock/" plus the group, or else is the
// group's name with ".blk". It reads the disk directly, not the cache, and a missing file does not
// stop the request.
int CSelfStockDS::SelfStockList(const char* group, char* buffer, int size) {
    if (!m_pIMBClient) return -1;
    std::string file;
    if (m_pILocalCfgInfo && group) {
        char text[260] = {};
        m_pILocalCfgInfo->GetString(("SelfStock/" + ArgText(group)).c_str(), "file", "", text, sizeof text, -1, 0);
        file = text;
    }
    if (file.empty()) file = ArgText(group) + ".blk";
    std::string content;
    const std::string path = SafeFolderFile(m_pIMBClient->GetUserPath() ? m_pIMBClient->GetUserPath() : "", file);
    if (!path.empty() && LoadFileToBuffer(path.c_str(), content) && buffer && size > 0) {
        const size_t n = std::min(content.size(), size_t(size));
        std::memcpy(buffer, content.data(), n);
    }
    return Start(0, "");
}

// An empty code is derived from the name. Returns -2 when no code can be derived, and -1 when the
// code is reserved or already listed.
int CSelfStockDS::CreateGroup(const std::string& name, std::string code) {
    if (code.empty()) {
        char out[kCodeRoom];
        code = PinyinInitials(name.c_str(), out, sizeof out, true);
        if (code.empty()) {
            XLOG(XLOG_ERR, 0, "创建分组(%s)异常", name.c_str());
            return -2;
        }
    }
    if (IsReservedCode(code)) {
        XLOG(XLOG_ERR, 0, "创建分组(%s)失败,分组重名", name.c_str());
        return -1;
    }
    std::string image;
    ReadGroupFile(GroupListPath(), image);
    if (GroupRecordCount(image) > 0) {
        if (CheckLimit("CreateGroup", name, int(GroupRecordCount(image)) + 1)) return 0;
        if (FindGroupRecord(image, code) >= 0) {
            XLOG(XLOG_ERR, 0, "创建分组(%s)失败,分组重名", name.c_str());
            return -1;
        }
    }
    // Cuts stray bytes after the last whole record. Without this the new record would start off a
    // record boundary and be misread, as records are found by index times record size.
    image.resize(GroupRecordCount(image) * kGroupRecordSize);
    image += MakeGroupRecord(name, code);
    if (WriteGroupFile(GroupListPath(), image)) GroupReconciler::GroupMade(GroupListPath(), code);
    Announce("blocknew.cfg", "blocknew.cfg");
    return 0;
}

// Takes the record from the list, then the group's file, and records both removals with the
// reconciler. With an unknown code the list is written back unchanged and the cleanup in
// OnGroupDeleted still runs.
int CSelfStockDS::DelGroup(const std::string& code) {
    std::string image;
    ReadGroupFile(GroupListPath(), image);
    const int found = FindGroupRecord(image, code);
    if (found >= 0) {
        // The path is built from the code as the record spells it, and before the record is
        // erased. For a reserved code it stays empty, so only the record goes and the file is left
        // alone.
        const std::string path = IsReservedCode(code) ? std::string() : GroupPath(GroupRecordCode(image, size_t(found)));
        image.erase(size_t(found) * kGroupRecordSize, kGroupRecordSize);
        if (!path.empty()) {
            // Its lines go with it: removals like any other, whichever store brings them back.
            std::string lines;
            // Read before the file is deleted, since the reconciler needs the lines that went.
            ReadGroupFile(path, lines);
            DeleteFile(path.c_str());
            GroupReconciler::Removed(path, lines, "");
            GroupReconciler::LinesLeftBehind(path);
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            // Without this a later read of the same path would return the deleted group's lines
            // from the cache.
            m_groupCache.erase(path);
        }
    }
    // A deletion is recorded only if the record existed and the shorter list reached the disk.
    if (WriteGroupFile(GroupListPath(), image) && found >= 0) GroupReconciler::GroupDeleted(GroupListPath(), code);
    Announce("blocknew.cfg", "blocknew.cfg");
    OnGroupDeleted(code);
    return 0;
}

void CSelfStockDS::OnGroupDeleted(const std::string& code) {
    // A group list that names such a code (damaged, or written by another program) must not take the
    // person's main list or holdings with it.
    if (IsReservedCode(code)) return;
    if (IDataService* cloud = CloudService()) {
        int autoSync = 0;
        cloud->GetValue("AutoSyncPriData", &autoSync);
        // The removal is queued for the cloud only while automatic sync is on. The local files
        // below are deleted either way.
        if (autoSync == 1) {
            const std::string task = "{\"Title\":" + JsonQuoted(code) + ",\"DataType\":3}";
            cloud->SetValue("AddSyncTask", task.c_str(), 3);
        }
    }
    // Exact names only: a code holding "*" or "?" must not match other groups' files. The bases
    // stay: the person removed every line they hold, so a group of this code made again, here or
    // by another home's list, meets them as removals, where without a base they would all join.
    for (const std::string& form : {code, UpperAscii(code), LowerAscii(code)}) {
        const std::string path = GroupPath(form);
        if (path.empty()) continue;
        DeleteFile(path.c_str());
    }
}

// Writes the groups as a JSON array of Name and GroupName. An empty list returns 0 and leaves the
// buffer untouched, so callers cannot rely on receiving "[]".
int CSelfStockDS::GetAllGroup(char* buffer, int size) {
    std::string image;
    ReadGroupFile(GroupListPath(), image);
    if (GroupRecordCount(image) == 0) return 0;
    std::string json = "[";
    bool replaced = false;
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        std::string code = GroupRecordCode(image, i);
        // A code with a byte outside 32 to 126 is replaced by one derived from the group's name; a
        // byte of 0xD7 (215), for instance, triggers this. An empty code passes the test and
        // stays.
        const bool printable =
            std::all_of(code.begin(), code.end(), [](char c) { return (unsigned char)c >= 32 && (unsigned char)c <= 126; });
        if (!printable) {
            char out[kCodeRoom];
            code = PinyinInitials(GroupRecordName(image, i).c_str(), out, sizeof out, false);
            const std::string record = MakeGroupRecord(GroupRecordName(image, i), code);
            // Copies only the code field from the new record, so the name and the remaining bytes
            // of the stored record stay as they were.
            image.replace(i * kGroupRecordSize + kGroupCodeOffset, kGroupFieldSize, record, kGroupCodeOffset, kGroupFieldSize);
            replaced = true;
        }
        if (i > 0) json += ",";
        json += "{\"Name\":" + JsonQuoted(GroupRecordName(image, i)) + ",\"GroupName\":" + JsonQuoted(code) + "}";
    }
    json += "]";
    CopyOut(json, buffer, size);
    // Saved once after the loop, so later calls find the new codes and need not derive them again.
    if (replaced) WriteGroupFile(GroupListPath(), image);
    return 0;
}

// Replaces the whole list with the records built from the JSON, in its order. Null, unparsable or
// empty input returns 0 and leaves the present list alone, so this call cannot empty it. A missing
// Name or GroupName becomes an empty field.
int CSelfStockDS::SetAllGroup(const char* json) {
    JsonVariantPtr root = json ? JsonVariantParse(json, 936, 936) : nullptr;
    const int type = root ? JsonVariantGetType(root) : 0;
    if ((type != JT_ARRAY && type != JT_OBJECT) || JsonVariantGetCount(root) < 1) return 0;
    const int count = JsonVariantGetCount(root);
    if (CheckLimit("SetAllGroup", Gbk("自定义板块"), count)) return 1;
    std::string image;
    JSONPOS pos = JsonVariantGetFirstPosition(root);
    for (int i = 0; i < count; ++i) {
        JsonVariantPtr element = JsonVariantGetNext(root, pos);
        JsonVariantPtr name = element ? JsonVariantGetMember(element, "Name", 0) : nullptr;
        JsonVariantPtr code = element ? JsonVariantGetMember(element, "GroupName", 0) : nullptr;
        image += MakeGroupRecord(name ? ArgText(JsonVariantAsStr(name, 1)) : "", code ? ArgText(JsonVariantAsStr(code, 1)) : "");
    }
    WriteGroupFile(GroupListPath(), image);
    Announce("blocknew.cfg", "blocknew.cfg");
    return 0;
}

// Merges the source group's lines into the destination and leaves the source as it is. An empty
// source writes nothing.
int CSelfStockDS::CopyGroup(const std::string& destination, const std::string& source) {
    std::string from;
    ReadGroupFile(GroupPath(source), from);
    if (from.empty()) return 0;
    std::string to;
    ReadGroupFile(GroupPath(destination), to);
    // MergeLines changes its target in place, so the earlier text is kept for the reconciler to
    // compare with.
    const std::string before = to;
    MergeLines(from, to);
    if (WriteGroupFile(GroupPath(destination), to)) GroupReconciler::Added(GroupPath(destination), before, to);
    return 0;
}

// Both codes are derived from the names, and the group's file moves with its code. A new name that
// yields a code already listed is refused with -1; this includes one that yields the group's own
// present code.
int CSelfStockDS::ReNameGroup(const std::string& oldName, const std::string& newName) {
    char oldOut[kCodeRoom], newOut[kCodeRoom];
    const std::string oldCode = PinyinInitials(oldName.c_str(), oldOut, sizeof oldOut, true);
    const std::string newCode = PinyinInitials(newName.c_str(), newOut, sizeof newOut, true);
    if (newCode.empty()) {
        XLOG(XLOG_ERR, 0, "分组重命名异常(%s)", newName.c_str());
        return -2;
    }
    std::string image;
    ReadGroupFile(GroupListPath(), image);
    // The reserved codes' files are the main list's and the holdings': a group never takes them.
    if (FindGroupRecord(image, newCode) >= 0 || IsReservedCode(newCode) || IsReservedCode(oldCode)) {
        XLOG(XLOG_ERR, 0, "重命名分组(%s)失败,分组重名", newName.c_str());
        return -1;
    }
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        // Both the code and the exact name must match, so another group whose name gives the same
        // code is not renamed by mistake.
        if (!EqualsNoCase(GroupRecordCode(image, i), oldCode) || GroupRecordName(image, i) != oldName) continue;
        std::string lines;
        ReadGroupFile(GroupPath(oldCode), lines);
        // The lines are in the new file before the list names the new code, and the old file is
        // deleted only afterwards by OnGroupDeleted.
        WriteGroupFile(GroupPath(newCode), lines);
        const std::string record = MakeGroupRecord(newName, newCode);
        // Overwrites the fields before the reserved part and leaves that part's bytes as stored.
        image.replace(i * kGroupRecordSize, kGroupReservedOffset, record, 0, kGroupReservedOffset);
        // The old code leaves the list as a deletion does: a watch-list copy still naming it meets
        // that, where it would otherwise bring the group back beside the renamed one.
        if (WriteGroupFile(GroupListPath(), image)) {
            GroupReconciler::GroupMade(GroupListPath(), newCode);
            GroupReconciler::GroupDeleted(GroupListPath(), oldCode);
        }
        GroupReconciler::LinesLeftBehind(GroupPath(oldCode));
        OnGroupDeleted(oldCode);
        Announce("blocknew.cfg", "blocknew.cfg");
        Announce(newCode, newCode + ".blk");
        break;
    }
    XLOG(XLOG_NOTICE, 0, "重命名分组(Old=%s,New=%s)", oldName.c_str(), newName.c_str());
    return 0;
}

// Puts the security at the top of the group, so a file reads newest first. Returns 1 when the
// limit refuses it, and 0 when it was added or already there.
int CSelfStockDS::AddVAD(const std::string& group, const std::string& code, int market) {
    std::string content;
    ReadGroupFile(GroupPath(group), content);
    int count = 0;
    // The filter "[]" names no market, so every line is counted.
    SetValue("GetGroupItemNum", group.c_str(), "[]", &count);
    if (CheckLimit("AddVAD", group, count + 1)) return 1;
    const std::string line = MakeVadLine(unsigned(market), code);
    if (ContainsLine(content, line)) return 0;
    const std::string before = content;
    content = line + content;
    // The cut takes the oldest lines, because the new one was just put in front.
    if (IsRecentList(group)) CutRecentList(content);
    if (WriteGroupFile(GroupPath(group), content)) GroupReconciler::Added(GroupPath(group), before, content);
    // Announced once written, as every other edit: the cloud service tells an edit from its own
    // download's write by what the file holds.
    if (!IsUnlimited(group)) Announce(group, group + ".blk");
    return 0;
}

// Adds several securities from an array of [market, code] pairs. The new lines keep the array's
// order and go above the old ones as one block. Pairs lacking either part are skipped.
int CSelfStockDS::AddVadArr(const std::string& group, const char* json) {
    std::string content;
    ReadGroupFile(GroupPath(group), content);
    JsonVariantPtr root = json ? JsonVariantParse(json, 936, 936) : nullptr;
    const int elements = root ? JsonVariantGetCount(root) : 0;
    int count = 0;
    SetValue("GetGroupItemNum", group.c_str(), "[]", &count);
    // Every element counts, even one already in the group: 790 lines and 20 elements make 810,
    // which the default of 800 refuses as a whole.
    if (CheckLimit("AddVadArr", group, count + elements)) return 1;
    std::string block;
    JSONPOS pos = root ? JsonVariantGetFirstPosition(root) : 0;
    for (int i = 0; i < elements; ++i) {
        JsonVariantPtr element = JsonVariantGetNext(root, pos);
        JsonVariantPtr market = element ? JsonVariantGetElement(element, 0, 0) : nullptr;
        JsonVariantPtr code = element ? JsonVariantGetElement(element, 1, 0) : nullptr;
        if (!market || !code) continue;
        const std::string line = MakeVadLine(unsigned(JsonVariantAsInteger(market)), ArgText(JsonVariantAsStr(code, 1)));
        if (!ContainsLine(content, line)) block += line;
    }
    if (WriteGroupFile(GroupPath(group), block + content)) GroupReconciler::Added(GroupPath(group), content, block + content);
    Announce(group, group + ".blk");
    return 0;
}

int CSelfStockDS::DelVAD(const std::string& group, const std::string& code, int market) {
    std::string content;
    ReadGroupFile(GroupPath(group), content);
    const std::string line = MakeVadLine(unsigned(market), code);
    // Only a whole line at a line start: the tail of a longer line is another security.
    size_t at = content.compare(0, line.size(), line) == 0 ? 0 : std::string::npos;
    if (at == std::string::npos) {
        // Searching with the preceding CR LF ties the match to a line start. In "0000001", CR LF,
        // "1600000", CR LF, the match for the second line is at 7, so the line itself starts at 9.
        const size_t found = content.find("\r\n" + line);
        if (found != std::string::npos) at = found + 2;
    }
    // A line that is not there ends the call before any write or announcement.
    if (at == std::string::npos) return 0;
    const std::string before = content;
    content.erase(at, line.size());
    if (WriteGroupFile(GroupPath(group), content)) GroupReconciler::Removed(GroupPath(group), before, content);
    Announce(group, group + ".blk");
    return 0;
}

// Empties the file but keeps it, so the group itself stays. The change is announced only when the
// caller passes 1.
int CSelfStockDS::DelAllVAD(const std::string& group, int announce) {
    std::string content;
    ReadGroupFile(GroupPath(group), content);
    if (content.empty()) return 0;
    if (WriteGroupFile(GroupPath(group), "")) GroupReconciler::Removed(GroupPath(group), content, "");
    if (announce == 1) Announce(group, group + ".blk");
    return 0;
}

// Writes the group's lines as a JSON array of [market, code] string pairs and returns 0, or
// returns 1 with the buffer untouched when the group is empty. The lines "1600000" and "0000001"
// give [["1","600000"],["0","000001"]].
int CSelfStockDS::GetAllVAD(const std::string& group, char* buffer, int size) {
    if (IDataService* cloud = CloudService()) cloud->SetValue("SetRunFirstSync", group.c_str());
    std::string content;
    ReadGroupFile(GroupPath(group), content);
    if (content.empty()) return 1;
    std::set<std::string> seen;
    bool repeated = false;
    std::string json = "[";
    for (std::string line : CompleteLines(content)) {
        line = line.substr(0, 64);
        if (line.empty()) continue;
        // The first copy of a line keeps its place and later ones are dropped. The test uses the
        // line after the cut to 64 bytes.
        if (!seen.insert(line).second) {
            repeated = true;
            continue;
        }
        std::string market, code;
        ParseVadLine(line, market, code);
        // Tests the text rather than a loop index, since skipped lines would leave a stray comma;
        // a size of 1 means only the opening bracket is there.
        if (json.size() > 1) json += ",";
        json += '[';
        json += JsonQuoted(market);
        json += ',';
        json += JsonQuoted(code);
        json += ']';
    }
    json += "]";
    CopyOut(json, buffer, size);
    if (repeated) {
        XLOG(XLOG_NOTICE, 0, "获取自选股时有重复数据,重新设置(GruopName=%s,VADList=%s)", group.c_str(), json.c_str());
        // Sends the full array, not the possibly shortened buffer, so the file is rewritten
        // without its repeats and no line is lost to a small buffer.
        SetValue("SetAllVAD", group.c_str(), json.c_str());
    }
    return 0;
}

// Counts the group's lines, or only those whose market is in the filter, a JSON array of numbers.
// With "0000001", "1600000" and "1600519", the filter [1] gives 2 and [] gives 3. A null, empty or
// unparsable filter also counts all.
int CSelfStockDS::GetGroupItemNum(const std::string& group, const char* filter, int* count) {
    if (!count) return 0;
    *count = 0;
    std::vector<int> markets;
    if (filter && *filter) {
        JsonVariantPtr root = JsonVariantParse(filter, 936, 936);
        JSONPOS pos = root ? JsonVariantGetFirstPosition(root) : 0;
        for (int i = 0; root && i < JsonVariantGetCount(root); ++i) {
            JsonVariantPtr element = JsonVariantGetNext(root, pos);
            if (element) markets.push_back(JsonVariantAsInteger(element));
        }
    }
    std::string content;
    ReadGroupFile(GroupPath(group), content);
    for (std::string line : CompleteLines(content)) {
        line = line.substr(0, 64);
        // Blanks and tabs go first, so a line made only of them is not counted and a leading one
        // does not hide the market.
        std::erase(line, ' ');
        std::erase(line, '\t');
        if (line.empty()) continue;
        if (markets.empty() || std::find(markets.begin(), markets.end(), LineMarket(line)) != markets.end()) ++*count;
    }
    return 0;
}

// Replaces the group's lines with the given [market, code] pairs, in their order. Returns 1 and
// changes nothing when the JSON is null, unparsable or has no elements; DelAllVAD is the way to
// empty a group.
int CSelfStockDS::SetAllVAD(const std::string& group, const char* json) {
    const size_t room = json ? std::strlen(json) : 0;
    JsonVariantPtr root = room ? JsonVariantParse(json, 936, 936) : nullptr;
    const int elements = root ? JsonVariantGetCount(root) : 0;
    if (elements == 0) return 1;
    std::string content;
    JSONPOS pos = JsonVariantGetFirstPosition(root);
    for (int i = 0; i < elements; ++i) {
        if (content.size() + 12 >= room) break;
        JsonVariantPtr element = JsonVariantGetNext(root, pos);
        JsonVariantPtr market = element ? JsonVariantGetElement(element, 0, 0) : nullptr;
        JsonVariantPtr code = element ? JsonVariantGetElement(element, 1, 0) : nullptr;
        if (!market || !code) continue;
        content += ArgText(JsonVariantAsStr(market, 1));
        // Markets 0 and 1 are a single leading digit; higher ones need "#" to end the number.
        // ["1","600000"] becomes "1600000" and ["12","ABC"] becomes "12#ABC"; without the mark the
        // latter would be read back as market 1.
        if (JsonVariantAsInteger(market) > 1) content += "#";
        content += ArgText(JsonVariantAsStr(code, 1)) + "\r\n";
    }
    std::string before;
    // Read before the write, as the write replaces both the file and its cached copy.
    ReadGroupFile(GroupPath(group), before);
    if (WriteGroupFile(GroupPath(group), content)) {
        // A replacement can drop some lines and bring others, so the reconciler is given the same
        // two texts for both directions.
        GroupReconciler::Removed(GroupPath(group), before, content);
        GroupReconciler::Added(GroupPath(group), before, content);
    }
    Announce(group, group + ".blk");
    return 0;
}

}  // namespace qor::mobile
