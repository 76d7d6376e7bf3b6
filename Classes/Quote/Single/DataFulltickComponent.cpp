/*
 * Pages through a day's ticks held by a remote list and paints them in columns. A page method
 * updates the name, starts the spinner and defers its request by one run loop turn; the answer
 * goes through accept and then replaces, shifts or extends m_tickData. nstartxh is the zero-based
 * position of the first shown tick, ncurpagenum the page's count, ntotalline the day's total, and
 * leftTickNum the stored ticks hidden in front; they have to change together. setFrame must have
 * run before a request, since it sets pageTickNum and so the page size. drawRect works from this
 * state alone.
 */
#include "Classes/Quote/Single/DataFulltickComponent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/GlobalVar.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Lists/QuoteFailure.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Graphics.h"

namespace {

// The pattern must consume exactly one double. snprintf cuts longer output to fit the 48 bytes,
// terminator included.
std::string format(const char* pattern, double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

std::string integer(long long v) { return std::to_string(v); }

}  // namespace

std::shared_ptr<DataFulltickComponent> DataFulltickComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub,
                                                                   float titleHeight, float titleFont) {
    auto self = ui::make<DataFulltickComponent>(frame);
    DataFulltickComponent& s = *self;
    s.eGetData = hub;
    s.titleHeight = titleHeight;
    s.titleFont = titleFont;
    s.setClipsToBounds(true);
    s.setBackgroundColor(screen::color(hub, &tagEMBCLRCFG::HQ_BACKCOLOR));
    const double W = frame.width(), H = frame.height();
    s.progressInd = ui::make<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    s.progressInd->setFrame(cg::Rect(W / 2, H / 2, 20, 20));
    s.progressInd->setTag(1);
    s.dName = ui::make<ui::Label>(cg::Rect());
    s.dName->setFont(ui::Font::systemFont(17));
    s.dName->setBackgroundColor(ui::Color::clear());
    s.dName->setTextAlignment(ui::TextAlignment::Right);
    s.dName->setTextColor(screen::color(hub, &tagEMBCLRCFG::HQ_BIGTITLECOLOR));
    s.dName->setText("股票名称");
    // The buttons belong to the view, so their action holds it weakly; a strong pointer would form
    // a cycle and keep the view alive.
    std::weak_ptr<DataFulltickComponent> weak = self;
    auto button = [&](const char* image, const char* pressed) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setImage(QorNSExtendedData::QorimageNamed(image), ui::StateNormal);
        b->setImage(QorNSExtendedData::QorimageNamed(pressed), ui::StateHighlighted);
        b->addTarget(ns::Action("addVADClick:", [weak](const ns::Value&) {
                         if (auto me = weak.lock()) me->addVADClick();
                     }),
                     ui::TouchUpInside);
        // Both buttons start invisible and stay so until checkIsInVAD knows which one applies.
        // They share one handler, which tells them apart by addFlag.
        b->setAlpha(0);
        return b;
    };
    s.addBtn = button("add1.png", "add1_press.png");
    s.deleteBtn = button("delete1.png", "delete1_press.png");
    s.tickrect = cg::Rect(0, 2 * titleHeight, W - 50, H - 2 * titleHeight - 40);
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{s.dName, s.addBtn, s.deleteBtn, s.progressInd})
        s.addSubview(v);
    return self;
}

// One row's height is held back, then a row is added when more than 10 points are left over.
// Height 400 gives 360 / 20 - 1 = 17 rows; height 415 gives 17.75, cut to 17, and the remainder 15
// makes it 18. A small height can give 0 or less, which drawRect checks for.
int32_t DataFulltickComponent::rowsFor(double height) {
    const int32_t rows = static_cast<int32_t>((height - 40) / kRowHeight - 1);
    return rows + (static_cast<int32_t>(height - 40) % 20 > 10 ? 1 : 0);
}

void DataFulltickComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // make creates dName before the buttons, and a frame set before that has no children to lay
    // out.
    if (!dName) return;
    const double W = frame.width(), H = frame.height();
    viewWidth = static_cast<float>(W);
    viewHeight = static_cast<float>(H);
    dName->setFrame(cg::Rect(W - 217, 6, 177, 30));
    addBtn->setFrame(cg::Rect(W - 35, 1, 40, 40));
    deleteBtn->setFrame(cg::Rect(W - 35, 1, 40, 40));
    progressInd->setFrame(cg::Rect(W / 2, H / 2, 30, 30));
    tickrect = cg::Rect(0, 2 * titleHeight, W, H - 2 * titleHeight - 2);
    // The page size follows the new height for later requests; ticks already loaded are kept and
    // merely laid out again.
    pageTickNum = rowsFor(H);
    setNeedsDisplay();
}

// ---- requests ----

void DataFulltickComponent::later(void (DataFulltickComponent::*step)()) {
    std::weak_ptr<DataFulltickComponent> weak = std::static_pointer_cast<DataFulltickComponent>(shared_from_this());
    ns::RunLoop::main().scheduledTimer(0, ns::Action("page", [weak, step](const ns::Value&) {
                                           if (auto self = weak.lock()) ((*self).*step)();
                                       }),
                                       false);
}

// Asks for one page of ticks from position startx for the host's current stock. The code and
// setcode are read at sending time, not when the gesture happened. Without a hub or host no
// request goes out.
void DataFulltickComponent::send(int16_t reqID, int32_t startx, void (DataFulltickComponent::*handler)(const ns::Value&),
                                 const char* action) {
    auto hub = eGetData.lock();
    auto host = myDelegate.lock();
    if (!hub || !host) return;
    const auto setcode = static_cast<int16_t>(host->getgpsetcode());
    auto body = EGetData::getTickDataReqEx(host->getgpcode(), setcode, static_cast<int16_t>(startx),
                                           static_cast<int16_t>(pageSize()));
    auto self = std::static_pointer_cast<DataFulltickComponent>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(hub, reqID, 4608, hub->getTargetFromSetcode(setcode), 3005,
                                                             std::move(body), ns::Action::method(self, action, handler)));
}

// Marks the panel busy as well as showing the spinner: IsCanQueryOther reads m_bbusy, and
// stopanimate clears it. The indicator is added again if it has been taken out of the view.
void DataFulltickComponent::startanimate() {
    if (progressInd->superview() != this) addSubview(progressInd);
    progressInd->setFrame(cg::Rect(frame().width() / 2 - 15, frame().height() / 2 - 15, 30, 30));
    bringSubviewToFront(progressInd.get());
    m_bbusy = true;
    progressInd->startAnimating();
}

void DataFulltickComponent::stopanimate() {
    progressInd->stopAnimating();
    m_bbusy = false;
}

void DataFulltickComponent::firstpage() {
    dealTheName();
    // The name is refreshed even when the request is refused. A start of 0 means the first page is
    // already shown.
    if (!IsCanQueryOther() || nstartxh == 0) return;
    nstartxh = 0;
    startanimate();
    later(&DataFulltickComponent::firstpage1);
}

void DataFulltickComponent::firstpage1() {
    // A total of 0 empties the page line until the answer brings the new one.
    ntotalline = 0;
    send(FirstPage, 0, &DataFulltickComponent::dealTheFirstTickData, "dealTheFirstTickData:");
}

void DataFulltickComponent::previouspage() {
    dealTheName();
    if (!IsCanQueryOther() || nstartxh == 0) return;
    startanimate();
    later(&DataFulltickComponent::previouspage1);
}

void DataFulltickComponent::previouspage1() {
    // The start is clamped at 0 but a full page is still asked for. From position 30 with pages of
    // 51 the request covers 0 to 50 and overlaps the ticks now shown.
    send(PreviousPage, std::max(0, nstartxh - pageSize()), &DataFulltickComponent::dealThePreviousTickData,
         "dealThePreviousTickData:");
    // The busy mark ends once the request is handed over, whereas the first and last page keep it
    // until their answer arrives.
    stopanimate();
}

void DataFulltickComponent::nextpage() {
    dealTheName();
    startanimate();
    later(&DataFulltickComponent::nextpage1);
}

void DataFulltickComponent::nextpage1() {
    // Starts right after the last shown tick: a page at 120 with 51 ticks continues at 171.
    send(NextPage, nstartxh + ncurpagenum, &DataFulltickComponent::dealTheNextTickData, "dealTheNextTickData:");
    stopanimate();
}

// Clears the position before the busy test, so the counters are reset even if no request follows.
// The old ticks stay in m_tickData until an answer replaces them.
void DataFulltickComponent::endpage() {
    dealTheName();
    ntotalline = 0;
    leftTickNum = 0;
    xpos = 0;
    nstartxh = 0;
    ncurpagenum = 0;
    if (!IsCanQueryOther()) return;
    startanimate();
    later(&DataFulltickComponent::endpage1);
}

void DataFulltickComponent::endpage1() {
    ntotalline = 0;
    send(LastPage, -1, &DataFulltickComponent::dealTheEndTickData, "dealTheEndTickData:");
}

// ntotalline is also the zero-based position of the first tick not yet known, so the request
// brings just what is new. It shares the next page's id but has its own handler, and shows no
// spinner.
void DataFulltickComponent::refreshPage() {
    send(NextPage, static_cast<int32_t>(ntotalline), &DataFulltickComponent::dealTheRefreshData, "dealTheRefreshData:");
}

// ---- answers ----

std::optional<DataFulltickComponent::Page> DataFulltickComponent::accept(const ns::Value& answer) {
    const ns::DictRef d = answer.dictionary();
    // An answer without a dictionary counts as status -1 and is reported like any other failure.
    const int32_t status = d ? d->objectForKey("RESULTSTAT").intValue() : -1;
    if (status < 1) {
        reportQuoteFailure(eGetData, status);
        return std::nullopt;
    }
    auto host = myDelegate.lock();
    // From here on an answer is dropped without a report: the host is gone, has no usable previous
    // close, or its quote is for another stock.
    if (!host || !host->IsCurrinfoclosep()) return std::nullopt;
    if (!host->IsCurrinfogpcodenil()) {
        if (!host->IsSameGpcode()) return std::nullopt;
        // Runs before the ticks are handed on, so the repaint that follows uses the index flag,
        // close and decimals of this stock.
        host->SetTickDetailInfo();
    }
    Page page;
    const ns::Value list = d->objectForKey("TICK");
    page.ticks = unboxedList<TickInfo>(list);
    // The two texts after the ticks: the start within the day, then the day's total.
    std::vector<std::string> texts;
    // Ticks and texts share one list; whatever does not unbox as a TickInfo is taken as a text.
    if (auto array = list.array())
        for (const auto& item : *array)
            if (!unboxed<TickInfo>(item)) texts.push_back(item.stringValue());
    // The texts are read from the back: "120", "171" give start 120 and total 171. With a single
    // text the total is set and the start stays empty, which the refresh handler treats as
    // unusable.
    if (!texts.empty()) page.total = static_cast<uint32_t>(std::strtoul(texts.back().c_str(), nullptr, 10));
    if (texts.size() >= 2) page.start = std::atoi(texts[texts.size() - 2].c_str());
    return page;
}

void DataFulltickComponent::curl(bool up) {
    ui::View::beginAnimations("animationID");
    ui::View::setAnimationDuration(0.5);
    ui::View::setAnimationCurve(0);
    ui::View::setAnimationTransition(up ? 3 : 4, this, true);
    ui::View::commitAnimations();
}

void DataFulltickComponent::takeEarlierPage(const ns::Value& answer, bool first) {
    if (auto page = accept(answer)) {
        m_tickData = std::move(page->ticks);
        ncurpagenum = static_cast<int32_t>(m_tickData.size());
        leftTickNum = 0;
        // The start moves back by the count received, not the page size. At 120 with 51 ticks it
        // becomes 69; at 30 it would be negative and is held at 0.
        nstartxh = first ? 0 : std::max(0, nstartxh - ncurpagenum);
        // Off the last page, so a refresh updates the total but appends no ticks.
        endPageFlag = false;
        ntotalline = page->total.value_or(0);
        if (screen::client(eGetData).m_nQsbs != kQuietBroker) curl(false);
        setNeedsDisplay();
    }
    stopanimate();
}

void DataFulltickComponent::dealTheFirstTickData(const ns::Value& answer) { takeEarlierPage(answer, true); }

void DataFulltickComponent::dealThePreviousTickData(const ns::Value& answer) { takeEarlierPage(answer, false); }

void DataFulltickComponent::dealTheEndTickData(const ns::Value& answer) {
    if (auto page = accept(answer)) {
        m_tickData = std::move(page->ticks);
        ncurpagenum = static_cast<int32_t>(m_tickData.size());
        leftTickNum = 0;
        ntotalline = page->total.value_or(0);
        // The answer's own start is not used; the position is worked out from the end: total 171
        // with 51 ticks gives 120. The 64-bit subtraction lets a total below the count come out
        // negative and be clamped, where unsigned arithmetic would wrap.
        nstartxh = std::max<int64_t>(0, static_cast<int64_t>(ntotalline) - ncurpagenum);
        endPageFlag = true;
        // The first answer appears without a page curl. The flag is cleared below even if that
        // answer was refused.
        if (!m_bfirstflag) curl(true);
        setNeedsDisplay();
    }
    m_bfirstflag = false;
    stopanimate();
}

void DataFulltickComponent::dealTheNextTickData(const ns::Value& answer) {
    std::optional<Page> page = accept(answer);
    if (!page) {
        stopanimate();
        return;
    }
    ntotalline = page->total.value_or(0);
    const int32_t P = pageSize();
    // More ticks than a page were never asked for: only the last page's worth is kept.
    if (static_cast<int32_t>(page->ticks.size()) > P)
        page->ticks.erase(page->ticks.begin(), page->ticks.end() - P);
    const int32_t f = static_cast<int32_t>(page->ticks.size());
    // Nothing follows the current page, so it stays as it is, with just the total updated.
    if (f <= 0) {
        stopanimate();
        return;
    }
    // A full page replaces the old one, and the start advances by the number of ticks that were
    // shown.
    if (f == P) {
        nstartxh += ncurpagenum;
        m_tickData = std::move(page->ticks);
        ncurpagenum = f;
    } else {
        // A short answer is topped up with the newest ticks already shown so that the page stays
        // full. With pages of 51, 51 shown and 20 new, 31 are kept, the oldest 20 go and the start
        // rises by 20. If the old ticks all fit beside the new ones, none are dropped and the
        // start stays.
        std::vector<TickInfo> shown = shownTicks();
        const int32_t keep = P - f;
        const int32_t old = static_cast<int32_t>(shown.size());
        if (old > keep) shown.erase(shown.begin(), shown.begin() + (old - keep));
        if (keep < old) nstartxh += f;
        shown.insert(shown.end(), page->ticks.begin(), page->ticks.end());
        m_tickData = std::move(shown);
        ncurpagenum = static_cast<int32_t>(m_tickData.size());
    }
    // The list was rebuilt from visible ticks, so none are hidden in front any more.
    leftTickNum = 0;
    // Reaching the day's total, such as 120 + 51 = 171, marks the last page and lets refreshes
    // append to it.
    endPageFlag = static_cast<uint32_t>(nstartxh + ncurpagenum) == ntotalline;
    if (screen::client(eGetData).m_nQsbs != kQuietBroker) curl(true);
    setNeedsDisplay();
    stopanimate();
}

void DataFulltickComponent::dealTheRefreshData(const ns::Value& answer) {
    std::optional<Page> page = accept(answer);
    if (!page) return;
    // On an earlier page the ticks stay put and just the total in the page line grows. A missing
    // total keeps the old one.
    if (!endPageFlag) {
        ntotalline = page->total.value_or(ntotalline);
        setNeedsDisplay();
        return;
    }
    if (page->ticks.empty()) return;
    const int32_t count = static_cast<int32_t>(page->ticks.size());
    // Appending needs ticks that start exactly where the known ones end, and no more than a page
    // of them. A gap, or a second answer for a start already passed, reloads the last page
    // instead, so ticks are neither skipped nor doubled.
    if (!page->start || !page->total || static_cast<uint32_t>(*page->start) != ntotalline ||
        static_cast<int64_t>(*page->total) - *page->start > pageSize()) {
        endpage();
        return;
    }
    ntotalline = *page->total;
    // The window slides without erasing: the new ticks go to the back and as many in front become
    // hidden. From 120 with 51 shown, three new ticks give leftTickNum 3 and nstartxh 123, and
    // ncurpagenum stays 51.
    m_tickData.insert(m_tickData.end(), page->ticks.begin(), page->ticks.end());
    leftTickNum += count;
    nstartxh += count;
    setNeedsDisplay();
}

// Returns a copy, which dealTheNextTickData can trim freely. The clamp matters because
// releasetickdata empties the list without resetting leftTickNum; the result is then empty instead
// of a range past the end.
std::vector<TickInfo> DataFulltickComponent::shownTicks() const {
    const size_t from = std::min(m_tickData.size(), static_cast<size_t>(std::max(0, leftTickNum)));
    return std::vector<TickInfo>(m_tickData.begin() + static_cast<std::ptrdiff_t>(from), m_tickData.end());
}

// ---- texts ----

std::string DataFulltickComponent::getTimeFromMinute(int32_t minute) {
    const int32_t h = minute / 60, m = minute % 60;
    std::string out = minute < 600 ? "0" : "";
    out += std::to_string(h) + ":";
    if (m == 0) out += "00";
    else if (m < 10) out += "0" + std::to_string(m);
    else out += std::to_string(m);
    return out;
}

std::string DataFulltickComponent::volumeText(int32_t v, int16_t marketClass, bool index) {
    if (marketClass == 100) {
        if (!index) return integer(v);
        // An index of class 100 is scaled by 100 first, in double because the product could
        // overflow 32 bits. A volume of 250 becomes 25000 and shows as "2万", cut rather than
        // rounded; 1500000 becomes "1.5亿".
        const double s = static_cast<double>(v) * 100;
        if (s > 100000000) return format("%.1f亿", s / 100000000);
        if (s >= 10001) return integer(v / 100) + "万";
        return format("%.0f", s);
    }
    if (v > 100000000) return format("%.1f亿", v / 100000000.0);
    // This must come before the whole-number case below: 25000 reads "2.5万" here and "2万" there.
    if (marketClass == 102 && index && v >= 10001) return format("%.1f万", v / 10000.0);
    // An index of class 101 keeps its plain digits up to 100000; the others switch to 万 from
    // 10001.
    const int32_t floor = marketClass == 101 && index ? 100001 : 10001;
    if (v >= floor) return integer(v / 10000) + "万";
    return integer(v);
}

std::string DataFulltickComponent::pageLine() const {
    if (ntotalline == 0) return "";
    // Positions are stored from 0 but shown from 1: start 120 with 51 ticks reads 121-171. An
    // empty page shows the total alone.
    std::string line = ncurpagenum >= 1 ? "当前" + std::to_string(nstartxh + 1) + "-" +
                                              std::to_string(nstartxh + ncurpagenum) + "笔/共" +
                                              std::to_string(ntotalline) + "笔  "
                                        : "共" + std::to_string(ntotalline) + "笔";
    return line + "   (双击 返回 上下滑 翻页)";
}

void DataFulltickComponent::drawRect(const cg::Rect&) {
    cg::Context* ctx = ui::currentContext();
    if (!ctx) return;
    auto color = [&](_COLORREF tagEMBCLRCFG::*entry) { return screen::color(eGetData, entry); };
    const double x = tickrect.minX(), y = tickrect.minY(), w = tickrect.width(), h = tickrect.height();
    const int C = bfullscreen ? 4 : 3;
    // Antialiasing is off for the grid so its one-point lines stay sharp, and back on before the
    // text.
    ctx->setShouldAntialias(false);
    ctx->setStrokeColor(color(&tagEMBCLRCFG::HQ_AXISCOLOR).cgColor());
    ctx->setLineWidth(1);
    auto line = [&](double x0, double y0, double x1, double y1) {
        ctx->moveTo(x0, y0);
        ctx->addLineTo(x1, y1);
        ctx->strokePath();
    };
    line(x + 1, y, x + w - 3, y);
    line(x + w - 2, y, x + w - 2, y + h);
    line(x + w - 3, y + h, x + 1, y + h);
    line(x + 1, y + h, x + 1, y);
    for (int k = 1; k < C; ++k) line(x + k * w / C, y + 1, x + k * w / C, y + h - 1);
    ctx->setShouldAntialias(true);

    const ui::Font font = ui::Font::systemFont(ui::Font::systemFontSize());
    auto text = [&](const std::string& s, const cg::Rect& r, const ui::Color& c) {
        ctx->setFillColor(c.cgColor());
        ui::drawInRect(s, r, font);
    };
    const double titleY = y - 1.5 * titleHeight + 2;
    text("分时成交明细", cg::Rect(x + 5, titleY, 150, titleHeight), color(&tagEMBCLRCFG::HQ_BIGTITLECOLOR));
    if (ntotalline != 0)
        text(pageLine(), cg::Rect(x + 120, titleY, w - 160, titleHeight), color(&tagEMBCLRCFG::Grid_NoData_Color));
    // The loop divides by the rows per column, so a panel with no room stops after the heading.
    if (pageTickNum <= 0) return;

    const int16_t cls = EGetData::getMarketTypeFromSetCode(mySetcode);
    const bool futures = cls == 102;
    const std::vector<TickInfo> ticks = shownTicks();
    for (size_t i = 0; i < ticks.size(); ++i) {
        const TickInfo& t = ticks[i];
        // A tick with minute 0 ends the list; whatever follows it is not drawn.
        if (t.minute == 0) break;
        // Columns fill from top to bottom: with 17 rows, tick 20 lands in the second column,
        // fourth row.
        int c = static_cast<int>(i) / pageTickNum;
        if (c >= 3 && !bfullscreen) break;
        if (bfullscreen && c > 3) c = 3;
        const int r = static_cast<int>(i) - c * pageTickNum;
        const double xc = x + c * w / C, yr = y + kRowHeight * r;
        text(getTimeFromMinute(t.minute), cg::Rect(xc + 5, yr, 55, 20), color(&tagEMBCLRCFG::HQ_GRAPHCOLOR));
        // Above setcode 1 the price arrives in thousandths, so 12345 means 12.345; for 0 and 1 it
        // is used as it is.
        const double price = mySetcode > 1 ? t.nowPrice / 1000.0 : t.nowPrice;
        const char* pattern = dataPre == 0 ? "%.0f" : dataPre == 1 ? "%.1f" : dataPre == 2 ? "%.2f" : "%.3f";
        const ui::Color pc = price > closep   ? color(&tagEMBCLRCFG::HQ_KPCOLOR)
                             : price < closep ? color(&tagEMBCLRCFG::HQ_KNCOLOR)
                                              : color(&tagEMBCLRCFG::HQ_LEVELCOLOR);
        text(format(pattern, price), cg::Rect(xc + 90, yr, 80, 20), pc);
        // Trades of 500 or more in class 100 stand out in their own colour, but not for an index.
        const bool big = cls == 100 && !zsFlag && t.nowVol >= 500;
        text(volumeText(t.nowVol, cls, zsFlag), cg::Rect(xc + 170, yr, futures ? 60 : 80, 20),
             big ? ui::Color(192 / 255.0, 0, 192 / 255.0) : color(&tagEMBCLRCFG::HQ_VOLCOLOR));
        // An index has no buy or sell side, so its row ends with the volume.
        if (zsFlag) continue;
        std::string flag;
        ui::Color fc;
        if (mySetcode < 2) {
            if (t.inOutFlag == 0) flag = "B", fc = color(&tagEMBCLRCFG::HQ_KPCOLOR);
            else if (t.inOutFlag == 1) flag = "S", fc = color(&tagEMBCLRCFG::HQ_LEVELCOLOR);
        } else if (cls == 101) {
            // The side sits in the second byte here: 256 gives 1 and "S", while values from 0 to
            // 255 give 0 and "B".
            const auto b = static_cast<int8_t>((t.inOutFlag >> 8) & 0xFF);
            if (b == 0) flag = "B", fc = color(&tagEMBCLRCFG::HQ_KPCOLOR);
            else if (b == 1) flag = "S", fc = color(&tagEMBCLRCFG::HQ_KNCOLOR);
        } else if (futures) {
            flag = GlobalVar::GetQHTickDescription(t, mySetcode);
            fc = t.inOutFlag >= 10000   ? color(&tagEMBCLRCFG::HQ_KNCOLOR)
                 : t.inOutFlag <= -10000 ? color(&tagEMBCLRCFG::HQ_LEVELCOLOR)
                                         : color(&tagEMBCLRCFG::HQ_KPCOLOR);
        }
        // A flag value with no matching case leaves the text empty, and nothing is drawn.
        if (!flag.empty())
            text(flag, futures ? cg::Rect(xc + 200, yr, 40, 20) : cg::Rect(xc + 220, yr, 20, 20), fc);
    }
}

// ---- watch list ----

void DataFulltickComponent::dealTheName() {
    auto host = myDelegate.lock();
    if (!host) return;
    dName->setText(host->getgpcode() + " " + host->getgpname());
    checkIsInVAD();
}

// Sets addFlag and the two buttons from the list's answer, so that one button is visible and
// addVADClick knows which action it stands for. The code is trimmed for the lookup.
void DataFulltickComponent::checkIsInVAD() {
    auto host = myDelegate.lock();
    auto vad = vadDelegate.lock();
    if (!host || !vad) return;
    const bool in = vad->stockIsIn(EGetData::trim(std::string_view(host->getgpcode())), host->getgpsetcode());
    addFlag = !in;
    addBtn->setAlpha(in ? 0 : 1);
    deleteBtn->setAlpha(in ? 1 : 0);
}

void DataFulltickComponent::checkIsInVADAfterDelete(const std::string& code, int32_t setcode) {
    auto host = myDelegate.lock();
    // Deleting some other stock does not affect the buttons, so the list is asked again only when
    // code and setcode both match the one shown.
    if (host && host->getgpcode() == code && host->getgpsetcode() == setcode) checkIsInVAD();
}

void DataFulltickComponent::addVADClick() {
    auto host = myDelegate.lock();
    auto vad = vadDelegate.lock();
    if (!host || !vad) return;
    const std::string code = host->getgpcode();
    const int32_t setcode = host->getgpsetcode();
    if (addFlag) {
        // A refused add leaves the flag and buttons untouched, so the user can try again.
        if (!vad->addStock(code, setcode)) return;
        addFlag = false;
        addBtn->setAlpha(0);
        deleteBtn->setAlpha(1);
    } else if (vad->deleteStock(code, setcode)) {
        // After a delete the buttons follow what the list now reports, not an assumed result.
        checkIsInVAD();
    }
}

// ---- gestures ----

void DataFulltickComponent::touchesBegan(const ui::Touches& touches, const ui::Event&) {
    // Despite its name, xpos holds the vertical start of the touch, which touchesEnded compares
    // with.
    if (auto touch = ui::anyObject(touches)) xpos = touch->locationInView(this).y;
    if (auto hub = eGetData.lock(); hub && hub->tradeLoginFlag && hub->clientinfos) hub->clientinfos->jyhasoper();
}

void DataFulltickComponent::touchesEnded(const ui::Touches& touches, const ui::Event&) {
    auto touch = ui::anyObject(touches);
    if (!touch) return;
    // The double tap is tested first and returns, so leaving the panel never turns a page as well.
    if (touch->tapCount() == 2) {
        if (auto host = myDelegate.lock()) host->dismissFullTick();
        return;
    }
    // Positive is a downward move. From 300 to 240 gives -60 and the next page; a move of 50
    // points or less either way does nothing.
    const double moved = touch->locationInView(this).y - xpos;
    if (moved > 50) previouspage();
    else if (moved < -50) nextpage();
}
