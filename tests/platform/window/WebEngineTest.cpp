// Web views in the window: real pages behind ui::WebView. The page bridge reaches the delegate
// only from package pages, scripts answer with their values (or "" when the page hangs), script
// panels wait in nested loops, certificate checks stay on, and snapshots show the pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <unistd.h>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Loop.h"
#include "platform/uikit/Snapshot.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/WebView.h"
#include "platform/uikit/Window.h"
#include "tests/peers/http/LoopbackHttpServer.h"
#include "platform/window/WebKitEngine.h"
#include "tests/platform/window/WindowFixture.h"

namespace ui::window {
namespace {

struct Pages : WebViewDelegate {
  std::vector<std::string> asked;   // every navigation the delegate was asked about
  int started = 0, finished = 0;
  std::vector<int> failures;
  bool shouldStartLoad(WebView&, const ns::URLRequest& r, NavigationType type) override {
    asked.push_back(r.url.absoluteString() + " " + std::to_string(int(type)));
    return r.url.scheme() != "js-frame";   // bridge calls are answered, never loaded
  }
  void didStartLoad(WebView&) override { ++started; }
  void didFinishLoad(WebView&) override { ++finished; }
  void didFailLoad(WebView&, const ns::URLError& e) override { failures.push_back(e.code); }
  bool askedAbout(const std::string& prefix) const {
    for (const std::string& a : asked)
      if (a.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

class WebEngineTest : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    packages = tempDir() + "/Library/Caches/pages";
    std::filesystem::create_directories(packages);
    WebView::setPackageFolders({packages});
    web = make<WebView>(cg::Rect(112, 84, 800, 600));
    window->addSubview(web);
    pages = std::make_shared<Pages>();
    web->delegate = pages;
  }
  void TearDown() override {
    WebView::setPackageFolders({});
    WebView::setScriptConfirmHook({});
    web.reset();
    WindowFixture::TearDown();
  }
  std::string writePage(const std::string& name, const std::string& html, const std::string& folder = {}) {
    const std::string path = (folder.empty() ? packages : folder) + "/" + name;
    std::ofstream(path) << html;
    return path;
  }
  void loadFile(const std::string& path) {
    web->loadRequest(ns::URLRequest(ns::URL::fileURL(path)));
    ASSERT_TRUE(waitFor([&] { return pages->finished + static_cast<int>(pages->failures.size()) > 0; }, 20));
  }

  std::string packages;
  std::shared_ptr<WebView> web;
  std::shared_ptr<Pages> pages;
};

const char* const kTradePage = R"(<html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#1a9e3a;color:#fff;font-size:40px">
<p>委托买入 600000</p>
<script>
function Get_Size() { return 42; }
window.onload = function() { location.href = "js-frame:Get_Dev;;0;;0;;0;;"; };
</script></body></html>)";

TEST_F(WebEngineTest, PackagePageReachesTheBridgeAndScriptsAnswer) {
  loadFile(writePage("trade.html", kTradePage));
  ASSERT_TRUE(waitFor([&] { return pages->askedAbout("js-frame:Get_Dev"); }));
  // A load from code is navigation type 5; the page's own call is a navigation too.
  EXPECT_EQ(pages->asked.front(), ns::URL::fileURL(packages + "/trade.html").absoluteString() + " 5");
  EXPECT_EQ(pages->started, 1);
  EXPECT_EQ(pages->finished, 1);

  struct Case {
    const char* script;
    const char* answer;
  };
  const Case cases[] = {
      {"Get_Size() + 1", "43"}, {"'F140=' + '600000'", "F140=600000"}, {"undefined", ""},
      {"null", ""},             {"true", "true"},                       {"throw new Error('x')", ""},
  };
  const unsigned answeredBefore = WebKitEngine::scriptsAnsweredInThePageProcess();
  for (const Case& c : cases) EXPECT_EQ(web->stringByEvaluatingJavaScript(c.script), c.answer) << c.script;
  EXPECT_EQ(web->scripts().size(), std::size(cases));
  // Every value came as text from the web process, none as a script value of this process (which
  // would start a JavaScript engine here).
  EXPECT_EQ(WebKitEngine::scriptsAnsweredInThePageProcess() - answeredBefore, std::size(cases));
  // Text that is not UTF-8 cannot go as a message; it is evaluated as the engine does by itself.
  EXPECT_EQ(web->stringByEvaluatingJavaScript("'\xff'; Get_Size()"), "");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("Get_Size()"), "42");

  // The window's snapshot shows the page itself, composited over the drawing.
  const cg::Image shot = renderImage(*window);
  ASSERT_TRUE(shot.savePNG(ui::test::outputFolder() + "/window-web-page.png"));
  const uint32_t px = shot.pixel(112 + 700, 84 + 500);
  EXPECT_EQ(px & 0xffffff, 0x1a9e3au) << std::hex << px;
}

// A page whose view lies partly outside the device (the full-width trade screen parks its views
// there) is cut at the device's edge: the window keeps the device's size.
TEST_F(WebEngineTest, APagePastTheDeviceEdgeNeverGrowsTheWindow) {
  settle(0.3);
  const cg::Size before = device->windowSize();
  ASSERT_GT(before.width, 0);
  web->setFrame(cg::Rect(700, 500, 1600, 1200));
  loadFile(writePage("wide.html", kTradePage));
  settle(0.5);
  EXPECT_EQ(device->windowSize(), before);
  web->setFrame(cg::Rect(2000, 0, 800, 600));   // wholly outside
  settle(0.5);
  EXPECT_EQ(device->windowSize(), before);
}

// What the window draws above a page shows over it: while a pop-up or a box covers any of the
// page, the page leaves the screen and its view draws the page's last picture, under the box. A
// clear container or an empty label over the page, or a view below it, leaves the page shown, and
// a page whose screen leaves the window leaves the screen with it.
TEST_F(WebEngineTest, WhatIsDrawnAboveAPageShowsOverIt) {
  loadFile(writePage("under.html", kTradePage));
  auto* engine = dynamic_cast<WebKitEngine*>(web->engine());
  ASSERT_NE(engine, nullptr);
  const uint32_t green = 0x1a9e3a, red = 0xd02020, blue = 0x2040d0;
  // One pixel read back a look: the whole area would take seconds a look on a busy machine, and
  // the loop the wait runs would barely turn between looks.
  auto shown = [&](cg::Point p) { return device->shownImage(cg::Rect(p.x, p.y, 1, 1)).pixel(0, 0) & 0xffffffu; };
  auto shows = [&](cg::Point p, uint32_t colour) { return waitFor([&] { return shown(p) == colour; }, 5); };
  const cg::Point inPage{112 + 700, 84 + 500}, inBox{400, 275};
  // The web process paints its first picture in its own time (seconds on a loaded machine).
  ASSERT_TRUE(waitFor([&] { return shown(inPage) == green; }, 20)) << std::hex << shown(inPage);

  auto below = make<View>(cg::Rect(0, 0, 1024, 768));
  below->setBackgroundColor(Color(0x20 / 255.0, 0x40 / 255.0, 0xd0 / 255.0, 1));
  window->insertSubviewAt(below, 0);
  auto container = make<View>(cg::Rect(0, 0, 1024, 768));
  container->addSubview(make<Label>(cg::Rect(200, 600, 100, 30)));
  window->addSubview(container);
  settle(0.3);
  EXPECT_FALSE(engine->shownRect().isEmpty()) << "nothing is drawn over the page";

  auto box = make<View>(cg::Rect(300, 200, 200, 150));
  box->setBackgroundColor(Color(0xd0 / 255.0, 0x20 / 255.0, 0x20 / 255.0, 1));
  container->addSubview(box);
  EXPECT_TRUE(shows(inBox, red)) << std::hex << shown(inBox);
  EXPECT_TRUE(engine->shownRect().isEmpty());
  EXPECT_TRUE(shows(inPage, green)) << "the page's picture: " << std::hex << shown(inPage);
  ASSERT_TRUE(device->shownImage().savePNG(ui::test::outputFolder() + "/window-web-page-covered.png"));
  box->removeFromSuperview();
  EXPECT_TRUE(shows(inBox, green)) << std::hex << shown(inBox);
  EXPECT_FALSE(engine->shownRect().isEmpty());

  // A clear label covers the page once it has a text to show.
  auto note = make<Label>(cg::Rect(650, 600, 100, 30));
  container->addSubview(note);
  settle(0.3);
  EXPECT_FALSE(engine->shownRect().isEmpty());
  note->setText("委托");
  EXPECT_TRUE(waitFor([&] { return engine->shownRect().isEmpty(); }, 5));
  container->removeFromSuperview();
  EXPECT_TRUE(waitFor([&] { return !engine->shownRect().isEmpty(); }, 5));

  // A page whose screen leaves the window leaves the screen with it.
  auto screen = make<View>(cg::Rect(0, 0, 1024, 768));
  window->addSubview(screen);
  screen->addSubview(web);
  EXPECT_TRUE(shows(inPage, green)) << std::hex << shown(inPage);
  screen->removeFromSuperview();
  EXPECT_TRUE(shows(inPage, blue)) << std::hex << shown(inPage);
}

// The page's pixels reach the display through the connection: cairo keeps no shared-memory pool
// with the X server in the client (32 MiB mapped, megabytes of it resident for good after a few
// pages), and the page still shows, whole, after it is covered and shown again.
TEST_F(WebEngineTest, APageReachesTheDisplayWithoutASharedMemoryPool) {
  auto sharedWithTheServer = [] {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
      if (line.find("/SYSV") != std::string::npos) return line;
    return std::string();
  };
  loadFile(writePage("pool.html", kTradePage));
  const cg::Point corners[] = {{112 + 2, 84 + 2}, {112 + 797, 84 + 597}, {112 + 400, 84 + 300}};
  auto pageShown = [&] {
    for (cg::Point p : corners)
      if ((device->shownImage(cg::Rect(p.x, p.y, 1, 1)).pixel(0, 0) & 0xffffffu) != 0x1a9e3au) return false;
    return true;
  };
  ASSERT_TRUE(waitFor(pageShown, 20));
  auto box = make<View>(cg::Rect(300, 200, 200, 150));
  box->setBackgroundColor(Color(0xd0 / 255.0, 0x20 / 255.0, 0x20 / 255.0, 1));
  window->addSubview(box);
  settle(0.3);
  box->removeFromSuperview();
  EXPECT_TRUE(waitFor(pageShown, 5));
  EXPECT_EQ(sharedWithTheServer(), "");
}

// A pop-up presented over a page (the trade password box beside the Hong Kong quote page) would
// lie under the page's widget: the page steps aside while it is up, and only where it overlaps.
TEST_F(WebEngineTest, APopUpPresentedOverAPageHidesThePageUntilItGoes) {
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  window->addSubview(web);   // the page over the root's view, as the main screen's pages lie
  loadFile(writePage("under.html", kTradePage));
  settle(0.2);
  auto* engine = dynamic_cast<WebKitEngine*>(web->engine());
  ASSERT_NE(engine, nullptr);
  ASSERT_FALSE(engine->shownRect().isEmpty());

  auto box = std::make_shared<ViewController>();
  box->modalPresentationStyle = ModalPresentationStyle::FormSheet;
  box->preferredContentSize = cg::Size{320, 230};
  box->view()->setBackgroundColor(Color(1, 1, 1, 1));   // a box draws its face
  ASSERT_TRUE(root->presentViewController(box, false));
  settle(0.2);
  EXPECT_TRUE(engine->shownRect().isEmpty()) << "the box shows over the page";
  root->dismissViewController(false);
  settle(0.2);
  EXPECT_FALSE(engine->shownRect().isEmpty());

  web->setFrame(cg::Rect(0, 0, 200, 150));   // clear of the box in the middle of the screen
  ASSERT_TRUE(root->presentViewController(box, false));
  settle(0.2);
  EXPECT_FALSE(engine->shownRect().isEmpty());
  root->dismissViewController(false);
  settle(0.1);
  window->setRootViewController(nullptr);
}

// The web processes the test program started (the pages' processes, not the network one).
int webProcesses() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    int parent = 0;
    if (!(stat >> pid >> name >> state >> parent) || parent != static_cast<int>(::getpid())) continue;
    if (name.find("WebKitWebProces") != std::string::npos) ++n;
  }
  return n;
}

TEST_F(WebEngineTest, PagesShareOneWebProcess) {
  loadFile(writePage("first.html", kTradePage));
  std::vector<std::shared_ptr<WebView>> more;
  for (int i = 0; i < 3; ++i) {
    auto other = make<WebView>(cg::Rect(112, 84, 400, 300));
    window->addSubview(other);
    auto seen = std::make_shared<Pages>();
    other->delegate = seen;
    other->loadRequest(ns::URLRequest(ns::URL::fileURL(writePage("page" + std::to_string(i) + ".html", kTradePage))));
    ASSERT_TRUE(waitFor([&] { return seen->finished > 0; }, 20));
    more.push_back(other);
  }
  EXPECT_EQ(webProcesses(), 1);
  for (const auto& other : more) other->removeFromSuperview();
}

// Pages no longer shown are released after a short while within the test.
struct ShortRelease {
  ShortRelease() { WebKitEngine::setReleaseSeconds(0.3); }
  ~ShortRelease() { WebKitEngine::setReleaseSeconds(WebKitEngine::kReleaseSeconds); }
};

// A page hidden after being seen hands its web view back, and showing it loads it again; a
// page shown again before the delay keeps its own, and so does a page only covered past it (it
// is still its screen's).
TEST_F(WebEngineTest, AHiddenPageIsReleasedAndLoadsAgainWhenShown) {
  const ShortRelease shortRelease;
  loadFile(writePage("shown.html", kTradePage));
  settle(0.2);
  auto* engine = dynamic_cast<WebKitEngine*>(web->engine());
  ASSERT_NE(engine, nullptr);
  ASSERT_NE(engine->page(), nullptr);

  auto box = make<View>(cg::Rect(300, 200, 200, 150));
  box->setBackgroundColor(Color::white());
  window->addSubview(box);
  ASSERT_TRUE(waitFor([&] { return engine->shownRect().isEmpty(); }, 5));
  settle(0.8);
  EXPECT_FALSE(engine->released());
  box->removeFromSuperview();
  ASSERT_TRUE(waitFor([&] { return !engine->shownRect().isEmpty(); }, 5));
  EXPECT_EQ(pages->finished, 1);

  web->setHidden(true);
  settle(0.1);
  web->setHidden(false);   // back within the delay
  settle(0.6);
  EXPECT_FALSE(engine->released());
  EXPECT_EQ(pages->finished, 1);

  web->setHidden(true);
  ASSERT_TRUE(waitFor([&] { return engine->released(); }, 5));
  EXPECT_EQ(engine->page(), nullptr);
  EXPECT_EQ(web->stringByEvaluatingJavaScript("Get_Size() + 1"), "");

  web->setHidden(false);
  ASSERT_TRUE(waitFor([&] { return pages->finished == 2; }, 20));
  EXPECT_FALSE(engine->released());
  EXPECT_EQ(web->stringByEvaluatingJavaScript("Get_Size() + 1"), "43");
  EXPECT_EQ(webProcesses(), 1);
}

// A closed page goes from the window with its state; the next load opens a new page.
TEST_F(WebEngineTest, AClosedPageGoesAndTheNextLoadOpensANewOne) {
  loadFile(writePage("first.html", kTradePage));
  ASSERT_EQ(web->stringByEvaluatingJavaScript("window.kept = 'account'; kept"), "account");
  web->closePage();
  EXPECT_EQ(web->engine(), nullptr);
  EXPECT_EQ(web->displayedText(), "");
  // A script for a view with nothing loaded (the bridge tells both of a host's views the page
  // size) has no page to reach and opens none.
  EXPECT_EQ(web->stringByEvaluatingJavaScript("Get_Size() + 1"), "");
  EXPECT_EQ(web->engine(), nullptr);

  pages->finished = 0;
  loadFile(writePage("second.html", kTradePage));
  EXPECT_EQ(pages->finished, 1);
  EXPECT_EQ(web->stringByEvaluatingJavaScript("typeof window.kept"), "undefined");
  EXPECT_EQ(web->stringByEvaluatingJavaScript("Get_Size() + 1"), "43");
}

// An HTML text given from code is what comes back, not a blank page.
TEST_F(WebEngineTest, AReleasedHtmlTextComesBackAsItWas) {
  const ShortRelease shortRelease;
  web->loadHTMLString("<html><body><script>function Mark() { return 'text'; }</script></body></html>");
  ASSERT_TRUE(waitFor([&] { return pages->finished == 1; }, 20));
  settle(0.2);
  auto* engine = dynamic_cast<WebKitEngine*>(web->engine());
  ASSERT_NE(engine, nullptr);
  web->setHidden(true);
  ASSERT_TRUE(waitFor([&] { return engine->released(); }, 5));
  web->setHidden(false);
  ASSERT_TRUE(waitFor([&] { return pages->finished == 2; }, 20));
  EXPECT_EQ(web->stringByEvaluatingJavaScript("Mark()"), "text");
}

// A server's error answer for the page is a failed load, reported once: the screen says the
// page could not be loaded rather than show the server's text.
TEST_F(WebEngineTest, AnErrorAnswerIsAFailedLoad) {
  qor::peers::LoopbackHttpServer server;
  ASSERT_TRUE(server.ok());
  web->loadRequest(ns::URLRequest(*ns::URL::parse(server.base() + "/missing")));
  ASSERT_TRUE(waitFor([&] { return !pages->failures.empty(); }, 20));
  settle(0.5);
  EXPECT_EQ(pages->failures, std::vector<int>{ns::URLError::kFileDoesNotExist});
  EXPECT_EQ(pages->finished, 0);
}

TEST_F(WebEngineTest, RemoteAndOutsidePagesGetNoBridge) {
  qor::peers::LoopbackHttpServer server;
  ASSERT_TRUE(server.ok());
  server.route("/quiz", qor::peers::LoopbackHttpServer::Response{
                            200, {{"Content-Type", "text/html; charset=utf-8"}},
                            "<html><body><script>location.href='js-frame:Get_Ret;;7;;2;;1192;;%5B%5D';"
                            "document.title='tried';</script></body></html>"});
  web->loadRequest(ns::URLRequest(*ns::URL::parse(server.base() + "/quiz")));
  ASSERT_TRUE(waitFor([&] { return pages->finished > 0; }, 20));
  ASSERT_TRUE(waitFor([&] { return web->stringByEvaluatingJavaScript("document.title") == "tried"; }));
  settle(0.3);
  EXPECT_TRUE(pages->askedAbout(server.base() + "/quiz"));
  EXPECT_FALSE(pages->askedAbout("js-frame:")) << "a remote page reached the bridge";

  // A file page outside the package folders is refused before the delegate hears of it.
  const std::string outside = writePage("outside.html", kTradePage, tempDir());
  const size_t askedBefore = pages->asked.size();
  web->loadRequest(ns::URLRequest(ns::URL::fileURL(outside)));
  settle(0.5);
  EXPECT_EQ(pages->asked.size(), askedBefore);
  EXPECT_FALSE(pages->askedAbout("js-frame:"));
}

TEST_F(WebEngineTest, ConfirmPanelWaitsInANestedLoopUntilAnswered) {
  std::string asked;
  bool timerRanWhileWaiting = false;
  WebView::setScriptConfirmHook([&](WebView&, const std::string& message) {
    asked = message;
    // The screens' panel: an alert answered by a person while the page waits.
    auto alert = make<AlertView>("Vesk证券", message, std::weak_ptr<AlertViewDelegate>(), "取消",
                                 std::vector<std::string>{"确定"});
    alert->show();
    ns::RunLoop::main().performAfter(0.3, ns::Action("answer", [&](const ns::Value&) {
      timerRanWhileWaiting = true;
      ui::test::answer(1);
    }));
    detail::runNestedUntil([&] { return alert->answeredIndex() >= 0; });
    return alert->answeredIndex() == 1;
  });
  loadFile(writePage("confirm.html",
                     "<html><head><meta charset='utf-8'></head><body><script>function ask(){ var r = confirm('确认委托?'); document.title = r ? 'yes' : 'no'; }"
                     "</script></body></html>"));
  // The page asks from a timer so the evaluation that starts it returns at once.
  web->stringByEvaluatingJavaScript("setTimeout(ask, 0); 1");
  ASSERT_TRUE(waitFor([&] { return web->stringByEvaluatingJavaScript("document.title") == "yes"; }, 20));
  EXPECT_EQ(asked, "确认委托?");
  EXPECT_TRUE(timerRanWhileWaiting);
}

TEST_F(WebEngineTest, HangingPageTimesOutAndTheProgramStaysResponsive) {
  loadFile(writePage("spin.html",
                     "<html><body><script>function spin(){ while (true) {} }</script>"
                     "<a id='l' href='tel:95555'>call</a></body></html>"));
  // A navigation to a scheme that is never loaded: the delegate is asked, nothing loads.
  const int startedBefore = pages->started;
  EXPECT_EQ(web->stringByEvaluatingJavaScript("document.getElementById('l').click(); 'clicked'"), "clicked");
  ASSERT_TRUE(waitFor([&] { return pages->askedAbout("tel:95555"); }));
  settle(0.3);
  EXPECT_EQ(pages->started, startedBefore);

  int ticks = 0;
  auto timer = ns::RunLoop::main().scheduledTimer(0.1, ns::Action("tick", [&](const ns::Value&) { ++ticks; }), true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(web->stringByEvaluatingJavaScript("spin(); 'never'"), "");
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 1.5);
  EXPECT_LT(waited, 10);
  EXPECT_GE(ticks, 5) << "the loop kept running timers while the page hung";
  timer->invalidate();
}

TEST_F(WebEngineTest, UntrustedCertificateFailsTheLoad) {
  qor::peers::LoopbackHttpServer server(qor::peers::LoopbackHttpServer::Tls::SelfSigned);
  ASSERT_TRUE(server.ok());
  server.route("/statement", qor::peers::LoopbackHttpServer::Response{200, {{"Content-Type", "text/html"}}, "<p>ok</p>"});
  web->loadRequest(ns::URLRequest(*ns::URL::parse(server.base() + "/statement")));
  ASSERT_TRUE(waitFor([&] { return !pages->failures.empty(); }, 20));
  EXPECT_EQ(pages->failures.front(), ns::URLError::kServerCertificateUntrusted);
  EXPECT_EQ(pages->finished, 0);
}

// Without a GPU render node the engine is told to draw into shared memory and not to look for
// a device (looking opens the software GL driver); with one, or where the person chose, nothing
// is changed.
TEST(WebRenderingChoice, OnlyAMachineWithoutARenderNodeIsSteeredAndAPersonsChoiceIsKept) {
  const char* kVars[] = {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE"};
  std::vector<std::optional<std::string>> saved;
  for (const char* v : kVars) saved.push_back(std::getenv(v) ? std::optional<std::string>(std::getenv(v)) : std::nullopt);
  const std::string root = std::filesystem::temp_directory_path() / ("qor-dri-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root + "/gpu");
  std::filesystem::create_directories(root + "/card-only");
  std::ofstream(root + "/gpu/renderD128").put('\n');
  std::ofstream(root + "/card-only/card0").put('\n');
  struct Case {
    std::string folder;
    const char* personSet;   // the person's own WEBKIT_DISABLE_DMABUF_RENDERER, or null
    bool found;
    const char* dmabufAfter;   // null: unset
  };
  const Case cases[] = {
      {root + "/gpu", nullptr, true, nullptr},
      {root + "/card-only", nullptr, false, "1"},
      {root + "/missing", nullptr, false, "1"},
      {root + "/missing", "0", false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    for (const char* v : kVars) ::unsetenv(v);
    if (c.personSet) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", c.personSet, 1);
    EXPECT_EQ(chooseWebRendering(c.folder), c.found);
    const char* dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    EXPECT_EQ(dmabuf ? std::optional<std::string>(dmabuf) : std::nullopt,
              c.dmabufAfter ? std::optional<std::string>(c.dmabufAfter) : std::nullopt);
    const char* device = std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
    EXPECT_EQ(device != nullptr, !c.found);
    if (device) {
      EXPECT_FALSE(std::filesystem::exists(device));
    }
  }
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) ::setenv(kVars[i], saved[i]->c_str(), 1);
    else ::unsetenv(kVars[i]);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ui::window
