#pragma once
// One trade answer as its view receives it: the body opened into GB18030 text and split into the
// status line (sign, number, message), the column table and the data rows, served by row and
// numeric field id. Local failures of the trade link are answers of this class too, filled with
// their sign, number and text. Also the small formatters that turn answer rows into grid cells
// and colours.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "platform/uikit/Color.h"

class ClientInfo;
class ZjgfInfoClass;

// A grid row being built: cell texts, usually ended by the row's colour.
using GridItem = std::variant<std::string, ui::Color>;
using GridItems = std::vector<GridItem>;

class ParseRecv {
public:
    // The parser's own texts of "S" "-104": a body that could not be read, a status line that
    // could not be split.
    static constexpr const char* kUnreadable = "应答包处理失败";
    static constexpr const char* kUnreadableStatus = "应答包错误信息处理失败";

    ParseRecv() = default;
    // A local answer: unsuccessful, with this sign, number and text.
    static std::shared_ptr<ParseRecv> localError(std::string sign, std::string number, std::string text);

    bool bsucflag = false;
    int16_t nrownum = 0;
    int16_t ncolnum = 0;
    std::vector<std::vector<std::string>> sData;
    std::vector<std::shared_ptr<RecvField>> sFieldColstr;
    std::map<int32_t, std::shared_ptr<RecvField>> coldict;
    std::string psErrorSign, psErrorNum, psErrorData;
    uint64_t sessionID = 0;
    int32_t rawlen = 0;
    int32_t compresslen = 0;
    int8_t bencrypted = 0;
    int8_t bcompressed = 0;
    bool btipflag = true;
    // A local answer to a request that never left this machine (a reconnection dropped it from
    // the queue before it was written): the broker cannot have seen it.
    bool bneversent = false;
    int32_t nreqindex = 0;
    int32_t m_nqsid = 0;
    bool m_bxyjyflag = false;

    // Parses a whole answer frame (head and body) after the flags and lengths are set: 0 after a
    // parse of either kind of answer, 3 after a local error.
    int parseit(const uint8_t* frame, size_t length);
    int parseit(const std::vector<uint8_t>& frame) { return parseit(frame.data(), frame.size()); }
    // Parses an answer text that is already open.
    int parseText(const std::string& text);
    // Makes this the local error "S" "-104" "应答包处理失败".
    void generror();

    // The cell, or "" outside the rows, for a field the answer lacks or a short row.
    std::string getFieldData(int32_t row, int32_t fieldId) const;
    // The column's visible position (0 for a hidden column), -1 when the answer lacks the field.
    int32_t getQorIdIndex(int32_t fieldId) const;
    // The local answers of the trade link: time-out, waiting, refused, not logged in, session gone.
    bool IsTimeOut() const;
    bool IsTimeOut2() const;
    // An answer that came but could not be read ("S" "-104" with the parser's own texts): the
    // request reached the broker, whatever it did there.
    bool IsSpoiled() const;

    static ui::Color GetUIColorFromMmbz(std::string_view flag);
    static ui::Color GetUIColorFromfdyk(double value);
    static ui::Color GetUIColorFromJjbs(int32_t flag);
    static ui::Color GetUIColorFromBZ(int32_t currency);
    static ui::Color GetUIColorFromDisplayColor(int32_t bgr);
    static ui::Color green();
    static std::string GetBzStr(int32_t currency);

    // Row formatters: append the display cells of row `row` for the query kind and end with a
    // colour (see each kind's table).
    void getItemData(GridItems& items, int32_t row, int32_t kind) const;
    // As getItemData for the kinds whose rows may be left out; `keep` says whether the row stays.
    // `today` is "yyyyMMdd" (empty: the local date now).
    void getItemData1(GridItems& items, int32_t row, int32_t kind, bool& keep, std::string today = {}) const;

    // The shareholder rows (kind 2) and the funds summary per currency (kinds 10, 69 and 81),
    // which also fills the funds record of `holder` for the row's currency. A currency number
    // outside the record's three currencies is refused: the row gets black only and the record
    // stays as it was.
    void getItemData2(GridItems& items, int32_t row, int32_t kind, const ClientInfo& client, ZjgfInfoClass* holder) const;

    // Trivial members kept for callers.
    int32_t getRecvJx(int32_t) const { return 0; }
    bool setField() const { return true; }
    std::string GetSFieldColStr(int32_t) const { return {}; }

private:
    bool parseColumns(std::string_view line);
    void parseRow(std::string_view line);
    int readStatusOnly(const std::string& text);
};

// Hub number formatters: digit grouping of a number text, and of a number formatted "%.2f".
std::string ConvertBigMoney(const std::string& text);
std::string ConvertBigMoney2(double value);
