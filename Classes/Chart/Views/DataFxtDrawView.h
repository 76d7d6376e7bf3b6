#pragma once
// DataFxtDrawView: the transparent overlay of the K-line chart that paints the data: candles (or
// close squares for the dot markets) and the three moving averages in the price pane, volume bars
// and their two averages in the volume pane, and the indicator pane (lines, reference lines, the
// MACD histogram, SAR's bars and dots). Everything is read from the chart at paint time.

#include <memory>

#include "Classes/Model/QuoteModels.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/View.h"

class DataFxtComponent;

class DataFxtDrawView : public ui::View {
public:
    explicit DataFxtDrawView(const cg::Rect& frame);
    std::string className() const override { return "DataFxtDrawView"; }

    void drawTheView() { setNeedsDisplay(); }
    void drawRect(const cg::Rect& rect) override;
    // The three painters of drawRect, in its order.
    void paint(cg::Context& ctx);
    void drawKLine(cg::Context& ctx);
    void drawVol(cg::Context& ctx);
    void drawZb(cg::Context& ctx);
    void drawBARLine(cg::Context& ctx);

    // A price's y (section ≥ 1) or a volume's bar height (section ≤ 0); NaN stays NaN.
    float getYPos(float value, int section) const;
    // Height above the indicator pane's bottom: mode 2 range scale, mode 1 zero-centred.
    float getZBYPos(float value, int mode) const;
    static bool IsDotLine(int market);

    std::weak_ptr<DataFxtComponent> m_pparent;
    std::weak_ptr<EGetData> eGetData;
    bool dataFlag = false;

private:
    float clampZb(float y) const;
    void drawZbLine(cg::Context& ctx, float zb_Unit::*field, int colour, int mode);
    void drawReference(cg::Context& ctx, float value);
    struct Hold;
    std::shared_ptr<DataFxtComponent> parent_;   // held during one paint
};
