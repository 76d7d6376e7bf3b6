// Record sets in their other forms: MIX and MOBIX ("|" and "&" texts), JSONMIX (a JSON array), and
// the merge of the pages of a paged answer.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "formats/IXStdImplV2.h"
#include "formats/Json.h"
#include "formats/JsonVariant.h"
#include "formats/ixfunc.h"

namespace {

// The customer-number column has this ID wherever a text names it sKHH: SaveToMIX renumbers the
// column, and LoadFromMOBIX accepts the name in place of an ID.
constexpr WORD kKhhFieldId = 120;
constexpr char kKhhName[] = "sKHH";

// Lines of a text separated by runs of CR and LF (empty lines vanish).
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        const size_t stop = end == std::string::npos ? text.size() : end;
        // Only a text that begins with a line break can give an empty piece here, since pos later
        // skips the whole run: "\r\na\r\n\r\nb" gives "a" and "b".
        if (stop > pos) lines.emplace_back(text, pos, stop - pos);
        if (end == std::string::npos) break;
        pos = text.find_first_not_of("\r\n", end);
        if (pos == std::string::npos) break;
    }
    return lines;
}

// Items of a "|"-separated line; the empty piece after a final "|" is not an item.
std::vector<std::string> SplitBars(const std::string& line) {
    // Empty pieces between bars are kept, because items are matched to columns by position:
    // "a||b|" gives "a", "" and "b". An empty line gives no items.
    std::vector<std::string> items;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t bar = line.find('|', pos);
        if (bar == std::string::npos) {
            items.emplace_back(line, pos);
            break;
        }
        items.emplace_back(line, pos, bar - pos);
        pos = bar + 1;
    }
    return items;
}

std::string Trim(const std::string& s, const char* blanks) {
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

void CopyName(IXFIELDINFO& info, const char* name) {
    std::memset(info.FieldName, 0, sizeof(info.FieldName));
    // Copying one byte less than the field into zeroed memory keeps the name terminated, and a
    // longer name is cut. A null name leaves it empty.
    if (name) std::strncpy(info.FieldName, name, sizeof(info.FieldName) - 1);
}

void AddString(JsonVariant* array, const char* text, size_t len) {
    JsonVariant* v = JsonVariantCreate(array, nullptr, JT_STRING);
    if (!v) return;
    // The length is passed on rather than measured, so a column's raw bytes need no terminator.
    JsonVariantSetText(v, text, len);
    JsonVariantRelease(v);
}

void AddNumber(JsonVariant* array, long n) {
    JsonVariant* v = JsonVariantCreate(array, nullptr, JT_NUMBER);
    if (!v) return;
    const std::string text = std::to_string(n);
    // Numbers are handed over as decimal text with the type JT_NUMBER, so they come out without
    // quotes.
    JsonVariantSetText(v, text.data(), text.size());
    JsonVariantRelease(v);
}

void SetMemberString(JsonVariant* object, const char* name, const char* text) {
    JsonVariant* v = JsonVariantCreate(object, name, JT_STRING);
    if (!v) return;
    JsonVariantSetText(v, text, std::strlen(text));
    JsonVariantRelease(v);
}

bool IsNullOrAbsent(JsonVariant* v) { return !v || JsonVariantGetType(v) == JT_NULL; }

}  // namespace

// The JSON helpers need the record set's columns; they live here as one friend.
struct IXJsonMix {
    // Adds one column per entry, read in the order InfoArray writes: ID, key, name, DataType,
    // DispFlag, ExpType, Showflag, Cacheflag. A failure leaves the columns added so far, and the
    // caller gives up the load.
    static BOOL AddFieldInfosFromJson(CIXCommon& set, JsonVariant* infos, JsonVariant* keys) {
        set.ModifyPkgOpt(IXPKGOPT_FIELDINFOS, 0);
        const int n = JsonVariantGetCount(infos);
        for (int m = 0; m < n; ++m) {
            JsonVariantPtr entry = JsonVariantGetElement(infos, m, 0);
            JsonVariantPtr id = JsonVariantGetElement(entry, 0, 0);
            JsonVariantPtr key = JsonVariantGetElement(entry, 1, 0);
            IXFIELDINFO info{};
            // An entry without an ID takes its position counted from 1, so the third entry becomes
            // field 3.
            info.FieldID = static_cast<WORD>(IsNullOrAbsent(id) ? m + 1 : std::atol(JsonVariantAsStr(id, 1)));
            std::string keyText;
            if (!IsNullOrAbsent(key)) {
                keyText = JsonVariantAsStr(key, 1);
            } else {
                // An entry without a key of its own borrows the one at the same position in the
                // separate key list, if there is one.
                JsonVariantPtr k = keys ? JsonVariantGetElement(keys, m, 0) : nullptr;
                keyText = JsonVariantAsStr(k, 1);
            }
            JsonVariantPtr name = JsonVariantGetElement(entry, 2, 0);
            CopyName(info, JsonVariantAsStr(name, 1));
            long numbers[5] = {};
            for (int i = 0; i < 5; ++i) {
                JsonVariantPtr item = JsonVariantGetElement(entry, 3 + i, 0);
                // Items 3 to 7 are optional, and a missing one counts as 0, so shorter entries
                // still load.
                numbers[i] = item ? std::atol(JsonVariantAsStr(item, 1)) : 0;
            }
            info.DataType = static_cast<BYTE>(numbers[0]);
            info.DispFlag = static_cast<BYTE>(numbers[1]);
            // ExpType is a WORD, but just the low byte of the number is kept: 300 becomes 44.
            info.ExpType = static_cast<WORD>(numbers[2] & 0xFF);
            info.Showflag = static_cast<BYTE>(numbers[3]);
            info.Cacheflag = static_cast<BYTE>(numbers[4]);
            if (!set.AddFieldDynamic(info.FieldID, &info, keyText.c_str(), 0)) return FALSE;
        }
        return TRUE;
    }

    static BOOL AddFieldKeysFromJson(CIXCommon& set, JsonVariant* keys) {
        // In an array the values are the column names; in an object the member names are. This
        // lets a request without a field list describe its columns by its own members.
        const bool object = JsonVariantGetType(keys) == JT_OBJECT;
        JSONPOS pos = JsonVariantGetFirstPosition(keys);
        while (pos) {
            // GetNext also moves pos on, so it must be called once per pass for the loop to end.
            JsonVariantPtr item = JsonVariantGetNext(keys, pos);
            const char* key = object ? JsonVariantGetName(item) : JsonVariantAsStr(item, 1);
            if (!set.AddField(key)) return FALSE;
        }
        return TRUE;
    }

    static void InfoArray(CIXCommon& set, JsonVariant* parent, int col) {
        const IXFIELDINFO* info = set.GetFieldInfoAt(col);
        JsonVariant* arr = JsonVariantCreate(parent, nullptr, JT_ARRAY);
        if (!arr) return;
        // A column without info still gets an array, an empty one, so that positions in the list
        // keep matching column numbers.
        if (info) {
            const char* key = set.GetFieldKeyAt(col);
            AddNumber(arr, info->FieldID);
            AddString(arr, key ? key : "", key ? std::strlen(key) : 0);
            // The length is bounded by the field, so a name that fills it without a zero is not
            // read past its end.
            AddString(arr, info->FieldName, strnlen(info->FieldName, sizeof(info->FieldName)));
            AddNumber(arr, info->DataType);
            AddNumber(arr, info->DispFlag);
            AddNumber(arr, info->ExpType);
            AddNumber(arr, info->Showflag);
            AddNumber(arr, info->Cacheflag);
        }
        JsonVariantRelease(arr);
    }

    static std::string ColumnName(CIXCommon& set, int col) {
        const char* key = set.GetFieldKeyAt(col);
        // The key is used when the set carries keys and this one is not empty; otherwise the
        // column goes by its decimal ID, such as "120".
        if ((set.GetPkgOpt() & IXPKGOPT_FIELDKEYS) && key && *key) return key;
        return std::to_string(set.GetFieldIDAt(col));
    }
};

namespace {

// A converted text into the caller's buffer of *size bytes, with its NUL; *size becomes its length.
// False when it does not fit, and then nothing is written.
BOOL CopyText(const std::string& text, char* dst, DWORD* size) {
    // Equality fails too, because the NUL needs a byte: a 5-character text needs a *size of at
    // least 6.
    if (text.size() >= *size) return FALSE;
    std::memcpy(dst, text.c_str(), text.size() + 1);
    *size = static_cast<DWORD>(text.size());
    return TRUE;
}

}  // namespace

// The last step of both loaders. They build the set in writing mode; this replaces the low four
// mode bits with reading, marks the set complete and goes back to the first row, so it must follow
// the last field, row and return value.
void CIXCommon::BecomeLoaded() {
    SetStructOpt(IXSTRUCTOPT_READ, 0x0F);
    m_bComplete = TRUE;
    ToFirstRow();
}

// ---- MIX --------------------------------------------------------------------------------------------

BOOL CIXCommon::SaveToMIX(BOOL bForm, DWORD /*reserved*/, char* dst, DWORD* size) {
    if (!dst || !size) return Fail(IXERR_BADARG);
    const int rows = GetRowNum();
    std::string out;
    // The form has one line per row and names each value by its field ID, as in F120=1001&F121=2.
    // The other form below starts with a status line and puts the columns on a line of their own.
    if (bForm) {
        std::vector<char> value(2048);
        for (int r = 1; r <= rows; ++r) {
            if (!SeekToRow(static_cast<DWORD>(r)) && !HasMoreData()) break;
            const size_t lineStart = out.size();
            for (int col = 0; col < m_wFieldNum; ++col) {
                out += 'F';
                out += std::to_string(m_refs[col].wFieldID);
                out += '=';
                // A value that cannot be read leaves "F120=" with nothing after it, so the field
                // still appears in the line.
                if (GetItemValueFromID(m_refs[col].wFieldID, value.data(), 2048)) out += value.data();
                out += '&';
            }
            // Drops the '&' after the last field. With no columns nothing was added, and the
            // length test keeps back() from being called on an empty text.
            if (out.size() > lineStart && out.back() == '&') out.pop_back();
            out += "\r\n";
        }
    } else {
        const int ret = GetReturnNo();
        char err[260] = "", next[260] = "";
        GetErrmsg(err, sizeof(err));
        GetNextPageID(next, sizeof(next));
        // The two texts take at most 259 bytes each, and the number, bars and line end fewer than
        // 20 more, so 600 bytes hold any of the three heads.
        char head[600];
        if (ret < 0) {
            // The letter E carries the sign, so the code itself is written positive: -5 with the
            // text "bad" and no next page gives "E|5|bad|". LoadFromMOBIX makes it negative again.
            std::snprintf(head, sizeof(head), "E|%d|%s|%s", -ret, err, next);
            out = head;
        } else if (ret == 0 && m_wFieldNum == 0) {
            std::snprintf(head, sizeof(head), "I|0|%s|%s", err, next);
            out = head;
        } else {
            std::snprintf(head, sizeof(head), "0|%d|%s|%s\r\n", rows, err, next);
            out = head;
            for (int col = 0; col < m_wFieldNum; ++col) {
                if (static_cast<size_t>(col) >= m_aFieldInfos.size()) {
                    ReportVerify("IXStdImplV2", __LINE__, "pFieldInfo != NULL");
                    continue;
                }
                IXFIELDINFO& info = m_aFieldInfos[static_cast<size_t>(col)];
                // Clients know the customer-number column by its name; its ID is 120 from here on.
                if (std::strcmp(info.FieldName, kKhhName) == 0) {
                    info.FieldID = kKhhFieldId;
                    // The ID is changed in the set itself, not just in the text, and in both
                    // places that hold it, so that later lookups by ID agree with what was
                    // written.
                    m_refs[col].wFieldID = kKhhFieldId;
                }
                char field[64];
                // Three items per column, for example "F120|sKHH|1|"; LoadFromMOBIX steps through
                // the line in threes to match.
                std::snprintf(field, sizeof(field), "F%d|%s|%d|", info.FieldID, info.FieldName, info.Showflag);
                out += field;
            }
            out += "\r\n";
            // The rows are copied as the buffer holds them, with their own separators and line
            // ends, so no value is decoded here.
            if (const char* content = GetContentPtr()) out.append(content, GetContentLen());
        }
    }
    return CopyText(out, dst, size);
}

BOOL CIXCommon::LoadFromMOBIX(BOOL bRequest, const char* name, const char* text, DWORD length) {
    // The old contents go before anything is checked, so after a failed load the set does not hold
    // its earlier data and may be partly built.
    Reset();
    if (!text) return FALSE;
    // Copied by length, so the text needs no terminator.
    const std::string source(text, length);
    if (bRequest) {
        if (!CreateStructAs(name, nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xB12)) return FALSE;
        for (const std::string& line : SplitLines(source)) {
            std::vector<std::pair<WORD, std::string>> pairs;
            size_t pos = 0;
            // The test includes the end so that the step past the last piece stops it: "F1=a&F2=b"
            // has 9 bytes, its pieces start at 0 and 5, and pos then becomes 10.
            while (pos <= line.size()) {
                size_t amp = line.find('&', pos);
                if (amp == std::string::npos) amp = line.size();
                std::string pair = line.substr(pos, amp - pos);
                pos = amp + 1;
                pair = Trim(pair, " \t");
                const size_t eq = pair.find('=');
                // Pieces without '=' are passed over, among them the empty one after a final '&'.
                if (pair.empty() || eq == std::string::npos) continue;
                std::string key = Trim(pair.substr(0, eq), " ");
                // One leading F or f is dropped, so "F120" and "120" name the same field.
                if (!key.empty() && (key[0] == 'F' || key[0] == 'f')) key.erase(0, 1);
                std::string value = pair.substr(eq + 1);
                std::vector<char> decoded(value.begin(), value.end());
                decoded.push_back('\0');
                // Decoding works in place on a terminated copy. It comes after the splitting, so a
                // coded %26 or %3D inside a value does not act as a separator.
                clibUrlDecode(decoded.data());
                // Too many pairs in one line fail the load instead of being cut, and the check
                // comes before the pair is stored.
                if (pairs.size() >= static_cast<size_t>(kMaxFields)) return FALSE;
                pairs.emplace_back(static_cast<WORD>(std::atol(key.c_str())), Trim(decoded.data(), " \t"));
            }
            // All columns of the line are added before its values, because SetItemValue finds its
            // column by ID. Later lines pass their IDs again, so a line may bring in a field the
            // first one lacked.
            for (const auto& [id, value] : pairs)
                if (!AddFieldDynamic(id, nullptr, "", 0)) return FALSE;
            for (const auto& [id, value] : pairs)
                if (!SetItemValue(id, value.c_str(), FALSE)) return FALSE;
            // A line without a usable pair adds no row.
            if (!pairs.empty() && !AddEOL()) return FALSE;
        }
        if (!SetEOR()) return FALSE;
    } else {
        if (!CreateStructAs(name, nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xB22)) return FALSE;
        ModifyPkgOpt(IXPKGOPT_FIELDINFOS, 0);
        const size_t firstEnd = source.find_first_of("\r\n");
        // Without a line break firstEnd is npos, and the whole text is the status line.
        const std::string first = source.substr(0, firstEnd);
        std::vector<std::string> head = SplitBars(first);
        // Padding to three items keeps head[0] to head[2] valid for a short line: "0|5" gets an
        // empty message.
        head.resize(std::max<size_t>(head.size(), 3));
        if (head[0] == "E") {
            // Error codes are held as negative numbers, and abs makes "E|5|..." and "E|-5|..."
            // both give -5.
            if (!SetReturn3(-std::abs(static_cast<int>(std::atol(head[1].c_str()))), head[2].c_str(), 0, nullptr, 0,
                            nullptr))
                return FALSE;
        } else if (head[0] == "I") {
            if (!SetReturn3(static_cast<int>(std::atol(head[1].c_str())), head[2].c_str(), 0, nullptr, 0, nullptr))
                return FALSE;
        } else {
            const std::vector<std::string> lines =
                SplitLines(firstEnd == std::string::npos ? std::string() : source.substr(firstEnd));
            if (!lines.empty()) {
                const std::vector<std::string> items = SplitBars(lines[0]);
                // Each column takes three items: ID, name and show flag. When the line stops
                // early, the name is left empty and the flag is 0.
                for (size_t i = 0; i < items.size(); i += 3) {
                    const std::string& idItem = items[i];
                    IXFIELDINFO info{};
                    // The item may be the name sKHH itself, which stands for 120. Otherwise the
                    // reading starts one character later when it begins with F or f.
                    if (idItem == kKhhName)
                        info.FieldID = kKhhFieldId;
                    else
                        info.FieldID = static_cast<WORD>(
                            std::atol(idItem.c_str() + (!idItem.empty() && (idItem[0] == 'F' || idItem[0] == 'f'))));
                    CopyName(info, i + 1 < items.size() ? items[i + 1].c_str() : "");
                    info.Showflag = static_cast<BYTE>(i + 2 < items.size() ? std::atol(items[i + 2].c_str()) : 0);
                    // The text has no data type or display flag, so the columns share these two
                    // fixed values.
                    info.DataType = 10;
                    info.DispFlag = 2;
                    if (!AddFieldDynamic(info.FieldID, &info, nullptr, 0)) return FALSE;
                }
                // Values are assigned by position, one per item, and AddEOL closes the row. The
                // final bar of a line adds no value, while an empty piece inside it holds its
                // column's place.
                for (size_t r = 1; r < lines.size(); ++r) {
                    for (const std::string& item : SplitBars(lines[r]))
                        if (!AddItemValue(item.c_str(), FALSE)) return FALSE;
                    if (!AddEOL()) return FALSE;
                }
            }
            // The head has code, count and message, but SetReturn3 wants the message before the
            // count, so the last two change places.
            if (!SetReturn3(static_cast<int>(std::atol(head[0].c_str())), head[2].c_str(),
                            static_cast<int>(std::atol(head[1].c_str())), nullptr, 0, nullptr))
                return FALSE;
        }
    }
    BecomeLoaded();
    return TRUE;
}

// ---- JSONMIX ----------------------------------------------------------------------------------------

BOOL CIXCommon::SaveToJSONMIX(BOOL bRequest, const char* name, char* dst, DWORD* size) {
    if (!dst || !size) return Fail(IXERR_BADARG);
    // InfoArray looks its infos up by column number, so with that option on there must be one for
    // each column; otherwise the conversion is refused before any JSON is built.
    if (!CLIB_VERIFY_TEXT((GetPkgOpt() & IXPKGOPT_FIELDINFOS) == 0 || m_wFieldNum == m_aFieldInfos.size(),
                          "(GetPkgOpt()&IXPKGOPT_FIELDINFOS) == 0 || m_wFieldNum == m_aFieldInfos.GetCount()"))
        return FALSE;
    JsonVariantPtr root = JsonVariantCreate(nullptr, nullptr, JT_ARRAY);
    if (!root) return FALSE;
    const int rows = GetRowNum();
    std::vector<char> value(2048);
    if (bRequest) {
        // A request is an array of objects, one per row, each with its own @PRONAME and @FIELDSEQ:
        // one row may read {"@PRONAME":"p","120":"1001","@FIELDSEQ":["120"]}. LoadFromJSONMIX
        // takes these descriptions from the first object.
        for (int r = 1; r <= rows; ++r) {
            SeekToRow(static_cast<DWORD>(r));
            JsonVariantPtr obj = JsonVariantCreate(root, nullptr, JT_OBJECT);
            if (!obj) return FALSE;
            if (name && *name) SetMemberString(obj, "@PRONAME", name);
            std::vector<std::string> names;
            for (int col = 0; col < m_wFieldNum; ++col) {
                names.push_back(IXJsonMix::ColumnName(*this, col));
                // The buffer still holds the previous column's text, so a failed read must empty
                // it or that text would be written twice.
                if (!GetItemValueFromID(m_refs[col].wFieldID, value.data(), 2048)) value[0] = '\0';
                SetMemberString(obj, names.back().c_str(), value.data());
            }
            // JSON gives no promise about the order of an object's members, so the column order is
            // written separately.
            JsonVariantPtr seq = JsonVariantCreate(obj, "@FIELDSEQ", JT_ARRAY);
            for (const std::string& n : names) AddString(seq, n.data(), n.size());
            if (GetPkgOpt() & IXPKGOPT_FIELDINFOS) {
                JsonVariantPtr infos = JsonVariantCreate(obj, "@FIELDINFO", JT_ARRAY);
                for (int col = 0; col < m_wFieldNum; ++col) IXJsonMix::InfoArray(*this, infos, col);
            }
        }
    } else {
        // Puts the set into reading mode and drops the remembered state before the return code,
        // message and cookies are fetched. The set stays in that mode after the call.
        m_dwStructOpt = (m_dwStructOpt & ~0xFu) | IXSTRUCTOPT_READ;
        m_memo.valid = false;
        const int ret = GetReturnNo();
        char err[2048] = "", cookies[2048] = "", next[64] = "";
        GetErrmsg(err, sizeof(err));
        // An error without a message gets a fixed text, so the reader is not left with a bare
        // negative code.
        if (ret < 0 && !err[0]) std::strcpy(err, "\xCE\xB4\xD6\xAA\xB4\xED\xCE\xF3");  // 未知错误, GBK
        GetCookies(cookies, sizeof(cookies));
        GetNextPageID(next, sizeof(next));
        // A leading 'P' of the stored page ID is left out of the text: "P12" is written as "12".
        const char* nextText = next[0] == 'P' ? next + 1 : next;
        // Element 0 holds code, message, row count, cookies and next page, the order in which
        // LoadFromJSONMIX reads them back.
        JsonVariantPtr summary = JsonVariantCreate(root, nullptr, JT_ARRAY);
        AddNumber(summary, ret);
        AddString(summary, err, std::strlen(err));
        AddNumber(summary, rows);
        AddString(summary, cookies, std::strlen(cookies));
        AddString(summary, nextText, std::strlen(nextText));
        JsonVariantPtr keys = JsonVariantCreate(root, nullptr, JT_ARRAY);
        for (int col = 0; col < m_wFieldNum; ++col) {
            const std::string n = IXJsonMix::ColumnName(*this, col);
            AddString(keys, n.data(), n.size());
        }
        // Created even when it stays empty, because the rows must start at element 3, where the
        // loader looks for them.
        JsonVariantPtr infos = JsonVariantCreate(root, nullptr, JT_ARRAY);
        if (GetPkgOpt() & IXPKGOPT_FIELDINFOS)
            for (int col = 0; col < m_wFieldNum; ++col) IXJsonMix::InfoArray(*this, infos, col);
        for (int r = 1; r <= rows; ++r) {
            SeekToRow(static_cast<DWORD>(r));
            JsonVariantPtr row = JsonVariantCreate(root, nullptr, JT_ARRAY);
            for (int col = 0; col < m_wFieldNum; ++col) {
                DWORD len = 0;
                // A failed read counts as length 0, which also hides the previous column's bytes
                // still in the buffer.
                if (!GetItemRawBinaryValueByExtIndex(col, 2047, value.data(), &len, FALSE, FALSE, 0xFFFFFFFF, TRUE))
                    len = 0;
                AddString(row, value.data(), len);
            }
        }
    }
    std::string text;
    if (!JsonVariantToString(root, 1, text)) return FALSE;
    return CopyText(text, dst, size);
}

// Reverses SaveToJSONMIX. A request is an array of objects whose values are matched by name; an
// answer is an array of arrays with three describing elements first and values matched by
// position. A refusal part way through leaves the set partly built, so the result must be checked
// before the set is used.
BOOL CIXCommon::LoadFromJSONMIX(BOOL bRequest, const char* name, const char* text, DWORD length) {
    Reset();
    if (!text) return FALSE;
    CJson doc;
    if (!doc.Parse(text, static_cast<int>(length), 936, 936)) return FALSE;
    // The root belongs to doc, hence the plain pointer with no release; doc must outlive all
    // reading below.
    JsonVariant* root = doc.PeekRoot();
    if (!root || JsonVariantGetType(root) != JT_ARRAY) return FALSE;
    const int elements = JsonVariantGetCount(root);
    if (bRequest) {
        JsonVariantPtr first = JsonVariantGetElement(root, 0, 0);
        // An empty array has no first object to describe the columns and is refused.
        if (!first || JsonVariantGetType(first) != JT_OBJECT) return FALSE;
        std::string structName = name ? name : "";
        // A name inside the request wins over the caller's, provided it is a string; any other
        // type is ignored.
        JsonVariantPtr proname = JsonVariantGetMember(first, "@PRONAME", 0);
        if (proname && JsonVariantGetType(proname) == JT_STRING) structName = JsonVariantAsStr(proname, 1);
        if (!CreateStructAs(structName.c_str(), nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xB12))
            return FALSE;
        JsonVariantPtr infos = JsonVariantGetMember(first, "@FIELDINFO", 0);
        JsonVariantPtr seq = JsonVariantGetMember(first, "@FIELDSEQ", 0);
        BOOL ok;
        // The columns come from the fullest description present: @FIELDINFO, with @FIELDSEQ
        // filling in missing keys, then @FIELDSEQ alone, then the member names of the first
        // object.
        if (!IsNullOrAbsent(infos))
            ok = IXJsonMix::AddFieldInfosFromJson(*this, infos, seq);
        else if (seq)
            ok = IXJsonMix::AddFieldKeysFromJson(*this, seq);
        else
            ok = IXJsonMix::AddFieldKeysFromJson(*this, first);
        if (!ok) return FALSE;
        // Starts at 0 again, because the first object is also the first row.
        for (int e = 0; e < elements; ++e) {
            JsonVariantPtr obj = JsonVariantGetElement(root, e, 0);
            JSONPOS pos = JsonVariantGetFirstPosition(obj);
            while (pos) {
                JsonVariantPtr member = JsonVariantGetNext(obj, pos);
                const char* key = JsonVariantGetName(member);
                // The describing members, matched without regard to case, are not column values
                // and must not reach SetItemValue.
                if (!key || strcasecmp(key, "@PRONAME") == 0 || strcasecmp(key, "@FIELDSEQ") == 0 ||
                    strcasecmp(key, "@FIELDINFO") == 0)
                    continue;
                // The columns were settled by the first object, so a later member whose value
                // SetItemValue refuses fails the whole load.
                if (!SetItemValue(key, JsonVariantAsStr(member, 1), FALSE)) return FALSE;
            }
            if (!AddEOL()) return FALSE;
        }
        if (!SetEOR()) return FALSE;
    } else {
        if (!CreateStructAs(name, nullptr, 0, 0, IXSTRUCTOPT_WRITE | IXSTRUCTOPT_GROWABLE, 0xB22)) return FALSE;
        JsonVariantPtr summary = JsonVariantGetElement(root, 0, 0);
        JsonVariantPtr keys = JsonVariantGetElement(root, 1, 0);
        JsonVariantPtr infos = JsonVariantGetElement(root, 2, 0);
        BOOL ok = TRUE;
        // An answer written without infos has an empty element 2, and then the key list alone
        // makes the columns. With infos the keys are just a fallback for entries that lack one.
        if (JsonVariantGetCount(infos) == 0) {
            if (keys) ok = IXJsonMix::AddFieldKeysFromJson(*this, keys);
        } else {
            ok = IXJsonMix::AddFieldInfosFromJson(*this, infos, keys);
        }
        if (!ok) return FALSE;
        // Elements 0 to 2 describe the answer, so an array of three elements has no rows. Values
        // go to the columns in order.
        for (int e = 3; e < elements; ++e) {
            JsonVariantPtr row = JsonVariantGetElement(root, e, 0);
            JSONPOS pos = JsonVariantGetFirstPosition(row);
            while (pos) {
                JsonVariantPtr item = JsonVariantGetNext(row, pos);
                if (!AddItemValue(JsonVariantAsStr(item, 1), FALSE)) return FALSE;
            }
            if (!AddEOL()) return FALSE;
        }
        std::string items[5];
        for (int i = 0; i < 5; ++i) {
            JsonVariantPtr item = summary ? JsonVariantGetElement(summary, i, 0) : nullptr;
            items[i] = JsonVariantAsStr(item, 1);
        }
        // Code, message, row count, cookies and next page. The cookies are passed with their
        // length, the other texts as terminated strings.
        if (!SetReturn3(static_cast<int>(std::atol(items[0].c_str())), items[1].c_str(),
                        static_cast<int>(std::atol(items[2].c_str())), items[3].data(),
                        static_cast<DWORD>(items[3].size()), items[4].c_str()))
            return FALSE;
    }
    BecomeLoaded();
    return TRUE;
}

// ---- page merge -------------------------------------------------------------------------------------

BOOL CIXCommon::MergeTo(char* dst, DWORD capacity, DWORD* length) {
    // dst holds what has been merged so far, and *length counts it including the final NUL. For
    // the first page a *length of 0 will do.
    if (!dst || !length || *length > capacity || !m_pBuffer) return Fail(IXERR_BADARG);
    // first is the summary line with its CRLF, rows is the text after it, and attach holds the
    // attachment bytes without the length and marker that follow them.
    struct Page {
        std::string first, rows, attach;
        bool hasAttach = false;
    };
    // A text without CRLF has no summary line and cannot be merged. For "0|2\r\nA\r\n" firstLen is
    // 5, and "A\r\n" is left as rows.
    auto split = [](const char* text, size_t len, Page& page) {
        const char* crlf = IXMemFind(text, len, "\r\n", 2);
        if (!crlf) return false;
        const size_t firstLen = static_cast<size_t>(crlf - text) + 2;
        page.first.assign(text, firstLen);
        page.rows.assign(text + firstLen, len - firstLen);
        return true;
    };

    Page acc, mine;
    const DWORD total = *length;
    // Nothing is merged yet when there is at most a NUL, or just an empty line with its NUL (3
    // bytes).
    const bool accEmpty = total < 2 || (total == 3 && std::memcmp(dst, "\r\n", 2) == 0);
    // Pages are merged one after another into one growing text, so the usual case (no attachments on
    // either side) is done in place: only this page's bytes are copied, and the rows already merged
    // move only when the summary line changes length.
    if (const int trailer = AttachTrailerLen(); trailer == 0 && total >= 1 &&
                                                (dst + capacity <= m_pBuffer || m_pBuffer + m_dwDataLen <= dst)) {
        // 0x0C before the final NUL marks attachments. Seven bytes are the least such a text can
        // have: the NUL after the text, four length bytes, the marker and the last NUL.
        const bool accAttach = !accEmpty && total >= 7 && static_cast<BYTE>(dst[total - 2]) == 0x0C;
        const char* accCrlf = accEmpty ? nullptr : IXMemFind(dst, total - 1, "\r\n", 2);
        const char* myCrlf = IXMemFind(m_pBuffer, m_dwDataLen, "\r\n", 2);
        if (!accAttach && (accEmpty || accCrlf) && myCrlf) {
            const size_t accFirst = accEmpty ? 0 : static_cast<size_t>(accCrlf - dst) + 2;
            // Leaves out the final NUL, so that the new rows are written over it.
            const size_t accRows = accEmpty ? 0 : total - 1 - accFirst;
            const size_t myFirst = static_cast<size_t>(myCrlf - m_pBuffer) + 2;
            const size_t myRows = m_dwDataLen - myFirst;
            const char* rows = m_pBuffer + myFirst;
            // A page whose last row is not closed gets a CRLF, or the next page's first row would
            // run on in the same line. The size test keeps the comparison inside the rows.
            const bool closeRow = myRows > 0 && (myRows < 2 || std::memcmp(rows + myRows - 2, "\r\n", 2) != 0);
            // Merging "0|2\r\nB" into "0|1\r\nA\r\n" and its NUL gives 5 + 3 + 1 + 2 + 1 = 12
            // bytes: the new summary, A's row, B, the added CRLF and the NUL.
            const size_t outLen = myFirst + accRows + myRows + (closeRow ? 2 : 0) + 1;
            // Checked before the first write, so a refusal leaves dst and *length as they were.
            if (outLen > capacity) return FALSE;
            // The old rows move before the new summary is copied, since a longer summary would
            // overwrite their start. Old and new places may overlap, hence memmove.
            if (accRows && myFirst != accFirst) std::memmove(dst + myFirst, dst + accFirst, accRows);
            // The summary of the page merged last replaces the earlier one. Plain memcpy is
            // allowed because this branch is entered only when dst and the page's buffer do not
            // overlap.
            std::memcpy(dst, m_pBuffer, myFirst);
            char* w = dst + myFirst + accRows;
            if (myRows) std::memcpy(w, rows, myRows);
            w += myRows;
            if (closeRow) w = std::copy_n("\r\n", 2, w);
            *w = '\0';
            *length = static_cast<DWORD>(outLen);
            return TRUE;
        }
    }
    if (!accEmpty) {
        size_t textLen = total - 1;
        if (total >= 7 && static_cast<BYTE>(dst[total - 2]) == 0x0C) {
            DWORD alen;
            // The length may lie at any address, so it is copied out rather than read through a
            // pointer.
            std::memcpy(&alen, dst + total - 6, 4);
            // The sum is done in 64 bits so that a huge length cannot wrap. With a total of 20, 13
            // attachment bytes still fit and 14 do not; a length that does not fit leaves
            // everything to be treated as text.
            if (uint64_t{alen} + 7 <= total) {
                acc.hasAttach = true;
                acc.attach.assign(dst + total - 6 - alen, alen);
                textLen = total - 7 - alen;
            }
        }
        if (!split(dst, textLen, acc)) return FALSE;
    }

    const int trailer = AttachTrailerLen();
    // The trailer counts the NUL after the text, the attachments, four length bytes and the
    // marker: 10 attachment bytes make 16. That is why the copy below starts one byte in and takes
    // trailer - 6.
    const DWORD myLen = m_dwDataLen - static_cast<DWORD>(trailer);
    if (!split(m_pBuffer, myLen, mine)) return FALSE;
    if (!mine.rows.empty() && (mine.rows.size() < 2 || mine.rows.compare(mine.rows.size() - 2, 2, "\r\n") != 0))
        mine.rows += "\r\n";
    if (trailer) {
        mine.hasAttach = true;
        mine.attach.assign(m_pBuffer + m_dwDataLen - trailer + 1, static_cast<size_t>(trailer - 6));
    }

    // The same order as in place: this page's summary, the rows merged before, then this page's
    // rows.
    std::string out = mine.first + acc.rows + mine.rows;
    out.push_back('\0');
    // Both sides' attachments are joined under one trailer, earlier ones first, with the lengths
    // added: 10 and 4 bytes give a length of 14.
    if (acc.hasAttach || mine.hasAttach) {
        out += acc.attach;
        out += mine.attach;
        const DWORD alen = static_cast<DWORD>(acc.attach.size() + mine.attach.size());
        out.append(reinterpret_cast<const char*>(&alen), 4);
        out.push_back('\x0C');
        out.push_back('\0');
    }
    // The result was built apart from both inputs, so dst is first written here, once the size is
    // known to fit.
    if (out.size() > capacity) return FALSE;
    std::memcpy(dst, out.data(), out.size());
    *length = static_cast<DWORD>(out.size());
    return TRUE;
}
