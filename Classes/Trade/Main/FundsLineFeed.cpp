/*
 * Runs the two-step refresh behind the funds line and keeps its display in step. showrmbzc asks
 * for holdings; their answer makes OnReceiveData ask for funds, and the funds answer is turned
 * into text, coloured and laid out. m_brefzjgf spans both steps, while m_bbzflag records that a
 * currency was chosen since login. switchbz and redraw send nothing and rebuild the line from the
 * securities record in ClientInfo. The host must set eGetData and windindex before the first
 * refresh.
 */
#include "Classes/Trade/Main/FundsLineFeed.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/sys/Clock.h"
#include "platform/uikit/Font.h"

namespace {

constexpr int16_t kFundsKind = 10;
// The funds query's page index for each account record: securities, funds, products.
constexpr int16_t kStockFunds = 10, kFundFunds = 69, kProductFunds = 81;

}  // namespace

// Without a hub or client data the default account stands in: broker 0 with neither flag, which
// the text tables give the general row.
fundsline::Account FundsLineFeed::account() const {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return {};
    const ClientInfo& ci = *hub->clientinfos;
    return {ci.m_nQsbs, ci.m_bggflag, ci.m_bxyjyflag};
}

void FundsLineFeed::send(int16_t kind, int16_t pageIndex, int32_t lines, int32_t total) {
    auto hub = eGetData.lock();
    if (!hub) return;
    // Page index 0 selects the sender without paging, and lines and total are dropped. The fund
    // and product holdings are asked for this way.
    if (pageIndex == 0) {
        hub->tradeSenders().sendTradeQueryData(kind, static_cast<int16_t>(windindex), hub->inputSave->sessionID);
        return;
    }
    hub->tradeSenders().sendTradeQueryData(kind, pageIndex, static_cast<int16_t>(windindex), hub->inputSave->sessionID,
                                           hub->GetStartIndex(), lines, total, "");
}

void FundsLineFeed::showCurrency() {
    if (views.currency) views.currency->setTitle(EGetData::GetBzStr(m_nbzindex), ui::StateNormal);
}

// The colour is set here and the text in layout, so laying the line out again for a new width
// keeps its colour.
void FundsLineFeed::show(const fundsline::Line& line) {
    if (!views.text) return;
    views.text->setTextColor(line.colour == fundsline::Colour::Black ? ui::Color::black()
                                                                     : ParseRecv::GetUIColorFromfdyk(line.figure));
    m_text = line.text;
    layout();
}

void FundsLineFeed::layout() {
    if (!views.text) return;
    if (m_text.empty()) {
        views.text->setText("");
        return;
    }
    if (!views.scroll || !views.scroll->pagingEnabled) {
        views.text->setText(m_text);
        if (!views.scroll) return;
        const double width = ui::sizeWithFont(m_text, ui::Font::systemFont(18)).width;
        views.scroll->setContentSize(cg::Size{width + 100, views.height});
        views.scroll->setContentOffset(cg::Point{0, 0}, false);
        return;
    }
    // A strip that pages by its own width shows whole figures only: a figure cut at the edge reads
    // as another figure.
    const ui::Font font = views.text->font();
    auto width = [&](std::string_view t) { return ui::sizeWithFont(t, font).width; };
    // At least 1, because the page count below divides by it and a strip without a size yet would
    // give 0.
    const double page = std::max(1.0, views.scroll->bounds().width());
    const std::string text = fundsline::paged(m_text, page, width);
    views.text->setText(text);
    // Whole pages only: a text 650 wide on a page of 300 gives ceil(2.17) = 3 pages and a content
    // width of 900, so the last page can scroll fully into view.
    const double content = page * std::max(1.0, std::ceil(width(text) / page));
    cg::Rect frame = views.text->frame();
    // The label only grows. After a shorter line it stays wide, and the content size alone limits
    // the scrolling.
    if (frame.width() < content) views.text->setFrame(cg::Rect(frame.x(), frame.y(), content, frame.height()));
    views.scroll->setContentSize(cg::Size{content, views.height});
    views.scroll->setContentOffset(cg::Point{0, 0}, false);
}

void FundsLineFeed::showrmbzc(const std::function<void()>& beforeAsking) {
    auto hub = eGetData.lock();
    if (!hub) return;
    if (hub->clientinfos) hub->clientinfos->jyhasoper();
    const auto now = static_cast<int64_t>(sys::clock().monotonicSeconds());
    // Time counts in whole seconds: a chain begun at 100 blocks calls through 104, and a call at
    // 105 starts a new one.
    if (m_brefzjgf && now - m_nlastreftim < kGuardSeconds) return;
    m_nlastreftim = now;
    // Set before beforeAsking runs, so a refresh triggered from inside that callback is dropped by
    // the guard instead of starting a second chain.
    m_brefzjgf = true;
    if (beforeAsking) beforeAsking();
    switch (m_host == Host::SidePanel ? Tab::Stock : tab) {
    case Tab::Stock:
        // The button moves to the start currency at once. The first securities answer since login
        // may replace it with a currency that holds values; later answers keep it.
        m_nbzindex = fundsline::startCurrency(account());
        showCurrency();
        send(6, 6, 200, 60000);
        break;
    case Tab::Fund: send(17, 0, 0, 0); break;
    case Tab::Product: send(73, 0, 0, 0); break;
    case Tab::Other: break;  // no funds line: the flag lapses after 5 seconds
    }
}

bool FundsLineFeed::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub || !hub->clientinfos) return true;
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    const bool side = m_host == Host::SidePanel;
    const bool fundsAnswer =
        kind == kStockFunds || (!side && (kind == kFundFunds || kind == kProductFunds));
    if (!fundsAnswer) {
        // Holdings: keep them and ask for the same account's funds.
        if (parser->IsTimeOut()) {
            // The chain ends here, so the next refresh need not wait for the guard to lapse.
            m_brefzjgf = false;
            return true;
        }
        // m_brefzjgf stays set through these branches, since the funds query they send is the
        // second half of the same chain.
        if (!side && kind == 17) {
            hub->GetFecxInfo2(parser.get());
            send(kFundsKind, kFundFunds, 4, 0);
        } else if (!side && kind == 73) {
            hub->GetLcFecxInfo2(parser.get());
            send(kFundsKind, kProductFunds, 4, 0);
        } else {
            hub->GetGfcxInfo(parser.get());
            if (side || kind == 6)
                send(kFundsKind, kStockFunds, 4, 0);
            else
                send(kFundsKind, kStockFunds, 16, 48000);
        }
        return true;
    }
    // Cleared before the success check: the chain is over whatever the result, and a failed answer
    // must not hold up the next refresh.
    m_brefzjgf = false;
    // A failed answer is not a zero balance: the line keeps what it showed.
    if (!parser->bsucflag) return true;
    std::vector<GridItems> rows;
    int32_t count = 0;
    bool ok = false;
    // rows, count and ok are not read afterwards; the figures come from the ClientInfo record that
    // belongs to this kind.
    hub->getCXInfo(parser.get(), rows, kind, count, ok);
    const ClientInfo& ci = *hub->clientinfos;
    const st_zjgfinfo& record = kind == kFundFunds ? ci.stzjgfjj : kind == kProductFunds ? ci.stzjgflc : ci.stzjgf;
    using fundsline::Record;
    using fundsline::Style;
    if (kind == kStockFunds) {
        // Fund and product answers never choose a currency; they are shown in whichever one the
        // index holds.
        if (!m_bbzflag) {
            m_nbzindex = fundsline::firstAnswerCurrency(record, account());
            m_bbzflag = true;
            showCurrency();
        }
        // Runs after a successful answer only, and before the new text is shown.
        if (onStockFunds) onStockFunds();
    }
    const Style style = side ? Style::SideAnswer : kind == kStockFunds ? Style::ScreenAnswer : Style::ScreenHoldings;
    const Record whose = kind == kFundFunds ? Record::Fund : kind == kProductFunds ? Record::Product : Record::Stock;
    show(fundsline::text(record, account(), m_nbzindex, style, whose));
    return true;
}

void FundsLineFeed::switchbz() {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos) return;
    // The line is rebuilt from the securities record below, which would be the wrong account on
    // the trade screen's other tabs.
    if (m_host == Host::TradeScreen && tab != Tab::Stock) return;
    hub->clientinfos->jyhasoper();
    const st_zjgfinfo& record = hub->clientinfos->stzjgf;
    auto next = fundsline::nextCurrency(record, account(), m_nbzindex);
    // No other currency has values, so button and line stay as they are.
    if (!next) return;
    m_nbzindex = *next;
    showCurrency();
    const auto style = m_host == Host::SidePanel ? fundsline::Style::SideSwitch : fundsline::Style::ScreenSwitch;
    show(fundsline::text(record, account(), m_nbzindex, style));
}

// Uses the answer style even after a currency switch, so the list of figures can change: on the
// side panel a broker 64 account gets back 盈亏, which its switch text leaves out.
void FundsLineFeed::redraw() {
    auto hub = eGetData.lock();
    if (!hub || !hub->clientinfos || !m_bbzflag) return;
    if (m_host == Host::TradeScreen && tab != Tab::Stock) return;
    const auto style = m_host == Host::SidePanel ? fundsline::Style::SideAnswer : fundsline::Style::ScreenAnswer;
    show(fundsline::text(hub->clientinfos->stzjgf, account(), m_nbzindex, style));
}

void FundsLineFeed::cleandata() {
    m_text.clear();
    if (views.text) views.text->setText("");
    // m_nlastreftim needs no reset, as it is only compared while this flag is set.
    m_brefzjgf = false;
    m_bbzflag = false;
    // The button as before any login: a Hong Kong account's 港币 would stand over the next login.
    m_nbzindex = fundsline::kRMB;
    showCurrency();
}
