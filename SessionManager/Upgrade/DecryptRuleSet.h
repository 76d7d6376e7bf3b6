// The decrypt rules of a secured package or folder: the "DecryptRule" text of its "manifest.json",
// comma-separated rules of the form prefix "*" ".ext", either side possibly empty. A name is
// deciphered when any rule matches it: its first characters equal the prefix (byte for byte) and,
// when the rule has text after "*", its extension equals that text after its first character,
// ignoring case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::mobile {

class DecryptRuleSet {
public:
    static constexpr size_t kMaxRules = 15;
    static constexpr size_t kMaxText = 259;

    // At most 259 characters are read; a text of more than 15 rules holds none. Empty items
    // (a doubled or trailing comma) are no rules: an empty rule would match every name.
    explicit DecryptRuleSet(std::string_view text);

    size_t Count() const { return m_rules.size(); }
    bool Matches(std::string_view name) const;

private:
    struct Rule {
        std::string prefix;
        std::string after;  // the text after "*", with its dot
    };
    std::vector<Rule> m_rules;
};

}  // namespace qor::mobile
