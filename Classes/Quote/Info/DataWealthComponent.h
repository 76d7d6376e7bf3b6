#pragma once
// The wealth panel of the main screen (screen index 9): a web view on the broker's wealth site.
// Logged in to trading, the page address carries the funds account as base64 ("k") with the MD5
// of that text ("md", lower-case hex), which is what the wealth site reads. The wealth pages ask
// the application for something by navigating to the marker address: "nologin" after it opens the
// trade login, anything else is a page to open. The marker is honoured only while the page shown
// is on the wealth host, and pages to open must be on a broker host (others are offered to the
// browser). Main thread.

#include <memory>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "platform/uikit/WebView.h"

// The main screen's side of the wealth panel.
class wreathWebDelegate {
public:
    virtual ~wreathWebDelegate() = default;
    virtual void gotoLogin() = 0;
    virtual void gotoTheWeb(const std::string& address) = 0;
    // The panel's page: asked for (the engine may take seconds to report the start), finished, failed.
    virtual void wealthPageStarted(ui::WebView&) {}
    virtual void wealthPageFinished(ui::WebView&) {}
    virtual void wealthPageFailed(ui::WebView&, const ns::URLError&) {}
};

class DataWealthComponent : public ui::View, public ui::WebViewDelegate {
public:
    // initWithData:eGetData:
    static std::shared_ptr<DataWealthComponent> make(const cg::Rect& frame, std::weak_ptr<EGetData> hub);
    explicit DataWealthComponent(const cg::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "DataWealthComponent"; }

    // 32 upper-case hexadecimal digits of the MD5 of the text's bytes up to the first zero byte.
    static std::string md5(const std::string& text);
    // The wealth page for a funds account; empty k and md without a trade login.
    static std::string wealthAddress(const std::string& host, const std::string& fundsAccount, bool loggedIn);

    void setFrame(const cg::Rect& frame) override;
    void loadTheWealthData(const std::string& fundsAccount);

    bool shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType type) override;
    void didStartLoad(ui::WebView&) override;
    void didFinishLoad(ui::WebView&) override;
    void didFailLoad(ui::WebView&, const ns::URLError&) override;

    std::shared_ptr<ui::WebView> webView;
    std::weak_ptr<wreathWebDelegate> webDelegate;

private:
    std::weak_ptr<EGetData> eGetData;
};
