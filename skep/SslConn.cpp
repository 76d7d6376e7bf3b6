/*
 * Fills three packed option records with defaults and copies them by the length their source
 * declares. Each Assign goes through one template that restores the defaults first and then
 * overlays the source's leading bytes, so Reset decides what a shorter source leaves behind. The
 * provider's error queries answer with one fixed text.
 */
#include "skep/SslConn.h"

#include <algorithm>
#include <cstring>

namespace {

// The versioned copy shared by the three records.
template <typename Record>
Record& AssignRecord(Record& self, const Record* source) {
    // Without this check the Reset below would wipe the source before it is copied.
    if (source == &self) return self;
    self.Reset();
    if (!source) return self;
    // The records are packed and may sit at any address: the size is read bytewise, never
    // through a reference to the packed member.
    uint32_t declared = 0;
    std::memcpy(&declared, static_cast<const void*>(source), sizeof(declared));
    // A longer source is cut to this record's size. An SslConnFlags source declaring 9 bytes
    // supplies cbSize, version and value1, while value2 keeps its default 1.
    const uint32_t n = std::min<uint32_t>(declared, sizeof(Record));
    std::memcpy(static_cast<void*>(&self), source, n);
    // The copy brought in the source's own cbSize, which may exceed this record, so the count
    // really copied replaces it.
    self.cbSize = n;
    return self;
}

void WriteNotSupported(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min<size_t>(std::strlen(kSslNotSupported), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, kSslNotSupported, n);
    buffer[n] = '\0';
}

}  // namespace

void SslConnOption::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    cbSize = sizeof(*this);
    version = 1;
    value1 = 102;
    value2 = 0;
    value3 = 15;
    value4 = -1;
    value5 = -1;
}

SslConnOption& SslConnOption::Assign(const SslConnOption* source) { return AssignRecord(*this, source); }

void SslConnString::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    cbSize = sizeof(*this);
    version = 1;
}

SslConnString& SslConnString::Assign(const SslConnString* source) { return AssignRecord(*this, source); }

void SslConnString::SetString(const char* value) {
    version = 0;
    // The zero fill supplies the terminator, as the copy below takes at most 511 of the 512 bytes.
    std::memset(text, 0, sizeof(text));
    if (!value) return;
    size_t n = std::min(std::strlen(value), sizeof(text) - 1);
    std::memcpy(text, value, n);
}

void SslConnFlags::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    cbSize = sizeof(*this);
    version = 1;
    value1 = 1;
    value2 = 1;
}

SslConnFlags& SslConnFlags::Assign(const SslConnFlags* source) { return AssignRecord(*this, source); }

int CSSLProviderAPI::GetLastErrorText(char* buffer, int size) {
    WriteNotSupported(buffer, size);
    return 0;
}

int CSSLProviderAPI::GetLastError(int* code, char* buffer, int size) {
    if (code) *code = 3;
    WriteNotSupported(buffer, size);
    return 0;
}
