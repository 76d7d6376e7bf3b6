#pragma once
// The alerts a form keeps while they are open, so that it can lay them out again (after a
// rotation): each alert once, at most `capacity` (the oldest goes first), dropped when answered,
// dismissed or gone. Main thread only.
//
//   m_alertarr.keep(alert);                          // when the form lays it out
//   m_alertarr.forget(alert);                        // when it is answered
//   m_alertarr.each([&](ui::AlertView& a) { ... });  // presentAlertView

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/AlertView.h"

class KeptAlerts {
public:
    explicit KeptAlerts(size_t capacity = 10) : m_capacity(capacity) {}
    void keep(const std::shared_ptr<ui::AlertView>& alert);
    void forget(const ui::AlertView& alert);
    // Runs `step` on every kept alert still alive, oldest first; `step` may keep or forget.
    void each(const std::function<void(ui::AlertView&)>& step) const;
    const std::vector<std::weak_ptr<ui::AlertView>>& list() const { return m_alerts; }
    // Sizes `alert` `width` points wider than its own size and `height` points taller than it needs
    // at that width (its text wraps at the wider box), about its centre, so a second layout (after
    // a rotation) gives the same box.
    static void grow(ui::AlertView& alert, double width, double height);

private:
    size_t m_capacity;
    std::vector<std::weak_ptr<ui::AlertView>> m_alerts;
};
