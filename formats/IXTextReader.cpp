// Reading the IX text in place: header and field-tag lines, the row cursor, values located by
// counting "|" within a line, and the summary items.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "clib/CodePage.h"
#include "formats/IXStdImplV2.h"
#include "formats/ixfunc.h"

namespace {

// Doubles as two signals: the line scanners return it for "no such offset", and as a row or line
// argument it stands for the row under the cursor.
constexpr DWORD kNone = 0xFFFFFFFF;

// The first byte ch among the n bytes at p. When 16 bytes from p are readable (room), they are
// searched at once: a value and its separator nearly always lie within them.
const char* FindInValue(const char* p, size_t n, size_t room, char ch) {
#if defined(__SSE2__)
    // room counts the readable bytes from p and may exceed n, so a short value near other data can
    // still be loaded as a full 16 bytes. Without that room the load could run past the buffer,
    // and the plain search takes over.
    if (room >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(ch))));
        // Drops hits beyond the n bytes asked for. With n = 5 the mask is 0x1F, so a separator at
        // p + 7 does not count; with n = 0 nothing is left.
        if (n < 16) hits &= (1u << n) - 1;
        if (hits) return p + __builtin_ctz(hits);
        if (n <= 16) return nullptr;
        return IXMemChr(p + 16, n - 16, ch);
    }
#else
    (void)room;
#endif
    return IXMemChr(p, n, ch);
}

}  // namespace

// ---- layout -----------------------------------------------------------------------------------------

int CIXCommon::AttachTrailerLen() const {
    // A trailer is a zero byte, the attachment bytes, their 4-byte length and a closing 0x0C, so
    // it takes length + 6 bytes. With 100 data bytes and a length of 10, the 0x0C is at 99, the
    // length at 95 to 98, the bytes at 85 to 94 and the zero at 84.
    if (!m_pBuffer || m_dwDataLen < 6 || static_cast<BYTE>(m_pBuffer[m_dwDataLen - 1]) != 0x0C) return 0;
    DWORD len;
    std::memcpy(&len, m_pBuffer + m_dwDataLen - 5, 4);
    // The sum is made in 64 bits because a length close to the DWORD limit would wrap and pass the
    // check. The zero byte must also be in place, or the ending counts as ordinary text.
    if (uint64_t{len} + 6 > m_dwDataLen || m_pBuffer[m_dwDataLen - 6 - len] != '\0') return 0;
    return static_cast<int>(len + 6);
}

// Rows end here. A trailer is looked for once the set is complete; while it is still being
// written, everything in the buffer is content.
DWORD CIXCommon::ContentEnd() const {
    return m_bComplete ? m_dwDataLen - static_cast<DWORD>(AttachTrailerLen()) : m_dwDataLen;
}

DWORD CIXCommon::FindLineEnd(DWORD from, DWORD limit) const {
    if (!m_pBuffer || from >= limit) return limit;
    const char* hit;
    // With both flags set, LF is the one searched for; with neither, the line end is CR LF. The
    // result points at the first byte of the line end, so callers add LineEndLen() to reach the
    // next line.
    if (m_dwSpec & (IXPKGOPT_LF | IXPKGOPT_CR))
        hit = IXMemChr(m_pBuffer + from, limit - from, (m_dwSpec & IXPKGOPT_LF) ? '\n' : '\r');
    else
        hit = IXFindCrLf(m_pBuffer + from, limit - from);
    return hit ? static_cast<DWORD>(hit - m_pBuffer) : limit;
}

DWORD CIXCommon::OffsetAfterLines(DWORD n, DWORD limit) const {
    DWORD pos = 0;
    for (DWORD i = 0; i < n; ++i) {
        const DWORD e = FindLineEnd(pos, limit);
        // A line counts when its line end is present, so unfinished text at the end gives kNone.
        // For n = 0 the loop does not run and the result is offset 0.
        if (e >= limit) return kNone;
        pos = e + LineEndLen();
    }
    return pos;
}

DWORD CIXCommon::SummaryOffset() const {
    if (!HasVersionBits()) return 0;
    const DWORD off = OffsetAfterLines(1, m_dwDataLen);
    // When the header line has no end, the data length is returned; a bar search from there covers
    // no bytes, so every summary item reads as absent.
    return off == kNone ? m_dwDataLen : off;
}

BOOL CIXCommon::ParseHeader() {
    // Line ends come from the text itself, never from its "SPEC=" header value.
    const DWORD limit = m_dwDataLen - static_cast<DWORD>(AttachTrailerLen());
    // One CR LF anywhere before the trailer settles the matter and leaves both flags clear. The
    // trailer is kept out because its binary bytes may look like line ends.
    DWORD detected = 0;
    if (!IXMemFind(m_pBuffer, limit, "\r\n", 2)) {
        if (IXMemChr(m_pBuffer, limit, '\n')) detected |= IXPKGOPT_LF;
        if (IXMemChr(m_pBuffer, limit, '\r')) detected |= IXPKGOPT_CR;
    }
    // The flags must be in place before the next call, since FindLineEnd takes its line-end style
    // from m_dwSpec.
    m_dwSpec = (m_dwSpec & ~0x3000u) | detected;
    const DWORD end = FindLineEnd(0, limit);
    if (end >= limit || end == 0) return FALSE;

    const char* p = m_pBuffer;
    size_t left = end;
    size_t n = 0;
    while (const char* piece = IXNextToken(p, left, ',', &n)) {
        // Empty items and items of 32 characters or more are skipped, which keeps the copy and its
        // terminator within text.
        if (n == 0 || n >= 32) continue;
        char text[32];
        std::memcpy(text, piece, n);
        text[n] = '\0';
        char* eq = std::strchr(text, '=');
        if (eq) *eq = '\0';
        if (strcasecmp(text, "SPEC") == 0) {
            if (!eq) return FALSE;
            // The header value replaces the whole word, kind and options included, except the two
            // line-end bits, which keep what was detected in the text.
            m_dwSpec = (static_cast<DWORD>(std::atol(eq + 1)) & ~0x3000u) | detected;
        } else if (strcasecmp(text, "STRUCT") == 0) {
            if (!eq) return FALSE;
            // "STRUCT=" with nothing behind it keeps the name the set already had.
            if (eq[1]) {
                std::strncpy(m_szStructName, eq + 1, sizeof(m_szStructName) - 1);
                m_szStructName[sizeof(m_szStructName) - 1] = '\0';
            }
        }
    }
    return TRUE;
}

BOOL CIXCommon::ParseFieldTags() {
    if (!HasVersionBits()) return FALSE;
    // The tag line is the second line of a request and the third of an answer, where the summary
    // line comes between.
    const DWORD tagLine = OffsetAfterLines(HasSummary() ? 2 : 1, m_dwDataLen);
    if (tagLine == kNone) return FALSE;
    ClearColumns();
    const bool keys = (m_dwSpec & IXPKGOPT_FIELDKEYS) != 0;
    const bool infos = (m_dwSpec & IXPKGOPT_FIELDINFOS) != 0;
    char tag[4096];
    for (int pos = 0;; ++pos) {
        DWORD start = 0, end = 0;
        // Positions are asked for in rising order, so on a readable set each search resumes behind
        // the previous tag. The list ends at the first position without a closing bar.
        if (!FindFieldByPhyIndex(pos, &start, &end, tagLine)) break;
        DWORD len = 0;
        if (!IXDecode(m_pBuffer + start, end - start, FALSE, FALSE, FALSE, reinterpret_cast<BYTE*>(tag), 4095, &len))
            break;
        tag[len] = '\0';
        char* parts[32];
        const int n = IXSplitText(tag, ',', parts, 32);
        if (n < 1) return FALSE;
        if (m_wFieldNum >= kMaxFields) return FALSE;
        const long id = std::atol(parts[0]);
        // A tag must begin with a nonzero number; text that is not a number also gives 0 and
        // rejects the whole line.
        if (id == 0) return FALSE;
        const int col = m_wFieldNum++;
        m_refs[col] = IXFIELDREF{0, static_cast<WORD>(id), 0};
        // At this point a column's number and its position in the row are the same; the dictionary
        // step below may change that.
        m_phys[col] = m_rev[col] = static_cast<WORD>(col);
        if (keys && n > 1 && !AppendKey(col, parts[1])) return FALSE;
        if (infos) {
            IXFIELDINFO info{};
            info.FieldID = static_cast<WORD>(id);
            // The parts after ID and key are name, data type, display flag, type word, show flag
            // and cache flag. Missing ones take the defaults given here, and a name over 20
            // characters is left empty.
            if (n > 2 && std::strlen(parts[2]) <= 20) std::strcpy(info.FieldName, parts[2]);
            info.DataType = static_cast<BYTE>(n > 3 ? std::atol(parts[3]) : 10);
            info.DispFlag = static_cast<BYTE>(n > 4 ? std::atol(parts[4]) : 2);
            info.ExpType = static_cast<WORD>(n > 5 ? std::atol(parts[5]) : 0);
            info.Showflag = static_cast<BYTE>(n > 6 ? std::atol(parts[6]) : 0);
            info.Cacheflag = static_cast<BYTE>(n > 7 ? std::atol(parts[7]) : 0);
            m_aFieldInfos.push_back(info);
        }
    }

    if (m_pDict && IsReadable()) {
        WORD keysBefore[kMaxFields];
        // The remap can reorder columns, so the old key offsets and infos are kept to be looked up
        // by former position. If column 0 afterwards has position 2, it gets the key offset that
        // column 2 had. The key pool itself does not change.
        std::copy(std::begin(m_keyOffsets), std::end(m_keyOffsets), keysBefore);
        std::vector<IXFIELDINFO> infosBefore = m_aFieldInfos;
        // The dictionary is given the infos to rearrange along with the columns just for an answer
        // that has one info per column. In other cases the loop below moves them from the copy.
        const bool remapInfos = infos && HasSummary() && m_aFieldInfos.size() == m_wFieldNum;
        int count = m_wFieldNum;
        if (!m_pDict->RemapMappedStructInfo(static_cast<WORD>(std::atol(m_szStructName)), kMaxFields, m_refs, m_phys,
                                            remapInfos ? m_aFieldInfos.data() : nullptr, &count))
            return FALSE;
        // Positions of tag-line columns equal their numbers, so they say where each column came from.
        for (int i = 0; i < count; ++i) {
            m_keyOffsets[i] = keysBefore[m_phys[i]];
            if (infos && !remapInfos && m_phys[i] < infosBefore.size()) m_aFieldInfos[i] = infosBefore[m_phys[i]];
        }
        for (int i = count; i < kMaxFields; ++i) m_keyOffsets[i] = 0xFFFF;
        m_wFieldNum = static_cast<WORD>(count);
        if (infos) m_aFieldInfos.resize(static_cast<size_t>(count));
    }
    return InitReverseIdxs();
}

// ---- cursor -----------------------------------------------------------------------------------------

BOOL CIXCommon::HardSeekTo(DWORD n) {
    // n counts raw lines from the start of the text, header lines included. Too few lines leave
    // the cursor unmoved, but on a complete set a target at the content end moves it there and
    // still returns FALSE.
    if (!m_pBuffer) return FALSE;
    DWORD pos = 0;
    if (n > 0) {
        pos = OffsetAfterLines(n, m_dwDataLen);
        if (pos == kNone) return FALSE;
    }
    m_dwRow = pos;
    return m_bComplete ? (m_dwRow < ContentEnd() ? TRUE : FALSE) : TRUE;
}

BOOL CIXCommon::SeekToRow(DWORD n) {
    // Rows count from 1, and 0 means the start of the text. Row 1 of a described answer skips
    // three lines (1 + 1 + 1: header, summary, tags); without a header line, row 1 of an answer
    // skips one line and row 1 of a request none.
    if (n == 0) return HardSeekTo(0);
    const DWORD s = HasSummary() ? 1 : 0;
    return HardSeekTo(HasVersionBits() ? n + s + 1 : n + s - 1);
}

BOOL CIXCommon::HardSeekToNext() {
    if (!m_pBuffer) return FALSE;
    const DWORD contentEnd = ContentEnd();
    if (m_dwRow >= contentEnd) return FALSE;
    // Reading a row column by column has already found its line end.
    const bool known = IsReadable() && m_memo.valid && m_memo.line == m_dwRow && m_memo.lineEnd < contentEnd;
    // A remembered line end at the content end means that no line end was found, so that case
    // searches again.
    const DWORD e = known ? m_memo.lineEnd : FindLineEnd(m_dwRow, m_dwDataLen);
    if (e >= m_dwDataLen) return FALSE;
    // Stepping off the last row puts the cursor at the content end and returns FALSE on a complete
    // set. If no line end follows, the function has already returned and the cursor stays on its
    // row.
    m_dwRow = e + LineEndLen();
    return m_bComplete ? (m_dwRow < contentEnd ? TRUE : FALSE) : TRUE;
}

BOOL CIXCommon::HasMoreData() const { return m_pBuffer && m_dwRow < ContentEnd() ? TRUE : FALSE; }

int CIXCommon::GetRowNum() const {
    if (!m_pBuffer) return 0;
    const DWORD limit = ContentEnd();
    int lines = 0;
    for (DWORD pos = 0;;) {
        const DWORD e = FindLineEnd(pos, limit);
        if (e >= limit) break;
        ++lines;
        pos = e + LineEndLen();
    }
    // Line ends are counted, so a last row without one is left out. A described answer with 5 line
    // ends has 5 - 3 = 2 rows; a text shorter than its header lines gives 0.
    return std::max(0, lines - static_cast<int>(HeaderLineCount()));
}

const char* CIXCommon::GetContentPtr() const {
    if (!m_pBuffer) return nullptr;
    const DWORD off = OffsetAfterLines(HeaderLineCount(), ContentEnd());
    // The pointer is borrowed from the set's buffer. With no rows it is not null but points at the
    // content end, where GetContentLen() gives 0.
    return off == kNone ? nullptr : m_pBuffer + off;
}

DWORD CIXCommon::GetContentLen() const {
    if (!m_pBuffer) return 0;
    const DWORD end = ContentEnd();
    const DWORD off = OffsetAfterLines(HeaderLineCount(), end);
    return off == kNone ? 0 : end - off;
}

const BYTE* CIXCommon::GetAttach(DWORD* len) const {
    const int trailer = AttachTrailerLen();
    if (len) *len = trailer ? static_cast<DWORD>(trailer - 6) : 0;
    if (!trailer) return nullptr;
    // Skips the zero byte that opens the trailer. An empty attachment gives a non-null pointer
    // with length 0, which tells it apart from no attachment.
    return reinterpret_cast<const BYTE*>(m_pBuffer + m_dwDataLen - trailer + 1);
}

// ---- values -----------------------------------------------------------------------------------------

BOOL CIXCommon::FindFieldByPhyIndex(int position, DWORD* start, DWORD* end, DWORD line) {
    // A value exists when a bar closes it within the line. In "A|B||" position 0 is bytes 0 to 1,
    // position 2 is empty with start and end both 4, and position 3 is not found. line is a byte
    // offset into the buffer, not a row number.
    if (!m_pBuffer || position < 0) return FALSE;
    const DWORD lineStart = std::min(line == kNone ? m_dwRow : line, m_dwDataLen);
    // The memo serves readable sets alone, because edits to a set being written would move the
    // remembered offsets.
    const bool memo = IsReadable();
    DWORD cur, lineEnd, skip;
    if (memo && m_memo.valid && m_memo.line == lineStart && static_cast<DWORD>(position) >= m_memo.pos) {
        if (static_cast<DWORD>(position) == m_memo.pos) {
            *start = m_memo.start;
            *end = m_memo.end;
            return TRUE;
        }
        cur = m_memo.end + 1;
        lineEnd = m_memo.lineEnd;
        // Bars still to pass from behind the remembered value: going from position 2 to 5 skips 5
        // - 2 - 1 = 2. A position before the remembered one starts again from the line start.
        skip = static_cast<DWORD>(position) - m_memo.pos - 1;
    } else {
        cur = lineStart;
        // A line start behind the content end gives an empty line here, so that lineEnd - cur
        // below cannot wrap.
        lineEnd = FindLineEnd(lineStart, std::max(ContentEnd(), lineStart));
        skip = static_cast<DWORD>(position);
    }
    for (DWORD i = 0; i < skip; ++i) {
        const char* bar = IXMemChr(m_pBuffer + cur, lineEnd - cur, '|');
        if (!bar) return FALSE;
        cur = static_cast<DWORD>(bar - m_pBuffer) + 1;
    }
    const char* bar = FindInValue(m_pBuffer + cur, lineEnd - cur, cur < m_dwDataLen ? m_dwDataLen - cur : 0, '|');
    if (!bar) return FALSE;
    *start = cur;
    *end = static_cast<DWORD>(bar - m_pBuffer);
    if (memo) m_memo = FindMemo{true, lineStart, lineEnd, static_cast<DWORD>(position), cur, *end};
    return TRUE;
}

BOOL CIXCommon::GetItemRawBinaryValueByExtIndex(int column, DWORD maximum, void* buffer, DWORD* len, BOOL bDecrypt,
                                                BOOL bBase64, DWORD row, BOOL bRecode) {
    if (len) *len = 0;
    if (!buffer || maximum == 0) return Fail(IXERR_BADARG);
    // The result carries no terminator: the caller gets the length and may have its whole buffer
    // filled. This first zero just makes a failed call look like an empty string.
    static_cast<char*>(buffer)[0] = '\0';
    if (m_dwFatal) return FALSE;
    if (!IsReadable()) return Fail(IXERR_FORBIDDEN);
    if (column < 0 || column >= m_wFieldNum) return Fail(IXERR_NOCOLUMN);
    DWORD start = 0, end = 0;
    // Column numbers go through m_phys, since the dictionary may have ordered them differently
    // from the bars in the row. A row too short for the column fails without setting a last error.
    if (!FindFieldByPhyIndex(m_phys[column], &start, &end, row)) return FALSE;
    DWORD n = 0;
    // Decryption, base64, the hex escape mode or a backslash in the value each need the decoder.
    // So does a value longer than maximum, which the decoder cuts to fit.
    if (!bDecrypt && !bBase64 && !(m_dwStructOpt & IXSTRUCTOPT_HEXESCAPE) && end - start <= maximum &&
        !FindInValue(m_pBuffer + start, end - start, start < m_dwDataLen ? m_dwDataLen - start : 0, '\\')) {
        // Most values carry no escape: a copy is their whole decoding.
        n = end - start;
        std::memcpy(buffer, m_pBuffer + start, n);
    } else if (!IXDecode(m_pBuffer + start, end - start, bDecrypt, bBase64, bRecode, static_cast<BYTE*>(buffer),
                         maximum, &n)) {
        return FALSE;
    }
    if (len) *len = n;
    return TRUE;
}

namespace {

// UTF-8 text of a UTF-8 set to the caller's code page 936, in place; false when it does not fit.
bool FromUtf8(char* buffer, DWORD size) {
    // Conversion goes through a second buffer, so a failure leaves the caller's text as it was. A
    // result that fills all of size is refused because its terminator would have no room.
    std::string out(static_cast<size_t>(size), '\0');
    const int w = clibUtf8ToMultiByte(buffer, 936, out.data(), static_cast<int>(size));
    if (w < 0 || static_cast<DWORD>(w) >= size) return false;
    std::memcpy(buffer, out.data(), static_cast<size_t>(w) + 1);
    return true;
}

}  // namespace

char* CIXCommon::NextPlainValueInRow(int column, char* buffer, DWORD size) {
#if defined(__SSE2__)
    if (size < 17 || column < 0 || column >= m_wFieldNum || m_dwFatal || !IsReadable() || !m_memo.valid ||
        (m_dwStructOpt & IXSTRUCTOPT_HEXESCAPE) || (m_dwSpec & IXPKGOPT_UTF8))
        return nullptr;
    const DWORD cur = m_memo.end + 1;
    // The value must sit one position behind the remembered one in the current row, judged by
    // position and not by column number. The last test keeps the 16-byte load inside the data, so
    // values near the end of the text take the general path.
    if (m_memo.line != std::min(m_dwRow, m_dwDataLen) || m_phys[column] != m_memo.pos + 1 || cur > m_memo.lineEnd ||
        m_dwDataLen - cur < 16)
        return nullptr;
    // One 16-byte read finds the end bar and shows whether an escape comes before it.
    const char* p = m_pBuffer + cur;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('|'))));
    const DWORD inLine = m_memo.lineEnd - cur;
    // Bars behind the line end belong to the next line and must not close this value.
    if (inLine < 16) bars &= (1u << inLine) - 1;
    if (!bars) return nullptr;
    const unsigned n = static_cast<unsigned>(__builtin_ctz(bars));
    const unsigned escapes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
    // Looks at the n bytes before the bar; a backslash further on belongs to a later value.
    if (escapes & ((1u << n) - 1)) return nullptr;
    // The value's bytes and no more, in two overlapping moves of a fixed size.
    if (n >= 8) {
        // For n = 11 the moves cover bytes 0 to 7 and 3 to 10. Below, n = 6 uses 0 to 3 and 2 to
        // 5, and shorter values are copied byte by byte.
        std::memcpy(buffer, p, 8);
        std::memcpy(buffer + n - 8, p + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(buffer, p, 4);
        std::memcpy(buffer + n - 4, p + n - 4, 4);
    } else {
        for (unsigned i = 0; i < n; ++i) buffer[i] = p[i];
    }
    buffer[n] = '\0';
    // Moves the memo on to this value so that the next column can take the same short path. Its
    // line and line end still hold.
    m_memo.pos = m_phys[column];
    m_memo.start = cur;
    m_memo.end = cur + n;
    return buffer;
#else
    (void)column;
    (void)buffer;
    (void)size;
    return nullptr;
#endif
}

char* CIXCommon::GetItemValueByIndex(int column, char* buffer, DWORD size, BOOL bSecure, DWORD row) {
    if (!buffer || size == 0) return nullptr;
    if (!bSecure && row == kNone)
        if (char* value = NextPlainValueInRow(column, buffer, size)) return value;
    buffer[0] = '\0';
    DWORD len = 0;
    if (column < 0 || column >= m_wFieldNum) return nullptr;
    // A one-byte buffer has room for the terminator alone, so a valid column gives an empty string
    // rather than a failure.
    if (size < 2) return buffer;
    // A secure value is both encrypted and base64 coded, so the one flag asks for both steps. One
    // byte of size is held back for the terminator.
    if (!GetItemRawBinaryValueByExtIndex(column, size - 1, buffer, &len, bSecure, bSecure, row, TRUE)) {
        buffer[0] = '\0';
        return nullptr;
    }
    buffer[len] = '\0';
    // Secure values are written without recoding to UTF-8, so they are not converted back. The
    // size limit above has already applied to the UTF-8 bytes, which can be longer than the
    // converted text.
    if ((m_dwSpec & IXPKGOPT_UTF8) && !bSecure && !FromUtf8(buffer, size)) {
        buffer[0] = '\0';
        return nullptr;
    }
    return buffer;
}

char* CIXCommon::GetItemValueFromID(WORD fieldId, char* buffer, DWORD size, BOOL bSecure, DWORD row) {
    if (!buffer || size == 0) return nullptr;
    buffer[0] = '\0';
    return GetItemValueByIndex(FindColumnByID(fieldId), buffer, size, bSecure, row);
}

char* CIXCommon::GetItemValueFromKey(const char* key, char* buffer, DWORD size, BOOL bSecure, DWORD row) {
    if (!buffer || size == 0) return nullptr;
    buffer[0] = '\0';
    return GetItemValueByIndex(FindColumnByKey(key), buffer, size, bSecure, row);
}

long CIXCommon::GetItemLongValueFromKey(const char* key, DWORD row) {
    char text[260];
    // A failed read gives -1, the same as a stored -1, while text that does not begin with a
    // number gives 0.
    if (!GetItemValueFromKey(key, text, sizeof(text), FALSE, row)) return -1;
    return std::atol(text);
}

char* CIXCommon::GetItemRawBinaryValueByPhyIndex(int position, char* buffer, DWORD size, BOOL bSecure, DWORD line,
                                                 BOOL bRecode) {
    if (!buffer || size == 0) return nullptr;
    buffer[0] = '\0';
    DWORD start = 0, end = 0;
    // Takes the position in the line directly, with no column mapping and no test of mode or fatal
    // code, so it can also read lines that have no columns, such as the summary. The text is not
    // converted from UTF-8.
    if (!FindFieldByPhyIndex(position, &start, &end, line)) return nullptr;
    DWORD n = 0;
    if (!IXDecode(m_pBuffer + start, end - start, bSecure, bSecure, bRecode, reinterpret_cast<BYTE*>(buffer), size - 1,
                  &n)) {
        buffer[0] = '\0';
        return nullptr;
    }
    buffer[n] = '\0';
    return buffer;
}

// ---- summary ----------------------------------------------------------------------------------------

char* CIXCommon::ReadSummaryItem(int item, char* buffer, DWORD size, BOOL bRecode) {
    if (!buffer || size == 0) return nullptr;
    buffer[0] = '\0';
    if (!HasSummary()) return nullptr;
    // The line offset is passed along, so the row cursor does not move. On a readable set the memo
    // now describes the summary line, and the next read of a row counts from its start again.
    return GetItemRawBinaryValueByPhyIndex(item, buffer, size, FALSE, SummaryOffset(), bRecode);
}

int CIXCommon::GetReturnNo() {
    char text[260];
    // A set without a summary, or with an unreadable first item, gives -1, which a caller cannot
    // tell from a returned -1.
    if (!ReadSummaryItem(0, text, sizeof(text), FALSE)) return -1;
    return static_cast<int>(std::atol(text));
}

char* CIXCommon::GetErrmsg(char* buffer, DWORD size) { return ReadSummaryItem(1, buffer, size, TRUE); }

int CIXCommon::GetTotalReturn() {
    char text[260];
    if (!ReadSummaryItem(2, text, sizeof(text), FALSE)) return 0;
    const int total = static_cast<int>(std::atol(text));
    // In a readable answer without a header line, a total of 0 is checked against the text: 1 is
    // reported if anything follows the summary line, otherwise 0. Nonzero totals and described
    // answers keep the stored number.
    if (total != 0 || HasVersionBits() || !IsReadable()) return total;
    const DWORD afterSummary = OffsetAfterLines(1, ContentEnd());
    return afterSummary != kNone && afterSummary < ContentEnd() ? 1 : 0;
}

char* CIXCommon::GetCookies(char* buffer, DWORD size) {
    // The cookie text is recoded on reading just when the structure name reads as the number 99;
    // for other structures that step is left out.
    return ReadSummaryItem(3, buffer, size, std::atol(m_szStructName) == 99 ? TRUE : FALSE);
}

char* CIXCommon::GetNextPageID(char* buffer, DWORD size) { return ReadSummaryItem(4, buffer, size, FALSE); }
