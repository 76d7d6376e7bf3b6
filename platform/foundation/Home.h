#pragma once
// The application's home: one folder, $QOR_HOME (default ~/.qor-client), with "Library/Caches",
// "Library/Preferences", "Documents" and "tmp" beneath it, so the paths the screens build keep
// their iOS shape. Created on first use.
#include <string>

namespace ns {

enum class Directory { Caches, Documents, Library, Applications };

// Without a trailing slash.
std::string homeDirectory();
// The folder of `d` under the home (NSSearchPathForDirectoriesInDomains, user domain).
std::string searchPath(Directory d);
// home/tmp/ with a trailing slash, as NSTemporaryDirectory answers.
std::string temporaryDirectory();
// Tests point the home at a folder of their own; empty goes back to $QOR_HOME.
void setHomeDirectoryForTesting(const std::string& path);

}  // namespace ns
