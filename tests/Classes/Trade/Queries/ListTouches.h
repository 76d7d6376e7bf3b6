#pragma once
// A touch on a row of a paged list's grid, as a finger gives it (one tap selects, two act).
#include "Classes/Trade/Queries/PagedListView.h"
#include "platform/testkit/UiHarness.h"

namespace listtest {

inline void touchRow(PagedListView& list, int32_t row, int taps) {
    const cg::Point p = list.grid->vLeft->convertPointToView(
        cg::Point{20, WTInfoComponent::kRowHeight * row + WTInfoComponent::kRowHeight / 2}, nullptr);
    ui::test::touch(ui::TouchPhase::Began, {p}, taps);
    ui::test::touch(ui::TouchPhase::Ended, {p}, taps);
}

}  // namespace listtest
