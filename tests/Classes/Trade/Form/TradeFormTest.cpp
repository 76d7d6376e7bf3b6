// The trade form frame through a small order form built on it: one exchange at a time on every
// submission path, the confirmation's send after the box has closed, the session id of answers
// against time-outs, failures that alert only when the answer asks, picker answers of another kind,
// activity marks for the automatic lock, the alert layout, and the pop-up's swipes and closing.
#include "Classes/Trade/Form/TradeForm.h"

#include <gtest/gtest.h>

#include <functional>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/uikit/Label.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;

// A buy form: code, price and quantity fields, an account label with its picker (kind 1) and a
// market picker (kind 2). Orders go out as kind 9 after the confirmation; kind 62 is the
// security query the code field starts in the background.
class SampleForm : public TradeForm {
public:
    static constexpr int32_t kAccounts = 1, kMarkets = 2;
    static constexpr int kRiskWindow = 22;
    explicit SampleForm(const cg::Rect& frame) : TradeForm(frame) {}
    static std::shared_ptr<SampleForm> make() {
        auto f = ui::make<SampleForm>(cg::Rect(0, 0, 400, 420));
        f->build();
        return f;
    }
    std::string className() const override { return "SampleForm"; }

    void build() {
        addBackdrop(false);
        addTitleBar("买入");
        account = ui::make<ui::Label>(cg::Rect(100, 50, 210, 30));
        account->setText("A123456789");
        addSubview(account);
        code = makeField(cg::Rect(100, 90, 210, 34), 6, KBCustomTextField::Digits, 4);
        price = makeField(cg::Rect(100, 130, 210, 34), 8, KBCustomTextField::Decimal, 2, 2);
        quantity = makeField(cg::Rect(100, 170, 210, 34), 9, KBCustomTextField::Digits, 2);
        for (const auto& f : fields()) addSubview(f);
        answers(9).failing(kOrderFailed).order().risk(kRiskWindow, "该产品风险等级高于您的风险承受能力\\r\\n是否继续?")
            .onSuccess([this](const ParseRecv& a) {
                log.push_back("ok:" + a.getFieldData(0, 146));
                btradesucflag = bpopupflag;
                alert("委托已提交,合同号是" + a.getFieldData(0, 146));
                if (auto h = myDelegate.lock()) h->showrmbzc();
            })
            .onFailure([this](const ParseRecv&) { log.push_back("order failed"); });
        answers(62).background()
            .onSuccess([this](const ParseRecv& a) { log.push_back("name:" + a.getFieldData(0, 141)); })
            .onFailure([this](const ParseRecv&) { log.push_back("no name"); });
    }

    void submit() override {
        if (code->text().empty()) {
            alert("请输入证券代码", 0);
            return;
        }
        m_briskflag = riskCheck;
        confirm("买入 " + code->text() + " 数量 " + quantity->text() + "?");
    }
    void sendConfirmed() override {
        auto top = ui::test::topAlert();
        alertOpenAtSend = top && top->visible();
        if (riskCheck) log.push_back(m_briskflag ? "send with risk check" : "send");
        sendOrder([this](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeWTDataRiskflag(9, w, s, code->text(), price->text(), 100, 0, false, 0,
                                                      m_briskflag, "");
        });
    }
    void fieldEnded(KBCustomTextField& f) override {
        if (&f != code.get() || code->text().size() != 6) return;
        request([this](EGetData& hub, int16_t w, uint64_t s) {
            hub.tradeSenders().sendTradeWTData(62, w, s, code->text(), "0", 0, 0);
        });
    }
    int32_t returnCode() const override { return 64; }
    std::vector<std::string> pickerRows(int32_t kind) const override {
        if (kind == kAccounts) return {"A123456789", "0601234567"};
        if (kind == kMarkets) return {"上海", "深圳", "北京"};
        return {};
    }
    void pickerChosen(int32_t kind, int32_t row) override {
        log.push_back("chose:" + std::to_string(kind) + ":" + std::to_string(row));
        if (kind == kAccounts) account->setText(pickerRows(kind)[size_t(row)]);
    }
    ui::View* accountLabel() override { return account.get(); }
    void openAccountPicker() override { openPicker(kAccounts, "股东账号", 0, account); }

    std::shared_ptr<ui::Label> account;
    std::shared_ptr<KBCustomTextField> code, price, quantity;
    std::vector<std::string> log;
    bool alertOpenAtSend = true;
    bool riskCheck = false;
};

// What a failure box adds when the answer to an order was lost.
const std::string kLostNote = "\r\r该请求可能已送达证券系统并被受理,请先查看当日委托,确认后再决定是否重新发送.";

class TradeFormTest : public tradekit::TradeFormFixture {
protected:
    std::shared_ptr<SampleForm> open() {
        auto f = wire(SampleForm::make());
        show(f);
        return f;
    }
    // Types an order; the code's background query is answered with the security's name.
    void fill(SampleForm& f, const char* code = "600000") {
        trades->script(62, tradekit::withSession(TradeLinkDouble::table({141}, {{"浦发银行"}}), session.sessionId));
        ui::test::type(*f.code, code);
        ui::test::type(*f.price, "10.50");
        ui::test::type(*f.quantity, "100");
        f.clearFocus();
        loop.runUntilIdle();
        f.log.clear();
    }
    // The form's confirm button, as the host's button or a return key reaches it.
    void confirmAndSend(SampleForm& f) {
        f.doneButtonClick();
        loop.runUntilIdle();
        ui::test::answer(0);
        loop.runUntilIdle();
    }
};

TEST_F(TradeFormTest, ConfirmedOrderGoesOutAfterTheBoxClosesAndOnlyOnce) {
    auto f = open();
    fill(*f);
    ASSERT_EQ(trades->requestsOf(62).size(), 1u) << "the whole code starts the security query";

    f->doneButtonClick();
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_EQ(box->tag(), TradeForm::kConfirmTag);
    EXPECT_EQ(box->title(), "Vesk证券");
    EXPECT_EQ(box->message(), "买入 600000 数量 100?");
    ui::test::answer(*box, 0);
    // The press itself sends nothing: the indicator turns, the send waits for the next turn.
    EXPECT_TRUE(f->m_bbusy);
    EXPECT_TRUE(f->progressInd->isAnimating());
    EXPECT_EQ(f->progressInd->frame(), cg::Rect(180, 190, 20, 20));
    EXPECT_TRUE(trades->requestsOf(9).empty());
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(9).size(), 1u);
    EXPECT_FALSE(f->alertOpenAtSend) << "the box is closed when the order is sent";
    EXPECT_EQ(trades->requestsOf(9)[0].window, f->windindex);
    EXPECT_EQ(trades->requestsOf(9)[0].session, session.sessionId);

    // While it is out, no path starts another: the button, the last field's return key, a second
    // confirmation box answered late, the password pop-up's confirmation.
    f->doneButtonClick();
    ui::test::pressReturn(*f->quantity);
    f->donekhxyBtnClick(0);
    f->confirm("again");
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);

    trades->answerNext(TradeLinkDouble::table({146}, {{"88"}}));
    loop.runUntilIdle();
    EXPECT_FALSE(f->m_bbusy);
    EXPECT_FALSE(f->progressInd->isAnimating());
    EXPECT_EQ(alertText(), "委托已提交,合同号是88");
    EXPECT_TRUE(host->called("showrmbzc"));
    ui::test::answer(0);

    // "取消" in the box sends nothing.
    f->doneButtonClick();
    loop.runUntilIdle();
    ui::test::answer(1);
    loop.runUntilIdle();
    EXPECT_FALSE(f->m_bbusy);
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

TEST_F(TradeFormTest, TimeOutsKeepTheSessionAndFailuresAlertOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        uint64_t session;   // the hub's after the answer
        const char* alert;  // "" none
        const char* log;
    };
    const Case cases[] = {
        {"success", tradekit::withSession(TradeLinkDouble::table({146}, {{"7"}}), 0x9001), 0x9001,
         "委托已提交,合同号是7", "ok:7"},
        {"refusal with tip", tradekit::refused("-1", "资金不足", true, 0x9002), 0x9002,
         "委托失败,证券系统返回的原因:\r资金不足", "order failed"},
        {"refusal without tip", tradekit::refused("-1", "资金不足", false, 0x9003), 0x9003, "", "order failed"},
        {"time-out", tradekit::timedOut(0x9004), session.sessionId,
         "委托失败,证券系统返回的原因:\r接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,请先查看当日委托,确认后再决定是否重新发送.",
         "order failed"},
        {"lost link without tip (a time-out too)", [] {
             auto a = tradekit::lost();
             a->btipflag = false;
             a->sessionID = 0x9005;
             return a;
         }(), session.sessionId, "", "order failed"},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub->inputSave->sessionID = session.sessionId;
        auto f = open();
        fill(*f);
        hub->inputSave->sessionID = session.sessionId;
        confirmAndSend(*f);
        ASSERT_EQ(trades->requestsOf(9).size(), ++sent);
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(hub->inputSave->sessionID, c.session);
        std::string title;
        EXPECT_EQ(tradekit::answerShownAlert(&title), c.alert);
        if (*c.alert) {
            EXPECT_EQ(title, "Vesk证券");
        }
        EXPECT_EQ(f->log, std::vector<std::string>{c.log});
        EXPECT_TRUE(f->IsCanQueryOther()) << "every end of the exchange stops the indicator";
        f->removeFromSuperview();
    }
}

// A lost answer to an order: the broker may have booked it, so the box says where to look before
// ordering again. Nothing goes out again by itself; the funds line is asked again at once, or, while
// the link logs in again, when it is back, and once per lost answer.
TEST_F(TradeFormTest, ALostOrderAnswerSaysWhereToLookAndAsksAgainWhenTheLinkIsBack) {
    auto f = open();
    fill(*f);
    auto link = hub->g_TradeComm();
    confirmAndSend(*f);
    host->clear();
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托失败,证券系统返回的原因:\r接收应答超时或网络已断开" + kLostNote);
    EXPECT_EQ(host->count("showrmbzc"), 1u) << "the link is up: the funds line asks at once";
    link->loggedInAgain();
    loop.runUntilIdle();
    EXPECT_EQ(host->count("showrmbzc"), 2u) << "and once more when the link is back";
    link->loggedInAgain();
    loop.runUntilIdle();
    EXPECT_EQ(host->count("showrmbzc"), 2u);
    EXPECT_EQ(trades->requestsOf(9).size(), 1u) << "nothing is sent again";

    host->clear();
    confirmAndSend(*f);
    link->breloginflag = true;
    trades->answerNext(tradekit::timedOut());
    loop.runUntilIdle();
    EXPECT_EQ(tradekit::answerShownAlert(), "委托失败,证券系统返回的原因:\r接收应答超时或网络已断开" + kLostNote);
    EXPECT_FALSE(host->called("showrmbzc")) << "the link is logging in again";
    link->loggedInAgain();
    loop.runUntilIdle();
    EXPECT_EQ(host->count("showrmbzc"), 1u);

    // A refusal, and a request the link refused before sending it, stand nowhere: no note, nothing
    // asked again.
    for (const auto& answer : {tradekit::refused("-1", "资金不足"), tradekit::lost()}) {
        SCOPED_TRACE(answer->psErrorNum);
        host->clear();
        confirmAndSend(*f);
        trades->answerNext(answer);
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert().find("该请求可能已送达"), std::string::npos);
        link->loggedInAgain();
        loop.runUntilIdle();
        EXPECT_FALSE(host->called("showrmbzc"));
    }
    EXPECT_EQ(trades->requestsOf(9).size(), 4u);
}

// Whether an order may stand at the broker decides the line, whatever road its failure came by: a
// reconnection's answer to the order it had written, or an answer that came spoiled, may stand for
// a booked order; an order the reconnection dropped before writing it, or one the hub refused to
// send, cannot. The line names the system the order went to.
TEST_F(TradeFormTest, TheLineGoesWithEveryAnswerAnOrderMayStandBehind) {
    auto reconnection = [](bool written) {
        auto a = tradekit::timedOut();
        a->bneversent = !written;
        return a;
    };
    const std::string futuresNote = "\r\r该请求可能已送达期货系统并被受理,请先查看当日委托,确认后再决定是否重新发送.";
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        bool futures;
        std::string alert;
    };
    const Case cases[] = {
        {"written before the link dropped", reconnection(true), false,
         "委托失败,证券系统返回的原因:\r接收应答超时或网络已断开" + kLostNote},
        {"still queued when the link dropped", reconnection(false), false, "接收应答超时或网络已断开"},
        {"spoiled", ParseRecv::localError("S", "-104", ParseRecv::kUnreadable), false,
         "委托失败,证券系统返回的原因:\r应答包处理失败" + kLostNote},
        {"spoiled status line", ParseRecv::localError("S", "-104", ParseRecv::kUnreadableStatus), false,
         "委托失败,证券系统返回的原因:\r应答包错误信息处理失败" + kLostNote},
        {"refused before sending", ParseRecv::localError("S", "-104", "证券代码含有不允许的字符"), false,
         "委托失败,证券系统返回的原因:\r证券代码含有不允许的字符"},
        {"a futures session's order", tradekit::timedOut(), true,
         "委托失败,证券系统返回的原因:\r接收应答超时或网络已断开" + futuresNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub->clientinfos->m_bqhflag = c.futures;
        auto f = open();
        fill(*f);
        confirmAndSend(*f);
        host->clear();
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(tradekit::answerShownAlert(), c.alert);
        const bool mayStand = c.alert.find("该请求可能已送达") != std::string::npos;
        EXPECT_EQ(host->called("showrmbzc"), mayStand) << "the funds line is asked again when the order may stand";
        EXPECT_TRUE(f->IsCanQueryOther());
        f->removeFromSuperview();
    }
    hub->clientinfos->m_bqhflag = false;
}

TEST_F(TradeFormTest, BackgroundQueriesLeaveTheIndicatorAndNilAnswersAreIgnored) {
    auto f = open();
    fill(*f);
    confirmAndSend(*f);
    // The code query answers while the order is out: it must not end the order's busy state.
    EXPECT_TRUE(f->OnReceiveData(62, TradeLinkDouble::failed("-1", "无此代码")));
    EXPECT_TRUE(f->m_bbusy);
    EXPECT_EQ(f->log, std::vector<std::string>{"no name"});
    EXPECT_FALSE(ui::test::topAlert() && ui::test::topAlert()->visible()) << "a query's failure has no alert here";
    EXPECT_TRUE(f->OnReceiveData(9, nullptr));
    EXPECT_TRUE(f->OnReceiveData(77, TradeLinkDouble::table({1}, {{"x"}})));
    EXPECT_TRUE(f->m_bbusy);
    EXPECT_EQ(f->log.size(), 1u);
}

TEST_F(TradeFormTest, PickerAnswersCountOnlyForTheOpenKindAndRowsInTheList) {
    auto f = open();
    f->openAccountPicker();
    ASSERT_EQ(pickers->asks.size(), 1u);
    const auto& ask = pickers->asks[0];
    EXPECT_EQ(ask.width, 300);
    EXPECT_EQ(ask.height, 300);
    EXPECT_EQ(ask.title, "股东账号");
    EXPECT_EQ(ask.tag, SampleForm::kAccounts);
    EXPECT_EQ(ask.arrowview.lock(), f->account);
    EXPECT_EQ(f->pickindex, SampleForm::kAccounts);

    ui::PickerView wheel;
    EXPECT_EQ(f->numberOfRows(wheel, 0), 2);
    EXPECT_EQ(f->titleForRow(wheel, 1, 0), "0601234567");
    EXPECT_EQ(f->titleForRow(wheel, 2, 0), "");

    tradekit::PickerRecorder::choose(*f, 1);
    f->OnActionOk(SampleForm::kMarkets);   // an answer for a picker that is not open
    EXPECT_TRUE(f->log.empty());
    tradekit::PickerRecorder::choose(*f, -1);   // a negative row is not taken
    EXPECT_EQ(f->nselectindex, 1);
    f->OnActionOk(SampleForm::kAccounts);
    EXPECT_EQ(f->log, std::vector<std::string>{"chose:1:1"});
    EXPECT_EQ(f->account->text(), "0601234567");

    // A row beyond the open list (the markets' third row while accounts are open) is ignored.
    f->openPicker(SampleForm::kAccounts, "股东账号", 0, f->account);
    tradekit::PickerRecorder::choose(*f, 2);
    f->OnActionOk(SampleForm::kAccounts);
    EXPECT_EQ(f->log.size(), 1u);
    EXPECT_EQ(SampleForm::pickerFrameWithSize(cg::Size{320, 216}), cg::Rect(0, 202, 320, 216));
}

TEST_F(TradeFormTest, EveryActionOfThePersonCountsAsTradeActivity) {
    auto f = open();
    inPopover(f);
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"typing", [&] { ui::test::type(*f->price, "1"); }},
        {"return key", [&] { ui::test::pressReturn(*f->code); }},
        {"confirm button", [&] { f->doneButtonClick(); }},
        {"alert answer", [&] { ui::test::answer(0); }},
        {"cancel button", [&] { f->cancelButtonClick(); }},
        {"picker wheel", [&] { tradekit::PickerRecorder::choose(*f, 0); }},
        {"picker OK", [&] { f->OnActionOk(SampleForm::kMarkets); }},
        {"tap", [&] { ui::test::tap(*f->account); }},
        {"password pop-up", [&] { f->askPassword(); }},
        {"pop-up cancelled", [&] { f->cancelkhxyBtnClick(0); }},
    };
    for (const auto& [name, act] : actions) {
        idle(61);
        ASSERT_LT(lastActivity(), now()) << name;
        act();
        loop.runUntilIdle();
        EXPECT_EQ(lastActivity(), now()) << name;
    }
    // While the trade screens are locked nothing counts.
    hub->clientinfos->m_blocking = true;
    const int64_t before = idle(61);
    f->doneButtonClick();
    EXPECT_EQ(lastActivity(), before);
}

TEST_F(TradeFormTest, FieldsEditOnlyOnScreenAndWalkToTheConfirmation) {
    auto f = wire(SampleForm::make());
    window->addSubview(f);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::type(*f->code, "6")) << "not shown by the host yet";
    f->onviewWillAppear(false);
    EXPECT_FALSE(ui::test::type(*f->code, "6000001")) << "the seventh digit is refused";
    EXPECT_EQ(f->code->text(), "600000");
    EXPECT_FALSE(ui::test::type(*f->price, "1a"));
    EXPECT_FALSE(ui::test::type(*f->price, ".234")) << "two decimals";
    EXPECT_EQ(f->price->text(), "1.23");
    EXPECT_EQ(f->textIndex, 1);
    ui::test::type(*f->quantity, "100");
    EXPECT_EQ(f->textIndex, 2);
    EXPECT_TRUE(f->m_bediting);
    ui::test::pressReturn(*f->code);
    EXPECT_TRUE(f->price->isFirstResponder());
    ui::test::pressReturn(*f->price);
    ASSERT_TRUE(f->quantity->isFirstResponder());
    ui::test::pressReturn(*f->quantity);
    loop.runUntilIdle();
    EXPECT_FALSE(f->m_bediting);
    EXPECT_EQ(ui::test::topAlert()->tag(), TradeForm::kConfirmTag) << "the last return key confirms";
    ui::test::answer(1);

    f->cancelButtonClick();
    EXPECT_EQ(host->calls(), std::vector<std::string>{"showCell:64"});
}

TEST_F(TradeFormTest, AlertsAreWidenedOnceAndKeptUntilAnswered) {
    struct Case {
        int mode;   // tag: 0 buy
        bool mz;
        bool confirmation;
        double dw, dh;
        ui::Color text;
    };
    const ui::Color red(1, 0, 0, 1), green(0, 0.753, 0, 1);
    const Case cases[] = {
        {0, false, true, 80, 30, red},
        {1, false, true, 80, 30, green},
        {0, true, true, 80, 90, red},
        {0, false, false, 50, 10, ui::Color::black()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.mz + c.confirmation * 100);
        auto f = open();
        f->setTag(c.mode);
        hub->clientinfos->m_bmzflag = c.mz;
        auto box = c.confirmation ? f->confirm("买入?") : f->alert("委托已提交");
        const cg::Size base = box->preferredSize();
        const ui::Color before = box->messageLabel()->textColor();
        loop.runUntilIdle();
        EXPECT_EQ(box->frame().size, (cg::Size{base.width + c.dw, base.height + c.dh}));
        EXPECT_EQ(box->messageLabel()->textColor(), c.confirmation ? c.text : before);
        ASSERT_EQ(f->alerts().size(), 1u);

        // A rotation lays the kept box out again: the same size, kept once.
        f->presentAlertView();
        EXPECT_EQ(box->frame().size, (cg::Size{base.width + c.dw, base.height + c.dh}));
        EXPECT_EQ(f->alerts().size(), 1u);
        ui::test::answer(*box, 1 % box->numberOfButtons());
        loop.runUntilIdle();
        EXPECT_TRUE(f->alerts().empty()) << "an answered box is no longer kept";
        f->removeFromSuperview();
    }
}

// A confirmation long enough to wrap is as tall as its text needs at the width it is shown at,
// plus the 30 points the form adds: no band is left from the text's wrap in the narrower box.
TEST_F(TradeFormTest, AWidenedConfirmationIsAsTallAsItsTextAtItsWidth) {
    usePangoMetrics();
    auto f = open();
    f->setTag(0);
    hub->clientinfos->m_bmzflag = false;
    const std::string text =
        "操作类别: 买入  证券代码: 600000  证券名称: 浦发银行  委托价格: 10.50  委托数量: 1000  "
        "股东账号: A123456789  委托方式: 限价委托  该证券当日涨幅较大,请注意交易风险,确认委托吗?";
    auto box = f->confirm(text);
    const double narrow = box->preferredSize().height;
    const cg::Size wide = box->preferredSize(box->preferredSize().width + 80);
    ASSERT_LT(wide.height, narrow) << "the text takes fewer lines in the wider box";
    loop.runUntilIdle();
    EXPECT_EQ(box->frame().size, (cg::Size{wide.width, wide.height + 30}));
    EXPECT_EQ(box->messageLabel()->textColor(), ui::Color(1, 0, 0, 1));
    ui::test::snapshot(*box, "trade_form_wide_confirmation");
    // Its buttons sit along its foot: a press there answers it.
    const cg::Rect r = box->frame();
    ui::test::tapAt({r.minX() + r.width() / 4, r.maxY() - 22});
    EXPECT_EQ(box->answeredIndex(), 0);
}

TEST_F(TradeFormTest, InThePopUpSwipesTurnAndTheSuccessBoxCloses) {
    auto f = open();
    inPopover(f);
    ui::test::drag(*f, cg::Point{150, 300}, cg::Point{270, 300});
    ui::test::drag(*f, cg::Point{250, 300}, cg::Point{140, 300});
    ui::test::drag(*f, cg::Point{150, 300}, cg::Point{230, 300});   // 80 points: no swipe
    EXPECT_EQ(host->calls(), (std::vector<std::string>{"dealTheDirection:1", "dealTheDirection:2"}));
    EXPECT_TRUE(pickers->asks.empty()) << "a moved touch opens nothing";

    ui::test::tap(*f->account);
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks[0].tag, SampleForm::kAccounts);
    ui::test::tapAt(cg::Point{20, 400});   // elsewhere on the form
    EXPECT_EQ(pickers->asks.size(), 1u);

    host->clear();
    fill(*f);
    confirmAndSend(*f);
    trades->answerNext(TradeLinkDouble::table({146}, {{"99"}}));
    loop.runUntilIdle();
    EXPECT_TRUE(f->btradesucflag);
    ui::test::answer(0);
    EXPECT_TRUE(host->called("cancelBtnClick")) << "closing the success box closes the pop-up";
    host->clear();
    f->cancelButtonClick();
    EXPECT_EQ(host->calls(), (std::vector<std::string>{"cancelBtnClick", "showCell:64"}));
}

TEST_F(TradeFormTest, ThePasswordPopUpGatesTheSend) {
    auto f = open();
    f->nmmflag = 3;
    fill(*f);
    f->askPassword();
    EXPECT_EQ(popups->calls(), std::vector<std::string>{"popMmWindow:3"});
    f->cancelkhxyBtnClick(3);
    loop.runUntilIdle();
    EXPECT_TRUE(trades->requestsOf(9).empty());
    f->donekhxyBtnClick(3);
    EXPECT_TRUE(f->m_bbusy);
    EXPECT_TRUE(trades->requestsOf(9).empty());
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
}

TEST_F(TradeFormTest, RiskAnswersAskBeforeTheOrderCounts) {
    hub->clientinfos->tradeccf->m_bjyfxjs = true;
    hub->clientinfos->tradeccf->m_btzcsdxglflag = true;
    auto f = open();
    f->riskCheck = true;

    // A notice for the risk window: the shell shows it; the form is quiet and free again.
    fill(*f);
    confirmAndSend(*f);
    EXPECT_EQ(f->log, std::vector<std::string>{"send with risk check"});
    trades->answerNext(TradeLinkDouble::table({149, 1223, 1284, 1249},
                                              {{"M{T}揭示书{T}http://r.example{T}内容{T}2{T}同意,不同意{T}标题{T}", "2",
                                                "适当性", "http://r.example/u"}}));
    loop.runUntilIdle();
    EXPECT_EQ(popups->calls(), std::vector<std::string>{"popFxtswindow:22"});
    EXPECT_FALSE(f->m_briskflag);
    EXPECT_FALSE(f->m_btradeingflag);
    EXPECT_FALSE(f->m_bbusy);
    EXPECT_FALSE(ui::test::topAlert() && ui::test::topAlert()->visible());

    // The server's risk question (1223 = 1): "委托确认" sends the same order without the check.
    f->log.clear();
    confirmAndSend(*f);
    trades->answerNext(TradeLinkDouble::table({149, 1223}, {{"", "1"}}));
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_EQ(box->message(), "该产品风险等级高于您的风险承受能力\r是否继续?");
    EXPECT_EQ(box->buttonTitle(0), "委托确认");
    EXPECT_EQ(box->buttonTitle(1), "委托放弃");
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    EXPECT_EQ(f->log, (std::vector<std::string>{"send with risk check", "send"}));
    EXPECT_EQ(trades->requestsOf(9).size(), 3u);
    trades->answerNext(TradeLinkDouble::table({146}, {{"5"}}));
    loop.runUntilIdle();
    EXPECT_EQ(f->log.back(), "ok:5");
    ui::test::answer(0);

    // Without the broker's switch the risk answer is judged as any answer.
    hub->clientinfos->tradeccf->m_bjyfxjs = false;
    f->log.clear();
    confirmAndSend(*f);
    trades->answerNext(TradeLinkDouble::table({146, 1223}, {{"6", "1"}}));
    loop.runUntilIdle();
    EXPECT_EQ(f->log, (std::vector<std::string>{"send with risk check", "ok:6"}));
}

TEST_F(TradeFormTest, AnOrderInFlightEndsOnlyByItsAnswerOrAClearedForm) {
    auto f = open();
    fill(*f);
    confirmAndSend(*f);
    ASSERT_TRUE(f->m_btradeingflag);
    // Even a path that skips the busy test cannot send a second order.
    f->sendConfirmed();
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(9).size(), 1u);
    f->cleanscreen();
    EXPECT_FALSE(f->m_btradeingflag);
    f->sendConfirmed();
    EXPECT_EQ(trades->requestsOf(9).size(), 2u);
}

}  // namespace
