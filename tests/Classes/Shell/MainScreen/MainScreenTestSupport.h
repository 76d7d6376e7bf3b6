#pragma once
// The main screen under test: built on the screen fixture's hub with the mainland index group on,
// made the window's root, laid out for the device's orientation.

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "platform/sys/Device.h"
#include "platform/sys/Settings.h"
#include "tests/support/ScreenFixture.h"

namespace mainscreentest {

class MainScreenFixture : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        auto c = std::make_shared<JyConfig>();
        c->showAB = 1;
        hub->clientinfos->qsconfigs = std::make_shared<QsConfig>();
        hub->clientinfos->qsconfigs->jyconfigs.push_back(c);
        hub->clientinfos->hqParams = std::make_shared<HqParamInfo>();
        hub->clientinfos->jyParams = std::make_shared<JyParamInfo>();
        hub->sortRefreshTime = 12;
        // The wealth panel loads its page only with a wealth site set.
        sys::Settings::shared().set("Hosts.wealth_site", "http://127.0.0.1:27180");
    }
    void TearDown() override {
        if (main) window->setRootViewController(nullptr);
        main.reset();
        ScreenFixture::TearDown();
    }
    // Builds the main screen in `orientation` (the status bar's at construction).
    void build(ui::InterfaceOrientation orientation = ui::InterfaceOrientation::LandscapeRight) {
        app().setStatusBarOrientation(orientation);
        window->setFrame(ui::Screen::main().bounds());
        main = MainViewController::initWithPara(hub);
        window->setRootViewController(main);
        loop.runUntilIdle();
    }
    static void useSystemVersion(const char* version) {
        sys::DeviceProfile profile;
        profile.systemVersion = version;
        sys::setDevice(profile);
    }
    // Whether `v` is on the main screen's view.
    bool onScreen(const ui::ViewRef& v) const { return v->superview() == main->view().get(); }
    int indexOf(const ui::ViewRef& v) const {
        const auto& subs = main->view()->subviews();
        return static_cast<int>(std::find(subs.begin(), subs.end(), v) - subs.begin());
    }
    std::vector<int16_t> sentIds() {
        std::vector<int16_t> ids;
        for (const auto& r : quotes->takeNew()) ids.push_back(r.reqID);
        return ids;
    }
    // The ranking pages asked for since the last look (quote requests 4604), each as its six
    // words: 4604, domain, column, start, count, order.
    std::vector<std::vector<int16_t>> rankingPages() {
        std::vector<std::vector<int16_t>> pages;
        for (const auto& r : quotes->takeNew()) {
            if (r.reqNo != 4604) continue;
            std::vector<int16_t> words;
            for (size_t i = 0; i + 1 < r.body.size(); i += 2)
                words.push_back(static_cast<int16_t>(r.body[i] | r.body[i + 1] << 8));
            pages.push_back(words);
        }
        return pages;
    }
    // Taps tab button `button` of the bottom bar through the touch path.
    void tapTab(int button) {
        auto& mid = *main->barView->midView();
        const cg::Rect r = mid.rectImageviewArray().at(button);
        ui::test::tapAt(mid.convertPointToView(
            cg::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2 + 10}, nullptr));
        loop.runUntilIdle();
    }

    std::shared_ptr<MainViewController> main;
};

}  // namespace mainscreentest
