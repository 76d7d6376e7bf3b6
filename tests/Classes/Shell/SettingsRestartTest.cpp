// A person's road through the parameter settings across a restart: the application launches to
// the main screen, the system menu's parameter page is changed by touch, the application is torn
// down and launched again over the same home folder, and the page shows what was chosen.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Params.h"
#include "DelegateTestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileManager.h"
#include "platform/uikit/Popover.h"
#include "platform/uikit/Slider.h"
#include "platform/uikit/Switch.h"

namespace {

class SettingsRestart : public shelltest::DelegateFixture {
protected:
    // A launch after the first (no disclaimer) that runs the chain to the main screen: no site
    // answers the speed test, and the version answer asks for no update.
    void launchToMainScreen() {
        bridge = std::make_shared<shelltest::ScriptedBridge>();
        requests.clear();
        answers.clear();
        delegate = makeDelegate();
        delegate->siteProbe = [](const std::string&, int) { return std::optional<double>(); };
        delegate->didFinishLaunching(app(), ns::Value());
        loop.advance(0.7);
        ASSERT_TRUE(loop.waitFor([&] { return !requests.empty(); }));
        answers.back().invoke(dict({{"RESULTSTAT", "1"}, {"MAJORVER", "3"}, {"MINORVER", "28"}, {"isPatch", "0"}}));
        loop.runUntilIdle();
        ASSERT_TRUE(delegate->mainController());
    }
    // The system button of the bottom bar, then the menu's parameter row.
    std::shared_ptr<CoParmaViewController> openParameters() {
        auto& main = *delegate->mainController();
        main.loginBtnClick();
        loop.runUntilIdle();
        EXPECT_TRUE(main.systemPopover->isPopoverVisible());
        auto& table = *main.systemlist->myTableView;
        ui::test::selectRow(table, {1, 1});
        loop.runUntilIdle();
        EXPECT_EQ(main.systemlist->topViewController(), main.systemlist->CoParma);
        return main.systemlist->CoParma;
    }
    ui::Switch& switchAt(CoParmaViewController& page, ui::IndexPath path, int tag) {
        auto view = page.tableView()->cellForRow(path)->contentView()->viewWithTagRef(tag);
        return static_cast<ui::Switch&>(*view);
    }
};

TEST_F(SettingsRestart, ChangedParametersAreOnScreenAfterARestart) {
    // The shipped colour set, so that the pages read as they do in the product.
    const auto colours = ns::readFile(std::string(QOR_SOURCE_DIR) + "/resources/bundle/colorset.xml");
    ASSERT_TRUE(colours);
    makeShellBundle(true, "3.09", "1", {{"rIvodu.xml", shelltest::brokerFile()}, {"colorset.xml", *colours}});
    ns::FileManager::defaultManager().createDirectory(ZezoForQORAppDelegate::cacheRoot(), true);
    ns::atomicWrite(ZezoForQORAppDelegate::acceptedMarker(), "");   // the disclaimer was accepted
    launchToMainScreen();
    auto page = openParameters();
    ASSERT_TRUE(page);
    EXPECT_TRUE(switchAt(*page, {0, 0}, CoParmaViewController::FastestSwitchTag).isOn());
    EXPECT_TRUE(switchAt(*page, {1, 0}, CoParmaViewController::RefreshSwitchTag).isOn());
    EXPECT_EQ(page->refreshLabel->text(), "8");

    ui::test::toggle(switchAt(*page, {0, 0}, CoParmaViewController::FastestSwitchTag));
    ui::test::toggle(switchAt(*page, {1, 0}, CoParmaViewController::RefreshSwitchTag));
    ui::test::setSliderValue(*page->hqRefreshSlider, 17.4);
    ui::test::tap(*page->backButton);
    loop.runUntilIdle();

    // The application goes away and starts again over the same home folder.
    window->setRootViewController(nullptr);
    delegate.reset();
    loop.runUntilIdle();
    launchToMainScreen();
    EXPECT_FALSE(delegate->mainGetdata()->clientinfos->hqParams->bautocheckfast);
    page = openParameters();
    ASSERT_TRUE(page);
    EXPECT_FALSE(switchAt(*page, {0, 0}, CoParmaViewController::FastestSwitchTag).isOn());
    EXPECT_FALSE(switchAt(*page, {1, 0}, CoParmaViewController::RefreshSwitchTag).isOn());
    EXPECT_EQ(page->hqRefreshSlider->value(), 17);
    EXPECT_FALSE(page->hqRefreshSlider->isEnabled());
    EXPECT_EQ(page->refreshLabel->text(), "17");
    EXPECT_TRUE(page->hqHostNameLabel->isEnabled());
    usePangoMetrics();
    page->tableView()->reloadData();
    ui::test::snapshot(*window, "settings_after_restart");
}

}  // namespace
