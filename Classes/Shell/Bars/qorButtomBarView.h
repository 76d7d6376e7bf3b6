#pragma once
// The bottom bar of the main screen: the index mini-quotes on the left, the eight tab buttons in
// the middle and the system button on the right, over a background picture per orientation. The
// bar only lays its parts out; the host sets itself as every part's delegate.

#include <memory>

#include "Classes/Shell/Bars/BarDelegates.h"
#include "Classes/Shell/Bars/qorMidView.h"
#include "Classes/Shell/Bars/qorleftView.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"

class EGetData;

// The system button: "system.png" while a trade account is logged in (and until the first login
// attempt), "system2.png" after a failed or ended one. A touch anywhere on it opens the system menu.
class qorRightView : public ui::View {
public:
    explicit qorRightView(const cg::Rect& frame);
    std::string className() const override { return "qorRightView"; }

    // The flag is not used: both states give the same frames.
    void setViewFrameWithLogin(bool login);
    void tradeDidLogin();
    void tradeUnlogin();
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    const std::shared_ptr<ui::ImageView>& loginView() const { return m_loginView; }
    const std::shared_ptr<ui::ImageView>& unloginView() const { return m_unloginView; }
    std::weak_ptr<TradeLoginDelegate> myDelegate;

private:
    std::shared_ptr<ui::ImageView> m_loginView, m_unloginView;
    int32_t m_niconwidth = 0, m_niconheight = 0;
};

class qorButtomBarView : public ui::View {
public:
    // initWithFrame:eGetData:. Laid out for portrait; the hub goes to the mini-quotes only.
    qorButtomBarView(const cg::Rect& frame, const std::shared_ptr<EGetData>& hub);
    std::string className() const override { return "qorButtomBarView"; }

    void setViewFrameV();
    void setViewFrameH();

    const std::shared_ptr<qorleftView>& leftView() const { return m_leftView; }
    const std::shared_ptr<qorMidView>& midView() const { return m_midView; }
    const std::shared_ptr<qorRightView>& rightView() const { return m_rightView; }
    const std::shared_ptr<ui::ImageView>& backgroundV() const { return m_backgroundV; }
    const std::shared_ptr<ui::ImageView>& backgroundH() const { return m_backgroundH; }

private:
    std::shared_ptr<ui::ImageView> m_backgroundV, m_backgroundH;
    std::shared_ptr<qorleftView> m_leftView;
    std::shared_ptr<qorMidView> m_midView;
    std::shared_ptr<qorRightView> m_rightView;
};
