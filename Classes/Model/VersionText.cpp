/*
 * Converts version texts to and from a packed number, trims text and measures files.
 */
#include "Classes/Model/VersionText.h"

#include <cstdio>

#include "Classes/Model/ModelBase.h"
#include "Classes/Model/Tables/TextFile.h"
#include "platform/foundation/Format.h"

namespace model {

uint32_t PackSoftVersion(const std::string& version) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        // Cuts at each dot and keeps empty pieces, so there is at least one part, even for an
        // empty text.
        std::size_t dot = version.find('.', start);
        parts.push_back(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    auto part = [&](std::size_t i) -> uint32_t {
        return i < parts.size() ? static_cast<uint32_t>(intValue(parts[i])) : 0u;
    };
    uint32_t major = part(0), minor = part(1), build = part(2);
    // "5.3.12" has the one-digit minor 3, which becomes 30: the low half is 5 * 256 + 30 = 1310,
    // the high half 12, together 787742. A minor of "03" has two digits and stays 3.
    if (parts.size() > 1 && parts[1].size() == 1) minor *= 10;
    return ((build & 0xFFFFu) << 16) | ((major * 256 + minor) & 0xFFFFu);
}

std::string FormatSoftVersion(uint16_t majorMinor, uint32_t build) {
    return ns::format("%u.%02u.%u", static_cast<unsigned>(majorMinor >> 8), static_cast<unsigned>(majorMinor & 0xFF),
                  static_cast<unsigned>(build));
}

int32_t TrimSpaces(std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    // A text of blanks only ends with b equal to e, so it becomes empty and the answer is 0.
    text = text.substr(b, e - b);
    return static_cast<int32_t>(text.size());
}

int64_t GetFileSize(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::printf("ERROR: Open file %s failed./n", path.c_str());
        return 0;
    }
    // The position at the end of the file is its size; a failed seek or a negative position
    // answers 0.
    int64_t size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : 0;
    std::fclose(file);
    return size < 0 ? 0 : size;
}

}  // namespace model
