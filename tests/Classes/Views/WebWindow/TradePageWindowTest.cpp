// A trade page in the window's real web engine, end to end: after the trade login the shipped
// package's index page loads, the person opens the share-transfer query, the page's own script
// calls the bridge, the query goes on the trade link to the fake trade server and the answer shows
// in the page as a table.
#include <gtest/gtest.h>

#include "platform/uikit/Snapshot.h"
#include "platform/uikit/Window.h"
#include "tests/Classes/Views/Web/TradePageKit.h"
#include "tests/platform/window/WindowFixture.h"

namespace {

class TradePageWindowTest : public TradePageOn<ui::window::test::WindowFixture> {
protected:
    void SetUp() override {
        pageFrame = cg::Rect(112, 84, 800, 600);
        TradePageOn::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window->addSubview(page);
    }
    // The text the page shows now.
    std::string pageText() { return page->WebView->stringByEvaluatingJavaScript("document.body.innerText"); }
};

TEST_F(TradePageWindowTest, QueryPageRunsItsQueryThroughTheBridgeInTheRealEngine) {
    page->loadHtml(0);
    ASSERT_TRUE(waitFor([&] { return pageText().find("正在打开") != std::string::npos; }, 20)) << pageText();
    ASSERT_TRUE(waitFor([&] { return !page->WebView->isLoading(); }, 20));

    // The account has three share-transfer orders waiting.
    for (const char* order : {"F140=430002&F145=3.20&F144=1000", "F140=430037&F145=12.05&F144=2000",
                              "F140=830828&F145=6.88&F144=1000"}) {
        std::lock_guard lock(bookMutex);
        peers::TradeRequest request;
        request.text = std::string("FuncID=1114&") + order + "&F130=0&";
        ASSERT_TRUE(book.Answer(request, ledger));
    }
    ASSERT_EQ(ledger.orders.size(), 3u);

    page->loadHtml(7250);
    ASSERT_TRUE(waitFor([&] { return pageText().find("中科软") != std::string::npos; }, 20)) << pageText();
    const std::string text = pageText();
    for (const char* shown : {"证券代码", "证券名称", "430002", "联飞翔", "做市转让", "830828", "6.88"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
    // The hidden column (flag 1) and the error info stay out of the table.
    EXPECT_EQ(text.find("买卖标志"), std::string::npos) << text;
    EXPECT_EQ(text.find("查询成功"), std::string::npos) << text;

    // The page's one query went to the trade server under the view's window.
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(peers::RequestField(requests[0].text, "FuncID"), "1192");
    EXPECT_EQ(requests[0].window, page->windindex);

    const cg::Image shot = ui::renderImage(*window);
    ASSERT_TRUE(shot.savePNG(ui::test::outputFolder() + "/window-trade-page-query.png"));
}

// 意向买入 in the real engine: what the person types goes out with the page's side, a refusal shows
// as the page's error and an accepted order shows its contract number.
TEST_F(TradePageWindowTest, OrderPageSendsTheOrderAndShowsTheAnswer) {
    page->loadHtml(0);
    ASSERT_TRUE(waitFor([&] { return pageText().find("正在打开") != std::string::npos; }, 20)) << pageText();
    ASSERT_TRUE(waitFor([&] { return !page->WebView->isLoading(); }, 20));
    page->loadHtml(7236);
    ASSERT_TRUE(waitFor([&] { return pageText().find("股份转让委托") != std::string::npos; }, 20)) << pageText();
    auto order = [&](const std::string& code, const std::string& price, const std::string& amount) {
        page->WebView->stringByEvaluatingJavaScript("document.getElementById('code').value='" + code +
                                                    "';document.getElementById('price').value='" + price +
                                                    "';document.getElementById('amount').value='" + amount +
                                                    "';document.querySelector('button').click();");
    };
    order("abc", "", "99999999");
    ASSERT_TRUE(waitFor([&] { return pageText().find("证券代码不存在") != std::string::npos; }, 20)) << pageText();
    EXPECT_EQ(page->WebView->stringByEvaluatingJavaScript("document.getElementById('amount').value"), "99999999")
        << "the form stays, with what was typed";
    order("430002", "3.20", "2000");
    ASSERT_TRUE(waitFor([&] { return pageText().find("20260001") != std::string::npos; }, 20)) << pageText();

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(peers::RequestField(requests[1].text, "F140"), "430002");
    EXPECT_EQ(peers::RequestField(requests[1].text, "F130"), "0") << "意向买入 buys";
    const cg::Image shot = ui::renderImage(*window);
    ASSERT_TRUE(shot.savePNG(ui::test::outputFolder() + "/window-trade-page-order.png"));
}

// Cells that try to end the script, inject markup or break lines reach the real page as plain text:
// nothing of them runs.
TEST_F(TradePageWindowTest, HostileCellsShowAsTextAndNeverRun) {
    const std::string hostile[] = {
        "a\"b\\c</script><script>document.title='ran'</script>",
        "<img src=x onerror=\"document.title='ran'\">",
        "第一行\\r\\n第二行\u2028'); document.title='ran'; ('",  // a line break in its escaped form
    };
    server->SetHandler([hostile](const peers::TradeRequest&) {
        return peers::TradeAnswer{.text = peers::TradeTable("查询成功", {{"N140", "证券代码"}},
                                                            {{hostile[0]}, {hostile[1]}, {hostile[2]}})};
    });
    page->loadHtml(0);
    ASSERT_TRUE(waitFor([&] { return pageText().find("正在打开") != std::string::npos; }, 20)) << pageText();
    ASSERT_TRUE(waitFor([&] { return !page->WebView->isLoading(); }, 20));
    page->loadHtml(7250);
    ASSERT_TRUE(waitFor([&] { return pageText().find("第二行") != std::string::npos; }, 20)) << pageText();

    EXPECT_EQ(page->WebView->stringByEvaluatingJavaScript("document.title"), "网上交易");
    EXPECT_EQ(page->WebView->stringByEvaluatingJavaScript("document.images.length"), "0");
    EXPECT_EQ(page->WebView->stringByEvaluatingJavaScript("document.scripts.length"), "1");
    const std::string text = pageText();
    EXPECT_NE(text.find("a\"b\\c</script><script>document.title='ran'</script>"), std::string::npos) << text;
    EXPECT_NE(text.find("<img src=x onerror=\"document.title='ran'\">"), std::string::npos) << text;
    // A line break of a cell, in the escaped form the wire carries, shows as one.
    EXPECT_NE(text.find("第一行\n第二行"), std::string::npos) << text;
}

}  // namespace
