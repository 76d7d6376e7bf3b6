// The main screen's small services to the screens it hosts: the web page screen opened on a link,
// the Hong Kong quote provider's pages, the deferred alerts of the order forms on older systems
// and the day's futures statement with its confirmation.
#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/localCache.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Quote/Info/NoticeHtml.h"
#include "Classes/Shell/MainScreen/MainViewController.h"
#include "Classes/Views/Popups/PopupKit.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"

namespace {

// These kinds go out with the two requests and come back as the kind in OnReceiveData, which tells
// a statement from its confirmation by them.
constexpr int kStatementKind = 204, kStatementConfirmKind = 205;
constexpr double kStatementDelay = 0.8;

// Removes every slash at the end, so "site//" becomes "site". Callers can then append a path that
// begins with a slash without doubling it.
std::string withoutTrailingSlash(std::string site) {
    while (!site.empty() && site.back() == '/') site.pop_back();
    return site;
}

}  // namespace

// ---- the web page screen ----

void MainViewController::openurl(const std::string& address, const std::string& linkname) {
    if (presentedViewController()) {
        if (m_fversion >= 5) dismissViewController(true);
        else dismissModalViewController(false);
    }
    dismisspopover(true);
    barView->midView()->setSelectedIndex(-1);
    // Marks the web page as the current screen. openSecurity tests for this value to undo the
    // label and button changes below when a security is opened by key.
    m_funcIndex = 7;
    dealTheNavi();
    stockLabel->setAlpha(1);
    hsBtn->setAlpha(0);
    clearAllView();
    const double W = m_nscreenwidth, Hs = m_nscreenheight, T = m_ntoptoolbarheight;
    // The stored sizes are those of landscape, so in portrait the screen height serves as the
    // width. In landscape the frame starts at kListWidth, which leaves the list its room.
    if (m_screenType == 1) hqView->setFrame(cg::Rect(0, T, Hs, portraitHeight()), 0);
    else hqView->setFrame(cg::Rect(kListWidth, T, W - kListWidth, landscapeHeight()), 1);
    paomaButton->setFrame(paomaButtonFrame());
    view()->addSubview(webViews);
    webLabel->setText(linkname);
    // An address that does not parse loads nothing, although the screen has already changed over
    // and shows linkname.
    if (auto url = ns::URL::parse(address)) webViews->loadRequest(ns::URLRequest(*url));
}

std::string MainViewController::feedbackAddress(const std::string& account) {
    const std::string site = withoutTrailingSlash(sys::Settings::shared().text(kFeedbackSiteSetting, "http://127.0.0.1:27180"));
    // The account is encoded because it becomes a query value: "a&b" turns into "a%26b" instead of
    // starting a second parameter.
    return site + "/helpcontroller/feedback?khh=" + ns::str::percentEncode(account) + "&softcode=vsqy_pad";
}

void MainViewController::OnWytc() {
    openurl(feedbackAddress(screen::client(m_eGetData.get()).m_zjzh.value_or("")), "我要吐槽");
    forwardBtn->setEnabled(false);
    backBtn->setEnabled(false);
}

// ---- the Hong Kong quote provider ----

std::string MainViewController::quotePageAddress(const std::string& code) {
    const auto& settings = sys::Settings::shared();
    // Broker and code are encoded one by one, so the slashes and parameter marks written here keep
    // their meaning.
    return withoutTrailingSlash(settings.text(kQuoteProviderSetting, "http://127.0.0.1:27180")) + "/snapshot/" +
           ns::str::percentEncode(settings.text(kQuoteProviderBrokerSetting, "VESK")) +
           "/Mobile/Quote.aspx?aaLanguage=CHI&aaSymbol=" + ns::str::percentEncode(code);
}

// Gives either an empty string, meaning no secure site is set, or an address ending in a slash.
// Callers append paths without a leading slash, the opposite of withoutTrailingSlash.
std::string MainViewController::quoteProviderRoot() {
    std::string root = sys::Settings::shared().text(kQuoteProviderSecureSetting, "");
    if (!root.empty() && root.back() != '/') root += '/';
    return root;
}

std::string MainViewController::quoteProviderLoginPage(const std::string& account) {
    const std::string root = quoteProviderRoot();
    const std::string broker = sys::Settings::shared().text(kQuoteProviderBrokerSetting, "VESK");
    // The number in brackets is the length of root, padded to four digits: a root of 24 characters
    // gives (0024). It is computed from the string so that the two always agree.
    return ns::format("<!-- saved from url=(%04i)%@ -->\n", static_cast<int32_t>(root.size()), root) +
           "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>\n"
           "<body onload=\"document.forms[0].submit()\">Connecting ...\n"
           "<form id=\"login\" name=\"login\" method=\"post\" action=\"" +
           notice_html::escape(root + "pkages/broker/login_broker/" + kQuoteProviderLoginPage) + "\">\n" +
           "<input type=\"hidden\" name=\"Uname\" value=\"" + notice_html::escape(account) + "\">\n" +
           "<input type=\"hidden\" name=\"Broker\" value=\"" + notice_html::escape(broker) + "\">\n" +
           "<input type=\"hidden\" name=\"Lang\" value=\"chi\">\n"
           "<input type=\"hidden\" name=\"Mobile\" value=\"XHTML\">\n"
           "</form></body></html>\n";
}

void MainViewController::OpenAAStock(const std::string& code) {
    // The view is framed and added once, on entering this mode; later calls only load another
    // page. It takes the frame hqView has at that moment.
    if (!m_baastockmode) {
        m_baastockmode = true;
        aastockview->setFrame(hqView->frame());
        view()->addSubview(aastockview);
    }
    if (auto url = ns::URL::parse(quotePageAddress(code))) aastockview->loadRequest(ns::URLRequest(*url));
}

// Does nothing once baastockloginflag is set. The flag is only read here, so until it is set
// elsewhere each call loads the login page again.
void MainViewController::LoginAAStock() {
    const ClientInfo& ci = screen::client(m_eGetData.get());
    if (ci.baastockloginflag) return;
    // A broker without the provider's secure site signs nobody in there.
    if (quoteProviderRoot().empty()) return;
    const std::string page = quoteProviderLoginPage(ci.m_zjzh.value_or(""));
    // The page posts itself to the provider's secure site; that post is the first load the trust
    // probe holds back.
    armQuotePageProbe(page);
    aastockview->loadHTMLString(page, ns::URL::parse(quoteProviderRoot()));
}

// ---- the order forms' deferred alerts ----

void MainViewController::SetAlertFirstflag() {
    if (m_fversion >= 7 || !tradeView) return;
    const RIvoduView& t = *tradeView;
    // The array holds shared copies, so each form stays alive while it presents its alert, even if
    // the trade view lets go of it meanwhile. Empty entries are skipped.
    const std::shared_ptr<HostedTradeView> forms[] = {t.wtView,     t.hkWtView,   t.bankView,   t.hkWtModify,
                                                      t.hkBankView, t.hkStockDzl, t.rzrqWtView, t.qhWtView};
    for (const auto& form : forms)
        if (form) form->presentAlertView();
}

// ---- the futures statement ----

ns::Date MainViewController::GetLastDate(ns::Date date) {
    const ns::Calendar calendar;
    // The step comes before the test, so the result is at least one day back. Weekdays 1 and 7 are
    // Sunday and Saturday: from a Monday the loop passes both and stops on Friday. Public holidays
    // are not skipped.
    do {
        date = date - 86400;
    } while (calendar.weekday(date) == 1 || calendar.weekday(date) == 7);
    return date;
}

void MainViewController::GetQhDzd() {
    if (!m_eGetData || !m_eGetData->clientinfos) return;
    ClientInfo& ci = *m_eGetData->clientinfos;
    const std::string day = ns::DateFormatter("yyyyMMdd").string(GetLastDate(ns::Date::now()));
    // The copy in memory is dropped so that the saved one decides. Without a cache or a saved
    // entry a blank MainInfo takes its place, which keeps the pointer valid for the lines below.
    ci.qhdzdInfo.reset();
    if (ci.caches) ci.qhdzdInfo = ci.caches->loadDzdInfo();
    if (!ci.qhdzdInfo) ci.qhdzdInfo = std::make_shared<MainInfo>();
    // Saved info already carrying this day ends the call without a request. Saving happens in
    // OnReceiveData after a successful confirmation.
    if (ci.qhdzdInfo->mainqstag == day) return;
    // The day is entered before the request, so the info is ready when a confirmation completes it
    // with SetInfo2 and saves it.
    ci.qhdzdInfo->SetInfo(day);
    m_eGetData->tradeSenders().sendTradeQueryDataDate(kStatementKind, static_cast<int16_t>(m_windindex),
                                                       m_eGetData->inputSave->sessionID, day, 2);
}

void MainViewController::QrQhDzd() {
    if (!m_eGetData) return;
    m_eGetData->tradeSenders().sendTradeQueryDataDate(kStatementConfirmKind, static_cast<int16_t>(m_windindex),
                                                       m_eGetData->inputSave->sessionID, "", 1);
}

// Scheduled by OnReceiveData once qhdzdarr holds at least one line.
void MainViewController::ShowQhDzd() { popkhxywindow(30, ns::Value(0)); }

bool MainViewController::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    if (!parser || !m_eGetData) return true;
    // The session ID of a timed-out reply is not taken over, so the current one stays in use.
    if (!parser->IsTimeOut()) m_eGetData->SetSessionID(parser->sessionID);
    ClientInfo* ci = m_eGetData->clientinfos.get();
    if (kind == kStatementConfirmKind) {
        if (parser->bsucflag) {
            // Completes and stores the info that GetQhDzd prepared. If there is none, a successful
            // confirmation passes without being saved.
            if (ci && ci->qhdzdInfo) {
                ci->qhdzdInfo->SetInfo2();
                if (ci->caches) ci->caches->SaveDzdInfo(ci->qhdzdInfo);
            }
        } else {
            popup::showAlert(parser->psErrorData);
        }
    } else if (kind == kStatementKind) {
        auto& lines = m_eGetData->qhdzdarr;
        if (!lines) lines = std::make_shared<std::vector<std::string>>();
        // The shared vector is emptied in place, so lines of an earlier statement cannot mix with
        // the new ones and remain if this reply fails.
        lines->clear();
        if (parser->bsucflag) {
            for (int32_t row = 0; row < parser->nrownum; ++row) lines->push_back(parser->getFieldData(row, 149) + "\r");
        } else if (parser->psErrorNum == "7") {
            // Error number "7" is shown like a statement, with its message as the only line. Other
            // errors leave the list empty, so no window opens and no alert appears.
            lines->push_back(parser->psErrorData);
        }
        if (!lines->empty()) after(kStatementDelay, "ShowQhDzd", &MainViewController::ShowQhDzd);
    }
    return true;
}
