// A person's road through a trade page, end to end: the shipped page package unpacked after the
// trade login, a query page opened, the page's bridge call sent on the real trade link to the
// fake trade server (answering as the sandbox does) and its answer evaluated in the page.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Strings.h"
#include "tests/Classes/Views/Web/TradePageKit.h"

namespace {

namespace fs = std::filesystem;

using TradePageJourney = TradePageOn<ns::test::PlatformFixture>;

TEST_F(TradePageJourney, QueryPageAsksTheServerThroughTheBridgeAndShowsTheAnswer) {
    // After the trade login: the package is unpacked and its index page shown.
    page->loadHtml(0);
    loop.runUntilIdle();
    const std::string index = RIvoduWebView::indexPage("VESK");
    ASSERT_TRUE(fs::exists(index));
    EXPECT_EQ(page->WebView->loads().back().address, ns::URL::fileURL(index).absoluteString());

    // The person opens the share-transfer query; the index page shows it ...
    page->loadHtml(7250);
    EXPECT_EQ(page->WebView->scripts().back(),
              "Get_Src(\"query/all_view.html?funcid=1192&key1=F140|F141|F193|F145|F130\")");
    // ... and the page asks through the bridge, as pages.js does.
    EXPECT_FALSE(page->WebView->simulateNavigation("js-frame:Get_Ret;;1;;1;;1192;;" + ns::str::percentEncode("[]")));
    ASSERT_TRUE(loop.waitFor([&] {
        return !page->WebView->scripts().empty() && page->WebView->scripts().back().rfind("Get_Ret(", 0) == 0;
    }));

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 2000);
    EXPECT_EQ(requests[0].window, page->windindex);
    EXPECT_EQ(peers::RequestField(requests[0].text, "FuncID"), "1192");
    EXPECT_EQ(page->WebView->scripts().back(),
              "Get_Ret(1,1192,0,[{\"F140\":\"0\",\"F141\":\"0\",\"F193\":\"0\",\"F145\":\"0\",\"F130\":\"1\"},"
              "{\"F140\":\"证券代码\",\"F141\":\"证券名称\",\"F193\":\"转让方式\",\"F145\":\"委托价格\",\"F130\":\"买卖标志\","
              "\"ErrorInfo\":\"查询成功\"},"
              "{\"F140\":\"430002\",\"F141\":\"中科软\",\"F193\":\"协议转让\",\"F145\":\"3.20\",\"F130\":\"1\"},"
              "{\"F140\":\"430037\",\"F141\":\"联飞翔\",\"F193\":\"做市转让\",\"F145\":\"12.05\",\"F130\":\"2\"},"
              "{\"F140\":\"830828\",\"F141\":\"万绿生物\",\"F193\":\"协议转让\",\"F145\":\"6.88\",\"F130\":\"1\"}])");
}

}  // namespace
