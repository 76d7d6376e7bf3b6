// The record-set object: creation, columns, value coding, field cache and nested sets.
#include "formats/IXStdImplV2.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "clib/clibReportVerify.h"
#include "formats/ixfunc.h"

namespace {

// Marks two kinds of gap: a column without a key in m_keyOffsets, and a physical position without
// a column in m_rev.
constexpr WORD kNoKey = 0xFFFF;

// Scratch areas of the coding steps, reused per thread so that coding a value allocates nothing
// once the thread has seen its largest value.
thread_local std::vector<BYTE> t_scratchA;
thread_local std::vector<BYTE> t_scratchB;
thread_local std::vector<BYTE> t_scratchC;

// Grows the vector but does not shrink it. A later, larger request on the same vector may move its
// bytes, so the steps of one coding chain each write to a different vector while reading the
// previous one.
BYTE* Scratch(std::vector<BYTE>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

}  // namespace

// The dictionary and cache pointers are borrowed: the destructor frees nothing but the data
// buffer, so both must outlive their use here. The third argument is ignored.
CIXCommon::CIXCommon(CIXDict* dict, IIXFieldCache* cache, DWORD) : m_pDict(dict), m_pCache(cache) {
    std::fill(std::begin(m_keyOffsets), std::end(m_keyOffsets), kNoKey);
    std::fill(std::begin(m_rev), std::end(m_rev), kNoKey);
}

// A buffer handed in by the caller has neither flag set and is left alone. Only memory from
// malloc, allocated by EnsureBuffer or GetItemIXCommonValue, is freed here.
CIXCommon::~CIXCommon() {
    if (m_bOwned || m_bNestedCopy) std::free(m_pBuffer);
}

// Returns the set to its state before creation but keeps the dictionary, the cache and the cache
// buffer, so the same object can be created again without attaching them anew.
void CIXCommon::Reset() {
    if (m_bOwned || m_bNestedCopy) std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_dwDataLen = m_dwBufLen = 0;
    m_bOwned = m_bNestedCopy = FALSE;
    m_dwStructOpt = m_dwSpec = 0;
    std::strcpy(m_szStructName, "0");
    m_bComplete = m_bReady = m_bRowStarted = FALSE;
    ClearColumns();
    m_dwRow = m_dwFatal = m_dwLastError = 0;
    m_memo.valid = false;
}

// Unlike Reset, this drops just the buffer and the name; the column list stays as it was. The set
// has to be created again before its data is read. NULL is accepted.
void CIXCommon::FreeBuffer(CIXCommon* set) {
    if (!set) return;
    if (set->m_bOwned || set->m_bNestedCopy) std::free(set->m_pBuffer);
    set->m_pBuffer = nullptr;
    set->m_dwBufLen = 0;
    set->m_bOwned = set->m_bNestedCopy = FALSE;
    set->m_szStructName[0] = '\0';
    set->m_memo.valid = false;
}

// The buffer stays the caller's. Clamping used to the capacity keeps m_dwCacheUsed <=
// m_dwCacheCap, which the append code relies on, and a NULL buffer zeroes both.
void CIXCommon::SetCacheBuffer(BYTE* buffer, DWORD capacity, DWORD used) {
    m_pCacheBuf = buffer;
    m_dwCacheCap = buffer ? capacity : 0;
    m_dwCacheUsed = buffer ? std::min(used, capacity) : 0;
}

// Bits are cleared before they are set, so a bit named in both arguments ends up set: options 0x3
// with set 0x4 and clear 0x5 give 0x6. Bits above 0x3F are ignored.
BOOL CIXCommon::SetStructOpt(DWORD set, DWORD clear) {
    m_dwStructOpt = (m_dwStructOpt & ~(clear & 0x3F)) | (set & 0x3F);
    m_memo.valid = false;
    return TRUE;
}

// Only bits 8 to 15 can change. The low byte, which the create calls fill in, is out of reach
// here.
BOOL CIXCommon::ModifyPkgOpt(DWORD set, DWORD clear) {
    m_dwSpec = (m_dwSpec & ~(clear & 0xFF00)) | (set & 0xFF00);
    return TRUE;
}

// LF wins when both option bits are set. LineEndLen must agree with this choice, since offsets are
// counted with it: one byte for either bit, two for the default.
const char* CIXCommon::LineEnd() const {
    if (m_dwSpec & IXPKGOPT_LF) return "\n";
    if (m_dwSpec & IXPKGOPT_CR) return "\r";
    return "\r\n";
}

DWORD CIXCommon::LineEndLen() const { return (m_dwSpec & (IXPKGOPT_LF | IXPKGOPT_CR)) ? 1 : 2; }

// Returns FALSE so that a caller can record the error and leave in one statement.
BOOL CIXCommon::Fail(DWORD lastError) {
    m_dwLastError = lastError;
    return FALSE;
}

// Kept apart from the last error because it sticks: AddFieldDynamic refuses to work while it is
// set, and here Reset and CreateStructAs clear it.
BOOL CIXCommon::SetFatal(DWORD code) {
    m_dwFatal = code;
    return FALSE;
}

// When the header lines cannot all be passed, OffsetAfterLines yields 0xFFFFFFFF and the row falls
// back to offset 0.
void CIXCommon::ToFirstRow() {
    const DWORD first = OffsetAfterLines(HeaderLineCount(), ContentEnd());
    m_dwRow = first == 0xFFFFFFFF ? 0 : first;
}

bool CIXCommon::WriteForbidden() {
    m_dwLastError = IXERR_FORBIDDEN;
    return false;
}

// The order of the texts is fixed by the codes: entry code - 1 belongs to code, and kinds 2, 3, 4
// and 6 are those IXTryEncode reports. Code 0 and codes above 8 get the general text.
const char* CIXCommon::FatalText(DWORD code) {
    // GBK, like every text the core writes into an answer.
    static constexpr const char* kTexts[] = {
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBB\xBA\xB3\xE5\xC7\xF8\xD2\xE7\xB3\xF6!",              // 数据字典缓冲区溢出!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBC\xD3\xC3\xDC\xCA\xA7\xB0\xDC!",                      // 数据字典加密失败!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\x42\x41\x53\x45\x36\x34\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!",  // 数据字典BASE64编码错误!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xD7\xAA\xD2\xE5\xD7\xD6\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!",  // 数据字典转义字编码错误!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB6\xD1\xD5\xBB\xD2\xE7\xB3\xF6!",                      // 数据字典堆栈溢出!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB2\xE5\xC8\xEB\xB9\xFD\xB3\xA4\xCA\xFD\xBE\xDD!",          // 数据字典插入过长数据!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB7\xB5\xBB\xD8\xD0\xC5\xCF\xA2\xD2\xE7\xB3\xF6!",          // 数据字典返回信息溢出!
        "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB7\xB5\xBB\xD8\xB8\xBD\xBC\xFE\xD2\xE7\xB3\xF6!",          // 数据字典返回附件溢出!
    };
    constexpr const char* kOther = "\xC6\xE4\xCB\xFB\xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3!";  // 其他致命错误!
    return code >= 1 && code <= 8 ? kTexts[code - 1] : kOther;
}

// Makes room for need bytes. A fixed buffer is never moved, and the strict comparison leaves one
// byte for a terminator. A growable one may be replaced, so pointers into m_pBuffer must be
// computed again after a successful call.
BOOL CIXCommon::EnsureBuffer(DWORD need) {
    if (!(m_dwStructOpt & IXSTRUCTOPT_GROWABLE)) return need < m_dwBufLen;
    // Growable buffers keep more than 1024 bytes of slack: need 5000 with a length of 6000 already
    // grows, as 6024 is not below 6000. The 64-bit sum cannot wrap for a large need.
    if (static_cast<uint64_t>(need) + 1024 < m_dwBufLen) return TRUE;
    if (m_dwBufLen >= kMaxOwnedBuffer) return FALSE;
    // The second operand covers a need smaller than the data already held, so the copy below and
    // its terminator always fit.
    const uint64_t want = std::max<uint64_t>(uint64_t{need} + kGrowStep, uint64_t{m_dwDataLen} + 1);
    if (want > 0xFFFFFFF0u) return FALSE;
    char* fresh = static_cast<char*>(std::malloc(want));
    if (!fresh) return FALSE;
    if (m_pBuffer && m_dwDataLen) std::memcpy(fresh, m_pBuffer, m_dwDataLen);
    fresh[m_dwDataLen] = '\0';
    // The old block goes only after its data has been copied. If it was the caller's it is not
    // freed, and later writes no longer reach it.
    if (m_bOwned || m_bNestedCopy) std::free(m_pBuffer);
    m_pBuffer = fresh;
    m_dwBufLen = static_cast<DWORD>(want);
    m_bOwned = TRUE;
    m_bNestedCopy = FALSE;
    return TRUE;
}

// ---- creation ---------------------------------------------------------------------------------------

BOOL CIXCommon::CreateStructAs(const char* name, char* buffer, DWORD dataLen, DWORD capacity, DWORD mode,
                               DWORD spec) {
    // A growable set may start without a buffer, as EnsureBuffer allocates one on demand; any
    // other needs real room. Failing here leaves the earlier state of the set untouched.
    if (!(mode & IXSTRUCTOPT_GROWABLE) && (!buffer || capacity == 0)) return FALSE;
    // The previous buffer is freed before the new one is adopted, so the caller must not pass in
    // the buffer this set already owns.
    if (m_bOwned || m_bNestedCopy) std::free(m_pBuffer);
    m_bOwned = m_bNestedCopy = FALSE;
    m_dwStructOpt = mode;
    m_dwSpec = spec;
    m_szStructName[0] = '\0';
    if (name) {
        std::strncpy(m_szStructName, name, sizeof(m_szStructName) - 1);
        m_szStructName[sizeof(m_szStructName) - 1] = '\0';
    }
    m_pBuffer = buffer;
    m_dwDataLen = buffer ? std::min(dataLen, capacity) : 0;
    m_dwBufLen = buffer ? capacity : 0;
    ClearColumns();
    m_bReady = m_bRowStarted = FALSE;
    m_dwRow = m_dwFatal = m_dwLastError = 0;
    m_bComplete = FALSE;
    m_memo.valid = false;

    // Reading means that bits 1 to 3 of the mode are clear, so the low nibble is 0 or 1.
    const bool read = (mode & 0x0E) == 0;
    if (read) {
        // One terminator counted in the length is dropped: "abc" passed with length 4 becomes 3.
        // GetItemIXCommonValue depends on this, as it passes len + 1.
        if (m_dwDataLen > 0 && m_pBuffer[m_dwDataLen - 1] == '\0') --m_dwDataLen;
        if (m_dwDataLen >= 3 && std::memcmp(m_pBuffer, "IX,", 3) == 0) {
            if (!ParseHeader()) return FALSE;
        } else {
            // Data without the "IX," header keeps its other spec bits and gets 1 in the low
            // nibble: 0x20 from CreateStructToNodeRead becomes 0x21.
            m_dwSpec = (m_dwSpec & ~0xFu) | 1;
        }
        m_bComplete = TRUE;
    }

    const DWORD openMode = mode & 0xF;
    // Taken only now, because the step above may have changed m_dwSpec.
    const DWORD version = Version();
    // Turns the structure name into a number and lets the dictionary fill m_refs, m_phys and the
    // count. Such columns have no keys, so the offsets are reset. The reverse index and the field
    // infos are built last, since both walk the columns just filled in.
    auto fromDictionary = [&](bool bMap) -> BOOL {
        if (!m_pDict || !m_pDict->HasStructures()) return FALSE;
        int count = 0;
        if (!m_pDict->GetStructInfoWithMap(static_cast<WORD>(std::atol(m_szStructName)), kMaxFields, m_refs,
                                           m_phys, &count, bMap ? TRUE : FALSE))
            return FALSE;
        m_wFieldNum = static_cast<WORD>(count);
        std::fill(std::begin(m_keyOffsets), std::end(m_keyOffsets), kNoKey);
        return InitReverseIdxs() && InitFieldInfosFromDict();
    };
    if (version == 2) {
        // Mode 0 opens the data without any columns and returns early, so neither cookies are
        // saved nor the row positioned.
        if (openMode == 0) {
            m_bReady = TRUE;
            return TRUE;
        }
        // Version 2 data describes its own columns, so reading needs no dictionary. Writing takes
        // them from the dictionary unless the set is dynamic; then it starts empty and
        // AddFieldDynamic supplies them.
        if (openMode == IXSTRUCTOPT_READ) {
            if (!ParseFieldTags()) return FALSE;
        } else if (openMode == IXSTRUCTOPT_WRITE) {
            if (!(m_dwSpec & IXPKGOPT_DYNAMIC) && !fromDictionary(false)) return FALSE;
        } else {
            return FALSE;
        }
    } else if (version == 1) {
        if (openMode == 0) {
            m_bReady = TRUE;
            return TRUE;
        }
        // Version 1 has the dictionary as its only source of columns. The mapped structure is
        // requested for reading only.
        if (!fromDictionary(openMode == IXSTRUCTOPT_READ)) return FALSE;
    } else {
        return FALSE;
    }

    m_bReady = TRUE;
    if (read) {
        // The result is ignored on purpose of opening: an answer without usable cookies still
        // opens, though m_dwLastError may then be set. A cache buffer without a cache object does
        // not trigger this step.
        if (Kind() == IXKIND_ANSWER && m_pCache) SaveCookiesFields(FALSE);
        ToFirstRow();
    }
    return TRUE;
}

BOOL CIXCommon::CreateStructToNodeWrite(const char* name, char* buffer, DWORD capacity) {
    // With a dictionary that has structures the low nibble is 1 and the columns come from there;
    // otherwise it is 2. The 0x10 is the same in both.
    const bool described = m_pDict && m_pDict->HasStructures();
    return CreateStructAs(name, buffer, 0, capacity, IXSTRUCTOPT_WRITE, described ? 0x11 : 0x912);
}

BOOL CIXCommon::CreateStructToNodeWrite(int structId, char* buffer, DWORD capacity) {
    return CreateStructToNodeWrite(std::to_string(structId).c_str(), buffer, capacity);
}

// The second nibble pairs the two ends: 0x20 here matches what CreateStructToHostWrite sets, and
// 0x10 in CreateStructToHostRead matches CreateStructToNodeWrite.
BOOL CIXCommon::CreateStructToNodeRead(const char* name, char* buffer, DWORD length) {
    return CreateStructAs(name, buffer, length, length, IXSTRUCTOPT_READ, 0x20);
}

BOOL CIXCommon::CreateStructToNodeRead(int structId, char* buffer, DWORD length) {
    return CreateStructToNodeRead(std::to_string(structId).c_str(), buffer, length);
}

BOOL CIXCommon::CreateStructToHostRead(const char* name, char* buffer, DWORD length) {
    return CreateStructAs(name, buffer, length, length, IXSTRUCTOPT_READ, 0x10);
}

// The caller's second nibble is replaced, and 0x500 is added when bits 1 to 3 show a version above
// 1. With bPlain, 0x912 goes to 0x902, then 0xD22, and ends as 0x522; without it, 1 simply becomes
// 0x21.
BOOL CIXCommon::CreateStructToHostWrite(const char* name, char* buffer, DWORD capacity, DWORD spec, BOOL bPlain) {
    spec &= ~0xF0u;
    spec |= (spec & 0x0E) ? 0x520 : 0x20;
    if (bPlain) spec &= ~0x8D0u;
    return CreateStructAs(name, buffer, 0, capacity, IXSTRUCTOPT_WRITE, spec);
}

BOOL CIXCommon::CreateStructToRSRead(int structId, char* buffer, DWORD length, BOOL bInherit, CIXCommon* parent) {
    if (!parent) return FALSE;
    // Without inheritance the child keeps the dictionary and cache it was constructed with. The
    // spec comes from the parent either way, with its second nibble turned into 3: 0x522 becomes
    // 0x532.
    if (bInherit) {
        m_pDict = parent->m_pDict;
        m_pCache = parent->m_pCache;
        m_pCacheBuf = parent->m_pCacheBuf;
        m_dwCacheCap = parent->m_dwCacheCap;
        m_dwCacheUsed = parent->m_dwCacheUsed;
    }
    return CreateStructAs(std::to_string(structId).c_str(), buffer, length, length, IXSTRUCTOPT_READ, (parent->m_dwSpec & ~0xF0u) | 0x30);
}

// ---- columns ----------------------------------------------------------------------------------------

void CIXCommon::ClearColumns() {
    // m_refs and m_phys are not wiped; their entries count only below m_wFieldNum, so setting that
    // to 0 is enough.
    m_wFieldNum = 0;
    m_dwKeyPoolUsed = 0;
    std::fill(std::begin(m_keyOffsets), std::end(m_keyOffsets), kNoKey);
    std::fill(std::begin(m_rev), std::end(m_rev), kNoKey);
    m_aFieldInfos.clear();
}

// A linear search: if an ID occurs twice, the lowest column wins.
int CIXCommon::FindColumnByID(WORD id) const {
    for (int i = 0; i < m_wFieldNum; ++i)
        if (m_refs[i].wFieldID == id) return i;
    return -1;
}

// Keys compare without regard to case, and columns without a key are passed over.
int CIXCommon::FindColumnByKey(const char* key) const {
    if (!key) return -1;
    for (int i = 0; i < m_wFieldNum; ++i) {
        const char* k = KeyOf(i);
        if (k && strcasecmp(k, key) == 0) return i;
    }
    return -1;
}

const char* CIXCommon::KeyOf(int col) const {
    if (col < 0 || col >= m_wFieldNum || m_keyOffsets[col] == kNoKey) return nullptr;
    return m_keyPool + m_keyOffsets[col];
}

// The pool only grows until ClearColumns, so strings returned by KeyOf do not move. Replacing a
// key leaves the old bytes behind: setting "Name" twice uses 10 bytes. When the pool is full the
// column keeps its old key.
BOOL CIXCommon::AppendKey(int col, const char* key) {
    if (!key) {
        m_keyOffsets[col] = kNoKey;
        return TRUE;
    }
    const size_t n = std::strlen(key) + 1;
    if (m_dwKeyPoolUsed + n > kKeyPoolSize) return FALSE;
    std::memcpy(m_keyPool + m_dwKeyPoolUsed, key, n);
    m_keyOffsets[col] = static_cast<WORD>(m_dwKeyPoolUsed);
    m_dwKeyPoolUsed += static_cast<DWORD>(n);
    return TRUE;
}

// Inverts m_phys, which maps a column to its physical position: positions 2, 0, 1 give m_rev[2] =
// 0, m_rev[0] = 1 and m_rev[1] = 2.
BOOL CIXCommon::InitReverseIdxs() {
    std::fill(std::begin(m_rev), std::end(m_rev), kNoKey);
    for (int i = 0; i < m_wFieldNum; ++i) {
        // A position outside the table would make the next line write past m_rev.
        if (m_phys[i] >= kMaxFields) return FALSE;
        m_rev[m_phys[i]] = static_cast<WORD>(i);
    }
    return TRUE;
}

// Copies one info per column, so m_aFieldInfos runs parallel to m_refs. The field's own structure
// is tried before structure 0, and at each level a readable set asks the mapper first. One field
// without an info fails the whole creation.
BOOL CIXCommon::InitFieldInfosFromDict() {
    if (!m_pDict) return FALSE;
    m_aFieldInfos.clear();
    const bool mapped = IsReadable() && m_pDict->HasMapper();
    for (int i = 0; i < m_wFieldNum; ++i) {
        const WORD s = m_refs[i].wStructID, f = m_refs[i].wFieldID;
        const IXFIELDINFO* info = nullptr;
        if (mapped) info = m_pDict->FindMapperFieldInfo(s, f);
        if (!info) info = m_pDict->FindFieldInfo(s, f);
        if (!info && mapped) info = m_pDict->FindMapperFieldInfo(0, f);
        if (!info) info = m_pDict->FindFieldInfo(0, f);
        if (!info) return FALSE;
        m_aFieldInfos.push_back(*info);
    }
    return TRUE;
}

int CIXCommon::GetFieldNum() { return m_bReady ? m_wFieldNum : 0; }

WORD CIXCommon::GetFieldIDAt(int i) {
    if (!m_bReady || i < 0 || i >= m_wFieldNum) return 0;
    return m_refs[i].wFieldID;
}

const char* CIXCommon::GetFieldKeyAt(int i) {
    if (!m_bReady) return nullptr;
    return KeyOf(i);
}

// The infos can be fewer than the columns, since dynamic columns added without IXPKGOPT_FIELDINFOS
// have none; hence the second bound. The pointer leads into a vector and may go stale when a
// column is added.
const IXFIELDINFO* CIXCommon::GetFieldInfoAt(int i) {
    if (!m_bReady || i < 0 || i >= m_wFieldNum || static_cast<size_t>(i) >= m_aFieldInfos.size()) return nullptr;
    return &m_aFieldInfos[static_cast<size_t>(i)];
}

const IXFIELDINFO* CIXCommon::FindFieldInfoByID(WORD id) {
    // A miss passes -1 on, which GetFieldInfoAt answers with NULL.
    return GetFieldInfoAt(FindColumnByID(id));
}

// Adds a column, or updates it in place when the ID exists, keeping its position. All checks come
// before the first change, so a refused call leaves the columns as they were.
BOOL CIXCommon::AddFieldDynamic(WORD id, const IXFIELDINFO* info, const char* key, WORD refWord) {
    if (m_dwFatal) return FALSE;
    if (!IsWrite()) return Fail(IXERR_FORBIDDEN);
    const bool withInfos = (m_dwSpec & IXPKGOPT_FIELDINFOS) != 0;
    // With infos in use each column must have one, so the list has to match the column count
    // before another is appended.
    if (withInfos && (!info || info->FieldID != id || m_aFieldInfos.size() != m_wFieldNum)) return FALSE;
    if (!m_bReady) return FALSE;
    const bool withKeys = (m_dwSpec & IXPKGOPT_FIELDKEYS) != 0;
    if (withKeys && key && m_dwKeyPoolUsed + std::strlen(key) + 1 > kKeyPoolSize) return FALSE;

    int col = FindColumnByID(id);
    if (col < 0) {
        if (m_wFieldNum >= kMaxFields) return FALSE;
        col = m_wFieldNum++;
        m_refs[col] = IXFIELDREF{0, id, 0};
        m_keyOffsets[col] = kNoKey;
        // Dynamic columns are stored in the order they are added, so logical and physical
        // positions are equal and both maps can be extended without a rebuild.
        m_phys[col] = static_cast<WORD>(col);
        m_rev[col] = static_cast<WORD>(col);
        if (withInfos) m_aFieldInfos.push_back(IXFIELDINFO{});
    }
    m_refs[col].wReserved = refWord;
    if (withKeys && key) AppendKey(col, key);
    if (withInfos) {
        IXFIELDINFO& slot = m_aFieldInfos[static_cast<size_t>(col)];
        slot = *info;
        // The struct is copied from the caller and its name might fill the whole array; this
        // guarantees a terminator.
        slot.FieldName[sizeof(slot.FieldName) - 1] = '\0';
    }
    m_memo.valid = false;
    return TRUE;
}

BOOL CIXCommon::AddField(const char* key) {
    if (m_dwSpec & IXPKGOPT_FIELDINFOS) return Fail(IXERR_FORBIDDEN);
    const long n = key ? std::atol(key) : 0;
    // A key that starts with a number from 1 to 65534 also serves as the ID: "12" gives 12. Any
    // other key gets the next column number, so "Name" in a set with two columns gets 3.
    const WORD id = (n >= 1 && n <= 65534) ? static_cast<WORD>(n) : static_cast<WORD>(m_bReady ? m_wFieldNum + 1 : 1);
    return AddFieldDynamic(id, nullptr, key, 0);
}

// ---- value coding -----------------------------------------------------------------------------------

BOOL CIXCommon::IXTryEncode(const BYTE* src, DWORD len, BOOL bEncrypt, BOOL bBase64, BOOL /*bRecode*/, char* dst,
                            DWORD capacity, DWORD* written, DWORD* needed, DWORD* errKind) {
    // Applies hex, encryption, Base64 and escaping in this order; IXDecode undoes them in reverse,
    // so a change of order must be made in both. The outputs are zeroed first and thus defined on
    // failure, and errKind uses the codes of FatalText.
    if (written) *written = 0;
    if (needed) *needed = 0;
    if (errKind) *errKind = 0;
    auto fail = [&](DWORD kind) {
        if (errKind) *errKind = kind;
        return FALSE;
    };
    if (len > kIXMaxValue || (len && !src)) return fail(6);
    const BYTE* cur = src;
    DWORD n = len;
    if (m_dwStructOpt & IXSTRUCTOPT_HEXESCAPE) {
        BYTE* out = Scratch(t_scratchA, n + 1);
        // The room given equals the input length, so this step must not lengthen the value.
        const int w = IXHexEncode(cur, static_cast<int>(n), out, static_cast<int>(n));
        if (w < 0) return fail(4);
        cur = out;
        n = static_cast<DWORD>(w);
    }
    // Recoding between GBK and BIG5 copies the text in this system, so it has no step of its own.
    if (bEncrypt) {
        if (n > 65526) return fail(2);
        // Rounds the two length bytes plus the value up to a multiple of 8: 5 or 6 bytes give a
        // block of 8, 7 bytes give 16. At the limit of 65526 the block is 65528, and the length
        // still fits its two bytes.
        const DWORD block = (n + 9) / 8 * 8;
        BYTE* out = Scratch(t_scratchB, block);
        out[0] = static_cast<BYTE>(n & 0xFF);
        out[1] = static_cast<BYTE>(n >> 8);
        if (n) std::memcpy(out + 2, cur, n);
        // The scratch area is reused, so without this the padding would carry bytes of an earlier
        // value.
        std::memset(out + 2 + n, 0, block - 2 - n);
        if (!IXValueEncrypt(out, block)) return fail(2);
        cur = out;
        n = block;
    }
    if (bBase64) {
        // Three bytes become four characters, with the last group rounded up: a block of 8 gives
        // 12. The limit below therefore admits at most 49149 bytes into this step.
        const DWORD text = (n + 2) / 3 * 4;
        if (text >= 65536) return fail(3);
        BYTE* out = Scratch(t_scratchC, text + 1);
        if (IXBase64Encode(cur, static_cast<int>(n), reinterpret_cast<char*>(out), static_cast<int>(text + 1)) < 0)
            return fail(3);
        cur = out;
        n = text;
    }
    const int w = IXEscapeEncode(cur, static_cast<int>(n), dst, static_cast<int>(std::min<DWORD>(capacity, 0x7FFFFFFF)));
    if (w < 0) {
        // An upper bound for another try, since an escaped byte takes two characters. It is based
        // on the length after the earlier steps, not on len. The hex step also reports kind 4 but
        // leaves needed at 0.
        if (needed) *needed = 2 * n;
        return fail(4);
    }
    if (written) *written = static_cast<DWORD>(w);
    return TRUE;
}

BOOL CIXCommon::IXDecode(const char* src, DWORD len, BOOL bDecrypt, BOOL bBase64, BOOL /*bRecode*/, BYTE* dst,
                         DWORD capacity, DWORD* outLen) {
    // Values longer than the capacity are cut and still return TRUE; outLen counts only the bytes
    // stored, so a full buffer may hold a shortened value.
    if (outLen) *outLen = 0;
    if (len && !src) return FALSE;
    const bool hex = (m_dwStructOpt & IXSTRUCTOPT_HEXESCAPE) != 0;
    if (!bDecrypt && !bBase64 && !hex) {
        // Plain values decode straight into the destination; what does not fit is cut, but the
        // rest is still checked for bad escapes.
        DWORD w = 0;
        // w counts the full decoded length even beyond the capacity. A run of 3 bytes and one
        // escape into 2 bytes of room stores 2, moves w to 3 and then 4, and reports 2. On a bad
        // escape dst may already hold the first part.
        for (DWORD i = 0; i < len;) {
            const char* slash = IXMemChr(src + i, len - i, '\\');
            const DWORD run = slash ? static_cast<DWORD>(slash - (src + i)) : len - i;
            if (w < capacity) std::memcpy(dst + w, src + i, std::min(run, capacity - w));
            w += run;
            i += run;
            if (!slash) break;
            // A backslash at the very end has no letter to go with it.
            if (i + 1 >= len) return FALSE;
            const int b = IXUnescapeLetter(src[i + 1]);
            if (b < 0) return FALSE;
            if (w < capacity) dst[w] = static_cast<BYTE>(b);
            ++w;
            i += 2;
        }
        if (outLen) *outLen = std::min(w, capacity);
        return TRUE;
    }
    BYTE* cur = Scratch(t_scratchA, len + 1);
    int n = IXEscapeDecode(src, static_cast<int>(len), cur, static_cast<int>(len));
    if (n < 0) return FALSE;
    if (bBase64 && n > 0) {
        BYTE* out = Scratch(t_scratchB, static_cast<size_t>(n) / 4 * 3 + 3);
        n = IXBase64Decode(reinterpret_cast<const char*>(cur), n, out, n / 4 * 3 + 3);
        if (n < 0) return FALSE;
        cur = out;
    }
    if (bDecrypt) {
        // Even an empty value is encrypted as one block of 8, so a length of 0 cannot come from
        // IXTryEncode.
        if (n == 0 || n % 8 != 0) return FALSE;
        if (!IXValueDecrypt(cur, static_cast<size_t>(n))) return FALSE;
        // Reads the length stored low byte first and drops the padding. It must fit behind its own
        // two bytes: a block of 16 holds at most 14.
        const int plain = cur[0] | (cur[1] << 8);
        if (plain > n - 2) return FALSE;
        cur += 2;
        n = plain;
    }
    if (hex) {
        // Hex decoding may lengthen the value, so it gets three times the room and the one scratch
        // area the earlier steps have not used.
        BYTE* out = Scratch(t_scratchC, static_cast<size_t>(n) * 3 + 1);
        n = IXHexDecode(cur, n, out, n * 3);
        if (n < 0) return FALSE;
        cur = out;
    }
    const DWORD take = std::min<DWORD>(static_cast<DWORD>(n), capacity);
    if (take) std::memmove(dst, cur, take);
    if (outLen) *outLen = take;
    return TRUE;
}

// ---- field cache and cookies ------------------------------------------------------------------------

namespace {

// Walks the {u16 ID, u16 length, bytes} records of a cache buffer. Returns false when the list does
// not end exactly at used; sets *dup when a record carries id.
bool ScanCacheRecords(const BYTE* buf, DWORD used, WORD id, bool* dup) {
    *dup = false;
    // The subtractions cannot wrap, as pos never passes used. A record with 3 bytes takes 7: used
    // = 7 is accepted, used = 6 fails because only 2 bytes follow the head. The walk goes on after
    // a match so that the whole list is checked.
    DWORD pos = 0;
    while (pos < used) {
        if (used - pos < 4) return false;
        WORD rid, rlen;
        std::memcpy(&rid, buf + pos, 2);
        std::memcpy(&rlen, buf + pos + 2, 2);
        if (used - pos - 4 < rlen) return false;
        if (rid == id) *dup = true;
        pos += 4 + rlen;
    }
    return true;
}

}  // namespace

// Saves the columns flagged Cacheflag to the cache object, the cache buffer or both. A column that
// cannot be read is skipped, while a failed store ends the call with the earlier columns already
// saved.
BOOL CIXCommon::SaveCacheFields(BOOL bIgnoreDup) {
    if (!IsReadable() || !m_bReady) return Fail(IXERR_FORBIDDEN);
    if (!HasSummary()) return Fail(IXERR_FORBIDDEN);
    if (!m_pCache && !m_pCacheBuf) return FALSE;
    std::vector<BYTE> value(8194);
    for (int col = 0; col < m_wFieldNum; ++col) {
        const IXFIELDINFO* info = GetFieldInfoAt(col);
        if (!info || !info->Cacheflag) continue;
        DWORD len = 0;
        if (!GetItemRawBinaryValueByExtIndex(col, 8194, value.data(), &len, FALSE, FALSE, 0xFFFFFFFF, FALSE)) continue;
        const WORD id = m_refs[col].wFieldID;
        if (m_pCache && !m_pCache->SetData(id, value.data(), len)) return FALSE;
        if (m_pCacheBuf) {
            bool dup = false;
            if (!ScanCacheRecords(m_pCacheBuf, m_dwCacheUsed, id, &dup)) return FALSE;
            if (dup) {
                // The buffer keeps its first record for the ID, whereas SetData above has already
                // replaced the value in the cache object.
                if (bIgnoreDup) continue;
                return FALSE;
            }
            // Four bytes of head precede the value, and its length must fit the 16-bit field. The
            // record is written in full before m_dwCacheUsed moves, so the list stays walkable.
            if (uint64_t{m_dwCacheUsed} + 4 + len > m_dwCacheCap || len > 0xFFFF) return FALSE;
            const WORD l16 = static_cast<WORD>(len);
            std::memcpy(m_pCacheBuf + m_dwCacheUsed, &id, 2);
            std::memcpy(m_pCacheBuf + m_dwCacheUsed + 2, &l16, 2);
            std::memcpy(m_pCacheBuf + m_dwCacheUsed + 4, value.data(), len);
            m_dwCacheUsed += 4 + len;
        }
    }
    return TRUE;
}

// Reads physical field 3 of the summary as id=value pairs joined by &. "12=ab&15=" stores two
// bytes under 12 and an empty value under 15; a piece without = is skipped.
BOOL CIXCommon::SaveCookiesFields(BOOL bIgnoreDup) {
    if (!IsReadable()) return Fail(IXERR_FORBIDDEN);
    if (!HasSummary()) return Fail(IXERR_FORBIDDEN);
    if (!m_pCache && !m_pCacheBuf) return FALSE;
    DWORD start = 0, end = 0;
    if (!FindFieldByPhyIndex(3, &start, &end, SummaryOffset())) return FALSE;
    char cookies[2050];
    DWORD n = 0;
    if (!IXDecode(m_pBuffer + start, end - start, FALSE, FALSE, FALSE, reinterpret_cast<BYTE*>(cookies), 2049, &n))
        return FALSE;
    const char* p = cookies;
    size_t left = n;
    size_t pairLen = 0;
    while (const char* pair = IXNextToken(p, left, '&', &pairLen)) {
        const char* eq = IXMemChr(pair, pairLen, '=');
        if (!eq) continue;
        // The piece is not terminated inside the cookie text, and atol needs a terminated string.
        const std::string idText(pair, static_cast<size_t>(eq - pair));
        const WORD id = static_cast<WORD>(std::atol(idText.c_str()));
        // What remains after the = sign: "12=ab" has 5 characters with the sign at 2, so 5 - 2 - 1
        // = 2.
        const DWORD vlen = static_cast<DWORD>(pair + pairLen - eq - 1);
        if (m_pCache && !m_pCache->SetData(id, eq + 1, vlen)) return FALSE;
        if (m_pCacheBuf) {
            bool dup = false;
            if (!ScanCacheRecords(m_pCacheBuf, m_dwCacheUsed, id, &dup)) return FALSE;
            if (dup) {
                if (bIgnoreDup) continue;
                return FALSE;
            }
            if (uint64_t{m_dwCacheUsed} + 4 + vlen > m_dwCacheCap) return FALSE;
            const WORD l16 = static_cast<WORD>(vlen);
            std::memcpy(m_pCacheBuf + m_dwCacheUsed, &id, 2);
            std::memcpy(m_pCacheBuf + m_dwCacheUsed + 2, &l16, 2);
            std::memcpy(m_pCacheBuf + m_dwCacheUsed + 4, eq + 1, vlen);
            m_dwCacheUsed += 4 + vlen;
        }
    }
    return TRUE;
}

// The counterpart of the two save methods: writes cached values into a request. The IDs are
// gathered first and their number checked before anything is written, but a write that fails later
// leaves the earlier items in place.
BOOL CIXCommon::SetCacheAndCookiesItems() {
    if (!WriteGuard()) return FALSE;
    if (Kind() != IXKIND_REQUEST) return Fail(IXERR_FORBIDDEN);
    if (!m_pCache && !m_pCacheBuf) return FALSE;
    std::vector<WORD> ids;
    if (HasVersionBits()) {
        if (m_pCache)
            for (POSITION pos = m_pCache->GetHeadPosition(); pos;) ids.push_back(m_pCache->GetNext(pos));
        if (m_pCacheBuf) {
            if (m_dwCacheUsed < 4) return FALSE;
            WORD id;
            std::memcpy(&id, m_pCacheBuf, 2);
            ids.push_back(id);
        }
    } else {
        // Here the columns decide what is sent, so a cached ID without a flagged column is left
        // out.
        for (int col = 0; col < m_wFieldNum; ++col) {
            const IXFIELDINFO* info = GetFieldInfoAt(col);
            if (info && info->Cacheflag) ids.push_back(m_refs[col].wFieldID);
        }
    }
    if (ids.size() > static_cast<size_t>(kMaxFields)) return FALSE;
    std::vector<BYTE> value(8194);
    for (WORD id : ids) {
        DWORD len = 0;
        const BYTE* data = nullptr;
        // The cache object takes precedence; the buffer is searched when the object lacks the ID
        // or its value exceeds 8194 bytes.
        if (m_pCache && m_pCache->GetData(id, 8194, value.data(), &len)) {
            data = value.data();
        } else if (m_pCacheBuf) {
            DWORD pos = 0;
            while (pos + 4 <= m_dwCacheUsed) {
                WORD rid, rlen;
                std::memcpy(&rid, m_pCacheBuf + pos, 2);
                std::memcpy(&rlen, m_pCacheBuf + pos + 2, 2);
                // A record cut short ends the search, and the ID then counts as not cached.
                if (m_dwCacheUsed - pos - 4 < rlen) break;
                if (rid == id) {
                    if (rlen > 8193) return FALSE;
                    data = m_pCacheBuf + pos + 4;
                    len = rlen;
                    break;
                }
                pos += 4 + rlen;
            }
        }
        // An ID without a cached value is simply not sent; that is no error.
        if (!data) continue;
        if (!SetItemRawBinaryValueByID(id, data, len, FALSE, FALSE, FALSE)) return FALSE;
    }
    return TRUE;
}

// ---- nested record sets -----------------------------------------------------------------------------

BOOL CIXCommon::GetItemIXCommonValue(WORD column, int structId, BOOL bInherit, CIXCommon* child) {
    if (!child) return Fail(IXERR_BADARG);
    // Column 0xFFFF selects the self-describing form: field 1242 holds the nested data, 1240 its
    // structure number, which replaces the structId argument, and 1241 the list of field IDs it
    // must contain.
    const bool byField = column == 0xFFFF;
    int col = column;
    if (byField) {
        col = FindColumnByID(1242);
        if (col < 0) return Fail(IXERR_NOTFOUND);
        char text[32];
        const int idCol = FindColumnByID(1240);
        if (idCol < 0 || !GetItemValueByIndex(idCol, text, sizeof(text))) return FALSE;
        structId = std::atoi(text);
        if (structId == -1) return FALSE;
    }
    if (col < 0 || col >= m_wFieldNum) return Fail(IXERR_NOCOLUMN);
    DWORD start = 0, end = 0;
    if (!FindFieldByPhyIndex(m_phys[col], &start, &end, 0xFFFFFFFF)) return Fail(IXERR_NOCOLUMN);
    // The extra byte is for the terminator set below, so an empty field still gets a valid block.
    char* copy = static_cast<char*>(std::malloc(end - start + 1));
    if (!copy) return FALSE;
    DWORD len = 0;
    if (!GetItemRawBinaryValueByExtIndex(col, end - start, copy, &len, FALSE, FALSE, 0xFFFFFFFF, FALSE)) {
        std::free(copy);
        return FALSE;
    }
    copy[len] = '\0';
    // Frees whatever the child held before. The child must not be this very set: its spec would be
    // cleared just before CreateStructToRSRead reads it as the parent's.
    child->Reset();
    if (!child->CreateStructToRSRead(structId, copy, len + 1, bInherit, this)) {
        // Creation can fail before or after it has adopted the pointer. Setting both members again
        // lets FreeBuffer release the copy exactly once in either case.
        child->m_pBuffer = copy;
        child->m_bNestedCopy = TRUE;
        FreeBuffer(child);
        return FALSE;
    }
    // Must follow creation, because CreateStructAs clears the flag. From here on the child owns
    // the copy and frees it in Reset, FreeBuffer or its destructor.
    child->m_bNestedCopy = TRUE;
    if (!byField) return TRUE;

    const int listCol = FindColumnByID(1241);
    BYTE ids[256];
    DWORD idLen = 0;
    if (listCol < 0 ||
        !GetItemRawBinaryValueByExtIndex(listCol, sizeof(ids), ids, &idLen, FALSE, TRUE, 0xFFFFFFFF, FALSE) ||
        idLen == 0 || idLen % 2 != 0) {
        FreeBuffer(child);
        return FALSE;
    }
    // The list holds two bytes per ID, so 256 bytes cover 128 columns. Number and order must both
    // match: a child with columns 5 and 9 rejects a list of 9 and 5, and its copy is released.
    const DWORD n = idLen / 2;
    bool same = n == child->m_wFieldNum;
    for (DWORD i = 0; same && i < n; ++i) {
        WORD id;
        std::memcpy(&id, ids + 2 * i, 2);
        same = id == child->m_refs[i].wFieldID;
    }
    if (!same) {
        FreeBuffer(child);
        return FALSE;
    }
    return TRUE;
}

BOOL CIXCommon::GetItemIXCommonValueFromID(WORD fieldId, int structId, BOOL bInherit, CIXCommon* child) {
    // IDs 0 and 1242, and also an ID the set does not have, lead to the self-describing form,
    // where structId is ignored.
    int col = (fieldId == 0 || fieldId == 1242) ? -1 : FindColumnByID(fieldId);
    return GetItemIXCommonValue(col < 0 ? 0xFFFF : static_cast<WORD>(col), structId, bInherit, child);
}
