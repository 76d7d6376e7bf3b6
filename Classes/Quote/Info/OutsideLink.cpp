/*
 * Asks the user before an outside address is handed to the system. An offer is checked first, then
 * a self-owning question object shows the alert and reports the answer once its button callback
 * arrives.
 */
#include "Classes/Quote/Info/OutsideLink.h"

#include <memory>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"

namespace outside_link {

namespace {

// Must be owned by a shared pointer before ask() is called, because ask() takes a second reference
// to itself.
class Question : public ui::AlertViewDelegate, public std::enable_shared_from_this<Question> {
public:
    Question(std::string address, std::function<void(bool)> answered)
        : m_address(std::move(address)), m_answered(std::move(answered)) {}
    void ask() {
        // The caller's reference ends with offer(), so this cycle alone keeps the object until the
        // answer.
        m_self = shared_from_this();
        auto alert = ui::make<ui::AlertView>("提示", "在浏览器中打开?\n" + m_address, m_self, "取消",
                                             std::vector<std::string>{"打开"});
        alert->show();
    }
    void clickedButtonAtIndex(ui::AlertView&, int index) override {
        const bool open = index == 1;
        if (open) ui::Application::shared().openURL(m_address);
        if (m_answered) m_answered(open);
        // This comes last: dropping the reference may destroy the object, and its members are used
        // above.
        m_self.reset();
    }

private:
    std::string m_address;
    std::function<void(bool)> m_answered;
    std::shared_ptr<Question> m_self;  // alive until answered
};

}  // namespace

bool isWebAddress(const ns::URL& url) {
    return (url.scheme() == "http" || url.scheme() == "https") && !url.host().empty();
}

void offer(const std::string& address, std::function<void(bool opened)> answered) {
    const auto url = ns::URL::parse(address);
    if (!url || !isWebAddress(*url)) {
        if (answered) answered(false);
        return;
    }
    std::make_shared<Question>(url->absoluteString(), std::move(answered))->ask();
}

}  // namespace outside_link
