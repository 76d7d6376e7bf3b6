#pragma once
// The request hub: one instance for the life of the process, held by every screen. Through it the
// screens reach the quote connection and the queue of quote operations, the trade connection, the
// session state object and the lists that the quote parsers and the trade converters fill.
//
// The class is large and its methods are grouped by topic, each group in its own source file:
//   EGetData.cpp           the object, site choice, failure bookkeeping, small operations
//   EGetData+Market.cpp    market classes, server targets, trading-session arithmetic, price limits
//   EGetData+Quote.cpp     quote request builders and answer parsers (index test, decimals, combined
//                          single-stock data, history minutes, tick pages)
//   EGetData+Answers.cpp   the trade answers taken into the session state, the raw-answer lists
//   EGetData+Trade.cpp     the trade link's side of the hub: frame head and opener, passwords and
//                          the trade key switch, senders, heartbeat, link alerts
//   QuoteLists.cpp, F10Text.cpp, StockSearch.cpp, InfoText.cpp, ParamFiles.cpp
//                          quote lists, F10, stock search, information titles and texts, and the
//                          code-to-name and indicator-parameter files
// Later topics (trade cipher and frame, senders, converters, start-up) add their own files and
// their own section below.
//
// Threads: the main thread creates the hub and calls nearly everything. Quote operations run on
// `operationQueue` workers: their traffic counts are atomic, their refresh-flag updates are posted
// to the main thread ahead of their results, and their decoding steps run one at a time under
// decodeLock(). The snapshot `currHpAns` and the session bounds are guarded by a lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/Hub/SpeedTest.h"
#include "Classes/Net/Hub/getdataDelegate.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Timer.h"

class GetDataOperation;
class RIvoduComm;
namespace trade_answers {
struct LoginTargets;
}
class TradePasswords;
class TradeSenders;

// The shell's refresh target: refreshes every visible panel.
class RefreshDelegate {
public:
    virtual ~RefreshDelegate() = default;
    virtual void doAllRefresh() = 0;
};

// What the combined single-stock answer holds (typed form of the result dictionary).
struct CombData {
    uint32_t flags = 0;
    std::optional<SinHqInfo> hq;                   // "GGHQ"
    std::optional<std::vector<Minute_Unit>> zst;   // "ZST"
    std::optional<std::vector<Analyse_Unit>> fxt;  // "FXT"
    std::optional<int16_t> fxtOffset;              // "FXTOFFSET"
    std::optional<std::vector<TickInfo>> tick;     // "TICK"
    std::optional<FinanceData> cwsj;               // "CWSJ"
    std::optional<std::vector<GBBQInfo>> gbbq;     // "GBBQ"
};

class EGetData : public ns::Object, public getdataDelegate {
public:
    static constexpr int kMaxConcurrentOperations = 200;

    // ==== the object (EGetData.cpp) ====
    // initWithComm:tradeComm:. The hub becomes the quote connection's delegate. It loads no
    // configuration; the shell calls the start-up operations next.
    static std::shared_ptr<EGetData> initWithComm(std::shared_ptr<EComm> comm, std::shared_ptr<RIvoduComm> tradeComm);
    ~EGetData() override;
    std::string className() const override { return "EGetData"; }

    // getdataDelegate
    std::shared_ptr<TradeSite> GetHqLoginSite(bool force) override;
    std::shared_ptr<TradeSite> GetJyLoginSite(bool force) override;
    bool IsNetWorkOk() override { return netStat() != 0; }
    bool IsJyLocking() override { return clientinfos && clientinfos->m_blocking; }
    void getCheckVersion() override;
    bool IsSupportIOS() override { return fiosversion <= 108.0f; }

    // Quote failure bookkeeping, called by the screens after a failed exchange (main thread).
    void dealHqTimeout();
    void dealNetError() { dealConnError(); }
    void dealConnError();
    void refreshAllData();
    void alertViewClickedButtonAtIndex(int buttonIndex);
    void changeHQHost();
    // changeJYHost is with the trade link's operations below.

    static uint8_t GetDefBtTarget() { return 1; }
    static uint8_t GetZxBtTarget() { return 0; }
    // Bytes cut before the first zero byte and decoded as GB18030; "" for absent or undecodable text.
    static std::string trim(const Text& text);
    static std::string trim(std::string_view bytes);
    // Sends 4601 over the direct framing and drops the answer.
    void getTest();

    // ---- state the quote operations touch: counters and snapshot from any thread, flags on main ----
    // Counts one exchange's bytes by network kind (1 Wi-Fi, 2 mobile, else nothing).
    void countTraffic(size_t sent, size_t received);
    // Posts the refresh-flag update after an exchange with `status` to the main loop (where a
    // notice that was showing is cleared and every panel refreshed).
    void noteExchange(int status);
    // Held around every decoding step of a quote operation.
    std::mutex& decodeLock() { return m_decodeLock; }
    float dataSend() const;
    float dataRec() const;
    float dataSend_3G() const;
    float dataRec_3G() const;
    void setTraffic(float send, float rec, float send3G, float rec3G);
    int32_t netStat() const { return m_netStat; }
    void setNetStat(int32_t v) { m_netStat = v; }
    bool theRefreshFLag() const { return m_theRefreshFLag; }
    int16_t hostTransferCount() const { return m_hostTransferCount; }
    bool showAlertFlag() const { return m_showAlertFlag; }
    void setShowAlertFlag(bool v) { m_showAlertFlag = v; }
    bool clickAlertFlag() const { return m_clickAlertFlag; }
    void setClickAlertFlag(bool v) { m_clickAlertFlag = v; }
    int64_t nlastalerttime() const { return m_nlastalerttime; }
    // A copy of the snapshot of the security shown last.
    SinHqInfo currHpAnsSnapshot() const;
    void setCurrHpAns(const SinHqInfo& hq);

    // ---- the two doors of the screens' requests ----
    // Every quote operation leaves the hub here: onto operationQueue(), or, while a sink is set,
    // to the sink instead (a screen test records it there and completes it on the main loop).
    using OperationSink = std::function<void(std::shared_ptr<GetDataOperation>)>;
    void addOperation(std::shared_ptr<GetDataOperation> op);
    void setOperationSink(OperationSink sink) { m_operationSink = std::move(sink); }
    // Every sealed trade frame leaves the hub's senders here: to the trade link, or, while a sink
    // is set, to the sink (frame, window index, request kind). Refusals still answer through the
    // trade link's receiver registry.
    using TradeFrameSink = std::function<void(std::vector<uint8_t> frame, int16_t window, int16_t kind)>;
    void setTradeFrameSink(TradeFrameSink sink) { m_tradeFrameSink = std::move(sink); }

    // ---- owned objects and plain state (main thread unless noted) ----
    ns::OperationQueue& operationQueue() { return *m_operationQueue; }
    const std::shared_ptr<EComm>& g_pEComm() const { return m_comm; }
    const std::shared_ptr<RIvoduComm>& g_TradeComm() const { return m_tradeComm; }

    std::shared_ptr<ClientInfo> clientinfos;
    std::shared_ptr<InputSave> inputSave = std::make_shared<InputSave>();
    std::shared_ptr<DateSave> saveDate = std::make_shared<DateSave>();
    std::shared_ptr<veskdyhzz> m_veskdyhzz = std::make_shared<veskdyhzz>();
    std::shared_ptr<veskrzrq> m_veskrzrq = std::make_shared<veskrzrq>();
    std::shared_ptr<MultiLoginInfo> multizhlogin = std::make_shared<MultiLoginInfo>();
    std::weak_ptr<RefreshDelegate> refreshdelegate;

    ns::ArrayRef codeinfo_data;  // the index quotes of the bottom bar (boxed SinHqInfo), for the quote panel
    std::vector<Minute_Unit> minute_data;
    std::vector<Analyse_Unit> analyse_data;
    std::vector<F10Title_Unit> f10title_data;
    std::vector<TickInfo> tick_data;
    Text f10Txt_data, info_data;
    std::string info_dir = "infoshop/files/";
    uint8_t m_phash[20] = {};
    bool tradeLoginFlag = false;
    float refreshTime = 0, sortRefreshTime = 0;
    int32_t hourDiff = 0, minuteDiff = 0, secondDiff = 0, sysYMD = 0;
    int16_t b_yesterday = 0;
    bool m_bzxoverflag = true;
    Text currentString, currentString1, currTitleString, currTimeString;
    bool showMineFlag = true;
    int32_t hashLength = 0;
    bool m_isNeedUpdate = false;
    std::atomic<int32_t> m_nOffset{0};  // written by getPatchReq, read by the patch parser
    std::atomic<int32_t> analysePeriod{4};
    bool changeHqHostFlag = false;
    bool activationFlag = false;
    bool tradeUpdateFlag = false, scinfoUpdateFlag = false, timecfgUpdateFlag = false, ahUpdateFlag = false;
    std::atomic<uint8_t> btTatget{GetDefBtTarget()};
    TextListRef m_hydmArray = std::make_shared<std::vector<std::string>>();
    bool m_bloadxygdflag = false;
    int32_t m_nlastzhindex = 0;
    bool m_bjyloginflag = false;
    float fiosversion = 0;
    // The investor-suitability notices waiting after a trade login: dictionaries with "retinfo",
    // "lx" and "url", shown one after another by the main screen.
    ns::ArrayRef tzzsdxglarr = ns::Array::make();
    TextListRef qhdzdarr = std::make_shared<std::vector<std::string>>();
    Text m_machinfo, m_strphone, m_strinterip;
    // Times getCheckVersion() was called (the Hong Kong login chain's start).
    std::atomic<int> checkVersionCount{0};

    // ==== market classes and trading sessions (EGetData+Market.cpp) ====
    uint8_t getTargetFromMaketID(int16_t market) const;
    // The same with the keyboard's target given (for decoders that run without the hub).
    static uint8_t getTargetFromMaketID(int16_t market, uint8_t keyboardTarget);
    uint8_t getTargetFromSetcode(int16_t market) const;
    static int16_t getMarketTypeFromSetCode(int16_t market);
    // Fills `bounds` with the session bounds of the market and product; the number of sessions.
    int16_t getValidTimeWithMarketID(uint8_t market, std::vector<std::string>& bounds, const std::string& pzdm) const;
    int16_t getTimeDistanceWithMarketID(uint8_t market, const std::string& pzdm) const;
    // Position of a clock time in the trading day (1 at the first open; see the rules there).
    int32_t getQorMinute(int32_t hour, int32_t minute, int32_t setcode, const std::string& pzdm);
    // Clock minute at which bar `index` of `length` minutes ends.
    int32_t getMinuteFromFZ(int32_t index, int32_t length, int32_t setcode, const std::string& pzdm);
    // The session bounds of the last lookup (timeArray).
    std::vector<std::string> timeArray() const;
    static int16_t GetStockType(int16_t market, std::string_view code);
    // Limit-up (`up`) or limit-down price; 0 when no limit applies.
    static float GetTPPrice(std::string_view name, std::string_view code, int16_t market, float close, bool up,
                            int32_t decimals);

    // ==== quote codec (EGetData+Quote.cpp) ====
    static bool testZS(const Text& code, int16_t market);
    static int getDataPre(std::string_view code, int16_t market);
    static int getDataPreEx(std::string_view code, int16_t market);
    // Decimal places of a parsed quote: by code for markets 0 and 1, by market above.
    static int quoteDecimals(std::string_view code, int16_t market);

    // 4617: 26 bytes (Ex: 34 with the price-adjustment mode). Both store the period in analysePeriod.
    std::vector<uint8_t> getCombDataReq(const std::string& code, int32_t setcode, int32_t flags, int32_t period,
                                        int32_t mulNum, int32_t startxh, int32_t recNum, int32_t tickStartx,
                                        int32_t tickWantnum);
    std::vector<uint8_t> getCombDataReqEx(const std::string& code, int32_t setcode, int32_t flags, int32_t period,
                                          int32_t mulNum, int32_t startxh, int32_t recNum, int32_t tickStartx,
                                          int32_t tickWantnum, int32_t wParam, int32_t lParam);
    // Decodes a combined answer (answer header first) into its parts.
    static CombData decodeCombData(std::span<const uint8_t> answer);
    // getCombDataAns:Result: — "RESULTSTAT", "FLAG" and one key per part into `result`.
    void getCombDataAns(const HqResultData& data, ns::Dictionary& result);

    // 4613: 14 bytes.
    static std::vector<uint8_t> getHisMinuteDataReq(const std::string& code, int16_t setcode, int32_t date);
    // The day's minutes; `zaf` and `nowvol` against the snapshot `currHpAns`. Returns the answer's
    // previous close through `pclose`.
    void getHisMinuteDataAsn(float& pclose, std::vector<Minute_Unit>& out, const HqResultData& data) const;
    static void decodeHisMinutes(std::span<const uint8_t> answer, const SinHqInfo& snapshot, float& pclose,
                                 std::vector<Minute_Unit>& out);
    // Legacy direct requests 4605, 4606, 4607 and their parsers over the connection's last answer.
    static std::vector<uint8_t> getCurrStockReq(const std::string& code, int16_t setcode);
    static std::vector<uint8_t> getMinuteDataReq(const std::string& code, int16_t setcode);
    static std::vector<uint8_t> getAnalyseDataReq(const std::string& code, int16_t setcode, int16_t period,
                                                  int16_t mulNum, int16_t startxh, int16_t recNum);
    void getCurrStockAsn();
    void getMinuteDataAsn();
    void getAnalyseDataAsn();

    // 4608: 14 bytes.
    static std::vector<uint8_t> getTickDataReqEx(const std::string& code, int16_t setcode, int16_t startx,
                                                 int16_t wantnum);
    // Appends the page's ticks, then the "%hi" text of the value at 20; returns the day's total.
    static uint32_t getTIckDaraAnsEx(ns::Array& out, const HqResultData& data);
    // The one-page form (request id 2): ticks only.
    static void getTIckDaraAns(ns::Array& out, const HqResultData& data);
    static void decodeTicks(std::span<const uint8_t> answer, std::vector<TickInfo>& out);

    // ==== the trade link's side (EGetData+Trade.cpp) ====
    // Everything here runs on the main thread, like the trade link.

    // makedword:high: — the transfer key: request kind low, window index high.
    static uint32_t makedword(int32_t low, int32_t high);
    // setExtendHead:Session:transkey: — appends the 20-byte frame head (no trade activity: only
    // what a person does holds off the automatic lock).
    void setExtendHead(std::vector<uint8_t>& data, uint64_t session, uint32_t transkey);
    // dealTheData: — for a whole answer frame a caller holds: stores its session id in the login
    // input and returns its body text, opened by the head flags ("" when it cannot be opened).
    std::string dealTheData(const std::vector<uint8_t>& frame);

    // The passwords of the trade session, kept enciphered under the current trade key (see
    // TradePasswords for the rules). The Encrypt... calls answer false for a password longer
    // than a store holds, which is then not stored.
    bool EncryptJymm(std::string_view text);
    bool EncryptauthPass(std::string_view text);
    bool EncryptDfjymm(std::string_view text);
    bool EncryptZjmm(std::string_view text);
    static bool Encryptmm2(std::string_view text, SecretBytes& target);
    sys::SecretString GetJymmString();
    sys::SecretString GetauthpassString();
    sys::SecretString GetDfjymmString();
    sys::SecretString GetZjmmString();
    static sys::SecretString GetMmString2(const SecretBytes& enciphered);
    void EncryptReloginSession(std::string_view token);
    std::string GetReloginSessionString();
    // The trade key switch: to the session key text of a key exchange, or back to the default
    // key text before a new one. Every stored password still reads back the same afterwards.
    void SetDesKey(const char* keyText);
    bool ResetDesKey();
    TradePasswords& passwords();

    // The trade request senders over the current session state, login input and passwords;
    // their frames go to the trade link, a refused request is answered "S"/"-104" at once.
    TradeSenders& tradeSenders();
    // genReloginData: — the whole relogin frame for the window; empty when it is refused.
    std::vector<uint8_t> genReloginData(int32_t window);

    // The 30-second heartbeat (kind 0, window 0, the login input's session id) while the trade
    // login holds. initCHBThread starts it after a login; the trade logout stops it.
    void initCHBThread();
    void startSendCHB();
    void stopSendCHB() {}
    void stopCHBTimer();
    bool heartbeatRunning() const;
    // SetCHBSessionID: — the session id of a heartbeat answer.
    void SetCHBSessionID(uint64_t session);
    // changeJYHost: while logged in, asks the trade link to reconnect.
    void changeJYHost();
    // The trade part of the logout: stops the heartbeat, logs the link out and releases every
    // password of the login input (the funds and counter-party passwords included) and its
    // session id. The full logout (logoutTrade) adds the rebuilding of the session state.
    void logoutTradeLink();

    // The trade link's alerts (connect failures), titled with the broker's name. Screens may set
    // the hook; without one the alert is shown through the UI layer with its "确定" button.
    using AlertHook = std::function<void(const std::string& title, const std::string& text)>;
    void setShowAlert(AlertHook hook) { m_showAlert = std::move(hook); }
    void ShowAlert(const std::string& text);
    // The broker's display name of the configuration in use ("" without one).
    std::string brokerName() const;

    // ==== quote lists (QuoteLists.cpp) ====
    // 4604 ranking (12 bytes), 4619 masked ranking (16), 4621 sub list (16; the sub code's first 3
    // bytes). Code lists carry 7-byte entries (market byte, 6 code bytes): 4603 (4 + 7n) and the
    // masked 4618 (8 + 7n), from entry bytes or from a text (zero-filled to 6 bytes when shorter).
    static std::vector<uint8_t> getMultiCurrStockDataReqEx(int16_t domain, int16_t coltType, int16_t startXH,
                                                           int16_t wantNum, int16_t sortType);
    static std::vector<uint8_t> getMultiMaskCurrStockDataReq(int16_t domain, int16_t coltType, int16_t startXH,
                                                             int16_t wantNum, int16_t sortType, uint32_t flags);
    static std::vector<uint8_t> getMultiHqSubDataReq(int16_t domain, std::string_view subCode, int16_t coltType,
                                                     int16_t startXH, int16_t wantNum, int16_t sortType);
    static std::vector<uint8_t> getCombHQReq(std::string_view entries, int16_t wantNum);
    static std::vector<uint8_t> getCombHQReqEx(std::span<const uint8_t> entries, int16_t wantNum);
    static std::vector<uint8_t> getCombHQMaskReqEx(std::span<const uint8_t> entries, uint32_t flags, int16_t wantNum);
    static std::vector<uint8_t> getCombHQMaskReq(std::string_view entries, uint32_t flags, int16_t wantNum);
    // The paged lists empty `list`, then append one boxed SinHqInfo per record and give the total.
    static void getMultiCurrStockDataAsn(ns::Array& list, int16_t& total, const HqResultData& data);
    void getMultiMaskCurrStockDataAsn(ns::Array& list, int16_t& total, const HqResultData& data) const;
    static void getMultiHqSubDataAns(ns::Array& list, int16_t& total, const HqResultData& data);
    // The code lists append to `list` (one list across the batches of a long watch list).
    static void getCombHQAns(ns::Array& list, const HqResultData& data);
    static void getCombHQMaskAns(ns::Array& list, const HqResultData& data);

    // ==== F10 (F10Text.cpp) ====
    static std::vector<uint8_t> getF10CFGReq(const std::string& code, int16_t setcode);  // 4611, 14 bytes
    // 4612, 104 bytes; the path is cut to its 80-byte field on a character boundary.
    static std::vector<uint8_t> getF10TxtReq(const std::string& code, int16_t setcode, int16_t which,
                                             const std::string& path, int32_t offset, int32_t length);
    // Store into `f10title_data` and `f10Txt_data`: main thread only (the quote operation decodes
    // on its worker and posts the store).
    void getF10CFGAsn(const HqResultData& data);
    std::string getF10TxtAsn(const HqResultData& data);  // always ""
    // Zeroes every byte that does not start a whole GB18030 character (one, two or four bytes).
    static bool cleanHalfCharacter(uint8_t* bytes, int length);

    // ==== stock search (StockSearch.cpp) ====
    // 4616, 13 bytes: the typed text's first 6 bytes (cut on a character boundary), 30 matches, and
    // the market flags of the broker's switches or of one market (1 A shares, 2 Hong Kong, 3 futures).
    std::vector<uint8_t> getPYXGReq(std::string_view typed) const;
    static std::vector<uint8_t> getPYXGWithMarketReq(std::string_view typed, int32_t marketId);
    static constexpr int32_t kSearchAShares = 1, kSearchHongKong = 2, kSearchFutures = 3;
    // "RESULTSTAT", "NUM" and "STOCK" (boxed StockInfo); with no match only "NUM" "0" and NO.
    static bool getPYXGAns(const HqResultData& data, ns::Dictionary& result);

    // ==== information titles and texts (InfoText.cpp) ====
    static std::vector<uint8_t> getInfoTitleDataReq(uint8_t kind, int32_t startx, int16_t wantnum,
                                                    std::string_view gpcode, int16_t setcode, std::string_view hyStr,
                                                    std::string_view flStr);  // 4630, 74 bytes
    static std::vector<uint8_t> getInfoTextDataReq(int32_t first, int32_t startx, int32_t wantnum,
                                                   std::string_view fileName);  // 4631, 114 bytes
    // "RESULTSTAT", "TOTALNUM", "TITLENUM" and, with at least one title, "INFOTITLE" (boxed MineInfo).
    static void getInfoTitleDataAns(const HqResultData& data, ns::Dictionary& result);
    // "RESULTSTAT", "TOTALNUM", "INFODATA" (the raw bytes) and "INFOTEXT".
    static void getInfoTextDataAns(const HqResultData& data, ns::Dictionary& result);

    // ==== reference files (ParamFiles.cpp) ====
    // The session's code-to-name rows from the broker's patched "code2name.ini": the list is
    // replaced in every case (empty when the file cannot be read, which answers false).
    bool loadScxxFromFile();
    // The indicator definitions from the bundle's "zbparam.xml"; false, and the list unchanged,
    // when the file holds no indicator.
    bool loadZbxxFromFile();

    // ==== trade answers (EGetData+Answers.cpp) ====
    // The hub's answer methods over its session state, login input and trade link; each forwards to
    // trade_answers (TradeAnswers.h), where the rules are. Main thread only.

    // SetSessionID: — takes over a new session id into the login input and the trade link.
    void SetSessionID(uint64_t session);
    static bool IsGetYybQs(int32_t broker);
    // getKHJYInfo: and getReloginInfo: — the trade login and silent relogin answers.
    bool getKHJYInfo(const ParseRecv* answer);
    bool getReloginInfo(const ParseRecv* answer);
    bool getGDCXInfo(const ParseRecv* answer);
    bool getXyPtGDCXInfo(const ParseRecv* answer, int32_t index);
    bool getxyglzhCXInfo(const ParseRecv* answer);
    bool getKYHYCXInfo(const ParseRecv* answer);
    bool getYHXXInfo(const ParseRecv* answer);
    bool getMultiYHXXInfo(const ParseRecv* answer);
    // getLXCXInfo: — the contact methods into lxfsArray.
    bool getLXCXInfo(const ParseRecv* answer);
    bool getGGKHXXInfo(const ParseRecv* answer);
    void cleanGGHKXXInfo();
    bool getJjgsInfo(const ParseRecv* answer);
    bool getJjZhInfo(const ParseRecv* answer);
    bool getJjdmInfo(const ParseRecv* answer);
    bool getLcgsInfo(const ParseRecv* answer);
    bool getLcZhInfo(const ParseRecv* answer);
    bool getLcdmInfo(const ParseRecv* answer);
    bool getLcdqdmInfo(const ParseRecv* answer);
    // getCXInfo:listdata:withqueryindex:withrownum:withsucflag: and its twin withparse2:.
    std::string getCXInfo(ParseRecv* answer, std::vector<GridItems>& listdata, int32_t queryIndex, int32_t& rownum,
                          bool& sucflag);
    std::string getCXInfo(ParseRecv* answer, ParseRecv* parse2, std::vector<GridItems>& listdata, int32_t queryIndex,
                          int32_t& rownum, bool& sucflag);
    void GetGfcxInfo(const ParseRecv* answer);
    void GetFecxInfo2(const ParseRecv* answer);
    void GetLcFecxInfo2(const ParseRecv* answer);
    static std::string GetKmsl(const ParseRecv* answer, const std::string& zqdm, const std::string& gddm,
                               const std::string& xwdm, const std::string& zjzh);
    static std::string GetZqmc(const ParseRecv* answer, const std::string& zqdm);
    static std::string GetKmsl2(const ParseRecv* answer, const std::string& zqdm);
    static std::string GetBzStr(int32_t value);
    static std::string GetGdStr(int32_t value);
    static std::string GetCdStr(int32_t value);
    static std::string GetZzhStr(int32_t value);
    int32_t GetStartIndex();

    // The lists read from the raw answer the trade link keeps (getCDCXInfo: and the Hong Kong
    // readers): rows are appended to `list`. No kept answer, or one that did not succeed: false and
    // `list` as it was.
    bool getCDCXInfo(std::vector<GridItems>& list);
    bool getGFCXInfoHK(std::vector<GridItems>& list);
    bool getDRWTInfoHK(std::vector<GridItems>& list);
    bool getWTCXInfoHK(std::vector<GridItems>& list);
    bool getCJCXInfoHK(std::vector<GridItems>& list);
    bool getGFBDInfoHK(std::vector<GridItems>& list);
    bool getZJLSInfoHK(std::vector<GridItems>& list);
    bool getIPOLBInfoHK(std::vector<GridItems>& list);
    bool getIPOPHInfoHK(std::vector<GridItems>& list);

    // Contact-method rows of the fund account opening (choice 28 of the answer parser).
    std::vector<GridItems> lxfsArray;

    // ==== start-up, logout and session services (EGetData+Startup.cpp) ====
    // Creates the session state object and fills its quote side from the cache and the broker
    // configuration; nothing when the object exists.
    void InitHqInfo();
    // Completes the object with the trade side (login records, trade sites), or builds a whole one
    // when there is none; nothing for an object already complete.
    void InitClientInfo();
    // Replaces both saved site lists once when the broker configuration's version record asks.
    void checkVersionPara();
    // Trade logout: drops the session state object and builds it again, clears the login input;
    // logoutTrade2 keeps the account in the side-by-side account list.
    void logoutTrade();
    void logoutTrade2();
    // Traffic counters from and into the saved record.
    void readDataLLTJ();
    void saveDataLLTJ();
    static std::string GetBzDesc(const std::string& currency);
    static bool IsWeakPassword(const char* text);
    static ui::Color GetUIColor(const _COLORREF& color);
    // The login input's shareholder code and account type from the first shareholder entry.
    void setInputSaveInfo();
    // Replaces the session state object (under the lock the quote workers take).
    void setClientInfo(std::shared_ptr<ClientInfo> info);
    // The broker configuration in use (the first one), or null.
    std::shared_ptr<JyConfig> brokerConfig() const;

    // ==== version, host base, patch pieces, Hong Kong quote login (EGetData+Version.cpp) ====
    std::vector<uint8_t> getSoftVerReq();
    // Remembers the offset in m_nOffset (the answer appends after the first piece).
    std::vector<uint8_t> getPatchReq(int32_t offset, int16_t size);
    static std::vector<uint8_t> getHostBaseDataReq();
    // Parsers (quote workers): they fill the dictionary and post their changes of hub state to the
    // main loop ahead of the delivery.
    void getSoftVerAns(const HqResultData& data, ns::Dictionary& result);
    void getPatchAns(const HqResultData& data, ns::Dictionary& result);
    void getHostBaseDataAns(const HqResultData& data);
    std::vector<uint8_t> getGgRealHqReq(const std::string& user, const std::string& pass) const;
    static std::vector<uint8_t> getGgBrigeReq();
    static std::vector<uint8_t> getGgUserLoginReq();
    void getGgRealHqAns(const HqResultData& data, ns::Dictionary& result);
    void getGgRealHqAns1(const HqResultData& data, ns::Dictionary& result);
    void getNetBridgeAns(const HqResultData& data, ns::Dictionary& result);
    void getGgUserLoginAns(const HqResultData& data, ns::Dictionary& result);
    // The Hong Kong real-time quote login chain (main thread, step by step as answers arrive).
    void startCheckVersion();
    void dealTheSoftVer(const ns::Value& result);
    void RealggLogin();
    void dealRealHqFlag(const ns::Value& result);
    bool AddBridge();
    void dealBridgeFlag(const ns::Value& result);
    void OnUserLogin();
    void dealUserLogin(const ns::Value&) {}

    // ==== patch package (EGetData+Version.cpp over PatchPackage.h) ====
    bool isNeedUpdateZipPack() const;
    bool isWriteZipPack(const uint8_t* bytes, uint32_t length, const char* mode) const;
    // Unpacks into "iPadpatch" only when the package matches the announced digest (a package that
    // does not is deleted); sets the four update flags.
    bool umpressZipPack();
    bool RePlaceResourcesToPatch(const std::string& name, const std::string& type, int encoding = 0) const;
    // "<broker>/T0002" paths of the session's broker; "" before the start-up.
    std::string patchPackagePath() const;
    std::string patchFolderPath() const;
    // Takes the broker folder of the session's cache for those paths (the start-up calls it; so
    // must whoever replaces the cache object by hand).
    void noteBrokerFolder();

    // ==== trade-site speed test (SpeedTest.cpp) ====
    // Starts a test (nothing while one runs); the login screen is told on the main thread.
    bool FindFastedJySite();
    void setMyjyasyncdelegate(std::weak_ptr<asynclogindelegate> d) { myjyasyncdelegate = std::move(d); }
    void doAfterFindBest();
    bool bfindbestjy() const { return m_bfindbestjy; }
    // The connect timing; tests replace it.
    speed_test::Probe jySiteProbe = speed_test::tcpProbe;

    // ==== device and network identity (DeviceIdentity.cpp) ====
    std::string GetMachinInfo();
    static std::string getip();
    static std::string GetIpUrl();
    static std::string GetInterNetIp();
    static std::string GetIMEI();
    static std::string GetCompileDate();
    void setM_strinterip(const std::string& ip) { m_strinterip = ip; }

    // ==== information service (InfoService.cpp) ====
    static std::vector<uint8_t> getMobInfoTitleReq(uint8_t kind, int32_t fromOrder, int16_t wantNum, int16_t setCode,
                                                   const std::string& gpCode, const std::string& hyStr,
                                                   const std::string& flStr);
    static bool getMobInfoTitleAns(const HqResultData& data, ns::Dictionary& result);
    static std::vector<uint8_t> getMobFileReq(uint32_t kind, uint32_t position, uint32_t wantlen,
                                              const std::string& fileName);
    static bool getMobFileAns(const HqResultData& data, ns::Dictionary& result);
    // Blocking page fetches; the screens call them off the main thread. What they leave in the hub
    // (info_data; currTitleString, currTimeString, currentString) is set on the main run loop.
    void getInformationTitleData(const std::string& address, std::vector<InfoUnit>& out);
    std::string getInformationTextData(const std::string& address);
    void getMineInfo(const std::string& code, int32_t infoType, ns::Dictionary& result, const std::string& host);

private:
    EGetData(std::shared_ptr<EComm> comm, std::shared_ptr<RIvoduComm> tradeComm);
    static std::span<const uint8_t> answerBytes(const HqResultData& data);

    std::shared_ptr<EComm> m_comm;
    std::shared_ptr<RIvoduComm> m_tradeComm;
    std::weak_ptr<asynclogindelegate> myjyasyncdelegate;
    bool m_bfindbestjy = false;
    void finishSpeedTest(const std::shared_ptr<TradeSiteInfo>& list, size_t sites, const std::vector<double>& times);
    void queueQuote(int16_t reqID, int16_t reqNo, uint8_t target, int16_t port, std::vector<uint8_t> body,
                    void (EGetData::*action)(const ns::Value&), const char* name);
    void applyFlagChange(int change);
    bool hkLoginWanted() const;
    std::string m_brokerFolder;  // guarded by m_stateLock
    std::unique_ptr<ns::OperationQueue> m_operationQueue;
    OperationSink m_operationSink;
    TradeFrameSink m_tradeFrameSink;

    void applyExchange(int status);
    // The session state the answers go into (made when there is none yet).
    ClientInfo& answerClient();
    void withLoginTargets(const std::function<void(trade_answers::LoginTargets&)>& use);
    bool readRawList(std::vector<GridItems>& list, int32_t choice);
    // Hands the hub to the trade link and keys the trade cipher with the default key text.
    void attachTradeLink();

    std::shared_ptr<TradePasswords> m_passwords;
    const InputSave* m_passwordsInput = nullptr;
    const MultiLoginInfo* m_passwordsAccounts = nullptr;
    std::shared_ptr<TradeSenders> m_senders;
    const ClientInfo* m_sendersClient = nullptr;
    const InputSave* m_sendersInput = nullptr;
    const TradePasswords* m_sendersPasswords = nullptr;
    ns::TimerRef wtCHBTimer;
    AlertHook m_showAlert;

    mutable std::mutex m_stateLock;  // snapshot, timeArray, site choice for the quote connection
    std::mutex m_decodeLock;
    std::atomic<float> m_dataSend{0}, m_dataRec{0}, m_dataSend3G{0}, m_dataRec3G{0};
    SinHqInfo m_currHpAns;
    std::vector<std::string> m_timeArray{"570", "690", "780", "900", "900", "900", "900", "900"};
    std::atomic<int32_t> m_netStat{0};
    std::atomic<bool> m_theRefreshFLag{true};
    std::atomic<int16_t> m_hostTransferCount{0};
    std::atomic<bool> m_showAlertFlag{false};
    std::atomic<bool> m_clickAlertFlag{false};
    std::atomic<int64_t> m_nlastalerttime{0};
};
