#pragma once
// Converters of parsed trade answers into the session state: the account reference lists
// (shareholder codes, credit accounts, futures contracts, bank accounts, contact methods), the Hong
// Kong customer lists, the fund and wealth-product lists, and the lookups the order and query
// forms share. The request hub forwards its answer methods here with its session state and login
// input; the converters keep no state of their own.
//
// Every converter takes the answer as a pointer: a null answer, or one without its success flag,
// answers false and changes nothing (the contact methods excepted, see there). A successful answer
// without rows leaves each list as it was unless said otherwise. Missing cells read as empty (see
// AnswerFields.h), so a short or odd answer gives empty values, never a crash.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeRecords.h"
#include "Classes/Net/TradeLink/ParseRecv.h"

class TradePasswords;
class veskrzrq;

namespace trade_answers {

// What the trade server writes in a cell that has no value.
inline constexpr const char* kNoValue = "－";

// ---- login and relogin ----------------------------------------------------------------------------
// What a login answer changes besides the session state: the login input, the hub's logged-in
// flag, the trade connection's flags and session id (the `link...` members point into the
// connection; null ones are skipped), the margin label object and the relogin token store. All are
// borrowed for the one call.
struct LoginTargets {
    ClientInfo& client;
    InputSave& input;
    bool& hubLoginFlag;
    bool* linkLoginFlag = nullptr;
    uint64_t* linkSessionID = nullptr;
    bool* linkNeedRelogin = nullptr;   // the link must log in again before it sends
    bool* linkTipRelogin = nullptr;    // the user was told of the reconnection
    veskrzrq* margin = nullptr;
    TradePasswords* passwords = nullptr;
    std::string brokerName{};          // title of the relogin failure alert
};

// Takes over a new session id: stored in the login input and the connection when it differs.
void SetSessionID(LoginTargets& targets, uint64_t sessionID);
// Whether the broker's login answer names the branch to use (field 1212).
bool IsGetYybQs(int32_t broker);
// Takes over the answer of the trade login; false (and only the hub's logged-in flag cleared) for a
// failed answer.
bool getKHJYInfo(LoginTargets& targets, const ParseRecv* answer);
// Takes over the answer of a silent relogin. A failure marks the connection as needing a relogin
// and, when the user was told of the reconnection, shows why.
bool getReloginInfo(LoginTargets& targets, const ParseRecv* answer);

// ---- account lists ------------------------------------------------------------------------------
// Shareholder codes of the logged-in account: rebuilds `gdinfos`, recomputes its main codes and
// copies the first code into the login input.
bool getGDCXInfo(ClientInfo& client, InputSave& input, const ParseRecv* answer);
// Ordinary shareholder codes behind linked credit account `index` of `xykhhInfos`; false for an
// index that names no entry.
bool getXyPtGDCXInfo(ClientInfo& client, const ParseRecv* answer, int32_t index);
// Linked credit accounts from field 149 of row 0 ("," ends each id); only new ids are added.
bool getxyglzhCXInfo(ClientInfo& client, const ParseRecv* answer);
// Tradable futures contracts into `qhxxs`.
bool getKYHYCXInfo(ClientInfo& client, const ParseRecv* answer);
// Bank accounts into `yhxxs` (single bank) or `multiyhxxs` (multi-bank service).
bool getYHXXInfo(ClientInfo& client, const ParseRecv* answer);
bool getMultiYHXXInfo(ClientInfo& client, const ParseRecv* answer);
// Contact methods: `list` is emptied for any present answer, then filled with the parser's rows of
// choice 28 when the answer succeeded.
bool getLXCXInfo(std::vector<GridItems>& list, const ParseRecv* answer);

// ---- Hong Kong customer answer ------------------------------------------------------------------
// Rebuilds the parallel lists `yhxxs.yhmxs` and `khxxs`: entry n of one belongs to entry n of the
// other. Bank accounts of this answer are always in Hong Kong dollars.
bool getGGKHXXInfo(ClientInfo& client, const ParseRecv* answer);
void cleanGGHKXXInfo(ClientInfo& client);

// ---- fund and wealth-product lists --------------------------------------------------------------
bool getJjgsInfo(ClientInfo& client, const ParseRecv* answer);
bool getJjZhInfo(ClientInfo& client, const ParseRecv* answer);
bool getJjdmInfo(ClientInfo& client, const ParseRecv* answer);
bool getLcgsInfo(ClientInfo& client, const ParseRecv* answer);
bool getLcZhInfo(ClientInfo& client, const ParseRecv* answer);
bool getLcdmInfo(ClientInfo& client, const ParseRecv* answer);
bool getLcdqdmInfo(ClientInfo& client, const ParseRecv* answer);

// ---- query grids and holdings summaries ----------------------------------------------------------
// Appends the display rows of one page to `list` and answers the position text of the next page
// ("" without rows). `rownum` receives the query's total row count (-2 for a failed answer, which
// also alerts under `brokerName` when the server asks for it); `sucflag` comes in as the filter
// flag of the order lists (query indexes 27 and 87) and goes out YES for a successful answer.
// Coded columns become words and their columns widen to fit; funds pages (10, 69, 81) leave their
// page summary in `stzjgf`, `stzjgfjj` or `stzjgflc`.
std::string getCXInfo(ClientInfo& client, ParseRecv* answer, std::vector<GridItems>& list, int32_t queryIndex,
                      int32_t& rownum, bool& sucflag, const std::string& brokerName);
// The positions page with a second grid: rows only for query index 10; the columns of `parse2`
// (may be null) widen to the built rows. The total row count has no fallback to the page's rows.
std::string getCXInfo(ClientInfo& client, ParseRecv* answer, ParseRecv* parse2, std::vector<GridItems>& list,
                      int32_t queryIndex, int32_t& rownum, bool& sucflag, const std::string& brokerName);
// Holdings of the current fund account added up by currency into `strawzjgf`; rows whose currency
// is not 0, 1 or 2 are left out.
void GetGfcxInfo(ClientInfo& client, const ParseRecv* answer);
// Fund and wealth-product shares added up into `strawzjgfjj` and `strawzjgflc`.
void GetFecxInfo2(ClientInfo& client, const ParseRecv* answer);
void GetLcFecxInfo2(ClientInfo& client, const ParseRecv* answer);

// ---- lookups and code texts ---------------------------------------------------------------------
// The sellable quantity (field 201) of the first row of this code and shareholder code whose fund
// account and seat fit; "0" when there is none. An empty seat or a fund account shorter than two
// characters matches any row; so does a row whose value is empty or "－".
std::string GetKmsl(const ParseRecv* answer, const std::string& zqdm, const std::string& gddm,
                    const std::string& xwdm, const std::string& zjzh);
// The name of the first row of the code: "0" without an answer, "" when not found.
std::string GetZqmc(const ParseRecv* answer, const std::string& zqdm);
// The quantity of the first row of the code (201, else 5540), without thousands separators.
std::string GetKmsl2(const ParseRecv* answer, const std::string& zqdm);
std::string GetBzStr(int32_t value);
std::string GetGdStr(int32_t value);
std::string GetCdStr(int32_t value);
std::string GetZzhStr(int32_t value);
// The Hong Kong IPO application's method (field 234): 0 现金申购, 1 融资申购, "" otherwise; and back
// from the words a list shows to the number the broker sent (any other text is returned as it is).
std::string GetSgfsStr(int32_t value);
std::string ipoMethodNumber(const std::string& cell);
// The number of the first row of a paged query: 0 for broker 50, 1 for every other broker.
int32_t GetStartIndex(const ClientInfo& client);

}  // namespace trade_answers
