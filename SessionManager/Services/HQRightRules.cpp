/*
 * Turns the quote-rights section of the configuration into rules and looks up the rule for each
 * outgoing quote request. Load fills two indexes, one by target and set code, one by domain and
 * target, both pointing into rules_. Check reads the set code or domain from the body, finds the
 * rule there and weighs it against the user's right for that target, which Load or SetHQRight must
 * have stored before. Until Load has found the section, Check refuses nothing.
 */
#include "SessionManager/Services/HQRightRules.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/Json.h"
#include "formats/JsonVariant.h"

namespace qor::mobile {
namespace {

// "区域错误" in GBK.
constexpr char kRegionError[] = "\xc7\xf8\xd3\xf2\xb4\xed\xce\xf3";

// The requests whose set code sits at offset 2 and code text at offset 4.
constexpr int kPlainRequests[] = {4650, 4653, 4654, 4655, 4670, 4671};

std::string member(JsonVariant* object, const char* name, size_t maxLength) {
    JsonVariantPtr value = JsonVariantGetMember(object, name, 0);
    if (!value) return {};
    std::string text = JsonVariantAsStr(value, 1);
    return text.substr(0, maxLength);
}

int integerMember(JsonVariant* object, const char* name, int fallback) {
    JsonVariantPtr value = JsonVariantGetMember(object, name, 0);
    return value ? JsonVariantAsInteger(value) : fallback;
}

// Empty text gives no parts, while a trailing comma gives a last empty part: "1,2," becomes "1",
// "2" and "".
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// The int16_t cast keeps the sign: bytes 2C 01 give 300 and FF FF give -1, so callers must check
// the range before using the result as an index.
int signedLe16(const unsigned char* p) { return int16_t(p[0] | p[1] << 8); }

// Stops at the first NUL, at maxLength or at the end of the body, whichever comes first, so an
// unterminated field is not read past the request.
std::string textAt(const unsigned char* body, size_t length, size_t at, size_t maxLength) {
    if (at >= length) return {};
    const char* text = reinterpret_cast<const char*>(body + at);
    return std::string(text, strnlen(text, std::min(maxLength, length - at)));
}

}  // namespace

bool HQRightRules::Load(const char* systemCfgText, size_t length) {
    JsonVariantPtr root = systemCfgText ? JsonVariantParseBuffer(systemCfgText, int(length), 936, 936) : nullptr;
    JsonVariantPtr section = root ? JsonVariantGetMember(root, "HQRightCtrl", 0) : nullptr;
    section_ = section != nullptr;
    if (!section_) return false;

    JsonVariantPtr targetRight = JsonVariantGetMember(section, "TargetRight", 0);
    for (int t : {0, 1}) {
        // A target without an entry keeps present false, and Check then applies no set-code rule
        // to it.
        JsonVariantPtr entry = targetRight ? JsonVariantGetMember(targetRight, std::to_string(t).c_str(), 0) : nullptr;
        if (!entry) continue;
        targets_[size_t(t)].right = member(entry, "Right", 7);
        targets_[size_t(t)].relation = integerMember(entry, "Relation", 1);
        targets_[size_t(t)].present = true;
    }

    JsonVariantPtr list = JsonVariantGetMember(section, "RightToSetCode", 0);
    JSONPOS pos = list ? JsonVariantGetFirstPosition(list) : 0;
    while (pos) {
        JsonVariantPtr element = JsonVariantGetNext(list, pos);
        if (!element) continue;
        auto rule = std::make_unique<Rule>();
        rule->right = member(element, "Right", 2);
        rule->target = integerMember(element, "Target", 0);
        rule->range = member(element, "Range", 3);
        rule->tipInfo = member(element, "TipInfo", 63);
        rule->unCodes = member(element, "UnCodes", 1023);
        const std::string key = rule->right + "_" + std::to_string(rule->target);
        // The first rule of a right and target wins. A later duplicate is dropped here, before its
        // set codes and domains are indexed, so it has no effect at all.
        if (byRightTarget_.count(key)) continue;
        const Rule* r = rule.get();
        // The indexes hold plain pointers; rules_ owns each Rule through a unique_ptr, so the
        // pointers stay valid when the vector grows.
        byRightTarget_[key] = r;
        rules_.push_back(std::move(rule));
        for (const std::string& code : split(member(element, "SetCodes", 23))) {
            long n = std::atol(code.c_str());
            // Both bounds guard the fixed 5 by 100 table. When two rules name the same target and
            // set code, the one read later takes the slot.
            if (r->target >= 0 && r->target < kTargets && n >= 0 && n < kSetCodes)
                bySetCode_[size_t(r->target)][size_t(n)] = r;
        }
        // The key must be built as Check builds it: domain 7 of target 0 is "7_0" in both places,
        // so a domain written as "07" would not be found.
        for (const std::string& domain : split(member(element, "DoMains", 255)))
            byDomain_[domain + "_" + std::to_string(r->target)] = r;
    }
    return true;
}

// Replaces right and relation but leaves notified as it is, so a new level does not make the next
// refusal count as the first again.
void HQRightRules::SetHQRight(int level) {
    for (int t : {3, 4}) {
        targets_[size_t(t)].right = std::to_string(level).substr(0, 7);
        targets_[size_t(t)].relation = 0;
        targets_[size_t(t)].present = true;
    }
}

HQRightRules::Verdict HQRightRules::Check(int target, int reqNo, const void* data, size_t length,
                                          const std::string& country) {
    Verdict verdict;
    if (!section_ || target < 0 || target >= kTargets || !data) return verdict;
    const auto* body = static_cast<const unsigned char*>(data);
    TargetRight& user = targets_[size_t(target)];

    std::string code;
    std::string key;
    const Rule* rule = nullptr;
    // This request carries a domain number at offset 2 instead of a set code and is looked up in
    // byDomain_.
    if (reqNo == 4652) {
        if (length < 4) return verdict;
        key = std::to_string(signedLe16(body + 2)) + "_" + std::to_string(target);
        auto it = byDomain_.find(key);
        rule = it == byDomain_.end() ? nullptr : it->second;
    } else {
        int setCode = 0;
        if (std::find(std::begin(kPlainRequests), std::end(kPlainRequests), reqNo) != std::end(kPlainRequests)) {
            if (length < 4) return verdict;
            setCode = signedLe16(body + 2);
            code = textAt(body, length, 4, 22);
        } else if (reqNo == 4651) {
            if (length < 24) return verdict;
            // The set code and code text are read only when the word at offset 22 is 1; otherwise
            // the lookup goes on with set code 0 and an empty code.
            if (signedLe16(body + 22) == 1) {
                if (length < 26) return verdict;
                setCode = signedLe16(body + 24);
                code = textAt(body, length, 26, 23);
            }
        } else {
            return verdict;
        }
        key = code + "_" + std::to_string(setCode);
        if (user.present && setCode >= 0 && setCode < kSetCodes) rule = bySetCode_[size_t(target)][size_t(setCode)];
    }
    if (!rule) return verdict;

    // This is a substring test of the user's right within the rule's right: a user right of "1" is
    // held by a rule right of "12". Relation 0 refuses on a match, relation 1 refuses without one,
    // and with any other relation only the region can refuse.
    const bool holdsRight = std::strstr(rule->right.c_str(), user.right.c_str()) != nullptr;
    const bool regionDiffers =
        !rule->range.empty() && !country.empty() && strcasecmp(rule->range.c_str(), country.c_str()) != 0;
    bool refused = (user.relation == 0 && holdsRight) || (user.relation == 1 && !holdsRight) || regionDiffers;
    // An exempt code also lifts a region refusal. With unCodes "600000,600519", a request for
    // 600519 passes.
    if (refused && !rule->unCodes.empty() && rule->unCodes.find(code) != std::string::npos) refused = false;
    if (!refused) return verdict;

    verdict.refused = true;
    verdict.message = regionDiffers ? rule->tipInfo + ":" + kRegionError + "[" + key + "]"
                                    : rule->tipInfo + "[" + key + "]";
    verdict.firstOfTarget = !user.notified;
    user.notified = true;
    return verdict;
}

}  // namespace qor::mobile
