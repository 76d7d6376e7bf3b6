#pragma once
// The hub's trade senders: each turns a request kind and its values into the trade request text,
// seals it and hands the frame to the trade link. The request hub owns one and forwards its
// sender methods to it; the trade link's hand-over is a callable, so the senders do not depend on
// the connection and tests can catch the frames.
//
// Every value is read from the session at the moment a request is built. A kind that a sender does
// not handle sends nothing. A caller's value that holds "&", "=", CR, LF or NUL refuses the
// request: nothing is sent and the refusal goes to `refuse`, which answers the view with the
// local failure answer, so the form does not wait for an answer that never comes.
// Main thread only.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <span>

#include "Classes/Net/TradeRequest.h"
#include "Classes/Net/TradeRequestTable.h"

class ClientInfo;
class DateSave;
class InputSave;
class TradePasswords;

class TradeSenders {
public:
    struct Session {
        std::shared_ptr<InputSave> input;
        std::shared_ptr<ClientInfo> client;
        std::shared_ptr<TradePasswords> passwords;
        std::shared_ptr<DateSave> saveDate;
        // The trade link's MAC text and the machine information text of the login.
        std::function<std::string()> macText;
        std::function<std::string()> machineInfo;
    };
    // The frame, the window index and the request kind (AsyncSendData:length:withobjIndex:withreqIndex:).
    using Send = std::function<void(std::vector<uint8_t> frame, int16_t window, int16_t kind)>;
    // A refused request: window index, request kind and the reason.
    using Refuse = std::function<void(int16_t window, int16_t kind, const std::string& why)>;

    TradeSenders(Session session, Send send, Refuse refuse);

    // sendTradeQueryData:objIndex:Session: — the requests that need nothing but their kind, the
    // login (kind 1) and the first key-exchange step (183, the head alone).
    void sendTradeQueryData(int16_t kind, int16_t window, uint64_t session);

    // sendTradeQueryData:pageIndex:objIndex:Session:StartIndex:ReqLines:TotleLine:positionstr: —
    // one page of a list query. `kind` picks the query; the frame travels under `pageIndex` (the
    // kind itself, or the kind plus 1000 to 1004 for paging actions), except kind 138.
    void sendTradeQueryData(int16_t kind, int16_t pageIndex, int16_t window, uint64_t session, int32_t startIndex,
                            int32_t reqLines, int32_t totleLine, const std::string& positionstr);
    // The twin with a customer number (margin kinds 8150 and 8173 only).
    void sendTradeQueryData(int16_t kind, int16_t pageIndex, int16_t window, uint64_t session, int32_t startIndex,
                            int32_t reqLines, int32_t totleLine, const std::string& positionstr,
                            const std::string& khh);

    // genReloginData: — appends the head (kind 1, the login window, session 0) and the sealed
    // relogin text to `out`; sends nothing. False, leaving `out` as it was, when a session value
    // is refused.
    bool genReloginData(std::vector<uint8_t>& out, int16_t loginWindow) const;
    // sendTradeWTData:objIndex:Session:yzm: — 184 (second key-exchange step, "skey=") and 166
    // (the SMS code check).
    void sendTradeWTDataYzm(int16_t kind, int16_t window, uint64_t session, const std::string& yzm);
    // sendTradeQueryData:objIndex:Session:khh:khmm: — kinds 124 and 137.
    void sendTradeQueryDataKhh(int16_t kind, int16_t window, uint64_t session, const std::string& khh,
                               const std::string& khmm);
    // sendTradeQueryData:objIndex:Session:jjdm:jjgsdm: — kinds 146, 190 to 192 and 208.
    void sendTradeQueryDataJjdm(int16_t kind, int16_t window, uint64_t session, const std::string& jjdm,
                                const std::string& jjgsdm);
    // sendTradeQueryData:objIndex:Session:zqdm: — kinds 129, 143 and 162.
    void sendTradeQueryDataZqdm(int16_t kind, int16_t window, uint64_t session, const std::string& zqdm);
    // sendTradeQueryData:objIndex:Session:date:lx: — the futures statement (204) and its
    // confirmation (205).
    void sendTradeQueryDataDate(int16_t kind, int16_t window, uint64_t session, const std::string& date, int32_t lx);

    // The password changes; none looks at the kind. sendTradePasswordData (106), ...Data2 (106 with
    // "F113=1&"), ...Data3 (106 with both trade passwords) and ...Data4 (2122, the second-password
    // switch).
    void sendTradePasswordData(int16_t kind, int16_t window, uint64_t session, const std::string& oldPassword,
                               const std::string& newPassword);
    void sendTradePasswordData2(int16_t kind, int16_t window, uint64_t session, const std::string& oldPassword,
                                const std::string& newPassword);
    void sendTradePasswordData3(int16_t kind, int16_t window, uint64_t session, const std::string& oldPassword,
                                const std::string& newPassword, const std::string& oldJymm,
                                const std::string& newJymm);
    void sendTradePasswordData4(int16_t kind, int16_t window, uint64_t session, bool status);

    // sendTradeVadData:objIndex:Session:datatype:group:rawlen:desc:zxgdata: — the watch-list copy
    // on the trade server: 8400 and 8401 ask when it was last uploaded, 8402 uploads, 8403
    // downloads. The function piece travels in GB18030. The payload is the system's own base64
    // text (see watchListPayload) and may hold "=".
    void sendTradeVadData(int16_t kind, int16_t window, uint64_t session, const std::string& datatype,
                          const std::string& group, int32_t rawlen, const std::string& desc,
                          const std::string& zxgdata);
    // One watch-list entry: market number and code.
    struct WatchEntry {
        int32_t market;
        std::string code;
    };
    struct WatchPayload {
        std::string text;    // compressed, base64-coded
        int32_t rawLength;   // bytes of the code text before compression
    };
    // The upload payload: "%i%s" lines (markets 0 and 1) or "%i#%s" (others) joined by CR LF,
    // zlib-compressed and base64-coded. Nothing when compression fails.
    static std::optional<WatchPayload> watchListPayload(const std::vector<WatchEntry>& entries);
    // encodedata:rawlen: and decodedata: — standard base64; "" or nothing on failure.
    static std::string encodedata(const uint8_t* bytes, size_t count);
    static std::optional<std::vector<uint8_t>> decodedata(const std::string& text);

    // sendTradeWTData:objIndex:Session:lx:ans:czbz: — the risk questionnaire's answers (139).
    void sendTradeWTDataAns(int16_t kind, int16_t window, uint64_t session, int32_t lx, const std::string& ans,
                            int32_t czbz);
    // sendTradeWTData:objIndex:Session:riskflag:message: — a confirmed risk notice (159).
    void sendTradeWTDataRisk(int16_t kind, int16_t window, uint64_t session, int32_t riskflag,
                             const std::string& message);
    // sendTradeQueryData:objIndex:Session:Czflag:safaMode:RzInfo:RzNewInfo: — the dynamic token
    // (104, 107).
    void sendTradeQueryDataToken(int16_t kind, int16_t window, uint64_t session, int16_t czflag, int16_t safaMode,
                                 const std::string& rzInfo, const std::string& rzNewInfo);

    // getRZRQCXTag: and checkRZRQLSTag: — the margin query table.
    int32_t getRZRQCXTag(int32_t kind) const;
    static bool checkRZRQLSTag(int32_t kind);

private:
    void standardPrefix(TradeRequest& request) const;
    void pagedPrefix(TradeRequest& request) const;
    void passwordPrefix(TradeRequest& request) const;
    void passwordChange(int16_t kind, int16_t window, uint64_t session, const char* functionPiece,
                        std::initializer_list<std::pair<const char*, const std::string*>> fields);
    void login(TradeRequest& request) const;
    void dates(TradeRequest& request) const;
    struct Page {
        int32_t startIndex, reqLines, totleLine;
        const std::string& position;
    };
    void paging(TradeRequest& request, const Page& page, int32_t total) const;
    // Refuses a query the session cannot give a function number.
    void noFunction(int16_t kind, int16_t window) const;
    // The values of a table row's markers.
    std::vector<TradeRequest::Value> rowValues(std::span<const trade_table::Arg> args, int32_t funcId,
                                               int32_t totleLine) const;
    void hand(const TradeRequest& request, int16_t kind, int16_t window, uint64_t session) const;

    Session session_;
    Send send_;
    Refuse refuse_;
};
