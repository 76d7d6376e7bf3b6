#pragma once
// The pop-ups under test: a host screen that presents them as the main screen does (a centred
// form sheet) and records their answers, over the screen fixture's hub with a cache folder.

#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/localCache.h"
#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/support/ScreenFixture.h"

namespace popuptest {

// Presents pop-ups and notes "done:<kind>" / "cancel:<kind>".
class Host : public ui::ViewController, public jjkhxyDelegate {
public:
    void popkhxywindow(int kind, const ns::Value&) override { answers.push_back("pop:" + std::to_string(kind)); }
    void donekhxyBtnClick(int kind) override { answers.push_back("done:" + std::to_string(kind)); }
    void cancelkhxyBtnClick(int kind) override { answers.push_back("cancel:" + std::to_string(kind)); }
    std::vector<std::string> answers;
};

class PopupFixture : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        model::setHomeDirectory(tempDir());
        // The pictures go where the new home's image folder is.
        QorNSExtendedData::ReleaseDict();
        screentest::installShippedImages();
        auto cache = localCache::initmainInfo();
        cache->initloginInfo("QOR");
        hub->clientinfos->caches = cache;
        hub->fiosversion = 9.3f;
        host = std::make_shared<Host>();
        window->setRootViewController(host);
        loop.runUntilIdle();
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        host.reset();
        ScreenFixture::TearDown();
        model::setHomeDirectory("");
    }
    // Shows `vc` as a form sheet of `size` and lets it appear.
    void present(const std::shared_ptr<ui::ViewController>& vc, cg::Size size) {
        vc->modalPresentationStyle = ui::ModalPresentationStyle::FormSheet;
        vc->preferredContentSize = size;
        host->presentViewController(vc, false);
        loop.runUntilIdle();
    }
    // The message of the alert on top, "" without one; answers it with its first button.
    std::string takeAlert() {
        auto alert = ui::test::topAlert();
        if (!alert || !alert->visible()) return "";
        const std::string message = alert->message();
        ui::test::answer(*alert, 0);
        loop.runUntilIdle();
        return message;
    }
    ui::View& find(ui::View& root, const std::string& text) {
        return *ui::test::findOne(root, ui::test::Query::byText(text));
    }

    std::shared_ptr<Host> host;
};

}  // namespace popuptest
