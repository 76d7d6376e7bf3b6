/*
 * Lays out a disclaimer panel at fixed coordinates and lets the user agree only after ticking a
 * box. The static init builds the views and starts a one-shot timer that loads the text. A touch
 * flips m_bSelected and swaps the pictures to match, and the agree button's action reads that flag
 * before it tells the delegate. The delegate is held weakly, so an agreement reaches someone only
 * if it was set and is still alive.
 */
#include "Classes/Shell/popMzsmView.h"

#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/RunLoop.h"

using QorNSExtendedData::QorimageNamed;

std::shared_ptr<popMzsmView> popMzsmView::init() {
    auto v = ui::make<popMzsmView>();
    // build calls shared_from_this, so it has to run after ui::make has put the object under
    // shared ownership, not from the constructor.
    v->build();
    return v;
}

void popMzsmView::build() {
    ui::ImageRef background = QorimageNamed("mzsm.png");
    m_imageview = ui::make<ui::ImageView>(background);
    // Without the picture the frame is empty, but the other parts still get their fixed places.
    m_imageview->setFrame({0, 0, background ? background->size().width : 0, background ? background->size().height : 0});

    m_tyButton = ui::Button::withType(ui::Button::Type::Custom);
    m_tyButton->setFrame({278, 504, 154, 43});
    m_tyButton->setTag(kAgreeButtonTag);
    // The button stays enabled while it shows the unticked look; OnTyMzsm, not the button's state,
    // holds back an early press.
    m_tyButton->setBackgroundImage(QorimageNamed("tymzsm2.png"), ui::StateNormal);
    m_tyButton->setBackgroundImage(QorimageNamed("tymzsm2.png"), ui::StateHighlighted);
    m_tyButton->setTitle("", ui::StateNormal);
    m_tyButton->setEnabled(true);
    auto self = std::static_pointer_cast<popMzsmView>(shared_from_this());
    m_tyButton->addTarget(ns::Action::method(self, "OnTyMzsm", &popMzsmView::OnTyMzsm), ui::TouchUpInside);

    m_contentview = ui::make<ui::TextView>(cg::Rect{40, 191, 650, 293});
    m_contentview->textAlignment = ui::TextAlignment::Left;
    m_contentview->setBackgroundColor(ui::Color(233 / 255.0, 233 / 255.0, 233 / 255.0));
    if (auto georgia = ui::Font::named("Georgia", 18)) m_contentview->setFont(*georgia);
    m_contentview->textColor = ui::Color(107 / 255.0, 106 / 255.0, 106 / 255.0);
    m_contentview->editable = false;

    m_checkLabel = ui::make<ui::Label>(cg::Rect{45, 504, 150, 43});
    m_checkLabel->setTag(kCheckLabelTag);
    m_checkLabel->setBackgroundColor(ui::Color::clear());
    m_checkLabel->setTextColor(ui::Color::black());
    m_checkLabel->setTextAlignment(ui::TextAlignment::Left);
    m_checkLabel->setFont(ui::Font::systemFont(16));
    m_checkLabel->setText("我同意免责声明");

    // The 29-point box is centred on the 43-point label: 511 + 14.5 and 504 + 21.5 both give
    // 525.5.
    m_checkImageView = ui::make<ui::ImageView>(cg::Rect{10, 511, 29, 29});
    m_checkImageView->setTag(kCheckBoxTag);
    m_checkImageView->setBackgroundColor(ui::Color::clear());
    m_checkImageView->setImage(QorimageNamed("Unselected.png"));
    m_checkImageView->setHighlightedImage(QorimageNamed("Selected.png"));

    m_bSelected = false;
    // The background goes in first so that the later parts lie above it.
    addSubview(m_imageview);
    addSubview(m_contentview);
    addSubview(m_tyButton);
    addSubview(m_checkLabel);
    addSubview(m_checkImageView);

    m_readTimer = ns::RunLoop::main().scheduledTimer(0, ns::Action::method(self, "readfile", &popMzsmView::readfile), false);
}

void popMzsmView::readfile() {
    // A missing or unreadable text leaves the area empty; the pop-up still works.
    if (auto path = ns::Bundle::main().pathForResource("mzsm", "txt"))
        if (auto text = ns::readText(*path)) m_contentview->setText(*text);
}

void popMzsmView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    ui::View::touchesEnded(touches, event);
    ui::TouchRef touch = ui::anyObject(touches);
    if (!touch) return;
    const cg::Point p = touch->locationInView(this);
    auto inside = [&p](const cg::Rect& r) {
        return p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
               p.y <= r.origin.y + r.size.height;
    };
    // Label and box count alike, edges included. A touch at x = 42 falls in the gap between the
    // box (10 to 39) and the label (from 45) and changes nothing.
    if (!inside(m_checkLabel->frame()) && !inside(m_checkImageView->frame())) return;
    m_bSelected = !m_bSelected;
    if (auto box = dynamic_cast<ui::ImageView*>(viewWithTag(kCheckBoxTag))) box->setHighlighted(m_bSelected);
    if (auto button = dynamic_cast<ui::Button*>(viewWithTag(kAgreeButtonTag))) {
        const char* picture = m_bSelected ? "tymzsm.png" : "tymzsm2.png";
        button->setBackgroundImage(QorimageNamed(picture), ui::StateNormal);
        button->setBackgroundImage(QorimageNamed(picture), ui::StateHighlighted);
    }
}

void popMzsmView::OnTyMzsm() {
    if (!m_bSelected) return;
    // The view does not remove itself here; it only reports the agreement.
    if (auto d = m_mydelegate.lock()) d->donekhxyBtnClick(6);
}
