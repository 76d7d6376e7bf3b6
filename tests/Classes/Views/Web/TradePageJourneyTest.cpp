// A person's road through a trade page, end to end: the shipped page package unpacked after the
// trade login, a query page opened, the page's bridge call sent on the real trade link to the
// fake trade server (answering as the sandbox does) and its answer evaluated in the page.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/Strings.h"
#include "tests/Classes/Views/Web/TradePageKit.h"

namespace {

namespace fs = std::filesystem;

class TradePageJourney : public TradePageOn<ns::test::PlatformFixture> {
protected:
    // Sends the page's bridge call for `function` and gives the answer the page is given.
    std::string call(const std::string& function, const std::string& args) {
        auto& scripts = page->WebView->scripts();
        const size_t before = scripts.size();
        EXPECT_FALSE(page->WebView->simulateNavigation("js-frame:Get_Ret;;1;;1;;" + function + ";;" +
                                                       ns::str::percentEncode(args)));
        const std::string start = "Get_Ret(1," + function + ",";
        EXPECT_TRUE(loop.waitFor([&] { return scripts.size() > before && scripts.back().rfind(start, 0) == 0; }));
        return scripts.size() > before ? scripts.back() : "";
    }
};

TEST_F(TradePageJourney, AnOrderPageSendsTheOrderAndTheQueryPageListsIt) {
    // After the trade login: the package is unpacked and its index page shown.
    page->loadHtml(0);
    loop.runUntilIdle();
    const std::string index = RIvoduWebView::indexPage("VESK");
    ASSERT_TRUE(fs::exists(index));
    EXPECT_EQ(page->WebView->loads().back().address, ns::URL::fileURL(index).absoluteString());

    // The person opens 意向买入 and presses 委托 with what they typed; the page sends it through
    // the bridge, as pages.js does, and shows the contract number.
    page->loadHtml(7236);
    EXPECT_EQ(page->WebView->scripts().back(), "Get_Src(\"gfbjzr/yxmr.html?funcid=1192&key1=F140|F141|F193|F145|F130\")");
    auto send = [&](const std::string& code, const std::string& price, const std::string& amount) {
        const std::string args = "[{\"F140\":\"" + code + "\"},{\"F145\":\"" + price + "\"},{\"F144\":\"" + amount +
                                 "\"},{\"F130\":\"0\"}]";
        return call("1114", args);
    };
    // What a broker refuses comes back as the page's error, and holds nothing.
    const std::string refused = send("abc", "", "99999999");
    EXPECT_EQ(refused.rfind("Get_Ret(1,1114,0,", 0), std::string::npos) << refused;
    EXPECT_NE(refused.find("证券代码不存在"), std::string::npos) << refused;
    {
        std::lock_guard lock(bookMutex);   // the server thread writes the ledger under it
        EXPECT_TRUE(ledger.orders.empty());
    }

    const std::string placed = send("430002", "3.20", "2000");
    EXPECT_EQ(placed.rfind("Get_Ret(1,1114,0,", 0), 0u) << placed;
    EXPECT_NE(placed.find("\"20260001\""), std::string::npos) << placed;
    {
        std::lock_guard lock(bookMutex);
        EXPECT_EQ(ledger.heldThousandths, 6'400'000);
    }

    // The person opens 转让委托查询; the page asks through the bridge and shows the order.
    page->loadHtml(7250);
    EXPECT_EQ(page->WebView->scripts().back(),
              "Get_Src(\"query/all_view.html?funcid=1192&key1=F140|F141|F193|F145|F130\")");
    const std::string list = call("1192", "[]");

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i].kind, 2000 + int(i)) << "the view's web indexes";
    EXPECT_EQ(requests[2].window, page->windindex);
    EXPECT_EQ(peers::RequestField(requests[1].text, "F130"), "0");
    EXPECT_EQ(peers::RequestField(requests[2].text, "FuncID"), "1192");
    EXPECT_EQ(list.rfind("Get_Ret(1,1192,0,", 0), 0u) << list;
    for (const char* cell : {"\"F146\":\"20260001\"", "\"F140\":\"430002\"", "\"F141\":\"中科软\"", "\"F193\":\"协议转让\"",
                             "\"F145\":\"3.20\"", "\"F144\":\"2000\"", "\"F147\":\"已报\""})
        EXPECT_NE(list.find(cell), std::string::npos) << cell << " in " << list;
}

}  // namespace
