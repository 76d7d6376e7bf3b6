/*
 * Presents a fixed trade menu in a table with a segment bar below it. The constant tables are
 * turned into nodes once and handed to the menu model, which then answers for sections, rows and
 * open state. Three flags tell which segment is shown; none is set at first, so the table stays
 * empty until a segment is shown. Both a segment change and a section toggle alter the state first
 * and then reload the table, whose callbacks read it back. Row taps end in the virtual hooks,
 * picked by segment and section title.
 */
#include "Classes/Trade/Main/TradeMenuViewController.h"

#include <span>
#include <string_view>

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"

namespace {

// Title and rows are views of constants with static lifetime, so nothing is owned or copied here.
// An empty rows span marks a section that does not open.
struct Section {
    std::string_view title;
    std::span<const char* const> rows;
};
struct SegmentData {
    std::string_view title;
    std::span<const Section> sections;
};

// The position in these lists is the number the row hooks receive: a tap on "资金查询" arrives as 1.
// Reordering a list changes what a subclass gets.
constexpr const char* kStockQuery[] = {"股份查询", "资金查询", "当日委托", "当日成交", "历史委托",
                                       "历史成交", "成交汇总", "资金流水", "配号查询"};
constexpr const char* kStockBank[] = {"银行转证券", "证券转银行", "银行余额", "转账查询"};
constexpr const char* kFundQuery[] = {"份额查询", "基金代码",       "基金公司",       "基金账号",   "成交查询",
                                      "当日委托", "历史委托", "非交易当日委托", "非交易历史委托", "风险测评信息"};
constexpr const char* kProductQuery[] = {"份额查询", "当日委托", "历史委托", "成交查询", "公司查询", "账号查询", "代码查询"};

// The titles "查询" and "银证业务" are also keys: didSelectRow compares them to choose a hook, and the
// model opens the first tab's "查询" by name. A changed title has to change there as well.
constexpr Section kStock[] = {{"买入", {}}, {"卖出", {}}, {"撤单", {}}, {"查询", kStockQuery}, {"银证业务", kStockBank}};
constexpr Section kFund[] = {{"基金开户", {}},     {"基金认购", {}}, {"基金申购", {}}, {"定期定额查询", {}},
                             {"定期定额开通", {}}, {"基金赎回", {}}, {"基金撤单", {}}, {"基金转换", {}},
                             {"分红设置", {}},     {"查询", kFundQuery}};
constexpr Section kProduct[] = {{"理财开户", {}},     {"参与理财", {}},     {"退出理财", {}},     {"理财撤单", {}},
                                {"理财定额开通", {}}, {"定额开通查询", {}}, {"理财分红设置", {}}, {"查询", kProductQuery}};
// The order must follow the Segment enum, because kStock, kFund and kProduct serve directly as tab
// indexes.
constexpr SegmentData kSegments[] = {{"股票", kStock}, {"基金", kFund}, {"理财", kProduct}};

// One tab per segment; a section with rows is a group (the model opens "查询" of the first tab and
// every group of the others, which is where this menu starts open).
std::vector<std::vector<std::shared_ptr<TradeNode>>> builtInTabs() {
    std::vector<std::vector<std::shared_ptr<TradeNode>>> tabs;
    for (const auto& segment : kSegments) {
        auto& tab = tabs.emplace_back();
        for (const auto& section : segment.sections) {
            auto node = std::make_shared<TradeNode>();
            node->theName = std::string(section.title);
            node->level = 1;
            // Being a group follows from having rows, so "买入" becomes a plain item and "银证业务" a
            // group of four children.
            node->isGroup = !section.rows.empty();
            for (const char* row : section.rows) {
                auto child = std::make_shared<TradeNode>();
                child->theName = std::string(row);
                child->level = 2;
                node->theChildren->push_back(child);
            }
            tab.push_back(std::move(node));
        }
    }
    return tabs;
}

}  // namespace

TradeMenuViewController::TradeMenuViewController(const cg::Rect& rect) : m_rect(rect) {}

// Building is a separate step because build() calls shared_from_this, which needs a shared pointer
// to own the object already; the constructor is too early for that.
std::shared_ptr<TradeMenuViewController> TradeMenuViewController::initDIY(const cg::Rect& rect) {
    auto c = std::make_shared<TradeMenuViewController>(rect);
    c->build();
    return c;
}

void TradeMenuViewController::build() {
    auto c = std::static_pointer_cast<TradeMenuViewController>(shared_from_this());
    c->menu.build(builtInTabs());
    // Cleared first, so that a second build does not list the titles twice.
    c->titleArray.clear();
    for (const auto& segment : kSegments) c->titleArray.emplace_back(segment.title);
    const double w = m_rect.width(), h = m_rect.height();

    c->background = ui::make<ui::ImageView>(cg::Rect(0, 0, w, h));
    c->background->setImage(QorNSExtendedData::QorimageNamed("41.png"));

    // List and bar share the height without overlap: in a view 460 high the list takes 0 to 420
    // and the bar 420 to 460.
    c->myTableView = ui::make<ui::TableView>(cg::Rect(0, 0, w, h - kBarHeight), ui::TableView::Style::Plain);
    // A weak pointer, since the controller owns the table and a strong one back would keep both
    // alive.
    c->myTableView->dataSource = std::weak_ptr<ui::TableViewDataSource>(c);
    c->myTableView->setDelegate(c);
    c->myTableView->rowHeight = kRowHeight;
    c->myTableView->sectionHeaderHeight = kRowHeight;
    c->myTableView->setBackgroundColor(ui::Color::clear());
    c->myTableView->separatorColor = ui::Color::clear();

    c->segmentedControl = ui::make<ui::SegmentedControl>(c->titleArray);
    c->segmentedControl->setFrame(cg::Rect(0, h - kBarHeight, w, kBarHeight));
    c->segmentedControl->segmentedControlStyle = 2;  // bar
    c->segmentedControl->tintColor = ui::Color(0.2, 0.5, 0.7);
    // This marks the bar alone. No flag is set, so the list has no sections until show() runs.
    c->segmentedControl->setSelectedSegmentIndex(0);
    c->segmentedControl->addTarget(ns::Action::method(c, "segmentAction:", &TradeMenuViewController::segmentAction),
                                   ui::ValueChanged);
}

void TradeMenuViewController::loadView() { setView(ui::make<ui::View>(m_rect)); }

void TradeMenuViewController::viewDidLoad() {
    auto v = view();
    // The background goes in first so that the list and the bar are drawn over it; the table's own
    // background is clear and lets it show through.
    v->addSubview(background);
    v->addSubview(myTableView);
    v->addSubview(segmentedControl);
}

// show() sets one flag and clears the other two, so the order of the tests does not matter after
// it.
int TradeMenuViewController::shownSegment() const {
    return gpFlag ? kStock : jjFlag ? kFund : lcFlag ? kProduct : -1;
}

void TradeMenuViewController::show(int segment) {
    if (shownSegment() == segment) return;
    // The bar is set here as well because showGP, showJJ and showLc can be called without a tap on
    // it.
    segmentedControl->setSelectedSegmentIndex(segment);
    gpFlag = segment == kStock;
    jjFlag = segment == kFund;
    lcFlag = segment == kProduct;
    // The flags and the tab index must be in place before the reload, since the table's callbacks
    // read the shown segment from them.
    menu.tabSelectIndex = segment;
    myTableView->reloadData();
}

void TradeMenuViewController::segmentAction() {
    switch (segmentedControl->selectedSegmentIndex()) {
        case kStock: return showGP();
        case kFund: return showJJ();
        case kProduct: return showLc();
        default: return;
    }
}

void TradeMenuViewController::toggle(int segment, int section) {
    const auto& nodes = menu.tab(segment);
    // Plain items such as "买入" stop here, as does a section number out of range, so a tap on them
    // costs no reload.
    if (section < 0 || section >= static_cast<int>(nodes.size()) || !nodes[static_cast<size_t>(section)]->isGroup) return;
    menu.toggle(segment, section);
    myTableView->reloadData();
}

void TradeMenuViewController::headerClicked(int32_t section) {
    switch (shownSegment()) {
        case kStock: return OnGpClick(section);
        case kFund: return OnJjClick(section);
        case kProduct: return OnLcClick(section);
        default: return;
    }
}

int TradeMenuViewController::numberOfSections(ui::TableView&) {
    const int segment = shownSegment();
    // With nothing shown there are no sections; a segment gives one per top-level node, five for
    // the stock tab.
    return segment < 0 ? 0 : static_cast<int>(menu.tab(segment).size());
}

int TradeMenuViewController::numberOfRows(ui::TableView&, int section) {
    const int segment = shownSegment();
    return segment < 0 ? 0 : menu.rows(segment, section);
}

ui::TableViewCellRef TradeMenuViewController::cellForRow(ui::TableView& table, const ui::IndexPath& path) {
    static const std::string kId = "InfoTableCellIdentifier";
    constexpr int kLabelTag = 101;
    auto c = table.dequeueReusableCell(kId);
    if (!c) {
        c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, kId);
        c->setBackgroundColor(ui::Color::clear());
        auto back = ui::make<ui::ImageView>(cg::Rect());
        back->setImage(QorNSExtendedData::QorimageNamed("40.png"));
        c->backgroundView = back;
        // The button and the background are the same for all rows, so they are set when the cell
        // is made and left alone on reuse.
        auto mark = ui::make<ui::Button>();
        mark->setFrame(cg::Rect(30, 2, 36, 36));
        mark->setEnabled(false);
        c->contentView()->addSubview(mark);
        auto label = ui::make<ui::Label>(cg::Rect(80, 2, 200, 36));
        label->setTag(kLabelTag);
        label->setFont(ui::Font::systemFont(16));
        label->setTextColor(ui::Color::white());
        label->setBackgroundColor(ui::Color::clear());
        c->contentView()->addSubview(label);
    }
    const auto node = menu.node(shownSegment(), path.section, path.row);
    // A missing node writes an empty text, so a reused cell does not keep the name of its former
    // row.
    if (auto* label = dynamic_cast<ui::Label*>(c->contentView()->viewWithTag(kLabelTag)))
        label->setText(node ? node->theName.value_or("") : "");
    return c;
}

ui::ViewRef TradeMenuViewController::viewForHeader(ui::TableView&, int section) {
    const auto& nodes = menu.tab(shownSegment());
    if (section < 0 || section >= static_cast<int>(nodes.size())) return nullptr;
    auto b = ui::make<ui::Button>();
    b->setFrame(cg::Rect(0, 0, kHeaderWidth, kRowHeight));
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("40.png"), ui::StateNormal);
    b->setTitle("  " + nodes[static_cast<size_t>(section)]->theName.value_or(""), ui::StateNormal);
    b->setTitleColor(ui::Color::white(), ui::StateNormal);
    b->titleLabel()->setBackgroundColor(ui::Color::lightGray());
    b->titleLabel()->setFont(ui::Font::systemFont(18));
    b->setTag(section);
    auto self = std::static_pointer_cast<TradeMenuViewController>(shared_from_this());
    // The handler captures the section number and a weak pointer to the controller; a tap that
    // comes after the controller is gone does nothing.
    b->addTarget(ns::Action(self, "headerClicked:",
                            [weak = std::weak_ptr<TradeMenuViewController>(self), section](const ns::Value&) {
                                if (auto s = weak.lock()) s->headerClicked(section);
                            }),
                 ui::TouchUpInside);
    return b;
}

void TradeMenuViewController::didSelectRow(ui::TableView&, const ui::IndexPath& path) {
    const int segment = shownSegment();
    const auto& nodes = menu.tab(segment);
    if (path.section < 0 || path.section >= static_cast<int>(nodes.size())) return;
    // value_or returns a new string, and the const reference keeps that temporary alive to the end
    // of the function.
    const std::string& title = nodes[static_cast<size_t>(path.section)]->theName.value_or("");
    // "查询" exists in all three segments, so the title alone does not decide. The third row of the
    // stock "查询" calls OnGpCxClick(2), the same row under the fund segment OnJjCxClick(2).
    if (segment == kStock && title == "查询") return OnGpCxClick(path.row);
    if (segment == kStock && title == "银证业务") return OnYzywClick(path.row);
    if (segment == kFund && title == "查询") return OnJjCxClick(path.row);
    if (segment == kProduct && title == "查询") return OnLcCxClick(path.row);
}
