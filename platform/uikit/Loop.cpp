/*
 * Ties the view layer to the main run loop: deferred calls, nested waits and the view update at
 * the end of each pass all go through it. The nested-run limit and its handler are static state
 * shared by every nested run.
 */
#include "platform/uikit/Loop.h"

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

void assertMainThread() {
#ifndef NDEBUG
    if (!ns::RunLoop::isMainThread()) {
        std::fprintf(stderr, "ui: a view-layer object was used off the main thread\n");
        std::abort();
    }
#endif
}

}  // namespace ui

namespace ui::detail {

namespace {
double& nestedLimit() {
    static double limit = 0;
    return limit;
}
std::function<void()>& limitHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void nextTurn(std::function<void()> fn) { ns::RunLoop::main().post(std::move(fn)); }

void afterDelay(double seconds, std::function<void()> fn) {
    ns::RunLoop::main().performAfter(seconds, ns::Action("ui.afterDelay", [fn = std::move(fn)](const ns::Value&) { fn(); }));
}

void setNestedRunLimit(double seconds) { nestedLimit() = seconds; }
void setNestedRunLimitHandler(std::function<void()> handler) { limitHandler() = std::move(handler); }

bool runNestedUntil(const std::function<bool()>& done, double slice) {
    ns::RunLoop& loop = ns::RunLoop::main();
    const ns::Date start = ns::Date::now();
    // The condition is tested first, so a run whose condition already holds returns true even
    // after termination or past the limit.
    while (!done()) {
        if (Application::shared().isTerminated()) return false;
        // The limit is checked only between slices, so a run can go past it by the length of a
        // slice.
        if (nestedLimit() > 0 && ns::Date::now().timeIntervalSince(start) > nestedLimit()) {
            if (limitHandler()) limitHandler()();
            return false;
        }
        loop.runUntil(ns::Date::now() + slice);
    }
    return true;
}

void installViewPasses() {
    // The static initialiser runs once, so repeated calls add no second hook.
    static const bool installed = [] {
        ns::RunLoop::main().addEndOfPassHook([] { Application::shared().updateViews(); });
        return true;
    }();
    (void)installed;
}

}  // namespace ui::detail
