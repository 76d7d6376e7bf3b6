/*
 * Deletes and downloads remote files by filling a fixed-size record, sending it as a named call
 * and working through the reply. Both downloads open the local file before asking, because
 * ParseAnswer writes blocks into it as they arrive. Their first fragment is a head with digest,
 * file size and block count; the later ones carry numbered blocks, and the last block triggers a
 * digest check of the whole file. The plain download writes in order of arrival. The resuming one
 * places blocks by number and keeps its position in m_resume, which passes from one job to the
 * next through a side file.
 */
#include "taapi/TAJob_TFS.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "clib/CodePage.h"
#include "clib/clibText.h"
#include "crypto/THashRender.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"

RT_IMPLEMENT_CLASS(CTAJob_TFSDelete, CTAJob_InetTQL)
RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob_TFSDownBase, CTAJob_InetTQL)
RT_IMPLEMENT_CLASS(CTAJob_TFSDownLoad, CTAJob_TFSDownBase)
RT_IMPLEMENT_CLASS(CTAJob_TFSDownLoadEx, CTAJob_TFSDownBase)

namespace {

using namespace ta_wire;

constexpr int kMd5 = 1;
constexpr size_t kPathField = 256;

// The server's path form: both separators become '|'.
void PutPath(unsigned char* at, const std::string& path) {
    // At most 255 of the field's 256 bytes are written. The callers zero their records first, so
    // the path always ends in a zero; a longer path is cut.
    std::memcpy(at, path.data(), std::min(path.size(), kPathField - 1));
}

}  // namespace

// Hashes the file from its start, whatever its current position, and leaves it open for the
// caller. A null file, a failed seek or a read error gives an empty string, which the downloads
// treat as a mismatch.
std::string TFSFileDigest(FILE* file) {
    if (!file || std::fseek(file, 0, SEEK_SET) != 0) return {};
    THashRender md5(kMd5);
    // Large pieces: stdio reads them straight into the piece, one system call each, where pieces
    // of 4 KiB took one call per 4 KiB of the file. A small file gets a piece its size (and one
    // byte to see its end), not a megabyte made and zeroed for every digest.
    size_t room = size_t(1) << 20;
    struct stat info;
    // A file of 10000 bytes gets a piece of 10001, one of 100 bytes gets 4096, and from 1 MiB
    // upwards the piece stays at 1 MiB. If fstat fails the large piece is used.
    if (::fstat(::fileno(file), &info) == 0 && info.st_size >= 0 && uint64_t(info.st_size) < room)
        room = std::max<size_t>(size_t(info.st_size) + 1, 4096);
    std::vector<unsigned char> piece(room);
    size_t n;
    while ((n = std::fread(piece.data(), 1, piece.size(), file)) > 0) md5.Update(piece.data(), n);
    // fread returns 0 at the end of the file and on an error alike; this test keeps the digest of
    // a partly read file from being returned.
    if (std::ferror(file)) return {};
    unsigned char digest[16];
    md5.Final(digest);
    // Room for 32 hex digits and the terminating zero.
    char hex[33];
    clibDigestToHex(digest, hex, sizeof(hex));
    return hex;
}

// The digest text takes bytes 0 to 32 and the numbers start at 40. Load reads the same offsets, so
// the two must change together, and a changed layout would misread side files already on disk.
void TFSResumeRecord::Store(unsigned char* out) const {
    std::memset(out, 0, kSize);
    std::memcpy(out, digest, 33);
    Put64(out + 40, fileSize);
    Put64(out + 48, received);
    Put32(out + 56, blockCount);
    Put32(out + 60, nextBlock);
    Put32(out + 64, blockSize);
}

void TFSResumeRecord::Load(const unsigned char* in) {
    std::memcpy(digest, in, 33);
    // The bytes come from a file and may lack a terminator, yet the digest is later compared as a
    // C string.
    digest[32] = '\0';
    fileSize = Get64(in + 40);
    received = Get64(in + 48);
    blockCount = Get32(in + 56);
    nextBlock = Get32(in + 60);
    blockSize = Get32(in + 64);
}

// ---- delete --------------------------------------------------------------------------------------

CTAJob_TFSDelete::CTAJob_TFSDelete() {
    m_strName = "QORDFS.Delete";
    m_bComposite = false;
    TAPrintLog(5, "CTAJob_TFSDelete(),0x%p", static_cast<void*>(this));
}

CTAJob_TFSDelete::~CTAJob_TFSDelete() { TAPrintLog(5, "~CTAJob_TFSDelete(),0x%p", static_cast<void*>(this)); }

int CTAJob_TFSDelete::_set(const char* name, va_list args) {
    // "TFSParam" reads two arguments, the path and then the cache flag; the two longer names set
    // one of them each.
    if (name && std::strcmp(name, "TFSParam") == 0) {
        m_strRemote = TFSRemoteForm(va_arg(args, const char*));
        m_bOnlyCache = va_arg(args, int) != 0;
    } else if (name && std::strcmp(name, "TFSParamRemotePath") == 0) {
        m_strRemote = TFSRemoteForm(va_arg(args, const char*));
    } else if (name && std::strcmp(name, "TFSParamOnlyCache") == 0) {
        m_bOnlyCache = va_arg(args, int) != 0;
    } else {
        return CTAJob_InetTQL::_set(name, args);
    }
    return 0;
}

void CTAJob_TFSDelete::OnExecute() {
    unsigned char record[kRecordSize] = {};
    // Record layout: the number 3505 in bytes 0 and 1, the path field in 2 to 257, the cache flag
    // at 258.
    Put16(record, 3505);
    PutPath(record + 2, m_strRemote);
    record[258] = m_bOnlyCache ? 1 : 0;
    SetBody(record, sizeof(record));
    CTAJob_InetTQL::OnExecute();
}

void CTAJob_TFSDelete::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTAJob_InetTQL::ParseAnswer(peer, trans);
    if (GetErrType() != 0 || !m_bAnswerComplete) return;
    // Success is exactly one byte of value zero. That byte is a status and not data for the
    // caller, so option and body are cleared afterwards.
    if (GetBodyLength() != 1) {
        Fail(TAERR_JOB_DATA, "Data is Error");
    } else if (GetBody()[0] != 0) {
        Fail(TAERR_JOB_DATA, "Delete File Failed");
    } else {
        ClearOption();
        ClearBody();
    }
}

// ---- downloads -----------------------------------------------------------------------------------

CTAJob_TFSDownBase::CTAJob_TFSDownBase() { m_bNoEncrypt = true; }

CTAJob_TFSDownBase::~CTAJob_TFSDownBase() { CloseFile(); }

int CTAJob_TFSDownBase::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "TFSParam") == 0) {
        m_strRemote = TFSRemoteForm(va_arg(args, const char*));
        const char* local = va_arg(args, const char*);
        // A null local path is stored as empty, which OpenLocal refuses, so the job then fails in
        // OnExecute before sending.
        m_strLocal = local ? local : "";
    } else if (name && std::strcmp(name, "TFSParamRemotePath") == 0) {
        m_strRemote = TFSRemoteForm(va_arg(args, const char*));
    } else if (name && std::strcmp(name, "TFSParamLocalPath") == 0) {
        const char* local = va_arg(args, const char*);
        m_strLocal = local ? local : "";
    } else {
        return CTAJob_InetTQL::_set(name, args);
    }
    return 0;
}

void CTAJob_TFSDownBase::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "TFSCurrSize") == 0) {
        *va_arg(args, uint32_t*) = CurrentSize();
    } else if (name && std::strcmp(name, "TFSFullSize") == 0) {
        *va_arg(args, uint32_t*) = FullSize();
    } else {
        CTAJob_InetTQL::_get(name, args);
    }
}

// Paths are held in code page 54936 (GB18030) and converted to UTF-8 for fopen. An empty path, a
// failed conversion and a failed open all give null, so callers need only one test.
FILE* CTAJob_TFSDownBase::OpenLocal(const std::string& path, const char* mode) {
    std::vector<char> utf8(3072);
    if (path.empty() || clibMultiByteToUtf8(path.c_str(), 54936, utf8.data(), static_cast<int>(utf8.size())) < 0) {
        return nullptr;
    }
    return std::fopen(utf8.data(), mode);
}

void CTAJob_TFSDownBase::RemoveLocal(const std::string& path) {
    std::vector<char> utf8(3072);
    if (clibMultiByteToUtf8(path.c_str(), 54936, utf8.data(), static_cast<int>(utf8.size())) >= 0) {
        std::remove(utf8.data());
    }
}

// Resetting the pointer makes repeated calls harmless: OnExecute, the last block and the
// destructors all come through here.
void CTAJob_TFSDownBase::CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

// The content has gone to the local file, so the fragments and what was gathered in option and
// body are dropped.
void CTAJob_TFSDownBase::EndFragments() {
    FreeFragments();
    ClearOption();
    ClearBody();
}

CTAJob_TFSDownLoad::CTAJob_TFSDownLoad() {
    m_strName = "QORDFS.DownLoad";
    TAPrintLog(5, "CTAJob_TFSDownLoad(),0x%p", static_cast<void*>(this));
}

CTAJob_TFSDownLoad::~CTAJob_TFSDownLoad() { TAPrintLog(5, "~CTAJob_TFSDownLoad(),0x%p", static_cast<void*>(this)); }

// Progress is estimated from block numbers: with 1000 bytes, last block 4 and current block 2 it
// gives 1000 / 4 * 2 = 500. A file of a single block has m_nLastBlock 0 and reports its full size,
// which also avoids dividing by zero.
uint32_t CTAJob_TFSDownLoad::CurrentSize() const {
    if (!m_nLastBlock) return static_cast<uint32_t>(m_nFileSize);
    return static_cast<uint32_t>(m_nFileSize / m_nLastBlock * m_nCurBlock);
}

void CTAJob_TFSDownLoad::OnExecute() {
    CloseFile();
    // Mode "w+b" empties an existing local file before the request is sent, so its old content is
    // gone even when the server then refuses.
    m_pFile = OpenLocal(m_strLocal, "w+b");
    if (!m_pFile) {
        CompleteFailed(TAERR_JOB_DATA, "DownLoad Failed. OpenFile %s", m_strLocal.c_str());
        return;
    }
    unsigned char record[kRecordSize] = {};
    Put16(record, 3502);
    PutPath(record + 2, m_strRemote);
    SetBody(record, sizeof(record));
    CTAJob_InetTQL::OnExecute();
}

void CTAJob_TFSDownLoad::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    // Calls the binary base directly and not CTAJob_InetTQL's ParseAnswer, because the loop below
    // consumes the fragments itself.
    CTABinaryJob::ParseAnswer(peer, trans);
    if (GetErrType() != 0) return;
    for (SKEPMSG* fragment : m_fragments) {
        const BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, length = 0;
        // m_bFailed outlives a single call, so fragments arriving after a failed write or digest
        // check are refused too.
        if (!peer->GetAnswerBuffers(fragment, &option, &optionLength, &body, &length) || length <= 0 || m_bFailed) {
            Fail(TAERR_JOB_DATA, "Data is Error");
            break;
        }
        // A size of zero means the head is still expected. This is why a head announcing size zero
        // has to be refused below: the next block would be taken for another head.
        if (m_nFileSize == 0) {
            if (body[0] != 0) {
                Fail(TAERR_JOB_DATA, "DownLoad File Failed, Result");
                break;
            }
            // The head needs 1 result byte, 32 digest characters, 8 bytes of size and 2 of block
            // count: 43 in total.
            if (length < 43) {
                Fail(TAERR_JOB_DATA, "Data is Error");
                break;
            }
            uint64_t size = Get64(body + 33);
            uint32_t count = Get16(body + 41);
            if (!size || !count) {
                Fail(TAERR_JOB_DATA, "DownLoad File Failed, FileSize");
                break;
            }
            m_strDigest.assign(reinterpret_cast<const char*>(body + 1), 32);
            m_nFileSize = size;
            // Blocks are numbered from 0, so a count of 5 makes 4 the last. The zero test above
            // keeps this from wrapping.
            m_nLastBlock = count - 1;
        } else {
            uint32_t block = length >= 8 ? Get32(body) : 0;
            uint32_t size = length >= 8 ? Get32(body + 4) : 0;
            // A block is a 4-byte number, a 4-byte size and the data. The sum is made in 64 bits
            // so that a huge size cannot wrap and pass as fitting the fragment.
            if (length < 8 || static_cast<uint64_t>(length) < static_cast<uint64_t>(size) + 8 || !m_pFile ||
                std::fwrite(body + 8, 1, size, m_pFile) != size) {
                m_bFailed = true;
                Fail(TAERR_JOB_DATA, "DownLoad File Failed");
                break;
            }
            m_nCurBlock = block;
            if (block == m_nLastBlock) {
                // Closing flushes the written blocks; the file is then opened again for reading,
                // so the digest covers what was stored. If that open fails, TFSFileDigest returns
                // an empty string and the download fails.
                CloseFile();
                m_pFile = OpenLocal(m_strLocal, "rb");
                std::string digest = TFSFileDigest(m_pFile);
                CloseFile();
                if (digest.empty() || digest.compare(0, m_strDigest.size(), m_strDigest) != 0) {
                    m_bFailed = true;
                    Fail(TAERR_JOB_DATA, "DownLoad File Failed");
                    break;
                }
            }
        }
        Notify();
    }
    // The loop leaves by break and not by return, so the fragments are released after a failure
    // inside it as well.
    EndFragments();
}

CTAJob_TFSDownLoadEx::CTAJob_TFSDownLoadEx() {
    m_strName = "QORDFS.DownLoadEX";
    TAPrintLog(5, "CTAJob_TFSDownLoadEx(),0x%p", static_cast<void*>(this));
}

CTAJob_TFSDownLoadEx::~CTAJob_TFSDownLoadEx() {
    // The file is closed before the side record is written, so buffered blocks go out ahead of the
    // record that counts them.
    CloseFile();
    if (m_bSideDirty) {
        // Where the next job for this path goes on.
        if (FILE* side = OpenLocal(SidePath(), "wb")) {
            unsigned char raw[TFSResumeRecord::kSize];
            m_resume.Store(raw);
            std::fwrite(raw, 1, sizeof(raw), side);
            std::fclose(side);
        }
    }
    TAPrintLog(5, "~CTAJob_TFSDownLoadEx(),0x%p", static_cast<void*>(this));
}

void CTAJob_TFSDownLoadEx::OnExecute() {
    m_resume = TFSResumeRecord();
    if (FILE* side = OpenLocal(SidePath(), "rb")) {
        unsigned char raw[TFSResumeRecord::kSize];
        // A side file that is too short is ignored, and the download starts from block 0.
        if (std::fread(raw, 1, sizeof(raw), side) == sizeof(raw)) m_resume.Load(raw);
        std::fclose(side);
    }
    CloseFile();
    if (m_resume.received) {
        // Mode "r+b" keeps the blocks already stored; "w+b", used below for a fresh start, would
        // empty the file.
        m_pFile = OpenLocal(m_strLocal, "r+b");
        struct stat info {};
        // The local file must hold at least the bytes the record claims. If it is missing or
        // shorter, the record is dropped and everything is fetched again.
        if (!m_pFile || fstat(fileno(m_pFile), &info) != 0 || static_cast<uint64_t>(info.st_size) < m_resume.received) {
            CloseFile();
            m_resume = TFSResumeRecord();
        }
    }
    if (!m_resume.received) {
        m_pFile = OpenLocal(m_strLocal, "w+b");
        if (!m_pFile) {
            CompleteFailed(TAERR_JOB_DATA, "DownLoad Failed. OpenFile %s", m_strLocal.c_str());
            return;
        }
    }
    unsigned char record[kRecordSize] = {};
    Put16(record, 3506);
    PutPath(record + 2, m_strRemote);
    // Tells the server what is already held: the digest at 258, the next block at 290 and the
    // block count at 294. On a fresh start these fields are zero.
    std::memcpy(record + 258, m_resume.digest, 32);
    Put32(record + 290, m_resume.nextBlock);
    Put32(record + 294, m_resume.blockCount);
    SetBody(record, sizeof(record));
    CTAJob_InetTQL::OnExecute();
}

void CTAJob_TFSDownLoadEx::FailResult(unsigned result) {
    CompleteFailed(TAERR_JOB_DATA, "DownLoad File Failed, %u", result);
}

// Handles one fragment, the head first and then the blocks in order. False means that the failure
// has already been set and that ParseAnswer must stop.
bool CTAJob_TFSDownLoadEx::TakeFragment(const unsigned char* body, int length) {
    if (!body || length <= 0) {
        Fail(TAERR_JOB_DATA, "Data Error");
        return false;
    }
    if (m_bHeadPending) {
        if (body[0] != 0 || length < 47) {
            FailResult(body[0]);
            return false;
        }
        uint64_t size = Get64(body + 33);
        uint32_t count = Get16(body + 41);
        uint32_t blockSize = Get16(body + 43);
        if (!size || !count || !blockSize) {
            FailResult(0);
            return false;
        }
        // Only the head's figures are replaced. nextBlock and received keep their values from the
        // side file, so the blocks go on from there.
        std::memcpy(m_resume.digest, body + 1, 32);
        m_resume.digest[32] = '\0';
        m_resume.fileSize = size;
        m_resume.blockCount = count;
        m_resume.blockSize = blockSize;
        m_bHeadPending = false;
        return true;
    }
    const uint32_t block = length >= 9 ? Get32(body) : 0;
    const uint32_t size = length >= 9 ? Get32(body + 4) : 0;
    // Blocks must come without gaps or repeats: with nextBlock at 3, both block 2 and block 4 end
    // the download with 254.
    if (length < 9 || static_cast<uint64_t>(length) < static_cast<uint64_t>(size) + 8 ||
        block != m_resume.nextBlock) {
        FailResult(254);
        return false;
    }
    // The server's figures bound what it may write: no block past its size, no byte past the file.
    const uint64_t offset = static_cast<uint64_t>(block) * m_resume.blockSize;
    // With blocks of 1000 bytes and a file of 3500, block 3 starts at 3000 and may carry 500
    // bytes; 501 would be refused.
    if (size > m_resume.blockSize || offset + size > m_resume.fileSize) {
        Fail(TAERR_JOB_DATA, "Data Error");
        return false;
    }
    // The seek is needed on resuming, because a file opened with "r+b" starts at position 0 and
    // not behind the stored blocks.
    if (!m_pFile || fseeko(m_pFile, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fwrite(body + 8, 1, size, m_pFile) != size) {
        FailResult(250);
        return false;
    }
    // Advanced only after fwrite has taken the whole block, so a failed write is not counted as
    // received.
    m_resume.nextBlock++;
    m_resume.received += size;
    if (block + 1 == m_resume.blockCount) {
        std::fflush(m_pFile);
        std::string digest = TFSFileDigest(m_pFile);
        CloseFile();
        // The side record ends here whether or not the digest matches: the flag stops the
        // destructor from writing it again, and the file is removed.
        m_bSideDirty = false;
        RemoveLocal(SidePath());
        if (digest.empty() || strcasecmp(digest.c_str(), m_resume.digest) != 0) {
            // With the damaged file and its side file both gone, the next job starts from block 0.
            RemoveLocal(m_strLocal);
            FailResult(213);
            return false;
        }
        return true;
    }
    // From here on the destructor will store the position, once per job and not once per block.
    m_bSideDirty = true;
    return true;
}

void CTAJob_TFSDownLoadEx::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    CTABinaryJob::ParseAnswer(peer, trans);
    // Blocks that arrived before a failing fragment are kept, so a resumed download need not
    // fetch them again.
    const size_t good = GetErrType() == 0 ? m_fragments.size() : m_nHandled;
    for (size_t i = 0; i < good; ++i) {
        const BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, length = 0;
        // A length of zero makes TakeFragment report unreadable buffers as a data error.
        if (!peer->GetAnswerBuffers(m_fragments[i], &option, &optionLength, &body, &length)) length = 0;
        if (!TakeFragment(body, length)) break;
        Notify();
    }
    EndFragments();
}

// Turns dir/sub\file.txt into dir|sub|file.txt; a null path becomes an empty string.
std::string TFSRemoteForm(const char* path) {
    std::string out = path ? path : "";
    for (char& c : out) {
        if (c == '/' || c == '\\') c = '|';
    }
    return out;
}
