// The identifier files the core writes, against the home's one list of personal files: the launch
// narrows by that list what an older version left readable by others, so the list must name each
// file where the core really writes it.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "clib/Files.h"
#include "platform/sys/PersonalFiles.h"
#include "tests/tcapi/TcTestUtil.h"

namespace {

namespace fs = std::filesystem;

// The core starts as the program starts it, in either home the bridge may give it: the engine on
// the core's home (its work folder too, so the shared folder lies beneath it) and the TC model on
// the engine's home. Every file they write is then made readable by others, and each identifier
// among them must be one the launch finds.
TEST(TcIdentifierFiles, TheLaunchFindsEachWhereTheCoreWritesIt) {
    for (const char* coreHome : {"Library/Caches/home/", "Documents/home/"}) {
        taapi_test::TempDir person;
        const std::string core = person / coreHome;
        const std::string oldWork = clibGetWorkDir();
        qor::taapi::Engine* engine = CTAEngine::CreateInstance("<C><TAEngine/></C>", 18, core.c_str(), "");
        ASSERT_NE(engine, nullptr);
        auto* model = new CTcCliModel(core.c_str(), core.c_str(), nullptr, nullptr, 1, 14, 1);
        model->Release();
        engine->Release();
        clibSetWorkDir(oldWork.c_str());

        std::vector<std::string> identifiers;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(person.path())) {
            if (!e.is_regular_file()) continue;
            ::chmod(e.path().c_str(), 0644);
            const std::string name = e.path().filename().string();
            if (name.find(".taapi-") != std::string::npos || name.find(".tcapi-") != std::string::npos)
                identifiers.push_back(e.path().string());
        }
        // The engine's three, the TC machine's, and the device's and install's in the shared folder.
        ASSERT_EQ(identifiers.size(), 6u) << coreHome;
        const sys::personal::Found found = sys::personal::find(person.path().substr(0, person.path().size() - 1));
        for (const std::string& file : identifiers) {
            EXPECT_EQ(std::count(found.files.begin(), found.files.end(), file), 1) << file;
            EXPECT_TRUE(sys::personal::isPersonal(file)) << file;
        }
    }
}

}  // namespace
