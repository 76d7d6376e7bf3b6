/*
 * Drives the configuration objects over JSON, XML, INI and unsupported files, and checks each
 * result through the getters and, where a file matters, through its raw bytes. Each test works in
 * a scratch folder of its own and names its object's file there. Setters and structure calls end
 * in a flag: with 0 a JSON change stays in memory and leaves the object dirty, with 1 it goes to
 * the file at once. The argument before that flag is an index, with -1 where no element is picked.
 * The key for enciphered files is shared by all objects, so the fixture sets it before each test.
 */
#include <gtest/gtest.h>

#include "platform/sys/Settings.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "SessionManager/LocalCfg/CCfgJson.h"
#include "SessionManager/LocalCfg/CCfgXML.h"
#include "crypto/CBlowfish.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

// The ".dax" key of the file format (a setting of the application).
constexpr char kDaxKey[] = "wolpy@quintessa@dahlia@mink@owl@";

// Binary mode keeps line ends and enciphered bytes as they are on disk. A file that can't be
// opened reads as an empty string, not as an error.
std::string ReadCfgFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// test opens it. An existing file is replaced.
void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class LocalCfg : public ::testing::Test {
protected:
    // The folder carries the running test's name, so tests don't meet each other's files. It is
    // removed first because an aborted run may have left one behind.
    void SetUp() override {
        dir_ = qorTestScratch("cfg_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The key text is static and one test replaces it, so it must be set again here or later
        // tests would encipher with the wrong one.
        CLocalCfgBase::SetDaxKeyText(kDaxKey);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Returns a new string. A c_str() taken from it in a constructor call is valid only until that
    // statement ends.
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

// Records what each notification saw of the object at the moment it came.
struct RecordingCfgHook : CCfgHookBase {
    std::string log;
    void OnCfgValue(ILocalCfg* cfg, const char* path, const char* key, const char* value) override {
        char old[64];
        cfg->GetString(path, key, "<none>", old, sizeof old, -1, 0);
        log += std::string(key) + ":" + old + "->" + value + ";";
    }
    void OnCfgStruct(ILocalCfg*, const char*, const char* key) override { log += std::string("struct ") + key + ";"; }
    void OnCfgLoad(ILocalCfg*) override { log += "load;"; }
};

TEST_F(LocalCfg, JsonWriteOfANewSettingBuildsThePathAndRewritesTheFile) {
    CCfgJson cfg(CfgType_Json, Path("UserSetCfg.json").c_str(), false, false);
    RecordingCfgHook hook;
    cfg.AddHook(&hook);
    cfg.AddHook(&hook);  // registered once
    // The last argument 1 writes the file within this call, so the next line can read it without a
    // flush.
    cfg.SetString("Public/Net", "Host", "h1", -1, 1);
    EXPECT_EQ(ReadCfgFile(dir_ / "UserSetCfg.json"), "{\"Public\": {\"Net\": {\"Host\": \"h1\"}}}");
    cfg.SetString("Public/Net", "Host", "h2", -1, 0);
    // Two writes give two entries: a hook held twice would have logged each change twice. Building
    // the missing Public/Net path adds no "struct" entry either.
    EXPECT_EQ(hook.log, "Host:<none>->h1;Host:h1->h2;");  // hooks see the value before the change
    EXPECT_TRUE(cfg.IsDirty());
    EXPECT_NE(ReadCfgFile(dir_ / "UserSetCfg.json").find("h1"), std::string::npos);  // not flushed yet
    cfg.FlushCfg(1);
    EXPECT_NE(ReadCfgFile(dir_ / "UserSetCfg.json").find("h2"), std::string::npos);
    EXPECT_FALSE(cfg.IsDirty());
    // The hook is declared after cfg and so is destroyed before it. Taking it out here leaves cfg
    // without a pointer to a dead object.
    cfg.RemoveHook(&hook);
    EXPECT_STREQ(cfg.GetFileTitle(), "UserSetCfg");
}

// Three different starts must end in the same state: no file, a file of no bytes, and a file whose
// JSON value is null.
TEST_F(LocalCfg, JsonMissingEmptyAndNullFilesLoadAsEmptyObjects) {
    WriteFile(dir_ / "empty.json", "");
    WriteFile(dir_ / "null.json", "null");
    for (const char* name : {"missing.json", "empty.json", "null.json"}) {
        CCfgJson cfg(CfgType_Json, Path(name).c_str(), false, false);
        EXPECT_EQ(cfg.ToText(), "{}") << name;
        cfg.SetInt("", "n", 1, -1, 1);
        // An empty section name is not the root: it becomes a member whose name is "", which then
        // holds "n".
        EXPECT_EQ(ReadCfgFile(dir_ / name), "{\"\": {\"n\": 1}}") << name;
    }
}

TEST_F(LocalCfg, JsonReadsFollowTheirDefaultsAndNullRules) {
    // One member for each rule below: a plain text, a null, a text that only starts with digits, a
    // null where a section is expected, and an array within an array.
    WriteFile(dir_ / "d.json", "{\"S\":{\"str\":\"x\",\"nul\":null,\"num\":\"12abc\",\"inner\":null},\"arr\":[[5,6]]}");
    CCfgJson cfg(CfgType_Json, Path("d.json").c_str(), false, false);
    char buf[32];
    EXPECT_STREQ(cfg.GetString("S", "missing", buf, sizeof buf, -1, 0), "");
    EXPECT_STREQ(cfg.GetString("S", "missing", "dflt", buf, sizeof buf, -1, 0), "dflt");
    // A null member counts as missing: the overload with a default returns the default, the one
    // without returns an empty text.
    EXPECT_STREQ(cfg.GetString("S", "nul", "dflt", buf, sizeof buf, -1, 0), "dflt");
    EXPECT_STREQ(cfg.GetString("S", "nul", buf, sizeof buf, -1, 0), "");
    EXPECT_STREQ(cfg.GetString("S", "str", buf, sizeof buf, -1, 0), "x");
    // The number is taken from the leading digits, so "12abc" gives 12.
    EXPECT_EQ(cfg.GetInt("S", "num", -1, 0), 12);
    EXPECT_EQ(cfg.GetInt("Nope", "num", -1, 0), 0);
    EXPECT_EQ(cfg.GetInt("Nope", "num", 7, -1, 0), 7);
    // With five arguments the -1 is the default and the following 0 is the index. Index 0 picks
    // [5,6] from the section, and key "1" picks the 6.
    EXPECT_EQ(cfg.GetInt("arr", "1", -1, 0, 0), 6);  // element 0 of the section, then its element "1"
    // Reading through a null member turns it into an empty object.
    cfg.GetString("S/inner/deeper", "x", buf, sizeof buf, -1, 0);
    // Only the null itself is replaced. The missing "deeper" below it is not created by the read.
    EXPECT_NE(cfg.ToText().find("\"inner\": {}"), std::string::npos);
    // More than ten fields address the root.
    EXPECT_STREQ(cfg.GetString("a/b/c/d/e/f/g/h/i/j/k", "arr", buf, sizeof buf, -1, 0), "[[5,6]]");
}

TEST_F(LocalCfg, JsonStructureOperations) {
    CCfgJson cfg(CfgType_MemCache, Path("memcache.json").c_str(), false, false);
    // The result is the place of the new array inside "list": 0 for the first and 1 for the one
    // appended below.
    EXPECT_EQ(cfg.AddArray("", "list", 0), 0);
    EXPECT_NE(cfg.ToText().find("\"list\": [[]]"), std::string::npos);
    // "/list" is the member "" and in it "list", which now is an array: a new array is appended.
    EXPECT_EQ(cfg.AddArray("/list", "ignored", 0), 1);
    EXPECT_EQ(cfg.ToText(), "{\"\": {\"list\": [[],[]]}}");
    EXPECT_EQ(cfg.AddObject("", "obj", 0), 2);
    cfg.SetFloat("", "f", 1.5f, -1, 0);
    EXPECT_NE(cfg.ToText().find("\"f\": 1.500000"), std::string::npos);
    // Delete keeps the key and puts an empty object in place of its value, so code that counts
    // members still sees "f".
    cfg.Delete("", "f", -1, 0);
    EXPECT_NE(cfg.ToText().find("\"f\": {}"), std::string::npos);
    // A memory-only object never touches its file except through LoadFromText.
    cfg.FlushCfg(1);
    EXPECT_FALSE(fs::exists(dir_ / "memcache.json"));
    EXPECT_EQ(cfg.LoadFromText("{\"a\":[1]}"), 0);
    EXPECT_EQ(ReadCfgFile(dir_ / "memcache.json"), "{\"a\": [1]}");
    EXPECT_EQ(cfg.LoadFromText("{bad"), 22);  // a text that does not parse changes nothing
    char buf[32];
    // The result is the length of the text, 10 characters for {"a": [1]}. That it is still this
    // text also shows that the failed load above changed nothing.
    EXPECT_EQ(cfg.SaveToBuffer(buf, sizeof buf), 10);
    EXPECT_EQ(std::string(buf, 10), "{\"a\": [1]}");
}

// A whole-text edit is one step: a write another thread starts meanwhile lands after it, not
// under it; an edit that declines or whose text does not load changes nothing.
TEST_F(LocalCfg, JsonTextEditsLoseNoWriteMadeMeanwhile) {
    CCfgJson cfg(CfgType_Json, Path("datacache.json").c_str(), false, false);
    cfg.SetString("A", "x", "1", -1, 0);
    // Declared outside the callback so that it can be joined after EditText returns. Joining
    // inside would wait for a write that itself waits for the edit to end.
    std::thread writer;
    EXPECT_EQ(cfg.EditText(
                  [&](std::string& text) {
                      writer = std::thread([&] { cfg.SetString("A", "y", "2", -1, 0); });
                      // The new text has no "y". Had the other thread's write landed before this
                      // text was loaded, it would be lost and the check for "2" would fail.
                      text = "{\"A\":{\"x\":\"3\"},\"B\":{\"z\":\"4\"}}";
                      return true;
                  },
                  1),
              0);
    writer.join();
    char value[16];
    EXPECT_STREQ(cfg.GetString("A", "x", "", value, sizeof value, -1, 0), "3");
    EXPECT_STREQ(cfg.GetString("A", "y", "", value, sizeof value, -1, 0), "2");
    // Looks only for "z", which the edit flushed. The other thread wrote "y" without a flush, so
    // the file need not hold it.
    EXPECT_NE(ReadCfgFile(Path("datacache.json")).find("\"z\""), std::string::npos);

    const std::string before = cfg.ToText();
    // The callback empties the text and then returns false. The result 1 means declined, and the
    // emptied text must be dropped; 22 on the next line means the text was accepted but did not
    // parse.
    EXPECT_EQ(cfg.EditText([](std::string& text) { return text.clear(), false; }, 1), 1);
    EXPECT_EQ(cfg.EditText([](std::string& text) { return text = "{\"A\":", true; }, 1), 22);
    EXPECT_EQ(cfg.ToText(), before);
}

TEST_F(LocalCfg, EncipheredFilesArePaddedAndRoundTrip) {
    for (auto [text, size] : {std::pair<std::string, size_t>{"{\"\":1}", 8}, {"{\"a\":1}", 16}}) {
        fs::path dax = dir_ / "state.dax";
        // Without this the second round would start from the file that the first one left.
        fs::remove(dax);
        {
            CCfgJson cfg(CfgType_Json, dax.c_str(), true, false);
            JsonVariantPtr parsed = JsonVariantParse(text.c_str(), 936, 936);
            std::string compact = JsonVariantToText(parsed);
            ASSERT_EQ(cfg.LoadFromText(text.c_str()), 0);
            std::string bytes = ReadCfgFile(dax);
            // Blowfish works on blocks of 8 bytes, and the formula adds at least 3 bytes of
            // padding. The 8 characters of {"a": 1} give (8 + 10) / 8 = 2 blocks, so 16 bytes.
            EXPECT_EQ(bytes.size(), ((compact.size() + 10) / 8) * 8) << compact;
            CBlowfish cipher(kDaxKey, std::strlen(kDaxKey));
            ASSERT_TRUE(cipher.Decrypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
            // Building the string from c_str() stops at the first zero byte, which cuts off the
            // padding. The comparison therefore also requires a zero right after the text.
            EXPECT_EQ(std::string(bytes.c_str()), compact);
        }
        // A second object has to decipher the file from disk, so nothing kept in memory by the
        // first can hide a bad write.
        CCfgJson again(CfgType_Json, dax.c_str(), true, false);
        EXPECT_EQ(again.ToText(), JsonVariantToText(JsonVariantPtr(JsonVariantParse(text.c_str(), 936, 936))));
    }
    // The sizes of the format: 5 bytes of text take 8, 6 take 16.
    EXPECT_EQ((5 + 10) / 8 * 8, 8);
    EXPECT_EQ((6 + 10) / 8 * 8, 16);
}

TEST_F(LocalCfg, EncipheredFilesUseTheShippedKeySettingByDefault) {
    CLocalCfgBase::SetDaxKeyText("");
    // Ties the setting to kDaxKey first. Only then does deciphering with kDaxKey below show that
    // the object used the setting.
    ASSERT_EQ(sys::Settings::shared().text(CLocalCfgBase::kDaxKeySetting, ""), kDaxKey);
    const fs::path dax = dir_ / "default.dax";
    {
        CCfgJson cfg(CfgType_Json, dax.c_str(), true, false);
        ASSERT_EQ(cfg.LoadFromText("{\"a\":1}"), 0);
    }
    std::string bytes = ReadCfgFile(dax);
    CBlowfish cipher(kDaxKey, std::strlen(kDaxKey));
    ASSERT_TRUE(cipher.Decrypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(std::string(bytes.c_str()), "{\"a\": 1}");
}

TEST_F(LocalCfg, FailedWriteKeepsTheDirtyFlagAndTheOldFile) {  // D81
    fs::path sub = dir_ / "sub";
    fs::create_directories(sub);
    WriteFile(sub / "c.json", "{\"k\":\"old\"}");
    CCfgJson cfg(CfgType_Json, (sub / "c.json").c_str(), false, false);
    // The object has loaded its file by now, so only the write that follows meets the missing
    // folder.
    fs::rename(sub, dir_ / "moved");  // the folder is gone: no temporary file can be made
    // The section "/" addresses the root itself, unlike "", so "k" is changed beside the old value
    // and not inside a member named "".
    cfg.SetString("/", "k", "new", -1, 1);
    EXPECT_TRUE(cfg.IsDirty());
    fs::rename(dir_ / "moved", sub);
    // The text still lacks the space that the writer puts after a colon, so the file was not even
    // rewritten with its old value.
    EXPECT_EQ(ReadCfgFile(sub / "c.json"), "{\"k\":\"old\"}");
    // The dirty flag kept by the failed write is what makes this flush try again, now with the
    // folder back.
    cfg.FlushCfg(1);
    EXPECT_FALSE(cfg.IsDirty());
    EXPECT_EQ(ReadCfgFile(sub / "c.json"), "{\"k\": \"new\"}");
    for (const auto& e : fs::directory_iterator(sub)) EXPECT_EQ(e.path().filename(), "c.json");  // no temporaries left
}

TEST_F(LocalCfg, UnparsedFileIsNeverOverwritten) {  // D81
    WriteFile(dir_ / "bad.json", "{\"k\": oops");
    {
        // The inner block ends the object's life before the file is read, so a write made by its
        // destructor would be noticed too.
        CCfgJson cfg(CfgType_Json, Path("bad.json").c_str(), false, false);
        cfg.SetString("", "k", "v", -1, 1);
        cfg.FlushCfg(1);
    }
    EXPECT_EQ(ReadCfgFile(dir_ / "bad.json"), "{\"k\": oops");
}

TEST_F(LocalCfg, XmlAddressingAndOperations) {
    CCfgXML cfg(CfgType_XML, Path("taapi.xml").c_str(), false, false);
    cfg.SetString("A/B", "k", "v", -1, 0);
    // Index 2 asks for the third Row. The two before it don't exist yet and are created empty, as
    // the file text below shows.
    cfg.SetString("Rows/Row", "n", "third", 2, 0);
    EXPECT_EQ(cfg.AddObject("Objs", "o", 0), 0);
    EXPECT_EQ(cfg.AddObject("Objs", "o", 0), 1);
    cfg.SetString("Objs/o", "x", "1", 0, 0);
    cfg.Delete("Objs", "o", 0, 0);
    // Still 2 after the delete: the element stays in place, so the indexes of its later siblings
    // don't shift.
    EXPECT_EQ(cfg.GetCount("Objs", "o", 0), 2);
    // Leading, doubled and trailing slashes are skipped, so this is the same place as
    // "Lead/Slash". In JSON a leading slash counts as an empty name.
    cfg.SetString("//Lead//Slash/", "e", "", -1, 0);
    char buf[16];
    // An attribute that exists but is empty is returned as empty. The default is only for one that
    // is absent.
    EXPECT_STREQ(cfg.GetString("Lead/Slash", "e", "dflt", buf, sizeof buf, -1, 0), "");
    EXPECT_STREQ(cfg.GetString("Lead/Slash", "none", "dflt", buf, sizeof buf, -1, 0), "dflt");
    cfg.SetString("A/B", "nul", "null", -1, 0);
    // The text "null" reads as empty, yet it is stored unchanged, as nul="null" in the file below
    // shows.
    EXPECT_STREQ(cfg.GetString("A/B", "nul", buf, sizeof buf, -1, 0), "");
    cfg.SetInt("A/B", "i", 42, -1, 0);
    // Element and attribute names are matched without regard to case.
    EXPECT_EQ(cfg.GetInt("a/b", "I", -1, 0), 42);
    cfg.SetFloat("A/B", "f", 2.5f, -1, 0);
    EXPECT_FLOAT_EQ(cfg.GetFloat("A/B", "f", -1, 0), 2.5f);
    std::string longPath = "P123456789/Q123456789/R123456789/S123456789/T123456789";  // D82: no 45-char cut
    // The path has 54 characters, five names of 10 and four slashes. This is also the first call
    // here with a flush, so it writes out all the changes made above.
    cfg.SetString(longPath.c_str(), "deep", "yes", -1, 1);
    EXPECT_STREQ(cfg.GetString(longPath.c_str(), "deep", buf, sizeof buf, -1, 0), "yes");
    std::string file = ReadCfgFile(dir_ / "taapi.xml");
    EXPECT_NE(file.find("<?xml version=\"1.0\" encoding=\"GB2312\"?>"), std::string::npos);
    // Attributes come in the order in which they were first written, and an element without
    // children closes itself.
    EXPECT_NE(file.find("\t<A>\r\n\t\t<B k=\"v\" nul=\"null\" i=\"42\" f=\"2.500000\"/>\r\n\t</A>\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\t<Rows>\r\n\t\t<Row/>\r\n\t\t<Row/>\r\n\t\t<Row n=\"third\"/>\r\n\t</Rows>"), std::string::npos) << file;
    EXPECT_NE(file.find("<T123456789 deep=\"yes\"/>"), std::string::npos);
}

TEST_F(LocalCfg, XmlSaveToBufferIsUtf8WhileTheFileIsGbk) {
    CCfgXML cfg(CfgType_XML, Path("x.xml").c_str(), false, false);
    cfg.SetString("S", "name", "\xD6\xD0", -1, 1);
    // A null buffer only asks for the size needed. The second call fills the buffer and returns
    // the true length, to which the string is then cut.
    int needed = cfg.SaveToBuffer(nullptr, 0);
    std::string out(size_t(needed), '\0');
    int len = cfg.SaveToBuffer(out.data(), needed);
    out.resize(size_t(len));
    EXPECT_NE(out.find("encoding=\"UTF-8\""), std::string::npos);
    EXPECT_NE(out.find("name=\"\xE4\xB8\xAD\""), std::string::npos);
    EXPECT_NE(ReadCfgFile(dir_ / "x.xml").find("name=\"\xD6\xD0\""), std::string::npos);
    // The bridge replaces the whole configuration through text.
    CCfgXML other(CfgType_XML, Path("y.xml").c_str(), false, false);
    ASSERT_EQ(other.LoadFromText(out.c_str()), 0);
    char buf[8];
    // The getter gives the two-byte form again although the text was loaded as UTF-8, so callers
    // see one encoding whatever the source.
    EXPECT_STREQ(other.GetString("S", "name", buf, sizeof buf, -1, 0), "\xD6\xD0");
    EXPECT_EQ(other.LoadFromText("<broken"), 22);  // and the loaded configuration stays
    EXPECT_STREQ(other.GetString("S", "name", buf, sizeof buf, -1, 0), "\xD6\xD0");
}

TEST_F(LocalCfg, IniObjectsGoThroughTheProfileFunctions) {
    WriteFile(dir_ / "qscfg.ini", "[Public]\nQSID=12\n");
    CCfgINI cfg(CfgType_INI, Path("qscfg.ini").c_str(), false, false);
    EXPECT_EQ(cfg.GetInt("Public", "QSID", -1, 0), 12);
    cfg.SetString("Public", "Name", "n", -1, 0);
    char buf[16];
    EXPECT_STREQ(cfg.GetString("Public", "Name", buf, sizeof buf, -1, 0), "n");
    EXPECT_FLOAT_EQ(cfg.GetFloat("Public", "Missing", -1, 0), 0.0f);
    EXPECT_FLOAT_EQ(cfg.GetFloat("Public", "Missing", 2.5f, -1, 0), 2.5f);
    std::string before = ReadCfgFile(dir_ / "qscfg.ini");
    // Delete does nothing for this type, even with the flush flag set, and the count below is 0
    // although the key exists.
    cfg.Delete("Public", "Name", -1, 1);
    EXPECT_EQ(ReadCfgFile(dir_ / "qscfg.ini"), before);
    EXPECT_EQ(cfg.GetCount("Public", "Name", 0), 0);
    // Here the result is 1 although the new text takes effect, so the 0 that JSON and XML return
    // for success can't be expected of this type.
    EXPECT_EQ(cfg.LoadFromText("[Public]\nQSID=99\n"), 1);
    EXPECT_EQ(cfg.GetInt("Public", "QSID", -1, 0), 99);
}

// Reads leave the caller's buffer as it was, and GetInt returns 0 and not the default passed to
// it. Callers must therefore fill their buffer beforehand.
TEST_F(LocalCfg, OtherObjectsAllowNoAccess) {
    CCfgOther cfg(CfgType_Other, Path("other.bin").c_str(), false, false);
    char buf[8] = "keep";
    cfg.SetString("S", "k", "v", -1, 1);
    EXPECT_STREQ(cfg.GetString("S", "k", buf, sizeof buf, -1, 0), "keep");
    EXPECT_EQ(cfg.GetInt("S", "k", 5, -1, 0), 0);
    EXPECT_FALSE(fs::exists(dir_ / "other.bin"));
}

}  // namespace
