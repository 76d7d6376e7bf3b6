#pragma once
// The grouped trade function menu of the full-width trade screen and of the trade menu panel: the
// tabs of the trade function file's section for the account (margin, then Hong Kong, then
// ordinary), each a list of top-level nodes, groups with their children one level down, and the
// open flag of each group. In tab 0 only the group named "查询" starts open; in tabs 1 to 3 every
// group does; tabs beyond the fourth have no flags and always show their children.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/TradeRecords.h"
#include "platform/foundation/Action.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"

class ClientInfo;

namespace trademenu {

constexpr int kFlaggedTabs = 4;
constexpr double kRowHeight = 41;

class Menu {
public:
    // dealTheFuncMenu: the tabs of `file`'s section for the account, tab 0 shown. No file or no
    // section gives an empty menu.
    void build(const ns::Value* file, bool margin, bool hk);
    // The same from tabs of top-level nodes already made (a menu built into a screen).
    void build(std::vector<std::vector<std::shared_ptr<TradeNode>>> tabs);

    int tabCount() const { return static_cast<int>(m_tabs.size()); }
    // The top-level nodes of a tab (empty for a tab that is not there).
    const std::vector<std::shared_ptr<TradeNode>>& tab(int index) const;
    bool isOpen(int tab, int section) const;
    // Flips a group's open flag (tabs 0-3); NO for anything else.
    bool toggle(int tab, int section);
    // The rows a section shows: its children while open, none while closed or for a function item.
    int rows(int tab, int section) const;
    // The node of a row, or of the section itself when it is no group.
    std::shared_ptr<TradeNode> node(int tab, int section, int row) const;

    int tabSelectIndex = 0;

private:
    std::vector<std::vector<std::shared_ptr<TradeNode>>> m_tabs;
    std::vector<std::vector<uint8_t>> m_open;
};

// The icon of a section header: "menuOpen.png"/"menuClose.png" for a group, else by number
// ("buy.png", "sell.png", "cd.png", "mmgl.png", "users.png", "normal.png"). The full-width screen
// also gives the batch functions 6017 and 6018 their buy and sell icons; the menu panel does not.
std::string icon(const TradeNode& node, bool open, bool batchIcons);

// A menu row (reuse identifier "InfoTableCellIdentifier", no selection style): the node's name in
// a 15-point dark grey label (tag 102) that turns grey while highlighted, over "bg5.png".
ui::TableViewCellRef cell(ui::TableView& table, const std::string& name, bool highlighted);
// A section header: a view over "bg4.png" tagged with the section, the icon at (10, 5) at half its
// size (none when `icon` is empty), then the name in a 17-point black font; `tap` on a tap, while a
// drag that starts on it scrolls the table.
ui::ViewRef header(const std::string& name, const std::string& icon, int section, double width, ns::Action tap);

// dealTheName: the title a dispatched function sends to the main screen's title bar.
std::string title(const TradeNode& node, const ClientInfo* client);

}  // namespace trademenu
