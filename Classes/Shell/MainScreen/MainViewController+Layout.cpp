// The main screen's two layouts: landscape (the list column 324 points wide at the right beside
// the quote screen) and portrait (lists out of sight, reached through the list pop-over), the
// header rows per header state, and the rotation rules.

#include <cmath>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Font.h"

namespace {


// Any orientation other than the two portrait ones counts as landscape for the callers.
bool upright(ui::InterfaceOrientation o) {
    return o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown;
}

// One button of a header row and its width.
struct RowButton {
    ui::View* button;
    double width;
};

// Places the buttons left to right from `x`; the next starts 4 points after each, truncated.
// Answers the x after the last one.
double placeRow(double x, double y, double height, std::initializer_list<RowButton> row) {
    for (const auto& b : row) {
        b.button->setFrame(cg::Rect(x, y, b.width, height));
        x = std::trunc(x + b.width + 4);
    }
    return x;
}

}  // namespace

// With the toolbar above it, content of this height ends at screen height - 80 - strip height +
// offset. A strip height of 31 makes that - 111 + offset, exactly the y layoutLandscape gives the
// paoma strip; at 0 the content runs on over the strip's band.
double MainViewController::landscapeHeight() const {
    return m_nscreenheight - 20 - m_currPaomaHeight - m_ntoptoolbarheight - 60 + m_ntopoffset;
}

// The stored screen sizes keep their landscape meaning and are not swapped on rotation, so in
// portrait m_nscreenwidth is the vertical extent and m_nscreenheight the horizontal one.
double MainViewController::portraitHeight() const {
    return m_nscreenwidth - 20 - m_currPaomaHeight - m_ntoptoolbarheight - 60 + m_ntopoffset;
}

// Measured from the quote view's current frame, so both layouts must place hqView before they ask
// for this.
cg::Rect MainViewController::paomaButtonFrame() const {
    return cg::Rect(20, hqView->frame().origin.y + hqView->GetPaomaButtop(), 40, 29);
}

// While one of these full-size pages is open, rotation is refused and layoutPortrait leaves the
// frames alone.
bool MainViewController::layoutBlocked() const {
    return m_detailShowFlag || m_gpDetailShowFlag || hqView->fullTextFlag;
}

bool MainViewController::shouldAutorotate() const {
    if (!layoutBlocked()) return true;
    // The query is const, yet a refusal must still record how the device is held: m_macheineType
    // becomes 1 for upright and 2 for landscape, while m_screenType stays 2 because the landscape
    // arrangement remains on screen.
    auto* me = const_cast<MainViewController*>(this);
    me->m_macheineType = upright(ui::Application::shared().statusBarOrientation()) ? 1 : 2;
    me->m_screenType = 2;
    return false;
}

// Has two jobs, split by system version. From 5 on it only answers whether to turn, and
// willAnimateRotation does the layout; before 5 that method returns at once, so the whole layout
// has to happen here.
bool MainViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
    auto* me = const_cast<MainViewController*>(this);
    if (m_fversion >= 5) {
        if (layoutBlocked()) {
            me->m_macheineType = upright(ui::Application::shared().statusBarOrientation()) ? 1 : 2;
            me->m_screenType = 2;
            me->ShowPreNextBut();
            return false;
        }
        me->SetAlertFirstflag();
        return true;
    }
    // Before system 5 the layout runs here.
    me->actionPopover->dismiss(true);
    // Tab 2 without m_bbkflag shows bkView in place of the quote view, so the two are swapped
    // before any frames are set.
    if (m_funcIndex == 2 && !m_bbkflag) {
        hqView->removeFromSuperview();
        me->view()->addSubview(bkView);
    }
    if (upright(o)) {
        // A false answer means a full-size page blocks portrait; no frame was changed, so the
        // rotation is refused as well.
        if (!me->layoutPortrait(true)) {
            me->ShowPreNextBut();
            return false;
        }
    } else {
        me->layoutLandscape(true);
    }
    me->closingSteps();
    // Adding bkView above puts it on top of the other subviews, so the button has to be raised
    // again.
    me->view()->bringSubviewToFront(paomaButton.get());
    me->SetAlertFirstflag();
    return true;
}

// The counterpart, from system 5 on, of the layout half of shouldAutorotateToInterfaceOrientation.
// A blocked portrait ends early with the old frames, skipping the closing steps and BringViews.
void MainViewController::willAnimateRotation(ui::InterfaceOrientation o, double) {
    if (m_fversion < 5) return;
    actionPopover->dismiss(true);
    if (m_funcIndex == 2 && !m_bbkflag) {
        hqView->removeFromSuperview();
        view()->addSubview(bkView);
    }
    if (upright(o)) {
        if (!layoutPortrait(true)) {
            ShowPreNextBut();
            return;
        }
    } else {
        layoutLandscape(true);
    }
    closingSteps();
    SetAlertFirstflag();
    BringViews();
}

// Sets the mode fields first, then the frames. `rotating` is true when called from a rotation and
// only decides whether the header is laid out a second time below.
void MainViewController::layoutLandscape(bool rotating) {
    const double W = m_nscreenwidth, Hs = m_nscreenheight, T = m_ntoptoolbarheight, O = m_ntopoffset;
    const double HL = landscapeHeight();
    m_macheineType = 2;
    m_screenType = 2;
    tradeView->screenType = 2;
    tradeDetailView->screenType = 2;
    paoma->setFrame(cg::Rect(0, Hs - 111 + O, W, 31));
    paoma->setInterfaceOrientation(0);
    buttonClickView->setFrame(cg::Rect(W - 70, Hs - T, 70, T));
    paoma->setViewFrameV(false);
    updateViewH();
    // The column takes the right 324 points and `side` the rest: on a 1024-point width the column
    // starts at x 700. The list views all share the column frame, so they lie over one another.
    const cg::Rect column(W - kListWidth, T, kListWidth, HL), side(0, T, W - kListWidth, HL);
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{vadView, tradeView, infoView, sortView})
        v->setFrame(column);
    // With the security's detail open the quote view takes the full width and covers the column's
    // place.
    hqView->setFrame(cg::Rect(0, T, m_gpDetailShowFlag ? W : W - kListWidth, HL), 1);
    // Has to come after the quote view's new frame, from which its y is derived.
    paomaButton->setFrame(paomaButtonFrame());
    bkView->setFrame(side, 1);
    wealthView->setFrame(column);
    wealthTextView->setFrame(side, 2);
    serviceView->setFrame(column);
    serviceTextView->setFrame(side);
    hqView->f10->setAlpha(0);
    hqView->f10ShowFlag = false;
    webViews->setFrame(cg::Rect(0, T, W, HL));
    if (m_detailShowFlag) hqDetailView->setFrame(cg::Rect(0, T, W, HL));
    if (m_tradeDetailShowFlag) {
        tradeDetailView->setFrame(cg::Rect(0, T, W, HL));
        // In header state 5 the title is centred by the trade detail page's width. The first
        // updateViewH ran before that page got its new frame, so the header is done again.
        if (rotating) updateViewH();
    }
    barView->setFrame(cg::Rect(0, Hs - 64 + O, W, 44));
    barView->setViewFrameH();
    // The lists are back in their column, so the pop-over that carries them in portrait is no
    // longer needed.
    if (listPopover->isPopoverVisible()) listPopover->dismiss(true);
}

// Answers false, having set only the two mode fields, when a full-size page is open; callers then
// skip the remaining steps. Otherwise it lays everything out with the stored width and height
// exchanged.
bool MainViewController::layoutPortrait(bool rotating) {
    if (layoutBlocked()) {
        m_macheineType = 1;
        m_screenType = 2;
        return false;
    }
    const double W = m_nscreenwidth, Hs = m_nscreenheight, T = m_ntoptoolbarheight, O = m_ntopoffset;
    const double HP = portraitHeight(), P = m_currPaomaHeight;
    m_macheineType = 1;
    m_screenType = 1;
    tradeView->screenType = 1;
    tradeDetailView->screenType = 1;
    buttonClickView->setFrame(cg::Rect(Hs - 70, W - T, 70, T));
    paoma->setFrame(cg::Rect(0, W - 111 + O, Hs, 31));
    paoma->setInterfaceOrientation(1);
    paoma->setViewFrameV(true);
    updateViewV();
    // Based on the short side even in portrait, which makes it landscapeHeight() + 20. The lists
    // keep a landscape-like size while they are parked.
    const double listHeight = Hs - P - T - 60 + O;
    // Parks a list just past the right edge: the portrait screen is Hs wide, so x = Hs is the
    // first point out of sight.
    const cg::Rect away(Hs, T, 300, listHeight), full(0, T, Hs, HP);
    vadView->setFrame(away);
    sortView->setFrame(away);
    // Uses a fixed x instead of the screen width; on a 768-point wide portrait screen 785 is
    // likewise past the edge.
    tradeView->setFrame(cg::Rect(785, T, 300, listHeight));
    infoView->setFrame(away);
    bkView->setFrame(full, 0);
    hqView->setFrame(full, 0);
    paomaButton->setFrame(paomaButtonFrame());
    wealthView->setFrame(away);
    serviceView->setFrame(away);
    wealthTextView->setFrame(full, 1);
    serviceTextView->setFrame(full);
    hqView->f10->setAlpha(1);
    hqView->f10ShowFlag = true;
    // The F10 part is visible only in portrait, so its data is requested here, once the quote view
    // has its new frame.
    hqView->getTheF10Data();
    webViews->setFrame(full);
    if (m_detailShowFlag) hqDetailView->setFrame(full);
    if (m_tradeDetailShowFlag) {
        tradeDetailView->setFrame(full);
        // Repeated for the same reason as in landscape: placeTitle reads the detail page's width,
        // which was still the old one at the first call.
        if (rotating) updateViewV();
    }
    barView->setFrame(cg::Rect(0, W - 64 + O, Hs, 44));
    barView->setViewFrameV();
    if (rotating && m_funcIndex == 2) bkView->GetZhbk2();
    return true;
}

// Must run after a layout: updateViewH turns gpExtendBtn and MineBtn fully opaque, and tab 2 needs
// them hidden again. The right part is refreshed only when no detail page or full text covers it.
void MainViewController::closingSteps() {
    ShowPreNextBut();
    if (m_funcIndex == 2) {
        if (m_currPaomaHeight == 0) paomaButton->setAlpha(0);
        gpExtendBtn->setAlpha(0);
        MineBtn->setAlpha(0);
    }
    dealTheVLabel();
    if (!m_tradeDetailShowFlag && !layoutBlocked()) dealTheRightPart();
}

// The title of header state 5, as wide as its text: centred over the trade detail page while that
// is shown, else at x 710.
void MainViewController::placeTitle(double y, double height) {
    const double w = ui::sizeWithFont(stockLabel->text(), ui::Font::systemFont(21)).width;
    if (m_tradeDetailShowFlag) {
        // Keeps the label's present y and height; the arguments serve only the other branch. With
        // a page 1024 wide and a text 200 wide, x is (1024 - 205 - 200) / 2 = 309.5.
        cg::Rect s = stockLabel->frame();
        s.origin.x = (tradeDetailView->frame().size.width - 205 - w) / 2;
        s.size.width = w;
        stockLabel->setFrame(s);
    } else {
        stockLabel->setFrame(cg::Rect(710, y, w, height));
    }
}

// Lays out the portrait header for states 0, 1, 2 and 5. Other states keep their earlier frames
// and only get the shared steps at the top and bottom. A control that a state does not use gets an
// empty frame, so each branch must cover what an earlier state may have left in place.
void MainViewController::updateViewV() {
    const double O = m_ntopoffset, T = m_ntoptoolbarheight;
    const double SW = ui::Screen::main().bounds().size.width;
    background1->setAlpha(1);
    background->setAlpha(0);
    stockLabel->setAlpha(0);
    background1->setFrame(cg::Rect(0, O - 20, m_nscreenheight, T + 20));
    const double NH = nav->navigationBar().frame().size.height;
    // For a navigation bar 44 high and offset 0 this gives BH 42, BY 1 and LH 44: buttons are 2
    // points lower than the bar and centred in it, labels fill it.
    const double BH = std::trunc(NH - 2), BY = std::trunc((NH - BH) / 2 + O), LH = std::trunc(NH);
    if (m_nState == 0 || m_nState == 1 || m_nState == 2 || m_nState == 5) {
        logo->setFrame(cg::Rect(0, (NH - m_nlogoheight) / 2 + O, m_nlogowidth, m_nlogoheight));
        const bool broker16 = screen::client(m_eGetData.get()).m_nQsbs == 16;
        if (m_nState == 0) {
            // Client 16 has the extra InfoBtn in its ordinary row, so its row starts further left.
            const double start = broker16 ? 255 : 336;
            double next;
            if (m_funcIndex == 2) {
                // From 336 the trade button is at 336, refresh at 422, and `next` is 480, where
                // the stock label goes below. From 255 the label lands at 399.
                next = placeRow(start, BY, BH, {{TradeBtn.get(), 82}, {refreshBtn.get(), 54}});
                for (const auto& b : {InfoBtn, F10Btn, MineBtn}) b->setFrame(cg::Rect());
            } else if (broker16) {
                next = placeRow(start, BY, BH,
                                {{TradeBtn.get(), 82}, {MineBtn.get(), 54}, {InfoBtn.get(), 82}, {F10Btn.get(), 54},
                                 {refreshBtn.get(), 54}});
                MineBtn->setAlpha(1);
            } else {
                next = placeRow(start, BY, BH,
                                {{TradeBtn.get(), 82}, {F10Btn.get(), 54}, {MineBtn.get(), 54}, {refreshBtn.get(), 54}});
                InfoBtn->setFrame(cg::Rect());
                MineBtn->setAlpha(1);
            }
            searchBar->setFrame(cg::Rect(SW - 175, O, 175, LH));
            clickView->setFrame(searchBar->frame());
            extendBtn->setFrame(cg::Rect());
            gpExtendBtn->setFrame(cg::Rect());
            if (m_funcIndex == 2) {
                // The label was made transparent at the top; on tab 2 it is part of the row and
                // has to be shown again.
                stockLabel->setAlpha(1);
                stockLabel->setFrame(cg::Rect(next, O, 90, LH));
            } else {
                stockLabel->setFrame(cg::Rect());
            }
            // clickView1 follows the stock label and clickView the search bar, so each copy must
            // come after the frame it copies.
            clickView1->setFrame(stockLabel->frame());
            for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{PageLabel, hsBtn, webLabel, backBtn, forwardBtn})
                v->setFrame(cg::Rect());
        } else {
            F10Btn->setFrame(cg::Rect());
            InfoBtn->setFrame(cg::Rect());
            MineBtn->setFrame(cg::Rect());
            extendBtn->setFrame(cg::Rect());
            gpExtendBtn->setFrame(cg::Rect());
            if (m_nState == 1) {
                TradeBtn->setFrame(cg::Rect());
                searchBar->setFrame(cg::Rect());
                // The three buttons are set from the right edge with 8 points between them: on a
                // 768-point width forward is at 582, back at 644 and refresh at 706.
                refreshBtn->setFrame(cg::Rect(SW - 62, BY, 54, BH));
                stockLabel->setFrame(cg::Rect());
                PageLabel->setFrame(cg::Rect());
                hsBtn->setFrame(cg::Rect());
                webLabel->setFrame(cg::Rect(SW / 2 - 50, BY, 100, LH));
                forwardBtn->setFrame(cg::Rect(SW - 186, BY, 54, BH));
                backBtn->setFrame(cg::Rect(SW - 124, BY, 54, BH));
            } else if (m_nState == 2) {
                searchBar->setFrame(cg::Rect(SW - 175, O, 175, LH));
                // The trade and refresh buttons hang off the search bar's left edge, so the bar is
                // placed first. For a width of 768 the bar is at 593, trade at 382 and refresh at
                // 469.
                const double sx = searchBar->frame().origin.x;
                TradeBtn->setFrame(cg::Rect(sx - 211, BY, 82, BH));
                refreshBtn->setFrame(cg::Rect(sx - 124, BY, 54, BH));
                stockLabel->setFrame(cg::Rect(SW / 2 - 75, O, 90, LH));
                const cg::Rect s = stockLabel->frame();
                PageLabel->setFrame(cg::Rect(s.origin.x + s.size.width, O, 120, LH));
                webLabel->setFrame(cg::Rect());
                forwardBtn->setFrame(cg::Rect());
                backBtn->setFrame(cg::Rect());
            } else {
                TradeBtn->setFrame(cg::Rect());
                searchBar->setFrame(cg::Rect(SW - 175, O, 175, LH));
                refreshBtn->setFrame(cg::Rect());
                stockLabel->setAlpha(1);
                placeTitle(BY, BH);
                PageLabel->setFrame(cg::Rect());
                hsBtn->setFrame(cg::Rect());
                webLabel->setFrame(cg::Rect());
                forwardBtn->setFrame(cg::Rect());
                backBtn->setFrame(cg::Rect());
            }
            clickView->setFrame(searchBar->frame());
            clickView1->setFrame(stockLabel->frame());
        }
    }
    // Both extend buttons belong to the landscape header, so they are hidden here whatever the
    // state.
    extendBtn->setAlpha(0);
    gpExtendBtn->setAlpha(0);
}

// Lays out the landscape header. The opacity and pictures are first put back to their defaults,
// undoing updateViewV and earlier states; then states 0 and 4 get a button row, and 1, 2 and 5
// their own arrangements. States 3 and 6 keep their frames apart from the shared steps.
void MainViewController::updateViewH() {
    const double O = m_ntopoffset, T = m_ntoptoolbarheight;
    const cg::Rect bounds = ui::Screen::main().bounds();
    // Before system 8 the screen bounds stay in portrait terms even when the device is turned, so
    // the long side is the height; from 8 on they turn with the interface and it is the width. The
    // hub's version number is preferred when there is a hub.
    const double LW = (m_eGetData ? m_eGetData->fiosversion : m_fversion) >= 8 ? bounds.size.width : bounds.size.height;
    textView->view()->setFrame(bounds);
    background1->setAlpha(0);
    background->setAlpha(1);
    extendBtn->setAlpha(1);
    stockLabel->setAlpha(0);
    gpExtendBtn->setAlpha(1);
    MineBtn->setAlpha(1);
    background->setFrame(cg::Rect(0, O - 20, m_nscreenwidth, T + 20));
    webLabel->setFrame(cg::Rect());
    gpExtendBtn->setBackgroundImage(QorNSExtendedData::QorimageNamed("x.png"), ui::StateNormal);
    extendBtn->setBackgroundImage(QorNSExtendedData::QorimageNamed("x.png"), ui::StateNormal);
    const double NH = nav->navigationBar().frame().size.height;
    const double BH = std::trunc(NH - 2), BY = std::trunc((NH - BH) / 2 + O), LH = std::trunc(NH);
    // Higher states stop after the defaults; even clickView1 is left where it was.
    if (m_nState > 6) return;
    const bool broker16 = screen::client(m_eGetData.get()).m_nQsbs == 16;
    // Gives a button its second picture pair; the plain picture set at the top returns on the next
    // pass.
    auto x2 = [](const std::shared_ptr<ui::Button>& b) {
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("x2.png"), ui::StateNormal);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed("x2_press.png"), ui::StateHighlighted);
    };
    if (m_nState == 0 || m_nState == 1 || m_nState == 2 || m_nState == 4 || m_nState == 5)
        logo->setFrame(cg::Rect(0, (NH - m_nlogoheight) / 2 + O, m_nlogowidth, m_nlogoheight));
    if (m_nState == 0 || m_nState == 4) {
        // Broker 16 starts further left to make room for InfoBtn. In the ordinary row from 391 the
        // buttons land at 391, 477, 535, 593 and 651.
        const double start = broker16 ? 325 : 391;
        if (m_nState == 0 && m_funcIndex == 2) {
            placeRow(start, BY, BH,
                     {{TradeBtn.get(), 82}, {F10Btn.get(), 54}, {refreshBtn.get(), 54}, {gpExtendBtn.get(), 40}});
            MineBtn->setFrame(cg::Rect());
            InfoBtn->setFrame(cg::Rect());
        } else if (m_nState == 0 && broker16) {
            placeRow(start, BY, BH,
                     {{TradeBtn.get(), 82}, {F10Btn.get(), 54}, {MineBtn.get(), 54}, {InfoBtn.get(), 82},
                      {refreshBtn.get(), 54}, {gpExtendBtn.get(), 40}});
        } else if (m_nState == 0) {
            placeRow(start, BY, BH,
                     {{TradeBtn.get(), 82}, {F10Btn.get(), 54}, {MineBtn.get(), 54}, {refreshBtn.get(), 54},
                      {gpExtendBtn.get(), 40}});
            InfoBtn->setFrame(cg::Rect());
        } else if (broker16) {
            placeRow(start, BY, BH,
                     {{TradeBtn.get(), 82}, {F10Btn.get(), 54}, {MineBtn.get(), 54}, {InfoBtn.get(), 82},
                      {refreshBtn.get(), 54}});
        } else {
            placeRow(start, BY, BH,
                     {{TradeBtn.get(), 82}, {F10Btn.get(), 54}, {MineBtn.get(), 54}, {refreshBtn.get(), 54}});
            InfoBtn->setFrame(cg::Rect());
        }
        searchBar->setFrame(cg::Rect(LW - 211, O, 175, LH));
        clickView->setFrame(searchBar->frame());
        if (m_nState == 0) {
            extendBtn->setFrame(cg::Rect(LW - 41, BY, 40, BH));
            // The x after the row's last button, worked out from gpExtendBtn: at 651 with width 40
            // and a 4-point gap the label starts at 695. The row must therefore be placed first.
            stockLabel->setFrame(cg::Rect(gpExtendBtn->frame().origin.x + 40 + 4, O, 90, LH));
            hsBtn->setFrame(cg::Rect(708, BY, 82, BH));
        } else {
            // State 4 exchanges the two extend buttons: gpExtendBtn leaves the row and takes the
            // corner that extendBtn has in state 0.
            extendBtn->setFrame(cg::Rect());
            gpExtendBtn->setFrame(cg::Rect(LW - 41, BY, 40, BH));
            x2(gpExtendBtn);
            stockLabel->setFrame(cg::Rect());
            hsBtn->setFrame(cg::Rect());
        }
        PageLabel->setFrame(cg::Rect());
        backBtn->setFrame(cg::Rect());
        forwardBtn->setFrame(cg::Rect());
    } else if (m_nState == 1 || m_nState == 2 || m_nState == 5) {
        // State 1 shows web controls instead of a security title, so the label stays transparent
        // there.
        if (m_nState != 1) stockLabel->setAlpha(1);
        MineBtn->setFrame(cg::Rect());
        InfoBtn->setFrame(cg::Rect());
        F10Btn->setFrame(cg::Rect());
        // Cleared for all three states first; state 2 gives the trade button a frame again further
        // down.
        TradeBtn->setFrame(cg::Rect());
        gpExtendBtn->setFrame(cg::Rect());
        hsBtn->setFrame(cg::Rect());
        if (m_nState == 1) {
            searchBar->setFrame(cg::Rect());
            extendBtn->setFrame(cg::Rect());
            stockLabel->setFrame(cg::Rect());
            PageLabel->setFrame(cg::Rect());
            webLabel->setFrame(cg::Rect(LW / 2 - 25, O, 100, LH));
            forwardBtn->setFrame(cg::Rect(LW - 186, BY, 54, BH));
            backBtn->setFrame(cg::Rect(LW - 124, BY, 54, BH));
            refreshBtn->setFrame(cg::Rect(LW - 62, BY, 54, BH));
        } else {
            searchBar->setFrame(cg::Rect(LW - 211, O, 175, LH));
            extendBtn->setFrame(cg::Rect(LW - 41, BY, 40, BH));
            x2(extendBtn);
            if (m_nState == 2) {
                // Each control is placed from the one before it, so the order matters. For a width
                // of 1024 the label is at 437, PageLabel at 437 + 90 + 5 = 532 and the trade
                // button at 532 + 140 + 60 = 732.
                stockLabel->setFrame(cg::Rect(LW / 2 - 75, O, 90, LH));
                const cg::Rect s = stockLabel->frame();
                PageLabel->setFrame(cg::Rect(s.origin.x + s.size.width + 5, O, 140, LH));
                const cg::Rect p = PageLabel->frame();
                TradeBtn->setFrame(cg::Rect(p.origin.x + p.size.width + 60, BY, 82, BH));
            } else {
                PageLabel->setFrame(cg::Rect());
                placeTitle(BY, BH);
            }
            webLabel->setFrame(cg::Rect());
            forwardBtn->setFrame(cg::Rect());
            backBtn->setFrame(cg::Rect());
            refreshBtn->setFrame(cg::Rect());
        }
        clickView->setFrame(searchBar->frame());
    }
    // Runs after every branch because each of them may have moved or emptied the stock label's
    // frame.
    clickView1->setFrame(stockLabel->frame());
}
