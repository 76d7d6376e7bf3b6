// The system menu and its pages through the touch path: rows by login state, the account
// pickers, the parameters saved and read back, traffic figures, the about page, the update
// request and the status texts; and pictures of each.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/Params.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Shell/Settings/SystemViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/PickerView.h"
#include "platform/uikit/Popover.h"
#include "platform/uikit/Snapshot.h"
#include "Classes/Tools/ScreenSession.h"
#include "tests/support/ScreenFixture.h"

namespace {

// The main screen as the menu sees it: it records the system actions and the pickers asked for.
struct Host : SystemMenuDelegate, actionDelegate {
    // One log in order of arrival for both delegate interfaces, with a number argument after a
    // colon, as in "SwitchUser:1".
    std::vector<std::string> calls;
    // Stays null until a picker is asked for, which is how a test sees that none was opened.
    std::shared_ptr<actionDelegate1> picker;
    int32_t pickerTag = -1, pickerRow = -1;
    std::string pickerTitle;
    void showSystemFunc(int32_t f) override { calls.push_back("showSystemFunc:" + std::to_string(f)); }
    void lockScreen() override { calls.push_back("lockScreen"); }
    void SwitchUser(int32_t i) override { calls.push_back("SwitchUser:" + std::to_string(i)); }
    void showAfterSelected() override { calls.push_back("showAfterSelected"); }
    void OnWytc() override { calls.push_back("OnWytc"); }
    void PopSmsYzmWindow() override { calls.push_back("PopSmsYzmWindow"); }
    void changeSortRefreshTimer() override { calls.push_back("changeSortRefreshTimer"); }
    // Keeps the picker's data source instead of showing anything, so a test can read its rows and
    // move its wheel. The position, the anchor view and the date are dropped.
    void popupActionSheet(double, double, std::shared_ptr<actionDelegate1> view, std::shared_ptr<ui::View>,
                          const std::string& title, int32_t selrow, int32_t tag, int32_t, ns::Date, int32_t) override {
        picker = std::move(view);
        pickerTitle = title;
        pickerRow = selrow;
        pickerTag = tag;
    }
    // Leaves no trace: a picker opened this way would look to a test as if none had been asked
    // for.
    void popupActionSheetEx(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                            const std::string&, const std::vector<int32_t>&, int32_t, int32_t, int32_t, ns::Date,
                            int32_t) override {}
    void dismissActionSheet(bool) override {}
    void reloadActionWithIndex(int32_t) override {}
    void reloadActionWithIndexAndSelectOne(int32_t, int32_t) override {}
    void reladAllAction() override {}
    void openurl(const std::string&, const std::string&) override {}
    // The picker's rows as the pop-up would show them.
    std::vector<std::string> pickerRows() {
        ui::PickerView view;
        std::vector<std::string> rows;
        for (int i = 0; i < picker->numberOfRows(view, 0); ++i) rows.push_back(picker->titleForRow(view, i, 0));
        return rows;
    }
    // Only turns the wheel. The choice takes effect when the test then calls OnActionOk on the
    // page, as a person would press the confirm button.
    void pick(int row) {
        ui::PickerView view;
        picker->didSelectRow(view, row, 0);
    }
};

std::shared_ptr<TradeSite> site(const std::string& name, const std::string& ip, int port) {
    auto s = std::make_shared<TradeSite>();
    s->sname = name;
    s->ip = ip;
    s->nport = port;
    return s;
}

// The last argument is the index of the current site, counted from 0, and must lie within the
// list. bfindbest keeps its default.
std::shared_ptr<TradeSiteInfo> sites(std::vector<std::shared_ptr<TradeSite>> list, int last) {
    auto info = std::make_shared<TradeSiteInfo>();
    info->tradesites = std::make_shared<std::vector<std::shared_ptr<TradeSite>>>(std::move(list));
    info->nlastindex = last;
    return info;
}

class SettingsTest : public screentest::ScreenFixture {
protected:
    // The base fixture must come first, since it provides the hub and the window used here. The
    // model is filled before the menu is made and shown, so the first rows already have sites,
    // parameters and a broker to read.
    void SetUp() override {
        ScreenFixture::SetUp();
        auto& client = *hub->clientinfos;
        client.caches = std::make_shared<localCache>();
        client.caches->initloginInfo("VESK");
        client.caches->initWithtoken("1310001");
        client.hqParams = std::make_shared<HqParamInfo>();
        client.jyParams = std::make_shared<JyParamInfo>();
        client.dataLltjs = std::make_shared<DataLitj>();
        client.localhqsites = sites({site("行情一", "127.0.0.1", 7709), site("行情二", "127.0.0.2", 7711)}, 0);
        client.localjysites = sites({site("交易一", "127.0.0.1", 7708)}, 0);
        client.qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
        auto broker = std::make_shared<JyConfig>();
        broker->qsjc = "VESK";
        // The about page joins these two to "3.28", which its test expects.
        broker->fversion = "3";
        broker->assversion = "28";
        client.qsconfigs->jyconfigs.push_back(broker);
        hub->refreshTime = 10;
        hub->sortRefreshTime = 10;
        menu = SystemViewController::make(hub);
        // The same object serves as both delegates, so menu actions and picker requests can be
        // checked in one place.
        menu->setHost(host, host);
        popover = std::make_shared<ui::PopoverController>(menu);
        popover->setPopoverContentSize(cg::Size{320, 464});
        popover->backgroundColor = screen::color(hub.get(), &tagEMBCLRCFG::SYS_POPOVERBAKCOLOR);  // as the main screen
        // Shown in the real window and without animation, so that taps find their rows as soon as
        // the loop is idle.
        popover->presentFromRect(cg::Rect(900, 700, 40, 40), window.get(), ui::ArrowAny, false);
        loop.runUntilIdle();
    }
    // Puts the hub and the client in the logged-in state by hand; the trade link's own flags are
    // left alone. accounts must not be empty, and kinds runs parallel to it: "0" is read as a cash
    // account and "1" as a margin account. Calling it again replaces the accounts and goes back to
    // the first one.
    void logIn(int broker = 1, std::vector<std::string> accounts = {"310001"}, std::vector<std::string> kinds = {"0"}) {
        hub->tradeLoginFlag = true;
        auto& client = *hub->clientinfos;
        client.m_nQsbs = static_cast<int16_t>(broker);
        client.m_zjzh = accounts[0];
        client.m_realzjzh = std::make_shared<std::vector<std::string>>(accounts);
        client.m_realzjzhType = std::make_shared<std::vector<std::string>>(kinds);
        client.m_nRealZjzhNum = static_cast<int16_t>(accounts.size());
        client.m_nrealIndex = 0;
        // The rows and the header depend on the login, so the table has to be rebuilt before a
        // test reads them.
        menu->myTableView->reloadData();
        loop.runUntilIdle();
    }
    // Reads what the cells show rather than the model. A row without a cell gives "?", so the
    // comparison fails with a readable list instead of a null access.
    std::vector<std::string> shownRows(int section) {
        std::vector<std::string> rows;
        for (int r = 0; r < menu->myTableView->numberOfRows(section); ++r) {
            auto cell = menu->myTableView->cellForRow({section, r});
            rows.push_back(cell ? cell->textLabel()->text() : "?");
        }
        return rows;
    }
    // Finds the row by its text, as its index moves with the login and the broker. The first match
    // in sections 0 and 1 is taken. A missing text is reported as a failure but does not stop the
    // test, so the checks after it still run.
    void selectMenuRow(const std::string& text) {
        for (int s = 0; s < 2; ++s)
            for (int r = 0; r < menu->myTableView->numberOfRows(s); ++r)
                if (auto cell = menu->myTableView->cellForRow({s, r}); cell && cell->textLabel()->text() == text) {
                    ui::test::selectRow(*menu->myTableView, {s, r});
                    loop.runUntilIdle();
                    return;
                }
        ADD_FAILURE() << "no row " << text;
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<SystemViewController> menu;
    std::shared_ptr<ui::PopoverController> popover;
};

// ---- the menu ----

TEST_F(SettingsTest, RowsAndHeaderFollowTheLoginAndTheBroker) {
    // Nobody is logged in yet, so the first section has the login row alone.
    EXPECT_EQ(shownRows(0), (std::vector<std::string>{"交易登录"}));
    EXPECT_EQ(shownRows(1), (std::vector<std::string>{"系统状态", "参数设置", "流量统计", "我要吐槽", "关于本系统"}));
    EXPECT_EQ(menu->headerText(), " 交易状态: 未登录");
    selectMenuRow("交易登录");
    EXPECT_EQ(host->calls, (std::vector<std::string>{"showSystemFunc:0"}));

    // Broker 64 adds the row for switching accounts and names the account's kind in the header.
    // The last case shows that the row is there even with a single account, so it follows the
    // broker and not the number of accounts.
    const struct {
        int broker;
        std::vector<std::string> accounts, kinds;
        std::vector<std::string> rows;
        std::string header;
    } cases[] = {
        {1, {"310001"}, {"0"}, {"锁定交易", "多账户登录/切换", "退出交易"}, " 交易状态: 已登录(310001)"},
        {64, {"310001", "310002"}, {"1", "0"}, {"切换账户", "锁定交易", "多账户登录", "退出交易"},
         " 交易状态: 已登录(310001 孖展账户)"},
        {64, {"310001"}, {"0"}, {"切换账户", "锁定交易", "多账户登录", "退出交易"}, " 交易状态: 已登录(310001 现金账户)"},
    };
    for (const auto& c : cases) {
        logIn(c.broker, c.accounts, c.kinds);
        EXPECT_EQ(shownRows(0), c.rows);
        EXPECT_EQ(menu->headerText(), c.header);
        EXPECT_EQ(menu->heightForHeader(*menu->myTableView, 0), 60);
    }
    // The font metrics are changed after the text checks, so the table is reloaded to lay its rows
    // out with them before the picture is taken.
    usePangoMetrics();
    menu->myTableView->reloadData();
    ui::test::snapshot(*popover->container(), "system_menu_broker64");
}

// The status row reads whole and in the menu's light text for every login: one account or
// several (with the account drop-down beside it), and the broker whose text names the kind.
TEST_F(SettingsTest, TheStatusRowIsLegibleAndWholeForEveryAccount) {
    // Set before the first login, because this test measures text and compares it with the space
    // it gets.
    usePangoMetrics();
    const ui::Color light = screen::color(hub, &tagEMBCLRCFG::SYS_TitleColor);
    // The middle cases part the two conditions: broker 1 with two accounts has the drop-down, and
    // broker 64 with one account has none. The number of accounts decides, not the broker.
    const struct {
        int broker;
        std::vector<std::string> accounts, kinds;
        bool drop;
    } cases[] = {
        {1, {"88000001"}, {"0"}, false},
        {1, {"88090001", "88090002"}, {"1", "0"}, true},
        {64, {"88090001", "88090002"}, {"1", "0"}, true},
        {64, {"88090001"}, {"0"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accounts.size());
        SCOPED_TRACE(c.broker);
        logIn(c.broker, c.accounts, c.kinds);
        // Lays the views out now; the frames read below would otherwise be those from before the
        // login.
        ui::Application::shared().updateViews();
        auto* label = dynamic_cast<ui::Label*>(
            ui::test::findOne(*menu->myTableView, ui::test::Query::byTag(SystemViewController::kStatusLabelTag)));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), menu->headerText());
        EXPECT_EQ(label->textColor(), light) << "the dark backdrop needs the menu's light text";
        // The table, the label and the drop-down sit in different parents, so their edges can be
        // compared only after conversion to common coordinates.
        const cg::Rect table = menu->myTableView->convertRectToView(menu->myTableView->bounds(), nullptr);
        const cg::Rect text = label->convertRectToView(label->bounds(), nullptr);
        EXPECT_GE(text.minX(), table.minX() + 5) << "clear of the menu's left edge";
        // sizeThatFits measures with the label's nominal font, while the label may draw smaller to
        // fit. The ratio corrects for that: 200 points at size 15 become 160 when the text is
        // drawn at 12.
        const double needs = label->sizeThatFits(cg::Size{10000, text.height()}).width *
                             label->effectiveFont().pointSize() / label->font().pointSize();
        EXPECT_LE(needs, text.width() + 0.5) << "the whole text fits";
        auto drops = ui::test::find(*menu->myTableView, ui::test::Query::byTag(SystemViewController::kAccountDropTag));
        // Fatal on a wrong count, because drops[0] is read next.
        ASSERT_EQ(drops.size(), c.drop ? 1u : 0u);
        if (c.drop) {
            const cg::Rect drop = drops[0]->convertRectToView(drops[0]->bounds(), nullptr);
            EXPECT_LE(text.maxX(), drop.minX()) << "the text stops before the drop-down";
            EXPECT_LE(drop.maxX(), table.maxX());
        }
        ui::test::snapshot(*popover->container(), "system_menu_status_" + std::to_string(n++));
    }
    // The drop-down still opens the account picker.
    logIn(64, {"88090001", "88090002"}, {"1", "0"});
    ui::Application::shared().updateViews();
    ui::test::tap(*ui::test::findOne(*menu->myTableView, ui::test::Query::byTag(SystemViewController::kAccountDropTag)));
    loop.runUntilIdle();
    EXPECT_EQ(host->pickerTitle, "资金账户选择");
}

// A finger on a row: the row darkens under its white text, which stays legible.
TEST_F(SettingsTest, APressedRowStaysLegible) {
    std::shared_ptr<ui::TableViewCell> cell;
    for (int r = 0; r < menu->myTableView->numberOfRows(1) && !cell; ++r)
        if (auto c = menu->myTableView->cellForRow({1, r}); c && c->textLabel()->text() == "参数设置") cell = c;
    ASSERT_TRUE(cell);
    // The touch is given in window coordinates, so the centre of the cell is converted first.
    const cg::Point at = cell->convertPointToView(cg::Point{cell->bounds().midX(), cell->bounds().midY()}, nullptr);
    // The finger goes down and stays there, which holds the highlight while the cell is drawn.
    ui::test::touch(ui::TouchPhase::Began, {at});
    loop.runUntilIdle();
    ASSERT_TRUE(cell->isHighlighted());
    usePangoMetrics();
    const cg::Image image = ui::renderImage(*cell);
    ui::test::snapshot(*popover->container(), "system_menu_pressed");
    // Cancelled rather than ended, so the press does not select the row and open its page. The
    // image was drawn before this and still shows the pressed state.
    ui::test::touch(ui::TouchPhase::Cancelled, {at});
    const ui::Color white = screen::color(hub, &tagEMBCLRCFG::SYS_TitleColor);
    // Brightness from 0 to 1 with the usual weights for red, green and blue. The colour's parts
    // are already in that range; those of the pixel are bytes, hence the division by 255 below.
    const double text = 0.299 * white.r() + 0.587 * white.g() + 0.114 * white.b();
    // Near the corner of the cell, away from the text, so this is the row's fill.
    const uint32_t p = image.pixel(4, 4);
    const double fill = (0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF)) / 255;
    // With pure white text a fill of mid grey 0x80 gives 1 - 0.502 = 0.498 and fails: the pressed
    // row has to be darker than half.
    EXPECT_GT(text - fill, 0.5) << std::hex << image.pixel(4, 4);
}

TEST_F(SettingsTest, MenuActionsReachTheMainScreen) {
    logIn();
    SecretBytes saved;
    ASSERT_TRUE(EGetData::Encryptmm2("saved", saved));
    // One stored account makes the clearing visible: after the logout row the count must be back
    // to 0.
    hub->multizhlogin->AddLoginZh(LoginInfo(), saved, SecretBytes(), 0);
    // The host just records, so the login state stays as it is and the next row can still be found
    // after each action.
    selectMenuRow("锁定交易");
    selectMenuRow("我要吐槽");
    selectMenuRow("退出交易");
    EXPECT_EQ(host->calls, (std::vector<std::string>{"lockScreen", "OnWytc", "showSystemFunc:2"}));
    EXPECT_EQ(hub->multizhlogin->multizhnum(), 0);

    selectMenuRow("系统状态");
    // The page goes onto the menu's own navigation stack, so the host hears nothing of it.
    EXPECT_EQ(menu->topViewController(), menu->CoXTZT);
    ui::test::tap(*menu->CoXTZT->backButton);
    loop.runUntilIdle();
    EXPECT_EQ(menu->topViewController(), menu->aViewController);
}

TEST_F(SettingsTest, FundAccountPickerSwitchesTheCurrentAccount) {
    logIn(64, {"310001"}, {"0"});
    menu->UesrClicked();
    // Even broker 64, whose menu always has the switching row here, opens no picker for a single
    // account.
    EXPECT_EQ(host->picker, nullptr);  // one account: nothing to choose

    logIn(64, {"310001", "310002"}, {"0", "1"});
    menu->UesrClicked();
    ASSERT_NE(host->picker, nullptr);
    EXPECT_EQ(host->pickerTitle, "资金账户选择");
    EXPECT_EQ(host->pickerRows(), (std::vector<std::string>{"310001 现金账户", "310002 孖展账户"}));
    // Confirming without moving keeps the account and still refreshes the trade view.
    menu->OnActionOk(0);
    EXPECT_EQ(hub->clientinfos->m_nrealIndex, 0);
    host->pick(1);
    // Zero is the argument used for the fund account picker; the picker for several logins is
    // confirmed with 1.
    menu->OnActionOk(0);
    EXPECT_EQ(hub->clientinfos->m_nrealIndex, 1);
    EXPECT_EQ(menu->headerText(), " 交易状态: 已登录(310002 孖展账户)");
    // One refresh for each confirmation, the unmoved one included.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"showAfterSelected", "showAfterSelected"}));
}

TEST_F(SettingsTest, MultiAccountPickerLogsInAnotherAccountOrAddsOne) {
    logIn();
    menu->OnSwitchUser();  // no accounts yet: log in a further one
    EXPECT_EQ(host->calls, (std::vector<std::string>{"showSystemFunc:1"}));
    host->calls.clear();

    SecretBytes saved;
    ASSERT_TRUE(EGetData::Encryptmm2("saved", saved));
    for (const char* account : {"310001", "310002"}) {
        // The two entries differ only in the account number, and that number is what the current
        // login is matched by below.
        LoginInfo info;
        info.m_rawzjzh = account;
        hub->multizhlogin->AddLoginZh(info, saved, SecretBytes(), 0);
    }
    hub->clientinfos->logininfos = std::make_shared<LoginInfo>();
    hub->clientinfos->logininfos->m_rawzjzh = "310001";
    menu->OnSwitchUser();
    EXPECT_EQ(host->pickerTitle, "多账户切换");
    // Two stored accounts and the row for adding one, which comes last. The count is fatal because
    // back() needs a row.
    ASSERT_EQ(host->pickerRows().size(), 3u);
    EXPECT_EQ(host->pickerRows().back(), "增加账户");
    menu->OnActionOk(1);  // not moved
    // The index is asked for and not assumed, so the test holds whichever order the list keeps its
    // accounts in.
    host->pick(hub->multizhlogin->GetCurIndex(hub->clientinfos->logininfos));
    menu->OnActionOk(1);  // the current account
    EXPECT_TRUE(host->calls.empty());
    // With two accounts the indexes are 0 and 1, so 1 minus the current one gives the other.
    const int other = 1 - hub->multizhlogin->GetCurIndex(hub->clientinfos->logininfos);
    host->pick(other);
    menu->OnActionOk(1);
    // Row 2 is one past the stored accounts and means a new login, the same request as with an
    // empty list.
    host->pick(2);
    menu->OnActionOk(1);
    // The two confirmations before these left no call: an unmoved wheel and the current account
    // both do nothing.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"SwitchUser:" + std::to_string(other), "showSystemFunc:1"}));
}

// ---- parameters ----

TEST_F(SettingsTest, ParametersAreSavedAndReadBack) {
    logIn();
    selectMenuRow("参数设置");
    auto page = menu->CoParma;
    auto table = page->tableView();
    // The logged-in page has a section more than the page without a login, which shows three.
    ASSERT_EQ(table->numberOfSections(), 4);
    auto fastest = table->cellForRow({0, 0})->contentView()->viewWithTagRef(CoParmaViewController::FastestSwitchTag);
    auto refresh = table->cellForRow({1, 0})->contentView()->viewWithTagRef(CoParmaViewController::RefreshSwitchTag);
    // The name comes from the site at nlastindex, which the fixture set to 0.
    EXPECT_EQ(page->hqHostNameLabel->text(), "行情一");
    EXPECT_FALSE(page->hqHostNameLabel->isEnabled());  // automatic search on

    // Automatic search off: the site names can be chosen.
    ui::test::toggle(static_cast<ui::Switch&>(*fastest));
    // The switch acts at once on the label and on the site list; the page need not be left first.
    EXPECT_TRUE(page->hqHostNameLabel->isEnabled());
    EXPECT_FALSE(hub->clientinfos->localhqsites->bfindbest);
    ui::test::selectRow(*table, {0, 1});
    ASSERT_EQ(host->pickerTitle, "行情服务器");
    // Each row joins the name with the address and port, while the label on the page shows the
    // name alone.
    EXPECT_EQ(host->pickerRows(), (std::vector<std::string>{"行情一(127.0.0.1:7709)", "行情二(127.0.0.2:7711)"}));
    host->pick(1);
    page->OnActionOk(1);
    EXPECT_EQ(page->hqHostNameLabel->text(), "行情二");

    // Refresh off disables the interval; the intervals move.
    ui::test::toggle(static_cast<ui::Switch&>(*refresh));
    EXPECT_FALSE(page->hqRefreshSlider->isEnabled());
    // The helper moves the slider although it is disabled. Fractions are cut and not rounded: 17.8
    // gives 17, and 45.5 gives 45.
    ui::test::setSliderValue(*page->hqRefreshSlider, 17.8);
    EXPECT_EQ(page->refreshLabel->text(), "17");
    ui::test::setSliderValue(*page->lockscreenSlider, 45.5);
    EXPECT_EQ(page->lockLabel->text(), "45");
    {
        usePangoMetrics();
        // Reloading rebuilds the cells with the new metrics; the labels and frames compared below
        // belong to this layout.
        table->reloadData();
        ui::test::snapshot(*popover->container(), "parameters");
        // On the dark picture the values and the clear button read in the light text colours, and
        // the lock's largest value stands clear of its slider (whose knob stays inside it).
        const ui::Color text = screen::color(hub.get(), &tagEMBCLRCFG::SYS_TxtColor);
        EXPECT_EQ(page->lockLabel->textColor(), text);
        EXPECT_EQ(page->refreshLabel->textColor(), text);
        auto clear = table->cellForRow({2, 0})->contentView()->viewWithTagRef(CoParmaViewController::ClearButtonTag);
        EXPECT_EQ(std::static_pointer_cast<ui::Button>(clear)->currentTitleColor(),
                  screen::color(hub.get(), &tagEMBCLRCFG::SYS_TitleColor));
        EXPECT_GE(page->lockLabel->frame().minX(), page->lockscreenSlider->frame().maxX());
        EXPECT_LE(cg::metrics().advance("100", page->lockLabel->font().cgFont()), page->lockLabel->frame().width());
    }
    // The stored values are read after leaving the page by its back button, which also makes the
    // host set its refresh timer again.
    ui::test::tap(*page->backButton);
    loop.runUntilIdle();
    EXPECT_EQ(host->calls.back(), "changeSortRefreshTimer");

    // What a restart reads.
    const auto& cache = *hub->clientinfos->caches;
    // Loaded from the cache and not taken from the hub's live objects, so these checks fail if a
    // value was changed in memory alone.
    const auto hq = cache.loadHqParamInfo();
    ASSERT_TRUE(hq);
    EXPECT_FALSE(hq->bautocheckfast);
    EXPECT_FALSE(hq->bautorefreshhq);
    EXPECT_EQ(hq->nhqrefreshspan, 17);
    ASSERT_TRUE(cache.loadJyParamInfo());
    EXPECT_EQ(cache.loadJyParamInfo()->nlockscreenspan, 45);
    TradeSiteInfo quoteSites;
    // The site list is filled in place, so the result must be checked before its fields are read.
    ASSERT_TRUE(cache.loadLocalHqSite(quoteSites));
    EXPECT_EQ(quoteSites.nlastindex, 1);
    EXPECT_FALSE(quoteSites.bfindbest);
}

TEST_F(SettingsTest, ParameterEdgesWithoutLoginAndWithAutomaticSearch) {
    selectMenuRow("参数设置");
    auto page = menu->CoParma;
    EXPECT_EQ(page->tableView()->numberOfSections(), 3);
    ui::test::selectRow(*page->tableView(), {0, 1});  // automatic search on: no picker
    EXPECT_EQ(host->picker, nullptr);
    // Switching it on again sets the quote list's search and clears the trade list's.
    hub->clientinfos->hqParams->bautocheckfast = false;
    hub->clientinfos->localjysites->bfindbest = true;
    page->tableView()->reloadData();
    auto fastest = page->tableView()->cellForRow({0, 0})->contentView()->viewWithTagRef(CoParmaViewController::FastestSwitchTag);
    ui::test::toggle(static_cast<ui::Switch&>(*fastest));
    EXPECT_TRUE(hub->clientinfos->localhqsites->bfindbest);
    EXPECT_FALSE(hub->clientinfos->localjysites->bfindbest);
    // A site picker confirmed unmoved saves nothing and does not reconnect.
    hub->clientinfos->hqParams->bautocheckfast = false;
    page->tableView()->reloadData();
    ui::test::selectRow(*page->tableView(), {0, 1});
    page->OnActionOk(1);
    // No row was picked before the confirmation, so the first site stays current.
    EXPECT_EQ(hub->clientinfos->localhqsites->nlastindex, 0);
}

TEST_F(SettingsTest, ClearingSavedLoginsAsksFirst) {
    selectMenuRow("参数设置");
    auto page = menu->CoParma;
    auto& client = *hub->clientinfos;
    // The login is placed both in memory and in the cache, so there is something to clear.
    client.logininfos = std::make_shared<LoginInfo>();
    client.logininfos->m_rawzjzh = "310001";
    client.caches->SaveLoginInfo(client.logininfos);
    auto button = page->tableView()->cellForRow({2, 0})->contentView()->viewWithTagRef(CoParmaViewController::ClearButtonTag);
    ui::test::tap(*button);
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_EQ(ui::test::topAlert()->message(), "是否清空保存的交易账号?");
    // Answer 1 declines and answer 0 agrees; the number stays after the first and is gone after
    // the second.
    ui::test::answer(1);
    EXPECT_EQ(client.logininfos->m_rawzjzh, "310001");
    ui::test::tap(*button);
    ui::test::answer(0);
    EXPECT_EQ(client.logininfos->m_rawzjzh, "");
    ASSERT_NE(ui::test::topAlert(), nullptr);
    const std::string result = ui::test::topAlert()->message();
    // Either result text passes. What is checked is that the person is told the outcome, not which
    // one it is.
    EXPECT_TRUE(result == "清空保存的交易账号成功" || result == "清空保存的交易账号失败") << result;
    // Closes the result message, so no alert is left open when the test ends.
    ui::test::answer(0);
}

// ---- traffic, about, update, status ----

TEST_F(SettingsTest, TrafficFiguresAndTheirReset) {
    const struct {
        // 1536 / 1024 gives 1.5. A full 1024 * 1024 stays in k as 1024.0 instead of moving to a
        // larger unit, and a negative count is shown as zero.
        float bytes;
        const char* text;
    } cases[] = {{0, "0.0k"}, {1536, "1.5k"}, {1024 * 1024, "1024.0k"}, {-3, "0.0k"}};
    for (const auto& c : cases) EXPECT_EQ(CoLLTJViewController::kilobytes(c.bytes), c.text) << c.bytes;

    hub->clientinfos->dataLltjs->Wifisndlen = 1536;
    // Called after the counter is set and before the page is opened, so the page finds the new
    // figure.
    hub->readDataLLTJ();
    selectMenuRow("流量统计");
    auto table = menu->CoLLTJ->tableView();
    // Tag 2 is the value label of a cell. The cell must exist, as nothing here checks for null.
    auto value = [&](int s, int r) {
        return static_cast<ui::Label*>(table->cellForRow({s, r})->contentView()->viewWithTag(2))->text();
    };
    EXPECT_EQ(value(0, 0), "1.5k");
    EXPECT_EQ(value(2, 1), "无记录");
    // The view with tag 3 is in both cells and is told apart by its alpha: visible in the reset
    // row, transparent in a row that just shows a figure.
    EXPECT_EQ(table->cellForRow({2, 0})->contentView()->viewWithTag(3)->alpha(), 1);
    EXPECT_EQ(table->cellForRow({0, 0})->contentView()->viewWithTag(3)->alpha(), 0);
    {
        usePangoMetrics();
        ui::test::snapshot(*popover->container(), "traffic");
    }
    ui::test::tap(*table->cellForRow({2, 0})->contentView()->viewWithTagRef(3));
    // The reset asks first and answer 0 confirms it. Afterwards the figure is zero, the record row
    // has a text other than "无记录", and the stored copy is zero as well.
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(value(0, 0), "0.0k");
    EXPECT_NE(value(2, 1), "无记录");
    EXPECT_EQ(hub->clientinfos->caches->loadDataLltjInfo()->Wifisndlen, 0);
}

TEST_F(SettingsTest, AboutPageMasksTheNumberAndAsksBeforeOpeningLinks) {
    // Eleven digits keep the first three and the last four around four stars. Ten digits give an
    // empty text instead of a partly masked number.
    EXPECT_EQ(CoSysInfoViewController::maskedPhone("13812345678"), "138****5678");
    EXPECT_EQ(CoSysInfoViewController::maskedPhone("1381234567"), "");
    hub->m_strphone = "13812345678";
    selectMenuRow("关于本系统");
    auto page = menu->CoSysInfo;
    EXPECT_EQ(page->valueOfRow(2), "3.28");
    EXPECT_EQ(page->valueOfRow(3), "2021-05-25 15:28");
    EXPECT_EQ(page->markupOfRow(6), "138****5678  <font face='Arial' size=15 color=blue><u color=blue>更换</u></font>");
    EXPECT_EQ(page->markupOfRow(8), "<font face='Arial' size=15 color=red><u color=red>隐私政策</u></font>");
    {
        usePangoMetrics();
        page->tableView()->reloadData();
        ui::test::snapshot(*popover->container(), "about");
    }
    ui::test::selectRow(*page->tableView(), {0, 6});
    // The change request goes straight to the host, without a question.
    EXPECT_EQ(host->calls, (std::vector<std::string>{"PopSmsYzmWindow"}));
    ui::test::selectRow(*page->tableView(), {0, 7});
    // The link opens after the question is answered with 0, so the address in the list below comes
    // from that answer.
    ASSERT_NE(ui::test::topAlert(), nullptr);
    ui::test::answer(0);
    EXPECT_EQ(ui::Application::shared().openedURLs(),
              (std::vector<std::string>{"http://127.0.0.1:27180/trevam/gonggao/gonggao20100930.htm"}));
    // Seven digits have no masked form, and the same row then does nothing: the count of calls
    // stays at 1.
    hub->m_strphone = "1381234";
    page->tableView()->reloadData();
    ui::test::selectRow(*page->tableView(), {0, 6});
    EXPECT_EQ(host->calls.size(), 1u);
}

TEST_F(SettingsTest, UpdatePageSendsOneQueryPerTouch) {
    // Pushed by hand, because none of the menu's rows leads to this page.
    menu->pushViewController(menu->CoUpdate, false);
    loop.runUntilIdle();
    auto button = menu->CoUpdate->tableView()->cellForRow({0, 0})->contentView()->viewWithTagRef(1);
    ui::test::tap(*button);
    ui::test::tap(*button);
    // Two quick taps on the same button give two requests: the page neither merges them nor blocks
    // the second.
    ASSERT_EQ(quotes->requests().size(), 2u);
    EXPECT_EQ(quotes->requests()[0].reqID, 18);
    EXPECT_EQ(quotes->requests()[0].reqNo, 4622);
    EXPECT_EQ(quotes->requests()[0].target, 255);
    EXPECT_EQ(quotes->requests()[0].port, 10000);
}

TEST_F(SettingsTest, StatusTextsForEachCondition) {
    // The texts are asked for directly on a page that is not yet shown. They are worked out at
    // each request, so a changed flag shows without a reload.
    auto page = menu->CoXTZT;
    // The fixture's hub has no quote link: the quote site counts as not connected.
    EXPECT_EQ(page->valueOfRow(0), "未连接行情主站");
    EXPECT_EQ(page->valueOfRow(1), "未连接交易主站");
    EXPECT_EQ(page->valueOfRow(2), "WIFI");
    hub->setNetStat(2);
    EXPECT_EQ(page->valueOfRow(2), "3G网络");
    hub->setNetStat(0);
    EXPECT_EQ(page->valueOfRow(2), "");
    hub->tradeLoginFlag = true;
    // The name of the current trade site, which is the single one in the fixture's list.
    EXPECT_EQ(page->valueOfRow(1), "交易一");
    // Either relogin flag of the trade link outweighs a login: the text goes back to not connected
    // although tradeLoginFlag is still set on the hub.
    hub->g_TradeComm()->breloginflag = true;
    EXPECT_EQ(page->valueOfRow(1), "未连接交易主站");
    hub->g_TradeComm()->breloginflag = false;
    hub->g_TradeComm()->tradeLoginFlag = true;
    hub->g_TradeComm()->bneedreloginflag = true;
    EXPECT_EQ(page->valueOfRow(1), "未连接交易主站");
    // Both relogin flags are now clear and the network is set back to 1, so the picture shows the
    // connected texts.
    hub->g_TradeComm()->bneedreloginflag = false;
    hub->setNetStat(1);
    selectMenuRow("系统状态");
    usePangoMetrics();
    page->tableView()->reloadData();
    ui::test::snapshot(*popover->container(), "status");
}

TEST_F(SettingsTest, PlainSettingsMenuPushesItsPagesAndReloadsTheNotice) {
    // This test gives the window another root, so the menu's pop-over has to go first.
    popover->dismiss(false);
    // The bundle as the build lays it out: the text resources beside each other.
    const std::string bundle = tempDir() + "/bundle";
    std::filesystem::create_directories(bundle);
    // The real text file of the source tree is used, so the check further down reads its true
    // wording. copy_file throws if the file is missing, which fails the test here and not at the
    // search.
    std::filesystem::copy_file(std::string(QOR_SOURCE_DIR) + "/resources/text/关于本系统.txt", bundle + "/关于本系统.txt");
    // Set before the controller is made, so the pages find the text wherever they load it.
    ns::Bundle::main().setResourcePath(bundle);
    auto config = ConfigViewController::make();
    auto nav = std::make_shared<ui::NavigationController>(config);
    window->setRootViewController(nav);
    loop.runUntilIdle();
    ui::test::selectRow(*config->myTableView, {0, 5});
    // Selecting a row pushes its page with an animation, so time has to pass before the top page
    // is read. The pops below are not animated and need no wait.
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), config->CoWXTSInfo);
    EXPECT_NE(config->CoWXTSInfo->textView->text().find("Vesk证券"), std::string::npos);
    nav->popViewController(false);
    ui::test::selectRow(*config->myTableView, {0, 2});
    loop.advance(1);
    EXPECT_EQ(nav->topViewController(), config->CoLLTJ);
    // The page has to cope with having no hub: it keeps its rows and leaves their values empty.
    EXPECT_EQ(config->CoLLTJ->tableView()->numberOfRows(0), 2);  // made without a hub: empty values
    {
        usePangoMetrics();
        // Leaves the traffic page and opens the notice again, so that its text is laid out with
        // the metrics just set.
        nav->popViewController(false);
        ui::test::selectRow(*config->myTableView, {0, 5});
        loop.advance(1);
        ui::test::snapshot(*nav->view(), "notice");
    }
}

}  // namespace
