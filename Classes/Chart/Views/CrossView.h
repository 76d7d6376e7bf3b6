#pragma once
// CrossView: the transparent overlay that draws a chart's cross-hair. The owning chart moves,
// shows and hides it; it only draws lines (the values under it are the chart's own labels).
//   style 1 (minute chart): the vertical line through the price and volume panes, the horizontal
//   line only inside the price pane;
//   style 2 (K-line chart): three vertical segments that leave the volume and indicator panes'
//   title bands free, and the horizontal line across whatever pane it lies in.
//
// The lines are shown through three thin strips (the column of the vertical line, and the row of
// the horizontal one left and right of that column), each painting the whole cross-hair clipped
// to itself: a move repaints those strips, not the chart's whole area, and every pixel still
// comes from one stroke of the one path, as when the overlay painted itself.

#include <array>
#include <memory>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/View.h"

class CrossView : public ui::View {
public:
    CrossView(const cg::Rect& frame, float perRowHeight, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CrossView"; }

    void setFrame(const cg::Rect& frame) override;
    // Shows the lines where xPos, yPos, showFlag and the panes put them at the next layout pass.
    void refreshShow() { setNeedsLayout(); }
    void layoutSubviews() override;
    // The lines into `ctx`, in this view's space (the strips' drawing, and the owners' benchmarks).
    void paint(cg::Context& ctx) const;

    float xPos = 0, yPos = 0;
    float perRowHeight = 0;
    float viewWidth = 0;
    float titleHeight = 0;
    float rightblank = 0;
    bool showFlag = false;
    int typeFlag = 0;
    cg::Rect topRect, midRect, btmRect;
    std::weak_ptr<EGetData> eGetData;

private:
    std::array<std::shared_ptr<ui::View>, 3> strips_;   // column, row left of it, row right of it
};
