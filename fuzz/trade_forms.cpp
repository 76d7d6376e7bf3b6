// The trade answers after the parse, as the screens take them: one answer text, parsed as the trade
// link parses it, delivered to one screen the first byte of the input chooses (its value modulo
// kScreens; the quotient picks a variant where a screen has some):
//   0-5:   an order form (A-share buy and sell, margin, Hong Kong, futures) or the margin
//          collateral form, under every request kind a form asks;
//   6-8:   the cancel list (stock and futures orders, and one with the cancel of a row the person
//          confirmed still out);
//   9-13:  an account query (shareholders, funds, new issues, a paged list, margin details);
//   14:    the watch list's copy on the trade server (its upload and its download, which replaces
//          the list or refuses it);
//   15:    the buy form's name-and-funds answer for a code typed, with its risk notice or question;
//   16:    each slice of a batch buy the person confirmed;
//   17:    a fund purchase sent with the risk check (the risk steps: the question, or the notice
//          the shell's risk window shows);
//   18:    the risk window itself: the notice read from the answer, one of its buttons pressed
//          (variant: the notice's kind and the button), and the answer to what that sent.
// The lists have asked for their first page, so an answer under every kind also lands as that
// page. The alerts an answer raises are answered with their first button, as a person pressing OK
// would, and the virtual clock runs on past every delay an answer starts, so each input's work ends
// within it. Nothing may crash or read outside what it was given.
// The longest delay these screens start is the risk window's: the trade link's answer time-out and
// its margin. The clock runs that far and no further: beyond it only the link's one-second tick
// is left, and each of its rounds of the loop cost an input as much as the rest of its run. A form
// or list that has no request waiting for its answer starts no delay that long, so its clock stops
// after its own short ones.
//
// The screens run on the screen test kit (virtual time, a key window, the trade link's double),
// set up once per process; each input gets a fresh screen and a fresh logged-in session state.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Quote/Lists/StockArray.h"
#include "Classes/Trade/Funds/RIvoduFundSGView.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"
#include "Classes/Trade/Margin/XyDbphz.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"
#include "Classes/Trade/Queries/RIvoduUserInfoView.h"
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"
#include "Classes/Views/Popups/popFxtsViewController.h"
#include "fuzz/ScreenRuns.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"

namespace {

using screentest::TradeLinkDouble;

// The request kinds an answer may come under: every kind a form asks and the list kinds with their
// page modes (kind + 1000 to 1004), the margin kinds and their pages.
std::vector<int32_t> Kinds() {
    std::vector<int32_t> kinds;
    for (int32_t k = 0; k < 1300; ++k) kinds.push_back(k);
    for (int32_t k = 8100; k < 8200; ++k) kinds.push_back(k);
    for (int32_t k = 9120; k < 9200; ++k) kinds.push_back(k);
    return kinds;
}

class Screens : public fuzz_screens::Runner {
public:
    static constexpr int kScreens = 19;

    void Run(uint8_t pick, const std::string& text) {
        Fresh();
        auto answer = std::make_shared<ParseRecv>();
        answer->parseText(text);
        const int screen = pick % kScreens, variant = pick / kScreens;
        switch (screen) {
            case 14: WatchList(answer); break;
            case 15: NameAndFunds(answer); break;
            case 16: Batch(answer); break;
            case 17: FundRisk(answer); break;
            case 18: RiskWindow(answer, variant); break;
            default: EveryKind(Make(screen), answer); break;
        }
        Settle();   // an alert's OK may send a request
        Finish(screen >= 14 || Awaited() ? hub->g_TradeComm()->njobtimeout + popFxtsViewController::kBackstopMargin + 1
                                         : kFormDelays);
    }

private:
    // The forms' and lists' own delays (the end of an edit, a slider's step) are half a second at
    // most; beyond them only the trade link's one-second tick runs, unless a request waits for its
    // answer, whose time-out then comes to the form.
    static constexpr double kFormDelays = 2;

    // Whether a request (heartbeats aside) waits for its answer.
    bool Awaited() const {
        for (const auto& request : trades->requests())
            if (!request.answered && request.kind != RIvoduComm::kHeartbeat) return true;
        return false;
    }

    void EveryKind(const std::shared_ptr<HostedTradeView>& form, const std::shared_ptr<ParseRecv>& answer) {
        static const std::vector<int32_t> kinds = Kinds();
        for (int32_t kind : kinds) form->OnReceiveData(kind, answer);
        Settle();
        form->cleanscreen();
        form->removeFromSuperview();
    }

    void WatchList(const std::shared_ptr<ParseRecv>& answer) {
        auto watch = DataVADComponent::make(cg::Rect(0, 0, 330, 600), hub);
        window->addSubview(watch);
        loop.runUntilIdle();
        for (int32_t kind = 8400; kind <= 8403; ++kind) watch->OnReceiveData(kind, answer);
        Settle();
        watch->removeFromSuperview();
        // A download saved the list; the next input starts from none.
        std::remove(StockArray::pathFor(StockArray::kWatchListName).c_str());
    }

    // A buy form with 600000 typed: the security's market is known and its name and funds asked;
    // the input answers that, and a risk level there raises the notice or the question.
    void NameAndFunds(const std::shared_ptr<ParseRecv>& answer) {
        auto form = Order(ordertable::Buy);
        typeCode(*form->gpcodeText, "600000", 0.5);
        AnswerWaiting(answer);
        Settle();
        form->cleanscreen();
        form->removeFromSuperview();
    }

    // A batch buy of 1000 in slices of 300 the person confirmed: four orders out, each answered by
    // the input.
    void Batch(const std::shared_ptr<ParseRecv>& answer) {
        auto form = Order(ordertable::BatchBuy);
        trades->script(51, TradeLinkDouble::table({141, 301, 1223, 946}, {{"浦发银行", "100000.00", "0", "10.00"}}));
        typeCode(*form->gpcodeText, "600000", 0.5);
        typeInto(*form->dbsltext, "300");
        typeInto(*form->gpnumText, "1000");
        ui::test::tap(*form->doneButton);
        loop.runUntilIdle();
        if (auto box = ui::test::topAlert(); box && box->visible()) box->press(0);
        loop.runUntilIdle();
        for (size_t slice = 0; slice < trades->requestsOf(9).size(); ++slice) AnswerWaiting(answer);
        Settle();
        form->cleanscreen();
        form->removeFromSuperview();
    }

    // A fund purchase of a fund, confirmed with the risk check on: its answer runs the risk steps.
    void FundRisk(const std::shared_ptr<ParseRecv>& answer) {
        auto& client = *hub->clientinfos;
        client.tradeccf = std::make_shared<Tradeccf>();
        client.tradeccf->loadTradeccf();
        hub->getJjdmInfo(tradekit::fundCodes().get());
        hub->getJjZhInfo(tradekit::fundAccounts({{"01", "华夏基金", "F0001"}}).get());
        trades->script(50, TradeLinkDouble::table({301}, {{"500.00"}}));
        auto form = wire(RIvoduFundSGView::make(cg::Rect(0, 0, 374, 600), 100, 250, 1, false, hub));
        form->ResetJjgs(false, false);
        form->m_bButtonshowflag = true;
        form->cleanscreen();
        show(form);
        typeCode(*form->jjdmText, "000001", 1);
        typeInto(*form->sgValueText, "200");
        pressTagged(*form, FundForm::kDoneTag);
        if (auto box = ui::test::topAlert(); box && box->visible()) box->press(0);
        loop.runUntilIdle();
        AnswerWaiting(answer);
        Settle();
        form->cleanscreen();
        form->removeFromSuperview();
    }

    // The risk window as the shell shows it for a notice: the notice is the answer's message;
    // one of its buttons is pressed and what that sent is answered by the input too.
    void RiskWindow(const std::shared_ptr<ParseRecv>& answer, int variant) {
        static constexpr int kFlags[] = {2, 4, 5, 9, 6};
        const int flag = kFlags[variant % 5];
        const bool confirm = (variant / 5) % 2 == 0;
        auto notice = ns::Dictionary::make({{"retinfo", answer->getFieldData(0, 149)},
                                            {"lx", flag},
                                            {"messagetitle", answer->getFieldData(0, 1284)},
                                            {"url", answer->getFieldData(0, 1249)}});
        auto popup = popFxtsViewController::initWithflag(23, hub, notice);
        popup->setMydelegate(popups);
        Present(popup);
        if (auto* button = popup->m_pwltpview()->button(confirm ? ETWltpview::kConfirmTag : ETWltpview::kCancelTag))
            ui::test::tap(*button);
        loop.runUntilIdle();
        AnswerWaiting(answer);
        Settle();
        Dismiss();
    }

    // Answers the oldest request still waiting, if one is (heartbeats aside).
    void AnswerWaiting(const std::shared_ptr<ParseRecv>& answer) {
        if (Awaited()) trades->answerNext(answer);
    }

    std::shared_ptr<RIvoduWTView> Order(int32_t mode) {
        trades->script(62, TradeLinkDouble::table({100, 141}, {{"1", "浦发银行"}}));
        trades->script(4, TradeLinkDouble::table({930, 910, 949, 946}, {{"10.05", "10.04", "10.05", "10.00"}}));
        trades->script(5, TradeLinkDouble::table({201, 301}, {{"5000", "100000.00"}}));
        auto form = wire(RIvoduWTView::make(cg::Rect(0, 0, 374, 620), 100, 250, mode, 1, false, hub, true));
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }

    std::shared_ptr<HostedTradeView> Make(int screen) {
        const cg::Rect order(0, 0, 374, 620), list(0, 0, 760, 500);
        switch (screen) {
            case 0:
            case 1: return Shown(RIvoduWTView::make(order, 100, 250, screen, 1, false, hub, true));
            case 2: return Shown(RIvoduRZRQWTView::make(order, 100, 250, 0, false, hub));
            case 3: return Shown(ETTradeWTViewHK::make(order, 100, 250, 0, false, false, true, hub));
            case 4: return Shown(RIvoduWTViewQH::make(order, 100, 250, false, hub, true));
            case 5: return Shown(XyDbphz::make(cg::Rect(0, 0, 374, 560), 100, 250, false, hub));
            case 6:
            case 7: {
                auto cancels = wire(RIvoduWTCancelView::initWithFram(list, screen == 6 ? 0 : 9, hub));
                cancels->cleanscreen();
                return Listed(cancels);
            }
            case 8: return Cancelling(list);
            default: {
                static constexpr std::pair<int32_t, int32_t> kQueries[] = {{2, 2}, {2, 10}, {2, 37}, {2, 60}, {8162, 8161}};
                const auto [group, kind] = kQueries[screen - 9];
                auto queries = wire(RIvoduUserInfoView::initWithFram(list, group, hub));
                queries->m_fullScreenFlag = true;
                queries->cleanscreen();
                queries->WTtag = group;
                queries->setTag(kind);
                return Listed(queries);
            }
        }
    }
    template <class Form>
    std::shared_ptr<HostedTradeView> Shown(std::shared_ptr<Form> form) {
        wire(form);
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }
    template <class List>
    std::shared_ptr<HostedTradeView> Listed(std::shared_ptr<List> view) {
        window->addSubview(view);
        view->onviewWillAppear(false);
        view->onviewDidAppear(false);
        loop.runUntilIdle();
        return view;
    }
    // A stock cancel list whose first order the person double-tapped and confirmed: its cancel is
    // out, so the answer lands on a cancel in flight (and, as a page, under its confirmed row).
    std::shared_ptr<HostedTradeView> Cancelling(const cg::Rect& frame) {
        auto cancels = wire(RIvoduWTCancelView::initWithFram(frame, 0, hub));
        cancels->cleanscreen();
        Listed(cancels);
        const auto page = TradeLinkDouble::table(
            {140, 141, 131, 145, 144, 146, 143, 123, 100, 130, 125},
            {{"600000", "浦发银行", "买入", "10.00", "100", "300001", "09:30:05", "A123456789", "1", "0", "2"},
             {"000001", "平安银行", "卖出", "12.00", "200", "300002", "09:31:00", "0123456789", "0", "1", "2"}});
        cancels->OnReceiveData(cancels->GetQueryindexFromTag() + paged::Refresh, page);
        loop.runUntilIdle();
        if (cancels->rowCount() > 0) {
            listtest::touchRow(*cancels, 0, 2);
            loop.runUntilIdle();
            if (auto box = ui::test::topAlert(); box && box->visible()) box->press(0);
            loop.runUntilIdle();
        }
        return cancels;
    }
};

}  // namespace

#ifdef QOR_LIBFUZZER
// See fuzz_screens::LowerRareFeatureThreshold: a screen reaches tens of thousands of features.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return fuzz_screens::LowerRareFeatureThreshold(argc, argv);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static Screens* screens = fuzz_screens::Runner::Once<Screens>();
    if (size == 0) return 0;
    screens->Run(data[0], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
