/*
 * Shows two centred lines, the broker's name and the chosen quote site, both read from the request
 * hub once when the view loads. initWithPara stores the hub and then forces that load.
 */
#include "Classes/Shell/MainViewController.h"

#include "platform/uikit/Device.h"

std::shared_ptr<MainViewController> MainViewController::initWithPara(std::shared_ptr<EGetData> hub) {
    auto vc = std::make_shared<MainViewController>();
    vc->m_hub = std::move(hub);
    // Asking for the view runs viewDidLoad, so the hub must already be stored; otherwise the
    // fallback texts would be shown.
    vc->view();
    return vc;
}

void MainViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color(0.08, 0.1, 0.16));
    const cg::Rect screen = ui::Screen::main().bounds();
    std::string broker = "Vesk证券", site;
    // Without a hub or its client data the default name stays and `site` remains empty.
    if (m_hub && m_hub->clientinfos) {
        const ClientInfo& ci = *m_hub->clientinfos;
        // Only the first configuration counts, and its name is optional.
        if (ci.qsconfigs && !ci.qsconfigs->jyconfigs.empty() && ci.qsconfigs->jyconfigs.front()->qsname)
            broker = *ci.qsconfigs->jyconfigs.front()->qsname;
        // A missing name or address becomes an empty string, but the port is still written, so
        // `site` is non-empty whenever a site was returned.
        if (auto s = m_hub->GetHqLoginSite(true))
            site = s->sname.value_or("") + " " + s->ip.value_or("") + ":" + std::to_string(s->nport);
    }
    // The two lines sit around the middle: on a screen 768 high the title covers 324 to 384 and
    // the status starts at 394.
    auto title = ui::make<ui::Label>(cg::Rect{0, screen.size.height / 2 - 60, screen.size.width, 60});
    title->setText(broker);
    title->setFont(ui::Font::boldSystemFont(36));
    title->setTextColor(ui::Color::white());
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setBackgroundColor(ui::Color::clear());
    view()->addSubview(title);

    m_statusLabel = ui::make<ui::Label>(cg::Rect{0, screen.size.height / 2 + 10, screen.size.width, 40});
    m_statusLabel->setText(site.empty() ? "行情站点: 未选择" : "行情站点: " + site);
    m_statusLabel->setFont(ui::Font::systemFont(20));
    m_statusLabel->setTextColor(ui::Color::lightGray());
    m_statusLabel->setTextAlignment(ui::TextAlignment::Center);
    m_statusLabel->setBackgroundColor(ui::Color::clear());
    view()->addSubview(m_statusLabel);
}
