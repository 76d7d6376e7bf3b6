/*
 * Loads the wealth page in a web view, reports its progress to the host and turns certain
 * navigations into requests to the application. loadTheWealthData builds the address with
 * wealthAddress and starts the load; from then on the web view calls the delegate methods.
 * shouldStartLoad lets ordinary addresses through and handles those containing the marker itself.
 */
#include "Classes/Quote/Info/DataWealthComponent.h"

#include <cctype>
#include <cstring>

#include "Classes/Quote/Info/OutsideLink.h"
#include "Classes/Quote/Info/WebHosts.h"
#include "crypto/MD5.h"
#include "platform/foundation/Base64.h"
#include "platform/uikit/Application.h"

std::string DataWealthComponent::md5(const std::string& text) {
    // The search for a zero byte is bounded by the text's size: "ab", a zero byte and "c" hash as
    // two bytes.
    const size_t length = strnlen(text.c_str(), text.size());
    char hex[33];
    MD5HexDigest(text.data(), length, hex);
    std::string out(hex, 32);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The digest covers the base64 text and not the account: "123" gives k as "MTIz", and md is the
// MD5 of "MTIz".
std::string DataWealthComponent::wealthAddress(const std::string& host, const std::string& fundsAccount,
                                               bool loggedIn) {
    std::string k, md;
    if (loggedIn) {
        // The wealth site reads "k" with its "+", "/" and "=" as they are, and "md" in lower case.
        k = ns::base64Encode(fundsAccount);
        md = md5(k);
        for (char& c : md) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return host + "/qnblogin?k=" + k + "&md=" + md + "&agent=zezo";
}

std::shared_ptr<DataWealthComponent> DataWealthComponent::make(const cg::Rect& frame, std::weak_ptr<EGetData> hub) {
    auto v = ui::make<DataWealthComponent>(frame);
    v->eGetData = std::move(hub);
    v->setBackgroundColor(ui::Color::darkGray());
    v->webView = ui::make<ui::WebView>(cg::Rect(0, 0, frame.size.width, frame.size.height));
    v->webView->setBackgroundColor(ui::Color::darkGray());
    v->webView->delegate = v;
    v->addSubview(v->webView);
    return v;
}

void DataWealthComponent::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (webView) webView->setFrame(cg::Rect(0, 0, frame.size.width - 1, frame.size.height));
}

// Returns without loading when no host is set or the address does not parse. The account enters
// the address only if the hub is alive and logged in to trading.
void DataWealthComponent::loadTheWealthData(const std::string& fundsAccount) {
    const std::string host = web_hosts::wealthHost();
    if (host.empty()) return;
    auto hub = eGetData.lock();
    const bool loggedIn = hub && hub->tradeLoginFlag;
    const auto url = ns::URL::parse(wealthAddress(host, fundsAccount, loggedIn));
    if (!url) return;
    webView->loadRequest(ns::URLRequest(*url));
    // Tells the host at once; didStartLoad reports the same load again when the engine begins, so
    // the host must accept repeated starts.
    if (auto main = webDelegate.lock()) main->wealthPageStarted(*webView);
}

bool DataWealthComponent::shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType) {
    const std::string address = request.url.absoluteString();
    const std::string marker = web_hosts::wealthMarker();
    // An empty marker would be found at position 0 of every address, so it is ruled out first and
    // all navigation is then allowed.
    const size_t at = marker.empty() ? std::string::npos : address.find(marker);
    if (at == std::string::npos) return true;
    // Only the wealth site's own pages may ask the application for something.
    const auto& shown = view.request();
    if (!shown || !web_hosts::isOnHost(shown->url.absoluteString(), web_hosts::wealthHost())) return false;
    const std::string rest = address.substr(at + marker.size());
    auto host = webDelegate.lock();
    // This test comes first, so "nologin" anywhere after the marker opens the login, even if the
    // rest is also a broker page.
    if (rest.find("nologin") != std::string::npos) {
        if (host) host->gotoLogin();
    } else if (web_hosts::isBrokerPage(rest)) {
        if (host) host->gotoTheWeb(rest);
    } else {
        outside_link::offer(rest);
    }
    // An address with the marker is a message to the application, so the web view never loads it.
    return false;
}

void DataWealthComponent::didStartLoad(ui::WebView& view) {
    ui::Application::shared().networkActivityIndicatorVisible = true;
    if (auto host = webDelegate.lock()) host->wealthPageStarted(view);
}
void DataWealthComponent::didFinishLoad(ui::WebView& view) {
    ui::Application::shared().networkActivityIndicatorVisible = false;
    if (auto host = webDelegate.lock()) host->wealthPageFinished(view);
}
void DataWealthComponent::didFailLoad(ui::WebView& view, const ns::URLError& error) {
    // Failure has to clear the indicator as well, because didFinishLoad does not run for a failed
    // load.
    ui::Application::shared().networkActivityIndicatorVisible = false;
    if (auto host = webDelegate.lock()) host->wealthPageFailed(view, error);
}
