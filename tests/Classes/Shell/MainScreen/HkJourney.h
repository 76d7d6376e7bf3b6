#pragma once
// What a person does with the Hong Kong account against the sandbox broker: logs in with it, opens
// the full-width trade screen and waits for the positions list it opens with, answers the shell's
// trade password pop-up (the account confirms Hong Kong orders with its password) or dismisses it,
// and reads the broker's books for the account.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "OrderJourney.h"
#include "Classes/Views/Popups/popMmViewController.h"
#include "platform/foundation/Bundle.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/peers/trade/TradeHkDesk.h"

namespace mainscreentest {

class HkJourney : public OrderJourney {
protected:
    void SetUp() override {
        OrderJourney::SetUp();
        ns::Bundle::main().setResourcePath(shippedBundle());
        useSandboxTrade();
    }
    // The bundle as the packaging step lays it out for what these forms read: the shipped files
    // and the text resources (the IPO risk disclosure "ggipofx.txt" among them) side by side.
    static std::string shippedBundle() {
        namespace fs = std::filesystem;
        const fs::path source(std::string(QOR_SOURCE_DIR) + "/resources");
        const fs::path bundle = fs::path(std::string(QOR_BINARY_DIR)) / "hk-journey-bundle";
        fs::create_directories(bundle);
        for (const char* folder : {"bundle", "text"})
            for (const auto& entry : fs::directory_iterator(source / folder)) {
                const fs::path link = bundle / entry.path().filename();
                std::error_code ignored;
                if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(entry.path(), link, ignored);
            }
        return bundle.string();
    }
    RIvoduDetailView& screen() { return *main->tradeDetailView; }
    peers::Ledger ledger() { return broker.desk().Snapshot(peers::TradeHkDesk::kHongKongAccount).ledger; }

    // Logs in with the Hong Kong account and opens the full-width trade screen; the positions list
    // it opens with has its answer first (a late answer would come in front of a form).
    void logInHongKong() {
        logIn(peers::TradeHkDesk::kHongKongAccount);
        if (HasFatalFailure()) return;
        openTheTradeScreen();
        if (HasFatalFailure()) return;
        usePangoMetrics();
        waitForList(*screen().userInfoView);
    }
    void waitForList(PagedListView& list) {
        ASSERT_TRUE(loop.waitFor([&] { return list.baddflag && !list.m_bbusy; }, 30));
        loop.runUntilIdle();
    }
    std::string waitForAlert() {
        loop.waitFor([&] { return !alertShown().empty(); }, 30);
        return alertShown();
    }
    // The pop-up the shell presents, once it is there.
    template <class Popup>
    std::shared_ptr<Popup> presented() {
        loop.waitFor([&] { return bool(std::dynamic_pointer_cast<Popup>(main->presentedViewController())); }, 30);
        loop.runUntilIdle();
        return std::dynamic_pointer_cast<Popup>(main->presentedViewController());
    }
    void press(ui::View& form, int tag) {
        // The button row is drawn once, however often the table was reloaded.
        auto found = ui::test::find(form, ui::test::Query::byTag(tag));
        ASSERT_EQ(found.size(), 1u) << tag;
        ui::test::tap(*found.front());
        loop.runUntilIdle();
    }
    // Types the trade password into the shell's pop-up and presses its OK.
    void giveTradePassword(const char* picture = nullptr) {
        auto prompt = presented<popMmViewController>();
        ASSERT_TRUE(prompt) << alertShown();
        if (picture) snap(picture);
        ui::test::type(*prompt->jymmtext(), peers::SandboxAccounts::kPassword);
        press(*prompt->view(), popMmViewController::kConfirmTag);
    }
    // Closes the shell's trade password pop-up with its cancel button.
    void dismissTradePassword() {
        auto prompt = presented<popMmViewController>();
        ASSERT_TRUE(prompt) << alertShown();
        press(*prompt->view(), popMmViewController::kCancelTag);
        ASSERT_FALSE(main->presentedViewController());
    }
};

}  // namespace mainscreentest
