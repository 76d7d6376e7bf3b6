// The bank transfer form through its controls: rows per operation and password rule, the checks
// and the confirmation, one transfer at a time, exact amounts, answers and the maximum
// transferable amount matched by bank code.
#include "Classes/Trade/Main/ETBankTrasferView.h"

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Font.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/support/ScreenFixture.h"

namespace {

using banktransfer::Row;

// Stands in for the panel around the form. Both calls go into one list, so a test sees their order
// as well as their number: "showrmbzc" asks for the funds line again, "showCell:13" is the way out
// by cancel.
struct TransferHost : tradeCellDelegate {
    std::vector<std::string> calls;
    void showCell(int32_t n) override { calls.push_back("showCell:" + std::to_string(n)); }
    void showrmbzc() override { calls.push_back("showrmbzc"); }
};

class ETBankTrasferViewTest : public screentest::ScreenFixture {
protected:
    // Describes an ordinary securities account with two banks. The bank list has to exist before
    // addBank, which appends to it. The first bank is the one a new form shows, and its rule 3
    // asks for both passwords; the second differs per operation, so choosing it changes the rows.
    void SetUp() override {
        ScreenFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ci.m_bqhflag = false;
        ci.m_bxyjyflag = false;
        ci.m_nQsbs = 5;
        ci.tradeccf = std::make_shared<Tradeccf>();
        ci.yhxxs = std::make_shared<YhxxInfo>();
        ci.yhxxs->yhmxs = std::make_shared<std::vector<std::shared_ptr<Yhxxmx>>>();
        addBank("0102", "工商银行", "6222000011112222", 0, 3, 3, 3);
        addBank("0105", "建设银行", "6227000033334444", 0, 0, 1, 2);
    }
    // The last three numbers are the password rules for money in, money out and the balance. The
    // tests show 0 asking for no password, 1 for the funds password and 3 for both. The code
    // matters beyond display: requests carry it and the maximum transferable amount is matched by
    // it.
    void addBank(const char* code, const char* name, const char* account, int bz, int in, int out, int balance) {
        auto b = std::make_shared<Yhxxmx>();
        b->yhdm = code;
        b->yhmc = name;
        b->yhzh = account;
        b->yh_zjzh = "10086";
        b->nbz = bz;
        b->nzrmmflag = in;
        b->nzcmmflag = out;
        b->nyemmflag = balance;
        hub->clientinfos->yhxxs->yhmxs->push_back(b);
    }
    // Opens the form for one operation, which the tag selects, so the tag is set before
    // cleanscreen and the appearing. The registration number comes before both, since requests
    // carry it as their window. This counts as the first appearing; a test that needs the question
    // for the maximum calls onviewWillAppear once more.
    std::shared_ptr<ETBankTrasferView> open(int32_t tag, bool selzzfx = true) {
        auto v = ETBankTrasferView::make(cg::Rect(0, 0, 420, 500), 100, 210, 1, false, hub, false);
        v->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(v);
        v->myDelegate = host;
        v->m_bButtonshowflag = true;
        v->m_bleftarrowflag = false;
        v->setTag(tag);
        v->m_bselzzfx = selzzfx;
        v->cleanscreen();
        v->onviewWillAppear(false);
        window->addSubview(v);
        loop.runUntilIdle();
        return v;
    }
    // The button must exist, as the result is dereferenced at once. The reference is into the
    // form's own views, so use it while the form is alive.
    ui::Button& button(ETBankTrasferView& v, int tag) {
        return *ui::test::findOneAs<ui::Button>(v, ui::test::Query::byTag(tag));
    }
    // Shared by the forms a test opens, so calls from an earlier form stay in the list until the
    // test clears it.
    std::shared_ptr<TransferHost> host = std::make_shared<TransferHost>();
};

// Compares the rows of three forms for the same bank, whose rule is 3 for each operation, so the
// differences come from the operation alone.
TEST_F(ETBankTrasferViewTest, RowsFollowTheOperationAndTheBankRule) {
    auto in = open(banktransfer::kIn);
    EXPECT_EQ(in->rows(), (std::vector<Row>{Row::Direction, Row::Bank, Row::BankPassword, Row::FundsPassword,
                                           Row::AmountIn, Row::Buttons}));
    EXPECT_EQ(in->bankNameLabel1->text(), hub->clientinfos->yhxxs->yhmxs->front()->GetYhDesc(false, false));
    // The balance form with rule 3: both passwords, the balance, the buttons; no question by itself
    // while the passwords are empty.
    auto balance = open(banktransfer::kBalance);
    EXPECT_EQ(balance->rows(), (std::vector<Row>{Row::Bank, Row::BankPassword, Row::FundsPassword, Row::Balance,
                                                 Row::Buttons}));
    // Transfer out with the broker's maximum-transferable switch on: the row, and the question
    // from the second appearing on (the first has no bank shown yet to ask for).
    auto out = open(banktransfer::kOut);
    // Direction, bank and bank password take places 0 to 2, so the funds password at 3 and the
    // maximum at 4 show that the extra row sits after the passwords.
    EXPECT_EQ(out->rows()[3], Row::FundsPassword);
    EXPECT_EQ(out->rows()[4], Row::MaxTransferable);
    EXPECT_EQ(trades->requestsOf(16).size(), 0u);
    EXPECT_EQ(trades->requestsOf(196).size(), 0u);
    out->onviewWillAppear(false);
    EXPECT_EQ(trades->requestsOf(196).size(), 1u);
}

// Takes one transfer through its whole life. The checks run in a fixed order, bank password, funds
// password, amount, and each press reports only the first one that fails, so the test fills the
// fields in that order.
TEST_F(ETBankTrasferViewTest, ATransferIsCheckedConfirmedSentOnceAndAnswered) {
    auto v = open(banktransfer::kIn);
    trades->requests();   // 196 of the appearing
    // Whatever the opening sent is counted here, so the later comparison speaks only of the
    // presses.
    const size_t before = trades->requests().size();

    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    ASSERT_TRUE(ui::test::topAlert());
    EXPECT_EQ(ui::test::topAlert()->message(), "请输入银行密码");
    EXPECT_TRUE(v->bankPasswordText->isFirstResponder());
    ui::test::answer(0);

    ui::test::type(*v->bankPasswordText, "123456");
    ui::test::type(*v->bankPasswordText, "7");   // a seventh digit is refused
    ui::test::type(*v->secPasswordText, "a");  // letters are refused
    EXPECT_EQ(v->bankPasswordLength(), 6u);
    EXPECT_EQ(v->fundsPasswordLength(), 0u);
    // The field does not contain the digits typed into it. Code that needs the password's length
    // has to ask bankPasswordLength, not the text on screen.
    EXPECT_EQ(v->bankPasswordText->text().find("123456"), std::string::npos);
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->message(), "请输入资金密码");
    ui::test::answer(0);
    ui::test::type(*v->secPasswordText, "654321");

    // An amount of nothing counts as not entered, however many zeros it has. The field is cleared
    // each round because typing adds to what is there.
    for (const char* zero : {"0", "0.00"}) {
        ui::test::clear(*v->moneyNumText);
        ui::test::type(*v->moneyNumText, zero);
        ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
        loop.runUntilIdle();
        EXPECT_EQ(ui::test::topAlert()->message(), "请输入转账金额") << zero;
        ui::test::answer(0);
    }
    ui::test::clear(*v->moneyNumText);
    ui::test::type(*v->moneyNumText, "123456789.123");   // a third decimal is refused at entry
    EXPECT_EQ(v->moneyNumText->text(), "123456789.12");

    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    auto confirm = ui::test::topAlert();
    // Two breaks after the heading, two between the three details and twelve at the end make 16,
    // hence 17 lines. The box must grow with them, which the height check below measures.
    EXPECT_EQ(confirm->message(), "请确认以下信息:\r\r操作类别: 银行转证券(转入)\r银        行: 工商银行\r转入金额: 123456789.12元"
                                  "\r\r\r\r\r\r\r\r\r\r\r\r");
    EXPECT_EQ(confirm->buttonTitle(0), "确认");
    // Each "\r" starts a line of its own: the box is tall enough for the message's 17 lines.
    EXPECT_GE(confirm->frame().size.height, 17 * cg::metrics().lineHeight(ui::Font::systemFont(14).cgFont()));
    ui::test::snapshot(*confirm, "bank_transfer_confirmation");
    EXPECT_EQ(trades->requests().size(), before) << "nothing leaves before the confirmation";
    ui::test::answer(0);
    loop.runUntilIdle();

    auto sent = trades->requestsOf(14);
    ASSERT_EQ(sent.size(), 1u);
    // The amount leaves with three decimals, so "123456789.12" becomes "123456789.120". A 32-bit
    // float would turn it into 123456792, which is why the value must stay text or an exact number
    // all the way.
    EXPECT_EQ(sent[0].field("F1107"), "123456789.120");   // every digit, no float on the way
    // The direction: "0" for money in; the test for money out expects "1".
    EXPECT_EQ(sent[0].field("F1108"), "0");
    EXPECT_EQ(sent[0].field("F1101"), "0102");
    EXPECT_EQ(sent[0].field("F1104"), "123456");
    EXPECT_EQ(sent[0].field("F135"), "654321");
    EXPECT_EQ(sent[0].window, v->windindex);
    EXPECT_FALSE(v->IsCanQueryOther());
    // The form is closed in two ways while the transfer is out: the button is disabled, and the
    // return key, which does not go through the button, must be stopped as well.
    EXPECT_FALSE(button(*v, ETBankTrasferView::kDoneTag).isEnabled());

    // While it is under way neither the button nor the amount's return key sends again.
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    ui::test::pressReturn(*v->moneyNumText);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(14).size(), 1u);

    // Column 1106 holds the serial, which the box repeats so that the person can find the transfer
    // again.
    trades->answerNext(screentest::TradeLinkDouble::table({1106, 149}, {{"LS0001", "ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->message(), "转账请求已提交,请在转账查询中查看转账结果!流水号:LS0001");
    EXPECT_EQ(host->calls, std::vector<std::string>{"showrmbzc"});
    EXPECT_TRUE(v->IsCanQueryOther());
    // An accepted transfer empties the entries, so a further press cannot repeat it. A refused one
    // keeps them.
    EXPECT_EQ(v->bankPasswordLength(), 0u);
    EXPECT_EQ(v->moneyNumText->text(), "");
}

// The button and the return key are pressed without running the loop in between, so the second
// press comes before the first box has been dealt with. One box and, after confirming, one request
// must be the result.
TEST_F(ETBankTrasferViewTest, ASecondPressUnderTheBoxOpensNoSecondBox) {
    auto v = open(banktransfer::kOut);
    ui::test::type(*v->bankPasswordText, "123456");
    ui::test::type(*v->secPasswordText, "654321");
    ui::test::type(*v->moneyNumText, "100");
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    ui::test::pressReturn(*v->moneyNumText);
    loop.runUntilIdle();
    auto alerts = ui::Application::shared().alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0]->message().find("证券转银行(转出)"), std::string::npos);
    ui::test::answer(*alerts[0], 0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(14).size(), 1u);
    EXPECT_EQ(trades->requestsOf(14)[0].field("F1108"), "1");
}

// One form is refused twice under different broker numbers, then the balance form asks and is
// left. Passwords of one digit are enough here: the form checks that something was entered, not
// how long it is.
TEST_F(ETBankTrasferViewTest, RefusalsAndTheBalance) {
    auto v = open(banktransfer::kIn);
    ui::test::type(*v->bankPasswordText, "1");
    ui::test::type(*v->secPasswordText, "2");
    ui::test::type(*v->moneyNumText, "5");
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();   // the confirmed transfer leaves once the box has closed
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "余额不足"));
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->message(), "转账请求已提交,证券系统返回的原因:\r余额不足");
    EXPECT_TRUE(v->IsCanQueryOther());
    ui::test::answer(0);

    // The number changes while the form stays open, and the same refusal is then worded as failed
    // instead of submitted. The wording follows the hub's present value, not one kept from when
    // the form was made.
    hub->clientinfos->m_nQsbs = 40;
    // The passwords are not typed again, since the refused attempt left them in place.
    ui::test::type(*v->moneyNumText, "5");
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();   // the confirmed transfer leaves once the box has closed
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "余额不足"));
    loop.runUntilIdle();
    EXPECT_EQ(ui::test::topAlert()->message(), "转账请求失败,证券系统返回的原因:\r余额不足");
    ui::test::answer(0);

    auto balance = open(banktransfer::kBalance);
    ui::test::type(*balance->bankPasswordText, "111111");
    ui::test::type(*balance->secPasswordText, "222222");
    ui::test::tap(button(*balance, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    // The balance question goes out on the first press, with no confirmation box in between, as it
    // moves no money.
    ASSERT_EQ(trades->requestsOf(16).size(), 1u);
    trades->answerNext(screentest::TradeLinkDouble::table({1109}, {{"8888.88"}}));
    loop.runUntilIdle();
    EXPECT_EQ(balance->yhyeLabel->text(), "8888.88");

    ui::test::tap(button(*balance, ETBankTrasferView::kCancelTag));
    EXPECT_EQ(host->calls.back(), "showCell:13");
}

// The answer lists several banks, and the form has to find its own by code. The cases are a match,
// no match, and an account that must not ask at all.
TEST_F(ETBankTrasferViewTest, MaximumTransferableIsMatchedByBankCode) {
    auto v = open(banktransfer::kOut);
    v->onviewWillAppear(false);
    ASSERT_EQ(trades->requestsOf(196).size(), 1u);
    EXPECT_EQ(trades->requestsOf(196)[0].field("F132"), "0");
    // The shown bank, "0102", stands second on purpose: taking the first row would give 10.00
    // instead of 2500.50.
    trades->answerNext(screentest::TradeLinkDouble::table({121, 302}, {{"0105", "10.00"}, {"0102", "2500.50"}}));
    loop.runUntilIdle();
    EXPECT_EQ(v->zdkzLabel->text(), "2500.50");
    v->onviewWillAppear(false);
    // No row for the bank means "0.00". The earlier 2500.50 must not stay, or an old amount would
    // pass for the present one.
    trades->answerNext(screentest::TradeLinkDouble::table({121, 302}, {{"0999", "10.00"}}));
    loop.runUntilIdle();
    EXPECT_EQ(v->zdkzLabel->text(), "0.00");

    // A margin account never shows the row and never asks.
    hub->clientinfos->m_bxyjyflag = true;
    // Opened after the flag is set. The total of 2 comes from the two questions above, so neither
    // appearing of this form added one.
    auto margin = open(banktransfer::kOut);
    margin->onviewWillAppear(false);
    EXPECT_EQ(trades->requestsOf(196).size(), 2u);
    for (Row r : margin->rows()) EXPECT_NE(r, Row::MaxTransferable);
}

TEST_F(ETBankTrasferViewTest, ARefusalOrATimeOutEndsTheTransferAndKeepsTheEntries) {
    // One way a transfer can fail to be accepted and what the form does next. An empty box text
    // means that no box may appear.
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        uint64_t session;   // the hub's after the answer
        const char* box;
        std::vector<std::string> host;   // a lost answer asks the funds line again
    };
    // Put back before each case, so the check tells a session taken from the answer, as with the
    // refusals, from one left alone, as with both time-outs.
    const uint64_t login = 0x5150;
    auto queued = tradekit::timedOut(0x7004);
    queued->bneversent = true;   // the link dropped it before writing it: it never left
    // The two time-outs differ in one flag. If the request was written, money may have moved, so
    // the box warns against sending again and the funds line is refreshed; if it never left,
    // neither is needed.
    const Case cases[] = {
        {"refusal", tradekit::refused("-1", "余额不足", true, 0x7001), 0x7001, "转账请求已提交,证券系统返回的原因:\r余额不足", {}},
        {"never written", queued, login, "接收应答超时或网络已断开", {}},
        {"refusal without tip", tradekit::refused("-1", "余额不足", false, 0x7002), 0x7002, "", {}},
        {"time-out", tradekit::timedOut(0x7003), login,
         "转账请求已提交,证券系统返回的原因:\r接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,请先查看转账查询,确认后再决定是否重新发送.",
         {"showrmbzc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub->inputSave->sessionID = login;
        auto v = open(banktransfer::kIn);
        ui::test::type(*v->bankPasswordText, "1");
        ui::test::type(*v->secPasswordText, "2");
        ui::test::type(*v->moneyNumText, "5");
        ui::test::pressReturn(*v->moneyNumText);   // the amount's return key submits as the button
        loop.runUntilIdle();
        ui::test::answer(0);
        loop.runUntilIdle();
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(hub->inputSave->sessionID, c.session);
        EXPECT_EQ(tradekit::answerShownAlert(), c.box);
        EXPECT_TRUE(v->IsCanQueryOther());
        EXPECT_TRUE(button(*v, ETBankTrasferView::kDoneTag).isEnabled());
        // The entries stay in all these cases, so the person can correct and send again without
        // retyping.
        EXPECT_EQ(v->bankPasswordLength(), 1u) << "a refused transfer leaves the form as it was";
        EXPECT_EQ(v->moneyNumText->text(), "5");
        EXPECT_EQ(host->calls, c.host);
        // The recorder outlives the form, so it is emptied here; otherwise the refresh of one case
        // would be counted in the next.
        host->calls.clear();
        v->removeFromSuperview();
    }
}

// A transfer accepted with neither its serial (1106) nor a text (149), an answer garbled near its
// end: the box says it was taken and where to look, not nothing at all.
TEST_F(ETBankTrasferViewTest, AnAcceptedTransferWithoutItsSerialSaysWhereToLook) {
    auto v = open(banktransfer::kIn);
    ui::test::type(*v->bankPasswordText, "1");
    ui::test::type(*v->secPasswordText, "2");
    ui::test::type(*v->moneyNumText, "5");
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(14).size(), 1u);
    trades->answerNext(screentest::TradeLinkDouble::table({1106, 149}, {{"", ""}}));
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托已提交,但未能读出流水号,请在转账查询中查看.");
}

// Two boxes overlap: an old complaint about the amount stays open while a complete transfer is
// confirmed behind it. Closing the old one late must not release the form, because only the
// transfer's own answer may do that.
TEST_F(ETBankTrasferViewTest, ABoxAnsweredWhileATransferIsOutDoesNotFreeTheForm) {
    auto v = open(banktransfer::kIn);
    ui::test::type(*v->bankPasswordText, "1");
    ui::test::type(*v->secPasswordText, "2");
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    loop.runUntilIdle();
    auto missing = ui::test::topAlert();
    ASSERT_EQ(missing->message(), "请输入转账金额");   // left open
    ui::test::type(*v->moneyNumText, "5");
    ui::test::pressReturn(*v->moneyNumText);
    loop.runUntilIdle();
    // The newest box is last in the list. It is answered by reference because the older one is
    // still in front.
    auto confirm = ui::Application::shared().alerts().back();   // queued behind the open box
    ASSERT_EQ(confirm->tag(), TradeForm::kConfirmTag);
    ui::test::answer(*confirm, 0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(14).size(), 1u);

    ui::test::answer(*missing, 0);
    EXPECT_FALSE(v->IsCanQueryOther()) << "only the transfer's answer ends it";
    ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
    ui::test::pressReturn(*v->moneyNumText);
    loop.runUntilIdle();
    // Both ways of submitting were tried after the old box closed, and neither may leave even a
    // waiting box behind.
    EXPECT_TRUE(ui::Application::shared().pendingAlerts().empty()) << "no second confirmation while it is out";
    EXPECT_EQ(trades->requestsOf(14).size(), 1u);
}

// Plays the two pickers the form asks its host for. The form only describes the list it wants
// through myActionDelegate; the recorder notes the request and then reports the choice and the OK
// back to the form.
TEST_F(ETBankTrasferViewTest, ListsChooseTheBankAndTheDirection) {
    auto pickers = std::make_shared<tradekit::PickerRecorder>();
    auto v = open(banktransfer::kIn);
    v->myActionDelegate = pickers;
    // Row 1 is the bank, as the direction takes row 0 on the form for money in.
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 1});
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks[0].title, "银行选择");
    EXPECT_EQ(pickers->asks[0].width, 500);
    EXPECT_EQ(pickers->asks[0].tag, ETBankTrasferView::PickBank);
    EXPECT_EQ(v->titleForRow(*std::make_shared<ui::PickerView>(), 1, 0),
              hub->clientinfos->yhxxs->yhmxs->at(1)->GetYhDesc(false, false));
    // The second bank asks no password for money in.
    tradekit::PickerRecorder::choose(*v, 1);
    tradekit::PickerRecorder::ok(*v, ETBankTrasferView::PickBank);
    EXPECT_EQ(v->bankNameLabel1->text(), hub->clientinfos->yhxxs->yhmxs->at(1)->GetYhDesc(false, false));
    // The second bank's rule for money in is 0, so both password rows disappear and the amount
    // moves up.
    EXPECT_EQ(v->rows(), (std::vector<Row>{Row::Direction, Row::Bank, Row::AmountIn, Row::Buttons}));

    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 0});
    ASSERT_EQ(pickers->asks.size(), 2u);
    EXPECT_EQ(pickers->asks[1].title, "转账方向选择");
    EXPECT_EQ(pickers->asks[1].width, 300);
    tradekit::PickerRecorder::choose(*v, 1);
    tradekit::PickerRecorder::ok(*v, ETBankTrasferView::PickDirection);
    // Choosing the direction turns the same form into the other operation by changing its tag; no
    // new form is opened.
    EXPECT_EQ(v->tag(), banktransfer::kOut);
    EXPECT_EQ(v->zzfxLabel->text(), "证券转银行(转出)");
    // The chosen bank survives the change of direction, and its rule for money out, 1, now brings
    // in the funds password without the bank password.
    EXPECT_EQ(v->rows(), (std::vector<Row>{Row::Direction, Row::Bank, Row::FundsPassword, Row::MaxTransferable,
                                          Row::AmountOut, Row::Buttons}));
}

// The return key has to follow the rows actually shown. If it went on to the hidden amount field,
// typing would vanish from sight and the balance would not be asked for.
TEST_F(ETBankTrasferViewTest, TheReturnKeyPassesOverHiddenRows) {
    // The balance form has no amount row: the funds password's return key asks for the balance.
    auto v = open(banktransfer::kBalance);
    ui::test::type(*v->bankPasswordText, "999");
    ui::test::clear(*v->bankPasswordText);   // the clear button empties the secret too
    EXPECT_EQ(v->bankPasswordLength(), 0u);
    EXPECT_EQ(v->bankPasswordText->text(), "");
    ui::test::type(*v->bankPasswordText, "111111");
    ui::test::pressReturn(*v->bankPasswordText);
    EXPECT_TRUE(v->secPasswordText->isFirstResponder());
    ui::test::type(*v->secPasswordText, "222222");
    ui::test::pressReturn(*v->secPasswordText);
    loop.runUntilIdle();
    EXPECT_FALSE(v->moneyNumText->isFirstResponder());
    ASSERT_EQ(trades->requestsOf(16).size(), 1u);
    // Proves that clearing really dropped the first entry: the request holds "111111" with no
    // trace of "999".
    EXPECT_EQ(trades->requestsOf(16)[0].field("F1104"), "111111");
}

// The bank row reads at the size of the form's other values, on the side panel's form and on the
// full-width screen's, narrowed only where the description would not fit.
TEST_F(ETBankTrasferViewTest, TheBankRowReadsAtTheSizeOfTheOtherValues) {
    usePangoMetrics();
    // Marks the first bank as the main account, which puts "(主)" before its name and makes the
    // description longer.
    hub->clientinfos->yhxxs->yhmxs->at(0)->nzzhbz = 1;
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full-width screen" : "side panel");
        // Built without open(), because width and the full-screen argument have to vary. The
        // registration and the order of tag, cleanscreen and appearing are the same as there.
        auto v = ETBankTrasferView::make(cg::Rect(0, 0, 374, 500), 100, 250, 1, false, hub, full);
        v->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(v);
        v->setTag(banktransfer::kIn);
        v->cleanscreen();
        v->onviewWillAppear(false);
        window->addSubview(v);
        loop.runUntilIdle();
        const ui::Label& bank = *v->bankNameLabel1;
        ASSERT_EQ(bank.text(), "(主)工商银行0102(人民币)");
        // Equal effective sizes mean that the label was not shrunk, and the next check makes sure
        // the text fits its frame at that size.
        EXPECT_EQ(bank.effectiveFont().pointSize(), v->zzfxLabel->effectiveFont().pointSize());
        EXPECT_LE(ui::sizeWithFont(bank.text(), bank.effectiveFont()).width, bank.frame().width());
        // A long description narrows, but not below legibility.
        v->bankNameLabel1->setText("(主)中国工商银行股份有限公司0102(人民币)");
        EXPECT_GE(bank.effectiveFont().pointSize(), 13);
        ui::test::snapshot(*v, full ? "bank_transfer_bank_row_full" : "bank_transfer_bank_row_side");
        v->removeFromSuperview();
    }
}

// Draws the three operations on one sheet to be looked at. m_bqhflag is raised only around the
// second form, which shows the futures wording. The maximum and the balance are set by hand, as no
// answer is given here.
TEST_F(ETBankTrasferViewTest, Pictures) {
    usePangoMetrics();
    screentest::SnapshotSheet sheet(1320);
    auto in = open(banktransfer::kIn);
    ui::test::type(*in->bankPasswordText, "123456");
    ui::test::type(*in->moneyNumText, "2000.50");
    sheet.add("银证转账 (转入)", in);
    hub->clientinfos->m_bqhflag = true;
    auto out = open(banktransfer::kOut);
    out->zdkzLabel->setText("2500.50");
    sheet.add("期货转银行 (转出)", out);
    hub->clientinfos->m_bqhflag = false;
    auto balance = open(banktransfer::kBalance, false);
    balance->yhyeLabel->setText("8888.88");
    sheet.add("银行余额", balance);
    sheet.write(*window, "bank_transfer_forms");
}

}  // namespace

namespace {

// A form may be closed while its question is still out. The answer then carries the number of a
// form that no longer exists and has to be dropped without a call to the host.
TEST_F(ETBankTrasferViewTest, AnAnswerAfterTheFormIsGoneReachesNobody) {
    std::weak_ptr<ETBankTrasferView> gone;
    {
        auto v = open(banktransfer::kBalance);
        ui::test::type(*v->bankPasswordText, "111111");
        ui::test::type(*v->secPasswordText, "222222");
        ui::test::tap(button(*v, ETBankTrasferView::kDoneTag));
        loop.runUntilIdle();
        ASSERT_EQ(trades->requestsOf(16).size(), 1u);
        // Taking the form off the window releases the window's hold on it, and the end of the
        // block releases the test's own. Any owner still left would show in the check below.
        v->removeFromSuperview();
        gone = v;
    }
    loop.runUntilIdle();
    EXPECT_TRUE(gone.expired()) << "the registry holds the form weakly";
    trades->answerNext(screentest::TradeLinkDouble::table({1109}, {{"1.00"}}));
    loop.runUntilIdle();
    EXPECT_EQ(host->calls, std::vector<std::string>{});
}

}  // namespace
