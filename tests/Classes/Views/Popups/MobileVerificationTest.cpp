// The mobile-number verification pop-up: the two roads (account service through the bridge for
// modes 35 and 45, trade requests 165/166 otherwise), the number rule, the countdown, and the
// store of a verified number.

#include <gtest/gtest.h>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/popSmsViewController.h"
#include "PopupTestSupport.h"
#include "formats/IXStdImplV2.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"

namespace {

using screentest::TradeLinkDouble;

// The core's side of the bridge: records the calls and answers them on the main loop.
class FakeBridge {
public:
    // The callback is stored with the call, so a test decides when, and whether, the answer
    // arrives.
    struct Call {
        std::string function, text;
        int sessionType = 0;
        SessionCallParamRef callback;
    };
    // Only records; the pop-up stays in its waiting state until a test calls answer() for this
    // entry.
    int64_t call(const std::string& function, const std::string& text, int sessionType, SessionCallParamRef cb) {
        calls.push_back({function, text, sessionType, std::move(cb)});
        return 1;
    }
    // Answers call `i` with the result dictionary of the bridge.
    void answer(size_t i, int errCode, const std::string& errInfo, const std::string& keyData) {
        auto result = ns::Dictionary::make({{"ERR_CODE", errCode}, {"ERR_INFO", errInfo}, {"KEY_DATA", keyData}});
        // Copied out of the list, because the answer runs later and the list may have been cleared
        // or have grown by then.
        SessionCallParamRef cb = calls.at(i).callback;
        // Delivered on a later turn of the loop and not inside this call, so a test must run the
        // loop before it looks at the result.
        ns::RunLoop::main().performAfter(0, ns::Action("answer", [cb, result](const ns::Value&) { cb->perform(result); }));
    }
    std::vector<Call> calls;
};

// An IX answer of the account service with its return number and text.
std::string ixAnswer(const std::string& function, int ret, const std::string& text) {
    // The record is written into this buffer, which therefore has to outlive the set; the string
    // returned at the end is a copy of the used length only.
    std::vector<char> buf(4096);
    CIXCommon set;
    set.CreateStructAs(function.c_str(), buf.data(), 0, static_cast<DWORD>(buf.size()), IXSTRUCTOPT_WRITE, 0x822);
    set.InitBuffer();
    // One column with one empty value is enough, as the tests look at the return number and text
    // set below.
    set.AddField("5");
    set.AddItemValue("");
    set.AddEOL();
    set.SetReturn(ret, text.c_str(), 0);
    return std::string(set.GetBuffer(), set.GetDataLen());
}

class MobileVerificationTest : public popuptest::PopupFixture {
protected:
    void SetUp() override {
        PopupFixture::SetUp();
        bridge = std::make_shared<FakeBridge>();
        // The hook is shared by all pop-ups of the class, so it is set before any is opened. The
        // function holds its own reference to the bridge and does not depend on the fixture's
        // member.
        popSmsViewController::bridgeCall() = [b = bridge](const std::string& name, const std::string& text, int type,
                                                          SessionCallParamRef cb) {
            return b->call(name, text, type, std::move(cb));
        };
    }
    void TearDown() override {
        // Taken out before the base tear-down, so that a later test cannot reach this test's
        // bridge through the shared hook.
        popSmsViewController::bridgeCall() = nullptr;
        PopupFixture::TearDown();
    }
    std::shared_ptr<popSmsViewController> open(int mode) {
        auto p = popSmsViewController::initWithflag(mode, hub);
        p->setMydelegate(host);
        present(p, cg::Size{370, 380});
        return p;
    }
    void tapTag(popSmsViewController& p, int tag) {
        ui::test::tap(*ui::test::findOne(*p.aView()->view(), ui::test::Query::byTag(tag)));
        loop.runUntilIdle();
    }
    // The IX record's field names and values, in order.
    static std::pair<std::string, std::string> lines(const std::string& text) {
        // Skips the first line and returns the second and third. With "H\r\nN\r\nV\r\n", a is 3, b
        // is 6 and c is 7, which gives "N" and "V". Without a closing break after the values, c is
        // npos and the rest of the text is taken.
        const size_t a = text.find("\r\n") + 2, b = text.find("\r\n", a) + 2, c = text.find("\r\n", b);
        return {text.substr(a, b - 2 - a), text.substr(b, c - b)};
    }

    std::shared_ptr<FakeBridge> bridge;
};

TEST_F(MobileVerificationTest, CodeRequestSendsTheRecordAndStartsTheCountdownAtOnce) {
    auto p = open(35);
    EXPECT_EQ(p->aView()->title(), "手机号码验证");
    EXPECT_EQ(p->smstext()->text(), "");
    ui::test::type(*p->smstext(), "13912345678");
    tapTag(*p, popSmsViewController::kCodeButtonTag);
    ASSERT_EQ(bridge->calls.size(), 1u);
    const auto& call = bridge->calls[0];
    EXPECT_EQ(call.function, "TrevamMM.MIXGenerateSMSPass");
    EXPECT_EQ(call.sessionType, 6);
    const auto [names, values] = lines(call.text);
    EXPECT_EQ(names, "1,KHLY|2,YYB|3,Mobile|4,LYXT|5,YWBZ|6,SMSType|7,SMSTpl|8,CodeSize|9,Remark|");
    // Names and values pair up by position, each closed by a bar; the seventh value is empty,
    // hence the two bars in a row.
    EXPECT_EQ(values, EGetData::getip() + "|999|13912345678|2|test|1||6|Zezo 9.3|");
    // No answer has been given yet, so the countdown and the disabled button come from the tap
    // itself.
    EXPECT_EQ(p->time1label()->text(), "时间还剩 60 秒");
    EXPECT_EQ(p->time1label()->alpha(), 1);
    EXPECT_FALSE(p->codeButton()->isEnabled());

    // A refused request is said, and the countdown runs on.
    bridge->answer(0, 0, "", ixAnswer("TrevamMM.MIXGenerateSMSPass", -3, "发送过于频繁"));
    loop.runUntilIdle();
    // The alert joins the text of the answer and its return number in brackets.
    EXPECT_EQ(takeAlert(), "发送过于频繁(-3)");
    EXPECT_TRUE(p->refreshtimer() && p->refreshtimer()->isValid());
}

TEST_F(MobileVerificationTest, CountdownRunsFrom60To1ThenTheButtonWorksAgain) {
    auto p = open(35);
    ui::test::type(*p->smstext(), "13912345678");
    tapTag(*p, popSmsViewController::kCodeButtonTag);
    // The tap already shows 60, so the first tick gives 59 and the 59th gives 1; the tick after
    // the loop is the 60th and ends the countdown instead of showing 0.
    for (int left = 59; left >= 1; --left) {
        loop.advance(1.0);
        ASSERT_EQ(p->time1label()->text(), "时间还剩 " + std::to_string(left) + " 秒");
        ASSERT_FALSE(p->codeButton()->isEnabled());
    }
    loop.advance(1.0);
    EXPECT_EQ(p->time1label()->alpha(), 0);
    EXPECT_TRUE(p->codeButton()->isEnabled());
    EXPECT_EQ(p->codeButton()->titleColorForState(ui::StateNormal), ui::Color::black());
}

TEST_F(MobileVerificationTest, NumberRule) {
    // The number already known to the hub: mode 45 asks for a different one and refuses it, while
    // mode 35 accepts it.
    hub->m_strphone = "13800000000";
    struct Case {
        int mode;
        const char* number;
        const char* alert;  // "" accepted
    };
    // "1391234567a" and "139 1234 56" are both 11 characters long, so they show that the rule
    // looks at the digits and not just at the length.
    const Case cases[] = {
        {35, "1391234567", "请输入11位手机号码"},    {35, "139123456789", "请输入11位手机号码"},
        {35, "1391234567a", "请输入11位手机号码"},   {35, "139 1234 56", "请输入11位手机号码"},
        {35, "", "请输入11位手机号码"},              {35, "13800000000", ""},
        {45, "13800000000", "请输入新的11位手机号码"}, {45, "13912345678", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " mode " + std::to_string(c.mode));
        bridge->calls.clear();
        auto p = open(c.mode);
        // Set directly, because typing would drop letters and surplus digits and the rule would
        // never see them.
        p->smstext()->setText(c.number);
        tapTag(*p, popSmsViewController::kCodeButtonTag);
        EXPECT_EQ(takeAlert(), c.alert);
        // An expected alert means that nothing was sent; an empty one means that exactly one
        // request went out.
        EXPECT_EQ(bridge->calls.size(), *c.alert ? 0u : 1u);
        // The same host presents every row, so the pop-up has to go before the next one is shown.
        host->dismissViewController(false);
        loop.runUntilIdle();
    }
}

TEST_F(MobileVerificationTest, FieldsTakeDigitsOnlyAndTheNumberElevenAtMost) {
    auto p = open(45);
    // Emptied first, so that a number filled in on opening cannot use up the eleven places.
    p->smstext()->setText("");
    // Without the letter and the space 13 digits are left, and the last two, 9 and 0, no longer
    // fit.
    ui::test::type(*p->smstext(), "13a9 1234567890");
    EXPECT_EQ(p->smstext()->text(), "13912345678");
    ui::test::type(*p->yzmtext(), "12x34");
    EXPECT_EQ(p->yzmtext()->text(), "1234");
}

TEST_F(MobileVerificationTest, CheckedCodeStoresTheNumberOnTheNextTurn) {
    auto p = open(35);
    ui::test::type(*p->smstext(), "13912345678");
    // Confirming without a code is refused on the spot; the count of one call further down shows
    // that this tap sent nothing.
    tapTag(*p, popSmsViewController::kConfirmTag);
    EXPECT_EQ(takeAlert(), "请输入验证码");
    ui::test::type(*p->yzmtext(), "654321");
    tapTag(*p, popSmsViewController::kConfirmTag);
    tapTag(*p, popSmsViewController::kConfirmTag);
    ASSERT_EQ(bridge->calls.size(), 1u) << "a second tap while the check waits sends nothing";
    EXPECT_EQ(bridge->calls[0].function, "TrevamMM.MIXCheckSMSPass");
    const auto [names, values] = lines(bridge->calls[0].text);
    EXPECT_EQ(names, "1,KHLY|2,YYB|3,Mobile|4,LYXT|5,YWBZ|6,SMSPass|7,SMSType|");
    EXPECT_EQ(values, EGetData::getip() + "|999|13912345678|2|test|654321|1|");

    // Handed straight to the handler instead of through the bridge, so that the moment between the
    // answer and the next turn of the loop can be checked.
    p->OnSendTrevamMMMIXCheckSMSPass(ns::Value(ns::Dictionary::make(
        {{"ERR_CODE", 0}, {"ERR_INFO", ""}, {"KEY_DATA", ixAnswer("TrevamMM.MIXCheckSMSPass", 0, "")}})));
    EXPECT_TRUE(host->answers.empty()) << "not inside the answer";
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"done:35"});
    // The verified number goes to two places, the hub for this session and the cache.
    EXPECT_EQ(hub->m_strphone.value_or(""), "13912345678");
    EXPECT_EQ(hub->clientinfos->caches->GetPhonesms(), "13912345678");
}

TEST_F(MobileVerificationTest, FailedChecksClearTheCodeAndSayWhy) {
    auto p = open(35);
    ui::test::type(*p->smstext(), "13912345678");
    struct Case {
        int errCode;
        const char* errInfo;
        std::string keyData;
        const char* alert;
    };
    // Three ways to fail: the bridge reports its own error, the service answers with a negative
    // return, or the answer cannot be read, which counts as -1 with no text.
    const Case cases[] = {
        {-5, "会话已断开", "", "会话已断开(-5)"},
        {0, "", ixAnswer("TrevamMM.MIXCheckSMSPass", -2, "验证码错误"), "验证码错误(-2)"},
        {0, "", "not an answer", "(-1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alert);
        const size_t n = bridge->calls.size();
        // Typed anew in each row, because the failure before has emptied the field.
        ui::test::type(*p->yzmtext(), "111111");
        tapTag(*p, popSmsViewController::kConfirmTag);
        ASSERT_EQ(bridge->calls.size(), n + 1);
        bridge->answer(n, c.errCode, c.errInfo, c.keyData);
        loop.runUntilIdle();
        EXPECT_EQ(takeAlert(), c.alert);
        EXPECT_EQ(p->yzmtext()->text(), "");
        EXPECT_TRUE(host->answers.empty());
    }
    // No failed check may leave the number behind as verified.
    EXPECT_FALSE(hub->m_strphone);
}

TEST_F(MobileVerificationTest, TradeRoadUsesTheLoginsNumberAndRequests165And166) {
    // Set before opening, since the tip is built with this number; there is no number field on
    // this road.
    hub->inputSave->mobilephone = "13700001111";
    hub->clientinfos->m_zjzh = "880001";
    auto p = open(17);
    EXPECT_FALSE(p->smstext());
    EXPECT_NE(p->tipinfo()->text().find("您的手机号13700001111未通过系统验证"), std::string::npos);

    tapTag(*p, popSmsViewController::kCodeButtonTag);
    // The countdown has not begun, so it is the waiting request that has to hold back this second
    // tap.
    tapTag(*p, popSmsViewController::kCodeButtonTag);
    ASSERT_EQ(trades->requests().size(), 1u) << "one request while the first waits";
    EXPECT_EQ(trades->requests()[0].kind, 165);
    EXPECT_EQ(trades->requests()[0].field("F455"), "13700001111");
    EXPECT_EQ(p->time1label()->alpha(), 0) << "the countdown waits for the answer";
    trades->answerNext(TradeLinkDouble::failed("-1", "短信通道忙"));
    loop.runUntilIdle();
    EXPECT_EQ(takeAlert(), "短信通道忙");
    // A failed answer starts the countdown too, so the person has to wait before asking again.
    EXPECT_EQ(p->time1label()->text(), "时间还剩 60 秒");

    ui::test::type(*p->yzmtext(), "2468");
    tapTag(*p, popSmsViewController::kConfirmTag);
    ASSERT_EQ(trades->requests().back().kind, 166);
    // The same number travels under F455 in request 165 but under F1227 in request 166.
    EXPECT_EQ(trades->requests().back().field("F1227"), "13700001111");
    EXPECT_EQ(trades->requests().back().field("F1245"), "2468");
    trades->answerNext(TradeLinkDouble::failed("-2", "验证码已过期"));
    loop.runUntilIdle();
    EXPECT_EQ(takeAlert(), "验证码已过期");
    EXPECT_EQ(p->yzmtext()->text(), "");

    ui::test::type(*p->yzmtext(), "1357");
    tapTag(*p, popSmsViewController::kConfirmTag);
    // Any table that is not a failure passes the check; the pop-up then reports done and drops its
    // timer.
    trades->answerNext(TradeLinkDouble::table({149}, {{"ok"}}));
    loop.runUntilIdle();
    EXPECT_EQ(host->answers, std::vector<std::string>{"done:17"});
    EXPECT_FALSE(hub->m_strphone) << "the trade road stores no number";
    EXPECT_FALSE(p->refreshtimer());
}

TEST_F(MobileVerificationTest, CancelReportsTheMode) {
    auto p = open(45);
    tapTag(*p, popSmsViewController::kCancelTag);
    EXPECT_EQ(host->answers, std::vector<std::string>{"cancel:45"});
}

TEST_F(MobileVerificationTest, Pictures) {
    usePangoMetrics();
    auto p = open(35);
    ui::test::type(*p->smstext(), "13912345678");
    tapTag(*p, popSmsViewController::kCodeButtonTag);
    // Three ticks bring the label from 60 to 57, so the picture shows a running countdown.
    loop.advance(3);
    EXPECT_FALSE(ui::test::snapshot(*window, "popup-sms-first").empty());
    host->dismissViewController(false);
    loop.runUntilIdle();
    hub->inputSave->mobilephone = "13700001111";
    open(17);
    EXPECT_FALSE(ui::test::snapshot(*window, "popup-sms-trade").empty());
}

}  // namespace
