// Writing the IX text: request rows set by field ID or key into prepared slots, answer rows
// appended value by value, and the header, field-tag and summary lines inserted in front once the
// rows are written.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "clib/CodePage.h"
#include "clib/clibReportVerify.h"
#include "formats/IXStdImplV2.h"
#include "formats/ixfunc.h"

namespace {

// The encoded field-tag line, with its bars and line end, has to stay below this many bytes, or
// BuildFieldTagLine gives up.
constexpr size_t kMaxTagLine = 4096;

// GBK text as UTF-8 (the caller side of a UTF-8 set speaks code page 936).
bool ToUtf8(const char* text, std::string& out) {
    const size_t n = std::strlen(text);
    // A Chinese character takes two bytes in GBK and three in UTF-8, so doubling leaves slack for
    // such text; the extra 4 gives even an empty text some room.
    out.resize(n * 2 + 4);
    const int w = clibMultiByteToUtf8(text, 936, out.data(), static_cast<int>(out.size()));
    if (w < 0) return false;
    out.resize(static_cast<size_t>(w));
    return true;
}

// Scratch space for encoding one value, one per thread. It grows on demand and is never shrunk,
// and the next value set on the same thread overwrites it.
thread_local std::vector<char> t_coded;

#if defined(__SSE2__)
// Bytes that an IX value escapes, as set bytes: below 0x10, '\\' and '|'.
inline __m128i IxEscapeHits(__m128i x) {
    // SSE2 has no unsigned "less than" for bytes, so a byte is low when its maximum with 0x0F is
    // still 0x0F. A signed compare would take GBK bytes from 0x80 up for negative and report them
    // too.
    const __m128i low = _mm_set1_epi8(0x0F);
    return _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, low), low),
                        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')), _mm_cmpeq_epi8(x, _mm_set1_epi8('|'))));
}

// Copies the C string at src to dst while it needs no escape, 16 bytes at a time, finding its end
// on the way: the zero that ends it is itself one of the bytes an escape check catches. Gives the
// length when the whole text is plain and fits `room` (with 16 bytes to spare), else SIZE_MAX
// and the caller's careful path does the value. A piece may read past the zero within its page,
// as a vector strlen does, but never into the next page; the sanitizers are told so (the bytes
// past the zero may belong to a freed or another thread's block, and none of them is used).
[[gnu::no_sanitize_address, gnu::no_sanitize_thread]] size_t CopyPlainCString(char* dst, size_t room, const char* src) {
    // A piece is stored whole, so the loop runs only while all 16 bytes fit; a short text in a
    // nearly full buffer therefore goes to the careful path.
    for (size_t at = 0; at + 16 <= room; at += 16) {
        const char* p = src + at;
        // With 4096-byte pages, a load at page offset 4080 ends exactly at the page's end and is
        // allowed; one at 4081 would touch the next page, which may not be mapped.
        if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 16) return SIZE_MAX;
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Stored before it is checked: whatever lands behind the end, or before a refused byte, is
        // overwritten by the caller.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), x);
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(IxEscapeHits(x)));
        if (hits == 0) continue;
        // The lowest set bit is the first byte that matters. If it is the zero, everything before
        // it was plain and its place is the length; otherwise a real escape comes first and the
        // value is refused.
        const unsigned first = static_cast<unsigned>(__builtin_ctz(hits));
        return p[first] == 0 ? at + first : SIZE_MAX;
    }
    return SIZE_MAX;
}
#endif

}  // namespace

// ---- buffer editing ---------------------------------------------------------------------------------

BOOL CIXCommon::Append(const void* bytes, DWORD n) {
    // The extra byte is for the closing NUL, which the editing methods keep behind the data but do
    // not count in m_dwDataLen.
    if (!EnsureBuffer(m_dwDataLen + n + 1)) return SetFatal(1);
    if (n) std::memcpy(m_pBuffer + m_dwDataLen, bytes, n);
    m_dwDataLen += n;
    m_pBuffer[m_dwDataLen] = '\0';
    return TRUE;
}

BOOL CIXCommon::InsertToBuffer(DWORD offset, const void* bytes, DWORD n) {
    if (!bytes) return Fail(IXERR_BADARG);
    if (!EnsureBuffer(m_dwDataLen + n + 1)) return SetFatal(1);
    // An offset past the end is pulled back to it, so the insertion becomes an append.
    const DWORD at = std::min(offset, m_dwDataLen);
    // The tail has to move before the new bytes overwrite its old place, and the two ranges may
    // overlap, hence memmove. The bytes must not lie in this buffer, since growing or shifting it
    // would change them.
    std::memmove(m_pBuffer + at + n, m_pBuffer + at, m_dwDataLen - at);
    std::memcpy(m_pBuffer + at, bytes, n);
    m_dwDataLen += n;
    m_pBuffer[m_dwDataLen] = '\0';
    return TRUE;
}

// Swaps the half-open range [start, end) for n bytes. Equal offsets make it an insertion, and n of
// 0 a deletion; the tail moves right or left as the lengths require.
BOOL CIXCommon::ReplaceToBuffer(DWORD start, DWORD end, const void* bytes, DWORD n) {
    if (start > end || end > m_dwDataLen) return Fail(IXERR_BADARG);
    const DWORD tail = m_dwDataLen - end;
    if (!EnsureBuffer(start + n + tail + 1)) return SetFatal(1);
    std::memmove(m_pBuffer + start + n, m_pBuffer + end, tail);
    if (n) std::memcpy(m_pBuffer + start, bytes, n);
    m_dwDataLen = start + n + tail;
    m_pBuffer[m_dwDataLen] = '\0';
    return TRUE;
}

// ---- rows -------------------------------------------------------------------------------------------

BOOL CIXCommon::InitBuffer() {
    if (!IsWrite()) return Fail(IXERR_FORBIDDEN);
    m_dwDataLen = 0;
    // The memory is kept for reuse; only the text in it is dropped.
    if (m_pBuffer) m_pBuffer[0] = '\0';
    m_bRowStarted = FALSE;
    // Row 0 is also what the setters test before they add a column, so resetting it opens a
    // dynamic set for new columns again.
    m_dwRow = m_dwFatal = m_dwLastError = 0;
    if (Kind() == IXKIND_REQUEST && HasVersionBits()) ClearColumns();
    return TRUE;
}

BOOL CIXCommon::AddEOLTag() {
    if (!WriteGuard()) return FALSE;
    if (!Append(LineEnd(), LineEndLen())) return FALSE;
    // The next value set by ID or key then lays out a new row of empty slots first.
    m_bRowStarted = FALSE;
    return TRUE;
}

// The step to the next row happens only once the line end is really in the buffer.
BOOL CIXCommon::AddEOL() { return AddEOLTag() && HardSeekToNext(); }

BOOL CIXCommon::InitLineStruct() {
    if (!EnsureBuffer(m_dwDataLen + m_wFieldNum + 1)) return SetFatal(1);
    // Each column gets one bar that closes its empty value: three columns give "|||". Setting a
    // value later replaces the empty text in front of its bar.
    std::memset(m_pBuffer + m_dwDataLen, '|', m_wFieldNum);
    m_dwDataLen += m_wFieldNum;
    m_pBuffer[m_dwDataLen] = '\0';
    m_bRowStarted = TRUE;
    return TRUE;
}

int CIXCommon::NewFirstRowColumn(WORD fieldId) {
    // The slots of the columns before it come first.
    if (!m_bRowStarted && !InitLineStruct()) return -1;
    // InitLineStruct used the old column count, so the new column's bar is added here. It belongs
    // at the end of the data because the open row is the last thing in the buffer.
    if (HasVersionBits() && !Append("|", 1)) return -1;
    const int col = m_wFieldNum++;
    m_refs[col] = IXFIELDREF{0, fieldId, 0};
    // A new column stands last in both numberings, so its logical and physical places are the
    // same.
    m_phys[col] = m_rev[col] = static_cast<WORD>(col);
    if (m_dwSpec & IXPKGOPT_FIELDINFOS) {
        IXFIELDINFO info{};
        info.FieldID = fieldId;
        info.DataType = 10;
        info.DispFlag = 2;
        // m_wFieldNum already counts the new column, so col is a valid index after the resize.
        // BuildFieldTagLine refuses a column that has no entry here.
        m_aFieldInfos.resize(m_wFieldNum);
        m_aFieldInfos[static_cast<size_t>(col)] = info;
    }
    return col;
}

BOOL CIXCommon::SetItemRawBinaryValueByID(WORD fieldId, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64,
                                          BOOL bRecode) {
    if (!WriteGuard()) return FALSE;
    if (fieldId == 0 || Kind() != IXKIND_REQUEST) return Fail(IXERR_FORBIDDEN);
    int col = FindColumnByID(fieldId);
    if (col >= 0) {
        // The first value of a row creates all its slots, so values can be set in any order and
        // those left out stay empty.
        if (!m_bRowStarted && !InitLineStruct()) return FALSE;
    } else if ((m_dwSpec & IXPKGOPT_DYNAMIC) && m_dwRow == 0 && m_wFieldNum < kMaxFields) {
        // Columns can be added only while the first row is being written: rows already finished
        // would lack the slot and no longer match the field-tag line.
        col = NewFirstRowColumn(fieldId);
        if (col < 0) return FALSE;
    } else {
        return Fail(IXERR_NOTFOUND);
    }
    return SetItemRawBinaryValueByExtIndex(col, bytes, len, bEncrypt, bBase64, bRecode);
}

BOOL CIXCommon::SetItemRawBinaryValueByKey(const char* key, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64,
                                           BOOL bRecode) {
    if (!key) return Fail(IXERR_BADARG);
    if (!WriteGuard()) return FALSE;
    if (Kind() != IXKIND_REQUEST || !(m_dwSpec & IXPKGOPT_FIELDKEYS)) return Fail(IXERR_FORBIDDEN);
    int col = FindColumnByKey(key);
    if (col >= 0) {
        if (!m_bRowStarted && !InitLineStruct()) return FALSE;
    } else if ((m_dwSpec & IXPKGOPT_DYNAMIC) && m_dwRow == 0 && m_wFieldNum < kMaxFields &&
               m_dwKeyPoolUsed + std::strlen(key) + 1 <= kKeyPoolSize) {
        // A keyed column is numbered by its place.
        col = NewFirstRowColumn(static_cast<WORD>(m_wFieldNum + 1));
        if (col < 0) return FALSE;
        // The pool was checked for the key and its NUL before the column was made, so a column is
        // not created for a key that has no room.
        AppendKey(col, key);
    } else {
        return Fail(IXERR_NOTFOUND);
    }
    return SetItemRawBinaryValueByExtIndex(col, bytes, len, bEncrypt, bBase64, bRecode);
}

BOOL CIXCommon::SetItemRawBinaryValueByExtIndex(int column, const void* bytes, DWORD len, BOOL bEncrypt,
                                                BOOL bBase64, BOOL bRecode) {
    if (!WriteGuard()) return FALSE;
    // The two sizes meet at 1024 bytes: 4 * 1024 + 256 is 4352, and 1025 bytes ask for 4356. Small
    // values thus share one scratch size.
    const DWORD room = len > 1024 ? 4 * len + 256 : 4352;
    if (t_coded.size() < room) t_coded.resize(room);
    DWORD written = 0, needed = 0, kind = 0;
    // The value is encoded aside first, because its final length must be known before the slot can
    // be resized. A failure here is fatal for the set but leaves the row's text as it was.
    if (!IXTryEncode(static_cast<const BYTE*>(bytes), len, bEncrypt, bBase64, bRecode, t_coded.data(), room, &written,
                     &needed, &kind))
        return SetFatal(kind);
    if (column < 0 || column >= m_wFieldNum) return Fail(IXERR_NOCOLUMN);
    DWORD start = 0, end = 0;
    // Callers count columns logically while the row holds them in physical order, so m_phys
    // translates before the slot's current range is looked up.
    if (!FindFieldByPhyIndex(m_phys[column], &start, &end, 0xFFFFFFFF)) return Fail(IXERR_NOCOLUMN);
    // Replacing the whole range lets a value be set again. In the row "|||", setting column 1 to
    // "ab" replaces [1, 1) and gives "|ab||"; setting it to "x" then replaces [1, 3) and gives
    // "|x||".
    return ReplaceToBuffer(start, end, t_coded.data(), written);
}

// Gives the text to encode and its length, or null on failure. The result may point into utf8, so
// the caller has to keep that string alive until the value is written. Secure values are not
// converted here.
const char* CIXCommon::ValueText(const char* text, BOOL bSecure, std::string& utf8, DWORD* len) {
    if ((m_dwSpec & IXPKGOPT_UTF8) && !bSecure) {
        if (!ToUtf8(text, utf8)) return nullptr;
        text = utf8.c_str();
    }
    // Measured after the conversion, so the cap applies to the UTF-8 length in a UTF-8 set. A
    // length equal to kIXMaxValue is already refused.
    const size_t n = std::strlen(text);
    if (n >= kIXMaxValue) {
        SetFatal(6);
        return nullptr;
    }
    *len = static_cast<DWORD>(n);
    return text;
}

BOOL CIXCommon::SetItemValue(WORD fieldId, const char* text, BOOL bSecure) {
    if (!WriteGuard()) return FALSE;
    // A null text is written as an empty value rather than refused.
    if (!text) text = "";
    std::string utf8;
    DWORD len = 0;
    text = ValueText(text, bSecure, utf8, &len);
    // A secure value is both encrypted and base64-coded, so the one flag is passed for both.
    return text && SetItemRawBinaryValueByID(fieldId, text, len, bSecure, bSecure, TRUE);
}

BOOL CIXCommon::SetItemValue(const char* key, const char* text, BOOL bSecure) {
    if (!WriteGuard()) return FALSE;
    if (!text) text = "";
    std::string utf8;
    DWORD len = 0;
    text = ValueText(text, bSecure, utf8, &len);
    return text && SetItemRawBinaryValueByKey(key, text, len, bSecure, bSecure, TRUE);
}

// A long value is written as the int it holds, the width the dictionaries' numeric fields have.
BOOL CIXCommon::SetItemLongValue(WORD fieldId, long n) {
    // Where long has 64 bits, the cast keeps only the low 32: 4294967297 is written as 1.
    return SetItemValue(fieldId, std::to_string(static_cast<int>(n)).c_str(), FALSE);
}

BOOL CIXCommon::SetItemLongValue(const char* key, long n) {
    return SetItemValue(key, std::to_string(static_cast<int>(n)).c_str(), FALSE);
}

BOOL CIXCommon::SetItemFlagValue(WORD fieldId, DWORD n) {
    // Written unsigned, so a flag word with its top bit set does not turn into a negative number.
    return SetItemValue(fieldId, std::to_string(n).c_str(), FALSE);
}

BOOL CIXCommon::SetItemBinaryValue(WORD fieldId, const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64) {
    if (!WriteGuard()) return FALSE;
    if (len >= kIXMaxValue) return SetFatal(6);
    // Binary data is passed with recoding off, unlike the text setters, which pass TRUE.
    return SetItemRawBinaryValueByID(fieldId, bytes, len, bEncrypt, bBase64, FALSE);
}

BOOL CIXCommon::AddItemRawBinaryValue(const void* bytes, DWORD len, BOOL bEncrypt, BOOL bBase64, BOOL bRecode) {
    if (!WriteGuard()) return FALSE;
    // Values are appended by position here, with no slots to fill, so the caller has to add them
    // in column order and one for each column.
    if (!HasSummary()) return Fail(IXERR_FORBIDDEN);
    // Plain values: escape straight behind the data when the worst case, "|" and NUL fit.
    const uint64_t worst = uint64_t{m_dwDataLen} + 2 * uint64_t{len} + 3;
    // The worst case is summed in 64 bits so that it cannot wrap before it is compared. If the
    // buffer cannot hold it, the general path below still tries with the size the value really
    // needs.
    if (!bEncrypt && !bBase64 && !(m_dwStructOpt & IXSTRUCTOPT_HEXESCAPE) && len <= 65535 && worst < 0xFFFFFFF0u &&
        EnsureBuffer(static_cast<DWORD>(worst))) {
        if (len && !bytes) return Fail(IXERR_BADARG);
        // The escaped text goes directly to its final place, without the scratch copy that the
        // slot setters need.
        m_dwDataLen += static_cast<DWORD>(
            IXEscapeEncodeRoomy(static_cast<const BYTE*>(bytes), static_cast<int>(len), m_pBuffer + m_dwDataLen));
        m_pBuffer[m_dwDataLen++] = '|';
        m_pBuffer[m_dwDataLen] = '\0';
        return TRUE;
    }
    if (!EnsureBuffer(m_dwDataLen + 2)) return SetFatal(1);
    DWORD written = 0, needed = 0, kind = 0;
    if (!IXTryEncode(static_cast<const BYTE*>(bytes), len, bEncrypt, bBase64, bRecode, m_pBuffer + m_dwDataLen,
                     m_dwBufLen - m_dwDataLen, &written, &needed, &kind)) {
        // Kind 4 with a needed size means only that the space was too small, so the buffer is
        // grown and the value encoded once more; other failures are final.
        if (kind != 4 || needed == 0) return SetFatal(kind);
        if (!EnsureBuffer(needed + m_dwDataLen)) return SetFatal(1);
        if (!IXTryEncode(static_cast<const BYTE*>(bytes), len, bEncrypt, bBase64, bRecode, m_pBuffer + m_dwDataLen,
                         m_dwBufLen - m_dwDataLen, &written, &needed, &kind))
            return SetFatal(kind ? kind : 4);
    }
    m_dwDataLen += written;
    // The size reported as needed is for the value itself, so the bar and the NUL may still lack
    // room; Append then grows the buffer for them.
    if (m_dwDataLen + 2 < m_dwBufLen) {
        m_pBuffer[m_dwDataLen++] = '|';
        m_pBuffer[m_dwDataLen] = '\0';
        return TRUE;
    }
    m_pBuffer[m_dwDataLen] = '\0';
    return Append("|", 1);
}

bool CIXCommon::TryAppendPlainValue(const char* text) {
    // Room for the longest step (an escape pair) plus "|" and the NUL, checked per step.
    if (!m_pBuffer || m_dwBufLen < m_dwDataLen + 4) return false;
    // This pointer stays valid because nothing in this method grows the buffer; a value that does
    // not fit is left to the caller.
    char* const start = m_pBuffer + m_dwDataLen;
#if defined(__SSE2__)
    // Most values need no escape: measured, moved and checked in one pass, 16 bytes at a time.
    const size_t room = size_t{m_dwBufLen} - m_dwDataLen;
    // Two bytes are held back for the bar and the NUL. Capping the room near kIXMaxValue stops the
    // copy soon after a text gets too long to be accepted.
    const size_t n = CopyPlainCString(start, std::min<size_t>(room, kIXMaxValue + 16) - 2, text);
    // The SIZE_MAX that reports a refusal fails this test too. For "abc", n is 3: the bar goes to
    // start[3], the NUL to start[4], and the data grows by 4.
    if (n < kIXMaxValue) {
        start[n] = '|';
        start[n + 1] = '\0';
        m_dwDataLen += static_cast<DWORD>(n + 1);
        return true;
    }
#endif
    // The last place where a step may begin: an escape pair written there takes two of the final
    // four bytes and leaves two for the bar and the NUL.
    char* const limit = m_pBuffer + m_dwBufLen - 4;
    char* w = start;
    const auto* s = reinterpret_cast<const BYTE*>(text);
    for (;; ++s) {
        // Letter 0 means the byte is copied as it is. The zero byte must have a letter of its own
        // in the table, or the scan would run past the end of the text.
        const char letter = g_ixEscapeLetters[*s];
        if (letter == 0) {
            if (w > limit) break;
            *w++ = static_cast<char>(*s);
            continue;
        }
        if (*s == 0) {
            // The whole text is in; a value as long as the cap is refused like on the general path.
            if (s - reinterpret_cast<const BYTE*>(text) >= static_cast<std::ptrdiff_t>(kIXMaxValue)) break;
            *w++ = '|';
            *w = '\0';
            // w stands on the NUL, so the difference counts the bar but not the terminator.
            m_dwDataLen += static_cast<DWORD>(w - start);
            return true;
        }
        if (w > limit) break;
        *w++ = '\\';
        *w++ = letter;
    }
    *start = '\0';  // the data's terminator, written over
    // m_dwDataLen was not changed, so the caller can write the value again from the beginning.
    return false;
}

BOOL CIXCommon::AddItemValue(const char* text, BOOL bSecure) {
    if (!WriteGuard()) return FALSE;
    if (!text) text = "";
    // The common answer value: plain text into a set with a summary, no recoding.
    if (!bSecure && HasSummary() && !(m_dwSpec & IXPKGOPT_UTF8) && !(m_dwStructOpt & IXSTRUCTOPT_HEXESCAPE) &&
        TryAppendPlainValue(text))
        return TRUE;
    // Also reached when the quick append ran out of room: it left no trace of the value, and this
    // path can grow the buffer.
    std::string utf8;
    DWORD len = 0;
    text = ValueText(text, bSecure, utf8, &len);
    return text && AddItemRawBinaryValue(text, len, bSecure, bSecure, TRUE);
}

// ---- header and tag lines ---------------------------------------------------------------------------

BOOL CIXCommon::BuildVerTagLine(std::string& out) {
    char line[260];
    const int n = std::snprintf(line, sizeof(line), "%sSPEC=%d,STRUCT=%s%s", "IX,", static_cast<int>(m_dwSpec),
                                m_szStructName, LineEnd());
    // snprintf returns the length it wanted, so a result of 260 or more means the line was cut.
    // Nothing has been added to out by then.
    if (n < 0 || n >= static_cast<int>(sizeof(line))) return FALSE;
    out.append(line, static_cast<size_t>(n));
    return TRUE;
}

BOOL CIXCommon::AddVerTag() {
    std::string line;
    if (!BuildVerTagLine(line)) return FALSE;
    return InsertToBuffer(0, line.data(), static_cast<DWORD>(line.size()));
}

BOOL CIXCommon::AddFieldTag(DWORD offset) {
    std::string line;
    if (!BuildFieldTagLine(line)) return FALSE;
    return InsertToBuffer(std::min(offset, m_dwDataLen), line.data(), static_cast<DWORD>(line.size()));
}

BOOL CIXCommon::BuildFieldTagLine(std::string& out) {
    // 128 columns are legal (the reader takes up to 128 tags), so a full set can be finished.
    if (m_wFieldNum > kMaxFields) return FALSE;
    const bool infos = (m_dwSpec & IXPKGOPT_FIELDINFOS) != 0;
    const bool keys = (m_dwSpec & IXPKGOPT_FIELDKEYS) != 0;
    const bool utf8 = (m_dwSpec & IXPKGOPT_UTF8) != 0;
    // A set that promises field infos but has none cannot describe its columns, so no line is
    // made.
    if (infos && m_wFieldNum > 0 && m_aFieldInfos.empty()) return FALSE;
    std::string line;
    line.reserve(static_cast<size_t>(m_wFieldNum) * 8 + 4);
    char tag[260];
    char coded[600];
    for (int p = 0; p < m_wFieldNum; ++p) {
        // The tags follow the physical order, the one in which the values stand in the rows, so
        // the nth tag describes the nth value.
        const int col = m_rev[p];
        if (col >= m_wFieldNum) return FALSE;
        const WORD id = m_refs[col].wFieldID;
        const char* key = KeyOf(col);
        int n;
        if (infos) {
            if (static_cast<size_t>(col) >= m_aFieldInfos.size()) return FALSE;
            const IXFIELDINFO& info = m_aFieldInfos[static_cast<size_t>(col)];
            std::string k = keys && key ? key : "";
            // The name may fill its array without a closing zero, so the length is bounded by the
            // array.
            std::string name(info.FieldName, strnlen(info.FieldName, sizeof(info.FieldName)));
            if (utf8) {
                std::string ku, nu;
                if (!ToUtf8(k.c_str(), ku) || !ToUtf8(name.c_str(), nu)) return FALSE;
                k.swap(ku);
                name.swap(nu);
            }
            n = std::snprintf(tag, sizeof(tag), "%d,%s,%s,%d,%d,%d,%d,%d", id, k.c_str(), name.c_str(), info.DataType,
                              info.DispFlag, info.ExpType, info.Showflag, info.Cacheflag);
        } else if (keys && key && *key) {
            // Field 5 with key "abc" gives the tag "5,abc"; without a key it is just "5".
            n = std::snprintf(tag, sizeof(tag), "%d,%s", id, key);
        } else {
            n = std::snprintf(tag, sizeof(tag), "%d", id);
        }
        if (n < 0 || n >= static_cast<int>(sizeof(tag))) return FALSE;
        DWORD written = 0, needed = 0, kind = 0;
        // The tag is escaped as one item, so a bar inside a key or name cannot end it early. At
        // most 259 bytes go in, and 600 hold them even if each one doubles.
        if (!IXTryEncode(reinterpret_cast<const BYTE*>(tag), static_cast<DWORD>(n), FALSE, FALSE, FALSE, coded,
                         sizeof(coded), &written, &needed, &kind))
            return FALSE;
        if (line.size() + written + 1 + LineEndLen() >= kMaxTagLine) return FALSE;
        line.append(coded, written);
        line.push_back('|');
    }
    line.append(LineEnd(), LineEndLen());
    // Added only when every tag has succeeded, so a failure leaves the caller's string as it was.
    out += line;
    return TRUE;
}

BOOL CIXCommon::SetEOR() {
    if (!WriteGuard()) return FALSE;
    if (Kind() != IXKIND_REQUEST) return Fail(IXERR_FORBIDDEN);
    if (!HasVersionBits()) return TRUE;
    if (!AddVerTag()) return FALSE;
    // The header line has to be in front already: its end is the place where the field-tag line
    // goes, ahead of the rows.
    const DWORD after = FindLineEnd(0, m_dwDataLen) + LineEndLen();
    return AddFieldTag(after);
}

BOOL CIXCommon::SetAttachAndEOR(const void* bytes, DWORD len) {
    if (!SetEOR()) return FALSE;
    // An attachment without bytes or with length 0 is skipped, and the set still ends well.
    if (bytes && len) return AddAttach(bytes, len);
    return TRUE;
}

BOOL CIXCommon::AddAttach(const void* bytes, DWORD len) {
    if (!WriteGuard()) return FALSE;
    if (len && !bytes) return Fail(IXERR_BADARG);
    // The 6 extra bytes are a NUL in front, four bytes of length and a closing 0x0C, so an
    // attachment of 10 bytes adds 16.
    const uint64_t need = uint64_t{m_dwDataLen} + len + 6;
    // A growable set makes room; a caller's buffer must already have it.
    if (need >= 0xFFFFFFF0u) return SetFatal(8);
    // A need equal to the buffer size is not enough, as one more byte is required for the NUL
    // behind the data.
    if (need >= m_dwBufLen &&
        (!(m_dwStructOpt & IXSTRUCTOPT_GROWABLE) || !EnsureBuffer(static_cast<DWORD>(need)) || need >= m_dwBufLen))
        return SetFatal(8);
    char* w = m_pBuffer + m_dwDataLen;
    *w++ = '\0';
    if (len) std::memcpy(w, bytes, len);
    w += len;
    const DWORD le = len;
    // Copied bytewise because w can have any alignment here. The length goes after the data, in
    // the machine's own byte order.
    std::memcpy(w, &le, 4);
    w[4] = 0x0C;
    m_dwDataLen += len + 6;
    m_pBuffer[m_dwDataLen] = '\0';
    return TRUE;
}

// ---- summary ----------------------------------------------------------------------------------------

BOOL CIXCommon::SetReturn(int ret, const char* errText, int total) {
    // Without cookies and next page, the last two items stay empty, as in "0|ok|5|||".
    return SetReturn3(ret, errText, total, nullptr, 0, nullptr);
}

BOOL CIXCommon::BuildSummaryLine(std::string& line, int ret, const char* errText, int total, const void* cookies,
                                 DWORD cookiesLen, const char* nextPage) {
    auto escape = [this](const void* data, size_t n, std::string& out) {
        // Twice the input covers a text in which each byte becomes an escape pair.
        out.resize(std::max<size_t>(2 * n + 2, 1024));
        DWORD written = 0, needed = 0, kind = 0;
        if (!IXTryEncode(static_cast<const BYTE*>(data), static_cast<DWORD>(n), FALSE, FALSE, FALSE, out.data(),
                         static_cast<DWORD>(out.size()), &written, &needed, &kind))
            return false;
        out.resize(written);
        return true;
    };
    std::string cookiesItem, nextItem, errItem;
    // Cookies that cannot be escaped are left out, and the rest of the summary is still written.
    if (cookies && cookiesLen && !escape(cookies, cookiesLen, cookiesItem)) cookiesItem.clear();
    if (nextPage) {
        if (!escape(nextPage, std::strlen(nextPage), nextItem)) nextItem.clear();
        // The 'P' tells an empty next-page text from none at all: "" gives "P", while null leaves
        // the item empty.
        nextItem.insert(nextItem.begin(), 'P');
    }
    if (errText) {
        std::string text = errText, utf8;
        bool ok = true;
        if (m_dwSpec & IXPKGOPT_UTF8) {
            ok = ToUtf8(errText, utf8);
            text.swap(utf8);
        }
        if (!ok || !escape(text.data(), text.size(), errItem)) {
            // GBK like every core text; a UTF-8 set carries it as UTF-8, like its other error texts.
            static constexpr char kEscapeFailed[] =
                "IXCOMMON,ERRINFO\xD7\xAA\xD2\xE5\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!";  // ...转义编码错误!
            errItem = kEscapeFailed;
            if (m_dwSpec & IXPKGOPT_UTF8) ToUtf8(kEscapeFailed, errItem);
        }
    }
    // The items are the return code, error text, total, cookies and next page, each closed by a
    // bar: code 0, "ok", total 5 and next page "2" give "0|ok|5||P2|".
    line = std::to_string(ret);
    line += '|';
    line += errItem;
    line += '|';
    line += std::to_string(total);
    line += '|';
    line += cookiesItem;
    line += '|';
    line += nextItem;
    line += '|';
    line.append(LineEnd(), LineEndLen());
    return TRUE;
}

BOOL CIXCommon::SetReturn3(int ret, const char* errText, int total, const void* cookies, DWORD cookiesLen,
                           const char* nextPage) {
    if (!m_pBuffer && !(m_dwStructOpt & IXSTRUCTOPT_GROWABLE)) return FALSE;
    if (!IsWrite()) return Fail(IXERR_FORBIDDEN);
    auto summaryPlace = [this]() -> DWORD {
        if (!HasSummary()) {
            ReportVerify("IXStdImplV2", __LINE__, "dwSummaryLineNo != (DWORD)ULONG_MAX");
            return m_dwDataLen;
        }
        // The summary goes right behind the header line, or to the very front when there is no
        // header.
        return HasVersionBits() ? FindLineEnd(0, m_dwDataLen) + LineEndLen() : 0;
    };

    // A set that is already fatal skips both normal ways and goes to the error answer at the end.
    DWORD code = m_dwFatal;
    if (code == 0 && HasVersionBits() && HasSummary()) {
        // The header, summary and field-tag lines go in front of the rows in one move when they
        // fit without growing the buffer; otherwise one by one below, which decides the error
        // answer.
        std::string head, summary, fields;
        if (BuildVerTagLine(head) && BuildFieldTagLine(fields) &&
            BuildSummaryLine(summary, ret, errText, total, cookies, cookiesLen, nextPage)) {
            // The same order that the single insertions below produce: header, summary, field
            // tags, then the rows.
            head += summary;
            head += fields;
            if (uint64_t{m_dwDataLen} + head.size() + 1 < m_dwBufLen)
                return InsertToBuffer(0, head.data(), static_cast<DWORD>(head.size()));
        }
    }
    if (code == 0) {
        bool ok = true;
        // The field tags go in first; the summary is then inserted at the same place, behind the
        // header, and pushes them back.
        if (HasVersionBits()) ok = AddVerTag() && AddFieldTag(FindLineEnd(0, m_dwDataLen) + LineEndLen());
        if (!ok) {
            code = m_dwFatal ? 7 : 0;
        } else {
            std::string line;
            BuildSummaryLine(line, ret, errText, total, cookies, cookiesLen, nextPage);
            if (InsertToBuffer(summaryPlace(), line.data(), static_cast<DWORD>(line.size()))) return TRUE;
            code = m_dwFatal;
        }
    }

    // The set cannot carry its answer: it becomes an error answer that names the fatal code.
    m_dwDataLen = 0;
    // The rows are given up here, while the columns stay known, so the error answer can still
    // carry its header and field-tag lines.
    if (m_pBuffer) m_pBuffer[0] = '\0';
    m_dwFatal = 0;
    if (HasVersionBits()) {
        if (!AddVerTag()) return FALSE;
        if (!AddFieldTag(FindLineEnd(0, m_dwDataLen) + LineEndLen())) return FALSE;
    }
    char line[260];
    // Code 8, for example, gives "-2|", its text followed by "(8)", and then "|0|||": the total is
    // 0, and cookies and next page are empty.
    const int n = std::snprintf(line, sizeof(line), "%d|%s(%d)|%d|||%s", -2, FatalText(code), static_cast<int>(code), 0,
                                LineEnd());
    if (n < 0 || n >= static_cast<int>(sizeof(line))) return FALSE;
    if (!InsertToBuffer(summaryPlace(), line, static_cast<DWORD>(n))) return FALSE;
    m_bComplete = TRUE;
    // TRUE here means that an error answer was written, not that the rows were kept; the -2 in the
    // summary tells the reader.
    return TRUE;
}
