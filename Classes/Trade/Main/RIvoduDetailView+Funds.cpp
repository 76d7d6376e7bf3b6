// The full-width trade screen's funds line: its refresh (showrmbzc), the refresh button, the
// currency button and the screen's own trade answers. The line's requests, currency rules and
// texts come with the funds-line work; until then a refresh only marks trade activity.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/EGetData.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"

void RIvoduDetailView::showrmbzc() { mark(); }

void RIvoduDetailView::showrmbzcwithbutton() {
    mark();
    showrmbzc();
}

void RIvoduDetailView::switchbz() { mark(); }

bool RIvoduDetailView::OnReceiveData(int32_t, const std::shared_ptr<ParseRecv>&) { return false; }
