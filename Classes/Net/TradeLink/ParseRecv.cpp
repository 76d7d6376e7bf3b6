/*
 * Turns the body of one trade answer into a status, a column table and rows of text cells, then
 * turns those rows into grid cells and colours. Parsing runs one way: the frame is opened to text,
 * the status line decides whether a table follows, the column line fills the column list and the
 * id map, and each later line becomes a row. Both column containers share the same field objects,
 * so a width raised by a row is seen through either. The row formatters read the parsed state by
 * row and field id, so parsing has to come first; a field that is absent reads as an empty text.
 */
#include "Classes/Net/TradeLink/ParseRecv.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Font.h"

namespace {

constexpr char kSep = '\x01';
constexpr std::string_view kCrLf = "\r\n";

int32_t intOf(std::string_view text) { return ns::Value(text).intValue(); }
double doubleOf(std::string_view text) { return ns::Value(text).doubleValue(); }

// The width of a text in the 20-point system font. Cells are mostly ASCII figures: their width
// is the sum of the characters' advances, measured once per character and metric, which keeps
// parsing a large answer fast; other texts are measured whole.
int32_t widthOf(std::string_view text) {
    static const cg::Font font{"System", 20, false};
    // Remembers which metrics object filled the table; another object makes the cached advances
    // stale, so all 128 are reset to -1, the mark for "not measured yet".
    static const cg::FontMetrics* measuredWith = nullptr;
    static double advances[128];
    const cg::FontMetrics& metric = cg::metrics();
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return static_cast<int32_t>(metric.advance(text, font));
    if (measuredWith != &metric) {
        for (int c = 0; c < 128; ++c) advances[c] = -1;
        measuredWith = &metric;
    }
    double width = 0;
    for (char c : text) {
        double& a = advances[static_cast<unsigned char>(c)];
        if (a < 0) a = metric.advance(std::string_view(&c, 1), font);
        width += a;
    }
    // The fraction is cut once, after the sum: three advances of 10.4 give 31, where cutting each
    // one would give 30.
    return static_cast<int32_t>(width);
}

// Hides the listed ids and the whole range 1200 to 1500 except 1217, so 1217 and 1501 are shown
// and 1218 is not. A hidden column is still parsed and can be read by id.
bool isHiddenColumn(int32_t id) {
    static constexpr int32_t kHidden[] = {100, 113, 125, 130, 166, 209, 246, 250, 307, 310, 321, 513, 514, 1233, 1289};
    if (std::find(std::begin(kHidden), std::end(kHidden), id) != std::end(kHidden)) return true;
    return id >= 1200 && id <= 1500 && id != 1217;
}

// Gives the local date as eight digits, such as "20240105", the form getItemData1 compares with
// field 142 as plain text.
std::string todayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &local);
    return buf;
}

}  // namespace

// Leaves the column table and the rows empty, so getFieldData on such an answer returns an empty
// text for every row and id.
std::shared_ptr<ParseRecv> ParseRecv::localError(std::string sign, std::string number, std::string text) {
    auto answer = std::make_shared<ParseRecv>();
    answer->bsucflag = false;
    answer->psErrorSign = std::move(sign);
    answer->psErrorNum = std::move(number);
    answer->psErrorData = std::move(text);
    return answer;
}

// Changes the status alone. Columns and rows already stored stay, so a caller that fails halfway
// through a table has to clear them itself, as parseText does.
void ParseRecv::generror() {
    // Copied from texts built once (GCC 12 misreads literal assignment under -O2 -Wrestrict).
    static const std::string kSign = "S", kNumber = "-104", kText = kUnreadable;
    bsucflag = false;
    psErrorSign = kSign;
    psErrorNum = kNumber;
    psErrorData = kText;
}

int ParseRecv::parseit(const uint8_t* frame, size_t length) {
    // Read from the frame before the body is opened, so the session number is set even when
    // opening fails and 3 is returned.
    sessionID = trade_frame::readU64(frame, length, 9);
    std::optional<std::string> text = trade_frame::openBody(frame, length, bencrypted, bcompressed, rawlen);
    if (!text) {
        generror();
        return 3;
    }
    return parseText(*text);
}

int ParseRecv::parseText(const std::string& text) {
    // Clearing first lets the same object parse another text without mixing old columns and rows
    // into the new ones.
    sData.clear();
    sFieldColstr.clear();
    coldict.clear();
    nrownum = 0;
    ncolnum = 0;
    if (text.empty()) {
        generror();
        return 3;
    }
    // The first byte alone decides success. A failed answer, or one without any line end, carries
    // no table and is read for its three status fields only.
    bsucflag = text[0] == '0';
    if (!bsucflag || text.find(kCrLf) == std::string::npos) {
        return readStatusOnly(text);
    }
    // Line 0: sign and number are the first two fields of the whole text; the message runs
    // behind the second separator up to the next one, cut at the last line end before that.
    const size_t first = text.find(kSep);
    const size_t second = first == std::string::npos ? first : text.find(kSep, first + 1);
    if (second != std::string::npos) {
        // With | for the separator, "0|25|done\r\ns123|..." has separators at 1 and 4: the sign is
        // "0" and the number is the two characters from 2, "25".
        psErrorSign = text.substr(0, first);
        psErrorNum = text.substr(first + 1, second - first - 1);
        std::string_view rest = std::string_view(text).substr(second + 1);
        rest = rest.substr(0, rest.find(kSep));
        // The message has no separator of its own before the column line, so in that example the
        // piece up to the next separator is "done\r\ns123"; cutting at its last line end leaves
        // "done".
        const size_t lastEnd = rest.rfind(kCrLf);
        psErrorData = lastEnd == std::string_view::npos ? std::string() : std::string(rest.substr(0, lastEnd));
    }
    std::string_view all(text);
    // This search cannot fail, because a text without a line end has already returned above.
    size_t at = all.find(kCrLf) + 2;
    size_t lineNo = 1;
    // Only lines closed by a line end are taken; text behind the last one is ignored.
    for (size_t end; (end = all.find(kCrLf, at)) != std::string_view::npos; at = end + 2, ++lineNo) {
        std::string_view line = all.substr(at, end - at);
        if (lineNo == 1) {
            if (!parseColumns(line)) {
                // parseColumns may have stored some columns before it failed, and generror does
                // not remove them.
                sData.clear();
                sFieldColstr.clear();
                coldict.clear();
                nrownum = 0;
                generror();
                return 3;
            }
        } else {
            parseRow(line);
        }
    }
    return 0;
}

// Reads three tokens per column: id, name and type, each closed by a separator. False means the
// table broke off inside a name; the other early ends keep the columns stored so far and return
// true.
bool ParseRecv::parseColumns(std::string_view line) {
    size_t at = 0;
    int16_t visible = 0;
    while (line.find(kSep, at) != std::string_view::npos) {
        // Counts hidden columns too, because this index is the cell's position in each row. The
        // count rises as soon as an id is read, so ncolnum can exceed the number of columns kept
        // in sFieldColstr.
        const int32_t index = ncolnum++;
        const size_t idEnd = line.find(kSep, at);
        std::string_view idToken = line.substr(at, idEnd - at);
        at = idEnd + 1;
        auto field = std::make_shared<RecvField>();
        field->index = index;
        // The first character of the id token is a prefix and is skipped: "s123" gives 123. The
        // token "sKHH" has no digits behind it and is mapped to 120 by name.
        field->m_dwFieldId = idToken.empty() ? 0 : intOf(idToken.substr(1));
        if (field->m_dwFieldId == 0 && idToken == "sKHH") field->m_dwFieldId = 120;
        field->m_bvisible = !isHiddenColumn(field->m_dwFieldId);
        const size_t nameEnd = line.find(kSep, at);
        if (nameEnd == std::string_view::npos) return false;  // the table ends inside a name
        std::string_view name = line.substr(at, nameEnd - at);
        field->m_sFieldName = std::string(name);
        field->maxwidth = widthOf(name);
        at = nameEnd + 1;
        const size_t typeEnd = line.find(kSep, at);
        if (typeEnd == std::string_view::npos) break;
        field->m_cFieldType = intOf(line.substr(at, typeEnd - at));
        at = typeEnd + 1;
        // The server ends the table with one token that has no separator of its own: a column
        // is kept when any text follows its type, so a table without that token loses its last
        // column, and a final token with a separator opens a column whose name never ends.
        if (at >= line.size()) break;
        // Visible positions run without gaps: for shown, hidden, shown they are 0 and 1, while the
        // index of the third column is 2.
        if (field->m_bvisible) field->nvisibleindex = visible++;
        sFieldColstr.push_back(field);
        // When an id occurs twice, the later column replaces the earlier one in the map, while the
        // list keeps both so that list positions still match the cells.
        coldict[field->m_dwFieldId] = field;
    }
    return true;
}

// A cell is whatever stands before a separator, so text behind the last separator is dropped and a
// line without separators adds no row.
void ParseRecv::parseRow(std::string_view line) {
    if (nrownum == INT16_MAX) return;  // the row count is 16-bit
    std::vector<std::string> row;
    // The clamp matters because a negative count converted to size_t would ask for an enormous
    // reservation.
    row.reserve(static_cast<size_t>(std::max<int16_t>(ncolnum, 0)) + 1);
    size_t at = 0;
    for (size_t end; (end = line.find(kSep, at)) != std::string_view::npos; at = end + 1) {
        std::string_view cell = line.substr(at, end - at);
        const size_t i = row.size();
        // Cells beyond the column table are stored but have no column to widen. Empty cells are
        // not measured, yet they are stored below, since skipping one would shift every later cell
        // away from its column index.
        if (i < sFieldColstr.size() && !cell.empty()) {
            RecvField& column = *sFieldColstr[i];
            column.maxwidth = std::max(column.maxwidth, widthOf(cell));
        }
        row.emplace_back(cell);
    }
    if (row.empty()) return;
    sData.push_back(std::move(row));
    ++nrownum;
}

// Returns 0 once the three fields could be split, even for an answer that reports failure;
// bsucflag tells the two apart. Unlike the message parseText cuts out, this one keeps any line
// ends inside it.
int ParseRecv::readStatusOnly(const std::string& text) {
    const size_t first = text.find(kSep);
    const size_t second = first == std::string::npos ? first : text.find(kSep, first + 1);
    if (second == std::string::npos) {
        static const std::string kSign = "S", kNumber = "-104", kText = kUnreadableStatus;
        bsucflag = false;
        psErrorSign = kSign;
        psErrorNum = kNumber;
        psErrorData = kText;
        return 3;
    }
    psErrorSign = text.substr(0, first);
    psErrorNum = text.substr(first + 1, second - first - 1);
    const size_t third = text.find(kSep, second + 1);
    psErrorData = text.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    return 0;
}

// Goes from the id through coldict to the column's index and from there to the cell. An empty
// result does not tell a missing field from an empty cell.
std::string ParseRecv::getFieldData(int32_t row, int32_t fieldId) const {
    if (row < 0 || row >= nrownum || static_cast<size_t>(row) >= sData.size()) return {};
    auto it = coldict.find(fieldId);
    if (it == coldict.end()) return {};
    const auto& cells = sData[static_cast<size_t>(row)];
    const size_t index = static_cast<size_t>(it->second->index);
    return index < cells.size() ? cells[index] : std::string();
}

int32_t ParseRecv::getQorIdIndex(int32_t fieldId) const {
    auto it = coldict.find(fieldId);
    return it == coldict.end() ? -1 : it->second->nvisibleindex;
}

// Sign and number must match as a pair. "S" "-104" is left out on purpose: IsSpoiled answers for
// that one.
bool ParseRecv::IsTimeOut() const {
    if (bsucflag) return false;
    const std::string& s = psErrorSign;
    const std::string& n = psErrorNum;
    return (s == "T" && n == "-100") || (s == "R" && (n == "-101" || n == "-102" || n == "-103")) ||
           (s == "F" && n == "423");
}

// Narrower than IsTimeOut: true for requests that timed out or were flushed by a reconnection,
// false for the "R" refusals, which were never queued.
bool ParseRecv::IsTimeOut2() const { return !bsucflag && psErrorSign == "T" && psErrorNum == "-100"; }

bool ParseRecv::IsSpoiled() const {
    return !bsucflag && psErrorSign == "S" && psErrorNum == "-104" &&
           (psErrorData == kUnreadable || psErrorData == kUnreadableStatus);
}

ui::Color ParseRecv::green() { return ui::Color(0, 192.0 / 255, 0, 1); }

ui::Color ParseRecv::GetUIColorFromMmbz(std::string_view flag) {
    // The letters are tested before the number, since a text without digits would read as 0 and
    // turn "A" red.
    if (flag == "A") return green();
    if (flag == "V") return ui::Color::red();
    switch (intOf(flag)) {
        case 1: case 3: case 4: case 5: case 7: return green();
        case 0: case 6: return ui::Color::red();
        default: return ui::Color::black();
    }
}

// Red above zero and green below, as is usual on Chinese trading screens; zero gives black.
ui::Color ParseRecv::GetUIColorFromfdyk(double value) {
    if (value > 0) return ui::Color::red();
    if (value < 0) return green();
    return ui::Color::black();
}

ui::Color ParseRecv::GetUIColorFromJjbs(int32_t flag) { return flag == 1 ? ui::Color::red() : ui::Color::black(); }

ui::Color ParseRecv::GetUIColorFromBZ(int32_t currency) {
    if (currency == 0) return ui::Color::red();
    if (currency == 1) return ui::Color::green();
    return ui::Color::black();
}

// Red sits in the lowest byte: 255 gives pure red, 65280 pure green and 16711680 pure blue. Bits
// above the 24th are ignored and the colour is opaque.
ui::Color ParseRecv::GetUIColorFromDisplayColor(int32_t c) {
    return ui::Color((c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0, 1);
}

std::string ParseRecv::GetBzStr(int32_t currency) {
    if (currency == 1) return "美元";
    if (currency == 2) return "港币";
    return "人民币";
}

namespace {

// The currency cell of the funds rows: others are Hong Kong dollars here (unlike GetBzStr).
std::string currencyCell(int32_t currency) {
    if (currency == 0) return "人民币";
    if (currency == 1) return "美元";
    return "港币";
}

}  // namespace

// Appends to items without clearing them, and the order of the ids in each case is the order of
// the cells in the grid.
void ParseRecv::getItemData(GridItems& items, int32_t row, int32_t kind) const {
    auto field = [&](int32_t id) { return getFieldData(row, id); };
    auto cells = [&](std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) items.emplace_back(field(id));
    };
    switch (kind) {
        case 6: case 30: {
            // Field 251 stands in only when 204 is empty; a 204 of "0" is used and gives black.
            std::string v = field(204);
            if (v.empty()) v = field(251);
            items.emplace_back(GetUIColorFromfdyk(doubleOf(v)));
            return;
        }
        case 7: case 12: case 8191:
            cells({100, 130});
            items.emplace_back(GetUIColorFromMmbz(field(130)));
            return;
        case 10:
            items.emplace_back(currencyCell(intOf(field(132))));
            cells({300, 301, 205, 310, 204});
            items.emplace_back(GetUIColorFromfdyk(doubleOf(field(204))));
            return;
        case 11: case 58: case 59:
            cells({130});
            items.emplace_back(GetUIColorFromMmbz(field(130)));
            return;
        case 15: items.emplace_back(GetUIColorFromBZ(intOf(field(132)))); return;
        case 17: case 73: items.emplace_back(GetUIColorFromfdyk(doubleOf(field(204)))); return;
        case 18: case 34: case 74: case 75: case 76:
        case 23: case 90: case 91: case 92:
            items.emplace_back(GetUIColorFromMmbz(field(400)));
            return;
        case 19: case 21: items.emplace_back(GetUIColorFromJjbs(intOf(field(411)))); return;
        case 27: case 87: case 156:
            cells({400});
            items.emplace_back(GetUIColorFromMmbz(field(400)));
            return;
        case 28:
            // This kind appends 21 texts and no colour, so a caller cannot take the last item for
            // one here.
            cells({122, 950, 128, 129, 450, 454, 455, 456, 463, 457, 458, 459, 465, 467, 952, 953, 417, 146, 452, 429, 408});
            return;
        case 31: case 32: case 33: case 57: items.emplace_back(GetUIColorFromMmbz(field(130))); return;
        case 36: items.emplace_back(GetUIColorFromfdyk(doubleOf(field(5528)))); return;
        case 60: {
            // Field 1231, when filled, decides the colour by itself. Otherwise a positive 265, or
            // failing that a positive 1165, gives red, and then field 130 is asked. With 265 at
            // "-3", 1165 at "2" and 1231 empty the row is red; with none of them usable nothing is
            // appended.
            double v = doubleOf(field(265));
            if (!(v > 0)) v = doubleOf(field(1165));
            if (std::string c = field(1231); !c.empty())
                items.emplace_back(GetUIColorFromDisplayColor(intOf(c)));
            else if (v > 0)
                items.emplace_back(GetUIColorFromfdyk(v));
            else if (std::string m = field(130); !m.empty())
                items.emplace_back(GetUIColorFromMmbz(m));
            return;
        }
        case 61: case 84: case 85: case 128: case 140: case 194: items.emplace_back(ui::Color::red()); return;
        case 153:
            cells({1227});
            items.emplace_back(ui::Color::black());
            return;
        default: items.emplace_back(ui::Color::black()); return;
    }
}

void ParseRecv::getItemData1(GridItems& items, int32_t row, int32_t kind, bool& keep, std::string today) const {
    // keep works both ways: on entry true asks for kinds 27 and 87 to drop rows whose field 168 is
    // 0, on return it says whether this row stays. A dropped row leaves items untouched.
    const bool incoming = keep;
    keep = true;
    if (kind == 27 || kind == 87) {
        if (kind == 87) {
            if (today.empty()) today = todayText();
            if (getFieldData(row, 142) != today) {
                keep = false;
                return;
            }
        }
        if (incoming && intOf(getFieldData(row, 168)) == 0) {
            keep = false;
            return;
        }
    }
    if (kind == 27 || kind == 87 || kind == 156) {
        std::string flag = getFieldData(row, 130);
        items.emplace_back(flag);
        items.emplace_back(GetUIColorFromMmbz(flag));
        return;
    }
    items.emplace_back(ui::Color::black());
}

void ParseRecv::getItemData2(GridItems& items, int32_t row, int32_t kind, const ClientInfo& client,
                             ZjgfInfoClass* holder) const {
    auto field = [&](int32_t id) { return getFieldData(row, id); };
    if (kind == 2) {
        const std::string code = field(123);
        items.emplace_back(code + (client.gdinfos ? client.gdinfos->GetMainGdStr(code) : std::string()));
        items.emplace_back(field(124));
        items.emplace_back(GdmxInfo::GetWtTypeStr2(intOf(field(125))));
        std::string account = field(121);
        // An empty text, a full-width dash and "0" all count as no account, and the client's own
        // number is shown instead.
        if (account.empty() || account == "－" || account == "0") account = client.GetZjzh();
        items.emplace_back(account);
        items.emplace_back(ui::Color::black());
        return;
    }
    if (kind != 10 && kind != 69 && kind != 81) {
        items.emplace_back(ui::Color::black());
        return;
    }
    const int32_t b = intOf(field(132));
    // The number indexes the three-element arrays of the record below, so it has to be checked
    // before any of them is touched.
    if (b < 0 || b > 2) {
        items.emplace_back(ui::Color::black());
        return;
    }
    const size_t i = static_cast<size_t>(b);
    items.emplace_back(currencyCell(b));
    // Works on a copy, so the values of the other two currencies survive when the record is
    // written back at the end. Without a holder the copy starts empty and only the cells are
    // produced.
    st_zjgfinfo f = holder ? holder->stzjgf() : st_zjgfinfo{};
    f.bvalueflag[i] = true;
    f.xyzj[i] = doubleOf(field(1154));
    f.ajjz[i] = doubleOf(field(304));
    f.zmjy[i] = doubleOf(field(302));
    f.jhjz[i] = doubleOf(field(317));
    f.mzlimit[i] = doubleOf(field(258));
    f.csjy[i] = doubleOf(field(259));
    f.kqzj[i] = doubleOf(field(302));
    f.ye[i] = doubleOf(field(300));
    f.keyong[i] = doubleOf(field(301));
    f.djzj[i] = doubleOf(field(161));
    f.ztzj[i] = doubleOf(field(280));
    f.gtzzc[i] = doubleOf(field(310));
    // Binds to the set of members that belongs to the kind. Market value and profit are only read
    // here, so they have to be in the holder's record before this call.
    auto& total = kind == 10 ? f.zzc : kind == 69 ? f.jjzzc : f.lczzc;
    auto& market = kind == 10 ? f.zsz : kind == 69 ? f.jjzsz : f.lczsz;
    auto& profit = kind == 10 ? f.fdyk : kind == 69 ? f.jjfdyk : f.lcfdyk;
    // Adds to the total the record already holds: 500 there, with 100 in field 301, 20 in 161 and
    // 5 in 280, makes 625, or 620 when m_nqsid is 53. A total given in field 310 replaces the sum
    // and is shown as received, without reformatting.
    total[i] += f.keyong[i];
    total[i] += f.djzj[i];
    if (m_nqsid != 53) total[i] += f.ztzj[i];
    const std::string given = field(310);
    const bool totalGiven = !given.empty() && given != "－";
    if (totalGiven) total[i] = f.gtzzc[i];
    auto number = [b](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, b == 1 ? "%.3f" : "%.2f", v);
        return std::string(buf);
    };
    items.emplace_back(number(f.ye[i]));
    items.emplace_back(number(f.keyong[i]));
    // Kind 10 has one cell more than kinds 69 and 81 unless m_bxyjyflag is set, so the position of
    // the later cells depends on both.
    if (kind == 10 && !m_bxyjyflag) items.emplace_back(number(f.kqzj[i]));
    items.emplace_back(number(market[i]));
    items.emplace_back(totalGiven ? given : number(total[i]));
    items.emplace_back(number(profit[i]));
    items.emplace_back(GetUIColorFromfdyk(profit[i]));
    if (holder) holder->setStzjgf(f);
}

std::string ConvertBigMoney(const std::string& s) {
    const size_t dot = s.find('.');
    // Returned unchanged: texts with at most three characters before the point, such as "999.99",
    // and texts shorter than 4 or longer than 99 characters.
    if (s.size() < 4 || s.size() > 99 || (dot != std::string::npos && dot <= 3)) return s;
    // Index of the last character before the point. For "1234567.89" it is 6, so commas follow
    // positions 0 and 3 and the result is "1,234,567.89".
    const long n = static_cast<long>(dot == std::string::npos ? s.size() : dot) - 1;
    std::string out;
    out.reserve(s.size() + s.size() / 3);
    for (long i = 0; i < static_cast<long>(s.size()); ++i) {
        const char c = s[static_cast<size_t>(i)];
        out.push_back(c);
        // The digit test keeps a comma from following the sign: in "-123456" the minus is 6 places
        // before the end, a multiple of three, and the result is still "-123,456".
        if (i < n && c >= '0' && c <= '9' && (n - i) % 3 == 0) out.push_back(',');
    }
    return out;
}

// Rounds to two decimals before grouping: 1234.5 becomes "1234.50" and then "1,234.50".
std::string ConvertBigMoney2(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    return ConvertBigMoney(buf);
}
