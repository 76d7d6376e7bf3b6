/*
 * Runs the system menu, a navigation controller that is also the data source, tap handler and
 * picker client of its own table, and a plainer settings menu whose pages have no hub. rowsOf()
 * derives the titles from the login state, and the same titles decide what a tap does. Account
 * choice spans several calls: UesrClicked() or OnSwitchUser() sets pickerTag_ and nselectindex and
 * opens the picker, the picker methods read and change them, and OnActionOk() acts on the result.
 * make() has to come before setHost(), which writes into the pages that make() creates.
 */
#include "Classes/Shell/Settings/SystemViewController.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ImageView.h"

namespace {

// A local twin of the pages' helper, which is protected in SystemSubPage and so out of reach for
// the functions here.
double systemVersion() { return ui::Device::current().systemVersionNumber(); }

// A label that takes touches (the section-0 header).
std::shared_ptr<ui::Label> headerLabel(const cg::Rect& frame) {
    auto label = ui::make<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setUserInteractionEnabled(true);
    return label;
}

}  // namespace

// A factory instead of constructor work, because the menu hands out shared pointers to itself as
// data source and delegate. That needs an owner, which exists only once make_shared has returned.
std::shared_ptr<SystemViewController> SystemViewController::make(std::shared_ptr<EGetData> hub) {
    auto menu = std::make_shared<SystemViewController>(hub);
    menu->aViewController = std::make_shared<ui::ViewController>();
    menu->aViewController->setTitle("系统");
    menu->CoXTZT = std::make_shared<CoXTZTViewController>(1, hub);
    menu->CoXTZT->setTitle("系统状态");
    menu->CoParma = std::make_shared<CoParmaViewController>(1, hub);
    menu->CoParma->setTitle("参数设置");
    menu->CoLLTJ = std::make_shared<CoLLTJViewController>(1, hub);
    menu->CoLLTJ->setTitle("流量统计");
    menu->CoUpdate = std::make_shared<CoUpdateViewController>(1, hub);
    menu->CoUpdate->setTitle("软件升级");
    menu->CoSysInfo = std::make_shared<CoSysInfoViewController>(1, hub);
    menu->CoSysInfo->setTitle("关于本系统");
    // The root is a bare controller without a table of its own; viewWillAppear() puts myTableView
    // into its view.
    menu->pushViewController(menu->aViewController, false);
    menu->myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, 320, 434), ui::TableView::Style::Grouped);
    menu->myTableView->dataSource = std::static_pointer_cast<ui::TableViewDataSource>(menu);
    menu->myTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(menu));
    menu->myTableView->setBackgroundColor(ui::Color::clear());
    menu->myTableView->separatorColor = screen::color(hub.get(), &tagEMBCLRCFG::SYS_SEPLINECOLOR);
    if (systemVersion() >= 7) menu->myTableView->separatorInset = {0, 0, 0, 0};
    menu->myTableView->backgroundView = ui::make<ui::View>(menu->myTableView->bounds());
    auto background = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("sysbg.png"));
    background->setTag(1001);
    menu->myTableView->backgroundView->addSubview(background);
    return menu;
}

SystemViewController::SystemViewController(std::weak_ptr<EGetData> hub) : eGetData(std::move(hub)) {
    // The lock keeps the hub alive while its raw pointer is used for the colour lookups below.
    auto h = eGetData.lock();
    navigationBar().barStyle = screen::colorSet(h.get()).nsysbarstyle;
    navigationBar().titleColor = screen::color(h.get(), &tagEMBCLRCFG::SYS_TitleColor);
    auto bar = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("navibar6.png"));
    bar->setFrame(cg::Rect(0, 0, 320, 44));
    bar->setTag(101);
    bar->setAlpha(0.5);
    navigationBar().addSubview(bar);
}

// Passes the main screen to the pages, which hold it weakly and so do not extend its life. Calling
// this again replaces the earlier links.
void SystemViewController::setHost(const std::shared_ptr<SystemMenuDelegate>& system,
                                   const std::shared_ptr<actionDelegate>& pickers) {
    systemDelegate = system;
    myActionDelegate = pickers;
    for (const std::shared_ptr<SystemSubPage>& page :
         std::initializer_list<std::shared_ptr<SystemSubPage>>{CoXTZT, CoParma, CoLLTJ, CoUpdate, CoSysInfo})
        page->systemDelegate = system;
    // The settings page is the one page here that opens pickers, so it alone gets the picker host
    // as well.
    CoParma->myActionDelegate = pickers;
}

void SystemViewController::viewWillAppear(bool animated) {
    ui::NavigationController::viewWillAppear(animated);
    aViewController->view()->addSubview(myTableView);
    // Rows and header depend on the login state, which may have changed while another page was on
    // top.
    myTableView->reloadData();
}

// These titles are also the command keys that didSelectRow() compares, so a changed title has to
// be changed there too or its row stops responding.
std::vector<std::string> SystemViewController::rowsOf(int section) const {
    auto hub = eGetData.lock();
    if (section == 1) return {"系统状态", "参数设置", "流量统计", "我要吐槽", "关于本系统"};
    if (section != 0) return {};
    // A hub that is gone reads the same as logged out and leaves only the login row.
    if (!hub || !hub->tradeLoginFlag) return {"交易登录"};
    // For this value of m_nQsbs, switching the fund account and logging in to further accounts are
    // separate rows, which makes four; otherwise one row covers the accounts, which makes three.
    if (screen::client(hub.get()).m_nQsbs == 64) return {"切换账户", "锁定交易", "多账户登录", "退出交易"};
    return {"锁定交易", "多账户登录/切换", "退出交易"};
}

// With m_nQsbs at 64, account "1001" of type 0 gives " 交易状态: 已登录(1001 现金账户)", and another type
// ends in "孖展账户". Other clients see only the account number between the brackets.
std::string SystemViewController::headerText() const {
    auto hub = eGetData.lock();
    if (!hub || !hub->tradeLoginFlag) return " 交易状态: 未登录";
    const ClientInfo& client = screen::client(hub.get());
    if (client.m_nQsbs == 64)
        return " 交易状态: 已登录(" + client.GetZjzh() + (client.GetZjzhType() != 0 ? " 孖展账户)" : " 现金账户)");
    return " 交易状态: 已登录(" + client.GetZjzh() + ")";
}

std::optional<double> SystemViewController::heightForHeader(ui::TableView&, int section) {
    if (section == 1) return 5;
    auto hub = eGetData.lock();
    // The logged-in height leaves room for the drop-down button, which ends at 14 + 32 = 46 and
    // would not fit into 40.
    return hub && hub->tradeLoginFlag ? 60 : 40;
}

ui::ViewRef SystemViewController::viewForHeader(ui::TableView& table, int section) {
    // heightForHeader() returns a value on every path, so it can be dereferenced directly. A path
    // returning no height would break this line.
    const double height = *heightForHeader(table, section);
    const double width = table.frame().size.width;
    // Sections after the first get a label without text that serves only as spacing.
    if (section != 0) {
        auto label = headerLabel(cg::Rect(10, 0, width - 20, height));
        label->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::SYS_TitleColor));
        label->setTextAlignment(ui::TextAlignment::Left);
        return label;
    }
    // The table stretches a header view across its whole width, so the status text lies in a
    // view of its own inside it: clear of the edge and, with several accounts, of the drop-down.
    auto header = ui::make<ui::View>(cg::Rect(0, 0, width, height));
    header->setBackgroundColor(ui::Color::clear());
    header->setUserInteractionEnabled(true);
    auto label = headerLabel(cg::Rect(10, 0, width - 20, height));
    label->setTag(kStatusLabelTag);
    // In the menu's title colour whatever the account: it is drawn on the menu's dark backdrop.
    label->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::SYS_TitleColor));
    label->setText(headerText());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(12);
    header->addSubview(label);
    // The menu owns the table, which holds this header and its recognizer. A strong capture would
    // close that ring and keep the menu alive for good.
    std::weak_ptr<SystemViewController> weak = std::static_pointer_cast<SystemViewController>(shared_from_this());
    auto clicked = ns::Action("UesrClicked", [weak](const ns::Value&) {
        if (auto menu = weak.lock()) menu->UesrClicked();
    });
    // The whole header reacts to a tap, even with a single account; UesrClicked() ignores the tap
    // when there are fewer than two.
    header->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(clicked));
    auto hub = eGetData.lock();
    if (hub && hub->tradeLoginFlag && screen::client(hub.get()).m_nRealZjzhNum >= 2) {
        constexpr double kDropWidth = 43;
        // For a width of 320 the button starts at 320 - 43 - 7 = 270. The label is then 256 wide
        // and ends at 266, four points clear of the button.
        const double dropX = width - kDropWidth - 7;
        label->setFrame(cg::Rect(10, 0, dropX - 14, height));
        label->setTextAlignment(ui::TextAlignment::Left);
        auto drop = ui::make<ui::Button>(cg::Rect(dropX, 14, kDropWidth, 32));
        drop->setBackgroundImage(QorNSExtendedData::QorimageNamed("dropdown.png"), ui::StateNormal);
        drop->setBackgroundImage(QorNSExtendedData::QorimageNamed("dropdown2.png"), ui::StateHighlighted);
        drop->setTitle("");
        drop->setTag(kAccountDropTag);
        // The button shares the action of the header tap, so both ways open the same picker.
        drop->addTarget(clicked, ui::TouchUpInside);
        header->addSubview(drop);
    }
    return header;
}

ui::TableViewCellRef SystemViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    ui::TableViewCellRef cell = table.dequeueReusableCell("sysCell");
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "sysCell");
        cell->textLabel()->setFont(ui::Font::systemFont(17));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
        cell->textLabel()->setBackgroundColor(ui::Color::clear());
        // Set once per cell, unlike the text; a reused cell keeps the colours it was built with.
        cell->textLabel()->setTextColor(screen::color(eGetData, &tagEMBCLRCFG::SYS_TitleColor));
        // The row under the finger darkens rather than turning light under its light text.
        cell->selectedBackgroundView = ui::make<ui::View>(cg::Rect());
        cell->selectedBackgroundView->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::SYS_SEPLINECOLOR));
    }
    cell->setBackgroundColor(ui::Color::clear());
    const auto rows = rowsOf(path.section);
    // The login state can change between the row count and this call and shorten the list, so a
    // row past its end is drawn blank instead of being read out of range.
    cell->textLabel()->setText(path.row >= 0 && path.row < static_cast<int>(rows.size()) ? rows[path.row] : "");
    return cell;
}

void SystemViewController::showPage(const std::shared_ptr<SystemSubPage>& page, bool reload) {
    // Asking for the view loads it, so the table exists before the push and the reload that
    // follow.
    page->view()->setFrame(cg::Rect(0, 0, 320, 400));
    pushViewController(page, false);
    // CoParmaViewController declares no viewWillAppear() of its own, so its caller asks for this
    // reload to refresh the rows on a second visit. CoXTZTViewController also reloads itself when
    // it appears.
    if (reload) page->tableView()->reloadData();
    // Below system 8 the main screen has to present the menu again after a push, the counterpart
    // of SystemSubPage::cancelClick() after a pop.
    if (systemVersion() < 8)
        if (auto d = systemDelegate.lock()) d->showSystemFunc(3);
}

void SystemViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // The titles are built again at the moment of the tap. A table drawn before a login change
    // therefore needs a reload for its rows to match the commands found here.
    const auto rows = rowsOf(path.section);
    if (path.row < 0 || path.row >= static_cast<int>(rows.size())) return;
    const std::string& row = rows[path.row];
    auto system = systemDelegate.lock();
    if (row == "交易登录") {
        if (system) system->showSystemFunc(0);
    } else if (row == "切换账户") {
        UesrClicked();
    } else if (row == "锁定交易") {
        if (system) system->lockScreen();
    } else if (row == "多账户登录" || row == "多账户登录/切换") {
        OnSwitchUser();
    } else if (row == "退出交易") {
        // This runs before the main screen is told and does not depend on it, so the call is made
        // even when no main screen is set.
        if (auto hub = eGetData.lock(); hub && hub->multizhlogin) hub->multizhlogin->DelAllLoginZh();
        if (system) system->showSystemFunc(2);
    } else if (row == "系统状态") {
        showPage(CoXTZT, true);
    } else if (row == "参数设置") {
        showPage(CoParma, true);
    } else if (row == "流量统计") {
        showPage(CoLLTJ, false);
    } else if (row == "我要吐槽") {
        if (system) system->OnWytc();
    } else if (row == "关于本系统") {
        showPage(CoSysInfo, false);
    }
}

// Opens the fund account picker. With fewer than two accounts there is nothing to choose, and a
// tap on the header ends here without effect.
void SystemViewController::UesrClicked() {
    auto hub = eGetData.lock();
    auto host = myActionDelegate.lock();
    if (!hub || !hub->clientinfos || hub->clientinfos->m_nRealZjzhNum < 2) return;
    hub->clientinfos->jyhasoper();
    // Starts from the account in use, so confirming without turning the wheel selects that same
    // account again.
    nselectindex = hub->clientinfos->m_nrealIndex;
    // Set before the picker opens, because numberOfRows() and titleForRow() use it to tell which
    // list to serve.
    pickerTag_ = kFundAccountTag;
    if (host)
        host->popupActionSheet(300, 300, std::static_pointer_cast<SystemViewController>(shared_from_this()), myTableView,
                               "资金账户选择", hub->clientinfos->m_nrealIndex, kFundAccountTag, 0, ns::Date(), 0);
}

void SystemViewController::OnSwitchUser() {
    auto hub = eGetData.lock();
    if (!hub || !hub->multizhlogin) return;
    // With no account in the list the picker would offer nothing but "增加账户", so the menu goes
    // straight to the call which that row makes.
    if (hub->multizhlogin->multizhnum() <= 0) {
        if (auto system = systemDelegate.lock()) system->showSystemFunc(1);
        return;
    }
    // -1 stands for no choice yet: unless didSelectRow() has run, OnActionOk() returns without
    // switching.
    nselectindex = -1;
    // The row to preselect; without client data there is no current login to look up, and -1 is
    // passed.
    const int32_t current = hub->clientinfos ? hub->multizhlogin->GetCurIndex(hub->clientinfos->logininfos) : -1;
    pickerTag_ = kMultiAccountTag;
    if (auto host = myActionDelegate.lock())
        host->popupActionSheet(300, 300, std::static_pointer_cast<SystemViewController>(shared_from_this()), myTableView,
                               "多账户切换", current, kMultiAccountTag, 0, ns::Date(), 0);
}

int SystemViewController::numberOfRows(ui::PickerView&, int) {
    auto hub = eGetData.lock();
    if (!hub) return 0;
    if (pickerTag_ == kFundAccountTag) return hub->clientinfos ? hub->clientinfos->m_nRealZjzhNum : 0;
    // One row more than there are accounts: with three accounts the picker has four rows, and row
    // 3 is "增加账户".
    if (pickerTag_ == kMultiAccountTag) return hub->multizhlogin ? hub->multizhlogin->multizhnum() + 1 : 0;
    return 0;
}

std::string SystemViewController::titleForRow(ui::PickerView& picker, int row, int) {
    auto hub = eGetData.lock();
    // The range test also covers the pointers used below. numberOfRows() gives 0 when the object
    // behind the current tag is missing, so no row gets past this line in that case.
    if (!hub || row < 0 || row >= numberOfRows(picker, 0)) return "";
    if (pickerTag_ == kMultiAccountTag)
        return row == hub->multizhlogin->multizhnum() ? "增加账户" : hub->multizhlogin->GetZhDesc(row);
    const ClientInfo& client = *hub->clientinfos;
    // The number and type lists may be missing or shorter than m_nRealZjzhNum; such an entry
    // becomes an empty string instead of a read past the end.
    auto at = [](const TextListRef& list, int i) {
        return list && i < static_cast<int>(list->size()) ? (*list)[static_cast<size_t>(i)] : std::string();
    };
    if (client.m_nQsbs != 64) return at(client.m_realzjzh, row);
    return at(client.m_realzjzh, row) + " " + (model::intValue(at(client.m_realzjzhType, row)) != 0 ? "孖展账户" : "现金账户");
}

void SystemViewController::didSelectRow(ui::PickerView&, int row, int) {
    auto hub = eGetData.lock();
    if (hub && hub->clientinfos) hub->clientinfos->jyhasoper();
    // A negative row is ignored, so the earlier choice stands.
    if (row >= 0) nselectindex = row;
}

void SystemViewController::OnActionOk(int32_t tag) {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return;
    hub->clientinfos->jyhasoper();
    // Nothing was chosen since OnSwitchUser() opened the picker, so confirming only closes it.
    if (nselectindex < 0) return;
    auto system = systemDelegate.lock();
    if (tag == kMultiAccountTag) {
        // The index equal to the account count is the "增加账户" row: with three accounts, 3 asks for
        // a new login, while 0 to 2 name existing ones.
        if (nselectindex == hub->multizhlogin->multizhnum()) {
            if (system) system->showSystemFunc(1);
        } else if (nselectindex != hub->multizhlogin->GetCurIndex(hub->clientinfos->logininfos)) {
            // Reached only for an account other than the current one, so confirming the account in
            // use starts no switch.
            if (system) system->SwitchUser(nselectindex);
        }
    } else if (tag == kFundAccountTag && nselectindex < hub->clientinfos->m_nRealZjzhNum) {
        // The test against m_nRealZjzhNum above rejects a choice from a list that has since become
        // shorter. The index is stored as 16 bits, so the count has to stay within that range.
        hub->clientinfos->m_nrealIndex = static_cast<int16_t>(nselectindex);
        // The header text is built again from the new index before the main screen is told about
        // the choice.
        myTableView->reloadData();
        if (system) system->showAfterSelected();
    }
}

// ---- the plain settings menu ----

std::shared_ptr<ConfigViewController> ConfigViewController::make() {
    auto menu = std::make_shared<ConfigViewController>();
    menu->myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, 320, 400), ui::TableView::Style::Grouped);
    menu->myTableView->dataSource = std::static_pointer_cast<ui::TableViewDataSource>(menu);
    menu->myTableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(menu));
    // Each entry assigns the menu's member and passes the same pointer into the array, so one loop
    // can title all five pages. They get an empty hub pointer, which counts as expired in their
    // row counts.
    const std::pair<std::shared_ptr<SystemSubPage>, const char*> pages[] = {
        {menu->CoLLTJ = std::make_shared<CoLLTJViewController>(1, std::weak_ptr<EGetData>()), "流量统计"},
        {menu->CoXTZT = std::make_shared<CoXTZTViewController>(1, std::weak_ptr<EGetData>()), "系统状态"},
        {menu->CoUpdate = std::make_shared<CoUpdateViewController>(1, std::weak_ptr<EGetData>()), "软件更新"},
        {menu->CoSysInfo = std::make_shared<CoSysInfoViewController>(1, std::weak_ptr<EGetData>()), "关于本系统"},
        {menu->CoParam = std::make_shared<CoParmaViewController>(1, std::weak_ptr<EGetData>()), "参数设置"},
    };
    for (const auto& [page, title] : pages) page->setTitle(title);
    // Kept out of the array because it is a plain view controller and not a SystemSubPage.
    menu->CoWXTSInfo = std::make_shared<CoWXTSViewController>();
    menu->CoWXTSInfo->setTitle("提示信息");
    return menu;
}

// Added once when the view loads, whereas the system menu adds its table at each appearance.
void ConfigViewController::viewDidLoad() { view()->addSubview(myTableView); }

ui::TableViewCellRef ConfigViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    ui::TableViewCellRef cell = table.dequeueReusableCell("configCell");
    if (!cell) {
        // Look and accessory are the same for all rows and are set once; the title below is
        // written on every pass because cells are reused.
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, "configCell");
        cell->accessoryType = 1;
        cell->textLabel()->setTextColor(ui::Color::black());
        cell->textLabel()->setBackgroundColor(ui::Color::white());
        cell->textLabel()->setFont(ui::Font::systemFont(16));
        cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
    }
    cell->textLabel()->setText(path.row >= 0 && path.row < 6 ? kRows[path.row] : "");
    return cell;
}

void ConfigViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    // Without a navigation stack around this menu there is nowhere to push a page, and the tap is
    // dropped.
    auto* nav = navigationController();
    if (!nav) return;
    // The case numbers have to follow the order of the titles in kRows, since rows are matched
    // here by position and not by text as in the system menu.
    switch (path.row) {
        case 0: nav->pushViewController(CoXTZT, true); break;
        case 1: nav->pushViewController(CoUpdate, true); break;
        case 2: nav->pushViewController(CoLLTJ, true); break;
        case 3: nav->pushViewController(CoParam, true); break;
        case 4: nav->pushViewController(CoSysInfo, true); break;
        case 5:
            // The notice is read again at each visit. loadText() also makes the page load its
            // view, so the text is in place before the push animation starts.
            CoWXTSInfo->loadText();
            nav->pushViewController(CoWXTSInfo, true);
            break;
        default: break;
    }
}
