// The cloud items' sync marks in "datacache.json", the removal of an entry, the time the marks use,
// and the upload of every watch-list file at once.
#include <cstdio>
#include <cstring>

#include "SessionManager/Cloud/CCloudSvc.h"
#include "SessionManager/Cloud/CCloudTask.h"
#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/CloudKeys.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "clib/XLog.h"

namespace qor::mobile {

time_t CCloudSvc::GetServerTime() {
    ISession* session = m_pIMBClient ? m_pIMBClient->GetSession() : nullptr;
    if (!session) {
        XLOG(XLOG_WARN, 0, "获取服务器时间失败");
        return std::time(nullptr);
    }
    char now[32] = {};
    session->GetOpt("ServerNow", now, int(sizeof now));
    const long value = std::atol(now);
    // A session that has not learnt the server's time yet answers nothing: the local clock stands in.
    return value > 0 ? time_t(value) : std::time(nullptr);
}

void CCloudSvc::SetSyncStatus(const std::string& name, int change, int sync, const std::string& file) {
    const std::string key = MakeCloudDataKey(name, -1);
    const std::string path = "PriChange/Status/" + key;
    const time_t downloaded = StampOf(m_mapDownTime, key);
    // What the service itself just wrote is no change of this home's; an edit or a watch-list merge
    // of the same moments is, and dropping its mark would leave it unsent (an item could go up ahead
    // of the group list that names it, and pass for a deleted group's leftover elsewhere).
    if (change == 1 && std::time(nullptr) - downloaded <= 3 && !ChangedSinceDownload(key)) {
        XLOG(XLOG_NOTICE, 0, "刚下载完成,忽略修改消息(GroupName= %s)", name.c_str());
        return;
    }
    XLOG(XLOG_NOTICE, 0, "设置同步状态,(strKey=%s,GroupName= %s,Change=%d,Sync=%d,FileName=%s)", key.c_str(), name.c_str(),
         change, sync, file.c_str());
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (change == 0 && sync == 1 && m_mapPendingChange.count(path)) {
            XLOG(XLOG_NOTICE, 0, "设置同步状态,除去暂存标志(strKey=%s,GroupName= %s,Change=%d,Sync=%d,FileName=%s)",
                 key.c_str(), name.c_str(), change, sync, file.c_str());
            m_mapPendingChange.erase(path);
            return;
        }
    }
    if (change == 1) {
        bool running = false;
        if (EqualsNoCase(file, "vad.blk")) {
            CSelfStockDS* vad = WatchList();
            running = vad && vad->GetValue("IfSyncPending") > 0;
        } else {
            running = TaskCount() > 0;
        }
        if (running) {
            XLOG(XLOG_NOTICE, 0, "设置同步状态,同步期间状态改变,设置标志(strKey=%s,GroupName= %s,Change=%d,Sync=%d,FileName=%s)",
                 key.c_str(), name.c_str(), change, sync, file.c_str());
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_mapPendingChange[path] = 0;
        }
    }
    ILocalCfg* cfg = m_pILocalCfgInfo;
    if (!cfg) return;
    cfg->SetInt(path.c_str(), "Change", change, -1, 0);
    cfg->SetInt(path.c_str(), "Sync", sync, -1, 0);
    if (!file.empty()) cfg->SetString(path.c_str(), "file", file.c_str(), -1, 0);
    char now[32];
    std::snprintf(now, sizeof now, "%u", unsigned(GetServerTime()));
    if (change == 1) {
        cfg->SetInt("PriChange", "Sync", 0, -1, 0);
        cfg->SetInt("PriChange", "Change", 1, -1, 0);
        cfg->SetInt(path.c_str(), "ExceedMax", 0, -1, 1);
        cfg->SetString(path.c_str(), "LastChangeTime", now, -1, 0);
        cfg->SetInt(path.c_str(), "SyncFailTimes", 0, -1, 0);
        m_bLocalChange = true;
    }
    if (sync == 1) {
        cfg->SetString("PriChange", "LastSyncTime", now, -1, 0);
        char changed[32] = {};
        cfg->GetString(path.c_str(), "LastChangeTime", "", changed, sizeof changed, -1, 0);
        if (std::atoll(changed) == 0) cfg->SetString(path.c_str(), "LastChangeTime", now, -1, 0);
        cfg->SetInt(path.c_str(), "SyncFailTimes", 0, -1, 0);
    }
    cfg->FlushCfg(1);
}

void CCloudSvc::RemoveStatusEntry(const std::string& key) {
    ILocalCfg* cfg = m_pILocalCfgInfo;
    if (!cfg) return;
    XLOG(XLOG_NOTICE, 0, "删除数据(%s)相关缓存", key.c_str());
    cfg->EditText(
        [&](std::string& text) {
            CloudJson root = CloudJson::Parse(text);
            if (root.Type() != JT_OBJECT) return false;
            CloudJson status = root.Member("PriChange").Member("Status");
            CloudJson kept = CloudJson::Object();
            JSONPOS pos = status.Type() == JT_OBJECT ? JsonVariantGetFirstPosition(status.get()) : 0;
            for (int i = 0; i < status.Count(); ++i) {
                CloudJson entry(JsonVariantGetNext(status.get(), pos));
                const char* name = entry.get() ? JsonVariantGetName(entry.get()) : nullptr;
                if (name && key != name) kept.SetJson(name, entry);
            }
            CloudJson priChange = root.Member("PriChange");
            if (priChange.Type() != JT_OBJECT) return false;
            priChange.SetJson("Status", kept);
            text = root.Text();
            return true;
        },
        1);
}

bool CCloudSvc::HasStatusEntry(const std::string& key) {
    if (!m_pILocalCfgInfo) return false;
    return CloudJson::Parse(m_pILocalCfgInfo->ToText()).Member("PriChange").Member("Status").Member(key.c_str()).ok();
}

int CCloudSvc::UpAllData(bool upVad, bool forceUpAll) {
    XLOG(XLOG_NOTICE, 0, "UpAllData(UpVAD=%d,bFroceUpAll=%d)", int(upVad), int(forceUpAll));
    if (!m_pIMBClient || m_bAnonymous) return 1;
    {
        // The runner's state is the engine thread's too: read and reset under its lock.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (!m_bOnTimeBatchCmp && !forceUpAll) {
            XLOG(XLOG_WARN, 0, "上次同步未完成,禁止重复同步!");
            return 1;
        }
        m_bRunning = false;
        m_bQueueing = true;
    }
    int count = 0;
    if (upVad) {
        if (!m_bUseIncrementalSync || forceUpAll) {
            RunWatchListSync(true, 1, 1, 0);
        } else if (AddTask(GroupTaskText(1, "vad", "vad.blk", Gbk("自选股"), true, false, true, m_bUseIncrementalSync), 0) == 0) {
            ++count;
        }
    }
    m_strLastError.clear();
    std::string image;
    GroupReconciler::Settle(DataFolder() + "blocknew.cfg");
    LoadFileToBuffer((DataFolder() + "blocknew.cfg").c_str(), image);
    std::string list = GroupTaskText(2, "blocknew.cfg", "blocknew.cfg", "", false, forceUpAll, true, m_bUseIncrementalSync);
    if (AddTask(list, 0) == 0) ++count;
    // The lock guards the title only: a task's preparation asks the watch-list service, whose
    // commands report back to this service, so it runs without this service's lock.
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_strUpAllLastTitle = "blocknew.cfg";
    }
    for (size_t i = 0; i < GroupRecordCount(image); ++i) {
        const std::string code = GroupRecordCode(image, i);
        if (EqualsNoCase(code, "JY_WDCC")) continue;
        const std::string text = GroupTaskText(3, code, code + ".blk", GroupRecordName(image, i), true, forceUpAll, true,
                                               m_bUseIncrementalSync);
        if (AddTask(text, 0) == 0) {
            std::lock_guard<std::recursive_mutex> guard(m_lock);
            m_strUpAllLastTitle = code;
            ++count;
        }
    }
    m_bQueueing = false;
    if (count > 0) RunTasksIfIdle();
    if (count > 0) {
        m_strLastError.clear();
    } else if (const std::string error = m_strLastError; !error.empty()) {
        NotifyLocal("{}", "UpAllData", error.c_str(), -1, "", false);
    } else {
        NotifyLocal("{}", "UpAllData", Gbk("板块同步完成").c_str(), 0, "", false);
    }
    return 0;
}

}  // namespace qor::mobile
