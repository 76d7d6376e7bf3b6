// The Hong Kong bank transfer form through its controls: the links and their activation state,
// the activation and its 15 seconds, the transfer by broker, and what it refuses.
#include "Classes/Trade/HongKong/EBankTransferViewHK.h"

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using Row = EBankTransferViewHK::Row;

// A link: bank code, name and account, password rules (in, out), activation state, customer.
struct Link {
    std::string code, name, account;
    int in = 0, out = 0;
    std::string state = "3";
};

// Each link becomes one row whose cells must keep the order of the field numbers below: the
// password rules go to 1120 and 1121, the state to 147. The customer cells are the same in each
// row. An empty list gives an answer without rows, which the form reports as a missing customer.
std::shared_ptr<ParseRecv> links(const std::vector<Link>& rows) {
    std::vector<std::vector<std::string>> cells;
    for (const auto& l : rows)
        cells.push_back({l.code, l.name, l.account, std::to_string(l.in), std::to_string(l.out), "0", l.state, "陈大文",
                         "HK01", "0", "A1234567"});
    return TradeLinkDouble::table({1101, 1102, 1103, 1120, 1121, 1123, 147, 122, 1130, 452, 454}, cells);
}

const Link kHsbc{"HSBC", "汇丰银行", "400-123456-001"};
const Link kBoc{"BOCHK", "中银香港", "012-875-0-001234"};

// Drives one form through scripted answers: 99 loads the links, 100 the balances, 14 or 101
// carries the transfer and 102 the activation. Broker 5 is the starting point; tests that need
// another broker change the number on hub.
class EBankTransferViewHKTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        hub->clientinfos->m_nQsbs = 5;
    }
    // May be called again within a test: the form is built once, then cleaned and shown with the
    // new links. The answer to 99 is queued first because showing the form loads the links.
    std::shared_ptr<EBankTransferViewHK> open(const std::vector<Link>& rows) {
        trades->script(99, links(rows));
        if (!form) {
            form = wire(EBankTransferViewHK::make(cg::Rect(0, 0, 420, 500), 100, 230, false, hub));
            form->m_bButtonshowflag = true;
        }
        form->setTag(11);
        form->cleanscreen();
        // Direction 1 moves money out to the bank: the confirmation reads 转出, F1108 goes out as 1,
        // and the link's out rule decides the password rows.
        form->applySetting("setM_bselzzfx", 1, -1);
        show(form);
        return form;
    }
    std::shared_ptr<EBankTransferViewHK> form;
};

TEST_F(EBankTransferViewHKTest, AnActivatedLinkShowsItsBalancesAndTransfersOnce) {
    trades->script(100, TradeLinkDouble::table({300, 471}, {{"50000.00", "48000.00"}}));
    open({kHsbc, kBoc});
    ASSERT_EQ(trades->requestsOf(100).size(), 1u) << "state 3 asks the balances";
    EXPECT_EQ(form->rows(), (std::vector<Row>{Row::Currency, Row::AccountBalance, Row::Transferable, Row::Amount,
                                              Row::Bank, Row::BankAccount, Row::Buttons}));
    EXPECT_EQ(form->moneyTypeLabel->text(), "港币");
    EXPECT_EQ(form->hkjyLabel->text(), "50000.00");
    EXPECT_EQ(form->kzjeLabel->text(), "48000.00");
    EXPECT_EQ(form->bankNameLabel->text(), "汇丰银行");
    EXPECT_EQ(form->bankAccountLabel->text(), "400-123456-001");
    EXPECT_TRUE(form->moneyNumText->isFirstResponder());

    // Amounts are judged by value, so an empty field, 0 and 0.00 get the same message and none of
    // them reaches the confirmation.
    for (const char* zero : {"", "0", "0.00"}) {
        ui::test::clear(*form->moneyNumText);
        ui::test::type(*form->moneyNumText, zero);
        EXPECT_EQ(pressTagged(*form, EBankTransferViewHK::kDoneTag), "请输入转账金额") << zero;
        ui::test::answer(0);
    }
    ui::test::clear(*form->moneyNumText);
    ui::test::type(*form->moneyNumText, "1234.5");
    EXPECT_EQ(pressTagged(*form, EBankTransferViewHK::kDoneTag), "请确认以下信息:\r\r操作类别: 证券转银行(转出)\r银        行: 汇丰银行\r转出金额: 1234.5港元"
                       "\r\r\r\r\r\r\r\r\r\r\r\r");
    ui::test::snapshot(*form, "hk_bank_transfer");
    // A second confirmation, or the amount's return key while the first is out, sends nothing more.
    ui::test::answer(0);
    ui::test::pressReturn(*form->moneyNumText);
    loop.runUntilIdle();
    auto sent = trades->requestsOf(14);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("F1107"), "1234.500");
    EXPECT_EQ(sent[0].field("F1108"), "1");
    EXPECT_EQ(sent[0].field("F1101"), "HSBC");
    EXPECT_EQ(sent[0].field("F1103"), "400-123456-001");
    EXPECT_EQ(sent[0].field("F132"), "2");
    EXPECT_FALSE(form->IsCanQueryOther());

    // The form stays with its rows: the balances as they now stand and the same link.
    trades->script(100, TradeLinkDouble::table({300, 471}, {{"48765.50", "46765.50"}}));
    trades->answerNext(TradeLinkDouble::table({1106, 149}, {{"HK0001", "ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "转账请求已提交,请在转账查询中查看转账结果!流水号:HK0001");
    EXPECT_EQ(host->count("showrmbzc"), 1u);
    EXPECT_EQ(form->moneyNumText->text(), "");
    EXPECT_EQ(trades->requestsOf(100).size(), 2u);
    EXPECT_EQ(form->hkjyLabel->text(), "48765.50");
    EXPECT_EQ(form->kzjeLabel->text(), "46765.50");
    EXPECT_EQ(form->bankNameLabel->text(), "汇丰银行");
    EXPECT_EQ(form->bankAccountLabel->text(), "400-123456-001");
    EXPECT_TRUE(form->IsCanQueryOther());
}

TEST_F(EBankTransferViewHKTest, TheLinkPositionBrokerNamesThePickedLinkAndAsksTheBalancesAgain) {
    hub->clientinfos->m_nQsbs = 64;
    // Three balance queries will follow: one on loading, one for the picked link and one after the
    // transfer.
    for (int i = 0; i < 3; ++i) trades->script(100, TradeLinkDouble::table({300, 471}, {{"1.00", "1.00"}}));
    open({kHsbc, kBoc});
    ASSERT_TRUE(form->moneyNumText);
    // Row 4 is the bank row: it comes after the currency, the two balances and the amount.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 4});
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks[0].title, "银行选择");
    tradekit::PickerRecorder::choose(*form, 1);
    tradekit::PickerRecorder::ok(*form, 0);
    loop.runUntilIdle();
    EXPECT_EQ(form->bankNameLabel->text(), "中银香港");
    EXPECT_EQ(trades->requestsOf(100).size(), 2u) << "the picked link is active: its balances";

    ui::test::type(*form->moneyNumText, "100");
    pressTagged(*form, EBankTransferViewHK::kDoneTag);
    ui::test::answer(0);
    loop.runUntilIdle();
    // Broker 64 transfers with request 101 rather than 14, and the bank code goes out in F1128
    // instead of F1101. Both fields must name the picked link, not the first one.
    auto sent = trades->requestsOf(101);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("F1103"), "012-875-0-001234");
    EXPECT_EQ(sent[0].field("F1128"), "BOCHK");
    // An empty serial number in 1106 leaves no 流水号 to report, so the message of field 149 is shown
    // as it came.
    trades->answerNext(TradeLinkDouble::table({1106, 149}, {{"", "已受理"}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "已受理");
    EXPECT_EQ(trades->requestsOf(100).size(), 3u);
}

TEST_F(EBankTransferViewHKTest, ActivationHoldsTransfersBackUntilTheLinksReload) {
    Link fresh = kHsbc;
    // State 2 holds back the balances and brings up the activation question while the form loads,
    // so the first answer given below belongs to that question.
    fresh.state = "2";
    open({fresh});
    EXPECT_EQ(trades->requestsOf(100).size(), 0u);
    EXPECT_EQ(alertText(),
              "银证功能证券端激活\r请确认以下信息:\r银行名称: 汇丰银行\r银行账户: 400-123456-001\r账户名称: 陈大文\r"
              "账户状态: 仅银行端激活\r证件类别: 身份证\r证件号码: A1234567\r\r\r\r\r\r\r\r\r");
    ui::test::answer(0);   // "激活"
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(102).size(), 1u);
    EXPECT_EQ(trades->requestsOf(102)[0].field("F417"), "400-123456-001");
    EXPECT_EQ(trades->requestsOf(102)[0].field("F426"), "HSBC");
    trades->answerNext(TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    // The words depend on the state before the activation: from 2 the bank's side is done and
    // waiting 15 seconds is enough, while from 0 the customer is sent to online banking.
    EXPECT_EQ(alertText(), "您已完成证券端确认，请等待15秒后使用银证转账功能。谢谢！");
    ui::test::answer(0);
    EXPECT_TRUE(hub->activationFlag);

    // Within the 15 seconds both buttons, and the amount's return key, only say so.
    ui::test::type(*form->moneyNumText, "100");
    EXPECT_EQ(pressTagged(*form, EBankTransferViewHK::kDoneTag), "您已发送激活请求，请稍候再做银证操作");
    ui::test::answer(0);
    EXPECT_EQ(pressTagged(*form, EBankTransferViewHK::kActivateTag), "您已发送激活请求，请稍候再做银证操作");
    ui::test::answer(0);
    ui::test::pressReturn(*form->moneyNumText);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您已发送激活请求，请稍候再做银证操作");
    ui::test::answer(0);
    EXPECT_EQ(trades->requestsOf(14).size(), 0u);

    // Then the links reload without asking to activate again, and the flag is gone.
    Link active = kHsbc;
    trades->script(99, links({active}));
    loop.advance(EBankTransferViewHK::kActivationDelay);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(99).size(), 2u);
    EXPECT_FALSE(hub->activationFlag);
    EXPECT_EQ(form->state(), 3);
    EXPECT_EQ(trades->requestsOf(100).size(), 0u) << "a reload runs no status check";
}

TEST_F(EBankTransferViewHKTest, CancellingTheActivationDropsThePendingReload) {
    Link fresh = kHsbc;
    fresh.state = "0";
    open({fresh});
    ui::test::answer(0);
    loop.runUntilIdle();
    trades->answerNext(TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您已完成证券端确认，请通过网上银行进行下一步确认，以使用银证转账功能。谢谢！");
    ui::test::answer(0);
    ASSERT_TRUE(hub->activationFlag);
    form->cancelActivation();
    EXPECT_FALSE(hub->activationFlag);
    // One second past the delay, a surviving timer would have fired. The single request 99 is the
    // one from opening the form.
    loop.advance(EBankTransferViewHK::kActivationDelay + 1);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(99).size(), 1u);
}

TEST_F(EBankTransferViewHKTest, UnactivatedLinksAndMissingCustomersAreRefused) {
    struct Case {
        const char* state;
        const char* text;
    };
    for (const Case& c : {Case{"0", "当前账户需要先激活证转银才能使用银证转账功能！"},
                          Case{"2", "当前账户需要先激活证转银才能使用银证转账功能！"},
                          Case{"1", "您已完成证券端确认，请通过网上银行进行下一步确认，以使用银证转账功能。谢谢！"}}) {
        Link l = kHsbc;
        l.state = c.state;
        open({l});
        // The load's own word on the link (the activation offer is declined).
        for (auto a = ui::test::topAlert(); a && a->visible(); a = ui::test::topAlert())
            ui::test::answer(*a, a->numberOfButtons() - 1);
        ui::test::type(*form->moneyNumText, "100");
        // The return key goes through the same checks as the button.
        ui::test::pressReturn(*form->moneyNumText);
        loop.runUntilIdle();
        EXPECT_EQ(alertText(), c.text) << c.state;
        ui::test::answer(0);
    }
    EXPECT_EQ(trades->requestsOf(14).size(), 0u);
    EXPECT_EQ(trades->requestsOf(102).size(), 0u);

    // No customer row for the link, or a failed list: said, and the host closes the form.
    host->clear();
    hub->cleanGGHKXXInfo();
    open({});
    EXPECT_EQ(alertText(), "未查到对应的客户资料，无法使用银证功能");
    ui::test::answer(0);
    trades->script(99, tradekit::refused("-7", "系统忙"));
    form->onviewWillAppear(false);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "错误信息:-7,系统忙");
    ui::test::answer(0);
    // One for each failure: the empty list and the refused one both make the form call the host.
    // The count starts from the host->clear() above.
    EXPECT_EQ(host->count("showCell:6416"), 2u);
}

TEST_F(EBankTransferViewHKTest, PasswordRowsShowWhenTheLinkAsksForThem) {
    Link l = kHsbc;
    // Rule 3 on the outgoing side asks for both passwords. The incoming rule stays 0, which shows
    // that the direction picks the rule.
    l.out = 3;
    trades->script(100, TradeLinkDouble::table({300, 471}, {{"1.00", "1.00"}}));
    open({l});
    EXPECT_EQ(form->rows(), (std::vector<Row>{Row::Currency, Row::AccountBalance, Row::Transferable, Row::Amount,
                                              Row::Bank, Row::BankAccount, Row::BankPassword, Row::FundsPassword,
                                              Row::Buttons}));
    ui::test::type(*form->moneyNumText, "10");
    EXPECT_EQ(pressTagged(*form, EBankTransferViewHK::kDoneTag), "请输入银行密码");
    ui::test::answer(0);
    EXPECT_TRUE(form->bankPasswordText->isFirstResponder());
    ui::test::type(*form->bankPasswordText, "112233");
    EXPECT_EQ(pressTagged(*form, EBankTransferViewHK::kDoneTag), "请输入资金密码");
    ui::test::answer(0);
    ui::test::type(*form->secPasswordText, "445566");
    pressTagged(*form, EBankTransferViewHK::kDoneTag);
    ui::test::answer(0);
    loop.runUntilIdle();
    auto sent = trades->requestsOf(14);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].field("F1104"), "112233");
    EXPECT_EQ(sent[0].field("F135"), "445566");

    // A refusal by broker 40 says the transfer failed; the others keep "submitted".
    hub->clientinfos->m_nQsbs = 40;
    trades->answerNext(tradekit::refused("-1", "余额不足"));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "转账请求失败,证券系统返回的原因:\r余额不足");
}

}  // namespace
