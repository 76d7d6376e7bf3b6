// Quantity and name lookups in answers, code texts of grid columns, first row of a paged query.
#include <algorithm>
#include <array>

#include "Classes/Net/Hub/AnswerFields.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"

namespace trade_answers {
namespace {

// The server's sign for a missing value.

constexpr int32_t kCode = 140, kName = 141, kHolder = 123, kAccount = 121, kSeat = 173, kQuantity = 201,
                  kQuantity2 = 5540;

// Both spellings of a missing value must be tested, since a cell may be empty or hold the server's
// dash.
bool isBlank(const std::string& cell) { return cell.empty() || cell == kNoValue; }

// A quantity cell as the order forms show it: nothing or "－" is "0".
std::string quantity(const std::string& cell) { return isBlank(cell) ? "0" : cell; }

// Texts of values 0, 1 and 2, and of any other value.
struct CodeTexts {
    std::array<const char*, 3> known;
    const char* other;
    // The range check guards the array access: -1 and 3 both answer the other text instead of
    // reading outside known.
    std::string operator()(int32_t value) const { return value >= 0 && value < 3 ? known[value] : other; }
};

// Unknown currencies also read as 人民币, so GetBzStr(7) gives that word. A caller that must keep
// unknown values apart has to test them first, as currencyWords does.
constexpr CodeTexts kCurrency{{"人民币", "美元", "港币"}, "人民币"};
constexpr CodeTexts kModifiable{{"不可改单", "可改单", ""}, ""};
constexpr CodeTexts kCancellable{{"不可撤单", "可撤单", ""}, ""};
constexpr CodeTexts kBankRole{{"(辅)", "(主)", "(其他)"}, ""};
constexpr CodeTexts kIpoMethod{{"现金申购", "融资申购", ""}, ""};

}  // namespace

std::string GetKmsl(const ParseRecv* answer, const std::string& zqdm, const std::string& gddm,
                    const std::string& xwdm, const std::string& zjzh) {
    if (!answer_fields::succeeded(answer)) return "0";
    const int32_t rows = answer_fields::rowCount(*answer);
    for (int32_t i = 0; i < rows; ++i) {
        if (answer->getFieldData(i, kCode) != zqdm || answer->getFieldData(i, kHolder) != gddm) continue;
        const std::string account = answer->getFieldData(i, kAccount);
        if (!(isBlank(account) || zjzh.size() < 2 || account == zjzh)) continue;
        const std::string seat = answer->getFieldData(i, kSeat);
        if (!(isBlank(seat) || xwdm.empty() || seat == xwdm)) continue;
        // The first fitting row decides. If its quantity is blank the answer is "0", and later
        // rows that would fit too are not consulted.
        return quantity(answer->getFieldData(i, kQuantity));
    }
    return "0";
}

std::string GetZqmc(const ParseRecv* answer, const std::string& zqdm) {
    if (!answer) return "0";
    if (!answer->bsucflag) return "";
    const int32_t rows = answer_fields::rowCount(*answer);
    for (int32_t i = 0; i < rows; ++i)
        if (answer->getFieldData(i, kCode) == zqdm) return answer->getFieldData(i, kName);
    return "";
}

std::string GetKmsl2(const ParseRecv* answer, const std::string& zqdm) {
    if (!answer_fields::succeeded(answer)) return "0";
    const int32_t rows = answer_fields::rowCount(*answer);
    for (int32_t i = 0; i < rows; ++i) {
        if (answer->getFieldData(i, kCode) != zqdm) continue;
        std::string cell = answer->getFieldData(i, kQuantity);
        // Field 5540 steps in only for an empty cell. A dash in field 201 counts as present and
        // becomes "0" in the next step.
        if (cell.empty()) cell = answer->getFieldData(i, kQuantity2);
        std::string text = quantity(cell);
        // Turns "1,200" into "1200", so that the text can be read as a number.
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
        return text;
    }
    return "0";
}

std::string GetBzStr(int32_t value) { return kCurrency(value); }
std::string GetGdStr(int32_t value) { return kModifiable(value); }
std::string GetCdStr(int32_t value) { return kCancellable(value); }
std::string GetZzhStr(int32_t value) { return kBankRole(value); }
std::string GetSgfsStr(int32_t value) { return kIpoMethod(value); }

std::string ipoMethodNumber(const std::string& cell) {
    // Only 0 and 1 are tried because they alone have words. Value 2 has an empty text, so trying
    // it would turn an empty cell into "2" instead of returning it unchanged.
    for (int32_t value : {0, 1})
        if (cell == kIpoMethod(value)) return std::to_string(value);
    return cell;
}

int32_t GetStartIndex(const ClientInfo& client) { return client.m_nQsbs == 50 ? 0 : 1; }

}  // namespace trade_answers
