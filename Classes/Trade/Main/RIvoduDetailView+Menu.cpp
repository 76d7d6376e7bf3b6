// The full-width trade screen's function menu: the grouped table of the right-hand column, its
// tabs and the column's slide.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "platform/foundation/RunLoop.h"

namespace {
// Shown by firstHkLogin, which turns away every row and header tap while it applies.
constexpr const char* kFirstLoginRefusal = "请修改该账户交易密码!";
}  // namespace

// Builds the menu from the bundle file and the client's two account flags; when the file does not
// load, build gets a null pointer. The selection goes back to -1 before the reload, because
// cellForRow compares against it and old indexes would highlight an unrelated row of the new menu.
void RIvoduDetailView::dealTheFuncMenu() {
    const ClientInfo& ci = screen::client(eGetData);
    const auto file = tradefunc::loadBundleFile();
    menu.build(file ? &*file : nullptr, ci.m_bxyjyflag, ci.m_bggflag);
    selectIndex = selectSec = -1;
    reloadMenuFromTop();
}

void RIvoduDetailView::reloadMenuFromTop() {
    myTableView->reloadData();
    // The offset belongs to the rows that were there: kept over another menu it would open the new
    // one part-way down, or past its end on a shorter one, with nothing in sight.
    myTableView->setContentOffset(myTableView->minimumOffset());
}

// Makes exactly one of the four flags true and reports whether anything changed: tab 2 sets lcFlag
// and clears the rest. The index is not checked here, so callers must pass 0 to 3.
bool RIvoduDetailView::showTab(int32_t tab) {
    bool* flags[] = {&gpFlag, &jjFlag, &lcFlag, &ttlFlag};
    if (*flags[tab]) return false;
    for (int i = 0; i < 4; ++i) *flags[i] = i == tab;
    showrmbzc();
    reloadMenuFromTop();
    return true;
}

void RIvoduDetailView::OnFuncItemClick(int32_t tab) {
    mark();
    if (tab != menu.tabSelectIndex) {
        // Stored before the reload, since the section, row and cell callbacks all read the tab
        // from the menu. A tab outside 0 to 3 still changes the rows but leaves the account flags
        // as they were.
        menu.tabSelectIndex = tab;
        reloadMenuFromTop();
        if (tab >= 0 && tab < 4) showTab(tab);
    }
    if (safariView->baddflag) bringSubviewToFront(safariView.get());
}

// Returns true when the tap must be dropped, after telling the person why. Both flags are needed:
// a first login without m_bggflag passes.
bool RIvoduDetailView::firstHkLogin() {
    const ClientInfo& ci = screen::client(eGetData);
    if (!(ci.bfirstloginflag && ci.m_bggflag)) return false;
    alert(kFirstLoginRefusal);
    return true;
}

int RIvoduDetailView::numberOfSections(ui::TableView&) {
    return static_cast<int>(menu.tab(menu.tabSelectIndex).size());
}

int RIvoduDetailView::numberOfRows(ui::TableView&, int section) { return menu.rows(menu.tabSelectIndex, section); }

ui::TableViewCellRef RIvoduDetailView::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto n = menu.node(menu.tabSelectIndex, path.section, path.row);
    // A path with no node gives an empty name rather than a failure. The highlight needs section
    // and row to match, so the same row number in another section stays plain.
    return trademenu::cell(table, n ? n->theName.value_or("") : "", path.section == selectSec && path.row == selectIndex);
}

ui::ViewRef RIvoduDetailView::viewForHeader(ui::TableView&, int section) {
    const auto& nodes = menu.tab(menu.tabSelectIndex);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return nullptr;
    const TradeNode& top = *nodes[static_cast<size_t>(section)];
    auto self = std::static_pointer_cast<RIvoduDetailView>(shared_from_this());
    return trademenu::header(top.theName.value_or(""), trademenu::icon(top, menu.isOpen(menu.tabSelectIndex, section), true),
                             section, kMenuWidth,
                             ns::Action(self, "headerClicked:", [weak = std::weak_ptr<RIvoduDetailView>(self), section](const ns::Value&) {
                                 if (auto s = weak.lock()) s->headerClicked(section);
                             }));
}

void RIvoduDetailView::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    if (firstHkLogin()) return;
    // Set only after the first-login check, so a refused tap leaves the old highlight, and before
    // reloadData, which redraws the cells from these two values.
    selectIndex = path.row;
    selectSec = path.section;
    table.reloadData();
    mark();
    if (auto n = menu.node(menu.tabSelectIndex, path.section, path.row)) dealTradeFuncID(n);
}

// A header is either a group, which opens or closes, or a function of its own, which runs
// directly. Both take the highlight off any row chosen earlier.
void RIvoduDetailView::headerClicked(int32_t section) {
    mark();
    if (firstHkLogin()) return;
    selectIndex = selectSec = -1;
    const auto& nodes = menu.tab(menu.tabSelectIndex);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return;
    const auto n = nodes[static_cast<size_t>(section)];
    if (!n->isGroup) {
        myTableView->reloadData();
        return dealTradeFuncID(n);
    }
    menu.toggle(menu.tabSelectIndex, section);
    myTableView->reloadData();
}

void RIvoduDetailView::dealThemenu() {
    // Ignores taps until enableTheMenuButton runs. The slide lasts 0.3 and the timer 0.5, so a
    // second slide cannot start on top of the first.
    if (!m_menuButtonEnabled) return;
    m_menuButtonEnabled = false;
    menuButton->setEnabled(false);
    for (ui::View* v : {background.get(), static_cast<ui::View*>(myTableView.get()), splitview.get()})
        v->layer().addAnimation({"animation", "push", m_showMenuFlag ? "fromRight" : "fromLeft", 0.3f});
    m_showMenuFlag = !m_showMenuFlag;
    setMenuIcon(m_showMenuFlag ? "qq2.png" : "qq1.png");
    // Same frame, new flag: setFrame works out every position again from m_showMenuFlag, which
    // therefore has to be flipped first.
    setFrame(frame());
    auto self = std::static_pointer_cast<RIvoduDetailView>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0.5, ns::Action::method(self, "enableTheMenuButton", &RIvoduDetailView::enableTheMenuButton), false);
}

void RIvoduDetailView::setMenuIcon(const char* name) {
    // Drawn at half its pixel size, centred on the 40-point button.
    auto image = QorNSExtendedData::QorimageNamed(name);
    const cg::Size size = image ? image->size() : cg::Size();
    menuIcon->setImage(image);
    // A 60 by 40 image is drawn 30 by 20, starting at x = (40 - 30) / 2 = 5. A missing image gives
    // an empty rectangle.
    menuIcon->setFrame(cg::Rect((40 - size.width / 2) / 2, (kFundsHeight - size.height / 2) / 2, size.width / 2, size.height / 2));
}

void RIvoduDetailView::enableTheMenuButton() {
    m_menuButtonEnabled = true;
    menuButton->setEnabled(true);
}
