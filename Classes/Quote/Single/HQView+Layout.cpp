/*
 * Builds the panels of the single-stock screen once and afterwards only moves, shows and hides
 * them. Construction ends in setFrame, which works out the main layout from the view's size, the
 * screen type and the show flags, so a flag has to be right before a layout runs. The charts, the
 * full tick list and the full text stay in the view tree and are parked outside the visible area,
 * while the half panels and the finance table are added and removed. The two switches report to
 * showSwitchInfo, which changes the flags that the data requests read and then asks for the data
 * the new panel needs.
 */
#include <algorithm>

#include "Classes/Quote/Single/HQView.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Event.h"

const std::vector<std::string> HQView::kLevelTitles = {"卖五", "卖四", "卖三", "卖二", "卖一",
                                                       "买一", "买二", "买三", "买四", "买五"};
const std::vector<std::string> HQView::kIndexTitles = {"A股成交", "B股成交", "国债成交", "基金成交",
                                                       "权证成交", "最新指数", "今日开盘", "昨日收盘",
                                                       "指数涨跌", "指数涨幅", "指数振幅", "总成交量",
                                                       "总成交额", "最高指数", "最低指数", "涨家数"};

namespace {
// Only the layer is animated. The caller sets the frame itself, so the view's final place does not
// depend on the animation.
void transition(ui::View& view, const char* type, const char* subtype, double seconds) {
    view.layer().addAnimation({"animation", type, subtype, seconds});
}

// What differs between the two screen types. The charts are as high as the view (landscape,
// type 1 and above) or the screen's shorter side (portrait, type 0, with the F10 panel under the
// band) less `chartLess`; the finance table is as high as the charts less `financeLess`; a half
// panel (news text, info mine) stands at `halfTop` with the view's height less `halfLess` when
// shown, and at 368 to the right with the height less `halfHiddenLess` when hidden.
struct TypeFrames {
    // tickSwitchRight is the distance from the view's right edge to the left edge of the second
    // switch. The switch is 130 wide, so 180 leaves 50 free on its right and 195 leaves 65.
    double chartLess, financeLess, tickSwitchRight;
    double halfTop, halfLess, halfHiddenLess;
};
// With a shorter screen side of 768, portrait gives charts 768 - 152 = 616 high and a finance
// table of 616 - 57 = 559. A landscape view 700 high gives 659 and 606.
constexpr TypeFrames kPortrait{152, 57, 180, 364, 365, 369};
constexpr TypeFrames kLandscape{41, 53, 195, 368, 368, 368};
}  // namespace

// Construction takes two steps because build calls self(), which needs a shared_ptr that already
// owns the view; the constructor could not do that.
std::shared_ptr<HQView> HQView::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<HQView>(frame);
    v->build(std::move(hub));
    return v;
}

void HQView::build(std::weak_ptr<EGetData> hubRef) {
    eGetData = std::move(hubRef);
    auto me = self();
    const cg::Rect screen = ui::Screen::main().bounds();
    // The shorter side is taken so that the portrait chart height comes out the same whichever way
    // round the screen bounds are reported.
    nscreenheight = static_cast<float>(std::min(screen.size.width, screen.size.height));
    const double W = frame().size.width, H = frame().size.height;
    // The same 152 as in kPortrait. Most frames given below are provisional, since the setFrame
    // call at the end of build replaces them.
    const double C0 = nscreenheight - 152;

    zst = DataZstComponent::make(cg::Rect(0, 0, W - 200, C0), eGetData, 25, 15, 13);
    zst->hyTitleArray.assign(DataZstComponent::kIndustries.begin(), DataZstComponent::kIndustries.end());
    zst->mineDelegate = me;
    fxt = DataFxtComponent::make(cg::Rect(0, 0, W - 200, C0), eGetData, 20, 17, 30, ui::Font::systemFontSize(),
                                 ui::Font::systemFontSize(), true);
    fxt->myDelegate = me;
    hq = DataHqComponent::make(cg::Rect(W - 200, 0, 200, 366), eGetData);
    hq->setTitleArray(kLevelTitles);
    hq->setZsTitleArray(kIndexTitles);
    tick = DataTickComponent::make(cg::Rect(W - 200, 366, 200, C0 - 366), eGetData);
    tick->myDelegate = me;
    tickdetail = DataFulltickComponent::make(cg::Rect(5, 5, W - 205, C0 - 5), eGetData);
    tickdetail->myDelegate = me;
    // This frame outlasts build, because the closing setFrame uses type 1 and the F10 panel is
    // placed again only for type 0.
    f10 = DataF10Component::make(cg::Rect(0, C0 + 40, W, H - C0 - 40), 133, 0, eGetData);

    const ui::Color back = screen::color(eGetData, &tagEMBCLRCFG::ZX_BackColor);
    const ui::Color text = screen::color(eGetData, &tagEMBCLRCFG::ZX_TxtColor);
    fullTextBackView = ui::make<UIFullBackView>(cg::Rect(0, 2 * H, W, H), eGetData);
    fullTextBackView->setBackgroundColor(back);
    fullTitleView = ui::make<ui::TextView>();
    fullTitleView->textAlignment = ui::TextAlignment::Center;
    fullTitleView->setFont(ui::Font::systemFont(15));
    fullTitleView->editable = false;
    fullTitleView->scrollEnabled = false;
    fullTextView_ = ui::make<ui::TextView>();
    fullTextView_->setFont(ui::Font::systemFont(15));
    fullTextView_->editable = false;
    for (const auto& t : {fullTitleView, fullTextView_}) {
        t->setBackgroundColor(back);
        t->textColor = text;
    }
    cancelFullButton = ui::Button::withType(ui::Button::Type::Custom);
    cancelFullButton->setBackgroundImage(QorNSExtendedData::QorimageNamed("close.png"));
    cancelFullButton->setBackgroundImage(QorNSExtendedData::QorimageNamed("close_press.png"), ui::StateHighlighted);
    cancelFullButton->addTarget(ns::Action::method(me, "hideFullTextView", &HQView::hideFullTextView),
                                ui::TouchUpInside);
    fullTextBackView->addSubview(fullTitleView);
    fullTextBackView->addSubview(fullTextView_);
    fullTextBackView->addSubview(cancelFullButton);
    // Added before the other panels, so it lies beneath them until fullTextView brings it to the
    // front.
    addSubview(fullTextBackView);

    textView = DataTextComponent::make(cg::Rect(0, 276, W, 275), eGetData);
    mineView = DataMineComponent::make(cg::Rect(0, 276, W, 270), eGetData);
    textView->theDelegate = me;
    mineView->myDelegate = me;
    mineView->theDelegate = me;
    // The finance table, like the two half panels above, is not added to the view here.
    // showSwitchInfo adds it on demand; its size comes from setFrame.
    financeView = DataFinanceComponent::make(cg::Rect(), eGetData);

    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::HQ_BACKCOLOR));
    background = ui::make<ui::View>();
    background->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::HQ_BACKCOLOR));
    separateground_down = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed("hqSeperate_down.png"));
    // The order of this list is the stacking order: the background lies lowest and the full tick
    // list on top.
    for (const ui::ViewRef& part : {ui::ViewRef(background), ui::ViewRef(separateground_down), ui::ViewRef(fxt),
                                    ui::ViewRef(zst), ui::ViewRef(hq), ui::ViewRef(tick), ui::ViewRef(f10),
                                    ui::ViewRef(tickdetail)})
        addSubview(part);

    const ui::Font labelFont = ui::Font::systemFont(16);
    const ui::Color labelColor = screen::color(eGetData, &tagEMBCLRCFG::HQ_GRAPHCOLOR);
    // The text for "off" stands on the left and the one for "on" on the right. The delegate is set
    // after setOn, so giving the switch its first state does not reach showSwitchInfo and start a
    // request. The tag is what tells the two switches apart there.
    const auto makeSwitch = [&](const char* on, const char* off, int tag) {
        auto s = UICustomSwitchEx::make(cg::Rect(0, 0, 130, 36), on, off);
        s->setTag(tag);
        s->setLeftLabelText(off, labelFont, labelColor);
        s->setRightLabelText(on, labelFont, labelColor);
        s->setOn(false, false);
        s->myDelegate = me;
        s->m_ready = true;
        addSubview(s);
        return s;
    };
    segmentedControl = makeSwitch("K线", "分时", 1);
    tickSegmentedControl = makeSwitch("财务", "盘口", 2);
    const auto makeButton = [&](const char* normal, const char* pressed, void (HQView::*action)(), const char* name) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(normal));
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(pressed), ui::StateHighlighted);
        b->setTitleColor(ui::Color::white());
        b->addTarget(ns::Action::method(me, name, action), ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    preButton = makeButton("pre.png", "pre_press.png", &HQView::preBtnClick, "preBtnClick:");
    nextButton = makeButton("next.png", "next_press.png", &HQView::nextBtnClick, "nextBtnClick:");
    setFrame(frame(), 1);
}

// Title above, text in the remaining height. Shown in a view 700 high, the title takes 55 and the
// text 645; the close button covers the title's right end, 5 short of the edge. Hidden, the whole
// block starts two view heights down.
void HQView::layoutFullText(double W, double H, bool shown) {
    fullTextBackView->setFrame(shown ? cg::Rect(0, 0, W, H) : cg::Rect(0, 2 * H, W, H));
    const double lw = fullTextBackView->frame().size.width, lh = fullTextBackView->frame().size.height;
    const double top = shown ? 55 : 50;
    fullTitleView->setFrame(cg::Rect(0, 0, lw - 1, top));
    fullTextView_->setFrame(cg::Rect(0, top, lw - 1, lh - top));
    cancelFullButton->setFrame(cg::Rect(lw - 35, 0, 30, 30));
}

// Derives the whole layout anew from the frame, the type and the current flags, so it can be
// repeated after a flag has changed; resetTheView relies on this.
void HQView::setFrame(const cg::Rect& frame, int32_t type) {
    viewRect = frame;
    screenType = type;
    ui::View::setFrame(frame);
    const double W = frame.size.width, H = frame.size.height;
    const bool full = type >= 1;
    const TypeFrames& t = full ? kLandscape : kPortrait;
    const double C = (full ? H : nscreenheight) - t.chartLess;
    // Far enough left for the widest panel. With W = 1024 a hidden chart starts at -1224 and,
    // being 824 wide, ends at -400; the tick list, 1024 wide, ends at -200.
    const double hidden = -W - 200;
    zst->setFrame(cg::Rect(showFlag == 1 ? 0 : hidden, 0, W - 200, C));
    fxt->setFrame(cg::Rect(showFlag == 2 ? 0 : hidden, 0, W - 200, C));
    tickdetail->setFrame(cg::Rect(fullTickFlag ? 0 : hidden, 0, W, C + 40));
    hq->setFrame(cg::Rect(W - 200, 0, 200, 366));
    // Starts right under the quote panel and ends 17 above the bottom of the charts: with C = 659
    // it is 276 high and reaches 642.
    tick->setFrame(cg::Rect(W - 200, 366, 200, C - 383));
    financeView->setFrame(cg::Rect(W - 200, 40, 200, C - t.financeLess));
    // In landscape the F10 panel is left at its last frame.
    if (!full) f10->setFrame(cg::Rect(0, C + 40, W, H - C - 40));
    const auto halfPanel = [&](const ui::ViewRef& panel, bool shown) {
        panel->setFrame(shown ? cg::Rect(0, t.halfTop, W, H - t.halfLess) : cg::Rect(W, 368, W, H - t.halfHiddenLess));
    };
    halfPanel(textView, textShowFlag);
    halfPanel(mineView, mineInfoFlag);
    separateground_down->setFrame(cg::Rect(0, C, W + 4, H - C + 2));
    // Asked only in landscape; portrait goes on with the value last read. The answer decides
    // whether the first switch starts at 20 or at 68.
    if (full)
        if (auto main = adjacentDelegate.lock()) paomaShowFLag = main->GetPaomaShowflag();
    segmentedControl->setFrame(cg::Rect(paomaShowFLag ? 20 : 68, C + 2, 130, 36));
    tickSegmentedControl->setFrame(cg::Rect(W - t.tickSwitchRight, C + 2, 130, 36));
    const double band = H - C + 2;
    preButton->setFrame(cg::Rect(W - 300, C + 2, 40, band - 4));
    nextButton->setFrame(cg::Rect(W - 250, C + 2, 40, band - 4));
    background->setFrame(cg::Rect(0, 0, W, C + 40));
    layoutFullText(W, H, fullTextFlag);
    // Has to follow the chart frames set above, as it shortens both charts to make room for the
    // open half panel.
    if (textShowFlag || mineInfoFlag) dealTheHalfView();
    bringSubviewToFront(tickdetail.get());
}

// Follows the chart's current height, so it drops to 371 while a half panel holds the charts at
// 366.
double HQView::GetPaomaButtop() const { return zst->frame().size.height + 5; }

// Changes only the charts' height, to 366, so that they end about where a half panel begins. Which
// chart is on screen still depends on showFlag.
void HQView::dealTheHalfView() {
    const double W = viewRect.size.width;
    zst->setFrame(cg::Rect(showFlag == 1 ? 0 : -W - 200, zst->frame().origin.y, W - 200, 366));
    fxt->setFrame(cg::Rect(showFlag == 2 ? 0 : -W - 200, fxt->frame().origin.y, W - 200, 366));
}

// Gives the charts their full height back, unless a half panel flag is still set, and then lets
// the host place its button by the new height. Types above 1 are folded into 1.
void HQView::resetTheView() {
    setFrame(viewRect, screenType > 0 ? 1 : 0);
    if (auto main = adjacentDelegate.lock()) main->dealpaomabutton();
}

// ---- switches ------------------------------------------------------------------------------------

void HQView::showSwitchInfo(int32_t state, int32_t tag) {
    // The first switch swaps the charts. switchFlag ignores further presses until dealTheHQData
    // has taken an answer for the security shown.
    if (tag == 1) {
        if (switchFlag) return;
        switchFlag = true;
        auto& shown = showFlag == 2 ? static_cast<ui::View&>(*fxt) : static_cast<ui::View&>(*zst);
        auto& other = showFlag == 2 ? static_cast<ui::View&>(*zst) : static_cast<ui::View&>(*fxt);
        inViewRect = shown.frame();
        // The chart leaving is parked directly left of the view by its own width: one that is 824
        // wide goes to x = -824. The other chart takes over its exact frame, so a height shortened
        // by a half panel is kept.
        outViewRect = cg::Rect(-inViewRect.size.width, inViewRect.origin.y, inViewRect.size.width, inViewRect.size.height);
        shown.setFrame(outViewRect);
        other.setFrame(inViewRect);
        transition(*this, "moveIn", "fromLeft", 0.5);
        // Must change before showDetail, which chooses between minute data and K-line bars by this
        // flag. Without a security no answer will come, so switchFlag is released at once.
        showFlag = state == 1 ? 2 : 1;
        if (gpcode) showDetail(*gpcode, setcode, true);
        else switchFlag = false;
        return;
    }
    if (tag != 2) return;
    transition(*this, "moveIn", state == 1 ? "fromRight" : "fromTop", 0.3);
    if (state == 1) {
        // The finance table is laid over the quote and tick panels, which stay where they are and
        // reappear when it is removed.
        addSubview(financeView);
        financeShowFlag = true;
        tickShowFlag = false;
    } else {
        financeView->removeFromSuperview();
        tickShowFlag = true;
        financeShowFlag = false;
    }
    // Reads the two flags just set, so it asks for the ticks or the finance data, not for both.
    if (gpcode) getTheTickAndCWData(*gpcode, setcode);
}

// Moves the switch only. The charts change when the switch reports back to showSwitchInfo.
void HQView::turnToZst() { segmentedControl->setOn(false, true); }
void HQView::turnToFxt() { segmentedControl->setOn(true, true); }

// ---- half panels, full text, full tick list -------------------------------------------------------

void HQView::slideHalfPanel(const ui::ViewRef& panel, bool& shownFlag, bool show) {
    // Moves one half panel in from the right or out again. shownFlag is the caller's own flag for
    // that panel, textShowFlag or mineInfoFlag.
    const double W = frame().size.width, H = frame().size.height;
    panel->setFrame(cg::Rect(show ? 0 : W, 368, W, H - 368));
    transition(*panel, "push", show ? "fromRight" : "fromLeft", 0.3);
    if (show) {
        addSubview(panel);
        bringSubviewToFront(panel.get());
    } else {
        panel->removeFromSuperview();
    }
    // Set before the layout calls below, because setFrame reads the flag to decide where the panel
    // stands and whether the charts stay short.
    shownFlag = show;
    if (show)
        dealTheHalfView();
    else
        resetTheView();
}

// Both half panels use the same area, so the other one is closed first; the charts return to full
// height for a moment and are then shortened again.
void HQView::showTextView() {
    if (mineInfoFlag) hideMineView();
    slideHalfPanel(textView, textShowFlag, true);
}

void HQView::hideTextView() { slideHalfPanel(textView, textShowFlag, false); }

void HQView::showMineView() {
    if (textShowFlag) hideTextView();
    slideHalfPanel(mineView, mineInfoFlag, true);
}

void HQView::hideMineView() { slideHalfPanel(mineView, mineInfoFlag, false); }

// Does nothing when the panel is already open, whereas OnShowMineview slides it in and asks for
// its data again.
void HQView::showMineInfo() {
    if (mineInfoFlag) return;
    showMineView();
    mineView->getMineData();
}

void HQView::OnShowMineview() {
    showMineView();
    mineView->getMineData();
}

// The half panel has to go first: closing it runs setFrame, which would park the full text again
// while fullTextFlag is still unset. The argument only decides between the prompt and a text; the
// text displayed is the hub's current one.
void HQView::fullTextView(const std::optional<std::string>& text) {
    if (textShowFlag) hideTextView();
    transition(*fullTextBackView, "cube", "", 0.5);
    const double W = frame().size.width, H = frame().size.height;
    layoutFullText(W, H, true);
    bringSubviewToFront(fullTextBackView.get());
    fullTextBackView->bringSubviewToFront(fullTextView_.get());
    if (auto main = adjacentDelegate.lock()) main->dealFullTextNav(5);
    fullTextFlag = true;
    auto h = hub();
    if (!text || text->empty()) {
        fullTitleView->setText(kChooseTopic);
        fullTextView_->setText("");
    } else {
        fullTitleView->setText((h ? h->currTitleString.value_or("") : "") + "\r" +
                               (h ? h->currTimeString.value_or("") : ""));
        fullTextView_->setText(h ? h->currentString.value_or("") : "");
    }
}

void HQView::hideFullTextView() {
    transition(*fullTextBackView, "push", "fromBottom", 0.3);
    layoutFullText(frame().size.width, frame().size.height, false);
    if (auto main = adjacentDelegate.lock()) main->dealFullTextNav(0);
    fullTextFlag = false;
}

// Needs a quote; until the first one arrives the tick list keeps its own values.
void HQView::SetTickDetailInfo() {
    if (!currInfo) return;
    tickdetail->zsFlag = currInfo->zsflag;
    tickdetail->closep = currInfo->closeP;
    tickdetail->dataPre = currInfo->dataPre;
    tickdetail->mySetcode = static_cast<int16_t>(currInfo->setcode);
}

// The list takes the whole view here, more than the C + 40 that setFrame gives it. With
// fullTickFlag set, later layouts keep it visible and each refresh request also refreshes its
// page.
void HQView::showFullTick() {
    tickdetail->vadDelegate = vadDelegate;
    tickdetail->setFrame(cg::Rect(0, 0, viewRect.size.width, viewRect.size.height));
    tickdetail->m_bfirstflag = true;
    fullTickFlag = true;
    bringSubviewToFront(tickdetail.get());
    tickdetail->endpage();
}

// The list is moved away to the left before the screen's own data is loaded afresh.
void HQView::dismissFullTick() {
    const double W = viewRect.size.width, H = viewRect.size.height;
    tickdetail->setFrame(cg::Rect(-W, 0, W, H));
    transition(*tickdetail, "moveIn", "fromRight", 0.3);
    fullTickFlag = false;
    reloadTheHqData();
}

// The setter runs only on a real change, but an open list goes to its end page either way.
void HQView::SetFullScreenFlag(bool on) {
    if (tickdetail->bfullscreen != on) tickdetail->setBfullscreen(on);
    if (fullTickFlag) tickdetail->endpage();
}

// ---- buttons, spinners, swipe --------------------------------------------------------------------

void HQView::preBtnClick() {
    if (auto main = adjacentDelegate.lock()) main->showPre(true, gpcode.value_or(""), setcode);
}

void HQView::nextBtnClick() {
    if (auto main = adjacentDelegate.lock()) main->showNext(true, gpcode.value_or(""), setcode);
}

void HQView::showprenextbut(bool shown) {
    preButton->setAlpha(shown ? 1 : 0);
    nextButton->setAlpha(shown ? 1 : 0);
}

void HQView::addVADClick() {
    if (auto vad = vadDelegate.lock()) vad->addStock(gpcode.value_or(""), setcode);
}

// The finance table's spinner is not among these; the code that asks for finance data and takes
// the answer runs it.
void HQView::showProgressInd() {
    for (const auto& p : {zst->progressInd, fxt->progressInd, hq->progressInd, tick->progressInd}) p->startAnimating();
    tickdetail->startanimate();
}

void HQView::stopProgressInd() {
    for (const auto& p : {zst->progressInd, fxt->progressInd, hq->progressInd, tick->progressInd}) p->stopAnimating();
    tickdetail->stopanimate();
}

void HQView::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    if (auto h = hub(); h && h->clientinfos) h->clientinfos->jyhasoper();
    moveFlag = false;
    if (!touches.empty()) {
        // A swipe starts in the strip 40 high right below the charts. With charts 659 high, a
        // touch at y = 680 sets the start and one at 600 does not.
        const cg::Point p = touches.front()->locationInView(this);
        const double bottom = zst->frame().origin.y + zst->frame().size.height;
        if (p.y > bottom && p.y < bottom + 40) m_nStartPosX = static_cast<float>(p.x);
    }
    ui::View::touchesBegan(touches, event);
}

void HQView::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
    moveFlag = true;
    // A negative start means that no swipe is being followed. From x = 300, moving to 351 turns to
    // the K-line and moving to 249 turns to the minute chart; exactly 50 is not enough. The start
    // is cleared at that moment, so one drag switches at most once.
    if (!touches.empty() && m_nStartPosX >= 0) {
        const double dx = touches.front()->locationInView(this).x - m_nStartPosX;
        if (dx > 50) {
            m_nStartPosX = -1;
            if (showFlag == 1 && !switchFlag) turnToFxt();
        } else if (dx < -50) {
            m_nStartPosX = -1;
            if (showFlag == 2 && !switchFlag) turnToZst();
        }
    }
    ui::View::touchesMoved(touches, event);
}
