#pragma once
// Zip packages over minizip: an entry walk and unzipAll.
//
// unzipAll refuses a package with an entry whose name is absolute, contains a ".." component or
// is a symbolic link, before writing anything; it never follows a symbolic link on the way to a
// target (an existing link inside the folder is not written through).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class ZipArchive {
 public:
  ZipArchive() = default;
  ~ZipArchive() { close(); }
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  bool open(const std::string& path);
  void close();
  bool isOpen() const { return zip_ != nullptr; }

  // Extracts every entry beneath `folder` (created when missing). Without `overwrite`, existing
  // files are kept; with it, existing files are kept only where `keepExisting` accepts the
  // entry's name. False when the package is refused or an entry fails.
  bool unzipAll(const std::string& folder, bool overwrite,
                const std::function<bool(std::string_view entry)>& keepExisting = nullptr);

  // Entry walk.
  bool first();
  bool next();
  bool locate(std::string_view name);  // case-sensitive
  std::string entryName() const;
  uint64_t uncompressedSize() const;
  bool openEntry();
  // Bytes read, 0 at the end, -1 on error (a damaged entry fails its checksum at the end).
  int read(void* buf, unsigned n);
  bool closeEntry();
  // The whole current entry, or nullopt when it cannot be read intact (damaged, or not as long
  // as the directory says).
  std::optional<std::string> readEntry();
  // The current entry handed to `take` piece by piece; false when it cannot be read intact or
  // `take` refuses a piece. Pieces taken before a failure are not taken back.
  bool readEntry(const std::function<bool(std::string_view bytes)>& take);

  // True when `name` stays inside the folder it is extracted to.
  static bool isSafeEntryName(std::string_view name);

 private:
  bool currentIsSymlink() const;
  void* zip_ = nullptr;
};

}  // namespace ns
