// CSequence: a bounded read and write cursor over a caller's buffer (packets of the core's wire
// formats). It never owns the buffer. Every length prefix is 2 bytes, little-endian.
//
// Writes go at the position and extend the written length. A write must leave at least one byte
// of the buffer free (position + bytes < size); one that does not fit writes nothing, returns
// FALSE and sets the overflow flag, which stays set, so later writes fail too and a packet with a
// missing field is never sent. Reads never go past the written length.
#pragma once

#include "clib/clibTypes.h"

class CSequence {
public:
    // An empty cursor, to be filled by ReadBlock as a sub-sequence or by Attach.
    CSequence() = default;
    // Over size bytes of which the first length are already written (0 for a fresh packet).
    CSequence(void* buffer, int size, int length = 0) { Attach(buffer, size, length); }

    void Attach(void* buffer, int size, int length = 0);
    // Back to position 0, keeping the written length (to read what was written).
    void Rewind() { m_nPos = 0; }

    BYTE* GetBuffer() const { return m_pBuf; }
    int GetSize() const { return m_nSize; }
    int GetLength() const { return m_nLength; }
    int GetPosition() const { return m_nPos; }
    int GetRemaining() const { return m_nLength - m_nPos; }
    BOOL IsOverflow() const { return m_bOverflow; }

    // --- writing
    BOOL Write(const void* data, int length);
    // The text and its terminating zero (NULL writes an empty text).
    BOOL WriteString(const char* text);
    // A 2-byte length and the bytes.
    BOOL WriteBlock(const void* data, int length);
    // Writes a 2-byte zero placeholder and returns its offset; -1 (and overflow) when it does not fit.
    int BeginBlock();
    // Stores in the placeholder at offset the count of bytes written since it; FALSE for a bad
    // offset or more than 65535 bytes (the overflow flag is then set).
    BOOL EndBlock(int offset);

    // --- reading
    BOOL Read(void* out, int length);
    BOOL Skip(int length);
    // The zero-terminated text at the position; FALSE and "" when no terminator lies within the
    // written length (the position does not move then).
    BOOL ReadString(const char*& text);
    // Copying form: at most size - 1 bytes and a terminator; FALSE when no terminated text is
    // there or it does not fit (out gets "" and the position does not move).
    BOOL ReadString(char* out, int size);
    // The next length-prefixed bytes as a sub-sequence for reading; FALSE when not all there.
    BOOL ReadBlock(CSequence& block);
    // Pointer and length of the next block (NULL for length 0); FALSE when not all there.
    BOOL ReadBlock(const char*& data, unsigned& length);

private:
    bool fits(int length) const;
    BOOL fail();
    bool peekBlock(int& length) const;

    BYTE* m_pBuf = nullptr;
    int m_nSize = 0;
    int m_nLength = 0;
    int m_nPos = 0;
    BOOL m_bOverflow = FALSE;
};
