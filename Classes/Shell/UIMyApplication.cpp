/*
 * Collects touches cheaply and reports them in batches: sendEvent only raises a flag, and a
 * repeating main-loop timer lowers it and makes at most one activity call per tick, however many
 * touches came in between.
 */
#include "Classes/Shell/UIMyApplication.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Shell/ZezoForQORAppDelegate.h"
#include "platform/foundation/RunLoop.h"

std::shared_ptr<UIMyApplication> UIMyApplication::init() {
    auto app = std::make_shared<UIMyApplication>();
    app->m_btouchflag = false;
    app->m_touchTimer = ns::RunLoop::main().scheduledTimer(
        kTouchCheckInterval, ns::Action::method(app, "OnTouchScreen", &UIMyApplication::OnTouchScreen), true);
    return app;
}

void UIMyApplication::sendEvent(const ui::Event& event) {
    if (event.type() == ui::Event::Type::Touches) {
        ui::TouchRef touch = ui::anyObject(event.allTouches());
        if (touch && touch->phase() == ui::TouchPhase::Began) m_btouchflag = true;
    }
    // The event is forwarded whatever its type, since the base class delivers it to the views.
    ui::Application::sendEvent(event);
}

void UIMyApplication::OnTouchScreen() {
    if (!m_btouchflag) return;
    m_btouchflag = false;
    // The cast yields null for a delegate of another class, and the check then ends here.
    m_appdelegate = std::dynamic_pointer_cast<ZezoForQORAppDelegate>(delegate());
    auto appDelegate = m_appdelegate.lock();
    if (!appDelegate) return;
    const std::shared_ptr<EGetData>& hub = appDelegate->mainGetdata();
    if (!hub || !hub->clientinfos) return;
    if (hub->tradeLoginFlag) hub->clientinfos->jyhasoper();
}
