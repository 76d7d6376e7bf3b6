/*
 * Fetches titles, joins them into one long label and slides that label leftwards across the strip
 * on a repeating timer. With a hub, the catalogue answer leads to the title request, whose answer
 * fills the lists; with a web address, the received bytes are parsed into the same lists. Both
 * paths end in startRun, which measures the text, restacks the children and restarts both timers.
 * The title list, the content list and the measured spans share one index, which a tap looks up.
 * build() must run before anything that touches the children.
 */
#include "Classes/Shell/Bars/PaomaView.h"

#include <cmath>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Shell/Bars/QuoteStatus.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLRequest.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/uikit/Application.h"

PaomaView::PaomaView(const cg::Rect& frame, const ui::Color& background, const ui::Color& textColor, ui::Font font,
                     double speed, const std::shared_ptr<EGetData>& hub)
    : ui::View(frame),
      m_eGetData(hub),
      m_viewFrame(frame),
      m_backgroundColor(background),
      m_textColor(textColor),
      m_textFont(std::move(font)),
      m_animationTime(speed) {
    // The text runs beyond the strip's ends; only the strip shows it.
    setClipsToBounds(true);
}

PaomaView::PaomaView(const cg::Rect& frame, const ui::Color& background, const ui::Color& textColor, ui::Font font,
                     double speed, std::string xmlURL)
    : ui::View(frame),
      m_viewFrame(frame),
      m_backgroundColor(background),
      m_textColor(textColor),
      m_textFont(std::move(font)),
      m_animationTime(speed),
      m_stringURL(std::move(xmlURL)) {
    setClipsToBounds(true);
}

// Nothing is requested here: the byte buffer is still empty, so the first run shows the no-data
// text until initURLFromWeb is called and its bytes arrive. build() comes first because
// updatePaomaText lays out the label, button and pictures.
std::shared_ptr<PaomaView> PaomaView::initWithXmlURL(const cg::Rect& frame, std::string xmlURL) {
    auto t = ui::make<PaomaView>(frame, ui::Color::clear(), ui::Color::black(), ui::Font::systemFont(15), 15,
                                 std::move(xmlURL));
    t->build();
    t->updatePaomaText(true);
    return t;
}

// Stops the load and both repeating timers, so that none of them goes on working for a ticker that
// is gone.
PaomaView::~PaomaView() {
    if (m_theConnection) m_theConnection->cancel();
    if (m_textMoveTimer) m_textMoveTimer->invalidate();
    if (m_updateTimer) m_updateTimer->invalidate();
}

// Not part of the constructors, because shared_from_this works only once a shared pointer owns the
// object. The label and the cover are created here but join the view tree in startRun.
void PaomaView::build() {
    auto self = std::static_pointer_cast<PaomaView>(shared_from_this());
    const cg::Rect f = m_viewFrame;
    m_coverImage = ui::make<ui::ImageView>(cg::Rect(f.size.width, 0, 0, 0));
    m_coverImage->setBackgroundColor(ui::Color::clear());
    m_coverImage->setImage(QorNSExtendedData::QorimageNamed("backview.png"));
    m_backView = ui::make<ui::View>(f);
    m_backView->setBackgroundColor(m_backgroundColor);
    addSubview(m_backView);
    m_showLabel = ui::make<ui::Label>(cg::Rect(0, 0, 100, 100));
    m_showLabel->setBackgroundColor(ui::Color::clear());
    m_showLabel->setTextColor(m_textColor);
    m_showLabel->setTextAlignment(ui::TextAlignment::Left);
    m_showLabel->setFont(m_textFont);
    m_backImage = ui::make<ui::ImageView>(f);
    m_backImage->setBackgroundColor(ui::Color::clear());
    m_backImage->setImage(QorNSExtendedData::QorimageNamed("backview.png"));
    addSubview(m_backImage);
    m_showBtn = ui::Button::withType(ui::Button::Type::Custom);
    m_showBtn->setFrame(cg::Rect(5, 4, 42, 22));
    m_showBtn->setImage(QorNSExtendedData::QorimageNamed("paoma2.png"));
    m_showBtn->addTarget(ns::Action::method(self, "clickBtn:", &PaomaView::clickBtn), ui::TouchUpInside);
    addSubview(m_showBtn);
    // Every step of the clock repaints the strip: the text, which moves but changes only with the
    // titles, and the stretched pictures around it are kept as pixels rather than laid out, scaled
    // and drawn again at each step.
    for (const ui::ViewRef& kept : std::initializer_list<ui::ViewRef>{m_showLabel, m_backImage, m_coverImage})
        kept->layer().setShouldRasterize(true);
}

// ---- the hub source ----

void PaomaView::getServerInfo() {
    // The hub is held weakly, so each request and answer locks it first and does nothing once it
    // is gone.
    auto hub = m_eGetData.lock();
    if (!hub) return;
    auto self = std::static_pointer_cast<PaomaView>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 20, 4631, m_btTatget, 3005, EGetData::getInfoTextDataReq(0, 0, 30000, kCatalogueFile),
        ns::Action::method(self, "dealTheInfoTitleData:", &PaomaView::dealTheInfoTitleData)));
}

void PaomaView::dealTheInfoTitleData(const ns::Value& result) {
    auto hub = m_eGetData.lock();
    if (!hub) return;
    if (!quoteAnswerOk(hub.get(), result)) return;
    // Needs no null check: quoteAnswerOk counts a result without a dictionary as a failure, so
    // execution does not get here with one.
    auto d = result.dictionary();
    std::string bytes;
    const ns::Value raw = d->objectForKey("INFODATA");
    // The catalogue may come as raw bytes or as a string; both end up in the same buffer for the
    // parser.
    if (auto data = raw.data()) bytes.assign(reinterpret_cast<const char*>(data->bytes()), data->length());
    else bytes = raw.stringValue();
    // A damaged catalogue changes neither the folder nor the category; the titles are asked anyway.
    if (auto doc = ns::XMLDocument::parse(bytes)) {
        // With several matching nodes the last one carrying the attribute wins; nodes without it
        // leave the earlier value in place.
        for (const auto& nodes : doc->nodesForXPath("//Nodes")) {
            if (auto dir = nodes.attribute("dir")) hub->info_dir = *dir;
            for (const auto& pmd : nodes.nodesForXPath("./pmd"))
                if (auto url = pmd.attribute("url")) m_pdmUrl = *url;
        }
    }
    initURLFromServer();
}

// Asks for the titles of the category kept in m_pdmUrl. The refresh timer calls this directly, so
// a refresh reuses the known category and does not ask for the catalogue again.
void PaomaView::initURLFromServer() {
    auto hub = m_eGetData.lock();
    if (!hub) return;
    auto self = std::static_pointer_cast<PaomaView>(shared_from_this());
    hub->addOperation(GetDataOperation::initWithTransferData(
        hub, 27, 4630, m_btTatget, 3005, EGetData::getInfoTitleDataReq(2, 0, 10, "", 0, "", m_pdmUrl),
        ns::Action::method(self, "dealThePaoma:", &PaomaView::dealThePaoma)));
}

// A failed or empty-handed answer passes a null list, which clears the old titles and puts the
// no-data text in their place.
void PaomaView::dealThePaoma(const ns::Value& result) {
    auto d = result.dictionary();
    if (!d || d->objectForKey("RESULTSTAT").intValue() <= 0) {
        updatePaomaTextWithArray(nullptr);
        return;
    }
    const auto items = unboxedList<MineInfo>(d->objectForKey("INFOTITLE"));
    updatePaomaTextWithArray(&items);
}

// ---- the web source ----

void PaomaView::initURLFromWeb() {
    if (m_stringURL.empty()) return;
    auto url = ns::URL::parse(m_stringURL);
    if (!url) return;
    // The earlier load is cancelled and its bytes dropped, so that two documents never mix in one
    // buffer.
    if (m_theConnection) m_theConnection->cancel();
    m_urlData.clear();
    auto self = std::static_pointer_cast<PaomaView>(shared_from_this());
    m_theConnection = ns::URLConnection::make(ns::URLRequest(*url, ns::CachePolicy::IgnoringLocalCache, 60),
                                              std::weak_ptr<ns::URLConnectionDelegate>(self));
}

void PaomaView::didReceiveResponse(ns::URLConnection&, const ns::URLResponse&) {
    // Each response starts a new body, so bytes kept from an earlier response must not precede it.
    m_urlData.clear();
    ui::Application::shared().networkActivityIndicatorVisible = true;
}

void PaomaView::didReceiveData(ns::URLConnection&, const ns::Data& data) {
    // A document past the parser's bound is not collected further.
    if (m_urlData.size() + data.length() > ns::XMLDocument::kMaxBytes) return;
    m_urlData.append(reinterpret_cast<const char*>(data.bytes()), data.length());
    // Parsing is tried after each piece, so the last piece completes the titles and
    // didFinishLoading has only the indicator to switch off. Each try also restarts the run.
    updatePaomaText(true);
}

void PaomaView::didFinishLoading(ns::URLConnection&) {
    ui::Application::shared().networkActivityIndicatorVisible = false;
}

void PaomaView::didFailWithError(ns::URLConnection&, const ns::URLError&) {
    ui::Application::shared().networkActivityIndicatorVisible = false;
}

void PaomaView::updatePaomaText(bool portrait) {
    // The zero makes setViewFrameV take the offset from the current width; otherwise the width of
    // an earlier layout would stay in use.
    m_fOffset = 0;
    m_titleArray.clear();
    m_contentArray.clear();
    m_haveLists = true;
    // A document still arriving (or damaged) gives no titles until it is whole.
    if (auto doc = ns::XMLDocument::parse(m_urlData)) {
        // Strips blanks and line breaks at both ends and keeps those inside: "\n Market news \t"
        // becomes "Market news". All-blank text returns early as an empty string, since substr
        // must not be given npos as its start.
        auto trimmed = [](std::string t) {
            const auto first = t.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) return std::string();
            return t.substr(first, t.find_last_not_of(" \t\r\n") - first + 1);
        };
        for (const auto& n : doc->nodesForXPath("//title")) {
            if (m_titleArray.size() >= kMaxTitles) break;
            m_titleArray.push_back(trimmed(n.stringValue()));
        }
        // Contents are collected apart from the titles and belong to them by position, so a blank
        // element still takes its place in the list.
        for (const auto& n : doc->nodesForXPath("//content")) {
            if (m_contentArray.size() >= kMaxTitles) break;
            m_contentArray.push_back(ns::Value(trimmed(n.stringValue())));
        }
    }
    startRun(portrait);
}

// ---- the running text ----

void PaomaView::updatePaomaTextWithArray(const std::vector<MineInfo>* items) {
    m_fOffset = 0;
    m_titleArray.clear();
    m_contentArray.clear();
    m_haveLists = true;
    if (items && !items->empty()) {
        const int32_t day = items->front().time_ymd;
        for (const auto& item : *items) {
            // Only entries of the first entry's day are taken, wherever they stand: days A, A, B,
            // A give three titles.
            if (item.time_ymd != day) continue;
            if (m_titleArray.size() >= kMaxTitles) break;
            // Title and item are pushed together, an absent title as an empty string, so one index
            // fits both lists.
            m_titleArray.push_back(item.theTitle.value_or(""));
            m_contentArray.push_back(boxed(item));
        }
    }
    startRun(true);
}

// The order matters: setLabelFrame refreshes m_viewFrame and the label's width, and the start
// position, the pass time and the refresh period are all computed from them.
void PaomaView::startRun(bool portrait) {
    setLabelFrame();
    setViewFrameV(portrait);
    // Button on top, the cover above the text, the background picture below it.
    m_backView->removeFromSuperview();
    m_showBtn->removeFromSuperview();
    m_backImage->removeFromSuperview();
    addSubview(m_backImage);
    addSubview(m_showLabel);
    addSubview(m_coverImage);
    addSubview(m_showBtn);

    // The text starts just beyond the right edge and enters from there.
    m_startX = m_viewFrame.size.width;
    restartMoveClock();
    // Seconds for one pass. Text of 500 points on a strip of 768 at speed 15 takes 1268 / 15 =
    // 84.5 seconds. A speed of zero or less gives 0 instead of a division by zero.
    m_fOnecTime = m_animationTime > 0 ? (m_showLabel->frame().size.width + frame().size.width) / m_animationTime : 0;
    restartUpdateTimer(refreshPeriod(m_fOnecTime, m_fOffset > 0));
}

void PaomaView::setLabelFrame() {
    m_viewFrame = frame();
    m_labelLengthArray.clear();
    std::string text;
    for (size_t i = 0; i < m_titleArray.size(); ++i) {
        const std::string piece = std::string(kGap) + m_titleArray[i];
        const double width = ui::sizeWithFont(piece, m_textFont).width;
        TextRange span;
        // Each span starts where the one before ends: pieces 120 and 90 wide give offsets 0 and
        // 120. The gap is measured with its title, so it belongs to the title after it.
        span.offset = i == 0 ? 0 : m_labelLengthArray.back().offset + m_labelLengthArray.back().length;
        span.length = width;
        m_labelLengthArray.push_back(span);
        text += piece;
    }
    // The placeholder gets no span, so a tap on it reports index -1.
    if (text.empty()) text = kNoData;
    const cg::Size size = ui::sizeWithFont(text, m_textFont);
    m_showLabel->setText(text);
    // The x set here is provisional; moveText replaces it as soon as the clock restarts.
    m_showLabel->setFrame(
        cg::Rect(m_showBtn->frame().origin.x, (m_viewFrame.size.height - size.height) / 2, size.width, size.height));
}

void PaomaView::setViewFrameV(bool) {
    if (std::fabs(m_fOffset) < 0.00001) m_fOffset = frame().size.width;
    m_showBtn->setFrame(cg::Rect(frame().origin.x + 5, 4, 42, 22));
    // The cover is 52 points wide and lies above the text, which therefore disappears behind it
    // before reaching the button.
    m_coverImage->setFrame(cg::Rect(0, 1, 52, m_viewFrame.size.height - 1));
    bringSubviewToFront(m_showBtn.get());
    m_backImage->setFrame(cg::Rect(0, 1, bounds().size.width, bounds().size.height - 1));
}

int32_t PaomaView::refreshPeriod(double pass, bool offsetSet) {
    if (pass > 300) return static_cast<int32_t>(pass);
    // A pass under one second has no whole count; the period stays at five minutes then.
    const auto whole = static_cast<int32_t>(pass);
    if (!offsetSet || whole < 1) return 300;
    // A pass of 84.5 seconds fits 300 / 84 = 3 whole times, so the period is 253 seconds and the
    // refresh falls near the end of a pass.
    return static_cast<int32_t>(pass * (300 / whole));
}

// The request is answered later, so the present text runs again until the new titles rebuild it.
// With no offset set, the period is 300 seconds, or the pass itself if longer.
void PaomaView::showPaoma() {
    getServerInfo();
    m_fOffset = 0;
    restartMoveClock();
    m_fOnecTime = m_animationTime > 0 ? (m_showLabel->frame().size.width + m_viewFrame.size.width) / m_animationTime : 0;
    restartUpdateTimer(refreshPeriod(m_fOnecTime, false));
    m_startX = m_viewFrame.size.width - m_showBtn->frame().size.width;
    // Needed again because restartMoveClock placed the text before m_startX was changed.
    moveText();
}

void PaomaView::restartMoveClock() {
    m_labelOrignPos = 0;
    // The old timer must stop first, or two clocks would advance the same distance and double the
    // speed.
    if (m_textMoveTimer) m_textMoveTimer->invalidate();
    auto self = std::static_pointer_cast<PaomaView>(shared_from_this());
    m_textMoveTimer = ns::RunLoop::main().scheduledTimer(
        kMoveStep, ns::Action(self, "timerfunction:", [raw = self.get()](const ns::Value&) {
            // At speed 15 a step of 0.1 seconds adds 1.5 points.
            raw->m_labelOrignPos += raw->m_animationTime * kMoveStep;
            // One pass is the text's width plus the strip's: then the text starts again.
            if (raw->m_labelOrignPos > raw->m_showLabel->frame().size.width + raw->m_viewFrame.size.width)
                raw->m_labelOrignPos = 0;
            raw->moveText();
        }),
        true);
    moveText();
}

void PaomaView::restartUpdateTimer(int32_t seconds) {
    if (m_updateTimer) m_updateTimer->invalidate();
    auto self = std::static_pointer_cast<PaomaView>(shared_from_this());
    m_updateTimer = ns::RunLoop::main().scheduledTimer(
        seconds, ns::Action::method(self, "timerfunction:", &PaomaView::initURLFromServer), true);
}

void PaomaView::moveText() {
    cg::Rect f = m_showLabel->frame();
    f.origin.x = m_startX - m_labelOrignPos;
    m_showLabel->setFrame(f);
}

void PaomaView::markTradeActivity() {
    if (auto hub = m_eGetData.lock())
        if (hub->clientinfos) hub->clientinfos->jyhasoper();
}

void PaomaView::clickBtn() {
    auto d = theDelegate.lock();
    // Without a host, or when it refuses, the ticker stays visible. Hiding changes only the alpha;
    // both timers keep running.
    if (d && d->HidePaoma()) setAlpha(0);
}

void PaomaView::touchesBegan(const ui::Touches& touches, const ui::Event&) {
    markTradeActivity();
    if (!m_haveLists || touches.empty()) return;
    // Turns the touch into a position within the text. With an offset of 600 and 700 points
    // travelled, a touch at x 50 gives 150, which lies in a span from 120 to 210.
    const double p = touches.front()->locationInView(this).x + m_labelOrignPos - m_fOffset;
    int32_t index = -1;
    for (size_t i = 0; i < m_labelLengthArray.size(); ++i) {
        const TextRange& r = m_labelLengthArray[i];
        // Both ends count, so a point on the border of two spans goes to the earlier title.
        if (p > 0 && r.offset <= p && p <= r.offset + r.length) {
            index = static_cast<int32_t>(i);
            break;
        }
    }
    // The host is told even when no title was hit.
    if (auto d = theDelegate.lock()) d->clickPaoma(m_titleArray, m_contentArray, index);
}
