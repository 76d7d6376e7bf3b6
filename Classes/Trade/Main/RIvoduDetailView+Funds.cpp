// The full-width trade screen's funds line: its refresh (showrmbzc), the refresh button, the
// currency button and the screen's own trade answers, through the funds line both trade hosts share;
// the line follows the menu tab (stock, fund, product, the fourth).
#include "Classes/Trade/Main/RIvoduDetailView.h"

namespace {

FundsLineFeed::Tab tabOf(bool gp, bool jj, bool lc) {
    if (gp) return FundsLineFeed::Tab::Stock;
    if (jj) return FundsLineFeed::Tab::Fund;
    if (lc) return FundsLineFeed::Tab::Product;
    return FundsLineFeed::Tab::Other;
}

}  // namespace

void RIvoduDetailView::showrmbzc() {
    funds.tab = tabOf(gpFlag, jjFlag, lcFlag);
    funds.showrmbzc();
}

void RIvoduDetailView::showrmbzcwithbutton() {
    mark();
    funds.tab = tabOf(gpFlag, jjFlag, lcFlag);
    // The button refreshes the open lists too, under the same 5-second guard as the line.
    funds.showrmbzc([this] {
        if (userInfoView->baddflag) userInfoView->refreshpage();
        if (wtCancelView->baddflag) wtCancelView->refreshpage();
    });
}

void RIvoduDetailView::switchbz() {
    funds.tab = tabOf(gpFlag, jjFlag, lcFlag);
    funds.switchbz();
}
