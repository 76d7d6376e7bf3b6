#pragma once
// NSFileManager. Every call answers success or failure; nothing throws.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class FileManager {
 public:
  static FileManager& defaultManager();

  // Any kind of entry counts; `isDir` (optional) tells whether it is a folder.
  bool fileExists(const std::string& path, bool* isDir = nullptr) const;
  bool createDirectory(const std::string& path, bool withIntermediates) const;
  // Removes a file or a whole folder. False when nothing was there or it could not be removed.
  bool removeItem(const std::string& path) const;
  // Names (not paths) in the folder, sorted; nullopt when it cannot be listed.
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) const;
  // Fails when the destination exists, as NSFileManager does.
  bool copyItem(const std::string& from, const std::string& to) const;
  bool moveItem(const std::string& from, const std::string& to) const;
  std::optional<uint64_t> fileSize(const std::string& path) const;
};

}  // namespace ns
