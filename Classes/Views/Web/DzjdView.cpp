/*
 * Shows a page whose address arrives in a server answer. onviewWillAppear sends the request,
 * OnReceiveData resets the navigation state and starts the load, and shouldStartLoad holds an
 * https load back until the probe's callback accepts it and repeats it. m_bfirstflag tells whether
 * an address is still wanted; m_authenticated, m_bhttps and m_probe decide what the web view may
 * load.
 */
#include "Classes/Views/Web/DzjdView.h"

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Views/Popups/PopupKit.h"

std::shared_ptr<DzjdView> DzjdView::make(const cg::Rect& frame) {
    auto view = ui::make<DzjdView>(frame);
    // The delegate and the button targets need a shared pointer to the finished view, which the
    // constructor cannot supply, so views are created through make.
    view->webView->delegate = std::static_pointer_cast<ui::WebViewDelegate>(view);
    view->returnButton->addTarget(ns::Action::method(view, "doneButtonClick", &DzjdView::doneButtonClick),
                                  ui::TouchUpInside);
    view->backButton->addTarget(ns::Action::method(view, "backButtonClick", &DzjdView::backButtonClick),
                                ui::TouchUpInside);
    return view;
}

DzjdView::DzjdView(const cg::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white());
    returnButton = popup::pictureButton("返  回", cg::Rect(1, 4, 59, 35), kButtonTag);
    backButton = popup::pictureButton("后  退", cg::Rect(80, 4, 59, 35), kButtonTag);
    addSubview(returnButton);
    addSubview(backButton);
    webView = ui::make<ui::WebView>(cg::Rect(0, 40, frame.size.width, frame.size.height - 40));
    webView->setBackgroundColor(ui::Color::white());
    addSubview(webView);
}

void DzjdView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (webView) webView->setFrame(cg::Rect(0, 40, frame.size.width, frame.size.height - 40));
}

void DzjdView::onviewWillAppear() {
    auto hub = eGetData.lock();
    if (!hub || !m_bfirstflag) return;
    hub->tradeSenders().sendTradeQueryData(kStatementKind, static_cast<int16_t>(windindex), hub->inputSave->sessionID);
}

void DzjdView::cleandata() {
    m_bfirstflag = true;
    webView->stopLoading();
}

bool DzjdView::OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) {
    auto hub = eGetData.lock();
    if (!parser || !hub) return true;
    if (!parser->IsTimeOut()) hub->SetSessionID(parser->sessionID);
    if (kind != kStatementKind) return true;
    // A failed answer, like an empty or unparsable address below, leaves m_bfirstflag set, so the
    // next appearance asks again.
    if (!parser->bsucflag) {
        popup::showAlert(parser->psErrorData);
        return true;
    }
    const std::string address = parser->getFieldData(0, 1249);
    if (address.empty()) return true;
    const std::optional<ns::URL> url = ns::URL::parse(address);
    if (!url) return true;
    // This state is reset before loadRequest because the load passes through shouldStartLoad: a
    // leftover m_authenticated would let a new https address skip its probe, and a leftover
    // m_probe would get it refused.
    m_bfirstflag = false;
    m_bhttps = address.find("https://") != std::string::npos;
    m_authenticated = false;
    if (m_probe) m_probe->cancel();
    m_probe.reset();
    webView->loadRequest(ns::URLRequest(*url));
    return true;
}

void DzjdView::doneButtonClick() {
    if (auto host = myDelegate.lock()) host->showCell(193);
}

void DzjdView::backButtonClick() { webView->goBack(); }

bool DzjdView::shouldStartLoad(ui::WebView&, const ns::URLRequest& request, ui::NavigationType) {
    if (m_authenticated || !m_bhttps) return true;
    // While a probe runs, further loads are refused and m_request keeps the request being probed.
    if (m_probe) return false;
    m_request = request;
    std::weak_ptr<DzjdView> weak = std::static_pointer_cast<DzjdView>(shared_from_this());
    m_probe = TrustProbe::start(request, [weak](bool accepted) {
        auto v = weak.lock();
        if (!v) return;
        v->m_probe.reset();
        std::optional<ns::URLRequest> held = std::move(v->m_request);
        // A moved-from optional still counts as holding a value, so it is emptied explicitly.
        v->m_request.reset();
        if (!accepted || !held) return;
        // Set before the load is repeated; otherwise shouldStartLoad would start another probe
        // instead of letting it through.
        v->m_authenticated = true;
        v->webView->loadRequest(*held);
    });
    return false;
}
