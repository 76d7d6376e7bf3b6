#include "Classes/Trade/Queries/WTInfoComponent.h"

#include <algorithm>
#include <vector>

#include "Classes/Model/ModelBase.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Event.h"

namespace {

constexpr FrozenPaneGrid::Skin kTradeSkin{"WTInfoScrollView", WTInfoComponent::kRowHeight, 0};

}  // namespace

WTInfoComponent::WTInfoComponent(const cg::Rect& frame, std::shared_ptr<WTInfoComponentDataSource> model,
                                 std::weak_ptr<EGetData> hub)
    : FrozenPaneGrid(kTradeSkin, frame, std::move(hub)), dataSource(std::move(model)) {}

std::shared_ptr<WTInfoComponent> WTInfoComponent::make(const cg::Rect& frame,
                                                       std::shared_ptr<WTInfoComponentDataSource> model,
                                                       double rightOffset, std::weak_ptr<EGetData> hub) {
    auto grid = std::make_shared<WTInfoComponent>(frame, std::move(model), std::move(hub));
    grid->m_nrightoffset = rightOffset;
    grid->buildPanes();
    grid->layoutPanes();
    return grid;
}

void WTInfoComponent::ReLayoutSubView(const cg::Rect& frame, double rightOffset) {
    m_nrightoffset = rightOffset;
    ui::View::setFrame(frame);
    layoutPanes();
}

void WTInfoComponent::fillTitleEx(const ui::Color& background) {
    if (!dataSource || dataSource->titles.empty()) return;
    const size_t n = columnCount();
    const ui::Color text = screen::color(eGetData, &tagEMBCLRCFG::GridTitleTextColor);
    for (size_t c = 0; c < n; ++c) {
        auto label = ui::make<customlabel>(cg::Rect(cellX(c), 0, floatWidth(c), kRowHeight), true, eGetData);
        label->textLabel->setFont(ui::Font::boldSystemFont(15));
        label->textLabel->setTextAlignment(ui::TextAlignment::Right);
        label->textLabel->setText(dataSource->titles[c]);
        label->textLabel->setTextColor(text);
        label->setBackgroundColor(background);
        label->bfirstcol = c <= 1;
        (c == 0 ? vTopLeft : vTopRight)->addSubview(label);
    }
    vTopLeft->setNeedsDisplay();
    vTopRight->setNeedsDisplay();
}

void WTInfoComponent::fillTitle() { fillTitleEx(screen::color(eGetData, &tagEMBCLRCFG::GridTitleBackColor)); }

void WTInfoComponent::fillData() {
    if (!dataSource) return;
    // The geometry of the current width; m_maxxoffset stays the last layout's, and vLeft with its
    // content height is left as it is.
    const double keepMax = m_maxxoffset, W = bounds().width();
    computeGeometry(W);
    m_maxxoffset = keepMax;
    const double right = W - cellWidth - m_nrightoffset;
    vLeftContent->setFrame(cg::Rect(0, 0, cellWidth, contentHeight));
    vRightContent->setFrame(cg::Rect(0, 0, right, contentHeight));
    vRight->setFrame(cg::Rect(cellWidth, 0, right, contentHeight));
    vRight->setContentSize(cg::Size{std::min(m_maxxoffset, contentWidth - cellWidth), contentHeight});

    const auto& colours = screen::colorSet(eGetData);
    const ui::Color odd = EGetData::GetUIColor(colours.GridoddBackColor),
                    even = EGetData::GetUIColor(colours.GridevenBackColor),
                    level = EGetData::GetUIColor(colours.Grid_Level_Color),
                    selected = EGetData::GetUIColor(colours.GridSelectTextColor);
    const size_t titles = dataSource->titles.size(), widths = dataSource->columnWidth.size();
    // Each column's place and width once per fill: the widths are texts, and a long answer has
    // thousands of rows.
    std::vector<float> xs(widths), ws(widths);
    for (size_t c = 0; c < widths; ++c) {
        xs[c] = cellX(c);
        ws[c] = floatWidth(c);
    }
    const ui::Font font = ui::Font::boldSystemFont(15);
    if (titles > 0) {
        for (size_t r = 0; r < dataSource->data.size(); ++r) {
            const WTInfoRow& row = dataSource->data[r];
            const size_t n = std::min({titles, widths, row.size()});
            const auto i = static_cast<int32_t>(r);
            for (size_t c = 0; c < n; ++c) {
                auto cell = addCell(i, c, cg::Rect(xs[c], kRowHeight * i, ws[c], kRowHeight));
                cell->textLabel->setFont(font);
                cell->textLabel->setTextAlignment(ui::TextAlignment::Right);
                cell->setBackgroundColor(r % 2 == 0 ? odd : even);
                cell->textLabel->setTextColor(row.colour ? *row.colour : level);
                cell->textLabel->setHighlightedTextColor(selected);
                if (c < row.values.size() && row.values[c]) cell->textLabel->setText(*row.values[c]);
            }
        }
    }
    if (!dataSource->data.empty()) {
        selectedIndex = 0;
        setRowLook(0, customlabel::Selected);
    }
    vLeftContent->setNeedsDisplay();
    vRightContent->setNeedsDisplay();
}

void WTInfoComponent::clearcontents() {
    removeCells(*vLeftContent);
    removeCells(*vRightContent);
}

void WTInfoComponent::clearLabel() {
    scrollHome();
    removeCells(*vLeftContent);
    removeCells(*vRightContent);
    removeCells(*vTopLeft);
    removeCells(*vTopRight);
}

const WTInfoRow* WTInfoComponent::getSelectedInfo(int32_t row) const {
    if (row < 0 || row >= GetCount()) return nullptr;
    return &dataSource->data[static_cast<size_t>(row)];
}

void WTInfoComponent::mark(int32_t row, int look) {
    if (row < 0 || row >= GetCount() || titleCount() == 0) return;
    setRowLook(row, look);
}

int32_t WTInfoComponent::countFlag(int32_t flag) const {
    int32_t n = 0;
    if (bsflagindex < 0) return 0;
    const auto at = static_cast<size_t>(bsflagindex);
    for (int32_t r = 0; r < GetCount(); ++r) {
        const WTInfoRow& row = dataSource->data[static_cast<size_t>(r)];
        if (row.size() <= at) continue;
        const int32_t value = at < row.values.size() && row.values[at] ? model::intValue(*row.values[at]) : 0;
        if (value == flag) ++n;
    }
    return n;
}

bool WTInfoComponent::scrollerTouchesBegan(FrozenPaneScroller& s, const ui::Touches& touches, const ui::Event& event) {
    auto touch = ui::anyObject(touches);
    const ui::View* container = superview();
    const bool faded = alpha() < 1 || (container && container->alpha() < 1);
    if (touch && !faded) {
        const auto row = static_cast<int32_t>(touch->locationInView(&s).y / kRowHeight);
        const bool inRows = row >= 0 && row < GetCount();
        if (touch->tapCount() == 1) {
            selectedIndex = row;
            ui::View::animate(0.3, [&] {
                for (int32_t r = 0; r < GetCount(); ++r) setRowLook(r, customlabel::Normal);
                setRowLook(row, customlabel::Selected, true);
            });
            if (inRows)
                if (auto d = theDelegate.lock()) d->oneClick(*this, dataSource->data[static_cast<size_t>(row)]);
        } else if (touch->tapCount() == 2) {
            selectedIndex = row;
            if (inRows)
                if (auto d = theDelegate.lock()) d->wtCancel(*this, dataSource->data[static_cast<size_t>(row)]);
        }
    }
    if (auto d = theDelegate.lock()) d->gridTouchesBegan(touches, event);
    return true;
}
