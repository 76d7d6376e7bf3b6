// The multi-account transfer and collection forms on the customer's fund accounts: the defaults,
// the pickers, the amount in capitals on every keystroke, the checks in order, the confirmation in
// the broker's wording and the one request each sends.
#include <gtest/gtest.h>

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Secondary/dzhzjgj.h"
#include "Classes/Trade/Secondary/dzhzjzz.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

class MultiAccountFormsTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        accounts({{"10086", "0102", "6222000011112222", 0, 1}, {"100862", "0105", "6227000033334444", 0, 0},
                  {"100863", "0106", "6225000055556666", 1, 0}});
    }
    struct Account {
        const char *fund, *bank, *bankAccount;
        int currency, main;
    };
    void accounts(const std::vector<Account>& list) {
        auto info = std::make_shared<MultiYhxxInfo>();
        info->multiyhmxs = makeList<Yhxxmx>();
        for (const Account& a : list) {
            auto e = std::make_shared<Yhxxmx>();
            e->yh_zjzh = a.fund;
            e->yhdm = a.bank;
            e->yhmc = std::string("银行") + a.bank;
            if (*a.bankAccount) e->yhzh = a.bankAccount;
            e->nbz = a.currency;
            e->nzzhbz = a.main;
            info->multiyhmxs->push_back(e);
        }
        hub->clientinfos->multiyhxxs = info;
    }
    template <class Form>
    std::shared_ptr<Form> open(std::shared_ptr<Form> form) {
        auto v = wire(std::move(form));
        v->m_bButtonshowflag = true;
        window->addSubview(v);
        v->cleanscreen();
        v->onviewWillAppear(false);
        loop.runUntilIdle();
        return v;
    }
    std::shared_ptr<dzhzjzz> transfer() { return open(dzhzjzz::make(cg::Rect(0, 0, 374, 500), 100, 250, 1, false, hub)); }
    std::shared_ptr<dzhzjgj> collection() { return open(dzhzjgj::make(cg::Rect(0, 0, 374, 500), 100, 250, 1, false, hub)); }
    // Picks row `row` of the picker a tap on table row `tableRow` opens.
    void pick(RowForm& v, int tableRow, int row) {
        ui::test::selectRow(*v.myTableView, ui::IndexPath{0, tableRow});
        PickerRecorder::choose(v, row);
        PickerRecorder::ok(v, tableRow);   // the account rows' pickers are of their row's kind
    }
    std::string refusalFor(RowForm& v) {
        const std::string text = pressTagged(v, RowForm::kDoneTag);
        if (ui::test::topAlert()) ui::test::answer(0);
        return text;
    }
};

TEST_F(MultiAccountFormsTest, TheTransferDefaultsChecksConfirmsAndSendsOnce) {
    auto v = transfer();
    EXPECT_EQ(v->myTableView->numberOfRows(0), 5) << "out, in, amount, words, buttons";
    EXPECT_EQ(v->captionOf(2), "转账金额 ");
    EXPECT_EQ(v->m_pzcyhmx, v->m_pzryhmx) << "both default to the first account";

    ui::test::type(*v->zzjeText, "100");
    EXPECT_EQ(refusalFor(*v), "转入账号不要与转出账号相同!");
    pick(*v, 1, 1);
    EXPECT_EQ(pickers->asks.back().title, "转入账户选择");
    EXPECT_EQ(pickers->asks.back().width, 500);
    EXPECT_EQ(v->zrzhLabel->text(), v->describe(*hub->clientinfos->multiyhxxs->multiyhmxs->at(1)));
    pick(*v, 1, 5);   // beyond the renminbi accounts: nothing changes
    EXPECT_EQ(v->nselzryhindex, 1);

    pressTagged(*v, RowForm::kDoneTag);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message(), "您确定将0102的资金100元转移到0105吗?");
    ui::test::answer(0);
    loop.runUntilIdle();
    pressTagged(*v, RowForm::kDoneTag);   // a second tap while it is out
    auto sent = trades->requestsOf(dzhzjzz::kKind);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("FuncID=134&"), std::string::npos);
    EXPECT_NE(sent[0].text.find("F228=10086&F229=100862&F135=&F1107=100&F132=0&"), std::string::npos) << sent[0].text;

    auto ok = screentest::TradeLinkDouble::table({1106, 149}, {{"ZJ000001", ""}});
    ok->sessionID = session.sessionId;
    trades->answerNext(ok);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "转账请求已提交,委托编号为: ZJ000001");
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_EQ(v->zzjeText->text(), "");
    EXPECT_EQ(v->dxjeLabel->text(), "");
    EXPECT_EQ(v->nselzryhindex, 1) << "the accounts stay";
    ui::test::answer(0);

    // Accepted with neither its number nor a text (an answer garbled near its end): taken, and
    // where it shows, not "委托编号为: " with nothing behind it.
    ui::test::type(*v->zzjeText, "100");
    pressTagged(*v, RowForm::kDoneTag);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(dzhzjzz::kKind).size(), 2u);
    auto unread = screentest::TradeLinkDouble::table({1106, 149}, {{"", ""}});
    unread->sessionID = session.sessionId;
    trades->answerNext(unread);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "委托已提交,但未能读出委托编号,请在资金查询中查看.");
}

TEST_F(MultiAccountFormsTest, TheAmountIsWrittenInCapitalsOnEveryKeystroke) {
    auto v = transfer();
    struct Step {
        const char* typed;
        const char* field;
        const char* words;
    } steps[] = {
        {"1", "1", "壹元整"}, {"2", "12", "壹拾贰元整"}, {".", "12.", "壹拾贰元整"}, {"5", "12.5", "壹拾贰元伍角"},
        {"x", "12.5", "壹拾贰元伍角"},   // a letter is refused
        {"0", "12.50", "壹拾贰元伍角"}, {"1", "12.50", "壹拾贰元伍角"},   // a third decimal is refused
    };
    for (const Step& s : steps) {
        ui::test::type(*v->zzjeText, s.typed);
        EXPECT_EQ(v->zzjeText->text(), s.field) << s.typed;
        EXPECT_EQ(v->dxjeLabel->text(), s.words) << s.field;
    }
    while (!v->zzjeText->text().empty()) ui::test::deleteBackward(*v->zzjeText);
    EXPECT_EQ(v->dxjeLabel->text(), "");
    EXPECT_TRUE(trades->requestsOf(dzhzjzz::kKind).empty());
}

TEST_F(MultiAccountFormsTest, TransferChecksAndBrokerWordings) {
    auto v = transfer();
    pick(*v, 1, 1);
    for (const char* zero : {"0", "0.00"}) {
        v->zzjeText->setText(zero);
        EXPECT_EQ(refusalFor(*v), "请输入转账金额!") << zero;
    }
    v->zzjeText->setText("0.01");
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "您确定将0102的资金0.01元转移到0105吗?");
    ui::test::answer(1);
    loop.runUntilIdle();

    session.broker = 32;
    session.apply(*hub);
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "您确定将资金账号[0102]划转0.01元到资金账号[0105]吗?");
    ui::test::answer(1);

    // Broker 34 marks a transfer out of a main account, not out of an assistant one.
    session.broker = 34;
    session.apply(*hub);
    auto w = transfer();
    pick(*w, 1, 1);
    w->zzjeText->setText("5");
    pressTagged(*w, RowForm::kDoneTag);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(dzhzjzz::kKind).size(), 1u);
    EXPECT_NE(trades->requestsOf(dzhzjzz::kKind)[0].text.find("F113=2&"), std::string::npos);
    trades->answerNext(tradekit::refused("-63", "可转金额不足", true, session.sessionId));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "您的申请处理失败,原因是:\r可转金额不足");
    ui::test::answer(0);
    pick(*w, 0, 1);
    pick(*w, 1, 0);
    EXPECT_FALSE(w->m_bzzflag);

    // An account without its bank account cannot transfer; an empty list names no account.
    accounts({{"10086", "0102", "", 0, 1}, {"100862", "0105", "6227000033334444", 0, 0}});
    auto x = transfer();
    pick(*x, 1, 1);
    EXPECT_EQ(refusalFor(*x), "转出账号不能为空!");
    accounts({});
    EXPECT_EQ(refusalFor(*transfer()), "请选择转出账号!");
}

TEST_F(MultiAccountFormsTest, CollectionIntoTheFirstAccountOrAPickedMainOne) {
    auto v = collection();
    EXPECT_EQ(v->myTableView->numberOfRows(0), 4) << "account, buttons and the two explanation lines";
    EXPECT_EQ(v->gjzhLabel->text(), v->describe(*hub->clientinfos->multiyhxxs->multiyhmxs->at(0)));
    ui::test::selectRow(*v->myTableView, ui::IndexPath{0, 0});
    EXPECT_EQ(pickers->asks.back().title, "归集账户选择");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "multi_account_collection_form").c_str());
    // The note's two lines follow each other as lines of one text, though each has a row.
    ASSERT_TRUE(v->gjtipLabel->superview() && v->gjtipLabel2->superview());
    const cg::Rect first = v->gjtipLabel->convertRectToView(v->gjtipLabel->bounds(), v.get());
    const cg::Rect second = v->gjtipLabel2->convertRectToView(v->gjtipLabel2->bounds(), v.get());
    const double lineHeight = v->gjtipLabel->font().lineHeight();
    EXPECT_NEAR(second.midY() - first.midY(), lineHeight, 1);

    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "您确定将所有资金账号上的人民币转移到账号0102吗?");
    ui::test::answer(0);
    loop.runUntilIdle();
    auto sent = trades->requestsOf(dzhzjgj::kKind);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("FuncID=132&"), std::string::npos);
    EXPECT_NE(sent[0].text.find("F121=10086&F135=&F132=0&"), std::string::npos) << sent[0].text;
    auto ok = screentest::TradeLinkDouble::table({1106, 149}, {{"GJ000001", ""}});
    ok->sessionID = session.sessionId;
    trades->answerNext(ok);
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "转账请求已提交,委托编号为: GJ000001");
    EXPECT_TRUE(host->called("showrmbzc"));
    ui::test::answer(0);

    session.broker = 27;
    session.apply(*hub);
    pressTagged(*v, RowForm::kDoneTag);
    EXPECT_EQ(alertText(), "本次操作后,资金于下一工作日方可从本公司转出.您确定将所有辅资金账号上的资金转移到账号0102吗?");
    ui::test::answer(1);

    // No account to collect into: refused before any confirmation.
    accounts({});
    auto empty = collection();
    EXPECT_EQ(refusalFor(*empty), dzhzjgj::kNoAccount);
    EXPECT_EQ(trades->requestsOf(dzhzjgj::kKind).size(), 1u);
}

// Where the broker's settings show "可转金额 ", the out account's balance is asked (904) with its
// bank code and account and shown from field 1109, or the server's reason; it is asked again for
// another out account and on the next showing, and not for an account whose query needs the funds
// password.
TEST_F(MultiAccountFormsTest, TheTransferableAmountOfTheOutAccount) {
    hub->m_veskdyhzz->m_tradeccf->m_bzjzzhavekzje = true;
    auto& entries = *hub->clientinfos->multiyhxxs->multiyhmxs;
    entries[1]->nyemmflag = 1;
    trades->script(dzhzjzz::kBalanceKind, tradekit::withSession(TradeLinkDouble::table({1109}, {{"8888.00"}}), session.sessionId));
    auto v = transfer();
    EXPECT_EQ(v->captionOf(2), "可转金额 ");
    auto asked = trades->requestsOf(dzhzjzz::kBalanceKind);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].field("FuncID"), "904");
    EXPECT_EQ(asked[0].field("F1101"), "0102");
    EXPECT_EQ(asked[0].field("F1103"), "6222000011112222");
    EXPECT_EQ(asked[0].field("F132"), "0");
    EXPECT_EQ(v->kzjeLabel->text(), "8888.00");
    EXPECT_FALSE(v->m_bbusy);

    // An out account whose query needs the funds password is not asked, and shows no other's amount.
    pick(*v, 0, 1);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(dzhzjzz::kBalanceKind).size(), 1u);
    EXPECT_EQ(v->kzjeLabel->text(), "");

    // Back to the first: asked again; a refusal shows the server's reason.
    trades->script(dzhzjzz::kBalanceKind, tradekit::refused("-1", "银行未响应", true, session.sessionId));
    pick(*v, 0, 0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(dzhzjzz::kBalanceKind).size(), 2u);
    EXPECT_EQ(v->kzjeLabel->text(), "银行未响应");

    // The next showing asks again.
    trades->script(dzhzjzz::kBalanceKind, tradekit::withSession(TradeLinkDouble::table({1109}, {{"7000.00"}}), session.sessionId));
    v->removeFromSuperview();
    auto again = open(v);
    EXPECT_EQ(trades->requestsOf(dzhzjzz::kBalanceKind).size(), 3u);
    EXPECT_EQ(again->kzjeLabel->text(), "7000.00");

    // Without the setting the row and its query are not there.
    hub->m_veskdyhzz->m_tradeccf->m_bzjzzhavekzje = false;
    auto plain = transfer();
    EXPECT_EQ(plain->captionOf(2), "转账金额 ");
    EXPECT_EQ(trades->requestsOf(dzhzjzz::kBalanceKind).size(), 3u);
}

TEST_F(MultiAccountFormsTest, TheTransferFormDraws) {
    auto v = transfer();
    pick(*v, 1, 1);
    ui::test::type(*v->zzjeText, "1234.5");
    std::printf("PNG %s\n", ui::test::snapshot(*v, "multi_account_transfer_form").c_str());
    EXPECT_EQ(v->dxjeLabel->text(), "壹仟贰佰叁拾肆元伍角");
    // The two accounts are as large as the rows' captions and the other values, and fit their row.
    for (const auto& account : {v->zczhLabel, v->zrzhLabel}) {
        EXPECT_EQ(account->effectiveFont().pointSize(), v->bzLabel->font().pointSize()) << account->text();
        EXPECT_LE(account->sizeThatFits(cg::Size{1000, 40}).width, account->frame().width()) << account->text();
    }
}

}  // namespace
