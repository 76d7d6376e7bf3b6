/*
 * Covers writing object graphs to archives and reading them back, replacing files atomically, and
 * property lists in XML and binary form. A Record stores its fields under keys through a Coder,
 * and the reader creates objects from the class name in the archive, so the fixture registers
 * Record before each test. Most tests then write to the shared path or to bytes in memory, damage
 * or interrupt something, and check that the result is either complete or nothing. Some damaged
 * inputs come from the corpus folders in the source tree.
 */
#include "platform/foundation/KeyedArchive.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/foundation/Array.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PropertyList.h"
#include "platform/testkit/PlatformFixture.h"

namespace ns {
namespace {

// Holds one field for each kind of value the coder handles. Both coder methods must use the same
// keys, since a key that does not match decodes as zero instead of failing.
struct Record : Coding {
  std::string code;
  int32_t count = 0;
  int64_t volume = 0;
  float price = 0;
  double amount = 0;
  bool flag = false;
  Value extra;

  // This name is written into the archive and must equal the one given to registerCodable, or the
  // archive cannot be read.
  std::string className() const override { return "TestRecord"; }
  void encodeWithCoder(Coder& c) const override {
    c.encodeObject(Value(code), "code");
    c.encodeInt(count, "count");
    c.encodeInt64(volume, "volume");
    c.encodeFloat(price, "price");
    c.encodeDouble(amount, "amount");
    c.encodeBool(flag, "flag");
    c.encodeObject(extra, "extra");
  }
  void initWithCoder(Coder& c) override {
    code = c.decodeObject("code").stringValue();
    count = c.decodeInt("count");
    volume = c.decodeInt64("volume");
    price = c.decodeFloat("price");
    amount = c.decodeDouble("amount");
    flag = c.decodeBool("flag");
    extra = c.decodeObject("extra");
  }
};

// Reads a key the writer never wrote, and expects the wrong kind where it wrote another.
struct Reader : Coding {
  // The starting values differ from zero and false, so the test can tell a field that was decoded
  // as zero from one that was not touched.
  int32_t missing = 7;
  int32_t codeAsInt = 7;
  bool countAsBool = true;
  // Sharing Record's name lets this class take Record's place in the registry and read the bytes
  // Record wrote.
  std::string className() const override { return "TestRecord"; }
  void encodeWithCoder(Coder&) const override {}
  void initWithCoder(Coder& c) override {
    missing = c.decodeInt("nothing");
    codeAsInt = c.decodeInt("code");
    countAsBool = c.decodeBool("count");
  }
};

class KeyedArchiveTest : public test::PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // The latest registration for a name wins, so every test starts with Record in place whatever
    // an earlier one registered.
    registerCodable<Record>("TestRecord");
    path = tempDir() + "/cache.arch";
  }
  std::string path;
};

TEST_F(KeyedArchiveTest, RoundTripKeepsSharedRecordsAndKinds) {
  auto rec = std::make_shared<Record>();
  rec->code = "600519";
  rec->count = -5;
  // Bit 40 is beyond a 32-bit integer, so the value would be lost if the 64-bit path were narrowed
  // anywhere.
  rec->volume = int64_t{1} << 40;
  rec->price = 1.1f;
  // One third has no short decimal form, and it is compared exactly below. The archive must keep
  // the full double and not a rounded text.
  rec->amount = 1.0 / 3;
  rec->flag = true;
  // The length 2 is given explicitly because the bytes begin with a NUL, where a plain C string
  // would end.
  rec->extra = Value(Dictionary::make({{"when", Value(Date(1700000000.5))}, {"raw", Value(Data::withString(std::string("\x00\x01", 2)))}}));
  auto list = Array::make({Value(rec), Value("text"), Value(3), Value(), Value(null)});
  // The record is now reachable directly, through the list, and through the list again under the
  // integer key 7. Reading back must rebuild one object for it, not three.
  auto byCode = Dictionary::make({{"600519", Value(rec)}, {7, Value(list)}});
  auto root = Dictionary::make({{"list", Value(list)}, {"byCode", Value(byCode)}});

  ASSERT_TRUE(archiveRootObject(Value(root), path));
  Value back = unarchiveObjectWithFile(path);
  ASSERT_TRUE(back.isDictionary());
  auto l = back.dictionary()->objectForKey("list").array();
  auto d = back.dictionary()->objectForKey("byCode").dictionary();
  ASSERT_TRUE(l && d);
  auto r1 = l->objectAtIndex(0).objectAs<Record>();
  auto r2 = d->objectForKey("600519").objectAs<Record>();
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1, r2);                                      // one shared record
  EXPECT_EQ(d->objectForKey(7).array(), l);               // and one shared list
  EXPECT_EQ(r1->code, "600519");
  EXPECT_EQ(r1->count, -5);
  EXPECT_EQ(r1->volume, int64_t{1} << 40);
  EXPECT_EQ(r1->price, 1.1f);
  EXPECT_EQ(r1->amount, 1.0 / 3);
  EXPECT_TRUE(r1->flag);
  EXPECT_EQ(r1->extra.dictionary()->objectForKey("when").date(), Date(1700000000.5));
  EXPECT_EQ(r1->extra.dictionary()->objectForKey("raw").data()->length(), 2u);
  // An empty Value and the null object are different things and must still differ after the round
  // trip.
  EXPECT_TRUE(l->objectAtIndex(3).isNil());
  EXPECT_TRUE(l->objectAtIndex(4).isNull());
  EXPECT_EQ(l->objectAtIndex(2).intValue(), 3);
}

TEST_F(KeyedArchiveTest, MissingKeysAndOtherKindsDecodeAsZero) {
  auto rec = std::make_shared<Record>();
  rec->code = "12";
  rec->count = 3;
  auto bytes = archivedData(Value(rec));
  ASSERT_TRUE(bytes);
  // The bytes were written while the name stood for Record; from here the same name creates a
  // Reader.
  registerCodable<Reader>("TestRecord");
  auto r = unarchiveObjectWithData(*bytes).objectAs<Reader>();
  // Put back before the assertion, because a failing ASSERT leaves the function at once and would
  // skip it.
  registerCodable<Record>("TestRecord");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->missing, 0);
  // The key exists but holds a string. It is not converted, so "12" gives 0, and the stored
  // integer 3 below does not count as true.
  EXPECT_EQ(r->codeAsInt, 0);
  EXPECT_FALSE(r->countAsBool);
}

TEST_F(KeyedArchiveTest, DamagedOrForeignArchivesDecodeAsNil) {
  auto rec = std::make_shared<Record>();
  rec->code = "x";
  auto bytes = *archivedData(Value(Array::make({Value(rec)})));
  EXPECT_TRUE(unarchiveObjectWithData(bytes.substr(0, bytes.size() / 2)).isNil());
  EXPECT_TRUE(unarchiveObjectWithData("").isNil());
  EXPECT_TRUE(unarchiveObjectWithData("not an archive at all").isNil());
  EXPECT_TRUE(unarchiveObjectWithFile(tempDir() + "/missing.arch").isNil());
  // A plain property list is not an archive.
  EXPECT_TRUE(unarchiveObjectWithData(*PropertyList::serialize(Value(Dictionary::make({{"a", 1}})), PropertyList::Format::Binary)).isNil());
  // An unknown class name makes the whole archive nil.
  std::string renamed = bytes;
  // The class name stands in the bytes as plain text. Changing one letter keeps its length, so
  // offsets stay right and the unknown name is the one thing wrong.
  auto at = renamed.find("TestRecord");
  ASSERT_NE(at, std::string::npos);
  renamed[at] = 'X';
  EXPECT_TRUE(unarchiveObjectWithData(renamed).isNil());
  // An object that is not Coding cannot be archived.
  struct Plain : Object {};
  // Plain has no encodeWithCoder, so there is nothing to write and the call returns no bytes.
  EXPECT_FALSE(archivedData(Value(std::make_shared<Plain>())));
}

TEST_F(KeyedArchiveTest, OwnershipCyclesAreRefusedBothWays) {
  auto a = std::make_shared<Record>();
  auto list = Array::make({Value(a)});
  a->extra = Value(list);  // a -> list -> a
  // Following the references would lead from a to the list and back without end, so the writer
  // gives up on the whole graph.
  EXPECT_FALSE(archivedData(Value(a)));
  // The shared pointers own each other, so neither count would reach zero and both objects would
  // outlive the test.
  a->extra = Value();  // break the cycle
  // A damaged archive whose record refers back to itself decodes as nil and leaks nothing.
  auto damaged = readFile(std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/archive_reader/self_reference");
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(unarchiveObjectWithData(*damaged).isNil());
}

// The write hook takes no arguments, so the child passes its end of the pipe through this global.
int gSignalFd = -1;
// Runs inside the child's atomic write: it reports one byte to the parent and then waits for ever,
// which holds the write unfinished until the kill.
void stopMidWrite() {
  char c = 'w';
  [[maybe_unused]] auto n = ::write(gSignalFd, &c, 1);
  for (;;) ::pause();
}

TEST_F(KeyedArchiveTest, ProcessKilledMidWriteLeavesThePreviousArchive) {
  auto rec = std::make_shared<Record>();
  rec->code = "old";
  ASSERT_TRUE(archiveRootObject(Value(rec), path));

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    gSignalFd = fds[1];
    // Set after the fork, in the child's own copy of memory, so later writes in the parent are not
    // stopped.
    setAtomicWriteHookForTesting(&stopMidWrite);
    auto big = std::make_shared<Record>();
    big->code = std::string(1 << 20, 'n');
    archiveRootObject(Value(big), path);
    ::_exit(0);
  }
  ::close(fds[1]);
  char c = 0;
  // If the child ended without reaching the hook, the read would return 0 and not hang, because
  // the parent has closed its own copy of the write end.
  ASSERT_EQ(::read(fds[0], &c, 1), 1);  // the child is inside the write
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  // A child that had run to _exit would count as exited, so this confirms that it really was
  // killed while waiting.
  EXPECT_TRUE(WIFSIGNALED(status));

  auto back = unarchiveObjectWithFile(path).objectAs<Record>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->code, "old");
}

TEST_F(KeyedArchiveTest, FailedWriteKeepsThePreviousFile) {
  ASSERT_TRUE(atomicWrite(path, "old"));
  EXPECT_FALSE(atomicWrite(tempDir() + "/no/such/folder/file", "x"));
  // A plain Object cannot be archived, and the refusal must come before the existing file is
  // touched.
  EXPECT_FALSE(archiveRootObject(Value(std::make_shared<Object>()), path));
  EXPECT_EQ(readFile(path), "old");
}

TEST_F(KeyedArchiveTest, WrittenFilesHonourTheUmask) {
  struct Case {
    mode_t umask, requested, expected;
  };
  // The expected mode is the requested one without the umask bits: 0666 with 027 removed is 0640,
  // and 0600 loses nothing to 002.
  for (const Case& c : {Case{022, 0666, 0644}, Case{027, 0666, 0640}, Case{077, 0666, 0600}, Case{002, 0600, 0600}}) {
    // The umask belongs to the whole process, so it is restored before any assertion can leave the
    // loop.
    const mode_t previous = ::umask(c.umask);
    // From the second round on the file already exists, so the new file must get its own mode and
    // not inherit the old one.
    const bool written = atomicWrite(path, "x", c.requested);
    const bool inPlace = writeFileInPlace(path + ".inplace", "x");
    ::umask(previous);
    ASSERT_TRUE(written && inPlace);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << std::oct << c.umask << " " << c.requested;
    ASSERT_EQ(::stat((path + ".inplace").c_str(), &st), 0);
    // The in-place write is given no mode, so it is compared with 0666 less the umask. The file is
    // unlinked after each round, since an existing file would keep the mode it was created with.
    if (c.requested == 0666) {
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~c.umask);
    }
    ::unlink((path + ".inplace").c_str());
  }
  // A link planted where the file goes is replaced, never written through.
  const std::string outside = tempDir() + "/outside";
  ASSERT_TRUE(atomicWrite(outside, "keep"));
  ::unlink(path.c_str());
  ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
  ASSERT_TRUE(atomicWrite(path, "new"));
  EXPECT_EQ(readFile(outside), "keep");
  EXPECT_EQ(readFile(path), "new");
}

TEST_F(KeyedArchiveTest, PropertyListsReadXmlAndBinaryWithKinds) {
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleShortVersionString</key><string>3.09</string>
  <key>funcs</key><array><dict><key>id</key><integer>7201</integer><key>on</key><true/><key>rate</key><real>0.5</real></dict></array>
  <key>neg</key><integer>-3</integer>
  <key>名称</key><string>关于本系统</string>
</dict></plist>)";
  auto v = PropertyList::parse(xml);
  ASSERT_TRUE(v && v->isDictionary());
  auto d = v->dictionary();
  EXPECT_EQ(d->objectForKey("CFBundleShortVersionString").stringValue(), "3.09");
  auto f = d->objectForKey("funcs").array()->objectAtIndex(0).dictionary();
  EXPECT_EQ(f->objectForKey("id").integerValue(), 7201);
  // A boolean keeps its kind and does not turn into the number 1.
  EXPECT_TRUE(f->objectForKey("on").number()->isBool());
  EXPECT_EQ(f->objectForKey("rate").doubleValue(), 0.5);
  EXPECT_EQ(d->objectForKey("neg").intValue(), -3);
  EXPECT_EQ(d->objectForKey("名称").stringValue(), "关于本系统");

  const std::string file = tempDir() + "/version.plist";
  for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
    ASSERT_TRUE(PropertyList::write(file, *v, format));
    auto again = PropertyList::read(file);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(*v));
    // Both formats must keep the order of the keys, so the first one in the document is still
    // first after writing and reading.
    EXPECT_EQ(again->dictionary()->allKeys().front().stringValue(), "CFBundleShortVersionString");
  }
  EXPECT_FALSE(PropertyList::parse(xml.substr(0, xml.size() / 2)));
  // Strings holding a NUL only come from damage, and are refused rather than read.
  for (const char* name : {"nul_in_string", "nul_in_key"}) {
    auto damaged = readFile(std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/plist_reader/" + name);
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(PropertyList::parse(*damaged)) << name;
  }
  EXPECT_FALSE(PropertyList::read(tempDir() + "/none.plist"));
  // A nil inside an array has no property list form, so the whole list is refused instead of
  // losing an element.
  EXPECT_FALSE(PropertyList::serialize(Value(Array::make({Value()}))));
  EXPECT_FALSE(PropertyList::serialize(Value(Array::make({Value(Date(1e12))}))));  // beyond libplist's dates
  EXPECT_EQ(PropertyList::parse(*PropertyList::serialize(Value(Date(1700000000.25)), PropertyList::Format::Binary))->date(),
            Date(1700000000.25));
}

// A binary property list of `levels` arrays, each holding the next `refs` times; the innermost
// is empty.
std::string nestedBinaryPlist(uint32_t levels, int refs = 1) {
  // Appends a number in the given width, highest byte first, as the format requires: 258 in four
  // bytes is 00 00 01 02.
  auto be = [](std::string& out, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string b = "bplist00";
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < levels; ++i) {
    // Object i starts here. The reader finds objects through a table of these offsets, written
    // after the last object.
    offsets.push_back(b.size());
    if (i + 1 == levels) {
      b.push_back('\xA0');
    } else {
      // The high half of the marker byte says array and the low half is the count, so refs must
      // stay below 15, the value that announces a separate count. Each reference is the index of
      // the next level, in four bytes because 100000 levels do not fit in two.
      b.push_back(static_cast<char>(0xA0 + refs));
      for (int r = 0; r < refs; ++r) be(b, i + 1, 4);
    }
  }
  const uint64_t tableAt = b.size();
  for (uint64_t o : offsets) be(b, o, 4);
  // The trailer is 32 bytes: six unused, the two sizes, then the object count, the index of the
  // top object and the position of the offset table.
  b.append(6, '\0');
  b.push_back(4);  // offset size
  b.push_back(4);  // reference size
  be(b, levels, 8);
  be(b, 0, 8);
  be(b, tableAt, 8);
  return b;
}

TEST_F(KeyedArchiveTest, DeepNestingIsRefusedAsDamage) {
  auto xml = [](int levels) {
    // The tag inside the XML comment opens nothing, so the document stays well formed although it
    // shows one more opening than closing tag.
    std::string s = "<?xml version=\"1.0\"?><!-- <array> --><plist version=\"1.0\">";
    for (int i = 0; i < levels; ++i) s += "<array>";
    s += "<string>x</string><true/>";
    for (int i = 0; i < levels; ++i) s += "</array>";
    return s + "</plist>";
  };
  // Such files used to exhaust the stack inside libplist on every launch.
  EXPECT_FALSE(PropertyList::parse(xml(8000)));
  EXPECT_FALSE(PropertyList::parse(nestedBinaryPlist(100000)));
  EXPECT_FALSE(PropertyList::parse(xml(300)));
  EXPECT_FALSE(PropertyList::parse(nestedBinaryPlist(300)));
  // Depth 200 is read and 300 refused in both formats, which places the limit between them without
  // fixing the exact number.
  EXPECT_TRUE(PropertyList::parse(xml(200)));
  EXPECT_TRUE(PropertyList::parse(nestedBinaryPlist(200)));
  const std::string file = tempDir() + "/version.plist";
  ASSERT_TRUE(atomicWrite(file, xml(8000)));
  EXPECT_FALSE(PropertyList::read(file));

  // Each level holding the next one twice: a small file that libplist would expand to 2^60
  // nodes. Refused without walking those paths; a few thousand nodes still read.
  EXPECT_FALSE(PropertyList::parse(nestedBinaryPlist(60, 2)));
  // Twelve levels with two references each expand to 1 + 2 + 4 and so on up to 2048, which is 4095
  // nodes.
  EXPECT_TRUE(PropertyList::parse(nestedBinaryPlist(12, 2)));
}

}  // namespace
}  // namespace ns
