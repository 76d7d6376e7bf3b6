/*
 * Opens shared libraries by absolute path, but only from one folder, which is the configured one
 * or a default beside the executable. Opening resolves the links in both the folder and the file,
 * compares the results and hands the resolved path to dlopen. The handle then belongs to one
 * move-only object, which closes it.
 */
#include "platform/sys/Library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/sys/Process.h"

namespace sys {

namespace {
// Guards the configured folder; hold it around every use of configuredFolder(), which returns a
// bare reference.
std::mutex folderMutex;
std::optional<std::string>& configuredFolder() {
    static std::optional<std::string> folder;
    return folder;
}

// Fails for a path that does not exist, so it doubles as the existence check in open().
std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

Library::Error refuse(Library::Error why, std::string_view path, Library::Error* error) {
    if (error) *error = why;
    std::fprintf(stderr, "sys::Library: refused \"%.*s\" (%s)\n", static_cast<int>(path.size()),
                 path.data(),
                 why == Library::Error::NotAbsolute     ? "not an absolute path"
                 : why == Library::Error::OutsideFolder ? "outside the library folder"
                 : why == Library::Error::NotFound      ? "not found"
                                                        : "load failed");
    return why;
}
}  // namespace

std::string libraryFolder() {
    std::lock_guard lock(folderMutex);
    if (configuredFolder()) return *configuredFolder();
    return executableFolder() + "/lib";
}

void setLibraryFolder(std::string folder) {
    std::lock_guard lock(folderMutex);
    if (folder.empty())
        configuredFolder().reset();
    else
        configuredFolder() = std::move(folder);
}

std::optional<Library> Library::open(std::string_view path, Error* error) {
    if (error) *error = Error::None;
    if (path.empty() || path.front() != '/') {
        refuse(Error::NotAbsolute, path, error);
        return std::nullopt;
    }
    auto folder = realPath(libraryFolder());
    auto file = realPath(std::string(path));
    if (!file) {
        refuse(folder ? Error::NotFound : Error::OutsideFolder, path, error);
        return std::nullopt;
    }
    // A bare prefix match is not enough: with folder "/app/lib" (8 characters),
    // "/app/library/x.so" shares the prefix but has 'r' at index 8, not '/', and is refused.
    if (!folder || folder->empty() || file->size() <= folder->size() + 1 ||
        file->compare(0, folder->size(), *folder) != 0 ||
        ((*file)[folder->size()] != '/' && *folder != "/")) {
        refuse(Error::OutsideFolder, path, error);
        return std::nullopt;
    }
    // The resolved path is loaded, so a link swapped in after the check cannot redirect the load.
    void* handle = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        refuse(Error::LoadFailed, path, error);
        return std::nullopt;
    }
    return Library(handle);
}

Library::Library(Library&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        // Releases the library held so far, whose handle would otherwise be overwritten and
        // leaked.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Library::~Library() { close(); }

void* Library::symbol(const char* name) const {
    // glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the whole program.
    return handle_ && name ? ::dlsym(handle_, name) : nullptr;
}

void Library::close() {
    // The handle is cleared before dlclose runs, so a repeated call finds null and does nothing.
    if (handle_) ::dlclose(std::exchange(handle_, nullptr));
}

}  // namespace sys
