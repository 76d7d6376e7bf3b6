// The launch's repairs of the home: the temporaries of killed writes and the shipped key files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Classes/Shell/HomeSetup.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "clib/DeviceId.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;

namespace {

class HomeSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the write in a child whose files may not grow past `limit` bytes, so the write dies
    // half-way as a killed process leaves it; true when the child was killed.
    template <typename Write>
    static bool killedHalfWay(Write write, rlim_t limit) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit small{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
            write();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    }

    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) out.push_back(entry.path().filename().string());
        return out;
    }

    const fs::path dir = qorTestScratch("home_setup");
};

// Every atomic write of the home leaves, when killed, a temporary the start-up cleaner knows:
// the engine's identifier files and the core's settings.
TEST_F(HomeSetupTest, KilledWritesLeaveTemporariesTheCleanerRemoves) {
    const std::string mid = (dir / "ids/.taapi-mid").string();
    ASSERT_TRUE(killedHalfWay(
        [&] {
            char id[64];
            clibGetDeviceId(mid.c_str(), FALSE, "", "", "taapi machine identifier", id, sizeof id, nullptr);
        },
        100));
    const std::string cfg = (dir / "caches/datacache.json").string();
    fs::create_directories(dir / "caches");
    ASSERT_TRUE(killedHalfWay(
        [&] {
            qor::mobile::CCfgJson settings(qor::mobile::CfgType_Json, cfg.c_str(), false, false);
            settings.SetString("Public", "Name", std::string(400, 'x').c_str(), -1, 1);
        },
        100));
    const std::vector<std::string> left = names(dir);
    ASSERT_EQ(left.size(), 2u);
    for (const std::string& name : left) EXPECT_TRUE(HomeSetup::isTemporaryName(name)) << name;
    EXPECT_EQ(HomeSetup::removeStaleTemporaries(dir.string()), 2);
    EXPECT_TRUE(names(dir).empty());
}

// A shipped key loads only when it reads as a key: its size alone passes damaged content.
TEST_F(HomeSetupTest, KeyFilesAreCheckedByLoadingTheKey) {
    std::ifstream in(fs::path(QOR_SOURCE_DIR) / "resources/home/cert/QOR.pfx", std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(key.size(), 260u);
    std::string evenModulus = key, zeroed = key, badBits = key;
    evenModulus[4 + 127] = char(evenModulus[4 + 127] & ~1);
    std::fill(zeroed.begin() + 4, zeroed.end(), '\0');
    badBits[1] = '\x7f';
    const struct {
        std::string bytes;
        bool loads;
        const char* what;
    } cases[] = {
        {key, true, "as shipped"},
        {std::string(260, '\x5a'), false, "noise of the right size"},
        {evenModulus, false, "modulus damaged"},
        {zeroed, false, "numbers zeroed"},
        {badBits, false, "bit count damaged"},
        {key.substr(0, 200), false, "cut short"},
        {std::string(2000, '\0'), false, "too large"},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "QOR.pfx";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(HomeSetup::loads(file.string(), HomeSetup::Check::KeyFile), c.loads) << c.what;
    }
}

}  // namespace
