#pragma once
// CrossView: the transparent overlay that draws a chart's cross-hair. The owning chart moves,
// shows and hides it; it only draws lines (the values under it are the chart's own labels).
//   style 1 (minute chart): the vertical line through the price and volume panes, the horizontal
//   line only inside the price pane;
//   style 2 (K-line chart): three vertical segments that leave the volume and indicator panes'
//   title bands free, and the horizontal line across whatever pane it lies in.

#include <memory>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/View.h"

class CrossView : public ui::View {
public:
    CrossView(const cg::Rect& frame, float perRowHeight, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "CrossView"; }

    void setFrame(const cg::Rect& frame) override;
    void refreshShow() { setNeedsDisplay(); }
    void drawRect(const cg::Rect& rect) override;
    // The lines of drawRect into `ctx` (the painting itself, for the owners' benchmarks too).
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
};
