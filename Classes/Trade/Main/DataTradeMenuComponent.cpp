/*
 * Shows one tab of the trade function menu as a table, with a close button above it. Each
 * top-level node of the tab is a section drawn as a header, and the nodes beneath it are the rows.
 * Clicks on a group header change the menu model and reload the table, while function items go
 * through tell to the delegate. The model and the table are separate, so a change to the model
 * shows only after a reload.
 */
#include "Classes/Trade/Main/DataTradeMenuComponent.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"

DataTradeMenuComponent::DataTradeMenuComponent(const cg::Rect& rect) : ui::View(rect), m_viewRect(rect) {}

// The subviews are built here and not in the constructor, because the table and the button need a
// shared_ptr to the finished object as data source, delegate and target.
std::shared_ptr<DataTradeMenuComponent> DataTradeMenuComponent::make(const cg::Rect& rect, std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<DataTradeMenuComponent>(rect);
    v->eGetData = hub;
    const ui::Color back = screen::color(hub, &tagEMBCLRCFG::GridBackColor);
    v->background = ui::make<ui::View>(cg::Rect(0, 0, rect.width(), rect.height()));
    v->background->setBackgroundColor(back);
    v->addSubview(v->background);
    v->myTableView = ui::make<ui::TableView>(cg::Rect(), ui::TableView::Style::Plain);
    v->myTableView->dataSource = std::weak_ptr<ui::TableViewDataSource>(v);
    v->myTableView->setDelegate(v);
    v->myTableView->rowHeight = trademenu::kRowHeight;
    v->myTableView->setBackgroundColor(back);
    v->myTableView->setTableFooterView(ui::make<ui::View>(cg::Rect()));
    v->addSubview(v->myTableView);
    v->cancelButton = ui::make<ui::Button>();
    v->cancelButton->setImage(QorNSExtendedData::QorimageNamed("close.png"), ui::StateNormal);
    v->cancelButton->setImage(QorNSExtendedData::QorimageNamed("close_press.png"), ui::StateHighlighted);
    v->cancelButton->addTarget(ns::Action::method(v, "cancelClick", &DataTradeMenuComponent::cancelClick), ui::TouchUpInside);
    v->addSubview(v->cancelButton);
    // The table and the button were made without a frame; this call gives them their places.
    v->setFrame(rect);
    return v;
}

void DataTradeMenuComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // Before make has built the subviews there is nothing to lay out.
    if (!myTableView) return;
    const double w = frame.width(), h = frame.height();
    background->setFrame(cg::Rect(0, 0, w, h));
    // In a frame of 320 by 480 the table starts at y 41 and is 439 high, and the close button sits
    // at x 290.
    myTableView->setFrame(cg::Rect(0, kTopStrip, w, h - kTopStrip));
    cancelButton->setFrame(cg::Rect(w - kCloseSize, 0, kCloseSize, kCloseSize));
}

void DataTradeMenuComponent::dealTheFuncMenu(bool margin, bool hk) {
    const auto file = tradefunc::loadBundleFile();
    // When the bundle file does not load, the menu is built from a null pointer.
    menu.build(file ? &*file : nullptr, margin, hk);
    // The old section and row may mean another item in the rebuilt menu, so the highlight is
    // dropped.
    m_highlightSection = m_highlightRow = -1;
}

void DataTradeMenuComponent::funcItemClick(int32_t tab) {
    // Choosing the tab already shown does nothing, whereas showGP, showJJ and showLc call show
    // directly and reload in any case.
    if (tab != menu.tabSelectIndex) show(tab);
}

void DataTradeMenuComponent::show(int32_t tab) {
    menu.tabSelectIndex = tab;
    myTableView->reloadData();
}

void DataTradeMenuComponent::cancelClick() {
    if (auto d = tradeMenuDelegate.lock()) d->cancelButtonClick();
}

void DataTradeMenuComponent::tell(const std::shared_ptr<TradeNode>& node) {
    if (!node) return;
    if (auto d = tradeMenuDelegate.lock()) d->showTradeFunc(node, node->isFull ? 1 : 0, menu.tabSelectIndex);
}

int DataTradeMenuComponent::numberOfSections(ui::TableView&) {
    // A group counts as one section whether open or closed; opening it changes the rows, not the
    // sections.
    return static_cast<int>(menu.tab(menu.tabSelectIndex).size());
}

int DataTradeMenuComponent::numberOfRows(ui::TableView&, int section) { return menu.rows(menu.tabSelectIndex, section); }

ui::TableViewCellRef DataTradeMenuComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    auto n = menu.node(menu.tabSelectIndex, path.section, path.row);
    return trademenu::cell(table, n ? n->theName.value_or("") : "",
                           path.section == m_highlightSection && path.row == m_highlightRow);
}

ui::ViewRef DataTradeMenuComponent::viewForHeader(ui::TableView&, int section) {
    const auto& nodes = menu.tab(menu.tabSelectIndex);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return nullptr;
    const TradeNode& top = *nodes[static_cast<size_t>(section)];
    auto self = std::static_pointer_cast<DataTradeMenuComponent>(shared_from_this());
    // Tabs beyond the fourth draw their group headers without an icon.
    const bool noIcon = top.isGroup && menu.tabSelectIndex >= trademenu::kFlaggedTabs;
    return trademenu::header(top.theName.value_or(""),
                             noIcon ? "" : trademenu::icon(top, menu.isOpen(menu.tabSelectIndex, section), false), section,
                             m_viewRect.width(),
                             ns::Action(self, "headerClicked:", [weak = std::weak_ptr<DataTradeMenuComponent>(self), section](const ns::Value&) {
                                 // The closure holds the panel weakly: the panel owns the table
                                 // that shows this header, and a strong pointer could keep both
                                 // alive.
                                 if (auto s = weak.lock()) s->headerClicked(section);
                             }));
}

void DataTradeMenuComponent::headerClicked(int32_t section) {
    const auto& nodes = menu.tab(menu.tabSelectIndex);
    // The section number was fixed when the header was made, and dealTheFuncMenu can rebuild the
    // menu without a reload, so it may be out of range by now.
    if (section < 0 || section >= static_cast<int>(nodes.size())) return;
    // Copying the shared_ptr keeps the node alive even if the delegate rebuilds the menu during
    // the call.
    const auto n = nodes[static_cast<size_t>(section)];
    if (n->isGroup) {
        menu.toggle(menu.tabSelectIndex, section);
        myTableView->reloadData();
        return;
    }
    tell(n);
}

void DataTradeMenuComponent::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    // Both values must be set before the reload, because cellForRow compares each path with them
    // to choose the highlighted row.
    m_highlightSection = path.section;
    m_highlightRow = path.row;
    table.reloadData();
    tell(menu.node(menu.tabSelectIndex, path.section, path.row));
}
