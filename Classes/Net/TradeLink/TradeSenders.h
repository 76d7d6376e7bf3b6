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

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/TradeLink/TradeRequest.h"
#include "Classes/Net/TradeLink/TradeRequestTable.h"

class ClientInfo;
class DateSave;
class InputSave;
class TradePasswords;
class veskdyhzz;
class veskrzrq;

class TradeSenders {
public:
    // Where the senders read the session: each value is fetched afresh for every request, since
    // the hub replaces the session state object as a whole at a trade logout. A getter that gives
    // nothing reads as an empty session.
    struct Session {
        std::function<std::shared_ptr<InputSave>()> input;
        std::function<std::shared_ptr<ClientInfo>()> client;
        std::function<std::shared_ptr<TradePasswords>()> passwords;
        std::function<std::shared_ptr<DateSave>()> saveDate;
        // The multi-bank and margin label tables of the hub.
        std::function<std::shared_ptr<veskdyhzz>()> dyhzz;
        std::function<std::shared_ptr<veskrzrq>()> rzrq;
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

    // ---- stock orders ----
    // sendTradeWTData:objIndex:Session:gpCode:gpPrice:gpNum:bsFlag: — the quote and information of
    // a security (4, 62), its re-query (51, 125, 142, 200, 201, 206, 8171), the pledge ratio (98),
    // the margin quantity check (117) and the plain cancel (8, 55).
    void sendTradeWTData(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                         const std::string& gpPrice, int32_t gpNum, int32_t bsFlag);
    // sendTradeWTData:objIndex:Session:gpCode:gpPrice:gpNum:bsFlag:zqflag:wtfs: — orders (9, 199,
    // 202) and the ETF subscription or redemption (108).
    void sendTradeWTDataWtfs(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                             const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, bool zqflag, int32_t wtfs);
    // ...:zqflag:wtfs:riskflag:message: — an order (9) after a confirmed risk notice.
    void sendTradeWTDataRiskflag(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                 const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, bool zqflag,
                                 int32_t wtfs, bool riskflag, const std::string& message);
    // ...:zqflag:wtfs:xsflag: — an order (9) with the quantity as text; xsflag changes nothing.
    void sendTradeWTDataXsflag(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                               const std::string& gpPrice, const std::string& gpNum, int32_t bsFlag, bool zqflag,
                               int32_t wtfs, int32_t xsflag);
    // sendTradeWTData2:...:xsflag:spechyflag:wtbh:wtrq: — the margin form's order (9), with the
    // order number and date of a special contract when spechyflag is set.
    void sendTradeWTData2(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                          const std::string& gpPrice, const std::string& gpNum, int32_t bsFlag, bool zqflag,
                          int32_t wtfs, int32_t xsflag, bool spechyflag, const std::string& wtbh,
                          const std::string& wtrq);
    // ...:gpCode:gpPrice:gpNum:bsFlag:kyzj: — the largest quantity (5, 126, 8169).
    void sendTradeWTDataKyzj(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                             const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, double kyzj);

    // ---- cancels and modifies ----
    // sendTradeWTData:objIndex:Session:gpCode:gpPrice:gpNum:wtbh: (F113 0) and its twin with
    // bsflag (F113 = bsflag): the cancel of one stock order (8, 55).
    void sendTradeWTDataWtbh(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                             const std::string& gpPrice, int32_t gpNum, const std::string& wtbh);
    void sendTradeWTDataWtbh(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                             const std::string& gpPrice, int32_t gpNum, const std::string& wtbh, int32_t bsflag);
    // The texts of an order row that the cancel methods send.
    struct OrderRow {
        std::string gpCode, Wtbhs, scflags, zhlbs, gddms, mmbzs;
        // The futures and IPO rows only.
        std::string WTnum, WTPrice, CDNum, XTZXH, XWDM, KPBZ, TBBZ;
    };
    // sendTradeWTData:objIndex:Session:gpCode:Wtbhs:scflags:zhlbs:gddms:mmbzs: — the cancel of a
    // stock order row (8, 55) and the ETF query (109). Reads the six first texts of `row`.
    void sendTradeWTDataWtbhs(int16_t kind, int16_t window, uint64_t session, const OrderRow& row);
    // ...:mmbzs:WTnum:WTPrice:CDNum:XTZXH:XWDM:KPBZ:TBBZ: — the futures cancel (8, 55), the futures
    // contract query (51) and the cancel of a Hong Kong IPO subscription (132).
    void sendTradeWTDataTbbz(int16_t kind, int16_t window, uint64_t session, const OrderRow& row);
    // sendTradeWTData:objIndex:Session:wtIndex:gpCode:wtgpPrice:wtgpNum:modgpPrice:modgpNum:bsFlag:
    // zqflag:wtfs:wcjsl: — the Hong Kong modify (40); zqflag changes nothing.
    struct Modify {
        std::string wtIndex, gpCode, wtgpPrice;
        int32_t wtgpNum = 0;
        std::string modgpPrice;
        int32_t modgpNum = 0, bsFlag = 0;
        bool zqflag = false;
        int32_t wtfs = 0, wcjsl = 0;
    };
    void sendTradeWTDataModify(int16_t kind, int16_t window, uint64_t session, const Modify& modify);

    // ---- futures orders ----
    // sendTradeWTData:objIndex:Session:gpCode:gpPrice:gpNum:bsFlag:AccountType: — a contract's
    // quote (4, 51, 62).
    void sendTradeWTDataAccountType(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                                    const std::string& gpPrice, int32_t gpNum, int32_t bsFlag, int32_t accountType);
    // sendTradeWTData:objIndex:Session:gpCode:xwCode:gdType:gddm:NowPrice:buyPrice:salePrice:gpNum:
    // kpFlag:bsFlag:kyzj: — the largest futures quantity (5); gpNum changes nothing.
    struct FuturesMax {
        std::string gpCode, xwCode;
        int16_t gdType = 0;
        std::string gddm, NowPrice, buyPrice, salePrice;
        int32_t gpNum = 0, kpFlag = 0, bsFlag = 0;
        double kyzj = 0;
    };
    void sendTradeWTDataKpFlag(int16_t kind, int16_t window, uint64_t session, const FuturesMax& request);
    // sendTradeWTData:objIndex:Session:AccoutType:gddm:gpCode:gpPrice:gpNum:xwdm:bsFlag:fpFlag:
    // tbFlag:wtTpye:Cjsx: — the futures order (9).
    struct FuturesOrder {
        int16_t AccoutType = 0;
        std::string gddm, gpCode, gpPrice;
        int32_t gpNum = 0;
        std::string xwdm;
        int32_t bsFlag = 0, fpFlag = 0, tbFlag = 0, wtTpye = 0, Cjsx = 0;
    };
    void sendTradeWTDataAccoutType(int16_t kind, int16_t window, uint64_t session, const FuturesOrder& order);

    // ---- bank and fund transfers ----
    // What the bank forms pass. `MoneyNum` is the exact typed amount; for kinds 101 and 102
    // `MoneyType` is the index of the chosen bank in the Hong Kong customer lists.
    struct BankTransfer {
        std::string SecPassword;
        int32_t TransferType = 0;
        std::string BankCode, BankPassword;
        Thousandths MoneyNum;
        std::string BankID;
        int32_t MoneyType = 0;
    };
    // sendTradeBankData:...:MoneyType:zjzh: — transfer (14) and bank balance (16) for the fund
    // account `zjzh`, or the business's when it is empty.
    void sendTradeBankDataZjzh(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer,
                               const std::string& zjzh);
    // sendTradeBankData:...:MoneyType: — 14 and 16, the Hong Kong transfer (101) and the Hong Kong
    // bank activation (102). A bank index outside the customer lists sends nothing and answers
    // the form with a refusal.
    void sendTradeBankData(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer);
    // sendTradeBankData2:...:MoneyType:czbz:yhlsh:zjzh: — the balance query with an operation flag
    // and a bank serial number (16, 197); the direction and the amount are not written.
    void sendTradeBankData2(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer,
                            int32_t czbz, const std::string& yhlsh, const std::string& zjzh);
    // sendTradeQueryData:objIndex:Session:bz: — the transferable amount by currency (196).
    void sendTradeQueryDataBz(int16_t kind, int16_t window, uint64_t session, int32_t bz);
    // SendTradeZjzhjzz:objIndex:Session:zczh:zcmm:zrzh:zzje:bz:zzflag: — a transfer between own fund
    // accounts, under any kind.
    void SendTradeZjzhjzz(int16_t kind, int16_t window, uint64_t session, const std::string& zczh,
                          const std::string& zcmm, const std::string& zrzh, const std::string& zzje, int32_t bz,
                          bool zzflag);
    // SendTradeZjgj:objIndex:Session:gjzh:zcmm:bz: — collects the funds of a secondary account,
    // under any kind.
    void SendTradeZjgj(int16_t kind, int16_t window, uint64_t session, const std::string& gjzh,
                       const std::string& zcmm, int32_t bz);

    // ---- funds and wealth products ----
    struct FundOrder {
        std::string jjCode, jjGsdm, jjZhdm, WTValue;
        int32_t WTNum = 0, SFFS = 0, SHFS = 0, FHFS = 0, WTFlag = 0;
        std::string tjr;
    };
    // sendTradeWTData:objIndex:Session:jjCode:jjGsdm:jjZhdm:WTValue:WTNum:SFFS:SHFS:FHFS:WTFlag:tjr:
    // — subscription and purchase (24, 78, 147, 150, 152), redemption (25, 149), dividend mode (26).
    void sendTradeWTDataTjr(int16_t kind, int16_t window, uint64_t session, const FundOrder& order);
    // ...:tjr:xgflag:WTRQ:WTBH:LSH:riskflag: — a periodic-investment plan (82, 83).
    void sendTradeWTDataPlan(int16_t kind, int16_t window, uint64_t session, const FundOrder& order, bool xgflag,
                             const std::string& WTRQ, const std::string& WTBH, const std::string& LSH,
                             bool riskflag);
    // sendTradeWTData:objIndex:Session:jjGsdm:jjzhdm:OutCode:InCode:ZhValue:SHFS:SFFS:riskflag: — a
    // conversion between funds, under any kind.
    void sendTradeWTDataInCode(int16_t kind, int16_t window, uint64_t session, const std::string& jjGsdm,
                               const std::string& jjzhdm, const std::string& OutCode, const std::string& InCode,
                               const std::string& ZhValue, int32_t SHFS, int32_t SFFS, bool riskflag);
    // sendTradeWTData:objIndex:Session:wtArray:selectArray: — the account opening at a fund
    // company, under any kind; the name and address travel in GB18030.
    void sendTradeWTDataWtArray(int16_t kind, int16_t window, uint64_t session, const std::vector<std::string>& wtArray,
                                const std::vector<std::string>& selectArray);
    // sendTradeWTData:objIndex:Sessiomn:jjCode:jjGsdm:jjZhdm:WTDate:WTNumber:WTValue:WTIndex: — the
    // cancel of a fund or product order, under any kind.
    void sendTradeWTDataWTIndex(int16_t kind, int16_t window, uint64_t session, const std::string& jjCode,
                                const std::string& jjGsdm, const std::string& jjZhdm, const std::string& WTDate,
                                const std::string& WTNumber, const std::string& WTValue, const std::string& WTIndex);
    // sendTradeWTData:objIndex:Sessiomn:jjCode:jjGsdm:jjZhdm:WTBH:WTLX:MYKKRQ:KSRQ:ZZRQ:JYJE:LSH:QMTJ:
    // MODE:WTRQ: — the cancel of a plan, under any kind.
    struct PlanRow {
        std::string jjCode, jjGsdm, jjZhdm, WTBH, WTLX, MYKKRQ, KSRQ, ZZRQ, JYJE, LSH, QMTJ, MODE, WTRQ;
    };
    void sendTradeWTDataQMTJ(int16_t kind, int16_t window, uint64_t session, const PlanRow& plan);
    // sendTradeWTData:objIndex:Session:cpdm:blje:zzrq:qkje:ztlx:tjr:pcrq: — a product order with
    // dates (163).
    void sendTradeWTDataPcrq(int16_t kind, int16_t window, uint64_t session, const std::string& cpdm,
                             const std::string& blje, const std::string& zzrq, const std::string& qkje, int32_t ztlx,
                             const std::string& tjr, const std::string& pcrq);

    // ---- collateral transfer and Hong Kong IPO ----
    struct Collateral {
        int32_t hzfs = 0;
        std::string gpCode;
        int32_t zhlb = 0;  // changes nothing
        std::string gddm, xwdm;
        int32_t mmbz = 0;
        std::string dfgddm, dfxwdm, dffzdm, dfkhdm, dfmm;
    };
    // sendTradeWTData:objIndex:Session:hzfs:gpCode:zhlb:gddm:xwdm:mmbz:dfgddm:dfxwdm:dffzdm:dfkhdm:dfmm:
    // — the largest transferable quantity (8170).
    void sendTradeWTDataDfmm(int16_t kind, int16_t window, uint64_t session, const Collateral& transfer);
    // ...:dfmm:dfzhlb:gpNum: — the transfer order (8172).
    void sendTradeWTDataDfzhlb(int16_t kind, int16_t window, uint64_t session, const Collateral& transfer,
                               int32_t dfzhlb, int32_t gpNum);
    // sendTradeWTData:objIndex:Session:zqdm:sglx:wtsl:rzje:rzbl:sxf:wtbh: — a Hong Kong IPO
    // subscription (130) or its change (131). Absent texts are the form's missing values; a
    // subscription that fails the checks sends nothing and answers the form with a refusal.
    void sendTradeWTDataSglx(int16_t kind, int16_t window, uint64_t session, const Text& zqdm, int32_t sglx,
                             const Text& wtsl, const Text& rzje, const Text& rzbl, const Text& sxf, const Text& wtbh);
    static int32_t getrand() { return 0; }

    // ---- web pages ----
    // sendWebReq:objIndex:Session:req: — a trade page's own request text behind the standard
    // prefix, in GB18030, under the page's web index as the kind. Only a text of "key=value&"
    // pieces whose FuncID is one the trade pages use is sent; one that names a prefix field
    // (FUNCTYPE, BranchID, F120, F121, F134) or a second FuncID is refused.
    void sendWebReq(int16_t kind, int16_t window, uint64_t session, const std::string& req);
    // The functions a trade page may ask for.
    static bool isWebFunction(int32_t funcId);

    // getRZRQCXTag: and checkRZRQLSTag: — the margin query table.
    int32_t getRZRQCXTag(int32_t kind) const;
    static bool checkRZRQLSTag(int32_t kind);

private:
    // The login request: its kind and function number.
    static constexpr int16_t kLoginKind = 1;
    static constexpr int32_t kLoginFunction = 100;
    // Whether the login answer listed the account's real fund accounts.
    static bool hasRealAccounts(const ClientInfo& client);

    // The session's parts for the request being built (an empty one when a getter gives none).
    InputSave& inputSave() const;
    ClientInfo& clientInfo() const;
    TradePasswords& passwords() const;
    DateSave* dateStore() const;
    veskdyhzz& dyhzz() const;
    veskrzrq& rzrq() const;
    std::string mac() const { return session_.macText ? session_.macText() : std::string(); }

    // The order pieces: prefix, account piece (with type 8), password piece, shareholder piece,
    // and the funds-password piece (only when the session asks for the funds password).
    void prefix(TradeRequest& request) const;
    void accountPiece(TradeRequest& request, bool type8) const;
    void passwordPiece(TradeRequest& request) const;
    void shareholderPiece(TradeRequest& request) const;
    void fundsPasswordPiece(TradeRequest& request) const;
    void orderHead(TradeRequest& request) const;  // prefix, account, password, shareholder
    void type8Head(TradeRequest& request) const;  // prefix, account with type 8, password
    void bankPrefix(TradeRequest& request, const std::string& zjzh) const;
    void hongKongBank(int16_t kind, int16_t window, uint64_t session, const BankTransfer& transfer);
    void orderBody(TradeRequest& request, int16_t kind, const std::string& gpCode, const std::string& gpPrice,
                   int32_t gpNum, int32_t bsFlag, bool zqflag, int32_t wtfs) const;
    void textQuantityOrder(TradeRequest& request, const std::string& gpCode, const std::string& gpPrice,
                           const std::string& gpNum, int32_t bsFlag, bool zqflag, int32_t wtfs) const;
    void shortCancel(int16_t kind, int16_t window, uint64_t session, const std::string& gpCode,
                     const std::string& gpPrice, int32_t gpNum, const std::string& wtbh, int32_t f113);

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
    // The parts of the request being built, held while it is built.
    mutable std::shared_ptr<InputSave> input_;
    mutable std::shared_ptr<ClientInfo> client_;
    mutable std::shared_ptr<TradePasswords> passwords_;
    mutable std::shared_ptr<DateSave> saveDate_;
    mutable std::shared_ptr<veskdyhzz> dyhzz_;
    mutable std::shared_ptr<veskrzrq> rzrq_;
    mutable std::shared_ptr<InputSave> inputEmpty_;
    mutable std::shared_ptr<ClientInfo> clientEmpty_;
    mutable std::shared_ptr<TradePasswords> passwordsEmpty_;
    mutable std::shared_ptr<veskdyhzz> dyhzzEmpty_;
    mutable std::shared_ptr<veskrzrq> rzrqEmpty_;
};
