// Query grids: display rows with coded columns turned into words, widened columns, the total row
// count and the next page's position; and the holdings summaries behind the totals line.
#include <array>

#include "Classes/Net/Hub/AnswerFields.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Font.h"

namespace trade_answers {
namespace {

using answer_fields::number;

constexpr int32_t kTotalRows = 1289, kNextPosition = 1286;
// The first three kinds carry a holdings summary, see summaryFor. Shareholder pages build their
// rows through fundsRow as well, but without a summary holder.
constexpr int32_t kPositions = 10, kFundShares = 69, kProductShares = 81, kShareholders = 2;

// A coded column's cell in words; nothing for a column shown as it is.
struct ColumnWords {
    int32_t field;
    // Gets the whole answer and the row besides the cell, because modifiableWords must look at the
    // security code in the same row.
    std::string (*words)(const ParseRecv& answer, int32_t row, const std::string& cell);
};

// Tests the value before asking GetBzStr, which would call any unknown number 人民币. A cell such as
// "3", or one that already holds a word, is shown unchanged.
std::string currencyWords(const ParseRecv&, int32_t, const std::string& cell) {
    return cell == "0" || cell == "1" || cell == "2" ? GetBzStr(model::intValue(cell)) : cell;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "港币" has six bytes and
// counts as 2.
size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

// Only Hong Kong orders (five-character codes) can be modified.
std::string modifiableWords(const ParseRecv& answer, int32_t row, const std::string& cell) {
    // Code "00700" has five characters, so its cell "1" reads 可改单. For "600000" the value 0 is
    // passed whatever the cell says, which gives 不可改单.
    return GetGdStr(characters(answer.getFieldData(row, 140)) == 5 ? model::intValue(cell) : 0);
}

constexpr int32_t kCurrencyField = 132;
// The currency entry must stay first: wordsFor returns element 0 for any column titled 币种,
// whatever its field number.
constexpr std::array<ColumnWords, 4> kColumnWords{{
    {kCurrencyField, currencyWords},
    {239, modifiableWords},
    {168, [](const ParseRecv&, int32_t, const std::string& cell) { return GetCdStr(model::intValue(cell)); }},
    {246, [](const ParseRecv&, int32_t, const std::string& cell) { return GetZzhStr(model::intValue(cell)); }},
}};

// The Hong Kong IPO applications (kinds 38 and 61) name their method; elsewhere field 234 is
// another value (a plan's condition).
std::string ipoMethodWords(const ParseRecv&, int32_t, const std::string& cell) {
    // Other values keep their text, since GetSgfsStr would blank them.
    return cell == "0" || cell == "1" ? GetSgfsStr(model::intValue(cell)) : cell;
}
constexpr ColumnWords kIpoMethodWords{234, ipoMethodWords};

// The checks go from narrow to wide: the IPO method for its two query kinds, then the column
// title, then the field number. The pointer refers to a constant table and stays valid; null means
// the cell is shown as it came.
const ColumnWords* wordsFor(const RecvField& column, int32_t queryIndex) {
    if ((queryIndex == 38 || queryIndex == 61) && column.m_dwFieldId == kIpoMethodWords.field) return &kIpoMethodWords;
    if (column.m_sFieldName == "币种") return &kColumnWords[0];
    for (const ColumnWords& c : kColumnWords)
        if (c.field == column.m_dwFieldId) return &c;
    return nullptr;
}

const ui::Font& gridFont() {
    // Built on the first call and reused, as widen measures with it for every converted cell.
    static const ui::Font font = ui::Font::systemFont(20);
    return font;
}

// A column only grows, so after several rows it has the width of its widest text. The fraction is
// cut off: a text 95.6 wide raises a maxwidth of 80 to 95.
void widen(RecvField& column, const std::string& text) {
    const double width = ui::sizeWithFont(text, gridFont()).width;
    if (width > column.maxwidth) column.maxwidth = static_cast<int32_t>(width);
}

// The summary record a page of funds figures adds to, and where the page's result goes.
struct Summary {
    // Members of ClientInfo, not values: raw is what GetGfcxInfo, GetFecxInfo2 or GetLcFecxInfo2
    // stored, shown is what getCXInfo writes once the page is converted.
    st_zjgfinfo ClientInfo::*raw;
    st_zjgfinfo ClientInfo::*shown;
};

// Null marks a query kind without a summary, and the first getCXInfo uses that to choose how it
// builds rows.
const Summary* summaryFor(int32_t queryIndex) {
    static constexpr Summary kPositionsSummary{&ClientInfo::strawzjgf, &ClientInfo::stzjgf};
    static constexpr Summary kFundSummary{&ClientInfo::strawzjgfjj, &ClientInfo::stzjgfjj};
    static constexpr Summary kProductSummary{&ClientInfo::strawzjgflc, &ClientInfo::stzjgflc};
    switch (queryIndex) {
        case kPositions: return &kPositionsSummary;
        case kFundShares: return &kFundSummary;
        case kProductShares: return &kProductSummary;
        default: return nullptr;
    }
}

// Steps shared by both grid methods: false when there is nothing to convert (the result is then "").
bool startGrid(const ParseRecv* answer, int32_t& rownum, bool& sucflag, const std::string& brokerName) {
    // Set before the answer is checked, so a null answer leaves 0 and false rather than the
    // caller's old values.
    rownum = 0;
    sucflag = false;
    if (!answer) return false;
    if (!answer->bsucflag) {
        rownum = -2;
        if (answer->btipflag) {
            auto alert = ui::make<ui::AlertView>(brokerName, "错误信息:" + answer->psErrorNum + "," + answer->psErrorData,
                                                 std::weak_ptr<ui::AlertViewDelegate>(), "确定",
                                                 std::vector<std::string>{});
            alert->show();
        }
        return false;
    }
    sucflag = true;
    // A successful answer without rows leaves sucflag true and rownum 0, which sets it apart from
    // a failure with false and -2.
    return answer_fields::rowCount(*answer) > 0;
}

GridItems fundsRow(ParseRecv& answer, ClientInfo& client, int32_t row, int32_t queryIndex, ZjgfInfoClass* holder) {
    // The broker number is put into the answer before the row is converted, so getItemData2 finds
    // it there.
    answer.m_nqsid = client.m_nQsbs;
    GridItems items;
    answer.getItemData2(items, row, queryIndex, client, holder);
    return items;
}

bool isVisible(const std::shared_ptr<RecvField>& column) { return column && column->m_bvisible; }

}  // namespace

std::string getCXInfo(ClientInfo& client, ParseRecv* answer, std::vector<GridItems>& list, int32_t queryIndex,
                      int32_t& rownum, bool& sucflag, const std::string& brokerName) {
    // Has to be read before startGrid, which overwrites sucflag with the outcome of the answer.
    const bool filter = sucflag;
    if (!startGrid(answer, rownum, sucflag, brokerName)) return "";
    rownum = number(*answer, 0, kTotalRows);
    // Without a positive total in field 1289 the page's own row count stands in for it.
    if (rownum <= 0) rownum = answer->nrownum;
    std::string next = answer->getFieldData(0, kNextPosition);

    const Summary* summary = summaryFor(queryIndex);
    ZjgfInfoClass holder;
    // The holder starts from the stored record and then serves every row of the page, so the
    // matching summary function must have run first for its figures to be included.
    if (summary) holder.setStzjgf(client.*summary->raw);
    const auto& columns = answer->sFieldColstr;
    const int32_t rows = answer_fields::rowCount(*answer);
    for (int32_t i = 0; i < rows; ++i) {
        const auto& cells = answer->sData[static_cast<size_t>(i)];
        // Rows and column lists may differ in length; the shorter one bounds j for both arrays.
        const size_t shown = std::min(cells.size(), columns.size());
        if (summary || queryIndex == kShareholders) {
            list.push_back(fundsRow(*answer, client, i, queryIndex, summary ? &holder : nullptr));
        } else if (queryIndex == 27 || queryIndex == 87) {
            GridItems items;
            for (size_t j = 0; j < shown; ++j)
                if (isVisible(columns[j])) items.emplace_back(cells[j]);
            if (items.empty()) {
                // Rows left out are also taken off the total: with 20 reported and two dropped on
                // this page, rownum ends at 18.
                --rownum;
                continue;
            }
            // Set afresh for each row, so the outcome for one row does not carry over to the next.
            bool keep = filter;
            answer->getItemData1(items, i, queryIndex, keep);
            if (keep) list.push_back(std::move(items));
            else --rownum;
        } else if (!columns.empty()) {
            GridItems items;
            for (size_t j = 0; j < shown; ++j) {
                if (!isVisible(columns[j])) continue;
                const ColumnWords* words = wordsFor(*columns[j], queryIndex);
                if (!words) {
                    items.emplace_back(cells[j]);
                    continue;
                }
                std::string text = words->words(*answer, i, cells[j]);
                // Must measure before the text is moved into the row on the next line.
                widen(*columns[j], text);
                items.emplace_back(std::move(text));
            }
            if (!items.empty()) {
                answer->getItemData(items, i, queryIndex);
                list.push_back(std::move(items));
            }
        }
    }
    // Written once after the last row, and to the shown record, so the raw one is not overwritten
    // with page results.
    if (summary) client.*summary->shown = holder.stzjgf();
    return next;
}

std::string getCXInfo(ClientInfo& client, ParseRecv* answer, ParseRecv* parse2, std::vector<GridItems>& list,
                      int32_t queryIndex, int32_t& rownum, bool& sucflag, const std::string& brokerName) {
    if (!startGrid(answer, rownum, sucflag, brokerName)) return "";
    rownum = number(*answer, 0, kTotalRows);
    std::string next = answer->getFieldData(0, kNextPosition);
    // Other query kinds still get their total and next position, but add no rows.
    if (queryIndex != kPositions) return next;
    // summaryFor has an entry for the positions kind, so the pointer is not null here.
    const Summary& summary = *summaryFor(kPositions);
    ZjgfInfoClass holder;
    holder.setStzjgf(client.*summary.raw);
    const int32_t rows = answer_fields::rowCount(*answer);
    for (int32_t i = 0; i < rows; ++i) {
        GridItems items = fundsRow(*answer, client, i, kPositions, &holder);
        if (parse2) {
            const auto& columns = parse2->sFieldColstr;
            for (size_t j = 0; j < std::min(columns.size(), items.size()); ++j)
                if (columns[j])
                    if (const auto* text = std::get_if<std::string>(&items[j])) widen(*columns[j], *text);
        }
        list.push_back(std::move(items));
    }
    client.*summary.shown = holder.stzjgf();
    return next;
}

void GetGfcxInfo(ClientInfo& client, const ParseRecv* answer) {
    if (!answer_fields::succeeded(answer)) return;
    // Summed in a local record that replaces strawzjgf as a whole at the end. A successful answer
    // without rows therefore resets the summary to zero, unlike sharesSummary, which keeps the old
    // one.
    st_zjgfinfo record{};
    const std::string account = client.GetRealZjzh();
    const int32_t rows = answer_fields::rowCount(*answer);
    auto value = [&](int32_t row, int32_t field) { return model::doubleValue(answer->getFieldData(row, field)); };
    for (int32_t i = 0; i < rows; ++i) {
        const std::string owner = answer->getFieldData(i, 121);
        if (!(owner.empty() || owner == kNoValue || owner == account)) continue;
        int32_t c = 0;
        // Hong Kong accounts name the currency in the row, in field 132 for broker 16 and 125
        // otherwise. Other accounts derive it from the shareholder code in field 123, which needs
        // gdinfos to be loaded; without it the lookup runs on kind 0.
        if (client.m_bggflag) c = number(*answer, i, client.m_nQsbs == 16 ? kCurrencyField : 125);
        else c = ClientInfo::GetBzFromZhlb(client.gdinfos ? client.gdinfos->GetZhlbFromGddm(answer->getFieldData(i, 123)) : 0);
        // The record holds three currencies; a row naming another has no place in it.
        if (c < 0 || c > 2) continue;
        const size_t k = static_cast<size_t>(c);
        const double marketValue = value(i, 205);
        record.zsz[k] += marketValue;
        record.fdyk[k] += value(i, client.m_nQsbs == 53 ? 327 : 204);
        record.zrzsz[k] += value(i, 5505);
        // Rows with 10 in field 213 count against the total but still add to the market value:
        // 1000 from an ordinary row and 300 from such a row give zsz 1300 and zzc 700. Broker 53
        // then adds field 632 less field 630.
        record.zzc[k] += number(*answer, i, 213) == 10 ? -marketValue : marketValue;
        if (client.m_nQsbs == 53) record.zzc[k] += value(i, 632) - value(i, 630);
    }
    client.strawzjgf = record;
}

namespace {

// Fund and product shares add up into currency 0 of their own triples.
struct SharesSummary {
    // Pointers to members let one routine fill either the fund or the product triples; total and
    // marketValue both receive the same sum.
    std::array<double, 3> st_zjgfinfo::*total;
    std::array<double, 3> st_zjgfinfo::*marketValue;
    std::array<double, 3> st_zjgfinfo::*profit;
    st_zjgfinfo ClientInfo::*target;
};

void sharesSummary(ClientInfo& client, const ParseRecv* answer, const SharesSummary& s) {
    if (!answer_fields::succeeded(answer)) return;
    const int32_t rows = answer_fields::rowCount(*answer);
    // No rows means the previous summary stays in place.
    if (rows == 0) return;
    double a = 0, b = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const std::string owner = answer->getFieldData(i, 121);
        // Rows without an owner always count. While m_zjzh is null they are the only ones that do,
        // and the null test also guards the dereference.
        if (!(owner.empty() || owner == kNoValue || (client.m_zjzh && owner == *client.m_zjzh))) continue;
        a += model::doubleValue(answer->getFieldData(i, 205));
        b += model::doubleValue(answer->getFieldData(i, 204));
    }
    // Starts from zeros and replaces the target whole, so currencies 1 and 2 end at 0. Two rows
    // with 500 and 250 in field 205 give 750 as both total and market value.
    st_zjgfinfo record{};
    (record.*s.total)[0] = (record.*s.marketValue)[0] = a;
    (record.*s.profit)[0] = b;
    client.*s.target = record;
}

}  // namespace

void GetFecxInfo2(ClientInfo& client, const ParseRecv* answer) {
    sharesSummary(client, answer, {&st_zjgfinfo::jjzzc, &st_zjgfinfo::jjzsz, &st_zjgfinfo::jjfdyk, &ClientInfo::strawzjgfjj});
}

void GetLcFecxInfo2(ClientInfo& client, const ParseRecv* answer) {
    sharesSummary(client, answer, {&st_zjgfinfo::lczzc, &st_zjgfinfo::lczsz, &st_zjgfinfo::lcfdyk, &ClientInfo::strawzjgflc});
}

}  // namespace trade_answers
