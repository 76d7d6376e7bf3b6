/*
 * Loads a small test module through the library wrapper and checks which paths it accepts. The
 * allowed folder is process-wide state: the fixture points it at the module directory before each
 * test and puts the old value back afterwards. Paths are judged by where they lead, not by their
 * spelling.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/sys/Library.h"
#include "platform/sys/Process.h"

namespace {

namespace fs = std::filesystem;
using sys::Library;

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { sys::setLibraryFolder(QOR_TEST_MODULE_DIR); }
    void TearDown() override {
        sys::setLibraryFolder(saved);
        // The error code overload does not throw, and a link that was never created is not an
        // error.
        std::error_code ec;
        fs::remove(link, ec);
    }
    // Initialised when the fixture is constructed, before SetUp changes the folder, so it holds
    // the previous setting.
    std::string saved = sys::libraryFolder();
    std::string module = std::string(QOR_TEST_MODULE_DIR) + "/libtestmodule.so";
    std::string link = std::string(QOR_TEST_MODULE_DIR) + "/escape.so";
};

TEST_F(LibraryTest, LoadsFromTheLibraryFolderAndFindsItsEntry) {
    Library::Error error;
    auto lib = Library::open(module, &error);
    ASSERT_TRUE(lib) << static_cast<int>(error);
    EXPECT_EQ(error, Library::Error::None);
    using Notify = int (*)(void*, int, const char*, const char*);
    auto notify = reinterpret_cast<Notify>(lib->symbol("ClientNotify"));
    ASSERT_NE(notify, nullptr);
    // The module returns 41 plus its second argument, here 41 + 1.
    EXPECT_EQ(notify(nullptr, 1, "e", "d"), 42);
    EXPECT_EQ(lib->symbol("NoSuchEntry"), nullptr);

    Library moved = std::move(*lib);
    EXPECT_FALSE(lib->isOpen());
    // Closing twice is allowed, and a symbol lookup on a closed library gives null.
    moved.close();
    moved.close();
    EXPECT_EQ(moved.symbol("ClientNotify"), nullptr);
}

TEST_F(LibraryTest, RefusesEveryPathOutsideTheFolder) {
    const std::string dir = QOR_TEST_MODULE_DIR;
    fs::create_symlink("/usr/lib/x86_64-linux-gnu/libz.so.1", link);
    struct Case { std::string path; Library::Error error; };
    const Case cases[] = {
        {"libtestmodule.so", Library::Error::NotAbsolute},
        {"modules/libtestmodule.so", Library::Error::NotAbsolute},
        {"", Library::Error::NotAbsolute},
        {dir + "/../modules/../libtestmodule.so", Library::Error::NotFound},
        {dir + "/../CMakeFiles", Library::Error::OutsideFolder},
        {"/usr/lib/x86_64-linux-gnu/libz.so.1", Library::Error::OutsideFolder},
        {link, Library::Error::OutsideFolder},  // a link inside pointing out
        {dir + "/missing.so", Library::Error::NotFound},
        {dir, Library::Error::OutsideFolder},  // the folder itself is no library
    };
    for (const auto& c : cases) {
        Library::Error error = Library::Error::None;
        EXPECT_FALSE(Library::open(c.path, &error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // A sibling folder whose name starts with the allowed one is outside.
    sys::setLibraryFolder(dir.substr(0, dir.size() - 1));
    // For a folder such as /x/mods the setting is now /x/mod: a prefix of the module's path as
    // text, but not a parent folder of it.
    Library::Error error;
    EXPECT_FALSE(Library::open(module, &error));
    EXPECT_EQ(error, Library::Error::OutsideFolder);
}

TEST_F(LibraryTest, DefaultFolderIsBesideTheExecutable) {
    sys::setLibraryFolder("");
    EXPECT_EQ(sys::libraryFolder(), sys::executableFolder() + "/lib");
}

}  // namespace
