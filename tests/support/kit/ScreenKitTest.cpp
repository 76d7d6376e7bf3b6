// The kit's own tests, and the worked example of docs/screens.md: a small search panel sends a
// quote request on a tap and shows the answer; a phone panel asks the trade server and shows its
// answer, its refusal or the link's time-out. Everything runs on the main loop on virtual time.

#include <gtest/gtest.h>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "tests/support/ScreenFixture.h"

namespace {

using screentest::ScreenFixture;
using screentest::TradeLinkDouble;

// ---- the example screens ----

// Types a code, taps "查询", sees the name of the first match.
class SearchPanel : public ui::View {
public:
    explicit SearchPanel(std::shared_ptr<EGetData> hub) : ui::View(cg::Rect(0, 0, 320, 120)), m_eGetData(hub) {}

    // Kept out of the constructor because shared_from_this() works only once a shared_ptr owns the
    // panel; show() calls it right after make_shared.
    void build() {
        auto self = std::static_pointer_cast<SearchPanel>(shared_from_this());
        field = ui::make<ui::TextField>(cg::Rect(10, 10, 200, 30));
        addSubview(field);
        auto button = ui::Button::withType(ui::Button::Type::Custom);
        button->setTitle("查询");
        button->setFrame(cg::Rect(220, 10, 90, 30));
        // The button is the panel's own child, so an action that owned the panel would form a
        // cycle and keep it alive. The closed-screen test below relies on the panel being freed.
        button->addTarget(ns::Action::method(self, "searchTheStock", &SearchPanel::searchTheStock), ui::TouchUpInside);
        addSubview(button);
        result = ui::make<ui::Label>(cg::Rect(10, 60, 300, 30));
        addSubview(result);
    }
    void searchTheStock() {
        auto hub = m_eGetData.lock();
        if (!hub) return;
        auto self = std::static_pointer_cast<SearchPanel>(shared_from_this());
        // The field's text is read into the request body here, so typing after the tap does not
        // change a request already added.
        hub->addOperation(GetDataOperation::initWithTransferData(
            hub, 9, 4616, EGetData::GetDefBtTarget(), 10003, hub->getPYXGReq(field->text()),
            ns::Action::method(self, "dealTheStockData:", &SearchPanel::dealTheStockData)));
    }
    void dealTheStockData(const ns::Value& answer) {
        auto d = answer.dictionary();
        // A failed exchange carries only RESULTSTAT, so NUM reads as 0 and takes the same path as
        // a search without matches.
        if (!d || d->objectForKey("NUM").intValue() < 1) {
            result->setText("没有找到");
            return;
        }
        const auto found = unboxedList<StockInfo>(d->objectForKey("STOCK"));
        // A match without a name shows as an empty label rather than as "没有找到".
        result->setText(!found.empty() && found[0].gpname ? *found[0].gpname : "");
    }

    // Weak, so an open screen does not keep the hub alive; a tap after the hub is gone sends
    // nothing.
    std::weak_ptr<EGetData> m_eGetData;
    std::shared_ptr<ui::TextField> field;
    std::shared_ptr<ui::Label> result;
};

// Asks the trade server for the verified mobile number (kind 182) and shows it or the error.
class PhonePanel : public ui::View, public TradeReceiver {
public:
    explicit PhonePanel(std::shared_ptr<EGetData> hub) : ui::View(cg::Rect(0, 0, 320, 60)), m_eGetData(hub) {}

    void build() {
        auto self = std::static_pointer_cast<PhonePanel>(shared_from_this());
        auto hub = m_eGetData.lock();
        // Registers the panel as a receiver and keeps the index it gets. ask() sends that index as
        // the request's window number, and the answer finds its way back to this panel by it. The
        // hub must be alive and have a trade link at this point.
        m_nobjIndex = hub->g_TradeComm()->areceiver().SetWinobjs(self);
        auto button = ui::Button::withType(ui::Button::Type::Custom);
        button->setTitle("手机号");
        button->setFrame(cg::Rect(0, 0, 100, 30));
        button->addTarget(ns::Action::method(self, "ask", &PhonePanel::ask), ui::TouchUpInside);
        addSubview(button);
        label = ui::make<ui::Label>(cg::Rect(0, 30, 320, 30));
        addSubview(label);
    }
    void ask() {
        if (auto hub = m_eGetData.lock()) hub->tradeSenders().sendTradeQueryData(182, m_nobjIndex, hub->inputSave->sessionID);
    }
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override {
        // Answers of other kinds are accepted but leave the label as it is.
        if (kind != 182) return true;
        // Success shows field 1249 of row 0, and anything else shows the answer's error text. A
        // refusal and a time-out therefore take the same branch and differ only in their text.
        label->setText(parser->bsucflag ? parser->getFieldData(0, 1249) : parser->psErrorData);
        return true;
    }

    std::weak_ptr<EGetData> m_eGetData;
    int32_t m_nobjIndex = 0;
    std::shared_ptr<ui::Label> label;
};

// Both the window and the returned pointer keep the view alive, so a test that wants it destroyed
// has to give up both.
template <class T>
std::shared_ptr<T> show(ui::Window& window, std::shared_ptr<EGetData> hub) {
    auto v = std::make_shared<T>(std::move(hub));
    v->build();
    window.addSubview(v);
    return v;
}

// NUM is text here, as RESULTSTAT is; the panel reads it with intValue() and gets 1.
ns::Value searchAnswer(const std::string& name) {
    StockInfo s;
    s.setcode = 1;
    s.gpcode = "600519";
    s.gpname = name;
    return ns::Value(ns::Dictionary::make({{"RESULTSTAT", "1"}, {"NUM", "1"}, {"STOCK", boxedList(std::vector{s})}}));
}

// ---- quote road ----

class QuoteKitTest : public ScreenFixture {};

TEST_F(QuoteKitTest, TapSendsTheSearchAndTheAnswerFillsTheLabel) {
    auto panel = show<SearchPanel>(*window, hub);
    loop.runUntilIdle();
    ASSERT_TRUE(ui::test::type(*panel->field, "gzmt"));
    ui::test::tap(*ui::test::findOne(*panel, ui::test::Query::byText("查询")));

    // Fatal, because the next line indexes the first request and would read past an empty list.
    ASSERT_EQ(quotes->requests().size(), 1u);
    const auto& r = quotes->requests()[0];
    EXPECT_EQ(r.reqID, 9);
    EXPECT_EQ(r.reqNo, 4616);
    EXPECT_EQ(r.target, 1);
    EXPECT_EQ(r.port, 10003);
    EXPECT_EQ(r.action, "dealTheStockData:");
    // Six text bytes, five zero bytes, 30 matches, the market flags (no broker configuration: 0x02).
    const std::vector<uint8_t> body{'g', 'z', 'm', 't', 0, 0, 0, 0, 0, 0, 0, 30, 0x02};
    EXPECT_EQ(r.body, body);

    quotes->answerNext(searchAnswer("贵州茅台"));
    EXPECT_EQ(panel->result->text(), "");  // the answer comes on the main loop, not inside the call
    loop.runUntilIdle();
    EXPECT_EQ(panel->result->text(), "贵州茅台");
    EXPECT_EQ(quotes->pending(), 0u);
}

TEST_F(QuoteKitTest, AFailedExchangeAndALateAnswerToAClosedScreen) {
    auto panel = show<SearchPanel>(*window, hub);
    ui::test::tap(*ui::test::findOne(*panel, ui::test::Query::byText("查询")));
    // The tap adds the operation before it returns, so it can be failed without running the loop
    // first.
    quotes->failNext();
    loop.runUntilIdle();
    EXPECT_EQ(panel->result->text(), "没有找到");

    // The screen goes before its answer: the answer is dropped, nothing reaches freed memory.
    ui::test::tap(*ui::test::findOne(*panel, ui::test::Query::byText("查询")));
    // The view tree and the local pointer are the panel's two owners here. Once both are gone,
    // expired() shows that neither the button's action nor the recorded operation keeps the panel
    // alive.
    panel->removeFromSuperview();
    std::weak_ptr<SearchPanel> gone = panel;
    panel.reset();
    EXPECT_TRUE(gone.expired());
    // The record still holds the operation, so the answer can be given although its target no
    // longer exists.
    quotes->answerNext(searchAnswer("贵州茅台"));
    loop.runUntilIdle();
    // takeNew() was not called before, so it returns both searches, the failed one and the late
    // one.
    EXPECT_EQ(quotes->takeNew().size(), 2u);
}

// ---- trade road ----

class TradeKitTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // The hub exists only after the base SetUp. ask() reads the session number at the tap, so
        // it has to be set before the first request.
        hub->inputSave->sessionID = 4242;
        panel = show<PhonePanel>(*window, hub);
        loop.runUntilIdle();
    }
    // Runs the loop after the tap, so a scripted answer is already on the label on return, while
    // an unscripted request is still waiting.
    void ask() {
        ui::test::tap(*ui::test::findOne(*panel, ui::test::Query::byText("手机号")));
        loop.runUntilIdle();
    }
    std::shared_ptr<PhonePanel> panel;
};

TEST_F(TradeKitTest, TheRequestIsRecordedOpenAndTheScriptedAnswerReachesTheView) {
    // The script has to be in place before the tap: the double looks for an answer only at the
    // moment the frame is sent.
    trades->script(182, TradeLinkDouble::table({1249}, {{"13800000000"}}));
    ask();
    ASSERT_EQ(trades->requests().size(), 1u);
    const auto& r = trades->requests()[0];
    EXPECT_EQ(r.kind, 182);
    // The window number in the frame is the index from the panel's registration, the one the
    // answer is routed by.
    EXPECT_EQ(r.window, panel->m_nobjIndex);
    EXPECT_EQ(r.session, 4242u);
    EXPECT_EQ(r.field("FuncID"), "528");
    EXPECT_EQ(panel->label->text(), "13800000000");
}

TEST_F(TradeKitTest, RefusalsAndTimeOutsArriveAsAnswers) {
    struct Case {
        const char* name;
        std::shared_ptr<ParseRecv> answer;
        const char* shown;
        bool timeOut;
    } cases[] = {
        {"refused", TradeLinkDouble::failed("2001", "客户号不存在"), "客户号不存在", false},
        {"time-out", TradeLinkDouble::timeOut(), RIvoduComm::kTimeOutText, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On the second pass the label still shows the refusal from the first, so the check
        // compares with the earlier text and not with "".
        const std::string before = panel->label->text();
        ask();  // nothing scripted: the request waits
        EXPECT_EQ(panel->label->text(), before);
        trades->answerNext(c.answer);
        loop.runUntilIdle();
        EXPECT_EQ(panel->label->text(), c.shown);
        // Both cases show an error text; only this tells the link's time-out from a refusal by the
        // server.
        EXPECT_EQ(c.answer->IsTimeOut2(), c.timeOut);
    }
    // The record is kept across the loop: one request from each of the two cases.
    EXPECT_EQ(trades->requestsOf(182).size(), 2u);
}

// ---- session reads before the session state exists ----

class SessionSeamTest : public ScreenFixture {};

TEST_F(SessionSeamTest, EveryReadIsZeroWithoutASessionState) {
    const ui::Color shipped = screen::color(hub.get(), &tagEMBCLRCFG::GridBackColor);
    // Without this check the zero colours expected below could pass merely because no colour set
    // was loaded.
    EXPECT_GT(shipped.alpha(), 0);  // the fixture's colour set is loaded
    withoutSession();
    // Covers a live hub without session state and no hub at all. The casts give both list elements
    // the one type the loop's initializer list needs.
    for (const EGetData* h : {static_cast<const EGetData*>(hub.get()), static_cast<const EGetData*>(nullptr)}) {
        EXPECT_EQ(screen::color(h, &tagEMBCLRCFG::GridBackColor), ui::Color(0, 0, 0, 0));
        EXPECT_FALSE(screen::client(h).m_blocking);
        EXPECT_EQ(screen::client(h).m_nQsbs, 0);
    }
    // A colour component of -1 means no colour.
    hub->clientinfos = std::make_shared<ClientInfo>();
    // withoutSession() dropped the old state, hence the fresh ClientInfo. Only the first component
    // is -1 and the others are ordinary values, so a single -1 is enough to give the clear colour.
    hub->clientinfos->colorcfg.GridBackColor = {-1, 10, 10, 1};
    EXPECT_EQ(screen::color(std::weak_ptr<EGetData>(hub), &tagEMBCLRCFG::GridBackColor), ui::Color::clear());
}

TEST_F(SessionSeamTest, ShippedPicturesAreFoundByName) {
    // The test installs nothing itself: SetUp has already written the manifest's pictures to the
    // folder, and the width of 29 is that of the shipped picture.
    auto image = QorNSExtendedData::QorimageNamed("Selected.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 29);
}

}  // namespace
