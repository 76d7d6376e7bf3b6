// What several fuzz targets build their inputs with: a field dictionary image, a scratch file of
// this process holding the input bytes, and a scratch folder of this process.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/IXDict.h"

namespace fuzz_inputs {

// The image of a dictionary of one field (1, "a") and one structure of that field.
inline std::string OneFieldDictionary(unsigned structureId) {
    std::string b;
    auto u16 = [&b](unsigned v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>(v >> 8));
    };
    u16(4);
    u16(1);
    IXFIELDINFO info{};
    info.FieldID = 1;
    info.DataType = 1;
    info.DispFlag = 2;
    info.FieldName[0] = 'a';
    b.append(reinterpret_cast<const char*>(&info), sizeof(info));
    u16(1);  // one structure: one field, ID 1, reference {0, 1, 0}
    u16(structureId);
    u16(1);
    u16(0);
    u16(1);
    u16(0);
    return b;
}

// A file of this process named after the extension, holding the bytes; removed by the caller.
inline std::filesystem::path ScratchFile(const char* extension, const uint8_t* data, size_t size) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("qor_fuzz_" + std::to_string(::getpid()) + "." + extension);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);   // an empty input may come as a null pointer
        std::fclose(f);
    }
    return file;
}

// A folder of this process, removed with the object (at exit for a static one, after whatever
// static made later uses it).
struct ScratchFolder {
    std::filesystem::path dir;
    explicit ScratchFolder(const char* prefix)
        : dir(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace fuzz_inputs
