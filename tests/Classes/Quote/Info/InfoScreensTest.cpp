// The F10 screen and the related-news pop-up.
#include <gtest/gtest.h>

#include "Classes/Quote/Info/F10ViewController.h"
#include "Classes/Quote/Info/RelativeInfoViewController.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Runs two information screens and the text panel inside one of them without a live server. The
// cases build each piece through its own factory, using the hub, quote link and event loop the
// fixture supplies. Asking a controller for its view starts the loading; the case then feeds in an
// answer or a failure and runs the loop before reading what is shown. Frames, address building and
// link handling are checked directly.
class InfoScreensTest : public screentest::ScreenFixture {};

TEST_F(InfoScreensTest, F10ScreenLoadsItsTitlesAndShowsNoDataWithoutThem) {
    auto named = F10ViewController::initDIY(hub, "600000", 1, std::string("浦发银行"));
    EXPECT_EQ(named->aView->title(), "基本资料-浦发银行");
    auto c = F10ViewController::initDIY(hub, "600000", 1, std::nullopt);
    EXPECT_EQ(c->aView->title(), "基本资料");
    EXPECT_EQ(c->f10->frame(), cg::Rect(0, 64, 1024, 704));
    c->view();   // loads: the title request
    // One request in total shows that building the two controllers sent nothing; `named` never had
    // its view asked for.
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 3);
    EXPECT_EQ(sent[0].reqNo, 4611);
    EXPECT_EQ(sent[0].port, 3005);
    EXPECT_EQ(sent[0].body.size(), 14u);
    // An empty dictionary carries no titles, so the placeholder must reach both the text view and
    // the copy kept in the hub.
    quotes->answerNext(ns::Value(ns::Dictionary::make()));
    loop.runUntilIdle();
    EXPECT_FALSE(c->f10->showFlag);
    EXPECT_EQ(c->f10->textView->text(), "暂无数据");
    EXPECT_EQ(hub->f10Txt_data, std::string("暂无数据"));

    // Portrait leaves 1024 - 64 = 960 points of height. The title table keeps its 133 points and
    // the text takes the other 768 - 133 = 635.
    c->willAnimateRotation(ui::InterfaceOrientation::Portrait, 0.3);
    EXPECT_EQ(c->f10->frame(), cg::Rect(0, 64, 768, 960));
    EXPECT_EQ(c->f10->myTableView->frame(), cg::Rect(0, 0, 133, 960));
    EXPECT_EQ(c->f10->textView->frame(), cg::Rect(133, 0, 635, 960));
}

TEST_F(InfoScreensTest, F10PanelFramesByStyle) {
    // This style insets its content by one point: the table runs from 1 to 133 and the height is
    // 500 - 2 = 498. The text still reaches the right edge, 133 + 567 = 700, and scrolls over
    // three heights.
    auto framed = DataF10Component::make(cg::Rect(0, 0, 700, 500), 133, 0, hub);
    framed->setFrame(cg::Rect(0, 0, 700, 500));
    EXPECT_EQ(framed->myTableView->frame(), cg::Rect(1, 1, 132, 498));
    EXPECT_EQ(framed->textView->frame(), cg::Rect(133, 1, 567, 498));
    EXPECT_EQ(framed->textView->contentSize(), (cg::Size{567, 3 * 498}));
}

TEST_F(InfoScreensTest, RelatedNewsLoadsTheEscapedAddressAndKeepsToItsHost) {
    // Unescaped, "&x=1" would become a second query parameter instead of part of the code. The
    // host's trailing slash is not doubled.
    EXPECT_EQ(RelativeInfoViewController::pageAddress("http://news.example:8080/", "600 000&x=1"),
              "http://news.example:8080/trevam/articlereport/xgzx.jsp?zqdm=600%20000%26x%3D1");
    EXPECT_EQ(RelativeInfoViewController::pageAddress("javascript:alert(1)", "600000"), "");
    EXPECT_EQ(RelativeInfoViewController::errorPage("<b>timed out</b>"),
              "<html><center><font size=+5 color='red'>An error occurred:<br>&lt;b&gt;timed out&lt;/b&gt;"
              "</font></center></html>");

    auto c = RelativeInfoViewController::initDIY("600000", "浦发银行", 2, hub);
    // The host must be set before view(), which builds the address and starts the load.
    c->host = "http://127.0.0.1:27180";
    EXPECT_EQ(c->aView->title(), "相关资讯-浦发银行");
    EXPECT_EQ(c->webView->frame(), cg::Rect(0, 64, 1024, 704));
    c->view();
    ASSERT_EQ(c->webView->loads().size(), 1u);
    EXPECT_EQ(c->webView->loads()[0].address, "http://127.0.0.1:27180/trevam/articlereport/xgzx.jsp?zqdm=600000");
    loop.runUntilIdle();
    EXPECT_TRUE(ui::Application::shared().networkActivityIndicatorVisible);
    c->webView->failLoad(ns::URLError{-1001, "The request timed out."});
    loop.runUntilIdle();
    EXPECT_FALSE(ui::Application::shared().networkActivityIndicatorVisible);
    ASSERT_EQ(c->webView->loads().size(), 2u);
    EXPECT_NE(c->webView->loads()[1].html->find("An error occurred:<br>The request timed out."), std::string::npos);

    // A link to another host is not followed in the pop-up; the user is asked first.
    EXPECT_FALSE(c->shouldStartLoad(*c->webView, ns::URLRequest(*ns::URL::parse("http://elsewhere.example/a")),
                                    ui::NavigationType::LinkClicked));
    ASSERT_TRUE(ui::test::topAlert());
    ui::test::answer(0);
    // Same host and port with another path, so even a clicked link is followed without asking.
    EXPECT_TRUE(c->shouldStartLoad(*c->webView,
                                   ns::URLRequest(*ns::URL::parse("http://127.0.0.1:27180/trevam/b.jsp")),
                                   ui::NavigationType::LinkClicked));
}

}  // namespace
