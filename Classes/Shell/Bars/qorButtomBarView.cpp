/*
 * Builds the bottom bar and places its parts in a strip 59 points high at the lower edge of the
 * view, with one set of frames per orientation. Both backgrounds remain children, and a layout
 * change only swaps their alphas. The system button works the same way, with two stacked pictures
 * of which one is visible, and passes a finished touch to its weakly held delegate.
 */
#include "Classes/Shell/Bars/qorButtomBarView.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Image.h"

// ---- the system button ----

qorRightView::qorRightView(const cg::Rect& frame) : ui::View(frame) {
    auto login = QorNSExtendedData::QorimageNamed("system.png");
    if (login) {
        // Half the picture's size, cut to whole points: a width of 141 gives 70. Without the
        // picture both sizes stay 0 and the button shows nothing.
        m_niconwidth = static_cast<int32_t>(login->size().width / 2);
        m_niconheight = static_cast<int32_t>(login->size().height / 2);
    }
    m_loginView = ui::make<ui::ImageView>(frame);
    m_loginView->setImage(login);
    m_unloginView = ui::make<ui::ImageView>(frame);
    m_unloginView->setImage(QorNSExtendedData::QorimageNamed("system2.png"));
    m_loginView->setAlpha(1);
    m_unloginView->setAlpha(0);
    addSubview(m_loginView);
    addSubview(m_unloginView);
    // The pictures were created with the button's own frame, which is in the parent's coordinates;
    // this moves them to the button's origin.
    setViewFrameWithLogin(false);
}

void qorRightView::setViewFrameWithLogin(bool) {
    const cg::Rect r(0, 0, m_niconwidth, m_niconheight);
    m_loginView->setFrame(r);
    m_unloginView->setFrame(r);
}

void qorRightView::tradeDidLogin() {
    m_loginView->setAlpha(1);
    m_unloginView->setAlpha(0);
}

void qorRightView::tradeUnlogin() {
    m_loginView->setAlpha(0);
    m_unloginView->setAlpha(1);
}

void qorRightView::touchesEnded(const ui::Touches&, const ui::Event&) {
    if (auto d = myDelegate.lock()) d->loginBtnClick();
}

// ---- the bar ----

qorButtomBarView::qorButtomBarView(const cg::Rect& frame, const std::shared_ptr<EGetData>& hub)
    : ui::View(frame) {
    m_backgroundV = ui::make<ui::ImageView>(cg::Rect());
    m_backgroundV->setImage(QorNSExtendedData::QorimageNamed("backgroundV.png"));
    m_backgroundH = ui::make<ui::ImageView>(cg::Rect());
    m_backgroundH->setImage(QorNSExtendedData::QorimageNamed("backgroundH.png"));
    m_leftView = ui::make<qorleftView>(cg::Rect());
    m_leftView->setEGetData(hub);
    m_midView = ui::make<qorMidView>(cg::Rect());
    m_midView->setBackgroundColor(ui::Color::clear());
    m_rightView = ui::make<qorRightView>(cg::Rect());
    m_rightView->setBackgroundColor(ui::Color::clear());
    setBackgroundColor(ui::Color::clear());
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{m_backgroundV, m_backgroundH, m_leftView, m_midView,
                                                                    m_rightView})
        addSubview(v);
    setViewFrameV();
}

void qorButtomBarView::setViewFrameV() {
    const double w = bounds().size.width, h = bounds().size.height;
    m_backgroundV->setAlpha(1);
    m_backgroundH->setAlpha(0);
    m_backgroundV->setFrame(cg::Rect(0, h - 59, w, 59));
    m_leftView->setFrame(cg::Rect(0, h - 59, 208, 59));
    m_leftView->setViewFrameV();
    m_midView->setFrame(cg::Rect(208, h - 59, 490, 59));
    // Must follow setFrame, because the button positions are computed from the new width. Passing
    // lightIndex back keeps the same button lit.
    m_midView->setSelectedIndex(static_cast<int16_t>(m_midView->lightIndex()));
    // Placed from the right edge: at a width of 768 it starts at 703, just after the tab buttons
    // end at 698.
    m_rightView->setFrame(cg::Rect(w - 65, h - 59, 70, 59));
    m_rightView->setViewFrameWithLogin(false);
}

void qorButtomBarView::setViewFrameH() {
    const double w = bounds().size.width, h = bounds().size.height;
    m_backgroundV->setAlpha(0);
    m_backgroundH->setAlpha(1);
    m_backgroundH->setFrame(cg::Rect(0, h - 59, w, 59));
    m_leftView->setFrame(cg::Rect(0, h - 59, 473, 59));
    m_leftView->setViewFrameH();
    // Starts 10 points inside the mini-quotes' frame, which ends at 473, and lies above it because
    // it was added later.
    m_midView->setFrame(cg::Rect(463, h - 59, 488, 59));
    m_midView->setSelectedIndex(static_cast<int16_t>(m_midView->lightIndex()));
    m_rightView->setFrame(cg::Rect(w - 71, h - 59, 71, 59));
    m_rightView->setViewFrameWithLogin(false);
}
