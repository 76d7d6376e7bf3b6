#pragma once
// The rules of a trade login that need no screen: the rows the login form shows for a broker
// configuration, what its password fields take, the branch number and its text, and the trade site
// a login attempt tries.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/QsConfig.h"
#include "Classes/Model/TradeSite.h"

namespace login_rules {

// Broker identifiers with rules of their own.
inline constexpr int16_t kBrokerLongAccount = 27;   // accounts of at least 11 characters
inline constexpr int16_t kBrokerBranchTwo = 104;    // branch number 2, written "%i"
inline constexpr int16_t kBrokerVirtualType9 = 50;  // virtual branch only for customer numbers
inline constexpr int16_t kBrokerLeadingZero = 18;   // 7-character accounts get a leading zero
inline constexpr int32_t kHongKongHost = 2;         // host type of the broker's Hong Kong trade host

// ---- form rows -----------------------------------------------------------------------------------
enum class Row { Branch, AccountType, Account, Password, CheckCode, SecureMode, SecureEntry, SaveAccount, Buttons, Notice };

struct RowInputs {
    const JyConfig* config = nullptr;  // null: no broker configuration
    const LoginMode* accountType = nullptr;  // the chosen account type
    const Yybs* branch = nullptr;            // the chosen branch
    bool buttons = false;                    // the OK/Cancel row is shown
};

// The rows in order. Branch row: the broker lists branches, and either its virtual branch table has
// no ranges or the chosen account type is neither 8 nor 9. Secure rows: one mode of type 0, or no
// mode at all, gives the check-code row; one mode of another type its entry row alone; several
// modes the mode row and the entry row. The notice row closes the list on the Hong Kong host.
std::vector<Row> formRows(const RowInputs& in);
// Height of a row: the save-account row is 53 points high, every other row 43.
double rowHeight(Row row);

// ---- passwords -----------------------------------------------------------------------------------
// What one of the login's password fields lets a person type. The broker file's LoginSet sets it
// when in use (`Use` not 0); without one in use there is no rule.
struct PasswordRule {
    int32_t characters = 0;   // 1 digits, 2 letters, 3 letters and digits, anything else no rule
    int32_t maxLength = 0;    // in characters; 0 no limit
    // Whether every byte of `typed` is one the rule's characters allow (true without a rule).
    bool takes(std::string_view typed) const;
    // Under a character rule the field also refuses a password holding a command word.
    bool refusesWord(std::string_view password) const;
};
// The rule of the login password field (PwdType, PwdMaxLength) and of the secure-mode entry
// (AuthType, AuthMaxLength), read from the broker configuration the login reads (the hub's
// `brokerConfig()`).
PasswordRule passwordRule(const JyConfig* config);
PasswordRule authRule(const JyConfig* config);
// Why the login could not take `password`, a new password a change form is about to send, as its
// password: the message names the login's rule and the form's own name of the password
// (`newName`, e.g. "新登录密码"). Empty when the login could take it.
std::string loginWouldRefuse(std::string_view password, const PasswordRule& rule, std::string_view newName);

// ---- branch number -------------------------------------------------------------------------------
// SetVirtualYybID: the branch number from the virtual branch table. With a branch chosen, or no
// table, or no ranges: the branch's id, 0 without a branch. Broker 18 writes a leading zero into a
// 7-character `account` (the caller's field takes it back). An account shorter than the head
// matches no range.
int32_t virtualBranchId(const JyConfig& config, int16_t broker, const Yybs* branch, std::string& account);
// The branch number of a login: 2 for broker 104; the virtual branch (1 when that gives 0) for
// broker 50 with account type 9 and for brokers 48 and 114; 1 otherwise.
int32_t branchNumber(int16_t broker, int16_t accountType, int32_t virtualBranch);
// Its text in the requests: "%i" for broker 104, "%04i" otherwise.
std::string branchIdText(int16_t broker, int32_t number);

// ---- sites ---------------------------------------------------------------------------------------
// A site fits when no host type is asked (-1) or the site has it.
bool siteFits(int32_t wantedHostType, const TradeSite& site);
// The first trade site whose host type fits and whose weight equals the quote site's, or -1.
int32_t siteMatchingQuoteWeight(const std::vector<std::shared_ptr<TradeSite>>& sites, int32_t wantedHostType,
                                int32_t quoteWeight);

}  // namespace login_rules
