// The screens under a fuzz target: the trade-screen test kit (virtual time, a key window, the trade
// link's double) set up once per process, a fresh logged-in session state for each input, and the
// end of an input's work: its alerts answered with their first button, as a person pressing OK
// would, and the virtual clock run on past every delay and countdown the input started.
//
//   class Screens : public fuzz_screens::Runner { public: void Run(...) { Fresh(); ...; Finish(); } };
//   static Screens* screens = fuzz_screens::Runner::Once<Screens>();
#pragma once

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace fuzz_screens {

// libFuzzer weighs an input by the rare features it reaches, a feature being rare until 255 inputs
// have reached it. A screen reaches tens of thousands, nearly all of them rare for the first
// thousands of inputs, and looking each one up in that long list takes more of a run than the
// screens do. A screen target's LLVMFuzzerInitialize calls this so that a feature stops being rare
// after 16 inputs. A flag on the command line still wins: it comes after this one.
inline int LowerRareFeatureThreshold(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char threshold[] = "-entropic_feature_frequency_threshold=16";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, threshold);
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
    return 0;
}


class Runner : public tradekit::TradeFormFixture {
public:
    Runner() {
        // The statics an input's screens first use are made now, before the exit handler that
        // closes the runner is registered, so that they are still there when it runs.
        ui::firstResponder();
        SetUpInMemory();
        resting = std::make_shared<ClientInfo>();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        loop.runUntilIdle();
    }
    // Puts back what the set-up changed and removes its folder.
    void Close() {
        window->setRootViewController(nullptr);
        root.reset();
        resting.reset();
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
        // The hub's trade senders keep the session state they were built on until a request goes
        // out under another, so the input's state would go only in the next input. Built again on
        // the runner's resting state, they let go of it now.
        hub->clientinfos = resting;
        hub->tradeSenders();
        hub->clientinfos.reset();
        // The quote link's double keeps every operation it was given.
        quotes->clear();
        loop.runUntilIdle();
        // The trade receiver registry drops the entries of receivers that went at its next
        // registration, and each entry holds its receiver's block: a stand-in registered now, and
        // gone at once, lets go of the input's screens (its own entry goes in the next input).
        if (const auto& link = hub->g_TradeComm()) link->areceiver().SetWinobjs(std::make_shared<TradeReceiver>());
        // The first responder is held weakly, and a field of the input's screen that had the focus
        // when the screen went is held by that reference until another takes the focus: a
        // stand-in takes it and gives it up.
        if (auto standIn = ui::make<ui::TextField>(cg::Rect()); standIn->becomeFirstResponder())
            standIn->resignFirstResponder();
        // The notification center forgets observers that went only when something is posted. A
        // form that lost an answer watches the link for its return, and its entry (with the form's
        // block, which the entry's weak reference holds) would stay until some later post.
        ns::NotificationCenter::defaultCenter().post(kInputEnd);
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

private:
    static constexpr const char* kInputEnd = "FuzzScreensInputEnd";

    // Sets up with the runner's folder (the session's home, the watch list a download saves)
    // in memory where the system has a memory file system: inputs write, sync and remove files
    // there, and on a disk shared with other work each sync waited for the device longer than
    // the input ran.
    void SetUpInMemory() {
        static constexpr const char* kMemory = "/dev/shm";
        struct statfs fs {};
        const bool inMemory = ::statfs(kMemory, &fs) == 0 && fs.f_type == TMPFS_MAGIC &&
                              ::access(kMemory, W_OK | X_OK) == 0;
        const char* was = std::getenv("TMPDIR");
        const std::optional<std::string> previous = was ? std::optional<std::string>(was) : std::nullopt;
        if (inMemory) ::setenv("TMPDIR", kMemory, 1);
        SetUp();
        if (previous)
            ::setenv("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::shared_ptr<ClientInfo> resting;
};

}  // namespace fuzz_screens
