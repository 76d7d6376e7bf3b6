/*
 * Turns a comma-separated text of name patterns into prefix and extension parts, then tests names
 * against them. The constructor fills the rule list once and Matches only reads it. A name is
 * accepted as soon as one rule fits, so the order of the rules does not affect the result, and an
 * empty set accepts no name.
 */
#include "SessionManager/Upgrade/DecryptRuleSet.h"

#include <strings.h>

namespace qor::mobile {

namespace {

constexpr size_t kMaxExtension = 7;

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The extension of the name's file part, without its dot, at most 7 characters.
std::string Extension(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) return {};
    return std::string(file.substr(dot + 1, kMaxExtension));
}

}  // namespace

DecryptRuleSet::DecryptRuleSet(std::string_view text) {
    text = text.substr(0, kMaxText);
    std::vector<Rule> rules;
    // Counts empty items too, so doubled commas use up the limit of 15. Rules gather in a local
    // list, which leaves the set empty when the limit is exceeded.
    size_t items = 0;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        ++items;
        if (!item.empty()) {
            const size_t star = item.find('*');
            Rule rule;
            rule.prefix = std::string(item.substr(0, star));
            if (star != std::string_view::npos) rule.after = std::string(item.substr(star + 1));
            rules.push_back(std::move(rule));
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (items <= kMaxRules) m_rules = std::move(rules);
}

bool DecryptRuleSet::Matches(std::string_view name) const {
    for (const Rule& rule : m_rules) {
        // The prefix is compared with the whole name, folders included, but the extension comes
        // from the file part alone: "img*.png" matches "img/a.PNG". An item "*" leaves both parts
        // empty and matches every name.
        if (!rule.prefix.empty() && name.substr(0, rule.prefix.size()) != rule.prefix) continue;
        if (rule.after.empty()) return true;
        const std::string wanted = rule.after.substr(1);
        if (strcasecmp(wanted.c_str(), Extension(name).c_str()) == 0) return true;
    }
    return false;
}

}  // namespace qor::mobile
