/*
 * Downloads files from the quote server by a chain of requests, each sent from the answer to the
 * one before. SetValue registers a record under the caller's value, SendRequest asks for length
 * and digest, OnFileInfo either answers from the cached copy or asks for the first piece, and
 * OnPiece repeats until the file is whole. That value travels as the job's value, so an answer
 * finds its record in m_downloads. Finish closes the chain by removing the record and notifying
 * the caller, so a step that fails must end there and send nothing more.
 */
#include "SessionManager/QuoteServices/CHQFileSvc.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "SessionManager/Core/ServiceRegistry.h"
#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteJobs.h"
#include "clib/Files.h"
#include "clib/XLog.h"
#include "crypto/MD5.h"

namespace qor::mobile {

using namespace hqbytes;
using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr int kReqFileInfo = 4629;
constexpr int kReqFilePiece = 4631;
// Both requests end in the 100-byte name field: 6 + 100 = 106 and 14 + 100 = 114. The piece
// request holds number at 0, file parameter at 2, offset at 6, piece size at 10 and name at 14.
constexpr size_t kInfoRequestSize = 106, kPieceRequestSize = 114, kNameField = 100;
constexpr size_t kInfoLength = 4, kInfoDigest = 9, kPieceLength = 4, kPieceData = 8;

constexpr char kNoFile[] = "文件不存在";
constexpr char kNoJob[] = "Job申请失败";
// Our own checks of what the server sends.
constexpr char kBadName[] = "文件名非法";
constexpr char kBadAnswer[] = "文件应答异常";
constexpr char kBadDigest[] = "文件校验失败";

// Copies at most 99 bytes, so in a zero-filled body the name stays terminated. A 120-byte name is
// sent as its first 99 bytes.
void PutName(std::vector<uint8_t>& body, size_t at, const std::string& name) {
    std::memcpy(body.data() + at, name.data(), std::min(name.size(), kNameField - 1));
}

std::string HexMD5(const std::vector<uint8_t>& data) {
    char hex[33];
    MD5HexDigest(data.data(), data.size(), hex);
    return hex;
}

// An empty digest matches nothing, so a server answer without a digest can neither confirm the
// cached copy nor pass the final check. Letter case is ignored because the two hex texts may
// differ in it.
bool SameDigest(const std::string& a, const std::string& b) { return !a.empty() && strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

IDataService* CHQFileSvc::Create(IMBClient* client, IAppCore* core) { return new CHQFileSvc(client, core); }

// Without a core the constructor stops early and m_cacheDir stays empty. CachePath then returns an
// empty path for every name, and SendRequest ends each download with an error notice. The
// temporary path is used as a plain prefix, with no separator added.
CHQFileSvc::CHQFileSvc(IMBClient* client, IAppCore* core, std::shared_ptr<QuoteClock> clock)
    : CDataServiceBase(client, core, "HQFileSvc", 0), m_clock(std::move(clock)) {
    if (!core) return;
    core->RegisterEventHook(this);
    m_pInfo = core->GetLocalCfg("HQFileInfo.json", CfgType_Json, core->GetTmpPath(), 0);
    m_cacheDir = std::string(core->GetTmpPath() ? core->GetTmpPath() : "") + "HQFileCache/";
}

CHQFileSvc::~CHQFileSvc() {
    if (m_pIAppCore) m_pIAppCore->UnRegisterEventHook(this);
}

const DataServiceInfo* CHQFileSvc::GetServiceInfo() { return FindServiceInfo("HQFileSvc"); }

std::string CHQFileSvc::CachePath(const std::string& name) const {
    std::string path;
    if (m_cacheDir.empty() || !clibSafeJoin(m_cacheDir, name, path)) return {};
    return path;
}

size_t CHQFileSvc::Downloads() {
    Guard guard(m_lock);
    return m_downloads.size();
}

// The third argument is read as 64 bits, so callers must pass an int64_t and not a plain int. An
// unknown key is logged and also returns 0.
int CHQFileSvc::SetValue(const char* key, ...) {
    if (!key || std::strcmp(key, "DownFile") != 0) {
        XLOG(XLOG_NOTICE, 0, "不存在Key=%s", key ? key : "");
        return 0;
    }
    va_list args;
    va_start(args, key);
    const char* name = va_arg(args, const char*);
    const int32_t param = va_arg(args, int32_t);
    const int64_t value = va_arg(args, int64_t);
    va_end(args);
    auto download = std::make_unique<Download>();
    download->name = name ? name : "";
    download->param = param;
    // The section is the name with its slashes replaced: "a/b.txt" is recorded under "a|b.txt".
    download->section = download->name;
    for (char& c : download->section)
        if (c == '/') c = '|';
    if (m_pInfo) {
        char digest[64] = {};
        m_pInfo->GetString(download->section.c_str(), "LocalMD5", "", digest, sizeof digest, -1, 0);
        download->localDigest = digest;
        download->length = m_pInfo->GetInt(download->section.c_str(), "FileLen", 0, -1, 0);
    }
    Guard guard(m_lock);
    m_lastValue = value;
    // Registering a value again replaces the earlier record, including data already received for
    // it.
    m_downloads[value] = std::move(download);
    return 0;
}

int CHQFileSvc::SendRequest(int64_t value) {
    std::string name;
    {
        Guard guard(m_lock);
        if (!m_pIMBClient) return 1;
        auto found = m_downloads.find(value);
        if (found == m_downloads.end()) return 1;
        name = found->second->name;
    }
    // The name is checked before anything is sent. The caller learns of a rejected name from the
    // notice, so the return value is still 0.
    if (CachePath(name).empty()) {
        XLOG(XLOG_WARN, 0, "HQFileSvc 文件名越出缓存目录(%s)", name.c_str());
        Finish(value, -1, kBadName);
        return 0;
    }
    std::vector<uint8_t> body(kInfoRequestSize, 0);
    PutU16(body.data(), kReqFileInfo);
    PutName(body, 6, name);
    SendStep(value, kReqFileInfo, body);
    return 0;
}

// Both failure paths call Finish, so after false the record is gone and the caller must not touch
// the download again.
bool CHQFileSvc::SendStep(int64_t value, int reqNo, const std::vector<uint8_t>& body) {
    qor::taapi::IJob* job = quotejobs::CreateRedirect(GetCurSession(), reqNo, body.data(), body.size(), 0);
    if (!job) {
        Finish(value, -1, kNoJob);
        return false;
    }
    // A session that refuses the job (not logged in yet) would leave the caller waiting for good.
    const int sent = SendJob(job, static_cast<intptr_t>(value));
    job->Release();
    if (sent != 0) Finish(value, -1, kNoJob);
    return sent == 0;
}

void CHQFileSvc::OnJobSuccess(qor::taapi::IJob* job, const char*, const char*, const BYTE* body, int length,
                              intptr_t value) {
    const size_t size = body && length > 0 ? size_t(length) : 0;
    // A body of exactly one byte is how the server reports a missing file, for either request.
    if (size == 1) return Finish(value, -1, kNoFile);
    const int reqNo = quotejobs::Int(job, "ReqNo");
    if (reqNo == kReqFileInfo) OnFileInfo(value, body, size);
    else if (reqNo == kReqFilePiece) OnPiece(value, body, size);
}

bool CHQFileSvc::OnJobFail(qor::taapi::IJob*, const char*, const char*, uint32_t, const char*, intptr_t value) {
    Guard guard(m_lock);
    m_lastValue = value;
    m_nJobData = static_cast<int>(value);
    return false;
}

void CHQFileSvc::OnFileInfo(int64_t value, const uint8_t* body, size_t length) {
    // The length field fills bytes 4 to 7, so 8 bytes are the minimum; the digest from byte 9 may
    // be absent.
    if (length < kInfoLength + 4) return Finish(value, -1, kBadAnswer);
    const int32_t fileLength = S32(body + kInfoLength);
    if (fileLength == 0) return Finish(value, -1, kNoFile);
    // Negative lengths must stop here, because OnPiece casts the length to size_t and a negative
    // one would become a huge limit.
    if (fileLength < 0) return Finish(value, -1, kBadAnswer);
    const std::string digest = length > kInfoDigest ? std::string(reinterpret_cast<const char*>(body + kInfoDigest),
                                                                  FieldTextLength(body + kInfoDigest, length - kInfoDigest))
                                                    : std::string();
    std::string name;
    bool cached = false;
    int32_t param = 0;
    {
        Guard guard(m_lock);
        auto found = m_downloads.find(value);
        // The lock is recursive, so Finish may take it again here. It finds no record either, logs
        // that and returns before the null text is used.
        if (found == m_downloads.end()) return Finish(value, -1, nullptr);
        Download& d = *found->second;
        name = d.name;
        param = d.param;
        // Three things must hold for the cached copy: its recorded digest equals the server's, its
        // size equals the recorded length, and its content hashes to that digest.
        if (SameDigest(digest, d.localDigest)) {
            std::ifstream in(CachePath(name), std::ios::binary);
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A copy changed on disk since it was stored is fetched again, never answered.
            if (in.good() || in.eof()) {
                if (data.size() == size_t(d.length) && SameDigest(HexMD5(data), digest)) {
                    d.data = std::move(data);
                    cached = true;
                }
            }
        }
        if (!cached) {
            // Until now d.length was the length recorded for the cached copy; from here on it is
            // the length the server announced, against which OnPiece measures.
            d.serverDigest = digest;
            d.length = fileLength;
            d.data.clear();
        }
    }
    if (cached) return Finish(value, 0, nullptr);
    std::vector<uint8_t> request(kPieceRequestSize, 0);
    PutU16(request.data(), kReqFilePiece);
    PutS32(request.data() + 2, param);
    PutS32(request.data() + 6, 0);
    PutS32(request.data() + 10, kPieceSize);
    PutName(request, 14, name);
    SendStep(value, kReqFilePiece, request);
}

// The outcome is worked out under the lock, as a failure text, a next request or a finished file,
// and acted on after the lock is released.
void CHQFileSvc::OnPiece(int64_t value, const uint8_t* body, size_t length) {
    std::vector<uint8_t> request;
    bool done = false;
    const char* failure = nullptr;
    {
        Guard guard(m_lock);
        auto found = m_downloads.find(value);
        if (found == m_downloads.end()) return Finish(value, -1, nullptr);
        Download& d = *found->second;
        // A body too short for its header gives -1, and the piece < 0 test then comes first, so
        // length - kPieceData is not evaluated where it would wrap around.
        const int32_t piece = length >= kPieceData ? S32(body + kPieceLength) : -1;
        // A piece may not claim more bytes than arrived, nor take the file past its announced
        // length. With 60000 of 65000 bytes received, at most 5000 more are accepted.
        if (piece < 0 || size_t(piece) > length - kPieceData || d.data.size() + size_t(piece) > size_t(d.length)) {
            XLOG(XLOG_WARN, 0, "HQFileSvc 文件片段异常(%s,AnsLen=%d,Piece=%d,Received=%d,FileLen=%d)", d.name.c_str(),
                 int(length), piece, int(d.data.size()), d.length);
            failure = kBadAnswer;
        } else {
            d.data.insert(d.data.end(), body + kPieceData, body + kPieceData + piece);
            // A full piece means more is requested, starting at the bytes held so far. A file of
            // 65000 bytes is asked for at 0, 30000 and 60000. One of exactly 60000 also needs the
            // third request, whose empty piece leads to the checks below.
            if (piece == kPieceSize) {
                request.assign(kPieceRequestSize, 0);
                PutU16(request.data(), kReqFilePiece);
                PutS32(request.data() + 2, d.param);
                PutS32(request.data() + 6, static_cast<int32_t>(d.data.size()));
                PutS32(request.data() + 10, kPieceSize);
                PutName(request, 14, d.name);
            } else if (d.data.size() != size_t(d.length)) {
                XLOG(XLOG_WARN, 0, "HQFileSvc 文件不完整(%s,Received=%d,FileLen=%d)", d.name.c_str(), int(d.data.size()),
                     d.length);
                failure = kBadAnswer;
            } else if (!SameDigest(HexMD5(d.data), d.serverDigest)) {
                XLOG(XLOG_WARN, 0, "HQFileSvc 文件摘要不符(%s,MD5=%s,Server=%s)", d.name.c_str(), HexMD5(d.data).c_str(),
                     d.serverDigest.c_str());
                failure = kBadDigest;
            } else {
                done = Store(d);
            }
        }
    }
    if (failure) return Finish(value, -1, failure);
    if (!request.empty()) {
        SendStep(value, kReqFilePiece, request);
        return;
    }
    if (done) Finish(value, 0, nullptr);
}

// Runs under the lock held by OnPiece. It returns true even when the copy cannot be written, so
// the caller still gets the data from memory. The record may then describe a file that is not
// there, which OnFileInfo finds out by hashing the copy.
bool CHQFileSvc::Store(const Download& d) {
    if (m_pInfo) {
        m_pInfo->SetString(d.section.c_str(), "LocalMD5", d.serverDigest.c_str(), -1, 1);
        m_pInfo->SetInt(d.section.c_str(), "FileLen", d.length, -1, 1);
        m_pInfo->SetInt(d.section.c_str(), "UpdateTime", static_cast<int32_t>(m_clock->Now()), -1, 1);
    }
    const std::string path = CachePath(d.name);
    if (path.empty()) return true;
    const std::filesystem::path file(path);
    std::error_code ec;
    if (!std::filesystem::exists(file.parent_path(), ec)) clibCreateDirectoryTree(file.parent_path().string().c_str());
    // Written aside and renamed, so a reader never meets half a file.
    const std::string part = path + ".part";
    if (FILE* out = std::fopen(part.c_str(), "wb")) {
        const bool written = std::fwrite(d.data.data(), 1, d.data.size(), out) == d.data.size();
        // Buffered bytes may reach the disk only at fclose, so its result counts as much as that
        // of fwrite. On failure the partial file is removed and the old copy stays.
        if (std::fclose(out) == 0 && written) std::filesystem::rename(part, file, ec);
        else std::filesystem::remove(part, ec);
    }
    return true;
}

// Taking the record out under the lock means a download is answered once; a second call for the
// same value only logs.
void CHQFileSvc::Finish(int64_t value, int code, const char* text) {
    std::unique_ptr<Download> download;
    ISession* session = nullptr;
    {
        Guard guard(m_lock);
        auto found = m_downloads.find(value);
        if (found == m_downloads.end()) {
            XLOG(XLOG_WARN, 0, "查找存在映射失败(%d)", static_cast<int>(value));
            return;
        }
        download = std::move(found->second);
        m_downloads.erase(found);
        if (code != 0) {
            m_lastValue = value;
            m_nJobData = static_cast<int>(value);
        }
        session = m_pISession;
        // The extra reference keeps the session alive after the lock is released; it is given back
        // at the end.
        if (session) session->AddRef();
    }
    if (code != 0) {
        NotifyLocal("{}", "", "0", code, text, true);
    } else if (qor::taapi::IJob* job = session ? session->CreateJob("CTAJob_InetTQL", 5,
                                                                   reinterpret_cast<void*>(static_cast<intptr_t>(value)))
                                               : nullptr) {
        const std::string name = std::string("Local:") + GetServiceName();
        job->Set("Name", name.c_str());
        // The body is the exact bytes of the file, with no terminating zero added.
        job->Set("Body", download->data.data(), static_cast<int>(download->data.size()));
        quotejobs::Deliver(session, job);
        job->Release();
    } else {
        XLOG(XLOG_ERR, 0, "%s %s", "pIJobSend != NULL", "Must be True");
    }
    if (session) session->Release();
}

}  // namespace qor::mobile
