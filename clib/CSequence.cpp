/*
 * Moves one position through a caller's buffer for both writing and reading. Writes are checked by
 * fits and recorded as failed by fail, while reads are checked against the written length and
 * leave the overflow flag alone. Blocks are written in one go by WriteBlock or around other writes
 * by BeginBlock and EndBlock, and ReadBlock takes them back.
 */
#include "clib/CSequence.h"

#include <algorithm>
#include <cstring>

void CSequence::Attach(void* buffer, int size, int length) {
    m_pBuf = static_cast<BYTE*>(buffer);
    m_nSize = (buffer && size > 0) ? size : 0;
    m_nLength = std::clamp(length, 0, m_nSize);
    m_nPos = 0;
    m_bOverflow = FALSE;
}

bool CSequence::fits(int length) const {
    // With size 10 and position 6, 3 bytes fit (9 < 10) but 4 do not.
    return !m_bOverflow && length >= 0 && m_nPos + static_cast<long>(length) < m_nSize;
}

BOOL CSequence::fail() {
    m_bOverflow = TRUE;
    return FALSE;
}

BOOL CSequence::Write(const void* data, int length) {
    if (!fits(length) || (length > 0 && !data)) return fail();
    if (length > 0) std::memcpy(m_pBuf + m_nPos, data, static_cast<size_t>(length));
    m_nPos += length;
    // Overwriting after a Rewind must not shorten the written length.
    m_nLength = std::max(m_nLength, m_nPos);
    return TRUE;
}

BOOL CSequence::WriteString(const char* text) {
    if (!text) text = "";
    return Write(text, static_cast<int>(std::strlen(text)) + 1);
}

BOOL CSequence::WriteBlock(const void* data, int length) {
    // Prefix and bytes are checked together, so a block too long for the buffer leaves no lone
    // prefix behind.
    if (length < 0 || length > 0xFFFF || !fits(2 + length)) return fail();
    BYTE prefix[2] = {static_cast<BYTE>(length & 0xFF), static_cast<BYTE>(length >> 8)};
    Write(prefix, 2);
    return Write(data, length);
}

int CSequence::BeginBlock() {
    int offset = m_nPos;
    const BYTE zero[2] = {0, 0};
    return Write(zero, 2) ? offset : -1;
}

BOOL CSequence::EndBlock(int offset) {
    if (m_bOverflow || offset < 0 || offset + 2 > m_nPos) return fail();
    // With offset 4 and position 306 the count is 300 (0x012C), stored as 2C 01. Blocks can nest,
    // as each needs only its own offset.
    int count = m_nPos - offset - 2;
    if (count > 0xFFFF) return fail();
    m_pBuf[offset] = static_cast<BYTE>(count & 0xFF);
    m_pBuf[offset + 1] = static_cast<BYTE>(count >> 8);
    return TRUE;
}

BOOL CSequence::Read(void* out, int length) {
    if (length < 0 || length > GetRemaining() || (length > 0 && !out)) return FALSE;
    if (length > 0) std::memcpy(out, m_pBuf + m_nPos, static_cast<size_t>(length));
    m_nPos += length;
    return TRUE;
}

BOOL CSequence::Skip(int length) {
    if (length < 0 || length > GetRemaining()) return FALSE;
    m_nPos += length;
    return TRUE;
}

BOOL CSequence::ReadString(const char*& text) {
    text = "";
    if (GetRemaining() <= 0) return FALSE;
    const void* end = std::memchr(m_pBuf + m_nPos, 0, static_cast<size_t>(GetRemaining()));
    if (!end) return FALSE;
    // The text is not copied; it points into the buffer and lasts only as long as those bytes do.
    text = reinterpret_cast<const char*>(m_pBuf + m_nPos);
    m_nPos = static_cast<int>(static_cast<const BYTE*>(end) - m_pBuf) + 1;
    return TRUE;
}

BOOL CSequence::ReadString(char* out, int size) {
    if (!out || size <= 0) return FALSE;
    out[0] = 0;
    int start = m_nPos;
    const char* text;
    if (!ReadString(text)) return FALSE;
    size_t n = std::strlen(text);
    if (n + 1 > static_cast<size_t>(size)) {
        // The inner ReadString has already moved past the text, so step back to let the caller
        // retry with more room.
        m_nPos = start;
        return FALSE;
    }
    std::memcpy(out, text, n + 1);
    return TRUE;
}

bool CSequence::peekBlock(int& length) const {
    if (GetRemaining() < 2) return false;
    length = m_pBuf[m_nPos] | (m_pBuf[m_nPos + 1] << 8);
    return length <= GetRemaining() - 2;
}

BOOL CSequence::ReadBlock(CSequence& block) {
    int length;
    if (!peekBlock(length)) return FALSE;
    // The sub-sequence shares this buffer and is bounded to the block, so reading it cannot run
    // into the next field.
    block.Attach(m_pBuf + m_nPos + 2, length, length);
    if (length == 0) block.m_pBuf = nullptr;
    m_nPos += 2 + length;
    return TRUE;
}

BOOL CSequence::ReadBlock(const char*& data, unsigned& length) {
    int n;
    data = nullptr;
    length = 0;
    if (!peekBlock(n)) return FALSE;
    data = n ? reinterpret_cast<const char*>(m_pBuf + m_nPos + 2) : nullptr;
    length = static_cast<unsigned>(n);
    m_nPos += 2 + n;
    return TRUE;
}
