#pragma once
// NSBundle mainBundle: the installed resources/ folder (or a fixture folder in tests).
//
// The folder is, in order: the one set by setResourcePath, $QOR_RESOURCES, or the first
// "resources" folder found beside the executable or up to three folders above it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

class Bundle {
 public:
  static Bundle& main();

  std::string bundlePath() const { return resourcePath(); }
  std::string resourcePath() const;
  // <resources>/<name>.<type> (or <name> alone when `type` is empty) when the file exists.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;
  // <resources>/Info.plist as a dictionary; an empty dictionary when it is missing or damaged.
  DictRef infoDictionary() const;
  std::string executablePath() const;

  // Tests point the bundle at a fixture folder; empty goes back to the default search.
  void setResourcePath(std::string path);
};

}  // namespace ns
