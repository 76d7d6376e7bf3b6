/*
 * Uploads a local file to the server's file service in two ways that share the parameter parsing,
 * the opening of the file and the 337-byte head record. The chained way installs itself as the
 * client's job filter, and each completed step makes the filter build the next one from the open
 * file. The pipelined way keeps a plan of unsent blocks and a map of unanswered ones, and refills
 * its window whenever an answer is parsed. In both, the head must be answered before a block goes
 * out, because that answer carries the file identifier, and the end call comes after the last
 * block.
 */
#include "taapi/TAJob_TFSUpLoad.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "clib/CodePage.h"
#include "clib/GbkText.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob_TFS.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

RT_IMPLEMENT_CLASS(CTAJob_TFSUpLoad, CTAJob_InetTQL)
RT_IMPLEMENT_CLASS(CTAJob_TFSUpLoadEx, CTAJob_InetTQL)

namespace {

using namespace ta_wire;

// The call names travel with their terminating zero: sizeof, not strlen, gives both the option
// length and the number of bytes copied.
constexpr char kBodyCall[] = "QORDFS.UpLoadBody";
constexpr char kOverCall[] = "QORDFS.UpLoadOver";
// Taken when the head's answer is too short to name a block size, that is under 13 bytes.
constexpr uint32_t kDefaultServerBlock = 2046;

// The upload head record shared by both uploads; false when the file cannot be read.
bool WriteHeadRecord(unsigned char* record, FILE* file, const std::string& remote, bool cover, uint64_t size,
                     uint32_t blockSize, uint32_t flag) {
    // Clearing first leaves the path zero-terminated and the unused tail of the record zero.
    std::memset(record, 0, CTAJob_TFSUpLoadEx::kHeadSize);
    Put16(record, 3503);
    record[2] = cover ? 1 : 0;
    // The path field runs from 3 to 258. At most 255 bytes are copied, so a longer path is cut and
    // a zero still stands before the digest at 259.
    std::memcpy(record + 3, remote.data(), std::min<size_t>(remote.size(), 255));
    std::string digest = TFSFileDigest(file);
    // An unreadable file gives an empty digest, so the length test is also the test for a read
    // failure.
    if (digest.size() != 32) return false;
    std::memcpy(record + 259, digest.data(), 32);
    Put64(record + 291, size);
    // The block count is rounded up: 5000 bytes in blocks of 2046 give 7045 / 2046 = 3. An empty
    // file gives 0. blockSize must not be zero.
    Put32(record + 299, static_cast<uint32_t>((size + blockSize - 1) / blockSize));
    Put16(record + 303, flag);
    return true;
}

// Opens the file for binary reading and gives its size from the open handle. The name is converted
// from GB18030 (code page 54936) to UTF-8 first. On failure the result is null and *size is left
// as it was; on success the caller owns the handle and must close it.
FILE* OpenForReading(const std::string& local, uint64_t* size) {
    std::vector<char> utf8(3072);
    if (clibMultiByteToUtf8(local.c_str(), 54936, utf8.data(), static_cast<int>(utf8.size())) < 0) return nullptr;
    FILE* file = std::fopen(utf8.data(), "rb");
    struct stat info {};
    if (file && fstat(fileno(file), &info) != 0) {
        std::fclose(file);
        return nullptr;
    }
    if (file) *size = static_cast<uint64_t>(info.st_size);
    return file;
}

// The parameters both upload jobs take (the remote path, the local file, whether to overwrite):
// false, with nothing read, when `name` is none of them.
bool SetUploadParam(const char* name, va_list args, std::string& remote, std::string& local, bool& cover) {
    // The arguments are read in the order remote path, local path, overwrite flag, and the caller
    // must pass them in that order and with those types. Since args has been consumed once a name
    // matches, callers return at once and do not hand the list on to the base class.
    if (std::strcmp(name, "TFSParam") == 0) {
        remote = TFSRemoteForm(va_arg(args, const char*));
        const char* file = va_arg(args, const char*);
        local = file ? file : "";
        cover = va_arg(args, int) != 0;
    } else if (std::strcmp(name, "TFSParamRemotePath") == 0) {
        remote = TFSRemoteForm(va_arg(args, const char*));
    } else if (std::strcmp(name, "TFSParamLocalPath") == 0) {
        const char* file = va_arg(args, const char*);
        local = file ? file : "";
    } else if (std::strcmp(name, "TFSParamCover") == 0) {
        cover = va_arg(args, int) != 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// ---- chained upload --------------------------------------------------------------------------------

CTAJob_TFSUpLoad::CTAJob_TFSUpLoad() {
    // This is the name for the head. The steps that OnChainJob creates are of the same class and
    // replace it through SetName.
    m_strName = "QORDFS.UpLoadHead";
    m_bComposite = false;
    m_bNoEncrypt = true;
    TAPrintLog(5, "CTAJob_TFSUpLoad(),0x%p", static_cast<void*>(this));
}

CTAJob_TFSUpLoad::~CTAJob_TFSUpLoad() {
    CloseFile();
    // The client holds a raw pointer to this job as its filter data, so a job destroyed in
    // mid-chain has to take the filter out first. The chain's own steps are not configured and
    // skip this.
    if (m_bConfigured) RemoveFilter();
    TAPrintLog(5, "~CTAJob_TFSUpLoad(),0x%p", static_cast<void*>(this));
}

// Releases the file and the block buffer together. OnChainJob reads a missing file or an empty
// buffer as the sign that the end call has already gone out, so neither may be released while
// blocks remain.
void CTAJob_TFSUpLoad::CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

int CTAJob_TFSUpLoad::_set(const char* name, va_list args) {
    if (!name || !SetUploadParam(name, args, m_strRemote, m_strLocal, m_bCover))
        return CTAJob_InetTQL::_set(name, args);
    // Only the combined "TFSParam" turns the job into an upload. Setting the paths or the
    // overwrite flag one by one stores them but leaves it a plain named call.
    if (std::strcmp(name, "TFSParam") == 0) m_bConfigured = true;
    return 0;
}

void CTAJob_TFSUpLoad::OnExecute() {
    if (!m_bConfigured) {
        CTAJob_InetTQL::OnExecute();
        return;
    }
    CloseFile();
    m_pFile = OpenForReading(m_strLocal, &m_nFileSize);
    if (!m_pFile) {
        Fail(TAERR_JOB_DATA, "UpLoad File Failed");
        return;
    }
    if (!IsINetClient(m_pOwner)) {
        Fail(TAERR_JOB_DATA, "Client is NULL");
        return;
    }
    // A segment has to hold a whole block and 512 bytes more: 2046 + 512 = 2558 is the smallest
    // size accepted.
    if (m_pEngine && m_pEngine->Config().nReqSegmentSize <= 2557) {
        Fail(TAERR_JOB_DATA, "ReqBufSize is illegal");
        return;
    }
    unsigned char record[CTAJob_TFSUpLoadEx::kHeadSize];
    if (!WriteHeadRecord(record, m_pFile, m_strRemote, m_bCover, m_nFileSize, kBlockSize, 0)) {
        Fail(TAERR_JOB_DATA, "UpLoad File Failed");
        return;
    }
    SetBody(record, sizeof(record));
    PFN_TA_JOB_FILTER previous = nullptr;
    // The client's present filter is saved before it is replaced, since OnChainJob forwards other
    // jobs to it and RemoveFilter puts it back. All the checks come before this point, so a job
    // that fails on one of them leaves the client's filter untouched.
    m_pOwner->GetJobFilterProc(&previous, &m_pPrevFilterData);
    m_pfnPrevFilter = reinterpret_cast<void*>(previous);
    m_pOwner->SetJobFilterProc(&CTAJob_TFSUpLoad::OnClientJob, this);
    m_pOwner->AddJobFilterClass(GetRuntimeClass());
    m_bFilterInstalled = true;
    // The head is sent only after the filter is in place, because its completion is what starts
    // the chain.
    CTAJob_InetTQL::OnExecute();
}

// Handles the head's answer. The base class parses it first; for a configured job with a complete
// answer and no error, the file identifier is then taken and the buffer made ready, which lets
// OnChainJob go on. A failure set here reaches the filter as the job's "ErrType" and ends the
// chain.
void CTAJob_TFSUpLoad::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTAJob_InetTQL::ParseAnswer(peer, trans);
    if (!m_bConfigured || GetErrType() != 0 || !m_bAnswerComplete) return;
    const BYTE* body = GetBody();
    // The answer needs 9 bytes: a status byte, which must be 0, and the 8-byte file identifier.
    if (!body || GetBodyLength() <= 8 || body[0] != 0) {
        Fail(TAERR_JOB_DATA, "UpLoad File Failed");
        return;
    }
    m_nFileId = Get64(body + 1);
    // The buffer has room for the 18-byte block head and 2046 bytes of data, with one byte to
    // spare.
    m_buffer.assign(kBlockSize + 19, '\0');
    // The digest was read through this same handle, so the position must go back to the start
    // before the first block is read.
    if (std::fseek(m_pFile, 0, SEEK_SET) != 0) Fail(TAERR_JOB_DATA, "UpLoad File Failed");
}

// Restores the saved filter. The flag makes repeated calls harmless, which matters because the end
// of the chain, a failure and the destructor can each come here.
void CTAJob_TFSUpLoad::RemoveFilter() {
    if (!m_bFilterInstalled || !m_pOwner) return;
    m_pOwner->RemoveJobFilterClass(GetRuntimeClass());
    m_pOwner->SetJobFilterProc(reinterpret_cast<PFN_TA_JOB_FILTER>(m_pfnPrevFilter), m_pPrevFilterData);
    m_bFilterInstalled = false;
}

// Static entry point that the client calls with this job as data. Result 0 means the job was
// handled, with *next set if the chain goes on, and kTAFilterPass leaves the job to its normal
// way; any other result is an error and takes the filter out.
int CTAJob_TFSUpLoad::OnClientJob(void* data, qor::taapi::IJob* job, qor::taapi::IJob** next) {
    auto* self = static_cast<CTAJob_TFSUpLoad*>(data);
    if (!self || !job) return TAERR_JOB_DATA;
    int result = self->OnChainJob(job, next);
    if (result != 0 && result != kTAFilterPass) self->RemoveFilter();
    return result;
}

// Advances the chain by one step for each completed job of this class, the head included. A
// 5000-byte file gives blocks 0 and 1 of 2046 bytes, block 2 of 908 bytes and then the end call;
// the completion of the end call finds the file closed and finishes the chain.
int CTAJob_TFSUpLoad::OnChainJob(qor::taapi::IJob* job, qor::taapi::IJob** next) {
    if (!m_pEngine || !IsINetClient(m_pOwner)) {
        if (m_pOwner) SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_JOB_DATA, "%s", "Client is NULL");
        return TAERR_JOB_DATA;
    }
    const char* cls = nullptr;
    job->Get("ObjClsName", &cls);
    // Jobs of other classes on the same client are not part of the chain, so they go to the filter
    // that was there before, or pass if there was none.
    if (!cls || std::strcmp(cls, "CTAJob_TFSUpLoad") != 0) {
        auto previous = reinterpret_cast<PFN_TA_JOB_FILTER>(m_pfnPrevFilter);
        return previous ? previous(m_pPrevFilterData, job, next) : kTAFilterPass;
    }
    uint32_t errType = 0;
    job->Get("ErrType", &errType);
    // A failed step ends the chain with its own error type as the result.
    if (errType != 0) return static_cast<int>(errType);
    if (!m_pFile || m_buffer.empty()) {
        // The end call completed: the client gets its filter back and the head job is posted.
        RemoveFilter();
        ClearOption();
        ClearBody();
        return 0;
    }
    // The step is never given "TFSParam", so its OnExecute and ParseAnswer act as a plain named
    // call and it installs no filter of its own.
    CRTObject* object = m_pEngine->CreateObject(m_pOwner, RTCLASS(CTAJob_TFSUpLoad), 0, 0, nullptr);
    auto* step = dynamic_cast<CTAJob_TFSUpLoad*>(object);
    if (!step) {
        if (object) m_pEngine->DestroyObject(object);
        SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_NO_TRANSACTION, "%s", "UpLoad File Failed");
        return TAERR_NO_TRANSACTION;
    }
    auto* block = reinterpret_cast<unsigned char*>(m_buffer.data());
    // The data is read straight in behind the space for the block head, so head and data form one
    // contiguous body.
    const size_t length = std::fread(block + CTAJob_TFSUpLoadEx::kBlockHead, 1, kBlockSize, m_pFile);
    if (length > 0) {
        Put16(block, 3504);
        Put64(block + 2, m_nFileId);
        Put32(block + 10, m_nNextBlock++);
        Put32(block + 14, static_cast<uint32_t>(length));
        step->SetName("QORDFS.UpLoadBody");
        step->SetBody(block, static_cast<uint32_t>(CTAJob_TFSUpLoadEx::kBlockHead + length));
        // The running total must match the size announced in the head by the time the file gives
        // no more data. A file that grew during the upload therefore also ends in the failure
        // below.
        m_nBytesSent += length;
    } else if (m_nBytesSent != m_nFileSize) {
        // The file shrank under the chain: it ends with a failure rather than empty blocks.
        step->ToIJob()->Release();
        SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_JOB_DATA, "%s", "UpLoad File Failed");
        return TAERR_JOB_DATA;
    } else {
        unsigned char id[8];
        Put64(id, m_nFileId);
        step->SetName("QORDFS.UpLoadOver");
        step->SetBody(id, sizeof(id));
        // Closing here marks the end call as issued: the next completion takes the finishing
        // branch above.
        CloseFile();
    }
    *next = step->ToIJob();
    return 0;
}

// ---- pipelined upload --------------------------------------------------------------------------------

CTAJob_TFSUpLoadEx::CTAJob_TFSUpLoadEx() {
    m_strName = "QORDFS.UpLoadHead";
    m_bNoEncrypt = true;
    TAPrintLog(5, "CTAJob_TFSUpLoadEx(),0x%p", static_cast<void*>(this));
}

CTAJob_TFSUpLoadEx::~CTAJob_TFSUpLoadEx() {
    CloseFile();
    TAPrintLog(5, "~CTAJob_TFSUpLoadEx(),0x%p", static_cast<void*>(this));
}

void CTAJob_TFSUpLoadEx::CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

int CTAJob_TFSUpLoadEx::_set(const char* name, va_list args) {
    if (!name) return CTAJob_InetTQL::_set(name, args);
    // Names that match nothing leave args unread, so the tests below and the base class can still
    // take their value from it.
    if (SetUploadParam(name, args, m_strRemote, m_strLocal, m_bCover)) return 0;
    if (std::strcmp(name, "TFSParamFlag") == 0) {
        m_nFlag = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "RetryCount") == 0) {
        m_nRetryCount = va_arg(args, uint32_t);
    } else if (std::strcmp(name, "RateControl") == 0) {
        m_nRateControl = va_arg(args, uint32_t);
    } else {
        return CTAJob_InetTQL::_set(name, args);
    }
    return 0;
}

void CTAJob_TFSUpLoadEx::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "TFSFullSize") == 0) {
        *va_arg(args, uint32_t*) = static_cast<uint32_t>(m_nFileSize);
    } else if (name && std::strcmp(name, "TFSCurrSize") == 0) {
        // Progress is the file size less the planned blocks, so blocks sent but unanswered count
        // as done and a refused block lowers the figure again. The last block is counted at full
        // size: with 5000 bytes and three planned blocks of 2046, left is 6138, and the comparison
        // gives 0 instead of wrapping round.
        uint64_t left = static_cast<uint64_t>(m_planned.size()) * m_nBlockSize;
        *va_arg(args, uint32_t*) = static_cast<uint32_t>(m_nFileSize > left ? m_nFileSize - left : 0);
    } else if (name && std::strcmp(name, "TFSServerPath") == 0) {
        char* buffer = va_arg(args, char*);
        uint32_t* length = va_arg(args, uint32_t*);
        // Until the server has named a path of its own, the requested remote path is reported.
        const std::string& path = m_strServerPath.empty() ? m_strRemote : m_strServerPath;
        // The length holds the buffer's capacity on entry: the path is cut to it (no terminator is
        // written) and the copied length stored.
        if (buffer && length) {
            const size_t n = std::min<size_t>(path.size(), *length);
            std::memcpy(buffer, path.data(), n);
            *length = static_cast<uint32_t>(n);
        }
    } else {
        CTAJob_InetTQL::_get(name, args);
    }
}

void CTAJob_TFSUpLoadEx::OnExecute() {
    CloseFile();
    m_pFile = OpenForReading(m_strLocal, &m_nFileSize);
    if (!m_pFile) {
        Fail(TAERR_JOB_DATA, "Can Not Open File");
        return;
    }
    const int reqBufSize = m_pEngine ? static_cast<int>(m_pEngine->Config().nReqSegmentSize) : 4096;
    if (reqBufSize <= 511) {
        Fail(TAERR_JOB_DATA, "ReqBufSize is illegal");
        return;
    }
    // 512 bytes of the segment are kept for what is not file data: a 4096-byte segment gives
    // blocks of 3584. The server may lower this in its answer to the head.
    m_nBlockSize = static_cast<uint32_t>(reqBufSize - 512);
    // Block offsets and the sizes given out by _get have 32 bits, so a file of 4 GiB or more is
    // refused.
    if (m_nFileSize >= (uint64_t(1) << 32)) {
        Fail(TAERR_JOB_DATA, "File is too big");
        return;
    }
    unsigned char record[kHeadSize];
    if (!WriteHeadRecord(record, m_pFile, m_strRemote, m_bCover, m_nFileSize, m_nBlockSize, m_nFlag)) {
        Fail(TAERR_JOB_DATA, "Can Not Open File");
        return;
    }
    SetBody(record, sizeof(record));
    // The head counts as the first request sent; TakeFragment sets the received count to 1 when
    // its answer comes.
    m_nSent = 1;
    CTAJob_InetTQL::OnExecute();
}

// Cuts the file into blocks once the block size is final. With 5000 bytes and blocks of 2046, the
// plan is offsets 0, 2046 and 4092 with lengths 2046, 2046 and 908. An empty file gives an empty
// plan, so the end call follows the head directly. Each entry holds its own offset and number, so
// it can be sent again out of order.
void CTAJob_TFSUpLoadEx::PlanBlocks() {
    m_planned.clear();
    const uint64_t whole = m_nFileSize / m_nBlockSize;
    for (uint64_t i = 0; i < whole; ++i) {
        m_planned.push_back({static_cast<uint32_t>(i * m_nBlockSize), m_nBlockSize, static_cast<uint32_t>(i)});
    }
    if (m_nFileSize % m_nBlockSize) {
        m_planned.push_back({static_cast<uint32_t>(whole * m_nBlockSize), static_cast<uint32_t>(m_nFileSize % m_nBlockSize),
                             static_cast<uint32_t>(whole)});
    }
    TAPrintLog(5, "CTAJob_TFSUpLoadEx, File Block=%u", static_cast<unsigned>(m_planned.size()));
}

bool CTAJob_TFSUpLoadEx::TakeFragment(CTAPeer* peer, SKEPTRANS* trans, SKEPMSG* fragment) {
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    if (!DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text))) {
        CompleteEx(type, code, "%s", text);
        return false;
    }
    // With nothing planned or in flight and the counts level, the one answer still due is that of
    // the end call, which m_nSent leaves out. The last block's answer does not pass this test, as
    // its entry is still in flight when it arrives.
    if (fragment->dwFragment >= SKEP_FINAL_FRAGMENT && m_planned.empty() && m_inFlight.empty() &&
        m_nSent == m_nReceived && !m_bHeadPending) {
        m_wLastCmdNo = fragment->wCmd;
        CompleteOK("%s", "");
        return false;
    }
    const BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, length = 0;
    if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &length) || length <= 0) return true;
    if (m_bHeadPending) {
        if (length < 9) {
            CompleteFailed(TAERR_UNPACK, "UpLoad File Failed! %u", static_cast<unsigned>(body[0]));
            return false;
        }
        if (body[0] != 0) {
            Fail(TAERR_JOB_DATA, "UpLoad File Failed");
            return false;
        }
        // Bytes 9 to 12 hold the server's block size, so it is read only from an answer of at
        // least 13 bytes.
        uint32_t serverBlock = length >= 13 ? Get32(body + 9) : kDefaultServerBlock;
        if (length > 396) {
            const char* path = reinterpret_cast<const char*>(body + 13);
            m_strServerPath.assign(path, strnlen(path, 256));
        }
        m_nFileId = Get64(body + 1);
        m_nReceived = 1;
        m_bHeadPending = false;
        // The smaller of the two block sizes wins. A zero from the server is ignored, which keeps
        // it from becoming the divisor in PlanBlocks.
        if (serverBlock) m_nBlockSize = std::min(m_nBlockSize, serverBlock);
        PlanBlocks();
        return true;
    }
    m_nReceived++;
    auto it = m_inFlight.find(trans->dwTransId);
    if (body[0] != 0) {
        // The counter covers refusals in a row across all blocks, not per block, and any accepted
        // block resets it. With the default of 3, two refusals lead to a resend and the third ends
        // the job.
        if (++m_nFailures >= m_nRetryCount) {
            CompleteFailed(TAERR_JOB_DATA, "UpLoad File Failed! %u, retry count=%u", static_cast<unsigned>(body[0]),
                           static_cast<unsigned>(m_nFailures));
            return false;
        }
        if (it != m_inFlight.end()) {
            TAPrintLog(5, "CTAJob_TFSUpLoad<0x%p>:\tretry send block =%u", static_cast<void*>(this),
                       static_cast<unsigned>(it->second.number));
            // The refused block goes to the back of the plan, and must be copied there before its
            // in-flight entry is erased.
            m_planned.push_back(it->second);
        }
    } else {
        m_nFailures = 0;
    }
    if (it != m_inFlight.end()) m_inFlight.erase(it);
    ClearOption();
    ClearBody();
    return true;
}

// Sends the front block of the plan or, when the plan is empty, the end call. The end call waits
// until nothing is in flight, because a refusal could still bring a block back into the plan.
void CTAJob_TFSUpLoadEx::SendNextBlock(CTAPeer* peer) {
    if (m_planned.empty()) {
        if (!m_inFlight.empty() || m_bOverSent) return;
        if (FailWithoutSessionKey(peer, IdentityEncryptLevel())) return;
        SKEPTRANS* trans = peer->CreateTransaction(0, m_wReqNo, kTABufferClass3, sizeof(kOverCall),
                                                   IdentityEncryptLevel());
        if (!trans) {
            Fail(TAERR_NO_TRANSACTION, "UpLoad File Failed");
            return;
        }
        BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, room = 0;
        peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
        std::memcpy(option, kOverCall, sizeof(kOverCall));
        Put64(body, m_nFileId);
        peer->SetRequestBodyLength(trans->pReq, 8);
        m_bOverSent = true;
        // No block can be read after this, and ParseAnswer stops sending once the file is closed.
        CloseFile();
        SendTransaction(trans, peer, false);
        return;
    }
    SKEPTRANS* trans = peer->CreateTransaction(0, m_wReqNo, kTABufferClass3, sizeof(kBodyCall), 0);
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, "UpLoad File Failed");
        return;
    }
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    Block block = m_planned.front();
    // Head and data together must stay below both the room in the request buffer and kTAMaxBody.
    // From here until it is sent, the transaction must be released on every way out.
    if (kBlockHead + static_cast<int>(block.length) >= std::min(room, kTAMaxBody)) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_PARAM_TOO_BIG, GbkText("参数太大。"));
        return;
    }
    std::memcpy(option, kBodyCall, sizeof(kBodyCall));
    Put16(body, 3504);
    Put64(body + 2, m_nFileId);
    Put32(body + 10, block.number);
    Put32(body + 14, block.length);
    // Each block seeks to its own offset, since a resent block breaks the sequence.
    if (!m_pFile || fseeko(m_pFile, static_cast<off_t>(block.offset), SEEK_SET) != 0) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_JOB_DATA, "fseek failed");
        return;
    }
    if (std::fread(body + kBlockHead, 1, block.length, m_pFile) != block.length) {
        peer->ReleaseTransaction(trans);
        Fail(TAERR_JOB_DATA, "fread failed");
        return;
    }
    peer->SetRequestBodyLength(trans->pReq, kBlockHead + static_cast<int>(block.length));
    m_planned.pop_front();
    // The entry is made before the request is sent, because the answer is matched to its block by
    // transaction id.
    m_inFlight[trans->dwTransId] = block;
    m_nSent++;
    m_nMaxUnanswered = std::max(m_nMaxUnanswered, m_nSent - m_nReceived);
    TAPrintLog(5, "CTAJob_TFSUpLoad<0x%p>:\tSend Fragment=%u, Send Size=%u", static_cast<void*>(this),
               static_cast<unsigned>(block.number), static_cast<unsigned>(block.length));
    SendTransaction(trans, peer, false);
}

void CTAJob_TFSUpLoadEx::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    if (!CheckAnswerHead(trans, &type, &code, text, sizeof(text))) {
        CompleteEx(type, code, "%s", text);
        return;
    }
    // The messages are taken over from the transaction, so the whole chain is freed below even if
    // the loop stops early.
    SKEPMSG* chain = peer->TakeMessages(trans, FALSE);
    bool going = true;
    for (SKEPMSG* fragment = chain; fragment && going; fragment = fragment->pNext) {
        going = TakeFragment(peer, trans, fragment);
        if (going) Notify();
    }
    if (chain) GetModel()->FreeMsgChain(chain);
    // Fills the window. After the head both counts are 1, so with a rate of 13 blocks go out until
    // m_nSent is 14, which is 13 unanswered; each answer then makes room for one more.
    while (going && !IsCompleted() && !m_bHeadPending && m_pFile && m_nSent < m_nReceived + m_nRateControl &&
           (!m_planned.empty() || (m_inFlight.empty() && !m_bOverSent))) {
        // Noted before the call, since sending the last block also empties the plan. Once the end
        // call has been tried, the loop stops whatever came of it.
        const bool over = m_planned.empty();
        SendNextBlock(peer);
        if (over) break;
    }
}
