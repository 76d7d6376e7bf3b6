#pragma once
// Line readers for the shipped INI-style tables.

#include <optional>
#include <string>
#include <vector>

namespace model {

// The lines of a text file without their line ends (LF or CR LF); nothing when it cannot be read.
std::optional<std::vector<std::string>> readLines(const std::string& path);

// Splits at `sep`, keeping empty fields, each trimmed of blanks and tabs.
std::vector<std::string> splitFields(const std::string& line, char sep);

}  // namespace model
