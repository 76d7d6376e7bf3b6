// The trade-password prompt: the password is enciphered into the hub only on confirmation, the
// field never holds it in the clear, and the answers carry the kind the prompt was opened with.

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/popMmViewController.h"
#include "PopupTestSupport.h"
#include "platform/foundation/Strings.h"
#include "platform/uikit/Button.h"

namespace {

// Types into the trade-password prompt and checks what reaches the hub and the host. Edits go
// through the field's change handler, which keeps the secret apart and leaves a mask in the field,
// so the tests read typedCount() for the length and the hub for the content. The hub receives the
// password on confirmation, by button or return key, and the host then gets the kind given to
// open(). The loop has to run after a tap before either is looked at.
class PasswordPromptTest : public popuptest::PopupFixture {
protected:
    std::shared_ptr<popMmViewController> open(int kind) {
        auto prompt = popMmViewController::initWithflag(kind, hub, 0);
        prompt->setMydelegate(host);
        present(prompt, cg::Size{350, 250});
        return prompt;
    }
    ui::Button& button(popMmViewController& p, int tag) {
        return *ui::test::findOneAs<ui::Button>(*p.view(), ui::test::Query::byTag(tag));
    }
};

TEST_F(PasswordPromptTest, ConfirmEnciphersTheTypedPasswordAndNeverShowsIt) {
    auto prompt = open(12);
    ASSERT_TRUE(prompt->jymmtext()->isFirstResponder()) << "the field takes the focus as the prompt appears";
    EXPECT_EQ(prompt->aView()->title(), "输入交易密码");
    ui::test::type(*prompt->jymmtext(), "135790");
    EXPECT_EQ(prompt->typedCount(), 6u);
    EXPECT_EQ(prompt->jymmtext()->text().find("135790"), std::string::npos);
    // The mask has one unit for each typed character, so the cursor and ranges in the field also
    // fit the secret.
    EXPECT_EQ(ns::str::length16(prompt->jymmtext()->text()), 6);
    EXPECT_TRUE(hub->GetZjmmString().empty()) << "nothing is handed on before the confirmation";

    ui::test::tap(button(*prompt, popMmViewController::kConfirmTag));
    loop.runUntilIdle();
    EXPECT_TRUE(hub->GetZjmmString().equals("135790"));
    EXPECT_EQ(host->answers, std::vector<std::string>{"done:12"});
    EXPECT_EQ(prompt->typedCount(), 0u) << "the prompt keeps no copy after answering";
}

TEST_F(PasswordPromptTest, EditsInTheMiddleAndDeletionsReachTheSecret) {
    auto prompt = open(8);
    auto& field = *prompt->jymmtext();
    ui::test::type(field, "1234");
    // Leaves 123; replacing one character at index 1 then gives 193. The handler returns false
    // because it has made the edit itself, and the field must not insert the character in the
    // clear.
    ui::test::deleteBackward(field);
    // A selection replaced in the middle: "12|3" → "1 9 3".
    EXPECT_FALSE(prompt->shouldChangeCharacters(field, ns::Range{1, 1}, "9"));
    ui::test::pressReturn(field);
    loop.runUntilIdle();
    EXPECT_TRUE(hub->GetZjmmString().equals("193"));
    EXPECT_EQ(host->answers, std::vector<std::string>{"done:8"}) << "the return key confirms like the button";
}

TEST_F(PasswordPromptTest, TheFieldTakesSixteenCharactersAtMost) {
    auto prompt = open(8);
    // Of the 20 characters the last four are dropped, and the first 16 stay.
    ui::test::type(*prompt->jymmtext(), std::string(20, '7'));
    EXPECT_EQ(prompt->typedCount(), 16u);
}

TEST_F(PasswordPromptTest, EmptyPasswordIsRefusedAndCancelHandsNothingOn) {
    auto prompt = open(13);
    // A refusal is not an answer: the host hears nothing and the focus stays, so typing can go on.
    ui::test::tap(button(*prompt, popMmViewController::kConfirmTag));
    loop.runUntilIdle();
    EXPECT_EQ(takeAlert(), "请输入交易密码");
    EXPECT_TRUE(host->answers.empty());
    EXPECT_TRUE(prompt->jymmtext()->isFirstResponder());

    ui::test::type(*prompt->jymmtext(), "2468");
    ui::test::tap(button(*prompt, popMmViewController::kCancelTag));
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:13"});
    EXPECT_TRUE(hub->GetZjmmString().empty());
    // Cancelling wipes the typed characters just as confirming does.
    EXPECT_EQ(prompt->typedCount(), 0u);
}

TEST_F(PasswordPromptTest, AReloadedTableBuildsTheFieldAndButtonsOnce) {
    auto prompt = open(12);
    // A second build would leave two fields, and the secret could then belong to the hidden one.
    prompt->mmtable()->reloadData();
    prompt->mmtable()->layoutIfNeeded();
    EXPECT_EQ(ui::test::find(*prompt->view(), ui::test::Query::byTag(popMmViewController::kConfirmTag)).size(), 1u);
    EXPECT_EQ(ui::test::find(*prompt->view(), ui::test::Query::byClass("KBCustomTextField")).size(), 1u);
}

TEST_F(PasswordPromptTest, TypingMarksTradeActivity) {
    auto prompt = open(12);
    // Zeroed so that a time stamp from opening the prompt cannot pass for one set by typing.
    hub->clientinfos->m_nlastjyopertime = 0;
    ui::test::type(*prompt->jymmtext(), "1");
    EXPECT_GT(hub->clientinfos->m_nlastjyopertime, 0);
}

TEST_F(PasswordPromptTest, Picture) {
    usePangoMetrics();
    auto prompt = open(12);
    ui::test::type(*prompt->jymmtext(), "1234");
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*window, "popup-trade-password").empty());
}

}  // namespace
