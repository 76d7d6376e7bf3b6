// Fund and wealth-product lists: the same records filled from two field sets.
#include <array>

#include "Classes/Net/Hub/AnswerFields.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"

namespace trade_answers {
namespace {

using answer_fields::Member;

// The values index DualField::id, so they must stay 0 and 1 in the order the tables list their
// field numbers.
enum class Family { Fund = 0, Product = 1 };

// One member read from a fund answer field or a wealth-product answer field.
template <class T>
struct DualField {
    Member<T> member;
    std::array<int32_t, 2> id;  // by Family
};

// The fund number comes first, the product number second: jjdm is read from 402 for a fund and
// from 391 for a product. A repeated number means both families use the same field. getLcdqdmInfo
// reads this table too, with the product column.
constexpr std::array<DualField<JjdmInfo>, 11> kCodeFields{{
    {&JjdmInfo::jjgsdm, {426, 393}},
    {&JjdmInfo::jjdm, {402, 391}},
    {&JjdmInfo::jjmc, {403, 392}},
    {&JjdmInfo::jjjyzt, {147, 147}},
    {&JjdmInfo::jjjz, {406, 396}},
    {&JjdmInfo::grzdsgje, {419, 419}},
    {&JjdmInfo::frzdsgje, {420, 420}},
    {&JjdmInfo::njjjyzt, {425, 395}},
    {&JjdmInfo::zdcyfe, {421, 421}},
    {&JjdmInfo::zgshfe, {422, 422}},
    {&JjdmInfo::njjbs, {411, 397}},
}};

// The company code filled here also serves as the key of the account map.
constexpr std::array<DualField<JjZhInfo>, 5> kAccountFields{{
    {&JjZhInfo::jjgsdm, {426, 393}},
    {&JjZhInfo::jjgsmc, {401, 394}},
    {&JjZhInfo::jjzh, {417, 390}},
    {&JjZhInfo::khmc, {122, 122}},
    {&JjZhInfo::zjhm, {454, 454}},
}};

// Company answers use the same fields for both families.
constexpr int32_t kCompanyCode = 426, kCompanyName = 401;

// Makes a fresh record and reads each member from the field of the given family; for {402, 391},
// Family::Product picks 391.
template <class T, size_t N>
std::shared_ptr<T> build(const ParseRecv& answer, int32_t row, const std::array<DualField<T>, N>& table,
                         Family family) {
    auto record = std::make_shared<T>();
    for (const auto& f : table) answer_fields::read(*record, answer, row, f.id[static_cast<size_t>(family)], f.member);
    return record;
}

// Creates the family's JjInfo on first use. Funds and products have separate ones, so an answer
// for one family leaves the other's lists alone. The reference is into an object owned by the
// client and holds only while that slot is not replaced.
JjInfo& container(ClientInfo& client, Family family) {
    auto& slot = family == Family::Fund ? client.jjinfos : client.lcinfos;
    if (!slot) slot = std::make_shared<JjInfo>();
    return *slot;
}

// Empties a list or map before letting it go: screens that still hold it see it empty, as they
// expect after a new answer.
template <class L>
void drop(L& list) {
    if (list) list->clear();
    list = nullptr;
}

// The empty string is static so the returned reference outlives the call. Records with a null code
// all share the empty key, where the last one wins.
const std::string& key(const Text& text) {
    static const std::string kNone;
    return text ? *text : kNone;
}

// A failed answer changes nothing. After a successful one the three lists and counters start
// afresh, so with no rows the lists are null and the counters 0.
bool codes(ClientInfo& client, const ParseRecv* answer, Family family) {
    if (!answer_fields::succeeded(answer)) return false;
    JjInfo& jj = container(client, family);
    drop(jj.jjsgdminfo);
    drop(jj.jjrgdminfo);
    drop(jj.jjdminfo);
    jj.nkrgjjnum = jj.nksgjjnum = jj.njjnum = 0;
    const int32_t rows = answer_fields::rowCount(*answer);
    // An empty answer keeps the code map of the previous one: order forms may still look codes up.
    if (rows == 0) return true;
    jj.jjdminfo = makeList<JjdmInfo>(rows + 1);
    jj.jjsgdminfo = makeList<JjdmInfo>(rows + 1);
    jj.jjrgdminfo = makeList<JjdmInfo>(rows + 1);
    // A new map is made instead of clearing the old one, so a holder of the old map keeps its
    // contents. If a code occurs twice, the list has both records and the map the later one.
    jj.jjdmdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjdmInfo>>>();
    for (int32_t i = 0; i < rows; ++i) {
        auto code = build(*answer, i, kCodeFields, family);
        jj.jjdminfo->push_back(code);
        (*jj.jjdmdict)[key(code->jjdm)] = code;
        // Status 0 and 1 each have their own list and counter; other values go only into the full
        // list. Statuses 0, 1, 2, 0 give nksgjjnum 2, nkrgjjnum 1 and njjnum 4.
        if (code->njjjyzt == 0) {
            ++jj.nksgjjnum;
            jj.jjsgdminfo->push_back(code);
        } else if (code->njjjyzt == 1) {
            ++jj.nkrgjjnum;
            jj.jjrgdminfo->push_back(code);
        }
        ++jj.njjnum;
    }
    return true;
}

// The map is keyed by company code, not by account number: with two accounts at one company it
// finds the later one, while the list has both. An empty answer drops the list but keeps the
// previous map.
bool accounts(ClientInfo& client, const ParseRecv* answer, Family family) {
    if (!answer_fields::succeeded(answer)) return false;
    JjInfo& jj = container(client, family);
    drop(jj.jjzhinfo);
    const int32_t rows = answer_fields::rowCount(*answer);
    if (rows == 0) return true;
    jj.jjzhinfo = makeList<JjZhInfo>(rows + 1);
    jj.jjzhdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjZhInfo>>>();
    for (int32_t i = 0; i < rows; ++i) {
        auto account = build(*answer, i, kAccountFields, family);
        jj.jjzhinfo->push_back(account);
        (*jj.jjzhdict)[key(account->jjgsdm)] = account;
    }
    return true;
}

bool companies(ClientInfo& client, const ParseRecv* answer, Family family) {
    if (!answer_fields::succeeded(answer)) return false;
    JjInfo& jj = container(client, family);
    drop(jj.jjgsinfo);
    const int32_t rows = answer_fields::rowCount(*answer);
    if (rows == 0) return true;
    jj.jjgsinfo = makeList<JjgsInfo>(rows + 1);
    // Borrowed from the client for the loop. Without it every company is kept for funds and none
    // for products; the product list is then empty, not null.
    const Tradeccf* ccf = client.tradeccf.get();
    for (int32_t i = 0; i < rows; ++i) {
        const Text code = answer->getFieldData(i, kCompanyCode);
        // Funds leave out the wealth-product companies; products keep only those.
        const bool keep = family == Family::Fund ? !(ccf && ccf->IsExceptLcgsdm(code)) : (ccf && ccf->Islcgsdm(code));
        if (!keep) continue;
        auto company = std::make_shared<JjgsInfo>();
        company->jjgsdm = code;
        company->jjgsmc = answer->getFieldData(i, kCompanyName);
        // Needs code and name set first, as it reads them back from the record: "05" and "ABC"
        // give "05 ABC".
        company->jjgsdesc = *company->jjgsdm + " " + *company->jjgsmc;
        jj.jjgsinfo->push_back(company);
    }
    return true;
}

}  // namespace

// Each pair of readers shares one body. The family selects the container, and beyond that the
// field numbers for accounts and codes, or the filter for companies.
bool getJjgsInfo(ClientInfo& client, const ParseRecv* answer) { return companies(client, answer, Family::Fund); }
bool getLcgsInfo(ClientInfo& client, const ParseRecv* answer) { return companies(client, answer, Family::Product); }
bool getJjZhInfo(ClientInfo& client, const ParseRecv* answer) { return accounts(client, answer, Family::Fund); }
bool getLcZhInfo(ClientInfo& client, const ParseRecv* answer) { return accounts(client, answer, Family::Product); }
bool getJjdmInfo(ClientInfo& client, const ParseRecv* answer) { return codes(client, answer, Family::Fund); }
bool getLcdmInfo(ClientInfo& client, const ParseRecv* answer) { return codes(client, answer, Family::Product); }

// Stores product codes in a list, map and counter of their own, so the map filled by getLcdmInfo
// is untouched. There is no split by status here.
bool getLcdqdmInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    JjInfo& jj = container(client, Family::Product);
    drop(jj.lcdqdminfo);
    // Dropped before the row check, unlike the map in codes: after an empty answer no earlier code
    // can be looked up here.
    drop(jj.lcdqdict);
    jj.nlcdqnum = 0;
    const int32_t rows = answer_fields::rowCount(*answer);
    if (rows == 0) return true;
    jj.lcdqdminfo = makeList<JjdmInfo>(rows + 1);
    jj.lcdqdict = std::make_shared<std::unordered_map<std::string, std::shared_ptr<JjdmInfo>>>();
    for (int32_t i = 0; i < rows; ++i) {
        auto code = build(*answer, i, kCodeFields, Family::Product);
        jj.lcdqdminfo->push_back(code);
        (*jj.lcdqdict)[key(code->jjdm)] = code;
        ++jj.nlcdqnum;
    }
    return true;
}

}  // namespace trade_answers
