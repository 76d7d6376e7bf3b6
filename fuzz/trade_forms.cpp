// The trade answers after the parse, as the screens take them: one answer text, parsed as the trade
// link parses it, delivered under every request kind to one screen the first byte of the input
// chooses: an order form (A-share buy and sell, margin, Hong Kong, futures), the margin collateral
// form, the cancel list (stock and futures orders, and one with the cancel of a row the person
// confirmed still out), an account query (shareholders, funds, new issues, a paged list, margin
// details) or the watch list's copy on the trade server (its upload and its download, which
// replaces the list or refuses it). The lists have asked for their first page, so the answer also
// lands as that page. The alerts an answer raises are answered with their first button, as a person
// pressing OK would. Nothing may crash or read outside what it was given.
//
// The screens run on the screen test kit (virtual time, a key window, the trade link's double),
// set up once per process; each input gets a fresh screen and a fresh logged-in session state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/Margin/XyDbphz.h"
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"
#include "Classes/Trade/Queries/RIvoduUserInfoView.h"
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

// The request kinds an answer may come under: every kind a form asks and the list kinds with their
// page modes (kind + 1000 to 1004), the margin kinds and their pages, and the watch-list copy's.
std::vector<int32_t> Kinds() {
    std::vector<int32_t> kinds;
    for (int32_t k = 0; k < 1300; ++k) kinds.push_back(k);
    for (int32_t k = 8100; k < 8200; ++k) kinds.push_back(k);
    for (int32_t k = 8400; k < 8404; ++k) kinds.push_back(k);
    for (int32_t k = 9120; k < 9200; ++k) kinds.push_back(k);
    return kinds;
}

class Screens : public tradekit::TradeFormFixture {
public:
    Screens() { SetUp(); }
    // Puts back what the set-up changed and removes its folder.
    void Close() { TearDown(); }
    void TestBody() override {}

    // The screens an input may choose.
    static constexpr int kScreens = 15;

    void Run(int screen, const std::string& text) {
        hub->clientinfos = std::make_shared<ClientInfo>();
        screentest::useColorSet(*hub->clientinfos);
        session.apply(*hub);
        trades.reset();
        trades = std::make_unique<screentest::TradeLinkDouble>(hub);

        auto answer = std::make_shared<ParseRecv>();
        answer->parseText(text);

        if (screen == kScreens - 1) {
            auto watch = DataVADComponent::make(cg::Rect(0, 0, 330, 600), hub);
            window->addSubview(watch);
            loop.runUntilIdle();
            for (int32_t kind = 8400; kind <= 8403; ++kind) watch->OnReceiveData(kind, answer);
            Settle();
            watch->removeFromSuperview();
            loop.runUntilIdle();
            return;
        }
        const std::shared_ptr<HostedTradeView> form = Make(screen);
        static const std::vector<int32_t> kinds = Kinds();
        for (int32_t kind : kinds) form->OnReceiveData(kind, answer);
        Settle();
        form->cleanscreen();
        form->removeFromSuperview();
        loop.runUntilIdle();
    }

private:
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
        const auto page = screentest::TradeLinkDouble::table(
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
    // Runs what the answers started and answers the boxes they raised (a bounded number: an OK
    // may raise the next box).
    void Settle() {
        loop.runUntilIdle();
        for (int i = 0; i < 32; ++i) {
            auto top = ui::test::topAlert();
            if (!top || !top->visible()) break;
            top->press(0);
            loop.runUntilIdle();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static Screens* screens = [] {
        auto* made = new Screens;
        std::atexit([] { screens->Close(); });
        return made;
    }();
    if (size == 0) return 0;
    screens->Run(data[0] % Screens::kScreens, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
