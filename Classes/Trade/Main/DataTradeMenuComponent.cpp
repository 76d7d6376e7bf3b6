#include "Classes/Trade/Main/DataTradeMenuComponent.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace {
constexpr int kLabelTag = 102;
}

DataTradeMenuComponent::DataTradeMenuComponent(const cg::Rect& rect) : ui::View(rect), m_viewRect(rect) {}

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
    v->setFrame(rect);
    return v;
}

void DataTradeMenuComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (!myTableView) return;
    const double w = frame.width(), h = frame.height();
    background->setFrame(cg::Rect(0, 0, w, h));
    myTableView->setFrame(cg::Rect(0, kTopStrip, w, h - kTopStrip));
    cancelButton->setFrame(cg::Rect(w - kCloseSize, 0, kCloseSize, kCloseSize));
}

void DataTradeMenuComponent::dealTheFuncMenu(bool margin, bool hk) {
    const auto file = tradefunc::loadBundleFile();
    menu.build(file ? &*file : nullptr, margin, hk);
    m_highlightSection = m_highlightRow = -1;
}

void DataTradeMenuComponent::funcItemClick(int32_t tab) {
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
    return static_cast<int>(menu.tab(menu.tabSelectIndex).size());
}

int DataTradeMenuComponent::numberOfRows(ui::TableView&, int section) { return menu.rows(menu.tabSelectIndex, section); }

ui::TableViewCellRef DataTradeMenuComponent::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    static const std::string kId = "InfoTableCellIdentifier";
    auto cell = table.dequeueReusableCell(kId);
    if (!cell) {
        cell = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, kId);
        cell->selectionStyle = 0;
        auto label = ui::make<ui::Label>(cg::Rect(50, 2, 200, 36));
        label->setTag(kLabelTag);
        label->setFont(ui::Font::systemFont(15));
        label->setTextColor(ui::Color::darkGray());
        label->setHighlightedTextColor(ui::Color{0.25, 0.25, 0.25, 1});
        label->setBackgroundColor(ui::Color::clear());
        cell->contentView()->addSubview(label);
    }
    const bool highlighted = path.section == m_highlightSection && path.row == m_highlightRow;
    if (auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(kLabelTag))) {
        auto n = menu.node(menu.tabSelectIndex, path.section, path.row);
        label->setText(n ? n->theName.value_or("") : "");
        label->setHighlighted(highlighted);
    }
    // One background view per cell: it shows "bg5.png" while the row is highlighted.
    auto back = std::dynamic_pointer_cast<ui::ImageView>(cell->backgroundView);
    if (!back) {
        back = ui::make<ui::ImageView>(cg::Rect());
        cell->backgroundView = back;
    }
    back->setImage(highlighted ? QorNSExtendedData::QorimageNamed("bg5.png") : nullptr);
    return cell;
}

ui::ViewRef DataTradeMenuComponent::viewForHeader(ui::TableView&, int section) {
    const auto& nodes = menu.tab(menu.tabSelectIndex);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return nullptr;
    const TradeNode& top = *nodes[static_cast<size_t>(section)];
    auto self = std::static_pointer_cast<DataTradeMenuComponent>(shared_from_this());
    auto header = ui::make<ui::Button>();
    header->setFrame(cg::Rect(0, 0, m_viewRect.width(), trademenu::kRowHeight));
    header->setBackgroundImage(QorNSExtendedData::QorimageNamed("bg4.png"), ui::StateNormal);
    header->setTag(section);
    header->addTarget(ns::Action(self, "headerClicked:", [weak = std::weak_ptr<DataTradeMenuComponent>(self), section](const ns::Value&) {
                          if (auto s = weak.lock()) s->headerClicked(section);
                      }),
                      ui::TouchUpInside);
    double x = 10;
    // Tabs beyond the fourth draw their group headers without an icon.
    const bool icon = !(top.isGroup && menu.tabSelectIndex >= trademenu::kFlaggedTabs);
    if (auto image = icon ? QorNSExtendedData::QorimageNamed(trademenu::icon(top, menu.isOpen(menu.tabSelectIndex, section), false)) : nullptr) {
        const cg::Size size = image->size();
        auto view = ui::make<ui::ImageView>(cg::Rect(10, 5, size.width / 2, size.height / 2));
        view->setImage(image);
        header->addSubview(view);
        x += size.width / 2;
    }
    auto label = ui::make<ui::Label>(cg::Rect(x + 20, 0, m_viewRect.width() - x - 20, trademenu::kRowHeight));
    label->setFont(ui::Font::systemFont(17));
    label->setTextColor(ui::Color::black());
    label->setBackgroundColor(ui::Color::clear());
    label->setText(top.theName.value_or(""));
    header->addSubview(label);
    return header;
}

void DataTradeMenuComponent::headerClicked(int32_t section) {
    const auto& nodes = menu.tab(menu.tabSelectIndex);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return;
    const auto n = nodes[static_cast<size_t>(section)];
    if (n->isGroup) {
        menu.toggle(menu.tabSelectIndex, section);
        myTableView->reloadData();
        return;
    }
    tell(n);
}

void DataTradeMenuComponent::didSelectRow(ui::TableView& table, const ui::IndexPath& path) {
    m_highlightSection = path.section;
    m_highlightRow = path.row;
    table.reloadData();
    tell(menu.node(menu.tabSelectIndex, path.section, path.row));
}
