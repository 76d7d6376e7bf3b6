#pragma once
// The account statement: a web page whose address the trade server hands out (request kind 182,
// function 528, field 1249). Asked for on each appearance until an address has come; an https
// address is probed once (TrustProbe) before the page loads, so only a server that passes the
// standard verification is shown.
#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Net/TradeLink/AsyncRecver.h"
#include "Classes/Views/Web/TrustProbe.h"
#include "Classes/Views/Web/tradeCellDelegate.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/View.h"
#include "platform/uikit/WebView.h"

class EGetData;

class DzjdView : public ui::View, public ui::WebViewDelegate, public TradeReceiver {
public:
    static constexpr int16_t kStatementKind = 182;
    static constexpr int kButtonTag = 300;

    static std::shared_ptr<DzjdView> make(const cg::Rect& frame);
    explicit DzjdView(const cg::Rect& frame);
    std::string className() const override { return "DzjdView"; }

    void setFrame(const cg::Rect& frame) override;
    // onviewWillAppear: — asks for the statement address while none has come.
    void onviewWillAppear();
    void onviewWillAppear(const std::shared_ptr<ui::View>&) { baddflag = true; }
    // Re-arms the address request and stops loading.
    void cleandata();
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& parser) override;
    void doneButtonClick();
    void backButtonClick();
    bool shouldStartLoad(ui::WebView& view, const ns::URLRequest& request, ui::NavigationType type) override;

    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::Button> returnButton, backButton;
    std::weak_ptr<EGetData> eGetData;
    std::weak_ptr<tradeCellDelegate> myDelegate;
    int32_t windindex = 0;
    bool baddflag = false;
    bool m_bfirstflag = true;
    bool authenticated() const { return m_authenticated; }

private:
    bool m_authenticated = false, m_bhttps = false;
    std::optional<ns::URLRequest> m_request;
    std::shared_ptr<TrustProbe> m_probe;
};
