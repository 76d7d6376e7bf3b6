#pragma once
// The disclaimer shown by the launch screen on the first use: the text of the resource "mzsm.txt",
// a check box labelled "我同意免责声明" and an agree button that works only while the box is ticked.
// Acceptance is not stored: the first use is the absence of the cache root at launch.

#include <memory>

#include "Classes/Views/Host/jjkhxyDelegate.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"

class popMzsmView : public ui::View {
public:
    static constexpr int kCheckLabelTag = 20;
    static constexpr int kCheckBoxTag = 21;
    static constexpr int kAgreeButtonTag = 22;

    // init: builds the parts; the text follows on the next turn of the run loop.
    static std::shared_ptr<popMzsmView> init();
    popMzsmView() = default;
    std::string className() const override { return "popMzsmView"; }

    std::shared_ptr<jjkhxyDelegate> mydelegate() const { return m_mydelegate.lock(); }
    void setMydelegate(std::weak_ptr<jjkhxyDelegate> d) { m_mydelegate = std::move(d); }

    // The agree button's action.
    void OnTyMzsm();
    void readfile();
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    bool isSelected() const { return m_bSelected; }
    const std::shared_ptr<ui::TextView>& contentview() const { return m_contentview; }
    const std::shared_ptr<ui::Button>& tyButton() const { return m_tyButton; }

    // The controller-style rotation answers; the launch screen places the pop-up itself.
    bool shouldAutorotate() const { return true; }
    int supportedInterfaceOrientations() const { return 30; }

private:
    void build();

    std::shared_ptr<ui::ImageView> m_imageview;
    std::shared_ptr<ui::TextView> m_contentview;
    std::shared_ptr<ui::Button> m_tyButton;
    std::shared_ptr<ui::Label> m_checkLabel;
    std::shared_ptr<ui::ImageView> m_checkImageView;
    bool m_bSelected = false;
    std::weak_ptr<jjkhxyDelegate> m_mydelegate;
    ns::TimerRef m_readTimer;
};
