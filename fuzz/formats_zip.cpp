// The core's zip reader on arbitrary archive bytes: walk, read every entry, then extract into a
// scratch folder that is removed afterwards. Nothing may crash or write outside that folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/UnzipFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path scratch = fs::temp_directory_path() / ("qor_fuzz_zip_" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path archive = scratch / "in.zip";
    if (FILE* f = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    {
        CUnzipFile zip;
        if (zip.Open(archive.c_str())) {
            int entries = 0;
            do {
                char name[260];
                CUnzipFile::FileInfo info{};
                if (!zip.GetCurrentFileInfo(&info, name, sizeof name, nullptr, 0, nullptr, 0)) break;
                if (zip.OpenCurrentFile()) {
                    char buf[4096];
                    while (zip.ReadCurrentFile(buf, sizeof buf) > 0) {}
                    zip.CloseCurrentFile();
                }
            } while (++entries < 64 && zip.GoToNextFile());
        }
    }
    const fs::path out = scratch / "out";
    fs::create_directories(out);
    UnzipFileToDir(archive.c_str(), (out.string() + "/").c_str());
    std::error_code ec;
    fs::remove_all(scratch, ec);  // nothing stays behind between inputs or after the run
    return 0;
}
