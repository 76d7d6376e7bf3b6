// Win32-style scalar types and constants shared by the runtime library and everything built on it.
// The core code keeps these names so that its interfaces read the same on every platform.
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

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* HANDLE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;

// Opaque iteration cursor of the lists and maps.
typedef void* POSITION;

#ifndef INFINITE
#define INFINITE (-1)
#endif
