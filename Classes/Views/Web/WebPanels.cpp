/*
 * Two views, each wrapping one web view that fills it. The wealth panel builds its address from
 * the hub's login state at each load, so a login or log-out shows only after the next
 * loadTheWealthTextData; the service panel loads the address it is given. Both hold the hub weakly
 * and so do not keep it alive.
 */
#include "Classes/Views/Web/WebPanels.h"

#include "Classes/Model/ClientInfo.h"
#include "Classes/Net/Hub/EGetData.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"

DataWealthTextComponent::DataWealthTextComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)), m_mainFrame(frame) {
    webView = ui::make<ui::WebView>(cg::Rect(0, 0, frame.size.width, frame.size.height));
    webView->scalesPageToFit = true;
    addSubview(webView);
}

void DataWealthTextComponent::setFrame(const cg::Rect& frame, int32_t screenType) {
    ui::View::setFrame(frame);
    // The web view's frame is in this view's own coordinates, hence the origin 0, 0 whatever the
    // panel's position.
    webView->setFrame(cg::Rect(0, 0, frame.size.width, frame.size.height));
    m_mainFrame = frame;
    m_screenType = screenType;
}

std::string DataWealthTextComponent::md5(const std::string& text) { return ns::hexString(ns::md5(text), true); }

std::string DataWealthTextComponent::wealthAddress() const {
    // Trailing slashes of the setting are dropped, since the path appended below starts with one.
    std::string site = sys::Settings::shared().text(kHostSetting, "http://127.0.0.1:27180");
    while (!site.empty() && site.back() == '/') site.pop_back();
    auto hub = eGetData.lock();
    if (!hub || !hub->tradeLoginFlag || !hub->clientinfos) return site + "/qnbhome?k=&md=&agent=zezo";
    // The site reads k and md as they are, "+", "/" and "=" included.
    const std::string k = ns::base64Encode(hub->clientinfos->m_zjzh.value_or(""));
    // md is taken from the Base64 text k, not from the account itself, and is lowered because md5
    // returns upper-case digits.
    return site + "/qnbhome?k=" + k + "&md=" + ns::str::lower(md5(k)) + "&agent=zezo";
}

bool DataWealthTextComponent::loadTheWealthTextData() {
    const auto url = ns::URL::parse(wealthAddress());
    if (!url) return false;
    webView->loadRequest(ns::URLRequest(*url));
    return true;
}

DataServiceTextComponent::DataServiceTextComponent(const cg::Rect& frame, std::weak_ptr<EGetData> hub)
    : ui::View(frame), eGetData(std::move(hub)) {
    webView = ui::make<ui::WebView>(cg::Rect(0, 0, frame.size.width, frame.size.height));
    webView->setBackgroundColor(ui::Color::white());
    webView->scalesPageToFit = true;
    addSubview(webView);
}

void DataServiceTextComponent::setFrame(const cg::Rect& frame) {
    if (webView) webView->setFrame(cg::Rect(0, 0, frame.size.width, frame.size.height));
    ui::View::setFrame(frame);
}

void DataServiceTextComponent::loadTheServiceData(const std::string& address) {
    if (auto url = ns::URL::parse(address)) webView->loadRequest(ns::URLRequest(*url));
}
