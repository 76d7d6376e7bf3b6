/*
 * Checks the view tree: subview order, hit testing, coordinates, resizing and the layout and
 * display passes driven by the run loop, then the record of changes and the joining of repaint
 * areas, and last how recognisers and buttons take touches. Small view subclasses count or log
 * their callbacks, and the tests read these after sending touches or running the loop. Setters
 * leave work pending and a loop pass carries it out, so counters are read after runUntilIdle
 * rather than straight after a change.
 */
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/testkit/UiHarness.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ChangeRecord.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Graphics.h"
#include "platform/uikit/Label.h"

namespace ui {
namespace {

using test::UiFixture;

// Records the touches it receives, then passes them on as the base does.
class TouchLog : public View {
public:
    using View::View;
    std::vector<std::string> log;
    // The base call hands the touch on to the superview, so when one TouchLog sits inside another,
    // a single touch shows up in both logs.
    void touchesBegan(const Touches& t, const Event& e) override { log.push_back("began"); View::touchesBegan(t, e); }
    void touchesEnded(const Touches& t, const Event& e) override { log.push_back("ended"); View::touchesEnded(t, e); }
    void touchesCancelled(const Touches& t, const Event& e) override { log.push_back("cancelled"); View::touchesCancelled(t, e); }
};

class ViewTest : public UiFixture {};

TEST_F(ViewTest, SubviewOrderIsFrontMostLastAndReAddingMovesToFront) {
    auto a = make<View>(cg::Rect(0, 0, 10, 10)), b = make<View>(cg::Rect(0, 0, 10, 10));
    auto parent = make<View>(cg::Rect(0, 0, 100, 100)), other = make<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{a, b}));
    // Adding a view that the parent already has moves it; it is not listed twice.
    parent->addSubview(a);
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{b, a}));
    parent->sendSubviewToBack(a.get());
    EXPECT_EQ(parent->subviews().front(), a);
    parent->insertSubviewAbove(a, b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{b, a}));
    other->addSubview(a);   // moves between parents
    EXPECT_EQ(parent->subviews(), (std::vector<ViewRef>{b}));
    EXPECT_EQ(a->superview(), other.get());
    b->setTag(7);
    // A second view with tag 7, placed below b, to see which of the two the search returns.
    auto deep = make<View>();
    deep->setTag(7);
    b->addSubview(deep);
    EXPECT_EQ(parent->viewWithTag(7), b.get());   // the receiver's subtree depth-first, first match
    EXPECT_EQ(parent->viewWithTag(99), nullptr);
}

TEST_F(ViewTest, TapOnACoveredViewReachesTheOverlay) {
    auto under = make<TouchLog>(cg::Rect(100, 100, 200, 200));
    auto overlay = make<TouchLog>(cg::Rect(150, 150, 100, 100));
    window->addSubview(under);
    window->addSubview(overlay);
    test::tapAt({200, 200});
    EXPECT_EQ(overlay->log, (std::vector<std::string>{"began", "ended"}));
    // The two views are siblings, so what the overlay passes up goes to the window and not to the
    // view underneath.
    EXPECT_TRUE(under->log.empty());
    test::tapAt({110, 110});   // outside the overlay
    EXPECT_EQ(under->log.size(), 2u);
}

TEST_F(ViewTest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
    auto base = make<TouchLog>(cg::Rect(0, 0, 300, 300));
    window->addSubview(base);
    // The two alpha cases mark the limit: 0.005 is skipped, while 0.01 itself still takes touches.
    struct Case {
        const char* what;
        std::function<void(View&)> setup;
        bool reachesCover;
    } cases[] = {
        {"plain", [](View&) {}, true},
        {"hidden", [](View& v) { v.setHidden(true); }, false},
        {"alpha below 0.01", [](View& v) { v.setAlpha(0.005); }, false},
        {"alpha 0.01", [](View& v) { v.setAlpha(0.01); }, true},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }, false},
    };
    for (const Case& c : cases) {
        auto cover = make<TouchLog>(cg::Rect(0, 0, 300, 300));
        c.setup(*cover);
        base->addSubview(cover);
        base->log.clear();
        test::tapAt({50, 50});
        EXPECT_EQ(!cover->log.empty(), c.reachesCover) << c.what;
        // The base handler passes the touch up: the superview hears it either way.
        EXPECT_FALSE(base->log.empty()) << c.what;
        // Without this a touchable cover would stay over base, and the hitTest after the loop
        // would find that cover below the label instead of base.
        cover->removeFromSuperview();
    }
    // A label (interaction off by default) lets the touch through to what lies below.
    auto label = make<Label>(cg::Rect(0, 0, 300, 300));
    base->addSubview(label);
    EXPECT_EQ(window->hitTest({10, 10}, nullptr), base.get());
}

TEST_F(ViewTest, BoundsOriginOffsetsChildrenAndConversions) {
    auto grid = make<View>(cg::Rect(10, 20, 100, 100));
    auto cell = make<TouchLog>(cg::Rect(0, 200, 50, 50));
    grid->addSubview(cell);
    window->addSubview(grid);
    // Origins add up along the way to the window: 10 + 0 across and 20 + 200 down.
    EXPECT_EQ(cell->convertPointToView({0, 0}, nullptr), (cg::Point{10, 220}));
    grid->setBounds(cg::Rect(0, 180, 100, 100));   // scrolled by 180
    EXPECT_EQ(grid->frame(), cg::Rect(10, 20, 100, 100));
    // The bounds origin is subtracted from the children's places: 20 + 200 - 180 = 40. The frame
    // stays as it was, since it places the grid in its superview while the bounds origin shifts
    // what lies inside.
    EXPECT_EQ(cell->convertPointToView({0, 0}, nullptr), (cg::Point{10, 40}));
    EXPECT_EQ(cell->convertPointFromView({15, 45}, nullptr), (cg::Point{5, 5}));
    // The cell now covers 10 to 60 across and 40 to 90 down, so the tap lands on it. Before the
    // shift it started at 220, below the grid's own bottom edge at 120.
    test::tapAt({20, 50});
    EXPECT_EQ(cell->log.size(), 2u);
}

TEST_F(ViewTest, TransformedFrameIsTheBoundingBox) {
    auto v = make<View>(cg::Rect(100, 100, 40, 20));
    v->setTransform(cg::AffineTransform::makeScale(1.2, 1.2));
    // The scale works about the centre: 40 x 1.2 = 48 wide around 120 starts at 120 - 24 = 96. The
    // tolerance is needed because 1.2 has no exact binary value.
    EXPECT_NEAR(v->frame().x(), 96, 1e-9);
    EXPECT_NEAR(v->frame().width(), 48, 1e-9);
    // Centre and bounds keep describing the view before its transform; the frame alone takes in
    // the scale.
    EXPECT_EQ(v->center(), (cg::Point{120, 110}));
    EXPECT_EQ(v->bounds(), cg::Rect(0, 0, 40, 20));
}

TEST_F(ViewTest, AutoresizingFollowsTheSuperviewsSize) {
    auto parent = make<View>(cg::Rect(0, 0, 100, 100));
    auto stretch = make<View>(cg::Rect(10, 10, 80, 80));
    stretch->setAutoresizingMask(FlexibleWidth | FlexibleHeight);   // 18
    auto pinned = make<View>(cg::Rect(90, 90, 10, 10));
    pinned->setAutoresizingMask(FlexibleLeftMargin | FlexibleTopMargin);
    auto fixed = make<View>(cg::Rect(0, 0, 10, 10));
    parent->addSubview(stretch);
    parent->addSubview(pinned);
    parent->addSubview(fixed);
    // The children must be added before this, since the masks act on the change in size, here 100
    // wider and 50 higher.
    parent->setFrame(cg::Rect(0, 0, 200, 150));
    // Width and height take all the growth, 80 + 100 and 80 + 50, so the margins stay at 10.
    EXPECT_EQ(stretch->frame(), cg::Rect(10, 10, 180, 130));
    // The size stays and the left and top margins take the growth: 90 + 100 = 190 and 90 + 50 =
    // 140.
    EXPECT_EQ(pinned->frame(), cg::Rect(190, 140, 10, 10));
    EXPECT_EQ(fixed->frame(), cg::Rect(0, 0, 10, 10));
}

// Counts its layout and draw calls and strokes one diagonal across its bounds, so that a recording
// holds a single path with two points known beforehand.
class Chart : public View {
public:
    using View::View;
    int layouts = 0, draws = 0;
    void layoutSubviews() override { ++layouts; }
    void drawRect(const cg::Rect&) override {
        ++draws;
        // The context belongs to the display pass that is running, so it is fetched at each draw
        // and not kept.
        cg::Context* ctx = currentContext();
        ctx->setStrokeColor({1, 0, 0, 1});
        ctx->moveTo(0, 0);
        ctx->addLineTo(bounds().width(), bounds().height());
        ctx->strokePath();
    }
};

TEST_F(ViewTest, LayoutAndDisplayPassesRunAtTheEndOfALoopPass) {
    auto chart = make<Chart>(cg::Rect(0, 0, 50, 40));
    window->addSubview(chart);
    EXPECT_EQ(chart->draws, 0);
    loop.runUntilIdle();
    EXPECT_EQ(chart->layouts, 1);
    EXPECT_EQ(chart->draws, 1);
    const cg::Recording* rec = test::recordingOf(*chart);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(rec->strokes().size(), 1u);
    EXPECT_EQ(rec->strokes()[0]->path.points(), (std::vector<cg::Point>{{0, 0}, {50, 40}}));
    loop.runUntilIdle();
    EXPECT_EQ(chart->draws, 1);   // nothing pending
    chart->setNeedsDisplay();
    // The request and the new size are met by one draw, as both wait for the same pass. The new
    // size also accounts for the second layout.
    chart->setFrame(cg::Rect(0, 0, 60, 40));
    loop.runUntilIdle();
    EXPECT_EQ(chart->draws, 2);
    EXPECT_EQ(chart->layouts, 2);
    EXPECT_EQ(currentContext(), nullptr);   // only inside a pass
    // Plain views record nothing.
    auto plain = make<View>(cg::Rect(0, 0, 10, 10));
    window->addSubview(plain);
    EXPECT_EQ(test::recordingOf(*plain), nullptr);
}

class Grower : public Chart {
public:
    using Chart::Chart;
    std::shared_ptr<Chart> late;
    void layoutSubviews() override {
        Chart::layoutSubviews();
        // Adds the child once; without this each further layout would add another. The field is
        // set before addSubview, so a layout set off by the adding would already find it.
        if (late) return;
        late = make<Chart>(cg::Rect(0, 0, 20, 20));
        addSubview(late);
    }
};

// The passes go only where something is pending, so pending work must never be lost on the way:
// deep in the tree, under a hidden ancestor until it shows, or in a view that moved.
TEST_F(ViewTest, PassesFindPendingWorkWhereverItIsAndAnIdleTreeHasNone) {
    // deep sits three levels below the window and beside directly under it, so a pass that draws
    // more than it needs to shows up in the count of beside.
    auto outer = make<View>(cg::Rect(0, 0, 300, 300)), inner = make<View>(cg::Rect(0, 0, 200, 200));
    auto deep = make<Chart>(cg::Rect(0, 0, 50, 40)), beside = make<Chart>(cg::Rect(100, 0, 50, 40));
    window->addSubview(outer);
    outer->addSubview(inner);
    inner->addSubview(deep);
    window->addSubview(beside);
    loop.runUntilIdle();
    ASSERT_EQ(deep->draws, 1);
    ASSERT_EQ(beside->draws, 1);
    // The tree has to start out quiet, or the pending check after the next setNeedsDisplay would
    // prove nothing.
    EXPECT_FALSE(window->displayPendingBelow());
    EXPECT_FALSE(window->layoutPendingBelow());

    deep->setNeedsDisplay();
    EXPECT_TRUE(window->displayPendingBelow());
    loop.runUntilIdle();
    EXPECT_EQ(deep->draws, 2);
    EXPECT_EQ(beside->draws, 1);
    EXPECT_FALSE(window->displayPendingBelow());

    // Hidden: the drawing waits, and nothing is left pending above it meanwhile.
    outer->setHidden(true);
    deep->setNeedsDisplay();
    loop.runUntilIdle();
    EXPECT_EQ(deep->draws, 2);
    EXPECT_FALSE(window->displayPendingBelow());
    // Showing the ancestor has to make the waiting request reachable again, with no new
    // setNeedsDisplay on deep.
    outer->setHidden(false);
    loop.runUntilIdle();
    EXPECT_EQ(deep->draws, 3);

    beside->setNeedsLayout();
    loop.runUntilIdle();
    EXPECT_EQ(beside->layouts, 2);
    // Drawn three times by now but laid out once: redrawing, hiding and showing ask for no layout,
    // and neither does the layout of a view in another branch.
    EXPECT_EQ(deep->layouts, 1);

    // A view with pending work moving to another parent keeps it.
    auto detached = make<View>(cg::Rect(0, 0, 100, 100));
    deep->removeFromSuperview();
    detached->addSubview(deep);
    // Asked for while deep is outside the window, so no view in the window has heard of it. Adding
    // deep to inner has to report the request upwards, or the pass would never go there.
    deep->setNeedsDisplay();
    inner->addSubview(deep);
    loop.runUntilIdle();
    EXPECT_EQ(deep->draws, 4);
    // A child added by a layout is laid out and drawn in the same pass, and leaves nothing behind.
    auto grower = make<Grower>(cg::Rect(0, 0, 60, 60));
    window->addSubview(grower);
    loop.runUntilIdle();
    ASSERT_NE(grower->late, nullptr);
    EXPECT_EQ(grower->late->layouts, 1);
    EXPECT_EQ(grower->late->draws, 1);
    EXPECT_FALSE(window->displayPendingBelow());
    EXPECT_FALSE(window->layoutPendingBelow());
}

// A window that paints itself reads what changed since its last frame instead of the whole tree.
// A view taken out of the window (a screen dismissed) lets the loop hand freed memory back when it
// is next quiet; views moved about away from the window do not.
TEST_F(ViewTest, AViewLeavingTheWindowAsksTheLoopToHandFreedMemoryBack) {
    // This is the shared main loop, so the first check counts on the flag being clear when the
    // test starts.
    ns::RunLoop& main = ns::RunLoop::main();
    auto panel = make<View>(cg::Rect(0, 0, 300, 200));
    auto row = make<View>(cg::Rect(0, 0, 300, 40));
    panel->addSubview(row);
    // The panel is not in the window yet, so losing a child here must not set the flag.
    row->removeFromSuperview();
    EXPECT_FALSE(main.freedMemoryReleasePending());

    panel->addSubview(row);
    window->addSubview(panel);
    EXPECT_FALSE(main.freedMemoryReleasePending());
    // The local references keep panel and row alive, so it is leaving the window that sets the
    // flag, not the destruction of a view.
    panel->removeFromSuperview();
    EXPECT_TRUE(main.freedMemoryReleasePending());
}

TEST_F(ViewTest, TheChangeRecordNamesWhatChangedAndWhatLeft) {
    auto strip = make<View>(cg::Rect(0, 700, 1024, 30));
    auto text = make<Label>(cg::Rect(0, 0, 2000, 20));
    strip->addSubview(text);
    window->addSubview(strip);
    recordChanges(*window, true);
    // Taking the changes also starts a new record, so each check below sees just what happened
    // since the take before it.
    EXPECT_TRUE(takeChanges(*window).overflow);   // the first frame looks at everything
    loop.runUntilIdle();
    EXPECT_TRUE(takeChanges(*window).empty());    // the passes themselves change nothing
    EXPECT_FALSE(strip->layer().masksToBounds());   // reading the layer is no change either
    EXPECT_TRUE(takeChanges(*window).empty());

    text->setFrame(cg::Rect(-10, 0, 2000, 20));
    // A change made through the layer is recorded under the view that owns the layer, just like
    // one made by a setter of the view.
    strip->layer().setBorderWidth(1);
    ChangeRecord r = takeChanges(*window);
    EXPECT_EQ(r.changed, (std::unordered_set<const View*>{text.get(), strip.get()}));
    EXPECT_TRUE(r.left.empty());

    text->setText("浦发银行 10.03");
    auto child = make<View>(cg::Rect(0, 0, 5, 5));
    text->addSubview(child);
    r = takeChanges(*window);
    // strip is not named again, as its border was handed over by the last take. child is named
    // because it has just come into the window.
    EXPECT_EQ(r.changed, (std::unordered_set<const View*>{text.get(), child.get()}));

    child->setAlpha(0.5);
    strip->removeFromSuperview();   // leaves with its subtree
    r = takeChanges(*window);
    // The alpha change was recorded before child left, but a view that has gone is moved out of
    // changed and listed in left alone.
    EXPECT_TRUE(r.changed.empty());
    // The sets hold plain pointers that keep nothing alive. Here the local references do that; a
    // reader without any may compare these pointers but not follow them.
    EXPECT_EQ(r.left, (std::unordered_set<const View*>{strip.get(), text.get(), child.get()}));

    // Past the bound the record gives up and asks for a whole look.
    std::vector<ViewRef> many;
    // The loop runs up to and including the bound, so it adds one view more than the record holds.
    for (size_t i = 0; i <= detail::kMaxRecordedViews; ++i) {
        many.push_back(make<View>(cg::Rect(0, 0, 1, 1)));
        window->addSubview(many.back());
    }
    r = takeChanges(*window);
    EXPECT_TRUE(r.overflow);
    // The partial list is dropped on overflow, so a reader must look at overflow before taking an
    // empty set to mean that nothing changed.
    EXPECT_TRUE(r.changed.empty());

    // With recording off the answer is overflow again, as on the first frame, so a caller falls
    // back to looking at everything.
    recordChanges(*window, false);
    many.front()->setAlpha(0);
    EXPECT_TRUE(takeChanges(*window).overflow);   // a window not recording knows nothing
}

// The parts a frame repaints: free joins always, the cheapest joins past the bound, and crossing
// thin strips (a cross-hair) left apart.
TEST(CoalesceDamage, JoinsWhatCostsNothingAndKeepsCrossingStripsApart) {
    using R = cg::Rect;
    struct Case {
        const char* what;
        std::vector<R> in;
        // The greatest number of rectangles wanted back. Fewer may come, since cheap joins are
        // made even when the list is already within it.
        size_t most;
        // Compared with its order, a joined rectangle standing where its first part stood. Gaps in
        // the row of labels add 5 x 20 = 100 each and are accepted. The cross-hair's halves join
        // over 5 x 5, while taking in the column would cover 1024 x 768. Past the bound the
        // right-hand pair adds 40000 - 20000 = 20000, against 110000 - 20000 = 90000 for the top
        // pair.
        std::vector<R> out;
    } cases[] = {
        {"empty rectangles dropped", {R(0, 0, 0, 10), R(5, 5, 10, 10), R()}, 12, {R(5, 5, 10, 10)}},
        {"a repeat and a rectangle inside another", {R(0, 0, 50, 20), R(0, 0, 50, 20), R(10, 5, 5, 5)}, 12,
         {R(0, 0, 50, 20)}},
        {"a row of labels", {R(0, 40, 60, 20), R(65, 40, 80, 20), R(150, 40, 70, 20)}, 12, {R(0, 40, 220, 20)}},
        {"a crossing column and row (its two halves join)", {R(300, 0, 5, 768), R(0, 200, 300, 5), R(305, 200, 719, 5)},
         12, {R(300, 0, 5, 768), R(0, 200, 1024, 5)}},
        {"far apart within the bound", {R(0, 0, 100, 100), R(1000, 0, 100, 100), R(1000, 300, 100, 100)}, 12,
         {R(0, 0, 100, 100), R(1000, 0, 100, 100), R(1000, 300, 100, 100)}},
        {"past the bound: the pair adding least", {R(0, 0, 100, 100), R(1000, 0, 100, 100), R(1000, 300, 100, 100)},
         2, {R(0, 0, 100, 100), R(1000, 0, 100, 400)}},
        {"a bound of one", {R(0, 0, 10, 10), R(500, 500, 10, 10)}, 1, {R(0, 0, 510, 510)}},
    };
    for (const Case& c : cases) EXPECT_EQ(coalesceDamage(c.in, c.most), c.out) << c.what;

    std::vector<R> many;   // a long list is one bounding box at once
    // Makes kMaxCoalesced + 1 rectangles, one past the limit, each 200 points on from the last.
    for (size_t i = 0; i <= kMaxCoalesced; ++i) many.push_back(R(static_cast<double>(i) * 200, 0, 1, 1));
    // The last one starts at kMaxCoalesced x 200 and is 1 wide, hence the + 1. The bound of 12
    // would allow more parts, but a list this long is not searched for pairs.
    EXPECT_EQ(coalesceDamage(many, 12), (std::vector<R>{R(0, 0, static_cast<double>(kMaxCoalesced) * 200 + 1, 1)}));
}

TEST_F(ViewTest, TapRecogniserTakesTheTapAndCancelsTheViewsTouches) {
    auto target = make<TouchLog>(cg::Rect(0, 0, 100, 40));
    window->addSubview(target);
    int taps = 0;
    target->addGestureRecognizer(make<TapGestureRecognizer>(ns::Action("clickurl:", [&](const ns::Value&) { ++taps; })));
    test::tap(*target);
    EXPECT_EQ(taps, 1);
    // The view gets the touch at once, since a tap is known as such only when the finger lifts. It
    // then hears cancelled in place of ended, so that it does not act on the same tap.
    EXPECT_EQ(target->log, (std::vector<std::string>{"began", "cancelled"}));
    // A drag is not a tap.
    test::drag(*target, {5, 5}, {90, 5});
    // The finger travelled 85 points, so the count stays where the tap before left it.
    EXPECT_EQ(taps, 1);
}

TEST_F(ViewTest, ButtonSendsTouchUpInsideAndNothingWhenDisabled) {
    auto button = Button::withType(Button::Type::Custom);
    button->setFrame(cg::Rect(10, 10, 80, 30));
    button->setTitle("确定");
    // Stands in for the normal title while the button is pressed; after the tap currentTitle is
    // back to the normal one.
    button->setTitle("按下", StateHighlighted);
    window->addSubview(button);
    std::vector<std::string> events;
    button->addTarget(ns::Action("down", [&](const ns::Value&) { events.push_back("down"); }), TouchDown);
    button->addTarget(ns::Action("up", [&](const ns::Value& sender) {
                          EXPECT_EQ(sender.object().get(), button.get());
                          events.push_back("up");
                      }),
                      TouchUpInside);
    test::tap(*button);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up"}));
    EXPECT_EQ(button->currentTitle(), "确定");
    button->setEnabled(false);
    test::tap(*button);
    // Still the two entries of the first tap: a disabled button sends neither down nor up.
    EXPECT_EQ(events.size(), 2u);
    // No title was set for the disabled state, so the normal one still shows, and in exactly one
    // view.
    EXPECT_EQ(test::find(*window, test::Query::byText("确定")).size(), 1u);
    // A touch that ends outside is "up outside".
    button->setEnabled(true);
    int outside = 0;
    button->addTarget(ns::Action("out", [&](const ns::Value&) { ++outside; }), TouchUpOutside);
    // The phases are sent one by one so that the title can be read while the finger is down. {20,
    // 20} lies inside the button, which covers 10 to 90 across and 10 to 40 down.
    test::touch(TouchPhase::Began, {{20, 20}});
    EXPECT_EQ(button->currentTitle(), "按下");
    test::touch(TouchPhase::Moved, {{300, 300}});
    test::touch(TouchPhase::Ended, {{300, 300}});
    EXPECT_EQ(outside, 1);
}

}  // namespace
}  // namespace ui
