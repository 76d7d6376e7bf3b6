#pragma once
// The 40-point title bar of the information panels (news text, information mine): the bar style of
// the colour set, the half-transparent "navibar5.png" over it (tag 101), a title and 40 × 36 image
// buttons on either side.

#include <memory>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Action.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/TableView.h"

namespace info_bar {

inline constexpr double kHeight = 40;
inline constexpr int kImageTag = 101;

// A bar over (0, 0, width, 40) showing `item`, which the caller keeps.
std::shared_ptr<ui::NavigationBar> make(double width, ui::NavigationItem& item, const std::weak_ptr<EGetData>& hub);
// Lays the bar and its image out for a new width.
void layout(ui::NavigationBar& bar, double width);
// A bar button of a picture and its pressed picture.
ui::BarButtonItemRef button(const char* normal, const char* pressed, ns::Action action);

// The panels' 1-point line along their right edge (x = width - 1), without anti-aliasing.
void drawRightEdge(const cg::Size& size, const ui::Color& color);

// A row of the information lists (reused under `identifier`): no selection style, clear
// background, a background picture view (tag 3) whose highlighted picture is `highlight`, and one
// label (tag 1) in `labelFrame` at the system font of `fontSize` with `highlightedText` as its
// highlighted colour.
struct ListCell {
    const char* identifier;
    double height;
    const char* highlight;
    cg::Rect labelFrame;
    double fontSize;
    ui::Color highlightedText;
};
ui::TableViewCellRef listCell(ui::TableView& table, const ListCell& look);
// Fills such a row: text, colour and whether it is the highlighted one.
void showRow(ui::TableViewCell& cell, const std::string& text, const ui::Color& color, bool chosen);

// Highlights or clears a visible row of the information lists: the cell, its background picture
// view and its label (tag 1).
void markRow(ui::TableView& table, const ui::IndexPath& path, bool on);

}  // namespace info_bar
