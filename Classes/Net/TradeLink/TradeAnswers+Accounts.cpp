// Account reference lists and the Hong Kong customer answer.
#include <array>

#include "Classes/Net/Hub/AnswerFields.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"

namespace trade_answers {
namespace {

using answer_fields::Field;

// Both shareholder lists are filled from this table through shareholderRow, so a pair added here
// reaches getGDCXInfo and getXyPtGDCXInfo alike. The flag bhgtgd has no field of its own; it is
// derived from wttype after the fill.
constexpr std::array<Field<GdmxInfo>, 8> kShareholderFields{{
    {123, &GdmxInfo::gddm},
    {124, &GdmxInfo::gdmc},
    {125, &GdmxInfo::wttype},
    {121, &GdmxInfo::zjzh},
    {173, &GdmxInfo::xwdm},
    {116, &GdmxInfo::specTrade},
    {281, &GdmxInfo::bxyjygd},
    {1217, &GdmxInfo::memo},
}};

// Field numbers have a meaning only within one kind of answer: 125 goes to nAccountType here but
// to wttype in the shareholder table, so the tables cannot be merged.
constexpr std::array<Field<Qhxxmx>, 8> kFuturesFields{{
    {100, &Qhxxmx::njysdm},
    {101, &Qhxxmx::jysName},
    {140, &Qhxxmx::hycode},
    {141, &Qhxxmx::hyname},
    {542, &Qhxxmx::nMultiplier},
    {540, &Qhxxmx::lDeliveryDate},
    {544, &Qhxxmx::fminChangeUnit},
    {125, &Qhxxmx::nAccountType},
}};

// Field 246 (`nzzhbz`) is read by the bank-row rules, not by the tables.
constexpr std::array<Field<Yhxxmx>, 8> kBankFields{{
    {121, &Yhxxmx::yh_zjzh},
    {1101, &Yhxxmx::yhdm},
    {1102, &Yhxxmx::yhmc},
    {1103, &Yhxxmx::yhzh},
    {132, &Yhxxmx::nbz},
    {1120, &Yhxxmx::nzrmmflag},
    {1121, &Yhxxmx::nzcmmflag},
    {1123, &Yhxxmx::nyemmflag},
}};

// The Hong Kong customer answer carries no fund account and no currency for the bank (always 2).
constexpr std::array<Field<Yhxxmx>, 6> kHkBankFields{{
    {1101, &Yhxxmx::yhdm},
    {1102, &Yhxxmx::yhmc},
    {1103, &Yhxxmx::yhzh},
    {1120, &Yhxxmx::nzrmmflag},
    {1121, &Yhxxmx::nzcmmflag},
    {1123, &Yhxxmx::nyemmflag},
}};

// Applied to the same answer rows as kHkBankFields. Field 121 lands here, in khzjzh, and not in
// the bank record.
constexpr std::array<Field<GGKHxxmx>, 7> kHkCustomerFields{{
    {147, &GGKHxxmx::yhzt},
    {122, &GGKHxxmx::khmc},
    {1130, &GGKHxxmx::khzh},
    {452, &GGKHxxmx::zjlb},
    {454, &GGKHxxmx::zjhm},
    {1118, &GGKHxxmx::bankyyb},
    {121, &GGKHxxmx::khzjzh},
}};

// Read apart from the tables because a missing value has to be told from a sent 0; see bankRole.
constexpr int32_t kRoleField = 246;

// The two rules run after the fill because they test memo and wttype, which the fill has just set.
// They only raise flags and never clear them: with m_nQsbs 32 and memo "信用", bxyjygd ends up true
// whatever field 281 held. The type 40 rule applies to the main list only.
std::shared_ptr<GdmxInfo> shareholderRow(const ClientInfo& client, const ParseRecv& answer, int32_t row,
                                         bool mainList) {
    auto gd = std::make_shared<GdmxInfo>();
    answer_fields::fill<GdmxInfo>(*gd, answer, row, kShareholderFields);
    if (client.m_nQsbs == 32 && gd->memo == "信用") gd->bxyjygd = true;
    if (mainList && gd->wttype == 40) gd->bhgtgd = true;
    return gd;
}

// Rows marked 98 or 99 in field 246 are not bank accounts of the customer.
bool isSkippedBankRow(const ParseRecv& answer, int32_t row) {
    const int32_t role = answer_fields::number(answer, row, kRoleField);
    return role == 98 || role == 99;
}

// Without field 246 the first account is the secondary one and every later one the main one.
int32_t bankRole(const ParseRecv& answer, int32_t row) {
    // The raw text is tested first, so a sent 0 is taken as it is, while a missing field falls
    // back to the position. The row counts within the answer, skipped rows included: if row 0 is
    // skipped and row 1 has no field 246, row 1 still gets 1.
    if (answer.getFieldData(row, kRoleField).empty()) return row == 0 ? 0 : 1;
    return answer_fields::number(answer, row, kRoleField);
}

// Chooses the field table and the flag overrides in bankRow: Single serves getYHXXInfo, Multi
// getMultiYHXXInfo and HongKong getGGKHXXInfo.
enum class BankList { Single, Multi, HongKong };

std::shared_ptr<Yhxxmx> bankRow(const ClientInfo& client, const ParseRecv& answer, int32_t row, BankList list) {
    auto yh = std::make_shared<Yhxxmx>();
    if (list == BankList::HongKong) {
        answer_fields::fill<Yhxxmx>(*yh, answer, row, kHkBankFields);
        yh->nbz = 2;
    } else {
        answer_fields::fill<Yhxxmx>(*yh, answer, row, kBankFields);
        // These overrides must follow the fill, since they replace what fields 1120, 1121 and 1123
        // delivered. 104 sets all three flags to 3 in both the single and the multi list; 50
        // changes two flags in the single list only, and nyemmflag keeps the answer's value.
        if (client.m_nQsbs == 104) {
            yh->nzrmmflag = yh->nzcmmflag = yh->nyemmflag = 3;
        } else if (client.m_nQsbs == 50 && list == BankList::Single) {
            yh->nzrmmflag = 2;
            yh->nzcmmflag = 1;
        }
    }
    yh->nzzhbz = bankRole(answer, row);
    return yh;
}

// The result can be shorter than the answer, even empty, because skipped rows leave no gap; an
// index into it is not an answer row.
ListRef<Yhxxmx> bankRows(const ClientInfo& client, const ParseRecv& answer, BankList list) {
    const int32_t rows = answer_fields::rowCount(answer);
    auto out = makeList<Yhxxmx>(rows + 1);
    for (int32_t i = 0; i < rows; ++i)
        if (!isSkippedBankRow(answer, i)) out->push_back(bankRow(client, answer, i, list));
    return out;
}

// Lets the readers tell a successful answer without rows from a failure: they return true and
// leave the stored data as it was.
bool hasRows(const ParseRecv& answer) { return answer_fields::rowCount(answer) > 0; }

}  // namespace

// Replaces the shareholder list and presets the order input with the first account. Neither is
// touched by a failed or an empty answer.
bool getGDCXInfo(ClientInfo& client, InputSave& input, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    // An existing GdInfo is emptied and reused, so others sharing that object see the new rows
    // too.
    if (client.gdinfos) client.gdinfos->releasegdmxs();
    else client.gdinfos = std::make_shared<GdInfo>();
    const int32_t rows = answer_fields::rowCount(*answer);
    auto list = makeList<GdmxInfo>(rows);
    for (int32_t i = 0; i < rows; ++i) list->push_back(shareholderRow(client, *answer, i, true));
    client.gdinfos->gddms = list;
    const auto& login = client.logininfos;
    // Runs once the new list is in place. Without login data it gets 0 and a default Text.
    client.gdinfos->CalcGdInfo(login ? login->m_loginWtType : 0, login ? login->m_rawzjzh : Text());
    // Taking the front is valid here: hasRows has ruled out zero rows, and the loop adds one
    // record for each row.
    const auto& first = list->front();
    input.accoutType = static_cast<int16_t>(first->wttype);
    input.gddm = first->gddm;
    return true;
}

// Attaches a shareholder list to one entry of xykhs, the list getxyglzhCXInfo builds. The row
// check comes before the index check, so an empty answer returns true even for an index out of
// range; with rows, a bad index or a null entry returns false.
bool getXyPtGDCXInfo(ClientInfo& client, const ParseRecv* answer, int32_t index) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    const auto& infos = client.xykhhInfos;
    if (!infos || !infos->xykhs || index < 0 || static_cast<size_t>(index) >= infos->xykhs->size()) return false;
    const auto& entry = (*infos->xykhs)[static_cast<size_t>(index)];
    if (!entry) return false;
    const int32_t rows = answer_fields::rowCount(*answer);
    auto list = makeList<GdmxInfo>(rows);
    for (int32_t i = 0; i < rows; ++i) list->push_back(shareholderRow(client, *answer, i, false));
    entry->gddms = list;
    return true;
}

// Adds the linked accounts named in field 149 of row 0; further rows are not read. Entries are
// only appended, so the indexes getXyPtGDCXInfo takes keep pointing at the same accounts.
bool getxyglzhCXInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    const std::string text = answer->getFieldData(0, 149);
    if (text.empty()) return false;
    std::vector<std::string> ids;
    // A text without a comma is one id as a whole. With commas, "11,22," gives 11 and 22, and
    // "11,22,33" gives the same two.
    if (text.find(',') == std::string::npos) {
        ids.push_back(text);
    } else {
        // Each id ends at a ","; text after the last one is no id.
        for (size_t at = 0, comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
            ids.push_back(text.substr(at, comma - at));
    }
    if (!client.xykhhInfos) client.xykhhInfos = std::make_shared<xyglkhInfo>();
    if (!client.xykhhInfos->xykhs) client.xykhhInfos->xykhs = makeList<xyglkhmx>();
    for (const std::string& id : ids) {
        // A known account keeps its entry, and with it the shareholder list already attached
        // there.
        if (client.xykhhInfos->IsExistGlzh(id)) continue;
        auto entry = std::make_shared<xyglkhmx>();
        entry->strxykhh = id;
        client.xykhhInfos->xykhs->push_back(entry);
    }
    return true;
}

// Same pattern as the shareholder list: the container is reused, its rows are replaced, and an
// empty answer keeps the previous ones.
bool getKYHYCXInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    if (client.qhxxs) client.qhxxs->releaseqhmxs();
    else client.qhxxs = std::make_shared<QhxxInfo>();
    const int32_t rows = answer_fields::rowCount(*answer);
    auto list = makeList<Qhxxmx>(rows);
    for (int32_t i = 0; i < rows; ++i) {
        auto row = std::make_shared<Qhxxmx>();
        answer_fields::fill<Qhxxmx>(*row, *answer, i, kFuturesFields);
        list->push_back(row);
    }
    client.qhxxs->qhmxs = list;
    return true;
}

// Writes to the same yhxxs that getGGKHXXInfo fills, so whichever answer comes later determines
// the bank list.
bool getYHXXInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    if (client.yhxxs) client.yhxxs->releaseyhmxs();
    else client.yhxxs = std::make_shared<YhxxInfo>();
    client.yhxxs->yhmxs = bankRows(client, *answer, BankList::Single);
    return true;
}

bool getMultiYHXXInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    if (client.multiyhxxs) client.multiyhxxs->releaseyhmxs();
    else client.multiyhxxs = std::make_shared<MultiYhxxInfo>();
    client.multiyhxxs->multiyhmxs = bankRows(client, *answer, BankList::Multi);
    return true;
}

// Unlike the other readers, this one clears the list before it looks at the success flag: a failed
// answer returns false with an empty list, and success without rows returns true with an empty
// list. Only a null answer leaves the old items.
bool getLXCXInfo(std::vector<GridItems>& list, const ParseRecv* answer) {
    if (!answer) return false;
    list.clear();
    if (!answer->bsucflag) return false;
    const int32_t rows = answer_fields::rowCount(*answer);
    for (int32_t i = 0; i < rows; ++i) {
        GridItems items;
        answer->getItemData(items, i, 28);
        list.push_back(std::move(items));
    }
    return true;
}

// Builds two lists from the same rows. A skipped row is left out of both, so the bank and the
// customer at the same index come from the same answer row.
bool getGGKHXXInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return false;
    if (!hasRows(*answer)) return true;
    // Cleaning waits until the answer is known to have rows; before that point the previous lists
    // stay.
    cleanGGHKXXInfo(client);
    if (!client.yhxxs) client.yhxxs = std::make_shared<YhxxInfo>();
    const int32_t rows = answer_fields::rowCount(*answer);
    auto banks = makeList<Yhxxmx>(rows + 1);
    auto customers = makeList<GGKHxxmx>(rows + 1);
    for (int32_t i = 0; i < rows; ++i) {
        if (isSkippedBankRow(*answer, i)) continue;
        banks->push_back(bankRow(client, *answer, i, BankList::HongKong));
        auto customer = std::make_shared<GGKHxxmx>();
        answer_fields::fill<GGKHxxmx>(*customer, *answer, i, kHkCustomerFields);
        customers->push_back(customer);
    }
    client.yhxxs->yhmxs = banks;
    client.khxxs = customers;
    return true;
}

// Keeps the YhxxInfo object and releases only its rows, while the customer list is cleared in
// place, so others sharing it see it empty. The bank rows go even if getYHXXInfo stored them.
void cleanGGHKXXInfo(ClientInfo& client) {
    if (client.yhxxs && client.yhxxs->yhmxs) client.yhxxs->releaseyhmxs();
    if (client.khxxs && !client.khxxs->empty()) client.khxxs->clear();
}

}  // namespace trade_answers
