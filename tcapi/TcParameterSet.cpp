/*
 * Keeps typed values as back-to-back entries in a fixed buffer and replays them into an IX record
 * set. The setters turn their argument into bytes and end in Insert; the getters walk the entries
 * from offset 0 with EntryAt, by field id or by type. A six-byte zero head closes the list and is
 * counted in m_dwUsed. An offset or an Entry's value pointer holds until the next change, because
 * Insert moves the bytes behind the entry it touches.
 */
#include "tcapi/TcParameterSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>

#include "clib/clibReportVerify.h"
#include "formats/IXStdImplV2.h"

namespace {

WORD ReadWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

void WriteWord(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}

// Copies the bytes out because a value can start at an odd offset. They are read in the machine's
// own order, so the little-endian layout needs a little-endian host.
int32_t ReadLong(const BYTE* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

bool IsNumber(BYTE type) { return type >= TCPARAM_LONG && type <= TCPARAM_INT; }

}  // namespace

BOOL CTcParameterSet::EntryAt(DWORD offset, Entry* entry) const {
    if (offset + kHeadSize > m_dwUsed || m_buffer[offset] == TCPARAM_END) return FALSE;
    entry->type = m_buffer[offset];
    entry->flags = m_buffer[offset + 1];
    entry->field = ReadWord(m_buffer + offset + 2);
    entry->length = ReadWord(m_buffer + offset + 4);
    entry->value = m_buffer + offset + kHeadSize;
    return TRUE;
}

// With values of 1 and 4 bytes the entries start at 0 and 7; a field not found gives 17, the end
// head, where Insert then puts the new entry.
DWORD CTcParameterSet::Locate(WORD field, bool* found) const {
    DWORD offset = 0;
    Entry e;
    while (EntryAt(offset, &e)) {
        if (e.field == field) {
            *found = true;
            return offset;
        }
        offset += kHeadSize + e.length;
    }
    *found = false;
    return offset;
}

BOOL CTcParameterSet::Find(WORD field, Entry* entry) const {
    bool found;
    const DWORD offset = Locate(field, &found);
    return found && EntryAt(offset, entry);
}

// One splice adds, replaces or removes. On an empty set (6 bytes used) a one-byte value has
// oldSize 0 and newSize 7, which moves the end head to 7 and makes 13 bytes used. A four-byte
// value for the same field then has oldSize 7 and newSize 10, and 16 bytes are used.
BOOL CTcParameterSet::Insert(BYTE type, BYTE flagBit, BYTE value7, WORD field, const void* data, WORD length) {
    if (m_bOverflow) return FALSE;
    if (type != TCPARAM_END && length && !data) return FALSE;
    bool found;
    const DWORD at = Locate(field, &found);
    const DWORD oldSize = found ? kHeadSize + ReadWord(m_buffer + at + 4) : 0;
    const DWORD newSize = type != TCPARAM_END ? kHeadSize + length : 0;
    // The total stays below 4096, so a first value can have at most 4083 bytes (6 + 6 + 4083 =
    // 4095). Once set, the flag blocks removals too, as it is tested first.
    if (uint64_t{m_dwUsed} + newSize - oldSize >= kBufferSize) {
        m_bOverflow = 1;
        return FALSE;
    }
    if (!found && type == TCPARAM_END) return TRUE;
    const DWORD tail = found ? at + oldSize : at;
    // The moved tail includes the end head, so the list stays closed. It must move before the new
    // entry is written, or a longer entry would overwrite its neighbour.
    std::memmove(m_buffer + at + newSize, m_buffer + tail, m_dwUsed - tail);
    if (newSize) {
        m_buffer[at] = type;
        m_buffer[at + 1] = static_cast<BYTE>((flagBit & 1) | (value7 << 1));
        WriteWord(m_buffer + at + 2, field);
        WriteWord(m_buffer + at + 4, length);
        if (length) std::memcpy(m_buffer + at + kHeadSize, data, length);
    }
    m_dwUsed = m_dwUsed + newSize - oldSize;
    return TRUE;
}

BOOL CTcParameterSet::SetByte(WORD field, BYTE value) { return Insert(TCPARAM_BYTE, 0, 0, field, &value, 1); }

BOOL CTcParameterSet::SetDword(WORD field, DWORD value) { return Insert(TCPARAM_DWORD, 0, 0, field, &value, 4); }

BOOL CTcParameterSet::SetInt(WORD field, int32_t value) { return Insert(TCPARAM_INT, 0, 0, field, &value, 4); }

BOOL CTcParameterSet::SetString(WORD field, const char* text, BOOL encipher) {
    if (!text) text = "";
    // The closing zero is stored and counted. Without the test below, the cast to 16 bits would
    // turn a length of 65536 into 0.
    const size_t n = std::strlen(text) + 1;
    if (n > 0xFFFF) {
        m_bOverflow = 1;
        return FALSE;
    }
    return Insert(TCPARAM_STRING, encipher ? 1 : 0, 0, field, text, static_cast<WORD>(n));
}

BOOL CTcParameterSet::SetFloat(WORD field, float value, int decimals) {
    char format[16];
    std::snprintf(format, sizeof(format), "%%.%df", decimals);
    char text[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof(text), format, static_cast<double>(value));
#pragma GCC diagnostic pop
    return SetString(field, text, FALSE);
}

BOOL CTcParameterSet::SetBytes(WORD field, const void* data, WORD length, BOOL encipher, BYTE value7) {
    return Insert(TCPARAM_BYTES, encipher ? 1 : 0, value7, field, data, length);
}

const char* CTcParameterSet::GetString(WORD field, char* buffer, int size, const char* def) const {
    Entry e;
    const bool found = Find(field, &e);
    if (!buffer || size < 1) return found ? buffer : def;
    buffer[0] = 0;
    if (!found) {
        if (def && *def) std::snprintf(buffer, static_cast<size_t>(size), "%s", def);
        return buffer;
    }
    if (e.type == TCPARAM_BYTE)
        std::snprintf(buffer, static_cast<size_t>(size), "%d", e.value[0]);
    else if (IsNumber(e.type))
        std::snprintf(buffer, static_cast<size_t>(size), "%d", ReadLong(e.value));
    else if (e.type == TCPARAM_STRING) {
        // The stored text ends with its zero, but an entry may come from Insert with any bytes.
        size_t n = strnlen(reinterpret_cast<const char*>(e.value), e.length);
        if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
        std::memcpy(buffer, e.value, n);
        buffer[n] = 0;
    }
    return buffer;
}

int32_t CTcParameterSet::GetInt(WORD field, int32_t def) const {
    Entry e;
    if (!Find(field, &e)) return def;
    if (e.type == TCPARAM_BYTE) return e.value[0];
    if (IsNumber(e.type)) return ReadLong(e.value);
    if (e.type == TCPARAM_STRING) {
        // At most 31 bytes go into the zeroed buffer, so strtol meets a closing zero even when the
        // entry has none.
        char text[32] = {};
        std::memcpy(text, e.value, std::min<size_t>(e.length, sizeof(text) - 1));
        return static_cast<int32_t>(std::strtol(text, nullptr, 10));
    }
    return 0;
}

const BYTE* CTcParameterSet::FindType(BYTE type, WORD* length) const {
    DWORD offset = 0;
    Entry e;
    while (EntryAt(offset, &e)) {
        if (e.type == type) {
            *length = e.length;
            return e.value;
        }
        offset += kHeadSize + e.length;
    }
    *length = 0;
    return nullptr;
}

const BYTE* CTcParameterSet::GetAttachment() const {
    WORD length;
    return FindType(TCPARAM_ATTACHMENT, &length);
}

DWORD CTcParameterSet::GetAttachmentLength() const {
    WORD length;
    FindType(TCPARAM_ATTACHMENT, &length);
    return length;
}

BOOL CTcParameterSet::CopyRawExtension(void* buffer, DWORD size, DWORD* length) const {
    if (length) *length = 0;
    WORD n;
    // With no such entry n is 0, and a caller with a usable buffer gets TRUE and length 0. A
    // buffer smaller than the entry gets FALSE and no bytes.
    const BYTE* value = FindType(TCPARAM_RAWEXT, &n);
    if (!buffer || size == 0 || size < n) return FALSE;
    if (n) std::memcpy(buffer, value, n);
    if (length) *length = n;
    return TRUE;
}

void CTcParameterSet::WriteToIX(CIXCommon* ix) const {
    if (!ix) return;
    CLIB_VERIFY(!IsOverflow());
    DWORD offset = 0;
    Entry e;
    while (EntryAt(offset, &e)) {
        const BOOL encipher = e.flags & 1;
        switch (e.type) {
        case TCPARAM_BYTE:
            ix->SetItemFlagValue(e.field, e.value[0]);
            break;
        case TCPARAM_LONG:
        case TCPARAM_DWORD:
        case TCPARAM_INT:
            ix->SetItemLongValue(e.field, ReadLong(e.value));
            break;
        case TCPARAM_STRING: {
            std::string text(reinterpret_cast<const char*>(e.value), strnlen(reinterpret_cast<const char*>(e.value), e.length));
            ix->SetItemValue(e.field, text.c_str(), encipher);
            break;
        }
        case TCPARAM_BYTES:
            // Bit 0 of the flags is encipher and value7 starts at bit 1, so the last argument is
            // value7's lowest bit: value7 1 with encipher is stored as 3.
            ix->SetItemBinaryValue(e.field, e.value, e.length, encipher, (e.flags >> 1) & 1);
            break;
        default:
            break;
        }
        offset += kHeadSize + e.length;
    }
}

void CTcParameterSet::Assign(const CTcParameterSet* other) {
    if (!other) {
        // Cleared by hand because Reset leaves the flag standing; a set that overflowed becomes
        // usable again this way.
        m_bOverflow = 0;
        Reset();
        return;
    }
    if (other == this) return;
    m_bOverflow = other->m_bOverflow;
    std::memcpy(m_buffer, other->m_buffer, other->m_dwUsed);
    std::memset(m_buffer + other->m_dwUsed, 0, kBufferSize - other->m_dwUsed);
    m_dwUsed = other->m_dwUsed;
}

void CTcParameterSet::Reset() {
    std::memset(m_buffer, 0, kBufferSize);
    m_dwUsed = kHeadSize;
}
