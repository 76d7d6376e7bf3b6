/*
 * Runs quote requests against a set of right rules and checks which ones are refused and with what
 * text. The rules come from a JSON text, the request bodies from small helpers that put the set
 * code and the code text where the layout of the request number expects them. A rules object
 * remembers for which targets it has already refused something, so the order of Check() calls on
 * one object matters for the first-notice flag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionManager/Services/HQRightRules.h"

using namespace qor::mobile;

namespace {

// Target 0 names no relation and is treated as relation 1: the user's "3" is not among the rule's
// "12", so the request is refused. Target 1 has relation 0, which turns this round: the user's "5"
// is held by the rule, and that refuses.
constexpr char kConfig[] = R"({
  "Public": {"UserNewCache": 1},
  "HQRightCtrl": {
    "TargetRight": {"0": {"Right": "3"}, "1": {"Right": "5", "Relation": 0}},
    "RightToSetCode": [
      {"Right": "12", "Target": 0, "SetCodes": "1,2,120", "TipInfo": "L2 only"},
      {"Right": "12", "Target": 0, "SetCodes": "3", "TipInfo": "duplicate of right and target"},
      {"Right": "5", "Target": 1, "SetCodes": "7", "Range": "CN", "TipInfo": "mainland", "UnCodes": "000001,600000"},
      {"Right": "23", "Target": 3, "SetCodes": "8", "TipInfo": "level"},
      {"Right": "9", "Target": 2, "DoMains": "31,32", "TipInfo": "domain"}
    ]
  }
})";

// A request of the plain layout: set code at 2, code text at 4.
std::string plain(int setCode, const char* code) {
    // The zero fill also ends the code text and leaves byte 3 at zero, so only the low byte of the
    // set code needs writing.
    std::string b(28, '\0');
    b[2] = char(setCode);
    std::memcpy(&b[4], code, std::strlen(code));
    return b;
}

std::string single4651(int setCode, const char* code) {
    std::string b(48, '\0');
    // The stock flag. With it at zero a 4651 request passes, as one of the cases shows.
    b[22] = 1;
    b[24] = char(setCode);
    std::memcpy(&b[26], code, std::strlen(code));
    return b;
}

TEST(HQRightRules, RefusesByRightRelationRegionAndExemptions) {
    HQRightRules rules;
    ASSERT_TRUE(rules.Load(kConfig, sizeof kConfig - 1));
    // This level counts for target 3, where rule right "23" holds the 2. Target 2 does not get it.
    rules.SetHQRight(2);
    struct Case {
        const char* name;
        int target;
        int reqNo;
        // The 23-byte body of the last case ends before the set code at offset 24, so Check() must
        // go by the given size and let it pass.
        std::string body;
        const char* country;
        bool refused;
        // The tip followed by code and set code, as in "L2 only[600519_2]". A 4652 refusal shows
        // the domain number in front instead, as in "domain[31_2]". Empty when the request passes.
        std::string message;
    } cases[] = {
        {"relation 1, rule right lacks the user's", 0, 4650, plain(1, "600000"), "", true, "L2 only[600000_1]"},
        {"set code 120 is ignored", 0, 4650, plain(120 & 0xff, "x"), "", false, ""},
        {"duplicate rule never applies", 0, 4650, plain(3, "x"), "", false, ""},
        {"4651 reads offsets 24 and 26", 0, 4651, single4651(2, "600519"), "", true, "L2 only[600519_2]"},
        {"4651 without a stock flag", 0, 4651, std::string(48, '\0'), "", false, ""},
        {"relation 0, right held", 1, 4653, plain(7, "300750"), "", true, "mainland[300750_7]"},
        {"region case-insensitive", 1, 4653, plain(7, "300750"), "cn", true, "mainland[300750_7]"},
        {"exempt code", 1, 4653, plain(7, "600000"), "", false, ""},
        {"level 2 held by rule right 23", 3, 4654, plain(8, "a"), "", true, "level[a_8]"},
        {"level is not set for target 2", 2, 4650, plain(8, "a"), "", false, ""},
        {"domain rule of 4652", 2, 4652, plain(31, ""), "", true, "domain[31_2]"},
        {"unknown domain", 2, 4652, plain(33, ""), "", false, ""},
        {"target above 4", 6, 4650, plain(1, "600000"), "", false, ""},
        {"other request", 0, 4660, plain(1, "600000"), "", false, ""},
        {"lying length", 0, 4651, std::string(23, '\0'), "", false, ""},
    };
    // All cases share one rules object, so the first-notice flag would depend on their order and
    // is left to the next test.
    for (const Case& c : cases) {
        HQRightRules::Verdict v = rules.Check(c.target, c.reqNo, c.body.data(), c.body.size(), c.country);
        EXPECT_EQ(v.refused, c.refused) << c.name;
        EXPECT_EQ(v.message, c.message) << c.name;
    }
}

TEST(HQRightRules, RegionRefusalAndFirstNoticePerTarget) {
    HQRightRules rules;
    ASSERT_TRUE(rules.Load(kConfig, sizeof kConfig - 1));
    // Target 1: relation 0 and the rule's right "5" holds the user's "5", so refused anyway; a
    // different country adds the region text.
    auto first = rules.Check(1, 4653, plain(7, "300750").data(), 28, "HK");
    EXPECT_TRUE(first.refused);
    EXPECT_EQ(first.message, "mainland:\xc7\xf8\xd3\xf2\xb4\xed\xce\xf3[300750_7]");
    EXPECT_TRUE(first.firstOfTarget);
    // The temporary body lives until the end of the full expression, so its data pointer is good
    // for the whole call.
    auto second = rules.Check(1, 4653, plain(7, "300751").data(), 28, "");
    EXPECT_TRUE(second.refused);
    EXPECT_FALSE(second.firstOfTarget);
    // Target 0 still has its own first notice, although target 1 has used up its one.
    EXPECT_TRUE(rules.Check(0, 4650, plain(1, "x").data(), 28, "").firstOfTarget);
}

TEST(HQRightRules, WithoutTheSectionEverythingPasses) {
    HQRightRules rules;
    EXPECT_FALSE(rules.Load(R"({"Public": {}})", 14));
    EXPECT_FALSE(rules.Load("not json", 8));
    rules.SetHQRight(2);
    // Without loaded rules the request passes that the first test sees refused with "level[a_8]".
    EXPECT_FALSE(rules.Check(3, 4654, plain(8, "a").data(), 28, "").refused);
}

}  // namespace
