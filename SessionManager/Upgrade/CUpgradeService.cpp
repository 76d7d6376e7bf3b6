/*
 * Fetches upgrade packages piece by piece, checks their MD5 and installs them under the home
 * folder. Run begins with one named file, with "upgrade.json" or with a version query, whose
 * answer OnUpgradeInfo turns into the list m_files. RequestNextPiece asks for the next piece of
 * the file at m_nCurIndex over the session or over HTTP; both kinds of answer are posted to the
 * main thread and meet in OnPiece, which writes the piece and then asks for another or calls
 * RunUpgrade. Progress is kept in "datacache.json", from which CheckResume decides whether a
 * partial file can be continued.
 */
#include "SessionManager/Upgrade/CUpgradeService.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/LocalCfg/CLocalCfgBase.h"
#include "SessionManager/Upgrade/UpgradeState.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "clib/clibText.h"
#include "crypto/MD5.h"
#include "formats/IXStdImplV2.h"
#include "formats/Json.h"
#include "formats/UnzipFile.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"

namespace qor::mobile {

namespace {

constexpr char kQueryFunction[] = "VersionAdm2:QueryUpgradeInfo";
constexpr char kDataCache[] = "datacache.json";
constexpr int kHttpUrl = 2;
// Values of the "UNZip" field as Install reads them: 1 extracts the archive, 2 copies it unopened,
// and with other values only the digest is recorded.
constexpr int kUnzip = 1, kCopyPackage = 2;
constexpr int kUpType1 = 1;
// Upper limit in bytes for the "ModuleInfo" text of the version query.
constexpr size_t kMaxModuleList = 8191;
constexpr size_t kMaxCachedText = 511;

int64_t Now() { return static_cast<int64_t>(ns::Date::now().timeIntervalSince1970()); }

std::string Cut(std::string text, size_t size) {
    if (text.size() > size) text.resize(size);
    return text;
}

std::string Quoted(const std::string& text) {
    std::string out;
    JsonVariantAppendQuoted(out, text.data(), text.size());
    return out;
}

bool ContainsZip(const std::string& name) {
    return name.find(".zip") != std::string::npos || name.find(".ZIP") != std::string::npos;
}

std::string IxValue(CIXCommon& ix, const char* key, size_t size) {
    // The size counts text without its terminator, hence the extra byte. The buffer starts zeroed,
    // so a call that writes nothing yields an empty string.
    std::vector<char> buffer(size + 1, '\0');
    ix.GetItemValueFromKey(key, buffer.data(), static_cast<DWORD>(buffer.size()), FALSE, 0xFFFFFFFF);
    return buffer.data();
}

long IxNumber(CIXCommon& ix, const char* key) { return ix.GetItemLongValueFromKey(key, 0xFFFFFFFF); }

}  // namespace

namespace {

// Extracts the archive into a staging folder first and moves the files over only when every entry
// came out, so a damaged archive (or one with names that leave the folder) leaves the installed
// files as they were.
bool UnzipInto(const std::string& archive, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The staging folder sits beside the archive under one fixed name, so two extractions from the
    // same folder must not overlap.
    const fs::path staging = fs::path(archive).parent_path() / "upgrade-unzip";
    // Leftovers must go first: create_directories returns false for a folder that already exists,
    // which would count as a failed extraction.
    fs::remove_all(staging, error);
    bool done = fs::create_directories(staging, error) && UnzipFileToDir(archive.c_str(), staging.c_str());
    if (done) {
        fs::create_directories(target, error);
        // Files of the same name are replaced, files in the target that the archive lacks stay,
        // and symbolic links are not carried over.
        fs::copy(staging, target,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::skip_symlinks,
                 error);
        done = !error;
    }
    fs::remove_all(staging, error);
    return done;
}

}  // namespace

IDataService* CUpgradeService::Create(IMBClient* client, IAppCore* core) { return new CUpgradeService(client, core); }

CUpgradeService::CUpgradeService(IMBClient* client, IAppCore* core) : CDataServiceBase(client, core, "UpgradeService", 0) {
    ILocalCfg* system = core ? core->GetSystemCfg() : nullptr;
    // With this setting at 1, HandleRange does not take an entity tag as a file's digest.
    m_bNoETag = system && system->GetInt("Public", "HttpDownNoUserETag", 0, -1, 0) == 1;
    if (client) client->AddEventHook(this);
}

CUpgradeService::~CUpgradeService() {
    // m_alive goes first, so work already posted finds its weak pointer expired and does nothing.
    // The downloader follows, because its destructor waits for a RangeNotify still running on the
    // worker, which uses this object.
    m_alive.reset();
    m_down.reset();
    m_file.reset();
}

const DataServiceInfo* CUpgradeService::GetServiceInfo() { return FindServiceInfo("UpgradeService"); }

// ---- commands ---------------------------------------------------------------------------------------

int CUpgradeService::SetValueV(const char* key, va_list args) {
    if (key && std::strcmp(key, "Param") == 0) {
        // The variable arguments have to come in exactly this order and type: an int flag, the
        // module text, the version text. A null text counts as empty, and longer ones are cut to
        // 31 and 15 bytes.
        m_bSingleFile = va_arg(args, int) != 0;
        const char* module = va_arg(args, const char*);
        const char* version = va_arg(args, const char*);
        m_module = Cut(module ? module : "", 31);
        m_frameworkVer = Cut(version ? version : "", 15);
        return 0;
    }
    if (key && std::strcmp(key, "ExpandParam") == 0) {
        // The first flag makes Run ask the version server instead of fetching "upgrade.json"; the
        // second allows a framework package to be chosen from the answer.
        m_bQuery = va_arg(args, int) != 0;
        m_bFramework = va_arg(args, int) != 0;
        return 0;
    }
    return CDataServiceBase::SetValueV(key, args);
}

int CUpgradeService::GetValueV(const char* key, va_list) {
    if (key && std::strcmp(key, "Target") == 0) return 0;
    XLOG(XLOG_WARN, 0, "不支持Key-->%s", key ? key : "");
    return 1;
}

int CUpgradeService::Run(int value, const char*, int) {
    m_nJobData = value;
    // A non-empty list marks a run in progress and the new one is refused with 1, so a run that
    // ends must empty m_files or no later one can begin.
    if (!m_files.empty()) return 1;
    ResetDownload();
    if (m_bSingleFile) {
        m_curFile = m_module;
        m_nCurUpdateType = 1;
        UpgradeFileRec rec;
        // A module without ".zip" in its name runs under the device's name, the name by which
        // QueryUpgradeInfo recognises the framework's entry in the state.
        rec.name = ContainsZip(m_module) ? m_module : Cut(m_pIAppCore ? m_pIAppCore->GetDeviceName() : "", 31);
        rec.fileName = m_module;
        rec.upType = kUpType1;
        m_files.push_back(std::move(rec));
    } else {
        if (!m_bQuery) {
            UpgradeFileRec rec;
            rec.name = "upgrade";
            rec.fileName = "upgrade.json";
            rec.upType = kUpType1;
            m_files.push_back(std::move(rec));
            m_curFile = "upgrade.json";
        }
        m_nCurUpdateType = 2;
    }
    // A single file is requested directly even when the query flag is set.
    if (!m_bQuery || m_bSingleFile) {
        RequestNextPiece();
    } else {
        QueryUpgradeInfo();
    }
    return 0;
}

void CUpgradeService::ResetDownload() {
    m_hash = {};
    m_files.clear();
    m_nCurIndex = 0;
    m_nAlreadyDownLen = 0;
    m_curFile.clear();
    m_file.reset();
    // The downloader is stopped but kept; its next AddTask starts it again.
    if (m_down) m_down->Stop();
}

// ---- threads ----------------------------------------------------------------------------------------

void CUpgradeService::Post(std::function<void()> work) {
    // On the main thread the work runs at once, inside the caller's own call, so it may change
    // m_files before Post returns. From other threads it is queued and runs only if the service
    // still exists by then.
    if (ns::RunLoop::isMainThread()) {
        work();
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    ns::RunLoop::main().post([alive, work = std::move(work)] {
        if (alive.lock()) work();
    });
}

void CUpgradeService::OnJobSuccess(qor::taapi::IJob*, const char* className, const char* funcName, const BYTE* body,
                                   int length, intptr_t) {
    // Names and body are copied before posting, because the work may run after this callback has
    // returned. A negative length counts as an empty body.
    const std::string cls = className ? className : "";
    const std::string func = funcName ? funcName : "";
    std::string bytes(reinterpret_cast<const char*>(body ? body : reinterpret_cast<const BYTE*>("")),
                      static_cast<size_t>(std::max(length, 0)));
    Post([this, cls, func, bytes = std::move(bytes)] {
        if (cls == "CTAJob_InetTQL" && func == kQueryFunction) {
            OnUpgradeInfo(bytes);
        } else if (cls == "CTAJob_RAW") {
            OnRawPiece(bytes);
        }
    });
}

bool CUpgradeService::OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t errType, const char* errText,
                                intptr_t) {
    const std::string text = errText ? errText : "";
    Post([this, errType, text] {
        // A failed piece moves the run on to the next file, and the error is reported only when
        // none is left. A failed version query has an empty list, so its error is reported
        // straight away.
        if (SkipToNextFile() == 0) NotifyLocal("{}", nullptr, "0", static_cast<int>(errType), text.c_str(), true);
    });
    return true;
}

void CUpgradeService::RangeNotify(uint32_t, const char* path, int code, const char* entityTag, int total,
                                  const void* data, int length) {
    // This arrives on the downloader's worker, and the data belongs to a buffer that lives only
    // during the call, so it is copied before posting. For a failed range the bytes are the error
    // text.
    std::string bytes(static_cast<const char*>(data ? data : ""), static_cast<size_t>(std::max(length, 0)));
    const std::string tag = entityTag ? entityTag : "";
    if (code != 200 && code != 206)
        XLOG(XLOG_WARN, 0, "FileName=%s;Code=%d;ETag=%s,Msg=%.200s", path ? path : "", code, tag.c_str(),
             bytes.c_str());
    Post([this, code, tag, total, bytes = std::move(bytes)] { HandleRange(code, tag, total, bytes); });
}

// ---- state ------------------------------------------------------------------------------------------

ILocalCfg* CUpgradeService::Cache() {
    ILocalCfg* cfg = m_pIAppCore ? m_pIAppCore->GetLocalCfg(kDataCache, CfgType_Json, m_pIAppCore->GetTmpPath(), 0)
                                 : nullptr;
    CfgCheck(cfg != nullptr, "thepDataCacheCfg != NULL");
    return cfg;
}

int CUpgradeService::StateInt(const std::string& path, const char* key) {
    ILocalCfg* cfg = Cache();
    return cfg ? cfg->GetInt(path.c_str(), key, 0, -1, 0) : 0;
}

std::string CUpgradeService::StateText(const std::string& path, const char* key, int size) {
    ILocalCfg* cfg = Cache();
    // The size excludes the terminator. Without a state, or with a call that writes nothing, the
    // result is an empty string.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    if (cfg) cfg->GetString(path.c_str(), key, "", buffer.data(), size + 1, -1, 0);
    return buffer.data();
}

std::optional<std::string> CUpgradeService::LocalPath(const UpgradeFileRec& rec) const {
    std::string path;
    const std::string tmp = m_pIAppCore ? m_pIAppCore->GetTmpPath() : "";
    // No value means that there is no temporary folder or that the name could not be joined to it;
    // callers then treat the file as absent.
    if (tmp.empty() || !clibSafeJoin(tmp, UpgradeStoredName(rec.fileName), path)) return std::nullopt;
    return path;
}

// ---- the version query ------------------------------------------------------------------------------

void CUpgradeService::QueryUpgradeInfo() {
    ILocalCfg* cache = Cache();
    const std::string device = m_pIAppCore ? m_pIAppCore->GetDeviceName() : "";
    // One step under the state's lock: the cloud services set their marks in this state from their
    // own threads, and one set between a read and a write of the whole text would be undone.
    if (cache)
        cache->EditText(
            [](std::string& text) {
                // No value from the pruning means nothing has to change; returning false then
                // leaves the text alone.
                std::optional<std::string> pruned = PruneUpgradeState(text, kMaxStateMembers);
                if (!pruned) return false;
                text = std::move(*pruned);
                return true;
            },
            1);
    const std::string doc = cache ? cache->ToText() : "{}";
    std::string modules;
    const std::string tmp = m_pIAppCore ? m_pIAppCore->GetTmpPath() : "";
    // Each known package becomes one item "name,digest;", so a member "news" with digest "ab12" is
    // sent as "news,ab12;".
    for (const UpgradeMember& member : UpgradeMembers(doc)) {
        if (member.name == device) {
            // The device's own entry describes the framework and is not listed as a module. Its
            // version is used only if SetValue "Param" gave none.
            if (m_frameworkVer.empty()) m_frameworkVer = Cut(member.curFrameworkVer, 15);
            continue;
        }
        std::string digest = member.curMD5;
        std::string file = member.fileName;
        if (member.urlType == kHttpUrl) file = UpgradeStoredName(file);
        std::string local;
        const bool present = clibSafeJoin(tmp, file, local) && PathFileExists(local.c_str());
        // A file completed less than five hours ago and already gone is fetched again.
        if (!present && Now() - member.downCompleteTime < kRefetchSeconds) {
            if (cache) cache->SetString(("Upgrade/" + member.name).c_str(), "CurMD5", "", -1, 1);
            digest.clear();
        }
        const std::string item = member.name + "," + digest + ";";
        // An item goes in whole or not at all, and the first one that does not fit ends the list,
        // later members included.
        if (modules.size() + item.size() > kMaxModuleList) break;
        modules += item;
    }

    auto cached = [&](const char* path, const char* key) {
        return Cut(cache ? StateText(path, key, static_cast<int>(kMaxCachedText)) : "", kMaxCachedText);
    };
    const std::string machine = m_pIAppCore && m_pIAppCore->GetAppInfo() ? m_pIAppCore->GetAppInfo()->GetMachineInfo() : "";
    std::string phone = cached("UserData", "PhoneNum");
    // Without a cached number, one field of the semicolon-separated machine information takes its
    // place, except on the device "ZIVA".
    if (phone.empty() && strcasecmp(device.c_str(), "ZIVA") != 0) {
        char field[128] = {};
        clibGetField(machine.c_str(), field, sizeof field, 6, ';');
        phone = field;
    }
    std::vector<char> buffer(8192, '\0');
    CIXCommon ix;
    ix.CreateStructToNodeWrite(kQueryFunction, buffer.data(), static_cast<DWORD>(buffer.size()));
    ix.ModifyPkgOpt(0x200, 0);
    ix.InitBuffer();
    const std::pair<const char*, std::string> fields[] = {
        {"DeviceName", device},
        {"ClientVer", m_frameworkVer},
        {"ModuleInfo", modules},
        {"GetFrame", std::to_string(m_bFramework ? 1 : 0)},
        {"ClientType", "0"},
        {"NetType", std::to_string(m_pIAppCore ? m_pIAppCore->GetNetType() : 0)},
        {"MachineInfo", machine},
        {"Account", cached("UserData", "Account")},
        {"PhoneNum", phone},
        {"BranchID", cached("UserData", "BranchID")},
        {"Area", cached("Region", "region")},
        {"City", cached("Region", "city")},
        {"Country", cached("Region", "country")},
        {"ISP", cached("Region", "isp")},
    };
    for (const auto& [key, value] : fields) CfgCheck(ix.SetItemValue(key, value.c_str()) != FALSE, key);
    CfgCheck(ix.AddEOL() != FALSE, "IXReq.AddEOL()");
    CfgCheck(ix.SetEOR() != FALSE, "IXReq.SetEOR()");

    ISession* session = GetCurSession();
    qor::taapi::IJob* job = session ? session->CreateJob("CTAJob_InetTQL", 5, nullptr) : nullptr;
    if (!job) return;
    job->Set("Name", kQueryFunction);
    job->Set("Body", ix.GetBuffer(), static_cast<int>(ix.GetBufferLen()));
    SendJob(job, 0);
    job->Release();
}

void CUpgradeService::OnUpgradeInfo(const std::string& body) {
    ILocalCfg* cache = Cache();
    const std::string doc = cache ? cache->ToText() : "{}";
    // The parser gets a writable copy with a terminator, while the length passed on still counts
    // the body alone.
    std::vector<char> text(body.begin(), body.end());
    text.push_back('\0');
    CIXCommon ix;
    const DWORD length = static_cast<DWORD>(body.size());
    // The answer comes in two forms: a body that starts with "[[" is read as JSON, anything else
    // as the structured format. If neither can be read, the return number becomes -1 and a fixed
    // text is reported.
    const bool read = body.rfind("[[", 0) == 0 ? ix.LoadFromJSONMIX(FALSE, kQueryFunction, text.data(), length)
                                               : ix.CreateStructToNodeRead(kQueryFunction, text.data(), length);
    const int returnNo = read ? ix.GetReturnNo() : -1;
    if (returnNo != 0) {
        char message[128] = {};
        if (read) ix.GetErrmsg(message, sizeof message);
        NotifyLocal("{}", nullptr, "0", returnNo, read ? message : "升级信息应答无法解析", true);
        return;
    }
    const int rows = ix.GetTotalReturn();
    for (int row = 1; row <= rows && ix.SeekToRow(static_cast<DWORD>(row)); ++row) {
        UpgradeFileRec rec;
        rec.pkgType = static_cast<int>(IxNumber(ix, "PKGType"));
        rec.name = IxValue(ix, "PKGName", 31);
        rec.fileName = IxValue(ix, "PKGFileName", 511);
        // The two digests begin equal and may part later: announced is what CheckHash compares the
        // file with, while digest may be replaced by an entity tag or the digest from a piece and
        // is what gets stored.
        rec.announced = rec.digest = IxValue(ix, "PKGMD5", 63);
        rec.unzipPath = IxValue(ix, "UnZipPath", 127);
        rec.size = static_cast<int>(IxNumber(ix, "PKGSize"));
        rec.upType = static_cast<int>(IxNumber(ix, "UpType"));
        rec.version = static_cast<int>(clibStrToLong(IxValue(ix, "LastestVersion", 127).c_str()));
        rec.urlType = static_cast<int>(IxNumber(ix, "URLType"));
        const std::string unzip = IxValue(ix, "UNZip", 15);
        // A missing "UNZip" field means extract; text that is not a number gives 0, for which
        // Install only records the digest.
        rec.unzip = unzip.empty() ? 1 : std::atoi(unzip.c_str());
        const long versionSt = IxNumber(ix, "VersionST");
        // Only session files with an entry in the state are tested for resuming here. HTTP files
        // wait for their first piece in OnPiece, which tells their size.
        if (rec.urlType != kHttpUrl && UpgradeMemberExists(doc, rec.name))
            CheckResume(rec, Cut(StateText(Member(rec), "Hash", 63), 63));
        // A framework package runs alone: rows collected so far are replaced by this single record
        // and the remaining rows are not read.
        if (versionSt == 2 && rec.pkgType == 0 && m_bFramework) {
            m_nCurUpdateType = 1;
            m_nCurIndex = 0;
            m_curFile = rec.fileName;
            m_nAlreadyDownLen = rec.resumeOffset;
            m_hash = {};
            // The record is moved away here, so its name and offset have to be taken in the lines
            // before.
            m_files.assign(1, std::move(rec));
            RequestNextPiece();
            return;
        }
        m_files.push_back(std::move(rec));
    }
    m_nCurIndex = 0;
    // Type 0 tells RunUpgrade that the list is new and nothing has been downloaded yet. With an
    // empty list that call just reports completion.
    m_nCurUpdateType = 0;
    if (!m_files.empty()) {
        XLOG(XLOG_INFO, 0, "UPDS_Start");
        NotifyLocal("{\"UpdateState\":0}", "UPDS_Start", "0", 0, "", false);
    }
    RunUpgrade();
}

// ---- pieces -----------------------------------------------------------------------------------------

void CUpgradeService::RequestNextPiece() {
    // Sends one request and returns; the answer comes back through OnPiece, which decides whether
    // to call this again.
    if (m_nCurIndex >= m_files.size()) return;
    const UpgradeFileRec& rec = m_files[m_nCurIndex];
    if (rec.urlType == kHttpUrl) {
        std::string url = rec.fileName;
        if (url.rfind("http://", 0) == 0) url.erase(0, 7);
        const size_t slash = url.find('/');
        const std::string host = Cut(url.substr(0, slash), 127);
        const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
        if (!m_down)
            m_down = std::make_unique<CHttpDownFile>(this, m_pIAppCore ? m_pIAppCore->GetRSManager() : nullptr,
                                                     m_pIAppCore ? m_pIAppCore->GetQSID() : 0);
        m_down->AddTask(host.c_str(), path.c_str(), m_nAlreadyDownLen, m_nPieceLen);
        return;
    }
    const std::string request = upgrade_piece::BuildRequest(m_kind, m_curFile, m_nAlreadyDownLen, m_nPieceLen, m_hash);
    ISession* session = GetCurSession();
    qor::taapi::IJob* job = session ? session->CreateJob("CTAJob_RAW", 5, nullptr) : nullptr;
    if (!job) {
        XLOG(XLOG_ERR, 0, "回话异常");
        // With no job there will be no answer to continue the run, so the list is emptied to let a
        // later Run be accepted.
        m_files.clear();
        return;
    }
    job->Set("CmdNo", static_cast<int>(upgrade_piece::kCommand));
    job->Set("Body", request.data(), static_cast<int>(request.size()));
    SendJob(job, 0);
    job->Release();
}

void CUpgradeService::OnRawPiece(const std::string& body) {
    upgrade_piece::Answer answer;
    if (!upgrade_piece::ParseAnswer(body.data(), body.size(), answer)) {
        XLOG(XLOG_WARN, 0, "升级数据包不完整(Len=%d)", static_cast<int>(body.size()));
        AbandonFile("升级数据包不完整");
        return;
    }
    OnPiece(answer.hash, answer.piece);
}

void CUpgradeService::HandleRange(int code, const std::string& tag, int total, const std::string& data) {
    if (code != 200 && code != 206) {
        XLOG(XLOG_WARN, 0, "RangeNotify下载过程出错,清理当前下载环境");
        // If the downloader has been stopped, the error belongs to the shutdown: the partial file
        // and its state are kept for resuming.
        if (!m_down || !m_down->IsStopped()) {
            AbandonFile("文件下载失败");
        } else {
            XLOG(XLOG_WARN, 0, "客户端退出");
        }
        return;
    }
    if (m_nCurIndex >= m_files.size()) return;
    UpgradeFileRec& rec = m_files[m_nCurIndex];
    // An entity tag may stand for the digest only where the version answer gave none.
    if (!m_bNoETag && rec.announced.empty()) rec.digest = Cut(tag, 63);
    rec.size = total;
    // The HTTP total is put into the same head a session piece carries, without a digest, so
    // OnPiece handles both alike. A negative total becomes 0, which OnPiece rejects as an untold
    // size.
    UpgradeHash head;
    head.size = static_cast<uint32_t>(std::max(total, 0));
    OnPiece(head, data);
}

void CUpgradeService::OnPiece(const UpgradeHash& head, std::string_view piece) {
    m_hash = head;
    // The count grows before the piece is checked or written. For a file of 2500 bytes in pieces
    // of 1000 it goes 1000, 2000, 2500, and a previous value of 0 marks the first piece.
    const uint32_t previous = m_nAlreadyDownLen;
    m_nAlreadyDownLen += static_cast<uint32_t>(piece.size());
    if (m_nCurIndex >= m_files.size()) return;
    UpgradeFileRec& rec = m_files[m_nCurIndex];

    // For these files the size, and for session files the digest too, becomes known only with the
    // first piece, so the decision about resuming is made now.
    if (previous == 0 && ((m_nCurUpdateType == 1 && !m_bFramework) || rec.urlType == kHttpUrl)) {
        XLOG(XLOG_WARN, 0, "进入框架断线续传逻辑");
        if (rec.urlType != kHttpUrl) {
            rec.digest = UpgradeDigestHex(head.digest);
            // Without a digest from the version answer, the one sent with the pieces is what
            // CheckHash will compare with.
            if (rec.announced.empty() && head.HasDigest()) rec.announced = rec.digest;
            rec.hash = head;
            rec.size = static_cast<int>(head.size);
        }
        if (CheckResume(rec, Cut(StateText(Member(rec), "Hash", 63), 63))) {
            // The piece just received is not written when resuming. With 3000 of 8000 bytes
            // stored, the next request starts at 3000; with all 8000 stored, the file goes
            // straight to the hash check.
            m_nAlreadyDownLen = static_cast<uint32_t>(StateInt(Member(rec), "AlreadyDownLen"));
            if (m_nAlreadyDownLen == head.size) {
                m_file.reset();
                const std::optional<std::string> path = LocalPath(rec);
                XLOG(XLOG_NOTICE, 0, "文件已经存在,直接通知完成(szPath=%s,Size=%d)", path ? path->c_str() : "",
                     static_cast<int>(head.size));
                if (!CheckHash(rec)) {
                    XLOG(XLOG_WARN, 0, "文件(%s)下载后MD5检查失败", rec.fileName.c_str());
                    StopRun(-1, "文件下载失败");
                    return;
                }
                NotifyProgress();
                RunUpgrade();
            } else {
                RequestNextPiece();
            }
            return;
        }
    }

    // A failed write has already ended the run and emptied m_files, so rec no longer refers to a
    // live record and the function must return at once.
    if (!piece.empty() && !WritePiece(rec, piece)) return;
    XLOG(XLOG_INFO, 0, "m_nAlreadyDownLen=%d,m_Hash.m_dwSize=%d,MD5=%s", static_cast<int>(m_nAlreadyDownLen),
         static_cast<int>(m_hash.size), rec.digest.c_str());
    // A file whose size was not told, a piece past the told size, or an empty piece before the
    // end: the server's answers no longer describe one file.
    if (m_hash.size == 0 || m_nAlreadyDownLen > m_hash.size || (piece.empty() && m_nAlreadyDownLen < m_hash.size)) {
        AbandonFile("文件下载失败");
        return;
    }
    if (m_nAlreadyDownLen == m_hash.size) {
        // The file is closed before CheckHash opens it by name, and may delete it.
        m_file.reset();
        if (!CheckHash(rec)) {
            XLOG(XLOG_WARN, 0, "文件(%s)下载后MD5检查失败", rec.fileName.c_str());
            StopRun(-1, "文件下载失败");
            return;
        }
    }
    // This has to come before RunUpgrade, which zeroes the count and the size that the progress
    // message reports.
    NotifyProgress();
    if (m_nAlreadyDownLen < m_hash.size) {
        RequestNextPiece();
    } else {
        m_file.reset();
        RunUpgrade();
    }
}

bool CUpgradeService::WritePiece(UpgradeFileRec& rec, std::string_view piece) {
    const std::optional<std::string> path = LocalPath(rec);
    if (!m_file && path) {
        XLOG(XLOG_INFO, 0, "开始打开文件(szPath=%s)", path->c_str());
        // When resuming, mode "rb+" keeps the bytes already there and writing continues at the
        // stored offset. The file then stays open for the following pieces.
        if (rec.resumeOffset != 0) {
            m_file.reset(std::fopen(path->c_str(), "rb+"));
            if (m_file && std::fseek(m_file.get(), static_cast<long>(rec.resumeOffset), SEEK_SET) != 0) m_file.reset();
        }
        if (!m_file) m_file.reset(std::fopen(path->c_str(), "wb+"));
        XLOG(XLOG_INFO, 0, "打开文件(szPath=%s)", path->c_str());
    }
    // A file that cannot be made is a failed write: a piece is never counted unwritten.
    if (!m_file || std::fwrite(piece.data(), 1, piece.size(), m_file.get()) != piece.size()) {
        XLOG(XLOG_ERR, 0, "文件写入失败(szPath=%s)", path ? path->c_str() : rec.fileName.c_str());
        StopRun(-1, "文件写入失败");
        return false;
    }
    // Flushed before the new count is stored, so a run broken off in between leaves the recorded
    // progress behind the written bytes and not ahead of them.
    std::fflush(m_file.get());
    if (ILocalCfg* cache = Cache()) {
        const std::string member = Member(rec);
        cache->SetInt(member.c_str(), "AlreadyDownLen", static_cast<int32_t>(m_nAlreadyDownLen), -1, 0);
        cache->SetInt(member.c_str(), "FileLen", static_cast<int32_t>(m_hash.size), -1, 0);
        // The digest is stored with the count so that CheckResume can tell whether the partial
        // file belongs to the version offered next time.
        cache->SetString(member.c_str(), "Hash", rec.digest.c_str(), -1, 1);
    }
    return true;
}

// Returns true if the partial file can be continued, with the offset and head filled into rec. A
// stored digest that differs from the offered one means another version, and the partial file is
// deleted.
bool CUpgradeService::CheckResume(UpgradeFileRec& rec, const std::string& storedHash) {
    const std::optional<std::string> path = LocalPath(rec);
    const std::string member = Member(rec);
    ILocalCfg* cache = Cache();
    const int already = StateInt(member, "AlreadyDownLen");
    const int fileLen = StateInt(member, "FileLen");
    auto dropPartial = [&] {
        XLOG(XLOG_WARN, 0, "删除残缺文件(path=%s;name=%s)", path ? path->c_str() : "", rec.name.c_str());
        if (path) DeleteFile(path->c_str());
    };
    if (m_nCurUpdateType == 1 || rec.pkgType == 0) {
        DWORD length = 0;
        BYTE* data = path ? ReadWholeFile(path->c_str(), &length) : nullptr;
        ReleaseMem(data);
        // A download recorded as complete must have that length on disk: if the state says 5000 of
        // 5000 and the file holds 4200, it is deleted and fetched from the start.
        if (already == fileLen && static_cast<int64_t>(length) != already) {
            dropPartial();
            return false;
        }
    }
    // With nothing downloaded the stored digest is cleared, and because it is read again below,
    // the result is false. Otherwise OnPiece would discard the first piece and request offset 0
    // over and over.
    if (already == 0 && cache) cache->SetString(member.c_str(), "Hash", "", -1, 1);
    if (storedHash != rec.digest) {
        dropPartial();
        return false;
    }
    rec.resumeOffset = static_cast<uint32_t>(std::max(already, 0));
    rec.hash.size = static_cast<uint32_t>(std::max(rec.size, 0));
    const std::string hash = StateText(member, "Hash", 63);
    if (!hash.empty()) {
        if (rec.urlType != kHttpUrl) UpgradeDigestFromHex(hash, rec.hash.digest);
        // A known size also requires the file to exist, since a recorded offset is worthless
        // without the bytes before it.
        if (rec.hash.size == 0 || (path && PathFileExists(path->c_str()))) return true;
    }
    // Offset and head are cleared so that the download begins at byte 0.
    rec.size = 0;
    rec.resumeOffset = 0;
    rec.hash = {};
    return false;
}

bool CUpgradeService::CheckHash(const UpgradeFileRec& rec) {
    const std::optional<std::string> path = LocalPath(rec);
    DWORD length = 0;
    // The whole file is read into memory for the count. One that cannot be read fails the check if
    // a digest was announced.
    BYTE* data = path ? ReadWholeFile(path->c_str(), &length) : nullptr;
    char counted[33] = {};
    MD5HexDigest(data ? data : reinterpret_cast<const BYTE*>(""), data ? length : 0, counted);
    ReleaseMem(data);
    XLOG(XLOG_INFO, 0, "CheckHash(ServerMD5=%s;CountMD5=%s,FileLen=%d)", rec.announced.c_str(), counted,
         static_cast<int>(length));
    // Without a digest from the version server or the pieces there is nothing to compare with.
    if (rec.announced.empty()) {
        XLOG(XLOG_WARN, 0, "文件(%s)没有MD5可供校验", rec.fileName.c_str());
        return true;
    }
    if (data && strcasecmp(rec.announced.c_str(), counted) == 0) return true;
    XLOG(XLOG_WARN, 0, "删除校验失败文件(path=%s;name=%s)", path ? path->c_str() : "", rec.name.c_str());
    // The bad file is removed so that its content cannot be continued or installed later.
    if (path) DeleteFile(path->c_str());
    return false;
}

// ---- completion -------------------------------------------------------------------------------------

void CUpgradeService::RunUpgrade() {
    // Called when a file is complete or a new list has arrived; the update type decides what
    // follows. Type 2 installs the current file and goes to the next, type 1 records a single file
    // without installing it, and type 0 opens the list and switches to type 2.
    m_nAlreadyDownLen = 0;
    m_hash = {};
    XLOG(XLOG_INFO, 0, "m_nCurUpdateType=%d", m_nCurUpdateType);
    ILocalCfg* cache = Cache();
    if (m_nCurUpdateType == 2) {
        if (m_nCurIndex >= m_files.size()) {
            XLOG(XLOG_WARN, 0, "错误分支!");
            return;
        }
        // The index moves on before the installation, so from here m_nCurIndex names the next file
        // while rec is still the finished one. rec stays valid until ResetDownload empties the
        // list.
        UpgradeFileRec& rec = m_files[m_nCurIndex++];
        if (cache) {
            const std::string member = Member(rec);
            cache->SetString(member.c_str(), "FileName", rec.fileName.c_str(), -1, 0);
            cache->SetInt(member.c_str(), "URLType", rec.urlType, -1, 0);
            cache->SetString(member.c_str(), "DownCPLTime", std::to_string(Now()).c_str(), -1, 1);
        }
        // The outcome of an installation does not stop the run. A package that failed keeps its
        // old "CurMD5", which is what the next version query reports.
        Install(rec);
        const size_t count = m_files.size();
        if (m_nCurIndex == count) {
            const std::string list = PkgList();
            NotifyDone(true, rec.upType == kUpType1 ? 0 : 1, list);
            if (m_down) m_down->Stop();
            ResetDownload();
        } else {
            const UpgradeFileRec& next = m_files[m_nCurIndex];
            // Listeners hear when the files of upType 1 are through. With upTypes 1, 1, 0 a
            // UPDS_Done follows the second file, and the one with "AllDone" follows the third.
            if (rec.upType == kUpType1 && next.upType != kUpType1) NotifyDone(false, 0, PkgList());
            m_curFile = next.fileName;
            m_nAlreadyDownLen = next.resumeOffset;
            RequestNextPiece();
        }
        return;
    }
    if (m_nCurUpdateType == 1) {
        if (m_nCurIndex < m_files.size() && cache) {
            const UpgradeFileRec& rec = m_files[m_nCurIndex];
            const std::string member = Member(rec);
            cache->SetString(member.c_str(), "CurFrameworkVer", rec.digest.c_str(), -1, 0);
            cache->SetString(member.c_str(), "DownCPLTime", std::to_string(Now()).c_str(), -1, 0);
            cache->SetString(member.c_str(), "CurMD5", rec.digest.c_str(), -1, 1);
        }
        // The list text must be built before ResetDownload empties m_files.
        const std::string list = PkgList();
        ResetDownload();
        NotifyDone(false, 0, list);
        XLOG(XLOG_INFO, 0, "UPDS_Done");
        if (m_down) m_down->Stop();
        return;
    }
    if (!m_bQuery) return;  // the "upgrade.json" list builder is not part of the plain mode
    if (!m_files.empty()) {
        XLOG(XLOG_INFO, 0, "模块升级开始(%d)", static_cast<int>(m_files.size()));
        // If the first file is not of upType 1 there is no such group to wait for, so its
        // UPDS_Done goes out before any download.
        if (m_files[0].upType != kUpType1) {
            NotifyDone(false, 0, PkgList());
            XLOG(XLOG_INFO, 0, "UPDS_Done");
        }
        m_nCurUpdateType = 2;
        const UpgradeFileRec& rec = m_files[m_nCurIndex];
        m_curFile = rec.fileName;
        m_hash = rec.hash;
        m_nAlreadyDownLen = rec.resumeOffset;
        RequestNextPiece();
    } else {
        ResetDownload();
        NotifyDone(false, 0, "");
        XLOG(XLOG_INFO, 0, "UPDS_Done");
        if (m_down) m_down->Stop();
    }
}

void CUpgradeService::Install(UpgradeFileRec& rec) {
    ILocalCfg* cache = Cache();
    const std::string member = Member(rec);
    const std::optional<std::string> downloaded = LocalPath(rec);
    const std::string home = m_pIAppCore ? m_pIAppCore->GetRootPath() : "";
    // "UnZipPath" names a folder under the home folder; one that leaves it installs nothing.
    std::string target = home;
    // An empty "UnZipPath" means the home folder itself. A cleared target makes both the copy and
    // the extraction below fail without touching a file.
    if (!rec.unzipPath.empty() && !clibSafeJoin(home, rec.unzipPath, target)) target.clear();
    if (!target.empty() && target.back() != '/') target += '/';
    // Called only once a branch has done its work, because "CurMD5" is the digest the next version
    // query reports as present.
    auto setDigest = [&] {
        if (cache) cache->SetString(member.c_str(), "CurMD5", rec.digest.c_str(), -1, 1);
    };
    if (rec.unzip == kCopyPackage) {
        const std::string stored = UpgradeStoredName(rec.fileName);
        std::string copy;
        if (!downloaded || target.empty() || !clibSafeJoin(target, stored, copy)) {
            XLOG(XLOG_WARN, 0, "复制文件失败(file=%s;path=%s)", rec.fileName.c_str(), rec.unzipPath.c_str());
            return;
        }
        clibCreateDirectoryTree(target.c_str());
        // The exact name is replaced; no pattern built from a server's name reaches a deletion.
        DeleteFile(copy.c_str());
        if (!clibCopyFiles(downloaded->c_str(), copy.c_str(), FALSE, TRUE)) {
            XLOG(XLOG_WARN, 0, "复制文件失败(file=%s;path=%s)", downloaded->c_str(), target.c_str());
            return;
        }
        XLOG(XLOG_NOTICE, 0, "复制文件成功(zip=%s;file=%s)", downloaded->c_str(), target.c_str());
        char ext[8] = {};
        clibExtractFileExt(stored.c_str(), ext, sizeof ext);
        if (strcasecmp(ext, "zip") == 0) {
            // For a zip copied unopened, "loadsetting.json" names the archive to use. It is
            // written after the copy, so it does not point to a file that failed to arrive.
            const std::string setting = "{\"CurUseName\":" + Quoted(stored) + "}";
            if (!WriteWholeFile((target + "loadsetting.json").c_str(), setting.data(), static_cast<DWORD>(setting.size()))) {
                XLOG(XLOG_WARN, 0, "写入loadsetting.json失败(path=%s)", target.c_str());
                return;
            }
        }
        setDigest();
    } else if (rec.unzip == kUnzip) {
        if (downloaded && !target.empty() && UnzipInto(*downloaded, target)) {
            XLOG(XLOG_NOTICE, 0, "解压文件成功(zip=%s;file=%s)", downloaded->c_str(), target.c_str());
            std::string lower = Cut(rec.name, 31);
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // A package with "taapi" in its name, in whatever case, may bring a new engine
            // configuration, which the running engine gets at once.
            if (lower.find("taapi") != std::string::npos) ReloadEngineConfig();
            setDigest();
        } else {
            XLOG(XLOG_WARN, 0, "解压文件失败(zip=%s;file=%s)", downloaded ? downloaded->c_str() : "", target.c_str());
        }
    } else {
        XLOG(XLOG_NOTICE, 0, "更新CurMD5(Name=%s;MD5=%s)", rec.name.c_str(), rec.digest.c_str());
        setDigest();
    }
}

void CUpgradeService::ReloadEngineConfig() {
    ILocalCfg* taapi = m_pIAppCore ? m_pIAppCore->GetTaapiCfg() : nullptr;
    if (!taapi) return;
    // The settings are read anew from their source, turned into text and handed to the engine. If
    // the text comes out empty or fails, the engine keeps what it has.
    taapi->ReloadCfg(1);
    std::vector<char> buffer(131073, '\0');
    const int n = taapi->SaveToBuffer(buffer.data(), static_cast<int>(buffer.size()) - 1);
    ISessionManager* manager = m_pIAppCore->GetSessionManager();
    qor::taapi::IEngine* engine = manager ? manager->GetEngine() : nullptr;
    if (engine && n > 0) engine->Set("ConfigXml", buffer.data(), n);
}

// Returns 1 when another file has been requested and 0 when the list is finished, in which case
// m_files is empty and references into it are dead.
int CUpgradeService::SkipToNextFile() {
    m_file.reset();
    m_hash = {};
    ++m_nCurIndex;
    if (m_nCurIndex >= m_files.size()) {
        if (m_nCurUpdateType == 2) {
            const std::string list = PkgList();
            ResetDownload();
            NotifyDone(false, 0, list);
            XLOG(XLOG_NOTICE, 0, "UPDS_Done");
            if (m_down) m_down->Stop();
        } else {
            ResetDownload();
        }
        return 0;
    }
    const UpgradeFileRec& next = m_files[m_nCurIndex];
    XLOG(XLOG_WARN, 0, "文件(%s)下载失败,继续下载(%s)", m_files[m_nCurIndex - 1].fileName.c_str(), next.fileName.c_str());
    m_curFile = next.fileName;
    // The next file brings its own head and offset, so a partial download found by CheckResume
    // continues where it stopped.
    m_hash = next.hash;
    m_nAlreadyDownLen = next.resumeOffset;
    RequestNextPiece();
    return 1;
}

// Ends the whole run, waiting files included, whereas AbandonFile gives up one file and lets the
// rest continue.
void CUpgradeService::StopRun(int code, const char* text) {
    NotifyFailure(code, text);
    // The run ends here; a later Start may try again.
    ResetDownload();
}

void CUpgradeService::AbandonFile(const char* why) {
    if (m_nCurIndex < m_files.size()) {
        const UpgradeFileRec& rec = m_files[m_nCurIndex];
        // The file is closed before it is deleted, and the stored count and digest are cleared
        // with it, so a later run starts this file from the beginning.
        m_file.reset();
        if (const std::optional<std::string> path = LocalPath(rec)) DeleteFile(path->c_str());
        if (ILocalCfg* cache = Cache()) {
            cache->SetInt(Member(rec).c_str(), "AlreadyDownLen", 0, -1, 0);
            cache->SetString(Member(rec).c_str(), "Hash", "", -1, 1);
        }
        XLOG(XLOG_WARN, 0, "%s(%s)", why, rec.fileName.c_str());
    }
    // The failure is reported only if no further file was requested.
    if (SkipToNextFile() == 0) NotifyFailure(-1, why);
}

// ---- notifications ----------------------------------------------------------------------------------

std::string CUpgradeService::PkgList() const {
    std::string list;
    // Names the entire list, failed files included, with a comma after each: "a.zip,b.zip,".
    for (const UpgradeFileRec& rec : m_files) list += rec.fileName + ",";
    return list;
}

void CUpgradeService::NotifyDone(bool withAllDone, int updateState, const std::string& pkgList) {
    // A last message for one file reads {"PkgList":"a.zip,","UpdateState":0,"AllDone":1}; without
    // the flag the final member is left out.
    std::string content = "{\"PkgList\":" + Quoted(pkgList) + ",\"UpdateState\":" + std::to_string(updateState);
    if (withAllDone) content += ",\"AllDone\":1";
    content += "}";
    NotifyLocal(content.c_str(), "UPDS_Done", "0", 0, "", false);
}

void CUpgradeService::NotifyProgress() {
    const std::string content = "{\"FName\":" + Quoted(m_curFile) + ",\"FSize\":" + std::to_string(m_hash.size) +
                                ",\"AlreadDownLen\":" + std::to_string(m_nAlreadyDownLen) + "}";
    NotifyLocal(content.c_str(), "UPDS_progress", "0", 0, "", false);
}

void CUpgradeService::NotifyFailure(int code, const char* text) { NotifyLocal("{}", nullptr, "0", code, text, true); }

}  // namespace qor::mobile
