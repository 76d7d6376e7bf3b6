/*
 * Asks the server for the data of the shown security, hands the answers to the panels and keeps
 * them fresh with a one-shot timer. showDetail stores the security and sends a combined request
 * whose flag bits follow the visible panels; dealTheHQData feeds the panels and arms the timer.
 * Each refresh then asks for the quote, with ticks if shown, and dealTheRefreshData extends the
 * chart with it or falls back to a whole reload through reloadFlag. Answers to the combined
 * requests name the security they were asked for and are dropped when the screen has moved on.
 * News text is fetched on its own thread and matched by a request number instead.
 */
#include "Classes/Quote/Single/HQView.h"

#include <chrono>

#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/Hub/VersionCheck.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/TimeZone.h"

namespace {

// 1 or more means success; the failure values are told apart in reportFailure.
int32_t statusOf(const ns::Dictionary& d) { return d.objectForKey("RESULTSTAT").intValue(); }

// Today's local date (yyyymmdd) and time.
ns::DateComponents localNow() { return ns::TimeZone::local().components(ns::Date::now()); }
// Year 2030, month 3, day 5 gives 20300305. Later days give larger numbers, so two results can be
// compared with < directly.
int32_t ymd(const ns::DateComponents& c) { return c.year * 10000 + c.month * 100 + c.day; }

}  // namespace

// Cancels everything scheduled for this view on the main run loop, not just the refresh timer.
HQView::~HQView() { ns::RunLoop::main().cancelPerforms(this); }

// Works only while a shared_ptr owns the view, so not in the constructor or the destructor.
std::shared_ptr<HQView> HQView::self() { return std::static_pointer_cast<HQView>(shared_from_this()); }

// The code is compared untrimmed here, unlike in most other places, so it must match gpcode to the
// character. Before the first showDetail nothing matches.
bool HQView::isShown(const ns::Dictionary& d) const {
    return gpcode && d.objectForKey("sendzqdm").stringValue() == *gpcode &&
           d.objectForKey("sendsetcode").intValue() == setcode;
}

// Only these three values are passed on to the hub; another negative status goes by silently.
void HQView::reportFailure(int32_t status) const {
    auto h = hub();
    if (!h) return;
    if (status == 0) h->dealHqTimeout();
    else if (status == -1) h->dealNetError();
    else if (status == -2) h->dealConnError();
}

// The one way out for combined requests. The flag bits choose the parts wanted, and the K-line
// period and page always come from the fxt chart, even when no bars are asked for. The adjusted
// form also carries the chart's fqFlag.
void HQView::sendComb(const std::string& code, int32_t market, int32_t flags, bool adjusted, int16_t reqID,
                      void (HQView::*action)(const ns::Value&), const char* name) {
    auto h = hub();
    if (!h) return;
    const auto m16 = static_cast<int16_t>(market);
    std::vector<uint8_t> body =
        adjusted ? h->getCombDataReqEx(code, m16, flags, fxt->periodIndex, 1, fxt->m_ReadNum, fxt->m_PerReadNum, -1,
                                       kTickWant, fxt->fqFlag, 0)
                 : h->getCombDataReq(code, m16, flags, fxt->periodIndex, 1, fxt->m_ReadNum, fxt->m_PerReadNum, -1,
                                     kTickWant);
    auto op = GetDataOperation::initWithTransferData(h, reqID, kCombReq, h->getTargetFromSetcode(m16), kPort,
                                                     std::move(body), ns::Action::method(self(), name, action));
    // The operation is marked with the view's own gpcode and setcode, not with the arguments.
    // Callers that open another security must therefore store both first, as showDetail does.
    op->SetGpInfo(gpcode.value_or(""), static_cast<int16_t>(setcode));
    h->addOperation(std::move(op));
}

void HQView::decideTickSwitch(int32_t market) {
    // Needs a quote with a non-blank code that is not flagged by zsflag. While a new security is
    // being opened, currInfo is still the former one's, so the decision is made again when the
    // quote arrives.
    const bool shown = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(market)) == 100 && currInfo &&
                       !EGetData::trim(currInfo->gpcode).empty() && !currInfo->zsflag;
    tickSegmentedControl->setAlpha(shown ? 1 : 0);
    // Only a change of state is made: the switch reports every setOn, and an off switch set off
    // again would ask for the ticks once more on every answer.
    if (!shown && tickSegmentedControl->isOn()) tickSegmentedControl->setOn(false, false);
}

// A deep copy, so currInfo does not depend on the answer the quote came in.
void HQView::setCurrInfo(const SinHqInfo& info) { currInfo = info.deepCopy(); }

// ---- opening ------------------------------------------------------------------------------------

void HQView::showDetail(const std::string& code, int32_t market, bool reload) {
    tick->setcode = market;
    // Locked while the request is out. dealTheHQData unlocks it, and so must the early return
    // below, which sends nothing.
    segmentedControl->setEnabled(false);
    decideTickSwitch(market);
    // An exact comparison: any difference in code or market forces a load, even if the caller did
    // not ask for one.
    if (gpcode && (*gpcode != code || setcode != market)) reload = true;
    if (fullTextFlag) hideFullTextView();
    if (!reload && !switchFlag && gpcode && EGetData::trim(gpcode) == EGetData::trim(std::string_view(code)) && setcode == market) {
        segmentedControl->setEnabled(true);
        return;
    }
    // Compared trimmed, so a code that differs only in padding is loaded again but counts as the
    // same security: its half panel stays open and the mark on the minute chart is kept.
    const bool another = !gpcode || EGetData::trim(gpcode) != EGetData::trim(std::string_view(code)) || setcode != market;
    if (another && mineInfoFlag) hideMineView();
    if (fullTickFlag) dismissFullTick();
    // Stored before the request goes out, because sendComb marks the operation with them and
    // isShown compares the answer against them.
    gpcode = code;
    setcode = market;
    int32_t flags;
    int16_t reqID;
    if (showFlag == 2) {
        // Starts the bars from the beginning instead of at the page the chart had reached for the
        // former request.
        fxt->m_ReadNum = 0;
        hq->progressInd->startAnimating();
        fxt->progressInd->startAnimating();
        reqID = 1;
        flags = kQuote | kKLine;
    } else {
        // The chart keeps the day it shows until the answer brings the new one: emptied here, it
        // stayed empty for as long as that answer failed to come.
        if (another) zst->haveMineFlag = false;
        hq->progressInd->startAnimating();
        zst->progressInd->startAnimating();
        reqID = 0;
        flags = kQuote | kMinute;
    }
    // Adds only what is visible. The minute chart with the tick list on gives kQuote | kMinute |
    // kTicks, and with the finance table on kFinance takes the place of kTicks.
    if (tickShowFlag) {
        tick->progressInd->startAnimating();
        flags |= kTicks;
    }
    if (financeShowFlag) {
        financeView->progressInd->startAnimating();
        flags |= kFinance;
    }
    const bool adjusted = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(market)) == 100 && market != -2;
    sendComb(code, market, flags, adjusted, reqID, &HQView::dealTheHQData, "dealTheHQData:");
    // Costs nothing when the F10 panel already belongs to this code, since getTheF10Data then
    // returns at once.
    if (f10ShowFlag) getTheF10Data();
    if (auto main = adjacentDelegate.lock()) {
        paomaShowFLag = main->GetPaomaShowflag();
        if (!paomaShowFLag) {
            main->showThePaoma();
            paomaShowFLag = true;
        }
    }
}

void HQView::dealTheHQData(const ns::Value& answer) {
    // An answer for a security no longer shown leaves before it touches spinners, switch or timer,
    // which by then belong to the newer request.
    const auto d = answer.dictionary();
    if (!d || !isShown(*d)) return;
    const int32_t status = statusOf(*d);
    // q is null both after a failure and after a success that brought no quote; the branches below
    // tell the two apart.
    const SinHqInfo* q = status < 1 ? nullptr : unboxed<SinHqInfo>(d->objectForKey("GGHQ"));
    if (status < 1) {
        reportFailure(status);
    } else if (!q) {
        // The server has no such security (a fund form hands over a fund code of no market): the
        // screen goes on with the one it still shows, rather than asking for the unknown one at
        // every refresh while the panels and the chart show another.
        if (currInfo && (EGetData::trim(currInfo->gpcode) != EGetData::trim(gpcode) || currInfo->setcode != setcode)) {
            gpcode = EGetData::trim(currInfo->gpcode);
            setcode = currInfo->setcode;
            tick->setcode = setcode;
            decideTickSwitch(setcode);
        }
    } else {
        // Comes first because decideTickSwitch reads currInfo. The market named by the quote then
        // replaces the one asked with, and later requests go out under it.
        setCurrInfo(*q);
        decideTickSwitch(currInfo->setcode);
        setcode = currInfo->setcode;
        tick->setcode = setcode;
        gpname = currInfo->gpname.value_or("");
        if (auto main = adjacentDelegate.lock()) main->dealTradeStockInfo(gpcode.value_or(""), setcode);
        // The panels are fed only when the quote is for the code on screen. FLAG tells which parts
        // the answer holds, and a panel whose bit is missing keeps what it shows.
        if (EGetData::trim(currInfo->gpcode) == EGetData::trim(gpcode)) {
            const int32_t flag = d->objectForKey("FLAG").intValue();
            hq->showBase(*currInfo);
            hq->progressInd->stopAnimating();
            if (flag & kMinute) {
                zst->showMinute(unboxedList<Minute_Unit>(d->objectForKey("ZST")), *currInfo);
                zst->progressInd->stopAnimating();
            }
            if (flag & kKLine) {
                // Kept for dealTheMoreData, which measures later pages against it.
                fxt->theOffset = d->objectForKey("FXTOFFSET").intValue();
                fxt->showAnalyse(unboxedList<Analyse_Unit>(d->objectForKey("FXT")), *currInfo);
                fxt->progressInd->stopAnimating();
            }
            if (flag & kTicks) {
                tick->progressInd->stopAnimating();
                auto ticks = unboxedList<TickInfo>(d->objectForKey("TICK"));
                // An empty list does not wipe the rows; the ticks are asked for once more on their
                // own. dealTheTickAndCWData shows its list even when empty, so the two cannot send
                // each other round in a loop.
                if (!ticks.empty()) {
                    tick->zsFlag = currInfo->zsflag;
                    tick->closep = currInfo->closeP;
                    tick->dataPre = currInfo->dataPre;
                    tick->setcode = currInfo->setcode;
                    tick->showTable(std::move(ticks));
                } else {
                    getTheTickAndCWData(gpcode.value_or(""), setcode);
                }
            }
            if (flag & kFinance) {
                financeView->zsFlag = currInfo->zsflag;
                // Without finance data in the answer the table keeps its former contents.
                if (const FinanceData* f = unboxed<FinanceData>(d->objectForKey("CWSJ"))) financeView->showTable(*f);
                financeView->progressInd->stopAnimating();
            }
            reloadFlag = false;
        }
        // Follows every answer that brought a quote. The title that comes back decides the mark on
        // the minute chart, in dealTheMineTitleData.
        if (auto h = hub()) {
            auto op = GetDataOperation::initWithTransferData(
                h, 19, 4630, 0, kPort,
                EGetData::getInfoTitleDataReq(3, 0, 1, gpcode.value_or(""), static_cast<int16_t>(setcode), "", ""),
                ns::Action::method(self(), "dealTheMineTitleData:", &HQView::dealTheMineTitleData));
            op->SetGpInfo(gpcode.value_or(""), static_cast<int16_t>(setcode));
            h->addOperation(std::move(op));
        }
    }
    // Reached after a failure too: the switch is freed, the spinners stop and the timer is armed,
    // so a failed load does not end the refreshing.
    segmentedControl->setEnabled(true);
    switchFlag = false;
    stopProgressInd();
    rearm(refreshDelay());
}

void HQView::getTheTickAndCWData(const std::string& code, int32_t market) {
    // Asks for the right-hand panels alone, without quote or chart. The second switch is locked
    // until the answer is in.
    int32_t flags = 0;
    if (tickShowFlag) flags |= kTicks;
    if (financeShowFlag) flags |= kFinance;
    tickSegmentedControl->setEnabled(false);
    sendComb(code, market, flags, false, 0, &HQView::dealTheTickAndCWData, "dealTheTickAndCWData:");
}

void HQView::dealTheTickAndCWData(const ns::Value& answer) {
    // Done before the checks, so that even an answer that is then dropped frees the switch.
    tickSegmentedControl->setEnabled(true);
    const auto d = answer.dictionary();
    if (!d || !isShown(*d)) return;
    const int32_t status = statusOf(*d);
    if (status < 1) {
        // Without a quote nothing is fed, as the tick list takes its previous close and price
        // precision from currInfo.
        reportFailure(status);
    } else if (currInfo) {
        const int32_t flag = d->objectForKey("FLAG").intValue();
        if (flag & kTicks) {
            tick->zsFlag = currInfo->zsflag;
            tick->closep = currInfo->closeP;
            tick->dataPre = currInfo->dataPre;
            tick->showTable(unboxedList<TickInfo>(d->objectForKey("TICK")));
        }
        if (flag & kFinance) {
            financeView->zsFlag = currInfo->zsflag;
            financeView->setcode = static_cast<int16_t>(currInfo->setcode);
            if (const FinanceData* f = unboxed<FinanceData>(d->objectForKey("CWSJ"))) financeView->showTable(*f);
        }
    }
    tick->progressInd->stopAnimating();
    financeView->progressInd->stopAnimating();
}

// ---- K-line pages --------------------------------------------------------------------------------

void HQView::changeFXTPara() {
    if (!gpcode) return;
    // A new period or adjustment makes the loaded bars useless, so reading starts over at 0.
    // getMoreFXTData leaves m_ReadNum alone and so goes on from where the chart stands.
    fxt->m_ReadNum = 0;
    const bool adjusted = currInfo && EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(currInfo->setcode)) == 100;
    fxt->progressInd->startAnimating();
    sendComb(*gpcode, setcode, kKLine, adjusted, 10, &HQView::dealTheFXTData, "dealTheFXTData:");
}

void HQView::getMoreFXTData() {
    if (!gpcode) return;
    const bool adjusted = currInfo && EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(currInfo->setcode)) == 100;
    fxt->progressInd->startAnimating();
    sendComb(*gpcode, setcode, kKLine, adjusted, 10, &HQView::dealTheMoreData, "dealTheMoreData:");
}

// A failed exchange feeds nothing: the chart keeps its bars.
void HQView::dealTheFXTData(const ns::Value& answer) {
    // Stopped before any check, so a dropped or failed answer does not leave the spinner running.
    fxt->progressInd->stopAnimating();
    const auto d = answer.dictionary();
    if (!d || !isShown(*d)) return;
    const int32_t status = statusOf(*d);
    if (status < 1) {
        reportFailure(status);
        return;
    }
    // The user may have turned back to the minute chart meanwhile. A missing list is also ignored,
    // so it cannot empty the chart.
    if (showFlag != 2 || !currInfo || !d->contains("FXT")) return;
    fxt->theOffset = d->objectForKey("FXTOFFSET").intValue();
    fxt->showAnalyse(unboxedList<Analyse_Unit>(d->objectForKey("FXT")), *currInfo);
}

void HQView::dealTheMoreData(const ns::Value& answer) {
    fxt->progressInd->stopAnimating();
    const auto d = answer.dictionary();
    if (!d || !isShown(*d)) return;
    // Held across the comparison with theOffset and its update, so two pages cannot both be
    // measured against the same old offset.
    std::lock_guard<std::mutex> hold(moreFxtDataCondition);
    const int32_t status = statusOf(*d);
    if (status < 1) {
        reportFailure(status);
        return;
    }
    const int32_t n = d->objectForKey("FXTOFFSET").intValue();
    const int16_t type = currInfo ? EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(currInfo->setcode)) : 100;
    // For other market types a page counts only if its offset is lower than the last one taken.
    // With theOffset at 400, a page at 200 is added and theOffset becomes 200; the same page
    // arriving again is refused, so no bars are doubled. Types 101 and 102 skip this test.
    if (type == 101 || type == 102 || n < fxt->theOffset) {
        fxt->updateKLine(unboxedList<Analyse_Unit>(d->objectForKey("FXT")));
        fxt->theOffset = n;
    }
}

void HQView::dealTheMineTitleData(const ns::Value& answer) {
    const auto d = answer.dictionary();
    // A failed request says nothing about the titles, so the mark stays as it is.
    if (!d || !isShown(*d) || statusOf(*d) < 1) return;
    if (d->objectForKey("TITLENUM").intValue() < 1) {
        if (zst->haveMineFlag) {
            zst->haveMineFlag = false;
            zst->setNeedsDisplay();
        }
        return;
    }
    const auto titles = unboxedList<MineInfo>(d->objectForKey("INFOTITLE"));
    // Only a first title dated today, by local date, sets the mark. An older title neither sets
    // nor clears it, and the chart is redrawn only when the mark changes.
    if (!titles.empty() && titles[0].time_ymd == ymd(localNow()) && !zst->haveMineFlag) {
        zst->haveMineFlag = true;
        zst->setNeedsDisplay();
    }
}

// ---- F10 -----------------------------------------------------------------------------------------

void HQView::getTheF10Data() {
    auto h = hub();
    // The panel's code is set when the request goes out, not when the answer comes, so repeated
    // calls while waiting send nothing more.
    if (!h || !gpcode || EGetData::trim(f10->gpcode) == EGetData::trim(gpcode)) return;
    // The titles are emptied before the table reloads, so the former security's list is gone while
    // the new one is on its way.
    h->f10title_data.clear();
    f10->myTableView->reloadData();
    f10->textView->setText("");
    f10->gpcode = gpcode;
    f10->setcode = setcode;
    auto op = GetDataOperation::initWithTransferData(
        h, 3, 4611, h->getTargetFromSetcode(static_cast<int16_t>(setcode)), kPort,
        EGetData::getF10CFGReq(*gpcode, static_cast<int16_t>(setcode)),
        ns::Action::method(self(), "getTheF10", &HQView::getTheF10));
    op->SetGpInfo(*gpcode, static_cast<int16_t>(setcode));
    h->addOperation(std::move(op));
}

void HQView::getTheF10() {
    // Receives no answer value; the titles are read from the hub's f10title_data.
    auto h = hub();
    if (!h) return;
    f10->showFlag = !h->f10title_data.empty();
    f10->myTableView->reloadData();
    // Acts as if the first row had been tapped, so the panel opens with a text instead of a bare
    // list.
    if (f10->showFlag) f10->didSelectRow(*f10->myTableView, ui::IndexPath{0, 0});
    else h->f10Txt_data = std::string(kNoData);
}

// ---- news text -----------------------------------------------------------------------------------

void HQView::showInfoDetail(const std::string& key) {
    // The waiting notice goes where the text will appear: the full-screen view if it is open,
    // otherwise the half panel, which is opened if needed.
    if (fullTextFlag) {
        fullTitleView->setText(kLoading);
        fullTextView_->setText("");
    } else {
        if (!textShowFlag) showTextView();
        textView->setTheText(std::nullopt, std::string(kLoading), std::nullopt);
    }
    auto h = hub();
    if (!h) return;
    // Numbers the requests so that only the latest one counts. If 4 is still out when 5 is sent,
    // the text for 4 is dropped whenever it arrives.
    const uint64_t request = ++m_infoRequest;
    // The thread holds the view weakly, so a slow fetch does not keep a closed screen alive.
    std::weak_ptr<HQView> weak = self();
    // The thread only fetches; the text travels to the main thread with the request it answers.
    ns::Thread::detach("hq-infotext", [weak, h, key, request] {
        // Stays empty when there is no link or the exchange fails; showNewsText turns that into
        // the no-data notice.
        std::string text;
        {
            auto view = weak.lock();
            if (!view) return;
            std::lock_guard<std::mutex> one(view->infoCondition);
            view.reset();
            if (h->clientinfos && h->clientinfos->m_nQsbs == 16) {
                text = h->getInformationTextData(key);
            } else if (const auto& comm = h->g_pEComm()) {
                const std::vector<uint8_t> body = EGetData::getInfoTextDataReq(0, 0, 30000, key);
                const HqResultData data =
                    comm->sendIt(body, 4631, kPort, static_cast<uint16_t>(body.size()), EGetData::GetZxBtTarget());
                if (data.resultStat >= 1) {
                    ns::Dictionary result;
                    EGetData::getInfoTextDataAns(data, result);
                    text = result.objectForKey("INFOTEXT").stringValue();
                }
            }
        }
        ns::RunLoop::main().post([weak, request, text = std::move(text)]() mutable {
            if (auto view = weak.lock()) view->dealTheInfoText(request, std::move(text));
        });
    });
}

void HQView::dealTheInfoText(uint64_t request, std::string text) {
    if (request != m_infoRequest) return;
    // The full-screen text shows the hub's current text.
    if (auto h = hub()) h->currentString = text;
    showNewsText(text);
    if (auto h = hub()) h->m_bzxoverflag = true;
}

void HQView::showNewsText(const std::string& text) {
    auto h = hub();
    // Title and time are the hub's current ones and do not travel with the text.
    const std::string title = h ? h->currTitleString.value_or("") : "";
    const std::string time = h ? h->currTimeString.value_or("") : "";
    if (fullTextFlag) {
        // Only the title line changes here, because showInfoDetail has already emptied the text
        // below it.
        if (text.empty()) {
            fullTitleView->setText(kNoData);
        } else {
            fullTitleView->setText(title + "\r" + time);
            fullTextView_->setText(text);
        }
        return;
    }
    if (text.empty()) textView->setTheText(std::nullopt, std::string(kNoData), std::nullopt);
    else textView->setTheText(text, title, time);
}

// ---- refresh -------------------------------------------------------------------------------------

double HQView::refreshDelay() const {
    // Market type 102 is asked every second whatever interval is set. Without a hub the result is
    // 0, which rearm takes as no timer.
    auto h = hub();
    const double interval = h ? h->refreshTime : 0;
    if (currInfo && EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(currInfo->setcode)) == 102) return 1;
    return interval;
}

void HQView::rearm(double delay) {
    auto& loop = ns::RunLoop::main();
    // Cancelled first, so at most one refresh is pending. The name must be the same as in
    // performAfter and stopRefreshData, since the cancelling goes by it.
    loop.cancelPerforms(this, "getTheRefreshData", ns::Value());
    // No interval set (0) means no timer: a zero delay would ask the server again at once after
    // every answer.
    if (delay <= 0) return;
    loop.performAfter(delay, ns::Action::method(self(), "getTheRefreshData", &HQView::getTheRefreshData));
}

void HQView::stopRefreshData() { ns::RunLoop::main().cancelPerforms(this, "getTheRefreshData", ns::Value()); }

void HQView::getTheRefreshData() {
    auto h = hub();
    // Leaves without arming the timer, so refreshing rests until a later answer arms it again.
    if (!h || !gpcode) return;
    const ClientInfo* ci = h->clientinfos.get();
    const bool allowed = h->netStat() != 0 && h->b_yesterday < 1 && h->theRefreshFLag() &&
                         (!h->showAlertFlag() || h->clickAlertFlag()) && ci && ci->hqParams &&
                         ci->hqParams->bautorefreshhq;
    // Not allowed now is not the end: the timer runs on and the conditions are tested anew next
    // time, so refreshing resumes by itself once they hold.
    if (!allowed) {
        rearm(h->refreshTime);
        return;
    }
    // Set by an earlier answer that the chart could not take in. Only a full answer with a
    // matching quote clears it.
    if (reloadFlag) {
        reloadTheHqData();
        return;
    }
    const int32_t market = currInfo ? currInfo->setcode : setcode;
    // For these markets a quote dated before today means there is nothing newer to fetch yet, so
    // only the timer is set again.
    if (market >= 2 && currInfo && currInfo->hqdate < ymd(localNow())) {
        rearm(h->refreshTime);
        return;
    }
    // The number of minute points the chart should hold by now. If it is 100 and the chart of this
    // security already has 100, no request is sent this time.
    const int16_t minutes =
        h->getTimeDistanceWithMarketID(static_cast<uint8_t>(market), EGetData::trim(currInfo ? currInfo->gpcode : gpcode));
    // A whole day on the chart needs no more, but only a day of the security shown: another's, kept
    // while its answer was out, must give way to this one's.
    if (chartShowsTheSecurity() && static_cast<int32_t>(zst->m_MinuteData.size()) >= minutes) {
        rearm(h->refreshTime);
        return;
    }
    if (fullTickFlag) tickdetail->refreshPage();
    // No chart data is asked for; dealTheRefreshData extends the chart from the quote itself.
    sendComb(*gpcode, setcode, tickShowFlag ? kQuote | kTicks : kQuote, false, 0, &HQView::dealTheRefreshData,
             "dealTheRefreshData:");
}

bool HQView::chartShowsTheSecurity() const {
    // Looks at the quote the minute chart was last fed with, not at the view's own, as the two
    // differ while an answer is out.
    return gpcode && zst->currInfo && EGetData::trim(zst->currInfo->gpcode) == EGetData::trim(gpcode) &&
           zst->currInfo->setcode == setcode;
}

void HQView::dealTheRefreshData(const ns::Value& answer) {
    const auto d = answer.dictionary();
    if (!d || !isShown(*d)) return;
    // Without a usable quote the feeding below is skipped, but the timer is still armed at the
    // end, or a pending reload carried out.
    const SinHqInfo* q = statusOf(*d) >= 1 ? unboxed<SinHqInfo>(d->objectForKey("GGHQ")) : nullptr;
    if (q) {
        setCurrInfo(*q);
        decideTickSwitch(currInfo->setcode);
    }
    if (q && currInfo->closeP > 0.01f && EGetData::trim(currInfo->gpcode) == EGetData::trim(gpcode)) {
        // The quote panel still shows another security, so updating only the quote would mix the
        // two; a whole load is asked for instead.
        if (!hq->currInfo || EGetData::trim(currInfo->gpcode) != EGetData::trim(hq->currInfo->gpcode)) {
            reloadFlag = true;
        } else {
            hq->showBase(*currInfo);
            if (d->objectForKey("FLAG").intValue() & kTicks) {
                tick->zsFlag = currInfo->zsflag;
                tick->closep = currInfo->closeP;
                tick->dataPre = currInfo->dataPre;
                tick->setcode = currInfo->setcode;
                tick->showTable(unboxedList<TickInfo>(d->objectForKey("TICK")));
                tick->progressInd->stopAnimating();
            }
        }
        const ns::Date moment = ns::Date::now();
        auto h = hub();
        // The charts are extended only when the local date agrees with the hub's sysYMD. The
        // minute then comes from the server's clock, worked out from the local moment and the
        // stored differences, so a clock that runs wrong does not put the price in the wrong
        // place.
        if (h && ymd(ns::TimeZone::local().components(moment)) == h->sysYMD) {
            const auto server =
                version_check::serverNow(h->hourDiff, h->minuteDiff, h->secondDiff, moment.timeIntervalSince1970());
            const int hour = server.hour, minute = server.minute;
            // Both refresh calls return false when the quote could not be fitted in, and that
            // turns into a whole reload. So does a chart of another security, and a minute chart
            // that already holds its 240 points.
            if (showFlag == 2) {
                if (!fxt->currInfo || EGetData::trim(fxt->currInfo->gpcode) != EGetData::trim(currInfo->gpcode))
                    reloadFlag = true;
                else
                    reloadFlag = !fxt->refreshAnalyse(*currInfo, server.ymd, hour, minute);
            } else if (showFlag == 1) {
                // An empty chart has nothing a quote can extend: it needs the whole day.
                if (zst->m_MinuteData.size() == 240 || zst->m_MinuteData.empty())
                    reloadFlag = true;
                else if (!zst->currInfo || EGetData::trim(zst->currInfo->gpcode) != EGetData::trim(currInfo->gpcode))
                    reloadFlag = true;
                else
                    reloadFlag = !zst->refreshMinute(*currInfo, hour, minute);
            }
        }
    }
    // Stops the cycle: neither a reload nor a new timer follows.
    if (endFlag) return;
    // The timer is not armed on this path, because the reload's answer does it in dealTheHQData.
    if (reloadFlag) {
        reloadTheHqData();
        return;
    }
    rearm(refreshDelay());
}

void HQView::reloadTheHqData() {
    // The pending refresh is dropped so that it does not overlap with the full request. With no
    // security the timer stays off.
    stopRefreshData();
    if (!gpcode) return;
    int32_t flags;
    int16_t reqID;
    hq->progressInd->startAnimating();
    if (showFlag == 1) {
        zst->progressInd->startAnimating();
        flags = kQuote | kMinute;
        reqID = 0;
    } else {
        fxt->m_ReadNum = 0;
        fxt->progressInd->startAnimating();
        flags = kQuote | kKLine;
        reqID = 1;
    }
    // Ticks are added only while their list is on; the finance data is left out, so an open
    // finance table keeps what it has.
    if (tickShowFlag) {
        tick->progressInd->startAnimating();
        flags |= kTicks;
    }
    sendComb(*gpcode, setcode, flags, false, reqID, &HQView::dealTheHQData, "dealTheHQData:");
}
