/*
 * Builds the pane, cell and cover views from which the grids are assembled. The pane measures a
 * drag across its three touch handlers: the first arms a flag and notes the starting y, the moves
 * compare against it, and the last disarms the flag but leaves the page request for the owning
 * grid. A cell shows its state wholly through its inner label, which showbackgroundview recolours.
 */
#include "Classes/Tools/GridViews.h"

#include "Classes/Tools/GridDrawing.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Graphics.h"

// ---- customgrid ----

customgrid::customgrid(const cg::Rect& frame, std::weak_ptr<EGetData> hub) : ui::View(frame), eGetData(std::move(hub)) {
    // The colour is read once, here; a pane that already exists keeps it until someone sets its
    // background again.
    setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::GridBackColor));
}

void customgrid::drawRect(const cg::Rect& rect) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    // Both stops have the same colour, so this is a flat fill of the part being redrawn.
    grid_drawing::drawLinearGradient(*ctx, backgroundColor(), backgroundColor(), rect);
}

void customgrid::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    if (auto touch = ui::anyObject(touches)) {
        if (touch->tapCount() == 1) {
            m_bdragflag = true;
            m_nlasty = touch->locationInView(this).y;
            pageOffset = None;
        } else if (touch->tapCount() == 2) {
            // A double tap must not turn the page: with the flag down touchesMoved ignores the
            // rest of the touch, and a request not yet read is dropped.
            m_bdragflag = false;
            pageOffset = None;
        }
    }
    ui::View::touchesBegan(touches, event);
}

void customgrid::touchesMoved(const ui::Touches& touches, const ui::Event& event) {
    auto touch = ui::anyObject(touches);
    if (m_bdragflag && touch) {
        const double moved = touch->locationInView(this).y - m_nlasty;
        // The distance is taken from the start of the touch, not from the last move. Starting at y
        // 100, reaching 125 requests Down and 75 requests Up; coming back to 110 leaves the last
        // request standing, since neither branch resets it.
        if (moved >= kPageDrag)
            pageOffset = Down;
        else if (moved <= -kPageDrag)
            pageOffset = Up;
    }
    ui::View::touchesMoved(touches, event);
}

void customgrid::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    m_bdragflag = false;
    ui::View::touchesEnded(touches, event);
}

// ---- customlabel ----

customlabel::customlabel(const cg::Rect& frame, bool titleflag, std::weak_ptr<EGetData> hub)
    : ui::View(frame), btitleflag(titleflag), eGetData(std::move(hub)) {
    textLabel = ui::make<ui::Label>(cg::Rect(0, 0, frame.size.width, frame.size.height));
    textLabel->setBackgroundColor(ui::Color::clear());
    textLabel->setAlpha(1.0);
    addSubview(textLabel);
}

void customlabel::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // The label lives in the cell's own coordinates, so its origin stays at zero wherever the cell
    // is placed.
    if (textLabel) textLabel->setFrame(cg::Rect(0, 0, frame.size.width, frame.size.height));
}

void customlabel::showbackgroundview(int state) {
    if (btitleflag) return;
    switch (state) {
        case Normal:
            textLabel->setBackgroundColor(ui::Color::clear());
            textLabel->setHighlighted(false);
            break;
        case Selected:
            // Leaves early without touching the label, so the cell keeps the look it had before.
            if (bhidebackflag) return;
            textLabel->setBackgroundColor(screen::color(eGetData, &tagEMBCLRCFG::GridSelectBackColor));
            textLabel->setHighlighted(true);
            break;
        case Marked:
            textLabel->setBackgroundColor(kMarkedColor);
            textLabel->setHighlighted(false);
            break;
        default:
            break;
    }
}

// ---- backgroundview ----

backgroundview::backgroundview(const cg::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::black());
    progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    progressInd->setFrame(cg::Rect(0, 0, 20, 20));
    progressInd->sizeToFit();
    progressInd->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin |
                                     ui::FlexibleBottomMargin);
    progressInd->setTag(kIndicatorTag);
}

void backgroundview::startanimate() {
    // Worked out from the bounds on each call, so a resized cover is handled; 320 by 480 gives the
    // origin (140, 220).
    const cg::Rect place(bounds().size.width / 2 - 20, bounds().size.height / 2 - 20, 20, 20);
    // Once progressInd has been added, later calls find it by its tag and only move it, instead of
    // adding it again.
    ui::ViewRef existing = viewWithTagRef(kIndicatorTag);
    if (existing && existing.get() != this) {
        existing->setFrame(place);
        bringSubviewToFront(existing.get());
    } else {
        progressInd->setFrame(place);
        addSubview(progressInd);
    }
    if (auto* indicator = dynamic_cast<ui::ActivityIndicatorView*>(existing ? existing.get() : progressInd.get()))
        indicator->startAnimating();
}

void backgroundview::stopanimate() { progressInd->stopAnimating(); }
