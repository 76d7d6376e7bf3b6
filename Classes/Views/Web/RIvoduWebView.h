#pragma once
// The view of the trade functions served by HTML pages of the page package "mobile_wt.zip". It
// unpacks the package into the broker's cache folder when the shipped package changed, loads the
// package's index page and opens a function's page through the index page's Get_Src, and carries
// the page bridge: a page calls the native side by navigating to "js-frame:" addresses, and the
// native side answers by evaluating Get_Dev, Get_Src, Get_Ret, Frame_Gddm, Get_Khh, Get_Size and
// Get_Wtfs in the page. Trade requests of a page go out through the hub under a web index of
// this view's range (2000-3995 for the full trade screen's view, 4000-5995 for the trade
// panel's); their answers come back through the trade receiver registry as JSON texts.
//
// The bridge serves only pages of the unpacked package: a call from any other document (the
// questionnaire and account-service pages of the second page view, a page that navigated away)
// is refused and logged. A page asks only for the trade functions the pages use (the hub's
// senders check), holds at most kMaxPending requests at a time, and gets five guesses at the
// trade password until the next trade login.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Views/Web/tradeCellDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/WebView.h"

class EGetData;
class ClientInfo;
class SystemMenuDelegate;
class webinfo;

class RIvoduWebView : public ui::View, public ui::WebViewDelegate, public TradeReceiver {
public:
    static constexpr int32_t kViewID = 1000;
    static constexpr int kPasswordGuesses = 5;
    static constexpr size_t kMaxPending = 50;
    // Settings naming the broker sites the Part leaves to the broker.
    static constexpr const char* kPublicHostSetting = "Hosts.trade_page_public_host";
    static constexpr const char* kQuestionnaireSetting = "Hosts.questionnaire_site";
    static constexpr const char* kAccountServiceSetting = "Hosts.account_service_site";

    // initWithFrame:fullflag: — both page views with this view as their delegate (the second
    // hidden), the lock and the indicator.
    static std::shared_ptr<RIvoduWebView> make(const cg::Rect& frame, bool fullflag);
    RIvoduWebView(const cg::Rect& frame, bool fullflag);
    std::string className() const override { return "RIvoduWebView"; }

    // loadHtml: — 0 checks the package (once per view) and loads the index page, 1 loads the index
    // page, a trade function number opens its page. Nothing without an active trade login.
    void loadHtml(int32_t kind);
    // IsNeedUpdateZip: — YES when the package's digest differs from the one last unpacked (the
    // new digest is then held in the session state, to be saved after a good unpack).
    bool IsNeedUpdateZip(const std::string& packagePath);
    // InitSafari: — YES shows the main page view, NO the second; a second view that was showing is
    // cleared.
    void InitSafari(bool main);
    void startanimate();
    void stopanimate();
    void setFrame(const cg::Rect& frame) override;
    void onviewWillAppear(const std::shared_ptr<ui::View>&) { baddflag = true; }
    // Only re-arms Get_Dev; the view stays where it is.
    void removeFromSuperview() override { bFirst = true; }
    // At a log-out: both pages close with what they hold of the account (the next login's index
    // page is a new one).
    void closePages();
    int32_t getViewID() const { return kViewID; }

    // The folder the package is unpacked into, and the index page, for the broker short name.
    static std::string packageFolder(const std::string& qsjc);
    static std::string indexPage(const std::string& qsjc);

    // ---- the bridge ----
    bool shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType type) override;
    void handleCall(const std::string& name, int32_t callbackId, int32_t frameId, int32_t funcId,
                    const ns::Value& args, ui::WebView& destview);
    void handleCall2(const std::string& name, int32_t callbackId, int32_t frameId, const std::string& funcId,
                     const std::string& args);
    void handleCall3(const std::string& name, int32_t callbackId, int32_t frameId, int32_t funcId,
                     const std::string& args);
    // The receiver registry's callback; `kind` is the web index.
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;

    std::shared_ptr<ui::WebView> WebView, WebView1;
    std::shared_ptr<ui::ActivityIndicatorView> progressInd;
    bool bfullflag = false;
    bool bFirst = true;
    bool baddflag = false;
    bool m_binitflag = false;
    int32_t windindex = 0;
    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<tradeCellDelegate> myDelegate;
    std::weak_ptr<SystemMenuDelegate> systemDelegate;
    int passwordMisses() const { return m_passwordMisses; }

private:
    std::shared_ptr<EGetData> loggedInHub() const;
    // The next web index of this view's range (wrapping), with its request context stored.
    int16_t storeRequest(ClientInfo& client, int32_t funcId, int32_t callbackId, int32_t frameId, bool self,
                         const std::shared_ptr<ui::WebView>& destview);
    size_t pendingRequests(const ClientInfo& client) const;
    // Whether a web index lies in this view's range (the two views share the session's requests).
    bool ownsIndex(int32_t webIndex) const;
    void forget(ClientInfo& client, int32_t webIndex);
    void sendSize();
    void unpackPackage(const std::string& package, const std::string& folder);
    void openAccountService(const std::string& token);
    bool fromPackage(const ui::WebView& view) const;
    std::shared_ptr<ui::WebView> viewOf(const ui::WebView& view) const;

    mutable std::mutex indexlock;
    // Asks the host's funds line again after the answer to what a page that orders or moves money
    // sent: the account may have changed, whatever the answer says.
    void afterAnswer(const webinfo& info);

    std::string m_qsjc;
    // The trade function whose page the main page view shows (0: the index page alone).
    int32_t m_page = 0;
    int m_passwordMisses = 0;
};

namespace webpanels {
// The script panels of every web view: a page's alert as an alert titled "Vesk证券" with "确定";
// its confirm the same with "确定" and "取消", waited for in a nested run of the main loop.
void installScriptPanels();
// The message a page's alert or confirm shows: "\r\n", CR LF, "\n" and LF become CR.
std::string panelText(std::string_view message);
}  // namespace webpanels
