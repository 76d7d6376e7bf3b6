/*
 * Works out, from the broker configuration and the user's choices, which rows a login form shows,
 * what its password fields accept, which branch number a login carries and which trade site
 * matches a quote site. No state is kept between calls, and the one input changed is the account
 * text in virtualBranchId. A branch number passes from virtualBranchId through branchNumber to
 * branchIdText, while passwordRule and authRule produce the PasswordRule that loginWouldRefuse
 * applies. A missing configuration gives defaults: the check-code row and password rules without
 * limits.
 */
#include "Classes/Trade/Login/LoginRules.h"

#include <cstdio>

#include "Classes/Model/ModelBase.h"
#include "Classes/Tools/KBCustomTextField.h"

namespace login_rules {

namespace {

// Callers that got true may dereference vyybs and yybrange without checking them again.
bool hasRanges(const JyConfig& config) {
    return config.vyybs && config.vyybs->yybrange && !config.vyybs->yybrange->empty();
}

}  // namespace

std::vector<Row> formRows(const RowInputs& in) {
    std::vector<Row> rows;
    const JyConfig* c = in.config;
    const bool branches = c && c->yybs && !c->yybs->empty();
    // A missing account type passes this test, yet with ranges present the row still needs a
    // chosen type. So with ranges, type 8 or no type hides the branch row and type 1 shows it.
    const bool typeTakesBranch = !in.accountType || (in.accountType->zhlx != 8 && in.accountType->zhlx != 9);
    if (branches && (!hasRanges(*c) || (in.accountType && typeTakesBranch))) rows.push_back(Row::Branch);
    rows.insert(rows.end(), {Row::AccountType, Row::Account, Row::Password});
    const size_t modes = c && c->secure ? c->secure->size() : 0;
    if (modes > 1) {
        rows.insert(rows.end(), {Row::SecureMode, Row::SecureEntry});
    } else if (modes == 1 && (*c->secure)[0] && (*c->secure)[0]->ntype != 0) {
        // A single mode that is null or of type 0 falls through to the check-code row, as does a
        // null list, which counts as zero modes.
        rows.push_back(Row::SecureEntry);
    } else {
        rows.push_back(Row::CheckCode);
    }
    rows.push_back(Row::SaveAccount);
    if (in.buttons) rows.push_back(Row::Buttons);
    if (in.branch && in.branch->hosttype == kHongKongHost) rows.push_back(Row::Notice);
    return rows;
}

double rowHeight(Row row) { return row == Row::SaveAccount ? 53 : 43; }

namespace {

// Null also stands for a set that is present but switched off, so both rule readers fall back to
// an empty PasswordRule.
const LoginSet* setInUse(const JyConfig* config) {
    return config && config->loginsets && config->loginsets->buse != 0 ? config->loginsets.get() : nullptr;
}

// Keeps the index into kOnly within bounds: takes() can fail only for 1 to 3, which become entries
// 0 to 2.
bool hasCharacterRule(int32_t characters) { return characters >= 1 && characters <= 3; }

// The refusals name the login's character rule.
constexpr const char* kOnly[] = {"数字", "字母", "字母和数字"};

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx), so a three-byte
// Chinese character adds 1.
size_t characterCount(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

PasswordRule passwordRule(const JyConfig* config) {
    const LoginSet* set = setInUse(config);
    return set ? PasswordRule{set->pwdtype, set->pwdmaxlength} : PasswordRule{};
}

PasswordRule authRule(const JyConfig* config) {
    const LoginSet* set = setInUse(config);
    return set ? PasswordRule{set->authtype, set->authmaxlength} : PasswordRule{};
}

bool PasswordRule::takes(std::string_view typed) const {
    if (!hasCharacterRule(characters)) return true;
    // The test is per byte and ASCII only, so under a rule any byte of a multi-byte character is
    // refused. Empty text passes.
    for (unsigned char c : typed) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (characters == 1 ? !digit : characters == 2 ? !letter : !(digit || letter)) return false;
    }
    return true;
}

bool PasswordRule::refusesWord(std::string_view password) const {
    return hasCharacterRule(characters) && KBCustomTextField::IsSqlCommand(password);
}

// The first broken rule decides the message: characters, then command words, then length. With
// maxLength 6, seven digits pass the first test under rule 1 and are refused by the last.
std::string loginWouldRefuse(std::string_view password, const PasswordRule& rule, std::string_view newName) {
    const std::string name(newName);
    if (!rule.takes(password))
        return std::string("交易登录的密码只能输入") + kOnly[rule.characters - 1] + "," + name + "不能含有其他字符!";
    if (rule.refusesWord(password))
        return "交易登录的密码不能含有select、update、delete或insert," + name + "也不能!";
    if (rule.maxLength > 0 && characterCount(password) > size_t(rule.maxLength))
        return "交易登录的密码最多" + std::to_string(rule.maxLength) + "位," + name + "不能更长!";
    return {};
}

int32_t virtualBranchId(const JyConfig& config, int16_t broker, const Yybs* branch, std::string& account) {
    if (branch || !hasRanges(config)) return branch ? model::intValue(branch->yybid.value_or("")) : 0;
    const Vyyb& table = *config.vyybs;
    // Padding comes before the length test, so "1234567" is measured as 8 characters and the
    // ranges are searched with the padded text.
    if (broker == kBrokerLeadingZero && account.size() == 7) account = "0" + account;
    // A short account gets a number one past the count of ranges: with 5 ranges it is 6.
    if (broker == kBrokerLeadingZero && static_cast<int32_t>(account.size()) < table.maxaccountlen)
        return static_cast<int32_t>(table.yybrange->size()) + 1;
    // An account shorter than the head has no head: no range can match it.
    if (table.headlen >= 1 && account.size() < static_cast<size_t>(table.headlen)) return 0;
    // With headlen 3, account "12045678" gives head 120. Without a head length the head is 0,
    // which matches only a range that includes 0.
    const int32_t head = table.headlen < 1 ? 0 : model::intValue(account.substr(0, table.headlen));
    for (const auto& range : *table.yybrange) {
        if (!range) continue;
        for (int32_t j = 0; j < range->nRealNum; ++j)
            if (range->GetStartRange(j) <= head && head <= range->GetEndRange(j)) return range->ids;
    }
    return 0;
}

int32_t branchNumber(int16_t broker, int16_t accountType, int32_t virtualBranch) {
    if (broker == kBrokerBranchTwo) return 2;
    if ((broker == kBrokerVirtualType9 && accountType == 9) || broker == 48 || broker == 114)
        return virtualBranch == 0 ? 1 : virtualBranch;
    return 1;
}

std::string branchIdText(int16_t broker, int32_t number) {
    char text[16];
    // Number 7 becomes "0007", or "7" for broker 104. Narrowing to 16 bits keeps the text to six
    // characters at most, which fits the buffer.
    std::snprintf(text, sizeof text, broker == kBrokerBranchTwo ? "%i" : "%04i", static_cast<int16_t>(number));
    return text;
}

bool siteFits(int32_t wantedHostType, const TradeSite& site) {
    return wantedHostType == -1 || wantedHostType == site.hosttype;
}

int32_t siteMatchingQuoteWeight(const std::vector<std::shared_ptr<TradeSite>>& sites, int32_t wantedHostType,
                                int32_t quoteWeight) {
    // Null entries are skipped but still counted, so the result indexes the caller's own list.
    for (size_t i = 0; i < sites.size(); ++i)
        if (sites[i] && siteFits(wantedHostType, *sites[i]) && sites[i]->weight == quoteWeight)
            return static_cast<int32_t>(i);
    return -1;
}

}  // namespace login_rules
