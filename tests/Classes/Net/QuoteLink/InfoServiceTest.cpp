// The information service: the second title-list and file layouts, the link and text pages and
// the information-mine notes, served by the fake quote server and a local HTTP server.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/InfoService.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"
#include "platform/sys/Settings.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"
#include "tests/peers/http/LoopbackHttpServer.h"
#include "tests/peers/quote/HousekeepingAnswers.h"

namespace nettest {
namespace {

using namespace info_service;
namespace answers = qor::peers::HousekeepingAnswers;
using qor::peers::LoopbackHttpServer;

// Text fields have a fixed width and keep their last byte for the terminating zero, so long input
// is cut. The code field starts at offset 11 and is 11 bytes wide: of the 11 digits given, 10
// survive.
TEST(InfoServiceCodec, RequestLayouts) {
    const auto title = titleRequest(3, 5, 30, 1, "60000012345", "银行", "");
    ASSERT_EQ(title.size(), 74u);
    uint16_t no;
    std::memcpy(&no, title.data(), 2);
    EXPECT_EQ(no, 4630);
    EXPECT_EQ(title[2], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.data() + 11), 11), std::string("6000001234") + '\0');
    // The two characters take six bytes in UTF-8, followed by the zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.data() + 22), 7), std::string("银行") + '\0');
    // The name field fills the last 100 bytes, 14 + 100 = 114, so 99 of the 120 letters are kept.
    const auto file = fileRequest(1, 4096, 2048, std::string(120, 'f'));
    ASSERT_EQ(file.size(), 114u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 14), 100), std::string(99, 'f') + '\0');
}

TEST(InfoServiceCodec, TitleListAnswers) {
    ns::Dictionary empty;
    // An answer without titles returns false and leaves the dictionary untouched.
    EXPECT_FALSE(EGetData::getMobInfoTitleAns(answer(answers::mobTitles(9, {})), empty));
    EXPECT_EQ(empty.count(), 0u);

    const auto two = answer(answers::mobTitles(9, {{1, 20260101, 93000, 5, "公告一", "来源", "/a"},
                                                   {2, 20260102, 100000, 6, "Second", "src", "/b"}}));
    // The first record starts at byte 28 and a record takes 372 bytes, which makes 772 here.
    ASSERT_EQ(two.resultData->size(), 28u + 2 * 372);
    ns::Dictionary d;
    ASSERT_TRUE(EGetData::getMobInfoTitleAns(two, d));
    // TITLENUM is the number of records in this answer, while TOTALNUM is the separate total that
    // the server reports.
    EXPECT_EQ(d.objectForKey("TITLENUM").stringValue(), "2");
    EXPECT_EQ(d.objectForKey("TOTALNUM").stringValue(), "9");
    EXPECT_EQ(d.objectForKey("RESULTSTAT").stringValue(), "1");
    auto titles = unboxedList<iw_client_title>(d.objectForKey("TITLE"));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(*titles[0].title, "公告一");
    EXPECT_EQ(*titles[0].info_src, "来源");
    EXPECT_EQ(titles[1].rec_id, 2);
    EXPECT_EQ(titles[1].time_hms, 100000);
    EXPECT_EQ(*titles[1].info_url, "/b");

    // D3: a count beyond the records present stops at the last complete record.
    auto cut = *two.resultData;
    // Of 771 bytes, the first record ends at 28 + 372 = 400 and the second has 371 left, one too
    // few. It is dropped, yet count still holds the announced 2, so callers must go by the size of
    // titles when they index it.
    cut.resize(cut.size() - 1);
    const auto decoded = decodeTitles(cut);
    EXPECT_EQ(decoded.count, 2);
    EXPECT_EQ(decoded.titles.size(), 1u);
}

TEST(InfoServiceCodec, FileAnswers) {
    ns::Dictionary none;
    // An empty file returns false as well, but unlike an empty title list it still puts a
    // placeholder text under FILE. RESULTSTAT stays unset.
    EXPECT_FALSE(EGetData::getMobFileAns(answer(answers::mobFile(0, "")), none));
    EXPECT_EQ(none.objectForKey("FILE").stringValue(), "暂无数据");
    EXPECT_TRUE(none.objectForKey("RESULTSTAT").isNil());

    ns::Dictionary d;
    ASSERT_TRUE(EGetData::getMobFileAns(answer(answers::mobFile(7, "正文text")), d));
    EXPECT_EQ(d.objectForKey("FILE").stringValue(), "正文text");
    EXPECT_EQ(d.objectForKey("FLAG").stringValue(), "7");
    // Counts bytes as received, not characters: the two Chinese characters take 2 bytes each on
    // the wire and the four letters 1 each, so 8. FILE holds the decoded text, DATA the raw bytes.
    EXPECT_EQ(d.objectForKey("NUM").stringValue(), "8");
    EXPECT_EQ(d.objectForKey("DATA").data()->length(), 8u);
    // An announced length past the answer keeps the bytes present.
    EXPECT_EQ(decodeFile(withHead(answers::mobFile(1, "abc", 100))).data.size(), 3u);
}

TEST(InfoServicePages, LinkPageAnchors) {
    auto links = linkPage("<ul><li><a href=\"list.jsp?id=7&amp;t=1\">Notice</a></li>"
                          "<li><a href='http://news.example/a.html'>Abs</a>"
                          "<a href=\"x.jsp?a=1&amp;b=2&amp;c=3&amp;d=4\">Many</A></ul>",
                          "127.0.0.1:8080");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(*links[0].href, "http://127.0.0.1:8080/list.jsp?id=7&t=1");
    EXPECT_EQ(*links[0].title, "Notice");
    EXPECT_EQ(*links[1].href, "http://news.example/a.html");
    EXPECT_EQ(*links[2].href, "http://127.0.0.1:8080/x.jsp?a=1&b=2&c=3&amp;d=4") << "two escapes are undone";
    EXPECT_TRUE(linkPage("<A HREF=\"x\">upper</A>", "h").empty()) << "the marker is case-sensitive";
    EXPECT_TRUE(linkPage("<a href=\"x\">no end", "h").empty());
    // An anchor without an address or without a title yields no link.
    EXPECT_TRUE(linkPage("<a href=\"\">empty</a>", "h").empty());
    EXPECT_TRUE(linkPage("<a href=\"x\"></a>", "h").empty());
}

// The paragraph is split at its first two line breaks into title, time and body. The body is
// trimmed at both ends, and the quote escape is recognised in either case.
TEST(InfoServicePages, TextPageParts) {
    auto page = textPage("<html><p>标题<br/>2026-01-02 09:30<br/>\n  He said &QUOT;yes&quot;.  </P></html>");
    EXPECT_EQ(page.title, "标题");
    EXPECT_EQ(page.time, "2026-01-02 09:30");
    EXPECT_EQ(page.body, "He said \"yes\".");
    // Chinese articles indent and pad with ideographic spaces; they go like any white space.
    EXPECT_EQ(textPage("<p>t<br/>d<br/>\u3000\u3000正文\u3000 \r\n</p>").body, "正文");
    // The split is all or nothing: if the title is empty or a break or the paragraph is missing,
    // all three parts stay empty, even when a time and a body are present.
    for (const char* odd : {"<p><br/>time<br/>body</p>", "no paragraph", "<p>title only</p>", "<p>t<br/>time only"}) {
        auto e = textPage(odd);
        EXPECT_EQ(e.title + e.time + e.body, "") << odd;
    }
}

// An info element becomes a note if it has a time. The second one has a title but no time and is
// skipped; the third has nothing but a time and is kept with empty text, so two notes come out of
// three elements.
TEST(InfoServicePages, MineNotesDocument) {
    ns::Dictionary d;
    mineNotes("<infos><size>2</size><code>600000</code>"
              "<info><time>20260102</time><title>T1</title><content>C1</content></info>"
              "<info><title>no time</title></info>"
              "<info><time>7</time></info></infos>",
              d);
    EXPECT_EQ(d.objectForKey("SIZE").stringValue(), "2");
    EXPECT_EQ(d.objectForKey("CODE").stringValue(), "600000");
    auto notes = unboxedList<MineInfo>(d.objectForKey("MINE"));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].theTime, 20260102);
    EXPECT_EQ(*notes[0].theTitle, "T1");
    EXPECT_EQ(*notes[1].theContent, "");
    // A document that does not parse adds no keys, not even for the elements already opened.
    ns::Dictionary bad;
    mineNotes("<infos><size>", bad);
    EXPECT_EQ(bad.count(), 0u);
    // The code is percent-encoded, so an & or = inside it cannot start another query parameter.
    EXPECT_EQ(mineInfoUrl("127.0.0.1:1", "60 0&x=1", 2), "http://127.0.0.1:1/veskzx/MineInfo?code=60%200%26x%3D1&isTitle=2");
}

class InfoPagesTest : public HubTest {
protected:
    // The settings object is shared by the whole process, so a host left in it would reach later
    // tests.
    void TearDown() override {
        sys::Settings::shared().set("Hosts.info_server", "");
        HubTest::TearDown();
    }
    LoopbackHttpServer http;
};

TEST_F(InfoPagesTest, PagesAreFetchedCountedAndCut) {
    ASSERT_TRUE(http.ok());
    const std::string host = http.base().substr(7);
    sys::Settings::shared().set("Hosts.info_server", host);
    http.route("/links", LoopbackHttpServer::Response{200, {}, "<a href=\"doc.jsp?id=1&amp;k=2\">一</a>"});
    http.route("/text", LoopbackHttpServer::Response{200, {}, "<p>T<br/>9:30<br/>Body</p>"});
    http.route("/veskzx/MineInfo", [](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Response{200, {}, "<infos><size>1</size><info><time>5</time></info></infos>"};
    });
    hub->setNetStat(1);
    std::vector<InfoUnit> links;
    hub->getInformationTitleData(http.base() + "/links", links);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(*links[0].href, "http://" + host + "/doc.jsp?id=1&k=2");
    // Fetched pages add to the hub's count of received data.
    EXPECT_GT(hub->dataRec(), 0);

    EXPECT_EQ(hub->getInformationTextData(http.base() + "/text"), "Body");
    // The body is returned directly, but the title and time reach the hub through the run loop, so
    // it has to run before they are checked.
    loop.runUntilIdle();
    EXPECT_EQ(*hub->currTitleString, "T");
    EXPECT_EQ(*hub->currTimeString, "9:30");
    // A page that cannot be fetched returns an empty body and also clears the title of the page
    // before it, so no old title stays beside missing text.
    EXPECT_EQ(hub->getInformationTextData(http.base() + "/missing"), "");
    loop.runUntilIdle();
    EXPECT_EQ(*hub->currTitleString, "");

    ns::Dictionary d;
    hub->getMineInfo("600000", 1, d, host);
    EXPECT_EQ(d.objectForKey("SIZE").stringValue(), "1");
    // Guards the call to back() below, which is undefined on an empty list.
    ASSERT_FALSE(http.requests().empty());
    EXPECT_EQ(http.requests().back().target, "/veskzx/MineInfo?code=600000&isTitle=1");
}

// The screens fetch pages on loader threads: what a page leaves in the hub reaches the hub's
// fields on the main run loop, never from the loader thread itself.
TEST_F(InfoPagesTest, PagesFetchedOffTheMainThreadWriteTheHubOnTheMainLoop) {
    ASSERT_TRUE(http.ok());
    http.route("/links", LoopbackHttpServer::Response{200, {}, "<a href=\"http://x/a\">一</a>"});
    http.route("/text", LoopbackHttpServer::Response{200, {}, "<p>T<br/>9:30<br/>Body</p>"});
    // Marker values, so that a write made too early can be told from none at all.
    hub->currTitleString = std::string("before");
    hub->info_data = std::string("before");
    std::string body;
    std::vector<InfoUnit> links;
    std::thread loader([&] {
        body = hub->getInformationTextData(http.base() + "/text");
        hub->getInformationTitleData(http.base() + "/links", links);
    });
    // Joining before the loop runs separates the two steps: the results handed to the caller are
    // ready now, while the hub must still hold its old values.
    loader.join();
    EXPECT_EQ(body, "Body");
    EXPECT_EQ(links.size(), 1u);
    EXPECT_EQ(*hub->currTitleString, "before");
    EXPECT_EQ(*hub->info_data, "before");
    loop.runUntilIdle();
    EXPECT_EQ(*hub->currTitleString, "T");
    EXPECT_EQ(*hub->currentString, "Body");
    // The page is kept as received, markup included.
    EXPECT_EQ(*hub->info_data, "<a href=\"http://x/a\">一</a>");
}

TEST_F(InfoPagesTest, TitleAndFileRequestsThroughTheQuoteLink) {
    server.onRequest(4630, [](const FakeQuoteServer::Request&) {
        return FakeQuoteServer::Answer{answers::mobTitles(1, {{3, 20260101, 0, 1, "题", "", ""}}), {}, true};
    });
    server.onRequest(4631, [](const FakeQuoteServer::Request&) {
        return FakeQuoteServer::Answer{answers::mobFile(0, ""), {}, false};
    });
    // Shared with the action, which holds its own reference, so the list lives as long as the
    // action may still deliver into it.
    auto got = std::make_shared<std::vector<ns::Value>>();
    auto action = ns::Action("deal:", [got](const ns::Value& v) { got->push_back(v); });
    hub->operationQueue().addOperation(GetDataOperation::initWithTransferData(
        hub, 23, 4630, 1, 3005, EGetData::getMobInfoTitleReq(3, 0, 30, 1, "600000", "", ""), action));
    // Runs the loop until the result is delivered. The second operation is queued after that,
    // which fixes the order: titles at index 0, file at index 1.
    ASSERT_TRUE(loop.waitFor([&] { return got->size() == 1; }));
    hub->operationQueue().addOperation(GetDataOperation::initWithTransferData(
        hub, 24, 4631, 1, 3005, EGetData::getMobFileReq(1, 0, 4096, "a.txt"), action));
    ASSERT_TRUE(loop.waitFor([&] { return got->size() == 2; }));
    auto titles = (*got)[0].dictionary();
    EXPECT_EQ(titles->objectForKey("TITLENUM").stringValue(), "1");
    EXPECT_EQ(*unboxedList<iw_client_title>(titles->objectForKey("TITLE")).at(0).title, "题");
    auto file = (*got)[1].dictionary();
    EXPECT_EQ(file->objectForKey("FILE").stringValue(), "暂无数据");
    // The decoder leaves RESULTSTAT unset for an empty file, as FileAnswers shows, so this value
    // is added on the way through the operation. A receiver sees a successful exchange with
    // placeholder text.
    EXPECT_EQ(file->objectForKey("RESULTSTAT").stringValue(), "1");
}

}  // namespace
}  // namespace nettest
