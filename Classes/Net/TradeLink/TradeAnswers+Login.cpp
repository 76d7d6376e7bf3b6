// The trade login answer and the silent relogin answer.
#include <algorithm>
#include <array>

#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/Hub/AnswerFields.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "platform/uikit/AlertView.h"

namespace trade_answers {
namespace {

using answer_fields::Field;
using answer_fields::flag;
using answer_fields::number;

// Row-0 fields copied as they are. The fields with rules of their own are read in getKHJYInfo;
// none of them writes a member of this table, so the order between the two does not matter.
constexpr std::array<Field<ClientInfo>, 14> kLoginFields{{
    {122, &ClientInfo::m_username},
    {120, &ClientInfo::m_zjzh},
    {273, &ClientInfo::m_bggtjybs},
    {1290, &ClientInfo::m_nriskflag},
    {450, &ClientInfo::m_nkhtype},
    {220, &ClientInfo::m_nKhqx},
    {221, &ClientInfo::m_strKhqxmc},
    {299, &ClientInfo::m_strdffzdm},
    {443, &ClientInfo::m_bgtbs},
    {293, &ClientInfo::strjyylxx},
    {500, &ClientInfo::m_bqhflag},
    {121, &ClientInfo::m_jjzjzh},
    {214, &ClientInfo::m_bGetMaxBuy},
    {125, &ClientInfo::m_nZhlb},
}};

// Only these brokers have field 1212 read. For any other number getKHJYInfo leaves branchId,
// qorbranchid and m_QorRealBranchID at the values they held before the login.
constexpr std::array<int32_t, 7> kBrokersNamingBranch{2, 18, 48, 50, 53, 111, 114};

// Field 281 serves three readers: row 0 gives the margin flag, readHkFlags takes m_bmzflag from
// it, and in later rows it is the type stored beside each further account. Field 120 likewise
// appears both in the copy table and, per row, in readFurtherAccounts.
constexpr int32_t kNotice = 149, kNotice2 = 254, kBranch = 1212, kChannel = 110, kHkIdentity = 1227,
                  kOpenFund = 411, kMargin = 281, kHkFlagBroker16 = 116, kHkFlag = 580, kHkPasswordState = 1210,
                  kFirstLogin = 1232, kReloginToken = 1248, kAccountRole = 1224, kLoginAccount = 120;

// "id,password,type,channel": each part ends at a ","; the channel is all that follows the third.
// Parts not ended by a "," leave their targets as they were.
void readHkIdentity(ClientInfo& client, const std::string& text) {
    // With "A1,pw,0,web" the three calls of next answer "A1", "pw" and "0", leaving at on 8, so
    // the channel is "web". With "A1,pw" only the id is taken, because no comma ends the password.
    size_t at = 0;
    // The next part up to its ","; nothing when the part is not ended by one.
    auto next = [&]() -> std::optional<std::string_view> {
        const size_t comma = text.find(',', at);
        if (comma == std::string::npos) return std::nullopt;
        // The view points into text and owns nothing, so each part has to be copied into the
        // session state before text goes away.
        std::string_view part(text.data() + at, comma - at);
        at = comma + 1;
        return part;
    };
    const auto id = next();
    if (!id) return;
    client.gg_aaid = std::string(*id);
    const auto pass = next();
    if (!pass) return;
    client.gg_aapass.assign(*pass);
    const auto type = next();
    if (!type) return;
    client.gg_aatype = std::string(*type);
    // After a closing comma at is at most the text's length, so substr cannot throw; "A1,pw,0,"
    // gives an empty channel.
    client.gg_wtfs = text.substr(at);
}

// Expects m_bggflag to hold this answer's value already. Broker 64 counts as a Hong Kong account
// whatever that flag said, and keeps its bfirstloginflag; for other brokers without the flag
// nothing here changes.
void readHkFlags(ClientInfo& client, const ParseRecv& answer) {
    if (client.m_nQsbs == 64) {
        client.m_bggflag = true;
        client.m_bhkjymmzt = false;
        client.m_bmzflag = flag(answer, 0, kMargin);
    } else if (client.m_bggflag) {
        client.m_bhkjymmzt = number(answer, 0, kHkPasswordState) == 0;
        client.m_bmzflag = flag(answer, 0, kMargin);
        client.bfirstloginflag = flag(answer, 0, kFirstLogin);
    }
}

// Rows after the first name the further fund accounts; role 1 marks the login account itself.
void readFurtherAccounts(ClientInfo& client, const ParseRecv& answer) {
    // Cleared before the row check, so accounts of an earlier login cannot survive an answer with
    // a single row. Readers must expect null lists whenever the count is 0 for that reason.
    client.m_nRealZjzhNum = 0;
    client.m_realzjzh = nullptr;
    client.m_realzjzhType = nullptr;
    const int32_t rows = answer_fields::rowCount(answer);
    if (rows < 2) return;
    client.m_realzjzh = std::make_shared<std::vector<std::string>>();
    client.m_realzjzhType = std::make_shared<std::vector<std::string>>();
    client.m_realzjzh->reserve(rows);
    client.m_realzjzhType->reserve(rows);
    for (int32_t i = 1; i < rows; ++i) {
        // Skipping before either push keeps both lists and the count in step: three rows with role
        // 1 in the last leave one entry in each list and a count of 1.
        if (number(answer, i, kAccountRole) == 1) continue;
        client.m_realzjzh->push_back(answer.getFieldData(i, kLoginAccount));
        client.m_realzjzhType->push_back(answer.getFieldData(i, kMargin));
        ++client.m_nRealZjzhNum;
    }
}

// Shared by the login and the silent relogin, so the hub's flag and the connection's flag are
// raised together.
void setLoggedIn(LoginTargets& targets) {
    targets.hubLoginFlag = true;
    if (targets.linkLoginFlag) *targets.linkLoginFlag = true;
}

void keepReloginToken(LoginTargets& targets, const ParseRecv& answer) {
    if (targets.passwords) targets.passwords->EncryptReloginSession(answer.getFieldData(0, kReloginToken));
}

}  // namespace

// The id in the login input decides whether anything is new; the connection's copy is written only
// along with it.
void SetSessionID(LoginTargets& targets, uint64_t sessionID) {
    if (sessionID == targets.input.sessionID) return;
    targets.input.sessionID = sessionID;
    if (targets.linkSessionID) *targets.linkSessionID = sessionID;
}

bool IsGetYybQs(int32_t broker) {
    return std::find(kBrokersNamingBranch.begin(), kBrokersNamingBranch.end(), broker) != kBrokersNamingBranch.end();
}

// The order of steps matters. The broker number m_nQsbs is not among the copied fields, so it must
// be set before the call, and the flags are first read as sent and only then narrowed by account
// kind.
bool getKHJYInfo(LoginTargets& targets, const ParseRecv* answer) {
    if (!answer) return false;
    if (!answer->bsucflag) {
        targets.hubLoginFlag = false;
        return false;
    }
    ClientInfo& client = targets.client;
    InputSave& input = targets.input;
    SetSessionID(targets, answer->sessionID);
    setLoggedIn(targets);
    // Must come before the narrowing of the flags further down, which reads the m_bqhflag filled
    // here.
    answer_fields::fill<ClientInfo>(client, *answer, 0, kLoginFields);

    std::string notice = answer->getFieldData(0, kNotice);
    client.strlogintsxx1 = notice.empty() ? answer->getFieldData(0, kNotice2) : notice;
    if (IsGetYybQs(client.m_nQsbs)) {
        input.branchId = answer->getFieldData(0, kBranch);
        client.m_QorRealBranchID = static_cast<int16_t>(model::intValue(*input.branchId));
        input.qorbranchid = client.m_QorRealBranchID;
    }
    input.wtfs = answer->getFieldData(0, kChannel);
    client.m_strQorWtfs = input.wtfs;
    const std::string identity = answer->getFieldData(0, kHkIdentity);
    if (!identity.empty()) readHkIdentity(client, identity);

    // Stock trading is assumed for every account and withdrawn below for futures and Hong Kong
    // accounts.
    client.m_bgpflag = true;
    client.m_bKfsjjflag = flag(*answer, 0, kOpenFund);
    // Only ever raised here: without field 411 the earlier value of m_blcflag stays.
    if (client.m_bKfsjjflag) client.m_blcflag = true;
    client.m_bxyjyflag = flag(*answer, 0, kMargin);
    if (targets.margin) targets.margin->m_bxyjyflag = client.m_bxyjyflag;
    // Broker 16 sends its Hong Kong flag in field 116 instead of 580. readHkFlags may still raise
    // the flag for broker 64, so it has to follow this line.
    client.m_bggflag = flag(*answer, 0, client.m_nQsbs == 16 ? kHkFlagBroker16 : kHkFlag);
    readHkFlags(client, *answer);
    keepReloginToken(targets, *answer);
    // Futures and Hong Kong accounts trade nothing else; the margin label object keeps the
    // answer's margin flag for its own screens.
    if (client.m_bggflag || client.m_bqhflag) client.m_bKfsjjflag = client.m_bgpflag = client.m_bxyjyflag = false;
    // Copied after the narrowing, so a Hong Kong account whose field 281 is set still ends with
    // false here, while the margin label object holds true.
    client.m_byzgnflag = client.m_bxyjyflag;
    readFurtherAccounts(client, *answer);
    client.initcache();
    return true;
}

bool getReloginInfo(LoginTargets& targets, const ParseRecv* answer) {
    if (!answer) return false;
    // The mark is remembered and then cleared for success and failure alike, so one reconnection
    // notice leads to at most one alert; later failures stay silent until the mark is set again.
    const bool told = targets.linkTipRelogin && *targets.linkTipRelogin;
    if (told) *targets.linkTipRelogin = false;
    if (answer->bsucflag) {
        keepReloginToken(targets, *answer);
        if (targets.linkNeedRelogin) *targets.linkNeedRelogin = false;
        setLoggedIn(targets);
        // Without a notice the old session id is kept, even if the answer carries another one.
        if (told) SetSessionID(targets, answer->sessionID);
        return true;
    }
    if (told) {
        auto alert = ui::make<ui::AlertView>(targets.brokerName, "交易断线重连后登录失败!\r" + answer->psErrorData,
                                             std::weak_ptr<ui::AlertViewDelegate>(), "确定", std::vector<std::string>{});
        alert->show();
    }
    // The logged-in flags are not touched on this path; the need for a new login is signalled by
    // this mark and the false result.
    if (targets.linkNeedRelogin) *targets.linkNeedRelogin = true;
    return false;
}

}  // namespace trade_answers
