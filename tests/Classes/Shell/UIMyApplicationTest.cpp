// The application class's touch check: a touch counts as trade activity at the next 20-second tick.

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Shell/UIMyApplication.h"
#include "DelegateTestSupport.h"

namespace {

class TouchCheck : public shelltest::DelegateFixture {
protected:
    void SetUp() override {
        DelegateFixture::SetUp();
        makeShellBundle(true, "3.09", "1", {{"rIvodu.xml", shelltest::brokerFile()}});
        application = UIMyApplication::init();
        ui::Application::install(application);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        launch();
    }
    int64_t lastActivity() { return delegate->mainGetdata()->clientinfos->m_nlastjyopertime; }
    void touchScreen() {
        ui::test::touch(ui::TouchPhase::Began, {{500, 300}});
        ui::test::touch(ui::TouchPhase::Ended, {{500, 300}});
    }
    std::shared_ptr<UIMyApplication> application;
};

TEST_F(TouchCheck, TouchesMarkTradeActivityAtTheNextTickWhileLoggedIn) {
    touchScreen();   // during the launch, before the hub: consumed at the tick
    EXPECT_TRUE(application->touchFlag());
    loop.advance(20);
    EXPECT_FALSE(application->touchFlag());

    ASSERT_TRUE(delegate->doInitPara());
    const int64_t start = lastActivity();
    touchScreen();
    loop.advance(20);   // logged out: consumed without a mark
    EXPECT_EQ(lastActivity(), start);

    delegate->mainGetdata()->tradeLoginFlag = true;
    loop.advance(20);   // no new touch since the last tick
    EXPECT_EQ(lastActivity(), start);
    touchScreen();
    touchScreen();
    loop.advance(5);
    EXPECT_EQ(lastActivity(), start);   // the mark waits for the tick
    loop.advance(15);
    EXPECT_EQ(lastActivity(), start + 60);   // the tick at 80 s; the state was made at 20 s
}

}  // namespace
