/*
 * Builds the alerts and picture buttons the pop-ups share, and asks the person before a web
 * address is opened. showAlert takes a weak delegate, which the caller must keep alive to hear the
 * answer, while the alert of confirmOpenURL is its own delegate and carries the address, so that
 * caller may go away at once.
 */
#include "Classes/Views/Popups/PopupKit.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"

namespace popup {

std::shared_ptr<ui::AlertView> showAlert(const std::string& message, std::weak_ptr<ui::AlertViewDelegate> delegate,
                                         int tag) {
    auto alert = ui::make<ui::AlertView>(kAlertTitle, message, std::move(delegate), "",
                                         std::vector<std::string>{"确定"});
    alert->setTag(tag);
    alert->show();
    return alert;
}

std::shared_ptr<ui::Button> pictureButton(const std::string& title, const cg::Rect& frame, int tag, double fontSize) {
    auto b = ui::Button::withType(ui::Button::Type::Custom);
    b->setFrame(frame);
    b->setTag(tag);
    b->titleLabel()->setFont(ui::Font::systemFont(fontSize));
    b->setTitle(title);
    b->setTitleColor(ui::Color::black());
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding3.png"), ui::StateNormal);
    b->setBackgroundImage(QorNSExtendedData::QorimageNamed("queding4.png"), ui::StateHighlighted);
    return b;
}

namespace {

// An alert that answers itself, so it needs no owner while the person decides.
class OpenURLAlert : public ui::AlertView, public ui::AlertViewDelegate {
public:
    explicit OpenURLAlert(const std::string& address)
        : ui::AlertView(kAlertTitle, kOpenURLText + address, {}, "", {"确定", "取消"}), m_address(address) {}
    // Index 0 is "确定"; any other index, "取消" among them, leaves the address unopened.
    void clickedButtonAtIndex(ui::AlertView&, int index) override {
        if (index == 0) ui::Application::shared().openURL(m_address);
    }

private:
    // A copy, as the caller's string may be gone by the time the person answers.
    std::string m_address;
};

}  // namespace

void confirmOpenURL(const std::string& address) {
    auto alert = ui::make<OpenURLAlert>(address);
    // Set after construction, since no shared pointer to the alert exists while its constructor
    // runs.
    alert->delegate = std::static_pointer_cast<ui::AlertViewDelegate>(alert);
    alert->show();
}

void markTradeActivity(const EGetData* hub) {
    // A null hub or null clientinfos means there is nothing to mark.
    if (hub && hub->clientinfos) hub->clientinfos->jyhasoper();
}

}  // namespace popup
