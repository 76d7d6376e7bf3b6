// JSON, XML, zip, base64 and MD5.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Array.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/foundation/XMLEventParser.h"
#include "platform/foundation/ZipArchive.h"
#include "platform/testkit/PlatformFixture.h"

namespace ns {
namespace {

TEST(JSONTest, ParsesInDocumentOrderAndKeepsBooleansApart) {
  auto v = JSON::parse(R"({"z":1,"a":true,"m":[1.5,null,"中/文"],"big":18446744073709551615,"neg":-2})");
  ASSERT_TRUE(v && v->isDictionary());
  auto d = v->dictionary();
  std::vector<std::string> keys;
  for (const auto& k : d->allKeys()) keys.push_back(k.stringValue());
  // The keys are deliberately not in alphabetical order, so a sorted or hashed container would
  // show up here.
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "big", "neg"}));
  EXPECT_TRUE(d->objectForKey("a").number()->isBool());
  EXPECT_FALSE(d->objectForKey("z").number()->isBool());
  auto m = d->objectForKey("m").array();
  EXPECT_EQ(m->objectAtIndex(0).doubleValue(), 1.5);
  EXPECT_TRUE(m->objectAtIndex(1).isNull());
  // The value is above the largest signed 64-bit integer, so it has to be kept as unsigned.
  EXPECT_EQ(d->objectForKey("big").unsignedLongLongValue(), UINT64_MAX);
  EXPECT_EQ(d->objectForKey("neg").intValue(), -2);
  // The input has no spaces, so writing must give back the same text byte for byte. Neither the
  // slash nor the Chinese characters may be escaped.
  EXPECT_EQ(JSON::write(*v), R"({"z":1,"a":true,"m":[1.5,null,"中/文"],"big":18446744073709551615,"neg":-2})");
}

TEST(JSONTest, WriterRefusesWhatJsonCannotHold) {
  EXPECT_EQ(JSON::write(Value(Dictionary::make({{"Error", "登录失败"}}))), R"({"Error":"登录失败"})");
  // A float prints in its own shortest form; widened to double first, 0.1f would come out as
  // 0.10000000149011612. The int8_t must print as a number and not as a character.
  EXPECT_EQ(JSON::write(Value(Array::make({Value(true), Value(0.1f), Value(int8_t{5})}))), "[true,0.1,5]");
  EXPECT_FALSE(JSON::write(Value(Array::make({Value(Date(0))}))));
  EXPECT_FALSE(JSON::write(Value(Array::make({Value(Data::make())}))));
  // JSON object keys are strings, and an integer key is refused instead of being turned into "1".
  EXPECT_FALSE(JSON::write(Value(Dictionary::make({{1, "x"}}))));
  // Nil is not the same as the null object, which does have a JSON form.
  EXPECT_FALSE(JSON::write(Value()));
  auto pretty = JSON::write(Value(Dictionary::make({{"a", Value(Array::make({1, 2}))}})), JSON::Style::Pretty);
  ASSERT_TRUE(pretty);
  // The layout itself is not compared; reading it back shows that the added white space leaves the
  // content alone.
  EXPECT_EQ(JSON::parse(*pretty)->dictionary()->objectForKey("a").array()->count(), 2u);
}

TEST(JSONTest, DamagedInputIsRefused) {
  // The lone \xC3 starts a two-byte UTF-8 character that does not follow, and the last case has
  // text after a complete value.
  for (std::string_view bad : {"", "{", "[1,]", "{\"a\":}", "\"\xC3\"", "nul", "[1] x"}) EXPECT_FALSE(JSON::parse(bad)) << bad;
  // The brackets balance, so depth alone is the reason for refusal. The next line shows that 100
  // levels still pass.
  EXPECT_FALSE(JSON::parse(std::string(100000, '[') + std::string(100000, ']')));
  EXPECT_TRUE(JSON::parse(std::string(100, '[') + std::string(100, ']')));
}

const char* kColors = R"(<?xml version="1.0" encoding="UTF-8"?>
<colors>
  <Nodes name="dark"><Node name="bg" value="#000000"/><Node name="fg">白</Node></Nodes>
  <Nodes name="light"><Node name="bg" value="#FFFFFF"/></Nodes>
</colors>)";

TEST(XMLTest, XPathWithNodeContextAndAttributes) {
  auto doc = XMLDocument::parse(kColors);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->root().name(), "colors");
  auto sets = doc->nodesForXPath("//colors/Nodes");
  ASSERT_EQ(sets.size(), 2u);
  // The path is relative to the first set, so it finds that set's two nodes and not the three in
  // the document.
  auto nodes = sets[0].nodesForXPath("./Node");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].nodesForXPath("./@name")[0].stringValue(), "bg");
  EXPECT_EQ(nodes[0].attribute("value"), "#000000");
  EXPECT_FALSE(nodes[0].attribute("missing"));
  EXPECT_EQ(nodes[1].stringValue(), "白");
  EXPECT_EQ(sets[1].children().size(), 1u);
  // Both expressions are malformed XPath. They give an empty list, just as a valid path without
  // matches does.
  EXPECT_TRUE(doc->nodesForXPath("////Cluster").empty());
  EXPECT_TRUE(doc->nodesForXPath("(((").empty());
}

TEST(XMLTest, DeclaredChineseEncodingsAndHostileDocuments) {
  std::string gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><r><t>\xD6\xD0\xCE\xC4</t></r>";
  auto doc = XMLDocument::parse(gbk);
  ASSERT_TRUE(doc);
  // The four GBK bytes are two characters; text comes out as UTF-8 whatever encoding the document
  // declares.
  EXPECT_EQ(doc->nodesForXPath("/r/t")[0].stringValue(), "中文");
  EXPECT_FALSE(XMLDocument::parse("<r><unclosed></r>"));
  EXPECT_FALSE(XMLDocument::parse(""));
  // External entities are not loaded and not substituted.
  auto xxe = XMLDocument::parse(
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>");
  // Refusing the document is as good as reading it without the entity, so the content is checked
  // only if there is a document.
  if (xxe) {
    EXPECT_EQ(xxe->root().stringValue().find("root:"), std::string::npos);
  }
  EXPECT_FALSE(XMLDocument::parse(std::string(XMLDocument::kMaxBytes + 1, ' ')));
}

TEST(XMLTest, DamagedDocumentsPrintNothing) {
  const std::string damaged[] = {
      "<?xml version=\"1.0\" encoding=\"GBK\"?><r>\xFF\xFF\xFF</r>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xC3\x28</r>",
      "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><r/>",
      "<r><unclosed></r>",
  };
  for (const auto& text : damaged) {
    // Everything that might complain runs between here and the release of the capture: the
    // document parser, a malformed XPath and the event parser. Whether parsing succeeds is left
    // open; the single demand is that nothing reaches stderr.
    testing::internal::CaptureStderr();
    auto doc = XMLDocument::parse(text);
    if (doc) doc->root().nodesForXPath("][");
    XMLEventParser(text).parse();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << text;
  }
}

TEST(XMLTest, EventParserStopsAtDamageAfterDeliveredEvents) {
  std::vector<std::string> events;
  // The text breaks off inside the second info element, after the first has been delivered whole.
  XMLEventParser p("<infos><info a=\"1\">one</info><info>tw");
  p.startElement = [&](const std::string& n, const XMLEventParser::Attributes& a) {
    events.push_back("<" + n + (a.count("a") ? " a=" + a.at("a") : "") + ">");
  };
  p.characters = [&](const std::string& t) { events.push_back(t); };
  p.endElement = [&](const std::string& n) { events.push_back("</" + n + ">"); };
  EXPECT_FALSE(p.parse());
  // Guards the range of four taken below. Later events are not compared, because how much of the
  // broken element is delivered is left open.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
            (std::vector<std::string>{"<infos>", "<info a=1>", "one", "</info>"}));
  // No callbacks are set here, and parsing must still work without them.
  XMLEventParser whole("<a>x</a>");
  EXPECT_TRUE(whole.parse());
}

class ZipTest : public test::PlatformFixture {
 protected:
  // Writes a zip with the given (name, content) entries; a name ending in "@link" is stored as a
  // symbolic link.
  std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The counter gives each archive in a test its own file: pkg0.zip, pkg1.zip and so on.
    std::string path = tempDir() + "/pkg" + std::to_string(counter++) + ".zip";
    zipFile z = zipOpen64(path.c_str(), 0);
    for (const auto& [name, content] : entries) {
      zip_fileinfo info{};
      std::string n = name;
      if (n.size() > 5 && n.substr(n.size() - 5) == "@link") {
        n.resize(n.size() - 5);
        // The upper 16 bits of the external attributes hold the Unix mode, here a symbolic link.
        // The entry's content is then the link's target.
        info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
      }
      // The 3 << 8 near the end marks the entry as made on Unix, which tells readers to take those
      // upper bits as a mode. The negative window size asks for raw deflate data without a zlib
      // header, as zip requires.
      zipOpenNewFileInZip4_64(z, n.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS,
                              DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0, 0);
      zipWriteInFileInZip(z, content.data(), static_cast<unsigned>(content.size()));
      zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    return path;
  }
  int counter = 0;
};

TEST_F(ZipTest, NormalPackageExtractsAndRespectsOverwrite) {
  auto path = makeZip({{"close.png", "png"}, {"sub/", ""}, {"sub/deep/page.html", "<html/>"}});
  ZipArchive zip;
  ASSERT_TRUE(zip.open(path));
  // Neither out nor home exists yet, so unpacking has to create the parents as well.
  const std::string out = tempDir() + "/out/home";
  ASSERT_TRUE(zip.unzipAll(out, true));
  EXPECT_EQ(readFile(out + "/close.png"), "png");
  EXPECT_EQ(readFile(out + "/sub/deep/page.html"), "<html/>");

  ASSERT_TRUE(atomicWrite(out + "/close.png", "mine"));
  ASSERT_TRUE(zip.unzipAll(out, false));
  EXPECT_EQ(readFile(out + "/close.png"), "mine");
  ASSERT_TRUE(zip.unzipAll(out, true));
  EXPECT_EQ(readFile(out + "/close.png"), "png");
  // Overwriting, except the entries the caller keeps where they exist.
  ASSERT_TRUE(atomicWrite(out + "/close.png", "mine"));
  ASSERT_TRUE(atomicWrite(out + "/sub/deep/page.html", "mine"));
  // The callback returns true for entries to keep. The page under sub/ stays as edited while
  // close.png is replaced, although overwriting is on.
  ASSERT_TRUE(zip.unzipAll(out, true, [](std::string_view entry) { return entry.starts_with("sub/"); }));
  EXPECT_EQ(readFile(out + "/close.png"), "png");
  EXPECT_EQ(readFile(out + "/sub/deep/page.html"), "mine");

  // Locating an entry makes it the current one, and the size and content read next belong to it.
  ASSERT_TRUE(zip.locate("sub/deep/page.html"));
  EXPECT_EQ(zip.uncompressedSize(), 7u);
  EXPECT_EQ(zip.readEntry(), "<html/>");
  // Names are matched by exact case.
  EXPECT_FALSE(zip.locate("SUB/deep/page.html"));
}

TEST_F(ZipTest, EntriesLeavingTheFolderAreRefusedAndNothingIsWritten) {
  const std::string out = tempDir() + "/out";
  for (const std::string bad : {"../escape.txt", "a/../../escape.txt", "/tmp/abs.txt", "..\\escape.txt", "link@link"}) {
    // The good entry comes first, so unpacking in order would write it before meeting the bad one.
    // Its absence below shows that the names are checked before anything is written.
    auto path = makeZip({{"ok.txt", "fine"}, {bad, "evil"}});
    ZipArchive zip;
    ASSERT_TRUE(zip.open(path));
    EXPECT_FALSE(zip.unzipAll(out, true)) << bad;
    EXPECT_FALSE(std::filesystem::exists(out + "/ok.txt")) << bad;
    EXPECT_FALSE(std::filesystem::exists(tempDir() + "/escape.txt"));
  }
  // Two dots inside a longer name are ordinary characters; they climb only when they make up a
  // whole path component.
  EXPECT_TRUE(ZipArchive::isSafeEntryName("a/b..c/d"));
  EXPECT_FALSE(ZipArchive::isSafeEntryName("C:/x"));
}

TEST_F(ZipTest, ExistingLinkInsideTheFolderIsNotWrittenThrough) {
  const std::string out = tempDir() + "/out";
  const std::string outside = tempDir() + "/outside";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(outside);
  ASSERT_EQ(::symlink(outside.c_str(), (out + "/dir").c_str()), 0);
  // The target does not exist, so writing through the link would create it outside the folder, and
  // the check below would see it.
  ASSERT_EQ(::symlink((outside + "/target").c_str(), (out + "/file.txt").c_str()), 0);
  auto path = makeZip({{"dir/x.txt", "x"}, {"file.txt", "y"}});
  ZipArchive zip;
  ASSERT_TRUE(zip.open(path));
  EXPECT_FALSE(zip.unzipAll(out, true));
  EXPECT_FALSE(std::filesystem::exists(outside + "/x.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/target"));
}

TEST_F(ZipTest, DamagedArchivesFailCleanly) {
  auto path = makeZip({{"a.txt", std::string(1000, 'a')}});
  auto bytes = *readFile(path);
  ZipArchive zip;
  ASSERT_TRUE(atomicWrite(path, bytes.substr(0, bytes.size() / 2)));
  // A zip keeps its directory at the end of the file, so half an archive cannot be opened at all.
  EXPECT_FALSE(zip.open(path));
  EXPECT_FALSE(zip.open(tempDir() + "/missing.zip"));
  // Both opens failed, so there is no archive behind this call and it must report failure.
  EXPECT_FALSE(zip.unzipAll(tempDir() + "/x", true));
}

// An entry whose directory claims more bytes than it holds (a cut package, or a claim of a huge
// size) ends short, where the CRC is not checked; one claiming fewer is cut at the claim.
TEST_F(ZipTest, AnEntryNotAsLongAsItsDirectorySaysIsRefused) {
  const std::string content = "the image's bytes, whole";
  const std::string whole = *readFile(makeZip({{"close.png", content}}));
  // Zip stores numbers lowest byte first: 258 becomes 02 01 00 00.
  auto putU32 = [](std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The content has 24 bytes, so the claims are 25, 1073741824 and 23.
  for (const uint32_t claimed : {uint32_t(content.size() + 1), uint32_t(1) << 30, uint32_t(content.size() - 1)}) {
    SCOPED_TRACE(claimed);
    std::string bytes = whole;
    // The uncompressed size sits 22 bytes into the local header, and the first entry's header
    // starts the file. In the directory record it sits 24 bytes after the signature. Both are
    // changed so that they agree with each other and disagree with the data alone.
    putU32(bytes, 22, claimed);                                     // the local header
    putU32(bytes, bytes.find(std::string("PK\1\2", 4)) + 24, claimed);  // the directory
    const std::string path = tempDir() + "/claims.zip", out = tempDir() + "/claims";
    ASSERT_TRUE(atomicWrite(path, bytes));
    ZipArchive zip;
    // Opening succeeds, because the lie shows only once the entry's data is read.
    ASSERT_TRUE(zip.open(path));
    ASSERT_TRUE(zip.first());
    EXPECT_EQ(zip.readEntry(), std::nullopt);
    EXPECT_FALSE(zip.unzipAll(out, true));
    EXPECT_FALSE(std::filesystem::exists(out + "/close.png"));
    EXPECT_TRUE(!std::filesystem::exists(out) || std::filesystem::is_empty(out));  // no temporary left
  }
}

// The sanitizer runtime's allocation hook, where there is one (an installed hook cannot be removed:
// it only looks while a test watches).
extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*onMalloc)(const volatile void*, size_t), void (*onFree)(const volatile void*));
// The hook has no user argument and may run on any thread, so its switch and its result are atomic
// globals.
std::atomic<bool> gWatchAllocations{false};
std::atomic<size_t> gLargestAllocation{0};

// A package's entry inflates to what it likes (deflate reaches a thousand to one): unpacking never
// holds an entry in memory whole.
TEST_F(ZipTest, UnpackingAnEntryDoesNotHoldItInMemory) {
  // A weak function that nothing defines has a null address, so builds without the sanitizer
  // runtime skip here instead of calling it.
  if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "no sanitizer allocation hook";
  // Being static, this installs the hook once even when the test is repeated in the same process.
  static const int installed = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, size_t size) {
        if (gWatchAllocations && size > gLargestAllocation) gLargestAllocation = size;
      },
      [](const volatile void*) {});
  ASSERT_NE(installed, 0);
  const size_t size = 16u << 20;
  const std::string path = makeZip({{"big.png", std::string(size, '\0')}});
  // 16 MiB / 500 is 33554 bytes. The zeros must pack below that, which makes the entry far larger
  // than the package holding it.
  EXPECT_LT(std::filesystem::file_size(path), size / 500);
  ZipArchive zip;
  ASSERT_TRUE(zip.open(path));
  const std::string out = tempDir() + "/big";
  gLargestAllocation = 0;
  gWatchAllocations = true;
  const bool unpacked = zip.unzipAll(out, true);
  // Switched off before the assertions, so their own allocations are not counted.
  gWatchAllocations = false;
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(std::filesystem::file_size(out + "/big.png"), size);
  // The bound is 1 MiB, a sixteenth of the entry, so buffers are allowed but the whole content is
  // not.
  EXPECT_LT(gLargestAllocation.load(), size_t(1) << 20);
}

TEST(Base64Test, AlphabetsPaddingAndStrictness) {
  struct Case {
    std::string bytes, standard, urlSafe;
  };
  // One byte gives two characters and two pads, two bytes give three and one pad. \xfb\xff splits
  // into the six-bit values 62, 63 and 60, so it uses both characters in which the alphabets
  // differ.
  const Case cases[] = {{"", "", ""}, {"f", "Zg==", "Zg=="}, {"fo", "Zm8=", "Zm8="}, {"foo", "Zm9v", "Zm9v"},
                        {"\xfb\xff", "+/8=", "-_8="}, {"\xfb\xef\xbe", "++++", "----"}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.bytes), c.standard);
    EXPECT_EQ(base64Encode(c.bytes, Base64Alphabet::UrlSafe), c.urlSafe);
    EXPECT_EQ(base64Decode(c.standard), c.bytes);
    EXPECT_EQ(base64Decode(c.urlSafe, Base64Alphabet::UrlSafe), c.bytes);
  }
  EXPECT_EQ(base64Encode("fo", Base64Alphabet::UrlSafe, false), "Zm8");
  // The URL-safe alphabet accepts missing padding, while the standard one refuses the same text in
  // the list below.
  EXPECT_EQ(base64Decode("Zm8", Base64Alphabet::UrlSafe), "fo");
  // In "Zh==" the h is 33, binary 100001, and its last four bits lie beyond the single byte. They
  // must be zero, or "Zg==" and "Zh==" would both decode to "f".
  for (std::string_view bad : {"Zm8", "Zm9v=", "Z===", "Zm 9v", "-_8=", "Zh=="}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

TEST(MD5Test, KnownDigestsAndStreaming) {
  EXPECT_EQ(hexString(md5("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(hexString(md5("abc"), true), "900150983CD24FB0D6963F7D28E17F72");
  MD5 m;
  m.update("a");
  m.update("bc");
  EXPECT_EQ(m.final(), md5("abc"));
  // Taking the digest starts the object over, so a second call gives the digest of no input.
  EXPECT_EQ(m.final(), md5(""));
}

}  // namespace
}  // namespace ns
