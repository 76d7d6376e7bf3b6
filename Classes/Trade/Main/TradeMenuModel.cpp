/*
 * Keeps the state of a grouped function menu and makes the views and texts that present it.
 * Building replaces the tabs and a parallel table of open flags, both indexed by tab and then
 * section. The row count and node lookups read those tables to answer a table view, and a toggle
 * flips one flag without telling the view, so the caller reloads it. The free functions hold no
 * menu state; they turn a node, or its name and icon, into an image name, a cell, a header view or
 * a title.
 */
#include "Classes/Trade/Main/TradeMenuModel.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Trade/Main/TradeFuncInfo.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

namespace trademenu {
namespace {

// tab() returns a reference, so a missing tab needs an empty list that outlives the call.
const std::vector<std::shared_ptr<TradeNode>> kNoTab;

bool among(int32_t id, std::initializer_list<int32_t> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

// Without a file the empty tab list still goes through the second build, which drops the old tabs
// and flags.
void Menu::build(const ns::Value* file, bool margin, bool hk) {
    std::vector<std::vector<std::shared_ptr<TradeNode>>> tabs;
    if (file)
        for (auto& g : tradefunc::groups(*file, tradefunc::groupedSection(margin, hk))) tabs.push_back(std::move(g.items));
    build(std::move(tabs));
}

void Menu::build(std::vector<std::vector<std::shared_ptr<TradeNode>>> tabs) {
    m_tabs = std::move(tabs);
    m_open.clear();
    // Flags are made for function items too, so that one section number indexes both tables. A
    // first tab of "买入" (no group) and "查询" (a group) gives 0, 1; a group of any name in the
    // second tab gives 1.
    for (size_t t = 0; t < m_tabs.size() && t < kFlaggedTabs; ++t) {
        std::vector<uint8_t> open;
        for (const auto& n : m_tabs[t]) open.push_back(n->isGroup && (t > 0 || n->theName.value_or("") == "查询"));
        m_open.push_back(std::move(open));
    }
    tabSelectIndex = 0;
}

const std::vector<std::shared_ptr<TradeNode>>& Menu::tab(int index) const {
    return index >= 0 && index < tabCount() ? m_tabs[static_cast<size_t>(index)] : kNoTab;
}

bool Menu::isOpen(int t, int section) const {
    // This test has to come before the range check: m_open has no entry for these tabs, and the
    // range check would report them as closed.
    if (t >= kFlaggedTabs) return true;
    if (t < 0 || t >= static_cast<int>(m_open.size()) || section < 0 || section >= static_cast<int>(m_open[t].size()))
        return false;
    return m_open[static_cast<size_t>(t)][static_cast<size_t>(section)] != 0;
}

bool Menu::toggle(int t, int section) {
    if (t < 0 || t >= static_cast<int>(m_open.size()) || section < 0 || section >= static_cast<int>(m_open[t].size()))
        return false;
    // A reference, so the flip lands in the table itself. An open group holds 1 and goes to 0, the
    // next call brings back 1.
    auto& flag = m_open[static_cast<size_t>(t)][static_cast<size_t>(section)];
    flag = !flag;
    return true;
}

int Menu::rows(int t, int section) const {
    const auto& nodes = tab(t);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return 0;
    const auto& n = nodes[static_cast<size_t>(section)];
    // A group of nine children counts 9 while open and 0 while closed.
    if (!n->isGroup || !isOpen(t, section)) return 0;
    return static_cast<int>(n->theChildren->size());
}

std::shared_ptr<TradeNode> Menu::node(int t, int section, int row) const {
    const auto& nodes = tab(t);
    if (section < 0 || section >= static_cast<int>(nodes.size())) return nullptr;
    const auto& n = nodes[static_cast<size_t>(section)];
    // A function item is its own node, whatever row is asked for. For a group the open flag is not
    // consulted, so a child of a closed group is found as well.
    if (!n->isGroup) return n;
    if (row < 0 || row >= static_cast<int>(n->theChildren->size())) return nullptr;
    return (*n->theChildren)[static_cast<size_t>(row)];
}

// The group test comes first, so a group's number never matters. A number in no list falls through
// to "normal.png", as 6017 does when batchIcons is false.
std::string icon(const TradeNode& n, bool open, bool batchIcons) {
    if (n.isGroup) return open ? "menuOpen.png" : "menuClose.png";
    const int32_t id = n.funcID;
    if (among(id, {6001, 6202, 6203, 6205, 6302, 6305, 6401, 6417, 6431, 6701}) || (batchIcons && id == 6017))
        return "buy.png";
    if (among(id, {6002, 6206, 6303, 6402, 6418, 6432, 6702}) || (batchIcons && id == 6018)) return "sell.png";
    if (among(id, {6003, 6207, 6304, 6403})) return "cd.png";
    if (among(id, {6426, 7002})) return "mmgl.png";
    if (id == 7001) return "users.png";
    return "normal.png";
}

ui::TableViewCellRef cell(ui::TableView& table, const std::string& name, bool highlighted) {
    static const std::string kId = "InfoTableCellIdentifier";
    constexpr int kLabelTag = 102;
    // The fixed parts are made once per cell; what differs between rows is set below on reused
    // cells too.
    auto c = table.dequeueReusableCell(kId);
    if (!c) {
        c = ui::make<ui::TableViewCell>(ui::TableViewCell::Style::Default, kId);
        c->selectionStyle = 0;
        c->setBackgroundColor(ui::Color::clear());
        auto label = ui::make<ui::Label>(cg::Rect(50, 2, 200, 36));
        label->setTag(kLabelTag);
        label->setFont(ui::Font::systemFont(15));
        label->setTextColor(ui::Color::darkGray());
        label->setHighlightedTextColor(ui::Color{64 / 255.0, 64 / 255.0, 64 / 255.0, 1});
        label->setBackgroundColor(ui::Color::clear());
        c->contentView()->addSubview(label);
        c->backgroundView = ui::make<ui::ImageView>(cg::Rect());
    }
    if (auto* label = dynamic_cast<ui::Label*>(c->contentView()->viewWithTag(kLabelTag))) {
        label->setText(name);
        label->setHighlighted(highlighted);
    }
    // The null image matters: a reused cell may still carry the highlighted picture of its former
    // row.
    if (auto* back = dynamic_cast<ui::ImageView*>(c->backgroundView.get()))
        back->setImage(highlighted ? QorNSExtendedData::QorimageNamed("bg5.png") : nullptr);
    return c;
}

ui::ViewRef header(const std::string& name, const std::string& icon, int section, double width, ns::Action tap) {
    // A view with a tap recogniser, not a button: a finger that drags from a header scrolls the menu
    // (the moves reach the table), and only a tap opens or runs the entry.
    auto b = ui::make<ui::View>(cg::Rect(0, 0, width, kRowHeight));
    auto back = ui::make<ui::ImageView>(b->bounds());
    back->setImage(QorNSExtendedData::QorimageNamed("bg4.png"));
    b->addSubview(back);
    b->setTag(section);
    b->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(std::move(tap)));
    // x is the right edge of the icon. An icon picture 40 wide is drawn 20 wide, so x becomes 30
    // and the label starts at 50; with no icon, or one whose picture is not found, it starts at
    // 30. Either way the label ends at the header's right edge.
    double x = 10;
    if (auto image = icon.empty() ? nullptr : QorNSExtendedData::QorimageNamed(icon)) {
        const cg::Size size = image->size();
        auto view = ui::make<ui::ImageView>(cg::Rect(10, 5, size.width / 2, size.height / 2));
        view->setImage(image);
        b->addSubview(view);
        x += size.width / 2;
    }
    auto label = ui::make<ui::Label>(cg::Rect(x + 20, 0, width - x - 20, kRowHeight));
    label->setFont(ui::Font::systemFont(17));
    label->setTextColor(ui::Color::black());
    label->setBackgroundColor(ui::Color::clear());
    label->setText(name);
    b->addSubview(label);
    return b;
}

std::string title(const TradeNode& n, const ClientInfo* ci) {
    const std::string name = n.theName.value_or("");
    // Comes before the number rules, so for such a client even 7000 keeps its own name, followed
    // by account type and number. A null client skips to the number rules.
    if (ci && ci->m_nQsbs == 64)
        return name + "(" + (ci->GetZjzhType() != 0 ? "孖展账户" : "现金账户") + " " + ci->GetZjzh() + ")";
    if (n.funcID == 7000) return "股份查询";
    if ((n.funcID >= 7313 && n.funcID <= 7318) || (n.funcID >= 6428 && n.funcID <= 6430)) return name + "(港股通)";
    return name;
}

}  // namespace trademenu
