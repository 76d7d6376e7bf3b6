#pragma once
// The application's settings: "$QOR_HOME/settings.json" over the defaults shipped in the bundle's
// "settings.json". Built-in keys and tokens live here, so the code holds no copy of them; values
// of this file are never logged.

#include <optional>
#include <string>
#include <string_view>

namespace model {

// The text of a setting: the user's file first, then the shipped defaults; nothing when neither
// holds the key as a string. Read afresh on every call (settings are read rarely).
std::optional<std::string> settingText(std::string_view key);

}  // namespace model
