/*
 * Cuts text files into lines and lines into trimmed fields for the table loaders.
 */
#include "Classes/Model/Tables/TextFile.h"

#include "Classes/Model/ModelArchive.h"

namespace model {

namespace {
std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}
}  // namespace

std::optional<std::vector<std::string>> readLines(const std::string& path) {
    auto bytes = readFile(path, 16u << 20);
    if (!bytes) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A line end at the very end of the file adds no empty last line: "a\n" gives one line,
    // "a\n\nb" gives three. An empty file gives an empty list, which differs from the absent
    // result of a failed read.
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        if (end == std::string::npos) end = bytes->size();
        std::string line = bytes->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> splitFields(const std::string& line, char sep) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = line.find(sep, start);
        fields.push_back(trim(line.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A blank line yields no fields instead of one empty field, so callers can test `empty()`. A
    // lone separator still yields two empty fields.
    if (fields.size() == 1 && fields[0].empty()) fields.clear();
    return fields;
}

}  // namespace model
