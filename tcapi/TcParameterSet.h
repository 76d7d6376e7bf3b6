// CTcParameterSet: the typed field values of one TC function call, kept in one fixed 4096-byte
// buffer until the TC job writes them into the IX record set that goes to the server.
//
// Entry (little-endian, no padding): type u8 (0 ends the list), flags u8 (bit 0 encipher; bits 1-7
// a 7-bit value whose bit 1 asks Base64 for binary values), field id u16, length u16, value. Each
// field id holds one entry: setting it again replaces the entry where it stands.
//
// An insertion that would not fit sets the overflow flag, and from then on every insertion fails
// (Reset keeps the flag; Assign copies it). The calling job reports the overflow.
#pragma once

#include <cstdint>

#include "clib/clibTypes.h"

class CIXCommon;

enum : BYTE {
    TCPARAM_END = 0,
    TCPARAM_BYTE = 1,
    TCPARAM_LONG = 2,
    TCPARAM_DWORD = 3,
    TCPARAM_INT = 4,
    TCPARAM_STRING = 5,
    TCPARAM_BYTES = 6,
    TCPARAM_ATTACHMENT = 7,
    TCPARAM_RAWEXT = 8,
};

class CTcParameterSet {
public:
    static constexpr DWORD kBufferSize = 4096;
    static constexpr DWORD kHeadSize = 6;

    CTcParameterSet() { Reset(); }
    virtual ~CTcParameterSet() = default;
    CTcParameterSet(const CTcParameterSet& other) { Assign(&other); }
    CTcParameterSet& operator=(const CTcParameterSet& other) {
        Assign(&other);
        return *this;
    }

    BOOL SetByte(WORD field, BYTE value);
    BOOL SetDword(WORD field, DWORD value);
    BOOL SetInt(WORD field, int32_t value);
    // NULL stores the empty text.
    BOOL SetString(WORD field, const char* text, BOOL encipher = FALSE);
    // The value as "%.<decimals>f" text.
    BOOL SetFloat(WORD field, float value, int decimals);
    BOOL SetBytes(WORD field, const void* data, WORD length, BOOL encipher = FALSE, BYTE value7 = 0);
    // The insertion every setter ends in; type 0 removes the field's entry.
    BOOL Insert(BYTE type, BYTE flagBit, BYTE value7, WORD field, const void* data, WORD length);

    // Numbers as "%d", texts cut to size - 1, other types ""; a missing field gives the default
    // (or "" when it is NULL or empty). With no buffer or size < 1 the buffer itself comes back
    // (the default for a missing field).
    const char* GetString(WORD field, char* buffer, int size, const char* def) const;
    // Numbers as they are, texts by their leading decimal digits, other types 0.
    int32_t GetInt(WORD field, int32_t def) const;
    const BYTE* GetAttachment() const;
    DWORD GetAttachmentLength() const;
    BOOL CopyRawExtension(void* buffer, DWORD size, DWORD* length) const;

    // Writes every entry into the record set's current row by field id; attachments and raw-call
    // extensions stay out.
    void WriteToIX(CIXCommon* ix) const;

    void Assign(const CTcParameterSet* other);
    void Reset();
    BOOL IsOverflow() const { return m_bOverflow; }
    DWORD GetUsedLength() const { return m_dwUsed; }
    const BYTE* GetBuffer() const { return m_buffer; }

    // Entry walk for readers: FALSE at the end.
    struct Entry {
        BYTE type;
        BYTE flags;
        WORD field;
        WORD length;
        const BYTE* value;
    };
    BOOL EntryAt(DWORD offset, Entry* entry) const;

private:
    // Offset of the field's entry, or of the end head when absent.
    DWORD Locate(WORD field, bool* found) const;
    const BYTE* FindType(BYTE type, WORD* length) const;
    BOOL Find(WORD field, Entry* entry) const;

    BYTE m_bOverflow = 0;
    BYTE m_buffer[kBufferSize];
    DWORD m_dwUsed = kHeadSize;
};
