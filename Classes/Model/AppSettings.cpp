/*
 * Finds one string setting by parsing a whole JSON file per lookup, trying the user's file before
 * the bundled one.
 */
#include "Classes/Model/AppSettings.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/JSON.h"

namespace model {

namespace {

std::optional<std::string> textIn(const std::string& path, std::string_view key) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::optional<ns::Value> root = ns::JSON::parse(bytes.str());
    // A root that is an array or a plain value counts as no settings, just like a file that cannot
    // be opened or parsed.
    if (!root || !root->isDictionary()) return std::nullopt;
    return root->dictionary()->objectForKey(ns::Value(std::string(key))).string();
}

}  // namespace

std::optional<std::string> settingText(std::string_view key) {
    // A user file without this key does not end the search, so it may hold just the overrides.
    if (auto user = textIn(ns::homeDirectory() + "/settings.json", key)) return user;
    if (auto shipped = ns::Bundle::main().pathForResource("settings", "json")) return textIn(*shipped, key);
    return std::nullopt;
}

}  // namespace model
