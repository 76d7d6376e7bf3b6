// Reads the rows of a "| a | b | c |" table fixture, each cell trimmed of spaces, quotes and
// backticks, so a transcribed table can be compared with the lines it was copied from.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace core_test {

inline std::vector<std::vector<std::string>> ReadTableFixture(const std::string& name) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/SessionManager/Core/data/" + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[0] != '|' || line.find("---") != std::string::npos) continue;
        std::vector<std::string> cells;
        std::stringstream split(line.substr(1));
        std::string cell;
        while (std::getline(split, cell, '|')) {
            const auto first = cell.find_first_not_of(" \"`");
            const auto last = cell.find_last_not_of(" \"`");
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace core_test
