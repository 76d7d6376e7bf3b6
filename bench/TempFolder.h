#pragma once
// A fresh folder under TMPDIR (or /tmp) for one benchmark's files, removed with everything in it
// when the benchmark ends, so repeated runs leave nothing behind.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench_files {

class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
    if (ec) pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace bench_files
