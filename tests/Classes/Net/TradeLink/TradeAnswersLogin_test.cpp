// The trade login answer and the silent relogin answer.
#include <gtest/gtest.h>

#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradePasswords.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Model/ModelTestSupport.h"
#include "tests/Classes/Net/TradeLink/TradeAnswersTestSupport.h"

namespace {

using answers::Table;
using namespace trade_answers;

// A login answer: row 0 holds the given cells; other rows only the further-account fields.
class TradeAnswersLogin : public modeltest::ModelTest {
protected:
    // Passing null to install before each test and again in TearDown keeps alerts of an earlier
    // test out of the counts, so the relogin tests can expect an empty list at their start.
    void SetUp() override {
        ModelTest::SetUp();
        ui::Application::install(nullptr);
        client = std::make_unique<ClientInfo>();
        passwords = std::make_unique<TradePasswords>(input, nullptr);
        // The targets hold references and plain pointers into the fixture, not copies, so whatever
        // the converter writes shows up in client, input, margin and the flags. A test that
        // replaces client has to build new targets as well, because the old ones would still refer
        // to the destroyed object.
        targets = std::make_unique<LoginTargets>(LoginTargets{*client, *input, hubFlag, &linkFlag, &linkSession,
                                                              &needRelogin, &tipRelogin, &margin, passwords.get(),
                                                              "测试证券"});
    }
    void TearDown() override {
        ui::Application::install(nullptr);
        ModelTest::TearDown();
    }
    // Builds row 0 from a map of field id to cell. A test names only the fields it cares about,
    // and the default session 77 is non-zero so that taking it over can be seen.
    std::shared_ptr<ParseRecv> Login(const std::map<int, std::string>& cells, answers::Rows more = {},
                                     uint64_t session = 77) {
        // These three columns lead in this fixed order, whatever the map holds, because the cells
        // in more are matched to columns by position. A further row {"0", "Z2", "1"} thus means
        // 1224 = 0, 120 = Z2 and 281 = 1.
        std::vector<int> fields{1224, 120, 281};
        // Field 1224 defaults to "1", which marks row 0 as the login account's own row; the other
        // two default to empty cells.
        std::vector<std::string> first{cells.count(1224) ? cells.at(1224) : "1", cells.count(120) ? cells.at(120) : "",
                                       cells.count(281) ? cells.at(281) : ""};
        // The leading fields are skipped here since they are already placed; a second column with
        // the same id would make the answer ambiguous. The remaining fields follow in ascending id
        // order, as the map yields them.
        for (const auto& [id, cell] : cells) {
            if (id == 1224 || id == 120 || id == 281) continue;
            fields.push_back(id);
            first.push_back(cell);
        }
        answers::Rows rows{first};
        for (auto& row : more) rows.push_back(row);
        return Table(fields, rows, session);
    }

    std::unique_ptr<ClientInfo> client;
    std::shared_ptr<InputSave> input = std::make_shared<InputSave>();
    std::unique_ptr<TradePasswords> passwords;
    bool hubFlag = false, linkFlag = false, needRelogin = false, tipRelogin = false;
    uint64_t linkSession = 0;
    veskrzrq margin;
    // Declared last and therefore destroyed first, before the client, passwords and margin objects
    // it points to.
    std::unique_ptr<LoginTargets> targets;
};

TEST_F(TradeAnswersLogin, TakesOverTheAccountAndMakesTheSessionLive) {
    // The broker number steers several branches of the conversion. With broker 7 a 580 of "0"
    // leaves the account outside Hong Kong trading, so the ordinary business flags can be set.
    client->m_nQsbs = 7;
    client->m_bggflag = false;
    auto answer = Login({{122, "王五"}, {149, ""}, {254, "欢迎"}, {120, "880001"}, {110, "32"}, {273, "1"},
                         {1290, "5"}, {450, "2"}, {220, "65537"}, {221, "普通"}, {299, "F1"}, {443, "1"},
                         {293, "提示"}, {121, "J1"}, {214, "1"}, {125, "3"}, {1248, "tok"}, {580, "0"},
                         {500, "0"}, {281, "1"}, {411, "1"}});
    // Cleared just before the call, so the later check proves that the login itself sets the flag.
    client->m_blcflag = false;
    ASSERT_TRUE(getKHJYInfo(*targets, answer.get()));
    EXPECT_TRUE(hubFlag);
    EXPECT_TRUE(linkFlag);
    EXPECT_EQ(input->sessionID, 77u);
    EXPECT_EQ(linkSession, 77u);
    EXPECT_EQ(client->m_username, "王五");
    EXPECT_EQ(client->strlogintsxx1, "欢迎");
    EXPECT_EQ(client->m_zjzh, "880001");
    EXPECT_EQ(input->wtfs, "32");
    // Field 110 is stored twice, in the saved input and in the client; both copies have to agree.
    EXPECT_EQ(client->m_strQorWtfs, "32");
    EXPECT_TRUE(client->m_bggtjybs);
    EXPECT_EQ(client->m_nriskflag, 5);
    EXPECT_EQ(client->m_nkhtype, 2);
    EXPECT_EQ(client->m_nKhqx, 1);  // low 16 bits of 65537
    EXPECT_EQ(client->m_strKhqxmc, "普通");
    EXPECT_EQ(client->m_strdffzdm, "F1");
    EXPECT_TRUE(client->m_bgtbs);
    EXPECT_EQ(client->strjyylxx, "提示");
    EXPECT_EQ(client->m_jjzjzh, "J1");
    EXPECT_TRUE(client->m_bGetMaxBuy);
    EXPECT_EQ(client->m_nZhlb, 3);
    EXPECT_TRUE(client->m_bgpflag);
    EXPECT_TRUE(client->m_bKfsjjflag);
    EXPECT_TRUE(client->m_blcflag);
    EXPECT_TRUE(client->m_bxyjyflag);
    EXPECT_TRUE(client->m_byzgnflag);
    EXPECT_FALSE(client->m_bggflag);
    EXPECT_EQ(passwords->GetReloginSessionString(), "tok");
    // Row 0 is the login account's own row and does not count as a further account, so the count
    // is 0 and the list stays unset. GetRealZjzh(false) then yields the login account.
    EXPECT_EQ(client->m_nRealZjzhNum, 0);
    EXPECT_FALSE(client->m_realzjzh);
    EXPECT_EQ(client->GetRealZjzh(false), "880001");
    EXPECT_FALSE(input->branchId);  // broker 7 does not name the branch
}

TEST_F(TradeAnswersLogin, HongKongIdentityParts) {
    // Expected split of field 1227 at its commas. With four parts all are taken, and a fifth stays
    // in the last one, comma included ("W,X"). Two parts yield only the id, and a single part
    // without a comma yields nothing at all.
    struct Case {
        const char* field;
        Text id, pass, type, channel;
    } cases[] = {
        {"A,P,T,W", "A", "P", "T", "W"},
        {"A,P,T,W,X", "A", "P", "T", "W,X"},
        {"A,P", "A", std::nullopt, std::nullopt, std::nullopt},
        {"A", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh client for each case keeps parts of the previous case from passing as results of
        // this one. The targets are rebuilt right after it because they refer to the client.
        client = std::make_unique<ClientInfo>();
        // The link, margin and password members are left at their defaults, so this also runs a
        // login in which those optional targets are not supplied.
        targets = std::make_unique<LoginTargets>(LoginTargets{.client = *client, .input = *input, .hubLoginFlag = hubFlag});
        ASSERT_TRUE(getKHJYInfo(*targets, Login({{1227, c.field}}).get()));
        EXPECT_EQ(client->gg_aaid, c.id);
        // The password part is no optional like the others: a part that was not taken reads back
        // as an empty text.
        EXPECT_EQ(client->gg_aapass.reveal(), c.pass.value_or(""));
        EXPECT_EQ(client->gg_aatype, c.type);
        EXPECT_EQ(client->gg_wtfs, c.channel);
    }
}

TEST_F(TradeAnswersLogin, HongKongFlagByBroker) {
    // Which field decides depends on the broker: 16 follows field 116, 7 follows field 580, and 64
    // is a Hong Kong account even with both at 0. The second and third rows set the field that the
    // broker does not follow and expect no flag.
    struct Case {
        int16_t broker;
        const char *f116, *f580, *f1210;
        bool gg, pwState, firstLogin;
    } cases[] = {
        {16, "1", "0", "0", true, true, true},
        {16, "0", "1", "0", false, false, false},
        {7, "1", "0", "0", false, false, false},
        {7, "0", "1", "3", true, false, true},
        {64, "0", "0", "0", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broker);
        client->m_nQsbs = c.broker;
        // The client is shared by all cases, so these two are reset; a true left over from the
        // first case would otherwise look like a result. m_bggflag is not reset, which shows that
        // the login writes it in both directions.
        client->m_bhkjymmzt = false;
        client->bfirstloginflag = false;
        ASSERT_TRUE(getKHJYInfo(*targets, Login({{116, c.f116}, {580, c.f580}, {1210, c.f1210}, {1232, "1"},
                                                 {281, "1"}, {500, "0"}, {411, "1"}}).get()));
        EXPECT_EQ(client->m_bggflag, c.gg);
        EXPECT_EQ(client->m_bhkjymmzt, c.pwState);
        EXPECT_EQ(client->bfirstloginflag, c.firstLogin);
        // Field 1232 is "1" in every case, but its flag is checked only for Hong Kong accounts;
        // nothing is laid down here for the others.
        if (c.gg) {
            EXPECT_TRUE(client->m_bmzflag);
        }
        // A Hong Kong account trades nothing else; the margin label object keeps field 281.
        EXPECT_EQ(client->m_bgpflag, !c.gg);
        EXPECT_EQ(client->m_bKfsjjflag, !c.gg);
        EXPECT_EQ(client->m_bxyjyflag, !c.gg);
        EXPECT_EQ(client->m_byzgnflag, !c.gg);
        EXPECT_TRUE(margin.m_bxyjyflag);
    }
}

TEST_F(TradeAnswersLogin, FuturesAccountClearsTheOtherBusinessFlags) {
    client->m_nQsbs = 7;
    // Fields 281 and 411 are both "1", which would switch on their businesses for an ordinary
    // account. Field 500 = "1" overrides them, while m_blcflag stays set and the margin object
    // still takes field 281.
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{500, "1"}, {580, "0"}, {281, "1"}, {411, "1"}}).get()));
    EXPECT_TRUE(client->m_bqhflag);
    EXPECT_FALSE(client->m_bgpflag);
    EXPECT_FALSE(client->m_bKfsjjflag);
    EXPECT_FALSE(client->m_bxyjyflag);
    EXPECT_FALSE(client->m_byzgnflag);
    EXPECT_TRUE(client->m_blcflag);
    EXPECT_TRUE(margin.m_bxyjyflag);
}

TEST_F(TradeAnswersLogin, BranchFromTheAnswerForBrokersThatNameIt) {
    for (int32_t broker : {2, 18, 48, 50, 53, 111, 114}) EXPECT_TRUE(IsGetYybQs(broker)) << broker;
    for (int32_t broker : {0, 16, 49, 64}) EXPECT_FALSE(IsGetYybQs(broker)) << broker;
    client->m_nQsbs = 50;
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{1212, "0123"}}).get()));
    // The branch is kept as text with its leading zero, and as the number 123 in both the client
    // and the input.
    EXPECT_EQ(input->branchId, "0123");
    EXPECT_EQ(client->m_QorRealBranchID, 123);
    EXPECT_EQ(input->qorbranchid, 123);
    // Broker 16 is not among those that name the branch, so "0456" is ignored and the branch from
    // the previous login stays.
    client->m_nQsbs = 16;
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{1212, "0456"}}).get()));
    EXPECT_EQ(input->branchId, "0123");
}

TEST_F(TradeAnswersLogin, NoticeFallsBackToTheSecondField) {
    // Field 149 wins when it has text; field 254 counts only when 149 is empty, as in the takeover
    // test above.
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{149, "一"}, {254, "二"}}).get()));
    EXPECT_EQ(client->strlogintsxx1, "一");
    // With both fields empty the notice is overwritten with an empty text, so the one from the
    // previous login does not linger.
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{149, ""}, {254, ""}}).get()));
    EXPECT_EQ(client->strlogintsxx1, "");
}

TEST_F(TradeAnswersLogin, FurtherFundAccountsSkipTheLoginAccountRows) {
    // Row Z1 carries 1224 = "1" and is skipped like row 0; Z2 carries "0" and is collected, with
    // its 281 cell as the type. One entry remains from three rows.
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{120, "Z0"}}, {{"1", "Z1", "0"}, {"0", "Z2", "1"}}).get()));
    EXPECT_EQ(client->m_nRealZjzhNum, 1);
    ASSERT_TRUE(client->m_realzjzh);
    EXPECT_EQ(*client->m_realzjzh, std::vector<std::string>{"Z2"});
    EXPECT_EQ(*client->m_realzjzhType, std::vector<std::string>{"1"});
    // The next login replaces the list instead of adding to it: without further rows the list is
    // unset and the count returns to 0.
    ASSERT_TRUE(getKHJYInfo(*targets, Login({{120, "Z0"}}).get()));
    EXPECT_FALSE(client->m_realzjzh);
    EXPECT_EQ(client->m_nRealZjzhNum, 0);
}

TEST_F(TradeAnswersLogin, FailedLoginClearsOnlyTheHubFlag) {
    hubFlag = linkFlag = true;
    client->m_username = "old";
    // A failed answer takes back the hub flag only. The link flag and the name from the earlier
    // login survive.
    EXPECT_FALSE(getKHJYInfo(*targets, answers::Failed().get()));
    EXPECT_FALSE(hubFlag);
    EXPECT_TRUE(linkFlag);
    EXPECT_EQ(client->m_username, "old");
    hubFlag = true;
    // Without an answer the call returns false before it touches the hub flag, unlike an answer
    // that reports failure.
    EXPECT_FALSE(getKHJYInfo(*targets, nullptr));
    EXPECT_TRUE(hubFlag);
}

TEST_F(TradeAnswersLogin, SessionIdChangesOnlyWhenNew) {
    input->sessionID = 5;
    linkSession = 9;  // left alone by an equal id
    SetSessionID(*targets, 5);
    EXPECT_EQ(linkSession, 9u);
    // A differing id is written to the input and the link together, so the two agree again.
    SetSessionID(*targets, 6);
    EXPECT_EQ(input->sessionID, 6u);
    EXPECT_EQ(linkSession, 6u);
}

TEST_F(TradeAnswersLogin, ReloginRenewsTheTokenAndTakesTheSessionWhenAnnounced) {
    needRelogin = true;
    // The relogin token comes from field 1248. Both login flags are raised and the pending request
    // is cleared, but session 42 is not taken over because tipRelogin is false.
    ASSERT_TRUE(getReloginInfo(*targets, Table({1248}, {{"new"}}, 42).get()));
    EXPECT_EQ(passwords->GetReloginSessionString(), "new");
    EXPECT_FALSE(needRelogin);
    EXPECT_TRUE(hubFlag && linkFlag);
    EXPECT_EQ(input->sessionID, 0u);  // the reconnection was not announced
    tipRelogin = true;
    // With tipRelogin set, the same session is now taken over and the announcement is used up.
    // Success raises no alert.
    ASSERT_TRUE(getReloginInfo(*targets, Table({1248}, {{"new2"}}, 42).get()));
    EXPECT_FALSE(tipRelogin);
    EXPECT_EQ(input->sessionID, 42u);
    EXPECT_TRUE(ui::Application::shared().alerts().empty());
}

TEST_F(TradeAnswersLogin, FailedReloginAlertsOnlyWhenAnnounced) {
    // A failure during a silent relogin shows nothing to the user but sets needRelogin, so the
    // need for a login is not lost.
    EXPECT_FALSE(getReloginInfo(*targets, answers::Failed("2001", "密码错").get()));
    EXPECT_TRUE(needRelogin);
    EXPECT_TRUE(ui::Application::shared().alerts().empty());
    // Set so that the second failure is an announced one; needRelogin is cleared next to show that
    // the call raises it by itself.
    tipRelogin = true;
    needRelogin = false;
    EXPECT_FALSE(getReloginInfo(*targets, answers::Failed("2001", "密码错").get()));
    EXPECT_TRUE(needRelogin);
    EXPECT_FALSE(tipRelogin);
    ASSERT_EQ(ui::Application::shared().alerts().size(), 1u);
    const auto& alert = *ui::Application::shared().alerts()[0];
    EXPECT_EQ(alert.title(), "测试证券");
    // The server's text follows the fixed sentence after a carriage return; the error number 2001
    // does not appear.
    EXPECT_EQ(alert.message(), "交易断线重连后登录失败!\r密码错");
    EXPECT_EQ(alert.numberOfButtons(), 1);
    EXPECT_EQ(alert.buttonTitle(0), "确定");
    EXPECT_FALSE(getReloginInfo(*targets, nullptr));
}

}  // namespace
