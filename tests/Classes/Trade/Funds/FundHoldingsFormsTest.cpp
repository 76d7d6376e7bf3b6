// The dividend-mode, redemption and conversion forms through their controls: the holding list
// behind their code pickers, their checks in order, the confirmation texts and warnings, one
// order at a time on every path, and the answers by broker.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Funds/RIvoduFundDivView.h"
#include "Classes/Trade/Funds/RIvoduFundSHView.h"
#include "Classes/Trade/Funds/RIvoduFundZHView.h"
#include "tests/Classes/Trade/Funds/FundFormKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

// The box expected when an order was taken but field 146, which carries its contract number, came
// back empty. Redemption and conversion share it. A dividend setting has a text of its own,
// because its result shows in the holdings and not among the day's orders.
const std::string kUnread = "委托已提交,但未能读出合同号,请在当日委托中查看.";

// What the tests share: a session that knows the fund lists and one account, at company 01. The
// answers to a form's opening queries are not part of it. Each test scripts them before it opens
// the form, since the holdings are asked for during opening.
class FundHoldingsFormsTest : public fundkit::FundFormFixture {
protected:
    void SetUp() override {
        FundFormFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ASSERT_TRUE(hub->getJjdmInfo(tradekit::fundCodes().get()));
        ASSERT_TRUE(hub->getJjZhInfo(tradekit::fundAccounts({{"01", "华夏基金", "F0001"}}).get()));
        // The forms put the account into an order only while this flag says that the accounts were
        // queried; the loaded account row alone is not enough.
        ci.jjinfos->bqueryjjzhflag = true;
    }
    // The fund holdings: 000001 (known), 888888 (not in the lists), each with field 410 and 475.
    static std::shared_ptr<ParseRecv> holdings() {
        // Field 402 is the code, 410 the shares held and 475 the present dividend setting. The two
        // rows differ in every field, so a form that reads the wrong row shows a wrong value:
        // 100.00 and "0" for the first, 50.00 and "1" for the second.
        return TradeLinkDouble::table({402, 410, 475}, {{"000001", "100.00", "0"}, {"888888", "50.00", "1"}});
    }
};

TEST_F(FundHoldingsFormsTest, TheDividendModeOfAHeldFund) {
    trades->script(17, holdings());
    auto form = open(RIvoduFundDivView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    EXPECT_EQ(form->title(), "基金分红设置");
    // OK without a turn takes the first held code, whatever row it opened at.
    form->selmorejj();
    EXPECT_EQ(pickers->asks.back().title, "基金代码选择");
    // In these tests a code picker is confirmed with 0 and the mode picker further down with 1.
    PickerRecorder::ok(*form, 0);
    EXPECT_EQ(form->jjdmText->text(), "000001");
    EXPECT_EQ(form->jjnameLable->text(), "华夏成长");
    EXPECT_EQ(form->currentSet->text(), "0");
    // A held code the lists do not know: no name, but its current setting.
    form->selmorejj();
    PickerRecorder::choose(*form, 1);
    PickerRecorder::ok(*form, 0);
    EXPECT_EQ(form->jjnameLable->text(), "");
    EXPECT_EQ(form->currentSet->text(), "1");
    // The index counts rows of the holdings, so it is set even for a code that the fund lists do
    // not know.
    EXPECT_EQ(form->selectIndex, 1);
    // The mode picker: a turn to "现金分红", OK.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 4});
    EXPECT_EQ(pickers->asks.back().title, "分红设置");
    PickerRecorder::choose(*form, 1);
    PickerRecorder::ok(*form, 1);
    EXPECT_EQ(form->divStyleLable->text(), "现金分红");
    // Back to the known fund, which has a name and an account to show. The mode chosen just before
    // must survive the change of code, as the confirmation text below proves.
    form->selmorejj();
    PickerRecorder::ok(*form, 0);

    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(alertText(),
              "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金分红设置\r基金代码: 000001\r基金名称: "
              "华夏成长\r分红方式: 现金分红\r基金账户: F0001\r\r\r\r\r\r\r");
    // Answering the confirmation is what sends the order. Its answer is still outstanding after
    // this line, which is the state the return key is tried in.
    answerAlert();
    // The return key while the order is out sends nothing more.
    ui::test::pressReturn(*form->jjdmText);
    loop.runUntilIdle();
    // If the return key did raise a second confirmation, this would agree to it and a second order
    // would go out. The count of one therefore shows that the form itself holds back while an
    // order is pending.
    answerAlert();
    ASSERT_EQ(trades->requestsOf(26).size(), 1u);
    // F408 is "1" for the mode picked at row 1. F426 and F417 are the company code and the account
    // number from the fixture's account row, matched through the chosen fund.
    EXPECT_EQ(trades->requestsOf(26)[0].field("F408"), "1");
    EXPECT_EQ(trades->requestsOf(26)[0].field("F426"), "01");
    EXPECT_EQ(trades->requestsOf(26)[0].field("F417"), "F0001");
    // An accepted order makes the form ask for its holdings again, so the refused answer has to be
    // in place before the order's own answer is delivered.
    trades->script(17, TradeLinkDouble::failed("-1", "查询失败"));
    // The contract number is empty, yet the plain success text is expected: under this broker the
    // dividend box quotes no number, so there is nothing to miss.
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "开放式基金分红设置已提交!");
    EXPECT_EQ(form->divStyleLable->text(), "红利转投") << "an accepted order resets the mode";
    EXPECT_TRUE(form->holdings.empty()) << "a refused holdings answer empties the list";
}

// A dividend setting whose answer came spoiled reached the broker: the box sends the person to
// the holdings, where a dividend mode shows, before setting it again; the funds line asks again.
TEST_F(FundHoldingsFormsTest, ADividendSettingWhoseAnswerCameSpoiledSaysWhereToLook) {
    trades->script(17, holdings());
    auto form = open(RIvoduFundDivView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    form->selmorejj();
    PickerRecorder::ok(*form, 0);
    pressTagged(*form, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(26).size(), 1u);
    // Forgets the calls recorded while the form opened, so the showrmbzc found below can only come
    // from the spoiled answer.
    host->clear();
    trades->answerNext(ParseRecv::localError("S", "-104", ParseRecv::kUnreadable));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "错误种类:S 错误代码:-104 错误信息:应答包处理失败\r\r该请求可能已送达证券系统并被受理,请先查看基金份额,"
                             "确认后再决定是否重新发送.");
    EXPECT_TRUE(host->called("showrmbzc"));
    // Still the one order: the form leaves sending again to the person.
    EXPECT_EQ(trades->requestsOf(26).size(), 1u);
}

TEST_F(FundHoldingsFormsTest, WithoutQueriedAccountsTheOrderCarriesNone) {
    // The account row stays loaded from SetUp, so the blank fields below can only come from the
    // flag.
    hub->clientinfos->jjinfos->bqueryjjzhflag = false;
    trades->script(17, holdings());
    auto form = open(RIvoduFundDivView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    form->selmorejj();
    PickerRecorder::ok(*form, 0);
    pressTagged(*form, FundForm::kDoneTag);
    // The return straight after the label proves that nothing stands between them; a search for
    // the label alone would also match a filled account.
    EXPECT_NE(alertText().find("基金账户: \r"), std::string::npos);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(26).size(), 1u);
    EXPECT_EQ(trades->requestsOf(26)[0].field("F426"), "");
    EXPECT_EQ(trades->requestsOf(26)[0].field("F417"), "");
}

TEST_F(FundHoldingsFormsTest, ARedemptionWarnsAboveTheHoldingAndStillSends) {
    // Opening a redemption asks two things, the available funds (kind 50, field 301) and then the
    // holdings (kind 17), so both need a scripted answer.
    trades->script(50, TradeLinkDouble::table({301}, {{"800.00"}}));
    trades->script(17, holdings());
    auto form = open(RIvoduFundSHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    EXPECT_EQ(form->title(), "基金赎回");
    EXPECT_EQ(form->maxMoneyLable->text(), "800.00");
    EXPECT_EQ(form->holdings.size(), 2u) << "the funds answer, then the holdings";
    ui::test::tap(*form->jjdmText);
    ui::test::type(*form->jjdmText, "000001");
    // The form completes the code half a second after the sixth character. One second is past
    // that, so the holding is shown and the focus has moved to the shares.
    loop.advance(1);
    EXPECT_EQ(form->maxNumberlable->text(), "100.00");
    EXPECT_TRUE(form->shValueText->isFirstResponder());
    // A value can be above zero and still count as no shares: 0.0005 is turned down with the same
    // words as 0.
    for (const char* tiny : {"0", "0.0005"}) {
        ui::test::clear(*form->shValueText);
        ui::test::type(*form->shValueText, tiny, true);
        pressTagged(*form, FundForm::kDoneTag);
        EXPECT_EQ(answerAlert(), "请输入赎回份额") << tiny;
    }
    ui::test::clear(*form->shValueText);
    // 150 against 100.00 held. A redemption only adds a warning to its confirmation and can still
    // be sent, while a conversion above the holding is refused outright.
    ui::test::type(*form->shValueText, "150");
    pressTagged(*form, FundForm::kDoneTag);
    // The text is compared whole, returns included, so a change to the padding at its end fails
    // here too.
    EXPECT_EQ(alertText(),
              "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金赎回\r基金代码: 000001\r基金名称: "
              "华夏成长\r赎回份数: 150\r基金账户: F0001\r\r赎回份额大于已有份额,交易可能不会成功!\r\r\r\r");
    answerAlert();
    ASSERT_EQ(trades->requestsOf(25).size(), 1u);
    const auto order = trades->requestsOf(25)[0];
    EXPECT_EQ(order.field("F400"), "2");
    EXPECT_EQ(order.field("F404"), "150");
    EXPECT_EQ(order.field("F468"), "0");
    // Only the length is checked, because the date itself changes with the day the test runs.
    EXPECT_EQ(order.field("F409").size(), 8u) << "today as yyyyMMdd";
    trades->answerNext(TradeLinkDouble::table({146}, {{"SH01"}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "此次基金赎回委托发送成功,委托编号:SH01");
    EXPECT_TRUE(host->called("showrmbzc"));
}

TEST_F(FundHoldingsFormsTest, RedemptionTextsByBroker) {
    struct Case {
        int16_t broker;
        std::shared_ptr<ParseRecv> answer;
        std::string shown;
    };
    // Broker 16 has its own sentence around the number, 18 a fixed text without it, and 32 the
    // general text with a notice added. Broker 40 gets a refusal with its reason. The last two
    // rows return an empty number under both wordings that quote one. The numbers differ from row
    // to row, so an answer left from an earlier case would show.
    const Case cases[] = {
        {16, TradeLinkDouble::table({146}, {{"H1"}}), "您的申请已提交,合同号是H1"},
        {18, TradeLinkDouble::table({146}, {{"H2"}}), "本次委托已受理,请两个工作日后（QD基金三个工作日）查询基金公司确认情况!"},
        {32, TradeLinkDouble::table({146}, {{"H3"}}), std::string("此次基金赎回委托发送成功,委托编号:H3") + fundtable::kBroker32Notice},
        {40, tradekit::refused("-5", "不可赎回"), "基金赎回请求处理失败,原因是:\r不可赎回"},
        // A success garbled near its end: no bare "委托编号:" or "合同号是".
        {16, TradeLinkDouble::table({146}, {{""}}), kUnread},
        {1, TradeLinkDouble::table({146}, {{""}}), kUnread},
    };
    for (const Case& c : cases) {
        // Set before the form is made, so that everything from opening to the final box runs under
        // this broker.
        hub->clientinfos->m_nQsbs = c.broker;
        // The funds and holdings of the opening and of the refresh after an accepted order.
        for (int i = 0; i < 2; ++i) {
            // Both rounds are alike, so if a case uses only one of them, the next form still opens
            // on the same funds and holdings.
            trades->script(50, TradeLinkDouble::table({301}, {{"800.00"}}));
            trades->script(17, holdings());
        }
        auto form = open(RIvoduFundSHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
        form->selmorejj();
        PickerRecorder::ok(*form, 0);
        ui::test::type(*form->shValueText, "10");
        pressTagged(*form, FundForm::kDoneTag);
        answerAlert();
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(answerAlert(), c.shown) << c.broker;
    }
}

// The first check that fails decides the box: the code to leave, the code to enter, missing
// shares, equal codes, zero shares, then shares above the holding. Each case passes the checks
// before the one it is meant for.
TEST_F(FundHoldingsFormsTest, ConversionChecksRunInOrder) {
    trades->script(17, holdings());
    auto form = open(RIvoduFundZHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    struct Case {
        const char* out;
        const char* in;
        const char* shares;
        const char* refused;
    };
    // The limit belongs to the chosen code. 100.01 is just above the 100.00 held of 000001, and 60
    // is refused for 888888, of which only 50.00 are held, although it would pass for 000001.
    const Case cases[] = {
        {"00000", "110022", "1", "请输入转出代码"},
        {"000001", "11002", "1", "请输入转入代码"},
        {"000001", "110022", "", "请输入转换份额"},
        {"000001", "000001", "0", "转出,转入代码相同!请重新输入!"},   // before the shares' value
        {"000001", "110022", "0", "可转份额为零,不能转出!"},
        {"000001", "110022", "100.01", "转换份额大于最大可转,不能转出!"},
        {"888888", "110022", "60", "转换份额大于最大可转,不能转出!"},
    };
    for (const Case& c : cases) {
        form->cleanscreen();
        ui::test::type(*form->outCodeText, c.out, true);
        // Leaving the field completes the code at once, without waiting for the timer. The limit
        // is therefore known before the shares are checked.
        form->clearFocus();
        ui::test::type(*form->inCodeText, c.in, true);
        form->clearFocus();
        // An empty string means that the field is left untouched, which is how the missing shares
        // are tested.
        if (*c.shares) ui::test::type(*form->zhValueText, c.shares, true);
        pressTagged(*form, FundForm::kDoneTag);
        EXPECT_EQ(answerAlert(), c.refused) << c.out << " " << c.in << " " << c.shares;
        EXPECT_FALSE(form->m_briskflag);
    }
    // Requests add up over the loop, so one look after it covers all the cases.
    EXPECT_TRUE(trades->requestsOf(52).empty());

    form->cleanscreen();
    ui::test::type(*form->outCodeText, "000001", true);
    form->clearFocus();
    EXPECT_EQ(form->maxNumberLable->text(), "100.00");
    ui::test::type(*form->inCodeText, "110022", true);
    ui::test::type(*form->zhValueText, "40", true);
    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(alertText(),
              "确认以下数据前,请仔细核对基金账号与基金代码是否匹配!\r\r操作类别: 基金转换\r转换基金: 000001\r目标基金: "
              "110022\r转换份额: 40\r基金账户: F0001\r\r\r\r\r\r\r");
    answerAlert();
    ASSERT_EQ(trades->requestsOf(52).size(), 1u);
    const auto order = trades->requestsOf(52)[0];
    EXPECT_EQ(order.field("F402"), "000001");
    EXPECT_EQ(order.field("F407"), "110022");
    // F1223 tells the two sendings apart: "1" on the first, "0" on the one repeated after the
    // person agreed to the risk.
    EXPECT_EQ(order.field("F1223"), "1");
    // An answer marked "{T}" opens the shell's risk window of type 24; agreeing sends again.
    trades->answerNext(TradeLinkDouble::table({149, 1223}, {{"{T}风险", "1"}}));
    loop.runUntilIdle();
    EXPECT_TRUE(popups->called("popFxtswindow:24"));
    // Stands for agreeing in the risk window and passes the type it was opened with. The order
    // then goes out again without a second confirmation.
    form->donekhxyBtnClick(24);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(52).size(), 2u);
    EXPECT_EQ(trades->requestsOf(52)[1].field("F1223"), "0");
    trades->answerNext(TradeLinkDouble::table({146}, {{"ZH01"}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "开放式基金转换已提交,合同号是ZH01");
}

// A conversion, and a dividend setting under broker 16, accepted without a readable number: the
// box says the request was taken and where to look, not a label with nothing behind it.
TEST_F(FundHoldingsFormsTest, AcceptedWithoutItsNumberSaysWhereToLook) {
    trades->script(17, holdings());
    auto zh = open(RIvoduFundZHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    ui::test::type(*zh->outCodeText, "000001", true);
    zh->clearFocus();
    ui::test::type(*zh->inCodeText, "110022", true);
    ui::test::type(*zh->zhValueText, "40", true);
    pressTagged(*zh, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(52).size(), 1u);
    trades->script(17, holdings());   // the holdings asked again after the accepted order
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), kUnread);
    zh->removeFromSuperview();

    // Changed only now: the conversion above ran under the default broker, whereas a dividend box
    // needs the number under broker 16.
    hub->clientinfos->m_nQsbs = 16;
    trades->script(17, holdings());
    auto div = open(RIvoduFundDivView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    div->selmorejj();
    PickerRecorder::ok(*div, 0);
    pressTagged(*div, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(26).size(), 1u);
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "委托已提交,但未能读出合同号,请在基金份额中查看.") << "a dividend mode shows in the holdings";
}

// A redemption or conversion whose answer was lost may have taken the shares: the holdings are
// asked again and the code already chosen shows the shares now held; the typed order stays and
// nothing is sent again.
TEST_F(FundHoldingsFormsTest, SharesAfterALostAnswerAreTheSharesNowHeld) {
    // What is left once the lost order went through: 100.00 held less the 40 ordered. Both halves
    // of the test use it.
    const auto heldNow = TradeLinkDouble::table({402, 410, 475}, {{"000001", "60.00", "0"}});
    trades->script(50, TradeLinkDouble::table({301}, {{"800.00"}}));
    trades->script(17, holdings());
    auto sh = open(RIvoduFundSHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    sh->selmorejj();
    PickerRecorder::ok(*sh, 0);
    // Fixes the starting value, so that the 60.00 seen later is known to be a refresh.
    ASSERT_EQ(sh->maxNumberlable->text(), "100.00");
    ui::test::type(*sh->shValueText, "40");
    pressTagged(*sh, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(25).size(), 1u);
    // The form asks again as soon as it handles the lost answer, so the new funds and holdings
    // must be scripted before that answer is delivered.
    trades->script(50, TradeLinkDouble::table({301}, {{"800.00"}}));
    trades->script(17, heldNow);
    // Here no answer came in time; the conversion below gets one that cannot be read. In both
    // cases the order may have been carried out, so the form treats them alike.
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_NE(answerAlert().find("该请求可能已送达证券系统"), std::string::npos);
    EXPECT_EQ(sh->maxNumberlable->text(), "60.00");
    EXPECT_EQ(sh->shValueText->text(), "40");
    EXPECT_EQ(trades->requestsOf(25).size(), 1u);
    sh->removeFromSuperview();

    trades->script(17, holdings());
    auto zh = open(RIvoduFundZHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    ui::test::type(*zh->outCodeText, "000001", true);
    zh->clearFocus();
    ASSERT_EQ(zh->maxNumberLable->text(), "100.00");
    ui::test::type(*zh->inCodeText, "110022", true);
    ui::test::type(*zh->zhValueText, "40", true);
    pressTagged(*zh, FundForm::kDoneTag);
    answerAlert();
    ASSERT_EQ(trades->requestsOf(52).size(), 1u);
    trades->script(17, heldNow);
    trades->answerNext(ParseRecv::localError("S", "-104", ParseRecv::kUnreadable));
    loop.runUntilIdle();
    answerAlert();
    EXPECT_EQ(zh->maxNumberLable->text(), "60.00");
    EXPECT_EQ(zh->zhValueText->text(), "40");
    // A code edited since is no longer the chosen one: the next holdings answer leaves it blank.
    ui::test::clear(*zh->outCodeText);
    // The same six digits as before, but they have not been completed into a choice. The blank
    // expected below shows that the form goes by its choice and not by the text in the field.
    ui::test::type(*zh->outCodeText, "000001");
    trades->script(17, holdings());
    zh->reloadData1();
    loop.runUntilIdle();
    EXPECT_EQ(zh->maxNumberLable->text(), "");
}

TEST_F(FundHoldingsFormsTest, EndingACashProductAsksItsRegistrarAndSaysWhatWasRefused) {
    ASSERT_TRUE(hub->getLcdmInfo(tradekit::fundCodes(tradekit::sampleProducts(), true).get()));
    // Cash products are held under a query of their own, kind 148, with the code in field 391 and
    // the shares in 201, not in 402 and 410.
    trades->script(148, TradeLinkDouble::table({391, 201}, {{"LC0001", "300.00"}}));
    auto form = RIvoduFundSHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub);
    // Both settings come before the form is opened, because opening already sends the queries and
    // the mode decides which ones.
    form->applySetting("ResetJjgs", 1, -1);
    form->applySetting("setBcpjyflag", 1, -1);
    open(form);
    EXPECT_EQ(form->title(), "现金增值计划解约");
    EXPECT_TRUE(trades->requestsOf(50).empty()) << "the cash mode asks only for its holdings";
    form->selmorejj();
    // The holdings row has only a code and shares; the name beside it comes from the product list
    // loaded above.
    EXPECT_EQ(shownRows(*form), std::vector<std::string>{"LC0001 稳健理财一号"});
    PickerRecorder::ok(*form, 0);
    EXPECT_EQ(form->maxNumberlable->text(), "300.00");
    // Picking the product sends this request by itself. 146 is a kind of request here, not the
    // field that carries a contract number. F426, the company code in other orders, goes out
    // empty.
    ASSERT_EQ(trades->requestsOf(146).size(), 1u);
    EXPECT_EQ(trades->requestsOf(146)[0].field("F426"), "");
    trades->answerNext(tradekit::refused("-7", "登记公司未知"));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "登记公司未知");
    // The refusal leaves the price blank but does not block the form: the termination below is
    // still confirmed and sent.
    EXPECT_EQ(form->jjpriceLable->text(), "");
    // No shares to give: the cash mode confirms at once and sends kind 149.
    pressTagged(*form, FundForm::kDoneTag);
    EXPECT_EQ(alertText(), "操作类别: 现金产品注销\r产品代码: LC0001\r产品名称: 稳健理财一号" + std::string(16, '\r'));
    answerAlert();
    ASSERT_EQ(trades->requestsOf(149).size(), 1u);
    EXPECT_EQ(trades->requestsOf(149)[0].field("FuncID"), "2224");
    trades->answerNext(tradekit::refused("-8", "未到期"));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "现金产品注销操作已提交,系统返回原因是:\r未到期") << "the termination's own word";
}

// Each form with a holding picked: every text fits its place, nothing leaves the form and no two
// controls of a row overlap.
TEST_F(FundHoldingsFormsTest, HoldingsFormsDrawn) {
    // Whether a text fits depends on real glyph widths, which the simple test metrics do not give.
    usePangoMetrics();
    trades->script(17, holdings());
    auto div = open(RIvoduFundDivView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    div->selmorejj();
    PickerRecorder::ok(*div, 0);
    // An empty label would fit any place, so the name must be there before the drawing check means
    // something.
    EXPECT_FALSE(div->jjnameLable->text().empty());
    // Comparing with an empty list makes a failure print the faults themselves.
    EXPECT_EQ(tradekit::drawingFaults(*div), std::vector<std::string>{});
    // Prints what the snapshot call returns, so that the picture can be looked at by eye; nothing
    // is compared with it.
    std::printf("PNG %s\n", ui::test::snapshot(*div, "fund_dividend_form").c_str());
    trades->script(50, TradeLinkDouble::table({301}, {{"800.00"}}));
    trades->script(17, holdings());
    auto sh = open(RIvoduFundSHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    sh->selmorejj();
    PickerRecorder::ok(*sh, 0);
    EXPECT_FALSE(sh->jjnameLable->text().empty());
    EXPECT_EQ(tradekit::drawingFaults(*sh), std::vector<std::string>{});
    std::printf("PNG %s\n", ui::test::snapshot(*sh, "fund_redemption_form").c_str());
    trades->script(17, holdings());
    auto zh = open(RIvoduFundZHView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
    EXPECT_EQ(tradekit::drawingFaults(*zh), std::vector<std::string>{});
    std::printf("PNG %s\n", ui::test::snapshot(*zh, "fund_conversion_form").c_str());
}

}  // namespace
