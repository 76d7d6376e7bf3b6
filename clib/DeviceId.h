// The device-identifier file: 260 bytes whose first 240 are DES-enciphered (ECB, 30 blocks) and
// hold the terminated text prefix + identifier + suffix; the last 20 bytes are zero.
//
// The DES key is the first 8 bytes of SHA-256 over the key text, followed, when useBuiltInId is
// set, by the machine's own identifier (/etc/machine-id), so such a file only reads back on the
// machine that wrote it.
#pragma once

#include "clib/WinTypes.h"

// Reads the identifier from the file; when the file is missing, unreadable or does not hold
// prefix + identifier + suffix, makes a new identifier in GUID form
// ("XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX", upper-case, from the cryptographic random source),
// writes the file (mode 0600, folders made) and sets *created. The identifier goes to out (cut to
// size - 1). FALSE when no identifier could be had (out is then "").
BOOL clibGetDeviceId(const char* file, BOOL useBuiltInId, const char* prefix, const char* suffix,
                     const char* keyText, char* out, int size, BOOL* created);
