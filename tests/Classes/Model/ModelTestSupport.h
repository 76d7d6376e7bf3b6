#pragma once
// Fixture pieces of the client-state tests: a private home and bundle folder, a virtual clock and a
// fixed time zone (UTC+8, the devices' zone).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Model/ModelPaths.h"
#include "platform/foundation/Environment.h"
#include "platform/sys/ClockVirtual.h"

namespace modeltest {

namespace fs = std::filesystem;

inline std::string sourceFile(const std::string& relative) { return std::string(QOR_SOURCE_DIR) + "/" + relative; }

inline void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Local times of the tests are in UTC+8; 2026-03-02 00:00 local is this many seconds since 1970.
constexpr double kMarch2Local = 1772409600.0 - 8 * 3600;

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "CST-8", 1);
        tzset();
        char pattern[] = "/tmp/qor-model-XXXXXX";
        root = mkdtemp(pattern);
        home = root + "/home";
        bundle = root + "/bundle";
        fs::create_directories(home);
        fs::create_directories(bundle);
        model::setHomeDirectory(home);
        model::setBundlePath(bundle);
        clock = std::make_shared<sys::VirtualClock>(kMarch2Local + 10 * 3600);
        previous = sys::setClock(clock);
        ns::Environment::reset();
    }
    void TearDown() override {
        sys::setClock(previous);
        model::setHomeDirectory("");
        model::setBundlePath("");
        ns::Environment::reset();
        fs::remove_all(root);
    }
    // Copies a shipped resource into the test bundle.
    void ship(const std::string& source, const std::string& name) { fs::copy_file(sourceFile(source), bundle + "/" + name); }

    std::string root, home, bundle;
    std::shared_ptr<sys::VirtualClock> clock;
    std::shared_ptr<sys::Clock> previous;
};

}  // namespace modeltest
