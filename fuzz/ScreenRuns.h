// The screens under a fuzz target: the trade-screen test kit (virtual time, a key window, the trade
// link's double) set up once per process, a fresh logged-in session state for each input, and the
// end of an input's work: its alerts answered with their first button, as a person pressing OK
// would, and the virtual clock run on past every delay and countdown the input started.
//
//   class Screens : public fuzz_screens::Runner { public: void Run(...) { Fresh(); ...; Finish(); } };
//   static Screens* screens = fuzz_screens::Runner::Once<Screens>();
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/uikit/Application.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/ViewController.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace fuzz_screens {

class Runner : public tradekit::TradeFormFixture {
public:
    Runner() {
        // The statics an input's screens first use are made now, before the exit handler that
        // closes the runner is registered, so that they are still there when it runs.
        ui::firstResponder();
        SetUp();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        loop.runUntilIdle();
    }
    // Puts back what the set-up changed and removes its folder.
    void Close() {
        window->setRootViewController(nullptr);
        root.reset();
        TearDown();
    }
    void TestBody() override {}

    // The runner of the process, made on first use and closed at exit.
    template <class Screens>
    static Screens* Once() {
        static Screens* made = nullptr;
        made = new Screens;
        std::atexit([] {
            made->Close();
            delete made;
        });
        return made;
    }

protected:
    // A fresh session state and trade link double for the next input.
    void Fresh() {
        // The colour file is read once: its values are all the session takes from it.
        static const tagEMBCLRCFG colours = [] {
            ClientInfo shipped;
            screentest::useColorSet(shipped);
            return shipped.colorcfg;
        }();
        // The boxes the last input answered and what the recorders noted go with it, so that no
        // input leaves more behind than the one before.
        ui::Application::install(nullptr);
        window->makeKeyAndVisible();
        host = std::make_shared<tradekit::HostRecorder>();
        pickers = std::make_shared<tradekit::PickerRecorder>();
        popups = std::make_shared<tradekit::PopupRecorder>();
        quoteShell = std::make_shared<tradekit::QuoteShellRecorder>();
        watchList = std::make_shared<tradekit::WatchListRecorder>();
        hub->clientinfos = std::make_shared<ClientInfo>();
        hub->clientinfos->colorcfg = colours;
        session.apply(*hub);
        trades.reset();
        trades = std::make_unique<screentest::TradeLinkDouble>(hub);
    }
    // Runs what the answers started and answers the boxes they raised (a bounded number: an OK may
    // raise the next box).
    void Settle() {
        loop.runUntilIdle();
        for (int i = 0; i < 32; ++i) {
            auto top = ui::test::topAlert();
            if (!top || !top->visible()) break;
            top->press(0);
            loop.runUntilIdle();
        }
    }
    // Ends the input's work: past the longest countdown a screen runs, and every box answered.
    // What the input was given goes with it (see Leave).
    void Finish(double seconds = 120) {
        Settle();
        loop.advance(seconds);
        Settle();
        Leave();
    }
    // Lets go of the input's session state, recorders, boxes and trade link double before the input
    // returns. Left for the next input to drop, they made an input that kept more than the one
    // before it look like a leak, and libFuzzer's leak check of such an input (the input run again
    // and the whole heap scanned) cost more than the input.
    void Leave() {
        ui::Application::install(nullptr);
        host.reset();
        pickers.reset();
        popups.reset();
        quoteShell.reset();
        watchList.reset();
        trades.reset();
        hub->clientinfos.reset();
        loop.runUntilIdle();
    }
    // Shows a pop-up as the shell does, over the window's root.
    void Present(const std::shared_ptr<ui::ViewController>& popup) {
        popup->modalPresentationStyle = ui::ModalPresentationStyle::FormSheet;
        popup->preferredContentSize = cg::Size{370, 380};
        root->presentViewController(popup, false);
        loop.runUntilIdle();
    }
    void Dismiss() {
        if (root->presentedViewController()) root->dismissViewController(false);
        loop.runUntilIdle();
    }

    std::shared_ptr<ui::ViewController> root;
};

}  // namespace fuzz_screens
