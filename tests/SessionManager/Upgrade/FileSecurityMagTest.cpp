// Secured resource packages: which package serves a path, the decrypt rules, whole-block
// deciphering, short buffers, paths that try to leave the root, and where the key comes from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SessionManager/Upgrade/CFileSecurityMag.h"
#include "tests/paths/qor_test_scratch.h"
#include "SessionManager/Upgrade/CFileSecurityMagSvc.h"
#include "SessionManager/Upgrade/DecryptRuleSet.h"
#include "crypto/CBlowfish.h"
#include "platform/sys/Settings.h"
#include "tests/SessionManager/Services/ServiceFakes.h"
#include "tests/peers/sandbox/SandboxUpgrade.h"

using namespace qor::mobile;
namespace fs = std::filesystem;
using qor::peers::BuildZip;

namespace {

const std::string kPackageKey = "package-test-key";

// Enciphers the whole 8-byte blocks, as the package producer does.
std::string Encipher(std::string bytes, const std::string& key = kPackageKey) {
    CBlowfish cipher(key.data(), key.size());
    cipher.Encrypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size() & ~size_t(7));
    return bytes;
}

std::string Manifest(const std::string& rule) { return "{\"Public\":{\"DecryptRule\":\"" + rule + "\"}}"; }

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class SecuredFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = qorTestScratch(std::string("secured_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        files.Init((root.string() + "/").c_str(), "conf,/secure", "html,pages", kPackageKey);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string Path(const std::string& relative) const { return root.string() + "/" + relative; }
    // The answer and the bytes of a read with a buffer of `size`.
    std::pair<int, std::string> Read(const std::string& path, int size = 4096) {
        std::string buffer(size_t(size), '\0');
        const int n = files.GetFile(path.c_str(), reinterpret_cast<unsigned char*>(buffer.data()), size);
        return {n, buffer.substr(0, size_t(std::clamp(n, 0, size)))};
    }

    fs::path root;
    CFileSecurityMag files;
};

TEST(DecryptRules, MatchByPrefixAndExtension) {
    const struct {
        const char* rules;
        const char* name;
        bool match;
    } cases[] = {
        {"*.xml", "a/b/c.xml", true},       {"*.xml", "c.XmL", true},          {"*.xml", "c.xmlx", false},
        {"*.xml", "xml", false},            {"conf/*", "conf/a.txt", true},    {"conf/*", "html/conf/a", false},
        {"*", "anything", true},            {"conf/*.dat", "conf/x.DAT", true}, {"conf/*.dat", "conf/x.txt", false},
        {"*.xml, *.js", "a.js", true},      {"", "a.xml", false},              {"*.xml,,", "a.txt", false},
        {"a*,b*,c*,d*,e*,f*,g*,h*,i*,j*,k*,l*,m*,n*,o*", "o.txt", true},
        {"a*,b*,c*,d*,e*,f*,g*,h*,i*,j*,k*,l*,m*,n*,o*,p*", "a.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(DecryptRuleSet(c.rules).Matches(c.name), c.match) << c.rules << " " << c.name;
}

TEST_F(SecuredFiles, InnermostPackageWinsAndLoadSettingNamesTheActiveOne) {
    Write(root / "html/html.zip", BuildZip({{"index.htm", "outer index"}, {"sub/page.htm", "outer page"}}));
    Write(root / "html/sub/sub.zip", BuildZip({{"page.htm", "inner page"}}));
    EXPECT_EQ(Read(Path("html/index.htm")).second, "outer index");
    EXPECT_EQ(Read(Path("html/sub/page.htm")).second, "inner page");
    // The innermost package that exists serves its folder, whether it holds the entry or not.
    EXPECT_EQ(Read(Path("html/sub/missing.htm")).first, -1);
    // Entry names are exact.
    EXPECT_EQ(Read(Path("html/INDEX.htm")).first, -1);

    Write(root / "html/html_v2.zip", BuildZip({{"index.htm", "second version"}}));
    Write(root / "html/loadsetting.json", "{\"CurUseName\":\"html_v2.zip\"}");
    EXPECT_EQ(Read(Path("html/index.htm")).second, "second version");
    // A name that leaves the folder is no package.
    Write(root / "outside.zip", BuildZip({{"index.htm", "outside"}}));
    Write(root / "html/loadsetting.json", "{\"CurUseName\":\"../outside.zip\"}");
    EXPECT_EQ(Read(Path("html/index.htm")).first, -1);
}

TEST_F(SecuredFiles, RulesDecipherWholeBlocksAndShortBuffersGetTheSize) {
    const std::string twenty = "0123456789abcdefWXYZ";
    Write(root / "pages/pages.zip", BuildZip({{"manifest.json", Manifest("*.xml")},
                                             {"a.xml", Encipher(twenty)},
                                             {"a.txt", Encipher(twenty)}}));
    EXPECT_EQ(Read(Path("pages/a.xml")), std::make_pair(20, twenty));
    EXPECT_EQ(Read(Path("pages/a.txt")), std::make_pair(20, Encipher(twenty)));
    // Too small a buffer: the full size, the stored bytes, nothing deciphered.
    EXPECT_EQ(Read(Path("pages/a.xml"), 10), std::make_pair(20, Encipher(twenty).substr(0, 10)));
    EXPECT_EQ(Read(Path("pages/a.xml"), 20).second, twenty);
}

TEST_F(SecuredFiles, SecuredFoldersReadFromDiskWithTheirManifest) {
    Write(root / "conf/manifest.json", Manifest("*.dat"));
    Write(root / "conf/a.dat", Encipher("secret settings!"));
    Write(root / "conf/b.txt", "plain");
    Write(root / "secure/x.dat", Encipher("no manifest here"));
    EXPECT_EQ(Read(Path("conf/a.dat")).second, "secret settings!");
    EXPECT_EQ(Read(Path("conf/b.txt")).second, "plain");
    EXPECT_EQ(Read(Path("secure/x.dat")).second, Encipher("no manifest here"));
    EXPECT_EQ(Read(Path("conf/missing.dat")).first, 0);
}

TEST_F(SecuredFiles, PathsNeverLeaveTheRoot) {
    Write(root / "html/html.zip", BuildZip({{"index.htm", "index"}}));
    Write(root / "other/file.txt", "not listed");
    EXPECT_EQ(Read(Path("html/x/../index.htm")).second, "index");
    EXPECT_EQ(Read(root.string() + "\\html\\.\\index.htm#anchor").second, "index");
    EXPECT_EQ(Read("file://" + Path("html/index.htm")).second, "index");
    EXPECT_EQ(Read(Path("other/file.txt")).first, -1);
    // ".." beyond the root stays at the root; the path is then in no list.
    EXPECT_EQ(Read(Path("conf/../../../etc/passwd")).first, -1);
    // A path that only starts like the root, or lies elsewhere, is not served.
    EXPECT_EQ(Read(root.string() + "x/html/index.htm").first, -1);
    EXPECT_EQ(Read("/etc/passwd").first, -1);
    // Too many segments to resolve: refused rather than read with its ".." in place.
    std::string deep = "conf";
    for (int i = 0; i < 16; ++i) deep += "/..";
    EXPECT_EQ(Read(Path(deep + "/etc/passwd")).first, -1);
    // A symbolic link inside a secured folder that points out of the root.
    fs::create_directories(root / "conf");
    fs::create_symlink("/etc/hostname", root / "conf/link.txt");
    EXPECT_EQ(Read(Path("conf/link.txt")).first, -1);
}

TEST(SecuredFilesService, KeyFileElseTheConfiguredKey) {
    const fs::path home = qorTestScratch("secured_service");
    fs::remove_all(home);
    Write(home / "conf/manifest.json", Manifest("*"));
    Write(home / "conf/a.bin", Encipher("12345678", "file key"));
    Write(home / "conf/b.bin", Encipher("abcdefgh", "setting key"));
    sys::Settings::shared().set(CFileSecurityMagSvc::kKeySetting, "setting key");
    for (bool withFile : {true, false}) {
        service_test::FakeAppCore core;
        core.tmp = home.string() + "/";
        std::string cfg = "{\"Public\":{\"FileSecurityList\":\"conf\"";
        if (withFile) {
            Write(home / "key.txt", "file key");
            cfg += ",\"PkgSignPubKeyName\":\"key.txt\"";
        }
        core.system = service_test::MemoryCfg((cfg + "}}").c_str());
        CFileSecurityMagSvc service(nullptr, &core);
        char buffer[16] = {};
        const std::string path = (home / (withFile ? "conf/a.bin" : "conf/b.bin")).string();
        EXPECT_EQ(service.GetValue("GetFile", path.c_str(), buffer, 16), 8);
        EXPECT_EQ(std::string(buffer, 8), withFile ? "12345678" : "abcdefgh");
    }
    sys::Settings::shared().set(CFileSecurityMagSvc::kKeySetting, "wolpy@quintessa@dahlia@mink@owl@");
    fs::remove_all(home);
}

}  // namespace
