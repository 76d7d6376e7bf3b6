/*
 * Builds a modal screen around one web view and steers what that view may load. The factory fills
 * in the code, host and views, and loading the controller's view then requests the page. Each
 * navigation is compared with the configured host, and a failure replaces the content with a local
 * error page. Closing and rotation are passed on to the delegate, which is held weakly.
 */
#include "Classes/Quote/Info/RelativeInfoViewController.h"

#include <algorithm>

#include "Classes/Quote/Info/NoticeHtml.h"
#include "Classes/Quote/Info/OutsideLink.h"
#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"

std::string RelativeInfoViewController::pageAddress(const std::string& host, const std::string& code) {
    const auto base = ns::URL::parse(host);
    // The host setting must carry its own http or https scheme; none is added here, and the empty
    // result leads viewDidLoad to its error page.
    if (!base || (base->scheme() != "http" && base->scheme() != "https")) return {};
    std::string root = host;
    while (!root.empty() && root.back() == '/') root.pop_back();
    // The trailing slashes were removed because kPath starts with one.
    return root + kPath + ns::str::percentEncode(code);
}

std::string RelativeInfoViewController::errorPage(const std::string& description) {
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + notice_html::escape(description) +
           "</font></center></html>";
}

// Creates the controller completely before returning it. viewDidLoad uses webView, host and gpcode
// without checking them, so all three are set before the content controller is pushed.
std::shared_ptr<RelativeInfoViewController> RelativeInfoViewController::initDIY(const std::string& code,
                                                                                const std::string& name,
                                                                                int32_t sctype,
                                                                                std::weak_ptr<EGetData> hub) {
    auto c = ui::make<RelativeInfoViewController>();
    c->navigationBar().barStyle = screen::colorSet(hub).njybarstyle;
    c->gpcode = code;
    c->eGetData = hub;
    c->host = sys::Settings::shared().text(kHostSetting, "");
    c->aView = ui::make<ui::ViewController>();
    c->aView->setTitle("相关资讯-" + name);
    const cg::Rect screenRect = ui::Screen::main().bounds();
    // Despite their names, nscreenheight holds the shorter and nscreenwidth the longer side of the
    // screen, whatever the orientation at this moment. The rotation code passes them on in the
    // same sense.
    c->nscreenheight = static_cast<float>(std::min(screenRect.size.width, screenRect.size.height));
    c->nscreenwidth = static_cast<float>(std::max(screenRect.size.width, screenRect.size.height));
    // An sctype of 2 lays the screen out in landscape, other values in portrait. On a 320 × 480
    // screen with the offset of 64, landscape gives a web view of 480 × 256 and portrait one of
    // 320 × 416.
    const double w = sctype == 2 ? c->nscreenwidth : c->nscreenheight;
    const double h = sctype == 2 ? c->nscreenheight : c->nscreenwidth;
    c->webView = ui::make<ui::WebView>(cg::Rect(0, c->m_ntopoffset, w, h - c->m_ntopoffset));
    c->webView->setBackgroundColor(ui::Color::white());
    c->webView->scalesPageToFit = false;
    c->webView->delegate = c;
    c->aView->view()->addSubview(c->webView);
    // Captures by reference, which is fine because the helper is used only within this function.
    // The pressed picture is set for the highlighted state alone.
    const auto button = [&](const char* normal, const char* pressed, void (RelativeInfoViewController::*action)(),
                            const char* selector) {
        auto b = ui::Button::withType(ui::Button::Type::Custom);
        b->setFrame(cg::Rect(0, 2, 40, 36));
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(normal));
        b->setBackgroundImage(QorNSExtendedData::QorimageNamed(pressed), ui::StateHighlighted);
        b->addTarget(ns::Action::method(c, selector, action), ui::TouchUpInside);
        return std::make_shared<ui::BarButtonItem>(b);
    };
    c->aView->navigationItem().rightBarButtonItem =
        button("close.png", "close_press.png", &RelativeInfoViewController::cancelClick, "cancelClick");
    c->aView->navigationItem().leftBarButtonItem =
        button("back.png", "back_press.png", &RelativeInfoViewController::backClick, "backClick");
    c->pushViewController(c->aView, false);
    return c;
}

void RelativeInfoViewController::viewDidLoad() {
    ui::NavigationController::viewDidLoad();
    const std::string address = pageAddress(host, gpcode);
    // An address that does not parse shows the error text instead of starting a request.
    if (const auto url = ns::URL::parse(address)) {
        webView->loadRequest(ns::URLRequest(*url));
    } else {
        webView->loadHTMLString(errorPage("相关资讯地址未设置"));
    }
}

void RelativeInfoViewController::cancelClick() {
    // Closing is the delegate's task; once the delegate is gone, the button does nothing.
    if (auto main = myDelegate.lock()) main->f10returnViewController();
}

void RelativeInfoViewController::backClick() { webView->goBack(); }

void RelativeInfoViewController::setTheFrame(const cg::Rect& rect) {
    webView->setFrame(cg::Rect(0, m_ntopoffset, rect.size.width, rect.size.height));
}

void RelativeInfoViewController::willAnimateRotation(ui::InterfaceOrientation to, double duration) {
    // Its own content is laid out first, then the delegate is told, so that it can follow the same
    // rotation.
    setTheFrame(modalContentFrame(to, nscreenheight, nscreenwidth));
    if (auto main = myDelegate.lock()) main->willAnimateRotationToInterfaceOrientation1(to, duration);
}

// Pages stay on the news host; a link elsewhere is offered to the browser instead.
bool RelativeInfoViewController::shouldStartLoad(ui::WebView&, const ns::URLRequest& request, ui::NavigationType) {
    const auto base = ns::URL::parse(host);
    // Both host and scheme must match. A page on the same host under the other web scheme
    // therefore counts as outside and is offered to the browser.
    if (base && request.url.host() == base->host() && request.url.scheme() == base->scheme()) return true;
    const std::string& scheme = request.url.scheme();
    // Links of other schemes are dropped without a question. The load is refused in either case,
    // so the current page stays while the user decides.
    if (scheme == "http" || scheme == "https") outside_link::offer(request.url.absoluteString());
    return false;
}

void RelativeInfoViewController::didStartLoad(ui::WebView&) {
    ui::Application::shared().networkActivityIndicatorVisible = true;
}

void RelativeInfoViewController::didFinishLoad(ui::WebView&) {
    ui::Application::shared().networkActivityIndicatorVisible = false;
}

void RelativeInfoViewController::didFailLoad(ui::WebView&, const ns::URLError& error) {
    // The indicator is switched off here as well as after a finished load, since a failed load
    // takes this path.
    ui::Application::shared().networkActivityIndicatorVisible = false;
    // The error text comes from outside this class, so errorPage escapes it before it becomes
    // HTML.
    webView->loadHTMLString(errorPage(error.text));
}
