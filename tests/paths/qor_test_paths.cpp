/*
 * Gives tests the two folders compiled in as macros, and forms a scratch path ending in the
 * process id without creating anything on disk.
 */
#include "qor_test_paths.h"
#include "qor_test_scratch.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

const char* qorTestSourceDir() { return QOR_TEST_SOURCE_DIR; }
const char* qorTestBinaryDir() { return QOR_TEST_BINARY_DIR; }

std::string qorTestScratch(std::string_view name) {
    std::string leaf(name);
    std::replace(leaf.begin(), leaf.end(), '/', '_');
    leaf += "." + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    // No usable temporary folder was found.
    if (ec) dir = "/tmp";
    return (dir / leaf).string();
}
