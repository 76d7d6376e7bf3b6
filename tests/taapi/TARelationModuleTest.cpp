/*
 * Checks where the engine accepts a relation module from and what the module hears at shutdown.
 * The application's home is pointed at a temporary folder, the module is copied into the library
 * folder below it, and the engine is asked for it by several names. A second handle on the same
 * library then reads back the events it recorded.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "clib/Files.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace {

// The application's home in a temporary folder for one test.
class HomeScope {
public:
    explicit HomeScope(const std::string& home) {
        const char* old = getenv("QOR_HOME");
        had_ = old != nullptr;
        // The value is copied into a string, because the pointer from getenv may no longer be
        // valid after setenv. had_ keeps an unset variable apart from an empty one, so the
        // destructor can restore either.
        if (had_) old_ = old;
        setenv("QOR_HOME", home.c_str(), 1);
    }
    ~HomeScope() {
        if (had_) setenv("QOR_HOME", old_.c_str(), 1);
        else unsetenv("QOR_HOME");
    }

private:
    bool had_ = false;
    std::string old_;
};

TEST(TARelationModule, LoadsOnlyFromTheLibraryFolderAndHearsShutDownFirst) {
    taapi_test::TempDir dir;
    HomeScope home(dir.path());
    // The folder is derived from the home, so HomeScope has to be in place before this call.
    std::filesystem::create_directories(CTAEngine::RelationModuleFolder());
    std::filesystem::copy_file(TAAPI_RELATION_MODULE, CTAEngine::RelationModuleFolder() + "relation_module.so");

    qor::taapi::Engine* facade = CTAEngine::CreateInstance(nullptr, 0, dir.path().c_str(), "");
    CTAEngine* engine = facade->GetEngine();
    // A path leading out of the folder, an absolute path to a real module and a missing name are
    // all refused. Only the bare file name is accepted.
    EXPECT_FALSE(engine->LoadRelationModule("../relation_module.so"));
    EXPECT_FALSE(engine->LoadRelationModule(TAAPI_RELATION_MODULE));  // an absolute path
    EXPECT_FALSE(engine->LoadRelationModule("missing.so"));
    ASSERT_TRUE(engine->LoadRelationModule("relation_module.so"));

    HMODULE module = LoadLibrary((CTAEngine::RelationModuleFolder() + "relation_module.so").c_str());
    ASSERT_NE(module, nullptr);
    auto recorded = reinterpret_cast<const char* (*)()>(GetProcAddress(module, "RecordedEvents"));
    ASSERT_NE(recorded, nullptr);
    char message[128] = {};
    ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
    facade->ShutDown(1);
    // The exact comparison shows that startup recorded nothing and that ShutDown was heard before
    // ClearupEx ran.
    EXPECT_EQ(std::string(recorded()), "ShutDown");
    facade->ClearupEx();
    facade->Release();
    // The test's own handle is freed last, so the code behind recorded stays loaded while the
    // engine is taken down.
    FreeLibrary(module);
}

}  // namespace
