#pragma once
// Connection option records of an SSL layer this system does not have, and the provider stub.
// The records are versioned by cbSize, the byte length their writer knew: assignment copies only
// that many bytes, so an older, shorter record keeps the defaults of the fields it lacks. A
// connection that asks for SSL fails with "ssl not support" or SOCKERR_SSL_UNSUPPORTED.

#include <cstdint>

#include "clib/clibTypes.h"

#pragma pack(push, 1)

struct SslConnOption {
    uint32_t cbSize;
    uint8_t version;
    int32_t value1;
    int32_t value2;
    int64_t value3;
    int64_t value4;
    int64_t value5;
    char text[129];

    SslConnOption() { Reset(); }
    SslConnOption(const SslConnOption& other) { Reset(), Assign(&other); }
    SslConnOption& operator=(const SslConnOption& other) { return Assign(&other); }
    void Reset();
    SslConnOption& Assign(const SslConnOption* source);
};

struct SslConnString {
    uint32_t cbSize;
    uint8_t version;
    char text[512];

    SslConnString() { Reset(); }
    SslConnString(const SslConnString& other) { Reset(), Assign(&other); }
    SslConnString& operator=(const SslConnString& other) { return Assign(&other); }
    void Reset();
    SslConnString& Assign(const SslConnString* source);
    // Clears everything after cbSize (the version byte too), then copies the text cut to 511.
    void SetString(const char* text);
};

struct SslConnFlags {
    uint32_t cbSize;
    uint8_t version;
    int32_t value1;
    int32_t value2;

    SslConnFlags() { Reset(); }
    SslConnFlags(const SslConnFlags& other) { Reset(), Assign(&other); }
    SslConnFlags& operator=(const SslConnFlags& other) { return Assign(&other); }
    void Reset();
    SslConnFlags& Assign(const SslConnFlags* source);
};

#pragma pack(pop)

static_assert(sizeof(SslConnOption) == 166);
static_assert(sizeof(SslConnString) == 517);
static_assert(sizeof(SslConnFlags) == 13);

// What every provider operation says about a session.
inline constexpr const char* kSslNotSupported = "ssl not support";

// The SSL provider: every operation is a stub that reports failure. Of the provider's
// operations the transport only names these; the rest have no caller in this system.
class CSSLProviderAPI {
public:
    virtual ~CSSLProviderAPI() = default;
    int AttachCore(void*) { return 0; }
    int AttachSPI(void*) { return 0; }
    // "ssl not support" into the buffer (cut to size - 1, at most 15 characters); 0.
    int GetLastErrorText(char* buffer, int size);
    // Stores 3 in *code and writes the text as above; 0.
    int GetLastError(int* code, char* buffer, int size);
};
