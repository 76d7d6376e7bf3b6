/*
 * Shows a row of tab buttons, each made of a highlighted and a normal picture in the same place,
 * and lights one by swapping their alphas. setSelectedIndex also stores the button rectangles,
 * which touchesEnded searches to find the button, light it and tell the delegate its screen.
 */
#include "Classes/Shell/Bars/qorMidView.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Image.h"

qorMidView::qorMidView(const cg::Rect& frame) : ui::View(frame) {
    if (auto icon = QorNSExtendedData::QorimageNamed("zixuan2.png")) {
        m_niconwidth = static_cast<int32_t>(icon->size().width / 2);
        m_niconheight = static_cast<int32_t>(icon->size().height / 2);
    }
    for (int i = 0; i < nmenunum; ++i) {
        auto v = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed(kButtons[i].highlightedImage));
        v->setTag(kButtons[i].highlightedTag);
        m_selected.push_back(v);
    }
    for (int i = 0; i < nmenunum; ++i) {
        auto v = ui::make<ui::ImageView>(QorNSExtendedData::QorimageNamed(kButtons[i].normalImage));
        v->setTag(kButtons[i].normalTag);
        m_unselected.push_back(v);
    }
    // The pictures are children from the start: each button's highlighted view, then its normal one.
    for (int i = 0; i < nmenunum; ++i) {
        addSubview(m_selected[i]);
        addSubview(m_unselected[i]);
    }
    setSelectedIndex(-1);
}

// Buttons are spread evenly over the current width: with eight on 490 points, button 3 starts at
// 183.75. An index outside the row, such as -1, lights none. Call it again after each frame
// change.
void qorMidView::setSelectedIndex(int16_t n) {
    m_rects.clear();
    const double w = frame().size.width;
    for (int i = 0; i < nmenunum; ++i) {
        const cg::Rect r(w * i / nmenunum, 0, m_niconwidth, m_niconheight);
        m_rects.push_back(r);
        m_selected[i]->setFrame(r);
        m_selected[i]->setAlpha(i == n ? 1 : 0);
        m_unselected[i]->setFrame(r);
        m_unselected[i]->setAlpha(i == n ? 0 : 1);
    }
}

// The first three buttons have the same number as their screen; later ones take it from the table.
int32_t qorMidView::AutoChangeIndex(int32_t button) {
    if (button >= 3 && button < nmenunum) return kButtons[button].screen;
    return button;
}

// The reverse lookup starts at 3 for the same reason.
int32_t qorMidView::AutoChangeIndex2(int32_t screen) {
    for (int i = 3; i < nmenunum; ++i)
        if (kButtons[i].screen == screen) return i;
    // 4, 5 and 8 and above fall through unchanged: 4 and 5 light the information and wealth
    // buttons, the rest none.
    return screen;
}

int qorMidView::highlightedButton() const {
    // The exact comparison works because setSelectedIndex writes only 0 or 1.
    for (int i = 0; i < nmenunum; ++i)
        if (m_selected[i]->alpha() == 1) return i;
    return -1;
}

void qorMidView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    (void)event;
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    for (size_t i = 0; i < m_rects.size(); ++i) {
        const cg::Rect& r = m_rects[i];
        if (r.origin.x < p.x && p.x < r.origin.x + r.size.width && r.origin.y < p.y &&
            p.y < r.origin.y + r.size.height) {
            const int32_t screen = AutoChangeIndex(static_cast<int32_t>(i));
            // The button's own number is kept for later layouts, while the delegate gets the
            // screen number. Both are updated before the call, so the host finds the new state.
            m_lightIndex = static_cast<int32_t>(i);
            setSelectedIndex(static_cast<int16_t>(i));
            if (auto d = myDelegate.lock()) d->funcItemClick(screen);
            return;
        }
    }
}
