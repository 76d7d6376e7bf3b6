/*
 * Drives WebView and RichLabel through the UiFixture window and loop, with no real browser page
 * needed. The web test follows one view through a file load, a refused navigation, scripts, a
 * failed load and going back, so each step relies on the history and log left by the one before.
 * The label tests go from markup to runs, then to wrapped lines, then to the text rectangles
 * recorded at drawing.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/graphics/Context.h"

#include "platform/testkit/UiHarness.h"
#include "platform/uikit/RichLabel.h"
#include "platform/uikit/WebView.h"

namespace ui {
namespace {

// Writes each delegate call to one log in order of arrival, so a test can compare both what was
// called and when.
class Bridge : public WebViewDelegate {
public:
    std::vector<std::string> log;
    bool shouldStartLoad(WebView&, const ns::URLRequest& r, NavigationType type) override {
        log.push_back("should " + r.url.absoluteString() + " " + std::to_string(int(type)));
        // The page bridge: calls arrive as navigations and are answered, never loaded.
        return r.url.scheme() != "js-frame";
    }
    void didStartLoad(WebView&) override { log.push_back("start"); }
    void didFinishLoad(WebView&) override { log.push_back("finish"); }
    void didFailLoad(WebView&, const ns::URLError& e) override { log.push_back("fail " + std::to_string(e.code)); }
};

class WebRichTest : public test::UiFixture {};

TEST_F(WebRichTest, WebViewRecordsLoadsAndCarriesTheBridge) {
    auto web = make<WebView>(cg::Rect(0, 0, 400, 300));
    window->addSubview(web);
    auto bridge = make<Bridge>();
    web->delegate = bridge;
    const std::string page = tempDir() + "/index.html";
    std::ofstream(page) << "<html></html>";
    web->loadRequest(ns::URLRequest(ns::URL::fileURL(page)));
    // The single entry is the "should" question, asked inside loadRequest itself.
    EXPECT_EQ(bridge->log.size(), 1u);   // start comes on the next turn
    loop.runUntilIdle();
    EXPECT_EQ(bridge->log.back(), "finish");
    EXPECT_EQ(web->loads().size(), 1u);

    bridge->log.clear();
    const std::string call = "js-frame:Get_Ret;;7;;2;;1192;;%5B%7B%22F140%22%3A%22600000%22%7D%5D";
    // False is the delegate's refusal handed back. The log then holds only the "should" entry,
    // ending in navigation type 0, with no start or fail after it.
    EXPECT_FALSE(web->simulateNavigation(call));
    EXPECT_EQ(bridge->log, (std::vector<std::string>{"should " + call + " 0"}));
    // A refused navigation is not recorded as a load, so the count stays at the file page's 1.
    EXPECT_EQ(web->loads().size(), 1u);

    web->answerScript("Get_Dev()", "iPad");
    // A script with no prepared answer evaluates to an empty string, yet is still listed in
    // scripts() below.
    EXPECT_EQ(web->stringByEvaluatingJavaScript("Frame_Gddm('x')"), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScript("Get_Dev()"), "iPad");
    EXPECT_EQ(web->scripts(), (std::vector<std::string>{"Frame_Gddm('x')", "Get_Dev()"}));

    web->loadRequest(ns::URLRequest(*ns::URL::parse("http://127.0.0.1:1/hk")));
    loop.runUntilIdle();
    // The load is still pending once the loop is idle, so failLoad has to end it.
    EXPECT_TRUE(web->isLoading());
    web->failLoad({ns::URLError::kServerCertificateUntrusted, "untrusted"});
    EXPECT_EQ(bridge->log.back(), "fail -1202");
    // The failed address still took a place in the history: the file page lies behind it, and
    // going back leaves it ahead.
    EXPECT_TRUE(web->canGoBack());
    web->goBack();
    EXPECT_EQ(web->request()->url.absoluteString(), ns::URL::fileURL(page).absoluteString());
    EXPECT_TRUE(web->canGoForward());
    EXPECT_EQ(test::find(*window, test::Query::byClass("WebView")).size(), 1u);
}

TEST_F(WebRichTest, RichLabelMarkup) {
    struct Case {
        const char* markup;
        std::string plain;
        // Line breaks are runs too: three characters parted by two breaks make 5. Bold and unknown
        // tags start no new run, so 粗 and 留 share 1.
        size_t runs;
    } cases[] = {
        {"普通<u color=red>免责声明</u>", "普通免责声明", 2},
        {"<font face='Arial' size=20 color=\"#FF0000\">红</font>字", "红字", 2},
        {"一<br>二<br/>三", "一\n二\n三", 5},
        {"<b>粗</b><unknown a=1>留</unknown>", "粗留", 1},
        {"a < b", "a < b", 1},
    };
    for (const Case& c : cases) {
        auto label = make<RichLabel>(cg::Rect(0, 0, 200, 100));
        label->setText(c.markup);
        EXPECT_EQ(label->plainText(), c.plain) << c.markup;
        EXPECT_EQ(label->runs().size(), c.runs) << c.markup;
    }
    auto label = make<RichLabel>(cg::Rect(0, 0, 200, 100));
    label->setText("<font size=20 color=red>红</font><u color=blue>链</u>");
    // Stops here on a wrong count, since the checks below index both runs.
    ASSERT_EQ(label->runs().size(), 2u);
    EXPECT_EQ(label->runs()[0].color, Color::red());
    EXPECT_EQ(label->runs()[0].font.pointSize(), 20);
    EXPECT_TRUE(label->runs()[1].underline);
    EXPECT_EQ(label->runs()[1].underlineColor, Color::blue());
}

TEST_F(WebRichTest, RichLabelWrapsAndAligns) {
    auto label = make<RichLabel>(cg::Rect(0, 0, 60, 100));   // four 15-point ideographs a line
    label->setText("手机号码更换绑定");
    const auto lines = label->layoutLines(60);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].pieces[0].text, "手机号码");
    // Eight ideographs at four a line give two lines, so the 36 points of height are 18 a line.
    EXPECT_EQ(label->optimumSize(60), (cg::Size{60, 36}));
    label->setText("hello world again");   // Latin at spaces
    // The width passed in decides the wrapping, not the label's own 60.
    const auto latin = label->layoutLines(100);
    ASSERT_EQ(latin.size(), 2u);
    EXPECT_EQ(latin[0].pieces[0].text, "hello world");
    // Alignment 2 is right (the text-alignment numbering).
    label->setTextAlignment(TextAlignment::Right);
    label->setText("一");
    auto rec = cg::Context::makeRecording({60, 100});
    label->renderContent(*rec);
    ASSERT_EQ(rec->recording()->texts().size(), 1u);
    // One 15-point ideograph flush right in 60 points starts at 60 - 15 = 45.
    EXPECT_EQ(rec->recording()->texts()[0]->rect.x(), 45);
}

}  // namespace
}  // namespace ui
