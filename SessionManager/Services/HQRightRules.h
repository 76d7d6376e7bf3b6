// The quote-rights rules of the "HQRightCtrl" section of the system configuration, and the check
// that decides whether a quote request (a "CTAJob_Redirect" body) is refused before it is sent.
//
// Rules are read once. Each rule belongs to a quote right and a target (0-4) and governs set codes
// (0-99) or domains; it may be limited to a region and exempt some codes. The user's right per
// target comes from "TargetRight" (targets 0 and 1) and from SetHQRight (targets 3 and 4).
// Not thread-safe: the owning service calls it under its lock.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qor::mobile {

class HQRightRules {
public:
    static constexpr int kTargets = 5;
    static constexpr int kSetCodes = 100;

    struct Verdict {
        bool refused = false;
        // GBK: "<TipInfo>[<key>]", or "<TipInfo>:区域错误[<key>]" for a region refusal.
        std::string message;
        // The first refusal of its target: the screens are told once.
        bool firstOfTarget = false;
    };

    // Reads the section from the configuration's JSON text (GBK). False, and no rule, without it.
    bool Load(const char* systemCfgText, size_t length);
    bool HasSection() const { return section_; }

    // The user's quote level for targets 3 and 4; relation 0 (refuse where a rule's right holds it).
    void SetHQRight(int level);

    // Checks a quote request of the given target, "ReqNo" and body for a user in that country.
    // Bodies too short for their layout pass, as do unknown request numbers and targets above 4.
    Verdict Check(int target, int reqNo, const void* body, size_t length, const std::string& country);

private:
    struct Rule {
        std::string right;
        int target = 0;
        std::string range;
        std::string tipInfo;
        std::string unCodes;
    };
    struct TargetRight {
        std::string right;
        int relation = 0;
        bool present = false;
        bool notified = false;
    };

    bool section_ = false;
    std::array<TargetRight, kTargets> targets_{};
    std::vector<std::unique_ptr<Rule>> rules_;
    std::map<std::string, const Rule*> byRightTarget_;
    std::array<std::array<const Rule*, kSetCodes>, kTargets> bySetCode_{};
    std::map<std::string, const Rule*> byDomain_;
};

}  // namespace qor::mobile
