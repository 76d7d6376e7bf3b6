#include "Classes/Tools/KeptAlerts.h"

#include <algorithm>

void KeptAlerts::keep(const std::shared_ptr<ui::AlertView>& alert) {
    for (const auto& w : m_alerts)
        if (w.lock() == alert) return;
    std::erase_if(m_alerts, [](const std::weak_ptr<ui::AlertView>& w) { return w.expired(); });
    if (m_capacity == 0) return;
    if (m_alerts.size() >= m_capacity) m_alerts.erase(m_alerts.begin());
    m_alerts.push_back(alert);
}

void KeptAlerts::forget(const ui::AlertView& alert) {
    std::erase_if(m_alerts, [&](const std::weak_ptr<ui::AlertView>& w) {
        auto kept = w.lock();
        return !kept || kept.get() == &alert;
    });
}

void KeptAlerts::each(const std::function<void(ui::AlertView&)>& step) const {
    const auto kept = m_alerts;  // the step may change the list
    for (const auto& w : kept)
        if (auto a = w.lock()) step(*a);
}

void KeptAlerts::grow(ui::AlertView& alert, double width, double height) {
    // The height follows the text as it wraps at the wider box, so no band of the narrow wrap is left.
    const double w = alert.preferredSize().width + width;
    const double h = alert.preferredSize(w).height + height;
    const cg::Rect f = alert.frame();
    alert.setFrame(cg::Rect(f.midX() - w / 2, f.midY() - h / 2, w, h));
}
