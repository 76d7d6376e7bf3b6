#pragma once
// The views the grids of the system share:
//   customgrid      the pane under a grid's cells: painted in the colour set's grid background,
//                   it turns a vertical one-finger drag of 25 points or more into a page request
//                   (pageOffset 1 up, 2 down) that the owning grid reads and clears;
//   customlabel     one cell: a text label with a title-row flag, a first-column flag and three
//                   highlight states;
//   backgroundview  a black cover with a grey busy indicator in its middle.
// The grids create, fill, colour and place the cells themselves; the pane draws no cell lines
// (the grids place their cells edge to edge and colour them). Colours come from the session state
// through the hub and read as transparent before it exists.

#include <cstdint>
#include <memory>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

class customgrid : public ui::View {
public:
    static constexpr double kPageDrag = 25;
    enum Page : int32_t { None = 0, Up = 1, Down = 2 };

    // initWithFrame:getdata:
    customgrid(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "customgrid"; }

    void drawRect(const cg::Rect& rect) override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void touchesMoved(const ui::Touches& touches, const ui::Event& event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    std::weak_ptr<EGetData> eGetData;
    bool m_bdragflag = false;
    double m_nlasty = 0;
    int32_t pageOffset = None;
};

class customlabel : public ui::View {
public:
    // Highlight states of showbackgroundview.
    enum State : int { Normal = 0, Selected = 1, Marked = 2 };
    static constexpr ui::Color kMarkedColor{38 / 255.0, 79 / 255.0, 216 / 255.0, 1};

    // initWithFrame:titleflag:theData:
    customlabel(const cg::Rect& frame, bool titleflag, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "customlabel"; }

    // The label follows: (0, 0, new width, new height).
    void setFrame(const cg::Rect& frame) override;
    // 0 clear, 1 the colour set's selection colour and highlighted (not with bhidebackflag), 2 the
    // marked blue; other states change nothing. Title cells ignore every state.
    void showbackgroundview(int state);

    std::shared_ptr<ui::Label> textLabel;
    bool bfirstcol = false;
    bool btitleflag = false;
    bool bhidebackflag = false;
    std::weak_ptr<EGetData> eGetData;
};

class backgroundview : public ui::View {
public:
    static constexpr int kIndicatorTag = 1;

    explicit backgroundview(const cg::Rect& frame);
    std::string className() const override { return "backgroundview"; }

    // Places the indicator (the subview tagged 1, or the own one, then added) at the middle less
    // 20 points, brings it to the front and starts it.
    void startanimate();
    void stopanimate();

    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
};
