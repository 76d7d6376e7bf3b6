// The hub's answer methods: each hands the answer to the converters with the hub's session state,
// login input and trade link.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"

namespace {

// The parser's item choices of the raw-answer lists.
enum RawList : int32_t {
    // These numbers pass through readRawList unchanged and reach the parser's getItemData as its
    // choice.
    kCancellable = 7,
    kHkPositions = 30,
    kHkOrdersToday = 31,
    kHkOrderHistory = 33,
    kHkFills = 34,
    kHkPositionChanges = 35,
    kHkFundFlow = 36,
    kHkNewIssues = 37,
    kHkAllotments = 38,
};

}  // namespace

// Makes an empty session state on first need, so the converters have a record to write into even
// before a login. The reference holds only until `clientinfos` is replaced, so callers ask again
// for each answer.
ClientInfo& EGetData::answerClient() {
    if (!clientinfos) clientinfos = std::make_shared<ClientInfo>();
    return *clientinfos;
}

void EGetData::withLoginTargets(const std::function<void(trade_answers::LoginTargets&)>& use) {
    // The targets refer to the hub's own fields, so what a converter writes lands in the hub
    // directly. They live on this stack frame: `use` runs before the return and must not keep
    // them. `inputSave` has to be set by now.
    trade_answers::LoginTargets targets{answerClient(), *inputSave, tradeLoginFlag};
    if (m_tradeComm) {
        // The link keeps its own login flag, session id and relogin flags beside the hub's.
        // Handing over their addresses lets one converter call update both sides; without a link
        // these targets keep their defaults.
        targets.linkLoginFlag = &m_tradeComm->tradeLoginFlag;
        targets.linkSessionID = &m_tradeComm->sessionID;
        targets.linkNeedRelogin = &m_tradeComm->bneedreloginflag;
        targets.linkTipRelogin = &m_tradeComm->btipreloginflag;
    }
    targets.margin = m_veskrzrq.get();
    // Asked for anew on each call, because passwords() builds another store when the login input
    // or the account list has been replaced.
    targets.passwords = &passwords();
    targets.brokerName = brokerName();
    use(targets);
}

void EGetData::SetSessionID(uint64_t session) {
    // Unlike SetCHBSessionID, which returns when there is no session state, this goes through
    // answerClient() and creates one.
    withLoginTargets([session](trade_answers::LoginTargets& t) { trade_answers::SetSessionID(t, session); });
}

bool EGetData::IsGetYybQs(int32_t broker) { return trade_answers::IsGetYybQs(broker); }

bool EGetData::getKHJYInfo(const ParseRecv* answer) {
    bool ok = false;
    // Capturing `ok` by reference works because withLoginTargets calls the lambda before it
    // returns; a deferred call would write to a dead variable.
    withLoginTargets([&](trade_answers::LoginTargets& t) { ok = trade_answers::getKHJYInfo(t, answer); });
    return ok;
}

bool EGetData::getReloginInfo(const ParseRecv* answer) {
    bool ok = false;
    withLoginTargets([&](trade_answers::LoginTargets& t) { ok = trade_answers::getReloginInfo(t, answer); });
    return ok;
}

bool EGetData::getGDCXInfo(const ParseRecv* answer) {
    // Takes the login input along with the session state, but needs neither the link's fields nor
    // the password store, so no login targets are built.
    return trade_answers::getGDCXInfo(answerClient(), *inputSave, answer);
}
bool EGetData::getXyPtGDCXInfo(const ParseRecv* answer, int32_t index) {
    return trade_answers::getXyPtGDCXInfo(answerClient(), answer, index);
}
bool EGetData::getxyglzhCXInfo(const ParseRecv* answer) { return trade_answers::getxyglzhCXInfo(answerClient(), answer); }
bool EGetData::getKYHYCXInfo(const ParseRecv* answer) { return trade_answers::getKYHYCXInfo(answerClient(), answer); }
bool EGetData::getYHXXInfo(const ParseRecv* answer) { return trade_answers::getYHXXInfo(answerClient(), answer); }
bool EGetData::getMultiYHXXInfo(const ParseRecv* answer) {
    return trade_answers::getMultiYHXXInfo(answerClient(), answer);
}
// Fills the hub's own `lxfsArray` rather than the session state, so it does not create one.
bool EGetData::getLXCXInfo(const ParseRecv* answer) { return trade_answers::getLXCXInfo(lxfsArray, answer); }
bool EGetData::getGGKHXXInfo(const ParseRecv* answer) { return trade_answers::getGGKHXXInfo(answerClient(), answer); }
void EGetData::cleanGGHKXXInfo() {
    // Clearing needs no record to write into: without a session state there is nothing to clear,
    // and none is created.
    if (clientinfos) trade_answers::cleanGGHKXXInfo(*clientinfos);
}
bool EGetData::getJjgsInfo(const ParseRecv* answer) { return trade_answers::getJjgsInfo(answerClient(), answer); }
bool EGetData::getJjZhInfo(const ParseRecv* answer) { return trade_answers::getJjZhInfo(answerClient(), answer); }
bool EGetData::getJjdmInfo(const ParseRecv* answer) { return trade_answers::getJjdmInfo(answerClient(), answer); }
bool EGetData::getLcgsInfo(const ParseRecv* answer) { return trade_answers::getLcgsInfo(answerClient(), answer); }
bool EGetData::getLcZhInfo(const ParseRecv* answer) { return trade_answers::getLcZhInfo(answerClient(), answer); }
bool EGetData::getLcdmInfo(const ParseRecv* answer) { return trade_answers::getLcdmInfo(answerClient(), answer); }
bool EGetData::getLcdqdmInfo(const ParseRecv* answer) { return trade_answers::getLcdqdmInfo(answerClient(), answer); }

std::string EGetData::getCXInfo(ParseRecv* answer, std::vector<GridItems>& listdata, int32_t queryIndex,
                                int32_t& rownum, bool& sucflag) {
    // The broker name goes along as a text and is empty when no broker is configured.
    return trade_answers::getCXInfo(answerClient(), answer, listdata, queryIndex, rownum, sucflag, brokerName());
}
std::string EGetData::getCXInfo(ParseRecv* answer, ParseRecv* parse2, std::vector<GridItems>& listdata,
                                int32_t queryIndex, int32_t& rownum, bool& sucflag) {
    // The form for a query with two answers; both parsers go to the converter in one call.
    return trade_answers::getCXInfo(answerClient(), answer, parse2, listdata, queryIndex, rownum, sucflag,
                                    brokerName());
}
void EGetData::GetGfcxInfo(const ParseRecv* answer) { trade_answers::GetGfcxInfo(answerClient(), answer); }
void EGetData::GetFecxInfo2(const ParseRecv* answer) { trade_answers::GetFecxInfo2(answerClient(), answer); }
void EGetData::GetLcFecxInfo2(const ParseRecv* answer) { trade_answers::GetLcFecxInfo2(answerClient(), answer); }
std::string EGetData::GetKmsl(const ParseRecv* answer, const std::string& zqdm, const std::string& gddm,
                              const std::string& xwdm, const std::string& zjzh) {
    // Works from the answer and the given codes alone: no session state is read or created, as in
    // the two lookups below.
    return trade_answers::GetKmsl(answer, zqdm, gddm, xwdm, zjzh);
}
std::string EGetData::GetZqmc(const ParseRecv* answer, const std::string& zqdm) {
    return trade_answers::GetZqmc(answer, zqdm);
}
std::string EGetData::GetKmsl2(const ParseRecv* answer, const std::string& zqdm) {
    return trade_answers::GetKmsl2(answer, zqdm);
}
std::string EGetData::GetBzStr(int32_t value) { return trade_answers::GetBzStr(value); }
std::string EGetData::GetGdStr(int32_t value) { return trade_answers::GetGdStr(value); }
std::string EGetData::GetCdStr(int32_t value) { return trade_answers::GetCdStr(value); }
std::string EGetData::GetZzhStr(int32_t value) { return trade_answers::GetZzhStr(value); }
int32_t EGetData::GetStartIndex() { return trade_answers::GetStartIndex(answerClient()); }

// ---- raw-answer lists -------------------------------------------------------------------------

bool EGetData::readRawList(std::vector<GridItems>& list, int32_t choice) {
    // Without a link there is no answer to read, and `list` stays as it was.
    if (!m_tradeComm) return false;
    // A copy: the link may take in the next answer while the rows are built.
    const std::vector<uint8_t> raw = m_tradeComm->readData();
    if (raw.empty()) return false;
    // The flag serves as the number of bytes to skip before the answer; a negative one counts as
    // 0, since the cast would otherwise turn it into a huge offset.
    const size_t head = static_cast<size_t>(std::max(0, m_tradeComm->httpFlag()));
    // A head that reaches past the data gives the byte 0, which is not the character '0', so such
    // an answer takes the failure path below.
    const uint8_t first = head < raw.size() ? raw[head] : 0;
    ParseRecv parser;
    // A successful answer has 20 bytes before its text, counted from the '0': with a head of 100
    // the text starts at 120. Otherwise the text starts right at the head, first byte included.
    const size_t textStart = first == '0' ? head + 20 : head;
    // The check comes before the subtraction, which is unsigned: with 110 bytes and a start of 120
    // it would wrap to a huge length.
    const std::string text = textStart < raw.size()
                                 ? EGetData::trim(std::string_view(reinterpret_cast<const char*>(raw.data()) + textStart,
                                                                   raw.size() - textStart))
                                 : std::string();
    if (first != '0') {
        parser.parseText(text);
        return false;
    }
    parser.parseText(text);
    // The records the answer parser splits out of the text: it splits none, so a successful raw
    // answer appends nothing.
    const int32_t records = parser.getRecvJx(0);
    // Rows go behind those `list` already holds; a caller that wants only this answer's rows
    // passes an empty list.
    for (int32_t i = 0; i < records; ++i) {
        GridItems row;
        parser.getItemData(row, i, choice);
        list.push_back(std::move(row));
    }
    // True says that the answer began with '0', not that rows were added.
    return true;
}

// This and the readers below differ only in the item choice. They take no answer argument: each
// reads what the link holds at the time of the call, so call them before another answer replaces
// it.
bool EGetData::getCDCXInfo(std::vector<GridItems>& list) { return readRawList(list, kCancellable); }
bool EGetData::getGFCXInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkPositions); }
bool EGetData::getDRWTInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkOrdersToday); }
bool EGetData::getWTCXInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkOrderHistory); }
bool EGetData::getCJCXInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkFills); }
bool EGetData::getGFBDInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkPositionChanges); }
bool EGetData::getZJLSInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkFundFlow); }
bool EGetData::getIPOLBInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkNewIssues); }
bool EGetData::getIPOPHInfoHK(std::vector<GridItems>& list) { return readRawList(list, kHkAllotments); }
