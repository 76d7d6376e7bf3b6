// Whole files as text, read and written straight through the standard library so that a test
// of clib's own file functions does not check them with themselves.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
