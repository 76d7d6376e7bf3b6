// The Win32-style names of the core's text, code-page and file interfaces, on top of the scalar
// types of clib/clibTypes.h.
#pragma once

#include "clib/clibTypes.h"

typedef void* HMODULE;

// One UCS-2 code unit. The core converts between code pages through UCS-2 (see clib/CodePage.h).
typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#ifndef CP_ACP
#define CP_ACP 0
#endif
#ifndef CP_UTF8
#define CP_UTF8 65001
#endif
