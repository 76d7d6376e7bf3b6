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
    showrmbzc();
}

void RIvoduDetailView::switchbz() {
    funds.tab = tabOf(gpFlag, jjFlag, lcFlag);
    funds.switchbz();
}
