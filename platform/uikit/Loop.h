// Internal: how the view layer schedules on the main run loop.
#pragma once

#include <functional>

namespace ui {

// Debug builds abort when the view layer is touched from a thread other than the main one.
void assertMainThread();

}  // namespace ui

namespace ui::detail {

// Runs `fn` on the main loop's next turn.
void nextTurn(std::function<void()> fn);
// Runs `fn` after `seconds` of loop (possibly virtual) time.
void afterDelay(double seconds, std::function<void()> fn);
// Runs the main loop in slices of `slice` seconds until `done` answers true (nested runs: a script
// confirm waiting for its alert). False when the application terminated or the nested-run limit
// passed first.
bool runNestedUntil(const std::function<bool()>& done, double slice = 0.01);
// Loop seconds a nested run may last (tests: a confirm nobody answers fails instead of hanging).
// 0: no limit (the default).
void setNestedRunLimit(double seconds);
// Called when a nested run hits the limit (the harness fails the test there).
void setNestedRunLimitHandler(std::function<void()> handler);
// Installs the layout and display passes at the end of every loop pass (once).
void installViewPasses();

}  // namespace ui::detail
