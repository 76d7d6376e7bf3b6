/*
 * Offers Win32-style calls for paths, files, searches and libraries on top of POSIX and
 * std::filesystem, and works out the folders the core keeps its data in. Both search families and
 * clibCopyFiles share one pair of helpers: startFind collects the matching names up front, and
 * nextEntry then looks up the details of one name at a time. A search handle is a heap-allocated
 * FindState that the caller owns until it closes it. The global folder name and the work folder
 * override are process-wide strings behind one mutex, read afresh on each call, so a change
 * reaches later calls only.
 */
#include "clib/Files.h"

#include "platform/sys/Settings.h"
#include "platform/sys/TempFile.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "clib/clibText.h"

namespace fs = std::filesystem;

namespace {

// Guards globalDirName and workDirOverride. As a function-local static it is built on first use,
// so static initialisers elsewhere can already call the folder functions.
std::mutex& dirsMutex() {
    static std::mutex m;
    return m;
}
// Hands out a reference to shared state: hold dirsMutex for as long as the reference is used.
std::string& globalDirName() {
    static std::string name = "QOR";
    return name;
}
// Empty means that no work folder was set and clibGetWorkDir derives one.
std::string& workDirOverride() {
    static std::string dir;
    return dir;
}

// The passwd entry of uid, without the shared static buffer of getpwuid.
bool passwdOf(uid_t uid, std::string& name, std::string& home) {
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A uid without an entry also returns 0, with found left null, so both tests are needed. The
    // entry's strings point into buffer and are copied before it goes away.
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    name = entry.pw_name ? entry.pw_name : "";
    home = entry.pw_dir ? entry.pw_dir : "";
    return true;
}

// An empty path stays empty; adding a slash would turn "nothing given" into the root folder.
std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

const char* lastSeparator(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* back = strrchr(path, '\\');
    return slash > back ? slash : back;
}

const char* fileNamePart(const char* path) {
    const char* sep = lastSeparator(path);
    return sep ? sep + 1 : path;
}

int copyOut(const std::string& text, char* out, int size) {
    return clibSnprintf(out, size, "%s", text.c_str());
}

bool hasWildcard(const char* text) { return strpbrk(text, "*?") != nullptr; }

// Splits a path into folder (with its separator, "./" when none) and last component.
void splitPath(const char* path, std::string& folder, std::string& name) {
    const char* sep = lastSeparator(path);
    if (!sep) {
        folder = "./";
        name = path;
    } else {
        folder.assign(path, static_cast<size_t>(sep - path + 1));
        name = sep + 1;
    }
}

// Directory listing shared by FindFirstFile and _findfirst.
struct FindState {
    std::string folder;
    std::vector<std::string> names;
    // Index of the next name to hand out; it only moves forward, so a search cannot be rewound.
    size_t next = 0;
};

// Takes all matching names at once, so files made or removed during the search do not disturb the
// walk. Null covers an empty path, a folder that cannot be opened and no match.
std::unique_ptr<FindState> startFind(const char* path) {
    if (!path || !*path) return nullptr;
    auto state = std::make_unique<FindState>();
    std::string pattern;
    splitPath(path, state->folder, pattern);
    // A plain name needs no folder scan. lstat accepts a dangling link here, but nextEntry follows
    // links and skips it, so such a search still ends without an entry.
    if (!hasWildcard(pattern.c_str())) {
        struct stat st;
        if (lstat(path, &st) != 0) return nullptr;
        state->names.push_back(pattern);
        return state;
    }
    DIR* dir = opendir(state->folder.c_str());
    if (!dir) return nullptr;
    while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (clibWildcardMatch(e->d_name, pattern.c_str())) state->names.emplace_back(e->d_name);
    }
    closedir(dir);
    if (state->names.empty()) return nullptr;
    return state;
}

struct EntryInfo {
    bool isDir = false;
    bool readOnly = false;
    time_t created = 0, accessed = 0, written = 0;
    UINT64 size = 0;
};

// Moves on before looking the name up, so an entry that fails is passed over once and cannot stall
// the loop. On false, name may hold a skipped entry and info is unchanged.
bool nextEntry(FindState& state, std::string& name, EntryInfo& info) {
    while (state.next < state.names.size()) {
        name = state.names[state.next++];
        struct stat st;
        if (stat((state.folder + name).c_str(), &st) != 0) continue;  // vanished or a dangling link
        info.isDir = S_ISDIR(st.st_mode);
        // Looks at the owner's write bit alone, not at whether this process may write: mode 0444
        // is read-only, 0644 is not.
        info.readOnly = !(st.st_mode & S_IWUSR);
        // POSIX stat has no creation time; the last inode change stands in for it.
        info.created = st.st_ctime;
        info.accessed = st.st_atime;
        info.written = st.st_mtime;
        info.size = static_cast<UINT64>(st.st_size);
        return true;
    }
    return false;
}

void fill(WIN32_FIND_DATA* data, const std::string& name, const EntryInfo& info) {
    memset(data, 0, sizeof *data);
    // A read-only file ends up as 0x80 | 0x01 = 0x81, a read-only folder as 0x10 | 0x01 = 0x11.
    data->dwFileAttributes = info.isDir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    if (info.readOnly) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    data->ftCreationTime = info.created;
    data->ftLastAccessTime = info.accessed;
    data->ftLastWriteTime = info.written;
    data->nFileSize = info.size;
    clibSnprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
}

void fill(_finddata_t* data, const std::string& name, const EntryInfo& info) {
    memset(data, 0, sizeof *data);
    // _A_NORMAL is 0, so a writable file has no bit set and has to be recognised by the absence of
    // _A_SUBDIR.
    data->attrib = (info.isDir ? _A_SUBDIR : _A_NORMAL) | (info.readOnly ? _A_RDONLY : 0);
    data->time_create = info.created;
    data->time_access = info.accessed;
    data->time_write = info.written;
    data->size = info.size;
    clibSnprintf(data->name, sizeof data->name, "%s", name.c_str());
}

bool copyOneFile(const std::string& source, const std::string& target, bool failIfExists,
                 bool clearReadOnly) {
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link at the target counts as
    // existing.
    if (failIfExists && fs::exists(fs::symlink_status(target, ec))) return false;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    // Adds one bit to the mode taken over from the source, so 0444 becomes 0644. The result does
    // not depend on whether this step succeeds.
    if (clearReadOnly) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

}  // namespace

// ---- the core's folders ------------------------------------------------------------------------------

std::string clibGetHomeDir() { return withSlash(sys::homeFolder()); }

// Hangs on the home folder, so clibSetWorkDir and clibSetGlobalDirName do not move the logs.
std::string clibGetLogDir() { return clibGetHomeDir() + "log/"; }

// With null or "" the work folder becomes the home folder itself, unless an override is set.
void clibSetGlobalDirName(const char* name) {
    std::lock_guard lock(dirsMutex());
    globalDirName() = name ? name : "";
}

// Null or "" removes the override and brings back the derived folder.
void clibSetWorkDir(const char* path) {
    std::lock_guard lock(dirsMutex());
    workDirOverride() = withSlash(path ? path : "");
}

// Returns a copy, since the shared string may change once the lock is gone. clibGetHomeDir is
// called with the mutex held, so it must not come to take dirsMutex, which is not recursive. A
// home of "/h/" with the initial name gives "/h/QOR/".
std::string clibGetWorkDir() {
    std::lock_guard lock(dirsMutex());
    if (!workDirOverride().empty()) return workDirOverride();
    return withSlash(clibGetHomeDir() + globalDirName());
}

std::string clibGetSharedDir() { return clibGetWorkDir() + "shared/"; }

std::string clibGetUsersDir() { return clibGetWorkDir() + "users/"; }

BOOL clibCreateGlobalDirs() {
    return clibCreateDirectoryTree(clibGetWorkDir().c_str()) &&
           clibCreateDirectoryTree(clibGetSharedDir().c_str()) &&
           clibCreateDirectoryTree(clibGetUsersDir().c_str());
}

// Works in two stages: the text is checked segment by segment, then both paths are resolved on
// disk, because a symbolic link can lead out of the base without any ".." in the text.
BOOL clibSafeJoin(const std::string& base, const std::string& component, std::string& out) {
    out.clear();
    if (base.empty() || component.empty() || component.front() == '/') return FALSE;
    if (component.find('\\') != std::string::npos) return FALSE;
    // The unsigned type matters: as signed chars, the UTF-8 and GBK bytes from 0x80 up would be
    // negative and refused as control characters.
    for (unsigned char c : component)
        if (c < 0x20 || c == 0x7F) return FALSE;
    std::string_view rest(component);
    // Drops a single slash only: "a/b/" passes, while "a//" leaves "a/", whose last segment is
    // empty and refused. rest cannot be empty here, since "/" alone was turned away above.
    if (rest.back() == '/') rest.remove_suffix(1);
    while (true) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (segment.empty() || segment == "..") return FALSE;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::error_code ec;
    // The weak form resolves the part that exists and normalises the remainder, so the joined path
    // may name something yet to be created.
    fs::path root = fs::weakly_canonical(fs::path(base), ec);
    if (ec) return FALSE;
    fs::path joined = fs::weakly_canonical(fs::path(base) / component, ec);
    if (ec) return FALSE;
    auto r = root.begin(), j = joined.begin();
    // Compares whole path elements rather than characters, so "/data/users2" does not pass as
    // lying inside "/data/users".
    for (; r != root.end(); ++r, ++j) {
        if (r->empty()) continue;  // trailing "" element of a root that ended in "/"
        if (j == joined.end() || *r != *j) return FALSE;
    }
    // The caller gets the path as written, with links unresolved and a trailing slash kept.
    out = withSlash(base) + component;
    return TRUE;
}

BOOL clibSafeJoin(const char* base, const char* component, char* out, int size) {
    std::string joined;
    if (out && size > 0) out[0] = '\0';
    if (!base || !component || !clibSafeJoin(std::string(base), std::string(component), joined)) return FALSE;
    // A result that does not fit is refused instead of cut, since a shortened path would name
    // something else. Ten characters need a size of 11.
    if (!out || joined.size() + 1 > static_cast<size_t>(size)) return FALSE;
    copyOut(joined, out, size);
    return TRUE;
}

// ---- the program ---------------------------------------------------------------------------------------

DWORD GetModuleFileName(HMODULE module, char* out, DWORD size) {
    if (!out || size == 0) return 0;
    out[0] = '\0';
    if (module) return 0;
    std::error_code ec;
    // The kernel keeps this link to the running executable, so the answer depends on neither the
    // current folder nor the arguments.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return 0;
    return static_cast<DWORD>(copyOut(exe.string(), out, static_cast<int>(size)));
}

int clibGetModuleDirectory(HMODULE module, char* out, int size) {
    char path[4096];
    if (!GetModuleFileName(module, path, sizeof path)) {
        if (out && size > 0) out[0] = '\0';
        return 0;
    }
    return clibExtractFilePath(path, out, size);
}

int clibGetAbsolutePath(const char* name, char* out, int size) {
    if (!name) name = "";
    if (name[0] == '/') return clibSnprintf(out, size, "%s", name);
    char dir[4096];
    // When the folder cannot be found dir is "", and the name comes out unchanged and relative.
    // With a program at "/opt/app/run", "a.txt" becomes "/opt/app/a.txt".
    clibGetModuleDirectory(nullptr, dir, sizeof dir);
    return clibSnprintf(out, size, "%s%s", dir, name);
}

// ---- taking paths apart --------------------------------------------------------------------------------

int clibExtractFileName(const char* path, char* out, int size) {
    return clibSnprintf(out, size, "%s", path ? fileNamePart(path) : "");
}

int clibExtractFileTitle(const char* path, char* out, int size) {
    const char* name = path ? fileNamePart(path) : "";
    // Searching the name alone keeps dots in folders out of it: "v1.2/readme" gives "readme". The
    // last dot counts, so "a.tar.gz" gives "a.tar" and ".profile" gives "".
    const char* dot = strrchr(name, '.');
    size_t n = dot ? static_cast<size_t>(dot - name) : strlen(name);
    return clibSnprintf(out, size, "%.*s", static_cast<int>(n), name);
}

int clibExtractFileExt(const char* path, char* out, int size) {
    const char* name = path ? fileNamePart(path) : "";
    const char* dot = strrchr(name, '.');
    return clibSnprintf(out, size, "%s", dot ? dot + 1 : "");
}

int clibExtractFilePath(const char* path, char* out, int size) {
    if (!path) path = "";
    // fileNamePart points into the same string, so the distance is the folder's length: 2 for
    // "a/b.txt", which gives "a/".
    size_t n = static_cast<size_t>(fileNamePart(path) - path);
    return clibSnprintf(out, size, "%.*s", static_cast<int>(n), path);
}

// ---- files and folders ----------------------------------------------------------------------------------

BOOL PathFileExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

BOOL CreateDirectory(const char* path, void*) { return path && mkdir(path, 0755) == 0; }

BOOL clibCreateDirectoryTree(const char* path) {
    if (!path || !*path) return FALSE;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Asks for the end state, because create_directories also returns false when the folder was
    // already there.
    return fs::is_directory(path, ec);
}

BOOL CopyFile(const char* source, const char* target, BOOL failIfExists) {
    if (!source || !target) return FALSE;
    return copyOneFile(source, target, failIfExists, false);
}

BOOL DeleteFile(const char* path) { return path && unlink(path) == 0; }

BOOL clibCopyFiles(const char* source, const char* target, BOOL failIfExists, BOOL clearReadOnly) {
    if (!source || !target || !*source || !*target) return FALSE;
    std::string folder, pattern;
    splitPath(source, folder, pattern);
    bool many = hasWildcard(pattern.c_str());
    // The empty-target test above makes reading the last character valid. Only "/" marks a folder
    // here, not a backslash.
    bool intoFolder = many || target[strlen(target) - 1] == '/';
    std::string targetFolder = intoFolder ? withSlash(target) : "";
    if (!intoFolder) {
        char parent[4096];
        clibExtractFilePath(target, parent, sizeof parent);
        if (*parent && !clibCreateDirectoryTree(parent)) return FALSE;
    } else if (!clibCreateDirectoryTree(targetFolder.c_str())) {
        return FALSE;
    }
    // The target folder already exists by now and stays even if nothing matches. The names are
    // fixed before the first copy, so copies landing in the source folder are not picked up as
    // sources.
    auto find = startFind(source);
    if (!find) return FALSE;
    bool ok = true;
    std::string name;
    EntryInfo info;
    while (nextEntry(*find, name, info)) {
        // Folders are neither entered nor counted as failures.
        if (info.isDir) continue;
        std::string to = intoFolder ? targetFolder + name : std::string(target);
        // The copy stands left of && so that the remaining files are still tried after a failure.
        ok = copyOneFile(find->folder + name, to, failIfExists, clearReadOnly) && ok;
    }
    return ok;
}

int clibDeleteFiles(const char* folder, const char* pattern) {
    if (!folder || !*folder) return 0;
    DIR* dir = opendir(folder);
    if (!dir) return 0;
    std::string base = withSlash(folder);
    int removed = 0;
    while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        if (!clibWildcardMatch(e->d_name, pattern)) continue;
        std::string path = base + e->d_name;
        struct stat st;
        // lstat sees a link to a folder as a link, so the link is removed while real folders are
        // left.
        if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

BOOL clibEmptyDirectory(const char* folder, BOOL) {
    if (!folder || !*folder) return FALSE;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return FALSE;
    bool ok = true;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        fs::remove_all(entry.path(), ec);  // does not follow symbolic links
        if (ec) ok = false;
    }
    return ok;
}

// Reads until the end instead of asking for the size first, so files that report size 0, such as
// those under /proc, are read too.
BYTE* ReadWholeFile(const char* path, DWORD* length) {
    if (length) *length = 0;
    if (!path) return nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    std::vector<BYTE> data;
    BYTE chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.insert(data.end(), chunk, chunk + n);
    bool failed = ferror(f) || data.size() >= UINT32_MAX;
    fclose(f);
    if (failed) return nullptr;
    // The extra byte also gives an empty file a non-null buffer, which sets it apart from a
    // failure.
    BYTE* buffer = new (std::nothrow) BYTE[data.size() + 1];
    if (!buffer) return nullptr;
    if (!data.empty()) memcpy(buffer, data.data(), data.size());
    buffer[data.size()] = 0;
    if (length) *length = static_cast<DWORD>(data.size());
    return buffer;
}

// Must match the new BYTE[] in ReadWholeFile; memory from malloc must not come here. Null is
// allowed.
void ReleaseMem(void* buffer) { delete[] static_cast<BYTE*>(buffer); }

BOOL WriteWholeFile(const char* path, const void* data, DWORD length) {
    // Null data with length 0 is valid and leaves an empty file.
    if (!path || (!data && length)) return FALSE;
    return sys::replaceFile(path, std::string_view(static_cast<const char*>(data), length)) ? TRUE : FALSE;
}

// ---- find data -----------------------------------------------------------------------------------------

HANDLE FindFirstFile(const char* path, WIN32_FIND_DATA* data) {
    if (!data) return nullptr;
    auto state = startFind(path);
    std::string name;
    EntryInfo info;
    if (!state || !nextEntry(*state, name, info)) return nullptr;
    fill(data, name, info);
    // Ownership passes to the caller, who ends the search with FindClose. On the failing path
    // above, the unique_ptr frees the state.
    return state.release();
}

BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data) {
    if (!find || !data) return FALSE;
    std::string name;
    EntryInfo info;
    // Running out of entries does not free the state; the handle still has to be closed.
    if (!nextEntry(*static_cast<FindState*>(find), name, info)) return FALSE;
    fill(data, name, info);
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    if (!find) return FALSE;
    delete static_cast<FindState*>(find);
    return TRUE;
}

BOOL SetFileAttributes(const char*, DWORD) { return FALSE; }

intptr_t _findfirst(const char* pattern, _finddata_t* data) {
    if (!data) return -1;
    auto state = startFind(pattern);
    std::string name;
    EntryInfo info;
    if (!state || !nextEntry(*state, name, info)) return -1;
    fill(data, name, info);
    return reinterpret_cast<intptr_t>(state.release());
}

int _findnext(intptr_t handle, _finddata_t* data) {
    // Refuses 0 as well as -1, since _findfirst returns neither for an open search.
    if (handle == -1 || !handle || !data) return -1;
    std::string name;
    EntryInfo info;
    if (!nextEntry(*reinterpret_cast<FindState*>(handle), name, info)) return -1;
    fill(data, name, info);
    return 0;
}

int _findclose(intptr_t handle) {
    if (handle == -1 || !handle) return -1;
    delete reinterpret_cast<FindState*>(handle);
    return 0;
}

long _filelength(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

// ---- libraries and system ----------------------------------------------------------------------------

HMODULE LoadLibrary(const char* path) { return path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* GetProcAddress(HMODULE module, const char* name) {
    return module && name ? dlsym(module, name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }

BOOL GetComputerName(char* out, DWORD* size) {
    if (!out || !size || *size == 0) return FALSE;
    char host[256] = {};
    // One byte is held back from the zeroed array, so the name is terminated even if it fills the
    // space.
    if (gethostname(host, sizeof host - 1) != 0) return FALSE;
    *size = static_cast<DWORD>(clibSnprintf(out, static_cast<int>(*size), "%s", host));
    return TRUE;
}

BOOL GetUserName(char* out, DWORD* size) {
    if (!out || !size || *size == 0) return FALSE;
    std::string name, home;
    // Uses the effective user, then the USER variable, then "root". For "root" *size becomes 5:
    // four letters and the terminator.
    if (!passwdOf(geteuid(), name, home) || name.empty()) {
        const char* env = getenv("USER");
        name = env && *env ? env : "root";
    }
    *size = static_cast<DWORD>(clibSnprintf(out, static_cast<int>(*size), "%s", name.c_str())) + 1;
    return TRUE;
}

DWORD clibGetTotalMemory() { return 0; }
