/*
 * Exercises settings loaded from JSON and the string type that holds secrets. A load lays the user
 * file over the defaults, after which values are looked up by dotted paths such as "Hosts.push".
 * The fixture's tests use real files in a folder named for the process; the others need none.
 * Environment variables and the bundle folder belong to the whole process, so the tests that
 * change them put them back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/sys/SecretString.h"
#include "platform/sys/Settings.h"

namespace {

namespace fs = std::filesystem;

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qor-settings-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the path is returned. Writing a name again replaces the file.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    fs::path dir_;
};

TEST_F(SettingsFiles, UserFileOverlaysDefaultsKeyByKey) {
    const auto defaults = write("defaults.json",
        R"({"Hosts":{"info":"http://127.0.0.1:27180/","push":"a"},"Tokens":{"k":"s3cret"},"rsa_min_bits":0,"echo":false})");
    const auto user = write("user.json", R"({"Hosts":{"push":"b"},"rsa_min_bits":1024})");
    sys::Settings s;
    std::string error;
    ASSERT_TRUE(s.load(defaults, user, &error)) << error;
    // The user file has a "Hosts" of its own, yet this key survives: objects are merged, not
    // replaced whole.
    EXPECT_EQ(s.text("Hosts.info", ""), "http://127.0.0.1:27180/");
    EXPECT_EQ(s.text("Hosts.push", ""), "b");
    EXPECT_EQ(s.integer("rsa_min_bits"), 1024);
    EXPECT_EQ(s.flag("echo"), false);
    EXPECT_TRUE(s.secret("Tokens.k").equals("s3cret"));
    // Without a fallback, a missing text can be told from an empty one; a missing secret simply
    // comes back empty.
    EXPECT_FALSE(s.text("Hosts.missing").has_value());
    EXPECT_FALSE(s.text("Hosts").has_value());  // an object is not a text
    EXPECT_TRUE(s.secret("Nowhere.at.all").empty());
}

TEST_F(SettingsFiles, MissingUserFileIsFineButDamagedFilesAreReportedAndLeftOut) {
    const auto defaults = write("defaults.json", R"({"a":"1"})");
    sys::Settings s;
    EXPECT_TRUE(s.load(defaults, (dir_ / "absent.json").string()));
    EXPECT_EQ(s.text("a", ""), "1");

    const auto damaged = write("user.json", R"({"a": "2", )");
    std::string error;
    // The damaged file gives "a" a new value before it breaks off, and even that must not get
    // through.
    EXPECT_FALSE(s.load(defaults, damaged, &error));
    EXPECT_NE(error.find("user.json"), std::string::npos);
    EXPECT_EQ(s.text("a", ""), "1");  // the defaults still stand

    // A failed load alone does not say which file was at fault; this path does, and the next good
    // load clears it.
    EXPECT_TRUE(s.unreadDefaultsFile().empty());   // a damaged user file is not a missing default
    EXPECT_FALSE(s.load((dir_ / "none.json").string(), "", &error));
    EXPECT_EQ(s.unreadDefaultsFile(), (dir_ / "none.json").string());
    // This is valid JSON, but its top level is not an object, so it counts as unread defaults.
    const std::string array = write("array.json", "[1,2]");
    EXPECT_FALSE(s.load(array, "", &error));
    EXPECT_EQ(s.unreadDefaultsFile(), array);
    EXPECT_TRUE(s.load(defaults, ""));
    EXPECT_TRUE(s.unreadDefaultsFile().empty());
}

// A build outside its source tree has no "resources" folder above its program: the defaults are
// the copy in the bundle it runs with, and the source tree's only where no bundle holds one.
TEST_F(SettingsFiles, DefaultsComeFromTheBundleTheProgramNamed) {
    const char* env = std::getenv("QOR_SETTINGS_DEFAULTS");
    // The value is copied before the variable is unset, since the pointer from getenv may not stay
    // valid. Later the pointer serves only to tell whether there was a value.
    const std::string saved = env ? env : "";
    unsetenv("QOR_SETTINGS_DEFAULTS");
    const std::string fromTree = sys::Settings::defaultsPath();
    const std::string bundled = write("settings.json", R"({"Hosts":{"reachabilityHost1":"bundled"}})");
    sys::Settings::useBundle(dir_.string());
    EXPECT_EQ(sys::Settings::defaultsPath(), bundled);
    sys::Settings s;
    EXPECT_TRUE(s.loadDefault());
    EXPECT_EQ(s.text("Hosts.reachabilityHost1", ""), "bundled");
    // This folder is never created, so it holds no settings.json and the path noted before any
    // bundle was named must return.
    sys::Settings::useBundle((dir_ / "empty").string());
    EXPECT_EQ(sys::Settings::defaultsPath(), fromTree);
    sys::Settings::useBundle("");
    if (env) setenv("QOR_SETTINGS_DEFAULTS", saved.c_str(), 1);
}

TEST(Settings, SetCreatesThePath) {
    sys::Settings s;
    s.set("Device.system_version", "9.3");
    EXPECT_EQ(s.text("Device.system_version", ""), "9.3");
}

TEST(Settings, HomeFolderFollowsQorHome) {
    const char* old = std::getenv("QOR_HOME");
    const std::string saved = old ? old : "";
    setenv("QOR_HOME", "/x/home//", 1);
    EXPECT_EQ(sys::homeFolder(), "/x/home");
    // A variable that was not set is removed again rather than left empty, which is a different
    // state.
    if (old) setenv("QOR_HOME", saved.c_str(), 1); else unsetenv("QOR_HOME");
}

TEST(SecretString, HoldsComparesAndClears) {
    // The plain literal is measured up to its first NUL, giving 4 bytes; the explicit length gives
    // b all 4 + 1 + 4 = 9.
    sys::SecretString a("pass\0word"), b(std::string_view("pass\0word", 9));
    EXPECT_EQ(b.size(), 9u);
    EXPECT_EQ(b.reveal(), std::string_view("pass\0word", 9));
    EXPECT_FALSE(a.equals(b));  // a stopped at the NUL
    EXPECT_TRUE(a.equals("pass"));
    sys::SecretString c = b;
    EXPECT_TRUE(c.equals(b));
    sys::SecretString d = std::move(c);
    // A move must empty its source, so the secret does not stay in two places.
    EXPECT_TRUE(c.empty());
    EXPECT_TRUE(d.equals(b));
    // The argument points into d's own buffer, so assign must not wipe or release those bytes
    // before it has taken them.
    d.assign(d.reveal().substr(0, 4));  // from its own bytes
    EXPECT_TRUE(d.equals("pass"));
    d.clear();
    EXPECT_TRUE(d.empty());
    EXPECT_EQ(d.reveal(), "");
}

TEST(SecretString, WipeZeroesThePlainCopy) {
    std::string plain = "a fairly long password that does not fit small-string storage";
    // Pointer and length are noted first because wipe leaves the string empty; the loop then looks
    // at the old bytes themselves.
    const char* bytes = plain.data();
    const size_t n = plain.size();
    sys::wipe(plain);
    EXPECT_TRUE(plain.empty());
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(bytes[i], '\0') << i;
}

}  // namespace
