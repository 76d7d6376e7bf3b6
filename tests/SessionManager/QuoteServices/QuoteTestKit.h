// The quote services' test kit: a temporary folder, a clock with a fixed UTC+8 zone that tests
// move by hand, and a core whose main-thread timers fire when a test runs them.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace quote_test {

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qor-quote-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quote_test
