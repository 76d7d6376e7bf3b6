#include "SessionManager/Cloud/CZXGSyncTask.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SessionManager/Cloud/CSelfStockDS.h"
#include "SessionManager/Cloud/CloudIx.h"
#include "SessionManager/Cloud/CloudJson.h"
#include "SessionManager/Cloud/GroupFiles.h"
#include "SessionManager/Cloud/GroupReconciler.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "clib/clibText.h"
#include "clib/clibTime.h"
#include "crypto/MD5.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "platform/sys/PersonalFiles.h"
#include "platform/sys/TempFile.h"

namespace qor::mobile {
namespace {

constexpr size_t kDownRequestRoom = 1024;
constexpr size_t kUpRequestRoom = 8192;
constexpr size_t kPlainLimit = 1023;
constexpr size_t kInlineLimit = 6144;
constexpr size_t kDataFieldRoom = 65535;
constexpr size_t kDecodedRoom = 65535;
constexpr size_t kUnpackedRoom = 65536;
constexpr size_t kUnpackedRoomPriCS = 1048576;
// A note of a cloud copy: its item, version and date, and a group list's codes.
constexpr size_t kCloudNoteRoom = 8192;
constexpr const char* kTooMany = "您的自选股数量超过限制，请删除部分后重试";

const char* FunctionOf(int type, const char* operation) {
    const bool personalized = type != 0;
    const std::string op = operation;
    if (op == "Down") return personalized ? "VAD:DownPersonalized" : "VAD:DownSelfStock";
    if (op == "UP") return personalized ? "VAD:UpPersonalized" : "VAD:UpSelfStock";
    return personalized ? "VAD:QueryPersonalizedVer" : "VAD:QueryVer";
}

std::string JsonMember(const std::string& json, const char* name, size_t room) {
    JsonVariantPtr root = json.empty() ? nullptr : JsonVariantParse(json.c_str(), 936, 936);
    JsonVariantPtr value = root ? JsonVariantGetMember(root, name, 0) : nullptr;
    if (!value || JsonVariantGetType(value) == JT_NULL) return {};
    const char* text = JsonVariantAsStr(value, 1);
    return std::string(text ? text : "").substr(0, room);
}

}  // namespace

bool IsCloudUser(const std::string& user) {
    if (user == "guest") return false;
    if (!user.empty() && (user[0] == 'E' || user[0] == 'G')) return false;
    if (user.find("QorAssistantDefaultCloudUser") != std::string::npos) return false;
    return user.rfind("NA:", 0) != 0;
}

std::string Md5Hex(const std::string& bytes) {
    char hex[33] = {};
    MD5HexDigest(bytes.data(), bytes.size(), hex);
    return hex;
}

bool ZlibCompress(const std::string& in, std::string& out) {
    uLongf packedLen = compressBound(uLong(in.size()));
    std::string packed(packedLen, '\0');
    if (compress(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(in.data()),
                 uLong(in.size())) != Z_OK)
        return false;
    packed.resize(packedLen);
    out = std::move(packed);
    return true;
}

bool ZlibUncompress(const std::string& in, size_t room, std::string& out) {
    std::string plain(room, '\0');
    uLongf plainLen = uLongf(room);
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainLen, reinterpret_cast<const Bytef*>(in.data()),
                   uLong(in.size())) != Z_OK)
        return false;
    plain.resize(plainLen);
    out = std::move(plain);
    return true;
}

std::string Base64Encode(const std::string& bytes) {
    // Sized for the text itself, which is longer than the bytes it codes.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = clibBase64Encode(bytes.data(), int(bytes.size()), text.data(), int(text.size()));
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

bool Base64Decode(const std::string& text, size_t room, std::string& out) {
    // No text decodes to more than three bytes a four characters (and two for a short tail), so a
    // short text needs no buffer of the whole room: the decoder clears all it is given, and a group
    // list's megabyte of room cleared at every read was most of a sync's time.
    const size_t most = text.size() / 4 * 3 + 2;
    std::string bytes(std::min(room, most) + 1, '\0');
    const int n = clibBase64Decode(text.c_str(), bytes.data(), int(bytes.size()));
    if (n < 0) return false;
    bytes.resize(size_t(n));
    out = std::move(bytes);
    return true;
}

CZXGSyncTask::CZXGSyncTask(CSelfStockDS* service, ISession* session, int type, const std::string& folder,
                           const std::string& fileName, const std::string& group, bool forceUp, bool change, int merge)
    : m_pSelfStockDS(service),
      m_strPath(SafeFolderFile(folder, fileName)),
      m_strFileName(fileName),
      m_bForceUp(forceUp),
      m_bChange(change),
      m_szCurentGroup(group.substr(0, 31)),
      m_nMerge(merge),
      m_pIAppCore(service->Core()),
      m_pISession(session),
      m_nType(type),
      m_strStatusPath("PriChange/Status/" + GetSyncKey(group)) {
    if (m_pISession) m_pISession->AddRef();
    if (!m_pIAppCore || !m_pISession) XLOG(XLOG_ERR, 0, "%s %s", "m_pIAppCore != NULL&&m_pISession != NULL", "Must be True");
}

CZXGSyncTask::~CZXGSyncTask() {
    if (m_pISession) m_pISession->Release();
}

std::string CZXGSyncTask::State(const char* key, size_t room) {
    ILocalCfg* cfg = m_pSelfStockDS->StateCfg();
    if (!cfg) return {};
    std::string value(room + 1, '\0');
    cfg->GetString(m_strStatusPath.c_str(), key, "", value.data(), int(value.size()), -1, 0);
    return value.c_str();
}

int CZXGSyncTask::StateInt(const char* key) {
    ILocalCfg* cfg = m_pSelfStockDS->StateCfg();
    return cfg ? cfg->GetInt(m_strStatusPath.c_str(), key, 0, -1, 0) : 0;
}

std::string CZXGSyncTask::RemoteName() const {
    return "memtrans|" + m_pSelfStockDS->GetUserID() + "_" + m_szCurentGroup + ".dat";
}

void CZXGSyncTask::Done(int code, const char* utf8Text) { DoneWith(code, Gbk(utf8Text)); }

void CZXGSyncTask::DoneWith(int code, const std::string& gbkText) { m_pSelfStockDS->OnTaskDone(this, code, gbkText); }

bool CZXGSyncTask::Send(const std::string& function, const std::string& request) {
    qor::taapi::IJob* job = m_pISession ? m_pISession->CreateJob("CTAJob_InetTQL", 5, nullptr) : nullptr;
    if (!job) return false;
    job->Set("Name", function.c_str());
    job->Set("Body", request.data(), int(request.size()));
    const int sent = m_pSelfStockDS->SendJob(job, 0);
    job->Release();
    return sent == 0;
}

// ---- the decision --------------------------------------------------------------------------------

void CZXGSyncTask::Run() {
    const std::string user = m_pSelfStockDS->GetUserID();
    if (!IsCloudUser(user)) {
        m_pSelfStockDS->NotifyPriInfo(m_szCurentGroup, 0, 1, m_strFileName);
        return Done(0, "账户异常");
    }
    if (m_nType == kLineFile && !EqualsNoCase(m_szCurentGroup, "vad")) {
        // A group this home's list no longer holds (deleted here, or by the list just merged) is
        // neither brought back nor sent up.
        std::string image;
        LoadFileToBuffer((m_pSelfStockDS->UserFolder() + "blocknew.cfg").c_str(), image);
        if (FindGroupRecord(image, m_szCurentGroup) < 0) return Done(0, "数据同步完成");
    }
    const std::string local = State("serverver");
    const std::string server = State("CurServerVer");
    m_bZip = m_pSelfStockDS->QueryVer() ? StateInt("Zip") == 1 : m_pSelfStockDS->ZipDefault();
    m_pSelfStockDS->ReadGroupFile(m_strPath, m_baData);
    m_strMD5 = Md5Hex(m_baData);
    if (m_nType == kPrivateData) {
        char last[64] = {};
        if (ILocalCfg* cfg = m_pSelfStockDS->StateCfg())
            cfg->GetString(("SelfStock/" + m_szCurentGroup).c_str(), "LastSyncMD5", "", last, sizeof last, -1, 0);
        if (!EqualsNoCase(last, m_strMD5)) m_bChange = true;
    }
    XLOG(XLOG_NOTICE, 0, "版本号对比(LocalVer=%s,ServerVer=%s,LocalChange=%d,FroceUp=%d,MergeDown=%d,Size=%d)",
         local.c_str(), server.c_str(), int(m_bChange), int(m_bForceUp), m_nMerge, int(m_baData.size()));
    if (server.empty() && m_pSelfStockDS->QueryVer()) {
        m_bForceUp = true;
        XLOG(XLOG_NOTICE, 0, "版本数据为空,上传本地数据");
    }
    enum { kDown, kUp, kNothing } decision = kDown;
    if (!m_pSelfStockDS->AutoSync() || m_nMerge != 0 || m_bForceUp) {
        if (local != server || local.empty()) decision = m_bForceUp ? kUp : kDown;
        else if (m_nMerge != 0) decision = kDown;
        else decision = (m_bChange || m_bForceUp) ? kUp : kDown;
    } else {
        const std::string changeText = State("LastChangeTime");
        const std::string serverTimeText = State("CurSvcUpdateTime");
        const long long changedAt = std::atoll(changeText.c_str());
        const long long serverAt = clibParseDateTime(serverTimeText.c_str());
        const int nChange = StateInt("Change"), nSync = StateInt("Sync");
        XLOG(XLOG_NOTICE, 0, "服务器最后修改时间(%s)本地最新修改时间(%s)nChange =%d,SYNC=%d", serverTimeText.c_str(),
             changeText.c_str(), nChange, nSync);
        if (changedAt < serverAt && serverAt != 0 && server != local) {
            m_nMerge = 0;
            decision = kDown;
            XLOG(XLOG_NOTICE, 0, "服务器最后修改时间(%s)大于本地最新修改时间(%s),自动判断为下载服务器数据覆盖本地",
                 serverTimeText.c_str(), changeText.c_str());
        } else if (nChange == 1 && nSync == 0) {
            const std::string path = SafeFolderFile(m_pSelfStockDS->UserFolder(), m_strFileName);
            FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
            if (file) std::fclose(file);
            if (file && !m_baData.empty()) {
                decision = kUp;
                XLOG(XLOG_NOTICE, 0, "服务器最后修改时间(%s)小于本地最新修改时间(%s),自动判断为上传本地数据",
                     serverTimeText.c_str(), changeText.c_str());
            } else {
                XLOG(XLOG_NOTICE, 0, "本地没修改,或自选股为空,判断为下载");
            }
        } else if (nChange == 0 && nSync == 1 && server == local) {
            decision = kNothing;
        } else {
            XLOG(XLOG_NOTICE, 0, "本地没修改,或自选股为空,判断为下载");
        }
    }
    if (decision == kUp && m_nType != kPrivateData) {
        // A list goes up only over the store's copy merged in. The versions alone cannot tell:
        // the cloud service keeps its own versions under the same names.
        XLOG(XLOG_NOTICE, 0, "先下载合并再上传(FileName=%s)", m_strFileName.c_str());
        m_bMergeBeforeUp = true;
        return SendDown();
    }
    if (decision == kUp) return Upload();
    if (decision == kDown) return SendDown();
    m_pSelfStockDS->NotifyPriInfo(m_szCurentGroup, 0, 1, m_strFileName);
    Done(0, "自选股版本相同,不需要更新");
}

// ---- transfers -----------------------------------------------------------------------------------

void CZXGSyncTask::SendDown() {
    IxRequest request(FunctionOf(m_nType, "Down"), kDownRequestRoom);
    request.Set("QORID", m_pSelfStockDS->GetUserID());
    request.Set("GroupName", m_szCurentGroup);
    const bool keepVersion = StateInt("Change") == 0 || (m_pIAppCore && m_pIAppCore->GetQSID() == 15);
    request.Set("Version", keepVersion ? State("serverver", 63) : "");
    if (!m_pSelfStockDS->AppendParam().empty()) request.Set("AppendParam", m_pSelfStockDS->AppendParam());
    const std::string text = request.Finish();
    XLOG(XLOG_NOTICE, 0, "下载(FileName=%s,Data=%s)", m_strFileName.c_str(), MaskRequestForLog(text).c_str());
    XLOG(XLOG_DEBUG, 0, "下载(FileName=%s,Data=%s)", m_strFileName.c_str(), text.c_str());
    // A task whose request cannot go out ends, so the run does not wait for it forever.
    if (text.empty() || !Send(FunctionOf(m_nType, "Down"), text)) Done(0, "数据同步完成");
}

bool CZXGSyncTask::KeepSyncedBase(const std::string& sent) {
    if (m_nType == kPrivateData || m_strPath.empty()) return true;
    if (GroupReconciler(SyncStore::kWatchList, m_pSelfStockDS).Sent(m_strPath, sent)) return true;
    XLOG(XLOG_WARN, 0, "同步基准未写入(FileName=%s)", m_strFileName.c_str());
    return false;
}

void CZXGSyncTask::Upload() {
    // A group list's records hold zero bytes; a line file ends at its first.
    m_strUpLines = m_nType == kGroupList ? m_baData : m_baData.substr(0, std::strlen(m_baData.c_str()));
    if (m_baData.size() <= kPlainLimit) m_bZip = false;
    if (m_nType != kLineFile || (m_baData.size() > kPlainLimit && m_bZip)) {
        m_bZip = true;
        std::string packed;
        if (!ZlibCompress(m_baData, packed)) {
            m_bZip = false;
        } else {
            m_baData = Base64Encode(packed);
            m_baData.push_back('\0');
        }
    }
    int count = 0;
    m_pSelfStockDS->SetValue("GetGroupItemNum", "vad", "[]", &count);
    if (m_pSelfStockDS->CheckLimit("UPZXG", "vad", count)) return Done(0, kTooMany);
    if (m_baData.size() <= kInlineLimit) {
        if (!m_baData.empty() || m_pSelfStockDS->AllowUpEmpty() ||
            (m_nType == kLineFile && GroupReconciler(SyncStore::kWatchList, nullptr).EmptiedSinceBase(m_strPath)))
            return SendUp();
        m_pSelfStockDS->NotifyPriInfo(m_szCurentGroup, 0, 1, m_strFileName);
        return Done(0, "分组为空,不需要上传");
    }
    if (m_nType != kLineFile) {
        qor::taapi::IJob* job = m_pISession ? m_pISession->CreateJob("CTAJob_TFSUpLoadEx", 5, nullptr) : nullptr;
        const std::string localPath = SafeFolderFile(m_pIAppCore ? m_pIAppCore->GetTmpPath() : "", m_strFileName);
        if (!job || localPath.empty()) {
            if (job) job->Release();
            return Done(0, "数据同步完成");
        }
        sys::replaceFile(localPath, m_baData, sys::personal::modeFor(localPath));
        const std::string remote = RemoteName();
        job->Set("TFSParam", remote.c_str(), localPath.c_str(), 0);
        const int sent = m_pSelfStockDS->SendJob(job, 0);
        job->Release();
        XLOG(XLOG_NOTICE, 0, "文件方式同步(TFSParam:RoutePaht=%s,LocalPath=%s)", remote.c_str(), localPath.c_str());
        if (sent != 0) Done(0, "数据同步完成");
        return;
    }
    if (m_pSelfStockDS->AutoSync()) {
        m_pSelfStockDS->NotifyPriInfo(m_szCurentGroup, 0, 1, m_strFileName);
        if (ILocalCfg* cfg = m_pSelfStockDS->StateCfg()) cfg->SetInt("PriChange/Status/vad_1", "ExceedMax", 1, -1, 1);
    }
    Done(0, kTooMany);
}

void CZXGSyncTask::SendUp() {
    const int qsid = m_pIAppCore ? m_pIAppCore->GetQSID() : 0;
    IxRequest request(FunctionOf(m_nType, "UP"), kUpRequestRoom);
    request.Set("QORID", m_pSelfStockDS->GetUserID());
    request.Set("GroupName", m_szCurentGroup);
    request.Set("DeviceName", m_pIAppCore && m_pIAppCore->GetDeviceName() ? m_pIAppCore->GetDeviceName() : "");
    request.Set("IFZip", m_bZip ? "1" : "0");
    if (!m_pSelfStockDS->OID().empty() && qsid == 16) {
        request.Set("OID", m_pSelfStockDS->OID());
        IAppInfo* info = m_pIAppCore->GetAppInfo();
        request.Set("MachineInfo", info && info->GetMachineInfo() ? info->GetMachineInfo() : "");
    }
    if (!m_pSelfStockDS->AppendParam().empty()) request.Set("AppendParam", m_pSelfStockDS->AppendParam());
    char changed[32] = {};
    clibFormatDateTime(time_t(std::atoll(State("LastChangeTime").c_str())), changed, sizeof changed);
    request.Set("Remark", "{\"FileName\":" + JsonQuoted(m_strFileName) + ",\"LastChangeTime\":" + JsonQuoted(changed) + "}");
    const bool change = StateInt("Change") != 0;
    const bool broker55 = change && qsid == 55;
    request.Set("Version", broker55 ? "" : State("serverver", 63));
    if (!broker55) request.Set("Change", change ? "1" : "0");
    bool stored = true;
    if (m_baData.size() <= kInlineLimit) {
        const std::string data(m_baData.c_str());
        stored = request.Set(m_nType == kLineFile ? "SelfStock" : "Personalized", data);
    } else {
        request.Set("FID", RemoteName());
    }
    const std::string text = stored ? request.Finish() : std::string();
    if (text.empty()) {
        m_pSelfStockDS->NotifyPriInfo(m_szCurentGroup, 0, 1, m_strFileName);
        if (ILocalCfg* cfg = m_pSelfStockDS->StateCfg()) cfg->SetInt("PriChange/Status/vad_1", "OutOffMax", 1, -1, 1);
        return Done(0, kTooMany);
    }
    // Until its answer comes, whether the store took it is in doubt; nothing goes without that record.
    GroupReconciler rule(SyncStore::kWatchList, m_pSelfStockDS);
    m_strUpCloudNote = State(GroupReconciler::kCloudCopyVersion, kCloudNoteRoom);
    if (RecordsUpload() && !rule.Sending(m_strPath, m_strUpLines, State("serverver", 63))) {
        XLOG(XLOG_WARN, 0, "上传记录未写入(FileName=%s)", m_strFileName.c_str());
        return Done(-1, "数据同步失败");
    }
    XLOG(XLOG_NOTICE, 0, "上传(FileName=%s,Req=%s)", m_strFileName.c_str(), MaskRequestForLog(text).c_str());
    XLOG(XLOG_DEBUG, 0, "上传(FileName=%s,Req=%s)", m_strFileName.c_str(), text.c_str());
    if (IDataService* cloud = m_pSelfStockDS->CloudService()) {
        cloud->SetValue("SetSyncDataKey", m_szCurentGroup.c_str(), 1);
        XLOG(XLOG_NOTICE, 0, "自选股设置下载时间");
    }
    if (Send(FunctionOf(m_nType, "UP"), text)) return;
    UploadFailed();
    Done(0, "数据同步完成");
}

bool CZXGSyncTask::RecordsUpload() const { return m_nType != kPrivateData && !m_strPath.empty(); }

void CZXGSyncTask::UploadFailed() {
    if (RecordsUpload()) GroupReconciler(SyncStore::kWatchList, m_pSelfStockDS).Failed(m_strPath);
}

void CZXGSyncTask::OnAnswer(const std::string& className, const std::string& function, const BYTE* body, int length) {
    if (className == "CTAJob_TFSUpLoadEx") return SendUp();
    if (className != "CTAJob_InetTQL") return;
    if (function == "VAD:DownSelfStock" || function == "VAD:DownPersonalized") return OnDownAnswer(function, body, length);
    if (function == "VAD:UpSelfStock" || function == "VAD:UpPersonalized") return OnUpAnswer(function, body, length);
}

void CZXGSyncTask::OnUpAnswer(const std::string& function, const BYTE* answer, int length) {
    IxAnswer set;
    const bool read = set.Load(function.c_str(), answer, size_t(length > 0 ? length : 0));
    XLOG(XLOG_NOTICE, 0, "上传(FileName=%s,Ans=%s)", m_strFileName.c_str(),
         answer ? std::string(reinterpret_cast<const char*>(answer), size_t(length > 0 ? length : 0)).c_str() : "");
    std::string version, group;
    ILocalCfg* cfg = m_pSelfStockDS->StateCfg();
    int code = 0;
    std::string text;
    if (read && set.ReturnNo() == 0) {
        version = set.Field(1, "Version", 128);
        group = set.Field(1, "GroupName", 32);
        // The version follows its base to the disk.
        if (KeepSyncedBase(m_strUpLines) && cfg) {
            // What went up landed after the cloud copy merged before it was sent.
            if (m_nType == kGroupList)
                cfg->SetString(m_strStatusPath.c_str(), GroupReconciler::kWatchListBaseCloudVersion, m_strUpCloudNote.c_str(), -1, 0);
            cfg->SetString(m_strStatusPath.c_str(), "serverver", version.c_str(), -1, 0);
            cfg->SetString(m_strStatusPath.c_str(), "LastSyncMD5", m_strMD5.c_str(), -1, 0);
        }
        m_pSelfStockDS->NotifyPriInfo(m_nType == kLineFile ? group : m_strFileName, 0, 1, m_strFileName);
        text = Gbk("数据同步完成");
    } else {
        UploadFailed();
        const int fails = StateInt("SyncFailTimes") + 1;
        if (cfg) cfg->SetInt(m_strStatusPath.c_str(), "SyncFailTimes", fails, -1, 1);
        code = read ? set.ReturnNo() : -1;
        text = set.ErrorText().substr(0, 128);
        XLOG(XLOG_WARN, 0, "自选股上传失败次数(%d)", fails);
    }
    if (IDataService* cloud = m_pSelfStockDS->CloudService())
        cloud->SetValue("PutSyncDataKey", group.c_str(), 1, version.c_str());
    DoneWith(code, text);
}

void CZXGSyncTask::OnDownAnswer(const std::string& function, const BYTE* answer, int length) {
    const std::string raw = answer ? std::string(reinterpret_cast<const char*>(answer), size_t(length > 0 ? length : 0)) : "";
    XLOG(XLOG_NOTICE, 0, "下载(FileName=%s,Data=%s)", m_strFileName.c_str(), raw.c_str());
    ILocalCfg* cfg = m_pSelfStockDS->StateCfg();
    if (m_pSelfStockDS->AutoSync() && cfg && cfg->GetInt("PriChange/Status/vad_1", "ExceedMax", 0, -1, 0) != 0) {
        XLOG(XLOG_NOTICE, 0, "有历史数据上传未完成,放弃同步,下载(FileName=%s,Data=%s)", m_strFileName.c_str(), raw.c_str());
        return Done(-1, "有历史数据上传未完成,放弃同步");
    }
    IxAnswer set;
    if (!set.Load(function.c_str(), answer, raw.size())) {
        XLOG(XLOG_WARN, 0, "下载应答无法读取(FileName=%s)", m_strFileName.c_str());
        return Done(-1, "数据同步失败");
    }
    if (set.ReturnNo() != 0) return DoneWith(set.ReturnNo(), set.ErrorText().substr(0, 128));
    if (set.Rows() < 1) {
        if (!m_bMergeBeforeUp && (!m_pSelfStockDS->AutoSync() || m_nMerge == 0)) return Done(0, "数据同步完成");
        LoadFileToBuffer(m_strPath.c_str(), m_baData);
        // An empty local file leaves nothing to upload; the task still ends.
        if (m_baData.empty()) return Done(0, "数据同步完成");
        m_strMD5 = Md5Hex(m_baData);
        return Upload();
    }
    const std::string version = set.Field(1, "Version", 128);
    std::string data = set.Field(1, m_nType == kLineFile ? "SelfStock" : "Personalized", kDataFieldRoom);
    const std::string device = set.Field(1, "DeviceName", 128);
    std::string group = set.Field(1, "GroupName", 32);
    if (group.empty()) group = m_szCurentGroup;
    const std::string remark = set.Field(1, "Remark", 256);
    const std::string zipText = set.Field(1, "IFZip", 16);
    const int ifZip = zipText.empty() ? -1 : std::atoi(zipText.c_str());
    const bool packed = m_nType != kLineFile || ifZip == 1 ||
                        (data.size() > 15 && data.substr(0, 15).find("\r\n") == std::string::npos);
    if (packed) {
        std::string bytes, plain;
        const size_t room = m_strFileName == "PriCS.dat" ? kUnpackedRoomPriCS : kUnpackedRoom;
        if (!Base64Decode(data, kDecodedRoom, bytes) || !ZlibUncompress(bytes, room, plain))
            return Done(-1, "解压失败");
        data = std::move(plain);
    }
    // The version is stored only once the list and its base are on disk: a kill in between must
    // leave the old version, so the next run downloads and merges again.
    auto storeVersion = [&] {
        if (!cfg) return;
        cfg->SetString(m_strStatusPath.c_str(), "DeviceName", device.c_str(), -1, 0);
        cfg->SetString(m_strStatusPath.c_str(), "serverver", version.c_str(), -1, 1);
    };
    if (m_nType == kLineFile || m_nType == kGroupList) {
        GroupReconciler rule(SyncStore::kWatchList, m_pSelfStockDS);
        rule.StoreVersion(version);
        rule.NothingChangedHere(StateInt("Change") == 0);
        // Every home syncs the main list with this store, so its copy never goes stale; a group
        // or the group list whose copy here the cloud's merged copy superseded stays as it is.
        const bool superseded = !EqualsNoCase(m_szCurentGroup, "vad") &&
                                GroupReconciler::OlderThanTheCloudsCopy(State(GroupReconciler::kWatchListCopyTime),
                                                                         State(GroupReconciler::kCloudCopyTime));
        if (superseded) {
            XLOG(XLOG_NOTICE, 0, "本地已合并更新的云端数据,不合并此份数据(FileName=%s,Version=%s)", m_strFileName.c_str(), version.c_str());
            rule.SupersededByTheOtherStore(true);
            if (m_nType == kGroupList) {
                rule.CloudVersionsSinceTheBase(State(GroupReconciler::kWatchListBaseCloudVersion, kCloudNoteRoom),
                                               State(GroupReconciler::kCloudCopyVersion, kCloudNoteRoom),
                                               State(GroupReconciler::kCloudCopyTime));
                // The base about to be written is that copy, older than the cloud copy merged
                // last: no note vouches for it. Gone before it is written, so a kill cannot leave
                // the note beside it.
                if (cfg) cfg->SetString(m_strStatusPath.c_str(), GroupReconciler::kWatchListBaseCloudVersion, "", -1, 1);
            }
        }
        GroupReconciler::Plan plan;
        if (m_nType == kLineFile) {
            std::string text = data;
            for (size_t at = text.find("\r\r"); at != std::string::npos; at = text.find("\r\r", at + 2)) text.replace(at, 2, "\r\n");
            for (size_t at = text.find("\r\r"); at != std::string::npos; at = text.find("\r\r", at + 1)) text.replace(at, 2, "\r");
            plan = rule.Lines(m_strPath, text);
        } else if (GroupReconciler::WholeRecords(data)) {
            plan = rule.Groups(m_strPath, data);
        } else {
            XLOG(XLOG_WARN, 0, "云端数据无法读取,保留本地数据(FileName=%s,Version=%s,原因=分组数据不完整)", m_strFileName.c_str(),
                 version.c_str());
            return Done(-1, "数据同步失败");
        }
        m_pSelfStockDS->SetMergedFlag(plan.uploads);
        if (!rule.Take(plan)) return Done(-1, "数据同步失败");
        // This store's base of the group list is now its copy, dated no earlier than the cloud copy
        // merged last: noted with it, it tells how many cloud uploads came since.
        if (cfg && m_nType == kGroupList && !superseded)
            cfg->SetString(m_strStatusPath.c_str(), GroupReconciler::kWatchListBaseCloudVersion,
                           GroupReconciler::WatchListBaseNote(State(GroupReconciler::kWatchListCopyTime),
                                                              State(GroupReconciler::kCloudCopyVersion, kCloudNoteRoom))
                               .c_str(),
                           -1, 0);
        // What this store's copy brought into a group waits for a later cloud copy to meet it.
        if (cfg && m_nType == kLineFile && !plan.brought.empty() && !EqualsNoCase(m_szCurentGroup, "vad")) {
            const std::string kept = State(GroupReconciler::kWatchListLines, GroupReconciler::kWatchListLinesRoom);
            cfg->SetString(m_strStatusPath.c_str(), GroupReconciler::kWatchListLines,
                           MergeLinesThreeWay({}, kept, plan.brought).c_str(), -1, 0);
        }
        storeVersion();
        const std::string name = m_nType == kLineFile ? group : m_strFileName;
        // A group or the group list that this store's copy changed here is news for the cloud
        // store as well: it is marked changed, so the cloud service sends it (merged) too.
        const bool changed = plan.uploads || (plan.writesFile && !EqualsNoCase(name, "vad"));
        m_pSelfStockDS->NotifyPriInfo(name, changed ? 1 : 0, changed ? 0 : 1, m_nType == kLineFile ? group + ".blk" : m_strFileName);
        // The cloud service holds back an upload of what was just downloaded; a copy that wrote
        // nothing here is no such download, and holding back would drop a forced upload-all's
        // send of this file whenever this run's answer comes first.
        IDataService* cloud = m_pSelfStockDS->CloudService();
        if (cloud && plan.writesFile) {
            cloud->SetValue("SetDownTime", name.c_str());
            XLOG(XLOG_NOTICE, 0, "自选股设置下载时间");
        }
        m_pSelfStockDS->PostAppMessage(100, "{\"DataType\":1}");
        if (plan.uploads && (m_bMergeBeforeUp || (m_nMerge == 1 && m_pSelfStockDS->MergedAfterUp() && !m_pSelfStockDS->AutoSync()))) {
            m_pSelfStockDS->ReadGroupFile(m_strPath, m_baData);
            m_strMD5 = Md5Hex(m_baData);
            return Upload();
        }
    } else if (m_nType == kPrivateData) {
        storeVersion();
        const std::string fileName = JsonMember(remark, "FileName", 47);
        // The server names the file: it must stay a plain name in the user folder.
        const std::string path = SafeFolderFile(m_pSelfStockDS->UserFolder(), fileName);
        if (path.empty()) {
            XLOG(XLOG_WARN, 0, "下载文件名不合法,未写入(FileName=%s)", fileName.c_str());
        } else if (!sys::replaceFile(path, data, sys::personal::modeFor(path))) {
            XLOG(XLOG_ERR, 0, "写文件失败(FileName=%s)", fileName.c_str());
        }
        m_pSelfStockDS->NotifyPriInfo(fileName, 0, 1, fileName);
    }
    if (cfg) cfg->SetString(m_strStatusPath.c_str(), "LastSyncMD5", m_strMD5.c_str(), -1, 1);
    m_pSelfStockDS->PostAppMessage(100, "{\"DataType\":1}");
    Done(0, "数据同步完成");
}

}  // namespace qor::mobile
