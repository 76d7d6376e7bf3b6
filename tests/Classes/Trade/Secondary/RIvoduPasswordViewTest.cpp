// The trade password change form through its fields and buttons: the checks in their order, the
// length limit by account kind, one request with the passwords as typed, the stored trade password
// replaced on success, and "重新登录" leading to the trade login.
#include "Classes/Trade/Secondary/RIvoduPasswordView.h"

#include <gtest/gtest.h>

#include "Classes/Quote/Lists/DataVADComponent.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

struct MainScreen : SystemMenuDelegate {
    std::vector<int32_t> functions;
    void showSystemFunc(int32_t f) override { functions.push_back(f); }
};

class RIvoduPasswordViewTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<RIvoduPasswordView> open(bool hongKong = false) {
        hub->clientinfos->m_bggflag = hongKong;
        hub->EncryptJymm("135790");
        auto v = wire(RIvoduPasswordView::make(cg::Rect(0, 0, 374, 500), 140, 200, 1, false, hub));
        v->m_bButtonshowflag = true;
        v->m_sysdelegate = main;
        show(v);
        return v;
    }
    void fill(RIvoduPasswordView& v, const char* current, const char* fresh, const char* again) {
        ui::test::type(*v.oldPasswordText, current);
        ui::test::type(*v.newPasswordText, fresh);
        ui::test::type(*v.newPasswordConfirmText, again);
    }
    std::shared_ptr<MainScreen> main = std::make_shared<MainScreen>();
};

TEST(RIvoduPasswordViewRules, ChecksRunInOrder) {
    struct Case {
        const char *current, *fresh, *again, *message;
    } cases[] = {
        {"", "", "", "请输入当前交易密码"},
        {"abc", "", "", "请输入新交易密码"},
        {"abc", "12a4", "", "新交易密码只允许输入0-9!"},
        {"abc", "1234", "", "请确认新交易密码"},
        {"abc", "1234", "1243", "两次输入的新交易密码不一致，请重新输入!"},
        {"abc", "12345", "12345", ""},   // no minimum length
    };
    for (const Case& c : cases)
        EXPECT_EQ(RIvoduPasswordView::refusal(c.current, c.fresh, c.again), c.message) << c.fresh << "/" << c.again;
}

// The new trade password is the one the next login reads: the login's rule is checked right after
// the form's own characters, before the repeat.
TEST(RIvoduPasswordViewRules, TheLoginsRuleRefusesWhatTheNextLoginCouldNotTake) {
    struct Case {
        login_rules::PasswordRule login;
        const char *fresh, *again, *message;
    } cases[] = {
        {{2, 16}, "1234", "", "交易登录的密码只能输入字母,新交易密码不能含有其他字符!"},
        {{3, 4}, "12345", "12345", "交易登录的密码最多4位,新交易密码不能更长!"},
        {{1, 4}, "1234", "", "请确认新交易密码"},
        {{1, 4}, "1234", "1234", ""},
        {{0, 0}, "123456", "123456", ""},   // no rule in use
    };
    for (const Case& c : cases)
        EXPECT_EQ(RIvoduPasswordView::refusal("abc", c.fresh, c.again, c.login), c.message)
            << c.login.characters << "/" << c.login.maxLength << " " << c.fresh;
}

TEST_F(RIvoduPasswordViewTest, LimitFollowsTheAccountKind) {
    auto v = open();
    EXPECT_EQ(v->showTipsLabel->text(), "您最多可以设置6位新密码,只允许0－9");
    ui::test::type(*v->newPasswordText, "12345678");
    EXPECT_EQ(v->typedCount(*v->newPasswordText), 6u) << "the seventh digit is refused";
    ui::test::type(*v->oldPasswordText, "abcdefgh12");
    EXPECT_EQ(v->typedCount(*v->oldPasswordText), 10u) << "the current password takes letters and any length";
    EXPECT_EQ(v->captionOf(1), "当前交易密码 ");

    auto hk = open(true);
    EXPECT_EQ(hk->showTipsLabel->text(), "您最多可以设置8位新密码,只允许0－9");
    ui::test::type(*hk->newPasswordText, "123456789");
    EXPECT_EQ(hk->typedCount(*hk->newPasswordText), 8u);
}

// Under a login that takes letters a person may believe the new trade password holds them: a
// letter typed into it is not dropped unseen from the masked field, the form refuses it in words.
TEST_F(RIvoduPasswordViewTest, LettersInTheNewPasswordAreRefusedInWordsNotDropped) {
    hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
    hub->clientinfos->qsconfigs->jyconfigs.push_back(std::make_shared<JyConfig>());
    LoginSet& set = *hub->clientinfos->qsconfigs->jyconfigs.front()->loginsets;
    set.buse = 1;
    set.pwdtype = 3;   // letters and digits at the login
    set.pwdmaxlength = 16;
    usePangoMetrics();
    struct Case {
        const char *fresh, *again;
    } cases[] = {{"a1b2c3", "a1b2c3"}, {"123456", "12a456"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.again);
        auto v = open();
        fill(*v, "135790", c.fresh, c.again);
        EXPECT_EQ(v->typedCount(*v->newPasswordText), 6u) << "every key typed is kept";
        pressTagged(*v, RowForm::kDoneTag);
        loop.runUntilIdle();
        EXPECT_EQ(alertText(), std::string(c.fresh) == c.again ? "新交易密码只允许输入0-9!"
                                                               : "两次输入的新交易密码不一致，请重新输入!");
        if (std::string(c.fresh) == c.again)
            std::printf("PNG %s\n", ui::test::snapshot(*window, "trade_password_letters").c_str());
        ui::test::answer(0);
        EXPECT_TRUE(trades->requestsOf(RIvoduPasswordView::kKind).empty()) << "nothing goes out";
        v->removeFromSuperview();
    }
}

// A change whose answer was lost after it was written (the link's time-out, the link dropped while
// it waited, an answer that could not be read) may stand at the broker: the box says so and that
// the new password may be the one in force; the login keeps the old one and nothing is resent. A
// change the link dropped before writing it never left: the time-out text alone.
TEST_F(RIvoduPasswordViewTest, AChangeWhoseAnswerWasLostSaysTheNewPasswordMayBeInForce) {
    auto cut = [](bool written) {
        auto a = tradekit::timedOut();
        a->bneversent = !written;
        return a;
    };
    const std::string mayStand = "\r\r该修改可能已经完成:若旧密码被拒绝,新密码可能已经生效.";
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        std::string alert;
    } cases[] = {
        {"time-out", tradekit::timedOut(), "错误信息:-100接收应答超时或网络已断开" + mayStand},
        {"link dropped after writing", cut(true), "错误信息:-100接收应答超时或网络已断开" + mayStand},
        {"spoiled", ParseRecv::localError("S", "-104", ParseRecv::kUnreadable), "错误信息:-104应答包处理失败" + mayStand},
        {"never written", cut(false), "接收应答超时或网络已断开"},
    };
    usePangoMetrics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = open();
        fill(*v, "135790", "24680", "24680");
        pressTagged(*v, RowForm::kDoneTag);
        loop.runUntilIdle();
        ASSERT_EQ(trades->requestsOf(RIvoduPasswordView::kKind).size(), 1u);
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(alertText(), c.alert);
        if (std::string(c.name) == "time-out")
            std::printf("PNG %s\n", ui::test::snapshot(*window, "trade_password_lost_answer").c_str());
        ui::test::answer(0);
        loop.runUntilIdle();
        EXPECT_TRUE(hub->GetJymmString().equals("135790")) << "the login keeps the old password";
        EXPECT_EQ(trades->requestsOf(RIvoduPasswordView::kKind).size(), 1u) << "nothing is sent again";
        EXPECT_TRUE(v->IsCanQueryOther());
        trades.reset();
        trades = std::make_unique<screentest::TradeLinkDouble>(hub);
        v->removeFromSuperview();
    }
}

TEST_F(RIvoduPasswordViewTest, RefusalsSendNothingAndKeepTheEntries) {
    auto v = open();
    fill(*v, "135790", "2468", "2467");
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "两次输入的新交易密码不一致，请重新输入!");
    ui::test::answer(0);
    EXPECT_TRUE(trades->requestsOf(RIvoduPasswordView::kKind).empty());
    EXPECT_EQ(v->typedCount(*v->newPasswordText), 4u);
}

// Under a broker file whose login takes letters only, or at most four characters, a new trade
// password the login could not take is refused with the login's rule and nothing goes out.
TEST_F(RIvoduPasswordViewTest, ANewPasswordTheLoginCouldNotTakeIsRefusedBeforeItIsSent) {
    hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
    hub->clientinfos->qsconfigs->jyconfigs.push_back(std::make_shared<JyConfig>());
    LoginSet& set = *hub->clientinfos->qsconfigs->jyconfigs.front()->loginsets;
    set.buse = 1;
    struct Case {
        int32_t characters, maxLength;
        const char* fresh;
        const char* refusal;
        const char* hint;   // the line over the fields says the rule the form enforces
    } cases[] = {
        {2, 16, "2468", "交易登录的密码只能输入字母,新交易密码不能含有其他字符!", "交易登录的密码只能输入字母,无法更改"},
        {3, 4, "24680", "交易登录的密码最多4位,新交易密码不能更长!", "您最多可以设置4位新密码,只允许0－9"},
        {3, 4, "2468", "", "您最多可以设置4位新密码,只允许0－9"},
        {1, 16, "246813", "", "您最多可以设置6位新密码,只允许0－9"},
    };
    usePangoMetrics();
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fresh);
        set.pwdtype = c.characters;
        set.pwdmaxlength = c.maxLength;
        auto v = open();
        EXPECT_EQ(v->showTipsLabel->text(), c.hint);
        fill(*v, "135790", c.fresh, c.fresh);
        pressTagged(*v, RowForm::kDoneTag);
        loop.runUntilIdle();
        if (*c.refusal) {
            EXPECT_EQ(alertText(), c.refusal);
            if (c.characters == 2)
                std::printf("PNG %s\n", ui::test::snapshot(*window, "trade_password_login_rule").c_str());
            ui::test::answer(0);
            EXPECT_TRUE(trades->requestsOf(RIvoduPasswordView::kKind).empty()) << "nothing goes out";
            EXPECT_EQ(v->typedCount(*v->newPasswordText), std::string_view(c.fresh).size()) << "the entries stay";
        } else {
            ASSERT_EQ(trades->requestsOf(RIvoduPasswordView::kKind).size(), ++sent);
            EXPECT_NE(trades->requestsOf(RIvoduPasswordView::kKind).back().text.find(std::string("F136=") + c.fresh + "&"),
                      std::string::npos);
        }
        v->removeFromSuperview();
    }
}

TEST_F(RIvoduPasswordViewTest, OneChangeGoesOutAndTheStoredPasswordBecomesTheNewOne) {
    auto v = open();
    fill(*v, "135790", "24680", "24680");
    pressTagged(*v, RowForm::kDoneTag);
    pressTagged(*v, RowForm::kDoneTag);   // a double tap
    ui::test::pressReturn(*v->newPasswordConfirmText);   // and the return key while it is out
    loop.runUntilIdle();
    auto sent = trades->requestsOf(RIvoduPasswordView::kKind);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].window, v->windindex);
    EXPECT_NE(sent[0].text.find("F134=135790&"), std::string::npos);
    EXPECT_NE(sent[0].text.find("F136=24680&"), std::string::npos);

    trades->answerNext(screentest::TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    EXPECT_TRUE(hub->GetJymmString().equals("24680"));
    EXPECT_EQ(alertText(), "交易密码已经更改,请记住新交易密码!\n是否重新登录?");
    EXPECT_EQ(ui::test::topAlert()->tag(), RIvoduPasswordView::kChangedTag);
    for (const auto& f : {v->oldPasswordText, v->newPasswordText, v->newPasswordConfirmText})
        EXPECT_EQ(v->typedCount(*f), 0u) << "the entries are wiped after the answer";
    ui::test::answer(0);   // "重新登录": log out and log in again over the trade tab
    loop.runUntilIdle();
    EXPECT_EQ(main->functions, (std::vector<int32_t>{6}));
}

TEST_F(RIvoduPasswordViewTest, StayingAfterAChangeKeepsTheSession) {
    auto v = open();
    fill(*v, "135790", "24680", "24680");
    pressTagged(*v, RowForm::kDoneTag);
    trades->answerNext(screentest::TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    ui::test::answer(1);   // "取消"
    loop.runUntilIdle();
    EXPECT_TRUE(main->functions.empty());
    EXPECT_TRUE(hub->GetJymmString().equals("24680"));
}

TEST_F(RIvoduPasswordViewTest, RefusedChangesShowTheServersWordsOnlyWhenAsked) {
    auto v = open();
    fill(*v, "000000", "24680", "24680");
    pressTagged(*v, RowForm::kDoneTag);
    trades->answerNext(tradekit::refused("-71", "原交易密码错误", true, session.sessionId));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "错误信息:-71原交易密码错误");
    ui::test::answer(0);
    EXPECT_EQ(v->typedCount(*v->oldPasswordText), 0u);
    EXPECT_TRUE(hub->GetJymmString().equals("135790"));

    fill(*v, "000000", "24680", "24680");
    pressTagged(*v, RowForm::kDoneTag);
    trades->answerNext(tradekit::refused("-71", "原交易密码错误", false, session.sessionId));
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert(), nullptr);
    EXPECT_EQ(v->typedCount(*v->oldPasswordText), 6u) << "a silent refusal keeps the entries";
    EXPECT_TRUE(v->IsCanQueryOther());
}

TEST_F(RIvoduPasswordViewTest, CancelAsksTheHostToCloseAndTheFormDraws) {
    auto v = open();
    ui::test::type(*v->oldPasswordText, "135790");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "trade_password_form").c_str());
    auto found = ui::test::find(*v, ui::test::Query::byTag(RowForm::kCancelTag));
    ASSERT_FALSE(found.empty());
    ui::test::tap(*found.front());
    EXPECT_TRUE(host->called("showCell:7002"));
}

}  // namespace
