/*
 * Pins down how the dynamic Value type converts, prints, compares and copies its contents, and how
 * the Array, Dictionary and Data containers behave at their edges. Most tests are tables or short
 * sequences whose later checks depend on earlier changes to the same container. Containers are
 * held by shared pointer, so several checks turn on whether two values reach the same object. Bad
 * ranges and absent keys are answered with nil, false or an empty optional.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"

namespace ns {
namespace {

// One text with the answer expected from each accessor. integerValue shares the longLongValue
// column, and floatValue is checked against the double column narrowed to float.
struct StringCase {
  const char* text;
  int32_t intValue;
  int64_t longLongValue;
  double doubleValue;
  bool boolValue;
};

// Integers are read from the leading part after whitespace and a sign, and saturate: "99999999999"
// gives INT32_MAX as int but its full value as long long. The double reader also takes exponents,
// so "1e3" is 1 as an integer and 1000 as a double.
TEST(ValueTest, StringAccessorsFollowNSStringRules) {
  const StringCase cases[] = {
      {"0.5", 0, 0, 0.5, false},
      {"12abc", 12, 12, 12, true},
      {" -7", -7, -7, -7, true},
      {"\t\n+42", 42, 42, 42, true},
      {"0x1A", 0, 0, 0, false},
      {"10.3.1", 10, 10, 10.3, true},
      {"", 0, 0, 0, false},
      {"abc", 0, 0, 0, false},
      {"99999999999", INT32_MAX, 99999999999LL, 99999999999.0, true},
      {"-99999999999", INT32_MIN, -99999999999LL, -99999999999.0, true},
      {"99999999999999999999", INT32_MAX, INT64_MAX, 1e20, true},
      {"1e3", 1, 1, 1000, true},
      {".5", 0, 0, 0.5, false},
      {"YES", 0, 0, 0, true},
      {"true", 0, 0, 0, true},
      {"no", 0, 0, 0, false},
      {"--0009", 0, 0, 0, true},
      {"-0", 0, 0, -0.0, false},
  };
  for (const auto& c : cases) {
    Value v(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(v.intValue(), c.intValue);
    EXPECT_EQ(v.longLongValue(), c.longLongValue);
    EXPECT_EQ(v.integerValue(), c.longLongValue);
    EXPECT_DOUBLE_EQ(v.doubleValue(), c.doubleValue);
    EXPECT_EQ(v.floatValue(), static_cast<float>(c.doubleValue));
    // The boolean is not the number tested against zero: "0.5" is false though its double is
    // nonzero, while "YES" and "--0009" are true though their numbers are 0.
    EXPECT_EQ(v.boolValue(), c.boolValue);
  }
}

TEST(ValueTest, NilAndNullAnswerZeroAndTheirTexts) {
  // Nil is the absence of a value, null a value of its own; both convert to 0 but print
  // differently. For nil, description gives "(null)" while stringValue stays empty.
  Value nilValue;
  EXPECT_TRUE(nilValue.isNil());
  EXPECT_EQ(nilValue.intValue(), 0);
  EXPECT_EQ(nilValue.doubleValue(), 0.0);
  EXPECT_FALSE(nilValue.boolValue());
  EXPECT_EQ(nilValue.description(), "(null)");
  EXPECT_EQ(nilValue.stringValue(), "");
  EXPECT_FALSE(nilValue.string());
  EXPECT_EQ(nilValue.array(), nullptr);

  Value nullValue(null);
  EXPECT_TRUE(nullValue.isNull());
  EXPECT_EQ(nullValue.intValue(), 0);
  EXPECT_EQ(nullValue.description(), "<null>");
}

TEST(ValueTest, NumberKindsConvertLikeC) {
  EXPECT_EQ(Value(3.9).intValue(), 3);
  EXPECT_EQ(Value(-3.9).intValue(), -3);
  // Doubles beyond the 64-bit range clamp to its ends, whereas the narrow accessors below wrap:
  // 70000 becomes 70000 - 65536 = 4464, and 300 becomes 300 - 256 = 44.
  EXPECT_EQ(Value(1e30).longLongValue(), INT64_MAX);
  EXPECT_EQ(Value(-1e30).longLongValue(), INT64_MIN);
  EXPECT_EQ(Value(70000).shortValue(), static_cast<int16_t>(70000));
  EXPECT_EQ(Value(300).charValue(), static_cast<int8_t>(300));
  EXPECT_TRUE(Value(0.1).boolValue());
  EXPECT_FALSE(Value(0).boolValue());
  EXPECT_EQ(Value(uint64_t{18446744073709551615ULL}).unsignedLongLongValue(), UINT64_MAX);
  // Strings read shortValue/charValue through the integer value and truncate.
  EXPECT_EQ(Value("70000").shortValue(), static_cast<int16_t>(70000));
}

// Booleans print as digits and int8_t as a number, not a character. A float prints its own
// shortest form, so 0.1f is not widened to a longer double. Data prints as hex in groups of four
// bytes.
TEST(ValueTest, DescriptionTable) {
  struct Case {
    Value v;
    const char* text;
  };
  const Case cases[] = {
      {Value(true), "1"},
      {Value(false), "0"},
      {Value(int8_t{65}), "65"},
      {Value(int16_t{-3}), "-3"},
      {Value(42), "42"},
      {Value(int64_t{-9000000000}), "-9000000000"},
      {Value(1.0), "1"},
      {Value(1.5), "1.5"},
      {Value(0.1), "0.1"},
      {Value(0.1f), "0.1"},
      {Value(1.0 / 3), "0.3333333333333333"},
      {Value("文本"), "文本"},
      {Value(Date(0)), "1970-01-01 00:00:00 +0000"},
      {Value(Data::withString("\x01\x02\x03\x04\x05")), "<01020304 05>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.description(), c.text);
}

TEST(ValueTest, EqualityIsByValueAcrossNumberKinds) {
  EXPECT_TRUE(Value(1).isEqual(Value(1.0)));
  EXPECT_TRUE(Value(true).isEqual(Value(1)));
  EXPECT_FALSE(Value(1).isEqual(Value("1")));
  EXPECT_TRUE(Value(uint64_t{UINT64_MAX}).isEqual(Value(uint64_t{UINT64_MAX})));
  // Both sides have the same 64 bits, so the comparison has to take signedness into account
  // instead of comparing raw integers.
  EXPECT_FALSE(Value(int64_t{-1}).isEqual(Value(uint64_t{UINT64_MAX})));
  EXPECT_TRUE(Value().isEqual(Value(nil)));
  EXPECT_TRUE(Value(Array::make({1, "a"})).isEqual(Value(Array::make({1.0, "a"}))));
  EXPECT_FALSE(Value(Array::make({1})).isEqual(Value(Array::make({1, 2}))));
  auto d1 = Dictionary::make({{"A", 1}, {"B", "x"}});
  auto d2 = Dictionary::make({{"B", "x"}, {"A", 1}});
  EXPECT_TRUE(Value(d1).isEqual(Value(d2)));
}

TEST(ValueTest, ContainersAreSharedReferencesAndCopiesAreNot) {
  auto list = Array::make({1, 2});
  // Copying a Value copies the reference, so adding through b is seen through a. copy() makes a
  // new array, and adding a fourth element there leaves the original at three.
  Value a(list), b = a;
  b.array()->add(3);
  EXPECT_EQ(a.array()->count(), 3u);

  Value shallow = a.copy();
  shallow.array()->add(4);
  EXPECT_EQ(a.array()->count(), 3u);

  auto inner = Array::make({"x"});
  Value outer(Array::make({Value(inner)}));
  // A shallow copy has a new outer array around the same inner one; deepCopy replaces the inner
  // array as well. The checks compare pointers, and isEqual then confirms the contents still
  // match.
  Value sameInner = outer.copy();
  EXPECT_EQ(sameInner.array()->objectAtIndex(0).array(), inner);
  Value deep = outer.deepCopy();
  EXPECT_NE(deep.array()->objectAtIndex(0).array(), inner);
  EXPECT_TRUE(deep.isEqual(outer));
}

struct Model : Object {
  int n = 0;
  std::string className() const override { return "Model"; }
};

// deepCopy duplicates containers but not model objects: the copied list holds the very same
// pointer. An object asked for a number answers 0.
TEST(ValueTest, HoldsModelObjectsSharedInDeepCopies) {
  auto m = std::make_shared<Model>();
  Value v(m);
  EXPECT_TRUE(v.isObject());
  EXPECT_EQ(v.objectAs<Model>(), m);
  EXPECT_EQ(v.intValue(), 0);
  Value list(Array::make({v}));
  EXPECT_EQ(list.deepCopy().array()->objectAtIndex(0).objectAs<Model>(), m);
}

TEST(ArrayTest, OutOfRangeNeverRaises) {
  auto a = Array::make({"a", "b"});
  EXPECT_TRUE(a->objectAtIndex(2).isNil());
  EXPECT_FALSE(a->remove(5));
  EXPECT_FALSE(a->replace(2, "c"));
  // The array holds two elements, so index 3 is refused, while index 2, equal to the count,
  // appends. After the replacement it reads z, b, c, and sorting puts "b" first.
  EXPECT_FALSE(a->insert("c", 3));
  EXPECT_TRUE(a->insert("c", 2));
  EXPECT_TRUE(a->replace(0, "z"));
  EXPECT_EQ(a->indexOf(Value("c")), 2);
  EXPECT_EQ(a->indexOf(Value("q")), kNotFound);
  a->sort([](const Value& x, const Value& y) { return x.stringValue().compare(y.stringValue()); });
  EXPECT_EQ(a->objectAtIndex(0).stringValue(), "b");
}

TEST(DictionaryTest, KeepsInsertionOrderAndKeyPlaceOnReplace) {
  auto d = Dictionary::make();
  // The value comes first and the key second. Setting "Z" again replaces 1 with 4 but keeps the
  // key in first place, so there are three keys, not four.
  d->setObject(1, "Z");
  d->setObject(2, "A");
  d->setObject(3, 7);
  d->setObject(4, "Z");
  std::vector<std::string> keys;
  for (const auto& k : d->allKeys()) keys.push_back(k.description());
  EXPECT_EQ(keys, (std::vector<std::string>{"Z", "A", "7"}));
  EXPECT_EQ(d->objectForKey("Z").intValue(), 4);
  // Number keys match by value, as getVadDic's keys do.
  EXPECT_EQ(d->objectForKey(7.0).intValue(), 3);
  EXPECT_TRUE(d->objectForKey("missing").isNil());
  d->removeObject("Z");
  EXPECT_EQ(d->count(), 2u);
  EXPECT_EQ(d->objectForKey("A").intValue(), 2);
  d->setObject(Value(), "A");  // nil removes
  EXPECT_FALSE(d->contains("A"));
  // Number keys sort ahead of text keys and by value, so 2 precedes 10, which a comparison of
  // their texts would reverse.
  auto sorted = Dictionary::make({{"b", 1}, {"a", 2}, {10, 3}, {2, 4}});
  std::vector<std::string> order;
  for (const auto& k : sorted->sortedKeys()) order.push_back(k.description());
  EXPECT_EQ(order, (std::vector<std::string>{"2", "10", "a", "b"}));
}

TEST(DataTest, RangesOutsideTheDataNeverRaise) {
  auto d = Data::withString("abcdef");
  char buf[8] = {};
  EXPECT_TRUE(d->getBytes(buf, {1, 3}));
  EXPECT_EQ(std::string(buf, 3), "bcd");
  // Ranges are location and length: {4, 3} would end at 7 in six bytes. The INT64_MAX case would
  // overflow if the two were simply added, so the bounds check must avoid that sum. An empty range
  // at the very end, {6, 0}, is still valid.
  EXPECT_FALSE(d->getBytes(buf, {4, 3}));
  EXPECT_FALSE(d->getBytes(buf, {-1, 1}));
  EXPECT_FALSE(d->getBytes(buf, {INT64_MAX, 2}));
  EXPECT_FALSE(d->subdata({5, 2}));
  EXPECT_EQ((*d->subdata({6, 0}))->length(), 0u);
  // Growing fills the new bytes with zero. Replacing two bytes with three then shifts the tail by
  // one, so "abcdef" begins "XYZcd".
  d->setLength(8);
  EXPECT_EQ(d->bytes()[7], 0);
  EXPECT_TRUE(d->replaceBytes({0, 2}, "XYZ", 3));
  EXPECT_EQ(d->view().substr(0, 5), "XYZcd");
}

}  // namespace
}  // namespace ns
