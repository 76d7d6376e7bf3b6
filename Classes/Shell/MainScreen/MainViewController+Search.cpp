// Opening securities on the quote screen, previous and next, the trade code hand-over and the
// stock search from the keyboard pop-over.

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"

// Moves the quote view from one security to another and runs the keyboard's stock search. The
// showStockDetail variants only choose flags for openSecurity, which closes whatever page is in
// the way before hqView shows the security. m_funcIndex decides which list, vadView or sortView,
// follows the quote view. Search text gathers in searchBar; a timer or a full-length entry sends
// it through searchTheStock, the answer arrives in dealTheStockData, and DidSelectKey opens a hit
// from the keyboard's result list. DismissKeyboard ends the cycle by stopping the timer and
// forgetting the last text sent.
void MainViewController::showStockDetail(const std::string& code, int32_t setcode) {
    openSecurity(code, setcode, false, false);
}

void MainViewController::showStockDetailWithReload(const std::string& code, int32_t setcode) {
    openSecurity(code, setcode, true, false);
}

void MainViewController::showStockDetailWithKey(const std::string& code, int32_t setcode) {
    openSecurity(code, setcode, false, true);
}

// With withKey the call may also leave the current screen and moves the selection in the list
// beside the quote. Without it the list selection is left alone, so a caller such as showAdjacent
// sets it itself.
void MainViewController::openSecurity(const std::string& code, int32_t setcode, bool reload, bool withKey) {
    if (keyBoardPopover->isPopoverVisible()) keyBoardPopover->dismiss(true);
    if (withKey) RemoveAAStock();
    if (m_detailShowFlag) {
        closeDetailPage();
        const GridInfo& g = hqDetailView->gridInfo;
        // The call stands first because it must run whatever m_funcIndex is; swapping the operands
        // would skip it on screens other than 0. Its result only decides whether vadView gets the
        // sort instead.
        if (!takeDetailSortIntoRanking() && m_funcIndex == 0) {
            // Just these three columns of domain 100 are carried over. After a sort by another
            // column vadView keeps the order it had.
            if (g.grid_domain == 100 && (g.coltype == 6 || g.coltype == 12 || g.coltype == 14)) {
                vadView->coltType = g.coltype;
                vadView->sortType = g.sorttype;
                vadView->reSortVADData();
            }
            stockLabel->setText("自选");
        }
        dealTheName();
        m_detailShowFlag = false;
        hqDetailView->clearSortLabel();
    }
    if (withKey) {
        if (m_tradeDetailShowFlag) dealThrIvoduDetailFunc(false);
        // 7 is the value openurl sets for the web page. The label and button alphas it changed are
        // turned back here, and as m_funcIndex becomes 0 before the list is chosen below, the
        // selection then goes to vadView.
        if (m_funcIndex == 7) {
            barView->midView()->setSelectedIndex2(0);
            stockLabel->setAlpha(0);
            hsBtn->setAlpha(1);
            m_funcIndex = 0;
            clearAllView();
            showTheView();
        }
    }
    hqView->showDetail(code, setcode, reload);
    if (!withKey) return;
    if (m_funcIndex == 0) {
        vadView->searchTheSelect(code, setcode);
        vadView->myTableView->reloadData();
    } else if (rankingScreen(m_funcIndex)) {
        sortView->searchTheSelect(code, setcode);
        sortView->myTableView->reloadData();
    } else if (m_funcIndex == 2) {
        // m_bbkflag means the sector panel lies over the quote; it is taken away so that the
        // security just opened can be seen.
        if (m_bbkflag) {
            showQuoteOverSectors();
            m_bbkflag = false;
        }
        sortView->searchTheSelect(code, setcode);
        sortView->myTableView->reloadData();
        view()->bringSubviewToFront(sortView.get());
    }
}

// Switches between sector panel and quote on screen 2. While m_bbkflag is set, the call uncovers
// the quote whatever security it names; the comparison matters only in the other direction.
void MainViewController::switchbkhq(const std::string& code, int32_t setcode) {
    if (m_funcIndex != 2) return;
    if (m_bbkflag) {
        showQuoteOverSectors();
        view()->bringSubviewToFront(sortView.get());
        m_bbkflag = false;
        return;
    }
    // Only a touch on the row of the security already shown brings the sector panel back.
    if (hqView->gpcode != code || hqView->setcode != setcode) return;
    showSectorsOverQuote();
    m_bbkflag = true;
}

void MainViewController::chechStockAfterDelete(const std::string& code, int32_t setcode) {
    hqView->hq->checkIsInVADAfterDelete(code, setcode);
}

// Changes the identity fields alone and requests no data. checkStockInHQView and switchbkhq
// compare against the code and setcode stored here.
void MainViewController::setStockInfo(const std::string& code, int32_t setcode, const std::string& name) {
    hqView->gpcode = code;
    hqView->setcode = setcode;
    hqView->gpname = name;
}

// Both parts must match: the same code under another setcode counts as a different security.
bool MainViewController::checkStockInHQView(const std::string& code, int32_t setcode) const {
    return hqView->gpcode == code && hqView->setcode == setcode;
}

void MainViewController::showPre(const std::string& code, int32_t setcode) { showAdjacent(code, setcode, false); }

void MainViewController::showNext(const std::string& code, int32_t setcode) { showAdjacent(code, setcode, true); }

// Steps through the neighbouring list as a ring. The row is looked up by code and market rather
// than taken from selectIndex, so it works even when the selection is elsewhere.
void MainViewController::showAdjacent(const std::string& code, int32_t setcode, bool next) {
    markTradeActivity();
    // The list shown beside the quote screen, as code and market of each row.
    std::vector<std::pair<std::string, int32_t>> list;
    // Chooses both the source of the rows and, at the end, the list whose selection moves. On a
    // screen that is neither 0 nor one of these the list stays empty and nothing happens.
    const bool ranking = rankingScreen(m_funcIndex) || m_funcIndex == 12 || m_funcIndex == 2;
    if (m_funcIndex == 0) {
        // Row codes are trimmed but the code passed in is not, so it has to arrive without padding
        // to be found.
        for (const auto& row : vadView->m_vadData) list.emplace_back(EGetData::trim(row->gpcode), row->setcode);
    } else if (ranking) {
        for (const SinHqInfo& row : sortView->m_sortData) list.emplace_back(EGetData::trim(row.gpcode), row.setcode);
    }
    if (list.empty()) return;
    const auto count = static_cast<int32_t>(list.size());
    int32_t found = -1;
    for (int32_t i = 0; i < count; ++i)
        if (list[i].first == code && list[i].second == setcode) {
            found = i;
            break;
        }
    int32_t n;
    // With 5 rows, next from row 4 gives 0 and previous from row 0 gives 4. A security missing
    // from the list has found = -1, so next starts at row 0 and previous at row 4.
    if (next) n = (found < 0 || found + 1 >= count) ? 0 : found + 1;
    else n = (found <= 0) ? count - 1 : found - 1;
    const auto chosen = list[n];
    showStockDetail(chosen.first, chosen.second);
    if (ranking) {
        sortView->selectIndex = n;
        sortView->myTableView->reloadData();
    } else {
        vadView->selectIndex = n;
        vadView->myTableView->reloadData();
    }
}

void MainViewController::dealFullTextNav(int16_t state) {
    m_nState = state;
    if (m_screenType == 1) updateViewV();
    else updateViewH();
}

void MainViewController::dealTradeStockInfo(const std::string& code, int32_t setcode) {
    // Cleared before the market check, so a security the current trade mode cannot take leaves no
    // code behind instead of the earlier one.
    tradeView->gpcode.reset();
    const ClientInfo& ci = screen::client(m_eGetData.get());
    int16_t required;
    // The order is a priority: m_bgpflag wins over m_bggflag, and the first trade configuration
    // counts only when neither is set. If nothing applies, the method returns with the code still
    // empty.
    if (ci.m_bgpflag) required = 100;
    else if (ci.m_bggflag) required = 101;
    else if (ci.qsconfigs && !ci.qsconfigs->jyconfigs.empty() && ci.qsconfigs->jyconfigs.front() &&
             ci.qsconfigs->jyconfigs.front()->tradeType == 3)
        required = 102;
    else
        return;
    if (EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(setcode)) == required) {
        tradeView->gpcode = code;
        tradeView->nsetcode = setcode;
    }
}

// ---- the stock keyboard and search ----

void MainViewController::showKeyBoard(int tag) {
    if (tag == 1) {
        keyBoardPopover->presentFromRect(searchBar->frame(), view().get(), ui::ArrowAny, true);
        searchBar->searchTextField()->becomeFirstResponder();
        // The old timer has to be stopped before its handle is overwritten, since DismissKeyboard
        // can stop only the one held in m_searchStockTimer.
        if (m_searchStockTimer) m_searchStockTimer->invalidate();
        m_searchStockTimer = ns::RunLoop::main().scheduledTimer(
            1, ns::Action::method(self(), "checkTheSearch", &MainViewController::checkTheSearch), true);
    } else if (tag == 2 && m_funcIndex == 2 && m_screenType == 1) {
        showSectorRanking(sortView->gridInfo.grid_domain);
        showSectorRankingPopover();
    }
}

void MainViewController::showSectorRanking(int32_t domain) {
    // A new domain starts from the top: startxh and pageIndex both go back to 0 before the
    // request, so a position in the previous list does not carry over.
    sortView->gridInfo.grid_domain = domain;
    sortView->gridInfo.coltype = 14;
    sortView->gridInfo.startxh = 0;
    sortView->gridInfo.sorttype = 1;
    sortView->pageIndex = 0;
    sortView->getSortData(true);
}

void MainViewController::showSectorRankingPopover() {
    showlist->aViewController()->setTitle("");
    showlist->closeEditing();
    showlist->dealTheView(ShowListViewController::kSectorRanking);
    listPopover->setPopoverContentSize(listSize(*showlist->sortView, 0));
    listPopover->presentFromRect(stockLabel->frame(), view().get(), ui::ArrowAny, true);
}

// The name and ranking change in both orientations through OnBkClick2; only portrait needs the
// popover as well.
void MainViewController::OnBkClick(int32_t code, const std::string& name) {
    OnBkClick2(code, name);
    if (m_screenType == 1) showSectorRankingPopover();
}

void MainViewController::OnBkClick2(int32_t code, const std::string& name) {
    stockLabel->setText(name);
    showSectorRanking(code);
}

void MainViewController::ShowKeyValue(const std::string& key, uint8_t) {
    std::string text = searchBar->text();
    // At one byte below kSearchLength a one-character key fills the text and the search goes out
    // at once, without waiting for the timer. At full length the key is dropped, yet the same text
    // is searched again.
    if (text.size() <= kSearchLength - 1) {
        text += key;
        searchBar->setText(text);
    }
    if (searchBar->text().size() >= kSearchLength) searchTheStock();
}

void MainViewController::DeleteWithKeyType(uint8_t) {
    std::string text = searchBar->text();
    // pop_back on an empty string is undefined, hence the return. A shortened text is not searched
    // here; the timer's checkTheSearch notices the change.
    if (text.empty()) return;
    text.pop_back();
    searchBar->setText(text);
}

void MainViewController::DidSelectKey(int16_t key, qorKeyBoardView&) {
    auto dismiss = [this] {
        // openSecurity has usually closed the popover already by the time this runs, so visibility
        // is tested first.
        if (keyBoardPopover->isPopoverVisible()) keyBoardPopover->dismiss(true);
    };
    switch (key) {
    case 0: {
        const auto& found = keyBoardController->m_stockData;
        if (!found.empty()) {
            if (keyBoardController->showType != KeyBoardController::Securities) return;
            // A single hit opens without being selected. With several, a row outside the list
            // returns and leaves the keyboard open for another choice.
            const int32_t row = found.size() == 1 ? 0 : keyBoardController->selectedRow();
            if (row < 0 || row >= static_cast<int32_t>(found.size())) return;
            const StockInfo& s = found[row];
            if (s.setcode < 0) return;
            showStockDetailWithKey(s.gpcode.value_or(""), s.setcode);
            keyBoardPopover->dismiss(true);
        } else if (!searchBar->text().empty()) {
            // Asks without waiting for the timer, but text that was already sent is not sent a
            // second time.
            checkTheSearch();
        }
        break;
    }
    case 1: showStockDetailWithKey("999999", 1); dismiss(); break;
    case 2: showStockDetailWithKey("399001", 0); dismiss(); break;
    case 3: dismiss(); break;
    case 4: showStockDetailWithKey("IF300", 47); dismiss(); break;
    case 12: showStockDetailWithKey("HSI", 27); dismiss(); break;
    case 13: showStockDetailWithKey("GEM", 27); dismiss(); break;
    default: break;
    }
}

void MainViewController::DismissKeyboard() {
    if (searchBar->searchTextField()->isFirstResponder()) searchBar->searchTextField()->resignFirstResponder();
    if (m_searchStockTimer) m_searchStockTimer->invalidate();
    m_searchStockTimer.reset();
    searchBar->setText("");
    // Forgetting the last text lets the same code be searched again the next time the keyboard
    // opens.
    m_searchStringSet.reset();
    m_searchString.clear();
}

void MainViewController::checkTheSearch() {
    const std::string text = searchBar->text();
    if (text.empty()) return;
    if (m_searchStringSet && *m_searchStringSet == text) return;
    searchTheStock();
}

void MainViewController::searchTheStock() {
    // Recorded before the request goes out, so that the timer does not repeat the same text while
    // the answer is on its way.
    m_searchStringSet = searchBar->text();
    m_searchString = *m_searchStringSet;
    if (!m_eGetData) return;
    m_eGetData->addOperation(GetDataOperation::initWithTransferData(
        m_eGetData, 9, 4616, EGetData::GetDefBtTarget(), 10003, m_eGetData->getPYXGReq(m_searchString),
        ns::Action::method(self(), "dealTheStockData:", &MainViewController::dealTheStockData)));
}

void MainViewController::dealTheStockData(const ns::Value& result) {
    auto d = result.dictionary();
    // A result that is no dictionary is treated like a search without hits, and the keyboard gets
    // an empty list.
    if (!d || d->objectForKey("NUM").intValue() < 1) {
        keyBoardController->showSeachResult(1, {});
        return;
    }
    keyBoardController->showSeachResult(2, unboxedList<StockInfo>(d->objectForKey("STOCK")));
}
