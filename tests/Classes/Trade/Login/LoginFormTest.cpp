// The login form's rows for broker configurations, its pickers and field rules, and its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Login/LoginRules.h"
#include "tests/Classes/Trade/Login/LoginTestSupport.h"

namespace {

using login_rules::Row;
using logintest::LoginFixture;

// Checks how the login form builds its rows, pickers, field rules and colours from the broker's
// configuration. Each test sets up the shared config or the hub's colours, opens the form and
// reads the result through its cells, labels and fields. Changes meant for the rows are made
// before open(); a test that needs several configurations removes the form and opens a new one for
// each.
class LoginFormTest : public LoginFixture {
protected:
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int i = 0; i < form->numberOfRows(0); ++i) {
            // A row without a cell gives "?", so a hole in the table shows up as a wrong title in
            // the comparison and not as a crash.
            auto cell = form->cellForRow(ui::IndexPath{0, i});
            out.push_back(cell ? cell->textLabel()->text() : "?");
        }
        return out;
    }
    // Asks the laid-out table for the height, so the checks cover what is really shown.
    double height(int row) { return form->rectForRow({0, row}).height(); }
};

TEST_F(LoginFormTest, RowsFollowTheBrokerConfiguration) {
    // One check-code mode, no branches, buttons: 6 rows, the save-account row 53 high.
    open();
    EXPECT_EQ(form->ntotalrow, 6);
    EXPECT_EQ(titles(), (std::vector<std::string>{"账号类型 ", "资金账号 ", "交易密码 ", "验  证  码 ", "保存账号 ", ""}));
    EXPECT_EQ(height(4), 53);
    EXPECT_EQ(height(0), 43);
    form->removeFromSuperview();

    // Branches of the Hong Kong host and two secure modes: 9 rows, the notice last, row 6 is 53 high.
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>(
        std::vector{logintest::branch("9", "香港营业部", login_rules::kHongKongHost)});
    config->secure = std::make_shared<std::vector<std::shared_ptr<SecureMode>>>(
        std::vector{logintest::secure(0, "验证码"), logintest::secure(3, "动态口令")});
    open();
    // Three rows more than the first form. The 53-high row moves from 4 to 6, which fits two new
    // rows above it, and the notice is added at the end.
    EXPECT_EQ(form->ntotalrow, 9);
    EXPECT_EQ(form->rows().back(), Row::Notice);
    EXPECT_EQ(height(6), 53);
    const auto t = titles();
    EXPECT_EQ(t[0], "营 业  部 ");
    EXPECT_EQ(t[2], "客   户 号 ");
    EXPECT_EQ(t[3], "登录密码 ");
    EXPECT_EQ(form->zhlxLabel->text(), "港股账号");
    EXPECT_EQ(form->m_ploginmode->zhlx, 9);
    form->removeFromSuperview();

    // A virtual branch table with ranges and the account type 8: no branch row.
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>(std::vector{logintest::branch("1", "总部")});
    // The branch list is still filled, and in the step before a single branch was enough to show
    // the row. The virtual table with a range is what makes the difference here.
    config->vyybs = std::make_shared<Vyyb>();
    config->vyybs->yybrange = std::make_shared<std::vector<std::shared_ptr<YybRange>>>(
        std::vector{std::make_shared<YybRange>()});
    open();
    EXPECT_NE(form->rows().front(), Row::Branch);
}

TEST_F(LoginFormTest, Broker28NamesTheFirstRowLoginModeButItsPickerBranches) {
    config->qsid = 28;
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>(
        std::vector{logintest::branch("1", "总部"), logintest::branch("2", "分部")});
    open();
    EXPECT_EQ(titles()[0], "登录方式 ");
    // Selecting the row opens the picker, which is only recorded; the test then plays the person's
    // choice by setting nselindex and calling OnActionOk with the picker's tag.
    ui::test::selectRow(*form, {0, 0});
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks[0].title, "营业部选择");
    EXPECT_EQ(pickers->asks[0].tag, ETLoginView::kPickBranch);

    // The same branch again changes nothing; another one is taken and laid out again.
    form->nselindex = 0;
    form->OnActionOk(ETLoginView::kPickBranch);
    // The flag staying false shows that picking the current branch asked for no new layout.
    EXPECT_FALSE(form->m_bfirstflag);
    form->nselindex = 1;
    form->OnActionOk(ETLoginView::kPickBranch);
    EXPECT_EQ(form->yybLabel->text(), "分部");
    EXPECT_EQ(form->nyybindex, 1);
    // A stale answer (another picker's tag) is ignored.
    form->nselindex = 0;
    form->OnActionOk(ETLoginView::kPickAccountType);
    // With nselindex at 0, an accepted answer would have moved nyybindex back from 1 to 0, so the
    // unchanged 1 proves that the tag was checked.
    EXPECT_EQ(form->nyybindex, 1);
}

TEST_F(LoginFormTest, CheckCodeFieldTakesFourDigitsOnly) {
    open();
    EXPECT_FALSE(ui::test::type(*form->yzmText, "12345", true));
    EXPECT_FALSE(ui::test::type(*form->yzmText, "ab"));
    EXPECT_TRUE(ui::test::type(*form->yzmText, "1234"));
    // Refused input must leave nothing behind: had "12345" been cut to four digits and kept, the
    // field could not hold exactly "1234" now.
    EXPECT_EQ(form->yzmText->text(), "1234");
}

TEST_F(LoginFormTest, PasswordRulesOfTheBrokerApplyAndTheFieldShowsOnlyAMask) {
    // The broker's rules are set before open(), so the form is built with them in place.
    config->loginsets->buse = 1;
    config->loginsets->pwdtype = 1;       // digits only
    config->loginsets->pwdmaxlength = 6;
    config->loginsets->maxzhlen = 12;
    open();
    ui::test::type(*form->passwordText, "a");
    // The field's own text is a mask, so the number of characters taken is read from
    // passwordCount().
    EXPECT_EQ(form->passwordCount(), 0u);
    ui::test::type(*form->passwordText, "602815");
    ui::test::type(*form->passwordText, "1");  // past the broker's limit
    // Six digits were taken and the seventh was dropped; the earlier "a" never counted.
    EXPECT_EQ(form->passwordCount(), 6u);
    EXPECT_EQ(form->passwordText->text().find("602815"), std::string::npos);
    EXPECT_EQ(form->passwordText->keyboardType, 4);
    form->onviewWillAppear();
    // Showing the view again empties the password, so it has to be typed anew.
    EXPECT_EQ(form->passwordCount(), 0u);
}

TEST_F(LoginFormTest, ReturnKeysMoveThroughTheFieldsAndStartTheLogin) {
    open();
    ASSERT_TRUE(ui::test::type(*form->userText, "88000001"));
    form->userText->becomeFirstResponder();
    ui::test::pressReturn(*form->userText);
    EXPECT_TRUE(form->passwordText->isFirstResponder());
    ui::test::type(*form->passwordText, "602815");
    ui::test::pressReturn(*form->passwordText);
    EXPECT_TRUE(form->yzmText->isFirstResponder());
    // The check code is made by the form itself, so the test reads it from the view that draws it.
    // Any fixed text would be refused as a wrong code.
    ASSERT_TRUE(ui::test::type(*form->yzmText, form->m_yzmview->GetYzmstr()));
    ui::test::pressReturn(*form->yzmText);
    // The request is counted only after the loop has run the work that the last return key
    // started.
    loop.runUntilIdle();
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].kind, 1);
}

// WCAG contrast of two colours: 4.5 is the least that body text needs.
double contrast(const ui::Color& a, const ui::Color& b) {
    auto lum = [](const ui::Color& c) {
        // Turns a gamma-coded channel between 0 and 1 into linear light; the weights below then
        // add up to 1, so white has luminance 1 and black 0.
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.r()) + 0.7152 * lin(c.g()) + 0.0722 * lin(c.b());
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST_F(LoginFormTest, RowTitlesAndValuesReadOnTheSheetTheyShowOn) {
    const struct {
        // The look depends on both the sheet's colour and the pop-up flag: the third case has the
        // same dark sheet as the first but keeps the form's own colours.
        _COLORREF sheet;
        bool popup;
        bool ownLook;   // black titles, blue values
    } cases[] = {
        {{25, 25, 25, 1}, true, false},    // the shipped pop-up sheet
        {{255, 255, 255, 1}, true, true},  // a light sheet keeps the form's look
        {{25, 25, 25, 1}, false, true},    // outside the pop-up
    };
    for (const auto& c : cases) {
        hub->clientinfos->colorcfg.WT_SDMMBACKCOLOR = c.sheet;
        open();
        form->bpopupflag = c.popup;
        // The flag is set after open() has already built the rows, so they are built again before
        // the colours are read.
        form->reloadData();
        const ui::Color sheet = EGetData::GetUIColor(c.sheet);
        auto cell = form->cellForRow(ui::IndexPath{0, 0});   // 账号类型 and its value
        ASSERT_EQ(cell->textLabel()->text(), "账号类型 ");
        const ui::Color title = cell->textLabel()->textColor(), value = form->zhlxLabel->textColor();
        // The form's own colours would fail on the dark sheet: its luminance is about 0.01, which
        // gives black titles a contrast near 1.2 and blue values one near 2.
        if (c.ownLook) {
            EXPECT_EQ(title, ui::Color::black());
            EXPECT_EQ(value, ui::Color::blue());
        } else {
            EXPECT_GE(contrast(title, sheet), 7) << "row titles";
            EXPECT_GE(contrast(value, sheet), 4.5) << "chosen values";
        }
        form->removeFromSuperview();
    }
}

TEST_F(LoginFormTest, Pictures) {
    // Text metrics and images are put in place before the form opens, so that its layout already
    // uses them.
    usePangoMetrics();
    screentest::installShippedImages();
    // The form on the pop-up's sheet, as a person sees it.
    hub->clientinfos->colorcfg.WT_SDMMBACKCOLOR = {25, 25, 25, 1};
    const ui::Color sheet = EGetData::GetUIColor(hub->clientinfos->colorcfg.WT_SDMMBACKCOLOR);
    window->setBackgroundColor(sheet);
    open();
    ASSERT_TRUE(ui::test::type(*form->userText, "88000001"));
    ui::test::type(*form->passwordText, "602815");
    // The form gets the sheet's colour as well as the window, because the snapshot is taken of the
    // form alone.
    form->setBackgroundColor(sheet);
    loop.runUntilIdle();
    ui::test::snapshot(*form, "trade-login-form");
    form->removeFromSuperview();

    // The second picture shows the longer form, with a branch row, two secure modes and the
    // notice.
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>(
        std::vector{logintest::branch("9", "香港营业部", login_rules::kHongKongHost)});
    config->secure = std::make_shared<std::vector<std::shared_ptr<SecureMode>>>(
        std::vector{logintest::secure(0, "验证码"), logintest::secure(3, "动态口令")});
    open();
    form->setBackgroundColor(sheet);
    loop.runUntilIdle();
    ui::test::snapshot(*form, "trade-login-form-hk");
}

}  // namespace
