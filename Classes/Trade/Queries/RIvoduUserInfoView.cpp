/*
 * Carries each query kind, chosen by the view's tag, along one of three paths to the grid.
 * Ordinary lists go out as page requests through the base class. The two funds lists ask for
 * positions first and send their own request when that answer arrives. Reference lists are paged
 * out of the client's caches, and the server is asked only on a refresh. OnReceiveData steers
 * answers by kind, and the column positions that positions() looks up in an answer drive the row
 * actions, so those actions depend on an answer having been processed.
 */
#include "Classes/Trade/Queries/RIvoduUserInfoView.h"

#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/uikit/Font.h"

namespace {

// One numbering serves for the view's tag, the requests sent and the answers received, so these
// values are compared with tag() in some places and with an answer's kind in others.
constexpr int32_t kPositions = 6, kFunds = 10, kMarginPositions = 8120, kMarginFunds = 8121, kMarginInfo = 8161,
                  kIpoList = 37, kIpoApplied = 38, kContract = 143, kIpoCancel = 132, kShareholders = 2;
// Passed for both row counts in queryCache, so a reference list is asked for in one request and
// showCache cuts the pages locally.
constexpr int32_t kReferenceRows = 10000;
// Where the applications and their cancels show.
constexpr const char* kIpoAppliedList = "IPO申请查询";
constexpr double kSummaryMargin = 12;

// A column of a layout built here (the funds summary, a cached list): visible, type 0, field 0,
// at least as wide as its title in the grid's 20-point font.
std::shared_ptr<RecvField> column(const std::string& title, int32_t position) {
    auto c = std::make_shared<RecvField>();
    c->m_sFieldName = title;
    c->index = c->nvisibleindex = position;
    // The cast drops the fraction: a title measuring 96.7 gives 96, while one measuring 40 is
    // raised to the floor of 80.
    const int32_t measured = static_cast<int32_t>(ui::sizeWithFont(title, ui::Font::systemFont(20)).width);
    c->maxwidth = std::max(80, measured);
    return c;
}

std::shared_ptr<ParseRecv> layout(std::span<const char* const> titles) {
    auto p = std::make_shared<ParseRecv>();
    // This layout did not come from the server, so the success flag that a real answer would bring
    // is set by hand.
    p->bsucflag = true;
    int32_t i = 0;
    for (const char* t : titles) p->sFieldColstr.push_back(column(t, i++));
    return p;
}

}  // namespace

std::shared_ptr<RIvoduUserInfoView> RIvoduUserInfoView::initWithFram(const cg::Rect& frame, int32_t group,
                                                                     std::weak_ptr<EGetData> hub) {
    auto v = std::make_shared<RIvoduUserInfoView>(frame);
    v->WTtag = group;
    // The hub must be in the member before the background colour is read, because the colour
    // lookup goes through v->eGetData and the parameter is empty after the move.
    v->eGetData = std::move(hub);
    v->m_bleftarrowflag = true;
    v->setBackgroundColor(screen::color(v->eGetData, &tagEMBCLRCFG::GridBackColor));
    return v;
}

RIvoduUserInfoView::RIvoduUserInfoView(const cg::Rect& frame) : PagedListView(frame) {}

// Gives 0 when there is no client info, so the comparisons with particular broker numbers (16, 98,
// 104) simply fail.
int32_t RIvoduUserInfoView::broker() const {
    const ClientInfo* ci = clientInfo();
    return ci ? ci->m_nQsbs : 0;
}

// A hub that has gone away does not block paging.
bool RIvoduUserInfoView::pagingBlocked() const {
    auto hub = eGetData.lock();
    return hub && hub->m_bjyloginflag;
}

// Kind 8120 counts as a positions list only while the hub's m_veskrzrq exists and has its flag
// set. The answer decides whether a tapped row opens a quote and whether the cancel action means
// selling.
bool RIvoduUserInfoView::isPositions() const {
    auto hub = eGetData.lock();
    return tag() == kPositions || (tag() == kMarginPositions && hub && hub->m_veskrzrq && hub->m_veskrzrq->m_bxyjyflag);
}

void RIvoduUserInfoView::reveal() {
    if (auto host = myDelegate.lock()) host->showUserInfo1();
}

// ---- show sequence ----

void RIvoduUserInfoView::cleanscreen() {
    TradeForm::cleanscreen();
    if (grid) grid->clearcontents();
    ds->data.clear();
    // The controls are looked for only when at least one bar flag is set, and the flags are
    // cleared along with them so that they never outlive the controls.
    if (bdateflag || byhflag || m_bdzqflag || m_bbzflag) {
        bdateflag = byhflag = m_bdzqflag = m_bbzflag = false;
        for (int t = kStartButtonTag; t <= kCurrencyButtonTag; ++t)
            while (auto v = viewWithTag(t)) v->removeFromSuperview();
    }
    toolbar->removeFromSuperview();
    m_popflag = false;
}

void RIvoduUserInfoView::cleandata() {
    cleanscreen();
    if (grid) grid->clearLabel();
}

void RIvoduUserInfoView::onviewWillAppear(bool) {
    page.reset();
    // cleanscreen takes the toolbar off the view, so it has to be put back on each show; the check
    // avoids adding it a second time.
    if (toolbar->superview() != this) addSubview(toolbar);
    ds->data.clear();
    m_bfirstgridtitleflag = true;
    m_ntoolbarleft = 0;
    buildBars();
    initGridFrame(nullptr);
    relayoutsubviews();
}

void RIvoduUserInfoView::onviewDidAppear(bool) {
    startanimate();
    // Cached kinds need no server answer: the page is cut from the client's caches and the view is
    // revealed at once. The steps below are for lists that have to wait for a reply.
    if (cachedKind()) {
        showCache();
        reveal();
        return;
    }
    m_bfirstviewflag = true;
    const bool dated = querytable::hasDateBar(WTtag, tag(), broker());
    // Dates carried from another account's lists or from an earlier day are brought to this one's.
    if (dated) fitDates();
    // The flag is captured by value because the callback runs after this method's locals are gone.
    // The cast holds because the view handed back is the one that queued the call.
    later([dated](PagedListView& v) {
        auto& self = static_cast<RIvoduUserInfoView&>(v);
        if (dated)
            self.refreshpageWithDate();
        else
            self.sendPageRefresh();
    });
}

// ---- requests ----

void RIvoduUserInfoView::sendPage(const paged::Request& r) {
    if (auto hub = eGetData.lock()) {
        // Written before the base class sends the page. Lists without a currency bar write -1, so
        // a currency left there by an earlier list does not stay in force.
        hub->inputSave->nbz = querytable::hasCurrencyBar(tag(), broker()) ? querytable::currencyCode(nselectbzindex) : -1;
    }
    PagedListView::sendPage(r);
}

// Returns true when the refresh has been dealt with here, and false to leave it to the ordinary
// paged request.
bool RIvoduUserInfoView::refreshSpecial() {
    const int32_t kind = tag();
    if (cachedKind()) {
        queryCache();
        return true;
    }
    auto unpaged = [this](int16_t k) {
        request([k](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(k, w, s); });
    };
    // First of two steps: the positions are asked for under kind 8120, and OnReceiveData sends the
    // 8121 request when they arrive. The page mode is set by hand because this request does not go
    // through sendPage.
    if (kind == kMarginFunds) {
        page.npagemode = paged::Refresh;
        unpaged(kMarginPositions);
        return true;
    }
    if (kind == 97) {
        const ClientInfo* ci = clientInfo();
        // Account type 0 gets a message instead of a query. As no answer will follow, the view
        // must be revealed and the spinner stopped here.
        if (ci && ci->GetZjzhType() == 0) {
            revealOnce();
            alert(querytable::kCashAccount, 0);
            stopanimate();
            return true;
        }
    }
    // The same two steps as for the margin funds, with kind 6 asked first and kind 10 sent from
    // its answer.
    if (kind == kFunds) {
        page.npagemode = paged::Refresh;
        unpaged(kPositions);
        return true;
    }
    return false;
}

bool RIvoduUserInfoView::turnSpecial() {
    // Turning a page of a cached list sends nothing, since showCache cuts whichever page
    // page.pageIndex names.
    if (!cachedKind()) return false;
    showCache();
    return true;
}

void RIvoduUserInfoView::queryCache() {
    // A reload starts again at the first page, because its answer ends in showCache, which reads
    // this index.
    page.pageIndex = 0;
    const int32_t kind = tag();
    // Kind 8164 shares the shareholder request, so its answer comes back as kind 2 and not under
    // the view's own tag.
    if (kind == kShareholders || kind == 8164) {
        request([](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryData(kShareholders, w, s); });
        return;
    }
    const int32_t base = startIndex();
    request([kind, base](EGetData& hub, int16_t w, uint64_t s) {
        hub.tradeSenders().sendTradeQueryData(int16_t(kind), int16_t(kind), w, s, base, kReferenceRows, kReferenceRows, "");
    });
}

void RIvoduUserInfoView::showCache() {
    using querytable::Cached;
    ds->data.clear();
    const Cached list = querytable::cached(tag(), broker());
    auto built = layout(querytable::cachedColumns(list));
    std::vector<CacheRow> rows;
    int32_t total = 0;
    bool ok = false;
    // Cache rows are numbered from 1: page 0 starts at row 1 and page 2 at 2 * kRows + 1.
    const int32_t start = page.pageIndex * paged::kRows + 1;
    if (const ClientInfo* ci = clientInfo()) {
        auto* cols = &built->sFieldColstr;
        switch (list) {
        case Cached::Shareholders: ci->GetGdCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        case Cached::FundCompanies: ci->GetJjgsCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        case Cached::FundAccounts: ci->GetJjzhCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        case Cached::FundCodes: ci->GetJjdmCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        case Cached::ProductCompanies: ci->GetLcgsCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        case Cached::ProductAccounts: ci->GetLczhCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        case Cached::ProductCodes: ci->GetLcdmCacheInfo(rows, cols, start, paged::kRows, total, ok); break;
        // Leaves total at 0 and ok false, as does absent client info, so the code below shows an
        // empty list.
        case Cached::None: break;
        }
    }
    page.ntotalline = std::max(total, 0);
    // Rounds up to whole pages. If kRows were 20, 41 rows would give (41 + 19) / 20 = 3 pages, 40
    // would give 2 and 0 would give 0.
    page.nmaxpage = (page.ntotalline + paged::kRows - 1) / paged::kRows;
    if (grid) grid->clearcontents();
    initGridFrame(built.get());
    for (const CacheRow& r : rows) {
        WTInfoRow row;
        for (const auto& t : r.texts) row.values.emplace_back(t);
        row.colour = r.color;
        ds->data.push_back(std::move(row));
    }
    // Rows are drawn only if the cache delivered some, but the toolbar and the spinner are settled
    // in either case, so an empty list does not look as if it were still loading.
    if (total != 0 && ok) showRows();
    ResetToolbar();
    stopanimate();
}

// ---- answers ----

std::string RIvoduUserInfoView::convert(ParseRecv& answer, std::vector<GridItems>& rows, int32_t& total, bool& ok) {
    auto hub = eGetData.lock();
    if (!hub) return "";
    const ClientInfo* ci = clientInfo();
    // Titles are matched by field number, not by position, so the order of the server's columns
    // does not matter. The answer itself is edited, and each conversion adds the extra width
    // again.
    if (tag() == kMarginInfo && ci && ci->m_bxyjyflag) {
        for (const auto& title : querytable::marginTitles())
            for (auto& c : answer.sFieldColstr)
                if (c && c->m_dwFieldId == title.field) {
                    c->m_sFieldName = std::string(title.title);
                    c->maxwidth += title.widen;
                }
    }
    if (tag() == kFunds || tag() == kMarginFunds) {
        const bool marginNoWithdraw = ci && ci->m_nQsbs == 16 && ci->m_bxyjyflag;
        // A copy of the shared title table, so that taking out the withdrawable column for one
        // account leaves the table whole for the others.
        std::vector<const char*> titles(querytable::summaryColumns().begin(), querytable::summaryColumns().end());
        if (marginNoWithdraw) {
            titles.erase(titles.begin() + querytable::kWithdrawableColumn);
            answer.m_bxyjyflag = true;
        }
        // Held in a member because layoutOf hands out a bare pointer to it; it has to live until
        // the next funds answer replaces it.
        m_summary = layout(titles);
        const std::string next = hub->getCXInfo(&answer, m_summary.get(), rows, kFunds, total, ok);
        // The summary fills the view's width (less the grid's right margin, so the last figure is
        // not cut): every column but the last takes an equal share of what is left, the last the
        // remainder.
        double sum = 0;
        for (const auto& c : m_summary->sFieldColstr) sum += c->maxwidth;
        const double extra = bounds().width() - kSummaryMargin - sum;
        // When the columns already fill the width or exceed it, they keep their measured widths
        // and nothing is shrunk.
        if (extra > 0 && !m_summary->sFieldColstr.empty()) {
            const auto n = static_cast<int32_t>(m_summary->sFieldColstr.size());
            // Example with extra = 103.7 and four columns: share is 25, the first three grow by 25
            // each and the last by 103 - 75 = 28, so the whole points add up exactly.
            const auto share = static_cast<int32_t>(extra / n);
            for (int32_t i = 0; i < n - 1; ++i) m_summary->sFieldColstr[size_t(i)]->maxwidth += share;
            m_summary->sFieldColstr.back()->maxwidth += static_cast<int32_t>(extra) - share * (n - 1);
        }
        // If the conversion succeeded without giving a total, the rows just built are counted,
        // since a total of 0 would make the list look empty.
        if (total <= 0 && ok) total = static_cast<int32_t>(rows.size());
        return next;
    }
    return PagedListView::convert(answer, rows, total, ok);
}

const ParseRecv* RIvoduUserInfoView::layoutOf(const ParseRecv& answer) const {
    // The rows of both funds kinds were built for the summary's columns, so the grid must be laid
    // out from the summary and not from the answer. Until a summary exists the answer's own
    // columns are used.
    if ((tag() == kFunds || tag() == kMarginFunds) && m_summary) return m_summary.get();
    return &answer;
}

void RIvoduUserInfoView::firstStepFailed(const ParseRecv& a) {
    if (a.btipflag) popup::showAlert("错误信息:" + a.psErrorNum + "," + a.psErrorData);
    // The second request is not sent after this, so everything its answer would have settled is
    // settled here. The counts are cleared before ResetToolbar, because actionButtons depends on
    // them.
    page.ntotalline = 0;
    page.nmaxpage = 0;
    ResetToolbar();
    stopanimate();
    revealOnce();
}

bool RIvoduUserInfoView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser) return true;
    auto hub = eGetData.lock();
    if (!hub) return true;
    // Holds the view until the method returns, in case a callback to the host drops the last other
    // reference to it.
    auto keep = shared_from_this();
    const bool failed = parser->IsTimeOut() || !parser->bsucflag;
    switch (kind) {
    case kShareholders:
        // A timed-out result brings no session number from the server, so the current one is kept.
        // The cases below follow the same rule.
        if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
        bakParsers = parser;
        // The cache is saved only if the answer could be read. The list is shown either way, so
        // after a failure the rows already held stay available.
        if (hub->getGDCXInfo(parser.get()) && hub->clientinfos->caches) hub->clientinfos->caches->SaveGddm(hub->clientinfos->gdinfos);
        showCache();
        return true;
    case 19:
    case 20:
    case 21:
    case 70:
    case 71:
    case 72: {
        if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
        bakParsers = parser;
        // Kinds 19 to 21 are saved through SaveJjxx and 70 to 72 through SaveLcxx, so a new kind
        // in this group must fall on the right side of 70.
        const bool fund = kind < 70;
        bool ok = false;
        switch (kind) {
        case 19: ok = hub->getJjgsInfo(parser.get()); break;
        case 20: ok = hub->getJjZhInfo(parser.get()); break;
        case 21: ok = hub->getJjdmInfo(parser.get()); break;
        case 70: ok = hub->getLcgsInfo(parser.get()); break;
        case 71: ok = hub->getLcZhInfo(parser.get()); break;
        default: ok = hub->getLcdmInfo(parser.get()); break;
        }
        if (ok && hub->clientinfos->caches) {
            if (fund)
                hub->clientinfos->caches->SaveJjxx(hub->clientinfos->jjinfos);
            else
                hub->clientinfos->caches->SaveLcxx(hub->clientinfos->lcinfos);
        }
        showCache();
        return true;
    }
    case kPositions:
    case kMarginPositions: {
        // The first step of the funds queries (kind 6 also answers the paged positions query).
        const bool firstStep = (kind == kPositions && tag() == kFunds) || (kind == kMarginPositions && tag() == kMarginFunds);
        // Leaves the switch, so that an ordinary positions answer reaches listAnswer below.
        if (!firstStep) break;
        if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
        bakParsers = parser;
        // Only a timeout ends the sequence here. An answer whose success flag is false still goes
        // on to the second request.
        if (parser->IsTimeOut()) {
            firstStepFailed(*parser);
            return true;
        }
        hub->GetGfcxInfo(parser.get());
        const int32_t base = startIndex();
        if (kind == kPositions) {
            request([base](EGetData& h, int16_t w, uint64_t s) { h.tradeSenders().sendTradeQueryData(kFunds, kFunds + paged::Refresh, w, s, base, 4, 0, ""); });
        } else {
            // The margin request asks for a page, so its start moves with the page index; the kind
            // 10 request above uses the base index alone.
            const int32_t start = base + page.pageIndex * paged::kRows;
            request([start](EGetData& h, int16_t w, uint64_t s) {
                h.tradeSenders().sendTradeQueryData(kMarginFunds, kMarginFunds + paged::Refresh, w, s, start, paged::kRows, paged::kRefreshTotal, "");
            });
        }
        return true;
    }
    case kIpoCancel:
        if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
        ipoCancelAnswer(*parser);
        return true;
    case kContract:
        if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
        stopanimate();
        return true;
    default: break;
    }
    (void)failed;
    // Reached by kinds without a case of their own and by positions answers that are not the first
    // step of a funds query.
    listAnswer(kind, parser);
    return true;
}

// ---- columns and toolbar ----

void RIvoduUserInfoView::positions(const ParseRecv& a, int32_t) {
    // Columns are found by field number in each new answer, because their positions belong to that
    // answer. Only the members the current kind uses are renewed; the rest keep their earlier
    // values, so the row actions test the kind first.
    auto at = [&](int32_t field) { return a.getQorIdIndex(field); };
    const int32_t kind = tag();
    if (kind == kPositions || kind == kIpoList || (kind == kMarginPositions && isPositions())) m_zqdmindex = at(140);
    if (kind == kIpoApplied) {
        m_zqdmindex = at(140), m_nkcdbzindex = at(168), m_nkgdbzindex = at(239), m_nsgslindex = at(172);
        m_nrzlxindex = at(234), m_ncjbhindex = at(155), m_nrzjeindex = at(1168), m_nrzblindex = at(1186);
        m_nsxfindex = at(212);
    }
    if (kind == kContract) m_ncpdmindex = at(391);
}

std::vector<std::pair<std::string, int>> RIvoduUserInfoView::actionButtons() const {
    // The buttons depend on the row total, so the total must be set before the toolbar is rebuilt.
    if (tag() == kIpoApplied && page.ntotalline > 0) return {{"修改", kModifyTag}, {"撤单", kCancelTag}};
    if (tag() == kIpoList && page.ntotalline > 0) return {{"申请", kApplyTag}};
    return {};
}

void RIvoduUserInfoView::barAction(int t) {
    const int32_t row = selectedRow();
    switch (t) {
    case kApplyTag:
        // The cast to void lets the message and the return stand in one statement, whatever alert
        // returns.
        if (!hasSelection()) return void(alert("请高亮选择要申请的IPO!", 0));
        if (auto o = ipoDelegate.lock()) o->ShowIpo(cell(row, m_zqdmindex), false, 0, "");
        return;
    case kModifyTag:
        if (!hasSelection()) return void(alert("请高亮选择要修改的IPO!", 0));
        // The refusal applies only if the answer has this column; without it the change form is
        // opened.
        if (m_nkgdbzindex >= 0 && cell(row, m_nkgdbzindex) == "不可改单") return void(alert("该IPO不能改单!", 0));
        if (auto o = ipoDelegate.lock())
            o->ShowIpo(cell(row, m_zqdmindex), true, model::intValue(cell(row, m_nsgslindex)), cell(row, m_ncjbhindex));
        return;
    case kCancelTag: return ipoCancelChecks();
    default: return;
    }
}

// ---- row actions ----

void RIvoduUserInfoView::oneClick(WTInfoComponent&, const WTInfoRow&) {
    jyhasoper();
    const int32_t row = selectedRow();
    if (isPositions()) {
        const std::string code = cell(row, m_zqdmindex);
        if (code.empty()) return;
        gpcode = code;
        const ClientInfo* ci = clientInfo();
        if (broker() == 16) {
            // A five-character code on an account with m_bggflag is passed with -2, anything else
            // with -1: "00700" gives -2 there and "600000" gives -1.
            if (auto q = theDelegate.lock()) q->showStockDetail(code, ci && ci->m_bggflag && code.size() == 5 ? -2 : -1);
            return;
        }
        searchQuote(code);
        return;
    }
    if (tag() != kContract || broker() == 98) return;
    const ClientInfo* ci = clientInfo();
    // Without client info the flag counts as 1, which lets the request through; only 0 and 3 stop
    // it. The alert carries kRiskTag, so that alertAnswered can lead on to cell 138.
    const int32_t risk = ci ? ci->m_nriskflag : 1;
    if (risk == 0 || risk == 3) {
        alert(risk == 0 ? "您尚未进行投资人风险承受能力测评,请先完成测评后继续操作!" : "您的测评已过期,请重新测评!", kRiskTag);
        return;
    }
    const std::string product = cell(row, m_ncpdmindex);
    startanimate();
    request([product](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeQueryDataZqdm(kContract, w, s, product); });
}

// Gives 0 when any link on the way to the first configuration is missing or the list is empty.
int32_t RIvoduUserInfoView::firstTradeType() const {
    const ClientInfo* ci = clientInfo();
    if (ci && ci->qsconfigs && !ci->qsconfigs->jyconfigs.empty() && ci->qsconfigs->jyconfigs.front())
        return ci->qsconfigs->jyconfigs.front()->tradeType;
    return 0;
}

void RIvoduUserInfoView::searchQuote(const std::string& code) {
    auto hub = eGetData.lock();
    if (!hub) return;
    const int32_t tradeType = firstTradeType();
    auto self = std::static_pointer_cast<RIvoduUserInfoView>(shared_from_this());
    // The search runs asynchronously: this method returns at once, and dealTheStockData opens the
    // stock when the answer comes in.
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 9, 4616, 0, 10003, EGetData::getPYXGWithMarketReq(code, tradeType),
        ns::Action::method(self, "dealTheStockData:", &RIvoduUserInfoView::dealTheStockData)));
}

void RIvoduUserInfoView::dealTheStockData(const ns::Value& answer) {
    auto d = answer.dictionary();
    if (!d || d->objectForKey("NUM").intValue() < 1) return;
    const ClientInfo* ci = clientInfo();
    const int32_t tradeType = firstTradeType();
    // The first match wins: m_bgpflag gives 100 even if m_bggflag is also set, and trade type 3
    // gives 102 only when neither flag is set.
    const int16_t wanted = ci && ci->m_bgpflag ? 100 : ci && ci->m_bggflag ? 101 : tradeType == 3 ? 102 : -1;
    auto q = theDelegate.lock();
    if (!q) return;
    for (const StockInfo& s : unboxedList<StockInfo>(d->objectForKey("STOCK")))
        if (EGetData::getMarketTypeFromSetCode(s.setcode) == wanted && s.gpcode) q->showStockDetail(*s.gpcode, s.setcode);
}

void RIvoduUserInfoView::wtCancel(WTInfoComponent&, const WTInfoRow&) {
    jyhasoper();
    const int32_t row = selectedRow();
    if (isPositions()) {
        const std::string code = cell(row, m_zqdmindex);
        if (code.empty()) return;
        auto host = myDelegate.lock();
        if (!host) return;
        if (broker() == 104 && bakParsers) {
            // The row on the grid is mapped to its row in the kept answer, since the fields below
            // are read from the answer and not from the visible cells.
            const int32_t r = answerRow(row);
            const std::string first = bakParsers->getFieldData(r, 721);
            const bool flag = !first.empty();
            // Field 721 is preferred and 723 is the fallback; the flag tells the host which was
            // used. With 721 empty and 723 holding "3", the host gets false and 3.
            const std::string quantity = flag ? first : bakParsers->getFieldData(r, 723);
            host->showSellforQH(code, flag, model::intValue(quantity), bakParsers->getFieldData(r, 123));
            return;
        }
        host->showSell(code);
        return;
    }
    if (tag() == kIpoApplied) return ipoCancelChecks();
    if (tag() == kIpoList) return barAction(kApplyTag);
}

// The list shows the method in words; the broker is sent its number.
std::string RIvoduUserInfoView::ipoMethod(int32_t row) const {
    return trade_answers::ipoMethodNumber(cell(row, m_nrzlxindex));
}

void RIvoduUserInfoView::ipoCancelChecks() {
    const int32_t row = selectedRow();
    // The selection is tested first, because the checks after it read cells of that row.
    if (!hasSelection()) return void(alert("请高亮选择要撤单的IPO!", 0));
    if (m_nkcdbzindex >= 0 && cell(row, m_nkcdbzindex) == "不可撤单") return void(alert("该IPO不能撤单!", 0));
    // Any method number other than 0 counts as a financed application and is refused.
    if (m_nrzlxindex >= 0 && model::intValue(ipoMethod(row)) != 0) return void(alert("融资申购不能撤单!", 0));
    // Remembered so that ipoCancelAnswer can mark this row as done or failed.
    m_ncdindex = row;
    confirm("您确定要取消此IPO申请吗?", confirmedCancel(row), kConfirmTag, "确认", "取消");
}

void RIvoduUserInfoView::alertAnswered(int t, int) {
    if (t == kRiskTag) {
        // Only the risk alert leads to another screen; every other alert just ends the spinner.
        if (auto host = myDelegate.lock()) host->showCell(138);
    }
    stopanimate();
}

void RIvoduUserInfoView::ipoCancelAnswer(const ParseRecv& a) {
    const bool ok = a.bsucflag && !a.IsTimeOut();
    // The note can be filled only when the cancel did not succeed, so of the two refresh calls at
    // the end at most one runs.
    const std::string lost = ok ? std::string() : lostAnswerNote(a, kIpoAppliedList);
    if (grid) ok ? grid->SetSuc(m_ncdindex) : grid->SetFail(m_ncdindex);
    if (ok)
        alert("撤销IPO新股申购已提交!", kResultTag);
    else if (a.btipflag)
        alert(failureBox(a, "您的申请处理失败,原因是:\n" + a.psErrorData, kIpoAppliedList), kResultTag);
    stopanimate();
    if (ok) refreshAfterLostAnswer();
    if (!lost.empty()) afterLostAnswer();
}

void RIvoduUserInfoView::refreshAfterLostAnswer() {
    // A cancel gives the application's money back: the list and the host's funds line ask again.
    refreshpage();
    TradeForm::refreshAfterLostAnswer();
}

TradeForm::Pending RIvoduUserInfoView::confirmedCancel(int32_t row) const {
    // Every column the cancel sends must be in the answer: a cancel without one is not sent.
    for (int32_t position : {m_ncjbhindex, m_nrzjeindex, m_nrzblindex, m_nsxfindex, m_nsgslindex, m_nrzlxindex}) {
        if (position < 0)
            return [](TradeForm& f) {
                f.stopanimate();
                f.alert("您的申请处理失败,原因是:\n委托信息不全,不能撤单", kResultTag);
            };
    }
    // The order row is reused for the IPO's columns, so its member names do not describe the
    // content here: scflags takes field 1168, zhlbs field 1186 and gddms field 212.
    TradeSenders::OrderRow r;
    r.gpCode = cell(row, m_zqdmindex);
    r.Wtbhs = cell(row, m_ncjbhindex);
    r.scflags = cell(row, m_nrzjeindex);
    r.zhlbs = cell(row, m_nrzblindex);
    r.gddms = cell(row, m_nsxfindex);
    // A method number of 0 gives "C", any other "P". Through ipoCancelChecks only "C" gets this
    // far, since financed applications are refused there.
    r.mmbzs = model::intValue(ipoMethod(row)) != 0 ? "P" : "C";
    r.WTnum = cell(row, m_nsgslindex);
    r.WTPrice = ipoMethod(row);
    // The application the box asked about, as the list showed it then (a refresh may move the rows).
    return [r](TradeForm& f) {
        f.request([r](EGetData& hub, int16_t w, uint64_t s) { hub.tradeSenders().sendTradeWTDataTbbz(kIpoCancel, w, s, r); });
    };
}
