/*
 * Covers view controllers and what they put on screen: view loading, modal sheets, navigation,
 * pop-overs, alerts and rotation. Delegates and controllers here append to logs or counters, so a
 * test can compare the exact order of callbacks. Presenting, pushing and showing change state at
 * once but leave their "did" callbacks to a later loop turn, which is why tests check once before
 * loop.runUntilIdle and again after it. Tests often clear a log after setting up a root
 * controller, so that its own appearance calls do not mix with those under test.
 */
#include <gtest/gtest.h>

#include "platform/testkit/UiHarness.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/Popover.h"

namespace ui {
namespace {

using test::UiFixture;

// The vector belongs to the test and is held by pointer. Two controllers given the same one write
// into a single sequence, which is how the order between them can be checked.
class Logged : public ViewController {
public:
    explicit Logged(std::vector<std::string>* log, std::string name = "vc") : log_(log), name_(std::move(name)) {}
    void viewDidLoad() override { log_->push_back(name_ + ".didLoad"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Touches its view inside its own initialiser, as some screens do.
class EagerController : public ViewController {
public:
    EagerController() = default;
    // Asking for the view loads it, so viewDidLoad has already run by the time init returns.
    void init() { view()->setTag(5); }
    bool loaded = false;
    void viewDidLoad() override { loaded = true; }
};

class ControllerTest : public UiFixture {};

TEST_F(ControllerTest, ViewLoadsOnFirstAccess) {
    std::vector<std::string> log;
    auto vc = make<Logged>(&log);
    EXPECT_FALSE(vc->isViewLoaded());
    ViewRef v = vc->view();
    EXPECT_EQ(log, (std::vector<std::string>{"vc.didLoad"}));
    EXPECT_EQ(v->frame(), Screen::main().bounds());
    EXPECT_EQ(vc->view(), v);
    // The second access returned the same view and did not load it again.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(v->nextResponder(), vc.get());

    auto eager = make<EagerController>();
    eager->init();
    EXPECT_TRUE(eager->loaded);
}

TEST_F(ControllerTest, FormSheetGetsAMovableContainerAndCompletesNextTurn) {
    std::vector<std::string> log;
    auto host = make<Logged>(&log, "host");
    window->setRootViewController(host);
    loop.runUntilIdle();
    // Drops the host's own load and appearance entries, leaving a log of the sheet alone.
    log.clear();
    auto sheet = make<Logged>(&log, "sheet");
    sheet->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    sheet->preferredContentSize = {384, 418};
    bool completed = false;
    ASSERT_TRUE(host->presentViewController(sheet, true, [&] { completed = true; }));
    // Loading and willAppear happen inside the present call; didAppear and the completion wait for
    // the loop.
    EXPECT_EQ(log, (std::vector<std::string>{"sheet.didLoad", "sheet.willAppear"}));
    ViewRef container = sheet->view()->superviewRef();
    ASSERT_NE(container, nullptr);
    // The sheet is centred on the 1024 x 768 screen: (1024 - 384) / 2 = 320 and (768 - 418) / 2 =
    // 175. Its own view starts at 0, 0 because the container carries the offset.
    EXPECT_EQ(container->frame(), cg::Rect(320, 175, 384, 418));
    EXPECT_EQ(sheet->view()->frame(), cg::Rect(0, 0, 384, 418));
    // The host may move, fade and colour the container.
    container->setCenter({512, 300});
    container->setAlpha(0.5);
    container->setBackgroundColor(Color::clear());
    EXPECT_FALSE(completed);
    loop.runUntilIdle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(log.back(), "sheet.didAppear");
    ASSERT_EQ(app().presentations().size(), 1u);
    EXPECT_EQ(app().presentations()[0].container, container);
    // One presentation per presenter.
    EXPECT_FALSE(host->presentViewController(make<ViewController>(), false));

    bool dismissed = false;
    // The sheet dismisses itself, yet it is the host that must end up with no presented
    // controller.
    sheet->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_EQ(log.back(), "sheet.willDisappear");
    loop.runUntilIdle();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log.back(), "sheet.didDisappear");
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // Dismissal also takes the container out of the view tree, not just the sheet's view.
    EXPECT_EQ(container->superview(), nullptr);
    EXPECT_TRUE(app().presentations().empty());
}

TEST_F(ControllerTest, FullScreenAndDefaultFormSheetSizes) {
    auto host = make<ViewController>();
    window->setRootViewController(host);
    auto full = make<ViewController>();
    host->presentViewController(full, false);
    // With no style set, a controller is presented over the full screen.
    EXPECT_EQ(full->view()->superview()->frame(), cg::Rect(0, 0, 1024, 768));
    host->dismissViewController(false);
    // A presenter holds one presentation at a time and a dismissal completes in a later turn, so
    // the loop must run before the host presents again.
    loop.runUntilIdle();
    auto sheet = make<ViewController>();
    sheet->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    host->presentViewController(sheet, false);
    // With no preferred size set, a form sheet falls back to 540 x 620.
    EXPECT_EQ(sheet->view()->superview()->frame().size, (cg::Size{540, 620}));
}

TEST_F(ControllerTest, NavigationOrdersAppearanceCalls) {
    std::vector<std::string> log;
    auto root = make<Logged>(&log, "root");
    auto nav = make<NavigationController>(root);
    window->setRootViewController(nav);
    loop.runUntilIdle();
    log.clear();
    auto next = make<Logged>(&log, "next");
    next->setTitle("系统设置");
    nav->pushViewController(next, true);
    // The new controller's view is loaded before the old one hears that it will disappear. Both
    // "did" calls come in the next turns, the leaving controller first.
    EXPECT_EQ(log, (std::vector<std::string>{"next.didLoad", "root.willDisappear", "next.willAppear"}));
    loop.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"next.didLoad", "root.willDisappear", "next.willAppear",
                                             "root.didDisappear", "next.didAppear"}));
    EXPECT_EQ(nav->topViewController(), next);
    EXPECT_EQ(next->navigationController(), nav.get());
    EXPECT_EQ(nav->navigationBar().frame().height(), 44);
    // A null target converts to window coordinates: the pushed view begins right below the bar,
    // which is 44 high.
    EXPECT_EQ(next->view()->convertPointToView({0, 0}, nullptr), (cg::Point{0, 44}));
    EXPECT_EQ(test::find(*window, test::Query::byText("系统设置")).size(), 1u);
    EXPECT_EQ(nav->popViewController(true), next);
    // The stack shrinks as soon as pop returns, while root's didAppear still waits for the loop.
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(log.back(), "root.didAppear");
}

// Keeps the question and the notice apart: asked counts requests for permission, dismissed counts
// pop-overs that went away after one, and allow sets the answer.
class PopoverLog : public PopoverControllerDelegate {
public:
    bool allow = true;
    int asked = 0, dismissed = 0;
    bool shouldDismissPopover(PopoverController&) override { ++asked; return allow; }
    void didDismissPopover(PopoverController&) override { ++dismissed; }
};

TEST_F(ControllerTest, PopoverOutsideTapAsksTheDelegateButCodeDismissDoesNot) {
    auto content = make<ViewController>();
    auto popover = make<PopoverController>(content);
    // The content sits in its container before any presentation.
    ASSERT_NE(content->view()->superview(), nullptr);
    content->view()->superview()->setFrame(cg::Rect(0, 0, 300, 330));
    auto delegate = make<PopoverLog>();
    popover->delegate = delegate;
    auto anchor = make<View>(cg::Rect(100, 100, 50, 30));
    window->addSubview(anchor);
    popover->setPopoverContentSize({300, 330});
    popover->presentFromRect(anchor->bounds(), anchor.get(), ArrowUp, true);
    ASSERT_EQ(test::popovers().size(), 1u);
    // The rectangle was passed in the anchor's own coordinates, 0, 0, 50, 30, and is kept in
    // window coordinates, shifted by the anchor's position.
    EXPECT_EQ(popover->anchorRect(), cg::Rect(100, 100, 50, 30));
    EXPECT_EQ(popover->container()->frame().size, (cg::Size{300, 330}));
    popover->presentFromRect(anchor->bounds(), anchor.get(), ArrowUp, true);   // moves, no second entry
    EXPECT_EQ(test::popovers().size(), 1u);

    // A tap inside the content reaches it; one outside asks the delegate.
    test::tapAt(popover->container()->convertPointToView({10, 10}, nullptr));
    EXPECT_EQ(delegate->asked, 0);
    delegate->allow = false;
    // This point lies well outside the 300 x 330 content. The refusal leaves the pop-over up, so
    // the same tap can be repeated with permission.
    test::tapAt({1000, 700});
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_TRUE(popover->isPopoverVisible());
    delegate->allow = true;
    test::tapAt({1000, 700});
    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(delegate->dismissed, 1);
    EXPECT_TRUE(test::popovers().empty());

    popover->presentFromRect(anchor->bounds(), anchor.get(), ArrowAny, false);
    popover->dismiss(false);
    // Both counts stand where the two outside taps left them: dismissing from code neither asks
    // nor notifies.
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(delegate->dismissed, 1);
}

// Beside its anchor, a pop-over stays inside the window less its layout margins while it fits;
// one larger than the room the margins leave still starts on the window.
TEST_F(ControllerTest, PopoverKeepsClearOfItsLayoutMargins) {
    struct Case {
        const char* what;
        cg::Rect anchor;
        int arrows;
        cg::Size size;
        double top;
        cg::Point origin;
    };
    // An arrow pointing right puts the pop-over left of its anchor: 87 + 500 = 587, which leaves
    // 13 before the anchor at 600. Vertically it is centred on the anchor, then limited. For the
    // anchor at 100 that gives 115 - 165 = -50, raised to 0 or to the margin of 64; at 400 it
    // gives 415 - 165 = 250, which needs no change. A height of 740 cannot fit below 64 in 768, so
    // it starts at 768 - 740 = 28.
    const Case cases[] = {
        {"no margins: at the window's top", {600, 100, 50, 30}, ArrowRight, {500, 330}, 0, {87, 0}},
        {"below the top margin", {600, 100, 50, 30}, ArrowRight, {500, 330}, 64, {87, 64}},
        {"far enough down, unmoved", {600, 400, 50, 30}, ArrowRight, {500, 330}, 64, {87, 250}},
        {"too tall for the room left", {600, 100, 50, 30}, ArrowRight, {500, 740}, 64, {87, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto popover = make<PopoverController>(make<ViewController>());
        // The margin has to be in place before presenting, which is when the position checked
        // below is worked out.
        popover->popoverLayoutMargins.top = c.top;
        popover->setPopoverContentSize(c.size);
        auto anchor = make<View>(c.anchor);
        window->addSubview(anchor);
        popover->presentFromRect(anchor->bounds(), anchor.get(), c.arrows, false);
        EXPECT_EQ(popover->container()->frame(), cg::Rect(c.origin.x, c.origin.y, c.size.width, c.size.height));
        popover->dismiss(false);
        anchor->removeFromSuperview();
    }
}

// Entries carry the button index, so one comparison checks both the order of the calls and the
// index passed to them.
class AlertLog : public AlertViewDelegate {
public:
    std::vector<std::string> log;
    void clickedButtonAtIndex(AlertView&, int i) override { log.push_back("clicked " + std::to_string(i)); }
    void willPresentAlertView(AlertView&) override { log.push_back("willPresent"); }
    void didPresentAlertView(AlertView&) override { log.push_back("didPresent"); }
    void willDismiss(AlertView&, int i) override { log.push_back("willDismiss " + std::to_string(i)); }
    void didDismiss(AlertView&, int i) override { log.push_back("didDismiss " + std::to_string(i)); }
};

TEST_F(ControllerTest, AlertButtonIndexesAndDelegateOrder) {
    // A cancel title is placed first and gets index 0, ahead of the others. In the second row a
    // button that merely reads "取消" is among the others, so the cancel index stays -1: the role
    // comes from the argument, not from the text.
    struct Case {
        std::string cancel;
        std::vector<std::string> others;
        std::vector<std::string> titles;
        int cancelIndex;
    } cases[] = {
        {"更新", {}, {"更新"}, 0},
        {"", {"确定", "取消"}, {"确定", "取消"}, -1},
        {"取消", {"确定", "重试"}, {"取消", "确定", "重试"}, 0},
    };
    for (const Case& c : cases) {
        auto a = make<AlertView>("Vesk证券", "msg", std::weak_ptr<AlertViewDelegate>(), c.cancel, c.others);
        ASSERT_EQ(a->numberOfButtons(), static_cast<int>(c.titles.size()));
        for (size_t i = 0; i < c.titles.size(); ++i) EXPECT_EQ(a->buttonTitle(static_cast<int>(i)), c.titles[i]);
        EXPECT_EQ(a->cancelButtonIndex(), c.cancelIndex);
    }

    auto delegate = make<AlertLog>();
    auto alert = make<AlertView>("Vesk证券", "网络已断开,请检查网络环境!", delegate, "", std::vector<std::string>{"确定", "取消"});
    alert->setTag(3);
    alert->show();
    EXPECT_TRUE(alert->visible());
    EXPECT_NE(alert->superview(), nullptr);
    EXPECT_EQ(test::topAlert(), alert);
    // The alert is on screen as soon as show returns, but the delegate hears nothing until the
    // loop runs.
    EXPECT_TRUE(delegate->log.empty());
    loop.runUntilIdle();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent"}));
    test::answer(1);
    // Answering runs its three callbacks straight away, in this order, with no loop turn in
    // between.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 1", "willDismiss 1",
                                                       "didDismiss 1"}));
    EXPECT_FALSE(alert->visible());
    EXPECT_EQ(alert->superview(), nullptr);
    EXPECT_EQ(alert->answeredIndex(), 1);
    EXPECT_EQ(test::topAlert(), nullptr);

    // Dismissed from code: only the dismiss callbacks.
    auto other = make<AlertView>("t", "m", delegate, "好", std::vector<std::string>{});
    other->show();
    // Clears what the first alert logged. The loop has not run since show, so no present callback
    // for this alert is in the expected list either.
    delegate->log.clear();
    other->dismiss(0, false);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willDismiss 0", "didDismiss 0"}));
}

TEST_F(ControllerTest, AlertsAreAnsweredInTheOrderShown) {
    auto first = make<AlertView>("一", "", std::weak_ptr<AlertViewDelegate>(), "确定", std::vector<std::string>{});
    auto second = make<AlertView>("二", "", std::weak_ptr<AlertViewDelegate>(), "确定", std::vector<std::string>{});
    first->show();
    second->show();
    // The top alert is the earliest one still unanswered, not the one shown last.
    EXPECT_EQ(test::topAlert(), first);
    test::answer(0);
    EXPECT_EQ(test::topAlert(), second);
    // An answered alert stays in the application's list, so this counts alerts shown and not
    // alerts waiting.
    EXPECT_EQ(app().alerts().size(), 2u);
}

// A box made wider and taller than the platform's (a form's layout of its confirmations) wraps its
// text at its own width and keeps its buttons along its foot, where a person presses them.
TEST_F(ControllerTest, AGrownAlertWrapsAtItsWidthWithItsButtonsAtItsFoot) {
    // Text is measured through Pango here, so the line breaks depend on a font and the heights are
    // compared with each other instead of with fixed numbers.
    usePangoMetrics();
    const std::string text = "证券代码: 600000 证券名称: 浦发银行 委托价格: 10.50 委托数量: 1000 股东账号: "
                             "A123456789 委托方式: 限价委托,确认委托吗?";
    auto delegate = make<AlertLog>();
    auto alert = make<AlertView>("Vesk证券", text, delegate, "", std::vector<std::string>{"买入确认", "取消"});
    // The optional argument is the width to wrap at; without it the width is 270, as the equality
    // further down confirms. Here 270 + 80 = 350.
    const cg::Size base = alert->preferredSize(), wide = alert->preferredSize(base.width + 80);
    EXPECT_EQ(base.width, 270);
    EXPECT_EQ(wide.width, 350);
    EXPECT_LT(wide.height, base.height) << "fewer lines at the wider width";
    EXPECT_EQ(alert->preferredSize(270), base);
    alert->show();
    loop.runUntilIdle();
    // Keeps the box centred, as 175 is half of 350, and makes it 30 taller than its text needs.
    // Buttons placed right after the text would then miss the tap below.
    const cg::Rect f(alert->frame().midX() - 175, alert->frame().minY(), 350, wide.height + 30);
    alert->setFrame(f);
    test::snapshot(*alert, "alert_grown");
    // Two buttons share the foot side by side, so three quarters of the width is the middle of the
    // second one; 22 above the bottom edge falls inside the row.
    test::tapAt({f.minX() + 3 * f.width() / 4, f.maxY() - 22});
    EXPECT_EQ(alert->answeredIndex(), 1) << "the second button is at the box's foot";
}

TEST_F(ControllerTest, AnAlertIsModalForTouches) {
    auto vc = make<ViewController>();
    window->setRootViewController(vc);
    int pressed = 0;
    auto under = Button::withType(Button::Type::Custom);
    // The button fills the whole window, so any touch that got past the alert would be counted.
    under->setFrame(window->bounds());
    under->addTarget(ns::Action("under", [&](const ns::Value&) { ++pressed; }), TouchUpInside);
    vc->view()->addSubview(under);
    loop.runUntilIdle();

    auto delegate = make<AlertLog>();
    auto alert = make<AlertView>("Vesk证券", "确认委托?", delegate, "取消", std::vector<std::string>{"确定"});
    alert->show();
    loop.runUntilIdle();
    const cg::Rect f = alert->frame();
    // Outside the alert and on its message: nothing below is touched and the alert stays.
    test::tapAt({5, 5});
    test::tapAt({f.midX(), f.minY() + 30});
    EXPECT_EQ(pressed, 0);
    EXPECT_TRUE(alert->visible());
    // A touch that starts on one button and ends on the other presses neither.
    app().touchesBegan({{f.minX() + f.width() / 4, f.maxY() - 22}});
    // A quarter of the width is the middle of the first button and three quarters that of the
    // second.
    app().touchesEnded({{f.minX() + 3 * f.width() / 4, f.maxY() - 22}});
    EXPECT_TRUE(alert->visible());
    // A tap on "确定" answers it; afterwards touches reach the screen again.
    test::tapAt({f.minX() + 3 * f.width() / 4, f.maxY() - 22});
    // The cancel title took index 0, so "确定" has index 1.
    EXPECT_EQ(alert->answeredIndex(), 1);
    EXPECT_EQ(delegate->log.back(), "didDismiss 1");
    test::tapAt({5, 5});
    // Exactly one press: the touches made while the alert was up were dropped, not kept for later.
    EXPECT_EQ(pressed, 1);
}

TEST_F(ControllerTest, ConfirmBlocksInANestedRunUntilAnswered) {
    // A script confirm: show, then spin the loop while the alert is up, as the web view's hook does.
    app().answerNextAlert(1);
    auto alert = make<AlertView>("Vesk证券", "确认委托?", std::weak_ptr<AlertViewDelegate>(), "",
                                 std::vector<std::string>{"确定", "取消"});
    // The alert must be shown before the nested run starts. Without a superview the condition
    // below would hold at once, and the run would end with no answer.
    alert->show();
    int ticks = 0;
    ns::RunLoop::main().scheduledTimer(0.5, ns::Action("tick", [&](const ns::Value&) { ++ticks; }), true);
    // The nested run ends when the alert is hidden or taken out of its parent, so either way of
    // closing it is enough. The answer was queued before show, so no tap is needed.
    EXPECT_TRUE(detail::runNestedUntil([&] { return alert->isHidden() || !alert->superview(); }));
    EXPECT_EQ(alert->answeredIndex(), 1);
    EXPECT_GE(ticks, 0);
}

TEST_F(ControllerTest, RotationAsksTheRootAndResizes) {
    class Portraitless : public ViewController {
    public:
        std::vector<std::string> log;
        // This mask leaves out portrait, so the first rotation below is refused and the screen
        // keeps its 1024 x 768 bounds.
        int supportedInterfaceOrientations() const override { return 8 | 16; }
        void willRotate(InterfaceOrientation, double d) override { log.push_back("will " + std::to_string(d)); }
        void didRotate(InterfaceOrientation from) override { log.push_back("did " + std::to_string(int(from))); }
    };
    auto root = make<Portraitless>();
    window->setRootViewController(root);
    EXPECT_FALSE(test::rotate(InterfaceOrientation::Portrait));
    EXPECT_EQ(Screen::main().bounds().size, (cg::Size{1024, 768}));
    EXPECT_TRUE(test::rotate(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(app().statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // std::to_string prints six decimals, so a duration of 0.4 reads 0.400000. The number after
    // "did" is the orientation being left, as didRotate is given the old one.
    EXPECT_EQ(root->log, (std::vector<std::string>{"will 0.400000", "did 3"}));
    // A plain controller does accept portrait, which shows that the earlier refusal came from the
    // root's mask. Its view then takes on the turned screen's size.
    auto free = make<ViewController>();
    window->setRootViewController(free);
    ASSERT_TRUE(test::rotate(InterfaceOrientation::Portrait));
    EXPECT_EQ(Screen::main().bounds().size, (cg::Size{768, 1024}));
    EXPECT_EQ(free->view()->frame().size, (cg::Size{768, 1024}));
}

}  // namespace
}  // namespace ui
