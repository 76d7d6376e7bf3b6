#pragma once
// Dynamic libraries, loaded only from the program's own library folder: a path from a
// configuration file must not make the process run code from anywhere else.

#include <optional>
#include <string>
#include <string_view>

namespace sys {

// The folder libraries may come from: "<executable folder>/lib" unless set (tests, settings);
// setting "" returns to that default.
std::string libraryFolder();
void setLibraryFolder(std::string folder);

class Library {
public:
    enum class Error { None, NotAbsolute, OutsideFolder, NotFound, LoadFailed };

    // dlopen with RTLD_NOW. The path must be absolute and, after resolving links, lie inside
    // libraryFolder(); anything else is refused without touching the file (logged to stderr
    // and reported in *error).
    static std::optional<Library> open(std::string_view path, Error* error = nullptr);

    Library(Library&&) noexcept;
    Library& operator=(Library&&) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    void* symbol(const char* name) const;  // null when absent or closed
    void close();                          // idempotent; the destructor closes too
    bool isOpen() const { return handle_ != nullptr; }

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace sys
