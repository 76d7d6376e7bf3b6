// The account-opening form through its controls: the agreement on every opening, the fill from
// the contact record, the company and shareholder rules, the checks, the mobile-number gate, the
// request's fields item by item, and the account list refreshed after an accepted request.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/GdInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Trade/Funds/RIvoduFundKHView.h"
#include "Classes/Trade/Funds/RIvoduFundKHViewVESK.h"
#include "tests/Classes/Trade/Funds/FundFormKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::PickerRecorder;

class FundAccountOpeningTest : public fundkit::FundFormFixture {
protected:
    void SetUp() override {
        FundFormFixture::SetUp();   // the broker's company groups: 98 is group 0, 99 group 1
        auto& ci = *hub->clientinfos;
        ci.m_zjzh = "10086";
        ASSERT_TRUE(hub->getJjgsInfo(tradekit::fundCompanies({{"99", "华夏基金", ""}, {"97", "易方达基金", ""}}).get()));
    }
    // The contact record: name, address, phone, mail, opening flag, ID, mobile, home, work, fax,
    // education, income, vocation, statement, sex, postal, account, 146, ID type, 429, 408 and 1223.
    static std::shared_ptr<ParseRecv> record(const std::string& mobile, const std::string& unverified) {
        return TradeLinkDouble::table(
            {122, 950, 128, 129, 450, 454, 455, 456, 463, 457, 458, 459, 465, 467, 952, 953, 417, 146, 452, 429, 408, 1223},
            {{"张三", "上海路1号", "021-1", "z@s.cn", "1", "3101", mobile, "", "", "", "1", "20万", "9", "1", "1", "0", "", "",
              "2", "0", "0", unverified}});
    }
    std::shared_ptr<RIvoduFundKHViewVESK> open() {
        auto form = wire(RIvoduFundKHViewVESK::make(cg::Rect(0, 0, 750, 700), 100, 250, 1, false, hub));
        show(form);
        form->onviewDidAppear(false);
        return form;
    }
    // Accepts the agreement and answers the contact-record query.
    void accept(RIvoduFundKHViewVESK& form, std::shared_ptr<ParseRecv> contact) {
        form.donekhxyBtnClick(0);
        loop.runUntilIdle();
        ASSERT_EQ(trades->requestsOf(28).size(), 1u);
        EXPECT_EQ(trades->requestsOf(28)[0].field("F113"), "0");
        trades->answerNext(std::move(contact));
        loop.runUntilIdle();
    }
};

TEST_F(FundAccountOpeningTest, TheRecordFillsTheRowsAndTheRequestCarriesThemItemByItem) {
    auto form = open();
    EXPECT_TRUE(popups->called("popkhxywindow:0")) << "the agreement on every opening";
    accept(*form, record("13800000000", "0"));
    EXPECT_FALSE(form->m_bbusy);
    EXPECT_EQ(form->khhlable->text(), "10086");
    EXPECT_EQ(form->nameLable->text(), "张三");
    EXPECT_EQ(form->sexLable->text(), "女") << "sex code 1 indexes the list";
    EXPECT_EQ(form->eduLable->text(), "02-本科");
    EXPECT_EQ(form->vocationLable->text(), "") << "a vocation code outside its list";
    EXPECT_EQ(form->dzdbzLable->text(), "按月寄送");
    EXPECT_EQ(form->khTypeLabel->text(), "已经其他渠道开户");
    EXPECT_FALSE(form->jjzhText->isHidden());
    EXPECT_EQ(form->postalCodeText->text(), "") << "a postal code \"0\" is none";
    EXPECT_EQ(form->jjgsLable->text(), "99 华夏基金");
    EXPECT_EQ(form->gddmLable->text(), "请选择股东代码(可不填)");

    EXPECT_FALSE(ui::test::type(*form->addressText, "x&F426=1", true)) << "the request's separators are refused";
    press(*form->doneButton);
    EXPECT_EQ(answerAlert(), "请选择职业");
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 9});
    EXPECT_EQ(pickers->asks.back().title, "职业选择");
    PickerRecorder::choose(*form, 1);
    PickerRecorder::ok(*form, RIvoduFundKHViewVESK::PickVocation);
    EXPECT_EQ(form->vocationLable->text(), "02-公务员");
    // The first opening flag hides the existing account.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 7});
    PickerRecorder::choose(*form, 0);
    PickerRecorder::ok(*form, RIvoduFundKHViewVESK::PickOpeningFlag);
    EXPECT_TRUE(form->jjzhText->isHidden());
    // The shareholder of group 1 (Shanghai) for company 99.
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 4});
    ASSERT_EQ(pickers->asks.back().title, "股东代码选择");
    PickerRecorder::choose(*form, 1);
    PickerRecorder::ok(*form, RIvoduFundKHViewVESK::PickShareholder);
    EXPECT_NE(form->gddmLable->text().find("A123456789"), std::string::npos) << form->gddmLable->text();

    press(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(53).size(), 1u);
    const auto r = trades->requestsOf(53)[0];
    EXPECT_EQ(r.field("FuncID"), "2118");
    EXPECT_EQ(r.field("F426"), "99");
    // Name and address travel in GB18030, everything else in UTF-8.
    EXPECT_EQ(r.field("F122"), "\xD5\xC5\xC8\xFD");
    EXPECT_EQ(r.field("F950"), "\xC9\xCF\xBA\xA3\xC2\xB7" "1\xBA\xC5");
    EXPECT_EQ(r.field("F455"), "13800000000");
    EXPECT_EQ(r.field("F417"), "") << "the hidden existing account";
    EXPECT_NE(r.text.find("F125=1&F123=A123456789&"), std::string::npos) << r.text;
    EXPECT_EQ(r.field("F952"), "1");
    EXPECT_EQ(r.field("F452"), "2");
    EXPECT_EQ(r.field("F458"), "2");
    EXPECT_EQ(r.field("F465"), "2");
    EXPECT_EQ(r.field("F467"), "2");
    EXPECT_EQ(r.field("F450"), "0");
    EXPECT_EQ(r.field("F466"), "");
    // A second press while the request is out sends nothing.
    press(*form->doneButton);
    EXPECT_EQ(trades->requestsOf(53).size(), 1u);

    hub->clientinfos->m_nQsbs = 73;
    trades->answerNext(TradeLinkDouble::table({146}, {{"KH01"}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "基金开户开户请求已提交!委托编号为:KH01");
    ASSERT_EQ(trades->requestsOf(20).size(), 1u) << "the account list is refreshed";
    trades->answerNext(tradekit::fundAccounts({{"99", "华夏基金", "F99"}}));
    loop.runUntilIdle();
    ASSERT_TRUE(hub->clientinfos->jjinfos->jjzhdict);
    EXPECT_EQ(hub->clientinfos->jjinfos->jjzhdict->at("99")->jjzh.value_or(""), "F99");
}

TEST_F(FundAccountOpeningTest, AnUnverifiedMobileNumberPassesTheCheckFirst) {
    hub->clientinfos->tradeccf->m_bkhsjhmyzflag = true;
    auto form = open();
    accept(*form, record("13800000000", "1"));
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 9});
    PickerRecorder::choose(*form, 0);
    PickerRecorder::ok(*form, RIvoduFundKHViewVESK::PickVocation);
    press(*form->doneButton);
    EXPECT_TRUE(popups->called("popYzmwindow:17"));
    EXPECT_TRUE(trades->requestsOf(53).empty());
    EXPECT_EQ(hub->inputSave->mobilephone.value_or(""), "13800000000");
    form->cancelkhxyBtnClick(17);
    EXPECT_EQ(answerAlert(), "请先验证手机号码");
    form->donekhxyBtnClick(17);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(53).size(), 1u) << "verified: the request goes without asking again";
    trades->answerNext(tradekit::refused("-83", "已有账户"));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "错误种类:-1 错误代码:-83 错误信息:已有账户");
    press(*form->doneButton);
    EXPECT_EQ(popups->count("popYzmwindow:17"), 1u);
    EXPECT_EQ(trades->requestsOf(53).size(), 2u);
    // An opening whose answer was lost may stand: the box says where to look before opening again,
    // the fund accounts (当日委托 never lists an opening).
    host->clear();
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "错误种类:T 错误代码:-100 错误信息:接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,"
                             "请先查看基金账号,确认后再决定是否重新发送.");
    EXPECT_TRUE(host->called("showrmbzc"));
    // Accepted, but its number could not be read: taken, and where it shows.
    press(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(53).size(), 3u);
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerAlert(), "委托已提交,但未能读出委托编号,请在基金账号中查看.");
}

TEST_F(FundAccountOpeningTest, AFailedRecordKeepsThePreviousOneAndDecliningCloses) {
    auto form = open();
    accept(*form, record("13800000000", "0"));
    form->donekhxyBtnClick(0);
    loop.runUntilIdle();
    trades->answerNext(tradekit::refused("-1", "查询失败"));
    loop.runUntilIdle();
    ASSERT_FALSE(hub->lxfsArray.empty());
    EXPECT_EQ(form->nameLable->text(), "张三");
    EXPECT_FALSE(form->m_bbusy);
    form->cancelkhxyBtnClick(0);
    EXPECT_TRUE(host->called("showCell:53"));
    std::printf("PNG %s\n", ui::test::snapshot(*form, "fund_account_opening_form").c_str());
}

// The buttons below the two tables stand on the form's own backdrop, not on the screen behind it.
TEST_F(FundAccountOpeningTest, TheButtonsStandOnTheFormsBackdrop) {
    auto form = open();
    accept(*form, record("13800000000", "0"));
    const ui::View* back = form->viewWithTag(TradeForm::kBackdropTag);
    ASSERT_TRUE(back);
    for (const ui::View* button : {form->doneButton.get(), form->cancelButton.get()}) {
        const cg::Rect b = button->frame();
        const cg::Rect w = back->frame();
        EXPECT_TRUE(b.minX() >= w.minX() && b.maxX() <= w.maxX() && b.minY() >= w.minY() && b.maxY() <= w.maxY())
            << button->frame().maxY() << " below " << back->frame().maxY();
    }
    std::printf("PNG %s\n", ui::test::snapshot(*form, "fund_account_opening_buttons").c_str());
}

TEST_F(FundAccountOpeningTest, TheOlderFormRefillsEveryRowAndSendsWithoutAShareholder) {
    auto form = wire(RIvoduFundKHView::make(cg::Rect(0, 0, 750, 700), 100, 250, 1, false, hub));
    show(form);
    form->onviewDidAppear(false);
    EXPECT_TRUE(popups->called("popkhxywindow:0"));
    accept(*form, record("13800000000", "0"));
    EXPECT_EQ(form->sexLable->text(), "女");
    EXPECT_EQ(form->zjTypeLable->text(), "军官证");
    EXPECT_EQ(form->fhLabel->text(), "红利转股");
    // A change the person made is filled over at the next drawing; the dividend row starts again.
    form->userPhoneText->setText("000");
    ui::test::selectRow(*form->myTableView, ui::IndexPath{0, 9});
    EXPECT_EQ(pickers->asks.back().title, "分红方式选择");
    PickerRecorder::choose(*form, 1);
    PickerRecorder::ok(*form, RIvoduFundKHView::PickDividend);
    EXPECT_EQ(form->fhLabel->text(), "现金分红");
    form->onviewWillAppear(false);
    EXPECT_EQ(form->userPhoneText->text(), "021-1");
    EXPECT_EQ(form->fhLabel->text(), "红利转股");
    // A held record is not fetched again.
    form->donekhxyBtnClick(0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(28).size(), 1u);

    press(*form->doneButton);
    EXPECT_EQ(answerAlert(), "请选择职业");
    ui::test::selectRow(*form->myTableView2, ui::IndexPath{0, 10});
    PickerRecorder::ok(*form, RIvoduFundKHViewVESK::PickVocation);
    EXPECT_EQ(form->vocationLable->text(), "01-工程师") << "OK without a turn takes the first entry";
    press(*form->doneButton);
    ASSERT_EQ(trades->requestsOf(53).size(), 1u);
    const auto r = trades->requestsOf(53)[0];
    EXPECT_NE(r.text.find("F125=-1&F123=&"), std::string::npos) << r.text;
    EXPECT_EQ(r.field("F466"), "");
    EXPECT_EQ(r.field("F468"), "");
    EXPECT_EQ(r.field("F952"), "1");
}

}  // namespace
