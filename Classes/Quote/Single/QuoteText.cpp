/*
 * Turns quote numbers into the short texts, colours and table parts that the single-stock panels
 * show. The text functions keep no state: each tests its bounds from the largest down and formats
 * the value in the first bracket that fits. Colours go through a trend against a reference and
 * then the hub's colour table. The table helpers prepare a panel's table and spinner, and create
 * cell labels that are later found by tag.
 */
#include "Classes/Quote/Single/QuoteText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Device.h"

namespace quote {

std::string price(double value, int dataPre) {
    static constexpr const char* kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f"};
    // The range test guards the table index, so a negative or larger count falls back to three
    // decimals.
    return format(dataPre >= 0 && dataPre <= 3 ? kFormats[dataPre] : "%.3f", value);
}

namespace {
// The 亿 and 万 steps shared by the panel's volume and open interest.
bool panelVolumeUnit(double v, std::string& out) {
    // The bounds are strict: exactly 100,000,000 gives "10000万" and exactly 100,000 returns false.
    // False leaves the text unset, and each caller then prints the plain number in its own type's
    // format.
    if (v > 100000000.0) out = format("%.1f亿", v / 100000000.0);
    else if (v > 10000000.0) out = format("%.0f万", v / 10000.0);
    else if (v > 100000.0) out = format("%.1f万", v / 10000.0);
    else return false;
    return true;
}
}  // namespace

std::string panelVolume(double value) {
    std::string out;
    return panelVolumeUnit(value, out) ? out : format("%.0f", value);
}

std::string panelVolume(int32_t value) {
    std::string out;
    return panelVolumeUnit(value, out) ? out : formatInt("%lld", value);
}

std::string panelAmount(double value) {
    if (value > 100000000.0) return format("%.2f亿", value / 100000000.0);
    return format("%.0f万", value / 10000.0);
}

std::string panelCapital(double v) {
    // The input already counts 万, so dividing by 10,000 gives 亿: 123,456 becomes "12.3亿".
    if (v > 1000000.0) return format("%.0f亿", v / 10000.0);
    if (v > 100000.0 && v < 1000000.0) return format("%.1f亿", v / 10000.0);
    if (v > 10000.0 && v < 100000.0) return format("%.2f亿", v / 10000.0);
    return format("%.0f万", v);
}

// A value exactly at 100,000 or 1,000,000 takes the lower bracket's format (DECISIONS B31).
std::string financeShares(double v) {
    // Input is in 万 here too: 25,000 becomes "2.50亿股 ".
    if (v > 1000000.0) return format("%.0f亿股 ", v / 10000.0);
    if (v > 100000.0) return format("%.1f亿股 ", v / 10000.0);
    if (v > 10000.0) return format("%.2f亿股 ", v / 10000.0);
    return format("%.0f万股 ", v);
}

std::string financeAmount(double v) {
    // No absolute value is taken, so a negative amount stays in 元 whatever its size.
    return v > 1000000.0 ? format("%.0f万元 ", v / 10000.0) : format("%.0f元 ", v);
}

std::string financeSignedAmount(double v) {
    // The size alone picks the unit and the sign is kept: -2,500,000 becomes "-250万元 ".
    return std::fabs(v) > 1000000.0 ? format("%.0f万元 ", v / 10000.0) : format("%.0f元 ", v);
}

std::string tickTime(int32_t minute) {
    return formatInt("%02lld", minute / 60) + ":" + formatInt("%02lld", minute % 60);
}

std::string tickVolume(int32_t n, int16_t marketType, bool index) {
    // The division is on integers and drops the remainder, so 19,999 shows as "1万".
    const auto plain = [](long long v, long long wanFrom, long long wanDivisor) {
        if (v > 100000000) return format("%.1f亿", static_cast<double>(v) / 100000000.0);
        if (v >= wanFrom && v < 100000000) return formatInt("%lld万", v / wanDivisor);
        return formatInt("%lld", v);
    };
    if (!index) return plain(n, 10001, 10000);
    if (marketType == 100) {
        // An index counts hands of a hundred shares; the 万 form divides the hands by 100.
        const long long v = static_cast<long long>(n) * 100;
        // The hands were widened to 64 bits before the multiplication, which could overflow 32
        // bits. For n = 12,345 the shares are 1,234,500, and n / 100 gives the same "123万" as
        // dividing the shares by 10,000.
        if (v > 100000000) return format("%.1f亿", static_cast<double>(v) / 100000000.0);
        if (v >= 10001 && v < 100000000) return formatInt("%lld万", n / 100);
        return formatInt("%lld", v);
    }
    // This type shortens later: 100,000 is printed in full and 100,001 becomes "10万".
    if (marketType == 101) return plain(n, 100001, 10000);
    if (n > 100000000) return format("%.1f亿", n / 100000000.0);
    // The remaining market types keep one decimal: 12,345 becomes "1.2万".
    if (n >= 10001 && n < 100000000) return format("%.1f万", n / 10000.0);
    return formatInt("%lld", n);
}

Trend trend(float value, float reference) {
    if (value > reference) return Trend::Up;
    if (value < reference) return Trend::Down;
    // Equal values end here, and so does a NaN on either side, since both comparisons are then
    // false.
    return Trend::Level;
}

ui::Color trendColor(const std::weak_ptr<EGetData>& hub, Trend t) {
    switch (t) {
        case Trend::Up: return color(hub, &tagEMBCLRCFG::HQ_KPCOLOR);
        case Trend::Down: return color(hub, &tagEMBCLRCFG::HQ_KNCOLOR);
        case Trend::Level: break;
    }
    return color(hub, &tagEMBCLRCFG::HQ_LEVELCOLOR);
}

ui::Color color(const std::weak_ptr<EGetData>& hub, _COLORREF tagEMBCLRCFG::*entry) {
    return screen::color(hub, entry);
}

float levelPrice(const TextListRef& list, size_t i) {
    // A null list or a level past its end reads as 0; strtof also gives 0 for text that does not
    // start with a number.
    if (!list || i >= list->size()) return 0;
    return std::strtof((*list)[i].c_str(), nullptr);
}

int32_t levelVolume(const TextListRef& list, size_t i) {
    if (!list || i >= list->size()) return 0;
    return static_cast<int32_t>(std::strtol((*list)[i].c_str(), nullptr, 10));
}

std::shared_ptr<ui::ActivityIndicatorView> spinner(const cg::Rect& frame) {
    auto s = std::make_shared<ui::ActivityIndicatorView>();
    s->setFrame(frame);
    return s;
}

// The panel needs its final size before this call, because the spinner's origin is computed from
// it. Neither part is added to the panel here; the caller does that.
TablePanel openTablePanel(ui::View& panel, const std::weak_ptr<EGetData>& hub, const cg::Rect& tableFrame,
                          const std::shared_ptr<ui::TableViewDataSource>& source,
                          const std::shared_ptr<ui::TableViewDelegate>& delegate) {
    panel.setClipsToBounds(true);
    panel.setBackgroundColor(color(hub, &tagEMBCLRCFG::HQ_BACKCOLOR));
    const double W = panel.frame().size.width, H = panel.frame().size.height;
    TablePanel parts{ui::make<ui::TableView>(tableFrame), spinner(cg::Rect(W * 0.5, H * 0.5, 30, 30))};
    parts.table->setBackgroundColor(ui::Color::clear());
    parts.table->dataSource = source;
    parts.table->setDelegate(delegate);
    parts.table->separatorColor = ui::Color::clear();
    return parts;
}

std::pair<float, float> screenSides() {
    // Taking the larger and smaller side makes the result independent of the screen's orientation.
    const cg::Rect screen = ui::Screen::main().bounds();
    return {static_cast<float>(std::max(screen.size.width, screen.size.height)),
            static_cast<float>(std::min(screen.size.width, screen.size.height))};
}

// Each call adds new labels without looking for earlier ones, so a reused cell must not be passed
// again.
void addCellLabels(ui::TableViewCell& cell, std::initializer_list<CellLabel> labels) {
    for (const CellLabel& c : labels) {
        auto l = std::make_shared<ui::Label>(c.frame);
        l->setTag(c.tag);
        l->setTextAlignment(c.align);
        l->setFont(ui::Font::systemFont(ui::Font::systemFontSize()));
        l->setBackgroundColor(ui::Color::clear());
        if (c.colour) l->setTextColor(*c.colour);
        cell.contentView()->addSubview(l);
    }
}

ui::Label* cellLabel(ui::TableViewCell& cell, int tag) {
    // The cast is unchecked: the tag must belong to a label, as those from addCellLabels do.
    return static_cast<ui::Label*>(cell.contentView()->viewWithTag(tag));
}

bool sameCode(const Text& a, const Text& b) { return EGetData::trim(a) == EGetData::trim(b); }

}  // namespace quote
