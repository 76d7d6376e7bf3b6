#pragma once
// The related-news pop-up: a modal navigation controller whose content is a web view showing the
// news page of one stock from the broker's related-news host (setting "Hosts.related_news_host").
// The stock code is percent-encoded into the address, navigation stays on that host (other links
// are offered to the system's browser after the user confirms, as every outside link is), and a
// failed load shows its error as escaped text.

#include <memory>
#include <string>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Quote/Info/F10ViewController.h"
#include "platform/uikit/Navigation.h"
#include "platform/uikit/WebView.h"

class RelativeInfoViewController : public ui::NavigationController, public ui::WebViewDelegate {
public:
    static constexpr const char* kPath = "/trevam/articlereport/xgzx.jsp?zqdm=";
    static constexpr const char* kHostSetting = "Hosts.related_news_host";

    // initDIY:gpName:sctype:getdata:
    static std::shared_ptr<RelativeInfoViewController> initDIY(const std::string& code, const std::string& name,
                                                               int32_t sctype, std::weak_ptr<EGetData> hub);
    std::string className() const override { return "RelativeInfoViewController"; }

    // The page address of a code on a host ("" when the host is not a http(s) address).
    static std::string pageAddress(const std::string& host, const std::string& code);
    // The error page of a failed load, its text escaped.
    static std::string errorPage(const std::string& description);

    void viewDidLoad() override;
    void cancelClick();
    void backClick();
    void setTheFrame(const cg::Rect& rect);
    void willAnimateRotation(ui::InterfaceOrientation to, double duration) override;

    bool shouldStartLoad(ui::WebView&, const ns::URLRequest& request, ui::NavigationType type) override;
    void didStartLoad(ui::WebView&) override;
    void didFinishLoad(ui::WebView&) override;
    void didFailLoad(ui::WebView&, const ns::URLError& error) override;

    std::weak_ptr<EGetData> eGetData;
    std::string gpcode, host;
    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::ViewController> aView;
    std::weak_ptr<F10ViewDelegate> myDelegate;
    float nscreenheight = 0, nscreenwidth = 0;
    int32_t m_ntopoffset = 64;
};
