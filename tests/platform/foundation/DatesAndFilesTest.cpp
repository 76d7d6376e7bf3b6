/*
 * Exercises dates and their text forms, folder and file operations, bundle lookups, text encodings
 * and environment defaults. The fixture-based tests take a settable clock, a UTC+8 local zone and
 * a temporary directory holding the home folder from PlatformFixture, so expected values can be
 * written as constants. EnvironmentTest runs without the fixture and calls Environment::reset() at
 * its start and after changing the device. The date tests measure from one instant, kMonday, and
 * the file tests build what they need under tempDir() before reading it back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UUID.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/sys/Device.h"
#include "platform/testkit/PlatformFixture.h"

namespace ns {
namespace {

class DatesTest : public test::PlatformFixture {};

// 2026-01-05 09:30:00 UTC is 17:30:00 in UTC+8, a Monday.
constexpr double kMonday = 1767605400.0;

TEST_F(DatesTest, NowFollowsTheVirtualClock) {
  clock->set(kMonday);
  EXPECT_EQ(Date::now(), Date(kMonday));
  clock->advance(89);
  EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince(Date(kMonday)), 89);
  // The cast cuts the sum to whole seconds before the multiplication, so the expected value is
  // 1767605489 * 1000 milliseconds.
  EXPECT_EQ(sys::clock().wallMillis(), int64_t(kMonday + 89) * 1000);
}

TEST_F(DatesTest, FormatterPatternsInTheLocalZone) {
  // The extra quarter second must leave no trace: none of the patterns prints fractions, and
  // 17:30:00.25 has to come out as 17:30:00.
  const Date d(kMonday + 0.25);
  struct Case {
    const char* pattern;
    const char* text;
  };
  // Text between single quotes is copied as it stands, and a single M or d prints without a
  // leading zero. The last pattern therefore gives 1 and 5 where MM and dd give 01 and 05.
  const Case cases[] = {{"yyyyMMdd", "20260105"},
                        {"HHmmss", "173000"},
                        {"HH-mm-ss", "17-30-00"},
                        {"yyyy-MM-dd", "2026-01-05"},
                        {"yyyy-MM-dd HH:mm:ss", "2026-01-05 17:30:00"},
                        {"yyyy-MM-dd-HH-mm-ss", "2026-01-05-17-30-00"},
                        {"yyyy-MM-dd HH:mm", "2026-01-05 17:30"},
                        {"dd", "05"},
                        {"yyyy'年'M'月'd'日'", "2026年1月5日"}};
  for (const auto& c : cases) {
    DateFormatter f(c.pattern);
    EXPECT_EQ(f.string(d), c.text) << c.pattern;
  }
  // A zone passed to the constructor takes the place of the local one, so the same instant prints
  // eight hours earlier.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss", TimeZone::fixed(0)).string(d), "2026-01-05 09:30:00");
}

TEST_F(DatesTest, FormatterParsesStrictly) {
  DateFormatter ymd("yyyyMMdd");
  // A pattern without a time means local midnight. kMonday is 17:30 local time, so midnight lies
  // 17.5 * 3600 = 63000 seconds before it.
  EXPECT_EQ(ymd.date("20260105"), Date(kMonday - 17.5 * 3600));
  // In order: a digit short, a digit too many, separators the pattern lacks, month 13, 30
  // February, a letter O in place of a zero, and no text.
  for (std::string_view bad : {"2026015", "202601055", "2026-01-05", "20261305", "20260230", "2026O105", ""})
    EXPECT_FALSE(ymd.date(bad)) << bad;
  DateFormatter full("yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(full.date("2026-01-05 17:30:00"), Date(kMonday));
  // Input that ends before the pattern does is refused; the missing seconds are not taken as zero.
  EXPECT_FALSE(full.date("2026-01-05 17:30"));
  EXPECT_FALSE(full.date("2026-01-05 24:00:00"));
  // 2024 is a leap year, so 29 February exists. Day checks must therefore depend on the year as
  // well as the month.
  EXPECT_EQ(DateFormatter("yyyyMMdd").date("20240229").has_value(), true);
}

TEST_F(DatesTest, CalendarWeekdaysAndComponents) {
  Calendar cal;
  // Weekdays count from 1 for Sunday to 7 for Saturday, so Monday is 2, the day before it 1 and
  // five days after it 7.
  EXPECT_EQ(cal.weekday(Date(kMonday)), 2);
  EXPECT_EQ(cal.weekday(Date(kMonday - 86400)), 1);
  EXPECT_EQ(cal.weekday(Date(kMonday + 5 * 86400)), 7);
  auto c = cal.components(Date(kMonday));
  EXPECT_EQ(c.year, 2026);
  EXPECT_EQ(c.day, 5);
  EXPECT_EQ(c.hour, 17);
  // The way back gives the same instant only if the components also carry the minutes, which are
  // not checked by name above.
  EXPECT_EQ(cal.dateFrom(c), Date(kMonday));
  EXPECT_EQ(cal.startOfDay(Date(kMonday)), Date(kMonday - 17.5 * 3600));
  EXPECT_EQ(TimeZone::local().secondsFromGMT(Date(kMonday)), 8 * 3600);
}

class HomeAndFilesTest : public test::PlatformFixture {};

TEST_F(HomeAndFilesTest, HomeFoldersLiveUnderTheHome) {
  const std::string home = homeDirectory();
  EXPECT_EQ(home, tempDir() + "/home");
  for (auto d : {Directory::Caches, Directory::Documents, Directory::Library})
    EXPECT_TRUE(std::filesystem::is_directory(searchPath(d)));
  EXPECT_EQ(searchPath(Directory::Caches), home + "/Library/Caches");
  EXPECT_EQ(searchPath(Directory::Applications), home + "/Applications");
  // The temporary directory ends in a slash, unlike the other paths here, so a file name can be
  // appended to it directly.
  EXPECT_EQ(temporaryDirectory(), home + "/tmp/");
  EXPECT_TRUE(std::filesystem::is_directory(home + "/Library/Preferences"));
  EXPECT_EQ(str::expandTilde("~/Documents/a.rtf"), home + "/Documents/a.rtf");
}

TEST_F(HomeAndFilesTest, FileManagerOperations) {
  auto& fm = FileManager::defaultManager();
  const std::string root = tempDir() + "/fm";
  // The second argument allows missing parents to be created. The folder /fm does not exist yet,
  // so without it the call fails.
  EXPECT_FALSE(fm.createDirectory(root + "/a/b", false));
  EXPECT_TRUE(fm.createDirectory(root + "/a/b", true));
  bool isDir = false;
  EXPECT_TRUE(fm.fileExists(root + "/a", &isDir));
  EXPECT_TRUE(isDir);
  ASSERT_TRUE(atomicWrite(root + "/a/b/f.txt", "12345"));
  EXPECT_EQ(fm.fileSize(root + "/a/b/f.txt"), 5u);
  EXPECT_TRUE(fm.copyItem(root + "/a", root + "/c"));
  // The first copy created /c, and copying onto an existing destination is refused instead of
  // merging or replacing.
  EXPECT_FALSE(fm.copyItem(root + "/a", root + "/c"));
  EXPECT_EQ(readFile(root + "/c/b/f.txt"), "12345");
  EXPECT_TRUE(fm.moveItem(root + "/c", root + "/d"));
  // Entries are bare names without the root, and /c is gone because the move renamed it to /d.
  EXPECT_EQ(fm.contentsOfDirectory(root), (std::vector<std::string>{"a", "d"}));
  EXPECT_TRUE(fm.removeItem(root + "/a"));
  EXPECT_FALSE(fm.fileExists(root + "/a"));
  EXPECT_FALSE(fm.removeItem(root + "/a"));
  // A folder that cannot be listed gives no value, which callers can tell apart from an empty
  // list.
  EXPECT_FALSE(fm.contentsOfDirectory(root + "/none"));
}

TEST_F(HomeAndFilesTest, BundleResourcesAndInfoDictionary) {
  const std::string res = tempDir() + "/bundle";
  std::filesystem::create_directories(res);
  ASSERT_TRUE(atomicWrite(res + "/colorset.xml", "<colors/>"));
  ASSERT_TRUE(atomicWrite(res + "/关于本系统.txt", "about"));
  ASSERT_TRUE(PropertyList::write(res + "/Info.plist",
                                  Value(Dictionary::make({{"CFBundleShortVersionString", "3.09"}, {"CFBundleVersion", "1"}}))));
  auto& b = Bundle::main();
  b.setResourcePath(res);
  EXPECT_EQ(b.pathForResource("colorset", "xml"), res + "/colorset.xml");
  EXPECT_EQ(b.pathForResource("关于本系统", "txt"), res + "/关于本系统.txt");
  EXPECT_FALSE(b.pathForResource("zbparam", "xml"));
  // This would resolve to the existing colorset.xml if the name were simply joined to the path.
  // Names that climb with .. are refused before that matters.
  EXPECT_FALSE(b.pathForResource("../bundle/colorset", "xml"));
  EXPECT_EQ(b.infoDictionary()->objectForKey("CFBundleShortVersionString").stringValue(), "3.09");
  EXPECT_FALSE(b.executablePath().empty());
  // main() hands out a reference, so the path set above would otherwise still point into this
  // test's folder afterwards.
  b.setResourcePath("");
}

TEST_F(HomeAndFilesTest, TextFilesDetectTheirEncoding) {
  const std::string path = tempDir() + "/t.txt";
  Encoding used{};
  ASSERT_TRUE(writeText(path, "行情", Encoding::GB18030, true));
  // GB18030 text carries no mark of its own. These bytes are not valid UTF-8, which is what lets
  // the reader settle on the other encoding.
  EXPECT_EQ(readText(path, &used), "行情");
  EXPECT_EQ(used, Encoding::GB18030);
  ASSERT_TRUE(atomicWrite(path, "\xEF\xBB\xBF" "utf8"));
  // The three leading bytes are the UTF-8 byte order mark; they select the encoding and are left
  // out of the text.
  EXPECT_EQ(readText(path, &used), "utf8");
  EXPECT_EQ(used, Encoding::UTF8);
  ASSERT_TRUE(writeText(path, "中", Encoding::UTF16, false));
  EXPECT_EQ(readText(path, &used), "中");
  EXPECT_EQ(used, Encoding::UTF16);
  ASSERT_TRUE(atomicWrite(path, "\xD6"));  // half a GB18030 character
  EXPECT_FALSE(readText(path, &used));
  EXPECT_FALSE(readText(path, Encoding::UTF8));
}

TEST(EnvironmentTest, DefaultsAndIdentifiers) {
  Environment::reset();
  auto& env = Environment::current();
  EXPECT_EQ(env.screenWidth, 1024);
  EXPECT_EQ(env.initialOrientation, 3);
  EXPECT_DOUBLE_EQ(env.foundationVersionNumber(), 1047.20);
  // env was obtained before the device changes, yet the number follows the new system version, so
  // it has to be worked out at the call and not stored.
  sys::DeviceProfile older;
  older.systemVersion = "6.1.3";
  sys::setDevice(older);
  EXPECT_DOUBLE_EQ(env.foundationVersionNumber(), 993.0);
  Environment::reset();
  // Reset puts the device profile back too, not just the fields of Environment; otherwise this
  // would still read 6.1.3.
  EXPECT_EQ(sys::productVersion(), "9.3");
  auto a = UUID::make().string(), b = UUID::make().string();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (size_t i = 0; i < a.size(); ++i) {
    // The 36 characters are groups of 8, 4, 4, 4 and 12 hexadecimal digits, which puts the dashes
    // at 8, 13, 18 and 23.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    EXPECT_TRUE(dash ? a[i] == '-' : std::string_view("0123456789ABCDEF").find(a[i]) != std::string_view::npos) << a;
  }
  // Position 14 holds the version digit, 4 for random identifiers, and position 19 the variant,
  // whose two fixed top bits leave 8, 9, A or B.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string_view("89AB").find(a[19]), std::string_view::npos);
  EXPECT_FALSE(fullUserName().empty());
}

}  // namespace
}  // namespace ns
