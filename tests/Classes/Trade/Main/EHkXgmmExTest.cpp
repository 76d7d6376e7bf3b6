// The password change form through its fields and buttons: the checks reach the person one at a
// time, weak passwords are confirmed, each change goes out once with the passwords as typed, and
// the answers update the trade login's password and the switch state.
#include "Classes/Trade/Main/EHkXgmmEx.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/support/ScreenFixture.h"

namespace {

using namespace xgmm;

// Stands in for the panel that holds the form and keeps what the form tells it as plain strings,
// so a test compares text such as "showCell:134". showrmbzc leaves no trace here; a test that
// cares about it needs a recorder that notes it.
struct XgmmHost : tradeCellDelegate {
    std::vector<std::string> calls;
    void showCell(int32_t n) override { calls.push_back("showCell:" + std::to_string(n)); }
    void showrmbzc() override {}
};

class EHkXgmmExTest : public screentest::ScreenFixture {
protected:
    // The base set-up runs first, so the values below are the last written before a test starts.
    // They describe an ordinary login: not the first one, the trade password in use, and
    // "abc12345" as the current login password that the form compares the old password with.
    void SetUp() override {
        ScreenFixture::SetUp();
        hub->clientinfos->bfirstloginflag = false;
        hub->clientinfos->m_bggflag = true;
        hub->clientinfos->m_bhkjymmzt = true;
        hub->EncryptJymm("abc12345");
    }
    // Builds the form as the trade screen would and settles the loop. The number from SetWinobjs
    // has to be in windindex before anything is sent, because requests carry it as their window.
    // The form reads the hub's flags while it is built, so a test that needs another state, such
    // as a first login, sets it before calling this.
    std::shared_ptr<EHkXgmmEx> open() {
        auto v = EHkXgmmEx::make(cg::Rect(0, 0, 760, 400), 115, 225, 1, false, hub);
        v->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(v);
        v->myDelegate = host;
        v->onviewWillAppear(false);
        window->addSubview(v);
        loop.runUntilIdle();
        return v;
    }
    // Types the texts into the fields in index order, starting at OldLogin, so three texts fill
    // the login part and six fill both parts. Typing adds to what a field already holds, so the
    // fields should be empty, and there must be no more texts than fields.
    void fill(EHkXgmmEx& v, std::initializer_list<const char*> texts) {
        size_t i = 0;
        for (const char* t : texts) ui::test::type(*v.fields[i++], t);
    }
    // Gives null when the form has no view with this tag or when that view is no button. The
    // first-login test relies on the null to show that a button is absent; callers that
    // dereference the result must know the button is there.
    ui::Button* button(EHkXgmmEx& v, int tag) {
        auto found = ui::test::find(v, ui::test::Query::byTag(tag));
        return found.empty() ? nullptr : dynamic_cast<ui::Button*>(found.front());
    }
    std::shared_ptr<XgmmHost> host = std::make_shared<XgmmHost>();
};

// Follows one change from a wrong old password to the accepted answer, then starts another. The
// old password is compared with the hub's copy before sending, so what the hub remembers after the
// answer decides which old password passes next.
TEST_F(EHkXgmmExTest, LoginPasswordChangeChecksThenSendsAndRemembersTheNewPassword) {
    auto v = open();
    fill(*v, {"wrong", "q1w2e3r4", "q1w2e3r4"});
    ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "旧登录密码不正确,请重新输入!");
    EXPECT_EQ(v->typedCount(OldLogin), 0u) << "the wrong old password is emptied";
    EXPECT_TRUE(v->fields[OldLogin]->isFirstResponder());
    ui::test::answer(0);
    // The wrong old password was found out locally: no request of any kind has left.
    EXPECT_TRUE(trades->requests().empty());

    // Only the emptied field is typed again. The two new passwords survived the refusal, which the
    // request below proves by containing "q1w2e3r4".
    ui::test::type(*v->fields[OldLogin], "abc12345");
    ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));
    ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));   // a second tap while it is out
    loop.runUntilIdle();
    auto sent = trades->requestsOf(135);
    ASSERT_EQ(sent.size(), 1u);
    // The request names the form's own registration number, the one open() got from SetWinobjs.
    EXPECT_EQ(sent[0].window, v->windindex);
    EXPECT_NE(sent[0].text.find("q1w2e3r4"), std::string::npos);
    EXPECT_NE(sent[0].text.find("abc12345"), std::string::npos);
    EXPECT_FALSE(v->IsCanQueryOther());

    // An answer with no columns and no rows still counts as success; the change needs no data
    // back.
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "登录密码已经更改,请记住新登录密码!");
    // The hub's copy changes on the accepted answer, so a later check of the old password uses
    // "q1w2e3r4" and refuses "abc12345".
    EXPECT_TRUE(hub->GetJymmString().equals("q1w2e3r4"));
    for (int f = 0; f < kFieldCount; ++f) EXPECT_EQ(v->typedCount(Field(f)), 0u);
    ui::test::answer(0);

    // The next change checks the old password against the new one.
    fill(*v, {"abc12345", "z9x8c7v6", "z9x8c7v6"});
    ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "旧登录密码不正确,请重新输入!");
}

// Both new passwords are weak here, so two questions come one after the other, login first, and
// the request waits for both. The first round is cancelled at the second question, the second
// round is confirmed throughout.
TEST_F(EHkXgmmExTest, WeakPasswordsAskFirstAndTheCombinedChangeGoesOut) {
    auto v = open();
    fill(*v, {"abc12345", "aaa12345", "aaa12345", "old9", "abc98765", "abc98765"});
    ui::test::tap(*button(*v, EHkXgmmEx::kChangeAllTag));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "新登录密码过于简单或太有规律!\n\n确认要修改吗?");
    EXPECT_EQ(ui::test::topAlert()->tag(), 12);
    // Confirming the login question sends nothing yet: it leads to the trade question, which
    // appears once the loop has run.
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "新交易密码过于简单或太有规律!\n\n确认要修改吗?");
    EXPECT_TRUE(trades->requests().empty());
    // Cancelling the second question drops the whole change, including the login part already
    // confirmed.
    ui::test::answer(1);   // "取消"
    loop.runUntilIdle();
    EXPECT_TRUE(trades->requests().empty());

    // Nothing is typed again, so the cancelled round kept the entries. The earlier confirmation is
    // not remembered: both questions have to be answered anew.
    ui::test::tap(*button(*v, EHkXgmmEx::kChangeAllTag));
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    auto sent = trades->requestsOf(134);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("abc98765"), std::string::npos);
    // The old trade password goes out as typed. Unlike the old login password it raises no local
    // objection, and it is the broker's answer that judges it.
    EXPECT_NE(sent[0].text.find("old9"), std::string::npos);

    // The box joins the fixed prefix, the code and the text: "-5" and "原密码错误" become
    // "错误信息:-5原密码错误". The form is free again and the hub keeps the old password.
    trades->answerNext(screentest::TradeLinkDouble::failed("-5", "原密码错误"));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "错误信息:-5原密码错误");
    EXPECT_TRUE(v->IsCanQueryOther());
    EXPECT_TRUE(hub->GetJymmString().equals("abc12345"));
}

TEST_F(EHkXgmmExTest, FirstLoginOffersOnlyTheCombinedChangeAndItsAnswerCloses) {
    // Set before open(), since it decides which buttons and captions the form is built with.
    hub->clientinfos->bfirstloginflag = true;
    auto v = open();
    EXPECT_TRUE(button(*v, EHkXgmmEx::kChangeAllTag));
    EXPECT_FALSE(button(*v, EHkXgmmEx::kSwitchTag));
    EXPECT_FALSE(button(*v, EHkXgmmEx::kCancelTag));
    EXPECT_FALSE(button(*v, EHkXgmmEx::kLoginOnlyTag));
    EXPECT_FALSE(v->logintext->superview());
    EXPECT_TRUE(v->jytext->superview());
    // Called directly because the form has no cancel button in this state. Leaving is answered
    // with a demand to change the password, and the host hears nothing.
    v->DoCancelXgmm();
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "请修改该账户交易密码!");
    EXPECT_TRUE(host->calls.empty());
    ui::test::answer(0);

    fill(*v, {"abc12345", "q1w2e3r4", "q1w2e3r4", "t1", "z9x8c7v6", "z9x8c7v6"});
    ui::test::pressReturn(*v->fields[TradeAgain]);   // the last field's return submits
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(134).size(), 1u);
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->tag(), EHkXgmmEx::kClosingTag);
    // The accepted answer clears the flag and the form rebuilds itself while the box is still up.
    // The host is told only after the box has been answered, so the form stays in place behind it.
    EXPECT_FALSE(hub->clientinfos->bfirstloginflag);
    EXPECT_TRUE(button(*v, EHkXgmmEx::kSwitchTag)) << "the full form after the first change";
    ui::test::answer(0);
    EXPECT_EQ(host->calls, std::vector<std::string>{"showCell:134"});
}

// The button's title names what a press will do, not the present state: with m_bhkjymmzt true it
// offers to stop the trade password. Flag and title turn over on the accepted answer, not on the
// press, so an unanswered request leaves both as they were.
TEST_F(EHkXgmmExTest, SwitchSendsTheStateBeforeTheChange) {
    auto v = open();
    EXPECT_EQ(button(*v, EHkXgmmEx::kSwitchTag)->currentTitle(), "停用交易密码");
    ui::test::tap(*button(*v, EHkXgmmEx::kSwitchTag));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(136).size(), 1u);
    EXPECT_EQ(button(*v, EHkXgmmEx::kSwitchTag)->currentTitle(), "停用交易密码");
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "交易密码停用已经提交!");
    EXPECT_FALSE(hub->clientinfos->m_bhkjymmzt);
    EXPECT_EQ(button(*v, EHkXgmmEx::kSwitchTag)->currentTitle(), "启用交易密码");
    ui::test::answer(0);

    // One character over the limit: of 17 digits typed, 16 stay.
    ui::test::type(*v->fields[NewLogin], std::string(17, '7'));
    EXPECT_EQ(v->typedCount(NewLogin), 16u);
    ui::test::tap(*button(*v, EHkXgmmEx::kCancelTag));
    EXPECT_EQ(host->calls, std::vector<std::string>{"showCell:134"});
}

// A change whose answer was lost after it was written may stand at the broker: the box says the new
// password may be in force (the login keeps the old one, nothing is resent); one the link dropped
// before writing it shows the time-out text alone.
TEST_F(EHkXgmmExTest, RefusalsAndTimeOutsEmptyTheFieldsAndFreeTheForm) {
    // One way a login password change can end, with what it must leave behind. An empty alert
    // means that no box may appear.
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        uint64_t session;   // the hub's after the answer
        std::string alert;
    };
    // Written into the hub before each case, so the value afterwards shows what the answer did to
    // it: a refusal brings its own session, a time-out leaves this one, and a spoiled answer sets
    // 0.
    const uint64_t login = 0x5150;
    // Requests pile up over the cases because the recorder is not emptied, so the expected total
    // grows by one per case, from 1 to 6.
    size_t sent = 0;
    // Makes the two kinds of dropped link from the same time-out: bneversent is the only
    // difference, and it alone decides whether the box warns that the new password may be in
    // force.
    auto cut = [](bool written) {
        auto a = tradekit::timedOut(0x7004);
        a->bneversent = !written;
        return a;
    };
    const std::string mayStand = "\r\r该修改可能已经完成:若旧密码被拒绝,新密码可能已经生效.";
    const Case cases[] = {
        {"refusal", tradekit::refused("-5", "原密码错误", true, 0x7001), 0x7001, "错误信息:-5原密码错误"},
        {"refusal without tip", tradekit::refused("-5", "原密码错误", false, 0x7002), 0x7002, ""},
        {"time-out", tradekit::timedOut(0x7003), login, "错误信息:-100接收应答超时或网络已断开" + mayStand},
        {"link dropped after writing", cut(true), login, "错误信息:-100接收应答超时或网络已断开" + mayStand},
        {"spoiled", ParseRecv::localError("S", "-104", ParseRecv::kUnreadable), 0, "错误信息:-104应答包处理失败" + mayStand},
        {"never written", cut(false), login, "接收应答超时或网络已断开"},
    };
    usePangoMetrics();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub->inputSave->sessionID = login;
        auto v = open();
        fill(*v, {"abc12345", "q1w2e3r4", "q1w2e3r4"});
        ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));
        ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));
        ASSERT_EQ(trades->requestsOf(135).size(), ++sent) << "a second tap while it is out sends nothing";
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(hub->inputSave->sessionID, c.session);
        // The name is wrapped in a std::string so that the text is compared and not the pointer.
        // The picture is taken before answerShownAlert deals with the box.
        if (std::string(c.name) == "link dropped after writing")
            std::printf("PNG %s\n", ui::test::snapshot(*window, "hk_password_lost_answer").c_str());
        EXPECT_EQ(tradekit::answerShownAlert(), c.alert);
        EXPECT_TRUE(v->IsCanQueryOther());
        // The fields are emptied on each of these endings, also when the change never left, and
        // typing starts again at the old password.
        for (int f = 0; f < kFieldCount; ++f) EXPECT_EQ(v->typedCount(Field(f)), 0u);
        EXPECT_TRUE(v->fields[OldLogin]->isFirstResponder());
        EXPECT_TRUE(hub->GetJymmString().equals("abc12345")) << "a refused change keeps the password";
        v->removeFromSuperview();
    }
}

// A new login password the trade login's field would not take locks the account out after the
// change: the form refuses it, naming the login's rule, before anything goes out.
TEST_F(EHkXgmmExTest, NewLoginPasswordMustBeTypableAtTheNextLogin) {
    // A login rule and a password tried against it. The three numbers go into buse, pwdtype and
    // pwdmaxlength; the cases show type 1 taking digits, 2 letters and 3 both.
    struct Case {
        const char* name;
        int32_t use, characters, maxLength;
        int button;
        std::vector<const char*> typed;
        const char* refusal;   // empty: the change goes out
    };
    const std::vector<const char*> both{"abc12345", "q1w2e3r4", "q1w2e3r4", "t1", "z9x8c7v6", "z9x8c7v6"};
    // Each refusal breaks one rule: "q1w2e3r4t5y6" has 12 characters where 10 are allowed, and
    // "Select99" shows that the command words are found whatever their case. The last case breaks
    // both the digits rule and the length of 6, yet goes out because use is 0.
    const Case cases[] = {
        {"digits-only login", 1, 1, 16, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4", "q1w2e3r4"},
         "交易登录的密码只能输入数字,新登录密码不能含有其他字符!"},
        {"digits-only login, combined change", 1, 1, 16, EHkXgmmEx::kChangeAllTag, both,
         "交易登录的密码只能输入数字,新登录密码不能含有其他字符!"},
        {"letters-only login", 1, 2, 16, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4", "q1w2e3r4"},
         "交易登录的密码只能输入字母,新登录密码不能含有其他字符!"},
        {"a sign the login cannot type", 1, 3, 16, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4#", "q1w2e3r4#"},
         "交易登录的密码只能输入字母和数字,新登录密码不能含有其他字符!"},
        {"a command word the login refuses", 1, 3, 16, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "Select99", "Select99"},
         "交易登录的密码不能含有select、update、delete或insert,新登录密码也不能!"},
        {"longer than the login takes", 1, 3, 10, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4t5y6", "q1w2e3r4t5y6"},
         "交易登录的密码最多10位,新登录密码不能更长!"},
        {"a login of four characters", 1, 3, 4, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4", "q1w2e3r4"},
         "交易登录的密码最多4位,新登录密码不能更长!"},
        {"letters and digits login", 1, 3, 16, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4", "q1w2e3r4"}, ""},
        {"the broker sets no rule", 0, 1, 6, EHkXgmmEx::kLoginOnlyTag, {"abc12345", "q1w2e3r4", "q1w2e3r4"}, ""},
    };
    hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
    hub->clientinfos->qsconfigs->jyconfigs.push_back(std::make_shared<JyConfig>());
    // A reference into the settings the hub holds, so changing it per case reaches the form
    // without building the configuration again. It is changed before open() in each round.
    auto& set = *hub->clientinfos->qsconfigs->jyconfigs.front()->loginsets;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set.buse = c.use;
        set.pwdtype = c.characters;
        set.pwdmaxlength = c.maxLength;
        const size_t before = trades->requests().size();
        auto v = open();
        // The texts are a vector here, which fill() does not take; the order of the fields is the
        // same.
        for (size_t i = 0; i < c.typed.size(); ++i) ui::test::type(*v->fields[i], c.typed[i]);
        ui::test::tap(*button(*v, c.button));
        loop.runUntilIdle();
        if (*c.refusal) {
            EXPECT_EQ(alertText(), c.refusal);
            EXPECT_EQ(trades->requests().size(), before) << "nothing goes out";
            EXPECT_TRUE(v->fields[NewLogin]->isFirstResponder());
            ui::test::answer(0);
        } else {
            EXPECT_EQ(trades->requests().size(), before + 1);
            // Refused without a tip, so the form is released and no box is left over for the next
            // case.
            trades->answerNext(tradekit::refused("-5", "原密码错误", false, 0));
            loop.runUntilIdle();
        }
        v->removeFromSuperview();
    }
}

// The weak-password box is enlarged and coloured after it has been created, while other boxes must
// keep their normal shape.
TEST_F(EHkXgmmExTest, WeakConfirmationsAreWidenedRedAndSendOnce) {
    auto v = open();
    // A second press while the question is up (it covers the button: the press reaches the form
    // directly) opens no second question; the one confirmed sends one change.
    fill(*v, {"abc12345", "abc12345x", "abc12345x"});
    ui::test::tap(*button(*v, EHkXgmmEx::kLoginOnlyTag));
    v->DoXgloginmm();
    auto boxes = ui::Application::shared().alerts();
    ASSERT_EQ(boxes.size(), 1u);
    // The natural size is read first, as the base for the comparison after the loop has run: 80
    // wider and 30 higher.
    const cg::Size base = boxes[0]->preferredSize();
    loop.runUntilIdle();
    EXPECT_EQ(boxes[0]->tag(), EHkXgmmEx::kLoginWeakTag);
    EXPECT_EQ(boxes[0]->frame().size, (cg::Size{base.width + 80, base.height + 30}));
    EXPECT_EQ(boxes[0]->messageLabel()->textColor(), ui::Color(1, 0, 0, 1));
    ui::test::answer(*boxes[0], 0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(135).size(), 1u);

    // The answer's alert keeps its own shape.
    trades->answerNext(screentest::TradeLinkDouble::table({}, {}));
    loop.runUntilIdle();
    auto done = ui::test::topAlert();
    ASSERT_EQ(done->tag(), EHkXgmmEx::kAnswerTag);
    EXPECT_EQ(done->frame().size, done->preferredSize());
}

// Draws the full form and the first-login form on one sheet to be looked at; nothing is asserted.
// The flag changes only after the full form is open, so each keeps its own layout.
TEST_F(EHkXgmmExTest, Pictures) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet(1600);
    auto full = open();
    fill(*full, {"abc12345", "q1w2e3r4"});
    sheet.add("修改密码", full);
    hub->clientinfos->bfirstloginflag = true;
    sheet.add("首次登录修改密码", open());
    sheet.write(*window, "password_change_forms");
}

}  // namespace
