/*
 * Runs the cloud sync work as a queue of tasks, one request at a time. Commands, pushes and the
 * timer describe work as JSON text; AddTask turns it into a task held in a map, with its id in a
 * waiting list. RunTasks starts the oldest task whose request goes out, the answer comes back
 * through OnTaskAnswer, and FinishTask frees the slot for the next one. m_lock guards the list,
 * the map, the time stamps and the runner's state. Finished tasks are parked and freed on a later
 * entry, so pointers still in use stay valid.
 */
#include "SessionManager/Cloud/CCloudSvc.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "SessionManager/Cloud/CCloudTask.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/CloudKeys.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "SessionManager/Core/ServiceRegistry.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "clib/clibTime.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {
namespace {

constexpr int kPushEvent = 23;
constexpr int kConnectionLost = 20;
constexpr uint32_t kCloudPush = 105;
// The timer stops its walk once this many tasks are counted. Watch-list runs and repeated
// deletions do not add to the count.
constexpr int kTimerWalkLimit = 11;

// Building a std::string from a null pointer is undefined, so null command arguments and answer
// names become empty text here.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

IDataService* CCloudSvc::Create(IMBClient* client, IAppCore* core) { return new CCloudSvc(client, core); }

// The switch has two layers: "syscfg.json" gives the default and the user's own setting from
// CfgService may replace it. The timer starts here only when the result is on; otherwise the
// "AutoSyncPriData" command starts it later.
CCloudSvc::CCloudSvc(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "CloudSvc", 0) {
    if (client) client->AddEventHook(this);
    m_pILocalCfgInfo = core ? core->GetLocalCfg("datacache.json", CfgType_Json, core->GetTmpPath(), 0) : nullptr;
    if (!m_pILocalCfgInfo) XLOG(XLOG_ERR, 0, "%s %s", "m_pILocalCfgInfo != NULL", "Must be True");
    int autoSync = 0;
    if (ILocalCfg* system = core ? core->GetSystemCfg() : nullptr) {
        autoSync = system->GetInt("Public", "AutoSyncPriData", 0, -1, 0);
        m_bAllowUpEmpty = system->GetInt("Public", "AllowUpEmpty", 0, -1, 0) == 1;
        m_bUseIncrementalSync = system->GetInt("Public", "UseIncrementalSync", 0, -1, 0) == 1;
    }
    if (core && core->GetQSID() == 1) m_bAllowUpEmpty = true;
    char value[32] = {};
    // The buffer is filled with the default first, so without CfgService the default still
    // decides. A system value other than 1 counts as off: 2 becomes "0".
    std::snprintf(value, sizeof value, "%s", autoSync == 1 ? "1" : "0");
    if (IDataService* cfg = core ? core->GetDataService(nullptr, "CfgService") : nullptr)
        cfg->GetValue("GetUserCfg", "Public", "AutoSyncPriData", autoSync == 1 ? "1" : "0", value, int(sizeof value),
                      "syscfg.json");
    m_bAutoSyncPriData = std::atoi(value) == 1;
    // A change marked before the last exit is still noted in "datacache.json". Restoring the flag
    // lets the timer pick that edit up after a restart.
    m_bLocalChange = m_pILocalCfgInfo && m_pILocalCfgInfo->GetInt("PriChange", "Change", 0, -1, 0) != 0;
    m_nChangeAge = 2;
    if (m_bAutoSyncPriData) StartTimer();
}

CCloudSvc::~CCloudSvc() {
    // The timer and the hook point at this object; neither may outlive it.
    StopTimer(false);
    if (m_pIMBClient) m_pIMBClient->RemoveEventHook(this);
}

const DataServiceInfo* CCloudSvc::GetServiceInfo() { return FindServiceInfo("CloudSvc"); }

// Gives null when the service is absent or of another class, so callers test the result before
// use.
CSelfStockDS* CCloudSvc::WatchList() {
    IDataService* service = m_pIAppCore ? m_pIAppCore->GetDataService(nullptr, "SelfStockDS") : nullptr;
    return dynamic_cast<CSelfStockDS*>(service);
}

// An id set with the "UserID" command wins over the client's own; with neither the text is empty.
std::string CCloudSvc::UserText() {
    if (std::string user = m_szUserID; !user.empty()) return user;
    return m_pIMBClient && m_pIMBClient->GetQorID() ? m_pIMBClient->GetQorID() : "";
}

std::string CCloudSvc::DataFolder() {
    IAppInfo* info = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr;
    return info ? info->GetUserPath() : "";
}

// Counts waiting tasks and the one whose request is out, because a task stays in the map until it
// ends. SetSyncStatus relies on this to notice an edit made during a sync.
size_t CCloudSvc::TaskCount() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_mapTask.size();
}

// Stamps use the local clock in whole seconds, and the checks that read them use the same clock,
// so server time plays no part in these short windows.
void CCloudSvc::Stamp(std::map<std::string, time_t>& map, const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    map[key] = std::time(nullptr);
}

// Notes when the download came and what it left: the path and the MD5 of the bytes. The file is
// read before the lock is taken, so disk work does not hold up other threads.
void CCloudSvc::StampDownload(const std::string& key, const std::string& path) {
    std::string bytes;
    const bool read = !path.empty() && LoadFileToBuffer(path.c_str(), bytes);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_mapDownTime[key] = std::time(nullptr);
    // If the file cannot be read, the old digest must go too. Kept, it would be compared with
    // later content and report a change that this download says nothing about.
    if (read) m_mapDownFile[key] = {path, Md5Hex(bytes)};
    else m_mapDownFile.erase(key);
}

// Compares the file's present MD5 with the one noted by StampDownload. Without a noted digest, or
// with the file gone, the answer is false. The noted pair is copied under the lock and the file is
// read after its release.
bool CCloudSvc::ChangedSinceDownload(const std::string& key) {
    std::pair<std::string, std::string> noted;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const auto it = m_mapDownFile.find(key);
        if (it == m_mapDownFile.end()) return false;
        noted = it->second;
    }
    std::string bytes;
    if (LoadFileToBuffer(noted.first.c_str(), bytes)) return Md5Hex(bytes) != noted.second;
    // Something in the file's place that cannot be read (a folder) is not what the download left.
    struct stat info {};
    return ::stat(noted.first.c_str(), &info) == 0;
}

// An unknown key gives 0, which makes its age the whole time since 1970. The window checks of two
// or three seconds therefore fail for it without a special case.
time_t CCloudSvc::StampOf(std::map<std::string, time_t>& map, const std::string& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

// True for a group whose deletion was pushed at most 3 seconds ago: an age of 3 still counts, 4
// does not.
bool CCloudSvc::DeletedByPush(const std::string& key) {
    return std::time(nullptr) - StampOf(m_mapPushDeleted, key) <= 3;
}

void CCloudSvc::Notify(const std::string& content, const char* name, const std::string& contentType, int code,
                       const std::string& text, bool withError) {
    NotifyLocal(content.c_str(), name, contentType.c_str(), code, text.c_str(), withError);
}

void CCloudSvc::PostAppMessage(int code, const std::string& text) {
    if (IAppInfo* info = m_pIAppCore ? m_pIAppCore->GetAppInfo() : nullptr) info->IOCtrlNotify(code, text.c_str());
}

// A nonzero id means a timer is running, so repeated calls do not start a second one.
void CCloudSvc::StartTimer() {
    if (m_nTimerID || !m_pIAppCore) return;
    m_nTimerID = m_pIAppCore->SetTimer(2, this, true);
    XLOG(XLOG_NOTICE, 0, "启动自动同步定时器(ID=%d)", int(m_nTimerID));
}

// May be called without a timer. The argument chooses the log level and nothing else. Clearing the
// id allows a later StartTimer, and makes OnTimer ignore a late tick of the old timer.
void CCloudSvc::StopTimer(bool info) {
    if (!m_nTimerID) return;
    if (m_pIAppCore) m_pIAppCore->KillTimer(m_nTimerID);
    XLOG(info ? XLOG_INFO : XLOG_NOTICE, 0, "关闭自动同步定时器(ID=%d)", int(m_nTimerID));
    m_nTimerID = 0;
}

// ---- the private files ----------------------------------------------------------------------------

void CCloudSvc::ReadPrivateFile(const std::string& path, std::string& out) {
    // Cleared first, so text left in the caller's buffer cannot pass for the file's content when
    // nothing is read.
    out.clear();
    // The watch-list service does the reading when it is there. Without it the file goes through
    // GroupReconciler::Settle before the load, as UpAllData does with the group list.
    if (CSelfStockDS* vad = WatchList()) return vad->ReadGroupFile(path, out);
    GroupReconciler::Settle(path);
    LoadFileToBuffer(path.c_str(), out);
}

bool CCloudSvc::WritePrivateFile(const std::string& path, const std::string& data) {
    if (CSelfStockDS* vad = WatchList()) return vad->WriteGroupFile(path, data);
    return !path.empty() && sys::replaceFile(path, data, sys::personal::modeFor(path));
}

// Looks the code up in the cached group list; reload replaces the cache from "blocknew.cfg" first,
// even for "vad". The main list "vad" counts as known without a lookup.
bool CCloudSvc::IsGroupKnown(const std::string& code, bool reload) {
    if (reload) {
        std::string list;
        LoadFileToBuffer((DataFolder() + "blocknew.cfg").c_str(), list);
        m_bufGroupFile = std::move(list);
    }
    if (EqualsNoCase(code, "vad")) return true;
    return FindGroupRecord(m_bufGroupFile.get(), code) >= 0;
}

// Tries the cached list first and reads the disk only when the code is missing there, so a group
// added since the last load is still found. A code in neither gives empty text.
std::string CCloudSvc::GetGroupFullName(const std::string& code) {
    if (EqualsNoCase(code, "vad")) return Gbk("自选股");
    std::string list = m_bufGroupFile;
    int found = FindGroupRecord(list, code);
    if (found < 0) {
        IsGroupKnown(code, true);
        list = m_bufGroupFile;
        found = FindGroupRecord(list, code);
    }
    return found < 0 ? std::string() : GroupRecordName(list, size_t(found));
}

// ---- commands -------------------------------------------------------------------------------------

void CCloudSvc::DropEndedTasks() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // RunTasks and FinishTask move a task here instead of deleting it, since a caller further up
    // the stack may still hold its pointer. The memory is released on the next command, session
    // event, Start or timer tick.
    m_ended.clear();
}

int CCloudSvc::SetValueV(const char* key, va_list args) {
    DropEndedTasks();
    return Command(key ? key : "", args);
}

// Each key fixes the number, order and types of the arguments that follow, and a mismatch with the
// caller is undefined behaviour. Keys without a branch here go to the base class. A 0 means the
// command was taken, not that a sync succeeded.
int CCloudSvc::Command(const std::string& key, va_list args) {
    if (key == "SetDataInfo") {
        CloudJson info = CloudJson::Parse(Text(va_arg(args, const char*)));
        if (info.Type() == JT_OBJECT) {
            info.SetInt("DataType", 0);
            AddTask(info.Text(), 0);
        }
        // Start runs even when the text was no JSON object. With automatic sync on and incremental
        // sync off, it may also begin the login download.
        Start(0, "");
        return 0;
    }
    if (key == "SetDataInfoMB") {
        const std::string text = Text(va_arg(args, const char*));
        if (!m_pIMBClient || m_bAnonymous) return 1;
        CloudJson task = CloudJson::Object();
        task.SetJson("Content", CloudJson::Parse(text));
        task.SetInt("DataType", 0);
        AddTask(task.Text(), 0);
        Start(0, "");
        return 0;
    }
    if (key == "AnonyClient") return m_bAnonymous = va_arg(args, int) == 1, 0;
    if (key == "AddSyncTask") {
        const std::string text = Text(va_arg(args, const char*));
        const int type = va_arg(args, int);
        if (m_bAnonymous || !m_pIMBClient) return 1;
        return AddTask(text, type);
    }
    if (key == "SetPriInfo" || key == "SetPriInfoPC") {
        // The arguments are read into locals one by one because C++ does not fix the order in
        // which a call's arguments are evaluated. Several va_arg reads inside one call could swap
        // the values.
        const std::string name = Text(va_arg(args, const char*));
        const int change = va_arg(args, int);
        const int sync = va_arg(args, int);
        const std::string file = Text(va_arg(args, const char*));
        if (key == "SetPriInfoPC")
            XLOG(XLOG_NOTICE, 0, "设置同步状态PC,(GroupName= %s,Change=%d,Sync=%d,FileName=%s)", name.c_str(), change, sync,
                 file.c_str());
        SetSyncStatus(name, change, sync, file);
        return 0;
    }
    if (key == "AutoSyncPriData") {
        const int value = va_arg(args, int);
        if (!m_pIMBClient) return 0;
        m_bAutoSyncPriData = value == 1;
        if (m_bAutoSyncPriData) {
            StartTimer();
            // Raises the flag that OnTimer checks, so the next ticks look through the stored marks
            // even if nothing was edited since the start.
            m_bLocalChange = true;
        } else {
            StopTimer(false);
        }
        if (CSelfStockDS* vad = WatchList()) vad->SetValue("AutoSyncPriData", value);
        return 0;
    }
    if (key == "ConnectExit") {
        if (!m_nTimerID) return 0;
        StopTimer(true);
        // Anonymous mode makes AddSyncTask, DownAllData and UpAllData return 1 until "AnonyClient"
        // switches it off. Clearing m_bLoginSyncStarted below lets the login download run again
        // for the next connection.
        m_bAnonymous = true;
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        SetSessionRef(nullptr);
        SetClientRef(nullptr);
        m_bLoginSyncStarted = false;
        return 0;
    }
    if (key == "SetDownTime") {
        // The watch-list run names a group, the group list or the main list.
        const std::string name = Text(va_arg(args, const char*));
        // The group list keeps its name, other names get the ending: "vad" is looked up as
        // "vad.blk", "blocknew.cfg" as it stands.
        const bool file = EqualsNoCase(name, "blocknew.cfg");
        StampDownload(MakeCloudDataKey(name, -1), SafeFolderFile(DataFolder(), file ? name : name + ".blk"));
        return 0;
    }
    if (key == "SetDataChangePush") {
        const char* text = va_arg(args, const char*);
        HandlePush(text, text ? std::strlen(text) : 0);
        return 0;
    }
    // Keeps at most 63 bytes of the id; a longer one is cut.
    if (key == "UserID") return m_szUserID = Text(va_arg(args, const char*)).substr(0, 63), 0;
    if (key == "SetSyncDataKey" || key == "PutSyncDataKey") {
        const std::string name = Text(va_arg(args, const char*));
        const int dataType = va_arg(args, int);
        // Marks the item as being uploaded by this device. HandlePush ignores a push for the same
        // key in the next two seconds, which would otherwise fetch back what was just sent.
        Stamp(m_mapSyncDataKey, MakeCloudDataKey(name, dataType));
        return 0;
    }
    if (key == "DownAllData" || key == "DownAllDataEx") {
        const int downVad = va_arg(args, int);
        const int force = va_arg(args, int);
        const char* types = va_arg(args, const char*);
        // The Ex form carries one more argument of pointer width. The caller must pass it as
        // intptr_t, as a plain int would be read wrongly where the two sizes differ.
        if (key == "DownAllDataEx") m_dwCallerValue = va_arg(args, intptr_t);
        return DownAllData(downVad == 1, force, types);
    }
    if (key == "UpAllData" || key == "UpAllDataEx") {
        const int upVad = va_arg(args, int);
        const int force = va_arg(args, int);
        if (key == "UpAllDataEx") {
            m_dwCallerValue = va_arg(args, intptr_t);
            // The two forms read force differently: here only 1 forces, while plain "UpAllData"
            // takes any nonzero value. A force of 2 is off here and on below.
            return UpAllData(upVad == 1, force == 1);
        }
        return UpAllData(upVad == 1, force != 0);
    }
    if (key == "OID") {
        const std::string oid = Text(va_arg(args, const char*));
        m_strOID = oid;
        if (CSelfStockDS* vad = WatchList()) vad->SetValue("OID", oid.c_str());
        return 0;
    }
    if (key == "AppendParam") return m_strAppendParam = Text(va_arg(args, const char*)), 0;
    if (key == "SetCurClient") {
        // The base class reads the same argument again, so the client is taken from a copy of the
        // list. Reading it from args directly would leave the base with the argument after it.
        va_list copy;
        va_copy(copy, args);
        IMBClient* client = va_arg(copy, IMBClient*);
        va_end(copy);
        const int result = CDataServiceBase::SetValueV(key.c_str(), args);
        if (CSelfStockDS* vad = WatchList()) vad->SetValue("SetCurClient", client);
        return result;
    }
    if (key == "SetFirstLoginSync") return FirstLoginSync(va_arg(args, int) == 1);
    if (key == "SetRunFirstSync") return SetRunFirstSync(Text(va_arg(args, const char*)));
    if (key == "SetRunFirstSyncCmpl") {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // Records the group's first sync as done, so SetRunFirstSync returns 0 for it without
        // queueing a task.
        m_mapFirstSync[Text(va_arg(args, const char*))] = 1;
        return 0;
    }
    return CDataServiceBase::SetValueV(key.c_str(), args);
}

// Results go out through the caller's pointers and the return value is 0 for unknown keys too, so
// a caller cannot tell from it whether the key was known.
int CCloudSvc::GetValue(const char* key, ...) {
    va_list args;
    va_start(args, key);
    const std::string k = key ? key : "";
    // Captures args by reference, so the read moves on in the one shared list. A null pointer is
    // skipped.
    auto flag = [&](bool value) {
        if (int* out = va_arg(args, int*)) *out = value ? 1 : 0;
    };
    if (k == "AutoSyncPriData") {
        flag(m_bAutoSyncPriData);
    } else if (k == "LastSyncTime") {
        char* buffer = va_arg(args, char*);
        const int size = va_arg(args, int);
        char stored[32] = {};
        if (m_pILocalCfgInfo) m_pILocalCfgInfo->GetString("PriChange", "LastSyncTime", "", stored, sizeof stored, -1, 0);
        if (buffer && size > 0) clibFormatDateTime(time_t(std::atoll(stored)), buffer, size);
    } else if (k == "LoginSyncCmp") {
        flag(m_bLoginSyncCmp);
    } else if (k == "LocalChange") {
        flag(m_bLocalChange);
    } else if (k == "OnTimeBatchCmp") {
        flag(m_bOnTimeBatchCmp);
    } else if (k == "AllowUpEmpty") {
        // This key stores instead of reading: bit 0 of the int becomes the switch, so 3 turns it
        // on and 2 turns it off.
        m_bAllowUpEmpty = (va_arg(args, int) & 1) != 0;
    }
    va_end(args);
    return 0;
}

// ---- the task list --------------------------------------------------------------------------------

int CCloudSvc::AddTask(const std::string& paramText, int taskType) {
    // Returns 1 without a client or when the task refuses its parameters. A 0 says the task was
    // queued; how it ends is reported later through Notify.
    if (!m_pIMBClient) return 1;
    unsigned id = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        id = m_pIAppCore ? m_pIAppCore->ExecCmd(2) : 0;
    }
    // The task is prepared outside m_lock, because preparation may call the watch-list service,
    // which calls back into this one. Until it enters the map below, no answer can find it.
    auto task = std::make_unique<CCloudTask>(this, m_pIMBClient, m_pIAppCore, id);
    if (task->SetTaskInfo(paramText, taskType) != 0) {
        XLOG(XLOG_ERR, 0, "设置参数失败(Param= %s)", paramText.c_str());
        return 1;
    }
    XLOG(XLOG_NOTICE, 0, "设置参数成功(pParam= %s,Runing=%d)", paramText.c_str(), int(m_bRunning));
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_bOnTimeBatchCmp = false;
        // New ids go in at the front and RunTasks takes them from the back, so the oldest runs
        // first: 5, 6, 7 are stored as 7, 6, 5 and 5 starts. The list holds the order, the map
        // owns the tasks.
        m_lstTaskID.push_front(id);
        m_mapTask[id] = std::move(task);
    }
    RunTasksIfIdle();
    return 0;
}

// Does nothing while a request is out or while a batch is being queued. m_bQueueing keeps the
// first task from starting, and perhaps ending, before the rest of its batch and the batch's last
// title are in place.
void CCloudSvc::RunTasksIfIdle() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_bRunning && !m_bQueueing) RunTasks();
}

// Opens the way for the next DownAllData, UpAllData or timer walk, which are held back while the
// flag is false. The error text is cleared so that it is not reported with a later batch.
void CCloudSvc::CompleteBatch() {
    m_bOnTimeBatchCmp = true;
    m_strLastError.clear();
}

// Starts waiting tasks until one has a request out, which Run reports with 0. That task then keeps
// the slot and its answer continues the queue. A task that fails to start is retired and the next
// one is tried in the same call.
void CCloudSvc::RunTasks() {
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    if (m_lstTaskID.empty()) {
        m_bRunning = false;
        CompleteBatch();
        return;
    }
    while (!m_lstTaskID.empty()) {
        const unsigned id = m_lstTaskID.back();
        m_lstTaskID.pop_back();
        const auto found = m_mapTask.find(id);
        if (found == m_mapTask.end()) {
            m_bRunning = false;
            XLOG(XLOG_WARN, 0, "任务数据异常(list=%d,map=%d)", int(m_lstTaskID.size()), int(m_mapTask.size()));
            continue;
        }
        m_bRunning = true;
        CCloudTask* task = found->second.get();
        XLOG(XLOG_NOTICE, 0, "开始执行任务(%s)(list=%d,map=%d)", task->Title().c_str(), int(m_lstTaskID.size()),
             int(m_mapTask.size()));
        if (task->Run() == 0) {
            // Remembers whose request is out, so FinishTask can tell the end of this task from the
            // end of another.
            m_nHolder = id;
            return;
        }
        XLOG(XLOG_WARN, 0, "开始执行任务执行失败(%s)(list=%d,map=%d)", task->Title().c_str(), int(m_lstTaskID.size()),
             int(m_mapTask.size()));
        // Moved before the erase: the map entry owns the task, and erasing it first would destroy
        // the object.
        m_ended.push_back(std::move(found->second));
        m_mapTask.erase(found);
        if (m_lstTaskID.empty()) {
            m_bRunning = false;
            CompleteBatch();
            XLOG(XLOG_WARN, 0, "本批次任务执行完成(list=%d,map=%d,OnTimeBatchCmp=%d)", int(m_lstTaskID.size()),
                 int(m_mapTask.size()), int(m_bOnTimeBatchCmp));
        }
    }
}

// Retires the task and tells the caller whether to call RunTasks. If task 7 ends while the request
// of task 8 is out, the result is false and m_bRunning stays set; running the queue then would put
// a second request beside that of 8. An id no longer in the map does no harm.
bool CCloudSvc::FinishTask(unsigned taskId) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_mapTask.find(taskId);
    if (found != m_mapTask.end()) {
        m_ended.push_back(std::move(found->second));
        m_mapTask.erase(found);
    }
    if (m_lstTaskID.empty()) {
        CompleteBatch();
        XLOG(XLOG_NOTICE, 0, "设置批次状态(%d)", int(m_bOnTimeBatchCmp));
    }
    // Another task's request is out: its answer runs the runner.
    if (m_nHolder != 0 && m_nHolder != taskId && m_mapTask.count(m_nHolder)) return false;
    m_nHolder = 0;
    m_bRunning = false;
    return true;
}

int CCloudSvc::OnJobAnswer(ISession* session, EventRecord* event) {
    DropEndedTasks();
    if (event && event->job && event->type == kPushEvent) {
        uint32_t pushType = 0;
        const uint8_t* body = nullptr;
        uint32_t length = 0;
        event->job->Get("PushType", &pushType);
        event->job->Get("PushBody", &body, &length);
        // A 4 from HandlePush means the push was a cloud update and has been dealt with, so it
        // ends here. Other push types go on to the base class.
        if (pushType == kCloudPush && HandlePush(reinterpret_cast<const char*>(body), length) == 4) return 1;
    } else if (event && event->type == kConnectionLost) {
        // After a lost connection the login download may run again; while this flag is set,
        // DownAllData refuses a call with force 0.
        m_bLoginSyncStarted = false;
    }
    return CDataServiceBase::OnJobAnswer(session, event);
}

void CCloudSvc::OnJobSuccess(qor::taapi::IJob*, const char* className, const char* funcName, const BYTE* body,
                             int length, intptr_t value) {
    // The value attached to the request is the task's id, and it is what leads the answer back to
    // its task.
    OnTaskAnswer(unsigned(value), Text(className), Text(funcName), body, length, 0, "");
}

bool CCloudSvc::OnJobFail(qor::taapi::IJob*, const char* className, const char* funcName, uint32_t errType,
                          const char* errText, intptr_t value) {
    XLOG(XLOG_WARN, 0, "Func=%s;ErrorInfo=%s", Text(funcName).c_str(), Text(errText).c_str());
    OnTaskAnswer(unsigned(value), Text(className), Text(funcName), nullptr, 0, errType, Text(errText));
    return true;
}

int CCloudSvc::OnSessionLoginSuccess(ISession*) {
    // Gives tasks that were queued while the runner stood idle a start once the login is through.
    RunTasksIfIdle();
    return 0;
}

// Finds the task by id, passes the answer to the handler for its function, and reports and retires
// the task if it has ended. The lock covers only the lookup, so handlers run without it; the
// pointer stays good because ended tasks are parked, not deleted.
void CCloudSvc::OnTaskAnswer(unsigned taskId, const std::string& className, const std::string& function,
                             const BYTE* body, int length, uint32_t errType, const std::string& errText) {
    CCloudTask* task = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        XLOG(XLOG_NOTICE, 0, "接到应答数据(dwData=%d,FuncName=%s,ClsName=%s,list=%d,map=%d)", int(taskId),
             function.c_str(), className.c_str(), int(m_lstTaskID.size()), int(m_mapTask.size()));
        const auto found = m_mapTask.find(taskId);
        if (found == m_mapTask.end()) {
            XLOG(XLOG_WARN, 0, "功能未找到(dwData=%d,FuncName=%s,ClsName=%s)", int(taskId), function.c_str(), className.c_str());
            // An answer without a task must not stall the queue: the runner's state is reset here,
            // and the RunTasks call below goes on with whatever still waits.
            CompleteBatch();
            m_bRunning = false;
        } else {
            task = found->second.get();
        }
    }
    if (!task) return RunTasks();
    XLOG(XLOG_NOTICE, 0, "接到任务应答(Title=%s,strKey=%s,Data=%s)", task->Title().c_str(), task->Key().c_str(),
         task->Params().Text().c_str());
    if (errType != 0) {
        if (function == "SHARE:clouddata") task->UploadFailed();
        Notify("{}", nullptr, "0", int(errType), errText, false);
        if (task->TaskType() == 0 && !task->Key().empty() && m_bAutoSyncPriData && m_pILocalCfgInfo) {
            const std::string path = "PriChange/Status/" + task->Key();
            const int fails = m_pILocalCfgInfo->GetInt(path.c_str(), "SyncFailTimes", 0, -1, 0) + 1;
            m_pILocalCfgInfo->SetInt(path.c_str(), "SyncFailTimes", fails, -1, 1);
            SetSyncStatus(task->Key(), 0, 1, task->Params().Str("FileName"));
            XLOG(XLOG_WARN, 0, "板块(%s)同步失败(%s)(FailTimes=%d)[Data=%s]", task->Title().c_str(), errText.c_str(), fails,
                 task->Params().Text().c_str());
        }
        if (FinishTask(taskId)) RunTasks();
        return;
    }
    if (className == "CTAJob_TFSUpLoadEx") {
        // One answer arrives for each file sent, so the task steps to its next file and sends
        // that. A nonzero result retires the task at once and skips the reports further down.
        task->NextFile();
        if (task->StartUpload() != 0) {
            if (FinishTask(taskId)) RunTasks();
            return;
        }
    } else if (function == "SHARE:clouddata") {
        task->OnCloudDataAnswer(function, body, length);
    } else if (function == "PData.SynchCloud") {
        task->OnSynchCloudAnswer(function, body, length);
    } else if (function == "SHARE:queryclouddetail") {
        task->OnQueryCloudDetailAnswer(function, body, length);
    } else if (function == "SHARE:deleteclouddata") {
        task->OnDeleteCloudDataAnswer(body, length);
    }
    XLOG(XLOG_NOTICE, 0, "任务(%s)完成(Title=%s,m_strUpAllLastTitle=%s)", function.c_str(), task->Title().c_str(),
         m_strUpAllLastTitle.get().c_str());
    bool batchEnded = false;
    if (task->Ended()) {
        // The title is the queueing thread's too (DownAllData, UpAllData): read and cleared as one.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const std::string last = m_strUpAllLastTitle;
        // Tasks run in the order they were queued, so the batch is over when the task with the
        // last queued title ends. With groups A and B queued, the title is B and the end of A
        // reports nothing. An empty title stands for no batch.
        batchEnded = !last.empty() && last == task->Params().Str("Title");
        if (batchEnded) m_strUpAllLastTitle.clear();
    }
    if (batchEnded) {
        if (const std::string error = m_strLastError; !error.empty()) Notify("{}", "UpAllData", error, -1, "", false);
        else Notify("{}", "UpAllData", Gbk("板块同步完成"), 0, "", false);
        // With automatic sync off there is no timer walk to lower this flag, so the end of the
        // batch does it. With it on, OnTimer decides from the stored marks.
        if (!m_bAutoSyncPriData) m_bLocalChange = false;
    }
    // A task that sent another request (the next file, the upload after its merge) holds the queue.
    if (!task->Ended()) return;
    const int code = task->Message().empty() ? 0 : -1;
    const std::string text = task->Message().empty() ? task->GetSuccessTip(-1) : task->Message();
    const std::string content = "{\"DataID\":" + JsonQuoted(task->DataID()) + ",\"DataType\":" +
                                std::to_string(task->DataType()) + ",\"Title\":" + JsonQuoted(task->Title()) +
                                ",\"TaskType\":" + std::to_string(task->TaskType()) + "}";
    // Sent before the task is retired, so listeners hear of this task before the next one starts.
    // An empty message means success and code 0, otherwise the code is -1.
    Notify(content, nullptr, "0", code, text, false);
    XLOG(XLOG_NOTICE, 0, "任务(%s)完成(map=%d)", task->Title().c_str(), int(TaskCount()));
    if (FinishTask(taskId)) RunTasks();
}

// ---- pushes, downloads, first sync ----------------------------------------------------------------

int CCloudSvc::HandlePush(const char* text, size_t length) {
    // The length is passed along because a push body is not relied on to end with a zero. Text
    // that is no JSON object returns 0; otherwise the result is the push's type, where 4 marks a
    // cloud update.
    CloudJson push = CloudJson::Parse(text ? std::string(text, length) : std::string());
    if (push.Type() != JT_OBJECT) return 0;
    const int type = push.Int("type");
    if (type != 4) return type;
    // With automatic sync off the update is dropped, yet 4 is still returned so that OnJobAnswer
    // treats it as handled.
    if (!m_bAutoSyncPriData) return 4;
    XLOG(XLOG_NOTICE, 0, "接收到云更新推数据(%s)", push.Text().c_str());
    CloudJson content = push.Member("content");
    const int dataType = content.Int("DataType");
    std::string title = content.Str("Title");
    std::string key;
    if (dataType == 1) {
        std::string group = content.Str("GroupName");
        // A watch-list push without a group name means the main list, so its title and key are
        // formed from "vad".
        if (group.empty()) group = "vad";
        title = group;
        key = MakeCloudDataKey(group, 1);
    } else {
        key = MakeCloudDataKey(title, dataType);
    }
    if (content.Int("DeleteFlag") == 1) {
        if (dataType == 3) {
            // Both stamps are set before the files go, so DeletedByPush already answers true while
            // they are removed. The first also makes a further push for the same group be ignored
            // for two seconds.
            Stamp(m_mapSyncDataKey, key);
            Stamp(m_mapPushDeleted, key);
            RemoveStatusEntry(key);
            // Exact names only: a pushed title is never a pattern.
            for (const std::string& form : {title, UpperAscii(title), LowerAscii(title)}) {
                const std::string path = SafeFolderFile(DataFolder(), form + ".blk");
                if (!path.empty()) DeleteFile(path.c_str());
            }
        } else if (dataType == 0) {
            content.Set("nSet", "0");
            // The number after the last underscore is split off for the app: "MY_MA_2" becomes
            // Title "MY_MA" with nSet "2". A title without an underscore stays whole with nSet
            // "0".
            const size_t bar = title.rfind('_');
            if (bar != std::string::npos) {
                content.Set("nSet", title.substr(bar + 1));
                content.Set("Title", title.substr(0, bar));
            }
        }
        PostAppMessage(100, content.Text());
        return 4;
    }
    // An age of 0 or 1 second counts as the echo of this device's own upload or of a deletion just
    // handled; from 2 seconds on the push is acted on.
    if (std::time(nullptr) - StampOf(m_mapSyncDataKey, key) < 2) {
        XLOG(XLOG_WARN, 0, "推送信号为当前正在上传的数据,忽略数据(Key=%s)", key.c_str());
        return 4;
    }
    if ((dataType == 1 || dataType == 2 || dataType == 3) && m_bUseIncrementalSync) {
        // With incremental sync, lists and groups are queued as ordinary sync tasks. Without it,
        // the main list goes to the watch-list service and the rest is queued with the pushed
        // content as its parameters.
        const bool list = EqualsNoCase(title, "blocknew.cfg");
        AddTask(GroupTaskText(dataType, title, list ? "blocknew.cfg" : title + ".blk", GetGroupFullName(title), true, false,
                              false, true),
                0);
    } else if (dataType == 1) {
        if (WatchList() && m_pIMBClient) RunWatchListSync(false, 0, 0, 0);
    } else {
        AddTask(content.Text(), 1);
    }
    return 4;
}

// Builds the parameters that AddTask takes. The group list without flags gives
// {"DataType":2,"FileName":"blocknew.cfg","Title":"blocknew.cfg","TaskType":0,"FroceUpAll":0,"UseIncrementalSync":true}.
// JsonQuoted wraps the names, so quotes in a group name cannot break the text.
std::string CCloudSvc::GroupTaskText(int dataType, const std::string& title, const std::string& fileName,
                                     const std::string& explain, bool withExplain, bool forceUpAll, bool callUpAll,
                                     bool incremental) {
    std::string text = "{\"DataType\":" + std::to_string(dataType) + ",\"FileName\":" + JsonQuoted(fileName) +
                       ",\"Title\":" + JsonQuoted(title) + ",\"TaskType\":0";
    if (withExplain) text += ",\"Explain\":" + JsonQuoted(explain);
    // An unforced task carries false when it belongs to an UpAllData batch and the number 0
    // otherwise; a forced one carries true in both cases.
    text += std::string(",\"FroceUpAll\":") + (forceUpAll ? "true" : (callUpAll ? "false" : "0"));
    if (callUpAll) text += ",\"CallUpAllData\":1";
    text += std::string(",\"UseIncrementalSync\":") + (incremental ? "true" : "false") + "}";
    return text;
}

// Hands the run to the watch-list service instead of this queue. The client, user and mode are set
// first, because Start is what begins the run. Without that service nothing happens.
void CCloudSvc::RunWatchListSync(bool autoSync, int groupChange, int forceUp, int mergeDown) {
    CSelfStockDS* vad = WatchList();
    if (!vad) return;
    vad->SetValue("SetCurClient", m_pIMBClient);
    if (autoSync) vad->SetValue("AutoSyncPriData", m_bAutoSyncPriData ? 1 : 0);
    vad->SetValue("GroupName", "vad", groupChange);
    const std::string user = UserText();
    if (autoSync) {
        vad->SetValue("FroceUp", forceUp);
        vad->SetValue("MergeDown", mergeDown);
        vad->SetValue("UserID", user.c_str());
    } else {
        vad->SetValue("UserID", user.c_str());
        vad->SetValue("FroceUp", forceUp);
        vad->SetValue("MergeDown", mergeDown);
    }
    vad->Start(m_dwCallerValue, "");
}

int CCloudSvc::DownAllData(bool downVad, int force, const char* dataTypes) {
    XLOG(XLOG_NOTICE, 0, "DownAllData(DownVAD=%d,bFroceDownAll=%d,pszDataTypes=%s)", int(downVad), force,
         dataTypes ? dataTypes : "");
    if (!m_pIMBClient || m_bAnonymous) return 1;
    {
        // The runner's state is the engine thread's too (RunTasks, FinishTask): reset and read under
        // its lock.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_bRunning = false;
        if (!m_bOnTimeBatchCmp) {
            XLOG(XLOG_WARN, 0, "上次同步未完成,禁止重复同步!");
            return 1;
        }
    }
    // With force 0 this is the login download, wanted once per connection. The flag is lowered
    // when the connection is lost or when OnTimer retries.
    if (force == 0 && m_bLoginSyncStarted) return 1;
    // Queues a single download task that covers everything asked for. m_bLoginSyncCmp goes false
    // with it, which keeps OnTimer from sending local changes until the first sync counts as
    // complete. The last title is cleared so that no task's end is taken for the end of an upload
    // batch.
    auto queueDownload = [&](bool vadToo, const char* types) {
        m_bLoginSyncStarted = true;
        std::string text = "{\"TaskType\":2";
        if (force != 0) text += ",\"FroceDownAll\":" + std::to_string(force);
        if (types && *types) text += ",\"DataTypes\":" + JsonQuoted(types);
        text += ",\"Title\":\"XXXXDownAllDataXXXXX\",\"DataType\":7,\"DownVAD\":" + std::string(vadToo ? "true" : "false") + "}";
        m_bLoginSyncCmp = false;
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_strUpAllLastTitle.clear();
        }
        AddTask(text, 2);
    };
    // Here force picks the way: with incremental sync and the main list included, 1 and 3 go
    // through UpAllData, with 3 forcing it, and 0 queues the merge batch below. A force of 2 or
    // above 3 takes the plain download.
    if (!m_bUseIncrementalSync || force == 2 || force > 3 || !downVad) {
        queueDownload(downVad, dataTypes);
        return 0;
    }
    if (force == 3 || force == 1) {
        if (UpAllData(true, force == 3) != 0) return 1;
    } else {
        // Holds the runner until the batch is complete. The group list goes first, then the main
        // list, then a group left waiting by SetRunFirstSync; with "ABC" waiting, the batch ends
        // with title "ABC" instead of "vad".
        m_bQueueing = true;
        AddTask(GroupTaskText(2, "blocknew.cfg", "blocknew.cfg", "", false, false, false, m_bUseIncrementalSync), 0);
        {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_strUpAllLastTitle = "vad";
        }
        AddTask(GroupTaskText(1, "vad", "vad.blk", Gbk("自选股"), true, false, false, m_bUseIncrementalSync), 0);
        if (const std::string name = m_strPendingFirstSync.take(); !name.empty()) {
            XLOG(XLOG_NOTICE, 0, "DownAllData 同步BeforGroup=%s", name.c_str());
            {
                std::lock_guard<std::recursive_mutex> guard(m_lock);
                m_strUpAllLastTitle = name;
            }
            AddTask(GroupTaskText(3, name, name + ".blk", GetGroupFullName(name), true, false, false, m_bUseIncrementalSync), 0);
        }
        // Must be lowered before the next call, which starts nothing while the flag is set.
        m_bQueueing = false;
        RunTasksIfIdle();
    }
    m_bLoginSyncCmp = true;
    if (force == 0) queueDownload(false, "0,");
    return 0;
}

int CCloudSvc::FirstLoginSync(bool flag) {
    XLOG(XLOG_NOTICE, 0, "FirstLoginSync (bFroceDownAll=%d)", int(flag));
    if (!m_pIMBClient || m_bAnonymous || !m_bUseIncrementalSync || !flag) return 1;
    if (UpAllData(true, false) != 0) return 1;
    // Set only after UpAllData accepted the batch, so a refused attempt leaves the login sync open
    // for another try.
    m_bLoginSyncStarted = true;
    return 0;
}

int CCloudSvc::Start(intptr_t callerValue, const char* mode) {
    DropEndedTasks();
    m_dwCallerValue = callerValue;
    // In this mode the call just stores the caller's value and frees ended tasks; nothing is
    // started.
    if (mode && std::strcmp(mode, "DirectRet") == 0) return 0;
    if (!m_bLoginSyncStarted && m_bAutoSyncPriData && !m_bUseIncrementalSync) DownAllData(true, 0, nullptr);
    RunTasksIfIdle();
    return 0;
}

// Queues a group's first sync once in the life of this service. The fixed names are refused with
// 1, and a group already noted gives 0 without a new task.
int CCloudSvc::SetRunFirstSync(const std::string& name) {
    for (const char* fixed : {"hqggzjll", "vad", "JY_WDCC", "zjll"})
        if (EqualsNoCase(name, fixed)) return 1;
    if (m_bAnonymous || !m_pIMBClient) {
        // Without a usable client the name is kept for DownAllData, which queues it with its merge
        // batch. One name is held, so a later call replaces an earlier one.
        m_strPendingFirstSync = name;
        return 1;
    }
    if (name.empty()) return 1;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_mapFirstSync.count(name)) return 0;
        // Noted under the same lock as the check above and before the task is queued, so two calls
        // at once cannot both queue the group.
        m_mapFirstSync[name] = 1;
        m_strPendingFirstSync.clear();
    }
    return AddTask(GroupTaskText(3, name, name + ".blk", GetGroupFullName(name), true, false, false, m_bUseIncrementalSync), 0);
}

// ---- automatic sync -------------------------------------------------------------------------------

void CCloudSvc::OnTimer(unsigned timerId) {
    if (timerId != m_nTimerID || !m_pIMBClient || m_bAnonymous) return;
    ISession* session = m_pIMBClient->GetSession();
    if (!session || !session->IsConnected() || !session->IsLoggedIn()) return;
    DropEndedTasks();
    if (!m_bLoginSyncCmp) {
        if (m_nFirstSyncFailTimes < 4 && !m_bUseIncrementalSync) {
            XLOG(XLOG_WARN, 0, "初始同步失败,重试(Times = %d)", m_nFirstSyncFailTimes.load());
            // Without this, DownAllData with force 0 would refuse at once, since the first attempt
            // left the flag set.
            m_bLoginSyncStarted = false;
            DownAllData(true, 0, nullptr);
        }
        // At a count of 3 the block above has just queued one more download. The first sync is
        // then treated as complete, so the next tick can go on to local changes.
        if (m_nFirstSyncFailTimes == 3) {
            XLOG(XLOG_WARN, 0, "如果重试3次还未完成,则放弃初次同步(Times = %d)", m_nFirstSyncFailTimes.load());
            m_bLoginSyncStarted = true;
            m_bLoginSyncCmp = true;
        }
        return;
    }
    if (!m_bLocalChange || !m_bOnTimeBatchCmp || !m_pILocalCfgInfo) return;
    // The walk works on one parsed copy of the marks. Tasks added below may change the stored
    // ones, and such changes are seen on a later tick.
    CloudJson root = CloudJson::Parse(m_pILocalCfgInfo->ToText());
    CloudJson status = root.Member("PriChange").Member("Status");
    // SetSyncStatus writes LastChangeTime from the same source, so the age worked out below
    // compares like with like even if the device's clock is wrong.
    const time_t now = GetServerTime();
    int counted = 0;
    bool anyChanged = false, added = false;
    // The group list goes before the groups, as in an upload batch: a group's item that reached the
    // cloud ahead of a list naming it looks, to every other home, like a deleted group's leftover.
    std::vector<CloudJson> entries;
    JSONPOS pos = status.Type() == JT_OBJECT ? JsonVariantGetFirstPosition(status.get()) : 0;
    for (int i = 0; i < status.Count(); ++i) {
        CloudJson entry(JsonVariantGetNext(status.get(), pos));
        if (entry.ok()) entries.push_back(std::move(entry));
    }
    // Moves keys ending in "_2" to the front and leaves the rest in order: A_3, blocknew.cfg_2,
    // vad_1 becomes blocknew.cfg_2, A_3, vad_1.
    std::stable_partition(entries.begin(), entries.end(), [](const CloudJson& entry) {
        const char* name = JsonVariantGetName(entry.get());
        return name && std::string_view(name).ends_with("_2");
    });
    for (const CloudJson& entry : entries) {
        if (counted >= kTimerWalkLimit) break;
        const char* name = JsonVariantGetName(entry.get());
        const std::string key = name ? name : "";
        // The title below is cut at size() - 2, which would wrap round to a huge number for a
        // shorter key.
        if (key.size() < 2) continue;
        // The key ends in an underscore and a one-digit type: "ABC_3" gives type 3 and title
        // "ABC".
        const int dataType = key.back() - '0';
        const std::string title = key.substr(0, key.size() - 2);
        const int change = entry.Int("Change"), sync = entry.Int("Sync"), fails = entry.Int("SyncFailTimes"),
                  deleting = entry.Int("DelFlag");
        XLOG(XLOG_INFO, 0, "定时器后同步数据(Title=%s;Change= %d; Sync=%d;SyncFailTimes=%d;DelFlag=%d)", title.c_str(),
             change, sync, fails, deleting);
        // Also counts entries held back below, for being too fresh or having failed too often.
        // They keep m_bLocalChange up, so the next tick looks at them again.
        if (change == 1 && sync == 0) anyChanged = true;
        const long long changedAt = std::atoll(entry.Str("LastChangeTime").c_str());
        // A change must be older than m_nChangeAge, so a series of quick edits is not sent
        // halfway. With 2 and a change at 100, it waits at 102 and goes at 103. Three failures, or
        // a pending deletion, keep it from being uploaded.
        if (change == 1 && sync == 0 && fails < 3 && deleting == 0 && now - changedAt > long(m_nChangeAge)) {
            const std::string file = entry.Str("file"), dataId = entry.Str("DataID");
            if (dataType == 0) {
                std::string text;
                const std::string path = SafeFolderFile(m_pIAppCore ? m_pIAppCore->GetTmpPath() : "", file);
                // If the file is missing, unreadable or empty, no task is made and the entry's
                // mark stays as it is.
                if (!path.empty() && LoadFileToBuffer(path.c_str(), text) && !text.empty()) {
                    CloudJson task = CloudJson::Object();
                    task.SetJson("Content", CloudJson::Parse(text));
                    task.Set("DataType", "0");
                    task.Set("FileName", file);
                    task.Set("DataID", dataId);
                    task.Set("Title", title);
                    AddTask(task.Text(), 0);
                    XLOG(XLOG_NOTICE, 0, "重新上传指标[%s]任务", title.c_str());
                    ++counted;
                    added = true;
                }
            } else if (dataType == 1) {
                if (!m_bUseIncrementalSync) {
                    XLOG(XLOG_NOTICE, 0, "自动同步添加自选股同步任务");
                    // The watch-list service does this run itself, so no task enters the queue and
                    // neither counter is touched.
                    RunWatchListSync(true, 1, 1, 0);
                } else {
                    AddTask(GroupTaskText(1, "vad", "vad.blk", Gbk("自选股"), true, false, false, true), 0);
                    added = true;
                }
            } else if (dataType == 2 || dataType == 4 || dataType == 5 || (dataType == 3 && IsGroupKnown(title, true))) {
                // A group gets here only if the freshly reloaded group list names it; the mark of
                // an unlisted group is passed over.
                XLOG(XLOG_NOTICE, 0, "自动同步添加[%s]任务", title.c_str());
                const std::string text = "{\"DataType\":" + JsonQuoted(std::to_string(dataType)) + ",\"FileName\":" +
                                         JsonQuoted(file) + ",\"DataID\":" + JsonQuoted(dataId) + ",\"Title\":" +
                                         JsonQuoted(title) + ",\"FroceUpAll\":0,\"TaskType\":0,\"UseIncrementalSync\":" +
                                         (m_bUseIncrementalSync ? "true" : "false") + "}";
                AddTask(text, 0);
                ++counted;
                added = true;
            }
        } else if (deleting != 0) {
            // The entry still has its deletion flag set, so the deletion is queued again, with the
            // stored DataID to name the cloud item.
            const std::string text = "{\"DataType\":" + JsonQuoted(std::to_string(dataType)) + ",\"FileName\":" +
                                     JsonQuoted(entry.Str("file")) + ",\"DataID\":" + JsonQuoted(entry.Str("DataID")) +
                                     ",\"Title\":" + JsonQuoted(title) + "}";
            AddTask(text, 3);
            XLOG(XLOG_WARN, 0, "重新执行删除[%s]任务", title.c_str());
            added = true;
        }
    }
    if (!anyChanged) {
        // Spares later ticks from parsing the marks. SetSyncStatus raises the flag again at the
        // next edit.
        m_bLocalChange = false;
        XLOG(XLOG_NOTICE, 0, "判定修改数据已经开始同步(m_bLocalChange =%d)", int(m_bLocalChange));
    }
    if (added) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // AddTask may already have run and retired tasks that failed to start. With the map empty
        // no answer will come to complete the batch, so marking it open would block later walks.
        if (!m_mapTask.empty()) {
            m_bOnTimeBatchCmp = false;
            XLOG(XLOG_NOTICE, 0, "设置批次同步标志(OnTimeBatchCmp=%d,list=%d,map=%d)", int(m_bOnTimeBatchCmp),
                 int(m_lstTaskID.size()), int(m_mapTask.size()));
        }
    }
}

}  // namespace qor::mobile
