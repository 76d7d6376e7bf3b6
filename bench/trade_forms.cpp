// The trade forms' budgets, each beside an anchor run in the same pairs:
//
//   BM_OrderConfirmToBytes   the A-share buy form filled by its lookup chain; "确 定" tapped, the
//                            confirmation's "买入确认" tapped, until the order's bytes are written
//                            to the real trade link's socket (goal < 2 ms CPU). Anchor: the link's
//                            floor for the same request text: sealing, the HTTP message and one
//                            send() on a loopback socket.
//   BM_OrderFormOpen         a buy form made, shown, its code typed, its lookup
//                            chain answered over loopback by the sandbox broker's desk, and its
//                            first frame drawn (goal < 16 ms, wall clock). Anchor: the first frame
//                            of the same form already filled, put back on the window (laid out and
//                            drawn afresh).
//   BM_QueryPage1000         a 1,000-row answer of the cancel list parsed, converted, sorted and
//                            laid out in the result grid (goal < 8 ms CPU). Anchor: the trade
//                            link's parse of the same answer text alone.
//   BM_QueryScroll10000      a 10,000-row cancel list scrolled three rows and repainted, frame by
//                            frame (goal < 16 ms a frame). Anchor: the same list holding 40 rows,
//                            scrolled and repainted the same way.
//
// The forms run in the screen kit (virtual clock, key window, pango text metrics); the order
// form talks to the sandbox broker's account desk behind the fake trade server, so both sides of
// the link are the real ones.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeRequest.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"
#include "bench/LoopbackSockets.h"
#include "bench/PairedRatio.h"
#include "platform/graphics/Context.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Snapshot.h"
#include "tests/Classes/Net/TradeLink/TradeLinkFixture.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeAccountDesk.h"

namespace {

using bench_ratio::Clock;
using bench_ratio::Now;

// The screen kit outside a test: set up on construction, torn down on destruction.
class FormBench : public tradekit::TradeFormFixture {
public:
    FormBench() {
        SetUp();
        usePangoMetrics();
    }
    ~FormBench() override {
        if (server) server->Stop();
        TearDown();
    }
    void TestBody() override {}
    using TradeFormFixture::hub;
    using TradeFormFixture::loop;
    using TradeFormFixture::show;
    using TradeFormFixture::trades;
    using TradeFormFixture::window;
    using TradeFormFixture::wire;

    // Takes the trade double off the hub, so requests go through the real link to a fake trade
    // server answering from the sandbox's account desk, and connects the link.
    bool useSandboxLink() {
        trades.reset();
        hub->inputSave->accout = "88000001";
        const sys::SecretString key = sys::Settings::shared().secret("Tokens.trade_key_text");
        server = std::make_unique<peers::FakeTradeServer>(std::string(key.reveal()));
        server->SetHandler([this](const peers::TradeRequest& r) {
            auto a = desk.Answer(r);
            return a ? *a : peers::TradeAnswer{peers::TradeRefusal("-1", "no answer")};
        });
        if (!server->Start()) return false;
        useLoopbackTradeSite(*hub->clientinfos, server->Port());
        auto comm = hub->g_TradeComm();
        if (comm->connect(false, false) != 1) return false;
        if (!loop.waitFor([&] { return comm->m_bconokflag; })) return false;
        comm->tradeLoginFlag = true;
        return true;
    }

    std::shared_ptr<RIvoduWTView> openBuyForm() {
        auto form = wire(RIvoduWTView::make(cg::Rect(0, 0, 374, 560), 100, 250, 0, 1, false, hub, true));
        form->m_bButtonshowflag = true;
        show(form);
        return form;
    }
    // The person types the code; the sixth digit ends the entry half a second later (on the
    // virtual clock) and starts the lookup chain.
    void enterCode(RIvoduWTView& form) {
        ui::test::type(*form.gpcodeText, "600000");
        loop.advance(0.5);
    }
    // The chain has answered when the largest quantity shows.
    bool waitForChain(RIvoduWTView& form) {
        return loop.waitFor([&] { return !form.maxbuysellLabel->text().empty(); });
    }

    peers::TradeAccountDesk desk;
    std::unique_ptr<peers::FakeTradeServer> server;
};

double cpuNow() { return Now(Clock::kThreadCpu); }
double wallNow() { return Now(Clock::kWall); }

// A loopback connection whose far end drains everything it gets.
struct DrainedSocket {
    int fd = -1;
    std::thread drain;
    DrainedSocket() {
        uint16_t port = 0;
        const int listener = bench_sockets::Listen(&port);
        fd = bench_sockets::ConnectTo(port);
        const int peer = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        drain = std::thread([peer] {
            char buf[65536];
            while (::recv(peer, buf, sizeof buf, 0) > 0) {
            }
            ::close(peer);
        });
    }
    ~DrainedSocket() {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        drain.join();
    }
};

void BM_OrderConfirmToBytes(benchmark::State& state) {
    FormBench kit;
    if (!kit.useSandboxLink()) return state.SkipWithError("the sandbox trade link did not connect");
    auto form = kit.openBuyForm();
    kit.enterCode(*form);
    if (!kit.waitForChain(*form)) return state.SkipWithError("the lookup chain did not answer");
    // More than the account pays for: the desk refuses it, so the form keeps its values.
    ui::test::type(*form->gpnumText, "1000000");
    size_t sent = kit.server->Requests().size();
    bool late = false;
    auto ours = [&] {
        const double start = cpuNow();
        ui::test::tap(*form->doneButton);
        kit.loop.runUntilIdle();
        ui::test::answer(0);
        kit.loop.runUntilIdle();
        const double spent = cpuNow() - start;
        // The bytes left within the timed part when the server has them without another turn of
        // the loop.
        if (!kit.server->WaitForRequests(++sent, 500)) late = true;
        kit.loop.waitFor([&] { return !form->m_btradeingflag; });
        tradekit::answerShownAlert();
        kit.loop.runUntilIdle();
        return spent;
    };
    ours();
    auto requests = kit.server->Requests();
    const std::string text = requests.back().text;
    DrainedSocket socket;
    auto anchor = [&] {
        const double start = cpuNow();
        TradeRequest request;
        request.literal(text);
        const auto frame = request.seal(9, form->windindex, kit.hub->inputSave->sessionID);
        const auto message = RIvoduComm::httpMessage(9, frame);
        benchmark::DoNotOptimize(::send(socket.fd, message.data(), message.size(), MSG_NOSIGNAL));
        return cpuNow() - start;
    };
    bench_ratio::RunSelfTimedPairs(state, ours, anchor, 20);
    if (late) state.SkipWithError("an order's bytes left the link only after the timed part");
}
BENCHMARK(BM_OrderConfirmToBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OrderFormOpen(benchmark::State& state) {
    FormBench kit;
    if (!kit.useSandboxLink()) return state.SkipWithError("the sandbox trade link did not connect");
    cg::BitmapContext frame(1024, 768, 1, true);
    bool unanswered = false;
    auto ours = [&] {
        const double start = wallNow();
        auto form = kit.openBuyForm();
        kit.enterCode(*form);
        if (!kit.waitForChain(*form)) unanswered = true;
        ui::Application::shared().updateViews();
        frame.clearRect(cg::Rect(0, 0, 1024, 768));
        ui::renderFrame(*kit.window, frame);
        const double spent = wallNow() - start;
        form->removeFromSuperview();
        kit.loop.runUntilIdle();
        return spent;
    };
    auto shown = kit.openBuyForm();
    kit.enterCode(*shown);
    kit.waitForChain(*shown);
    auto anchor = [&] {
        const double start = wallNow();
        frame.clearRect(cg::Rect(0, 0, 1024, 768));
        ui::renderFrame(*kit.window, frame);
        return wallNow() - start;
    };
    // The anchor draws the open form alone; each of ours is taken down before the next.
    shown->removeFromSuperview();
    auto anchorOnce = [&] {
        kit.window->addSubview(shown);
        const double t = anchor();
        shown->removeFromSuperview();
        return t;
    };
    bench_ratio::RunSelfTimedPairs(state, ours, anchorOnce, 10);
    if (unanswered) state.SkipWithError("a lookup chain did not answer");
}
BENCHMARK(BM_OrderFormOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

// The cancel list's stock orders as the trade site answers them, `rows` of them.
std::string orderRows(int rows) {
    const std::vector<std::pair<std::string, std::string>> columns{
        {"N140", "证券代码"}, {"N141", "证券名称"}, {"N131", "买卖标志"},   {"N145", "委托价格"},
        {"N144", "委托数量"}, {"N146", "委托编号"}, {"N143", "委托时间"},   {"N123", "股东代码"},
        {"N100", "交易所代码"}, {"N130", "买卖类别"}, {"N125", "账号类别"}, {"N1289", "定位串"}};
    std::vector<std::vector<std::string>> cells;
    cells.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const bool buy = r % 3 != 0;
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", 9 + r / 3600 % 6, r / 60 % 60, r % 60);
        cells.push_back({std::to_string(600000 + r % 1000), r % 2 ? "浦发银行" : "平安银行", buy ? "买入" : "卖出",
                         std::to_string(10 + r % 7) + "." + std::to_string(10 + r % 90), std::to_string(100 * (1 + r % 50)),
                         std::to_string(300001 + r), time, "A123456789", "1", buy ? "0" : "1", "2",
                         std::to_string(rows)});
    }
    return peers::TradeTable("ok", columns, cells);
}

// A cancel list as a trade host shows it, its refresh out on the trade double.
struct CancelList {
    FormBench& kit;
    std::shared_ptr<RIvoduWTCancelView> list;
    int16_t kind = 0;
    explicit CancelList(FormBench& k) : kit(k) {
        list = kit.wire(RIvoduWTCancelView::initWithFram(cg::Rect(0, 0, 1024, 700), 0, kit.hub));
        list->cleanscreen();
        kit.window->addSubview(list);
        list->onviewWillAppear(false);
        list->onviewDidAppear(false);
        kit.loop.runUntilIdle();
        if (!kit.trades->requests().empty()) kind = kit.trades->requests().back().kind;
    }
    // An answer text taken as the link takes it: parsed, then handed to the list's window.
    void answer(const std::string& text) {
        auto parsed = std::make_shared<ParseRecv>();
        parsed->parseText(text);
        parsed->nreqindex = kind;
        kit.hub->g_TradeComm()->areceiver().OnReceive(list->windindex, kind, parsed);
        kit.loop.runUntilIdle();
        ui::Application::shared().updateViews();
    }
};

void BM_QueryPage1000(benchmark::State& state) {
    FormBench kit;
    CancelList cancel(kit);
    if (cancel.kind == 0) return state.SkipWithError("the list sent no query");
    const std::string text = orderRows(1000);
    cancel.answer(text);
    if (cancel.list->rowCount() != 1000) return state.SkipWithError("the list did not take the answer");
    bench_ratio::RunPairs(
        state, [&] { cancel.answer(text); },
        [&] {
            ParseRecv parsed;
            benchmark::DoNotOptimize(parsed.parseText(text));
        });
}
BENCHMARK(BM_QueryPage1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three rows down a frame, back to the top at the end, each frame of the window drawn whole with
// this list alone on it.
struct Scroller {
    CancelList cancel;
    cg::BitmapContext& frame;
    Scroller(FormBench& kit, cg::BitmapContext& f, int rows) : cancel(kit), frame(f) {
        cancel.answer(orderRows(rows));
        cancel.list->setHidden(true);
    }
    void next() {
        cancel.list->setHidden(false);
        auto& v = *cancel.list->grid->vLeft;
        if (v.contentOffset().y >= v.maximumOffset().y) v.setContentOffset(cg::Point{0, 0});
        v.wheel(cg::Point{0, -3 * WTInfoComponent::kRowHeight});
        frame.clearRect(cg::Rect(0, 0, 1024, 768));
        ui::renderFrame(*cancel.kit.window, frame);
        cancel.list->setHidden(true);
    }
};

void BM_QueryScroll10000(benchmark::State& state) {
    FormBench kit;
    cg::BitmapContext frame(1024, 768, 1, true);
    Scroller big(kit, frame, 10000), small(kit, frame, 40);
    if (big.cancel.list->rowCount() != 10000 || small.cancel.list->rowCount() != 40)
        return state.SkipWithError("a list did not take its answer");
    bench_ratio::RunPairs(state, [&] { big.next(); }, [&] { small.next(); });
}
BENCHMARK(BM_QueryScroll10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
