// The Win32-style scalar types and constants that the core's C-style interfaces are written in.
// Kept tiny and dependency-free: every clib header may include it.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef void* PVOID;
typedef void* HANDLE;
typedef void* HMODULE;
typedef const char* LPCSTR;
typedef char* LPSTR;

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
