/*
 * Serves the side services of an account: a risk questionnaire and its grading, creation and
 * redemption of exchange fund units, and money moves between the main account and its assistant.
 * Answer replies to the lookups itself and passes fund orders, transfers and collections to their
 * own methods. The main account's money lives in the caller's ledger, while the assistant's is
 * kept here per fund account and starts at a fixed sum. One counter numbers all three kinds of
 * operation, and it advances only once a request has been accepted.
 */
#include "tests/peers/trade/TradeSecondaryDesk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {

// The position of an option is its score in LevelOf, so options must run from the most cautious to
// the boldest. The grading also counts on a top score of 2 for each question, which means three
// options. The doubled backslashes send the characters \r\n as text, not as a line break.
const std::vector<TradeSecondaryDesk::Question>& TradeSecondaryDesk::Questionnaire() {
    static const std::vector<Question> questions{
        {"您的年龄处于哪个区间?", {"30岁以下", "30岁至50岁", "50岁以上"}},
        {"您的证券投资经验有多久?", {"没有经验", "1年至5年", "5年以上"}},
        {"您能承受的最大投资亏损是多少?\\r\\n(以投资本金计)", {"不能承受亏损", "10%以内", "30%以上"}},
    };
    return questions;
}

// Expects one option index per question, each closed by a semicolon, such as 1;2;0; for the three
// questions. Anything else yields no level.
std::optional<std::string> TradeSecondaryDesk::LevelOf(const std::string& answers) {
    const auto& questions = Questionnaire();
    size_t at = 0, score = 0, answered = 0;
    while (at < answers.size()) {
        const size_t end = answers.find(';', at);
        // Refuses a last answer without its semicolon, an empty answer, and more answers than
        // there are questions; the last test also guards the index into questions below.
        if (end == std::string::npos || end == at || answered >= questions.size()) return std::nullopt;
        const std::string choice = answers.substr(at, end - at);
        char* stop = nullptr;
        const long option = std::strtol(choice.c_str(), &stop, 10);
        // The whole piece must be a number, so 1a is refused, and it must point at an existing
        // option.
        if (*stop != '\0' || option < 0 || size_t(option) >= questions[answered].options.size()) return std::nullopt;
        score += size_t(option);
        ++answered;
        at = end + 1;
    }
    if (answered != questions.size()) return std::nullopt;
    static const char* const kLevels[] = {"保守型", "稳健型", "积极型"};
    // Three questions give 0 to 6 points, spread over the levels by score * 3 / 7: 0 to 2 give the
    // first, 3 and 4 the second, 5 and 6 the third. The added 1 in the divisor matters at the top,
    // where 18 / 6 would be 3 and run past the array.
    return kLevels[score * 3 / (2 * questions.size() + 1)];
}

std::optional<TradeAnswer> TradeSecondaryDesk::Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount) {
    const std::string func = RequestField(request.text, "FuncID");
    if (func == "138") {
        // Rows of one table need the same number of cells, so the longest question sets the number
        // of option columns and shorter ones are padded with empty cells.
        size_t widest = 0;
        for (const Question& q : Questionnaire()) widest = std::max(widest, q.options.size());
        std::vector<std::pair<std::string, std::string>> columns{{"N1301", "题目"}, {"N1302", "选项数"}};
        for (size_t i = 0; i < widest; ++i) columns.push_back({"N" + std::to_string(1303 + i), "选项"});
        std::vector<std::vector<std::string>> rows;
        for (const Question& q : Questionnaire()) {
            std::vector<std::string> row{q.text, std::to_string(q.options.size())};
            for (size_t i = 0; i < widest; ++i) row.push_back(i < q.options.size() ? q.options[i] : "");
            rows.push_back(std::move(row));
        }
        return TradeAnswer{.text = TradeTable("", columns, rows)};
    }
    if (func == "136") {
        const auto level = LevelOf(RequestField(request.text, "F149"));
        // An incomplete or malformed set of answers is refused as a whole; no partial grade is
        // given.
        if (!level) return TradeAnswer{.text = TradeRefusal("-81", kIncomplete)};
        const std::vector<std::vector<std::string>> rows{{"风险测评已完成,您的风险承受能力为:" + *level}};
        return TradeAnswer{.text = TradeTable("", {{"N149", "信息"}}, rows)};
    }
    if (func == "3002") {
        const std::string code = RequestField(request.text, "F601");
        const auto q = TradeOrderBook::QuoteOf(code);
        // A price step of one thousandth is what marks an exchange fund here; EtfOrder applies the
        // same test.
        const bool etf = q && q->tick == 1;
        // The most units the operation can take: whole creation units the available money buys, or
        // the units held that can be redeemed.
        long long most = 0;
        if (etf && RequestField(request.text, "F603") == "1") {
            for (const Holding& h : ledger.holdings)
                if (h.code == code) most = h.sellable;
        } else if (etf && q->last > 0) {
            // The first division drops the fraction, so money for 2.7 creation units counts as 2
            // before it is turned back into units. The check on the last price keeps the divisor
            // from being zero.
            most = ledger.availableThousandths() / (q->last * kCreationUnit) * kCreationUnit;
        }
        // For a code that is not an exchange fund the name and quantity stay blank, but the
        // available money is still reported.
        const std::vector<std::vector<std::string>> rows{{code, etf ? q->name : std::string(), Money(ledger.availableThousandths()),
                                                          etf ? std::to_string(most) : std::string()}};
        return TradeAnswer{.text = TradeTable(
                               "", {{"N601", "基金代码"}, {"N602", "基金名称"}, {"N301", "可用资金"}, {"N211", "最大数量"}}, rows)};
    }
    if (func == "3000") return EtfOrder(request, ledger);
    // Lists the bank accounts only when F1108 is absent or empty; with a value there, the request
    // falls through to nullopt. The last column tells the main account (1) from the assistant (0).
    if (func == "922" && RequestField(request.text, "F1108").empty()) {
        const std::vector<std::vector<std::string>> rows{
            {fundAccount, "0102", "工商银行", "6222000011112222", "0", "0", "0", "0", "1"},
            {AssistantOf(fundAccount), "0105", "建设银行", "6227000033334444", "0", "0", "0", "0", "0"}};
        return TradeAnswer{.text = TradeTable("", {{"N121", "资金账号"}, {"N1101", "银行代码"}, {"N1102", "银行名称"},
                                                   {"N1103", "银行账号"}, {"N132", "币种"}, {"N1120", "转入密码"},
                                                   {"N1121", "转出密码"}, {"N1123", "余额密码"}, {"N246", "主辅"}},
                                              rows)};
    }
    if (func == "134") return Transfer(request, ledger, fundAccount);
    if (func == "132") return Collect(request, ledger, fundAccount);
    return std::nullopt;
}

// The first use for a fund account enters the starting sum; later calls find the existing entry.
// Callers change the balance through the returned reference.
int64_t& TradeSecondaryDesk::assistant(const std::string& fundAccount) {
    return assistantCash_.try_emplace(fundAccount, kAssistantCash).first->second;
}

// Reports the starting sum for an account not used yet without creating an entry, which lets it
// stay const.
int64_t TradeSecondaryDesk::AssistantCash(const std::string& fundAccount) const {
    auto it = assistantCash_.find(fundAccount);
    return it == assistantCash_.end() ? kAssistantCash : it->second;
}

namespace {

// The last value of a field a request carries more than once (the account head comes first).
std::string LastField(const std::string& text, const std::string& key) {
    // The leading & lets the first field match like the others and stops the key from matching the
    // tail of a longer name.
    const std::string wanted = "&" + key + "=";
    const size_t at = ("&" + text).rfind(wanted);
    if (at == std::string::npos) return "";
    // The position was found in text with one extra character in front, hence the minus 1. In
    // F121=A&F121=B the match is at 7, the key with its signs is 6 long, and the value starts at
    // 12.
    const size_t from = at + wanted.size() - 1;
    return text.substr(from, text.find('&', from) == std::string::npos ? std::string::npos : text.find('&', from) - from);
}

// Pads the number to six digits, so ZJ and 1 give ZJ000001. The caller advances the counter.
TradeAnswer Serial(const char* prefix, int serial) {
    char number[24];
    std::snprintf(number, sizeof number, "%s%06d", prefix, serial);
    return TradeAnswer{.text = TradeTable("", {{"N1106", "委托编号"}, {"N149", "信息"}}, {{number, ""}})};
}

}  // namespace

// Moves money between the two accounts of one fund account, in either direction. Each check comes
// before the first change, so a refused transfer leaves both balances as they were.
std::optional<TradeAnswer> TradeSecondaryDesk::Transfer(const TradeRequest& request, Ledger& ledger,
                                                        const std::string& fundAccount) {
    const std::string out = RequestField(request.text, "F228"), in = RequestField(request.text, "F229");
    const std::string other = AssistantOf(fundAccount);
    auto ours = [&](const std::string& a) { return a == fundAccount || a == other; };
    // Both ends must belong to this fund account, which also means that an out side other than the
    // main account can only be the assistant below.
    if (!ours(out) || !ours(in)) return TradeAnswer{.text = TradeRefusal("-95", kNotOurs)};
    if (out == in) return TradeAnswer{.text = TradeRefusal("-96", kSameAccount)};
    const auto amount = ParseThousandths(RequestField(request.text, "F1107"));
    if (!amount || *amount <= 0) return TradeAnswer{.text = TradeRefusal("-62", kBadAmount)};
    int64_t& help = assistant(fundAccount);
    const bool fromMain = out == fundAccount;
    // The main account can give only what open buys do not hold; the assistant has no held money,
    // so its whole balance counts.
    if (*amount > (fromMain ? ledger.availableThousandths() : help)) return TradeAnswer{.text = TradeRefusal("-63", kTooLittle)};
    (fromMain ? ledger.cashThousandths : help) -= *amount;
    (fromMain ? help : ledger.cashThousandths) += *amount;
    return Serial("ZJ", ++serial_);
}

// Gathers all free money into the account named, whichever of the two it is. Having nothing to
// move is no error and still gets a number.
std::optional<TradeAnswer> TradeSecondaryDesk::Collect(const TradeRequest& request, Ledger& ledger,
                                                       const std::string& fundAccount) {
    // The account head uses F121 as well, so the target is the last one in the request.
    const std::string into = LastField(request.text, "F121");
    int64_t& help = assistant(fundAccount);
    if (into == fundAccount) {
        ledger.cashThousandths += help;
        help = 0;
    } else if (into == AssistantOf(fundAccount)) {
        // Money held by open buys stays behind: with 100,000,000 in cash and 8,620,000 held,
        // 91,380,000 moves and the cash left equals the held part.
        const int64_t moved = ledger.availableThousandths();
        ledger.cashThousandths -= moved;
        help += moved;
    } else {
        return TradeAnswer{.text = TradeRefusal("-95", kNotOurs)};
    }
    return Serial("GJ", ++serial_);
}

// Settles at once at the latest price, straight into cash and holdings. It adds no entry to the
// ledger's orders, so lists built from those do not show it. F603 of 0 creates units; any other
// value redeems them.
std::optional<TradeAnswer> TradeSecondaryDesk::EtfOrder(const TradeRequest& request, Ledger& ledger) {
    auto refuse = [](const char* number, const char* text) { return TradeAnswer{.text = TradeRefusal(number, text)}; };
    const std::string code = RequestField(request.text, "F601");
    const auto q = TradeOrderBook::QuoteOf(code);
    if (!q || q->tick != 1) return refuse("-91", kNotAnEtf);
    const long long units = std::atoll(RequestField(request.text, "F604").c_str());
    // Text that is not a number reads as 0 and is refused here too.
    if (units <= 0 || units % kCreationUnit != 0) return refuse("-92", kNotAUnit);
    const int64_t value = q->last * units;
    auto held = std::find_if(ledger.holdings.begin(), ledger.holdings.end(), [&](const Holding& h) { return h.code == code; });
    if (RequestField(request.text, "F603") == "0") {
        if (value > ledger.availableThousandths()) return refuse("-93", TradeOrderBook::kNoMoney);
        ledger.cashThousandths -= value;
        if (held == ledger.holdings.end()) {
            // New units enter as sellable straight away, so they can be redeemed the same day.
            ledger.holdings.push_back({code, q->name, q->setcode, units, units, q->last});
        } else {
            // The average is weighted by quantity and must be worked out before the quantity
            // grows. Equal amounts at 3,000 and 3,500 give 3,250; any fraction of a thousandth is
            // dropped.
            held->costThousandths = (held->costThousandths * held->quantity + value) / (held->quantity + units);
            held->quantity += units;
            held->sellable += units;
        }
    } else {
        // The test for a missing holding has to come first, since the second one dereferences it.
        // Units held by an open sell are not in sellable and cannot be redeemed.
        if (held == ledger.holdings.end() || held->sellable < units) return refuse("-94", kNoUnits);
        held->quantity -= units;
        held->sellable -= units;
        ledger.cashThousandths += value;
        // A holding with nothing left leaves the list. Erasing invalidates the iterator, so this
        // comes after its last use.
        if (held->quantity == 0) ledger.holdings.erase(held);
    }
    char contract[16];
    std::snprintf(contract, sizeof contract, "ETF%06d", ++serial_);
    return TradeAnswer{.text = TradeTable("", {{"N146", "合同号"}, {"N149", "信息"}}, {{contract, ""}})};
}

}  // namespace peers
