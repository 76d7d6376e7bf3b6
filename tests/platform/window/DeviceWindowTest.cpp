// A person at the window: clicks, drags, the wheel, typing (an input method's committed Chinese
// text included), turning the device, and what each frame repaints.
#include "platform/window/DeviceWindow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"
#include "platform/uikit/Window.h"
#include "tests/platform/window/WindowFixture.h"

namespace ui::window {
namespace {

class DeviceWindowTest : public test::WindowFixture {};

// The pixels of `shot`, a part read back from the display with its top left at `part`'s, that
// differ from the same pixels of `whole`. A wait reads back only the part it checks: the whole
// display is megabytes a read, and the reads starve the loop that should paint.
int differFrom(const cg::Image& shot, const cg::Rect& part, const cg::Image& whole) {
  int differ = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      differ += shot.pixel(x, y) != whole.pixel(int(part.x()) + x, int(part.y()) + y);
  return differ;
}

struct Scrolls : ScrollViewDelegate {
  int began = 0, scrolled = 0, ended = 0;
  void willBeginDragging(ScrollView&) override { ++began; }
  void didScroll(ScrollView&) override { ++scrolled; }
  void didEndDragging(ScrollView&, bool) override { ++ended; }
};

TEST_F(DeviceWindowTest, ClickFiresTheButtonOnceAndDragAndWheelScroll) {
  auto button = Button::withType(Button::Type::System);
  button->setTitle("买入");
  button->setFrame(cg::Rect(40, 40, 120, 44));
  int fired = 0;
  button->addTarget(ns::Action("buy", [&](const ns::Value&) { ++fired; }), TouchUpInside);
  window->addSubview(button);

  auto scroller = make<ScrollView>(cg::Rect(300, 100, 400, 300));
  scroller->setContentSize({400, 2000});
  auto scrolls = std::make_shared<Scrolls>();
  scroller->scrollDelegate = scrolls;
  window->addSubview(scroller);
  settle();

  device->pointerPress({100, 60});
  device->pointerRelease({100, 60});
  ASSERT_TRUE(waitFor([&] { return fired > 0; }));
  settle();
  EXPECT_EQ(fired, 1);

  // A drag upwards by 120 points moves the content offset down by as much, through the drag rule.
  device->pointerPress({500, 350});
  for (int y = 330; y >= 230; y -= 20) device->pointerMove({500, static_cast<double>(y)});
  device->pointerRelease({500, 230});
  ASSERT_TRUE(waitFor([&] { return scrolls->ended == 1; }));
  EXPECT_DOUBLE_EQ(scroller->contentOffset().y, 120);
  EXPECT_EQ(scrolls->began, 1);
  EXPECT_EQ(fired, 1) << "the drag reached no button";

  // Two wheel clicks down over the scroll view: 40 points each.
  device->wheel({500, 200}, 0, 2);
  ASSERT_TRUE(waitFor([&] { return scrolls->ended == 2; }));
  EXPECT_DOUBLE_EQ(scroller->contentOffset().y, 200);
  // Up past the top returns to the top (the drag rule's deceleration back into range).
  device->wheel({500, 200}, 0, -10);
  ASSERT_TRUE(waitFor([&] { return scrolls->ended == 3; }));
  EXPECT_DOUBLE_EQ(scroller->contentOffset().y, 0);
}

struct Edits : TextFieldDelegate {
  std::vector<std::string> pieces;
  int returns = 0;
  bool shouldChangeCharacters(TextField&, ns::Range, const std::string& r) override {
    pieces.push_back(r);
    return r != "!";   // the screens' edit checks may refuse a piece
  }
  bool shouldReturn(TextField&) override {
    ++returns;
    return true;
  }
};

TEST_F(DeviceWindowTest, KeysAndCommittedChineseReachTheFocusedField) {
  auto first = make<TextField>(cg::Rect(40, 40, 300, 40));
  auto second = make<TextField>(cg::Rect(40, 100, 300, 40));
  auto edits = std::make_shared<Edits>();
  first->delegate = edits;
  window->addSubview(first);
  window->addSubview(second);
  settle();

  device->pointerPress({100, 60});
  device->pointerRelease({100, 60});
  ASSERT_TRUE(waitFor([&] { return first->isFirstResponder(); }));

  device->typeKeys("ab1!");
  device->commitText("中国平安");
  ASSERT_TRUE(waitFor([&] { return edits->pieces.size() == 5; }));
  device->pressKey("BackSpace");
  ASSERT_TRUE(waitFor([&] { return edits->pieces.size() == 6; }));
  EXPECT_EQ(first->text(), "ab1中国平");
  // One piece per key; the input method's text arrives whole; the deletion asks with "".
  EXPECT_EQ(edits->pieces, (std::vector<std::string>{"a", "b", "1", "!", "中国平安", ""}));

  device->pressKey("Return");
  ASSERT_TRUE(waitFor([&] { return edits->returns == 1; }));
  // Tab moves on to the next field; arrows change nothing.
  device->pressKey("Tab");
  ASSERT_TRUE(waitFor([&] { return second->isFirstResponder(); }));
  device->pressKey("Left");
  device->typeKeys("x");
  ASSERT_TRUE(waitFor([&] { return second->text() == "x"; }));
  EXPECT_EQ(first->text(), "ab1中国平");
}

// A form's alert ("委托数量不合法") over its quantity field: what is typed while it is up reaches
// nothing behind it; once answered, the field takes the keys again.
TEST_F(DeviceWindowTest, AnAlertTakesTheKeyboardUntilItIsAnswered) {
  auto quantity = make<TextField>(cg::Rect(40, 40, 300, 40));
  auto other = make<TextField>(cg::Rect(40, 100, 300, 40));
  auto edits = std::make_shared<Edits>();
  quantity->delegate = edits;
  window->addSubview(quantity);
  window->addSubview(other);
  settle();
  device->pointerPress({100, 60});
  device->pointerRelease({100, 60});
  ASSERT_TRUE(waitFor([&] { return quantity->isFirstResponder(); }));
  device->typeKeys("150");
  ASSERT_TRUE(waitFor([&] { return quantity->text() == "150"; }));

  auto alert = std::make_shared<AlertView>("Vesk证券", "委托数量不合法", std::weak_ptr<AlertViewDelegate>(), "",
                                           std::vector<std::string>{"确定"});
  alert->show();
  settle();
  device->typeKeys("2");
  device->pressKey("BackSpace");
  device->commitText("中");
  device->pressKey("Return");
  device->pressKey("Tab");
  settle(0.3);
  EXPECT_EQ(quantity->text(), "150");
  EXPECT_EQ(edits->pieces, (std::vector<std::string>{"1", "5", "0"}));
  EXPECT_EQ(edits->returns, 0);
  EXPECT_TRUE(quantity->isFirstResponder());

  ui::test::answer(*alert, 0);
  settle();
  device->pressKey("BackSpace");
  device->pressKey("BackSpace");
  device->typeKeys("00");
  ASSERT_TRUE(waitFor([&] { return quantity->text() == "100"; }));
}

class Rotating : public ViewController {
 public:
  std::vector<InterfaceOrientation> turns;
  void willRotate(InterfaceOrientation o, double) override { turns.push_back(o); }
};

TEST_F(DeviceWindowTest, TheKeyAndTheMenuTurnTheDeviceAndRelayOut) {
  auto root = make<Rotating>();
  window->setRootViewController(root);
  auto bar = make<Label>(cg::Rect(0, 0, 1024, 44));
  bar->setText("行情");
  bar->setAutoresizingMask(FlexibleWidth);
  root->view()->addSubview(bar);
  settle();
  EXPECT_EQ(device->surfaceImage().width(), 1024);

  device->pressKey("r", true);
  ASSERT_TRUE(waitFor([&] { return root->turns.size() == 1; }));
  EXPECT_EQ(root->turns.back(), InterfaceOrientation::Portrait);
  EXPECT_EQ(window->bounds().size, (cg::Size{768, 1024}));
  EXPECT_EQ(root->view()->frame().size, (cg::Size{768, 1024}));
  EXPECT_DOUBLE_EQ(bar->frame().width(), 768);
  ASSERT_TRUE(waitFor([&] { return device->surfaceImage().height() == 1024; }));
  EXPECT_EQ(device->surfaceImage().width(), 768);

  device->activateTurnMenu();
  ASSERT_TRUE(waitFor([&] { return root->turns.size() == 2; }));
  EXPECT_EQ(root->turns.back(), InterfaceOrientation::LandscapeLeft);
  EXPECT_DOUBLE_EQ(bar->frame().width(), 1024);
}

// The GL driver (with the software one, some fifty megabytes) comes with the web engine's first
// page, not with the window: neither the toolkit's display nor an unused web engine loads it.
TEST_F(DeviceWindowTest, NoGLDriverIsLoadedBeforeTheFirstWebPage) {
  auto glDriverMapped = [] {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.find("_dri.so") != std::string::npos || line.find("libGLX_mesa") != std::string::npos ||
          line.find("libEGL_mesa") != std::string::npos || line.find("libLLVM") != std::string::npos)
        return true;
    return false;
  };
  auto label = make<Label>(cg::Rect(20, 20, 200, 24));
  label->setText("600000 浦发银行");
  window->addSubview(label);
  device->paintNow(true);
  settle();
  EXPECT_FALSE(glDriverMapped());
  // The first page makes the engine; that it then shows is the web engine tests' part.
  auto web = make<WebView>(cg::Rect(0, 100, 400, 300));
  window->addSubview(web);
  web->loadHTMLString("<html><body>行情</body></html>");
  EXPECT_TRUE(web->engine());
}

TEST_F(DeviceWindowTest, AFrameRepaintsOnlyWhatChanged) {
  window->setBackgroundColor(Color::white());
  std::vector<std::shared_ptr<Label>> labels;
  for (int i = 0; i < 20; ++i) {
    auto l = make<Label>(cg::Rect(20, 20 + 30 * i, 200, 24));
    l->setText("600000 浦发银行");
    window->addSubview(l);
    labels.push_back(l);
  }
  device->paintNow(true);
  EXPECT_EQ(device->lastDamage(), window->bounds());
  const int frames = device->framesPainted();

  labels[3]->setText("600519 贵州茅台");
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > frames; }));
  EXPECT_EQ(device->lastDamage(), cg::Rect(20, 110, 200, 24));
  // Moving a view repaints where it was and where it is.
  labels[5]->setFrame(cg::Rect(400, 170, 200, 24));
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > frames + 1; }));
  EXPECT_EQ(device->lastDamage(), cg::Rect(20, 170, 580, 24));
  // A long text running inside a clipping strip (the news ticker) repaints the strip's part.
  auto strip = make<View>(cg::Rect(100, 700, 600, 30));
  strip->setClipsToBounds(true);
  auto ticker = make<Label>(cg::Rect(0, 5, 3000, 20));
  ticker->setText("600000 浦发银行 10.03 +0.12    600519 贵州茅台 1701.00 -3.20");
  strip->addSubview(ticker);
  window->addSubview(strip);
  int before = device->framesPainted();
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
  before = device->framesPainted();
  ticker->setFrame(cg::Rect(-10, 5, 3000, 20));
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
  EXPECT_EQ(device->lastDamage(), cg::Rect(100, 705, 600, 20));
  // A partial frame reaches the display without the toolkit's draw: the strip shows what was
  // painted. (Waited for rather than read once: on a loaded machine the toolkit may still owe the
  // draw of the first, whole frame around the strip.)
  const cg::Rect stripArea(100, 700, 600, 30);
  const cg::Image painted = device->surfaceImage();
  EXPECT_TRUE(waitFor([&] { return differFrom(device->shownImage(stripArea), stripArea, painted) == 0; }))
      << differFrom(device->shownImage(stripArea), stripArea, painted) << " pixels differ";
  // A part read back is those pixels of the whole, a part past the edge cut at it.
  const cg::Image whole = device->shownImage();
  const struct {
    cg::Rect part;
    int width, height;
  } parts[] = {{cg::Rect(100, 700, 600, 30), 600, 30}, {cg::Rect(1000, 760, 50, 50), 24, 8}, {cg::Rect(2000, 0, 5, 5), 0, 0}};
  for (const auto& c : parts) {
    const cg::Image shot = device->shownImage(c.part);
    ASSERT_EQ(shot.width(), c.width);
    ASSERT_EQ(shot.height(), c.height);
    EXPECT_EQ(differFrom(shot, c.part, whole), 0) << c.part.x() << "," << c.part.y();
  }
  // A parent hidden takes its children's places with it; shown again, it paints them again.
  auto box = make<View>(cg::Rect(600, 20, 100, 100));
  auto inside = make<Label>(cg::Rect(10, 10, 200, 20));   // reaching past its unclipped parent
  inside->setText("委托买入");
  box->addSubview(inside);
  window->addSubview(box);
  before = device->framesPainted();
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
  before = device->framesPainted();
  box->setHidden(true);
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
  EXPECT_EQ(device->lastDamage(), cg::Rect(600, 20, 210, 100));
  before = device->framesPainted();
  box->setHidden(false);
  ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
  EXPECT_EQ(device->lastDamage(), cg::Rect(600, 20, 210, 100));
  // Nothing changed: no frame.
  const int now = device->framesPainted();
  settle(0.1);
  EXPECT_EQ(device->framesPainted(), now);
  // The surface shows what the snapshot path draws.
  const cg::Image shown = device->surfaceImage();
  const cg::Image drawn = renderImage(*window);
  EXPECT_LT(shown.differenceTo(drawn, 8), 0.001);
  ASSERT_TRUE(shown.savePNG(ui::test::outputFolder() + "/window-labels.png"));
}

// Views that overlap change their drawing order and nothing else (a backdrop sent behind the list
// it covered, a panel brought to the front): the frame paints the overlap in the new order, though
// no view changed its look or its place.
TEST_F(DeviceWindowTest, ADrawingOrderChangeRepaintsTheOverlap) {
  window->setBackgroundColor(Color::white());
  struct Case {
    const char* name;
    std::function<void(const ViewRef& back, const ViewRef& front)> reorder;
  } cases[] = {
      {"brought to the front", [&](const ViewRef& back, const ViewRef&) { window->bringSubviewToFront(back.get()); }},
      {"sent to the back", [&](const ViewRef&, const ViewRef& front) { window->sendSubviewToBack(front.get()); }},
      {"inserted below", [&](const ViewRef& back, const ViewRef& front) { window->insertSubviewBelow(front, back.get()); }},
      {"exchanged", [&](const ViewRef&, const ViewRef&) { window->exchangeSubviews(window->subviews().size() - 2, window->subviews().size() - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto back = make<View>(cg::Rect(100, 100, 300, 100));
    back->setBackgroundColor(Color::red());
    auto label = make<Label>(cg::Rect(10, 10, 120, 24));
    label->setText("开始日期");
    back->addSubview(label);
    auto front = make<View>(cg::Rect(100, 100, 300, 100));
    front->setBackgroundColor(Color::black());
    window->addSubview(back);
    window->addSubview(front);
    device->paintNow(true);
    const int frames = device->framesPainted();
    c.reorder(back, front);
    ASSERT_TRUE(waitFor([&] { return device->framesPainted() > frames; }));
    EXPECT_LT(device->surfaceImage().differenceTo(renderImage(*window), 8), 0.001);
    EXPECT_TRUE(device->lastDamage().contains(cg::Rect(100, 100, 300, 100))) << "the overlap is painted again";
    if (&c == &cases[0]) {
      ASSERT_TRUE(device->surfaceImage().savePNG(ui::test::outputFolder() + "/window-drawing-order.png"));
    }
    back->removeFromSuperview();
    front->removeFromSuperview();
  }
}

// The news ticker's step copies the strip's pixels along and paints only the slice the text moved
// into and the columns under the cover: after many steps the window holds, pixel for pixel, what
// painting it whole gives, and shows it. A picture below whose rows change colour is painted at
// every step instead.
TEST_F(DeviceWindowTest, ATickerStepCopiesTheStripAndEndsAsAWholeRepaintWould) {
  window->setBackgroundColor(Color(0.9, 0.9, 0.8));
  for (const bool rowsOneColour : {true, false}) {
    std::vector<uint32_t> px;
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 52; ++x)
        px.push_back(0xff000000u | (7u * y) << 16 | (rowsOneColour ? 0u : 4u * x) << 8 | 40u);
    const ImageRef picture = Image::fromCGImage(cg::Image(52, 31, px));
    auto strip = make<View>(cg::Rect(0, 700, 1024, 31));
    strip->setClipsToBounds(true);
    strip->setBackgroundColor(Color(0.1, 0.1, 0.3));
    auto back = make<ImageView>(cg::Rect(0, 1, 1024, 30));
    back->setImage(picture);
    auto text = make<Label>(cg::Rect(300, 5.5, 5000, 20));
    text->setText(std::string(23, ' ') + "600000 浦发银行 10.03 +0.12" + std::string(23, ' ') +
                  "600519 贵州茅台 1701.00 -3.20" + std::string(23, ' ') + "市场要闻6 上证指数收涨0.31%");
    text->setTextColor(Color(1, 0.75, 0.1));
    auto cover = make<ImageView>(cg::Rect(0, 1, 52, 30));
    cover->setImage(picture);
    auto close = make<Label>(cg::Rect(5, 4, 42, 22));
    close->setText("关闭");
    close->setBackgroundColor(Color(0.2, 0.25, 0.35));
    for (const ViewRef& v : std::initializer_list<ViewRef>{back, text, cover, close}) strip->addSubview(v);
    for (const ViewRef& v : std::initializer_list<ViewRef>{back, text, cover}) v->layer().setShouldRasterize(true);
    window->addSubview(strip);
    int before = device->framesPainted();
    ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
    const int moved = device->framesMoved();
    for (int step = 1; step <= 40; ++step) {
      before = device->framesPainted();
      text->setFrame(cg::Rect(300 - 4.0 * step, 5.5, 5000, 20));
      ASSERT_TRUE(waitFor([&] { return device->framesPainted() > before; }));
    }
    if (rowsOneColour) EXPECT_EQ(device->framesMoved(), moved + 40);
    else EXPECT_EQ(device->framesMoved(), moved);
    const cg::Image stepped = device->surfaceImage();
    const cg::Rect stripArea(0, 700, 1024, 31);
    EXPECT_TRUE(waitFor([&] { return differFrom(device->shownImage(stripArea), stripArea, stepped) == 0; }))
        << differFrom(device->shownImage(stripArea), stripArea, stepped) << " pixels differ on the display";
    device->paintNow(true);
    EXPECT_EQ(stepped.differenceTo(device->surfaceImage()), 0) << "rows of one colour: " << rowsOneColour;
    if (rowsOneColour) {
      ASSERT_TRUE(stepped.savePNG(ui::test::outputFolder() + "/window-ticker-steps.png"));
    }
    strip->removeFromSuperview();
  }
}

}  // namespace
}  // namespace ui::window
