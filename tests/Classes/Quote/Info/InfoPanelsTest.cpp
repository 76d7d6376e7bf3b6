// The information panels: news text, information mine, the information tree, the broadcast
// screen, the service and wealth panels, and the agreement and notice pop-up.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Info/DataInfoComponent.h"
#include "Classes/Quote/Info/DataMineComponent.h"
#include "Classes/Quote/Info/DataServiceComponent.h"
#include "Classes/Quote/Info/DataTextComponent.h"
#include "Classes/Quote/Info/DataWealthComponent.h"
#include "Classes/Quote/Info/InfoItemText.h"
#include "Classes/Quote/Info/NoticeHtml.h"
#include "Classes/Quote/Info/ShowPaomaDetailController.h"
#include "Classes/Quote/Info/popTextViewController.h"
#include "Classes/Model/Params.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"
#include "tests/peers/quote/LeRecord.h"
#include "tests/peers/sandbox/SandboxWebSite.h"
#include "tests/support/ScreenFixture.h"

namespace {

using qor::peers::LeRecord;

// Feeds hand-built server answers to the information panels and checks what they show, request and
// report to their delegate. Requests to the quote hub are captured by quotes and answered by the
// test, while loader work is held in HeldLoaders, so a test decides when and in which order
// answers arrive. Results reach a panel once the main loop runs, hence the runUntilIdle() calls
// between an answer and its checks. Host plays the delegates and keeps their calls as strings.
// Panels, hub and host share state such as the login flag and the information folder, which must
// be set before the action that reads them.
MineInfo item(const std::string& title, int32_t ymd, int32_t hms, const std::string& url) {
    MineInfo m;
    m.theTitle = title;
    m.time_ymd = ymd;
    m.theTime = hms;
    m.infoURL = url;
    return m;
}

// A 4630 answer as the information server sends it: the 18-byte head, then the title records.
HqResultData titleAnswer(const std::vector<MineInfo>& items) {
    LeRecord r;
    // The number of titles is written twice, as 32 bits and again as 16 bits, and both must match
    // the records that follow.
    r.zeros(18).u32(static_cast<uint32_t>(items.size())).zeros(4).i16(static_cast<int16_t>(items.size()));
    for (const MineInfo& m : items) {
        // The title is converted to GB18030 before it is placed in its field. It is dereferenced
        // without a check, so an item passed here needs a title, while a missing address simply
        // becomes an empty field.
        r.i32(1).i32(m.time_ymd).i32(m.theTime).text(ns::encode(*m.theTitle, ns::Encoding::GB18030).value_or(""), 121);
        r.i32(2).i8(1).i8(0).text("", 31).i8(0).text(m.infoURL.value_or(""), 201);
    }
    HqResultData d;
    d.resultStat = 1;
    d.resultData = std::make_shared<std::vector<uint8_t>>(r.take());
    // The received length is taken from the finished buffer, so it stays right when the record
    // layout changes.
    d.receiveLen = static_cast<int32_t>(d.resultData->size());
    return d;
}

// A 4631 answer carrying a text.
HqResultData textAnswer(const std::string& text) {
    // Converted first, because the length field counts GB18030 bytes. A text of five Chinese
    // characters counts as 10 here, not as the 15 bytes it has in UTF-8.
    const std::string gb = ns::encode(text, ns::Encoding::GB18030).value_or("");
    LeRecord r;
    r.zeros(18).zeros(4).u32(static_cast<uint32_t>(gb.size())).bytes(gb);
    HqResultData d;
    d.resultStat = 1;
    d.resultData = std::make_shared<std::vector<uint8_t>>(r.take());
    return d;
}

// Loaders that run when the test says so, in the order it chooses.
struct HeldLoaders {
    // Work handed over by the loaders and not yet run, in the order it was requested. Tests may
    // also take it out and run single entries.
    std::vector<std::function<void()>> works;
    // The returned function keeps a pointer to this object, so the object must outlive the loader
    // that uses it.
    InfoExchange::Spawn spawn() {
        return [this](const std::string&, std::function<void()> work) { works.push_back(std::move(work)); };
    }
    void runAll() {
        // The list is moved out before anything runs. Work that asks for another load then adds to
        // the emptied list without disturbing the loop, and that new load waits for the next call.
        auto now = std::move(works);
        works.clear();
        for (auto& w : now) w();
    }
};

// Stands in for the delegates of the panels. A call is stored as its name, followed by a colon and
// the argument if there is one, so tests can compare the content and the order of calls.
class Host : public TextPanelDelegate, public MinePanelDelegate, public DataVADDelegate, public F10ViewDelegate,
             public SerivceViewDelegate, public wreathWebDelegate, public jjkhxyDelegate {
public:
    void hideTextView() override { calls.push_back("hideTextView"); }
    void fullTextView(const std::optional<std::string>& text) override { calls.push_back("fullTextView:" + text.value_or("")); }
    // The current stock for panels that ask their delegate. The expected request bodies and web
    // addresses contain this code and the set number 1.
    std::string getgpcode() const override { return "600000"; }
    int32_t getgpsetcode() const override { return 1; }
    void hideMineView() override { calls.push_back("hideMineView"); }
    void showInfoDetail(const std::string& key) override { calls.push_back("showInfoDetail:" + key); }
    void f10returnViewController() override { calls.push_back("f10returnViewController"); }
    void showService(const std::string& address) override { calls.push_back("showService:" + address); }
    void gotoLogin() override { calls.push_back("gotoLogin"); }
    void gotoTheWeb(const std::string& address) override { calls.push_back("gotoTheWeb:" + address); }
    void popkhxywindow(int, const ns::Value&) override {}
    // The risk switch is read at the moment of the call, so the recorded string shows whether it
    // was saved before or after the answer was reported.
    void donekhxyBtnClick(int kind) override { calls.push_back("done:" + std::to_string(kind) + riskNote()); }
    void cancelkhxyBtnClick(int kind) override { calls.push_back("cancel:" + std::to_string(kind)); }
    // Gives an empty string while hub, client data or version parameters are missing, so tests
    // without them see a plain "done:" entry.
    std::string riskNote() const {
        return hub && hub->clientinfos && hub->clientinfos->versionParams
                   ? ":risk" + std::to_string(hub->clientinfos->versionParams->riskUpdate)
                   : "";
    }
    // Used by riskNote() alone. It may stay empty.
    std::shared_ptr<EGetData> hub;
    std::vector<std::string> calls;
};

// Gives the tests a host that is connected to the same hub as the panels.
class InfoPanelsTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        host = std::make_shared<Host>();
        host->hub = hub;
        // Article locations start with this folder. Tests that do not load the tree configuration
        // need it set here.
        hub->info_dir = "infoshop/files/";
    }
    std::shared_ptr<Host> host;
};

TEST(InfoItemText, TimeAndLocationOfAnItem) {
    // The hour is the time divided by 10000, so 93000 gives 9 and 143005 gives 14. Minutes and
    // seconds are dropped, and months and days lose their leading zero.
    EXPECT_EQ(info_text::timeText(20260105, 93000), "2026年1月5日 9时");
    EXPECT_EQ(info_text::timeText(20250315, 143005), "2025年3月15日 14时");
    // The folder part is the date without its day, 20260105 / 100 = 202601, and here the month
    // keeps its leading zero.
    EXPECT_EQ(info_text::location("info/", 20260105, "a.txt"), "info/202601/a.txt");
    EXPECT_EQ(ShowPaomaDetailController::header(item("x", 20260315, 93000, "")), "2026年3月15日 9时\r");
}

// ---- news text panel ----------------------------------------------------------------------------

TEST_F(InfoPanelsTest, TextPanelShowsTitleTimeAndTextOrAStatusUnderItsOwnTitle) {
    usePangoMetrics();
    auto panel = DataTextComponent::make(cg::Rect(0, 0, 768, 300), hub);
    panel->theDelegate = host;
    // Without a text the second argument is a status. It goes into the text area, and the panel
    // keeps its own title.
    panel->setTheText(std::nullopt, std::string("暂无数据"), std::nullopt);
    EXPECT_EQ(panel->title(), "财经资讯");
    EXPECT_EQ(panel->textView->text(), "暂无数据");
    panel->setTheText(std::string("沪指收涨。"), std::string("收评"), std::string("2026年1月5日 15时"));
    EXPECT_EQ(panel->title(), "收评");
    // The time becomes the first line of the text, divided from it by a carriage return.
    EXPECT_EQ(panel->textView->text(), "2026年1月5日 15时\r沪指收涨。");
    // Both views stay one point narrower than the panel, and the text takes the height left under
    // the bar: 300 - 40 = 260.
    EXPECT_EQ(panel->navBar->frame(), cg::Rect(0, 0, 767, 40));
    EXPECT_EQ(panel->textView->frame(), cg::Rect(0, 40, 767, 260));

    // Close hides also without a trade login; only the activity stamp needs one.
    window->addSubview(panel);
    loop.runUntilIdle();
    ui::test::tap(*panel->navItem.rightBarButtonItem->customView());
    EXPECT_EQ(host->calls, std::vector<std::string>{"hideTextView"});
    hub->tradeLoginFlag = true;
    // Reset to zero so that any stamp written by the next click can be seen.
    hub->clientinfos->m_nlastjyopertime = 0;
    panel->fullClick();
    EXPECT_NE(hub->clientinfos->m_nlastjyopertime, 0);
    // The full view receives the text as displayed, including the time line, and not the bare text
    // passed in.
    EXPECT_EQ(host->calls.back(), "fullTextView:2026年1月5日 15时\r沪指收涨。");
    panel->cancelClick();
    EXPECT_EQ(host->calls.back(), "hideTextView");
    ui::test::snapshot(*panel, "info_text_panel");
}

// ---- information mine ---------------------------------------------------------------------------

TEST_F(InfoPanelsTest, MineListsTitlesAndShowsTheChosenText) {
    usePangoMetrics();
    auto mine = DataMineComponent::make(cg::Rect(0, 0, 768, 400), hub);
    mine->myDelegate = host;
    mine->theDelegate = host;
    window->addSubview(mine);
    mine->getMineData();
    loop.runUntilIdle();
    // The placeholder is an ordinary row of the data, so the list has one entry before any answer
    // arrives.
    ASSERT_EQ(mine->m_mineData.size(), 1u);
    EXPECT_EQ(*mine->m_mineData[0].theTitle, "正在加载......");
    // Takes the requests made since the last call, which lets later steps check just what they
    // caused.
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 19);
    EXPECT_EQ(sent[0].reqNo, 4630);
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].port, 3005);
    // The code and the set number come from the delegate, so the delegate must be set before the
    // data is requested.
    EXPECT_EQ(sent[0].body, EGetData::getInfoTitleDataReq(3, 0, 30, "600000", 1, "", ""));

    // A failure keeps the loading row and goes to the hub's handlers.
    quotes->failNext(-2);
    loop.runUntilIdle();
    EXPECT_EQ(*mine->m_mineData[0].theTitle, "正在加载......");

    mine->getMineData();
    // The first item gets today's date, because the colour of a row depends on comparing its date
    // with the current day.
    const int32_t today = info_text::today();
    std::vector<MineInfo> titles{item("浦发银行公告1", today, 93000, "notice/600000_1"),
                                 item("浦发银行公告2", 20250311, 100000, "notice/600000_2"),
                                 item("没有正文的条目", 20250310, 100000, "")};
    quotes->answerNext({{"RESULTSTAT", "1"}, {"TITLENUM", "3"}, {"INFOTITLE", ns::Value(boxedList(std::move(titles)))}});
    loop.runUntilIdle();
    ASSERT_EQ(mine->myTableView->numberOfRows(0), 3);
    // Finds the title label of a row by its tag. The cast is unchecked, so tag 1 must stay on a
    // Label.
    auto label = [&](int row) {
        return static_cast<ui::Label*>(mine->myTableView->cellForRow(ui::IndexPath{0, row})->contentView()->viewWithTag(1));
    };
    EXPECT_EQ(label(0)->textColor(), ui::Color(1, 0, 0)) << "today's item is red";
    EXPECT_EQ(label(1)->textColor(), screen::color(hub, &tagEMBCLRCFG::ZX_ListTxtColor));
    ui::test::snapshot(*mine, "info_mine_list");

    // An item without a file is only highlighted; back on the list does nothing.
    quotes->takeNew();
    ui::test::selectRow(*mine->myTableView, ui::IndexPath{0, 2});
    EXPECT_TRUE(quotes->takeNew().empty());
    // The row counts as selected although there is no text to open, and the list remains in view.
    EXPECT_EQ(mine->selectIndex, 2);
    mine->backClick();
    EXPECT_EQ(mine->myTableView->alpha(), 1);

    // A March item is asked for under the folder, its year and month, and its file name.
    ui::test::selectRow(*mine->myTableView, ui::IndexPath{0, 1});
    EXPECT_EQ(mine->textView->text(), "正在加载数据...");
    EXPECT_EQ(mine->navItem.title, "浦发银行公告2");
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 20);
    EXPECT_EQ(sent[0].reqNo, 4631);
    // The location joins the folder, 202503 from the date 20250311, and the item's own path, which
    // may itself contain a folder.
    EXPECT_EQ(sent[0].body, EGetData::getInfoTextDataReq(0, 0, 30000, "infoshop/files/202503/notice/600000_2"));
    // Answers the newest request by its index.
    quotes->answer(quotes->requests().size() - 1, ns::Value(ns::Dictionary::make({{"RESULTSTAT", "1"}, {"INFOTEXT", "公告正文"}})));
    loop.runUntilIdle();
    EXPECT_EQ(mine->textView->text(), "公告正文");
    // The text view is laid over the list and becomes visible through its alpha, so both the text
    // and the alpha are checked.
    EXPECT_EQ(mine->textView->alpha(), 1);
    EXPECT_TRUE(mine->navItem.leftBarButtonItem);
    ui::test::snapshot(*mine, "info_mine_text");
    mine->backClick();
    // Going back restores the panel's own title and removes the back button, which exists only
    // while a text is open.
    EXPECT_EQ(mine->navItem.title, "信息地雷");
    EXPECT_FALSE(mine->navItem.leftBarButtonItem);
    mine->cancelClick();
    EXPECT_EQ(host->calls.back(), "hideMineView");

    // No titles empties the list.
    mine->getMineData();
    // The answer has no title list at all. A count of zero must be enough to clear the rows,
    // including the loading row.
    quotes->answerNext({{"RESULTSTAT", "1"}, {"TITLENUM", "0"}});
    loop.runUntilIdle();
    EXPECT_EQ(mine->myTableView->numberOfRows(0), 0);
}

// The web service's notes: fetched on a loader, taken on the main loop; notes for another code, a
// size below 1 or a failed fetch (nothing in the result) close the panel.
TEST_F(InfoPanelsTest, MineWebServiceNotesFillTheListOrCloseThePanel) {
    auto mine = DataMineComponent::make(cg::Rect(0, 0, 768, 400), hub);
    mine->myDelegate = host;
    mine->theDelegate = host;
    HeldLoaders held;
    // The fetch no longer starts a thread. It waits in held until runAll().
    mine->loader.spawn = held.spawn();
    // One answer of the web service. A null code stands for a failed fetch, which arrives as a
    // dictionary without entries.
    struct Case {
        const char* code;
        const char* size;
        int notes;
        bool closes;
    };
    // One good answer and three that close the panel: another stock's code, a size of 0, and
    // nothing at all.
    for (const Case c : {Case{"600000", "2", 2, false}, Case{"600001", "2", 2, true}, Case{"600000", "0", 0, true},
                         Case{nullptr, nullptr, 0, true}}) {
        std::vector<std::pair<std::string, int32_t>> asked;
        // Replaces the web fetch and records its arguments, so the test sees which stock was asked
        // for. It captures locals of this pass and must not run after the pass ends.
        mine->loader.minePage = [&](const std::string& code, int32_t type) {
            asked.emplace_back(code, type);
            auto d = ns::Dictionary::make();
            if (!c.code) return d;
            d->setObject(std::string(c.code), "CODE");
            d->setObject(std::string(c.size), "SIZE");
            std::vector<MineInfo> notes;
            for (int i = 0; i < c.notes; ++i) notes.push_back(item("地雷" + std::to_string(i), 20250311, 93000, ""));
            d->setObject(boxedList(std::move(notes)), "MINE");
            return d;
        };
        // A single old row makes an early change visible, since the good answer has two rows.
        mine->m_mineData = {item("旧", 20250301, 90000, "")};
        host->calls.clear();
        mine->getTheMineData();
        // Runs the fetch, whose result is then only queued for the main loop.
        held.runAll();
        // Exactly one fetch, for the delegate's stock and with type 0.
        EXPECT_EQ(asked, (std::vector<std::pair<std::string, int32_t>>{{"600000", 0}}));
        EXPECT_EQ(mine->m_mineData.size(), 1u) << "nothing changes before the main loop takes the notes";
        loop.runUntilIdle();
        EXPECT_EQ(host->calls, c.closes ? std::vector<std::string>{"hideMineView"} : std::vector<std::string>{})
            << (c.code ? c.code : "failed");
        if (!c.closes) {
            // The size of the list is checked before its second row is read. That row exists
            // because the one case that stays open has two notes.
            EXPECT_EQ(mine->myTableView->numberOfRows(0), c.notes);
            EXPECT_EQ(*mine->m_mineData[1].theTitle, "地雷1");
        }
    }
}

// The same notes over the sandbox's web site: the loader thread fetches them from the
// information server's host and port, the panel lists them.
TEST_F(InfoPanelsTest, MineWebServiceNotesFromTheSandboxWebSite) {
    qor::peers::SandboxWebSite site;
    ASSERT_TRUE(site.ok());
    // The settings object is shared by the whole process, so the address set here would also be
    // seen by later tests.
    sys::Settings::shared().set("Hosts.info_server", "http://" + site.hostPort() + "/");
    auto mine = DataMineComponent::make(cg::Rect(0, 0, 768, 400), hub);
    mine->myDelegate = host;
    mine->theDelegate = host;
    mine->getTheMineData();
    // A real loader thread is at work here, so the loop must wait for the rows and cannot just run
    // until it is idle.
    const bool listed = loop.waitFor([&] { return mine->m_mineData.size() == 3; }, 30);
    // Restored before the assertion. ASSERT_TRUE leaves the test on failure and would otherwise
    // leave the sandbox address in the settings.
    sys::Settings::shared().set("Hosts.info_server", "");
    ASSERT_TRUE(listed);
    EXPECT_EQ(*mine->m_mineData[0].theTitle, "600000 信息地雷1");
    EXPECT_TRUE(host->calls.empty());
    // Taking back() of an empty list is undefined, so the test must stop here if no request
    // arrived.
    ASSERT_FALSE(site.server().requests().empty());
    EXPECT_EQ(site.server().requests().back().target, "/veskzx/MineInfo?code=600000&isTitle=0");
}

// ---- information tree ---------------------------------------------------------------------------

const char* kTwoGroups =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>"
    "<Nodes dir=\"old/\"><hqzx><flevel title=\"旧\"><slevel title=\"x\" url=\"x\"/></flevel></hqzx></Nodes>"
    "<Nodes dir=\"infoshop/files/\"><hqzx>"
    "<flevel title=\"资讯\"><slevel title=\"财经要闻\" url=\"cjyw\"/><slevel title=\"公司新闻\" url=\"gsxw\"/>"
    "<slevel title=\"宏观经济\" url=\"hgjj\"/></flevel>"
    "<flevel title=\"研究\"><slevel title=\"a\" url=\"a\"/><slevel title=\"b\" url=\"b\"/><slevel title=\"c\" url=\"c\"/>"
    "<slevel title=\"d\" url=\"d\"/><slevel title=\"e\" url=\"e\"/></flevel>"
    "</hqzx></Nodes></root>";

TEST(InfoTreeFile, LastNodesElementGivesFolderGroupsAndHeadings) {
    // The file content is passed with a trailing NUL, and the parser must accept it as the end of
    // the text.
    const auto tree = DataInfoComponent::parseTree(std::string(kTwoGroups) + '\0');
    // The first Nodes element has another folder and one group. Neither may appear in the result,
    // so the later element replaces the earlier one and is not added to it.
    EXPECT_EQ(tree.folder, "infoshop/files/");
    EXPECT_EQ(tree.names, (std::vector<std::string>{"资讯", "研究"}));
    ASSERT_EQ(tree.groups.size(), 2u);
    EXPECT_EQ(tree.groups[0].size(), 3u);
    EXPECT_EQ(tree.groups[1].size(), 5u);
    EXPECT_EQ(*tree.groups[0][1].title, "公司新闻");
    EXPECT_EQ(*tree.groups[0][1].href, "gsxw");
    // Empty, unfinished and entity-carrying documents all give a tree without groups. The last one
    // also shows that an external entity is not turned into content.
    for (const char* bad : {"", "<root>", "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><root>&e;</root>"})
        EXPECT_TRUE(DataInfoComponent::parseTree(bad).names.empty()) << bad;
}

// Starts each test with a tree that has received its configuration: two groups, of which the
// first, with three headings, is shown.
class InfoTreeTest : public InfoPanelsTest {
protected:
    void SetUp() override {
        InfoPanelsTest::SetUp();
        usePangoMetrics();
        tree = DataInfoComponent::make(cg::Rect(0, 0, 324, 600), hub);
        tree->myDelegate = host;
        // The loader is replaced before a heading can be opened, so no test starts a thread or
        // reaches a server.
        tree->loader.spawn = held.spawn();
        tree->loader.exchange = [this](const std::vector<uint8_t>& body, int16_t reqNo) {
            bodies.push_back(body);
            EXPECT_EQ(reqNo, 4630);
            // The category is read as a C string from byte 33 of the request body, so it depends
            // on the layout of that body and on a NUL after the category.
            const std::string category(reinterpret_cast<const char*>(body.data()) + 33);
            const auto it = lists.find(category);
            // A category without a prepared list gets a valid answer with zero titles, not a
            // failure. The heading "gsxw" relies on this.
            return it == lists.end() ? titleAnswer({}) : titleAnswer(it->second);
        };
        window->addSubview(tree);
        tree->getInfoData();
        auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}});
        // The configuration arrives as raw data under INFODATA, and the tree parses it when the
        // loop runs below.
        d->setObject(ns::Data::withString(std::string(kTwoGroups) + '\0'), "INFODATA");
        quotes->answerNext(ns::Value(d));
        loop.runUntilIdle();
    }
    // Clicks a heading, runs the held fetch and lets the main loop take the result. The click is a
    // toggle, so calling this for an open heading closes it.
    void open(int section) {
        tree->headerClicked(section);
        held.runAll();
        loop.runUntilIdle();
    }
    std::shared_ptr<DataInfoComponent> tree;
    HeldLoaders held;
    // Request bodies in the order in which the fetches ran, which can differ from the order of the
    // clicks.
    std::vector<std::vector<uint8_t>> bodies;
    // Answers by category, read when a fetch runs and not when it is queued. A test can therefore
    // change them between a click and its answer.
    std::map<std::string, std::vector<MineInfo>> lists{
        {"cjyw", {item("沪指收复三千点", 20260105, 93000, "cjyw_1.txt"), item("央行开展逆回购", 20260104, 80000, "cjyw_2.txt")}},
        {"hgjj", {item("一月制造业数据", 20260105, 100000, "hgjj_1.txt")}}};
};

TEST_F(InfoTreeTest, ConfigurationGivesTheBarAndTheHeadingsOfEachGroup) {
    ASSERT_EQ(quotes->requests().size(), 1u);
    EXPECT_EQ(quotes->requests()[0].reqID, 20);
    EXPECT_EQ(quotes->requests()[0].reqNo, 4631);
    // The configuration has a fixed location. The folder used for articles is known only after
    // this answer has been parsed.
    EXPECT_EQ(quotes->requests()[0].body, EGetData::getInfoTextDataReq(0, 0, 30000, "infoshop/zxinfo.xml"));
    EXPECT_EQ(hub->info_dir, "infoshop/files/");
    ASSERT_TRUE(tree->segmentedControl);
    EXPECT_EQ(tree->segmentedControl->numberOfSegments(), 2);
    // The bar sits at the bottom of the 324 by 600 panel: 324 - 2 = 322 wide and starting at 600 -
    // 40 = 560.
    EXPECT_EQ(tree->segmentedControl->frame(), cg::Rect(1, 560, 322, 39));
    EXPECT_EQ(tree->segmentedControl->titleTextAttributes(ui::StateSelected).font, ui::Font::systemFont(17))
        << "the selected tab is drawn in the 17 points of the others";
    EXPECT_EQ(tree->myTableView->numberOfSections(), 3);
    // The selection is set in code, so the change event is sent by hand to make the tree switch to
    // the second group with its five headings.
    tree->segmentedControl->setSelectedSegmentIndex(1);
    tree->segmentedControl->sendActionsForControlEvents(ui::ValueChanged);
    EXPECT_EQ(tree->myTableView->numberOfSections(), 5);

    // A failed configuration request keeps the tree.
    tree->getInfoData();
    // The second group must still be shown afterwards, which proves that a failure resets neither
    // the groups nor the chosen tab.
    quotes->failNext(0);
    loop.runUntilIdle();
    EXPECT_EQ(tree->myTableView->numberOfSections(), 5);
}

TEST_F(InfoTreeTest, HeadingsOpenOneAtATimeAndLoadTheirArticles) {
    ui::test::tap(*ui::test::findOne(*tree->myTableView, ui::test::Query::byText("财经要闻")));
    // The fetch is still held at this point, so the single row can only be the placeholder and not
    // an article.
    EXPECT_EQ(tree->myTableView->numberOfRows(0), 1) << "the request row while loading";
    held.runAll();
    loop.runUntilIdle();
    ASSERT_EQ(bodies.size(), 1u);
    // The category of the tapped heading is the last field of the request.
    EXPECT_EQ(bodies[0], EGetData::getInfoTitleDataReq(2, 0, 150, "", 0, "", "cjyw"));
    EXPECT_EQ(tree->myTableView->numberOfRows(0), 2);
    ui::test::snapshot(*tree, "info_tree");

    open(2);
    EXPECT_EQ(tree->myTableView->numberOfRows(0), 0) << "opening heading 2 closes heading 0";
    // Heading 2 has one prepared article, so its single row could also be a placeholder by count
    // alone. open() has already run the fetch and the loop.
    EXPECT_EQ(tree->myTableView->numberOfRows(2), 1);

    // A heading whose list is empty closes; a tap on an open heading closes it and loads again.
    open(1);
    EXPECT_EQ(tree->myTableView->numberOfRows(1), 0);
    // An empty result clears the open mark as well, so the next click opens the heading again.
    EXPECT_FALSE(tree->flag[1]);
    open(2);
    open(2);
    EXPECT_EQ(tree->myTableView->numberOfRows(2), 0);
    // The fetches were for headings 0, 2, 1, 2 and 2. The last one came from the click that closed
    // the heading, so closing does not save a request.
    EXPECT_EQ(bodies.size(), 5u);
}

TEST_F(InfoTreeTest, AnArticleGoesToTheMainScreenWithItsLocationAndTime) {
    open(0);
    const auto label = static_cast<ui::Label*>(
        tree->myTableView->cellForRow(ui::IndexPath{0, 0})->contentView()->viewWithTag(1));
    EXPECT_EQ(label->text(), "沪指收复三千点");
    ui::test::selectRow(*tree->myTableView, ui::IndexPath{0, 0});
    ASSERT_FALSE(host->calls.empty());
    // The location is the configured folder, the year and month of the article and its file name.
    EXPECT_EQ(host->calls.back(), "showInfoDetail:infoshop/files/202601/cjyw_1.txt");
    // Title and time are passed through the hub, because the delegate call carries nothing but the
    // location.
    EXPECT_EQ(hub->currTitleString, "沪指收复三千点");
    EXPECT_EQ(hub->currTimeString, "2026年1月5日 9时");
    // Choosing an article clears this flag, and the flag must be true again before another choice
    // is accepted.
    EXPECT_FALSE(hub->m_bzxoverflag);
    // Until the text is shown, another article does nothing.
    ui::test::selectRow(*tree->myTableView, ui::IndexPath{0, 1});
    EXPECT_EQ(host->calls.size(), 1u);
    // The test plays the part of the screen that has finished showing the text. The same row that
    // was ignored before now opens.
    hub->m_bzxoverflag = true;
    ui::test::selectRow(*tree->myTableView, ui::IndexPath{0, 1});
    EXPECT_EQ(host->calls.back(), "showInfoDetail:infoshop/files/202601/cjyw_2.txt");
}

TEST_F(InfoTreeTest, TodaysArticlesTakeTheirColourAndLateListsAreDropped) {
    lists["cjyw"][1].time_ymd = info_text::today();
    // Two loads of one heading answered in reverse: only the later request's list stays.
    tree->headerClicked(0);
    // The second click closes the heading and the third opens it again. All three queue a fetch,
    // so the newest is works[2].
    tree->headerClicked(0);
    tree->headerClicked(0);
    // Makes the newest answer one article long. It differs in size from the two-article answer
    // given later to the oldest fetch, so the size tells which one was kept.
    lists["cjyw"].pop_back();
    // Taken out of the holder so that single fetches can be run in reverse order.
    auto works = std::move(held.works);
    works[2]();
    loop.runUntilIdle();
    lists["cjyw"].push_back(item("旧列表", 20250101, 0, "old.txt"));
    works[0]();
    loop.runUntilIdle();
    // A size of 2 would mean that the late answer of the first click had replaced the newer list.
    EXPECT_EQ(tree->m_titleData[0].size(), 1u);

    // Puts the headings back to closed, so the next click opens heading 0 whatever the steps above
    // left.
    tree->clearFlag();
    tree->headerClicked(0);
    // Set after the click, which works because the answer is built when the fetch runs.
    lists["cjyw"] = {item("今日要闻", info_text::today(), 90000, "t.txt"), item("昨日", 20200101, 0, "y.txt")};
    held.runAll();
    loop.runUntilIdle();
    ui::Application::shared().updateViews();
    auto colourOf = [&](int row) {
        return static_cast<ui::Label*>(tree->myTableView->cellForRow(ui::IndexPath{0, row})->contentView()->viewWithTag(1))
            ->textColor();
    };
    // In the tree, today's colour comes from the configured colours. The mine panel uses a fixed
    // red instead.
    EXPECT_EQ(colourOf(0), screen::color(hub, &tagEMBCLRCFG::ZX_DrListTxtColor));
    EXPECT_EQ(colourOf(1), screen::color(hub, &tagEMBCLRCFG::ZX_ListTxtColor));
}

TEST_F(InfoTreeTest, HeadingsFromTheThirtyThirdOnNeverOpen) {
    // Forty headings exceed the 32 that can be opened, so there are indexes that exist but must
    // not open.
    std::vector<InfoUnit> many(40);
    for (size_t i = 0; i < many.size(); ++i) many[i].title = "栏目" + std::to_string(i);
    // Written straight into the panel, bypassing the configuration, so the table has to be told to
    // reload.
    tree->m_infoData = many;
    tree->myTableView->reloadData();
    open(0);
    // Index 33 exists among the 40 headings. The click is registered as the current heading but
    // queues no fetch.
    tree->headerClicked(33);
    EXPECT_TRUE(held.works.empty()) << "nothing loads";
    EXPECT_FALSE(tree->flag[0]) << "the open heading closes";
    EXPECT_EQ(tree->myTableView->numberOfRows(33), 0);
    // Index 45 lies past the last heading, so even the current heading keeps its value of 33.
    tree->headerClicked(45);
    EXPECT_EQ(tree->nowIndex, 33) << "beyond the headings nothing changes";
}

// ---- broadcast screen ---------------------------------------------------------------------------

class PaomaTest : public InfoPanelsTest {
protected:
    // Builds the controller with its delegate and held loader in place before it is shown, because
    // showing it already starts the fetch of the first text.
    std::shared_ptr<ShowPaomaDetailController> make(std::vector<std::string> titles, std::vector<MineInfo> items) {
        auto c = ShowPaomaDetailController::make(std::move(titles), std::move(items), 2, hub);
        c->myDelegate = host;
        c->loader.spawn = held.spawn();
        c->loader.exchange = [this](const std::vector<uint8_t>& body, int16_t reqNo) {
            bodies.push_back(body);
            EXPECT_EQ(reqNo, 4631);
            // The file name is read as a C string from byte 14 of the body, so it depends on the
            // request layout and on a NUL after the name.
            const std::string file(reinterpret_cast<const char*>(body.data()) + 14);
            // A file without a prepared text gets a result without data, which the screen must
            // treat as a failure. Checking count() first keeps the lookup from adding an empty
            // entry.
            return texts.count(file) ? textAnswer(texts[file]) : HqResultData{};
        };
        return c;
    }
    HeldLoaders held;
    std::vector<std::vector<uint8_t>> bodies;
    // Texts by full location, with folder and month, so a wrongly built location finds nothing.
    std::map<std::string, std::string> texts{{"infoshop/files/202603/a.txt", "两会召开。"},
                                             {"infoshop/files/202603/b.txt", "新股发行。"}};
};

TEST_F(PaomaTest, OpensTheFirstItemForAnIndexOutOfRangeAndHeadsItsText) {
    usePangoMetrics();
    auto c = make({"两会", "新股", "无正文"}, {item("两会", 20260315, 93000, "a.txt"), item("新股", 20260316, 140000, "b.txt"),
                                                 item("无正文", 20260317, 0, "c.txt")});
    // Set before the controller becomes the root, since the index is used while the screen opens.
    // With three items, 5 is out of range and the first item is taken.
    c->showIndex = 5;
    window->setRootViewController(c);
    loop.runUntilIdle();
    EXPECT_EQ(c->selectIndex, 0);
    EXPECT_EQ(c->textView->text(), "正在加载......");
    EXPECT_EQ(c->aView->title(), "即时播报");
    EXPECT_EQ(c->myTableView->frame().size.width, 270);
    // List and text share the width, 270 + 754 = 1024, and the text starts below the 64 points of
    // the top bar: 64 + 704 = 768.
    EXPECT_EQ(c->textView->frame(), cg::Rect(270, 64, 754, 704));
    held.runAll();
    loop.runUntilIdle();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], EGetData::getInfoTextDataReq(0, 0, 30000, "infoshop/files/202603/a.txt"));
    // The heading made from the item's date is placed in front of the loaded text, and the loading
    // message is gone.
    EXPECT_EQ(c->textView->text(), "2026年3月15日 9时\r两会召开。");
    ui::test::snapshot(*c->view(), "info_broadcast");

    // Two quick choices: the text of the row no longer chosen is dropped.
    ui::test::selectRow(*c->myTableView, ui::IndexPath{0, 1});
    ui::test::selectRow(*c->myTableView, ui::IndexPath{0, 2});
    ASSERT_EQ(held.works.size(), 2u);
    auto works = std::move(held.works);
    // The newer choice is answered first. Its file has no text, so the status is shown.
    works[1]();
    loop.runUntilIdle();
    EXPECT_EQ(c->textView->text(), "暂无数据");
    // This older fetch does return a text, for row 1. It must be dropped, because row 2 is chosen
    // by now.
    works[0]();
    loop.runUntilIdle();
    EXPECT_EQ(c->textView->text(), "暂无数据");
    // Takes the controller off the window before the test ends. Its loader refers to members of
    // this fixture.
    window->setRootViewController(nullptr);
}

TEST_F(PaomaTest, ShorterItemListBoundsTheRowsAndNoItemsLoadNothing) {
    // Three titles meet one item. A row needs an item to open, so one row is listed and the extra
    // titles are left out.
    auto c = make({"两会", "新股", "多余标题"}, {item("两会", 20260315, 93000, "a.txt")});
    EXPECT_EQ(c->myTableView->numberOfRows(0), 1);
    // With no items there is no first text to fetch. The text area stays empty and does not show
    // the loading message.
    auto none = make({"标题"}, {});
    window->setRootViewController(none);
    loop.runUntilIdle();
    EXPECT_TRUE(held.works.empty());
    EXPECT_EQ(none->textView->text(), "");
    none->cancelClick();
    EXPECT_EQ(host->calls.back(), "f10returnViewController");
    window->setRootViewController(nullptr);
}

// ---- service and wealth panels ------------------------------------------------------------------

TEST_F(InfoPanelsTest, ServiceRowsOpenTheirPagesOnceAndCarryTheAccountOnlyWhenLoggedIn) {
    usePangoMetrics();
    auto& settings = sys::Settings::shared();
    // One host is given without a closing slash and the other with one. The expected addresses
    // have a single slash in both cases.
    settings.set("Hosts.news_web_host", "http://news.example");
    settings.set("Hosts.main_web_host", "https://www.example/");
    auto menu = DataServiceComponent::make(cg::Rect(0, 0, 300, 500), hub);
    menu->myDelegate = host;
    window->addSubview(menu);
    loop.runUntilIdle();
    // The space and the ampersand would break the address if they were inserted as they are. They
    // must appear as %20 and %26.
    hub->inputSave->accout = "A 12&x";

    menu->getServiceData();
    EXPECT_EQ(host->calls.back(), "showService:http://news.example/trevam/service/viviror/index.htm");
    // Opening the first page this way highlights no row, which -1 stands for.
    EXPECT_EQ(menu->selectIndex, -1);
    ui::test::selectRow(*menu->myTableView, ui::IndexPath{0, 2});
    // The account is already saved in the hub, but without a trade login the parameter stays
    // empty.
    EXPECT_EQ(host->calls.back(), "showService:https://www.example/trevam/expert/nodelist_showa_zev.jsp?khh=");
    hub->tradeLoginFlag = true;
    ui::test::selectRow(*menu->myTableView, ui::IndexPath{0, 3});
    EXPECT_EQ(host->calls.back(), "showService:https://www.example/mytzgw?khh=A%2012%26x");
    // The count is kept because the last entry would look the same if the page had been sent a
    // second time.
    const size_t before = host->calls.size();
    ui::test::selectRow(*menu->myTableView, ui::IndexPath{0, 3});
    EXPECT_EQ(host->calls.size(), before) << "the highlighted row again sends nothing";
    // Another row was chosen in between, so the first page can be opened again.
    ui::test::selectRow(*menu->myTableView, ui::IndexPath{0, 0});
    EXPECT_EQ(host->calls.back(), "showService:http://news.example/trevam/service/viviror/index.htm");
    EXPECT_EQ(menu->menuList[1], "短信理财通");
    ui::test::snapshot(*menu, "info_service_menu");
}

TEST(WealthPage, AddressCarriesTheAccountAsBase64AndItsDigest) {
    EXPECT_EQ(DataWealthComponent::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    // The digest ends at the first NUL, so five bytes starting with "ab" and a NUL give the same
    // result as "ab" alone.
    EXPECT_EQ(DataWealthComponent::md5(std::string("ab\0cd", 5)), DataWealthComponent::md5("ab"));
    // With the flag set, k holds the base64 form of the account, and md is written in lower case
    // although md5() returns upper case.
    EXPECT_EQ(DataWealthComponent::wealthAddress("http://w.example", "123456789", true),
              "http://w.example/qnblogin?k=MTIzNDU2Nzg5&md=774355d0d99fd6c47b38c2097471b409&agent=zezo");
    // Without the flag both values are empty, but their names stay in the address.
    EXPECT_EQ(DataWealthComponent::wealthAddress("http://w.example", "123456789", false),
              "http://w.example/qnblogin?k=&md=&agent=zezo");
}

TEST_F(InfoPanelsTest, WealthPagesReachTheApplicationOnlyFromTheWealthHost) {
    auto& settings = sys::Settings::shared();
    settings.set("Hosts.wealth_site", "http://127.0.0.1:27180");
    // Navigations that begin with this marker are messages from the page to the application and
    // not real addresses.
    settings.set("Hosts.wealth_marker", "http://qorapp.invalid/in");
    auto wealth = DataWealthComponent::make(cg::Rect(0, 0, 700, 500), hub);
    wealth->webDelegate = host;
    wealth->loadTheWealthData("123456789");
    ASSERT_EQ(wealth->webView->loads().size(), 1u);
    // The account was passed in, yet k and md are empty because no trade login is set.
    EXPECT_EQ(wealth->webView->loads()[0].address, "http://127.0.0.1:27180/qnblogin?k=&md=&agent=zezo");

    // The navigation is stopped, since it has served its purpose as a message: the page asks for a
    // login.
    EXPECT_FALSE(wealth->webView->simulateNavigation("http://qorapp.invalid/in?act=nologin"));
    EXPECT_EQ(host->calls.back(), "gotoLogin");
    // The address to open follows the marker directly. It belongs to the wealth host, so it goes
    // to the delegate.
    wealth->webView->simulateNavigation("http://qorapp.invalid/inhttp://127.0.0.1:27180/fund/list.htm");
    EXPECT_EQ(host->calls.back(), "gotoTheWeb:http://127.0.0.1:27180/fund/list.htm");
    // A page to open elsewhere is only offered to the browser.
    const size_t before = host->calls.size();
    wealth->webView->simulateNavigation("http://qorapp.invalid/inhttp://elsewhere.example/x");
    EXPECT_EQ(host->calls.size(), before);
    // The foreign address leads to a question to the user, and the delegate hears nothing.
    ASSERT_TRUE(ui::test::topAlert());
    ui::test::answer(0);

    // A page of another host gets no answer from the application.
    EXPECT_TRUE(wealth->webView->simulateNavigation("http://elsewhere.example/page.htm"));
    // The message is still stopped, but it is not acted on, because the page that sent it is not
    // from the wealth host.
    EXPECT_FALSE(wealth->webView->simulateNavigation("http://qorapp.invalid/in?nologin"));
    EXPECT_EQ(host->calls.size(), before);
}

// ---- agreement and notice pop-up ----------------------------------------------------------------

TEST(NoticeHtml, KeepsFormattingAndDropsWhatCouldRunOrLoad) {
    // Input and expected body. Line breaks become <br>, also when they arrive as the written
    // characters \r\n, and spaces outside tags become &nbsp;. Simple tags stay but lose their
    // attributes, except for an http address of a link. A script or style is dropped with its
    // content, even when the end tag is missing. What is not a complete tag is escaped, such as
    // the unfinished "<b" in the last row.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"第一行\r\n第二 行", "第一行<br>第二&nbsp;行"},
        {"a\\r\\nb\\nc\nd", "a<br>b<br>c<br>d"},
        {"<b>注意</b>&nbsp;&amp; R&D", "<b>注意</b>&nbsp;&amp;&nbsp;R&amp;D"},
        {"<p style=\"x\" onclick=\"steal()\">段</p>", "<p>段</p>"},
        {"前<script>alert(1)</script>后", "前后"},
        {"<SCRIPT src=x>", ""},
        {"<iframe src=\"http://evil\"></iframe>框", "框"},
        {"<img src=\"http://evil/a.png\" onerror=\"x()\">图", "图"},
        {"<a href=\"javascript:alert(1)\">点</a>", "<a>点</a>"},
        {"<a href=\"http://broker.example/a?b=1&c=2\">点</a>", "<a href=\"http://broker.example/a?b=1&amp;c=2\">点</a>"},
        {"<!-- <script>x</script> -->文", "文"},
        {"1 < 2 > 0", "1&nbsp;&lt;&nbsp;2&nbsp;&gt;&nbsp;0"},
        {"<style>body{background:url(http://x)}</style>样", "样"},
        {"未闭合<b", "未闭合&lt;b"},
    };
    for (const auto& c : cases) EXPECT_EQ(notice_html::body(c.in), c.out) << c.in;
    // An empty notice gives no page at all, not an empty frame, so a caller can tell that there is
    // nothing to load.
    EXPECT_EQ(notice_html::page(""), "");
    // The page also carries a policy that forbids loading resources, a second barrier besides the
    // removed tags.
    EXPECT_NE(notice_html::page("x").find("default-src 'none'"), std::string::npos);
}

class NoticePopupTest : public InfoPanelsTest {
protected:
    // Creates the pop-up for a flag and puts it on the window. The loop runs before and after
    // advance(0), so work queued at either point is finished when the controller is returned. What
    // the pop-up displays must be in the hub before this call.
    std::shared_ptr<popTextViewController> show(int flag, int32_t index = 0) {
        auto c = popTextViewController::initWithflag(flag, hub, index);
        c->setMydelegate(host);
        window->setRootViewController(c);
        loop.runUntilIdle();
        loop.advance(0);
        loop.runUntilIdle();
        return c;
    }
    // The pop-up is taken off the window first, while the hub and the other members of the fixture
    // still exist.
    void TearDown() override {
        window->setRootViewController(nullptr);
        InfoPanelsTest::TearDown();
    }
};

TEST_F(NoticePopupTest, FlagsChooseTitleTextAndButtons) {
    usePangoMetrics();
    // Title and button texts by flag. An empty cancel text stands for a pop-up with a single
    // button, as for 20 and 25, and the unknown flag 99 falls back to the accept and decline pair
    // without a title.
    struct Case {
        int flag;
        const char* title;
        const char* ok;
        const char* cancel;
    } cases[] = {{0, "基金开户协议", "接受", "不接受"}, {4, "银证功能证券端激活", "激活", "取消"},
                 {6, "首次使用风险揭示", "接受", "不接受"}, {20, "提示信息", "关闭", ""},
                 {25, "", "确定", ""}, {30, "期货结算单", "确认", "取消"}, {99, "", "接受", "不接受"}};
    for (const auto& c : cases) {
        const auto kind = popTextViewController::kindOf(c.flag);
        EXPECT_EQ(kind.title, c.title) << c.flag;
        EXPECT_EQ(kind.ok, c.ok) << c.flag;
        EXPECT_EQ(kind.cancel, c.cancel) << c.flag;
    }
    // No text has been prepared for this flag, so the title must appear over an empty text area.
    auto empty = show(6);
    EXPECT_EQ(empty->aView->title(), "首次使用风险揭示");
    EXPECT_EQ(empty->contentview->text(), "");

    hub->clientinfos->khxxs = makeList<GGKHxxmx>();
    auto row = std::make_shared<GGKHxxmx>();
    row->khmc = "张三";
    row->zjhm = "110101199001011234";
    // The row joins the list before the pop-up is made, because index 0 in the next call refers to
    // it.
    hub->clientinfos->khxxs->push_back(row);
    auto account = show(4, 0);
    // rfind() with position 0 can match at the start alone, so this checks how the text begins.
    EXPECT_EQ(account->contentview->text().rfind("请确认以下客户信息:\r\r账户名称: 张三\r", 0), 0u);
    EXPECT_NE(account->contentview->text().find("证件号码: 110101199001011234"), std::string::npos);
    ui::test::snapshot(*account->view(), "info_popup_account");

    // The parts are joined as they are. The line break in the expected text comes from the end of
    // the first part.
    hub->qhdzdarr->assign({"结算单第一行\n", "第二行"});
    auto statement = show(30);
    EXPECT_EQ(statement->contentview->text(), "结算单第一行\n第二行");
    ui::test::tap(*ui::test::findOne(*statement->view(), ui::test::Query::byText("取消")));
    // The flag is handed back with the answer, so one delegate can serve several kinds of pop-up.
    EXPECT_EQ(host->calls.back(), "cancel:30");
}

TEST_F(NoticePopupTest, RiskNoticeSavesTheSwitchBeforeTheAnswer) {
    usePangoMetrics();
    // One file is stored in UTF-8 and the other in GB18030. Both are expected to read correctly
    // below.
    const std::string bundle = makeBundle({{"risktip.txt", "风险提示：投资有风险。"},
                                           {"jjfx.txt", *ns::encode("基金开户协议正文", ns::Encoding::GB18030)}});
    (void)bundle;
    // Without this object the host could not record the risk state, and the check for ":risk0"
    // would have nothing to read.
    hub->clientinfos->versionParams = std::make_shared<VersionParam>();
    hub->clientinfos->versionParams->riskUpdate = 1;
    auto risk = show(5);
    EXPECT_EQ(risk->contentview->text(), "风险提示：投资有风险。");
    EXPECT_EQ(risk->contentview->frame(), cg::Rect(0, 84, 550, 325));
    EXPECT_EQ(risk->tipsLabel->superview(), risk->aView->view().get());
    ui::test::snapshot(*risk->view(), "info_popup_risk");
    // Moving the switch is followed at once by OnOk(), which has to store the new state itself.
    risk->nextShowControl->setOn(false);
    risk->OnOk();
    // The value was 1 before, so risk0 proves that the switch was saved before the delegate was
    // called. The reverse order would record risk1.
    EXPECT_EQ(host->calls.back(), "done:5:risk0");
    EXPECT_EQ(show(0)->contentview->text(), "基金开户协议正文");
    EXPECT_EQ(show(7)->contentview->text(), "") << "a missing text shows nothing";
}

TEST_F(NoticePopupTest, LoginNoticeLoadsAsSafeHtmlAndALinkCountsAsClosing) {
    usePangoMetrics();
    hub->clientinfos->strlogintsxx1 = "尊敬的客户 您好：\r\n<script>steal()</script><img src=\"http://x/a.png\">请及时<b>修改密码</b>。";
    auto notice = show(20);
    // Stops the test when nothing was loaded, since the next line takes the first load.
    ASSERT_EQ(notice->webview->loads().size(), 1u);
    const std::string& html = *notice->webview->loads()[0].html;
    // The removed script and image leave no gap: the text continues right after the line break,
    // and the bold tag is kept.
    EXPECT_NE(html.find("尊敬的客户&nbsp;您好：<br>请及时<b>修改密码</b>。"), std::string::npos) << html;
    // The search text matches both the opening and the closing script tag.
    EXPECT_EQ(html.find("script>"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(notice->webview->superview(), notice->aView->view().get());
    ui::test::snapshot(*notice->view(), "info_popup_notice");

    // Loading the notice itself is also a navigation. It must pass, or the pop-up would block its
    // own content.
    EXPECT_TRUE(notice->webview->simulateNavigation("about:blank", ui::NavigationType::Other));
    // A link is not followed inside the pop-up. It counts as the closing answer and then asks
    // whether to open the address outside.
    EXPECT_FALSE(notice->webview->simulateNavigation("http://broker.example/notice.htm"));
    // Only the start is compared, because the host may add the risk state to the entry.
    EXPECT_EQ(host->calls.back().rfind("done:20", 0), 0u);
    ASSERT_TRUE(ui::test::topAlert());
    // Choosing the second button agrees, and the address is then handed to the system.
    ui::test::answer(1);
    ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
    EXPECT_EQ(ui::Application::shared().openedURLs().back(), "http://broker.example/notice.htm");

    // An empty notice shows nothing.
    hub->clientinfos->strttltsxx = "";
    // The web view is there, but nothing is loaded into it for an empty text.
    EXPECT_TRUE(show(25)->webview->loads().empty());
}

}  // namespace
