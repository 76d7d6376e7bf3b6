// Lists, F10, search and information requests queued on the hub, answered by the fake quote
// server from the sandbox securities and delivered on the main loop with their result keys.

#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace nettest {
namespace {

namespace fx = qor::peers::QuoteFixtures;

// Sends each request the way a screen does: request() queues an operation on the hub, the fake
// server answers over loopback, and the main loop delivers the result to the Screen. The test
// thread itself runs that loop, so nothing arrives unless it is pumped.
class QuoteListOperationTest : public HubTest {
protected:
    struct Screen : ns::Object {
        std::vector<ns::Value> got;
        std::function<void(const ns::Value&)> onDelivery;
        std::string className() const override { return "Screen"; }
    };
    void SetUp() override {
        HubTest::SetUp();
        server.serveFixtures();
    }
    // The hook runs before the value is stored. request() waits for a stored value, so by the time
    // it returns the hook has finished and what it copied can be read. The callback uses a plain
    // pointer, which holds because the fixture keeps the screen until the test ends.
    ns::Action action() {
        Screen* raw = screen.get();
        return ns::Action(screen, "dealTheHQData:", [raw](const ns::Value& v) {
            if (raw->onDelivery) raw->onDelivery(v);
            raw->got.push_back(v);
        });
    }
    // Queues one operation and waits for its delivery; the delivered dictionary.
    ns::DictRef request(int16_t id, int16_t reqNo, std::vector<uint8_t> body, uint8_t target = 1,
                        int16_t port = 3005) {
        // A delivery left from the request before would end the wait below at once and be returned
        // as this one's answer.
        screen->got.clear();
        auto op = GetDataOperation::initWithTransferData(hub, id, reqNo, target, port, std::move(body), action());
        // The operation must know its security before it is queued; the information test reads it
        // back as sendzqdm and sendsetcode.
        if (id == 19) op->SetGpInfo("600000", 1);
        hub->operationQueue().addOperation(op);
        loop.runUntil([&] { return !screen->got.empty(); }, 60, 20);
        // Lets the operation end and then drains the loop, so that a second delivery would be seen
        // by the count check. Exactly one delivery per request is the rule, failures included.
        hub->operationQueue().waitUntilAllOperationsAreFinished();
        loop.runUntilIdle();
        EXPECT_EQ(screen->got.size(), 1u);
        return screen->got.empty() ? ns::DictRef() : screen->got[0].dictionary();
    }
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

TEST_F(QuoteListOperationTest, RankingsSubListsAndCodeLists) {
    auto d = request(6, 4604, EGetData::getMultiCurrStockDataReqEx(6, 14, 2, 5, 1));
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "1");
    // The total is the size of the whole domain, not of the page: five rows are asked for from
    // position 2, and five come back.
    EXPECT_EQ((*d)["TOTALNUM"].stringValue(), std::to_string(fx::domain(6).size()));
    auto rows = unboxedList<SinHqInfo>((*d)["Grid_ALL"]);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.zaf > b.zaf; }));

    // The keyboard's futures domains: masked ranking of domain 47, flag word 1, on target 1.
    d = request(28, 4619, EGetData::getMultiMaskCurrStockDataReq(47, 0, 0, 100, 1, 1));
    rows = unboxedList<SinHqInfo>((*d)["Grid_ALL"]);
    ASSERT_EQ(rows.size(), fx::domain(47).size());
    for (const auto& hq : rows) {
        EXPECT_GT(hq.closeP, 0);
        EXPECT_EQ(hq.nowP, 0);  // only the previous close was asked for
        // The name may carry its field's zero filling, so it is cut at the first zero byte;
        // without one, find gives npos and the whole name is compared.
        EXPECT_EQ(hq.gpname->substr(0, hq.gpname->find('\0')), fx::find(hq.setcode, *hq.gpcode)->name);
    }

    d = request(26, 4621, EGetData::getMultiHqSubDataReq(6, "60", 0, 0, 30, 1));
    EXPECT_EQ((*d)["TOTALNUM"].stringValue(), "6");
    rows = unboxedList<SinHqInfo>((*d)["Grid_ALL"]);
    // Up to 30 rows are allowed, but only six codes of the domain begin with "60", so total and
    // rows agree.
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& hq : rows) EXPECT_EQ(hq.gpcode->substr(0, 2), "60");

    // The bottom bar's mainland indexes: eight entries from one text, answered in the asked order.
    d = request(12, 4603, EGetData::getCombHQReq("19999991999998199999703990010399002039900303990050399006", 8), 0);
    rows = unboxedList<SinHqInfo>((*d)["VAD"]);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(*rows[0].gpname, "上证指数");
    EXPECT_TRUE(rows[0].zsflag);
    EXPECT_EQ(rows[3].gpcode->substr(0, rows[3].gpcode->find('\0')), "399001");
    EXPECT_EQ(*rows[7].gpname, "创业板指");

    // The fault stays on for the requests that follow. The result then holds the status alone,
    // with no total and no rows, so a screen must look at RESULTSTAT first.
    server.setSticky({FakeQuoteServer::Fault::LowCode, 0, 7});
    d = request(6, 4604, EGetData::getMultiCurrStockDataReqEx(6, 14, 0, 5, 1));
    EXPECT_EQ(d->count(), 1u);
    EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "-1");
}

TEST_F(QuoteListOperationTest, F10ListAndTextAreInTheHubWhenTheViewIsCalled) {
    std::vector<F10Title_Unit> seenTitles;
    // Copies the titles at the moment of the call. Reading the hub after request() returns would
    // not show that they were stored before the view was told.
    screen->onDelivery = [&](const ns::Value&) { seenTitles = hub->f10title_data; };
    auto d = request(3, 4611, EGetData::getF10CFGReq("600000", 1));
    ASSERT_TRUE(d);
    // The delivered dictionary is empty even on success: the titles travel through the hub.
    EXPECT_TRUE(d->empty());
    ASSERT_EQ(seenTitles.size(), 3u);
    EXPECT_EQ(*seenTitles[2].sTitle, "财务分析");

    Text seenText;
    screen->onDelivery = [&](const ns::Value&) { seenText = hub->f10Txt_data; };
    // Refers into seenTitles, which stays unchanged from here on because the new hook writes only
    // seenText. The title's path, offset and length are what the text request needs.
    const F10Title_Unit& table = seenTitles[2];
    request(4, 4612, EGetData::getF10TxtReq("600000", 1, 0, *table.sFilePath, table.nOffset, table.nLength));
    ASSERT_TRUE(seenText);
    EXPECT_NE(seenText->find("每股收益"), std::string::npos);
    // The crossing and upright table characters are taken out of the text, while the long
    // horizontal rules stay.
    EXPECT_EQ(seenText->find("┼"), std::string::npos);
    EXPECT_EQ(seenText->find("│"), std::string::npos);
    EXPECT_NE(seenText->find("──────────────"), std::string::npos);

    // A failed exchange keeps what the hub holds and still calls the view.
    server.setSticky({FakeQuoteServer::Fault::LowCode, 0, 7});
    d = request(3, 4611, EGetData::getF10CFGReq("000001", 0));
    EXPECT_TRUE(d->empty());
    EXPECT_EQ(hub->f10title_data.size(), 3u);
}

TEST_F(QuoteListOperationTest, SearchOnItsOwnPort) {
    // The search request is built from the broker's settings, so they must be in place before
    // getPYXGReq is called. This broker shows AB and GG only.
    hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
    auto broker = std::make_shared<JyConfig>();
    broker->showAB = 1;
    broker->showGG = 1;
    hub->clientinfos->qsconfigs->jyconfigs.push_back(broker);

    auto d = request(9, 4616, hub->getPYXGReq("zg"), EGetData::GetDefBtTarget(), 10003);
    ASSERT_TRUE(d);
    EXPECT_EQ(server.requests().back().port, 10003);
    // The fake records no request number for a search body, although the operation is queued as
    // 4616.
    EXPECT_EQ(server.requests().back().reqNo, -1);
    EXPECT_EQ((*d)["RESULTSTAT"].stringValue(), "1");
    const auto found = unboxedList<StockInfo>((*d)["STOCK"]);
    ASSERT_EQ((*d)["NUM"].stringValue(), std::to_string(found.size()));
    std::vector<std::string> names;
    for (const auto& s : found) names.push_back(*s.gpname);
    EXPECT_EQ(names, (std::vector<std::string>{"中国平安", "中国银行"}));

    // Futures are not shown by this broker; a futures search on its own market finds them.
    d = request(9, 4616, hub->getPYXGReq("IF"), 0, 10003);
    // With nothing found the dictionary holds NUM alone, without a status or a STOCK list. The
    // next request names its market itself and needs no broker setting, so it finds two.
    EXPECT_EQ(d->count(), 1u);
    EXPECT_EQ((*d)["NUM"].stringValue(), "0");
    d = request(9, 4616, EGetData::getPYXGWithMarketReq("IF", 3), 0, 10003);
    EXPECT_EQ((*d)["NUM"].stringValue(), "2");
}

TEST_F(QuoteListOperationTest, InformationTitlesAndTexts) {
    auto d = request(19, 4630, EGetData::getInfoTitleDataReq(3, 0, 30, "600000", 1, "", ""), 0);
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["sendzqdm"].stringValue(), "600000");
    EXPECT_EQ((*d)["sendsetcode"].stringValue(), "1");
    EXPECT_EQ((*d)["TOTALNUM"].stringValue(), "5");
    EXPECT_EQ((*d)["TITLENUM"].stringValue(), "5");
    const auto titles = unboxedList<MineInfo>((*d)["INFOTITLE"]);
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(*titles[0].infoURL, "notice/600000_1");

    // Ten titles are asked for from position 80 of 87, so seven are left. This request has no
    // security set on its operation, and the result has no sendzqdm key.
    d = request(27, 4630, EGetData::getInfoTitleDataReq(2, 80, 10, "", 0, "", ""));
    EXPECT_EQ((*d)["TOTALNUM"].stringValue(), "87");
    EXPECT_EQ((*d)["TITLENUM"].stringValue(), "7");
    EXPECT_FALSE(d->contains("sendzqdm"));

    d = request(20, 4631, EGetData::getInfoTextDataReq(0, 0, 30000, *titles[0].infoURL), 0);
    EXPECT_EQ((*d)["INFOTEXT"].stringValue(), fx::infoArticle("notice/600000_1"));
    // The total counts the raw bytes in INFODATA, not the characters of the decoded INFOTEXT.
    EXPECT_EQ((*d)["TOTALNUM"].stringValue(), std::to_string((*d)["INFODATA"].data()->length()));
}

}  // namespace
}  // namespace nettest
