// A person moves money with the Hong Kong account against the sandbox broker: logs in, opens the
// full-width trade screen, opens 银证转账, activates the securities side of the bank link, waits
// for the bank, and transfers Hong Kong dollars out to the bank; and applies for the new issue
// the broker offers. The broker's books follow. Each form is drawn.
#include <gtest/gtest.h>

#include "HkJourney.h"
#include "Classes/Quote/Info/popTextViewController.h"
#include "Classes/Trade/HongKong/EBankTransferViewHK.h"
#include "Classes/Trade/HongKong/RIvoduHkIpo.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/peers/trade/WatchListCloud.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeHkCashDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"

namespace {

using peers::TradeHkCashDesk;
using peers::TradeHkDesk;

class HkMoneySandboxTest : public mainscreentest::HkJourney {};

TEST_F(HkMoneySandboxTest, ActivateTheBankLinkAndTransferOut) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    const int64_t cash = ledger().cashThousandths;

    tapMenu("银证转账");
    auto& form = *screen().hkBankView;
    ASSERT_TRUE(ui::test::isVisible(form));
    // The link is active at the bank only: the form offers the securities side's activation.
    const std::string offer = waitForAlert();
    ASSERT_EQ(offer.rfind("银证功能证券端激活\r请确认以下信息:\r银行名称: 汇丰银行\r", 0), 0u) << offer;
    snap("hk-bank-activation");
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "您已完成证券端确认，请等待15秒后使用银证转账功能。谢谢！");
    ui::test::answer(0);

    // Too early: the form says so and sends nothing.
    ASSERT_TRUE(ui::test::type(*form.moneyNumText, "1000"));
    press(form, EBankTransferViewHK::kDoneTag);
    EXPECT_EQ(alertShown(), "您已发送激活请求，请稍候再做银证操作");
    ui::test::answer(0);

    // After 15 seconds the links reload active; opening the form again shows the balances.
    loop.advance(EBankTransferViewHK::kActivationDelay);
    loop.runUntilIdle();
    ASSERT_TRUE(loop.waitFor([&] { return form.state() == 3; }, 30));
    tapMenu("银证转账");
    ASSERT_TRUE(loop.waitFor([&] { return !form.kzjeLabel->text().empty(); }, 30)) << alertShown();
    loop.runUntilIdle();
    EXPECT_EQ(form.hkjyLabel->text(), peers::Money(cash));
    EXPECT_EQ(form.moneyTypeLabel->text(), "港币");

    // Money out asks the funds password (its row is shown); a wrong one is the broker's refusal.
    ASSERT_TRUE(ui::test::type(*form.moneyNumText, "1000"));
    press(form, EBankTransferViewHK::kDoneTag);
    EXPECT_EQ(alertShown(), "请输入资金密码");
    ui::test::answer(0);
    ui::test::type(*form.secPasswordText, "111111");
    press(form, EBankTransferViewHK::kDoneTag);
    ASSERT_EQ(alertShown().rfind("请确认以下信息:\r\r操作类别: 证券转银行(转出)\r银        行: 汇丰银行\r转出金额: 1000港元", 0), 0u)
        << alertShown();
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), std::string("转账请求已提交,证券系统返回的原因:\r") + TradeHkCashDesk::kWrongPassword);
    ui::test::answer(0);
    EXPECT_EQ(ledger().cashThousandths, cash);

    ui::test::clear(*form.secPasswordText);
    ui::test::type(*form.secPasswordText, "123456");
    ui::test::clear(*form.moneyNumText);
    ui::test::type(*form.moneyNumText, "1000");
    snap("hk-bank-transfer");
    press(form, EBankTransferViewHK::kDoneTag);
    snap("hk-bank-transfer-confirmation");
    ui::test::answer(0);
    const std::string done = waitForAlert();
    EXPECT_EQ(done.rfind("转账请求已提交,请在转账查询中查看转账结果!流水号:HK", 0), 0u) << done;
    ui::test::answer(0);
    EXPECT_EQ(ledger().cashThousandths, cash - 1'000'000);
    EXPECT_EQ(form.moneyNumText->text(), "");
}

// A date range the Hong Kong IPO list may not ask is refused, and the date bar and its pickers
// stay on the range the rows answer, not on the refused date; a range it may ask is then asked.
TEST_F(HkMoneySandboxTest, ARefusedDateRangeLeavesTheBarOnTheRowsRange) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    tapMenu("IPO认购");
    tapMenu("IPO申请");
    auto& list = *screen().userInfoView;
    ASSERT_TRUE(loop.waitFor([&] { return list.rowCount() > 0 && !list.m_bbusy; }, 30)) << alertShown();
    loop.runUntilIdle();
    const auto shown = [](ns::Date d) { return ns::DateFormatter("yyyy-MM-dd").string(d); };
    // The range of the last list request, as the bar writes it.
    const auto asked = [&] {
        const auto requests = broker.trade(0).Requests();
        for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
            const std::string start = peers::RequestField(r->text, "F126"), end = peers::RequestField(r->text, "F127");
            if (start.size() == 8 && end.size() == 8)
                return start.substr(0, 4) + "-" + start.substr(4, 2) + "-" + start.substr(6) + " " + end.substr(0, 4) + "-" +
                       end.substr(4, 2) + "-" + end.substr(6);
        }
        return std::string("none");
    };
    auto& picker = *main->actionController;
    // The person opens the start or end picker, turns it to `date` and presses its 确定.
    const auto pick = [&](bool start, ns::Date date) {
        ui::test::tap(start ? *list.startDate : *list.endDate);
        loop.runUntilIdle();
        ASSERT_FALSE(picker.datepick->isHidden());
        ui::test::pickDate(*picker.datepick, date);
        ui::test::tap(*picker.confirmButton);
        loop.runUntilIdle();
    };
    const ns::Date today = ns::Date::now();
    constexpr double kDay = 86400;
    struct Case {
        bool start;
        double daysBack;
        const char* refusal;
        const char* picture;
    };
    for (const Case c : {Case{true, 80, "允许查询间隔最大时间为60天", "hk-ipo-dates-refused-over-60-days"},
                         Case{false, 10, "时间设置错误", "hk-ipo-dates-refused-end-before-start"}}) {
        SCOPED_TRACE(c.refusal);
        const std::string rows = asked();
        ASSERT_EQ(rows, shown(today - 7 * kDay) + " " + shown(today));
        pick(c.start, today - c.daysBack * kDay);
        if (HasFatalFailure()) return;
        EXPECT_EQ(waitForAlert(), c.refusal);
        ui::test::answer(0);
        loop.runUntilIdle();
        snap(c.picture);
        EXPECT_EQ(asked(), rows) << "nothing asked";
        EXPECT_EQ(list.startDate->currentTitle() + " " + list.endDate->currentTitle(), rows);
        // The picker opens again on the date the bar shows.
        for (bool start : {true, false}) {
            ui::test::tap(start ? *list.startDate : *list.endDate);
            loop.runUntilIdle();
            EXPECT_EQ(shown(picker.datepick->date()), (start ? list.startDate : list.endDate)->currentTitle());
            ui::test::tap(*picker.cancelButton);
            loop.runUntilIdle();
        }
    }
    // A start the list may ask is asked, and the bar shows it.
    pick(true, today - 30 * kDay);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(loop.waitFor([&] { return asked() == shown(today - 30 * kDay) + " " + shown(today) && !list.m_bbusy; }, 30))
        << asked() << alertShown();
    loop.runUntilIdle();
    EXPECT_EQ(list.startDate->currentTitle(), shown(today - 30 * kDay));
    snap("hk-ipo-dates-30-days");
}

TEST_F(HkMoneySandboxTest, ApplyForTheNewIssue) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    const int64_t held = ledger().heldThousandths;

    // The offers: one, 沙盒科技; a tap on its row and on 申请 opens the form.
    tapMenu("IPO认购");
    tapMenu("IPO申请");
    auto& list = *screen().userInfoView;
    ASSERT_TRUE(loop.waitFor([&] { return list.rowCount() > 0; }, 30)) << alertShown();
    loop.runUntilIdle();
    ASSERT_EQ(list.rowCount(), 1);
    listtest::touchRow(list, 0, 1);
    loop.runUntilIdle();
    ui::test::tap(*ui::test::findOne(list, ui::test::Query::byTag(RIvoduUserInfoView::kApplyTag)));
    loop.runUntilIdle();
    auto& form = *screen().hkIpoView;
    ASSERT_TRUE(ui::test::isVisible(form));
    EXPECT_EQ(form.zqdmLable->text(), TradeHkCashDesk::kIpoCode);
    // The form stands where the list was: the list's bar of buttons gives way to the form's.
    EXPECT_FALSE(ui::test::isVisible(list));
    EXPECT_TRUE(ui::test::find(list, ui::test::Query::byTag(RIvoduUserInfoView::kApplyTag)).empty());

    // The risk disclosure first; accepting it asks the offer.
    auto disclosure = presented<popTextViewController>();
    ASSERT_TRUE(disclosure);
    snap("hk-ipo-disclosure");
    ui::test::tap(*ui::test::findOne(*disclosure->view(), ui::test::Query::byText("接受")));
    loop.runUntilIdle();
    ASSERT_TRUE(loop.waitFor([&] { return !form.zqmcLabel->text().empty(); }, 30)) << alertShown();
    loop.runUntilIdle();
    EXPECT_EQ(form.zqmcLabel->text(), TradeHkCashDesk::kIpoName);
    EXPECT_EQ(form.sqzsLabel->text(), "500");
    EXPECT_EQ(form.jezsLabel->text(), "10100.00");
    EXPECT_EQ(form.yjkxLabel->text(), "10200.00");
    snap("hk-ipo");

    press(form, RIvoduHkIpo::kSubmitTag);
    ASSERT_EQ(alertShown().rfind("    客户必须于", 0), 0u) << alertShown();
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(alertShown().rfind("操作类别: IPO申请\n证券代码: 08888 沙盒科技\n申购类型: 现金申购\n申购数量: 500\n", 0), 0u)
        << alertShown();
    snap("hk-ipo-confirmation");
    ui::test::answer(0);
    loop.runUntilIdle();
    // The account confirms Hong Kong orders with its trade password.
    giveTradePassword();
    if (HasFatalFailure()) return;
    EXPECT_EQ(waitForAlert(), "您的申请已提交");
    // Behind the box the form and the funds line show the money the application left.
    const std::string left = peers::Money(ledger().availableThousandths());
    EXPECT_TRUE(loop.waitFor([&] { return form.kyzjLabel->text() == left; }, 30)) << form.kyzjLabel->text() << " is not " << left;
    EXPECT_TRUE(loop.waitFor([&] { return screen().subzclabel->text().find(left) != std::string::npos; }, 30))
        << screen().subzclabel->text() << " has not " << left;
    EXPECT_EQ(alertShown(), "您的申请已提交");
    snap("hk-ipo-applied");
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::isVisible(form)) << "the answer's box closes the form";
    EXPECT_EQ(ledger().heldThousandths, held + 10'200'000) << "the amount and the fee are held";

    // The applications made: a cancel of this one gives the money back.
    tapMenu("IPO申请查询");
    ASSERT_TRUE(loop.waitFor([&] { return list.rowCount() > 0 && !list.m_bbusy; }, 30)) << alertShown();
    loop.runUntilIdle();
    listtest::touchRow(list, 0, 1);
    loop.runUntilIdle();
    ui::test::tap(*ui::test::findOne(list, ui::test::Query::byTag(RIvoduUserInfoView::kCancelTag)));
    loop.runUntilIdle();
    EXPECT_EQ(alertShown(), "您确定要取消此IPO申请吗?");
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "撤销IPO新股申购已提交!");
    ui::test::answer(0);
    EXPECT_EQ(ledger().heldThousandths, held);
    // The money given back shows on the funds line without a refresh.
    const std::string available = peers::Money(ledger().availableThousandths());
    EXPECT_TRUE(loop.waitFor([&] { return screen().subzclabel->text().find(available) != std::string::npos; }, 30))
        << screen().subzclabel->text() << " has not " << available;
}

}  // namespace
