#pragma once
// The value texts and colours of the single-stock screen's panels. Every threshold here is the
// panel's own: the quote panel, the tick list and the finance table each shorten large numbers at
// their own bounds, so each has its own function rather than one shared rule.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <initializer_list>
#include <optional>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TableView.h"

namespace quote {

// printf into a string (the charts' own).
using chart::format;
using chart::formatInt;

// A price with the security's decimals: 0, 1, 2 or 3; any other count gives three.
std::string price(double value, int dataPre);

// Quote panel volume: "1.5亿" above 100,000,000, "%.0f万" above 10,000,000, "%.1f万" above
// 100,000, else the plain number ("%.0f", or "%i" for the integer open interest).
std::string panelVolume(double value);
std::string panelVolume(int32_t value);
// Quote panel amount: "%.2f亿" above 100,000,000, else "%.0f万".
std::string panelAmount(double value);
// The float capital in 万 (a count of ten thousands): 亿 with 0, 1 or 2 decimals, or 万.
std::string panelCapital(double value);

// Finance table rows; every text ends with one blank.
std::string financeShares(double value);
std::string financeAmount(double value);
std::string financeSignedAmount(double value);

// Tick list: the clock time of a minute of the day ("09:30"), and the volume of one tick by
// market type (100, 101, 102) and index flag.
std::string tickTime(int32_t minute);
std::string tickVolume(int32_t volume, int16_t marketType, bool index);

// Colour roles against a reference (the previous close).
enum class Trend { Up, Down, Level };
Trend trend(float value, float reference);
ui::Color trendColor(const std::weak_ptr<EGetData>& hub, Trend t);
inline ui::Color trendColor(const std::weak_ptr<EGetData>& hub, float value, float reference) {
    return trendColor(hub, trend(value, reference));
}
ui::Color color(const std::weak_ptr<EGetData>& hub, _COLORREF tagEMBCLRCFG::*entry);

// The level list's element as the snapshot's text: floatValue and intValue of a missing element
// are 0.
float levelPrice(const TextListRef& list, size_t i);
int32_t levelVolume(const TextListRef& list, size_t i);

// A 30 × 30 spinner at the rectangle's origin; the host starts and stops it.
std::shared_ptr<ui::ActivityIndicatorView> spinner(const cg::Rect& frame);

// What the screen's table panels set up first: the panel clipped to its bounds on the quote
// background, a spinner at its centre for the panel to place, and a clear table without
// separators at `tableFrame`, fed and answered by the panel.
struct TablePanel {
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<ui::ActivityIndicatorView> spinner;
};
TablePanel openTablePanel(ui::View& panel, const std::weak_ptr<EGetData>& hub, const cg::Rect& tableFrame,
                          const std::shared_ptr<ui::TableViewDataSource>& source,
                          const std::shared_ptr<ui::TableViewDelegate>& delegate);
// The same for a panel that keeps the parts as its myTableView and progressInd and feeds and
// answers its table itself; the panel puts the table among its subviews where it wants it.
template <class Panel>
void openTablePanel(Panel& panel, const std::weak_ptr<EGetData>& hub, const cg::Rect& tableFrame) {
    auto self = std::static_pointer_cast<Panel>(panel.shared_from_this());
    TablePanel parts = openTablePanel(panel, hub, tableFrame, self, self);
    panel.myTableView = std::move(parts.table);
    panel.progressInd = std::move(parts.spinner);
}
// The screen's longer and shorter sides.
std::pair<float, float> screenSides();

// The labels of a table cell, found again by their tags: each in the system font on a clear
// background, with its colour where one is given.
struct CellLabel {
    int tag;
    cg::Rect frame;
    ui::TextAlignment align;
    std::optional<ui::Color> colour;
};
void addCellLabels(ui::TableViewCell& cell, std::initializer_list<CellLabel> labels);
ui::Label* cellLabel(ui::TableViewCell& cell, int tag);

// Codes compared after the hub's trim (text to the first zero byte).
bool sameCode(const Text& a, const Text& b);

}  // namespace quote
