// Win32-style paths, files, folders and libraries on POSIX, and the folders the core keeps its
// data in. Paths are UTF-8/GBK byte strings; both "/" and "\" count as separators where a path is
// taken apart. Output buffers follow clibText.h: cut to size - 1 and terminated.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "clib/WinTypes.h"

// ---- the core's folders ------------------------------------------------------------------------------

// $QOR_HOME, else ~/.qor-client; with a trailing "/".
std::string clibGetHomeDir();
// clibGetHomeDir() + "log/".
std::string clibGetLogDir();
// The global folders: the work folder (home + global name + "/" unless set), and "shared/" and
// "users/" inside it.
void clibSetGlobalDirName(const char* name);
void clibSetWorkDir(const char* path);
std::string clibGetWorkDir();
std::string clibGetSharedDir();
std::string clibGetUsersDir();
BOOL clibCreateGlobalDirs();

// Joins a component that came from outside (a server, a file, a user) to a base folder. Refuses
// (FALSE, out "") an empty component or segment, an absolute name, a ".." segment, a backslash, a
// control character, and a result that resolves (through symbolic links) outside the base.
// "a/b" and a trailing "/" are allowed.
BOOL clibSafeJoin(const char* base, const char* component, char* out, int size);
BOOL clibSafeJoin(const std::string& base, const std::string& component, std::string& out);

// ---- the program ---------------------------------------------------------------------------------------

// The executable's path (module must be NULL). Returns the length written; a path that does not
// fit is cut (and size - 1 is returned); 0 on failure.
DWORD GetModuleFileName(HMODULE module, char* out, DWORD size);
// The executable's folder with a trailing "/".
int clibGetModuleDirectory(HMODULE module, char* out, int size);
// name resolved against the program folder (an absolute name stays as it is).
int clibGetAbsolutePath(const char* name, char* out, int size);

// ---- taking paths apart --------------------------------------------------------------------------------

// After the last "/" or "\".
int clibExtractFileName(const char* path, char* out, int size);
// The file name without its extension.
int clibExtractFileTitle(const char* path, char* out, int size);
// After the last "." of the file name, without the dot; "" when it has none.
int clibExtractFileExt(const char* path, char* out, int size);
// The folder part with its trailing separator ("" for a bare name).
int clibExtractFilePath(const char* path, char* out, int size);

// ---- files and folders ----------------------------------------------------------------------------------

BOOL PathFileExists(const char* path);
// One folder with mode 0755; FALSE when it cannot be made, also when it exists.
BOOL CreateDirectory(const char* path, void* ignored);
// Every missing folder along the path (the last component counts as a folder). TRUE when the
// folder exists afterwards.
BOOL clibCreateDirectoryTree(const char* path);
BOOL CopyFile(const char* source, const char* target, BOOL failIfExists);
BOOL DeleteFile(const char* path);
// Copies one file, or every file matching a wildcard ("*", "?") in the source's last component,
// into target (a folder when the source has a wildcard or target ends in "/", else the file name).
// Missing target folders are made. With failIfExists an existing target is left and counts as a
// failure. With clearReadOnly the copies are made writable by their owner. TRUE when every copy
// succeeded (and at least one source existed).
BOOL clibCopyFiles(const char* source, const char* target, BOOL failIfExists, BOOL clearReadOnly);
// Unlinks every regular file (or symbolic link) of the folder whose name matches the wildcard
// pattern. Returns the count removed.
int clibDeleteFiles(const char* folder, const char* pattern);
// Removes everything below the folder except entries whose name begins with "."; folders are
// emptied and removed, symbolic links removed without being followed; the folder itself stays.
// protect is accepted for callers and has no further effect.
BOOL clibEmptyDirectory(const char* folder, BOOL protect);

// Whole-file helpers. ReadWholeFile gives a new buffer (free it with ReleaseMem) and its length,
// or NULL and 0 when the file is missing or unreadable; one extra zero byte follows the data.
BYTE* ReadWholeFile(const char* path, DWORD* length);
void ReleaseMem(void* buffer);
// Replaces the file atomically (a temporary file renamed over it).
BOOL WriteWholeFile(const char* path, const void* data, DWORD length);

// ---- find data -----------------------------------------------------------------------------------------

#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    time_t ftCreationTime;
    time_t ftLastAccessTime;
    time_t ftLastWriteTime;
    UINT64 nFileSize;
    char cFileName[MAX_PATH];
};

// path may hold "*" and "?" in its last component. Entries "." and ".." are never reported.
// NULL when nothing matches.
HANDLE FindFirstFile(const char* path, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);
// Attributes are not stored on this platform.
BOOL SetFileAttributes(const char* path, DWORD attributes);

#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_SUBDIR 0x10

struct _finddata_t {
    unsigned attrib;
    time_t time_create;
    time_t time_access;
    time_t time_write;
    UINT64 size;
    char name[MAX_PATH];
};

// -1 when nothing matches; _findnext 0 or -1; _findclose 0 or -1.
intptr_t _findfirst(const char* pattern, _finddata_t* data);
int _findnext(intptr_t handle, _finddata_t* data);
int _findclose(intptr_t handle);
// Length of the open file, negative on failure.
long _filelength(int fd);

// ---- libraries and system ----------------------------------------------------------------------------

// dlopen with immediate binding; NULL on failure.
HMODULE LoadLibrary(const char* path);
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// Host name, cut to the buffer; *size becomes the length written (without the terminator).
BOOL GetComputerName(char* out, DWORD* size);
// Login name ("root" when there is none), cut to the buffer; *size becomes the length written
// including the terminator, as Win32 reports it.
BOOL GetUserName(char* out, DWORD* size);
// Kilobytes of memory; 0 on this platform, as the callers expect.
DWORD clibGetTotalMemory();
