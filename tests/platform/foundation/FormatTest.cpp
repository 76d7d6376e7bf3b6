/*
 * Pins down what format() prints for objects and for the C conversions. Expected text comes from
 * snprintf through the helper c() where both should agree, and is written out where format()
 * differs or the C call would not accept the argument. The last tests cover format strings built
 * at run time and floats that must survive being turned to text and back.
 */
#include "platform/foundation/Format.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

namespace ns {
namespace {

// The arguments go through C varargs, so their types must match the conversions exactly, and text
// beyond 255 characters is cut.
std::string c(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

struct Thing : Object {
  std::string description() const override { return "thing"; }
};

TEST(FormatTest, ObjectConversionPrintsNilAsNull) {
  Value none;
  std::string s = "文本";
  auto obj = std::make_shared<Thing>();
  std::shared_ptr<Thing> gone;
  // Every way of having no object prints (null): an empty Value, nil and an empty shared pointer.
  // The null object further down is a real value and prints <null>.
  EXPECT_EQ(format("%@|%@|%@|%@|%@", none, s, nil, obj, gone), "(null)|文本|(null)|thing|(null)");
  // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even
  // digit.
  EXPECT_EQ(format("%@(%@:%i)--weight:%i--%.2f秒\n", Value("host"), Value("1.2.3.4"), 7709, 3, 0.125),
            "host(1.2.3.4:7709)--weight:3--0.12秒\n");
  EXPECT_EQ(format("%@****%@", Value("12"), Value("89")), "12****89");
  EXPECT_EQ(format("%@", Value(1.5)), "1.5");
  EXPECT_EQ(format("%@", Array::make({1})), "(\n    1\n)");
  EXPECT_EQ(format("%@", Value(null)), "<null>");
}

TEST(FormatTest, ConversionsMatchSnprintf) {
  EXPECT_EQ(format("%d", int64_t{0x1'0000'0005}), "5");  // cut to 32 bits
  EXPECT_EQ(format("%d", -3), c("%d", -3));
  EXPECT_EQ(format("%u", -1), c("%u", -1));
  EXPECT_EQ(format("%lld|%lli|%ld", int64_t{-9000000000}, int64_t{1} << 40, int64_t{7}), "-9000000000|1099511627776|7");
  EXPECT_EQ(format("%llu", uint64_t{UINT64_MAX}), "18446744073709551615");
  // The length modifiers keep the low bits: 70000 - 65536 = 4464 for both shorts, and 300 - 256 =
  // 44 for the char.
  EXPECT_EQ(format("%hd|%hu|%hhd", 70000, 70000, 300), c("%hd|%hu|%hhd", 70000, 70000, 300));
  EXPECT_EQ(format("%02X|%04i|%05d|%06d", 10, 42, -42, 123), c("%02X|%04i|%05d|%06d", 10, 42, -42, 123));
  // The first argument has 40 bits set and is cut to 32, giving eight f's. It is compared with a
  // literal because snprintf needs an argument of the right width for %x.
  EXPECT_EQ(format("%x|%X", 0xFFFFFFFFFFll, 255), "ffffffff|FF");
  EXPECT_EQ(format("%f", 1.0 / 3), "0.333333");
  EXPECT_EQ(format("%f", 2.5f), "2.500000");
  EXPECT_EQ(format("%8.2f|%11.2f|%-8.1f|", 3.14159, -2.5, 1.25), c("%8.2f|%11.2f|%-8.1f|", 3.14159, -2.5, 1.25));
  EXPECT_EQ(format("%2.0f%%", 0.5), c("%2.0f%%", 0.5));
  EXPECT_EQ(format("%.1fk", 12.34), "12.3k");
  EXPECT_EQ(format("%e|%g|%G", 12345.678, 0.0001, 1e20), c("%e|%g|%G", 12345.678, 0.0001, 1e20));
  EXPECT_EQ(format("%s|%-6s|", "ab", std::string("cd")), "ab|cd    |");
  EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(format("F%i", 7), "F7");
  // A star takes its number from the arguments before the value itself: width 5 for 42, then
  // precision 2 for 1.0.
  EXPECT_EQ(format("%*d|%.*f", 5, 42, 2, 1.0), c("%*d|%.*f", 5, 42, 2, 1.0));
  // An unknown conversion is copied through unchanged and takes no argument.
  EXPECT_EQ(format("100%% %q"), "100% %q");
}

TEST(FormatTest, RuntimeBuiltPrecisionFormats) {
  // The doubled percent sign collapses to one and %i becomes 3, so the result is itself a format
  // for the next call.
  std::string fmt = format("%%.%if", 3);
  EXPECT_EQ(fmt, "%.3f");
  EXPECT_EQ(format(fmt, 2.0005), c("%.3f", 2.0005));
}

TEST(FormatTest, FloatTextReadsBackThroughFloatValue) {
  EXPECT_EQ(floatText(1.1f), "1.100000");
  EXPECT_EQ(floatText(-0.000001f), "-0.000001");
  EXPECT_EQ(Value(floatText(12.345678f)).floatValue(), 12.345678f);
}

}  // namespace
}  // namespace ns
