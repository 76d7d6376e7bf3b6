// The watch-list service's own sync run: the task list, the version queries, the answers and the
// end of a run.
#include <algorithm>
#include <cstring>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CZXGSyncTask.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "clib/XLog.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {
namespace {

constexpr size_t kSyncQueryRoom = 1024;

}  // namespace

int CSelfStockDS::Start(intptr_t callerValue, const char* text) {
    std::lock_guard<std::recursive_mutex> run(m_runLock);
    m_nJobData = int(callerValue);
    (void)text;
    m_finished.clear();
    if (!m_arSyncTask.empty()) return -1;
    const std::string folder = UserFolder();
    AddSyncTask(0, folder, "vad.blk", "vad");
    std::string image;
    if (m_bSyncPri) GroupReconciler::Settle(folder + "blocknew.cfg");
    if (m_bSyncPri && LoadFileToBuffer((folder + "blocknew.cfg").c_str(), image)) {
        AddSyncTask(1, folder, "blocknew.cfg", "blocknew.cfg");
        for (size_t i = 0; i < GroupRecordCount(image); ++i) {
            const std::string code = GroupRecordCode(image, i);
            AddSyncTask(0, folder, code + ".blk", code);
            m_bHasGroups = true;
        }
    }
    if (m_bSyncPri) {
        if (m_strPriPath.empty()) m_strPriPath = folder;
        AddSyncTask(2, m_strPriPath, "PriGS.dat", "PriGS.dat");
        AddSyncTask(2, m_strPriPath, "PriCS.dat", "PriCS.dat");
    }
    m_nCurPost = 0;
    if (m_bQueryVer) SendQueryVer(false);
    else RunCurrent();
    return 0;
}

void CSelfStockDS::AddSyncTask(int type, const std::string& folder, const std::string& fileName, const std::string& group) {
    XLOG(XLOG_NOTICE, 0, "添加同步任务(FileName=%s,GroupName=%s)", fileName.c_str(), group.c_str());
    // A group code from outside that cannot be a file name of the folder gets no task.
    if (SafeFolderFile(folder, fileName).empty()) {
        XLOG(XLOG_WARN, 0, "同步任务文件名不合法(FileName=%s)", fileName.c_str());
        return;
    }
    bool change = false;
    if ((m_bAutoSync || m_bLocalChanged) && m_pILocalCfgInfo)
        change = m_pILocalCfgInfo->GetInt(("PriChange/Status/" + GetSyncKey(group)).c_str(), "Change", 0, -1, 0) != 0;
    if (m_mapTask.count(group)) return;
    auto task = std::make_unique<CZXGSyncTask>(this, m_pISession, type, folder, fileName, group, m_bForceUp, change,
                                               m_nMergeDown);
    m_mapTask[group] = task.get();
    m_nSyncPending = m_mapTask.size();
    m_arSyncTask.push_back(std::move(task));
}

void CSelfStockDS::SendQueryVer(bool personalized) {
    const char* function = personalized ? "VAD:QueryPersonalizedVer" : "VAD:QueryVer";
    if (!m_pIAppCore || !m_pISession || !m_pIAppCore->FindMBClientBySession(m_pISession)) {
        NotifyLocal("{}", nullptr, "0", -1, Gbk("自选股服务异常,请退出重试").c_str(), false);
        // Without a client nothing answers; the run ends so that a later Start can begin again.
        EndRun(0, "", false);
        return;
    }
    IxRequest request(function, kSyncQueryRoom);
    request.Set("QORID", GetUserID());
    if (!personalized) request.Set("GroupName", "vad");
    if (!m_strAppendParam.empty()) request.Set("AppendParam", m_strAppendParam);
    char version[64] = {};
    if (m_pILocalCfgInfo) m_pILocalCfgInfo->GetString("PriChange/Status/vad_1", "serverver", "", version, sizeof version, -1, 0);
    request.Set("Version", version);
    const std::string text = request.Finish();
    qor::taapi::IJob* job = m_pISession->CreateJob("CTAJob_InetTQL", 5, nullptr);
    if (!job || text.empty()) {
        if (job) job->Release();
        EndRun(0, "", false);
        return;
    }
    job->Set("Name", function);
    job->Set("Body", text.data(), int(text.size()));
    const int sent = SendJob(job, 0);
    job->Release();
    if (sent != 0) OnQueryVerAnswer(function, nullptr, 0);
}

void CSelfStockDS::OnQueryVerAnswer(const std::string& function, const BYTE* answer, int length) {
    IxAnswer set;
    if (length > 0 && set.Load(function.c_str(), answer, size_t(length)) && set.ReturnNo() == 0) {
        for (int row = 1; row <= set.Rows(); ++row) {
            std::string group = set.Field(row, "GroupName", 32);
            if (group.empty() && m_nCurPost < m_arSyncTask.size()) group = m_arSyncTask[m_nCurPost]->Group();
            const std::string version = set.Field(row, "Version", 128);
            std::string updated = set.Field(row, "UpdateTime", 64);
            const std::string written = updated;  // by the store's clock, whatever the remark says
            const std::string remark = set.Field(row, "Remark", 512);
            JsonVariantPtr root = remark.empty() ? nullptr : JsonVariantParse(remark.c_str(), 936, 936);
            JsonVariantPtr changed = root ? JsonVariantGetMember(root, "LastChangeTime", 0) : nullptr;
            if (changed && JsonVariantGetType(changed) != JT_NULL) updated = JsonVariantAsStr(changed, 1);
            // Groups travel through this store only with private sync on; else the cloud store
            // alone keeps them, and this store's copy of a group may be one deleted long since.
            const bool queued = m_mapTask.count(group) > 0;
            const bool taskMerges = queued || (function == "VAD:QueryVer" ? m_bSyncPri.load() : group == "blocknew.cfg");
            if (m_pILocalCfgInfo) {
                const std::string path = "PriChange/Status/" + GetSyncKey(group);
                m_pILocalCfgInfo->SetInt(path.c_str(), "Zip", m_bZip ? 1 : 0, -1, 0);
                m_pILocalCfgInfo->SetString(path.c_str(), "CurServerVer", version.c_str(), -1, 0);
                // The date of the copy this home merged last: the cloud road weighs the lines that
                // copy brought against it, so a copy no task merges must not move it on.
                if (taskMerges)
                    m_pILocalCfgInfo->SetString(path.c_str(), GroupReconciler::kWatchListCopyTime, written.c_str(), -1, 0);
                m_pILocalCfgInfo->SetString(path.c_str(), "CurSvcUpdateTime", updated.c_str(), -1, 1);
            }
            if (queued || !taskMerges) continue;
            if (function == "VAD:QueryVer") {
                AddSyncTask(0, UserFolder(), group + ".blk", group);
            } else {
                AddSyncTask(1, UserFolder(), "blocknew.cfg", "blocknew.cfg");
                RunListBeforeItsGroups();
            }
        }
    }
    if (function == "VAD:QueryVer" && (m_bHasGroups || m_bSyncPri) && m_arSyncTask.size() > 1) {
        SendQueryVer(true);
        return;
    }
    if (!m_arSyncTask.empty()) RunCurrent();
}

void CSelfStockDS::RunListBeforeItsGroups() {
    // A home without a list of its own queues the store's list only from the second version query,
    // behind the groups' files the first one listed; run last, it would bring groups whose tasks had
    // already ended as groups this home does not hold, so their lines would wait for another run.
    // Meanwhile the cloud road would send such a group up without them, dated after the store's
    // copy, which a third home then takes for stale and overwrites (the maker's stocks lost). A home
    // with a list runs it first already.
    if (m_arSyncTask.empty() || m_arSyncTask.back()->Type() != CZXGSyncTask::kGroupList) return;
    auto first = m_arSyncTask.begin() + std::ptrdiff_t(std::min(m_nCurPost + 1, m_arSyncTask.size()));
    first = std::find_if(first, m_arSyncTask.end() - 1, [](const std::unique_ptr<CZXGSyncTask>& task) {
        return task->Type() == CZXGSyncTask::kLineFile && !EqualsNoCase(task->Group(), "vad");
    });
    std::rotate(first, m_arSyncTask.end() - 1, m_arSyncTask.end());
}

void CSelfStockDS::RunCurrent() {
    if (m_nCurPost < m_arSyncTask.size()) m_arSyncTask[m_nCurPost]->Run();
}

void CSelfStockDS::OnJobSuccess(qor::taapi::IJob*, const char* className, const char* funcName, const BYTE* body,
                                int length, intptr_t) {
    std::lock_guard<std::recursive_mutex> run(m_runLock);
    m_finished.clear();
    const std::string function = funcName ? funcName : "";
    if (function == "VAD:QueryVer" || function == "VAD:QueryPersonalizedVer") return OnQueryVerAnswer(function, body, length);
    if (m_nCurPost < m_arSyncTask.size())
        m_arSyncTask[m_nCurPost]->OnAnswer(className ? className : "", function, body, length);
}

bool CSelfStockDS::OnJobFail(qor::taapi::IJob*, const char*, const char* funcName, uint32_t, const char*, intptr_t) {
    std::lock_guard<std::recursive_mutex> run(m_runLock);
    m_finished.clear();
    const std::string function = funcName ? funcName : "";
    if (function == "VAD:QueryVer" || function == "VAD:QueryPersonalizedVer") {
        OnQueryVerAnswer(function, nullptr, 0);
        return true;
    }
    if ((function == "VAD:UpSelfStock" || function == "VAD:UpPersonalized") && m_nCurPost < m_arSyncTask.size())
        m_arSyncTask[m_nCurPost]->UploadFailed();
    for (const auto& task : m_arSyncTask) {
        if (!m_pILocalCfgInfo) break;
        const int fails = m_pILocalCfgInfo->GetInt(task->StatusPath().c_str(), "SyncFailTimes", 0, -1, 0);
        m_pILocalCfgInfo->SetInt(task->StatusPath().c_str(), "SyncFailTimes", fails + 1, -1, 1);
    }
    EndRun(0, "", false);
    return false;
}

void CSelfStockDS::OnTaskDone(CZXGSyncTask* task, int code, const std::string& text) {
    const bool current = m_nCurPost < m_arSyncTask.size() && m_arSyncTask[m_nCurPost].get() == task;
    if (!current) XLOG(XLOG_ERR, 0, "%s %s", "pTask == m_arSyncTask[m_nCurPost]", "Must be True");
    const std::string name = task ? task->FileName() : "";
    XLOG(XLOG_NOTICE, 0, "同步任务(FileName=%s,Code=%d,Msg=%s)完成", name.c_str(), code, text.c_str());
    if (code != 0) XLOG(XLOG_WARN, 0, "同步任务(FileName=%s,Code=%d,Msg=%s)失败", name.c_str(), code, text.c_str());
    ++m_nCurPost;
    if (m_nCurPost < m_arSyncTask.size()) return RunCurrent();
    const bool single = m_arSyncTask.size() == 1;
    EndRun(single ? code : 0, single ? text : Gbk("数据同步完成"), true);
}

void CSelfStockDS::EndRun(int code, const std::string& text, bool notify) {
    // Tasks may still be on the call stack: they are deleted at the service's next entry.
    for (auto& task : m_arSyncTask) m_finished.push_back(std::move(task));
    m_arSyncTask.clear();
    m_mapTask.clear();
    m_nSyncPending = 0;
    m_nCurPost = 0;
    m_bMerged = false;
    if (notify) NotifyLocal("{}", nullptr, "0", code, text.c_str(), false);
}

void CSelfStockDS::OnTimer(unsigned timerId) {
    if (timerId != m_nTimerID || !m_pILocalCfgInfo) return;
    char changed[32] = {};
    m_pILocalCfgInfo->GetString("PriChange", "LastChangeTime", "", changed, sizeof changed, -1, 0);
    const int sync = m_pILocalCfgInfo->GetInt("PriChange", "Sync", 0, -1, 0);
    if (sync != 1 && std::time(nullptr) - std::atoll(changed) > long(m_nIdleInterval)) {
        SetValue("FroceUp", 0);
        SetValue("MergeDown", 1);
        Start(0, "");
    }
}

}  // namespace qor::mobile
